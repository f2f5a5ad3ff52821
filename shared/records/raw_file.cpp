#include "shared/records/raw_file.h"

#include <algorithm>
#include <cerrno>

RawTableHeader RawTableHeader::Parse(const std::uint8_t* b) {
  RawTableHeader h;
  h.Magic = ReadU32(b + 0);
  h.Version = ReadI16(b + 4);
  h.HeaderSize = ReadU16(b + 6);
  h.RecordSize = ReadU16(b + 8);
  h.RecordsCount = ReadU32(b + 10);
  h.ColumnsCount = ReadU16(b + 14);
  h.FixedHeaderSize = ReadU16(b + 16);
  h.NextId = ReadU32(b + 18);
  std::copy_n(b + 22, 7, h.Reserved.begin());
  return h;
}

void RawTableHeader::Store(std::uint8_t* b) const {
  WriteU32(b + 0, Magic);
  WriteU16(b + 4, static_cast<std::uint16_t>(Version));
  WriteU16(b + 6, HeaderSize);
  WriteU16(b + 8, RecordSize);
  WriteU32(b + 10, RecordsCount);
  WriteU16(b + 14, ColumnsCount);
  WriteU16(b + 16, FixedHeaderSize);
  WriteU32(b + 18, NextId);
  std::copy(Reserved.begin(), Reserved.end(), b + 22);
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
  file.header = RawTableHeader::Parse(bytes.data());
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
      file.header.Store(bytes.data());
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
