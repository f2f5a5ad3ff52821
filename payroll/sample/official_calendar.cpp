#include "payroll/sample/official_calendar.h"

#include <algorithm>
#include <vector>

#include "shared/values/dates.h"

namespace {

// The holidays on a fixed date: New Year, Liberation Day, Labour Day,
// St George's Day, the day of the alphabet, Unification Day, Independence
// Day, Christmas Eve and the two days of Christmas.
constexpr struct {
  int day, month;
} kFixedHolidays[] = {
    {1, 1}, {3, 3}, {1, 5}, {6, 5}, {24, 5}, {6, 9}, {22, 9}, {24, 12}, {25, 12}, {26, 12},
};

// Days off that the Council of Ministers declared for a year beyond the
// Labour Code's own: 31.12.2025 and 02.01.2026, for the change to the euro.
// Neither is made up on a Saturday.
constexpr CalendarDate kDeclaredDaysOff[] = {
    {31, 12, 2025},
    {2, 1, 2026},
};

bool IsWeekend(const CalendarDate& d) {
  return DayOfWeek(d.day, d.month, d.year) >= 5;
}

bool Contains(const std::vector<CalendarDate>& dates, const CalendarDate& d) {
  return std::find(dates.begin(), dates.end(), d) != dates.end();
}

CalendarDate DaysAfter(CalendarDate d, int days) {
  for (int i = 0; i < days; ++i) NextDay(d.day, d.month, d.year);
  return d;
}

CalendarDate DaysBefore(CalendarDate d, int days) {
  for (int i = 0; i < days; ++i) PrevDay(d.day, d.month, d.year);
  return d;
}

// Every day off of the year other than its Saturdays and Sundays that are
// not holidays.
std::vector<CalendarDate> DaysOffOf(int year) {
  const CalendarDate easter = OrthodoxEaster(year);
  std::vector<CalendarDate> off = {DaysBefore(easter, 2), DaysBefore(easter, 1), easter,
                                   DaysAfter(easter, 1)};
  for (const auto& h : kFixedHolidays) off.push_back({h.day, h.month, year});
  // A holiday other than Easter on a Saturday or Sunday: the first working
  // day after it is a day off; two such holidays, the first two.
  for (const auto& h : kFixedHolidays) {
    const CalendarDate holiday{h.day, h.month, year};
    if (!IsWeekend(holiday)) continue;
    CalendarDate next = DaysAfter(holiday, 1);
    while (IsWeekend(next) || Contains(off, next)) next = DaysAfter(next, 1);
    off.push_back(next);
  }
  for (const CalendarDate& d : kDeclaredDaysOff)
    if (d.year == year) off.push_back(d);
  return off;
}

}  // namespace

CalendarDate OrthodoxEaster(int year) {
  // The Sunday after the Easter full moon in the Julian calendar (Meeus),
  // then moved by the days the civil calendar is ahead of it (13 in
  // 1900-2099).
  const int a = year % 4, b = year % 7, c = year % 19;
  const int d = (19 * c + 15) % 30;
  const int e = (2 * a + 4 * b - d + 34) % 7;
  const int n = d + e + 114;
  return DaysAfter({n % 31 + 1, n / 31, year}, year / 100 - year / 400 - 2);
}

bool IsOfficialDayOff(int day, int month, int year) {
  const CalendarDate date{day, month, year};
  return IsWeekend(date) || Contains(DaysOffOf(year), date);
}

int OfficialWorkingDays(int month, int year) {
  const std::vector<CalendarDate> off = DaysOffOf(year);
  int working = 0;
  for (int day = 1; day <= DaysInMonth(month, year); ++day) {
    const CalendarDate date{day, month, year};
    if (!IsWeekend(date) && !Contains(off, date)) ++working;
  }
  return working;
}
