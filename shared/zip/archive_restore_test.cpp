#include "shared/zip/archive_restore.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "payroll/engine/month_key.h"
#include "platform/codepage.h"
#include "shared/core/file_swap.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/records/system_settings.h"
#include "shared/zip/info_zip.h"
#include "shared/zip/zip_fixture.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/failing_opens.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every file below the folder with its content, the work locks left out.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file() && !IsWorkLockFile(e.path()))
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
  MakeArchive(scratch / "A2005.zip", {{"S_01_06.dat", "another year"},
                                      {"Setup.exe", "not an archive"},
                                      {"../S_01_05.dat", "escape"},
                                      {"old/../../S_01_05.dat", "escape"},
                                      {"old\\S_01_05.dat", "back"}});
  MakeArchive(scratch / "Blanks.zip", {{"Forms/../../Staff.dat", "escape"},
                                       {"a/b/c/d/e/f/g/h/i/Deep.rtf", "too deep"},
                                       {"Forms/Letter.rtf", "{\\rtf1}"}});
  const auto before = Snapshot(program);
  const RestoreResult result = RestoreArchives(program, scratch);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(
      result.refused,
      (std::vector<std::string>{
          "A2005.zip: Setup.exe", "A2005.zip: ../S_01_05.dat", "A2005.zip: old/../../S_01_05.dat",
          "A2005.zip: old\\S_01_05.dat", "Blanks.zip: Forms/../../Staff.dat",
          "Blanks.zip: a/b/c/d/e/f/g/h/i/Deep.rtf", "Data.zip: ../x",
          "Data.zip: /tmp/payroll-restore-absolute.dat", "Data.zip: Salaries",
          "Data.zip: sub/Staff.dat", "Data.zip: ..\\Back.dat", "Data.zip: .hidden.dat"}));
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

TEST(ArchiveNames, EntriesEachPartOfABackupHolds) {
  struct Case {
    BackupPart part;
    const char* name;
    bool taken;
  } cases[] = {
      {BackupPart::Data, "Staff.dat", true},
      {BackupPart::Data, "SALARIES.CFG", true},
      {BackupPart::Data, "sub/Staff.dat", false},
      {BackupPart::Data, "Salaries", false},
      {BackupPart::Data, ".Staff.dat", false},
      {BackupPart::Archives, "S_01_24.dat", true},
      {BackupPart::Archives, "NAP_2024.dat", true},
      {BackupPart::Archives, "R12_24_1.bin", true},
      {BackupPart::Archives, "Errors.log", true},
      {BackupPart::Archives, "old/S_01_19.dat", true},
      {BackupPart::Archives, "a/b/c/d/e/f/g/h/S_01_19.dat", true},
      {BackupPart::Archives, "a/b/c/d/e/f/g/h/i/S_01_19.dat", false},
      {BackupPart::Archives, "Notes.doc", false},
      {BackupPart::Archives, "old/Inner.dat", false},
      {BackupPart::Archives, "../S_01_19.dat", false},
      {BackupPart::Archives, "./S_01_19.dat", false},
      {BackupPart::Archives, "old//S_01_19.dat", false},
      {BackupPart::Archives, "/S_01_19.dat", false},
      {BackupPart::Archives, "C:S_01_19.dat", false},
      {BackupPart::Archives, "old\\S_01_19.dat", false},
      {BackupPart::Archives, "S_01\x01_19.dat", false},
      {BackupPart::Blanks, "Contract.rtf", true},
      {BackupPart::Blanks, "Forms/Letter.rtf", true},
      {BackupPart::Blanks, "README", false},
      {BackupPart::Blanks, "Forms/", false},
      {BackupPart::Blanks, ".hidden/Letter.rtf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBackupEntryName(c.part, c.name), c.taken) << c.name;
}

namespace {

// A data folder with month archives of two years, some in a subfolder, and
// templates, some in a subfolder.
class BackupRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Staff.dat", "Absences.stdf", "Salaries.cfg", "System.cfg"})
      WriteFileText(data / name, std::string("content of ") + name);
    fs::create_directories(data / "Archives/2019");
    for (const char* name : {"S_11_24.dat", "P_12_24.dat", "PM_12_24.dat", "SC_03_24.dat",
                             "NAP_2024.dat", "R12_24_1.bin", "S_01_25.dat", "P_01_25.dat",
                             "SC_01_25.dat", "Errors.log", "2019/S_05_19.dat"})
      WriteFileText(data / "Archives" / name, std::string("archive ") + name);
    fs::create_directories(data / "Blanks/Forms");
    WriteFileText(data / "Blanks/Contract.rtf", "{\\rtf1 contract}");
    WriteFileText(data / "Blanks/Forms/Letter.rtf", "{\\rtf1 letter}");
  }

  // The data the backup holds: the folder without the backup itself and
  // the scratch folder of the restore.
  std::map<std::string, std::string> Data() const {
    auto files = Snapshot(data.path());
    std::erase_if(files, [](const auto& file) {
      return file.first.starts_with("Backup/") || file.first.starts_with("TempZipFiles/");
    });
    return files;
  }

  // Restores the archives of the folder as the restore command does: copied
  // into the scratch folder, then put in place.
  RestoreResult Restore(const fs::path& from) const {
    const fs::path scratch = data / std::string(kZipScratchFolder);
    fs::create_directories(scratch);
    for (const fs::path& zip : ListFolderFiles(from, "*.zip"))
      EXPECT_TRUE(CopyFileChecked(zip, scratch / zip.filename()));
    RestoreResult result = CheckRestoreArchives(data.path(), ListFolderFiles(from, "*.zip"));
    if (result.ok) result = RestoreArchives(data.path(), scratch);
    fs::remove_all(scratch);
    return result;
  }

  // What the restore kept aside (the files of Archives it replaced or took
  // away), which then leaves the data folder: the data are compared without
  // it.
  std::map<std::string, std::string> KeptAside(const RestoreResult& result) const {
    if (result.keptFolder.empty()) return {};
    auto kept = Snapshot(result.keptFolder);
    fs::remove_all(result.keptFolder.parent_path());
    return kept;
  }

  ScopedDataFolder data;
};

}  // namespace

