/*
 * Checks how one month of Declaration 1 travels from its record into a grid column, back through
 * validation, and on to the stored tables, the year's archive and the text file. The first fixture
 * works on a bare grid; the others run the real form over a sample company and compare the grid
 * with what the tables and files hold afterwards. Dialogs are modal, so a test queues its answers
 * in the scripted presenter before the command that opens them. Several tests change the files
 * from outside while the screen is open. The staff list and the command look outlive a fixture, so
 * they are released after use.
 */
#include "payroll/declarations/forms/declaration1_screen.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include "payroll/declarations/declaration_records.h"
#include "payroll/declarations/declaration_store.h"
#include "payroll/declarations/forms/nap_pickers.h"
#include "payroll/engine/engine_state.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/form.h"
#include "shared/ui/string_grid.h"
#include "testsupport/child_process.h"
#include "testsupport/form_testing.h"
#include "testsupport/look_and_saves.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"

namespace {

// ---- one column read back -----------------------------------------------------------------

class DeclarationColumn : public ::testing::Test, public WithQtApplication {
 protected:
  // Column 0 and row 0 are fixed for labels and the header, so the month under test is column 1
  // and the declaration's rows count from 1. That is why one row more than kDeclarationGridRows is
  // needed.
  DeclarationColumn() {
    grid.SetColCount(2);
    grid.SetRowCount(kDeclarationGridRows + 1);
    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
  }
  // The record shown and read back with one cell changed.
  bool Read(int row, std::string_view text, int year, Declaration1Record& record) {
    // The whole column is filled before the one cell is changed: the other rows then hold what the
    // record itself shows, and a refusal can only come from the cell under test. The other way
    // round the new text would be overwritten.
    ShowDeclarationColumn(grid, 1, record, year);
    grid.SetCell(1, row, text);
    // Messages of an earlier read are dropped, so the caller compares just those of this
    // validation. The record is both source and target: what the cells hold is written back into
    // it.
    presenter.Clear();
    return ValidateDeclarationColumn(nullptr, grid, record, 1, year, 5);
  }

