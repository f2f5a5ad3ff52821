/*
 * Paints a payslip as a framed table on a QPainter, in device pixels, and builds the heading texts
 * and payment kind names it shows. One shared metrics object holds fonts, column widths and line
 * heights: a layout step measures them for a given payslip, and the painting then reads them, so
 * layout has to come before the body is drawn. DrawPayslip does both steps, MeasurePayslip only
 * the first. The painting moves down line by line through heading, header row, items and totals.
 * Amounts in the records are printed as they stand, so a change of currency is made on the records
 * beforehand.
 */
#include "payroll/main/print/payslip_drawing.h"

#include <QBrush>
#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "payroll/engine/contributions.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/main/print/drawing.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/payments_fields.h"
#include "shared/records/position_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

// The accrual kinds whose quantity is printed with one decimal (the
// seniority percent) and with two (the overtime hours).
constexpr std::uint16_t kSeniorityCode = 10005;
constexpr std::uint16_t kOvertimeCode = 10110;

// Takes the magnitude, so a negative net amount still counts, while a rounding remainder such as
// 0.0000001 from the subtraction of two totals does not.
bool Present(double amount) {
  return std::fabs(amount) >= 0.01;
}

std::string Money(double amount) {
  return FormatFixed(amount, 2);
}

// "%.3f" with the trailing zeros, and then a bare point, removed.
std::string TrimmedThreeDecimals(double value) {
  // 2.5 becomes "2.500" and then "2.5"; 20 becomes "20.000", "20." and "20". The point stops the
  // loop, so the zeros of the whole part are kept.
  std::string text = FormatFixed(value, 3);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// Kinds other than the two special ones go through text and back, so that the number finally
// formatted is the one the FLOAT3 text shows; text that does not parse counts as 0.
std::string AccrualQuantityText(std::uint16_t code, double quantity) {
  if (code == kSeniorityCode) return FormatFixed(quantity, 1);
  if (code == kOvertimeCode) return FormatFixed(quantity, 2);
  const std::string threeDecimals = FormatNumberByType(ValueType::FLOAT3, quantity);
  return FormatNumberByType(ValueType::TEXT, ParseDouble(threeDecimals).value_or(0));
}

// The name of a payment kind: field 7 of its record in Payments.dat.
std::string KindName(std::uint16_t code) {
  std::array<char, 256> name{};
  const std::size_t n = TableGetFieldString(kTablePaymentKinds, code, kKindFieldShortName, name);
  // An item whose kind is gone, or has no name, is still a row of the
  // payslip and of its totals: it is named by its code.
  if (n == 0) return StrPrintf("%u ", unsigned(code)) + std::string("Неизвестно перо"_cp);
  return std::string(name.data(), n);
}

// The record is zeroed first, so nothing of an earlier reading stays in it when the id is 0.
bool StaffRecordOf(std::uint32_t staffId, RecordBuffer& record) {
  record.fill(0);
  return staffId != 0 && TableReadRecord(kTableStaff, staffId, record);
}

// ---- painting in device pixels -------------------------------------------------------

const QBrush& White() {
  static const QBrush brush(Qt::white);
  return brush;
}

void FillWhite(QPainter& dc, int left, int top, int width, int height) {
  if (width > 0 && height > 0) dc.fillRect(left, top, width, height, White());
}

// Text with its top left corner at (x, y), on the opaque background.
void TextAt(QPainter& dc, int x, int y, std::string_view text) {
  // drawText takes the baseline, so the ascent of the current font is added to get from the top
  // edge to it.
  if (text.empty()) return;
  dc.drawText(QPoint(x, y + dc.fontMetrics().ascent()), TextFromCp1251(text));
}

// Text that ends at x.
void TextEndingAt(QPainter& dc, int x, int y, std::string_view text) {
  TextAt(dc, x - TextWidth(dc, text), y, text);
}

// Text centred in [left, left + width).
void TextCentred(QPainter& dc, int left, int width, int y, std::string_view text) {
  // In a cell 50 pixels wide, text of 20 starts 15 pixels in; text wider than the cell sticks out
  // on both sides.
  TextAt(dc, left + (width - TextWidth(dc, text)) / 2, y, text);
}

// Lines `frame` pixels thick: a horizontal one grows downwards, a vertical
// one to the right, as a 1-pixel line drawn again one pixel further.
void HorizontalLine(QPainter& dc, int x1, int x2, int y, int frame) {
  // The far end is exclusive: from 10 to 50 fills pixels 10 to 49. Ends that meet or cross draw
  // nothing.
  if (x2 > x1) dc.fillRect(x1, y, x2 - x1, frame, Qt::black);
}
void VerticalLine(QPainter& dc, int x, int y1, int y2, int frame) {
  if (y2 > y1) dc.fillRect(x, y1, frame, y2 - y1, Qt::black);
}

// The frame pieces of a line at y.
enum class Frame { Top, BelowHeader, BelowItems, Bottom };

// A frame line takes a full text line, with its horizontal stroke at half height: for a line
// height of 16 that is 8 pixels below y. The vertical strokes run from there up, down or both
// ways, to meet the rows above and below.
void DrawFrameLine(QPainter& dc, const PayslipMetrics& m, int x, int y, Frame kind) {
  const int lh = m.lineHeight, f = m.frameWidth;
  const int c = y + lh / 2;
  const int bottom = y + lh;
  if (kind != Frame::Bottom) FillWhite(dc, x, y, m.TableWidth(), lh);
  switch (kind) {
    case Frame::Top:
      HorizontalLine(dc, x, x + m.TableWidth(), c, f);
      for (const int at : {x, x + m.End(2), x + m.End(5)}) VerticalLine(dc, at, c, bottom, f);
      break;
    case Frame::BelowHeader:
    case Frame::BelowItems:
      HorizontalLine(dc, x, x + m.TableWidth(), c, f);
      VerticalLine(dc, x, y, bottom, f);
      // The table edge and the middle divider, columns 5 and 2, run through. The other dividers
      // exist only between items: under the header they start at the stroke and go down, and under
      // the items they come from above and end at it. The left edge is drawn apart, since End(0)
      // is already the right side of the first column.
      for (int i = 0; i <= 5; ++i) {
        const int at = x + m.End(i);
        if (i == 2 || i == 5)
          VerticalLine(dc, at, y, bottom, f);
        else if (kind == Frame::BelowHeader)
          VerticalLine(dc, at, c, bottom, f);
        else
          VerticalLine(dc, at, y, c, f);
      }
      break;
    case Frame::Bottom:
      FillWhite(dc, x, y, m.TableWidth(), lh);
      for (const int at : {x, x + m.End(2), x + m.End(5)}) VerticalLine(dc, at, y, c, f);
      HorizontalLine(dc, x, x + m.TableWidth(), c, f);
      break;
  }
}

// The sample widths of the columns of a payslip of its own.
constexpr std::array<std::string_view, 6> kPayslipColumnSamples = {
    " ДТВ за прод. работа "_cp, " 99.9 ",   " 99999.99 ",
    " Данък по ЗОДФЛ "_cp,      " 99.999 ", " 99999.99 "};

// Widens the name columns to the widest name of the payslip and two blanks.
void WidenNameColumns(QPainter& dc, PayslipMetrics& m, const PayrollRecord& p) {
  // Expects the main font to be selected and the sample widths to be set already: it only ever
  // enlarges them. The count is also held to kMaxPayslipItems, so that a larger count in the
  // record does not read past the code arrays. The two added blanks leave room for the inset on
  // each side of the name.
  for (int i = 0; i < p.accrualCount && i < kMaxPayslipItems; ++i)
    m.widths[0] = std::max(m.widths[0], TextWidth(dc, KindName(p.accrualCodes[i]) + "  "));
  for (int i = 0; i < p.deductionCount && i < kMaxPayslipItems; ++i)
    m.widths[3] = std::max(m.widths[3], TextWidth(dc, KindName(p.deductionCodes[i]) + "  "));
}

bool SelectLayoutFont(QPainter& dc, SelectedGdiObject& saved, const LayoutFont& font) {
  return SelectNewFont(dc, saved, font.face.str(), font.size, font.style);
}

// Sets the column widths for the payslip and the two line heights.
void LayOutPayslip(QPainter& dc, PayslipMetrics& m, const PayrollRecord& payslip) {
  SelectedGdiObject font;
  SelectLayoutFont(dc, font, m.mainFont);
  m.lineHeight = LineHeight(dc);
  // Overwrites all six widths, which also undoes the widening for the payslip laid out before; the
  // name columns can therefore be widened only after it.
  SetPayslipColumnWidths(dc, kPayslipColumnSamples);
  WidenNameColumns(dc, m, payslip);
  // The first font is put back before the next is selected, so the same saved object can serve for
  // both.
  RestoreFont(dc, font);
  SelectLayoutFont(dc, font, m.namesFont);
  m.namesLineHeight = LineHeight(dc);
  RestoreFont(dc, font);
}

// One of the counted lines is the names line, which has its own font and height. With 20 lines of
// 16 pixels and a names line of 18 the height is 19 * 16 + 18 = 322.
int PayslipHeight(const PayslipMetrics& m, const PayrollRecord& payslip) {
  return (PayslipLineCount(&payslip, false) - 1) * m.lineHeight + m.namesLineHeight;
}

}  // namespace

