// The file layer: paths relative to the program folder, whole-file reads and
// writes, safe replacement of a file, deletion with retries, folder trees,
// positioned reads and writes with bounded retries while another process
// holds a file, and starting other programs.
//
// Sharing between processes: a file opened for writing holds an exclusive
// advisory lock (others may still load it whole, nobody else may open it for
// writing or for locked reading); a file opened for reading holds a shared
// lock.  Whole-file loads take no lock.  Locks are open-file-description
// locks, so two handles in one process exclude each other as two programs do.
//
// Only a lock held by another handle is waited for.  A file or folder that
// may not be read or written (no permission, a read-only file system) fails
// at once, and LastFileError() tells why.
#pragma once

#include <sys/types.h>

struct stat;

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/core/memory.h"

namespace fs = std::filesystem;

class FileHandle;

// Retry timings of the file layer.  Each retry loop gives up `total` after
// it began.  Tests may shorten them; the programs keep the defaults.
struct FileRetryTimings {
  std::chrono::milliseconds total{10000};
  std::chrono::milliseconds deleteWait{100};
  std::chrono::milliseconds readWait{100};
  std::chrono::milliseconds writeWait{50};
  std::chrono::milliseconds loadWait{200};
  // How long a write of the data folder waits for whole-folder work of
  // another program (folder_work.h) before it is refused.
  std::chrono::milliseconds workWait{3000};
  // How a retry loop waits before its next attempt: empty (the programs)
  // sleeps for the wait.  A test puts its own step here to act while a loop
  // waits, without sleeping; the loop then counts the waits it asked for
  // towards `total`.
  std::function<void(std::chrono::milliseconds wait)> pause;
};
FileRetryTimings& FileRetry();
// Runs attempt() until it returns true or `total` is over, waiting `wait`
// between two attempts as the retry loops of this layer do (a test's pause
// stands for the sleep); true when an attempt returned true.
bool RetryWithin(std::chrono::milliseconds total, std::chrono::milliseconds wait,
                 const std::function<bool()>& attempt);

// ---- errors --------------------------------------------------------------

// The errno of the file layer's last failure on this thread: EBUSY when
// another program held the file for the whole retry time.  ClearFileError()
// sets it to 0, so that a caller can tell its own failure from an older one.
int LastFileError();
void ClearFileError();
// Records the error as the last one of this thread (for the layers built on
// this one); returns false.
bool RecordFileError(int error);
// EACCES, EPERM and EROFS: the file or folder may not be read or written;
// trying again does not help.
bool IsAccessDenied(int error);
// Why a file operation failed, for a message (1251 text, lower case, no
// final point): "няма права за достъп", "дискът е само за четене", ...,
// and the whole-folder work that stopped a write (folder_work.h).
std::string FileErrorText(int error);

// ---- the calls that open files ------------------------------------------

// Every file the layer opens or creates goes through these calls; the base
// class makes the system calls themselves, and the programs use nothing
// else.  A test puts its own calls in place to make the opens it chooses
// fail.
class FileSystemCalls {
 public:
  virtual ~FileSystemCalls() = default;
  // ::open with O_CLOEXEC: a descriptor, or -1 with errno set.
  virtual int Open(const fs::path& path, int flags, mode_t mode);
  // ::mkostemps with O_CLOEXEC: makes a new file whose name is the template
  // with its "XXXXXX" (followed by suffixLength characters) replaced, and
  // leaves that name in the template; a descriptor, or -1 with errno set.
  virtual int CreateUnique(std::string& templ, int suffixLength);
};
// Puts the calls in place of the system's; nullptr puts the system's back.
// A call under way on another thread ends with the calls it began with.
void SetFileSystemCalls(std::shared_ptr<FileSystemCalls> calls);

// ---- a data folder that may not be written -----------------------------

