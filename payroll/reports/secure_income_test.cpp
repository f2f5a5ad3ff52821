/*
 * Checks the insurable income grid, its dialog and its print job on a sample company whose
 * archived December 2025 is in leva and whose current January 2026 is in euro. The fixture works
 * out each employee's sums a second time straight from the payslips: Month does one month, Period
 * adds the two, and Shown turns the result into the text a cell should hold. Open gives a dialog
 * that already covers both months. Tests of the calculation alone pass a bare StringGrid to
 * ComputeInsurableIncomeGrid instead.
 */
#include "payroll/reports/secure_income.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "payroll/engine/contributions.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/statutory.h"
#include "payroll/engine/working_days.h"
#include "payroll/reports/changeover_sample.h"
#include "payroll/reports/employer_payments.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "programs/tolvex/tolvex_layout.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/records/calendar_fields.h"
#include "shared/records/codec.h"
#include "shared/records/staff_index.h"
#include "shared/records/staff_order.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/grid_print_job.h"
#include "testsupport/form_testing.h"
#include "testsupport/pdf_words.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"

namespace {

// Cells hold code page 1251 text while the literals here are UTF-8, so Cyrillic text must pass
// through this before it is compared.
std::string Utf8(std::string_view text1251) {
  return cp1251::ToUtf8(text1251);
}

// An amount below one cent is expected as an empty cell: 12.5 gives "12.50", 0.004 gives "".
std::string Shown(double amount) {
  return std::fabs(amount) >= 0.01 ? StrPrintf("%.2f", amount) : std::string();
}

// The sample company of January 2026 with December 2025 closed and
// archived.
class SecureIncomeTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    // The payslips are recalculated before any test reads them, and the staff index is loaded
    // before a grid is computed.
    sample.RecalcAll();
    LoadStaffIndex();
    savedPrinter_ = CurrentPrinterSettings();
    SetDefaultPrinterSettings(CurrentPrinterSettings());
  }
  void TearDown() override {
    FreeStaffIndex();
    // The settings are reached through a reference and outlive the test, so the saved copy is put
    // back for the tests that follow.
    CurrentPrinterSettings() = savedPrinter_;
  }

  // One month of the employee in the currency: the capped insurable amount,
  // the reduced minimum and the base.
  static InsurableIncomeSums Month(std::uint32_t id, int month, int year, bool euro) {
    PayrollRecord payslip;
    RecordBuffer staff{};
    // Testing the year is enough to choose the source, as December 2025 is the only closed month
    // the tests ask for.
    if (year == 2025 ? !ReadArchivedPayroll(id, month, year, payslip)
                     : !SampleFolder::StoredPayslip(id, payslip))
      return {};
    // January takes the Staff record from the current table, and so does December when the archive
    // holds none.
    if (year != 2025 || !ReadArchivedRecord(kTableStaff, id, month, year, staff)) {
      EXPECT_TRUE(TableReadRecord(kTableStaff, id, staff));
    }
    // Leaves an amount alone when the month is already in the wanted currency, and otherwise
    // converts it towards that currency.
    const auto convert = [&](double v) {
      return euro == IsEuroPeriod(month, year) ? v : euro ? LevToEuro(v) : EuroToLev(v);
    };
    InsurableIncomeSums sums;
    // Both sides are converted before they are compared, as in the report. No check for a missing
    // maximum is made, so this relies on the sample months having one.
    sums.insurable = std::min(convert(SumAccrualGroupNet(4, payslip, month, year)),
                              convert(GetMaxInsurableIncome(month, year)));
    const int days = WorkingDaysInMonth(month, year);
    if (days > 0)
      sums.reducedMinimum = RoundMoney(CountWorkedDays(payslip, month, year, staff) *
                                       convert(GetMinInsurableIncome(staff, month, year)) / days);
    // Only now may the payslip itself change currency, since SumAccrualGroupNet above had to read
    // it in the month's own.
    if (euro != IsEuroPeriod(month, year)) ConvertPayslipCurrency(payslip, euro);
    sums.base = payslip.insurableIncome;
    return sums;
  }
  static InsurableIncomeSums Period(std::uint32_t id, bool euro) {
    // Each month arrives already converted. At the fixed rate of 1.95583, 1955.83 leva in December
    // and 1000 euro in January make 2000 euro.
    const InsurableIncomeSums a = Month(id, 12, 2025, euro), b = Month(id, 1, 2026, euro);
    return {a.insurable + b.insurable, a.reducedMinimum + b.reducedMinimum, a.base + b.base};
  }

  std::unique_ptr<TFSecureIn> Open() {
    auto form = std::make_unique<TFSecureIn>(nullptr);
    auto* from = form->Control<QComboBox>("CmbFromMonth");
    // The dialog opens on the current month at both ends; moving the start one item back makes it
    // December 2025 and, through the connected signal, refills the grid.
    from->setCurrentIndex(from->count() - 2);
    return form;
  }
  // Finds the row by the RecordId kept as the object of column 0, so it does not depend on the
  // order of the rows. Returns -1 when the employee is not listed.
  static int RowOf(const StringGrid& grid, std::uint32_t id) {
    for (int row = 1; row < grid.RowCount(); ++row)
      if (grid.Object(0, row) == id) return row;
    return -1;
  }

  SampleFolder sample{ChangeoverSampleOptions()};
  ScriptedPresenter presenter;
  // Declared after the presenter because members are built in order of declaration and this one
  // needs it.
  ScopedPresenter scoped{presenter};
  PrinterSettings savedPrinter_;
};

}  // namespace

