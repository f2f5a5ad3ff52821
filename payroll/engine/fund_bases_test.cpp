/*
 * Checks the stored form of the fund items, the merging and deleting of corrections, and the base
 * calculation. The correction tests write a small table file into a scratch folder, call the
 * function and read the record back through the table layer. The calculation tests fill the shared
 * income table and payment kind catalogue with a few known rows and run one common payslip through
 * them. Since tables, catalogue and income rows outlive a single test, the fixtures clear them
 * both before and after each one.
 */
#include "payroll/engine/fund_bases.h"

#include <gtest/gtest.h>

#include "payroll/engine/engine_fixture.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payments_fixture.h"
#include "payroll/engine/statutory.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"

namespace {

// Makes room for the largest list first, as ReadCorrectionItems fills no more than it is given,
// then cuts it to the count read.
std::vector<FundBaseItem> Items(ConstRecordSpan record) {
  std::vector<FundBaseItem> items(kMaxCorrectionItems);
  items.resize(std::size_t(ReadCorrectionItems(items, record)));
  return items;
}

// The values show byte order and sign: 40000 is 0x9C40, stored as 40 9C, and would turn negative
// if read as a signed 16-bit number; -123456 is 0xFFFE1DC0, stored as C0 1D FE FF.
TEST(FundBaseItems, StoredFormIsNineBytes) {
  std::array<std::uint8_t, kFundBaseItemSize> b{};
  StoreFundBaseItem({12, 3, 25, 40000, -123456}, b.data());
  EXPECT_EQ(b, (std::array<std::uint8_t, 9>{12, 3, 25, 0x40, 0x9C, 0xC0, 0x1D, 0xFE, 0xFF}));
  EXPECT_EQ(ParseFundBaseItem(b.data()), (FundBaseItem{12, 3, 25, 40000, -123456}));
}

// Callers rely on positions as well as codes, so the whole order is pinned. Index 11 is fund 12,
// not fund 11.
TEST(FundBaseItems, FundTableOrder) {
  const auto table = GetFundTable();
  ASSERT_EQ(table.size(), 14u);
  std::vector<int> codes;
  for (const auto& row : table) codes.push_back(row.code);
  EXPECT_EQ(codes, (std::vector<int>{1, 2, 4, 5, 15, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(table[0].rateField, 0);
  EXPECT_EQ(table[11].rateField, 14510);
}

// Uses one record for three writes in a row, so each write has to clear what the one before left
// behind.
TEST(CorrectionItems, WrittenSortedAndOldTagsRemoved) {
  RecordBuffer record = TestRecord(5).Image();
  std::vector<FundBaseItem> five = {
      {2, 1, 25, 1, 1}, {12, 1, 25, 1, 1}, {4, 12, 24, 1, 1}, {2, 12, 24, 1, 1}, {15, 1, 25, 1, 1}};
  WriteCorrectionItems(five, record);
  // Both December 2024 items come ahead of January 2025, though 12 is greater than 1: the year is
  // compared before the month.
  EXPECT_EQ(Items(record), (std::vector<FundBaseItem>{{2, 12, 24, 1, 1},
                                                      {4, 12, 24, 1, 1},
                                                      {2, 1, 25, 1, 1},
                                                      {12, 1, 25, 1, 1},
                                                      {15, 1, 25, 1, 1}}));

  std::vector<FundBaseItem> two = {{7, 2, 25, 5, 5}, {0, 0, 0, 0, 0}, {3, 2, 25, 5, 5}};
  WriteCorrectionItems(two, record);
  // The fund-0 item sorts first and ends the list at once.
  EXPECT_TRUE(Items(record).empty());
  std::array<std::uint8_t, 16> out{};
  for (std::int16_t tag = 101; tag <= 105; ++tag) EXPECT_EQ(GetField(record, tag, out), 0u) << tag;

  // A list must be writable again after the record was emptied, with the first item back at the
  // first tag.
  std::vector<FundBaseItem> one = {{7, 2, 25, 5, 5}};
  WriteCorrectionItems(one, record);
  EXPECT_EQ(Items(record), one);
  // An item is stored, yet a buffer without room reads none.
  std::array<FundBaseItem, 0> none{};
  EXPECT_EQ(ReadCorrectionItems(none, record), 0);
}

// Two items fit March 2025. The one with base 20 differs in the month and the one with base 40 in
// the year, so both parts of the comparison are tested.
TEST(CorrectionItems, CollectedByMonth) {
  RecordBuffer record = TestRecord(5).Image();
  std::vector<FundBaseItem> items = {
      {2, 3, 25, 1, 10}, {2, 4, 25, 1, 20}, {4, 3, 25, 1, 30}, {2, 3, 24, 1, 40}};
  WriteCorrectionItems(items, record);
  std::array<FundBaseItem, 8> out{};
  ASSERT_EQ(CollectCorrectionItems(out, 3, 2025, record), 2);
  EXPECT_EQ(out[0].base, 10);
  EXPECT_EQ(out[1].base, 30);
  EXPECT_EQ(CollectCorrectionItems(out, 0, 2025, record), 0);
  EXPECT_EQ(CollectCorrectionItems(out, 3, 0, record), 0);
  // The count is of the items copied, not of those that match: two match, one fits.
  std::array<FundBaseItem, 1> small{};
  EXPECT_EQ(CollectCorrectionItems(small, 3, 2025, record), 1);
}

class RecapCorrectionsTest : public ::testing::Test {
 protected:
  // Closes tables an earlier test may have left registered, which would point to that test's
  // folder.
  void SetUp() override { CloseAllTables(); }
  void TearDown() override { CloseAllTables(); }

  // Writes the file first, so that the path being registered already has its records.
  void Register(std::vector<TestRecord> records) {
    WriteRecordFile(dir / "BCorrs.dat", std::move(records));
    ASSERT_TRUE(RegisterTable(kTableRecapCorrections, "./BCorrs.dat"));
  }
  // Gives an empty list both for a missing record and for one without items; a test that must tell
  // them apart has to look up the id.
  static std::vector<FundBaseItem> Stored(std::uint32_t id) {
    RecordBuffer record{};
    if (!TableReadRecord(kTableRecapCorrections, id, record)) return {};
    return Items(record);
  }
  // Puts the items under their tags directly, without WriteCorrectionItems, so they stay in the
  // order given. A test that depends on the oldest being first must pass them sorted.
  static TestRecord WithItems(std::uint32_t id, std::vector<FundBaseItem> items) {
    TestRecord r(id);
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::vector<std::uint8_t> b(kFundBaseItemSize);
      StoreFundBaseItem(items[i], b.data());
      r.Raw(std::int16_t(kFirstCorrectionItemTag + i), b);
    }
    return r;
  }

  ScopedDataFolder dir;
};

// One call covers each outcome of the merge: replaced, deleted, appended, ignored and dropped for
// not being in the new list.
TEST_F(RecapCorrectionsTest, StoreMergesTheMonthsItems) {
  Register({WithItems(5, {{2, 2, 25, 8380, 100},
                          {2, 3, 25, 8380, 100},
                          {4, 3, 25, 500, 200},
                          {12, 3, 25, 4800, 300}})});
  const std::vector<FundBaseItem> month = {
      {2, 3, 25, 8380, 150},  // same fund and rate: new base
      {12, 3, 25, 4800, 0},   // a zero base deletes
      {10, 3, 25, 1000, 50},  // new: appended
      {11, 3, 25, 4300, 0},   // new but zero: nothing
  };
  EXPECT_TRUE(StoreRecapCorrections(5, 3, 2025, month));
  // Fund 4 of March is not among the new items: it goes.  February stays.
  EXPECT_EQ(Stored(5), (std::vector<FundBaseItem>{
                           {2, 2, 25, 8380, 100}, {2, 3, 25, 8380, 150}, {10, 3, 25, 1000, 50}}));
  // Storing the same again changes nothing and writes nothing.
  EXPECT_FALSE(StoreRecapCorrections(
      5, 3, 2025, std::vector<FundBaseItem>{{2, 3, 25, 8380, 150}, {10, 3, 25, 1000, 50}}));
  EXPECT_FALSE(StoreRecapCorrections(5, 3, 2025, {}));
  EXPECT_FALSE(StoreRecapCorrections(0, 3, 2025, month));
}

TEST_F(RecapCorrectionsTest, StoreMakesTheRecordWhenMissing) {
  Register({});
  EXPECT_TRUE(StoreRecapCorrections(9, 3, 2025, std::vector<FundBaseItem>{{2, 3, 25, 8380, 150}}));
  EXPECT_EQ(Stored(9), (std::vector<FundBaseItem>{{2, 3, 25, 8380, 150}}));
  EXPECT_FALSE(StoreRecapCorrections(10, 3, 2025, std::vector<FundBaseItem>{{2, 3, 25, 8380, 0}}));
  // The single zero item changed nothing, so the record prepared in memory for id 10 must not
  // reach the table.
  EXPECT_EQ(TableIndexOfId(kTableRecapCorrections, 10), -1);
}

TEST_F(RecapCorrectionsTest, AFullRecordDropsItsOldestItem) {
  std::vector<FundBaseItem> full;
  // Gives 512 items with distinct keys: 14 funds by 12 months make 168 a year, so they run from
  // 2001 into January 2004. None is of March 2025, so the call cannot free a place by removing
  // that month's items.
  for (int i = 0; i < kMaxCorrectionItems; ++i)
    full.push_back({std::uint8_t(1 + i % 14), std::uint8_t(1 + (i / 14) % 12),
                    std::uint8_t(1 + i / 168), 100, 1});
  std::stable_sort(full.begin(), full.end(),
                   [](auto& a, auto& b) { return CompareFundBaseItems(a, b) < 0; });
  Register({WithItems(5, full)});
  ASSERT_EQ(Stored(5).size(), 512u);
  EXPECT_TRUE(StoreRecapCorrections(5, 3, 2025, std::vector<FundBaseItem>{{2, 3, 25, 8380, 150}}));
  const auto stored = Stored(5);
  ASSERT_EQ(stored.size(), 512u);
  // The item at index 0, fund 1 of January 2001, was dropped, and the new one sorts last as the
  // latest month.
  EXPECT_EQ(stored.front(), full[1]);
  EXPECT_EQ(stored.back(), (FundBaseItem{2, 3, 25, 8380, 150}));
}

// The second delete finds the record but no item of the month, and id 6 has no record; both give
// false.
TEST_F(RecapCorrectionsTest, DeleteRemovesOnlyTheMonth) {
  Register({WithItems(5, {{2, 2, 25, 8380, 100}, {2, 3, 25, 8380, 100}, {4, 3, 25, 500, 200}})});
  EXPECT_TRUE(DeleteRecapCorrections(5, 3, 2025));
  EXPECT_EQ(Stored(5), (std::vector<FundBaseItem>{{2, 2, 25, 8380, 100}}));
  EXPECT_FALSE(DeleteRecapCorrections(5, 3, 2025));
  EXPECT_FALSE(DeleteRecapCorrections(6, 3, 2025));
}

}  // namespace

namespace {

class FundBasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseAllTables();
    FreePaymentKindCatalogue();
    // The last column is the maximum insurable income the tests reckon with: 2600, 1100 and 4130.
    // The 1077 of 2025 is the income behind the benefit and unpaid leave bases.
    LoadMinSalRows(dir.path(), {{"01.01.2016", "420", "420", "2600"},
                                {"01.01.2024", "933", "933", "1100"},
                                {"01.01.2025", "1077", "1077", "4130"}});
    const std::uint32_t g4 = GetSumGroupMask(4), g5 = GetSumGroupMask(5), g7 = GetSumGroupMask(7),
                        g9 = GetSumGroupMask(9);
    // Kind 11000 has the fund type but no group, so it tells the rule up to 2016 from the later
    // one. Kind 10300 is in group 5 and would add its 50 if generated items were counted.
    for (const PaymentKind& k :
         {PaymentKind{.code = 10000, .kind = 1, .sumGroups = g4 | 1},
          PaymentKind{.code = 10185, .kind = 1, .fundType = 2, .sumGroups = g5},
          PaymentKind{.code = 11000, .kind = 1, .fundType = 2},
          PaymentKind{.code = 10300, .kind = 1, .sumGroups = g5},
          PaymentKind{.code = 12155, .kind = 2, .sumGroups = g7},
          PaymentKind{.code = 12160, .kind = 2, .sumGroups = g7},
          PaymentKind{.code = 12100, .kind = 2, .sumGroups = g9}})
      EXPECT_TRUE(AddPaymentKindToCatalogue(k));
  }
  void TearDown() override {
    FreeMinSalTable();
    FreePaymentKindCatalogue();
    CloseAllTables();
  }

  // The insurable income is set by hand rather than derived from the items, so a test can change
  // it alone.
  static PayrollRecord Payslip() {
    PayrollRecord p;
    p.employeeId = 5;
    p.insurableIncome = 3000;
    EXPECT_TRUE(AddAccrualItem(10000, 0, 3000, p));
    EXPECT_TRUE(AddAccrualItem(10185, 0, 200, p));
    EXPECT_TRUE(AddAccrualItem(11000, 0, 70, p));  // social-expense fund, but not in group 5
    EXPECT_TRUE(AddAccrualItem(10300, 0, 50, p));  // generated: counts nowhere
    EXPECT_TRUE(AddAccrualItem(19999, 0, 60, p));  // unknown kind: counts nowhere
    EXPECT_TRUE(AddAccrualItem(12155, 2.6f, 0, p));
    EXPECT_TRUE(
        AddAccrualItem(12155, 2.6f, 0, p));       // 2 days, then 4: truncated after each addition
    EXPECT_TRUE(AddAccrualItem(12160, 3, 0, p));  // employer-paid sickness
    EXPECT_TRUE(AddAccrualItem(12100, 5, 0, p));
    return p;
  }

  // -1 marks a fund without an item, as 0 is a valid base.
  static std::int32_t BaseOf(std::span<const FundBaseItem> items, int fund) {
    for (const auto& i : items)
      if (i.fund == fund) return i.base;
    return -1;
  }

  ScopedDataFolder dir;
};

TEST_F(FundBasesTest, OneItemPerFundWithItsRateAndBase) {
  // The expected bases below divide by 21, so a different calendar should fail here and not as a
  // puzzling amount.
  ASSERT_EQ(WorkingDaysInMonth(3, 2025), 21);
  const RecordBuffer salData =
      TestRecord(5).Text(14507, "8.38").Text(14510, "4.8").Text(14606, "70").Image();
  std::array<FundBaseItem, 16> items{};
  ASSERT_EQ(ComputeFundBases(items, Payslip(), {}, salData, 3, 2025), 14);
  EXPECT_EQ(items[0], (FundBaseItem{1, 3, 25, 0, 0}));
  EXPECT_EQ(items[1], (FundBaseItem{2, 3, 25, 8380, 300000}));
  EXPECT_EQ(items[10].fund, 11);
  EXPECT_EQ(items[10].rate, 65535);  // 70 % does not fit the stored rate: held at its top
  EXPECT_EQ(items[11], (FundBaseItem{12, 3, 25, 4800, 300000}));
  // Only the 200 of kind 10185 counts: in 2025 the fund type alone no longer brings in the 70 of
  // kind 11000. The health bases total 333335, below the maximum of 413000, so the cap changes
  // none of them.
  EXPECT_EQ(BaseOf(items, 7), 20000);
  EXPECT_EQ(BaseOf(items, 13), 20514);  // 4 days x 1077 / 21
  EXPECT_EQ(BaseOf(items, 14), 12821);  // 5 days x 1077 / 42
  // The buffer has 16 places and the table 14 rows; the rest stays as it was.
  EXPECT_EQ(items[14], FundBaseItem{});

  std::array<FundBaseItem, 13> small{};
  EXPECT_EQ(ComputeFundBases(small, Payslip(), {}, salData, 3, 2025), 0);
}

// Four hours a day halve the income of 1077 to 538.50. The function is called directly, so the
// results are not yet rounded to cents and are compared with a tolerance.
TEST_F(FundBasesTest, BenefitBasesFollowTheDailyHours) {
  const RecordBuffer staff = TestRecord(5).Text(290, "4").Image();
  EXPECT_NEAR(FundInsurableBase(13, Payslip(), staff, 3, 2025), 4 * 538.50 / 21, 1e-9);
  EXPECT_NEAR(FundInsurableBase(14, Payslip(), staff, 3, 2025), 5 * 538.50 / 42, 1e-9);
  EXPECT_EQ(FundInsurableBase(1, Payslip(), staff, 3, 2025), 0);
  EXPECT_EQ(FundInsurableBase(99, Payslip(), staff, 3, 2025), 0);
}

TEST_F(FundBasesTest, AMonthWithoutWorkingDaysGivesNoBenefitBases) {
  LoadMonthWithoutWorkingDays(dir.path(), 3, 2025);
  EXPECT_EQ(FundInsurableBase(13, Payslip(), {}, 3, 2025), 0);
  EXPECT_EQ(FundInsurableBase(14, Payslip(), {}, 3, 2025), 0);
  // The fixture does not release the calendar, so it is done here, or later tests would get this
  // month without working days.
  FreeWorkCalendar();
}

TEST_F(FundBasesTest, SocialExpenseBase) {
  PayrollRecord p = Payslip();
  // Up to 2016 every accrual of the social-expense fund counts.
  p.insurableIncome = 1000;
  // 200 from group 5 and 70 by fund type; with 1000 of income the sum stays below the maximum of
  // 2600.
  EXPECT_DOUBLE_EQ(FundInsurableBase(8, p, {}, 3, 2016), 270);
  // Insurable income and social expenses together stay within the maximum.
  p.insurableIncome = 4000;
  EXPECT_DOUBLE_EQ(FundInsurableBase(9, p, {}, 3, 2025), 130);
  p.insurableIncome = 5000;
  EXPECT_DOUBLE_EQ(FundInsurableBase(7, p, {}, 3, 2025), 0);
}

TEST_F(FundBasesTest, HealthBasesAreCappedTogether) {
  // 1000 + 300 + 200 against a maximum of 1100.
  std::vector<FundBaseItem> items = {
      {12, 3, 24, 0, 100000}, {13, 3, 24, 0, 30000}, {14, 3, 24, 0, 20000}};
  CapFundBaseItems(items, 3, 2024);
  EXPECT_EQ(items[0].base, 100000);
  EXPECT_EQ(items[1].base, 10000);
  EXPECT_EQ(items[2].base, 0);

  // Fund 12 alone exceeds the maximum of 110000, so funds 13 and 14 fall to 0 and fund 12 is cut
  // as well.
  items = {{12, 3, 24, 0, 120000}, {13, 3, 24, 0, 30000}, {14, 3, 24, 0, 20000}};
  CapFundBaseItems(items, 3, 2024);
  EXPECT_EQ(items[0].base, 110000);
  EXPECT_EQ(items[1].base, 0);

  // The sum is exactly 110000: reaching the maximum is allowed, only going over it triggers a cut.
  items = {{12, 3, 24, 0, 60000}, {13, 3, 24, 0, 30000}, {14, 3, 24, 0, 20000}};
  CapFundBaseItems(items, 3, 2024);
  EXPECT_EQ(items[2].base, 20000);  // within the maximum: unchanged
}

}  // namespace
