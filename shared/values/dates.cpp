#include "shared/values/dates.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "platform/numtext.h"

namespace {

std::atomic<int> g_defaultMonth{0};
std::atomic<int> g_defaultYear{0};
std::atomic<int> g_earliestYear{0};
std::atomic<int> g_latestYear{0};

constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr bool IsLeapYear(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days from 1 January 1970 to the 1st of the month (month 1-12), on the
// Gregorian calendar extended to every year.
constexpr std::int64_t FirstOfMonthNumber(int month, std::int64_t year) {
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
  const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

constexpr std::int64_t DayNumber(int day, int month, int year) {
  return FirstOfMonthNumber(month, year) + day - 1;
}

bool MonthBefore(int month1, int year1, int month2, int year2) {
  return year1 < year2 || (year1 == year2 && month1 < month2);
}

}  // namespace

void SetDateInputDefaults(int defaultMonth, int defaultYear, int earliestYear, int latestYear) {
  g_defaultMonth = defaultMonth;
  g_defaultYear = defaultYear;
  if (earliestYear > 0) g_earliestYear = earliestYear;
  if (latestYear > 0) g_latestYear = latestYear;
}

DateInputDefaults GetDateInputDefaults() {
  return {g_defaultMonth.load(), g_defaultYear.load(), g_earliestYear.load(), g_latestYear.load()};
}

int DaysInMonth(int month, int year) {
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kMonthLengths[month - 1];
}

bool IsValidDate(int day, int month, int year) {
  return year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, year);
}

int DayOfWeek(int day, int month, int year) {
  // A month outside 1-12 counts on into the years around.
  const std::int64_t months0 = std::int64_t(month) - 1;
  const std::int64_t y = year + FloorDiv(months0, 12);
  const int m = int(months0 - FloorDiv(months0, 12) * 12) + 1;
  const std::int64_t n = FirstOfMonthNumber(m, y) + day - 1;
  // 1 January 1970 was a Thursday (3 when Monday is 0).
  return int((n + 3) - FloorDiv(n + 3, 7) * 7);
}

void NextDay(int& day, int& month, int& year) {
  if (day >= DaysInMonth(month, year)) {
    day = 1;
    NextMonth(month, year);
  } else {
    ++day;
  }
}

void PrevDay(int& day, int& month, int& year) {
  if (day <= 1) {
    PrevMonth(month, year);
    day = DaysInMonth(month, year);
  } else {
    --day;
  }
}

void NextMonth(int& month, int& year) {
  if (month >= 12) {
    month = 1;
    ++year;
  } else {
    ++month;
  }
}

void PrevMonth(int& month, int& year) {
  if (month <= 1) {
    month = 12;
    --year;
  } else {
    --month;
  }
}

int CompareDates(int day1, int month1, int year1, int day2, int month2, int year2) {
  if (year1 != year2) return year1 < year2 ? -1 : 1;
  if (month1 != month2) return month1 < month2 ? -1 : 1;
  if (day1 != day2) return day1 < day2 ? -1 : 1;
  return 0;
}

// Stepping with NextDay from the first date walks a strictly rising row of
// dates: the first date itself, then (from a day of 0 or less) the days up to
// 0 of its month, then every valid day.  The count is how many of them are not
// later than the end date, worked out without walking.
int CountDaysInclusive(int day1, int month1, int year1, int day2, int month2, int year2) {
  if (month1 < 1 || month1 > 12 || month2 < 1 || month2 > 12) return 0;
  if (CompareDates(day1, month1, year1, day2, month2, year2) > 0) return 0;

  // The last valid day not later than the end date.
  const int endLength = DaysInMonth(month2, year2);
  std::int64_t lastValid;
  if (day2 >= endLength)
    lastValid = DayNumber(endLength, month2, year2);
  else if (day2 >= 1)
    lastValid = DayNumber(day2, month2, year2);
  else
    lastValid = DayNumber(1, month2, year2) - 1;

  std::int64_t count = 0;
  std::int64_t firstValid;
  const int startLength = DaysInMonth(month1, year1);
  if (day1 > startLength) {
    count = 1;  // the start date itself, then the 1st of the next month
    firstValid = DayNumber(1, month1, year1) + startLength;
  } else if (day1 >= 1) {
    firstValid = DayNumber(day1, month1, year1);
  } else {
    // Days day1..0 of the start month, as far as the end date reaches.
    const std::int64_t lastNonPositive =
        MonthBefore(month1, year1, month2, year2) ? 0 : std::min(0, day2);
    count = std::max<std::int64_t>(0, lastNonPositive - day1 + 1);
    firstValid = DayNumber(1, month1, year1);
  }
  count += std::max<std::int64_t>(0, lastValid - firstValid + 1);
  return int(std::min<std::int64_t>(count, INT_MAX));
}

int CompareSystemTimes(const SystemTime& a, const SystemTime& b) {
  const std::uint16_t SystemTime::*fields[] = {
      &SystemTime::year,   &SystemTime::month,  &SystemTime::day,         &SystemTime::hour,
      &SystemTime::minute, &SystemTime::second, &SystemTime::milliseconds};
  for (auto field : fields)
    if (a.*field != b.*field) return a.*field < b.*field ? -1 : 1;
  return 0;
}

std::string FormatDate(int day, int month, int year) {
  return StrPrintf("%02d.%02d.%04d", day, month, year);
}

std::string FormatYearsMonthsDays(int years, int months, int days) {
  const std::pair<int, std::string_view> parts[] = {
      {years, "г"_cp}, {months, "м"_cp}, {days, "д"_cp}};
  std::string out;
  for (const auto& [value, unit] : parts) {
    if (value <= 0) continue;
    if (!out.empty()) out += ' ';
    out += StrPrintf("%d ", value);
    out += unit;
  }
  return out;
}
