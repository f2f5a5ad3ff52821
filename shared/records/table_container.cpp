// The table container: its image, loading with the repairs of a damaged
// file, saving, and the protection of files that must not be written over.
// The operations on records, columns and links are in table_records.cpp.
#include "shared/records/table_container.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"
#include "shared/records/errors_log.h"

namespace {

// Where a repaired file's original is kept: "<name>.bak", or a numbered name
// when that exists already, so an earlier original is never overwritten.
std::filesystem::path FreeBackupName(const std::filesystem::path& file) {
  const std::string base = file.string();
  std::filesystem::path candidate = base + ".bak";
  for (int n = 1; n < 1000 && FileExists(candidate); ++n)
    candidate = base + StrPrintf(".%d.bak", n);
  return FileExists(candidate) ? std::filesystem::path() : candidate;
}

std::string Line(std::string_view text) {
  return "\r\n" + std::string(text);
}

void LogEntry(const std::filesystem::path& file, const std::string& lines) {
  (void)AppendErrorsLog(FormatErrorsLogHeader(file) + lines);  // the last place to tell
}

std::atomic<std::uint64_t> g_reloads{0};

std::string NotWrittenLines() {
  return Line(
             "Файлът не е променен. Таблицата няма да се записва върху него, докато потребителят не потвърди"_cp) +
         Line("презаписването му."_cp);
}

}  // namespace

std::uint64_t TableReloadCount() {
  return g_reloads.load();
}

void RequireRecordBase(ConstRecordSpan base, const char* write) {
  if (base.size() >= kMinRecordSize) return;
  std::fprintf(stderr, "%s without the record as its writer read it\n", write);
  std::abort();
}

// ---- column descriptor -------------------------------------------------------

namespace {

std::string TextAt(const std::uint8_t* p, std::size_t max) {
  const auto* end = std::find(p, p + max, std::uint8_t{0});
  return std::string(reinterpret_cast<const char*>(p), std::size_t(end - p));
}

void PutText(std::uint8_t* p, std::size_t room, std::string_view text) {
  std::memset(p, 0, room);
  std::memcpy(p, text.data(), std::min(text.size(), room - 1));
}

}  // namespace

std::string ColumnDescriptor::CodeName() const {
  return TextAt(&bytes[12], 17);
}
void ColumnDescriptor::SetCodeName(std::string_view name) {
  PutText(&bytes[12], 17, name);
}
std::string ColumnDescriptor::Caption() const {
  return TextAt(&bytes[29], kColumnDescriptorSize - 29);
}
void ColumnDescriptor::SetCaption(std::string_view caption) {
  PutText(&bytes[29], 31, caption);
}

ColumnDescriptor ColumnDescriptor::Make(FieldTag tag, std::uint8_t valueType, std::uint8_t length,
                                        std::string_view codeName, std::string_view caption) {
  ColumnDescriptor d;
  d.SetTag(tag);
  d.SetValueType(valueType);
  d.SetLength(length);
  d.SetAttributes(1);
  d.SetCodeName(codeName);
  d.SetCaption(caption);
  return d;
}

// ---- construction and header ---------------------------------------------------

TableDataContainer::TableDataContainer() {
  image_.reserve(512);
  image_.assign(kFixedHeaderSize, 0);
  RawTableHeader header;  // a new file's header: no records, NextId 1
  header.StoreFront(image_);
}

TableDataContainer::~TableDataContainer() {
  // The memory of a large image serves the next table's load.
  KeepBuffer(std::move(image_));
  KeepBuffer(std::move(loading_));
}

RawTableHeader TableDataContainer::Header() const {
  std::lock_guard lock(mutex_);
  return RawTableHeader::ParseFront(image_);
}

std::uint32_t TableDataContainer::GetNextId() const {
  std::lock_guard lock(mutex_);
  return ReadU32(&image_[RawTableHeader::kNextIdAt]);
}

std::uint16_t TableDataContainer::GetRecordSize() const {
  std::lock_guard lock(mutex_);
  return ReadU16(&image_[RawTableHeader::kRecordSizeAt]);
}

std::uint16_t TableDataContainer::GetHeaderSize() const {
  std::lock_guard lock(mutex_);
  return ReadU16(&image_[RawTableHeader::kHeaderSizeAt]);
}

std::uint32_t TableDataContainer::RecordsCount() const {
  return ReadU32(&image_[RawTableHeader::kRecordsCountAt]);
}
void TableDataContainer::SetRecordsCount(std::uint32_t count) {
  WriteU32(&image_[RawTableHeader::kRecordsCountAt], count);
}
void TableDataContainer::SetNextId(std::uint32_t id) {
  WriteU32(&image_[RawTableHeader::kNextIdAt], id);
}
void TableDataContainer::SetHeaderField16(std::size_t offset, std::uint16_t value) {
  WriteU16(&image_[offset], value);
}

bool TableDataContainer::SetHeaderSize(std::uint16_t size) {
  std::lock_guard lock(mutex_);
  const std::size_t columnsEnd =
      std::size_t(ReadU16(&image_[RawTableHeader::kFixedHeaderSizeAt])) +
      kColumnDescriptorSize * ReadU16(&image_[RawTableHeader::kColumnsCountAt]);
  if (size < kRawHeaderSize || size < std::min<std::size_t>(columnsEnd, GetHeaderSize()))
    return false;
  const std::size_t oldSize = GetHeaderSize();
  const std::size_t area = std::size_t(GetRecordSize()) * RecordsCount();
  if (size > oldSize) {
    image_.insert(image_.begin() + std::ptrdiff_t(oldSize), size - oldSize, std::uint8_t{0});
  } else if (size < oldSize) {
    image_.erase(image_.begin() + size, image_.begin() + std::ptrdiff_t(oldSize));
  }
  image_.resize(std::size_t(size) + area, std::uint8_t{0});
  SetHeaderField16(RawTableHeader::kHeaderSizeAt, size);
  fileOutOfStep_ = true;
  return true;
}

