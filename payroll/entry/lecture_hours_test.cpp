// Lecturer hours and overtime on the sample company of March 2025.
#include "payroll/entry/lecture_hours.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/money.h"
#include "payroll/entry/entry_testing.h"
#include "payroll/entry/salaries_window_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/calendar_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/settings/settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/qt_text.h"
#include "testsupport/child_process.h"

namespace {

// Sample employee 1 has a salary only; employee 6 is the second record of
// employee 5.
constexpr std::uint32_t kPlain = 1;
constexpr std::uint32_t kSecond = 6;

// Runs the form against the main window with the staff table chosen, so the grid normally lists
// the employees on show there. Tests that need the staff filter choose another table themselves.
class LectureHoursTest : public SalariesWindowTest {
 protected:
  void SetUp() override {
    SalariesWindowTest::SetUp();
    ChooseNode(kTableStaff);
    Settle();
  }
  void TearDown() override {
    // The lecturer rates are program-wide settings that pressing OK can change; the defaults are
    // put back so that the next test does not start with them.
    SetDefaultSalariesConfig();
    SalariesWindowTest::TearDown();
  }
  std::unique_ptr<TFLektHours> Open(int mode) {
    // The form is shown without a modal loop, so control returns to the test at once; the show
    // event has then filled the grid. The test owns the form and destroys it before TearDown.
    auto form = std::make_unique<TFLektHours>(window_.get(), mode);
    form->show();
    return form;
  }
  // The grid's row of the employee; 0 when he has none.
  static int RowOf(const TFLektHours& form, std::uint32_t id) {
    const StringGrid& grid = *form.Grid();
    // Starts below the title row, which is why 0 is free to mean that no row was found.
    for (int row = 1; row < grid.RowCount(); ++row)
      if (grid.Cell(5, row) == std::to_string(id)) return row;
    return 0;
  }
  static void SetCalculator(TFLektHours& form, int line, const char* hours, const char* rate) {
    // The line counts from 1, as the control names do.
    const std::string n = std::to_string(line);
    FillControl(&form, ("EditHours" + n).c_str(), hours);
    FillControl(&form, ("ESumm" + n).c_str(), rate);
  }
  static std::string Field(TableId table, std::uint32_t id, FieldTag tag) {
    RecordBuffer record{};
    // A missing record and an empty field both give an empty string, so a test that must tell them
    // apart also counts records.
    return TableReadRecord(table, id, record) ? GetFieldText(record, tag) : std::string();
  }
  // The employee's salary made such that his hourly rate is the given one
  // in a month of that many working hours, with no bonus and no other pay
  // that counts for overtime.
  void SalaryFor(std::uint32_t id, const char* dailyHours, double salary) {
    RecordBuffer staff{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, id, staff));
    SetFieldText(staff, kStaffFieldSalary, FormatFixed(salary, 2), kRecordBufferSize);
    SetFieldText(staff, kStaffFieldDailyHours, dailyHours, kRecordBufferSize);
    // Without a percent the seniority step adds nothing, and the base is the salary alone.
    SetFieldText(staff, kStaffFieldSeniorityPercent, "", kRecordBufferSize);
    ASSERT_TRUE(TableWriteRecord(kTableStaff, staff));
    Settle();
  }
};

