// A data folder for the leave tests: the payment kinds, staff and AbsDays.dat
// records written in code and registered, the absences in Absences.stdf, the
// company calendar of plain weeks.  Everything the leave modules hold is
// freed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <vector>

#include "personnel/leave/leave_days.h"
#include "personnel/leave/leave_files.h"
#include "platform/codepage.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/absence_days_fields.h"
#include "shared/records/payments_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/laid_out_absences.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

inline AbsenceItem Absence(int kind, CalendarDate first, CalendarDate last, int restLastYear = 0,
                           int mark = 0) {
  AbsenceItem item;
  item.SetKind(kind);
  item.SetFirst(first);
  item.SetLast(last);
  item.restLastYear = std::uint8_t(restLastYear);
  item.leftOut = std::uint8_t(mark);
  return item;
}

// A payment kind of class 2 with its leave rules: field 15 the start, then
// flags "Да" for fields 17 and 18 (empty: absent).
inline TestRecord LeaveKind(std::uint32_t id, std::string_view start = {},
                            std::string_view yearlyDays = {}, bool accumulates = false,
                            bool individual = false) {
  TestRecord r(id);
  r.Text(kKindFieldClass, "2").Text(kKindFieldShortName, "Вид"_cp);
  r.Text(kKindFieldInLeaveBalances, "Да"_cp);
  if (!start.empty()) r.Text(kKindFieldLeaveYearStart, start);
  if (!yearlyDays.empty()) r.Text(kKindFieldYearlyDays, yearlyDays);
  if (accumulates) r.Text(kKindFieldAccumulates, "Да"_cp);
  if (individual) r.Text(kKindFieldIndividual, "Да"_cp);
  return r;
}

inline std::vector<std::uint8_t> EntryBytes(const LeaveDaysEntry& e) {
  std::array<std::uint8_t, kLeaveDaysEntrySize> bytes{};
  StoreLeaveDaysEntry(e, bytes);
  return {bytes.begin(), bytes.end()};
}

// An AbsDays.dat record with the entries in fields 101, 102, ...
inline TestRecord AbsDaysRecord(std::uint32_t employee,
                                std::initializer_list<LeaveDaysEntry> entries) {
  TestRecord r(employee);
  int n = 0;
  for (const LeaveDaysEntry& e : entries) r.Raw(kAbsDaysFieldFirstEntry + n++, EntryBytes(e));
  return r;
}

// The entries of a stored record of AbsDays.dat.
inline std::vector<LeaveDaysEntry> StoredEntries(std::uint32_t employee) {
  RecordBuffer record{};
  if (!TableReadRecord(kTableAbsenceDays, employee, record)) return {};
  std::array<LeaveDaysEntry, kMaxLeaveDaysEntries> entries{};
  const int n = ReadLeaveDaysEntries(entries, record);
  return {entries.begin(), entries.begin() + n};
}

class LeaveDataTest : public ::testing::Test {
 protected:
  ~LeaveDataTest() override {
    CloseAbsencesTable();
    FreeWorkCalendar();
    FreeOldYearsRests();
    FreeStaffDueDays();
    SetLeaveClockYear({});
  }

  // Writes the three record files and registers them, then opens the
  // absences.
  void Start() {
    const auto write = [this](const char* name, const std::vector<TestRecord>& records) {
      RecordFileBuilder builder;
      for (const TestRecord& r : records) builder.Add(r);
      builder.WriteTo(dir / name);
    };
    write("Payments.dat", kinds);
    write("Staff.dat", staff);
    write("AbsDays.dat", absDays);
    ASSERT_TRUE(RegisterTable(kTablePaymentKinds, "./Payments.dat"));
    ASSERT_TRUE(RegisterTable(kTableAbsenceDays, "./AbsDays.dat"));
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
    WriteFileText(dir / "Absences.stdf", "");
    OpenAbsencesTable();
    // The events of the registrations are not the tests' concern.
    TableEvent event;
    while (PopTableEvent(event)) {
    }
  }
  void SetAbsences(std::uint32_t employee, std::initializer_list<AbsenceItem> items) {
    ASSERT_TRUE(LayOutAbsences(employee, std::vector<AbsenceItem>(items)));
  }
  // An employee record hired on the date ("dd.mm.yyyy"; empty: none).
  void AddEmployee(std::uint32_t id, std::string_view hired = {}) {
    TestRecord r(id);
    r.Text(kStaffFieldNumber, "1");
    if (!hired.empty()) r.Text(kStaffFieldHireDate, hired);
    staff.push_back(r);
  }

  ScopedDataFolder dir;
  TableRegistryScope tables;
  std::vector<TestRecord> kinds, staff, absDays;
};
