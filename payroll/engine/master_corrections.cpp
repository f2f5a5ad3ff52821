#include "payroll/engine/master_corrections.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <initializer_list>
#include <mutex>
#include <span>
#include <system_error>
#include <vector>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/file_change.h"
#include "shared/core/folder_work.h"
#include "shared/core/layout_cursor.h"
#include "shared/records/codec.h"
#include "shared/records/errors_log.h"
#include "shared/records/shown_values.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kOldEntrySize142 = 142;
constexpr std::size_t kOldEntrySize81 = 81;
constexpr std::size_t kCollectedOffset = 4 + kCorrectionTotalsSize;  // 81

std::mutex g_sinkMutex;
MasterCorrectionsMessageSink g_sink;
// Set when the start-up check found a file it could neither use, convert nor
// set aside: its entries must not be searched or rewritten.
std::atomic<bool> g_unusable{false};

void Report(const std::string& message) {
  MasterCorrectionsMessageSink sink;
  {
    std::lock_guard lock(g_sinkMutex);
    sink = g_sink;
  }
  if (sink) sink(message);
}

// ---- entries in memory -----------------------------------------------------------

bool EntryLess(const std::uint8_t* a, const std::uint8_t* b) {
  const std::uint32_t ia = ReadU32(a), ib = ReadU32(b);
  if (ia != ib) return ia < ib;
  const std::uint16_t ya = ReadU16(a + 5), yb = ReadU16(b + 5);
  if (ya != yb) return ya < yb;
  return a[4] < b[4];
}

void SortEntries(StructuredArray& entries) {
  const std::size_t size = std::size_t(entries.ItemSize());
  const int count = entries.Count();
  if (count < 2 || size < 7) return;
  std::vector<std::vector<std::uint8_t>> items;
  items.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) items.emplace_back(entries.Item(i), entries.Item(i) + size);
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return EntryLess(a.data(), b.data()); });
  for (int i = 0; i < count; ++i)
    std::copy(items[std::size_t(i)].begin(), items[std::size_t(i)].end(), entries.Item(i));
}

// ---- the two files -----------------------------------------------------------------

// Every entry of the RecordId from the open file at the path, and for the
// balance file (month, year not both 0) only those of the month.
int LoadEntries(const fs::path& path, std::uint32_t recordId, std::size_t entrySize,
                StructuredArray& entries, int month, int year) {
  entries.Clear();
  if (recordId == 0 || std::size_t(entries.ItemSize()) != entrySize || !FileExists(path)) return 0;
  std::uint64_t fileSize = 0;
  const FileHandle file = OpenFileForReading(path, &fileSize);
  if (!file) return 0;
  const auto first = FindFirstEntryOfRecord(file, recordId, entrySize, fileSize);
  if (!first) return 0;
  std::vector<std::uint8_t> entry(entrySize);
  for (std::uint64_t offset = *first; offset + entrySize <= fileSize; offset += entrySize) {
    if (!ReadFileAt(file, offset, entry) || ReadU32(entry.data()) != recordId) break;
    if ((month != 0 || year != 0) && (entry[4] != month || ReadU16(&entry[5]) != year)) continue;
    if (!entries.Add(entry.data())) break;
  }
  SortEntries(entries);
  return entries.Count();
}

// An entry's month and year (bytes 4-6), which an employee has one entry of.
using EntryKey = std::pair<std::uint16_t, std::uint8_t>;
EntryKey KeyOf(const std::uint8_t* entry) {
  return {ReadU16(entry + 5), entry[4]};
}

using Entry = std::vector<std::uint8_t>;

bool SameMonth(const Entry& a, const Entry& b) {
  return KeyOf(a.data()) == KeyOf(b.data());
}

// The entry of no corrections of the employee and the entry's month: the
// month and year in place, nothing else.
Entry BlankEntry(std::uint32_t recordId, const Entry& of) {
  Entry blank(of.size(), 0);
  WriteU32(blank.data(), recordId);
  std::copy_n(of.begin() + 4, 3, blank.begin() + 4);
  if (of.size() == kPayrollMasterCorrectionSize)
    std::copy_n(of.begin() + std::ptrdiff_t(kCollectedOffset), 3,
                blank.begin() + std::ptrdiff_t(kCollectedOffset));
  return blank;
}

