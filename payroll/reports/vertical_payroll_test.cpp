/*
 * Checks the summary payroll sheet against figures worked out separately from the stored and
 * archived payslips. The fixture builds a sample company on disk, sets contribution rates,
 * recalculates the payslips and loads the staff order; the tests then drive a real form through
 * its combos, buttons and title clicks and read the resulting grid. Printing tests put a recorder
 * in place of the print program and parse the job file the form wrote. Grid and job texts are in
 * code page 1251, so they are turned into UTF-8 where they are compared with plain literals. The
 * staff index and the printer settings are shared state, set up before each test and released or
 * restored after it.
 */
#include "payroll/reports/vertical_payroll.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/reports/recap/contribution_rows.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/records/codec.h"
#include "shared/records/division_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/grid_print_job.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"

namespace {

std::string Utf8(std::string_view text1251) {
  return cp1251::ToUtf8(text1251);
}

// What an amount cell shows.
std::string Shown(double amount) {
  // An amount under 0.01 either way shows as an empty cell, so the tiny remainder of a subtraction
  // such as 1e-13 is expected as "" and not "0.00"; 150 gives "150.00".
  return std::fabs(amount) >= 0.01 ? StrPrintf("%.2f", amount) : std::string();
}

PayrollRecord Payslip(std::initializer_list<std::pair<std::uint16_t, double>> accruals,
                      std::initializer_list<std::pair<std::uint16_t, double>> deductions) {
  // Only the items and their counts are filled in; the record's totals keep their defaults, so a
  // summary of this payslip has to come from the items.
  PayrollRecord p;
  for (const auto& [code, amount] : accruals) {
    p.accrualCodes[p.accrualCount] = code;
    // The count moves on in this second statement, so the code and its amount land at the same
    // index.
    p.accrualAmounts[p.accrualCount++] = amount;
  }
  for (const auto& [code, amount] : deductions) {
    p.deductionCodes[p.deductionCount] = code;
    p.deductionAmounts[p.deductionCount++] = amount;
  }
  return p;
}

// The sample company of January 2026 (or another month) with the month
// before closed and archived, every payslip calculated and the staff order
// loaded.
class VerticalPayrollTest : public ::testing::Test, public WithQtApplication {
 protected:
  explicit VerticalPayrollTest(int month = 1, int year = 2026) : sample(Options(month, year)) {}

  // Static because the constructor calls it to initialise sample, before there is a finished
  // object to work on.
  static SampleCompanyOptions Options(int month, int year) {
    SampleCompanyOptions options;
    // Twelve employees leave some room above the ten listed rows that CheckAgainstPayslips asks
    // for.
    options.employees = 12;
    options.month = month;
    options.year = year;
    options.closedMonths = 1;
    return options;
  }
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    // The employer's rates of the pension and the health fund (the closed
    // month's archive has none).
    for (int n = 0; n < TableRecordCount(kTablePayrollData); ++n) {
      // A fresh buffer each round keeps one record's bytes from reaching the next.
      RecordBuffer record{};
      ASSERT_TRUE(
          TableReadRecord(kTablePayrollData, TableRecordIdAt(kTablePayrollData, n), record));
      SetFieldText(record, SalDataKindField(14507), "8.38", record.size());
      SetFieldText(record, SalDataKindField(14510), "4.8", record.size());
      ASSERT_TRUE(TableWriteRecord(kTablePayrollData, record));
    }
    // The order matters: the rates must be on disk before the payslips are calculated, and the
    // staff index must be loaded before a test walks GetStaffOrder.
    sample.RecalcAll();
    LoadStaffIndex();
    employer = TableRecordIdAt(kTableEmployers, 0);
    ASSERT_NE(employer, 0u);
    // CurrentPrinterSettings gives access to state shared by the whole process, so a copy is kept
    // before the defaults overwrite it; TearDown puts it back.
    savedPrinter_ = CurrentPrinterSettings();
    SetDefaultPrinterSettings(CurrentPrinterSettings());
  }
  void TearDown() override {
    FreeStaffIndex();
    CurrentPrinterSettings() = savedPrinter_;
  }

