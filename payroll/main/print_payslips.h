// "Отпечатване на фишовете...": the payslips of every employee that passes
// the staff filter, for the current month or a closed one, printed several
// to a page on a system printer, or into a PDF file where there is no
// printer or the user chooses a file in the print dialog.
#pragma once

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <cstdint>
#include <string>

#include "shared/settings/printer_settings.h"
#include "shared/ui/presenter.h"

class QPrinter;
class QWidget;

// A painter on a device that measures as the printer does (the same
// resolution and page; both draw through Qt's PDF engine) but prints
// nothing: the pages are counted before the print job begins.
class MeasuringPainter {
 public:
  explicit MeasuringPainter(const QPrinter& printer);
  ~MeasuringPainter();
  MeasuringPainter(const MeasuringPainter&) = delete;
  MeasuringPainter& operator=(const MeasuringPainter&) = delete;
  QPainter& painter() { return painter_; }

 private:
  QBuffer buffer_;
  QPdfWriter writer_;
  QPainter painter_;
};

// Resolution of the printed pages in dots per inch.
inline constexpr int kPayslipPrintDpi = 600;

// The conversion of a printed month's amounts: to euro for a month before
// 2026 printed in euro, to leva for a month from 2026 printed in leva, else
// none.
std::uint8_t PayslipCurrencyKind(int month, int year, bool euro);

// A margin of the layout in printer pixels (dots per inch x millimetres x
// 10 / 254, rounded down).
int MarginPixels(int dotsPerInch, int millimetres);

// The page indexes (from 0) the print dialog chose out of `count` pages:
// all of them, or the range from-page..to-page held within 1..count.
struct PageIndexRange {
  int first = 0;
  int last = -1;
};
PageIndexRange ChosenPages(const PrintDialogRequest& request, int count);

// The printer of the printer settings: the default or the chosen system
// printer; where there is none of that name (no printers at all, or the
// settings name a file), PDF output into `pdfFile` (1251).  Pages at
// kPayslipPrintDpi, titled "Payroll".
void SetUpPayslipPrinter(QPrinter& printer, const PrinterSettings& settings,
                         const std::string& pdfFile);

// The fonts, frame width and blank lines of the settings' payslip layout
// for the drawing of payslips.
void UsePayslipLayout();
// Shows the print dialog for the printer (the PDF file it writes proposed);
// a file chosen there becomes the output (its folder made), once the
// payslips' pass is over (AwaitPayslips).  False when the dialog was
// cancelled or the wait given up (or stopped by a payslip's file).
bool AskPayslipPrinter(QWidget* owner, QPrinter& printer, PrintDialogRequest& request);

// The PDF file proposed for the payslips of a month: "Фишове MM.YYYY.pdf"
// in the program folder's Docs (1251).
std::string ProposedPayslipsFile(int month, int year);

// Prints the payslips of the month with the payslip layout of the settings:
// counts the pages, asks the print dialog (through the presenter) for the
// pages to print, and prints them.  Says so when there is nothing to print;
// a failure of the job is shown and the job aborted.  True when pages were
// printed.
bool PrintAllPayslips(QWidget* owner, int month, int year, bool corrected,
                      std::uint8_t currencyKind);
