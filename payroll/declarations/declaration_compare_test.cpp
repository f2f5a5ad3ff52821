/*
 * Checks the declaration-1 side of the comparison against figures worked out by hand. The first
 * test feeds single records straight to ContributionsFromDeclaration1 and pins down the rounding;
 * the second goes through ComputeDeclaration1Totals with the fixture's employees and covers
 * linking, capping and a month with no record.
 */
#include "payroll/declarations/declaration_compare.h"

#include <gtest/gtest.h>

#include "payroll/declarations/declaration_fixture.h"
#include "payroll/engine/statutory.h"

namespace {

struct WorkedCase {
  const char* what;
  std::vector<std::pair<std::size_t, double>> fields;
  InsuranceTotals expected;
};

// Each contribution is rounded by itself before the sums.
TEST(ContributionsFromDeclaration1, WorkedTable) {
  // In the ordinary month slot 0 is 123.30 + 98.70 + 6.00 = 228.00. In the half-cent case 0.5 % of
  // 1 is 0.005, rounded to 0.01 for each part, so two parts give 0.02 where rounding the sum would
  // give 0.01. In the health case 32.00 on 400.01 and 4.00 on 50 make 36.00, and the rate 0.0004
  // becomes 0 before it meets the gross pay.
  const std::vector<WorkedCase> cases{
      {"an ordinary month",
       {{decl::kInsurableIncome, 1500},
        {decl::kStateInsuranceRateEmployer, 8.22},
        {decl::kStateInsuranceRateEmployee, 6.58},
        {decl::kAccidentFundRate, 0.4},
        {decl::kUniversalFundRateEmployer, 2.8},
        {decl::kUniversalFundRateEmployee, 2.2},
        {decl::kHealthRateEmployer, 4.8},
        {decl::kHealthRateEmployee, 3.2},
        {decl::kGrossPay, 1600},
        {decl::kGuaranteeFundRate, 0.1},
        {decl::kMonthlyTax, 150}},
       {228.00, 0, 75.00, 0, 120.00, 1.60, 150.00, 0, 0}},
      {"half cents rounded part by part",
       {{decl::kSocialExpenses, 1},
        {decl::kSocialPensionRateEmployer, 0.5},
        {decl::kSocialPensionRateEmployee, 0.5},
        {decl::kUniversalFundRateEmployer, 0.5},
        {decl::kUniversalFundRateEmployee, 0.5}},
       {0.02, 0, 0.02, 0, 0, 0, 0, 0, 0}},
      {"social expenses join the pension and health bases",
       {{decl::kInsurableIncome, 1000},
        {decl::kSocialExpenses, 200},
        {decl::kStateInsuranceRateEmployer, 10},
        {decl::kTeachersFundRate, 4.3},
        {decl::kUniversalFundRateEmployer, 1},
        {decl::kHealthRateEmployee, 2}},
       {100.00, 43.00, 12.00, 0, 24.00, 0, 0, 0, 0}},
      {"health incomes, unpaid leave and a rate beyond three decimals",
       {{decl::kHealthIncome, 300.004},
        {decl::kChildCareIncome, 100.006},
        {decl::kBenefitHealthRate, 8},
        {decl::kUnpaidLeaveHealthIncome, 50},
        {decl::kUnpaidLeaveHealthRate, 8},
        {decl::kGuaranteeFundRate, 0.0004},
        {decl::kGrossPay, 5000},
        {decl::kMonthlyTax, 12.345}},
       {0, 0, 0, 0, 36.00, 0, 12.35, 0, 0}},
      {"nothing stored", {}, {}},
  };
  for (const WorkedCase& c : cases) {
    Declaration1Record record;
    for (auto [offset, value] : c.fields) SetDeclarationAmount(record, offset, value);
    InsuranceTotals totals;
    // Starts from a non-zero fill so that a slot the function failed to clear, such as the
    // unassigned slot 3, would show up.
    totals.fill(7);
    ContributionsFromDeclaration1(totals, record);
    for (std::size_t slot = 0; slot < totals.size(); ++slot)
      EXPECT_NEAR(totals[slot], c.expected[slot], 1e-9) << c.what << ", slot " << slot;
  }
  // 8.2244 shortens to 8.224 and gives 8.22, while 8.2249 becomes 8.225 and rounds up to 8.23.
  EXPECT_DOUBLE_EQ(ContributionAtRate(8.2244, 100), 8.22);
  EXPECT_DOUBLE_EQ(ContributionAtRate(8.2249, 100), 8.23);  // 8.225 %
  EXPECT_DOUBLE_EQ(ContributionAtRate(0.5, 1), 0.01);
}

class Declaration1Totals : public DeclarationCompany {};

// The pair earns 1500 and 1000 in May 2024: joined, capped at the month's
// maximum of 2000 and counted on the smaller RecordId only.
TEST_F(Declaration1Totals, ALinkedPairCountsOnceOnTheSmallerRecordId) {
  MarkMay(2024);
  // The expected figures rest on this maximum: 2000 at 15.2 % in all gives 304.00, whereas the
  // uncapped 2500 would give 380.00.
  ASSERT_DOUBLE_EQ(GetMaxInsurableIncome(5, 2024), 2000);
  const InsuranceTotals first = ComputeDeclaration1Totals(kFirstOfPair, 5, 2024);
  // Only the insurable income is capped here: slot 5 still follows from the joined gross pay of
  // 2700, and the tax is the sum for both records.
  const InsuranceTotals expected{304.00, 0, 100.00, 0, 160.00, 2.70, 250.00, 0, 0};
  for (std::size_t slot = 0; slot < first.size(); ++slot)
    EXPECT_NEAR(first[slot], expected[slot], 1e-9) << slot;
  EXPECT_EQ(ComputeDeclaration1Totals(kSecondOfPair, 5, 2024), InsuranceTotals{});
  // A single employee: his own record.
  const InsuranceTotals plain = ComputeDeclaration1Totals(kPlain, 5, 2024);
  EXPECT_NEAR(plain[0], 228.00, 1e-9);
  EXPECT_NEAR(plain[kTotalsIncomeTax], 150.00, 1e-9);
  // A month without a stored record counts nothing.
  EXPECT_EQ(ComputeDeclaration1Totals(kPlain, 4, 2024), InsuranceTotals{});
}

}  // namespace