  // The presenter is declared before the scope that refers to it, so it is built first and
  // destroyed last.
  StringGrid grid;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

TEST_F(DeclarationColumn, ShownAndReadBackUnchanged) {
  Declaration1Record record;
  record.SetFlags(Declaration1Record::kFlagForSending);
  record.SetCorrectionCode(Declaration1Record::kCorrection);
  record.bytes[decl::kInsuredKind] = 1;
  record.bytes[decl::kQualificationGroup] = 5;
  std::memcpy(&record.bytes[decl::kActivityCode], "8411", 4);
  // One stored code fills two rows: of "10210" the first character goes to row 10 and the
  // remaining four, "0210", to row 11.
  std::memcpy(&record.bytes[decl::kDaysCode], "10210", 5);
  // Starts 1 and 20 with a single end of 14 show as "1,20" and "14,0": the second period has no
  // end yet, and its place is held by a 0.
  record.bytes[decl::kPeriodStart] = 1;
  record.bytes[decl::kPeriodEnd] = 14;
  record.bytes[decl::kPeriodStart + 1] = 20;
  record.bytes[decl::kDaysWithContributions] = 16;
  WriteU16(&record.bytes[decl::kWorkedHours], 128);
  SetDeclarationAmount(record, decl::kInsurableIncome, 1500);
  // Rates are shown with three decimals and amounts with two, so 8.22 becomes "8.220" while 135.4
  // becomes "135.40".
  SetDeclarationAmount(record, decl::kStateInsuranceRateEmployer, 8.22);
  SetDeclarationAmount(record, decl::kVoluntaryPension, 60);
  SetDeclarationAmount(record, decl::kVoluntaryHealth, 25.5);
  SetDeclarationAmount(record, decl::kMonthlyTax, 135.4);
  ShowDeclarationColumn(grid, 1, record, 2025);
  const std::vector<std::pair<int, std::string>> shown{
      {1, "Да"_cp}, {2, "К"_cp},    {3, "1"},      {4, "-"},        {5, "5"},
      {6, "8411"},  {7, "0"},       {8, "1,20"},   {9, "14,0"},     {10, "1"},
      {11, "0210"}, {12, "16"},     {18, "128"},   {28, "1500.00"}, {29, "8.220"},
      {35, "-"},    {43, "135.40"}, {44, "60.00"}, {45, "25.50"},   {46, "-"}};
  for (const auto& [row, text] : shown) EXPECT_EQ(grid.Cell(1, row), text) << row;
  // The copy starts from the same bytes, so whatever the reader leaves alone compares equal and a
  // difference points at a row that did not survive the round trip.
  Declaration1Record back = record;
  ASSERT_TRUE(ValidateDeclarationColumn(nullptr, grid, back, 1, 2025, 5));
  // The reader also fills the pension base, which the record shown did not have. With an insurable
  // income of 1500 it comes out as 1500, so the expected record gets it before the comparison.
  SetDeclarationAmount(record, decl::kPensionBase, 1500);
  EXPECT_EQ(back.bytes, record.bytes);
}

// One cell to try: its row, the text typed, and the year, which matters where the rules changed
// with time. The message is compared to the letter, including the blank before the exclamation
// mark that some rows have and others do not.
struct CellCase {
  const char* what;
  int row;
  std::string text;
  int year;
  bool accepted;
  std::string message;  // the message of a refused cell
};

TEST_F(DeclarationColumn, CellsAreCheckedByTheirRows) {
  const std::string range = "Невалидни данни\r\nДопустимите стойности\r\nса от 0 до 31."_cp;
  const std::string code =
      "Допустимите символи за Код корекция\r\nса К (Корекция) или З (Заличаване)."_cp;
  // The cases sit on both sides of each limit: 31 and 32 days, two and three decimals for an
  // amount, three and four for a rate. Row 11 depends on the year: "0230" is refused for 2016 and
  // accepted for 2017, while the five characters of "02308" pass for 2016. Six periods are refused
  // because the record has room for five.
  const std::vector<CellCase> cases{
      {"a capital К", 2, "К"_cp, 2025, true, ""},
      {"a small к", 2, "к"_cp, 2025, false, code},
      {"a letter in the kind", 3, "1a", 2025, false, "Невалидни данни !"_cp},
      {"32 days", 13, "32", 2025, false, range},
      {"31 days", 13, "31", 2025, true, ""},
      {"a four-digit code before 2017", 11, "0230", 2016, false, "Невалидни данни!"_cp},
      {"a four-digit code from 2017", 11, "0230", 2017, true, ""},
      {"a five-digit code before 2017", 11, "02308", 2016, true, ""},
      {"a letter in the code", 11, "02a0", 2017, false, "Невалидни данни!"_cp},
      {"starts with a comma and a blank", 8, "1, 15 20", 2025, true, ""},
      {"starts with a letter", 8, "a1", 2025, false, "Невалидни данни."_cp},
      {"six periods", 9, "1,2,3,4,5,6", 2025, false, "Невалидни данни."_cp},
      {"termination code 3", 10, "3", 2025, false,
       "Невалидни данни\r\nДопустимите стойности\r\nса от 0 до 2."_cp},
      {"a working-time code with decimals", 7, "1.5", 2025, false, "Невалидни данни !"_cp},
      {"a working-time code of letters", 7, "abc", 2025, false, "Невалидни данни !"_cp},
      {"an amount of three decimals", 28, "12.345", 2025, false, "Невалидни данни !"_cp},
      {"a rate of three decimals", 29, "8.225", 2025, true, ""},
      {"a rate of four decimals", 29, "8.2255", 2025, false, "Невалидни данни !"_cp},
  };
  for (const CellCase& c : cases) {
    // A new record for each case, so that a value stored by an accepted cell cannot influence the
    // next one.
    Declaration1Record record;
    EXPECT_EQ(Read(c.row, c.text, c.year, record), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_TRUE(presenter.MessageTexts().empty()) << c.what;
      continue;
    }
    EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{c.message}) << c.what;
    // A refusal also moves the grid's current cell to the offending one, which is how the user
    // finds it among the rows and months.
    EXPECT_EQ(grid.Row(), c.row) << c.what;
    EXPECT_EQ(grid.Col(), 1) << c.what;
  }
}

TEST_F(DeclarationColumn, WhatTheCellsStore) {
  Declaration1Record record;
  ASSERT_TRUE(Read(2, "К"_cp, 2025, record));
  // The cell's text is in the program's code page, where the capital К is the single byte 0xCA;
  // the record keeps that byte.
  EXPECT_EQ(record.CorrectionCode(), 0xCA);
  // Kind 12 with all risks is 250; shown again as 12 and "Да".
  record = {};
  // Read changes a single cell, and the stored kind here depends on rows 3 and 4 together, so the
  // column is shown and validated by hand.
  ShowDeclarationColumn(grid, 1, record, 2025);
  grid.SetCell(1, 3, "12");
  // Written small on purpose: the reader takes "да" as well, and showing the record again gives
  // the usual "Да".
  grid.SetCell(1, 4, "да"_cp);
  ASSERT_TRUE(ValidateDeclarationColumn(nullptr, grid, record, 1, 2025, 5));
  EXPECT_EQ(record.bytes[decl::kInsuredKind], 250);
  ShowDeclarationColumn(grid, 1, record, 2025);
  EXPECT_EQ(grid.Cell(1, 3), "12");
  EXPECT_EQ(grid.Cell(1, 4), "Да"_cp.view());
  // The days code goes from its first or its second character.
  record = {};
  // With '1' already in the first character, row 10 shows "1" and row 11 supplies the other four.
  // "1" and "0230" join to "10230", so changing row 11 must not disturb the first character.
  std::memcpy(&record.bytes[decl::kDaysCode], "1", 1);
  ASSERT_TRUE(Read(11, "0230", 2017, record));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record.bytes[decl::kDaysCode]), 5), "10230");
  // The starts of three periods.
  record = {};
  // Commas and blanks both separate the days, also when they come together. Validation writes the
  // trimmed text back into the grid, and the places left over in the five starts are 0.
  ASSERT_TRUE(Read(8, " 1, 15 20 ", 2025, record));
  EXPECT_EQ(grid.Cell(1, 8), "1, 15 20");  // trimmed
  EXPECT_EQ(
      std::vector<int>(&record.bytes[decl::kPeriodStart], &record.bytes[decl::kPeriodStart] + 5),
      (std::vector<int>{1, 15, 20, 0, 0}));
  // Row 35 is not read.
  record = {};
  // Text that a numeric row would refuse is accepted here, which shows that validation passes the
  // row by.
  ASSERT_TRUE(Read(35, "abc", 2025, record));
}

// ---- the screen on the sample company
// ------------------------------------------------------------