TEST_F(BackupRoundTripTest, TheMonthEndBackupOfTwoYearsRestoresToWhatWasBackedUp) {
  ASSERT_TRUE(BackupDataFiles(2025).ok);
  const auto backedUp = Data();

  // Changed after the backup: a data file, a month archive gone, a corrected
  // copy of each year made, a template changed.
  WriteFileText(data / "Staff.dat", "changed");
  fs::remove(data / "Archives/P_12_24.dat");
  WriteFileText(data / "Archives/SC_04_24.dat", "corrected later");
  WriteFileText(data / "Archives/PC_02_25.dat", "corrected later");
  WriteFileText(data / "Blanks/Forms/Letter.rtf", "{\\rtf1 changed}");
  ASSERT_NE(Data(), backedUp);

  const RestoreResult result = Restore(data / "Backup");
  ASSERT_TRUE(result.ok) << result.file << " " << result.reason << " "
                         << (result.refused.empty() ? "" : result.refused[0]);
  // The corrected copies made since are kept aside, not lost.
  EXPECT_EQ(result.replaced, (std::vector<std::string>{"PC_02_25.dat", "SC_04_24.dat"}));
  EXPECT_EQ(KeptAside(result), (std::map<std::string, std::string>{
                                   {"PC_02_25.dat", "corrected later"},
                                   {"SC_04_24.dat", "corrected later"}}));
  EXPECT_EQ(Data(), backedUp);
  EXPECT_FALSE(fs::exists(data / std::string(kRestoreJournal)));
}

namespace {

std::int64_t ChangeTime(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

// Waits until a file written now gets a later change time than every file
// of the folder has: a backup takes over only files changed before it
// began, as their times tell.
void LetTheFileClockPass(const fs::path& folder) {
  std::int64_t newest = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) newest = std::max(newest, ChangeTime(e.path()));
  const fs::path probe = folder / ".clock-probe";
  do WriteFileText(probe, "tick");
  while (ChangeTime(probe) <= newest);
  fs::remove(probe);
}

// Changes a byte in the middle of the entry's packed bytes.
void DamagePackedBytes(const fs::path& archive, const std::string& name) {
  const std::size_t packedSize = Entries(archive, true).at(name).size();
  std::string bytes = ReadFileText(archive);
  const auto u16 = [&](std::size_t at) {
    return std::size_t(std::uint8_t(bytes[at])) | std::size_t(std::uint8_t(bytes[at + 1])) << 8;
  };
  const std::string_view header("PK\x03\x04", 4);
  for (std::size_t at = bytes.find(header); at != std::string::npos;
       at = bytes.find(header, at + 1)) {
    const std::size_t nameSize = u16(at + 26), extraSize = u16(at + 28);
    if (bytes.compare(at + 30, nameSize, name) != 0) continue;
    bytes[at + 30 + nameSize + extraSize + packedSize / 2] ^= 0x55;
    WriteFileText(archive, bytes);
    return;
  }
  ADD_FAILURE() << name << " not found in " << archive;
}

}  // namespace

// A file unchanged since the last set is not packed again: its entry is
// that set's, as stored.  What changed since is packed anew, even when it
// kept its size, or its bytes in a new file.
TEST_F(BackupRoundTripTest, FilesUnchangedSinceTheLastSetAreTakenOverAsTheyWereStored) {
  LetTheFileClockPass(data.path());
  ASSERT_TRUE(BackupDataFiles(2025).ok);
  const auto last = Entries(data / "Backup/A2025.zip", true);

  WriteFileText(data / "Archives/S_11_24.dat", "ARCHIVE S_11_24.DAT");  // the same size
  const std::string same = ReadFileText(data / "Archives/P_12_24.dat");
  WriteFileText(data / "Archives/P_12_24.dat.new", same);
  fs::rename(data / "Archives/P_12_24.dat.new", data / "Archives/P_12_24.dat");
  WriteFileText(data / "Archives/S_02_25.dat", "archive S_02_25.dat");
  WriteFileText(data / "Staff.dat", "content of Staff.dat, changed");
  WriteFileText(data / "Blanks/Forms/Letter.rtf", "{\\rtf1 LETTER}");

  const BackupResult result = BackupDataFiles(2025);
  ASSERT_TRUE(result.ok) << result.reason;
  EXPECT_EQ(result.takenOver,
            (std::vector<std::string>{
                "Data.zip/Absences.stdf", "Data.zip/Salaries.cfg", "Data.zip/System.cfg",
                "A2025.zip/2019/S_05_19.dat", "A2025.zip/Errors.log", "A2025.zip/NAP_2024.dat",
                "A2025.zip/PM_12_24.dat", "A2025.zip/P_01_25.dat", "A2025.zip/R12_24_1.bin",
                "A2025.zip/SC_01_25.dat", "A2025.zip/SC_03_24.dat", "A2025.zip/S_01_25.dat",
                "Blanks.zip/Contract.rtf"}));
  const auto now = Entries(data / "Backup/A2025.zip", true);
  for (const std::string& name : result.takenOver) {
    if (!name.starts_with("A2025.zip/")) continue;
    const std::string entry = name.substr(10);
    EXPECT_EQ(now.at(entry), last.at(entry)) << entry;
  }

  // The set restores to what was backed up, byte for byte.
  const auto backedUp = Data();
  WriteFileText(data / "Staff.dat", "changed later");
  WriteFileText(data / "Archives/S_01_25.dat", "changed later");
  fs::remove(data / "Archives/2019/S_05_19.dat");
  WriteFileText(data / "Blanks/Contract.rtf", "changed later");
  const RestoreResult restored = Restore(data / "Backup");
  ASSERT_TRUE(restored.ok) << restored.file << " " << restored.reason;
  EXPECT_EQ(KeptAside(restored),
            (std::map<std::string, std::string>{{"S_01_25.dat", "changed later"}}));
  EXPECT_EQ(Data(), backedUp);
}

