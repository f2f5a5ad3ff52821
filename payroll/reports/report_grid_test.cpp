/*
 * Runs the shared report grid functions against a real StringGrid and checks what a user would see
 * in it. The fixture's Fill lays out titles, employee rows and an optional total row, a test then
 * calls the function under test, and Column and Objects read the data rows back without the title
 * row. Sort state lives in a ReportGridSort that each test owns and passes along, so consecutive
 * calls act like consecutive clicks. The last test shows the grid on screen and sends it real
 * wheel and mouse events.
 */
#include "payroll/reports/report_grid.h"

#include <QComboBox>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "shared/ui/form.h"
#include "testsupport/form_testing.h"

namespace {

class ReportGridTest : public ::testing::Test, public WithQtApplication {
 protected:
  // Column 0 the running number (the employee in its number), column 1 a
  // name, columns 2 and 3 amounts; the last row a total row without an
  // employee.
  void Fill(const std::vector<std::vector<std::string>>& rows, bool withTotal) {
    // The row count includes the title row: three employees with a total make 5 rows, the total
    // being row 4, without a total 4 rows.
    grid.SetColCount(4);
    grid.SetFixedRows(1);
    grid.SetRowCount(int(rows.size()) + (withTotal ? 2 : 1));
    for (int col = 0; col < 4; ++col) grid.SetCell(col, 0, "T" + std::to_string(col));
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const int row = int(r) + 1;
      // The employee numbers follow the fill order from 101, so after a sort a row can still be
      // traced to the row it was filled as.
      grid.SetObject(0, row, 100 + row);
      grid.SetCell(0, row, std::to_string(row));
      // Each inner list holds the texts of columns 1 to 3 and must have at least three entries, as
      // the index is not checked.
      for (int col = 1; col < 4; ++col) grid.SetCell(col, row, rows[r][std::size_t(col - 1)]);
    }
    // Only texts are written to the total row. Its number in column 0 stays as the grid has it,
    // and the tests count on that being 0, the mark of a row without an employee.
    if (withTotal) {
      const int total = grid.RowCount() - 1;
      // "999.00" is no sum of the rows but a marker: it shows whether the total row was moved or
      // dropped.
      for (int col = 0; col < 4; ++col) grid.SetCell(col, total, col < 2 ? "" : "999.00");
    }
  }
  std::vector<std::string> Column(int col) const {
    std::vector<std::string> cells;
    for (int row = 1; row < grid.RowCount(); ++row) cells.push_back(grid.Cell(col, row));
    return cells;
  }
  std::vector<std::int64_t> Objects() const {
    std::vector<std::int64_t> ids;
    for (int row = 1; row < grid.RowCount(); ++row) ids.push_back(grid.Object(0, row));
    return ids;
  }

  StringGrid grid;
};

}  // namespace

TEST_F(ReportGridTest, AmountCellsShowTwoDecimalsFromACentUp) {
  grid.SetColCount(2);
  grid.SetRowCount(2);
  struct Case {
    double amount;
    const char* text;
    double shown;
  } cases[] = {
      {0, "", 0},
      {0.004, "", 0},
      {-0.0099, "", 0},
      {0.01, "0.01", 0.01},
      {-0.01, "-0.01", -0.01},
      {1234.5, "1234.50", 1234.5},
      {2.345, "2.35", 2.35},  // the shown value, not the amount, is what a total adds
      {-1500.126, "-1500.13", -1500.13},
  };
  // All cases write the same cell, so each call also has to replace the text the case before it
  // left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_DOUBLE_EQ(SetAmountCell(grid, 1, 1, c.amount), c.shown);
    EXPECT_EQ(grid.Cell(1, 1), c.text);
    EXPECT_DOUBLE_EQ(ShownAmount(grid, 1, 1), c.shown);
  }
}

