#include "shared/records/system_settings.h"

#include "shared/records/system_settings_changes.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/file_change.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/records/kept_data.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"

namespace {

std::mutex g_settingsMutex;
SystemSettings g_settings;

bool SameCurrentMonth(const SystemSettings& a, const SystemSettings& b) {
  return a.CurrentMonth() == b.CurrentMonth() && a.CurrentYear() == b.CurrentYear();
}

// The program takes the block of the file; with `tell`, another current
// month is told as at the load.
void TakeFileSettings(const SystemSettings& file, bool tell) {
  SystemSettings before;
  {
    std::lock_guard lock(g_settingsMutex);
    before = g_settings;
    g_settings = file;
  }
  if (tell && !SameCurrentMonth(before, file))
    (void)PostTableEvent(kEventSettingsLoaded, kNoTable, 0);
}

std::array<std::uint8_t, kSystemSettingsSize> Scrambled(const SystemSettings& settings) {
  SystemSettings s = settings;
  s.bytes[0] = MakeRecordKey();
  ScrambleField(&s.bytes[1], kSystemSettingsSize - 1, s.bytes[0]);
  return s.bytes;
}

int CalendarYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

}  // namespace

SystemSettings GetSystemSettings() {
  std::lock_guard lock(g_settingsMutex);
  return g_settings;
}

void SetSystemSettings(const SystemSettings& settings) {
  std::lock_guard lock(g_settingsMutex);
  g_settings = settings;
}

void SetSystemSettingsMarker(std::uint8_t marker) {
  std::lock_guard lock(g_settingsMutex);
  g_settings.SetMarker(marker);
}

std::filesystem::path GetSystemSettingsPath() {
  return FindDataFile(GetProgramFolder(), "System.cfg");
}

void InitSystemSettings() {
  SystemSettings s;
  s.SetMarker(1);
  s.SetCurrentMonth(1);
  s.SetCurrentYear(CalendarYear());
  s.SetLeaveYear(CalendarYear());
  SetSystemSettings(s);
}

std::optional<SystemSettings> ReadSystemSettingsFile(const std::filesystem::path& path) {
  std::array<std::uint8_t, kSystemSettingsSize> bytes{};
  if (ReadFilePrefix(path, bytes) != kSystemSettingsSize) return std::nullopt;
  return SystemSettingsOfBytes(bytes);
}

std::optional<SystemSettings> SystemSettingsOfBytes(std::span<const std::uint8_t> bytes) {
  SystemSettings s;
  if (bytes.size() < kSystemSettingsSize) return std::nullopt;
  std::copy_n(bytes.begin(), kSystemSettingsSize, s.bytes.begin());
  ScrambleField(&s.bytes[1], kSystemSettingsSize - 1, s.bytes[0]);
  return s;
}

bool LoadSystemSettings() {
  if (const std::optional<SystemSettings> s = ReadSystemSettingsFile(GetSystemSettingsPath())) {
    SetSystemSettings(*s);
    (void)PostTableEvent(kEventSettingsLoaded, kNoTable, 0);
    return true;
  }
  InitSystemSettings();
  (void)PostTableError(kNoTable, 0, kFailedSettingsLoad);
  return false;
}

bool SaveSystemSettings() {
  return WriteFileAtomic(GetSystemSettingsPath(), Scrambled(GetSystemSettings()));
}

bool UpdateSystemSettings(const std::function<bool(SystemSettings&)>& change) {
  // Read, changed and put back while the data folder and the file are
  // held: no whole-folder work of another program runs between, nor undoes
  // it after, and another copy's change waits and goes over this one.
  SystemSettings s = GetSystemSettings();
  bool changed = false;
  const bool stored = StoreFileChange(GetSystemSettingsPath(), [&](HeldFileImage& file) {
    if (file.bytes.size() >= kSystemSettingsSize) {
      std::copy_n(file.bytes.begin(), kSystemSettingsSize, s.bytes.begin());
      ScrambleField(&s.bytes[1], kSystemSettingsSize - 1, s.bytes[0]);
    }
    changed = change(s);
    if (!changed) return FileChangeResult::kLeave;
    const auto image = Scrambled(s);
    file.bytes.assign(image.begin(), image.end());
    return FileChangeResult::kWrite;
  });
  if (!stored) return false;
  TakeFileSettings(s, false);
  return changed;
}

