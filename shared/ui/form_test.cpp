/*
 * Exercises forms, the controls made and found on them by name, the numbers carried by list items,
 * the notice for data that cannot be written, the OK handler pattern and the command look. A test
 * that shows a form modally first gives the scripted presenter a callback through AnswerForm and
 * then calls ShowModal. The callback receives the dialog and drives it, and the code after
 * ShowModal reads the result and what the presenter recorded. The read-only folder, the main form
 * and the command look are settings that outlive one form, so each test that sets one puts it back
 * before it ends.
 */
#include "shared/ui/form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcutEvent>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/ui/field_checks.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

namespace {

class FormTest : public ::testing::Test, WithQtApplication {
 protected:
};

TEST_F(FormTest, AFormHasItsNameCaptionAndColour) {
  // The caption goes in as a _cp literal and is compared with the same words decoded from UTF-8,
  // leading space included, so neither conversion nor trimming may alter it.
  FormBase form(nullptr, "FSample", " Експорт на таблица в Excel"_cp);
  EXPECT_EQ(form.objectName(), "FSample");
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8(" Експорт на таблица в Excel"));
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(249, 248, 247));
  auto* label = MakeControl<QLabel>(&form, "LblFileName", "Изходен файл (точен път)"_cp);
  EXPECT_EQ(form.Control<QLabel>("LblFileName"), label);
  // A typed lookup gives null when the name exists on a control of another type; FindControl,
  // below, throws for a name that no control has.
  EXPECT_EQ(form.Control<QComboBox>("LblFileName"), nullptr);
  EXPECT_EQ(ControlTextOf(&form, "LblFileName"), "Изходен файл (точен път)"_cp.view());
  EXPECT_THROW(FindControl(&form, "NoSuchControl"), std::runtime_error);
}

TEST_F(FormTest, ItemsCarryNumbers) {
  QComboBox combo;
  // The number packs year and month: 2024 * 256 + 3 is 518147. A month stays below 256, so these
  // numbers sort by date.
  AddItem(&combo, "Март 2024 г."_cp, 2024 * 256 + 3);
  AddItem(&combo, "-", 0);
  // Inserting at 0 moves March from index 0 to 1 and "-" to 2; the numbers have to move with their
  // items, which the next checks confirm.
  InsertItem(&combo, 0, "Февруари 2024 г."_cp, 2024 * 256 + 2);
  EXPECT_EQ(ItemObject(&combo, 0), 2024 * 256 + 2);
  EXPECT_EQ(ItemObject(&combo, 1), 2024 * 256 + 3);
  // An index past the end reads as 0, the same number the "-" item carries, so 0 alone does not
  // tell a missing item from that one.
  EXPECT_EQ(ItemObject(&combo, 7), 0);
  EXPECT_EQ(FindItemObject(&combo, 2024 * 256 + 3), 1);
  EXPECT_EQ(FindItemObject(&combo, 5), -1);
  SetControlText(&combo, "Март 2024 г."_cp);
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(ControlText(&combo), "Март 2024 г."_cp.view());

  QListWidget list;
  // This number needs 39 bits; storing it in 32 would leave 0xFFFFFF01 and both checks below would
  // fail.
  AddItem(&list, "a", 0x7FFFFFFF01LL);
  EXPECT_EQ(ItemObject(&list, 0), 0x7FFFFFFF01LL);
  EXPECT_EQ(FindItemObject(&list, 0x7FFFFFFF01LL), 0);
  EXPECT_EQ(ItemObject(&list, 1), 0);
}

