// Calendar.dat (table 1200), the work calendar, one record per month: the
// fields.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kCalendarFieldYear{101};
inline constexpr FieldTag kCalendarFieldMonth{102};
// Day d of the month is field 200 + d: nonempty on a day off.
inline constexpr FieldTag kCalendarFieldFirstDay{201};
