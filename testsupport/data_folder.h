// A test's own program folder: a fresh temporary folder set as the program
// folder, with the file layer's retries cut short so that a file held by
// "another program", or its whole-folder work, fails fast.  Everything is put back afterwards.
#pragma once

#include <chrono>

#include "shared/core/files.h"
#include "testsupport/temp_dir.h"

class ScopedDataFolder {
 public:
  ScopedDataFolder() : savedRetry_(FileRetry()) {
    SetProgramFolder(dir_.path());
    FileRetry().total = std::chrono::milliseconds(150);
    FileRetry().workWait = std::chrono::milliseconds(150);
  }
  ~ScopedDataFolder() { FileRetry() = savedRetry_; }
  ScopedDataFolder(const ScopedDataFolder&) = delete;
  ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }

 private:
  TempDir dir_;
  FileRetryTimings savedRetry_;
};
