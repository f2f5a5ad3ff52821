/*
 * Keeps extra payments as semicolon-separated text lines, one set per employee, and converts them
 * to entries and to 32-byte records. Callers take a counted reference to the shared table under a
 * mutex, then read or rewrite one employee's lines through it. Saving, deleting and merging a
 * form's change all go through UpdateEmployeeEntries, which parses the lines being replaced, lets
 * a callback alter the list and writes it back only if it differs. The start-up passes walk the
 * file line by line and close its handle afterwards. A table must be opened first, or loads come
 * back empty and saves fail.
 */
#include "payroll/engine/extra_payments.h"

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/core/layout_cursor.h"
#include "shared/core/memory.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_lines.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace {

constexpr std::size_t kDateFieldMaximum = 31;
constexpr std::size_t kSumFieldMaximum = 63;

// Guards the pointer only. Reads and updates of the table run outside this lock, on a reference
// copied by ExtraPaymentsTable.
std::mutex g_tableMutex;
std::shared_ptr<TextDataTable> g_table;

// Field n of the line as the unsigned number at its first digit.
std::uint32_t NumberField(std::string_view line, std::size_t n) {
  std::size_t start = 0, end = 0;
  // A missing field gives 0, just as an empty one does, so a line that stops early is refused by
  // the same zero checks as one with a blank key.
  if (!FindLineField(line, n, start, end)) return 0;
  return ParseNumberAt(line.substr(start, end - start));
}

// Leaves day, month and year untouched when the text is no valid date, so the caller must have
// zeroed them. "31.02.2024" therefore reads as 0, 0, 0 after a reset entry. The upper limit on the
// year keeps it from being cut when narrowed to 16 bits.
void DateField(std::string_view line, std::size_t n, std::uint8_t& day, std::uint8_t& month,
               std::uint16_t& year) {
  const std::string text = GetLineField(line, n, kDateFieldMaximum);
  int d = 0, m = 0, y = 0;
  if (ParseDate(ValueType::DATE, text, d, m, y) && IsValidDate(d, m, y) && y <= 0xFFFF) {
    day = std::uint8_t(d);
    month = std::uint8_t(m);
    year = std::uint16_t(y);
  }
}

// The separator goes in front and is written even for an invalid date, so that the fields after an
// empty one keep their position when read back by number.
void AppendDate(std::string& line, int day, int month, int year) {
  line += ';';
  if (IsValidDate(day, month, year)) line += StrPrintf("%02d.%02d.%04d", day, month, year);
}

void AppendOptional(std::string& line, std::uint32_t value) {
  line += ';';
  if (value != 0) line += StrPrintf("%u", value);
}

void SortEntries(std::vector<ExtraPaymentEntry>& entries) {
  // The sort is stable, so entries with the same key stay in file order and the first of them in
  // the file is the one a search finds.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ExtraPaymentEntry& a, const ExtraPaymentEntry& b) {
                     return CompareExtraPayments(a, b) < 0;
                   });
}

// Compares the same three fields as CompareExtraPayments, so it holds exactly when that function
// returns 0.
bool SameKey(const ExtraPaymentEntry& a, const ExtraPaymentEntry& b) {
  return a.employee == b.employee && a.year == b.year && a.code == b.code;
}

// Every entry as its lines, in their order.
std::string FormatEntries(const std::vector<ExtraPaymentEntry>& entries) {
  std::string text, line;
  // Reserves 64 bytes an entry, an estimate and no limit: a line with both dates filled in, such
  // as the 61-byte one for a 500.00 payment spread over a year, just fits, and a longer one makes
  // the string grow.
  text.reserve(entries.size() * kExtraPaymentEntrySize * 2);
  for (const auto& entry : entries) {
    FormatExtraPaymentLine(line, entry);
    text += line;
  }
  return text;
}

// Every entry of the lines that parses, sorted.
std::vector<ExtraPaymentEntry> ParseEntries(std::string_view text) {
  std::vector<ExtraPaymentEntry> entries;
  for (std::size_t position = 0; position < text.size();) {
    const std::size_t end = FindLineEnd(text, position);
    ExtraPaymentEntry entry;
    if (ParseExtraPaymentLine(entry, text.substr(position, end - position)))
      entries.push_back(entry);
    position = SkipLineBreak(text, end);
    // When no line break was skipped the position would stay at the same end for good, so the loop
    // has to stop here.
    if (position == end) break;
  }
  SortEntries(entries);
  return entries;
}

