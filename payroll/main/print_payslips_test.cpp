#include "payroll/main/print_payslips.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "payroll/engine/payslip.h"
#include "payroll/engine/recalc.h"
#include "payroll/main/main_window.h"
#include "payroll/main/print/drawing.h"
#include "payroll/main/print/payslip_drawing.h"
#include "payroll/main/print/payslip_pages.h"
#include "payroll/reports/select_month.h"
#include "payroll/sample/sample_company.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"
#include "shared/ui/form_testing.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/scripted_presenter.h"
#include "testsupport/data_folder.h"
#include "testsupport/pdf_words.h"

namespace {

std::string Utf8(std::string_view text1251) {
  return cp1251::ToUtf8(text1251);
}

double PixelsToPoints(int pixels) {
  return pixels * 72.0 / kPayslipPrintDpi;
}

// The sample company's month with the main window running on it and every
// payslip calculated.
class PrintAllPayslipsTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    CloseAllTables();
    SampleCompanyOptions options;
    options.month = 3;
    options.year = 2025;
    ASSERT_TRUE(WriteSampleCompany(options));
    window_ = std::make_unique<TFMain>();
    window_->FormCreate();
    Pump();
    WaitRecalcIdle();
    Pump();
    presenter.Clear();
  }
  void TearDown() override {
    if (window_) window_->FormClose();
    window_.reset();
    CloseAllTables();
  }
  static void Pump() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }

  // "Отпечатване на фишовете..." with the month picker confirmed and the
  // print dialog answered.
  void PrintFromMenu(std::optional<PrintDialogRequest> answer) {
    presenter.AnswerForm([](QDialog& form) { ClickControl(&form, "BtnOk"); });
    presenter.AnswerPrint(std::move(answer));
    window_->Action("NFormPrint")->trigger();
    Pump();
  }
  PrintDialogRequest ToFile(const std::filesystem::path& pdf) const {
    PrintDialogRequest answer;
    answer.outputFile = PathToCp1251(pdf);
    return answer;
  }

  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
  std::unique_ptr<TFMain> window_;
};

// What the test knows of one printed employee.
struct Expected {
  std::string number;              // Staff field 100 (UTF-8)
  std::vector<std::string> names;  // fields 110, 120, 130
  std::string net;                 // net pay, two decimals
  int lines = 0;                   // the lines of the payslip with the spare line
  int fitLines = 0;                // the lines it takes when the page is filled
  int page = 0;                    // where the layout puts it
  int top = 0;                     // in printer pixels
};

// The employees of the staff order with a payslip to print, in order.
std::vector<Expected> PrintedEmployees() {
  std::vector<Expected> out;
  for (std::uint32_t id : GetStaffOrder()) {
    if (!StaffMatchesCurrentFilter(id)) continue;
    RecordBuffer stored{}, staff{}, salData{};
    if (!TableReadRecord(kTablePayslips, id, stored)) continue;
    PayrollRecord payslip;
    UnpackPayroll(payslip, stored);
    if (payslip.accrualCount == 0 && payslip.deductionCount == 0) continue;
    EXPECT_TRUE(TableReadRecord(kTableStaff, id, staff));
    TableReadRecord(kTablePayrollData, id, salData);
    Expected e;
    e.number = Utf8(GetFieldText(staff, 100));
    for (std::int16_t tag : {110, 120, 130}) e.names.push_back(Utf8(GetFieldText(staff, tag)));
    e.net = FormatFixed(payslip.totalAccruals - payslip.totalDeductions, 2);
    const bool positionLine = GetFieldInt(staff, 200, 4) != 0 || !GetFieldText(staff, 230).empty();
    e.lines = 2 + 12 + std::max({int(payslip.accrualCount), int(payslip.deductionCount), 1}) +
              (positionLine ? 1 : 0) + 1;
    e.fitLines = e.lines + (ParseDouble(GetFieldText(salData, 10200)).value_or(0) >= 0.01 ? 1 : 0);
    out.push_back(e);
  }
  return out;
}

