#include "shared/text/text_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "shared/core/files.h"
#include "shared/text/file_splice.h"
#include "shared/text/text_lines.h"

namespace {

constexpr std::size_t kScanBlock = 4096;

// Creates the file when it does not exist; never touches one that does.
// True when the file is there afterwards: another program may have made it
// at the same moment, and then its file is the one to use.
bool CreateMissingFile(const fs::path& path) {
  if (IsInReadOnlyFolder(path)) return false;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST;
  ::close(fd);
  return true;
}

bool TruncateFile(const FileHandle& file, std::uint64_t size) {
  return ::ftruncate(file.fd(), off_t(size)) == 0;
}

// Writes the bytes at offset and sets the file to newSize bytes.  When that
// fails the bytes it changed are put back and the file is oldSize bytes
// again.
bool WriteLinesInFile(const FileHandle& file, std::uint64_t offset, std::string_view bytes,
                      std::uint64_t oldSize, std::uint64_t newSize) {
  const std::uint64_t savedEnd =
      std::min(oldSize, newSize == oldSize ? offset + bytes.size() : oldSize);
  std::vector<std::uint8_t> saved(savedEnd > offset ? std::size_t(savedEnd - offset) : 0);
  if (!ReadFileAt(file, offset, saved)) return false;
  if (WriteTextBytesAt(file, offset, Bytes(bytes)) &&
      (newSize == oldSize || TruncateFile(file, newSize)))
    return true;
  // Best effort: a file that cannot even be restored keeps its whole lines,
  // which is all the next Scan reads.
  if (WriteFileAt(file, offset, saved)) TruncateFile(file, oldSize);
  return false;
}

// The text without its trailing blank and control bytes and ';'.
std::string_view WithoutTrailingBlanks(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && (static_cast<unsigned char>(text[n - 1]) <= 0x20 || text[n - 1] == ';')) --n;
  return text.substr(0, n);
}

// One record's line: the text up to its first line break, without its
// trailing blank and control bytes and ';', within a line's room, ended with
// CR LF.
std::string RecordLine(std::string_view text) {
  text = text.substr(0, std::min(text.find_first_of("\r\n"), kMaxTextLineContent));
  return std::string(WithoutTrailingBlanks(text)) + "\r\n";
}

}  // namespace

std::string PadTextRecord(std::string_view text, std::size_t lineLength) {
  if (lineLength < 2) return {};
  std::string line(WithoutTrailingBlanks(text).substr(0, lineLength - 2));
  line.resize(lineLength - 2, '_');
  return line + "\r\n";
}

std::string_view TextTableLines::Lines(std::uint32_t key) const {
  const auto it = std::lower_bound(keys.begin(), keys.end(), key,
                                   [](const KeyLines& k, std::uint32_t key) { return k.key < key; });
  if (it == keys.end() || it->key != key) return {};
  return std::string_view(text).substr(it->begin, it->end - it->begin);
}

std::vector<std::uint32_t> ChangedKeys(const TextTableLines& before, const TextTableLines& after) {
  std::vector<std::uint32_t> changed;
  auto a = before.keys.begin(), b = after.keys.begin();
  while (a != before.keys.end() || b != after.keys.end()) {
    if (b == after.keys.end() || (a != before.keys.end() && a->key < b->key)) {
      changed.push_back((a++)->key);
    } else if (a == before.keys.end() || b->key < a->key) {
      changed.push_back((b++)->key);
    } else {
      if (before.Lines(a->key) != after.Lines(b->key)) changed.push_back(a->key);
      ++a;
      ++b;
    }
  }
  return changed;
}

TextDataTable::TextDataTable(fs::path path) : path_(std::move(path)) {}

TextDataTable::~TextDataTable() {
  CloseFile();
}

void TextDataTable::Scan(const fs::path& path) {
  std::lock_guard lock(mutex_);
  CloseFile();
  path_ = path;
  size_ = 0;
  lineLength_ = 0;
  lineCount_ = 0;
  greatestKey_ = 0;
  readError_ = 0;
  std::error_code ec;
  if (path_.empty() || !fs::exists(path_, ec)) return;
  if (OpenFile(Access::Read)) CloseFile();
}

void TextDataTable::Open() {
  std::lock_guard lock(mutex_);
  Scan(fs::path(path_));
}

void TextDataTable::Close() {
  std::lock_guard lock(mutex_);
  CloseFile();
}

