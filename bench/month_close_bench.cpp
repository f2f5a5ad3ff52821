// The month close of a sample company of N employees, as the menu command
// makes it: the month-end backup (data files, month archives, templates),
// then the close itself (the four archives read back, the carry-over of the
// inputs, base sums, declaration records, lengths of service, the files
// swapped in, the new month stored).  Every iteration closes the same month
// of the same data; the time of one close, its page faults and the peak
// memory of the process (ru_maxrss), and of the closes alone
// (close_peak_rss_MB: from the company written and open), are reported,
// what the backup and the close add to the memory the process held before
// them at their peak and keep when they have ended (peak_added_MB, kept_MB,
// kept_buffers_MB: the largest of the iterations, bench/work_counts.h; each
// iteration begins from what a started program holds,
// HoldOnlyWhatAStartHolds),
// and what the close alone read, its page faults and its CPU time and
// instructions, in all and per employee (close_page_faults_per_employee,
// close_cpu_us_per_employee, ...: bench/work_counts.h);
// BM_MonthCloseSystemCalls counts the system calls of one close, in all and
// per employee.
//
// BM_MonthEnd: the month end as the program makes it (RunMonthEnd: the
// checks of the close, the backup's new set, the close), its time, page
// faults and CPU time, in all and per employee, and the memory it adds at
// its peak and keeps (peak_added_MB, kept_MB, kept_buffers_MB).
//
// The company has a year of closed months: base sums of twelve months and
// the month archives, which the backup packs into A<year>.zip.  The Backup
// folder holds the set of the month before's close, made before that close
// wrote its month's archives and the data files: what a month end finds.
// Between iterations only the files the close changed are put back, so the
// others stay the files the last set was made of.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "bench_company.h"
#include "platform/numtext.h"
#include "system_calls.h"
#include "work_counts.h"
#include "payroll/declarations/declaration_build.h"
#include "payroll/engine/month_close.h"
#include "payroll/main/month_end_work.h"
#include "shared/zip/info_zip.h"

namespace {

constexpr int kMonth = 3;
constexpr int kYear = 2025;

namespace fs = std::filesystem;

std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The file written anew with the same bytes, as a writer puts a file in
// place: a new file renamed over the old one.
bool RewriteFile(const fs::path& file) {
  const fs::path written = file.string() + ".rewritten";
  std::error_code ec;
  fs::copy_file(file, written, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(written, file, ec);
  return !ec;
}

// Makes `to` hold what `from` holds, leaving alone the files that are
// there with the same bytes.
bool PutBack(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(to, ec))
    if (!fs::exists(from / entry.path().filename())) fs::remove_all(entry.path(), ec);
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    const fs::path target = to / entry.path().filename();
    if (entry.is_directory()) {
      if (!fs::is_directory(target)) {
        fs::remove_all(target, ec);
        fs::create_directory(target, ec);
      }
      if (!PutBack(entry.path(), target)) return false;
    } else if (!fs::is_regular_file(target) || fs::file_size(target) != entry.file_size() ||
               FileBytes(target) != FileBytes(entry.path())) {
      fs::remove_all(target, ec);
      fs::copy_file(entry.path(), target, ec);
    }
    if (ec) return false;
  }
  return !ec;
}

// The company with the month's payslips, and a copy of its folder as it was
// before the close, to go back to.
class ClosingCompany {
 public:
  explicit ClosingCompany(int employees) : company_(employees, kMonth, kYear, "closing") {
    pristine_ = company_.folder().string() + ".before";
    // A company an earlier run made ready is put back as it was then.
    std::error_code ec;
    if (company_.reused() && fs::is_directory(pristine_, ec)) {
      ok_ = company_.ok() && Reset();
      return;
    }
    ok_ = company_.ok() && company_.Open();
    if (!ok_) return;
    company_.Pass();
    company_.Close();
    // The month before's close: its backup, then its writes (the data files
    // and that month's archives).
    ok_ = BackupDataFiles(kYear).ok;
    const std::string before = StrPrintf("_%02d_%02d.", kMonth - 1, kYear % 100);
    for (const auto& entry : fs::directory_iterator(company_.folder(), ec))
      if (entry.is_regular_file() && !entry.path().filename().string().starts_with('.'))
        ok_ = ok_ && RewriteFile(entry.path());
    for (const auto& entry : fs::directory_iterator(company_.folder() / "Archives", ec))
      if (entry.path().filename().string().find(before) != std::string::npos)
        ok_ = ok_ && RewriteFile(entry.path());
    if (!ok_ || ec) return;
    fs::remove_all(pristine_, ec);
    fs::copy(company_.folder(), pristine_, fs::copy_options::recursive, ec);
    ok_ = !ec;
  }
  ~ClosingCompany() {
    company_.Close();
    std::error_code ec;
    if (!company_.kept()) std::filesystem::remove_all(pristine_, ec);
  }

  bool ok() const { return ok_; }
  int employees() const { return company_.employees(); }

