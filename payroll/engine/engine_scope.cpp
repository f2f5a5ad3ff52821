#include "payroll/engine/engine_scope.h"

#include "payroll/engine/engine_state.h"
#include "payroll/engine/extra_pay.h"
#include "payroll/engine/extra_payments.h"
#include "payroll/engine/holiday_bases.h"
#include "payroll/engine/master_corrections.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/other_employers.h"
#include "payroll/engine/recalc.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/staff_absence_files.h"

namespace {

void TakeDown() {
  StopRecalcThread();
  CloseExtraPayments();
  StopFollowingStaffAbsenceFiles();
  CloseAbsencesTable();
  CloseStaffCalendarsTable();
  CloseStaffHolidayBases();
  FreeOtherEmployersTable();
  FreePayrollEngine();
  FreeExtraPayRows();
  SetEngineMonth(0, 0);
  SetCalcOptions(0, 0, 0);
  SetMasterCorrectionsMessageSink({});
  SetArchiveWriteFailureSink({});
}

}  // namespace

PayrollEngineScope::PayrollEngineScope() {
  TakeDown();
}

PayrollEngineScope::~PayrollEngineScope() {
  End();
}

void PayrollEngineScope::End() {
  if (ended_) return;
  ended_ = true;
  TakeDown();
}
