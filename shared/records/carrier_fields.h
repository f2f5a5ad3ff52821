// Carriers.dat (table 1310), the carriers of the declarations' files: the
// fields the code reads.
#pragma once

#include "shared/records/field_tag.h"

// The carrier's name, shown as these three parts joined.
inline constexpr FieldTag kCarrierFieldNames[] = {FieldTag{10}, FieldTag{11}, FieldTag{12}};
inline constexpr FieldTag kCarrierFieldPersonalNumber{20};  // ЕГН or ЛНЧ
inline constexpr FieldTag kCarrierFieldIdCardNumber{30};
inline constexpr FieldTag kCarrierFieldIdCardDate{31};  // dd.mm.yyyy
inline constexpr FieldTag kCarrierFieldIdCardIssuer{32};
inline constexpr FieldTag kCarrierFieldAddress{41};
inline constexpr FieldTag kCarrierFieldMunicipality{42};
inline constexpr FieldTag kCarrierFieldRegion{43};  // 4 bytes: RecordId of table 1090