  // The folder as before the close, its tables open.
  bool Reset() {
    company_.Close();
    return PutBack(pristine_, company_.folder()) && company_.Open();
  }

 private:
  BenchCompany company_;
  std::filesystem::path pristine_;
  bool ok_ = false;
};

std::unique_ptr<ClosingCompany> g_company;

ClosingCompany& CompanyOf(int employees) {
  return CompanyOfSize(g_company, employees);
}

void BM_MonthCloseWithBackup(benchmark::State& state) {
  const int employees = int(state.range(0));
  ClosingCompany& company = CompanyOf(employees);
  if (!company.ok()) return state.SkipWithError("the sample company could not be made");
  ResetPeakMemory();
  std::chrono::steady_clock::duration backupTime{}, closeTime{};
  WorkCounts backupCounts, closeCounts;
  MemoryCounts memory;
  std::size_t takenOver = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!company.Reset()) return state.SkipWithError("the folder could not be put back");
    HoldOnlyWhatAStartHolds();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const MemoryCounter memoryCounter;
    WorkCounter backupCounter;
    const BackupResult backup = BackupDataFiles(kYear);
    backupCounts += backupCounter.Stop();
    const auto backedUp = std::chrono::steady_clock::now();
    WorkCounter closeCounter;
    const MonthCloseResult close = RunMonthClose(kMonth, kYear, {PutMonthDeclarations, {}});
    closeCounts += closeCounter.Stop();
    memory += memoryCounter.Stop();
    backupTime += backedUp - start;
    closeTime += std::chrono::steady_clock::now() - backedUp;
    takenOver = backup.takenOver.size();
    if (!backup.ok) return state.SkipWithError("the backup failed");
    if (!close.ok) return state.SkipWithError("the close failed");
  }
  const auto seconds = [&](std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count() / double(state.iterations());
  };
  state.counters["backup_s"] = seconds(backupTime);
  state.counters["close_s"] = seconds(closeTime);
  state.counters["total_s"] = seconds(backupTime + closeTime);
  state.counters["page_faults"] =
      (backupCounts.pageFaults + closeCounts.pageFaults) / double(state.iterations());
  state.counters["taken_over"] = double(takenOver);
  state.counters["peak_rss_MB"] = PeakMemoryMegabytes();
  state.counters["close_peak_rss_MB"] = WorkPeakMemoryMegabytes();
  ReportWorkCounts(state, closeCounts, double(state.iterations()), employees, "close_");
  ReportMemoryCounts(state, memory);
}

BENCHMARK(BM_MonthCloseWithBackup)
    ->Apply(BenchSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_MonthEnd(benchmark::State& state) {
  const int employees = int(state.range(0));
  ClosingCompany& company = CompanyOf(employees);
  if (!company.ok()) return state.SkipWithError("the sample company could not be made");
  std::chrono::steady_clock::duration time{};
  WorkCounts counts;
  MemoryCounts memory;
  MonthEndSteps steps;
  steps.close.storeDeclarations = PutMonthDeclarations;
  for (auto _ : state) {
    state.PauseTiming();
    if (!company.Reset()) return state.SkipWithError("the folder could not be put back");
    HoldOnlyWhatAStartHolds();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const MemoryCounter memoryCounter;
    WorkCounter counter;
    const MonthEndResult result = RunMonthEnd(kMonth, kYear, steps);
    counts += counter.Stop();
    memory += memoryCounter.Stop();
    time += std::chrono::steady_clock::now() - start;
    if (result.outcome != MonthEndOutcome::Closed)
      return state.SkipWithError("the month end did not close the month");
  }
  state.counters["month_end_s"] =
      std::chrono::duration<double>(time).count() / double(state.iterations());
  ReportWorkCounts(state, counts, double(state.iterations()), employees);
  ReportMemoryCounts(state, memory);
}

BENCHMARK(BM_MonthEnd)
    ->Apply(BenchSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The system calls of one close (without its backup), counted apart from the
// timed closes: the tracing slows each call down.
void BM_MonthCloseSystemCalls(benchmark::State& state) {
  const int employees = int(state.range(0));
  ClosingCompany& company = CompanyOf(employees);
  if (!company.ok()) return state.SkipWithError("the sample company could not be made");
  long calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!company.Reset()) return state.SkipWithError("the folder could not be put back");
    state.ResumeTiming();
    bool closed = false;
    const std::optional<long> counted = CountSystemCalls(
        [&] { closed = RunMonthClose(kMonth, kYear, {PutMonthDeclarations, {}}).ok; });
    if (!counted) return state.SkipWithError("the close could not be traced");
    if (!closed) return state.SkipWithError("the close failed");
    calls += *counted;
  }
  const double perClose = double(calls) / double(state.iterations());
  state.counters["close_syscalls"] = perClose;
  state.counters["close_syscalls_per_employee"] = perClose / double(employees);
}

BENCHMARK(BM_MonthCloseSystemCalls)
    ->Apply(BenchSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarks(argc, argv, g_company);
}
