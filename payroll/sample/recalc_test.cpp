// The recalculation of the sample company's payslips: what a pass writes,
// and the background thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <semaphore>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "payroll/engine/money.h"
#include "payroll/engine/payslip_calc.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/folder_work.h"
#include "shared/core/memory.h"
#include "shared/calendar/absences.h"
#include "shared/records/payroll_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_events.h"
#include "testsupport/child_process.h"
#include "testsupport/readers.h"
#include "testsupport/recording_event_sink.h"
#include "testsupport/temp_dir.h"

namespace {

SampleCompanyOptions March2025(int employees = kSampleCaseCount) {
  SampleCompanyOptions options;
  options.month = 3;
  options.year = 2025;
  options.employees = employees;
  return options;
}

// The events of a table among the events.
std::vector<TableEvent> EventsOf(const std::vector<TableEvent>& events, TableId tableId) {
  std::vector<TableEvent> out;
  for (const TableEvent& e : events)
    if (e.tableId == tableId) out.push_back(e);
  return out;
}

TableEvent Changed(TableId tableId, std::uint32_t id) {
  return {kEventRecordChanged, tableId, std::int32_t(id), 0};
}

// Rewrites a field of a record of a table as an editor does.
void SetTextField(TableId tableId, std::uint32_t id, FieldTag tag, std::string_view text) {
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(tableId, id, record));
  SetFieldText(record, tag, text, record.size());
  ASSERT_TRUE(TableWriteRecord(tableId, record));
}

// A first pass, its events dropped.
void Settle(const SampleFolder& folder) {
  folder.RecalcAll();
  FreeTableEvents();
}

std::vector<std::uint8_t> PayrollFile(const SampleFolder& folder) {
  return ReadFileBytes(folder.path() / "Payroll.dat");
}

TEST(RecalcTest, APassOverUnchangedDataWritesNothing) {
  SampleFolder folder(March2025());
  ASSERT_TRUE(folder.ok());
  RecordingEventSink sink;
  folder.RecalcAll();
  // The first pass writes every payslip, the main record's twice (alone,
  // then with its second record), and the worked hours.
  const auto first = sink.Take();
  EXPECT_EQ(EventsOf(first, kTablePayslips).size(), 13u);
  EXPECT_EQ(EventsOf(first, kTableStaff).size(), 12u);
  const auto bytes = PayrollFile(folder);

  folder.RecalcAll();
  EXPECT_TRUE(sink.Take().empty());
  EXPECT_EQ(PayrollFile(folder), bytes);
}

TEST(RecalcTest, AChangedPayrollRecordChangesExactlyThatPayslip) {
  SampleFolder folder(March2025());
  ASSERT_TRUE(folder.ok());
  Settle(folder);
  RecordingEventSink sink;
  PayrollRecord before;
  ASSERT_TRUE(SampleFolder::StoredPayslip(1, before));

  SetTextField(kTablePayrollData, 1, kSalDataFieldAdvance, "300.00");
  EXPECT_EQ(sink.Take(), (std::vector<TableEvent>{Changed(kTablePayrollData, 1)}));
  folder.RecalcAll();
  EXPECT_EQ(sink.Take(), (std::vector<TableEvent>{Changed(kTablePayslips, 1)}));

  PayrollRecord after;
  ASSERT_TRUE(SampleFolder::StoredPayslip(1, after));
  EXPECT_EQ(after.deductionCount, before.deductionCount + 1);
  EXPECT_EQ(after.deductionCodes[1], 14005);
  EXPECT_DOUBLE_EQ(after.deductionAmounts[1], 300.00);
  EXPECT_EQ(MoneyToCents(after.totalDeductions - before.totalDeductions), 30000);
}

