// Records, columns and lookup links of the table container.
//
// A write that fails leaves the table in memory as it was before the call.
// Structural changes (slots moved, added or removed, a new record size or
// header size) mark the file as out of step with the image until the next
// whole save, so no slot is ever written in place into a file of another
// layout.
#include <algorithm>
#include <cstring>
#include <limits>
#include <shared_mutex>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/table_container.h"

namespace {

constexpr std::size_t kMaxSlotSize = 0xFFFF;

std::uint8_t FoldCase1251(std::uint8_t c) {
  if (c >= 'A' && c <= 'Z') return std::uint8_t(c + 32);
  if (c >= 0xC0 && c <= 0xDF) return std::uint8_t(c + 32);  // А..Я
  return c;
}

bool EqualNoCase1251(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase1251(std::uint8_t(a[i])) != FoldCase1251(std::uint8_t(b[i]))) return false;
  return true;
}

bool TagLess(const TableLink& link, FieldTag tag) {
  return std::uint16_t(link.tag.Number()) < std::uint16_t(tag.Number());
}

// The links of every table form one graph under one lock, so that a new
// link's cycle check sees the graph whole without taking any table's lock.
// It is the last lock of the order: nothing is locked while it is held.
std::shared_mutex g_linksMutex;

}  // namespace

// ---- records -------------------------------------------------------------------

int TableDataContainer::GetRecordCount() const {
  std::lock_guard lock(mutex_);
  return int(RecordsCount());
}

int TableDataContainer::IndexOf(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  const int count = int(RecordsCount());
  // The ids are unique and ascending: the slot found last, or the next one,
  // as a reader going through the records in order asks, is tried first.
  for (const int n : {lastFound_, lastFound_ + 1}) {
    if (n >= 0 && n < count && ReadU32(Slot(n) + 2) == id) {
      lastFound_ = n;
      return n;
    }
  }
  int low = 0, high = count;
  while (low < high) {
    const int mid = low + (high - low) / 2;
    const std::uint32_t probe = ReadU32(Slot(mid) + 2);  // under the lock already
    if (probe == id) {
      lastFound_ = mid;
      return mid;
    }
    if (id < probe)
      high = mid;
    else
      low = mid + 1;
  }
  return -1;
}

std::uint32_t TableDataContainer::GetRecordIdAt(int n) const {
  std::lock_guard lock(mutex_);
  if (n < 0 || std::uint32_t(n) >= RecordsCount()) return 0;
  return ReadU32(Slot(n) + 2);
}

bool TableDataContainer::HasFlagAt(int n, std::uint8_t mask) const {
  std::lock_guard lock(mutex_);
  if (n < 0 || std::uint32_t(n) >= RecordsCount()) return false;
  return (Slot(n)[0] & mask) != 0;
}

bool TableDataContainer::SetFlagAt(int n, std::uint8_t mask, bool set) {
  std::lock_guard lock(mutex_);
  if (n < 0 || std::uint32_t(n) >= RecordsCount()) return false;
  std::uint8_t& flags = Slot(n)[0];
  flags = set ? std::uint8_t(flags | mask) : std::uint8_t(flags & ~mask);
  unsaved_ = true;
  return true;
}

bool TableDataContainer::ReadRecordAt(int n, std::span<std::uint8_t> out) const {
  std::lock_guard lock(mutex_);
  if (n < 0 || std::uint32_t(n) >= RecordsCount() || out.size() < kMinRecordSize) return false;
  const std::size_t rs = GetRecordSize();
  const ConstRecordSpan slot(Slot(n), rs);
  if (out.size() >= rs) {
    std::memcpy(out.data(), slot.data(), rs);
    return true;
  }
  const std::size_t used = MeasureRecord(slot);
  std::memcpy(out.data(), slot.data(), std::min(used, out.size()));
  if (used > out.size()) GetRecordLength(out, out.size());
  return true;
}

void TableDataContainer::InsertSlot(int n, ConstRecordSpan record, std::size_t length) {
  const std::size_t rs = GetRecordSize();
  image_.insert(image_.begin() + std::ptrdiff_t(GetHeaderSize() + std::size_t(n) * rs), rs,
                std::uint8_t{0});
  SetRecordsCount(RecordsCount() + 1);
  PutSlot(n, record, length);
}

void TableDataContainer::PutSlot(int n, ConstRecordSpan record, std::size_t length) {
  std::uint8_t* slot = Slot(n);
  const std::size_t rs = GetRecordSize();
  std::memcpy(slot, record.data(), length);
  std::memset(slot + length, 0, rs - length);
}

bool TableDataContainer::GrowRecordSize(std::size_t length) {
  if (length <= GetRecordSize()) return false;
  return SetRecordSize(static_cast<std::uint16_t>(length));
}

