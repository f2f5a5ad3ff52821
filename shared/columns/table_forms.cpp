/*
 * Keeps one column set open at a time as a container of records and converts between those records
 * and FormColumn values. OpenForm creates the container, AddTableColumns fills it from a
 * registered table, and GetColumn, SetColumn and ShowColumn work on it by position. Changes stay
 * in memory until SaveForm, which UpgradeStaffColumns calls itself after inserting a column. The
 * two free functions at the end put the ticks of a dialog over the open set through the same
 * public methods.
 */
#include "shared/columns/table_forms.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/form_column_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"

namespace {

// This number leaves columns out when a set is built, whereas kUserFieldsForm just hides them: the
// set then still holds them, and the user can show them later.
constexpr int kPayrollForm = 6;
constexpr int kUserFieldsForm = 5;
// The staff fields the user adds have tags from 20000.
constexpr FieldTag kFirstUserField{20000};

// The columns of the payroll set, the only ones it is built with.
constexpr std::array<FieldTag, 12> kPayrollFormTags = {
    kStaffFieldNumber,       kStaffFieldFirstName,
    kStaffFieldMiddleName,   kStaffFieldLastName,
    kStaffFieldSex,          kStaffFieldEducation,
    kStaffFieldPosition,     kStaffFieldSpecialityService,
    kStaffFieldTotalService, kStaffFieldDivision,
    kStaffFieldBirthDate,    kStaffFieldSalary};
// The employee number and the three names.
constexpr std::array<FieldTag, 4> kNameTags = {kStaffFieldNumber, kStaffFieldFirstName,
                                               kStaffFieldMiddleName, kStaffFieldLastName};

// Order plays no part in this search, so the payroll tags may be listed in any order. The order of
// kNameTags does matter elsewhere, as AddTableColumns appends the names in that order.
bool Contains(std::span<const FieldTag> tags, FieldTag tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

}  // namespace

// Defined here and not in the header because the header just declares TableDataContainer, and the
// unique_ptr needs the complete type to destroy it.
TableFormsManager::TableFormsManager() = default;

// Unsaved changes are dropped, not written.
TableFormsManager::~TableFormsManager() {
  CloseForm();
}

std::filesystem::path TableFormsManager::GetFormFileName(int formNumber) {
  // Looked up at the first call and kept, so later calls use the same folder. This is why the
  // method is not const.
  if (folder_.empty()) folder_ = GetProgramFolder();
  return FindDataFile(folder_, StrPrintf("Frm%05d.dat", formNumber));
}

bool TableFormsManager::OpenForm(int formNumber) {
  // Returns before anything is touched, so a set opened earlier stays open.
  if (formNumber == 0) return false;
  formNumber_ = formNumber;
  const std::filesystem::path file = GetFormFileName(formNumber);
  // A fresh container each time, so that a set whose file cannot be read
  // starts empty instead of holding the columns of the set opened before.
  form_ = std::make_unique<TableDataContainer>();
  // The path is set before the reading is tried, so that a set without a file yet has a place to
  // be saved to. False from Open is therefore normal for a new set, which can be filled and saved.
  form_->SetPath(file);
  return form_->Open(file);
}

// Expects an open set: callers check form_ first. The header is prepared before the fields are
// written into the record.
bool TableFormsManager::AppendColumn(const FormColumn& column) {
  RecordBuffer record{};
  form_->NewRecordHeader(record);
  WriteFormColumn(column, record);
  return form_->AddRecord(record, false);
}

bool TableFormsManager::AddColumn(const FormColumn& column) {
  return form_ && AppendColumn(column);
}

bool TableFormsManager::RemoveColumn(int n) {
  return form_ && form_->RemoveAt(n, false);
}

// Nothing looks for columns already present, so a second call appends them again. A failed append
// ends the work and leaves the columns added so far.
void TableFormsManager::AddTableColumns(TableId tableId) {
  if (!form_) return;
  if (tableId == kTableContracts || tableId == kTableAnnexes) {
    for (FieldTag tag : kNameTags) {
      ColumnDescriptor descriptor;
      FormColumn column;
      column.tableId = kTableStaff;
      column.tag = tag;
      // Without a descriptor the column is still added, with an empty caption.
      if (TableGetColumn(kTableStaff, tag, descriptor)) column.caption = descriptor.Caption();
      if (!AppendColumn(column)) return;
    }
  }

  TableDataContainer* table = FindTable(tableId);
  // For a table that is not registered, a contract or annex set keeps just the four name columns
  // added above.
  if (!table) return;
  // Held over the whole loop, so that the column count and the descriptors read by position belong
  // together.
  std::lock_guard lock(table->Mutex());
  for (int n = 0; n < table->GetColumnCount(); ++n) {
    ColumnDescriptor descriptor;
    if (!table->GetColumnAt(n, descriptor)) continue;
    const FieldTag tag = descriptor.Tag();
    if (formNumber_ == kPayrollForm && !Contains(kPayrollFormTags, tag)) continue;
    FormColumn column;
    column.tableId = tableId;
    column.tag = tag;
    column.caption = descriptor.Caption();
    column.flags = IsColumnHiddenByDefault(formNumber_, tableId, tag) ? FormColumn::kHidden : 0;
    if (!AppendColumn(column)) return;
  }
}

// Gives the first match. GetColumn fails past the last column and when no set is open, which ends
// the loop and gives -1.
int TableFormsManager::FindColumn(TableId tableId, FieldTag tag) const {
  FormColumn column;
  for (int n = 0; GetColumn(n, column); ++n)
    if (column.tableId == tableId && column.tag == tag) return n;
  return -1;
}

// Works on sets that have the speciality service column but not yet the teaching one. In a set
// with tags 100, 230, 240, 250, 350, where 240 is the total service at position 2, the new column
// goes in at position 3, before 250.
void TableFormsManager::UpgradeStaffColumns(TableId tableId) {
  if (!form_ || tableId != kTableStaff) return;
  if (FindColumn(kTableStaff, kStaffFieldSpecialityService) < 0 ||
      FindColumn(kTableStaff, kStaffFieldTeachingService) >= 0)
    return;

  int afterTotalService = -1;
  FormColumn column;
  for (int n = 0; GetColumn(n, column); ++n) {
    if (column.tableId != kTableStaff) continue;
    const std::string_view wanted = column.tag == kStaffFieldSpecialityService
                                        ? "Стаж за ДТВ"_cp.view()
                                    : column.tag == kStaffFieldTotalService ? "Общ стаж"_cp.view()
                                                                            : std::string_view();
    // An empty text marks a column whose caption is left as it is.
    if (wanted.empty()) continue;
    if (column.caption != wanted) {
      column.caption = wanted;
      (void)SetColumn(n, column);  // n is a column of the form
    }
    if (column.tag == kStaffFieldTotalService) afterTotalService = n + 1;
  }
  // With the total service last, the position equals the record count and the method ends here:
  // nothing is inserted or saved, and mended captions stay in memory.
  if (afterTotalService < 0 || afterTotalService >= form_->GetRecordCount()) return;

  FormColumn teaching;
  teaching.tableId = kTableStaff;
  teaching.tag = kStaffFieldTeachingService;
  teaching.caption = "Педаг. стаж"_cp;
  RecordBuffer record{};
  form_->NewRecordHeader(record);
  const std::size_t length = WriteFormColumn(teaching, record);
  // A form that cannot be saved now is upgraded again at its next opening.
  if (form_->InsertRecordAt(afterTotalService, record, length, false)) (void)SaveForm();
}

// Number 0 and an empty form_ both mean that no set is open; CloseForm resets the two together.
bool TableFormsManager::SaveForm() {
  if (!form_ || formNumber_ == 0) return false;
  return form_->Save();
}

void TableFormsManager::CloseForm() {
  formNumber_ = 0;
  form_.reset();
}

// On failure `out` keeps its old content, as it is filled after the record has been read.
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
  // The stored record is read first and its six fields are overwritten, so whatever else it holds
  // goes back unchanged.
  if (!form_->ReadRecordAt(n, record)) return false;
  const std::size_t length = WriteFormColumn(column, record);
  return form_->ReplaceRecordAt(n, record, length, false);
}

