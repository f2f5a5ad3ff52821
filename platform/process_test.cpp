/*
 * Checks the starting of programs against real shells and small scripts written into temporary
 * folders: how arguments arrive, which failures are told apart, how xdg-open is found and what a
 * waited-for program gives back. SpawnDetached returns nothing to wait on, so those tests read the
 * child's output from a named pipe until it closes. RunProgramAndWait is tested with an ordinary
 * file, as the child has ended by the time it returns.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "testsupport/other_process.h"
#include "testsupport/program_starts.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

TEST(Process, ArgumentsArriveWholeAndUnquoted) {
  TempDir dir;
  const auto out = dir / "out.txt";
  // The shell here is only the program under test's stand-in: it writes its
  // arguments one per line.
  const std::vector<std::string> args{
      "-c", "printf '%s\\n' \"$@\" > \"$0\"", out.string(), "a b", "\"q\";rm -rf x", ""};
  // The pipe must exist before the start, or the shell's redirection would create an ordinary
  // file.
  MakeNamedPipe(out);
  const RealProgramStarts real;
  ASSERT_TRUE(SpawnDetached("/bin/sh", args));
  EXPECT_EQ(ReadPipeUntilClosed(out), "a b\n\"q\";rm -rf x\n\n");
}

// In a test, SpawnDetached starts a stand-in the test wrote into its own
// folder and only records any other program, as the starter the test
// programs install does.
TEST(Process, TestsStartOnlyTheirOwnStandIns) {
  TempDir dir;
  const auto out = dir / "out.txt";
  // The script writes to its first argument and prints all of them, so the path itself is the
  // first line expected.
  WriteFileText(dir / "stand-in", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$1\"\n");
  std::filesystem::permissions(dir / "stand-in", std::filesystem::perms::owner_all);
  (void)TakeRecordedStarts();
  MakeNamedPipe(out);
  const std::vector<std::string> args{out.string(), "a b"};
  ASSERT_TRUE(SpawnDetached(dir / "stand-in", args));
  EXPECT_EQ(ReadPipeUntilClosed(out), out.string() + "\na b\n");

  // A program outside the tests' folders is recorded, not started.
  const std::vector<std::string> shell{"-c", "echo started > \"$0\"", out.string()};
  // True although nothing runs: the starter reports a recorded program as started.
  ASSERT_TRUE(SpawnDetached("/bin/sh", shell));
  const std::vector<ProgramStart> recorded = TakeRecordedStarts();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].program, "/bin/sh");
  EXPECT_EQ(recorded[0].args, shell);
  EXPECT_FALSE(SpawnDetached("/nonexistent/program", {}));
  EXPECT_EQ(errno, ENOENT);
  // The shell's record was taken above, and a start that failed leaves none.
  EXPECT_TRUE(TakeRecordedStarts().empty());
  EXPECT_TRUE(InTestFolder(dir / "stand-in"));
  EXPECT_FALSE(InTestFolder("/bin/sh"));
  // This names a file beside the temporary folder, though the path begins with that folder;
  // comparing the beginnings alone would accept it.
  EXPECT_FALSE(InTestFolder(dir / ".." / "stand-in"));
}

TEST(Process, MissingProgramFails) {
  // The empty path is refused before the starter is asked; the missing program below gets as far
  // as the starter.
  EXPECT_FALSE(SpawnDetached("", {}));
  EXPECT_FALSE(SpawnDetached("/nonexistent/program", {}));
}

TEST(Process, AProgramThatCannotStartIsToldApart) {
  TempDir dir;
  namespace fs = std::filesystem;
  WriteFileText(dir / "program", "#!/bin/sh\n");
  fs::permissions(dir / "program", fs::perms::owner_all);
  WriteFileText(dir / "text", "not a program");
  // With no execute bit for anyone, access() refuses X_OK even to root.
  fs::permissions(dir / "text", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(dir / "folder");
  EXPECT_EQ(ProgramStartProblem(dir / "program"), 0);
  EXPECT_EQ(ProgramStartProblem(dir / "missing"), ENOENT);
  EXPECT_EQ(ProgramStartProblem(""), ENOENT);
  EXPECT_EQ(ProgramStartProblem(dir / "text"), EACCES);
  EXPECT_EQ(ProgramStartProblem(dir / "folder"), EACCES);
}

TEST(Process, TheDesktopHandlerOpensTheFile) {
  TempDir dir;
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::create_directories(dir / "empty");
  std::filesystem::create_directories(dir / "noexec");
  const auto out = dir / "opened.txt";
  WriteFileText(dir / "noexec" / "xdg-open", "not a program");
  WriteFileText(dir / "bin" / "xdg-open",
                "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.string() + "'\n");
  std::filesystem::permissions(dir / "bin" / "xdg-open", std::filesystem::perms::owner_all);

  {
    // The search meets a folder without the program, an empty entry and a file that may not be
    // executed, and must pass over all three.
    ScopedEnvironment path("PATH", (dir / "empty").string() + "::" + (dir / "noexec").string());
    EXPECT_TRUE(FindProgramOnPath("xdg-open").empty());
    EXPECT_FALSE(OpenWithDesktopHandler(dir / "report.csv"));
  }
  // The file that may not be executed comes first, so the search has to go on to the next folder.
  ScopedEnvironment path("PATH", (dir / "noexec").string() + ":" + (dir / "bin").string());
  EXPECT_EQ(FindProgramOnPath("xdg-open"), dir / "bin" / "xdg-open");
  MakeNamedPipe(out);
  // The file need not exist: the script only prints the argument it was given.
  ASSERT_TRUE(OpenWithDesktopHandler(dir / "a b;c.csv"));
  EXPECT_EQ(ReadPipeUntilClosed(out), (dir / "a b;c.csv").string() + "\n");
}

TEST(Process, AProgramWaitedForGivesItsExitCode) {
  TempDir dir;
  const auto out = dir / "out.txt";
  int turns = 0;
  const std::vector<std::string> args{"-c", "printf '%s\\n' \"$1\" > \"$0\"; exit 3", out.string(),
                                      "a b;c"};
  // /bin/sh really runs here, as this call does not go through the installed starter. The script's
  // $0 is the output path and $1 the text.
  EXPECT_EQ(RunProgramAndWait("/bin/sh", args, [&] { ++turns; }), 3);
  // The program has ended and written its output when the wait returns.
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "a b;c");
  EXPECT_GE(turns, 1);
  // An empty whileWaiting is allowed.
  EXPECT_EQ(RunProgramAndWait("/bin/true", {}, nullptr), 0);
}

TEST(Process, AProgramWaitedForThatCannotStartOrIsKilledGivesNothing) {
  EXPECT_EQ(RunProgramAndWait("", {}, nullptr), std::nullopt);
  EXPECT_EQ(RunProgramAndWait("/nonexistent/program", {}, nullptr), std::nullopt);
  // $$ is the shell's own process number, so it ends by signal 9 and not by an exit.
  const std::vector<std::string> args{"-c", "kill -9 $$"};
  EXPECT_EQ(RunProgramAndWait("/bin/sh", args, nullptr), std::nullopt);
}
