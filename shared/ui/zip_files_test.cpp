/*
 * Runs the archiving dialog and the restore on real files in a test data folder, with a scripted
 * presenter in place of the user. A test queues the answers first, then starts the dialog or the
 * restore, then compares the recorded messages, the archives and the data files. Counts of
 * messages are checked as closely as their texts, because an extra or a lacking question means
 * that the steps ran in another order. Several tests compare a snapshot of the folder from before
 * and after to show that a refused or cancelled restore changed nothing.
 */
#include "shared/ui/zip_files.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <map>
#include <string>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/system_settings.h"
#include "shared/ui/qt_text.h"
#include "shared/zip/archive_restore.h"
#include "shared/zip/zip_fixture.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/restricted_access.h"
#include "testsupport/scoped_env.h"
#include "testsupport/scripted_presenter.h"

namespace {

namespace fs = std::filesystem;

// Maps each regular file's path, relative to the folder, to its whole content. Two equal snapshots
// mean that no file was added, removed or altered; an empty folder does not show up.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      files[fs::relative(e.path(), folder).string()] = ReadFileText(e.path());
  return files;
}

// The map is ordered by name, so expected lists must be in that order too: Salaries.cfg before
// Staff.dat.
std::vector<std::string> Names(const std::map<std::string, std::string>& entries) {
  std::vector<std::string> names;
  for (const auto& [name, content] : entries) names.push_back(name);
  return names;
}

// Each test gets its own data folder and presenter from the members below.
class ZipFilesTest : public ::testing::Test, public WithQtApplication {
 protected:
  // With March 2025 as the current month each file stands for one rule: S_01_25 is in the current
  // year, S_12_24 in the year checked by default, S_12_22 in one listed but not checked, and
  // S_12_99 before the years the list covers. The file Salaries must not be packed, though its
  // name begins like Salaries.cfg.
  void SetUp() override {
    SystemSettings settings = GetSystemSettings();
    // The settings outlive a test, so the old ones are kept here and put back in TearDown.
    saved_ = settings;
    settings.SetCurrentMonth(3);
    settings.SetCurrentYear(2025);
    SetSystemSettings(settings);
    fs::create_directories(dir / "Archives");
    fs::create_directories(dir / "Blanks");
    WriteFileText(dir / "Staff.dat", "staff");
    WriteFileText(dir / "Salaries.cfg", "config");
    WriteFileText(dir / "Salaries", "the program");
    WriteFileText(dir / "Blanks/Contract.rtf", "{\\rtf1}");
    WriteFileText(dir / "Archives/S_01_25.dat", "january 2025");
    WriteFileText(dir / "Archives/S_12_24.dat", "december 2024");
    WriteFileText(dir / "Archives/S_12_22.dat", "december 2022");
    WriteFileText(dir / "Archives/S_12_99.dat", "december 1999");
  }
  void TearDown() override { SetSystemSettings(saved_); }

  // Presses OK on the dialog with the target typed in.
  void Archive(const std::string& target, std::function<void(TFZipFiles&)> before = {}) {
    // The answer is queued first and runs while ShowZipFiles has the dialog open. The extra step
    // comes after the target is typed and before OK, so it can change any choice.
    presenter.AnswerForm([&](QDialog& form) {
      SetControlText(form.findChild<QComboBox*>("CmbZipDirectory"), target);
      if (before) before(static_cast<TFZipFiles&>(form));
      ClickControl(&form, "BtnOk");
    });
    ShowZipFiles(nullptr);
  }

  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  // Declared after the presenter it refers to, so it is built later and destroyed earlier.
  ScopedPresenter scoped{presenter};
  SystemSettings saved_;
};

}  // namespace

