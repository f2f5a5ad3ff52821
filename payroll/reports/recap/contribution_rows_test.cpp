/*
 * Checks how fund bases become contribution rows, how the health rows are cut to the month's
 * maximum, and how rows and deductions reach the insurance totals. The table-driven tests feed
 * AddContributionRow in a fixed order, because row positions matter both to the comparisons and to
 * which row is cut first. Tests that need the maximum insurable income share a fixture that writes
 * the salary table into a temporary data folder and keeps the table registry and engine alive
 * around each test. The corrections test builds on that fixture and adds stored records, so that
 * corrections join rows that are already there.
 */
#include "payroll/reports/recap/contribution_rows.h"

#include <gtest/gtest.h>

#include "payroll/engine/engine_fixture.h"
#include "payroll/engine/engine_scope.h"
#include "payroll/engine/master_corrections.h"
#include "shared/core/layout_cursor.h"
#include "shared/core/memory.h"
#include "shared/records/correction_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/laid_out_payroll_files.h"
#include "testsupport/record_file_builder.h"

namespace {

// The triples are added in the order listed, and the expected rows are compared by position, so a
// case also fixes the order of first appearance.
struct RowCase {
  const char* name;
  std::vector<std::tuple<int, int, double>> added;  // fund, rate, base
  std::vector<ContributionRow> expected;
};

// The size is asserted first because the loop indexes rows by the expected count. A failed ASSERT
// leaves only this helper; the calling test goes on. EXPECT_DOUBLE_EQ allows just a few units in
// the last place, so a rounded and an unrounded contribution don't pass for each other.
void ExpectRows(const ContributionRows& rows, const std::vector<ContributionRow>& expected) {
  ASSERT_EQ(rows.rows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rows.rows[i].fund, expected[i].fund) << i;
    EXPECT_EQ(rows.rows[i].rate, expected[i].rate) << i;
    EXPECT_DOUBLE_EQ(rows.rows[i].base, expected[i].base) << i;
    EXPECT_DOUBLE_EQ(rows.rows[i].contribution, expected[i].contribution) << i;
  }
}

TEST(ContributionRows, AddedByFundAndRate) {
  // In the case with another rate, the third addition joins the first row although a different row
  // lies between them: 100 x 4.8 % = 4.80 plus 50 x 4.8 % = 2.40 gives 7.20.
  const std::vector<RowCase> cases = {
      {"a base below a stotinka adds nothing", {{2, 8380, 0.009}, {2, 8380, -0.009}}, {}},
      {"a rate of 0 adds nothing", {{2, 0, 1000}}, {}},
      {"one row", {{2, 8380, 1000}}, {{2, 8380, 1000, 83.80}}},
      // 333.33 x 8.38 % = 27.933 -> 27.93, twice: the sum of rounded amounts.
      {"same fund and rate sum their rounded contributions",
       {{2, 8380, 333.33}, {2, 8380, 333.33}},
       {{2, 8380, 666.66, 55.86}}},
      {"another rate is another row",
       {{12, 4800, 100}, {12, 3200, 100}, {12, 4800, 50}},
       {{12, 4800, 150, 7.20}, {12, 3200, 100, 3.20}}},
      {"a negative base is a row", {{4, 1400, -100}}, {{4, 1400, -100, -1.40}}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    ContributionRows rows;
    for (const auto& [fund, rate, base] : c.added)
      AddContributionRow(rows, fund, std::int16_t(rate), base);
    ExpectRows(rows, c.expected);
  }
}

class FundLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last amount of each row is what the tests read back as the maximum insurable income:
    // 1100 for March 2025, 2111.64 for January 2026.
    LoadMinSalRows(dir.path(), {{"01.01.2025", "1077", "1077", "1100"},
                                {"01.01.2026", "620.20", "620.20", "2111.64"}});
  }
  // Declared first, so destroyed last: the folder outlives the tables and the engine.
  ScopedDataFolder dir;
  // The engine ends before the tables it reads.
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
};

// Holds no expected contribution; the test derives that from the resulting base and rate.
struct LimitCase {
  const char* name;
  std::vector<std::tuple<int, int, double>> added;
  std::vector<std::pair<int, double>> bases;  // row base after the limits, in row order
};

