#include "shared/calendar/staff_calendars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "shared/calendar/calendar_fixture.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_fixture.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"

namespace {

Days Range(int first, int last, const Days& without = {}) {
  Days days;
  for (int d = first; d <= last; ++d)
    if (std::find(without.begin(), without.end(), d) == without.end()) days.push_back(d);
  return days;
}

// 31 flag characters with '0' on the given days.
std::string Flags(const Days& off) {
  std::string flags(31, '1');
  for (int d : off) flags[std::size_t(d - 1)] = '0';
  return flags;
}

class StaffCalendarsTest : public ::testing::Test {
 protected:
  void SetUp() override { FreeWorkCalendar(); }
  void TearDown() override {
    CloseStaffCalendarsTable();
    FreeWorkCalendar();
  }

  void OpenCalendars(std::initializer_list<std::string_view> lines) {
    WriteFileText(dir / "StaffCalendars.stdf", StdfLines(lines, 60));
    OpenStaffCalendarsTable();
  }

  ScopedDataFolder dir;
  TableRegistryScope tables_;
};

}  // namespace

TEST(StaffCalendarLine, MonthYearAndDayFlags) {
  struct Case {
    std::string line;
    bool ok;
    int month, year;
    Days working;
  } cases[] = {
      {"7;3;2025;" + Flags({1, 2, 8, 9}), true, 3, 2025, Range(1, 31, {1, 2, 8, 9})},
      {"7;3;2025;1101", true, 3, 2025, {1, 2, 4}},   // a short field: the rest are days off
      {"7;3;2025;1x1-1", true, 3, 2025, {1, 3, 5}},  // other characters are days off
      {"7;3;2025; 111", true, 3, 2025, {2, 3, 4}},   // a leading blank is day 1, off
      {"7;3;2025;  1 1 ", true, 3, 2025, {3, 5}},
      {"7;3;2025;\x01" + std::string(30, '1'), true, 3, 2025, Range(2, 31)},
      {"7;3;2025;" + std::string(30, ' ') + "1", true, 3, 2025, {31}},
      {"7;3;2025;" + std::string(40, '1'), true, 3, 2025, Range(1, 31)},
      {"7;3;2025", true, 3, 2025, {}},
      {"7;0;2025;" + Flags({}), false, 0, 0, {}},
      {"7;13;2025;" + Flags({}), false, 0, 0, {}},
      {"7;3;;" + Flags({}), false, 0, 0, {}},
      {"7;3;70000;" + Flags({}), false, 0, 0, {}},
      {"7", false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    MonthCalendar cal;
    ASSERT_EQ(ParseStaffCalendarLine(cal, c.line), c.ok) << c.line;
    EXPECT_EQ(cal.month, c.month) << c.line;
    EXPECT_EQ(cal.Year(), c.year) << c.line;
    EXPECT_EQ(SetDays(cal.days), c.working) << c.line;
  }
}

TEST_F(StaffCalendarsTest, AnEmployeesMonthsInFileOrder) {
  OpenCalendars({
      "7;4;2025;" + Flags({5}),
      "7;3;2025;" + Flags({1}),
      "7;0;2025;" + Flags({}),  // skipped
      "8;3;2025;" + Flags({2}),
  });
  StructuredArray array(nullptr, nullptr, sizeof(MonthCalendar));
  ASSERT_EQ(LoadStaffCalendars(7, array), 2);
  MonthCalendar first;
  std::memcpy(&first, array.Item(0), sizeof first);
  EXPECT_EQ(first.month, 4);
  EXPECT_EQ(LoadStaffCalendars(9, array), 0);
  StructuredArray wrongSize(nullptr, nullptr, 17);
  EXPECT_EQ(LoadStaffCalendars(7, wrongSize), 0);
}

TEST_F(StaffCalendarsTest, MonthOfAnEmployeeWithAndWithoutTheCompanysDaysOff) {
  RecordFileBuilder calendar;
  calendar.Add(TestRecord(1).Text(101, "2025").Text(102, "4").Text(218, "x").Text(221, "x"));
  calendar.WriteTo(dir / "Calendar.dat");
  ASSERT_TRUE(RegisterTable(kTableCalendar, "./Calendar.dat"));
  LoadWorkCalendar();
  OpenCalendars({
      "7;2;2025;" + Flags({3, 4}), "7;4;2025;" + Flags({1, 2, 3}),
      "7;4;2025;" + Flags({9}),  // a second line of one month is not used
  });
  const Days juneWeekend{1, 7, 8, 14, 15, 21, 22, 28, 29};
  struct Case {
    std::uint32_t owner;
    int month, year;
    bool drop;
    bool own;
    Days working;
  } cases[] = {
      {8, 6, 2025, false, false, Range(1, 30)},  // no calendar: every day of the month
      {8, 6, 2025, true, false, Range(1, 30, juneWeekend)},
      {7, 2, 2025, false, true, Range(1, 28, {3, 4})},  // flags after the 28th cleared
      {7, 4, 2025, false, true, Range(4, 30)},
      // The company's April: the 18th and 21st off by the table, and no weekend.
      {7, 4, 2025, true, true, Range(4, 30, {18, 21})},
      {7, 3, 2025, false, false, Range(1, 31)},
  };
  for (const Case& c : cases) {
    MonthCalendar cal;
    EXPECT_EQ(GetStaffMonthCalendar(c.owner, c.month, c.year, cal, c.drop), c.own)
        << c.owner << " " << c.month;
    EXPECT_EQ(cal.month, c.month);
    EXPECT_EQ(cal.Year(), c.year);
    EXPECT_EQ(SetDays(cal.days), c.working) << c.owner << " " << c.month << (c.drop ? " drop" : "");
  }
}

TEST_F(StaffCalendarsTest, WithoutTheTableEveryDayOfTheMonthIsWorked) {
  MonthCalendar cal;
  EXPECT_FALSE(GetStaffMonthCalendar(7, 4, 2025, cal, false));
  EXPECT_EQ(SetDays(cal.days), Range(1, 30));
  EXPECT_TRUE(ReadStaffCalendars(7).empty());
}

// The months a form changed go over the owner's lines as the file holds
// them: the months another program stored stay, and so do the other owners'.
TEST_F(StaffCalendarsTest, StoredMonthsReplaceThoseMonthsOfTheOwnerOnly) {
  OpenCalendars({"7;1;2025;" + Flags({}), "7;2;2025;" + Flags({}), "7;5;2025;" + Flags({3}),
                 "8;3;2025;" + Flags({2})});
  MonthCalendar march;
  march.month = 3;
  march.SetYear(2024);
  for (int d = 1; d <= 31; ++d) march.days[std::size_t(d - 1)] = d % 7 != 3;
  EXPECT_EQ(FormatStaffCalendarLine(1234, march),
            "1234;3;2024;1101111110111111011111101111110\r\n");
  MonthCalendar february = march;
  february.month = 2;
  february.SetYear(2025);
  february.days.fill(0);
  february.days[9] = 1;

  const std::vector<ShownMonths::Change> changes{
      {StaffMonthKey(3, 2024), std::nullopt, march},          // added
      {StaffMonthKey(1, 2025), ReadStaffCalendars(7)[0], std::nullopt},  // taken away
      {StaffMonthKey(2, 2025), ReadStaffCalendars(7)[1], february},  // changed
      {StaffMonthKey(4, 2025), MonthCalendar{}, std::nullopt},  // taken away, not stored
  };
  ASSERT_TRUE(StoreStaffCalendarMonths(7, changes));
  const std::vector<MonthCalendar> read = ReadStaffCalendars(7);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0], march);
  EXPECT_EQ(read[1], february);
  EXPECT_EQ(SetDays(read[2].days), Range(1, 31, {3}));  // May 2025, as the file held it
  ASSERT_EQ(ReadStaffCalendars(8).size(), 1u);
  EXPECT_EQ(SetDays(ReadStaffCalendars(8)[0].days), Range(1, 31, {2}));

  // The last month taken away takes the owner's lines.
  const std::vector<ShownMonths::Change> away{
      {StaffMonthKey(3, 2024), march, std::nullopt},
      {StaffMonthKey(2, 2025), february, std::nullopt},
      {StaffMonthKey(5, 2025), read[2], std::nullopt},
  };
  ASSERT_TRUE(StoreStaffCalendarMonths(7, away));
  EXPECT_TRUE(ReadStaffCalendars(7).empty());
  EXPECT_EQ(ReadStaffCalendars(8).size(), 1u);
  // A month taken away that another program changed meanwhile: refused,
  // nothing written.
  const std::vector<ShownMonths::Change> changedMeanwhile{
      {StaffMonthKey(1, 2025), march, february},
      {StaffMonthKey(8, 2025), february, std::nullopt},
  };
  OpenCalendars({"7;8;2025;" + Flags({})});
  EXPECT_FALSE(StoreStaffCalendarMonths(7, changedMeanwhile));
  ASSERT_EQ(ReadStaffCalendars(7).size(), 1u);
  EXPECT_EQ(SetDays(ReadStaffCalendars(7)[0].days), Range(1, 31));

  CloseStaffCalendarsTable();
  EXPECT_FALSE(StoreStaffCalendarMonths(7, changes));
}