TEST(RecalcTest, ASecondRecordsPayslipChangesWithItsMainRecords) {
  SampleFolder folder(March2025());
  ASSERT_TRUE(folder.ok());
  Settle(folder);
  RecordingEventSink sink;

  // The main record alone above the maximum leaves the second one nothing
  // to insure: its contributions go and its tax is 10 % of 2000.
  SetTextField(kTableStaff, 5, kStaffFieldSalary, "4500.00");
  sink.Take();
  RecalcEmployeeMonth(5, folder.month(), folder.year(), true);
  EXPECT_EQ(sink.Take(),
            (std::vector<TableEvent>{Changed(kTablePayslips, 5), Changed(kTablePayslips, 6)}));

  PayrollRecord main, second;
  ASSERT_TRUE(SampleFolder::StoredPayslip(5, main));
  ASSERT_TRUE(SampleFolder::StoredPayslip(6, second));
  EXPECT_DOUBLE_EQ(main.insurableIncome, 4130.00);
  EXPECT_DOUBLE_EQ(second.insurableIncome, 0.00);
  ASSERT_EQ(second.deductionCount, 1);
  EXPECT_EQ(second.deductionCodes[0], kIncomeTaxCode);
  EXPECT_DOUBLE_EQ(second.deductionAmounts[0], 200.00);

  // And a pass afterwards finds nothing more to write.
  folder.RecalcAll();
  EXPECT_TRUE(sink.Take().empty());
}

TEST(RecalcTest, APayslipChangedByHandKeepsItsItemsAndGetsOnlyItsWorkedHours) {
  SampleFolder folder(March2025());
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTablePayslips, 1, record));
  SetFieldInt(record, kPayrollFieldFlags, 1, 1, record.size());
  ASSERT_TRUE(TableWriteRecord(kTablePayslips, record));
  SetTextField(kTablePayrollData, 1, kSalDataFieldAdvance, "300.00");
  RecordBuffer staff{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 1, staff));
  SetField(staff, kStaffFieldWorkedHours, nullptr, 0, staff.size());
  ASSERT_TRUE(TableWriteRecord(kTableStaff, staff));
  const auto bytes = PayrollFile(folder);

  RecordingEventSink sink;
  RecalcEmployeeMonth(1, folder.month(), folder.year(), true);
  EXPECT_EQ(sink.Take(), (std::vector<TableEvent>{Changed(kTableStaff, 1)}));
  EXPECT_EQ(PayrollFile(folder), bytes);
  ASSERT_TRUE(TableReadRecord(kTableStaff, 1, staff));
  EXPECT_EQ(GetFieldText(staff, kStaffFieldWorkedHours), "160");

  // Worked hours already there stay.
  SetTextField(kTableStaff, 2, kStaffFieldWorkedHours, "100");
  sink.Take();
  RecalcEmployeeMonth(2, folder.month(), folder.year(), false);
  EXPECT_TRUE(sink.Take().empty());
}

TEST(RecalcTest, TheThreadRecalculatesAPassAndAgainWhenAsked) {
  SampleFolder folder(March2025(24));
  ASSERT_TRUE(folder.ok());
  WaitRecalcIdle();  // no thread: at once
  EXPECT_FALSE(IsRecalcBusy());
  RestartRecalcPass();  // no thread: nothing
  EXPECT_FALSE(IsRecalcBusy());

  StartRecalcThread();
  WaitRecalcIdle();
  EXPECT_EQ(TableRecordCount(kTablePayslips), 24);
  const auto bytes = PayrollFile(folder);
  FreeTableEvents();

  RecordingEventSink sink;
  RestartRecalcPass();
  WaitRecalcIdle();
  EXPECT_TRUE(sink.Take().empty());

  SetTextField(kTablePayrollData, 13, kSalDataFieldAdvance, "50.00");
  sink.Take();
  RestartRecalcPass();
  WaitRecalcIdle();
  EXPECT_EQ(sink.Take(), (std::vector<TableEvent>{Changed(kTablePayslips, 13)}));
  EXPECT_NE(PayrollFile(folder), bytes);

  StopRecalcThread();
  EXPECT_FALSE(IsRecalcBusy());
  RestartRecalcPass();  // stopped: nothing
  EXPECT_FALSE(IsRecalcBusy());
}

// Another program's change of a file the calculation reads: the file is
// rewritten where it lies, and its modification time set a second on.
void RewriteInPlace(const std::filesystem::path& path, std::string_view text) {
  std::error_code ec;
  const auto before = std::filesystem::last_write_time(path, ec);
  ASSERT_FALSE(ec);
  {
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    ASSERT_TRUE(out);
    out << text;
  }
  std::filesystem::last_write_time(path, before + std::chrono::seconds(1), ec);
  ASSERT_FALSE(ec);
}