TEST_F(ZipFilesTest, PastYearsWithArchiveFilesAreOffered) {
  {
    // The inner block destroys the first dialog before the log is written and the second one is
    // built.
    TFZipFiles form(nullptr);
    // 2023 has no file and is left out; of the others just last year is checked.
    EXPECT_EQ(form.Years(), (std::vector<std::pair<int, bool>>{{2024, true}, {2022, false}}));
    // The month's folder is the last target.
    auto* targets = form.findChild<QComboBox*>("CmbZipDirectory");
    EXPECT_EQ(ToCp1251(targets->itemText(targets->count() - 1)),
              (dir / "ZipFiles/2025_03").string());
    // setChecked does not send clicked, so the handler is called by hand.
    form.findChild<QCheckBox*>("CheckArchives")->setChecked(false);
    form.CheckArchivesClick();
    EXPECT_EQ(form.Years(), (std::vector<std::pair<int, bool>>{{2024, false}, {2022, false}}));
    EXPECT_FALSE(form.findChild<QListWidget*>("CheckListYears")->isEnabled());
  }
  // A log belongs to every year.
  WriteFileText(dir / "Archives/Errors.log", "");
  TFZipFiles form(nullptr);
  // The years 2024 down to 2000 make 25. The dialog reads the folder when it is built, so a new
  // one is needed to see the log.
  ASSERT_EQ(form.Years().size(), 25u);
  EXPECT_EQ(form.Years().front().first, 2024);
  EXPECT_EQ(form.Years().back().first, 2000);
}

TEST_F(ZipFilesTest, TheDataGoIntoTheFolderAndEveryArchiveIsChecked) {
  // Two levels are missing, Backups and March, so the creation has to make both.
  const fs::path target = dir / "Backups/March";
  presenter.AnswerMessage(IDOK);  // create the folder
  Archive(target.string());
  // One question and one result: nothing else may be shown on the way.
  ASSERT_EQ(presenter.MessageTexts().size(), 2u);
  EXPECT_EQ(presenter.MessageTexts()[0],
            std::string("Въведената директория не съществува.\r\nИскате ли да я създадем?"_cp));
  EXPECT_EQ(
      presenter.MessageTexts()[1],
      std::string("Данните са архивирани\r\nуспешно в директорията\r\n"_cp) + target.string());
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->answer, QDialog::Accepted);
  EXPECT_EQ(Names(Entries(target / "Data.zip")),
            (std::vector<std::string>{"Salaries.cfg", "Staff.dat"}));  // not the program
  EXPECT_EQ(Names(Entries(target / "Blanks.zip")), (std::vector<std::string>{"Contract.rtf"}));
  // January 2025 belongs to the current year, so its archive comes with the current data and not
  // through the list.
  EXPECT_EQ(Names(Entries(target / "A2025.zip")), (std::vector<std::string>{"S_01_25.dat"}));
  EXPECT_EQ(Names(Entries(target / "A2024.zip")), (std::vector<std::string>{"S_12_24.dat"}));
  // 2022 is listed but unchecked by default.
  EXPECT_FALSE(fs::exists(target / "A2022.zip"));
  // Closing the dialog has removed the scratch folder.
  EXPECT_FALSE(fs::exists(dir / "TempZipFiles"));
}

TEST_F(ZipFilesTest, WrongChoicesAreRefusedAndPackNothing) {
  // The texts are fragments in UTF-8 and are converted to code page 1251 before the comparison. An
  // empty step leaves the dialog's defaults as they are.
  struct Case {
    const char* what;
    std::string target;
    std::function<void(TFZipFiles&)> before;
    std::string message;
  } cases[] = {
      {"nothing chosen", (dir / "out").string(),
       [](TFZipFiles& f) {
         f.findChild<QCheckBox*>("CheckCurrentMonth")->setChecked(false);
         f.findChild<QCheckBox*>("CheckArchives")->setChecked(false);
       },
       "Моля, посочете кои данни\r\nискате да архивирате."},
      {"no year chosen", (dir / "out").string(),
       [](TFZipFiles& f) {
         // The first item is 2024, the one year checked by default, so no year is left chosen.
         f.findChild<QListWidget*>("CheckListYears")->item(0)->setCheckState(Qt::Unchecked);
       },
       "Моля, посочете данните за кои\r\nгодини искате да архивирате."},
      {"relative folder", "Backups", {}, "Невалидни данни"},
      {"no folder", "", {}, "трябва да бъде попълнено!"},
  };
  for (const Case& c : cases) {
    presenter.Clear();
    Archive(c.target, c.before);
    // A single message shows that the refusal came before the question about creating the folder,
    // although "out" does not exist.
    ASSERT_EQ(presenter.MessageTexts().size(), 1u) << c.what;
    EXPECT_NE(presenter.MessageTexts()[0].find(cp1251::FromUtf8(c.message)), std::string::npos)
        << c.what << ": " << cp1251::ToUtf8(presenter.MessageTexts()[0]);
    EXPECT_FALSE(fs::exists(dir / "out")) << c.what;
    EXPECT_FALSE(fs::exists(dir / "TempZipFiles")) << c.what;
  }
}

