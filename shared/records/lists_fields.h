// Lists.dat (table 9000), the nodes of the personnel program's code lists:
// the RecordId is the id of the listed table.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kListsFieldTable{1};    // the table id as a decimal text
inline constexpr FieldTag kListsFieldCaption{2};  // the caption of the node
