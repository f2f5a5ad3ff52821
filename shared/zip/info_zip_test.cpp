/*
 * Runs CInfoZip and the month-end backup on real files in temporary folders and checks what lies
 * on disk afterwards, not only the values returned. The first fixture holds a loaded CInfoZip and
 * a small source tree; the second fills a program folder, which BackupDataFiles reads and writes.
 * The backup tests mostly take a snapshot of the last set, change a data file, break off or refuse
 * a step, and compare the snapshot with what is left. Objects that make renames fail live in inner
 * blocks, so the calls after the block run with working renames again. Some cases depend on what
 * the case before them left in the folder.
 */
#include "shared/zip/info_zip.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <functional>
#include <map>

#include "shared/core/files.h"
#include "shared/zip/backup_fixture.h"
#include "shared/zip/zip_fixture.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/failing_opens.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Google Test builds a new fixture for each test, so archives and extracted files of one test are
// not there in the next.
class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without these two calls Zip fails with error 3 and Unzip gives false, whatever the files
    // are.
    zip.LoadZipDll();
    zip.LoadUnzipDll();
    fs::create_directories(dir / "src/sub");
    // 5003 bytes: a long run of one letter with a different tail, so an entry cut short or
    // repeated wrongly does not compare equal.
    WriteFileText(dir / "src/Staff.dat", std::string(5000, 'S') + "end");
    WriteFileText(dir / "src/Salaries.cfg", "config");
    // Has the plain name of src/Staff.dat but other content. Entries are stored under plain names,
    // so the two collide: one replaces the other over two calls, and both in one call are refused.
    WriteFileText(dir / "src/sub/Staff.dat", "another staff file");
  }

  TempDir dir;
  CInfoZip zip;
};

}  // namespace

TEST_F(ZipTest, EntriesTakeThePlainNamesAndExtractBack) {
  const fs::path archive = dir / "a.zip";
  const std::vector<fs::path> files = {dir / "src/Staff.dat", dir / "src/Salaries.cfg"};
  ASSERT_TRUE(zip.Zip(archive, files));
  // The comparison is with a map, so it checks names and contents but not the order of the entries
  // in the archive.
  EXPECT_EQ(Entries(archive),
            (std::map<std::string, std::string>{{"Salaries.cfg", "config"},
                                                {"Staff.dat", std::string(5000, 'S') + "end"}}));

  // Extraction overwrites files of the same names in the target folder.
  fs::create_directories(dir / "out");
  WriteFileText(dir / "out/Staff.dat", "old");
  ASSERT_TRUE(zip.Unzip(archive, dir / "out"));
  EXPECT_EQ(FolderNames(dir / "out"), (std::vector<std::string>{"Salaries.cfg", "Staff.dat"}));
  EXPECT_EQ(ReadFileText(dir / "out/Staff.dat"), std::string(5000, 'S') + "end");
}

TEST_F(ZipTest, AddingKeepsTheEntriesThereAndReplacesOneOfTheSameName) {
  const fs::path archive = dir / "a.zip";
  ASSERT_TRUE(ZipOneFile(&zip, archive, dir / "src/Staff.dat"));
  ASSERT_TRUE(ZipOneFile(&zip, archive, dir / "src/Salaries.cfg"));
  // The third call brings a second Staff.dat from another folder. Two entries are expected and not
  // three, with the later content under the shared name.
  ASSERT_TRUE(ZipOneFile(&zip, archive, dir / "src/sub/Staff.dat"));
  EXPECT_EQ(Entries(archive),
            (std::map<std::string, std::string>{{"Salaries.cfg", "config"},
                                                {"Staff.dat", "another staff file"}}));
}

TEST_F(ZipTest, AFileThatCannotBeAddedFailsTheWholeOperation) {
  const fs::path archive = dir / "a.zip";
  ASSERT_TRUE(ZipOneFile(&zip, archive, dir / "src/Salaries.cfg"));
  // The raw bytes are kept, not the entries: a failed call must not even rewrite the archive with
  // the same content.
  const std::string before = ReadFileText(archive);
  struct Case {
    const char* what;
    std::vector<fs::path> files;
  } cases[] = {
      {"a missing file", {dir / "src/Staff.dat", dir / "src/Missing.dat"}},
      {"a folder", {dir / "src/Staff.dat", dir / "src/sub"}},
      {"two files of one name", {dir / "src/Staff.dat", dir / "src/sub/Staff.dat"}},
  };
  // Each list begins with a file that could be added by itself, so a failure at the second one
  // must also undo the first. Two files of one name fail here because they come in one call; in
  // separate calls the later one replaces the earlier.
  for (const Case& c : cases) {
    EXPECT_FALSE(zip.Zip(archive, c.files)) << c.what;
    EXPECT_EQ(ReadFileText(archive), before) << c.what;
    EXPECT_FALSE(zip.LastMessage().empty()) << c.what;
  }
  // No archive is left behind where there was none.
  EXPECT_FALSE(zip.Zip(dir / "b.zip", cases[0].files));
  EXPECT_FALSE(fs::exists(dir / "b.zip"));
  // The listing shows names beginning with a dot too, so a temporary file left beside the archive
  // would fail the test.
  EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"a.zip", "src"}));
}

