// Combo and list boxes filled one way for the whole system: employees,
// months, employers, divisions and drives.  Every item carries a number (a
// RecordId, a month item year × 256 + month, a drive number, a code), which
// the dialogs read back instead of the text.  Employee names are shortened
// step by step to fit the box.
//
// Every filler except FillArchivedMonthsCombo clears the list first.  The
// employee fillers select the item they had selected again; when it is gone,
// nothing is selected.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/field_tag.h"
#include "shared/records/table_ids.h"

class QComboBox;
class QFontMetrics;
class QLabel;
class QListWidget;

// A constant list of choices; it ends with an entry whose text is null.
struct ComboListEntry {
  std::int32_t id;
  const char* text;  // 1251
};

// Items = the texts, objects = the ids; the item of the key is selected,
// else none.
void FillComboFromList(QComboBox* combo, const ComboListEntry* list, std::int32_t key);
// The object of the selected item; 0 when none is selected.
std::int64_t ComboSelectedObject(const QComboBox* combo);

// The display name of an employee (table 1000): mode 0 the employee number,
// two blanks and the three names; mode 1 the names alone; mode 2 the
// personal number before the names.  With metrics and a width above 0 the
// name is shortened until it fits: the middle name to its initial, then
// without it, then the first name to its initial, then the surname alone
// (the number prefix always stays).
std::string FormatPersonName(int mode, std::uint32_t staffId, const QFontMetrics* metrics,
                             int width);

// The employees that pass the staff filter, in staff order.
void FillSelectedEmployeeCombo(int mode, QComboBox* combo, const QFontMetrics* metrics);
// The employees of the staff table not marked deleted, in table order, of
// one employer (0 = all); a second contract reads " (2 з.)" and is left out
// on request when its main record is listed.
void FillEmployeeCombo(QComboBox* combo, const QFontMetrics* metrics, int mode,
                       std::uint32_t employer, bool leaveOutSecondContracts);
// Formats the names of the items again; a leaver reads " (нап.)".
void RefreshEmployeeComboNames(QComboBox* combo, const QFontMetrics* metrics, int mode);
// FillEmployeeCombo, and the employees who have left since, as the archived
// staff files of the closed months from the first month to the last hold
// them, with " (нап.)" (" (2 з., нап.)" for a second contract).
void FillEmployeeComboWithLeavers(QComboBox* combo, const QFontMetrics* metrics, int mode,
                                  std::uint32_t employer, int firstMonth, int firstYear,
                                  int lastMonth, int lastYear, int currentMonth, int currentYear,
                                  bool leaveOutSecondContracts);

// One item per month from the first to the last, "Март 2024 г.", object
// year × 256 + month; none when either month is not valid.
void FillMonthCombo(QComboBox* combo, int firstMonth, int firstYear, int lastMonth, int lastYear);
// The month of the selected item; false with 0 and 0 when none is selected
// or it is not a valid month.
[[nodiscard]] bool GetComboMonth(const QComboBox* combo, int& month, int& year);
// The earliest month of the archived payslip files Archives/P_mm_yy.dat;
// false with 0 and 0 when there is none.
[[nodiscard]] bool FindOldestArchivedMonth(int& month, int& year);
// Inserts the item before the first item with a greater object, else
// appends it.
void InsertComboItemSorted(QComboBox* combo, std::string_view text, std::int64_t object);
// Adds the months from the oldest archived one up to the given month (only
// the given month when there is none before it), object year × factor +
// month; the list is not cleared.
void FillArchivedMonthsCombo(QComboBox* combo, int month, int year, int factor);

// The employers (table 1300), with a first item "-" (object 0) on request;
// a single employer is selected and needs no "-".
void FillEmployerCombo(QComboBox* combo, bool withDash);
// The divisions (table 1030) of the employer as unchecked items.
void FillDivisionCheckList(QListWidget* list, std::uint32_t employer, bool withDash);

// The user's home folder, then the usable drives: the mounted file systems
// that hold files (not the system's virtual ones, not optical discs, and only
// those whose root is a folder).  Each reads as its folder with a final '/',
// followed by the suffix, and carries a number that stays its own for the
// whole run; the home folder is chosen unless an item was chosen before.
void FillDriveCombo(QComboBox* combo, std::string_view suffix);
// Selects the last removable drive (mounted under a media folder), else the
// first item.
void SelectRemovableDrive(QComboBox* combo);
// The root folder of a drive item's number; empty for an unknown number.
std::filesystem::path DriveRoot(std::int64_t object);
bool IsRemovableDrive(std::int64_t object);
// The root folders of the usable drives that are removable, in mount order.
std::vector<std::filesystem::path> RemovableDriveRoots();
// The mount table read by FillDriveCombo (/proc/self/mounts) and the folders
// under which removable media are mounted (/media, /run/media); tests may
// point them elsewhere.
std::filesystem::path& MountTablePath();
std::vector<std::filesystem::path>& RemovableMediaFolders();

// "EUR" on lime for euro amounts, else "BGN" on yellow.
void ShowCurrencyCaption(QLabel* panel, bool euro);

// Combo lists of the record editors: every record of the table with the
// text of its field (and code) and the RecordId as the item's object, then an
// empty item with object 0.  The divisions (table 1030) of a given employer
// are the only ones listed.
void FillLookupList(QComboBox* list, TableId tableId, FieldTag tag);
void FillCodedLookupList(QComboBox* list, TableId tableId, FieldTag nameTag, FieldTag codeTag,
                         std::int32_t employer = 0);