TEST_F(FundLimitsTest, HealthBasesWithinTheMaximum) {
  // Every case below is worked out for 1100, so another maximum stops the test here instead of
  // failing each case.
  ASSERT_DOUBLE_EQ(GetMaxInsurableIncome(3, 2025), 1100);
  // Fund 12 takes its share of 1100 first and the others get what is left. With 1000, 300 and 200,
  // fund 13 is left 1100 - 1000 = 100 and fund 14 nothing. In the negative case the fund sums to
  // 1200, 100 too much; the last row is -300 and is passed over, so the 1500 row drops to 1400.
  const std::vector<LimitCase> cases = {
      {"within the maximum",
       {{12, 4800, 800}, {13, 4800, 200}, {14, 4800, 100}},
       {{12, 800}, {13, 200}, {14, 100}}},
      {"unpaid leave first, then benefits",
       {{12, 4800, 1000}, {13, 4800, 300}, {14, 4800, 200}},
       {{12, 1000}, {13, 100}, {14, 0}}},
      {"ordinary income last",
       {{12, 4800, 1200}, {13, 4800, 300}, {14, 4800, 200}},
       {{12, 1100}, {13, 0}, {14, 0}}},
      {"other funds untouched", {{2, 8380, 3000}, {12, 4800, 1200}}, {{2, 3000}, {12, 1100}}},
      // Two rates of one fund: the later row gives way first, the earlier one
      // only when the later is spent.
      {"two rows of a fund", {{12, 4800, 700}, {12, 3200, 600}}, {{12, 700}, {12, 400}}},
      {"two rows, both cut",
       {{12, 4800, 900}, {12, 3200, 600}, {13, 4800, 0.5}},
       {{12, 900}, {12, 200}, {13, 0}}},
      {"the last row spent, then the one before",
       {{12, 4800, 1200}, {12, 3200, 100}},
       {{12, 1100}, {12, 0}}},
      // A negative correction row is not cut; the fund still ends at the
      // allowance.
      {"a negative row stays", {{12, 4800, 1500}, {12, 3200, -300}}, {{12, 1400}, {12, -300}}},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    ContributionRows rows;
    for (const auto& [fund, rate, base] : c.added)
      AddContributionRow(rows, fund, std::int16_t(rate), base);
    ApplyFundLimits(rows, 3, 2025);
    ASSERT_EQ(rows.rows.size(), c.bases.size());
    double health = 0;
    for (std::size_t i = 0; i < c.bases.size(); ++i) {
      EXPECT_EQ(rows.rows[i].fund, c.bases[i].first);
      EXPECT_NEAR(rows.rows[i].base, c.bases[i].second, 1e-9) << i;
      // An uncut row keeps its contribution rounded to the stotinka, up to 0.005 away from the
      // formula, hence 0.006. Each case adds a fund and rate once, so a base that is a hair off
      // the expected one can only come from a cut, and its contribution must then follow the
      // formula unrounded.
      EXPECT_NEAR(rows.rows[i].contribution, rows.rows[i].base * rows.rows[i].rate * 0.00001,
                  rows.rows[i].base == c.bases[i].second ? 0.006 : 1e-9);
      // Counts every fund from 12 up as health, which holds while the cases contain no fund 15;
      // that one belongs to another slot.
      if (rows.rows[i].fund >= 12) health += rows.rows[i].base;
    }
    EXPECT_LE(health, 1100 + 1e-9);
  }
}

TEST_F(FundLimitsTest, BasesThatMakeTheMaximumToTheStotinkaAreNotCut) {
  ASSERT_DOUBLE_EQ(GetMaxInsurableIncome(1, 2026), 2111.64);
  struct Case {
    double second;        // the benefit base beside 1000.50 of ordinary income
    double base;          // after the limits
    double contribution;  // of the second row
  };
  const Case cases[] = {
      // 1000.50 + 1111.14 lies a hair above 2111.64 as a binary sum: no cut,
      // the rounded contribution stays (48.02 + 53.33 = 101.35).
      {1111.14, 1111.14, 53.33},
      // A stotinka above the maximum is cut from the last row, which takes
      // the unrounded contribution.
      {1111.15, 1111.14, 1111.14 * 4800 * 0.00001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    ContributionRows rows;
    AddContributionRow(rows, 12, 4800, 1000.50);
    AddContributionRow(rows, 13, 4800, c.second);
    ApplyFundLimits(rows, 1, 2026);
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows.rows[0].base, 1000.50);
    EXPECT_DOUBLE_EQ(rows.rows[0].contribution, 48.02);
    EXPECT_DOUBLE_EQ(rows.rows[1].base, c.base);
    // Both cases end at base 1111.14, so the contribution tells them apart: 53.33 for the row left
    // alone, 53.33472 for the row cut and recomputed.
    EXPECT_DOUBLE_EQ(rows.rows[1].contribution, c.contribution);
  }
}

