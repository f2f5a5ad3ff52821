/*
 * Checks the working-day calendar: packed dates, month records, counts of working days, and sums
 * on periods and lengths of service. The plain tests pass their data straight to the functions.
 * The fixture tests build month records, write them to Calendar.dat, register that table and load
 * it, and then ask for days by date. The loaded calendar is handed to none of the counting
 * functions, so it is state shared between tests and the fixture frees it on both sides of each
 * one. Months without a usable record are expected to fall back to a week with Saturday and Sunday
 * off.
 */
#include "shared/calendar/work_calendar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shared/calendar/calendar_fixture.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"

namespace {

// A Calendar.dat record of one month with the given days off.
TestRecord MonthRecord(std::uint32_t id, int month, int year, const Days& daysOff) {
  // The id is the caller's choice and need not encode the month. The table tests use ids 1 to 5,
  // so a month has to be found by its year and month fields.
  TestRecord r(id);
  // The month goes in without a leading zero, "3", while a default record holds "02" for February.
  // Both spellings have to be readable.
  r.Text(101, std::to_string(year)).Text(102, std::to_string(month));
  // Day d is marked in field 200 + d, so the 5th sets field 205. A working day has no field.
  for (int d : daysOff) r.Text(std::int16_t(200 + d), "x");
  return r;
}

class WorkCalendarTest : public ::testing::Test {
 protected:
  // Freeing first as well keeps a calendar loaded by an earlier test from answering in this one.
  void SetUp() override { FreeWorkCalendar(); }
  void TearDown() override { FreeWorkCalendar(); }

  // The file must be written before the table is registered, and registered before the calendar is
  // loaded. A failed ASSERT_TRUE leaves this helper but not the test that called it.
  void LoadCalendar(const std::vector<TestRecord>& records) {
    RecordFileBuilder b;
    for (const TestRecord& r : records) b.Add(r);
    b.WriteTo(dir / "Calendar.dat");
    ASSERT_TRUE(RegisterTable(kTableCalendar, "./Calendar.dat"));
    LoadWorkCalendar();
  }

  // Declared before tables_, so it is destroyed after it: the registry scope ends while the folder
  // object still exists.
  ScopedDataFolder dir;
  TableRegistryScope tables_;
};

}  // namespace

// The low 5 bits hold the day, the next 4 the month and the top 7 the years since 2000. 31
// December 2025 is 25 * 512 + 12 * 32 + 31 = 13215. The largest year is 2000 + 127, and a packed 0
// comes out as day 0 of month 0 in 2000, without being refused.
TEST(PackedDate, UnpacksDayMonthAndYear) {
  struct Case {
    std::uint16_t packed;
    int day, month, year;
  } cases[] = {
      {std::uint16_t((25 << 9) + (12 << 5) + 31), 31, 12, 2025},
      {std::uint16_t((0 << 9) + (1 << 5) + 1), 1, 1, 2000},
      {std::uint16_t((127 << 9) + (2 << 5) + 29), 29, 2, 2127},
      {0, 0, 0, 2000},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that the outputs are really written, even where the expected value is
    // 0.
    int day = -1, month = -1, year = -1;
    UnpackDate16(day, month, year, c.packed);
    EXPECT_EQ(day, c.day) << c.packed;
    EXPECT_EQ(month, c.month) << c.packed;
    EXPECT_EQ(year, c.year) << c.packed;
  }
}

TEST(DefaultMonthCalendar, FlagsSaturdaysAndSundays) {
  struct Case {
    int month, year;
    Days off;
  } cases[] = {
      // 1 March 2025 is a Saturday.
      {3, 2025, {1, 2, 8, 9, 15, 16, 22, 23, 29, 30}},
      // 1 February 2024 is a Thursday; the 29th is a working Thursday.
      {2, 2024, {3, 4, 10, 11, 17, 18, 24, 25}},
      // 1 June 2025 is a Sunday; the 30th is a Monday and day 31 stays 0.
      {6, 2025, {1, 7, 8, 14, 15, 21, 22, 28, 29}},
      {13, 2025, {}},
  };
  for (const Case& c : cases) {
    MonthCalendar cal;
    MakeDefaultMonthCalendar(c.month, c.year, cal);
    // Month and year are stored as given even for month 13, which merely gets no days off.
    EXPECT_EQ(cal.month, c.month);
    EXPECT_EQ(cal.Year(), c.year);
    EXPECT_EQ(SetDays(cal.days), c.off) << c.month << "." << c.year;
  }
}

