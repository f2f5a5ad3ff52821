// Reading a record file where it lies, without loading it whole: the month
// archives and side files are read this way.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "shared/core/files.h"
#include "shared/records/codec.h"

inline constexpr std::uint32_t kTableMagic = 757011;
inline constexpr std::int16_t kTableVersion = 50;
inline constexpr std::uint16_t kFixedHeaderSize = 64;
inline constexpr std::size_t kRawHeaderSize = 29;

// The first 29 bytes of a record file.
struct RawTableHeader {
  std::uint32_t Magic = kTableMagic;
  std::int16_t Version = kTableVersion;
  std::uint16_t HeaderSize = kFixedHeaderSize;
  std::uint16_t RecordSize = 0;
  std::uint32_t RecordsCount = 0;
  std::uint16_t ColumnsCount = 0;
  std::uint16_t FixedHeaderSize = kFixedHeaderSize;
  std::uint32_t NextId = 1;
  std::array<std::uint8_t, 7> Reserved{};

  // The offsets of the fields that a table in memory reads and changes in
  // place.
  static constexpr std::size_t kHeaderSizeAt = 6;
  static constexpr std::size_t kRecordSizeAt = 8;
  static constexpr std::size_t kRecordsCountAt = 10;
  static constexpr std::size_t kColumnsCountAt = 14;
  static constexpr std::size_t kFixedHeaderSizeAt = 16;
  static constexpr std::size_t kNextIdAt = 18;

  using Image = std::span<std::uint8_t, kRawHeaderSize>;
  using ConstImage = std::span<const std::uint8_t, kRawHeaderSize>;
  static RawTableHeader Parse(ConstImage bytes);
  void Store(Image bytes) const;
  // The header at the start of a longer image (at least 29 bytes).
  static RawTableHeader ParseFront(std::span<const std::uint8_t> image) {
    return Parse(image.first<kRawHeaderSize>());
  }
  void StoreFront(std::span<std::uint8_t> image) const { Store(image.first<kRawHeaderSize>()); }
};

// An open record file and its header.
struct RawTableFile {
  FileHandle handle;
  RawTableHeader header;
  bool readOnly = false;
  bool valid() const { return handle.valid(); }
};

// Opens the file for reading and writing (or, when it cannot be opened for
// writing, for reading only) and reads its header.  Fails when the header
// cannot be read, RecordSize is 0 or above the record buffer, HeaderSize
// lies past the end of the file, or the record area is not a whole number of
// slots (errno EBADMSG).  A RecordsCount that disagrees with the file size is
// corrected, in the file when it is open for writing, else in memory only.
[[nodiscard]] RawTableFile OpenRawTableFile(const std::filesystem::path& path);
// Reads slot n into out (at most out.size() bytes); a copy cut short is cut
// at a field boundary.
[[nodiscard]] bool ReadRawTableRecordAt(const RawTableFile& file, std::uint32_t n,
                                        std::span<std::uint8_t> out);
// Binary search by RecordId.
[[nodiscard]] bool ReadRawTableRecord(const RawTableFile& file, std::uint32_t id,
                                      std::span<std::uint8_t> out);

// The record of the RecordId in the record file at the path, found as
// ReadRawTableRecord finds it, from the copy of the file kept in memory while
// the file has not changed (file_cache.h).  A RecordsCount that disagrees
// with the file size is corrected in memory only.  False when the file is
// missing, cannot be read, is not a record file, or holds no such record.
[[nodiscard]] bool ReadCachedTableRecord(const std::filesystem::path& path, std::uint32_t id,
                                         std::span<std::uint8_t> out);
// Slot n of the record file at the path, from the same copy; false past the
// last slot and as above.
[[nodiscard]] bool ReadCachedTableRecordAt(const std::filesystem::path& path, std::uint32_t n,
                                           std::span<std::uint8_t> out);
// The number of slots of the record file at the path, from the same copy;
// nothing when it is missing, cannot be read or is not a record file.
std::optional<std::uint32_t> CachedTableRecordCount(const std::filesystem::path& path);
