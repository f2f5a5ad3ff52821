/*
 * Answers which days of a month the company has off and counts working days from that.
 * ReloadWorkCalendar reads the table into a fresh list and puts it into the mutex-guarded cache;
 * GetMonthDaysOff looks a month up there, falls back to plain weekends, and feeds the working-day
 * counts. A generation number, raised at each load and free, tells a thread whether the month it
 * remembers is still good. The period, length and packed-date functions are pure arithmetic and do
 * not touch the cache.
 */
#include "shared/calendar/work_calendar.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/numtext.h"
#include "shared/records/calendar_fields.h"
#include "shared/records/codec.h"
#include "shared/records/kept_data.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_lines.h"
#include "shared/values/dates.h"

namespace {

// The cache: the months in table order and, per month, the first of them.
struct WorkCalendarCache {
  std::mutex mutex;
  std::vector<MonthCalendar> months;
  // The indexes point into `months`, so the two change together under the mutex.
  std::map<std::pair<int, int>, std::size_t> first;  // (year, month) -> index
  // Moves on (under the lock) whenever the months are loaded or freed.
  std::atomic<std::uint64_t> generation{1};
};

// The month this thread asked for last, as the cache had it at `generation`:
// a calculation asks for the same month many times.
struct LastMonthAsked {
  // The cache starts at 1 and counts up, so the 0 of a thread that has asked nothing yet matches
  // no generation.
  std::uint64_t generation = 0;
  int month = 0;
  int year = 0;
  DayFlags days{};
};
thread_local LastMonthAsked t_lastMonth;

KeptRefresh ReloadWorkCalendar();

// The register's "work calendar": the cache, built again when another
// program changed Calendar.dat.
KeptPiece<WorkCalendarCache> g_calendar("work calendar", ReloadWorkCalendar);

WorkCalendarCache& Cache() {
  return g_calendar.Piece();
}

bool ReadCalendarRecord(const TableDataContainer& table, int n, MonthCalendar& out) {
  RecordBuffer record{};
  if (table.HasFlagAt(n, kRecordDeleted) || !table.ReadRecordAt(n, record)) return false;
  DecodeCalendarMonth(out, record);
  return true;
}

// Bytes can be compared because a MonthCalendar is 34 single bytes without padding. The order
// counts too: the same months in another order are a change.
bool SameMonths(const std::vector<MonthCalendar>& a, const std::vector<MonthCalendar>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(MonthCalendar)) == 0);
}

// The cache built again from the table; Changed when it holds other months
// now.
KeptRefresh ReloadWorkCalendar() {
  g_calendar.Keep();
  std::vector<MonthCalendar> months;
  if (const TableDataContainer* table = FindTable(kTableCalendar)) {
    // Held only while the records are read. It is released before the cache mutex is taken, so the
    // two locks are never nested here and readers of the cache do not wait for the table.
    std::lock_guard tableLock(table->Mutex());
    for (int n = 0; n < table->GetRecordCount(); ++n) {
      MonthCalendar month;
      if (ReadCalendarRecord(*table, n, month)) months.push_back(month);
    }
  }
  WorkCalendarCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  // Compared before the move below, which replaces the old months.
  const bool changed = !SameMonths(months, cache.months);
  ++cache.generation;
  cache.months = std::move(months);
  cache.first.clear();
  // emplace leaves an existing key alone, which is what makes the first record of a month win.
  for (std::size_t i = 0; i < cache.months.size(); ++i)
    cache.first.emplace(std::pair(cache.months[i].Year(), int(cache.months[i].month)), i);
  return changed ? KeptRefresh::Changed : KeptRefresh::Unchanged;
}

}  // namespace

// Example: 12901 is 25 * 512 + 3 * 32 + 5, so 5 March 2025. Nothing is validated: 0 gives day 0,
// month 0, year 2000.
void UnpackDate16(int& day, int& month, int& year, std::uint16_t packed) {
  day = packed & 0x1F;
  month = (packed >> 5) & 0x0F;
  year = 2000 + (packed >> 9);
}

void DecodeCalendarMonth(MonthCalendar& out, ConstRecordSpan record) {
  out = MonthCalendar{};
  out.month = std::uint8_t(ParseNumberAt(GetFieldText(record, kCalendarFieldMonth)));
  out.SetYear(int(ParseNumberAt(GetFieldText(record, kCalendarFieldYear))));
  std::array<std::uint8_t, 255> value{};
  for (int d = 1; d <= 31; ++d)
    out.days[std::size_t(d - 1)] =
        GetField(record, kCalendarFieldFirstDay + (d - 1), value) > 0 ? 1 : 0;
}

void EncodeCalendarMonth(const MonthCalendar& month, RecordSpan record) {
  const int year = month.Year();
  // The month sits in the low byte: April 2025 is 2025 * 256 + 4 = 518404.
  SetRecordId(std::uint32_t(year * 256 + month.month), record);
  SetFieldText(record, kCalendarFieldYear, StrPrintf("%04d", year), record.size());
  SetFieldText(record, kCalendarFieldMonth, StrPrintf("%02d", int(month.month)), record.size());
  for (int d = 1; d <= 31; ++d)
    SetFieldText(record, kCalendarFieldFirstDay + (d - 1),
                 month.days[std::size_t(d - 1)] != 0 ? "x" : "", record.size());
}

void MakeDefaultCalendarRecord(int month, int year, RecordSpan record) {
  TableFreshRecord(kTableCalendar, std::uint32_t(year * 256 + month), record);
  MonthCalendar calendar;
  MakeDefaultMonthCalendar(month, year, calendar);
  EncodeCalendarMonth(calendar, record);
}

