#include "shared/core/folder_work.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/codepage.h"
#include "platform/process.h"
#include "shared/core/file_swap.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"
#include "testsupport/child_process.h"
#include "testsupport/file_retries.h"
#include "testsupport/file_system_time.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A data folder of its own, with the file layer's waits cut short.
class FolderWorkTest : public ::testing::Test {
 protected:
  FolderWorkTest() { SetProgramFolder(dir_.path()); }
  ~FolderWorkTest() override { SetProgramFolder({}); }

  bool Write(std::string_view text) { return WriteFileAtomic(dir_ / "Staff.dat", text); }
  std::string Held(std::string_view name) {
    return "failed: " + cp1251::ToUtf8(FileErrorText(FolderAtWorkError(name)));
  }

  TempDir dir_;
  TestFileRetries retries_;
};

}  // namespace

// Another program's whole-folder work: a write of the folder waits for it,
// is then refused and says which work stopped it; once the work is over the
// write is made.  Files outside the folder are written meanwhile.
TEST_F(FolderWorkTest, AWriteMeetingAnotherProgramsWorkIsRefusedWithItsName) {
  TempDir outside;
  struct Case {
    std::string_view work;
    const char* told;
  };
  for (const Case& c : {Case{kMonthCloseJournal, "месецът се приключва от друга програма"},
                        Case{kRestoreJournal, "данните се разархивират от друга програма"},
                        Case{kEuroConversionJournal, "данните се превалутират от друга програма"},
                        Case{kBackupWork, "данните се архивират от друга програма"}}) {
    SCOPED_TRACE(c.work);
    ASSERT_TRUE(Write("before"));
    ChildProcess other({DataWriterProgram().string(), "hold-folder-work", dir_.path().string(),
                        std::string(c.work)});
    ASSERT_EQ(other.ReadLine(), "held");
    ClearFileError();
    EXPECT_FALSE(Write("during"));
    EXPECT_EQ(LastFileError(), FolderAtWorkError(c.work));
    EXPECT_EQ(FileErrorText(LastFileError()), cp1251::FromUtf8(c.told));
    EXPECT_FALSE(DeleteFileRetry(dir_ / "Staff.dat"));
    EXPECT_EQ(ReadFileText(dir_ / "Staff.dat"), "before");
    EXPECT_TRUE(WriteFileAtomic(outside / "Report.txt", std::string_view("x")));
    ASSERT_TRUE(other.Send("release"));
    ASSERT_EQ(other.ReadLine(), "released");
    EXPECT_TRUE(Write("after"));
    EXPECT_EQ(ReadFileText(dir_ / "Staff.dat"), "after");
  }
}

// Whole-folder work that meets another is refused at once, without waiting;
// one that meets a write under way waits for it, and no write begins while
// it waits.
TEST_F(FolderWorkTest, WorkIsRefusedByWorkAndWaitsForTheWritesUnderWay) {
  {
    int waits = 0;
    const TestFileRetries counted([&](auto) { ++waits; });
    ChildProcess other({DataWriterProgram().string(), "hold-folder-work", dir_.path().string(),
                        std::string(kRestoreJournal)});
    ASSERT_EQ(other.ReadLine(), "held");
    ClearFileError();
    EXPECT_FALSE(FolderWork::Take(dir_.path(), kMonthCloseJournal));
    EXPECT_EQ(LastFileError(), FolderAtWorkError(kRestoreJournal));
    EXPECT_EQ(FolderWorkText(LastFileError()),
              "Данните се разархивират от друга програма."_cp.view());
    EXPECT_EQ(waits, 0);
    EXPECT_TRUE(FolderWorkUnderWay(dir_.path()));
  }
  EXPECT_FALSE(FolderWorkUnderWay(dir_.path()));

  const ScopedEnvironment quick("DATA_WRITER_RETRY_MS", "50");
  ChildProcess writer({DataWriterProgram().string(), "hold-folder-write", dir_.path().string()});
  ASSERT_EQ(writer.ReadLine(), "held");
  std::string newWrite;
  int waits = 0;
  const TestFileRetries whileWaiting([&](auto) {
    if (++waits > 1) return;
    // The work waits for the write under way: a new write is kept out.
    ChildProcess second({DataWriterProgram().string(), "hold-folder-write", dir_.path().string()});
    newWrite = second.ReadLine().value_or("");
    // The write under way ends.
    ASSERT_TRUE(writer.Send("release"));
    ASSERT_EQ(writer.ReadLine(), "released");
  });
  FolderWork work = FolderWork::Take(dir_.path(), kMonthCloseJournal);
  EXPECT_TRUE(work);
  EXPECT_EQ(waits, 1);
  // Kept out while the work only waits (it may yet fail), the write says so,
  // not that the work is under way.
  EXPECT_EQ(newWrite, "failed: " + cp1251::ToUtf8(FileErrorText(kFolderWorkWaitingError)));
  EXPECT_EQ(FolderWorkText(kFolderWorkWaitingError),
            "Друга програма чака да завършат записите в данните, за да започне работа по тях."_cp
                .view());
  // Begun, the work is named.
  ChildProcess third({DataWriterProgram().string(), "hold-folder-write", dir_.path().string()});
  EXPECT_EQ(third.ReadLine(), Held(kMonthCloseJournal));
  // The thread that holds the work writes the folder.
  EXPECT_TRUE(Write("the work's"));
}