// A window whose own buttons write, laid out as a column, a row or a grid
// of its controls; its button BtnStore stores at once.
class SampleWindow : public FormBase {
 public:
  enum class Layout { Column, Row, Grid };
  explicit SampleWindow(Layout kind) : FormBase(nullptr, "FSampleWindow", "Списък"_cp) {
    auto* list = MakeControl<QListWidget>(this, "LBItems");
    auto* store = MakeControl<QPushButton>(this, "BtnStore", "Изтриване"_cp);
    auto* exit = MakeControl<QPushButton>(this, "BtnExit", "Изход"_cp);
    switch (kind) {
      case Layout::Column: {
        auto* layout = new QVBoxLayout(this);
        for (QWidget* w : std::initializer_list<QWidget*>{list, store, exit}) layout->addWidget(w);
        break;
      }
      case Layout::Row: {
        auto* layout = new QHBoxLayout(this);
        for (QWidget* w : std::initializer_list<QWidget*>{list, store, exit}) layout->addWidget(w);
        break;
      }
      case Layout::Grid: {
        auto* layout = new QGridLayout(this);
        // The list takes both rows of column 0 and the buttons share column 1, so a line put at
        // the top has to push down two rows and span two columns.
        layout->addWidget(list, 0, 0, 2, 1);
        layout->addWidget(store, 0, 1);
        layout->addWidget(exit, 1, 1);
        break;
      }
    }
  }

 protected:
  // FindControl throws on an unknown name, so this can run only after the constructor has made
  // BtnStore. A call from the FormBase constructor would not reach this override at all.
  void DisableDirectWrites() override { FindControl(this, "BtnStore")->setEnabled(false); }
};

// On data the program may not write, a window whose own buttons write shows
// the line at its top across its width, whatever its layout, and turns off
// what would store at once; on data it may write it is as built.
TEST_F(FormTest, AWindowOnDataThatCannotBeWrittenSaysSoAtItsTop) {
  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  ScopedPresenter installed(presenter);
  using Layout = SampleWindow::Layout;
  for (const Layout kind : {Layout::Column, Layout::Row, Layout::Grid}) {
    for (const bool readOnly : {true, false}) {
      SCOPED_TRACE(testing::Message() << "layout " << int(kind) << ", read-only " << readOnly);
      if (readOnly) SetReadOnlyFolder(dir.path(), EACCES);
      // Set inside the callback and checked after the window closes: without it, a callback that
      // never ran would skip its expectations and the test would still pass.
      bool checked = false;
      presenter.AnswerForm([&](QDialog& shown) {
        auto& form = static_cast<SampleWindow&>(shown);
        checked = true;
        EXPECT_EQ(form.DataNotWritable(), readOnly);
        EXPECT_EQ(FindControl(&form, "BtnStore")->isEnabled(), !readOnly);
        const auto* line = form.findChild<QLabel*>("LblDataNotWritable");
        // ASSERT_EQ leaves only the callback, not the test. On writable data a null line is the
        // expected outcome, and the return after it skips the geometry checks.
        ASSERT_EQ(line != nullptr, readOnly);
        if (!line) return;
        // A fixed size and an activated layout give the controls their final geometry at once,
        // without waiting for the event loop.
        form.resize(500, 300);
        form.layout()->activate();
        const QRect top = line->geometry();
        for (const char* name : {"LBItems", "BtnStore", "BtnExit"}) {
          QWidget* control = FindControl(&form, name);
          // Mapped to the form's coordinates, so the comparison does not depend on which widget is
          // the control's direct parent.
          const QPoint at = control->mapTo(&form, QPoint(0, 0));
          EXPECT_GT(at.y(), top.bottom()) << name;
        }
        // At a width of 500 the line must be wider than 375. That allows for margins but fails a
        // line confined to a single column beside the list.
        EXPECT_GT(top.width(), form.width() * 3 / 4);
      });
      {
        // Declared before the window, so the scope is in force while the window is built and
        // shown, and ends only after the window is destroyed.
        const DataWindowScope writesInside;
        SampleWindow form(kind);
        form.ShowModal();
      }
      // The writable pass never calls SetReadOnlyFolder itself; it depends on this reset after the
      // read-only pass.
      SetReadOnlyFolder({});
      EXPECT_TRUE(checked);
    }
  }
}

// An editor as the programs build them: an edit and OK and Cancel.
class SampleEditor : public FormBase {
 public:
  // OK accepts without any field check, so whether the editor can be confirmed depends only on
  // whether the button is enabled.
  explicit SampleEditor(QWidget* owner) : FormBase(owner, "FSampleEditor", "Запис"_cp) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeControl<QLineEdit>(this, "EditName"));
    QPushButton* ok = AddOkCancelButtons(*this, layout, "BtnOk");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  }
};

