// The payslips of the sample company against amounts worked out by hand.
//
// March 2025: 20 working days (the 3rd is a holiday); minimum wage 1077.00,
// maximum insurable income 4130.00, the employer's minimum insurable income
// 1213.00.  February 2026 (euro): 20 working days; minimum wage 620.20,
// maximum 2111.64, employer's minimum 640.00.  Every employee pays 6.58 %,
// 1.40 %, 0.40 %, 3.20 % and 2.20 % of his insurable income (14100, 14105,
// 14110, 14115, 14120) and 10 % income tax of (taxable income -
// contributions - reliefs).
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payslip_calc.h"
#include "payroll/sample/sample_fixture.h"
#include "shared/records/saldata_fields.h"

namespace {

struct Item {
  std::uint16_t code;
  double quantity;
  double amount;
  friend bool operator==(const Item& a, const Item& b) {
    return a.code == b.code && std::fabs(a.quantity - b.quantity) < 0.005 &&
           MoneyToCents(a.amount) == MoneyToCents(b.amount);
  }
  friend void PrintTo(const Item& i, std::ostream* os) {
    *os << i.code << " x" << i.quantity << " = " << i.amount;
  }
};

struct Expected {
  std::uint32_t id;
  std::vector<Item> accruals;
  std::vector<Item> deductions;
  double insurableIncome;
  double taxBase;
};

// The five contributions on an insurable income, as worked out by hand.
std::vector<Item> Contributions(double pension, double sickness, double unemployment, double health,
                                double supplementary) {
  return {{14100, 6.58, pension},
          {14105, 1.40, sickness},
          {14110, 0.40, unemployment},
          {14115, 3.20, health},
          {14120, 2.20, supplementary}};
}

std::vector<Item> Join(std::vector<Item> a, const std::vector<Item>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Item> Tax(double tax, const std::vector<Item>& contributions) {
  return Join({{14000, 0, tax}}, contributions);
}

std::vector<Expected> March2025() {
  return {
      // Plain salary 2000: contributions 275.60, base 1724.40.
      {1,
       {{10000, 20, 2000.00}},
       Tax(172.44, Contributions(131.60, 28.00, 8.00, 64.00, 44.00)),
       2000.00,
       1724.40},
      // 1800 and 12 years x 0.6 % = 7.2 %: 129.60; 1929.60 - 265.90 = 1663.70.
      {2,
       {{10000, 20, 1800.00}, {10005, 7.2, 129.60}},
       Tax(166.37, Contributions(126.97, 27.01, 7.72, 61.75, 42.45)),
       1929.60,
       1663.70},
      // Five days of leave from the 10th: the holiday-pay base of February
      // (its salary, 2400.00) over 20 days, 600.00; the salary for 15 of 20
      // days.  2400.00 - 330.72 = 2069.28.
      {3,
       {{10000, 15, 1800.00}, {12000, 5, 600.00}},
       Tax(206.93, Contributions(157.92, 33.60, 9.60, 76.80, 52.80)),
       2400.00,
       2069.28},
      // Sick from 24.02 to 07.03 (5 working days in February, so no days
      // paid by the employer in March: 4 days 12125) and from the 17th to the
      // 21st (2 days 12130 at 70 % of 1600 / 20, 3 days 12125); the salary for
      // 11 days.  Insured 880.00; taxable 880.00 + 112.00.
      {4,
       {{10000, 11, 880.00}, {12125, 4, 0}, {12130, 2, 112.00}, {12125, 3, 0}},
       Tax(87.07, Contributions(57.90, 12.32, 3.52, 28.16, 19.36)),
       880.00,
       870.74},
      // Main record 3000 with a second contract of 2000: the maximum 4130
      // leaves the main record 4130 - 2000 = 2130; 3000 - 293.51 = 2706.49.
      {5,
       {{10000, 20, 3000.00}},
       Tax(270.65, Contributions(140.15, 29.82, 8.52, 68.16, 46.86)),
       2130.00,
       2706.49},
      {6,
       {{10000, 20, 2000.00}},
       Tax(172.44, Contributions(131.60, 28.00, 8.00, 64.00, 44.00)),
       2000.00,
       1724.40},
      // Reduced capacity: 1500 - 206.70 - 660.00 = 633.30.
      {7,
       {{10000, 20, 1500.00}},
       Tax(63.33, Contributions(98.70, 21.00, 6.00, 48.00, 33.00)),
       1500.00,
       633.30},
      // Leaves on the 15th: 9 of 20 days of 1700 = 765.00; 765 - 105.42.
      {8,
       {{10000, 9, 765.00}},
       Tax(65.96, Contributions(50.34, 10.71, 3.06, 24.48, 16.83)),
       765.00,
       659.58},
      // Hired on the 17th: 11 of 20 days of 2200 = 1210.00; 1210 - 166.74.
      {9,
       {{10000, 11, 2200.00 * 11 / 20}},
       Tax(104.33, Contributions(79.62, 16.94, 4.84, 38.72, 26.62)),
       1210.00,
       1043.26},
      // 1900, 10 % of it (190.00), an advance of 200, life insurance: 10 % of
      // the taxable 2090 = 209.00, of which the employer pays 90 % (188.10).
      // Taxable 2278.10 - contributions 288.00 - the premium capped at 10 %
      // of 1990.10 (199.01) = 1791.09.
      {10,
       {{10000, 20, 1900.00}, {10120, 10, 190.00}, {10210, 0, 188.10}},
       Join(Join({{14000, 0, 179.11}, {14005, 0, 200.00}},
                 Contributions(137.52, 29.26, 8.36, 66.88, 45.98)),
            {{14230, 0, 209.00}}),
       2090.00,
       1791.09},
      // Four hours a day: 800 is above the minimum 606.50.
      {11,
       {{10000, 20, 800.00}},
       Tax(68.98, Contributions(52.64, 11.20, 3.20, 25.60, 17.60)),
       800.00,
       689.76},
      // Overtime of 150.00 for 8 hours on top of 1900.
      {12,
       {{10000, 20, 1900.00}, {10110, 8, 150.00}},
       Tax(176.75, Contributions(134.89, 28.70, 8.20, 65.60, 45.10)),
       2050.00,
       1767.51},
  };
}

std::vector<Expected> February2026() {
  return {
      {1,
       {{10000, 20, 1100.00}},
       Tax(94.84, Contributions(72.38, 15.40, 4.40, 35.20, 24.20)),
       1100.00,
       948.42},
      {2,
       {{10000, 20, 950.00}, {10005, 7.2, 68.40}},
       Tax(87.81, Contributions(67.01, 14.26, 4.07, 32.59, 22.40)),
       1018.40,
       878.07},
      // Leave: 5 days of the holiday-pay base of January, 1250.00 / 20:
      // 312.50.  1250.00 - 172.25 = 1077.75, tax 107.775 rounded up.
      {3,
       {{10000, 15, 937.50}, {12000, 5, 312.50}},
       Tax(107.78, Contributions(82.25, 17.50, 5.00, 40.00, 27.50)),
       1250.00,
       1077.75},
      // Sick from 24.01 (5 working days in January) and from the 16th: 2 days
      // at 70 % of 41.00.
      {4,
       {{10000, 10, 410.00}, {12125, 5, 0}, {12130, 2, 57.40}, {12125, 3, 0}},
       Tax(41.09, Contributions(26.98, 5.74, 1.64, 13.12, 9.02)),
       410.00,
       410.90},
      // 1550 + 1050 above the maximum 2111.64: the main record 2111.64 -
      // 1050 = 1061.64; 1550 - 146.30 = 1403.70.
      {5,
       {{10000, 20, 1550.00}},
       Tax(140.37, Contributions(69.86, 14.86, 4.25, 33.97, 23.36)),
       1061.64,
       1403.70},
      {6,
       {{10000, 20, 1050.00}},
       Tax(90.53, Contributions(69.09, 14.70, 4.20, 33.60, 23.10)),
       1050.00,
       905.31},
      // The euro relief 337.45.
      {7,
       {{10000, 20, 780.00}},
       Tax(33.51, Contributions(51.32, 10.92, 3.12, 24.96, 17.16)),
       780.00,
       335.07},
      // 10 of 20 days in both.
      {8,
       {{10000, 10, 435.00}},
       Tax(37.51, Contributions(28.62, 6.09, 1.74, 13.92, 9.57)),
       435.00,
       375.06},
      {9,
       {{10000, 10, 565.00}},
       Tax(48.71, Contributions(37.18, 7.91, 2.26, 18.08, 12.43)),
       565.00,
       487.14},
      // Premium 110.00 capped at 10 % of 1047.42: base 942.678.
      {10,
       {{10000, 20, 1000.00}, {10120, 10, 100.00}, {10210, 0, 99.00}},
       Join(Join({{14000, 0, 94.27}, {14005, 0, 100.00}},
                 Contributions(72.38, 15.40, 4.40, 35.20, 24.20)),
            {{14230, 0, 110.00}}),
       1100.00,
       942.68},
      {11,
       {{10000, 20, 420.00}},
       Tax(36.21, Contributions(27.64, 5.88, 1.68, 13.44, 9.24)),
       420.00,
       362.12},
      {12,
       {{10000, 20, 980.00}, {10110, 8, 80.00}},
       Tax(91.39, Contributions(69.75, 14.84, 4.24, 33.92, 23.32)),
       1060.00,
       913.93},
  };
}

std::vector<Item> Accruals(const PayrollRecord& p) {
  std::vector<Item> items;
  for (int i = 0; i < p.accrualCount; ++i)
    items.push_back({p.accrualCodes[i], p.accrualQuantities[i], p.accrualAmounts[i]});
  return items;
}

std::vector<Item> Deductions(const PayrollRecord& p) {
  std::vector<Item> items;
  for (int i = 0; i < p.deductionCount; ++i)
    items.push_back({p.deductionCodes[i], p.deductionQuantities[i], p.deductionAmounts[i]});
  return items;
}

double Sum(const std::vector<Item>& items) {
  double sum = 0;
  for (const Item& i : items) sum += i.amount;
  return sum;
}

struct MonthCase {
  int month;
  int year;
  std::vector<Expected> (*expected)();
};

class SamplePayslipsTest : public ::testing::TestWithParam<MonthCase> {};

TEST_P(SamplePayslipsTest, PayslipsMatchTheHandWorkedAmounts) {
  const MonthCase& c = GetParam();
  SampleCompanyOptions options;
  options.month = c.month;
  options.year = c.year;
  SampleFolder folder(options);
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  for (const Expected& e : c.expected()) {
    SCOPED_TRACE(testing::Message() << "employee " << e.id);
    PayrollRecord p;
    ASSERT_TRUE(SampleFolder::StoredPayslip(e.id, p));
    EXPECT_EQ(Accruals(p), e.accruals);
    EXPECT_EQ(Deductions(p), e.deductions);
    EXPECT_EQ(MoneyToCents(p.insurableIncome), MoneyToCents(e.insurableIncome));
    EXPECT_EQ(MoneyToCents(p.taxBase), MoneyToCents(e.taxBase));
    EXPECT_EQ(MoneyToCents(p.totalAccruals), MoneyToCents(Sum(e.accruals)));
    EXPECT_EQ(MoneyToCents(p.totalDeductions), MoneyToCents(Sum(e.deductions)));
  }
}

INSTANTIATE_TEST_SUITE_P(Months, SamplePayslipsTest,
                         ::testing::Values(MonthCase{3, 2025, March2025},
                                           MonthCase{2, 2026, February2026}),
                         [](const auto& info) {
                           return "m" + std::to_string(info.param.month) + "_" +
                                  std::to_string(info.param.year);
                         });

}  // namespace

namespace {

// Employee 1 of March 2025 with his records changed.
struct EdgeCase {
  const char* what;
  void (*change)(RecordBuffer& staff, RecordBuffer& salData);
  std::vector<Item> accruals;  // those of interest, in order
  std::vector<std::uint16_t> deductionCodes;
};

void SetText(RecordBuffer& r, FieldTag tag, std::string_view text) {
  SetFieldText(r, tag, text, r.size());
}
void SetText(RecordBuffer& r, std::int16_t tag, std::string_view text) {
  SetText(r, FieldTag(tag), text);
}

TEST(CalcEmployeeMonthTest, EnteredItemsAndTheLeaveDateFollowTheirRules) {
  SampleFolder folder(SampleCompanyOptions{});
  ASSERT_TRUE(folder.ok());
  const std::vector<EdgeCase> cases = {
      {"no salary: a percent of it stays with its quantity",
       [](RecordBuffer& staff, RecordBuffer& sal) {
         SetField(staff, FieldTag{350}, nullptr, 0, staff.size());
         SetText(sal, 10120, "10");
       },
       {{10120, 10, 0}},
       {}},
      {"an amount a working day: all working days",
       [](RecordBuffer&, RecordBuffer& sal) { SetText(sal, 10130, "12.50"); },
       {{10000, 20, 2000.00}, {10130, 20, 250.00}},
       {14000, 14100, 14105, 14110, 14115, 14120}},
      {"a refund kept, a fraction of a stotinka ignored",
       [](RecordBuffer&, RecordBuffer& sal) {
         SetText(sal, 14205, "-50");
         SetText(sal, 14207, "0.004");
       },
       {{10000, 20, 2000.00}},
       {14000, 14100, 14105, 14110, 14115, 14120, 14205}},
      {"gone on the 1st: nothing",
       [](RecordBuffer& staff, RecordBuffer& sal) {
         SetText(staff, 365, "01.03.2025");
         SetText(sal, kSalDataFieldAdvance, "100");
       },
       {},
       {}},
      {"gone on the 1st but calculated after leaving",
       [](RecordBuffer& staff, RecordBuffer& sal) {
         SetText(staff, 365, "01.03.2025");
         SetText(sal, kSalDataFieldAdvance, "100");
         SetFieldInt(sal, FieldTag{101}, kSalDataCalcAfterLeaving, 1, sal.size());
       },
       {},
       {14005}},
      {"the child tax refund only when claimed",
       [](RecordBuffer&, RecordBuffer& sal) { SetText(sal, 14705, "30"); },
       {{10000, 20, 2000.00}},
       {14000, 14100, 14105, 14110, 14115, 14120}},
      {"a deleted employee: nothing",
       [](RecordBuffer& staff, RecordBuffer&) { staff[0] = kRecordDeleted; },
       {},
       {}},
  };
  for (const EdgeCase& c : cases) {
    RecordBuffer staff{}, salData{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, 1, staff));
    ASSERT_TRUE(TableReadRecord(kTablePayrollData, 1, salData));
    c.change(staff, salData);
    PayrollRecord p;
    CalcEmployeeMonth(p, folder.month(), folder.year(), staff, salData, false);
    EXPECT_EQ(p.employeeId, 1u) << c.what;
    EXPECT_EQ(Accruals(p), c.accruals) << c.what;
    const auto deductions = Deductions(p);
    std::vector<std::uint16_t> codes;
    for (const Item& d : deductions) codes.push_back(d.code);
    EXPECT_EQ(codes, c.deductionCodes) << c.what;
  }
}

}  // namespace

