#include "shared/records/raw_file.h"

#include <algorithm>
#include <cerrno>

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
  if (h.RecordSize == 0 || h.RecordSize > kRecordBufferSize || h.HeaderSize < kRawHeaderSize ||
      h.HeaderSize > size || (size - h.HeaderSize) % h.RecordSize != 0) {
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
  if (!file.valid() || h.RecordsCount == 0) return false;
  std::uint32_t low = 0, high = h.RecordsCount;
  std::array<std::uint8_t, kRecordHeaderSize> probe{};
  for (;;) {
    const std::uint32_t mid = low + (high - low) / 2;
    if (!ReadFileAt(file.handle, h.HeaderSize + std::uint64_t(mid) * h.RecordSize, probe))
      return false;
    const std::uint32_t probeId = GetRecordId(probe);
    if (id == probeId) return ReadRawTableRecordAt(file, mid, out);
    if (id < probeId) {
      if (low >= mid) return false;
      high = mid;
    } else {
      if (mid + 1 >= high) return false;
      low = mid;
    }
  }
}
