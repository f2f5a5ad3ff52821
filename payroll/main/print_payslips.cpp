/*
 * Prints a month's payslips as one job, on a system printer or into a PDF file. The menu command
 * waits for the payslip calculation, lets the user pick a month and hands it to PrintAllPayslips,
 * which sets up the printer, counts the pages, shows the print dialog, counts again and draws the
 * chosen pages. Counting works on a MeasuringPainter, so no job starts before the user confirms.
 * Counting and drawing must go by the same fonts, margins and resolution, or the pages offered
 * would not match those printed.
 */
#include "payroll/main/print_payslips.h"

#include <QBuffer>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "payroll/engine/euro.h"
#include "payroll/engine/recalc.h"
#include "payroll/main/main_window.h"
#include "payroll/main/print/drawing.h"
#include "payroll/main/print/payslip_drawing.h"
#include "payroll/main/print/payslip_pages.h"
#include "payroll/main/print_conf_form.h"
#include "payroll/reports/select_month.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/system_settings.h"
#include "shared/settings/layout_bounds.h"
#include "shared/settings/settings.h"
#include "shared/ui/form.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/wait_window.h"
#include "shared/values/dates.h"

namespace {

// The wait window for the length of a scope.
class WaitWindowScope {
 public:
  explicit WaitWindowScope(QWidget* owner) {
    ShowWaitWindow(owner, std::nullopt, "Отпечатване на фишовете..."_cp);
  }
  ~WaitWindowScope() { CloseWaitWindow(); }
  WaitWindowScope(const WaitWindowScope&) = delete;
  WaitWindowScope& operator=(const WaitWindowScope&) = delete;
};

bool IsSystemPrinter(const std::string& name) {
  return !name.empty() && !QPrinterInfo::printerInfo(TextFromCp1251(name)).isNull();
}

void ShowPrintError(QWidget* owner, const std::string& pdfFile) {
  ShowMessageLines(owner, MB_OK | MB_ICONERROR, {}, "Грешка при Отпечатване на документа !"_cp,
                   pdfFile.empty() ? MessageText() : MessageText(pdfFile));
}

}  // namespace

// Resolution and page are set before begin, so the painter starts with the printer's measures. The
// members are declared in the order buffer, writer, painter, because each needs the one before it.
MeasuringPainter::MeasuringPainter(const QPrinter& printer) : writer_(&buffer_) {
  buffer_.open(QIODevice::WriteOnly);
  writer_.setResolution(printer.resolution());
  writer_.setPageLayout(printer.pageLayout());
  painter_.begin(&writer_);
}

MeasuringPainter::~MeasuringPainter() {
  if (painter_.isActive()) painter_.end();
}

std::uint8_t PayslipCurrencyKind(int month, int year, bool euro) {
  // December 2025 compares below 1.1.2026 and its amounts are in leva, so only euro needs a
  // conversion; from January 2026 only leva does.
  if (CompareDates(1, month, year, 1, 1, 2026) < 0)
    return euro ? kCurrencyToEuro : kCurrencyAsMonth;
  return euro ? kCurrencyAsMonth : kCurrencyToLeva;
}

int MarginPixels(int dotsPerInch, int millimetres) {
  // 254 is an inch in tenths of a millimetre: 600 dpi and 10 mm give 60000 / 254 = 236. The
  // product is formed in 64 bits so that it cannot overflow an int.
  return int(std::int64_t(dotsPerInch) * millimetres * 10 / 254);
}

PageIndexRange ChosenPages(const PrintDialogRequest& request, int count) {
  if (count <= 0) return {};
  if (!request.pageRangeChosen) return {0, count - 1};
  // The start is held first because it is the lower bound for the end: 4-2 of 5 pages becomes 4-4,
  // index 3 to 3.
  const int from = std::clamp(request.fromPage, 1, count);
  const int to = std::clamp(request.toPage, from, count);
  return {from - 1, to - 1};
}

std::string ProposedPayslipsFile(int month, int year) {
  const std::string name = std::string("Фишове"_cp) + StrPrintf(" %02d.%04d.pdf", month, year);
  return PathToCp1251(GetProgramFolder() / "Docs" / PathFromCp1251(name));
}

void SetUpPayslipPrinter(QPrinter& printer, const PrinterSettings& settings,
                         const std::string& pdfFile) {
  std::string name = settings.printerName.str();
  // Without a default printer Qt gives an empty name, which leads to the PDF branch below.
  if (settings.target != kPrintToOtherPrinter) name = ToCp1251(QPrinterInfo::defaultPrinterName());
  if (IsSystemPrinter(name)) {
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(TextFromCp1251(name));
  } else {
    // No printer to print on: the pages go into a PDF file, on the sheet of
    // the settings and printable to its edges.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(PathFromCp1251(pdfFile).string()));
    // The settings hold hundredths of a millimetre: 14800 x 21000 gives 148 x 210 mm. Unless both
    // are positive the sheet is A4.
    const QSizeF sheet = settings.pageWidth > 0 && settings.pageHeight > 0
                             ? QSizeF(settings.pageWidth / 100.0, settings.pageHeight / 100.0)
                             : QSizeF(210, 297);
    printer.setPageLayout(QPageLayout(QPageSize(sheet, QPageSize::Millimeter),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                      QPageLayout::Millimeter));
  }
  printer.setFullPage(false);
  printer.setResolution(kPayslipPrintDpi);
  printer.setDocName("Payroll");
}

