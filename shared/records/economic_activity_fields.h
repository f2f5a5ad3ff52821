// NCEcAct.dat (table 1120), the classifier of economic activities: the fields
// the code reads.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kEconomicActivityFieldCode{1};
