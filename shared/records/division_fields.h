// Division.dat (table 1030), the divisions of the employers: the fields the
// code reads.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kDivisionFieldName{2};
inline constexpr FieldTag kDivisionFieldEmployer{3};  // 4 bytes: RecordId of table 1300
