#include "shared/records/builtin_columns.h"

#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/document_template_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"

namespace {

struct BuiltInColumn {
  TableId table;
  std::int16_t tag;
  std::uint8_t type;
  std::uint8_t length;
  std::uint8_t attributes;
  std::string_view codeName;
  std::string_view caption;
};

const std::array<BuiltInColumn, 16> kBuiltInColumns = {{
    {kTableStaff, 364, 31, 10, 1, "ОТ_ДАТА"_cp, "Дата на постъпване"_cp},
    {kTableStaff, 365, 31, 10, 1, "ДО_ДАТА"_cp, "Дата на напускане"_cp},
    {kTableStaff, 500, 0, 0, 1, "ЛК_НОМЕР"_cp, "ЛК Номер"_cp},
    {kTableStaff, 510, 31, 10, 1, "ЛК_ДАТА"_cp, "ЛК Дата"_cp},
    {kTableStaff, 520, 0, 0, 1, "ЛК_ИЗДАТЕЛ"_cp, "ЛК Издател"_cp},
    {kTableEmployers, 35, 0, 0, 1, "НАС_МЯСТО"_cp, "Населено място"_cp},
    {kTableEmployers, 36, 0, 0, 1, "ОБЩИНА"_cp, "Община"_cp},
    {kTableCarriers, 32, 0, 0, 1, "ЛК_ИЗДАТЕЛ"_cp, "Издадена от"_cp},
    {kTableCarriers, 41, 0, 0, 1, "АДРЕС"_cp, "Адрес"_cp},
    {kTableCarriers, 42, 0, 0, 1, "ОБЩИНА"_cp, "Община"_cp},
    {kTableCarriers, 43, 0, 0, 4, "ОБЛАСТ"_cp, "Област"_cp},
    {kTableRepresentatives, 30, 0, 0, 1, "ЕГН"_cp, "ЕГН"_cp},
    {kTableRepresentatives, 40, 0, 0, 4, "ФИРМА"_cp, "Работодател"_cp},
    {kTableRepresentatives, 50, 5, 9, 1, "ЛК_НОМЕР"_cp, "ЛК Номер"_cp},
    {kTableRepresentatives, 60, 31, 10, 1, "ЛК_ДАТА"_cp, "ЛК Дата"_cp},
    {kTableRepresentatives, 70, 0, 0, 1, "ЛК_ИЗДАТЕЛ"_cp, "ЛК Изд."_cp},
}};

// The built-in descriptors of one table, in order.
std::vector<ColumnDescriptor> BuiltInColumnsOf(TableId table) {
  std::vector<ColumnDescriptor> columns;
  for (const auto& c : kBuiltInColumns) {
    if (c.table != table) continue;
    columns.push_back(
        ColumnDescriptor::Make(FieldTag(c.tag), c.type, c.length, c.codeName, c.caption));
    columns.back().SetAttributes(c.attributes);
  }
  return columns;
}

struct TemplateRow {
  std::uint32_t id;
  const char* file;
  std::string_view title;
};

const std::array<TemplateRow, 11> kTemplateRows = {{
    {7, "Bruto.rtf", "Справка за брутно възнаграждение"_cp},
    {8, "Sd.rtf", "Осигурителен доход на служител"_cp},
    {9, "Tax1.rtf", "Служебна бележка (осн. трудово правоотношение)"_cp},
    {10, "Tax2.rtf", "Служебна бележка (прекр./неосновно тр. правоотношение)"_cp},
    {11, "Notice_62_2.rtf", "Уведомление по чл.62, ал.4 КТ - ДС"_cp},
    {12, "Notice_62_3.rtf", "Уведомление по чл.62, ал.4 КТ - прекр. на ТД"_cp},
    {13, "FireOrder.rtf", "Заповед за напускане"_cp},
    {14, "Udostoverenie.rtf", "Удостоверение при напускане"_cp},
    {15, "CoveringLetter.rtf", "Придружително писмо към документи за обезщетения"_cp},
    {16, "HolidayReport.rtf", "Справка за отпуските на служител"_cp},
    {17, "HolidayRest.rtf", "Сведение за оставащ отпуск"_cp},
}};

// The decimal number at the start of a text; 0 when there is none.
int LeadingNumber(std::string_view text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > 1000000000) break;
  }
  return int(value);
}

int LargestTemplateNumber() {
  int largest = 0;
  const int count = TableRecordCount(kTableDocumentTemplates);
  std::array<char, 32> text{};
  for (int n = 0; n < count; ++n) {
    const std::size_t length =
        TableGetFieldString(kTableDocumentTemplates, TableRecordIdAt(kTableDocumentTemplates, n),
                            kTemplateFieldNumber, text);
    const int number = LeadingNumber(std::string_view(text.data(), length));
    if (number > largest) largest = number;
  }
  return largest;
}

