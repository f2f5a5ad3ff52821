#include "shared/records/table_registry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/records/kept_data.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_events.h"

const std::array<TableFileName, 35> kSalariesTables = {{
    {kTableProfessions, "Proffs.dat"},
    {kTableDivisions, "Division.dat"},
    {kTablePositions, "Position.dat"},
    {kTableEducation, "Educate.dat"},
    {kTableSexes, "Sex.dat"},
    {kTableRecapGroups, "BalanceGroups.dat"},
    {kTableContracts, "Contract.dat"},
    {kTableRegions, "Regions.dat"},
    {kTableDocumentTemplates, "SmallDoc.dat"},
    {kTableAbsenceDays, "AbsDays.dat"},
    {kTableLists, "Lists.dat"},
    {kTableInsuredKinds, "NiiTypes.dat"},
    {kTableProfessionClasses, "NCProff.dat"},
    {kTableDegrees, "Degrees.dat"},
    {kTableEconomicActivities, "NCEcAct.dat"},
    {kTableCalendar, "Calendar.dat"},
    {kTableSpecialities, "SpecLst.dat"},
    {kTableCarriers, "Carriers.dat"},
    {kTableEmployers, "Employer.dat"},
    {kTableRepresentatives, "Representatives.dat"},
    {kTablePaymentKinds, "Payments.dat"},
    {kTableTaxMonthly, "TaxTbl1.dat"},
    {kTableTaxAnnual, "TaxTbl2.dat"},
    {kTableMinSal, "MinSal.dat"},
    {kTableBaseSums, "BasSum1.dat"},
    {kTablePayslips, "Payroll.dat"},
    {kTablePayrollData, "SalData.dat"},
    {kTableRecapCorrections, "BCorrs.dat"},
    {kTablePostedCorrections, "PCorrs.dat"},
    {kTableBankData, "BankData.dat"},
    {kTableBanks, "Banks.dat"},
    {kTableCategories, "Category.dat"},
    {kTableDeclarationData, "NOIData.dat"},
    {kTableUsers, "Users.dat"},
    {kTableStaff, "Staff.dat"},
}};

const std::array<TableFileName, 29> kStaffTables = {{
    {kTableProfessions, "Proffs.dat"},
    {kTableInsuredKinds, "NiiTypes.dat"},
    {kTableDivisions, "Division.dat"},
    {kTablePositions, "Position.dat"},
    {kTableEducation, "Educate.dat"},
    {kTableSexes, "Sex.dat"},
    {kTableContractTypes, "CntrType.dat"},
    {kTableFireReasons, "FireReasons.dat"},
    {kTableRegions, "Regions.dat"},
    {kTableDocumentTemplates, "SmallDoc.dat"},
    {kTablePaymentKinds, "Payments.dat"},
    {kTableOldAbsences, "Absenses.dat"},
    {kTableAbsenceDays, "AbsDays.dat"},
    {kTableAbsenceDocuments, "AbsDocs.dat"},
    {kTableLists, "Lists.dat"},
    {kTableDegrees, "Degrees.dat"},
    {kTableEconomicActivities, "NCEcAct.dat"},
    {kTableCalendar, "Calendar.dat"},
    {kTableSpecialities, "SpecList.dat"},
    {kTableCarriers, "Carriers.dat"},
    {kTableRepresentatives, "Representatives.dat"},
    {kTableEmployers, "Employer.dat"},
    {kTableCategories, "Category.dat"},
    {kTableContracts, "Contract.dat"},
    {kTableAnnexes, "Annex.dat"},
    {kTableUsers, "Users.dat"},
    {kTablePayrollData, "SalData.dat"},
    {kTableBanks, "Banks.dat"},
    {kTableStaff, "Staff.dat"},
}};

