/*
 * Drives the income statement window on a sample company and compares what it shows and prints
 * with the payslips themselves. The fixture calculates the payslips and puts a scripted presenter
 * in place of real dialogs, so an answer must be queued before the click that asks for it. Choices
 * go through the same signals a user would raise. Printed output is read back from a PDF file or
 * from a plain file standing in for the matrix printer.
 */
#include "payroll/main/income_statement_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/engine/month_archives.h"
#include "payroll/main/print/matrix_text.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/staff_fields.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/qt_text.h"
#include "testsupport/form_testing.h"
#include "testsupport/pdf_words.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"

namespace {

// The sample company of March 2025 with January and February closed and
// archived, every payslip calculated.
class IncomeStatementFormTest : public ::testing::Test, public WithQtApplication {
 protected:
  // The printer settings and the matrix device are shared by the whole process, so they are copied
  // before a test alters them.
  IncomeStatementFormTest()
      : savedPrinter_(CurrentPrinterSettings()), savedDevice_(MatrixPrinterDevice()) {}
  // The report settings are reset as well, because the form sets the shared report font when it
  // opens and when it prints.
  ~IncomeStatementFormTest() override {
    CurrentPrinterSettings() = savedPrinter_;
    SetMatrixPrinterDevice(savedDevice_);
    ResetReportSettings();
  }
  // The default printer settings give the A4 page that the size check relies on, whatever the
  // settings were before.
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    sample.RecalcAll();
    SetDefaultPrinterSettings(CurrentPrinterSettings());
    employer = TableRecordIdAt(kTableEmployers, 0);
  }
  // Selects the entry with the given value. setCurrentIndex alone does not emit activated, the
  // signal the form listens to, so it is emitted by hand. A missing entry fails the test but ends
  // only this helper.
  static void Choose(TFEmplInc& form, const char* name, std::int64_t object) {
    auto* combo = form.Control<QComboBox>(name);
    const int index = FindItemObject(combo, object);
    ASSERT_GE(index, 0) << name << " " << object;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  // March is the open month, so its payslip comes from the stored table; earlier months are read
  // from their 2025 archives.
  static PayrollRecord PayslipOf(std::uint32_t id, int month) {
    PayrollRecord p;
    if (month == 3)
      EXPECT_TRUE(SampleFolder::StoredPayslip(id, p));
    else
      EXPECT_TRUE(ReadArchivedPayroll(id, month, 2025, p));
    return p;
  }

  SampleFolder sample{SampleCompanyOptions{12, 3, 2025, 2}};
  ScriptedPresenter presenter;
  // Declared after the presenter it installs, so it is destroyed first.
  ScopedPresenter installed{presenter};
  std::uint32_t employer = 0;
  PrinterSettings savedPrinter_;
  std::filesystem::path savedDevice_;
};

}  // namespace

TEST_F(IncomeStatementFormTest, OpensOnTheGivenEmployeeForTheCurrentMonth) {
  TFEmplInc form(nullptr, 3, employer);
  form.show();
  EXPECT_EQ(form.Employee(), 3u);
  EXPECT_EQ(ControlTextOf(&form, "CmbFromMonth"), "Март 2025 г."_cp.view());
  EXPECT_EQ(form.Control<QComboBox>("CmbFromMonth")->count(), 3);    // January to March
  EXPECT_TRUE(form.Control<QCheckBox>("ChkCurrency")->isChecked());  // leva in 2025
  EXPECT_EQ(ControlTextOf(&form, "CurrencyPanel"), "BGN");
  EXPECT_FALSE(form.Control<QWidget>("BtnCreate")->isVisible());
  // A period of one month is labelled with that month alone; a longer one shows both ends, as the
  // PDF test checks.
  EXPECT_EQ(form.Table().RowLabel(2), "за 03.2025"_cp.view());
  // An A4 page of the print settings at the screen's resolution.
  EXPECT_EQ(form.PageWidth(), form.PaintBox1()->logicalDpiX() * 21000 / 2540);
  // The 8 is the gap between the pages, kPageGap in the form.
  EXPECT_EQ(form.PaintBox2()->y(), form.PaintBox1()->y() + form.PageHeight() + 8);

  // An employee the window was not opened on: the first of the list.
  TFEmplInc other(nullptr, 999, employer);
  EXPECT_EQ(other.Employee(), std::uint32_t(ItemObject(other.Control<QComboBox>("CBStaff"), 0)));
}