  // The form shown, as the menu command shows it.
  std::unique_ptr<TFVerticalPayroll> Open() {
    auto form = std::make_unique<TFVerticalPayroll>(nullptr);
    // Showing the form also fills the grid for the current month, so a test can read rows straight
    // after Open without pressing BtnShow.
    form->show();
    return form;
  }
  static void ChooseMonth(TFVerticalPayroll& form, int month, int year) {
    auto* combo = form.Control<QComboBox>("CmbMonth");
    // The combo's items carry year * 32 + month: December 2025 is 2025 * 32 + 12 = 64812 and
    // January 2026 is 64833. A month is below 32, so two months cannot share a value.
    const int index = FindItemObject(combo, std::int64_t(year) * 32 + month);
    // A failed assertion leaves this helper only; the calling test goes on with the month that was
    // selected before.
    ASSERT_GE(index, 0);
    combo->setCurrentIndex(index);
  }
  static std::vector<std::string> Column(const StringGrid& grid, int col) {
    std::vector<std::string> cells;
    // Starts below the title row but takes in the total row, so a result has one cell more than
    // there are employees.
    for (int row = 1; row < grid.RowCount(); ++row) cells.push_back(grid.Cell(col, row));
    return cells;
  }
  static int RowOf(const StringGrid& grid, std::uint32_t id) {
    for (int row = 1; row < grid.RowCount(); ++row)
      if (grid.Object(0, row) == id) return row;
    // Row 0 holds the titles, so a found employee has a positive row and -1 means he is not on the
    // sheet. An id of 0 would match the total row.
    return -1;
  }