TEST_F(ZipTest, NothingHappensWithoutTheLoadedSideOrTheArguments) {
  // An object on which nothing was loaded; the fixture's own one has both sides ready.
  CInfoZip fresh;
  EXPECT_FALSE(fresh.Zip(dir / "a.zip", std::vector<fs::path>{dir / "src/Staff.dat"}));
  EXPECT_EQ(fresh.Error(), CInfoZip::kNotLoaded);
  EXPECT_FALSE(fresh.Unzip(dir / "a.zip", dir.path()));
  EXPECT_FALSE(ZipOneFile(nullptr, dir / "a.zip", dir / "src/Staff.dat"));
  EXPECT_FALSE(ZipOneFile(&zip, {}, dir / "src/Staff.dat"));
  EXPECT_FALSE(ZipFolderFiles(&zip, dir / "a.zip", "", dir / "src"));
  EXPECT_FALSE(fs::exists(dir / "a.zip"));
  // Letting the packing side go brings back the state before loading: the same call that works
  // elsewhere now fails with error 3.
  ASSERT_TRUE(zip.FreeZipDll());
  EXPECT_FALSE(ZipOneFile(&zip, dir / "a.zip", dir / "src/Staff.dat"));
  EXPECT_EQ(zip.Error(), CInfoZip::kNotLoaded);
}

TEST_F(ZipTest, ExtractionWritesPlainNamesOnly) {
  const fs::path archive = dir / "hostile.zip";
  // Good.dat is the one entry that may be written. "folder/" is passed over as a folder, and the
  // other names are refused, among them the backslash and drive forms, which would be ordinary
  // file names on a system that separates folders by '/' alone.
  MakeArchive(archive, {{"Good.dat", "good"},
                        {"../Escaped.dat", "x"},
                        {"/tmp/Absolute.dat", "x"},
                        {"sub/Nested.dat", "x"},
                        {"..\\Back.dat", "x"},
                        {"C:Drive.dat", "x"},
                        {"folder/", ""},
                        {"..", "x"}});
  // The target lies one level below "out", so "../Escaped.dat" would land in "out" itself, where
  // the listing of that folder would show it.
  fs::create_directories(dir / "out/inner");
  // False although Good.dat is written: the result says whether every file entry went out, and
  // refused names do not take back the good one.
  EXPECT_FALSE(zip.Unzip(archive, dir / "out/inner"));
  EXPECT_EQ(FolderNames(dir / "out/inner"), (std::vector<std::string>{"Good.dat"}));
  EXPECT_EQ(FolderNames(dir / "out"), (std::vector<std::string>{"inner"}));
  EXPECT_FALSE(fs::exists("/tmp/Absolute.dat"));
}

TEST_F(ZipTest, ADamagedArchiveIsNotTakenForAWholeOne) {
  const fs::path archive = dir / "a.zip";
  ASSERT_TRUE(zip.Zip(archive, std::vector<fs::path>{dir / "src/Staff.dat"}));
  std::string bytes = ReadFileText(archive);
  // A zip archive keeps its directory of entries at the end, so cutting off the second half loses
  // it. Nothing may be extracted then, not even the part whose bytes are still there.
  bytes.resize(bytes.size() / 2);
  WriteFileText(archive, bytes);
  fs::create_directories(dir / "out");
  EXPECT_FALSE(zip.Unzip(archive, dir / "out"));
  EXPECT_TRUE(FolderNames(dir / "out").empty());
}

