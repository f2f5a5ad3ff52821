// Whole-folder work and the other writes of the data folder.
//
// Work on the whole data folder (the month close from its backup to its last
// write, a restore, the conversion to euro, the backup and the archive
// command, and the putting right at start-up of such work cut off) and every
// other write of the folder exclude each other: between programs, on one
// machine or over a network share, and between the threads of one program.
// The folder's lock file ".DataFolder.lock" carries two open-file-description
// locks:
//   byte 1: shared by each write while it goes on (DataFolderWrite), and
//           exclusive for whole-folder work for its whole life (FolderWork);
//   byte 0: exclusive for whole-folder work, taken before it waits for the
//           writes under way to end, so that no write begins meanwhile and
//           another work that finds it held is refused at once.
// The file holds the name of the work that last took the folder, and while
// that work waits for the writes under way the line "waiting", so that a
// write it stops can say what stops it.  A missing lock file is made again;
// one that is not a plain file stops writes and work alike, and is named
// (FolderLockPath) as the cause.
//
// Every write of the file layer into the program folder holds the folder
// for its own length; a write that goes on over several calls (a table's
// reload, change and save; System.cfg read, changed and put back) holds it
// for the whole of them with a DataFolderWrite of its own.  Such a write
// waits up to FileRetry().workWait for whole-folder work of another program
// or thread and then fails; LastFileError() is then FolderAtWorkError(name).
// After whole-folder work was cut off (the journal of a month close or of a
// restore left behind with its manifest), writes fail with
// FolderUnfinishedError(name) until the start-up has put the folder right.
// The thread that holds whole-folder work writes the folder freely.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The names of the works: the journals of the swaps that the close, the
// restore and the converter make, and the backup's and the archive
// command's work.
inline constexpr std::string_view kMonthCloseJournal = "MonthClose";
inline constexpr std::string_view kRestoreJournal = "RestoreJournal";
inline constexpr std::string_view kEuroConversionJournal = "EuroConversion";
inline constexpr std::string_view kBackupWork = "Backup";
inline constexpr std::string_view kArchiveWork = "Archive";

// The errors of writes and works that meet whole-folder work, beside the
// errno values of LastFileError(): another's work under way, work cut off
// and not yet put right (each with the work's name), writes of others that
// did not end while whole-folder work waited for them, and a lock file that
// cannot be used.  FileErrorText tells each.
int FolderAtWorkError(std::string_view name);
int FolderUnfinishedError(std::string_view name);
inline constexpr int kFolderWritesBusyError = 0x30000;
inline constexpr int kFolderLockFileError = 0x30001;
// Whole-folder work of another program or thread waits for the writes under
// way to end before it begins; no write begins meanwhile.
inline constexpr int kFolderWorkWaitingError = 0x30002;
// At work or unfinished: what a background thread waits out.
bool IsFolderWorkError(int error);
// The error's text for the user as a sentence of its own (1251, capital
// letter, final point): "Месецът се приключва от друга програма.", ...;
// empty for any other error but kFolderWritesBusyError and
// kFolderWorkWaitingError.
std::string FolderWorkText(int error);
// The lower-case text FileErrorText gives for these errors; empty for any
// other error.
std::string FolderWorkErrorText(int error);

// Why whole-folder work could not take the folder, as a line for the user
// (1251): the other's work ("Месецът се приключва от друга програма."), the
// writes that did not end, or the lock file that stops it, named, and why.
std::string FolderWorkRefusalText(const std::filesystem::path& folder, int error);

// Whether the path lies in the program folder, whose writes hold it.
bool IsInDataFolder(const std::filesystem::path& path);

// The folder's lock file.
std::filesystem::path FolderLockPath(const std::filesystem::path& folder);
// The lock file (the folder's, or a work lock's) that the last
// kFolderLockFileError of this thread was about, to be named as the cause.
std::filesystem::path LastFailedLockFile();
// Records the error kFolderLockFileError about the file; returns false.
bool FailLockFile(const std::filesystem::path& path);

