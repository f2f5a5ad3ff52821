#include "payroll/engine/holiday_bases.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/records/errors_log.h"

namespace {

struct HolidayBasesFile {
  std::mutex mutex;
  FileHandle handle;
  std::filesystem::path path;
  std::uint64_t count = 0;
  bool writable = false;
};

HolidayBasesFile& File() {
  static HolidayBasesFile file;
  return file;
}

// Where the original of a repaired file is kept: "<name>.bak", or a numbered
// name when that exists already, so an earlier original is never overwritten.
std::filesystem::path FreeAsideName(const std::filesystem::path& file) {
  const std::string base = file.string();
  std::filesystem::path candidate = base + ".bak";
  for (int n = 1; n < 1000 && FileExists(candidate); ++n)
    candidate = base + StrPrintf(".%d.bak", n);
  return FileExists(candidate) ? std::filesystem::path() : candidate;
}

// A file of a size that is no multiple of the entry size: the original goes
// aside and the file keeps its whole entries.  False when the original could
// not be kept (the file is then left as it is).
bool RepairPartialEntry(const std::filesystem::path& path, std::uint64_t size) {
  const auto bytes = LoadFileToGlobal(path);
  const std::filesystem::path aside = FreeAsideName(path);
  if (!bytes || bytes->size() != size || aside.empty() || !WriteFileAtomic(aside, *bytes))
    return false;
  const std::size_t whole = std::size_t(size / kStaffHolidayBaseSize) * kStaffHolidayBaseSize;
  if (!WriteFileAtomic(path, std::span<const std::uint8_t>(bytes->data(), whole))) return false;
  (void)AppendErrorsLog(  // the log is the last place to tell
      FormatErrorsLogHeader(path) + "\r\n" +
      StrPrintf("Размерът на файла (%llu байта) не е кратен на %u. Запазени са %llu цели записа;"_cp
                    .c_str(),
                static_cast<unsigned long long>(size), unsigned(kStaffHolidayBaseSize),
                static_cast<unsigned long long>(size / kStaffHolidayBaseSize)) +
      "\r\n" + std::string("файлът преди поправката е копиран в "_cp) + aside.filename().string() +
      ".");
  return true;
}

// Opens the file at the path into the state; the lock is held.
bool OpenLocked(HolidayBasesFile& f) {
  f.handle.Close();
  f.count = 0;
  f.writable = false;
  std::uint64_t size = 0;
  f.handle = OpenFileForWriting(f.path, &size);
  if (!f.handle) return false;
  f.writable = true;
  if (size % kStaffHolidayBaseSize != 0) {
    f.handle.Close();
    f.writable = RepairPartialEntry(f.path, size);
    f.handle = OpenFileForWriting(f.path, &size);
    if (!f.handle) return false;
  }
  f.count = size / kStaffHolidayBaseSize;
  return true;
}

std::optional<StaffHolidayBase> EntryAt(const HolidayBasesFile& f, std::uint64_t n) {
  std::array<std::uint8_t, kStaffHolidayBaseSize> bytes{};
  if (n >= f.count || !ReadFileAt(f.handle, n * kStaffHolidayBaseSize, bytes)) return std::nullopt;
  return ParseStaffHolidayBase(bytes.data());
}

// The place of the employee's entry of the year, or where a new one goes:
// before the first entry with a larger RecordId, or the same one and a later
// year.  found says which.
struct Place {
  std::uint64_t index = 0;
  bool found = false;
  bool ok = true;  // false when a read failed
};

Place FindEntry(const HolidayBasesFile& f, std::uint32_t recordId, int year) {
  // The employee's first entry: a binary search by RecordId.
  std::uint64_t lo = 0, hi = f.count;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    const auto entry = EntryAt(f, mid);
    if (!entry) return {0, false, false};
    if (entry->recordId < recordId)
      lo = mid + 1;
    else
      hi = mid;
  }
  // Then forward through the employee's entries to the year.
  for (std::uint64_t n = lo; n < f.count; ++n) {
    const auto entry = EntryAt(f, n);
    if (!entry) return {0, false, false};
    if (entry->recordId != recordId || entry->year > year) return {n, false, true};
    if (entry->year == year) return {n, true, true};
  }
  return {f.count, false, true};
}

}  // namespace

