// Record files (.dat) and the table container that holds one whole in memory.
//
// File layout, little-endian: a 64-byte fixed header (Magic 757011 at 0,
// Version 50 at 4, u16 HeaderSize at 6, u16 RecordSize at 8, u32 RecordsCount
// at 10, u16 ColumnsCount at 14, u16 FixedHeaderSize at 16, u32 NextId at 18,
// reserved zeros), then ColumnsCount 62-byte column descriptors, then from
// HeaderSize the record slots of RecordSize bytes each, in ascending RecordId
// order.  The file size is exactly HeaderSize + RecordSize * RecordsCount.
//
// The container keeps an exact image of the file.  It reaches the disk only by
// whole saves (atomic replacement) and by writes of one slot in place.  Every
// public operation takes the container's re-entrant lock and holds it across
// its steps; a caller may hold Mutex() across several operations.
//
// Data safety: a file whose size does not fit its header, or that cannot be
// read as a table at all, is loaded as far as it is sound and then protected:
// nothing is written over it until ReleaseWriteProtection() is called on the
// user's knowing decision.  Before a repair rewrites a file, the original is
// copied beside it as "<name>.bak".
//
// Sharing: other programs (the other program of the package, a second copy on
// the same data folder) may change the file while the table is held here.
// Every write takes the file's write lock first and checks that the file is
// still as this table last loaded or wrote it (which file, its size and
// times, and the header's RecordsCount and NextId).  That state is trusted
// by the file layer's rule (StampSettled, files.h): where the file system's
// time had not yet passed its change when it was taken, another change in
// the same tick may have left it as it was, and the file's bytes tell
// whether it is still as this table knows it.  A state taken right after a
// write of this table's own that it shows alone (StampMarked: the
// modification time the write gave the file, kept exactly) is trusted
// without its bytes, for any other writer's change moves it; where no
// probe gives the file system's time, a state becomes settled at a look
// that finds the bytes the table knows once the coarsest step of a file
// system's clock has passed since it was taken (TimeStepPassedSince).
// When it is not, the table is loaded again from the file, the reload hook tells the
// program, and only then is the change made, on the table as it now is: a new
// record takes its id from the reloaded table, a change of a record that the
// other program removed fails (LastWriteFailure), and a record is written by
// one rule.  A writer of a record hands over the record as it read it (the
// base): only what it changed from the base goes over the record as the file
// holds it now, whatever loads came between (UpdateRecord, UpdateRecords,
// StoreRecord with a base).  A writer that found no record of the id hands
// over the fresh record it began from: when another program stored a record
// of that id meanwhile, only the fields this writer set go over it.  A write
// without a base replaces the record whole; it is for new records and for
// records meant to be replaced whole (whole-folder work, a calculated record).
// Changes held in memory only cannot be made again on the reloaded table:
// the write that finds them overtaken fails and the table keeps the other
// program's version.
//
// The table also follows its file between writes (FollowFile): a table whose
// file another program changed is loaded again as soon as it is looked at.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "shared/core/folder_work.h"
#include "shared/core/memory.h"
#include "shared/records/codec.h"
#include "shared/records/merge_units.h"
#include "shared/records/raw_file.h"
#include "shared/records/table_events.h"

inline constexpr std::size_t kColumnDescriptorSize = 62;
inline constexpr std::size_t kMinRecordSize = 7;

// The 62-byte description of one field of a table: i16 tag at 0, value type
// at 2, fixed length at 3, attribute byte at 4, code name (NUL-terminated, 17
// bytes) at 12, caption (NUL-terminated) from 29.  Kept as its bytes, so a
// caption that runs into the last two bytes survives.
struct ColumnDescriptor {
  std::array<std::uint8_t, kColumnDescriptorSize> bytes{};

  FieldTag Tag() const { return FieldTag(ReadI16(&bytes[0])); }
  void SetTag(FieldTag tag) { WriteU16(&bytes[0], static_cast<std::uint16_t>(tag.Number())); }
  std::uint8_t ValueType() const { return bytes[2]; }
  void SetValueType(std::uint8_t type) { bytes[2] = type; }
  std::uint8_t Length() const { return bytes[3]; }
  void SetLength(std::uint8_t length) { bytes[3] = length; }
  std::uint8_t Attributes() const { return bytes[4]; }
  void SetAttributes(std::uint8_t attributes) { bytes[4] = attributes; }
  // 1251 texts.
  std::string CodeName() const;
  void SetCodeName(std::string_view name);  // at most 16 bytes
  std::string Caption() const;
  void SetCaption(std::string_view caption);  // at most 30 bytes

