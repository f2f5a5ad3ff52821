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

bool ReadCachedTableRecord(const std::filesystem::path& path, std::uint32_t id,
                           std::span<std::uint8_t> out) {
  if (out.empty()) return false;
  const FileBytes bytes = LoadFileCached(path);
  if (!bytes || bytes->size() < kRawHeaderSize) return false;
  const std::span<const std::uint8_t> file(*bytes);
  const RawTableHeader h = RawTableHeader::ParseFront(file);
  if (!IsRecordFileLayout(h, file.size())) return false;
  const auto at = [&](std::uint32_t n) { return h.HeaderSize + std::size_t(n) * h.RecordSize; };
  const auto slot = FindSlotOfId(std::uint32_t((file.size() - h.HeaderSize) / h.RecordSize), id,
                                 [&](std::uint32_t n) -> std::optional<std::uint32_t> {
                                   if (at(n) + kRecordHeaderSize > file.size()) return std::nullopt;
                                   return GetRecordId(file.subspan(at(n), kRecordHeaderSize));
                                 });
  if (!slot) return false;
  const std::size_t n = std::min<std::size_t>(out.size(), h.RecordSize);
  std::copy_n(file.begin() + std::ptrdiff_t(at(*slot)), n, out.begin());
  if (n < h.RecordSize) GetRecordLength(out.first(n), n);
  return true;
}
