#include "payroll/engine/joint_payslips.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Side {
  std::uint32_t id;
  double accruals;
  double elsewhere = 0;
  double minimum = 0;  // prorated
  int hours = 8;
  int leaveDay = 31, leaveMonth = 12, leaveYear = 2026;
  int hireDay = 1, hireMonth = 1, hireYear = 2024;
};

ContributionCalc Calc(const Side& s, double maximum) {
  ContributionCalc c;
  c.employeeId = s.id;
  c.insurableAccruals = s.accruals;
  c.insuredElsewhere = s.elsewhere;
  c.maxInsurableIncome = maximum;
  c.proratedMinimum = s.minimum;
  c.minInsurableIncome = 1213.00;
  c.dailyHours = std::uint8_t(s.hours);
  c.hireDay = s.hireDay, c.hireMonth = s.hireMonth, c.hireYear = s.hireYear;
  c.leaveDay = s.leaveDay, c.leaveMonth = s.leaveMonth, c.leaveYear = s.leaveYear;
  return c;
}

TEST(JointPayslipsTest, TheInsurableIncomeOfThePairStaysWithinTheMaximumAndReachesTheMinimum) {
  struct Case {
    const char* what;
    Side a, b;
    double maximum;
    double insA, insB;
  };
  const std::vector<Case> cases = {
      {"the larger id keeps its own", {1, 3000}, {2, 2000}, 3750, 1750, 2000},
      {"the smaller id keeps its own", {3, 3000}, {2, 2000}, 3750, 3000, 750},
      {"one alone above the maximum", {1, 5000}, {2, 2000}, 4130, 4130, 0},
      {"the other alone above it", {1, 2000}, {2, 5000}, 4130, 0, 4130},
      {"both above it: the larger id", {1, 5000}, {2, 6000}, 4130, 0, 4130},
      {"insured elsewhere up to the maximum", {1, 3000, 3000}, {2, 2000, 2000}, 4130, 0, 0},
      {"elsewhere leaves room", {1, 3000, 1000}, {2, 2000}, 4130, 1130, 2000},
      {"periods apart: each its own minimum",
       {1, 100, 0, 500, 8, 15, 3, 2025},
       {2, 200, 0, 400, 8, 31, 12, 2026, 15, 3, 2025},
       4130,
       500,
       400},
      {"part-time together below: each its own minimum",
       {1, 100, 0, 500, 4},
       {2, 200, 0, 400, 4},
       4130,
       500,
       400},
      {"full-time together below: the smaller id fills up",
       {1, 100, 0, 500},
       {2, 200, 0, 500},
       4130,
       300,
       200},
      {"one above its minimum raises the other",
       {1, 600, 0, 500},
       {2, 100, 0, 800},
       4130,
       600,
       200},
      {"together at both minimums: nothing", {1, 300, 0, 500}, {2, 300, 0, 400}, 4130, 300, 300},
  };
  for (const Case& c : cases) {
    ContributionCalc a = Calc(c.a, c.maximum), b = Calc(c.b, c.maximum);
    JointInsurableIncome(a, b);
    EXPECT_DOUBLE_EQ(a.insurableIncome, c.insA) << c.what;
    EXPECT_DOUBLE_EQ(b.insurableIncome, c.insB) << c.what;
  }
}

TEST(JointPayslipsTest, CappedReliefsAreSharedInProportion) {
  ContributionCalc a, b;
  a.taxableIncome = 2500, b.taxableIncome = 1500;
  a.cappedReductionsA = 300, b.cappedReductionsA = 300;
  a.donation1 = 300, b.donation1 = 100;  // cap 5 % of 4000 = 200
  JointReliefCaps(a, b);
  EXPECT_DOUBLE_EQ(a.cappedReductionsA, 200);
  EXPECT_DOUBLE_EQ(b.cappedReductionsA, 200);
  EXPECT_DOUBLE_EQ(a.donation1, 150);
  EXPECT_DOUBLE_EQ(b.donation1, 50);
  EXPECT_DOUBLE_EQ(a.donationsTotal, 150);
  EXPECT_DOUBLE_EQ(b.donationsTotal, 50);
}

TEST(JointPayslipsTest, ReliefsComeOffTheBasesInTheirOrder) {
  // Both claim the reduced-capacity relief: only the larger base keeps it.
  ContributionCalc a, b;
  a.taxableIncome = 1000, b.taxableIncome = 800;
  a.reducedCapacityRelief = b.reducedCapacityRelief = 660;
  JointTaxBase(a, b);
  EXPECT_DOUBLE_EQ(a.taxBase, 340);
  EXPECT_DOUBLE_EQ(b.taxBase, 800);
  EXPECT_DOUBLE_EQ(b.reducedCapacityRelief, 0);

  // A relief larger than its own base takes the rest off the other base.
  ContributionCalc c, d;
  c.taxableIncome = 1000, d.taxableIncome = 800;
  c.childRelief = 1200;
  JointTaxBase(c, d);
  EXPECT_DOUBLE_EQ(c.taxBase, 0);
  EXPECT_DOUBLE_EQ(d.taxBase, 600);

  // When the other base runs out too, both are 0 and the order stops.
  ContributionCalc e, f;
  e.taxableIncome = 100, f.taxableIncome = 100;
  e.childRelief = 500;
  f.cappedReductionsB = 5;
  JointTaxBase(e, f);
  EXPECT_DOUBLE_EQ(e.taxBase, 0);
  EXPECT_DOUBLE_EQ(f.taxBase, 0);
}

TEST(JointPayslipsTest, TaxItemsAreRemovedTogether) {
  PayrollRecord p;
  EXPECT_TRUE(AddDeductionItem(14000, 0, 10, p));
  EXPECT_TRUE(AddDeductionItem(14100, 0, 5, p));
  EXPECT_TRUE(AddDeductionItem(14001, 0, 3, p));
  EXPECT_TRUE(RemoveTaxDeductions(p));
  ASSERT_EQ(p.deductionCount, 1);
  EXPECT_EQ(p.deductionCodes[0], 14100);
  EXPECT_FALSE(RemoveTaxDeductions(p));
}

}  // namespace
