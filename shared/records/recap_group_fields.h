// BalanceGroups.dat (table 1150), the groups of the recapitulation: the
// fields.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kRecapGroupFieldNumber{1};
inline constexpr FieldTag kRecapGroupFieldName{2};
