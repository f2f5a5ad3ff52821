#include "shared/zip/archive_restore.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shared/core/file_swap.h"
#include "shared/core/files.h"
#include "shared/zip/info_zip.h"
#include "shared/zip/zip_fixture.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every file below the folder with its content.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      files[fs::relative(e.path(), folder).string()] = ReadFileText(e.path());
  return files;
}

class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(program / "Archives");
    fs::create_directories(scratch);
    WriteFileText(program / "Staff.dat", "old staff");
    WriteFileText(program / "Salaries.cfg", "old config");
    WriteFileText(program / "Archives/S_01_05.dat", "old january");
    WriteFileText(program / "Archives/SC_03_05.dat", "corrected march 2005");
    WriteFileText(program / "Archives/SC_03_06.dat", "corrected march 2006");
    WriteFileText(program / "Archives/PC_11_05.dat", "corrected november 2005");
  }

  TempDir dir;
  fs::path program = dir / "program";
  fs::path scratch = dir / "program/TempZipFiles";
};

}  // namespace

TEST(ArchiveNames, FilesOfAYear) {
  struct Case {
    const char* name;
    int year;
    bool belongs;
  } cases[] = {
      {"S_01_05.dat", 2005, true},   {"S_01_05.dat", 2006, false},  {"SDC_12_24.DAT", 2024, true},
      {"R01_05_1.bin", 2005, true},  {"r01_05_1.BIN", 2006, false}, {"Errors.log", 1999, true},
      {"Absences.stdf", 2010, true}, {".S_01_05.dat", 2005, false}, {"A.dat", 2005, false},
      {"S_01_xx.dat", 2005, false},  {"Staff.txt", 2005, false},    {"Recap.bin", 2005, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsArchiveFileOfYear(c.name, c.year), c.belongs) << c.name << " " << c.year;
}

TEST(ArchiveNames, BackupArchives) {
  struct Case {
    const char* name;
    bool accepted;
    int year;
  } cases[] = {
      {"a2005.zip", true, 2005},        {"A2005.zip", true, 2005},
      {"A1999.zip", false, 0},          {"A2101.zip", false, 0},
      {"B2005.zip", false, 0},          {"Archive.zip", false, 0},
      {"Backup.zip", false, 0},         {"DATA.ZIP", true, 0},
      {"Blanks.zip", true, 0},          {"arch.zip", true, 0},
      {"C:\\x\\A2100.zip", true, 2100}, {"/m/A2000.ZIP", true, 2000},
  };
  for (const Case& c : cases) {
    int year = -1;
    EXPECT_EQ(IsBackupZipName(c.name, year), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(year, c.year) << c.name;
    }
  }
}

TEST(FloppyPlan, LargestFirstAndANewDiskWhenFull) {
  std::vector<ZipFileEntry> zips = {
      {0, 400000, "A2004.zip"}, {0, 700000, "Data.zip"}, {0, 500000, "Blanks.zip"}};
  ASSERT_EQ(PlanFloppyDisks(zips), 2);
  EXPECT_EQ(zips[0].name, "Data.zip");
  EXPECT_EQ(zips[0].disk, 1);
  EXPECT_EQ(zips[1].name, "Blanks.zip");
  EXPECT_EQ(zips[1].disk, 2);
  EXPECT_EQ(zips[2].name, "A2004.zip");
  EXPECT_EQ(zips[2].disk, 2);
  EXPECT_EQ(FloppyLabel(1, 2), "ZIP_01_02");
  EXPECT_EQ(FloppyLabel(2, 2), "ZIP_02_02");
  // A zip larger than a disk gets one of its own.
  std::vector<ZipFileEntry> big = {{0, 2000000, "Data.zip"}, {0, 10, "A2004.zip"}};
  EXPECT_EQ(PlanFloppyDisks(big), 2);
  EXPECT_EQ(DiskCountOfLabel("ZIP_01_03"), 3);
  EXPECT_EQ(DiskCountOfLabel("zip_02_02"), 2);
  EXPECT_EQ(DiskCountOfLabel("BACKUP"), 1);
}

TEST_F(RestoreTest, ArchivesTakeTheirPlacesAndTheYearsCorrectedCopiesGo) {
  MakeArchive(scratch / "Data.zip", {{"Staff.dat", "new staff"}, {"Users.dat", "users"}});
  MakeArchive(scratch / "a2005.zip", {{"S_01_05.dat", "new january"}, {"PC_11_05.dat", "kept"}});
  MakeArchive(scratch / "Blanks.zip", {{"Contract.rtf", "{\\rtf1}"}});
  const RestoreResult result = RestoreArchives(program, scratch);
  ASSERT_TRUE(result.ok) << result.file << " " << result.reason;
  EXPECT_EQ(ReadFileText(program / "Staff.dat"), "new staff");
  EXPECT_EQ(ReadFileText(program / "Users.dat"), "users");
  EXPECT_EQ(ReadFileText(program / "Salaries.cfg"), "old config");  // not in the archive
  EXPECT_EQ(ReadFileText(program / "Archives/S_01_05.dat"), "new january");
  EXPECT_EQ(ReadFileText(program / "Archives/PC_11_05.dat"), "kept");
  EXPECT_FALSE(fs::exists(program / "Archives/SC_03_05.dat"));
  EXPECT_EQ(ReadFileText(program / "Archives/SC_03_06.dat"), "corrected march 2006");
  EXPECT_EQ(ReadFileText(program / "Blanks/Contract.rtf"), "{\\rtf1}");
  EXPECT_FALSE(fs::exists(program / std::string(kRestoreJournal)));
}

TEST_F(RestoreTest, CraftedEntriesAreRefusedOneByOneAndNothingIsWritten) {
  MakeArchive(scratch / "Data.zip", {{"Staff.dat", "new staff"},
                                     {"../x", "escape"},
                                     {"/tmp/payroll-restore-absolute.dat", "absolute"},
                                     {"Salaries", "#!/bin/sh"},
                                     {"sub/Staff.dat", "nested"},
                                     {"..\\Back.dat", "back"},
                                     {".hidden.dat", "hidden"}});
  MakeArchive(scratch / "A2005.zip", {{"S_01_06.dat", "another year"}});
  const auto before = Snapshot(program);
  const RestoreResult result = RestoreArchives(program, scratch);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.refused,
            (std::vector<std::string>{"A2005.zip: S_01_06.dat", "Data.zip: ../x",
                                      "Data.zip: /tmp/payroll-restore-absolute.dat",
                                      "Data.zip: Salaries", "Data.zip: sub/Staff.dat",
                                      "Data.zip: ..\\Back.dat", "Data.zip: .hidden.dat"}));
  EXPECT_EQ(Snapshot(program), before);  // nothing unpacked, not even into the scratch folder
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_FALSE(fs::exists("/tmp/payroll-restore-absolute.dat"));
}

