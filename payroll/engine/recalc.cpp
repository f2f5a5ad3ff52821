#include "payroll/engine/recalc.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "payroll/engine/contributions.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/payslip_calc.h"
#include "payroll/engine/working_days.h"
#include "platform/numtext.h"
#include "shared/core/file_cache.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/core/memory.h"
#include "shared/records/kept_data.h"
#include "shared/records/payroll_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kIdleSleep = 32ms;
constexpr auto kFolderWorkSleep = 100ms;

// The thread object; only the thread that starts and stops the worker
// touches it.
std::mutex g_threadMutex;
std::jthread g_thread;

// The thread state the main thread reads: single words, changed under the
// engine lock.
std::atomic<bool> g_running{false};   // a thread exists
std::atomic<bool> g_stopping{false};  // the stop flag
std::atomic<bool> g_passDone{false};
std::atomic<int> g_passIndex{0};
// Records of this pass left to another writer's change: the pass is made
// again, so that they follow that change (under the engine lock).
int g_passOvertaken = 0;

// A pass is work that loads tables again and grows them (the first pass
// of a program widens the staff records for the worked hours): the large
// buffers it gives back serve its own loads and go when it ends, with the
// thread's stop at the latest (shared/core/memory.h).  Under the engine
// lock.
bool g_passKeepsBuffers = false;

void BeginPassBuffers() {
  if (g_passKeepsBuffers) return;
  g_passKeepsBuffers = true;
  BeginKeptBuffersWork();
}

void EndPassBuffers() {
  if (!g_passKeepsBuffers) return;
  g_passKeepsBuffers = false;
  EndKeptBuffersWork();
}

// Wakes the idle worker for a new pass or its stop, and the threads in
// WaitRecalcIdle when the pass ends or the thread stops.  Only the flags
// above are read under it (nothing is locked under it).
std::mutex g_wakeMutex;
std::condition_variable_any g_wake;

// Set on the worker: its steps give up before writing once it is asked to
// stop.
thread_local bool t_worker = false;

// Called at the start of each of the worker's steps (tests only); set and
// called under the engine lock.
std::function<void(int)> g_stepHook;
// Called when the worker begins to wait out whole-folder work (tests only).
std::mutex g_folderWorkHookMutex;
std::function<void()> g_folderWorkHook;
std::function<void()> g_waitHook;  // under g_folderWorkHookMutex too
std::function<void()> g_stepGate;  // under g_folderWorkHookMutex too

std::function<void()> StepGate() {
  std::lock_guard lock(g_folderWorkHookMutex);
  return g_stepGate;
}

std::function<void()> FolderWorkHook() {
  std::lock_guard lock(g_folderWorkHookMutex);
  return g_folderWorkHook;
}

void Wake() {
  { std::lock_guard lock(g_wakeMutex); }
  g_wake.notify_all();
}

// While another program works on the whole data folder (a month close, a
// restore), the pass waits: nothing is calculated or stored, and no failure
// is told.  Once the work is over the pass begins again from the first
// employee, on the data the work left.
bool WaitOutFolderWork(std::stop_token stop) {
  // Looked for before each pass; within it, a write that meets the work
  // tells of it.
  if (!TakeFolderWorkMet() && (g_passIndex != 0 || !FolderWorkUnderWay(GetProgramFolder())))
    return false;
  if (std::function<void()> hook = FolderWorkHook()) hook();
  while (FolderWorkUnderWay(GetProgramFolder())) {
    std::unique_lock lock(g_wakeMutex);
    if (g_wake.wait_for(lock, stop, kFolderWorkSleep, [] { return g_stopping.load(); })) break;
    if (stop.stop_requested()) break;
  }
  EngineLock lock;
  if (g_passIndex != 0) EndFileCheckRound();
  g_passIndex = 0;
  g_passOvertaken = 0;
  return true;
}

// Whether System.cfg still holds the month as the current month, with no
// close of it under way: another program that closes it writes the new
// month's data first and stores the new month last.  The file is looked at
// at every call, inside the pass's round too, and read again only when it
// changed (the file layer keeps it).
bool FilesAtMonth(int month, int year) {
  const FileBytes bytes = LoadFileCached(GetSystemSettingsPath(), FileCheck::EveryRead);
  const std::optional<SystemSettings> file =
      bytes ? SystemSettingsOfBytes(*bytes) : std::nullopt;
  return !file || (file->CurrentMonth() == month && file->CurrentYear() == year &&
                   !file->MonthCloseRunning());
}

