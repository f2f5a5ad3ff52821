/*
 * Keeps each employee's absences as text lines under his key and turns them into 17-byte items and
 * back. Readers parse the lines, sort the items and copy them out or count their days within a
 * month. Writers go through UpdateOwnerAbsences, which hands a callback the list as the file holds
 * it and writes only when the list has changed. On top of it, StoreAbsenceChanges lays a form's
 * edits over what other programs stored meanwhile, and MigrateRecordAbsences fills employees
 * without lines from their old binary records.
 */
#include "shared/calendar/absences.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/records/absence_record_fields.h"
#include "shared/records/payments_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_lines.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace {

constexpr std::size_t kRecordItemSize = 12;
constexpr std::size_t kDateFieldMaximum = 31;
constexpr int kMaxFallbackItems = 96;
constexpr int kMaxMigratedItems = 106;

int Compare(const CalendarDate& a, const CalendarDate& b) {
  return CompareDates(a.day, a.month, a.year, b.day, b.month, b.year);
}

// A date field of a line; false when it is no valid date or its year does
// not fit the item.
bool ParseLineDate(std::string_view line, std::size_t n, CalendarDate& out) {
  const std::string text = GetLineField(line, n, kDateFieldMaximum);
  // The item keeps the year in 16 bits, so a larger one would wrap: 65537 would be stored as year
  // 1.
  return ParseDate(ValueType::DATE, text, out.day, out.month, out.year) &&
         IsValidDate(out.day, out.month, out.year) && out.year <= 0xFFFF;
}

void AppendDateField(std::string& line, const CalendarDate& date) {
  AppendTextField(line, StrPrintf("%02d.%02d.%04d", date.day, date.month, date.year));
}

// A staff date field that holds a valid date.
bool ReadStaffDate(std::uint32_t owner, FieldTag tag, CalendarDate& out) {
  // After false, out may still hold the numbers of a date that was parsed and then found invalid,
  // so callers use it only after true.
  std::array<char, 256> text{};
  const std::size_t n = TableGetFieldString(kTableStaff, owner, tag, text);
  return ParseDate(ValueType::DATE, std::string_view(text.data(), n), out.day, out.month,
                   out.year) &&
         IsValidDate(out.day, out.month, out.year);
}

// Whether the absence kind counts as absent days: its field 14 does not begin
// with "Д" or "д" (a kind that cannot be read counts).
bool KindCountsAsAbsence(int kind) {
  std::array<char, 256> text{};
  const std::size_t n = TableGetFieldString(kTablePaymentKinds, std::uint32_t(kind),
                                            kKindFieldCountsForService, text);
  // The text is Windows-1251, where each letter is one byte, so comparing the first byte is
  // enough.
  return n == 0 || (text[0] != "Д"_cp.view()[0] && text[0] != "д"_cp.view()[0]);
}

}  // namespace

// Day and month are narrowed to a byte and the year to 16 bits without a check, so the caller
// brings a valid date. The year is written as two bytes, which keeps the item free of padding at
// 17 bytes.
void AbsenceItem::SetFirst(const CalendarDate& date) {
  firstDay = std::uint8_t(date.day);
  firstMonth = std::uint8_t(date.month);
  WriteU16(firstYearBytes.data(), std::uint16_t(date.year));
}

void AbsenceItem::SetLast(const CalendarDate& date) {
  lastDay = std::uint8_t(date.day);
  lastMonth = std::uint8_t(date.month);
  WriteU16(lastYearBytes.data(), std::uint16_t(date.year));
}

// ---- lines ----------------------------------------------------------------------

std::string FormatAbsenceLine(std::uint32_t owner, const AbsenceItem& item) {
  // The order of the fields must match the numbers ParseAbsenceLine reads, with the owner as field
  // 0. Owner 7 with kind 3 from 5 to 9 March 2024 and 5 days in restLastYear gives
  // 7;3;05.03.2024;09.03.2024;5 and the line end.
  std::string line = StrPrintf("%u", owner);
  AppendTextField(line, StrPrintf("%u", unsigned(item.Kind())));
  AppendDateField(line, item.First());
  AppendDateField(line, item.Last());
  AppendUIntField(line, item.restLastYear);
  AppendUIntField(line, item.restYearBefore);
  AppendUIntField(line, item.rest2010);
  AppendUIntField(line, std::uint32_t(item.RestUpTo2009()));
  AppendUIntField(line, item.leftOut);
  AppendUIntField(line, item.flags);
  TerminateLine(line);
  return line;
}