TEST(RecalcTest, TheNextPassSeesAnAbsenceFileChangedByAnotherProgram) {
  SampleFolder folder(March2025(24));
  ASSERT_TRUE(folder.ok());
  StartRecalcThread();
  WaitRecalcIdle();
  // An employee on sick leave twice in the month.
  std::uint32_t id = 1;
  while (SampleCaseOf(id, 24) != SampleCase::SickLeave) ++id;
  const std::filesystem::path file = GetStaffAbsencesFolder() / FormatStaffAbsenceFileName(id);
  const std::vector<AbsenceItem> periods = ReadStaffAbsenceFile(id);
  ASSERT_EQ(periods.size(), 2u);
  FreeTableEvents();
  RecordingEventSink sink;
  RestartRecalcPass();
  WaitRecalcIdle();
  ASSERT_TRUE(sink.Take().empty());

  // The second sickness taken back by another program while this one runs.
  RewriteInPlace(file, FormatAbsenceLine(id, periods[0]));
  RestartRecalcPass();
  WaitRecalcIdle();
  EXPECT_EQ(EventsOf(sink.Take(), kTablePayslips),
            (std::vector<TableEvent>{Changed(kTablePayslips, id)}));
  StopRecalcThread();
}

// Installs a step hook for one test and takes it away again.
class StepHook {
 public:
  explicit StepHook(std::function<void(int)> hook) { SetRecalcStepHook(std::move(hook)); }
  ~StepHook() { SetRecalcStepHook(nullptr); }
  StepHook(const StepHook&) = delete;
  StepHook& operator=(const StepHook&) = delete;
};

// The other program that takes the folder for a month close and holds it
// until it is told "release".
std::vector<std::string> CloseHoldArgs(const SampleFolder& folder) {
  return {DataWriterProgram().string(), "hold-folder-work", folder.path().string(),
          std::string(kMonthCloseJournal)};
}

// Holds the worker's first step at its first employee, once: Reached waits
// until it is there, Release lets it go on.
class FirstStepHold {
 public:
  FirstStepHold()
      : hook_([this](int index) {
          if (index != 0 || ++steps_ > 1) return;
          reached_.release();
          released_.acquire();
        }) {}
  void Reached() { reached_.acquire(); }
  void Release() { released_.release(); }

 private:
  std::binary_semaphore reached_{0}, released_{0};
  std::atomic<int> steps_{0};
  StepHook hook_;
};

// The large buffers a pass gives back (the image of the staff table the
// first pass widens for the worked hours) serve the pass's own loads while
// it runs, and go when it ends or when the thread stops in it: a program
// keeps nothing of its first pass that it no longer uses.
TEST(RecalcTest, TheBuffersAPassGivesBackGoWhenItEnds) {
  struct Case {
    const char* name;
    bool stopped;
  };
  for (const Case& c : {Case{"the pass ends", false}, Case{"the thread stops in it", true}}) {
    SCOPED_TRACE(c.name);
    SampleFolder folder(March2025());
    ASSERT_TRUE(folder.ok());
    ReleaseKeptBuffers();
    std::size_t keptInThePass = 0;
    bool told = false;
    std::binary_semaphore atSecondEmployee{0};
    StepHook hook([&](int index) {
      if (index == 0) KeepBuffer(TakeBuffer(2 * kKeptBufferMinimum));
      if (index != 1 || told) return;
      told = true;
      keptInThePass = KeptBufferBytes();
      atSecondEmployee.release();
      if (c.stopped)
        while (IsRecalcBusy()) std::this_thread::yield();
    });
    StartRecalcThread();
    atSecondEmployee.acquire();
    if (c.stopped)
      StopRecalcThread();
    else
      WaitRecalcIdle();
    EXPECT_GE(keptInThePass, 2 * kKeptBufferMinimum);
    EXPECT_EQ(KeptBufferBytes(), 0u);
    StopRecalcThread();
  }
}