// A last set without its stamps, or damaged since it was made, is no source
// to copy from: what cannot be taken over whole is packed anew, and the new
// set holds every file.
TEST_F(BackupRoundTripTest, WhatALastSetCannotGiveWholeIsPackedAnew) {
  LetTheFileClockPass(data.path());
  ASSERT_TRUE(BackupDataFiles(2025).ok);
  TempDir keep;
  fs::copy(data / "Backup", keep / "set", fs::copy_options::recursive);
  const fs::path stamps = data / "Backup/.stamps";
  const fs::path archive = data / "Backup/A2025.zip";
  struct Case {
    const char* what;
    std::function<void()> damage;
    bool othersTakenOver;  // the entries of Data.zip and Blanks.zip
  } cases[] = {
      {"no stamp file", [&] { fs::remove(stamps); }, false},
      {"a stamp file cut short", [&] { fs::resize_file(stamps, fs::file_size(stamps) - 20); },
       false},
      {"an archive cut short", [&] { fs::resize_file(archive, fs::file_size(archive) - 10); },
       true},
      {"an entry's packed bytes changed", [&] { DamagePackedBytes(archive, "S_01_25.dat"); },
       true},
  };
  for (const Case& c : cases) {
    fs::remove_all(data / "Backup");
    fs::copy(keep / "set", data / "Backup", fs::copy_options::recursive);
    c.damage();
    const BackupResult result = BackupDataFiles(2025);
    ASSERT_TRUE(result.ok) << c.what << ": " << result.reason;
    EXPECT_EQ(std::count_if(result.takenOver.begin(), result.takenOver.end(),
                            [](const std::string& name) { return name.starts_with("A2025.zip/"); }),
              0)
        << c.what;
    EXPECT_EQ(!result.takenOver.empty(), c.othersTakenOver) << c.what;
    // Every file is in the new set, byte for byte.
    const auto entries = Entries(archive);
    EXPECT_EQ(entries.size(), 11u) << c.what;
    for (const auto& [name, content] : entries)
      EXPECT_EQ(content, ReadFileText(data / "Archives" / name)) << c.what << ": " << name;
    for (const auto& [name, content] : Entries(data / "Backup/Data.zip"))
      EXPECT_EQ(content, ReadFileText(data / name)) << c.what << ": " << name;
    for (const auto& [name, content] : Entries(data / "Backup/Blanks.zip"))
      EXPECT_EQ(content, ReadFileText(data / "Blanks" / name)) << c.what << ": " << name;
  }
}

namespace {

// The 32-bit little-endian number at the offset.
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

}  // namespace

TEST_F(RestoreTest, ABombOfZerosIsRefusedBeforeAnythingIsWritten) {
  // Four entries of 400 MB each: each within the limit of an entry, the
  // archive a few hundred kilobytes.
  const std::uint64_t size = 400ull << 20;
  MakeZeroArchive(scratch / "A2005.zip",
                  {"S_01_05.dat", "S_02_05.dat", "S_03_05.dat", "S_04_05.dat"}, size);
  ASSERT_LT(fs::file_size(scratch / "A2005.zip"), 4u << 20);
  ASSERT_LE(size, kMaxRestoreEntryBytes);
  ASSERT_GT(4 * size, RestoreCap(program));
  const auto before = Snapshot(program);

  RestoreResult result = CheckRestoreArchives(program, ListFolderFiles(scratch, "*.zip"));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.file, "A2005.zip");

  result = RestoreArchives(program, scratch);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.refused.empty());
  EXPECT_EQ(result.file, "A2005.zip");
  EXPECT_NE(result.reason.find(std::to_string(4 * size)), std::string::npos);
  EXPECT_EQ(Snapshot(program), before);
  EXPECT_FALSE(fs::exists(program / std::string(kRestoreJournal)));
}

TEST_F(RestoreTest, AnEntryThatHoldsMoreThanItDeclaresIsStopped) {
  // One entry of 4 MB of zeros that says it holds 1000 bytes, in its local
  // header and in the central directory alike.
  MakeZeroArchive(scratch / "A2005.zip", {"S_01_05.dat"}, 4u << 20);
  std::string bytes = ReadFileText(scratch / "A2005.zip");
  ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
  PutU32(bytes, 22, 1000);
  const std::size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  PutU32(bytes, central + 24, 1000);
  WriteFileText(scratch / "A2005.zip", bytes);
  const auto listed = CInfoZip().ListEntries(scratch / "A2005.zip");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->at(0).size, 1000u);
  const auto before = Snapshot(program);

  const RestoreResult result = RestoreArchives(program, scratch);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.file, "A2005.zip: S_01_05.dat");
  EXPECT_EQ(Snapshot(program), before);
  EXPECT_FALSE(fs::exists(program / std::string(kRestoreJournal)));
}

