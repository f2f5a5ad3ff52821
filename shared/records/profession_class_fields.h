// NCProff.dat (table 1130), the classifier of positions (Staff field 370
// holds its RecordId): the fields the code reads.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kProfessionClassFieldName{2};
