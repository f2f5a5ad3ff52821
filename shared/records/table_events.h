// Table events: every change the table accessors make is queued as a
// TableEvent, and one notification per event goes to the main window, which
// takes one event off the queue per notification.  Posting never waits for
// the window, so changes made by the background thread arrive in order.
//
// Also the table-sync hooks: an extension point that only manages its lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/records/table_ids.h"

// Event codes.
inline constexpr std::int32_t kEventSettingsLoaded = 1100;   // System.cfg loaded; table 0
inline constexpr std::int32_t kEventTableRegistered = 2001;  // argument 0, or kTableReloaded
inline constexpr std::int32_t kEventRecordAdded = 3001;
inline constexpr std::int32_t kEventRecordChanged = 3002;
inline constexpr std::int32_t kEventRecordDeleted = 3003;   // flagged deleted
inline constexpr std::int32_t kEventRecordRestored = 3004;  // deleted flag cleared
inline constexpr std::int32_t kEventRecordRemoved = 3005;
inline constexpr std::int32_t kEventColumnAdded = 4001;
inline constexpr std::int32_t kEventFailure = 9001;

// The argument of event 2001 when the table was loaded again because another
// program changed its file.
inline constexpr std::int32_t kTableReloaded = 1;

// Failed-operation codes carried by event 9001.
inline constexpr std::int32_t kFailedSettingsLoad = 1001;
inline constexpr std::int32_t kFailedAdd = 3001;
inline constexpr std::int32_t kFailedUpdate = 3002;
inline constexpr std::int32_t kFailedMarkDeleted = 3003;
inline constexpr std::int32_t kFailedRestore = 3004;
inline constexpr std::int32_t kFailedRemove = 3005;
inline constexpr std::int32_t kFailedStore = 3006;

struct TableEvent {
  std::int32_t code = 0;
  TableId tableId = kNoTable;
  std::int32_t argument = 0;         // record id or field tag
  std::int32_t failedOperation = 0;  // only in event 9001

  friend bool operator==(const TableEvent&, const TableEvent&) = default;
};
static_assert(sizeof(TableEvent) == 16);

// Why a write failed; carried beside its event 9001.
enum class TableWriteFailure : std::uint8_t {
  Failed,            // not written (no file, the file held too long, a disk error, refused)
  RecordRemoved,     // another program removed the record meanwhile
  ChangedElsewhere,  // another program changed the file over changes not yet saved
  ChangedByBoth,     // another program changed a value the writer changed too
};

// Receives one Post() per queued event; the receiver pops the events itself
// (PopTableEvent), one per Post().  Post() is called from whichever thread
// queued the event, possibly with a table's lock held: it must only schedule
// the delivery, never block or touch the tables.
class TableEventSink {
 public:
  virtual ~TableEventSink() = default;
  virtual void Post() = 0;
};

// Sets the receiver of the notifications; none (nullptr) until set.  Events
// queued while there is none stay queued without a notification.
void SetTableEventSink(TableEventSink* sink);
// Queues the event (code 0 is refused) and notifies the receiver.
[[nodiscard]] bool PostTableEvent(std::int32_t code, TableId tableId, std::int32_t argument);
// Queues event 9001; the failed operation and the reason are part of the
// event before the receiver hears of it.
[[nodiscard]] bool PostTableError(TableId tableId, std::int32_t recordId,
                                  std::int32_t failedOperation,
                                  TableWriteFailure why = TableWriteFailure::Failed);
// The oldest event, removed from the queue; false and a zeroed event when the
// queue is empty.  `why` receives the reason of a failure event.
[[nodiscard]] bool PopTableEvent(TableEvent& out, TableWriteFailure* why = nullptr);
// Empties the queue (at shut-down).
void FreeTableEvents();

// ---- table-sync hooks ------------------------------------------------------

// Creates the sync lock once; no connection is made.
void StartTableSync(int serverPort, std::string_view serverHost);
void StopTableSync();
void InitTableSyncLock();
void DeleteTableSyncLock();
bool TableSyncLockExists();
void SyncTableChanged();
void SyncTableClosed();
// Looks up the table's sync id and calls SyncTableChanged.
void NotifyTableChanged(TableId tableId, std::string_view text);