// On data the program may not write, an editor opened under RecordEditorScope
// shows why and cannot be closed with OK; forms it opens in turn, other forms,
// and every form on data it may write are as usual.
TEST_F(FormTest, AnEditorOnDataThatCannotBeWrittenOpensWithoutOk) {
  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  ScopedPresenter installed(presenter);
  struct Case {
    const char* name;
    bool readOnly;
    bool scoped;
    bool okEnabled;
  };
  // The columns are name, readOnly, scoped and okEnabled. OK is off only when both conditions
  // hold; the other two rows each drop one of them.
  const Case cases[] = {
      {"read-only editor", true, true, false},
      {"read-only other form", true, false, true},
      {"writable editor", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.readOnly) SetReadOnlyFolder(dir.path(), EACCES);
    presenter.Clear();
    // innerOkEnabled starts false and must end true in each case, which also proves that both the
    // outer and the inner callback ran.
    bool okEnabled = false, lineShown = false, innerOkEnabled = false;
    presenter.AnswerForm([&](QDialog& form) {
      okEnabled = FindControl(&form, "BtnOk")->isEnabled();
      const auto* line = form.findChild<QLabel*>("LblDataNotWritable");
      lineShown = line != nullptr;
      if (line) {
        EXPECT_EQ(ControlText(line),
                  "Папката с данните не може да бъде записвана: промените няма да бъдат запазени."_cp
                      .view());
      }
      // The edit is filled even when OK is off; the check after ShowModal expects the typed text
      // to be there still.
      FillControl(&form, "EditName", "Иван"_cp);
      // With OK disabled this click does nothing, the editor is never accepted and ShowModal
      // returns Rejected.
      ClickControl(&form, "BtnOk");
      // A form the editor opens in turn.
      SampleEditor inner(&form);
      // Given while the outer callback is still running, this answer serves the next form shown,
      // which is inner.
      presenter.AnswerForm([&](QDialog& shown) {
        innerOkEnabled = FindControl(&shown, "BtnOk")->isEnabled();
      });
      inner.ShowModal();
    });
    int result = 0;
    {
      // The optional lets one block serve both cases. Declared before the form, the scope is
      // engaged before the editor is built and outlives it.
      std::optional<RecordEditorScope> scope;
      if (c.scoped) scope.emplace();
      SampleEditor form(nullptr);
      result = form.ShowModal();
      EXPECT_EQ(ControlText(FindControl(&form, "EditName")), "Иван"_cp.view());
    }
    SetReadOnlyFolder({});
    EXPECT_EQ(okEnabled, c.okEnabled);
    EXPECT_EQ(lineShown, !c.okEnabled);
    EXPECT_EQ(result, c.okEnabled ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_TRUE(innerOkEnabled);
  }
}

}  // namespace

// ---- the pattern every dialog follows ------------------------------------------
//
// A form class named as the form, each control carrying its name in the form
// (EditName, BtnOk ...) as objectName, an OK handler that runs the field
// checks in order and stays open on the first failure.  The test builds it
// offscreen, fills the controls by name, presses OK and reads what the
// presenter was asked to show.

namespace {

// BtnOkClick collects into a local Values and copies it to values_ only after the last check.
// values() therefore holds the defaults until an OK succeeds, and a refused OK leaves the last
// accepted set unchanged.
class TFSample : public FormBase {
 public:
  struct Values {
    std::string name;
    int month = 0;
    std::int64_t kind = 0;
    std::string code;
  };

