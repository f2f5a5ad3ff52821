/*
 * Checks the annual figures from the bottom up: one payslip added to an AnnualTaxData, then whole
 * periods gathered from month files, then the caps and the tax of the year. The fixture puts a
 * small catalogue of payment kinds and a flat 10 % monthly tax table in place, and the period
 * tests write archive and live month records before they collect. Expected amounts are worked out
 * by hand in the tables, so a changed rate, cap or relief shows up as a changed number. The
 * one-month tests pass their payslip directly and write no month files; the period tests depend on
 * which files exist for which month. One test carries collected figures on into CalcAnnualTaxDue,
 * joining the two halves.
 */
#include "payroll/engine/annual_tax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/money.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payments_fixture.h"
#include "payroll/engine/payslip_fixture.h"
#include "payroll/engine/working_days.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/payroll_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"

namespace {

using Item = PayslipItem;

// Combines the bits of the listed sum groups into one mask; an empty list gives 0, which is how
// kind 12140 comes to belong to no group.
std::uint32_t Groups(std::initializer_list<int> groups) {
  std::uint32_t mask = 0;
  for (int g : groups) mask |= GetSumGroupMask(g);
  return mask;
}

// The deduction class stays at its default here, because accruals and absences are told apart by
// kind, method and sum groups. The method matters for the absences: 1 counts towards the insurable
// gross, while 3 also needs sum group 1 and a year from 2007 on.
PaymentKind Kind(std::uint32_t code, std::uint8_t kind, std::uint8_t method,
                 std::initializer_list<int> groups) {
  return {.code = code, .kind = kind, .method = method, .sumGroups = Groups(groups)};
}

// The class goes into taxReduction. Classes 2 to 5 lead to the four voluntary insurance figures;
// the contributions of class 1 and the deductions of class 0 reach their figures by code.
PaymentKind Deduction(std::uint32_t code, std::uint8_t deductionClass) {
  return {.code = code, .kind = kKindDeduction, .taxReduction = deductionClass};
}

// A single bracket from zero at 10 %, so the annual tax in the tests is a tenth of what is left
// after the reduced-capacity relief: 20000 gives 2000.
const std::vector<TaxBracket> kFlatTen = {{0, 0, 0, 10}};

// Shared ground of the tests below. A test that needs a kind outside the catalogue uses a code not
// added in SetUp, such as 15009 or 19999, so adding those codes here would break its expectation.
class AnnualTaxTest : public PayrollMonthsTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first: the steps after it add to the catalogue and write into
    // the folder dir.
    PayrollMonthsTest::SetUp();
    // The list holds a kind for each branch of the rules, including kinds that must not count. The
    // correction codes 14310 to 14360 are not added here, yet the tests expect them to count with
    // corrections: they are recognised by code and not through their deduction class.
    for (const PaymentKind& k : {
             Kind(10000, kKindAccrual, 0, {1, 2, 4}),
             Kind(10005, kKindAccrual, 0, {1, 2, 4}),  // seniority
             Kind(11000, kKindAccrual, 0, {2}),
             Kind(11001, kKindAccrual, 0, {1}),
             Kind(10300, kKindAccrual, 0, {1, 2}),  // generated: never summed
             Kind(12000, kKindAbsence, 1, {2}),     // paid leave
             Kind(12100, kKindAbsence, 2, {1}),     // a benefit
             Kind(12130, kKindAbsence, 3, {1}),     // sickness paid by the employer
             Kind(12140, kKindAbsence, 3, {}),
             Deduction(14000, 0),
             Deduction(14001, 0),
             Deduction(14100, 1),
             Deduction(14105, 1),
             Deduction(14110, 1),
             Deduction(14115, 1),
             Deduction(14120, 1),
             Deduction(14125, 1),
             Deduction(14130, 1),
             Deduction(14135, 1),
             Deduction(14155, 1),
             Deduction(14205, 0),
             Deduction(14207, 0),
             Deduction(14210, 0),
             Deduction(14305, 1),  // generated
             Deduction(14400, 0),
             Deduction(14403, 0),
             Deduction(15000, 2),
             Deduction(15001, 3),
             Deduction(15002, 4),
             Deduction(15003, 5),
         })
      EXPECT_TRUE(AddPaymentKindToCatalogue(k));
    // One row at 10 % makes the month's tax easy to follow: a tax base of 1300 gives 130, the
    // amount the tax effect cases start from. The table is registered before it is loaded, since
    // loading reads the registered table.
    RecordFileBuilder tax;
    tax.Add(TestRecord(1).Text(1, "0").Text(3, "0").Text(4, "10"));
    tax.WriteTo(dir / "TaxTbl1.dat");
    ASSERT_TRUE(RegisterTable(kTableTaxMonthly, "./TaxTbl1.dat"));
    LoadCurrentTaxTable();
  }

  // Starts from zeroed figures, because CollectAnnualTaxData adds to what it is given; the result
  // is therefore that of this one call. The defaults ask for leva, the plain archive for the last
  // month and no corrections.
  AnnualTaxData Collect(std::uint32_t id, int fromMonth, int fromYear, int toMonth, int toYear,
                        bool correctedLast = false, bool correctionsFirst = false,
                        bool euro = false) {
    AnnualTaxData data;
    CollectAnnualTaxData(id, data, fromMonth, fromYear, toMonth, toYear, correctedLast,
                         correctionsFirst, euro);
    return data;
  }
};

}  // namespace

