#include "shared/core/file_swap.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "shared/core/files.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every file below the folder with its content, the journal and its work
// lock left out.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).string();
    if (name.starts_with("Journal") || IsWorkLockFile(e.path())) continue;
    if (e.is_regular_file()) files[name] = ReadFileText(e.path());
  }
  return files;
}

class FileSwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "Archives");
    WriteFileText(dir / "Staff.dat", "old staff");
    WriteFileText(dir / "SalData.dat", "old saldata");
    WriteFileText(dir / "Archives/S_10_25.dat", "october");
    before = Snapshot(dir.path());
  }

  // Stages new content for both tables and a new archive.
  void StageThree(FileSwap& swap) {
    ASSERT_TRUE(swap.Begin());
    ASSERT_TRUE(swap.StageBytes("Staff.dat", Bytes("new staff")));
    ASSERT_TRUE(swap.StageBytes("Archives/S_11_25.dat", Bytes("november")));
    WriteFileText(dir / "source", "new saldata");
    ASSERT_TRUE(swap.StageCopy("SalData.dat", dir / "source"));
    fs::remove(dir / "source");
  }

  TempDir dir;
  std::map<std::string, std::string> before;
};

}  // namespace

TEST_F(FileSwapTest, NothingChangesBeforeTheCommitAndTheCommitReplacesAll) {
  FileSwap swap(dir.path(), "Journal");
  StageThree(swap);
  EXPECT_EQ(Snapshot(dir.path()), before);
  EXPECT_FALSE(FileSwap::Pending(dir.path(), "Journal"));

  ASSERT_TRUE(swap.Commit());
  EXPECT_EQ(Snapshot(dir.path()),
            (std::map<std::string, std::string>{{"Archives/S_10_25.dat", "october"},
                                                {"Archives/S_11_25.dat", "november"},
                                                {"SalData.dat", "new saldata"},
                                                {"Staff.dat", "new staff"}}));
  EXPECT_TRUE(FileSwap::Pending(dir.path(), "Journal"));
  ASSERT_TRUE(swap.Finish());
  EXPECT_FALSE(fs::exists(dir / "Journal"));
}

TEST_F(FileSwapTest, ARollbackPutsEveryFileBackAsItWas) {
  FileSwap swap(dir.path(), "Journal");
  StageThree(swap);
  ASSERT_TRUE(swap.Preserve("Salaries.cfg"));  // not there: a file made later goes again
  ASSERT_TRUE(swap.Commit());
  WriteFileText(dir / "Salaries.cfg", "made after the swap");
  ASSERT_TRUE(swap.RollBack());
  EXPECT_EQ(Snapshot(dir.path()), before);
  EXPECT_FALSE(fs::exists(dir / "Journal"));
}

