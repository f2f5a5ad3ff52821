/*
 * These tests check how a month's absences are listed, booked and priced, using an absence file
 * written to a scratch data folder and a handful of payment kinds. The fixture resets the tables,
 * catalogue and engine month that the engine keeps outside the test. The booking tests write
 * periods, derive the insured service from a Staff record and compare the resulting accruals as
 * pairs of code and days. The pricing tests mostly build the payslip and its benefit records by
 * hand; one carries booked records through to their amounts.
 */
#include "payroll/engine/month_absences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "payroll/engine/engine_fixture.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/statutory.h"
#include "platform/codepage.h"
#include "shared/calendar/staff_absence_files.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr std::uint32_t kEmployee = 7;

// The case tables fill this by position, so the member order matters: after the dates come flags,
// the two rests, then leftOut. {..., 0, 3, 2} therefore means no flags and rests of 3 and 2 days.
struct Period {
  int kind;
  CalendarDate first, last;
  std::uint8_t flags = 0;
  int restLastYear = 0, restYearBefore = 0;
  std::uint8_t leftOut = 0;
};

AbsenceItem Item(const Period& p) {
  AbsenceItem item;
  item.SetKind(p.kind);
  item.SetFirst(p.first);
  item.SetLast(p.last);
  item.flags = p.flags;
  item.restLastYear = std::uint8_t(p.restLastYear);
  item.restYearBefore = std::uint8_t(p.restYearBefore);
  item.leftOut = p.leftOut;
  return item;
}

// Days are compared exactly, which works because the tests expect whole days and a float holds
// those without rounding.
struct Booked {
  std::uint16_t code;
  float days;
  bool operator==(const Booked&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const Booked& b) {
    return os << b.code << "x" << b.days;
  }
};

// The payslip's order is kept, so an expected list also fixes which part of a split absence is
// booked first.
std::vector<Booked> AccrualsOf(const PayrollRecord& p) {
  std::vector<Booked> out;
  for (int i = 0; i < p.accrualCount; ++i)
    out.push_back({p.accrualCodes[i], p.accrualQuantities[i]});
  return out;
}

class MonthAbsencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // State left by a test outside this fixture would otherwise leak in, so the same clearing is
    // done here and in TearDown.
    CloseAllTables();
    FreePaymentKindCatalogue();
    // The tests pass the month they examine as an argument, so cases from 2010 or 2023 run without
    // moving the engine month.
    SetEngineMonth(3, 2024);
    const std::uint32_t g1 = GetSumGroupMask(1);
    // The kinds differ just where a rule looks: 10000 and 10100 share the sum group but only the
    // first has a paid-for value, 12055 has no benefit method and so must be recognised by its
    // code, and 12300 is deleted. Code 12999 is left out on purpose and serves as the unknown
    // kind.
    for (const PaymentKind& k :
         {PaymentKind{.code = 10000, .kind = kKindAccrual, .paidFor = 1, .sumGroups = g1},
          PaymentKind{.code = 10100, .kind = kKindAccrual, .sumGroups = g1},
          PaymentKind{.code = 12000, .kind = kKindAbsence, .method = 1},
          PaymentKind{.code = 12001, .kind = kKindAbsence, .method = 1},
          PaymentKind{.code = 12055, .kind = kKindAbsence},
          PaymentKind{.code = 12100, .kind = kKindAbsence},
          PaymentKind{.code = 12125, .kind = kKindAbsence, .method = 2},
          PaymentKind{.code = 12130, .kind = kKindAbsence, .method = 2},
          PaymentKind{.code = 12300, .kind = kKindAbsence, .deleted = 1}})
      EXPECT_TRUE(AddPaymentKindToCatalogue(k));
  }
  void TearDown() override {
    FreePaymentKindCatalogue();
    CloseAllTables();
  }

  // Writes the employee's whole list, so a second call in one test replaces the first. The periods
  // go out in the order given, which lets a test supply them unsorted.
  void WriteAbsences(const std::vector<Period>& periods) {
    std::string text;
    for (const Period& p : periods) text += FormatAbsenceLine(kEmployee, Item(p));
    std::filesystem::create_directories(dir / "StaffAbsences");
    WriteFileText(dir / "StaffAbsences" / FormatStaffAbsenceFileName(kEmployee), text);
  }

  // A Staff record with the service (fields 230 and 240 alike) and the dates.
  static RecordBuffer Staff(std::string_view service = "2 г", std::string_view hire = {},
                            std::string_view leave = {}) {
    TestRecord r(kEmployee);
    // An empty service leaves both fields out of the record, so such a case tests a missing field.
    // Otherwise both get the same text and the case gives the same service on either side of
    // February 2018.
    if (!service.empty())
      r.Text(230, cp1251::FromUtf8(service)).Text(240, cp1251::FromUtf8(service));
    if (!hire.empty()) r.Text(364, hire);
    if (!leave.empty()) r.Text(365, leave);
    return r.Image();
  }

  // Books into a new payslip on each call, so a test may book several months from the same file
  // without seeing earlier accruals.
  std::vector<Booked> Book(int month, int year, const RecordBuffer& staff, int* days = nullptr,
                           std::vector<AbsenceBenefit>* benefits = nullptr) {
    PayrollRecord p;
    p.employeeId = kEmployee;
    int insuredDays = 0, insuredMonths = 0, insuredYears = 0;
    // The outputs here run days, months, years, while the booking below takes years before months.
    // All are int, so swapped arguments would still compile.
    GetInsuredServiceLength(staff, month, year, insuredDays, insuredMonths, insuredYears);
    const TestRecord salData(kEmployee);
    const int booked = CalcAbsencesOfMonth(p, month, year, staff, salData.Image(), insuredYears,
                                           insuredMonths, 0, false, benefits);
    if (days) *days = booked;
    return AccrualsOf(p);
  }

  ScopedDataFolder dir;
};

