// Another program's change that comes between a read of this program and
// its write: another program holds the file with a reader's lock, so that
// this program's next write of it waits (its read goes on); while the write
// waits, the other program lets go and the test's change of another program
// is made; then the write goes on.  No sleeping: the wait is the file
// layer's retry loop, whose pause the test takes over (TestFileRetries).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "testsupport/child_process.h"
#include "testsupport/file_retries.h"

class OtherChangeAtWrite {
 public:
  OtherChangeAtWrite(const std::filesystem::path& file, std::function<void()> change);
  ~OtherChangeAtWrite();
  OtherChangeAtWrite(const OtherChangeAtWrite&) = delete;
  OtherChangeAtWrite& operator=(const OtherChangeAtWrite&) = delete;

  // Whether the holder took the file.
  bool Held() const { return held_; }
  // Whether a write waited and the change was made.
  bool Made() const { return made_; }

 private:
  std::unique_ptr<ChildProcess> holder_;
  std::function<void()> change_;
  bool held_ = false;
  bool made_ = false;
  TestFileRetries retries_;
};