// ---- one month ---------------------------------------------------------------------------

TEST_F(AnnualTaxTest, InsurableGrossCountsTheItemsOfItsRule) {
  // Each row puts a single accrual of 100 on the payslip, so the expected gross is either 100 or
  // 0.
  const struct {
    std::uint16_t code;
    int year;
    double gross;
  } cases[] = {
      {10000, 2025, 100},                    // sum group 1
      {11000, 2025, 0},                      // not in group 1
      {11001, 2025, 100}, {10300, 2025, 0},  // generated
      {12000, 2025, 100},                    // an absence of method 1, whatever its groups
      {12100, 2025, 0},                      // a benefit in group 1
      {12130, 2025, 100},                    // sickness paid by the employer, in group 1
      {12130, 2006, 0},                      // ... from 2007 on
      {12140, 2025, 0},                      // ... not in group 1
      {19999, 2025, 0},                      // not in the catalogue
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The deduction side carries code 10000, which is in sum group 1, for 50. If the sum read both
    // sides of the payslip, each result would be 50 too high.
    EXPECT_DOUBLE_EQ(SumInsurableGross(Payslip(5, {{c.code, 100}}, {{10000, 50}}), c.year),
                     c.gross);
  }
}

TEST_F(AnnualTaxTest, EachDeductionGoesToItsFigure) {
  using F = double AnnualTaxData::*;
  // Each row names the figures that must receive the 40; an empty list means that the deduction
  // leaves the whole structure unchanged.
  const struct {
    std::uint16_t code;
    int month;
    bool corrections;
    std::vector<F> figures;
  } cases[] = {
      {14100, 3, false, {&AnnualTaxData::contributions1}},
      {14105, 3, false, {&AnnualTaxData::contributions1}},
      {14110, 3, false, {&AnnualTaxData::contributions1}},
      {14125, 3, false, {&AnnualTaxData::contributions1}},
      {14120, 3, false, {&AnnualTaxData::contributions2}},
      {14135, 3, false, {&AnnualTaxData::contributions2}},
      {14115, 3, false, {&AnnualTaxData::contributions3}},
      {14130, 3, false, {&AnnualTaxData::contributions3}},
      {14155, 3, false, {&AnnualTaxData::contributions3}},
      {14000, 3, false, {&AnnualTaxData::withheldTax}},
      {14001, 3, false, {&AnnualTaxData::withheldTax}},
      // The correction deductions only with the corrections.
      {14305, 3, true, {&AnnualTaxData::contributions1}},
      {14305, 3, false, {}},  // generated: no deduction class either
      {14310, 3, true, {&AnnualTaxData::contributions1}},
      {14315, 3, true, {&AnnualTaxData::contributions1}},
      {14330, 3, true, {&AnnualTaxData::contributions1}},
      {14325, 3, true, {&AnnualTaxData::contributions2}},
      {14340, 3, true, {&AnnualTaxData::contributions2}},
      {14320, 3, true, {&AnnualTaxData::contributions3}},
      {14335, 3, true, {&AnnualTaxData::contributions3}},
      {14360, 3, true, {&AnnualTaxData::contributions3}},
      {14300, 3, true, {&AnnualTaxData::withheldTax}},
      {14300, 3, false, {}},
      {14400, 12, false, {&AnnualTaxData::equalisationDeductions}},
      {14400, 11, false, {}},  // December payslips only
      {14403, 3, false, {&AnnualTaxData::refundedChildTax}},
      {14205, 3, false, {&AnnualTaxData::donations5}},
      {14207, 3, false, {&AnnualTaxData::donations15}},
      {14210, 3, false, {&AnnualTaxData::donations50}},
      {15000, 3, false, {&AnnualTaxData::voluntaryClass2}},
      {15001, 3, false, {&AnnualTaxData::voluntaryClass3}},
      {15002, 3, false, {&AnnualTaxData::voluntaryClass4}},
      {15003, 3, false, {&AnnualTaxData::voluntaryClass5}},
      {15009, 3, false, {}},  // not in the catalogue
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + (c.corrections ? " with corrections" : ""));
    AnnualTaxData data;
    // With no accruals the month's income is 0, and so is the cap of 10 % on voluntary insurance.
    // That is why the rows for 15000 to 15003 change the uncapped class figure and leave
    // cappedVoluntaryA and cappedVoluntaryB at 0.
    AccumulateAnnualTaxData(data, Payslip(5, {}, {{c.code, 40}}), c.month, 2025, false,
                            c.corrections);
    AnnualTaxData want;
    for (F figure : c.figures) want.*figure = 40;
    // Comparing the whole structure also catches an amount that lands in a second figure, which
    // checking the named figure alone would miss.
    EXPECT_EQ(data, want);
  }
}