  explicit TFSample(QWidget* owner) : FormBase(owner, "FSample", "Проба"_cp) {
    auto* layout = new QVBoxLayout(this);
    auto* pages = MakeControl<QTabWidget>(this, "PageControl");
    QWidget* main = AddTabSheet(pages, "TabMain", "Основни"_cp);
    QWidget* more = AddTabSheet(pages, "TabMore", "Други"_cp);
    layout->addWidget(pages);

    auto* mainLayout = new QVBoxLayout(main);
    mainLayout->addWidget(MakeControl<QLabel>(main, "LblName", "Име"_cp));
    // The member is set in the same expression that adds the control to the layout. The parent
    // widget owns the control; the member pointers only refer to it.
    mainLayout->addWidget(editName_ = MakeControl<QLineEdit>(main, "EditName"));
    mainLayout->addWidget(MakeControl<QLabel>(main, "LblMonth", "Месец"_cp));
    mainLayout->addWidget(editMonth_ = MakeControl<QLineEdit>(main, "EditMonth"));
    mainLayout->addWidget(cmbKind_ = MakeControl<QComboBox>(main, "CmbKind"));
    // The number, not the position, is what reaches Values::kind: choosing the third item gives
    // 205, and "-" gives 0.
    AddItem(cmbKind_, "-", 0);
    AddItem(cmbKind_, "Основна заплата"_cp, 101);
    AddItem(cmbKind_, "Бонус"_cp, 205);

    // EditCode sits in a group on the second page, so finding it by name and focusing it after a
    // failed check has to work through nested parents and a hidden tab.
    auto* group = MakeControl<QGroupBox>(more, "GrpCode", "Код"_cp);
    (new QVBoxLayout(more))->addWidget(group);
    (new QVBoxLayout(group))->addWidget(editCode_ = MakeControl<QLineEdit>(group, "EditCode"));

    auto* ok = MakeControl<QPushButton>(this, "BtnOk", "ОК"_cp);
    auto* cancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
    ok->setDefault(true);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  }

  const Values& values() const { return values_; }

 private:
  void BtnOkClick() {
    Values v;
    // Each check returns false on failure and the handler leaves at once, so one press shows at
    // most one message, for the first bad field in this order.
    if (!CheckControlValue(v.name, editName_, "Име"_cp, ValueType::NAMES, true)) return;
    if (!CheckIntegerInRange(editMonth_, v.month, "Месец"_cp, true, 1, 12)) return;
    std::string kind;
    // The text in kind serves only the check; the stored value is the number of the current item,
    // read on the next line.
    if (!CheckControlValue(kind, cmbKind_, "Вид"_cp, ValueType::TEXT, false)) return;
    v.kind = ItemObject(cmbKind_, cmbKind_->currentIndex());
    if (!CheckEditAlphanumeric(editCode_, v.code, 4, "Код"_cp, true)) return;
    // Stored before accept(), so whatever reacts to the acceptance already sees the new values.
    values_ = v;
    accept();
  }

  QLineEdit* editName_;
  QLineEdit* editMonth_;
  QComboBox* cmbKind_;
  QLineEdit* editCode_;
  Values values_;
};

// Base classes are constructed before members, so WithQtApplication comes before main_, a QWidget
// that Qt allows only once a QApplication exists.
class FormPattern : public ::testing::Test, WithQtApplication {
 protected:
  void SetUp() override { SetMainForm(&main_); }
  // main_ is destroyed with the fixture, after TearDown, so the global pointer to it is cleared
  // here first.
  void TearDown() override { SetMainForm(nullptr); }

  void FillValid(QWidget* form) {
    // Stray spaces and lower case are deliberate: the checks must turn this into "Стоян Колев
    // Рачев", and "ab12" into "AB12".
    FillControl(form, "EditName", "  стоян колев рачев "_cp);
    FillControl(form, "EditMonth", "3");
    FillControl(form, "CmbKind", "Бонус"_cp);
    FillControl(form, "EditCode", "ab12");
  }

  QWidget main_;
  ScriptedPresenter presenter_;
  // Declared after presenter_, so it is constructed later and destroyed earlier: the presenter is
  // never left installed once it is gone.
  ScopedPresenter scope_{presenter_};
};

TEST_F(FormPattern, FilledByNameAndConfirmed) {
  TFSample form(&main_);
  form.show();
  FillValid(&form);
  ClickControl(&form, "BtnOk");

  EXPECT_TRUE(presenter_.shown().empty());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.values().name, "Стоян Колев Рачев"_cp.view());
  EXPECT_EQ(form.values().month, 3);
  EXPECT_EQ(form.values().kind, 205);
  EXPECT_EQ(form.values().code, "AB12");
}