TEST(CalendarRecord, DefaultRecordEncodesAndDecodesTheWeekends) {
  RecordBuffer record{};
  MakeDefaultCalendarRecord(2, 2024, record);
  // The record id is year * 256 + month, here 518146, so ids sort by year and then by month.
  EXPECT_EQ(GetRecordId(record), 2024u * 256 + 2);
  EXPECT_EQ(GetFieldText(record, FieldTag{101}), "2024");
  EXPECT_EQ(GetFieldText(record, FieldTag{102}), "02");
  Days stored;
  for (int d = 1; d <= 31; ++d)
    if (GetFieldText(record, FieldTag{std::int16_t(200 + d)}) == "x") stored.push_back(d);
  EXPECT_EQ(stored, (Days{3, 4, 10, 11, 17, 18, 24, 25}));

  MonthCalendar decoded;
  DecodeCalendarMonth(decoded, record);
  MonthCalendar expected;
  MakeDefaultMonthCalendar(2, 2024, expected);
  // Comparing the bytes covers the whole object, month and year included, and not just the list of
  // days off.
  EXPECT_EQ(std::memcmp(&decoded, &expected, sizeof decoded), 0);
}

TEST(CalendarRecord, EncodingReplacesTheDaysOffOfTheRecord) {
  RecordBuffer record{};
  MakeDefaultCalendarRecord(3, 2025, record);
  // Day fields run from 201 to 231. Field 300 lies outside them and has to survive the encoding.
  SetFieldText(record, FieldTag{300}, "other", record.size());
  MonthCalendar month;
  month.month = 5;
  month.SetYear(2026);
  // The array counts from 0: index 0 is the 1st and index 23 the 24th.
  month.days[0] = 1;
  month.days[23] = 1;
  EncodeCalendarMonth(month, record);
  EXPECT_EQ(GetRecordId(record), 2026u * 256 + 5);
  EXPECT_EQ(GetFieldText(record, FieldTag{101}), "2026");
  EXPECT_EQ(GetFieldText(record, FieldTag{102}), "05");
  EXPECT_EQ(GetFieldText(record, FieldTag{300}), "other");
  MonthCalendar decoded;
  DecodeCalendarMonth(decoded, record);
  EXPECT_EQ(decoded.month, 5);
  EXPECT_EQ(decoded.Year(), 2026);
  // None of the March weekends put in at the start may remain, so the encoder has to remove old
  // day fields as well as set new ones.
  EXPECT_EQ(SetDays(decoded.days), (Days{1, 24}));
}

TEST_F(WorkCalendarTest, MonthsComeFromTheTableOrTheDefaultWeek) {
  LoadCalendar({
      MonthRecord(1, 3, 2025, {5}),  // only the 5th off, whatever the weekdays
      MonthRecord(2, 4, 2025, {1, 2, 3}).Deleted(),
      MonthRecord(3, 5, 2025, {1, 6}),
      MonthRecord(4, 5, 2025, {7}),  // the second record of a month is not used
      MonthRecord(5, 12, 2024, {24, 25, 26, 31}),
  });
  // Five records less the deleted one. The second record for May still counts here, although its
  // day off is not used.
  EXPECT_EQ(WorkCalendarMonthCount(), 4);

  struct Case {
    int month, year;
    Days off;
    int working;
  } cases[] = {
      {3, 2025, {5}, 30},
      {4, 2025, {5, 6, 12, 13, 19, 20, 26, 27}, 22},  // deleted record: default week
      {5, 2025, {1, 6}, 29},
      {12, 2024, {24, 25, 26, 31}, 27},
      {1, 2026, {3, 4, 10, 11, 17, 18, 24, 25, 31}, 22},  // no record
  };
  for (const Case& c : cases) {
    DayFlags off{};
    GetMonthDaysOff(c.month, c.year, off);
    EXPECT_EQ(SetDays(off), c.off) << c.month << "." << c.year;
    // The count is the length of the month less its days off, for example 31 - 1 = 30 for March
    // and 30 - 8 = 22 for April.
    EXPECT_EQ(WorkingDaysInMonth(c.month, c.year), c.working) << c.month << "." << c.year;
  }

  FreeWorkCalendar();
  EXPECT_EQ(WorkCalendarMonthCount(), 0);
  // With the calendar freed, March 2025 falls back to its ten weekend days: 31 - 10 = 21 instead
  // of 30.
  EXPECT_EQ(WorkingDaysInMonth(3, 2025), 21);
}

