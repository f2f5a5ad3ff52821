/*
 * Drives the two day-list screens through their own grids, controls and message boxes, then checks
 * the cells, the loaded tables and the bytes of the files. The fixture class supplies three
 * absence kinds, two employees and a fixed clock; a test opens the data, puts in the entries it
 * needs, and only then shows a form, because the cells are filled from what is stored at that
 * time. Row 0 holds the titles, row 1 is Anna and row 2 is Boris. The presenter both records
 * messages and supplies answers, so a test clears it just before the step it judges and gives the
 * answer before the call that asks.
 */
#include "personnel/records/due_days_lists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include "personnel/records/leave_screen_fixture.h"
#include "shared/ui/string_grid.h"
#include "testsupport/form_testing.h"

namespace {

using personnel::TFEditDueDays;
using personnel::TFOldYearsDays;

constexpr std::uint32_t kAnna = 4;
constexpr std::uint32_t kBoris = 6;
constexpr int kPaid = 12000;   // individual and accumulating
constexpr int kExtra = 12005;  // individual and accumulating
constexpr int kPlain = 12070;  // neither

// Messages() ends each box with "|", so the expected texts end with it too, and a question asked
// twice compares equal to this string twice.
const std::string kAskToSave =
    "Промените в данните не са записани.\r\nИскате ли да ги запишете?|"_cp.c_str();

class DaysListTest : public LeaveScreenTest {
 protected:
  // March 2025 puts the base year at 2024, so in the due days grid column 4 is 2024 and column 5
  // is 2025 unless a test sets another month.
  DaysListTest() {
    kinds = {LeaveKind(kPaid, {}, "20", true, true), LeaveKind(kExtra, {}, {}, true, true),
             LeaveKind(kPlain)};
    AddEmployee(kAnna, "01.01.2024");
    AddEmployee(kBoris, "01.03.2015");
    SetLeaveClockYear([] { return 2025; });
    SetMonth(3, 2025);
  }
};

TEST_F(DaysListTest, TheYearColumnsFollowTheMonth) {
  Open();
  struct Case {
    int month;
    std::vector<std::string> years;
  };
  // In March the base year is 2025 - 1 = 2024 and the columns run 2023 to 2025; in September it is
  // 2025 itself and they run 2024 to 2026.
  for (const Case& c : {Case{3, {"2023", "2024", "2025"}}, Case{9, {"2024", "2025", "2026"}}}) {
    SCOPED_TRACE(c.month);
    SetMonth(c.month, 2025);
    TFEditDueDays form(nullptr);
    form.show();
    ASSERT_EQ(form.Grid()->ColCount(), 6);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(form.Grid()->Cell(3 + n, 0), c.years[std::size_t(n)]);
    EXPECT_EQ(form.Grid()->Col(), 4);
    form.Grid()->SetCol(3);
    EXPECT_EQ(form.Grid()->Col(), 4);  // the year before is shown only
    // Both individual kinds are offered, the plain one is not.
    EXPECT_EQ(FindControl<QComboBox>(&form, "CmbAbsence")->count(), 2);
  }
}

// One cell is typed, yet four entries are expected: two employees times two years. Cells left as
// shown still give an entry of 0 days where the file held none, while Boris's 2024 entry keeps its
// other numbers 1, 2, 3.
TEST_F(DaysListTest, SavingWritesEveryEmployeeAndBothYears) {
  Open();
  UpdateStaffDueDays({kBoris, kPaid, 2024, 18, 1, 2, 3});
  TFEditDueDays form(nullptr);
  form.show();
  EXPECT_EQ(form.Grid()->Cell(4, 2), "18");
  TypeIntoCell(form.Grid(), 5, 1, "21");
  EXPECT_TRUE(form.Changed());
  EXPECT_FALSE(FindControl<QComboBox>(&form, "CmbAbsence")->isVisibleTo(&form));
  EXPECT_EQ(ControlTextOf(&form, "LblAbsence"), "Вид"_cp.view());
  presenter.Clear();
  ASSERT_TRUE(form.BtnSaveClick());
  EXPECT_EQ(Messages(), "Данните са записани успешно.|"_cp.view());
  EXPECT_FALSE(form.Changed());
  EXPECT_TRUE(FindControl<QComboBox>(&form, "CmbAbsence")->isVisibleTo(&form));
  EXPECT_EQ(FileItems("StaffDueDays.bin"), DueDaysBytes({{kAnna, kPaid, 2024, 0, 0, 0, 0},
                                                         {kAnna, kPaid, 2025, 21, 0, 0, 0},
                                                         {kBoris, kPaid, 2024, 18, 1, 2, 3},
                                                         {kBoris, kPaid, 2025, 0, 0, 0, 0}}));
}

TEST_F(DaysListTest, DueDaysOutsideTheByteAreRefused) {
  Open();
  for (const char* bad : {"-1", "251", "1000", "x"}) {
    SCOPED_TRACE(bad);
    TFEditDueDays form(nullptr);
    form.show();
    // A valid value in an earlier row shows that the check covers all rows before anything is
    // stored: the 20 must not reach the table when row 2 is refused.
    TypeIntoCell(form.Grid(), 4, 1, "20");
    TypeIntoCell(form.Grid(), 5, 2, bad);
    presenter.Clear();
    EXPECT_FALSE(form.BtnSaveClick());
    EXPECT_EQ(Messages(), "Невалидни данни|"_cp.view());
    EXPECT_EQ(form.Grid()->Row(), 2);
    EXPECT_EQ(form.Grid()->Col(), 5);
    EXPECT_EQ(StaffDueDaysCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "StaffDueDays.bin"));
    // The refused value leaves the form changed, so closing asks; No lets it close without another
    // save.
    presenter.AnswerMessage(IDNO);
    form.reject();
  }
}