// The items of a payroll entry: each amount of its two records.
const std::vector<LayoutFieldSpans::Span>& PayrollEntryItems() {
  static const std::vector<LayoutFieldSpans::Span> spans = [] {
    std::vector<LayoutFieldSpans::Span> all;
    for (const std::size_t at : {std::size_t(4), kCollectedOffset})
      for (const auto& [begin, end] : FieldSpansOf<CorrectionTotals>(kCorrectionTotalsLayout))
        all.emplace_back(at + begin, at + end);
    return all;
  }();
  return spans;
}

// A fund of a balance entry: its code, rate and base.
struct BalanceFund {
  std::uint8_t code = 0;
  std::uint16_t rate = 0;
  std::int32_t base = 0;
  bool operator==(const BalanceFund&) const = default;
};

std::vector<BalanceFund> FundsOf(const Entry& entry) {
  const BalanceMasterCorrection e =
      ParseBalanceMasterCorrection(std::span<const std::uint8_t, kBalanceMasterCorrectionSize>(
          entry.data(), kBalanceMasterCorrectionSize));
  std::vector<BalanceFund> funds;
  for (std::size_t i = 0; i < e.funds.size() && e.funds[i] != 0; ++i)
    funds.push_back({e.funds[i], e.rates[i], e.bases[i]});
  return funds;
}

bool SameFund(const BalanceFund& a, const BalanceFund& b) {
  return a.code == b.code;
}

// The entry of the file (`item`) with the items the form changed from `was`
// to `now` put over it, item by item: an amount of a payroll entry, a fund of
// a balance entry (its rate and base, one fund of a code; one the form took
// away goes, one it added comes).  None when a balance entry cannot take
// the funds; `refused` set when a fund the form changed or took away is not
// there as it showed it any more (ApplyShownChanges).
std::optional<Entry> MergedEntry(const Entry& was, const Entry& now, const Entry& item,
                                 bool& refused) {
  Entry merged = item;
  if (item.size() == kPayrollMasterCorrectionSize) {
    for (const auto& [begin, end] : PayrollEntryItems()) {
      const auto b = std::ptrdiff_t(begin), e = std::ptrdiff_t(end);
      if (!std::equal(was.begin() + b, was.begin() + e, now.begin() + b))
        std::copy(now.begin() + b, now.begin() + e, merged.begin() + b);
    }
    return merged;
  }
  const std::vector<BalanceFund> shown = FundsOf(was);
  const std::vector<BalanceFund> set = FundsOf(now);
  std::vector<BalanceFund> funds = FundsOf(item);
  const ShownListRefusals fundRefusals = ApplyShownChanges(
      funds, ShownListChanges<BalanceFund>(shown, set, SameFund), SameFund,
      [](const BalanceFund* before, const BalanceFund& after, const BalanceFund& fund) {
        BalanceFund out = fund;
        const BalanceFund none{after.code, 0, 0};
        TakeChanged(out.rate, (before ? *before : none).rate, after.rate);
        TakeChanged(out.base, (before ? *before : none).base, after.base);
        return out;
      },
      NewShownItem::kOverSame);
  if (!fundRefusals.None()) refused = true;
  if (funds.size() > std::size_t(kBalanceMasterFunds)) return std::nullopt;
  BalanceMasterCorrection e =
      ParseBalanceMasterCorrection(std::span<const std::uint8_t, kBalanceMasterCorrectionSize>(
          item.data(), kBalanceMasterCorrectionSize));
  e.funds.fill(0);
  e.rates.fill(0);
  e.bases.fill(0);
  for (std::size_t i = 0; i < funds.size(); ++i) {
    e.funds[i] = funds[i].code;
    e.rates[i] = funds[i].rate;
    e.bases[i] = funds[i].base;
  }
  StoreBalanceMasterCorrection(
      e, std::span<std::uint8_t, kBalanceMasterCorrectionSize>(merged.data(),
                                                               kBalanceMasterCorrectionSize));
  return merged;
}

