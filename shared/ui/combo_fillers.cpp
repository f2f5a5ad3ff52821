/*
 * Fills combo boxes and lists from the record tables, the archive folder and the mount table, and
 * stores with each item a number that identifies it: a record id, a month packed into one integer
 * or the number of a drive. `ComboSelectedObject` reads that number back and gives 0 for no
 * selection, so 0 is also the object of the dash and the empty item. The fillers for employees and
 * drives note the selected object, clear the combo, fill it and then look for the same object
 * among the new items. Employee names go through `FormatPersonName`, which shortens them when it
 * gets a font and a positive width. Drive numbers come from a list that lasts for the whole run,
 * and `DriveRoot` turns a number back into its folder.
 */
#include "shared/ui/combo_fillers.h"

#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/division_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/raw_file.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "shared/ui/form.h"
#include "shared/ui/qt_text.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

constexpr int kComboMargin = 24;

constexpr std::string_view kSecondContract = " (2 з.)"_cp;
constexpr std::string_view kLeaver = " (нап.)"_cp;
constexpr std::string_view kSecondContractLeaver = " (2 з., нап.)"_cp;

// ---- what the employee fillers read --------------------------------------------

// A month's archived staff file, opened once for all the leavers and read in
// place.  The month-archive readers belong to the payroll engine, which the
// shared forms do not link; the file is the one they read.
class ArchivedStaff {
 public:
  ArchivedStaff(int month, int year)
      : file_(OpenRawTableFile(ExpandDataPath(GetArchiveFileName(kTableStaff, month, year)))) {}
  // A file that did not open makes each read fail, so a month without an archive simply adds
  // nobody. The id in the record is compared with the one asked for, and a different record counts
  // as absent.
  bool Read(std::uint32_t id, RecordBuffer& record) const {
    return file_.valid() && ReadRawTableRecord(file_, id, record) && GetRecordId(record) == id;
  }

 private:
  RawTableFile file_;
};

std::string StaffText(std::uint32_t id, FieldTag tag) {
  std::array<char, 33> buffer{};
  const std::size_t n = TableGetFieldString(kTableStaff, id, tag, buffer);
  return std::string(buffer.data(), n);
}

bool IsSecondContractMark(std::string_view field1) {
  return field1 == "2";
}

// ---- combo helpers -------------------------------------------------------------

int TextWidth(const QFontMetrics& metrics, std::string_view text) {
  return metrics.horizontalAdvance(FromCp1251(text));
}

// The width names are fitted to: the combo's less its button, less the
// suffix that follows the name.
int NameWidth(const QComboBox* combo, const QFontMetrics* metrics, std::string_view suffix) {
  // `FormatPersonName` takes a width of 0 as "do not shorten", so 0 is returned only without a
  // font. With one, the result is at least 1: a combo 200 wide with a suffix of 30 gives 146, and
  // one 20 wide gives 1, which still asks for the shortest form.
  if (!metrics) return 0;
  return std::max(
      1, combo->width() - kComboMargin - (suffix.empty() ? 0 : TextWidth(*metrics, suffix)));
}

void AddEmployee(QComboBox* combo, const QFontMetrics* metrics, int mode, std::uint32_t id,
                 std::string_view suffix, bool fitWithSuffix) {
  // With `fitWithSuffix` the name leaves room for the suffix. Without it the name may take the
  // whole width, and the suffix is added after that.
  const int width = NameWidth(combo, metrics, fitWithSuffix ? suffix : std::string_view());
  AddItem(combo, FormatPersonName(mode, id, metrics, width) + std::string(suffix), id);
}

// Selects the item of the object again; none when it is gone, and then an
// editable combo's text is emptied when asked.
void Reselect(QComboBox* combo, std::int64_t object, bool emptyText) {
  // Object 0 stands for "nothing was selected" and is not searched for, as it could otherwise
  // match a dash or empty item.
  const int index = object != 0 ? FindItemObject(combo, object) : -1;
  combo->setCurrentIndex(index);
  if (index < 0 && emptyText && combo->isEditable()) combo->clearEditText();
}