TEST_F(FormPattern, AFailedCheckShowsItsMessageAndKeepsTheFormOpen) {
  TFSample form(&main_);
  form.show();
  FillValid(&form);
  // The code is checked last, so name, month and kind pass first and the single message is about
  // this field.
  FillControl(&form, "EditCode", "");
  ClickControl(&form, "BtnOk");

  EXPECT_EQ(presenter_.MessageTexts(),
            std::vector<std::string>{"Полето \"Код\"\r\nтрябва да бъде попълнено!"_cp});
  EXPECT_EQ(presenter_.shown()[0].owner, &form);
  EXPECT_TRUE(form.isVisible());
  EXPECT_NE(form.result(), QDialog::Accepted);
  // The form opens on TabMain while the bad field is on TabMore: the failed check has to turn the
  // page and then move the focus.
  EXPECT_EQ(FindControl<QTabWidget>(&form, "PageControl")->currentWidget(),
            FindControl(&form, "TabMore"));
  EXPECT_EQ(form.focusWidget(), FindControl(&form, "EditCode"));

  presenter_.Clear();
  FillControl(&form, "EditCode", "x9y8");
  // One past the upper limit of 12. The code is valid again, so this time the page must turn back
  // to TabMain.
  FillControl(&form, "EditMonth", "13");
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(
      presenter_.MessageTexts(),
      std::vector<std::string>{"Допустимите стойности\r\nв полето \"Месец\"\r\nса от 1 до 12."_cp});
  EXPECT_EQ(FindControl<QTabWidget>(&form, "PageControl")->currentWidget(),
            FindControl(&form, "TabMain"));
  EXPECT_EQ(form.focusWidget(), FindControl(&form, "EditMonth"));
}

TEST_F(FormPattern, ShownModallyThroughThePresenter) {
  TFSample form(&main_);
  presenter_.AnswerForm([&](QDialog& shown) {
    FillValid(&shown);
    // 0 lies just below the range and 12 is its upper end, so the pair tests both limits within
    // one showing.
    FillControl(&shown, "EditMonth", "0");
    ClickControl(&shown, "BtnOk");  // refused: the user corrects the month
    FillControl(&shown, "EditMonth", "12");
    ClickControl(&shown, "BtnOk");
  });
  EXPECT_EQ(form.ShowModal(), QDialog::Accepted);
  EXPECT_EQ(form.values().month, 12);
  // The form and one message. The form comes first because it was shown first, although its answer
  // is known only after the message.
  ASSERT_EQ(presenter_.shown().size(), 2u);
  EXPECT_EQ(presenter_.shown()[0].kind, ScriptedPresenter::Kind::Form);
  EXPECT_EQ(presenter_.shown()[0].form, "FSample");
  EXPECT_EQ(presenter_.shown()[0].answer, QDialog::Accepted);
  EXPECT_EQ(presenter_.shown()[1].kind, ScriptedPresenter::Kind::Message);

  // The same object is shown a second time and must report the new answer, not the Accepted left
  // from the first showing.
  presenter_.AnswerForm([](QDialog& shown) { ClickControl(&shown, "BtnCancel"); });
  EXPECT_EQ(form.ShowModal(), QDialog::Rejected);
}

