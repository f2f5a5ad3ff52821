// The annual tax data of an employee: what the annual income-tax
// equalisation, the annual statements and the yearly reports take from the
// payroll engine for a period of months.  Collected month by month from the
// payslips of the employee's record and of his second record, with the tax
// reliefs of his payroll data and the incomes from other employers, then
// capped as the income-tax law caps donations and voluntary insurance.
//
// The collection reads the engine state and the month archives; it runs on
// the main thread and takes the engine lock (engine_state.h) itself.
#pragma once

#include <cstdint>
#include <span>

#include "payroll/engine/income_tax.h"
#include "payroll/engine/payslip.h"
#include "payroll/engine/tax_reliefs.h"

// An employee's own figures over a period (the equalisation keeps them as a
// block of 169 bytes; the comments give each figure's offset there).
struct AnnualTaxData {
  double taxableIncome = 0;              // 0: sum group 2, with corrections 10300, 10315, 10320
  double taxBase = 0;                    // 8: the payslips' tax bases, likewise
  double insurableGross = 0;             // 16: SumInsurableGross
  double seniorityPay = 0;               // 24: accruals 10005
  double contributions1 = 0;             // 32: 14100, 14105, 14110, 14125
  double contributions2 = 0;             // 40: 14120, 14135
  double contributions3 = 0;             // 48: 14115, 14130, 14155
  double withheldTax = 0;                // 56: 14000, 14001
  double equalisationDeductions = 0;     // 64: 14400 of December payslips
  double refundedChildTax = 0;           // 72: 14403
  double voluntaryClass2 = 0;            // 80: deductions of deduction class 2
  double voluntaryClass4 = 0;            // 88
  double voluntaryClass5 = 0;            // 96
  double voluntaryClass3 = 0;            // 104
  double donations5 = 0;                 // 112: 14205
  double donations15 = 0;                // 120: 14207
  double donations50 = 0;                // 128: 14210
  std::uint8_t reducedCapacity = 0;      // 136: 1 when a collected month had it
  double reducedCapacityReliefUsed = 0;  // 137
  double reducedCapacityTaxEffect = 0;   // 145
  double cappedVoluntaryA = 0;           // 153: classes 2 and 4, capped month by month
  double cappedVoluntaryB = 0;           // 161: classes 3 and 5, likewise

  bool operator==(const AnnualTaxData&) const = default;
};

// The annual figures after the caps.
struct AnnualTaxReliefs {
  double income = 0;      // income after contributions
  double donations5 = 0;  // each kind of donation after its own cap
  double donations15 = 0;
  double donations50 = 0;
  double donations = 0;   // the three after their common cap
  double voluntaryA = 0;  // voluntary insurance of classes 2 and 4 after its cap
  double voluntaryB = 0;  // of classes 3 and 5
  double taxBase = 0;     // the annual tax base after the reliefs

  bool operator==(const AnnualTaxReliefs&) const = default;
};

// One employee's entry of the annual equalisation (311 bytes there).
struct TaxEqualisationEntry {
  std::uint32_t employeeId = 0;  // 0
  std::uint8_t leftCompany = 0;  // 4
  std::uint8_t excluded = 0;     // 5
  double annualTaxBase = 0;      // 6
  double annualTax = 0;          // 14
  AnnualTaxData data;            // 22
  TaxReliefs reliefs;            // 191
};

// ---- reliefs -------------------------------------------------------------------------

// FillTaxReliefs from the employee's live SalData record; all zero when he
// has none.
void GetTaxReliefs(std::uint32_t recordId, TaxReliefs& reliefs, int month, int year);
// Slots 13 and 14 become the sums over the months of the range (both ends
// included) whose SalData record (live for the engine month, else the
// corrected copy, else the archive) claims the child relief (field 101, bit
// value 4): the monthly reliefs for the counts of 1-20 of fields 14719 and
// 14723, in euro or in leva as asked.
void SumChildReliefsForPeriod(TaxReliefs& reliefs, std::uint32_t recordId, int fromMonth,
                              int fromYear, int toMonth, int toYear, bool euro);

// ---- collecting ----------------------------------------------------------------------

// The accrual-side items of the payslip that the catalogue knows and the
// engine does not generate: non-absence kinds in sum group 1, absences of
// calculation method 1, and from 2007 employer-paid sickness of kinds in
// group 1.
double SumInsurableGross(const PayrollRecord& payslip, int year);

// Adds one month's payslip to the figures; with corrections the accrual
// corrections and the correction deductions count as well.  The voluntary
// insurance of the month is capped at 10 % of its taxable income less its
// contributions (less the month's reduced-capacity relief when reduced), the
// relief used is the smaller of the relief and that income, and while the
// figures carry the reduced-capacity flag the month's tax without the relief
// less the tax withheld is added to the tax effect.
void AccumulateAnnualTaxData(AnnualTaxData& data, const PayrollRecord& payslip, int month, int year,
                             bool reduced, bool withCorrections);
// Adds the months of the range (both ends included) of the employee and of
// his second record, to the month after his leave date unless his payroll
// data say he is paid after leaving.  Corrected copies are read for every
// month but the last, and for the last one too with correctedLast; the first
// month brings its corrections with correctionsFirst.  Every payslip is
// taken in euro when euro is set, else in leva, converted where its month's
// currency differs.  A month without a payslip is left out.
void CollectAnnualTaxData(std::uint32_t recordId, AnnualTaxData& data, int fromMonth, int fromYear,
                          int toMonth, int toYear, bool correctedLast, bool correctionsFirst,
                          bool euro);
// The deductions 14400 of the months of the range (both ends included), each
// month's payslip read by LoadPayrollOfMonthCorrected with the flag.
double SumAnnualTaxEqualisation(std::uint32_t recordId, int fromMonth, int fromYear, int toMonth,
                                int toYear, bool withDecember);

// ---- capping -------------------------------------------------------------------------

// The income after contributions (with the other employers'), B = that less
// the reduced-capacity relief total, the donations capped at 5 %, 15 % and
// 50 % of B and together at 65 %, the voluntary insurance capped at 10 % of B
// for each of its two groups, and the tax base after them and the child
// reliefs and the pension-contribution sum; amounts below 0.01 are 0.
void CalcAnnualTaxReliefs(AnnualTaxReliefs& out, const TaxEqualisationEntry& entry,
                          double reducedCapacityReliefTotal);
// The same without flooring the income and the tax base: the entry's annual
// tax base, and its annual tax by the annual table (less the year's annual
// reduced-capacity relief when reduced).
void CalcAnnualTaxDue(TaxEqualisationEntry& entry, bool reduced,
                      std::span<const TaxBracket> annualTable, int year,
                      double reducedCapacityReliefTotal);