// The euro converter's marker agrees with the data restored: data of a month
// up to 12.2025 carry none (the folder's goes, with its copy in a close's
// journal, and one an archive brings is not put in); data of a month in euro
// keep the folder's or get the archive's.  The month is that of System.cfg
// after the restore, the restored one or the one there.
TEST_F(RestoreTest, TheEuroMarkerAgreesWithTheDataRestored) {
  const std::string kMarker = "EuroConversion.txt", kCopy = "MonthClose/EuroConversion.txt";
  struct Case {
    const char* what;
    int month, year;          // the System.cfg restored; 0: none
    bool folderMarker;        // the folder's marker and its copy
    bool archiveMarker;       // the marker the archive brings
    const char* markerAfter;  // nullptr: none
  } cases[] = {
      {"December 2025 over a converted folder", 12, 2025, true, false, nullptr},
      {"December 2025 bringing a marker", 12, 2025, false, true, nullptr},
      {"December 2025 bringing a marker over one", 12, 2025, true, true, nullptr},
      {"January 2026 bringing its marker", 1, 2026, false, true, "the archive's"},
      {"January 2026 without one over a converted folder", 1, 2026, true, false, "the folder's"},
      {"a company started in 2026", 3, 2026, false, false, nullptr},
      {"no System.cfg, the folder's of 2026", 0, 0, true, false, "the folder's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(program / "MonthClose");
    fs::remove(program / kMarker);
    WriteFileText(program / "System.cfg", SettingsOfMonth(1, 2026));
    if (c.folderMarker) {
      fs::create_directories(program / "MonthClose");
      WriteFileText(program / kMarker, "the folder's");
      WriteFileText(program / kCopy, "the folder's");
    }
    std::vector<std::pair<std::string, std::string>> entries{{"Staff.dat", "restored staff"}};
    if (c.month != 0) entries.emplace_back("System.cfg", SettingsOfMonth(c.month, c.year));
    if (c.archiveMarker) entries.emplace_back(kMarker, "the archive's");
    MakeArchive(scratch / "Data.zip", entries);

    const RestoreResult result = RestoreArchives(program, scratch);
    ASSERT_TRUE(result.ok) << result.file << " " << result.reason;
    EXPECT_EQ(ReadFileText(program / "Staff.dat"), "restored staff");
    if (c.markerAfter) {
      EXPECT_EQ(ReadFileText(program / kMarker), c.markerAfter);
    } else {
      EXPECT_FALSE(fs::exists(program / kMarker));
    }
    EXPECT_EQ(fs::exists(program / kCopy), c.folderMarker && c.markerAfter != nullptr);
  }
}

// The marker goes in the same swap as the data: a restore cut off after
// its files took their places is put back whole, the marker with them.
TEST_F(RestoreTest, TheMarkerComesBackWithTheDataOfARestoreCutOff) {
  WriteFileText(program / "System.cfg", SettingsOfMonth(1, 2026));
  WriteFileText(program / "EuroConversion.txt", "converted");
  MakeArchive(scratch / "Data.zip",
              {{"Staff.dat", "december staff"}, {"System.cfg", SettingsOfMonth(12, 2025)}});
  const auto before = Snapshot(program);
  // The copy a crash leaves when the swap is to be finished.
  const fs::path crash = dir / "crash";
  {
    FailingOpens copyAtTheFinish([&](const fs::path& path, int) {
      if (path == program / std::string(kRestoreJournal) / "manifest" && !fs::exists(crash))
        fs::copy(program, crash, fs::copy_options::recursive);
      return 0;
    });
    ASSERT_TRUE(RestoreArchives(program, scratch).ok);
  }
  EXPECT_FALSE(fs::exists(program / "EuroConversion.txt"));
  ASSERT_TRUE(fs::exists(crash));
  EXPECT_FALSE(fs::exists(crash / "EuroConversion.txt"));
  EXPECT_EQ(ReadFileText(crash / "Staff.dat"), "december staff");
  bool found = false;
  ASSERT_TRUE(RollBackUnfinishedRestore(crash, found));
  EXPECT_TRUE(found);
  EXPECT_EQ(Snapshot(crash), before);
}

// The journal of a close left in the folder after the close was over holds
// files of the data the restore replaces: it goes with them, so that nothing
// later puts those files back over the restored ones.  A close another
// program is making is left to it, and nothing is restored meanwhile.
TEST_F(RestoreTest, AClosesJournalGoesWithTheDataItWasMadeFor) {
  {
    FileSwap close(program, "MonthClose");
    close.SetNote("12 2025 1 2026");
    ASSERT_TRUE(close.Begin());
    const std::string closed = "closed staff";
    ASSERT_TRUE(close.StageBytes(
        "Staff.dat", std::span(reinterpret_cast<const std::uint8_t*>(closed.data()), closed.size())));
    ASSERT_TRUE(close.Commit());
  }
  ASSERT_TRUE(FileSwap::Pending(program, "MonthClose"));
  MakeArchive(scratch / "Data.zip", {{"Staff.dat", "restored staff"}});
  const RestoreResult result = RestoreArchives(program, scratch);
  ASSERT_TRUE(result.ok) << result.file << " " << result.reason;
  EXPECT_FALSE(FileSwap::Pending(program, "MonthClose"));
  ASSERT_TRUE(FileSwap::RollBackPending(program, "MonthClose"));
  EXPECT_EQ(ReadFileText(program / "Staff.dat"), "restored staff");

  ChildProcess other(
      {DataWriterProgram().string(), "swap", program.string(), "MonthClose", "Other.dat", "x"});
  ASSERT_EQ(other.ReadLine(), "committed");
  MakeArchive(scratch / "Data.zip", {{"Staff.dat", "restored again"}});
  const auto before = Snapshot(program);
  const RestoreResult refused = RestoreArchives(program, scratch);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.reason, "месецът се приключва от друга програма"_cp.view());
  EXPECT_EQ(Snapshot(program), before);
  ASSERT_TRUE(other.Send("go"));
  EXPECT_EQ(other.ReadLine(), "finished");
  EXPECT_EQ(other.Wait(), 0);
}

