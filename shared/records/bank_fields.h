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
// The payer's side of the mass-payment files (banks 1, 7, 12, 14, 15, 18,
// 20) and of bank 19.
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

// The payer's side of the fixed-width and delimited layouts, per bank.
// Bank 2.
inline constexpr FieldTag kUbbFieldPayerIban{200};
inline constexpr FieldTag kUbbFieldReasonSalary{202};
inline constexpr FieldTag kUbbFieldReasonAdvance{203};
inline constexpr FieldTag kUbbFieldReasonOther{204};
// Bank 3.
inline constexpr FieldTag kUniCreditFieldPayerIban{200};
inline constexpr FieldTag kUniCreditFieldPaymentDate{202};
inline constexpr FieldTag kUniCreditFieldValueDate{203};
inline constexpr FieldTag kUniCreditFieldCurrency{204};
// Bank 4.
inline constexpr FieldTag kDskFieldPaymentDate{200};
inline constexpr FieldTag kDskFieldPayerIban{201};
inline constexpr FieldTag kDskFieldPayerName{202};
inline constexpr FieldTag kDskFieldCurrency{203};
inline constexpr FieldTag kDskFieldReasonSalary{204};
inline constexpr FieldTag kDskFieldReasonAdvance{205};
inline constexpr FieldTag kDskFieldReasonOther{206};
// Bank 6.
inline constexpr FieldTag kExpressFieldPayerName{200};  // up to 50
inline constexpr FieldTag kExpressFieldPayerIban{201};
inline constexpr FieldTag kExpressFieldPayerBin{202};  // БИН
// Bank 8.
inline constexpr FieldTag kCcbFieldPayerIban{200};
inline constexpr FieldTag kCcbFieldReasonSalary{201};
inline constexpr FieldTag kCcbFieldReasonAdvance{202};
inline constexpr FieldTag kCcbFieldReasonOther{203};
inline constexpr FieldTag kCcbField204{204};  // cleared by the settings dialog
inline constexpr FieldTag kCcbFieldPayerName{205};
inline constexpr FieldTag kCcbField206{206};  // cleared by the settings dialog
inline constexpr FieldTag kCcbFieldPaymentDate{207};
// Cleared by the settings dialog, read by the credit-transfer line.
inline constexpr FieldTag kCcbField210{210};
inline constexpr FieldTag kCcbFieldDate211{211};
inline constexpr FieldTag kCcbFieldDate212{212};
inline constexpr FieldTag kCcbFieldPayerBulstat{213};
// Bank 9.
inline constexpr FieldTag kProCreditFieldBankCode{200};
inline constexpr FieldTag kProCreditFieldCurrency{201};
inline constexpr FieldTag kProCreditFieldReasonSalary{202};
inline constexpr FieldTag kProCreditFieldReasonAdvance{203};
inline constexpr FieldTag kProCreditFieldReasonOther{204};
inline constexpr FieldTag kProCreditFieldPayerIban{205};
inline constexpr FieldTag kProCreditFieldPaymentDate{206};
// Bank 10.
inline constexpr FieldTag kFibFieldBankCode{200};
inline constexpr FieldTag kFibFieldReasonSalary{201};
inline constexpr FieldTag kFibFieldReasonAdvance{202};
inline constexpr FieldTag kFibFieldReasonOther{203};
// Bank 11.
inline constexpr FieldTag kKbcFieldPaymentDate{200};
inline constexpr FieldTag kKbcFieldBankCode{201};
inline constexpr FieldTag kKbcFieldPayerIban{202};
inline constexpr FieldTag kKbcFieldPayerName{203};
inline constexpr FieldTag kKbcFieldReasonSalary{204};
inline constexpr FieldTag kKbcFieldReasonAdvance{205};
inline constexpr FieldTag kKbcFieldReasonOther{206};
// Bank 13.
inline constexpr FieldTag kInvestbankFieldPayerBulstat{200};
inline constexpr FieldTag kInvestbankFieldPayerName{201};
inline constexpr FieldTag kInvestbankFieldBankCode{203};
inline constexpr FieldTag kInvestbankFieldPayerIban{204};
inline constexpr FieldTag kInvestbankFieldReasonSalary{205};
inline constexpr FieldTag kInvestbankFieldReasonAdvance{206};
inline constexpr FieldTag kInvestbankFieldReasonOther{207};
