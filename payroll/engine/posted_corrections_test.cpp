/*
 * Checks how monthly correction items are stored, read, dropped and turned into payslip items,
 * some tests on a bare record buffer and others through a PCorrs table in a test data folder. The
 * helpers build items as bytes and lay them in the fields from 101 upward; a test then changes the
 * record and reads it back as a list of months or as parsed totals. The payslip tests compare
 * lists of code, quantity and amount, so the order of the items counts too. Calls that take an
 * employee id need Register first, while the record-level functions work on the buffer alone.
 */
#include "payroll/engine/posted_corrections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "payroll/engine/master_corrections.h"
#include "payroll/engine/payments_fixture.h"
#include "shared/core/layout_cursor.h"
#include "shared/records/correction_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"

namespace {

// Sets three members and leaves the rest at their defaults, so that whole-struct comparisons and
// item lists show only what a test sets itself.
CorrectionTotals Month(int month, int year, std::int32_t wageFund = 100) {
  CorrectionTotals t;
  t.month = std::uint8_t(month);
  t.year = std::uint16_t(year);
  t.wageFund = wageFund;
  return t;
}

std::vector<std::uint8_t> Bytes77(const CorrectionTotals& t) {
  std::vector<std::uint8_t> b(kCorrectionTotalsSize);
  StoreCorrectionTotals(t, SpanAt<kCorrectionTotalsSize>(b, 0));
  return b;
}

// The position in the list decides the field: items[0] goes to 101, items[1] to 102. The bytes go
// in unchecked, so a test can plant older or unreadable lengths.
TestRecord WithItems(std::uint32_t id, const std::vector<std::vector<std::uint8_t>>& items) {
  TestRecord r(id);
  for (std::size_t i = 0; i < items.size(); ++i)
    r.Raw(kPostedCorrectionFieldFirstItem + int(i), items[i]);
  return r;
}

// The month and year of the items of fields 101 upward, until one is absent.
std::vector<std::pair<int, int>> StoredMonths(ConstRecordSpan record) {
  std::vector<std::pair<int, int>> months;
  // Stopping at the first empty field means that an item behind a gap is not listed, so a full
  // count also shows that the items are contiguous.
  for (int i = 0; i < kMaxPostedCorrections; ++i) {
    std::array<std::uint8_t, 255> b{};
    if (GetField(record, kPostedCorrectionFieldFirstItem + int(i), b) == 0) break;
    months.emplace_back(b[0], ReadU16(&b[1]));
  }
  return months;
}

struct Item {
  std::uint16_t code;
  float quantity;
  double amount;
  bool operator==(const Item& o) const {
    // Amounts are slot x 0.01 in floating point, so they are compared with a tolerance; quantities
    // must match exactly.
    return code == o.code && quantity == o.quantity && std::abs(amount - o.amount) < 1e-9;
  }
  friend std::ostream& operator<<(std::ostream& os, const Item& i) {
    return os << i.code << "/" << i.quantity << "/" << i.amount;
  }
};
std::vector<Item> Accruals(const PayrollRecord& p) {
  std::vector<Item> out;
  for (int i = 0; i < p.accrualCount; ++i)
    out.push_back({p.accrualCodes[i], p.accrualQuantities[i], p.accrualAmounts[i]});
  return out;
}
std::vector<Item> Deductions(const PayrollRecord& p) {
  std::vector<Item> out;
  for (int i = 0; i < p.deductionCount; ++i)
    out.push_back({p.deductionCodes[i], p.deductionQuantities[i], p.deductionAmounts[i]});
  return out;
}

class PostedCorrectionsTest : public ::testing::Test {
 protected:
  // The file must exist before the table is registered on it. A failed ASSERT here leaves only
  // this helper, and the calling test runs on.
  void Register(std::vector<TestRecord> records) {
    WriteRecordFile(dir / "PCorrs.dat", std::move(records));
    ASSERT_TRUE(RegisterTable(kTablePostedCorrections, "./PCorrs.dat"));
  }
  // An employee without a record gives the same empty list as a record without items.
  static std::vector<std::pair<int, int>> Months(std::uint32_t id) {
    RecordBuffer record{};
    if (!TableReadRecord(kTablePostedCorrections, id, record)) return {};
    return StoredMonths(record);
  }

