/*
 * Tests the payslip screen on a generated sample company whose payslips are calculated before each
 * test. Labels and grid cells are compared with texts formatted here from the stored payslips, and
 * the matrix printout with a file written directly by WritePayslipText. Other tests fill a bare
 * grid from payslips built by hand, to reach cases the sample may not contain. The fixture saves
 * and restores the printer settings that the printing test changes.
 */
#include "payroll/main/payslip_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "payroll/main/print/matrix_text.h"
#include "payroll/main/print/payslip_drawing.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/staff_order.h"
#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"

namespace {

class PayslipScreenTest : public ::testing::Test, public WithQtApplication {
 protected:
  PayslipScreenTest()
      : savedPrinter_(CurrentPrinterSettings()), savedDevice_(MatrixPrinterDevice()) {
    // The screen shows stored payslips and calculates none, so they must exist before a form
    // opens.
    sample.RecalcAll();
    BuildStaffIndex();
  }
  ~PayslipScreenTest() override {
    FreeStaffIndex();
    // The settings and the device outlive the test, so they are put back for the tests that
    // follow.
    CurrentPrinterSettings() = savedPrinter_;
    SetMatrixPrinterDevice(savedDevice_);
  }
  static std::string Label(const TFForm& form, const char* name) {
    return ControlText(form.Control<QLabel>(name));
  }
  // Repeats the screen's rule for amounts shown by magnitude, but formats them separately, so the
  // expected text does not come from the code under test.
  static std::string Money(double amount) {
    return std::fabs(amount) > 0.01 ? FormatFixed(amount, 2) : std::string();
  }

  SampleFolder sample{SampleCompanyOptions{12, 3, 2025, 2}};
  ScriptedPresenter presenter;
  // Declared after presenter because it is built from it; members are constructed in the order of
  // declaration.
  ScopedPresenter installed{presenter};
  PrinterSettings savedPrinter_;
  std::filesystem::path savedDevice_;
};

TEST_F(PayslipScreenTest, ShowsAnEmployeeInLevaAndInEuro) {
  ASSERT_TRUE(sample.ok());
  PayrollRecord leva;
  ASSERT_TRUE(SampleFolder::StoredPayslip(2, leva));
  // Without a real total the labels would be empty on both sides and the comparisons would prove
  // little.
  ASSERT_GT(leva.totalAccruals, 0.01);
  PayrollRecord euro = leva;
  // The screen uses the same conversion, so this checks that the converted amounts reach the right
  // labels, not the rate itself.
  ConvertPayslipCurrency(euro, true);

  TFForm form(nullptr, 2);
  // The constructor only fills the list; the employee is chosen and the currency box enabled by
  // the first show event.
  form.show();
  EXPECT_EQ(form.ShownStaff(), 2u);
  EXPECT_EQ(ItemObject(form.Control<QComboBox>("CBStaff"),
                       form.Control<QComboBox>("CBStaff")->currentIndex()),
            2);
  auto* currency = form.Control<QCheckBox>("ChkCurrency");
  EXPECT_TRUE(currency->isChecked());  // a month in leva
  EXPECT_EQ(Label(form, "CurrencyPanel"), "BGN");
  EXPECT_EQ(Label(form, "LblAllPaymentsSum"), Money(leva.totalAccruals));
  EXPECT_EQ(Label(form, "LblSumToPay"), Money(leva.totalAccruals - leva.totalDeductions));
  auto* grid = form.Control<StringGrid>("SGSingleTable");
  // One header row plus the longer of the two item lists.
  EXPECT_EQ(grid->RowCount(), 1 + std::max<int>(leva.accrualCount, leva.deductionCount));
  EXPECT_EQ(grid->Cell(3, 1), FormatFixed(leva.accrualAmounts[0], 2));

  ClickControl(&form, "ChkCurrency");
  EXPECT_EQ(Label(form, "CurrencyPanel"), "EUR");
  EXPECT_EQ(Label(form, "LblAllPaymentsSum"), Money(euro.totalAccruals));
  EXPECT_EQ(Label(form, "LblAllTaxesSum"), Money(euro.totalDeductions));
  EXPECT_EQ(Label(form, "LblSumToPay"), Money(euro.totalAccruals - euro.totalDeductions));
  EXPECT_EQ(grid->Cell(3, 1), FormatFixed(euro.accrualAmounts[0], 2));
  {
    const std::filesystem::path png =
        std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots" / "payslip-screen-euro.png";
    // Saving an image does not create its folder.
    std::filesystem::create_directories(png.parent_path());
    EXPECT_TRUE(form.grab().save(QString::fromStdString(png.string()), "PNG"));
  }

  // Back in leva the texts must match the stored amounts exactly, which would catch amounts
  // converted twice.
  ClickControl(&form, "ChkCurrency");
  EXPECT_EQ(Label(form, "CurrencyPanel"), "BGN");
  EXPECT_EQ(Label(form, "LblAllPaymentsSum"), Money(leva.totalAccruals));
  EXPECT_EQ(grid->Cell(3, 1), FormatFixed(leva.accrualAmounts[0], 2));
}

TEST_F(PayslipScreenTest, TheGridOfAPayslip) {
  ASSERT_TRUE(sample.ok());
  PayrollRecord p;
  // Three accruals for the three quantity formats, checked below as "21.0", "2.5" and "1.50"; the
  // amount of the third is too small to be shown.
  EXPECT_TRUE(AddAccrualItem(10005, 21, 144, p));
  EXPECT_TRUE(AddAccrualItem(10000, 2.5f, 100, p));
  EXPECT_TRUE(AddAccrualItem(10110, 1.5f, 0.004, p));
  // The amounts run from 10 to 14, and only the first item has a quantity, so the others must
  // leave the percent cell empty.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(AddDeductionItem(14100, i == 0 ? 2.5f : 0, 10 + i, p));
  StringGrid grid;
  grid.SetColCount(7);
  grid.SetFixedRows(1);
  FillPayslipGrid(grid, p);
  // Five deductions against three accruals give five rows, plus the header.
  ASSERT_EQ(grid.RowCount(), 6);
  EXPECT_EQ(grid.Cell(0, 5), "5");
  EXPECT_EQ(grid.Cell(2, 1), "21.0");
  EXPECT_EQ(grid.Cell(2, 2), "2.5");
  EXPECT_EQ(grid.Cell(2, 3), "1.50");
  EXPECT_EQ(grid.Cell(3, 3), "");  // below a stotinka
  EXPECT_EQ(grid.Cell(5, 1), "2.500");
  EXPECT_EQ(grid.Cell(5, 2), "");
  EXPECT_EQ(grid.Cell(6, 5), "14.00");
  for (int col = 1; col <= 3; ++col) EXPECT_EQ(grid.Cell(col, 4), "");
  // Filling the used grid with an empty payslip must leave one item row with the old text gone.
  FillPayslipGrid(grid, PayrollRecord{});
  ASSERT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cell(1, 1), "");
}