// The sample company of March 2025, the three months before closed and
// archived.
class Declaration1ScreenTest : public ::testing::Test, public WithQtApplication {
 protected:
  // Three closed months before March 2025 are December 2024, January and February 2025. They reach
  // back over the turn of the year, which the tests on years and archives rely on.
  static SampleCompanyOptions Options() {
    SampleCompanyOptions options;
    options.month = 3;
    options.year = 2025;
    options.closedMonths = 3;
    return options;
  }
  // The payroll is calculated first because the current month's column is built from it. The month
  // range is set before the staff list is completed, since the archived staff are looked up
  // between its first and last month.
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    sample.RecalcAll();
    SetNapMonthRange(0);
    const NapMonthRange& range = GetNapMonthRange();
    BuildNapStaffList(0);
    AddArchivedNapStaff(range.firstMonth, range.firstYear, range.lastMonth, range.lastYear);
  }
  // The list is not a member of the fixture, so it has to be given back here before the next test
  // builds its own.
  void TearDown() override { FreeNapStaffList(); }

  // Shown without a modal loop, so the test keeps control and can work on the grid directly. The
  // caller owns the form, and its end closes the screen.
  std::unique_ptr<TFNAPDocNo1> Open(std::uint32_t id = 1) {
    auto form = std::make_unique<TFNAPDocNo1>(nullptr, id);
    form->show();
    return form;
  }
  // The column of the month's header.
  static int Column(const TFNAPDocNo1& form, std::string_view header) {
    // The search starts at 1 to skip the label column, and a month that is not shown gives -1.
    // Callers that assert a result above 1 rule out both a missing month and the current one,
    // which stands in column 1.
    const StringGrid& grid = *form.Grid();
    for (int col = 1; col < grid.ColCount(); ++col)
      if (grid.Cell(col, 0) == header) return col;
    return -1;
  }
  // The handler takes no coordinates and works on the grid's current cell, so column and row must
  // be set before it is called.
  static void DoubleClick(TFNAPDocNo1& form, int col, int row) {
    StringGrid& grid = *form.Grid();
    grid.SetCol(col);
    grid.SetRow(row);
    form.StringGridDblClick();
  }
  // Reads the month from the declaration table and not from the grid, so it shows what was really
  // stored. A missing record or month fails the test, and the caller then goes on with a record
  // that was not filled.
  static Declaration1Record Stored(std::uint32_t id, int month, int year) {
    Declaration1Record record;
    RecordBuffer noi{};
    EXPECT_TRUE(TableReadRecord(kTableDeclarationData, id, noi));
    EXPECT_TRUE(ReadDeclarationMonth(month, year, record, noi));
    return record;
  }

  // The sample folder comes first, so it exists before the presenter is set up and is removed
  // after it.
  SampleFolder sample{Options()};
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

TEST_F(Declaration1ScreenTest, OpensOnTheEmployeeWithFifteenMonths) {
  auto form = Open(3);
  StringGrid& grid = *form->Grid();
  // Fifteen months and the label column make 16. The newest month is on the left: March 2025 in
  // column 1, then back through the whole of 2024 to January in column 15.
  EXPECT_EQ(grid.ColCount(), 16);
  EXPECT_EQ(grid.Cell(1, 0), "03.2025");
  EXPECT_EQ(grid.Cell(15, 0), "01.2024");
  EXPECT_EQ(grid.Cell(0, 13), "  16.2. Временна неработоспособност"_cp.view());
  EXPECT_EQ(form->ShownStaff(), 3u);
  EXPECT_EQ(ControlTextOf(form.get(), "LblName"), FormatPersonName(1, 3, nullptr, 0));
  // The current month is built from the payroll.
  EXPECT_NE(grid.Cell(1, 28), "-");
  // The two buttons and the label together show the mode: in automatic mode manual editing is
  // offered, the way back is not, and the label stays hidden.
  EXPECT_TRUE(form->Control<QPushButton>("SBEdit")->isEnabled());
  EXPECT_FALSE(form->Control<QPushButton>("SBAuto")->isEnabled());
  EXPECT_TRUE(form->Control<QLabel>("LEdit")->isHidden());

  const std::filesystem::path png =
      std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots" / "declaration1-screen.png";
  // Saving a picture does not create the folders of its path, so they are made first.
  std::filesystem::create_directories(png.parent_path());
  EXPECT_TRUE(form->grab().save(QString::fromStdString(png.string()), "PNG"));
}

// A closed month edited, rows 44 and 45 among them, is saved and shown again.
TEST_F(Declaration1ScreenTest, AnEditedClosedMonthStaysAfterSaving) {
  {
    // The first form lives in its own block and is gone before the second is opened, so the values
    // checked below must come from storage and not from a grid left in memory.
    auto form = Open(1);
    StringGrid& grid = *form->Grid();
    const int col = Column(*form, "02.2025");
    // Column 1 is the current month, which is built from the payroll and has rules of its own; the
    // edit must land in a closed one.
    ASSERT_GT(col, 1);
    grid.SetCell(col, 5, "7");
    grid.SetCell(col, 28, "1234.56");
    grid.SetCell(col, 44, "60");
    grid.SetCell(col, 45, "25.5");
    ClickControl(form.get(), "BSave");
    EXPECT_TRUE(presenter.MessageTexts().empty());
    form->close();
  }
  const Declaration1Record stored = Stored(1, 2, 2025);
  EXPECT_EQ(stored.bytes[decl::kQualificationGroup], 7);
  EXPECT_FLOAT_EQ(DeclarationAmount(stored, decl::kVoluntaryPension), 60);
  EXPECT_FLOAT_EQ(DeclarationAmount(stored, decl::kVoluntaryHealth), 25.5);
  auto form = Open(1);
  const int col = Column(*form, "02.2025");
  const StringGrid& grid = *form->Grid();
  EXPECT_EQ(grid.Cell(col, 5), "7");
  EXPECT_EQ(grid.Cell(col, 28), "1234.56");
  EXPECT_EQ(grid.Cell(col, 44), "60.00");
  EXPECT_EQ(grid.Cell(col, 45), "25.50");
  // A second save keeps them.
  ClickControl(form.get(), "BSave");
  EXPECT_FLOAT_EQ(DeclarationAmount(Stored(1, 2, 2025), decl::kVoluntaryPension), 60);
}

// Another program takes January out of the employee's declaration record
// while the screen shows it: the months the user changed are stored, and
// January as the screen showed it stays out, whether the look took the
// change in before "Запис" or the first of two saves loaded the file.
class Declaration1SharingTest : public Declaration1ScreenTest, public LookAndSavesTest {};

