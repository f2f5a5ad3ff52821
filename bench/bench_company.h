// The sample company of a benchmark: written into a folder of its own with a
// year of closed months (base sums of twelve months, the month archives and
// the declaration records), its tables registered and the engine started, as
// the payroll program runs it; everything goes with the object.
//
// PAYROLL_BENCH_CLOSED_MONTHS=60 in the environment gives the company five
// years of history instead (or as many closed months as it says), to see
// what the months a company has closed cost; PAYROLL_BENCH_EMPLOYEES=50000
// adds a size to the benchmarks of the pass and the close.
// PAYROLL_BENCH_COMPANIES=<folder> keeps every company written in a folder
// of its own there, named by its size, closed months and month, for the
// next runs of the benchmarks to take as it is instead of writing it again
// (a company of 50 000 employees with five years takes minutes to write):
// a run leaves it as its work left it, and a benchmark that needs it as it
// was written puts it back itself.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/extra_payments.h"
#include "payroll/engine/recalc.h"
#include "payroll/sample/sample_company.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/staff_absence_files.h"
#include "shared/core/file_cache.h"
#include "shared/core/files.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "work_counts.h"

// The closed months of the benchmark company: 12 unless the environment's
// PAYROLL_BENCH_CLOSED_MONTHS says otherwise.
inline int BenchClosedMonths() {
  const char* given = std::getenv("PAYROLL_BENCH_CLOSED_MONTHS");
  const int months = given ? std::atoi(given) : 0;
  return months > 0 ? months : 12;
}

// The sizes of the benchmarks of the pass and the close: 1 000 and 10 000
// employees, and the number PAYROLL_BENCH_EMPLOYEES gives (50 000, say) when
// the environment has it.
// The size PAYROLL_BENCH_EMPLOYEES gives; 0 when the environment has none.
inline int BenchExtraEmployees() {
  const char* given = std::getenv("PAYROLL_BENCH_EMPLOYEES");
  const int employees = given ? std::atoi(given) : 0;
  return std::max(employees, 0);
}

inline void BenchSizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000);
  if (const int employees = BenchExtraEmployees(); employees > 0) b->Arg(employees);
}

// The sizes of the benchmarks of the start: 10 000 employees, and the
// number PAYROLL_BENCH_EMPLOYEES gives.
inline std::vector<std::int64_t> BenchStartSizes() {
  std::vector<std::int64_t> sizes{10000};
  if (const int employees = BenchExtraEmployees(); employees > 0) sizes.push_back(employees);
  return sizes;
}

inline double PeakMemoryMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The peak resident memory counted again from now (the writing of the
// sample company left out): what the writing kept goes (the files it read,
// kept as a program keeps them, and the freed memory the allocator still
// holds), and the system's high-water mark of the process is set back to
// what it holds now.
inline void ResetPeakMemory() {
  ForgetCachedFiles();
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  bench_detail::PeakBeforeSetBack() = 0;
}
// The process as a program holds it once it has started, before work that
// is measured from it: the large buffers kept for loads to come are given
// back (a start keeps none; ReleaseKeptBuffers, shared/core/memory.h), and
// the memory freed meanwhile goes back to the system (malloc_trim), so that
// what the work adds is not taken from what the putting back of the folder
// left.
inline void HoldOnlyWhatAStartHolds() {
  ReleaseKeptBuffers();
  malloc_trim(0);
}
// The peak resident memory since ResetPeakMemory (VmHWM, and the marks a
// MemoryCounter set back meanwhile), in megabytes.
inline double WorkPeakMemoryMegabytes() {
  return std::max(bench_detail::PeakBeforeSetBack(), bench_detail::StatusBytes("VmHWM")) /
         (1024.0 * 1024.0);
}

// The folder where PAYROLL_BENCH_COMPANIES keeps the company of this kind
// ("closing", "new-user"), size and month; empty when the environment keeps
// none.
inline std::filesystem::path KeptCompanyFolder(std::string_view kind, int employees, int month,
                                               int year) {
  const char* given = std::getenv("PAYROLL_BENCH_COMPANIES");
  if (!given || !*given) return {};
  return std::filesystem::path(given) /
         (std::string(kind) + "-" + std::to_string(employees) + "-" +
          std::to_string(BenchClosedMonths()) + "-" + std::to_string(month) + "-" +
          std::to_string(year));
}

// Whether the kept company in the folder was written whole (the mark beside
// it); MarkKeptCompanyWritten sets the mark.
inline bool KeptCompanyWritten(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::exists(folder.string() + ".written", ec) &&
         std::filesystem::is_directory(folder, ec);
}
inline void MarkKeptCompanyWritten(const std::filesystem::path& folder) {
  std::ofstream(folder.string() + ".written") << "written\n";
}

// Writes the company into its kept folder with `write` unless it is there,
// written whole; false when it could not be written.
template <typename Write>
bool WriteKeptCompany(const std::filesystem::path& folder, Write&& write) {
  if (KeptCompanyWritten(folder)) return true;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder, ec);
  if (ec || !write(folder)) return false;
  MarkKeptCompanyWritten(folder);
  return true;
}

