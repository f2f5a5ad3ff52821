#include "shared/calendar/staff_absence_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/core/file_cache.h"
#include "shared/core/files.h"
#include "shared/records/errors_log.h"
#include "shared/text/text_fixture.h"
#include "testsupport/data_folder.h"
#include "testsupport/file_system_time.h"
#include "testsupport/laid_out_absences.h"
#include "testsupport/restricted_access.h"

namespace {

std::vector<int> Kinds(const std::vector<AbsenceItem>& items) {
  std::vector<int> kinds;
  for (const AbsenceItem& item : items) kinds.push_back(item.Kind());
  return kinds;
}

class StaffAbsenceFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TakeStaffAbsenceExportWarning();
    TakeTableErrorsLogged();
    WriteFileText(dir / "Absences.stdf", StdfLines(
                                             {
                                                 "0;12000;01.03.2025;02.03.2025",
                                                 "7;12000;10.03.2025;12.03.2025",
                                                 "7;12125;01.02.2025;03.02.2025;;;;;;1",
                                                 "12;11000;05.05.2025;06.05.2025",
                                             },
                                             48));
    OpenAbsencesTable();
  }
  void TearDown() override {
    CloseAbsencesTable();
    TakeStaffAbsenceExportWarning();
  }

  fs::path Folder() const { return dir / "StaffAbsences"; }

  ScopedDataFolder dir;
};

}  // namespace

TEST(StaffAbsenceFileName, SixDigits) {
  EXPECT_EQ(FormatStaffAbsenceFileName(7), "000007.txt");
  EXPECT_EQ(FormatStaffAbsenceFileName(999999), "999999.txt");
  EXPECT_EQ(FormatStaffAbsenceFileName(1234567), "1234567.txt");
}

TEST_F(StaffAbsenceFilesTest, OneFilePerEmployeeInAFreshFolder) {
  fs::create_directories(Folder() / "old");
  WriteFileText(Folder() / "000099.txt", "99;12000;01.01.2025;02.01.2025\r\n");
  WriteFileText(Folder() / "old" / "x.txt", "x");

  ASSERT_TRUE(ExportStaffAbsenceFiles());
  EXPECT_EQ(FolderNames(Folder()), (std::vector<std::string>{"000007.txt", "000012.txt"}));
  EXPECT_EQ(ReadFileText(Folder() / "000007.txt"),
            "7;12000;10.03.2025;12.03.2025\r\n7;12125;01.02.2025;03.02.2025;;;;;;1\r\n");
  EXPECT_EQ(ReadFileText(Folder() / "000012.txt"), "12;11000;05.05.2025;06.05.2025\r\n");
  EXPECT_FALSE(StaffAbsenceExportIncomplete());
  EXPECT_FALSE(TakeStaffAbsenceExportWarning());
  EXPECT_FALSE(AbsencesTable()->IsOpen());  // the other program may write it again

  // The engine reads the files, in file order, and later changes of
  // Absences.stdf wait for the next start.
  EXPECT_EQ(Kinds(ReadStaffAbsenceFile(7)), (std::vector<int>{12000, 12125}));
  ASSERT_TRUE(LayOutAbsences(7, {}));
  EXPECT_EQ(Kinds(ReadStaffAbsenceFile(7)), (std::vector<int>{12000, 12125}));
  EXPECT_TRUE(ReadStaffAbsenceFile(5).empty());
  StructuredArray array(nullptr, nullptr, sizeof(AbsenceItem));
  EXPECT_EQ(LoadStaffAbsenceFile(12, array), 1);
}