TEST(RecalcTest, APassBeforeTheEngineIsStartedEndsAtOnce) {
  SampleFolder folder(March2025());
  ASSERT_TRUE(folder.ok());
  // As the program starts the thread: the tables are there, the engine is
  // started only by the staff table's registration event.
  FreePayrollEngine();
  RecordingEventSink sink;
  StartRecalcThread();
  WaitRecalcIdle();
  EXPECT_TRUE(sink.Take().empty());
  EXPECT_EQ(TableRecordCount(kTablePayslips), 0);
  RecordBuffer staff{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 1, staff));
  EXPECT_EQ(GetFieldText(staff, kStaffFieldWorkedHours), "");

  // The pass after the engine's start stores the hours of the company's
  // calendar (March 2025 has a holiday on the 3rd).
  InitPayrollEngine(folder.month(), folder.year());
  RestartRecalcPass();
  WaitRecalcIdle();
  EXPECT_EQ(TableRecordCount(kTablePayslips), folder.employees());
  ASSERT_TRUE(TableReadRecord(kTableStaff, 1, staff));
  EXPECT_EQ(GetFieldText(staff, kStaffFieldWorkedHours), "160");
}

TEST(RecalcTest, TheThreadStopsWithinOneEmployeesStep) {
  SampleFolder folder(March2025(600));
  ASSERT_TRUE(folder.ok());
  ASSERT_EQ(TableRecordCount(kTablePayslips), 0);
  // The thread is held at the start of its fifth step until the stop has
  // been asked for.
  std::binary_semaphore atFifthStep{0};
  StepHook hook([&](int index) {
    if (index != 4) return;
    atFifthStep.release();
    while (IsRecalcBusy()) std::this_thread::yield();
  });
  StartRecalcThread();
  atFifthStep.acquire();
  StopRecalcThread();

  // The four steps before are written; the fifth gave up before writing, and
  // the thread has ended.
  EXPECT_EQ(TableRecordCount(kTablePayslips), 4);
  EXPECT_FALSE(IsRecalcBusy());
  RestartRecalcPass();
  EXPECT_FALSE(IsRecalcBusy());
  EXPECT_EQ(TableRecordCount(kTablePayslips), 4);
}

// Another program's change of one record of a data file, made through its
// own table on the file while this program holds the file's table.
void ChangeInFile(const std::filesystem::path& file, std::uint32_t id,
                  const std::function<void(RecordBuffer&)>& change) {
  TableDataContainer other;
  ASSERT_TRUE(other.Open(file));
  RecordBuffer record{};
  if (!other.ReadRecordAt(other.IndexOf(id), record)) {
    other.NewRecordHeader(record);
    SetRecordId(id, record);
  }
  change(record);
  ASSERT_TRUE(other.StoreRecord(record, true));
}

// The record as a fresh load of the file holds it; all zero when missing.
RecordBuffer RecordInFile(const std::filesystem::path& file, std::uint32_t id) {
  TableDataContainer table;
  RecordBuffer record{};
  if (table.Open(file)) (void)table.ReadRecordAt(table.IndexOf(id), record);
  return record;
}