TEST(RestoreCapTest, AMultipleOfTheDataWithinTheFreeSpace) {
  constexpr std::uint64_t kMiB = 1ull << 20;
  struct Case {
    std::uint64_t folder, free, cap;
  } cases[] = {
      {0, 100000 * kMiB, kMinRestoreCap},
      {10 * kMiB, 100000 * kMiB, kMinRestoreCap},
      {1024 * kMiB, 100000 * kMiB, 4096 * kMiB},
      {1024 * kMiB, 1000 * kMiB, 900 * kMiB},
      {0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RestoreCapOf(c.folder, c.free), c.cap) << c.folder << " " << c.free;
}

TEST(CopyChecked, AFileOfManyChunksReplacesTheOldOneWhole) {
  TempDir dir;
  std::string bytes(3 * (1 << 20) + 17, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 % 251);
  WriteFileText(dir / "source.zip", bytes);
  WriteFileText(dir / "target.zip", "old");
  fs::permissions(dir / "target.zip", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(CopyFileChecked(dir / "source.zip", dir / "target.zip"));
  EXPECT_EQ(ReadFileText(dir / "target.zip"), bytes);
  EXPECT_EQ(fs::status(dir / "target.zip").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"source.zip", "target.zip"}));
  // A source that is not there leaves the target as it was.
  EXPECT_FALSE(CopyFileChecked(dir / "missing.zip", dir / "target.zip"));
  EXPECT_EQ(ReadFileText(dir / "target.zip"), bytes);
}

namespace {

// The archives of the closes of 10.2005 to 01.2006 (a corrected copy of
// November among them), and other files of Archives, each holding its name.
const std::vector<std::string> kClosedArchives = {"S_10_05.dat",  "P_11_05.dat",  "sd_11_05.DAT",
                                                  "PC_11_05.dat", "PM_12_05.dat", "P_01_06.dat"};
void WriteClosedArchives(const fs::path& program) {
  fs::remove_all(program / "Archives");
  for (const auto& e : fs::directory_iterator(program))
    if (e.path().filename().string().starts_with("OldData-")) fs::remove_all(e.path());
  fs::create_directories(program / "Archives");
  for (const std::string& name : kClosedArchives)
    WriteFileText(program / "Archives" / name, "closed " + name);
  for (const char* name : {"SC_03_05.dat", "Errors.log", "R11_05_1.bin"})
    WriteFileText(program / "Archives" / name, std::string("other ") + name);
}

// The folders OldData-... of the program folder.
std::vector<fs::path> OldDataFolders(const fs::path& program) {
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(program))
    if (e.path().filename().string().starts_with("OldData-")) folders.push_back(e.path());
  return folders;
}

// Every file of Archives before a restore is afterwards in Archives or in
// the kept folder, byte for byte (names in Archives, as Snapshot gives
// them).
void ExpectEveryArchiveKept(const std::map<std::string, std::string>& before,
                            const fs::path& program, const fs::path& kept) {
  for (const auto& [name, bytes] : before) {
    const bool inArchives =
        fs::exists(program / "Archives" / name) && ReadFileText(program / "Archives" / name) == bytes;
    const bool inKept = !kept.empty() && fs::exists(kept / name) && ReadFileText(kept / name) == bytes;
    EXPECT_TRUE(inArchives || inKept) << name;
  }
}

}  // namespace

// The data of a month restored undo the closes made since: the archives of
// that month and of later ones, with their corrected copies, are moved
// byte for byte into a new folder OldData-<date-time>/Archives of the
// program folder, which the plan names before the restore and the result
// after it.  The archives of the months before stay, or, where a year
// archive restored replaces one with other bytes or takes its year's
// corrected copies away, the replaced ones are kept in that folder too;
// a restore without System.cfg undoes nothing.
TEST_F(RestoreTest, TheArchivesOfTheClosesARestoreUndoesAreKeptAside) {
  const std::vector<std::string> undone = {"P_11_05.dat", "sd_11_05.DAT", "PC_11_05.dat",
                                           "PM_12_05.dat", "P_01_06.dat"};
  for (const bool withSettings : {true, false}) {
    SCOPED_TRACE(withSettings ? "System.cfg of 11.2005 restored" : "no System.cfg restored");
    WriteClosedArchives(program);
    const auto before = Snapshot(program / "Archives");
    std::vector<std::pair<std::string, std::string>> data = {{"Staff.dat", "november staff"}};
    if (withSettings) data.emplace_back("System.cfg", SettingsOfMonth(11, 2005));
    MakeArchive(scratch / "Data.zip", data);
    MakeArchive(scratch / "a2005.zip", {{"S_10_05.dat", "restored october"}});

    const RestoreResult plan = PlanRestoreCloses(program, ListFolderFiles(scratch, "*.zip"));
    ASSERT_TRUE(plan.ok) << plan.file << " " << plan.reason;
    const std::vector<int> months =
        withSettings ? std::vector<int>{MakeMonthKey(11, 2005), MakeMonthKey(12, 2005),
                                        MakeMonthKey(1, 2006)}
                     : std::vector<int>{};
    EXPECT_EQ(plan.undone, months);
    EXPECT_EQ(UndoneMonthsText(plan.undone), withSettings ? "11.2005 - 01.2006" : "");
    // October's archive replaced with other bytes, the year's corrected
    // copies taken away (November's set aside with its close when undone).
    const std::vector<std::string> replaced =
        withSettings ? std::vector<std::string>{"SC_03_05.dat", "S_10_05.dat"}
                     : std::vector<std::string>{"PC_11_05.dat", "SC_03_05.dat", "S_10_05.dat"};
    EXPECT_EQ(plan.replaced, replaced);
    std::vector<int> replacedMonths = {MakeMonthKey(3, 2005), MakeMonthKey(10, 2005)};
    if (!withSettings) replacedMonths.push_back(MakeMonthKey(11, 2005));
    EXPECT_EQ(plan.replacedMonths, replacedMonths);
    EXPECT_TRUE(OldDataFolders(program).empty());  // named, not made
    EXPECT_EQ(plan.keptFolder.parent_path().parent_path(), program);
    EXPECT_EQ(plan.keptFolder.filename(), "Archives");
    EXPECT_TRUE(plan.keptFolder.parent_path().filename().string().starts_with("OldData-20"))
        << plan.keptFolder;

    const RestoreResult result = RestoreArchives(program, scratch, plan.keptFolder);
    ASSERT_TRUE(result.ok) << result.file << " " << result.reason;
    EXPECT_EQ(result.undone, months);
    EXPECT_EQ(result.replaced, replaced);
    EXPECT_EQ(result.keptFolder, plan.keptFolder);
    for (const std::string& name : undone) {
      // Without System.cfg the year archive takes its year's corrected
      // copies away, as always, keeping them aside.
      EXPECT_EQ(fs::exists(program / "Archives" / name), !withSettings && name != "PC_11_05.dat")
          << name;
      if (withSettings || name == "PC_11_05.dat") {
        EXPECT_EQ(ReadFileText(result.keptFolder / name), "closed " + name);
      }
    }
    EXPECT_EQ(OldDataFolders(program).size(), 1u);
    EXPECT_EQ(FolderNames(result.keptFolder).size(),
              (withSettings ? undone.size() : 0u) + replaced.size());
    EXPECT_EQ(ReadFileText(program / "Archives/S_10_05.dat"), "restored october");
    EXPECT_EQ(ReadFileText(result.keptFolder / "S_10_05.dat"), "closed S_10_05.dat");
    EXPECT_FALSE(fs::exists(program / "Archives/SC_03_05.dat"));
    EXPECT_EQ(ReadFileText(result.keptFolder / "SC_03_05.dat"), "other SC_03_05.dat");
    for (const char* name : {"Errors.log", "R11_05_1.bin"})
      EXPECT_EQ(ReadFileText(program / "Archives" / name), std::string("other ") + name);
    ExpectEveryArchiveKept(before, program, result.keptFolder);
    EXPECT_FALSE(fs::exists(program / std::string(kRestoreJournal)));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
  }
}

