#include "payroll/engine/extra_payment_spread.h"

#include <algorithm>

#include "payroll/engine/correction_totals.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/past_corrections.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip_calc.h"
#include "payroll/engine/working_days.h"
#include "platform/muldiv.h"
#include "platform/numtext.h"
#include "shared/calendar/staff_absence_files.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"

namespace {

// Months compared by year, then month.
int CompareMonths(int m1, int y1, int m2, int y2) {
  if (y1 != y2) return y1 < y2 ? -1 : 1;
  if (m1 != m2) return m1 < m2 ? -1 : 1;
  return 0;
}

std::string MoneyText(std::int32_t cents) {
  return cents == 0 ? std::string() : FormatFixed(CentsToMoney(cents), 2);
}

FieldTag SpreadItemTag(const ExtraPaymentEntry& entry) {
  return entry.code == kExtraPaymentThirteenth ? kSalDataFieldThirteenthSum
                                               : kSalDataFieldResultsSum;
}

// The item text of the record, at most 31 characters.
std::string ItemText(ConstRecordSpan record, FieldTag tag) {
  std::array<char, 32> text{};
  const std::size_t length = GetFieldString(record, tag, text, 31);
  return std::string(text.data(), length);
}

}  // namespace

SpreadMonthItem MakeSpreadMonthItem(int month, int year) {
  if (month < 1 || month > 12 || year < 2000 || year > 2100) return 0;
  return SpreadMonthItem(year - 2000) * 256 + SpreadMonthItem(month);
}

void SplitSpreadMonthItem(SpreadMonthItem item, int& month, int& year) {
  month = int(item & 0xFF);
  const int part = int(item >> 8);
  if (month < 1 || month > 12 || part > 100) {
    month = 0, year = 0;
    return;
  }
  year = 2000 + part;
}

bool IsSpreadMonthAt(int month, int year, const ExtraPaymentEntry& entry, int currentMonth,
                     int currentYear) {
  return CompareMonths(month, year, currentMonth, currentYear) <= 0 &&
         CompareMonths(month, year, entry.fromMonth, entry.fromYear) >= 0 &&
         CompareMonths(month, year, entry.toMonth, entry.toYear) <= 0;
}

bool IsSpreadMonth(int month, int year, const ExtraPaymentEntry& entry) {
  const SystemSettings settings = GetSystemSettings();
  return IsSpreadMonthAt(month, year, entry, settings.CurrentMonth(), settings.CurrentYear());
}

