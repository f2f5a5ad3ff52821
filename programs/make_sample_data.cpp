// MakeSampleData <folder>: lays out a data folder in which the programs can
// start: System.cfg for the current month, the data-format marker and a
// record file for every table of both programs.  Files that exist are left
// as they are.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "payroll/main/startup.h"
#include "shared/core/files.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"

namespace {

bool Exists(const std::filesystem::path& folder, std::string_view name) {
  std::error_code ec;
  return std::filesystem::exists(FindDataFile(folder, name), ec);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeSampleData <program folder>\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  SetProgramFolder(folder);

  if (!Exists(folder, "System.cfg")) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    InitSystemSettings();
    SystemSettings settings = GetSystemSettings();
    settings.SetCurrentMonth(local.tm_mon + 1);
    settings.SetCurrentYear(local.tm_year + 1900);
    SetSystemSettings(settings);
    if (!SaveSystemSettings()) {
      std::fprintf(stderr, "cannot write System.cfg in %s\n", folder.c_str());
      return 1;
    }
  }
  // The data made here are in the current format: nothing to convert.
  if (!Exists(folder, "Format.cfg")) WriteDataFormatMarker();

  std::set<std::string> names;
  for (const auto& table : kSalariesTables) names.insert(table.fileName);
  for (const auto& table : kStaffTables) names.insert(table.fileName);
  for (const std::string& name : names) {
    if (Exists(folder, name)) continue;
    TableDataContainer empty;
    empty.SetPath(folder / name);
    if (!empty.Save()) {
      std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
      return 1;
    }
  }
  return 0;
}