// Records that another program changes after a step has calculated them and
// before it writes them stay as that program made them, and the pass is made
// again to follow them: a payslip it marked as changed by hand is kept, and
// an employee whose salary it changed gets the payslip and the worked hours
// of the new salary.
TEST(RecalcTest, AStepLeavesRecordsAnotherProgramChangedBeforeItsWritesAndThePassFollows) {
  SampleFolder folder(March2025(24));
  ASSERT_TRUE(folder.ok());
  ASSERT_EQ(SampleCaseOf(1, 24), SampleCase::PlainSalary);
  Settle(folder);
  // The next pass changes the worked hours of the first employee and the
  // payslip of the second.
  RecordBuffer staff{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 1, staff));
  SetField(staff, kStaffFieldWorkedHours, nullptr, 0, staff.size());
  ASSERT_TRUE(TableWriteRecord(kTableStaff, staff));
  SetTextField(kTableStaff, 2, kStaffFieldSalary, "1900.00");
  FreeTableEvents();

  const std::filesystem::path payroll = folder.path() / "Payroll.dat";
  const std::filesystem::path staffFile = folder.path() / "Staff.dat";
  // The first step has them in memory when the other program writes.
  std::atomic<bool> changed{false};
  StepHook hook([&](int index) {
    if (index != 5 || changed) return;
    changed = true;
    ChangeInFile(payroll, 2,
                 [](RecordBuffer& r) { SetFieldInt(r, kPayrollFieldFlags, 1, 1, r.size()); });
    ChangeInFile(staffFile, 1,
                 [](RecordBuffer& r) { SetFieldText(r, kStaffFieldSalary, "2345.00", r.size()); });
  });
  StartRecalcThread();
  WaitRecalcIdle();
  StopRecalcThread();
  ASSERT_TRUE(changed);

  EXPECT_EQ(TableGetFieldInt(kTablePayslips, 2, kPayrollFieldFlags, 1), 1);
  EXPECT_EQ(GetFieldInt(RecordInFile(payroll, 2), kPayrollFieldFlags, 1), 1);
  ASSERT_TRUE(TableReadRecord(kTableStaff, 1, staff));
  for (const RecordBuffer& record : {staff, RecordInFile(staffFile, 1)}) {
    EXPECT_EQ(GetFieldText(record, kStaffFieldSalary), "2345.00");
    EXPECT_EQ(GetFieldText(record, kStaffFieldWorkedHours), "160");
  }
  PayrollRecord payslip;
  ASSERT_TRUE(SampleFolder::StoredPayslip(1, payslip));
  const auto accruals = std::span(payslip.accrualAmounts).first(payslip.accrualCount);
  EXPECT_NE(std::find(accruals.begin(), accruals.end(), 2345.00), accruals.end());
  // Both payslips follow the data as they are now.
  RecordingEventSink sink;
  for (const std::uint32_t id : {1u, 2u})
    RecalcEmployeeMonth(id, folder.month(), folder.year(), false);
  EXPECT_TRUE(sink.Take().empty());
}

// Another program changes what a step reads after the step has calculated
// an employee from it and before the step stores what it calculated: a
// salary it stores (in a record the step does not write) makes the step be
// calculated again from it; a new month it stores (another program's close)
// keeps the step's March worked hours out of the files, and the pass waits
// for the program to follow the month.
TEST(RecalcTest, AStepStoresNothingCalculatedFromDataAnotherProgramChangedMeanwhile) {
  const struct {
    const char* what;
    std::vector<std::string> other;  // the data writer's arguments after its first
    const char* salary;              // in employee 1's payslip afterwards
    const char* workedHours;         // of employee 1 in Staff.dat, taken out before
  } cases[] = {
      {"a salary",
       {"table", "set", "1", std::to_string(kStaffFieldSalary.Number()), "2345.00"},
       "2345.00",
       nullptr},
      {"a new month", {"settings", "month", "4", "2025"}, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SampleFolder folder(March2025(24));
    ASSERT_TRUE(folder.ok());
    Settle(folder);
    RecordBuffer staff{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, 1, staff));
    const double salary = TextToNumber(GetFieldText(staff, kStaffFieldSalary));
    if (c.workedHours) {
      SetField(staff, kStaffFieldWorkedHours, nullptr, 0, staff.size());
      ASSERT_TRUE(TableWriteRecord(kTableStaff, staff));
    }
    FreeTableEvents();

    // The other program works while the first step has employee 1 done.
    std::vector<std::string> argv{DataWriterProgram().string(), c.other[0], folder.path().string()};
    argv.insert(argv.end(), c.other.begin() + 1, c.other.end());
    std::atomic<bool> changed{false};
    StepHook hook([&](int index) {
      if (index != 5 || changed) return;
      changed = true;
      ChildProcess other(argv);
      if (c.other[0] == "settings") {
        ASSERT_EQ(other.ReadLine(), "ready");
        ASSERT_TRUE(other.Send("go"));
      }
      ASSERT_EQ(other.ReadLine(), "ok");
      ASSERT_EQ(other.Wait(), 0);
    });
    StartRecalcThread();
    WaitRecalcIdle();
    StopRecalcThread();
    ASSERT_TRUE(changed);

    PayrollRecord payslip;
    ASSERT_TRUE(SampleFolder::StoredPayslip(1, payslip));
    const auto accruals = std::span(payslip.accrualAmounts).first(payslip.accrualCount);
    const double expected = c.salary ? TextToNumber(c.salary) : salary;
    EXPECT_TRUE(std::find(accruals.begin(), accruals.end(), expected) != accruals.end())
        << "no accrual of " << expected;
    if (c.workedHours) {
      EXPECT_EQ(GetFieldText(RecordInFile(folder.path() / "Staff.dat", 1), kStaffFieldWorkedHours),
                c.workedHours);
    }
  }
}

