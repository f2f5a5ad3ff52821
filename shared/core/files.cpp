#include "shared/core/files.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/process.h"
#include "shared/core/file_cache.h"
#include "shared/core/folder_work.h"
#include "shared/core/memory.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_folderMutex;
fs::path g_programFolder;

thread_local int t_lastError = 0;
thread_local std::uint64_t t_failedReads = 0;
thread_local FailedRead t_lastFailedRead;

FileSystemCalls g_systemCalls;
std::atomic<bool> g_callsReplaced{false};
std::mutex g_callsMutex;
std::shared_ptr<FileSystemCalls> g_calls;

std::atomic<bool> g_readOnlySet{false};
std::mutex g_readOnlyMutex;
std::string g_readOnlyFolder;  // absolute, normal, without a final '/'
std::atomic<int> g_readOnlyError{EROFS};

// Records the error and leaves it in errno too; returns false.
bool Fail(int error) {
  t_lastError = error;
  errno = error;
  return false;
}

// The calls in place: the system's, or those put in their place.
std::shared_ptr<FileSystemCalls> Calls() {
  if (!g_callsReplaced) return {};
  std::lock_guard lock(g_callsMutex);
  return g_calls;
}

int OpenPath(const fs::path& path, int flags, mode_t mode = 0) {
  const std::shared_ptr<FileSystemCalls> calls = Calls();
  return (calls ? *calls : g_systemCalls).Open(path, flags, mode);
}

// True, with the folder's error recorded, when the path lies in the
// read-only folder.
bool WriteRefused(const fs::path& path) {
  return IsInReadOnlyFolder(path) && !Fail(g_readOnlyError);
}

// The gate of every write: refused in the read-only folder; in the data
// folder the write holds the folder while it goes on (DataFolderWrite), and
// is refused while whole-folder work of another holds it.
class WriteGate {
 public:
  explicit WriteGate(const fs::path& path) : refused_(path.empty() || WriteRefused(path)) {
    if (refused_) return;
    write_.emplace(path);
    refused_ = !*write_;
  }
  bool refused() const { return refused_; }

 private:
  bool refused_;
  std::optional<DataFolderWrite> write_;
};


bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// Runs attempt() until it succeeds, gives up, or the retry time is over.
// attempt returns true to stop (success or final failure), false to retry.
template <typename Attempt>
void Retry(std::chrono::milliseconds wait, Attempt attempt) {
  (void)RetryWithin(FileRetry().total, wait, attempt);
}