// Whole-folder work on the folder, held from Take until the object goes
// (or Release).  While the process holds such work, the large buffers its
// loads give back are kept for its next loads; when the last one ends they
// are freed (memory.h).  Take waits up to FileRetry().total for the writes under way
// to end, and is refused at once while another work holds the folder:
// not held() then, LastFileError() tells why.  On the thread that holds the
// folder already, Take nests and always succeeds.  A converter started by
// the close with the close's lock (PassedFolderWork) takes that lock.
class [[nodiscard]] FolderWork {
 public:
  FolderWork() = default;
  static FolderWork Take(const std::filesystem::path& folder, std::string_view name);
  FolderWork(FolderWork&& other) noexcept;
  FolderWork& operator=(FolderWork&& other) noexcept;
  FolderWork(const FolderWork&) = delete;
  FolderWork& operator=(const FolderWork&) = delete;
  ~FolderWork() { Release(); }

  bool held() const { return !folder_.empty(); }
  explicit operator bool() const { return held(); }
  void Release();

 private:
  explicit FolderWork(std::string folder) : folder_(std::move(folder)) {}
  std::string folder_;  // normal text; empty when not held
};

// Whether whole-folder work holds the folder now (another program's or
// another thread's: the calling thread's own does not count), or such work
// was cut off and is not yet put right.  A background thread waits while
// it does.
bool FolderWorkUnderWay(const std::filesystem::path& folder);

// The descriptor of the lock that the calling thread's whole-folder work on
// the folder holds, to pass to a program it starts and waits for (the euro
// converter of the close); -1 when it holds none.  The program gets it as
// descriptor kPassedFolderWorkFd, named by the environment variable
// kPassedFolderWorkVariable, and works under it without ever unlocking it.
int HeldFolderWorkDescriptor(const std::filesystem::path& folder);
inline constexpr int kPassedFolderWorkFd = 3;
inline constexpr const char* kPassedFolderWorkVariable = "PAYROLL_FOLDER_WORK_FD";

// A write of the data folder that goes on over several calls of the file
// layer, held for its whole length (see above).  A path outside the program
// folder, a thread that holds the folder's work, or a write already held by
// the thread needs nothing more.  False (with LastFileError set) when the
// write may not begin.
class [[nodiscard]] DataFolderWrite {
 public:
  explicit DataFolderWrite(const std::filesystem::path& path);
  DataFolderWrite(const DataFolderWrite&) = delete;
  DataFolderWrite& operator=(const DataFolderWrite&) = delete;
  ~DataFolderWrite();
  explicit operator bool() const { return ok_; }

 private:
  bool counted_ = false;
  bool ok_ = true;
};

// A look at the files of the data folder that must not see whole-folder
// work half done (a program following what another program changed): not
// held (false) while another program's or thread's whole-folder work holds
// the folder or such work cut off is not put right, and then the look is
// left for the next time; while it is held no whole-folder work begins.
// Never waits.  Nests with the thread's writes; the thread that holds the
// folder's work always looks.
class [[nodiscard]] DataFolderLook {
 public:
  explicit DataFolderLook(const std::filesystem::path& folder);
  DataFolderLook(const DataFolderLook&) = delete;
  DataFolderLook& operator=(const DataFolderLook&) = delete;
  ~DataFolderLook();
  explicit operator bool() const { return ok_; }

 private:
  bool counted_ = false;
  bool ok_ = true;
};

// Writes of a background thread (the payslip pass, the absence worker) that
// meet whole-folder work are not told to the user: the thread waits for the
// work to end and goes on.  Set on the thread for the scope's life.
class BackgroundWrites {
 public:
  BackgroundWrites();
  ~BackgroundWrites();
  BackgroundWrites(const BackgroundWrites&) = delete;
  BackgroundWrites& operator=(const BackgroundWrites&) = delete;
};
bool IsBackgroundWriter();
// Notes (on a background thread) that a write met whole-folder work, and
// takes the note: true once since the last TakeFolderWorkMet.
void NoteFolderWorkMet();
bool TakeFolderWorkMet();
