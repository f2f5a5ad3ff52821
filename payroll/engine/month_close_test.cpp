#include "payroll/engine/month_close.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

TEST(MonthCloseLengths, GrowByTheDaysOfTheMonth) {
  struct Case {
    std::string_view length;
    int days;
    int daysPerMonth;
    std::string_view grown;
  } cases[] = {
      // 1 year 11 months 25 days and 10 days in a 30-day month: 2 years 5 days.
      {"1 г 11 м 25 д"_cp, 10, 30, "2 г 5 д"_cp},
      {"15 г 2 м"_cp, 31, 31, "15 г 3 м"_cp},
      {"15 г 2 м"_cp, 14, 31, "15 г 2 м 14 д"_cp},
      {"", 20, 31, "20 д"_cp},
      {"", 31, 31, "1 м"_cp},
      {"11 м 30 д"_cp, 1, 31, "1 г"_cp},
      {"3 г"_cp, 0, 28, "3 г"_cp},
      // Days beyond a month carry on: 70 days in a 30-day month.
      {"2 м 1 д"_cp, 70, 30, "4 м 11 д"_cp},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AddDaysToLengthText(c.length, c.days, c.daysPerMonth), c.grown)
        << cp1251::ToUtf8(c.length) << " + " << c.days;
}

TEST(MonthCloseLengths, YearEndFlagsOfSalData) {
  struct Case {
    std::uint8_t flags;
    std::uint8_t next;
  } cases[] = {{12, 2}, {5, 1}, {0, 0}, {1, 1}, {2, 0}, {4, 0}, {8, 2}, {10, 2}, {15, 3}, {16, 16}};
  for (const Case& c : cases) EXPECT_EQ(YearEndSalDataFlags(c.flags), c.next) << int(c.flags);
}