TEST_F(ZipFilesTest, AFileThatCannotBeAddedIsNamedAndNothingIsCopied) {
  const fs::path target = dir / "out";
  // Made beforehand, so no question about creating it comes in between.
  fs::create_directories(target);
  RestrictedAccess access(dir.path());
  // One unreadable file among several good ones is enough to stop the whole backup.
  access.DenyRead(dir / "Staff.dat");
  Archive(target.string());
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0],
            std::string("Данните не са архивирани.\r\nНе можаха да бъдат добавени:\r\n"_cp) +
                (dir / "Staff.dat").string() + " (" + FileErrorText(EACCES) + ")");
  // The other archives could be packed, yet none of them was copied out.
  EXPECT_TRUE(fs::is_empty(target));
  // The dialog was not accepted: after the error it stays open.
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->answer, QDialog::Rejected);
}

// A folder that cannot be made and archives that cannot be written are
// named with why, in the archiving and in the restore.
TEST_F(ZipFilesTest, WhatCannotBeMadeOrWrittenIsToldWithWhy) {
  // In a list of files the reason follows the name on the same line. For a folder that cannot be
  // made it stands on a line of its own, as the first two cases expect.
  const std::string denied = " (" + FileErrorText(EACCES) + ")";
  const fs::path out = dir / "out";
  fs::create_directories(dir / "locked");
  fs::create_directories(out);
  struct Case {
    const char* what;
    fs::path target;
    fs::path denyWrite;
    std::string message;  // the last one
  };
  // The cases fail at three later and later steps: making the target, making the scratch folder
  // and copying the archives out. The last one expects all four archives in name order, which
  // shows that the copying goes on after a failure.
  const Case cases[] = {
      {"a target folder that cannot be made", dir / "locked/new", dir / "locked",
       std::string("Грешка при създаване на директория\r\n"_cp) + (dir / "locked/new").string() +
           "\r\n(" + FileErrorText(EACCES) + ")"},
      {"no scratch folder", out, dir.path(),
       std::string("Грешка при създаване на директория\r\n"_cp) + (dir / "TempZipFiles").string() +
           "\r\n(" + FileErrorText(EACCES) + ")"},
      {"a target folder that cannot be written", out, out,
       std::string("Данните не са архивирани докрай.\r\nНе можаха да бъдат записани:\r\n"_cp) +
           (out / "A2024.zip").string() + denied + "\r\n" + (out / "A2025.zip").string() + denied +
           "\r\n" + (out / "Blanks.zip").string() + denied + "\r\n" + (out / "Data.zip").string() +
           denied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    presenter.Clear();
    {
      // The denial ends with this block, so the next case starts with a writable folder again; the
      // third case needs that to make its scratch folder.
      RestrictedAccess access(dir.path());
      access.DenyWrite(c.denyWrite);
      // Just the first target is missing, so that case alone asks whether to create it.
      presenter.AnswerMessage(IDOK);  // create the folder
      Archive(c.target.string());
    }
    ASSERT_FALSE(presenter.MessageTexts().empty());
    EXPECT_EQ(presenter.MessageTexts().back(), c.message);
    EXPECT_NE(presenter.Last(ScriptedPresenter::Kind::Form)->answer, QDialog::Accepted);
  }

  // The restore's scratch folder.
  const fs::path from = dir / "from";
  fs::create_directories(from);
  MakeArchive(from / "Data.zip", {{"Staff.dat", "restored staff"}});
  presenter.Clear();
  presenter.AnswerFolder(from.string());
  // Agrees to the restore: the scratch folder is made after the question, so the failure shows up
  // behind it.
  presenter.AnswerMessage(IDOK);
  // Starts as true so that the check below can pass only through the value the call returned.
  bool restored = true;
  {
    RestrictedAccess access(dir.path());
    access.DenyWrite(dir.path());
    restored = RestoreFromZip(nullptr);
  }
  EXPECT_FALSE(restored);
  ASSERT_FALSE(presenter.MessageTexts().empty());
  EXPECT_EQ(presenter.MessageTexts().back(),
            std::string("Грешка при създаване на директория\r\n"_cp) +
                (dir / "TempZipFiles").string() + "\r\n(" + FileErrorText(EACCES) + ")");
  EXPECT_EQ(ReadFileText(dir / "Staff.dat"), "staff");
}

TEST_F(ZipFilesTest, NumberedDisksAreLabelledAndEmptiedFirst) {
  const fs::path floppy = dir / "floppy";
  fs::create_directories(floppy);
  WriteFileText(floppy / "old.txt", "old");
  // Points the floppy drive at an ordinary folder, so choosing that folder as the target puts the
  // dialog into its disk mode.
  ScopedEnvironment drive("PAYROLL_FLOPPY_DRIVE", floppy.string());
  presenter.AnswerMessage(IDOK);  // insert a disk
  presenter.AnswerMessage(IDOK);  // the disk is not empty
  Archive(floppy.string());
  // No third message: everything fits on one disk, so no change is asked for, and this mode ends
  // without a message of success.
  ASSERT_EQ(presenter.MessageTexts().size(), 2u);
  EXPECT_EQ(presenter.MessageTexts()[1], std::string("Дискета не е празна. Всички файлове\r\n"
                                                     "ще бъдат изтрити от нея.\r\n"
                                                     "Искате ли да продължите ?"_cp));
  // Disk 1 of 1. The label is written after the old files are deleted.
  EXPECT_EQ(ReadVolumeLabel(floppy), "ZIP_01_01");
  EXPECT_FALSE(fs::exists(floppy / "old.txt"));
  for (const char* zip : {"Data.zip", "Blanks.zip", "A2025.zip", "A2024.zip"})
    EXPECT_TRUE(fs::exists(floppy / zip)) << zip;
}

TEST_F(ZipFilesTest, ARestoreAsksThenReplacesTheData) {
  const fs::path from = dir / "from";
  fs::create_directories(from);
  MakeArchive(from / "Data.zip", {{"Staff.dat", "restored staff"}});
  // A zip file, but not under a name the backup uses. It holds another Staff.dat, so if it were
  // picked up, the check of the content could show it.
  MakeArchive(from / "Backup.zip", {{"Staff.dat", "not a backup"}});
  presenter.AnswerFolder(from.string());
  presenter.AnswerMessage(IDOK);
  EXPECT_TRUE(RestoreFromZip(nullptr));
  ASSERT_EQ(presenter.MessageTexts().size(), 2u);
  // The date and time that follow depend on when the test runs, so just the beginning is compared.
  EXPECT_TRUE(presenter.MessageTexts()[0].starts_with(
      "Най-новият файл в архива\r\nе създаден на "_cp.c_str()));
  EXPECT_EQ(
      presenter.MessageTexts()[1],
      std::string("Разархивирането приключи успешно.\r\nСега ще рестартираме програмата."_cp));
  // The data are replaced before the call returns; the restart is left to the caller.
  EXPECT_EQ(ReadFileText(dir / "Staff.dat"), "restored staff");
  EXPECT_FALSE(fs::exists(dir / "TempZipFiles"));
}

// On a data folder that may not be written the restore says so at once:
// no folder is asked for and nothing is replaced.
TEST_F(ZipFilesTest, ARestoreOnADataFolderThatCannotBeWrittenIsNotBegun) {
  const fs::path from = dir / "from";
  fs::create_directories(from);
  MakeArchive(from / "Data.zip", {{"Staff.dat", "restored staff"}});
  // This state is global to the process, like the settings.
  SetReadOnlyFolder(dir.path(), EACCES);
  // Both answers are ready, so a restore that began by mistake would run on and fail the checks
  // below instead of stopping for want of an answer.
  presenter.AnswerFolder(from.string());
  presenter.AnswerMessage(IDOK);
  const bool restored = RestoreFromZip(nullptr);
  // Lifted right after the call and before the checks, so that a failing check cannot carry the
  // state into other tests.
  SetReadOnlyFolder({});
  EXPECT_FALSE(restored);
  // No request for a folder was recorded at all.
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Folder), nullptr);
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{std::string("Папката с данните не може да бъде записвана:\r\n"_cp) +
                                     PathToCp1251(dir.path()) +
                                     std::string("\r\nРазархивирането не е извършено. Данните "
                                                 "не са променени."_cp)});
  EXPECT_EQ(ReadFileText(dir / "Staff.dat"), "staff");
}

