#include "shared/records/raw_file.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "shared/core/file_cache.h"
#include "shared/core/layout_cursor.h"

namespace {

constexpr auto kRawHeaderLayout = [](auto& io, auto& h) {
  io.At(0).U32(h.Magic);
  io.At(4).I16(h.Version);
  io.At(RawTableHeader::kHeaderSizeAt).U16(h.HeaderSize);
  io.At(RawTableHeader::kRecordSizeAt).U16(h.RecordSize);
  io.At(RawTableHeader::kRecordsCountAt).U32(h.RecordsCount);
  io.At(RawTableHeader::kColumnsCountAt).U16(h.ColumnsCount);
  io.At(RawTableHeader::kFixedHeaderSizeAt).U16(h.FixedHeaderSize);
  io.At(RawTableHeader::kNextIdAt).U32(h.NextId);
  io.At(22).Bytes(h.Reserved);
  io.End();
};

// Whether a file of that size with that header is a record file.
bool IsRecordFileLayout(const RawTableHeader& h, std::uint64_t size) {
  return h.RecordSize != 0 && h.RecordSize <= kRecordBufferSize && h.HeaderSize >= kRawHeaderSize &&
         h.HeaderSize <= size && (size - h.HeaderSize) % h.RecordSize == 0;
}

// The slot holding the RecordId among count slots sorted by it; probe(n)
// gives slot n's RecordId, or nothing when it cannot be read.
template <typename Probe>
std::optional<std::uint32_t> FindSlotOfId(std::uint32_t count, std::uint32_t id, Probe probe) {
  if (count == 0) return std::nullopt;
  std::uint32_t low = 0, high = count;
  for (;;) {
    const std::uint32_t mid = low + (high - low) / 2;
    const std::optional<std::uint32_t> probeId = probe(mid);
    if (!probeId) return std::nullopt;
    if (id == *probeId) return mid;
    if (id < *probeId) {
      if (low >= mid) return std::nullopt;
      high = mid;
    } else {
      if (mid + 1 >= high) return std::nullopt;
      low = mid;
    }
  }
}

}  // namespace

RawTableHeader RawTableHeader::Parse(ConstImage bytes) {
  return ReadLayout<RawTableHeader>(kRawHeaderLayout, bytes);
}

void RawTableHeader::Store(Image bytes) const {
  WriteLayout(kRawHeaderLayout, *this, bytes);
}

RawTableFile OpenRawTableFile(const std::filesystem::path& path) {
  RawTableFile file;
  std::uint64_t size = 0;
  file.handle = OpenFileForWriting(path, &size);
  if (!file.handle) {
    // A closed month's archive may be read-only, or held by another writer:
    // read it as it is.
    file.handle = OpenFileReadOnly(path, &size);
    file.readOnly = true;
  }
  if (!file.handle) return {};

  std::array<std::uint8_t, kRawHeaderSize> bytes{};
  if (!ReadFileAt(file.handle, 0, bytes)) return {};
  file.header = RawTableHeader::Parse(bytes);
  const auto& h = file.header;
  if (!IsRecordFileLayout(h, size)) {
    errno = EBADMSG;
    return {};
  }
  const std::uint64_t count = (size - h.HeaderSize) / h.RecordSize;
  if (count != h.RecordsCount) {
    file.header.RecordsCount = static_cast<std::uint32_t>(count);
    if (!file.readOnly) {
      file.header.Store(bytes);
      // Should the write fail, the correction holds in memory only, as for
      // a read-only file.
      (void)WriteFileAt(file.handle, 0, bytes);
    }
  }
  return file;
}

bool ReadRawTableRecordAt(const RawTableFile& file, std::uint32_t n, std::span<std::uint8_t> out) {
  const auto& h = file.header;
  if (!file.valid() || n >= h.RecordsCount || out.empty()) return false;
  const std::size_t count = std::min<std::size_t>(out.size(), h.RecordSize);
  if (!ReadFileAt(file.handle, h.HeaderSize + std::uint64_t(n) * h.RecordSize, out.first(count)))
    return false;
  if (count < h.RecordSize) GetRecordLength(out.first(count), count);
  return true;
}

bool ReadRawTableRecord(const RawTableFile& file, std::uint32_t id, std::span<std::uint8_t> out) {
  const auto& h = file.header;
  if (!file.valid()) return false;
  std::array<std::uint8_t, kRecordHeaderSize> probe{};
  const auto slot = FindSlotOfId(h.RecordsCount, id, [&](std::uint32_t n) {
    return ReadFileAt(file.handle, h.HeaderSize + std::uint64_t(n) * h.RecordSize, probe)
               ? std::optional(GetRecordId(probe))
               : std::nullopt;
  });
  return slot && ReadRawTableRecordAt(file, *slot, out);
}

namespace {

// The copy of a record file kept in memory, its header and slot count.
struct CachedRecordFile {
  FileBytes bytes;
  RawTableHeader header;
  std::uint32_t count = 0;

  std::span<const std::uint8_t> Slot(std::uint32_t n) const {
    return std::span<const std::uint8_t>(*bytes).subspan(
        header.HeaderSize + std::size_t(n) * header.RecordSize, header.RecordSize);
  }
  // Slot n into out, cut at a field boundary when out is shorter.
  bool CopySlot(std::uint32_t n, std::span<std::uint8_t> out) const {
    if (out.empty() || n >= count) return false;
    const std::span<const std::uint8_t> slot = Slot(n);
    const std::size_t length = std::min(out.size(), slot.size());
    std::copy_n(slot.begin(), length, out.begin());
    if (length < slot.size()) GetRecordLength(out.first(length), length);
    return true;
  }
};

std::optional<CachedRecordFile> LoadCachedRecordFile(const std::filesystem::path& path) {
  CachedRecordFile f;
  f.bytes = LoadFileCached(path);
  if (!f.bytes || f.bytes->size() < kRawHeaderSize) return std::nullopt;
  f.header = RawTableHeader::ParseFront(*f.bytes);
  if (!IsRecordFileLayout(f.header, f.bytes->size())) return std::nullopt;
  f.count = std::uint32_t((f.bytes->size() - f.header.HeaderSize) / f.header.RecordSize);
  return f;
}

}  // namespace

bool ReadCachedTableRecord(const std::filesystem::path& path, std::uint32_t id,
                           std::span<std::uint8_t> out) {
  const auto file = LoadCachedRecordFile(path);
  if (!file) return false;
  const auto slot =
      FindSlotOfId(file->count, id, [&](std::uint32_t n) -> std::optional<std::uint32_t> {
        const std::span<const std::uint8_t> s = file->Slot(n);
        if (s.size() < kRecordHeaderSize) return std::nullopt;
        return GetRecordId(s.first(kRecordHeaderSize));
      });
  return slot && file->CopySlot(*slot, out);
}

bool ReadCachedTableRecordAt(const std::filesystem::path& path, std::uint32_t n,
                             std::span<std::uint8_t> out) {
  const auto file = LoadCachedRecordFile(path);
  return file && file->CopySlot(n, out);
}

std::optional<std::uint32_t> CachedTableRecordCount(const std::filesystem::path& path) {
  const auto file = LoadCachedRecordFile(path);
  if (!file) return std::nullopt;
  return file->count;
}
