#include "shared/core/folder_work.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "shared/core/file_swap.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kLockFileName = ".DataFolder.lock";
constexpr off_t kGateByte = 0;
constexpr off_t kWorkByte = 1;

constexpr int kAtWorkBase = 0x10000;
constexpr int kUnfinishedBase = 0x20000;

// The works the errors name, by their number in the error.
struct WorkTexts {
  std::string_view name;
  const char* atWork;      // lower case, without a final point
  const char* unfinished;  // the same
};
const std::array<WorkTexts, 6>& Works() {
  static const std::array<WorkTexts, 6> works = {{
      {{}, "данните се обработват от друга програма", "работата на друга програма по данните не е завършила"},
      {kMonthCloseJournal, "месецът се приключва от друга програма",
       "приключването на месеца не е завършило"},
      {kRestoreJournal, "данните се разархивират от друга програма",
       "разархивирането не е завършило"},
      {kEuroConversionJournal, "данните се превалутират от друга програма",
       "превалутирането не е завършило"},
      {kBackupWork, "данните се архивират от друга програма", "архивирането не е завършило"},
      {kArchiveWork, "данните се архивират от друга програма", "архивирането не е завършило"},
  }};
  return works;
}

int WorkNumber(std::string_view name) {
  const auto& works = Works();
  for (std::size_t n = 1; n < works.size(); ++n)
    if (works[n].name == name) return int(n);
  return 0;
}

// The work of an error of that base, or none.
const WorkTexts* WorkOfError(int error, int base) {
  const int n = error - base;
  if (n < 0 || n >= int(Works().size())) return nullptr;
  return &Works()[std::size_t(n)];
}

// The works cut off that stop writes until the start-up puts them right.
constexpr std::array<std::string_view, 2> kUnfinishedJournals = {kMonthCloseJournal,
                                                                 kRestoreJournal};

fs::path LockPathOf(const std::string& folder) {
  return fs::path(folder) / std::string(kLockFileName);
}

bool SetLock(int fd, short type, off_t start, bool wait = false) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = 1;
  return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0;
}

// Whether another description holds a lock on the byte that stops `type`.
bool HeldByOther(int fd, short type, off_t start) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool SameFile(int fd, const fs::path& path) {
  struct stat held {};
  struct stat current {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &current) == 0 &&
         held.st_dev == current.st_dev && held.st_ino == current.st_ino;
}

// Opens the lock file, making it when it is missing; -1 with the error in
// `error` when it cannot be opened or is not a plain file.  A writer may do
// with reading (a shared lock); work needs writing.
int OpenLockFile(const fs::path& path, bool forWork, int& error) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  const int first = fd < 0 ? errno : 0;
  if (fd < 0 && !forWork && IsAccessDenied(first))
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A folder that may not be written is told as such.
    error = (first == ELOOP || first == EISDIR) ? kFolderLockFileError : first;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = kFolderLockFileError;
    return -1;
  }
  return fd;
}

// The second line of the lock file while its work waits for the writes
// under way to end: it has not begun, and may not.
constexpr std::string_view kWaitingLine = "waiting";

// The error of a write or work that the work the lock file names keeps out:
// FolderAtWorkError of its name, or kFolderWorkWaitingError while it waits.
int AtWorkErrorOf(int fd) {
  std::array<char, 64> buffer{};
  const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), 0);
  if (n <= 0) return FolderAtWorkError({});
  const std::string_view text(buffer.data(), std::size_t(n));
  const std::size_t end = text.find('\n');
  if (end != std::string_view::npos && text.substr(end + 1).starts_with(kWaitingLine))
    return kFolderWorkWaitingError;
  return FolderAtWorkError(text.substr(0, end));
}

int AtWorkErrorOfFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return FolderAtWorkError({});
  const int error = AtWorkErrorOf(fd);
  ::close(fd);
  return error;
}

void NameWork(int fd, std::string_view name, bool waiting = false) {
  std::string text = std::string(name) + "\n";
  if (waiting) text += std::string(kWaitingLine) + "\n";
  if (::pwrite(fd, text.data(), text.size(), 0) == ssize_t(text.size()))
    (void)::ftruncate(fd, off_t(text.size()));
}

// ---- what a thread holds ---------------------------------------------------

struct HeldWork {
  std::string folder;
  std::string name;
  int fd = -1;
  int depth = 0;
};
thread_local std::vector<HeldWork> t_works;