bool TableDataContainer::ReplaceRecordAt(int n, ConstRecordSpan record, std::size_t length,
                                         bool flush) {
  std::lock_guard lock(mutex_);
  const std::uint32_t slotId = GetRecordIdAt(n);
  WriteSession session(*this, flush);
  if (!session) return false;
  if (session.reloaded()) {
    // The record of the slot, wherever it stands now.
    n = slotId != 0 ? IndexOf(slotId) : -1;
    if (n < 0) return Refuse(TableWriteFailure::RecordRemoved);
  }
  const int count = int(RecordsCount());
  if (n < 0 || n >= count || length < kMinRecordSize || length > record.size() ||
      length > kMaxSlotSize)
    return false;
  // The id must keep the slots in ascending order.
  const std::uint32_t id = GetRecordId(record);
  if (id == 0 || id > kMaxRecordId || (n > 0 && GetRecordIdAt(n - 1) >= id) ||
      (n + 1 < count && GetRecordIdAt(n + 1) <= id))
    return false;
  if (flush && !CanWrite()) return false;

  if (length > GetRecordSize()) {
    return Restructure(flush, [&] {
      GrowRecordSize(length);
      PutSlot(n, record, length);
    });
  }
  const std::size_t rs = GetRecordSize();
  std::vector<std::uint8_t> old(Slot(n), Slot(n) + rs);
  PutSlot(n, record, length);
  if (!flush) {
    unsaved_ = true;
    return true;
  }
  if (WriteSlot(n)) return true;
  std::memcpy(Slot(n), old.data(), rs);
  return false;
}

bool TableDataContainer::UpdateRecords(std::span<const RecordEdit> edits,
                                       std::vector<std::uint32_t>& removed) {
  std::lock_guard lock(mutex_);
  removed.clear();
  if (!CanWrite()) return false;
  // The session takes the file as the other program left it.
  WriteSession session(*this, true);
  if (!session) return false;
  std::vector<std::pair<int, std::vector<std::uint8_t>>> puts;
  for (const auto& [base, record] : edits) {
    RequireRecordBase(base, "UpdateRecords");
    if (record.size() < kMinRecordSize) return false;
    const int n = IndexOf(GetRecordId(record));
    if (n < 0) {
      removed.push_back(GetRecordId(record));
      continue;
    }
    const std::size_t length = MeasureRecord(record);
    std::optional<std::vector<std::uint8_t>> edit = EditAsRead(n, base, record.first(length));
    if (!edit) return false;
    std::vector<std::uint8_t> put = std::move(*edit);
    put.resize(MeasureRecord(put));
    put.shrink_to_fit();  // a record put over the slot is held by its used bytes only
    if (put.size() < kMinRecordSize || put.size() > kMaxSlotSize) return false;
    puts.emplace_back(n, std::move(put));
  }
  return Restructure(true, [&] {
    for (const auto& [n, record] : puts) {
      GrowRecordSize(record.size());
      PutSlot(n, record, record.size());
    }
  });
}

bool TableDataContainer::UpdateRecord(ConstRecordSpan base, ConstRecordSpan record, bool flush) {
  RequireRecordBase(base, "UpdateRecord");
  return UpdateRecordAs(base, record, flush);
}

bool TableDataContainer::ReplaceRecord(ConstRecordSpan record, bool flush) {
  return UpdateRecordAs({}, record, flush);
}

bool TableDataContainer::UpdateRecordAs(ConstRecordSpan base, ConstRecordSpan record, bool flush) {
  std::lock_guard lock(mutex_);
  if (record.size() < kMinRecordSize) return false;
  const std::uint32_t id = GetRecordId(record);
  const bool existed = IndexOf(id) >= 0;
  // The session takes the file as the other program left it.
  WriteSession session(*this, flush);
  if (!session) return false;
  const int n = IndexOf(id);
  // A writer with a base read the record: gone now, whether this write or
  // a load before it took in the removal, it was removed.
  if (n < 0) return existed || !base.empty() ? Refuse(TableWriteFailure::RecordRemoved) : false;
  if (base.empty()) return ReplaceRecordAt(n, record, MeasureRecord(record), flush);
  const std::optional<std::vector<std::uint8_t>> edit = EditAsRead(n, base, record);
  return edit && ReplaceRecordAt(n, *edit, MeasureRecord(*edit), flush);
}

std::optional<std::vector<std::uint8_t>> TableDataContainer::EditAsRead(
    int n, ConstRecordSpan base, ConstRecordSpan record) {
  if (RecordsEqualIgnoringId(ConstRecordSpan(Slot(n), GetRecordSize()), base, 0))
    return std::vector<std::uint8_t>(record.begin(), record.end());
  // Another program changed the record since its writer read it: only what
  // the writer changed goes over the record as it is now.
  return EditOverSlot(n, base, record);
}

std::optional<std::vector<std::uint8_t>> TableDataContainer::EditOverSlot(
    int n, ConstRecordSpan base, ConstRecordSpan edit) {
  std::vector<std::uint8_t> merged(kRecordBufferSize, std::uint8_t{0});
  std::memcpy(merged.data(), Slot(n), std::min<std::size_t>(GetRecordSize(), merged.size()));
  switch (MergeRecordUnits(base, edit, merged, layout_)) {
    case MergeOutcome::Merged:
      return merged;
    case MergeOutcome::BothChanged:
      Refuse(TableWriteFailure::ChangedByBoth);
      return std::nullopt;
    case MergeOutcome::NoRoom:
      return std::nullopt;
  }
  return std::nullopt;
}