TEST_F(LectureHoursTest, TheGridListsTheEmployeesOnShowWithTheirHoursAndAmounts) {
  RecordBuffer staff{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, kPlain, staff));
  // Stored without decimals on purpose: the grid is expected to show the record's own text, "12",
  // as values are normalised only on OK.
  SetFieldText(staff, kStaffFieldLecturerHours, "12", kRecordBufferSize);
  ASSERT_TRUE(TableWriteRecord(kTableStaff, staff));
  Settle();
  auto form = Open(kLecturerMode);
  const StringGrid& grid = *form->Grid();
  EXPECT_EQ(ToCp1251(form->windowTitle()), " Лекторски часове"_cp.view());
  EXPECT_EQ(grid.Cell(1, 0), "Номер"_cp.view());
  EXPECT_EQ(grid.Cell(3, 0), "Брой"_cp.view());
  EXPECT_EQ(grid.Cell(4, 0), "Сума"_cp.view());
  EXPECT_EQ(grid.ColWidth(5), -1);
  // Both grids have one title row, so this compares the numbers of employees.
  EXPECT_EQ(grid.RowCount() - 1, window_->Grid()->RowCount() - 1);
  const int row = RowOf(*form, kPlain);
  ASSERT_GT(row, 0);
  EXPECT_EQ(grid.Cell(0, row), std::to_string(row));
  EXPECT_EQ(grid.Object(0, row), kPlain);
  EXPECT_EQ(grid.Cell(2, row), FormatPersonName(1, kPlain, nullptr, 0));
  EXPECT_EQ(grid.Cell(3, row), "12");
  // The rates of the settings, their defaults.
  EXPECT_EQ(ControlText(form->Control<QLineEdit>("ESumm1")), "7.20");
  EXPECT_EQ(ControlText(form->Control<QLineEdit>("ESumm3")), "5.40");
  EXPECT_EQ(ControlText(form->Control<QLineEdit>("ESumm5")), "");

  auto overtime = Open(kOvertimeMode);
  EXPECT_EQ(ToCp1251(overtime->windowTitle()), " Извънреден труд"_cp.view());
  EXPECT_EQ(ControlText(overtime->Control<QLineEdit>("ESumm2")), "1.75");
  EXPECT_EQ(ControlText(overtime->Control<QLineEdit>("ESumm3")), "2.0");
  EXPECT_EQ(ControlText(overtime->Control<QLineEdit>("ESumm4")), "");
}

TEST_F(LectureHoursTest, TheCalculatorWorksTheHoursAndTheAmountOut) {
  // An hourly rate of 10.00 in the month.
  const int days = WorkingDaysInMonth(3, 2025);
  // The day count cancels out: with 21 days the salary is 1680.00, divided again by 168 hours. The
  // test thus holds whatever the calendar says of the month.
  SalaryFor(kPlain, "8 часа"_cp.c_str(), days * 8 * 10.0);
  ASSERT_EQ(GetOvertimeHourlyRate(kPlain), 10.0);
  struct Line {
    const char* hours;
    const char* rate;
  };
  struct Case {
    int mode;
    std::vector<Line> lines;
    const char* hours;
    const char* amount;
  };
  // The first case is 10 x 7.20 + 4 x 6.00, untouched by the hourly rate. The third is (2 x 1.5 +
  // 1 x 2 + 3 x 0) x 10.00, where the zero coefficient still adds 3 hours. In the last, the 2
  // hours without a rate count towards 3.5 but add no money.
  const Case cases[] = {
      {kLecturerMode, {{"10", "7.20"}, {"4", "6.00"}, {"", ""}, {"", ""}, {"", ""}}, "14", "96.00"},
      {kOvertimeMode, {{"8", "1.5"}, {"", "1.75"}, {"", "2.0"}, {"", ""}, {"", ""}}, "8", "120.00"},
      {kOvertimeMode, {{"2", "1.5"}, {"1", "2"}, {"3", "0"}, {"", ""}, {"", ""}}, "6", "50.00"},
      {kLecturerMode, {{"1.5", "7.20"}, {"", ""}, {"", ""}, {"", ""}, {"2", ""}}, "3.5", "10.80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    // Each case gets a new form, and none presses OK, so no result reaches the records or the next
    // case.
    auto form = Open(c.mode);
    StringGrid& grid = *form->Grid();
    const int row = RowOf(*form, kPlain);
    // The calculator writes into the grid's current row, so the row has to be chosen first.
    grid.SetRow(row);
    for (int n = 0; n < 5; ++n)
      SetCalculator(*form, n + 1, c.lines[std::size_t(n)].hours, c.lines[std::size_t(n)].rate);
    ClickControl(form.get(), "BtnCalculate");
    EXPECT_EQ(grid.Cell(3, row), c.hours);
    EXPECT_EQ(grid.Cell(4, row), c.amount);
    if (c.mode == kOvertimeMode) {
      // The hourly rate stands beside every calculator line, even one without a coefficient.
      EXPECT_EQ(ControlText(form->Control<QLabel>("Lbl4")), "x 10.00");
    }
  }
  EXPECT_TRUE(presenter.MessageTexts().empty());

  // A text that is no number is told; a negative number gives nothing.
  auto form = Open(kLecturerMode);
  StringGrid& grid = *form->Grid();
  grid.SetRow(RowOf(*form, kPlain));
  SetCalculator(*form, 2, "abc", "6.00");
  ClickControl(form.get(), "BtnCalculate");
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{"Невалидни данни !"_cp});
  // The second click must leave the message count at 1: a negative number is refused silently,
  // unlike a text that is no number.
  SetCalculator(*form, 2, "-2", "6.00");
  ClickControl(form.get(), "BtnCalculate");
  EXPECT_EQ(presenter.MessageTexts().size(), 1u);
  // Neither click may have put an amount into the row.
  EXPECT_EQ(grid.Cell(4, grid.Row()), "");
}

