/*
 * Works out one employee-month's contributions and tax by two routes, so that the results can be
 * set side by side. One route takes payslip rows, adds recap corrections and turns the rows into
 * the employer's fund amounts. The other takes a declaration record, joins and caps a linked one,
 * and applies the record's own rates to its incomes. Both clear their totals first, so a month
 * that yields nothing comes out as zeros.
 */
#include "payroll/declarations/declaration_compare.h"

#include "payroll/declarations/declaration_build.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/money.h"
#include "payroll/engine/statutory.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"

namespace {

double Amount(const Declaration1Record& record, std::size_t offset) {
  return RoundMoney(DeclarationAmount(record, offset));
}

// Left unrounded, unlike the amounts: ContributionAtRate keeps three decimals, and rounding to
// cents here would turn a rate of 8.225 into 8.23.
double Rate(const Declaration1Record& record, std::size_t offset) {
  return DeclarationAmount(record, offset);
}

bool IsCurrentMonth(int month, int year) {
  return month == GetEngineMonth() && year == GetEngineYear();
}

}  // namespace

void ComputeDeclaration6Totals(std::uint32_t employee, std::uint32_t employer, int month, int year,
                               bool includeCorrections, bool useCorrected,
                               InsuranceTotals& employeeTotals, InsuranceTotals& employerTotals) {
  employeeTotals.fill(0);
  employerTotals.fill(0);
  ContributionRows rows;
  if (!ComputeEmployeeContributionRows(employee, employer, month, year, includeCorrections,
                                       useCorrected, employeeTotals, rows, true)) {
    // Cleared again because the call above was handed these totals and may have filled part of
    // them before failing.
    employeeTotals.fill(0);
    return;
  }
  if (includeCorrections) {
    // Corrections go into the rows only, so they reach employerTotals through AddFundContributions
    // below and leave employeeTotals as they are.
    AddRecapCorrections(rows, employee, month, year);
    PayrollRecord payslip;
    RecordBuffer staff{}, salData{};
    if (LoadEmployeeMonthRecords(employee, month, year, payslip, staff, salData, useCorrected)) {
      const auto linked = std::uint32_t(GetFieldInt(staff, kStaffFieldLinkedRecord, 4));
      if (linked != 0) AddRecapCorrections(rows, linked, month, year);
    }
  }
  AddFundContributions(rows, employerTotals);
}

InsuranceTotals ComputeDeclaration1Totals(std::uint32_t employee, int month, int year) {
  InsuranceTotals totals{};
  Declaration1Record record, linkedRecord;
  std::uint32_t linked = 0;
  if (IsCurrentMonth(month, year)) {
    GetOrBuildDeclarationRecord(employee, month, year, record);
    linked = std::uint32_t(TableGetFieldInt(kTableStaff, employee, kStaffFieldLinkedRecord, 4));
    // A link to a missing or deleted record is dropped; otherwise an employee with the larger
    // RecordId would return zeros although nobody else carries the month.
    if (linked != 0 &&
        (TableIndexOfId(kTableStaff, linked) < 0 || TableIsDeleted(kTableStaff, linked)))
      linked = 0;
    if (linked != 0) GetOrBuildDeclarationRecord(linked, month, year, linkedRecord);
  } else {
    // A month not stored reads as the default record, whose amounts are 0.
    (void)GetDeclarationRecord(employee, month, year, record);
    linked = GetArchivedLinkedStaffId(employee, month, year);
    if (linked != 0) (void)GetDeclarationRecord(linked, month, year, linkedRecord);
  }
  if (linked != 0) {
    if (employee > linked) return totals;
    // Joining must come before capping: incomes of 1500 and 1000 each stay under a maximum of
    // 2000, but their sum of 2500 does not.
    AddLinkedDeclarationAmounts(record, linkedRecord);
    CapDeclarationIncome(record, GetMaxInsurableIncome(month, year));
  }
  ContributionsFromDeclaration1(totals, record);
  return totals;
}

double ContributionAtRate(double rate, double base) {
  return RoundMoney(RoundTo3Decimals(rate) * base * 0.01);
}

void ContributionsFromDeclaration1(InsuranceTotals& totals, const Declaration1Record& r) {
  totals.fill(0);
  const auto C = [&r](std::size_t rate, double base) {
    return ContributionAtRate(Rate(r, rate), base);
  };
  const double S = Amount(r, decl::kSocialExpenses);
  const double I = Amount(r, decl::kInsurableIncome);
  const double P = I + S;
  const double H = Amount(r, decl::kHealthIncome) + Amount(r, decl::kChildCareIncome);
  // Each product is rounded before it is added, so a slot can differ by a cent from the summed
  // rates applied once. Slot 3 is never assigned and keeps the 0 from fill.
  totals[0] = C(decl::kSocialPensionRateEmployer, S);
  totals[0] += C(decl::kSocialPensionRateEmployee, S);
  totals[0] += C(decl::kStateInsuranceRateEmployer, I);
  totals[0] += C(decl::kStateInsuranceRateEmployee, I);
  totals[0] += C(decl::kAccidentFundRate, I);
  totals[1] = C(decl::kTeachersFundRate, I);
  totals[2] = C(decl::kUniversalFundRateEmployer, P);
  totals[2] += C(decl::kUniversalFundRateEmployee, P);
  totals[4] = C(decl::kBenefitHealthRate, H);
  totals[4] += C(decl::kHealthRateEmployer, P);
  totals[4] += C(decl::kHealthRateEmployee, P);
  totals[4] += C(decl::kUnpaidLeaveHealthRate, Amount(r, decl::kUnpaidLeaveHealthIncome));
  totals[5] = C(decl::kGuaranteeFundRate, Amount(r, decl::kGrossPay));
  totals[kTotalsIncomeTax] = Amount(r, decl::kMonthlyTax);
}
