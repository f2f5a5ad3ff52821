// Joint payslips of an employee's two records.  An employee may hold two
// Staff.dat records at once (two contracts): a main record whose field 1 is
// '1' and a second record whose field 1 is '2', each naming the other's
// RecordId in field 2.  Each record gets its own payslip, but the two
// payslips of a month share one maximum and one minimum insurable income,
// one reduced-capacity relief and one set of capped tax reliefs: after both
// are calculated on their own, the functions here adjust their insurable
// incomes, contribution deductions, tax bases and income tax.
//
// They read the engine state; the callers hold the engine lock.
#pragma once

#include "payroll/engine/contributions.h"
#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"

// Adjusts both payslips of the month, M being the main record's and S the
// second record's: from 2023 by their contribution computations, up to 2022
// by the older rules; the changed flags say which payslip changed.  Both are
// finished with the bank at the end.  The reduced-capacity flag is not used.
void CalcJointPayslips(PayrollRecord& main, PayrollRecord& second, ConstRecordSpan mainStaff,
                       ConstRecordSpan mainSalData, ConstRecordSpan secondStaff,
                       ConstRecordSpan secondSalData, int month, int year, int bank, bool reduced,
                       bool& mainChanged, bool& secondChanged);

// Removes every deduction 14000 and 14001; true when one was removed.
bool RemoveTaxDeductions(PayrollRecord& record);
// After the payslip's insurable income was changed: its contribution
// deductions repriced, its tax base (SumAccrualGroupNet of group 2) and
// income tax anew, then finished with the employee's card bank.
void RecalcTaxAfterInsurable(PayrollRecord& record, int month, int year, ConstRecordSpan staff);

// A past month up to 2022: the payslip P being calculated against the linked
// record's archived payslip L, which is not changed.
void JointPayslipsArchivedOld(PayrollRecord& payslip, const PayrollRecord& linked,
                              ConstRecordSpan staff, ConstRecordSpan linkedStaff, int month,
                              int year, int bank);
// A past month from 2023: only P's insurable income and tax change.
void JointPayslipsArchivedNew(PayrollRecord& payslip, ConstRecordSpan staff,
                              ConstRecordSpan salData, const PayrollRecord& linked,
                              ConstRecordSpan linkedStaff, ConstRecordSpan linkedSalData, int month,
                              int year, bool reduced, int bank);

// The shared insurable income of the two computations (A the main record's):
// the maximum, then the minimum of the pair.
void JointInsurableIncome(ContributionCalc& a, ContributionCalc& b);
// The tax bases of the pair: the reliefs shared and capped on the pair.
void JointTaxBase(ContributionCalc& a, ContributionCalc& b);
// Caps the reductions and donations of the pair in proportion to each one's
// amount.
void JointReliefCaps(ContributionCalc& a, ContributionCalc& b);
