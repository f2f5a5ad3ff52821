#include "shared/ui/word_path.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "shared/settings/settings.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/scoped_env.h"
#include "testsupport/scripted_presenter.h"

namespace {

struct WordPathTest : ::testing::Test, WithQtApplication {
  // The settings' path as a program keeps it; each store counts as a save.
  std::string configured;
  int saves = 0;
  std::function<void(const std::string&)> store = [this](const std::string& chosen) {
    configured = chosen;
    ++saves;
  };

  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

}  // namespace

TEST_F(WordPathTest, WithoutAConfiguredProgramLibreOfficeWriterOpensDocuments) {
  // The desktop's handler is not taken for one: it may have no program for
  // the document and fail unseen.
  WriteFileText(dir / "xdg-open", "#!/bin/sh\n");
  ScopedEnvironment path("PATH", "/nonexistent:" + dir.path().string());
  EXPECT_TRUE(EnsureWinWordPath(nullptr, configured, store));
  EXPECT_TRUE(presenter.shown().empty());  // nothing asked, nothing searched
  EXPECT_EQ(WordProcessorProgram(configured), std::filesystem::path());
  WriteFileText(dir / "lowriter", "#!/bin/sh\n");
  EXPECT_EQ(WordProcessorProgram(configured), dir / "lowriter");

  WriteFileText(dir / "writer", "#!/bin/sh\n");
  configured = (dir / "writer").string();
  EXPECT_TRUE(EnsureWinWordPath(nullptr, configured, store));
  EXPECT_EQ(WordProcessorProgram(configured), dir / "writer");
  EXPECT_EQ(saves, 0);
}

TEST_F(WordPathTest, AConfiguredProgramThatIsGoneIsChosenAgainByTheUser) {
  const std::string gone = (dir / "gone" / "WinWord.exe").string();
  configured = gone;
  WriteFileText(dir / "writer", "#!/bin/sh\n");

  presenter.AnswerMessage(IDOK);
  presenter.AnswerOpen((dir / "writer").string());
  EXPECT_TRUE(EnsureWinWordPath(nullptr, configured, store));
  EXPECT_EQ(configured, (dir / "writer").string());
  EXPECT_EQ(saves, 1);
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_NE(presenter.MessageTexts()[0].find(gone), std::string::npos);

  // Cancelled: told to look for it, and nothing chosen means no program.
  presenter.Clear();
  configured = gone;
  presenter.AnswerMessage(IDCANCEL);
  EXPECT_FALSE(EnsureWinWordPath(nullptr, configured, store));
  ASSERT_EQ(presenter.MessageTexts().size(), 2u);
  EXPECT_EQ(presenter.MessageTexts()[1], "Моля, потърсете WinWord.exe ръчно."_cp.view());
  EXPECT_EQ(configured, gone);
  EXPECT_EQ(saves, 1);
}
