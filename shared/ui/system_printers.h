// The printers of the system as the programs see them: the pages of a
// device in the units of the print settings, and the list of printers with
// the PDF file printer after them.
#pragma once

#include <QString>

#include <string_view>

#include "shared/settings/printer_list.h"

class QPaintDevice;
class QPrinter;

// What the page code asks of a device, in device pixels.
struct DeviceCaps {
  int logPixelsX = 96;
  int logPixelsY = 96;
  int physicalWidth = 0;  // the whole sheet
  int physicalHeight = 0;
  int physicalOffsetX = 0;  // the printable area's corner on the sheet
  int physicalOffsetY = 0;
  int horzRes = 0;  // the printable area
  int vertRes = 0;
};

DeviceCaps GetDeviceCaps(const QPaintDevice& device);

// The sheet and the unprintable strips in hundredths of a millimetre.
PageMetrics PageMetricsFromCaps(const DeviceCaps& caps);

// The metrics of the named printer (a Windows-1251 name); A4 with no
// margins when the name is empty or the printer is not known.
PageMetrics GetPrinterPageMetrics(std::string_view printerName);

// The system's printers through the print service, with the PDF file
// printer after them; the PDF file printer is the default when the system
// names no default printer.
const PrinterList& SystemPrinters();

// Registers the register's "printer settings": the running program's
// record takes up another copy's store of PrnSet.cfg at the look
// (TakeUpPrinterSettings), on the main thread, which owns the record.
void KeepPrinterSettings();

// Points the printer at the named printer (a Windows-1251 name), or, for the
// PDF file printer, at the PDF file.
void SetPrinterTarget(QPrinter& printer, std::string_view printerName, const QString& pdfFile);