struct HeldWrite {
  std::string folder;
  int fd = -1;
  int depth = 0;
};
thread_local HeldWrite t_write;

// The thread's own open description of the program folder's lock file,
// kept from one hold to the next (the locks of a description are its
// thread's alone): a hold then only tests, takes and lets go its lock.
struct KeptLockFile {
  std::string folder;
  int fd = -1;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  FileStamp seen;  // at the last look at its path
  // The stamp when the folder was last found without a journal of work cut
  // off, and the file system's time before that look.
  std::optional<FileStamp> clean;
  std::int64_t cleanLookNs = 0;
  KeptLockFile() = default;
  KeptLockFile(const KeptLockFile&) = delete;
  KeptLockFile& operator=(const KeptLockFile&) = delete;
  ~KeptLockFile() { Drop(); }
  void Drop() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    folder.clear();
    clean.reset();
  }
};
thread_local KeptLockFile t_lockFile;

thread_local bool t_background = false;
thread_local fs::path t_failedLockFile;
thread_local bool t_metWork = false;

HeldWork* FindWork(const std::string& folder) {
  for (HeldWork& w : t_works)
    if (w.folder == folder) return &w;
  return nullptr;
}

// The lock of work passed by the program that started this one, taken once.
std::mutex g_passedMutex;
bool g_passedLooked = false;
int g_passedFd = -1;

int TakePassedDescriptor(const std::string& folder) {
  std::lock_guard lock(g_passedMutex);
  if (!g_passedLooked) {
    g_passedLooked = true;
    if (const char* text = std::getenv(kPassedFolderWorkVariable)) {
      int fd = -1;
      const std::string_view v(text);
      if (std::from_chars(v.data(), v.data() + v.size(), fd).ec == std::errc() && fd >= 0) {
        g_passedFd = fd;
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      }
    }
  }
  // Only the lock of this folder's lock file, and only while its description
  // holds it (re-taking a lock one holds succeeds).
  const int fd = g_passedFd;
  if (fd < 0 || !SameFile(fd, LockPathOf(folder)) || !SetLock(fd, F_WRLCK, kGateByte) ||
      !SetLock(fd, F_WRLCK, kWorkByte))
    return -1;
  g_passedFd = -1;
  return fd;
}

// The holder's lock file is still the one at its path: a lock file removed
// under it is made again and locked at once.  False when another took the
// new one first.
bool KeepHeldLockFile(HeldWork& work) {
  const fs::path path = LockPathOf(work.folder);
  if (SameFile(work.fd, path)) return true;
  int error = 0;
  const int fd = OpenLockFile(path, true, error);
  if (fd < 0) return error == kFolderLockFileError ? FailLockFile(path) : RecordFileError(error);
  if (!SetLock(fd, F_WRLCK, kGateByte) || !SetLock(fd, F_WRLCK, kWorkByte)) {
    ::close(fd);
    return RecordFileError(AtWorkErrorOfFile(path));
  }
  NameWork(fd, work.name);
  ::close(work.fd);
  work.fd = fd;
  return true;
}

// The program folder's normal text, when the path lies in it; empty
// otherwise.
std::string DataFolderOf(const fs::path& path) {
  if (path.empty()) return {};
  const std::string folder = NormalPathText(GetProgramFolder());
  if (folder.empty()) return {};
  const std::string text = NormalPathText(path);
  if (text == folder || text.starts_with(folder + '/')) return folder;
  return {};
}

// The kept description lets its lock go and stays open for the next hold.
void ReleaseWrite() {
  if (t_write.fd >= 0 && !SetLock(t_write.fd, F_UNLCK, kWorkByte)) t_lockFile.Drop();
  t_write = HeldWrite{};
}

// Whether the kept description is of the file now at the lock file's path;
// notes the file's stamp.
bool KeptLockFileAtPath(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  const FileStamp seen = StampOfStat(st);
  if (seen.device != t_lockFile.device || seen.inode != t_lockFile.inode) return false;
  t_lockFile.seen = seen;
  return true;
}

// The thread's description of the folder's lock file, opened (the file made
// when missing) unless kept; -1 with the error as OpenLockFile gives it.
int KeptLockFileOf(const std::string& folder, const fs::path& path, int& error) {
  if (t_lockFile.fd >= 0 && t_lockFile.folder == folder) return t_lockFile.fd;
  t_lockFile.Drop();
  const int fd = OpenLockFile(path, false, error);
  struct stat st {};
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0) {
    error = errno;
    ::close(fd);
    return -1;
  }
  t_lockFile.folder = folder;
  t_lockFile.fd = fd;
  t_lockFile.device = std::uint64_t(st.st_dev);
  t_lockFile.inode = std::uint64_t(st.st_ino);
  return fd;
}

