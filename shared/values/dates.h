// Dates as plain (day, month, year) triples with four-digit years, their
// arithmetic and text forms, and the defaults that the date validator applies
// to typed dates.  Months are 1-12; February follows the Gregorian leap rule.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codepage.h"

// The names of the months, indexed 1-12 (index 0 is empty), in 1251 bytes.
inline constexpr std::array<std::string_view, 13> MonthNames = {
    "",       "Януари"_cp, "Февруари"_cp,  "Март"_cp,     "Април"_cp,   "Май"_cp,      "Юни"_cp,
    "Юли"_cp, "Август"_cp, "Септември"_cp, "Октомври"_cp, "Ноември"_cp, "Декември"_cp,
};

// The process-wide defaults of typed dates; 0 means "none".  A typed date
// without a month takes `month`, without a year `year`; a year outside
// earliestYear..latestYear is refused (a bound of 0 is not checked).
struct DateInputDefaults {
  int month = 0;
  int year = 0;
  int earliestYear = 0;
  int latestYear = 0;
};

// Stores the default month and year as given; the earliest and latest year
// only when greater than 0 (0 keeps the previous bound).  Written by the main
// thread, read from any thread.
void SetDateInputDefaults(int defaultMonth, int defaultYear, int earliestYear, int latestYear);
DateInputDefaults GetDateInputDefaults();

// 28-31 for a month of 1-12; 0 for any other month.
int DaysInMonth(int month, int year);
// year >= 0, month 1-12 and day 1..DaysInMonth.
bool IsValidDate(int day, int month, int year);
// 0 = Monday ... 6 = Sunday.
int DayOfWeek(int day, int month, int year);

// One day forward or back in place.  A day at or past the month's length
// steps to the 1st of the next month; a day of 1 or less steps to the last
// day of the month before.
void NextDay(int& day, int& month, int& year);
void PrevDay(int& day, int& month, int& year);
// One month forward or back in place; after December comes January of the
// next year, before January December of the year before.
void NextMonth(int& month, int& year);
void PrevMonth(int& month, int& year);

// -1, 0 or 1 as the first date is earlier than, equal to or later than the
// second (year, then month, then day).
int CompareDates(int day1, int month1, int year1, int day2, int month2, int year2);
// The days from the first date to the second, both counted (1 for the same
// date), as stepping with NextDay counts them; 0 when the first date is later
// or a month is outside 1-12.
int CountDaysInclusive(int day1, int month1, int year1, int day2, int month2, int year2);

// A time stamp in the layout of the Windows SYSTEMTIME structure.
struct SystemTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t dayOfWeek = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
};

// -1, 0 or 1 comparing year, month, day, hour, minute, second and
// milliseconds; the day of the week is ignored.
int CompareSystemTimes(const SystemTime& a, const SystemTime& b);

// "dd.mm.yyyy", for example "05.03.2024".
std::string FormatDate(int day, int month, int year);
// The parts greater than 0 as "%d г", "%d м", "%d д" joined by one blank
// ("16 г 6 м 21 д"); empty when no part is greater than 0.  In 1251 bytes.
std::string FormatYearsMonthsDays(int years, int months, int days);
