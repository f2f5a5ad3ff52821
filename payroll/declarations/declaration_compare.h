// The comparison of declarations 1 and 6 for one employee and month: the
// contributions and the income tax of declaration 6 counted from the
// payslips, against the same figures following from the rates and incomes
// of the month's declaration-1 record.  A linked pair of Staff records is
// counted once, on the smaller RecordId, on both sides.
#pragma once

#include <cstdint>

#include "payroll/declarations/declaration_records.h"
#include "payroll/reports/recap/contribution_rows.h"

// The employee's deductions (employeeTotals) and the employer's
// contributions (employerTotals) of the month; with an employer filter (not
// 0) only when the month's Staff record is of that employer.  Zeros for an
// insured kind 12 or 250, for missing records and for the larger RecordId
// of a linked pair.
void ComputeDeclaration6Totals(std::uint32_t employee, std::uint32_t employer, int month, int year,
                               bool includeCorrections, bool useCorrected,
                               InsuranceTotals& employeeTotals, InsuranceTotals& employerTotals);
// The contributions and the tax of the month's declaration-1 record (the
// current month's built unless edited by hand), joined with the linked
// record's and capped at the month's maximum insurable income.
InsuranceTotals ComputeDeclaration1Totals(std::uint32_t employee, int month, int year);
// RoundMoney(rate with three decimals x base x 0.01).
double ContributionAtRate(double rate, double base);
// Slots 0, 1, 2, 4, 5 and 6 from the record's incomes and rates, each
// contribution rounded by itself.
void ContributionsFromDeclaration1(InsuranceTotals& totals, const Declaration1Record& record);
