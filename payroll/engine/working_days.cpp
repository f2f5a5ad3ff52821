/*
 * Builds the days an employee is due to work in a month and derives day counts, hours and the
 * seniority percent from the Staff record. BuildWorkingDayMask picks the calendar, then cuts the
 * days outside the employment; CountWorkingDaysOfEmployee counts its flags. CountWorkedDays and
 * CalcWorkedHours subtract the payslip's absences from that count, each with its own filter.
 * CountDaysEmployedInMonth applies the same hire and leave limits to calendar days, so a change to
 * one of the two cuts must be made in the other too.
 */
#include "payroll/engine/working_days.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>

#include "payroll/engine/money.h"
#include "payroll/engine/payment_kinds.h"
#include "shared/calendar/staff_calendars.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/staff_fields.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

bool HasRecord(ConstRecordSpan record) {
  // A span holding just a header counts as no record, the same as an empty one.
  return record.size() > kRecordHeaderSize;
}

struct Date {
  int day = 0, month = 0, year = 0;
};

int Compare(const Date& a, const Date& b) {
  return CompareDates(a.day, a.month, a.year, b.day, b.month, b.year);
}

bool ReadDate(ConstRecordSpan staff, FieldTag tag, Date& out) {
  return HasRecord(staff) && ReadDateField(staff, tag, out.day, out.month, out.year);
}

// The whole days of the quantities of the payslip's absence items that the
// filter takes.
template <typename Take>
int AbsenceDays(const PayrollRecord& payslip, Take take) {
  // Held for the whole loop, since the entry FindPaymentKind points to is still read by the
  // filter.
  std::lock_guard lock(PaymentKindCatalogueMutex());
  int days = 0;
  const int count = std::min<int>(payslip.accrualCount, kMaxPayslipItems);
  for (int i = 0; i < count; ++i) {
    const std::uint32_t code = payslip.accrualCodes[std::size_t(i)];
    const PaymentKind* kind = FindPaymentKind(code);
    // An item whose code is not in the catalogue is skipped, so it does not reduce the days.
    if (!kind || kind->kind != kKindAbsence || !take(*kind)) continue;
    // The fraction is dropped item by item: two items of 1.5 days give 2, not 3.
    days += static_cast<int>(payslip.accrualQuantities[std::size_t(i)]);
  }
  return days;
}

// The date as the date type reads it; its common form "dd.mm.yyyy" read
// directly.
bool ParseDateText(std::string_view text, int& day, int& month, int& year) {
  const auto digit = [&](std::size_t i) { return IsDigitChar(text[i]); };
  // The length is tested first, so the digit tests stay inside the text. Positions 2 and 5 may
  // hold any non-digit, and the ranges are not checked here: "31.02.2025" passes and is left to
  // ReadDateField to reject.
  if (text.size() == 10 && digit(0) && digit(1) && !digit(2) && digit(3) && digit(4) && !digit(5) &&
      digit(6) && digit(7) && digit(8) && digit(9)) {
    const auto at = [&](std::size_t i) { return text[i] - '0'; };
    day = at(0) * 10 + at(1);
    month = at(3) * 10 + at(4);
    year = ((at(6) * 10 + at(7)) * 10 + at(8)) * 10 + at(9);
    return true;
  }
  return ParseDate(ValueType::DATE, text, day, month, year);
}

}  // namespace

bool ReadDateField(ConstRecordSpan record, FieldTag tag, int& day, int& month, int& year) {
  std::array<std::uint8_t, 256> bytes;
  const std::size_t n = GetField(record, tag, bytes);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), n);
  if (!text.empty() && ParseDateText(text, day, month, year) && IsValidDate(day, month, year))
    return true;
  // The parser may already have written the parts of an impossible date, so they are cleared
  // before the failure is reported.
  day = month = year = 0;
  return false;
}