std::string MonthText(int month, int year) {
  // The month is used directly as the index, so it has to be a real month number. For 2025 the
  // name is followed by " 2025 г.".
  return std::string(MonthNames[std::size_t(month)]) + StrPrintf(" %d ", year) +
         std::string("г."_cp);
}

bool IsValidMonth(int month, int year) {
  return IsValidDate(1, month, year);
}

// ---- drives --------------------------------------------------------------------

// Every drive met in this run, numbered from 1 in the order it was met.
std::vector<std::filesystem::path>& KnownDrives() {
  // Drives are added but not taken out, because a number is a position in this list and combos
  // keep it as their item object. Removing an entry would make the later numbers point to other
  // folders.
  static std::vector<std::filesystem::path> drives;
  return drives;
}

std::int64_t DriveNumber(const std::filesystem::path& root) {
  auto& drives = KnownDrives();
  const auto it = std::find(drives.begin(), drives.end(), root);
  // The position plus 1, which leaves 0 free for "no drive". The first folder met gets 1 and the
  // second 2, and each gets the same number when the combo is filled again.
  if (it != drives.end()) return it - drives.begin() + 1;
  drives.push_back(root);
  return std::int64_t(drives.size());
}

// A field of the mount table: blanks, tabs, newlines and '\' come as octal
// escapes.
std::string UnescapeMountField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash counts as an escape only with three octal digits behind it; otherwise it is
    // copied as it stands. "\040" gives 4 << 3 = 32, a blank.
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::all_of(field.begin() + std::ptrdiff_t(i) + 1, field.begin() + std::ptrdiff_t(i) + 4,
                    [](char c) { return c >= '0' && c <= '7'; })) {
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                               (field[i + 3] - '0'));
      // The loop's own step passes the fourth character of the escape.
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool IsUnder(const std::string& path, std::string_view folder) {
  // The slash after the folder's name is required, so "/media/disk" is under "/media", while
  // "/mediafiles" and "/media" itself are not.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

bool IsRemovableRoot(const std::filesystem::path& root) {
  const std::string text = root.string();
  const auto& folders = RemovableMediaFolders();
  return std::any_of(folders.begin(), folders.end(),
                     [&](const std::filesystem::path& f) { return IsUnder(text, f.string()); });
}

// File systems that hold no files of the user's: the system's virtual ones
// and disc images.
bool IsVirtualFileSystem(std::string_view type) {
  static const std::set<std::string_view> kVirtual = {
      "autofs",     "binfmt_misc", "bpf",      "cgroup",   "cgroup2", "configfs",
      "debugfs",    "devpts",      "devtmpfs", "efivarfs", "fusectl", "hugetlbfs",
      "mqueue",     "nsfs",        "proc",     "pstore",   "ramfs",   "rpc_pipefs",
      "securityfs", "selinuxfs",   "squashfs", "sysfs",    "tmpfs",   "tracefs"};
  return kVirtual.count(type) > 0;
}

bool IsOpticalDisc(std::string_view source, std::string_view type) {
  return type == "iso9660" || type == "udf" || source.starts_with("/dev/sr") ||
         source.starts_with("/dev/cdrom");
}

// Gives the mount points in the order of the table. A table that cannot be opened yields no lines
// and so an empty list.
std::vector<std::filesystem::path> ReadMountedDrives() {
  std::vector<std::filesystem::path> drives;
  std::ifstream table(MountTablePath());
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string source, mountPoint, type;
    if (!(fields >> source >> mountPoint >> type)) continue;
    // Unescaped only after the line is split, because a decoded blank would break a field in two.
    source = UnescapeMountField(source);
    mountPoint = UnescapeMountField(mountPoint);
    if (mountPoint.empty() || mountPoint[0] != '/' || IsVirtualFileSystem(type) ||
        IsOpticalDisc(source, type))
      continue;
    // Mounts below the system's own folders are left out, except those under "/run/media":
    // "/run/media/user/disk" stays and "/run/user/1000" goes.
    if (IsUnder(mountPoint, "/proc") || IsUnder(mountPoint, "/sys") ||
        IsUnder(mountPoint, "/dev") ||
        (IsUnder(mountPoint, "/run") && !IsUnder(mountPoint, "/run/media")))
      continue;
    std::error_code ec;
    // With the error code, a mount point that cannot be examined is passed over instead of
    // throwing.
    if (!std::filesystem::is_directory(mountPoint, ec)) continue;
    const std::filesystem::path root(mountPoint);
    // Another file system mounted over the same folder gives the same path again, which is listed
    // once.
    if (std::find(drives.begin(), drives.end(), root) == drives.end()) drives.push_back(root);
  }
  return drives;
}

}  // namespace