// An open-file-description lock over the whole file; false when another
// handle holds a conflicting lock.
bool TryLock(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// What the file cache keeps of the open file goes: it is being written.
void ForgetCachedCopyOf(const FileHandle& file) {
  std::uint64_t device = 0, inode = 0;
  if (KeepsCachedInodes() && file.Identity(device, inode)) ForgetCachedInode(device, inode);
}

bool SameFileAsPath(int fd, const fs::path& path) {
  struct stat held {};
  struct stat current {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &current) == 0 &&
         held.st_dev == current.st_dev && held.st_ino == current.st_ino;
}

bool Missing(int err) {
  return err == ENOENT || err == ENOTDIR;
}

// A read that failed for any other reason than a missing file: the file may
// be there, in a folder we may not look into.
void NoteFailedRead(const fs::path& path, int error) {
  if (error == 0 || Missing(error)) return;
  ++t_failedReads;
  t_lastFailedRead = {path, error};
}

FileHandle OpenLocked(const fs::path& path, int flags, short lockType,
                      std::chrono::milliseconds wait, std::uint64_t* size) {
  FileHandle result;
  if (size) *size = 0;
  const bool reading = (flags & O_ACCMODE) == O_RDONLY;
  if (path.empty()) {
    Fail(ENOENT);
    return result;
  }
  std::optional<WriteGate> gate;
  if (!reading && gate.emplace(path).refused()) return result;
  int error = 0;
  // The file stays open while its lock is waited for.
  FileHandle h;
  Retry(wait, [&] {
    for (;;) {
      if (!h) {
        const int fd = OpenPath(path, flags);
        if (fd < 0) {
          // A missing file, or one that may not be opened, ends the wait at
          // once; anything else may pass.
          error = errno;
          return Missing(error) || IsAccessDenied(error) || !Exists(path);
        }
        h = FileHandle(fd, !reading && IsInDataFolder(path));
      }
      // Another handle holds a conflicting lock.
      if (!TryLock(h.fd(), lockType)) {
        error = EBUSY;
        return false;
      }
      // The holder we waited for may have replaced the file meanwhile: keep
      // only a lock on the file that is at the path now, and try that one
      // at once.
      if (SameFileAsPath(h.fd(), path)) break;
      h.Close();
    }
    if (size) {
      const auto s = FileSizeOf(h);
      if (!s) {
        error = errno;
        return true;
      }
      *size = *s;
    }
    result = std::move(h);
    return true;
  });
  if (!result) {
    Fail(error != 0 ? error : EIO);
    if (reading) NoteFailedRead(path, error);
  }
  return result;
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

FileRetryTimings& FileRetry() {
  static FileRetryTimings timings;
  return timings;
}

bool RetryWithin(std::chrono::milliseconds total, std::chrono::milliseconds wait,
                 const std::function<bool()>& attempt) {
  const FileRetryTimings& timings = FileRetry();
  const auto start = Clock::now();
  Clock::duration waited{0};  // what a pause of a test stands for
  while (!attempt()) {
    if (std::max(Clock::now() - start, waited) + wait > total) return false;
    if (timings.pause)
      timings.pause(wait);
    else
      std::this_thread::sleep_for(wait);
    waited += wait;
  }
  return true;
}

std::string NormalPathText(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  std::string text = (ec ? path : absolute).lexically_normal().string();
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// ---- errors --------------------------------------------------------------

int LastFileError() {
  return t_lastError;
}

void ClearFileError() {
  t_lastError = 0;
}

bool RecordFileError(int error) {
  return Fail(error);
}

bool IsAccessDenied(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

std::string FileErrorText(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "няма права за достъп"_cp;
    case EROFS:
      return "дискът е само за четене"_cp;
    case EBUSY:
      return "файлът се използва от друга програма"_cp;
    case ENOSPC:
    case EDQUOT:
      return "няма свободно място на диска"_cp;
    case ENOENT:
    case ENOTDIR:
      return "файлът или папката не съществува"_cp;
    case EISDIR:
      return "на мястото на файла има папка"_cp;
    default:
      if (std::string work = FolderWorkErrorText(error); !work.empty()) return work;
      return StrPrintf("%s %d", "грешка на файловата система, код"_cp.c_str(), error);
  }
}

// ---- the calls that open files ------------------------------------------

int FileSystemCalls::Open(const fs::path& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

int FileSystemCalls::CreateUnique(std::string& templ, int suffixLength) {
  return ::mkostemps(templ.data(), suffixLength, O_CLOEXEC);
}

void SetFileSystemCalls(std::shared_ptr<FileSystemCalls> calls) {
  std::lock_guard lock(g_callsMutex);
  g_callsReplaced = calls != nullptr;
  g_calls = std::move(calls);
}

// ---- a data folder that may not be written -----------------------------

int ProbeFolderWritable(const fs::path& folder) {
  ClearFileError();
  // The probe is no write of the data: another program's whole-folder work
  // does not hold it up.
  if (WriteRefused(folder / "probe")) return LastFileError();
  std::string name(kTempFilePrefix);
  name += "probe.XXXXXX.tmp";
  std::string templ = (folder / name).string();
  const std::shared_ptr<FileSystemCalls> calls = Calls();
  const int fd = (calls ? *calls : g_systemCalls).CreateUnique(templ, 4);
  if (fd < 0) return errno != 0 ? errno : EIO;
  ::close(fd);
  ::unlink(templ.c_str());
  return 0;
}

void SetReadOnlyFolder(const fs::path& folder, int error) {
  std::lock_guard lock(g_readOnlyMutex);
  g_readOnlyError = error != 0 ? error : EROFS;
  g_readOnlyFolder = folder.empty() ? std::string() : NormalPathText(folder);
  g_readOnlySet = !folder.empty();
}

bool IsInReadOnlyFolder(const fs::path& path) {
  if (!g_readOnlySet || path.empty()) return false;
  const std::string text = NormalPathText(path) + '/';
  std::lock_guard lock(g_readOnlyMutex);
  return g_readOnlySet && text.starts_with(g_readOnlyFolder + '/');
}

// ---- paths ---------------------------------------------------------------

fs::path GetProgramFolder() {
  std::lock_guard lock(g_folderMutex);
  if (g_programFolder.empty()) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) g_programFolder = exe.parent_path();
  }
  return g_programFolder;
}

void SetProgramFolder(const fs::path& folder) {
  std::lock_guard lock(g_folderMutex);
  g_programFolder = folder;
}

std::size_t FileNameStart(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1]) || path[i - 1] == ':') return i;
  return 0;
}

