/*
 * Keeps an employee's leave days as a list of entries, one per kind and leave year, inside the
 * absence-days record. A recalculation reads the entries, clears their computed values, books each
 * absence to the leave years it touches and then chains the rests from year to year. The opening
 * entry of a kind, marked by kOpeningLeaveYear, feeds the chain and is never recomputed. Booking
 * has to be complete before chaining, since each year's rest depends on the use of the years
 * before it. The record is written back only when its contents have changed.
 */
#include "personnel/leave/leave_days.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "personnel/leave/absence_kinds.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/layout_cursor.h"
#include "shared/records/absence_days_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"

namespace {

// Reading and writing share this one description, so the two cannot drift apart. The offsets are
// those of stored records; moving one makes existing entries unreadable.
constexpr auto kEntryLayout = [](auto& io, auto& e) {
  io.At(0).U16(e.kind);
  io.At(2).U16(e.year);
  io.At(4).U16(e.due);
  io.At(6).U16(e.used);
  io.At(8).U16(e.usedFromCarry);
  io.At(10).U16(e.carriedIn);
  io.End();
};

// Subtracts but stops at 0: 8 less 5 is 3, 5 less 8 is 0. A plain cast of a negative result would
// wrap to a huge number of days.
std::uint16_t Lower(int value, int minus) {
  return std::uint16_t(value > minus ? value - minus : 0);
}

bool IsValid(const CalendarDate& d) {
  return IsValidDate(d.day, d.month, d.year);
}

int Compare(const CalendarDate& a, const CalendarDate& b) {
  return CompareDates(a.day, a.month, a.year, b.day, b.month, b.year);
}

}  // namespace

void StoreLeaveDaysEntry(const LeaveDaysEntry& entry,
                         std::span<std::uint8_t, kLeaveDaysEntrySize> bytes) {
  WriteLayout(kEntryLayout, entry, bytes);
}

LeaveDaysEntry ParseLeaveDaysEntry(std::span<const std::uint8_t, kLeaveDaysEntrySize> bytes) {
  return ReadLayout<LeaveDaysEntry>(kEntryLayout, bytes);
}

// A stable sort, so entries of the same kind and year keep their stored order, and
// AddLeaveDaysUsage books to the first of them.
void SortLeaveDaysEntries(std::span<LeaveDaysEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const LeaveDaysEntry& a, const LeaveDaysEntry& b) {
                     return a.kind != b.kind ? a.kind < b.kind : a.year < b.year;
                   });
}

// Returns the number of entries read, up to the first empty field or the end of the span. Entries
// beyond that number are zeroed.
int ReadLeaveDaysEntries(std::span<LeaveDaysEntry> entries, ConstRecordSpan record) {
  std::fill(entries.begin(), entries.end(), LeaveDaysEntry{});
  if (record.empty()) return 0;
  std::size_t n = 0;
  for (; n < entries.size(); ++n) {
    std::array<std::uint8_t, 255> field{};
    const std::size_t size = GetField(record, kAbsDaysFieldFirstEntry + int(n), field);
    if (size == 0) break;
    std::array<std::uint8_t, kLeaveDaysEntrySize> bytes{};
    // A field shorter than an entry is filled up with zeros, and a longer one is cut.
    std::memcpy(bytes.data(), field.data(), std::min(size, bytes.size()));
    entries[n] = ParseLeaveDaysEntry(bytes);
  }
  // Sorts only what was read; the zeroed entries behind have kind 0 and would otherwise move to
  // the front.
  SortLeaveDaysEntries(entries.first(n));
  return int(n);
}

std::size_t WriteLeaveDaysEntries(std::span<const LeaveDaysEntry> entries, RecordSpan record,
                                  std::size_t limit) {
  int written = 0;
  for (const LeaveDaysEntry& e : entries) {
    // An entry without a kind (a damaged field) is dropped alone: sorted
    // first, it must not end the list before the entries that follow it.
    if (e.kind == 0) continue;
    // Kinds with individual due days keep all their entries. Another kind keeps only an opening
    // entry with a rest to carry, and only if it accumulates.
    const bool kept =
        IsIndividualDueDaysKind(e.kind) ||
        (e.year == kOpeningLeaveYear && e.carriedIn != 0 && IsAccumulatingKind(e.kind));
    if (!kept) continue;
    std::array<std::uint8_t, kLeaveDaysEntrySize> bytes{};
    StoreLeaveDaysEntry(e, bytes);
    // Numbered by the entries written, not by their place in the list: a gap left by a dropped
    // entry would end the next read early.
    SetField(record, kAbsDaysFieldFirstEntry + written, bytes.data(), bytes.size(), limit);
    ++written;
  }
  // Every field of the old list after the new one goes, however long it was.
  std::array<std::uint8_t, 1> probe{};
  // One byte is enough for the probe, as only the presence of the field matters.
  for (FieldTag tag = kAbsDaysFieldFirstEntry + written;
       tag.Number() > 0 && GetField(record, tag, probe) > 0; ++tag)
    SetField(record, tag, nullptr, 0, limit);
  return MeasureRecord(record);
}

