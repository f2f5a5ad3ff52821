/*
 * Checks how the working days, days employed, worked days and hours of a month are counted for one
 * employee, and how a seniority percentage is worked out. The fixture first puts the process-wide
 * tables, calendar and payment kinds into a known state. The tests then build small Staff records
 * in memory, and where absences matter a payslip, and pass them to the counting functions. The
 * expected numbers rest on April 2025, which begins on a Tuesday and has 8 weekend days. The
 * seniority test needs no fixture, because all it uses is in its record.
 */
#include "payroll/engine/working_days.h"

#include <gtest/gtest.h>

#include <string>

#include "payroll/engine/payment_kinds.h"
#include "platform/codepage.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"

namespace {

// April 2025 by the default week: 22 working days, 14 of them from the 11th on.
constexpr int kMonth = 4, kYear = 2025;

class WorkingDaysTest : public ::testing::Test {
 protected:
  // These three calls drop what an earlier test in the same process may have left loaded, which
  // would otherwise mix with the data of this test.
  void SetUp() override {
    CloseAllTables();
    FreeWorkCalendar();
    FreePaymentKindCatalogue();
    // Employee 7 has his own April: the 1st to the 3rd off.
    std::string line = "7;4;2025;000" + std::string(28, '1');
    // Nine header characters and 31 day flags make 40, and the filler brings the line to 58. A
    // flag of 1 does not turn a weekend day into a working one: the cases below expect 19, the 27
    // days from the 4th to the 30th less 8 weekend days.
    line.resize(58, '_');
    // The file has to be in the folder before the table is opened on the next line.
    WriteFileText(dir / "StaffCalendars.stdf", line + "\r\n");
    OpenStaffCalendarsTable();
    // Code 12999 is not registered, so that a payslip item without a catalogue entry can be tried.
    // 12155 and 12160 have the same kind and method, so the different results expected for them
    // depend on the code.
    for (const PaymentKind& k : {PaymentKind{.code = 12000, .kind = kKindAbsence, .method = 1},
                                 PaymentKind{.code = 12155, .kind = kKindAbsence, .method = 2},
                                 PaymentKind{.code = 12160, .kind = kKindAbsence, .method = 2},
                                 PaymentKind{.code = 12100, .kind = kKindAbsence, .method = 0},
                                 PaymentKind{.code = 10000, .kind = kKindAccrual}})
      EXPECT_TRUE(AddPaymentKindToCatalogue(k));
  }
  // The tables are closed while the data folder still exists, since the member dir is destroyed
  // after TearDown.
  void TearDown() override {
    CloseStaffCalendarsTable();
    FreePaymentKindCatalogue();
    CloseAllTables();
  }

  ScopedDataFolder dir;
};

TEST_F(WorkingDaysTest, DaysOfTheMonthByCalendarHireAndLeave) {
  ASSERT_EQ(WorkingDaysInMonth(kMonth, kYear), 22);
  // The hire date counts as employed and the leave date does not: hired the 7th and left the 10th
  // gives the 7th, 8th and 9th. An impossible date such as 31.02.2025 acts like a missing one.
  struct Case {
    const char* what;
    std::uint32_t id;
    std::string hire, leave;
    int ownCalendar;
    int working, employed;
  } cases[] = {
      {"no dates", 5, "", "", 0, 22, 30},
      {"hired on the 11th", 5, "11.04.2025", "", 0, 14, 20},
      {"hired before the month", 5, "01.01.2020", "", 0, 22, 30},
      {"hired after the month", 5, "01.05.2025", "", 0, 0, 0},
      {"left on the 15th", 5, "", "15.04.2025", 0, 10, 14},
      {"left on the 1st", 5, "", "01.04.2025", 0, 0, 0},
      {"left before the month", 5, "", "31.03.2025", 0, 0, 0},
      {"leaves after the month", 5, "", "01.05.2025", 0, 22, 30},
      {"hired the 7th, left the 10th", 5, "07.04.2025", "10.04.2025", 0, 3, 3},
      {"dates that are no dates", 5, "31.02.2025", "x", 0, 22, 30},
      {"own calendar", 7, "", "", 1, 19, 30},
      {"own calendar, hired on the 11th", 7, "11.04.2025", "", 1, 14, 20},
      {"field 615 but no calendar line", 5, "", "", 1, 22, 30},
      {"own calendar line but no field 615", 7, "", "", 0, 22, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRecord staff(c.id);
    // Empty text leaves the field out of the record, which is a different case from a field
    // holding a bad date.
    if (!c.hire.empty()) staff.Text(kStaffFieldHireDate, c.hire);
    if (!c.leave.empty()) staff.Text(kStaffFieldLeaveDate, c.leave);
    if (c.ownCalendar) staff.Int(kStaffFieldOwnCalendar, c.ownCalendar, 1);
    EXPECT_EQ(CountWorkingDaysOfEmployee(kMonth, kYear, staff.Image()), c.working);
    EXPECT_EQ(CountDaysEmployedInMonth(kMonth, kYear, staff.Image()), c.employed);
  }
  // Without a Staff record: the company's days and every day of the month.
  EXPECT_EQ(CountWorkingDaysOfEmployee(kMonth, kYear, {}), 22);
  EXPECT_EQ(CountDaysEmployedInMonth(kMonth, kYear, {}), 30);
}

TEST_F(WorkingDaysTest, TheMaskHasOneFlagPerDay) {
  const RecordBuffer staff = TestRecord(5).Text(kStaffFieldHireDate, "11.04.2025").Image();
  std::array<std::uint8_t, 31> mask;
  // The 9s reveal an element that is not written: it would show as 9 in the flags, the unused 31st
  // included.
  mask.fill(9);
  ASSERT_EQ(BuildWorkingDayMask(5, kMonth, kYear, staff, mask), 14);
  std::string flags;
  for (std::uint8_t f : mask) flags += char('0' + f);
  // Fri 11th, the weekends off, nothing after the 30th.
  EXPECT_EQ(flags, "0000000000100111110011111001110");

  // A short mask holds its first days only.
  std::array<std::uint8_t, 14> first{};
  EXPECT_EQ(BuildWorkingDayMask(5, kMonth, kYear, staff, first), 2);  // the 11th and the 14th

  // The mask still holds the 14 flags of the first call, so 31 zeros show that it is cleared even
  // when there is nothing to count.
  const RecordBuffer gone = TestRecord(5).Text(kStaffFieldLeaveDate, "01.04.2025").Image();
  EXPECT_EQ(BuildWorkingDayMask(5, kMonth, kYear, gone, mask), 0);
  EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), 31);
  // A month outside 1 to 12 gives no days.
  EXPECT_EQ(BuildWorkingDayMask(5, 13, kYear, staff, mask), 0);
}