fs::path TextDataTable::Path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

std::uint64_t TextDataTable::FileSize() const {
  std::lock_guard lock(mutex_);
  return size_;
}

std::size_t TextDataTable::LineLength() const {
  std::lock_guard lock(mutex_);
  return lineLength_;
}

std::int64_t TextDataTable::LineCount() const {
  std::lock_guard lock(mutex_);
  return lineCount_;
}

std::uint32_t TextDataTable::GreatestKey() const {
  std::lock_guard lock(mutex_);
  return greatestKey_;
}

bool TextDataTable::IsOpen() const {
  std::lock_guard lock(mutex_);
  return file_.valid();
}

int TextDataTable::ReadError() const {
  std::lock_guard lock(mutex_);
  return readError_;
}

std::uint64_t TextDataTable::WriteCount() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

// ---- the file ---------------------------------------------------------------

bool TextDataTable::OpenFile(Access access) {
  // A reader's handle serves every read; a write needs the writer's lock.
  if (file_ && (writable_ || access == Access::Read)) return true;
  CloseFile();
  if (path_.empty()) return false;
  std::uint64_t size = 0;
  if (access == Access::Read) {
    file_ = OpenFileForReading(path_, &size);
    if (!file_) {
      const int error = LastFileError();
      readError_ = error == ENOENT || error == ENOTDIR ? 0 : error;
    }
  } else {
    // A write holds the data folder until the file is closed: no
    // whole-folder work of another program runs under it.
    if (!folderWrite_.emplace(path_)) {
      folderWrite_.reset();
      return false;
    }
    file_ = OpenFileForWriting(path_, &size);
    if (!file_ && access == Access::Create && CreateMissingFile(path_))
      file_ = OpenFileForWriting(path_, &size);
  }
  if (!file_) {
    folderWrite_.reset();
    return false;
  }
  writable_ = access != Access::Read;
  if (access == Access::Read) readError_ = 0;
  size_ = size;
  SyncWithFile();
  return true;
}

void TextDataTable::CloseFile() {
  file_.Close();
  folderWrite_.reset();
}

// Another object or program may have written the file since this one last
// had it open: take its size, and read it again when its lines no longer
// have the known length.
void TextDataTable::SyncWithFile() {
  if (size_ == 0) {
    lineCount_ = 0;
    return;
  }
  std::uint8_t lineEnd[2] = {};
  if (lineLength_ < 2 || size_ < lineLength_ || !ReadFileAt(file_, lineLength_ - 2, lineEnd) ||
      lineEnd[0] != '\r' || lineEnd[1] != '\n') {
    ScanOpenFile();
    return;
  }
  lineCount_ = std::int64_t(size_ / lineLength_);
  if (lineCount_ > 0)
    greatestKey_ = std::max(
        greatestKey_, ReadLineKeyAt(file_, std::uint64_t(lineCount_ - 1) * lineLength_, size_));
}

void TextDataTable::ScanOpenFile() {
  lineLength_ = 0;
  lineCount_ = 0;
  greatestKey_ = 0;
  std::vector<std::uint8_t> buffer(kScanBlock);
  std::uint64_t offset = 0;
  while (offset < size_) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(buffer.size(), size_ - offset));
    if (!ReadFileAt(file_, offset, std::span(buffer.data(), n))) break;
    std::string_view block(reinterpret_cast<const char*>(buffer.data()), n);
    const bool last = offset + n >= size_;
    std::string lastLines;
    if (!last) {
      // Whole lines only; a CR at the very end may have its LF in the next
      // block.
      const std::size_t searchEnd = block.back() == '\r' ? n - 1 : n;
      const std::size_t cut = block.substr(0, searchEnd).find_last_of("\r\n");
      if (cut == std::string_view::npos) break;
      block = block.substr(0, cut + 1);
    } else {
      // The last line may lack its line end; blanks after it are no line.
      const std::string_view content = WithoutTrailingBlanks(block);
      if (!content.empty()) lastLines = std::string(content) + "\r\n";
      block = lastLines;
    }
    std::size_t position = 0;
    while (position < block.size()) {
      const std::size_t end = FindLineEnd(block, position);
      const std::size_t next = SkipLineBreak(block, end);
      lineLength_ = std::max(lineLength_, next - position);
      greatestKey_ = std::max(greatestKey_, ParseLineKey(block.substr(position, end - position)));
      ++lineCount_;
      position = next;
    }
    if (last) break;
    offset += block.size();
  }
  if (lineLength_ > 0) lineCount_ = std::int64_t(size_ / lineLength_);
}

