#include "shared/values/dates.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

// The weekday congruence counted from March (0 = Monday), as a reference.
int WeekdayByCongruence(int day, int month, int year) {
  const int m = month > 2 ? month - 2 : month + 10;
  const int y = m > 10 ? year - 1 : year;
  const int c = y / 100, e = y % 100;
  const int w = (day + (26 * m - 2) / 10 + e + e / 4 + c / 4 - 2 * c + 777) % 7;
  return w == 0 ? 6 : w - 1;
}

// Counting by stepping one day at a time, as a reference.
int CountBySteps(int d, int m, int y, int d2, int m2, int y2) {
  int count = 0;
  while (CompareDates(d, m, y, d2, m2, y2) <= 0) {
    NextDay(d, m, y);
    ++count;
  }
  return count;
}

}  // namespace

TEST(Dates, DaysInMonthFollowsTheGregorianRule) {
  const std::tuple<int, int, int> cases[] = {
      {2, 2023, 28}, {2, 2024, 29},  {2, 2000, 29}, {2, 1900, 28}, {2, 2100, 28}, {1, 2023, 31},
      {4, 2024, 30}, {12, 2024, 31}, {0, 2024, 0},  {13, 2024, 0}, {-1, 2024, 0},
  };
  for (const auto& [month, year, days] : cases)
    EXPECT_EQ(DaysInMonth(month, year), days) << month << "." << year;
}

TEST(Dates, IsValidDate) {
  EXPECT_FALSE(IsValidDate(29, 2, 2023));
  EXPECT_TRUE(IsValidDate(29, 2, 2024));
  EXPECT_FALSE(IsValidDate(29, 2, 1900));
  EXPECT_FALSE(IsValidDate(29, 2, 2100));
  EXPECT_FALSE(IsValidDate(31, 4, 2024));
  EXPECT_FALSE(IsValidDate(1, 13, 2024));
  EXPECT_FALSE(IsValidDate(0, 1, 2024));
  EXPECT_FALSE(IsValidDate(1, 1, -1));
  EXPECT_TRUE(IsValidDate(1, 1, 0));
}

TEST(Dates, DayOfWeek) {
  EXPECT_EQ(DayOfWeek(13, 12, 2026), 6);
  EXPECT_EQ(DayOfWeek(1, 1, 2024), 0);
  EXPECT_EQ(DayOfWeek(29, 2, 2024), 3);
  EXPECT_EQ(DayOfWeek(1, 1, 1900), 0);
  for (int year = 1600; year <= 2400; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= DaysInMonth(month, year); ++day)
        ASSERT_EQ(DayOfWeek(day, month, year), WeekdayByCongruence(day, month, year))
            << day << "." << month << "." << year;
}

TEST(Dates, StepsDaysAndMonths) {
  struct Case {
    int d, m, y;
    int nd, nm, ny;  // after NextDay
    int pd, pm, py;  // after PrevDay
  } cases[] = {
      {31, 12, 2024, 1, 1, 2025, 30, 12, 2024}, {1, 3, 2024, 2, 3, 2024, 29, 2, 2024},
      {1, 1, 2025, 2, 1, 2025, 31, 12, 2024},   {28, 2, 2023, 1, 3, 2023, 27, 2, 2023},
      {28, 2, 2100, 1, 3, 2100, 27, 2, 2100},   {1, 3, 1900, 2, 3, 1900, 28, 2, 1900},
      {31, 4, 2024, 1, 5, 2024, 30, 4, 2024},   {0, 5, 2024, 1, 5, 2024, 30, 4, 2024},
  };
  for (const auto& c : cases) {
    int d = c.d, m = c.m, y = c.y;
    NextDay(d, m, y);
    EXPECT_EQ(std::tie(d, m, y), std::tie(c.nd, c.nm, c.ny)) << c.d << "." << c.m << "." << c.y;
    d = c.d, m = c.m, y = c.y;
    PrevDay(d, m, y);
    EXPECT_EQ(std::tie(d, m, y), std::tie(c.pd, c.pm, c.py)) << c.d << "." << c.m << "." << c.y;
  }
  int month = 12, year = 2024;
  NextMonth(month, year);
  EXPECT_EQ(std::tie(month, year), std::make_tuple(1, 2025));
  PrevMonth(month, year);
  EXPECT_EQ(std::tie(month, year), std::make_tuple(12, 2024));
  month = 5;
  NextMonth(month, year);
  PrevMonth(month, year);
  PrevMonth(month, year);
  EXPECT_EQ(std::tie(month, year), std::make_tuple(4, 2024));
}