namespace {

struct RegistryEntry {
  TableId tableId = kNoTable;
  std::int32_t syncId = 0;
  std::unique_ptr<TableDataContainer> container;
  std::string path;   // as given at registration
  int readError = 0;  // the file exists but could not be read (an errno)
};

std::shared_mutex g_registryMutex;
std::vector<RegistryEntry> g_registry;
// Moves on, under the registry's lock, whenever a table is registered or the
// tables are closed: what a thread found before is looked up again.
std::atomic<std::uint64_t> g_registryGeneration{1};

// The tables this thread found in the registry as it stood at `generation`.
struct FoundTables {
  std::uint64_t generation = 0;
  std::vector<std::pair<TableId, TableDataContainer*>> tables;
};
thread_local FoundTables t_found;

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

// Each element of a relative path ("a\b/c") found without regard to case
// below the folder; an element that does not exist keeps its spelling.
std::filesystem::path ResolveBelow(std::filesystem::path folder, std::string_view relative) {
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !IsSeparator(relative[end])) ++end;
    const std::string_view element = relative.substr(start, end - start);
    if (!element.empty() && element != ".") folder = FindDataFile(folder, element);
    start = end + 1;
  }
  return folder;
}

const TemplateTable kTemplateTables[] = {
    {"ОД"_cp, kTableStaff, "Staff.dat", "Общи данни"_cp},
    {"ТД"_cp, kTableContracts, "Contract.dat", "Трудов договор"_cp},
    {"ДС"_cp, kTableAnnexes, "Annex.dat", "Доп. споразумение"_cp},
    {"РАБ"_cp, kTableEmployers, "Employer.dat", "Работодател"_cp},
    {"ПР"_cp, kTableCarriers, "Carriers.dat", "Приносител"_cp},
    {"ПРЕД"_cp, kTableRepresentatives, "Representatives.dat", "Представляващ"_cp},
};

}  // namespace

// ---- registry ----------------------------------------------------------------

bool RegisterTable(TableId tableId, std::string_view path) {
  bool first = false;
  {
    std::shared_lock lock(g_registryMutex);
    first = g_registry.empty();
  }
  if (first) (void)LoadSystemSettings();  // a failure is event 9001
  if (tableId == kNoTable || path.empty()) return false;

  TableDataContainer* container = nullptr;
  {
    std::unique_lock lock(g_registryMutex);
    for (const auto& entry : g_registry)
      if (entry.tableId == tableId || EqualNoCase(entry.path, path)) return false;
    RegistryEntry entry;
    entry.tableId = tableId;
    entry.syncId = TableNumber(tableId);
    entry.container = std::make_unique<TableDataContainer>();
    entry.path = std::string(path);
    container = entry.container.get();
    g_registry.push_back(std::move(entry));
    ++g_registryGeneration;
  }
  container->SetRecordLayout(RecordLayoutOf(tableId));
  // A write that finds the file changed by another program loads it again
  // and tells the program before its own event.
  // What is kept from the table is marked to be built again.
  container->SetReloadHook([tableId] {
    KeptTableReloaded(tableId);
    (void)PostTableEvent(kEventTableRegistered, tableId, kTableReloaded);
  });
  // A changed file it could not read is the register's fault until it is
  // read again.
  container->SetReadFaultHook([tableId](const std::filesystem::path& file, int error) {
    KeptTableReadFault(tableId, file, error);
  });
  // A missing file leaves the table empty; a damaged one is logged and
  // protected; one that cannot be read keeps its reason for the program.
  const std::filesystem::path file = ExpandDataPath(path);
  ClearFileError();
  if (!container->Open(file) && !container->IsWriteProtected() && FileExists(file)) {
    const int error = LastFileError() != 0 ? LastFileError() : EIO;
    std::unique_lock lock(g_registryMutex);
    for (auto& entry : g_registry)
      if (entry.tableId == tableId) entry.readError = error;
  }
  (void)PostTableEvent(kEventTableRegistered, tableId, 0);
  return true;
}

bool TableWritable(TableId tableId) {
  const TableDataContainer* table = FindTable(tableId);
  return table && !table->IsWriteProtected();
}