std::size_t TableDataContainer::GetField(std::uint32_t id, FieldTag tag,
                                         std::span<std::uint8_t> out, std::size_t outSize) const {
  std::lock_guard lock(mutex_);
  return PeekField(IndexOf(id), tag, out, outSize);
}

std::size_t TableDataContainer::PeekField(int n, FieldTag tag, std::span<std::uint8_t> out,
                                          std::size_t outSize) const {
  std::lock_guard lock(mutex_);
  if (n < 0 || std::uint32_t(n) >= RecordsCount()) {
    std::fill_n(out.begin(), outSize > 0 ? std::min(outSize, out.size()) : 0, std::uint8_t{0});
    return 0;
  }
  const ConstRecordSpan slot(Slot(n), GetRecordSize());
  TableLink link;
  if (GetLink(tag, link)) {
    // This table's lock is held; the target's is taken inside, always in the
    // direction of the link (links never form a cycle).
    const auto targetId = static_cast<std::uint32_t>(::GetFieldInt(slot, tag, 4));
    return link.target->GetField(targetId, link.targetTag, out, outSize);
  }
  return ::GetField(slot, tag, out, outSize);
}

std::int32_t TableDataContainer::GetFieldIntAt(int n, FieldTag tag, int size) const {
  std::lock_guard lock(mutex_);
  if (n < 0 || std::uint32_t(n) >= RecordsCount()) return 0;
  return ::GetFieldInt(ConstRecordSpan(Slot(n), GetRecordSize()), tag, size);
}

std::size_t TableDataContainer::NewRecordHeader(RecordSpan out) const {
  if (out.size() < kMinRecordSize) return 0;
  out[0] = 0;
  out[1] = MakeRecordKey();
  SetRecordId(0, out);
  out[6] = 0;
  return kMinRecordSize;
}

bool TableDataContainer::AppendRecord(RecordSpan record, std::size_t length, bool flush) {
  std::lock_guard lock(mutex_);
  if (length < kMinRecordSize || length > record.size() || length > kMaxSlotSize) return false;
  if (flush && !CanWrite()) return false;
  WriteSession session(*this, flush);
  if (!session) return false;
  const std::uint32_t givenId = GetRecordId(record);
  const std::uint32_t id = givenId != 0 ? givenId : GetNextId();
  const int count = int(RecordsCount());
  // Appending must keep the ascending order the lookups rely on.
  if (id == 0 || id > kMaxRecordId || (count > 0 && id <= GetRecordIdAt(count - 1))) return false;

  const std::uint32_t oldNextId = GetNextId();
  const bool wasOutOfStep = fileOutOfStep_;
  const bool relaid = GrowRecordSize(length);
  SetRecordId(id, record);
  InsertSlot(count, record, length);
  if (id >= oldNextId) SetNextId(id + 1);
  if (!flush) {
    fileOutOfStep_ = true;
    return true;
  }
  // In place when the file has the image's layout; a whole save otherwise or
  // when that fails.
  if (!relaid && !wasOutOfStep && AppendInPlace(count)) return true;
  fileOutOfStep_ = true;
  if (SaveImage()) return true;

  // Nothing could be written: the record is not added.
  image_.resize(image_.size() - GetRecordSize());
  SetRecordsCount(std::uint32_t(count));
  SetNextId(oldNextId);
  SetRecordId(givenId, record);
  return false;
}

bool TableDataContainer::AddRecord(RecordSpan record, bool flush) {
  std::lock_guard lock(mutex_);
  if (record.size() < kMinRecordSize) return false;
  // The id comes from the table as the file holds it now.
  WriteSession session(*this, flush && CanWrite());
  if (!session) return false;
  const std::uint32_t oldId = GetRecordId(record);
  SetRecordId(GetNextId(), record);
  if (AppendRecord(record, MeasureRecord(record), flush)) return true;
  SetRecordId(oldId, record);
  return false;
}

bool TableDataContainer::AddCheckedRecord(RecordSpan record,
                                          const std::function<bool(RecordSpan)>& under,
                                          bool& refused) {
  std::lock_guard lock(mutex_);
  refused = false;
  if (record.size() < kMinRecordSize || !CanWrite()) return false;
  WriteSession session(*this, true);
  if (!session) return false;
  if (!under(record)) {
    refused = true;
    return false;
  }
  const std::uint32_t id = GetRecordId(record);
  if (id == 0) return AddRecord(record, true);
  return IndexOf(id) < 0 && StoreRecord(record, true);
}

bool TableDataContainer::WithWriteLock(const std::function<bool()>& work) {
  std::lock_guard lock(mutex_);
  if (!CanWrite()) return false;
  WriteSession session(*this, true);
  return session && work();
}