// Whether a new file can be made in the folder: 0, or the errno that
// stopped it.  Leaves nothing behind.
int ProbeFolderWritable(const fs::path& folder);
// From now on nothing in the folder and below is written, created, renamed
// or deleted by the file layer: such operations fail at once with the
// error given (the one that showed the folder cannot be written).  An empty
// path lets writes through again.
void SetReadOnlyFolder(const fs::path& folder, int error = EROFS);
// True when the path lies in the read-only folder.
bool IsInReadOnlyFolder(const fs::path& path);

// ---- paths ---------------------------------------------------------------

// The path made absolute and normal, without a final '/' (the root of the
// file system: empty).
std::string NormalPathText(const fs::path& path);

// The folder of the running program (no final separator).  SetProgramFolder
// replaces it for the rest of the process (tests, tools working on a given
// data folder).
fs::path GetProgramFolder();
void SetProgramFolder(const fs::path& folder);

// Path texts: '/' and '\' both separate folders, ':' ends a drive prefix.
std::size_t FileNameStart(std::string_view path);
std::string ExtractFileName(std::string_view path);
std::string ExtractFolder(std::string_view path);
std::string JoinPath(std::string_view folder, std::string_view name);
// The text after the last '.' of the whole path replaced by ext (a '.' and
// ext appended when there is none); an empty path stays empty.
std::string ReplaceFileExt(std::string_view path, std::string_view ext);
std::string TmpSiblingName(std::string_view path);
// "./x" (or ".\x") becomes base/x, "../x" the base's parent/x; the base is the
// program folder when none is given.  Other paths are returned unchanged.
fs::path ExpandPath(std::string_view path, const fs::path& base = {});

// ---- temporary files -----------------------------------------------------
//
// Every temporary file of this layer is named with kTempFilePrefix and is
// held open and locked (as a file open for writing) from its creation until
// its writer puts it in place or removes it.  A crash leaves it behind
// unlocked, which is how RemoveStaleTempFiles tells a leftover from a file in
// use.

inline constexpr std::string_view kTempFilePrefix = ".~tmp-";

// A new, empty, uniquely named temporary file in the folder of the given path
// ("<prefix><file name>.XXXXXX.tmp"), open for reading and writing and
// locked; its name in `name`.  No handle (and an empty name) on failure.
FileHandle CreateTempFile(const fs::path& pathInFolder, fs::path& name);
// Creates a new, empty, uniquely named temporary file in the folder of the
// given path and returns its name; empty on failure.  The file is not held:
// open it with CreateNewFile at once.
[[nodiscard]] fs::path MakeTempFileName(const fs::path& pathInFolder);
// Removes the temporary files of this layer in the folder and its subfolders
// whose last change is older than maxAge and whose lock no process holds;
// the number removed.  Run at start-up, while no other copy of the program
// runs on this desktop.
int RemoveStaleTempFiles(const fs::path& folder,
                         std::chrono::seconds maxAge = std::chrono::hours(24));

// An existing file of that name in the folder, matched without regard to
// ASCII case (a data folder copied from another system may say STAFF.DAT);
// folder/name itself when there is none.
fs::path FindDataFile(const fs::path& folder, std::string_view name);

// ---- file tests and whole files -----------------------------------------

// The bytes of a text, for the writes that take bytes.
inline std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// True when a file or folder matches; the last path element may hold the
// wildcards '*' and '?'.
bool FileExists(const fs::path& pathOrPattern);
// Creates every folder of a file's path; the last element is the file name.
[[nodiscard]] bool CreatePath(const fs::path& filePath);
[[nodiscard]] bool WriteWholeFile(const fs::path& path, std::span<const std::uint8_t> bytes);
[[nodiscard]] bool WriteWholeFile(const fs::path& path, std::string_view bytes);
// Writes a unique temporary file in the target's folder, flushes it, waits
// (within the retry rule) until no other writer holds the target, and
// renames it over the target: a crash leaves the old file or the new one.
// The new file keeps the old one's permissions and gets a modification time
// later than the old one's (MarkFileChanged).
[[nodiscard]] bool WriteFileAtomic(const fs::path& path, std::span<const std::uint8_t> bytes);
[[nodiscard]] bool WriteFileAtomic(const fs::path& path, std::string_view bytes);
// WriteFileAtomic for a writer that already holds the target open for
// writing (OpenFileForWriting), or holds nothing when the target does not
// exist yet.  On success `held` is the new file at the path, still locked,
// so the writer keeps the file through further writes.  `markedNs`, where
// given, gets the modification time the new file was given (MarkFileChanged).
[[nodiscard]] bool ReplaceHeldFile(const fs::path& path, FileHandle& held,
                                   std::span<const std::uint8_t> bytes,
                                   std::int64_t* markedNs = nullptr);