std::string PaymentKindName(std::uint16_t code) {
  return KindName(code);
}

// Changes the records in place and keeps no mark of it, so a record passed twice is converted
// twice. Currency kinds other than the two conversions leave the records untouched.
void ConvertPrintedRecords(std::uint8_t currencyKind, PayrollRecord& payslip, RecordSpan staff,
                           RecordSpan salData) {
  if (currencyKind != kCurrencyToEuro && currencyKind != kCurrencyToLeva) return;
  const bool toEuro = currencyKind == kCurrencyToEuro;
  ConvertPayslipCurrency(payslip, toEuro);
  ConvertStaffAmountsCurrency(staff, toEuro);
  ConvertSalDataCurrency(salData, toEuro);
}

LayoutFont MakeLayoutFont(std::string_view face, std::uint16_t size, std::uint8_t style) {
  LayoutFont font;
  font.face.assign(face);
  font.size = size;
  font.style = style;
  return font;
}

PayslipMetrics::PayslipMetrics()
    : mainFont(MakeLayoutFont("MS Sans Serif", 8, 0)),
      namesFont(MakeLayoutFont("MS Sans Serif", 8, kStyleBold)) {}

// The distance from the left edge of the table to the divider on the right of column n. Each
// column adds its width and one frame: with a frame of 1 and widths 100, 30 and 60, End(2) is 101
// + 31 + 61 = 193. An n above 5 gives the same as 5.
int PayslipMetrics::End(int n) const {
  int end = 0;
  for (int i = 0; i <= n && i < 6; ++i) end += widths[std::size_t(i)] + frameWidth;
  return end;
}

