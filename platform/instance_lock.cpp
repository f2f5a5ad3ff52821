#include "platform/instance_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
int g_fd = -1;

// /tmp/<uid>, made private to the user; refused when it is not a folder of
// ours (another user may have made it first, or left a link there).
bool EnsurePrivateFolder(const std::filesystem::path& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

// The runtime folder of the session, when there is one.
const char* SessionRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && runtime[0] == '/' ? runtime : nullptr;
}

std::filesystem::path TmpRuntimeFolder() {
  return std::filesystem::path("/tmp") / std::to_string(getuid());
}

// The user's home folder: $HOME when absolute, else the one of the user
// database; empty when neither is known.
std::filesystem::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir && user->pw_dir[0] == '/')
    return user->pw_dir;
  return {};
}

// The folder in the user's home that stands in for /tmp/<uid> when another
// user has taken that: one per machine, as a home folder may be shared.
std::filesystem::path HomeRuntimeFolder() {
  const std::filesystem::path home = HomeFolder();
  if (home.empty()) return {};
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0' || std::strchr(host, '/'))
    std::strcpy(host, "localhost");
  return home / (std::string(".salaries-staff-") + host);
}

// The user's own folder when the session has none: /tmp/<uid> when it is
// his alone, else the one in his home (made when it is not there).  The
// first of them when neither can be had.
std::filesystem::path OwnRuntimeFolder() {
  const std::filesystem::path tmp = TmpRuntimeFolder();
  if (EnsurePrivateFolder(tmp)) return tmp;
  const std::filesystem::path home = HomeRuntimeFolder();
  if (!home.empty() && EnsurePrivateFolder(home)) return home;
  return tmp;
}

}  // namespace

std::filesystem::path InstanceLockPath() {
  const char* runtime = SessionRuntimeFolder();
  const std::filesystem::path folder =
      runtime ? std::filesystem::path(runtime) : OwnRuntimeFolder();
  return folder / "salaries-staff.instance.lock";
}

bool ProvideRuntimeFolder() {
  if (SessionRuntimeFolder()) return true;
  const std::filesystem::path folder = OwnRuntimeFolder();
  // Owner's read, write and search, as a runtime folder must have.
  return EnsurePrivateFolder(folder) && chmod(folder.c_str(), 0700) == 0 &&
         setenv("XDG_RUNTIME_DIR", folder.c_str(), 1) == 0;
}

InstanceLock CreateInstanceMutex() {
  std::lock_guard lock(g_mutex);
  if (g_fd >= 0) return InstanceLock::Acquired;
  const std::filesystem::path path = InstanceLockPath();
  if (!SessionRuntimeFolder() && !EnsurePrivateFolder(path.parent_path()))
    return InstanceLock::Unavailable;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLock::Unavailable;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    const int error = errno;
    close(fd);
    return (error == EAGAIN || error == EACCES) ? InstanceLock::AlreadyRunning
                                                : InstanceLock::Unavailable;
  }
  g_fd = fd;
  return InstanceLock::Acquired;
}

bool InstanceMutexHeld() {
  std::lock_guard lock(g_mutex);
  return g_fd >= 0;
}

void CloseInstanceMutex() {
  std::lock_guard lock(g_mutex);
  if (g_fd < 0) return;
  close(g_fd);  // closing the description releases its lock
  g_fd = -1;
}