TEST_F(AnnualTaxTest, OneMonthsFiguresAndCaps) {
  // The cap is a tenth of income less contributions, less the relief when reduced. For 1500 and
  // 200 that is 130; with the 2025 relief of 660 it is (1300 - 660) x 10 % = 64; with the 2026
  // relief of 337.45 it is 96.255, rounded to 96.26. Where the income after contributions is 400,
  // the relief used is 400 and nothing is left for insurance.
  const struct {
    const char* what;
    std::vector<Item> deductions;
    double income;
    int month, year;
    bool reduced;
    std::uint8_t flagged;  // the figures already carry the reduced-capacity flag
    double cappedA, cappedB, reliefUsed, taxEffect;
  } cases[] = {
      {"voluntary insurance of 300 cut to 130",
       {{14100, 200}, {15000, 300}},
       1500,
       3,
       2025,
       false,
       0,
       130,
       0,
       0,
       0},
      {"both groups under one cap",
       {{14100, 200}, {15002, 100}, {15000, 100}, {15001, 20}, {15003, 30}},
       1500,
       3,
       2025,
       false,
       0,
       130,
       50,
       0,
       0},
      {"with reduced capacity the cap is on the income less the relief",
       {{14100, 200}, {15000, 300}, {15001, 100}},
       1500,
       3,
       2025,
       true,
       0,
       64,
       64,
       660,
       0},
      {"the euro months' relief",
       {{14100, 200}, {15000, 300}},
       1500,
       3,
       2026,
       true,
       0,
       96.26,
       0,
       337.45,
       0},
      {"a relief above the income",
       {{14100, 100}, {15000, 50}},
       500,
       3,
       2025,
       true,
       0,
       0,
       0,
       400,
       0},
      {"no income above the contributions",
       {{14100, 200}, {15000, 50}},
       200,
       3,
       2025,
       true,
       0,
       0,
       0,
       0,
       0},
      {"the tax effect while the figures are flagged",
       {{14000, 64}, {14100, 200}},
       1500,
       3,
       2025,
       true,
       1,
       0,
       0,
       660,
       130 - 64},
      {"the tax effect without the month's flag",
       {{14000, 100}, {14100, 200}},
       1500,
       3,
       2025,
       false,
       1,
       0,
       0,
       0,
       30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnnualTaxData data;
    // The flag in the figures and the month's reduced argument are separate inputs. The flag
    // switches on the tax effect, so the unflagged rows expect 0 there; the argument decides
    // whether the month has a relief. The last row sets the flag alone and gets 130 - 100 = 30
    // with no relief used.
    data.reducedCapacity = c.flagged;
    // The tax base is 1300 in each row, even where the income is 500 or 200. The tax effect is
    // taken from this base, while the caps and the relief used follow the accruals and
    // contributions.
    AccumulateAnnualTaxData(data, Payslip(5, {{10000, c.income}}, c.deductions, 1300), c.month,
                            c.year, c.reduced, false);
    EXPECT_DOUBLE_EQ(data.cappedVoluntaryA, c.cappedA);
    EXPECT_DOUBLE_EQ(data.cappedVoluntaryB, c.cappedB);
    EXPECT_DOUBLE_EQ(data.reducedCapacityReliefUsed, c.reliefUsed);
    EXPECT_DOUBLE_EQ(data.reducedCapacityTaxEffect, c.taxEffect);
    // Adding a month leaves the flag as it was, even for a reduced month; setting it is left to
    // the collection over a period.
    EXPECT_EQ(data.reducedCapacity, c.flagged);
  }
}

TEST_F(AnnualTaxTest, IncomeTaxBaseAndTheCorrectionsOfAMonth) {
  // Codes 10000, 10005 and 11000 make up the 1100 of sum group 2. The corrections 100 and -20 add
  // 80 net to both the taxable income and the tax base when asked for, giving 1180 and 1074.
  const PayrollRecord payslip =
      Payslip(5, {{10000, 1000}, {10005, 60}, {11000, 40}, {10300, 100}, {10315, -20}},
              {{14100, 106}}, 994);
  const struct {
    bool corrections;
    double taxable, taxBase;
  } cases[] = {{false, 1100, 994}, {true, 1180, 1074}};
  for (const auto& c : cases) {
    AnnualTaxData data;
    AccumulateAnnualTaxData(data, payslip, 3, 2025, false, c.corrections);
    // The second call with the same payslip shows that the figures are added to and not
    // overwritten, hence the doubled expectations.
    AccumulateAnnualTaxData(data, payslip, 4, 2025, false, c.corrections);
    EXPECT_DOUBLE_EQ(data.taxableIncome, 2 * c.taxable);
    EXPECT_DOUBLE_EQ(data.taxBase, 2 * c.taxBase);
    // The insurable gross is 1000 + 60 with or without corrections: 11000 is outside sum group 1,
    // and the correction accruals do not enter it.
    EXPECT_DOUBLE_EQ(data.insurableGross, 2 * 1060);
    EXPECT_DOUBLE_EQ(data.seniorityPay, 2 * 60);
    EXPECT_DOUBLE_EQ(data.contributions1, 2 * 106);
  }
}

// ---- a period ------------------------------------------------------------------------

TEST_F(AnnualTaxTest, AYearOfReducedCapacityUsesTwelveMonthlyReliefs) {
  // 2026, December open: eleven closed months and the live one, each with
  // 1000 euro of salary and 100 of contributions.
  const auto month = [] {
    // The withheld tax is that of a reduced month in euro: 1000 - 100 - 337.45 = 562.55, of which
    // 10 % is 56.255, rounded to 56.26.
    return Payslip(5, {{10000, 1000}}, {{14100, 100}, {14000, 56.26}}, 900);
  };
  for (int m = 1; m <= 11; ++m) {
    Archive("P", m, 2026, {Stored(month())});
    // The archived months spell the answer in field 330 with a capital and the live month without,
    // so both spellings have to count as yes for twelve reliefs to add up.
    Archive("S", m, 2026, {TestRecord(5).Text(330, "Да"_cp)});
  }
  Live(12, 2026, {TestRecord(5).Text(330, "да"_cp)}, {Stored(month())});

  const AnnualTaxData data = Collect(5, 1, 2026, 12, 2026, false, false, true);
  // Twelve monthly reliefs of 337.45 make 4049.40, so the relief of the year and the sum of the
  // months must agree to the cent.
  EXPECT_EQ(GetAnnualReducedCapacityRelief(2026), 4049.40);
  EXPECT_NEAR(data.reducedCapacityReliefUsed, 4049.40, 1e-9);
  EXPECT_EQ(data.reducedCapacity, 1);
  EXPECT_NEAR(data.taxableIncome, 12000, 1e-9);
  EXPECT_NEAR(data.contributions1, 1200, 1e-9);
  EXPECT_NEAR(data.withheldTax, 675.12, 1e-9);
  // Without the relief each month's tax would be 10 % of 900, that is 90; the effect is the 33.74
  // saved each month, 404.88 over the year.
  EXPECT_NEAR(data.reducedCapacityTaxEffect, 12 * (90 - 56.26), 1e-9);

  TaxEqualisationEntry entry;
  entry.employeeId = 5;
  entry.data = data;
  CalcAnnualTaxDue(entry, true, kFlatTen, 2026, data.reducedCapacityReliefUsed);
  // The reduced-capacity relief is not part of the annual tax base, which stays at 12000 - 1200;
  // it is taken off when the tax is computed. The annual tax is 6 cents below the 675.12 withheld,
  // because each month rounded half a cent up.
  EXPECT_NEAR(entry.annualTaxBase, 10800, 1e-9);
  EXPECT_EQ(entry.annualTax, 675.06);  // (10800 - 4049.40) x 10 %
}

TEST_F(AnnualTaxTest, ALeaverCountsToTheMonthOfHisLeaveDate) {
  // The archives hold payslips without staff records, so the leave date that limits the period can
  // come from the live record alone. There is pay in each month of the year, and only the date and
  // the flag hold months back.
  for (int m = 1; m <= 11; ++m) Archive("P", m, 2025, {Stored(Payslip(5, {{10000, 1000}}))});
  const struct {
    const char* leaveDate;
    std::uint8_t salDataFlags;
    double taxable;
  } cases[] = {
      {"15.03.2025", 0, 3000},   // January to March
      {"15.03.2025", 1, 12000},  // paid after leaving: every month with a payslip
      {"15.03.2025", 4, 3000},   // another flag
      {"01.12.2025", 0, 12000}, {"31.12.2024", 0, 0}, {"35.03.2025", 0, 12000},  // no valid date
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.leaveDate) + " " + std::to_string(c.salDataFlags));
    // Each case writes the live month anew, so the tables left open by the case before are closed
    // first.
    CloseAllTables();
    Live(12, 2025, {TestRecord(5).Text(kStaffFieldLeaveDate, c.leaveDate)},
         {Stored(Payslip(5, {{10000, 1000}}))}, {TestRecord(5).Int(101, c.salDataFlags, 1)});
    // With a leave date in March the sum stops after March at 3 x 1000, and a date before the
    // period gives 0. Bit value 1 of field 101 lifts the limit while bit value 4 does not, and a
    // date that cannot be read, such as day 35, counts as no leave date.
    EXPECT_DOUBLE_EQ(Collect(5, 1, 2025, 12, 2025).taxableIncome, c.taxable);
  }
}

