// The recalculation of the payslips of a sample company of N employees: a
// full pass from empty payslips, and a pass over unchanged data, which must
// write no record and post no event.  Each reports the time per
// employee-month and the peak memory of the process (ru_maxrss), and of the
// passes alone (pass_peak_rss_MB: from the company written and open); the
// pass over unchanged data also the system calls of one more pass per
// 1 000 employees (pass_syscalls_per_1000).  Beside the clock each reports
// what its passes (or starts) read, per pass (read_MB: every byte read
// through a call; device_read_MB: those the storage gave), and their
// instructions and CPU time per employee (bench/work_counts.h).
//
// BM_StartUp: the start of the payroll program's engine on the company whose
// payslips follow its data, from the registration of the tables to the end
// of the first pass (which finds nothing to change), without the window,
// with the memory it adds at its peak and keeps (peak_added_MB, kept_MB,
// kept_buffers_MB).
//
// The company has a year of closed months: base sums of twelve months and
// the month archives of Staff, SalData, Payroll and Payments.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_company.h"
#include "system_calls.h"
#include "work_counts.h"

namespace {

constexpr int kMonth = 3;
constexpr int kYear = 2025;

// Takes every event off the queue, as the main window does, and counts them.
class CountingSink : public TableEventSink {
 public:
  void Post() override {
    TableEvent e;
    if (PopTableEvent(e)) ++count_;
  }
  long Count() const { return count_; }

 private:
  std::atomic<long> count_{0};
};

// One sample company in a folder of its own, its tables registered and the
// engine started, as the payroll program runs it.
class Company {
 public:
  explicit Company(int employees) : company_(employees, kMonth, kYear) {
    // The pristine tables that a pass from empty payslips starts from.
    ok_ = company_.ok() && CopyFile("Payroll.dat", "Payroll.empty") &&
          CopyFile("Staff.dat", "Staff.start") && company_.Open();
    SetTableEventSink(&sink_);
  }
  ~Company() { SetTableEventSink(nullptr); }

  bool ok() const { return ok_; }
  int employees() const { return company_.employees(); }
  long Events() const { return sink_.Count(); }

  // Back to no payslips and no worked hours.
  bool Reset() {
    return CopyFile("Payroll.empty", "Payroll.dat") && CopyFile("Staff.start", "Staff.dat") &&
           FindTable(kTablePayslips)->Open(company_.folder() / "Payroll.dat") &&
           FindTable(kTableStaff)->Open(company_.folder() / "Staff.dat");
  }
  void Pass() const { company_.Pass(); }
  // The tables closed and the engine ended, as before a start.
  void Close() { company_.Close(); }
  bool Open() { return company_.Open(); }
  std::filesystem::file_time_type PayrollWritten() const {
    std::error_code ec;
    return std::filesystem::last_write_time(company_.folder() / "Payroll.dat", ec);
  }

 private:
  bool CopyFile(const char* from, const char* to) const {
    std::error_code ec;
    std::filesystem::copy_file(company_.folder() / from, company_.folder() / to,
                               std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
  }

  BenchCompany company_;
  bool ok_ = false;
  CountingSink sink_;
};

// The company of the benchmark's size, made anew when the size changes.
std::unique_ptr<Company> g_company;

Company& CompanyOf(int employees) {
  return CompanyOfSize(g_company, employees);
}

// Times the passes of the benchmark's iterations.
class PassClock {
 public:
  void Start() { start_ = std::chrono::steady_clock::now(); }
  void Stop() { total_ += std::chrono::steady_clock::now() - start_; }
  double Microseconds() const { return std::chrono::duration<double, std::micro>(total_).count(); }

 private:
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::duration total_{};
};

void Report(benchmark::State& state, int employees, const PassClock& clock) {
  state.counters["us_per_employee_month"] =
      clock.Microseconds() / double(state.iterations()) / employees;
  state.counters["peak_rss_MB"] = PeakMemoryMegabytes();
  state.counters["pass_peak_rss_MB"] = WorkPeakMemoryMegabytes();
}

void BM_PassFromEmptyPayslips(benchmark::State& state) {
  const int employees = int(state.range(0));
  Company& company = CompanyOf(employees);
  if (!company.ok()) return state.SkipWithError("the sample company could not be made");
  ResetPeakMemory();
  PassClock clock;
  WorkCounts counts;
  for (auto _ : state) {
    state.PauseTiming();
    if (!company.Reset()) return state.SkipWithError("the tables could not be reset");
    state.ResumeTiming();
    clock.Start();
    WorkCounter counter;
    company.Pass();
    counts += counter.Stop();
    clock.Stop();
  }
  if (TableRecordCount(kTablePayslips) != employees)
    return state.SkipWithError("a payslip is missing");
  Report(state, employees, clock);
  ReportWorkCounts(state, counts, double(state.iterations()), employees);
}

void BM_PassOverUnchangedData(benchmark::State& state) {
  const int employees = int(state.range(0));
  Company& company = CompanyOf(employees);
  if (!company.ok()) return state.SkipWithError("the sample company could not be made");
  ResetPeakMemory();
  company.Pass();  // whatever the data, now the payslips follow them
  const long events = company.Events();
  const auto written = company.PayrollWritten();
  PassClock clock;
  WorkCounts counts;
  for (auto _ : state) {
    clock.Start();
    WorkCounter counter;
    company.Pass();
    counts += counter.Stop();
    clock.Stop();
  }
  if (company.Events() != events)
    return state.SkipWithError("a pass over unchanged data posted events");
  if (company.PayrollWritten() != written)
    return state.SkipWithError("a pass over unchanged data wrote Payroll.dat");
  Report(state, employees, clock);
  ReportWorkCounts(state, counts, double(state.iterations()), employees);
  // One more pass, its system calls counted apart from the timed ones.
  if (const std::optional<long> calls = CountSystemCalls([&] { company.Pass(); }))
    state.counters["pass_syscalls_per_1000"] = double(*calls) * 1000.0 / employees;
}

void BM_StartUp(benchmark::State& state) {
  const int employees = int(state.range(0));
  Company& company = CompanyOf(employees);
  if (!company.ok()) return state.SkipWithError("the sample company could not be made");
  company.Pass();  // the payslips follow the data, as a program left them
  const auto written = company.PayrollWritten();
  PassClock clock;
  WorkCounts counts;
  MemoryCounts memory;
  for (auto _ : state) {
    state.PauseTiming();
    company.Close();
    state.ResumeTiming();
    clock.Start();
    const MemoryCounter memoryCounter;
    WorkCounter counter;
    const bool opened = company.Open();
    company.Pass();
    counts += counter.Stop();
    memory += memoryCounter.Stop();
    clock.Stop();
    if (!opened) return state.SkipWithError("the tables could not be registered");
  }
  if (company.PayrollWritten() != written)
    return state.SkipWithError("the first pass over unchanged data wrote Payroll.dat");
  state.counters["startup_s"] = clock.Microseconds() / 1e6 / double(state.iterations());
  state.counters["peak_rss_MB"] = PeakMemoryMegabytes();
  ReportWorkCounts(state, counts, double(state.iterations()), employees);
  ReportMemoryCounts(state, memory);
}

BENCHMARK(BM_PassFromEmptyPayslips)
    ->Apply(BenchSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PassOverUnchangedData)
    ->Apply(BenchSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StartUp)
    ->ArgsProduct({BenchStartSizes()})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarks(argc, argv, g_company);
}