  struct SheetMonth {
    int month;
    int year;
    // Tells the check where to read the expected payslip: the month's archive or the live table.
    bool archived;
  };
  // Each employee's row against his payslip and his employer's
  // contributions, the total row against the column sums, for each month;
  // a screenshot of the form kept under the build folder.
  void CheckAgainstPayslips(std::initializer_list<SheetMonth> months, const char* screenshot) {
    // One form serves all the months in turn, so rows or totals left over from the month before
    // would show up as a mismatch.
    auto form = Open();
    const StringGrid& grid = *form->Grid();
    // The bar marks the line break in a column title; the printed job has a space in its place.
    EXPECT_EQ(Utf8(grid.Cell(3, 0)), "Осиг. вн.|служител");
    for (const auto& [month, year, archived] : months) {
      SCOPED_TRACE(month);
      ChooseMonth(*form, month, year);
      ClickControl(form.get(), "BtnShow");
      std::array<double, kVpColumns> sums{};
      // Counts the employees expected on the sheet. It is also the expected running number, so a
      // dropped employee must not leave a gap in the numbering.
      int listed = 0;
      for (const std::uint32_t id : GetStaffOrder()) {
        SCOPED_TRACE(id);
        // An employee hired in the month has no payslip in the month before.
        PayrollRecord p;
        if (!(archived ? ReadArchivedPayroll(id, month, year, p)
                       : SampleFolder::StoredPayslip(id, p)))
          p = PayrollRecord{};
        // An employee whose accruals and deductions both round to zero must have no row at all,
        // which RowOf reports as -1.
        const int row = RowOf(grid, id);
        if (std::fabs(p.totalAccruals) < 0.005 && std::fabs(p.totalDeductions) < 0.005) {
          EXPECT_LT(row, 0);
          continue;
        }
        ASSERT_GT(row, 0);
        ++listed;
        double tax = 0, cards = 0;
        for (int i = 0; i < p.deductionCount; ++i) {
          const std::uint16_t code = p.deductionCodes[std::size_t(i)];
          // Both codes belong to the income tax column, even when a payslip holds the two of them.
          if (code == 14000 || code == 14001) tax += p.deductionAmounts[std::size_t(i)];
          if (IsCardTransferKind(code)) cards += p.deductionAmounts[std::size_t(i)];
        }
        // The contributions are computed afresh and not picked out of the payslip's items, so the
        // two ways of reaching the amount are checked against each other.
        InsuranceTotals employee{}, employerTotals{};
        (void)ComputeEmployeeContributions(id, employer, month, year, true, false, employee,
                                           employerTotals, false);
        const double own = employee[0] + employee[1] + employee[2] + employee[3] + employee[4];
        const double employerSum = employerTotals[0] + employerTotals[1] + employerTotals[2] +
                                   employerTotals[3] + employerTotals[4] + employerTotals[5];
        EXPECT_EQ(grid.Cell(kVpAccruals, row), Shown(p.totalAccruals));
        EXPECT_EQ(grid.Cell(kVpIncomeTax, row), Shown(tax));
        EXPECT_EQ(grid.Cell(kVpEmployeeContributions, row), Shown(own));
        // Card transfers are part of the payslip's total deductions but are money the employee
        // receives, so they are taken out here and added back to the net. With accruals 2000, tax
        // 151, contributions 164, other 300 and cards 1000, the deductions are 1615: other is 1615
        // - 151 - 164 - 1000 = 300 and net is 2000 - 1615 + 1000 = 1385.
        EXPECT_EQ(grid.Cell(kVpOtherDeductions, row), Shown(p.totalDeductions - tax - own - cards));
        EXPECT_EQ(grid.Cell(kVpNet, row), Shown(p.totalAccruals - p.totalDeductions + cards));
        EXPECT_EQ(grid.Cell(kVpEmployerContributions, row), Shown(employerSum));
        EXPECT_EQ(grid.Cell(0, row), std::to_string(listed));
        RecordBuffer staff{};
        ASSERT_TRUE(TableReadRecord(kTableStaff, id, staff));
        const std::string name = GetFieldText(staff, kStaffFieldFirstName) + " " +
                                 GetFieldText(staff, kStaffFieldMiddleName) + " " +
                                 GetFieldText(staff, kStaffFieldLastName);
        EXPECT_EQ(grid.Cell(kVpName, row), name);
        // The expected totals add the rounded cells, as a reader with a calculator would. Two
        // amounts of 10.004 show as 10.00 each and total 20.00, while the unrounded sum would show
        // 20.01.
        for (int col = kVpAccruals; col < kVpColumns; ++col)
          sums[std::size_t(col)] += ShownAmount(grid, col, row);
      }
      // Keeps the loop from passing with nearly everyone skipped.
      EXPECT_GE(listed, 10);
      // The total row last, the sums of the shown texts.
      ASSERT_EQ(grid.RowCount(), listed + 2);
      const int total = grid.RowCount() - 1;
      EXPECT_EQ(grid.Object(0, total), 0);
      EXPECT_EQ(grid.Cell(0, total), "");
      for (int col = kVpAccruals; col < kVpColumns; ++col)
        EXPECT_EQ(grid.Cell(col, total), Shown(sums[std::size_t(col)])) << col;
      // The closed month's archive holds the employer's rates too.
      EXPECT_FALSE(grid.Cell(kVpEmployerContributions, total).empty()) << archived;
    }
    const auto folder = std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(form->grab().save(QString::fromStdString((folder / screenshot).string())));
  }

  SampleFolder sample;
  std::uint32_t employer = 0;
  ScriptedPresenter presenter;
  // Declared after presenter because it refers to it: members are destroyed in reverse order, so
  // this one goes first.
  ScopedPresenter scoped{presenter};
  PrinterSettings savedPrinter_;
};