  // A descriptor as the system writes it: attribute byte 1.
  static ColumnDescriptor Make(FieldTag tag, std::uint8_t valueType, std::uint8_t length,
                               std::string_view codeName, std::string_view caption);
};

class TableDataContainer;

// How many times in this process a table was loaded again because another
// program changed its file: a calculation that compares the count before
// and after it learns whether the tables it read changed under it.
std::uint64_t TableReloadCount();

// A write that goes by the record as its writer read it (the base) was
// handed none, or one shorter than a record: the caller is wrong, and the
// program stops here with the name of the write.
void RequireRecordBase(ConstRecordSpan base, const char* write);

// What the writer of a store began from: whether it found a record of the
// id, and that record as it read it, or else the fresh record of the id it
// made.  A record it found and another program removed since is not stored
// again; one it did not find and another program stored meanwhile gets only
// what the writer set.
struct StoreBase {
  StoreBase(bool found, ConstRecordSpan read) : found(found), read(read) {}
  bool found;
  ConstRecordSpan read;
};

// A record changed in the table's memory only, to be written to the file
// later together with others (a write batch, table_registry.h): every reader
// sees it at once, the file gets it at WriteStaged.
struct StagedRecord {
  enum class Outcome : std::uint8_t {
    Pending,
    Written,    // the file holds it
    Overtaken,  // another writer changed the record meanwhile: not written
    Failed,     // the file could not be written (LastWriteFailure)
  };
  std::uint32_t id = 0;
  bool added = false;                // the table had no record of the id
  std::vector<std::uint8_t> before;  // the record as it was (its used bytes)
  std::vector<std::uint8_t> after;   // as staged last
  Outcome outcome = Outcome::Pending;
};

// A field of one table that reads a field of another table through the
// RecordId stored in it (as a 4-byte integer).
struct TableLink {
  FieldTag tag;
  FieldTag targetTag;
  TableDataContainer* target = nullptr;
};

class TableDataContainer {
 public:
  TableDataContainer();
  virtual ~TableDataContainer();
  TableDataContainer(const TableDataContainer&) = delete;
  TableDataContainer& operator=(const TableDataContainer&) = delete;

  std::recursive_mutex& Mutex() const { return mutex_; }
  void Lock() const { mutex_.lock(); }
  void Unlock() const { mutex_.unlock(); }

  // ---- file ----------------------------------------------------------------

  void SetPath(const std::filesystem::path& path);
  std::filesystem::path Path() const;
  // Loads the file as the new image, with the repairs below.  False (image
  // and path unchanged) when the path is empty, the file cannot be read, or it
  // is too damaged to read as a table (then it is logged and protected).
  //   - a RecordsCount that disagrees with a record area of whole slots is set
  //     to the number of slots;
  //   - a record area that is not whole slots keeps the whole slots that fit,
  //     and the table is protected;
  //   - slots with RecordId 0 or above 999999 are removed;
  //   - slots out of order are put in order with their ids kept; a RecordId
  //     that repeats an earlier one gets a new id;
  //   - a NextId not above the largest RecordId is raised;
  //   - a record whose field list does not hold together (CheckFieldList) is
  //     kept as it is, and the table is protected.
  // Each repair is logged to Errors.log.  A repaired table is saved once, after
  // its original file was kept as "<name>.bak"; when no copy can be made, it
  // is protected instead.
  [[nodiscard]] bool Open(const std::filesystem::path& path);
  // Whole save to the own path; false when protected or without a path.
  [[nodiscard]] bool Save();
  // Whole save to the path (the own file only when not protected).
  [[nodiscard]] bool SaveTo(const std::filesystem::path& path);
  // Writes slot n in place; true only when every byte was written.
  [[nodiscard]] bool FlushRecordAt(int n);

