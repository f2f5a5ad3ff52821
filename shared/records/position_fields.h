// Position.dat (table 1040), the positions: the fields the code reads.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kPositionFieldName{2};
inline constexpr FieldTag kPositionFieldEmployer{3};  // 4 bytes: RecordId of table 1300