bool TableDataContainer::SetRecordSize(std::uint16_t size) {
  std::lock_guard lock(mutex_);
  if (size < kMinRecordSize) return false;
  const std::size_t old = GetRecordSize();
  if (size == old) return true;
  const std::size_t count = RecordsCount();
  const std::size_t header = GetHeaderSize();
  const std::size_t relaidSize = header + count * size;
  if (relaidSize <= image_.capacity()) {
    // Laid out again in the image's own memory: each slot moves to its new
    // place, the last first when the slots grow (the first when they
    // shrink), so that no slot is written over before it has moved.
    const std::size_t kept = std::min<std::size_t>(old, size);
    const auto move = [&](std::size_t i) {
      std::uint8_t* slot = &image_[header + i * size];
      std::memmove(slot, &image_[header + i * old], kept);
      std::memset(slot + kept, 0, size - kept);
    };
    if (size > old) {
      image_.resize(relaidSize);  // the new bytes are set by the moves
      for (std::size_t i = count; i-- > 0;) move(i);
    } else {
      for (std::size_t i = 0; i < count; ++i) move(i);
      image_.resize(relaidSize);
    }
  } else {
    // The new image whole, in place of the old: a large table is held
    // twice at most, never three times.  Both are memory the program keeps.
    ByteBuffer relaid = TakeBuffer(relaidSize);
    std::fill(relaid.begin(), relaid.end(), std::uint8_t{0});
    std::memcpy(relaid.data(), image_.data(), header);
    for (std::size_t i = 0; i < count; ++i)
      std::memcpy(&relaid[header + i * size], &image_[header + i * old],
                  std::min<std::size_t>(old, size));
    image_.swap(relaid);
    KeepBuffer(std::move(relaid));
  }
  SetHeaderField16(RawTableHeader::kRecordSizeAt, size);
  fileOutOfStep_ = true;
  return true;
}

void TableDataContainer::GrowImage(std::size_t size) {
  const std::size_t old = image_.size();
  if (size <= image_.capacity()) {
    image_.resize(size);
  } else {
    // Into memory the program keeps, with room to grow again in place: the
    // image is never held twice for long.
    ByteBuffer grown = TakeBuffer(size);
    std::copy(image_.begin(), image_.end(), grown.begin());
    image_.swap(grown);
    KeepBuffer(std::move(grown));
  }
  // The growth of an image is zeros.
  std::fill(image_.begin() + std::ptrdiff_t(std::min(old, size)), image_.end(), std::uint8_t{0});
}

void TableDataContainer::Clear() {
  std::lock_guard lock(mutex_);
  image_.resize(GetHeaderSize());
  SetHeaderField16(RawTableHeader::kRecordSizeAt, kMinRecordSize);
  SetRecordsCount(0);
  SetNextId(1);
  fileOutOfStep_ = true;
}

// ---- path, saving, protection ----------------------------------------------------

void TableDataContainer::SetPath(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  path_ = path;
  fileOutOfStep_ = true;  // whatever lies there is not this image
  Synced(std::nullopt, 0);
}

std::filesystem::path TableDataContainer::Path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

bool TableDataContainer::IsWriteProtected() const {
  std::lock_guard lock(mutex_);
  return protected_;
}

std::string TableDataContainer::WriteProtectionReason() const {
  std::lock_guard lock(mutex_);
  return protectionReason_;
}

std::filesystem::path TableDataContainer::BackupPath() const {
  std::lock_guard lock(mutex_);
  return backupPath_;
}

void TableDataContainer::Protect(const std::filesystem::path& file, std::string reason) {
  protected_ = true;
  protectedFile_ = file;
  protectionReason_ = std::move(reason);
}

bool TableDataContainer::KeepBackup(const std::filesystem::path& file) {
  const auto bytes = LoadFileToGlobal(file);
  if (!bytes) return false;
  const std::filesystem::path backup = FreeBackupName(file);
  if (backup.empty() || !WriteFileAtomic(backup, *bytes)) return false;
  backupPath_ = backup;
  return true;
}

void TableDataContainer::SetReloadHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  reloadHook_ = std::move(hook);
}

void TableDataContainer::SetReadFaultHook(
    std::function<void(const std::filesystem::path&, int)> hook) {
  std::lock_guard lock(mutex_);
  readFaultHook_ = std::move(hook);
}

void TableDataContainer::NoteReadFault(int error) {
  if (error == readFault_) return;
  readFault_ = error;
  if (readFaultHook_) readFaultHook_(path_, error);
}

TableWriteFailure TableDataContainer::LastWriteFailure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void TableDataContainer::ClearWriteFailure() {
  std::lock_guard lock(mutex_);
  failure_ = TableWriteFailure::Failed;
}

bool TableDataContainer::ReleaseWriteProtection() {
  std::lock_guard lock(mutex_);
  if (!protected_) return true;
  if (FileExists(protectedFile_) && !KeepBackup(protectedFile_)) return false;
  MendRecordFields();
  protected_ = false;
  path_ = protectedFile_;
  protectedFile_.clear();
  protectionReason_.clear();
  fileOutOfStep_ = true;
  return true;
}

bool TableDataContainer::CanWrite() const {
  return !protected_ && !path_.empty();
}

// ---- writing under the file's lock ---------------------------------------------