class BenchCompany {
 public:
  // keptAs: the kind of company PAYROLL_BENCH_COMPANIES keeps it as; none
  // when empty (a company another benchmark changes in its own way).
  BenchCompany(int employees, int month, int year, std::string_view keptAs = {})
      : employees_(employees), month_(month), year_(year) {
    if (!keptAs.empty()) folder_ = KeptCompanyFolder(keptAs, employees, month, year);
    kept_ = !folder_.empty();
    if (!kept_) {
      char pattern[] = "/tmp/payroll-bench-XXXXXX";
      folder_ = mkdtemp(pattern);
    }
    reused_ = kept_ && KeptCompanyWritten(folder_);
    SetProgramFolder(folder_);
    tables_.emplace();
    const auto write = [&](const std::filesystem::path&) {
      SampleCompanyOptions options;
      options.employees = employees;
      options.month = month;
      options.year = year;
      options.closedMonths = BenchClosedMonths();
      return WriteSampleCompany(options);
    };
    ok_ = kept_ ? WriteKeptCompany(folder_, write) : write(folder_);
    SetProgramFolder(folder_);
  }
  ~BenchCompany() {
    Close();
    std::error_code ec;
    if (!kept_) std::filesystem::remove_all(folder_, ec);
  }
  BenchCompany(const BenchCompany&) = delete;
  BenchCompany& operator=(const BenchCompany&) = delete;

  // Registers the tables, starts the engine and opens the side files.
  bool Open() {
    if (!tables_) tables_.emplace();
    engine_.emplace();
    return ok_ && OpenSampleFolder(month_, year_);
  }
  // The engine ends before the tables it reads.
  void Close() {
    engine_.reset();
    tables_.reset();
  }

  bool ok() const { return ok_; }
  // Kept for the next runs (PAYROLL_BENCH_COMPANIES); reused: written by an
  // earlier run, and left as that run's work left it.
  bool kept() const { return kept_; }
  bool reused() const { return reused_; }
  int employees() const { return employees_; }
  int month() const { return month_; }
  int year() const { return year_; }
  const std::filesystem::path& folder() const { return folder_; }

  // One pass as the background thread makes it, on this thread: one check
  // round of the files it reads, and its steps.
  void Pass() const {
    const FileCheckRound round;
    for (int n = 0; n < TableRecordCount(kTableStaff);) {
      const int next = RecalcEmployeeSlice(n, month_, year_);
      if (next == n) break;
      n = next;
    }
  }

 private:
  std::filesystem::path folder_;
  int employees_;
  int month_;
  int year_;
  bool ok_ = false;
  bool kept_ = false;
  bool reused_ = false;
  std::optional<TableRegistryScope> tables_;
  std::optional<PayrollEngineScope> engine_;
};

// The company (or other object of a benchmark's size) kept in `held`, made
// anew, the old one gone first, when the size changes: the benchmarks of one
// program share it.
template <typename Company>
Company& CompanyOfSize(std::unique_ptr<Company>& held, int employees) {
  if (!held || held->employees() != employees) {
    held.reset();
    held = std::make_unique<Company>(employees);
  }
  return *held;
}

// The main of a benchmark program whose company lives in `company`: the
// company goes before the tables' own globals do.
template <typename Company>
int RunBenchmarks(int argc, char** argv, std::unique_ptr<Company>& company) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  company.reset();
  benchmark::Shutdown();
  return 0;
}