// Whether a journal of whole-folder work cut off may lie in the folder of
// the kept lock file, whose path was just looked at: whole-folder work names
// itself in the lock file (which gives it a new modification time) when it
// takes the folder, before it makes any journal, so the journals are looked
// for again only when the lock file changed since they were last found
// missing.
bool JournalMayBePending() {
  return !t_lockFile.clean || *t_lockFile.clean != t_lockFile.seen ||
         !StampSettled(*t_lockFile.clean, t_lockFile.cleanLookNs);
}

// The journal of work cut off in the folder of the kept lock file (its path
// just looked at), if any; nothing found is noted.
std::optional<std::string_view> PendingJournal(const std::string& folder) {
  if (!JournalMayBePending()) return std::nullopt;
  const std::int64_t now = FileSystemTimeNs(t_lockFile.seen, folder);
  for (const std::string_view journal : kUnfinishedJournals)
    if (FileSwap::Pending(folder, journal)) return journal;
  t_lockFile.clean = t_lockFile.seen;
  t_lockFile.cleanLookNs = now;
  return std::nullopt;
}

}  // namespace

bool IsInDataFolder(const fs::path& path) {
  return !DataFolderOf(path).empty();
}

// ---- errors -------------------------------------------------------------------

int FolderAtWorkError(std::string_view name) {
  return kAtWorkBase + WorkNumber(name);
}

int FolderUnfinishedError(std::string_view name) {
  return kUnfinishedBase + WorkNumber(name);
}

bool IsFolderWorkError(int error) {
  return WorkOfError(error, kAtWorkBase) || WorkOfError(error, kUnfinishedBase) ||
         error == kFolderWorkWaitingError;
}

std::string FolderWorkErrorText(int error) {
  if (const WorkTexts* w = WorkOfError(error, kAtWorkBase)) return cp1251::FromUtf8(w->atWork);
  if (const WorkTexts* w = WorkOfError(error, kUnfinishedBase))
    return cp1251::FromUtf8(w->unfinished) + "; " + "стартирайте програмата отново"_cp.c_str();
  if (error == kFolderWritesBusyError) return "данните се записват от друга програма"_cp;
  if (error == kFolderWorkWaitingError)
    return "друга програма чака да завършат записите в данните, за да започне работа по тях"_cp;
  if (error == kFolderLockFileError)
    return "заключващият файл не е обикновен файл"_cp;
  return {};
}

std::string FolderWorkText(int error) {
  std::string text;
  if (const WorkTexts* w = WorkOfError(error, kAtWorkBase))
    text = cp1251::FromUtf8(w->atWork);
  else if (const WorkTexts* u = WorkOfError(error, kUnfinishedBase))
    text = cp1251::FromUtf8(u->unfinished);
  else if (error == kFolderWritesBusyError || error == kFolderWorkWaitingError)
    text = FolderWorkErrorText(error);
  if (text.empty()) return text;
  // The first letter up: the texts begin with a lower-case Cyrillic letter.
  auto& first = reinterpret_cast<unsigned char&>(text[0]);
  if (first >= 0xE0) first = static_cast<unsigned char>(first - 0x20);
  return text + ".";
}

std::string FolderWorkRefusalText(const fs::path& folder, int error) {
  if (std::string text = FolderWorkText(error); !text.empty()) return text;
  const fs::path lock = error == kFolderLockFileError ? LastFailedLockFile() : FolderLockPath(folder);
  return cp1251::FromUtf8(lock.string()) + ": " + FileErrorText(error);
}

fs::path FolderLockPath(const fs::path& folder) {
  return LockPathOf(NormalPathText(folder));
}

fs::path LastFailedLockFile() {
  return t_failedLockFile;
}

bool FailLockFile(const fs::path& path) {
  t_failedLockFile = path;
  return RecordFileError(kFolderLockFileError);
}

// ---- whole-folder work ----------------------------------------------------------

