/*
 * Keeps the banks and their account field lists in constant tables and answers every lookup from
 * them, so the spans and names handed out stay valid for the whole run. Two functions go beyond
 * these tables. ExpandAccountNumber combines an employee's stored account with the codes in the
 * bank's settings record, and SyncBankTable carries the catalogue into the banks table. Both read
 * that table through the registry by bank id, so without it an account simply gets no common
 * codes.
 */
#include "payroll/banks/bank_catalogue.h"

#include <array>

#include "payroll/banks/bank_records.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/bank_fields.h"
#include "shared/records/codec.h"
#include "shared/records/table_registry.h"

namespace {

// The ids run from 1 to 27 without a gap, so row n holds id n + 1. A new bank needs a larger array
// size here and also a higher upper limit in the default case of GetBankAccountFields, which does
// not look at this table.
const std::array<BankCatalogueRow, 27> kCatalogue = {{
    {1, "Общинска банка"_cp},
    {2, "Обединена българска банка"_cp},
    {3, "УниКредит Булбанк"_cp},
    {4, "Банка ДСК"_cp},
    {5, "Хебросбанк"_cp},
    {6, "SG Експресбанк"_cp},
    {7, "Юробанк И Еф Джи България"_cp},
    {8, "Централна кооперативна банка"_cp},
    {9, "Прокредит банк"_cp},
    {10, "Първа инвестиционна банка"_cp},
    {11, "KBC Банк"_cp},
    {12, "СИБанк"_cp},
    {13, "Инвест банк"_cp},
    {14, "Корпоративна банка"_cp},
    {15, "Юнион банк"_cp},
    {16, "Алфа банк"_cp},
    {17, "Банка Пиреос България"_cp},
    {18, "Интернешънъл Асет Банк"_cp},
    {19, "Търговска банка Д АД"_cp},
    {20, "ТБ Алианц България АД"_cp},
    {21, "Креди Агрикол България ЕАД"_cp},
    {22, "Тексимбанк"_cp},
    {23, "Токуда банк АД"_cp},
    {24, "Ти Би Ай Банк"_cp},
    {25, "iCard AD"_cp},
    {26, "Easypay"_cp},
    {27, "Българо-американска кредитна банка"_cp},
}};

using AccountField = BankAccountFieldSpec;
const std::array<AccountField, 1> kAccountNo = {
    {{kBankDataFieldAccount, kBankAccountKind, 22, "Сметка No"_cp}}};
const std::array<AccountField, 1> kClientIban = {
    {{kBankDataFieldAccount, kBankAccountKind, 22, "Сметка на клиента (IBAN)"_cp}}};
const std::array<AccountField, 2> kBank2 = {
    {{kBankDataFieldAccount, kBankAccountKind, 22, "Сметка No (IBAN)"_cp},
     {kBankDataFieldSecond, 0, 8, "BIC на получателя"_cp}}};
const std::array<AccountField, 2> kBank3 = {
    {{kBankDataFieldAccount, kBankAccountKind, 22, "Сметка Кт"_cp},
     {kBankDataFieldSecond, 0, 2, "BIC на получателя"_cp}}};
const std::array<AccountField, 1> kBank5 = {
    {{kBankDataFieldAccount, kBankAccountKind, 22, "БИН на см. Кт"_cp}}};
const std::array<AccountField, 2> kBank6 = {
    {{kBankDataFieldAccount, kBankAccountKind, 22, "Сметка No"_cp},
     {kBankDataFieldSecond, 0, 34, "Лична карта"_cp}}};
const std::array<AccountField, 2> kBank8 = {
    {{kBankDataFieldAccount, kBankAccountKind, 22, "Сметка на клиента (IBAN)"_cp},
     {kBankDataFieldSecond, 0, 8, "BIC на получателя"_cp}}};

// Lays a common code over the account when it has exactly its length.
void LayOver(std::string& account, std::size_t at, std::string_view code, std::size_t length) {
  // Replacing exactly as many characters as the code has keeps the account at 22. A code of 3
  // characters for a place of 2 would push the rest to the right, so it is skipped.
  if (code.size() == length) account.replace(at, length, code);
}

}  // namespace

std::span<const BankCatalogueRow> BankCatalogue() {
  return kCatalogue;
}

