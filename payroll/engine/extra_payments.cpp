#include "payroll/engine/extra_payments.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_lines.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace {

constexpr std::int16_t kSalDataResultsSum = 10157;  // the results pay of the month
constexpr std::int16_t kSalDataThirteenthSum = 10195;
constexpr std::size_t kDateFieldMaximum = 31;
constexpr std::size_t kSumFieldMaximum = 63;

std::mutex g_tableMutex;
std::shared_ptr<TextDataTable> g_table;

// Field n of the line as the unsigned number at its first digit.
std::uint32_t NumberField(std::string_view line, std::size_t n) {
  std::size_t start = 0, end = 0;
  if (!FindLineField(line, n, start, end)) return 0;
  return ParseNumberAt(line.substr(start, end - start));
}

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

void AppendDate(std::string& line, int day, int month, int year) {
  line += ';';
  if (IsValidDate(day, month, year)) line += StrPrintf("%02d.%02d.%04d", day, month, year);
}

void AppendOptional(std::string& line, std::uint32_t value) {
  line += ';';
  if (value != 0) line += StrPrintf("%u", value);
}

void SortEntries(std::vector<ExtraPaymentEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ExtraPaymentEntry& a, const ExtraPaymentEntry& b) {
                     return CompareExtraPayments(a, b) < 0;
                   });
}

bool SameKey(const ExtraPaymentEntry& a, const ExtraPaymentEntry& b) {
  return a.employee == b.employee && a.year == b.year && a.code == b.code;
}

// Every entry as its lines, in their order.
std::string FormatEntries(const std::vector<ExtraPaymentEntry>& entries) {
  std::string text, line;
  text.reserve(entries.size() * kExtraPaymentEntrySize * 2);
  for (const auto& entry : entries) {
    FormatExtraPaymentLine(line, entry);
    text += line;
  }
  return text;
}

bool WriteEmployeeEntries(TextDataTable& table, std::uint32_t employee,
                          const std::vector<ExtraPaymentEntry>& entries) {
  return table.WriteKey(employee, FormatEntries(entries));
}

std::vector<ExtraPaymentEntry> LoadFrom(TextDataTable& table, std::uint32_t employee) {
  std::vector<ExtraPaymentEntry> entries;
  if (employee == 0) return entries;
  MemoryBlock block;
  if (table.ReadKey(employee, block) <= 0) return entries;
  const std::string_view text(reinterpret_cast<const char*>(block.Data()),
                              std::size_t(block.Size()));
  for (std::size_t position = 0; position < text.size();) {
    const std::size_t end = FindLineEnd(text, position);
    ExtraPaymentEntry entry;
    if (ParseExtraPaymentLine(entry, text.substr(position, end - position)))
      entries.push_back(entry);
    position = SkipLineBreak(text, end);
    if (position == end) break;
  }
  SortEntries(entries);
  return entries;
}

// The employee's SalData record of the month: live from the current month
// on, else the corrected archive, else the plain archive.
bool ReadSalDataOfMonth(std::uint32_t employee, int month, int year, RecordSpan record) {
  const SystemSettings settings = GetSystemSettings();
  if (CompareDates(1, month, year, 1, settings.CurrentMonth(), settings.CurrentYear()) >= 0)
    return TableReadRecord(kTablePayrollData, employee, record);
  return ReadCorrectedSalData(employee, month, year, record) ||
         ReadArchivedRecord(kTablePayrollData, employee, month, year, record);
}

}  // namespace

void StoreExtraPaymentEntry(const ExtraPaymentEntry& e, std::uint8_t* bytes) {
  std::fill_n(bytes, kExtraPaymentEntrySize, std::uint8_t{0});
  WriteU32(bytes + 0, e.employee);
  WriteU16(bytes + 4, e.year);
  WriteU32(bytes + 6, e.code);
  WriteU32(bytes + 10, e.amount);
  bytes[14] = e.payMonth;
  WriteU16(bytes + 15, e.payYear);
  bytes[17] = e.deduct;
  bytes[18] = e.fromDay;
  bytes[19] = e.fromMonth;
  WriteU16(bytes + 20, e.fromYear);
  bytes[22] = e.toDay;
  bytes[23] = e.toMonth;
  WriteU16(bytes + 24, e.toYear);
  bytes[26] = e.included;
  bytes[27] = e.declared;
  WriteU32(bytes + 28, e.lastMonthSum);
}

