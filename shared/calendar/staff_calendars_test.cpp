#include "shared/calendar/staff_calendars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shared/calendar/calendar_fixture.h"
#include "shared/calendar/exchange_tables.h"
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
  void SetUp() override {
    CloseAllTables();
    FreeWorkCalendar();
  }
  void TearDown() override {
    CloseStaffCalendarsTable();
    FreeWorkCalendar();
    CloseAllTables();
  }

  void OpenCalendars(std::initializer_list<std::string_view> lines) {
    WriteFileText(dir / "StaffCalendars.stdf", StdfLines(lines, 60));
    OpenStaffCalendarsTable();
  }

  ScopedDataFolder dir;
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
