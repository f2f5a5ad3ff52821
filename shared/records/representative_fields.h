// Representatives.dat (table 1320), the representatives of the employers:
// the fields the code reads.
#pragma once

#include "shared/records/field_tag.h"

// The representative's name, shown as these three parts joined.
inline constexpr FieldTag kRepresentativeFieldNames[] = {FieldTag{10}, FieldTag{11}, FieldTag{12}};
inline constexpr FieldTag kRepresentativeFieldPosition{20};
// 1 byte, not 0: the representative acts by delegation.
inline constexpr FieldTag kRepresentativeFieldDelegated{21};
// 1 byte, not 0: field 30 holds a foreigner's number (ЛНЧ), not an ЕГН.
inline constexpr FieldTag kRepresentativeFieldForeigner{25};
inline constexpr FieldTag kRepresentativeFieldPersonalNumber{30};  // ЕГН or ЛНЧ
inline constexpr FieldTag kRepresentativeFieldEmployer{40};  // 4 bytes: RecordId of table 1300
// The identity card: number, date of issue, issuer.
inline constexpr FieldTag kRepresentativeFieldIdCardNumber{50};
inline constexpr FieldTag kRepresentativeFieldIdCardDate{60};
inline constexpr FieldTag kRepresentativeFieldIdCardIssuer{70};
inline constexpr FieldTag kRepresentativeFieldCity{80};
