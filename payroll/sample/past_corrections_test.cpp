// Corrections of closed months on the sample company: March 2025 closed by
// the month close, an input of March corrected, the month recalculated into
// its corrected copies and the differences posted into April, against
// amounts worked out by hand.
//
// Employee 1 of the sample earns 2000.00 in March 2025 (20 working days)
// and pays 6.58 %, 1.40 %, 0.40 %, 3.20 % and 2.20 % of it and 10 % income
// tax of the rest (sample_payslips_test.cpp).
#include "payroll/engine/past_corrections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include "payroll/engine/base_sums.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/month_close.h"
#include "payroll/engine/payslip_calc.h"
#include "payroll/engine/posted_corrections.h"
#include "payroll/engine/recalc.h"
#include "payroll/sample/close_fixture.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "shared/records/table_container.h"
#include "testsupport/laid_out_payroll_files.h"

namespace {

namespace fs = std::filesystem;

SampleCompanyOptions Sample(int month, int year) {
  return ArchivedSample(month, year);
}

// Closes the month of the folder as the main window does and makes the next
// one the engine month; its payslips are calculated.
bool CloseMonth(int month, int year) {
  const MonthCloseResult result = RunMonthClose(month, year, {});
  if (!result.ok) return false;
  SetEngineMonth(result.newMonth, result.newYear);
  SampleTables::RecalcAll(result.newMonth, result.newYear);
  return true;
}

// A correction of employee 1 as the corrections screen runs it: the value
// into the months, their payslips again up to the engine month, the
// differences collected from January 2023 into it, and the open payslip
// again.
bool CorrectAndPost(std::uint32_t id, const std::function<bool()>& change, int fromMonth,
                    int fromYear) {
  const int month = GetEngineMonth(), year = GetEngineYear();
  if (change && !change()) return false;
  if (!RecalcCorrectedMonths(id, fromMonth, fromYear, month, year)) return false;
  if (!CollectCorrectionDifferences(id, 1, 2023, month, year)) return false;
  RecalcEmployeeMonth(id, month, year, true);
  return true;
}

// One posted item: code and amount.
struct Posted {
  std::uint16_t code;
  double amount;
  bool operator==(const Posted&) const = default;
};
void PrintTo(const Posted& p, std::ostream* os) {
  *os << p.code << " = " << p.amount;
}

// The correction items (10300-10330, 14300-14380) of the stored payslip.
std::vector<Posted> PostedItems(std::uint32_t id) {
  PayrollRecord p;
  std::vector<Posted> items;
  if (!SampleFolder::StoredPayslip(id, p)) return items;
  for (int i = 0; i < p.accrualCount; ++i)
    if (p.accrualCodes[i] >= 10300 && p.accrualCodes[i] <= 10330)
      items.push_back({p.accrualCodes[i], RoundMoney(p.accrualAmounts[i])});
  for (int i = 0; i < p.deductionCount; ++i)
    if (p.deductionCodes[i] >= 14300 && p.deductionCodes[i] <= 14380)
      items.push_back({p.deductionCodes[i], RoundMoney(p.deductionAmounts[i])});
  return items;
}

double ItemAmount(const PayrollRecord& p, std::uint16_t code) {
  for (int i = 0; i < p.accrualCount; ++i)
    if (p.accrualCodes[i] == code) return p.accrualAmounts[i];
  for (int i = 0; i < p.deductionCount; ++i)
    if (p.deductionCodes[i] == code) return p.deductionAmounts[i];
  return 0;
}

// March 2025 of the sample calculated and closed; April open.
class ClosedMarch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    folder_.RecalcAll();
    ASSERT_TRUE(CloseMonth(3, 2025));
  }
  static bool RaiseSalaryOfMarch() {
    return CorrectAndPost(
        1,
        [] { return SetValueInCorrectedMonths(1, 10000, kNoField, 2200, 3, 2025, 3, 2025, false); },
        3, 2025);
  }
  SampleFolder folder_{Sample(3, 2025)};
};

