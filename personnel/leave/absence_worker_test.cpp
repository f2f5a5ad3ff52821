#include "personnel/leave/absence_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "personnel/leave/leave_fixture.h"
#include "shared/core/folder_work.h"
#include "shared/records/staff_index.h"
#include "testsupport/child_process.h"
#include "testsupport/file_retries.h"
#include "testsupport/recording_event_sink.h"

namespace {

constexpr int kKind = 12000;
constexpr int kEmployees = 5;

// The steps the worker took, and a point of a pass where it waits for the
// test.
class StepLog {
 public:
  void Record(int position, std::uint32_t employee) {
    {
      std::lock_guard lock(mutex_);
      steps_.emplace_back(position, employee);
      if (position == holdAt_) reached_ = true;
    }
    changed_.notify_all();
    if (position != holdAt_) return;
    holdAt_ = -1;
    // Held until the test's own call waits for the lock or asks for the
    // stop, so that the call meets the worker in the middle of this step.
    while (StaffIndexMutex().Waiters() == 0 && !IsAbsenceWorkerStopping())
      std::this_thread::yield();
  }
  void HoldAt(int position) {
    std::lock_guard lock(mutex_);
    holdAt_ = position;
    reached_ = false;
  }
  void WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return reached_; });
  }
  std::vector<std::pair<int, std::uint32_t>> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(steps_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<int, std::uint32_t>> steps_;
  std::atomic<int> holdAt_{-1};
  bool reached_ = false;
};

std::vector<std::pair<int, std::uint32_t>> Steps(int from, int to) {
  std::vector<std::pair<int, std::uint32_t>> steps;
  for (int p = from; p < to; ++p) steps.emplace_back(p, std::uint32_t(p + 1));
  return steps;
}

class AbsenceWorkerTest : public LeaveDataTest {
 protected:
  void SetUp() override {
    kinds = {LeaveKind(kKind, {}, {}, true, true)};
    for (std::uint32_t id = 1; id <= kEmployees; ++id) {
      AddEmployee(id);
      absDays.push_back(AbsDaysRecord(id, {{kKind, 2025, 20}}));
    }
    Start();
    for (std::uint32_t id = 1; id <= kEmployees; ++id)
      SetAbsences(id, {Absence(kKind, {3, 3, 2025}, {int(2 + id), 3, 2025})});
    SetAbsenceWorkerStepHook([this](int p, std::uint32_t id) { log.Record(p, id); });
  }
  ~AbsenceWorkerTest() override {
    StopAbsenceWorker();
    SetAbsenceWorkerStepHook({});
  }

  // The used days of the employee's 2025 entry; his absence has id days.
  static int Used(std::uint32_t employee) {
    const auto entries = StoredEntries(employee);
    return entries.empty() ? -1 : entries[0].used;
  }

  // The pass meeting another program's whole-folder work at the employee
  // of the position (WaitOutFolderWorkAt below).
  void WaitOutFolderWorkAt(int at);

  StepLog log;
};

TEST_F(AbsenceWorkerTest, APassRecomputesEveryEmployeeAndAQuietPassWritesNothing) {
  RecordingEventSink events;
  StartAbsenceWorker();
  EXPECT_FALSE(IsAbsenceSweepRunning());  // idle until a pass is asked for
  StartAbsenceSweep();
  WaitForAbsenceSweep();
  EXPECT_EQ(log.Take(), Steps(0, kEmployees));
  for (std::uint32_t id = 1; id <= kEmployees; ++id) EXPECT_EQ(Used(id), int(id)) << id;
  const auto written = events.Take();
  ASSERT_EQ(written.size(), std::size_t(kEmployees));
  for (const TableEvent& e : written) {
    EXPECT_EQ(e.code, kEventRecordChanged);
    EXPECT_EQ(e.tableId, kTableAbsenceDays);
  }
  EXPECT_EQ(AbsenceSweepPosition(), 0);

  const auto file = ReadFileBytes(dir / "AbsDays.dat");
  StartAbsenceSweep();
  WaitForAbsenceSweep();
  EXPECT_EQ(log.Take(), Steps(0, kEmployees));
  EXPECT_EQ(events.Posts(), kEmployees);  // nothing posted by the second pass
  EXPECT_EQ(ReadFileBytes(dir / "AbsDays.dat"), file);
}