TEST_F(ReportGridTest, RowsWithoutAmountsAreDroppedAndTheRestNumbered) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> rows;
    bool total;
    std::vector<std::string> names;
    std::vector<std::string> numbers;
  };
  // In the first case B counts as blank because its " " is trimmed, while C stays for its second
  // amount alone; A and C are then numbered 1 and 2. The total row survives by its "999.00" and
  // gets no number.
  const std::vector<Case> cases = {
      {"blank rows in the middle and at the end",
       {{"A", "1.00", ""}, {"B", " ", ""}, {"C", "", "2.00"}, {"D", "", ""}},
       true,
       {"A", "C", ""},
       {"1", "2", ""}},
      {"every employee blank: only the total", {{"A", "", ""}, {"B", "", ""}}, true, {""}, {""}},
      {"nothing at all: one empty row", {{"A", "", ""}}, false, {""}, {""}},
      {"nothing to drop", {{"A", "1.00", ""}, {"B", "", "-3.00"}}, false, {"A", "B"}, {"1", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(c.rows, c.total);
    DropEmptyAmountRows(grid, 2);
    EXPECT_EQ(Column(1), c.names);
    EXPECT_EQ(Column(0), c.numbers);
  }
  // The only row left and emptied carries nobody.
  Fill({{"A", "", ""}}, false);
  DropEmptyAmountRows(grid, 2);
  EXPECT_EQ(Objects(), std::vector<std::int64_t>{0});
}

// Two rows are left, the titles and one empty data row. The second call finds that state already
// there and must not shrink the grid further.
TEST_F(ReportGridTest, ClearingLeavesOneEmptyRow) {
  Fill({{"A", "1.00", ""}, {"B", "2.00", ""}}, true);
  ClearReportGrid(grid);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(Column(1), std::vector<std::string>{""});
  EXPECT_EQ(Objects(), std::vector<std::int64_t>{0});
  EXPECT_EQ(grid.Cell(1, 0), "T1");  // titles stay
  ClearReportGrid(grid);
  EXPECT_EQ(grid.RowCount(), 2);
}

TEST_F(ReportGridTest, TitleClicksSortTheEmployeesAndASecondClickReverses) {
  Fill({{"Boris", "10.00", "1.00"}, {"Angel", "9.50", ""}, {"Vera", "100.00", "3.00"}}, true);
  ReportGridSort sort;
  struct Step {
    int col;
    ValueType type;
    std::vector<std::string> names;
    bool descending;
  };
  // The steps share one grid and one sort state, so each starts from the order the step before it
  // left. Going from column 1 descending to column 2 starts ascending again. In the last step
  // Angel's empty amount comes after 1.00 and 3.00.
  const std::vector<Step> steps = {
      {1, ValueType::TEXT, {"Angel", "Boris", "Vera", ""}, false},
      {1, ValueType::TEXT, {"Vera", "Boris", "Angel", ""}, true},
      // Numbers as numbers: 9.50 before 10.00 before 100.00.
      {2, ValueType::CURRENCY, {"Angel", "Boris", "Vera", ""}, false},
      {2, ValueType::CURRENCY, {"Vera", "Boris", "Angel", ""}, true},
      {3, ValueType::CURRENCY, {"Boris", "Vera", "Angel", ""}, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.col);
    EXPECT_TRUE(SortReportGridByTitle(grid, sort, step.col, step.type));
    EXPECT_EQ(Column(1), step.names);
    EXPECT_EQ(sort.column, step.col);
    EXPECT_EQ(sort.descending, step.descending);
    // The numbering and the total row stay where they are; the employees
    // move with their rows.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", ""}));
    EXPECT_EQ(grid.Cell(2, 4), "999.00");
    for (int row = 1; row <= 3; ++row) {
      const std::string& name = grid.Cell(1, row);
      EXPECT_EQ(grid.Object(0, row), name == "Boris" ? 101 : name == "Angel" ? 102 : 103);
    }
  }
  EXPECT_FALSE(SortReportGridByTitle(grid, sort, 0, ValueType::TEXT));
}

// The refill at the look computes the rows again in their own order; the
// order the user chose comes back, whatever the fill says of its order.
TEST_F(ReportGridTest, ARefillPutsBackTheOrderTheUserChose) {
  const std::vector<std::vector<std::string>> rows = {
      {"Boris", "10.00", "1.00"}, {"Angel", "9.50", ""}, {"Vera", "100.00", "3.00"}};
  const auto typeOf = [](int col) { return col == 1 ? ValueType::TEXT : ValueType::CURRENCY; };
  // The fill stands for a report that may overwrite the sort state while it computes. As the
  // second and third cases do so through the same object, the refill has to keep the user's column
  // and direction from before the fill.
  struct Case {
    const char* fill;
    std::function<void(ReportGridSort&)> says;
  } cases[] = {
      {"says nothing of its order", [](ReportGridSort&) {}},
      {"says it is unsorted", [](ReportGridSort& sort) { sort.Reset(); }},
      {"says it is sorted by the names", [](ReportGridSort& sort) { sort = {1, false}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    Fill(rows, true);
    ReportGridSort sort;
    // The first click gives 9.50, 10.00, 100.00, the second reverses it: Vera, Boris, Angel is the
    // order to be restored.
    ASSERT_TRUE(SortReportGridByTitle(grid, sort, 2, ValueType::CURRENCY));
    ASSERT_TRUE(SortReportGridByTitle(grid, sort, 2, ValueType::CURRENCY));
    RefillReportGrid(grid, sort, typeOf, [&] {
      Fill(rows, true);
      c.says(sort);
    });
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Vera", "Boris", "Angel", ""}));
    EXPECT_EQ(sort.column, 2);
    EXPECT_TRUE(sort.descending);
  }
  // Unsorted stays in the fill's order.
  ReportGridSort none;
  RefillReportGrid(grid, none, typeOf, [&] { Fill(rows, true); });
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Boris", "Angel", "Vera", ""}));
  EXPECT_EQ(none.column, 0);
}

// A refused sort must leave the sort state alone too, otherwise the next click on that column
// would count as its second and sort descending.
TEST_F(ReportGridTest, FewerThanTwoEmployeesDoNotSort) {
  ReportGridSort sort;
  Fill({{"Boris", "10.00", ""}}, true);
  EXPECT_FALSE(SortReportGridByTitle(grid, sort, 2, ValueType::CURRENCY));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Boris", ""}));
  EXPECT_EQ(sort.column, 0);
  // The first row holds nobody.
  Fill({{"B", "", ""}, {"A", "", ""}, {"C", "", ""}}, false);
  grid.SetObject(0, 1, 0);
  EXPECT_FALSE(SortReportGridByTitle(grid, sort, 1, ValueType::TEXT));
  // Without the total row two employees sort.
  Fill({{"B", "", ""}, {"A", "", ""}}, false);
  EXPECT_TRUE(SortReportGridByTitle(grid, sort, 1, ValueType::TEXT));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"A", "B"}));
}

