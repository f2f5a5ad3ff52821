// The calculation of one payslip: an employee's Staff.dat record (table 1000)
// and SalData.dat record (table 10105) become the PayrollRecord of a month:
// salary, seniority bonus, the entered accruals and deductions, accruals
// priced by their payment kind's rule, absences, insurable income and
// contributions, income tax, posted corrections and the card transfer of the
// net pay.
//
// The calculation keeps no state between calls.  It reads the engine state
// and the live or archived tables of the month; every entry point here takes
// the engine lock (engine_state.h) for its whole run.  Missing records,
// fields or payment kinds make the affected items absent or 0; nothing is
// reported.
#pragma once

#include <cstdint>

#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"
#include "shared/records/table_ids.h"

// The bits of SalData field 101 (kSalDataFieldFlags).
inline constexpr std::uint8_t kSalDataCalcAfterLeaving = 1;  // field 101 bit 0
inline constexpr std::uint8_t kSalDataChildRelief = 4;       // field 101 bit 2
// The child reliefs count in the annual tax equalisation of the current year
// (8) and of the previous year (2).
inline constexpr std::uint8_t kSalDataEqualisationChildRelief = 8;
inline constexpr std::uint8_t kSalDataEqualisationChildReliefLastYear = 2;

// The second record that a main record names (field 1 exactly "1", field 2
// its RecordId), or 0.
std::uint32_t GetSecondRecordId(ConstRecordSpan staff);
// The main record that a second record names (field 1 exactly "2"), or 0.
std::uint32_t GetMainRecordId(ConstRecordSpan staff);

// Fills the payslip of the month from the records (the steps are in the
// source, in their order).  past: a month before the engine month, whose
// payroll master correction is added.
void CalcEmployeeMonth(PayrollRecord& out, int month, int year, ConstRecordSpan staff,
                       ConstRecordSpan salData, bool past);
// For a past month first that month's payment kinds, then CalcEmployeeMonth,
// then the current kinds again; a caller that put that month's kinds in force
// itself keeps them.
void RunMonthCalculation(PayrollRecord& out, int month, int year, ConstRecordSpan staff,
                         ConstRecordSpan salData, bool past);
// The current-month payslip of the record's employee (out.employeeId set by
// the caller) from the live tables, with the joint calculation of an
// employee's two records.  When the joint calculation changed the other
// record's stored payslip of a second record's main record, that one is
// written back.
void BuildPayslip(PayrollRecord& out, int month, int year);
// Payroll.dat lies in a data folder the program may not write: the payslips
// the calculation makes are held in memory only.
bool PayslipsKeptInMemory();
// Puts a payslip record the calculation made into Payroll.dat, as an update
// of the stored record as the calculation read it (TableUpdateRecord over
// `stored`) or as a store without a base (TableWriteRecord): the calculated
// payslip replaces the stored one whole, made from the tables as they are.
// In the pass's batch a payslip another program changed since the step read
// it is left to it, and a step during which a table was loaded again is
// made again, so the whole payslip never goes over another's.  While
// PayslipsKeptInMemory, the table takes it without saving: the program
// shows the payslips it calculated, and no file is written.
void StoreCalculatedPayslip(RecordSpan record, bool update, ConstRecordSpan stored = {});
// A past month's payslip from the month's records, with the joint
// calculation against the linked record's archived payslip; returns 0.
int CalcArchivedMonthPayslip(PayrollRecord& out, int month, int year, ConstRecordSpan staff,
                             ConstRecordSpan salData);
// The totals of a payslip whose items were changed by hand: total accruals
// and deductions as plain sums, the tax base (SumAccrualGroupNet of group 2)
// and the insurable income with the employee's live Staff record.
void RecalcPayslipTotals(PayrollRecord& record, int month, int year);
// Sum group 3 of the payslip's accruals without the absences, the items the
// engine generates and the life-insurance subsidy: the items that feed the
// holiday-pay base before the absences are booked.
double PayslipHolidayBase(const PayrollRecord& record, int month, int year);
// The totals of a closed month's payslip whose items were changed by hand
// (original: the payslip as it was): as RecalcPayslipTotals with the
// month-close Staff record given (an empty span for none); the holiday-pay
// base is the original's, moved by what the changed items add to or take
// from group 3 (the calculation took it before the absences shortened the
// salary, so it cannot be summed from the items afresh).
void RecalcArchivedPayslipTotals(PayrollRecord& record, const PayrollRecord& original, int month,
                                 int year, ConstRecordSpan staff);

// Removes the card-transfer deductions and the deductions below 0.01, sums
// the totals, and with the card-transfer option on and a bank that has a
// card-transfer code books a net pay of at least 0.01 as that deduction,
// the total deductions then equal to the total accruals.
void FinishPayslip(PayrollRecord& record, int bank);
// BankData.dat (table 10410) field 105 of the employee, or field 100 when
// 105 is 0.
int GetEmployeeCardBank(std::uint32_t employeeId);
// The card-transfer deduction of a bank number of the bank catalogue (1-27);
// 0 for any other number.
std::uint16_t CardTransferCodeOfBank(int bank);

// The extra-pay accruals of the month's ExtraPay.cfg row: an advance bit adds
// the pair's deduction with the accrual's amount; a clear paid bit removes
// the accrual.
void ApplyExtraPayMonth(PayrollRecord& record, int month, int year);
// The deductions 14013 and 14028 of the one-off payments (10190 and 10325,
// 10195 and 10330) that the extra payments store says were paid as an
// advance and are deducted in this month.
void AddExtraPaymentAdvances(PayrollRecord& record, int month, int year);
