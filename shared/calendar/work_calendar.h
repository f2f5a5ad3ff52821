// The company's work calendar: the months of Calendar.dat (table 1200) that
// list their days off, held in a program-wide cache, and the working-day
// counts built on it.  A month that the table does not describe has its
// Saturdays and Sundays off.  Also the overlap of two date periods, the
// growth of a service length by days, and 16-bit packed dates.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "shared/records/codec.h"
#include "shared/records/table_ids.h"

// One month of flags, 34 bytes: u8 month (1-12), u16 year, then one flag per
// day from day 1.  In the company calendar a flag of 1 means a day off; in an
// employee's own calendar it means a working day.  Flags after the last day
// of the month are 0.
struct MonthCalendar {
  std::uint8_t month = 0;
  std::array<std::uint8_t, 2> yearBytes{};  // little-endian
  std::array<std::uint8_t, 31> days{};

  int Year() const { return yearBytes[0] | (yearBytes[1] << 8); }
  void SetYear(int year) {
    yearBytes[0] = std::uint8_t(year);
    yearBytes[1] = std::uint8_t(year >> 8);
  }
  friend bool operator==(const MonthCalendar&, const MonthCalendar&) = default;
};
static_assert(sizeof(MonthCalendar) == 34);

using DayFlags = std::array<std::uint8_t, 31>;

// A packed date: day in bits 0-4, month in bits 5-8, year - 2000 in bits
// 9-15.
void UnpackDate16(int& day, int& month, int& year, std::uint16_t packed);

// The month with the flag set on every Saturday and Sunday.
void MakeDefaultMonthCalendar(int month, int year, MonthCalendar& out);

// ---- the records of Calendar.dat -----------------------------------------------
// RecordId year × 256 + month; field 101 the year "%04d", 102 the month
// "%02d"; field 200 + d present (the text "x") when day d is off.

// The month of the record: zeroed, then year and month from fields 101 and
// 102 (decimal) and day d off when field 200 + d holds anything.
void DecodeCalendarMonth(MonthCalendar& out, ConstRecordSpan record);
// Writes the month into the record: its RecordId, fields 101 and 102, and for
// each day 1-31 field 200 + d "x" when off, removed when not.
void EncodeCalendarMonth(const MonthCalendar& month, RecordSpan record);
// A fresh record of table 1200 for the month with its Saturdays and Sundays
// off (MakeDefaultMonthCalendar).
void MakeDefaultCalendarRecord(int month, int year, RecordSpan record);

// ---- the cache of Calendar.dat ----------------------------------------------
// Filled when the payroll engine starts (and by the personnel program at its
// start); readers on any thread.  The cache is the register's "work
// calendar" (shared/records/kept_data.h): built again, before the next
// calculation, when another program changed Calendar.dat.

// Rebuilds the cache from table 1200: one month per record that is not
// flagged deleted and can be read, in table order (field 101 the year, 102
// the month as decimal text; a present, non-empty field 200 + d marks day d
// off).  When two records describe one month, the first one counts.
void LoadWorkCalendar();
void FreeWorkCalendar();
// The number of months in the cache.
int WorkCalendarMonthCount();

// The 31 day-off flags of the month: the cached month, else the default week.
void GetMonthDaysOff(int month, int year, DayFlags& out);
// Days 1..length of the month without the day-off flag.
int WorkingDaysInMonth(int month, int year);
// Days first..last of one month without the flag; 0 when first <= 0 or last
// < first.  Days past the end of the month are not counted.
int WorkingDaysInRange(int firstDay, int lastDay, int month, int year);
// Working days from the start to the end, both counted, across months; 0 when
// the start is after the end or a month is not 1-12.
int WorkingDaysBetween(int day1, int month1, int year1, int day2, int month2, int year2);

// ---- periods and lengths ----------------------------------------------------

struct CalendarDate {
  int day = 0;
  int month = 0;
  int year = 0;
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// A period of dates, both ends included.
struct DatePeriod {
  CalendarDate first;
  CalendarDate last;
  friend bool operator==(const DatePeriod&, const DatePeriod&) = default;
};

// The overlap of the two periods: the later start to the earlier end.  False,
// with every date of out 0, when they do not overlap.
bool IntersectPeriods(DatePeriod& out, const DatePeriod& a, const DatePeriod& b);

// Adds one month to a length of years and months (0-11).
void StepMonthCounter(int& years, int& months);
// Adds the days to the day count, then turns every full run of daysPerMonth
// days into one month (StepMonthCounter).  A daysPerMonth below 1 only adds.
void AddDaysToLength(int days, int daysPerMonth, int& years, int& months, int& dayCount);