TEST_F(LectureHoursTest, TheHourlyRateCountsEightHoursOutsideOneToEight) {
  const int days = WorkingDaysInMonth(3, 2025);
  struct Case {
    const char* daily;
    int hours;
  };
  // Takes both limits, 1 and 8, values beyond them, an empty text and a number followed by a word.
  const Case cases[] = {{"0", 8}, {"12", 8}, {"", 8}, {"4 часа", 4}, {"8", 8}, {"1", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.daily);
    SalaryFor(kPlain, cp1251::FromUtf8(c.daily).c_str(), 2000);
    // With 21 working days, "12" counts as 8 hours and gives 2000 / 168 = 11.90, while "4 часа"
    // gives 2000 / 84 = 23.81.
    EXPECT_DOUBLE_EQ(GetOvertimeHourlyRate(kPlain), RoundMoney(2000.0 / (days * c.hours)));
  }
  // No salary, no employee.
  RecordBuffer staff{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, kPlain, staff));
  SetFieldText(staff, kStaffFieldSalary, "", kRecordBufferSize);
  ASSERT_TRUE(TableWriteRecord(kTableStaff, staff));
  EXPECT_EQ(GetOvertimeHourlyRate(kPlain), 0);
  // No staff record has this id, so the read fails and the rate is 0.
  EXPECT_EQ(GetOvertimeHourlyRate(99999), 0);
}

TEST_F(LectureHoursTest, AMonthWithoutWorkingDaysHasNoHourlyRate) {
  RecordBuffer record{};
  // Marks each of the 30 days of November 2022 in a calendar record of its own, so that the month
  // is left with no working day.
  TableNewRecordHeader(kTableCalendar, record);
  SetFieldText(record, kCalendarFieldYear, "2022", kRecordBufferSize);
  SetFieldText(record, kCalendarFieldMonth, "11", kRecordBufferSize);
  for (int day = 1; day <= 30; ++day)
    SetFieldText(record, kCalendarFieldFirstDay + (day - 1), "1", kRecordBufferSize);
  ASSERT_TRUE(TableWriteRecord(kTableCalendar, record));
  Settle();
  // The calendar is loaded again so that the working day count takes up the new record.
  LoadWorkCalendar();
  // Makes sure the month really is empty; otherwise a rate of 0 could have another cause.
  ASSERT_EQ(WorkingDaysInMonth(11, 2022), 0);
  SetEngineMonth(11, 2022);
  EXPECT_EQ(GetOvertimeHourlyRate(kPlain), 0);
  // Back in March the same employee has a rate, which shows that the 0 came from the month and not
  // from his record.
  SetEngineMonth(3, 2025);
  EXPECT_GT(GetOvertimeHourlyRate(kPlain), 0);
}