// ---- reading ------------------------------------------------------------------

std::size_t TextDataTable::ReadLine(std::int64_t n, std::string& out) {
  std::lock_guard lock(mutex_);
  out.clear();
  if (!OpenFile(Access::Read) || n < 0 || n >= lineCount_) return 0;
  std::vector<std::uint8_t> line(lineLength_);
  if (!ReadFileAt(file_, std::uint64_t(n) * lineLength_, line)) return 0;
  out.assign(line.begin(), line.end());
  return TerminateLineBuffer(out);
}

std::int64_t TextDataTable::ReadKey(std::uint32_t key, MemoryBlock& block) {
  std::lock_guard lock(mutex_);
  block.Clear();
  if (!OpenFile(Access::Read)) return 0;
  std::int64_t lines = 0;
  const std::string text = ReadKeyLines(key, lines);
  CloseFile();
  if (!block.Append(text.data(), std::int32_t(text.size()))) return 0;
  return lines;
}

std::string TextDataTable::ReadKeyLines(std::uint32_t key, std::int64_t& lines) {
  lines = 0;
  std::string text;
  const std::int64_t first = FindKeyLines(key, file_, lineCount_, lineLength_);
  std::string line;
  for (std::int64_t n = first; n >= 0 && ReadLine(n, line) > 0 && ParseLineKey(line) == key;
       ++n, ++lines)
    text += line;
  return text;
}

bool TextDataTable::ReadAllLines(TextTableLines& out) {
  std::lock_guard lock(mutex_);
  out = TextTableLines{};
  CloseFile();  // the file's state as it is now
  if (!OpenFile(Access::Read)) return readError_ == 0;  // none, or missing
  out.stamp = StampOf(file_);
  std::vector<std::uint8_t> bytes(std::size_t(lineCount_) * lineLength_);
  const bool read = out.stamp && ReadFileAt(file_, 0, bytes);
  CloseFile();
  if (!read) {
    out = TextTableLines{};
    return false;
  }
  out.text.reserve(bytes.size());
  std::string line;
  std::uint32_t previous = 0;
  for (std::size_t at = 0; at < bytes.size(); at += lineLength_) {
    line.assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + lineLength_));
    if (TerminateLineBuffer(line) == 0) continue;
    const std::uint32_t key = ParseLineKey(line);
    if (key != 0 && key != previous)  // a new run of lines of a key
      out.keys.push_back({key, out.text.size(), out.text.size()});
    out.text += line;
    if (key != 0) out.keys.back().end = out.text.size();
    previous = key;
  }
  // In key order, a key's last run kept.
  std::stable_sort(out.keys.begin(), out.keys.end(),
                   [](const auto& a, const auto& b) { return a.key < b.key; });
  const auto last = std::unique(out.keys.rbegin(), out.keys.rend(),
                                [](const auto& a, const auto& b) { return a.key == b.key; });
  out.keys.erase(out.keys.begin(), last.base());
  return true;
}

// ---- writing ------------------------------------------------------------------

bool TextDataTable::WriteKey(std::uint32_t key, std::string_view text) {
  std::lock_guard lock(mutex_);
  ClearFileError();  // a failed write leaves its own reason
  if (text.empty()) return DeleteKey(key);
  if (key == 0) return false;
  if (!OpenFile(Access::Create)) return false;
  const bool ok = WriteKeyText(key, text);
  CloseFile();
  return ok;
}

bool TextDataTable::UpdateKey(std::uint32_t key, const KeyChange& change) {
  std::lock_guard lock(mutex_);
  ClearFileError();  // a failed write leaves its own reason
  if (key == 0) return false;
  if (!OpenFile(Access::Write)) {
    std::error_code ec;
    if (fs::exists(path_, ec)) return false;
    // No file: one is made only for lines to write.
    const std::optional<std::string> text = change({});
    if (!text || text->empty()) return true;
    if (!OpenFile(Access::Create)) return false;
  }
  std::int64_t count = 0;
  const std::string lines = ReadKeyLines(key, count);
  const std::optional<std::string> text = change(lines);
  bool ok = true;
  if (text && text->empty())
    ok = DeleteKeyLines(key);
  else if (text)
    ok = WriteKeyText(key, *text);
  CloseFile();
  return ok;
}

