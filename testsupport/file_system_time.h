#pragma once
// The file system's own time in tests, as the file layer sees it through its
// probe (FileSystemTimeNs): waited for to pass a file's last change, or held
// where it stands.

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

// Probes the file system's clock until it has gone past the thing's last
// change: what is read of it after that is kept.  A clock held (below) is
// moved on to that time.
inline void PassFileSystemTime(const std::filesystem::path& thing) {
  const FileStamp stamp = StampOfPath(thing);
  const std::filesystem::path folder = thing.parent_path();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::int64_t now = 0;
  while ((now = ProbeFileSystemTime(folder)) <= stamp.changedNs)
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << thing;
  if (FileSystemTimeHeld() != 0) HoldFileSystemTime(now);
}

// For its life the file system's clock, as the file layer's probes see it,
// stands where it stood when the object was made (as that of a file system
// keeping times in coarse steps does for a while): nothing changed since is
// kept past its round until PassFileSystemTime moves the clock on.
class StandingFileSystemClock {
 public:
  explicit StandingFileSystemClock(const std::filesystem::path& folder) {
    const std::int64_t now = ProbeFileSystemTime(folder);
    EXPECT_NE(now, 0) << folder;
    HoldFileSystemTime(now);
  }
  ~StandingFileSystemClock() { HoldFileSystemTime(0); }
  StandingFileSystemClock(const StandingFileSystemClock&) = delete;
  StandingFileSystemClock& operator=(const StandingFileSystemClock&) = delete;
};

// For its life the file system keeps times, as the file layer sees them (its
// stamps and its probes), in steps of an hour around the time the object
// was made, or from the given time on: a change made meanwhile leaves a
// file's times as they were, as one made in the same tick of a coarse clock
// does.  Without `modificationTimes` only its own times are coarse: the
// modification times a writer sets are kept exactly, and a write's own
// modification time is the system's.
class CoarseFileSystemTimes {
 public:
  explicit CoarseFileSystemTimes(std::int64_t originNs = 0, bool modificationTimes = true) {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    SetFileSystemTimeStep(std::chrono::hours(1),
                          originNs != 0 ? originNs : (now - std::chrono::minutes(30)).count(),
                          modificationTimes);
  }
  ~CoarseFileSystemTimes() { SetFileSystemTimeStep({}); }
  CoarseFileSystemTimes(const CoarseFileSystemTimes&) = delete;
  CoarseFileSystemTimes& operator=(const CoarseFileSystemTimes&) = delete;
};

// For its life no probe of the file system's time can be made, as in a
// folder this program may not write: FileSystemTimeNs gives 0.
class NoProbeFiles {
 public:
  NoProbeFiles() { RefuseProbeFiles(true); }
  ~NoProbeFiles() { RefuseProbeFiles(false); }
  NoProbeFiles(const NoProbeFiles&) = delete;
  NoProbeFiles& operator=(const NoProbeFiles&) = delete;
};

// Moves the clock TimeStepPassedSince reads past the coarsest step of a
// file system's clock (and the hour of CoarseFileSystemTimes), as if that
// long had passed.
inline void PassTimeStep() {
  AdvanceTimeStepClock(std::chrono::hours(2));
}