std::optional<TableDataContainer::FileState> TableDataContainer::ReadFileState(
    const FileHandle& file) {
  const auto stamp = StampOf(file);
  if (!stamp) return std::nullopt;
  FileState state;
  state.stamp = *stamp;
  std::array<std::uint8_t, RawTableHeader::kNextIdAt + 4> header{};
  if (stamp->size >= header.size()) {
    if (!ReadFileAt(file, 0, header)) return std::nullopt;
    state.recordsCount = ReadU32(&header[RawTableHeader::kRecordsCountAt]);
    state.nextId = ReadU32(&header[RawTableHeader::kNextIdAt]);
  }
  return state;
}

namespace {

// A hash of a slot's bytes: four lanes of eight bytes at a time, so that a
// whole file is hashed about as fast as it is read.
std::uint64_t SlotHash(std::span<const std::uint8_t> bytes) {
  constexpr std::uint64_t kMultiplier = 0xff51afd7ed558ccdull;
  const auto word = [&](std::size_t at) {
    std::uint64_t w;
    std::memcpy(&w, bytes.data() + at, 8);
    return w;
  };
  const auto mix = [](std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 29);
  };
  std::array<std::uint64_t, 4> lanes = {0x9E3779B97F4A7C15ull ^ bytes.size(), 0xbf58476d1ce4e5b9ull,
                                        0x94d049bb133111ebull, 0x2545f4914f6cdd1dull};
  std::size_t at = 0;
  for (; at + 32 <= bytes.size(); at += 32)
    for (std::size_t lane = 0; lane < 4; ++lane)
      lanes[lane] = std::rotl(lanes[lane] ^ word(at + 8 * lane), 31) * kMultiplier;
  std::uint64_t h = lanes[0];
  for (std::size_t lane = 1; lane < 4; ++lane) h = (h ^ mix(lanes[lane])) * kMultiplier;
  for (; at + 8 <= bytes.size(); at += 8) h = std::rotl(h ^ word(at), 31) * kMultiplier;
  for (; at < bytes.size(); ++at) h = std::rotl(h ^ bytes[at], 31) * kMultiplier;
  return mix(h);
}

}  // namespace

TableDataContainer::KnownBytes TableDataContainer::KnowBytes(std::span<const std::uint8_t> file) {
  KnownBytes known;
  std::size_t at = 0;
  const std::size_t header =
      file.size() >= kRawHeaderSize ? ReadU16(&file[RawTableHeader::kHeaderSizeAt]) : 0;
  if (header >= kRawHeaderSize && header <= file.size()) {
    known.header.assign(file.begin(), file.begin() + std::ptrdiff_t(header));
    at = header;
    const std::size_t rs = ReadU16(&file[RawTableHeader::kRecordSizeAt]);
    if (rs >= kMinRecordSize) {
      known.recordSize = rs;
      known.slotHashes.reserve((file.size() - header) / rs);
      for (; at + rs <= file.size(); at += rs)
        known.slotHashes.push_back(SlotHash(file.subspan(at, rs)));
    }
  }
  known.restSize = file.size() - at;
  known.rest = SlotHash(file.subspan(at));
  return known;
}

std::optional<TableDataContainer::KnownBytes> TableDataContainer::KnowFile(
    const FileHandle& file) {
  const std::optional<std::uint64_t> size = FileSizeOf(file);
  if (!size) return std::nullopt;
  std::array<std::uint8_t, kRawHeaderSize> front{};
  const std::size_t frontSize = std::size_t(std::min<std::uint64_t>(*size, front.size()));
  if (!ReadFileAt(file, 0, std::span(front).first(frontSize))) return std::nullopt;
  const std::size_t header =
      frontSize == kRawHeaderSize ? ReadU16(&front[RawTableHeader::kHeaderSizeAt]) : 0;
  const std::size_t rs = ReadU16(&front[RawTableHeader::kRecordSizeAt]);
  // A file that cannot be read as slots is known whole, as KnowBytes knows it.
  if (header < kRawHeaderSize || header > *size || rs < kMinRecordSize) {
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(*size));
    if (!ReadFileAt(file, 0, whole)) return std::nullopt;
    return KnowBytes(whole);
  }
  KnownBytes known;
  known.header.resize(header);
  if (!ReadFileAt(file, 0, known.header)) return std::nullopt;
  known.recordSize = rs;
  const std::uint64_t slots = (*size - header) / rs;
  known.slotHashes.reserve(std::size_t(slots));
  // Parts of about 256 KiB, whole slots each.
  const std::size_t perPart = std::max<std::size_t>(1, (std::size_t(256) << 10) / rs);
  std::vector<std::uint8_t> part(perPart * rs);
  for (std::uint64_t n = 0; n < slots; n += perPart) {
    const std::size_t count = std::size_t(std::min<std::uint64_t>(perPart, slots - n));
    const std::span<std::uint8_t> read = std::span(part).first(count * rs);
    if (!ReadFileAt(file, header + n * rs, read)) return std::nullopt;
    for (std::size_t k = 0; k < count; ++k)
      known.slotHashes.push_back(SlotHash(read.subspan(k * rs, rs)));
  }
  const std::uint64_t at = header + slots * rs;
  std::vector<std::uint8_t> rest(std::size_t(*size - at));
  if (!ReadFileAt(file, at, rest)) return std::nullopt;
  known.restSize = rest.size();
  known.rest = SlotHash(rest);
  return known;
}

std::int64_t TableDataContainer::FileSystemTime(const FileState& state) const {
  return FileSystemTimeNs(state.stamp, path_.parent_path());
}