TEST_F(ZipFilesTest, ARestoreThatIsRefusedOrCancelledChangesNothing) {
  const fs::path from = dir / "from";
  fs::create_directories(from);
  // Taken while "from" is still empty, so the archives put there later are not part of it.
  const auto before = Snapshot(dir.path());
  // The last case mixes one proper entry with a path that climbs out of the folder, an absolute
  // path and the program's own file. The three are all named, and the proper one is not restored
  // either.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<int> answers;
    bool folderChosen;
    std::string lastMessage;
  } cases[] = {
      {"no folder", {}, {}, false, ""},
      {"no archives", {}, {}, true, "Няма архивирани (*.zip) файлове"},
      {"cancelled", {{"Staff.dat", "x"}}, {IDCANCEL}, true, "Най-новият файл в архива"},
      {"crafted",
       {{"Staff.dat", "x"},
        {"../payroll-escape-28.dat", "x"},
        {"/tmp/payroll-abs.dat", "x"},
        {"Salaries", "x"}},
       {IDOK},
       true,
       "Разархивирането не е извършено. Данните не са променени.\r\n"
       "Архивът съдържа недопустими файлове:\r\nData.zip: ../payroll-escape-28.dat\r\nData.zip: "
       "/tmp/payroll-abs.dat\r\n"
       "Data.zip: Salaries"},
  };
  for (const Case& c : cases) {
    presenter.Clear();
    // Removing a file that is not there is no error, so this also works on the first round.
    fs::remove(from / "Data.zip");
    if (!c.entries.empty()) MakeArchive(from / "Data.zip", c.entries);
    if (c.folderChosen) presenter.AnswerFolder(from.string());
    for (const int answer : c.answers) presenter.AnswerMessage(answer);
    EXPECT_FALSE(RestoreFromZip(nullptr)) << c.what;
    auto after = Snapshot(dir.path());
    // The archive that the test itself put into "from" is taken out again before the comparison.
    std::erase_if(after, [](const auto& f) { return f.first.starts_with("from/"); });
    EXPECT_EQ(after, before) << c.what;
    const std::vector<std::string> texts = presenter.MessageTexts();
    // An empty text means that the case must show no message whatsoever.
    if (c.lastMessage.empty())
      EXPECT_TRUE(texts.empty()) << c.what;
    else
      EXPECT_TRUE(!texts.empty() && texts.back().starts_with(cp1251::FromUtf8(c.lastMessage)))
          << c.what << ": [" << (texts.empty() ? "" : cp1251::ToUtf8(texts.back())) << "]";
  }
  // These two lie outside the data folder, where the snapshot cannot see them.
  EXPECT_FALSE(fs::exists("/tmp/payroll-abs.dat"));
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "payroll-escape-28.dat"));
}