  // True while the table must not be written over its file: its load was
  // refused or cut short.  The reason is a 1251 text for the user.
  bool IsWriteProtected() const;
  std::string WriteProtectionReason() const;
  // On the user's knowing decision: keeps the file on disk as "<name>.bak"
  // and lets the next save rewrite it.  A table whose load was refused takes
  // that file's path again, so the next save replaces it with this image.
  // A damaged record keeps the fields that could be read: its field list
  // ends where it stopped holding together.
  [[nodiscard]] bool ReleaseWriteProtection();
  // The copy of the original file made before the last repair; empty when
  // none was made.
  std::filesystem::path BackupPath() const;

  // Called, with the table's lock held, when a write found the file changed
  // by another program and loaded it again, before the write's own change,
  // and when FollowFile loaded it again.
  void SetReloadHook(std::function<void()> hook);
  // The layout a store with a base merges the records by (merge_units.h).
  void SetRecordLayout(const RecordLayout* layout) { layout_ = layout; }
  // Called, with the table's lock held, when FollowFile found the file
  // changed and could not read it (the path and an errno: the table stays
  // as it was), and with 0 when the table reads its file again after that.
  void SetReadFaultHook(std::function<void(const std::filesystem::path&, int)> hook);
  // Loads the file again when another program changed it since this table
  // last loaded or wrote it (one look at the file's stamp when it did not),
  // and calls the reload hook.  A table with changes held in memory only,
  // one kept off its file, or one without a file is left as it is; so is
  // one whose changed file cannot be read, which tells the read fault hook.
  // True when the table was loaded again.
  bool FollowFile();
  // Whether the table holds its file as the file is now: it loaded or
  // wrote the file last, holds no change in memory only since (nor is it
  // kept off its file), and the file has not changed since, by the rule
  // FollowFile looks by.  Nothing is loaded.
  bool HoldsItsFile();
  // Why the last write that failed did so; Failed after ClearWriteFailure
  // until a write fails for a reason of its own.
  TableWriteFailure LastWriteFailure() const;
  void ClearWriteFailure();

  // ---- header --------------------------------------------------------------

  RawTableHeader Header() const;
  std::uint32_t GetNextId() const;
  std::uint16_t GetRecordSize() const;
  std::uint16_t GetHeaderSize() const;
  // Moves the record area to start at the new HeaderSize; false when that
  // would cut into the column descriptors or the fixed header.
  [[nodiscard]] bool SetHeaderSize(std::uint16_t size);
  // Re-lays every slot at the new size (keeping the first size bytes of each
  // slot, or zero-filling the new tail); false below 7.
  [[nodiscard]] bool SetRecordSize(std::uint16_t size);
  // RecordSize 7, no records, NextId 1; columns kept; nothing saved.
  void Clear();

  // ---- repairs -------------------------------------------------------------

  // Removes every record whose RecordId repeats an earlier one (the first
  // stays); true when any was removed; nothing saved.
  bool RemoveDuplicateIds();
  // Orders the slots by ascending RecordId, equal ids in their old order;
  // true when anything moved; nothing saved.
  bool SortById();
  // With two or more records: when the longest record plus 16 bytes is still
  // below RecordSize, shrinks RecordSize to that length and saves.  True when
  // it shrank and saved.
  bool Compact();

  // ---- records -------------------------------------------------------------