TEST_F(AnnualTaxTest, TheSecondRecordOfTheMonthIsCollectedWithTheFirst) {
  // Employee 1 held a second contract (record 2) in February and March only;
  // record 3 names itself.
  Archive("S", 1, 2025, {TestRecord(1), TestRecord(3).Int(2, 3)});
  // In these staff records field 2 of record 1 names record 2, and record 2 names record 1 back.
  // The link is followed one step, so record 1 is not added again through its partner.
  Archive("S", 2, 2025, {TestRecord(1).Text(1, "1").Int(2, 2), TestRecord(2).Int(2, 1)});
  Archive("P", 1, 2025, {Stored(Payslip(1, {{10000, 1000}})), Stored(Payslip(3, {{10000, 7}}))});
  Archive("P", 2, 2025, {Stored(Payslip(1, {{10000, 1000}})), Stored(Payslip(2, {{10000, 300}}))});
  Live(3, 2025,
       {TestRecord(1).Text(1, "1").Int(2, 2), TestRecord(2).Int(2, 1), TestRecord(3).Int(2, 3)},
       {Stored(Payslip(1, {{10000, 1000}})), Stored(Payslip(2, {{10000, 400}})),
        Stored(Payslip(3, {{10000, 7}}))});
  // The three salaries of 1000 of record 1 come with the 300 and 400 that record 2 was paid in
  // February and March.
  EXPECT_DOUBLE_EQ(Collect(1, 1, 2025, 3, 2025).taxableIncome, 3000 + 300 + 400);
  EXPECT_DOUBLE_EQ(Collect(1, 1, 2025, 1, 2025).taxableIncome, 1000);
  // A record that names itself must be taken once a month: 7 in January and 7 in March make 14,
  // where counting it as its own second record would give 28.
  EXPECT_DOUBLE_EQ(Collect(3, 1, 2025, 3, 2025).taxableIncome, 14);  // none in February
}

