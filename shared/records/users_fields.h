// Users.dat (table 100), the users of both programs: the fields.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kUserFieldPassword{1};
inline constexpr FieldTag kUserFieldName{2};
inline constexpr FieldTag kUserFieldGroup{3};
inline constexpr FieldTag kUserFieldNameCopy{4};
