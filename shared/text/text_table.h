// Text tables (.stdf): files of fixed-length lines keyed by a leading number,
// shared between the two programs.
//
// Every line of a file is L bytes long: its content (fields separated by ';',
// field 0 the key), '_' padding and CR LF.  The lines of one key are
// contiguous and the keys ascend through the file; there is no header.  A
// table object keeps only the file's state (path, size, L, line count,
// greatest key) and goes to the file for every read and write, so several
// objects and the other program may share one file.  The state follows the
// file whenever the object opens it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/core/memory.h"
#include "shared/text/file_splice.h"

// Every line of a table file, read at once, as ReadLine gives them, with
// the state of the file they were read from: the lines of a key are then
// found in memory.
struct TextTableLines {
  // A key's lines: [begin, end) of `text`.
  struct KeyLines {
    std::uint32_t key = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  std::optional<FileStamp> stamp;  // none: there was no file
  std::string text;                // the lines in file order
  // Ascending by key, key 0 left out.  A key whose lines lie in more than
  // one run (a file not in order) has its last run.
  std::vector<KeyLines> keys;

  // The key's lines as ReadKey gives them; empty when it has none.
  std::string_view Lines(std::uint32_t key) const;
};
// The keys whose lines differ between the two, ascending.
std::vector<std::uint32_t> ChangedKeys(const TextTableLines& before, const TextTableLines& after);

class TextDataTable {
 public:
  // The lines of one key, padded, take at most this many bytes.
  static constexpr std::size_t kMaxKeyBytes = 16384;

  explicit TextDataTable(fs::path path = {});
  virtual ~TextDataTable();
  TextDataTable(const TextDataTable&) = delete;
  TextDataTable& operator=(const TextDataTable&) = delete;

  // Closes the file, forgets the state, takes the path and reads the file
  // when it exists.  A table that is only read opens its file for reading
  // (others may read it too), so a file we may not write is read all the
  // same.
  void Scan(const fs::path& path);
  // Scan of the table's own path.
  void Open();
  // Closes the file handle; the state stays.
  void Close();

  // Line n (0-based) without its padding, its trailing blank and control
  // bytes and ';', ended with CR LF, into `out`; its length.  0 when n is out
  // of range or the file cannot be opened or read.  The file stays open for
  // the next line: Close() after the last one, so that others may write it.
  std::size_t ReadLine(std::int64_t n, std::string& out);
  // Empties the block and appends every line of the key as ReadLine gives
  // it; the number of lines (0 when the key is absent).  Closes the file.
  std::int64_t ReadKey(std::uint32_t key, MemoryBlock& block);
  // Every line of the file at once, with the file's stamp, into `out`; the
  // file is closed again.  A missing file gives no lines and no stamp.
  // False when the file cannot be opened or read (LastFileError; the read
  // counts in FailedReadCount).
  [[nodiscard]] bool ReadAllLines(TextTableLines& out);
  // How many writes this object has made to its file: a copy of the lines
  // read before a write is not what the file holds after it.
  std::uint64_t WriteCount() const;
  // Replaces all lines of the key by the lines of the text (each gets the key
  // as field 0); an empty text deletes them.  The file stays sorted; its
  // lines are widened when a new line is longer.  False, and the file as it
  // was, when the file cannot be written, for key 0, and when the key's lines
  // would take more than kMaxKeyBytes.
  [[nodiscard]] bool WriteKey(std::uint32_t key, std::string_view text);
  // The key's lines as the file holds them, read under the writer's lock,
  // handed to `change`, which gives the text that replaces them as WriteKey
  // takes it (empty: deletes them), or none to leave them; the lock is held
  // until the text is written, so no other writer comes between.  Where
  // there is no file, `change` is asked with no lines, and asked again with
  // those of the file when it made one for its text (another program may
  // have made it meanwhile).  False, and the file as it was, when it cannot
  // be read or written, for key 0 and when the lines would take more than
  // kMaxKeyBytes.
  using KeyChange = std::function<std::optional<std::string>(std::string_view lines)>;
  [[nodiscard]] bool UpdateKey(std::uint32_t key, const KeyChange& change);
  // Cuts the lines of the key out of the file; true also when it has none.
  [[nodiscard]] bool DeleteKey(std::uint32_t key);
  // The writers here and below leave the reason of a failed write in
  // LastFileError() (0 when it is none of the file's: key 0, too long).