// A single object, made at the first call and kept until the program ends. Laying out another
// payslip replaces its widths and heights, so values needed later have to be copied out first.
PayslipMetrics& CurrentPayslipMetrics() {
  static PayslipMetrics metrics;
  return metrics;
}

// Measures in whatever font the painter has selected, so the caller selects the main font
// beforehand.
void SetPayslipColumnWidths(QPainter& dc, const std::array<std::string_view, 6>& samples) {
  PayslipMetrics& m = CurrentPayslipMetrics();
  for (std::size_t i = 0; i < samples.size(); ++i) m.widths[i] = TextWidth(dc, samples[i]);
}

void SetPayslipMainFont(const LayoutFont& font) {
  CurrentPayslipMetrics().mainFont = font;
}

void SetPayslipNamesFont(const LayoutFont& font) {
  CurrentPayslipMetrics().namesFont = font;
}

void SetPayslipFrameWidth(int width) {
  // A width outside 1 to 4 is ignored and the previous one stays.
  if (width >= 1 && width <= 4) CurrentPayslipMetrics().frameWidth = width;
}

void SetPayslipBlankLines(int lines) {
  if (lines >= 1 && lines <= 10) CurrentPayslipMetrics().blankLines = lines;
}

int PayslipLineCount(const PayrollRecord* payslip, bool spareLine) {
  if (payslip == nullptr) return 0;
  const int rows = std::max({int(payslip->accrualCount), int(payslip->deductionCount), 1});
  // The 2 are the names and salary lines; the 12 are four frame lines, the header row and up to
  // seven rows of totals. With 3 accruals and 5 deductions there are 5 item rows, so 19 lines, or
  // 20 with a position line.
  int lines = 2 + 12 + rows;
  RecordBuffer staff{};
  if (StaffRecordOf(payslip->employeeId, staff) && !FormatPositionLine(staff).empty()) ++lines;
  if (spareLine) ++lines;
  return lines;
}

