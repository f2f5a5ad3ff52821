#include "payroll/engine/correction_totals.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "shared/records/codec.h"
#include "testsupport/data_folder.h"
#include "testsupport/temp_dir.h"

namespace {

// A record with every slot set to a value of its own.
CorrectionTotals Numbered(std::uint8_t month, std::uint16_t year) {
  CorrectionTotals t;
  t.month = month;
  t.year = year;
  int n = 1;
  for (const CorrectionSlot& slot : CorrectionSlots()) t.*slot.amount = 1000 * n++ + slot.offset;
  t.employerSickDays = 3;
  t.insuredSickDays = 4;
  return t;
}

TEST(CorrectionTotalsTest, StoresEverySlotAtItsOffset) {
  const CorrectionTotals t = Numbered(3, 2024);
  std::array<std::uint8_t, kCorrectionTotalsSize> bytes{};
  StoreCorrectionTotals(t, bytes);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(ReadU16(&bytes[1]), 2024);
  EXPECT_EQ(bytes[7], 3);
  EXPECT_EQ(bytes[12], 4);
  for (const CorrectionSlot& slot : CorrectionSlots())
    EXPECT_EQ(ReadI32(&bytes[slot.offset]), t.*slot.amount);
  CorrectionTotals back;
  ASSERT_TRUE(ParseCorrectionTotals(back, bytes));
  EXPECT_EQ(back, t);
}

TEST(CorrectionTotalsTest, OlderFormsWidenByTheirLength) {
  // The old forms hold the ten deductions 25-61 after the slots they keep.
  const std::array<std::int32_t, 10> deductions = {25, 29, 33, 37, 41, 45, 49, 53, 57, 61};
  const auto oldForm = [&](std::size_t length, std::size_t deductionsAt) {
    std::vector<std::uint8_t> bytes(length, 0);
    bytes[0] = 4;
    WriteU16(&bytes[1], 2019);
    WriteU32(&bytes[3], 300);
    bytes[7] = 2;
    WriteU32(&bytes[8], 800);
    bytes[12] = 5;
    WriteU32(&bytes[13], 1300);
    if (deductionsAt == 21) WriteU32(&bytes[17], 1700);
    for (std::size_t i = 0; i < deductions.size(); ++i)
      WriteU32(&bytes[deductionsAt + 4 * i], deductions[i] * 100);
    return bytes;
  };
  for (const auto& [length, at] :
       std::vector<std::pair<std::size_t, std::size_t>>{{61, 21}, {57, 17}}) {
    SCOPED_TRACE(length);
    CorrectionTotals t;
    ASSERT_TRUE(ParseCorrectionTotals(t, oldForm(length, at)));
    EXPECT_EQ(t.month, 4);
    EXPECT_EQ(t.year, 2019);
    EXPECT_EQ(t.wageFund, 300);
    EXPECT_EQ(t.employerSickDays, 2);
    EXPECT_EQ(t.employerSick, 800);
    EXPECT_EQ(t.insuredSickDays, 5);
    EXPECT_EQ(t.insuredSick, 1300);
    EXPECT_EQ(t.socialFund, length == 61 ? 1700 : 0);
    EXPECT_EQ(t.incomeTax, 2500);
    EXPECT_EQ(t.health, 4100);
    EXPECT_EQ(t.socialSupplementary, 6100);
    EXPECT_EQ(t.lifeSubsidy, 0);
    EXPECT_EQ(t.lifePremium, 0);
    EXPECT_EQ(t.payForResults, 0);
    EXPECT_EQ(t.thirteenthSalary, 0);
  }

  // 69 bytes: the whole record but the last two slots.
  std::array<std::uint8_t, kCorrectionTotalsSize> full{};
  StoreCorrectionTotals(Numbered(5, 2020), full);
  CorrectionTotals t;
  ASSERT_TRUE(ParseCorrectionTotals(t, std::span(full).first(69)));
  CorrectionTotals expected = Numbered(5, 2020);
  expected.payForResults = expected.thirteenthSalary = 0;
  EXPECT_EQ(t, expected);

  EXPECT_FALSE(ParseCorrectionTotals(t, std::span(full).first(70)));
  EXPECT_EQ(t, CorrectionTotals{});
}

TEST(CorrectionTotalsTest, EmptyMeansNoSlotBeyondMonthAndYear) {
  CorrectionTotals t;
  t.month = 7;
  t.year = 2024;
  EXPECT_TRUE(IsEmptyCorrectionRecord(t));
  t.insuredSickDays = 1;
  EXPECT_FALSE(IsEmptyCorrectionRecord(t));
  t.insuredSickDays = 0;
  t.thirteenthSalary = -1;
  EXPECT_FALSE(IsEmptyCorrectionRecord(t));
}

TEST(CorrectionTotalsTest, AddingKeepsMonthAndSumsEverySlot) {
  ScopedDataFolder dir;
  CorrectionTotals a = Numbered(6, 2024);
  const CorrectionTotals b = Numbered(1, 2023);
  AddCorrectionTotals(a, b);
  EXPECT_EQ(a.month, 6);
  EXPECT_EQ(a.year, 2024);
  for (const CorrectionSlot& slot : CorrectionSlots())
    EXPECT_EQ(a.*slot.amount, 2 * (b.*slot.amount));
  EXPECT_EQ(a.employerSickDays, 6);
  EXPECT_EQ(a.insuredSickDays, 8);
  EXPECT_FALSE(std::filesystem::exists(dir / "Errors.log"));
}

// Two day counts and what they come to.
struct DaysCase {
  int days, n, expected;
  bool logged = false;
};

TEST(CorrectionTotalsTest, DayCountsAddAsBytes) {
  ScopedDataFolder dir;
  // A negative count is its byte: -2 is 254, -3 is 253.
  for (const DaysCase& c :
       {DaysCase{2, 254, 0}, DaysCase{3, 253, 0}, DaysCase{5, 254, 3}, DaysCase{0, 254, 254},
        DaysCase{1, 253, 254}, DaysCase{200, 55, 255}, DaysCase{200, 56, 0},
        DaysCase{250, 250, 244}, DaysCase{10, 20, 30}}) {
    SCOPED_TRACE(c.days * 1000 + c.n);
    CorrectionTotals a = Numbered(2, 2024), b;
    a.employerSickDays = std::uint8_t(c.days);
    b.employerSickDays = std::uint8_t(c.n);
    a.insuredSickDays = std::uint8_t(c.n);
    b.insuredSickDays = std::uint8_t(c.days);
    b.wageFund = 100;
    const std::int32_t wageFund = a.wageFund;
    AddCorrectionTotals(a, b);
    EXPECT_EQ(a.employerSickDays, c.expected);
    EXPECT_EQ(a.insuredSickDays, c.expected);
    EXPECT_EQ(a.wageFund, wageFund + 100);
    EXPECT_EQ(a.month, 2);
    EXPECT_EQ(a.year, 2024);
  }
  // Wrapping is the meant arithmetic, nothing to note.
  EXPECT_FALSE(std::filesystem::exists(dir / "Errors.log"));
}

TEST(CorrectionTotalsTest, DaysGrownOneByOneHoldAt255AndAreLogged) {
  ScopedDataFolder dir;
  for (const DaysCase& c : {DaysCase{200, 55, 255, false}, DaysCase{200, 56, 255, true},
                            DaysCase{250, 250, 255, true}, DaysCase{10, 20, 30, false}}) {
    SCOPED_TRACE(c.days * 1000 + c.n);
    std::filesystem::remove(dir / "Errors.log");
    const CorrectionTotals record = Numbered(2, 2024);
    std::uint8_t days = std::uint8_t(c.days);
    AddCorrectionDays(days, c.n, record, 42);
    EXPECT_EQ(days, c.expected);
    EXPECT_EQ(std::filesystem::exists(dir / "Errors.log"), c.logged);
    if (c.logged) {
      const std::string log = ReadFileText(dir / "Errors.log");
      EXPECT_NE(log.find("02.2024"), std::string::npos);
      EXPECT_NE(log.find("42"), std::string::npos);
    }
  }
}

TEST(CorrectionTotalsTest, DaysTakenOffStopAtZero) {
  CorrectionTotals t;
  std::uint8_t days = 2;
  AddCorrectionDays(days, -3, t);
  EXPECT_EQ(days, 0);
}

TEST(CorrectionTotalsTest, SlotsFoundByPostedAndMasterCode) {
  ASSERT_NE(FindCorrectionSlotByCode(10405), nullptr);
  EXPECT_EQ(FindCorrectionSlotByCode(10405)->offset, 8);
  EXPECT_EQ(FindCorrectionSlotByCode(14360)->offset, 61);
  EXPECT_EQ(FindCorrectionSlotByCode(10330)->offset, 73);
  EXPECT_EQ(FindCorrectionSlotByCode(0), nullptr);
  EXPECT_EQ(FindCorrectionSlotByCode(10000), nullptr);
}

}  // namespace