// The entries of the employee a form changed from those it read: each month
// whose entry it added, changed or took away goes over the employee's entries
// as the file holds them, read under the file's writer lock, item by item
// (MergedEntry: a month another copy took away being one of no corrections);
// the months it left as read stay as the file has them (another copy's
// entries, or their removal).  A month or fund refused by the list merge
// refuses the whole store.
MasterCorrectionStore SaveEntryChanges(const fs::path& path, std::uint32_t recordId,
                                       std::size_t entrySize, const StructuredArray& read,
                                       const StructuredArray& entries) {
  if (recordId == 0 || std::size_t(entries.ItemSize()) != entrySize ||
      std::size_t(read.ItemSize()) != entrySize)
    return MasterCorrectionStore::kFailed;
  for (int i = 0; i < entries.Count(); ++i) {
    if (ReadU32(entries.Item(i)) != recordId) return MasterCorrectionStore::kFailed;
  }
  const auto byMonth = [&](const StructuredArray& array) {
    std::map<EntryKey, Entry> out;
    for (int i = 0; i < array.Count(); ++i)
      out.try_emplace(KeyOf(array.Item(i)), array.Item(i), array.Item(i) + entrySize);
    return out;
  };
  ShownValues<EntryKey, Entry> shown;
  for (auto& [key, entry] : byMonth(read)) shown.Keep(key, std::move(entry));
  const auto changes = shown.ChangesTo(byMonth(entries));
  if (changes.empty()) return MasterCorrectionStore::kStored;

  bool refused = false;
  const bool stored = StoreFileChange(path, [&](HeldFileImage& file) {
    refused = false;
    const std::vector<std::uint8_t>& old = file.bytes;
    if (old.size() % entrySize != 0) return FileChangeResult::kFail;
    std::vector<Entry> own;
    for (std::size_t offset = 0; offset < old.size(); offset += entrySize)
      if (ReadU32(&old[offset]) == recordId)
        own.emplace_back(old.begin() + std::ptrdiff_t(offset),
                         old.begin() + std::ptrdiff_t(offset + entrySize));
    // A month the file has no entry of any more is one of no corrections:
    // what the form changed of it goes over that; one it leaves so goes.
    std::vector<Entry> blanks;
    for (const auto& change : changes)
      if (change.shown && change.now &&
          std::none_of(own.begin(), own.end(),
                       [&](const Entry& e) { return SameMonth(e, *change.shown); })) {
        blanks.push_back(BlankEntry(recordId, *change.shown));
        own.push_back(blanks.back());
      }
    bool fitted = true;
    const ShownListRefusals monthRefusals = ApplyShownChanges(
        own, changes, SameMonth,
        [&](const Entry* was, const Entry& now, const Entry& item) {
          std::optional<Entry> merged =
              MergedEntry(was ? *was : BlankEntry(recordId, now), now, item, refused);
          if (!merged) fitted = false;
          return merged ? *merged : item;
        },
        NewShownItem::kOverSame);
    if (!monthRefusals.None()) refused = true;
    if (refused) return FileChangeResult::kLeave;
    if (!fitted) return FileChangeResult::kFail;
    std::erase_if(own, [&](const Entry& e) {
      return std::find(blanks.begin(), blanks.end(), e) != blanks.end();
    });
    std::stable_sort(own.begin(), own.end(),
                     [](const Entry& a, const Entry& b) { return EntryLess(a.data(), b.data()); });
    std::vector<std::uint8_t> out;
    out.reserve(old.size() + own.size() * entrySize);
    bool written = false;
    const auto putOwn = [&] {
      for (const Entry& entry : own) out.insert(out.end(), entry.begin(), entry.end());
      written = true;
    };
    for (std::size_t offset = 0; offset < old.size(); offset += entrySize) {
      const std::uint32_t id = ReadU32(&old[offset]);
      if (id >= recordId && !written) putOwn();
      if (id != recordId)
        out.insert(out.end(), old.begin() + std::ptrdiff_t(offset),
                   old.begin() + std::ptrdiff_t(offset + entrySize));
    }
    if (!written) putOwn();
    file.bytes = std::move(out);
    return FileChangeResult::kWrite;
  });
  if (!stored) return MasterCorrectionStore::kFailed;
  return refused ? MasterCorrectionStore::kRefused : MasterCorrectionStore::kStored;
}

