// The lifetime of the table registry's state: the registered tables (with the
// System.cfg block the first registration loads), the queue of table events
// and its receiver, the register of kept data (kept_data.h), the staff order
// and the table-sync hooks.  They are
// process-wide; one TableRegistryScope is alive while a program, a benchmark
// or a test works with tables, and its end is the one place where that state
// is taken down, in order:
//
//   1. the event receiver is detached, so nothing is posted to a window
//      that is going, and the keepers of kept data go;
//   2. the staff order is saved when it changed, and dropped;
//   3. the table-sync hooks stop;
//   4. every table is closed (nothing is saved) and the event queue emptied.
//
// The scope starts from nothing: what an earlier scope left (a test that
// failed half-way) is taken down first.  A program whose engine runs ends the
// engine's scope (payroll/engine/engine_scope.h) before this one: the
// recalculation thread reads the tables.
#pragma once

class TableRegistryScope {
 public:
  TableRegistryScope();
  ~TableRegistryScope();
  TableRegistryScope(const TableRegistryScope&) = delete;
  TableRegistryScope& operator=(const TableRegistryScope&) = delete;

  // The end, ahead of the destructor (which then does nothing more).
  void End();

 private:
  bool ended_ = false;
};