// Changes one bit and writes the column back, so the other flags survive.
bool TableFormsManager::ShowColumn(int n, bool shown) {
  FormColumn column;
  if (!GetColumn(n, column)) return false;
  if (shown)
    column.flags &= ~FormColumn::kHidden;
  else
    column.flags |= FormColumn::kHidden;
  return SetColumn(n, column);
}

void TableFormsManager::ReadFormColumn(FormColumn& out, ConstRecordSpan record) {
  out.tableId = static_cast<TableId>(GetFieldInt(record, kFormColumnFieldTable, 4));
  out.tag = FieldTag(static_cast<std::int16_t>(GetFieldInt(record, kFormColumnFieldTag, 2)));
  out.caption = GetFieldText(record, kFormColumnFieldCaption);
  out.shortCaption = GetFieldText(record, kFormColumnFieldShortCaption);
  // Cut here too, because a file may hold a longer text than WriteFormColumn would store.
  if (out.shortCaption.size() > 31) out.shortCaption.resize(31);
  out.flags = static_cast<std::uint32_t>(GetFieldInt(record, kFormColumnFieldFlags, 4));
  out.number = static_cast<std::uint32_t>(GetFieldInt(record, kFormColumnFieldNumber, 4));
}

std::size_t TableFormsManager::WriteFormColumn(const FormColumn& column, RecordSpan record) {
  const std::string_view shortCaption = std::string_view(column.shortCaption).substr(0, 31);
  SetFieldInt(record, kFormColumnFieldTable, TableNumber(column.tableId), 4, record.size());
  SetFieldInt(record, kFormColumnFieldTag, column.tag.Number(), 2, record.size());
  // The limit is in bytes, and in code page 1251 a character is one byte, so no character is
  // split.
  SetFieldText(record, kFormColumnFieldCaption, std::string_view(column.caption).substr(0, 255),
               record.size());
  SetFieldText(record, kFormColumnFieldShortCaption, shortCaption, record.size());
  SetFieldInt(record, kFormColumnFieldFlags, static_cast<std::int32_t>(column.flags), 4,
              record.size());
  // The length after the last field set is that of the finished record, so this call has to stay
  // last.
  return SetFieldInt(record, kFormColumnFieldNumber, static_cast<std::int32_t>(column.number), 4,
                     record.size());
}