TEST_F(AnnualTaxTest, CorrectedCopiesAndTheFirstMonthsCorrections) {
  // The salaries and corrections differ in each copy, so the total tells which copy was read and
  // whether its correction was counted.
  const auto payslip = [](double salary, double correction) {
    return Stored(Payslip(5, {{10000, salary}, {10300, correction}}));
  };
  Archive("P", 1, 2025, {payslip(1000, 50)});
  Archive("P", 2, 2025, {payslip(1100, 60)});
  Archive("PC", 2, 2025, {payslip(1200, 70)});
  Archive("P", 3, 2025, {payslip(1300, 80)});
  Archive("PC", 3, 2025, {payslip(1400, 90)});
  // April is outside the collected range; its 9000 would stand out in the total if the live month
  // were read by mistake.
  Live(4, 2025, {TestRecord(5)}, {payslip(9000, 0)});
  const struct {
    bool correctedLast, correctionsFirst;
    double taxable;
  } cases[] = {
      {false, false, 1000 + 1200 + 1300},
      {true, false, 1000 + 1200 + 1400},
      {false, true, 1050 + 1200 + 1300},
      {true, true, 1050 + 1200 + 1400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.correctedLast) + std::to_string(c.correctionsFirst));
    // January has no corrected copy and falls back to the plain archive, and February in the
    // middle takes the corrected 1200. correctedLast switches March from 1300 to 1400, and
    // correctionsFirst adds January's 50 while the corrections of later months stay out.
    EXPECT_DOUBLE_EQ(
        Collect(5, 1, 2025, 3, 2025, c.correctedLast, c.correctionsFirst).taxableIncome, c.taxable);
  }
  // A month without a payslip is left out; the last month is read from the
  // archive.
  std::filesystem::remove(dir / "Archives" / "P_01_25.dat");
  // February is now the last month of the range, so without correctedLast its plain 1100 is read
  // and not the corrected 1200.
  EXPECT_DOUBLE_EQ(Collect(5, 1, 2025, 2, 2025).taxableIncome, 1100);
  EXPECT_DOUBLE_EQ(Collect(5, 3, 2025, 1, 2025).taxableIncome, 0);  // an empty range
}