// The cells of the lines of a job's "Data:" section.
std::vector<std::vector<std::string>> DataLines(const std::string& job) {
  std::vector<std::vector<std::string>> lines;
  const std::size_t data = job.find("Data:\r\n");
  if (data == std::string::npos) return lines;
  // Seven is the length of "Data:" with its CR and LF. Everything from here to the end of the text
  // is read as rows, so a section after the data would be counted too.
  std::size_t at = data + 7;
  while (at < job.size()) {
    const std::size_t end = job.find("\r\n", at);
    // A last line without its CR LF is left out.
    if (end == std::string::npos) break;
    std::vector<std::string> cells;
    std::size_t cell = at;
    // When no tab is left, find gives npos, the largest value, which is not below end; a tab on a
    // later line is not below it either. Both end the loop.
    for (std::size_t tab; (tab = job.find('\t', cell)) < end; cell = tab + 1)
      cells.push_back(job.substr(cell, tab - cell));
    // The rest of the line is the last cell, even when empty, so a line with six tabs gives seven
    // cells.
    cells.push_back(job.substr(cell, end - cell));
    lines.push_back(cells);
    at = end + 2;
  }
  return lines;
}

}  // namespace

TEST(PayslipSummaryTest, ItemsGoToTheirColumns) {
  // 10000 salary, 10300 a generated accrual correction; deductions: income
  // tax, two contributions, an advance (other), a card transfer, the tax
  // and contribution corrections and another generated code.
  const PayrollRecord p = Payslip({{10000, 2000.00}, {10300, 50.00}}, {{14000, 150.00},
                                                                       {14100, 100.00},
                                                                       {14155, 64.00},
                                                                       {14200, 300.00},
                                                                       {14030, 1000.00},
                                                                       {14300, 7.00},
                                                                       {14305, 5.00},
                                                                       {14360, 2.00},
                                                                       {14350, 40.00},
                                                                       {14001, 1.00}});
  // Without corrections the net is 2000 - 151 - 164 - 300 = 1385. With them the accruals gain 50,
  // and contributions and tax gain 7 each, one from the 7.00 item and the other from 5.00 + 2.00,
  // so the net is 1421. The 1000.00 card transfer and the 40.00 of code 14350 appear in neither
  // case.
  struct Case {
    bool withCorrections;
    PayslipSummary expected;
  } cases[] = {
      {false, {2000.00, 164.00, 151.00, 300.00, 2000.00 - 151.00 - 164.00 - 300.00}},
      {true, {2050.00, 171.00, 158.00, 300.00, 2050.00 - 158.00 - 171.00 - 300.00}},
  };
  // The expected figures rest on how these two codes are classed; a change in the kinds stops the
  // test here and not with a puzzling amount below.
  ASSERT_TRUE(IsCardTransferKind(14030));
  ASSERT_FALSE(IsGeneratedPaymentKind(14200));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.withCorrections);
    const PayslipSummary s = ComputePayslipSummary(p, c.withCorrections);
    EXPECT_DOUBLE_EQ(s.accruals, c.expected.accruals);
    EXPECT_DOUBLE_EQ(s.employeeContributions, c.expected.employeeContributions);
    EXPECT_DOUBLE_EQ(s.incomeTax, c.expected.incomeTax);
    EXPECT_DOUBLE_EQ(s.otherDeductions, c.expected.otherDeductions);
    EXPECT_DOUBLE_EQ(s.net, c.expected.net);
  }
  const PayslipSummary empty = ComputePayslipSummary(PayrollRecord{}, true);
  EXPECT_EQ(empty.net, 0);
}

class VerticalPayroll2025Test : public VerticalPayrollTest {
 protected:
  // Test fixtures are created without arguments, so another month needs a class of its own that
  // passes it to the base.
  VerticalPayroll2025Test() : VerticalPayrollTest(3, 2025) {}
};

// The closed December 2025 (leva, from the archive) and the current January
// 2026 (euro, from the live table).
TEST_F(VerticalPayrollTest, TheSampleCompanyAgainstItsPayslips) {
  CheckAgainstPayslips({{12, 2025, true}, {1, 2026, false}}, "vertical-payroll-2026.png");
}

// The closed February 2025 and the current March.
TEST_F(VerticalPayroll2025Test, TheSampleCompanyAgainstItsPayslips) {
  CheckAgainstPayslips({{2, 2025, true}, {3, 2025, false}}, "vertical-payroll-2025.png");
}

