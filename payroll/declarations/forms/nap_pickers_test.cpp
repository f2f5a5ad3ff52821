/*
 * Drives the three pickers through real forms, with a scripted presenter standing in for message
 * boxes, save dialogs and modal runs. Some forms are shown and clicked directly; others run inside
 * SelectNapMonths or ChooseNapFileName, and then the answer must be queued before the call. The
 * pickers keep their choices in globals, so the fixture resets these around each test. Control
 * texts are turned into code page 1251 before they are compared with the _cp literals.
 */
#include "payroll/declarations/forms/nap_pickers.h"

#include <QComboBox>
#include <QListWidget>

#include <gtest/gtest.h>

#include "payroll/engine/engine_state.h"
#include "platform/codepage.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/qt_text.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scoped_env.h"
#include "testsupport/scripted_presenter.h"

namespace {

class NapPickersTest : public ::testing::Test, public WithQtApplication {
 protected:
  // March 2025 with year 0 gives January 2024 to March 2025, the fifteen months counted below. The
  // month range is not reset here, so a test that builds TFMonths sets its own.
  void SetUp() override {
    SetEngineMonth(3, 2025);
    SetNapPickerMode(NapPickerMode::kPeriod);
    FreeNapMonthSelection();
    SetChosenCarrier(0);
  }
  void TearDown() override {
    SetEngineMonth(0, 0);
    FreeNapMonthSelection();
    SetChosenCarrier(0);
    // Runs before the members are destroyed, so the tables are closed while the data folder still
    // exists.
    CloseAllTables();
  }

  static std::vector<std::string> Items(const QListWidget* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(ToCp1251(list->item(i)->text()));
    return items;
  }
  // Checks the months of the list whose texts are given.
  static void Check(TFMonths& form, std::initializer_list<std::string> texts) {
    // A text that matches no month is passed over without a failure; a misspelt one shows up only
    // in the count of chosen months.
    auto* list = FindControl<QListWidget>(&form, "CLBMonths");
    for (int i = 0; i < list->count(); ++i)
      for (const std::string& text : texts)
        if (ToCp1251(list->item(i)->text()) == text) list->item(i)->setCheckState(Qt::Checked);
  }

  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  // Declared after presenter, which it refers to: members are destroyed in reverse order, so the
  // scope ends first.
  ScopedPresenter scoped{presenter};
};

// The separate lines given to ShowMessageLines reach the presenter as one text joined with \r\n.
const std::string kOneYear =
    std::string("Един файл не може да съдържа\r\nданни за различни години."_cp);

}  // namespace

TEST_F(NapPickersTest, TheRangeOfTheCurrentDataInMarch2025) {
  SetNapMonthRange(0);
  EXPECT_EQ(GetNapMonthRange().firstMonth, 1);
  EXPECT_EQ(GetNapMonthRange().firstYear, 2024);
  TFMonths form(nullptr);
  const auto* list = FindControl<QListWidget>(&form, "CLBMonths");
  const std::vector<std::string> items = Items(list);
  // Twelve months of 2024 and three of 2025.
  ASSERT_EQ(items.size(), 15u);
  EXPECT_EQ(items.front(), "Януари 2024"_cp.view());
  EXPECT_EQ(items.back(), "Март 2025"_cp.view());
  EXPECT_EQ(ItemObject(list, 0), 2024 * 65536 + 1);
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(list->item(3)->checkState(), Qt::Unchecked);

  // A named year runs from January to December whatever the engine's month is.
  SetNapMonthRange(2016);
  TFMonths archive(nullptr);
  EXPECT_EQ(Items(FindControl<QListWidget>(&archive, "CLBMonths")).size(), 12u);
}