// The month asked for again after the calendar was freed or loaded again
// comes from the calendar as it is now.
TEST_F(WorkCalendarTest, AMonthAskedForAgainFollowsTheCalendarLoadedSince) {
  LoadCalendar({MonthRecord(1, 3, 2025, {5})});
  // Asked twice, so that an answer remembered from the first call is checked too.
  for (const int expected : {30, 30}) EXPECT_EQ(WorkingDaysInMonth(3, 2025), expected);
  FreeWorkCalendar();
  EXPECT_EQ(WorkingDaysInMonth(3, 2025), 21);
  // No new registration is needed: freeing the calendar leaves the table registered, and loading
  // reads it again.
  LoadWorkCalendar();
  EXPECT_EQ(WorkingDaysInMonth(3, 2025), 30);
}

TEST_F(WorkCalendarTest, WithoutTheTableEveryMonthHasTheDefaultWeek) {
  LoadWorkCalendar();
  EXPECT_EQ(WorkCalendarMonthCount(), 0);
  // February 2024 has 29 days and 8 weekend days, which leaves 21; in 2025 it has 28 and leaves
  // 20. Month 0 gives 0 instead of a default week.
  EXPECT_EQ(WorkingDaysInMonth(2, 2024), 21);
  EXPECT_EQ(WorkingDaysInMonth(2, 2025), 20);
  EXPECT_EQ(WorkingDaysInMonth(0, 2025), 0);
}

// Both ends of the range count. From the 4th to the 7th there are four days, and the 5th and 6th
// are off by the table, which leaves 2. A last day past the month's end is cut to it, but a first
// day below 1 makes the result 0.
TEST_F(WorkCalendarTest, WorkingDaysInRangeOfOneMonth) {
  LoadCalendar({MonthRecord(1, 3, 2025, {5, 6})});
  struct Case {
    int first, last, month, year, expected;
  } cases[] = {
      {1, 31, 3, 2025, 29}, {5, 6, 3, 2025, 0},   {4, 7, 3, 2025, 2},
      {7, 7, 3, 2025, 1},   {0, 10, 3, 2025, 0},  // first day 0
      {10, 9, 3, 2025, 0},                        // last before first
      {1, 40, 3, 2025, 29},                       // no day past the 31st
      {1, 31, 2, 2025, 20},                       // nor past the end of a short month
      {29, 31, 2, 2025, 0}, {1, 31, 2, 2024, 21},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WorkingDaysInRange(c.first, c.last, c.month, c.year), c.expected)
        << c.first << "-" << c.last << "." << c.month << "." << c.year;
}