TableDataContainer* FindTable(TableId tableId) {
  FoundTables& found = t_found;
  if (found.generation == g_registryGeneration)
    for (const auto& [id, container] : found.tables)
      if (id == tableId) return container;
  std::shared_lock lock(g_registryMutex);
  if (found.generation != g_registryGeneration) {
    found.tables.clear();
    found.generation = g_registryGeneration;
  }
  TableDataContainer* container = nullptr;
  for (const auto& entry : g_registry) {
    if (entry.tableId == tableId) {
      container = entry.container.get();
      break;
    }
  }
  found.tables.emplace_back(tableId, container);
  return container;
}

void CloseAllTables() {
  FreeTableEvents();
  std::unique_lock lock(g_registryMutex);
  ++g_registryGeneration;
  int closed = 0;
  for (auto& entry : g_registry) {
    entry.container.reset();
    SyncTableClosed();
    if (++closed % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_registry.clear();
}

int FollowTableFiles() {
  // While another program works on the whole folder its files are in flux:
  // they are followed at the first look after it.
  const DataFolderLook steady(GetProgramFolder());
  if (!steady) return 0;
  // The tables' locks are taken after the registry's is released.
  std::vector<TableDataContainer*> tables;
  {
    std::shared_lock lock(g_registryMutex);
    for (const auto& entry : g_registry) tables.push_back(entry.container.get());
  }
  int reloaded = 0;
  for (TableDataContainer* table : tables)
    if (table->FollowFile()) ++reloaded;
  // The other files of what the program keeps are looked at with them.
  LookAtKeptFiles();
  return reloaded;
}

bool TableFileChangedElsewhere(TableId tableId) {
  const TableDataContainer* table = FindTable(tableId);
  return table && table->FileChangedElsewhere();
}

std::int32_t GetTableSyncId(TableId tableId) {
  std::shared_lock lock(g_registryMutex);
  for (const auto& entry : g_registry)
    if (entry.tableId == tableId) return entry.syncId;
  return 0;
}

std::vector<TableId> GetRegisteredTables() {
  std::shared_lock lock(g_registryMutex);
  std::vector<TableId> ids;
  for (const auto& entry : g_registry) ids.push_back(entry.tableId);
  return ids;
}

std::vector<TableId> GetWriteProtectedTables() {
  // The tables' locks are taken after the registry's is released.
  std::vector<std::pair<TableId, const TableDataContainer*>> tables;
  {
    std::shared_lock lock(g_registryMutex);
    for (const auto& entry : g_registry) tables.emplace_back(entry.tableId, entry.container.get());
  }
  std::vector<TableId> ids;
  for (const auto& [id, table] : tables)
    if (table->IsWriteProtected()) ids.push_back(id);
  return ids;
}

std::vector<UnreadableTable> GetUnreadableTables() {
  std::shared_lock lock(g_registryMutex);
  std::vector<UnreadableTable> tables;
  for (const auto& entry : g_registry)
    if (entry.readError != 0)
      tables.push_back({entry.tableId, ExpandDataPath(entry.path), entry.readError});
  return tables;
}

bool AnyTableUnreadable() {
  std::shared_lock lock(g_registryMutex);
  return std::any_of(g_registry.begin(), g_registry.end(),
                     [](const RegistryEntry& entry) { return entry.readError != 0; });
}

bool TableReleaseWriteProtection(TableId tableId) {
  TableDataContainer* table = FindTable(tableId);
  if (!table) return false;
  std::lock_guard lock(table->Mutex());
  return table->ReleaseWriteProtection() && table->Save();
}

std::filesystem::path ExpandDataPath(std::string_view path) {
  if (path.empty()) return {};
  if (path.size() > 2 && path[0] == '.' && IsSeparator(path[1]))
    return ResolveBelow(GetProgramFolder(), path.substr(2));
  return std::filesystem::path(std::string(path));
}

bool CopyDataFile(std::string_view source, std::string_view target) {
  const std::filesystem::path to = ExpandDataPath(target);
  if (to.empty() || !CreatePath(to)) return false;
  std::filesystem::path from = ExpandPath(source);
  if (from.has_parent_path()) from = FindDataFile(from.parent_path(), from.filename().string());
  const auto bytes = LoadFileToGlobal(from);
  return bytes && WriteFileAtomic(to, *bytes);
}

std::string GetArchiveFileName(TableId tableId, int month, int year) {
  const char* prefix = nullptr;
  switch (tableId) {
    case kTableStaff:
      prefix = "S_";
      break;
    case kTablePayrollData:
      prefix = "SD_";
      break;
    case kTablePayslips:
      prefix = "P_";
      break;
    case kTablePaymentKinds:
      prefix = "PM_";
      break;
    default:
      return {};
  }
  return StrPrintf("./Archives/%s%02d_%02d.dat", prefix, month, year - 2000);
}

std::span<const TemplateTable> GetTemplateTables() {
  return kTemplateTables;
}

TableId FindTableIdByCode(std::string_view code) {
  for (const auto& t : kTemplateTables)
    if (t.code == code) return t.tableId;
  return kNoTable;
}

// ---- accessors ---------------------------------------------------------------

std::uint32_t TableRecordIdAt(TableId tableId, int n) {
  const TableDataContainer* t = FindTable(tableId);
  return t ? t->GetRecordIdAt(n) : 0;
}

int TableIndexOfId(TableId tableId, std::uint32_t recordId) {
  const TableDataContainer* t = FindTable(tableId);
  return t ? t->IndexOf(recordId) : -1;
}

int TableRecordCount(TableId tableId) {
  const TableDataContainer* t = FindTable(tableId);
  return t ? t->GetRecordCount() : 0;
}

bool TableIsDeletedAt(TableId tableId, int n) {
  const TableDataContainer* t = FindTable(tableId);
  return t && t->HasFlagAt(n, kRecordDeleted);
}

bool TableIsDeleted(TableId tableId, std::uint32_t recordId) {
  const TableDataContainer* t = FindTable(tableId);
  if (!t) return false;
  std::lock_guard lock(t->Mutex());
  return t->HasFlagAt(t->IndexOf(recordId), kRecordDeleted);
}

std::size_t TableGetFieldString(TableId tableId, std::uint32_t recordId, FieldTag tag,
                                std::span<char> buffer) {
  if (buffer.empty()) return 0;
  buffer[0] = '\0';
  const TableDataContainer* t = FindTable(tableId);
  if (!t || buffer.size() < 2) return 0;
  const std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(buffer.data()),
                                    buffer.size() - 1);
  const std::size_t n = t->GetField(recordId, tag, out);
  buffer[n] = '\0';
  return n;
}

std::string TableGetFieldText(TableId tableId, std::uint32_t recordId, FieldTag tag) {
  std::array<char, 256> buffer;
  return std::string(buffer.data(), TableGetFieldString(tableId, recordId, tag, buffer));
}

std::int32_t TableGetFieldInt(TableId tableId, std::uint32_t recordId, FieldTag tag, int size) {
  const TableDataContainer* t = FindTable(tableId);
  if (!t) return 0;
  std::lock_guard lock(t->Mutex());
  return t->GetFieldIntAt(t->IndexOf(recordId), tag, size);
}

bool TableReadRecord(TableId tableId, std::uint32_t recordId, std::span<std::uint8_t> buffer) {
  const TableDataContainer* t = FindTable(tableId);
  if (!t) return false;
  std::lock_guard lock(t->Mutex());
  // Another thread's batch may still discard what it staged.
  if (const std::optional<bool> held = t->ReadAsFileHolds(recordId, buffer)) return *held;
  return t->ReadRecordAt(t->IndexOf(recordId), buffer);
}

int TableFindByField(TableId tableId, FieldTag tag, std::span<const std::uint8_t> value,
                     int start) {
  const TableDataContainer* t = FindTable(tableId);
  return t ? t->FindByField(tag, value, start) : -1;
}

int TableFindByField(TableId tableId, FieldTag tag, std::string_view value, int start) {
  return TableFindByField(tableId, tag, Bytes(value), start);
}

void TableNewRecordHeader(TableId tableId, RecordSpan buffer) {
  if (const TableDataContainer* t = FindTable(tableId)) t->NewRecordHeader(buffer);
}

void TableFreshRecord(TableId tableId, std::uint32_t recordId, RecordSpan buffer) {
  if (!buffer.empty()) std::memset(buffer.data(), 0, buffer.size());
  if (buffer.size() < kMinRecordSize) return;
  buffer[1] = MakeRecordKey();  // also where the table is not loaded
  TableNewRecordHeader(tableId, buffer);
  SetRecordId(recordId, buffer);
}

bool TableReadOrNewRecord(TableId tableId, std::uint32_t recordId, RecordSpan buffer) {
  if (TableReadRecord(tableId, recordId, buffer)) return true;
  TableFreshRecord(tableId, recordId, buffer);
  return false;
}

namespace {

// Why the last write of each table failed, for the message of its failure
// event; a lock of its own, as writers hold their table's lock.
std::mutex g_writeErrorMutex;
std::map<TableId, int> g_writeErrors;

// A failed write: its reason kept, and its failure event queued.  A
// background thread's write stopped by whole-folder work is not told: the
// thread waits for the work to end and goes on (NoteFolderWorkMet).
void PostWriteFailure(TableId tableId, std::int32_t failedArgument, std::int32_t failedOperation,
                      TableWriteFailure why) {
  const int error = LastFileError();
  {
    std::lock_guard errorLock(g_writeErrorMutex);
    g_writeErrors[tableId] = error;
  }
  if (IsBackgroundWriter() && IsFolderWorkError(error))
    NoteFolderWorkMet();
  else
    (void)PostTableError(tableId, failedArgument, failedOperation, why);
}

// Runs the write under the table's lock and queues its event before the lock
// is released, so the events of one table come in the order of its writes.
template <typename Write>
bool WriteWithEvent(TableId tableId, std::size_t recordSize, std::int32_t failedOperation,
                    Write write, const bool* refused = nullptr) {
  if (recordSize < kMinRecordSize) return false;
  TableDataContainer* t = FindTable(tableId);
  if (!t) return false;
  std::lock_guard lock(t->Mutex());
  std::int32_t code = 0, argument = 0, failedArgument = 0;
  t->ClearWriteFailure();
  ClearFileError();
  const bool ok = write(*t, code, argument, failedArgument);
  if (ok)
    (void)PostTableEvent(code, tableId, argument);
  else if (!refused || !*refused)
    PostWriteFailure(tableId, failedArgument, failedOperation, t->LastWriteFailure());
  return ok;
}

std::int32_t IdArgument(ConstRecordSpan record) {
  return static_cast<std::int32_t>(GetRecordId(record));
}

}  // namespace

int TableLastWriteError(TableId tableId) {
  std::lock_guard lock(g_writeErrorMutex);
  const auto at = g_writeErrors.find(tableId);
  return at == g_writeErrors.end() ? 0 : at->second;
}

// ---- write batches -------------------------------------------------------------

namespace {

thread_local TableWriteBatch* t_batch = nullptr;

bool StagedInBatch(TableId tableId, ConstRecordSpan record, bool update,
                   ConstRecordSpan base = {}) {
  return t_batch && record.size() >= kMinRecordSize &&
         t_batch->Stage(tableId, record, update, base);
}

}  // namespace

TableWriteBatch* OpenTableWriteBatch() {
  return t_batch;
}

TableWriteBatch::TableWriteBatch(std::initializer_list<TableId> tables) {
  for (TableId id : tables) tables_.push_back(Table{id, {}, {}});
  if (!t_batch) t_batch = this;
}

TableWriteBatch::~TableWriteBatch() {
  Write();
  if (t_batch == this) t_batch = nullptr;
}

void TableWriteBatch::Write() {
  for (Table& table : tables_) WriteTable(table);
}

void TableWriteBatch::Discard() {
  for (Table& table : tables_) {
    if (TableDataContainer* t = FindTable(table.tableId)) t->DiscardStaged(table.records);
    table.records.clear();
    table.entries.clear();
  }
}

bool TableWriteBatch::Empty() const {
  return std::all_of(tables_.begin(), tables_.end(),
                     [](const Table& table) { return table.records.empty(); });
}

bool TableWriteBatch::Stage(TableId tableId, ConstRecordSpan record, bool update,
                            ConstRecordSpan base) {
  if (t_batch != this) return false;
  const auto table = std::find_if(tables_.begin(), tables_.end(),
                                  [&](const Table& t) { return t.tableId == tableId; });
  TableDataContainer* t = FindTable(tableId);
  if (table == tables_.end() || !t) return false;
  const std::uint32_t id = GetRecordId(record);
  std::lock_guard lock(t->Mutex());
  // The same record again (a payslip written twice in a step) goes on in its
  // entry: it was as it is before its first staging.
  std::size_t k = table->records.size();
  while (k > 0 && table->records[k - 1].id != id) --k;
  StagedRecord fresh;
  StagedRecord& staged = k > 0 ? table->records[k - 1] : fresh;
  // A change of a record the table does not have fails at once, as always;
  // one whose record changed since its writer read it goes over the record
  // as it is now, at once.
  const auto heldAsRead = [&] {
    RecordBuffer now{};
    return base.empty() ||
           (t->ReadRecordAt(t->IndexOf(id), now) && RecordsEqualIgnoringId(now, base, 0));
  };
  if (id == 0 || (update && t->IndexOf(id) < 0) || !heldAsRead() ||
      !t->StageRecord(record, MeasureRecord(record), staged)) {
    WriteTable(*table);
    return false;
  }
  if (k == 0) {
    const std::int32_t code = staged.added ? kEventRecordAdded : kEventRecordChanged;
    table->records.push_back(std::move(fresh));
    Entry entry;
    entry.failedOperation = update ? kFailedUpdate : kFailedStore;
    entry.failedArgument = update ? std::int32_t(id) : 0;
    entry.events.push_back(code);
    table->entries.push_back(std::move(entry));
  } else {
    table->entries[k - 1].events.push_back(kEventRecordChanged);
  }
  return true;
}

void TableWriteBatch::WriteTable(Table& table) {
  if (table.records.empty()) return;
  TableDataContainer* t = FindTable(table.tableId);
  if (t) {
    std::lock_guard lock(t->Mutex());
    t->ClearWriteFailure();
    ClearFileError();
    t->WriteStaged(table.records);
    for (std::size_t k = 0; k < table.records.size(); ++k) {
      const StagedRecord& r = table.records[k];
      const Entry& entry = table.entries[k];
      switch (r.outcome) {
        case StagedRecord::Outcome::Written:
          for (const std::int32_t code : entry.events)
            (void)PostTableEvent(code, table.tableId, std::int32_t(r.id));
          break;
        case StagedRecord::Outcome::Overtaken:
          ++overtaken_;
          break;
        default:
          ++failed_;
          PostWriteFailure(table.tableId, entry.failedArgument, entry.failedOperation,
                           t->LastWriteFailure());
          break;
      }
    }
  }
  table.records.clear();
  table.entries.clear();
}

namespace {

// An update of the record of the same id, made by `update` on the table.
template <typename Update>
bool UpdateWithEvent(TableId tableId, ConstRecordSpan base, ConstRecordSpan record,
                     const Update& update) {
  if (StagedInBatch(tableId, record, true, base)) return true;
  return WriteWithEvent(tableId, record.size(), kFailedUpdate,
                        [&](TableDataContainer& t, auto& code, auto& arg, auto& failArg) {
                          code = kEventRecordChanged;
                          arg = failArg = IdArgument(record);
                          return update(t);
                        });
}

}  // namespace

bool TableUpdateRecord(TableId tableId, ConstRecordSpan base, ConstRecordSpan record) {
  RequireRecordBase(base, "TableUpdateRecord");
  return UpdateWithEvent(tableId, base, record,
                         [&](TableDataContainer& t) { return t.UpdateRecord(base, record, true); });
}

bool TableReplaceRecord(TableId tableId, ConstRecordSpan record) {
  return UpdateWithEvent(tableId, {}, record,
                         [&](TableDataContainer& t) { return t.ReplaceRecord(record, true); });
}

bool TableMarkDeleted(TableId tableId, ConstRecordSpan record) {
  return WriteWithEvent(tableId, record.size(), kFailedMarkDeleted,
                        [&](TableDataContainer& t, auto& code, auto& arg, auto& failArg) {
                          code = kEventRecordDeleted;
                          arg = failArg = IdArgument(record);
                          return t.MarkDeleted(GetRecordId(record), true);
                        });
}

bool TableRemoveRecord(TableId tableId, ConstRecordSpan record) {
  return WriteWithEvent(tableId, record.size(), kFailedRemove,
                        [&](TableDataContainer& t, auto& code, auto& arg, auto& failArg) {
                          code = kEventRecordRemoved;
                          arg = failArg = IdArgument(record);
                          return t.RemoveRecord(GetRecordId(record), true);
                        });
}

namespace {

// A store of the record, by its base when it has one.
bool StoreWithEvent(TableId tableId, const StoreBase* base, RecordSpan record, bool save) {
  if (save && StagedInBatch(tableId, record, false, base ? base->read : ConstRecordSpan()))
    return true;
  return WriteWithEvent(tableId, record.size(), kFailedStore,
                        [&](TableDataContainer& t, auto& code, auto& arg, auto& failArg) {
                          bool added = false;
                          const bool ok = base ? t.StoreRecord(*base, record, save, &added)
                                               : t.StoreRecord(record, save, &added);
                          code = added ? kEventRecordAdded : kEventRecordChanged;
                          arg = IdArgument(record);  // a new record's id was written back
                          failArg = 0;
                          return ok;
                        });
}

}  // namespace

bool TableStoreRecord(TableId tableId, const StoreBase& base, RecordSpan record, bool save) {
  RequireRecordBase(base.read, "TableStoreRecord");
  // A writer that changed nothing since it read writes nothing: not the
  // record found absent, nor one it only handed back.  The table follows
  // its file as the write would have, so the writer reads what another
  // program stored meanwhile.
  if (std::ranges::equal(base.read, ConstRecordSpan(record))) {
    if (TableDataContainer* table = FindTable(tableId)) (void)table->FollowFile();
    return true;
  }
  return StoreWithEvent(tableId, &base, record, save);
}

bool TableStoreRecord(TableId tableId, RecordSpan record, bool save) {
  return StoreWithEvent(tableId, nullptr, record, save);
}

bool TableWriteRecord(TableId tableId, const StoreBase& base, RecordSpan record) {
  return TableStoreRecord(tableId, base, record, true);
}

bool TableWriteRecord(TableId tableId, RecordSpan record) {
  return StoreWithEvent(tableId, nullptr, record, true);
}

bool TableAddRecord(TableId tableId, RecordSpan record) {
  return WriteWithEvent(tableId, record.size(), kFailedAdd,
                        [&](TableDataContainer& t, auto& code, auto& arg, auto& failArg) {
                          const bool ok = t.AddRecord(record, true);
                          code = kEventRecordAdded;
                          arg = IdArgument(record);
                          failArg = 0;
                          return ok;
                        });
}

CheckedWrite TableAddCheckedRecord(TableId tableId, RecordSpan record,
                                 const std::function<bool(RecordSpan)>& under) {
  bool refused = false;
  const bool added = WriteWithEvent(
      tableId, record.size(), kFailedAdd,
      [&](TableDataContainer& t, auto& code, auto& arg, auto& failArg) {
        const bool ok = t.AddCheckedRecord(record, under, refused);
        code = kEventRecordAdded;
        arg = IdArgument(record);
        failArg = 0;
        return ok;
      },
      &refused);
  return added ? CheckedWrite::Written : refused ? CheckedWrite::Refused : CheckedWrite::Failed;
}

bool TableWithWriteLock(TableId tableId, const std::function<bool()>& work) {
  TableDataContainer* t = FindTable(tableId);
  return t && t->WithWriteLock(work);
}

std::uint32_t TableNewCode(TableId tableId, std::uint32_t first, std::uint32_t last,
                           std::uint32_t floor) {
  const TableDataContainer* t = FindTable(tableId);
  std::uint32_t next = std::max(first, floor);
  if (t) {
    std::lock_guard lock(t->Mutex());
    for (int n = t->GetRecordCount() - 1; n >= 0; --n) {
      const std::uint32_t id = t->GetRecordIdAt(n);
      if (id < first) break;  // ids ascend
      if (id <= last) {
        next = std::max(next, id + 1);
        break;
      }
    }
  }
  return next > last ? 0 : next;
}

bool TableRestoreRecord(TableId tableId, ConstRecordSpan record) {
  return WriteWithEvent(tableId, record.size(), kFailedRestore,
                        [&](TableDataContainer& t, auto& code, auto& arg, auto& failArg) {
                          code = kEventRecordRestored;
                          arg = failArg = IdArgument(record);
                          return t.UnmarkDeleted(GetRecordId(record), true);
                        });
}

// ---- columns and links ---------------------------------------------------------

bool TableAddUserColumn(TableId tableId, ColumnDescriptor& column, FieldTag startTag,
                        FieldTag bound) {
  TableDataContainer* t = FindTable(tableId);
  return t && t->AddColumnWithNewTag(column, startTag.Number(), bound.Number());
}

bool TableReplaceColumn(TableId tableId, const ColumnDescriptor& column) {
  TableDataContainer* t = FindTable(tableId);
  return t && t->ReplaceColumn(column);
}

bool TableRemoveColumn(TableId tableId, const ColumnDescriptor& column) {
  TableDataContainer* t = FindTable(tableId);
  return t && t->RemoveColumn(column.Tag());
}

std::uint8_t GetColumnType(TableId tableId, FieldTag tag) {
  ColumnDescriptor d;
  return TableGetColumn(tableId, tag, d) ? d.ValueType() : 0;
}

bool TableGetColumnAt(TableId tableId, int n, ColumnDescriptor& out) {
  const TableDataContainer* t = FindTable(tableId);
  return t && t->GetColumnAt(n, out);
}

bool TableGetColumn(TableId tableId, FieldTag tag, ColumnDescriptor& out) {
  const TableDataContainer* t = FindTable(tableId);
  return t && t->GetColumn(tag, out);
}

FieldTag FindColumnByName(TableId tableId, std::string_view codeName) {
  const TableDataContainer* t = FindTable(tableId);
  return t ? t->FindColumnByName(codeName) : kNoField;
}

bool LinkTableField(TableId tableA, FieldTag tagA, TableId tableB, FieldTag tagB) {
  TableDataContainer* a = FindTable(tableA);
  TableDataContainer* b = FindTable(tableB);
  return a && b && a->SetLink(tagA, b, tagB);
}

bool GetTableFieldLink(TableId tableId, FieldTag tag, TableId& targetTable, FieldTag& targetTag) {
  const TableDataContainer* t = FindTable(tableId);
  TableLink link;
  if (!t || !t->GetLink(tag, link)) return false;
  std::shared_lock lock(g_registryMutex);
  for (const auto& entry : g_registry) {
    if (entry.container.get() != link.target) continue;
    targetTable = entry.tableId;
    targetTag = link.targetTag;
    return true;
  }
  return false;
}
