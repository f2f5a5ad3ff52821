/*
 * Changes a file by writing a whole new copy beside it and renaming that over the old one.
 * FileReplaceRange and RewriteLineLength take the same path: open the source, make a
 * ReplacementFile, fill it through CopySpliced or RewriteLinesTo, then Commit. A step that fails
 * skips the rest, and the destructor of ReplacementFile removes the copy. The contents of the copy
 * are written through WriteTextBytesAt, so an installed writer can make any of these writes fail.
 */
#include "shared/text/file_splice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

// A copy of 5000 bytes takes two writes, of 4096 and 904.
constexpr std::size_t kCopyBlock = 4096;
// Lines rewritten per block when widening.
constexpr std::size_t kRewriteBlock = 65536;

std::atomic<TextBytesWriter> g_writer{nullptr};

// Flushing the folder makes the rename itself last through a crash. The outcome is not reported,
// because the new file is already in place by then. A bare file name has an empty parent, which
// stands for the current folder.
void SyncFolderOf(const fs::path& path) {
  const fs::path folder = path.parent_path();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// The byte must be unsigned: as a signed char, letters from 0x80 up would be negative and count as
// blanks.
bool IsBlankOrControl(std::uint8_t c) {
  return c <= 0x20;
}

}  // namespace

// ---- writes -------------------------------------------------------------------

void SetTextBytesWriter(TextBytesWriter writer) {
  g_writer = writer;
}

bool WriteTextBytesAt(const FileHandle& file, std::uint64_t offset,
                      std::span<const std::uint8_t> bytes) {
  // Loaded once, so the pointer tested is the pointer called even if another thread resets it in
  // between.
  if (const TextBytesWriter writer = g_writer.load()) return writer(file, offset, bytes);
  return WriteFileAt(file, offset, bytes);
}

// ---- temporary files ----------------------------------------------------------

FileHandle CreateTempFileFor(fs::path& name, const fs::path& path) {
  return CreateTempFile(path, name);
}

ReplacementFile::ReplacementFile(const fs::path& path) : path_(path) {
  handle_ = CreateTempFileFor(name_, path);
}

// After a commit the name belongs to no file of this object, and after a failed creation it is
// empty; in both cases there is nothing to delete.
ReplacementFile::~ReplacementFile() {
  handle_.Close();
  if (!committed_ && !name_.empty()) (void)DeleteFileRetry(name_);  // at worst it stays
}

// The order matters: permissions and contents are on disk before the rename, so the path never
// names a half-written file. Any failure up to the rename leaves committed_ false, and the
// destructor then deletes the copy. A second call returns false.
bool ReplacementFile::Commit(const FileHandle& original) {
  if (!handle_ || committed_) return false;
  struct stat st {};
  if (!original || ::fstat(original.fd(), &st) != 0) return false;
  if (::fchmod(handle_.fd(), st.st_mode & 07777) != 0 || ::fsync(handle_.fd()) != 0) return false;
  if (::rename(name_.c_str(), path_.c_str()) != 0) return false;
  committed_ = true;
  handle_.Close();
  SyncFolderOf(path_);
  return true;
}

// ---- splicing -----------------------------------------------------------------

bool CopyFileBytes(const FileHandle& source, std::uint64_t sourceOffset, const FileHandle& target,
                   std::uint64_t targetOffset, std::uint64_t count) {
  std::vector<std::uint8_t> block(kCopyBlock);
  while (count > 0) {
    // The minimum is taken in 64 bits before narrowing, so a large count is not cut off.
    const std::size_t n = std::size_t(std::min<std::uint64_t>(count, block.size()));
    const std::span<std::uint8_t> part(block.data(), n);
    if (!ReadFileAt(source, sourceOffset, part) || !WriteTextBytesAt(target, targetOffset, part))
      return false;
    sourceOffset += n;
    targetOffset += n;
    count -= n;
  }
  return true;
}