std::vector<ExtraPaymentEntry> LoadFrom(TextDataTable& table, std::uint32_t employee) {
  if (employee == 0) return {};
  MemoryBlock block;
  if (table.ReadKey(employee, block) <= 0) return {};
  return ParseEntries(
      std::string_view(reinterpret_cast<const char*>(block.Data()), std::size_t(block.Size())));
}

// The employee's entries as the file holds them when it is written, given
// to `change`; the list it leaves replaces them, sorted (none: his lines
// go), nothing written when it stays as it was.  False when the file could
// not be written.
bool UpdateEmployeeEntries(TextDataTable& table, std::uint32_t employee,
                           const std::function<void(std::vector<ExtraPaymentEntry>&)>& change) {
  return table.UpdateKey(employee, [&](std::string_view lines) {
    // Parsing also sorts, so the comparison below looks at the entries themselves and not at
    // padding or the order of the lines in the file.
    const std::vector<ExtraPaymentEntry> before = ParseEntries(lines);
    std::vector<ExtraPaymentEntry> entries = before;
    change(entries);
    // No value and an empty string mean different things to the table: the first leaves the file
    // alone, the second comes from an empty list and removes the employee's lines.
    std::optional<std::string> text;
    if (entries == before) return text;
    // The callback may append at the end, as SaveExtraPayment does, so the order is restored
    // before the lines are written.
    SortEntries(entries);
    text = FormatEntries(entries);
    return text;
  });
}

// What the form's user changed of the entry from `shown` (none: the fresh
// entry of its key) to `now`, over the entry as stored.
ExtraPaymentEntry MergeEntry(const ExtraPaymentEntry* shown, const ExtraPaymentEntry& now,
                             ExtraPaymentEntry stored) {
  // With nothing shown, the comparison runs against an entry that is 0 outside its key, so each
  // nonzero value the user entered counts as a change.
  ExtraPaymentEntry fresh;
  fresh.employee = now.employee, fresh.year = now.year, fresh.code = now.code;
  const ExtraPaymentEntry& was = shown ? *shown : fresh;
  TakeChanged(stored.amount, was.amount, now.amount);
  if (now.payMonth != was.payMonth || now.payYear != was.payYear)
    stored.payMonth = now.payMonth, stored.payYear = now.payYear;
  TakeChanged(stored.deduct, was.deduct, now.deduct);
  // A date is taken whole. Say 31.12.2024 was shown, the user made it 30.11.2024 and the file now
  // holds 15.01.2025: taking only the changed parts would store 30.11.2025, a date nobody entered.
  // The pay month and its year are kept together for the same reason.
  if (now.fromDay != was.fromDay || now.fromMonth != was.fromMonth || now.fromYear != was.fromYear)
    stored.fromDay = now.fromDay, stored.fromMonth = now.fromMonth, stored.fromYear = now.fromYear;
  if (now.toDay != was.toDay || now.toMonth != was.toMonth || now.toYear != was.toYear)
    stored.toDay = now.toDay, stored.toMonth = now.toMonth, stored.toYear = now.toYear;
  TakeChanged(stored.included, was.included, now.included);
  TakeChanged(stored.declared, was.declared, now.declared);
  TakeChanged(stored.lastMonthSum, was.lastMonthSum, now.lastMonthSum);
  return stored;
}

// One description serves both directions, so reading and writing cannot drift apart. The fields
// are packed without gaps, which puts the code at the unaligned offset 6; the last one starts at
// 28 and ends at 32, the size of the record.
constexpr auto kExtraPaymentLayout = [](auto& io, auto& e) {
  io.At(0).U32(e.employee);
  io.At(4).U16(e.year);
  io.At(6).U32(e.code);
  io.At(10).U32(e.amount);
  io.At(14).U8(e.payMonth);
  io.At(15).U16(e.payYear);
  io.At(17).U8(e.deduct);
  io.At(18).U8(e.fromDay);
  io.At(19).U8(e.fromMonth);
  io.At(20).U16(e.fromYear);
  io.At(22).U8(e.toDay);
  io.At(23).U8(e.toMonth);
  io.At(24).U16(e.toYear);
  io.At(26).U8(e.included);
  io.At(27).U8(e.declared);
  io.At(28).U32(e.lastMonthSum);
  io.End();
};