int BuildWorkingDayMask(std::uint32_t employeeId, int month, int year, ConstRecordSpan staff,
                        std::span<std::uint8_t> mask) {
  // Cleared before the first return, so an invalid month leaves an empty mask and not the caller's
  // old flags.
  std::ranges::fill(mask, std::uint8_t{0});
  const int length = DaysInMonth(month, year);
  if (length == 0) return 0;
  // Slot 0 stands for no day. With it, clearing the first hire.day slots removes exactly the days
  // before the hire date.
  std::array<std::uint8_t, 32> days{};  // index = day of the month

  MonthCalendar own;
  if (HasRecord(staff) && GetFieldInt(staff, kStaffFieldOwnCalendar, 1) != 0 &&
      GetStaffMonthCalendar(employeeId, month, year, own, true)) {
    // The two calendars have opposite senses: nonzero is a working day here, while in the
    // company's flags below nonzero is a day off. Both are turned into 0 or 1, which lets the
    // flags be added up at the end.
    for (int d = 1; d <= length; ++d) days[std::size_t(d)] = own.days[std::size_t(d - 1)] != 0;
  } else {
    DayFlags off{};
    GetMonthDaysOff(month, year, off);
    for (int d = 1; d <= length; ++d) days[std::size_t(d)] = off[std::size_t(d - 1)] == 0;
  }

  const Date first{1, month, year}, last{length, month, year};
  Date hire, leave;
  // Hired on the 10th, slots 0-9 are cleared and the 10th stays. A hire date before the month
  // changes nothing.
  if (ReadDate(staff, kStaffFieldHireDate, hire)) {
    if (Compare(hire, last) > 0)
      days.fill(0);
    else if (Compare(hire, first) >= 0)
      std::fill(days.begin(), days.begin() + hire.day, std::uint8_t{0});
  }
  if (ReadDate(staff, kStaffFieldLeaveDate, leave)) {
    // Leaving on the 1st already empties the month, because the leave date itself is no longer
    // employed. Leaving on the 20th clears from slot 20 on, so the 19th is the last day that can
    // count.
    if (Compare(leave, first) <= 0)
      days.fill(0);
    else if (Compare(leave, last) <= 0)
      std::fill(days.begin() + leave.day, days.end(), std::uint8_t{0});
  }

  int set = 0;
  // A mask shorter than the month limits the count too: the result covers the flags written, not
  // the whole month.
  for (std::size_t i = 0; i < mask.size() && int(i) < length; ++i) {
    mask[i] = days[i + 1];
    set += mask[i];
  }
  return set;
}

int CountWorkingDaysOfEmployee(int month, int year, ConstRecordSpan staff) {
  if (!HasRecord(staff)) return WorkingDaysInMonth(month, year);
  // Room for the longest month, so the count is never cut short by the mask.
  std::array<std::uint8_t, 31> mask{};
  return BuildWorkingDayMask(GetRecordId(staff), month, year, staff, mask);
}

// Hired on the 10th and leaving on the 20th of one month gives from = 10 and to = 19, so 10 days.
// A leave date before the hire date, such as the 5th, would give 4 - 10 + 1 = -5, which the final
// limit turns into 0.
int CountDaysEmployedInMonth(int month, int year, ConstRecordSpan staff) {
  const int length = DaysInMonth(month, year);
  if (!HasRecord(staff) || length == 0) return length;
  int from = 1, to = length;
  const Date first{1, month, year}, last{length, month, year};
  Date hire, leave;
  if (ReadDate(staff, kStaffFieldHireDate, hire)) {
    if (Compare(hire, last) > 0) return 0;
    if (Compare(hire, first) >= 0) from = hire.day;
  }
  if (ReadDate(staff, kStaffFieldLeaveDate, leave)) {
    if (Compare(leave, first) <= 0) return 0;
    if (Compare(leave, last) <= 0) to = leave.day - 1;
  }
  return std::max(0, to - from + 1);
}

int CountWorkedDays(const PayrollRecord& payslip, int month, int year, ConstRecordSpan staff) {
  // With 21 working days, 3 absence days of method 1 and 5 of another method that is not
  // employer-paid sickness, the result is 21 - 5 = 16.
  const int absent = AbsenceDays(payslip, [](const PaymentKind& kind) {
    return kind.method != 1 && !IsEmployerPaidSickKind(kind.code);
  });
  return std::max(0, CountWorkingDaysOfEmployee(month, year, staff) - absent);
}

int CalcWorkedHours(const PayrollRecord& payslip, int month, int year, ConstRecordSpan staff) {
  // Without daily hours the result is 0 whatever the days are, so the calendar and the catalogue
  // are not consulted.
  const int hours = GetDailyWorkingHours(staff);
  if (hours <= 0) return 0;
  // Employer-paid sickness is subtracted here, unlike in CountWorkedDays, so the hours can cover
  // fewer days than that function returns for the same payslip.
  const int absent = AbsenceDays(payslip, [](const PaymentKind& kind) { return kind.method != 1; });
  return hours * std::max(0, CountWorkingDaysOfEmployee(month, year, staff) - absent);
}

double GetSeniorityBonusPercent(ConstRecordSpan staff, FieldTag experienceTag, FieldTag minYearsTag,
                                FieldTag percentTag) {
  if (!HasRecord(staff)) return 0;
  const std::string experience = GetFieldText(staff, experienceTag);
  const std::string percent = GetFieldText(staff, percentTag);
  if (experience.empty() || percent.empty()) return 0;
  int years = 0, months = 0, days = 0;
  // For a duration the parts come back as years, months, days, the reverse of a date. The months
  // and days are not used: 10 years and 11 months count as 10.
  if (!ParseDate(ValueType::YEARS, experience, years, months, days) || years < 0) return 0;
  const std::string minYears = GetFieldText(staff, minYearsTag);
  // A minimum equal to the years is enough. With 10 years at 0.6 percent a year, a minimum of 10
  // gives 6 and a minimum of 11 gives 0.
  if (!minYears.empty() && TextToInt(minYears) > years) return 0;
  return RoundTo3Decimals(years * TextToNumber(percent));
}