  int GetRecordCount() const;
  // Index of the slot with the id (binary search); -1 when absent.
  int IndexOf(std::uint32_t id) const;
  int FindIndex(std::uint32_t id) const { return IndexOf(id); }
  std::uint32_t GetRecordIdAt(int n) const;
  bool HasFlagAt(int n, std::uint8_t mask) const;
  // Sets or clears the mask bits of slot n in memory.
  [[nodiscard]] bool SetFlagAt(int n, std::uint8_t mask, bool set);
  // Copies slot n: the whole slot when out holds RecordSize bytes, else the
  // used length, cut at a field boundary when it does not fit.  False out of
  // range or when out holds fewer than 7 bytes.
  [[nodiscard]] bool ReadRecordAt(int n, std::span<std::uint8_t> out) const;
  // Overwrites slot n with the first length bytes of record (zero-filling the
  // rest), growing RecordSize when needed.  The record's id must keep the
  // ascending order.  With flush the slot is written in place; when the
  // write loaded the table again first, the record replaces the one of the
  // slot's id wherever it stands now.
  [[nodiscard]] bool ReplaceRecordAt(int n, ConstRecordSpan record, std::size_t length, bool flush);
  // Replaces the record of the same RecordId with a record its writer
  // changed from base, the record as the writer read it: when the stored
  // record no longer equals base (another program changed it meanwhile, or
  // a load brought its change in), only the fields and the flags that the
  // writer changed from base are put into the stored record, and the rest
  // of it stays.  False when the id is absent, as the file holds the table
  // now: refused as removed (RecordRemoved), whichever load took in the
  // removal.  A base shorter than a record stops the program
  // (RequireRecordBase).
  [[nodiscard]] bool UpdateRecord(ConstRecordSpan base, ConstRecordSpan record, bool flush);
  // The record replaces the stored one of the same RecordId whole.
  [[nodiscard]] bool ReplaceRecord(ConstRecordSpan record, bool flush);
  // A record as its writer read it (base) and as the writer leaves it.
  struct RecordEdit {
    ConstRecordSpan base;
    ConstRecordSpan record;
  };
  // UpdateRecord for each of the edits, written together by one whole save
  // of the file; a record of an id the table no longer has (another program
  // removed it) is left out, and its id goes into `removed`.  False, with
  // the table and the file as they were, when the save fails.
  [[nodiscard]] bool UpdateRecords(std::span<const RecordEdit> edits,
                                   std::vector<std::uint32_t>& removed);
  // The field of the record with the id, through a lookup link when the tag
  // has one.  out is zero-filled (outSize bytes) and 0 returned when absent.
  std::size_t GetField(std::uint32_t id, FieldTag tag, std::span<std::uint8_t> out,
                       std::size_t outSize = 0) const;
  // The same for slot n.
  std::size_t PeekField(int n, FieldTag tag, std::span<std::uint8_t> out,
                        std::size_t outSize = 0) const;
  // GetFieldInt on slot n; links are not followed.
  std::int32_t GetFieldIntAt(int n, FieldTag tag, int size) const;
  std::int32_t PeekFieldInt(int n, FieldTag tag, int size) const {
    return GetFieldIntAt(n, tag, size);
  }
  // A new 7-byte record: flags 0, a new key, RecordId 0, end byte; returns 7.
  // RecordId 0 means "new": the record gets its id (NextId) when it is stored,
  // under the lock, and the id is written back into the caller's record.
  std::size_t NewRecordHeader(RecordSpan out) const;
  // Appends the record as the last slot.  A RecordId of 0 takes NextId; an id
  // not above the last one, or above 999999, is refused.  With flush the new
  // slot and the header are written in place; when that fails the whole file
  // is saved instead, and when that fails too the append is undone and false
  // returned.
  [[nodiscard]] bool AppendRecord(RecordSpan record, std::size_t length, bool flush);
  // Sets the record's RecordId to NextId and appends it.
  [[nodiscard]] bool AddRecord(RecordSpan record, bool flush);
  // A new record whose id or check depends on the table as the file holds
  // it: `under` runs under the table's lock and its file's write lock, after
  // the table has followed its file.  It may give the record its id (and the
  // fields that carry it) or refuse it (false: nothing is written and
  // `refused` is set).  A record it leaves at id 0 gets NextId; one whose id
  // the table holds is not written.
  [[nodiscard]] bool AddCheckedRecord(RecordSpan record, const std::function<bool(RecordSpan)>& under,
                                      bool& refused);
  // Runs `work` under the table's lock and its file's write lock, after the
  // table has followed its file; false when the lock cannot be had.
  [[nodiscard]] bool WithWriteLock(const std::function<bool()>& work);
  // Replaces the slot of the record's id whole, or inserts the record at its
  // sorted place (a RecordId of 0 takes NextId); with flush a replaced slot is
  // written in place, a record after the last one is appended as
  // AppendRecord does, and any other insert saves the whole file.  `added`
  // tells which of the two it was.
  [[nodiscard]] bool InsertRecord(RecordSpan record, std::size_t length, bool flush,
                                  bool* added = nullptr);
  [[nodiscard]] bool StoreRecord(RecordSpan record, bool flush, bool* added = nullptr);
  // Inserts records of ids the table does not hold yet (each record its
  // measured bytes, in any order) at their sorted places, every slot of the
  // table moved once for all of them; with flush the whole file is saved.
  // False, and the table as it was, when a record is unfit (too short or
  // long, an id of 0, above 999999, held already or given twice) or the
  // save fails.
  [[nodiscard]] bool InsertNewRecords(std::vector<std::vector<std::uint8_t>> records, bool flush);
  // The same for a record its writer changed from base (StoreBase).  A
  // record of its id that the table holds when it is written, read or stored
  // by another program meanwhile, is changed as UpdateRecord changes it: only
  // what the writer changed from what it read goes over it.  A record the
  // writer found and the table no longer holds, as the file holds it now,
  // is refused as removed (RecordRemoved), whichever load took in the
  // removal.  A base shorter than a record stops the program
  // (RequireRecordBase).
  [[nodiscard]] bool StoreRecord(const StoreBase& base, RecordSpan record, bool flush,
                                 bool* added = nullptr);
  // Stages the record: replaces the record of its id in memory, or appends
  // it after the last one, without writing the file (a record longer than
  // the slots makes them longer, and the batch's write a whole save).  A
  // record staged before keeps what it was before its first staging.
  // False, with nothing changed, when it would go between records or the
  // table cannot write its file in place: the caller writes it the usual
  // way.
  [[nodiscard]] bool StageRecord(ConstRecordSpan record, std::size_t length, StagedRecord& staged);
  // Writes the staged records with one hold of the file's lock: their slots
  // in place (and the header once after appended slots), the file's time
  // and state taken once.  When the file was changed by another writer, the
  // table is loaded again first and a record is written only where the
  // other writer left it as it was before staging; one it changed (or
  // added) stays the other writer's (Overtaken).  When the slots cannot be
  // written in place the whole file is saved; when that fails too, the
  // staged records are taken back out of memory (Failed).  Each record's
  // outcome is set.
  void WriteStaged(std::span<StagedRecord> records);
  // Takes the staged records back out of memory without writing them: each
  // record that still holds what was staged gets what it held before.
  void DiscardStaged(std::span<StagedRecord> records);
  // A record staged by another thread's batch, as the file holds it (what
  // it was before its first staging; false for one the batch adds): a
  // reader never sees a record that the batch may still discard.  None for
  // a record no other thread has staged.  Under the table's lock.
  std::optional<bool> ReadAsFileHolds(std::uint32_t id, std::span<std::uint8_t> out) const;
  // Whether another writer changed the file since the table was last in
  // step with it while only its staged records, laid out in longer slots
  // (relaid_), keep it from following the file (one stat): their writer
  // learns it here.
  bool FileChangedElsewhere() const;
  // Puts the record at position n and renumbers it and every following slot
  // consecutively; with flush a whole save.
  [[nodiscard]] bool InsertRecordAt(int n, RecordSpan record, std::size_t length, bool flush);
  [[nodiscard]] bool MarkDeleted(std::uint32_t id, bool flush);
  [[nodiscard]] bool UnmarkDeleted(std::uint32_t id, bool flush);
  [[nodiscard]] bool RemoveRecord(std::uint32_t id, bool save);
  [[nodiscard]] bool RemoveAt(int n, bool save);
  // Index of the first slot from start whose field with the tag holds exactly
  // these bytes; -1 when none.
  int FindByField(FieldTag tag, std::span<const std::uint8_t> value, int start) const;
  int FindByField(FieldTag tag, std::string_view value, int start) const;

