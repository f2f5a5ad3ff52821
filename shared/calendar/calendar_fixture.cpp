/*
 * Lists the set flags as ascending day numbers, index 0 being day 1.
 */
#include "shared/calendar/calendar_fixture.h"

Days SetDays(const DayFlags& flags) {
  Days days;
  for (int d = 1; d <= 31; ++d)
    if (flags[std::size_t(d - 1)] != 0) days.push_back(d);
  return days;
}