TEST_F(AnnualTaxTest, APeriodAcrossTheChangeoverIsTakenInOneCurrency) {
  // The leva amounts are the euro ones of January at 1.95583: 1955.83 is 1000 euro. The
  // contributions of 195.58 come to 99.998 euro and must be rounded to 100.00 for the expected 200
  // to hold, so amounts are rounded to cents as they are converted.
  Archive("P", 12, 2025, {Stored(Payslip(5, {{10000, 1955.83}}, {{14100, 195.58}}, 1760.25))});
  Archive("S", 12, 2025, {TestRecord(5).Text(330, "Да"_cp)});
  Live(1, 2026, {TestRecord(5).Text(330, "Да"_cp)},
       {Stored(Payslip(5, {{10000, 1000}}, {{14100, 100}}, 900))});
  const struct {
    bool euro;
    double taxable, contributions, reliefUsed;
  } cases[] = {
      // The converted month's relief is converted with its amounts: 660 leva
      // are 337.45 euro, 337.45 euro 659.99 leva.
      {true, 2000, 200, 337.45 + 337.45},
      {false, 3911.66, 391.16, 660 + 659.99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.euro ? "euro" : "leva");
    const AnnualTaxData data = Collect(5, 12, 2025, 1, 2026, false, false, c.euro);
    EXPECT_NEAR(data.taxableIncome, c.taxable, 1e-9);
    EXPECT_NEAR(data.contributions1, c.contributions, 1e-9);
    EXPECT_NEAR(data.reducedCapacityReliefUsed, c.reliefUsed, 1e-9);
  }
}

TEST_F(AnnualTaxTest, ChildReliefsOfTheMonthsThatClaimThem) {
  Archive("SD", 1, 2025, {TestRecord(5).Int(101, 4, 1).Text(14719, "2")});
  Archive("SD", 2, 2025, {TestRecord(5).Int(101, 0, 1).Text(14719, "3")});
  // The corrected copy for February has flags 5, which include bit value 4, while the archive has
  // 0. It has to win over the archive, both for the claim and for the counts.
  Archive("SDC", 2, 2025, {TestRecord(5).Int(101, 4 | 1, 1).Text(14719, "1").Text(14723, "1")});
  // A count of 21 is outside 1 to 20 and brings no relief, but field 14723 of the same record
  // still counts: March adds nothing to the child relief and 2000 to the other.
  Archive("SD", 3, 2025, {TestRecord(5).Int(101, 4, 1).Text(14719, "21").Text(14723, "2")});
  Live(4, 2025, {TestRecord(5)}, {}, {TestRecord(5).Int(101, 8, 1).Text(14719, "1")});
  // In leva one child gives 500 a month and one disabled child 1000. January adds 1000 to the
  // child relief and February 500, so the first row is 1500 and 3000. In euro each month is
  // converted and rounded by itself before it is added.
  const struct {
    int from, to;
    bool euro;
    double child, disabled;
  } cases[] = {
      {1, 4, false, 1000 + 500, 1000 + 2000},
      {1, 4, true, 511.29 + 255.65, 511.29 + 1022.58},
      {2, 2, false, 500, 1000},
      {4, 4, false, 0, 0},  // the live record does not claim it
      {4, 1, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to));
    TaxReliefs reliefs;
    // The values set beforehand show that the two child slots are replaced and not added to, even
    // when no month claims the relief, while the other slots keep their contents.
    reliefs.childRelief = 99;
    reliefs.donations5 = 7;
    SumChildReliefsForPeriod(reliefs, 5, c.from, 2025, c.to, 2025, c.euro);
    EXPECT_NEAR(reliefs.childRelief, c.child, 1e-9);
    EXPECT_NEAR(reliefs.disabledChildrenRelief, c.disabled, 1e-9);
    EXPECT_EQ(reliefs.donations5, 7);
  }
}