TEST_F(IncomeStatementFormTest, TheMonthsAndTheCurrencyRebuildTheStatement) {
  TFEmplInc form(nullptr, 1, employer);
  form.show();
  // The value of a month entry is the year times 256 plus the month, so January 2025 is 518401.
  Choose(form, "CmbFromMonth", 2025 * 256 + 1);
  EXPECT_EQ(form.Table().Columns().size(), 2u);
  ClickControl(&form, "ChkAllMonths");
  // The two columns of the plain statement are joined by one for each month from January to March,
  // 2 + 3 = 5, which puts March at index 4.
  ASSERT_EQ(form.Table().Columns().size(), 5u);
  EXPECT_EQ(form.Table().Columns()[4].title, "03.2025");
  const int accruals = form.Table().FindRow(kRecapItemSection, kRecapAccruals);
  ASSERT_GE(accruals, 0);
  double all = 0;
  // The expected total is added up from the payslips and not taken from the table, so the check
  // does not depend on the report's own sums.
  for (int month = 1; month <= 3; ++month) all += PayslipOf(1, month).totalAccruals;
  EXPECT_NEAR(form.Table().Amount(accruals, 0), all, 0.005);

  // The box starts checked for 2025, so this click clears it and turns the statement to euro.
  ClickControl(&form, "ChkCurrency");
  EXPECT_EQ(ControlTextOf(&form, "CurrencyPanel"), "EUR");
  // The click built the table again, so the row is looked up anew and the earlier index is not
  // reused.
  const int euroRow = form.Table().FindRow(kRecapItemSection, kRecapAccruals);
  // One euro is 1.95583 leva. The tolerance is wider than for leva to leave room for rounding in
  // the conversion.
  EXPECT_NEAR(form.Table().Amount(euroRow, 0), all / 1.95583, 0.05);

  // Another employee from the list.
  Choose(form, "CBStaff", 2);
  EXPECT_EQ(form.Employee(), 2u);
  EXPECT_NE(form.Table().RowLabel(1).find(TableGetFieldText(kTableStaff, 2, kStaffFieldLastName)),
            std::string::npos);
}

TEST_F(IncomeStatementFormTest, PrintsIntoAPdfFileWithTheSumsOfThePayslips) {
  CurrentPrinterSettings().target = kPrintToOtherPrinter;
  // The name means "no such printer", so the output goes to the file named in the answer to the
  // print dialog.
  CurrentPrinterSettings().printerName.assign("Няма такъв принтер"_cp);
  TFEmplInc form(nullptr, 1, employer);
  form.show();
  Choose(form, "CmbFromMonth", 2025 * 256 + 1);
  ClickControl(&form, "ChkAllMonths");
  TempDir dir;
  const auto pdf = dir / "statement.pdf";
  PrintDialogRequest answer;
  answer.outputFile = PathToCp1251(pdf);
  presenter.AnswerPrint(answer);
  ClickControl(&form, "BtnPrint");
  const ScriptedPresenter::Shown* asked = presenter.Last(ScriptedPresenter::Kind::Print);
  ASSERT_NE(asked, nullptr);
  EXPECT_TRUE(asked->print.pageRangeEnabled);
  EXPECT_TRUE(presenter.MessageTexts().empty());

  const std::vector<PdfPage> pages = ReadPdfPages(pdf);
  // The last page offered in the dialog has to match the number of pages really written.
  ASSERT_EQ(int(pages.size()), asked->print.maxPage);
  std::string words;
  // The space after each word lets the sums below be searched for with a space on both sides, so
  // 150.00 is not found inside 1150.00.
  for (const PdfWord& w : pages[0].words) words += w.text + " ";
  EXPECT_NE(words.find("Справка за доходите на"), std::string::npos) << words;
  EXPECT_NE(words.find("за периода 01.2025 - 03.2025"), std::string::npos) << words;
  for (const char* title : {"01.2025", "02.2025", "03.2025"})
    EXPECT_NE(words.find(title), std::string::npos) << title;
  double all = 0;
  for (int month = 1; month <= 3; ++month) {
    const double accruals = PayslipOf(1, month).totalAccruals;
    EXPECT_NE(words.find(StrPrintf(" %.2f ", accruals)), std::string::npos) << month;
    all += accruals;
  }
  EXPECT_NE(words.find(StrPrintf(" %.2f ", all)), std::string::npos) << words;
  // The statement is built again for the screen.
  EXPECT_EQ(form.Table().Columns().size(), 5u);
}

TEST_F(IncomeStatementFormTest, AFailedPrintIsToldAndTheMatrixPrinterPrintsTextPages) {
  CurrentPrinterSettings().target = kPrintToOtherPrinter;
  CurrentPrinterSettings().printerName.assign("Няма такъв принтер"_cp);
  TempDir dir;
  // A plain file stands where the output path expects a folder, so the PDF cannot be created.
  WriteFileText(dir / "file", "");
  TFEmplInc form(nullptr, 1, employer);
  form.show();
  PrintDialogRequest answer;
  answer.outputFile = PathToCp1251(dir / "file" / "statement.pdf");  // under a plain file
  presenter.AnswerPrint(answer);
  ClickControl(&form, "BtnPrint");
  // The whole list is compared, so the failure must be told exactly once and with nothing else.
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{"Грешка при отпечатване на документа !"_cp.c_str()});

  // Forgets the failed print, so that the first form shown afterwards is the one checked below.
  presenter.Clear();
  // An empty file takes the place of the printer device and collects what is sent to it.
  WriteFileText(dir / "lpt", "");
  SetMatrixPrinterDevice(dir / "lpt");
  // The form is still open: its print handler reads the target at each click, so the change takes
  // effect without opening it again.
  CurrentPrinterSettings().target = kPrintToMatrixPrinter;
  CurrentPrinterSettings().pageWidth = 136;
  CurrentPrinterSettings().pageHeight = 60;
  // The preview is modal, so the press of its print button is queued before the click that opens
  // it.
  presenter.AnswerForm([](QDialog& dialog) { ClickControl(&dialog, "BPrint"); });
  ClickControl(&form, "BtnPrint");
  ASSERT_FALSE(presenter.shown().empty());
  EXPECT_EQ(presenter.shown()[0].form, "FPrintPages");
  const std::string printed = ReadFileText(dir / "lpt");
  // The period of the subtitle (the letters go in the printer's code page).
  EXPECT_NE(printed.find(" 03.2025"), std::string::npos) << printed;
}
