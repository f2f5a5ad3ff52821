// Banks.dat (table 10400), the banks, and BankData.dat (table 10410), the bank
// data of an employee (RecordId = the Staff record's): the fields the code
// reads.
#pragma once

#include "shared/records/field_tag.h"

// Banks.dat.
inline constexpr FieldTag kBankFieldId{100};  // "%02d"
inline constexpr FieldTag kBankFieldName{101};
inline constexpr FieldTag kBankFieldCountryCode{111};
inline constexpr FieldTag kBankFieldBankCode{112};
inline constexpr FieldTag kBankFieldBranchCode{113};

// BankData.dat: 4-byte RecordIds of table 10400.
inline constexpr FieldTag kBankDataFieldPaymentBank{100};
inline constexpr FieldTag kBankDataFieldAccountBank{105};
inline constexpr FieldTag kBankDataFieldSend{110};     // "Да": paid through the bank file
inline constexpr FieldTag kBankDataFieldAccount{200};  // IBAN