TEST_F(ZipTest, FolderFilesFollowTheMaskWithoutHiddenFilesAndFolders) {
  WriteFileText(dir / "src/.hidden.dat", "h");
  // Matches "*.dat" only when letter case is ignored. The name order does heed case: 'T' comes
  // before 't', so STAFF2.DAT stands before Staff.dat.
  WriteFileText(dir / "src/STAFF2.DAT", "upper");
  // A folder whose name fits the mask; only regular files are listed. The Staff.dat in src/sub is
  // not found either, as the listing does not go into subfolders.
  fs::create_directories(dir / "src/folder.dat");
  EXPECT_EQ(ListFolderFiles(dir / "src", "*.dat"),
            (std::vector<fs::path>{dir / "src/STAFF2.DAT", dir / "src/Staff.dat"}));
  ASSERT_TRUE(ZipFolderFiles(&zip, dir / "a.zip", "*.dat", dir / "src"));
  EXPECT_EQ(Entries(dir / "a.zip").size(), 2u);
  // No file matches: nothing to do, and no archive.
  EXPECT_TRUE(ZipFolderFiles(&zip, dir / "b.zip", "*.none", dir / "src"));
  EXPECT_FALSE(fs::exists(dir / "b.zip"));
}

// ---- the month-end backup ----------------------------------------------------------

namespace {

// A program folder with files that belong in the backup and, beside them, near misses that do not,
// so that a mask made too wide or too narrow shows in the entry names.
class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Staff.dat", "Absences.stdf", "Salaries.cfg", "Frm00001.frm", "x.btf",
                             "EuroConversion.txt", "Staff.ndx", "Payments.bin"})
      WriteFileText(data / name, std::string("content of ") + name);
    // Left out of Data.zip: a log, a temporary file that has ".dat" in its name but does not end
    // with it, and a document.
    for (const char* name : {"Errors.log", ".Staff.dat.tmp", "Notes.doc"})
      WriteFileText(data / name, "not data");
    // One call makes both the subfolder that is packed and the hidden one inside it that is not.
    fs::create_directories(data / "Archives/old/.hidden");
    WriteFileText(data / "Archives/S_11_25.dat", "archive");
    WriteFileText(data / "Archives/P_11_25.dat", "payslips");
    WriteFileText(data / "Archives/old/Inner.dat", "inner");
    WriteFileText(data / "Archives/old/S_01_19.dat", "an old month");
    WriteFileText(data / "Archives/old/.hidden/S_02_19.dat", "hidden");
    WriteFileText(data / "Archives/Notes.doc", "not an archive");
    fs::create_directories(data / "Blanks/Forms");
    WriteFileText(data / "Blanks/Contract.rtf", "{\\rtf1}");
    WriteFileText(data / "Blanks/Forms/Letter.rtf", "{\\rtf1 letter}");
    WriteFileText(data / "Blanks/README", "no extension");
  }

  // The names come out sorted, because Entries gives a map; the lists they are compared with must
  // be sorted too, capitals before small letters.
  static std::vector<std::string> Names(const fs::path& archive) {
    std::vector<std::string> names;
    for (const auto& [name, content] : Entries(archive)) names.push_back(name);
    return names;
  }

  // BackupDataFiles takes only a year and works on the program folder, so this object's folder has
  // to be the program folder while a test runs.
  ScopedDataFolder data;
};

}  // namespace

TEST_F(BackupTest, PacksTheDataTheArchivesAndTheTemplates) {
  // The year only names the archive, A2025.zip. It does not choose the months: old/S_01_19.dat
  // goes in as well.
  const BackupResult result = BackupDataFiles(2025);
  ASSERT_TRUE(result.ok) << result.reason;
  EXPECT_EQ(FolderNames(data / "Backup"),
            (std::vector<std::string>{".stamps", "A2025.zip", "Blanks.zip", "Data.zip"}));
  EXPECT_EQ(Names(data / "Backup/Data.zip"),
            (std::vector<std::string>{"Absences.stdf", "EuroConversion.txt", "Frm00001.frm",
                                      "Payments.bin", "Salaries.cfg", "Staff.dat", "Staff.ndx",
                                      "x.btf"}));
  EXPECT_EQ(Entries(data / "Backup/Data.zip")["Staff.dat"], "content of Staff.dat");
  // The files of subfolders go in under their folders' names; only what
  // the restore takes back is packed.
  EXPECT_EQ(Names(data / "Backup/A2025.zip"),
            (std::vector<std::string>{"P_11_25.dat", "S_11_25.dat", "old/S_01_19.dat"}));
  EXPECT_EQ(Entries(data / "Backup/A2025.zip")["old/S_01_19.dat"], "an old month");
  EXPECT_EQ(Names(data / "Backup/Blanks.zip"),
            (std::vector<std::string>{"Contract.rtf", "Forms/Letter.rtf"}));
  // The archives are reported as Data, A<year>, Blanks, which is not the name order of the folder
  // listing above.
  EXPECT_EQ(result.archives,
            (std::vector<fs::path>{data / "Backup/Data.zip", data / "Backup/A2025.zip",
                                   data / "Backup/Blanks.zip"}));
  // The working folders beside the Backup folder begin with ".backup"; after a good backup neither
  // the new set's folder nor the old one's may remain.
  for (const std::string& name : FolderNames(data.path()))
    EXPECT_FALSE(name.starts_with(".backup")) << name;
}