// Two copies change days of one month: only the days each user changed go
// over the month as the file holds it; a day both changed is the later one's.
TEST_F(StaffCalendarsTest, OnlyTheDaysTheUserChangedGoOverTheMonthAsTheFileHoldsIt) {
  OpenCalendars({"7;2;2025;" + Flags({3})});
  const auto month = [](const Days& off) {
    MonthCalendar m;
    m.month = 2;
    m.SetYear(2025);
    for (int d = 1; d <= 31; ++d) m.days[std::size_t(d - 1)] = std::find(off.begin(), off.end(), d) != off.end() ? 0 : 1;
    return m;
  };
  // The other copy showed the 3rd off and took the 5th and 6th off, worked the 3rd.
  const ShownMonths::Change other{StaffMonthKey(2, 2025), month({3}), month({5, 6})};
  ASSERT_TRUE(StoreStaffCalendarMonths(7, std::span(&other, 1)));
  // This copy showed the same and took the 10th and the 6th off, the 3rd as shown.
  const ShownMonths::Change mine{StaffMonthKey(2, 2025), month({3}), month({3, 10, 6})};
  ASSERT_TRUE(StoreStaffCalendarMonths(7, std::span(&mine, 1)));
  ASSERT_EQ(ReadStaffCalendars(7).size(), 1u);
  EXPECT_EQ(SetDays(ReadStaffCalendars(7)[0].days), Range(1, 31, {5, 6, 10}));
  // A month shown without a line is every day worked: its days off go over
  // the line another copy stored meanwhile.
  const ShownMonths::Change fresh{StaffMonthKey(2, 2025), std::nullopt, month({20})};
  ASSERT_TRUE(StoreStaffCalendarMonths(7, std::span(&fresh, 1)));
  EXPECT_EQ(SetDays(ReadStaffCalendars(7)[0].days), Range(1, 31, {5, 6, 10, 20}));
}