TEST_F(DaysListTest, EnterMovesToTheNextCellAndRow) {
  Open();
  TFEditDueDays form(nullptr);
  form.show();
  StringGrid* grid = form.Grid();
  grid->setFocus();
  grid->SetRow(1);
  grid->SetCol(4);
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(grid->Col(), 5);
  // From the cell's editor too.
  grid->ShowEditor();
  ASSERT_NE(grid->InplaceEditor(), nullptr);
  QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(grid->Col(), 4);
  // The first Enter goes from column 4 to 5; the second finds no cell after the last one and must
  // leave the cursor there.
  QTest::keyClick(grid, Qt::Key_Return);
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(grid->Row(), 2);  // the last row
  EXPECT_EQ(grid->Col(), 5);
}

TEST_F(DaysListTest, ClosingWithChangesAsksAndStaysOpenWhenTheSaveFails) {
  Open();
  TFEditDueDays form(nullptr);
  form.show();
  // 300 is above the limit of 250, so answering Yes runs a save that is refused. Cancel before it
  // must keep the form open without trying to save, which is why only one refusal follows the two
  // questions.
  TypeIntoCell(form.Grid(), 4, 1, "300");
  presenter.Clear();
  presenter.AnswerMessage(IDCANCEL);
  form.reject();
  EXPECT_TRUE(form.isVisible());
  presenter.AnswerMessage(IDYES);
  form.reject();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(Messages(), kAskToSave + kAskToSave + "Невалидни данни|"_cp.c_str());
  TypeIntoCell(form.Grid(), 4, 1, "25");
  presenter.Clear();
  presenter.AnswerMessage(IDYES);
  form.reject();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(Messages(), kAskToSave);  // no success message
  StaffDueDaysEntry found;
  EXPECT_TRUE(FindStaffDueDays(kAnna, kPaid, 2024, found));
  EXPECT_EQ(found.dueDays, 25);
}

// A save that fails (a data folder that cannot be written) is told with its
// reason; the typed days stay on screen unsaved, and nothing shows them as
// stored: Cancel brings back what the file holds.
TEST_F(DaysListTest, DaysThatCannotBeWrittenAreToldAndNotTakenAsStored) {
  Open();
  UpdateStaffDueDays({kBoris, kPaid, 2024, 18, 0, 0, 0});
  // The 18 has to be in the file before the folder becomes read-only, so that there is a stored
  // value for Cancel to return to.
  ASSERT_TRUE(SaveStaffDueDays());
  TFEditDueDays form(nullptr);
  form.show();
  TypeIntoCell(form.Grid(), 4, 2, "25");
  EXPECT_FALSE(SaveOnReadOnlyFolder(form));
  EXPECT_EQ(Messages(), DueDaysNotWritten());
  EXPECT_TRUE(form.Changed());
  EXPECT_EQ(form.Grid()->Cell(4, 2), "25");
  StaffDueDaysEntry found;
  ASSERT_TRUE(FindStaffDueDays(kBoris, kPaid, 2024, found));
  EXPECT_EQ(found.dueDays, 18);
  form.BtnCancelClick();
  EXPECT_EQ(form.Grid()->Cell(4, 2), "18");
  EXPECT_FALSE(form.Changed());
}

