#include "payroll/engine/extra_payment_spread.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "payroll/engine/correction_totals.h"
#include "payroll/engine/engine_scope.h"
#include "platform/codepage.h"
#include "shared/records/registry_scope.h"
#include "testsupport/data_folder.h"

namespace {

ExtraPaymentEntry Spread(std::uint32_t amount, int payMonth, int payYear, int fromDay,
                         int fromMonth, int fromYear, int toDay, int toMonth, int toYear) {
  ExtraPaymentEntry e;
  e.employee = 7;
  e.year = std::uint16_t(payYear);
  e.code = kExtraPaymentResults;
  e.amount = amount;
  e.payMonth = std::uint8_t(payMonth);
  e.payYear = std::uint16_t(payYear);
  e.fromDay = std::uint8_t(fromDay), e.fromMonth = std::uint8_t(fromMonth);
  e.fromYear = std::uint16_t(fromYear);
  e.toDay = std::uint8_t(toDay), e.toMonth = std::uint8_t(toMonth);
  e.toYear = std::uint16_t(toYear);
  return e;
}

TEST(SpreadMonthItemTest, PacksMonthAndYearAndRefusesOthers) {
  struct Case {
    int month, year;
    SpreadMonthItem item;
  };
  for (const Case& c :
       {Case{1, 2000, 1}, Case{12, 2025, 25 * 256 + 12}, Case{9, 2100, 100 * 256 + 9},
        Case{0, 2025, 0}, Case{13, 2025, 0}, Case{5, 1999, 0}, Case{5, 2101, 0}}) {
    EXPECT_EQ(MakeSpreadMonthItem(c.month, c.year), c.item) << c.month << "." << c.year;
    int month = -1, year = -1;
    SplitSpreadMonthItem(c.item, month, year);
    EXPECT_EQ(month, c.item ? c.month : 0);
    EXPECT_EQ(year, c.item ? c.year : 0);
  }
  int month = -1, year = -1;
  SplitSpreadMonthItem(101 * 256 + 3, month, year);  // a year part above 100
  EXPECT_EQ(month, 0);
  EXPECT_EQ(year, 0);
}

TEST(SpreadMonthTest, MonthsBetweenTheDatesUpToTheCurrentMonthAreSpreadMonths) {
  // Spread 20.02.2025 - 10.05.2025; the days of the dates play no part.
  const ExtraPaymentEntry e = Spread(100, 6, 2025, 20, 2, 2025, 10, 5, 2025);
  struct Case {
    int month, year, curMonth, curYear;
    bool spread;
  };
  for (const Case& c :
       {Case{1, 2025, 6, 2025, false}, Case{2, 2025, 6, 2025, true}, Case{5, 2025, 6, 2025, true},
        Case{6, 2025, 6, 2025, false}, Case{2, 2024, 6, 2025, false}, Case{4, 2025, 3, 2025, false},
        Case{3, 2025, 3, 2025, true}})
    EXPECT_EQ(IsSpreadMonthAt(c.month, c.year, e, c.curMonth, c.curYear), c.spread)
        << c.month << "." << c.year << " at " << c.curMonth << "." << c.curYear;
}

TEST(SpreadMonthTest, TheYearRowsRunFromSeptemberBeforeToJanuaryAfter) {
  const std::vector<SpreadMonthRow> rows = MakeSpreadYearRows(2025);
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(rows.front().month, std::string_view("Септември 2024"_cp));
  EXPECT_EQ(rows.front().item, MakeSpreadMonthItem(9, 2024));
  EXPECT_EQ(rows.back().month, std::string_view("Януари 2026"_cp));
  EXPECT_TRUE(MakeSpreadMonthRows(5, 2025, 4, 2025).empty());
}

AbsenceItem Absence(int kind, CalendarDate first, CalendarDate last) {
  AbsenceItem a;
  a.SetKind(kind);
  a.SetFirst(first);
  a.SetLast(last);
  return a;
}

std::string Flags(std::span<const std::uint8_t> mask) {
  std::string s;
  for (std::uint8_t f : mask) s += char('0' + f);
  return s;
}

TEST(SpreadDaysTest, DaysOutsideTheSpreadAndOfAbsencesAreCleared) {
  const ExtraPaymentEntry e = Spread(100, 6, 2025, 15, 4, 2025, 10, 5, 2025);
  const std::vector<AbsenceItem> absences = {
      Absence(12000, {28, 3, 2025}, {2, 4, 2025}),   // into April from March
      Absence(11000, {17, 4, 2025}, {18, 4, 2025}),  // a kind that keeps its days below
      Absence(12000, {30, 4, 2025}, {5, 5, 2025})};  // across the month end
  const auto keeps = [](int kind) { return kind == 11000; };
  const auto none = [](int) { return false; };
  struct Case {
    int month;
    bool keepTyped;
    const char* flags;
    int days;
  };
  for (const Case& c : {
           // April from the 15th; the 30th is absent; 17-18 kept or not.
           Case{4, true, "0000000000000011111111111111100", 15},
           Case{4, false, "0000000000000011001111111111100", 13},
           // May up to the 10th, the 1st to 5th absent.
           Case{5, false, "0000011111000000000000000000000", 5},
       }) {
    std::array<std::uint8_t, 31> mask{};
    mask.fill(1);
    mask[30] = c.month == 4 ? 0 : 1;  // April has 30 days
    const int days = ClearSpreadMonthDays(mask, c.month, 2025, e, absences,
                                          c.keepTyped ? std::function<bool(int)>(keeps) : none);
    EXPECT_EQ(Flags(mask), c.flags) << c.month << " " << c.keepTyped;
    EXPECT_EQ(days, c.days);
  }
}

TEST(SpreadSharesTest, SumsEachCurrencyAndConvertsTheOther) {
  std::array<SpreadSlot, kSpreadSlotCount> slots{};
  slots[0] = {0, 195583};  // 1955.83 leva = 1000.00 euro
  slots[1] = {1, 1000};
  slots[35] = {1, 1};
  EXPECT_EQ(SumSpreadShares(slots, 2, true), 100000 + 1000);
  EXPECT_EQ(SumSpreadShares(slots, 2, false), 195583 + 1956);
  // A count outside 1-36 counts every slot.
  EXPECT_EQ(SumSpreadShares(slots, 0, true), 100000 + 1000 + 1);
  EXPECT_EQ(SumSpreadShares(slots, 37, true), 100000 + 1000 + 1);
}

struct ShareCase {
  const char* name;
  ExtraPaymentEntry entry;
  int curMonth, curYear;
  std::vector<int> days;  // rows from 09.2024
  std::vector<std::string> shares;
  std::vector<bool> leva;
  std::string total;
  bool totalLeva;
};

TEST(SpreadSharesTest, SharesFollowTheDaysWithTheCentCorrection) {
  const std::vector<ShareCase> cases = {
      {"equal days give the missing cent to the first month",
       Spread(100000, 12, 2025, 1, 9, 2025, 30, 11, 2025),
       12,
       2025,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 21, 21, 21, 0, 0},
       {"", "", "", "", "", "", "", "", "", "", "", "", "333.34", "333.33", "333.33", "", ""},
       {},
       "1000.00",
       true},
      {"days outside the spread or after the current month count nothing",
       Spread(60000, 11, 2025, 1, 9, 2025, 31, 12, 2025),
       10,
       2025,
       {22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 10, 30, 20, 0},
       {"", "", "", "", "", "", "", "", "", "", "", "", "400.00", "200.00", "", "", ""},
       {},
       "600.00",
       true},
      {"a euro pay month shows leva shares of 2025 and the total in euro",
       Spread(100000, 1, 2026, 1, 10, 2025, 31, 12, 2025),
       1,
       2026,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 20, 20, 0},
       {"", "", "", "", "", "", "", "", "", "", "", "", "", "651.95", "651.94", "651.94", ""},
       {false, false, false, false, false, false, false, false, false, false, false, false, false,
        true, true, true, false},
       "1000.00",
       false},
      {"too high a sum of small slots is left as it is",
       Spread(5, 12, 2025, 1, 9, 2025, 30, 11, 2025),
       12,
       2025,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0},
       {"", "", "", "", "", "", "", "", "", "", "", "", "0.02", "0.02", "0.02", "", ""},
       {},
       "0.06",
       true},
      {"no amount gives no shares",
       Spread(0, 12, 2025, 1, 9, 2025, 30, 11, 2025),
       12,
       2025,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0},
       std::vector<std::string>(17),
       {},
       "",
       true},
      {"no days give no shares",
       Spread(1000, 12, 2025, 1, 9, 2025, 30, 11, 2025),
       12,
       2025,
       std::vector<int>(17),
       std::vector<std::string>(17),
       {},
       "",
       false},
  };
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SpreadMonthRow> rows = MakeSpreadYearRows(2025);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].days = c.days[i];
    const SpreadTotal total = FillSpreadSharesAt(rows, c.entry, c.curMonth, c.curYear);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].share, c.shares[i]) << rows[i].month;
      EXPECT_EQ(rows[i].leva, c.leva.empty() ? false : bool(c.leva[i])) << rows[i].month;
    }
    EXPECT_EQ(total.text, c.total);
    EXPECT_EQ(total.leva, c.totalLeva);
  }
}