TEST_F(VerticalPayrollTest, ChoicesEmptyTheSheetAndOnlyShowFillsIt) {
  auto form = Open();
  StringGrid& grid = *form->Grid();
  auto* corrected = form->Control<QCheckBox>("ChkUseCorrPayForms");
  ASSERT_GT(grid.RowCount(), 3);  // shown at once
  EXPECT_FALSE(corrected->isEnabled());
  ChooseMonth(*form, 12, 2025);
  EXPECT_TRUE(corrected->isEnabled());
  // An emptied sheet keeps the title row and a blank total row.
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(Column(grid, 1), std::vector<std::string>{""});
  ClickControl(form.get(), "BtnShow");
  ASSERT_GT(grid.RowCount(), 3);
  // Changing whether corrections count makes the shown amounts stale, so the sheet empties until
  // BtnShow is pressed again.
  ClickControl(form.get(), "ChkIncludeCorrections");
  EXPECT_EQ(grid.RowCount(), 2);
  ChooseMonth(*form, 1, 2026);
  EXPECT_FALSE(corrected->isEnabled());

  // A division of employees 1 and 2.
  RecordBuffer record{};
  record[1] = MakeRecordKey();
  TableNewRecordHeader(kTableDivisions, record);
  SetFieldText(record, kDivisionFieldName, "Офис"_cp, record.size());
  SetFieldInt(record, kDivisionFieldEmployer, std::int32_t(employer), 4, record.size());
  ASSERT_TRUE(TableWriteRecord(kTableDivisions, record));
  const std::uint32_t office = GetRecordId(record);
  // Only these two employees get the division's id; the others must stay off the sheet when the
  // division is chosen.
  for (std::uint32_t id : {1u, 2u}) {
    ASSERT_TRUE(TableReadRecord(kTableStaff, id, record));
    SetFieldInt(record, kStaffFieldDivision, std::int32_t(office), 4, record.size());
    ASSERT_TRUE(TableWriteRecord(kTableStaff, record));
  }
  // The division list follows the employer.
  auto* employers = form->Control<QComboBox>("CmbEmployer");
  // The division was written while the form was open and the employer does not change, so no combo
  // signal would come; the handler is called directly to reload the list.
  form->CmbEmployerChange();
  auto* divisions = form->Control<QComboBox>("CmbDivision");
  // The first item, with object 0, stands for any division; the new one follows it.
  ASSERT_EQ(divisions->count(), 2);
  EXPECT_EQ(ItemObject(divisions, 0), 0);
  EXPECT_EQ(ItemObject(divisions, 1), office);
  EXPECT_EQ(ItemObject(employers, 0), employer);
  divisions->setCurrentIndex(1);
  ClickControl(form.get(), "BtnShow");
  EXPECT_EQ(grid.Object(0, 1), 1);
  EXPECT_EQ(grid.Object(0, 2), 2);
  // The titles, the two employees of the division and the total.
  EXPECT_EQ(grid.RowCount(), 4);
}

TEST_F(VerticalPayrollTest, TitleClicksSortAndKeepNumbersAndTotal) {
  auto form = Open();
  StringGrid& grid = *form->Grid();
  const int total = grid.RowCount() - 1;
  const std::string totalNet = grid.Cell(kVpNet, total);
  const std::vector<std::string> numbers = Column(grid, 0);
  const auto click = [&](int col) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(col, 0).center());
  };
  // The clicks go to real pixel positions, so the grid must be wide enough for the clicked titles
  // to lie inside its viewport.
  grid.resize(1200, 800);
  // A first click on a title sorts ascending, a second on the same title turns the order round,
  // and a click on another title starts ascending again.
  click(kVpNet);
  EXPECT_EQ(form->Sort().column, kVpNet);
  EXPECT_FALSE(form->Sort().descending);
  // Compares each employee row with the one above it; the total row stays outside the comparison
  // because it must not take part in the sort.
  for (int row = 2; row < total; ++row)
    EXPECT_LE(ShownAmount(grid, kVpNet, row - 1), ShownAmount(grid, kVpNet, row));
  click(kVpNet);
  EXPECT_TRUE(form->Sort().descending);
  for (int row = 2; row < total; ++row)
    EXPECT_GE(ShownAmount(grid, kVpNet, row - 1), ShownAmount(grid, kVpNet, row));
  click(kVpName);
  EXPECT_FALSE(form->Sort().descending);
  for (int row = 2; row < total; ++row)
    EXPECT_LE(grid.Cell(kVpName, row - 1), grid.Cell(kVpName, row));
  // The running numbers stay 1, 2, 3 down the sheet while the employees move beneath them.
  EXPECT_EQ(Column(grid, 0), numbers);
  EXPECT_EQ(grid.Cell(kVpNet, total), totalNet);
  EXPECT_EQ(grid.Object(0, total), 0);
  // A new sheet starts unsorted.
  ClickControl(form.get(), "BtnShow");
  // Column 0 stands for no chosen order.
  EXPECT_EQ(form->Sort().column, 0);
}

