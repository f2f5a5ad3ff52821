// The message of a table write that failed (event 9001 of a change): the
// table's file, the operation and why, once per table and operation until
// the table's next successful change.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"

class QWidget;

// The file of a table: where it was loaded from, else where it belongs by
// the program's list of tables; the table id when it is in neither.
std::string TableFileText(TableId tableId, std::span<const TableFileName> tables);

// Asks, for each table that must not be written over its damaged file,
// whether to keep the damaged file as a copy and write the table from what
// loaded; on "Yes" it does so and names the copy.  Shown after the start-up
// warning, in a run that may write its data folder.
void AskToReleaseProtectedTables(QWidget* owner, std::span<const TableFileName> tables);

// The one store of data that belong to the month a form showed them for
// (`month`, `year`: the payroll data, Payments, the lecturer hours, the
// group entry, the one-off payments' shares, the tax equalisation).  The
// folder's write (DataFolderWrite) is held over the check and the write, so
// a month close of another program, which takes the folder whole, either
// ended before (then the month read here is its next) or waits for the
// store.  Under it the look a whole-folder work made the program skip is
// taken again (SystemSettingsWatch::CheckFiles: the tables followed) and the
// current month read from System.cfg: when it is not the month shown, the
// user is told ("Текущият месец е променен от друга програма на ...",
// "Данните не са записани.") and nothing is written in either month: false.
// A folder the other's work keeps longer than the write waits is told so,
// false too.  Else `write` runs, and what it returns is returned.
[[nodiscard]] bool StoreInShownMonth(QWidget* owner, int month, int year,
                                     const std::function<bool()>& write);

// Numbers as a message lists them: "3, 5".
std::string JoinNumbers(std::span<const int> numbers);
// Tells that changes a form's user made were not stored because another
// program removed meanwhile the records they were of, `what` naming them
// ("Не са записани редове: 3, 5"); nothing for an empty `what`.
void TellRemovedMeanwhile(QWidget* owner, std::string_view what);
// Tells that the change a form's user made to one record or entry was not
// stored because another program removed it meanwhile.
void TellRecordRemoved(QWidget* owner);
// Tells that the change a form's user made to an item of a list was not
// stored because the item is not there as the form showed it any more
// (another program changed or removed it: ApplyShownChanges refused it).
void TellItemRefused(QWidget* owner);

// Adds a new record of a code range (first..last) whose code its dialog
// showed when it opened: the code is taken again under the writer's lock
// (TableAddCheckedRecord, TableNewCode at least `floor`) and written into
// the record's id and by `setCode` into the fields that carry it.  When
// another program took the code shown meanwhile, the user is told the code
// stored.  False when nothing was stored: every code of the range taken
// (told), a failed write (told by its event).
bool AddRecordWithNewCode(QWidget* owner, TableId tableId, RecordSpan record,
                          std::uint32_t first, std::uint32_t last, std::uint32_t floor = 0,
                          const std::function<void(RecordSpan, std::uint32_t)>& setCode = {});

class WriteFailureReporter {
 public:
  explicit WriteFailureReporter(std::span<const TableFileName> tables) : tables_(tables) {}

  // Shows the failure unless the same table and operation were told since
  // the table's last successful change.
  void Report(QWidget* owner, const TableEvent& event, TableWriteFailure why);
  // A successful change of the table: its failures may be told again.
  void Forget(TableId tableId);

 private:
  std::span<const TableFileName> tables_;
  std::vector<std::pair<TableId, std::int32_t>> reported_;
};