// Another program changes Absences.stdf while this one runs: following it
// writes the files of the employees whose lines changed, removes that of
// one who has none left, and names them; nothing when nothing changed.
TEST_F(StaffAbsenceFilesTest, FollowingAbsencesStdfRewritesTheFilesOfTheEmployeesItChanged) {
  ASSERT_TRUE(ExportStaffAbsenceFiles());
  EXPECT_TRUE(FollowStaffAbsenceFiles().empty());
  TextDataTable other(dir / "Absences.stdf");
  other.Open();
  ASSERT_TRUE(other.WriteKey(12, "12;11000;05.05.2025;09.05.2025\r\n"));
  ASSERT_TRUE(other.DeleteKey(7));
  ASSERT_TRUE(other.WriteKey(20, "20;12000;01.06.2025;02.06.2025\r\n"));
  EXPECT_EQ(FollowStaffAbsenceFiles(), (std::vector<std::uint32_t>{7, 12, 20}));
  EXPECT_EQ(FolderNames(Folder()), (std::vector<std::string>{"000012.txt", "000020.txt"}));
  EXPECT_EQ(ReadFileText(Folder() / "000012.txt"), "12;11000;05.05.2025;09.05.2025\r\n");
  EXPECT_TRUE(ReadStaffAbsenceFile(7).empty());
  EXPECT_EQ(Kinds(ReadStaffAbsenceFile(20)), (std::vector<int>{12000}));
  EXPECT_TRUE(FollowStaffAbsenceFiles().empty());
  EXPECT_FALSE(StaffAbsenceExportIncomplete());
}

// The lines of Absences.stdf are read once and kept: within a check round
// another program's change is seen at the next round, this program's own
// write at once; outside a round every read sees the file as it is.
TEST_F(StaffAbsenceFilesTest, AbsencesAreReadOnceARoundAndFollowTheFile) {
  TextDataTable other(dir / "Absences.stdf");
  other.Open();
  {
    const FileCheckRound round;
    EXPECT_EQ(Kinds(ReadOwnerAbsences(7)), (std::vector<int>{12000, 12125}));
    ASSERT_TRUE(other.WriteKey(7, "7;11000;10.03.2025;12.03.2025\r\n"));
    EXPECT_EQ(Kinds(ReadOwnerAbsences(7)), (std::vector<int>{12000, 12125}));
    const AbsenceItem own = ReadOwnerAbsences(12).at(0);
    ASSERT_TRUE(LayOutAbsences(12, std::vector<AbsenceItem>{own, own}));
    EXPECT_EQ(Kinds(ReadOwnerAbsences(12)), (std::vector<int>{11000, 11000}));
    EXPECT_EQ(Kinds(ReadOwnerAbsences(7)), (std::vector<int>{11000}));
  }
  {
    const FileCheckRound round;
    ASSERT_TRUE(other.WriteKey(7, "7;12125;10.03.2025;12.03.2025\r\n"));
    EXPECT_EQ(Kinds(ReadOwnerAbsences(7)), (std::vector<int>{12125}));
  }
  ASSERT_TRUE(other.DeleteKey(7));
  EXPECT_TRUE(ReadOwnerAbsences(7).empty());
  EXPECT_EQ(AbsencesLines()->Lines(12), "12;11000;05.05.2025;06.05.2025\r\n"
                                        "12;11000;05.05.2025;06.05.2025\r\n");
}

