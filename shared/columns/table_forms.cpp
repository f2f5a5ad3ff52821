#include "shared/columns/table_forms.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"

namespace {

constexpr int kPayrollForm = 6;
constexpr int kUserFieldsForm = 5;
constexpr std::int16_t kFirstUserField = 20000;

// The columns of the payroll set, the only ones it is built with.
constexpr std::array<std::int16_t, 12> kPayrollFormTags = {100, 110, 120, 130, 160, 170,
                                                           200, 230, 240, 300, 320, 350};
// The employee number and the three names.
constexpr std::array<std::int16_t, 4> kNameTags = {100, 110, 120, 130};

constexpr std::uint16_t kSpecialityServiceTag = 230;
constexpr std::uint16_t kTotalServiceTag = 240;
constexpr std::uint16_t kTeachingServiceTag = 245;

bool Contains(std::span<const std::int16_t> tags, std::int16_t tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

}  // namespace

TableFormsManager::TableFormsManager() = default;

TableFormsManager::~TableFormsManager() {
  CloseForm();
}

std::filesystem::path TableFormsManager::GetFormFileName(int formNumber) {
  if (folder_.empty()) folder_ = GetProgramFolder();
  return FindDataFile(folder_, StrPrintf("Frm%05d.dat", formNumber));
}

bool TableFormsManager::OpenForm(int formNumber) {
  if (formNumber == 0) return false;
  formNumber_ = formNumber;
  const std::filesystem::path file = GetFormFileName(formNumber);
  // A fresh container each time, so that a set whose file cannot be read
  // starts empty instead of holding the columns of the set opened before.
  form_ = std::make_unique<TableDataContainer>();
  form_->SetPath(file);
  return form_->Open(file);
}

bool TableFormsManager::AppendColumn(const FormColumn& column) {
  RecordBuffer record{};
  form_->NewRecordHeader(record);
  WriteFormColumn(column, record);
  return form_->AddRecord(record, false);
}

void TableFormsManager::AddTableColumns(std::int32_t tableId) {
  if (!form_) return;
  if (tableId == kTableContracts || tableId == kTableAnnexes) {
    for (std::int16_t tag : kNameTags) {
      ColumnDescriptor descriptor;
      FormColumn column;
      column.tableId = kTableStaff;
      column.tag = static_cast<std::uint16_t>(tag);
      if (TableGetColumn(kTableStaff, tag, descriptor)) column.caption = descriptor.Caption();
      if (!AppendColumn(column)) return;
    }
  }

  TableDataContainer* table = FindTable(tableId);
  if (!table) return;
  std::lock_guard lock(table->Mutex());
  for (int n = 0; n < table->GetColumnCount(); ++n) {
    ColumnDescriptor descriptor;
    if (!table->GetColumnAt(n, descriptor)) continue;
    const std::int16_t tag = descriptor.Tag();
    if (formNumber_ == kPayrollForm && !Contains(kPayrollFormTags, tag)) continue;
    FormColumn column;
    column.tableId = static_cast<std::uint32_t>(tableId);
    column.tag = static_cast<std::uint16_t>(tag);
    column.caption = descriptor.Caption();
    column.flags = IsColumnHiddenByDefault(formNumber_, tableId, tag) ? FormColumn::kHidden : 0;
    if (!AppendColumn(column)) return;
  }
}

int TableFormsManager::FindColumn(std::int32_t tableId, std::uint16_t tag) const {
  FormColumn column;
  for (int n = 0; GetColumn(n, column); ++n)
    if (column.tableId == static_cast<std::uint32_t>(tableId) && column.tag == tag) return n;
  return -1;
}

void TableFormsManager::UpgradeStaffColumns(std::int32_t tableId) {
  if (!form_ || tableId != kTableStaff) return;
  if (FindColumn(kTableStaff, kSpecialityServiceTag) < 0 ||
      FindColumn(kTableStaff, kTeachingServiceTag) >= 0)
    return;

  int afterTotalService = -1;
  FormColumn column;
  for (int n = 0; GetColumn(n, column); ++n) {
    if (column.tableId != kTableStaff) continue;
    const std::string_view wanted = column.tag == kSpecialityServiceTag ? "Стаж за ДТВ"_cp.view()
                                    : column.tag == kTotalServiceTag ? "Общ стаж"_cp.view()
                                                                     : std::string_view();
    if (wanted.empty()) continue;
    if (column.caption != wanted) {
      column.caption = wanted;
      (void)SetColumn(n, column);  // n is a column of the form
    }
    if (column.tag == kTotalServiceTag) afterTotalService = n + 1;
  }
  if (afterTotalService < 0 || afterTotalService >= form_->GetRecordCount()) return;

  FormColumn teaching;
  teaching.tableId = kTableStaff;
  teaching.tag = kTeachingServiceTag;
  teaching.caption = "Педаг. стаж"_cp;
  RecordBuffer record{};
  form_->NewRecordHeader(record);
  const std::size_t length = WriteFormColumn(teaching, record);
  // A form that cannot be saved now is upgraded again at its next opening.
  if (form_->InsertRecordAt(afterTotalService, record, length, false)) (void)SaveForm();
}

bool TableFormsManager::SaveForm() {
  if (!form_ || formNumber_ == 0) return false;
  return form_->Save();
}

void TableFormsManager::CloseForm() {
  formNumber_ = 0;
  form_.reset();
}

bool TableFormsManager::GetColumn(int n, FormColumn& out) const {
  if (!form_ || n < 0 || n >= form_->GetRecordCount()) return false;
  RecordBuffer record{};
  if (!form_->ReadRecordAt(n, record)) return false;
  ReadFormColumn(out, record);
  return true;
}

bool TableFormsManager::SetColumn(int n, const FormColumn& column) {
  if (!form_ || n < 0 || n >= form_->GetRecordCount()) return false;
  RecordBuffer record{};
  if (!form_->ReadRecordAt(n, record)) return false;
  const std::size_t length = WriteFormColumn(column, record);
  return form_->ReplaceRecordAt(n, record, length, false);
}

void TableFormsManager::ReadFormColumn(FormColumn& out, ConstRecordSpan record) {
  out.tableId = static_cast<std::uint32_t>(GetFieldInt(record, 1, 4));
  out.tag = static_cast<std::uint16_t>(GetFieldInt(record, 2, 2));
  out.caption = GetFieldText(record, 3);
  out.shortCaption = GetFieldText(record, 4);
  if (out.shortCaption.size() > 31) out.shortCaption.resize(31);
  out.flags = static_cast<std::uint32_t>(GetFieldInt(record, 5, 4));
  out.number = static_cast<std::uint32_t>(GetFieldInt(record, 6, 4));
}

std::size_t TableFormsManager::WriteFormColumn(const FormColumn& column, RecordSpan record) {
  const std::string_view shortCaption = std::string_view(column.shortCaption).substr(0, 31);
  SetFieldInt(record, 1, static_cast<std::int32_t>(column.tableId), 4, record.size());
  SetFieldInt(record, 2, column.tag, 2, record.size());
  SetFieldText(record, 3, std::string_view(column.caption).substr(0, 255), record.size());
  SetFieldText(record, 4, shortCaption, record.size());
  SetFieldInt(record, 5, static_cast<std::int32_t>(column.flags), 4, record.size());
  return SetFieldInt(record, 6, static_cast<std::int32_t>(column.number), 4, record.size());
}

bool TableFormsManager::IsColumnHiddenByDefault(int formNumber, std::int32_t tableId,
                                                std::int16_t tag) {
  if (tag == 0 || formNumber == 0) return true;
  if (tableId != kTableStaff) return false;
  if (formNumber == kUserFieldsForm) return !(Contains(kNameTags, tag) || tag >= kFirstUserField);
  if (formNumber == kPayrollForm) return !Contains(kPayrollFormTags, tag);
  return false;
}