TEST_F(ZipFilesTest, ARestoreLargerThanItsCapIsRefusedBeforeAnythingIsCopied) {
  // Four entries of 400 MB of zeros, a few hundred kilobytes packed.
  const fs::path from = dir / "from";
  fs::create_directories(from);
  // 400 shifted left by 20 is 419,430,400 bytes, so the four entries unpack to 1,677,721,600. The
  // small size on disk gives no hint of that.
  MakeZeroArchive(from / "A2005.zip", {"S_01_05.dat", "S_02_05.dat", "S_03_05.dat", "S_04_05.dat"},
                  400ull << 20);
  const auto before = Snapshot(dir.path());
  presenter.AnswerFolder(from.string());
  presenter.AnswerMessage(IDOK);
  EXPECT_FALSE(RestoreFromZip(nullptr));
  // Taken with the archive in place both times, so nothing has to be left out; a scratch folder
  // with a copy in it would show as a difference.
  EXPECT_EQ(Snapshot(dir.path()), before);
  const std::vector<std::string> texts = presenter.MessageTexts();
  // The question and then the refusal: the check of the archives runs after the user has agreed
  // and before the copying.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[1].starts_with(
      "Разархивирането не е извършено. Данните не са променени.\r\nA2005.zip\r\n"_cp.c_str()))
      << cp1251::ToUtf8(texts[1]);
}

