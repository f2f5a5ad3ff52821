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
// The payer's side of the bank files.
inline constexpr FieldTag kBankFieldPayerIban{200};
inline constexpr FieldTag kBankFieldPayerCurrency{201};
inline constexpr FieldTag kBankFieldPayerPaymentDate{202};
inline constexpr FieldTag kBankFieldPayerBic{203};
inline constexpr FieldTag kBankFieldPayerName{204};
inline constexpr FieldTag kBankFieldReasonSalary{205};
inline constexpr FieldTag kBankFieldReasonAdvance{206};
inline constexpr FieldTag kBankFieldReasonOther{207};
inline constexpr FieldTag kBankFieldFormat{208};  // 1 byte: 0 credit transfer, 1 budget payment

// BankData.dat: 4-byte RecordIds of table 10400.
inline constexpr FieldTag kBankDataFieldPaymentBank{100};  // i32: the bank of the payment file
inline constexpr FieldTag kBankDataFieldAccountBank{105};  // i32: the bank of the account, 0 = 100
inline constexpr FieldTag kBankDataFieldSend{
    110};  // text: 'Д'/'д' first = paid through the bank file
inline constexpr FieldTag kBankDataFieldAccount{200};  // text: IBAN or old 10-digit account
inline constexpr FieldTag kBankDataFieldSecond{201};   // text: BIC or identity card

// Payer fields of the banks whose records differ from the common layout,
// as their on-line files read them.
inline constexpr FieldTag kBankUniCreditFieldCurrency{204};  // bank 3: "BGN", "EUR", "USD"
inline constexpr FieldTag kBankCcbFieldPaymentDate{207};     // bank 8: "dd.mm.yyyy"