void TableDataContainer::Synced(std::optional<FileState> state, std::int64_t fileSystemNs) {
  synced_ = state;
  syncedSettled_ = state && StampSettled(state->stamp, fileSystemNs);
  syncedAt_ = TimeStepClockNow();
  if (!state) known_.reset();
}

bool TableDataContainer::SettledForLook(const FileState& state, std::int64_t fileSystemNs) const {
  // Without a probe, the tick of the change has ended once the coarsest
  // step has passed since the table took the state.
  return StampSettled(state.stamp, fileSystemNs) ||
         (fileSystemNs == 0 && TimeStepPassedSince(syncedAt_));
}

void TableDataContainer::SyncedAfterWrite(std::int64_t markedNs,
                                          std::span<const std::uint8_t> whole) {
  // Nothing else writes the file while this table holds it: what is seen
  // of the file's state now is this table's write alone.
  const std::optional<FileState> state = ReadFileState(held_);
  if (state && StampMarked(state->stamp, markedNs)) {
    // Any other writer's change gives another state: no bytes are needed.
    Synced(state, 0);
    syncedSettled_ = true;
    known_.reset();
    return;
  }
  Synced(state, state ? FileSystemTime(*state) : 0);
  if (!state) return;
  if (!whole.empty())
    known_ = syncedSettled_ ? std::nullopt : std::optional(KnowBytes(whole));
  else if (!syncedSettled_ && !known_)
    known_ = KnowFile(held_);
}

void TableDataContainer::NoteWritten(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  // Nothing known: the write's end takes the file's bytes where it needs them.
  if (!known_) return;
  // Slots are written in place only into a file of whole slots.
  if (known_->recordSize == 0 || known_->restSize != 0) return known_.reset();
  KnownBytes& known = *known_;
  const std::uint64_t header = known.header.size();
  if (offset < header) {
    // Only the header part, which keeps its size.
    if (offset + bytes.size() > header) return known_.reset();
    std::memcpy(known.header.data() + offset, bytes.data(), bytes.size());
    return;
  }
  const std::uint64_t rs = known.recordSize;
  std::uint64_t slot = (offset - header) / rs;
  if ((offset - header) % rs != 0 || bytes.size() % rs != 0 || slot > known.slotHashes.size())
    return known_.reset();
  for (std::size_t at = 0; at < bytes.size(); at += rs, ++slot) {
    const std::uint64_t hash = SlotHash(bytes.subspan(at, rs));
    if (slot == known.slotHashes.size())
      known.slotHashes.push_back(hash);
    else
      known.slotHashes[slot] = hash;
  }
}

bool TableDataContainer::HoldsKnownBytes(const FileHandle& file) const {
  return known_ && KnowFile(file) == known_;
}

bool TableDataContainer::BeginWrite(bool& reloaded) {
  reloaded = false;
  if (writeDepth_++ > 0) return true;
  if (!CanWrite()) return true;  // the write itself refuses
  // The data folder is held for the whole session, from the look at the
  // file to the last write: whole-folder work of another program (a close,
  // a restore) neither runs under it nor is undone by it.
  if (!folderWrite_.emplace(path_)) return false;
  held_ = OpenFileForWriting(path_);
  if (!held_) {
    // A file that is not there is written anew; one that another program
    // keeps for longer than the retries wait cannot be written now.
    return !FileExists(path_);
  }
  if (!synced_) return true;  // whatever lies at the path is replaced
  const auto now = ReadFileState(held_);
  if (!now) return false;
  if (*now == *synced_ && syncedSettled_) return true;
  // The file read after a look at the file system's time.  A state that
  // stayed as it was since it was taken so soon after a change that another
  // one in the same tick could leave it so: the bytes tell.
  const std::int64_t fileSystemNs = FileSystemTime(*now);
  const bool settled = SettledForLook(*now, fileSystemNs);
  if (*now == *synced_ && HoldsKnownBytes(held_)) {
    syncedSettled_ = settled;
    return true;
  }
  if (!ReadIntoLoadBuffer(held_, now->stamp.size)) return false;

  // Another program changed the file since this table last had it: the
  // session's writes are made on the table as the file holds it now, each
  // record by what its writer changed since it read it.
  const bool unsaved = unsaved_ || fileOutOfStep_;
  if (!TakeReloaded(*now, fileSystemNs)) return false;
  reloaded = true;
  return unsaved ? Refuse(TableWriteFailure::ChangedElsewhere) : true;
}

void TableDataContainer::EndWrite() {
  if (--writeDepth_ > 0) return;
  held_.Close();
  folderWrite_.reset();
}

bool TableDataContainer::TakeReloaded(const FileState& state, std::int64_t fileSystemNs) {
  if (!LoadImage(path_, state, fileSystemNs)) return false;
  NoteReadFault(0);
  stagedBefore_.clear();  // the table holds the file now
  ++g_reloads;
  if (reloadHook_) reloadHook_();
  return true;
}

