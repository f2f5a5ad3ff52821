#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "testsupport/temp_dir.h"

TEST(Process, ArgumentsArriveWholeAndUnquoted) {
  TempDir dir;
  const auto out = dir / "out.txt";
  // The shell here is only the program under test's stand-in: it writes its
  // arguments one per line.
  const std::vector<std::string> args{"-c", "printf '%s\\n' \"$@\" > \"$0\"", out.string(), "a b", "\"q\";rm -rf x",
                                      ""};
  ASSERT_TRUE(SpawnDetached("/bin/sh", args));
  for (int i = 0; i < 200 && ReadFileText(out).find("rm") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadFileText(out), "a b\n\"q\";rm -rf x\n\n");
}

TEST(Process, MissingProgramFails) {
  EXPECT_FALSE(SpawnDetached("", {}));
  EXPECT_FALSE(SpawnDetached("/nonexistent/program", {}));
}