std::string ExtractFileName(std::string_view path) {
  return std::string(path.substr(FileNameStart(path)));
}

std::string ExtractFolder(std::string_view path) {
  const std::size_t start = FileNameStart(path);
  return start == 0 ? std::string() : std::string(path.substr(0, start - 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !IsSeparator(out.back())) out += '/';
  out += name;
  return out;
}

std::string ReplaceFileExt(std::string_view path, std::string_view ext) {
  if (path.empty()) return {};
  const std::size_t dot = path.rfind('.');
  std::string out(dot == std::string_view::npos ? path : path.substr(0, dot));
  out += '.';
  out += ext;
  return out;
}

std::string TmpSiblingName(std::string_view path) {
  return ReplaceFileExt(path, "tmp");
}

fs::path ExpandPath(std::string_view path, const fs::path& base) {
  fs::path root = base.empty() ? GetProgramFolder() : base;
  std::string rootText = root.string();
  while (rootText.size() > 1 && IsSeparator(rootText.back())) rootText.pop_back();
  if (path.size() >= 2 && path[0] == '.' && IsSeparator(path[1]))
    return fs::path(JoinPath(rootText, path.substr(2)));
  if (path.size() >= 3 && path[0] == '.' && path[1] == '.' && IsSeparator(path[2]))
    return fs::path(JoinPath(ExtractFolder(rootText), path.substr(3)));
  return fs::path(std::string(path));
}

FileHandle CreateTempFile(const fs::path& pathInFolder, fs::path& name) {
  name.clear();
  const WriteGate gate(pathInFolder);
  if (gate.refused()) return {};
  std::string templ =
      (pathInFolder.parent_path() /
       (std::string(kTempFilePrefix) + pathInFolder.filename().string() + ".XXXXXX.tmp"))
          .string();
  const std::shared_ptr<FileSystemCalls> calls = Calls();
  const int fd = (calls ? *calls : g_systemCalls).CreateUnique(templ, 4);
  if (fd < 0) {
    Fail(errno);
    return {};
  }
  FileHandle h(fd, IsInDataFolder(pathInFolder));
  if (!TryLock(fd, F_WRLCK)) {
    ::unlink(templ.c_str());
    Fail(EBUSY);
    return {};
  }
  name = templ;
  return h;
}

fs::path MakeTempFileName(const fs::path& pathInFolder) {
  fs::path name;
  (void)CreateTempFile(pathInFolder, name);  // closed at once: the name is the result
  return name;
}

int RemoveStaleTempFiles(const fs::path& folder, std::chrono::seconds maxAge) {
  if (IsInReadOnlyFolder(folder)) return 0;
  int removed = 0;
  std::error_code ec;
  const auto oldest = fs::file_time_type::clock::now() - maxAge;
  for (fs::recursive_directory_iterator
           it(folder, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kTempFilePrefix)) {
      // Hidden folders are no data folders of the programs.
      std::error_code typeError;
      if (name.starts_with('.') && it->is_directory(typeError)) it.disable_recursion_pending();
      continue;
    }
    std::error_code statError;
    if (!it->is_regular_file(statError) || it->is_symlink(statError)) continue;
    if (it->last_write_time(statError) > oldest || statError) continue;
    // Only a file nobody holds: its writer has gone.  The lock is kept while
    // the name goes, so nobody can take the file up meanwhile.
    const int fd = ::open(it->path().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    FileHandle h(fd);
    if (TryLock(fd, F_WRLCK) && SameFileAsPath(fd, it->path()) && ::unlink(it->path().c_str()) == 0)
      ++removed;
  }
  return removed;
}

namespace {

fs::path SearchDataFile(const fs::path& folder, std::string_view name) {
  fs::path exact = folder / std::string(name);
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact;
  const std::string entry = FindFolderNameNoCase(folder, name);
  return entry.empty() ? exact : folder / entry;
}

}  // namespace

fs::path FindDataFile(const fs::path& folder, std::string_view name) {
  fs::path found;
  if (RecallDataFile(folder, name, found)) return found;
  found = SearchDataFile(folder, name);
  RememberDataFile(folder, name, found);
  return found;
}

// ---- file tests and whole files -----------------------------------------

bool FileExists(const fs::path& pathOrPattern) {
  if (pathOrPattern.empty()) return false;
  const std::string name = pathOrPattern.filename().string();
  std::error_code ec;
  if (name.find_first_of("*?") == std::string::npos)
    return fs::exists(fs::symlink_status(pathOrPattern, ec));
  const fs::path folder =
      pathOrPattern.has_parent_path() ? pathOrPattern.parent_path() : fs::path(".");
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (fnmatch(name.c_str(), it->path().filename().c_str(), 0) == 0) return true;
  return false;
}

bool CreatePath(const fs::path& filePath) {
  if (filePath.empty()) return false;
  const fs::path folder = filePath.parent_path();
  if (folder.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  const WriteGate gate(folder);
  if (gate.refused()) return false;
  ForgetCachedNames();
  fs::create_directories(folder, ec);
  if (ec) return Fail(ec.value());
  return fs::is_directory(folder, ec);
}

bool WriteWholeFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
  FileHandle h = CreateNewFile(path);
  return h && (WriteAll(h.fd(), bytes.data(), bytes.size()) || Fail(errno));
}

bool WriteWholeFile(const fs::path& path, std::string_view bytes) {
  return WriteWholeFile(path, Bytes(bytes));
}

bool WriteFileAtomic(const fs::path& path, std::span<const std::uint8_t> bytes) {
  const WriteGate gate(path);
  if (gate.refused()) return false;
  // Wait until no other writer holds the target, and keep it while the new
  // file takes its place.  A file we may not open for writing (its folder
  // lets us replace it) is waited for with a reader's lock.
  FileHandle held;
  if (Exists(path)) {
    held = OpenFileForWriting(path);
    if (!held && IsAccessDenied(LastFileError())) held = OpenFileForReading(path);
    if (!held) return false;
  }
  return ReplaceHeldFile(path, held, bytes);
}

bool ReplaceHeldFile(const fs::path& path, FileHandle& held, std::span<const std::uint8_t> bytes,
                     std::int64_t* markedNs) {
  if (markedNs) *markedNs = 0;
  const WriteGate gate(path);
  if (gate.refused()) return false;
  fs::path tmpPath;
  FileHandle tmp = CreateTempFile(path, tmpPath);
  if (!tmp) return false;

  // The new file gets the old one's permissions, or the usual ones, and a
  // modification time after the old one's.
  struct stat st {};
  mode_t mode = 0666;
  std::int64_t previous = 0;
  if (held ? ::fstat(held.fd(), &st) == 0 : ::stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
    previous = StampOfStat(st).modifiedNs;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  bool ok = (::fchmod(tmp.fd(), mode) == 0 && WriteAll(tmp.fd(), bytes.data(), bytes.size())) ||
            Fail(errno);
  if (ok) MarkFileChanged(tmp, previous, markedNs);
  ok = ok &&
       ((::fsync(tmp.fd()) == 0 && ::rename(tmpPath.c_str(), path.c_str()) == 0) || Fail(errno));
  ForgetCachedFile(path);
  ForgetCachedNames();
  if (!ok) {
    ::unlink(tmpPath.c_str());
    return Fail(t_lastError);
  }
  SyncFolder(path.parent_path());
  held = std::move(tmp);
  return true;
}

bool WriteFileAtomic(const fs::path& path, std::string_view bytes) {
  return WriteFileAtomic(path, Bytes(bytes));
}

bool MoveFileReplacing(const fs::path& source, const fs::path& target) {
  if (WriteRefused(source)) return false;
  const WriteGate gate(target);
  if (gate.refused()) return false;
  if (!DeleteFileRetry(target)) {
    const int error = LastFileError();
    (void)DeleteFileRetry(source);  // the move has failed either way
    return Fail(error);
  }
  ForgetCachedFile(source);
  ForgetCachedFile(target);
  ForgetCachedNames();
  return ::rename(source.c_str(), target.c_str()) == 0 || Fail(errno);
}

bool DeleteFileRetry(const fs::path& path) {
  if (path.empty()) return true;
  const WriteGate gate(path);
  if (gate.refused()) return false;
  bool gone = false;
  int error = 0;
  Retry(FileRetry().deleteWait, [&] {
    // A file another process holds open for writing is not pulled from
    // under it: wait as long as its lock is held.
    const int fd = OpenPath(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
    FileHandle h(fd);
    if (fd < 0 && Missing(errno)) return gone = true;
    if (fd >= 0 && !TryLock(fd, F_WRLCK)) {
      error = EBUSY;
      return false;
    }
    ForgetCachedFile(path);
    ForgetCachedNames();
    if (::unlink(path.c_str()) == 0 || Missing(errno)) return gone = true;
    // A folder that may not be written keeps the file for good.
    error = errno;
    return IsAccessDenied(error);
  });
  return gone || Fail(error != 0 ? error : EIO);
}

bool DeleteTree(const fs::path& folder) {
  std::error_code ec;
  const auto status = fs::symlink_status(folder, ec);
  if (ec) return true;
  if (fs::is_symlink(status)) return false;
  const WriteGate gate(folder);
  if (gate.refused()) return false;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path entry = it->path();
    if (entry.filename().string().starts_with('.')) continue;
    const auto st = fs::symlink_status(entry, ec);
    if (ec) return false;
    if (fs::is_directory(st)) {
      if (!DeleteTree(entry)) return false;
      std::error_code ignored;
      fs::remove(entry, ignored);  // stays when it keeps hidden entries
    } else if (!DeleteFileRetry(entry)) {
      return false;
    }
  }
  return true;
}

std::optional<fs::path> FindFileInTree(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  const fs::path direct = folder / std::string(name);
  if (fs::exists(fs::symlink_status(direct, ec))) return direct;
  std::vector<fs::path> subfolders;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto st = fs::symlink_status(it->path(), ec);
    if (!ec && fs::is_directory(st) && !it->path().filename().string().starts_with('.'))
      subfolders.push_back(it->path());
  }
  std::sort(subfolders.begin(), subfolders.end());
  for (const auto& sub : subfolders)
    if (auto hit = FindFileInTree(sub, name)) return hit;
  return std::nullopt;
}

std::optional<ByteBuffer> LoadFileToGlobal(const fs::path& path) {
  if (path.empty()) return std::nullopt;
  FileHandle h;
  int error = 0;
  Retry(FileRetry().loadWait, [&] {
    const int fd = OpenPath(path, O_RDONLY);
    if (fd >= 0) {
      h = FileHandle(fd);
      return true;
    }
    error = errno;
    return Missing(error) || IsAccessDenied(error) || !Exists(path);
  });
  if (!h) {
    Fail(error != 0 ? error : EIO);
    NoteFailedRead(path, error);
    return std::nullopt;
  }
  const auto size = FileSizeOf(h);
  if (!size) {
    Fail(errno);
    return std::nullopt;
  }
  ByteBuffer data = TakeBuffer(std::size_t(*size));
  if (!ReadFileAt(h, 0, data)) {
    KeepBuffer(std::move(data));
    return std::nullopt;
  }
  return data;
}

std::size_t ReadFilePrefix(const fs::path& path, std::span<std::uint8_t> buffer) {
  const int fd = OpenPath(path, O_RDONLY);
  if (fd < 0) {
    const int error = errno;
    NoteFailedRead(path, error);
    Fail(error);
    return 0;
  }
  FileHandle h(fd);
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t r = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

// ---- open files ----------------------------------------------------------

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    identified_ = std::exchange(other.identified_, false);
    dataFolder_ = std::exchange(other.dataFolder_, false);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

void FileHandle::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  identified_ = false;
}

bool FileHandle::Identity(std::uint64_t& device, std::uint64_t& inode) const {
  if (!identified_) {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    device_ = std::uint64_t(st.st_dev);
    inode_ = std::uint64_t(st.st_ino);
    identified_ = true;
  }
  device = device_;
  inode = inode_;
  return true;
}

FileHandle CreateNewFile(const fs::path& path) {
  const WriteGate gate(path);
  if (gate.refused()) return {};
  ForgetCachedFile(path);
  ForgetCachedNames();
  const int fd = OpenPath(path, O_RDWR | O_CREAT, 0666);
  if (fd < 0) {
    Fail(errno);
    return {};
  }
  FileHandle h(fd, IsInDataFolder(path));
  if (!TryLock(fd, F_WRLCK)) {
    Fail(EBUSY);
    return {};
  }
  if (::ftruncate(fd, 0) != 0) {
    Fail(errno);
    return {};
  }
  return h;
}

FileHandle OpenFileForReading(const fs::path& path, std::uint64_t* size) {
  return OpenLocked(path, O_RDONLY, F_RDLCK, FileRetry().readWait, size);
}

FileHandle OpenFileForWriting(const fs::path& path, std::uint64_t* size) {
  return OpenLocked(path, O_RDWR, F_WRLCK, FileRetry().writeWait, size);
}

FileHandle OpenFileReadOnly(const fs::path& path, std::uint64_t* size) {
  if (size) *size = 0;
  FileHandle h(path.empty() ? -1 : OpenPath(path, O_RDONLY));
  if (!h) {
    const int error = path.empty() ? ENOENT : errno;
    NoteFailedRead(path, error);
    Fail(error);
    return h;
  }
  const auto s = FileSizeOf(h);
  if (!s) return {};
  if (size) *size = *s;
  return h;
}

std::uint64_t FailedReadCount() {
  return t_failedReads;
}

FailedRead LastFailedRead() {
  return t_lastFailedRead;
}

bool ReadFileAt(const FileHandle& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  if (!file) return false;
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t r =
        ::pread(file.fd(), out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return Fail(r < 0 ? errno : EIO);
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool WriteFileAt(const FileHandle& file, std::uint64_t offset,
                 std::span<const std::uint8_t> bytes) {
  if (!file) return false;
  std::optional<DataFolderWrite> gate;
  if (file.dataFolder() && !gate.emplace(GetProgramFolder())) return false;
  ForgetCachedCopyOf(file);
  std::size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t w = ::pwrite(file.fd(), bytes.data() + put, bytes.size() - put,
                               static_cast<off_t>(offset + put));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return Fail(w < 0 ? errno : EIO);
    put += static_cast<std::size_t>(w);
  }
  return true;
}

bool AppendToFile(const FileHandle& file, std::span<const std::uint8_t> bytes) {
  const auto size = FileSizeOf(file);
  return size && WriteFileAt(file, *size, bytes);
}

std::optional<std::uint64_t> FileSizeOf(const FileHandle& file) {
  struct stat st {};
  if (!file || ::fstat(file.fd(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// ---- work under way on the data folder -----------------------------------

namespace {

fs::path WorkLockPath(const fs::path& folder, std::string_view name) {
  return folder / ("." + std::string(name) + ".lock");
}

}  // namespace

WorkLock WorkLock::Take(const fs::path& folder, std::string_view name) {
  const fs::path path = WorkLockPath(folder, name);
  if (name.empty() || WriteRefused(path)) return {};
  FileHandle h(OpenPath(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0666));
  if (!h) {
    // A link or a folder in its place is named as the cause.
    if (errno == ELOOP || errno == EISDIR)
      FailLockFile(path);
    else
      Fail(errno);
    return {};
  }
  if (struct stat st {}; ::fstat(h.fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
    FailLockFile(path);
    return {};
  }
  if (!TryLock(h.fd(), F_WRLCK)) {
    Fail(EBUSY);
    return {};
  }
  return WorkLock(std::move(h));
}

FileHandle OpenNewFilesLock(const fs::path& folder) {
  const fs::path path = (folder.empty() ? fs::path(".") : folder) / ".NewFiles.lock";
  if (WriteRefused(path)) return {};
  const int fd = OpenPath(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
  if (fd < 0) {
    // A link or a folder in its place is named as the cause.
    if (errno == ELOOP || errno == EISDIR)
      FailLockFile(path);
    else
      Fail(errno);
    return {};
  }
  ::close(fd);
  return OpenFileForWriting(path);
}

bool WorkLockHeld(const fs::path& folder, std::string_view name) {
  if (name.empty()) return false;
  const FileHandle h(OpenPath(WorkLockPath(folder, name), O_RDONLY | O_NOFOLLOW));
  if (!h) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // Asked of a description of its own, the lock of any other handle shows.
  return fcntl(h.fd(), F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// ---- the state of a file --------------------------------------------------

namespace {

std::int64_t Nanoseconds(const struct timespec& t) {
  return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The probe of each device's clock: a file of the layer's own on it, kept
// open, whose change time the file system sets when its times are set.
struct DeviceProbe {
  std::uint64_t device = 0;
  int fd = -1;
  std::int64_t ns = 0;         // the time its last probe gave (0: none)
  Clock::time_point at;        // when that was
  Clock::time_point failedAt;  // when one could last not be made
  bool failed = false;
};
constexpr std::size_t kMaxDeviceProbes = 64;
// A probe's time serves later stamps for this long: a clock set back since
// the probe makes it lie ahead of the file system's time for no longer.
constexpr auto kProbeServes = std::chrono::seconds(1);
// Where no probe can be made (a folder this program may not write), it is
// tried again after this long.
constexpr auto kProbeRetry = std::chrono::seconds(10);
std::mutex g_probesMutex;
std::vector<DeviceProbe> g_probes;
std::atomic<std::int64_t> g_heldTimeNs{0};
// A test's "no probe can be made here" (RefuseProbeFiles).
std::atomic<bool> g_probeFilesRefused{false};
// The step and origin of the times a test has cut to whole steps; 0: none.
std::atomic<std::int64_t> g_timeStepNs{0};
std::atomic<std::int64_t> g_timeOriginNs{0};
// Whether the test's steps cut modification times too.
std::atomic<bool> g_stepCutsModified{true};
// The coarsest step a file system keeps its times in (FAT's modification
// times), and a second to spare.
constexpr auto kCoarsestTimeStep = std::chrono::seconds(3);

// A time the file system gave, as one keeping times in the test's steps
// gives it.
std::int64_t FileSystemTimeOf(std::int64_t ns) {
  const std::int64_t step = g_timeStepNs.load();
  if (step == 0) return ns;
  const std::int64_t origin = g_timeOriginNs.load();
  std::int64_t steps = (ns - origin) / step;
  if ((ns - origin) % step < 0) --steps;
  return origin + steps * step;
}

// A file for the probes of the device, kept open: an unnamed one in the
// folder, or in the nearest folder above it on the device where one can be
// made; where the file system makes no unnamed files, a named one in the
// folder, removed at once (the folder's names change once).  -1 when none
// can be made.  Made past the layer's calls: a test's failing opens do not
// take the clock away.
int MakeProbeFile(const fs::path& folder, std::uint64_t device) {
  if (g_probeFilesRefused) return -1;
  const fs::path start = folder.empty() ? fs::path(".") : folder;
  for (fs::path at = start;; at = at.parent_path()) {
    struct stat st {};
    if (at.empty() || ::stat(at.c_str(), &st) != 0 || std::uint64_t(st.st_dev) != device) break;
    int fd = ::open(at.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    const bool unnamedMade = errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL;
    if (at == start && !unnamedMade && !IsInReadOnlyFolder(at)) {
      std::string name = (at / ".probe-XXXXXX").string();
      fd = g_systemCalls.CreateUnique(name, 0);
      if (fd >= 0 && ::unlink(name.c_str()) == 0) return fd;
      if (fd >= 0) ::close(fd);
    }
    if (at.parent_path() == at) break;
  }
  return -1;
}

// The change time the file system gives the probe file now; 0 when it gives
// none.
std::int64_t ProbeTime(int fd) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  struct stat st {};
  if (::futimens(fd, times) != 0 || ::fstat(fd, &st) != 0) return 0;
  return FileSystemTimeOf(std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec);
}

// The device's probe, made in the folder when it has none; none when none
// can be made there or the folder lies on another device.
DeviceProbe* ProbeOfLocked(std::uint64_t device, const fs::path& folder) {
  DeviceProbe* probe = nullptr;
  for (DeviceProbe& p : g_probes)
    if (p.device == device) probe = &p;
  if (!probe) {
    // Past the bound a device's time is not known, and nothing of it is kept.
    if (g_probes.size() >= kMaxDeviceProbes) return nullptr;
    probe = &g_probes.emplace_back();
    probe->device = device;
  }
  if (probe->fd >= 0) return probe;
  const Clock::time_point now = Clock::now();
  if (probe->failed && now - probe->failedAt < kProbeRetry) return nullptr;
  struct stat st {};
  const int fd = MakeProbeFile(folder, device);
  if (fd < 0 || ::fstat(fd, &st) != 0 || std::uint64_t(st.st_dev) != device) {
    if (fd >= 0) ::close(fd);
    probe->failed = true;
    probe->failedAt = now;
    return nullptr;
  }
  probe->fd = fd;
  probe->failed = false;
  return probe;
}

// A new probe of the device: the file system's time now, which it returns;
// it serves later stamps as at most the time a test holds.
std::int64_t ProbeLocked(DeviceProbe& probe) {
  const std::int64_t ns = ProbeTime(probe.fd);
  const std::int64_t held = g_heldTimeNs.load();
  probe.ns = held != 0 && ns > held ? held : ns;
  probe.at = Clock::now();
  return ns;
}

std::atomic<std::int64_t> g_clockOffsetNs{0};

}  // namespace

FileStamp StampOfStat(const struct stat& st) {
  FileStamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modifiedNs = g_stepCutsModified ? FileSystemTimeOf(Nanoseconds(st.st_mtim))
                                         : Nanoseconds(st.st_mtim);
  stamp.changedNs = FileSystemTimeOf(Nanoseconds(st.st_ctim));
  return stamp;
}

std::optional<FileStamp> StampOf(const FileHandle& file) {
  struct stat st {};
  if (!file || ::fstat(file.fd(), &st) != 0) return std::nullopt;
  return StampOfStat(st);
}

std::optional<FileStamp> StampAt(const fs::path& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return StampOfStat(st);
}

std::int64_t FileSystemTimeNs(const FileStamp& stamp, const fs::path& folder) {
  std::lock_guard lock(g_probesMutex);
  DeviceProbe* probe = ProbeOfLocked(stamp.device, folder);
  if (!probe) return 0;
  // The last probe serves while it lies past the stamp's change time: any
  // change made since it gives a later one.
  if (probe->ns > stamp.changedNs && Clock::now() - probe->at < kProbeServes) return probe->ns;
  (void)ProbeLocked(*probe);
  return probe->ns;
}

bool StampSettled(const FileStamp& stamp, std::int64_t fileSystemNs) {
  return stamp.changedNs < fileSystemNs;
}

bool StampMarked(const FileStamp& stamp, std::int64_t markedNs) {
  return markedNs != 0 && stamp.modifiedNs == markedNs && stamp.changedNs != markedNs;
}

bool TimeStepPassedSince(Clock::time_point seenAt) {
  const auto step = std::max<Clock::duration>(kCoarsestTimeStep,
                                              std::chrono::nanoseconds(g_timeStepNs.load()));
  return TimeStepClockNow() - seenAt > step;
}

namespace {
std::atomic<std::int64_t> g_timeStepClockAheadNs{0};
}  // namespace

Clock::time_point TimeStepClockNow() {
  return Clock::now() + std::chrono::nanoseconds(g_timeStepClockAheadNs.load());
}

void AdvanceTimeStepClock(std::chrono::nanoseconds by) {
  g_timeStepClockAheadNs += by.count();
}

std::int64_t ProbeFileSystemTime(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return 0;
  std::lock_guard lock(g_probesMutex);
  DeviceProbe* probe = ProbeOfLocked(std::uint64_t(st.st_dev), folder);
  return probe ? ProbeLocked(*probe) : 0;
}

void RefuseProbeFiles(bool refuse) {
  std::lock_guard lock(g_probesMutex);
  g_probeFilesRefused = refuse;
  for (const DeviceProbe& probe : g_probes)
    if (probe.fd >= 0) ::close(probe.fd);
  g_probes.clear();
}

void HoldFileSystemTime(std::int64_t ns) {
  g_heldTimeNs = ns;
}

std::int64_t FileSystemTimeHeld() {
  return g_heldTimeNs;
}

void SetFileSystemTimeStep(std::chrono::nanoseconds step, std::int64_t originNs,
                           bool modificationTimes) {
  std::lock_guard lock(g_probesMutex);
  g_stepCutsModified = modificationTimes;
  g_timeOriginNs = originNs;
  g_timeStepNs = step.count();
  // The times the probes gave are not of these steps.
  for (DeviceProbe& probe : g_probes) probe.ns = 0;
}

std::int64_t FileClockNowNs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now) + g_clockOffsetNs.load(std::memory_order_relaxed);
}

void SetFileClockOffset(std::chrono::nanoseconds offset) {
  g_clockOffsetNs = offset.count();
}

bool MarkFileChanged(const FileHandle& file, std::int64_t previousNs, std::int64_t* markedNs) {
  if (markedNs) *markedNs = 0;
  if (!file) return false;
  ForgetCachedCopyOf(file);
  std::int64_t at = FileClockNowNs();
  if (at <= previousNs) at = previousNs + 1;
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time_t(at / 1000000000);
  times[1].tv_nsec = long(at % 1000000000);
  if (::futimens(file.fd(), times) == 0) {
    if (markedNs) *markedNs = at;
    return true;
  }
  // Not the owner: the time of the write itself is all there is.
  times[1].tv_sec = 0;
  times[1].tv_nsec = UTIME_NOW;
  return ::futimens(file.fd(), times) == 0;
}

// ---- processes -----------------------------------------------------------

bool RunCommandLine(std::span<const std::string> argv) {
  if (argv.empty() || argv.front().empty()) return false;
  return SpawnDetached(argv.front(), argv.subspan(1));
}

bool RunWithArgs(const fs::path& program, std::string_view arg1, std::string_view arg2,
                 std::string_view arg3) {
  if (program.empty()) return false;
  std::vector<std::string> argv{program.string()};
  for (const std::string_view a : {arg1, arg2, arg3})
    if (!a.empty()) argv.emplace_back(a);
  return RunCommandLine(argv);
}
