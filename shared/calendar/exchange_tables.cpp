#include "shared/calendar/exchange_tables.h"

#include <mutex>

#include "shared/core/files.h"

namespace {

struct ExchangeTable {
  std::mutex mutex;
  std::shared_ptr<TextDataTable> table;

  void Open(const std::filesystem::path& path) {
    auto fresh = std::make_shared<TextDataTable>();
    fresh->Scan(path);
    std::lock_guard lock(mutex);
    table = std::move(fresh);
  }
  void Free() {
    std::lock_guard lock(mutex);
    table.reset();
  }
  std::shared_ptr<TextDataTable> Get() {
    std::lock_guard lock(mutex);
    return table;
  }
};

ExchangeTable g_absences;
ExchangeTable g_calendars;

}  // namespace

std::filesystem::path GetAbsencesPath() {
  return FindDataFile(GetProgramFolder(), "Absences.stdf");
}
std::filesystem::path GetStaffCalendarsPath() {
  return FindDataFile(GetProgramFolder(), "StaffCalendars.stdf");
}

void OpenAbsencesTable() {
  OpenAbsencesTableAt(GetAbsencesPath());
}
void OpenAbsencesTableAt(const std::filesystem::path& path) {
  g_absences.Open(path);
}
void OpenStaffCalendarsTable() {
  OpenStaffCalendarsTableAt(GetStaffCalendarsPath());
}
void OpenStaffCalendarsTableAt(const std::filesystem::path& path) {
  g_calendars.Open(path);
}
void CloseAbsencesTable() {
  g_absences.Free();
}
void CloseStaffCalendarsTable() {
  g_calendars.Free();
}

void CloseStaffExchangeFiles() {
  if (const auto table = g_absences.Get()) table->Close();
  if (const auto table = g_calendars.Get()) table->Close();
}

std::shared_ptr<TextDataTable> AbsencesTable() {
  return g_absences.Get();
}
std::shared_ptr<TextDataTable> StaffCalendarsTable() {
  return g_calendars.Get();
}