TEST(StaffMonthCalendarOrder, ByYearThenMonth) {
  const auto month = [](int m, int y) {
    MonthCalendar c;
    c.month = std::uint8_t(m);
    c.SetYear(y);
    return c;
  };
  EXPECT_EQ(CompareStaffMonthCalendars(month(12, 2024), month(1, 2025)), -1);
  EXPECT_EQ(CompareStaffMonthCalendars(month(2, 2025), month(1, 2025)), 1);
  EXPECT_EQ(CompareStaffMonthCalendars(month(2, 2025), month(2, 2025)), 0);
}

TEST_F(StaffCalendarsTest, AnEmployeesWorkingDaysByBothCalendars) {
  // The company's April 2025: the 18th and 21st off as well as the weekends.
  RecordFileBuilder calendar;
  Days aprilOff{5, 6, 12, 13, 18, 19, 20, 21, 26, 27};
  TestRecord april(2025 * 256 + 4);
  april.Text(101, "2025").Text(102, "04");
  for (int d : aprilOff) april.Text(std::int16_t(200 + d), "x");
  calendar.Add(april);
  calendar.WriteTo(dir / "Calendar.dat");
  ASSERT_TRUE(RegisterTable(kTableCalendar, "./Calendar.dat"));
  LoadWorkCalendar();
  // Employee 7 does not work on 1-3 April (the 18th, a company holiday,
  // marked worked) nor on 31 January.
  OpenCalendars({"7;4;2025;" + Flags({1, 2, 3}), "7;1;2025;" + Flags({31})});

  struct MonthCase {
    std::uint32_t employee;
    int first, last, month, year;
    int expected;
  } months[] = {
      {0, 0, 40, 1, 2025, 0},   // the company count refuses a first day below 1
      {0, 1, 40, 1, 2025, 23},  // and counts no day past the month's end
      {8, 0, 40, 1, 2025, 23},  // no own calendar: the company's working days
      {7, 0, 40, 1, 2025, 22},  // his own 31 January is off
      {7, 1, 30, 4, 2025, 17},  // 20 company working days less his 1-3 April
      {7, 18, 18, 4, 2025, 0},  // a company holiday never counts
      {7, 10, 9, 4, 2025, 0},   // an empty range
      {7, 35, 40, 4, 2025, 0},  // beyond the month
  };
  for (const MonthCase& c : months)
    EXPECT_EQ(CountEmployeeWorkDaysInMonth(c.employee, c.first, c.last, c.month, c.year),
              c.expected)
        << c.employee << " " << c.first << ".." << c.last << "." << c.month;

  struct PeriodCase {
    std::uint32_t employee;
    CalendarDate start, end;
    int expected;
  } periods[] = {
      {0, {30, 1, 2025}, {2, 2, 2025}, 2},  // Thursday and Friday, then a weekend
      {8, {30, 1, 2025}, {2, 2, 2025}, 2},
      {7, {30, 1, 2025}, {2, 2, 2025}, 1},   // 30-31.01 by his January, 01-02.02 none
      {8, {30, 1, 2025}, {3, 3, 2025}, 23},  // 2 + February's 20 + Monday 3 March
      {7, {30, 1, 2025}, {30, 4, 2025}, 1 + 20 + 21 + 17},
      {7, {4, 4, 2025}, {4, 4, 2025}, 1},
      {7, {5, 4, 2025}, {4, 4, 2025}, 0},  // the start after the end
      {0, {5, 4, 2025}, {4, 4, 2025}, 0},
  };
  for (const PeriodCase& c : periods)
    EXPECT_EQ(CountEmployeeWorkDays(c.employee, c.start, c.end), c.expected)
        << c.employee << " " << c.start.day << "." << c.start.month << "-" << c.end.day << "."
        << c.end.month;
}

TEST(CalendarDays, BothEndsCounted) {
  struct Case {
    CalendarDate start, end;
    int expected;
  } cases[] = {
      {{28, 2, 2023}, {1, 3, 2023}, 2},    {{28, 2, 2024}, {1, 3, 2024}, 3},
      {{1, 3, 2024}, {28, 2, 2024}, 0},    {{5, 5, 2025}, {5, 5, 2025}, 1},
      {{1, 1, 2024}, {31, 12, 2024}, 366},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CountCalendarDays(c.start, c.end), c.expected) << c.start.day << "." << c.start.month;
}