  // ---- columns -------------------------------------------------------------

  int GetColumnCount() const;
  [[nodiscard]] bool GetColumn(FieldTag tag, ColumnDescriptor& out) const;
  // Descriptor n; a caption ending in " (лв.)" comes without that ending.
  [[nodiscard]] bool GetColumnAt(int n, ColumnDescriptor& out) const;
  // Tag of the first column whose code name equals the text without regard to
  // case (Latin and Cyrillic letters); 0 when none.
  FieldTag FindColumnByName(std::string_view codeName) const;
  // Overwrites the descriptor of the same tag in place (nothing saved), or
  // appends it, growing the header when needed (with save, a whole save).
  [[nodiscard]] bool AddColumn(const ColumnDescriptor& column, bool save);
  // The user-defined columns.  Each works under the table's lock and saves the
  // whole file after its change; a failed save leaves the table as it was.
  // Appends the descriptor under the smallest tag from start upwards (a start
  // below 2 counts as 1) that no column carries, and writes that tag into the
  // descriptor; with a bound above 0, a tag at or above it fails.
  [[nodiscard]] bool AddColumnWithNewTag(ColumnDescriptor& column, int start, int bound);
  // Overwrites the first descriptor of the same tag; false when none has the
  // tag or its bytes are the same.
  [[nodiscard]] bool ReplaceColumn(const ColumnDescriptor& column);
  // Takes the column out of the header (the following descriptors move down,
  // the header keeps its size) and its field out of every record; false for
  // tag 0 or a tag no column carries.
  [[nodiscard]] bool RemoveColumn(FieldTag tag);