// An item whose kind is not in the catalogue (a correction posted before
// its kind was made, a kind deleted since) keeps its row, named by its code,
// so that the rows add up to the totals.
TEST_F(PayslipScreenTest, AnItemWithoutAKindKeepsItsRow) {
  ASSERT_TRUE(sample.ok());
  PayrollRecord p;
  EXPECT_TRUE(AddAccrualItem(10000, 20, 2000, p));
  EXPECT_TRUE(AddAccrualItem(10998, 0, 50, p));
  EXPECT_TRUE(AddDeductionItem(14100, 6.58f, 131.60, p));
  EXPECT_TRUE(AddDeductionItem(9999, 0, 7.25, p));
  StringGrid grid;
  grid.SetColCount(7);
  grid.SetFixedRows(1);
  FillPayslipGrid(grid, p);
  ASSERT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.Cell(1, 2), "10998 Неизвестно перо"_cp.view());
  EXPECT_EQ(grid.Cell(3, 2), "50.00");
  EXPECT_EQ(grid.Cell(4, 2), "9999 Неизвестно перо"_cp.view());
  EXPECT_EQ(grid.Cell(6, 2), "7.25");
  // The sums are taken from the cell texts, as a reader of the payslip would add them.
  double accruals = 0, deductions = 0;
  for (int row = 1; row <= 2; ++row) {
    accruals += TextToNumber(grid.Cell(3, row));
    deductions += TextToNumber(grid.Cell(6, row));
  }
  // Compared in cents to avoid inexact doubles: 2000 + 50 gives 205000, and 131.60 + 7.25 gives
  // 13885.
  EXPECT_EQ(MoneyToCents(accruals), 205000);
  EXPECT_EQ(MoneyToCents(deductions), 13885);
}

TEST_F(PayslipScreenTest, PrintsOnTheMatrixPrinter) {
  ASSERT_TRUE(sample.ok());
  TempDir dir;
  // An ordinary file takes the place of the printer port. It is created first; the path without a
  // file further down is expected to fail.
  WriteFileText(dir / "lpt", "");
  SetMatrixPrinterDevice(dir / "lpt");
  CurrentPrinterSettings().target = kPrintToMatrixPrinter;
  CurrentPrinterSettings().pageWidth = 136;
  TFForm form(nullptr, 1);
  form.show();
  ClickControl(&form, "SBPrint");
  EXPECT_TRUE(presenter.MessageTexts().empty());

  RecordBuffer staff{};
  EXPECT_TRUE(TableReadRecord(kTableStaff, 1, staff));
  PayrollRecord p;
  SampleFolder::StoredPayslip(1, p);
  WriteFileText(dir / "expected", "");
  MatrixPrinter expected;
  ASSERT_TRUE(expected.Open(dir / "expected"));
  // The same width as in the settings above, since the two files are compared byte for byte.
  expected.SetLineWidth(136);
  const PayslipLayout& layout = CurrentSalariesConfig().payslipLayout;
  EXPECT_TRUE(
      WritePayslipText(expected, layout.leftMargin, layout.topMargin, 3, 2025, p, staff, true, 0));
  EXPECT_TRUE(expected.Close());
  EXPECT_EQ(ReadFileText(dir / "lpt"), ReadFileText(dir / "expected"));
  // Makes sure that the payslip was really written; two empty files would be equal as well.
  EXPECT_NE(ReadFileText(dir / "lpt").find("\x8D\xA0\xB7"), std::string::npos);  // "Нач" in DOS

  // The form is still open: the device is looked up at each print, so the new path takes effect at
  // the next click.
  SetMatrixPrinterDevice(dir / "none");
  ClickControl(&form, "SBPrint");
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{"Грешка!\r\n"_cp.c_str() + PathToCp1251(dir / "none")});
}

}  // namespace

TEST_F(PayslipScreenTest, TheSecondRecordOfAnEmployeeIsMarked) {
  ASSERT_TRUE(sample.ok());
  // The form is never shown, because the constructor already fills the list.
  TFForm form(nullptr, 5);
  auto* staff = form.Control<QComboBox>("CBStaff");
  // Records 5 and 6 of the sample are linked, and only the one with the higher id may carry the
  // mark.
  for (const auto& [id, marked] : {std::pair{5u, false}, std::pair{6u, true}}) {
    const int index = FindItemObject(staff, id);
    ASSERT_GE(index, 0) << id;
    EXPECT_EQ(staff->itemText(index).endsWith(QString::fromUtf8(" (2 з.)")), marked) << id;
  }
}
