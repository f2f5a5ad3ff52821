// AbsDays.dat (table 1021), the used leave days of the personnel program, one
// record per employee (RecordId = his staff RecordId): the 12-byte leave-day
// entries in the consecutive fields from 101 on; the first missing field
// ends the list (personnel/leave/leave_days.h).
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kAbsDaysFieldFirstEntry{101};