// The undo of an undo: at 03.2025 an older backup was restored by mistake
// (February's close undone and kept aside), February closed again, a
// correction of January made; then the newer backup, of 03.2025 with
// February's first close in its year archive, is restored.  February's
// second close and January's corrected copy are kept aside, the plan names
// their months and files before anything is written, and every byte of
// Archives from before the restore is afterwards in Archives or there.  A
// year archive that brings the same bytes keeps nothing.
TEST_F(RestoreTest, TheUndoOfAnUndoKeepsWhatItReplaces) {
  fs::remove_all(program / "Archives");
  fs::create_directories(program / "Archives");
  for (const auto& [name, bytes] :
       std::vector<std::pair<std::string, std::string>>{{"S_01_25.dat", "january"},
                                                        {"P_01_25.dat", "january payslips"},
                                                        {"S_02_25.dat", "february, second close"},
                                                        {"P_02_25.dat", "february, second close"},
                                                        {"PC_01_25.dat", "january corrected"}})
    WriteFileText(program / "Archives" / name, bytes);
  WriteFileText(program / "System.cfg", SettingsOfMonth(3, 2025));
  const auto before = Snapshot(program / "Archives");
  MakeArchive(scratch / "Data.zip",
              {{"Staff.dat", "march staff"}, {"System.cfg", SettingsOfMonth(3, 2025)}});
  MakeArchive(scratch / "A2025.zip", {{"S_01_25.dat", "january"},
                                      {"P_01_25.dat", "january payslips"},
                                      {"S_02_25.dat", "february, first close"},
                                      {"P_02_25.dat", "february, first close"}});
  const RestoreResult plan = PlanRestoreCloses(program, ListFolderFiles(scratch, "*.zip"));
  ASSERT_TRUE(plan.ok) << plan.file << " " << plan.reason;
  EXPECT_TRUE(plan.undone.empty());
  const std::vector<std::string> replaced = {"PC_01_25.dat", "P_02_25.dat", "S_02_25.dat"};
  EXPECT_EQ(plan.replaced, replaced);
  EXPECT_EQ(plan.replacedMonths, (std::vector<int>{MakeMonthKey(1, 2025), MakeMonthKey(2, 2025)}));
  EXPECT_EQ(Snapshot(program / "Archives"), before);
  EXPECT_TRUE(OldDataFolders(program).empty());

  const RestoreResult result = RestoreArchives(program, scratch, plan.keptFolder);
  ASSERT_TRUE(result.ok) << result.file << " " << result.reason;
  EXPECT_EQ(result.keptFolder, plan.keptFolder);
  EXPECT_EQ(result.replaced, replaced);
  EXPECT_EQ(ReadFileText(program / "Archives/S_02_25.dat"), "february, first close");
  EXPECT_FALSE(fs::exists(program / "Archives/PC_01_25.dat"));
  EXPECT_EQ(FolderNames(result.keptFolder).size(), replaced.size());
  EXPECT_EQ(ReadFileText(result.keptFolder / "S_02_25.dat"), "february, second close");
  ExpectEveryArchiveKept(before, program, result.keptFolder);

  // Restored again: the same bytes replace nothing.
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  MakeArchive(scratch / "A2025.zip", {{"S_01_25.dat", "january"}});
  const RestoreResult again = RestoreArchives(program, scratch);
  ASSERT_TRUE(again.ok) << again.file << " " << again.reason;
  EXPECT_TRUE(again.replaced.empty());
  EXPECT_TRUE(again.keptFolder.empty());
  EXPECT_EQ(OldDataFolders(program).size(), 1u);
}