  // ---- one line a record, its key the RecordId ----
  // Lines of at most 2048 bytes; a text is taken up to its first CR or LF,
  // without its trailing blank and control bytes and ';'.  The writers widen
  // the lines of the file when the new one is longer.
  // The RecordId after the last line's key; 1 for a file without lines.  The
  // file is created when missing; 0 when it cannot be opened.
  std::uint32_t NextRecordId();
  // Stores the text under NextRecordId (as its field 0) after the last line;
  // the new line's length, 0 when nothing was written.  `key`, where given,
  // gets the key it was stored under, taken under the write's lock.
  std::size_t AppendNewRecord(std::string_view text, std::uint32_t* key);
  std::size_t AppendNewRecord(std::string_view text) { return AppendNewRecord(text, nullptr); }
  // Overwrites the first line of the text's key (its leading number); the
  // line's length, 0 for key 0, a key without a line or a failed write.
  std::size_t UpdateRecord(std::string_view text);
  // UpdateRecord when the key has a line, else the line inserted where its
  // key belongs; 0 for key 0 or a failed write.
  std::size_t InsertOrUpdateRecord(std::string_view text);
  // The first line of the id without its padding, ended with CR LF, into
  // `out`; its length.  0 without reading the file when the table knows no
  // lines or the id is 0 or above its greatest key.
  std::size_t ReadRecordById(std::uint32_t id, std::string& out);

  fs::path Path() const;
  std::uint64_t FileSize() const;
  std::size_t LineLength() const;
  std::int64_t LineCount() const;
  std::uint32_t GreatestKey() const;
  bool IsOpen() const;
  // The errno that kept the file from being opened for reading the last
  // time it was tried (LastFileError); 0 when it was read or is missing.
  int ReadError() const;

 private:
  enum class Access { Read, Write, Create };
  // Opens the file unless it is open for the access: for reading with a
  // shared lock, for writing with the writer's lock; Create makes a
  // missing file.
  [[nodiscard]] bool OpenFile(Access access);
  void CloseFile();
  void SyncWithFile();
  void ScanOpenFile();
  [[nodiscard]] bool WriteKeyLines(std::uint32_t key, std::string& lines, std::size_t longest);
  // The key's lines (their number into `lines`), WriteKey and DeleteKey on
  // the open file.
  std::string ReadKeyLines(std::uint32_t key, std::int64_t& lines);
  [[nodiscard]] bool WriteKeyText(std::uint32_t key, std::string_view text);
  [[nodiscard]] bool DeleteKeyLines(std::uint32_t key);
  std::uint32_t NextRecordIdOpen();
  [[nodiscard]] bool OverwriteFirstLine(std::uint32_t key, std::string& line);
  // Widens the lines to `length` on a wider copy of the file when they are
  // shorter; `size` becomes the copy's size.
  [[nodiscard]] bool EnsureLineLength(std::size_t length, std::optional<ReplacementFile>& wider,
                                      std::uint64_t& size);
  // Writes the lines after the last whole line of the file; its new size.
  [[nodiscard]] static bool AppendLines(const FileHandle& file, std::uint64_t size,
                                        std::size_t lineLength, std::string_view lines,
                                        std::uint64_t& newSize);
  // Puts the replacement (if any) in the file's place and takes the new
  // state.
  [[nodiscard]] bool Commit(std::uint32_t key, ReplacementFile* replacement, std::size_t lineLength,
                            std::uint64_t newSize);

  mutable std::recursive_mutex mutex_;
  fs::path path_;
  FileHandle file_;
  std::optional<DataFolderWrite> folderWrite_;  // while file_ is open to write
  bool writable_ = false;  // file_ holds the writer's lock
  int readError_ = 0;
  std::uint64_t size_ = 0;
  std::size_t lineLength_ = 0;
  std::int64_t lineCount_ = 0;
  std::uint32_t greatestKey_ = 0;
  std::uint64_t writes_ = 0;
};

// The text without its trailing blank and control bytes and ';', followed by
// '_' up to lineLength - 2 bytes and CR LF: one line of the table.  A text
// longer than that is cut.
std::string PadTextRecord(std::string_view text, std::size_t lineLength);