bool CopySpliced(const FileHandle& source, std::uint64_t offset, std::uint64_t oldLength,
                 std::uint64_t fileSize, const FileHandle& target,
                 std::span<const std::uint8_t> newBytes) {
  // Compared by subtraction because offset + oldLength could wrap around; the first test keeps the
  // subtraction from going below zero.
  if (offset > fileSize || oldLength > fileSize - offset) return false;
  // With "0123456789", offset 2, oldLength 3 and "XY", the bytes 0 to 1 are copied, XY goes to 2,
  // and the five bytes from 5 on go to 4: "01XY56789".
  const std::uint64_t after = offset + oldLength;
  return CopyFileBytes(source, 0, target, 0, offset) &&
         WriteTextBytesAt(target, offset, newBytes) &&
         CopyFileBytes(source, after, target, offset + newBytes.size(), fileSize - after);
}

bool FileReplaceRange(const fs::path& path, std::uint64_t offset, std::uint64_t oldLength,
                      std::span<const std::uint8_t> newBytes) {
  if (oldLength == 0 && newBytes.empty()) return true;
  std::uint64_t size = 0;
  const FileHandle source = OpenFileForWriting(path, &size);
  if (!source) return false;
  // Declared after source, so it is destroyed first; source stays open through Commit, which reads
  // the permissions from it.
  ReplacementFile replacement(path);
  return replacement.valid() &&
         CopySpliced(source, offset, oldLength, size, replacement.handle(), newBytes) &&
         replacement.Commit(source);
}

bool FileInsertBytes(const fs::path& path, std::uint64_t offset,
                     std::span<const std::uint8_t> bytes) {
  return FileReplaceRange(path, offset, 0, bytes);
}

// ---- widening -----------------------------------------------------------------

std::optional<std::uint64_t> RewriteLinesTo(const FileHandle& source, std::uint64_t fileSize,
                                            std::size_t oldLength, std::size_t newLength,
                                            std::uint64_t keep, const FileHandle& target) {
  if (oldLength == 0 || newLength < oldLength || newLength < 2 || keep > fileSize)
    return std::nullopt;
  if (!CopyFileBytes(source, 0, target, 0, keep)) return std::nullopt;
  // Whole lines per block, so each block starts at a line start and only the last one can end in a
  // partial line. Widening 50 to 60 gives 1092 lines, 54600 bytes read and 65520 written.
  const std::size_t linesPerBlock = std::max<std::size_t>(1, kRewriteBlock / newLength);
  std::vector<std::uint8_t> in(linesPerBlock * oldLength);
  std::vector<std::uint8_t> out;
  std::uint64_t from = keep;
  std::uint64_t to = keep;
  while (from < fileSize) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(in.size(), fileSize - from));
    if (!ReadFileAt(source, from, std::span(in.data(), n))) return std::nullopt;
    out.clear();
    for (std::size_t line = 0; line < n; line += oldLength) {
      const std::uint8_t* begin = in.data() + line;
      // Trimming also takes off the old CR LF. From 8 to 9 bytes, "5;a;" with two blanks keeps 4
      // bytes and gets 9 - 2 - 4 = 3 underscores. Old underscores are not blanks and stay.
      const std::uint8_t* end = begin + std::min(oldLength, n - line);
      while (end > begin && IsBlankOrControl(end[-1])) --end;
      const bool partial = n - line < oldLength;
      // Only a short rest is dropped when blank, such as a stray CR LF; a full blank line becomes
      // a line of underscores.
      if (partial && end == begin) break;
      // Reached when a line has no line end to trim: 8 filled bytes do not fit the 6 that a new
      // length of 8 leaves. The whole rewrite fails rather than losing text.
      if (std::size_t(end - begin) > newLength - 2) return std::nullopt;
      out.insert(out.end(), begin, end);
      out.insert(out.end(), newLength - 2 - std::size_t(end - begin), '_');
      out.push_back('\r');
      out.push_back('\n');
    }
    if (!WriteTextBytesAt(target, to, out)) return std::nullopt;
    from += n;
    to += out.size();
  }
  return to;
}

bool RewriteLineLength(const fs::path& path, std::size_t oldLength, std::size_t newLength,
                       std::uint64_t keep) {
  std::uint64_t size = 0;
  const FileHandle source = OpenFileForWriting(path, &size);
  if (!source) return false;
  ReplacementFile replacement(path);
  // The optional is tested for having a value, so an empty file, with 0 bytes written, still
  // succeeds.
  return replacement.valid() &&
         RewriteLinesTo(source, size, oldLength, newLength, keep, replacement.handle()) &&
         replacement.Commit(source);
}
