#pragma once
// Waits, in tests, for the file system's own time to pass a file's last
// change, as the file layer sees that time (FileSystemTimeNs).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "shared/core/files.h"

inline FileStamp StampOfPath(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return StampOfStat(st);
}

// Gives files a new time through a file of its own beside the thing until
// this program has seen the file system's clock go past the thing's last
// change by more than its steps: what was read of it after that is kept.
inline void PassFileSystemTime(const std::filesystem::path& thing) {
  const std::filesystem::path clock = thing.parent_path() / "clock.tmp";
  const FileHandle file = CreateNewFile(clock);
  ASSERT_TRUE(file);
  const FileStamp stamp = StampOfPath(thing);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!StampSettled(stamp, FileSystemTimeNs(stamp.device))) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp);
    ASSERT_TRUE(MarkFileChanged(file, 0));
    ASSERT_TRUE(StampOf(file));
  }
}
