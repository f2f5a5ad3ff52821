#include "payroll/sample/official_calendar.h"

#include <gtest/gtest.h>

namespace {

TEST(OfficialCalendarTest, OrthodoxEaster) {
  const struct {
    int year;
    CalendarDate easter;
  } cases[] = {
      {2016, {1, 5, 2016}},  {2021, {2, 5, 2021}},  {2023, {16, 4, 2023}}, {2024, {5, 5, 2024}},
      {2025, {20, 4, 2025}}, {2026, {12, 4, 2026}}, {2027, {2, 5, 2027}},  {2028, {16, 4, 2028}},
      {2000, {30, 4, 2000}}, {2010, {4, 4, 2010}},
  };
  for (const auto& c : cases) EXPECT_EQ(OrthodoxEaster(c.year), c.easter) << c.year;
}

TEST(OfficialCalendarTest, DaysOffBesidesTheWeekends) {
  const struct {
    CalendarDate date;
    bool off;
    const char* why;
  } cases[] = {
      {{1, 1, 2025}, true, "New Year"},
      {{3, 3, 2025}, true, "Liberation Day"},
      {{18, 4, 2025}, true, "Good Friday"},
      {{21, 4, 2025}, true, "Easter Monday"},
      {{22, 4, 2025}, false, "the Tuesday after Easter"},
      {{4, 3, 2024}, true, "after 3 March on a Sunday"},
      {{7, 5, 2024}, false, "St George's Day on Easter Monday moves nothing"},
      {{23, 9, 2024}, true, "after Independence Day on a Sunday"},
      {{26, 5, 2025}, true, "after 24 May on a Saturday"},
      {{8, 9, 2025}, true, "after Unification Day on a Saturday"},
      {{31, 12, 2025}, true, "declared for the euro"},
      {{2, 1, 2026}, true, "declared for the euro"},
      {{5, 1, 2026}, false, "an ordinary Monday"},
      {{25, 5, 2026}, true, "after 24 May on a Sunday"},
      {{7, 9, 2026}, true, "after Unification Day on a Sunday"},
      {{28, 12, 2026}, true, "after 26 December on a Saturday"},
      {{29, 12, 2026}, false, "one Christmas day on the weekend"},
      {{4, 5, 2027}, true, "after Labour Day on Holy Saturday, past Easter Monday"},
      {{27, 12, 2027}, true, "Christmas on Saturday and Sunday"},
      {{28, 12, 2027}, true, "Christmas on Saturday and Sunday"},
      {{29, 12, 2027}, false, "two days for two holidays"},
      {{2, 5, 2025}, false, "a Friday between holidays stays a working day"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsOfficialDayOff(c.date.day, c.date.month, c.date.year), c.off) << c.why;
}

TEST(OfficialCalendarTest, WorkingDaysOfTheOfficialCalendars) {
  const auto year = [](int y) {
    int days = 0;
    for (int m = 1; m <= 12; ++m) days += OfficialWorkingDays(m, y);
    return days;
  };
  EXPECT_EQ(year(2024), 251);
  EXPECT_EQ(year(2025), 248);  // 249, less 31 December
  EXPECT_EQ(year(2026), 248);
  EXPECT_EQ(OfficialWorkingDays(5, 2025), 19);
  EXPECT_EQ(OfficialWorkingDays(12, 2025), 19);
  EXPECT_EQ(OfficialWorkingDays(1, 2026), 20);
  EXPECT_EQ(OfficialWorkingDays(4, 2026), 20);
  EXPECT_EQ(OfficialWorkingDays(5, 2026), 18);
  EXPECT_EQ(OfficialWorkingDays(7, 2026), 23);
}

}  // namespace