TEST_F(BackupTest, ANewBackupReplacesTheLastOneWhole) {
  fs::create_directories(data / "Backup/leftover");
  fs::create_directories(data / "Backup/.backup-Xy12Ab");  // of a backup cut off
  // Has the name of a real backup archive of another year. It must go too, because the folder is
  // replaced whole and not merged with the new set.
  WriteFileText(data / "Backup/A2024.zip", "last year's");
  WriteFileText(data / "Backup/Data.zip", "old");
  WriteFileText(data / "Backup/leftover/x", "x");
  fs::remove_all(data / "Archives");

  const BackupResult result = BackupDataFiles(2025);
  ASSERT_TRUE(result.ok) << result.reason;
  // Without month archives there is no A<year>.zip; the old backup is gone.
  EXPECT_EQ(FolderNames(data / "Backup"),
            (std::vector<std::string>{".stamps", "Blanks.zip", "Data.zip"}));
  EXPECT_EQ(result.archives,
            (std::vector<fs::path>{data / "Backup/Data.zip", data / "Backup/Blanks.zip"}));
}

namespace {

// Every file below the folder with its content.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // Paths are taken relative to the folder, so a set compares equal wherever it lies and whatever
  // its folder is called. Folders get an entry of their own, so an empty one that appears or
  // vanishes is noticed.
  for (const auto& e : fs::recursive_directory_iterator(folder))
    files[fs::relative(e.path(), folder).string()] =
        e.is_regular_file() ? ReadFileText(e.path()) : "<folder>";
  return files;
}

}  // namespace

TEST_F(BackupTest, ABackupThatCannotTakeThePlaceOfTheOldOneLeavesTheOldOneWhole) {
  // The old backup, made by the program, and a stray file in it.
  ASSERT_TRUE(BackupDataFiles(2025).ok);
  // No backup would ever make this file. Finding it again proves that the old folder itself came
  // back, not a set packed anew.
  WriteFileText(data / "Backup/Notes.txt", "the user's");
  const auto old = FolderContents(data / "Backup");
  // Makes the new Data.zip differ from the old one, so a new set in the old one's place cannot
  // pass for it.
  WriteFileText(data / "Staff.dat", "changed since");

  // The old folder moved aside (1), the new one moved in (2), the old one
  // put back (3).
  struct Case {
    const char* what;
    // The numbers of the renames that fail, counted from 1 within one backup as listed above.
    std::vector<int> failing;
    bool kept;
  } cases[] = {
      {"the old backup cannot be moved aside", {1}, true},
      {"the new backup cannot be moved in", {2}, true},
      {"neither the new nor the old backup can be moved in", {2, 3}, false},
  };
  // With {2} the old folder goes aside, the new one is refused and rename 3 brings the old one
  // back. With {2, 3} that fails too and the old set stays aside. This case must stand last: the
  // backup after it first puts the set back, which is one more rename and would shift the numbers.
  for (const Case& c : cases) {
    BackupResult result;
    {
      FailingBackupRenames failing(c.failing);
      result = BackupDataFiles(2025);
    }
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_EQ(result.file, data / "Backup") << c.what;
    EXPECT_FALSE(result.reason.empty()) << c.what;
    EXPECT_EQ(result.previousKept, c.kept) << c.what;
    if (c.kept) {
      EXPECT_EQ(FolderContents(data / "Backup"), old) << c.what;
      EXPECT_TRUE(result.previous.empty()) << c.what;
    } else {
      // The old backup lies whole where the message says.
      EXPECT_FALSE(fs::exists(data / "Backup")) << c.what;
      EXPECT_EQ(FolderContents(result.previous), old) << c.what;
      EXPECT_EQ(result.previous.parent_path(), data.path()) << c.what;
    }
    // Nothing of the new backup is left.
    for (const std::string& name : FolderNames(data.path()))
      EXPECT_FALSE(name.starts_with(".backup-new")) << c.what << " " << name;
  }

  // The next backup puts the old one back before it begins, then replaces
  // it whole.
  const BackupResult next = BackupDataFiles(2025);
  ASSERT_TRUE(next.ok) << next.reason;
  EXPECT_EQ(FolderNames(data / "Backup"),
            (std::vector<std::string>{".stamps", "A2025.zip", "Blanks.zip", "Data.zip"}));
  EXPECT_EQ(Entries(data / "Backup/Data.zip")["Staff.dat"], "changed since");
  for (const std::string& name : FolderNames(data.path()))
    EXPECT_FALSE(name.starts_with(".backup")) << name;
}