TEST_F(MonthAbsencesTest, EmployerPaidFirstDaysOfSicknessByTheYear) {
  // Each period has 5 working days; the employer pays 1 day before July
  // 2010, then 3, and 2 from 2024 on.
  struct Case {
    const char* name;
    Period period;
    std::string service;
    std::vector<Booked> expected;
  };
  // The expected parts add up to 5 days in each case: 2 + 3 in 2024, 3 + 2 in 2023, 1 + 4 in June
  // 2010. With flag 1 the employer's part is gone before 2024, and with under six months of
  // insured service it is gone in 2024 too, leaving all 5 days to code 12125.
  const std::vector<Case> cases = {
      {"2010 before July", {12125, {7, 6, 2010}, {11, 6, 2010}}, "2 г", {{12130, 1}, {12125, 4}}},
      {"2010 before July, none", {12125, {7, 6, 2010}, {11, 6, 2010}, 1}, "2 г", {{12125, 5}}},
      {"2023", {12125, {3, 3, 2023}, {9, 3, 2023}}, "2 г", {{12130, 3}, {12125, 2}}},
      {"2023, none", {12125, {3, 3, 2023}, {9, 3, 2023}, 1}, "2 г", {{12125, 5}}},
      {"2024", {12125, {3, 3, 2024}, {9, 3, 2024}}, "2 г", {{12130, 2}, {12125, 3}}},
      {"2024 ignores the old flag",
       {12125, {3, 3, 2024}, {9, 3, 2024}, 1},
       "2 г",
       {{12130, 2}, {12125, 3}}},
      {"five months insured", {12125, {3, 3, 2024}, {9, 3, 2024}}, "5 м", {{12125, 5}}},
      {"no insured service", {12125, {3, 3, 2024}, {9, 3, 2024}}, "", {{12125, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAbsences({c.period});
    int days = 0;
    EXPECT_EQ(Book(c.period.first.month, c.period.first.year, Staff(c.service), &days), c.expected);
    // The returned total must not depend on how the days were split.
    EXPECT_EQ(days, 5);
  }
}

TEST_F(MonthAbsencesTest, AContinuationHasNoEmployerPaidDaysLeft) {
  WriteAbsences({{12125, {3, 3, 2024}, {9, 3, 2024}},
                 {12125, {10, 3, 2024}, {16, 3, 2024}, kAbsenceContinuesPrevious}});
  std::vector<AbsenceBenefit> benefits;
  // The first sheet splits 2 + 3. The second covers five weekdays, 11 to 15 March, and as a
  // continuation puts them all on 12125 because the chain has already used the employer's days.
  EXPECT_EQ(Book(3, 2024, Staff(), nullptr, &benefits),
            (std::vector<Booked>{{12130, 2}, {12125, 3}, {12125, 5}}));
  ASSERT_EQ(benefits.size(), 3u);
  EXPECT_EQ(benefits[2].code, 12125);
  EXPECT_EQ(benefits[2].days, 5);
  // The record holds the sheet's own first day, Sunday the 10th, and not its first working day.
  EXPECT_EQ(benefits[2].startDay, 10);
  EXPECT_EQ(benefits[1].percent, 80);

  // Without the flag the second sheet is a sickness of its own.
  WriteAbsences({{12125, {3, 3, 2024}, {9, 3, 2024}}, {12125, {11, 3, 2024}, {16, 3, 2024}}});
  // This second sheet has the same five weekdays as the continuation above, so the fresh pair of
  // employer-paid days comes from the missing flag alone.
  EXPECT_EQ(Book(3, 2024, Staff()),
            (std::vector<Booked>{{12130, 2}, {12125, 3}, {12130, 2}, {12125, 3}}));
}

TEST_F(MonthAbsencesTest, AContinuationInTheNextMonthCountsTheChainBeforeIt) {
  // 26-29 February 2024 (4 working days), continued 1-8 March (6).
  WriteAbsences({{12125, {26, 2, 2024}, {29, 2, 2024}},
                 {12125, {1, 3, 2024}, {8, 3, 2024}, kAbsenceContinuesPrevious}});
  EXPECT_EQ(Book(2, 2024, Staff()), (std::vector<Booked>{{12130, 2}, {12125, 2}}));
  // February's 4 working days already exceed the employer's 2, so nothing is left for March: the
  // 1st and the 4th to 8th are all booked on 12125.
  EXPECT_EQ(Book(3, 2024, Staff()), (std::vector<Booked>{{12125, 6}}));
}

TEST_F(MonthAbsencesTest, ASicknessAcrossTheMonthEndGetsItsEmployerDaysOnce) {
  WriteAbsences({{12125, {28, 2, 2024}, {6, 3, 2024}}});
  // One period without a flag, cut by the month end. Its February days, the 28th and 29th, use up
  // both employer-paid days, so March must count them before splitting its own 1st, 4th, 5th and
  // 6th.
  EXPECT_EQ(Book(2, 2024, Staff()), (std::vector<Booked>{{12130, 2}}));
  EXPECT_EQ(Book(3, 2024, Staff()), (std::vector<Booked>{{12125, 4}}));
}

TEST_F(MonthAbsencesTest, LeaveTakesEarlierYearsRestsFirst) {
  // 11-22 March 2024: 10 working days; rests 3 + 2.
  WriteAbsences({{12000, {11, 3, 2024}, {22, 3, 2024}, 0, 3, 2}});
  // Both rests go to the one code 12001: 3 + 2 = 5 days, and the remaining 5 of the 10 fall to
  // 12000.
  EXPECT_EQ(Book(3, 2024, Staff()), (std::vector<Booked>{{12001, 5}, {12000, 5}}));
  // From 26 February: 4 working days in February used 4 of the 5 rest days.
  WriteAbsences({{12000, {26, 2, 2024}, {14, 3, 2024}, 0, 3, 2}});
  // March has 10 working days up to the 14th. The February days count against the rests although
  // they are not booked here, so only 5 - 4 = 1 day goes to 12001.
  EXPECT_EQ(Book(3, 2024, Staff()), (std::vector<Booked>{{12001, 1}, {12000, 9}}));
}

TEST_F(MonthAbsencesTest, PeriodsThatBookNothing) {
  struct Case {
    const char* name;
    Period period;
    std::string hire, leave;
    std::vector<Booked> expected;
  };
  // The last two cases book only part of their period and pin down the limits: the leaving date
  // itself is not counted, giving the 11th to 14th, 4 days, while the hiring date is, giving the
  // 13th to 15th, 3 days.
  const std::vector<Case> cases = {
      {"left out", {12100, {4, 3, 2024}, {8, 3, 2024}, 0, 0, 0, 1}, "", "", {}},
      {"deleted kind", {12300, {4, 3, 2024}, {8, 3, 2024}}, "", "", {}},
      {"unknown kind", {12999, {4, 3, 2024}, {8, 3, 2024}}, "", "", {}},
      {"weekend only", {12100, {9, 3, 2024}, {10, 3, 2024}}, "", "", {}},
      {"other month", {12100, {4, 4, 2024}, {8, 4, 2024}}, "", "", {}},
      {"left on the 15th", {12100, {11, 3, 2024}, {22, 3, 2024}}, "", "15.03.2024", {{12100, 4}}},
      {"hired on the 13th", {12100, {11, 3, 2024}, {15, 3, 2024}}, "13.03.2024", "", {{12100, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAbsences({c.period});
    EXPECT_EQ(Book(3, 2024, Staff("2 г", c.hire, c.leave)), c.expected);
  }
}

TEST_F(MonthAbsencesTest, ListKeepsChainsThatReachIntoTheMonth) {
  WriteAbsences({{12125, {8, 1, 2024}, {31, 1, 2024}, kAbsenceContinuesPrevious},
                 {12100, {2, 1, 2024}, {3, 1, 2024}},
                 {12125, {1, 3, 2024}, {5, 3, 2024}, kAbsenceContinuesPrevious},
                 {12125, {1, 2, 2024}, {29, 2, 2024}, kAbsenceContinuesPrevious},
                 {12000, {6, 3, 2024}, {7, 3, 2024}, kAbsenceContinuesPrevious},
                 {12100, {1, 4, 2024}, {2, 4, 2024}}});
  std::array<AbsenceItem, kMonthAbsenceCapacity> out{};
  // The file is written out of order and the list must come back sorted. The period of 2-3 January
  // is dropped because no chain leads from it into March, and the April one because it starts
  // later; four remain.
  ASSERT_EQ(ListAbsencesOfMonth(kEmployee, 3, 2024, out), 4);
  EXPECT_EQ(out[0].First(), (CalendarDate{8, 1, 2024}));
  EXPECT_FALSE(out[0].flags & kAbsenceContinuesPrevious);  // follows no sickness
  // February's sheet ended before March but stays, since the sheet of 1 March continues it. The
  // January sheet stays for the same reason, one link further back.
  EXPECT_EQ(out[1].First(), (CalendarDate{1, 2, 2024}));
  EXPECT_TRUE(out[1].flags & kAbsenceContinuesPrevious);
  EXPECT_EQ(out[2].First(), (CalendarDate{1, 3, 2024}));
  EXPECT_TRUE(out[2].flags & kAbsenceContinuesPrevious);
  EXPECT_EQ(out[3].Kind(), 12000);
  EXPECT_FALSE(out[3].flags & kAbsenceContinuesPrevious);  // no sickness

  // For February the chain ends with the sheet of 1 February, and the periods starting in March
  // are left out.
  ASSERT_EQ(ListAbsencesOfMonth(kEmployee, 2, 2024, out), 2);
  EXPECT_EQ(out[1].First(), (CalendarDate{1, 2, 2024}));
  std::array<AbsenceItem, 2> two{};
  // The size of the span is the limit, so a smaller one gets the first periods in order and the
  // count says how many.
  EXPECT_EQ(ListAbsencesOfMonth(kEmployee, 3, 2024, two), 2);
  EXPECT_EQ(ListAbsencesOfMonth(kEmployee, 5, 2024, out), 0);
}

TEST_F(MonthAbsencesTest, PeriodWorkingDaysAcrossMonths) {
  // 4 weekdays in February plus 6 in March. The next case is hired on 4 March and keeps only the
  // 4th to 8th.
  EXPECT_EQ(CountPeriodWorkingDays(Item({12125, {26, 2, 2024}, {8, 3, 2024}}), Staff()), 10);
  EXPECT_EQ(
      CountPeriodWorkingDays(Item({12125, {26, 2, 2024}, {8, 3, 2024}}), Staff("", "04.03.2024")),
      5);
  // Four days in December and two in January: 1 January counts as a working day here. A period
  // whose end lies before its start, as below, counts none.
  EXPECT_EQ(CountPeriodWorkingDays(Item({12125, {26, 12, 2023}, {2, 1, 2024}}), Staff()), 6);
  EXPECT_EQ(CountPeriodWorkingDays(Item({12125, {8, 3, 2024}, {4, 3, 2024}}), Staff()), 0);
}

TEST_F(MonthAbsencesTest, InsuredServiceFieldByMonth) {
  // The two fields hold different lengths, so the result shows which one was read.
  const RecordBuffer staff =
      TestRecord(kEmployee).Text(230, "3 г 4 м 5 д"_cp).Text(240, "10 г 2 м 1 д"_cp).Image();
  int d = 0, m = 0, y = 0;
  GetInsuredServiceLength(staff, 1, 2018, d, m, y);
  EXPECT_EQ((std::array{y, m, d}), (std::array{3, 4, 5}));
  GetInsuredServiceLength(staff, 2, 2018, d, m, y);
  EXPECT_EQ((std::array{y, m, d}), (std::array{10, 2, 1}));
  // The variables still hold 10, 2 and 1 from the call before, so zeros prove that a missing field
  // overwrites them.
  GetInsuredServiceLength(TestRecord(kEmployee).Image(), 2, 2018, d, m, y);
  EXPECT_EQ((std::array{y, m, d}), (std::array{0, 0, 0}));

  EXPECT_TRUE(HasSixMonthsInsuredService(1, 0));
  EXPECT_TRUE(HasSixMonthsInsuredService(0, 6));
  EXPECT_FALSE(HasSixMonthsInsuredService(0, 5));
  EXPECT_FALSE(HasSixMonthsInsuredService(-1, 11));
}

// ---- employer-paid sickness in the finished payslip ----------------------------------

TEST_F(MonthAbsencesTest, EmployerPaidSicknessAtTheEmployersDailyRate) {
  // April 2024: 22 working days.  Salary 2200 with 5 % seniority: 105.00 a day.
  struct Case {
    const char* name;
    CalendarDate start;
    std::string field355;
    double dailyAverageBase;
    bool insured;
    double expected;
  };
  // The daily base is (2200 + 5 %) / 22 = 105.00; 70 % is 73.50, and two days give 147.00. The 70
  // % rate is rounded before it is multiplied by the days: 3000 / 22 x 70 % becomes 95.45 and two
  // days 190.90, where rounding at the end would give 190.91. Field 355 gets no seniority on top:
  // 2640 / 22 is exactly 120.00.
  const std::vector<Case> cases = {
      {"from July 2010", {2, 4, 2024}, "", 0, true, 147.00},
      {"before July 2010", {2, 4, 2009}, "", 0, true, 210.00},
      {"daily average above", {2, 4, 2024}, "", 3000, true, 190.90},  // 136.36 x 70 % = 95.45
      {"field 355", {2, 4, 2024}, "2640", 0, true, 168.00},           // 120.00 x 70 % = 84.00
      {"not insured", {2, 4, 2024}, "", 0, false, 0},
      {"before 2007 untouched", {2, 4, 2006}, "", 0, true, 11.11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PayrollRecord p;
    // The order of these calls gives the indexes checked below. The odd starting amounts make it
    // visible whether an item was repriced, emptied or left alone.
    EXPECT_TRUE(AddAccrualItem(10000, 22, 2200, p));
    EXPECT_TRUE(AddAccrualItem(12130, 2, 11.11, p));
    EXPECT_TRUE(AddAccrualItem(12125, 3, 22.22, p));
    EXPECT_TRUE(AddAccrualItem(12055, 1, 33.33, p));
    const auto benefit = [&](std::uint16_t code, int days) {
      AbsenceBenefit b;
      b.code = code;
      b.days = std::uint16_t(days);
      // The start date comes from the case while the priced month stays April 2024, because the
      // rules of 2007 and July 2010 go by the start of the sickness.
      b.startDay = std::uint8_t(c.start.day);
      b.startMonth = std::uint8_t(c.start.month);
      b.startYear = std::uint16_t(c.start.year);
      return b;
    };
    // Listed in the order of the accruals, since each record is matched to the next accrual of its
    // code.
    const std::vector<AbsenceBenefit> benefits = {benefit(12130, 2), benefit(12125, 3),
                                                  benefit(12055, 1)};
    TestRecord staff(kEmployee);
    if (!c.field355.empty()) staff.Text(355, c.field355);
    PriceEmployerPaidSickness(p, 4, 2024, staff.Image(), 2200, 5, c.dailyAverageBase, true,
                              c.insured, benefits);
    EXPECT_NEAR(p.accrualAmounts[1], c.expected, 1e-9);
    const bool touched = c.start.year >= 2007;
    EXPECT_NEAR(p.accrualAmounts[2], touched ? 0 : 22.22, 1e-9);  // a benefit method
    EXPECT_NEAR(p.accrualAmounts[3], touched ? 0 : 33.33, 1e-9);
    EXPECT_EQ(p.accrualAmounts[0], 2200);
  }
}

TEST_F(MonthAbsencesTest, BookedSicknessIsPricedAfterTheProration) {
  // 2-8 April 2024: 5 working days, 2 paid by the employer at 70 % of 105.00.
  WriteAbsences({{12125, {2, 4, 2024}, {8, 4, 2024}}});
  PayrollRecord p;
  p.employeeId = kEmployee;
  EXPECT_TRUE(AddAccrualItem(10000, 22, 2200, p));
  std::vector<AbsenceBenefit> benefits;
  const RecordBuffer staff = Staff();
  EXPECT_EQ(CalcAbsencesOfMonth(p, 4, 2024, staff, TestRecord(kEmployee).Image(), 2, 0, 0, false,
                                &benefits),
            5);
  ASSERT_EQ(benefits.size(), 2u);
  PriceEmployerPaidSickness(p, 4, 2024, staff, 2200, 5, 0, true, true, benefits);
  // Pricing changes amounts only; the codes and days are as the booking left them.
  EXPECT_EQ(AccrualsOf(p), (std::vector<Booked>{{10000, 22}, {12130, 2}, {12125, 3}}));
  EXPECT_NEAR(p.accrualAmounts[1], 147.00, 1e-9);
  EXPECT_EQ(p.accrualAmounts[2], 0);
}

TEST_F(MonthAbsencesTest, EmployerPaidSicknessInAMonthWithoutWorkingDays) {
  LoadMonthWithoutWorkingDays(dir.path(), 4, 2024);
  PayrollRecord p;
  EXPECT_TRUE(AddAccrualItem(12130, 2, 11.11, p));
  AbsenceBenefit b;
  b.code = 12130;
  b.days = 2;
  b.startDay = 2;
  b.startMonth = 4;
  b.startYear = 2024;
  PriceEmployerPaidSickness(p, 4, 2024, TestRecord(kEmployee).Image(), 2200, 0, 3000, true, true,
                            std::vector{b});
  // Both the salary and the daily average would be divided by zero working days, so the expected
  // amount is 0 and the old 11.11 must go.
  EXPECT_EQ(p.accrualAmounts[0], 0);
  // TearDown does not free the work calendar, so this test does it to keep the month without
  // working days from reaching the next one.
  FreeWorkCalendar();
}

TEST_F(MonthAbsencesTest, RecordsStopAtTheFirstWithoutAnItem) {
  PayrollRecord p;
  EXPECT_TRUE(AddAccrualItem(12130, 2, 1, p));
  EXPECT_TRUE(AddAccrualItem(12125, 3, 1, p));
  AbsenceBenefit a, b, c;
  a.code = 12055;  // no item: the walk ends here
  b.code = 12130;
  c.code = 12125;
  for (AbsenceBenefit* r : {&a, &b, &c})
    r->startYear = 2024, r->startMonth = 4, r->startDay = 1, r->days = 2;
  PriceEmployerPaidSickness(p, 4, 2024, TestRecord(kEmployee).Image(), 2200, 0, 0, true, true,
                            std::vector{a, b, c});
  // Had the walk skipped the unmatched record, this item would be 2 x 70.00 = 140.00 and the next
  // one 0. Both keeping 1 shows that nothing after the stop is touched.
  EXPECT_EQ(p.accrualAmounts[0], 1);
  EXPECT_EQ(p.accrualAmounts[1], 1);
}

TEST_F(MonthAbsencesTest, DailyAverageBaseSumsEarnedPayAndPaidLeave) {
  PayrollRecord p;
  EXPECT_TRUE(AddAccrualItem(10000, 22, 2000, p));  // group 1, paid for worked days
  EXPECT_TRUE(AddAccrualItem(10100, 0, 500, p));    // group 1, paid for every day: not counted
  EXPECT_TRUE(AddAccrualItem(12000, 2, 150, p));    // paid leave
  EXPECT_TRUE(AddAccrualItem(12130, 2, 70, p));     // employer-paid sickness
  EXPECT_TRUE(AddAccrualItem(12999, 1, 90, p));     // not in the catalogue
  // 2000 + 150. The other three items each fail a different condition: no paid-for value,
  // employer-paid sickness, and a code the catalogue does not know.
  EXPECT_DOUBLE_EQ(SumDailyAverageBase(p), 2150);
}

}  // namespace
