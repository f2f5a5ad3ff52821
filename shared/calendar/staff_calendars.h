// Employees' own work calendars, one month per line of StaffCalendars.stdf
// (key = the employee's RecordId):
//   owner;month;year;flags
// flags are 31 characters, one per day from day 1, '1' for a working day and
// '0' for a day off.  In memory a month is a MonthCalendar whose flag 1 means
// a working day.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/calendar/work_calendar.h"
#include "shared/core/memory.h"
#include "shared/records/shown_values.h"

// Month from field 1 (1-12) and year from field 2 (1-65535), flags from the
// first 31 characters of field 3 (any character but '1' is a day off, a
// missing one too).  False when month or year is missing or out of range.
[[nodiscard]] bool ParseStaffCalendarLine(MonthCalendar& out, std::string_view line);
// The month calendars of the lines in their order; lines that do not parse
// are skipped.
std::vector<MonthCalendar> ParseStaffCalendarLines(std::string_view lines);
// Those of the owner's lines of the file.  None when the table is not open.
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

// ---- writing (the personnel program) ------------------------------------------

// -1, 0 or 1 by year, then month.
int CompareStaffMonthCalendars(const MonthCalendar& a, const MonthCalendar& b);
// The line of the month: "%u;%u;%u;" of owner, month and year, the 31 day
// characters ('1' where the flag is set, else '0') and CR LF.
std::string FormatStaffCalendarLine(std::uint32_t owner, const MonthCalendar& month);
// The months of an employee as a form shows them, by StaffMonthKey.
using ShownMonths = ShownValues<int, MonthCalendar>;
// year * 12 + month - 1: in month order.
int StaffMonthKey(int month, int year);
// Stores the months a form changed over the owner's lines as the file holds
// them when it is written (read under the writer's lock, so no other
// writer comes between): of a month changed (`now`) only the days the user
// changed from what he was shown go over the month as the file holds it
// (a month shown or held without a line is every day worked), so a day
// another program changed meanwhile stays; a month taken away (no `now`, a month
// without a line being taken away already)
// goes, and the file's other months stay; the owner's lines in month order.  Nothing is written
// when they stay as they were.  False when the table is not open (nothing written),
// the file could not be written (it is left as it was), or a month taken away is not
// as shown any more (another program changed it: nothing written).
[[nodiscard]] bool StoreStaffCalendarMonths(std::uint32_t owner,
                                            std::span<const ShownMonths::Change> changes);

// ---- an employee's working days ------------------------------------------------
// A day counts for an employee when his month calendar marks it worked (or
// he has no calendar of that month) and the company calendar does not mark
// it off.  Staff field 615 is not looked at.  Employee 0 counts by the
// company calendar alone.

// Days first..last of the month: for employee 0 WorkingDaysInRange; else the
// range cut to 1..the month's length (0 when empty) and counted by
// GetStaffMonthCalendar with the company's days off dropped.
int CountEmployeeWorkDaysInMonth(std::uint32_t employee, int firstDay, int lastDay, int month,
                                 int year);
// From the start to the end, both counted, month by month; 0 when the start
// lies after the end.  For employee 0 WorkingDaysBetween.
int CountEmployeeWorkDays(std::uint32_t employee, const CalendarDate& start,
                          const CalendarDate& end);
// Calendar days from the start to the end, both counted; 0 when the start
// lies after the end.
int CountCalendarDays(const CalendarDate& start, const CalendarDate& end);