bool ParseAbsenceLine(AbsenceItem& out, std::string_view line) {
  // Nothing is set until the kind and both dates have passed, so a refused line leaves an all-zero
  // item. The order of the two dates is not checked here.
  out = AbsenceItem{};
  const std::uint32_t kind = GetLineFieldInt(line, 1);
  // Kind 0 stands for no kind, and one above 65535 would be cut to another kind's number: 65537
  // would become 1.
  if (kind == 0 || kind > 0xFFFF) return false;
  CalendarDate first, last;
  if (!ParseLineDate(line, 2, first) || !ParseLineDate(line, 3, last)) return false;
  out.SetKind(int(kind));
  out.SetFirst(first);
  out.SetLast(last);
  out.restLastYear = std::uint8_t(GetLineFieldInt(line, 4));
  out.restYearBefore = std::uint8_t(GetLineFieldInt(line, 5));
  out.rest2010 = std::uint8_t(GetLineFieldInt(line, 6));
  out.SetRestUpTo2009(int(GetLineFieldInt(line, 7)));
  out.leftOut = std::uint8_t(GetLineFieldInt(line, 8));
  out.flags = std::uint8_t(GetLineFieldInt(line, 9));
  return true;
}

std::vector<AbsenceItem> ParseAbsenceLines(std::string_view text) {
  std::vector<AbsenceItem> items;
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t end = FindLineEnd(text, position);
    AbsenceItem item;
    // Empty lines and lines that do not parse are passed over, and reading goes on with the next
    // line.
    if (end > position && ParseAbsenceLine(item, text.substr(position, end - position)))
      items.push_back(item);
    position = SkipLineBreak(text, end);
  }
  return items;
}

int CompareAbsenceItems(const AbsenceItem& a, const AbsenceItem& b) {
  if (const int c = Compare(a.First(), b.First())) return c;
  if (const int c = Compare(a.Last(), b.Last())) return c;
  // Items that also agree in kind compare as 0 even when their booked rests differ, so 0 does not
  // mean equal items; operator== tells that.
  return a.Kind() < b.Kind() ? -1 : a.Kind() > b.Kind() ? 1 : 0;
}

void SortAbsenceItems(std::span<AbsenceItem> items) {
  // Not a stable sort: a swap can turn round items with the same first day. Days 5a, 5b, 3 become
  // 3, 5b, 5a, because 3 changes places with 5a. Another algorithm would therefore leave the
  // stored lines in a different order.
  for (std::size_t i = 0; i < items.size(); ++i)
    for (std::size_t j = i + 1; j < items.size(); ++j)
      if (Compare(items[j].First(), items[i].First()) < 0) std::swap(items[i], items[j]);
}

// ---- Absences.stdf ------------------------------------------------------------------

int SetAbsenceArray(StructuredArray& array, std::span<const AbsenceItem> items) {
  array.Clear();
  // The size is compared before any Add, which gets only a bare pointer to the item. The array is
  // already cleared by then, so one of another item size ends up empty.
  if (array.ItemSize() != std::int32_t(sizeof(AbsenceItem))) return 0;
  // Stops at the first item the array does not take; the count returned covers those before it.
  for (const AbsenceItem& item : items)
    if (!array.Add(&item)) break;
  return array.Count();
}

std::vector<AbsenceItem> ReadOwnerAbsences(std::uint32_t owner) {
  return ParseAbsenceLines(ReadAbsenceLines(owner));
}

namespace {

std::vector<AbsenceItem> LoadSortedAbsences(std::uint32_t owner) {
  std::vector<AbsenceItem> items = ReadOwnerAbsences(owner);
  // A stable sort keeps items that compare as 0 in their file order.
  std::stable_sort(items.begin(), items.end(), [](const AbsenceItem& a, const AbsenceItem& b) {
    return CompareAbsenceItems(a, b) < 0;
  });
  return items;
}

}  // namespace

int LoadAbsences(std::uint32_t owner, StructuredArray& items) {
  return SetAbsenceArray(items, LoadSortedAbsences(owner));
}

int LoadAbsencesWithFallback(std::uint32_t owner, StructuredArray& items) {
  // Any absence in the file rules the old record out; the two sources are never mixed.
  if (const int count = LoadAbsences(owner, items); count > 0) return count;
  std::array<AbsenceItem, kMaxFallbackItems> old{};
  const int count = ReadAbsenceRecordItems(owner, old);
  // Only the items read are sorted, as the rest of the array is all zero. They come ordered by
  // first day alone; this adds last day and kind.
  std::stable_sort(
      old.begin(), old.begin() + count,
      [](const AbsenceItem& a, const AbsenceItem& b) { return CompareAbsenceItems(a, b) < 0; });
  return SetAbsenceArray(items, std::span(old.data(), std::size_t(count)));
}

