// The tax reliefs of an employee that the yearly statements, the income
// certificates and the annual tax equalisation need besides the payslips:
// the donations, the children and the pension-contribution sum entered in the
// employee's payroll data (SalData, table 10105), and the other employers'
// totals (other_employers.h).  Also the sum of a payslip's accrual
// corrections that those computations add back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"

// SalData fields of the reliefs; texts as the employee editor stores them.
inline constexpr std::int16_t kSalDataFieldDonations5 = 14716;
inline constexpr std::int16_t kSalDataFieldDonations50 = 14717;
inline constexpr std::int16_t kSalDataFieldDonations15 = 14718;
inline constexpr std::int16_t kSalDataFieldChildren = 14719;
inline constexpr std::int16_t kSalDataFieldPensionContributions = 14720;
inline constexpr std::int16_t kSalDataFieldDisabledChildren = 14723;

// Fifteen amounts in this order (slot n is the n-th member, counted from 1;
// the equalisation keeps them as 15 doubles, 120 bytes).  Slots 1-9 are the
// other employers' totals and further amounts of the equalisation, 10-15 come
// from the payroll data.
struct TaxReliefs {
  double otherTaxableIncome = 0;          // 1
  double otherAdvanceTax = 0;             // 2
  double otherContributions = 0;          // 3: mandatory contributions
  double furtherContributions1 = 0;       // 4
  double furtherContributions2 = 0;       // 5
  double otherVoluntaryInsurance = 0;     // 6
  double furtherVoluntaryInsurance = 0;   // 7
  double otherHealthLifeInsurance = 0;    // 8: voluntary health and life insurance
  double furtherHealthLifeInsurance = 0;  // 9
  double donations5 = 0;                  // 10: donations at 5 %, field 14716
  double donations15 = 0;                 // 11: donations at 15 %, field 14718
  double donations50 = 0;                 // 12: donations at 50 %, field 14717
  double childRelief = 0;                 // 13: for the children of field 14719
  double disabledChildrenRelief = 0;      // 14: for the children of field 14723
  double pensionContributions = 0;        // 15: field 14720

  bool operator==(const TaxReliefs&) const = default;
};

// The field read as a decimal number of at most 63 characters; 0 when the
// field is absent or the number is below 0.01.
double ReadAmountField(ConstRecordSpan record, std::int16_t tag);
// The field as an integer when it is a valid whole number, else 0.
int ReadCountField(ConstRecordSpan record, std::int16_t tag);
// Stores an amount of at least 0.01 with two decimals; removes the field
// otherwise (negative amounts too).  Returns the record's used length.
std::size_t SetAmountField(RecordSpan record, std::size_t limit, double amount, std::int16_t tag);

// The reliefs of a SalData record for the month: slots 1-9 zero, the
// donations and the pension-contribution sum as read by ReadAmountField, and
// the monthly child reliefs for counts of 1-20 in the month's currency (the
// engine month's when day 1 of the month is no valid date).
void FillTaxReliefs(TaxReliefs& reliefs, ConstRecordSpan salData, int month, int year);

// The sum of the payslip's accruals 10300, 10315 and 10320.
double SumAccrualCorrections(const PayrollRecord& payslip);
