// Renames of the month-end backup's folders that fail, for tests.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "shared/zip/info_zip.h"

// While it lives, the renames of the backup's folders whose numbers (from 1)
// are listed fail with EIO; the others are made.
class FailingBackupRenames {
 public:
  explicit FailingBackupRenames(std::vector<int> failing) {
    Failing() = std::move(failing);
    Count() = 0;
    SetBackupRenameCall(Rename);
  }
  ~FailingBackupRenames() { SetBackupRenameCall(nullptr); }
  FailingBackupRenames(const FailingBackupRenames&) = delete;
  FailingBackupRenames& operator=(const FailingBackupRenames&) = delete;

 private:
  static std::vector<int>& Failing() {
    static std::vector<int> failing;
    return failing;
  }
  static int& Count() {
    static int count = 0;
    return count;
  }
  static int Rename(const char* from, const char* to) {
    const int n = ++Count();
    if (std::find(Failing().begin(), Failing().end(), n) != Failing().end()) {
      errno = EIO;
      return -1;
    }
    return std::rename(from, to);
  }
};
