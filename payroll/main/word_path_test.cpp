#include "payroll/main/word_path.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "shared/settings/settings.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/scoped_env.h"
#include "testsupport/scripted_presenter.h"

namespace {

struct WordPathTest : ::testing::Test, WithQtApplication {
  void SetUp() override { SetDefaultSalariesConfig(); }
  void TearDown() override { SetDefaultSalariesConfig(); }

  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

}  // namespace

TEST_F(WordPathTest, WithoutAConfiguredProgramTheDesktopOpensDocuments) {
  WriteFileText(dir / "xdg-open", "#!/bin/sh\n");
  ScopedEnvironment path("PATH", "/nonexistent:" + dir.path().string());
  EXPECT_TRUE(EnsureWinWordPath(nullptr));
  EXPECT_TRUE(presenter.shown().empty());  // nothing asked, nothing searched
  EXPECT_EQ(WordProcessorProgram(), dir / "xdg-open");

  WriteFileText(dir / "writer", "#!/bin/sh\n");
  CurrentSalariesConfig().wordPath.assign((dir / "writer").string());
  EXPECT_TRUE(EnsureWinWordPath(nullptr));
  EXPECT_EQ(WordProcessorProgram(), dir / "writer");
}

TEST_F(WordPathTest, AConfiguredProgramThatIsGoneIsChosenAgainByTheUser) {
  const std::string gone = (dir / "gone" / "WinWord.exe").string();
  CurrentSalariesConfig().wordPath.assign(gone);
  WriteFileText(dir / "writer", "#!/bin/sh\n");

  presenter.AnswerMessage(IDOK);
  presenter.AnswerOpen((dir / "writer").string());
  EXPECT_TRUE(EnsureWinWordPath(nullptr));
  EXPECT_EQ(CurrentSalariesConfig().wordPath.str(), (dir / "writer").string());
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_NE(presenter.MessageTexts()[0].find(gone), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "Salaries.cfg"));  // saved

  // Cancelled: told to look for it, and nothing chosen means no program.
  presenter.Clear();
  CurrentSalariesConfig().wordPath.assign(gone);
  presenter.AnswerMessage(IDCANCEL);
  EXPECT_FALSE(EnsureWinWordPath(nullptr));
  ASSERT_EQ(presenter.MessageTexts().size(), 2u);
  EXPECT_EQ(presenter.MessageTexts()[1], "Моля, потърсете WinWord.exe ръчно."_cp.view());
  EXPECT_EQ(CurrentSalariesConfig().wordPath.str(), gone);
}