bool TextDataTable::WriteKeyText(std::uint32_t key, std::string_view text) {
  std::string lines;
  std::int64_t count = 0;
  std::size_t longest = 0;
  BuildKeyLines(lines, key, text, count, longest);
  if (count == 0 || longest <= 2) return true;
  return WriteKeyLines(key, lines, longest);
}

bool TextDataTable::WriteKeyLines(std::uint32_t key, std::string& lines, std::size_t longest) {
  if (lineCount_ == 0) {
    // The first lines make the line length; whatever the file held (no
    // whole line) goes.
    PadLines(lines, longest);
    if (lines.size() > kMaxKeyBytes || !WriteLinesInFile(file_, 0, lines, size_, lines.size()))
      return false;
    return Commit(key, nullptr, longest, lines.size());
  }

  const std::size_t lineLength = std::max(lineLength_, longest);
  PadLines(lines, lineLength);
  if (lines.size() > kMaxKeyBytes) return false;
  std::optional<ReplacementFile> wider;
  std::uint64_t size = size_;
  if (!EnsureLineLength(lineLength, wider, size)) return false;
  const FileHandle& file = wider ? wider->handle() : file_;
  const std::int64_t lineCount = std::int64_t(size / lineLength);

  std::int64_t oldLines = 0;
  const std::int64_t first = FindKeyLines(key, file, lineCount, lineLength, &oldLines);
  const std::uint64_t oldBytes = std::uint64_t(oldLines) * lineLength;
  if (first >= 0 && oldBytes == lines.size()) {
    // As many bytes as before: over the old lines.
    if (!WriteLinesInFile(file, std::uint64_t(first) * lineLength, lines, size, size)) return false;
    return Commit(key, wider ? &*wider : nullptr, lineLength, size);
  }
  if (first < 0 && key > greatestKey_) {
    // Above every key: after the last line.
    std::uint64_t newSize = 0;
    if (!AppendLines(file, size, lineLength, lines, newSize)) return false;
    return Commit(key, wider ? &*wider : nullptr, lineLength, newSize);
  }
  // Another size, or a new key among the others: a spliced copy.
  std::uint64_t offset = std::uint64_t(first) * lineLength;
  if (first < 0) {
    const std::int64_t at = FindInsertLine(key, file, lineCount, lineLength);
    if (at < 0) return false;
    offset = std::uint64_t(at) * lineLength;
  }
  ReplacementFile spliced(path_);
  if (!spliced.valid() ||
      !CopySpliced(file, offset, oldBytes, size, spliced.handle(), Bytes(lines)))
    return false;
  return Commit(key, &spliced, lineLength, size - oldBytes + lines.size());
}

bool TextDataTable::EnsureLineLength(std::size_t length, std::optional<ReplacementFile>& wider,
                                     std::uint64_t& size) {
  if (length <= lineLength_) return true;
  // Every line widened on a copy of the file, which replaces the file only
  // when the whole change is made.
  wider.emplace(path_);
  const auto written = wider->valid()
                           ? RewriteLinesTo(file_, size_, lineLength_, length, 0, wider->handle())
                           : std::nullopt;
  if (!written) return false;
  size = *written;
  return true;
}

bool TextDataTable::AppendLines(const FileHandle& file, std::uint64_t size, std::size_t lineLength,
                                std::string_view lines, std::uint64_t& newSize) {
  // After the last whole line: a cut line at the end is no line.
  const std::uint64_t offset = size / lineLength * lineLength;
  newSize = offset + lines.size();
  return WriteLinesInFile(file, offset, lines, size, newSize);
}

bool TextDataTable::Commit(std::uint32_t key, ReplacementFile* replacement, std::size_t lineLength,
                           std::uint64_t newSize) {
  if (replacement && !replacement->Commit(file_)) return false;
  lineLength_ = lineLength;
  size_ = newSize;
  lineCount_ = std::int64_t(size_ / lineLength_);
  greatestKey_ = std::max(greatestKey_, key);
  ++writes_;
  return true;
}

// ---- one line a record ---------------------------------------------------------

std::uint32_t TextDataTable::NextRecordIdOpen() {
  if (lineCount_ == 0 || lineLength_ == 0) return 1;
  return ReadLineKeyAt(file_, std::uint64_t(lineCount_ - 1) * lineLength_, size_) + 1;
}

