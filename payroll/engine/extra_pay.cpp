#include "payroll/engine/extra_pay.h"

#include <algorithm>
#include <mutex>

#include "payroll/engine/engine_state.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/values/dates.h"

namespace {

struct ExtraPayRows {
  std::recursive_mutex mutex;
  std::vector<ExtraPayMonth> rows;
};

ExtraPayRows& Rows() {
  static ExtraPayRows rows;
  return rows;
}

ExtraPayMonth ParseRow(const std::uint8_t* b) {
  return {b[0], ReadU16(b + 1), ReadU32(b + 3), ReadU32(b + 7)};
}

void StoreRow(const ExtraPayMonth& row, std::uint8_t* b) {
  b[0] = row.month;
  WriteU16(b + 1, row.year);
  WriteU32(b + 3, row.paidMask);
  WriteU32(b + 7, row.advanceMask);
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
  EngineLock engineLock;
  std::vector<ExtraPayMonth> rows;
  std::uint64_t size = 0;
  const std::filesystem::path path = GetExtraPayConfigPath();
  if (std::filesystem::exists(path)) {
    const FileHandle file = OpenFileForReading(path, &size);
    std::vector<std::uint8_t> bytes(file.valid() && size % kExtraPayRowSize == 0 ? size : 0);
    if (!bytes.empty() && ReadFileAt(file, 0, bytes)) {
      for (std::size_t at = 0; at + kExtraPayRowSize <= bytes.size(); at += kExtraPayRowSize) {
        const ExtraPayMonth row = ParseRow(&bytes[at]);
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
  Rows().rows = std::move(rows);
}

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

bool SaveExtraPayRows() {
  std::vector<std::uint8_t> bytes;
  {
    std::lock_guard lock(Rows().mutex);
    bytes.resize(Rows().rows.size() * kExtraPayRowSize);
    for (std::size_t i = 0; i < Rows().rows.size(); ++i)
      StoreRow(Rows().rows[i], &bytes[i * kExtraPayRowSize]);
  }
  return WriteFileAtomic(GetExtraPayConfigPath(), bytes);
}

int CompareExtraPayMonths(const ExtraPayMonth& a, const ExtraPayMonth& b) {
  return CompareDates(1, a.month, a.year, 1, b.month, b.year);
}

void FreeExtraPayRows() {
  std::lock_guard lock(Rows().mutex);
  std::vector<ExtraPayMonth>().swap(Rows().rows);
}