// The personnel program stores a new last name while this program holds the
// employee's record without worked hours: the worked hours stored then, by a
// calculation at once or by the thread's pass, keep that name.
TEST(RecalcTest, WorkedHoursStoredAfterTheOtherProgramChangedTheRecordKeepItsChange) {
  for (const bool byThread : {false, true}) {
    SampleFolder folder(March2025(24));
    ASSERT_TRUE(folder.ok());
    Settle(folder);
    RecordBuffer staff{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, 1, staff));
    SetField(staff, kStaffFieldWorkedHours, nullptr, 0, staff.size());
    ASSERT_TRUE(TableWriteRecord(kTableStaff, staff));
    const std::string name = "Петрова"_cp;
    ChildProcess other({DataWriterProgram().string(), "table", folder.path().string(), "set", "1",
                        std::to_string(kStaffFieldLastName.Number()), name});
    ASSERT_EQ(other.ReadLine(), "ok");
    ASSERT_EQ(other.Wait(), 0);

    if (byThread) {
      StartRecalcThread();
      WaitRecalcIdle();
      StopRecalcThread();
    } else {
      RecalcEmployeeMonth(1, folder.month(), folder.year(), true);
    }
    ASSERT_TRUE(TableReadRecord(kTableStaff, 1, staff));
    for (const RecordBuffer& record : {staff, RecordInFile(folder.path() / "Staff.dat", 1)}) {
      EXPECT_EQ(GetFieldText(record, kStaffFieldLastName), name) << byThread;
      EXPECT_EQ(GetFieldText(record, kStaffFieldWorkedHours), "160") << byThread;
    }
  }
}

TEST(RecalcTest, AThreadWaitingForTheEngineLockWaitsForOneStepAtMost) {
  SampleFolder folder(March2025(80));
  ASSERT_TRUE(folder.ok());
  // Every seventh step holds the thread, with the engine lock, until another
  // thread waits for the lock; that thread must get it before the next step.
  constexpr int kEvery = 7;
  std::atomic<int> steps{0};
  std::binary_semaphore inStep{0};
  StepHook hook([&](int) {
    if (++steps % kEvery != 0) return;
    inStep.release();
    while (PayrollEngineMutex().Waiters() == 0 && IsRecalcBusy()) std::this_thread::yield();
  });
  StartRecalcThread();
  for (int round = 1; round * kEvery < folder.employees(); ++round) {
    inStep.acquire();
    EngineLock lock;
    EXPECT_EQ(steps.load(), round * kEvery) << "round " << round;
    // A calculation of the main thread, as after an edit.
    RecalcEmployeeMonth(1, folder.month(), folder.year(), true);
  }
  StopRecalcThread();
}

// A staff table kept off its damaged file until the user answers for it is
// not written: a record without worked hours gets none stored, and no
// failed write is reported that the user never made.
TEST(RecalcTest, WorkedHoursAreNotStoredIntoAStaffTableKeptOffItsDamagedFile) {
  std::string damaged;
  SampleFolder folder(March2025(), [&](const std::filesystem::path& dir) {
    ChildProcess other({DataWriterProgram().string(), "table", dir.string(), "set", "1",
                        std::to_string(kStaffFieldWorkedHours.Number())});
    ASSERT_EQ(other.ReadLine(), "ok");
    ASSERT_EQ(other.Wait(), 0);
    damaged = ReadFileText(dir / "Staff.dat") + '\x1A';
    ASSERT_TRUE(WriteWholeFile(dir / "Staff.dat", damaged));
  });
  ASSERT_TRUE(folder.ok());
  ASSERT_TRUE(FindTable(kTableStaff)->IsWriteProtected());

  RecordingEventSink sink;
  RecalcEmployeeMonth(1, folder.month(), folder.year(), true);
  for (const TableEvent& event : sink.Take()) EXPECT_EQ(event.failedOperation, 0);
  EXPECT_EQ(ReadFileText(folder.path() / "Staff.dat"), damaged);
}

}  // namespace