  // Members are destroyed in reverse order, so the registry scope ends before the data folder
  // does.
  ScopedDataFolder dir;
  TableRegistryScope tables_;
};

TEST_F(PostedCorrectionsTest, ReadsTheItemOfTheMonthWhateverItsForm) {
  std::vector<std::uint8_t> old61(61, 0);
  old61[0] = 4;
  WriteU16(&old61[1], 2019);
  WriteU32(&old61[3], 500);
  WriteU32(&old61[21], 2500);  // the tax, slot 25
  // The last four bytes of the 61-byte form, offsets 57 to 60, must come out in slot 61 of the
  // widened item.
  WriteU32(&old61[57], 6100);  // slot 61
  // The wanted item stands last, in field 103: the search has to go past another month and a
  // 40-byte item that has no known form.
  Register({WithItems(7, {Bytes77(Month(3, 2019)), std::vector<std::uint8_t>(40, 4), old61})});

  CorrectionTotals t;
  ASSERT_TRUE(ReadPostedCorrection(7, 4, 2019, t));
  EXPECT_EQ(t.month, 4);
  EXPECT_EQ(t.wageFund, 500);
  EXPECT_EQ(t.incomeTax, 2500);
  EXPECT_EQ(t.socialSupplementary, 6100);
  EXPECT_EQ(t.lifeSubsidy, 0);
  EXPECT_EQ(t.lifePremium, 0);

  EXPECT_FALSE(ReadPostedCorrection(7, 5, 2019, t));
  // t still held the amounts of April, so this shows that a failed read also clears the output and
  // sets the month asked for.
  EXPECT_EQ(t, Month(5, 2019, 0));
  EXPECT_FALSE(ReadPostedCorrection(8, 3, 2019, t));
}

TEST_F(PostedCorrectionsTest, DropMovesTheLaterItemsDown) {
  std::vector<std::uint8_t> old57(57, 0);
  old57[0] = 5;
  WriteU16(&old57[1], 2024);
  // Dropping April from field 102 must bring the 57-byte item down from 103 without widening it to
  // 77 bytes.
  Register({WithItems(7, {Bytes77(Month(3, 2024)), Bytes77(Month(4, 2024)), old57})});
  ASSERT_TRUE(DropCorrectionOfMonth(7, 4, 2024));
  EXPECT_EQ(Months(7), (std::vector<std::pair<int, int>>{{3, 2024}, {5, 2024}}));
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTablePostedCorrections, 7, record));
  std::array<std::uint8_t, 255> b{};
  EXPECT_EQ(GetField(record, FieldTag{102}, b), 57u);  // moved as it was
  EXPECT_EQ(GetField(record, FieldTag{103}, b), 0u);

  EXPECT_FALSE(DropCorrectionOfMonth(7, 4, 2024));
  EXPECT_FALSE(DropCorrectionOfMonth(9, 3, 2024));
}