// Both end dates count, and each month in between follows its own record or the default week. For
// the whole of 2025 the default gives 261 working days, 21 of them in March; the record raises
// March to 30, hence 240 + 30. An invalid start month gives 0.
TEST_F(WorkCalendarTest, WorkingDaysBetweenDatesAcrossMonths) {
  LoadCalendar({MonthRecord(1, 3, 2025, {3})});
  struct Case {
    CalendarDate from, to;
    int expected;
  } cases[] = {
      // 28-31 January (Tue-Fri) and 3 February (Mon).
      {{28, 1, 2025}, {3, 2, 2025}, 5},
      {{3, 3, 2025}, {7, 3, 2025}, 4},    // the 3rd is a day off by the table
      {{7, 3, 2025}, {3, 3, 2025}, 0},    // start after end
      {{15, 2, 2025}, {15, 2, 2025}, 0},  // a Saturday
      {{17, 2, 2025}, {17, 2, 2025}, 1},
      {{30, 12, 2024}, {2, 1, 2025}, 4},
      // February 2025 (20) and March 2025 by the table (30) between two end days.
      {{31, 1, 2025}, {1, 4, 2025}, 1 + 20 + 30 + 1},
      {{1, 1, 2025}, {31, 12, 2025}, 240 + 30},
      {{1, 13, 2025}, {1, 1, 2026}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        WorkingDaysBetween(c.from.day, c.from.month, c.from.year, c.to.day, c.to.month, c.to.year),
        c.expected)
        << c.from.day << "." << c.from.month << "." << c.from.year << " - " << c.to.day << "."
        << c.to.month;
}

// Both ends belong to a period, so two periods that share just the 10th overlap in a single day.
TEST(Periods, IntersectionOfTwoPeriods) {
  struct Case {
    DatePeriod a, b;
    bool overlap;
    DatePeriod expected;
  } cases[] = {
      {{{1, 3, 2025}, {10, 3, 2025}},
       {{10, 3, 2025}, {20, 3, 2025}},
       true,
       {{10, 3, 2025}, {10, 3, 2025}}},
      {{{1, 3, 2025}, {9, 3, 2025}}, {{10, 3, 2025}, {20, 3, 2025}}, false, {}},
      {{{21, 3, 2025}, {25, 3, 2025}}, {{10, 3, 2025}, {20, 3, 2025}}, false, {}},
      {{{1, 2, 2025}, {30, 4, 2025}},
       {{1, 3, 2025}, {31, 3, 2025}},
       true,
       {{1, 3, 2025}, {31, 3, 2025}}},
      {{{5, 3, 2025}, {6, 3, 2025}},
       {{1, 3, 2025}, {31, 3, 2025}},
       true,
       {{5, 3, 2025}, {6, 3, 2025}}},
      {{{15, 3, 2025}, {15, 4, 2025}},
       {{1, 3, 2025}, {31, 3, 2025}},
       true,
       {{15, 3, 2025}, {31, 3, 2025}}},
      {{{20, 2, 2025}, {3, 3, 2025}},
       {{1, 3, 2025}, {31, 3, 2025}},
       true,
       {{1, 3, 2025}, {3, 3, 2025}}},
      {{{31, 3, 2025}, {2, 4, 2025}},
       {{1, 3, 2025}, {31, 3, 2025}},
       true,
       {{31, 3, 2025}, {31, 3, 2025}}},
  };
  for (const Case& c : cases) {
    // Filled with nines so that a result left untouched would show: without an overlap the output
    // has to be reset to an empty period.
    DatePeriod out{{9, 9, 9}, {9, 9, 9}};
    EXPECT_EQ(IntersectPeriods(out, c.a, c.b), c.overlap);
    EXPECT_EQ(out, c.expected) << c.a.first.day << "." << c.a.first.month << " - " << c.a.last.day
                               << "." << c.a.last.month;
  }
}

// Days are added first, then carried into months and years. With 30 days a month, 20 + 45 = 65
// days make 2 months and 5 days, and 11 + 2 = 13 months make 1 year and 1 month. Exactly 30 days
// already carry, leaving 0.
TEST(Periods, DaysGrowALengthOfService) {
  struct Case {
    int days, perMonth;
    int years, months, dayCount;
    int wantYears, wantMonths, wantDays;
  } cases[] = {
      {45, 30, 0, 11, 20, 1, 1, 5}, {10, 30, 2, 3, 5, 2, 3, 15}, {10, 30, 2, 3, 20, 2, 4, 0},
      {365, 30, 0, 0, 0, 1, 0, 5},  {5, 0, 1, 1, 1, 1, 1, 6},  // no month length: the days only add
  };
  for (const Case& c : cases) {
    // The function changes its arguments in place, so it gets copies and the case keeps its
    // starting values.
    int years = c.years, months = c.months, dayCount = c.dayCount;
    AddDaysToLength(c.days, c.perMonth, years, months, dayCount);
    EXPECT_EQ(years, c.wantYears) << c.days;
    EXPECT_EQ(months, c.wantMonths) << c.days;
    EXPECT_EQ(dayCount, c.wantDays) << c.days;
  }
  // One step from month 11 completes the year; a month count of 12 is not kept.
  int years = 0, months = 11;
  StepMonthCounter(years, months);
  EXPECT_EQ(years, 1);
  EXPECT_EQ(months, 0);
}
