// CntrType.dat (table 1080), the bases of a labour contract: the fields the
// code reads besides those of every classifier (classifier_fields.h).
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kContractTypeFieldBasis{3};  // the text of the basis
