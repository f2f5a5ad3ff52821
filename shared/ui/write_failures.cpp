#include "shared/ui/write_failures.h"

#include <algorithm>
#include <string_view>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"

namespace {

// The operation of a failed write, as the user reads it.
std::string_view OperationText(std::int32_t operation) {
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
      return "Записът е премахнат от друга програма."_cp;
    case TableWriteFailure::ChangedElsewhere:
      return "Таблицата е променена от друга програма; заредена е отново."_cp;
    default:
      return error != 0 ? MessageText("(" + FileErrorText(error) + ")") : MessageText();
  }
}

// The file of a table: where it was loaded from, else where it belongs.
}  // namespace

std::string TableFileText(std::int32_t tableId, std::span<const TableFileName> tables) {
  if (TableDataContainer* table = FindTable(tableId); table && !table->Path().empty())
    return PathToCp1251(table->Path());
  for (const TableFileName& t : tables)
    if (t.id == tableId) return PathToCp1251(ExpandDataPath(std::string("./") + t.fileName));
  return std::to_string(tableId);
}

void WriteFailureReporter::Report(QWidget* owner, const TableEvent& event, TableWriteFailure why) {
  const std::pair<std::int32_t, std::int32_t> key{event.tableId, event.failedOperation};
  if (std::find(reported_.begin(), reported_.end(), key) != reported_.end()) return;
  reported_.push_back(key);
  ShowMessageLines(
      owner, MB_OK | MB_ICONERROR, nullptr, "Грешка при запис във файла"_cp,
      TableFileText(event.tableId, tables_),
      std::string("Операция: "_cp) + std::string(OperationText(event.failedOperation)) + ".",
      WriteFailureText(why, TableLastWriteError(event.tableId)), "Промяната не е съхранена."_cp);
}

void WriteFailureReporter::Forget(std::int32_t tableId) {
  std::erase_if(reported_, [&](const auto& f) { return f.first == tableId; });
}