FolderWork FolderWork::Take(const fs::path& folder, std::string_view name) {
  const std::string key = NormalPathText(folder);
  if (HeldWork* w = FindWork(key)) {
    ++w->depth;
    return FolderWork(key);
  }
  // A write of this thread under way would wait for itself.
  if (t_write.depth > 0 && t_write.folder == key) {
    RecordFileError(EDEADLK);
    return {};
  }
  if (IsInReadOnlyFolder(folder)) {
    // Nothing is written there; the work fails at its first write.
    const int error = ProbeFolderWritable(folder);
    RecordFileError(error != 0 ? error : EROFS);
    return {};
  }
  if (const int passed = TakePassedDescriptor(key); passed >= 0) {
    t_works.push_back({key, std::string(name), passed, 1});
    BeginKeptBuffersWork();
    return FolderWork(key);
  }
  const fs::path path = LockPathOf(key);
  int fd = -1;
  // The lock is kept only on the file at the path (another may have made it
  // anew meanwhile).
  for (int attempt = 0; attempt < 8; ++attempt) {
    int error = 0;
    fd = OpenLockFile(path, true, error);
    if (fd < 0) {
      if (error == kFolderLockFileError)
        FailLockFile(path);
      else
        RecordFileError(error);
      return {};
    }
    if (!SetLock(fd, F_WRLCK, kGateByte)) {
      const int error2 = AtWorkErrorOf(fd);
      ::close(fd);
      RecordFileError(error2);
      return {};
    }
    if (SameFile(fd, path)) break;
    ::close(fd);
    fd = -1;
  }
  // Named at once, as waiting: a write kept out meanwhile says that work
  // waits to begin (it may yet fail, a write under way not ending).
  if (fd >= 0) NameWork(fd, name, true);
  if (fd < 0) {
    FailLockFile(path);
    return {};
  }
  // A work whose lock file was taken from under it still holds its own
  // lock: it is found by that.
  for (const std::string_view other :
       {kMonthCloseJournal, kRestoreJournal, kEuroConversionJournal, kBackupWork})
    if (WorkLockHeld(key, other)) {
      ::close(fd);
      RecordFileError(FolderAtWorkError(other));
      return {};
    }
  // The writes under way end first; no new one begins meanwhile.
  const FileRetryTimings& timings = FileRetry();
  if (!RetryWithin(timings.total, timings.writeWait,
                [&] { return SetLock(fd, F_WRLCK, kWorkByte); })) {
    ::close(fd);
    RecordFileError(kFolderWritesBusyError);
    return {};
  }
  NameWork(fd, name);
  t_works.push_back({key, std::string(name), fd, 1});
  BeginKeptBuffersWork();
  return FolderWork(key);
}

FolderWork::FolderWork(FolderWork&& other) noexcept : folder_(std::exchange(other.folder_, {})) {}

FolderWork& FolderWork::operator=(FolderWork&& other) noexcept {
  if (this != &other) {
    Release();
    folder_ = std::exchange(other.folder_, {});
  }
  return *this;
}

void FolderWork::Release() {
  if (folder_.empty()) return;
  const auto it = std::find_if(t_works.begin(), t_works.end(),
                               [&](const HeldWork& w) { return w.folder == folder_; });
  folder_.clear();
  if (it == t_works.end() || --it->depth > 0) return;
  // Closing the description lets its locks go; a passed one is never
  // unlocked here, for the program that passed it holds it still.
  ::close(it->fd);
  t_works.erase(it);
  // The large buffers the work kept for its loads go (memory.h).
  EndKeptBuffersWork();
}

