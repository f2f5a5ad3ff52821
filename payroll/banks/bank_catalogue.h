// The built-in catalogue of banks and payment services, and the banks table
// (Banks.dat, table 10400) that holds one settings record per catalogue bank
// under the bank id.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shared/records/codec.h"

inline constexpr std::int32_t kTableBanks = 10400;

struct BankCatalogueRow {
  std::int32_t id;
  std::string_view name;  // 1251 text, at most 64 bytes
};

// The 27 catalogue rows in order.
std::span<const BankCatalogueRow> BankCatalogue();

// The catalogue name of the bank (1251); empty for an unknown id.
std::string_view GetBankName(std::int32_t bankId);

// Row n (from 0) of the catalogue; false, with the row zeroed, for n below 0
// or past the last row.
[[nodiscard]] bool GetBankCatalogueRow(int n, BankCatalogueRow& out);

// One employee bank-data field (BankData.dat, table 10410) that the employee
// editor shows for a bank.
struct BankAccountFieldSpec {
  std::uint16_t tag;  // BankData field tag
  char kind;          // '2' the account; 0 any other field
  std::uint8_t maxLength;
  std::string_view caption;  // 1251, at most 64 bytes
};
inline constexpr char kBankAccountKind = '2';

// The field list of the bank; empty for 0 or an unknown id.
std::span<const BankAccountFieldSpec> GetBankAccountFields(std::int32_t bankId);
// The tag of the bank's account row (200 for every bank); 0 when the bank has
// no list.
std::int16_t GetBankAccountTag(std::int32_t bankId);
// Row n of the bank's list; false, with the row zeroed, past the end or when
// the bank has no list.
[[nodiscard]] bool GetBankAccountField(std::int32_t bankId, int n, BankAccountFieldSpec& out);

// The employee's account of the BankData record's field as an IBAN of 22
// characters with its check digits as stored: 22 characters stay as they
// are, 10 get 12 leading '0', any other length becomes 22 '0'; then the
// common codes of the account bank (field 105, else 100) in its Banks.dat
// record are laid over it: field 111 over characters 1-2, 112 over 5-8 and
// 113 over 9-12, each only when it has exactly 2, 4 and 4 characters.
std::string ExpandAccountNumber(ConstRecordSpan bankData, std::int16_t tag);

// Makes Banks.dat hold a record for every catalogue bank: a missing one is
// written with field 100 = the id as "%02d" and field 101 = the catalogue
// name; banks 3 and 7 get the catalogue name back in field 101 when it was
// changed.  Nothing when the table is not registered.
void SyncBankTable();