std::string FormatStaffNameLine(ConstRecordSpan staff) {
  std::string text;
  if (staff.empty()) return text;
  for (const FieldTag tag :
       {kStaffFieldNumber, kStaffFieldFirstName, kStaffFieldMiddleName, kStaffFieldLastName}) {
    // A blank follows each part that has text, so a missing part leaves no double blank and the
    // line ends with one.
    const std::string field = GetFieldText(staff, tag);
    if (!field.empty()) text += field + " ";
  }
  return text;
}

// Puts together up to two parts, for example "ОТВ 2000 (8 ч.), МОД 933.00". The daily hours belong
// to the salary and are left out without it; a minimum below 0.01 is left out with its label and
// comma.
std::string FormatSalaryLine(ConstRecordSpan staff, int month, int year,
                             std::uint8_t currencyKind) {
  std::string text;
  if (staff.empty()) return text;
  const std::string salary = GetFieldText(staff, kStaffFieldSalary);
  if (!salary.empty()) text = std::string("ОТВ "_cp) + salary;
  const std::int32_t hours = TextToInt(GetFieldText(staff, kStaffFieldDailyHours));
  if (!text.empty() && hours > 0) text += StrPrintf(" (%d ", hours) + std::string("ч.)"_cp);
  // This amount is looked up here and is not a field changed by ConvertPrintedRecords, so it needs
  // its own conversion.
  double minimum = GetMinInsurableIncome(staff, month, year);
  if (currencyKind == kCurrencyToEuro) minimum = LevToEuro(minimum);
  if (currencyKind == kCurrencyToLeva) minimum = EuroToLev(minimum);
  if (minimum >= 0.01) {
    if (!text.empty()) text += ", ";
    text += std::string("МОД "_cp) + FormatFixed(minimum, 2);
  }
  return text;
}

// An empty result means that the payslip has no such line; both the line count and the drawing
// test for it, so they have to go on using this same function.
std::string FormatPositionLine(ConstRecordSpan staff) {
  std::string text;
  if (staff.empty()) return text;
  const std::int32_t position = GetFieldInt(staff, kStaffFieldPosition, 4);
  if (position != 0) {
    std::array<char, 256> name{};
    const std::size_t n =
        TableGetFieldString(kTablePositions, std::uint32_t(position), kPositionFieldName, name);
    text.assign(name.data(), n);
  }
  const std::string service = GetFieldText(staff, kStaffFieldSpecialityService);
  if (!service.empty()) {
    if (!text.empty()) text += ", ";
    text += std::string("тр. стаж "_cp) + service;
  }
  return text;
}

// The month decides the currency of the amounts, and a conversion overrides it only towards the
// other one: a month before the euro gives EUR just for kCurrencyToEuro, a euro month gives BGN
// just for kCurrencyToLeva.
std::string_view CurrencyTag(int month, int year, std::uint8_t currencyKind) {
  if (!IsEuroPeriod(month, year)) return currencyKind == kCurrencyToEuro ? "EUR" : "BGN";
  return currencyKind == kCurrencyToLeva ? "BGN" : "EUR";
}

