// A group operation of the personnel program over every employee of the
// benchmark company: one field of each staff record set to a new value, the
// records as read kept beside the changed ones (ChangeStaffRecords), and
// Staff.dat written once (StoreStaffRecords), as the operation's OK makes
// them.  Counters: the peak memory of the operations (op_peak_rss_MB: from
// the company written and open, its tables held), what they took beyond
// what was held before them (op_beyond_held_MB), and the size of Staff.dat.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_company.h"
#include "personnel/records/staff_bulk_edit.h"
#include "shared/records/staff_fields.h"

namespace {

constexpr int kMonth = 3;
constexpr int kYear = 2025;

// The company written and open, its tables registered.
struct Company : BenchCompany {
  explicit Company(int employees) : BenchCompany(employees, kMonth, kYear) {
    opened = ok() && Open();
  }
  bool opened = false;
};

std::unique_ptr<Company> g_company;

void BM_GroupOperation(benchmark::State& state) {
  g_company.reset();  // the peak is counted with one company held
  Company& company = CompanyOfSize(g_company, int(state.range(0)));
  if (!company.opened) return state.SkipWithError("the sample company could not be made");
  std::vector<std::uint32_t> ids;
  for (int n = 0; n < TableRecordCount(kTableStaff); ++n)
    ids.push_back(TableRecordIdAt(kTableStaff, n));
  ResetPeakMemory();
  const double held = WorkPeakMemoryMegabytes();  // the company and its tables
  int round = 0;
  for (auto _ : state) {
    const std::string value = "G" + std::to_string(++round);
    std::vector<personnel::StaffRecordChange> changes;
    const bool changed = personnel::ChangeStaffRecords(
        ids, [&](ConstRecordSpan r) { return GetFieldText(r, kStaffFieldPosition) != value; },
        [&](RecordSpan r) {
          SetFieldText(r, kStaffFieldPosition, value, r.size());
          return GetFieldText(r, kStaffFieldPosition) == value;
        },
        changes);
    if (!changed || changes.size() != ids.size())
      return state.SkipWithError("the records could not be changed");
    std::vector<std::uint32_t> removed;
    if (!personnel::StoreStaffRecords(nullptr, changes, removed))
      return state.SkipWithError("Staff.dat could not be written");
  }
  state.counters["op_peak_rss_MB"] = WorkPeakMemoryMegabytes();
  state.counters["op_beyond_held_MB"] = WorkPeakMemoryMegabytes() - held;
  state.counters["staff_dat_MB"] =
      double(std::filesystem::file_size(company.folder() / "Staff.dat")) / (1024.0 * 1024.0);
}

BENCHMARK(BM_GroupOperation)
    ->Apply(BenchSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarks(argc, argv, g_company);
}