// What the raise of March to 2200 posts into April.
std::vector<Posted> RaisePosted() {
  return {{10300, 200.00}, {14300, 17.24}, {14305, 13.16}, {14310, 2.80},
          {14315, 0.80},   {14320, 6.40},  {14325, 4.40}};
}

struct PostCase {
  const char* what;
  std::function<bool()> change;  // the corrected input of March
  std::vector<Posted> posted;    // into April, worked out by hand
};
void PrintTo(const PostCase& c, std::ostream* os) {
  *os << c.what;
}

class PastCorrectionsTest : public ::testing::TestWithParam<PostCase> {};

}  // namespace

// Salary 2000 -> 2200: 200.00 more wage fund; contributions 13.16, 2.80,
// 0.80, 6.40, 4.40 (27.56); tax 10 % of 2200 - 303.16 = 189.68 against
// 172.44, 17.24 more.  Pension 6.58 % -> 7.58 % of 2000: 20.00 more pension,
// 2.00 less tax.  A recalculation without a change posts an empty record.
INSTANTIATE_TEST_SUITE_P(
    Cases, PastCorrectionsTest,
    ::testing::Values(PostCase{"salary raised to 2200",
                               [] {
                                 return SetValueInCorrectedMonths(1, 10000, kNoField, 2200, 3, 2025,
                                                                  3, 2025, false);
                               },
                               {{10300, 200.00},
                                {14300, 17.24},
                                {14305, 13.16},
                                {14310, 2.80},
                                {14315, 0.80},
                                {14320, 6.40},
                                {14325, 4.40}}},
                      PostCase{"salary as Staff field 350",
                               [] {
                                 return SetValueInCorrectedMonths(1, 350, kNoField, 2200, 3, 2025,
                                                                  3, 2025, true);
                               },
                               RaisePosted()},
                      PostCase{"pension percent raised to 7.58",
                               [] {
                                 return SetValueInCorrectedMonths(1, 14100, kNoField, 7.58, 3, 2025,
                                                                  3, 2025, false);
                               },
                               {{14300, -2.00}, {14305, 20.00}}},
                      PostCase{"recalculated without a change", nullptr, {}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_P(PastCorrectionsTest, PostsTheDifferencesOfMarchIntoApril) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  ASSERT_TRUE(CloseMonth(3, 2025));
  const std::string archive = ReadFileText(GetArchiveFilePath(kTablePayslips, 3, 2025));
  PayrollRecord closed;
  ASSERT_TRUE(ReadArchivedPayroll(1, 3, 2025, closed));

  ASSERT_TRUE(CorrectAndPost(1, GetParam().change, 3, 2025));

  EXPECT_EQ(PostedItems(1), GetParam().posted);
  CorrectionTotals posted;
  EXPECT_TRUE(ReadPostedCorrection(1, 4, 2025, posted)) << "the record is written also when empty";
  // The month-close archive stays as it was; the corrected copy holds the
  // new payslip.
  EXPECT_EQ(ReadFileText(GetArchiveFilePath(kTablePayslips, 3, 2025)), archive);
  PayrollRecord corrected;
  ASSERT_TRUE(ReadCorrectedPayroll(1, 3, 2025, corrected));
  const double raise = GetParam().posted.empty() ? 0 : GetParam().posted[0].code == 10300 ? 200 : 0;
  EXPECT_DOUBLE_EQ(ItemAmount(corrected, 10000), ItemAmount(closed, 10000) + raise);
  // The other employees are not touched.
  EXPECT_TRUE(PostedItems(2).empty());
}

TEST_F(ClosedMarch, SalaryRaiseMovesTheContributionBasesOfTheRecapitulation) {
  ASSERT_TRUE(RaiseSalaryOfMarch());

  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableRecapCorrections, 1, record));
  std::array<FundBaseItem, kMaxCorrectionItems> items{};
  const int count = CollectCorrectionItems(items, 4, 2025, record);
  ASSERT_GT(count, 0);
  // Every fund of the insurable income moved by the 200.00 of the raise.
  int moved = 0;
  for (int i = 0; i < count; ++i)
    if (items[std::size_t(i)].base == 20000) ++moved;
  EXPECT_GT(moved, 0);
  EXPECT_EQ(CollectCorrectionItems(items, 3, 2025, record), 0);
}