TEST_F(BackupTest, ABackupFolderThatCannotBeMadeIsReported) {
  // A plain file holds the name of the folder. The backup must fail and name that path, and must
  // not remove or overwrite the file.
  WriteFileText(data / "Backup", "a file where the folder should be");
  const BackupResult result = BackupDataFiles(2025);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.file, data / "Backup");
  EXPECT_EQ(ReadFileText(data / "Backup"), "a file where the folder should be");
}

namespace {

// The names of what backups leave beside the Backup folder.
std::vector<std::string> BackupSiblings(const fs::path& folder) {
  // The prefix ".backup-" covers both the sets moved aside (".backup-old-") and the new ones being
  // made (".backup-new-").
  std::vector<std::string> names;
  for (const std::string& name : FolderNames(folder))
    if (name.starts_with(".backup-")) names.push_back(name);
  return names;
}

}  // namespace

TEST_F(BackupTest, ASetThatCannotBePutBackIsNeverRemovedAndTheResultSaysWhereItIs) {
  ASSERT_TRUE(BackupDataFiles(2025).ok);
  const auto old = FolderContents(data / "Backup");
  WriteFileText(data / "Staff.dat", "changed since");
  {
    // Neither the new set nor the old one can go into the Backup folder,
    // backup after backup: the old set stays whole where the result says.
    const auto failing = FailingBackupRenames::IntoBackup();
    // From the second run on there is no Backup folder, and the set aside is the only backup. A
    // run that cleared leftovers before a new set was in place would lose it, which a single run
    // could not show.
    for (int run = 1; run <= 3; ++run) {
      const BackupResult result = BackupDataFiles(2025);
      EXPECT_FALSE(result.ok) << run;
      EXPECT_FALSE(result.previousKept) << run;
      ASSERT_FALSE(result.previous.empty()) << run;
      EXPECT_EQ(FolderContents(result.previous), old) << run;
      EXPECT_FALSE(fs::exists(data / "Backup")) << run;
      // Exactly one folder may remain, the old set: each run's own new set is removed again.
      EXPECT_EQ(BackupSiblings(data.path()),
                std::vector<std::string>{result.previous.filename().string()})
          << run;
    }
  }
  // The renames work again: the set aside goes back, is replaced by the new one, and only then
  // disappears.
  const BackupResult next = BackupDataFiles(2025);
  ASSERT_TRUE(next.ok) << next.reason;
  EXPECT_EQ(Entries(data / "Backup/Data.zip")["Staff.dat"], "changed since");
  EXPECT_TRUE(BackupSiblings(data.path()).empty());
}

// What the result says of the previous backup is what was seen after the
// failure, never a default.
TEST_F(BackupTest, AFailedBackupClaimsNoPreviousBackupItDidNotSee) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"no backup was ever made", [] {}},
      {"an empty folder is all a cut-off backup left aside",
       [&] { fs::create_directories(data / ".backup-old-Ab12Cd"); }},
      {"a damaged Data.zip is all a cut-off backup left aside",
       [&] {
         fs::create_directories(data / ".backup-old-Ab12Cd");
         // Begins with the signature of a zip entry but cannot be read as an archive, so a look at
         // the first bytes alone would be deceived. The space after \x04 is needed: the 'c' would
         // otherwise be read as a further hex digit.
         WriteFileText(data / ".backup-old-Ab12Cd/Data.zip", "PK\x03\x04 cut short");
       }},
  };
  for (const Case& c : cases) {
    // The cases share one program folder, so each starts without a Backup folder and without
    // anything beside it.
    fs::remove_all(data / "Backup");
    for (const std::string& name : BackupSiblings(data.path())) fs::remove_all(data / name);
    c.arrange();
    // Taken after the arrangement, so the comparison at the end shows both that the arranged
    // folder was left alone and that the new set was removed.
    const auto siblings = BackupSiblings(data.path());
    BackupResult result;
    {
      const auto failing = FailingBackupRenames::IntoBackup();
      result = BackupDataFiles(2025);
    }
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_FALSE(result.previousKept) << c.what;
    EXPECT_TRUE(result.previous.empty()) << c.what;
    // Nothing was taken for a backup, and nothing of the new one is left.
    EXPECT_FALSE(fs::exists(data / "Backup")) << c.what;
    EXPECT_EQ(BackupSiblings(data.path()), siblings) << c.what;
  }
}

