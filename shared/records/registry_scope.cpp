#include "shared/records/registry_scope.h"

#include "shared/core/memory.h"
#include "shared/records/kept_data.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"

namespace {

void TakeDown() {
  // The large buffers of the tables and of the kept data go back to the
  // kept buffers as they are let go; taken down as kept-buffers work, they
  // are freed at its end, unless other such work goes on (memory.h).
  BeginKeptBuffersWork();
  SetTableEventSink(nullptr);
  ForgetAllKeptData();
  FreeStaffIndex();
  StopTableSync();
  CloseAllTables();
  EndKeptBuffersWork();
}

}  // namespace

TableRegistryScope::TableRegistryScope() {
  TakeDown();
}

TableRegistryScope::~TableRegistryScope() {
  End();
}

void TableRegistryScope::End() {
  if (ended_) return;
  ended_ = true;
  TakeDown();
}
