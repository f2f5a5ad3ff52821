#include "payroll/engine/extra_pay.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>
#include <mutex>
#include <set>

#include "payroll/engine/engine_state.h"
#include "shared/core/file_change.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/core/layout_cursor.h"
#include "shared/records/codec.h"
#include "shared/records/kept_data.h"
#include "shared/records/shown_values.h"
#include "shared/values/dates.h"

namespace {

struct ExtraPayRows {
  std::recursive_mutex mutex;
  std::vector<ExtraPayMonth> rows;
};

KeptRefresh ReloadExtraPayRows();

// The register's "extra-pay months".
KeptPiece<ExtraPayRows> g_extraPay("extra-pay months", ReloadExtraPayRows);

ExtraPayRows& Rows() {
  return g_extraPay.Piece();
}

// A row of ExtraPay.cfg: month, year, the two masks.
constexpr auto kExtraPayRowLayout = [](auto& io, auto& row) {
  io.At(0).U8(row.month);
  io.At(1).U16(row.year);
  io.At(3).U32(row.paidMask);
  io.At(7).U32(row.advanceMask);
  io.End();
};

ExtraPayMonth ParseRow(std::span<const std::uint8_t, kExtraPayRowSize> bytes) {
  return ReadLayout<ExtraPayMonth>(kExtraPayRowLayout, bytes);
}

void StoreRow(const ExtraPayMonth& row, std::span<std::uint8_t, kExtraPayRowSize> bytes) {
  WriteLayout(kExtraPayRowLayout, row, bytes);
}

void SortRows(std::vector<ExtraPayMonth>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const ExtraPayMonth& a, const ExtraPayMonth& b) {
    return CompareExtraPayMonths(a, b) < 0;
  });
}

}  // namespace

std::filesystem::path GetExtraPayConfigPath() {
  return FindDataFile(GetProgramFolder(), "ExtraPay.cfg");
}

void LoadExtraPayRows() {
  (void)ReloadExtraPayRows();
}

namespace {

// The rows read again from the file.
KeptRefresh ReloadExtraPayRows() {
  g_extraPay.Keep();
  EngineLock engineLock;
  std::vector<ExtraPayMonth> rows;
  std::uint64_t size = 0;
  const std::filesystem::path path = GetExtraPayConfigPath();
  if (std::filesystem::exists(path)) {
    const FileHandle file = OpenFileForReading(path, &size);
    // A file that is there and cannot be read leaves the rows as they were.
    if (!file) return KeptRefresh::Unreadable;
    std::vector<std::uint8_t> bytes(size % kExtraPayRowSize == 0 ? size : 0);
    if (!bytes.empty() && !ReadFileAt(file, 0, bytes)) return KeptRefresh::Unreadable;
    if (!bytes.empty()) {
      for (std::size_t at = 0; at + kExtraPayRowSize <= bytes.size(); at += kExtraPayRowSize) {
        const ExtraPayMonth row = ParseRow(SpanAt<kExtraPayRowSize>(bytes, at));
        if (!IsValidDate(1, row.month, row.year)) continue;
        if (row.paidMask == 0 && row.advanceMask == 0) continue;
        const auto same = [&](const ExtraPayMonth& r) {
          return r.month == row.month && r.year == row.year;
        };
        if (std::any_of(rows.begin(), rows.end(), same)) continue;
        rows.push_back(row);
      }
    }
  }
  SortRows(rows);
  std::lock_guard lock(Rows().mutex);
  const bool changed = Rows().rows != rows;
  Rows().rows = std::move(rows);
  return changed ? KeptRefresh::Changed : KeptRefresh::Unchanged;
}

}  // namespace

bool GetExtraPayMonth(int month, int year, ExtraPayMonth& row) {
  std::lock_guard lock(Rows().mutex);
  for (const auto& r : Rows().rows)
    if (r.month == month && r.year == year) {
      row = r;
      return true;
    }
  row = ExtraPayMonth{static_cast<std::uint8_t>(month), static_cast<std::uint16_t>(year), 0, 0};
  return false;
}

std::vector<ExtraPayMonth> GetExtraPayRows() {
  std::lock_guard lock(Rows().mutex);
  return Rows().rows;
}

namespace {

// Writes every row to the file, atomically; false when that failed (the old
// file stays).
bool SaveExtraPayRows() {
  std::vector<std::uint8_t> bytes;
  {
    std::lock_guard lock(Rows().mutex);
    bytes.resize(Rows().rows.size() * kExtraPayRowSize);
    for (std::size_t i = 0; i < Rows().rows.size(); ++i)
      StoreRow(Rows().rows[i], SpanAt<kExtraPayRowSize>(bytes, i * kExtraPayRowSize));
  }
  return WriteFileAtomic(GetExtraPayConfigPath(), bytes);
}

}  // namespace