int GetMonthAbsences(std::uint32_t owner, int month, int year, std::span<AbsenceItem> out) {
  const int length = DaysInMonth(month, year);
  if (length == 0) return 0;
  const CalendarDate monthFirst{1, month, year};
  const CalendarDate monthLast{length, month, year};
  std::size_t count = 0;
  for (const AbsenceItem& item : LoadSortedAbsences(owner)) {
    // The list is sorted, so when out is too small the absences that begin earliest are the ones
    // kept.
    if (count >= out.size()) break;
    // Both ends count, and the item is copied whole, not cut to the month. One from 28 February to
    // 3 March is returned for March, since 3 March is not before the 1st and 28 February is not
    // after the 31st.
    if (Compare(item.Last(), monthFirst) >= 0 && Compare(item.First(), monthLast) <= 0)
      out[count++] = item;
  }
  return int(count);
}

bool UpdateOwnerAbsences(std::uint32_t owner,
                         const std::function<void(std::vector<AbsenceItem>&)>& change) {
  const auto table = AbsencesTable();
  if (!table) return false;
  // The callback's result has three meanings: no value leaves the file alone, an empty text
  // deletes the owner's lines, and other text replaces them.
  return table->UpdateKey(owner, [&](std::string_view lines) {
    const std::vector<AbsenceItem> before = ParseAbsenceLines(lines);
    std::vector<AbsenceItem> list = before;
    change(list);
    std::optional<std::string> text;
    // Items are compared, not text, so lines that only differ from how FormatAbsenceLine writes
    // them cause no write.
    if (list == before) return text;
    text.emplace();  // none deletes the owner's lines
    for (const AbsenceItem& item : list) *text += FormatAbsenceLine(owner, item);
    return text;
  });
}

// ---- an absences form's store ------------------------------------------------------

namespace {

bool Overlap(const AbsenceItem& a, const AbsenceItem& b) {
  // Both ends belong to the absence: 1-5 March overlaps 5-9 March but not 6-9 March.
  return Compare(a.Last(), b.First()) >= 0 && Compare(a.First(), b.Last()) <= 0;
}

// What the user changed of the absence he was shown, over the absence as
// another program left it: a date, the kind, each booked rest, the document
// mark and the flags each as one value.
AbsenceItem MergeAbsenceEdit(const AbsenceItem& shown, const AbsenceItem& now, AbsenceItem stored) {
  TakeChanged(stored.kindBytes, shown.kindBytes, now.kindBytes);
  // Each date is taken as a whole. If the last day shown was 31.03, another program made it 02.04
  // and the user 30.03, merging day and month apart would give 30.04, which nobody entered.
  const CalendarDate first = stored.First(), last = stored.Last();
  stored.SetFirst(Compare(now.First(), shown.First()) != 0 ? now.First() : first);
  stored.SetLast(Compare(now.Last(), shown.Last()) != 0 ? now.Last() : last);
  TakeChanged(stored.restLastYear, shown.restLastYear, now.restLastYear);
  TakeChanged(stored.restYearBefore, shown.restYearBefore, now.restYearBefore);
  TakeChanged(stored.rest2010, shown.rest2010, now.rest2010);
  TakeChanged(stored.restUpTo2009Bytes, shown.restUpTo2009Bytes, now.restUpTo2009Bytes);
  TakeChanged(stored.leftOut, shown.leftOut, now.leftOut);
  TakeChanged(stored.flags, shown.flags, now.flags);
  return stored;
}

// The absence of the list a form showed: equal to it, else one of its
// kind that begins on its first day (another program changed it).
bool SameAbsence(const AbsenceItem& a, const AbsenceItem& shown) {
  return a.Kind() == shown.Kind() && Compare(a.First(), shown.First()) == 0;
}

// Why a change found its place in the list may not be made: the absence
// shown is one of two or more of its kind and first day, none of them as
// shown (which of them it was cannot be told); the absence it would leave
// ends before it begins, overlaps another, or goes over its kind's rest.
std::optional<AbsenceRefusal> RefuseAbsenceChange(const std::vector<AbsenceItem>& list,
                                                  std::vector<AbsenceItem>::const_iterator at,
                                                  const AbsenceItem* shown,
                                                  const std::optional<AbsenceItem>& put,
                                                  const AbsenceWithinRest& withinRest) {
  // A new absence has no shown item, so this test comes first and `at` is not read for it. An
  // exact match settles which absence is meant, even beside others of its kind and first day.
  if (shown && !(*at == *shown) &&
      std::count_if(list.begin(), list.end(),
                    [shown](const AbsenceItem& a) { return SameAbsence(a, *shown); }) > 1)
    return AbsenceRefusal::kChanged;
  // Taking an absence away can neither overlap another nor use up a rest, so no further check
  // applies.
  if (!put) return std::nullopt;
  // First and last day are merged apart and can cross: shown 1-10 March, shortened by another
  // program to 1-4 and moved by the user to begin on the 6th, it would run from 6 to 4.
  if (Compare(put->First(), put->Last()) > 0) return AbsenceRefusal::kChanged;
  // The absence being changed is passed over, since its new period usually overlaps its own old
  // one.
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it != at && Overlap(*it, *put)) return AbsenceRefusal::kOverlaps;
  // An empty function means no limit on the rests. The others are passed without the absence being
  // changed, so that its days are not counted twice.
  if (withinRest) {
    std::vector<AbsenceItem> others;
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it != at) others.push_back(*it);
    SortAbsenceItems(others);
    if (!withinRest(*put, others)) return AbsenceRefusal::kOverRest;
  }
  return std::nullopt;
}

}  // namespace

