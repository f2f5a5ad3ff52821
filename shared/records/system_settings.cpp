#include "shared/records/system_settings.h"

#include <ctime>
#include <mutex>

#include "shared/core/files.h"
#include "shared/records/table_events.h"

namespace {

std::mutex g_settingsMutex;
SystemSettings g_settings;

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
  SystemSettings s;
  if (ReadFilePrefix(path, s.bytes) != kSystemSettingsSize) return std::nullopt;
  ScrambleField(&s.bytes[1], kSystemSettingsSize - 1, s.bytes[0]);
  return s;
}

bool LoadSystemSettings() {
  if (const std::optional<SystemSettings> s = ReadSystemSettingsFile(GetSystemSettingsPath())) {
    SetSystemSettings(*s);
    (void)PostTableEvent(kEventSettingsLoaded, 0, 0);
    return true;
  }
  InitSystemSettings();
  (void)PostTableError(0, 0, kFailedSettingsLoad);
  return false;
}

bool SaveSystemSettings() {
  SystemSettings s = GetSystemSettings();
  s.bytes[0] = MakeRecordKey();
  ScrambleField(&s.bytes[1], kSystemSettingsSize - 1, s.bytes[0]);
  return WriteFileAtomic(GetSystemSettingsPath(), s.bytes);
}
