// Proffs.dat (table 1070), the classifier of professions: the fields the
// code reads.
#pragma once

#include "shared/records/field_tag.h"

// A field of the classifier that the grid of the tables does not show.
inline constexpr FieldTag kProfessionFieldUnshown{3};