bool ReadStaff(std::uint32_t id, RecordBuffer& out) {
  return id != 0 && TableReadRecord(kTableStaff, id, out);
}

}  // namespace

void EnsureTableColumns(TableId tableId, std::span<const ColumnDescriptor> columns) {
  TableDataContainer* table = FindTable(tableId);
  if (!table) return;
  std::lock_guard lock(table->Mutex());
  bool added = false;
  for (const auto& column : columns) {
    if (column.Tag().IsNone()) break;
    ColumnDescriptor existing;
    if (table->GetColumn(column.Tag(), existing)) continue;
    if (!table->AddColumn(column, false)) continue;
    (void)PostTableEvent(kEventColumnAdded, tableId, column.Tag().Number());
    added = true;
  }
  // Columns that cannot be saved now stay in memory, and the table's next
  // save, which finds its file out of step, writes them.
  if (added) (void)table->Save();
}

void EnsureDefaultColumns() {
  for (const TableId table : {kTableStaff, kTableEmployers, kTableCarriers, kTableRepresentatives})
    EnsureTableColumns(table, BuiltInColumnsOf(table));
  EnsureDocumentTemplates();
}

void EnsureDocumentTemplates() {
  // A table kept off its damaged file is left as it loaded.
  if (!TableWritable(kTableDocumentTemplates)) return;
  RecordBuffer record{};
  int largest = -1;  // not looked for yet
  for (const auto& row : kTemplateRows) {
    if (TableIndexOfId(kTableDocumentTemplates, row.id) >= 0) continue;
    if (largest < 0) largest = LargestTemplateNumber();
    ++largest;
    TableFreshRecord(kTableDocumentTemplates, row.id, record);
    // The other program may store the template first: only these fields go
    // over its record.
    const RecordBuffer fresh = record;
    SetFieldText(record, kTemplateFieldNumber, StrPrintf("%03d", largest), kRecordBufferSize);
    SetFieldText(record, kTemplateFieldTitle, row.title, kRecordBufferSize);
    SetFieldText(record, kTemplateFieldFile, row.file, kRecordBufferSize);
    (void)TableWriteRecord(kTableDocumentTemplates, StoreBase(false, fresh), record);
  }
  for (const auto& row : kTemplateRows) {
    if (row.id != 9 && row.id != 10) continue;
    if (!TableReadRecord(kTableDocumentTemplates, row.id, record)) continue;
    if (GetFieldText(record, kTemplateFieldTitle) == row.title &&
        GetFieldText(record, kTemplateFieldFile) == row.file)
      continue;
    const RecordBuffer read = record;
    SetFieldText(record, kTemplateFieldTitle, row.title, kRecordBufferSize);
    SetFieldText(record, kTemplateFieldFile, row.file, kRecordBufferSize);
    (void)TableUpdateRecord(kTableDocumentTemplates, read, record);
  }
  if (TableReadRecord(kTableDocumentTemplates, 4, record) &&
      GetFieldText(record, kTemplateFieldFile) != "Notice_62_1.rtf") {
    const RecordBuffer read = record;
    SetFieldText(record, kTemplateFieldFile, "Notice_62_1.rtf", kRecordBufferSize);
    (void)TableUpdateRecord(kTableDocumentTemplates, read, record);
  }
}