// The employee's SalData record of the month: live from the current month
// on, else the corrected archive, else the plain archive.
bool ReadSalDataOfMonth(std::uint32_t employee, int month, int year, RecordSpan record) {
  const SystemSettings settings = GetSystemSettings();
  // Both dates use day 1, so only month and year decide. With 03.2025 as the current month,
  // 05.2025 and 03.2025 itself are read live and 12.2024 from the archives.
  if (CompareDates(1, month, year, 1, settings.CurrentMonth(), settings.CurrentYear()) >= 0)
    return TableReadRecord(kTablePayrollData, employee, record);
  return ReadCorrectedSalData(employee, month, year, record) ||
         ReadArchivedRecord(kTablePayrollData, employee, month, year, record);
}

}  // namespace

void StoreExtraPaymentEntry(const ExtraPaymentEntry& entry,
                            std::span<std::uint8_t, kExtraPaymentEntrySize> bytes) {
  WriteLayout(kExtraPaymentLayout, entry, bytes);
}

ExtraPaymentEntry ParseExtraPaymentEntry(
    std::span<const std::uint8_t, kExtraPaymentEntrySize> bytes) {
  return ReadLayout<ExtraPaymentEntry>(kExtraPaymentLayout, bytes);
}

// Only the key counts: two entries that differ in amount or dates still compare as equal.
// Comparing instead of subtracting avoids wrap-around in the unsigned fields.
int CompareExtraPayments(const ExtraPaymentEntry& a, const ExtraPaymentEntry& b) {
  if (a.employee != b.employee) return a.employee < b.employee ? -1 : 1;
  if (a.code != b.code) return a.code < b.code ? -1 : 1;
  if (a.year != b.year) return a.year < b.year ? -1 : 1;
  return 0;
}

std::size_t FormatExtraPaymentLine(std::string& line, const ExtraPaymentEntry& e) {
  line = StrPrintf("%u;%u;%u;%u;%u;%u", e.employee, unsigned(e.year), e.code, e.amount,
                   unsigned(e.payMonth), unsigned(e.payYear));
  // From here on the order of the calls is the file format: they write fields 6 to 11, which
  // ParseExtraPaymentLine reads by those numbers.
  AppendOptional(line, e.deduct);
  AppendDate(line, e.fromDay, e.fromMonth, e.fromYear);
  AppendDate(line, e.toDay, e.toMonth, e.toYear);
  AppendOptional(line, e.included);
  AppendOptional(line, e.declared);
  AppendOptional(line, e.lastMonthSum);
  line += "\r\n";
  return line.size();
}

bool ParseExtraPaymentLine(ExtraPaymentEntry& e, std::string_view line) {
  // The reset is needed because DateField writes nothing for a bad date; without it, a reused
  // entry would keep the dates of the previous line.
  e = {};
  e.employee = NumberField(line, 0);
  // The cast keeps the low 16 bits, so 67561 would read as 2025 and 65536 as 0, which the check at
  // the end refuses.
  e.year = std::uint16_t(NumberField(line, 1));
  e.code = NumberField(line, 2);
  e.amount = NumberField(line, 3);
  e.payMonth = std::uint8_t(NumberField(line, 4));
  e.payYear = std::uint16_t(NumberField(line, 5));
  e.deduct = std::uint8_t(NumberField(line, 6));
  DateField(line, 7, e.fromDay, e.fromMonth, e.fromYear);
  DateField(line, 8, e.toDay, e.toMonth, e.toYear);
  e.included = std::uint8_t(NumberField(line, 9));
  e.declared = std::uint8_t(NumberField(line, 10));
  e.lastMonthSum = NumberField(line, 11);
  // The test looks at the narrowed values. On false the entry still holds whatever could be read,
  // so callers must check the result before using it.
  return e.employee != 0 && e.year != 0 && e.code != 0 && e.amount != 0;
}

// ---- the table -------------------------------------------------------------------