// Needs the column widths of this payslip already set; line height, inset and page width are
// measured again here. Without a Staff record the table starts directly at y. The currency kind
// affects the tag and the minimum income in the heading, not the payslip amounts.
void DrawPayslipBody(QPainter& dc, int x, int y, int month, int year, const PayrollRecord& payslip,
                     ConstRecordSpan staff, ConstRecordSpan salData, std::uint8_t currencyKind,
                     std::string_view mark) {
  if (!dc.isActive()) return;
  PayslipMetrics& m = CurrentPayslipMetrics();
  const std::string_view tag = CurrencyTag(month, year, currencyKind);

  ContributionCalc calc;
  InitContributionCalc(calc, payslip.employeeId, month, year);
  double taxableIncome = 0, contributions = 0, reliefs = 0;
  // For earlier years the three sums stay 0; their rows are still drawn, with the label and no
  // value.
  if (year >= 2023) {
    SumContributionBases(calc, payslip);
    taxableIncome = calc.taxableIncome;
    contributions = calc.contributions;
    reliefs = calc.reliefShown;
  }

  SelectedGdiObject mainFont;
  SelectLayoutFont(dc, mainFont, m.mainFont);
  SavedColours colours;
  // Saved here and put back at the end together with the main font, so the caller's painter keeps
  // its own settings.
  SetTextColours(dc, colours, Qt::black, Qt::white);
  m.lineHeight = LineHeight(dc);
  m.inset = TextWidth(dc, " ");
  m.pageWidth = GetDeviceCaps(*dc.device()).horzRes;
  const int lh = m.lineHeight, inset = m.inset, f = m.frameWidth, width = m.TableWidth();

  double otherEmployer =
      salData.empty() ? 0 : TextToNumber(GetFieldText(salData, kSalDataFieldInsuredElsewhere));
  // Zero leaves out the whole row for the other employer further down, not just its value.
  if (otherEmployer < 0.01) otherEmployer = 0;

  if (!staff.empty()) {
    SelectedGdiObject namesFont;
    SelectLayoutFont(dc, namesFont, m.namesFont);
    m.namesLineHeight = LineHeight(dc);
    FillWhite(dc, x, y, width, m.namesLineHeight);
    TextAt(dc, x + inset, y, FormatStaffNameLine(staff));
    if (!mark.empty()) TextEndingAt(dc, x + m.End(5) - inset, y, mark);
    // The salary line below is drawn in the main font, so that has to be back before it; y moves
    // on by the height of the names font, which may differ.
    RestoreFont(dc, namesFont);
    y += m.namesLineHeight;

    FillWhite(dc, x, y, width, lh);
    TextAt(dc, x + inset, y, FormatSalaryLine(staff, month, year, currencyKind));
    // The check keeps the index within the month names. March 2025 with 20 working days reads
    // "Март 2025 г., 20 д".
    if (month >= 1 && month <= 12 && year != 0) {
      const std::string period = std::string(MonthNames[std::size_t(month)]) +
                                 StrPrintf(" %04d ", year) + std::string("г."_cp) +
                                 StrPrintf(", %d ", WorkingDaysInMonth(month, year)) +
                                 std::string("д"_cp);
      TextEndingAt(dc, x + m.End(5) - inset, y, period);
    }
    y += lh;

    const std::string position = FormatPositionLine(staff);
    if (!position.empty()) {
      FillWhite(dc, x, y, width, lh);
      TextAt(dc, x + inset, y, position);
      y += lh;
    }
  }

  // The top of the table and the header row.
  DrawFrameLine(dc, m, x, y, Frame::Top);
  y += lh;
  FillWhite(dc, x, y, width, lh);
  VerticalLine(dc, x, y, y + lh, f);
  TextAt(dc, x + f + inset, y, "Начисления"_cp);
  TextEndingAt(dc, x + m.End(2) - inset, y, tag);
  VerticalLine(dc, x + m.End(2), y, y + lh, f);
  TextAt(dc, x + m.End(2) + f + inset, y, "Удръжки"_cp);
  TextEndingAt(dc, x + m.End(5) - inset, y, tag);
  VerticalLine(dc, x + m.End(5), y, y + lh, f);
  DrawFrameLine(dc, m, x, y + lh, Frame::BelowHeader);
  // Passes both the header row and the frame line under it, which was drawn at y + lh while y
  // still stood at the header.
  y += 2 * lh;

  // The items, an accrual and a deduction to a row.
  const int rows = std::max({int(payslip.accrualCount), int(payslip.deductionCount), 1});
  for (int row = 0; row < rows; ++row) {
    VerticalLine(dc, x, y, y + lh, f);
    // Both limits matter: the shorter list runs out before the last row, and a count above
    // kMaxPayslipItems would read past the arrays. Such rows are drawn with empty cells.
    const bool accrual = row < payslip.accrualCount && row < kMaxPayslipItems;
    const bool deduction = row < payslip.deductionCount && row < kMaxPayslipItems;
    std::array<std::string, 6> cells;
    if (accrual) {
      const std::uint16_t code = payslip.accrualCodes[std::size_t(row)];
      const double quantity = payslip.accrualQuantities[std::size_t(row)];
      const double amount = payslip.accrualAmounts[std::size_t(row)];
      cells[0] = KindName(code);
      // Quantities print only above zero, but amounts print whenever they differ from zero, so a
      // negative correction stays visible.
      if (quantity > 0) cells[1] = AccrualQuantityText(code, quantity);
      if (amount != 0) cells[2] = Money(amount);
    }
    if (deduction) {
      const double quantity = payslip.deductionQuantities[std::size_t(row)];
      const double amount = payslip.deductionAmounts[std::size_t(row)];
      cells[3] = KindName(payslip.deductionCodes[std::size_t(row)]);
      if (quantity > 0) cells[4] = TrimmedThreeDecimals(quantity);
      if (amount != 0) cells[5] = Money(amount);
    }
    // The first cell begins after the left frame. Adding a width and a frame each time puts the
    // dividers at x + End(i), in line with those of the frame lines.
    int left = x + f;
    for (int i = 0; i < 6; ++i) {
      const int w = m.widths[std::size_t(i)];
      FillWhite(dc, left, y, w, lh);
      if (i == 0 || i == 3)
        TextAt(dc, left + inset, y, cells[std::size_t(i)]);
      else if (i == 1 || i == 4)
        TextCentred(dc, left, w, y, cells[std::size_t(i)]);
      else
        TextEndingAt(dc, left + w - inset, y, cells[std::size_t(i)]);
      VerticalLine(dc, left + w, y, y + lh, f);
      left += w + f;
    }
    y += lh;
  }
  DrawFrameLine(dc, m, x, y, Frame::BelowItems);

  // The totals.
  struct TotalsRow {
    std::string_view leftLabel;
    std::string leftValue;
    std::string_view rightLabel;
    std::string rightValue;
  };
  const auto amountIf = [](bool shown, double amount) {
    return shown ? Money(amount) : std::string();
  };
  const double net = payslip.totalAccruals - payslip.totalDeductions;
  std::vector<TotalsRow> totals;
  totals.push_back({"Общо начисления"_cp,
                    amountIf(payslip.totalAccruals != 0, payslip.totalAccruals), "Общо удръжки"_cp,
                    amountIf(payslip.totalDeductions != 0, payslip.totalDeductions)});
  totals.push_back({"Осигурителна сума"_cp,
                    payslip.insurableIncome != 0
                        ? FormatNumberByType(ValueType::CURRENCY, payslip.insurableIncome)
                        : std::string(),
                    "Сума за получаване"_cp, amountIf(Present(net), net)});
  // The one row of totals that can be absent; the rows after it move up and the bottom frame
  // follows.
  if (otherEmployer > 0)
    totals.push_back(
        {"Осиг. сума при друг р-л"_cp, amountIf(otherEmployer >= 0.01, otherEmployer), {}, {}});
  totals.push_back({"Данъчна основа"_cp, amountIf(taxableIncome >= 0.01, taxableIncome), {}, {}});
  totals.push_back(
      {"Осигурителни вноски"_cp, amountIf(contributions >= 0.01, contributions), {}, {}});
  totals.push_back({"Данъчни облекчения"_cp, amountIf(reliefs >= 0.01, reliefs), {}, {}});
  totals.push_back({"Облагаема сума с ДДФЛ"_cp,
                    amountIf(payslip.taxBase >= 0.01, payslip.taxBase),
                    "Подпис"_cp,
                    {}});
  for (const TotalsRow& row : totals) {
    // Steps down before drawing, because y still stands at the frame line under the items. After
    // the loop it stands at the last row, hence y + lh for the bottom frame.
    y += lh;
    FillWhite(dc, x, y, width, lh);
    VerticalLine(dc, x, y, y + lh, f);
    TextAt(dc, x + f + inset, y, row.leftLabel);
    TextEndingAt(dc, x + m.End(2) - 1 - inset, y, row.leftValue);
    VerticalLine(dc, x + m.End(2), y, y + lh, f);
    TextAt(dc, x + m.End(2) + f + inset, y, row.rightLabel);
    TextEndingAt(dc, x + m.End(5) - 1 - inset, y, row.rightValue);
    VerticalLine(dc, x + m.End(5), y, y + lh, f);
  }
  DrawFrameLine(dc, m, x, y + lh, Frame::Bottom);

  RestoreTextColours(dc, colours);
  RestoreFont(dc, mainFont);
}

