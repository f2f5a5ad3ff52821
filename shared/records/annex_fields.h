// Annex.dat (table 1002), the additional agreements to the labour contracts,
// under the RecordId of the Staff record: the fields the code reads.  The
// changed terms come in pairs, the old value and the new one.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kAnnexFieldNumber{100};
inline constexpr FieldTag kAnnexFieldDate{110};      // the day it was signed
inline constexpr FieldTag kAnnexFieldFromDate{120};  // in force from
inline constexpr FieldTag kAnnexFieldHoursBefore{200};
inline constexpr FieldTag kAnnexFieldHoursAfter{201};
inline constexpr FieldTag kAnnexFieldSalaryBefore{210};
inline constexpr FieldTag kAnnexFieldSalaryAfter{211};