TEST_F(AnnualTaxTest, TaxReliefsOfTheLivePayrollData) {
  Live(3, 2025, {TestRecord(5)}, {}, {TestRecord(5).Text(14716, "100").Text(14719, "1")});
  TaxReliefs reliefs;
  GetTaxReliefs(5, reliefs, 3, 2025);
  EXPECT_EQ(reliefs.donations5, 100);
  // The record leaves field 101 unset and still yields the 500 of one child: here the count alone
  // decides, unlike in the sum over a period, which asks for the claim.
  EXPECT_EQ(reliefs.childRelief, 500);
  // A leftover value must not survive the next call: when the employee has no record the whole
  // structure is cleared.
  reliefs.otherAdvanceTax = 3;
  GetTaxReliefs(6, reliefs, 3, 2025);  // no record
  EXPECT_EQ(reliefs, TaxReliefs{});
}

TEST_F(AnnualTaxTest, EqualisationDeductionsOfARange) {
  Archive("P", 11, 2024, {Stored(Payslip(5, {{10000, 1}}, {{14400, 5}}))});
  // Two items of the same code in one payslip are both counted, so the plain December gives 12.
  Archive("P", 12, 2024, {Stored(Payslip(5, {{10000, 1}}, {{14400, 10}, {14400, 2}}))});
  Archive("PC", 12, 2024, {Stored(Payslip(5, {{10000, 1}}, {{14400, 30}}))});
  Live(1, 2025, {TestRecord(5)}, {Stored(Payslip(5, {{10000, 1}}, {{14400, 100}}))});
  EXPECT_DOUBLE_EQ(SumAnnualTaxEqualisation(5, 11, 2024, 1, 2025, false), 5 + 12 + 100);
  // With the flag the corrected December of 30 replaces the plain 12. November and the live
  // January count in both calls, so this sum is not limited to December payslips as
  // equalisationDeductions is.
  EXPECT_DOUBLE_EQ(SumAnnualTaxEqualisation(5, 11, 2024, 1, 2025, true), 5 + 30 + 100);
  EXPECT_DOUBLE_EQ(SumAnnualTaxEqualisation(6, 11, 2024, 1, 2025, true), 0);
}

// ---- the caps of the year ------------------------------------------------------------

