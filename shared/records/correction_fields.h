// PCorrs.dat (table 10310), the posted corrections, and BCorrs.dat (table
// 10320), the recapitulation corrections (RecordId = the Staff record's):
// each holds its items in fields numbered from 101.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kPostedCorrectionFieldFirstItem{101};  // 77-byte CorrectionTotals
inline constexpr FieldTag kRecapCorrectionFieldFirstItem{101};   // 9-byte FundBaseItem
