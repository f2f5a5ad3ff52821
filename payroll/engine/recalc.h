// The recalculation of the payslips of the current month.  The payslips are
// kept in Payroll.dat (table 10200) and follow every change of the data they
// come from: RecalcEmployeeMonth rebuilds one employee's stored payslip and
// writes it only when it changed, and a background thread walks the staff
// table and recalculates one employee per step, a pass at a time.  The main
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
// so the main thread waits for at most one employee's step.  The
// thread is stopped cooperatively: it looks at its stop flag between
// employees and before it writes, and StopRecalcThread waits for it to end.
// Neither StopRecalcThread nor WaitRecalcIdle may be called while holding
// the engine lock.
#pragma once

#include <cstdint>
#include <functional>

#include "payroll/engine/payslip.h"

// Rebuilds the employee's payslip of the month and stores it when its
// packed record differs from the stored one (event 3001 for a new record,
// 3002 for a changed one); a payslip changed by hand is left as it is, only
// its worked hours are stored.  Nothing is stored while a registered
// table's file could not be read, nor when a file the calculation reads
// cannot be read (FailedReadCount).  With linked set, a main record's
// second record is recalculated after it.
void RecalcEmployeeMonth(std::uint32_t employeeId, int month, int year, bool linked);
// Staff field 600 = the worked hours of the payslip, when the field is empty,
// the hours are not 0 and every file they come from could be read.
void StoreWorkedHours(const PayrollRecord& payslip, int month, int year);

// Creates the thread; its first pass begins at once (also after a stop).
// Nothing when one runs.
void StartRecalcThread();
// One step of the pass: the employee at the pass index of the staff table
// (deleted records included), or the end of the pass; a pass ends at once
// while the engine is not started.  Nothing when the pass is done.
void RecalcNextEmployee(int month, int year);
// A new pass from the first employee, when the thread runs and is not
// stopping.
void RestartRecalcPass();
// A thread runs, is not stopping, and its pass is not done.
bool IsRecalcBusy();
// Waits while IsRecalcBusy: until the pass has ended or the thread stops.
void WaitRecalcIdle();
// A call at the start of each step of the thread, under the engine lock, with
// the pass index of the employee; for tests, which follow or hold the thread
// at a step.  None in the programs; an empty function removes it.
void SetRecalcStepHook(std::function<void(int passIndex)> hook);
// Asks the thread to stop and waits until it has ended (within one
// employee's step); no thread exists afterwards.
void StopRecalcThread();