// A restore of older data names in its question the closes it undoes and
// the folder their archives go to, and in its result where they are.  When
// another program closes a month while the question is up, it asks again,
// naming that one too; cancelled then, nothing changes.
TEST_F(ZipFilesTest, ARestoreOfOlderDataNamesTheClosesItUndoesAndWhereTheirArchivesGo) {
  // Taken away so that December 2024 and January 2025 are the months this test deals with.
  fs::remove(dir / "Archives/S_12_99.dat");
  const fs::path from = dir / "from";
  fs::create_directories(from);
  // The restored settings go back to December 2024, so the closes of that month and of January
  // 2025 no longer hold and are undone.
  MakeArchive(from / "Data.zip",
              {{"Staff.dat", "restored staff"}, {"System.cfg", SettingsOfMonth(12, 2024)}});
  // Finds the folders of kept archives by the start of their names, as the rest of the name is not
  // known beforehand.
  const auto kept = [&] {
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().starts_with("OldData-")) folders.push_back(e.path());
    return folders;
  };
  const std::string asked = "Ще бъдат отменени приключванията на месеците "_cp.c_str();
  // Makes three rounds: nothing closed meanwhile, then a month closed meanwhile with the second
  // question cancelled, and the same with it accepted.
  for (const bool closedMeanwhile : {false, true}) {
    for (const int secondAnswer :
         closedMeanwhile ? std::vector<int>{IDCANCEL, IDOK} : std::vector<int>{IDOK}) {
      SCOPED_TRACE(closedMeanwhile ? (secondAnswer == IDOK ? "a month closed meanwhile, restored"
                                                           : "a month closed meanwhile, cancelled")
                                   : "nothing closed meanwhile");
      // Each round needs the same starting files, and a restore moves archives away and replaces
      // Staff.dat. The kept folders of the round before are removed too.
      for (const fs::path& folder : kept()) fs::remove_all(folder);
      WriteFileText(dir / "Staff.dat", "staff");
      WriteFileText(dir / "Archives/S_12_24.dat", "december 2024");
      WriteFileText(dir / "Archives/S_01_25.dat", "january 2025");
      fs::remove(dir / "Archives/P_02_25.dat");
      presenter.Clear();
      presenter.AnswerFolder(from.string());
      presenter.AnswerMessage(IDOK);
      // Closed by the other program while the first question is up.
      bool closed = !closedMeanwhile;
      // A second answer is queued just for the rounds in which the plan changes and a second
      // question is due.
      if (closedMeanwhile) {
        presenter.AnswerMessage(secondAnswer);
        // May run for more than one message, so the flag lets it write the file once, during the
        // first. By then the first plan is made, and the second one has to notice the file.
        presenter.WhileMessageShown([&] {
          if (!closed) WriteFileText(dir / "Archives/P_02_25.dat", "february 2025");
          closed = true;
        });
      }
      // Taken before February's file appears, which is why that file is erased from the later
      // snapshot below.
      const auto before = Snapshot(dir.path());
      const bool restored = RestoreFromZip(nullptr);
      // The callback refers to variables of this round and must not outlive it.
      presenter.WhileMessageShown({});
      const std::vector<std::string> texts = presenter.MessageTexts();
      ASSERT_FALSE(texts.empty());
      EXPECT_TRUE(texts[0].starts_with("Най-новият файл в архива\r\nе създаден на "_cp.c_str()));
      const std::size_t at = texts[0].find(asked);
      ASSERT_NE(at, std::string::npos) << cp1251::ToUtf8(texts[0]);
      const std::string named = texts[0].substr(at);
      // The two neighbouring months are given as one range, from the first to the last.
      ASSERT_TRUE(named.starts_with(asked + "12.2024 - 01.2025.\r\n" +
                                    "Архивите им ще бъдат преместени в папката\r\n"_cp.c_str() +
                                    PathToCp1251(dir / "OldData-")))
          << cp1251::ToUtf8(named);
      // Cuts the folder out of the message, from its path to the next line break. The full name is
      // set during the run, so the later checks use what the user was told.
      const std::string folder = named.substr(
          named.find(PathToCp1251(dir / "OldData-")),
          named.find("\r\n", named.find("OldData-")) - named.find(PathToCp1251(dir / "OldData-")));
      EXPECT_TRUE(folder.ends_with("/Archives")) << folder;
      if (closedMeanwhile) {
        ASSERT_GE(texts.size(), 2u);
        // The range now reaches February, but the folder is the one from the first question: the
        // user must not be promised one place and given another.
        EXPECT_EQ(texts[1], asked + "12.2024 - 02.2025.\r\n" +
                                "Архивите им ще бъдат преместени в папката\r\n"_cp.c_str() +
                                folder + "\r\nИскате ли да разархивирате?"_cp.c_str());
      }
      if (secondAnswer == IDCANCEL) {
        EXPECT_FALSE(restored);
        EXPECT_EQ(texts.size(), 2u);
        // Apart from the file the other program wrote, the data folder is as it was, with no
        // scratch folder files left in it.
        auto after = Snapshot(dir.path());
        after.erase("Archives/P_02_25.dat");
        EXPECT_EQ(after, before);
        // The folder for the old archives was announced but not made.
        EXPECT_TRUE(kept().empty());
        continue;
      }
      EXPECT_TRUE(restored);
      EXPECT_EQ(texts.back(),
                std::string("Разархивирането приключи успешно.\r\n"
                            "Архивите на отменените приключвания са в папката\r\n"_cp) +
                    folder + "\r\nСега ще рестартираме програмата."_cp.c_str());
      EXPECT_EQ(ReadFileText(dir / "Staff.dat"), "restored staff");
      const fs::path keptFolder = PathFromCp1251(folder);
      EXPECT_EQ(ReadFileText(keptFolder / "S_12_24.dat"), "december 2024");
      EXPECT_EQ(ReadFileText(keptFolder / "S_01_25.dat"), "january 2025");
      // February's archive is there just when it was closed meanwhile, which shows that the
      // restore follows the second plan and not the first.
      EXPECT_EQ(fs::exists(keptFolder / "P_02_25.dat"), closedMeanwhile);
      for (const char* name : {"S_12_24.dat", "S_01_25.dat", "P_02_25.dat"})
        EXPECT_FALSE(fs::exists(dir / "Archives" / name)) << name;
      // December 2022 lies before the restored month, so its close still holds and the file stays
      // where it is.
      EXPECT_EQ(ReadFileText(dir / "Archives/S_12_22.dat"), "december 2022");
    }
  }
}

