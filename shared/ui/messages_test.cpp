#include "shared/ui/messages.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shared/core/files.h"
#include "shared/settings/settings.h"
#include "shared/ui/form.h"
#include "shared/ui/form_testing.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/scripted_presenter.h"
#include "testsupport/temp_dir.h"

namespace {

class MessagesTest : public ::testing::Test, WithQtApplication {
 protected:
  void SetUp() override {
    main_.setWindowTitle(QString::fromUtf8("Заплати"));
    SetMainForm(&main_);
  }
  void TearDown() override { SetMainForm(nullptr); }

  QWidget main_;
  ScriptedPresenter presenter_;
  ScopedPresenter scope_{presenter_};
};

TEST_F(MessagesTest, PresentLinesAreJoinedAndAbsentOnesLeaveNoGap) {
  EXPECT_EQ(ShowMessageLines(nullptr, MB_OK, nullptr, "one", nullptr, "three"), IDOK);
  ShowMessageLines(nullptr, MB_OK, "", "a", "b", "c", "d", "e");
  ShowMessageLines(nullptr, MB_OK, "", "a", "", "c");  // an empty line that is present stays
  EXPECT_EQ(presenter_.MessageTexts(),
            (std::vector<std::string>{"one\r\nthree", "a\r\nb\r\nc\r\nd\r\ne", "a\r\n\r\nc"}));
}

TEST_F(MessagesTest, WithoutOwnerAndCaptionTheMainFormOwnsTheBox) {
  QWidget other;
  presenter_.AnswerMessage(IDCANCEL);
  EXPECT_EQ(ShowMessageLines(nullptr, MB_OKCANCEL | MB_ICONQUESTION, nullptr, "?"), IDCANCEL);
  ShowMessageLines(&other, MB_OK, "", "x");
  ShowMessageLines(&other, MB_OK, "Внимание"_cp, "y");

  const auto& shown = presenter_.shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].owner, &main_);
  EXPECT_EQ(shown[0].message.caption, "Заплати"_cp.view());
  EXPECT_EQ(shown[0].message.type, MB_OKCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(shown[1].owner, &other);
  EXPECT_EQ(shown[1].message.caption, "Заплати"_cp.view());
  EXPECT_EQ(shown[2].message.caption, "Внимание"_cp.view());
}

TEST_F(MessagesTest, FieldMessagesNameTheFieldAndFocusIt) {
  FormBase form(&main_, "FSample", "Проба"_cp);
  auto* edit = MakeControl<QLineEdit>(&form, "EditName");
  auto* layout = new QVBoxLayout(&form);
  layout->addWidget(edit);
  form.show();

  struct Case {
    std::function<void()> show;
    std::string text;
  };
  const Case cases[] = {
      {[&] { ShowRequiredField(edit, "Име"_cp); },
       "Полето \"Име\"\r\nтрябва да бъде попълнено!"_cp},
      {[&] { ShowRequiredField(edit, ""); }, "Полето\r\nтрябва да бъде попълнено!"_cp},
      {[&] { ShowInvalidField(edit, "Име"_cp); }, "Невалидни данни\r\nв поле \"Име\"."_cp},
      {[&] { ShowInvalidField(edit, ""); }, "Невалидни данни\r\nв полето"_cp},
      {[&] { ShowRangeError(edit, "Месец"_cp, 1, 12); },
       "Допустимите стойности\r\nв полето \"Месец\"\r\nса от 1 до 12."_cp},
      {[&] { ShowRangeError(edit, "", -5, 0); },
       "Допустимите стойности\r\nв полето\r\nса от -5 до 0."_cp},
      {[&] { ShowInvalidLength(edit, "Код"_cp); },
       "Невалидна дължина на данните\r\nв поле \"Код\"."_cp},
      {[&] { ShowInvalidLength(edit, ""); }, "Невалидна дължина на данните"_cp},
  };
  for (const Case& c : cases) {
    presenter_.Clear();
    edit->setText("abc");
    edit->deselect();
    form.setFocus();
    c.show();
    ASSERT_EQ(presenter_.shown().size(), 1u);
    const auto& box = presenter_.shown()[0];
    EXPECT_EQ(box.message.text, c.text);
    EXPECT_EQ(box.message.type, MB_ICONERROR | MB_OK);
    EXPECT_EQ(box.owner, &form);
    EXPECT_EQ(box.message.caption, "Заплати"_cp.view());
    EXPECT_EQ(form.focusWidget(), edit);
    EXPECT_EQ(edit->selectedText(), "abc");
  }
}

TEST_F(MessagesTest, AFailedSaveOfTheSettingsIsShown) {
  TempDir dir;
  const auto saved = GetProgramFolder();
  SetProgramFolder(dir / "missing");
  ReportSettingsSaveFailures();
  EXPECT_FALSE(SaveSalariesConfig());
  SetSettingsSaveFailureSink({});
  SetProgramFolder(saved);

  const std::string file = PathToCp1251(dir / "missing" / "Salaries.cfg");
  EXPECT_EQ(presenter_.MessageTexts(),
            std::vector<std::string>{
                std::string("Грешка при записа на настройките\r\nвъв файла \""_cp) + file +
                "\".\r\n" + std::string("(файлът или папката не съществува)"_cp)});
  EXPECT_EQ(presenter_.shown()[0].message.type, MB_ICONERROR | MB_OK);
}

TEST_F(MessagesTest, FocusBringsAHiddenTabPageToTheFront) {
  FormBase form(&main_, "FSample", "");
  auto* pages = MakeControl<QTabWidget>(&form, "PageControl");
  QWidget* first = AddTabSheet(pages, "TabFirst", "Първа"_cp);
  QWidget* second = AddTabSheet(pages, "TabSecond", "Втора"_cp);
  auto* group = MakeControl<QGroupBox>(second, "GroupBox", "Данни"_cp);
  auto* edit = MakeControl<QLineEdit>(group, "EditDeep");
  (new QVBoxLayout(group))->addWidget(edit);
  (new QVBoxLayout(second))->addWidget(group);
  (new QVBoxLayout(&form))->addWidget(pages);
  MakeControl<QLineEdit>(first, "EditFirst");
  form.show();
  ASSERT_EQ(pages->currentWidget(), first);

  edit->setText("12");
  FocusControlForInput(edit);
  EXPECT_EQ(pages->currentWidget(), second);
  EXPECT_EQ(form.focusWidget(), edit);
  EXPECT_EQ(edit->selectedText(), "12");
  EXPECT_EQ(pages->tabText(1), QString::fromUtf8("Втора"));

  FocusControlForInput(nullptr);  // nothing happens
}

}  // namespace