TEST_F(FileSwapTest, APreservedFileChangedAfterTheCommitIsPutBack) {
  WriteFileText(dir / "TaxTbl1.dat", "leva brackets");
  before = Snapshot(dir.path());
  FileSwap swap(dir.path(), "Journal");
  StageThree(swap);
  ASSERT_TRUE(swap.Preserve("TaxTbl1.dat"));
  ASSERT_TRUE(swap.Commit());
  WriteFileText(dir / "TaxTbl1.dat", "euro brackets");
  ASSERT_TRUE(swap.RollBack());
  EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST_F(FileSwapTest, AnUnfinishedSwapIsFoundAndRolledBackByALaterRun) {
  {
    FileSwap swap(dir.path(), "Journal");
    StageThree(swap);
    swap.SetNote("12 2025 1 2026");
    ASSERT_TRUE(swap.Commit());
    // The run ends here, as if it had been cut off.
  }
  EXPECT_TRUE(FileSwap::Pending(dir.path(), "Journal"));
  EXPECT_EQ(FileSwap::PendingNote(dir.path(), "Journal"), "12 2025 1 2026");
  FileSwap next(dir.path(), "Journal");
  EXPECT_FALSE(next.Begin());  // not over an unfinished one
  ASSERT_TRUE(FileSwap::RollBackPending(dir.path(), "Journal"));
  EXPECT_EQ(Snapshot(dir.path()), before);
  EXPECT_FALSE(FileSwap::Pending(dir.path(), "Journal"));
  EXPECT_TRUE(next.Begin());
}

TEST_F(FileSwapTest, ACommitCutOffHalfWayIsPutBack) {
  FileSwap swap(dir.path(), "Journal");
  StageThree(swap);
  // SalData.dat, the third file, is gone when its turn comes: the two files
  // already moved go back.
  fs::rename(dir / "SalData.dat", dir / "elsewhere");
  EXPECT_FALSE(swap.Commit());
  fs::rename(dir / "elsewhere", dir / "SalData.dat");
  EXPECT_EQ(Snapshot(dir.path()), before);
  EXPECT_FALSE(fs::exists(dir / "Journal"));
}

TEST_F(FileSwapTest, ADroppedSwapLeavesNoTrace) {
  {
    FileSwap swap(dir.path(), "Journal");
    StageThree(swap);
  }
  EXPECT_EQ(Snapshot(dir.path()), before);
  EXPECT_FALSE(fs::exists(dir / "Journal"));
  // A staged file that went missing stops the commit before anything moves.
  FileSwap swap(dir.path(), "Journal");
  StageThree(swap);
  fs::remove(dir / "Journal/new/1");
  EXPECT_FALSE(swap.Commit());
  swap.Discard();
  EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST_F(FileSwapTest, NamesStayInsideTheFolder) {
  FileSwap swap(dir.path(), "Journal");
  ASSERT_TRUE(swap.Begin());
  for (const char* name : {"../outside", "/etc/passwd", "a/../../b", ""})
    EXPECT_TRUE(swap.Stage(name).empty()) << name;
  EXPECT_FALSE(swap.Preserve("../outside"));
}

TEST_F(FileSwapTest, RemovedFilesGoAtTheCommitAndComeBackWithARollBack) {
  for (const bool finish : {false, true}) {
    auto swap = std::make_unique<FileSwap>(dir.path(), "Journal");
    ASSERT_TRUE(swap->Begin());
    ASSERT_TRUE(swap->StageBytes("Staff.dat", Bytes("new staff")));
    ASSERT_TRUE(swap->StageRemoval("Archives/S_10_25.dat"));
    ASSERT_TRUE(swap->StageRemoval("Archives/S_11_25.dat"));  // not there: nothing to do
    ASSERT_TRUE(swap->Commit());
    EXPECT_FALSE(fs::exists(dir / "Archives/S_10_25.dat"));
    EXPECT_EQ(ReadFileText(dir / "Staff.dat"), "new staff");
    if (finish) {
      ASSERT_TRUE(swap->Finish());
      EXPECT_FALSE(fs::exists(dir / "Archives/S_10_25.dat"));
    } else {
      // A crash now (the swap goes with its program): the next run puts
      // everything back.
      swap.reset();
      ASSERT_TRUE(FileSwap::RollBackPending(dir.path(), "Journal"));
      EXPECT_EQ(Snapshot(dir.path()), before);
    }
  }
}

// A swap under way holds its journal from Begin to its end: another swap
// does not begin on it (its half-made journal is no leftover), and it is
// neither put back nor finished from outside.  Each way of ending lets it
// go, the object going too (a crash as far as the journal is concerned).
TEST_F(FileSwapTest, AJournalIsHeldForTheWholeLifeOfItsSwap) {
  enum class End { Finish, RollBack, Discard, ObjectGoes };
  for (const End end : {End::Finish, End::RollBack, End::Discard, End::ObjectGoes}) {
    SCOPED_TRACE(int(end));
    WriteFileText(dir / "Staff.dat", "old staff");
    WriteFileText(dir / "SalData.dat", "old saldata");
    fs::remove(dir / "Archives/S_11_25.dat");
    auto swap = std::make_unique<FileSwap>(dir.path(), "Journal");
    StageThree(*swap);
    EXPECT_TRUE(FileSwap::Held(dir.path(), "Journal"));
    {
      FileSwap other(dir.path(), "Journal");
      EXPECT_FALSE(other.Begin());
    }  // and going, it leaves the journal alone
    EXPECT_FALSE(FileSwap::FinishPending(dir.path(), "Journal"));
    if (end != End::Discard) {
      ASSERT_TRUE(swap->Commit());
      EXPECT_FALSE(FileSwap::RollBackPending(dir.path(), "Journal"));
      EXPECT_FALSE(FileSwap::FinishPending(dir.path(), "Journal"));
      EXPECT_TRUE(FileSwap::Pending(dir.path(), "Journal"));
      EXPECT_EQ(ReadFileText(dir / "Staff.dat"), "new staff");
    }
    if (end == End::Finish) {
      ASSERT_TRUE(swap->Finish());
    } else if (end == End::RollBack) {
      ASSERT_TRUE(swap->RollBack());
    } else if (end == End::Discard) {
      swap->Discard();
    } else {
      swap.reset();
    }
    EXPECT_FALSE(FileSwap::Held(dir.path(), "Journal"));
    if (end == End::ObjectGoes) {
      ASSERT_TRUE(FileSwap::RollBackPending(dir.path(), "Journal"));
    }
    EXPECT_EQ(ReadFileText(dir / "Staff.dat"), end == End::Finish ? "new staff" : "old staff");
    EXPECT_FALSE(fs::exists(dir / "Journal"));
    FileSwap next(dir.path(), "Journal");
    EXPECT_TRUE(next.Begin());
  }
}

// A swap whose rollback failed keeps its journal, and its lock while the
// object lives; a later run puts it back once it has gone.
TEST_F(FileSwapTest, ASwapWhoseRollbackFailedHoldsItsJournalUntilItGoes) {
  auto swap = std::make_unique<FileSwap>(dir.path(), "Journal");
  StageThree(*swap);
  ASSERT_TRUE(swap->Commit());
  // Staff.dat cannot go back over a folder that took its place.
  fs::remove(dir / "Staff.dat");
  fs::create_directories(dir / "Staff.dat/in the way");
  EXPECT_FALSE(swap->RollBack());
  EXPECT_TRUE(FileSwap::Pending(dir.path(), "Journal"));
  EXPECT_TRUE(FileSwap::Held(dir.path(), "Journal"));
  fs::remove_all(dir / "Staff.dat");
  EXPECT_FALSE(FileSwap::RollBackPending(dir.path(), "Journal"));
  swap.reset();
  EXPECT_FALSE(FileSwap::Held(dir.path(), "Journal"));
  ASSERT_TRUE(FileSwap::RollBackPending(dir.path(), "Journal"));
  EXPECT_EQ(Snapshot(dir.path()), before);
  EXPECT_FALSE(fs::exists(dir / "Journal"));
}