AbsenceStore StoreAbsenceChanges(std::uint32_t owner,
                                 std::span<const ShownAbsences::Change> changes,
                                 const AbsenceWithinRest& withinRest) {
  AbsenceStore store;
  store.written = UpdateOwnerAbsences(owner, [&](std::vector<AbsenceItem>& list) {
    const std::vector<AbsenceItem> before = list;
    // Reasons found by `check`, by the place of the change; ApplyShownChanges reports only the
    // places it refused.
    std::map<std::size_t, AbsenceRefusal> why;
    const auto merge = [](const AbsenceItem* shown, const AbsenceItem& now,
                          const AbsenceItem& stored) {
      // Without a shown item the absence is new, so there is nothing to merge and it is taken as
      // entered.
      return shown ? MergeAbsenceEdit(*shown, now, stored) : now;
    };
    const auto check = [&](std::size_t place, const std::vector<AbsenceItem>& held,
                           std::vector<AbsenceItem>::const_iterator at, const AbsenceItem* shown,
                           const std::optional<AbsenceItem>& put) {
      const std::optional<AbsenceRefusal> refusal =
          RefuseAbsenceChange(held, at, shown, put, withinRest);
      if (refusal) why[place] = *refusal;
      return !refusal;
    };
    // Results are built afresh on each run of the callback, so they always belong to the list it
    // was given.
    store.refused.clear();
    // A change of an absence found in neither way was removed meanwhile; a
    // taking away of one found only by its kind and first day was changed.
    const std::vector<AbsenceItem> held = list;
    for (const std::size_t place :
         ApplyShownChanges(list, changes, SameAbsence, merge, NewShownItem::kAdded, check).places) {
      // A reason recorded by `check` goes first. Without one, the list as it was before the
      // changes decides: an absence of the same kind and first day there means changed, none means
      // removed.
      AbsenceRefusal refusal = AbsenceRefusal::kRemoved;
      if (const auto found = why.find(place); found != why.end())
        refusal = found->second;
      else if (changes[place].shown && std::any_of(held.begin(), held.end(), [&](const AbsenceItem& item) {
                 return SameAbsence(item, *changes[place].shown);
               }))
        refusal = AbsenceRefusal::kChanged;
      store.refused.emplace_back(place, refusal);
    }
    // Sorting an unchanged list could reorder it and cause a write although no change was stored.
    if (list != before) SortAbsenceItems(list);
  });
  // When the write failed no change was stored at all, so single refusals would mislead; callers
  // look at `written` first.
  if (!store.written) store.refused.clear();
  return store;
}

// ---- the old absence records (table 1020) ----------------------------------------

