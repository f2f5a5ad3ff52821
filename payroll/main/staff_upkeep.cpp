#include "payroll/main/staff_upkeep.h"

#include <ctime>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "payroll/engine/money.h"
#include "payroll/engine/working_days.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/builtin_columns.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "shared/values/texts.h"

namespace {

bool IsOrphan(std::uint32_t id, const std::unordered_set<std::uint32_t>& staff) {
  return id == 0 || !staff.contains(id);
}

std::filesystem::path OrphansPathFor(const std::filesystem::path& table) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string stamp =
      StrPrintf("%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  std::filesystem::path path = table;
  path.replace_filename(table.stem().string() + ".orphans-" + stamp + ".dat");
  for (int n = 2; std::filesystem::exists(path); ++n)
    path.replace_filename(table.stem().string() + ".orphans-" + stamp + "-" + std::to_string(n) +
                          ".dat");
  return path;
}

// Writes the orphans of the table, and nothing else, to a file of the same
// columns; false when they could not be kept.
bool KeepOrphans(TableDataContainer& table, const std::unordered_set<std::uint32_t>& staff,
                 const std::filesystem::path& target) {
  if (!table.SaveTo(target)) return false;
  TableDataContainer orphans;
  if (!orphans.Open(target)) return false;
  for (int n = orphans.GetRecordCount() - 1; n >= 0; --n)
    if (!IsOrphan(orphans.GetRecordIdAt(n), staff)) (void)orphans.RemoveAt(n, false);  // in memory
  return orphans.Save();
}

}  // namespace

bool StaffTableIsSound() {
  TableDataContainer* staff = FindTable(kTableStaff);
  if (!staff) return false;
  std::lock_guard lock(staff->Mutex());
  return !staff->Path().empty() && !staff->IsWriteProtected() && staff->BackupPath().empty() &&
         staff->GetRecordCount() > 0;
}

int PurgeOrphanRecords(TableId tableId) {
  TableDataContainer* table = FindTable(tableId);
  if (!table || !StaffTableIsSound()) return 0;
  std::unordered_set<std::uint32_t> staff;
  {
    TableDataContainer* staffTable = FindTable(kTableStaff);
    std::lock_guard lock(staffTable->Mutex());
    for (int n = 0; n < staffTable->GetRecordCount(); ++n)
      staff.insert(staffTable->GetRecordIdAt(n));
  }
  std::lock_guard lock(table->Mutex());
  int orphans = 0;
  for (int n = 0; n < table->GetRecordCount(); ++n)
    if (IsOrphan(table->GetRecordIdAt(n), staff)) ++orphans;
  if (orphans == 0 || table->Path().empty() || table->IsWriteProtected()) return 0;

  const std::filesystem::path target = OrphansPathFor(table->Path());
  if (!KeepOrphans(*table, staff, target)) {
    (void)DeleteFileRetry(target);  // at worst a partial copy stays beside the table
    return 0;
  }
  for (int n = 0; n < table->GetRecordCount();) {
    if (IsOrphan(table->GetRecordIdAt(n), staff))
      (void)table->RemoveAt(n, false);  // in memory
    else
      ++n;
  }
  // The orphans are kept beside the table; should this save fail, the
  // table's next save leaves them out (its file is out of step).
  (void)table->Save();
  return orphans;
}

void FlushTable(TableId tableId) {
  TableDataContainer* table = FindTable(tableId);
  if (!table) return;
  std::lock_guard lock(table->Mutex());
  // A save that fails here is done by the table's next save, which finds its
  // file out of step.
  if (table->RemoveDuplicateIds()) (void)table->Save();
  if (table->SortById()) (void)table->Save();
}

void NormaliseStaffSalaries() {
  // A table kept off its damaged file is left as it loaded.
  if (!TableWritable(kTableStaff)) return;
  RecordBuffer record{};
  const int count = TableRecordCount(kTableStaff);
  // The changed records are written a few hundred at a time, each batch
  // with one hold of the file.
  constexpr int kRecordsPerWrite = 256;
  std::optional<TableWriteBatch> batch;
  for (int n = 0; n < count; ++n) {
    if (n % kRecordsPerWrite == 0) {
      batch.reset();
      batch.emplace(std::initializer_list<TableId>{kTableStaff});
    }
    record.fill(0);
    if (!TableReadRecord(kTableStaff, TableRecordIdAt(kTableStaff, n), record)) continue;
    const RecordBuffer read = record;
    bool changed = NormaliseStaffCodes(record, kRecordBufferSize);
    if (GetFieldText(record, kStaffFieldSalaryWithBonus).empty()) {
      double salary = RoundMoney(TextToNumber(GetFieldText(record, kStaffFieldSalary)));
      const double percent =
          GetSeniorityBonusPercent(record, kStaffFieldSpecialityService,
                                   kStaffFieldSeniorityMinYears, kStaffFieldSeniorityPercent);
      if (percent > 0) salary += RoundMoney(salary * percent * 0.01);
      SetFieldText(record, kStaffFieldSalaryWithBonus,
                   FormatNumberByType(ValueType::CURRENCY, salary), kRecordBufferSize);
      changed = true;
    }
    if (changed) (void)TableUpdateRecord(kTableStaff, read, record);
  }
}