bool TableDataContainer::InsertRecord(RecordSpan record, std::size_t length, bool flush,
                                      bool* added) {
  std::lock_guard lock(mutex_);
  if (added) *added = false;
  if (length < kMinRecordSize || length > record.size() || length > kMaxSlotSize) return false;
  const std::uint32_t givenId = GetRecordId(record);
  const bool existed = givenId != 0 && IndexOf(givenId) >= 0;
  WriteSession session(*this, flush && CanWrite());
  if (!session) return false;
  if (givenId != 0) {
    const int n = IndexOf(givenId);
    if (n >= 0) return ReplaceRecordAt(n, record, length, flush);
    // Stored again after another program removed it: not brought back.
    if (existed) return Refuse(TableWriteFailure::RecordRemoved);
  }
  if (flush && !CanWrite()) return false;
  if (added) *added = true;
  const std::uint32_t id = givenId != 0 ? givenId : GetNextId();
  if (id == 0 || id > kMaxRecordId) return false;
  // A record after the last one is appended, in place when the file allows.
  const int count = int(RecordsCount());
  if (count == 0 || GetRecordIdAt(count - 1) < id) {
    SetRecordId(id, record);
    if (AppendRecord(record, length, flush)) return true;
    SetRecordId(givenId, record);
    return false;
  }

  SetRecordId(id, record);
  const bool ok = Restructure(flush, [&] {
    GrowRecordSize(length);
    int pos = int(RecordsCount());
    while (pos > 0 && GetRecordIdAt(pos - 1) >= id) --pos;
    InsertSlot(pos, record, length);
    if (id >= GetNextId()) SetNextId(id + 1);
  });
  if (!ok) SetRecordId(givenId, record);
  return ok;
}

bool TableDataContainer::StoreRecord(RecordSpan record, bool flush, bool* added) {
  if (added) *added = false;
  if (record.size() < kMinRecordSize) return false;
  return InsertRecord(record, MeasureRecord(record), flush, added);
}

bool TableDataContainer::InsertNewRecords(std::vector<std::vector<std::uint8_t>> records,
                                          bool flush) {
  std::lock_guard lock(mutex_);
  if (records.empty()) return true;
  WriteSession session(*this, flush && CanWrite());
  if (!session) return false;
  if (flush && !CanWrite()) return false;
  const auto idOf = [](const std::vector<std::uint8_t>& r) { return GetRecordId(r); };
  std::sort(records.begin(), records.end(),
            [&](const auto& a, const auto& b) { return idOf(a) < idOf(b); });
  std::size_t longest = 0;
  for (std::size_t k = 0; k < records.size(); ++k) {
    const std::size_t length = records[k].size();
    const std::uint32_t id = idOf(records[k]);
    if (length < kMinRecordSize || length > kMaxSlotSize || id == 0 || id > kMaxRecordId ||
        IndexOf(id) >= 0 || (k > 0 && idOf(records[k - 1]) == id))
      return false;
    longest = std::max(longest, length);
  }
  return Restructure(flush, [&] {
    GrowRecordSize(longest);
    const std::size_t rs = GetRecordSize();
    const int count = int(RecordsCount());
    GrowImage(GetHeaderSize() + (std::size_t(count) + records.size()) * rs);
    SetRecordsCount(std::uint32_t(count + int(records.size())));
    // From the back: the slots after each new record move up by the number
    // of new records up to it, each slot once.
    int end = count;
    for (int k = int(records.size()) - 1; k >= 0; --k) {
      const std::uint32_t id = idOf(records[std::size_t(k)]);
      int first = end;
      while (first > 0 && ReadU32(Slot(first - 1) + 2) > id) --first;
      if (end > first)
        std::memmove(Slot(first + k + 1), Slot(first), std::size_t(end - first) * rs);
      PutSlot(first + k, records[std::size_t(k)], records[std::size_t(k)].size());
      end = first;
    }
    const std::uint32_t last = idOf(records.back());
    if (last >= GetNextId()) SetNextId(last + 1);
  });
}

bool TableDataContainer::StoreRecord(const StoreBase& base, RecordSpan record, bool flush,
                                     bool* added) {
  RequireRecordBase(base.read, "StoreRecord");
  if (added) *added = false;
  if (record.size() < kMinRecordSize) return false;
  std::lock_guard lock(mutex_);
  const std::uint32_t id = GetRecordId(record);
  if (id == 0) return StoreRecord(record, flush, added);
  // Whether the record is there is asked of the table as the file holds it:
  // one that another program stored since the writer found none gets only
  // what the writer set.
  WriteSession session(*this, flush && CanWrite());
  if (!session) return false;
  if (IndexOf(id) >= 0) return UpdateRecordAs(base.read, record, flush);
  // One its writer found is not brought back after another program removed
  // it, whichever load of the table took in the removal.
  return base.found ? Refuse(TableWriteFailure::RecordRemoved) : StoreRecord(record, flush, added);
}

bool TableDataContainer::SlotHolds(int n, std::span<const std::uint8_t> record) const {
  const std::size_t rs = GetRecordSize();
  if (n < 0 || std::uint32_t(n) >= RecordsCount() || record.size() > rs) return false;
  const std::uint8_t* slot = Slot(n);
  return std::memcmp(slot, record.data(), record.size()) == 0 &&
         std::all_of(slot + record.size(), slot + rs, [](std::uint8_t b) { return b == 0; });
}

