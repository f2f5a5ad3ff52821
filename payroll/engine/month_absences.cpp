/*
 * Finds the absence periods that touch a payroll month, splits the working days of each among
 * payment codes and books them on the payslip. MonthPeriods sorts and filters the employee's
 * periods, and CalcAbsencesOfMonth cuts them to the month and to the time of employment, then
 * books days left from earlier years, employer-paid sick days and the remainder, in that order.
 * PriceEmployerPaidSickness runs on the booked payslip and pairs the benefit records with its
 * accruals by code and position, so both must keep the order of booking. Sickness periods can form
 * chains of continuations, which share one allowance of employer-paid days.
 */
#include "payroll/engine/month_absences.h"

#include <algorithm>
#include <array>

#include "payroll/engine/counted_items.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/money.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/working_days.h"
#include "shared/calendar/staff_absence_files.h"
#include "shared/calendar/work_calendar.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace {

// Read as an amount for the whole month: PriceEmployerPaidSickness divides it by the month's
// working days.
constexpr std::int16_t kStaffSickDailyBase = 355;
constexpr std::int16_t kStaffTotalService = 240;  // total length of service

using DayMask = std::array<std::uint8_t, 31>;

// Negative when a is the earlier date, zero when both are the same day.
int Compare(const CalendarDate& a, const CalendarDate& b) {
  return CompareDates(a.day, a.month, a.year, b.day, b.month, b.year);
}

// Both ends are inclusive: a period ending on the first day of the range still overlaps it.
bool Overlaps(const AbsenceItem& item, const CalendarDate& first, const CalendarDate& last) {
  return Compare(item.Last(), first) >= 0 && Compare(item.First(), last) <= 0;
}

bool IsSicknessWithEmployerDays(const AbsenceItem& item) {
  return GetEmployerPaidSickCode(std::uint32_t(item.Kind())) != 0;
}

// The employee's periods that matter to the month, in order, at most capacity.
std::vector<AbsenceItem> MonthPeriods(std::uint32_t employeeId, int month, int year,
                                      std::size_t capacity) {
  const int length = DaysInMonth(month, year);
  if (length == 0 || employeeId == 0) return {};
  std::vector<AbsenceItem> periods = ReadStaffAbsenceFile(employeeId);
  // The continuation flag refers to the neighbour before, so the periods must be in order before
  // the flags are checked; the stable sort leaves equal periods in the order they were read.
  std::stable_sort(periods.begin(), periods.end(), [](const AbsenceItem& a, const AbsenceItem& b) {
    return CompareAbsenceItems(a, b) < 0;
  });
  for (std::size_t i = 0; i < periods.size(); ++i) {
    AbsenceItem& p = periods[i];
    // A continuation is kept only between two sickness periods that can have employer-paid days.
    // Clearing the flag elsewhere, and on the first period, means that each chain starts with an
    // unflagged head, on which EmployerPaidDays relies.
    if (!(p.flags & kAbsenceContinuesPrevious)) continue;
    if (i == 0 || !IsSicknessWithEmployerDays(p) || !IsSicknessWithEmployerDays(periods[i - 1]))
      p.flags = std::uint8_t(p.flags & ~kAbsenceContinuesPrevious);
  }
  const CalendarDate first{1, month, year}, last{length, month, year};
  std::vector<AbsenceItem> out;
  // The list is filled from the earliest period, so a small capacity drops the later ones.
  for (std::size_t i = 0; i < periods.size() && out.size() < capacity; ++i) {
    const AbsenceItem& p = periods[i];
    if (Compare(p.First(), last) > 0) continue;
    // A period that ended before the month stays in the list only if the unbroken run of
    // continuations after it reaches the month, because its working days have already used up part
    // of the employer's allowance.
    if (Compare(p.Last(), first) < 0) {
      bool reaches = false;
      for (std::size_t j = i + 1;
           j < periods.size() && (periods[j].flags & kAbsenceContinuesPrevious); ++j) {
        if (Overlaps(periods[j], first, last)) {
          reaches = true;
          break;
        }
      }
      if (!reaches) continue;
    }
    out.push_back(p);
  }
  return out;
}

DayMask MaskOf(std::uint32_t employeeId, int month, int year, ConstRecordSpan staff) {
  DayMask mask{};
  BuildWorkingDayMask(employeeId, month, year, staff, mask);
  return mask;
}

