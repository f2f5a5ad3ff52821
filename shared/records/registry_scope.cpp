#include "shared/records/registry_scope.h"

#include "shared/records/kept_data.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"

namespace {

void TakeDown() {
  SetTableEventSink(nullptr);
  ForgetAllKeptData();
  FreeStaffIndex();
  StopTableSync();
  CloseAllTables();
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
