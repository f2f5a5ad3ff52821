/*
 * Tells the user about table writes that failed or were withheld, and guards two kinds of write
 * against changes by other programs. WriteFailureReporter keeps the failures already told, so that
 * a repeated one stays quiet until Forget clears its table. StoreInShownMonth takes the folder,
 * checks the month and only then runs the caller's write. AddRecordWithNewCode picks the code
 * during the add itself and compares it afterwards with the one the dialog showed.
 */
#include "shared/ui/write_failures.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/records/system_settings.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"

namespace {

constexpr std::string_view kRecordRemoved = "Записът е премахнат от друга програма."_cp.view();
constexpr std::string_view kNotStored = "Промяната не е съхранена."_cp.view();
constexpr std::string_view kDataNotStored = "Данните не са записани."_cp.view();

// The operation of a failed write, as the user reads it.
std::string_view OperationText(std::int32_t operation) {
  // A code not listed here gets the general word for a write, so the message still names an
  // operation.
  switch (operation) {
    case kFailedAdd:
      return "добавяне на запис"_cp;
    case kFailedUpdate:
      return "промяна на запис"_cp;
    case kFailedMarkDeleted:
      return "изтриване на запис"_cp;
    case kFailedRestore:
      return "възстановяване на запис"_cp;
    case kFailedRemove:
      return "премахване на запис"_cp;
    case kFailedStore:
      return "съхраняване на запис"_cp;
    default:
      return "запис"_cp;
  }
}

// Why a write failed, as the user reads it: another program's change, or
// what the file layer met (an errno); nothing to add when neither is known.
MessageText WriteFailureText(TableWriteFailure why, int error) {
  switch (why) {
    case TableWriteFailure::RecordRemoved:
      return kRecordRemoved;
    case TableWriteFailure::ChangedElsewhere:
      return "Таблицата е променена от друга програма; заредена е отново."_cp;
    case TableWriteFailure::ChangedByBoth:
      return "Същите данни са променени междувременно от друга програма."_cp;
    default:
      return FileErrorLine(error);
  }
}

}  // namespace

std::string TableFileText(TableId tableId, std::span<const TableFileName> tables) {
  // A table can be registered without a path; it then falls through to the program's list, and
  // after that to its number.
  if (TableDataContainer* table = FindTable(tableId); table && !table->Path().empty())
    return PathToCp1251(table->Path());
  for (const TableFileName& t : tables)
    if (t.id == tableId) return PathToCp1251(ExpandDataPath(std::string("./") + t.fileName));
  return std::to_string(TableNumber(tableId));
}

void WriteFailureReporter::Report(QWidget* owner, const TableEvent& event, TableWriteFailure why) {
  // The operation is part of the key: after a failed add, a failed update of the same table is
  // still told, but a second failed add is not.
  const std::pair<TableId, std::int32_t> key{event.tableId, event.failedOperation};
  if (std::find(reported_.begin(), reported_.end(), key) != reported_.end()) return;
  // Noted before the message is shown, so the same failure arriving while it is open does not
  // bring up another.
  reported_.push_back(key);
  ShowMessageLines(
      owner, MB_OK | MB_ICONERROR, nullptr, "Грешка при запис във файла"_cp,
      TableFileText(event.tableId, tables_),
      std::string("Операция: "_cp) + std::string(OperationText(event.failedOperation)) + ".",
      WriteFailureText(why, TableLastWriteError(event.tableId)), kNotStored);
}

void WriteFailureReporter::Forget(TableId tableId) {
  // Drops the table's entries for every operation, whichever one succeeded.
  std::erase_if(reported_, [&](const auto& f) { return f.first == tableId; });
}

void AskToReleaseProtectedTables(QWidget* owner, std::span<const TableFileName> tables) {
  for (const TableId tableId : GetWriteProtectedTables()) {
    TableDataContainer* table = FindTable(tableId);
    if (!table) continue;
    // "No" is the default button, so pressing Enter without reading does not replace the damaged
    // file.
    const int answer =
        ShowMessageLines(owner, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, nullptr,
                         std::string("Файлът е повреден и таблицата не се записва в него:"_cp),
                         TableFileText(tableId, tables), table->WriteProtectionReason(),
                         "Да се запази ли повреденият файл като копие и таблицата да се запише"_cp,
                         "от заредените данни?"_cp);
    // Any other answer leaves this table protected and goes on to the next.
    if (answer != IDYES) continue;
    if (!TableReleaseWriteProtection(tableId)) {
      ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr,
                       "Таблицата не може да бъде записана:"_cp,
                       TableFileText(tableId, tables), "Файлът остава непроменен."_cp);
      continue;
    }
    // Reached only after a successful release, when there is a copy to name.
    ShowMessageLines(owner, MB_OK | MB_ICONINFORMATION, nullptr,
                     "Повреденият файл е запазен като"_cp, PathToCp1251(table->BackupPath()));
  }
}

