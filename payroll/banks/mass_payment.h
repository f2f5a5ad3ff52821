// The common mass-payment layout: a header "OMP"/"DP" and one "DP" line per
// employee, every field of fixed width padded with blanks and followed by
// ';', lines ended by CR LF.  Banks 1 and 7 switch to the budget-payment
// form ("OBP"/"BP", "BP" lines) by field 208 of their Banks.dat record; bank
// 18 writes the personal number into the reason and has no "ZPL" mark.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "payroll/banks/bank_file.h"

// Payer fields of a mass-payment bank's Banks.dat record.
inline constexpr std::int16_t kPayerIban = 200;
inline constexpr std::int16_t kPayerCurrency = 201;
inline constexpr std::int16_t kPayerPaymentDate = 202;
inline constexpr std::int16_t kPayerBic = 203;
inline constexpr std::int16_t kPayerName = 204;
inline constexpr std::int16_t kPayerReasonSalary = 205;
inline constexpr std::int16_t kPayerReasonAdvance = 206;
inline constexpr std::int16_t kPayerReasonOther = 207;

inline constexpr std::size_t kCreditTransferHeaderLength = 122;
inline constexpr std::size_t kBudgetPaymentHeaderLength = 129;
inline constexpr std::size_t kCreditTransferLineLength = 227;
inline constexpr std::size_t kBudgetPaymentLineLength = 347;
inline constexpr std::size_t kIABankLineLength = 194;

// The header with the context's total and count; the budget form when
// `budget` is set.
std::string WriteCreditTransferHeader(const BankFileContext& context, bool budget);
std::string WriteBudgetPaymentHeader(const BankFileContext& context);
std::string WriteIABankHeader(const BankFileContext& context);

// An employee's line into `line`: its length, or 0 (context.omission set)
// when the employee has no IBAN of 22 characters or an amount not above 0.
// A written line's amount is added to the context's total.  The reason
// texts come from the Banks.dat record of the context's bank.
std::size_t WriteCreditTransferRecord(BankFileContext& context, std::uint32_t staffId,
                                      std::string& line, bool budget);
std::size_t WriteBudgetPaymentRecord(BankFileContext& context, std::uint32_t staffId,
                                     std::string& line);
std::size_t WriteIABankRecord(BankFileContext& context, std::uint32_t staffId, std::string& line);

// The layouts of banks 1, 7, 14, 18 and 20.
std::vector<std::pair<std::int32_t, BankFileLayout>> MassPaymentLayouts();
// The standard mass-payment file of banks 12 and 15.
BankFileLayout StandardBankLayout();