// ---- lists of choices ----------------------------------------------------------

void FillComboFromList(QComboBox* combo, const ComboListEntry* list, std::int32_t key) {
  // The list ends at the entry whose text is null, and a null list leaves the combo empty.
  combo->clear();
  int selected = -1;
  for (const ComboListEntry* entry = list; entry && entry->text; ++entry) {
    // The count before the item is added is the item's index. If two entries have the same id, the
    // first one is selected.
    if (entry->id == key && selected < 0) selected = combo->count();
    AddItem(combo, entry->text, entry->id);
  }
  // Set even when no entry matched: Qt may make the first item added to an empty combo current,
  // and -1 takes that back.
  combo->setCurrentIndex(selected);
}

std::int64_t ComboSelectedObject(const QComboBox* combo) {
  return combo->currentIndex() < 0 ? 0 : ItemObject(combo, combo->currentIndex());
}

// ---- employees -----------------------------------------------------------------

std::string FormatPersonName(int mode, std::uint32_t staffId, const QFontMetrics* metrics,
                             int width) {
  // Mode 2 puts the personal number before the name, mode 1 puts none, and other modes use the
  // staff number. An empty number leaves out its two blanks as well.
  const std::string number =
      StaffText(staffId, mode == 2 ? kStaffFieldPersonalNumber : kStaffFieldNumber);
  const std::string first = StaffText(staffId, kStaffFieldFirstName);
  const std::string middle = StaffText(staffId, kStaffFieldMiddleName);
  const std::string last = StaffText(staffId, kStaffFieldLastName);
  const std::string prefix = mode == 1 || number.empty() ? std::string() : number + "  ";

  const std::string full = prefix + first + " " + middle + " " + last;
  if (!metrics || width <= 0 || TextWidth(*metrics, full) <= width) return full;

  // The shorter forms in turn; a form that would show the initial of an
  // empty name is passed over.
  std::vector<std::string> forms;
  // For "12  Ana Maria Petrova" the forms are "12  Ana M. Petrova", "12  Ana Petrova", "12  A.
  // Petrova" and "12  Petrova". The texts are in a one-byte code page, so the first byte is a
  // whole letter.
  if (!middle.empty()) forms.push_back(prefix + first + " " + middle[0] + ". " + last);
  forms.push_back(prefix + first + " " + last);
  if (!first.empty()) forms.push_back(prefix + first[0] + ". " + last);
  forms.push_back(prefix + last);
  for (const std::string& form : forms)
    if (TextWidth(*metrics, form) <= width) return form;
  // Even the shortest form is too wide, but it is returned all the same, so the item is not left
  // without a name.
  return forms.back();
}

void FillSelectedEmployeeCombo(int mode, QComboBox* combo, const QFontMetrics* metrics) {
  const std::int64_t selected = ComboSelectedObject(combo);
  combo->clear();
  // The order is that of the filtered staff list, and id 0 marks its end.
  for (std::uint32_t id = FirstFilteredStaff(); id != 0; id = NextFilteredStaff(id))
    AddEmployee(combo, metrics, mode, id, {}, false);
  Reselect(combo, selected, false);
}