TEST_F(LectureHoursTest, OkWritesTheHoursAndTheAmountsOfEveryRow) {
  auto form = Open(kLecturerMode);
  StringGrid& grid = *form->Grid();
  const int plain = RowOf(*form, kPlain), second = RowOf(*form, kSecond);
  grid.SetCell(3, plain, "10");
  grid.SetCell(4, plain, "96");
  // The spaces are trimmed and the number normalised on the way, so "2.50" is expected in the
  // record.
  grid.SetCell(3, second, " 2.5 ");
  grid.SetCell(4, second, "");
  FillControl(form.get(), "ESumm1", "8");
  // An invalid rate, unlike an invalid grid cell, does not hold OK back; the form closes and this
  // rate stays as it was.
  FillControl(form.get(), "ESumm2", "abc");
  ASSERT_TRUE(PressOk(*form, "BtnOk"));
  EXPECT_EQ(Field(kTableStaff, kPlain, kStaffFieldLecturerHours), "10.00");
  EXPECT_EQ(Field(kTablePayrollData, kPlain, kSalDataFieldLecturerPay), "96.00");
  EXPECT_EQ(Field(kTableStaff, kSecond, kStaffFieldLecturerHours), "2.50");
  EXPECT_EQ(Field(kTablePayrollData, kSecond, kSalDataFieldLecturerPay), "");
  // The valid rate is kept with the settings, the invalid one is not.
  EXPECT_EQ(CurrentSalariesConfig().lecturerRates[0].str(), "8.00");
  EXPECT_EQ(CurrentSalariesConfig().lecturerRates[1].str(), "6.00");
  // The defaults replace the rates in memory before the file is loaded, so the 8.00 below can only
  // come from the file.
  SetDefaultSalariesConfig();
  LoadSalariesConfig();
  EXPECT_EQ(CurrentSalariesConfig().lecturerRates[0].str(), "8.00");
  Settle();

  // An empty cell removes the field.
  form = Open(kLecturerMode);
  // Only the hours are cleared. The amount beside them must stay, because WriteRow judges the two
  // columns separately.
  form->Grid()->SetCell(3, RowOf(*form, kPlain), "");
  ASSERT_TRUE(PressOk(*form, "BtnOk"));
  EXPECT_EQ(Field(kTableStaff, kPlain, kStaffFieldLecturerHours), "");
  EXPECT_EQ(Field(kTablePayrollData, kPlain, kSalDataFieldLecturerPay), "96.00");
  Settle();
}

// Another program stores an employee's hours while the grid is open, and this
// program takes them up as it writes the employee's record (as its pass
// stores the worked hours); the user types another employee's hours and
// presses OK: the row the user left as it was keeps the other program's
// hours.
TEST_F(LectureHoursTest, ARowLeftAsItWasKeepsWhatAnotherProgramStoredMeanwhile) {
  auto form = Open(kLecturerMode);
  // The employee must not have these hours already, or the checks at the end would prove nothing.
  ASSERT_NE(Field(kTableStaff, kSecond, kStaffFieldLecturerHours), "7.00");
  ChildProcess other({DataWriterProgram().string(), "table", dir.path().string(), "set",
                      std::to_string(kSecond), std::to_string(kStaffFieldLecturerHours.Number()),
                      "7.00"});
  // The other process has to be finished before this one reads the record, so that the order of
  // the two writes is certain.
  ASSERT_EQ(other.ReadLine(), "ok");
  ASSERT_EQ(other.Wait(), 0);
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, kSecond, record));
  const RecordBuffer read = record;
  SetFieldText(record, kStaffFieldWorkedHours, "100", kRecordBufferSize);
  // Changes a different field, with the record as read for its base. The form still shows the old
  // hours of this employee, while the table now holds 7.00.
  ASSERT_TRUE(TableUpdateRecord(kTableStaff, read, record));

  form->Grid()->SetCell(3, RowOf(*form, kPlain), "10");
  ASSERT_TRUE(PressOk(*form, "BtnOk"));
  Settle();
  EXPECT_EQ(Field(kTableStaff, kPlain, kStaffFieldLecturerHours), "10.00");
  EXPECT_EQ(Field(kTableStaff, kSecond, kStaffFieldLecturerHours), "7.00");
  // Opens the data file itself, so the last check does not rest on what this program holds in
  // memory.
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "Staff.dat"));
  ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(kSecond), record));
  EXPECT_EQ(GetFieldText(record, kStaffFieldLecturerHours), "7.00");
}