TEST_P(Declaration1SharingTest, AMonthAnotherProgramStoredWhileTheScreenWasOpenStays) {
  const LookAndSaves c = GetParam();
  auto form = Open(1);
  StringGrid& grid = *form->Grid();
  const int january = Column(*form, "01.2025");
  ASSERT_GT(january, 1);
  ASSERT_NE(grid.Cell(january, 28), "-");
  // A separate process serves the table over its input and output. Each step waits for its answer,
  // "ready" and then "ok", so the change is made before the screen goes on.
  ChildProcess other(
      {DataWriterProgram().string(), "table-serve", sample.path().string(), "NOIData.dat"});
  ASSERT_EQ(other.ReadLine(), "ready");
  // The tag of January 2025 is sent without a value, and that is what takes the month out of
  // employee 1's record.
  ASSERT_TRUE(other.Send("set 1 " + std::to_string(DeclarationTag(1, 2025).Number())));
  ASSERT_EQ(other.ReadLine(), "ok");
  if (c.look) {
    // At least one changed file must be noticed, or the case would run as if no look had been
    // taken.
    ASSERT_GE(FollowTableFiles(), 1);
  }
  // One month for each save, so there is room for two saves at most. Both differ from the month
  // taken out, so storing them must not bring January back.
  const char* const edited[] = {"02.2025", "12.2024"};
  for (int save = 0; save < c.saves; ++save) {
    grid.SetCell(Column(*form, edited[save]), 5, "7");
    ClickControl(form.get(), "BSave");
    EXPECT_TRUE(presenter.MessageTexts().empty());
  }
  // The file is opened afresh instead of asking the program's own table, which could still hold
  // the months as it first loaded them.
  TableDataContainer file;
  ASSERT_TRUE(file.Open(sample.path() / "NOIData.dat"));
  RecordBuffer stored{};
  ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(1), stored));
  Declaration1Record month;
  EXPECT_FALSE(ReadDeclarationMonth(1, 2025, month, stored));
  for (int save = 0; save < c.saves; ++save) {
    // Repeats the order of the edited headers as numbers: save 0 changed February 2025, save 1
    // December 2024. The two lists must be kept in step.
    const int m = save == 0 ? 2 : 12, y = save == 0 ? 2025 : 2024;
    ASSERT_TRUE(ReadDeclarationMonth(m, y, month, stored)) << edited[save];
    EXPECT_EQ(month.bytes[decl::kQualificationGroup], 7) << edited[save];
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, Declaration1SharingTest, testing::ValuesIn(kLookAndSaves),
                         LookAndSavesTest::Name);

TEST_F(Declaration1ScreenTest, ARefusedCellStoresNothing) {
  // February as its close stored it.
  const Declaration1Record february = Stored(1, 2, 2025);
  auto form = Open(1);
  StringGrid& grid = *form->Grid();
  const int col = Column(*form, "01.2025");
  // A good edit in a column to the left of the bad one. If the save stored each column as soon as
  // it was checked, February would be written before January is refused; so the columns must all
  // pass first.
  grid.SetCell(Column(*form, "02.2025"), 5, "7");
  grid.SetCell(col, 13, "32");
  ClickControl(form.get(), "BSave");
  EXPECT_EQ(
      presenter.MessageTexts(),
      std::vector<std::string>{"Невалидни данни\r\nДопустимите стойности\r\nса от 0 до 31."_cp});
  EXPECT_EQ(grid.Col(), col);
  EXPECT_EQ(grid.Row(), 13);
  EXPECT_EQ(Stored(1, 2, 2025).bytes, february.bytes);
  // Makes sure February did not hold 7 from the start, since the byte comparison would then pass
  // even if the edit had been stored.
  EXPECT_NE(february.bytes[decl::kQualificationGroup], 7);
}

TEST_F(Declaration1ScreenTest, SendMarksOfOneYear) {
  auto form = Open(1);
  StringGrid& grid = *form->Grid();
  const int december = Column(*form, "12.2024"), january = Column(*form, "01.2025");
  // Row 1 holds the send mark, and a double click toggles and stores it at once, without "Запис".
  // That is why the table is read right after.
  DoubleClick(*form, december, 1);
  EXPECT_EQ(grid.Cell(december, 1), "Да"_cp.view());
  EXPECT_TRUE(Stored(1, 12, 2024).Flags() & Declaration1Record::kFlagForSending);
  // December 2024 is already marked, so a mark in 2025 would put two years into one file. The
  // click is refused with a message and the cell keeps its "-".
  DoubleClick(*form, january, 1);
  EXPECT_EQ(
      presenter.MessageTexts(),
      std::vector<std::string>{"Един файл не може да съдържа\r\nданни за различни години."_cp});
  EXPECT_EQ(grid.Cell(january, 1), "-");
  // Unmarked again, January can be marked.
  DoubleClick(*form, december, 1);
  EXPECT_FALSE(Stored(1, 12, 2024).Flags() & Declaration1Record::kFlagForSending);
  DoubleClick(*form, january, 1);
  EXPECT_EQ(grid.Cell(january, 1), "Да"_cp.view());
}