bool FolderWorkUnderWay(const fs::path& folder) {
  const std::string key = NormalPathText(folder);
  if (FindWork(key)) return false;
  // With the lock file kept from the thread's holds, its description asks.
  if (t_lockFile.fd >= 0 && t_lockFile.folder == key && KeptLockFileAtPath(LockPathOf(key))) {
    if (JournalMayBePending())
      for (const std::string_view journal : kUnfinishedJournals)
        if (FileSwap::Pending(key, journal) && !WorkLockHeld(key, journal)) return true;
    return HeldByOther(t_lockFile.fd, F_WRLCK, kGateByte) ||
           HeldByOther(t_lockFile.fd, F_RDLCK, kWorkByte);
  }
  for (const std::string_view journal : kUnfinishedJournals)
    if (FileSwap::Pending(key, journal) && !WorkLockHeld(key, journal)) return true;
  const int fd = ::open(LockPathOf(key).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = HeldByOther(fd, F_WRLCK, kGateByte) || HeldByOther(fd, F_RDLCK, kWorkByte);
  ::close(fd);
  return held;
}

int HeldFolderWorkDescriptor(const fs::path& folder) {
  const HeldWork* w = FindWork(NormalPathText(folder));
  return w ? w->fd : -1;
}

// ---- writes ------------------------------------------------------------------------

namespace {

// The thread's shared hold of the folder, taken (waiting up to `wait` for
// another's whole-folder work) or counted once more when the thread holds it
// already.  `first` when this call took it.
struct SharedHold {
  bool ok = true;
  bool counted = false;
  bool first = false;
  int error = 0;
};
SharedHold HoldShared(const std::string& folder, std::chrono::milliseconds wait) {
  SharedHold hold;
  if (t_write.depth > 0) {
    // Held already (for this folder: the program folder does not change
    // under a write).
    ++t_write.depth;
    hold.counted = true;
    return hold;
  }
  const fs::path lockPath = LockPathOf(folder);
  int fd = -1;
  const bool taken = RetryWithin(wait, FileRetry().writeWait, [&] {
    for (;;) {
      if (fd < 0) {
        fd = KeptLockFileOf(folder, lockPath, hold.error);
        if (fd < 0) return true;  // fails at once
      }
      // Whole-folder work holds the gate from before it waits for us.
      if (HeldByOther(fd, F_WRLCK, kGateByte) || !SetLock(fd, F_RDLCK, kWorkByte)) {
        hold.error = AtWorkErrorOf(fd);
        return false;
      }
      if (KeptLockFileAtPath(lockPath)) return true;
      // Made anew meanwhile: the lock belongs on the new file.
      t_lockFile.Drop();
      fd = -1;
    }
  });
  if (!taken || fd < 0) {
    if (hold.error == kFolderLockFileError) FailLockFile(lockPath);
    if (hold.error == 0) hold.error = FolderAtWorkError({});
    hold.ok = false;
    return hold;
  }
  t_write = {folder, fd, 1};
  hold.counted = hold.first = true;
  return hold;
}

}  // namespace

DataFolderWrite::DataFolderWrite(const fs::path& path) {
  const std::string folder = DataFolderOf(path);
  // A folder that may not be written is refused by the writes themselves.
  if (folder.empty() || IsInReadOnlyFolder(path)) return;
  if (HeldWork* w = FindWork(folder)) {
    ok_ = KeepHeldLockFile(*w);
    return;
  }
  const SharedHold hold = HoldShared(folder, FileRetry().workWait);
  counted_ = hold.counted;
  ok_ = hold.ok || RecordFileError(hold.error);
  // Work cut off leaves the folder to the start-up that puts it right.
  if (hold.first)
    if (const std::optional<std::string_view> journal = PendingJournal(folder)) {
      ReleaseWrite();
      counted_ = false;
      ok_ = RecordFileError(FolderUnfinishedError(*journal));
    }
  if (!ok_ && t_background && IsFolderWorkError(LastFileError())) t_metWork = true;
}

DataFolderWrite::~DataFolderWrite() {
  if (counted_ && --t_write.depth == 0) ReleaseWrite();
}

// ---- looks ----------------------------------------------------------------------

DataFolderLook::DataFolderLook(const fs::path& folder) {
  const std::string key = DataFolderOf(folder);
  if (key.empty() || FindWork(key)) return;
  if (FolderWorkUnderWay(folder)) {
    ok_ = false;
    return;
  }
  const int error = LastFileError();
  const SharedHold hold = HoldShared(key, std::chrono::milliseconds(0));
  counted_ = hold.counted;
  // A folder whose lock file this program may not even read is looked at
  // unguarded: its writers are others, and the look is no write.
  ok_ = hold.ok || IsAccessDenied(hold.error);
  RecordFileError(error);  // a look leaves the last error as it was
}

DataFolderLook::~DataFolderLook() {
  if (counted_ && --t_write.depth == 0) ReleaseWrite();
}

// ---- background writers ----------------------------------------------------------

BackgroundWrites::BackgroundWrites() {
  t_background = true;
}

BackgroundWrites::~BackgroundWrites() {
  t_background = false;
}

bool IsBackgroundWriter() {
  return t_background;
}

void NoteFolderWorkMet() {
  t_metWork = true;
}

bool TakeFolderWorkMet() {
  return std::exchange(t_metWork, false);
}
