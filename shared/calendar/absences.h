// Employees' absences as the personnel program records them: the 17-byte
// AbsenceItem, the lines of Absences.stdf, the old absence records of table
// 1020, and the readers the payroll engine, the reports and the month close
// use.
//
// An Absences.stdf line (key = the employee's RecordId):
//   owner;kind;first;last;b10;b11;b12;b13;b15;b16
// owner and kind "%u", the dates "dd.mm.yyyy", then the numbers of the
// item's offsets 10, 11, 12, 13 (a 16-bit number in bytes 13-14), 15 and 16
// as "%u", each empty when 0, without trailing ';'.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/calendar/work_calendar.h"
#include "shared/core/memory.h"
#include "shared/records/codec.h"
#include "shared/records/shown_values.h"
#include "shared/records/table_ids.h"

// Bit values of AbsenceItem::flags.
inline constexpr std::uint8_t kAbsenceEmployerPaysNoDays =
    1;  // sickness 2007-2023: no employer-paid first days
inline constexpr std::uint8_t kAbsenceContinuesPrevious =
    2;  // sickness from 2024: continues the absence before

// One absence of an employee, 17 bytes.
struct AbsenceItem {
  std::array<std::uint8_t, 2> kindBytes{};  // 0: RecordId of a payment kind (table 10100)
  std::uint8_t firstDay = 0;                // 2
  std::uint8_t firstMonth = 0;
  std::array<std::uint8_t, 2> firstYearBytes{};
  std::uint8_t lastDay = 0;  // 6
  std::uint8_t lastMonth = 0;
  std::array<std::uint8_t, 2> lastYearBytes{};
  std::uint8_t restLastYear = 0;                    // 10: days booked to last year's leave rest
  std::uint8_t restYearBefore = 0;                  // 11: to the rest of the year before last
  std::uint8_t rest2010 = 0;                        // 12: to the rest of 2010
  std::array<std::uint8_t, 2> restUpTo2009Bytes{};  // 13: to the rests up to 2009 (0-1000)
  std::uint8_t leftOut = 0;  // 15: non-zero: out of the personnel program's leave counts
  std::uint8_t flags = 0;    // 16: kAbsence... bits

  int Kind() const { return ReadU16(kindBytes.data()); }
  void SetKind(int kind) { WriteU16(kindBytes.data(), std::uint16_t(kind)); }
  CalendarDate First() const { return {firstDay, firstMonth, ReadU16(firstYearBytes.data())}; }
  void SetFirst(const CalendarDate& date);
  CalendarDate Last() const { return {lastDay, lastMonth, ReadU16(lastYearBytes.data())}; }
  void SetLast(const CalendarDate& date);
  int RestUpTo2009() const { return ReadU16(restUpTo2009Bytes.data()); }
  void SetRestUpTo2009(int days) { WriteU16(restUpTo2009Bytes.data(), std::uint16_t(days)); }

  friend bool operator==(const AbsenceItem&, const AbsenceItem&) = default;
};
static_assert(sizeof(AbsenceItem) == 17);

// ---- lines ----------------------------------------------------------------------

// The Absences.stdf line of the item, ended with CR LF.
std::string FormatAbsenceLine(std::uint32_t owner, const AbsenceItem& item);
// Reads a line (fields end at ';', TAB, CR or LF; field 0 is not read).
// False for a line without a kind, with a kind or a year too large for the
// item, or with an invalid date.
[[nodiscard]] bool ParseAbsenceLine(AbsenceItem& out, std::string_view line);
// The items of every line of the text that parses, in text order.
std::vector<AbsenceItem> ParseAbsenceLines(std::string_view text);

// -1, 0 or 1 by first day, then last day, then kind.
int CompareAbsenceItems(const AbsenceItem& a, const AbsenceItem& b);
// The exchange sort of the personnel program, by first day only.
void SortAbsenceItems(std::span<AbsenceItem> items);

// ---- Absences.stdf ------------------------------------------------------------------
// An array argument is a StructuredArray of 17-byte items; another item size
// reads nothing.

// Clears the array and adds the items; their number (0 for another item
// size).
int SetAbsenceArray(StructuredArray& array, std::span<const AbsenceItem> items);
// The owner's absences from Absences.stdf in file order (ReadAbsenceLines:
// within a check round the file is read once and kept while it is
// unchanged); none when the table is not open.
std::vector<AbsenceItem> ReadOwnerAbsences(std::uint32_t owner);