// Every command of a form shown modally takes the program's look first: a
// button pressed (the look before its handler), a menu opened, an item
// chosen by its shortcut; nothing runs without a look set.
TEST_F(FormPattern, EveryCommandOfAFormTakesTheLookFirst) {
  int looks = 0;
  SetCommandLook([&looks] { ++looks; });
  TFSample form(&main_);
  auto* menu = new QMenu(&form);
  QAction* item = menu->addAction("Item");
  item->setShortcut(QKeySequence("Ctrl+K"));
  int seenByHandler = -1;
  // Connected before ShowModal, yet it must see 3: the menu and the shortcut account for two
  // looks, and the third has to precede this handler.
  QObject::connect(FindControl<QPushButton>(&form, "BtnCancel"), &QPushButton::clicked,
                   [&] { seenByHandler = looks; });
  presenter_.AnswerForm([&](QDialog& shown) {
    // Emitting the signal stands in for opening the menu, so no popup appears on screen.
    emit menu->aboutToShow();
    EXPECT_EQ(looks, 1);
    // Sent straight to the action, the event triggers it without a key press or keyboard focus.
    QShortcutEvent shortcut(item->shortcut(), 1);
    QCoreApplication::sendEvent(item, &shortcut);
    EXPECT_EQ(looks, 2);
    ClickControl(&shown, "BtnCancel");
  });
  EXPECT_EQ(form.ShowModal(), QDialog::Rejected);
  EXPECT_EQ(seenByHandler, 3);
  // Shown again: each command looks once.
  presenter_.AnswerForm([](QDialog& shown) { ClickControl(&shown, "BtnCancel"); });
  (void)form.ShowModal();
  // One more than the 3 of the first showing; anything hooked twice by the second ShowModal would
  // make it 5.
  EXPECT_EQ(looks, 4);
  // The look refers to the local counter, so it has to be removed before the counter goes out of
  // scope. The last showing then leaves the count at 4.
  SetCommandLook(nullptr);
  presenter_.AnswerForm([](QDialog& shown) { ClickControl(&shown, "BtnCancel"); });
  (void)form.ShowModal();
  EXPECT_EQ(looks, 4);
}

// The commands that run without a button take the look too, once, before
// they run: a double click on a row, Enter, Escape and the form's close
// (the paths of a form that stores at its close or asks "save?").
TEST_F(FormPattern, EveryPathWithoutAButtonTakesTheLookFirst) {
  int looks = 0;
  SetCommandLook([&looks] { ++looks; });
  struct Path {
    const char* name;
    std::function<void(QDialog& form, QListWidget& list, QLineEdit& edit)> run;
  };
  const Path paths[] = {
      {"double click",
       [](QDialog&, QListWidget& list, QLineEdit&) {
         // The point is in viewport coordinates, which is where the click is sent. The row has a
         // real rectangle only once the form is shown and laid out.
         const QPoint row = list.visualItemRect(list.item(0)).center();
         QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, row);
       }},
      {"Enter", [](QDialog&, QListWidget&, QLineEdit& edit) {
         QTest::keyClick(&edit, Qt::Key_Return);
       }},
      {"Escape", [](QDialog&, QListWidget&, QLineEdit& edit) {
         // The line edit does not consume Escape; it passes on to the dialog, which rejects
         // itself.
         QTest::keyClick(&edit, Qt::Key_Escape);
       }},
      {"close", [](QDialog& form, QListWidget&, QLineEdit&) { form.close(); }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    FormBase form(&main_, "FPaths", "Проба"_cp);
    auto* layout = new QVBoxLayout(&form);
    auto* list = MakeControl<QListWidget>(&form, "ListRows");
    AddItem(list, "Ред"_cp, 1);
    auto* edit = MakeControl<QLineEdit>(&form, "EditName");
    layout->addWidget(list);
    layout->addWidget(edit);
    // Holds the look count seen by each command in turn. Only the first entry is compared, because
    // closing the form adds another through rejected.
    std::vector<int> seenByCommands;
    QObject::connect(list, &QListWidget::itemDoubleClicked,
                     [&] { seenByCommands.push_back(looks); });
    QObject::connect(edit, &QLineEdit::returnPressed, [&] { seenByCommands.push_back(looks); });
    QObject::connect(&form, &QDialog::rejected, [&] { seenByCommands.push_back(looks); });
    // Reset for each path, so the expected value is 1 whatever the path before it counted.
    looks = 0;
    presenter_.AnswerForm([&](QDialog& shown) {
      shown.show();
      edit->setFocus();
      path.run(shown, *list, *edit);
      // A double click and Enter leave the form open, so it is closed here; Escape and close have
      // already hidden it.
      if (shown.isVisible()) shown.reject();
    });
    (void)form.ShowModal();
    ASSERT_FALSE(seenByCommands.empty());
    EXPECT_EQ(seenByCommands[0], 1);
  }
  SetCommandLook(nullptr);
}

}  // namespace