// Every cell is checked before anything is written: hours and amounts never
// come apart.
TEST_F(LectureHoursTest, AnInvalidCellWritesNothing) {
  auto form = Open(kOvertimeMode);
  StringGrid& grid = *form->Grid();
  const int plain = RowOf(*form, kPlain), second = RowOf(*form, kSecond);
  // The valid row has to come first: a form that checked and wrote row by row would already have
  // stored it on reaching the bad one.
  ASSERT_LT(plain, second);
  grid.SetCell(3, plain, "8");
  grid.SetCell(4, plain, "120");
  grid.SetCell(3, second, "4");
  grid.SetCell(4, second, "12,x");
  EXPECT_FALSE(PressOk(*form, "BtnOk"));
  EXPECT_EQ(
      presenter.MessageTexts(),
      std::vector<std::string>{std::string("Невалидни данни за "_cp) + std::to_string(second) +
                               " " + FormatPersonName(1, kSecond, nullptr, 0)});
  EXPECT_EQ(Field(kTableStaff, kPlain, kStaffFieldOvertimeHours), "");
  EXPECT_EQ(Field(kTablePayrollData, kPlain, kSalDataFieldOvertimePay), "");
  // The cursor is moved to the rejected cell, here the amount of the second employee.
  EXPECT_EQ(grid.Row(), second);
  EXPECT_EQ(grid.Col(), 4);
  EXPECT_FALSE(grid.EditorMode());
  // Cancel writes nothing either.
  ClickControl(form.get(), "BtnCancel");
  EXPECT_EQ(Field(kTableStaff, kPlain, kStaffFieldOvertimeHours), "");
}

// While the main window shows another table, the employees are those of the
// staff filter; no record is made for an id of another table, and payroll
// data only for an employee who exists.
TEST_F(LectureHoursTest, AnotherTableOnShowListsTheEmployeesOfTheFilter) {
  ChooseNode(kTableMinSal);
  const int staffCount = TableRecordCount(kTableStaff);
  std::vector<std::uint32_t> filtered;
  // Walks the filter in its own order, since the grid is expected to list the same ids row by row.
  for (std::uint32_t id = FirstFilteredStaff(); id != 0; id = NextFilteredStaff(id))
    filtered.push_back(id);
  RecordBuffer salData{};
  ASSERT_TRUE(TableReadRecord(kTablePayrollData, kPlain, salData));
  // The payroll record is removed so that OK has to create it; the count taken next is the
  // starting point.
  ASSERT_TRUE(TableRemoveRecord(kTablePayrollData, salData));
  const int salDataCount = TableRecordCount(kTablePayrollData);

  auto form = Open(kOvertimeMode);
  StringGrid& grid = *form->Grid();
  ASSERT_EQ(grid.RowCount() - 1, int(filtered.size()));
  for (std::size_t i = 0; i < filtered.size(); ++i)
    EXPECT_EQ(grid.Cell(5, int(i) + 1), std::to_string(filtered[i]));
  grid.SetCell(3, RowOf(*form, kPlain), "2");
  grid.SetCell(4, RowOf(*form, kPlain), "30");
  ASSERT_TRUE(PressOk(*form, "BtnOk"));
  // The staff count must not move: the form writes hours into existing employees and creates none.
  EXPECT_EQ(TableRecordCount(kTableStaff), staffCount);
  // Exactly one record more: the one for the typed amount. Rows left as they were create nothing.
  EXPECT_EQ(TableRecordCount(kTablePayrollData), salDataCount + 1);
  EXPECT_EQ(Field(kTablePayrollData, kPlain, kSalDataFieldOvertimePay), "30.00");
  Settle();
}