[[nodiscard]] bool MoveFileReplacing(const fs::path& source, const fs::path& target);
// True when the file is gone (deleted now, or missing).  Retries while
// another process holds the file open for writing; never changes a file's
// permissions.
[[nodiscard]] bool DeleteFileRetry(const fs::path& path);
// Deletes the files of the folder and its subfolders and removes the
// subfolders; the folder itself stays.  Names beginning with '.' are passed
// over; symbolic links are removed as links and never followed; a folder that
// is itself a link is refused.
[[nodiscard]] bool DeleteTree(const fs::path& folder);
std::optional<fs::path> FindFileInTree(const fs::path& folder, std::string_view name);
// The whole file, read into a buffer the program keeps (TakeBuffer,
// memory.h); nothing when it cannot be opened within the retry rule or read
// whole.
std::optional<ByteBuffer> LoadFileToGlobal(const fs::path& path);
// Up to buffer.size() bytes from the start of the file; 0 when missing.
std::size_t ReadFilePrefix(const fs::path& path, std::span<std::uint8_t> buffer);

// ---- open files ----------------------------------------------------------

class [[nodiscard]] FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  // A file of the data folder: its writes hold the folder (folder_work.h).
  FileHandle(int fd, bool dataFolder) : fd_(fd), dataFolder_(dataFolder) {}
  FileHandle(FileHandle&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)),
        identified_(std::exchange(other.identified_, false)),
        dataFolder_(std::exchange(other.dataFolder_, false)),
        device_(other.device_),
        inode_(other.inode_) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }

  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  int fd() const { return fd_; }
  bool dataFolder() const { return dataFolder_; }
  void Close();
  // The device and inode of the open file (looked up once: an open file
  // keeps them).
  bool Identity(std::uint64_t& device, std::uint64_t& inode) const;

 private:
  int fd_ = -1;
  mutable bool identified_ = false;
  bool dataFolder_ = false;
  mutable std::uint64_t device_ = 0;
  mutable std::uint64_t inode_ = 0;
};

// A new or truncated file, read and write, exclusively locked.
FileHandle CreateNewFile(const fs::path& path);
// Read access, shared lock; retries every readWait while the file exists.
FileHandle OpenFileForReading(const fs::path& path, std::uint64_t* size = nullptr);
// Read and write access, exclusive lock; retries every writeWait while the
// file exists.  The lock is always on the file that is at the path when the
// call returns: when the holder waited for replaced the file meanwhile (as
// WriteFileAtomic does), the new file is opened and locked.
FileHandle OpenFileForWriting(const fs::path& path, std::uint64_t* size = nullptr);
// Read access without a lock and without retries (others may write).
FileHandle OpenFileReadOnly(const fs::path& path, std::uint64_t* size = nullptr);
// How many times on this thread a file could not be opened for reading (by
// OpenFileForReading, OpenFileReadOnly, LoadFileToGlobal or ReadFilePrefix)
// for any other reason than that it is missing: a calculation compares the
// count before and after it to learn whether an input it needed could not be
// read.
std::uint64_t FailedReadCount();
// The file of the last such read on this thread, and why it failed (an
// errno); empty before any.
struct FailedRead {
  fs::path path;
  int error = 0;
};
FailedRead LastFailedRead();
[[nodiscard]] bool ReadFileAt(const FileHandle& file, std::uint64_t offset,
                              std::span<std::uint8_t> out);