TEST_F(NapPickersTest, ConfirmingTheMonths) {
  struct Case {
    const char* what;
    NapPickerMode mode;
    std::vector<std::string> checked;
    int answer;  // to the question, when asked
    bool accepted;
    std::vector<std::string> messages;
  };
  const std::string question = std::string(
      "Месеците, за които се изпращат данни в НАП,\r\nще бъдат уеднаквени за всички "
      "служители.\r\nИскате ли да продължите?"_cp);
  // The cases take each way out of OK: the two errors, the question with both answers, and the
  // accept without a message in fill mode.
  const std::vector<Case> cases = {
      {"months of two years",
       NapPickerMode::kPeriod,
       {"Декември 2024"_cp, "Януари 2025"_cp},
       IDOK,
       false,
       {kOneYear}},
      {"one year, confirmed",
       NapPickerMode::kPeriod,
       {"Януари 2025"_cp, "Март 2025"_cp},
       IDOK,
       true,
       {question}},
      {"one year, not confirmed",
       NapPickerMode::kPeriod,
       {"Януари 2025"_cp},
       IDCANCEL,
       false,
       {question}},
      {"no month unmarks them all", NapPickerMode::kPeriod, {}, IDOK, true, {question}},
      {"filling needs a month",
       NapPickerMode::kFill,
       {},
       IDOK,
       false,
       {std::string("Моля, изберете поне един месец."_cp)}},
      {"filling months of two years",
       NapPickerMode::kFill,
       {"Декември 2024"_cp, "Януари 2025"_cp},
       IDOK,
       true,
       {}},
  };
  for (const Case& c : cases) {
    presenter.Clear();
    SetNapMonthRange(0);
    SetNapPickerMode(c.mode);
    // Built after the range is set, because the constructor lists the months.
    TFMonths form(nullptr);
    form.show();
    for (const std::string& text : c.checked) Check(form, {text});
    presenter.AnswerMessage(c.answer);
    ClickControl(&form, "BtnOk");
    EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted) << c.what;
    // QDialog hides itself when accepted; a refused OK has to leave it on screen.
    EXPECT_EQ(form.isVisible(), !c.accepted) << c.what;
    EXPECT_EQ(presenter.MessageTexts(), c.messages) << c.what;
    // Filling months of two years shows no message. The null check then also keeps c.messages[0]
    // from being read on an empty vector.
    if (const auto* shown = presenter.Last(ScriptedPresenter::Kind::Message)) {
      EXPECT_EQ(shown->message.type & MB_ICONMASK,
                c.messages[0] == question ? MB_ICONQUESTION : MB_ICONERROR)
          << c.what;
    }
    if (c.accepted) {
      const std::vector<NapMonthItem>& chosen = GetNapMonthSelection();
      // The selection holds the whole range, so its size says nothing about the check marks; the
      // count of chosen items below does.
      ASSERT_EQ(chosen.size(), 15u) << c.what;
      EXPECT_EQ(chosen[0].month, 1);
      EXPECT_EQ(chosen[0].year, 2024);
      EXPECT_EQ(int(std::count_if(chosen.begin(), chosen.end(),
                                  [](const NapMonthItem& m) { return m.chosen; })),
                int(c.checked.size()))
          << c.what;
    }
  }
}

TEST_F(NapPickersTest, ACancelFreesTheChoice) {
  SetNapMonthRange(0);
  // SelectNapMonths returns only after its form has ended, so the click is queued first. No month
  // is checked, which period mode accepts once the question is answered with IDOK.
  presenter.AnswerForm([](QDialog& form) { ClickControl(&form, "BtnOk"); });
  presenter.AnswerMessage(IDOK);
  EXPECT_TRUE(SelectNapMonths(nullptr));
  EXPECT_EQ(GetNapMonthSelection().size(), 15u);
  // Fifteen months are still stored from the first call, so the empty list afterwards proves that
  // the cancel cleared them.
  presenter.AnswerForm([](QDialog& form) { ClickControl(&form, "BtnCancel"); });
  EXPECT_FALSE(SelectNapMonths(nullptr));
  EXPECT_TRUE(GetNapMonthSelection().empty());
}

TEST_F(NapPickersTest, TheCarrier) {
  // The record has id 4 at position 0, so the expected 4 shows that the id is stored and not the
  // position.
  RecordFileBuilder()
      .Add(TestRecord(4).Text(10, "Иван"_cp).Text(11, "Петров"_cp).Text(12, "Иванов"_cp))
      .WriteTo(dir / "Carriers.dat");
  ASSERT_TRUE(RegisterTable(kTableCarriers, "./Carriers.dat"));
  ChooseOnlyCarrier();
  EXPECT_EQ(GetChosenCarrier(), 4u);

  // The table is closed before its file is rewritten and registered again to read the new records.
  CloseAllTables();
  RecordFileBuilder()
      .Add(TestRecord(4).Text(10, "Иван"_cp).Text(11, "Петров"_cp).Text(12, "Иванов"_cp))
      .Add(TestRecord(5).Text(10, "Мария"_cp).Text(12, "Колева"_cp))
      .Add(TestRecord(6).Text(10, "Стар"_cp).Deleted())
      .WriteTo(dir / "Carriers.dat");
  ASSERT_TRUE(RegisterTable(kTableCarriers, "./Carriers.dat"));
  // Reset because ChooseOnlyCarrier leaves an existing choice alone, and 4 is still chosen from
  // above.
  SetChosenCarrier(0);
  ChooseOnlyCarrier();  // two carriers: none chosen
  EXPECT_EQ(GetChosenCarrier(), 0u);

  TFSelectCarrier form(nullptr);
  form.show();
  auto* combo = FindControl<QComboBox>(&form, "CmbCarrier");
  // Record 6 is deleted, so two of the three are listed. Record 5 has no field 11, and its text
  // must not get a double blank.
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(ToCp1251(combo->itemText(0)), "Иван Петров Иванов"_cp.view());
  EXPECT_EQ(ToCp1251(combo->itemText(1)), "Мария Колева"_cp.view());
  EXPECT_EQ(combo->currentIndex(), -1);
  ClickControl(&form, "BtnOk");  // nothing chosen: nothing happens
  EXPECT_TRUE(form.isVisible());
  combo->setCurrentIndex(1);
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(GetChosenCarrier(), 5u);

  // A new form preselects from the stored id: 5 is found at index 1.
  TFSelectCarrier again(nullptr);
  EXPECT_EQ(FindControl<QComboBox>(&again, "CmbCarrier")->currentIndex(), 1);
}

