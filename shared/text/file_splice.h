// Splicing files through a temporary file in the same folder: a byte range
// replaced, bytes inserted, the lines of a text table widened.  The old file
// stays whole until the new one, written and flushed, is renamed over it;
// after any failure the temporary file is removed and the old file is as it
// was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "shared/core/files.h"

// A new temporary file beside a path, open for reading and writing.  It is
// deleted when the object goes unless Commit put it in the path's place.
class ReplacementFile {
 public:
  explicit ReplacementFile(const fs::path& path);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool valid() const { return handle_.valid(); }
  const FileHandle& handle() const { return handle_; }
  const fs::path& name() const { return name_; }
  // Flushes the file, gives it the permissions of `original` (an open handle
  // of the file it replaces) and renames it over the path.
  [[nodiscard]] bool Commit(const FileHandle& original);

 private:
  fs::path path_;
  fs::path name_;
  FileHandle handle_;
  bool committed_ = false;
};

// A new temporary file beside the path, created and open; its name in
// `name`.  No handle (and an empty name) when it cannot be made.
FileHandle CreateTempFileFor(fs::path& name, const fs::path& path);

// Copies count bytes in blocks of 4096; false on a read or write error.
[[nodiscard]] bool CopyFileBytes(const FileHandle& source, std::uint64_t sourceOffset,
                                 const FileHandle& target, std::uint64_t targetOffset,
                                 std::uint64_t count);
// Writes to the start of the target the source's bytes before offset, the new
// bytes, and the source's bytes after offset + oldLength up to fileSize.
[[nodiscard]] bool CopySpliced(const FileHandle& source, std::uint64_t offset,
                               std::uint64_t oldLength, std::uint64_t fileSize,
                               const FileHandle& target, std::span<const std::uint8_t> newBytes);
// Replaces oldLength bytes at offset by the new bytes.  Nothing happens when
// both are empty.  False (and the file unchanged) when the range lies outside
// the file or the file cannot be replaced.
[[nodiscard]] bool FileReplaceRange(const fs::path& path, std::uint64_t offset,
                                    std::uint64_t oldLength,
                                    std::span<const std::uint8_t> newBytes);
// FileReplaceRange of an empty range.
[[nodiscard]] bool FileInsertBytes(const fs::path& path, std::uint64_t offset,
                                   std::span<const std::uint8_t> bytes);

// Writes to the target the first `keep` bytes of the source unchanged, then
// every line of oldLength bytes (a shorter rest at the end counts as a line
// unless it is all blank) without its trailing blank and control bytes,
// padded with '_' to newLength with its CR LF.  Returns the bytes written, or
// nothing on failure or when newLength is shorter than oldLength.
[[nodiscard]] std::optional<std::uint64_t> RewriteLinesTo(const FileHandle& source,
                                                          std::uint64_t fileSize,
                                                          std::size_t oldLength,
                                                          std::size_t newLength, std::uint64_t keep,
                                                          const FileHandle& target);
// RewriteLinesTo a temporary file that then replaces the file.
[[nodiscard]] bool RewriteLineLength(const fs::path& path, std::size_t oldLength,
                                     std::size_t newLength, std::uint64_t keep);

// Every write of the text-table layer: WriteFileAt, or the writer installed
// in its place.
[[nodiscard]] bool WriteTextBytesAt(const FileHandle& file, std::uint64_t offset,
                                    std::span<const std::uint8_t> bytes);
// A stand-in for WriteFileAt in WriteTextBytesAt; nullptr puts WriteFileAt
// back.  Only tests install one, to make writes fail where they choose.
using TextBytesWriter = bool (*)(const FileHandle& file, std::uint64_t offset,
                                 std::span<const std::uint8_t> bytes);
void SetTextBytesWriter(TextBytesWriter writer);
