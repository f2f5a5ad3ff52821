// The table registry: every record file of a program under its table id, for
// the whole run, and the accessors by table id that nearly all code uses.
// The accessors that change a record queue the table event that tells the
// main window what changed (table_events.h); the event is queued while the
// table's lock is still held, so events come in the order of the changes.
//
// The registry is filled on the main thread before the background thread
// starts and emptied after it stopped; lookups are safe from any thread.
//
// Lock order: a table's lock may be held while the registry's lock is taken
// (any accessor called under a table's lock looks a table up), so the
// registry's lock is never held while a table's lock is taken.  Tables lock
// each other only along their lookup links, which never form a cycle, and
// the lock of the link graph comes last (table_container.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/table_container.h"
#include "shared/records/table_ids.h"

struct TableFileName {
  TableId id;
  const char* fileName;
};

// The tables of the payroll program in the order it registers them (the
// staff table last), and those of the personnel program.  Each is registered
// as "./" + file name.
extern const std::array<TableFileName, 35> kSalariesTables;
extern const std::array<TableFileName, 29> kStaffTables;

// ---- registry ----------------------------------------------------------------

// Registers the table and loads its file (a missing file leaves the table
// empty and without a path).  The first registration loads System.cfg first.
// Refused for id 0, an empty path, an id already registered, or a path
// registered already (compared without regard to case).  Queues event 2001.
[[nodiscard]] bool RegisterTable(TableId tableId, std::string_view path);
TableDataContainer* FindTable(TableId tableId);
// Empties the event queue and destroys every container; nothing is saved.
void CloseAllTables();
std::int32_t GetTableSyncId(TableId tableId);
// Every registered table whose file another program changed since the table
// last loaded or wrote it is loaded again (TableDataContainer::FollowFile),
// each telling the program with event 2001 and kTableReloaded (one whose
// file cannot be read stays as it was, the register's fault until it is
// read: KeptTableReadFault); then the other files of what the program keeps
// are looked at (LookAtKeptFiles, kept_data.h).  Returns how many tables
// were loaded again.
int FollowTableFiles();
// Whether another program changed the table's file while only the records a
// batch staged keep the table from following it (one stat): the batch's
// writer learns it here, and discards them so that the table follows.
bool TableFileChangedElsewhere(TableId tableId);
// The registered table ids in registration order.
std::vector<TableId> GetRegisteredTables();

// The registered tables that must not be written over their files (their load
// was refused or cut short), and the release of one on the user's decision:
// the damaged file is kept beside it as "<name>.bak" and the table is written
// from what loaded.  False, and the table still protected or unsaved, when
// either fails.
std::vector<TableId> GetWriteProtectedTables();
// The table is registered and may be written over its file: the upkeep and
// the passes that write on their own leave any other table as it loaded.
bool TableWritable(TableId tableId);
[[nodiscard]] bool TableReleaseWriteProtection(TableId tableId);

// The registered tables whose file exists but could not be read at all (no
// permission, a read error): the table stays
// empty and without a path, so nothing is ever written over the file.
struct UnreadableTable {
  TableId tableId = kNoTable;
  std::filesystem::path path;
  int error = 0;  // errno, see FileErrorText
};
std::vector<UnreadableTable> GetUnreadableTables();
bool AnyTableUnreadable();

// "./name" (or ".\name") becomes the program folder + name, each existing
// element found without regard to case; any other path is returned as it
// is.  Empty for an empty path.
std::filesystem::path ExpandDataPath(std::string_view path);
// Copies the source (relative to the program folder when it begins "./")
// over the target (expanded with ExpandDataPath, its folders created).
[[nodiscard]] bool CopyDataFile(std::string_view source, std::string_view target);
// "./Archives/S_MM_YY.dat" (1000), "SD_" (10105), "P_" (10200), "PM_" (10100);
// empty for any other table.
std::string GetArchiveFileName(TableId tableId, int month, int year);

// The tables that document templates name by a code ("ОД", "ТД", "ДС",
// "РАБ", "ПР", "ПРЕД"; 1251 text).
struct TemplateTable {
  std::string_view code;
  TableId tableId;
  const char* fileName;
  std::string_view caption;
};
std::span<const TemplateTable> GetTemplateTables();
// Table id of the code, compared exactly; 0 for any other code.
TableId FindTableIdByCode(std::string_view code);

// ---- accessors by table id -----------------------------------------------------
// A table that is not registered gives 0, false, -1 for index results, and no
// event.

std::uint32_t TableRecordIdAt(TableId tableId, int n);
int TableIndexOfId(TableId tableId, std::uint32_t recordId);
int TableRecordCount(TableId tableId);
bool TableIsDeletedAt(TableId tableId, int n);
bool TableIsDeleted(TableId tableId, std::uint32_t recordId);
// The field as text of at most buffer.size() - 1 bytes and a NUL, through the
// table's lookup links; returns the length (an empty text when missing).
std::size_t TableGetFieldString(TableId tableId, std::uint32_t recordId, FieldTag tag,
                                std::span<char> buffer);
