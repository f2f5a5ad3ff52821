// One employee's payslip of one month drawn as a framed form on a printed
// page: up to three heading lines, the two-sided table of accruals and
// deductions, the totals and the place to sign; and the corrected payslip of
// a past month drawn above its archived one.  The "device context" is a
// QPainter active on a printer, a PDF writer or an image; positions are the
// device's pixels.
//
// The metrics (column widths, frame width, fonts ...) are one set for the
// whole program, shared by every payslip drawn; the payslip pages of a month
// (payslip_pages.h) set their own column widths.  The drawing reads the
// payment-kind catalogue and the statutory amounts, so callers hold the
// engine lock (engine_state.h) while they draw, as the page printing does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"
#include "shared/settings/settings.h"

class QPainter;

// How the amounts of a printed payslip were converted: 0 not at all (the
// month's own currency), 1 to euro, 2 to leva.
inline constexpr std::uint8_t kCurrencyAsMonth = 0;
inline constexpr std::uint8_t kCurrencyToEuro = 1;
inline constexpr std::uint8_t kCurrencyToLeva = 2;

// A font of a layout: face (1251), size in points, style bits.
LayoutFont MakeLayoutFont(std::string_view face, std::uint16_t size, std::uint8_t style = 0);

struct PayslipMetrics {
  // 0 accrual name, 1 accrual quantity, 2 accrual amount, 3 deduction name,
  // 4 deduction percentage, 5 deduction amount.
  std::array<int, 6> widths{180, 40, 50, 160, 40, 50};
  int inset = 4;       // text distance from a cell border: one blank of the main font
  int frameWidth = 1;  // every frame line and column border, 1-4
  int blankLines = 2;  // between two payslips on a page, 1-10
  int lineHeight = 0;  // of the main font
  int namesLineHeight = 0;
  int pageWidth = 0;
  LayoutFont mainFont;
  LayoutFont namesFont;

  PayslipMetrics();
  // The right edge of column n from the table's left edge: the sum of the
  // widths and frame widths of columns 0..n.
  int End(int n) const;
  int TableWidth() const { return frameWidth + End(5); }
};

// The metrics of the program.
PayslipMetrics& CurrentPayslipMetrics();

// Sets each column width to the width of its sample text in the painter's
// font.
void SetPayslipColumnWidths(QPainter& dc, const std::array<std::string_view, 6>& samples);

void SetPayslipMainFont(const LayoutFont& font);
void SetPayslipNamesFont(const LayoutFont& font);
// 1-4; any other value leaves the frame width as it is.
void SetPayslipFrameWidth(int width);
// 1-10; any other value leaves the blank lines as they are.
void SetPayslipBlankLines(int lines);

// Converts the payslip, the Staff and the SalData record of an employee to
// the currency the kind names; nothing for kind 0.
void ConvertPrintedRecords(std::uint8_t currencyKind, PayrollRecord& payslip, RecordSpan staff,
                           RecordSpan salData);

// The lines a payslip takes: 2 + 12 + the larger item count (at least 1),
// one more with a position line in the employee's Staff record, one more
// with the spare-line flag; 0 without a payslip.
int PayslipLineCount(const PayrollRecord* payslip, bool spareLine);

// The name of a payment kind (field 7 of its record in Payments.dat); for a
// code without a kind, or a kind without a name, the code and "Неизвестно
// перо", so that every item of a payslip is shown.
std::string PaymentKindName(std::uint16_t code);

// The three heading texts (1251).
std::string FormatStaffNameLine(ConstRecordSpan staff);
std::string FormatSalaryLine(ConstRecordSpan staff, int month, int year, std::uint8_t currencyKind);
std::string FormatPositionLine(ConstRecordSpan staff);
// "BGN" or "EUR": the currency the amounts are shown in.
std::string_view CurrencyTag(int month, int year, std::uint8_t currencyKind);

// One payslip with its top left corner at (x, y), its name columns widened
// to this payslip's names; with fill, the page round the payslip is painted
// white.  Nothing without an active painter or a payslip.  The mark is
// written at the right of the name line when given.
void DrawPayslip(QPainter& dc, int x, int y, int pageWidth, int pageHeight, int month, int year,
                 const PayrollRecord* payslip, ConstRecordSpan staff, ConstRecordSpan salData,
                 std::uint8_t currencyKind, std::string_view mark, bool fill);
// The drawing proper at the column widths of the metrics; without a Staff
// record there is no heading.
void DrawPayslipBody(QPainter& dc, int x, int y, int month, int year, const PayrollRecord& payslip,
                     ConstRecordSpan staff, ConstRecordSpan salData, std::uint8_t currencyKind,
                     std::string_view mark);
// The table width and the height of the payslip after widening the name
// columns for it.
void MeasurePayslip(QPainter& dc, const PayrollRecord& payslip, int& width, int& height);
// The corrected payslip of a past month, marked "Коригиран", above the
// archived one, marked "Оригинален", both converted as the currency kind
// says.  Without a corrected copy the archived figures are shown twice.
void DrawCorrectedPayslipPair(QPainter& dc, int x, int y, int pageWidth, int pageHeight,
                              std::uint32_t staffId, int month, int year,
                              std::uint8_t currencyKind);