void UsePayslipLayout() {
  const PayslipLayout layout =
      PrintedLayout(CurrentSalariesConfig().payslipLayout, CurrentPrinterSettings());
  SetPayslipMainFont(layout.mainFont);
  SetPayslipNamesFont(layout.namesFont);
  SetPayslipFrameWidth(layout.frameWidth);
  SetPayslipBlankLines(layout.blankLines);
}

bool AskPayslipPrinter(QWidget* owner, QPrinter& printer, PrintDialogRequest& request) {
  if (printer.outputFormat() == QPrinter::PdfFormat)
    request.outputFile = PathToCp1251(printer.outputFileName().toStdString());
  if (!CurrentPresenter().ShowPrintDialog(owner, request, &printer)) return false;
  // What is printed is read once the print is confirmed: the pass over.
  if (!AwaitPayslips(owner)) return false;
  if (!request.outputFile.empty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(PathFromCp1251(request.outputFile).string()));
    // A folder that cannot be made is not reported here: opening the file then fails in
    // PrintAllPayslips, which shows the error with the file's name.
    std::error_code ignored;
    std::filesystem::create_directories(PathFromCp1251(request.outputFile).parent_path(), ignored);
  }
  // Set again because the dialog has had the printer; margins and page breaks are computed in
  // pixels of this resolution.
  printer.setResolution(kPayslipPrintDpi);
  return true;
}

bool PrintAllPayslips(QWidget* owner, int month, int year, bool corrected,
                      std::uint8_t currencyKind) {
  const PayslipLayout layout =
      PrintedLayout(CurrentSalariesConfig().payslipLayout, CurrentPrinterSettings());
  QPrinter printer(QPrinter::HighResolution);
  SetUpPayslipPrinter(printer, CurrentPrinterSettings(), ProposedPayslipsFile(month, year));

  UsePayslipLayout();

  const auto countPages = [&] {
    const WaitWindowScope wait(owner);
    MeasuringPainter measure(printer);
    const DeviceCaps caps = GetDeviceCaps(printer);
    const int available = caps.vertRes - MarginPixels(caps.logPixelsY, layout.topMargin);
    const int pages = CountPayslipPages(measure.painter(), available, month, year, corrected, true);
    if (pages <= 0)
      ShowMessageLines(owner, MB_OK | MB_ICONINFORMATION, {}, "Няма фишове за отпечатване."_cp);
    return pages;
  };
  int count = countPages();
  if (count <= 0) return false;

  PrintDialogRequest request;
  request.minPage = request.fromPage = 1;
  request.maxPage = request.toPage = count;
  request.pageRangeEnabled = true;
  if (!AskPayslipPrinter(owner, printer, request)) return false;
  // The payslips and names printed are those the files hold once the user
  // has confirmed the print (the presenter took the look then): the pages
  // are counted again from them.
  count = countPages();
  if (count <= 0) return false;
  // The range was chosen against the first count and is held within the new one: 3-5 with 4 pages
  // left gives indexes 2 to 3.
  const PageIndexRange pages = ChosenPages(request, count);

  const WaitWindowScope wait(owner);
  // Read after the dialog, which may have turned a system printer into PDF output with other
  // measures.
  const DeviceCaps caps = GetDeviceCaps(printer);
  const int left = MarginPixels(caps.logPixelsX, layout.leftMargin);
  const int top = MarginPixels(caps.logPixelsY, layout.topMargin);
  const int available = caps.vertRes - top;
  QPainter painter;
  bool ok = painter.begin(&printer);
  for (int index = pages.first; ok && index <= pages.last; ++index) {
    // The last argument looks at all pages, not at the chosen ones: for 2-3 of 5 it stays false,
    // so the signatures come only with the month's real last page.
    PrintPayslipPage(index, painter, left, top, month, year, currencyKind, corrected, available,
                     true, index + 1 >= count);
    // No new page after the last one, which would add a blank sheet.
    if (index < pages.last) ok = printer.newPage();
  }
  if (!ok || printer.printerState() == QPrinter::Error) {
    // The abort comes before end, which would complete the job. When begin failed the painter is
    // not active and there is no job to abort.
    if (painter.isActive()) printer.abort();
    if (painter.isActive()) painter.end();
    ShowPrintError(owner, request.outputFile);
    return false;
  }
  painter.end();
  // Ending the painter writes out the rest of the job, so an error may show only now.
  if (printer.printerState() == QPrinter::Error) {
    ShowPrintError(owner, request.outputFile);
    return false;
  }
  return true;
}

// ---- the main window's commands ---------------------------------------------------------

void TFMain::NFormPrintClick() {
  if (!AwaitPayslips(this)) return;
  PrintMonth& choice = CurrentPrintMonth();
  const SystemSettings system = GetSystemSettings();
  // Presets the picker with the current month. The reference is to the shared choice, so what the
  // picker stores there is read below; the euro choice is left as it was.
  choice.month = system.CurrentMonth();
  choice.year = system.CurrentYear();
  choice.corrected = false;
  if (!SelectArchivedMonth(this)) return;
  PrintAllPayslips(this, choice.month, choice.year, choice.corrected,
                   PayslipCurrencyKind(choice.month, choice.year, choice.euro));
}

void TFMain::NPrintCongFormClick() {
  TFPrintConfForm form(this, kPayslipLayoutTag);
  form.ShowModal();
}