void StoreStaffHolidayBase(const StaffHolidayBase& entry, std::uint8_t* b) {
  WriteU32(b, entry.recordId);
  WriteU16(b + 4, entry.year);
  for (std::size_t m = 0; m < 12; ++m)
    WriteU32(b + 6 + 4 * m, static_cast<std::uint32_t>(entry.bases[m]));
}

StaffHolidayBase ParseStaffHolidayBase(const std::uint8_t* b) {
  StaffHolidayBase entry;
  entry.recordId = ReadU32(b);
  entry.year = ReadU16(b + 4);
  for (std::size_t m = 0; m < 12; ++m) entry.bases[m] = ReadI32(b + 6 + 4 * m);
  return entry;
}

std::filesystem::path GetStaffHolidayBasesPath() {
  return FindDataFile(GetProgramFolder(), "StaffHolidayBases.bin");
}

std::filesystem::path GetHolidayBaseMarkerPath() {
  return FindDataFile(GetProgramFolder(), "HolidayBase.bin");
}

int OpenStaffHolidayBases() {
  HolidayBasesFile& f = File();
  std::lock_guard lock(f.mutex);
  f.path = GetStaffHolidayBasesPath();
  if (!FileExists(f.path)) {
    FileHandle created = CreateNewFile(f.path);
    if (!created) return 0;
  }
  return OpenLocked(f) ? static_cast<int>(f.count) : 0;
}

void CloseStaffHolidayBases() {
  HolidayBasesFile& f = File();
  std::lock_guard lock(f.mutex);
  f.handle.Close();
  f.count = 0;
  f.writable = false;
}

bool StaffHolidayBasesOpen() {
  HolidayBasesFile& f = File();
  std::lock_guard lock(f.mutex);
  return f.handle.valid();
}

int StaffHolidayBaseCount() {
  HolidayBasesFile& f = File();
  std::lock_guard lock(f.mutex);
  return static_cast<int>(f.count);
}

bool GetHolidayBase(std::uint32_t recordId, int month, int year, double& base) {
  base = 0;
  if (month < 1 || month > 12) return false;
  HolidayBasesFile& f = File();
  std::lock_guard lock(f.mutex);
  if (!f.handle) return false;
  const Place place = FindEntry(f, recordId, year);
  if (!place.found) return false;
  const auto entry = EntryAt(f, place.index);
  if (!entry || entry->bases[std::size_t(month - 1)] == 0) return false;
  base = entry->bases[std::size_t(month - 1)] * 0.01;
  return true;
}

bool SaveHolidayBase(std::uint32_t recordId, int month, int year, std::int32_t cents) {
  if (month < 1 || month > 12) return false;
  HolidayBasesFile& f = File();
  std::lock_guard lock(f.mutex);
  if (!f.handle || !f.writable) return false;  // never rebuilt from no entries
  const Place place = FindEntry(f, recordId, year);
  if (!place.ok) return false;

  StaffHolidayBase entry{recordId, static_cast<std::uint16_t>(year), {}};
  if (place.found) {
    const auto stored = EntryAt(f, place.index);
    if (!stored) return false;
    entry = *stored;
  }
  entry.bases[std::size_t(month - 1)] = cents;
  std::array<std::uint8_t, kStaffHolidayBaseSize> bytes{};
  StoreStaffHolidayBase(entry, bytes.data());
  if (place.found) return WriteFileAt(f.handle, place.index * kStaffHolidayBaseSize, bytes);

  // A new entry: the whole file again, through a temporary file.  The open
  // handle would keep the replaced file, so the new one is opened afresh.
  std::vector<std::uint8_t> all(std::size_t(f.count * kStaffHolidayBaseSize));
  if (!all.empty() && !ReadFileAt(f.handle, 0, all)) return false;
  all.insert(all.begin() + std::ptrdiff_t(place.index * kStaffHolidayBaseSize), bytes.begin(),
             bytes.end());
  f.handle.Close();
  const bool written = WriteFileAtomic(f.path, all);
  return OpenLocked(f) && written;
}
