/*
 * Checks the window of one employee's leave years from its layout to what it leaves in
 * StaffDueDays.bin. A test sets the month and the kinds, has the fixture load the data, shows the
 * form, then types into cells and saves, cancels or closes it. Results are read back from the
 * grid, from the stored entries and from the bytes of the file, so that a value merely shown is
 * told from one really kept. The scripted answers of the presenter stand for the user's choice in
 * message boxes.
 */
#include "personnel/records/holiday_days.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "personnel/records/leave_screen_fixture.h"
#include "shared/ui/string_grid.h"
#include "testsupport/form_testing.h"

namespace {

using personnel::HolidayColumn;
using personnel::TFHolidayDays;

constexpr std::uint32_t kAnna = 4;
constexpr std::uint32_t kBoris = 6;
constexpr int kPaid = 12000;   // individual and accumulating
constexpr int kPlain = 12070;  // neither

class HolidayDaysTest : public LeaveScreenTest {
 protected:
  // The two kinds differ only in whether they get lines: kPaid has both properties the window asks
  // for, kPlain has none. The clock is fixed at 2025 so that results do not depend on the day the
  // tests run.
  HolidayDaysTest() {
    kinds = {LeaveKind(kPaid, {}, "20", true, true), LeaveKind(kPlain)};
    AddEmployee(kAnna, "01.01.2024");
    AddEmployee(kBoris, "01.01.2024");
    SetLeaveClockYear([] { return 2025; });
  }
  // The years of the grid's rows, "" where the year is not written.
  static std::vector<int> LineYears(const TFHolidayDays& form) {
    std::vector<int> years;
    for (const LeaveBalance& b : form.Lines()) years.push_back(b.year);
    return years;
  }
  // Line i stands on grid row i + 1, since row 0 holds the titles. Totals lines carry kind 0, so a
  // search for a real kind passes over them; -1 means the year has no such line.
  static int RowOf(const TFHolidayDays& form, int year, int kind) {
    for (std::size_t i = 0; i < form.Lines().size(); ++i)
      if (form.Lines()[i].year == year && form.Lines()[i].kind == kind) return int(i) + 1;
    return -1;
  }
};

TEST_F(HolidayDaysTest, TheLayoutAndTheLastYearFollowTheMonth) {
  struct Case {
    int month, year;
    int reportYear, lastLine;
  };
  // In December the report year is already the next one and the lines reach one year further
  // still. In 2025 the lines end with 2025 in June but with 2026 in July, while the report year
  // stays 2025.
  for (const Case c :
       {Case{12, 2025, 2026, 2027}, Case{6, 2025, 2025, 2025}, Case{7, 2025, 2025, 2026}}) {
    SCOPED_TRACE(c.month);
    SetMonth(c.month, c.year);
    // The three cases share one fixture, so the data is opened on the first pass only; the later
    // passes change just the month.
    if (c.month == 12) Open();
    EXPECT_EQ(personnel::HolidayReportYear(), c.reportYear);
    TFHolidayDays form(nullptr, kAnna, personnel::HolidayReportYear());
    form.show();
    ASSERT_FALSE(form.Lines().empty());
    // A line of the kind and a totals line per year.
    EXPECT_EQ(form.Lines().back().year, c.lastLine);
    EXPECT_EQ(form.Lines().back().kind, 0);
    // Two lines a year from 2024, the year of hiring: 8 lines up to 2027 in December, 4 in June
    // and 6 in July.
    EXPECT_EQ(form.Lines().size(), std::size_t(2 * (c.lastLine - 2024 + 1)));
    EXPECT_EQ(form.Grid()->ColCount(), 16);
    const int row = RowOf(form, 2025, kPaid);
    EXPECT_EQ(form.Grid()->Cell(1, row), "2025");
    EXPECT_EQ(form.Grid()->Cell(2, row), "Вид"_cp.view());
    EXPECT_EQ(form.Grid()->Cell(1, row + 1), "");  // the totals line of the year
    EXPECT_EQ(form.Grid()->Cell(2, row + 1), "");
  }
}

TEST_F(HolidayDaysTest, TheColumnGroupsOfTheEarlyYears) {
  struct Case {
    int year;
    int count;
    int col6, col9;
  };
  // Each group missing from an early year takes three columns away: 16 in 2013, 13 in 2012 and 10
  // in 2011. The groups after it move left, so column 6 starts the 2009 group in 2011 but the
  // last-year group from 2012 on.
  for (const Case c :
       {Case{2011, 10, int(HolidayColumn::kRest2009), int(HolidayColumn::kTotalLeft)},
        Case{2012, 13, int(HolidayColumn::kLastYearRest), int(HolidayColumn::kRest2009)},
        Case{2013, 16, int(HolidayColumn::kLastYearRest),
             int(HolidayColumn::kYearBeforeLastRest)}}) {
    SCOPED_TRACE(c.year);
    const auto columns = personnel::HolidayColumns(c.year);
    ASSERT_EQ(int(columns.size()), c.count);
    EXPECT_EQ(int(columns[6].meaning), c.col6);
    EXPECT_EQ(int(columns[9].meaning), c.col9);
  }
}

TEST_F(HolidayDaysTest, DueDaysAreEditedAndStored) {
  SetMonth(3, 2025);
  Open();
  // Stored before the form is built, so the grid starts from 20 and typing 20 again is no change.
  UpdateStaffDueDays({kAnna, kPaid, 2025, 20, 0, 0, 0});
  TFHolidayDays form(nullptr, kAnna, 2025);
  form.show();
  const int row = RowOf(form, 2025, kPaid);
  ASSERT_GT(row, 0);
  const int due = form.ColumnOf(HolidayColumn::kDue);
  EXPECT_EQ(form.Grid()->Cell(due, row), "20");
  // The same number as before changes nothing.
  TypeIntoCell(form.Grid(), due, row, "20");
  EXPECT_FALSE(form.Changed());
  EXPECT_FALSE(FindControl<QPushButton>(&form, "BtnSave")->isEnabled());
  TypeIntoCell(form.Grid(), due, row, "24");
  EXPECT_TRUE(form.Changed());
  EXPECT_TRUE(FindControl<QLabel>(&form, "LblDataChanged")->isVisibleTo(&form));
  // While changes are unsaved another employee cannot be picked, which would replace the lines
  // being edited.
  EXPECT_FALSE(FindControl<QComboBox>(&form, "CBStaff")->isEnabled());
  EXPECT_TRUE(form.BtnSaveClick());
  EXPECT_FALSE(form.Changed());
  EXPECT_EQ(FileItems("StaffDueDays.bin"), DueDaysBytes({{kAnna, kPaid, 2025, 24, 0, 0, 0}}));
  EXPECT_EQ(form.Grid()->Cell(due, row), "24");
  // The test enters no absence, so the days left and the total both come out equal to the 24 due
  // days after the save.
  EXPECT_EQ(form.Grid()->Cell(form.ColumnOf(HolidayColumn::kLeft), row), "24");
  EXPECT_EQ(form.Grid()->Cell(form.ColumnOf(HolidayColumn::kTotalLeft), row), "24");
}

TEST_F(HolidayDaysTest, BadCellsAreRefusedAndNothingIsStored) {
  SetMonth(3, 2025);
  Open();
  // One number above the accepted range, one below it and one text that is no number.
  for (const char* bad : {"251", "-1", "abc"}) {
    SCOPED_TRACE(bad);
    TFHolidayDays form(nullptr, kAnna, 2025);
    form.show();
    const int due = form.ColumnOf(HolidayColumn::kDue);
    // A good value goes into another row first: the refused cell must keep this one from being
    // stored too.
    TypeIntoCell(form.Grid(), due, RowOf(form, 2024, kPaid), "22");
    TypeIntoCell(form.Grid(), due, RowOf(form, 2025, kPaid), bad);
    presenter.Clear();
    EXPECT_FALSE(form.BtnSaveClick());
    EXPECT_EQ(Messages(), "Невалидни данни.|"_cp.view());
    // The selection lands on the refused cell, so the user sees which entry to correct.
    EXPECT_EQ(form.Grid()->Row(), RowOf(form, 2025, kPaid));
    EXPECT_EQ(form.Grid()->Col(), due);
    EXPECT_FALSE(std::filesystem::exists(dir / "StaffDueDays.bin"));
    EXPECT_EQ(StaffDueDaysCount(), 0);
    // The form still has unsaved changes, so closing it asks; No drops them before the next bad
    // value is tried.
    presenter.AnswerMessage(IDNO);
    form.reject();
  }
}

// Which cells open for typing must follow the meaning of a column, not its number, because column
// 9 changes its meaning between 2012 and 2013. In the stored entries the 1 after the due days is
// the manual flag, followed by the last-year rest and the year-before-last rest.
TEST_F(HolidayDaysTest, TheManualFlagOpensTheRestColumnsByMeaning) {
  struct Case {
    int year;
    std::vector<HolidayColumn> editable;
    StaffDueDaysEntry stored;
  };
  const std::vector<Case> cases = {
      {2013,
       {HolidayColumn::kDue, HolidayColumn::kLastYearRest, HolidayColumn::kYearBeforeLastRest},
       {kAnna, kPaid, 2013, 20, 1, 3, 4}},
      // Column 9 is the first of the 2009 group here: it is not a rest to type.
      {2012,
       {HolidayColumn::kDue, HolidayColumn::kLastYearRest},
       {kAnna, kPaid, 2012, 20, 1, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    SetMonth(3, c.year);
    // Anna is entered again with a hire date in 2012, since the fixture hires her only in 2024,
    // after both years tested here.
    staff.clear();
    AddEmployee(kAnna, "01.01.2012");
    SetLeaveClockYear([&c] { return c.year; });
    if (c.year == 2013) Open();
    FreeStaffDueDays();
    LoadStaffDueDays();
    std::filesystem::remove(dir / "StaffDueDays.bin");
    TFHolidayDays form(nullptr, kAnna, c.year);
    form.show();
    const int row = RowOf(form, c.year, kPaid);
    ASSERT_GT(row, 0);
    form.ToggleManual(row);
    EXPECT_TRUE(form.Changed());
    form.Grid()->SetRow(row);
    // Editing is read anew after each move, as it depends on the selected cell. Column 0 holds the
    // flag box and is left out.
    for (int col = 1; col < form.Grid()->ColCount(); ++col) {
      form.Grid()->SetCol(col);
      const bool expected =
          std::find(c.editable.begin(), c.editable.end(),
                    personnel::HolidayColumns(c.year)[std::size_t(col)].meaning) !=
          c.editable.end();
      EXPECT_EQ(form.Grid()->Editing, expected) << col;
    }
    TypeIntoCell(form.Grid(), form.ColumnOf(HolidayColumn::kDue), row, "20");
    // Column 6 is the last-year rest in both years; column 9 takes a typed rest only in 2013.
    TypeIntoCell(form.Grid(), 6, row, "3");
    if (c.year == 2013) TypeIntoCell(form.Grid(), 9, row, "4");
    ASSERT_TRUE(form.BtnSaveClick());
    StaffDueDaysEntry found;
    ASSERT_TRUE(FindStaffDueDays(kAnna, kPaid, std::uint16_t(c.year), found));
    EXPECT_EQ(found, c.stored);
  }
}

TEST_F(HolidayDaysTest, ClosingWithChangesAsksAndKeepsTheWindowWhenTheSaveFails) {
  SetMonth(3, 2025);
  Open();
  TFHolidayDays form(nullptr, kAnna, 2025);
  form.show();
  const int due = form.ColumnOf(HolidayColumn::kDue);
  // 300 is above the accepted range, so the save chosen with Yes below has to fail.
  TypeIntoCell(form.Grid(), due, RowOf(form, 2025, kPaid), "300");
  presenter.Clear();
  presenter.AnswerMessage(IDCANCEL);
  form.reject();
  EXPECT_TRUE(form.isVisible());
  presenter.AnswerMessage(IDYES);
  form.reject();
  // Messages gather over both attempts: Cancel leaves just the question, Yes adds the refusal
  // after the second question.
  EXPECT_EQ(Messages(),
            "Промените в данните не са записани.\r\nИскате ли да ги запишете?|"
            "Промените в данните не са записани.\r\nИскате ли да ги запишете?|Невалидни данни.|"_cp
                .view());
  EXPECT_TRUE(form.isVisible());
  TypeIntoCell(form.Grid(), due, RowOf(form, 2025, kPaid), "21");
  presenter.AnswerMessage(IDYES);
  form.reject();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(FileItems("StaffDueDays.bin"), DueDaysBytes({{kAnna, kPaid, 2025, 21, 0, 0, 0}}));
}

// A save that fails is told with its reason, and the due days typed are not
// kept as stored: the window stays unsaved and Cancel shows the file's.
TEST_F(HolidayDaysTest, DueDaysThatCannotBeWrittenAreToldAndNotTakenAsStored) {
  SetMonth(3, 2025);
  Open();
  TFHolidayDays form(nullptr, kAnna, 2025);
  form.show();
  const int due = form.ColumnOf(HolidayColumn::kDue);
  const int row = RowOf(form, 2025, kPaid);
  const std::string shown = form.Grid()->Cell(due, row);
  TypeIntoCell(form.Grid(), due, row, "21");
  EXPECT_FALSE(SaveOnReadOnlyFolder(form));
  EXPECT_EQ(Messages(), DueDaysNotWritten());
  EXPECT_TRUE(form.Changed());
  StaffDueDaysEntry found;
  // The entries in memory must not hold the 21 either, or other readers would take it as stored.
  EXPECT_FALSE(FindStaffDueDays(kAnna, kPaid, 2025, found));
  form.BtnCancelClick();
  EXPECT_EQ(form.Grid()->Cell(due, RowOf(form, 2025, kPaid)), shown);
  EXPECT_FALSE(form.Changed());
}

TEST_F(HolidayDaysTest, AnEmployeeWithoutLinesShowsOneEmptyRow) {
  SetMonth(3, 2025);
  // Set before the data is opened: with kPlain alone no kind qualifies, and the employee gets no
  // lines at all.
  kinds = {LeaveKind(kPlain)};
  Open();
  TFHolidayDays form(nullptr, kBoris, 2025);
  form.show();
  EXPECT_TRUE(form.Lines().empty());
  // The title row and one blank row, which must not open for typing.
  EXPECT_EQ(form.Grid()->RowCount(), 2);
  EXPECT_EQ(ControlTextOf(&form, "LblStartYear"), "");
  EXPECT_FALSE(form.Grid()->Editing);
  // With no employee given, the first of the list is shown.
  TFHolidayDays first(nullptr, 0, 2025);
  first.show();
  EXPECT_EQ(first.Employee(), kAnna);
}

}  // namespace
