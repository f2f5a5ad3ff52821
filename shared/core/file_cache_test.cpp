#include "shared/core/file_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>

#include "shared/core/files.h"
#include "testsupport/file_system_time.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const FileBytes& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

// Another program's change: the file rewritten where it lies (the same
// inode), its modification time set explicitly.
void RewriteInPlace(const fs::path& path, std::string_view text, fs::file_time_type time) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    ASSERT_TRUE(out);
    out << text;
  }
  fs::last_write_time(path, time);
}

// Sets the folder's or file's access and modification times back, as
// touch, cp -p, tar or rsync -t may; its change time becomes now.
void SetTimesBack(const fs::path& path, std::chrono::seconds by) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const struct timespec back {now.tv_sec - by.count(), now.tv_nsec};
  const struct timespec times[2] = {back, back};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class FileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ForgetCachedFiles(); }
  void TearDown() override {
    EndFileCheckRound();
    ForgetCachedFiles();
  }
  TempDir dir_;
  // Nothing changed in a test is kept past its round until the test lets
  // the file system's time pass the change.
  StandingFileSystemClock clock_{dir_.path()};
};

// What a loader reads, for the cases that hold for both.
struct Loader {
  const char* name;
  FileBytes (*load)(const fs::path& folder, std::string_view name);
};
const Loader kLoaders[] = {
    {"LoadFileCached",
     [](const fs::path& folder, std::string_view name) {
       return LoadFileCached(folder / std::string(name));
     }},
    {"LoadFolderFileCached", LoadFolderFileCached},
};

TEST_F(FileCacheTest, AFileChangedByAnotherProgramIsReadAgainInTheNextRound) {
  for (const Loader& loader : kLoaders) {
    SCOPED_TRACE(loader.name);
    ForgetCachedFiles();
    const fs::path path = dir_ / "000007.txt";
    WriteFileText(path, "one");
    const auto time = fs::last_write_time(path);
    BeginFileCheckRound();
    EXPECT_EQ(Text(loader.load(dir_.path(), "000007.txt")), "one");
    // The same size, the same inode, a time set explicitly (even back).
    RewriteInPlace(path, "two", time - std::chrono::seconds(5));
    EXPECT_EQ(Text(loader.load(dir_.path(), "000007.txt")), "one");  // checked once a round
    BeginFileCheckRound();
    EXPECT_EQ(Text(loader.load(dir_.path(), "000007.txt")), "two");
    // Removed and made again by another program.
    fs::remove(path);
    BeginFileCheckRound();
    EXPECT_EQ(Text(loader.load(dir_.path(), "000007.txt")), "<none>");
    WriteFileText(path, "three");
    BeginFileCheckRound();
    EXPECT_EQ(Text(loader.load(dir_.path(), "000007.txt")), "three");
    EndFileCheckRound();
  }
}

TEST_F(FileCacheTest, OutsideARoundEveryReadChecksTheFile) {
  for (const Loader& loader : kLoaders) {
    SCOPED_TRACE(loader.name);
    const fs::path path = dir_ / "a.cfg";
    WriteFileText(path, "one");
    const auto time = fs::last_write_time(path);
    EXPECT_EQ(Text(loader.load(dir_.path(), "a.cfg")), "one");
    RewriteInPlace(path, "second", time);  // only its size tells
    EXPECT_EQ(Text(loader.load(dir_.path(), "a.cfg")), "second");
  }
}

TEST_F(FileCacheTest, ThisProcesssWritesAreSeenAtOnceInsideARound) {
  for (const Loader& loader : kLoaders) {
    SCOPED_TRACE(loader.name);
    ForgetCachedFiles();
    const fs::path path = dir_ / "kept.dat";
    const auto load = [&] { return Text(loader.load(dir_.path(), "kept.dat")); };
    const FileCheckRound round;
    EXPECT_EQ(load(), "<none>");
    ASSERT_TRUE(WriteFileAtomic(path, std::string_view("made")));
    EXPECT_EQ(load(), "made");
    EXPECT_EQ(load(), "made");  // found again by its name
    {
      const FileHandle file = OpenFileForWriting(path);
      ASSERT_TRUE(WriteFileAt(file, 0, Bytes("mode")));
    }
    EXPECT_EQ(load(), "mode");
    ASSERT_TRUE(WriteWholeFile(path, std::string_view("whole")));
    EXPECT_EQ(load(), "whole");
    ASSERT_TRUE(DeleteFileRetry(path));
    EXPECT_EQ(load(), "<none>");
  }
}

TEST_F(FileCacheTest, AFileNameIsSearchedOnceARoundAndAgainAfterARename) {
  WriteFileText(dir_ / "STAFF.DAT", "x");
  const FileCheckRound round;
  EXPECT_EQ(FindDataFile(dir_.path(), "Staff.dat"), dir_ / "STAFF.DAT");
  ASSERT_TRUE(MoveFileReplacing(dir_ / "STAFF.DAT", dir_ / "staff.dat"));
  EXPECT_EQ(FindDataFile(dir_.path(), "Staff.dat"), dir_ / "staff.dat");
}