namespace {

// Adds the records that are not deleted, in table order; employer 0 takes those of every employer.
// The combo is not cleared, and the filling functions below do that themselves first.
void AddEmployeesOfTable(QComboBox* combo, const QFontMetrics* metrics, int mode,
                         std::uint32_t employer, bool leaveOutSecondContracts) {
  for (int n = 0; n < TableRecordCount(kTableStaff); ++n) {
    if (TableIsDeletedAt(kTableStaff, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    if (employer != 0 && static_cast<std::uint32_t>(
                             TableGetFieldInt(kTableStaff, id, kStaffFieldEmployer, 4)) != employer)
      continue;
    const bool second = IsSecondContractMark(StaffText(id, kStaffFieldContractKind));
    // A second contract is left out only if its main record is already in the combo. When the main
    // record was passed over, being deleted or of another employer, the second contract stays, so
    // the employee can still be chosen.
    if (second && leaveOutSecondContracts) {
      const auto mainId =
          static_cast<std::uint32_t>(TableGetFieldInt(kTableStaff, id, kStaffFieldLinkedRecord, 4));
      if (mainId != 0 && FindItemObject(combo, mainId) >= 0) continue;
    }
    AddEmployee(combo, metrics, mode, id, second ? kSecondContract : std::string_view(), false);
  }
}

}  // namespace

void FillEmployeeCombo(QComboBox* combo, const QFontMetrics* metrics, int mode,
                       std::uint32_t employer, bool leaveOutSecondContracts) {
  const std::int64_t selected = ComboSelectedObject(combo);
  combo->clear();
  AddEmployeesOfTable(combo, metrics, mode, employer, leaveOutSecondContracts);
  Reselect(combo, selected, true);
}

// Writes the names again, for instance after the combo's width has changed, without choosing the
// employees anew: the ids come from the present items, in their order.
void RefreshEmployeeComboNames(QComboBox* combo, const QFontMetrics* metrics, int mode) {
  const std::int64_t selected = ComboSelectedObject(combo);
  // The objects are copied before the combo is cleared, since the items are the only place that
  // holds them.
  std::vector<std::int64_t> objects;
  for (int i = 0; i < combo->count(); ++i) objects.push_back(ItemObject(combo, i));
  combo->clear();
  for (std::int64_t object : objects) {
    if (object == 0) continue;
    const auto id = static_cast<std::uint32_t>(object);
    // The id is looked up first, so the deleted flag is asked only of a record that the table
    // still has.
    const bool leaver = TableIndexOfId(kTableStaff, id) >= 0 && TableIsDeleted(kTableStaff, id);
    AddEmployee(combo, metrics, mode, id, leaver ? kLeaver : std::string_view(), true);
  }
  Reselect(combo, selected, false);
}

// A leaver is a record that is deleted in the present table but not in the archive of at least one
// month of the period. The present employees come first, then the leavers in the order of the
// first month that has them.
void FillEmployeeComboWithLeavers(QComboBox* combo, const QFontMetrics* metrics, int mode,
                                  std::uint32_t employer, int firstMonth, int firstYear,
                                  int lastMonth, int lastYear, int currentMonth, int currentYear,
                                  bool leaveOutSecondContracts) {
  const std::int64_t selected = ComboSelectedObject(combo);
  combo->clear();
  AddEmployeesOfTable(combo, metrics, mode, employer, leaveOutSecondContracts);

  // An invalid month or a period that ends before it begins adds no leavers; the present employees
  // are listed in either case.
  if (IsValidMonth(firstMonth, firstYear) && IsValidMonth(lastMonth, lastYear) &&
      CompareDates(1, firstMonth, firstYear, 1, lastMonth, lastYear) <= 0) {
    // Only closed months have archives.
    if (CompareDates(1, lastMonth, lastYear, 1, currentMonth, currentYear) > 0) {
      lastMonth = currentMonth;
      lastYear = currentYear;
    }
    // With 3.2025 as the current month, a last month of 5.2025 has been cut to 3.2025 and goes
    // back to 2.2025 here. A last month of 1.2025 is earlier than the current one and stays. If
    // the first month is the current one, the loop below does not run.
    if (CompareDates(1, lastMonth, lastYear, 1, currentMonth, currentYear) >= 0)
      PrevMonth(lastMonth, lastYear);

    // Gathered once, so that each archive is asked only for these ids and the whole table is not
    // gone through for every month.
    std::vector<std::uint32_t> leavers;
    for (int n = 0; n < TableRecordCount(kTableStaff); ++n)
      if (TableIsDeletedAt(kTableStaff, n)) leavers.push_back(TableRecordIdAt(kTableStaff, n));

    for (int month = firstMonth, year = firstYear;
         CompareDates(1, month, year, 1, lastMonth, lastYear) <= 0; NextMonth(month, year)) {
      const ArchivedStaff archive(month, year);
      for (std::uint32_t id : leavers) {
        // A leaver found in an earlier month is not added again, so that month's record decides
        // the suffix.
        if (FindItemObject(combo, id) >= 0) continue;
        RecordBuffer record{};
        // A record already marked as deleted in the archive belongs to someone who had left by
        // then; an earlier or later month may still add the id.
        if (!archive.Read(id, record) || RecordHasFlag(record, kRecordDeleted)) continue;
        if (employer != 0 &&
            static_cast<std::uint32_t>(GetFieldInt(record, kStaffFieldEmployer, 4)) != employer)
          continue;
        // The employer and the kind of contract come from the archived record, as they were in
        // that month, while `AddEmployee` takes the name from the present table.
        const bool second = IsSecondContractMark(GetFieldText(record, kStaffFieldContractKind));
        // Unlike in `AddEmployeesOfTable`, the main record is not looked for: with this option a
        // leaver's second contract is left out in any case.
        if (second && leaveOutSecondContracts) continue;
        AddEmployee(combo, metrics, mode, id, second ? kSecondContractLeaver : kLeaver, true);
      }
    }
  }
  Reselect(combo, selected, true);
}

// ---- months --------------------------------------------------------------------

void FillMonthCombo(QComboBox* combo, int firstMonth, int firstYear, int lastMonth, int lastYear) {
  combo->clear();
  if (IsValidMonth(firstMonth, firstYear) && IsValidMonth(lastMonth, lastYear))
    for (int month = firstMonth, year = firstYear;
         CompareDates(1, month, year, 1, lastMonth, lastYear) <= 0; NextMonth(month, year))
      AddItem(combo, MonthText(month, year), std::int64_t(year) * 256 + month);
  combo->setCurrentIndex(-1);
}

// Takes apart the number made by `FillMonthCombo`: 518403 & 0xFF is 3 and 518403 >> 8 is 2025. It
// fits only combos whose factor is 256. With no selection or an impossible month both results are
// 0.
bool GetComboMonth(const QComboBox* combo, int& month, int& year) {
  const std::int64_t object = ComboSelectedObject(combo);
  month = int(object & 0xFF);
  year = int(object >> 8);
  if (object != 0 && IsValidMonth(month, year)) return true;
  month = year = 0;
  return false;
}

bool FindOldestArchivedMonth(int& month, int& year) {
  month = year = 0;
  std::error_code ec;
  // A missing or unreadable folder sets the error code, which ends the loop at once, and the
  // function returns false with month and year 0.
  const std::filesystem::path folder = FindDataFile(GetProgramFolder(), "Archives");
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // P_mm_yy.dat, whatever the case of its letters.
    std::string lower = name;
    LowerCaseText(lower);
    if (!lower.starts_with("p_") || !lower.ends_with(".dat")) continue;
    // In "P_03_25.dat" the second underscore is at 4, so the month is read from 2 and the year
    // from 5. The length check makes sure that two characters follow the underscore.
    const std::size_t second = name.find('_', 2);
    if (second == std::string::npos || second + 3 > name.size()) continue;
    const auto m = ParseInt64(name.substr(2, 2));
    const auto y = ParseInt64(name.substr(second + 1, 2));
    // The two digits of the year count from 2000, so "25" is 2025. A name whose parts are not
    // numbers or give no real month is ignored.
    if (!m || !y || !IsValidMonth(int(*m), 2000 + int(*y))) continue;
    const int candidateMonth = int(*m), candidateYear = 2000 + int(*y);
    // A directory is read in no particular order, so each name is compared with the oldest so far;
    // year 0 means that none was found yet.
    if (year == 0 || CompareDates(1, candidateMonth, candidateYear, 1, month, year) < 0) {
      month = candidateMonth;
      year = candidateYear;
    }
  }
  return year != 0;
}

void InsertComboItemSorted(QComboBox* combo, std::string_view text, std::int64_t object) {
  const int selected = combo->currentIndex();
  int index = 0;
  // The objects are compared as unsigned numbers, and an equal one is passed, so a new item goes
  // after those with the same object. The items already there have to be in ascending order.
  while (index < combo->count() &&
         static_cast<std::uint64_t>(ItemObject(combo, index)) <= static_cast<std::uint64_t>(object))
    ++index;
  InsertItem(combo, index, text, object);
  // Qt may select an item inserted into an empty combo, so a combo that had no selection is set
  // back to none.
  if (selected < 0) combo->setCurrentIndex(-1);
}

// The combo is not cleared: the months are merged with the items already in it. `factor` is what
// the year is multiplied by in the object, so with 100 the month 3.2025 becomes 202503.
void FillArchivedMonthsCombo(QComboBox* combo, int month, int year, int factor) {
  int oldestMonth = 0, oldestYear = 0;
  if (FindOldestArchivedMonth(oldestMonth, oldestYear) &&
      CompareDates(1, oldestMonth, oldestYear, 1, month, year) <= 0) {
    for (int m = oldestMonth, y = oldestYear; CompareDates(1, m, y, 1, month, year) <= 0;
         NextMonth(m, y))
      InsertComboItemSorted(combo, MonthText(m, y), std::int64_t(y) * factor + m);
    return;
  }
  // Without archives, or when the oldest is later than the given month, the given month is the
  // only one added.
  InsertComboItemSorted(combo, MonthText(month, year), std::int64_t(year) * factor + month);
}

// ---- employers and divisions ---------------------------------------------------

void FillEmployerCombo(QComboBox* combo, bool withDash) {
  combo->clear();
  if (withDash) AddItem(combo, "-", 0);
  for (int n = 0; n < TableRecordCount(kTableEmployers); ++n) {
    if (TableIsDeletedAt(kTableEmployers, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableEmployers, n);
    std::array<char, 256> buffer{};
    std::string name(buffer.data(),
                     TableGetFieldString(kTableEmployers, id, kEmployerFieldName, buffer));
    TrimSpaces(name);
    AddItem(combo, name, id);
  }
  combo->setCurrentIndex(-1);
  // Two items are the dash and a single employer. There is nothing to choose then, so the dash
  // goes and the employer is selected. In other cases nothing is selected.
  if (withDash && combo->count() == 2) {
    combo->removeItem(0);
    combo->setCurrentIndex(0);
  }
}

void FillDivisionCheckList(QListWidget* list, std::uint32_t employer, bool withDash) {
  list->clear();
  if (withDash) AddItem(list, "-", 0);
  // Without an employer no divisions are listed, and only the dash remains if it was asked for.
  if (employer != 0) {
    for (int n = 0; n < TableRecordCount(kTableDivisions); ++n) {
      if (TableIsDeletedAt(kTableDivisions, n)) continue;
      const std::uint32_t id = TableRecordIdAt(kTableDivisions, n);
      if (static_cast<std::uint32_t>(
              TableGetFieldInt(kTableDivisions, id, kDivisionFieldEmployer, 4)) != employer)
        continue;
      std::array<char, 256> buffer{};
      AddItem(list,
              std::string_view(buffer.data(), TableGetFieldString(kTableDivisions, id,
                                                                  kDivisionFieldName, buffer)),
              id);
    }
  }
  for (int i = 0; i < list->count(); ++i) {
    list->item(i)->setFlags(list->item(i)->flags() | Qt::ItemIsUserCheckable);
    // Qt draws the check box only for an item that has a check state, so it is set explicitly, for
    // the dash too.
    list->item(i)->setCheckState(Qt::Unchecked);
  }
}

// ---- drives --------------------------------------------------------------------

std::filesystem::path& MountTablePath() {
  // Returned by reference, so a caller can set another path, which the next reading of the drives
  // then uses.
  static std::filesystem::path path = "/proc/self/mounts";
  return path;
}

std::vector<std::filesystem::path>& RemovableMediaFolders() {
  static std::vector<std::filesystem::path> folders = {"/media", "/run/media"};
  return folders;
}

// A drive counts as removable by where it is mounted, below one of `RemovableMediaFolders`, and
// not by its hardware.
std::vector<std::filesystem::path> RemovableDriveRoots() {
  std::vector<std::filesystem::path> roots = ReadMountedDrives();
  std::erase_if(roots, [](const std::filesystem::path& root) { return !IsRemovableRoot(root); });
  return roots;
}

void FillDriveCombo(QComboBox* combo, std::string_view suffix) {
  const std::int64_t selected = ComboSelectedObject(combo);
  combo->clear();
  // The user's home folder comes first: the root of the first file system
  // is seldom a folder a user may write.
  std::vector<std::filesystem::path> roots;
  const std::filesystem::path home = QDir::homePath().toStdString();
  // Normalised so that it compares equal to the same folder in the mount table, which is then not
  // added a second time.
  if (!home.empty()) roots.push_back(home.lexically_normal());
  for (const std::filesystem::path& root : ReadMountedDrives())
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  for (const std::filesystem::path& root : roots) {
    std::string text = PathToCp1251(root);
    // The root "/" already ends in a slash and is not given a second one; "/media/disk" becomes
    // "/media/disk/".
    if (text.back() != '/') text += '/';
    AddItem(combo, text + std::string(suffix), DriveNumber(root));
  }
  const int index = selected != 0 ? FindItemObject(combo, selected) : -1;
  // When the drive chosen before is gone, the first item takes its place, which is the home folder
  // if there is one.
  combo->setCurrentIndex(index >= 0 ? index : combo->count() > 0 ? 0 : -1);
}

std::filesystem::path DriveRoot(std::int64_t object) {
  const auto& drives = KnownDrives();
  // A number is valid from 1 to the count of known drives. Others, 0 among them, give an empty
  // path, which `IsRemovableDrive` then finds under no folder.
  return object >= 1 && object <= std::int64_t(drives.size()) ? drives[std::size_t(object - 1)]
                                                              : std::filesystem::path();
}

bool IsRemovableDrive(std::int64_t object) {
  return IsRemovableRoot(DriveRoot(object));
}

void SelectRemovableDrive(QComboBox* combo) {
  if (combo->count() == 0) return;
  // Searched from the end, so of several removable drives the one listed last is chosen. With none
  // the first item is selected.
  for (int i = combo->count() - 1; i >= 0; --i) {
    if (IsRemovableDrive(ItemObject(combo, i))) {
      combo->setCurrentIndex(i);
      return;
    }
  }
  combo->setCurrentIndex(0);
}

// ---- currency ------------------------------------------------------------------

void ShowCurrencyCaption(QLabel* panel, bool euro) {
  panel->setText(euro ? "EUR" : "BGN");
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, euro ? QColor(0, 255, 0) : QColor(255, 255, 0));
  panel->setPalette(palette);
  // A label paints its Window colour only when it fills its own background.
  panel->setAutoFillBackground(true);
}

// Adds to what the list holds without clearing it. Deleted records are included, so a value that
// is still stored somewhere can be shown. The empty item with object 0 comes last and stands for
// no value.
void FillLookupList(QComboBox* list, TableId tableId, FieldTag tag) {
  const int count = TableRecordCount(tableId);
  for (int n = 0; n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(tableId, n);
    std::array<char, 1024> text{};
    const std::size_t length = TableGetFieldString(tableId, id, tag, text);
    AddItem(list, std::string_view(text.data(), length), id);
  }
  AddItem(list, "", 0);
}

void FillCodedLookupList(QComboBox* list, TableId tableId, FieldTag nameTag, FieldTag codeTag,
                         std::int32_t employer) {
  const int count = TableRecordCount(tableId);
  for (int n = 0; n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(tableId, n);
    // The employer narrows divisions only, and only when it is positive; for other tables it has
    // no effect.
    if (tableId == kTableDivisions && employer > 0 &&
        TableGetFieldInt(tableId, id, kDivisionFieldEmployer, 4) != employer)
      continue;
    std::array<char, 32> code{};
    std::array<char, 256> name{};
    const std::size_t codeLength = TableGetFieldString(tableId, id, codeTag, code);
    const std::size_t nameLength = TableGetFieldString(tableId, id, nameTag, name);
    // Code and name are joined by one blank: "5" and "Sales" give "5 Sales".
    AddItem(list, std::string(code.data(), codeLength) + " " + std::string(name.data(), nameLength),
            id);
  }
  AddItem(list, "", 0);
}