// Days from..to (days of one month) set in the mask.
int CountMaskDays(const DayMask& mask, int from, int to) {
  int n = 0;
  // The bounds are held to 1..31 to keep the index inside the mask; a reversed range counts 0.
  for (int d = std::max(from, 1); d <= std::min(to, 31); ++d) n += mask[std::size_t(d - 1)] ? 1 : 0;
  return n;
}

// The part of the period before the 1st of the month, or none.
bool PartBeforeMonth(const AbsenceItem& period, int month, int year, AbsenceItem& out) {
  // For April, a period from 28 March to 5 April gives 28 to 31 March. A period that ended earlier
  // is returned whole, and one that starts on the 1st or later gives false.
  const CalendarDate first{1, month, year};
  if (Compare(period.First(), first) >= 0) return false;
  CalendarDate before = first;
  PrevDay(before.day, before.month, before.year);
  out = period;
  if (Compare(period.Last(), before) < 0) return true;
  out.SetLast(before);
  return true;
}

int WorkingDaysBeforeMonth(const AbsenceItem& period, int month, int year, ConstRecordSpan staff) {
  AbsenceItem part;
  return PartBeforeMonth(period, month, year, part) ? CountPeriodWorkingDays(part, staff) : 0;
}

// The employer-paid days the period may still have in this month (before
// they are cut to the days of the month).
int EmployerPaidDays(std::span<const AbsenceItem> periods, std::size_t index, int month, int year,
                     ConstRecordSpan staff) {
  const AbsenceItem& p = periods[index];
  const CalendarDate start = p.First();
  const bool noDays = p.flags & kAbsenceEmployerPaysNoDays;
  // A start before 1 July 2010 gives a single day, and only in the month in which the sickness
  // starts.
  if (Compare(start, {1, 7, 2010}) < 0)
    return !noDays && start.month == month && start.year == year ? 1 : 0;
  const bool from2024 = Compare(start, {1, 1, 2024}) >= 0;
  // The allowance in working days: 2 for a period starting in 2024 or later, 3 for an earlier one.
  // It follows this period's own start, even in a chain.
  const int e = from2024 ? 2 : 3;
  int d = 0;
  if (!(p.flags & kAbsenceContinuesPrevious)) {
    // The flag that the employer pays no days has effect only for a start before 2024.
    if (noDays && !from2024) return 0;
    d = WorkingDaysBeforeMonth(p, month, year, staff);
  } else {
    // Goes back to the period that opened the chain; its flag and its start date decide whether
    // the employer pays for the chain at all.
    std::size_t head = index;
    while (head > 0 && (periods[head].flags & kAbsenceContinuesPrevious)) --head;
    const AbsenceItem& h = periods[head];
    if ((h.flags & kAbsenceEmployerPaysNoDays) && Compare(h.First(), {1, 1, 2024}) < 0) return 0;
    // Earlier links count in full, including days inside this month, and this period only up to
    // the 1st. With an allowance of 3 and a head of 2 working days, 1 day is left for the
    // continuation.
    for (std::size_t k = head; k < index; ++k) d += CountPeriodWorkingDays(periods[k], staff);
    d += WorkingDaysBeforeMonth(p, month, year, staff);
  }
  return std::max(e - d, 0);
}

}  // namespace

// The size of out is the capacity passed on, so the copy always fits. The result can include
// periods that ended before the month, when a chain of continuations links them to it.
int ListAbsencesOfMonth(std::uint32_t employeeId, int month, int year, std::span<AbsenceItem> out) {
  const auto periods = MonthPeriods(employeeId, month, year, out.size());
  std::copy(periods.begin(), periods.end(), out.begin());
  return int(periods.size());
}

bool ReadStaffDate(std::int16_t tag, ConstRecordSpan staff, int& day, int& month, int& year) {
  return ReadDateField(staff, tag, day, month, year);
}

void GetInsuredServiceLength(ConstRecordSpan staff, int month, int year, int& days, int& months,
                             int& years) {
  // From February 2018 the total length of service is read, for earlier months the speciality
  // service.
  const bool total = year > 2018 || (year == 2018 && month >= 2);
  const std::string text =
      GetFieldText(staff, total ? kStaffTotalService : kStaffFieldSpecialityService);
  years = months = days = 0;
  // A length that cannot be read counts as none.
  if (!text.empty()) (void)ParseDate(ValueType::YEARS, text, years, months, days);
}

// PriceEmployerPaidSickness sets the payslip amount of these methods to zero.
bool IsBenefitAbsenceType(int method) {
  return method == kAbsenceBenefit80 || method == kAbsenceBenefit90 ||
         method == kAbsenceBenefit90Insured;
}