// A Backup folder that is there but empty holds no backup: a failed backup
// says of none that it is kept, in its place or aside.
TEST_F(BackupTest, AnEmptyBackupFolderIsNoPreviousBackupToKeep) {
  // The same three points of failure as for a real old set: moving aside, moving in, and moving in
  // together with putting back.
  const std::vector<std::vector<int>> failing = {{1}, {2}, {2, 3}};
  for (const std::vector<int>& renames : failing) {
    SCOPED_TRACE(::testing::PrintToString(renames));
    fs::remove_all(data / "Backup");
    for (const std::string& name : BackupSiblings(data.path())) fs::remove_all(data / name);
    fs::create_directories(data / "Backup");
    BackupResult result;
    {
      FailingBackupRenames fail(renames);
      result = BackupDataFiles(2025);
    }
    EXPECT_FALSE(result.ok);
    // With {1} the folder never leaves its place, and still nothing is claimed as kept, since it
    // holds no set.
    EXPECT_FALSE(result.previousKept);
    // With {2, 3} the empty folder cannot return, but it must not be named as a previous backup.
    EXPECT_TRUE(result.previous.empty()) << result.previous;
  }
}

TEST_F(BackupTest, OfSeveralSetsLeftAsideOnlyTheNewestWholeOneIsTakenBack) {
  ASSERT_TRUE(BackupDataFiles(2025).ok);
  const auto old = FolderContents(data / "Backup");
  // The last set, left aside by a backup cut off between its renames; an
  // older whole set, one whose removal was cut off, the empty folder made
  // for a set, and a new set half made.
  fs::rename(data / "Backup", data / ".backup-old-Mm0001");
  fs::create_directories(data / ".backup-old-Yy0002");
  MakeArchive(data / ".backup-old-Yy0002/Data.zip", {{"Staff.dat", "an older backup"}});
  // Dates this Data.zip 720 hours, or 30 days, before the last set's. The folder was made later
  // and its name sorts later, so neither of these may decide which set is the newest.
  fs::last_write_time(data / ".backup-old-Yy0002/Data.zip",
                      fs::last_write_time(data / ".backup-old-Mm0001/Data.zip") - std::chrono::hours(24 * 30));
  fs::create_directories(data / ".backup-old-Xx0003");
  // An archive that is whole by itself, but without Data.zip the folder is not a whole set.
  fs::copy_file(data / ".backup-old-Mm0001/A2025.zip", data / ".backup-old-Xx0003/A2025.zip");
  fs::create_directories(data / ".backup-old-Zz0004");
  fs::create_directories(data / ".backup-new-Aa0005");
  WriteFileText(data / ".backup-new-Aa0005/Data.zip", "PK\x03\x04 half made");
  WriteFileText(data / "Staff.dat", "changed since");

  // The new set cannot be moved in: the Backup folder holds the last set.
  BackupResult result;
  {
    // True makes a rename fail. The choice goes by the folder being moved, not by number, because
    // putting the last set back at the start is a rename as well and has to succeed, as does its
    // return after the refusal.
    FailingBackupRenames failing([](int, const fs::path& from, const auto&) {
      return from.filename().string().starts_with(".backup-new-");
    });
    result = BackupDataFiles(2025);
  }
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.previousKept);
  EXPECT_TRUE(result.previous.empty());
  EXPECT_EQ(FolderContents(data / "Backup"), old);

  // Once a new set is in place every leftover goes, the older whole set and the incomplete ones
  // included.
  ASSERT_TRUE(BackupDataFiles(2025).ok);
  EXPECT_EQ(Entries(data / "Backup/Data.zip")["Staff.dat"], "changed since");
  EXPECT_TRUE(BackupSiblings(data.path()).empty());
}

// ---- the start after a backup cut off ------------------------------------------------