// The print computes the sheet again from the payslips as they are; the
// order its user chose by a title stays.
TEST_F(VerticalPayrollTest, APrintKeepsTheOrderTheUserChose) {
  StartedPrograms programs{sample.path()};
  // The recorder takes the print program's place before the form can start it, so nothing is
  // really printed.
  programs.WriteRecorder(PrintProgramPath());
  auto form = Open();
  StringGrid& grid = *form->Grid();
  const int total = grid.RowCount() - 1;
  grid.resize(1200, 800);
  for (int click = 0; click < 2; ++click)
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(kVpNet, 0).center());
  ASSERT_TRUE(form->Sort().descending);
  // The names are kept because they move with the rows; the running numbers would look the same in
  // any order.
  std::vector<std::string> shown;
  for (int row = 1; row < total; ++row) shown.push_back(grid.Cell(kVpName, row));
  ClickControl(form.get(), "BtnPrint");
  ASSERT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(form->Sort().column, kVpNet);
  EXPECT_TRUE(form->Sort().descending);
  const auto bytes = LoadFileToGlobal(TFVerticalPayroll::JobFile());
  ASSERT_TRUE(bytes);
  const std::vector<std::vector<std::string>> lines =
      DataLines(std::string(bytes->begin(), bytes->end()));
  // One line more than the employees, for the total. The job leaves out the number column, so cell
  // 0 of a line is the name.
  ASSERT_EQ(lines.size(), shown.size() + 1);
  for (std::size_t n = 0; n < shown.size(); ++n) EXPECT_EQ(lines[n][0], shown[n]) << n;
  for (int row = 2; row < total; ++row)
    EXPECT_GE(ShownAmount(grid, kVpNet, row - 1), ShownAmount(grid, kVpNet, row));
}