// Each case types a start year and one rest for Boris. Start 2011 allows no rest for last year,
// 2011 and 2012 none for the year before last, and the year itself must lie in 2011 to 2100. An
// empty rest or 0 counts as not filled in. The column up to 2009 takes 300, where last year's
// column already refuses 251.
TEST_F(DaysListTest, OpeningRestsAreCheckedByTheStartYear) {
  Open();
  struct Case {
    const char* start;
    int col;  // the rest typed: 4 last year, 5 year before last, 6 up to 2009
    const char* rest;
    std::string message;  // empty: accepted
  };
  const std::string invalid = "Невалидни данни|"_cp.c_str();
  const std::vector<Case> cases = {
      {"2011", 4, "5",
       "Ако началната година е 2011, полето\r\n\"Остатък за МГ\" не се попълва.|"_cp.c_str()},
      {"2011", 4, "", ""},
      {"2011", 4, "0", ""},
      {"2012", 5, "3",
       "Ако началната година е 2011 или 2012,\r\nполето \"Остатък за ПМГ\" не се попълва.|"_cp
           .c_str()},
      {"2013", 5, "3", ""},
      {"", 4, "", "Полето \"Начална година\"\r\nтрябва да бъде попълнено!|"_cp.c_str()},
      {"2010", 4, "",
       "Допустимите стойности\r\nв полето \"Начална година\"\r\nса от 2011 до 2100.|"_cp.c_str()},
      {"2101", 4, "",
       "Допустимите стойности\r\nв полето \"Начална година\"\r\nса от 2011 до 2100.|"_cp.c_str()},
      {"20x1", 4, "", invalid},
      {"2014", 4, "-1", invalid},
      {"2014", 4, "251", invalid},
      {"2014", 6, "65536", invalid},
      {"2014", 6, "300", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + "/" + c.rest);
    // The file goes before the table is loaded again, so every case starts with no rests and a
    // file found afterwards was written by that case.
    std::filesystem::remove(dir / "OldYearsRests.bin");
    FreeOldYearsRests();
    LoadOldYearsRests();
    TFOldYearsDays form(nullptr);
    form.show();
    ASSERT_EQ(form.Grid()->ColCount(), 7);
    TypeIntoCell(form.Grid(), 3, 2, c.start);
    TypeIntoCell(form.Grid(), c.col, 2, c.rest);
    presenter.Clear();
    EXPECT_EQ(form.BtnSaveClick(), c.message.empty());
    if (c.message.empty()) {
      EXPECT_EQ(Messages(), "Данните са записани успешно.|"_cp.view());
      EXPECT_TRUE(std::filesystem::exists(dir / "OldYearsRests.bin"));
    } else {
      EXPECT_EQ(Messages(), c.message);
      EXPECT_EQ(form.Grid()->Row(), 2);
      EXPECT_EQ(OldYearsRestCount(), 0);
      EXPECT_FALSE(std::filesystem::exists(dir / "OldYearsRests.bin"));
      // Only a refused case still has changes, so only it is asked on closing.
      presenter.AnswerMessage(IDNO);
    }
    form.reject();
  }
}

TEST_F(DaysListTest, OpeningRestsKeepTheHidden2010RestAndGiveEveryoneAStartYear) {
  Open();
  UpdateOldYearsRest({kBoris, kPaid, 2015, 4, 2, 7, 30});
  // A second kind for Boris, not the one on screen: changing his start year to 2016 must reach
  // this entry too, as the expected bytes show. Anna, who has no entry for it, gets none.
  UpdateOldYearsRest({kBoris, kExtra, 2015, 0, 0, 0, 0});
  TFOldYearsDays form(nullptr);
  form.show();
  // Anna's default start year is her hire year.
  EXPECT_EQ(form.Grid()->Cell(3, 1), "2024");
  EXPECT_EQ(form.Grid()->Cell(3, 2), "2015");
  EXPECT_EQ(form.Grid()->Cell(4, 2), "4");
  // A click on a name selects its row, not the cell.
  form.Grid()->SetRow(1);
  QTest::mouseClick(form.Grid()->viewport(), Qt::LeftButton, {},
                    form.Grid()->CellRect(2, 2).center());
  // Column 2 is left of the first editable column, so the click moves to row 2 and the cursor
  // stays in column 3.
  EXPECT_EQ(form.Grid()->Row(), 2);
  EXPECT_EQ(form.Grid()->Col(), 3);
  TypeIntoCell(form.Grid(), 3, 2, "2016");
  // The check boxes rearrange the columns, and are locked while there are unsaved changes.
  EXPECT_FALSE(FindControl<QCheckBox>(&form, "ChkShow2010")->isEnabled());
  ASSERT_TRUE(form.BtnSaveClick());
  EXPECT_EQ(FileItems("OldYearsRests.bin"), RestBytes({{kAnna, kPaid, 2024, 0, 0, 0, 0},
                                                       {kBoris, kPaid, 2016, 4, 2, 7, 30},
                                                       {kBoris, kExtra, 2016, 0, 0, 0, 0}}));
  // The 2010 column when shown.
  FindControl<QCheckBox>(&form, "ChkShow2010")->click();
  ASSERT_EQ(form.Grid()->ColCount(), 8);
  EXPECT_EQ(form.Grid()->Cell(6, 0), "Ост. за|2010"_cp.view());
  EXPECT_EQ(form.Grid()->Cell(6, 2), "7");
  // Hiding the year before last takes away column 5, so the 2010 rest of 7 moves from column 6 to
  // 5.
  FindControl<QCheckBox>(&form, "ChkShowOldYear2")->click();
  EXPECT_EQ(form.Grid()->ColCount(), 7);
  EXPECT_EQ(form.Grid()->Cell(5, 2), "7");
}

}  // namespace