// ---- the start-up check ------------------------------------------------------------

bool ValidMonth(const std::uint8_t* record, int lastYear) {
  const int year = ReadU16(record + 1);
  return record[0] >= 1 && record[0] <= 12 && year >= 2000 && year <= lastYear;
}

// Checks the entries of one layout: a RecordId above 0 and not below the one
// before, and a valid month in each record (at the given offsets).  count
// entries of the given size from the start of the bytes.
bool ValidEntries(std::span<const std::uint8_t> bytes, std::size_t entrySize, std::size_t count,
                  std::initializer_list<std::size_t> recordOffsets, int lastYear) {
  std::uint32_t previous = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = bytes.data() + i * entrySize;
    const std::uint32_t id = ReadU32(entry);
    if (id == 0 || id < previous) return false;
    previous = id;
    for (std::size_t offset : recordOffsets) {
      if (!ValidMonth(entry + offset, lastYear)) return false;
    }
  }
  return true;
}

std::vector<std::uint8_t> Convert142(std::span<const std::uint8_t> bytes) {
  const std::size_t count = bytes.size() / kOldEntrySize142;
  std::vector<std::uint8_t> out(count * kPayrollMasterCorrectionSize, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* from = bytes.data() + i * kOldEntrySize142;
    std::uint8_t* to = out.data() + i * kPayrollMasterCorrectionSize;
    std::copy(from, from + 4, to);
    std::copy(from + 4, from + 4 + kCorrectionTotalsSize69, to + 4);
    std::copy(from + 4 + kCorrectionTotalsSize69, from + kOldEntrySize142, to + kCollectedOffset);
  }
  return out;
}

std::vector<std::uint8_t> Convert81(std::span<const std::uint8_t> bytes) {
  const std::size_t count = bytes.size() / kOldEntrySize81;
  std::vector<std::uint8_t> out(count * kPayrollMasterCorrectionSize, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* from = bytes.data() + i * kOldEntrySize81;
    std::uint8_t* to = out.data() + i * kPayrollMasterCorrectionSize;
    std::copy(from, from + kOldEntrySize81, to);
    std::copy(from + 4, from + 7, to + kCollectedOffset);  // only the month and year
  }
  return out;
}

// A free name beside the file: "<name>.old", then "<name>.old2", ...
fs::path AsidePath(const fs::path& path) {
  fs::path aside = path;
  aside += ".old";
  for (int n = 2; FileExists(aside); ++n) {
    aside = path;
    aside += StrPrintf(".old%d", n);
  }
  return aside;
}

void LogUpgrade(const fs::path& path, const std::string& text) {
  std::string entry = FormatErrorsLogHeader(path);
  entry += "\r\n";
  entry += text;
  (void)WriteErrorsLogEntry(entry);  // the log is the last place to tell
}

std::string FileNameText(const fs::path& path) {
  return cp1251::FromUtf8(path.filename().string());
}

// Keeps the old bytes beside the file, then writes the converted entries.
bool ReplaceConverted(const fs::path& path, std::span<const std::uint8_t> old,
                      std::span<const std::uint8_t> converted) {
  const fs::path aside = AsidePath(path);
  if (!WriteFileAtomic(aside, old) || !WriteFileAtomic(path, converted)) {
    const std::string message = StrPrintf(
        "%s %s %s", "Файлът"_cp.c_str(), FileNameText(path).c_str(),
        "не може да бъде преобразуван в новия формат. Техническите корекции в него не се използват."_cp
            .c_str());
    LogUpgrade(path, message);
    Report(message);
    return false;
  }
  LogUpgrade(
      path,
      StrPrintf(
          "%s %s.",
          "Файлът е преобразуван в новия формат; старото съдържание е запазено като"_cp.c_str(),
          FileNameText(aside).c_str()));
  return true;
}

