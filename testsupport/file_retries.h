// The retry loops of the file layer for one test: instead of sleeping, a
// loop runs the test's step (none by default) for each wait, and gives up
// when the waits it asked for add up to the retry time.  So a test sees a
// loop give up at once, or acts while the loop waits, without sleeping.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "shared/core/files.h"

class TestFileRetries {
 public:
  explicit TestFileRetries(std::function<void(std::chrono::milliseconds)> step = {})
      : saved_(FileRetry()) {
    FileRetry().pause = [step = std::move(step)](std::chrono::milliseconds wait) {
      if (step) step(wait);
    };
  }
  ~TestFileRetries() { FileRetry() = saved_; }
  TestFileRetries(const TestFileRetries&) = delete;
  TestFileRetries& operator=(const TestFileRetries&) = delete;

 private:
  FileRetryTimings saved_;
};