bool TableDataContainer::FollowFile() {
  std::lock_guard lock(mutex_);
  if (writeDepth_ > 0 || !CanWrite() || !synced_ || unsaved_ || fileOutOfStep_ || relaid_)
    return false;
  // One look at the stamp when nothing changed.
  const std::optional<FileStamp> stamp = StampAt(path_);
  if (!stamp || (*stamp == synced_->stamp && syncedSettled_)) return false;
  std::optional<FileState> state;
  std::int64_t fileSystemNs = 0;
  // A file changed that cannot be read leaves the table as it was: that is
  // the table's fault until the file is read (one gone meanwhile is not
  // read: it is missing, not changed).
  const auto unreadable = [this] {
    const int error = LastFileError() != 0 ? LastFileError() : EIO;
    if (error != ENOENT && error != ENOTDIR) NoteReadFault(error);
    return false;
  };
  {
    // Read while no other program writes it, after a look at the file
    // system's time; the lock goes before the table is taken up, which may
    // save a repaired file.
    ClearFileError();
    const FileHandle file = OpenFileForReading(path_);
    if (!file) return unreadable();
    state = ReadFileState(file);
    if (!state) return unreadable();
    fileSystemNs = FileSystemTime(*state);
    // A state that stayed as it was since it was taken so soon after a
    // change that another one in the same tick could leave it so: the
    // bytes tell.
    const bool settled = SettledForLook(*state, fileSystemNs);
    if (*state == *synced_ && HoldsKnownBytes(file)) {
      syncedSettled_ = settled;
      NoteReadFault(0);
      return false;
    }
    if (!ReadIntoLoadBuffer(file, state->stamp.size)) return unreadable();
  }
  return TakeReloaded(*state, fileSystemNs);
}

bool TableDataContainer::HoldsItsFile() {
  std::lock_guard lock(mutex_);
  if (writeDepth_ > 0 || !CanWrite() || !synced_ || unsaved_ || fileOutOfStep_ || relaid_ ||
      !stagedBefore_.empty())
    return false;
  // One look at the stamp, as FollowFile looks; the bytes where the state
  // alone cannot tell.
  const std::optional<FileStamp> stamp = StampAt(path_);
  if (!stamp || *stamp != synced_->stamp) return false;
  if (syncedSettled_) return true;
  const FileHandle file = OpenFileForReading(path_);
  if (!file) return false;
  const std::optional<FileState> state = ReadFileState(file);
  if (!state || *state != *synced_) return false;
  const bool settled = SettledForLook(*state, FileSystemTime(*state));
  if (!HoldsKnownBytes(file)) return false;
  syncedSettled_ = settled;
  return true;
}

bool TableDataContainer::FileChangedElsewhere() const {
  std::lock_guard lock(mutex_);
  // Only where the staged records alone keep FollowFile from the file.
  if (!relaid_ || unsaved_ || !CanWrite() || !synced_ || path_.empty()) return false;
  const std::optional<FileStamp> stamp = StampAt(path_);
  return stamp && *stamp != synced_->stamp;
}

bool TableDataContainer::Refuse(TableWriteFailure why) {
  failure_ = why;
  return false;
}

bool TableDataContainer::WriteInPlace(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  const auto before = StampOf(held_);
  if (!before || !WriteFileAt(held_, offset, bytes)) return false;
  NoteWritten(offset, bytes);
  std::int64_t marked = 0;
  MarkFileChanged(held_, before->modifiedNs, &marked);
  SyncedAfterWrite(marked);
  return true;
}

bool TableDataContainer::SaveImage() {
  if (!CanWrite()) return false;
  WriteSession session(*this, true);
  if (!session) return false;
  const std::size_t used = GetHeaderSize() + std::size_t(GetRecordSize()) * RecordsCount();
  const std::span<const std::uint8_t> whole(image_.data(), used);
  std::int64_t marked = 0;
  const bool ok = ReplaceHeldFile(path_, held_, whole, &marked);
  fileOutOfStep_ = !ok;
  if (ok) {
    unsaved_ = false;
    relaid_ = false;
    SyncedAfterWrite(marked, whole);
  }
  return ok;
}

bool TableDataContainer::Restructure(bool save, const std::function<void()>& change) {
  ByteBuffer before;
  if (save) before = image_;
  const bool wasOutOfStep = fileOutOfStep_;
  change();
  fileOutOfStep_ = true;
  if (!save || SaveImage()) return true;
  // The file was replaced atomically or not at all: it still holds the old
  // image, and so does memory again.
  image_ = std::move(before);
  fileOutOfStep_ = wasOutOfStep;
  return false;
}

bool TableDataContainer::Save() {
  std::lock_guard lock(mutex_);
  WriteSession session(*this, CanWrite());
  if (!session) return false;
  // Loaded again just now: the file holds this image already.
  if (session.reloaded()) return CanWrite();
  return SaveImage();
}

bool TableDataContainer::SaveTo(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  if (path.empty()) return false;
  auto same = [&](const std::filesystem::path& file) {
    std::error_code ec;
    return !file.empty() && (path == file || std::filesystem::equivalent(path, file, ec));
  };
  const bool ownFile = same(path_) || (protected_ && same(protectedFile_));
  if (ownFile) return Save();
  const std::size_t used = GetHeaderSize() + std::size_t(GetRecordSize()) * RecordsCount();
  return WriteFileAtomic(path, std::span<const std::uint8_t>(image_.data(), used));
}

bool TableDataContainer::FlushRecordAt(int n) {
  std::lock_guard lock(mutex_);
  WriteSession session(*this, CanWrite());
  if (!session) return false;
  // Loaded again just now: the file holds this image already.
  if (session.reloaded()) return CanWrite() && n >= 0 && std::uint32_t(n) < RecordsCount();
  if (!CanWrite() || fileOutOfStep_ || relaid_ || !held_ || n < 0 ||
      std::uint32_t(n) >= RecordsCount())
    return false;
  const std::size_t rs = GetRecordSize();
  // The file must still have the layout of the image, or the slot would land
  // on another record.
  const auto size = FileSizeOf(held_);
  if (!size || *size != GetHeaderSize() + std::uint64_t(rs) * RecordsCount()) return false;
  return WriteInPlace(GetHeaderSize() + std::uint64_t(n) * rs,
                      std::span<const std::uint8_t>(Slot(n), rs));
}

