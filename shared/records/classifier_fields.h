// The classifiers the Staff records link to (divisions, positions,
// categories, education, professions, sexes, regions, recapitulation groups
// and the other code lists): the fields every one of them has.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kClassifierFieldCode{1};  // the code of the entry
inline constexpr FieldTag kClassifierFieldName{2};  // the name of the entry
// 4 bytes: the RecordId of the employer (table 1300), in the lists kept per
// employer (divisions, positions).
inline constexpr FieldTag kClassifierFieldEmployer{3};