namespace {

TEST(CalcEmployeeMonthTest, APastMonthIsCalculatedAgainstTheLinkedRecordsArchivedPayslip) {
  SampleCompanyOptions options;
  options.closedMonths = 2;
  SampleFolder folder(options);
  ASSERT_TRUE(folder.ok());
  // February 2025 from its archives: the second record's closed payslip
  // insures 2000, so the main record is left 4130 - 2000.
  RecordBuffer staff{}, salData{};
  ASSERT_TRUE(LoadArchivedEmployeeRecords(5, 2, 2025, staff, salData));
  PayrollRecord p;
  p.employeeId = 5;
  EXPECT_EQ(CalcArchivedMonthPayslip(p, 2, 2025, staff, salData), 0);
  EXPECT_EQ(Accruals(p), (std::vector<Item>{{10000, 20, 3000.00}}));
  EXPECT_EQ(Deductions(p), Tax(270.65, Contributions(140.15, 29.82, 8.52, 68.16, 46.86)));
  EXPECT_DOUBLE_EQ(p.insurableIncome, 2130.00);

  // Employee 1 alone is his plain payslip.
  ASSERT_TRUE(LoadArchivedEmployeeRecords(1, 2, 2025, staff, salData));
  PayrollRecord plain;
  CalcArchivedMonthPayslip(plain, 2, 2025, staff, salData);
  EXPECT_EQ(Deductions(plain), Tax(172.44, Contributions(131.60, 28.00, 8.00, 64.00, 44.00)));
}

TEST(CalcEmployeeMonthTest, TotalsOfAPayslipChangedByHand) {
  SampleFolder folder(SampleCompanyOptions{});
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  PayrollRecord p;
  ASSERT_TRUE(SampleFolder::StoredPayslip(1, p));
  p.accrualAmounts[0] = 2500.00;  // the salary item, by hand
  RecalcPayslipTotals(p, folder.month(), folder.year());
  EXPECT_DOUBLE_EQ(p.totalAccruals, 2500.00);
  EXPECT_EQ(MoneyToCents(p.totalDeductions), 44804);  // the items as they were
  EXPECT_EQ(MoneyToCents(p.insurableIncome), 250000);
  EXPECT_EQ(MoneyToCents(p.taxBase), 250000 - 27560);  // less the contributions
}

}  // namespace
