// Insurable income, contributions and the tax base of a payslip.
//
// Two regimes: up to December 2022 the insurable income and the tax base
// come from sum groups and simple caps; from January 2023 a ContributionCalc
// of the employee and month applies the income insured with other employers,
// the tax reliefs and their caps.  The same functions serve the joint
// payslips of an employee's two records, the month close and the payslip
// screen.
//
// The functions read the payment-kind catalogue, the statutory amounts and
// the work calendar: a calculation calls them under the engine lock
// (engine_state.h).  Missing Staff, SalData or employer data yield zeros.
#pragma once

#include <array>
#include <cstdint>

#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"

// The deductions that lower the tax base as donations.
inline constexpr std::array<std::uint16_t, 3> kDonationCodes = {14205, 14207, 14210};

// The contribution and tax computation of one employee and month (from 2023).
struct ContributionCalc {
  std::uint32_t employeeId = 0;
  std::uint8_t month = 0;
  std::uint16_t year = 0;
  double taxableIncome = 0;       // the group-2 accruals (plain sum, non-generated items)
  double insurableAccruals = 0;   // the group-4 accruals
  double maxInsurableIncome = 0;  // GetMaxInsurableIncome of the month
  std::uint8_t dailyHours = 0;    // Staff field 290; 8 when absent, 0 or above 8
  std::int32_t workedDays = 0;    // CountWorkedDays
  std::int32_t hireDay = 0, hireMonth = 0, hireYear = 0;  // field 364, else 1.1. of the year before
  std::int32_t leaveDay = 0, leaveMonth = 0,
               leaveYear = 0;     // field 365, else 31.12. of the year after
  double minInsurableIncome = 0;  // GetMinInsurableIncome
  double proratedMinimum = 0;     // the minimum for the worked days; 0 unless above 0.01
  double insurableIncome = 0;     // result
  double insuredElsewhere = 0;    // SalData field 10200; 0 below 0.01
  double contributions = 0;       // the deductions of tax reduction 1
  std::uint8_t reducedCapacity = 0;
  double reducedCapacityRelief = 0;
  std::uint8_t childReliefClaimed = 0;
  double childRelief = 0;
  double cappedReductionsA = 0;                        // the deductions of tax reduction 2 or 4
  double cappedReductionsB = 0;                        // the deductions of tax reduction 3 or 5
  double donation1 = 0, donation2 = 0, donation3 = 0;  // deductions 14205, 14207, 14210
  double donationsTotal = 0;
  double reliefShown = 0;  // shown on the payslip screen
  double taxBase = 0;      // result
  double incomeTax = 0;    // the payslip's deduction 14000
};

// ---- minimum insurable income ---------------------------------------------------------

// By the employer's table: the employer record (Staff field 310) whose field
// 100 reads 99 gives the minimum wage of the month; otherwise its field 1000
// + g for the employee's group g (Staff field 260, nonzero), rounded, when at
// least 0.01.  Missing links give 0.
double GetEmployerMinInsurableIncome(ConstRecordSpan staff, int month, int year);
// While one is open on a thread, GetEmployerMinInsurableIncome keeps what it
// found for each employer, group and month, instead of reading the
// employers table for every employee: for a step of the background pass,
// under the engine lock; the next step reads the table afresh.  Scopes nest.
class EmployerMinimumsScope {
 public:
  EmployerMinimumsScope();
  ~EmployerMinimumsScope();
  EmployerMinimumsScope(const EmployerMinimumsScope&) = delete;
  EmployerMinimumsScope& operator=(const EmployerMinimumsScope&) = delete;
};
// The above scaled to the employee's daily hours, or 0 below 0.01.
double GetMinInsurableIncome(ConstRecordSpan staff, int month, int year);

// ---- sum groups -------------------------------------------------------------------------

// RoundMoney of the amounts of the payslip's non-generated accruals (and
// absences) in the sum group; group 8 by its rule up to 2022
// (SumGroupEightOld); 0 for group 0 or an unknown group.
double SumAccrualGroup(int group, const PayrollRecord& payslip, int month, int year);
// For group 2 the tax base by the rule before 2023; any other group
// SumAccrualGroup.  That tax base: G = group 2, and over the non-generated
// deductions the catalogue knows C = those of tax reduction 1, A = of 2 and
// 4, B = of 3 and 5; with N = G - C it is N - min(A, 10 % of N) - min(B,
// 10 % of N), rounded, and 0 when negative.
double SumAccrualGroupNet(int group, const PayrollRecord& payslip, int month, int year);
// Group 8 up to 2022: for every non-generated accrual in the group the
// minimum income of the self-insured x quantity / (2 x working days),
// rounded; 0 in a month without working days.
double SumGroupEightOld(const PayrollRecord& payslip, int month, int year);
// Group 8 from 2023: the same with the monthly amount scaled to the daily
// hours of the Staff record when one is given; 0 in a month without working
// days and when the result is below 0.01.
double SumGroupEight(const PayrollRecord& payslip, ConstRecordSpan staff, int month, int year);
// Plain sum of the deductions 14100, 14105, 14110, 14115, 14120, 14125,
// 14130, 14135 and 14155 whose kind is a deduction.
double SumEmployeeContributions(const PayrollRecord& payslip);