[[nodiscard]] bool WriteFileAt(const FileHandle& file, std::uint64_t offset,
                               std::span<const std::uint8_t> bytes);
[[nodiscard]] bool AppendToFile(const FileHandle& file, std::span<const std::uint8_t> bytes);
std::optional<std::uint64_t> FileSizeOf(const FileHandle& file);

// The writer's lock of the files of the folder that are not there yet
// (".NewFiles.lock", made when missing), held as OpenFileForWriting holds a
// file: a writer that finds its file missing holds it, then looks for the
// file again, so two first stores of one file take turns
// (StoreFileChange, file_change.h).  Not valid when it cannot be had.
FileHandle OpenNewFilesLock(const fs::path& folder);

// ---- work under way on the data folder -----------------------------------
//
// Work that leaves folders or a journal behind it while it runs (a swap of
// files, the backup's folders changing places) holds a lock named after it
// from its start to its end: an exclusive lock on the hidden file
// ".<name>.lock" of the folder, taken without waiting.  It goes with the
// handle, and with the program however it ends, so what another program
// finds left over is its own to put back or finish only while nobody holds
// the lock.  The file itself stays.
class [[nodiscard]] WorkLock {
 public:
  WorkLock() = default;
  // Takes the lock; not held() when another handle holds it (LastFileError
  // EBUSY) or its file cannot be made or opened.
  static WorkLock Take(const fs::path& folder, std::string_view name);
  bool held() const { return file_.valid(); }
  explicit operator bool() const { return held(); }
  void Release() { file_.Close(); }

 private:
  explicit WorkLock(FileHandle file) : file_(std::move(file)) {}
  FileHandle file_;
};
// Whether a handle holds the lock now, this program's own included; the
// file is not made when it is missing.
bool WorkLockHeld(const fs::path& folder, std::string_view name);

// ---- the state of a file --------------------------------------------------
//
// Which file lies at a path and how it was last left: device and inode, size,
// modification and change times.  Every change made through this layer's
// writers gives the file a modification time later than the one it had
// (MarkFileChanged), so two states never share a stamp even where the
// file system's clock moves in coarse steps.  The change time is the file
// system's own: it moves with every change of the file, whoever makes it,
// and cannot be set back.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // since the epoch
  std::int64_t changedNs = 0;   // since the epoch, by the file system's clock
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// Every stamp of this layer is made here from what the system gave (stat,
// fstat or lstat of a file or folder).
FileStamp StampOfStat(const struct stat& st);
std::optional<FileStamp> StampOf(const FileHandle& file);
// The stamp of the file at the path, looked up without opening it and
// without touching the error state or the failed-read count: none when
// there is no file.
std::optional<FileStamp> StampAt(const fs::path& path);