// November 2025 is 2025 × 32 + 11 = 64811. Index 2 is January 2026, 64833, which splits into 64833
// & 31 = 1 and 64833 >> 5 = 2026. Month 13 fits into the five bits but is refused, as is month 0.
TEST_F(ReportGridTest, MonthItemsCarryYearTimes32PlusMonth) {
  QComboBox combo;
  AddReportMonthItems(&combo, 11, 2025, 2, 2026);
  ASSERT_EQ(combo.count(), 4);
  EXPECT_EQ(ItemObject(&combo, 0), 2025 * 32 + 11);
  EXPECT_EQ(ItemObject(&combo, 3), 2026 * 32 + 2);
  // An empty QComboBox selects the first item added to it, hence November without a
  // setCurrentIndex.
  EXPECT_EQ(cp1251::ToUtf8(ControlText(&combo)), "Ноември 2025 г.");
  combo.setCurrentIndex(2);
  int month = 0, year = 0;
  ASSERT_TRUE(SelectedReportMonth(&combo, month, year));
  EXPECT_EQ(month, 1);
  EXPECT_EQ(year, 2026);
  combo.setCurrentIndex(-1);
  EXPECT_FALSE(SelectedReportMonth(&combo, month, year));
  EXPECT_FALSE(SplitReportMonthItem(2025 * 32 + 13, month, year));
  EXPECT_FALSE(SplitReportMonthItem(0, month, year));
}

TEST_F(ReportGridTest, TheWheelScrollsThreeRowsAndTitleClicksReachTheReport) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 40; ++i) rows.push_back({"N" + std::to_string(i), "1.00", ""});
  Fill(rows, true);
  // At this height the 41 data rows do not fit, which leaves room to scroll.
  grid.resize(300, 200);
  std::vector<int> clicked;
  ConnectReportGrid(grid, [&](int col) { clicked.push_back(col); });
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

  const QPoint inside = grid.CellRect(1, 3).center();
  const auto wheel = [&](int delta) {
    // A delta of 120 is one notch of a usual wheel; a negative one turns towards the user and
    // scrolls down.
    QWheelEvent event(inside, grid.viewport()->mapToGlobal(inside), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid.viewport(), &event);
  };
  EXPECT_EQ(grid.TopRow(), 1);
  wheel(-120);
  EXPECT_EQ(grid.TopRow(), 4);
  wheel(-120);
  EXPECT_EQ(grid.TopRow(), 7);
  wheel(120);
  EXPECT_EQ(grid.TopRow(), 4);
  // The first of these notches goes from row 4 to 1, the second has nowhere to go: row 1 is the
  // first below the fixed title row.
  wheel(120);
  wheel(120);
  EXPECT_EQ(grid.TopRow(), 1);
  EXPECT_EQ(grid.Row(), 1);  // the current row does not move

  // Titles of columns 1 and up; not column 0, not a data cell, not the
  // right button.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(2, 0).center());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(0, 0).center());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(2, 2).center());
  QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, grid.CellRect(1, 0).center());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(1, 0).center());
  // Of the five clicks only the first and the last count, reported in click order.
  EXPECT_EQ(clicked, (std::vector<int>{2, 1}));
}