// The lock file: made again when it is missing; one that is no plain file
// stops writes and work alike and is named as the cause.
TEST_F(FolderWorkTest, ALockFileThatIsNoPlainFileIsNamedAndAMissingOneIsMadeAgain) {
  const fs::path lock = FolderLockPath(dir_.path());
  EXPECT_EQ(lock, dir_ / ".DataFolder.lock");
  ASSERT_TRUE(Write("one"));
  ASSERT_TRUE(fs::is_regular_file(lock));
  ASSERT_TRUE(fs::remove(lock));
  ASSERT_TRUE(Write("two"));
  EXPECT_TRUE(fs::is_regular_file(lock));

  TempDir elsewhere;
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "a folder");
    fs::remove(lock);
    if (link)
      fs::create_symlink(elsewhere / "target", lock);
    else
      fs::create_directory(lock);
    ClearFileError();
    EXPECT_FALSE(Write("three"));
    EXPECT_EQ(LastFileError(), kFolderLockFileError);
    EXPECT_EQ(LastFailedLockFile(), lock);
    EXPECT_EQ(FileErrorText(LastFileError()), "заключващият файл не е обикновен файл"_cp.view());
    EXPECT_FALSE(FolderWork::Take(dir_.path(), kMonthCloseJournal));
    EXPECT_EQ(LastFailedLockFile(), lock);
    EXPECT_EQ(FolderWorkRefusalText(dir_.path(), LastFileError()),
              cp1251::FromUtf8(lock.string()) + ": " + FileErrorText(kFolderLockFileError));
    // A work lock of its own kind in the same state is named too.
    fs::remove(dir_ / ".Journal.lock");
    fs::create_directory(dir_ / ".Journal.lock");
    EXPECT_FALSE(WorkLock::Take(dir_.path(), "Journal"));
    EXPECT_EQ(LastFileError(), kFolderLockFileError);
    EXPECT_EQ(LastFailedLockFile(), dir_ / ".Journal.lock");
    fs::remove(dir_ / ".Journal.lock");
    EXPECT_FALSE(fs::exists(elsewhere / "target"));
    fs::remove(lock);
  }
  EXPECT_EQ(ReadFileText(dir_ / "Staff.dat"), "two");
}

// The lock file taken away from under the work that holds it: the work's
// next write makes it again, and another program's work is still refused.
TEST_F(FolderWorkTest, TheLockFileTakenAwayFromUnderTheWorkIsMadeAgain) {
  FolderWork work = FolderWork::Take(dir_.path(), kMonthCloseJournal);
  ASSERT_TRUE(work);
  ASSERT_TRUE(fs::remove(FolderLockPath(dir_.path())));
  EXPECT_TRUE(Write("the work's"));
  EXPECT_TRUE(fs::exists(FolderLockPath(dir_.path())));
  ChildProcess other({DataWriterProgram().string(), "hold-folder-work", dir_.path().string(),
                      std::string(kRestoreJournal)});
  EXPECT_EQ(other.ReadLine(), Held(kMonthCloseJournal));
}

// The descriptors of this process open on the file at the path.
int OpenDescriptorsOn(const fs::path& path) {
  struct stat wanted {};
  if (::stat(path.c_str(), &wanted) != 0) return 0;
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0 && st.st_dev == wanted.st_dev &&
        st.st_ino == wanted.st_ino)
      ++count;
  }
  return count;
}