ExtraPaymentEntry ParseExtraPaymentEntry(const std::uint8_t* bytes) {
  ExtraPaymentEntry e;
  e.employee = ReadU32(bytes + 0);
  e.year = ReadU16(bytes + 4);
  e.code = ReadU32(bytes + 6);
  e.amount = ReadU32(bytes + 10);
  e.payMonth = bytes[14];
  e.payYear = ReadU16(bytes + 15);
  e.deduct = bytes[17];
  e.fromDay = bytes[18];
  e.fromMonth = bytes[19];
  e.fromYear = ReadU16(bytes + 20);
  e.toDay = bytes[22];
  e.toMonth = bytes[23];
  e.toYear = ReadU16(bytes + 24);
  e.included = bytes[26];
  e.declared = bytes[27];
  e.lastMonthSum = ReadU32(bytes + 28);
  return e;
}

int CompareExtraPayments(const ExtraPaymentEntry& a, const ExtraPaymentEntry& b) {
  if (a.employee != b.employee) return a.employee < b.employee ? -1 : 1;
  if (a.code != b.code) return a.code < b.code ? -1 : 1;
  if (a.year != b.year) return a.year < b.year ? -1 : 1;
  return 0;
}

std::size_t FormatExtraPaymentLine(std::string& line, const ExtraPaymentEntry& e) {
  line = StrPrintf("%u;%u;%u;%u;%u;%u", e.employee, unsigned(e.year), e.code, e.amount,
                   unsigned(e.payMonth), unsigned(e.payYear));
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
  e = {};
  e.employee = NumberField(line, 0);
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
  CloseExtraPayments();
  auto table = std::make_shared<TextDataTable>();
  table->Scan(path);
  std::lock_guard lock(g_tableMutex);
  g_table = std::move(table);
}

void CloseExtraPayments() {
  std::shared_ptr<TextDataTable> old;
  {
    std::lock_guard lock(g_tableMutex);
    old.swap(g_table);
  }
}

void CloseExtraPaymentsFile() {
  if (const auto table = ExtraPaymentsTable()) table->Close();
}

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
  std::vector<ExtraPaymentEntry> entries = LoadFrom(*table, entry.employee);
  const auto same = std::find_if(entries.begin(), entries.end(),
                                 [&](const ExtraPaymentEntry& e) { return SameKey(e, entry); });
  if (same != entries.end())
    *same = entry;
  else
    entries.push_back(entry);
  SortEntries(entries);
  return WriteEmployeeEntries(*table, entry.employee, entries);
}

bool DeleteExtraPayment(std::uint32_t employee, int year, std::uint32_t code) {
  const auto table = ExtraPaymentsTable();
  if (!table || employee == 0 || year == 0 || code == 0) return false;
  std::vector<ExtraPaymentEntry> entries = LoadFrom(*table, employee);
  const auto same = std::find_if(entries.begin(), entries.end(), [&](const ExtraPaymentEntry& e) {
    return e.year == year && e.code == code;
  });
  if (same == entries.end()) return false;
  entries.erase(same);
  return WriteEmployeeEntries(*table, employee, entries);
}

bool CheckExtraPaymentsDuplicates() {
  const auto table = ExtraPaymentsTable();
  if (!table) return false;
  bool found = false;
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
    if (!ParseExtraPaymentLine(entry, line) || entry.included == 0 ||
        (entry.year != 2024 && entry.year != 2025) ||
        !IsValidDate(entry.toDay, entry.toMonth, entry.toYear) || entry.lastMonthSum != 0)
      continue;
    candidates.push_back(entry);
  }
  table->Close();

  for (ExtraPaymentEntry& entry : candidates) {
    RecordBuffer salData{};
    if (!ReadSalDataOfMonth(entry.employee, entry.toMonth, entry.toYear, salData)) continue;
    const std::int16_t tag =
        entry.code == kExtraPaymentThirteenth ? kSalDataThirteenthSum : kSalDataResultsSum;
    std::array<char, kSumFieldMaximum + 1> text{};
    const std::size_t length = GetFieldString(salData, tag, text, kSumFieldMaximum);
    const std::int32_t cents = MoneyToCents(TextToNumber(std::string_view(text.data(), length)));
    // A negative sum is no paid sum; it would wrap in the unsigned field.
    if (cents <= 0 || std::uint32_t(cents) == entry.lastMonthSum) continue;
    entry.lastMonthSum = std::uint32_t(cents);
    // An entry that cannot be saved keeps its old sum and is filled in at
    // the next start.
    (void)SaveExtraPayment(entry);
  }
  return 0;
}
