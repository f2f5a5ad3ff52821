// The closed months of the sample company are those its month closes would
// have left: every archived payslip is the program's own calculation of the
// month's archived records and absences, the month's base sums and
// declaration-1 records follow from it, and recalculating a closed month as
// the corrections screen does posts nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "payroll/declarations/declaration_build.h"
#include "payroll/declarations/declaration_records.h"
#include "payroll/engine/base_sums.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/holiday_bases.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/past_corrections.h"
#include "payroll/engine/payslip_calc.h"
#include "payroll/engine/recalc.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/core/layout_cursor.h"
#include "shared/values/dates.h"

namespace {

struct HistoryCase {
  int month;
  int year;
};

class SampleHistoryTest : public ::testing::TestWithParam<HistoryCase> {
 protected:
  static constexpr int kClosedMonths = 12;

  static SampleCompanyOptions Options() {
    SampleCompanyOptions options;
    options.month = GetParam().month;
    options.year = GetParam().year;
    options.closedMonths = kClosedMonths;
    return options;
  }
  // The closed months, oldest first.
  static std::vector<std::pair<int, int>> ClosedMonths() {
    std::vector<std::pair<int, int>> months;
    int month = GetParam().month, year = GetParam().year;
    for (int k = 0; k < kClosedMonths; ++k) {
      PrevMonth(month, year);
      months.insert(months.begin(), {month, year});
    }
    return months;
  }
  // The payslip of a closed month as the corrections screen calculates it
  // again from the month's archived records: a month of an earlier year
  // with that year's tax table.
  static PayrollRecord Recalculated(std::uint32_t id, int month, int year, RecordBuffer& staff,
                                    RecordBuffer& salData) {
    EngineLock lock;
    const bool earlierYear = year < GetEngineYear();
    if (earlierYear) UsePreviousYearTaxTable();
    PayrollRecord payslip;
    payslip.employeeId = id;
    EXPECT_TRUE(LoadArchivedEmployeeRecords(id, month, year, staff, salData));
    static_cast<void>(CalcArchivedMonthPayslip(payslip, month, year, staff, salData));
    if (earlierYear) RestoreCurrentTaxTable();
    return payslip;
  }
  static RecordBuffer Packed(std::uint32_t id, const PayrollRecord& payslip) {
    RecordBuffer record{};
    TableFreshRecord(kTablePayslips, id, record);
    PackPayroll(payslip, record);
    return record;
  }
  // The payslip as it is stored.
  static PackedPayroll Stored(const PayrollRecord& payslip) {
    PackedPayroll packed;
    PackPayrollItems(packed, payslip);
    return packed;
  }
  // The entries of StaffHolidayBases.bin by employee and year; a key met
  // twice, or out of the file's order, fails.
  static std::map<std::pair<std::uint32_t, int>, StaffHolidayBase> HolidayBaseEntries() {
    std::map<std::pair<std::uint32_t, int>, StaffHolidayBase> entries;
    const auto bytes = LoadFileToGlobal(GetStaffHolidayBasesPath());
    EXPECT_TRUE(bytes && bytes->size() % kStaffHolidayBaseSize == 0);
    if (!bytes) return entries;
    for (std::size_t at = 0; at + kStaffHolidayBaseSize <= bytes->size();
         at += kStaffHolidayBaseSize) {
      const StaffHolidayBase entry =
          ParseStaffHolidayBase(SpanAt<kStaffHolidayBaseSize>(std::as_const(*bytes), at));
      const std::pair<std::uint32_t, int> key{entry.recordId, entry.year};
      EXPECT_TRUE(entries.empty() || entries.rbegin()->first < key)
          << "employee " << key.first << ", " << key.second << " at byte " << at;
      entries.emplace(key, entry);
    }
    return entries;
  }
  static std::string Items(const PayrollRecord& p) {
    std::string text;
    for (int i = 0; i < p.accrualCount; ++i)
      text += StrPrintf(" +%u x%.2f = %.2f", p.accrualCodes[i], double(p.accrualQuantities[i]),
                        p.accrualAmounts[i]);
    for (int i = 0; i < p.deductionCount; ++i)
      text += StrPrintf(" -%u x%.2f = %.2f", p.deductionCodes[i], double(p.deductionQuantities[i]),
                        p.deductionAmounts[i]);
    return text + StrPrintf(" (insurable %.2f, tax base %.2f, holiday base %.2f)",
                            p.insurableIncome, p.taxBase, p.holidayBase);
  }
};

TEST_P(SampleHistoryTest, EveryClosedMonthIsTheProgramsOwnCalculation) {
  SampleFolder folder(Options());
  ASSERT_TRUE(folder.ok());
  const auto holidayBases = HolidayBaseEntries();
  std::map<std::pair<std::uint32_t, int>, StaffHolidayBase> closed;
  int payslips = 0;
  for (const auto& [month, year] : ClosedMonths()) {
    for (std::uint32_t id = 1; id <= std::uint32_t(folder.employees()); ++id) {
      SCOPED_TRACE(testing::Message() << "employee " << id << ", " << month << "." << year);
      PayrollRecord archived;
      if (!ReadArchivedPayroll(id, month, year, archived)) continue;  // hired later
      ++payslips;
      RecordBuffer staff{}, salData{};
      const PayrollRecord again = Recalculated(id, month, year, staff, salData);
      EXPECT_TRUE(Stored(archived) == Stored(again))
          << "archived:" << Items(archived) << "\ncalculated:" << Items(again);

      // The base sums of the month are those of the archived payslip.
      MonthBaseSums stored, built;
      EXPECT_TRUE(GetBaseSums(id, month, year, stored));
      BuildMonthBaseSums(month, year, &archived, staff, built, false);
      EXPECT_EQ(stored, built);
      // The holiday-pay base is in the employee's entry of the year.
      auto& entry = closed.try_emplace({id, year}, StaffHolidayBase{id, std::uint16_t(year), {}})
                        .first->second;
      entry.bases[std::size_t(month - 1)] = MoneyToCents(built.holidayBase);

      // So is the declaration-1 record.
      Declaration1Record declared, rebuilt;
      ASSERT_TRUE(GetDeclarationRecord(id, month, year, declared));
      ComputeDeclarationRecord(rebuilt, month, year, staff, salData, Packed(id, archived), false);
      EXPECT_EQ(std::memcmp(declared.bytes.data(), rebuilt.bytes.data(), rebuilt.bytes.size()), 0);
    }
  }
  // Every employee but the new hire.
  EXPECT_EQ(payslips, kClosedMonths * (folder.employees() - 1));
  // One entry per employee and year, with every month closed in it.
  EXPECT_EQ(holidayBases, closed);
}

// The corrections screen's recalculation of every closed month, with nothing
// changed, posts nothing into the open month.
TEST_P(SampleHistoryTest, RecalculatingTheClosedMonthsPostsNothing) {
  SampleFolder folder(Options());
  ASSERT_TRUE(folder.ok());
  folder.RecalcAll();
  const auto [firstMonth, firstYear] = ClosedMonths().front();
  for (std::uint32_t id = 1; id <= std::uint32_t(folder.employees()); ++id) {
    SCOPED_TRACE(testing::Message() << "employee " << id);
    PayrollRecord before;
    ASSERT_TRUE(SampleFolder::StoredPayslip(id, before));
    ASSERT_TRUE(RecalcCorrectedMonths(id, firstMonth, firstYear, folder.month(), folder.year()));
    ASSERT_TRUE(CollectCorrectionDifferences(id, 1, 2023, folder.month(), folder.year()));
    RecalcEmployeeMonth(id, folder.month(), folder.year(), true);
    PayrollRecord after;
    ASSERT_TRUE(SampleFolder::StoredPayslip(id, after));
    EXPECT_TRUE(Stored(after) == Stored(before))
        << "before:" << Items(before) << "\nafter:" << Items(after);
  }
}

INSTANTIATE_TEST_SUITE_P(Months, SampleHistoryTest,
                         ::testing::Values(HistoryCase{12, 2026}, HistoryCase{1, 2026}),
                         [](const auto& info) {
                           return "m" + std::to_string(info.param.month) + "_" +
                                  std::to_string(info.param.year);
                         });

}  // namespace