std::filesystem::path ExtraPaymentsPath() {
  return FindDataFile(GetProgramFolder(), "ExtraPayments.stdf");
}

void OpenExtraPayments() {
  OpenExtraPaymentsTable(ExtraPaymentsPath());
}

void OpenExtraPaymentsTable(const std::filesystem::path& path) {
  // Must run before the lock is taken below, since it locks the same mutex, which is not
  // recursive. Until the new table is in place, readers find none.
  CloseExtraPayments();
  auto table = std::make_shared<TextDataTable>();
  // Scanned before it is published, outside the lock, so that other threads neither wait for the
  // file nor see a half-read table.
  table->Scan(path);
  std::lock_guard lock(g_tableMutex);
  g_table = std::move(table);
}

void CloseExtraPayments() {
  // Declared outside the locked block so that the table, if this was its last reference, is
  // destroyed after the mutex is released.
  std::shared_ptr<TextDataTable> old;
  {
    std::lock_guard lock(g_tableMutex);
    old.swap(g_table);
  }
}

void CloseExtraPaymentsFile() {
  if (const auto table = ExtraPaymentsTable()) table->Close();
}

// Returns a counted copy, so a caller in the middle of a read keeps the object alive even when
// CloseExtraPayments drops the shared pointer.
std::shared_ptr<TextDataTable> ExtraPaymentsTable() {
  std::lock_guard lock(g_tableMutex);
  return g_table;
}

// ---- entries ------------------------------------------------------------------------

std::vector<ExtraPaymentEntry> LoadEmployeeExtraPayments(std::uint32_t employee) {
  const auto table = ExtraPaymentsTable();
  if (!table) return {};
  return LoadFrom(*table, employee);
}

std::vector<ExtraPaymentEntry> LoadEmployeeYearExtraPayments(std::uint32_t employee, int year) {
  std::vector<ExtraPaymentEntry> entries = LoadEmployeeExtraPayments(employee);
  std::erase_if(entries, [&](const ExtraPaymentEntry& e) {
    return e.employee != employee || e.year != year;
  });
  return entries;
}

void FindExtraPayment(std::uint32_t employee, int year, std::uint32_t code,
                      ExtraPaymentEntry& out) {
  out = {};
  out.employee = employee;
  out.year = std::uint16_t(year);
  out.code = code;
  // The key is already in `out` at this point, so an incomplete key and an entry that is not found
  // look alike to the caller: every other field is 0.
  if (employee == 0 || year == 0 || code == 0) return;
  for (const auto& entry : LoadEmployeeYearExtraPayments(employee, year)) {
    if (entry.code == code) {
      out = entry;
      return;
    }
  }
}

bool SaveExtraPayment(const ExtraPaymentEntry& entry) {
  const auto table = ExtraPaymentsTable();
  if (!table || entry.employee == 0 || entry.year == 0 || entry.code == 0) return false;
  return UpdateEmployeeEntries(
      *table, entry.employee, [&](std::vector<ExtraPaymentEntry>& entries) {
        const auto same = std::ranges::find_if(
            entries, [&](const ExtraPaymentEntry& e) { return SameKey(e, entry); });
        if (same != entries.end())
          *same = entry;
        else
          entries.push_back(entry);
      });
}

bool DeleteExtraPayment(std::uint32_t employee, int year, std::uint32_t code) {
  const auto table = ExtraPaymentsTable();
  if (!table || employee == 0 || year == 0 || code == 0) return false;
  bool found = false;
  const bool written =
      UpdateEmployeeEntries(*table, employee, [&](std::vector<ExtraPaymentEntry>& entries) {
        found = std::erase_if(entries, [&](const ExtraPaymentEntry& e) {
                  return e.year == year && e.code == code;
                }) > 0;
      });
  // Both are needed: an update that matches no entry leaves the list unchanged and still counts as
  // written, so only `found` tells that something was removed.
  return written && found;
}