void SetAside(const fs::path& path) {
  const fs::path aside = AsidePath(path);
  std::error_code error;
  fs::rename(path, aside, error);
  std::string message;
  if (error) {
    message = StrPrintf(
        "%s %s %s", "Файлът"_cp.c_str(), FileNameText(path).c_str(),
        "е с неизвестен формат и не може да бъде преместен. Техническите корекции в него не се използват."_cp
            .c_str());
  } else {
    message = StrPrintf("%s %s %s %s. %s", "Файлът"_cp.c_str(), FileNameText(path).c_str(),
                        "е с неизвестен формат и е преместен като"_cp.c_str(),
                        FileNameText(aside).c_str(),
                        "Техническите корекции в него не се използват."_cp.c_str());
  }
  LogUpgrade(path, message);
  Report(message);
}

}  // namespace

// ---- entries -----------------------------------------------------------------------

namespace {

constexpr auto kPayrollMasterLayout = [](auto& io, auto& e) {
  io.At(0).U32(e.recordId);
  auto payslip = io.At(4).Sub(kCorrectionTotalsSize);
  kCorrectionTotalsLayout(payslip, e.payslip);
  auto collected = io.At(kCollectedOffset).Sub(kCorrectionTotalsSize);
  kCorrectionTotalsLayout(collected, e.collected);
  io.End();
};

// Month 4, year 5, then the 35 funds (bytes), their rates (u16) and bases
// (i32); the last four bytes unused.
constexpr auto kBalanceMasterLayout = [](auto& io, auto& e) {
  io.At(0).U32(e.recordId);
  io.At(4).U8(e.month);
  io.At(5).U16(e.year);
  io.At(7);
  for (auto& fund : e.funds) io.U8(fund);
  io.At(42);
  for (auto& rate : e.rates) io.U16(rate);
  io.At(112);
  for (auto& base : e.bases) io.I32(base);
  io.At(252).Zero(4);
  io.End();
};

}  // namespace

void StorePayrollMasterCorrection(const PayrollMasterCorrection& entry,
                                  std::span<std::uint8_t, kPayrollMasterCorrectionSize> bytes) {
  WriteLayout(kPayrollMasterLayout, entry, bytes);
}

PayrollMasterCorrection ParsePayrollMasterCorrection(
    std::span<const std::uint8_t, kPayrollMasterCorrectionSize> bytes) {
  return ReadLayout<PayrollMasterCorrection>(kPayrollMasterLayout, bytes);
}

void StoreBalanceMasterCorrection(const BalanceMasterCorrection& entry,
                                  std::span<std::uint8_t, kBalanceMasterCorrectionSize> bytes) {
  WriteLayout(kBalanceMasterLayout, entry, bytes);
}

BalanceMasterCorrection ParseBalanceMasterCorrection(
    std::span<const std::uint8_t, kBalanceMasterCorrectionSize> bytes) {
  return ReadLayout<BalanceMasterCorrection>(kBalanceMasterLayout, bytes);
}

// ---- files ---------------------------------------------------------------------------

fs::path GetPayrollMasterCorrectionsPath() {
  return FindDataFile(GetProgramFolder(), "PayrollMasterCorrections.bin");
}

fs::path GetBalanceMasterCorrectionsPath() {
  return FindDataFile(GetProgramFolder(), "BalanceMasterCorrections.bin");
}

