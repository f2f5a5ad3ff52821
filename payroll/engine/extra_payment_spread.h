// The spread of a one-off payment (code 10190 or 10195 of the extra payments
// store) over the months of its spread period, in proportion to the days the
// employee worked in each: the month rows the extra payments dialog shows
// (days, share with its rounding correction, the item posted in each month)
// and ComputeExtraPaymentSpread, the effect of an included spread on the
// payslips of the months before a report period.
//
// The arithmetic works on SpreadMonthRow values; the dialog copies them into
// its grid.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "payroll/engine/extra_payments.h"
#include "shared/calendar/absences.h"
#include "shared/records/codec.h"

struct CorrectionTotals;

// The month of a row and of the pay-month list: (year - 2000) * 256 + month;
// 0 for a month outside 1-12 or a year outside 2000-2100.
using SpreadMonthItem = std::uint32_t;
SpreadMonthItem MakeSpreadMonthItem(int month, int year);
// The low 8 bits are the month, the bits above year - 2000; a month outside
// 1-12 or a year part above 100 gives month 0 and year 0.
void SplitSpreadMonthItem(SpreadMonthItem item, int& month, int& year);

// Not after the current month of System.cfg, not before the entry's
// spread-from month and not after its spread-to month (by year, then month).
bool IsSpreadMonth(int month, int year, const ExtraPaymentEntry& entry);
// The same against the given current month.
bool IsSpreadMonthAt(int month, int year, const ExtraPaymentEntry& entry, int currentMonth,
                     int currentYear);

// One month row of the grid.
struct SpreadMonthRow {
  SpreadMonthItem item = 0;
  std::string month;            // "Януари 2025"
  int days = 0;                 // days that count for the spread
  std::string share;            // the share in the month's own currency, two decimals
  std::int32_t shareCents = 0;  // the share in cents of the pay currency before conversion
  bool leva = false;            // the share is in leva while the pay is in euro: "BGN"
  std::string posted;           // the item in the month's SalData
  std::string corrected;        // the item in the month's corrected SalData
};

// The rows from the first to the last month (inclusive), month names only.
std::vector<SpreadMonthRow> MakeSpreadMonthRows(int firstMonth, int firstYear, int lastMonth,
                                                int lastYear);
// The 17 rows of a dialog year: September of the year before to January of
// the year after.
std::vector<SpreadMonthRow> MakeSpreadYearRows(int year);

// Clears in the month's working-day mask (day 1 first) the days before the
// spread-from day and after the spread-to day, and the days of the absences
// that touch the month unless keepsDays says the absence's kind keeps them;
// returns the days left.
int ClearSpreadMonthDays(std::span<std::uint8_t> mask, int month, int year,
                         const ExtraPaymentEntry& entry, std::span<const AbsenceItem> absences,
                         const std::function<bool(int kind)>& keepsDays);
// The days of one month: the employee's working days by the staff record,
// less the days outside the spread and of his absences; with keepTyped (the
// 13th salary) an absence of calculation method 1 keeps its days.
int CountSpreadDays(std::uint32_t employee, int month, int year, ConstRecordSpan staff,
                    const ExtraPaymentEntry& entry, bool keepTyped);
// The days of the rows that are spread months.
int SumSpreadDays(std::span<const SpreadMonthRow> rows, const ExtraPaymentEntry& entry);
int SumSpreadDaysAt(std::span<const SpreadMonthRow> rows, const ExtraPaymentEntry& entry,
                    int currentMonth, int currentYear);

// One share slot: euro = the cents are euro cents, else stotinki.
struct SpreadSlot {
  std::uint8_t euro = 0;
  std::int32_t cents = 0;
};
inline constexpr std::size_t kSpreadSlotCount = 36;
// The slots summed in the pay currency, the part in the other currency
// converted; a count below 1 or above 36 counts 36.
std::int32_t SumSpreadShares(std::span<const SpreadSlot, kSpreadSlotCount> slots, int count,
                             bool payInEuro);

// The total of the shares.
struct SpreadTotal {
  std::int32_t cents = 0;  // in the pay currency
  std::string text;        // two decimals, empty when 0
  bool leva = false;       // "BGN": there are days and the pay month is in leva
};
// The share of each spread month, with the rounding correction (at most 10
// one-cent steps; it ends when a full pass over the slots makes no step).
SpreadTotal FillSpreadShares(std::span<SpreadMonthRow> rows, const ExtraPaymentEntry& entry);
SpreadTotal FillSpreadSharesAt(std::span<SpreadMonthRow> rows, const ExtraPaymentEntry& entry,
                               int currentMonth, int currentYear);

// The posted item (10157, or 10195 for the 13th salary) of each spread month
// up to the current month: a past month from its plain and corrected SalData
// archives, the current month from the live SalData record.
void FillPostedSpreadItems(std::span<SpreadMonthRow> rows, const ExtraPaymentEntry& entry);

// Adds to out (zeroed first) what the employee's included spread of code
// 10190 of year y2 changed in the payslips of the months from its spread-from
// month up to the month before the period (m1, y1), or up to (m2, y2) when
// the period starts after the spread; amounts in euro when euro is set.
void ComputeExtraPaymentSpread(std::uint32_t employee, int m1, int y1, int m2, int y2,
                               CorrectionTotals& out, bool euro);
