// Opens of the file layer that fail where a test chooses.  While a
// FailingOpens lives, every open and every new temporary file of the layer
// first asks the test's rule, with the path (the name pattern for a
// temporary file) and the open flags: a non-zero errno fails that attempt
// with it, 0 lets the system's call run.  The rule may be asked on any
// thread.
#pragma once

#include <fcntl.h>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "shared/core/files.h"

class FailingOpens {
 public:
  using Rule = std::function<int(const fs::path& path, int flags)>;

  explicit FailingOpens(Rule rule) { SetFileSystemCalls(std::make_shared<Calls>(std::move(rule))); }
  ~FailingOpens() { SetFileSystemCalls(nullptr); }
  FailingOpens(const FailingOpens&) = delete;
  FailingOpens& operator=(const FailingOpens&) = delete;

 private:
  class Calls : public FileSystemCalls {
   public:
    explicit Calls(Rule rule) : rule_(std::move(rule)) {}
    int Open(const fs::path& path, int flags, mode_t mode) override {
      if (const int error = rule_(path, flags); error != 0) return Failed(error);
      return FileSystemCalls::Open(path, flags, mode);
    }
    int CreateUnique(std::string& templ, int suffixLength) override {
      if (const int error = rule_(templ, O_RDWR | O_CREAT | O_EXCL); error != 0)
        return Failed(error);
      return FileSystemCalls::CreateUnique(templ, suffixLength);
    }

   private:
    static int Failed(int error) {
      errno = error;
      return -1;
    }
    Rule rule_;
  };
};
