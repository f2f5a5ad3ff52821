// The look of a main window at the data folder (SystemSettingsWatch::Check:
// System.cfg, and every table whose file another program changed loaded
// again), on a sample company of 10 000 employees with every table of the
// payroll program registered.
//
// BM_IdleLook/10000: nothing changed, as the look runs every 2 seconds while
// the program is idle: the CPU time of one look.
// BM_IdleLookWithoutProbe/10000: the same in a folder where no probe of the
// file system's time can be made (a share this program may not write),
// its tables loaded there: the first look after the start
// (first_look_read_MB), then, past the coarsest step a file system keeps
// its times in, the idle look.
// Each reports what a look read (read_MB: every byte read through a call;
// device_read_MB: those the storage gave), its instructions and CPU time
// (bench/work_counts.h).
// BM_LookAfterAChange/10000/1: another program stored one employee's record
// in Staff.dat: the time a command waits for the look before it.
// BM_LookAfterAChange/10000/2: another program closed the month (the six
// tables of the close and System.cfg written anew): the time the look that
// follows it takes.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "bench_company.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "work_counts.h"

namespace {

constexpr int kMonth = 3;
constexpr int kYear = 2025;

// The tables a month close writes anew.
constexpr std::array<const char*, 6> kClosedFiles = {"Staff.dat",   "SalData.dat", "Payroll.dat",
                                                     "BasSum1.dat", "PCorrs.dat",  "NOIData.dat"};

class Company {
 public:
  explicit Company(int employees) : company_(employees, kMonth, kYear) {
    ok_ = company_.ok() && company_.Open();
  }
  bool ok() const { return ok_; }
  int employees() const { return company_.employees(); }
  std::filesystem::path File(const char* name) const { return company_.folder() / name; }
  // The tables registered and loaded again, as a start does.
  bool Reopen() {
    company_.Close();
    return company_.Open();
  }

 private:
  BenchCompany company_;
  bool ok_ = false;
};

std::unique_ptr<Company> g_company;

Company& CompanyOf(int employees) {
  return CompanyOfSize(g_company, employees);
}

// Another program stores one staff record: its own table on the file.
bool StoreOneStaffRecord(const Company& company, int round) {
  TableDataContainer other;
  if (!other.Open(company.File("Staff.dat"))) return false;
  RecordBuffer record{};
  if (!other.ReadRecordAt(round % other.GetRecordCount(), record)) return false;
  const RecordBuffer read = record;
  SetFieldText(record, kStaffFieldLastName, "R" + std::to_string(round), record.size());
  return other.UpdateRecord(read, record, true);
}

// Another program writes the files of a month close anew, System.cfg last.
bool RewriteClosedFiles(const Company& company) {
  for (const char* name : kClosedFiles) {
    const auto bytes = LoadFileToGlobal(company.File(name));
    if (!bytes || !WriteFileAtomic(company.File(name), *bytes)) return false;
  }
  const auto settings = LoadFileToGlobal(GetSystemSettingsPath());
  return settings && WriteFileAtomic(GetSystemSettingsPath(), *settings);
}

// Idle looks, counted.
void IdleLooks(benchmark::State& state, SystemSettingsWatch& look) {
  const std::uint64_t before = TableReloadCount();
  WorkCounts counts;
  for (auto _ : state) {
    WorkCounter counter;
    (void)look.Check();
    counts += counter.Stop();
  }
  if (TableReloadCount() != before) return state.SkipWithError("the look loaded a table again");
  ReportWorkCounts(state, counts, double(state.iterations()));
}

void BM_IdleLook(benchmark::State& state) {
  Company& company = CompanyOf(int(state.range(0)));
  if (!company.ok()) return state.SkipWithError("the sample company could not be made");
  SystemSettingsWatch look;
  (void)look.Check();
  IdleLooks(state, look);
}

// Longer than the coarsest step a file system keeps its times in.
constexpr auto kPastCoarsestTimeStep = std::chrono::seconds(4);

void BM_IdleLookWithoutProbe(benchmark::State& state) {
  Company& company = CompanyOf(int(state.range(0)));
  if (!company.ok()) return state.SkipWithError("the sample company could not be made");
  RefuseProbeFiles(true);
  if (!company.Reopen()) {
    RefuseProbeFiles(false);
    return state.SkipWithError("the tables could not be loaded again");
  }
  {
    SystemSettingsWatch look;
    WorkCounter first;
    (void)look.Check();
    state.counters["first_look_read_MB"] = first.Stop().readBytes / 1e6;
    std::this_thread::sleep_for(kPastCoarsestTimeStep);
    (void)look.Check();
    IdleLooks(state, look);
  }
  RefuseProbeFiles(false);
  if (!company.Reopen()) state.SkipWithError("the tables could not be loaded again");
}

void BM_LookAfterAChange(benchmark::State& state) {
  const bool close = state.range(1) == 2;
  Company& company = CompanyOf(int(state.range(0)));
  if (!company.ok()) return state.SkipWithError("the sample company could not be made");
  SystemSettingsWatch look;
  (void)look.Check();
  int round = 0;
  std::uint64_t reloaded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool changed =
        close ? RewriteClosedFiles(company) : StoreOneStaffRecord(company, ++round);
    FreeTableEvents();
    const std::uint64_t before = TableReloadCount();
    state.ResumeTiming();
    (void)look.Check();
    state.PauseTiming();
    reloaded += TableReloadCount() - before;
    state.ResumeTiming();
    if (!changed) return state.SkipWithError("the other program's change could not be made");
  }
  FreeTableEvents();
  const std::uint64_t expected = close ? kClosedFiles.size() : 1;
  if (reloaded != expected * state.iterations())
    return state.SkipWithError("the look did not load again what the other program changed");
  state.counters["tables_loaded"] = double(expected);
  state.counters["peak_rss_MB"] = PeakMemoryMegabytes();
}

BENCHMARK(BM_IdleLook)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleLookWithoutProbe)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_LookAfterAChange)
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarks(argc, argv, g_company);
}