// A send mark is stored at the double click: where it cannot be stored it is
// not shown.  On data that cannot be written the screen takes no mark, and
// its commands that store are off.
TEST_F(Declaration1ScreenTest, ASendMarkThatCannotBeStoredIsNotShown) {
  // Both cases refuse the writing but differ in how the form is opened: only a marked one knows
  // beforehand that it cannot store and turns its commands off. The other keeps them enabled and
  // meets the failure at the click.
  struct Case {
    const char* what;
    bool marked;  // shown as the menu command shows it, as a window that writes
  };
  for (const Case c : {Case{"read-only run", true}, Case{"a write that fails", false}}) {
    SCOPED_TRACE(c.what);
    SetReadOnlyFolder(sample.path(), EACCES);
    // The checks stand inside the answer to the form. Without this flag a form that did not open
    // would skip them and the test would still pass.
    bool shown = false;
    presenter.AnswerForm([&](QDialog& dialog) {
      auto& form = static_cast<TFNAPDocNo1&>(dialog);
      shown = true;
      const int december = Column(form, "12.2024");
      DoubleClick(form, december, 1);
      EXPECT_EQ(form.Grid()->Cell(december, 1), "-");
      for (const char* name : {"BSave", "SBEdit"})
        EXPECT_EQ(form.Control<QPushButton>(name)->isEnabled(), !c.marked) << name;
      for (const char* name : {"CmPeriod", "CmFillMonth"})
        EXPECT_EQ(form.findChild<QAction*>(name)->isEnabled(), !c.marked) << name;
      // Ends the modal loop, so ShowModal below can return.
      form.reject();
    });
    {
      // The scope is declared before the form, so it is in force while the form is built and shown
      // and ends after it. Left empty, it gives the unmarked case.
      std::optional<DataWindowScope> scope;
      if (c.marked) scope.emplace();
      TFNAPDocNo1 form(nullptr, 1);
      form.ShowModal();
    }
    // Writing is allowed again before the table is read and before the next case starts.
    SetReadOnlyFolder({});
    EXPECT_TRUE(shown);
    Declaration1Record record;
    RecordBuffer noi{};
    // A missing record, a missing month and a month without the flag are all right; the one wrong
    // outcome is a stored mark.
    EXPECT_FALSE(TableReadRecord(kTableDeclarationData, 1, noi) &&
                 ReadDeclarationMonth(12, 2024, record, noi) &&
                 (record.Flags() & Declaration1Record::kFlagForSending));
  }
}

// In automatic mode the current month is neither typed into nor toggled;
// manual mode freezes it and opens it.
TEST_F(Declaration1ScreenTest, TheCurrentMonthInAutomaticAndManualMode) {
  auto form = Open(1);
  StringGrid& grid = *form->Grid();
  bool canSelect = false;
  // The handler decides whether the cell may be typed into and leaves the answer in grid.Editing.
  // Column 1 is the current month and column 2 the closed February. Row 4 stays shut even in
  // February, because its value is toggled by a double click.
  form->StringGridSelectCell(1, 5, canSelect);
  EXPECT_FALSE(grid.Editing);
  form->StringGridSelectCell(2, 5, canSelect);
  EXPECT_TRUE(grid.Editing);
  form->StringGridSelectCell(2, 4, canSelect);
  EXPECT_FALSE(grid.Editing);
  // Put in by code, past the ban on typing. Kind 12 matters further down: together with "Да" in
  // row 4 it is saved as 250.
  grid.SetCell(1, 3, "12");
  DoubleClick(*form, 1, 4);
  EXPECT_EQ(grid.Cell(1, 4), "-");

  ClickControl(form.get(), "SBEdit");
  EXPECT_TRUE(form->Control<QPushButton>("SBAuto")->isEnabled());
  EXPECT_FALSE(form->Control<QPushButton>("SBEdit")->isEnabled());
  EXPECT_FALSE(form->Control<QLabel>("LEdit")->isHidden());
  // The change of mode is stored by the button itself, before any "Запис". The way back likewise
  // removes the flag at once.
  EXPECT_TRUE(Stored(1, 3, 2025).Flags() & Declaration1Record::kFlagEditedByHand);
  form->StringGridSelectCell(1, 5, canSelect);
  EXPECT_TRUE(grid.Editing);
  DoubleClick(*form, 1, 4);
  EXPECT_EQ(grid.Cell(1, 4), "Да"_cp.view());
  ClickControl(form.get(), "BSave");
  EXPECT_EQ(Stored(1, 3, 2025).bytes[decl::kInsuredKind], 250);

  ClickControl(form.get(), "SBAuto");
  EXPECT_FALSE(Stored(1, 3, 2025).Flags() & Declaration1Record::kFlagEditedByHand);
  EXPECT_TRUE(form->Control<QLabel>("LEdit")->isHidden());
}

// The months chosen are marked for everybody, the others unmarked.
TEST_F(Declaration1ScreenTest, MarkingAPeriodForAllEmployees) {
  auto form = Open(1);
  // Employee 2 gets a mark in a month that will not be chosen, and in another year than the chosen
  // ones. It must be gone afterwards, or it would end up in the next file.
  ASSERT_TRUE(SetDecl1SendMark(2, 11, 2024, true));
  presenter.AnswerForm([](QDialog& picker) {
    auto* list = FindControl<QListWidget>(&picker, "CLBMonths");
    // The months are found by how their text starts, so the test does not depend on their place in
    // the list or on what follows the name.
    for (int n = 0; n < list->count(); ++n)
      if (list->item(n)->text().startsWith(QString::fromUtf8("Януари 2025")) ||
          list->item(n)->text().startsWith(QString::fromUtf8("Февруари 2025")))
        list->item(n)->setCheckState(Qt::Checked);
    ClickControl(&picker, "BtnOk");
  });
  presenter.AnswerMessage(IDOK);  // the months the same for everybody
  form->CmPeriodClick();
  // The form is open on employee 1, so the marks of 2 and 3 show that the command goes beyond the
  // person on the screen.
  for (std::uint32_t id : {1u, 2u, 3u}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(Stored(id, 1, 2025).Flags() & Declaration1Record::kFlagForSending);
    EXPECT_TRUE(Stored(id, 2, 2025).Flags() & Declaration1Record::kFlagForSending);
  }
  EXPECT_FALSE(Stored(2, 11, 2024).Flags() & Declaration1Record::kFlagForSending);
  EXPECT_EQ(form->Grid()->Cell(Column(*form, "01.2025"), 1), "Да"_cp.view());
}

