// Helpers of the month-close and euro-conversion tests on the sample
// company: a whole data folder as bytes, the records' fields, and the euro
// converter run as the payroll program runs it.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "payroll/engine/euro_conversion.h"
#include "payroll/engine/month_close.h"
#include "payroll/sample/sample_fixture.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "testsupport/failing_opens.h"
#include "testsupport/temp_dir.h"

extern char** environ;

// The sample company of the month with the archives of its six closed
// months.
inline SampleCompanyOptions ArchivedSample(int month, int year) {
  SampleCompanyOptions options;
  options.month = month;
  options.year = year;
  options.closedMonths = 6;
  return options;
}

// Every file below the folder with its bytes, by its name relative to it;
// the work locks left out.
inline std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file() && !IsWorkLockFile(e.path()))
      files[std::filesystem::relative(e.path(), folder).generic_string()] = ReadFileText(e.path());
  return files;
}

// The names that differ between two snapshots (for a readable failure).
inline std::vector<std::string> Differences(const std::map<std::string, std::string>& a,
                                            const std::map<std::string, std::string>& b) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : a) {
    const auto it = b.find(name);
    if (it == b.end() || it->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : b)
    if (!a.contains(name)) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// Copies the folder with everything in it, as a crash would leave it.
inline void CopyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

// Runs the program with the arguments and waits for it; its exit code, or
// -1 when it could not run or did not end normally.
inline int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> all{program.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A text field of a registered table's record (1251).
inline std::string FieldText(TableId tableId, std::uint32_t id, FieldTag tag) {
  RecordBuffer record{};
  if (!TableReadRecord(tableId, id, record)) return "(no record)";
  return GetFieldText(record, tag);
}

// Rewrites a field of a record, written through as an editor writes it.
inline bool PutFieldText(TableId tableId, std::uint32_t id, FieldTag tag, std::string_view text) {
  RecordBuffer record{};
  if (!TableReadRecord(tableId, id, record)) return false;
  const RecordBuffer read = record;
  SetFieldText(record, tag, text, record.size());
  return TableUpdateRecord(tableId, read, record);
}

inline bool PutFieldInt(TableId tableId, std::uint32_t id, FieldTag tag, std::int32_t value,
                        int size) {
  RecordBuffer record{};
  if (!TableReadRecord(tableId, id, record)) return false;
  const RecordBuffer read = record;
  SetFieldInt(record, tag, value, size, record.size());
  return TableUpdateRecord(tableId, read, record);
}

// The sample company of the month written into the program folder, with its
// month archives, employee 1 on a salary of 1 000 leva and the month's
// payslips; no table stays registered.
inline bool WriteSampleWithPayslips(int month, int year) {
  SampleCompanyOptions options;
  options.month = month;
  options.year = year;
  if (!WriteSampleCompany(options)) return false;
  SampleTables tables(month, year);
  if (!tables.ok() || !PutFieldText(kTableStaff, 1, kStaffFieldSalary, "1000.00")) return false;
  SampleTables::RecalcAll(month, year);
  return true;
}

// The file with its last bytes cut off, as a crash in the middle of a write
// of another program would leave it.
inline void CutShort(const std::filesystem::path& file, std::size_t bytes) {
  std::string content = ReadFileText(file);
  content.resize(content.size() - bytes);
  WriteFileText(file, content);
}

// The close of December 2025 run on the program folder (its tables
// registered meanwhile) up to the euro converter, and the folder then left
// as a crash there leaves it: the closed files in place, December stored
// with the month-close flag, the close's journal to put it all back.  No
// table is registered afterwards.
inline bool CutOffCloseAtTheConverter() {
  namespace fs = std::filesystem;
  const fs::path folder = GetProgramFolder();
  TempDir crash;
  bool stopped = false;
  {
    SampleTables tables(12, 2025);
    if (!tables.ok()) return false;
    MonthCloseHooks hooks;
    hooks.convertToEuro = [&] {
      CopyFolder(folder, crash / "data");
      stopped = true;
      return false;
    };
    (void)RunMonthClose(12, 2025, hooks);  // put back once the copy is made
  }
  if (!stopped) return false;
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  fs::copy(crash / "data", folder, fs::copy_options::recursive);
  return true;
}

// The month in System.cfg of the program folder, with the close flag.
struct StoredMonth {
  int month = 0;
  int year = 0;
  bool closing = false;
  bool operator==(const StoredMonth&) const = default;
};
inline StoredMonth ReadStoredMonth() {
  const auto s = ReadSystemSettingsFile(GetSystemSettingsPath());
  if (!s) return {};
  return {s->CurrentMonth(), s->CurrentYear(), s->MonthCloseRunning()};
}

// Runs the work and copies the program folder, as a kill would leave it, at
// each of the work's steps: before a file is opened, whenever the state
// (a text made of what the folder holds) differs from that of the last
// copy.  The copies, crash/1, crash/2, ... in order.
inline std::vector<std::filesystem::path> CopyAtEachStep(const std::filesystem::path& crash,
                                                         const std::function<std::string()>& state,
                                                         const std::function<void()>& work) {
  std::vector<std::filesystem::path> copies;
  std::string last;
  std::filesystem::create_directories(crash);
  {
    FailingOpens steps([&](const std::filesystem::path&, int) {
      std::string now = state();
      if (copies.empty() || now != last) {
        copies.push_back(crash / std::to_string(copies.size() + 1));
        CopyFolder(GetProgramFolder(), copies.back());
        last = std::move(now);
      }
      return 0;
    });
    work();
  }
  return copies;
}

// What tells the steps of a month close apart on disk: its journal and the
// converter's (begun, committed), the converter's marker and System.cfg.
inline std::string MonthCloseState() {
  const std::filesystem::path folder = GetProgramFolder();
  std::string state;
  for (const std::string_view journal : {kMonthCloseJournal, kEuroConversionJournal}) {
    const std::filesystem::path path = folder / std::string(journal);
    state += std::filesystem::exists(path) ? 'J' : '-';
    state += std::filesystem::exists(path / "manifest") ? 'M' : '-';
  }
  state += IsEuroConverted(folder) ? 'E' : '-';
  return state + ReadFileText(GetSystemSettingsPath());
}

// The close of the month of the sample company in the program folder
// (WriteSampleWithPayslips), copied at each of its steps (CopyAtEachStep);
// the close ran to its end.  A converter run by the hooks is a process of
// its own: its steps are not among them.
inline std::vector<std::filesystem::path> CopyAtEachStepOfClose(int month, int year,
                                                                const std::filesystem::path& crash,
                                                                const MonthCloseHooks& hooks) {
  SampleTables tables(month, year);
  MonthCloseResult result;
  auto copies = CopyAtEachStep(crash, MonthCloseState,
                               [&] { result = RunMonthClose(month, year, hooks); });
  EXPECT_TRUE(result.ok);
  return copies;
}
