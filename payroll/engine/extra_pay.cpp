#include "payroll/engine/extra_pay.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>
#include <mutex>

#include "payroll/engine/engine_state.h"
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
using Masks = std::pair<std::uint32_t, std::uint32_t>;

std::map<MonthKey, Masks> MasksByMonth(std::span<const ExtraPayMonth> rows) {
  std::map<MonthKey, Masks> masks;
  for (const ExtraPayMonth& r : rows) masks.try_emplace({r.year, r.month}, r.paidMask, r.advanceMask);
  return masks;
}

}  // namespace

bool StoreExtraPayChanges(std::span<const ExtraPayMonth> shown,
                          std::span<const ExtraPayMonth> now, bool* saved) {
  if (saved) *saved = true;
  const std::map<MonthKey, Masks> before = MasksByMonth(shown);
  const std::map<MonthKey, Masks> after = MasksByMonth(now);
  std::map<MonthKey, std::pair<Masks, Masks>> changes;
  for (const auto& [key, masks] : before) changes[key].first = masks;
  for (const auto& [key, masks] : after) changes[key].second = masks;
  std::erase_if(changes, [](const auto& change) { return change.second.first == change.second.second; });
  if (changes.empty()) return false;

  EngineLock engineLock;
  const std::vector<ExtraPayMonth> rowsBefore = GetExtraPayRows();
  const auto fail = [&] {
    if (saved) *saved = false;
    return false;
  };
  {
    const std::filesystem::path path = GetExtraPayConfigPath();
    // Read, changed and put back while the file is held: another copy's
    // change waits for this one and goes over what it leaves.
    const DataFolderWrite folderWrite(path);
    if (!folderWrite) return fail();
    std::uint64_t size = 0;
    FileHandle held = OpenFileForWriting(path, &size);
    if (!held && LastFileError() != ENOENT && LastFileError() != ENOTDIR) return fail();
    std::vector<std::uint8_t> bytes(held ? size : 0);
    if (bytes.size() % kExtraPayRowSize != 0 || (held && !ReadFileAt(held, 0, bytes))) return fail();
    std::vector<ExtraPayMonth> rows;
    for (std::size_t at = 0; at < bytes.size(); at += kExtraPayRowSize)
      rows.push_back(ParseRow(SpanAt<kExtraPayRowSize>(bytes, at)));
    for (const auto& [key, change] : changes) {
      auto row = std::find_if(rows.begin(), rows.end(), [&](const ExtraPayMonth& r) {
        return r.year == key.first && r.month == key.second;
      });
      if (row == rows.end())
        row = rows.insert(rows.end(),
                          ExtraPayMonth{std::uint8_t(key.second), std::uint16_t(key.first), 0, 0});
      const auto& [shownMasks, nowMasks] = change;
      row->paidMask = TakeChangedBits(row->paidMask, shownMasks.first, nowMasks.first);
      row->advanceMask = TakeChangedBits(row->advanceMask, shownMasks.second, nowMasks.second);
      if (row->paidMask == 0 && row->advanceMask == 0) rows.erase(row);
    }
    SortRows(rows);
    bytes.assign(rows.size() * kExtraPayRowSize, 0);
    for (std::size_t i = 0; i < rows.size(); ++i)
      StoreRow(rows[i], SpanAt<kExtraPayRowSize>(bytes, i * kExtraPayRowSize));
    if (!ReplaceHeldFile(path, held, bytes)) return fail();
  }
  // The rows as the file holds them now.
  (void)ReloadExtraPayRows();
  return GetExtraPayRows() != rowsBefore;
}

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

int CompareExtraPayMonths(const ExtraPayMonth& a, const ExtraPayMonth& b) {
  return CompareDates(1, a.month, a.year, 1, b.month, b.year);
}

void FreeExtraPayRows() {
  g_extraPay.Forget();
  std::lock_guard lock(Rows().mutex);
  std::vector<ExtraPayMonth>().swap(Rows().rows);
}
