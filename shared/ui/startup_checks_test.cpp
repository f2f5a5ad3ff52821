#include "shared/ui/startup_checks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/instance_lock.h"
#include "shared/core/files.h"
#include "shared/ui/qt_text.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/scoped_env.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"

namespace {

std::vector<std::string>* g_qtWarnings = nullptr;

void CollectQtWarning(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (g_qtWarnings) g_qtWarnings->push_back(text.toStdString());
}

// Qt's warnings while the object lives.
class QtWarnings {
 public:
  QtWarnings() : previous_(qInstallMessageHandler(CollectQtWarning)) { g_qtWarnings = &texts; }
  ~QtWarnings() {
    g_qtWarnings = nullptr;
    qInstallMessageHandler(previous_);
  }
  QtWarnings(const QtWarnings&) = delete;
  QtWarnings& operator=(const QtWarnings&) = delete;

  std::vector<std::string> texts;

 private:
  QtMessageHandler previous_;
};

// A program started without a runtime folder of the session (as the run
// command's virtual screen starts it) takes its own before Qt looks for one,
// and Qt has nothing to say about it.
TEST(StartUpChecks, WithoutASessionRuntimeFolderQtFindsTheProgramsOwn) {
  ScopedEnvironment runtime("XDG_RUNTIME_DIR", "");
  unsetenv("XDG_RUNTIME_DIR");
  {
    QtWarnings warnings;  // what Qt says when no folder is set
    static_cast<void>(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    ASSERT_EQ(warnings.texts.size(), 1u);
    EXPECT_NE(warnings.texts[0].find("XDG_RUNTIME_DIR not set"), std::string::npos);
  }
  ASSERT_TRUE(ProvideRuntimeFolder());
  QtWarnings warnings;
  EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString(),
            "/tmp/" + std::to_string(getuid()));
  EXPECT_TRUE(warnings.texts.empty()) << warnings.texts.front();
}

TEST(StartUpChecks, FreeSpaceLimitIsOneMegabyte) {
  struct Case {
    std::uintmax_t bytes;
    bool enough;
  };
  const Case cases[] = {
      {1024 * 1024, true},        // exactly 1024 KB
      {1023 * 1024, false},       // 1023 KB
      {1023 * 1024 + 512, true},  // rounds up to 1024 KB
      {1023 * 1024 + 511, false}, {0, false}, {std::uintmax_t(-1), true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFreeSpaceEnough(c.bytes), c.enough) << c.bytes;
}

// Temporary files left by interrupted saves go at start-up, and only while
// this program holds the single-instance lock.
TEST(StartUpChecks, LeftoverTemporaryFilesGoUnderTheInstanceLock) {
  ScopedDataFolder dir;
  ScopedEnvironment runtime("XDG_RUNTIME_DIR", dir.path().string());
  const std::filesystem::path leftover =
      dir / (std::string(kTempFilePrefix) + "Staff.dat.q1w2e3.tmp");
  WriteFileText(leftover, "half a table");
  std::filesystem::last_write_time(
      leftover, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  EXPECT_EQ(RemoveLeftoverTempFiles(), 0);
  EXPECT_TRUE(std::filesystem::exists(leftover));
  ASSERT_EQ(CreateInstanceMutex(), InstanceLock::Acquired);
  EXPECT_EQ(RemoveLeftoverTempFiles(), 1);
  CloseInstanceMutex();
  EXPECT_FALSE(std::filesystem::exists(leftover));
}

// The single-instance lock at the start: a program already running ends
// this one with the program's message; a lock that cannot be had is told
// with its file, and the program goes on.
TEST(StartUpChecks, TheInstanceLockRefusesASecondProgramAndSaysWhenItCannotBeHad) {
  TempDir dir;
  ScriptedPresenter presenter;
  ScopedPresenter scoped(presenter);
  ScopedEnvironment runtime("XDG_RUNTIME_DIR", dir.path().string());
  const std::string running = "Програмата е вече стартирана."_cp;
  {
    // The other program: a description of its own on the lock file.
    const int other = open(InstanceLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(other, F_OFD_SETLK, &fl), 0);
    EXPECT_FALSE(TakeInstanceLock(running));
    close(other);
    EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{running});
    EXPECT_FALSE(InstanceMutexHeld());
  }
  presenter.Clear();
  setenv("XDG_RUNTIME_DIR", (dir / "gone").c_str(), 1);
  EXPECT_TRUE(TakeInstanceLock(running));
  EXPECT_FALSE(InstanceMutexHeld());
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_NE(presenter.MessageTexts()[0].find(PathToCp1251(dir / "gone")), std::string::npos);
  presenter.Clear();
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  EXPECT_TRUE(TakeInstanceLock(running));
  EXPECT_TRUE(InstanceMutexHeld());
  EXPECT_TRUE(presenter.MessageTexts().empty());
  CloseInstanceMutex();
}

struct SplashTest : ::testing::Test, WithQtApplication {};

TEST_F(SplashTest, TheSplashNamesTheProgramAndRunsTheWorkWhileShown) {
  bool shown = false;
  ShowSplash(
      "Персонал"_cp,
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == "FSplashScr" && w->isVisible())
            shown = ControlText(w->findChild<QWidget*>("LblTitle")) == "ЗЕЛТО Персонал"_cp.view();
      },
      std::chrono::milliseconds(0));
  EXPECT_TRUE(shown);
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), "FSplashScr");
}

}  // namespace
