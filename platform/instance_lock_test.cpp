#include "platform/instance_lock.h"

#include <fcntl.h>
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