bool StoreInShownMonth(QWidget* owner, int month, int year, const std::function<bool()>& write) {
  // Held until the function returns, so it also covers write(). Released earlier, it would let
  // another program change the month between the check and the write.
  const DataFolderWrite held(GetSystemSettingsPath());
  if (!held) {
    // An empty text means the refusal is not explained by another program's folder work, so the
    // plain file error is shown instead.
    const std::string why = FolderWorkText(LastFileError());
    if (why.empty()) ShowFileWriteError(owner, GetSystemSettingsPath());
    else ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr, why, kDataNotStored);
    return false;
  }
  SystemSettingsWatch::CheckFiles();
  // The file's month, whatever this program took of it so far.
  const std::optional<SystemSettings> file = ReadSystemSettingsFile(GetSystemSettingsPath());
  // The file decides when it could be read and differs: with month 5 shown and 6 in the file,
  // `moved` is the file's settings and nothing is written. The same month of another year differs
  // too. When the file is unreadable or agrees, CurrentMonthMovedFrom has the last word.
  const std::optional<SystemSettings> moved =
      file && (file->CurrentMonth() != month || file->CurrentYear() != year)
          ? file
          : CurrentMonthMovedFrom(month, year);
  if (moved) {
    (void)FollowSystemSettingsFile();
    ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr, CurrentMonthMovedText(*moved),
                     kDataNotStored);
    return false;
  }
  return write();
}

std::string JoinNumbers(std::span<const int> numbers) {
  std::string text;
  // The separator is left out only while the text is still empty, so no comma leads or trails, and
  // an empty list gives an empty string.
  for (const int n : numbers) text += (text.empty() ? "" : ", ") + std::to_string(n);
  return text;
}

void TellRemovedMeanwhile(QWidget* owner, std::string_view what) {
  if (what.empty()) return;
  ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr, what,
                   "Записите им са премахнати от друга програма."_cp);
}

void TellRecordRemoved(QWidget* owner) {
  ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, kRecordRemoved, kNotStored);
}

void TellItemRefused(QWidget* owner) {
  ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr,
                   "Записът е променен или премахнат от друга програма."_cp, kNotStored);
}

bool AddRecordWithNewCode(QWidget* owner, TableId tableId, RecordSpan record,
                          std::uint32_t first, std::uint32_t last, std::uint32_t floor,
                          const std::function<void(RecordSpan, std::uint32_t)>& setCode) {
  // Read before the add, because the callback below may put another code into the record.
  const std::uint32_t shown = GetRecordId(record);
  // The callback picks the code as part of the add, not from what the dialog saw. If the dialog
  // showed 12 and another program has taken it, TableNewCode may give 13, which is then stored and
  // named in the last message. A code of 0 means none is free, and returning false stops the add.
  const CheckedWrite added = TableAddCheckedRecord(tableId, record, [&](RecordSpan r) {
    const std::uint32_t code = TableNewCode(tableId, first, last, floor);
    if (code == 0) return false;
    SetRecordId(code, r);
    // setCode is empty by default, and calling an empty std::function would throw.
    if (setCode) setCode(r, code);
    return true;
  });
  if (added == CheckedWrite::Refused) {
    ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, "Записът не е добавен:"_cp,
                     std::string("кодовете от "_cp.view()) + std::to_string(first) + std::string(" до "_cp.view()) +
                         std::to_string(last) + std::string(" са заети."_cp.view()));
    return false;
  }
  // Other failures return without a message from here; only the refusal above is explained in this
  // function.
  if (added != CheckedWrite::Written) return false;
  const std::uint32_t stored = GetRecordId(record);
  if (stored != shown)
    ShowMessageLines(owner, MB_OK | MB_ICONINFORMATION, nullptr,
                     std::string("Кодът "_cp.view()) + std::to_string(shown) +
                         std::string(" е зает междувременно от друга програма."_cp.view()),
                     std::string("Записът е съхранен с код "_cp.view()) + std::to_string(stored) + ".");
  return true;
}
