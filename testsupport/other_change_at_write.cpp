/*
 * Runs the given change once, inside the first retry pause of a blocked write, after the child
 * holding the file has been waited for.
 */
#include "testsupport/other_change_at_write.h"

#include <string>
#include <utility>
#include <vector>

OtherChangeAtWrite::OtherChangeAtWrite(const std::filesystem::path& file,
                                       std::function<void()> change)
    : holder_(std::make_unique<ChildProcess>(
          std::vector<std::string>{DataWriterProgram().string(), "hold-read", file.string()})),
      change_(std::move(change)),
      retries_([this](std::chrono::milliseconds) {
        // Set before the change runs, so a pause during the change itself returns at once.
        if (made_ || !holder_) return;
        made_ = true;
        holder_->Wait();
        holder_.reset();
        change_();
      }) {
  // Waits for the child's report, so the test's write cannot come before the lock.
  held_ = holder_->ReadLine() == "held";
}

OtherChangeAtWrite::~OtherChangeAtWrite() = default;