// Nothing is drawn for a null payslip or an inactive painter. The layout comes first because the
// rectangle left free by the fill depends on the new widths and heights.
void DrawPayslip(QPainter& dc, int x, int y, int pageWidth, int pageHeight, int month, int year,
                 const PayrollRecord* payslip, ConstRecordSpan staff, ConstRecordSpan salData,
                 std::uint8_t currencyKind, std::string_view mark, bool fill) {
  if (!dc.isActive() || payslip == nullptr) return;
  PayslipMetrics& m = CurrentPayslipMetrics();
  LayOutPayslip(dc, m, *payslip);
  // The fill paints the rest of the page white, so it would wipe out anything drawn there earlier.
  if (fill)
    FillOutside(dc, White(), QRect(0, 0, pageWidth, pageHeight),
                QRect(x, y, m.TableWidth(), PayslipHeight(m, *payslip)));
  DrawPayslipBody(dc, x, y, month, year, *payslip, staff, salData, currencyKind, mark);
}

// Draws nothing but replaces the shared metrics. The result holds for the given painter, as text
// is measured with its fonts.
void MeasurePayslip(QPainter& dc, const PayrollRecord& payslip, int& width, int& height) {
  PayslipMetrics& m = CurrentPayslipMetrics();
  LayOutPayslip(dc, m, payslip);
  width = m.TableWidth();
  height = PayslipHeight(m, payslip);
}

