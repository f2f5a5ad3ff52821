#include "shared/ui/startup_checks.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>

#include "platform/codepage.h"
#include "platform/instance_lock.h"
#include "shared/core/files.h"
#include "shared/ui/form_testing.h"
#include "shared/ui/scripted_presenter.h"
#include "testsupport/data_folder.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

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
