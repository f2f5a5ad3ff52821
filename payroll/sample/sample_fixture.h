// The sample company as a running data folder for tests: written, its
// tables registered in the program's order, the engine started for the
// month and the side files opened.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/extra_payments.h"
#include "payroll/engine/payslip.h"
#include "payroll/engine/recalc.h"
#include "payroll/sample/sample_company.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/staff_absence_files.h"
#include "shared/records/codec.h"
#include "shared/records/registry_scope.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"

// The tables of the data folder registered in the program's order, the
// engine started for the month and the side files opened, for the object's
// lifetime.
class SampleTables {
 public:
  SampleTables(int month, int year) : ok_(OpenSampleFolder(month, year)) {}
  SampleTables(const SampleTables&) = delete;
  SampleTables& operator=(const SampleTables&) = delete;

  bool ok() const { return ok_; }

  // RecalcEmployeeMonth of every employee in table order.
  static void RecalcAll(int month, int year) {
    for (int n = 0; n < TableRecordCount(kTableStaff); ++n)
      RecalcEmployeeMonth(TableRecordIdAt(kTableStaff, n), month, year, false);
  }

 private:
  // The engine ends before the tables it reads.
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
  bool ok_ = false;
};

class SampleFolder {
 public:
  // `prepare` may change the written folder before the program opens it.
  explicit SampleFolder(const SampleCompanyOptions& options,
                        const std::function<void(const std::filesystem::path&)>& prepare = {})
      : options_(options) {
    ok_ = WriteSampleCompany(options);
    if (ok_ && prepare) prepare(dir_.path());
    tables_ = std::make_unique<SampleTables>(options.month, options.year);
    ok_ = ok_ && tables_->ok();
  }
  SampleFolder(const SampleFolder&) = delete;
  SampleFolder& operator=(const SampleFolder&) = delete;

  bool ok() const { return ok_; }
  int month() const { return options_.month; }
  int year() const { return options_.year; }
  int employees() const { return options_.employees; }
  const std::filesystem::path& path() const { return dir_.path(); }

  // RecalcEmployeeMonth of every employee in table order.
  void RecalcAll() const { SampleTables::RecalcAll(month(), year()); }
  // The stored payslip; false when the employee has none.
  static bool StoredPayslip(std::uint32_t id, PayrollRecord& out) {
    RecordBuffer record{};
    if (!TableReadRecord(kTablePayslips, id, record)) return false;
    UnpackPayroll(out, record);
    return true;
  }

 private:
  ScopedDataFolder dir_;
  // No table is registered while the company is written.
  TableRegistryScope fresh_;
  SampleCompanyOptions options_;
  std::unique_ptr<SampleTables> tables_;
  bool ok_ = false;
};

// The sample company of the month as it is written for a new user.
inline SampleCompanyOptions SampleOfMonth(int month, int year) {
  SampleCompanyOptions options;
  options.month = month;
  options.year = year;
  return options;
}

// The sample company of January 2026 with December 2025 closed and archived
// (the months on both sides of the changeover to the euro).
inline SampleCompanyOptions SampleAcrossTheEuro() {
  SampleCompanyOptions options;
  options.month = 1;
  options.year = 2026;
  options.closedMonths = 1;
  return options;
}