// The undo of an undo: the newer backup restored after February was closed
// again replaces February's second close and takes away January's
// corrected copy made since.  The question names their months and files
// and the folder they are kept in before anything is written, and they are
// there afterwards, byte for byte.
TEST_F(ZipFilesTest, ARestoreNamesTheArchivesItReplacesAndKeepsThem) {
  fs::remove(dir / "Archives/S_12_99.dat");
  // The backup holds February's first close under the same name, so this one is replaced. The
  // corrected January copy is not in the backup and is taken away.
  WriteFileText(dir / "Archives/S_02_25.dat", "february, second close");
  WriteFileText(dir / "Archives/PC_01_25.dat", "january corrected");
  const fs::path from = dir / "from";
  fs::create_directories(from);
  // March 2025 is already the current month, so no close is undone and the question speaks of
  // replaced files alone.
  MakeArchive(from / "Data.zip",
              {{"Staff.dat", "march staff"}, {"System.cfg", SettingsOfMonth(3, 2025)}});
  // January's content equals the file in Archives, so it must not be named among the replaced
  // ones.
  MakeArchive(from / "A2025.zip",
              {{"S_01_25.dat", "january 2025"}, {"S_02_25.dat", "february, first close"}});
  presenter.AnswerFolder(from.string());
  presenter.AnswerMessage(IDOK);
  std::map<std::string, std::string> asked;  // Archives while the question is up
  // Keeps the snapshot from the first message; the closing message must not overwrite it.
  presenter.WhileMessageShown([&] {
    if (asked.empty()) asked = Snapshot(dir / "Archives");
  });
  ASSERT_TRUE(RestoreFromZip(nullptr));
  presenter.WhileMessageShown({});
  // The second close was still in place while the question was up.
  EXPECT_EQ(asked.at("S_02_25.dat"), "february, second close");
  const std::vector<std::string> texts = presenter.MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  // Files are named in order, after the range of their months, and the wording for replaced files
  // is followed by the folder that keeps them.
  const std::string named =
      "Ще бъдат заменени или изтрити архиви на месеците 01.2025 - 02.2025: PC_01_25.dat, "
      "S_02_25.dat.\r\nДосегашните им файлове ще бъдат запазени в папката\r\n"_cp.c_str() +
      PathToCp1251(dir / "OldData-");
  const std::size_t at = texts[0].find(named);
  ASSERT_NE(at, std::string::npos) << cp1251::ToUtf8(texts[0]);
  const std::size_t folderAt = texts[0].find(PathToCp1251(dir / "OldData-"), at);
  const std::string folder =
      texts[0].substr(folderAt, texts[0].find("\r\n", folderAt) - folderAt);
  EXPECT_TRUE(folder.ends_with("/Archives")) << folder;
  EXPECT_EQ(texts[1], std::string("Разархивирането приключи успешно.\r\n"
                                  "Досегашните файлове на заменените архиви са в папката\r\n"_cp) +
                          folder + "\r\nСега ще рестартираме програмата."_cp.c_str());
  const fs::path kept = PathFromCp1251(folder);
  // Exactly the two files named in the question are kept; January's unchanged archive is not among
  // them.
  EXPECT_EQ(Snapshot(kept), (std::map<std::string, std::string>{
                                {"PC_01_25.dat", "january corrected"},
                                {"S_02_25.dat", "february, second close"}}));
  // The restored state: February has its first close again, the corrected copy is gone and January
  // is as before.
  EXPECT_EQ(ReadFileText(dir / "Archives/S_02_25.dat"), "february, first close");
  EXPECT_FALSE(fs::exists(dir / "Archives/PC_01_25.dat"));
  EXPECT_EQ(ReadFileText(dir / "Archives/S_01_25.dat"), "january 2025");
}