SystemSettingsStore StoreSystemSettingsChanges(const SystemSettings& shown,
                                               const SystemSettings& now) {
  // The units of the block: their bytes.
  static constexpr std::pair<std::size_t, std::size_t> kUnits[] = {{1, 2}, {2, 5}, {5, 7}};
  const auto same = [](const SystemSettings& a, const SystemSettings& b,
                       std::pair<std::size_t, std::size_t> unit) {
    return std::equal(a.bytes.begin() + std::ptrdiff_t(unit.first),
                      a.bytes.begin() + std::ptrdiff_t(unit.second),
                      b.bytes.begin() + std::ptrdiff_t(unit.first));
  };
  if (std::ranges::all_of(kUnits, [&](auto unit) { return same(shown, now, unit); }))
    return SystemSettingsStore::kStored;
  bool both = false, read = false, write = false;
  const bool stored = UpdateSystemSettings([&](SystemSettings& file) {
    read = true;
    SystemSettings merged = file;
    for (const auto& unit : kUnits) {
      if (same(shown, now, unit)) continue;
      if (!same(file, shown, unit) && !same(file, now, unit)) {
        both = true;
        return false;
      }
      std::copy(now.bytes.begin() + std::ptrdiff_t(unit.first),
                now.bytes.begin() + std::ptrdiff_t(unit.second),
                merged.bytes.begin() + std::ptrdiff_t(unit.first));
    }
    write = merged.bytes != file.bytes;
    file = merged;
    return write;
  });
  if (both) return SystemSettingsStore::kBothChanged;
  // Nothing to write is no failure.
  return stored || (read && !write) ? SystemSettingsStore::kStored : SystemSettingsStore::kFailed;
}

bool FollowSystemSettingsFile() {
  // While another program works on the whole folder (a close, a restore)
  // its files are in flux: its month and its tables are taken together at
  // the first look after it.
  const DataFolderLook steady(GetProgramFolder());
  if (!steady) return false;
  const std::optional<SystemSettings> file = ReadSystemSettingsFile(GetSystemSettingsPath());
  if (!file) return false;
  const SystemSettings mine = GetSystemSettings();
  if (std::equal(file->bytes.begin() + 1, file->bytes.end(), mine.bytes.begin() + 1)) return false;
  // The tables are read after the block: what the other program wrote
  // before it stored the block is in them.
  (void)FollowTableFiles();
  TakeFileSettings(*file, true);
  return !SameCurrentMonth(mine, *file);
}

namespace {

// Whatever another program changed, and what is kept from it.
void TakeUpFileChanges() {
  (void)FollowTableFiles();
  (void)RefreshKeptData();
}

}  // namespace

bool SystemSettingsWatch::Check() {
  // Another program's whole-folder work under way: the next look, after it.
  const DataFolderLook steady(GetProgramFolder());
  if (!steady) return false;
  // The stamp is taken before the file is read: a change in between is
  // read again at the next look.  A stamp too recent to trust (a change in
  // its tick would leave it as it is) has the file read again until it is
  // settled: by the probe's time, or without a probe once the coarsest step
  // has passed since it was first seen.
  const std::filesystem::path path = GetSystemSettingsPath();
  const std::optional<FileStamp> now = StampAt(path);
  const bool read = now && (now != seen_ || !seenSettled_);
  const bool again = now == seen_;
  if (!again) seenAt_ = TimeStepClockNow();
  seen_ = now;
  if (read) {
    const std::int64_t fileSystemNs = FileSystemTimeNs(*now, path.parent_path());
    seenSettled_ = StampSettled(*now, fileSystemNs) ||
                   (fileSystemNs == 0 && again && TimeStepPassedSince(seenAt_));
    (void)FollowSystemSettingsFile();
  }
  TakeUpFileChanges();
  return read;
}

void SystemSettingsWatch::CheckFiles() {
  const DataFolderLook steady(GetProgramFolder());
  if (steady) TakeUpFileChanges();
}

std::optional<SystemSettings> CurrentMonthMovedFrom(int month, int year) {
  (void)FollowSystemSettingsFile();
  const SystemSettings now = GetSystemSettings();
  if (now.CurrentMonth() == month && now.CurrentYear() == year) return std::nullopt;
  return now;
}

std::string CurrentMonthMovedText(const SystemSettings& settings) {
  return std::string("Текущият месец е променен от друга програма на "_cp) +
         StrPrintf("%02d.%d", settings.CurrentMonth(), settings.CurrentYear()) +
         std::string(" г."_cp);
}
