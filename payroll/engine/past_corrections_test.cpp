// The arithmetic of the corrections of past months: correction sums and the
// working lists of fund-base differences.
#include "payroll/engine/past_corrections.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The second and third members are the same for each item, so the items of a case differ only in
// fund, rate and base.
FundBaseItem Item(std::uint8_t fund, std::uint16_t rate, std::int32_t base) {
  return {fund, 3, 25, rate, base};
}

// One row of the table: `closed` and `corrected` go to FundBaseDifferences in that order, so
// swapping them would turn the sign of the expected bases.
struct DifferenceCase {
  const char* what;
  std::vector<FundBaseItem> closed;
  std::vector<FundBaseItem> corrected;
  std::vector<FundBaseItem> expected;
};
// GoogleTest finds this overload through the argument's namespace and prints the case's text when
// a row fails.
void PrintTo(const DifferenceCase& c, std::ostream* os) {
  *os << c.what;
}

class FundBaseDifferencesTest : public ::testing::TestWithParam<DifferenceCase> {};

}  // namespace

// The first two rows pin the threshold from both sides: 200001 - 200000 = 1 gives no entry, 200002
// - 200000 = 2 gives one. The generator names rows by index because the texts in `what` contain
// spaces, which a test name may not.
INSTANTIATE_TEST_SUITE_P(
    Cases, FundBaseDifferencesTest,
    ::testing::Values(DifferenceCase{"one stotinka is no difference",
                                     {Item(1, 8380, 200000)},
                                     {Item(1, 8380, 200001)},
                                     {}},
                      DifferenceCase{"two stotinki are",
                                     {Item(1, 8380, 200000)},
                                     {Item(1, 8380, 200002)},
                                     {Item(1, 8380, 2)}},
                      DifferenceCase{"less is negative",
                                     {Item(1, 8380, 200000)},
                                     {Item(1, 8380, 180000)},
                                     {Item(1, 8380, -20000)}},
                      DifferenceCase{"a changed rate cancels the old base",
                                     {Item(1, 8380, 200000)},
                                     {Item(1, 9000, 220000)},
                                     {Item(1, 8380, -200000), Item(1, 9000, 220000)}},
                      DifferenceCase{"lists of other lengths give none",
                                     {Item(1, 8380, 200000)},
                                     {Item(1, 8380, 220000), Item(2, 1400, 1)},
                                     {}},
                      DifferenceCase{"an empty list gives none", {}, {Item(1, 8380, 220000)}, {}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Vectors compare in order, so for a changed rate the cancelling entry must come before the new
// one.
TEST_P(FundBaseDifferencesTest, EntryByEntry) {
  EXPECT_EQ(FundBaseDifferences(GetParam().closed, GetParam().corrected), GetParam().expected);
}

TEST(MergeFundBaseItemsTest, AddsSubtractsAndStopsAtTheLimit) {
  std::vector<FundBaseItem> list = {Item(1, 8380, 100)};
  // Fund 1 becomes 100 + 50 = 150; fund 2 is new with base 0 and is not appended.
  MergeFundBaseItems(list, std::vector{Item(1, 8380, 50), Item(2, 1400, 0), Item(3, 400, 7)},
                     false);
  EXPECT_EQ(list, (std::vector{Item(1, 8380, 150), Item(3, 400, 7)}));
  // 150 - 150 leaves an entry with base 0 in the list: only a new item is checked for zero, a
  // merged one is not removed.
  MergeFundBaseItems(list, std::vector{Item(1, 8380, 150), Item(4, 500, 9)}, true);
  EXPECT_EQ(list, (std::vector{Item(1, 8380, 0), Item(3, 400, 7), Item(4, 500, -9)}));

  std::vector<FundBaseItem> many;
  // No item matches the fund and rate of an entry present, so each would be appended: 3 + 40 = 43,
  // cut at 32.
  for (int i = 0; i < 40; ++i) many.push_back(Item(std::uint8_t(i + 1), 100, 1));
  MergeFundBaseItems(list, many, false);
  EXPECT_EQ(list.size(), kMaxFundBaseDifferences);
}

TEST(CorrectionTotalsArithmeticTest, SubtractKeepsDaysAtZeroAndConvertsAmountsOnly) {
  CorrectionTotals a, b;
  a.month = 4;
  a.year = 2025;
  a.wageFund = 20000;
  a.employerSickDays = 3;
  a.insuredSickDays = 2;
  b.wageFund = 5000;
  b.employerSickDays = 1;
  b.insuredSickDays = 2;
  SubtractCorrectionTotals(a, b);
  EXPECT_EQ(a.wageFund, 15000);
  EXPECT_EQ(a.employerSickDays, 2);
  EXPECT_EQ(a.insuredSickDays, 0);
  EXPECT_EQ(a.month, 4);

  a.incomeTax = 19558;
  ConvertCorrectionRecordToEuro(a);
  // 15000 / 1.95583 = 7669.4 goes down to 7669, while 19558 / 1.95583 = 9999.8 goes up to 10000,
  // so rounding is to the nearest and not by truncation.
  EXPECT_EQ(a.wageFund, 7669);  // 150.00 leva
  EXPECT_EQ(a.incomeTax, 10000);
  EXPECT_EQ(a.employerSickDays, 2);
}