// Clears the array and fills it with the owner's absences from Absences.stdf,
// sorted with CompareAbsenceItems; their number.
int LoadAbsences(std::uint32_t owner, StructuredArray& items);
// LoadAbsences; when it finds none, up to 96 items of the owner's record in
// table 1020, sorted the same way.
int LoadAbsencesWithFallback(std::uint32_t owner, StructuredArray& items);
// The owner's absences (Absences.stdf, sorted) whose period touches the
// month, at most out.size() of them; their number.
int GetMonthAbsences(std::uint32_t owner, int month, int year, std::span<AbsenceItem> out);
// The owner's absences as the file holds them when it is written (read under
// the writer's lock, so no other writer comes between), in file order, given
// to `change`; the list it leaves replaces them, one line per item (none
// deletes them), nothing written when it stays as it was.  False when the
// file could not be written (it is left as it was) or the table is not open.
[[nodiscard]] bool UpdateOwnerAbsences(
    std::uint32_t owner, const std::function<void(std::vector<AbsenceItem>&)>& change);

// ---- an absences form's store ------------------------------------------------------

// The absences of an employee as a form shows them, each by the key the
// form gave it when it showed it.
using ShownAbsences = ShownValues<int, AbsenceItem>;

// Why a change of an absence was not stored.
enum class AbsenceRefusal : std::uint8_t {
  kRemoved,   // the absence changed is gone: another program removed it
  kChanged,   // another program changed it: its period so that the two make
              // none, or it is one of two of its kind and first day
  kOverlaps,  // it would overlap an absence another program stored
  kOverRest,  // with the absences the file holds it goes over its kind's rest
};
// Whether an absence a form stores keeps within what its kind allows beside
// the owner's other absences as the file holds them (the leave rests).
using AbsenceWithinRest =
    std::function<bool(const AbsenceItem& absence, std::span<const AbsenceItem> others)>;
struct AbsenceStore {
  bool written = false;  // false: the file could not be written, nothing is stored
  // The changes not stored, by their place among the changes, and why.
  std::vector<std::pair<std::size_t, AbsenceRefusal>> refused;
};
// Stores the changes a form made to the owner's absences over his lines as
// the file holds them when it is written (read under the writer's lock, so
// no other writer comes between); his other absences stay as they are.  The
// absence of the file that a change is to is the one equal to the absence
// as shown, else the one of its kind that begins on its first day: another
// program changed that one meanwhile, and only what the form's user changed
// goes over it.  A change to an absence found in neither way is refused
// (kRemoved), and a taking away of one is done already; a change or taking
// away of one of which the file holds two or more of its kind and first
// day, none equal to it, is refused (kChanged: which of them the form
// showed cannot be told).  A new absence equal
// to one of the file is there already.  A changed or new absence that would
// overlap another one of the file is refused (kOverlaps).  The owner's lines
// are sorted as SortAbsenceItems sorts them; nothing is written when they
// stay as they were.  With `withinRest`, a changed or new absence it finds
// over its rest beside the file's other absences is refused (kOverRest):
// two copies of the program cannot book more leave together than one may.
AbsenceStore StoreAbsenceChanges(std::uint32_t owner,
                                 std::span<const ShownAbsences::Change> changes,
                                 const AbsenceWithinRest& withinRest = {});

// ---- the old absence records (table 1020) ----------------------------------------

// The items of fields 101, 102, ... of an old absence record, up to the
// first missing field or out.size(); the rest of out zeroed; sorted with
// SortAbsenceItems.  Their number.
int ReadRecordAbsenceItems(std::span<AbsenceItem> out, ConstRecordSpan record);
// ReadRecordAbsenceItems of the owner's record in table 1020.
int ReadAbsenceRecordItems(std::uint32_t owner, std::span<AbsenceItem> out);
// Moves the absences of every table-1020 record whose employee has no lines
// in Absences.stdf into it (up to 106 each), as long as he has none when the
// file is written; the number of employees moved.
int MigrateRecordAbsences();

// ---- month counts -----------------------------------------------------------------

// The days of the month the owner is absent, for the month close: the
// overlap of each absence with the month, cut to the time between hire
// (staff field 364) and leaving (365), except absences whose kind's field 14
// begins with "Д" or "д".  The month's length when he was hired after it or
// left on or before its first day.
int CountAbsenceDaysInMonth(std::uint32_t owner, int month, int year);