bool TableFormsManager::IsColumnHiddenByDefault(int formNumber, TableId tableId, FieldTag tag) {
  // Tested before the table, so a missing tag or set 0 hides columns of other tables too.
  if (tag.IsNone() || formNumber == 0) return true;
  if (tableId != kTableStaff) return false;
  if (formNumber == kUserFieldsForm) return !(Contains(kNameTags, tag) || tag >= kFirstUserField);
  if (formNumber == kPayrollForm) return !Contains(kPayrollFormTags, tag);
  return false;
}

// With no ticks the answer is false.
bool AnyColumnTickChanged(const std::map<FormColumnKey, bool>& ticks,
                          const ShownValues<FormColumnKey, bool>& shown) {
  return std::ranges::any_of(
      ticks, [&](const auto& tick) { return shown.Changed(tick.first, tick.second); });
}

// Walks the columns of the set, not the ticks: a tick whose column is no longer in the set has no
// effect. Showing or hiding moves no column, so n stays valid during the walk.
void ShowChangedColumns(TableFormsManager& forms, const std::map<FormColumnKey, bool>& ticks,
                        const ShownValues<FormColumnKey, bool>& shown) {
  FormColumn column;
  for (int n = 0; forms.GetColumn(n, column); ++n) {
    const auto tick = ticks.find({int(column.tableId), column.tag.Number()});
    if (tick != ticks.end() && shown.Changed(tick->first, tick->second))
      (void)forms.ShowColumn(n, tick->second);
  }
}
