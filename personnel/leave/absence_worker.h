// The absence worker: one background thread of the personnel program that
// walks the staff table (deleted records included) and recomputes the used
// leave days of one employee per step (RecalcEmployeeLeaveDays), so that
// AbsDays.dat follows the absences without the user waiting.  A pass runs
// from the first staff record to the last; then the worker idles until a new
// pass is asked for.
//
// Each step holds the staff-index lock (LockStaffIndex), and every control
// operation takes it for its flags, so the worker's flags are only ever
// tested and changed under the lock: a pause returns after the step in
// flight, and no employee is recomputed after it.  Between steps the worker
// hands the lock to a thread that waits for it.  The stop is cooperative:
// the thread looks at it before each employee and StopAbsenceWorker joins it,
// so it never ends in the middle of a write or holding the lock.
//
// The main thread starts it at the completion of the start-up, pauses it
// around the work that reads or changes absences or leave data, waits for a
// pass before the leave screens open, and pauses and stops it at close before
// any table is closed.  StopAbsenceWorker and WaitForAbsenceSweep wait for
// the worker, which needs the staff-index lock: neither may be called while
// holding it.
#pragma once

#include <cstdint>
#include <functional>

// Creates the thread (nothing when one runs); the worker is idle at the
// first employee.
void StartAbsenceWorker();
// Asks the thread to stop and waits until it has ended, at most after the
// employee in hand; no thread exists afterwards.
void StopAbsenceWorker();
// A new pass from the first employee when the worker is idle; a running
// pass is not disturbed.  From the first call on, the counts are the
// register's "leave counts" (shared/records/kept_data.h): when another
// program changed what they are computed from (the work calendar, the
// absence kinds), every employee is computed again (SweepAgainAfterChange),
// each step building the changed pieces again first.
void StartAbsenceSweep();
// A new pass when the worker is idle at the first employee; a pass under
// way or paused is made again at its end.  Nothing while no thread runs.
void SweepAgainAfterChange();
// Holds a running pass where it is; returns after the step in flight.
void PauseAbsenceWorker();
// Lets an idle worker go on from the kept position: the next employee after
// a pause, a full new pass after a completed one.
void ResumeAbsenceWorker();
// A thread runs and its pass is neither over nor paused.
bool IsAbsenceSweepRunning();
// Waits while IsAbsenceSweepRunning; at once when the worker is idle,
// paused or not started.
void WaitForAbsenceSweep();

// ---- for tests ---------------------------------------------------------------------
// The index of the next staff record of the pass.
int AbsenceSweepPosition();
// The stop has been asked for and the thread has not ended yet.
bool IsAbsenceWorkerStopping();
// A call at the start of each step, on the worker under the staff-index lock,
// with the pass position and the employee about to be recomputed; an empty
// function removes it.  None in the program.
void SetAbsenceWorkerStepHook(std::function<void(int position, std::uint32_t employee)> hook);
// A call on the worker each time it begins to wait out another program's
// whole-folder work (a write refused by it, or the work found under way
// before a step); an empty function removes it.  None in the program.
void SetAbsenceWorkerFolderWorkHook(std::function<void()> hook);