void DrawCorrectedPayslipPair(QPainter& dc, int x, int y, int pageWidth, int pageHeight,
                              std::uint32_t staffId, int month, int year,
                              std::uint8_t currencyKind) {
  PayrollRecord archived;
  (void)ReadArchivedPayroll(staffId, month, year, archived);  // none: an empty payslip
  PayrollRecord corrected;
  // Without a correction the archived payslip is shown in both places.
  if (!ReadCorrectedPayroll(staffId, month, year, corrected)) corrected = archived;

  RecordBuffer archivedStaff{}, correctedStaff{}, archivedSalData{}, correctedSalData{};
  // A record found nowhere prints empty.
  if (!ReadArchivedRecord(kTableStaff, staffId, month, year, archivedStaff))
    (void)TableReadRecord(kTableStaff, staffId, archivedStaff);
  // The copies fall back in steps: the corrected record, then the archived one, then the current
  // table, and at last the zeroed buffer.
  if (!ReadCorrectedStaff(staffId, month, year, correctedStaff)) correctedStaff = archivedStaff;
  if (!ReadArchivedRecord(kTablePayrollData, staffId, month, year, archivedSalData))
    (void)TableReadRecord(kTablePayrollData, staffId, archivedSalData);
  if (!ReadCorrectedSalData(staffId, month, year, correctedSalData))
    correctedSalData = archivedSalData;
  // Conversion comes after all the fallbacks. Copying an archived record that was already
  // converted into the corrected one would convert its amounts twice.
  ConvertPrintedRecords(currencyKind, corrected, correctedStaff, correctedSalData);
  ConvertPrintedRecords(currencyKind, archived, archivedStaff, archivedSalData);

  DrawPayslip(dc, x, y, pageWidth, pageHeight, month, year, &corrected, correctedStaff,
              correctedSalData, currencyKind, "Коригиран"_cp, true);
  int width = 0, height = 0;
  // Measured again for the corrected payslip, to learn how far down it reaches before the second
  // one is laid out.
  MeasurePayslip(dc, corrected, width, height);
  // The second payslip starts one names line below the first: with y 0, height 322 and a names
  // line of 18, at 340. It is drawn without the fill, which would paint over the first.
  DrawPayslip(dc, x, y + height + CurrentPayslipMetrics().namesLineHeight, pageWidth, pageHeight,
              month, year, &archived, archivedStaff, archivedSalData, currencyKind, "Оригинален"_cp,
              false);
}