bool TableDataContainer::StageRecord(ConstRecordSpan record, std::size_t length,
                                     StagedRecord& staged) {
  std::lock_guard lock(mutex_);
  const std::size_t rs = GetRecordSize();
  if (!CanWrite() || fileOutOfStep_ || !synced_ || length < kMinRecordSize ||
      length > record.size() || length > kMaxSlotSize)
    return false;
  const std::uint32_t id = GetRecordId(record);
  if (id == 0 || id > kMaxRecordId || (staged.id != 0 && staged.id != id)) return false;
  const bool first = staged.id == 0;
  const int count = int(RecordsCount());
  int n = IndexOf(id);
  if (n < 0 && count > 0 && GetRecordIdAt(count - 1) >= id) return false;
  if (first && n >= 0) staged.before.assign(Slot(n), Slot(n) + rs);
  if (length > rs) {
    // Longer slots for all: the file is saved whole when the batch is
    // written, and nothing of this table's own is unsaved meanwhile.
    if (!relaid_) fileRecordSize_ = static_cast<std::uint16_t>(rs);
    (void)GrowRecordSize(length);
    fileOutOfStep_ = false;
    relaid_ = true;
  }
  if (n >= 0) {
    PutSlot(n, record, length);
  } else {
    // Only after the last record (above): an insert elsewhere moves slots.
    if (first) staged.before.clear();
    n = count;
    InsertSlot(n, record, length);
    if (id >= GetNextId()) SetNextId(id + 1);
  }
  if (first) {
    staged.id = id;
    staged.added = staged.before.empty();
    stagedBefore_[id] = {std::this_thread::get_id(), staged.before};
  }
  staged.after.assign(record.begin(), record.begin() + std::ptrdiff_t(length));
  staged.outcome = StagedRecord::Outcome::Pending;
  return true;
}

bool TableDataContainer::WriteSlotsInPlace(std::vector<int> slots) {
  if (fileOutOfStep_ || relaid_ || !held_ || !synced_ || slots.empty()) return false;
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  const std::size_t rs = GetRecordSize();
  const std::uint64_t header = GetHeaderSize();
  const int count = int(RecordsCount());
  const int inFile = int(synced_->recordsCount);
  // Every slot past the file's end is written, or the file would get a gap.
  const auto past = std::lower_bound(slots.begin(), slots.end(), inFile);
  if (inFile > count || slots.end() - past != count - inFile) return false;
  const auto before = StampOf(held_);
  if (!before || before->size != header + std::uint64_t(rs) * std::uint64_t(inFile)) return false;
  bool ok = true;
  for (std::size_t k = 0; ok && k < slots.size();) {
    std::size_t end = k + 1;
    while (end < slots.size() && slots[end] == slots[end - 1] + 1) ++end;
    const std::size_t run = end - k;
    const std::uint64_t offset = header + std::uint64_t(slots[k]) * rs;
    const std::span<const std::uint8_t> bytes(Slot(slots[k]), run * rs);
    ok = WriteFileAt(held_, offset, bytes);
    if (ok) NoteWritten(offset, bytes);
    k = end;
  }
  // The header after the slots it counts.
  if (ok && count > inFile) {
    const std::span<const std::uint8_t> counts(image_.data(), kRawHeaderSize);
    ok = WriteFileAt(held_, 0, counts);
    if (ok) NoteWritten(0, counts);
  }
  std::int64_t marked = 0;
  MarkFileChanged(held_, before->modifiedNs, &marked);
  SyncedAfterWrite(marked);
  return ok;
}

void TableDataContainer::TakeBackStaged(std::span<StagedRecord> records) {
  bool dropped = false;
  // Backwards: appended slots leave from the end.
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    if (r->outcome == StagedRecord::Outcome::Overtaken) continue;
    r->outcome = StagedRecord::Outcome::Failed;
    const int n = IndexOf(r->id);
    if (!SlotHolds(n, r->after)) continue;
    if (r->added) {
      DropSlot(n);
      dropped = true;
    } else {
      PutSlot(n, r->before, std::min(r->before.size(), std::size_t(GetRecordSize())));
    }
  }
  // The next id the file had, unless a record kept needs a higher one.
  if (dropped && synced_) {
    const int count = int(RecordsCount());
    SetNextId(std::max(synced_->nextId, count > 0 ? GetRecordIdAt(count - 1) + 1 : 1));
  }
  LayBackSlots();
}

void TableDataContainer::LayBackSlots() {
  if (!relaid_ || unsaved_ || !synced_) return;
  // Slots made longer only for records taken back hold the file's records
  // again: laid out as the file has them, the table is in step with its
  // file and follows it when another program changes it.  Kept longer while
  // a record still needs them (another batch's).
  const std::size_t rs = GetRecordSize();
  const int count = int(RecordsCount());
  for (int n = 0; n < count; ++n)
    if (std::any_of(Slot(n) + fileRecordSize_, Slot(n) + rs, [](std::uint8_t b) { return b != 0; }))
      return;
  if (!SetRecordSize(fileRecordSize_)) return;
  fileOutOfStep_ = false;
  relaid_ = false;
}

void TableDataContainer::DiscardStaged(std::span<StagedRecord> records) {
  std::lock_guard lock(mutex_);
  for (const StagedRecord& r : records) stagedBefore_.erase(r.id);
  TakeBackStaged(records);
}