TEST_F(StaffAbsenceFilesTest, AStartOnTheSameDataLeavesTheFilesAsTheyAre) {
  ASSERT_TRUE(ExportStaffAbsenceFiles());
  const auto written = fs::last_write_time(Folder() / "000007.txt");
  const auto inode = [&](const char* name) {
    struct stat st {};
    return ::stat((Folder() / name).c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const auto before = inode("000007.txt");
  WriteFileText(Folder() / ".hidden", "kept");
  OpenAbsencesTable();
  ASSERT_TRUE(ExportStaffAbsenceFiles());
  EXPECT_EQ(inode("000007.txt"), before);
  EXPECT_EQ(fs::last_write_time(Folder() / "000007.txt"), written);
  EXPECT_FALSE(AbsencesTable()->IsOpen());

  // Anything else in the folder, or a file not as the export writes it:
  // the folder is written afresh.
  const std::function<void()> changes[] = {
      [&] { WriteFileText(Folder() / "000099.txt", "99;12000;01.01.2025;02.01.2025\r\n"); },
      [&] { WriteFileText(Folder() / "000012.txt", "12;11000;05.05.2025;07.05.2025\r\n"); },
      [&] { fs::remove(Folder() / "000012.txt"); },
      [&] { fs::create_directories(Folder() / "old"); },
  };
  for (const auto& change : changes) {
    change();
    OpenAbsencesTable();
    ASSERT_TRUE(ExportStaffAbsenceFiles());
    EXPECT_EQ(FolderNames(Folder()),
              (std::vector<std::string>{".hidden", "000007.txt", "000012.txt"}));
    EXPECT_EQ(ReadFileText(Folder() / "000012.txt"), "12;11000;05.05.2025;06.05.2025\r\n");
    EXPECT_EQ(Kinds(ReadStaffAbsenceFile(12)), (std::vector<int>{11000}));
  }
}

TEST_F(StaffAbsenceFilesTest, AnEmployeeWhoseFileCannotBeWrittenReadsAbsencesStdf) {
  // A folder in the way of 000007.txt that emptying the folder cannot remove.
  fs::create_directories(Folder() / "000007.txt");
  WriteFileText(Folder() / "000007.txt" / ".keep", "");

  EXPECT_FALSE(ExportStaffAbsenceFiles());
  EXPECT_TRUE(StaffAbsenceExportIncomplete());
  EXPECT_EQ(ReadFileText(Folder() / "000012.txt"), "12;11000;05.05.2025;06.05.2025\r\n");

  // Logged, and told once, in words of its own.
  const std::string log = ReadFileText(dir / "Errors.log");
  EXPECT_NE(log.find("000007.txt"), std::string::npos);
  EXPECT_EQ(log.find("000012.txt"), std::string::npos);
  EXPECT_FALSE(TableErrorsLogged());
  EXPECT_TRUE(TakeStaffAbsenceExportWarning());
  EXPECT_FALSE(TakeStaffAbsenceExportWarning());
  EXPECT_NE(StaffAbsenceExportWarningText().find("Absences.stdf"), std::string::npos);

  // His absences come from Absences.stdf, sorted as the file keeps them.
  EXPECT_EQ(Kinds(ReadStaffAbsenceFile(7)), (std::vector<int>{12000, 12125}));
  EXPECT_EQ(Kinds(ReadStaffAbsenceFile(12)), (std::vector<int>{11000}));

  // A later export that succeeds forgets the failure.
  fs::remove_all(Folder() / "000007.txt");
  EXPECT_TRUE(ExportStaffAbsenceFiles());
  EXPECT_FALSE(StaffAbsenceExportIncomplete());
  EXPECT_FALSE(TakeStaffAbsenceExportWarning());
}

TEST_F(StaffAbsenceFilesTest, WithoutTheFolderEveryEmployeeReadsAbsencesStdf) {
  WriteFileText(Folder(), "not a folder");
  EXPECT_FALSE(ExportStaffAbsenceFiles());
  EXPECT_TRUE(StaffAbsenceExportIncomplete());
  EXPECT_TRUE(TakeStaffAbsenceExportWarning());
  EXPECT_EQ(Kinds(ReadStaffAbsenceFile(7)), (std::vector<int>{12000, 12125}));
  EXPECT_EQ(Kinds(ReadStaffAbsenceFile(12)), (std::vector<int>{11000}));
  EXPECT_TRUE(ReadStaffAbsenceFile(5).empty());
}

TEST_F(StaffAbsenceFilesTest, WithoutAbsencesStdfTheFolderIsOnlyEmptied) {
  CloseAbsencesTable();
  fs::create_directories(Folder());
  WriteFileText(Folder() / "000007.txt", "7;12000;10.03.2025;12.03.2025\r\n");
  EXPECT_TRUE(ExportStaffAbsenceFiles());
  EXPECT_TRUE(FolderNames(Folder()).empty());
  EXPECT_TRUE(ReadStaffAbsenceFile(7).empty());
}

TEST_F(StaffAbsenceFilesTest, FilesThatMayNotBeReadOrWritten) {
  const std::string old = "7;11000;01.01.2025;02.01.2025\r\n";
  const auto absencesPath = dir / "Absences.stdf";
  const auto logPath = dir / "Errors.log";
  struct Case {
    const char* name;
    std::function<void(RestrictedAccess&)> restrict;
    bool exported;                     // every employee's file written
    std::vector<std::string> files;    // in StaffAbsences afterwards
    std::vector<int> kinds7;           // employee 7's absences as the engine reads them
    bool failedRead;                   // reading them failed
    std::vector<std::string> warning;  // pieces of the warning; none: no warning
  };
  const std::vector<std::string> fresh = {"000007.txt", "000012.txt"};
  const Case cases[] = {
      {"Absences.stdf read-only",
       [&](RestrictedAccess& a) { a.DenyWrite(absencesPath); },
       true,
       fresh,
       {12000, 12125},
       false,
       {}},
      {"Absences.stdf unreadable: the last export stays",
       [&](RestrictedAccess& a) { a.DenyRead(absencesPath); },
       false,
       {"000007.txt"},
       {},
       true,
       {}},
      {"StaffAbsences read-only",
       [&](RestrictedAccess& a) { a.DenyWrite(Folder()); },
       false,
       {"000007.txt"},
       {12000, 12125},
       false,
       {"Папката не може да бъде изчистена или създадена:"_cp, "(няма права за достъп)"_cp,
        "Заплатите се изчисляват с отсъствията от Absences.stdf."_cp,
        "Подробностите са описани във файл "_cp}},
      {"StaffAbsences and Errors.log read-only",
       [&](RestrictedAccess& a) {
         a.DenyWrite(Folder());
         a.DenyWrite(logPath);
       },
       false,
       {"000007.txt"},
       {12000, 12125},
       false,
       {"Подробностите не можаха да бъдат записани във файл "_cp,
        "Errors.log (няма права за достъп)."_cp}},
      {"a data folder the program may not write",
       [&](RestrictedAccess&) { SetReadOnlyFolder(dir.path(), EACCES); },
       false,
       {"000007.txt"},
       {12000, 12125},
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(Folder());
    WriteFileText(Folder() / "000007.txt", old);
    WriteFileText(logPath, "");
    {
      RestrictedAccess access(dir.path());
      c.restrict(access);
      OpenAbsencesTable();
      EXPECT_EQ(ExportStaffAbsenceFiles(), c.exported);
      const std::uint64_t failedReads = FailedReadCount();
      EXPECT_EQ(Kinds(ReadStaffAbsenceFile(7)), c.kinds7);
      EXPECT_EQ(FailedReadCount() != failedReads, c.failedRead);
      SetReadOnlyFolder({});
    }
    EXPECT_EQ(FolderNames(Folder()), c.files);
    if (c.files == std::vector<std::string>{"000007.txt"}) {
      EXPECT_EQ(ReadFileText(Folder() / "000007.txt"), old);
    }
    EXPECT_EQ(TakeStaffAbsenceExportWarning(), !c.warning.empty());
    const std::string text = StaffAbsenceExportWarningText();
    for (const std::string& piece : c.warning)
      EXPECT_NE(text.find(piece), std::string::npos) << piece;
    fs::remove_all(Folder());
  }
}

// Lines read so soon after the file's change that another change in the
// same tick could leave its stamp as it was serve their round only: the
// next round reads the file again until the file system's time has passed
// the change; after that they are kept while the file stays as it was.
TEST_F(StaffAbsenceFilesTest, LinesReadSoonAfterTheFilesChangeAreReadAgainInTheNextRound) {
  // The file's change comes after the file system's clock, as this program
  // sees it, stood still.
  const StandingFileSystemClock clock(dir.path());
  fs::permissions(dir / "Absences.stdf", fs::status(dir / "Absences.stdf").permissions());
  const auto read = [] {
    const FileCheckRound round;
    const auto lines = AbsencesLines();
    EXPECT_EQ(AbsencesLines(), lines);  // its round
    return lines;
  };
  const auto first = read();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(read(), first);
  PassFileSystemTime(dir / "Absences.stdf");
  const auto settled = read();
  EXPECT_EQ(read(), settled);
  EXPECT_EQ(read(), settled);
  EXPECT_EQ(settled->Lines(7), first->Lines(7));
}