// What is kept of a file or folder (its bytes, its names, what was found
// in it) is kept with the stamp it had before it was read, and used again
// while the stamp stays as it was.  That holds only for a stamp that any
// later change would move: a change made in the same tick of the file
// system's clock as the one before it may leave both times as they were.
// The file system's clock is its own (a shared folder's is the server's,
// however this machine's runs), and a time it gave once may lie ahead of
// it later (a clock set back), so the rule rests on a probe: the change
// time the file system gives, when its times are set, a file of this
// layer's own on the same device (an unnamed file, kept open, made in a
// folder of that device).  A change made after the probe gets a change time
// no earlier than the probe's.
//
// The file system's time on the stamp's device, as a probe made now or
// just before gives it: the last probe serves where it lies past the
// stamp's change time already (for a second at most), else a new one is
// made, the first in `folder`.  0 where no probe can be made (a folder this
// program may not write): then nothing is kept past its round.
std::int64_t FileSystemTimeNs(const FileStamp& stamp, const fs::path& folder);
// Whether what was read of a file or folder after the file system's time
// was seen to be `fileSystemNs` may be kept on the stamp taken before the
// read: the stamp's change time lies before that time, so any change made
// since gives another one.
bool StampSettled(const FileStamp& stamp, std::int64_t fileSystemNs);
// Whether the stamp, taken by a writer under the file's lock right after
// its own change that gave the file the modification time `markedNs`
// (MarkFileChanged), stays the stamp of that change alone: the file system
// kept the time exactly, and it is not the file system's own time of the
// change.  Any later change of the file moves it then, in whatever tick it
// comes: a write sets the modification time to the file system's time (in
// that tick, the change time), a writer of this layer to one after the time
// it found.  Only a writer that sets the time back to exactly this one
// would leave it.
bool StampMarked(const FileStamp& stamp, std::int64_t markedNs);
// Where no probe gives the file system's time (FileSystemTimeNs gave 0): a
// stamp first seen at `seenAt`, by this machine's steady clock, lies in a
// tick of the file system's clock that has ended once longer than the
// coarsest step a file system keeps its times in has passed since (2 s, and
// a second to spare; a test's steps, SetFileSystemTimeStep, where longer).  What is read of the file after that, its stamp still as
// it was, may be kept on the stamp.
bool TimeStepPassedSince(std::chrono::steady_clock::time_point seenAt);
// This machine's steady clock as TimeStepPassedSince reads it: the time a
// stamp is first seen at.  A test moves it on (PassTimeStep) instead of
// sleeping through the step.
std::chrono::steady_clock::time_point TimeStepClockNow();
void AdvanceTimeStepClock(std::chrono::nanoseconds by);
// A new probe of the device of the folder (made in it when the device has
// none yet): the file system's time now, as the file system gives it; 0
// when none can be made.  For tests, which wait on it for the time to pass.
std::int64_t ProbeFileSystemTime(const fs::path& folder);
// For tests and benchmarks: while refused, no probe file can be made, as in
// a folder this program may not write, and the probes made before are put
// away: FileSystemTimeNs gives 0.  Let again, the next look makes a probe.
void RefuseProbeFiles(bool refuse);
// For tests: while a time is held (not 0), the probes serve as if the file
// system's clock stood still there, as one that keeps times in coarse steps
// does; 0 lets it go.
void HoldFileSystemTime(std::int64_t ns);
std::int64_t FileSystemTimeHeld();
// For tests: the modification and change times of stamps and probes are cut
// to whole steps counted from the origin (nanoseconds since the epoch), as a
// file system that keeps coarse times gives them; a step of 0 gives them as
// they are.  Without `modificationTimes` only the change times are cut, as a
// file system that keeps the modification times a writer sets exactly, and
// its own times in coarse ticks, gives them.
void SetFileSystemTimeStep(std::chrono::nanoseconds step, std::int64_t originNs = 0,
                           bool modificationTimes = true);

// The clock of this machine, as the file layer reads it for the times it
// gives files (MarkFileChanged): nanoseconds since the epoch.  A test may
// make it run ahead (or behind) of the system's by an offset.
std::int64_t FileClockNowNs();
void SetFileClockOffset(std::chrono::nanoseconds offset);
// Sets the file's modification time to now, or to just after `previousNs`
// when the clock has not moved past it.  A writer that does not own the file
// may only set the time to now.  `markedNs`, where given, gets the time
// set, or 0 where only "now" could be set.
bool MarkFileChanged(const FileHandle& file, std::int64_t previousNs,
                     std::int64_t* markedNs = nullptr);

// ---- processes -----------------------------------------------------------

// Starts argv[0] with the rest as its arguments, without waiting.
[[nodiscard]] bool RunCommandLine(std::span<const std::string> argv);
// Starts the program with the present, non-empty arguments in order.
[[nodiscard]] bool RunWithArgs(const fs::path& program, std::string_view arg1 = {},
                               std::string_view arg2 = {}, std::string_view arg3 = {});