// The same field as a string of at most 255 bytes, as grids and documents show it.
std::string TableGetFieldText(TableId tableId, std::uint32_t recordId, FieldTag tag);
// A 1-, 2- or 4-byte field as an integer; links are not followed.
std::int32_t TableGetFieldInt(TableId tableId, std::uint32_t recordId, FieldTag tag, int size);
[[nodiscard]] bool TableReadRecord(TableId tableId, std::uint32_t recordId,
                                   std::span<std::uint8_t> buffer);
// A fresh record of the table with the id and no fields: all zero, a new
// header (flags 0, a new key, also where the table is not loaded).
void TableFreshRecord(TableId tableId, std::uint32_t recordId, RecordSpan buffer);
// The record of the id; where the table has none, a fresh one of that id
// (TableFreshRecord).  True when the record was read.
bool TableReadOrNewRecord(TableId tableId, std::uint32_t recordId, RecordSpan buffer);
int TableFindByField(TableId tableId, FieldTag tag, std::span<const std::uint8_t> value, int start);
int TableFindByField(TableId tableId, FieldTag tag, std::string_view value, int start);
// A new record header (new key, RecordId 0): the record gets its id when it
// is stored, and the id is written back into the caller's buffer.  Callers
// that store under a known id set it with SetRecordId first.
void TableNewRecordHeader(TableId tableId, RecordSpan buffer);

// Writes of a record, each with its event: on success the code below with the
// record id as argument; on failure event 9001 with the failed operation and
// its reason, which the main window shows the user; a caller with nothing
// more to do on a failure discards the result explicitly.  A write that finds
// the file changed by another program first loads the table again and queues
// event 2001 with kTableReloaded.
// Writes a record that its writer changed from base, the record as the
// writer read it, over the record of the same id, and writes its slot:
// 3002.  What another program stored in the record since it was read stays
// (whether a load brought it in before or the write finds it), and only the
// fields and flags the writer changed from base are written over it.  A
// writer that did not read the record replaces it whole (TableReplaceRecord).
// A base shorter than a record stops the program (RequireRecordBase).
[[nodiscard]] bool TableUpdateRecord(TableId tableId, ConstRecordSpan base, ConstRecordSpan record);
// The same for a record meant to replace the stored one whole, whatever
// another program stored in it meanwhile.
[[nodiscard]] bool TableReplaceRecord(TableId tableId, ConstRecordSpan record);
// Flags the record of that id deleted and writes its slot: 3003.
[[nodiscard]] bool TableMarkDeleted(TableId tableId, ConstRecordSpan record);
// Removes the record of that id and saves the table: 3005.
[[nodiscard]] bool TableRemoveRecord(TableId tableId, ConstRecordSpan record);
// Stores the record (replacing the one of its id, or adding it; a RecordId of
// 0 takes the table's next id), with a whole save when asked: 3002 when it
// existed, 3001 when added; a failure carries record id 0 and operation 3006.
// base tells whether the writer found a record of the id and gives it as
// read, or the fresh record the writer began from where the table had none
// (after TableReadOrNewRecord: StoreBase(wasRead, read)).  A record of the id
// that the table holds when it is written (another program may have stored
// it since the writer found none) is changed as TableUpdateRecord changes
// it, only in what the writer changed from what it read.  A record the
// writer found that another program removed since is not stored again: the
// store fails, its event telling the removal (RecordRemoved), whether this
// program's look took in the removal before or the write finds it.  A base
// shorter than a record stops the program (RequireRecordBase).
[[nodiscard]] bool TableStoreRecord(TableId tableId, const StoreBase& base, RecordSpan record,
                                    bool save);
[[nodiscard]] bool TableWriteRecord(TableId tableId, const StoreBase& base, RecordSpan record);
// The same without a base: the record is added, or replaces the stored one
// of its id whole, whatever another program stored in it.  For new records
// (RecordId 0, or an id the writer made) and for records meant to be
// replaced whole: whole-folder work, a calculated record.
[[nodiscard]] bool TableStoreRecord(TableId tableId, RecordSpan record, bool save);
[[nodiscard]] bool TableWriteRecord(TableId tableId, RecordSpan record);
// Why the table's last failed write failed: an errno (FileErrorText), 0 when
// the file layer gave no reason (the table may not be written over its file).
int TableLastWriteError(TableId tableId);

// The personnel program's writes.
// The record gets the table's next RecordId (written back into the buffer)
// and is appended: 3001 with the new id; a failure carries record id 0 and
// operation 3001.
[[nodiscard]] bool TableAddRecord(TableId tableId, RecordSpan record);
// A new record whose code, or whose check, must come from the table as the
// file holds it at the write, not as it was when a dialog opened: `under`
// runs under the writer's lock, after the table has followed its file, on
// the record about to be added.  It gives the record its code
// (TableNewCode) and the fields that carry it, or checks it against the
// other records; false refuses the record: nothing is written and no event
// is posted, the caller tells its user why.  A record `under` leaves at id 0
// gets the table's next id.  Written: 3001 with the id, which is in the
// caller's buffer; a failure is told as TableAddRecord's.
enum class CheckedWrite : std::uint8_t { Written, Refused, Failed };
[[nodiscard]] CheckedWrite TableAddCheckedRecord(TableId tableId, RecordSpan record,
                                               const std::function<bool(RecordSpan)>& under);