bool SyncContractLink(RecordSpan record, std::size_t limit) {
  const std::string kind = GetFieldText(record, kStaffFieldContractKind);
  if (kind != "1" && kind != "2") {
    SetFieldText(record, kStaffFieldContractKind, "1", limit);
    SetField(record, kStaffFieldLinkedRecord, nullptr, 0, limit);
    return true;
  }
  const std::uint32_t self = GetRecordId(record);
  const auto other = static_cast<std::uint32_t>(GetFieldInt(record, kStaffFieldLinkedRecord, 4));
  const bool deleted = RecordHasFlag(record, kRecordDeleted);
  RecordBuffer partner{};

  if (kind == "1") {
    if (other == 0) return false;
    if (!ReadStaff(other, partner) || RecordHasFlag(partner, kRecordDeleted) ||
        std::uint32_t(GetFieldInt(partner, kStaffFieldLinkedRecord, 4)) != self) {
      SetField(record, kStaffFieldLinkedRecord, nullptr, 0, limit);
      return true;
    }
    return false;
  }

  // A second-contract record.
  if (other == 0 && !deleted) {
    std::array<std::uint8_t, 16> number{};
    const std::size_t length = GetField(record, kStaffFieldPersonalNumber, number, 15);
    if (length != 10) return false;
    const std::span<const std::uint8_t> value(number.data(), length);
    int found = TableFindByField(kTableStaff, kStaffFieldPersonalNumber, value, 0);
    if (found >= 0 && TableRecordIdAt(kTableStaff, found) == self)
      found = TableFindByField(kTableStaff, kStaffFieldPersonalNumber, value, found + 1);
    if (found < 0) return false;
    const std::uint32_t foundId = TableRecordIdAt(kTableStaff, found);
    if (!ReadStaff(foundId, partner) || GetFieldInt(partner, kStaffFieldLinkedRecord, 4) != 0)
      return false;
    const RecordBuffer partnerRead = partner;
    SetFieldInt(partner, kStaffFieldLinkedRecord, std::int32_t(self), 4, kRecordBufferSize);
    (void)TableUpdateRecord(kTableStaff, partnerRead, partner);
    SetFieldInt(record, kStaffFieldLinkedRecord, std::int32_t(foundId), 4, limit);
    return true;
  }
  if (!ReadStaff(other, partner)) return false;
  const RecordBuffer partnerRead = partner;
  if (deleted) {
    if (GetFieldInt(partner, kStaffFieldLinkedRecord, 4) != 0) {
      SetField(partner, kStaffFieldLinkedRecord, nullptr, 0, kRecordBufferSize);
      (void)TableUpdateRecord(kTableStaff, partnerRead, partner);
    }
    SetField(record, kStaffFieldLinkedRecord, nullptr, 0, limit);
    return true;
  }
  if (std::uint32_t(GetFieldInt(partner, kStaffFieldLinkedRecord, 4)) == self) return false;
  SetFieldInt(partner, kStaffFieldLinkedRecord, std::int32_t(self), 4, kRecordBufferSize);
  (void)TableUpdateRecord(kTableStaff, partnerRead, partner);
  return false;
}

bool RemoveFieldsFromRecords(TableDataContainer* table, FieldTag tagA, FieldTag tagB) {
  if (!table || (tagA.IsNone() && tagB.IsNone())) return false;
  std::lock_guard lock(table->Mutex());
  RecordBuffer record{};
  std::array<std::uint8_t, 256> probe{};
  bool changed = false;
  const int count = table->GetRecordCount();
  for (int n = 0; n < count; ++n) {
    const bool hasA = !tagA.IsNone() && table->PeekField(n, tagA, probe) > 0;
    const bool hasB = !tagB.IsNone() && table->PeekField(n, tagB, probe) > 0;
    if (!hasA && !hasB) continue;
    record.fill(0);
    if (!table->ReadRecordAt(n, record)) continue;
    std::size_t length = MeasureRecord(record);
    if (!tagA.IsNone()) length = SetField(record, tagA, nullptr, 0, kRecordBufferSize);
    if (!tagB.IsNone()) length = SetField(record, tagB, nullptr, 0, kRecordBufferSize);
    if (table->ReplaceRecordAt(n, record, length, false)) changed = true;
  }
  return changed && table->Save();
}

bool SyncCodePair(FieldTag tagA, FieldTag tagB, RecordSpan record, std::size_t limit) {
  const std::int32_t a = GetFieldInt(record, tagA, 4);
  const std::int32_t b = GetFieldInt(record, tagB, 4);
  if (a != 0) {
    if (a == b) return false;
    SetFieldInt(record, tagB, a, 4, limit);
    return true;
  }
  if (b == 0) return false;
  SetFieldInt(record, tagA, b, 4, limit);
  return true;
}

bool NormaliseStaffCodes(RecordSpan record, std::size_t limit) {
  bool changed = SyncCodePair(kStaffFieldProfession, kStaffFieldProfessionName, record, limit);
  changed =
      SyncCodePair(kStaffFieldEconomicActivity, kStaffFieldEconomicActivityName, record, limit) ||
      changed;
  return SyncContractLink(record, limit) || changed;
}

void NormaliseStaffRecords() {
  if (!TableWritable(kTableStaff)) return;
  RecordBuffer record{};
  const int count = TableRecordCount(kTableStaff);
  for (int n = 0; n < count; ++n) {
    record.fill(0);
    if (!TableReadRecord(kTableStaff, TableRecordIdAt(kTableStaff, n), record)) continue;
    const RecordBuffer read = record;
    if (NormaliseStaffCodes(record, kRecordBufferSize))
      (void)TableUpdateRecord(kTableStaff, read, record);
  }
}
