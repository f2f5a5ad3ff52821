// Representatives.dat (table 1320), the representatives of the employers:
// the fields the code reads.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kRepresentativeFieldPosition{20};
inline constexpr FieldTag kRepresentativeFieldEmployer{40};  // 4 bytes: RecordId of table 1300