std::optional<bool> TableDataContainer::ReadAsFileHolds(std::uint32_t id,
                                                        std::span<std::uint8_t> out) const {
  const auto staged = stagedBefore_.find(id);
  if (staged == stagedBefore_.end() || staged->second.first == std::this_thread::get_id() ||
      out.size() < kMinRecordSize)
    return std::nullopt;
  const std::vector<std::uint8_t>& before = staged->second.second;
  if (before.empty()) return false;
  const std::size_t used = MeasureRecord(ConstRecordSpan(before));
  const std::size_t whole = std::min(out.size(), std::size_t(GetRecordSize()));
  std::fill(out.begin(), out.begin() + std::ptrdiff_t(whole), std::uint8_t(0));
  std::memcpy(out.data(), before.data(), std::min(used, out.size()));
  if (used > out.size()) GetRecordLength(out, out.size());
  return true;
}

void TableDataContainer::WriteStaged(std::span<StagedRecord> records) {
  using Outcome = StagedRecord::Outcome;
  std::lock_guard lock(mutex_);
  // Written or taken back under this lock: readers see the outcome.
  for (const StagedRecord& r : records) stagedBefore_.erase(r.id);
  if (records.empty()) return;
  if (!CanWrite()) return TakeBackStaged(records);
  WriteSession session(*this, true);
  if (!session) return TakeBackStaged(records);
  // After a reload the table holds the file as the other writer left it:
  // what a record holds now tells whether that writer changed it.
  std::vector<int> slots;
  std::vector<StagedRecord*> again;
  for (StagedRecord& r : records) {
    const int n = IndexOf(r.id);
    if (SlotHolds(n, r.after)) {
      r.outcome = Outcome::Written;
      if (!session.reloaded()) slots.push_back(n);
    } else if (n >= 0 ? !r.added && SlotHolds(n, std::span(r.before).first(
                                                     MeasureRecord(ConstRecordSpan(r.before))))
                      : r.added) {
      again.push_back(&r);
    } else {
      r.outcome = Outcome::Overtaken;
    }
  }
  if (!slots.empty() && !WriteSlotsInPlace(std::move(slots))) {
    fileOutOfStep_ = true;
    if (!SaveImage()) return TakeBackStaged(records);
  }
  // Records the table lost to a reload: put on the table as it is now.
  for (StagedRecord* r : again) {
    // Each is over the record as it stood before staging: written as staged.
    const bool ok = r->added ? InsertRecord(r->after, r->after.size(), true)
                             : ReplaceRecordAt(IndexOf(r->id), r->after, r->after.size(), true);
    r->outcome = ok ? Outcome::Written : Outcome::Failed;
  }
}

bool TableDataContainer::InsertRecordAt(int n, RecordSpan record, std::size_t length, bool flush) {
  std::lock_guard lock(mutex_);
  WriteSession session(*this, flush && CanWrite());
  if (!session) return false;
  // A place counted on the table before another program changed it means
  // nothing in the table as it is now.
  if (session.reloaded()) return Refuse(TableWriteFailure::ChangedElsewhere);
  const int count = int(RecordsCount());
  if (n < 0 || n > count || length < kMinRecordSize || length > record.size() ||
      length > kMaxSlotSize)
    return false;
  if (flush && !CanWrite()) return false;
  const std::uint32_t first = n == count ? GetNextId() : n == 0 ? 1 : GetRecordIdAt(n - 1) + 1;
  const std::uint32_t last = first + std::uint32_t(count - n);
  if (first == 0 || last > kMaxRecordId) return false;

  const std::uint32_t givenId = GetRecordId(record);
  SetRecordId(first, record);
  const bool ok = Restructure(flush, [&] {
    GrowRecordSize(length);
    InsertSlot(n, record, length);
    for (int k = n + 1; k <= count; ++k)
      SetRecordId(first + std::uint32_t(k - n), RecordSpan(Slot(k), GetRecordSize()));
    SetNextId(last + 1);
  });
  if (!ok) SetRecordId(givenId, record);
  return ok;
}

bool TableDataContainer::ChangeDeletedFlag(std::uint32_t id, bool set, bool flush) {
  std::lock_guard lock(mutex_);
  if (flush && !CanWrite()) return false;
  const bool existed = IndexOf(id) >= 0;
  WriteSession session(*this, flush);
  if (!session) return false;
  const int n = IndexOf(id);
  if (n < 0) return existed ? Refuse(TableWriteFailure::RecordRemoved) : false;
  std::uint8_t& flags = Slot(n)[0];
  const std::uint8_t was = flags;
  flags = set ? std::uint8_t(flags | kRecordDeleted) : std::uint8_t(flags & ~kRecordDeleted);
  if (!flush) {
    unsaved_ = true;
    return true;
  }
  if (WriteSlot(n)) return true;
  Slot(n)[0] = was;
  return false;
}

bool TableDataContainer::MarkDeleted(std::uint32_t id, bool flush) {
  return ChangeDeletedFlag(id, true, flush);
}

bool TableDataContainer::UnmarkDeleted(std::uint32_t id, bool flush) {
  return ChangeDeletedFlag(id, false, flush);
}

bool TableDataContainer::RemoveRecord(std::uint32_t id, bool save) {
  std::lock_guard lock(mutex_);
  const bool existed = IndexOf(id) >= 0;
  WriteSession session(*this, save && CanWrite());
  if (!session) return false;
  const int n = IndexOf(id);
  if (n < 0) return existed ? Refuse(TableWriteFailure::RecordRemoved) : false;
  return RemoveAt(n, save);
}