// A restore refused because a file of Archives it is to keep aside cannot
// be read names that file, not the copy it was to make of it.
TEST_F(RestoreTest, ARestoreRefusedForAnArchiveThatCannotBeReadNamesIt) {
  struct Case {
    const char* what;
    const char* unreadable;
  } cases[] = {{"an archive of a close undone", "P_01_06.dat"},
               {"an archive replaced with other bytes", "S_10_05.dat"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteClosedArchives(program);
    MakeArchive(scratch / "Data.zip", {{"System.cfg", SettingsOfMonth(11, 2005)}});
    MakeArchive(scratch / "a2005.zip", {{"S_10_05.dat", "restored october"}});
    const auto before = Snapshot(program);
    const fs::path file = program / "Archives" / c.unreadable;
    RestoreResult result;
    {
      FailingOpens opens([&](const fs::path& path, int) { return path == file ? EACCES : 0; });
      result = RestoreArchives(program, scratch);
    }
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.file, file.string());
    EXPECT_NE(result.reason.find(FileErrorText(EACCES)), std::string::npos)
        << cp1251::ToUtf8(result.reason);
    EXPECT_EQ(Snapshot(program), before);
    EXPECT_TRUE(OldDataFolders(program).empty());
  }
}

// A folder named for the archives set aside that another restore made
// meanwhile is not written into: they go to a new one.
TEST_F(RestoreTest, AKeptFolderThatIsThereAlreadyIsNotWrittenInto) {
  WriteClosedArchives(program);
  MakeArchive(scratch / "Data.zip", {{"System.cfg", SettingsOfMonth(1, 2006)}});
  const fs::path named = program / "OldData-20060131-235959/Archives";
  fs::create_directories(named);
  WriteFileText(named / "P_01_06.dat", "kept by another restore");
  const RestoreResult result = RestoreArchives(program, scratch, named);
  ASSERT_TRUE(result.ok) << result.file << " " << result.reason;
  EXPECT_NE(result.keptFolder, named);
  EXPECT_EQ(ReadFileText(named / "P_01_06.dat"), "kept by another restore");
  EXPECT_EQ(ReadFileText(result.keptFolder / "P_01_06.dat"), "closed P_01_06.dat");
}

// A restored System.cfg whose month no archive can name undoes nothing: the
// restore is refused, naming the file, before anything is written, and the
// plan of its question says so before that.
TEST_F(RestoreTest, ARestoredMonthThatIsNoMonthOfTheArchivesIsRefused) {
  struct Case {
    int month, year;
    const char* month_text;
  } cases[] = {{0, 2005, "00.2005"},
               {13, 2004, "13.2004"},
               {11, 0, "11.0000"},
               {1, 1999, "01.1999"},
               {1, 2100, "01.2100"}};
  WriteClosedArchives(program);
  const auto before = Snapshot(program);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month_text);
    MakeArchive(scratch / "Data.zip", {{"Staff.dat", "restored staff"},
                                       {"System.cfg", SettingsOfMonth(c.month, c.year)}});
    const std::string reason = "текущият месец в него, "_cp.c_str() + std::string(c.month_text) +
                               " г., не е допустим"_cp.c_str();
    for (const RestoreResult& result :
         {PlanRestoreCloses(program, ListFolderFiles(scratch, "*.zip")),
          RestoreArchives(program, scratch)}) {
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.file, "Data.zip: System.cfg");
      EXPECT_EQ(result.reason, reason) << cp1251::ToUtf8(result.reason);
    }
    auto after = Snapshot(program);
    std::erase_if(after, [](const auto& f) { return f.first.starts_with("TempZipFiles/"); });
    EXPECT_EQ(after, before);
    EXPECT_TRUE(OldDataFolders(program).empty());
  }
}

// A restore that brings an archive of the month of the data it leaves, or
// of a later one, would leave a month that can never be closed: it is
// refused, naming the archive and the months, before anything is written.
// The data's month is that of the System.cfg it brings, else the folder's.
TEST_F(RestoreTest, ARestoreThatBringsAnArchiveOfAMonthNotClosedIsRefused) {
  struct Case {
    const char* what;
    // A Data.zip with System.cfg of 11.2005 (0: none) or, without one, the
    // folder's month (0: not one of the archives, which then checks nothing).
    int dataMonth, folderMonth;
    const char* zip;
    std::vector<std::pair<std::string, std::string>> entries;
    const char* refused;  // the archive named; nullptr: restored
    const char* month;
  } cases[] = {
      {"the month restored, from another backup",
       11,
       11,
       "a2005.zip",
       {{"S_10_05.dat", "october"}, {"PM_11_05.dat", "november"}},
       "a2005.zip: PM_11_05.dat",
       "11.2005"},
      {"a corrected copy of a later month",
       11,
       11,
       "Arch.zip",
       {{"SC_01_06.dat", "january"}},
       "Arch.zip: SC_01_06.dat",
       "01.2006"},
      {"a later month over the folder's data",
       0,
       11,
       "A2005.zip",
       {{"P_12_05.dat", "december"}},
       "A2005.zip: P_12_05.dat",
       "12.2005"},
      {"months before, and one in a subfolder",
       0,
       11,
       "A2005.zip",
       {{"P_10_05.dat", "october"}, {"2005/P_12_05.dat", "kept apart"}},
       nullptr,
       nullptr},
      {"a folder's System.cfg of no month",
       0,
       0,
       "A2005.zip",
       {{"P_10_05.dat", "october"}, {"P_12_05.dat", "december"}},
       nullptr,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteClosedArchives(program);
    fs::remove(program / "Archives/P_11_05.dat");
    fs::remove(program / "Archives/PM_12_05.dat");
    fs::remove(program / "Archives/P_01_06.dat");
    fs::remove(program / "Archives/PC_11_05.dat");
    fs::remove(program / "Archives/sd_11_05.DAT");
    WriteFileText(program / "System.cfg", SettingsOfMonth(c.folderMonth, 2005));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    if (c.dataMonth != 0)
      MakeArchive(scratch / "Data.zip", {{"Staff.dat", "november staff"},
                                         {"System.cfg", SettingsOfMonth(c.dataMonth, 2005)}});
    MakeArchive(scratch / c.zip, c.entries);
    const auto before = Snapshot(program);
    const RestoreResult plan = PlanRestoreCloses(program, ListFolderFiles(scratch, "*.zip"));
    const RestoreResult result = RestoreArchives(program, scratch);
    if (!c.refused) {
      EXPECT_TRUE(plan.ok && result.ok) << result.file << " " << result.reason;
      for (const auto& [name, content] : c.entries)
        EXPECT_EQ(ReadFileText(program / "Archives" / name), content);
      continue;
    }
    const std::string reason =
        "архив на месец "_cp.c_str() + std::string(c.month) +
        " г., който не е приключен: текущият месец на данните е 11.2005 г."_cp.c_str();
    for (const RestoreResult& r : {plan, result}) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.file, c.refused);
      EXPECT_EQ(r.reason, reason) << cp1251::ToUtf8(r.reason);
    }
    EXPECT_EQ(Snapshot(program), before);
  }
}