TEST_F(FundLimitsTest, CutRowTakesTheUnroundedContribution) {
  ContributionRows rows;
  AddContributionRow(rows, 12, 4800, 1000);
  AddContributionRow(rows, 13, 4800, 123.45);
  // The bases sum to 1123.45, so fund 13 gives up 23.45. Its contribution must be recomputed from
  // 5.93 to 4.80, while the fund 12 row keeps its own.
  ApplyFundLimits(rows, 3, 2025);
  EXPECT_DOUBLE_EQ(rows.rows[1].base, 100);
  EXPECT_DOUBLE_EQ(rows.rows[1].contribution, 100 * 4800 * 0.00001);
  EXPECT_DOUBLE_EQ(rows.rows[0].contribution, 48.00);
}

TEST(InsuranceTotals, RoundedTaxIsCopiedIntoSlotSeven) {
  // Slot 7 starts at 99 to show that its old value is overwritten, not rounded. 1.005 is stored
  // slightly below its decimal value, yet must still round up to 1.01.
  InsuranceTotals t{1.005, 2, 3, 4, 5.555, 6, 12.345, 99, 7.777};
  RoundInsuranceTotals(t);
  EXPECT_DOUBLE_EQ(t[0], 1.01);
  EXPECT_DOUBLE_EQ(t[4], 5.56);
  EXPECT_DOUBLE_EQ(t[6], 12.35);
  EXPECT_DOUBLE_EQ(t[7], 12.35);
  EXPECT_DOUBLE_EQ(t[8], 7.777);  // not rounded
}

TEST(InsuranceTotals, FundsAndDeductionsGoToTheirSlots) {
  const std::vector<std::pair<int, int>> funds = {{1, -1}, {2, 0},  {4, 0},  {5, 0},  {7, 0},
                                                  {10, 0}, {11, 1}, {6, 2},  {9, 2},  {8, 4},
                                                  {12, 4}, {13, 4}, {14, 4}, {15, 5}, {3, -1}};
  for (const auto& [fund, slot] : funds) EXPECT_EQ(FundTotalsSlot(fund), slot) << fund;
  // Each entry is the code, its slot without corrections and its slot with them. The codes from
  // 14305 to 14300 have a slot only when corrections are asked for; the last two have none either
  // way.
  const std::vector<std::tuple<std::uint32_t, int, int>> codes = {
      {14100, 0, 0},  {14125, 0, 0},   {14120, 2, 2},   {14155, 4, 4},  {14000, 6, 6},
      {14403, 6, 6},  {14400, 8, 8},   {14305, -1, 0},  {14340, -1, 2}, {14360, -1, 4},
      {14300, -1, 6}, {14205, -1, -1}, {10000, -1, -1},
  };
  for (const auto& [code, plain, withCorrections] : codes) {
    EXPECT_EQ(DeductionTotalsSlot(code, false), plain) << code;
    EXPECT_EQ(DeductionTotalsSlot(code, true), withCorrections) << code;
  }
  ContributionRows rows;
  AddContributionRow(rows, 2, 8380, 1000);   // 83.80
  AddContributionRow(rows, 12, 4800, 1000);  // 48.00
  AddContributionRow(rows, 15, 100, 1000);   // 1.00
  InsuranceTotals t{};
  AddFundContributions(rows, t);
  EXPECT_DOUBLE_EQ(t[0], 83.80);
  EXPECT_DOUBLE_EQ(t[4], 48.00);
  EXPECT_DOUBLE_EQ(t[5], 1.00);
  InsuranceTotals u = t;
  // AddTotals changes u in place, so the subtraction below starts from 167.60 and must come back
  // to 83.80. The two checks can't be swapped.
  EXPECT_DOUBLE_EQ(AddTotals(u, t)[0], 167.60);
  EXPECT_DOUBLE_EQ(SubtractTotals(u, t)[0], 83.80);
}