  // ---- links ---------------------------------------------------------------

  // Sets or replaces the link of the tag.  Refused for tag 0, no target, and a
  // target that is this table or reads back into it through its own links.
  // The links of all tables are kept under one lock of their own, taken
  // after any table's lock and never while taking another.
  [[nodiscard]] bool SetLink(FieldTag tag, TableDataContainer* target, FieldTag targetTag);
  [[nodiscard]] bool GetLink(FieldTag tag, TableLink& out) const;
  int GetLinkCount() const;

 private:
  // What the table knows of its file: the file's stamp and the header's
  // RecordsCount and NextId as they were when it last loaded or wrote it.
  struct FileState {
    FileStamp stamp;
    std::uint32_t recordsCount = 0;
    std::uint32_t nextId = 0;
    friend bool operator==(const FileState&, const FileState&) = default;
  };
  static std::optional<FileState> ReadFileState(const FileHandle& file);
  // What the table knows of its file's bytes, to tell whether a file whose
  // state stayed as it was is still as the table last loaded or wrote it:
  // its header part, a hash of each of its slots, and one of the bytes
  // after the whole slots (of all bytes after a header that cannot be
  // read, with no header part and slots of size 0).
  struct KnownBytes {
    std::vector<std::uint8_t> header;
    std::size_t recordSize = 0;
    std::vector<std::uint64_t> slotHashes;
    std::size_t restSize = 0;
    std::uint64_t rest = 0;
    friend bool operator==(const KnownBytes&, const KnownBytes&) = default;
  };
  static KnownBytes KnowBytes(std::span<const std::uint8_t> file);
  // The same of the file, read a part at a time; none when it cannot be
  // read.
  static std::optional<KnownBytes> KnowFile(const FileHandle& file);
  // The file system's time as seen now on the device of the file's folder
  // (FileSystemTimeNs).
  std::int64_t FileSystemTime(const FileState& state) const;
  // The file as this table loaded or wrote it last: its state, taken after
  // the file system's time was seen to be fileSystemNs (StampSettled).
  void Synced(std::optional<FileState> state, std::int64_t fileSystemNs);
  // Whether a look that finds the file in the state the table took, after
  // the file system's time was seen to be fileSystemNs, and then finds the
  // bytes the table knows, may trust the state from then on: the state is
  // settled by that time, or, where no probe gives it (0), the coarsest
  // step of a file system's clock has passed since the table took it
  // (TimeStepPassedSince).  Asked before the bytes are read.
  bool SettledForLook(const FileState& state, std::int64_t fileSystemNs) const;
  // The held file's state after a write of this table's own, which set the
  // file's modification time to markedNs (0: none could be set); `whole`,
  // after a whole save, the bytes saved.  A state that shows this write
  // alone (StampMarked) is the file as the table has it while it stays as
  // it was, and so is a settled one; else the table keeps knowing the
  // file's bytes: those saved, those NoteWritten kept up, or where it knew
  // none, the file read as it now is.
  void SyncedAfterWrite(std::int64_t markedNs, std::span<const std::uint8_t> whole = {});
  // Bytes written at the offset of the held file, as the table knows it;
  // nothing where it knows nothing of the file.
  void NoteWritten(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Whether the file holds the bytes the table knows.
  bool HoldsKnownBytes(const FileHandle& file) const;

  // Holds the file's write lock from its start to its end, around a change
  // and its write, and brings the table up to date with the file first.
  // Sessions nest: an inner one (a write step of an outer operation) does
  // nothing.  Inactive (no write asked) it does nothing either.
  class WriteSession {
   public:
    WriteSession(TableDataContainer& table, bool active) : table_(table), active_(active) {
      if (active_) ok_ = table_.BeginWrite(reloaded_);
    }
    ~WriteSession() {
      if (active_) table_.EndWrite();
    }
    WriteSession(const WriteSession&) = delete;
    WriteSession& operator=(const WriteSession&) = delete;
    // False: the change must not be made (see LastWriteFailure).
    explicit operator bool() const { return ok_; }
    // The table was loaded again from the file another program changed.
    bool reloaded() const { return reloaded_; }

   private:
    TableDataContainer& table_;
    bool active_;
    bool ok_ = true;
    bool reloaded_ = false;
  };
  bool BeginWrite(bool& reloaded);
  void EndWrite();
  // Takes the file's bytes in the load buffer, read after the file
  // system's time was seen to be fileSystemNs, as the table, as another
  // program left them: the reload is counted and the hook called.
  bool TakeReloaded(const FileState& state, std::int64_t fileSystemNs);
  // Reads the file's first size bytes into the load buffer (loading_).
  bool ReadIntoLoadBuffer(const FileHandle& file, std::uint64_t size);
  // FollowFile could not read the file (an errno), or read it (0): the read
  // fault hook hears of each change.
  void NoteReadFault(int error);
  // The record of slot n with what `edit` changes from `base` (the fields
  // and the flags) put over it; nothing when they do not fit together.
  // A unit (merge_units.h) both changed refuses the edit (ChangedByBoth).
  std::optional<std::vector<std::uint8_t>> EditOverSlot(int n, ConstRecordSpan base,
                                                        ConstRecordSpan edit);
  // The record to put into slot n for a writer that changed `record` from
  // `base`, the record as it read it: the record itself while the slot still
  // holds base, else what it changes from base put over the slot.
  std::optional<std::vector<std::uint8_t>> EditAsRead(int n, ConstRecordSpan base,
                                                      ConstRecordSpan record);
  // The record of the same id written as EditAsRead makes it from base, or
  // whole without a base.
  [[nodiscard]] bool UpdateRecordAs(ConstRecordSpan base, ConstRecordSpan record, bool flush);
  bool Refuse(TableWriteFailure why);
  // Writes bytes at offset of the held file and takes the file's new state.
  bool WriteInPlace(std::uint64_t offset, std::span<const std::uint8_t> bytes);

  // Slot n of the image (the lock is held).
  std::uint8_t* Slot(int n) {
    return image_.data() + ReadU16(&image_[RawTableHeader::kHeaderSizeAt]) +
           std::size_t(n) * ReadU16(&image_[RawTableHeader::kRecordSizeAt]);
  }
  const std::uint8_t* Slot(int n) const {
    return image_.data() + ReadU16(&image_[RawTableHeader::kHeaderSizeAt]) +
           std::size_t(n) * ReadU16(&image_[RawTableHeader::kRecordSizeAt]);
  }
  std::uint32_t RecordsCount() const;
  // The image made size bytes long, the new bytes zeros; grown into a
  // kept buffer (memory.h) when it has no room.
  void GrowImage(std::size_t size);
  void SetRecordsCount(std::uint32_t count);
  void SetNextId(std::uint32_t id);
  void SetHeaderField16(std::size_t offset, std::uint16_t value);
  const TableLink* FindLink(FieldTag tag) const;
  bool ReachesThrough(const TableDataContainer* table) const;
  bool CanWrite() const;
  [[nodiscard]] bool SaveImage();
  // Makes a change that moves slots or re-lays the image; with save the
  // whole table is saved, and when that fails the image is put back.
  [[nodiscard]] bool Restructure(bool save, const std::function<void()>& change);
  [[nodiscard]] bool WriteSlot(int n);
  [[nodiscard]] bool AppendInPlace(int n);
  bool SlotHolds(int n, std::span<const std::uint8_t> record) const;
  // The staged slots in place, in runs of adjacent slots; false when the
  // file's layout does not allow it or a write fails.
  [[nodiscard]] bool WriteSlotsInPlace(std::vector<int> slots);
  void TakeBackStaged(std::span<StagedRecord> records);
  void LayBackSlots();
  bool GrowRecordSize(std::size_t length);
  void PutSlot(int n, ConstRecordSpan record, std::size_t length);
  // A new slot at n (following slots move up), holding the record.
  void InsertSlot(int n, ConstRecordSpan record, std::size_t length);
  [[nodiscard]] bool ChangeDeletedFlag(std::uint32_t id, bool set, bool flush);
  void ReorderSlots(const std::vector<std::uint32_t>& order);
  void DropSlot(int n);
  // Takes the file's bytes in the load buffer as the image; the image
  // before it goes back to the kept buffers.  False, with the image as it
  // was, when not even the header can be read.
  [[nodiscard]] bool LoadImage(const std::filesystem::path& path, std::optional<FileState> state,
                               std::int64_t fileSystemNs);
  bool CheckRecordIds(const std::filesystem::path& file);
  // Logs the records whose field list does not hold together; the reason to
  // protect the table, empty when every record is sound.
  std::string CheckRecordFields(const std::filesystem::path& file);
  // Ends each damaged record's field list where it stops holding together.
  void MendRecordFields();
  void Protect(const std::filesystem::path& file, std::string reason);
  [[nodiscard]] bool KeepBackup(const std::filesystem::path& file);

  mutable std::recursive_mutex mutex_;
  ByteBuffer image_;
  // What a load reads the file into before it becomes the image: a buffer
  // the program keeps (TakeBuffer, shared/core/memory.h), into which the
  // image before goes back, so that tables loaded again and again (the
  // close's, another program's changes followed, a start after a start)
  // read into memory the process has, taking none afresh from the system.
  // Empty between loads; a load that fails leaves the image as it was.
  ByteBuffer loading_;
  // The slot IndexOf found last (under mutex_).
  mutable int lastFound_ = -1;
  std::filesystem::path path_;
  // Sorted by tag as unsigned; kept under the lock of the link graph
  // (table_records.cpp), not mutex_.
  std::vector<TableLink> links_;
  // The file no longer matches the image in memory (a write failed): slots
  // are no longer written in place, only whole saves until one succeeds.
  bool fileOutOfStep_ = false;
  // Slots or descriptors changed in memory only, in the file's layout.
  bool unsaved_ = false;
  // The slots were made longer for staged records: they reach the file by
  // the next whole save, which the batch makes (not a change of its own that
  // a reload would lose: the batch puts its records on the reloaded table).
  bool relaid_ = false;
  // The slots' size in the file while they are made longer for staged
  // records (relaid_).
  std::uint16_t fileRecordSize_ = 0;
  // The data folder's and the file's write locks during a write session,
  // and the sessions open.
  std::optional<DataFolderWrite> folderWrite_;
  FileHandle held_;
  int writeDepth_ = 0;
  // The file as this table last loaded or wrote it; none while the table
  // does not stand for the file at its path (a new path, nothing loaded).
  std::optional<FileState> synced_;
  // Taken after the file system's time had passed its change (StampSettled),
  // or right after a write of the table's own that the state shows alone
  // (StampMarked): the file is as the table has it while its state stays as
  // it was.  Else the file's bytes are compared with known_ at the next
  // look.  A settled load, or a write that the state shows alone, leaves
  // known_ unknown until a write whose state is neither settled nor marked.
  bool syncedSettled_ = false;
  // When the table took synced_.
  std::chrono::steady_clock::time_point syncedAt_;
  std::optional<KnownBytes> known_;
  std::function<void()> reloadHook_;
  std::function<void(const std::filesystem::path&, int)> readFaultHook_;
  // Why FollowFile could not read the file it found changed (an errno); 0
  // once the file is read.
  int readFault_ = 0;
  // The records staged and not yet written or taken back, by id: the
  // staging thread, and the record as it was (empty: added).
  std::map<std::uint32_t, std::pair<std::thread::id, std::vector<std::uint8_t>>> stagedBefore_;
  TableWriteFailure failure_ = TableWriteFailure::Failed;
  // What the records' fields hold that their user sees apart (none: each
  // field is one value), for the merge of a store with a base.
  const RecordLayout* layout_ = nullptr;
  bool protected_ = false;
  std::filesystem::path protectedFile_;
  std::string protectionReason_;
  std::filesystem::path backupPath_;
};