// The line height and the width of a blank of a layout font on the printed
// page, in printer pixels.
struct FontMeasures {
  int lineHeight = 0;
  int blank = 0;
};
FontMeasures MeasureFont(const LayoutFont& font) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(kPayslipPrintDpi);
  QPainter painter(&writer);
  SelectedGdiObject saved;
  SelectNewFont(painter, saved, font.face.str(), font.size, font.style);
  const FontMeasures measures{LineHeight(painter), TextWidth(painter, " ")};
  RestoreFont(painter, saved);
  return measures;
}

// Words of a page on the line of `at` (same top), left to right.
std::vector<const PdfWord*> LineOf(const PdfPage& page, const PdfWord& at) {
  std::vector<const PdfWord*> line;
  for (const PdfWord& w : page.words)
    if (std::fabs(w.yMin - at.yMin) < 0.5) line.push_back(&w);
  std::sort(line.begin(), line.end(),
            [](const PdfWord* a, const PdfWord* b) { return a->xMin < b->xMin; });
  return line;
}

TEST_F(PrintAllPayslipsTest, TheMonthPrintedToOnePdfSeveralToAPage) {
  PayslipLayout& layout = CurrentSalariesConfig().payslipLayout;
  layout.leftMargin = 10;
  layout.topMargin = 12;
  layout.blankLines = 2;
  const auto pdf = dir / "payslips.pdf";

  PrintFromMenu(ToFile(pdf));

  ASSERT_TRUE(presenter.MessageTexts().empty()) << presenter.MessageTexts().front();
  const auto* shown = presenter.Last(ScriptedPresenter::Kind::Print);
  ASSERT_NE(shown, nullptr);
  const PrintDialogRequest& request = shown->print;
  EXPECT_TRUE(request.pageRangeEnabled);
  EXPECT_EQ(request.minPage, 1);
  EXPECT_EQ(request.fromPage, 1);
  EXPECT_EQ(request.toPage, request.maxPage);
  const std::vector<PdfPage> pages = ReadPdfPages(pdf);
  ASSERT_EQ(int(pages.size()), request.maxPage);

  {
    const auto png = std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots" /
                     "payslips-sample-company-page1.png";
    std::filesystem::create_directories(png.parent_path());
    std::filesystem::remove(png);
    EXPECT_TRUE(RenderPdfPage(pdf, 1, 100, png));
  }

  // Where the layout puts every payslip: each one below the one before with
  // the blank lines between them, the next page when it would not fit, and
  // two lines for the page number on every page after the first.
  std::vector<Expected> employees = PrintedEmployees();
  ASSERT_EQ(employees.size(), 12u);
  QPrinter printer;
  SetUpPayslipPrinter(printer, CurrentPrinterSettings(), PathToCp1251(pdf));
  const DeviceCaps caps = GetDeviceCaps(printer);
  const int lh = MeasureFont(layout.mainFont).lineHeight;
  const int nlh = MeasureFont(layout.namesFont).lineHeight;
  const int left = MarginPixels(caps.logPixelsX, layout.leftMargin);
  const int top = MarginPixels(caps.logPixelsY, layout.topMargin);
  const int pageLines = (caps.vertRes - top) / lh;
  int page = 0, used = 0, y = top;
  for (std::size_t k = 0; k < employees.size(); ++k) {
    Expected& e = employees[k];
    if (k == 0) {
      used = e.fitLines;
    } else if (used + layout.blankLines + e.fitLines > pageLines) {
      ++page;
      used = e.fitLines + 2;
      y = top + 2 * lh;
    } else {
      used += layout.blankLines + e.fitLines;
      y += (employees[k - 1].lines - 1) * lh + nlh + layout.blankLines * lh;
    }
    e.page = page;
    e.top = y;
  }
  const int lastPage = used + 6 > pageLines ? page + 1 : page;
  ASSERT_EQ(int(pages.size()), lastPage + 1);
  EXPECT_GT(employees.size(), pages.size()) << "several payslips to a page";

  // Each name once, on its page, at its place; its net pay on its row,
  // right-aligned in the table like the currency of the deductions.
  std::vector<double> offsets;
  int netRows = 0;
  for (const PdfPage& p : pages)
    for (const PdfWord& w : p.words) netRows += w.text == Utf8("получаване"_cp);
  EXPECT_EQ(netRows, int(employees.size()));
  for (std::size_t k = 0; k < employees.size(); ++k) {
    const Expected& e = employees[k];
    SCOPED_TRACE(e.number);
    const PdfWord* name = nullptr;
    int found = 0, foundPage = -1;
    for (std::size_t n = 0; n < pages.size(); ++n)
      for (const PdfWord& w : pages[n].words)
        if (w.text == e.number) {
          ++found;
          name = &w;
          foundPage = int(n);
        }
    ASSERT_EQ(found, 1);
    ASSERT_EQ(foundPage, e.page);
    const PdfPage& onPage = pages[std::size_t(foundPage)];
    const auto nameLine = LineOf(onPage, *name);
    ASSERT_EQ(nameLine.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(nameLine[i + 1]->text, e.names[i]);
    EXPECT_NEAR(name->xMin, PixelsToPoints(left + MeasureFont(layout.mainFont).blank), 1.0);
    offsets.push_back(name->yMin - PixelsToPoints(e.top));

    // The payslip's words: below its name, above the next name of the page.
    const double below = name->yMin;
    double above = onPage.height;
    if (k + 1 < employees.size() && employees[k + 1].page == e.page)
      above = PixelsToPoints(employees[k + 1].top);
    const PdfWord* netLabel = nullptr;
    const PdfWord* currency = nullptr;
    for (const PdfWord& w : onPage.words) {
      if (w.yMin <= below || w.yMin >= above) continue;
      if (w.text == Utf8("получаване"_cp)) netLabel = &w;
      if (w.text == "BGN" && (!currency || w.xMax > currency->xMax)) currency = &w;
    }
    ASSERT_NE(netLabel, nullptr);
    ASSERT_NE(currency, nullptr);
    const PdfWord* net = LineOf(onPage, *netLabel).back();
    if (e.net == "0.00" || e.net == "-0.00") {
      EXPECT_EQ(net, netLabel) << "no net pay is shown when there is none";
      continue;
    }
    EXPECT_EQ(net->text, e.net);
    EXPECT_NEAR(net->xMax, currency->xMax, 0.5);
  }
  // The same distance from each payslip's top to its name's box everywhere.
  for (double offset : offsets) {
    EXPECT_NEAR(offset, offsets.front(), 0.3);
    EXPECT_LT(std::fabs(offset), 3.0);
  }

  // Page numbers at the top right of every page after the first, the
  // signature lines at the end of the last.
  for (std::size_t n = 1; n < pages.size(); ++n) {
    const PdfPage& p = pages[n];
    const auto number = std::find_if(p.words.begin(), p.words.end(), [&](const PdfWord& w) {
      return w.text == std::to_string(n + 1) && w.yMin < PixelsToPoints(top + lh);
    });
    ASSERT_NE(number, p.words.end()) << "page " << n + 1;
    EXPECT_EQ(LineOf(p, *number).front()->text, Utf8("стр."_cp));
    EXPECT_GT(number->xMax, p.width - 12);
  }
  const auto lastWords = [&] {
    std::string text;
    for (const PdfWord& w : pages.back().words) text += w.text + " ";
    return text;
  }();
  EXPECT_NE(lastWords.find(Utf8("Главен счетоводител: "_cp) + Utf8(GetDirectorCaption())),
            std::string::npos)
      << lastWords;
}

}  // namespace