std::vector<SpreadMonthRow> MakeSpreadMonthRows(int firstMonth, int firstYear, int lastMonth,
                                                int lastYear) {
  std::vector<SpreadMonthRow> rows;
  if (firstMonth < 1 || firstMonth > 12) return rows;
  for (int m = firstMonth, y = firstYear; CompareMonths(m, y, lastMonth, lastYear) <= 0;
       NextMonth(m, y)) {
    SpreadMonthRow row;
    row.item = MakeSpreadMonthItem(m, y);
    row.month = StrPrintf("%s %u", std::string(MonthNames[std::size_t(m)]).c_str(), unsigned(y));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<SpreadMonthRow> MakeSpreadYearRows(int year) {
  return MakeSpreadMonthRows(9, year - 1, 1, year + 1);
}

int ClearSpreadMonthDays(std::span<std::uint8_t> mask, int month, int year,
                         const ExtraPaymentEntry& entry, std::span<const AbsenceItem> absences,
                         const std::function<bool(int kind)>& keepsDays) {
  const int last = std::min<int>(DaysInMonth(month, year), int(mask.size()));
  const auto clear = [&](int from, int to) {  // days, 1-based, inclusive
    for (int d = std::max(from, 1); d <= std::min(to, int(mask.size())); ++d)
      mask[std::size_t(d - 1)] = 0;
  };
  if (month == entry.fromMonth && year == entry.fromYear) clear(1, entry.fromDay - 1);
  if (month == entry.toMonth && year == entry.toYear) clear(entry.toDay + 1, int(mask.size()));
  for (const AbsenceItem& a : absences) {
    const CalendarDate first = a.First(), lastDay = a.Last();
    if (CompareDates(first.day, first.month, first.year, last, month, year) > 0 ||
        CompareDates(lastDay.day, lastDay.month, lastDay.year, 1, month, year) < 0)
      continue;
    if (keepsDays && keepsDays(a.Kind())) continue;
    const int from = (first.month == month && first.year == year) ? first.day : 1;
    const int to = (lastDay.month == month && lastDay.year == year) ? lastDay.day : last;
    clear(from, to);
  }
  return int(std::count_if(mask.begin(), mask.end(), [](std::uint8_t f) { return f != 0; }));
}

int CountSpreadDays(std::uint32_t employee, int month, int year, ConstRecordSpan staff,
                    const ExtraPaymentEntry& entry, bool keepTyped) {
  std::array<std::uint8_t, 31> mask{};
  BuildWorkingDayMask(employee, month, year, staff, mask);
  const std::vector<AbsenceItem> absences = ReadStaffAbsenceFile(employee);
  return ClearSpreadMonthDays(mask, month, year, entry, absences, [keepTyped](int kind) {
    if (!keepTyped) return false;
    const auto paymentKind = GetPaymentKind(std::uint32_t(kind));
    return paymentKind && paymentKind->method == 1;
  });
}

int SumSpreadDaysAt(std::span<const SpreadMonthRow> rows, const ExtraPaymentEntry& entry,
                    int currentMonth, int currentYear) {
  int sum = 0;
  for (const SpreadMonthRow& row : rows) {
    int month = 0, year = 0;
    SplitSpreadMonthItem(row.item, month, year);
    if (month != 0 && IsSpreadMonthAt(month, year, entry, currentMonth, currentYear))
      sum += row.days;
  }
  return sum;
}

int SumSpreadDays(std::span<const SpreadMonthRow> rows, const ExtraPaymentEntry& entry) {
  const SystemSettings settings = GetSystemSettings();
  return SumSpreadDaysAt(rows, entry, settings.CurrentMonth(), settings.CurrentYear());
}

std::int32_t SumSpreadShares(std::span<const SpreadSlot, kSpreadSlotCount> slots, int count,
                             bool payInEuro) {
  if (count < 1 || count > int(kSpreadSlotCount)) count = int(kSpreadSlotCount);
  std::int64_t euro = 0, leva = 0;
  for (int i = 0; i < count; ++i)
    (slots[std::size_t(i)].euro ? euro : leva) += slots[std::size_t(i)].cents;
  if (payInEuro)
    return std::int32_t(euro) + MoneyToCents(LevToEuro(CentsToMoney(std::int32_t(leva))));
  return std::int32_t(leva) + MoneyToCents(EuroToLev(CentsToMoney(std::int32_t(euro))));
}

SpreadTotal FillSpreadSharesAt(std::span<SpreadMonthRow> rows, const ExtraPaymentEntry& entry,
                               int currentMonth, int currentYear) {
  for (SpreadMonthRow& row : rows) row.share.clear(), row.shareCents = 0, row.leva = false;
  SpreadTotal total;
  const std::int32_t amount = std::int32_t(std::min<std::uint32_t>(entry.amount, 0x7FFFFFFF));
  const int days = SumSpreadDaysAt(rows, entry, currentMonth, currentYear);
  const bool payInEuro = IsEuroPeriod(entry.payMonth, entry.payYear);
  total.leva = days != 0 && !payInEuro;
  if (amount == 0 || days == 0) return total;

  const int count = int(std::min(rows.size(), kSpreadSlotCount));
  std::array<SpreadSlot, kSpreadSlotCount> slots{};
  std::int32_t assigned = 0;
  for (int i = 0; i < count; ++i) {
    SpreadMonthRow& row = rows[std::size_t(i)];
    int month = 0, year = 0;
    SplitSpreadMonthItem(row.item, month, year);
    if (month == 0 || !IsSpreadMonthAt(month, year, entry, currentMonth, currentYear) ||
        row.days == 0 || assigned >= amount)
      continue;
    const std::int32_t share = MulDiv(row.days, amount, days);
    const bool monthInEuro = IsEuroPeriod(month, year);
    double value = CentsToMoney(share);
    if (payInEuro && !monthInEuro) value = EuroToLev(value);
    if (!payInEuro && monthInEuro) value = LevToEuro(value);
    row.share = FormatFixed(value, 2);
    row.shareCents = share;
    row.leva = !monthInEuro && payInEuro;
    slots[std::size_t(i)] = {std::uint8_t(monthInEuro ? 1 : 0), MoneyToCents(value)};
    assigned += share;
  }

  // The rounding correction: one cent at a time over the slots that hold
  // cents, at most 10 steps.  Slots under 10 cents are never reduced; when
  // a whole pass over the slots makes no step the rest of the difference
  // stays.
  int steps = 0, passedOver = 0;
  int cursor = 0;
  std::int32_t sum = SumSpreadShares(slots, count, payInEuro);
  const int filled = int(std::count_if(slots.begin(), slots.begin() + count,
                                       [](const SpreadSlot& s) { return s.cents != 0; }));
  while (steps < 10 && sum != amount && filled > 0 && passedOver < filled) {
    while (slots[std::size_t(cursor)].cents == 0) cursor = (cursor + 1) % count;
    SpreadSlot& slot = slots[std::size_t(cursor)];
    cursor = (cursor + 1) % count;
    if (amount > sum) {
      ++slot.cents;
    } else if (slot.cents < 10) {
      ++passedOver;
      continue;
    } else {
      --slot.cents;
    }
    ++steps;
    passedOver = 0;
    sum = SumSpreadShares(slots, count, payInEuro);
  }
  if (steps > 0)
    for (int i = 0; i < count; ++i)
      rows[std::size_t(i)].share = MoneyText(slots[std::size_t(i)].cents);

  total.cents = sum;
  total.text = MoneyText(sum);
  return total;
}

SpreadTotal FillSpreadShares(std::span<SpreadMonthRow> rows, const ExtraPaymentEntry& entry) {
  const SystemSettings settings = GetSystemSettings();
  return FillSpreadSharesAt(rows, entry, settings.CurrentMonth(), settings.CurrentYear());
}

void FillPostedSpreadItems(std::span<SpreadMonthRow> rows, const ExtraPaymentEntry& entry) {
  const SystemSettings settings = GetSystemSettings();
  const int currentMonth = settings.CurrentMonth(), currentYear = settings.CurrentYear();
  const FieldTag tag = SpreadItemTag(entry);
  for (SpreadMonthRow& row : rows) {
    row.posted.clear();
    row.corrected.clear();
    int month = 0, year = 0;
    SplitSpreadMonthItem(row.item, month, year);
    if (month == 0 || !IsSpreadMonthAt(month, year, entry, currentMonth, currentYear)) continue;
    RecordBuffer record{};
    if (CompareMonths(month, year, currentMonth, currentYear) == 0) {
      if (TableReadRecord(kTablePayrollData, entry.employee, record))
        row.posted = ItemText(record, tag);
      continue;
    }
    if (ReadArchivedRecord(kTablePayrollData, entry.employee, month, year, record))
      row.posted = ItemText(record, tag);
    record.fill(0);
    if (ReadCorrectedSalData(entry.employee, month, year, record))
      row.corrected = ItemText(record, tag);
  }
}

void ComputeExtraPaymentSpread(std::uint32_t employee, int m1, int y1, int m2, int y2,
                               CorrectionTotals& out, bool euro) {
  out = CorrectionTotals{};
  ExtraPaymentEntry entry;
  FindExtraPayment(employee, y2, kExtraPaymentResults, entry);
  if (entry.included == 0) return;

  int endMonth = m2, endYear = y2;
  if (CompareMonths(m1, y1, entry.toMonth, entry.toYear) <= 0) {
    endMonth = m1 - 1, endYear = y1;
    if (endMonth < 1) endMonth = 12, --endYear;
  }
  for (int m = entry.fromMonth, y = entry.fromYear;
       m >= 1 && m <= 12 && CompareMonths(m, y, endMonth, endYear) <= 0; NextMonth(m, y)) {
    RecordBuffer staff{}, salData{};
    if (!LoadArchivedEmployeeRecords(employee, m, y, staff, salData)) continue;
    const bool convert = IsEuroPeriod(m, y) != euro;
    const auto totals = [&](CorrectionTotals& t) {
      PayrollRecord payslip{};
      payslip.employeeId = employee;
      CalcArchivedMonthPayslip(payslip, m, y, staff, salData);
      if (convert) ConvertPayslipCurrency(payslip, euro);
      PayrollToCorrectionTotals(payslip, t);
    };
    CorrectionTotals with, without;
    totals(with);

    SetField(salData, kSalDataFieldResultsSum, nullptr, 0, 0);
    if (m == entry.fromMonth && y == entry.fromYear) {
      ExtraPaymentEntry own;
      FindExtraPayment(employee, y, kExtraPaymentResults, own);
      if (own.toMonth == m && own.toYear == y && own.lastMonthSum != 0)
        SetFieldText(salData, kSalDataFieldResultsSum,
                     FormatFixed(CentsToMoney(std::int32_t(own.lastMonthSum)), 2), 0);
    }
    totals(without);
    SubtractCorrectionTotals(with, without);
    AddCorrectionTotals(out, with);
  }
}
