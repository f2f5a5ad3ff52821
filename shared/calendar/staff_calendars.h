// Employees' own work calendars, one month per line of StaffCalendars.stdf
// (key = the employee's RecordId):
//   owner;month;year;flags
// flags are 31 characters, one per day from day 1, '1' for a working day and
// '0' for a day off.  In memory a month is a MonthCalendar whose flag 1 means
// a working day.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "shared/calendar/work_calendar.h"
#include "shared/core/memory.h"

// Month from field 1 (1-12) and year from field 2 (1-65535), flags from the
// first 31 characters of field 3 (any character but '1' is a day off, a
// missing one too).  False when month or year is missing or out of range.
[[nodiscard]] bool ParseStaffCalendarLine(MonthCalendar& out, std::string_view line);
// The owner's month calendars in file order; lines that do not parse are
// skipped.  None when the table is not open.
std::vector<MonthCalendar> ReadStaffCalendars(std::uint32_t owner);
// The same into a StructuredArray of 34-byte items (cleared first); their
// number (0 for another item size).
int LoadStaffCalendars(std::uint32_t owner, StructuredArray& calendars);
// The owner's working days of the month: his own calendar of that month
// (the first line for it), else every day; days after the end of the month
// cleared; with dropCompanyDaysOff the company's days off cleared as well.
// True when he has his own calendar of that month.
[[nodiscard]] bool GetStaffMonthCalendar(std::uint32_t owner, int month, int year,
                                         MonthCalendar& out, bool dropCompanyDaysOff);