TEST_F(SecureIncomeTest, CreatedForTheCurrentMonthInEuro) {
  TFSecureIn form(nullptr);
  auto* from = form.Control<QComboBox>("CmbFromMonth");
  ASSERT_EQ(from->count(), 100);
  // A month item carries year * 32 + month, here 64833. December 2025 would be 64812, so the
  // values rise with time.
  EXPECT_EQ(ItemObject(from, 99), 2026 * 32 + 1);
  EXPECT_EQ(form.Control<QComboBox>("CmbToMonth")->currentIndex(), 99);
  EXPECT_FALSE(form.Control<QCheckBox>("ChkCurrency")->isChecked());
  EXPECT_TRUE(form.Control<QCheckBox>("ChkShowDeleted")->isChecked());
  EXPECT_FALSE(form.Control<QCheckBox>("ChkUseCorrPayForms")->isChecked());
  EXPECT_EQ(form.Control<QLabel>("CurrencyPanel")->text(), "EUR");
  const StringGrid& grid = *form.Grid();
  ASSERT_EQ(grid.ColCount(), kSiColumns);
  EXPECT_EQ(Utf8(grid.Cell(kSiBase, 0)), "Сума, върху|която се|пресмятат|осиг. вноски");
  // More than three rows means the titles, at least two employees and the total.
  EXPECT_GT(grid.RowCount(), 3);
  ShowSecureIncome(nullptr, nullptr);  // no grid: nothing
  form.show();
  const auto folder = std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(form.grab().save(QString::fromStdString((folder / "secure-income.png").string())));
  EXPECT_TRUE(presenter.shown().empty());
}