// The job of the sheet: the header, the titles without their line breaks,
// the types and one line per row with the total last; then the print
// program is started on it and the form closes.
TEST_F(VerticalPayrollTest, PrintingWritesTheJobAndStartsThePrintProgram) {
  // A name with a TAB would shift the printed columns.
  RecordBuffer staff{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 1, staff));
  // Written before the form opens, so the grid is filled with the changed name.
  SetFieldText(staff, kStaffFieldFirstName, "Иван\tX"_cp, staff.size());
  ASSERT_TRUE(TableWriteRecord(kTableStaff, staff));
  StartedPrograms programs{sample.path()};
  programs.WriteRecorder(PrintProgramPath());
  auto form = Open();
  const StringGrid& grid = *form->Grid();
  // Both the number of printed lines, total included, and the index of the total row, since the
  // titles take row 0.
  const int rows = grid.RowCount() - 1;
  ClickControl(form.get(), "BtnPrint");
  // The recorder's text must be the job's path and a line end, with nothing else.
  EXPECT_EQ(programs.StartedWith(), TFVerticalPayroll::JobFile().string() + "\n");
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_TRUE(presenter.MessageTexts().empty());

  const auto bytes = LoadFileToGlobal(TFVerticalPayroll::JobFile());
  ASSERT_TRUE(bytes);
  const std::string text(bytes->begin(), bytes->end());
  const std::string expectedHead =
      std::string("Header:\r\nПримерна фирма ООД\r\nОбобщена ведомост\tЯнуари 2026 г.\r\n"_cp) +
      std::string(
          "Titles:\r\nИме, презиме, фамилия\tНачисления\tОсиг. вн. служител\t"
          "Данък по ЗДДФЛ\tДруги удръжки\tСума за получаване\tОсиг. вн. работодател\r\n"_cp) +
      "Types:\r\nText\tNumber\tNumber\tNumber\tNumber\tNumber\tNumber\r\nData:\r\n";
  EXPECT_NE(text.find(expectedHead), std::string::npos) << Utf8(text);
  // DataLines reads to the end of the text, so the line count below relies on no section following
  // the data.
  EXPECT_EQ(text.find("Footer:"), std::string::npos);
  // One line of seven cells per row, the total last.
  const std::vector<std::vector<std::string>> lines = DataLines(text);
  ASSERT_EQ(lines.size(), std::size_t(rows));
  for (const auto& line : lines) EXPECT_EQ(line.size(), 7u);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix;
  // the TAB in the name has become a space.
  EXPECT_EQ(Utf8(lines.front()[0]).rfind("Иван X ", 0), 0u);
  EXPECT_EQ(lines.back()[0], "");
  // Cell 6 of a line is grid column 7, because the number column is not printed.
  EXPECT_EQ(lines.back()[6], grid.Cell(kVpEmployerContributions, rows));
  EXPECT_NE(lines.back()[6], "");
  // The print program reads it: the header's two lines, every row as wide as
  // the titles.
  const PrintJobReadResult read = ReadPrintJob(TFVerticalPayroll::JobFile());
  ASSERT_TRUE(read.job) << Utf8(read.error);
  EXPECT_EQ(Utf8(read.job->header), "Примерна фирма ООД\nОбобщена ведомост\tЯнуари 2026 г.");
  EXPECT_EQ(read.job->rows.size(), std::size_t(rows));
}

// A job that cannot be written starts nothing: the message names it, the
// form stays open, and the next job that is written is the one started.
TEST_F(VerticalPayrollTest, AJobNotWrittenIsSaidAndNothingStarts) {
  StartedPrograms programs{sample.path()};
  const std::filesystem::path recorder = sample.path() / "recorder";
  programs.WriteRecorder(recorder);
  // Every start is counted before it is recorded.
  {
    // The inner block closes the script before anything runs it; Linux refuses to execute a file
    // that is still open for writing. The script adds its line first and then hands its arguments
    // on to the recorder.
    std::ofstream script(PrintProgramPath(), std::ios::trunc);
    script << "#!/bin/sh\necho started >> '" << (sample.path() / "starts").string() << "'\nexec '"
           << recorder.string() << "' \"$@\"\n";
  }
  // A newly written file has no execute permission, and without it the script could not be
  // started.
  std::filesystem::permissions(PrintProgramPath(), std::filesystem::perms::owner_all);
  const std::filesystem::path job = TFVerticalPayroll::JobFile();
  // Opening a folder for writing fails with EISDIR, which is the error the expected message
  // carries.
  std::filesystem::create_directories(job);  // a folder where the job should be
  auto form = Open();
  ClickControl(form.get(), "BtnPrint");
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{FileNotCreatedMessage(job, EISDIR)});
  EXPECT_TRUE(form->isVisible());
  EXPECT_NE(form->result(), QDialog::Accepted);

  // The folder is empty, so a plain remove clears the path and the second attempt can write the
  // job there.
  std::filesystem::remove(job);
  ClickControl(form.get(), "BtnPrint");
  EXPECT_EQ(programs.StartedWith(), job.string() + "\n");
  // A single line proves that the failed attempt started nothing and the good one started the
  // program once.
  EXPECT_EQ(ReadFileText(sample.path() / "starts"), "started\n");
}