int ReadRecordAbsenceItems(std::span<AbsenceItem> out, ConstRecordSpan record) {
  std::fill(out.begin(), out.end(), AbsenceItem{});
  std::size_t count = 0;
  for (; count < out.size(); ++count) {
    std::array<std::uint8_t, kRecordItemSize> field{};
    // The first missing field ends the list, so items after a gap in the field numbers are not
    // read.
    if (GetField(record, kAbsenceRecordFieldFirstItem + int(count), field, field.size()) == 0)
      break;
    AbsenceItem& item = out[count];
    CalendarDate date;
    item.SetKind(ReadU16(&field[0]));
    UnpackDate16(date.day, date.month, date.year, ReadU16(&field[2]));
    item.SetFirst(date);
    UnpackDate16(date.day, date.month, date.year, ReadU16(&field[4]));
    item.SetLast(date);
    // Byte 6 carries two values: the top bit becomes the flag and the lower seven bits leftOut.
    // 0x85 sets the flag and gives leftOut 5.
    item.flags = (field[6] & 0x80) ? kAbsenceEmployerPaysNoDays : 0;
    item.leftOut = field[6] & 0x7F;
    item.restLastYear = field[7];
    item.restYearBefore = field[8];
    item.rest2010 = field[9];
    // The record has one byte for these days, so at most 255 come from here, though the item can
    // hold more.
    item.SetRestUpTo2009(field[10]);
  }
  // Only the items read are sorted; the zeroed rest stays behind them.
  SortAbsenceItems(out.first(count));
  return int(count);
}

int ReadAbsenceRecordItems(std::uint32_t owner, std::span<AbsenceItem> out) {
  RecordBuffer record{};
  if (!TableReadRecord(kTableOldAbsences, owner, record)) {
    // Clears out just as a record without items would, so the caller finds no leftovers from an
    // earlier read.
    std::fill(out.begin(), out.end(), AbsenceItem{});
    return 0;
  }
  return ReadRecordAbsenceItems(out, record);
}

int MigrateRecordAbsences() {
  const auto table = AbsencesTable();
  if (!table) return 0;
  int moved = 0;
  const int count = TableRecordCount(kTableOldAbsences);
  for (int n = 0; n < count; ++n) {
    const std::uint32_t owner = TableRecordIdAt(kTableOldAbsences, n);
    MemoryBlock lines;
    // A quick look that spares reading the old record; the check inside the update is the one that
    // decides. Employees already moved have lines and are passed over here, so a second run does
    // not move them again.
    if (owner == 0 || table->ReadKey(owner, lines) > 0) continue;
    std::array<AbsenceItem, kMaxMigratedItems> items{};
    const int found = ReadAbsenceRecordItems(owner, items);
    if (found <= 0) continue;
    // Only into no lines as the file holds them at the write: another
    // program may have stored the employee's absences meanwhile.
    bool put = false;
    const bool written = UpdateOwnerAbsences(owner, [&](std::vector<AbsenceItem>& list) {
      put = list.empty();
      if (put) list.assign(items.begin(), items.begin() + found);
    });
    // An update that leaves the list as it was can succeed too, so `put` is needed to count only
    // employees whose absences were really moved.
    if (written && put) ++moved;
  }
  return moved;
}

// ---- month counts -----------------------------------------------------------------

int CountAbsenceDaysInMonth(std::uint32_t owner, int month, int year) {
  const int length = DaysInMonth(month, year);
  if (length == 0) return 0;
  DatePeriod window{{1, month, year}, {length, month, year}};
  CalendarDate hire, leave;
  // Without a valid hire date the window keeps the start of the month, and without a valid leave
  // date its end.
  if (ReadStaffDate(owner, kStaffFieldHireDate, hire)) {
    if (Compare(hire, window.last) > 0) return length;
    if (Compare(hire, window.first) > 0) window.first = hire;
  }
  if (ReadStaffDate(owner, kStaffFieldLeaveDate, leave)) {
    // The day of leaving is no longer a day of work, so leaving on the window's first day leaves
    // no days in it.
    if (Compare(leave, window.first) <= 0) return length;
    // The date is after the window's first day and not after its last, so it lies in this month
    // and its day is at least 2; day - 1 cannot become 0.
    if (Compare(leave, window.last) <= 0) window.last = {leave.day - 1, month, year};
  }
  int days = 0;
  for (const AbsenceItem& item : ReadOwnerAbsences(owner)) {
    DatePeriod overlap;
    // Only the part inside the window counts. Hired on 10 March and leaving on 21 March gives a
    // window of 10-20; an absence from 5 to 12 March then adds the 10th to the 12th, 3 days.
    if (KindCountsAsAbsence(item.Kind()) &&
        IntersectPeriods(overlap, {item.First(), item.Last()}, window))
      days += CountDaysInclusive(overlap.first.day, overlap.first.month, overlap.first.year,
                                 overlap.last.day, overlap.last.month, overlap.last.year);
  }
  return days;
}