TEST(Dates, CompareDates) {
  EXPECT_EQ(CompareDates(1, 1, 2024, 1, 1, 2024), 0);
  EXPECT_EQ(CompareDates(31, 12, 2023, 1, 1, 2024), -1);
  EXPECT_EQ(CompareDates(1, 2, 2024, 31, 1, 2024), 1);
  EXPECT_EQ(CompareDates(2, 1, 2024, 1, 1, 2024), 1);
}

TEST(Dates, CountDaysInclusive) {
  EXPECT_EQ(CountDaysInclusive(1, 1, 2024, 31, 1, 2024), 31);
  EXPECT_EQ(CountDaysInclusive(5, 6, 2024, 5, 6, 2024), 1);
  EXPECT_EQ(CountDaysInclusive(6, 6, 2024, 5, 6, 2024), 0);
  EXPECT_EQ(CountDaysInclusive(1, 1, 2024, 31, 12, 2024), 366);
  EXPECT_EQ(CountDaysInclusive(1, 1, 1900, 31, 12, 1900), 365);
  EXPECT_EQ(CountDaysInclusive(1, 1, 1900, 31, 12, 2099), 73049);
  EXPECT_EQ(CountDaysInclusive(1, 13, 2024, 1, 1, 2025), 0);

  // Counts as stepping day by day does, for days past a month's end or
  // below 1 at either end too.
  const std::vector<std::tuple<int, int, int>> dates = {
      {1, 1, 2024},  {31, 1, 2024}, {28, 2, 2024}, {29, 2, 2024},  {30, 2, 2024},  {31, 4, 2024},
      {32, 4, 2024}, {0, 5, 2024},  {-3, 5, 2024}, {15, 5, 2024},  {31, 12, 2024}, {0, 1, 2025},
      {1, 1, 2025},  {29, 2, 2023}, {1, 3, 2023},  {40, 12, 2023}, {-1, 3, 2024},
  };
  for (const auto& [d1, m1, y1] : dates)
    for (const auto& [d2, m2, y2] : dates)
      EXPECT_EQ(CountDaysInclusive(d1, m1, y1, d2, m2, y2), CountBySteps(d1, m1, y1, d2, m2, y2))
          << d1 << "." << m1 << "." << y1 << " - " << d2 << "." << m2 << "." << y2;
}

TEST(Dates, CompareSystemTimesIgnoresTheWeekday) {
  SystemTime a{2024, 3, 1, 5, 10, 20, 30, 400};
  SystemTime b = a;
  b.dayOfWeek = 4;
  EXPECT_EQ(CompareSystemTimes(a, b), 0);
  b.milliseconds = 401;
  EXPECT_EQ(CompareSystemTimes(a, b), -1);
  b = a;
  b.day = 4;
  b.hour = 23;
  EXPECT_EQ(CompareSystemTimes(a, b), 1);
  b = a;
  b.year = 2025;
  b.month = 1;
  EXPECT_EQ(CompareSystemTimes(a, b), -1);
}

TEST(Dates, TextForms) {
  EXPECT_EQ(FormatDate(5, 3, 2024), "05.03.2024");
  EXPECT_EQ(FormatDate(31, 12, 999), "31.12.0999");
  EXPECT_EQ(FormatYearsMonthsDays(16, 6, 21), std::string("16 г 6 м 21 д"_cp));
  EXPECT_EQ(FormatYearsMonthsDays(0, 5, 3), std::string("5 м 3 д"_cp));
  EXPECT_EQ(FormatYearsMonthsDays(0, 3, 0), std::string("3 м"_cp));
  EXPECT_EQ(FormatYearsMonthsDays(2, -1, 0), std::string("2 г"_cp));
  EXPECT_EQ(FormatYearsMonthsDays(0, 0, 0), "");
  EXPECT_EQ(FormatYearsMonthsDays(-1, -2, -3), "");
}

TEST(Dates, MonthNames) {
  EXPECT_EQ(MonthNames[1], "Януари"_cp.view());
  EXPECT_EQ(MonthNames[9], "Септември"_cp.view());
  EXPECT_EQ(MonthNames[12], "Декември"_cp.view());
}

TEST(Dates, DateInputDefaultsKeepBoundsGivenAsZero) {
  SetDateInputDefaults(0, 2003, 1900, 2100);
  SetDateInputDefaults(4, 2024, 0, 0);
  const DateInputDefaults d = GetDateInputDefaults();
  EXPECT_EQ(d.month, 4);
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.earliestYear, 1900);
  EXPECT_EQ(d.latestYear, 2100);
  SetDateInputDefaults(0, 2024, 0, 0);
}