void WorkerBody(std::stop_token stop) {
  t_worker = true;
  const BackgroundWrites background;
  while (!stop.stop_requested() && !g_stopping) {
    if (g_passDone) {
      std::unique_lock lock(g_wakeMutex);
      g_wake.wait_for(lock, stop, kIdleSleep, [] { return !g_passDone || g_stopping; });
      continue;
    }
    if (WaitOutFolderWork(stop)) continue;
    if (const std::function<void()> gate = StepGate()) gate();
    // A thread waiting for the engine lock gets it before the next step.
    PayrollEngineMutex().YieldToWaiters();
    EngineLock lock;
    if (g_stopping) break;
    const SystemSettings settings = GetSystemSettings();
    RecalcNextEmployee(settings.CurrentMonth(), settings.CurrentYear());
  }
}

}  // namespace

void StoreWorkedHours(const PayrollRecord& payslip, int month, int year) {
  // A staff table kept off its damaged file is not written.  In a data
  // folder the program may not write the hours are left out: they are no
  // part of the payslip, and held in memory they would set the staff table
  // apart from the file the other program writes.
  if (!TableWritable(kTableStaff)) return;
  RecordBuffer staff{};
  if (!TableReadRecord(kTableStaff, payslip.employeeId, staff)) return;
  std::array<std::uint8_t, 256> present{};
  if (GetField(staff, kStaffFieldWorkedHours, present) > 0 || PayslipsKeptInMemory()) return;
  const std::uint64_t failedReads = FailedReadCount();
  const int hours = CalcWorkedHours(payslip, month, year, staff);
  if (hours == 0 || FailedReadCount() != failedReads) return;
  // The record as read, its used bytes only, copied once there is
  // something to store.
  const std::vector<std::uint8_t> read(staff.begin(),
                                       staff.begin() + std::ptrdiff_t(MeasureRecord(staff)));
  SetFieldText(staff, kStaffFieldWorkedHours, StrPrintf("%d", hours), staff.size());
  (void)TableUpdateRecord(kTableStaff, read, std::span(staff.data(), MeasureRecord(staff)));
}

namespace {

// The employee's payslip calculated and stored as RecalcEmployeeMonth says;
// false, with the file that could not be read, when it could not be made.
bool CalculateEmployee(std::uint32_t employeeId, int month, int year, bool linked,
                       FailedRead* failed) {
  EngineLock lock;
  // Outside a pass, the files it reads are checked once for this employee.
  const FileCheckRound round;
  // A payslip is never rewritten from inputs that could not be read: while
  // a table's file could not be loaded, or when a file the calculation
  // needs cannot be read, the stored payslip stays as it is.
  if (AnyTableUnreadable()) {
    if (failed) {
      const UnreadableTable table = GetUnreadableTables().front();
      *failed = {table.path, table.error};
    }
    return false;
  }
  // Nor from a piece the program keeps whose file is gone or could not be
  // read when it was to be built again: the piece is what the file held
  // before.
  if (const std::optional<KeptFileFault> fault = KeptPieceFault("payslips")) {
    if (failed) *failed = {fault->path, fault->error};
    return false;
  }
  RecordBuffer stored{};
  TableReadOrNewRecord(kTablePayslips, employeeId, stored);
  PayrollRecord payslip;
  if (GetFieldInt(stored, kPayrollFieldFlags, 1) != 0) {
    // Changed by hand: only its worked hours.
    UnpackPayroll(payslip, stored);
    StoreWorkedHours(payslip, month, year);
    return true;
  }
  const std::size_t storedLength = MeasureRecord(stored);
  payslip.employeeId = employeeId;
  const std::uint64_t failedReads = FailedReadCount();
  BuildPayslip(payslip, month, year);
  if (FailedReadCount() != failedReads) {
    if (failed) *failed = LastFailedRead();
    return false;
  }
  StoreWorkedHours(payslip, month, year);
  if (t_worker && g_stopping) return true;

  RecordBuffer fresh{};
  fresh[1] = stored[1];
  SetRecordId(employeeId, fresh);
  const std::size_t length = PackPayroll(payslip, fresh);
  // A payslip table kept off its damaged file is not written.
  if ((length != storedLength || std::memcmp(fresh.data(), stored.data(), length) != 0) &&
      TableWritable(kTablePayslips))
    StoreCalculatedPayslip(std::span(fresh.data(), length), false);

  if (!linked) return true;
  RecordBuffer staff{};
  if (!TableReadRecord(kTableStaff, employeeId, staff)) return true;
  if (const std::uint32_t second = GetSecondRecordId(staff); second != 0)
    return CalculateEmployee(second, month, year, false, failed);
  return true;
}

}  // namespace