TEST_F(WorkingDaysTest, WorkedDaysAndHours) {
  PayrollRecord p;
  EXPECT_TRUE(AddAccrualItem(10000, 22, 1500, p));
  EXPECT_TRUE(AddAccrualItem(12000, 2, 0, p));  // paid leave: worked for both counts
  EXPECT_TRUE(AddAccrualItem(12155, 3, 0, p));  // sickness
  EXPECT_TRUE(AddAccrualItem(12160, 2, 0, p));  // employer-paid sickness: worked for insurance only
  EXPECT_TRUE(AddAccrualItem(12100, 1.5f, 0, p));  // one whole day
  EXPECT_TRUE(AddAccrualItem(12999, 5, 0, p));     // unknown to the catalogue: not counted
  const RecordBuffer staff = TestRecord(5).Text(kStaffFieldDailyHours, "4").Image();
  // The 1.5 days of 12100 count as 1, and 12160 takes nothing off here: 22 - 3 - 1 = 18.
  EXPECT_EQ(CountWorkedDays(p, kMonth, kYear, staff), 22 - 3 - 1);
  // For the hours the 2 days of 12160 come off as well: 4 * 16 = 64.
  EXPECT_EQ(CalcWorkedHours(p, kMonth, kYear, staff), 4 * (22 - 3 - 2 - 1));

  // 20 days without absences at 4 hours a day: 80 hours.
  PayrollRecord none;
  // Hiring on the 3rd takes two working days, the 1st and 2nd, off the 22. The hours are read from
  // the number that begins the text.
  const RecordBuffer twenty = TestRecord(5)
                                  .Text(kStaffFieldDailyHours, "4 часа"_cp)
                                  .Text(kStaffFieldHireDate, "03.04.2025")
                                  .Image();
  EXPECT_EQ(CalcWorkedHours(none, kMonth, kYear, twenty), 80);
  // Missing hours and hours of 0 both give 0: no usual day length is put in their place.
  EXPECT_EQ(CalcWorkedHours(none, kMonth, kYear, TestRecord(5).Image()), 0);
  EXPECT_EQ(
      CalcWorkedHours(none, kMonth, kYear, TestRecord(5).Text(kStaffFieldDailyHours, "0").Image()),
      0);

  // More absence than days: 0, not below.
  PayrollRecord sick;
  EXPECT_TRUE(AddAccrualItem(12155, 30, 0, sick));
  EXPECT_EQ(CountWorkedDays(sick, kMonth, kYear, staff), 0);
  EXPECT_EQ(CalcWorkedHours(sick, kMonth, kYear, staff), 0);
}

// The minimum is inclusive: 10 years give 6 with a minimum of 10 and 0 with a minimum of 11.
// Rounding comes after the product: 7 * 0.1234 = 0.8638 becomes 0.864.
TEST(SeniorityBonus, YearsOfServiceTimesThePercent) {
  struct Case {
    const char* experience;
    const char* minYears;
    const char* percent;
    double expected;
  } cases[] = {
      {"10 г", nullptr, "0.6", 6},  {"10 г", "11", "0.6", 0},  // below the minimum years
      {"10 г", "10", "0.6", 6},     {"10 г 11 м 29 д", nullptr, "0.35", 3.5},  // whole years only
      {"3 м", nullptr, "1", 0},     {"7 г", nullptr, "0.1234", 0.864},  // rounded to three decimals
      {nullptr, nullptr, "0.6", 0}, {"10 г", nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    TestRecord staff(5);
    // A null leaves the field out. Experience is in field 230, the minimum in 220 and the percent
    // in 210, the order in which the function takes the field numbers.
    if (c.experience) staff.Text(230, cp1251::FromUtf8(c.experience));
    if (c.minYears) staff.Text(220, c.minYears);
    if (c.percent) staff.Text(210, c.percent);
    EXPECT_DOUBLE_EQ(GetSeniorityBonusPercent(staff.Image(), 230, 220, 210), c.expected)
        << (c.experience ? c.experience : "-") << " " << (c.minYears ? c.minYears : "-");
  }
  EXPECT_EQ(GetSeniorityBonusPercent({}, 230, 220, 210), 0);
}

}  // namespace
