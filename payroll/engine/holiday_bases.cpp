#include "payroll/engine/holiday_bases.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/file_cache.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/core/layout_cursor.h"
#include "shared/records/codec.h"
#include "shared/records/errors_log.h"

namespace {

// The RecordId, the year and the bases of its twelve months.
constexpr auto kStaffHolidayBaseLayout = [](auto& io, auto& e) {
  io.At(0).U32(e.recordId);
  io.At(4).U16(e.year);
  io.At(6);
  for (auto& base : e.bases) io.I32(base);
  io.End();
};

// The open file: its path, empty while it is closed, and whether it may be
// written.  The file itself is taken only while it is read or written.
struct HolidayBasesFile {
  std::mutex mutex;
  std::filesystem::path path;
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
  // The log is the last place to tell.
  (void)AppendErrorsLog(
      FormatErrorsLogHeader(path) + "\r\n" + std::string("Размерът на файла ("_cp) +
      std::to_string(size) + " байта) не е кратен на "_cp.c_str() +
      std::to_string(kStaffHolidayBaseSize) + ". Запазени са "_cp.c_str() +
      std::to_string(size / kStaffHolidayBaseSize) + " цели записа;"_cp.c_str() + "\r\n" +
      std::string("файлът преди поправката е копиран в "_cp) + aside.filename().string() + ".");
  return true;
}

// The whole entries of an image of the file.
std::uint64_t CountOf(std::span<const std::uint8_t> image) {
  return image.size() / kStaffHolidayBaseSize;
}

StaffHolidayBase EntryAt(std::span<const std::uint8_t> image, std::uint64_t n) {
  return ParseStaffHolidayBase(
      SpanAt<kStaffHolidayBaseSize>(image, std::size_t(n * kStaffHolidayBaseSize)));
}

// The place of the employee's entry of the year, or where a new one goes:
// before the first entry with a larger RecordId, or the same one and a later
// year.  found says which.
struct Place {
  std::uint64_t index = 0;
  bool found = false;
};

Place FindEntry(std::span<const std::uint8_t> image, std::uint32_t recordId, int year) {
  const std::uint64_t count = CountOf(image);
  // The employee's first entry: a binary search by RecordId.
  std::uint64_t lo = 0, hi = count;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (EntryAt(image, mid).recordId < recordId)
      lo = mid + 1;
    else
      hi = mid;
  }
  // Then forward through the employee's entries to the year.
  for (std::uint64_t n = lo; n < count; ++n) {
    const StaffHolidayBase entry = EntryAt(image, n);
    if (entry.recordId != recordId || entry.year > year) return {n, false};
    if (entry.year == year) return {n, true};
  }
  return {count, false};
}

// The file as it is now, read whole (and kept in memory while it does not
// change); none while it is closed or cannot be read.
FileBytes Image(const HolidayBasesFile& f) {
  return f.path.empty() ? FileBytes() : LoadFileCached(f.path);
}

}  // namespace

void StoreStaffHolidayBase(const StaffHolidayBase& entry,
                           std::span<std::uint8_t, kStaffHolidayBaseSize> bytes) {
  WriteLayout(kStaffHolidayBaseLayout, entry, bytes);
}

StaffHolidayBase ParseStaffHolidayBase(std::span<const std::uint8_t, kStaffHolidayBaseSize> bytes) {
  return ReadLayout<StaffHolidayBase>(kStaffHolidayBaseLayout, bytes);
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
  f.writable = false;
  if (!FileExists(f.path) && !CreateNewFile(f.path)) {
    f.path.clear();
    return 0;
  }
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(f.path, ec);
  f.writable = !ec && (size % kStaffHolidayBaseSize == 0 || RepairPartialEntry(f.path, size));
  const FileBytes image = Image(f);
  return image ? static_cast<int>(CountOf(*image)) : 0;
}

void CloseStaffHolidayBases() {
  HolidayBasesFile& f = File();
  std::lock_guard lock(f.mutex);
  f.path.clear();
  f.writable = false;
}

bool StaffHolidayBasesOpen() {
  HolidayBasesFile& f = File();
  std::lock_guard lock(f.mutex);
  return !f.path.empty();
}

int StaffHolidayBaseCount() {
  HolidayBasesFile& f = File();
  std::lock_guard lock(f.mutex);
  const FileBytes image = Image(f);
  return image ? static_cast<int>(CountOf(*image)) : 0;
}