TEST(SpreadSharesTest, TheObjectKeepsTheShareBeforeConversion) {
  std::vector<SpreadMonthRow> rows = MakeSpreadYearRows(2025);
  rows[13].days = 20;  // October 2025
  rows[16].days = 20;  // January 2026
  const ExtraPaymentEntry e = Spread(20000, 1, 2026, 1, 10, 2025, 31, 1, 2026);
  const SpreadTotal total = FillSpreadSharesAt(rows, e, 1, 2026);
  EXPECT_EQ(rows[13].shareCents, 10000);
  EXPECT_EQ(rows[13].share, "195.58");
  EXPECT_EQ(rows[16].shareCents, 10000);
  EXPECT_EQ(rows[16].share, "100.00");
  EXPECT_EQ(total.text, "200.00");
}

TEST(ExtraPaymentSpreadTest, AnEntryNotIncludedChangesNothing) {
  ScopedDataFolder dir;
  TableRegistryScope tables;
  PayrollEngineScope engine;
  OpenExtraPaymentsTable(dir / "ExtraPayments.stdf");
  ExtraPaymentEntry e = Spread(100000, 12, 2025, 1, 9, 2025, 30, 11, 2025);
  ASSERT_TRUE(SaveExtraPayment(e));
  CorrectionTotals out;
  out.wageFund = 5;
  ComputeExtraPaymentSpread(e.employee, 1, 2025, 12, 2025, out, false);
  EXPECT_TRUE(IsEmptyCorrectionRecord(out));
  EXPECT_EQ(out.month, 0);
  CloseExtraPayments();
}

}  // namespace
