// Employer.dat (table 1300): the fields the code reads.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kEmployerFieldCode{
    100};  // 99: the minimum wage is the minimum insurable income
inline constexpr FieldTag kEmployerFieldEik{10};  // БУЛСТАТ
inline constexpr FieldTag kEmployerFieldName{60};
inline constexpr FieldTag kEmployerFieldTelephone{40};
inline constexpr FieldTag kEmployerFieldMobile{45};
inline constexpr FieldTag kEmployerFieldEmail{70};
inline constexpr FieldTag kEmployerFieldStateBudget{110};  // 'Д' or 'д' first: yes
// БУЛСТАТ of the insurance fund: stands for field 10 where field 110 is filled in.
inline constexpr FieldTag kEmployerFieldInsuranceFundEik{115};
inline constexpr FieldTag kEmployerFieldGuaranteeFund{120};  // 'Д' or 'д' first: yes
// 1000 + group: the group's minimum insurable income.
inline constexpr FieldTag kEmployerFieldFirstGroup{1000};
inline constexpr int kEmployerGroups = 9;  // the groups 1 to 9
// The employer's address and contacts, as the files for the social-security
// institute give them.
inline constexpr FieldTag kEmployerFieldAddress{20};
inline constexpr FieldTag kEmployerFieldCity{35};
inline constexpr FieldTag kEmployerFieldSubRegion{36};
inline constexpr FieldTag kEmployerFieldPostalCode{50};
inline constexpr FieldTag kEmployerFieldRegion{80};  // 4 bytes: RecordId of table 1090
// The rest of the record as the personnel program's employer dialog writes
// it.
inline constexpr FieldTag kEmployerFieldPostAddress{30};  // address for letters
inline constexpr FieldTag kEmployerFieldTownCode{38};     // EKATTE code of the town
inline constexpr FieldTag kEmployerFieldTaxNumber{90};
