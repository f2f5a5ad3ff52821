#include "shared/ui/system_printers.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

#include "platform/codepage.h"
#include "platform/muldiv.h"
#include "shared/records/kept_data.h"
#include "shared/settings/printer_settings.h"

namespace {

QString TextFromCp1251(std::string_view text) {
  return QString::fromStdString(cp1251::ToUtf8(text));
}

// The system's printers and, after them, the PDF file printer.
class QtPrinterList : public PrinterList {
 public:
  std::string DefaultPrinter() const override {
    const std::string name = cp1251::FromUtf8(QPrinterInfo::defaultPrinterName().toStdString());
    return name.empty() ? std::string(kPdfFilePrinter) : name;
  }
  std::vector<std::string> PrinterNames() const override {
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
      names.push_back(cp1251::FromUtf8(name.toStdString()));
    names.emplace_back(kPdfFilePrinter);
    return names;
  }
  PageMetrics Metrics(std::string_view name) const override { return GetPrinterPageMetrics(name); }
};

}  // namespace

DeviceCaps GetDeviceCaps(const QPaintDevice& device) {
  DeviceCaps caps;
  caps.logPixelsX = device.logicalDpiX();
  caps.logPixelsY = device.logicalDpiY();
  caps.horzRes = device.width();
  caps.vertRes = device.height();
  QRect sheet(0, 0, caps.horzRes, caps.vertRes);
  QRect printable = sheet;
  if (const auto* printer = dynamic_cast<const QPrinter*>(&device)) {
    sheet = printer->paperRect(QPrinter::DevicePixel).toRect();
    printable = printer->fullPage() ? sheet : printer->pageRect(QPrinter::DevicePixel).toRect();
  } else if (const auto* paged = dynamic_cast<const QPagedPaintDevice*>(&device)) {
    const QPageLayout layout = paged->pageLayout();
    sheet = layout.fullRectPixels(caps.logPixelsX);
    printable = layout.paintRectPixels(caps.logPixelsX);
  }
  caps.physicalWidth = sheet.width();
  caps.physicalHeight = sheet.height();
  caps.physicalOffsetX = printable.x() - sheet.x();
  caps.physicalOffsetY = printable.y() - sheet.y();
  return caps;
}

PageMetrics PageMetricsFromCaps(const DeviceCaps& caps) {
  const int right = caps.physicalWidth - (caps.physicalOffsetX + caps.horzRes);
  const int bottom = caps.physicalHeight - (caps.physicalOffsetY + caps.vertRes);
  PageMetrics page;
  page.physicalWidth = MulDiv(2540, caps.physicalWidth, caps.logPixelsX);
  page.leftOffset = MulDiv(2540, caps.physicalOffsetX, caps.logPixelsX);
  page.rightMargin = MulDiv(2540, std::max(right, 0), caps.logPixelsX);
  page.physicalHeight = MulDiv(2540, caps.physicalHeight, caps.logPixelsY);
  page.topOffset = MulDiv(2540, caps.physicalOffsetY, caps.logPixelsY);
  page.bottomMargin = MulDiv(2540, std::max(bottom, 0), caps.logPixelsY);
  return page;
}

PageMetrics GetPrinterPageMetrics(std::string_view printerName) {
  // A PDF page is printable to its edges.
  if (printerName.empty() || IsPdfFilePrinter(printerName)) return {};
  const QPrinterInfo info = QPrinterInfo::printerInfo(TextFromCp1251(printerName));
  if (info.isNull()) return {};
  // The printable area at the printer's own smallest margins.
  QPrinter printer(info, QPrinter::HighResolution);
  printer.setFullPage(false);
  const QPageLayout layout = printer.pageLayout();
  printer.setPageMargins(layout.minimumMargins(), layout.units());
  return PageMetricsFromCaps(GetDeviceCaps(printer));
}

void SetPrinterTarget(QPrinter& printer, std::string_view printerName, const QString& pdfFile) {
  if (IsPdfFilePrinter(printerName)) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfFile);
  } else {
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(TextFromCp1251(printerName));
  }
}

const PrinterList& SystemPrinters() {
  static const QtPrinterList printers;
  return printers;
}

namespace {

// The register's "printer settings" (the record is the settings layer's:
// CurrentPrinterSettings).
KeptPiece<> g_printerSettings(
    "printer settings",
    [] {
      return TakeUpPrinterSettings(SystemPrinters()) ? KeptRefresh::Changed
                                                      : KeptRefresh::Unchanged;
    },
    KeptOn::ThisThread);

}  // namespace

void KeepPrinterSettings() {
  g_printerSettings.Keep();
}
