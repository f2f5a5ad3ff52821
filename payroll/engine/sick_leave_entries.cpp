#include "payroll/engine/sick_leave_entries.h"

#include <array>

#include "payroll/engine/month_absences.h"
#include "payroll/engine/payment_kinds.h"
#include "shared/calendar/work_calendar.h"
#include "shared/values/dates.h"

namespace {

constexpr std::size_t kMaxMonthAbsences = 96;

bool IsBenefitMethod(int method) {
  return method >= kAbsenceBenefit80 && method <= kAbsenceBenefit90Insured;
}

}  // namespace

int CollectSickLeaveEntries(std::uint32_t staffId, int month, int year, ConstRecordSpan staff,
                            std::span<AbsenceBenefit> out) {
  if (staffId == 0 || !IsValidDate(1, month, year) || out.empty()) return 0;
  int insuredDays = 0, insuredMonths = 0, insuredYears = 0;
  GetInsuredServiceLength(staff, month, year, insuredDays, insuredMonths, insuredYears);
  std::array<AbsenceItem, kMaxMonthAbsences> absences{};
  const int count = GetMonthAbsences(staffId, month, year, absences);
  if (count <= 0) return 0;
  const std::span<const AbsenceItem> periods(absences.data(), static_cast<std::size_t>(count));
  const int workingDays = WorkingDaysInMonth(month, year);
  const DatePeriod wholeMonth{{1, month, year}, {DaysInMonth(month, year), month, year}};

  std::size_t written = 0;
  for (const AbsenceItem& absence : periods) {
    const auto kind = GetPaymentKind(static_cast<std::uint32_t>(absence.Kind()));
    if (!kind || !IsBenefitMethod(kind->method)) continue;
    DatePeriod part;
    if (!IntersectPeriods(part, {absence.First(), absence.Last()}, wholeMonth)) continue;
    if (written == out.size()) break;
    AbsenceBenefit& entry = out[written++];
    entry = AbsenceBenefit{};
    const int days = WorkingDaysBetween(part.first.day, part.first.month, part.first.year,
                                        part.last.day, part.last.month, part.last.year);
    CalcAbsenceBenefit(staffId, kind->method, days, workingDays, absence, insuredYears,
                       insuredMonths, month, year, 0, 0, entry, periods);
    const CalendarDate start = absence.First();
    entry.startDay = static_cast<std::uint8_t>(start.day);
    entry.startMonth = static_cast<std::uint8_t>(start.month);
    entry.startYear = static_cast<std::uint16_t>(start.year);
  }
  return static_cast<int>(written);
}