TEST_F(PostedCorrectionsTest, StoreOverwritesAppendsAndMakesRoom) {
  RecordBuffer record = TestRecord(7).Image();
  for (int i = 0; i < 32; ++i) {
    // i = 0 gives 01.2022 and i = 31 gives 08.2024, so the 32 fields hold consecutive months.
    const CorrectionTotals t = Month(1 + i % 12, 2022 + i / 12);
    StoreCorrectionItem(&t, record, 0);
  }
  ASSERT_EQ(StoredMonths(record).size(), 32u);

  // June 2022 already lies in field 106 (i = 5), so it is overwritten there and the count stays at
  // 32.
  const CorrectionTotals again = Month(6, 2022, 999);
  StoreCorrectionItem(&again, record, 0);
  CorrectionTotals read;
  ASSERT_TRUE(ParseCorrectionRecord(read, 6, 2022, record));
  EXPECT_EQ(read.wageFund, 999);
  EXPECT_EQ(StoredMonths(record).size(), 32u);

  // A 33rd month takes the field of the earliest (01.2022, field 101).
  const CorrectionTotals next = Month(9, 2024);
  const std::size_t length = StoreCorrectionItem(&next, record, 0);
  EXPECT_EQ(length, MeasureRecord(record));
  const auto months = StoredMonths(record);
  ASSERT_EQ(months.size(), 32u);
  // The new month takes the freed field itself and nothing is shifted, so field order need not be
  // month order.
  EXPECT_EQ(months[0], (std::pair{9, 2024}));
  EXPECT_EQ(months[1], (std::pair{2, 2022}));
  EXPECT_EQ(StoreCorrectionItem(nullptr, record, 0), length);
}

TEST_F(PostedCorrectionsTest, SaveDropsSingleStotinkiOfSomeSlots) {
  Register({WithItems(3, {Bytes77(Month(1, 2024))})});
  // The value 1 in wageFund and -1 in employerSick are stored as 0, while the same values in
  // socialFund and incomeTax are kept.
  CorrectionTotals t = Month(2, 2024, 1);
  t.socialFund = 1;
  t.employerSick = -1;
  t.thirteenthSalary = 2;
  t.incomeTax = -1;
  ASSERT_TRUE(SavePostedCorrection(3, t));
  ASSERT_TRUE(SavePostedCorrection(5, Month(2, 2024, 700)));  // a new record

  CorrectionTotals read;
  ASSERT_TRUE(ReadPostedCorrection(3, 2, 2024, read));
  EXPECT_EQ(read.wageFund, 0);
  EXPECT_EQ(read.employerSick, 0);
  EXPECT_EQ(read.socialFund, 1);
  EXPECT_EQ(read.thirteenthSalary, 2);
  EXPECT_EQ(read.incomeTax, -1);
  EXPECT_EQ(Months(3), (std::vector<std::pair<int, int>>{{1, 2024}, {2, 2024}}));
  ASSERT_TRUE(ReadPostedCorrection(5, 2, 2024, read));
  EXPECT_EQ(read.wageFund, 700);
}

TEST_F(PostedCorrectionsTest, PostedItemsEnterThePayslipInSlotOrder) {
  CorrectionTotals t = Month(3, 2024, -2500);
  t.employerSickDays = 2;
  t.employerSick = 12345;
  t.insuredSickDays = 4;  // days without an amount still make an item
  t.thirteenthSalary = 10000;
  t.pension = 3000;
  t.socialSupplementary = 100;
  t.healthUnpaidLeave = 200;
  Register({WithItems(7, {Bytes77(t)})});

  PayrollRecord p;
  p.employeeId = 7;
  AddPostedCorrectionItems(p, 3, 2024);
  EXPECT_EQ(
      Accruals(p),
      (std::vector<Item>{{10300, 0, -25.0}, {10305, 2, 123.45}, {10310, 4, 0}, {10330, 0, 100.0}}));
  // The order follows the slots and not the codes, which is why 14360 comes before 14325.
  EXPECT_EQ(Deductions(p), (std::vector<Item>{{14305, 0, 30.0}, {14360, 0, 1.0}, {14325, 0, 2.0}}));

  PayrollRecord none;
  none.employeeId = 7;
  // Neither a month without an item nor month 0 may add anything to the payslip.
  AddPostedCorrectionItems(none, 4, 2024);
  AddPostedCorrectionItems(none, 0, 0);
  EXPECT_EQ(none.accrualCount + none.deductionCount, 0);
}

