// Renames of the month-end backup's folders that fail, and a backup cut off
// between its renames, for tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shared/core/files.h"
#include "shared/zip/info_zip.h"

// While it lives, the renames of the backup's folders that the rule picks
// fail with EIO; the others are made.
class FailingBackupRenames {
 public:
  // The rule is given the number of the rename (from 1) and its two paths.
  using Rule = std::function<bool(int n, const std::filesystem::path& from,
                                  const std::filesystem::path& to)>;

  explicit FailingBackupRenames(Rule rule) {
    TheRule() = std::move(rule);
    Count() = 0;
    SetBackupRenameCall(Rename);
  }
  // The renames of these numbers fail.
  explicit FailingBackupRenames(std::vector<int> failing)
      : FailingBackupRenames([failing = std::move(failing)](int n, const auto&, const auto&) {
          return std::find(failing.begin(), failing.end(), n) != failing.end();
        }) {}
  ~FailingBackupRenames() {
    SetBackupRenameCall(nullptr);
    TheRule() = nullptr;
  }
  FailingBackupRenames(const FailingBackupRenames&) = delete;
  FailingBackupRenames& operator=(const FailingBackupRenames&) = delete;

  // Every rename into the Backup folder fails: the new set cannot be moved
  // in, nor the old one put back.
  static FailingBackupRenames IntoBackup() {
    return FailingBackupRenames(
        [](int, const auto&, const std::filesystem::path& to) { return to.filename() == "Backup"; });
  }

 private:
  static Rule& TheRule() {
    static Rule rule;
    return rule;
  }
  static int& Count() {
    static int count = 0;
    return count;
  }
  static int Rename(const char* from, const char* to) {
    if (TheRule()(++Count(), from, to)) {
      errno = EIO;
      return -1;
    }
    return std::rename(from, to);
  }
};

// The month-end backup of the program folder made, then left as a backup
// cut off between its renames leaves it: the old set aside in
// ".backup-old-Ab12Cd", a new one half made beside it, no Backup folder.
// The old set's Data.zip.
inline std::string CutOffBackupBetweenItsRenames() {
  const std::filesystem::path folder = GetProgramFolder();
  EXPECT_TRUE(BackupDataFiles(2025).ok);
  const std::string old = ReadFileText(folder / "Backup/Data.zip");
  std::filesystem::rename(folder / "Backup", folder / ".backup-old-Ab12Cd");
  std::filesystem::create_directories(folder / ".backup-new-Ef34Gh");
  WriteFileText(folder / ".backup-new-Ef34Gh/Data.zip", "PK half made");
  return old;
}