// "Период" and "Попълване" go over the employees as the files hold them
// once the months are chosen: an employee another program removed while the
// month picker was up gets no declaration record of theirs.
TEST_F(Declaration1ScreenTest, ThePeriodAndTheFillGoOverTheStaffAsStoredOnceTheMonthsAreChosen) {
  // Has the files looked at when a command runs. The setting is not tied to the fixture, so it is
  // taken back at the end of the test.
  SetCommandLook(&SystemSettingsWatch::CheckFiles);
  struct Case {
    const char* command;
    std::uint32_t removed;
  };
  // Each command gets its own employee to lose, since the one removed in the first round is no
  // longer there for the second.
  for (const Case& c : {Case{"CmPeriod", 3}, Case{"CmFillMonth", 4}}) {
    SCOPED_TRACE(c.command);
    auto form = Open(1);
    // Remembers whether the employee had a declaration record and what was in it. The command must
    // leave both as they were: neither a new record nor a changed one.
    RecordBuffer before{};
    const bool had = TableReadRecord(kTableDeclarationData, c.removed, before);
    presenter.AnswerForm([&](QDialog& picker) {
      auto* list = FindControl<QListWidget>(&picker, "CLBMonths");
      list->item(list->count() - 1)->setCheckState(Qt::Checked);
      // The employee is removed after the picker has opened and before OK. Waiting for the answer
      // and for the process to end makes sure the removal is finished when the command goes on.
      ChildProcess other({DataWriterProgram().string(), "table", sample.path().string(), "remove",
                          std::to_string(c.removed)});
      EXPECT_EQ(other.ReadLine(), "ok");
      EXPECT_EQ(other.Wait(), 0);
      ClickControl(&picker, "BtnOk");
    });
    presenter.AnswerMessage(IDOK);  // the months the same for everybody
    ChooseMenuItem(form.get(), c.command);
    RecordBuffer after{};
    ASSERT_EQ(TableReadRecord(kTableDeclarationData, c.removed, after), had);
    EXPECT_TRUE(after == before);
    EXPECT_TRUE(TableReadRecord(kTableDeclarationData, 1, after));
  }
  SetCommandLook(nullptr);
}

TEST_F(Declaration1ScreenTest, FillingClosedMonthsNeverOffersTheCurrentOne) {
  auto form = Open(1);
  // February is stored beforehand with a send mark, group 9 and no income. This separates what a
  // fill keeps from what it takes anew out of the payroll.
  Declaration1Record kept;
  kept.SetFlags(Declaration1Record::kFlagForSending);
  kept.bytes[decl::kQualificationGroup] = 9;
  ASSERT_TRUE(WriteDeclarationMonth(1, 2, 2025, kept));
  int offered = 0;
  QString last;
  presenter.AnswerForm([&](QDialog& picker) {
    auto* list = FindControl<QListWidget>(&picker, "CLBMonths");
    offered = list->count();
    last = list->item(list->count() - 1)->text();
    list->item(list->count() - 1)->setCheckState(Qt::Checked);
    ClickControl(&picker, "BtnOk");
  });
  form->CmFillMonthClick();
  // The fifteen months of the screen less the current one. The picker lists them oldest first, the
  // opposite of the grid, so its last item is February 2025.
  EXPECT_EQ(offered, 14);
  EXPECT_EQ(last.toStdString(), "Февруари 2025");
  Declaration1Record expected;
  BuildDeclarationRecord(1, 2, 2025, expected);
  const Declaration1Record filled = Stored(1, 2, 2025);
  // The mark and group 9 survive the fill, while the income becomes that of a record built
  // straight from the payroll.
  EXPECT_EQ(filled.Flags(), Declaration1Record::kFlagForSending);
  EXPECT_EQ(filled.bytes[decl::kQualificationGroup], 9);
  EXPECT_FLOAT_EQ(DeclarationAmount(filled, decl::kInsurableIncome),
                  DeclarationAmount(expected, decl::kInsurableIncome));
  // Two zero amounts would also be equal, so the income must be more than nothing for the
  // comparison to mean anything.
  EXPECT_GT(DeclarationAmount(filled, decl::kInsurableIncome), 0);
  // Every employee's month is filled.
  BuildDeclarationRecord(5, 2, 2025, expected);
  EXPECT_EQ(Stored(5, 2, 2025).bytes, expected.bytes);
}

}  // namespace