// Index of the kind's earliest year, or -1. It compares years instead of taking the first match,
// so the entries need not be sorted; the opening entry is passed over.
int FindFirstLeaveYearEntry(int kind, std::span<const LeaveDaysEntry> entries) {
  int found = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LeaveDaysEntry& e = entries[i];
    if (e.kind != kind || e.year == kOpeningLeaveYear) continue;
    if (found < 0 || e.year < entries[std::size_t(found)].year) found = int(i);
  }
  return found;
}

// Takes only years strictly after the given one, so a walk from year to year moves forward and
// ends with -1.
int FindNextLeaveYearEntry(int kind, int year, std::span<const LeaveDaysEntry> entries) {
  int found = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LeaveDaysEntry& e = entries[i];
    if (e.kind != kind || e.year == kOpeningLeaveYear || e.year <= year) continue;
    if (found < 0 || e.year < entries[std::size_t(found)].year) found = int(i);
  }
  return found;
}

// Days of a year that has no entry are dropped; no entry is created for them.
void AddLeaveDaysUsage(std::span<LeaveDaysEntry> entries, int kind, int year, int used,
                       int usedFromCarry) {
  if (kind == 0 || year == 0 || (used == 0 && usedFromCarry == 0)) return;
  for (LeaveDaysEntry& e : entries) {
    if (e.kind != kind || e.year != year) continue;
    e.used = std::uint16_t(e.used + used);
    e.usedFromCarry = std::uint16_t(e.usedFromCarry + usedFromCarry);
    return;
  }
}

// Cuts the absence at each end of a leave year, unlike the balance lines, which count it whole in
// the year of its start. The days booked to the last-year rest are used up first. With 6 such days
// and pieces of 5 and 3 working days, the first piece takes 5 from the rest, the second takes 1
// and uses 2 of its own year.
void SplitAbsenceOverLeaveYears(const AbsenceItem& absence, std::span<LeaveDaysEntry> entries) {
  const int kind = absence.Kind();
  CalendarDate start = absence.First();
  const CalendarDate last = absence.Last();
  if (!IsValid(start) || !IsValid(last)) return;
  int carry = absence.restLastYear;
  CalendarDate yearEnd;
  int year = GetLeaveYearEnd(kind, start.day, start.month, start.year, yearEnd.day, yearEnd.month,
                             yearEnd.year);
  while (Compare(start, last) <= 0) {
    const CalendarDate pieceEnd = Compare(last, yearEnd) < 0 ? last : yearEnd;
    const int days = WorkingDaysBetween(start.day, start.month, start.year, pieceEnd.day,
                                        pieceEnd.month, pieceEnd.year);
    int used = 0, fromCarry = 0;
    if (carry < days) {
      used = days - carry;
      fromCarry = carry;
      carry = 0;
    } else {
      fromCarry = days;
      carry -= days;
    }
    AddLeaveDaysUsage(entries, kind, year, used, fromCarry);
    // The next piece begins on the day after this one. After the final piece this lies beyond the
    // last day and ends the loop.
    start = pieceEnd;
    NextDay(start.day, start.month, start.year);
    // The next leave year ends a year after this one; taken from the kind's
    // start again, so that an end on 28 or 29 February stays a real date.
    year = GetLeaveYearEnd(kind, start.day, start.month, start.year, yearEnd.day, yearEnd.month,
                           yearEnd.year);
  }
}

