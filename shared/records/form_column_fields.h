// Frm%05d.dat, a column set of the staff grid (shared/columns/table_forms.h),
// one record a column: the fields.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kFormColumnFieldTable{1};  // 4 bytes: table id
inline constexpr FieldTag kFormColumnFieldTag{2};    // 2 bytes: field tag
inline constexpr FieldTag kFormColumnFieldCaption{3};
inline constexpr FieldTag kFormColumnFieldShortCaption{4};
inline constexpr FieldTag kFormColumnFieldFlags{5};   // 4 bytes
inline constexpr FieldTag kFormColumnFieldNumber{6};  // 4 bytes