// A folder of many month archives, asked for names it does not hold, as
// the calculation asks for the archive of each month before it: its names
// are read once while it stays as it was, and a name another program makes
// in it is found at once.
TEST_F(FileCacheTest, AFolderIsListedOnceWhileItsNamesStay) {
  const fs::path archives = dir_ / "Archives";
  fs::create_directories(archives);
  for (int month = 1; month <= 12; ++month)
    WriteFileText(archives / ("P_" + std::to_string(month + 10) + "_24.DAT"), "x");
  const auto settled = fs::file_time_type::clock::now() - std::chrono::seconds(10);
  PassFileSystemTime(archives);
  const std::uint64_t listings = FolderListingCount();
  for (int round = 0; round < 3; ++round) {
    const FileCheckRound check;
    EXPECT_EQ(FindDataFile(archives, "P_02_25.dat"), archives / "P_02_25.dat");
    EXPECT_EQ(FindDataFile(archives, "P_12_24.dat"), archives / "P_12_24.DAT");
    // This process's writes elsewhere leave the folder's names as they were.
    ASSERT_TRUE(WriteFileAtomic(dir_ / "Payroll.dat", std::string_view("p")));
  }
  EXPECT_EQ(FolderListingCount(), listings + 1);

  // Made by another program, its time then set back as well: the folder's
  // change time still tells.
  WriteFileText(archives / "p_02_25.DAT", "y");
  fs::last_write_time(archives, settled);
  EXPECT_EQ(FindDataFile(archives, "P_02_25.dat"), archives / "p_02_25.DAT");
  fs::remove(archives / "p_02_25.DAT");
  EXPECT_EQ(FindDataFile(archives, "P_02_25.dat"), archives / "P_02_25.dat");
  // A folder whose time says it may change while it is listed is listed at
  // every search.
  fs::last_write_time(archives, fs::file_time_type::clock::now() + std::chrono::hours(1));
  const std::uint64_t before = FolderListingCount();
  EXPECT_EQ(FindDataFile(archives, "P_12_24.dat"), archives / "P_12_24.DAT");
  EXPECT_EQ(FindDataFile(archives, "P_12_24.dat"), archives / "P_12_24.DAT");
  EXPECT_EQ(FolderListingCount(), before + 2);
}

// A folder shared with another machine: its times are the file system's,
// which may lag this machine's clock, and its modification time may have
// been set back.  A name made in it in the same tick of the file system's
// clock as the folder's last change may leave the folder's times as they
// were, so its names are kept only once this program has seen the file
// system's own time pass that change.  A change time seen ahead of that
// time (a file changed before the clock was set back, or on a server whose
// clock runs ahead) tells nothing of it.
TEST_F(FileCacheTest, AFoldersNamesAreKeptOnlyAfterTheFileSystemsTimePassedItsChange) {
  struct Case {
    const char* folder;
    std::chrono::hours clockAhead;
    bool timesSetBack;
    bool changeTimeAhead = false;
  };
  const Case cases[] = {
      {"ClockAhead", std::chrono::hours(1), false},
      {"TimesSetBack", std::chrono::hours(0), true},
      {"Both", std::chrono::hours(1), true},
      {"ChangeTimeAhead", std::chrono::hours(0), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ForgetCachedFiles();
    SetFileClockOffset(c.clockAhead);
    const fs::path archives = dir_ / c.folder;
    fs::create_directories(archives);
    ASSERT_TRUE(WriteFileAtomic(archives / "P_01_25.DAT", std::string_view("p")));
    if (c.timesSetBack) SetTimesBack(archives, std::chrono::hours(2));
    if (c.changeTimeAhead) {
      struct stat ahead {};
      ASSERT_EQ(::stat((archives / "P_01_25.DAT").c_str(), &ahead), 0);
      ahead.st_ctim.tv_sec += 3600;
      (void)StampOfStat(ahead);
    }

    const std::uint64_t listings = FolderListingCount();
    for (int look = 0; look < 2; ++look)
      EXPECT_EQ(FindDataFile(archives, "s_01_25.dat"), archives / "s_01_25.dat");
    EXPECT_EQ(FolderListingCount(), listings + 2);

    PassFileSystemTime(archives);
    for (int look = 0; look < 2; ++look)
      EXPECT_EQ(FindDataFile(archives, "s_01_25.dat"), archives / "s_01_25.dat");
    EXPECT_EQ(FolderListingCount(), listings + 3);
    // Made by another machine: the folder's change time moved.
    WriteFileText(archives / "S_01_25.DAT", "s");
    EXPECT_EQ(FindDataFile(archives, "s_01_25.dat"), archives / "S_01_25.DAT");
  }
  SetFileClockOffset({});
}

// Bytes read so soon after the file's last change that another change in
// the same tick could leave its stamp as it was serve their round only:
// the next round reads the file again until the file system's time has
// passed the change.
TEST_F(FileCacheTest, AFileReadSoonAfterItsChangeIsReadAgainInTheNextRound) {
  for (const Loader& loader : kLoaders) {
    SCOPED_TRACE(loader.name);
    ForgetCachedFiles();
    const fs::path path = dir_ / "000009.txt";
    WriteFileText(path, "one");
    SetTimesBack(path, std::chrono::hours(1));
    const auto load = [&] {
      BeginFileCheckRound();
      return loader.load(dir_.path(), "000009.txt");
    };
    const FileBytes first = load();
    EXPECT_EQ(Text(first), "one");
    EXPECT_EQ(loader.load(dir_.path(), "000009.txt"), first);  // its round
    const FileBytes again = load();
    EXPECT_EQ(Text(again), "one");
    EXPECT_NE(again, first);

    PassFileSystemTime(path);
    const FileBytes settled = load();
    EXPECT_EQ(load(), settled);
    EXPECT_EQ(load(), settled);
    EndFileCheckRound();
  }
}

TEST_F(FileCacheTest, ARoundOpenOnTheThreadGoesOnInAnInnerScope) {
  EXPECT_EQ(CurrentFileCheckRound(), 0u);
  {
    const FileCheckRound outer;
    const std::uint64_t round = CurrentFileCheckRound();
    EXPECT_NE(round, 0u);
    {
      const FileCheckRound inner;
      EXPECT_EQ(CurrentFileCheckRound(), round);
    }
    EXPECT_EQ(CurrentFileCheckRound(), round);
  }
  EXPECT_EQ(CurrentFileCheckRound(), 0u);
}

}  // namespace
