// Absenses.dat (table 1020), the personnel program's old absence records,
// one per employee: the absences in fields numbered from 101.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kAbsenceRecordFieldFirstItem{101};
