// The sums behind the income and tax notice: one employee's taxable income,
// compulsory contributions and tax withheld over a range of months of one
// year, with what the notice's reliefs need (reduced working capacity,
// voluntary insurance, donations) and the annual equalisation.  They come
// from the payslips of the employee and of his linked second contract, each
// month brought into the notice's currency, corrected for the correction
// items posted around the period and for the spread of an extra payment.
#pragma once

#include <cstdint>

#include "payroll/engine/payslip.h"

struct TaxNoticeSums {
  double income = 0;         // taxable accruals
  double contributions = 0;  // compulsory contribution deductions
  double tax = 0;            // deduction 14000
  std::uint8_t reducedCapacity = 0;
  double reducedCapacityRelief = 0;
  double voluntaryA = 0;    // deductions of deduction class 2 or 4
  double voluntaryB = 0;    // of class 3 or 5
  double donations5 = 0;    // 14205
  double donations15 = 0;   // 14207
  double donations50 = 0;   // 14210
  double equalisation = 0;  // 14400 of December

  bool operator==(const TaxNoticeSums&) const = default;
};

// Zeroes the sums and fills them for the employee and the range in the
// notice's currency: the payslips (the corrected copies first), the change
// the spread of an extra payment makes, and less the corrections of the
// month after the range that belong to it.
void UpdateNoticeSums(TaxNoticeSums& sums, std::uint32_t employee, int firstMonth, int firstYear,
                      int lastMonth, int lastYear, bool euro);
// Adds the employee's payslips of the range, and his linked record's of the
// months whose Staff record names it; months after the month he left count
// only when SalData field 101 says so.  Nothing for employee 0.
void SumTaxNoticeAmounts(std::uint32_t employee, TaxNoticeSums& sums, int firstMonth, int firstYear,
                         int lastMonth, int lastYear, bool euro);
// Adds one payslip of the month (already in the notice's currency); the
// correction items count only in the first month of the range.
void AddPayslipToNoticeSums(TaxNoticeSums& sums, const PayrollRecord& payslip, int month, int year,
                            bool reducedCapacityMonth, bool firstMonth, bool euro);
// Takes out the corrections that the payslip of the month (the archived
// one, the live one in the current month) posts for the months before it.
void SubtractNextMonthNoticeCorrections(std::uint32_t employee, int month, int year,
                                        TaxNoticeSums& sums, bool euro);