TEST_F(LectureHoursTest, WithNoEmployeesOnShowOkWritesNothing) {
  ChooseNode(kTableMinSal);
  StaffFilter filter;
  // A division that matches nobody leaves the filter empty.
  filter.division = 999;
  SetStaffFilter(filter);
  auto form = Open(kLecturerMode);
  StringGrid& grid = *form->Grid();
  // The title row and one blank row remain.
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cell(5, 1), "");
  // The row has no id, so the calculator ignores it and OK passes over the typed hours.
  grid.SetCell(3, 1, "5");
  ClickControl(form.get(), "BtnCalculate");
  ASSERT_TRUE(PressOk(*form, "BtnOk"));
  // A stored record would leave an event for the window to handle; an idle sink shows that there
  // was no write.
  EXPECT_TRUE(window_->EventSink().Idle());
  // The filter is shared by the whole program and is cleared for the tests that follow.
  SetStaffFilter({});
}

TEST_F(LectureHoursTest, TheSecondRecordOfAPersonIsDrawnOnYellow) {
  auto form = Open(kLecturerMode);
  // Made large enough for both rows to be in the grabbed picture.
  form->resize(900, 700);
  StringGrid& grid = *form->Grid();
  // The marked row is painted in its own colours, so the mark is put on an employee whose colour
  // is not tested.
  grid.SetRow(RowOf(*form, kPlain));
  const QImage image = grid.viewport()->grab().toImage();
  const auto colourAt = [&](std::uint32_t id) {
    const QRect cell = grid.CellRect(1, RowOf(*form, id));
    // The pixel is taken near the lower right corner, away from the text, which is drawn from the
    // upper left.
    return image.pixelColor(cell.right() - 2, cell.bottom() - 2);
  };
  EXPECT_EQ(colourAt(kSecond), QColor(Qt::yellow));
  // The id just before is employee 5, the first record of the same person, who must stay white.
  EXPECT_EQ(colourAt(kSecond - 1), QColor(Qt::white));
}

// As a new user tries it: the overtime of one employee entered through the
// calculator, and his payslip pays it.
TEST_F(LectureHoursTest, OvertimeEnteredForAnEmployeeIsOnHisPayslip) {
  SelectRowById(*window_->Grid(), kPlain);
  std::string amount;
  // The answer has to be set up first: the action below opens the dialog modally and returns only
  // once it is closed.
  presenter.AnswerForm([&](QDialog& dialog) {
    auto& form = dynamic_cast<TFLektHours&>(dialog);
    StringGrid& grid = *form.Grid();
    grid.SetRow(RowOf(form, kPlain));
    FillControl(&form, "EditHours1", "8");
    ClickControl(&form, "BtnCalculate");
    amount = grid.Cell(4, grid.Row());
    ClickControl(&form, "BtnOk");
  });
  window_->Action("CmExtraHours")->trigger();
  ASSERT_FALSE(amount.empty());
  // The rate is read again after OK and must be the same, so the overtime just stored has not
  // entered its own base.
  EXPECT_EQ(amount, FormatFixed(RoundMoney(8 * 1.5 * GetOvertimeHourlyRate(kPlain)), 2));
  EXPECT_EQ(Field(kTableStaff, kPlain, kStaffFieldOvertimeHours), "8.00");
  Settle();
  const PayrollRecord payslip = Payslip(kPlain);
  bool paid = false;
  for (int i = 0; i < payslip.accrualCount; ++i)
    if (payslip.accrualCodes[std::size_t(i)] == 10215) {
      paid = true;
      EXPECT_EQ(FormatFixed(payslip.accrualAmounts[std::size_t(i)], 2), amount);
    }
  // Without this the test would also pass on a payslip that has no overtime accrual, as the loop
  // would then compare nothing.
  EXPECT_TRUE(paid);
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

}  // namespace