TEST_F(NapPickersTest, TheOutputFile) {
  // The machine's own mounts; the user's home is a folder of the test.
  std::filesystem::create_directories(dir / "home");
  const ScopedEnvironment home("HOME", (dir / "home").string());
  TFNOIFile form(nullptr, "EMPL2021.TXT");
  form.show();
  auto* combo = FindControl<QComboBox>(&form, "CmbFileName");
  ASSERT_GT(combo->count(), 0);  // the home folder at least
  for (int i = 0; i < combo->count(); ++i)
    EXPECT_TRUE(combo->itemText(i).endsWith("/EMPL2021.TXT")) << i;
  // The file is proposed in the home folder, which the user may write, never
  // at the root of the first file system; a removable medium, when there is
  // one, is proposed before it.
  EXPECT_EQ(ToCp1251(combo->itemText(0)), (dir / "home" / "EMPL2021.TXT").string());
  if (!IsRemovableDrive(ComboSelectedObject(combo))) {
    EXPECT_EQ(ControlText(combo), (dir / "home" / "EMPL2021.TXT").string());
  }
  for (const char* hidden : {"Lbl1", "Lbl2", "EditFileName"})
    EXPECT_FALSE(FindControl(&form, hidden)->isVisible()) << hidden;

  std::filesystem::create_directories(dir / "locked");
  struct Case {
    const char* what;
    std::string text;
    bool accepted;
  };
  // One form serves all the cases, and its result stays Accepted after the first success, so the
  // accepted case has to come last.
  const std::vector<Case> cases = {
      {"only blanks", "   ", false},
      {"a folder that does not exist", (dir / "missing" / "EMPL.TXT").string(), false},
      {"a folder that cannot be written", (dir / "locked" / "EMPL.TXT").string(), false},
      {"a folder that can", "  " + (dir / "EMPL.TXT").string() + "  ", true},
  };
  // Not bound to a scope: the call after the loop takes it back before the dialogs further down
  // probe their folders.
  SetReadOnlyFolder(dir / "locked");
  for (const Case& c : cases) {
    SetControlText(combo, c.text);
    ClickControl(&form, "BtnOk");
    EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted) << c.what;
  }
  SetReadOnlyFolder({});
  EXPECT_EQ(form.Path(), (dir / "EMPL.TXT").string());
  // A refused path keeps the dialog open without a message box.
  EXPECT_TRUE(presenter.MessageTexts().empty());

  presenter.AnswerSave((dir / "chosen.txt").string());
  TFNOIFile picked(nullptr, "EMPL2021.TXT");
  ClickControl(&picked, "BtnFile");
  const auto* save = presenter.Last(ScriptedPresenter::Kind::Save);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->file.defaultExt, "txt");
  EXPECT_EQ(save->file.filter, "Текстови файлове (*.txt)|*.txt|Всички файлове (*.*)|*.*"_cp.view());
  // Only the ending is compared, because the proposed folder depends on the drives of the machine.
  EXPECT_TRUE(save->file.fileName.ends_with("EMPL2021.TXT"));
  EXPECT_EQ(ControlTextOf(&picked, "CmbFileName"), (dir / "chosen.txt").string());

  // A bare name goes to the program folder.
  std::string path = "EMPL2015.TXT";
  presenter.AnswerForm([](QDialog& f) {
    FillControl(&f, "CmbFileName", "EMPL2015.TXT");
    ClickControl(&f, "BtnOk");
  });
  EXPECT_TRUE(ChooseNapFileName(nullptr, path));
  // The data folder is the program folder here, so the bare name ends up inside it.
  EXPECT_EQ(path, (dir / "EMPL2015.TXT").string());
  presenter.AnswerForm([](QDialog& f) { ClickControl(&f, "BtnCancel"); });
  EXPECT_FALSE(ChooseNapFileName(nullptr, path));
}