bool TableDataContainer::RemoveAt(int n, bool save) {
  std::lock_guard lock(mutex_);
  if (n < 0 || std::uint32_t(n) >= RecordsCount()) return false;
  if (save && !CanWrite()) return false;
  const std::uint32_t slotId = GetRecordIdAt(n);
  WriteSession session(*this, save);
  if (!session) return false;
  if (session.reloaded()) {
    // The record of the slot, wherever it stands now.
    n = IndexOf(slotId);
    if (n < 0) return Refuse(TableWriteFailure::RecordRemoved);
  }
  return Restructure(save, [&] { DropSlot(n); });
}

int TableDataContainer::FindByField(FieldTag tag, std::span<const std::uint8_t> value,
                                    int start) const {
  std::lock_guard lock(mutex_);
  const int count = int(RecordsCount());
  if (count == 0 || tag.IsNone() || value.empty() || value.size() > 255) return -1;
  std::array<std::uint8_t, 256> field{};
  for (int i = std::max(start, 0); i < count; ++i) {
    const std::size_t n = ::GetField(ConstRecordSpan(Slot(i), GetRecordSize()), tag, field);
    if (n == value.size() && std::memcmp(field.data(), value.data(), n) == 0) return i;
  }
  return -1;
}

int TableDataContainer::FindByField(FieldTag tag, std::string_view value, int start) const {
  return FindByField(tag, Bytes(value), start);
}

// ---- columns -------------------------------------------------------------------

int TableDataContainer::GetColumnCount() const {
  std::lock_guard lock(mutex_);
  const std::size_t fixed = ReadU16(&image_[RawTableHeader::kFixedHeaderSizeAt]);
  const std::size_t header = GetHeaderSize();
  if (fixed < kRawHeaderSize || fixed > header) return 0;
  // Only descriptors that lie wholly inside the header count.
  return int(std::min<std::size_t>(ReadU16(&image_[RawTableHeader::kColumnsCountAt]),
                                   (header - fixed) / kColumnDescriptorSize));
}

bool TableDataContainer::GetColumnAt(int n, ColumnDescriptor& out) const {
  std::lock_guard lock(mutex_);
  if (n < 0 || n >= GetColumnCount()) return false;
  const std::size_t offset =
      ReadU16(&image_[RawTableHeader::kFixedHeaderSizeAt]) + std::size_t(n) * kColumnDescriptorSize;
  std::memcpy(out.bytes.data(), &image_[offset], kColumnDescriptorSize);
  // Captions of money columns carry the currency; the heading goes without it.
  const std::string caption = out.Caption();
  const std::string_view ending = " (лв.)"_cp;
  if (caption.size() > ending.size() &&
      EqualNoCase1251(std::string_view(caption).substr(caption.size() - ending.size()), ending)) {
    const std::size_t cut = 29 + caption.size() - ending.size();
    std::fill(out.bytes.begin() + std::ptrdiff_t(cut), out.bytes.end(), std::uint8_t{0});
  }
  return true;
}

bool TableDataContainer::GetColumn(FieldTag tag, ColumnDescriptor& out) const {
  std::lock_guard lock(mutex_);
  const std::size_t fixed = ReadU16(&image_[RawTableHeader::kFixedHeaderSizeAt]);
  for (int n = 0, count = GetColumnCount(); n < count; ++n) {
    const std::uint8_t* d = &image_[fixed + std::size_t(n) * kColumnDescriptorSize];
    if (FieldTag(ReadI16(d)) != tag) continue;
    std::memcpy(out.bytes.data(), d, kColumnDescriptorSize);
    return true;
  }
  return false;
}

FieldTag TableDataContainer::FindColumnByName(std::string_view codeName) const {
  std::lock_guard lock(mutex_);
  ColumnDescriptor d;
  for (int n = 0, count = GetColumnCount(); n < count; ++n)
    if (GetColumnAt(n, d) && EqualNoCase1251(d.CodeName(), codeName)) return d.Tag();
  return kNoField;
}

bool TableDataContainer::AddColumn(const ColumnDescriptor& column, bool save) {
  std::lock_guard lock(mutex_);
  const FieldTag tag = column.Tag();
  if (tag.IsNone()) return false;
  WriteSession session(*this, save && CanWrite());
  if (!session) return false;
  const std::size_t fixed = ReadU16(&image_[RawTableHeader::kFixedHeaderSizeAt]);
  for (int n = 0, count = GetColumnCount(); n < count; ++n) {
    std::uint8_t* d = &image_[fixed + std::size_t(n) * kColumnDescriptorSize];
    if (FieldTag(ReadI16(d)) != tag) continue;
    if (std::memcmp(d, column.bytes.data(), kColumnDescriptorSize) != 0) unsaved_ = true;
    std::memcpy(d, column.bytes.data(), kColumnDescriptorSize);
    return true;
  }
  if (fixed < kRawHeaderSize) return false;
  if (save && !CanWrite()) return false;
  const std::size_t columns = ReadU16(&image_[RawTableHeader::kColumnsCountAt]);
  const std::size_t need = fixed + kColumnDescriptorSize * (columns + 1);
  if (need > kMaxSlotSize) return false;

  return Restructure(save, [&] {
    // A larger header always fits the columns.
    if (GetHeaderSize() < need) (void)SetHeaderSize(static_cast<std::uint16_t>(need));
    std::memcpy(&image_[need - kColumnDescriptorSize], column.bytes.data(), kColumnDescriptorSize);
    WriteU16(&image_[RawTableHeader::kColumnsCountAt], static_cast<std::uint16_t>(columns + 1));
  });
}