int CountPeriodWorkingDays(const AbsenceItem& period, ConstRecordSpan staff) {
  const CalendarDate first = period.First(), last = period.Last();
  // A reversed period or a first month outside 1..12 counts no days.
  if (Compare(first, last) > 0 || first.month < 1 || first.month > 12) return 0;
  const std::uint32_t employeeId = GetRecordId(staff);
  int n = 0;
  // A mask covers one month, so the period is taken month by month: the first starts at the
  // period's first day, the last stops at its last day and those between are counted whole.
  for (int m = first.month, y = first.year; y < last.year || (y == last.year && m <= last.month);
       NextMonth(m, y)) {
    const int from = (m == first.month && y == first.year) ? first.day : 1;
    const int to = (m == last.month && y == last.year) ? last.day : DaysInMonth(m, y);
    n += CountMaskDays(MaskOf(employeeId, m, y, staff), from, to);
  }
  return n;
}

int CalcAbsencesOfMonth(PayrollRecord& payslip, int month, int year, ConstRecordSpan staff,
                        ConstRecordSpan salData, int insuredYears, int insuredMonths,
                        double payslipHolidayBase, bool /*pastMonth*/,
                        std::vector<AbsenceBenefit>* benefits) {
  const EngineLock engine;
  const int length = DaysInMonth(month, year);
  if (length == 0) return 0;
  const std::uint32_t employeeId = payslip.employeeId;
  // Every period that matters: a long chain of continuations must not push
  // the month's own periods out of the list.
  const std::vector<AbsenceItem> periods = MonthPeriods(employeeId, month, year, SIZE_MAX);

  CalendarDate from{1, month, year}, to{length, month, year};
  CalendarDate date;
  if (ReadStaffDate(kStaffFieldHireDate, staff, date.day, date.month, date.year) &&
      Compare(date, from) > 0)
    from = date;
  if (ReadStaffDate(kStaffFieldLeaveDate, staff, date.day, date.month, date.year)) {
    // The leave date itself is no longer a day of employment: leaving on the 15th makes the 14th
    // the last day counted.
    PrevDay(date.day, date.month, date.year);
    if (Compare(date, to) < 0) to = date;
  }
  const DayMask mask = MaskOf(employeeId, month, year, staff);
  const int workingDays = WorkingDaysInMonth(month, year);
  const bool insured = HasSixMonthsInsuredService(insuredYears, insuredMonths);

  int booked = 0;
  for (std::size_t i = 0; i < periods.size(); ++i) {
    const AbsenceItem& p = periods[i];
    // Skipped here but left in the list, where EmployerPaidDays still counts it as a link of its
    // chain.
    if (p.leftOut != 0) continue;
    const std::uint32_t code = std::uint32_t(p.Kind());
    const auto kind = GetPaymentKind(code);
    if (!kind || kind->deleted) continue;
    const CalendarDate first =
        std::max(p.First(), from, [](auto& a, auto& b) { return Compare(a, b) < 0; });
    const CalendarDate last =
        std::min(p.Last(), to, [](auto& a, auto& b) { return Compare(a, b) < 0; });
    if (Compare(first, last) > 0) continue;
    // Both dates now lie inside the month, so their day numbers are enough to count in the mask.
    int n = CountMaskDays(mask, first.day, last.day);
    if (n == 0) continue;
    const double given =
        kind->method == kAbsencePerDay ? TextToNumber(GetFieldText(salData, kind->inputField)) : 0;

    // One part of n days under its code: an accrual and its benefit record.
    const auto book = [&](std::uint32_t partCode, int days) {
      AbsenceBenefit record;
      CalcAbsenceBenefit(employeeId, kind->method, days, workingDays, p, insuredYears,
                         insuredMonths, month, year, payslipHolidayBase, given, record, periods);
      // This code is what PriceEmployerPaidSickness looks for among the payslip's accruals.
      record.code = std::uint16_t(partCode);
      // A benefit record is kept only when its accrual was added, so the two lists stay in step;
      // benefits may be null.
      if (AddAccrualItem(std::uint16_t(partCode), float(days), record.amount, payslip) && benefits)
        benefits->push_back(record);
      booked += days;
    };

    if (const std::uint32_t restCode = GetPairedLeaveCode(code)) {
      // Days left from earlier years are used first. With 8 such days and 5 working days of the
      // leave before the 1st, 3 remain; of 10 days in this month, 3 go under restCode and 7 stay
      // for the steps below.
      int r = p.restLastYear + p.restYearBefore + p.rest2010 + p.RestUpTo2009();
      AbsenceItem before;
      if (PartBeforeMonth(p, month, year, before)) {
        const CalendarDate a = before.First(), b = before.Last();
        r = std::max(r - WorkingDaysBetween(a.day, a.month, a.year, b.day, b.month, b.year), 0);
      }
      if (r > 0) {
        r = std::min(r, n);
        book(restCode, r);
        n -= r;
      }
    }
    // Without six months of insured service no employer part is split off and the sick days stay
    // under the period's own code.
    if (const std::uint32_t employerCode = GetEmployerPaidSickCode(code);
        employerCode != 0 && insured) {
      // Held at n, the days still unbooked: an allowance of 3 with 10 sick days books 3 under
      // employerCode and leaves 7.
      const int e = std::min(EmployerPaidDays(periods, i, month, year, staff), n);
      n -= e;
      if (e > 0) book(employerCode, e);
    }
    if (n > 0) book(code, n);
  }
  return booked;
}