TEST_F(BackupTest, AtStartASetLeftAsideIsPutBackOnlyWhenItIsWhole) {
  ASSERT_TRUE(BackupDataFiles(2025).ok);
  const auto old = FolderContents(data / "Backup");
  TempDir keep;
  // The good set is kept outside the program folder and copied in for each case. A rename works
  // only within one file system, so both folders must lie on the same one.
  fs::rename(data / "Backup", keep / "set");
  const auto setAside = [&](std::string_view name) {
    fs::copy(keep / "set", data / name, fs::copy_options::recursive);
  };
  const auto clear = [&] {
    fs::remove_all(data / "Backup");
    for (const std::string& name : BackupSiblings(data.path())) fs::remove_all(data / name);
  };
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* found;  // the folder put back, or named; none when null
    bool putBack;
  } cases[] = {
      {"a whole set aside, a new one half made",
       [&] {
         setAside(".backup-old-Ab12Cd");
         fs::create_directories(data / ".backup-new-Ef34Gh");
         WriteFileText(data / ".backup-new-Ef34Gh/Data.zip", "PK\x03\x04 half made");
       },
       ".backup-old-Ab12Cd", true},
      {"only the empty folder made for a set",
       [&] { fs::create_directories(data / ".backup-old-Ab12Cd"); }, nullptr, false},
      {"a set whose removal was cut off",
       [&] {
         setAside(".backup-old-Ab12Cd");
         // The other archives are still whole, so the missing Data.zip alone must rule the set
         // out.
         fs::remove(data / ".backup-old-Ab12Cd/Data.zip");
       },
       nullptr, false},
      {"a set with a damaged archive",
       [&] {
         setAside(".backup-old-Ab12Cd");
         const fs::path archive = data / ".backup-old-Ab12Cd/A2025.zip";
         // The last 10 bytes belong to the record that closes a zip archive, without which it
         // cannot be read. Data.zip is untouched, so the case fails if only that archive is
         // checked.
         fs::resize_file(archive, fs::file_size(archive) - 10);
       },
       nullptr, false},
      {"a Backup folder in its place",
       [&] {
         // The set aside is whole here too, but a Backup folder exists, so no backup was cut off
         // between its renames and nothing may be put over it.
         setAside("Backup");
         setAside(".backup-old-Ab12Cd");
       },
       nullptr, false},
  };
  for (const Case& c : cases) {
    clear();
    c.arrange();
    const bool hadBackup = fs::exists(data / "Backup");
    const auto siblings = BackupSiblings(data.path());
    const fs::path expected = c.found ? data / c.found : fs::path();
    // Looking comes before putting back and must change nothing; the same folder is expected from
    // both calls.
    EXPECT_EQ(FindBackupSetAside(), expected) << c.what;
    const BackupSetAside found = PutBackBackupSetAside();
    EXPECT_EQ(found.folder, expected) << c.what;
    EXPECT_EQ(found.putBack, c.putBack) << c.what;
    if (c.putBack) {
      EXPECT_EQ(FolderContents(data / "Backup"), old) << c.what;
      EXPECT_FALSE(fs::exists(expected)) << c.what;
    } else {
      // What is not a whole set is left as it is, and never taken for one.
      EXPECT_EQ(fs::exists(data / "Backup"), hadBackup) << c.what;
      EXPECT_EQ(BackupSiblings(data.path()), siblings) << c.what;
    }
    // Holds after either outcome: a set put back no longer lies aside, and what was not a whole
    // set before is still none.
    EXPECT_TRUE(FindBackupSetAside().empty()) << c.what;
  }

  // A set that cannot be moved back is named, and stays whole where it is.
  clear();
  setAside(".backup-old-Ab12Cd");
  BackupSetAside found;
  {
    const auto failing = FailingBackupRenames::IntoBackup();
    found = PutBackBackupSetAside();
  }
  // The folder is named although it was not put back, so a caller can say where the set lies; an
  // empty folder would mean that none was found.
  EXPECT_EQ(found.folder, data / ".backup-old-Ab12Cd");
  EXPECT_FALSE(found.putBack);
  EXPECT_EQ(FolderContents(found.folder), old);
  EXPECT_FALSE(fs::exists(data / "Backup"));
}