void RecalcEmployeeMonth(std::uint32_t employeeId, int month, int year, bool linked) {
  (void)CalculateEmployee(employeeId, month, year, linked, nullptr);
}

std::optional<RecalcFailure> RecalcEveryEmployee(int month, int year) {
  EngineLock lock;
  (void)RefreshKeptData();
  const FileCheckRound round;
  // The changed records reach Payroll.dat and Staff.dat together at the end.
  TableWriteBatch batch({kTablePayslips, kTableStaff});
  const EmployerMinimumsScope minimums;
  for (int n = 0;; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    if (id == 0) break;
    FailedRead failed;
    if (!CalculateEmployee(id, month, year, false, &failed)) {
      batch.Discard();
      return RecalcFailure{id, failed.path, failed.error};
    }
  }
  batch.Write();
  if (batch.Failed() > 0) {
    // What could not be written is named by the table whose write failed.
    for (const TableId table : {kTablePayslips, kTableStaff})
      if (const int error = TableLastWriteError(table); error != 0)
        return RecalcFailure{0, FindTable(table)->Path(), error, true};
    return RecalcFailure{0, FindTable(kTablePayslips)->Path(), 0, true};
  }
  return std::nullopt;
}

int RecalcEmployeeSlice(int first, int month, int year, int* overtaken) {
  EngineLock lock;
  // What the program keeps from files another program changed is built
  // again before the step reads it (outside the step's batch: a piece built
  // again may store its repairs).
  (void)RefreshKeptData();
  const std::uint64_t reloads = TableReloadCount();
  const std::uint64_t fileChanges = KeptFileChangeCount();
  // The step's records reach Payroll.dat and Staff.dat together at its end.
  TableWriteBatch batch({kTablePayslips, kTableStaff});
  const EmployerMinimumsScope minimums;
  int n = first;
  while (n < first + kRecalcSliceEmployees) {
    if (t_worker) {
      if (g_stepHook) g_stepHook(n);
      if (g_stopping) break;
    }
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    if (id == 0) break;
    RecalcEmployeeMonth(id, month, year, false);
    ++n;
    // A thread waiting for the engine lock waits for one employee at most.
    if (PayrollEngineMutex().Waiters() > 0) break;
  }
  // What the step computed is stored only when the tables it read are still
  // what their files hold and the files are still of its month; else it is
  // made again, on the tables loaded again (their events restart the pass),
  // or the pass waits for the program to follow the new month.
  // A step that stores nothing needs no look at the files: what another
  // program changed meanwhile is followed at the end of the pass, which is
  // then made again.
  const bool storing = !batch.Empty();
  if (storing) (void)FollowTableFiles();
  // A file of the kept pieces changed meanwhile: the step is made again on
  // them built again, and so is the pass (the employees before it were
  // calculated from them as they were).
  // A table the step writes that could not follow its file (its slots laid
  // out anew for the step's records) counts as loaded again.
  const bool changed = TableReloadCount() != reloads || KeptFileChangeCount() != fileChanges ||
                       (storing && (TableFileChangedElsewhere(kTableStaff) ||
                                    TableFileChangedElsewhere(kTablePayslips)));
  if (changed || (storing && !FilesAtMonth(month, year))) {
    batch.Discard();
    // The tables follow their files now that nothing of the step is held.
    if (changed) (void)FollowTableFiles();
    if (changed && overtaken) ++*overtaken;
    return first;
  }
  batch.Write();
  if (overtaken) *overtaken += batch.Overtaken();
  // Writes refused by another program's whole-folder work: the step is made
  // again once the work is over, the last step too.  The note is left for
  // the worker, which waits the work out before its next step.
  if (TakeFolderWorkMet()) {
    NoteFolderWorkMet();
    return first;
  }
  return n;
}

