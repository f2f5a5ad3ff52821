// The lifetime of the payroll engine's state.  The engine keeps process-wide
// state (engine_state.h): the month and the calculation options, the tables
// InitPayrollEngine loads (the work calendar, the statutory amounts, the tax
// table, the payment-kind catalogue with its overlay of a past month and the
// extra-pay months), the recalculation thread, and the side files it reads
// (the extra payments, the absences and individual calendars of the staff,
// the holiday bases, the other employers' incomes) with the sinks that report
// their failures.  One PayrollEngineScope is alive while a program, a
// benchmark or a test calculates; its end is the one place where that state
// is taken down, in order:
//
//   1. the recalculation thread is stopped (within one employee's step);
//   2. the side files are closed;
//   3. the engine's tables and the extra-pay months are freed, the month
//      and the options go back to none, and the failure sinks are removed.
//
// The scope starts from nothing: what an earlier scope left is taken down
// first.  It ends before the table registry's scope
// (shared/records/registry_scope.h), whose tables the thread reads.
#pragma once

class PayrollEngineScope {
 public:
  PayrollEngineScope();
  ~PayrollEngineScope();
  PayrollEngineScope(const PayrollEngineScope&) = delete;
  PayrollEngineScope& operator=(const PayrollEngineScope&) = delete;

  // The end, ahead of the destructor (which then does nothing more).
  void End();

 private:
  bool ended_ = false;
};