bool TableDataContainer::WriteSlot(int n) {
  return FlushRecordAt(n) || SaveImage();
}

bool TableDataContainer::AppendInPlace(int n) {
  if (!CanWrite() || fileOutOfStep_ || relaid_ || !held_) return false;
  const std::size_t rs = GetRecordSize();
  const std::uint64_t offset = GetHeaderSize() + std::uint64_t(n) * rs;
  // The slot and then the header, under the one lock: the file's time
  // moves on and its state is read once, after both.
  const auto before = StampOf(held_);
  const std::span<const std::uint8_t> slot(Slot(n), rs);
  if (!before || before->size != offset || !WriteFileAt(held_, offset, slot)) return false;
  NoteWritten(offset, slot);
  const std::span<const std::uint8_t> header(image_.data(), kRawHeaderSize);
  const bool ok = WriteFileAt(held_, 0, header);
  if (ok) NoteWritten(0, header);
  std::int64_t marked = 0;
  MarkFileChanged(held_, before->modifiedNs, &marked);
  SyncedAfterWrite(marked);
  return ok;
}

// ---- loading and repairs -------------------------------------------------------

bool TableDataContainer::Open(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  if (path.empty()) return false;
  // Read while no other program writes the file, so that no half-made
  // change of theirs is taken for damage.
  std::optional<FileState> state;
  std::int64_t fileSystemNs = 0;
  {
    const FileHandle file = OpenFileForReading(path);
    if (file) {
      state = ReadFileState(file);
      if (!state) return false;
      fileSystemNs = FileSystemTimeNs(state->stamp, path.parent_path());
      if (!ReadIntoLoadBuffer(file, state->stamp.size)) return false;
    } else {
      // A file that cannot be locked for reading is read as it is.
      auto loaded = LoadFileToGlobal(path);
      if (!loaded) return false;
      loading_ = std::move(*loaded);
    }
  }
  if (!LoadImage(path, state, fileSystemNs)) return false;
  NoteReadFault(0);
  return true;
}

bool TableDataContainer::ReadIntoLoadBuffer(const FileHandle& file, std::uint64_t size) {
  // Memory the program keeps (a kept buffer, memory.h), not taken afresh.
  if (loading_.capacity() < size) {
    KeepBuffer(std::move(loading_));
    loading_ = TakeBuffer(std::size_t(size));
  } else {
    loading_.resize(std::size_t(size));
  }
  return ReadFileAt(file, 0, loading_);
}

bool TableDataContainer::LoadImage(const std::filesystem::path& path,
                                   std::optional<FileState> state, std::int64_t fileSystemNs) {
  ByteBuffer& bytes = loading_;
  const std::uint64_t fileSize = bytes.size();
  const std::uint16_t headerSize =
      fileSize >= kRawHeaderSize ? ReadU16(&bytes[RawTableHeader::kHeaderSizeAt]) : 0;
  if (fileSize < kRawHeaderSize || headerSize < kRawHeaderSize || headerSize > fileSize) {
    // Not even the header can be read: nothing is loaded, and the file stays
    // as it is until the user decides.
    const std::string reason = "Заглавната част на файла е повредена."_cp;
    LogEntry(path, Line(reason) +
                       StrPrintf("  FileSize = %llu  HeaderSize = %d",
                                 static_cast<unsigned long long>(fileSize), int(headerSize)) +
                       Line("Таблицата не е заредена."_cp) + NotWrittenLines());
    Protect(path, reason);
    KeepBuffer(std::move(loading_));
    return false;
  }

  // What the file holds, before any repair of the image, for the look
  // that may find its state as it is now.
  std::optional<KnownBytes> known;
  if (state && !StampSettled(state->stamp, fileSystemNs)) known = KnowBytes(bytes);
  std::uint16_t recordSize = ReadU16(&bytes[RawTableHeader::kRecordSizeAt]);
  std::uint32_t count = ReadU32(&bytes[RawTableHeader::kRecordsCountAt]);
  const std::uint64_t area = fileSize - headerSize;
  bool repaired = false;
  std::string cutReason;

  if (recordSize >= kMinRecordSize) {
    const std::uint64_t slots = area / recordSize;
    const std::uint64_t rest = area % recordSize;
    if (rest == 0 && slots != count) {
      LogEntry(
          path,
          Line("Грешка в заглавната част:"_cp) +
              StrPrintf(
                  "  TableHeader->RecordsCount = %d  (FileSize - HeaderSize) / RecordSize = %d",
                  int(count), int(slots)) +
              Line(StrPrintf("TableHeader->RecordsCount %s %d.", "е приравнено на"_cp.c_str(),
                             int(slots))));
      count = static_cast<std::uint32_t>(slots);
      repaired = true;
    } else if (rest != 0) {
      cutReason = "Размерът на файла не отговаря на заглавната част."_cp;
      LogEntry(
          path,
          Line(cutReason) +
              StrPrintf(
                  "  TableHeader->RecordsCount = %d  (FileSize - HeaderSize) / RecordSize = %d  ",
                  int(count), int(slots)) +
              StrPrintf("%s %d %s", "остатък:"_cp.c_str(), int(rest), "байта"_cp.c_str()) +
              Line(StrPrintf("%s %d.", "Заредени са цели записи:"_cp.c_str(), int(slots))) +
              NotWrittenLines());
      count = static_cast<std::uint32_t>(slots);
    }
  } else if (area > 0) {
    // Slots too small to hold a record: nothing of the record area can be read.
    cutReason = "Размерът на записите в заглавната част е грешен."_cp;
    LogEntry(path, Line(cutReason) +
                       StrPrintf("  TableHeader->RecordSize = %d  FileSize - HeaderSize = %llu",
                                 int(recordSize), static_cast<unsigned long long>(area)) +
                       NotWrittenLines());
    recordSize = kMinRecordSize;
    count = 0;
  } else {
    count = 0;  // no record bytes at all
  }

  bytes.resize(headerSize + std::size_t(recordSize) * count);
  WriteU16(&bytes[RawTableHeader::kRecordSizeAt], recordSize);
  WriteU32(&bytes[RawTableHeader::kRecordsCountAt], count);

  // The image before this load goes back to the kept buffers.
  image_.swap(loading_);
  KeepBuffer(std::move(loading_));
  path_ = path;
  backupPath_.clear();
  protected_ = false;
  protectedFile_.clear();
  protectionReason_.clear();
  fileOutOfStep_ = false;
  relaid_ = false;
  unsaved_ = false;
  Synced(state, fileSystemNs);
  known_ = std::move(known);
  // Damaged records are looked at where they stand in the file, before any
  // repair moves them.
  const std::string fieldsReason = CheckRecordFields(path);
  if (!cutReason.empty() || !fieldsReason.empty())
    Protect(path, cutReason.empty()      ? fieldsReason
                  : fieldsReason.empty() ? cutReason
                                         : cutReason + " " + fieldsReason);

  if (CheckRecordIds(path)) repaired = true;
  if (!repaired) return true;

  fileOutOfStep_ = true;
  if (protected_) return true;  // repaired in memory only; the file is not touched
  if (!KeepBackup(path)) {
    const std::string reason = "Не може да бъде запазено копие на оригиналния файл."_cp;
    LogEntry(path, Line(reason) + NotWrittenLines());
    Protect(path, reason);
    return true;
  }
  const std::string backupName = cp1251::FromUtf8(backupPath_.filename().string());
  if (SaveImage()) {
    LogEntry(
        path,
        Line(StrPrintf(
            "%s %s.", "Поправената таблица е записана. Оригиналният файл е запазен като"_cp.c_str(),
            backupName.c_str())));
  } else {
    LogEntry(path, Line(StrPrintf(
                       "%s %s.",
                       "Поправената таблица не може да бъде записана. Копие на файла:"_cp.c_str(),
                       backupName.c_str())));
  }
  return true;
}

