#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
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
