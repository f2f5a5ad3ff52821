/*
 * Turns an employee's calendar lines, one a month with a flag for each day, into MonthCalendar
 * values and back, and counts working days from them. Reading goes from the stored text through
 * ParseStaffCalendarLines, line by line; GetStaffMonthCalendar then picks one month, and the day
 * counts rest on it. A month without a line counts as every day worked, in reading and storing
 * alike. Storing parses the lines the table holds at that moment, merges the user's changes into
 * them and writes the owner's lines out again as text.
 */
#include "shared/calendar/staff_calendars.h"

#include <algorithm>

#include "platform/numtext.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/text/text_lines.h"
#include "shared/values/dates.h"

// Field 0, the owner, is not looked at. "7;2;2025;1101" gives month 2 of 2025 with days 1, 2 and 4
// worked. When false is returned, out is left cleared.
bool ParseStaffCalendarLine(MonthCalendar& out, std::string_view line) {
  out = MonthCalendar{};
  const std::uint32_t month = GetLineFieldInt(line, 1);
  const std::uint32_t year = GetLineFieldInt(line, 2);
  // Checked before the narrowing: month 257 would otherwise pass as 1 in the byte.
  if (month < 1 || month > 12 || year < 1 || year > 0xFFFF) return false;
  out.month = std::uint8_t(month);
  out.SetYear(int(year));
  // The flags as written, one a day from the first byte: a blank is a day
  // off like any byte but '1', never trimmed away.
  std::size_t start = 0;
  std::size_t end = 0;
  if (FindLineField(line, 3, start, end)) {
    // Flags beyond the array are ignored; days without a flag stay 0, so a short line ends in days
    // off.
    const std::string_view flags = line.substr(start, std::min(end - start, out.days.size()));
    for (std::size_t d = 0; d < flags.size(); ++d) out.days[d] = flags[d] == '1' ? 1 : 0;
  }
  return true;
}

std::vector<MonthCalendar> ReadStaffCalendars(std::uint32_t owner) {
  return ParseStaffCalendarLines(ReadStaffCalendarLines(owner));
}

std::vector<MonthCalendar> ParseStaffCalendarLines(std::string_view text) {
  std::vector<MonthCalendar> calendars;
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t end = FindLineEnd(text, position);
    MonthCalendar calendar;
    // Empty lines and lines that do not parse are passed over; two lines of the same month are
    // both kept, in text order.
    if (end > position && ParseStaffCalendarLine(calendar, text.substr(position, end - position)))
      calendars.push_back(calendar);
    position = SkipLineBreak(text, end);
  }
  return calendars;
}

int LoadStaffCalendars(std::uint32_t owner, StructuredArray& calendars) {
  calendars.Clear();
  // Comes after Clear, so an array of another item size is also returned empty.
  if (calendars.ItemSize() != std::int32_t(sizeof(MonthCalendar))) return 0;
  for (const MonthCalendar& calendar : ReadStaffCalendars(owner))
    if (!calendars.Add(&calendar)) break;
  return calendars.Count();
}

// The result only tells whether the employee has a line of his own for the month; out is filled
// either way. Of two lines for the month the first counts.
bool GetStaffMonthCalendar(std::uint32_t owner, int month, int year, MonthCalendar& out,
                           bool dropCompanyDaysOff) {
  out = MonthCalendar{};
  out.month = std::uint8_t(month);
  out.SetYear(year);
  out.days.fill(1);
  const std::vector<MonthCalendar> calendars = ReadStaffCalendars(owner);
  const auto own = std::find_if(calendars.begin(), calendars.end(), [&](const MonthCalendar& c) {
    return c.month == month && c.Year() == year;
  });
  if (own != calendars.end()) out.days = own->days;
  const int length = DaysInMonth(month, year);
  // Done after the line's flags are copied, since these may hold '1' past the month's end: for
  // February 2025 indexes 28 to 30 are cleared.
  for (int d = length + 1; d <= 31; ++d) out.days[std::size_t(d - 1)] = 0;
  // The company's days off only take days away; they never make a day off in the employee's own
  // line a worked one.
  if (dropCompanyDaysOff) {
    DayFlags off{};
    GetMonthDaysOff(month, year, off);
    for (std::size_t d = 0; d < off.size(); ++d)
      if (off[d] != 0) out.days[d] = 0;
  }
  return own != calendars.end();
}

// Orders by year, then month. The days are left out, so 0 means the same month, not the same
// content.
int CompareStaffMonthCalendars(const MonthCalendar& a, const MonthCalendar& b) {
  if (a.Year() != b.Year()) return a.Year() < b.Year() ? -1 : 1;
  if (a.month != b.month) return a.month < b.month ? -1 : 1;
  return 0;
}

std::string FormatStaffCalendarLine(std::uint32_t owner, const MonthCalendar& month) {
  std::string line = StrPrintf("%u;%u;%u;", owner, unsigned(month.month), unsigned(month.Year()));
  for (const std::uint8_t day : month.days) line += day != 0 ? '1' : '0';
  return line + "\r\n";
}

// Numbers the months without gaps: March 2025 is 2025 * 12 + 2 = 24302, and EveryDayWorked gets
// back 24302 % 12 + 1 = 3 and 24302 / 12 = 2025.
int StaffMonthKey(int month, int year) {
  return year * 12 + month - 1;
}

namespace {

// A month without a line: every day worked.
MonthCalendar EveryDayWorked(int key) {
  MonthCalendar month;
  month.month = std::uint8_t(key % 12 + 1);
  month.SetYear(key / 12);
  month.days.fill(1);
  return month;
}

}  // namespace