double SumDailyAverageBase(const PayrollRecord& payslip) {
  const EngineLock engine;
  // Taken after the engine lock; a thread that took the two in the opposite order could deadlock
  // with this one.
  const std::lock_guard kinds(PaymentKindCatalogueMutex());
  const std::uint32_t group1 = GetSumGroupMask(1);
  double sum = 0;
  ForEachCountedAccrual(payslip, [&](const PaymentKind& kind, double, double amount) {
    // Two sorts of item count: accruals of sum group 1 with a non-zero paidFor, and paid leave.
    // Employer-paid sickness is kept out even where its method is that of paid leave.
    const bool earned = kind.kind == kKindAccrual && (kind.sumGroups & group1) && kind.paidFor != 0;
    const bool paidLeave = kind.kind == kKindAbsence && kind.method == kAbsencePaidLeave &&
                           !IsEmployerPaidSickKind(kind.code);
    if (earned || paidLeave) sum += amount;
  });
  return sum;
}

void PriceEmployerPaidSickness(PayrollRecord& payslip, int month, int year, ConstRecordSpan staff,
                               double salary, double seniorityPercent, double sumDailyAverageBase,
                               bool employeeHasDays, bool sixMonthsInsured,
                               std::span<const AbsenceBenefit> benefits) {
  const EngineLock engine;
  const int workingDays = WorkingDaysInMonth(month, year);
  double base = TextToNumber(GetFieldText(staff, kStaffSickDailyBase));
  // With no usable amount in the field, the salary and its seniority supplement take its place:
  // 2000 with 10 percent gives 2200, which over 22 working days is 100 a day.
  if (base < kMinMoney) base = salary + RoundMoney(salary * seniorityPercent / 100);
  base = workingDays > 0 ? RoundMoney(base / workingDays) : 0;
  // The daily average can only raise the base, and is considered only when the employee has days.
  double daily = base;
  if (employeeHasDays && workingDays > 0)
    daily = std::max(base, RoundMoney(sumDailyAverageBase / workingDays));

  int next = 0;
  const int count = std::min<int>(payslip.accrualCount, kMaxPayslipItems);
  for (const AbsenceBenefit& record : benefits) {
    int k = next;
    while (k < count && payslip.accrualCodes[std::size_t(k)] != record.code) ++k;
    if (k >= count) break;
    next = k + 1;
    const CalendarDate start{record.startDay, record.startMonth, record.startYear};
    // Sickness that started before 2007 keeps its booked amount, but its accrual has already been
    // passed over, so the next record is matched after it.
    if (Compare(start, {1, 1, 2007}) < 0) continue;
    const auto kind = GetPaymentKind(record.code);
    if (!kind) continue;
    double& amount = payslip.accrualAmounts[std::size_t(k)];
    if (IsEmployerPaidSickKind(record.code)) {
      // From 1 July 2010 the rate is 70 percent of the daily amount, rounded before it is
      // multiplied: 100 a day gives 70, and 3 days give 210.
      double rate = Compare(start, {1, 7, 2010}) >= 0 ? RoundMoney(0.7 * daily) : daily;
      if (!sixMonthsInsured) rate = 0;
      amount = RoundMoney(record.days * rate);
    } else if (record.code == 12055 || record.code == 12057 || IsBenefitAbsenceType(kind->method)) {
      // Only the payslip's amount is cleared; the benefit record keeps the amount calculated for
      // it.
      amount = 0;
    }
  }
}
