#include "payroll/banks/bank_catalogue.h"

#include <array>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/codec.h"
#include "shared/records/table_registry.h"

namespace {

constexpr std::int16_t kFieldBankId = 100;
constexpr std::int16_t kFieldBankName = 101;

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

}  // namespace

std::span<const BankCatalogueRow> BankCatalogue() {
  return kCatalogue;
}

std::string_view GetBankName(std::int32_t bankId) {
  for (const auto& row : kCatalogue)
    if (row.id == bankId) return row.name;
  return {};
}

void SyncBankTable() {
  if (!FindTable(kTableBanks)) return;
  RecordBuffer record{};
  for (const auto& bank : kCatalogue) {
    const auto id = static_cast<std::uint32_t>(bank.id);
    if (!TableReadRecord(kTableBanks, id, record)) {
      record.fill(0);
      TableNewRecordHeader(kTableBanks, record);
      SetRecordId(id, record);
      SetFieldText(record, kFieldBankId, StrPrintf("%02d", bank.id), kRecordBufferSize);
      SetFieldText(record, kFieldBankName, bank.name, kRecordBufferSize);
      (void)TableWriteRecord(kTableBanks, record);
    } else if ((bank.id == 3 || bank.id == 7) &&
               GetFieldText(record, kFieldBankName) != bank.name) {
      SetFieldText(record, kFieldBankName, bank.name, kRecordBufferSize);
      (void)TableUpdateRecord(kTableBanks, record);
    }
  }
}
