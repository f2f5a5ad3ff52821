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
#include "shared/core/file_change.h"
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

// The RecordId and year of an entry, read without the rest of it.
std::pair<std::uint32_t, int> KeyAt(std::span<const std::uint8_t> image, std::uint64_t n) {
  const std::uint8_t* entry = image.data() + n * kStaffHolidayBaseSize;
  return {ReadU32(entry), int(ReadU16(entry + 4))};
}

// The place of the employee's entry of the year, or where a new one goes:
// before the first entry with a larger RecordId, or the same one and a later
// year.  found says which; end is past the last entry of that employee and
// year (entries of one key that follow each other are all his).
struct Place {
  std::uint64_t index = 0;
  std::uint64_t end = 0;
  bool found = false;
};

Place FindEntry(std::span<const std::uint8_t> image, std::uint32_t recordId, int year) {
  const std::uint64_t count = CountOf(image);
  // The employee's first entry: a binary search by RecordId.
  std::uint64_t lo = 0, hi = count;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (KeyAt(image, mid).first < recordId)
      lo = mid + 1;
    else
      hi = mid;
  }
  // Then forward through the employee's entries to the year.
  const std::pair<std::uint32_t, int> key{recordId, year};
  for (std::uint64_t n = lo; n < count; ++n) {
    const auto at = KeyAt(image, n);
    if (at.first != recordId || at.second > year) return {n, n, false};
    if (at != key) continue;
    std::uint64_t end = n + 1;
    while (end < count && KeyAt(image, end) == key) ++end;
    return {n, end, true};
  }
  return {count, count, false};
}

// The employee's entry of the year at the place found, its entries merged
// when there are more than one; none when they hold different bases for one
// month.
std::optional<StaffHolidayBase> MergedEntry(std::span<const std::uint8_t> image,
                                            const Place& place) {
  StaffHolidayBase entry = EntryAt(image, place.index);
  for (std::uint64_t n = place.index + 1; n < place.end; ++n)
    if (!MergeHolidayBaseMonths(entry, EntryAt(image, n))) return std::nullopt;
  return entry;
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
  // A month that two entries of the key hold differently has no base.
  std::int32_t cents = 0;
  for (std::uint64_t n = place.index; n < place.end; ++n) {
    const std::int32_t value = EntryAt(*image, n).bases[std::size_t(month - 1)];
    if (value == 0) continue;
    if (cents != 0 && value != cents) return false;
    cents = value;
  }
  if (cents == 0) return false;
  base = cents * 0.01;
  return true;
}

std::string HolidayBasesDamagedText(std::span<const HolidayBaseKey> keys) {
  constexpr std::size_t kNamed = 5;
  std::string text = "Файлът е повреден при записите на служител "_cp;
  for (std::size_t k = 0; k < keys.size() && k < kNamed; ++k) {
    if (k > 0) text += ", "_cp.c_str();
    text += std::to_string(keys[k].first) + " за "_cp.c_str() + std::to_string(keys[k].second) +
            " г."_cp.c_str();
  }
  if (keys.size() > kNamed)
    text += StrPrintf(" %s %d", "и на още"_cp.c_str(), int(keys.size() - kNamed));
  return text + ":";
}

bool SaveHolidayBase(std::uint32_t recordId, int month, int year, std::int32_t cents,
                     std::vector<HolidayBaseKey>* damaged) {
  return SaveHolidayBases(std::array{HolidayBaseToStore{recordId, month, year, cents}}, damaged) &&
         (!damaged || damaged->empty());
}

bool MergeHolidayBaseMonths(StaffHolidayBase& into, const StaffHolidayBase& other) {
  StaffHolidayBase merged = into;
  for (std::size_t m = 0; m < merged.bases.size(); ++m) {
    if (other.bases[m] == 0 || other.bases[m] == merged.bases[m]) continue;
    if (merged.bases[m] != 0) return false;
    merged.bases[m] = other.bases[m];
  }
  into = merged;
  return true;
}

