// SmallDoc.dat (table 10000), the document templates: the fields.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kTemplateFieldNumber{1};
inline constexpr FieldTag kTemplateFieldTitle{2};
inline constexpr FieldTag kTemplateFieldFile{3};
