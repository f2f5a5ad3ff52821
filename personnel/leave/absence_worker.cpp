#include "personnel/leave/absence_worker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "personnel/leave/leave_days.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/records/kept_data.h"
#include "shared/records/staff_index.h"
#include "shared/records/table_registry.h"

namespace {

using namespace std::chrono_literals;

// The pause between two employees of a pass, and between two looks at
// another program's whole-folder work.
constexpr auto kStepPause = 5ms;
constexpr auto kFolderWorkPause = 100ms;

// The thread object; touched only by the thread that starts and stops it.
std::mutex g_threadMutex;
std::jthread g_thread;

// The worker's state, changed only under the staff-index lock; atomic so
// that a waiter may look at it as a hint without the lock.
std::atomic<bool> g_started{false};  // a thread exists
std::atomic<bool> g_stopping{false};
std::atomic<bool> g_idle{true};
std::atomic<int> g_position{0};
// What the leave counts are computed from changed during the pass: it is
// made again at its end.
bool g_again = false;
// Held by PauseAbsenceWorker until ResumeAbsenceWorker: no pass begins.
bool g_paused = false;

// Wakes the idle worker and the threads in WaitForAbsenceSweep; nothing is
// locked under it.
std::mutex g_wakeMutex;
std::condition_variable_any g_wake;

// Set and called under the staff-index lock.
std::function<void(int, std::uint32_t)> g_stepHook;
// Called when the worker begins to wait out whole-folder work (tests only).
std::mutex g_folderWorkHookMutex;
std::function<void()> g_folderWorkHook;

void CallFolderWorkHook() {
  std::function<void()> hook;
  {
    std::lock_guard lock(g_folderWorkHookMutex);
    hook = g_folderWorkHook;
  }
  if (hook) hook();
}

void Wake() {
  { std::lock_guard lock(g_wakeMutex); }
  g_wake.notify_all();
}

// One step under the lock: the employee at the position, or the end of the
// pass; nothing while idle or stopping.
void Step() {
  std::lock_guard lock(StaffIndexMutex());
  if (g_stopping || g_idle) return;
  // What another program changed in what the counts are computed from (the
  // work calendar, the absence kinds) is built again first.
  (void)RefreshKeptData();
  const int position = g_position;
  const std::uint32_t id = TableRecordIdAt(kTableStaff, position);
  if (id == 0) {
    g_position = 0;
    if (!std::exchange(g_again, false)) {
      g_idle = true;
      Wake();
    }
    return;
  }
  if (g_stepHook) g_stepHook(position, id);
  (void)RecalcEmployeeLeaveDays(id);
  // A write stopped by another program's whole-folder work is made again,
  // once that work is over.
  if (!TakeFolderWorkMet()) g_position = position + 1;
}

// While another program works on the whole data folder (a month close, a
// restore), the worker waits, and then goes on from where it was.
bool FolderAtWork() {
  return FolderWorkUnderWay(GetProgramFolder());
}

void WorkerBody(std::stop_token stop) {
  // Its writes that meet whole-folder work are not told: it waits them out.
  const BackgroundWrites background;
  bool waitingOut = false;
  while (!stop.stop_requested()) {
    {
      // Idle: sleep until a pass is asked for or the stop; running: the
      // pause between employees (longer while another program works on the
      // whole folder), cut short by the stop.
      std::unique_lock lock(g_wakeMutex);
      if (g_idle)
        g_wake.wait(lock, stop, [] { return !g_idle || g_stopping.load(); });
      else
        g_wake.wait_for(lock, stop, kStepPause, [] { return g_stopping.load(); });
    }
    if (stop.stop_requested() || g_stopping) break;
    if (FolderAtWork()) {
      if (!std::exchange(waitingOut, true)) CallFolderWorkHook();
      std::unique_lock lock(g_wakeMutex);
      g_wake.wait_for(lock, stop, kFolderWorkPause, [] { return g_stopping.load(); });
      continue;
    }
    waitingOut = false;
    // A thread waiting for the lock gets it before the next step.
    StaffIndexMutex().YieldToWaiters();
    Step();
  }
}

// The register's "leave counts" (held in AbsDays.dat, the table layer):
// swept again when another program changed what they are computed from.
KeptPiece<> g_leaveCounts("leave counts", [] {
  SweepAgainAfterChange();
  return KeptRefresh::Changed;
});

}  // namespace

void StartAbsenceWorker() {
  std::lock_guard guard(g_threadMutex);
  if (g_thread.joinable()) return;
  {
    std::lock_guard lock(StaffIndexMutex());
    g_stopping = false;
    g_idle = true;
    g_position = 0;
    g_again = false;
    g_paused = false;
    g_started = true;
  }
  g_thread = std::jthread(WorkerBody);
}

void StopAbsenceWorker() {
  g_leaveCounts.Forget();
  std::lock_guard guard(g_threadMutex);
  if (!g_thread.joinable()) return;
  g_stopping = true;
  g_thread.request_stop();
  Wake();
  g_thread.join();
  g_thread = std::jthread();
  {
    std::lock_guard lock(StaffIndexMutex());
    g_started = false;
    g_stopping = false;
  }
  Wake();
}

void StartAbsenceSweep() {
  // The counts follow what they are computed from from now on.
  g_leaveCounts.Keep();
  {
    std::lock_guard lock(StaffIndexMutex());
    if (!g_idle) return;
    g_position = 0;
    g_idle = false;
  }
  Wake();
}

void SweepAgainAfterChange() {
  {
    std::lock_guard lock(StaffIndexMutex());
    if (!g_started || g_stopping) return;
    if (!g_idle || g_paused) {
      // A pass under way, or held: made again at its end.
      g_again = true;
      return;
    }
    g_position = 0;
    g_idle = false;
  }
  Wake();
}

void PauseAbsenceWorker() {
  {
    std::lock_guard lock(StaffIndexMutex());
    g_paused = true;
    if (g_idle) return;
    g_idle = true;
  }
  Wake();
}

void ResumeAbsenceWorker() {
  {
    std::lock_guard lock(StaffIndexMutex());
    g_paused = false;
    if (!g_idle) return;
    g_idle = false;
  }
  Wake();
}

bool IsAbsenceSweepRunning() {
  std::lock_guard lock(StaffIndexMutex());
  return g_started && !g_stopping && !g_idle;
}

void WaitForAbsenceSweep() {
  std::unique_lock lock(g_wakeMutex);
  g_wake.wait(lock, [] { return !g_started || g_stopping || g_idle; });
}

int AbsenceSweepPosition() {
  std::lock_guard lock(StaffIndexMutex());
  return g_position;
}

bool IsAbsenceWorkerStopping() {
  return g_stopping;
}

void SetAbsenceWorkerStepHook(std::function<void(int, std::uint32_t)> hook) {
  std::lock_guard lock(StaffIndexMutex());
  g_stepHook = std::move(hook);
}

void SetAbsenceWorkerFolderWorkHook(std::function<void()> hook) {
  std::lock_guard lock(g_folderWorkHookMutex);
  g_folderWorkHook = std::move(hook);
}