bool TableDataContainer::AddColumnWithNewTag(ColumnDescriptor& column, int start, int bound) {
  std::lock_guard lock(mutex_);
  if (!CanWrite()) return false;
  // The tags are chosen on the table as the file holds it now.
  WriteSession session(*this, true);
  if (!session) return false;
  constexpr int kLastTag = std::numeric_limits<std::int16_t>::max();
  int tag = std::max(start, 1);
  ColumnDescriptor existing;
  while (tag <= kLastTag && GetColumn(FieldTag(std::int16_t(tag)), existing)) ++tag;
  if (tag > kLastTag || (bound > 0 && tag >= bound)) return false;
  column.SetTag(FieldTag(std::int16_t(tag)));
  return AddColumn(column, true);
}

bool TableDataContainer::ReplaceColumn(const ColumnDescriptor& column) {
  std::lock_guard lock(mutex_);
  if (!CanWrite()) return false;
  WriteSession session(*this, true);
  if (!session) return false;
  const std::size_t fixed = ReadU16(&image_[RawTableHeader::kFixedHeaderSizeAt]);
  for (int n = 0, count = GetColumnCount(); n < count; ++n) {
    const std::size_t offset = fixed + std::size_t(n) * kColumnDescriptorSize;
    if (FieldTag(ReadI16(&image_[offset])) != column.Tag()) continue;
    if (std::memcmp(&image_[offset], column.bytes.data(), kColumnDescriptorSize) == 0) return false;
    return Restructure(
        true, [&] { std::memcpy(&image_[offset], column.bytes.data(), kColumnDescriptorSize); });
  }
  return false;
}

bool TableDataContainer::RemoveColumn(FieldTag tag) {
  std::lock_guard lock(mutex_);
  if (tag.IsNone() || !CanWrite()) return false;
  WriteSession session(*this, true);
  if (!session) return false;
  const std::size_t fixed = ReadU16(&image_[RawTableHeader::kFixedHeaderSizeAt]);
  const int count = GetColumnCount();
  int at = 0;
  while (at < count &&
         FieldTag(ReadI16(&image_[fixed + std::size_t(at) * kColumnDescriptorSize])) != tag)
    ++at;
  if (at == count) return false;
  return Restructure(true, [&] {
    std::uint8_t* first = &image_[fixed + std::size_t(at) * kColumnDescriptorSize];
    std::uint8_t* end = &image_[fixed + std::size_t(count) * kColumnDescriptorSize];
    std::memmove(first, first + kColumnDescriptorSize,
                 std::size_t(end - first) - kColumnDescriptorSize);
    std::memset(end - kColumnDescriptorSize, 0, kColumnDescriptorSize);
    WriteU16(&image_[RawTableHeader::kColumnsCountAt],
             std::uint16_t(ReadU16(&image_[RawTableHeader::kColumnsCountAt]) - 1));
    const std::size_t size = GetRecordSize();
    for (int n = 0, records = GetRecordCount(); n < records; ++n)
      ::SetField(RecordSpan(Slot(n), size), tag, nullptr, 0, size);
  });
}

// ---- links ---------------------------------------------------------------------

const TableLink* TableDataContainer::FindLink(FieldTag tag) const {
  if (tag.IsNone()) return nullptr;
  const auto at = std::lower_bound(links_.begin(), links_.end(), tag, TagLess);
  return at != links_.end() && at->tag == tag ? &*at : nullptr;
}

bool TableDataContainer::ReachesThrough(const TableDataContainer* table) const {
  for (const TableLink& link : links_)
    if (link.target == table || link.target->ReachesThrough(table)) return true;
  return false;
}

bool TableDataContainer::SetLink(FieldTag tag, TableDataContainer* target, FieldTag targetTag) {
  std::unique_lock lock(g_linksMutex);
  // A link that leads back here could deadlock two readers or never end.
  if (tag.IsNone() || !target || target == this || target->ReachesThrough(this)) return false;
  const auto at = std::lower_bound(links_.begin(), links_.end(), tag, TagLess);
  if (at != links_.end() && at->tag == tag) {
    at->target = target;
    at->targetTag = targetTag;
  } else {
    links_.insert(at, TableLink{tag, targetTag, target});
  }
  return true;
}

bool TableDataContainer::GetLink(FieldTag tag, TableLink& out) const {
  std::shared_lock lock(g_linksMutex);
  const TableLink* link = FindLink(tag);
  if (!link) return false;
  out = *link;
  return true;
}

int TableDataContainer::GetLinkCount() const {
  std::shared_lock lock(g_linksMutex);
  return int(links_.size());
}
