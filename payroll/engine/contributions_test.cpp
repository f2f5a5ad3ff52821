/*
 * Checks payroll contributions from the minimum insurable income through the insurable income and
 * the tax base to the pricing of percent deductions, mostly with fixed amounts for months on both
 * sides of the 2023 change in rules. The fixtures write small tables into a data folder, register
 * them and set up a payment catalogue. The tests then fill a PayrollRecord, whose insurable income
 * must be set before its deductions are priced, as it is one of their bases. The last fixture
 * recalculates an archived month on a second thread, where the tables shared by the engine are
 * swapped and restored under one lock.
 */
#include "payroll/engine/contributions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "payroll/engine/engine_fixture.h"
#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/money.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payments_fixture.h"
#include "payroll/engine/statutory.h"
#include "payroll/engine/working_days.h"
#include "platform/codepage.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/employer_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"

namespace {

// Sets one bit for each group number, so {2, 4} makes an item count in both group 2 and group 4.
std::uint32_t Groups(std::initializer_list<int> groups) {
  std::uint32_t mask = 0;
  for (int g : groups) mask |= GetSumGroupMask(g);
  return mask;
}

// An absence such as 12100 passes its own kind; the tests give it days and no amount, and its
// group 8 base is worked out from those days.
PaymentKind Accrual(std::uint32_t code, std::initializer_list<int> groups,
                    std::uint8_t kind = kKindAccrual) {
  return {.code = code, .kind = kind, .sumGroups = Groups(groups)};
}

// In the tests below, reduction 1 is a contribution taken off in full, 2 and 4 add up to reduction
// A, 3 and 5 to reduction B, and the donations have 0 and are known by their codes. Method 1
// prices a percent of baseGroup, method 2 a percent of the salary, and method 7 keeps the amount
// as entered.
PaymentKind Deduction(std::uint32_t code, std::uint8_t reduction, std::uint8_t method = 0,
                      std::uint8_t baseGroup = 0) {
  return {.code = code,
          .kind = kKindDeduction,
          .method = method,
          .baseGroup = baseGroup,
          .taxReduction = reduction};
}

class ContributionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A month uses the row in force on its date: March 2022 has a minimum wage of 710 and March
    // 2025 has 1077 with a maximum insurable income of 4130. The expected amounts below rest on
    // these rows.
    LoadMinSalRows(dir.path(), {{"01.01.2022", "710", "710", "3400"},
                                {"01.01.2023", "780", "780", "3400"},
                                {"01.01.2025", "1077", "1077", "4130"}});
    RecordFileBuilder employers;
    employers.Add(TestRecord(1).Text(100, "99"));
    // The amount for a group stands in field 1000 plus the group number. The third decimals show
    // the rounding: 1200.555 becomes 1200.56 and 0.004 becomes 0.
    employers.Add(TestRecord(2).Text(100, "5").Text(1001, "1200.555").Text(1002, "0.004"));
    employers.WriteTo(dir / "Employer.dat");
    // The file must be on disk by now. A failure here is fatal to SetUp, and gtest then does not
    // run the test body.
    ASSERT_TRUE(RegisterTable(kTableEmployers, "./Employer.dat"));

    // Several accruals feed a single group, so that a test can set one base without touching
    // another: 11000 only the taxable group 2, 11001 only the insurable group 4, 10185 only group
    // 5 and 12100 only group 8.
    for (const PaymentKind& k : {Accrual(10000, {1, 2, 3, 4}),
                                 Accrual(11000, {2}),
                                 Accrual(11001, {4}),
                                 Accrual(10185, {5}),
                                 Accrual(10300, {2, 4}),  // generated: never summed
                                 Accrual(12100, {8}, kKindAbsence),
                                 Deduction(14100, 1, 1, 4),
                                 Deduction(14105, 1, 2),
                                 Deduction(14300, 1),  // 14300 generated
                                 Deduction(15000, 2),
                                 Deduction(15001, 3),
                                 Deduction(15002, 4),
                                 Deduction(15003, 5),
                                 Deduction(14205, 0),
                                 Deduction(14207, 0),
                                 Deduction(14210, 0),
                                 Deduction(15010, 0, 1, 5),
                                 Deduction(15011, 0, 1, 8),
                                 Deduction(15012, 0, 1, 3),
                                 Deduction(15013, 0, 1, 2),
                                 Deduction(15014, 0, 7)})
      EXPECT_TRUE(AddPaymentKindToCatalogue(k));
  }

  // Members are destroyed in reverse order, so the folder outlives both the tables and the engine.
  ScopedDataFolder dir;
  // The engine ends before the tables it reads.
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
};

