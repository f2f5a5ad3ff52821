// The recalculation of the payslips of the current month.  The payslips are
// kept in Payroll.dat (table 10200) and follow every change of the data they
// come from: RecalcEmployeeMonth rebuilds one employee's stored payslip and
// writes it only when it changed, and a background thread walks the staff
// table and recalculates a slice of employees per step, a pass at a time.  The main
// window starts a new pass after every change that can affect payslips, and
// commands that read payslips wait until the pass has ended.
//
// A pass is one check round of the files the calculation reads
// (file_cache.h): each is checked once, at its first read in the pass, and
// held in memory; a call outside a pass checks them once for its employee.
//
// Every step runs under the engine lock (engine_state.h), the lock the main
// thread's own calculations take too, so a step never overlaps them; between
// two steps the thread lets a thread that waits for the lock have it first,
// and a step ends early when one waits, so the main thread waits for at most
// one employee's calculation and the step's writes.  The
// thread is stopped cooperatively: it looks at its stop flag between
// employees and before it writes, and StopRecalcThread waits for it to end.
// Neither StopRecalcThread nor WaitRecalcIdle may be called while holding
// the engine lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "payroll/engine/payslip.h"

// Rebuilds the employee's payslip of the month and stores it when its
// packed record differs from the stored one (event 3001 for a new record,
// 3002 for a changed one; in a data folder the program may not write, in
// memory only: StoreCalculatedPayslip); a payslip changed by hand is left as
// it is, only its worked hours are stored.  Nothing is stored while a registered
// table's file could not be read, nor when a file the calculation reads
// cannot be read (FailedReadCount).  With linked set, a main record's
// second record is recalculated after it.
void RecalcEmployeeMonth(std::uint32_t employeeId, int month, int year, bool linked);
// Every employee's payslip of the month calculated (each staff record in
// table order, as a pass does) and stored as RecalcEmployeeMonth stores it,
// under the engine lock, after what is kept from files another program
// changed was built again; the changed records reach Payroll.dat and
// Staff.dat together at the end (TableWriteBatch).  For the month close,
// whose archives must be the program's calculation of the archived records.
// A payslip that cannot be calculated (a file it is calculated from cannot
// be read) stops it with nothing written: the employee and that file.  A
// write that failed names the table's file (employee 0).
struct RecalcFailure {
  std::uint32_t employee = 0;
  std::filesystem::path file;
  int error = 0;  // an errno (FileErrorText), 0 when unknown
  bool write = false;
};
[[nodiscard]] std::optional<RecalcFailure> RecalcEveryEmployee(int month, int year);
// Staff field 600 = the worked hours of the payslip, when the field is empty,
// the hours are not 0 and every file they come from could be read; not in a
// data folder the program may not write (PayslipsKeptInMemory).
void StoreWorkedHours(const PayrollRecord& payslip, int month, int year);

// The most employees of one step of the pass.
inline constexpr int kRecalcSliceEmployees = 64;
// One step of a pass: the employees from pass index `first` of the staff
// table (deleted records included), one after another, up to
// kRecalcSliceEmployees of them, fewer when the table ends, when another
// thread waits for the engine lock (it waits for one employee at most) or
// when the worker is asked to stop.  The records the step changes are
// written together at its end (TableWriteBatch): Payroll.dat and Staff.dat
// are each locked once, for their writes only.  Before that, when the step
// has records to store, the tables follow their files (FollowTableFiles):
// when any table was loaded again during the step (another program changed
// a file it read), or System.cfg no longer holds the month as the current
// month with no close of it under way, nothing of the step is stored and
// `first` is returned; so too on the background thread when a write of the
// step met another program's whole-folder work (the thread waits the work
// out and makes the pass again).  Returns the pass index after the last
// employee done; the records left to another writer's change are added to
// `overtaken`.
int RecalcEmployeeSlice(int first, int month, int year, int* overtaken = nullptr);

// Creates the thread; its first pass begins at once (also after a stop).
// Nothing when one runs.
void StartRecalcThread();
// One step of the pass (RecalcEmployeeSlice from the pass index), or the
// end of the pass; a pass ends at once while the engine is not started, and
// while the month is not the engine's month or System.cfg holds another (the
// program follows that month and starts a new pass).  A pass in which a
// record was left to another writer's change, or at whose end the tables
// following their files loaded one again or the absence files took up a
// change of Absences.stdf (FollowStaffAbsenceFiles), is made again.
// Nothing when the pass is done.
void RecalcNextEmployee(int month, int year);
// A new pass from the first employee, when the thread runs and is not
// stopping.
void RestartRecalcPass();
// What the payslips are calculated from changed: a pass under way is made
// again at its end, a pass done begins again.  Any thread, under the engine
// lock too; nothing when no thread runs.
void RecalcAgainAfterChange();
// A thread runs, is not stopping, and its pass is not done.
bool IsRecalcBusy();
// Waits while IsRecalcBusy: until the pass has ended or the thread stops.
void WaitRecalcIdle();
// Whether the pass has ended or the thread stops (what WaitRecalcIdle waits
// for), looked at without waiting or locking: for a thread that waits for
// the pass by looking again from its event loop.  Found busy, it calls the
// wait hook first, as WaitRecalcIdle does.
bool RecalcIdle();
// A call before each employee of the thread's steps, under the engine lock,
// with the pass index of the employee; for tests, which follow or hold the thread
// at a step.  None in the programs; an empty function removes it.
void SetRecalcStepHook(std::function<void(int passIndex)> hook);
// A call on the thread before each of its steps, with no lock held; for
// tests, which hold the pass there (until a command waits for it).  None in
// the programs; an empty function removes it.
void SetRecalcStepGate(std::function<void()> gate);
// A call each time a thread begins WaitRecalcIdle, before it waits, and
// each time RecalcIdle finds the pass busy; for tests, which open the gate
// then.  None in the programs; an empty
// function removes it.
void SetRecalcWaitHook(std::function<void()> hook);
// A call on the thread each time its pass begins to wait out another
// program's whole-folder work (folder_work.h: nothing is calculated, stored
// or told meanwhile, and the pass begins again once the work is over); for
// tests.  None in the programs; an empty function removes it.
void SetRecalcFolderWorkHook(std::function<void()> hook);
// Asks the thread to stop and waits until it has ended (within one
// employee's step); no thread exists afterwards.
void StopRecalcThread();