bool SetExtraPayRows(std::span<const ExtraPayMonth> rows, bool* saved) {
  EngineLock engineLock;
  std::lock_guard lock(Rows().mutex);
  auto& current = Rows().rows;
  if (std::equal(rows.begin(), rows.end(), current.begin(), current.end())) {
    if (saved) *saved = true;
    return false;
  }
  current.assign(rows.begin(), rows.end());
  SortRows(current);
  const bool ok = SaveExtraPayRows();
  if (saved) *saved = ok;
  return true;
}

namespace {

using MonthKey = std::pair<int, int>;  // year, month

bool SameMonth(const ExtraPayMonth& a, const ExtraPayMonth& b) {
  return a.month == b.month && a.year == b.year;
}

// The rows of the months (`months`: each as a row of no bits), a month
// without a row being one of no bits; of a repeated month the first row.
std::map<MonthKey, ExtraPayMonth> RowsByMonth(std::span<const ExtraPayMonth> rows,
                                              std::map<MonthKey, ExtraPayMonth> months) {
  std::set<MonthKey> taken;
  for (const ExtraPayMonth& r : rows)
    if (taken.insert({r.year, r.month}).second) months.insert_or_assign({r.year, r.month}, r);
  return months;
}

}  // namespace

bool StoreExtraPayChanges(std::span<const ExtraPayMonth> shown,
                          std::span<const ExtraPayMonth> now, bool* saved) {
  if (saved) *saved = true;
  // Every month either list has, as a row of no bits.
  std::map<MonthKey, ExtraPayMonth> months;
  for (const auto rows : {shown, now})
    for (const ExtraPayMonth& r : rows)
      months.try_emplace({r.year, r.month}, ExtraPayMonth{r.month, r.year, 0, 0});
  ShownValues<MonthKey, ExtraPayMonth> showed;
  for (const auto& [key, row] : RowsByMonth(shown, months)) showed.Keep(key, row);
  const auto changes = showed.ChangesTo(RowsByMonth(now, months));
  if (changes.empty()) return false;

  EngineLock engineLock;
  const std::vector<ExtraPayMonth> rowsBefore = GetExtraPayRows();
  // Read, changed and put back while the file is held: another copy's
  // change waits for this one and goes over what it leaves.
  const bool stored = StoreFileChange(GetExtraPayConfigPath(), [&](HeldFileImage& file) {
    if (file.bytes.size() % kExtraPayRowSize != 0) return FileChangeResult::kFail;
    std::vector<ExtraPayMonth> rows;
    for (std::size_t at = 0; at < file.bytes.size(); at += kExtraPayRowSize)
      rows.push_back(ParseRow(SpanAt<kExtraPayRowSize>(file.bytes, at)));
    // A month the file has no row of is one of no bits; each change takes
    // the bits its user changed over the month's row as the file holds it.
    for (const auto& change : changes)
      if (std::none_of(rows.begin(), rows.end(),
                       [&](const ExtraPayMonth& r) { return SameMonth(r, *change.now); }))
        rows.push_back(ExtraPayMonth{change.now->month, change.now->year, 0, 0});
    // Every month changed has its row: none is refused (a refusal would
    // store nothing).
    const ShownListRefusals refusals = ApplyShownChanges(
        rows, changes, SameMonth,
        [](const ExtraPayMonth* was, const ExtraPayMonth& set, const ExtraPayMonth& row) {
          ExtraPayMonth merged = row;
          merged.paidMask = TakeChangedBits(row.paidMask, was->paidMask, set.paidMask);
          merged.advanceMask = TakeChangedBits(row.advanceMask, was->advanceMask, set.advanceMask);
          return merged;
        });
    if (!refusals.None()) return FileChangeResult::kFail;
    // A row left without bits goes.
    std::erase_if(rows,
                  [](const ExtraPayMonth& r) { return r.paidMask == 0 && r.advanceMask == 0; });
    SortRows(rows);
    file.bytes.assign(rows.size() * kExtraPayRowSize, 0);
    for (std::size_t i = 0; i < rows.size(); ++i)
      StoreRow(rows[i], SpanAt<kExtraPayRowSize>(file.bytes, i * kExtraPayRowSize));
    return FileChangeResult::kWrite;
  });
  if (!stored) {
    if (saved) *saved = false;
    return false;
  }
  // The rows as the file holds them now.
  (void)ReloadExtraPayRows();
  return GetExtraPayRows() != rowsBefore;
}

int CompareExtraPayMonths(const ExtraPayMonth& a, const ExtraPayMonth& b) {
  return CompareDates(1, a.month, a.year, 1, b.month, b.year);
}

void FreeExtraPayRows() {
  g_extraPay.Forget();
  std::lock_guard lock(Rows().mutex);
  std::vector<ExtraPayMonth>().swap(Rows().rows);
}