// ---- minimum insurable income ------------------------------------------------------------

TEST_F(ContributionsTest, MinimumInsurableIncomeByTheEmployersTable) {
  // byEmployer is the full amount for the employer and group, and minimum is that amount scaled by
  // the daily hours: 1077 x 4 / 8 = 538.50. Without hours in the record a full 8-hour day counts.
  struct Case {
    const char* what;
    std::int32_t employer, group;
    const char* hours;
    double byEmployer, minimum;
  } cases[] = {
      {"code 99: the minimum wage", 1, 0, nullptr, 1077, 1077},
      {"code 99, 4-hour day: halved", 1, 0, "4", 1077, 538.50},
      {"the group's amount, rounded", 2, 1, nullptr, 1200.56, 1200.56},
      {"the group's amount for 4 hours", 2, 1, "4", 1200.56, 600.28},
      {"an amount below a cent", 2, 2, nullptr, 0, 0},
      {"no group", 2, 0, nullptr, 0, 0},
      {"a group without an amount", 2, 3, nullptr, 0, 0},
      {"an employer that does not exist", 3, 1, nullptr, 0, 0},
      {"no employer", 0, 1, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRecord staff(5);
    // A 0 in the case leaves the field out, so the cases without an employer or group test an
    // absent field and not a stored 0.
    if (c.employer) staff.Int(310, c.employer);
    if (c.group) staff.Int(kStaffFieldEmployerGroup, c.group);
    if (c.hours) staff.Text(kStaffFieldDailyHours, c.hours);
    EXPECT_DOUBLE_EQ(GetEmployerMinInsurableIncome(staff.Image(), 3, 2025), c.byEmployer);
    EXPECT_DOUBLE_EQ(GetMinInsurableIncome(staff.Image(), 3, 2025), c.minimum);
  }
  // An empty staff record has no employer to look up and gives 0.
  EXPECT_EQ(GetMinInsurableIncome({}, 3, 2025), 0);
}

// A step of the background pass keeps what it found for each employer, group
// and month; a change of the employers table is read by the next step.
TEST_F(ContributionsTest, AStepKeepsTheEmployersMinimumsAndTheNextStepReadsTheirChange) {
  const auto minimum = [](std::int32_t employer, std::int32_t group, int month, int year) {
    TestRecord staff(5);
    staff.Int(310, employer).Int(kStaffFieldEmployerGroup, group);
    return GetEmployerMinInsurableIncome(staff.Image(), month, year);
  };
  RecordBuffer employer{};
  ASSERT_TRUE(TableReadRecord(kTableEmployers, 2, employer));
  // This changes only the copy in memory. The table itself changes at TableReplaceRecord, in the
  // middle of the step.
  SetFieldText(employer, kEmployerFieldFirstGroup + 1, "1300", employer.size());
  {
    const EmployerMinimumsScope step;
    // The first round finds the amounts and the second must repeat them although the table holds
    // 1300 by then. The two years asked for employer 1 show that the month is part of what an
    // amount is kept under: 1077 for 2025 must not answer for 2023.
    for (int round = 0; round < 2; ++round) {
      EXPECT_DOUBLE_EQ(minimum(2, 1, 3, 2025), 1200.56);
      EXPECT_DOUBLE_EQ(minimum(2, 2, 3, 2025), 0);
      EXPECT_DOUBLE_EQ(minimum(1, 0, 3, 2025), 1077);
      EXPECT_DOUBLE_EQ(minimum(1, 0, 3, 2023), 780);
      if (round == 0) {
        ASSERT_TRUE(TableReplaceRecord(kTableEmployers, employer));
      }
    }
    {
      // A nested scope shares what the outer one has kept, and its end does not drop it: the check
      // after the block still gets 1200.56.
      const EmployerMinimumsScope inner;
      EXPECT_DOUBLE_EQ(minimum(2, 1, 3, 2025), 1200.56);
    }
    EXPECT_DOUBLE_EQ(minimum(2, 1, 3, 2025), 1200.56);
  }
  // The outer step has ended and its amounts went with it, so this scope starts empty and reads
  // the table again.
  const EmployerMinimumsScope next;
  EXPECT_DOUBLE_EQ(minimum(2, 1, 3, 2025), 1300);
}

// ---- insurable income --------------------------------------------------------------------

TEST_F(ContributionsTest, InsurableIncomeInBothRegimes) {
  // Only from2023 counts the income insured elsewhere. A minimum of 1000 for 11 of 22 days is 500.
  // Against 200 + 100 = 300 it applies and leaves 500 - 100 = 400; against 400 + 200 = 600 it does
  // not, and the accruals of 400 stand.
  struct Case {
    double accruals, minimum, maximum;
    int worked, working;
    const char* elsewhere;
    double before2023, from2023;
  } cases[] = {
      {3000, 0, 2000, 22, 22, nullptr, 2000, 2000},  // held at the maximum
      {3000, 0, 2000, 22, 22, "500", 2000, 1500},  // the maximum less the income insured elsewhere
      {400, 1000, 4130, 11, 22, nullptr, 500, 500},  // the minimum for 11 of 22 days
      {400, 1000, 4130, 11, 22, "200", 500, 400},    // 500 is not above 400 + 200
      {200, 1000, 4130, 11, 22, "100", 500, 400},    // 500 - 100
      {0, 1000, 4130, 11, 22, nullptr, 0, 0},        // the minimum does not apply to nothing
      {3000, 0, 0, 22, 22, "500", 3000, 3000},       // no maximum
      {1500, 0, 1000, 22, 22, "1000.004", 1000, 0},  // nothing left under the maximum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.accruals) + " " + (c.elsewhere ? c.elsewhere : "-"));
    PayrollRecord p;
    EXPECT_TRUE(AddAccrualItem(11001, 0, c.accruals, p));
    EXPECT_DOUBLE_EQ(CalcInsurableIncome(p, c.minimum, c.maximum, c.worked, c.working, 3, 2022),
                     c.before2023);

    TestRecord salData(5);
    if (c.elsewhere) salData.Text(kSalDataFieldInsuredElsewhere, c.elsewhere);
    ContributionCalc calc;
    InitContributionCalc(calc, 5, 3, 2025);
    SumContributionBases(calc, p);
    // The limits of the case go in after the sums and before FinishContributionCalc, which is the
    // step that applies them.
    calc.maxInsurableIncome = c.maximum;
    calc.proratedMinimum = ProrateByDays(c.worked, c.working, c.minimum);
    FinishContributionCalc(calc, salData.Image());
    EXPECT_DOUBLE_EQ(calc.insurableIncome, c.from2023);
  }
}

TEST_F(ContributionsTest, ThePayslipsInsurableIncomeFromTheEmployeesRecords) {
  // Employer 2, group 1: a minimum of 1200.56.  Hired on the 15th: 11 of 21
  // working days in March 2025, 13 of 23 in March 2022.
  const auto staffOf = [](const char* hired) {
    return TestRecord(5)
        .Int(310, 2)
        .Int(kStaffFieldEmployerGroup, 1)
        .Text(kStaffFieldHireDate, hired)
        .Image();
  };
  const RecordBuffer salData = TestRecord(5).Text(kSalDataFieldInsuredElsewhere, "100").Image();
  PayrollRecord p;
  p.employeeId = 5;
  EXPECT_TRUE(AddAccrualItem(11001, 0, 300, p));
  CalcPayslipInsurableIncome(p, staffOf("15.03.2025"), salData, 3, 2025);
  // The accruals and the income elsewhere make 300 + 100 = 400, below the prorated minimum of
  // 1200.56 x 11 / 21 = 628.86, so the minimum applies, less the 100.
  EXPECT_DOUBLE_EQ(p.insurableIncome, 628.86 - 100);
  CalcPayslipInsurableIncome(p, staffOf("15.03.2022"), salData, 3, 2022);
  EXPECT_DOUBLE_EQ(p.insurableIncome, 678.58);  // before 2023 the income elsewhere does not count

  ContributionCalc calc;
  RunContributionCalc(calc, p, staffOf("15.03.2025"), salData, 3, 2025);
  EXPECT_EQ(calc.workedDays, 11);
  EXPECT_EQ(calc.dailyHours, 8);
  EXPECT_EQ(calc.hireDay, 15);
  EXPECT_EQ(calc.leaveYear, 2026);  // no leave date: 31.12. of the year after
  EXPECT_EQ(calc.leaveMonth, 12);
  EXPECT_DOUBLE_EQ(calc.minInsurableIncome, 1200.56);
  EXPECT_DOUBLE_EQ(calc.proratedMinimum, 628.86);
  EXPECT_DOUBLE_EQ(calc.maxInsurableIncome, 4130);
  EXPECT_DOUBLE_EQ(calc.insuredElsewhere, 100);
  // Without a hire date the employee counts as hired in January of the year before.
  RunContributionCalc(calc, p, {}, {}, 3, 2025);
  EXPECT_EQ(calc.hireYear, 2024);
  EXPECT_EQ(calc.hireMonth, 1);
}

// ---- the tax base ------------------------------------------------------------------------

TEST_F(ContributionsTest, TaxBaseBefore2023) {
  struct Case {
    double contributions, a, b;
    double expected;
  } cases[] = {
      {274, 300, 0, 1553.40},                     // N = 1726, A held at 172.60
      {274, 100, 0, 1626.00},                     // within the cap
      {274, 300, 300, 1380.80},                   // A and B each held at 10 %
      {274, 0, 100, 1626.00},   {2500, 0, 0, 0},  // negative: 0
  };
  for (const Case& c : cases) {
    PayrollRecord p;
    EXPECT_TRUE(AddAccrualItem(11000, 0, 2000, p));
    EXPECT_TRUE(AddAccrualItem(10300, 0, 999, p));    // generated: not summed
    EXPECT_TRUE(AddDeductionItem(14300, 0, 999, p));  // generated: not a contribution
    EXPECT_TRUE(AddDeductionItem(14100, 0, c.contributions, p));
    // Each reduction is split over two codes, so the cap is tested on their sum: 150 + 150 = 300
    // is held at 10 % of 2000 - 274 = 1726, and 1726 - 172.60 = 1553.40 remains.
    if (c.a > 0) {
      EXPECT_TRUE(AddDeductionItem(15000, 0, c.a / 2, p));
      EXPECT_TRUE(AddDeductionItem(15002, 0, c.a / 2, p));
    }
    if (c.b > 0) {
      EXPECT_TRUE(AddDeductionItem(15001, 0, c.b / 2, p));
      EXPECT_TRUE(AddDeductionItem(15003, 0, c.b / 2, p));
    }
    EXPECT_DOUBLE_EQ(SumAccrualGroupNet(2, p, 3, 2022), c.expected)
        << c.contributions << " " << c.a << " " << c.b;
    // The gross sum needs its own check: if both generated items were counted, the 999 of 10300
    // and the 999 of 14300 would cancel out in the net amount.
    EXPECT_DOUBLE_EQ(SumAccrualGroup(2, p, 3, 2022), 2000);
  }
}

// The donations are capped one by one and then together: 86.30 + 258.90 + 800 = 1145.20 is held at
// 65 % of 1726, which is 1121.90. The relief for reduced capacity comes off before the percent is
// taken, (1726 - 660) x 5 % = 53.30, while the child relief lowers only the result: 1726 - 500 -
// 86.30 = 1139.70.
TEST_F(ContributionsTest, TaxBaseFrom2023WithItsCaps) {
  // Taxable income 2000, contributions 274: R = 1726.
  struct Case {
    const char* what;
    double a, b, d1, d2, d3;
    bool reduced;
    int children;
    double capA, capB, cap1, cap2, cap3, total, taxBase;
  } cases[] = {
      {"donation 1 at 5 %", 0, 0, 200, 0, 0, false, 0, 0, 0, 86.30, 0, 0, 86.30, 1639.70},
      {"A at 10 %", 300, 0, 0, 0, 0, false, 0, 172.60, 0, 0, 0, 0, 0, 1553.40},
      {"B at 10 %, A within", 100, 300, 0, 0, 0, false, 0, 100, 172.60, 0, 0, 0, 0, 1453.40},
      {"donation 2 at 15 %", 0, 0, 0, 400, 0, false, 0, 0, 0, 0, 258.90, 0, 258.90, 1467.10},
      {"donation 3 at 50 %", 0, 0, 0, 0, 1000, false, 0, 0, 0, 0, 0, 863, 863, 863},
      {"donations together at 65 %", 0, 0, 100, 300, 800, false, 0, 0, 0, 86.30, 258.90, 800,
       1121.90, 604.10},
      {"reduced capacity lowers R", 0, 0, 200, 0, 0, true, 0, 0, 0, 53.30, 0, 0, 53.30, 1012.70},
      {"the child relief does not", 0, 0, 200, 0, 0, false, 1, 0, 0, 86.30, 0, 0, 86.30, 1139.70},
      {"nothing to cap", 0, 0, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 1726},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PayrollRecord p;
    p.employeeId = 5;
    EXPECT_TRUE(AddAccrualItem(11000, 0, 2000, p));
    EXPECT_TRUE(AddDeductionItem(14100, 0, 274, p));
    for (const auto& [code, amount] :
         {std::pair{15000u, c.a}, {15001u, c.b}, {14205u, c.d1}, {14207u, c.d2}, {14210u, c.d3}})
      if (amount > 0) {
        EXPECT_TRUE(AddDeductionItem(static_cast<std::uint16_t>(code), 0, amount, p));
      }
    TestRecord staff(5), salData(5);
    if (c.reduced) staff.Text(330, "Да"_cp);
    if (c.children) salData.Int(kSalDataFieldFlags, 4, 1).Text(14719, std::to_string(c.children));
    ContributionCalc calc;
    RunContributionCalc(calc, p, staff.Image(), salData.Image(), 3, 2025);
    EXPECT_DOUBLE_EQ(calc.cappedReductionsA, c.capA);
    EXPECT_DOUBLE_EQ(calc.cappedReductionsB, c.capB);
    EXPECT_DOUBLE_EQ(calc.donation1, c.cap1);
    EXPECT_DOUBLE_EQ(calc.donation2, c.cap2);
    EXPECT_DOUBLE_EQ(calc.donation3, c.cap3);
    EXPECT_DOUBLE_EQ(calc.donationsTotal, c.total);
    EXPECT_NEAR(calc.taxBase, c.taxBase, 1e-9);
    EXPECT_DOUBLE_EQ(calc.reducedCapacityRelief, c.reduced ? 660 : 0);
    EXPECT_DOUBLE_EQ(calc.childRelief, c.children ? 500 : 0);
    // The reliefs are summed after capping: for A at 10 % the sum holds 172.60 and not the 300
    // entered.
    EXPECT_NEAR(SumTaxReliefs(calc),
                calc.reducedCapacityRelief + calc.childRelief + c.capA + c.capB + c.total, 1e-9);
  }
}

TEST_F(ContributionsTest, TheSumsOfThePayslip) {
  PayrollRecord p;
  // From 2023 reliefShown is measured against this figure, so it has to be set before the bases
  // are summed.
  p.taxBase = 1500;
  EXPECT_TRUE(AddAccrualItem(10000, 22, 1000, p));  // groups 2 and 4
  EXPECT_TRUE(AddAccrualItem(11000, 0, 1000, p));   // group 2
  EXPECT_TRUE(AddAccrualItem(11001, 0, 500, p));    // group 4
  EXPECT_TRUE(AddDeductionItem(kIncomeTaxCode, 0, 150, p));
  EXPECT_TRUE(AddDeductionItem(14100, 2.2f, 250, p));
  EXPECT_TRUE(AddDeductionItem(14105, 0, 24, p));
  EXPECT_TRUE(AddDeductionItem(15000, 0, 30, p));
  EXPECT_TRUE(AddDeductionItem(14207, 0, 20, p));
  ContributionCalc calc;
  InitContributionCalc(calc, 5, 3, 2025);
  // FinishContributionCalc is not called, so these are plain sums: taxBase is 2000 - 274 = 1726,
  // with neither the 30 of reduction A nor the 20 of the donation taken off.
  SumContributionBases(calc, p);
  EXPECT_DOUBLE_EQ(calc.taxableIncome, 2000);
  EXPECT_DOUBLE_EQ(calc.insurableAccruals, 1500);
  EXPECT_DOUBLE_EQ(calc.insurableIncome, 1500);
  EXPECT_DOUBLE_EQ(calc.incomeTax, 150);
  EXPECT_DOUBLE_EQ(calc.contributions, 274);
  EXPECT_DOUBLE_EQ(calc.cappedReductionsA, 30);
  EXPECT_DOUBLE_EQ(calc.donation2, 20);
  EXPECT_DOUBLE_EQ(calc.donationsTotal, 20);
  EXPECT_DOUBLE_EQ(calc.taxBase, 1726);
  EXPECT_DOUBLE_EQ(calc.reliefShown, 226);  // 1726 - the payslip's tax base
  EXPECT_DOUBLE_EQ(GetAppliedTaxReliefs(calc), 50);
  // A tax of 150 at 10 % stands for a base of 1500, the same as p.taxBase, so the older rule shows
  // the same 226.
  InitContributionCalc(calc, 5, 3, 2022);
  SumContributionBases(calc, p);
  EXPECT_DOUBLE_EQ(calc.reliefShown, 226);  // before 2023: 1726 - 10 x the tax
  EXPECT_DOUBLE_EQ(SumEmployeeContributions(p), 274);
}

// ---- contribution deductions -----------------------------------------------------------

TEST_F(ContributionsTest, ContributionDeductionsArePricedOnTheirBases) {
  // The group 8 cases divide by twice the working days, 2 x 21 = 42 here and 2 x 23 = 46 in March
  // 2022, so their amounts hold only with this calendar.
  ASSERT_EQ(WorkingDaysInMonth(3, 2025), 21);
  // The percent is entered as the amount; pricing moves it to the quantity and puts the money in
  // its place. Group 5 has 3000 but only 4130 - 1500 = 2630 left under the maximum, which gives
  // 263.00. Group 8 gives 4 x 1077 / 42 = 102.57 and so 10.26. The percent of 0.0005 would come to
  // 0.006, or 0.01 rounded, so its 0 comes from the lower limit on percents.
  struct Case {
    const char* what;
    std::uint16_t code;
    double entered, salary;
    int year;
    float quantity;
    double amount;
  } cases[] = {
      {"2.2 % of the insurable income", 14100, 2.2, 1200, 2025, 2.2f, 33.00},
      {"10 % of the salary", 14105, 10, 1200, 2025, 10, 120.00},
      {"no salary", 14105, 10, 0, 2025, 10, 0},
      {"a percent below 0.001", 14105, 0.0005, 1200, 2025, 0.0005f, 0},
      {"of the holiday-pay base", 15012, 10, 1200, 2025, 10, 90.00},
      {"of group 5, within the maximum", 15010, 10, 1200, 2025, 10, 263.00},
      {"of group 8 from 2023: 4 days of 1077 / 42", 15011, 10, 1200, 2025, 10, 10.26},
      {"of group 8 before 2023: 4 days of 710 / 46", 15011, 10, 1200, 2022, 10, 6.17},
      {"of group 2, the tax base", 15013, 1, 1200, 2025, 1, 45.00},
      {"another method keeps its amount", 15014, 7, 1200, 2025, 0, 7},
      {"a kind the catalogue lacks", 15999, 7, 1200, 2025, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PayrollRecord p;
    p.insurableIncome = 1500;
    p.holidayBase = 900;
    EXPECT_TRUE(AddAccrualItem(11000, 0, 4500, p));
    EXPECT_TRUE(AddAccrualItem(10185, 0, 3000, p));
    EXPECT_TRUE(AddAccrualItem(12100, 4, 0, p));
    EXPECT_TRUE(AddDeductionItem(c.code, 0, c.entered, p));
    PriceContributionDeductions(p, c.salary, TestRecord(5).Image(), 3, c.year);
    EXPECT_FLOAT_EQ(p.deductionQuantities[0], c.quantity);
    EXPECT_DOUBLE_EQ(p.deductionAmounts[0], c.amount);
  }
}

TEST_F(ContributionsTest, BasesOfGroupsFiveAndEightStayWithinTheMaximum) {
  PayrollRecord p;
  p.insurableIncome = 4100;  // 30 below the maximum of 4130
  EXPECT_TRUE(AddAccrualItem(10185, 0, 3000, p));
  EXPECT_TRUE(AddAccrualItem(12100, 4, 0, p));
  EXPECT_TRUE(AddDeductionItem(15010, 0, 10, p));
  EXPECT_TRUE(AddDeductionItem(15011, 0, 10, p));
  // Both bases, 3000 of group 5 and 102.57 of group 8, are cut to the 30 that is left. Each
  // deduction gets the whole 30; they do not share it.
  PriceContributionDeductions(p, 0, {}, 3, 2025);
  EXPECT_DOUBLE_EQ(p.deductionAmounts[0], 3.00);
  EXPECT_DOUBLE_EQ(p.deductionAmounts[1], 3.00);
  p.insurableIncome = 5000;  // above it: no base at all
  // The first pricing replaced the percents with money, so they are entered again before the next
  // one.
  p.deductionAmounts = {10, 10};
  PriceContributionDeductions(p, 0, {}, 3, 2025);
  EXPECT_DOUBLE_EQ(p.deductionAmounts[0], 0);
  EXPECT_DOUBLE_EQ(p.deductionAmounts[1], 0);
  // Group 8 scaled to a 4-hour day: 4 days of 538.50 / 42.
  p.insurableIncome = 0;
  // At 100 % the amount equals the base itself, 4 x 538.50 / 42 = 51.29, and with no insurable
  // income the maximum does not cut it.
  p.deductionAmounts = {10, 100};
  PriceContributionDeductions(p, 0, TestRecord(5).Text(kStaffFieldDailyHours, "4").Image(), 3,
                              2025);
  EXPECT_DOUBLE_EQ(p.deductionAmounts[1], 51.29);
}

TEST_F(ContributionsTest, RepricingFollowsTheNewInsurableIncome) {
  PayrollRecord p;
  p.insurableIncome = 1500;
  EXPECT_TRUE(AddAccrualItem(12100, 4, 0, p));
  EXPECT_TRUE(AddDeductionItem(14100, 0, 2.2, p));
  EXPECT_TRUE(AddDeductionItem(14105, 0, 10, p));
  EXPECT_TRUE(AddDeductionItem(15011, 0, 10, p));
  PriceContributionDeductions(p, 1200, {}, 3, 2025);
  ASSERT_DOUBLE_EQ(p.deductionAmounts[0], 33.00);
  p.insurableIncome = 2000;
  // Repricing takes the percent from the quantity stored by the first pricing, not from the
  // amount. So the zeroed amount comes back as 10.26, and 14100 becomes 2000 x 2.2 % = 44.00.
  p.deductionAmounts[2] = 0;
  RepriceContributionDeductions(p, 3, 2025, {});
  EXPECT_DOUBLE_EQ(p.deductionAmounts[0], 44.00);
  EXPECT_DOUBLE_EQ(p.deductionAmounts[1], 120.00);  // method 2: left alone
  EXPECT_DOUBLE_EQ(p.deductionAmounts[2], 10.26);   // group 8 from 2023
  // Pricing for 2022 would give 6.17 here, so finding the 1 again shows that the item was not
  // touched.
  p.deductionAmounts[2] = 1;
  RepriceContributionDeductions(p, 3, 2022, {});
  EXPECT_DOUBLE_EQ(p.deductionAmounts[2], 1);  // group 8 before 2023: left alone
}

TEST_F(ContributionsTest, GroupEightIsNothingInAMonthWithoutWorkingDays) {
  // The day rate of group 8 is divided by the working days of the month, so a month with none has
  // to give 0. April still has working days and shows that the 0 comes from the calendar and not
  // from the payslip.
  LoadMonthWithoutWorkingDays(dir.path(), 3, 2025);
  PayrollRecord p;
  EXPECT_TRUE(AddAccrualItem(12100, 4, 0, p));
  EXPECT_EQ(SumGroupEightOld(p, 3, 2025), 0);
  EXPECT_EQ(SumGroupEight(p, {}, 3, 2025), 0);
  EXPECT_EQ(SumAccrualGroup(8, p, 3, 2025), 0);
  EXPECT_GT(SumGroupEightOld(p, 4, 2025), 0);
}

// ---- a past month calculated beside the current one -----------------------------------

// The engine started on March 2025 with a flat tax of 10 %; December 2024 had
// last year's flat 20 % and accrual 11001 outside the insurable group.
class PastMonthBesideCurrentTest : public PaymentsTest {
 protected:
  void SetUp() override {
    PaymentsTest::SetUp();
    LoadMinSalRows(dir.path(),
                   {{"01.01.2024", "933", "933", "3750"}, {"01.01.2025", "1077", "1077", "4130"}});
    RecordFileBuilder tax, lastYearsTax;
    tax.Add(TestRecord(1).Text(1, "0").Text(4, "10"));
    tax.WriteTo(dir / "TaxTbl1.dat");
    lastYearsTax.Add(TestRecord(1).Text(1, "0").Text(4, "20"));
    lastYearsTax.WriteTo(dir / "TaxTbl3.dat");
    ASSERT_TRUE(RegisterTable(kTableTaxMonthly, "./TaxTbl1.dat"));
    // Character n of field 13 stands for sum group n: "0101" puts 11001 in groups 2 and 4 now,
    // while "01" left it taxable but not insurable in December. 15000 is a percent of group 4 that
    // lowers the tax base in full.
    const auto kinds = [](const char* groupsOf11001) {
      return std::vector<TestRecord>{
          KindRecord(11000, "1").Text(13, "1111"), KindRecord(11001, "1").Text(13, groupsOf11001),
          KindRecord(15000, "3").Text(8, "1").Text(9, "4").Text(11, "1")};
    };
    std::filesystem::create_directories(dir / "Archives");
    // The name carries the month and year that CalculatePast asks for with
    // UseArchivedPaymentKinds(12, 2024).
    WriteRecordFile(dir / "Archives" / "PM_12_24.dat", kinds("01"));
    RegisterPayments(kinds("0101"));
    InitPayrollEngine(3, 2025);
  }
  void TearDown() override { PaymentsTest::TearDown(); }

  struct Result {
    double insurableIncome, contribution, taxBase, tax;
    // There is no tolerance here: repeated runs of one calculation must agree exactly.
    bool operator==(const Result&) const = default;
  };

  // Salary 1000 (11000) and 500 of 11001, with a contribution of 10 % of the
  // insurable income.
  static Result Calculate(int month, int year) {
    const RecordBuffer staff = TestRecord(5).Image(), salData = TestRecord(5).Image();
    PayrollRecord p;
    p.employeeId = 5;
    EXPECT_TRUE(AddAccrualItem(11000, 0, 1000, p));
    EXPECT_TRUE(AddAccrualItem(11001, 0, 500, p));
    EXPECT_TRUE(AddDeductionItem(15000, 0, 10, p));
    // The order matters: the deduction is priced on the insurable income, and the tax base is
    // lowered by the priced amount, so March goes 1500, then 150, then 1350.
    CalcPayslipInsurableIncome(p, staff, salData, month, year);
    PriceContributionDeductions(p, 1000, staff, month, year);
    ContributionCalc calc;
    RunContributionCalc(calc, p, staff, salData, month, year);
    // GetCurrentTaxRows gives last year's rows while CalculatePast has them swapped in, so the tax
    // tells which table was in use.
    return {p.insurableIncome, p.deductionAmounts[0], calc.taxBase,
            RoundMoney(ProgressiveTax(calc.taxBase, GetCurrentTaxRows()))};
  }

  static Result CalculatePast() {
    // The lock is held from before the first swap until both tables are restored, so a thread that
    // takes it later does not meet December's kinds or tax rows.
    EngineLock lock;
    UseArchivedPaymentKinds(12, 2024);
    UsePreviousYearTaxTable();
    // Lets the main thread run while the past month is swapped in; it then has to wait at its own
    // EngineLock.
    std::this_thread::yield();
    const Result result = Calculate(12, 2024);
    RestoreCurrentTaxTable();
    RestoreCurrentPaymentKinds();
    return result;
  }

  static Result CalculateCurrent() {
    // Nothing is swapped here, but without the lock the calculation could run on the tables the
    // worker has swapped in.
    EngineLock lock;
    return Calculate(3, 2025);
  }
  PayrollEngineScope engine_;
};

TEST_F(PastMonthBesideCurrentTest, AMainThreadCalculationWhileTheWorkerSwapsInAPastMonth) {
  // In March 1500 is insurable, 10 % of it is 150, and 10 % tax on 1350 is 135. In December 11001
  // is taxable only, so 10 % of 1000 is 100, and 20 % tax on 1400 is 280. All four figures differ,
  // so a mix of the two months cannot pass for either.
  const Result current{1500, 150, 1350, 135}, past{1000, 100, 1400, 280};
  // Each month is checked on one thread first, so a later mismatch points to the threads and not
  // to the sums.
  ASSERT_EQ(CalculateCurrent(), current);
  ASSERT_EQ(CalculatePast(), past);

  std::atomic<bool> stop = false;
  std::atomic<int> pastWrong = 0, pastRuns = 0;
  std::jthread worker([&] {
    while (!stop) {
      if (!(CalculatePast() == past)) ++pastWrong;
      ++pastRuns;
    }
  });
  int currentWrong = 0;
  // Goes on until the worker has finished 100 past months, so a worker that starts late cannot
  // leave the two without overlap.
  for (int i = 0; i < 300 || pastRuns < 100; ++i)
    if (!(CalculateCurrent() == current)) ++currentWrong;
  stop = true;
  // The worker must have ended before the checks below, which count its last run and ask, without
  // the lock, whether archived kinds are still active.
  worker.join();
  EXPECT_EQ(currentWrong, 0);
  EXPECT_EQ(pastWrong, 0);
  // Everything swapped is back.
  EXPECT_FALSE(ArchivedPaymentKindsActive());
  EXPECT_EQ(CalculateCurrent(), current);
}

}  // namespace