// Runs `work` under the writer's lock of the table, after the table has
// followed its file, so that what `work` checks of it is what the file holds
// and stays so until `work` ends: a check made before a question is made
// again there, and what it lets is written by `work` (another table's write
// in the order of the tables' locks: the table's link targets).  False when
// the lock cannot be had, else what `work` gives.
[[nodiscard]] bool TableWithWriteLock(TableId tableId, const std::function<bool()>& work);
// The code a new record of a code range takes: one above the largest id of
// the table in first..last (deleted records count), at least `floor` and
// first; 0 when that lies above last.  For `under` of TableAddCheckedRecord.
std::uint32_t TableNewCode(TableId tableId, std::uint32_t first, std::uint32_t last,
                           std::uint32_t floor = 0);
// Clears the deleted flag of the record of that id and writes its slot: 3004.
[[nodiscard]] bool TableRestoreRecord(TableId tableId, ConstRecordSpan record);

// ---- write batches -----------------------------------------------------------
//
// While a TableWriteBatch is open on a thread, that thread's TableWriteRecord,
// TableStoreRecord (with save) and TableUpdateRecord of the batch's tables are
// staged (TableDataContainer::StageRecord): the table holds the new record at
// once, every reader sees it, and the call returns true.  An update (or a
// store with its base) of a record the table no longer holds as its writer
// read it, and a store with a base of a record the table does not hold, are
// not staged: they are written at once, over the record as it is.  The file gets the
// staged records when the batch is written (Write, and at its end): each
// table's file is opened and locked once for all of them.  Then come the
// events of the records written, each as its single write would have posted
// it, record by record in the order of their first staging.  A record that
// another writer changed since it was staged stays as that writer left it,
// without an event (Overtaken counts them).  A failed write posts event 9001
// for each of its records, as the single writes would.  A write that cannot
// be staged (a new id from the table, an insert between records) is made at
// once, after the table's staged records have been written.
//
// A batch holds no lock between its calls: the file's lock is taken only
// while the batch is written.  Batches do not nest.
class TableWriteBatch {
 public:
  explicit TableWriteBatch(std::initializer_list<TableId> tables);
  ~TableWriteBatch();
  TableWriteBatch(const TableWriteBatch&) = delete;
  TableWriteBatch& operator=(const TableWriteBatch&) = delete;

  // Writes what is staged and posts its events.
  void Write();
  // Takes what is staged back out of the tables, writing nothing and
  // posting no event.
  void Discard();
  // The records left to other writers since the batch was opened, and
  // those whose write failed.
  int Overtaken() const { return overtaken_; }
  int Failed() const { return failed_; }
  // Whether nothing is staged.
  bool Empty() const;

  // The staging of the accessors above: true when the record was staged.
  // A record that cannot be staged has the table's staged records written
  // first, and false is returned.
  // With a base (an update), a record the table no longer holds as base is
  // not staged.
  [[nodiscard]] bool Stage(TableId tableId, ConstRecordSpan record, bool update,
                           ConstRecordSpan base = {});

 private:
  struct Entry {
    std::vector<std::int32_t> events;  // one code per staging call
    std::int32_t failedOperation = 0;
    std::int32_t failedArgument = 0;
  };
  struct Table {
    TableId tableId = kNoTable;
    std::vector<StagedRecord> records;
    std::vector<Entry> entries;  // beside records
  };
  void WriteTable(Table& table);

  std::vector<Table> tables_;
  int overtaken_ = 0;
  int failed_ = 0;
};
// The batch open on this thread; none outside one.
TableWriteBatch* OpenTableWriteBatch();

// ---- columns and links ---------------------------------------------------------

// The user-defined columns of the personnel program (TableDataContainer's
// AddColumnWithNewTag, ReplaceColumn and RemoveColumn): a whole save each,
// no table event.  The new column's tag is written into the descriptor.
[[nodiscard]] bool TableAddUserColumn(TableId tableId, ColumnDescriptor& column, FieldTag startTag,
                                      FieldTag bound);
[[nodiscard]] bool TableReplaceColumn(TableId tableId, const ColumnDescriptor& column);
[[nodiscard]] bool TableRemoveColumn(TableId tableId, const ColumnDescriptor& column);

std::uint8_t GetColumnType(TableId tableId, FieldTag tag);
[[nodiscard]] bool TableGetColumnAt(TableId tableId, int n, ColumnDescriptor& out);
[[nodiscard]] bool TableGetColumn(TableId tableId, FieldTag tag, ColumnDescriptor& out);
FieldTag FindColumnByName(TableId tableId, std::string_view codeName);
// Tag A of table A reads tag B of table B through the RecordId stored in A.
[[nodiscard]] bool LinkTableField(TableId tableA, FieldTag tagA, TableId tableB, FieldTag tagB);
// The link of a tag: the registered table it reads and the tag there.
[[nodiscard]] bool GetTableFieldLink(TableId tableId, FieldTag tag, TableId& targetTable,
                                     FieldTag& targetTag);