// A thread's writes hold the folder through one description of the lock
// file, kept open from one write to the next: a hold only tests, takes and
// lets go its lock.  Another program's work is still seen at once.
TEST_F(FolderWorkTest, AThreadKeepsItsLockFileOpenFromOneWriteToTheNext) {
  const fs::path lock = FolderLockPath(dir_.path());
  ASSERT_TRUE(Write("one"));
  EXPECT_EQ(OpenDescriptorsOn(lock), 1);
  ASSERT_TRUE(Write("two"));
  EXPECT_EQ(OpenDescriptorsOn(lock), 1);
  ChildProcess other({DataWriterProgram().string(), "hold-folder-work", dir_.path().string(),
                      std::string(kMonthCloseJournal)});
  ASSERT_EQ(other.ReadLine(), "held");
  EXPECT_TRUE(FolderWorkUnderWay(dir_.path()));
  EXPECT_FALSE(Write("during"));
  EXPECT_EQ(LastFileError(), FolderAtWorkError(kMonthCloseJournal));
  ASSERT_TRUE(other.Send("release"));
  ASSERT_EQ(other.ReadLine(), "released");
  EXPECT_FALSE(FolderWorkUnderWay(dir_.path()));
  EXPECT_TRUE(Write("after"));
  EXPECT_EQ(ReadFileText(dir_ / "Staff.dat"), "after");
}

// Work cut off (a swap's journal left with its manifest, nobody at work on
// it) keeps every write out until it is put back.  A write looks for the
// journals again only when the lock file changed since it found none: the
// work's taking of the folder changes it, however long it lay unchanged.
TEST_F(FolderWorkTest, WritesAfterWorkCutOffAreRefusedUntilItIsPutBack) {
  ASSERT_TRUE(Write("before"));
  for (const std::string_view journal : {kMonthCloseJournal, kRestoreJournal}) {
    SCOPED_TRACE(journal);
    const fs::path lock = FolderLockPath(dir_.path());
    fs::last_write_time(lock, fs::last_write_time(lock) - std::chrono::seconds(10));
    ASSERT_TRUE(Write("before"));
    ASSERT_TRUE(Write("before"));
    {
      FileSwap swap(dir_.path(), std::string(journal));
      ASSERT_TRUE(swap.Begin());
      ASSERT_TRUE(swap.StageBytes("Staff.dat", Bytes("half")));
      ASSERT_TRUE(swap.Commit());
    }  // cut off: neither finished nor rolled back
    ASSERT_TRUE(FileSwap::Pending(dir_.path(), journal));
    ClearFileError();
    EXPECT_FALSE(Write("during"));
    EXPECT_EQ(LastFileError(), FolderUnfinishedError(journal));
    EXPECT_TRUE(IsFolderWorkError(LastFileError()));
    EXPECT_TRUE(FolderWorkUnderWay(dir_.path()));
    ASSERT_TRUE(FileSwap::RollBackPending(dir_.path(), journal));
    EXPECT_FALSE(FolderWorkUnderWay(dir_.path()));
    EXPECT_EQ(ReadFileText(dir_ / "Staff.dat"), "before");
    EXPECT_TRUE(Write("before"));
  }
}

// The journals are not looked for again while the lock file keeps the stamp
// it had when none was found, only once the file system's own time had gone
// past that stamp's change at that look: another machine's work that names
// itself in the same tick of the file system's clock may leave the stamp as
// it was.  Neither this machine's clock running ahead nor the lock file's
// times set back make an earlier look enough.
TEST_F(FolderWorkTest, AJournalIsLookedForAgainUntilTheFileSystemsTimePassedTheLockFile) {
  struct Case {
    const char* name;
    std::chrono::hours clockAhead;
    bool timesSetBack;
  };
  for (const Case& c : {Case{"ClockAhead", std::chrono::hours(1), false},
                        Case{"TimesSetBack", std::chrono::hours(0), true}}) {
    SCOPED_TRACE(c.name);
    const StandingFileSystemClock clock(dir_.path());
    SetFileClockOffset(c.clockAhead);
    ASSERT_TRUE(Write("before"));
    // The lock file's change time is now: its times set back, or only its
    // permissions given again.
    const fs::path lock = FolderLockPath(dir_.path());
    if (c.timesSetBack) {
      struct timespec now {};
      ::clock_gettime(CLOCK_REALTIME, &now);
      const struct timespec back {now.tv_sec - 7200, now.tv_nsec};
      const struct timespec times[2] = {back, back};
      ASSERT_EQ(::utimensat(AT_FDCWD, lock.c_str(), times, 0), 0);
    } else {
      ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
    }
    {
      // A hold of the folder, with no write under it: finds no journal.
      const DataFolderWrite hold(dir_ / "Staff.dat");
      ASSERT_TRUE(hold);
    }
    // Work of another machine whose naming left the lock file's stamp as
    // it was: its journal, made outside the data folder, is moved in.
    const TempDir side;
    WriteFileText(side / "Staff.dat", "before");
    {
      FileSwap swap(side.path(), std::string(kRestoreJournal));
      ASSERT_TRUE(swap.Begin());
      ASSERT_TRUE(swap.StageBytes("Staff.dat", Bytes("half")));
      ASSERT_TRUE(swap.Commit());
    }
    fs::rename(side / std::string(kRestoreJournal), dir_ / std::string(kRestoreJournal));
    ClearFileError();
    EXPECT_FALSE(Write("during"));
    EXPECT_EQ(LastFileError(), FolderUnfinishedError(kRestoreJournal));
    fs::remove_all(dir_ / std::string(kRestoreJournal));
  }
  SetFileClockOffset({});
}

