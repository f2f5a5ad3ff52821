#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

// Stands for the other program: its own open file description on the lock.
class OtherProgram {
 public:
  explicit OtherProgram(const std::filesystem::path& path)
      : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
  ~OtherProgram() {
    if (fd_ >= 0) close(fd_);
  }
  bool TryLock() {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &fl) == 0;
  }

 private:
  int fd_;
};

class InstanceLockTest : public ::testing::Test {
 protected:
  void TearDown() override { CloseInstanceMutex(); }

  TempDir dir_;
  ScopedEnvironment runtime_{"XDG_RUNTIME_DIR", dir_.path().string()};
};

}  // namespace

TEST_F(InstanceLockTest, TheLockFileLiesInTheRuntimeFolder) {
  EXPECT_EQ(InstanceLockPath().parent_path(), dir_.path());
  setenv("XDG_RUNTIME_DIR", "relative/folder", 1);
  EXPECT_EQ(InstanceLockPath().parent_path(),
            std::filesystem::path("/tmp") / std::to_string(getuid()));
}

TEST_F(InstanceLockTest, ASecondProgramIsRefusedUntilTheFirstReleases) {
  ASSERT_EQ(CreateInstanceMutex(), InstanceLock::Acquired);
  EXPECT_TRUE(InstanceMutexHeld());
  EXPECT_EQ(CreateInstanceMutex(), InstanceLock::Acquired);  // this process holds it already

  OtherProgram other(InstanceLockPath());
  EXPECT_FALSE(other.TryLock());
  CloseInstanceMutex();
  EXPECT_FALSE(InstanceMutexHeld());
  EXPECT_TRUE(other.TryLock());
}

TEST_F(InstanceLockTest, RefusedWhileTheOtherProgramRuns) {
  OtherProgram other(InstanceLockPath());
  ASSERT_TRUE(other.TryLock());
  EXPECT_EQ(CreateInstanceMutex(), InstanceLock::AlreadyRunning);
  EXPECT_FALSE(InstanceMutexHeld());
}

// Without a runtime folder of the session the program takes /tmp/<uid>, its
// own and private, and names it for itself and the programs it starts; the
// session's own folder stays.
TEST_F(InstanceLockTest, WithoutASessionRuntimeFolderTheProgramTakesItsOwn) {
  ASSERT_TRUE(ProvideRuntimeFolder());
  EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), dir_.path().string());
  const std::string own = "/tmp/" + std::to_string(getuid());
  for (const char* value : {static_cast<const char*>(nullptr), "relative/folder"}) {
    SCOPED_TRACE(value ? value : "unset");
    if (value)
      setenv("XDG_RUNTIME_DIR", value, 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(ProvideRuntimeFolder());
    ASSERT_NE(std::getenv("XDG_RUNTIME_DIR"), nullptr);
    EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")), own);
    struct stat st {};
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(InstanceLockPath().parent_path(), std::filesystem::path(own));
  }
}

namespace {

// A user of its own for the folders of another user: the first uid from
// 60000 on with no /tmp/<uid>.
uid_t UnusedUid() {
  for (uid_t uid = 60000;; ++uid)
    if (!std::filesystem::exists(std::filesystem::symlink_status("/tmp/" + std::to_string(uid))))
      return uid;
}

std::string HostName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

// What the program of that user does without a session runtime folder, in a
// process of his own: 0 when its lock is in the folder expected, private to
// him, and refuses a second program; the number of the check that failed.
int RunAs(uid_t uid, const std::filesystem::path& home, const std::filesystem::path& expected) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(uid) != 0 || setuid(uid) != 0) _exit(10);
    unsetenv("XDG_RUNTIME_DIR");
    setenv("HOME", home.c_str(), 1);
    const bool provided = ProvideRuntimeFolder();
    if (expected.empty()) {
      // Neither folder can be had: nothing is set, and the lock says so.
      if (provided || std::getenv("XDG_RUNTIME_DIR")) _exit(11);
      _exit(CreateInstanceMutex() == InstanceLock::Unavailable ? 0 : 12);
    }
    if (!provided) _exit(13);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || expected != runtime) _exit(14);
    struct stat st {};
    if (lstat(expected.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
        (st.st_mode & 0777) != 0700)
      _exit(15);
    unsetenv("XDG_RUNTIME_DIR");  // the same folder is found again without it
    if (InstanceLockPath() != expected / "salaries-staff.instance.lock") _exit(16);
    if (CreateInstanceMutex() != InstanceLock::Acquired) _exit(17);
    OtherProgram other(InstanceLockPath());
    _exit(other.TryLock() ? 18 : 0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

// /tmp/<uid> made by another user first (his folder, a link, a folder open
// to all) is refused: the program keeps its lock in a folder of its home,
// its own and private, where a second program is refused as usual; with
// that folder not his either, there is no lock, and it says so.
TEST(InstanceLockFolderTest, AFolderAnotherUserMadeIsRefusedAndOneInTheHomeTaken) {
  if (getuid() != 0) GTEST_SKIP() << "needs a second user, which only root can be";
  const uid_t uid = UnusedUid();
  const std::filesystem::path tmp = "/tmp/" + std::to_string(uid);
  TempDir dir;
  const std::filesystem::path home = dir / "home";
  const std::filesystem::path own = home / (".salaries-staff-" + HostName());
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  struct Case {
    const char* what;
    std::function<void()> make;  // /tmp/<uid> and the home's folder as they are found
    bool homeFolder;             // the lock is in the home's folder; else there is none
  };
  const auto folderOf = [](const std::filesystem::path& path, uid_t owner, mode_t mode) {
    std::filesystem::create_directory(path);
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  };
  const Case cases[] = {
      {"a folder of another user", [&] { folderOf(tmp, 0, 0700); }, true},
      {"a link",
       [&] {
         folderOf(dir / "elsewhere", uid, 0700);
         std::filesystem::create_directory_symlink(dir / "elsewhere", tmp);
       },
       true},
      {"a folder open to all", [&] { folderOf(tmp, 0, 0777); }, true},
      {"the home's folder a link too",
       [&] {
         folderOf(tmp, 0, 0700);
         folderOf(dir / "elsewhere", uid, 0700);
         std::filesystem::create_directory_symlink(dir / "elsewhere", own);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(home);
    std::filesystem::remove_all(dir / "elsewhere");
    folderOf(home, uid, 0700);
    c.make();
    EXPECT_EQ(RunAs(uid, home, c.homeFolder ? own : std::filesystem::path()), 0);
    std::filesystem::remove_all(tmp);
  }
}