// A restored System.cfg of a month no archive can name is refused before
// the question, naming the file, and nothing changes.
TEST_F(ZipFilesTest, ARestoreOfAMonthNoArchiveCanNameIsRefusedBeforeItsQuestion) {
  const fs::path from = dir / "from";
  fs::create_directories(from);
  // Month 0 cannot be part of an archive's name, so no closes can be worked out from these
  // settings.
  MakeArchive(from / "Data.zip",
              {{"Staff.dat", "restored staff"}, {"System.cfg", SettingsOfMonth(0, 2005)}});
  const auto before = Snapshot(dir.path());
  // No answer to a message is queued, as the plan fails before there is a question.
  presenter.AnswerFolder(from.string());
  EXPECT_FALSE(RestoreFromZip(nullptr));
  // The comparison is exact: one message, with the entry named behind its archive and the month
  // shown as it was read.
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{std::string(
                "Разархивирането не е извършено. Данните не са променени.\r\n"
                "Data.zip: System.cfg\r\nтекущият месец в него, 00.2005 г., не е допустим"_cp)});
  EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST_F(ZipFilesTest, ARestoreFromNumberedDisksAsksForTheNextOnes) {
  const fs::path floppy = dir / "floppy";
  fs::create_directories(floppy);
  ScopedEnvironment drive("PAYROLL_FLOPPY_DRIVE", floppy.string());
  // The folder plays all three disks in turn, so the same archive is found and copied each time
  // and the copies fall on one name.
  MakeArchive(floppy / "Data.zip", {{"Staff.dat", "restored staff"}});
  // Says disk 1 of 3, so the restore has to ask for two more.
  ASSERT_TRUE(WriteVolumeLabel(floppy, "ZIP_01_03"));
  presenter.AnswerFolder(floppy.string());
  // One for the first disk, one for the question of the restore and two for the disks that follow.
  for (int i = 0; i < 4; ++i) presenter.AnswerMessage(IDOK);
  EXPECT_TRUE(RestoreFromZip(nullptr));
  const std::vector<std::string> texts = presenter.MessageTexts();
  // The four questions and the closing message.
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], std::string("Моля, поставете дискета във\r\nфлопидисковото устройство."_cp));
  EXPECT_EQ(texts[2],
            std::string("Моля, поставете следващата дискета\r\nвъв флопидисковото устройство."_cp));
  // The prompt for the third disk is the same as that for the second, and none comes after the
  // last.
  EXPECT_EQ(texts[3], texts[2]);
  EXPECT_EQ(ReadFileText(dir / "Staff.dat"), "restored staff");
}