TEST_F(PostedCorrectionsTest, PostedItemsOfAPayslipComeOffTheTotals) {
  CorrectionTotals t = Month(5, 2024, 10000);
  t.employerSickDays = 3;
  t.employerSick = 5000;
  t.insuredSickDays = 1;
  t.incomeTax = 900;
  PackedPayroll p;
  p.accrualCount = 4;
  // The codes 10000 and 14000 are not posted corrections, so their amounts must not reach the
  // totals.
  p.accrualCodes = {10300, 10305, 10310, 10000};
  // Hundredths of a day: 200 takes 2 whole days off the 3 employer sick days and leaves 1.
  p.accrualQuantities = {0, 200, 250, 2200};
  p.accrualAmounts = {4000, 3000, 0, 150000};
  p.deductionCount = 2;
  p.deductionCodes = {14300, 14000};
  p.deductionAmounts = {1000, 9999};
  SubtractPostedCorrectionItems(t, p);
  EXPECT_EQ(t.wageFund, 6000);
  EXPECT_EQ(t.employerSickDays, 1);
  EXPECT_EQ(t.employerSick, 2000);
  EXPECT_EQ(t.insuredSickDays, 0);  // 2.5 days round to 3, held at 0
  // 900 - 1000: an amount may go below 0, unlike a day count.
  EXPECT_EQ(t.incomeTax, -100);
  EXPECT_EQ(t.month, 5);
}

TEST_F(PostedCorrectionsTest, MasterCorrectionsOfAPastMonth) {
  PayrollMasterCorrection a;
  a.recordId = 7;
  a.payslip = Month(2, 2024, 5000);
  a.payslip.insuredSickDays = 2;
  a.payslip.insuredSick = 100;
  a.payslip.payForResults = 7777;  // no master item
  a.payslip.lifePremium = 300;
  a.collected = Month(3, 2024, 40);
  a.collected.employerSickDays = 250;
  // The months of the two blocks are crossed between a and b, so a lookup that reads the wrong
  // block picks the wrong entry.
  PayrollMasterCorrection b = a;
  b.payslip = Month(3, 2024, 1);
  b.collected = Month(2, 2024, 60);
  std::vector<std::uint8_t> file(2 * kPayrollMasterCorrectionSize);
  StorePayrollMasterCorrection(a, SpanAt<kPayrollMasterCorrectionSize>(file, 0));
  StorePayrollMasterCorrection(
      b, SpanAt<kPayrollMasterCorrectionSize>(file, kPayrollMasterCorrectionSize));
  ASSERT_TRUE(
      WriteWholeFile(dir / "PayrollMasterCorrections.bin", std::span<const std::uint8_t>(file)));

  PayrollRecord p;
  p.employeeId = 7;
  // Only the payslip block of a is of February; b would have given a wage item of 0.01.
  AddMasterCorrectionItems(p, 2, 2024);
  EXPECT_EQ(Accruals(p), (std::vector<Item>{{10400, 0, 50.0}, {10410, 2, 1.0}}));
  EXPECT_EQ(Deductions(p), (std::vector<Item>{{14580, 0, 3.0}}));

  StructuredArray entries(nullptr, nullptr, kPayrollMasterCorrectionSize);
  ASSERT_EQ(LoadPayrollMasterCorrections(7, entries), 2);
  CorrectionTotals totals = Month(6, 2024, 1);
  totals.employerSickDays = 10;
  AddMasterCorrectionOfMonth(totals, entries, 3, 2024);
  EXPECT_EQ(totals.wageFund, 41);
  EXPECT_EQ(totals.employerSickDays, 4);  // 10 + 250 as bytes
  EXPECT_EQ(totals.month, 6);
  // February is the collected month of b, so 41 + 60 = 101; choosing by the payslip block would
  // take a and give 81.
  AddMasterCorrectionOfMonth(totals, entries, 2, 2024);
  EXPECT_EQ(totals.wageFund, 101);
}

}  // namespace
