// Services the personnel program's forms share: the list and combo fillers
// of its code lists, the absences of one employee read under the staff-order
// lock, the templates opened in the word processor, the notices still to be
// sent, and the user fields of the staff table kept in step with the column
// sets.
#pragma once

#include <functional>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "shared/records/field_tag.h"
#include "shared/records/table_ids.h"

struct AbsenceItem;
class QComboBox;
class QWidget;
class StructuredArray;
class TableFormsManager;

namespace personnel {

// The employer of the main window's selected node; 0 without a window.
std::int32_t CurrentEmployer();

// Every record of the table in file order, deleted ones too: the code
// field, one blank and the name field, the RecordId as object; then an empty
// item with object 0.  The divisions (table 1030) are those of
// CurrentEmployer when it is above 0.  Nothing is selected.
void FillCodeNameList(QComboBox* list, TableId tableId, FieldTag nameTag, FieldTag codeTag);
// Clears the combo; the records not marked deleted: field b, one blank
// (only when field b is not empty) and field c.  Selects the item of the id,
// else the first.
void FillLookupCombo(QComboBox* combo, TableId tableId, FieldTag tagB, FieldTag tagC,
                     std::uint32_t id);
// Appends (the combo is not cleared) "-" with object 0 when asked, then for
// every record not marked deleted field b and two blanks (when tag b is not
// 0 and the field not empty) and field c.  Nothing is selected.
void FillCodeNameCombo(QComboBox* combo, TableId tableId, FieldTag tagB, FieldTag tagC,
                       bool withDash);
// Clears the combo; "-" with object 0 when asked, then field 2 of the
// divisions of the employer not marked deleted (none for employer 0).  The
// first item is selected, unless an employer was given and has no division.
void FillDivisionCombo(QComboBox* combo, std::int32_t employer, bool withDash);

// Enabled and Visible, each changed only when it differs.
void SetControlState(QWidget* control, bool enabled, bool visible);

// LoadAbsences of the employee, between LockStaffIndex and UnlockStaffIndex.
int LoadEmployeeAbsencesLocked(std::uint32_t employee, StructuredArray& items);
// The same, as a list.
std::vector<AbsenceItem> LoadEmployeeAbsenceList(std::uint32_t employee);

// A template's file name as the templates table may hold it: a plain name
// of Latin letters, digits and '_' with the ending ".rtf" (of any case).
bool IsTemplateFileName(std::string_view name);
// The path in Blanks of the program folder of such a name (an existing file
// matched without regard to case); none for any other name.
std::optional<std::filesystem::path> UserTemplateFile(std::string_view name);

// Opens the template of "Blanks" in the program folder with the word
// processor, when EnsureWinWordPath lets it.  A name that is not a bare file
// name is refused.
bool OpenBlankInWord(std::string_view fileName, QWidget* owner);

// The employees of the employer (not marked left) whose notice is still to
// be sent: by the notice's kind, "1", "2" and any other.
struct PendingNotices {
  int other = 0;
  int kind1 = 0;
  int kind2 = 0;
};
// counted, when given, chooses the notices that count: it gets the staff id
// and whether the notice is of the additional agreement.
PendingNotices CountPendingNoticesByKind(
    std::uint32_t employer, const std::function<bool(std::uint32_t, bool)>& counted = {});

// For the staff table with a column set open: every user field of Staff.dat
// (tag 20000 and above) that the set lacks is added as a hidden column, and
// every user-field column whose tag Staff.dat no longer has is taken out;
// the set is saved when anything changed.  True when it changed.
bool SyncUserFieldColumns(TableFormsManager& forms, TableId tableId);

}  // namespace personnel
