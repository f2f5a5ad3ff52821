#include "shared/ui/open_documents.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/scoped_env.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"

namespace {

struct OpenDocuments : ::testing::Test, WithQtApplication {
  void SetUp() override { std::filesystem::create_directories(dir / "bin"); }

  void WriteRecorder(const std::filesystem::path& program) { programs.WriteRecorder(program); }
  std::string StartedWith() { return programs.StartedWith(); }

  std::string configured;
  int saves = 0;
  std::function<void(const std::string&)> store = [this](const std::string& chosen) {
    configured = chosen;
    ++saves;
  };
  ScopedDataFolder dir;
  StartedPrograms programs{dir.path()};
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

TEST_F(OpenDocuments, TheDocumentGoesToTheConfiguredWordProcessorElseToLibreOfficeWriter) {
  const auto document = dir / "Docs" / "Бележка 5.rtf";
  WriteRecorder(dir / "writer");
  configured = (dir / "writer").string();
  ASSERT_TRUE(OpenInWordProcessor(nullptr, document, configured, store));
  EXPECT_EQ(StartedWith(), document.string() + "\n");

  // None set: LibreOffice Writer from the search path.
  WriteRecorder(dir / "bin" / "lowriter");
  ScopedEnvironment path("PATH", (dir / "bin").string());
  configured.clear();
  ASSERT_TRUE(OpenInWordProcessor(nullptr, document, configured, store));
  EXPECT_EQ(StartedWith(), document.string() + "\n");
  EXPECT_TRUE(presenter.shown().empty());
  EXPECT_EQ(saves, 0);
}

TEST_F(OpenDocuments, WithNoneSetAndNoLibreOfficeWriterTheMessageNamesTheSetting) {
  const auto document = dir / "Docs" / "Бележка 5.rtf";
  // A desktop handler alone opens nothing: it may have no program for RTF.
  WriteRecorder(dir / "bin" / "xdg-open");
  ScopedEnvironment path("PATH", (dir / "bin").string());
  EXPECT_FALSE(OpenInWordProcessor(nullptr, document, configured, store));
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{std::string("Няма програма, която да отвори\r\n"_cp) +
                                     cp1251::FromUtf8(document.string()) +
                                     std::string("\r\nИзберете я с \"Директория на WORD...\"\r\n"
                                                 "или инсталирайте LibreOffice Writer."_cp)});
  EXPECT_EQ(saves, 0);
}

TEST_F(OpenDocuments, AWordProcessorThatIsGoneIsChosenAgainOrNothingStarts) {
  const auto document = dir / "d.rtf";
  WriteRecorder(dir / "writer");
  configured = (dir / "gone" / "WinWord.exe").string();
  presenter.AnswerMessage(IDOK);
  presenter.AnswerOpen((dir / "writer").string());
  ASSERT_TRUE(OpenInWordProcessor(nullptr, document, configured, store));
  EXPECT_EQ(StartedWith(), document.string() + "\n");
  EXPECT_EQ(configured, (dir / "writer").string());
  EXPECT_EQ(saves, 1);

  // Nothing chosen, and no program anywhere: nothing starts.
  presenter.Clear();
  configured = (dir / "gone" / "WinWord.exe").string();
  presenter.AnswerMessage(IDCANCEL);
  EXPECT_FALSE(OpenInWordProcessor(nullptr, document, configured, store));
  ScopedEnvironment path("PATH", (dir / "bin").string());
  presenter.Clear();
  configured.clear();
  EXPECT_FALSE(OpenInWordProcessor(nullptr, document, configured, store));
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0],
            std::string("Няма програма, която да отвори\r\n"_cp) + document.string() +
                std::string("\r\nИзберете я с \"Директория на WORD...\"\r\n"
                            "или инсталирайте LibreOffice Writer."_cp));
}

TEST_F(OpenDocuments, TheHelpFileOpensWithTheDesktopsHandlerAndAMissingOneIsSaid) {
  const auto help = dir / "Salaries_Screenhelp.chm";
  ScopedEnvironment path("PATH", (dir / "bin").string());
  struct Case {
    bool file;
    bool handler;
    std::string message;  // UTF-8, the path standing for <path>
  };
  const std::vector<Case> cases{
      {false, true, "Файлът с помощната информация\r\n<path>\r\nне е открит."},
      {true, false, "Няма програма, която да отвори\r\n<path>"},
      {true, true, ""},
  };
  for (const auto& c : cases) {
    presenter.Clear();
    std::filesystem::remove(help);
    std::filesystem::remove(dir / "bin" / "xdg-open");
    if (c.file) WriteFileText(help, "help");
    if (c.handler) WriteRecorder(dir / "bin" / "xdg-open");
    EXPECT_EQ(ShowHelpFile(nullptr, help), c.message.empty());
    if (c.message.empty()) {
      EXPECT_TRUE(presenter.shown().empty());
      EXPECT_EQ(StartedWith(), help.string() + "\n");
    } else {
      std::string expected = cp1251::FromUtf8(c.message);
      expected.replace(expected.find("<path>"), 6, cp1251::FromUtf8(help.string()));
      EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{expected});
    }
  }
}

}  // namespace