// December 2025 in leva and January 2026 in euro, each month converted
// before it is added; the difference of columns 3 and 5; a total row
// without the reduced minimum.
TEST_F(SecureIncomeTest, TwoMonthsAcrossTheChangeoverInEitherCurrency) {
  auto form = Open();
  const StringGrid& grid = *form->Grid();
  // Euro comes first because the dialog opens in euro; the single click then switches it to leva
  // for the second pass.
  for (const bool euro : {true, false}) {
    SCOPED_TRACE(euro);
    if (!euro) ClickControl(form.get(), "ChkCurrency");
    double insurable = 0, base = 0;
    for (std::uint32_t id = 1; id <= 12; ++id) {
      SCOPED_TRACE(id);
      const int row = RowOf(grid, id);
      ASSERT_GT(row, 0);
      const InsurableIncomeSums sums = Period(id, euro);
      EXPECT_EQ(grid.Cell(kSiInsurable, row), Shown(sums.insurable));
      EXPECT_EQ(grid.Cell(kSiReducedMinimum, row), Shown(sums.reducedMinimum));
      EXPECT_EQ(grid.Cell(kSiBase, row), Shown(sums.base));
      EXPECT_EQ(grid.Cell(kSiDifference, row), Shown(sums.insurable - sums.base));
      // The expected total is built from the cell texts, as the report does it. Two rows of 1.004
      // show 1.00 each and total 2.00, where the full sums would give 2.01.
      insurable += TextToNumber(grid.Cell(kSiInsurable, row));
      base += TextToNumber(grid.Cell(kSiBase, row));
    }
    const int total = grid.RowCount() - 1;
    // Row 0 holds the titles and rows 1 to 12 the employees, so the total is row 13.
    ASSERT_EQ(total, 13);
    // The total row carries no RecordId, which keeps RowOf from taking it for an employee.
    EXPECT_EQ(grid.Object(0, total), 0);
    EXPECT_EQ(grid.Cell(kSiInsurable, total), Shown(insurable));
    EXPECT_EQ(grid.Cell(kSiBase, total), Shown(base));
    EXPECT_EQ(grid.Cell(kSiReducedMinimum, total), "");
  }
  // The base is not the two months simply added.
  PayrollRecord december, january;
  // Adding the stored figures as they are would mix leva with euro; the cell must differ from that
  // sum.
  ASSERT_TRUE(ReadArchivedPayroll(1, 12, 2025, december));
  ASSERT_TRUE(SampleFolder::StoredPayslip(1, january));
  EXPECT_NE(grid.Cell(kSiBase, RowOf(grid, 1)),
            Shown(december.insurableIncome + january.insurableIncome));
}

// A month marked all off: its reduced minimum is 0, never "nan" or "inf".
TEST_F(SecureIncomeTest, AMonthWithoutWorkingDaysAddsNoReducedMinimum) {
  // Changes the calendar before the grid is computed, so that the month has no days to divide by.
  MarkMonthAllOff(12, 2025);
  StringGrid grid;
  grid.SetColCount(kSiColumns);
  grid.SetRowCount(2);
  grid.SetFixedRows(1);
  ComputeInsurableIncomeGrid(grid, 0, 12, 2025, 12, 2025, false, true, true);
  ASSERT_GT(grid.RowCount(), 2);
  for (int row = 1; row < grid.RowCount(); ++row)
    for (int col = kSiInsurable; col < kSiColumns; ++col) {
      EXPECT_EQ(grid.Cell(col, row).find("nan"), std::string::npos);
      EXPECT_EQ(grid.Cell(col, row).find("inf"), std::string::npos);
    }
  EXPECT_EQ(grid.Cell(kSiReducedMinimum, 1), "");
  // The insurable amount is still there, which shows that row 1 is a real employee and not the
  // blank starting row.
  EXPECT_NE(grid.Cell(kSiInsurable, 1), "");
}