std::string TableDataContainer::CheckRecordFields(const std::filesystem::path& file) {
  constexpr int kNamedInLog = 100;
  constexpr int kNamedInReason = 10;
  const std::size_t rs = GetRecordSize();
  std::string lines, ids;
  int damaged = 0;
  for (int i = 0; i < int(RecordsCount()); ++i) {
    const ConstRecordSpan slot(Slot(i), rs);
    const FieldListCheck check = CheckFieldList(slot);
    if (check.sound) continue;
    const int id = int(GetRecordId(slot));
    if (damaged < kNamedInLog)
      lines += Line("Повреден списък на полетата:"_cp) +
               StrPrintf("  Record = %d  RecordId = %d  Offset = %d", i, id, int(check.soundEnd));
    if (damaged < kNamedInReason) ids += StrPrintf(damaged == 0 ? " %d" : ", %d", id);
    ++damaged;
  }
  if (damaged == 0) return {};
  if (damaged > kNamedInLog)
    lines += Line(StrPrintf("%s %d.", "Повредени записи общо:"_cp.c_str(), damaged));
  LogEntry(file, lines + Line("Записите са заредени, както са във файла."_cp) + NotWrittenLines());
  return std::string("Повредени записи, RecordId:"_cp) + ids +
         (damaged > kNamedInReason ? " ..." : ".");
}

void TableDataContainer::MendRecordFields() {
  const std::size_t rs = GetRecordSize();
  for (int i = 0; i < int(RecordsCount()); ++i) {
    std::uint8_t* slot = Slot(i);
    const FieldListCheck check = CheckFieldList(ConstRecordSpan(slot, rs));
    if (check.sound) continue;
    RecordReadScope::Changing(ConstRecordSpan(slot, rs));
    std::fill(slot + check.soundEnd, slot + rs, std::uint8_t{0});
  }
}