// False when there is no table, the update fails or a change is refused. Inside the callback an
// absent text means nothing to store, while an empty one removes the owner's lines.
bool StoreStaffCalendarMonths(std::uint32_t owner, std::span<const ShownMonths::Change> changes) {
  const auto table = StaffCalendarsTable();
  if (!table) return false;
  if (changes.empty()) return true;
  bool refused = false;
  return table->UpdateKey(owner, [&](std::string_view lines) {
    refused = false;
    const std::vector<MonthCalendar> before = ParseStaffCalendarLines(lines);
    std::vector<MonthCalendar> months = before;
    // A month without a line is every day worked: each month changed is
    // given its line, so that a change finds the month as the file holds it.
    // A change is of the month of its key, whatever the month shown says.
    // A month taken away that has no line is as taken away already.
    std::vector<ShownMonths::Change> ofMonths;
    // Taken by value, because the month shown is corrected below and the caller's changes are
    // const.
    for (ShownMonths::Change change : changes) {
      const MonthCalendar month = EveryDayWorked(change.key);
      if (change.shown) {
        change.shown->month = month.month;
        change.shown->yearBytes = month.yearBytes;
      }
      if (std::none_of(months.begin(), months.end(), [&](const MonthCalendar& m) {
            return CompareStaffMonthCalendars(m, month) == 0;
          })) {
        if (!change.now) continue;
        // This month is missing from before, so the comparison further down finds a difference and
        // its line is written even if every day stays worked.
        months.push_back(month);
      }
      ofMonths.push_back(std::move(change));
    }
    const auto sameMonth = [](const MonthCalendar& a, const MonthCalendar& b) {
      return CompareStaffMonthCalendars(a, b) == 0;
    };
    // The days the user changed from what he was shown go over the month
    // as the file holds it; a month shown without a line was every day
    // worked.
    const auto merge = [](const MonthCalendar* shown, const MonthCalendar& now,
                          MonthCalendar stored) {
      const MonthCalendar was =
          shown ? *shown : EveryDayWorked(StaffMonthKey(now.month, now.Year()));
      // Day by day: shown 1 and now 0 stores 0, but shown 1 and still 1 leaves a 0 that the file
      // has received meanwhile.
      for (std::size_t d = 0; d < stored.days.size(); ++d)
        TakeChanged(stored.days[d], was.days[d], now.days[d]);
      return stored;
    };
    // Every month changed has its line: none is refused but one the form
    // took away, and then nothing is stored.
    std::optional<std::string> text;
    if (!ApplyShownChanges(months, ofMonths, sameMonth, merge, NewShownItem::kOverSame).None()) {
      refused = true;
      return text;
    }
    // Stable, so that of two lines for one month the first stays first, the one
    // GetStaffMonthCalendar uses.
    std::stable_sort(months.begin(), months.end(),
                     [](const MonthCalendar& a, const MonthCalendar& b) {
                       return CompareStaffMonthCalendars(a, b) < 0;
                     });
    if (months == before) return text;
    text.emplace();  // none deletes the owner's lines
    for (const MonthCalendar& month : months) *text += FormatStaffCalendarLine(owner, month);
    return text;
  }) && !refused;
}

// Both days are included and clipped to the month: 0 to 31 in February 2025 counts days 1 to 28.
int CountEmployeeWorkDaysInMonth(std::uint32_t employee, int firstDay, int lastDay, int month,
                                 int year) {
  if (employee == 0) return WorkingDaysInRange(firstDay, lastDay, month, year);
  const int first = std::max(firstDay, 1);
  const int last = std::min(lastDay, DaysInMonth(month, year));
  if (last < first) return 0;
  MonthCalendar days;
  (void)GetStaffMonthCalendar(employee, month, year, days, true);
  // Days count from 1 and indexes from 0: days 10 to 12 are indexes 9 to 11, with the end iterator
  // at 12.
  return int(std::count_if(days.days.begin() + (first - 1), days.days.begin() + last,
                           [](std::uint8_t day) { return day != 0; }));
}

// Splits the period by month: 30.01.2025 to 02.03.2025 is January from the 30th, all of February,
// and March 1 to 2. A period that ends before it starts gives 0.
int CountEmployeeWorkDays(std::uint32_t employee, const CalendarDate& start,
                          const CalendarDate& end) {
  if (employee == 0)
    return WorkingDaysBetween(start.day, start.month, start.year, end.day, end.month, end.year);
  if (start.month < 1 || start.month > 12 || end.month < 1 || end.month > 12) return 0;
  if (CompareDates(start.day, start.month, start.year, end.day, end.month, end.year) > 0) return 0;
  // Needs its own case: the sum below would count 10 to 12 March as 10 to 31 plus 1 to 12.
  if (start.month == end.month && start.year == end.year)
    return CountEmployeeWorkDaysInMonth(employee, start.day, end.day, start.month, start.year);
  int count = CountEmployeeWorkDaysInMonth(employee, start.day, 31, start.month, start.year);
  int month = start.month;
  int year = start.year;
  NextMonth(month, year);
  // Whole months strictly between the two ends; for neighbouring months the loop does not run.
  while (year < end.year || (year == end.year && month < end.month)) {
    count += CountEmployeeWorkDaysInMonth(employee, 1, 31, month, year);
    NextMonth(month, year);
  }
  return count + CountEmployeeWorkDaysInMonth(employee, 1, end.day, end.month, end.year);
}

int CountCalendarDays(const CalendarDate& start, const CalendarDate& end) {
  return CountDaysInclusive(start.day, start.month, start.year, end.day, end.month, end.year);
}