ExtraPaymentStore StoreExtraPaymentChange(const ShownExtraPayments::Change& change) {
  // A removal has no `now`, so its key comes from the entry as shown. With neither there is
  // nothing to do, which counts as stored.
  const ExtraPaymentEntry* key = change.now     ? &*change.now
                                 : change.shown ? &*change.shown
                                                : nullptr;
  if (!key) return ExtraPaymentStore::kStored;
  const auto table = ExtraPaymentsTable();
  if (!table || key->employee == 0 || key->year == 0 || key->code == 0)
    return ExtraPaymentStore::kFailed;
  bool removed = false;
  const bool written =
      UpdateEmployeeEntries(*table, key->employee, [&](std::vector<ExtraPaymentEntry>& entries) {
        removed = !ApplyShownChanges(entries, std::span(&change, 1), SameKey, MergeEntry,
                                     NewShownItem::kOverSame)
                       .None();
      });
  // A failed write is reported ahead of a refusal, as the callback's outcome means little when the
  // file was not updated.
  if (!written) return ExtraPaymentStore::kFailed;
  return removed ? ExtraPaymentStore::kRemoved : ExtraPaymentStore::kStored;
}

bool CheckExtraPaymentsDuplicates() {
  const auto table = ExtraPaymentsTable();
  if (!table) return false;
  bool found = false;
  // Neighbouring lines of one employee are thus compared once, not once a line. 0 stands for
  // nobody, because a line that parses never has employee 0.
  std::uint32_t checked = 0;  // the employee whose entries were compared last
  std::string line;
  for (std::int64_t n = 0; !found && table->ReadLine(n, line) > 0; ++n) {
    ExtraPaymentEntry entry;
    if (!ParseExtraPaymentLine(entry, line)) {
      checked = 0;
      continue;
    }
    if (entry.employee == checked) continue;
    checked = entry.employee;
    // Loads all of the employee's entries, so two equal keys are found even when other lines lie
    // between them.
    const std::vector<ExtraPaymentEntry> entries = LoadFrom(*table, entry.employee);
    for (std::size_t i = 0; !found && i < entries.size(); ++i)
      for (std::size_t j = i + 1; !found && j < entries.size(); ++j)
        found = SameKey(entries[i], entries[j]);
  }
  table->Close();
  return found;
}

int BackfillExtraPaymentsPaid() {
  const auto table = ExtraPaymentsTable();
  if (!table) return 0;
  // The entries to fill are found first and saved afterwards, so that a
  // rewritten key never moves the lines still to be read.
  std::vector<ExtraPaymentEntry> candidates;
  std::string line;
  for (std::int64_t n = 0; table->ReadLine(n, line) > 0; ++n) {
    ExtraPaymentEntry entry;
    // Parsing comes first in the chain because the tests after it read the entry it fills.
    if (!ParseExtraPaymentLine(entry, line) || entry.included == 0 ||
        (entry.year != 2024 && entry.year != 2025) ||
        !IsValidDate(entry.toDay, entry.toMonth, entry.toYear) || entry.lastMonthSum != 0)
      continue;
    candidates.push_back(entry);
  }
  table->Close();

  for (ExtraPaymentEntry& entry : candidates) {
    RecordBuffer salData{};
    // Without a record for that month the entry keeps its sum of 0, so a later run picks it up
    // again.
    if (!ReadSalDataOfMonth(entry.employee, entry.toMonth, entry.toYear, salData)) continue;
    const FieldTag tag = entry.code == kExtraPaymentThirteenth ? kSalDataFieldThirteenthSum
                                                               : kSalDataFieldResultsSum;
    std::array<char, kSumFieldMaximum + 1> text{};
    const std::size_t length = GetFieldString(salData, tag, text, kSumFieldMaximum);
    const std::int32_t cents = MoneyToCents(TextToNumber(std::string_view(text.data(), length)));
    // A negative sum is no paid sum; it would wrap in the unsigned field.
    if (cents <= 0 || std::uint32_t(cents) == entry.lastMonthSum) continue;
    // The copy taken before the sum is set serves as the entry shown. Only lastMonthSum then
    // differs, say 0 against 41250, so MergeEntry leaves each other field as the file has it.
    const ExtraPaymentEntry read = entry;
    entry.lastMonthSum = std::uint32_t(cents);
    // Only the sum goes over the entry as the file holds it.  An entry that
    // cannot be saved keeps its old sum and is filled in at the next start;
    // one removed meanwhile stays removed.
    (void)StoreExtraPaymentChange({entry.code, read, entry});
  }
  return 0;
}