void MakeDefaultMonthCalendar(int month, int year, MonthCalendar& out) {
  out = MonthCalendar{};
  out.month = std::uint8_t(month);
  out.SetYear(year);
  const int length = DaysInMonth(month, year);
  if (length == 0) return;
  // Weekdays run from 0 for Monday to 6 for Sunday. 1 June 2025 is a 6: day 1 is off, day 2 wraps
  // to 0, and days 7 and 8 are the next ones off.
  int weekday = DayOfWeek(1, month, year);
  for (int d = 1; d <= length; ++d) {
    if (weekday >= 5) out.days[std::size_t(d - 1)] = 1;
    weekday = weekday == 6 ? 0 : weekday + 1;
  }
}

void LoadWorkCalendar() {
  (void)ReloadWorkCalendar();
}

void FreeWorkCalendar() {
  g_calendar.Forget();
  WorkCalendarCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  // Makes every thread drop its remembered month, which would otherwise outlive the cache.
  ++cache.generation;
  cache.months.clear();
  cache.months.shrink_to_fit();
  cache.first.clear();
}

int WorkCalendarMonthCount() {
  WorkCalendarCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  return int(cache.months.size());
}

void GetMonthDaysOff(int month, int year, DayFlags& out) {
  WorkCalendarCache& cache = Cache();
  LastMonthAsked& last = t_lastMonth;
  // The repeated question is answered without the mutex, from data only this thread touches.
  if (last.generation == cache.generation.load() && last.month == month && last.year == year) {
    out = last.days;
    return;
  }
  std::uint64_t generation = 0;
  bool found = false;
  {
    std::lock_guard lock(cache.mutex);
    // Read under the same lock as the flags. Read later, it could already belong to a reload and
    // would label old flags as current.
    generation = cache.generation.load();
    const auto at = cache.first.find(std::pair(year, month));
    if (at != cache.first.end()) {
      out = cache.months[at->second].days;
      found = true;
    }
  }
  if (!found) {
    MonthCalendar fallback;
    MakeDefaultMonthCalendar(month, year, fallback);
    out = fallback.days;
  }
  // A default month is remembered as well; a later load that brings a record for it raises the
  // generation.
  last = LastMonthAsked{generation, month, year, out};
}

int WorkingDaysInMonth(int month, int year) {
  return WorkingDaysInRange(1, DaysInMonth(month, year), month, year);
}

int WorkingDaysInRange(int firstDay, int lastDay, int month, int year) {
  if (firstDay <= 0 || lastDay < firstDay) return 0;
  // Cut to the month's length, which also keeps the index within the 31 flags.
  const int last = std::min(lastDay, DaysInMonth(month, year));
  DayFlags off{};
  GetMonthDaysOff(month, year, off);
  int count = 0;
  for (int d = firstDay; d <= last; ++d)
    if (off[std::size_t(d - 1)] == 0) ++count;
  return count;
}

int WorkingDaysBetween(int day1, int month1, int year1, int day2, int month2, int year2) {
  if (month1 < 1 || month1 > 12 || month2 < 1 || month2 > 12) return 0;
  if (CompareDates(day1, month1, year1, day2, month2, year2) > 0) return 0;
  // One month needs its own case: the sum below would count the start month's tail and the end
  // month's head, both in the same month.
  if (month1 == month2 && year1 == year2) return WorkingDaysInRange(day1, day2, month1, year1);
  int count = WorkingDaysInRange(day1, DaysInMonth(month1, year1), month1, year1);
  int month = month1;
  int year = year1;
  NextMonth(month, year);
  // Only the full months between the two ends. 30 January to 3 March 2025 with plain weekends is 2
  // + 20 + 1 = 23.
  while (year < year2 || (year == year2 && month < month2)) {
    count += WorkingDaysInMonth(month, year);
    NextMonth(month, year);
  }
  return count + WorkingDaysInRange(1, day2, month2, year2);
}

bool IntersectPeriods(DatePeriod& out, const DatePeriod& a, const DatePeriod& b) {
  const auto before = [](const CalendarDate& x, const CalendarDate& y) {
    return CompareDates(x.day, x.month, x.year, y.day, y.month, y.year) < 0;
  };
  // Cleared before a and b are read, so out must not be one of them.
  out = DatePeriod{};
  if (before(a.first, b.first)) {
    // Strictly before, so periods sharing one day overlap: 1-10 and 10-20 March give 10-10 March.
    if (before(a.last, b.first)) return false;
    out.first = b.first;
    out.last = before(b.last, a.last) ? b.last : a.last;
  } else {
    if (before(b.last, a.first)) return false;
    out.first = a.first;
    out.last = before(a.last, b.last) ? a.last : b.last;
  }
  return true;
}

void StepMonthCounter(int& years, int& months) {
  if (++months > 11) {
    months = 0;
    ++years;
  }
}

void AddDaysToLength(int days, int daysPerMonth, int& years, int& months, int& dayCount) {
  dayCount += days;
  // With 0 the loop below would never end.
  if (daysPerMonth < 1) return;
  // Example: 25 days plus 40 at 30 per month is 65, so two months are added and 5 days stay. A
  // negative sum stays as it is; no month is broken up for it.
  while (dayCount >= daysPerMonth) {
    dayCount -= daysPerMonth;
    StepMonthCounter(years, months);
  }
}