TEST_F(AnnualTaxTest, AnnualCapsOfDonationsAndVoluntaryInsurance) {
  const auto entry = [](double taxable) {
    TaxEqualisationEntry e;
    e.data.taxableIncome = taxable;
    return e;
  };
  // Donations of the three kinds of 1000 each against a base of 2000: 100,
  // 300, 1000, then 1300 together.
  TaxEqualisationEntry donations = entry(2000);
  // The 1000 of the first kind is split between the employee's own payslips and his payroll data,
  // so the test fails if either source is left out; the other two kinds come from one source each.
  donations.data.donations5 = 400;
  donations.reliefs.donations5 = 600;
  donations.data.donations15 = 1000;
  donations.reliefs.donations50 = 1000;
  AnnualTaxReliefs r;
  CalcAnnualTaxReliefs(r, donations, 0);
  // The three capped amounts come to 1400 and stay as they are; the common cap of 65 % of 2000
  // lowers their total to 1300, and that total is what the tax base loses.
  EXPECT_EQ(r, (AnnualTaxReliefs{2000, 100, 300, 1000, 1300, 0, 0, 700}));

  // The other employers' income and contributions count with the own.
  TaxEqualisationEntry others = entry(10000);
  others.data.contributions1 = 1000;
  others.data.contributions2 = 200;
  others.data.contributions3 = 300;
  others.reliefs.otherTaxableIncome = 5000;
  others.reliefs.otherContributions = 500;
  others.reliefs.furtherContributions1 = 100;
  others.reliefs.furtherContributions2 = 50;
  CalcAnnualTaxReliefs(r, others, 0);
  // 10000 and 5000 of income less 1500 of own contributions and 650 of the others leave 12850.
  EXPECT_EQ(r, (AnnualTaxReliefs{12850, 0, 0, 0, 0, 0, 0, 12850}));

  // The reduced-capacity relief lowers the base of the caps only.
  TaxEqualisationEntry insurance = entry(10000);
  insurance.data.voluntaryClass2 = 500;
  insurance.data.voluntaryClass4 = 300;
  insurance.reliefs.otherVoluntaryInsurance = 200;
  insurance.reliefs.furtherVoluntaryInsurance = 100;
  insurance.data.voluntaryClass3 = 40;
  insurance.data.voluntaryClass5 = 30;
  insurance.reliefs.otherHealthLifeInsurance = 20;
  insurance.reliefs.furtherHealthLifeInsurance = 10;
  insurance.reliefs.childRelief = 1000;
  insurance.reliefs.disabledChildrenRelief = 500;
  insurance.reliefs.pensionContributions = 250;
  CalcAnnualTaxReliefs(r, insurance, 4000);
  // The caps are taken from 10000 - 4000 = 6000, so each group may reach 600: the first is cut
  // from 1100 to 600, the second keeps its 100. The tax base starts again from the full 10000 and
  // loses 700 of insurance and 1750 of child reliefs and pension contributions, leaving 7550.
  EXPECT_EQ(r, (AnnualTaxReliefs{10000, 0, 0, 0, 0, 600, 100, 10000 - 700 - 1750}));

  // Below a cent is 0: the income, the base of the caps and the tax base.
  TaxEqualisationEntry small = entry(100);
  small.data.contributions1 = 150;
  small.data.donations5 = 10;
  CalcAnnualTaxReliefs(r, small, 0);
  EXPECT_EQ(r, AnnualTaxReliefs{});
  small = entry(1000);
  small.data.donations50 = 100;
  small.reliefs.childRelief = 2000;
  // The relief exceeds the income by half a cent, so the base of the caps is 0 and the donation of
  // 100 is not allowed at all. The income itself stays 1000, and the child relief of 2000 takes
  // the tax base below zero, which is reported as 0.
  CalcAnnualTaxReliefs(r, small, 1000.005);
  EXPECT_EQ(r, (AnnualTaxReliefs{1000, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AnnualTaxTest, AnnualTaxDue) {
  // The relief of the year is taken off before the rate: (20000 - 4049.40) x 10 % = 1595.06 in
  // 2026 and (20000 - 7920) x 10 % = 1208 in 2025. Here the annual tax base may be negative, such
  // as 1000 - 200 - 1500 = -700, and the tax on it is then 0.
  const struct {
    const char* what;
    double taxable, contributions, childRelief;
    bool reduced;
    int year;
    double base, tax;
  } cases[] = {
      {"plain", 20000, 0, 0, false, 2026, 20000, 2000},
      {"reduced capacity in 2026", 20000, 0, 0, true, 2026, 20000, 1595.06},
      {"reduced capacity in 2025", 20000, 0, 0, true, 2025, 20000, 1208},
      {"reliefs above the income: a negative base", 1000, 200, 1500, false, 2025, -700, 0},
      {"contributions above the income", 1000, 1200, 0, false, 2025, -200, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TaxEqualisationEntry entry;
    entry.data.taxableIncome = c.taxable;
    entry.data.contributions1 = c.contributions;
    entry.reliefs.childRelief = c.childRelief;
    // The relief total is 0 even for the reduced rows, because it serves the base of the caps; the
    // relief that lowers the tax follows from the flag and the year.
    CalcAnnualTaxDue(entry, c.reduced, kFlatTen, c.year, 0);
    EXPECT_DOUBLE_EQ(entry.annualTaxBase, c.base);
    EXPECT_DOUBLE_EQ(entry.annualTax, c.tax);
  }
  // The donations are capped as the reliefs cap them.
  TaxEqualisationEntry entry;
  entry.data.taxableIncome = 2000;
  // Donations of 3000 are allowed up to 1300 of the 2000, leaving 700 to be taxed and a tax of 70.
  entry.data.donations5 = entry.data.donations15 = entry.data.donations50 = 1000;
  CalcAnnualTaxDue(entry, false, kFlatTen, 2025, 0);
  EXPECT_DOUBLE_EQ(entry.annualTaxBase, 700);
  EXPECT_DOUBLE_EQ(entry.annualTax, 70);
}