TEST_F(ClosedMarch, AMonthClosedAfterItsPostingIsNotPostedTwice) {
  ASSERT_TRUE(RaiseSalaryOfMarch());
  ASSERT_EQ(PostedItems(1).size(), 7u);
  // April is closed with the 200.00 posted into it; recalculating March and
  // April again and collecting into May finds them paid.
  ASSERT_TRUE(CloseMonth(4, 2025));
  ASSERT_TRUE(CorrectAndPost(1, nullptr, 3, 2025));
  EXPECT_TRUE(PostedItems(1).empty());
  CorrectionTotals posted;
  ASSERT_TRUE(ReadPostedCorrection(1, 5, 2025, posted));
  EXPECT_TRUE(IsEmptyCorrectionRecord(posted));
}

TEST_F(ClosedMarch, HandCorrectedArchiveKeepsItsHolidayBaseAndBaseSums) {
  PayrollRecord payslip;
  ASSERT_TRUE(ReadArchivedPayroll(1, 3, 2025, payslip));
  ASSERT_GT(payslip.holidayBase, 0);
  MonthBaseSums before;
  ASSERT_TRUE(GetBaseSums(1, 3, 2025, before));

  // Worked out again after a hand correction: unchanged items keep the
  // calculation's base in every case of the sample; 100.00 more salary
  // raises it by 100.00.
  for (std::uint32_t id = 1; id <= 12; ++id) {
    PayrollRecord closed;
    if (!ReadArchivedPayroll(id, 3, 2025, closed)) continue;
    closed.employeeId = id;
    RecordBuffer staff{};
    ASSERT_TRUE(ReadArchivedRecord(kTableStaff, id, 3, 2025, staff));
    PayrollRecord again = closed;
    RecalcArchivedPayslipTotals(again, closed, 3, 2025, staff);
    EXPECT_EQ(MoneyToCents(again.holidayBase), MoneyToCents(closed.holidayBase)) << id;
    ASSERT_EQ(again.accrualCodes[0], 10000) << id;
    again.accrualAmounts[0] += 100;
    RecalcArchivedPayslipTotals(again, closed, 3, 2025, staff);
    EXPECT_EQ(MoneyToCents(again.holidayBase), MoneyToCents(closed.holidayBase) + 10000) << id;
  }

  payslip.employeeId = 1;
  ASSERT_TRUE(SaveArchivedPayroll(3, 2025, payslip));
  PayrollRecord stored;
  ASSERT_TRUE(ReadArchivedPayroll(1, 3, 2025, stored));
  EXPECT_EQ(MoneyToCents(stored.holidayBase), MoneyToCents(payslip.holidayBase));
  MonthBaseSums after;
  ASSERT_TRUE(GetBaseSums(1, 3, 2025, after));
  EXPECT_EQ(MoneyToCents(after.holidayBase), MoneyToCents(before.holidayBase));
}

// A corrected copy that is there but cannot be read whole is never replaced
// by a new file of one record; the write fails and names the file.
TEST_F(ClosedMarch, UnreadableCorrectedCopyIsNotReplaced) {
  ASSERT_TRUE(SetValueInCorrectedMonths(1, 10000, kNoField, 2100, 3, 2025, 3, 2025, false));
  ASSERT_TRUE(RecalcCorrectedMonths(1, 3, 2025, 4, 2025));
  const fs::path copy = GetCorrectedPayrollPath(3, 2025);
  CutShort(copy, 3);
  const std::string damaged = ReadFileText(copy);
  std::vector<std::string> messages;
  SetArchiveWriteFailureSink([&](const std::string& m) { messages.push_back(m); });

  EXPECT_FALSE(RecalcCorrectedMonths(1, 3, 2025, 4, 2025));
  SetArchiveWriteFailureSink({});
  EXPECT_EQ(ReadFileText(copy), damaged);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("PC_03_25.dat"), std::string::npos) << cp1251::ToUtf8(messages[0]);
}