bool TableDataContainer::CheckRecordIds(const std::filesystem::path& file) {
  bool changed = false;
  int count = int(RecordsCount());
  // Where each slot stood in the file, for the log.
  std::vector<int> fileIndex(static_cast<std::size_t>(count));
  std::iota(fileIndex.begin(), fileIndex.end(), 0);

  // 1. Ids outside 1..999999 cannot be found or kept: the slot goes.
  for (int i = 0; i < count;) {
    const std::uint32_t id = GetRecordId(ConstRecordSpan(Slot(i), kRecordHeaderSize));
    if (id != 0 && id <= kMaxRecordId) {
      ++i;
      continue;
    }
    LogEntry(file, Line("Запис с некоректно Id:"_cp) +
                       StrPrintf("  Record = %d  RecordId = %d", fileIndex[i], int(id)) +
                       Line("Записът е изтрит."_cp));
    DropSlot(i);
    fileIndex.erase(fileIndex.begin() + i);
    --count;
    changed = true;
  }

  auto idAt = [&](int i) { return GetRecordId(ConstRecordSpan(Slot(i), kRecordHeaderSize)); };

  // 2. Records out of order are moved into place and keep their ids: other
  // tables use some of them as their own ids.
  std::vector<std::uint32_t> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 0u);
  bool disorder = false;
  for (int i = 0; i + 1 < count; ++i) {
    if (idAt(i + 1) >= idAt(i)) continue;
    LogEntry(file,
             Line("Неподредени записи:"_cp) +
                 StrPrintf("  RecordId1 = %d  RecordId2 = %d", int(idAt(i)), int(idAt(i + 1))) +
                 Line("Записите са подредени по RecordId; RecordId не е променено."_cp));
    disorder = true;
  }
  if (disorder) {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return idAt(int(a)) < idAt(int(b)); });
    std::vector<int> moved(fileIndex.size());
    for (std::size_t k = 0; k < order.size(); ++k) moved[k] = fileIndex[order[k]];
    fileIndex = std::move(moved);
    ReorderSlots(order);
    changed = true;
  }

  // 3. NextId above every id.
  const std::uint32_t maxId = count > 0 ? idAt(count - 1) : 0;
  if (GetNextId() <= maxId) {
    LogEntry(file, Line("Грешка в заглавната част:"_cp) +
                       StrPrintf("  TableHeader->NextId = %d  MaxRecordId = %d", int(GetNextId()),
                                 int(maxId)) +
                       Line(StrPrintf("TableHeader->NextId %s %d.", "е приравнено на"_cp.c_str(),
                                      int(maxId + 1))));
    SetNextId(maxId + 1);
    changed = true;
  }

  // 4. A repeated id: the first record keeps it, every later one gets a new
  // id and goes to the end, where the new ids belong.
  std::vector<std::uint32_t> kept, repeated;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !kept.empty() && idAt(i) == idAt(int(kept.back())))
      repeated.push_back(std::uint32_t(i));
    else
      kept.push_back(std::uint32_t(i));
  }
  if (!repeated.empty()) {
    std::vector<int> keptIndex, repeatedIndex;
    for (auto k : kept) keptIndex.push_back(fileIndex[k]);
    for (auto k : repeated) repeatedIndex.push_back(fileIndex[k]);
    std::vector<std::uint32_t> newOrder = kept;
    newOrder.insert(newOrder.end(), repeated.begin(), repeated.end());
    ReorderSlots(newOrder);
    changed = true;
    int slot = int(kept.size());
    for (std::size_t k = 0; k < repeated.size(); ++k) {
      const std::uint32_t oldId = idAt(slot);
      const std::uint32_t newId = GetNextId();
      std::string lines = Line("Повтарящо се RecordId:"_cp) +
                          StrPrintf("  Record = %d  RecordId = %d", repeatedIndex[k], int(oldId));
      if (newId == 0 || newId > kMaxRecordId) {
        LogEntry(file, lines + Line("Записът е изтрит."_cp));
        DropSlot(slot);
        continue;
      }
      SetRecordId(newId, RecordSpan(Slot(slot), kRecordHeaderSize));
      SetNextId(newId + 1);
      LogEntry(file, lines + Line(StrPrintf("RecordId %s %d.", "е приравнено на"_cp.c_str(),
                                            int(newId))));
      ++slot;
    }
  }
  return changed;
}

void TableDataContainer::ReorderSlots(const std::vector<std::uint32_t>& order) {
  const std::size_t rs = GetRecordSize();
  std::vector<std::uint8_t> area(order.size() * rs);
  for (std::size_t k = 0; k < order.size(); ++k)
    std::memcpy(&area[k * rs], Slot(int(order[k])), rs);
  std::memcpy(Slot(0), area.data(), area.size());
  fileOutOfStep_ = true;
}

void TableDataContainer::DropSlot(int n) {
  const std::size_t rs = GetRecordSize();
  const auto first = image_.begin() + std::ptrdiff_t(GetHeaderSize() + std::size_t(n) * rs);
  image_.erase(first, first + std::ptrdiff_t(rs));
  SetRecordsCount(RecordsCount() - 1);
  fileOutOfStep_ = true;
}

bool TableDataContainer::RemoveDuplicateIds() {
  std::lock_guard lock(mutex_);
  if (RecordsCount() < 2) return false;
  std::vector<std::uint32_t> seen;
  bool removed = false;
  for (int i = 0; i < int(RecordsCount());) {
    const std::uint32_t id = GetRecordIdAt(i);
    const auto at = std::lower_bound(seen.begin(), seen.end(), id);
    if (at != seen.end() && *at == id) {
      DropSlot(i);
      removed = true;
    } else {
      seen.insert(at, id);
      ++i;
    }
  }
  return removed;
}

bool TableDataContainer::SortById() {
  std::lock_guard lock(mutex_);
  const int count = int(RecordsCount());
  if (count < 2 || GetRecordSize() == 0) return false;
  // The ids taken once: a table in order (as at every start) is left after
  // one look at them.
  std::vector<std::uint32_t> ids(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) ids[std::size_t(n)] = GetRecordIdAt(n);
  if (std::is_sorted(ids.begin(), ids.end())) return false;
  std::vector<std::uint32_t> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return ids[a] < ids[b]; });
  ReorderSlots(order);
  return true;
}

bool TableDataContainer::Compact() {
  std::lock_guard lock(mutex_);
  auto longestRecord = [&] {
    std::size_t longest = kMinRecordSize;
    for (int i = 0; i < int(RecordsCount()); ++i)
      longest = std::max(longest, MeasureRecord(ConstRecordSpan(Slot(i), GetRecordSize())));
    return longest;
  };
  if (RecordsCount() < 2 || longestRecord() + 16 >= GetRecordSize() || !CanWrite()) return false;
  WriteSession session(*this, true);
  if (!session) return false;
  // Measured again: the table may have been loaded again just now.
  const std::size_t longest = longestRecord();
  if (RecordsCount() < 2 || longest + 16 >= GetRecordSize()) return false;
  // longest is at least 7: the new size is always taken.
  return Restructure(true, [&] { (void)SetRecordSize(static_cast<std::uint16_t>(longest)); });
}