TEST_F(BackupTest, WhileABackupIsBetweenItsRenamesNothingPutsItsSetBack) {
  ASSERT_TRUE(BackupDataFiles(2025).ok);
  WriteFileText(data / "Staff.dat", "changed since");
  // The child runs a backup of this same folder and, with "pause", stops after moving the old set
  // aside until it reads "go".
  const std::vector<std::string> pausing = {DataWriterProgram().string(), "backup",
                                            data.path().string(), "2025", "pause"};
  {
    // Another program's backup has moved the old set aside: a start finds
    // nothing to put back, and a second backup does not begin.
    ChildProcess other(pausing);
    // Waiting for this line fixes the moment: the child is between its two renames and holds the
    // backup's lock, with no need for a delay.
    ASSERT_EQ(other.ReadLine(), "aside");
    ASSERT_FALSE(fs::exists(data / "Backup"));
    const auto during = FolderContents(data.path());
    // On disk this looks just like a backup that was cut off, with no Backup folder and a whole
    // set beside it. Only the lock held by the child tells the two apart.
    EXPECT_TRUE(FindBackupSetAside().empty());
    const BackupSetAside found = PutBackBackupSetAside();
    EXPECT_TRUE(found.folder.empty());
    EXPECT_FALSE(found.putBack);
    const BackupResult second = BackupDataFiles(2025);
    EXPECT_FALSE(second.ok);
    // The second backup may say neither that the old set is kept nor where it lies, since the
    // running one is about to replace it.
    EXPECT_FALSE(second.previousKept);
    EXPECT_TRUE(second.previous.empty());
    // Compares the whole program folder, so a working folder made by the refused backup would
    // show.
    EXPECT_EQ(FolderContents(data.path()), during);
    ASSERT_TRUE(other.Send("go"));
    EXPECT_EQ(other.ReadLine(), "ok");
    EXPECT_EQ(other.Wait(), 0);
  }
  EXPECT_EQ(Entries(data / "Backup/Data.zip")["Staff.dat"], "changed since");
  EXPECT_TRUE(BackupSiblings(data.path()).empty());

  // A backup that dies between its renames takes its lock with it: the old
  // set is put back at the next start.
  const auto last = FolderContents(data / "Backup");
  WriteFileText(data / "Staff.dat", "changed again");
  {
    ChildProcess other(pausing);
    ASSERT_EQ(other.ReadLine(), "aside");
    EXPECT_NE(other.Wait(), 0);  // its input closed before "go"
  }
  ASSERT_FALSE(fs::exists(data / "Backup"));
  // The lock went with the child process, so the same state on disk now counts as a backup cut off
  // and the set is put back.
  const BackupSetAside found = PutBackBackupSetAside();
  EXPECT_TRUE(found.putBack);
  EXPECT_EQ(FolderContents(data / "Backup"), last);
}

// A kill at any step of the backup leaves a whole set in the Backup folder
// once either program has started: the old set, or the new one.
TEST_F(BackupTest, AKillAtAnyStepOfTheSwapLeavesAWholeBackupAfterTheStart) {
  ASSERT_TRUE(BackupDataFiles(2025).ok);
  const auto old = FolderContents(data / "Backup");
  WriteFileText(data / "Staff.dat", "changed since");
  TempDir crash;
  std::vector<fs::path> copies;
  // Copies the whole program folder as it is at this moment, which is what a kill at this step
  // would leave. The copies are numbered from 1 in the order of the steps.
  const auto copy = [&] {
    copies.push_back(crash / std::to_string(copies.size() + 1));
    fs::copy(data.path(), copies.back(), fs::copy_options::recursive);
  };
  BackupResult result;
  {
    // The steps: the opens of the file layer and the renames of the folders.
    FailingOpens opens([&](const fs::path&, int) {
      // The hooks only take copies: 0 lets the open go ahead, and false below lets the rename go
      // ahead, so the backup runs through and succeeds.
      copy();
      return 0;
    });
    FailingBackupRenames renames([&](int, const auto&, const auto&) {
      copy();
      return false;
    });
    result = BackupDataFiles(2025);
  }
  ASSERT_TRUE(result.ok) << result.reason;
  // One more copy after the last step, for a kill just after the backup has finished.
  copy();
  const auto now = FolderContents(data / "Backup");

  int withoutBackup = 0;
  for (const fs::path& folder : copies) {
    SCOPED_TRACE(folder.filename().string());
    // Putting back works on the program folder, so each copy becomes that folder in turn, as if a
    // program started there.
    SetProgramFolder(folder);
    withoutBackup += fs::exists(folder / "Backup") ? 0 : 1;
    (void)PutBackBackupSetAside();
    ASSERT_TRUE(fs::exists(folder / "Backup"));
    const auto backup = FolderContents(folder / "Backup");
    // Either set will do, but it must be one of them entirely; a mixture of both or a set with a
    // file missing equals neither.
    EXPECT_TRUE(backup == old || backup == now);
  }
  SetProgramFolder(data.path());
  // The two renames and the copy after the end make three, so a fourth proves that the hook on the
  // opens was called too.
  EXPECT_GE(copies.size(), 4u);
  // Only the copy taken just before the second rename lacks the Backup folder. A higher count
  // would mean that files are opened between the two renames, leaving more steps at which a kill
  // finds no backup in place.
  EXPECT_EQ(withoutBackup, 1);
}