// The seniority percent is stored without trailing zeros, an amount with two
// decimals, an employer percentage with three; months without an archive
// are passed over; a range the wrong way round writes nothing.
TEST(PastCorrectionsSampleTest, ValuesGoIntoEveryMonthOfTheRange) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  struct Case {
    std::uint32_t id;
    std::function<bool()> set;
    bool staff;
    FieldTag tag;
    const char* text;  // in every month 01-02.2025; nullptr: none written
  } cases[] = {
      {2,
       [] { return SetValueInCorrectedMonths(2, 10005, kNoField, 0.65, 1, 2025, 2, 2025, false); },
       true, kStaffFieldSeniorityPercent, "0.65"},
      {1,
       [] { return SetValueInCorrectedMonths(1, 10000, kNoField, 2500, 1, 2025, 2, 2025, false); },
       true, kStaffFieldSalary, "2500.00"},
      {3, [] { return SetSalDataInCorrectedMonths(3, FieldTag{14507}, 8.38, 1, 2025, 2, 2025); },
       false, FieldTag{14507}, "8.380"},
      {4,
       [] { return SetValueInCorrectedMonths(4, 10000, kNoField, 2500, 2, 2025, 1, 2025, false); },
       true, kStaffFieldSalary, nullptr},
      {4,
       [] { return SetValueInCorrectedMonths(4, 99999, kNoField, 2500, 1, 2025, 2, 2025, false); },
       true, kStaffFieldSalary, nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.set());
    for (int month : {1, 2}) {
      RecordBuffer record{};
      const std::uint32_t id = c.id;
      const bool found = c.staff ? ReadCorrectedStaff(id, month, 2025, record)
                                 : ReadCorrectedSalData(id, month, 2025, record);
      if (!c.text) {
        EXPECT_FALSE(found) << id;
        continue;
      }
      ASSERT_TRUE(found) << id << " " << month;
      EXPECT_EQ(GetFieldText(record, c.tag), c.text) << id << " " << month;
    }
  }
  // No archive of 12.2023: nothing is made for it.
  ASSERT_TRUE(SetValueInCorrectedMonths(1, 10000, kNoField, 2500, 12, 2023, 12, 2023, false));
  EXPECT_FALSE(fs::exists(GetCorrectedStaffPath(12, 2023)));
}

// The recalculation of past months swaps in last year's tax table while it
// calculates the months of 2024; the background pass of the open month runs
// meanwhile and must never see it.
TEST(PastCorrectionsSampleTest, PastMonthsAndTheBackgroundPassNeverMeet) {
  SampleFolder folder(Sample(3, 2025), [](const fs::path& dir) {
    fs::copy_file(dir / "TaxTbl1.dat", dir / "TaxTbl3.dat");
    TableDataContainer table;
    ASSERT_TRUE(table.Open(dir / "TaxTbl3.dat"));
    ASSERT_TRUE(WriteTaxTable(table, {{0, 0, 0, 20}}));
  });
  ASSERT_TRUE(folder.ok());
  // Once alone: the base sums the past months store feed the open month.
  for (std::uint32_t id = 1; id <= 3; ++id)
    ASSERT_TRUE(RecalcCorrectedMonths(id, 11, 2024, 3, 2025)) << id;
  folder.RecalcAll();
  std::vector<PayrollRecord> quiet(12);
  for (std::uint32_t id = 1; id <= 12; ++id)
    ASSERT_TRUE(SampleFolder::StoredPayslip(id, quiet[id - 1])) << id;

  const std::string salary = FieldText(kTableStaff, 12, kStaffFieldSalary);
  StartRecalcThread();
  for (int round = 0; round < 4; ++round) {
    // A change of the current month's data starts a new pass at once.
    ASSERT_TRUE(
        PutFieldText(kTableStaff, 12, kStaffFieldSalary, round % 2 ? "1500.00" : "1501.00"));
    RestartRecalcPass();
    for (std::uint32_t id = 1; id <= 3; ++id)
      ASSERT_TRUE(RecalcCorrectedMonths(id, 11, 2024, 3, 2025)) << id;
  }
  ASSERT_TRUE(PutFieldText(kTableStaff, 12, kStaffFieldSalary, salary));
  RestartRecalcPass();
  WaitRecalcIdle();
  StopRecalcThread();

  for (std::uint32_t id = 1; id <= 12; ++id) {
    PayrollRecord live;
    ASSERT_TRUE(SampleFolder::StoredPayslip(id, live));
    EXPECT_EQ(MoneyToCents(ItemAmount(live, 14000)), MoneyToCents(ItemAmount(quiet[id - 1], 14000)))
        << id;
  }
  // 2024 was calculated with last year's 20 %, 2025 with this year's 10 %.
  PayrollRecord november, january;
  ASSERT_TRUE(ReadCorrectedPayroll(1, 11, 2024, november));
  ASSERT_TRUE(ReadCorrectedPayroll(1, 1, 2025, january));
  EXPECT_NEAR(ItemAmount(november, 14000), 0.20 * november.taxBase, 0.011);
  EXPECT_NEAR(ItemAmount(january, 14000), 0.10 * january.taxBase, 0.011);
}

