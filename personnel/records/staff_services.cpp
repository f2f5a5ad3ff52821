/*
 * Helpers shared by the personnel screens: they fill combo boxes from tables, load absences, find
 * and open document templates, count pending notices and keep a form's user columns in step with
 * the staff table. The code that walks a table goes by position, skips deleted records and stores
 * the record id as the item's number, so a caller can get from the chosen item back to the record.
 */
#include "personnel/records/staff_services.h"

#include <cstring>

#include <QComboBox>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "personnel/agencies/notification_file.h"
#include "personnel/records/staff_settings.h"
#include "personnel/records/staff_window.h"
#include "shared/calendar/absences.h"
#include "shared/columns/table_forms.h"
#include "shared/core/files.h"
#include "shared/records/annex_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/employee_records.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/form.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/open_documents.h"
#include "shared/ui/word_path.h"

namespace personnel {

namespace {

// Tags are ordered, and those from the first user column upwards belong to columns added by users.
bool IsUserTag(FieldTag tag) {
  return tag >= kStaffFieldFirstUserColumn;
}

}  // namespace

// Without a main window there is no current employer, and the result is 0.
std::int32_t CurrentEmployer() {
  return FMain() ? FMain()->CurrentEmployer() : 0;
}

// The employer is passed on for divisions alone; the other tables get 0.
void FillCodeNameList(QComboBox* list, TableId tableId, FieldTag nameTag, FieldTag codeTag) {
  FillCodedLookupList(list, tableId, nameTag, codeTag,
                      tableId == kTableDivisions ? CurrentEmployer() : 0);
}

// Chooses the entry with the given id. An id that is not listed, for instance of a deleted record,
// falls back to the first entry, and an empty table leaves nothing chosen.
void FillLookupCombo(QComboBox* combo, TableId tableId, FieldTag tagB, FieldTag tagC,
                     std::uint32_t id) {
  combo->clear();
  int selected = 0;
  for (int n = 0, count = TableRecordCount(tableId); n < count; ++n) {
    if (TableIsDeletedAt(tableId, n)) continue;
    const std::uint32_t record = TableRecordIdAt(tableId, n);
    const std::string b = TableGetFieldText(tableId, record, tagB);
    // Taken before the item is added, so the count equals the index the item is about to get.
    if (record == id) selected = combo->count();
    AddItem(combo,
            b.empty() ? TableGetFieldText(tableId, record, tagC)
                      : b + " " + TableGetFieldText(tableId, record, tagC),
            record);
  }
  combo->setCurrentIndex(combo->count() > 0 ? selected : -1);
}

// Unlike FillLookupCombo it neither clears the box nor chooses an entry: both are left to the
// caller, and entries already present stay in front.
void FillCodeNameCombo(QComboBox* combo, TableId tableId, FieldTag tagB, FieldTag tagC,
                       bool withDash) {
  if (withDash) AddItem(combo, "-", 0);
  for (int n = 0, count = TableRecordCount(tableId); n < count; ++n) {
    if (TableIsDeletedAt(tableId, n)) continue;
    const std::uint32_t record = TableRecordIdAt(tableId, n);
    const std::string b = !tagB.IsNone() ? TableGetFieldText(tableId, record, tagB) : std::string();
    AddItem(combo, (b.empty() ? b : b + "  ") + TableGetFieldText(tableId, record, tagC), record);
  }
}

// The dash carries the number 0. Employer 0 lists no divisions and chooses the dash if there is
// one. An employer that has no divisions leaves nothing chosen even when the dash is there;
// otherwise the first entry is chosen.
void FillDivisionCombo(QComboBox* combo, std::int32_t employer, bool withDash) {
  combo->clear();
  if (withDash) AddItem(combo, "-", 0);
  bool any = false;
  for (int n = 0, count = TableRecordCount(kTableDivisions); employer != 0 && n < count; ++n) {
    if (TableIsDeletedAt(kTableDivisions, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableDivisions, n);
    if (TableGetFieldInt(kTableDivisions, id, kClassifierFieldEmployer, 4) != employer) continue;
    AddItem(combo, TableGetFieldText(kTableDivisions, id, kClassifierFieldName), id);
    any = true;
  }
  combo->setCurrentIndex(combo->count() > 0 && (employer == 0 || any) ? 0 : -1);
}

// Touches the control only on a real change. Visibility is asked relative to the parent, since
// isVisible() is false for every control of a window that is not shown yet.
void SetControlState(QWidget* control, bool enabled, bool visible) {
  if (!control) return;
  if (control->isEnabled() != enabled) control->setEnabled(enabled);
  if (control->isVisibleTo(control->parentWidget()) != visible) control->setVisible(visible);
}

// The lock covers just the reading; the items belong to the caller and are used after it is
// released.
int LoadEmployeeAbsencesLocked(std::uint32_t employee, StructuredArray& items) {
  LockStaffIndex();
  const int count = LoadAbsences(employee, items);
  UnlockStaffIndex();
  return count;
}

std::vector<AbsenceItem> LoadEmployeeAbsenceList(std::uint32_t employee) {
  StructuredArray array(nullptr, nullptr, sizeof(AbsenceItem));
  LoadEmployeeAbsencesLocked(employee, array);
  std::vector<AbsenceItem> list(std::size_t(array.Count()));
  // The element size given to the array matches AbsenceItem, so the bytes can be copied as they
  // are. The check for empty avoids handing memcpy a null pointer, which is undefined even for
  // zero bytes.
  if (!list.empty()) std::memcpy(list.data(), array.Items(), list.size() * sizeof(AbsenceItem));
  return list;
}

// Accepts ASCII letters, digits and underscores followed by ".rtf" in any case. "Form_1.RTF"
// passes; ".rtf" alone, "a.b.rtf" and "x/a.rtf" do not.
bool IsTemplateFileName(std::string_view name) {
  constexpr std::string_view kEnding = ".rtf";
  if (name.size() <= kEnding.size()) return false;
  const std::string_view stem = name.substr(0, name.size() - kEnding.size());
  const std::string_view ending = name.substr(stem.size());
  const auto plain = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  return std::all_of(stem.begin(), stem.end(), plain) &&
         std::equal(ending.begin(), ending.end(), kEnding.begin(), [](char a, char b) {
           // The cast is needed because tolower is undefined for negative char values, which
           // Cyrillic bytes can be.
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// The name is checked before it becomes part of a path.
std::optional<std::filesystem::path> UserTemplateFile(std::string_view name) {
  if (!IsTemplateFileName(name)) return std::nullopt;
  const std::filesystem::path blanks = FindDataFile(GetProgramFolder(), "Blanks");
  return FindDataFile(blanks, name);
}

bool OpenBlankInWord(std::string_view fileName, QWidget* owner) {
  const std::filesystem::path name(fileName);
  // A template is a file of Blanks itself, never a path elsewhere.
  if (fileName.empty() || name != name.filename() || fileName == "." || fileName == "..")
    return false;
  return OpenInWordProcessor(owner, GetProgramFolder() / "Blanks" / name, StaffWordPath(),
                             &KeepChosenWordPath);
}

// An empty predicate counts every notice; otherwise its second argument is false for a contract
// and true for the rest.
PendingNotices CountPendingNoticesByKind(std::uint32_t employer,
                                         const std::function<bool(std::uint32_t, bool)>& counted) {
  PendingNotices counts;
  ForEachPendingNotice(employer, [&counts, &counted](std::uint32_t id, PendingNotice notice) {
    if (counted && !counted(id, notice != PendingNotice::kContract)) return;
    // The id belongs to the contracts or the annexes table depending on the notice. The kind is
    // compared as text, so an empty one lands in other.
    const std::string kind = notice == PendingNotice::kContract
                                 ? TableGetFieldText(kTableContracts, id, kContractFieldNoticeKind)
                                 : TableGetFieldText(kTableAnnexes, id, kAnnexFieldNoticeKind);
    if (kind == "1")
      ++counts.kind1;
    else if (kind == "2")
      ++counts.kind2;
    else
      ++counts.other;
  });
  return counts;
}

// Adds the missing user columns first, then removes those the staff table no longer has. Other
// tables and form number 0 are left alone.
bool SyncUserFieldColumns(TableFormsManager& forms, TableId tableId) {
  if (tableId != kTableStaff || forms.FormNumber() == 0) return false;
  bool changed = false;
  ColumnDescriptor descriptor;
  for (int n = 0; TableGetColumnAt(kTableStaff, n, descriptor); ++n) {
    if (!IsUserTag(descriptor.Tag())) continue;
    bool present = false;
    FormColumn column;
    for (int k = 0; !present && forms.GetColumn(k, column); ++k)
      present = column.tableId == kTableStaff && column.tag == descriptor.Tag();
    if (present) continue;
    FormColumn added;
    added.tableId = kTableStaff;
    added.tag = descriptor.Tag();
    added.caption = descriptor.Caption();
    // Hidden, so a new column does not change the look of the form by itself.
    added.flags = FormColumn::kHidden;
    // AddColumn stands on the left so that it runs every time; after the first success the other
    // order would skip it.
    changed = forms.AddColumn(added) || changed;
  }
  FormColumn column;
  // After a removal k stays, because the next column has moved into its place. A failed removal
  // goes on to ++k, so the loop still ends.
  for (int k = 0; forms.GetColumn(k, column);) {
    ColumnDescriptor stillThere;
    if (column.tableId == kTableStaff && IsUserTag(column.tag) &&
        !TableGetColumn(kTableStaff, column.tag, stillThere) && forms.RemoveColumn(k)) {
      changed = true;
      continue;
    }
    ++k;
  }
  // A set that cannot be written is made again at the next start.
  if (changed) (void)forms.SaveForm();
  // True reports that the columns in memory changed, whether or not they could be saved.
  return changed;
}

}  // namespace personnel