void RecalcNextEmployee(int month, int year) {
  EngineLock lock;
  if (g_passDone) return;
  BeginPassBuffers();
  // Without the engine's tables there is nothing to calculate with: the pass
  // started with the thread, before the program has started the engine,
  // ends at once.
  const bool started = IsPayrollEngineStarted();
  // Files of another month (another program closed this one, or is closing
  // it) get nothing of this month, nor does the month before the engine is
  // set on it: the pass ends until the program has followed the month and
  // starts a new one.
  const bool atMonth =
      month == GetEngineMonth() && year == GetEngineYear() && FilesAtMonth(month, year);
  if (started && atMonth && g_passIndex < TableRecordCount(kTableStaff)) {
    // Every pass checks the files it reads afresh, once: what another
    // program changed since the last pass is read again.  What is kept from
    // them is built again first; the pass that begins now is the one made
    // again for it.
    if (g_passIndex == 0) {
      (void)RefreshKeptData();
      g_passOvertaken = 0;
      BeginFileCheckRound();
    }
    g_passIndex = RecalcEmployeeSlice(g_passIndex, month, year, &g_passOvertaken);
    if (g_stopping || g_passIndex < TableRecordCount(kTableStaff)) return;
  }
  EndFileCheckRound();
  g_passIndex = 0;
  // The steps that stored nothing left the files unlooked at: the tables
  // and the other files of the kept pieces (the absences the personnel
  // program changed, say) are taken up, and a piece built again makes the
  // pass again (the register's "payslips").
  if (started && atMonth) {
    if (FollowTableFiles() > 0) ++g_passOvertaken;
    (void)RefreshKeptData();
  }
  if (started && g_passOvertaken > 0) {
    g_passOvertaken = 0;
    return;  // again, from the first employee
  }
  g_passOvertaken = 0;
  EndPassBuffers();
  g_passDone = true;
  Wake();
}

void StartRecalcThread() {
  std::lock_guard guard(g_threadMutex);
  if (g_thread.joinable()) return;
  {
    EngineLock lock;
    g_stopping = false;
    g_passDone = false;
    g_passIndex = 0;
    g_passOvertaken = 0;
    g_running = true;
  }
  g_thread = std::jthread(WorkerBody);
}

void RecalcAgainAfterChange() {
  {
    EngineLock lock;
    if (!g_running || g_stopping) return;
    if (!g_passDone) {
      // The pass under way is made again at its end.
      ++g_passOvertaken;
      return;
    }
    g_passDone = false;
    g_passIndex = 0;
    g_passOvertaken = 0;
  }
  Wake();
}

void RestartRecalcPass() {
  {
    EngineLock lock;
    if (!g_running || g_stopping) return;
    g_passDone = false;
    g_passIndex = 0;
    g_passOvertaken = 0;
  }
  Wake();
}

bool IsRecalcBusy() {
  EngineLock lock;
  return g_running && !g_stopping && !g_passDone;
}

namespace {

bool PassOver() {
  return !g_running || g_stopping || g_passDone;
}

void CallWaitHook() {
  std::function<void()> hook;
  {
    std::lock_guard hookLock(g_folderWorkHookMutex);
    hook = g_waitHook;
  }
  if (hook) hook();
}

}  // namespace

void WaitRecalcIdle() {
  CallWaitHook();
  std::unique_lock lock(g_wakeMutex);
  g_wake.wait(lock, PassOver);
}

bool RecalcIdle() {
  if (PassOver()) return true;
  CallWaitHook();
  return PassOver();
}

void SetRecalcStepHook(std::function<void(int)> hook) {
  EngineLock lock;
  g_stepHook = std::move(hook);
}

void SetRecalcStepGate(std::function<void()> gate) {
  std::lock_guard lock(g_folderWorkHookMutex);
  g_stepGate = std::move(gate);
}

void SetRecalcWaitHook(std::function<void()> hook) {
  std::lock_guard lock(g_folderWorkHookMutex);
  g_waitHook = std::move(hook);
}

void SetRecalcFolderWorkHook(std::function<void()> hook) {
  std::lock_guard lock(g_folderWorkHookMutex);
  g_folderWorkHook = std::move(hook);
}

void StopRecalcThread() {
  std::lock_guard guard(g_threadMutex);
  if (!g_thread.joinable()) return;
  g_stopping = true;
  g_thread.request_stop();
  Wake();
  g_thread.join();
  g_thread = std::jthread();
  EngineLock lock;
  EndPassBuffers();
  g_running = false;
}
