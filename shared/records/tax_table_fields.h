// TaxTbl1.dat and TaxTbl2.dat (tables 10110 and 10120), the monthly and the
// annual tax table, one record per bracket: the fields (amounts as decimal
// texts).
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kTaxFieldFrom{1};
inline constexpr FieldTag kTaxFieldTo{2};  // absent in the last bracket
inline constexpr FieldTag kTaxFieldFixedTax{3};
inline constexpr FieldTag kTaxFieldPercent{4};