namespace {

// A year moved into its archive is looked at and corrected there.
TEST_F(Declaration1ScreenTest, TheMonthsOfAnArchivedYear) {
  Declaration1Record november;
  november.bytes[decl::kQualificationGroup] = 7;
  ASSERT_TRUE(WriteDeclarationMonth(1, 11, 2024, november));
  // November is stored before the move so that it goes into the archive with the year. The form is
  // opened after it and can then offer the year in its menu.
  UpdateNapArchive(2024);
  auto form = Open(1);
  ASSERT_NE(form->findChild<QAction*>("CmArchive2024"), nullptr);
  form->CmReadFromArchivesClick(2024);
  EXPECT_EQ(GetNapArchiveYear(), 2024);
  StringGrid& grid = *form->Grid();
  // Twelve months and the label column. December stands in column 1, where the current data has
  // its current month, yet it is an ordinary month here and may be typed into.
  EXPECT_EQ(grid.ColCount(), 13);
  EXPECT_EQ(grid.Cell(1, 0), "12.2024");
  EXPECT_EQ(ControlTextOf(form.get(), "LblYear"), "2024");
  EXPECT_TRUE(form->Control<QPushButton>("SBEdit")->isHidden());
  const int col = Column(*form, "11.2024");
  // The record was stored without a correction code, so the К was set on the way into the archive.
  EXPECT_EQ(grid.Cell(col, 2), "К"_cp.view());  // archived as a correction
  EXPECT_EQ(grid.Cell(col, 5), "7");
  bool canSelect = false;
  form->StringGridSelectCell(1, 5, canSelect);
  EXPECT_TRUE(grid.Editing);  // December too
  grid.SetCell(col, 5, "8");
  ClickControl(form.get(), "BSave");
  EXPECT_TRUE(presenter.MessageTexts().empty());
  {
    TableDataContainer archive;
    // Opened from disk, to show that "Запис" went to the archive's file and not just into the
    // grid.
    ASSERT_TRUE(archive.Open(NapArchivePath(2024)));
    RecordBuffer noi{};
    ASSERT_TRUE(archive.ReadRecordAt(archive.IndexOf(1), noi));
    Declaration1Record stored;
    ASSERT_TRUE(ReadDeclarationMonth(11, 2024, stored, noi));
    EXPECT_EQ(stored.bytes[decl::kQualificationGroup], 8);
  }
  // Nothing of the year is left in the current data.
  RecordBuffer noi{};
  Declaration1Record stored;
  // Employee 1 may have no record left at all or one without November; both mean that the month
  // has moved and was not copied, and that saving the archive did not put it back.
  EXPECT_FALSE(TableReadRecord(kTableDeclarationData, 1, noi) &&
               ReadDeclarationMonth(11, 2024, stored, noi));

  form->CmCurrentDataClick();
  EXPECT_EQ(GetNapArchiveYear(), 0);
  EXPECT_EQ(grid.ColCount(), 16);
  EXPECT_EQ(ControlTextOf(form.get(), "LblYear"), "");
  EXPECT_FALSE(form->Control<QPushButton>("SBEdit")->isHidden());
}

}  // namespace

namespace {

// The file of the sample's month made as a user makes it: the month marked
// for everybody, then "Създаване на файл...".  Every person the sample
// insures has his record, the second contract's month carried by the main
// one's, and the carrier's protocol reads the file's months and count.
TEST_F(Declaration1ScreenTest, TheFileOfTheSamplesMonthHoldsEveryInsuredPerson) {
  auto form = Open(1);
  presenter.AnswerForm([](QDialog& picker) {
    auto* list = FindControl<QListWidget>(&picker, "CLBMonths");
    for (int n = 0; n < list->count(); ++n)
      if (list->item(n)->text().startsWith(QString::fromUtf8("Март 2025")))
        list->item(n)->setCheckState(Qt::Checked);
    ClickControl(&picker, "BtnOk");
  });
  presenter.AnswerMessage(IDOK);  // the months the same for everybody
  form->CmPeriodClick();
  const std::filesystem::path file = sample.path() / "EMPL2025.TXT";
  presenter.AnswerForm([&file](QDialog& picker) {
    FillControl(&picker, "CmbFileName", file.string());
    ClickControl(&picker, "BtnOk");
  });
  // Forgets the question about marking the months, so only the message about the file is compared
  // below.
  presenter.Clear();
  form->CmFileClick();

  // A set, because the person with two contracts stands in the staff table twice under one number.
  // Hence one person fewer than the sample has employees.
  std::set<std::string> persons;
  for (int n = 0; n < TableRecordCount(kTableStaff); ++n)
    persons.insert(TableGetFieldText(kTableStaff, TableRecordIdAt(kTableStaff, n),
                                     kStaffFieldPersonalNumber));
  ASSERT_EQ(persons.size(), std::size_t(sample.employees() - 1));  // one with two contracts
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{std::string("Файлът е създаден успешно.\r\nБроят на записите е "_cp) +
                                     StrPrintf("%zu.", persons.size())});
  std::string text = ReadFileText(file);
  // The file closes with the end mark 0x1A, which is cut off before the text is split, or it would
  // count as an unfinished last line.
  ASSERT_TRUE(text.ends_with('\x1A'));
  text.pop_back();
  std::vector<std::string> lines;
  // Each record must end in CR LF, the last one too. The next line starts two characters after the
  // end found; a line without its ending stops the test.
  for (std::size_t start = 0, end; start < text.size(); start = end + 2) {
    end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), persons.size());
  for (const std::string& person : persons) {
    SCOPED_TRACE(person);
    EXPECT_EQ(std::ranges::count_if(lines,
                                    [&](const std::string& line) {
                                      // The number is looked for with its quotes, so it cannot
                                      // match as part of a longer value.
                                      return line.find('"' + person + '"') != std::string::npos;
                                    }),
              1);
  }
  // From month and year, to month and year, then the count. One month was marked, so both ends are
  // March 2025.
  EXPECT_EQ(ReadNapFileSummary(), (NapFileSummary{3, 2025, 3, 2025, int(persons.size())}));
}

}  // namespace