// Leavers only when shown, with their mark; a single row has no total; a
// period ending after the current month stops there; from after to leaves
// the grid as it was.
TEST_F(SecureIncomeTest, LeaversSingleRowsAndPeriods) {
  RecordBuffer r{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 3, r));
  // The mark has to be in the table before the dialog is created, since the constructor already
  // fills the grid.
  r[0] |= kRecordDeleted;
  ASSERT_TRUE(TableWriteRecord(kTableStaff, r));
  auto form = Open();
  const StringGrid& grid = *form->Grid();
  ASSERT_GT(RowOf(grid, 3), 0);
  EXPECT_TRUE(Utf8(grid.Cell(kSiName, RowOf(grid, 3))).ends_with(" (нап.)"));
  ClickControl(form.get(), "ChkShowDeleted");
  EXPECT_LT(RowOf(grid, 3), 0);

  StringGrid one;
  one.SetColCount(kSiColumns);
  one.SetRowCount(2);
  one.SetFixedRows(1);
  // January to March 2026 ends with January, the current month.
  ComputeInsurableIncomeGrid(one, 0, 1, 2026, 3, 2026, false, true, true);
  // Only January is expected, although the call asked for three months.
  EXPECT_EQ(one.Cell(kSiInsurable, RowOf(one, 1)), Shown(Month(1, 1, 2026, true).insurable));

  auto* from = form->Control<QComboBox>("CmbFromMonth");
  auto* to = form->Control<QComboBox>("CmbToMonth");
  // Start and end are both January now. Moving the end back to December below puts the start after
  // the end, so the change handler returns before it touches the grid.
  from->setCurrentIndex(from->count() - 1);
  const int rows = grid.RowCount();
  const std::string name = grid.Cell(kSiName, 1), amount = grid.Cell(kSiInsurable, 1);
  to->setCurrentIndex(to->count() - 2);
  EXPECT_EQ(grid.RowCount(), rows);
  EXPECT_EQ(grid.Cell(kSiName, 1), name);
  EXPECT_EQ(grid.Cell(kSiInsurable, 1), amount);

  // A single employee: no total row.
  for (int n = 0; n < TableRecordCount(kTableStaff); ++n) {
    // Marks everyone but employee 1 as deleted, so that a run without leavers keeps a single row.
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    if (id == 1) continue;
    ASSERT_TRUE(TableReadRecord(kTableStaff, id, r));
    r[0] |= kRecordDeleted;
    ASSERT_TRUE(TableWriteRecord(kTableStaff, r));
  }
  ComputeInsurableIncomeGrid(one, 0, 1, 2026, 1, 2026, false, false, true);
  // The titles and one employee; a total would make it three rows. The grid also had more rows
  // from the earlier run, so this shows that it shrinks.
  EXPECT_EQ(one.RowCount(), 2);
  EXPECT_EQ(one.Object(0, 1), 1);
}

TEST_F(SecureIncomeTest, PrintingHandsAWholeJobToThePrintProgram) {
  StartedPrograms programs{sample.path()};
  // A recorder takes the place of the print program, so the test can read what it was started
  // with.
  programs.WriteRecorder(PrintProgramPath());
  auto form = Open();
  form->show();
  const std::filesystem::path job = TFSecureIn::JobFile();
  ClickControl(form.get(), "BtnPrint");
  EXPECT_EQ(programs.StartedWith(), job.string() + "\n");
  // The dialog is accepted only after the job was handed over, so this result confirms the success
  // as well.
  EXPECT_EQ(form->result(), QDialog::Accepted);
  const PrintJobReadResult read = ReadPrintJob(job);
  ASSERT_TRUE(read.job) << Utf8(read.error);
  EXPECT_EQ(Utf8(read.job->header), "Осигурителни доходи\tДекември 2025 - Януари 2026 г.");
  // Six titles for seven columns: the first column is left out, so index 2 is the insurable
  // column. The bars of its title have become spaces.
  ASSERT_EQ(read.job->titles.size(), 6u);
  EXPECT_EQ(Utf8(read.job->titles[2]), "Осиг. сума (пресм. от фиша)");

  // The printed page shows the names and the total.
  const std::filesystem::path pdf = sample.path() / "secure.pdf";
  ASSERT_TRUE(PrintJobToPdf(*read.job, pdf));
  std::string words;
  // The words are joined by single spaces so that a title or name of several words can be found as
  // one text.
  for (const PdfPage& page : ReadPdfPages(pdf))
    for (const PdfWord& word : page.words) words += word.text + " ";
  EXPECT_NE(words.find("Осигурителни доходи"), std::string::npos) << words;
  EXPECT_NE(words.find(Utf8(form->Grid()->Cell(kSiName, 1))), std::string::npos) << words;
  EXPECT_NE(words.find(form->Grid()->Cell(kSiInsurable, form->Grid()->RowCount() - 1)),
            std::string::npos);
}