std::string_view GetBankName(std::int32_t bankId) {
  for (const auto& row : kCatalogue)
    if (row.id == bankId) return row.name;
  return {};
}

bool GetBankCatalogueRow(int n, BankCatalogueRow& out) {
  // The range is checked on the signed value before the cast: as a std::size_t, -1 would become a
  // huge index.
  if (n < 0 || n >= int(kCatalogue.size())) {
    out = {};
    return false;
  }
  out = kCatalogue[std::size_t(n)];
  return true;
}

// Banks with captions or a second field of their own are named in the switch. The other catalogue
// ids, for example 4, 7 and 16, fall to the default and share one client IBAN field.
std::span<const BankAccountFieldSpec> GetBankAccountFields(std::int32_t bankId) {
  switch (bankId) {
    case 1:
    case 17:
    case 20:
    case 25:
    case 26:
    case 27:
      return kAccountNo;
    case 2:
      return kBank2;
    case 3:
      return kBank3;
    case 5:
      return kBank5;
    case 6:
      return kBank6;
    case 8:
      return kBank8;
    default:
      if (bankId >= 1 && bankId <= 27) return kClientIban;
      return {};
  }
}

// Searches by kind rather than taking the first row, so the order of a bank's fields may change
// freely.
FieldTag GetBankAccountTag(std::int32_t bankId) {
  for (const auto& row : GetBankAccountFields(bankId))
    if (row.kind == kBankAccountKind) return row.tag;
  return kNoField;
}

bool GetBankAccountField(std::int32_t bankId, int n, BankAccountFieldSpec& out) {
  const auto rows = GetBankAccountFields(bankId);
  if (n < 0 || n >= int(rows.size())) {
    out = {};
    return false;
  }
  out = rows[std::size_t(n)];
  return true;
}

// Works in two steps: first the text is brought to 22 characters, then the codes go over fixed
// places. "1020345678" becomes "0000000000001020345678", and with the codes "BG", "STSA" and
// "9300" it ends as "BG00STSA93001020345678". The first step must come first, because replacing at
// position 8 needs a string at least that long.
std::string ExpandAccountNumber(ConstRecordSpan bankData, FieldTag tag) {
  std::string account = GetFieldText(bankData, tag);
  if (account.size() == 10)
    account.insert(0, kIbanLength - 10, '0');
  else if (account.size() != kIbanLength)
    account.assign(kIbanLength, '0');
  std::int32_t bank = GetFieldInt(bankData, kBankDataFieldAccountBank, 4);
  if (bank == 0) bank = GetFieldInt(bankData, kBankDataFieldPaymentBank, 4);
  RecordBuffer settings{};
  if (bank != 0 && TableReadRecord(kTableBanks, std::uint32_t(bank), settings)) {
    LayOver(account, 0, GetFieldText(settings, kBankFieldCountryCode), 2);
    LayOver(account, 4, GetFieldText(settings, kBankFieldBankCode), 4);
    LayOver(account, 8, GetFieldText(settings, kBankFieldBranchCode), 4);
  }
  return account;
}

void SyncBankTable() {
  // A table kept off its damaged file is left as it loaded.
  if (!TableWritable(kTableBanks)) return;
  RecordBuffer record{};
  for (const auto& bank : kCatalogue) {
    const auto id = static_cast<std::uint32_t>(bank.id);
    if (!TableReadOrNewRecord(kTableBanks, id, record)) {
      // The other program may store the bank first: only these fields go
      // over its record.
      const RecordBuffer fresh = record;
      SetFieldText(record, kBankFieldId, StrPrintf("%02d", bank.id), kRecordBufferSize);
      SetFieldText(record, kBankFieldName, bank.name, kRecordBufferSize);
      (void)TableWriteRecord(kTableBanks, StoreBase(false, fresh), record);
    } else if ((bank.id == 3 || bank.id == 7) &&
               GetFieldText(record, kBankFieldName) != bank.name) {
      // The copy must be taken before the name is set, since the update gets both the record as
      // read and the record as changed.
      const RecordBuffer read = record;
      SetFieldText(record, kBankFieldName, bank.name, kRecordBufferSize);
      (void)TableUpdateRecord(kTableBanks, read, record);
    }
  }
}