// ---- insurable income -------------------------------------------------------------------

// a below 0.01: 0; above a maximum of at least 0.01: the maximum; below the
// minimum for the worked days (ProrateByDays, when that is at least 0.01):
// that minimum; else a.
double ClampInsurableIncome(double amount, double minimum, double maximum, int workedDays,
                            int workingDays);
// ClampInsurableIncome of the group-4 sum when that is at least 0.01, else 0.
double CalcInsurableIncome(const PayrollRecord& payslip, double minimum, double maximum,
                           int workedDays, int workingDays, int month, int year);

// ---- the computation from 2023 ----------------------------------------------------------

// Zeroes it and sets the key.
void InitContributionCalc(ContributionCalc& calc, std::uint32_t employeeId, int month, int year);
// The sums of the payslip: taxable income and insurable accruals; income tax,
// donations, contributions and capped reductions from the deductions; the
// insurable income (the insurable accruals), a first tax base (taxable
// income - contributions, 0 below 0.01) and the relief shown.
void SumContributionBases(ContributionCalc& calc, const PayrollRecord& payslip);
// SumContributionBases plus the employee's data from Staff and SalData.
void FillContributionCalc(ContributionCalc& calc, const PayrollRecord& payslip,
                          ConstRecordSpan staff, ConstRecordSpan salData);
// The reduced-capacity and child reliefs by their flags, then a first tax
// base with every relief and reduction (not capped here).
void ApplyTaxReliefs(ContributionCalc& calc, ConstRecordSpan staff, ConstRecordSpan salData);
// The insurable income within the maximum and the minimum together with the
// income insured elsewhere, the caps of the reductions (A and B 10 % each)
// and donations (5 %, 15 %, 50 %, together 65 %) of R = taxable income -
// contributions - reduced-capacity relief, and the final tax base.
void FinishContributionCalc(ContributionCalc& calc, ConstRecordSpan salData);
// Reduced-capacity relief + child relief + A + B + donations total.
double SumTaxReliefs(const ContributionCalc& calc);
// The smaller of SumTaxReliefs and taxable income - contributions.
double GetAppliedTaxReliefs(const ContributionCalc& calc);
// InitContributionCalc, FillContributionCalc, ApplyTaxReliefs and
// FinishContributionCalc for the payslip's employee: what the payslip
// calculation builds for the insurable income and again for the tax base.
void RunContributionCalc(ContributionCalc& calc, const PayrollRecord& payslip,
                         ConstRecordSpan staff, ConstRecordSpan salData, int month, int year);

// ---- the payslip's insurable income and contributions ---------------------------------

// The payslip's insurable income: CalcInsurableIncome with the employee's
// minimum, the month's maximum, the worked and the working days; from 2023
// the insurable income of RunContributionCalc instead.
void CalcPayslipInsurableIncome(PayrollRecord& payslip, ConstRecordSpan staff,
                                ConstRecordSpan salData, int month, int year);
// Prices the contribution deductions after the insurable income is known;
// each deduction's entered percent is its amount until then.  Method 2: the
// percent of the salary (0 for a salary below 0.01 or a percent below
// 0.001).  Method 1 with a base sum group s: the percent of the holiday-pay
// base (s = 3), the insurable income (4), group 5 (5), group 8 (8) or group s
// otherwise, groups 5 and 8 (from 2023) cut so that insurable income + base
// stays within the maximum; 0 for a base not above 0.  Both keep the percent
// as the quantity; other deductions keep their amounts.
void PriceContributionDeductions(PayrollRecord& payslip, double salary, ConstRecordSpan staff,
                                 int month, int year);
// After the insurable income changed: every method-1 deduction on base group
// 4, and from 2023 on group 8 (cut as above), gets the percent in its
// quantity of the new base.
void RepriceContributionDeductions(PayrollRecord& payslip, int month, int year,
                                   ConstRecordSpan staff);
