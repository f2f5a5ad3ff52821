// The used leave days of each employee: AbsDays.dat (table 1021) holds, per
// employee, a short list of entries, each for a kind and a leave year: the
// days due, used, used from the carried rest and carried in.  The
// recomputation splits each absence at the ends of its kind's leave years,
// books its working days (company calendar) to the entry of each leave year
// it touches, first to the carried rest as far as the absence says so, and
// chains the carry from year to year for kinds that accumulate.
//
// A leave year is named here by the calendar year in which it ends
// (GetLeaveYearEnd); the year 1 marks a kind's opening entry, whose carried
// in is the carry brought into its first year.  Nothing here creates a
// record: only the entries of the records that exist are kept up to date.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "shared/calendar/absences.h"
#include "shared/records/codec.h"

// One entry, 12 bytes (six u16) in a field of its own.
struct LeaveDaysEntry {
  std::uint16_t kind = 0;  // 0 ends a list in memory
  std::uint16_t year = 0;  // the leave year by its end; kOpeningLeaveYear: the opening entry
  std::uint16_t due = 0;
  std::uint16_t used = 0;           // not taken from the carry
  std::uint16_t usedFromCarry = 0;  // taken from the carry
  std::uint16_t carriedIn = 0;      // the carry into the year left after usedFromCarry

  friend bool operator==(const LeaveDaysEntry&, const LeaveDaysEntry&) = default;
};
inline constexpr std::size_t kLeaveDaysEntrySize = 12;
inline constexpr std::uint16_t kOpeningLeaveYear = 1;
// The most entries of one record that are read, recomputed and written.
inline constexpr int kMaxLeaveDaysEntries = 128;

void StoreLeaveDaysEntry(const LeaveDaysEntry& entry,
                         std::span<std::uint8_t, kLeaveDaysEntrySize> bytes);
LeaveDaysEntry ParseLeaveDaysEntry(std::span<const std::uint8_t, kLeaveDaysEntrySize> bytes);

// By kind, then year, equal entries keeping their order.
void SortLeaveDaysEntries(std::span<LeaveDaysEntry> entries);

// Copies fields 101, 102, ... of the record, while they exist and fewer than
// entries.size() were read, into entries; zeroes the rest; sorts the ones
// read.  Their number (0 for an empty record span).
int ReadLeaveDaysEntries(std::span<LeaveDaysEntry> entries, ConstRecordSpan record);
// Writes into fields 101, 102, ... in order the entries that are kept (an
// entry of kind 0 never is): every entry of a kind with individual due days, and
// the opening entry of an accumulating kind when its carried in is not 0.
// Every field after the last one written is removed.  The new used length
// of the record; fields that would pass the limit are not written.
std::size_t WriteLeaveDaysEntries(std::span<const LeaveDaysEntry> entries, RecordSpan record,
                                  std::size_t limit);

// The year chain of a kind: the entry of the kind with the smallest year
// other than the opening one, and the one with the smallest year above the
// given year; -1 when none.
int FindFirstLeaveYearEntry(int kind, std::span<const LeaveDaysEntry> entries);
int FindNextLeaveYearEntry(int kind, int year, std::span<const LeaveDaysEntry> entries);
// Adds the days to the first entry of (kind, year); nothing when there is
// none, when the kind or year is 0 or when both numbers are 0.
void AddLeaveDaysUsage(std::span<LeaveDaysEntry> entries, int kind, int year, int used,
                       int usedFromCarry);

// Books the working days of the absence to the entries of the leave years
// it touches, the days booked to the last-year rest first to the carry.
void SplitAbsenceOverLeaveYears(const AbsenceItem& absence, std::span<LeaveDaysEntry> entries);
// The carry through the kind's year chain: for an accumulating kind from its
// opening entry on; for any other kind every year entry carries nothing.
void ChainLeaveCarry(int kind, std::span<LeaveDaysEntry> entries);
void ChainAllLeaveCarries(std::span<LeaveDaysEntry> entries);
// The recomputation of the used and carried days of the entries from the
// absences: only absences without a document mark count.
void ApplyAbsencesToLeaveDays(std::span<LeaveDaysEntry> entries,
                              std::span<const AbsenceItem> absences);

// Recomputes the employee's AbsDays.dat record from his absences and writes
// it back (event 3002) only when its bytes changed.  True when written.  An
// employee without a record, or with a record without entries, is left as
// he is.
bool RecalcEmployeeLeaveDays(std::uint32_t employee);

// The company-calendar working days of the part of each absence of the kind
// that lies inside the period, summed, whatever the absences' document
// marks; 0 for kind 0, no absences, or a period whose start lies after its
// end.
int CountKindWorkDaysInPeriod(int kind, const CalendarDate& start, const CalendarDate& end,
                              std::span<const AbsenceItem> absences);