TEST_F(RestoreTest, ADamagedOrOversizedArchiveChangesNothing) {
  MakeArchive(scratch / "Data.zip", {{"Staff.dat", std::string(10000, 'x')}});
  std::string bytes = ReadFileText(scratch / "Data.zip");
  WriteFileText(scratch / "Data.zip", bytes.substr(0, bytes.size() / 2));
  const auto before = Snapshot(program);
  RestoreResult result = RestoreArchives(program, scratch);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.file, "Data.zip");
  EXPECT_EQ(Snapshot(program), before);

  std::vector<std::pair<std::string, std::string>> many;
  for (std::size_t n = 0; n <= kMaxRestoreEntries; ++n)
    many.push_back({"F" + std::to_string(n) + ".dat", ""});
  MakeArchive(scratch / "Data.zip", many);
  result = RestoreArchives(program, scratch);
  EXPECT_FALSE(result.ok);
  ASSERT_EQ(result.refused.size(), 1u);
  EXPECT_TRUE(result.refused[0].starts_with("Data.zip: 20001 ")) << result.refused[0];
}

TEST_F(RestoreTest, ARestoreCutOffIsPutBackAtTheNextStart) {
  // A swap committed and then stopped, as by a crash.
  const auto before = Snapshot(program);
  {
    FileSwap swap(program, std::string(kRestoreJournal));
    ASSERT_TRUE(swap.Begin());
    WriteFileText(dir / "new.dat", "restored staff");
    ASSERT_TRUE(swap.StageCopy("Staff.dat", dir / "new.dat"));
    ASSERT_TRUE(swap.Commit());
  }
  EXPECT_EQ(ReadFileText(program / "Staff.dat"), "restored staff");
  bool found = false;
  ASSERT_TRUE(RollBackUnfinishedRestore(program, found));
  EXPECT_TRUE(found);
  EXPECT_EQ(Snapshot(program), before);
  ASSERT_TRUE(RollBackUnfinishedRestore(program, found));
  EXPECT_FALSE(found);
}