namespace {

// Copies of the program folder taken at each rename of a swap.
std::function<void()> g_atRename;
int CopyThenRename(const char* from, const char* to) {
  if (g_atRename) g_atRename();
  return std::rename(from, to);
}

}  // namespace

// What a restore cut off leaves of its kept folder goes at the next start
// while it holds nothing: an empty Archives in it, or the folder alone (cut
// off between making it and its Archives, or between their removals); one
// that holds archives stays.
TEST_F(RestoreTest, TheStartTidiesTheEmptyKeptFoldersOfARestoreCutOff) {
  struct Case {
    const char* what;
    bool archives;  // the folder Archives in it
    bool file;      // an archive in that
    bool stays;
  } cases[] = {{"an empty Archives", true, false, false},
               {"no Archives", false, false, false},
               {"an archive kept", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path kept = program / "OldData-20060131-235959";
    fs::create_directories(c.archives ? kept / "Archives" : kept);
    if (c.file) WriteFileText(kept / "Archives/P_01_06.dat", "kept");
    bool found = true;
    ASSERT_TRUE(RollBackUnfinishedRestore(program, found));
    EXPECT_FALSE(found);
    EXPECT_EQ(fs::exists(kept), c.stays);
    if (c.file) {
      EXPECT_EQ(ReadFileText(kept / "Archives/P_01_06.dat"), "kept");
    }
    fs::remove_all(kept);
  }
}

// A restore killed at any of its steps (an open or a new file of the file
// layer, a rename of its swap) leaves, once the start has put back what it
// cut off, the data of before the restore or those after it, and every
// archive's bytes are in the folder: in Archives or in the kept folder.
TEST_F(RestoreTest, ARestoreKilledAtAnyStepKeepsEveryArchive) {
  WriteClosedArchives(program);
  WriteFileText(program / "System.cfg", SettingsOfMonth(2, 2006));
  MakeArchive(scratch / "Data.zip",
              {{"Staff.dat", "november staff"}, {"System.cfg", SettingsOfMonth(11, 2005)}});
  MakeArchive(scratch / "a2005.zip", {{"S_10_05.dat", "restored october"}});
  // The data: every file but the journal a restore cut off before its
  // commit leaves for the next one to remove.
  const auto dataOf = [](const fs::path& folder) {
    auto files = Snapshot(folder);
    std::erase_if(files, [](const auto& f) {
      return f.first.starts_with(std::string(kRestoreJournal) + "/");
    });
    return files;
  };
  const auto before = dataOf(program);
  const fs::path crash = dir / "crash";
  fs::create_directories(crash);
  std::vector<fs::path> copies;
  const auto copy = [&] {
    copies.push_back(crash / std::to_string(copies.size() + 1));
    fs::copy(program, copies.back(), fs::copy_options::recursive);
  };
  RestoreResult result;
  {
    FailingOpens opens([&](const fs::path&, int) {
      copy();
      return 0;
    });
    g_atRename = copy;
    SetFileSwapRenameCall(CopyThenRename);
    result = RestoreArchives(program, scratch);
    SetFileSwapRenameCall(nullptr);
    g_atRename = nullptr;
  }
  ASSERT_TRUE(result.ok) << result.file << " " << result.reason;
  copy();  // killed as it ends
  const auto after = dataOf(program);
  ASSERT_NE(after, before);
  int old = 0, restored = 0, putBack = 0;
  for (const fs::path& folder : copies) {
    SCOPED_TRACE(folder.filename().string());
    bool found = false;
    ASSERT_TRUE(RollBackUnfinishedRestore(folder, found));
    const auto data = dataOf(folder);
    EXPECT_TRUE(data == before || data == after);
    old += data == before ? 1 : 0;
    restored += data == after ? 1 : 0;
    // Those of the closes undone, and October's, which the restore replaces.
    for (const std::string& name : kClosedArchives)
      EXPECT_TRUE(std::any_of(data.begin(), data.end(),
                              [&](const auto& f) { return f.second == "closed " + name; }))
          << name;
    // Put back after its commit, the restore leaves no kept folder behind;
    // cut off before it, none that holds nothing.
    if (found) {
      EXPECT_TRUE(OldDataFolders(folder).empty());
      ++putBack;
    }
    for (const fs::path& kept : OldDataFolders(folder)) {
      EXPECT_FALSE(fs::is_empty(kept)) << kept;
      EXPECT_FALSE(fs::is_directory(kept / "Archives") && fs::is_empty(kept / "Archives"))
          << kept;
    }
  }
  EXPECT_GT(old, 0);
  EXPECT_GT(restored, 0);
  // Killed between its renames more than once: one rename for each file
  // set aside, one for its copy, and those of the data.
  EXPECT_GT(putBack, 10);
}