bool GetHolidayBase(std::uint32_t recordId, int month, int year, double& base) {
  base = 0;
  if (month < 1 || month > 12) return false;
  HolidayBasesFile& f = File();
  std::lock_guard lock(f.mutex);
  const FileBytes image = Image(f);
  if (!image) return false;
  const Place place = FindEntry(*image, recordId, year);
  if (!place.found) return false;
  const StaffHolidayBase entry = EntryAt(*image, place.index);
  if (entry.bases[std::size_t(month - 1)] == 0) return false;
  base = entry.bases[std::size_t(month - 1)] * 0.01;
  return true;
}

bool SaveHolidayBase(std::uint32_t recordId, int month, int year, std::int32_t cents) {
  return SaveHolidayBases(std::array{HolidayBaseToStore{recordId, month, year, cents}});
}

bool SaveHolidayBases(std::span<const HolidayBaseToStore> bases) {
  if (std::any_of(bases.begin(), bases.end(),
                  [](const HolidayBaseToStore& b) { return b.month < 1 || b.month > 12; }))
    return false;
  HolidayBasesFile& f = File();
  std::lock_guard lock(f.mutex);
  if (f.path.empty() || !f.writable) return false;  // never rebuilt from no entries
  if (bases.empty()) return true;
  // The file as it is now, under the writer's lock for the whole change.
  const DataFolderWrite folderWrite(f.path);
  if (!folderWrite) return false;
  std::uint64_t size = 0;
  FileHandle held = OpenFileForWriting(f.path, &size);
  if (!held) return false;
  std::vector<std::uint8_t> image(std::size_t(size / kStaffHolidayBaseSize * kStaffHolidayBaseSize));
  if (!image.empty() && !ReadFileAt(held, 0, image)) return false;

  // The entries the file has change in the image; new ones are kept in
  // order apart, to go in together.
  std::uint64_t changed = 0;
  std::map<std::pair<std::uint32_t, int>, StaffHolidayBase> added;
  for (const HolidayBaseToStore& b : bases) {
    const Place place = FindEntry(image, b.recordId, b.year);
    if (place.found) {
      StaffHolidayBase entry = EntryAt(image, place.index);
      entry.bases[std::size_t(b.month - 1)] = b.cents;
      StoreStaffHolidayBase(
          entry, std::span<std::uint8_t, kStaffHolidayBaseSize>(
                     image.data() + place.index * kStaffHolidayBaseSize, kStaffHolidayBaseSize));
      changed = place.index;
    } else {
      auto [it, made] =
          added.try_emplace({b.recordId, b.year},
                            StaffHolidayBase{b.recordId, static_cast<std::uint16_t>(b.year), {}});
      it->second.bases[std::size_t(b.month - 1)] = b.cents;
    }
  }
  if (added.empty() && bases.size() == 1) {
    const auto before = StampOf(held);
    const auto bytes = std::span<const std::uint8_t>(image).subspan(changed * kStaffHolidayBaseSize,
                                                                    kStaffHolidayBaseSize);
    if (!before || !WriteFileAt(held, changed * kStaffHolidayBaseSize, bytes)) return false;
    MarkFileChanged(held, before->modifiedNs);
    return true;
  }
  // The whole file again, through a temporary file, the new entries at their
  // places.
  std::vector<std::uint8_t> whole;
  whole.reserve(image.size() + added.size() * kStaffHolidayBaseSize);
  std::uint64_t copied = 0;
  for (const auto& [key, entry] : added) {
    const std::uint64_t at = FindEntry(image, key.first, key.second).index;
    whole.insert(whole.end(), image.begin() + std::ptrdiff_t(copied * kStaffHolidayBaseSize),
                 image.begin() + std::ptrdiff_t(at * kStaffHolidayBaseSize));
    copied = at;
    std::array<std::uint8_t, kStaffHolidayBaseSize> bytes{};
    StoreStaffHolidayBase(entry, bytes);
    whole.insert(whole.end(), bytes.begin(), bytes.end());
  }
  whole.insert(whole.end(), image.begin() + std::ptrdiff_t(copied * kStaffHolidayBaseSize),
               image.end());
  return ReplaceHeldFile(f.path, held, whole);
}
