// MinSal.dat (table 10130), the statutory amounts, one record per date from
// which they hold: the fields the code reads (amounts as decimal texts).
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kMinSalFieldDate{1};  // "dd.mm.yyyy"
inline constexpr FieldTag kMinSalFieldMinimumWage{2};
inline constexpr FieldTag kMinSalFieldMinSelfInsured{
    3};  // minimum insurable income of the self-insured
inline constexpr FieldTag kMinSalFieldMaxInsurable{4};  // maximum insurable income
inline constexpr FieldTag kMinSalFieldChildUnder2{5};
inline constexpr FieldTag kMinSalFieldNightWorkRate{6};
