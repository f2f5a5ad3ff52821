// The classifiers the Staff records link to (divisions, positions,
// categories, education, professions, sexes, recapitulation groups): the
// fields every one of them has.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kClassifierFieldName{2};  // the name of the entry