// Another program takes the whole data folder (a month close) while a step
// calculates: the step's writes are refused and nobody is told; the pass
// waits, stores nothing meanwhile, and once the work is over it begins again
// and stores every payslip.
TEST(RecalcTest, APassWaitsOutAnotherProgramsWholeFolderWorkWithoutTellingIt) {
  SampleFolder folder(March2025(24));
  ASSERT_TRUE(folder.ok());
  ASSERT_EQ(TableRecordCount(kTablePayslips), 0);
  const auto before = PayrollFile(folder);
  FirstStepHold firstStep;
  std::atomic<bool> waiting{false};
  SetRecalcFolderWorkHook([&] { waiting = true; });
  RecordingEventSink sink;
  StartRecalcThread();
  firstStep.Reached();
  ChildProcess other(CloseHoldArgs(folder));
  ASSERT_EQ(other.ReadLine(), "held");
  firstStep.Release();
  // Without the wait the pass would end here, its payslips written.
  while (!waiting && IsRecalcBusy()) std::this_thread::yield();
  EXPECT_TRUE(waiting);
  EXPECT_TRUE(IsRecalcBusy());
  EXPECT_EQ(PayrollFile(folder), before);
  EXPECT_EQ(TableRecordCount(kTablePayslips), 0);
  for (const TableEvent& e : sink.Take()) EXPECT_NE(e.code, kEventFailure);

  ASSERT_TRUE(other.Send("release"));
  ASSERT_EQ(other.ReadLine(), "released");
  WaitRecalcIdle();
  SetRecalcFolderWorkHook(nullptr);
  EXPECT_EQ(TableRecordCount(kTablePayslips), 24);
  EXPECT_NE(PayrollFile(folder), before);
  for (const TableEvent& e : sink.Take()) EXPECT_NE(e.code, kEventFailure);
  StopRecalcThread();
}

// The pass's only step (and so its last) calculates every employee and meets
// the other program's whole-folder work at its write: the step is not taken
// for done, the pass waits the work out and makes it again, and every
// payslip is stored once the work is over.  Nothing here takes the engine
// lock while the step runs, so the step is never cut short before its last
// employee.
TEST(RecalcTest, ALastStepWhoseWritesMeetWholeFolderWorkIsMadeAgainOnceTheWorkIsOver) {
  SampleFolder folder(March2025(24));
  ASSERT_TRUE(folder.ok());
  const auto before = PayrollFile(folder);
  FirstStepHold firstStep;
  // Whichever comes first: the pass waits the work out, or it ends.
  std::mutex mutex;
  std::condition_variable said;
  bool waiting = false, idle = false;
  SetRecalcFolderWorkHook([&] {
    {
      std::lock_guard lock(mutex);
      waiting = true;
    }
    said.notify_all();
  });
  RecordingEventSink sink;
  StartRecalcThread();
  firstStep.Reached();
  ChildProcess other(CloseHoldArgs(folder));
  ASSERT_EQ(other.ReadLine(), "held");
  std::jthread idleWatch([&] {
    WaitRecalcIdle();
    {
      std::lock_guard lock(mutex);
      idle = true;
    }
    said.notify_all();
  });
  firstStep.Release();
  {
    std::unique_lock lock(mutex);
    said.wait(lock, [&] { return waiting || idle; });
    EXPECT_TRUE(waiting) << "the pass ended with its last step's writes refused";
  }
  EXPECT_EQ(PayrollFile(folder), before);
  EXPECT_EQ(TableRecordCount(kTablePayslips), 0);

  ASSERT_TRUE(other.Send("release"));
  ASSERT_EQ(other.ReadLine(), "released");
  idleWatch.join();
  SetRecalcFolderWorkHook(nullptr);
  EXPECT_EQ(TableRecordCount(kTablePayslips), 24);
  EXPECT_NE(PayrollFile(folder), before);
  for (const TableEvent& e : sink.Take()) EXPECT_NE(e.code, kEventFailure);
  StopRecalcThread();
}