std::optional<std::uint64_t> FindFirstEntryOfRecord(const FileHandle& file, std::uint32_t recordId,
                                                    std::size_t entrySize, std::uint64_t fileSize) {
  if (entrySize < 4) return std::nullopt;
  const std::uint64_t n = fileSize / entrySize;
  if (n == 0) return std::nullopt;
  std::array<std::uint8_t, 4> id{};
  const auto idAt = [&](std::uint64_t index) -> std::optional<std::uint32_t> {
    if (!ReadFileAt(file, index * entrySize, id)) return std::nullopt;
    return ReadU32(id.data());
  };
  std::uint64_t lo = 0, hi = n, mid = 0;
  for (;;) {
    mid = (lo + hi) / 2;
    const auto value = idAt(mid);
    if (!value) return std::nullopt;
    if (recordId < *value) {
      if (lo >= mid) return std::nullopt;
      hi = mid;
    } else if (recordId > *value) {
      if (mid + 1 >= hi) return std::nullopt;
      lo = mid;
    } else {
      break;
    }
  }
  while (mid > 0) {
    const auto before = idAt(mid - 1);
    if (!before || *before != recordId) break;
    --mid;
  }
  return mid * entrySize;
}

int LoadPayrollMasterCorrections(std::uint32_t recordId, StructuredArray& entries) {
  if (g_unusable) {
    entries.Clear();
    return 0;
  }
  return LoadEntries(GetPayrollMasterCorrectionsPath(), recordId, kPayrollMasterCorrectionSize,
                     entries, 0, 0);
}

MasterCorrectionStore StorePayrollMasterCorrectionChanges(std::uint32_t recordId,
                                                          const StructuredArray& read,
                                                          const StructuredArray& entries) {
  if (g_unusable) return MasterCorrectionStore::kFailed;
  return SaveEntryChanges(GetPayrollMasterCorrectionsPath(), recordId,
                          kPayrollMasterCorrectionSize, read, entries);
}

int LoadBalanceMasterCorrections(std::uint32_t recordId, StructuredArray& entries, int month,
                                 int year) {
  return LoadEntries(GetBalanceMasterCorrectionsPath(), recordId, kBalanceMasterCorrectionSize,
                     entries, month, year);
}

MasterCorrectionStore StoreBalanceMasterCorrectionChanges(std::uint32_t recordId,
                                                          const StructuredArray& read,
                                                          const StructuredArray& entries) {
  return SaveEntryChanges(GetBalanceMasterCorrectionsPath(), recordId,
                          kBalanceMasterCorrectionSize, read, entries);
}

void CopyMasterCorrections(const StructuredArray& from, StructuredArray& to) {
  to.Clear();
  if (from.ItemSize() != to.ItemSize()) return;
  for (int i = 0; i < from.Count(); ++i)
    if (!to.Add(from.Item(i))) return;
}

void SortPayrollMasterCorrections(StructuredArray& entries) {
  SortEntries(entries);
}

void SortBalanceMasterCorrections(StructuredArray& entries) {
  SortEntries(entries);
}

void SetMasterCorrectionsMessageSink(MasterCorrectionsMessageSink sink) {
  std::lock_guard lock(g_sinkMutex);
  g_sink = std::move(sink);
}

void UpgradePayrollMasterCorrections() {
  g_unusable = false;
  const fs::path path = GetPayrollMasterCorrectionsPath();
  if (!FileExists(path)) return;
  const auto loaded = LoadFileToGlobal(path);
  if (!loaded) return;  // unreadable now: left for the next start
  const std::span<const std::uint8_t> bytes(*loaded);
  if (bytes.empty()) return;

  const std::size_t n142 = bytes.size() / kOldEntrySize142;
  if (bytes.size() % kOldEntrySize142 == 0 &&
      ValidEntries(bytes, kOldEntrySize142, n142, {4, 73}, 2099)) {
    g_unusable = !ReplaceConverted(path, bytes, Convert142(bytes));
    return;
  }
  if (bytes.size() % kPayrollMasterCorrectionSize == 0) {
    const std::size_t n = bytes.size() / kPayrollMasterCorrectionSize;
    if (ValidEntries(bytes, kPayrollMasterCorrectionSize, n, {4, kCollectedOffset}, 2100)) return;
  } else {
    const std::size_t n81 = bytes.size() / kOldEntrySize81;
    if (n81 > 0 && ValidEntries(bytes, kOldEntrySize81, n81, {4}, 2100)) {
      g_unusable = !ReplaceConverted(path, bytes, Convert81(bytes));
      return;
    }
  }
  SetAside(path);
  if (FileExists(path)) g_unusable = true;
}