TEST(InsuranceTotals, ConvertedIntoTheAskedCurrency) {
  const std::vector<std::tuple<int, int, bool, double>> cases = {
      {12, 2025, true, 100 * 0.5112918811962185},  // leva month to euro
      {12, 2025, false, 100},                      // leva month in leva
      {1, 2026, true, 100},                        // euro month in euro
      {1, 2026, false, 195.58},                    // euro month to leva
  };
  for (const auto& [month, year, euro, expected] : cases) {
    InsuranceTotals t{};
    t[0] = 100;
    ConvertTotalsForPeriod(t, month, year, euro);
    // The tolerance covers the gap between the listed 195.58 and the exact product 100 x 1.95583 =
    // 195.583.
    EXPECT_NEAR(t[0], expected, 0.005) << month << "." << year << " " << euro;
  }
}

TEST(FundNames, ShortAndLongNames) {
  EXPECT_EQ(FundShortName(2), "ФП"_cp.view());
  EXPECT_EQ(FundLongName(10), "Фонд Безработица"_cp.view());
  EXPECT_EQ(FundShortName(14), "ЗО"_cp.view());
  EXPECT_TRUE(FundLongName(1).empty());
  EXPECT_TRUE(FundShortName(3).empty());
  EXPECT_TRUE(FundLongName(99).empty());
}

class RecapCorrectionsRowsTest : public FundLimitsTest {};

TEST_F(RecapCorrectionsRowsTest, StoredAndMasterCorrectionsOfTheMonth) {
  TestRecord r(5);
  // Each item is fund, month, two-digit year, rate and base, the base in hundredths: 10000 is
  // 100.00.
  const std::vector<FundBaseItem> items = {
      {2, 3, 25, 7000, 10000},  // fund 2 has a row: its rate 8380 is used
      {10, 3, 25, 1000, 5000},  // no row of fund 10: its own rate
      {4, 3, 25, 0, 9999},      // rate 0: left out
      {2, 4, 25, 8380, 7777},   // another month
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::vector<std::uint8_t> b(kFundBaseItemSize);
    StoreFundBaseItem(items[i], SpanAt<kFundBaseItemSize>(b, 0));
    r.Raw((kRecapCorrectionFieldFirstItem + int(i)).Number(), b);
  }
  RecordFileBuilder().Add(r).WriteTo(dir.path() / "BCorrs.dat");
  ASSERT_TRUE(RegisterTable(kTableRecapCorrections, "./BCorrs.dat"));
  StructuredArray masters(nullptr, nullptr, kBalanceMasterCorrectionSize);
  // Employee 6 gets the same master correction as 5 but no BCorrs.dat record, which the last check
  // depends on.
  for (std::uint32_t id : {5u, 6u}) {
    BalanceMasterCorrection m;
    m.recordId = id;
    m.month = 3;
    // A full year here, unlike the two digits in the stored items.
    m.year = 2025;
    m.funds[0] = 12;
    m.rates[0] = 4800;
    m.bases[0] = 2000;
    std::array<std::uint8_t, kBalanceMasterCorrectionSize> bytes{};
    StoreBalanceMasterCorrection(m, bytes);
    StructuredArray one(nullptr, nullptr, kBalanceMasterCorrectionSize);
    ASSERT_TRUE(one.Add(bytes.data()));
    ASSERT_TRUE(SaveBalanceMasterCorrections(id, one));
  }

  ContributionRows rows;
  AddContributionRow(rows, 2, 8380, 1000);
  AddRecapCorrections(rows, 5, 3, 2025);
  // Fund 2 gains 100 at the existing row's 8.38 %, not the item's 7 %, so 8.38 joins 83.80. Fund
  // 10 gets 50 x 1 % = 0.50, and the master correction adds 20 x 4.8 % = 0.96 as a new row at the
  // end.
  ExpectRows(rows, {{2, 8380, 1100, 83.80 + 8.38}, {10, 1000, 50, 0.50}, {12, 4800, 20, 0.96}});

  // Without a BCorrs.dat record the master corrections are not added either.
  ContributionRows other;
  AddRecapCorrections(other, 6, 3, 2025);
  EXPECT_TRUE(other.rows.empty());
}

}  // namespace