std::uint32_t TextDataTable::NextRecordId() {
  std::lock_guard lock(mutex_);
  if (!OpenFile(Access::Create)) return 0;
  const std::uint32_t id = NextRecordIdOpen();
  CloseFile();
  return id;
}

std::size_t TextDataTable::AppendNewRecord(std::string_view text, std::uint32_t* key) {
  std::lock_guard lock(mutex_);
  if (key) *key = 0;
  ClearFileError();  // a failed write leaves its own reason
  if (!OpenFile(Access::Create)) return 0;
  const std::uint32_t id = NextRecordIdOpen();
  std::string line = RecordLine(text);
  SetLineFieldInt(line, 0, std::int32_t(id));
  line = RecordLine(line);
  const bool ok = id != 0 && WriteKeyLines(id, line, line.size());
  CloseFile();
  if (ok && key) *key = id;
  return ok ? lineLength_ : 0;
}

bool TextDataTable::OverwriteFirstLine(std::uint32_t key, std::string& line) {
  const std::size_t lineLength = std::max(lineLength_, line.size());
  std::optional<ReplacementFile> wider;
  std::uint64_t size = size_;
  if (!EnsureLineLength(lineLength, wider, size)) return false;
  const FileHandle& file = wider ? wider->handle() : file_;
  const std::int64_t first = FindKeyLines(key, file, std::int64_t(size / lineLength), lineLength);
  if (first < 0) return false;
  line = PadTextRecord(line, lineLength);
  if (!WriteLinesInFile(file, std::uint64_t(first) * lineLength, line, size, size)) return false;
  return Commit(key, wider ? &*wider : nullptr, lineLength, size);
}

std::size_t TextDataTable::UpdateRecord(std::string_view text) {
  std::lock_guard lock(mutex_);
  ClearFileError();  // a failed write leaves its own reason
  const std::uint32_t key = ParseLineKey(text);
  if (key == 0 || !OpenFile(Access::Write)) return 0;
  std::string line = RecordLine(text);
  const bool ok =
      FindKeyLines(key, file_, lineCount_, lineLength_) >= 0 && OverwriteFirstLine(key, line);
  CloseFile();
  return ok ? lineLength_ : 0;
}

std::size_t TextDataTable::InsertOrUpdateRecord(std::string_view text) {
  std::lock_guard lock(mutex_);
  ClearFileError();  // a failed write leaves its own reason
  const std::uint32_t key = ParseLineKey(text);
  if (key == 0 || !OpenFile(Access::Create)) return 0;
  std::string line = RecordLine(text);
  const bool ok = FindKeyLines(key, file_, lineCount_, lineLength_) >= 0
                      ? OverwriteFirstLine(key, line)
                      : WriteKeyLines(key, line, line.size());
  CloseFile();
  return ok ? lineLength_ : 0;
}

std::size_t TextDataTable::ReadRecordById(std::uint32_t id, std::string& out) {
  std::lock_guard lock(mutex_);
  out.clear();
  if (lineCount_ == 0 || lineLength_ == 0 || greatestKey_ == 0 || id == 0 || id > greatestKey_)
    return 0;
  if (!OpenFile(Access::Read)) return 0;
  const std::int64_t first = FindKeyLines(id, file_, lineCount_, lineLength_);
  const std::size_t length = first >= 0 ? ReadLine(first, out) : 0;
  CloseFile();
  return length;
}

bool TextDataTable::DeleteKey(std::uint32_t key) {
  std::lock_guard lock(mutex_);
  ClearFileError();  // a failed write leaves its own reason
  std::error_code ec;
  if (!OpenFile(Access::Write)) return !fs::exists(path_, ec);
  const bool ok = DeleteKeyLines(key);
  CloseFile();
  return ok;
}

bool TextDataTable::DeleteKeyLines(std::uint32_t key) {
  std::int64_t lines = 0;
  const std::int64_t first = FindKeyLines(key, file_, lineCount_, lineLength_, &lines);
  if (first < 0) return true;
  const std::uint64_t bytes = std::uint64_t(lines) * lineLength_;
  ReplacementFile replacement(path_);
  if (!replacement.valid() ||
      !CopySpliced(file_, std::uint64_t(first) * lineLength_, bytes, size_, replacement.handle(),
                   {}) ||
      !replacement.Commit(file_))
    return false;
  size_ -= bytes;
  lineCount_ = std::int64_t(size_ / lineLength_);
  ++writes_;
  return true;
}
