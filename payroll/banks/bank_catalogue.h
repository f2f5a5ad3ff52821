// The built-in catalogue of banks and payment services, and the banks table
// (Banks.dat, table 10400) that holds one settings record per catalogue bank
// under the bank id.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "shared/records/table_ids.h"

struct BankCatalogueRow {
  std::int32_t id;
  std::string_view name;  // 1251 text, at most 64 bytes
};

// The 27 catalogue rows in order.
std::span<const BankCatalogueRow> BankCatalogue();

// The catalogue name of the bank (1251); empty for an unknown id.
std::string_view GetBankName(std::int32_t bankId);

// Makes Banks.dat hold a record for every catalogue bank: a missing one is
// written with field 100 = the id as "%02d" and field 101 = the catalogue
// name; banks 3 and 7 get the catalogue name back in field 101 when it was
// changed.  Nothing when the table is not registered.
void SyncBankTable();
