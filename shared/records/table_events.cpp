#include "shared/records/table_events.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "shared/records/table_registry.h"

namespace {

struct QueuedEvent {
  TableEvent event;
  TableWriteFailure why = TableWriteFailure::Failed;
};

std::mutex g_queueMutex;
std::deque<QueuedEvent> g_queue;
std::atomic<TableEventSink*> g_sink{nullptr};

std::mutex g_syncMutex;
std::unique_ptr<std::recursive_mutex> g_syncLock;

bool Queue(const TableEvent& event, TableWriteFailure why = TableWriteFailure::Failed) {
  if (event.code == 0) return false;
  {
    std::lock_guard lock(g_queueMutex);
    g_queue.push_back({event, why});
  }
  // The notification follows the event into the queue, outside the queue's
  // lock, so a receiver that pops at once cannot deadlock.
  if (TableEventSink* sink = g_sink.load()) sink->Post();
  return true;
}

}  // namespace

void SetTableEventSink(TableEventSink* sink) {
  g_sink = sink;
}

bool PostTableEvent(std::int32_t code, std::int32_t tableId, std::int32_t argument) {
  return Queue({code, tableId, argument, 0});
}

bool PostTableError(std::int32_t tableId, std::int32_t recordId, std::int32_t failedOperation,
                    TableWriteFailure why) {
  return Queue({kEventFailure, tableId, recordId, failedOperation}, why);
}

bool PopTableEvent(TableEvent& out, TableWriteFailure* why) {
  out = {};
  if (why) *why = TableWriteFailure::Failed;
  std::lock_guard lock(g_queueMutex);
  if (g_queue.empty()) return false;
  out = g_queue.front().event;
  if (why) *why = g_queue.front().why;
  g_queue.pop_front();
  return true;
}

void FreeTableEvents() {
  std::lock_guard lock(g_queueMutex);
  g_queue.clear();
  g_queue.shrink_to_fit();
}

// ---- table-sync hooks ------------------------------------------------------

void InitTableSyncLock() {
  std::lock_guard lock(g_syncMutex);
  if (!g_syncLock) g_syncLock = std::make_unique<std::recursive_mutex>();
}

void DeleteTableSyncLock() {
  std::lock_guard lock(g_syncMutex);
  g_syncLock.reset();
}

bool TableSyncLockExists() {
  std::lock_guard lock(g_syncMutex);
  return g_syncLock != nullptr;
}

void StartTableSync(int /*serverPort*/, std::string_view /*serverHost*/) {
  InitTableSyncLock();
}

void StopTableSync() {
  DeleteTableSyncLock();
}

void SyncTableChanged() {}

void SyncTableClosed() {}

void NotifyTableChanged(std::int32_t tableId, std::string_view /*text*/) {
  // The sync layer would send the change under this id; it has no behaviour.
  [[maybe_unused]] const std::int32_t syncId = GetTableSyncId(tableId);
  SyncTableChanged();
}