TEST_F(AbsenceWorkerTest, APauseHoldsThePassAfterTheStepInFlight) {
  StartAbsenceWorker();
  log.HoldAt(2);
  StartAbsenceSweep();
  log.WaitUntilHeld();
  PauseAbsenceWorker();
  // The step of the third employee was finished; none after it began.
  EXPECT_EQ(log.Take(), Steps(0, 3));
  EXPECT_EQ(AbsenceSweepPosition(), 3);
  EXPECT_EQ(Used(3), 3);
  EXPECT_EQ(Used(4), 0);
  EXPECT_FALSE(IsAbsenceSweepRunning());
  WaitForAbsenceSweep();  // at once while paused

  // A new pass is not started over a paused one; the resume goes on with the
  // next employee.
  ResumeAbsenceWorker();
  WaitForAbsenceSweep();
  EXPECT_EQ(log.Take(), Steps(3, kEmployees));
  EXPECT_EQ(Used(5), 5);

  // A pause and resume while idle start a full new pass.
  PauseAbsenceWorker();
  ResumeAbsenceWorker();
  WaitForAbsenceSweep();
  EXPECT_EQ(log.Take(), Steps(0, kEmployees));
}

TEST_F(AbsenceWorkerTest, AStopDuringAPassEndsAfterTheCurrentEmployee) {
  StartAbsenceWorker();
  log.HoldAt(1);
  StartAbsenceSweep();
  log.WaitUntilHeld();
  StopAbsenceWorker();
  EXPECT_EQ(log.Take(), Steps(0, 2));
  EXPECT_EQ(Used(2), 2);  // the employee in hand was finished
  EXPECT_EQ(Used(3), 0);
  EXPECT_FALSE(IsAbsenceSweepRunning());
  WaitForAbsenceSweep();
  // Another start begins idle at the first employee.
  StartAbsenceWorker();
  StartAbsenceSweep();
  WaitForAbsenceSweep();
  EXPECT_EQ(log.Take(), Steps(0, kEmployees));
}

TEST_F(AbsenceWorkerTest, WithoutAThreadTheCallsOnlyChangeFlags) {
  StartAbsenceSweep();
  EXPECT_FALSE(IsAbsenceSweepRunning());
  WaitForAbsenceSweep();
  PauseAbsenceWorker();
  ResumeAbsenceWorker();
  StopAbsenceWorker();
  EXPECT_TRUE(log.Take().empty());
  EXPECT_EQ(Used(1), 0);
}

// Another program takes the whole data folder (a month close) while the
// worker is at the employee of the position: that employee's write is
// refused and nobody is told; the worker waits, and once the work is over it
// makes the same employee again and goes on to the end of the pass.
void AbsenceWorkerTest::WaitOutFolderWorkAt(int at) {
  std::mutex mutex;
  std::condition_variable changed;
  bool atEmployee = false, folderTaken = false, waitingOut = false;
  int employeeSteps = 0;
  // The worker ends before the state its hooks use, whatever way the test ends.
  struct StopFirst {
    ~StopFirst() {
      StopAbsenceWorker();
      SetAbsenceWorkerFolderWorkHook({});
    }
  } stopFirst;
  SetAbsenceWorkerStepHook([&](int position, std::uint32_t) {
    if (position != at) return;
    std::unique_lock lock(mutex);
    if (++employeeSteps > 1) return;
    atEmployee = true;
    changed.notify_all();
    changed.wait(lock, [&] { return folderTaken; });
  });
  // The worker's write, refused by the work, and its waiting out: the test
  // hears of the second, and lets the work end only then.
  const TestFileRetries quickRefusal;
  SetAbsenceWorkerFolderWorkHook([&] {
    std::lock_guard lock(mutex);
    waitingOut = true;
    changed.notify_all();
  });
  RecordingEventSink events;
  StartAbsenceWorker();
  StartAbsenceSweep();
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return atEmployee; });
  }
  ChildProcess other({DataWriterProgram().string(), "hold-folder-work", dir.path().string(),
                      std::string(kMonthCloseJournal)});
  ASSERT_EQ(other.ReadLine(), "held");
  {
    std::unique_lock lock(mutex);
    folderTaken = true;
    changed.notify_all();
    changed.wait(lock, [&] { return waitingOut; });
  }
  ASSERT_TRUE(other.Send("release"));
  ASSERT_EQ(other.ReadLine(), "released");
  WaitForAbsenceSweep();
  for (const TableEvent& e : events.Take()) EXPECT_NE(e.code, kEventFailure);
  for (std::uint32_t id = 1; id <= kEmployees; ++id) EXPECT_EQ(Used(id), int(id)) << id;
  std::lock_guard lock(mutex);
  EXPECT_EQ(employeeSteps, 2);
}

}  // namespace

TEST_F(AbsenceWorkerTest, AnotherProgramsWholeFolderWorkIsWaitedOutWithoutAWord) {
  WaitOutFolderWorkAt(2);
}

// The same at the pass's last employee: the pass is not taken for done
// while that employee's write was refused.
TEST_F(AbsenceWorkerTest, WholeFolderWorkAtTheLastEmployeeIsWaitedOutAndTheEmployeeMadeAgain) {
  WaitOutFolderWorkAt(kEmployees - 1);
}
