// What every bank file takes of an employee: the IBAN and BIC of the
// account, the name of the account's bank and the full name.  The account
// is field 200 of the employee's BankData.dat record (table 10410); the
// account bank is its field 105, or field 100 when 105 is 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::int16_t kBankDataFileBank = 100;     // i32: bank of the payment file
inline constexpr std::int16_t kBankDataAccountBank = 105;  // i32: bank of the account, 0 = 100
inline constexpr std::int16_t kBankDataToSend = 110;       // text: 'Д'/'д' first = in bank files
inline constexpr std::int16_t kBankDataAccount = 200;      // text: IBAN or old 10-digit account
inline constexpr std::int16_t kBankDataSecond = 201;       // text: BIC or identity card

inline constexpr std::size_t kIbanLength = 22;

// The IBAN the bank files pay, 22 characters, or an empty text.  A stored
// IBAN is taken only when its check digits are right; an old 10-character
// account gets 12 leading '0'.  The account bank's common country, bank and
// branch codes (Banks.dat fields 111, 112, 113 of exactly 2, 4 and 4
// characters) are laid over positions 0-1, 4-7 and 8-11; the check digits
// are computed afresh only for an old account or where a code changed a
// character.  Any other account (another length, none, a wrong IBAN) and an
// employee without a bank-data record, an account bank or an account field
// give an empty text.
std::string GetEmployeeIban(std::uint32_t staffId);

// The BIC of the employee's account: IBAN characters 4-7 then "BG22" for an
// account at bank 6, "BGSF" otherwise; empty without an IBAN.
std::string GetEmployeeBic(std::uint32_t staffId);

// The BIC of the bank of an IBAN: characters 4-7 then "BG22" when they are
// "TTBB", "BGSF" otherwise; empty for a text of 7 characters or fewer.
std::string BicFromIban(std::string_view iban);

// The catalogue name of the employee's account bank (1251); empty for none.
std::string GetEmployeeBankName(std::uint32_t staffId);

// First, middle and last name (staff fields 110, 120, 130) joined by single
// blanks, trimmed and with inner runs of blanks collapsed; 1251.
std::string GetEmployeeFullName(std::uint32_t staffId);