namespace {

// The lines of a declaration file (its end mark taken off) that carry the
// person's number.
int LinesOfPerson(const std::filesystem::path& file, const std::string& person) {
  const std::string text = ReadFileText(file);
  int lines = 0;
  // Counts the places where the quoted number stands, which equals the lines as long as a line
  // carries it once. Each search starts one past the last hit, so the loop moves on and ends.
  for (std::size_t at = text.find('"' + person + '"'); at != std::string::npos;
       at = text.find('"' + person + '"', at + 1))
    ++lines;
  return lines;
}

// The file made while the screen has been open carries the months as the
// files hold them at the command: another copy took May 2024 out of the
// employee's record meanwhile, in the current data or in the year's archive
// the screen shows.
class Declaration1FileSharingTest : public Declaration1ScreenTest,
                                    public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // The base set-up comes first, since the months below are copied from a stored December. A
    // failed assertion in a helper only leaves that helper; ASSERT_NO_FATAL_FAILURE stops the
    // set-up as well.
    Declaration1ScreenTest::SetUp();
    SetCommandLook(&SystemSettingsWatch::CheckFiles);
    ASSERT_NO_FATAL_FAILURE(MarkFourMonths());
    person = TableGetFieldText(kTableStaff, 1, kStaffFieldPersonalNumber);
  }
  void TearDown() override {
    SetCommandLook(nullptr);
    Declaration1ScreenTest::TearDown();
  }

  // Four months of 2024 marked for sending, the staff as December's archive
  // holds them; for the archived year the year moved to its archive, its
  // months marked again there.
  void MarkFourMonths() {
    // One closed month serves as the pattern for all four, so each holds real figures. December
    // itself is not marked, and the file should therefore have four records for the employee.
    Declaration1Record month = Stored(1, 12, 2024);
    month.SetFlags(month.Flags() | Declaration1Record::kFlagForSending);
    const std::filesystem::path staff = ExpandDataPath(GetArchiveFileName(kTableStaff, 12, 2024));
    for (const int m : {4, 5, 6, 7}) {
      ASSERT_TRUE(WriteDeclarationMonth(1, m, 2024, month));
      // The sample archives only the three months before March 2025, so April to July 2024 have no
      // staff files of their own. copy_file fails if the target is already there.
      std::filesystem::copy_file(staff, ExpandDataPath(GetArchiveFileName(kTableStaff, m, 2024)));
    }
    if (!archived) return;
    UpdateNapArchive(2024);
    TableDataContainer archive;
    ASSERT_TRUE(archive.Open(NapArchivePath(2024)));
    RecordBuffer noi{};
    ASSERT_TRUE(archive.ReadRecordAt(archive.IndexOf(1), noi));
    for (const int m : {4, 5, 6, 7}) {
      ASSERT_TRUE(ReadDeclarationMonth(m, 2024, month, noi));
      month.SetFlags(month.Flags() | Declaration1Record::kFlagForSending);
      // Changes the record in the buffer only. StoreRecord then puts it into the open archive, and
      // Save writes the file; without both the marks would be lost.
      UpdateDeclarationMonth(m, 2024, month, noi);
    }
    ASSERT_TRUE(archive.StoreRecord(noi, false));
    ASSERT_TRUE(archive.Save());
  }

  // Another copy takes May 2024 out of employee 1's record.
  void TakeOutMay() {
    // The change goes to the file the screen is showing, the year's archive or the current data.
    // The empty value takes the month's field out of the record.
    EXPECT_TRUE(SetFieldAsTheOtherProgram(sample.path(),
                                          archived ? "Archives/NAP_2024.dat" : "NOIData.dat", 1,
                                          DeclarationTag(5, 2024).Number(), ""));
  }

  // Set while the fixture is built, so it is known by the time SetUp decides whether the year is
  // to be archived.
  const bool archived = GetParam();
  std::string person;  // employee 1's number
};

TEST_P(Declaration1FileSharingTest, TheFileHasTheMonthsAsAnotherCopyLeftThem) {
  const std::filesystem::path before = sample.path() / "before.txt";
  const std::filesystem::path after = sample.path() / "after.txt";
  // Queues the answer to the file picker and then gives the command. The path is captured by value
  // because the answer runs later, inside the picker.
  const auto makeFile = [this](QDialog& screen, const std::filesystem::path& file) {
    presenter.AnswerForm([file](QDialog& picker) {
      FillControl(&picker, "CmbFileName", file.string());
      ClickControl(&picker, "BtnOk");
    });
    ChooseMenuItem(&screen, "CmFile");
  };
  TFNAPDocNo1 form(nullptr, 1);
  presenter.AnswerForm([&](QDialog& screen) {
    if (archived) ChooseMenuItem(&screen, "CmArchive2024");
    makeFile(screen, before);
    // The first file was made with May still there, so the program has already read the data once.
    // The second must not rely on that reading.
    TakeOutMay();
    presenter.Clear();
    makeFile(screen, after);
    screen.reject();
  });
  (void)form.ShowModal();
  // April to July give 4 records before the change; without May 3 are left. The other employees
  // have no marks, so the message counts 3 as well.
  EXPECT_EQ(LinesOfPerson(before, person), 4);
  EXPECT_EQ(LinesOfPerson(after, person), 3);
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{
                std::string("Файлът е създаден успешно.\r\nБроят на записите е "_cp) + "3."});
}

// The same change stored while the user picks the file's name in the save
// dialog: the file carries it.
TEST_P(Declaration1FileSharingTest, TheFileHasTheMonthsStoredWhileItsNameWasChosen) {
  const std::filesystem::path file = sample.path() / "file.txt";
  presenter.AnswerSave(file.string());
  // The hook runs while the save dialog is up, which is after the command was given. A look taken
  // only at the start of the command would miss the change and write 4 records.
  presenter.WhileSaveShown([this] { TakeOutMay(); });
  TFNAPDocNo1 form(nullptr, 1);
  presenter.AnswerForm([&](QDialog& screen) {
    if (archived) ChooseMenuItem(&screen, "CmArchive2024");
    // Queued only when the screen is already open, so this answer goes to the file picker and not
    // to the screen itself. BtnFile opens the save dialog; BtnOk then makes the file.
    presenter.AnswerForm([](QDialog& picker) {
      ClickControl(&picker, "BtnFile");
      ClickControl(&picker, "BtnOk");
    });
    ChooseMenuItem(&screen, "CmFile");
    screen.reject();
  });
  (void)form.ShowModal();
  presenter.WhileSaveShown(nullptr);
  EXPECT_EQ(LinesOfPerson(file, person), 3);
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{
                std::string("Файлът е създаден успешно.\r\nБроят на записите е "_cp) + "3."});
}

// Runs each sharing test twice: false works on the current data, true on the archive of 2024.
INSTANTIATE_TEST_SUITE_P(Data, Declaration1FileSharingTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "ArchivedYear" : "CurrentData";
                         });

}  // namespace