// The converter started by the close works under the close's hold, passed to
// it; its end does not let the close's hold go, and a program started
// without it is refused.
TEST_F(FolderWorkTest, AProgramStartedWithTheHoldWorksUnderIt) {
  FolderWork work = FolderWork::Take(dir_.path(), kMonthCloseJournal);
  ASSERT_TRUE(work);
  const std::vector<std::string> args{"take-folder-work", dir_.path().string(),
                                      std::string(kEuroConversionJournal)};
  const PassedDescriptor passed{HeldFolderWorkDescriptor(dir_.path()), kPassedFolderWorkFd,
                                kPassedFolderWorkVariable};
  ASSERT_GE(passed.fd, 0);
  EXPECT_EQ(RunProgramAndWait(DataWriterProgram(), args, {}, passed), 0);
  EXPECT_EQ(ReadFileText(dir_ / "taken"), "x");
  fs::remove(dir_ / "taken");
  EXPECT_EQ(RunProgramAndWait(DataWriterProgram(), args, {}), 1);
  EXPECT_FALSE(fs::exists(dir_ / "taken"));
  ChildProcess other({DataWriterProgram().string(), "hold-folder-work", dir_.path().string(),
                      std::string(kRestoreJournal)});
  EXPECT_EQ(other.ReadLine(), Held(kMonthCloseJournal));
}

// The large buffers whole-folder work keeps for its loads go when the work
// ends, whichever work it is, and not before: a work nested in it (the
// month end's backup and close) ends first and leaves them for the loads
// still to come.  A swap (the journal of the close, of a restore, of the
// conversion) is such work from its beginning to its end.
TEST_F(FolderWorkTest, TheBuffersAWorkKeptForItsLoadsGoWhenItEnds) {
  const std::string large(std::size_t(3) << 20, 'x');
  ASSERT_TRUE(WriteFileAtomic(dir_ / "Large.dat", large));
  const auto load = [&] {
    auto bytes = LoadFileToGlobal(dir_ / "Large.dat");
    ASSERT_TRUE(bytes);
    KeepBuffer(std::move(*bytes));
  };
  for (const std::string_view name :
       {kMonthCloseJournal, kRestoreJournal, kEuroConversionJournal, kBackupWork, kArchiveWork}) {
    SCOPED_TRACE(name);
    ReleaseKeptBuffers();
    {
      const FolderWork work = FolderWork::Take(dir_.path(), name);
      ASSERT_TRUE(work);
      {
        const FolderWork nested = FolderWork::Take(dir_.path(), kBackupWork);
        ASSERT_TRUE(nested);
        load();
      }
      EXPECT_GE(KeptBufferBytes(), large.size());
      load();  // into the buffer kept
      EXPECT_GE(KeptBufferBytes(), large.size());
    }
    EXPECT_EQ(KeptBufferBytes(), 0u);
  }
  for (const std::string_view name : {kMonthCloseJournal, kRestoreJournal, kEuroConversionJournal}) {
    SCOPED_TRACE(name);
    for (const bool commit : {false, true}) {
      FileSwap swap(dir_.path(), std::string(name));
      ASSERT_TRUE(swap.Begin());
      ASSERT_TRUE(swap.StageCopy("Copy.dat", dir_ / "Large.dat"));  // read, and read back
      EXPECT_GE(KeptBufferBytes(), large.size());
      if (commit) {
        ASSERT_TRUE(swap.Commit());
        ASSERT_TRUE(swap.Finish());
      } else {
        swap.Discard();
      }
      EXPECT_EQ(KeptBufferBytes(), 0u);
    }
  }
}