// From the swap of the tax table to its restore, every month of the
// recalculation holds the engine lock: another thread cannot take it.
TEST(PastCorrectionsSampleTest, EveryPastMonthIsCalculatedUnderTheEngineLock) {
  SampleFolder folder(Sample(3, 2025));
  ASSERT_TRUE(folder.ok());
  std::vector<std::pair<int, bool>> months;  // month, lock free for another thread
  SetCorrectedMonthHook([&](int month, int) {
    bool free = false;
    std::thread other([&] {
      free = PayrollEngineMutex().try_lock();
      if (free) PayrollEngineMutex().unlock();
    });
    other.join();
    months.emplace_back(month, free);
  });
  const bool ok = RecalcCorrectedMonths(1, 11, 2024, 3, 2025);
  SetCorrectedMonthHook({});
  ASSERT_TRUE(ok);
  const std::vector<std::pair<int, bool>> expected = {
      {11, false}, {12, false}, {1, false}, {2, false}};
  EXPECT_EQ(months, expected);
}

// Collecting from 11.2025 into 02.2026: the leva difference of November is
// converted to euro once, when January is reached; what January posted is
// converted to leva before it comes off.  195.58 leva more salary in
// November, 50.00 euro posted in January (97.79 leva): 97.79 leva left,
// 50.00 euro posted into February.
TEST(PastCorrectionsSampleTest, CollectingAcrossTheEuroChangeover) {
  SampleFolder folder(Sample(2, 2026));
  ASSERT_TRUE(folder.ok());
  PayrollRecord november;
  ASSERT_TRUE(ReadArchivedPayroll(1, 11, 2025, november));
  ASSERT_EQ(november.accrualCodes[0], 10000);
  november.accrualAmounts[0] += 195.58;
  PackedPayroll packed;
  PackPayrollItems(packed, november);
  ASSERT_TRUE(WriteCorrectedPayroll(1, 11, 2025, packed));
  PayrollRecord january;
  ASSERT_TRUE(ReadArchivedPayroll(1, 1, 2026, january));
  january.employeeId = 1;
  ASSERT_TRUE(AddAccrualItem(10300, 0, 50.00, january));
  ASSERT_TRUE(SaveArchivedPayroll(1, 2026, january));

  ASSERT_TRUE(CollectCorrectionDifferences(1, 11, 2025, 2, 2026));
  CorrectionTotals posted;
  ASSERT_TRUE(ReadPostedCorrection(1, 2, 2026, posted));
  EXPECT_EQ(posted.wageFund, 5000);
  EXPECT_EQ(posted.incomeTax, 0);
}
