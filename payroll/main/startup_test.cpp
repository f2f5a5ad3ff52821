/*
 * Checks when the data conversion runs and what the login of the start decides. The marker tests
 * work in a scoped data folder and count the runs of the conversion they pass in. For two copies
 * starting at once a child process holds the folder, and a hook on the file retries replaces the
 * waiting, which fixes the order of events. The login tests let a scripted presenter answer the
 * dialogs and set the default configuration, since the settings are shared by the process.
 */
#include "payroll/main/startup.h"

#include <gtest/gtest.h>

#include "platform/instance_lock.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/settings/settings.h"
#include "shared/users/users.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/file_retries.h"
#include "testsupport/form_testing.h"
#include "testsupport/scoped_env.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"

TEST(StartUp, TheMarkerIsWrittenOnlyAfterAFinishedConversion) {
  ScopedDataFolder dir;
  int runs = 0;
  const auto interrupted = [&] {
    ++runs;
    return false;
  };
  const auto finished = [&] {
    ++runs;
    // The marker is not there while the conversion works.
    EXPECT_FALSE(std::filesystem::exists(dir / "Format.cfg"));
    return true;
  };

  // True although the conversion failed: the result says that it ran, and the missing marker says
  // that it did not finish.
  EXPECT_TRUE(CheckDataFormatMarker(interrupted));
  EXPECT_FALSE(std::filesystem::exists(dir / "Format.cfg"));
  EXPECT_TRUE(CheckDataFormatMarker(finished));
  EXPECT_EQ(runs, 2);
  const auto marker = ReadFileBytes(dir / "Format.cfg");
  ASSERT_EQ(marker.size(), 32u);
  EXPECT_GE(ReadU16(&marker[0]), 2024);  // the year
  EXPECT_TRUE(std::all_of(marker.begin() + 16, marker.end(), [](auto b) { return b == 0; }));

  EXPECT_FALSE(CheckDataFormatMarker(finished));
  EXPECT_EQ(runs, 2);
}

// Two copies start at once on a folder of the older format: the other copy
// holds the folder for its conversion, and this copy waits; once the other
// has written its marker and let go, this copy converts nothing.
TEST(StartUp, TwoCopiesStartingAtOnceConvertOnce) {
  ScopedDataFolder dir;
  ChildProcess other({DataWriterProgram().string(), "hold-folder-work", dir.path().string(),
                      std::string(kDataFormatWork)});
  // Only after this answer is the folder surely held; checking earlier could let this copy take it
  // first.
  ASSERT_EQ(other.ReadLine(), "held");
  int runs = 0;
  int waits = 0;
  {
    const TestFileRetries retries([&](std::chrono::milliseconds) {
      // Called at each wait between two tries. In the first one the marker is written before the
      // release, as a converting copy does it; the other way round this copy could take the folder
      // and find no marker.
      if (++waits != 1) return;
      WriteFileText(dir / "Format.cfg", std::string(32, '\0'));
      EXPECT_TRUE(other.Send("release"));
      EXPECT_EQ(other.ReadLine(), "released");
    });
    EXPECT_FALSE(CheckDataFormatMarker([&] { return ++runs > 0; }));
  }
  EXPECT_EQ(runs, 0);
  // The first try fails, the hook frees the folder and the second try succeeds, so there is
  // exactly one wait.
  EXPECT_EQ(waits, 1);
}

TEST(StartUp, AnyExistingMarkerMeansTheDataAreConverted) {
  ScopedDataFolder dir;
  // Neither the letter case of the name nor the length of the content matters: the file being
  // there is enough.
  WriteFileText(dir / "FORMAT.CFG", "short");
  int runs = 0;
  EXPECT_FALSE(CheckDataFormatMarker([&] { return ++runs > 0; }));
  EXPECT_EQ(runs, 0);
}

namespace {

struct LoginTest : ::testing::Test, WithQtApplication {
  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  // Declared after the presenter it refers to, so it is destroyed first.
  ScopedPresenter scoped{presenter};
};

}  // namespace

TEST_F(LoginTest, WithoutPasswordAccessTheMasterUserWorks) {
  SetDefaultSalariesConfig();
  // Clears a user left by an earlier test, so that the name below can come only from this login.
  CurrentUser() = {};
  EXPECT_TRUE(LoginAtStart(nullptr));
  EXPECT_EQ(CurrentUser().name, "PELKO");
  EXPECT_TRUE(presenter.shown().empty());
}

TEST_F(LoginTest, WithPasswordAccessTheLoginMustSucceed) {
  SetDefaultSalariesConfig();
  CurrentSalariesConfig().passwordAccess = 1;
  EXPECT_FALSE(LoginAtStart(nullptr));  // the dialog closed without a login
  ASSERT_NE(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);
  presenter.AnswerForm([](QDialog& form) {
    FillControl(&form, "EUser", "PELKO");
    FillControl(&form, "EPassword", "5903");
    ClickControl(&form, "BOk");
  });
  EXPECT_TRUE(LoginAtStart(nullptr));
  SetDefaultSalariesConfig();
}