// Passes the rest of each year on to the next. With 10 brought in, 4 used from it, 20 due and 15
// used, the year's carriedIn becomes 10 - 4 = 6 and the next year starts from 6 + 20 - 15 = 11.
void ChainLeaveCarry(int kind, std::span<LeaveDaysEntry> entries) {
  if (!IsAccumulatingKind(kind)) {
    for (LeaveDaysEntry& e : entries) {
      if (e.kind != kind || e.year == kOpeningLeaveYear) continue;
      e.usedFromCarry = 0;
      e.carriedIn = 0;
    }
    return;
  }
  int carry = 0;
  for (const LeaveDaysEntry& e : entries)
    if (e.kind == kind && e.year == kOpeningLeaveYear) {
      carry = e.carriedIn;
      break;
    }
  for (int i = FindFirstLeaveYearEntry(kind, entries); i >= 0;
       i = FindNextLeaveYearEntry(kind, entries[std::size_t(i)].year, entries)) {
    LeaveDaysEntry& e = entries[std::size_t(i)];
    carry = Lower(carry, e.usedFromCarry);
    e.carriedIn = std::uint16_t(carry);
    // Use beyond the rest and the due days together is not carried on as a debt; the next year
    // then starts from 0.
    carry = Lower(carry + e.due, e.used);
  }
}

namespace {

// The kinds of the entries, each once, in order of appearance.
std::vector<int> KindsOf(std::span<const LeaveDaysEntry> entries) {
  std::vector<int> kinds;
  for (const LeaveDaysEntry& e : entries)
    if (e.kind != 0 && std::find(kinds.begin(), kinds.end(), e.kind) == kinds.end())
      kinds.push_back(e.kind);
  return kinds;
}

}  // namespace

void ChainAllLeaveCarries(std::span<LeaveDaysEntry> entries) {
  for (const int kind : KindsOf(entries)) ChainLeaveCarry(kind, entries);
}

void ApplyAbsencesToLeaveDays(std::span<LeaveDaysEntry> entries,
                              std::span<const AbsenceItem> absences) {
  const std::vector<int> kinds = KindsOf(entries);
  for (const int kind : kinds)
    for (int i = FindFirstLeaveYearEntry(kind, entries); i >= 0;
         i = FindNextLeaveYearEntry(kind, entries[std::size_t(i)].year, entries)) {
      LeaveDaysEntry& e = entries[std::size_t(i)];
      // Without this a second run would add the same absences again. Opening entries are not
      // reached by this walk, so their carriedIn survives.
      e.used = e.usedFromCarry = e.carriedIn = 0;
    }
  for (const AbsenceItem& a : absences)
    if (a.leftOut == 0) SplitAbsenceOverLeaveYears(a, entries);
  for (const int kind : kinds) ChainLeaveCarry(kind, entries);
}

// True only when a changed record was stored; false when there is no record, no entry or no
// change.
bool RecalcEmployeeLeaveDays(std::uint32_t employee) {
  StructuredArray list(nullptr, nullptr, sizeof(AbsenceItem));
  LoadAbsences(employee, list);
  std::vector<AbsenceItem> absences(std::size_t(list.Count()));
  if (!absences.empty())
    std::memcpy(absences.data(), list.Items(), absences.size() * sizeof(AbsenceItem));

  RecordBuffer record{};
  if (!TableReadRecord(kTableAbsenceDays, employee, record)) return false;
  std::array<LeaveDaysEntry, kMaxLeaveDaysEntries> entries{};
  const int count = ReadLeaveDaysEntries(entries, record);
  if (count == 0) return false;
  const std::size_t oldLength = MeasureRecord(record);
  // The copy and the length must be taken here, because WriteLeaveDaysEntries changes the record
  // in place.
  const RecordBuffer old = record;

  ApplyAbsencesToLeaveDays(std::span(entries).first(std::size_t(count)), absences);
  const std::size_t length =
      WriteLeaveDaysEntries(std::span(entries).first(std::size_t(count)), record, record.size());
  if (length == oldLength && std::memcmp(old.data(), record.data(), length) == 0) return false;
  return TableUpdateRecord(kTableAbsenceDays, old, std::span(record.data(), length));
}

// Counts only the part of each absence inside the period, both ends included: of an absence from
// 28 February to 5 March, a period starting on 1 March takes the days from the 1st to the 5th. The
// leftOut mark is not looked at, and days shared by two absences count for both.
int CountKindWorkDaysInPeriod(int kind, const CalendarDate& start, const CalendarDate& end,
                              std::span<const AbsenceItem> absences) {
  if (kind == 0 || absences.empty() || Compare(start, end) > 0) return 0;
  const DatePeriod period{start, end};
  int days = 0;
  for (const AbsenceItem& a : absences) {
    if (a.Kind() != kind) continue;
    DatePeriod part;
    if (!IntersectPeriods(part, {a.First(), a.Last()}, period)) continue;
    days += WorkingDaysBetween(part.first.day, part.first.month, part.first.year, part.last.day,
                               part.last.month, part.last.year);
  }
  return days;
}
