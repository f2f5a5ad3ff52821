// Helpers of the calendar tests.
#pragma once

#include <vector>

#include "shared/calendar/work_calendar.h"

using Days = std::vector<int>;

// The days whose flag is set.
Days SetDays(const DayFlags& flags);