HolidayBasesImage HolidayBasesImageWith(std::span<const std::uint8_t> image,
                                        std::span<const HolidayBaseToStore> bases) {
  // The entries the bases go into, in the file's order: each replaces the
  // entries of its key (none for a new entry) with one.
  struct Edit {
    Place place;
    StaffHolidayBase entry;
  };
  std::map<std::pair<std::uint32_t, int>, Edit> edits;
  for (const HolidayBaseToStore& b : bases) {
    if (b.month < 1 || b.month > 12) return {};
    auto it = edits.find({b.recordId, b.year});
    if (it == edits.end()) {
      const Place place = FindEntry(image, b.recordId, b.year);
      StaffHolidayBase entry{b.recordId, static_cast<std::uint16_t>(b.year), {}};
      if (place.found) {
        const auto merged = MergedEntry(image, place);
        if (!merged) return {{}, true, {b.recordId, b.year}};
        entry = *merged;
      }
      it = edits.emplace(std::pair{b.recordId, b.year}, Edit{place, entry}).first;
    }
    it->second.entry.bases[std::size_t(b.month - 1)] = b.cents;
  }
  // The entries between the edits are copied as they are.
  HolidayBasesImage result;
  result.bytes.emplace();
  std::vector<std::uint8_t>& whole = *result.bytes;
  whole.reserve(image.size() + edits.size() * kStaffHolidayBaseSize);
  std::uint64_t copied = 0;
  for (const auto& [key, edit] : edits) {
    if (edit.place.index < copied) return {{}, true, key};  // the entries are out of order
    whole.insert(whole.end(), image.begin() + std::ptrdiff_t(copied * kStaffHolidayBaseSize),
                 image.begin() + std::ptrdiff_t(edit.place.index * kStaffHolidayBaseSize));
    std::array<std::uint8_t, kStaffHolidayBaseSize> bytes{};
    StoreStaffHolidayBase(edit.entry, bytes);
    whole.insert(whole.end(), bytes.begin(), bytes.end());
    copied = edit.place.end;
  }
  whole.insert(whole.end(), image.begin() + std::ptrdiff_t(copied * kStaffHolidayBaseSize),
               image.begin() + std::ptrdiff_t(CountOf(image) * kStaffHolidayBaseSize));
  // A single entry that takes the place of one can be written there.
  if (edits.size() == 1 && edits.begin()->second.place.found &&
      edits.begin()->second.place.end == edits.begin()->second.place.index + 1)
    result.inPlace = edits.begin()->second.place.index;
  return result;
}

bool SaveHolidayBases(std::span<const HolidayBaseToStore> bases,
                      std::vector<HolidayBaseKey>* damaged) {
  if (damaged) damaged->clear();
  if (std::any_of(bases.begin(), bases.end(),
                  [](const HolidayBaseToStore& b) { return b.month < 1 || b.month > 12; }))
    return false;
  HolidayBasesFile& f = File();
  std::lock_guard lock(f.mutex);
  if (f.path.empty() || !f.writable) return false;  // never rebuilt from no entries
  if (bases.empty()) return true;
  // The file as it is now, under the writer's lock for the whole change;
  // it was made when the program opened it and is never made anew here.
  return StoreFileChange(f.path, [&](HeldFileImage& file) {
    if (!file.existed) return FileChangeResult::kFail;
    file.bytes.resize(file.bytes.size() / kStaffHolidayBaseSize * kStaffHolidayBaseSize);
    const std::span<const std::uint8_t> image(file.bytes);

    // With `damaged` given, the bases of a key where the file is damaged are
    // left out, one key at a time, and the others go in.
    std::vector<HolidayBaseToStore> sound(bases.begin(), bases.end());
    HolidayBasesImage changed = HolidayBasesImageWith(image, sound);
    while (changed.damaged && damaged) {
      damaged->push_back(changed.damagedKey);
      std::erase_if(sound, [&](const HolidayBaseToStore& b) {
        return HolidayBaseKey{b.recordId, b.year} == changed.damagedKey;
      });
      changed = HolidayBasesImageWith(image, sound);
    }
    if (!changed.bytes) return FileChangeResult::kFail;
    if (sound.empty()) return FileChangeResult::kLeave;
    if (changed.inPlace) {
      const FileHandle& held = *file.held;
      const auto before = StampOf(held);
      const std::uint64_t at = *changed.inPlace * kStaffHolidayBaseSize;
      const auto bytes = std::span<const std::uint8_t>(*changed.bytes).subspan(
          std::size_t(at), kStaffHolidayBaseSize);
      if (!before || !WriteFileAt(held, at, bytes)) return FileChangeResult::kFail;
      MarkFileChanged(held, before->modifiedNs);
      return FileChangeResult::kWritten;
    }
    // The whole file again, through a temporary file.
    file.bytes = std::move(*changed.bytes);
    return FileChangeResult::kWrite;
  });
}
