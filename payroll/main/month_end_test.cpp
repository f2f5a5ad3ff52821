// The month close from the main window's menu on the sample company, and the
// start of the program after a close that did not finish.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <utility>

#include "payroll/declarations/declaration_build.h"
#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro_conversion.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/month_close.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/recalc.h"
#include "payroll/main/main_window.h"
#include "payroll/main/month_end_work.h"
#include "payroll/main/record_editors.h"
#include "payroll/main/startup.h"
#include "payroll/sample/close_fixture.h"
#include "payroll/sample/other_program_fixture.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/registry_scope.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"
#include "shared/ui/qt_text.h"
#include "shared/zip/archive_restore.h"
#include "shared/zip/backup_fixture.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/failing_opens.h"
#include "testsupport/form_testing.h"
#include "testsupport/restricted_access.h"
#include "testsupport/scripted_presenter.h"

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

class MonthEndTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override { InstalledRecordEditors() = {}; }
  void TearDown() override {
    if (window_) window_->FormClose();
    window_.reset();
  }

  // The sample company of the month, employee 1 on a salary of 1 000 leva.
  static void WriteSample(int month, int year) {
    ASSERT_TRUE(WriteSampleWithPayslips(month, year));
  }

  // The program ended, and started again with no message seen yet.
  TFMain& Restart() {
    window_->FormClose();
    window_.reset();
    presenter.Clear();
    return Start();
  }
  // The sample of 03.2025 with System.cfg set back to the month, which the
  // close refuses with these lines (below).
  void ExpectTheMonthRefused(int month, int year, std::string_view label,
                             const std::vector<std::string>& why);
  TFMain& Start() {
    window_ = std::make_unique<TFMain>();
    window_->FormCreate();
    Pump();
    return *window_;
  }
  static void Pump() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  std::string MonthLabel() const { return ToCp1251(window_->MonthLabel()->text()); }
  // The salary cell of the employee in the staff grid.
  std::string SalaryCell(std::uint32_t id) const {
    const StringGrid& grid = *window_->Grid();
    for (int row = 1; row < grid.RowCount(); ++row)
      if (grid.Cell(grid.ColCount() - 1, row) == std::to_string(id)) return grid.Cell(5, row);
    return "(no row)";
  }
  void CloseFromTheMenu() {
    window_->Action("NMonthEnd")->trigger();
    Pump();
  }
  // Starts the program, closes the month with OK to the question and gives
  // the messages shown after it.
  std::vector<std::string> StartAndClose() {
    Start();
    presenter.Clear();
    presenter.AnswerMessage(IDOK);
    CloseFromTheMenu();
    auto texts = presenter.MessageTexts();
    texts.erase(texts.begin());
    return texts;
  }
  void CopyConverter() { fs::copy_file(MONDRAVEL_PROGRAM, dir / "Mondravel"); }
  // The personnel program stores a salary in Staff.dat and an overtime pay
  // in SalData.dat: the close, started from the menu after the program's
  // pass, meets them just before it begins or while its question is up.
  // Its month holds them, in its records and in its payslips.
  void CloseAfterTheOtherProgramStores(bool whileAsked) {
    WriteSample(3, 2025);
    Start();
    WaitRecalcIdle();
    Pump();
    const auto store = [this] {
      ASSERT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Staff.dat", 5,
                                            kStaffFieldSalary.Number(), "2345.00"));
      ASSERT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "SalData.dat", 1, 10110, "250.00"));
    };
    presenter.Clear();
    bool stored = false;
    if (whileAsked)
      presenter.WhileMessageShown([&] {
        if (!std::exchange(stored, true)) store();
      });
    else
      store();
    presenter.AnswerMessage(IDOK);
    CloseFromTheMenu();
    presenter.WhileMessageShown({});
    ASSERT_EQ(ReadStoredMonth(), (StoredMonth{4, 2025, false}));

    const auto archivedAccrual = [](std::uint32_t id, std::uint16_t code) {
      PayrollRecord payslip;
      EXPECT_TRUE(ReadArchivedPayroll(id, 3, 2025, payslip)) << id;
      for (int i = 0; i < payslip.accrualCount; ++i)
        if (payslip.accrualCodes[std::size_t(i)] == code)
          return payslip.accrualAmounts[std::size_t(i)];
      return 0.0;
    };
    RecordBuffer staff{};
    ASSERT_TRUE(ReadArchivedRecord(kTableStaff, 5, 3, 2025, staff));
    EXPECT_EQ(GetFieldText(staff, kStaffFieldSalary), "2345.00");
    EXPECT_DOUBLE_EQ(archivedAccrual(5, 10000), 2345.00);
    EXPECT_DOUBLE_EQ(archivedAccrual(1, 10110), 250.00);
  }
  // December 2025 closed into euro from the menu: the converter's report is
  // told, and the program closes itself.
  void CloseDecemberIntoEuro() {
    const auto texts = StartAndClose();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(Contains(texts[0], "Данните са превалутирани от левове в евро"_cp.view()));
    EXPECT_TRUE(Contains(texts[0], "Стартирайте я отново"_cp.view()));
    EXPECT_EQ(ReadStoredMonth(), (StoredMonth{1, 2026, false}));
    EXPECT_FALSE(window_->isVisible());
  }
  // The program started again after that: January, employee 1's salary of
  // 1 000 leva in euro, December's archive still in leva.
  void StartAgainInJanuaryInEuro() {
    Restart();
    EXPECT_TRUE(presenter.MessageTexts().empty());
    EXPECT_EQ(MonthLabel(), "Януари 2026 г."_cp.view());
    EXPECT_EQ(SalaryCell(1), "511.30");
    RecordBuffer archived{};
    ASSERT_TRUE(ReadArchivedRecord(kTableStaff, 1, 12, 2025, archived));
    EXPECT_EQ(GetFieldText(archived, FieldTag{350}), "1000.00");
  }

  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
  std::unique_ptr<TFMain> window_;
  // The engine ends before the tables it reads.
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
};

}  // namespace

TEST_F(MonthEndTest, TheMenuClosesTheMonthWithItsBackupAndShowsTheNext) {
  WriteSample(3, 2025);
  TFMain& w = Start();
  ASSERT_EQ(MonthLabel(), "Март 2025 г."_cp.view());
  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  CloseFromTheMenu();

  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0],
            "Текущият месец ще бъде приключен.\r\nИскате ли да продължите?"_cp.view());
  EXPECT_EQ(MonthLabel(), "Април 2025 г."_cp.view());
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{4, 2025, false}));
  EXPECT_EQ(GetEngineMonth(), 4);
  EXPECT_TRUE(fs::exists(dir / "Backup/Data.zip"));
  EXPECT_TRUE(fs::exists(dir / "Backup/A2025.zip"));
  EXPECT_TRUE(fs::exists(dir / "Archives/P_03_25.dat"));
  EXPECT_EQ(w.Tag(), kTableStaff);
  EXPECT_EQ(w.Tree()->currentItem(), w.Tree()->topLevelItem(0));
  // The recalculation runs again, for April.
  WaitRecalcIdle();
  PayrollRecord payslip;
  ASSERT_TRUE(SampleFolder::StoredPayslip(1, payslip));
  EXPECT_GT(payslip.totalAccruals, 0);
}

TEST_F(MonthEndTest, WhatTheOtherProgramStoresJustBeforeTheCloseIsInTheClosedMonth) {
  CloseAfterTheOtherProgramStores(false);
}

TEST_F(MonthEndTest, WhatTheOtherProgramStoresWhileTheQuestionIsUpIsInTheClosedMonth) {
  CloseAfterTheOtherProgramStores(true);
}

TEST_F(MonthEndTest, NothingChangesWhenTheUserSaysNoOrTheConverterIsMissing) {
  WriteSample(12, 2025);
  Start();
  presenter.Clear();
  WaitRecalcIdle();
  const auto before = FolderSnapshot(dir.path());

  presenter.AnswerMessage(IDCANCEL);
  CloseFromTheMenu();
  EXPECT_EQ(presenter.MessageTexts().size(), 1u);

  presenter.AnswerMessage(IDOK);
  CloseFromTheMenu();
  ASSERT_EQ(presenter.MessageTexts().size(), 3u);
  const std::string error = presenter.MessageTexts()[2];
  EXPECT_EQ(error, std::string("Програмата за превалутиране от левове в евро\r\n"_cp) +
                       PathToCp1251(dir / "Mondravel") +
                       std::string("\r\nне е открита.\r\nМесецът не може да бъде приключен."_cp));
  EXPECT_EQ(Differences(before, FolderSnapshot(dir.path())), std::vector<std::string>{});
  EXPECT_EQ(MonthLabel(), "Декември 2025 г."_cp.view());
}

TEST_F(MonthEndTest, AFailedBackupIsToldAndTheCloseGoesOnOnlyWhenTheUserAgrees) {
  WriteSample(3, 2025);
  WriteFileText(dir / "Backup", "a file where the backup folder should be");
  Start();
  presenter.Clear();
  WaitRecalcIdle();
  const auto before = FolderSnapshot(dir.path());

  presenter.AnswerMessage(IDOK);
  presenter.AnswerMessage(IDCANCEL);
  CloseFromTheMenu();
  ASSERT_EQ(presenter.MessageTexts().size(), 2u);
  EXPECT_TRUE(Contains(presenter.MessageTexts()[1], PathToCp1251(dir / "Backup")));
  EXPECT_TRUE(Contains(presenter.MessageTexts()[1], "без нов архив"_cp.view()));
  EXPECT_EQ(Differences(before, FolderSnapshot(dir.path())), std::vector<std::string>{});
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{3, 2025, false}));

  presenter.AnswerMessage(IDOK);
  presenter.AnswerMessage(IDOK);
  CloseFromTheMenu();
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{4, 2025, false}));
  EXPECT_EQ(MonthLabel(), "Април 2025 г."_cp.view());
}

TEST_F(MonthEndTest, ABackupThatCannotReplaceTheOldOneSaysWhereTheOldOneIs) {
  WriteSample(3, 2025);
  fs::create_directories(dir / "Backup");
  WriteFileText(dir / "Backup/Data.zip", "the previous backup");
  Start();
  WaitRecalcIdle();
  // The old backup moved aside (1), the new one moved in (2), the old one
  // put back (3).
  struct Case {
    const char* what;
    std::vector<int> failing;
    std::string told;
  } cases[] = {
      {"the new backup cannot be moved in", {2}, "Предишният архив е запазен.\r\n"_cp.c_str()},
      {"nor the old one back", {2, 3}, "Предишният архив е запазен цял в "_cp.c_str()},
  };
  for (const Case& c : cases) {
    presenter.Clear();
    presenter.AnswerMessage(IDOK);
    presenter.AnswerMessage(IDCANCEL);
    {
      FailingBackupRenames failing(c.failing);
      CloseFromTheMenu();
    }
    ASSERT_EQ(presenter.MessageTexts().size(), 2u) << c.what;
    const std::string text = presenter.MessageTexts()[1];
    EXPECT_TRUE(Contains(text, c.told)) << c.what << ": " << cp1251::ToUtf8(text);
    EXPECT_EQ(ReadStoredMonth(), (StoredMonth{3, 2025, false})) << c.what;
  }
  // The old backup lies whole where the message said.
  const std::string text = presenter.MessageTexts()[1];
  const std::size_t at = text.find("Предишният архив е запазен цял в "_cp.c_str());
  ASSERT_NE(at, std::string::npos);
  const std::size_t from = at + "Предишният архив е запазен цял в "_cp.view().size();
  const fs::path previous = PathFromCp1251(text.substr(from, text.find("\r\n", from) - from));
  EXPECT_EQ(previous.parent_path(), dir.path());
  EXPECT_EQ(ReadFileText(previous / "Data.zip"), "the previous backup");
  EXPECT_FALSE(fs::exists(dir / "Backup"));
}

// Close after close whose new backup cannot be moved in, the message says
// where the old one lies, and it is there; of a backup it did not find it
// says nothing.
TEST_F(MonthEndTest, ClosesWhoseBackupCannotBeMovedInSayOnlyWhatIsTrueOfTheOldOne) {
  WriteSample(3, 2025);
  Start();
  WaitRecalcIdle();
  const auto closeAndCancel = [&] {
    presenter.Clear();
    presenter.AnswerMessage(IDOK);
    presenter.AnswerMessage(IDCANCEL);
    const auto failing = FailingBackupRenames::IntoBackup();
    CloseFromTheMenu();
    EXPECT_EQ(ReadStoredMonth(), (StoredMonth{3, 2025, false}));
    return presenter.MessageTexts().size() == 2 ? presenter.MessageTexts()[1] : std::string();
  };
  // No backup was ever made.
  const std::string first = closeAndCancel();
  EXPECT_TRUE(Contains(first, "без нов архив"_cp.view())) << cp1251::ToUtf8(first);
  EXPECT_FALSE(Contains(first, "Предишният архив"_cp.view())) << cp1251::ToUtf8(first);

  ASSERT_TRUE(BackupDataFiles(2025).ok);
  const std::string old = ReadFileText(dir / "Backup/Data.zip");
  const std::string_view whole = "Предишният архив е запазен цял в "_cp.view();
  for (int close = 1; close <= 3; ++close) {
    const std::string text = closeAndCancel();
    const std::size_t at = text.find(whole);
    ASSERT_NE(at, std::string::npos) << close << ": " << cp1251::ToUtf8(text);
    const std::size_t from = at + whole.size();
    const fs::path previous = PathFromCp1251(text.substr(from, text.find("\r\n", from) - from));
    EXPECT_EQ(ReadFileText(previous / "Data.zip"), old) << close;
    EXPECT_FALSE(fs::exists(dir / "Backup")) << close;
  }
}

TEST_F(MonthEndTest, AFailedCloseNamesTheFileAndKeepsTheMonth) {
  WriteSample(3, 2025);
  // BasSum1.dat cut short: the table is loaded as far as it is sound and
  // may not be written over.
  CutShort(dir / "BasSum1.dat", 5);
  const auto texts = StartAndClose();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(Contains(texts[0], "Месецът не е приключен."_cp.view()));
  EXPECT_TRUE(Contains(texts[0], PathToCp1251(dir / "BasSum1.dat")));
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{3, 2025, false}));
  EXPECT_EQ(MonthLabel(), "Март 2025 г."_cp.view());
  EXPECT_FALSE(fs::exists(dir / "Archives/S_03_25.dat"));
}

// A close refused because a file it reads is gone is refused before the
// backup: the backup of the last close stays in Backup byte for byte, and
// the file is named.
TEST_F(MonthEndTest, ACloseRefusedForAFileGoneLeavesTheLastBackupAsItWas) {
  WriteSample(3, 2025);
  Start();
  WaitRecalcIdle();
  ASSERT_TRUE(BackupDataFiles(2025).ok);
  const auto backup = FolderSnapshot(dir / "Backup");
  ASSERT_FALSE(backup.empty());
  fs::rename(dir / "Absences.stdf", dir / "moved-away");
  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  CloseFromTheMenu();
  const auto texts = presenter.MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(Contains(texts[1], "Месецът не е приключен."_cp.view())) << cp1251::ToUtf8(texts[1]);
  EXPECT_TRUE(Contains(texts[1], "Файлът не е намерен:"_cp.view())) << cp1251::ToUtf8(texts[1]);
  EXPECT_TRUE(Contains(texts[1], PathToCp1251(dir / "Absences.stdf"))) << cp1251::ToUtf8(texts[1]);
  EXPECT_EQ(Differences(backup, FolderSnapshot(dir / "Backup")), std::vector<std::string>{});
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{3, 2025, false}));
}

// A close that fails after the month end packed its new backup set, before
// the close's files take their places (here its journal's files cannot be
// written: the disk takes no more), leaves the last
// backup in Backup byte for byte, and no new set beside it.  The next close
// puts its own set in place.
TEST_F(MonthEndTest, ACloseThatFailsAfterTheBackupWasPackedLeavesTheLastBackupAsItWas) {
  WriteSample(3, 2025);
  Start();
  WaitRecalcIdle();
  ASSERT_TRUE(BackupDataFiles(2025).ok);
  // A file of the last set's folder goes with it when a new set takes its
  // place.
  WriteFileText(dir / "Backup/the last set", "");
  const auto backup = FolderSnapshot(dir / "Backup");
  ASSERT_FALSE(backup.empty());
  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  {
    FailingOpens failing([](const fs::path& path, int flags) {
      return (flags & O_CREAT) != 0 && path.string().find("MonthClose") != std::string::npos
                 ? ENOSPC
                 : 0;
    });
    CloseFromTheMenu();
  }
  const auto texts = presenter.MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(Contains(texts[1], "Месецът не е приключен."_cp.view())) << cp1251::ToUtf8(texts[1]);
  EXPECT_EQ(Differences(backup, FolderSnapshot(dir / "Backup")), std::vector<std::string>{});
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{3, 2025, false}));
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".backup-"))
        << entry.path().filename();

  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  CloseFromTheMenu();
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{4, 2025, false}));
  EXPECT_FALSE(fs::exists(dir / "Backup/the last set"));
  EXPECT_TRUE(fs::exists(dir / "Backup/Data.zip"));
}

// System.cfg of the sample of 03.2025 set back by hand to the month: the
// menu refuses it before it asks anything, and the month end refuses it
// while it holds the folder, with these lines after "Месецът не е
// приключен."; the archives, the backup and the data stay as they were.
void MonthEndTest::ExpectTheMonthRefused(int month, int year, std::string_view label,
                                         const std::vector<std::string>& why) {
  WriteSample(3, 2025);
  ASSERT_TRUE(UpdateSystemSettings([&](SystemSettings& s) {
    s.SetCurrentMonth(month);
    s.SetCurrentYear(year);
    return true;
  }));
  Start();
  ASSERT_EQ(MonthLabel(), label);
  WaitRecalcIdle();
  const auto before = FolderSnapshot(dir.path());
  std::vector<std::string> lines = {"Месецът не е приключен."_cp.c_str()};
  lines.insert(lines.end(), why.begin(), why.end());
  std::string said;
  for (const std::string& line : lines) said += (said.empty() ? "" : "\r\n") + line;

  presenter.Clear();
  CloseFromTheMenu();
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{said});

  const MonthEndResult result = RunMonthEnd(month, year, {});
  EXPECT_EQ(result.outcome, MonthEndOutcome::Refused);
  EXPECT_EQ(result.message, lines);
  EXPECT_EQ(Differences(before, FolderSnapshot(dir.path())), std::vector<std::string>{});
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{month, year, false}));
}

TEST_F(MonthEndTest, AMonthClosedAlreadyIsRefusedAndItsArchivesStay) {
  ExpectTheMonthRefused(
      2, 2025, "Февруари 2025 г."_cp.view(),
      {"Месец 02.2025 г. е приключен: архивите му са в папката Archives."_cp.c_str(),
       "Приключен месец не се приключва отново."_cp.c_str()});
  EXPECT_TRUE(fs::exists(dir / "Archives/P_02_25.dat"));
}

// Months are closed in order: a month set back before the newest closed
// one (the sample's closed months run from 03.2024 to 02.2025), though it
// has no archives of its own, is never closed over the later ones' data.
TEST_F(MonthEndTest, AMonthBeforeTheLastClosedOneIsRefusedAndNothingChanges) {
  ExpectTheMonthRefused(1, 2024, "Януари 2024 г."_cp.view(),
                        {"Месец 01.2024 г. е преди последния приключен месец 02.2025 г."_cp.c_str(),
                         "Месеците се приключват поред."_cp.c_str()});
  EXPECT_FALSE(fs::exists(dir / "Archives/P_01_24.dat"));
}

TEST_F(MonthEndTest, DecemberClosesIntoEuroAndTheProgramStartsAgainInJanuary) {
  WriteSample(12, 2025);
  CopyConverter();
  CloseDecemberIntoEuro();
  StartAgainInJanuaryInEuro();
  // The minimum insurable income of the employer and the lecturer rates are
  // in euro too; the settings the program saved at its end are the
  // converted ones.
  EXPECT_EQ(FieldText(kTableEmployers, 1, FieldTag{1001}), "620.20");
  EXPECT_EQ(CurrentSalariesConfig().lecturerRates[0].str(), "3.68");
}

// The backup of the close of 12.2025 is made before the conversion: restored
// in 2026, its leva data take the converter's marker away with them, so
// December is closed into euro again and converted once.
TEST_F(MonthEndTest, TheBackupOfDecemberRestoredIn2026ClosesIntoEuroAgain) {
  WriteSample(12, 2025);
  CopyConverter();
  CloseDecemberIntoEuro();
  ASSERT_TRUE(IsEuroConverted(dir.path()));
  window_->FormClose();
  window_.reset();

  // The restore of the whole backup, as the program makes it from the
  // archives copied into the scratch folder.
  const fs::path scratch = dir / std::string(kZipScratchFolder);
  fs::create_directories(scratch);
  for (const fs::path& zip : ListFolderFiles(dir / "Backup", "*.zip"))
    fs::copy_file(zip, scratch / zip.filename());
  const RestoreResult restored = RestoreArchives(dir.path(), scratch);
  ASSERT_TRUE(restored.ok) << restored.file << " " << cp1251::ToUtf8(restored.reason);
  fs::remove_all(scratch);
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{12, 2025, false}));
  EXPECT_FALSE(IsEuroConverted(dir.path()));

  // Converted once more, from the leva of the backup.
  CloseDecemberIntoEuro();
  StartAgainInJanuaryInEuro();
}

// Where the marker stands beside leva data of December, the close says
// that it stops the conversion and where it is; the month stays.
TEST_F(MonthEndTest, AMarkerBesideLevaDataIsNamedWhenItStopsTheClose) {
  WriteSample(12, 2025);
  CopyConverter();
  WriteFileText(dir / "EuroConversion.txt", "left over");
  const auto texts = StartAndClose();
  ASSERT_EQ(texts.size(), 1u);
  const std::string& text = texts[0];
  EXPECT_TRUE(Contains(text, "Месецът не е приключен."_cp.view()));
  EXPECT_TRUE(Contains(text, std::string("Данните вече са превалутирани в евро:\r\n"_cp) +
                                 PathToCp1251(dir / "EuroConversion.txt")))
      << cp1251::ToUtf8(text);
  // Every line reaches the user, the backup of before the close the last.
  EXPECT_TRUE(text.ends_with(PathToCp1251(dir / "Backup/Data.zip"))) << cp1251::ToUtf8(text);
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{12, 2025, false}));
  EXPECT_EQ(MonthLabel(), "Декември 2025 г."_cp.view());
  EXPECT_EQ(SalaryCell(1), "1000.00");
}

// ---- the start after a close that did not finish -------------------------------------

namespace {

// Runs the close of December 2025 in the folder and copies the folder, as a
// crash would leave it, when the converter's turn comes; the converter runs
// first when asked.
void CutOffCloseOfDecember(const fs::path& crash, bool convertFirst) {
  SampleTables tables(12, 2025);
  RunMonthClose(12, 2025, {PutMonthDeclarations, [&] {
                             if (convertFirst)
                               RunEuroConverter(MONDRAVEL_PROGRAM, GetProgramFolder());
                             CopyFolder(GetProgramFolder(), crash);
                             return false;
                           }});
}

}  // namespace

TEST_F(MonthEndTest, AtStartACloseCutOffIsToldAndItsDataPutBack) {
  WriteSample(12, 2025);
  TempDir crash;
  CutOffCloseOfDecember(crash / "data", false);
  SetProgramFolder(crash / "data");

  presenter.AnswerMessage(IDOK);
  Start();
  ASSERT_FALSE(presenter.MessageTexts().empty());
  const std::string asked = presenter.MessageTexts()[0];
  EXPECT_TRUE(Contains(asked, "Приключването на месец 12.2025 г. не е завършило."_cp.view()));
  EXPECT_TRUE(Contains(asked, PathToCp1251(crash / "data/Backup/Data.zip")));
  EXPECT_EQ(MonthLabel(), "Декември 2025 г."_cp.view());
  // Nothing of the close is left: no archives, the lengths of service as
  // they were.
  EXPECT_FALSE(fs::exists(crash / "data/Archives/S_12_25.dat"));
  EXPECT_FALSE(fs::exists(crash / "data/TaxTbl3.dat"));
  EXPECT_EQ(FieldText(kTableStaff, 1, FieldTag{240}), "15 г 2 м"_cp.view());
  EXPECT_FALSE(FindUnfinishedMonthClose().found);
  SetProgramFolder(dir.path());
}

// The close's lock file turned into a folder or a link: the start and the
// menu name it as what stops them, not the close's journal, and the data
// stay as they are.
TEST_F(MonthEndTest, ALockFileThatIsNoPlainFileIsNamedAtTheStartAndAtTheClose) {
  WriteSample(12, 2025);
  TempDir crash;
  CutOffCloseOfDecember(crash / "data", false);
  const fs::path data = crash / "data";
  const fs::path lock = data / ".MonthClose.lock";
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "a folder");
    fs::remove_all(lock);
    if (link)
      fs::create_symlink(crash / "elsewhere", lock);
    else
      fs::create_directory(lock);
    SetProgramFolder(data);
    presenter.Clear();
    presenter.AnswerMessage(IDOK);
    window_ = std::make_unique<TFMain>();
    window_->FormCreate();
    EXPECT_TRUE(window_->StartRefused());
    ASSERT_EQ(presenter.MessageTexts().size(), 2u);
    const std::string told = presenter.MessageTexts()[1];
    EXPECT_TRUE(Contains(told, "Заключващият файл не е обикновен файл:"_cp.view())) << cp1251::ToUtf8(told);
    EXPECT_TRUE(Contains(told, PathToCp1251(lock))) << cp1251::ToUtf8(told);
    EXPECT_TRUE(FileSwap::Pending(data, kMonthCloseJournal));
    window_->FormClose();
    window_.reset();
  }
  SetProgramFolder(dir.path());

  // A close from the menu names it too, and changes nothing.
  fs::remove_all(dir / ".MonthClose.lock");
  fs::create_directory(dir / ".MonthClose.lock");
  CopyConverter();
  Start();
  WaitRecalcIdle();
  const auto before = FolderSnapshot(dir.path());
  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  CloseFromTheMenu();
  ASSERT_EQ(presenter.MessageTexts().size(), 2u);
  EXPECT_TRUE(Contains(presenter.MessageTexts()[1], "Заключващият файл не е обикновен файл:"_cp.view())) << cp1251::ToUtf8(presenter.MessageTexts()[1]);
  EXPECT_TRUE(Contains(presenter.MessageTexts()[1], PathToCp1251(dir / ".MonthClose.lock")));
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{12, 2025, false}));
  auto after = FolderSnapshot(dir.path());
  std::erase_if(after, [](const auto& f) { return f.first.starts_with("Backup/"); });
  auto kept = before;
  std::erase_if(kept, [](const auto& f) { return f.first.starts_with("Backup/"); });
  EXPECT_EQ(Differences(kept, after), std::vector<std::string>{});
}

TEST_F(MonthEndTest, AtStartACloseCutOffAfterTheConversionIsFinished) {
  WriteSample(12, 2025);
  TempDir crash;
  CutOffCloseOfDecember(crash / "data", true);
  SetProgramFolder(crash / "data");

  presenter.AnswerMessage(IDOK);
  Start();
  ASSERT_FALSE(presenter.MessageTexts().empty());
  EXPECT_TRUE(Contains(presenter.MessageTexts()[0], "превалутирани в евро"_cp.view()));
  EXPECT_EQ(MonthLabel(), "Януари 2026 г."_cp.view());
  EXPECT_EQ(SalaryCell(1), "511.30");
  EXPECT_FALSE(FindUnfinishedMonthClose().found);
  SetProgramFolder(dir.path());
}

namespace {

// The folder's files as a start leaves them, the journals left out, and
// the document templates, whose built-in rows every start writes again
// (each time with a new scramble key).
std::map<std::string, std::string> WithoutJournals(std::map<std::string, std::string> files) {
  std::erase_if(files, [](const auto& file) {
    return file.first.starts_with("MonthClose/") || file.first.starts_with("EuroConversion/") ||
           file.first == "SmallDoc.dat";
  });
  return files;
}

// The close of December 2025 into euro, copied at each of its steps.
std::vector<fs::path> CopyAtEachStepOfCloseIntoEuro(const fs::path& crash) {
  const auto convert = [] {
    return RunEuroConverter(MONDRAVEL_PROGRAM, GetProgramFolder()) == 0;
  };
  return CopyAtEachStepOfClose(12, 2025, crash, {PutMonthDeclarations, convert});
}

}  // namespace

// A month end killed at any of its steps, its backup's new set staged
// beside the Backup folder or not, leaves no staged set after the next
// start: the set in place stays the backup.
TEST_F(MonthEndTest, AtStartAMonthEndCutOffAtAnyStepLeavesNoStagedBackup) {
  WriteSample(3, 2025);
  TempDir work;
  const auto staged = [](const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().starts_with(".backup-new-"))
        names.push_back(it->path().filename().string());
    return names;
  };
  std::vector<fs::path> copies;
  {
    SampleTables tables(3, 2025);
    MonthEndResult result;
    copies = CopyAtEachStep(
        work / "crash",
        [&] { return MonthCloseState() + (staged(GetProgramFolder()).empty() ? "-" : "B"); },
        [&] { result = RunMonthEnd(3, 2025, {}); });
    EXPECT_EQ(result.outcome, MonthEndOutcome::Closed);
  }
  int stagedCopies = 0;
  for (const fs::path& copy : copies) {
    SCOPED_TRACE(copy.filename().string());
    stagedCopies += staged(copy).empty() ? 0 : 1;
    const fs::path run = work / ("run-" + copy.filename().string());
    CopyFolder(copy, run);
    SetProgramFolder(run);
    presenter.AnswerMessage(IDOK);
    Start();
    WaitRecalcIdle();
    Pump();
    EXPECT_EQ(staged(run), std::vector<std::string>{});
    window_->FormClose();
    window_.reset();
    presenter.Clear();
  }
  EXPECT_GT(stagedCopies, 0);
  SetProgramFolder(dir.path());
}

TEST_F(MonthEndTest, AtStartACloseCutOffAtAnyStepIsFinishedPutBackOrLeftAsItIs) {
  WriteSample(12, 2025);
  TempDir work;
  const auto copies = CopyAtEachStepOfCloseIntoEuro(work / "crash");
  ASSERT_FALSE(copies.empty());

  // What a start on the data of before the close (its first copy) leaves on
  // disk.
  const auto started = [&](const fs::path& copy, fs::path folder) {
    CopyFolder(copy, folder);
    SetProgramFolder(folder);
    const auto before = FolderSnapshot(folder);
    Start();
    WaitRecalcIdle();
    Pump();
    WaitRecalcIdle();
    return before;
  };
  const auto end = [&] {
    window_->FormClose();
    window_.reset();
    presenter.Clear();
  };
  started(copies.front(), work / "reference");
  const auto reference = WithoutJournals(FolderSnapshot(work / "reference"));
  end();

  int putBack = 0, finished = 0, cancelled = 0, tidied = 0;
  for (const fs::path& copy : copies) {
    SetProgramFolder(copy);
    const UnfinishedMonthClose cutOff = FindUnfinishedMonthClose();
    const bool asked = cutOff.found && !cutOff.stored;
    for (const int answer : {IDCANCEL, IDOK}) {
      const std::string run = copy.filename().string() + (answer == IDOK ? "-ok" : "-cancel");
      SCOPED_TRACE(run);
      if (asked) presenter.AnswerMessage(answer);
      const auto before = started(copy, work / run);
      const auto after = FolderSnapshot(work / run);
      if (!cutOff.found) {
        // Cut off before its files took their places: nothing to ask.
        EXPECT_TRUE(presenter.MessageTexts().empty());
        EXPECT_FALSE(window_->StartRefused());
        EXPECT_EQ(Differences(reference, WithoutJournals(after)), std::vector<std::string>{});
      } else if (cutOff.stored) {
        // Cut off after the new month was stored: the journal only goes.
        ++tidied;
        EXPECT_TRUE(presenter.MessageTexts().empty());
        EXPECT_FALSE(window_->StartRefused());
        EXPECT_FALSE(fs::exists(work / run / "MonthClose"));
        EXPECT_EQ(MonthLabel(), "Януари 2026 г."_cp.view());
        EXPECT_EQ(SalaryCell(1), "511.30");
      } else if (answer == IDCANCEL) {
        // The program ends; neither the payslips nor anything else changed.
        ++cancelled;
        EXPECT_TRUE(window_->StartRefused());
        ASSERT_EQ(presenter.MessageTexts().size(), 2u);
        EXPECT_TRUE(Contains(presenter.MessageTexts()[1], "ще бъде затворена"_cp.view()));
        EXPECT_EQ(Differences(before, after), std::vector<std::string>{});
        EXPECT_TRUE(FindUnfinishedMonthClose().found);
      } else if (cutOff.canFinish) {
        ++finished;
        EXPECT_FALSE(window_->StartRefused());
        EXPECT_EQ(MonthLabel(), "Януари 2026 г."_cp.view());
        EXPECT_EQ(SalaryCell(1), "511.30");
        EXPECT_FALSE(FindUnfinishedMonthClose().found);
      } else {
        ++putBack;
        EXPECT_FALSE(window_->StartRefused());
        EXPECT_EQ(MonthLabel(), "Декември 2025 г."_cp.view());
        EXPECT_EQ(Differences(reference, WithoutJournals(after)), std::vector<std::string>{});
        EXPECT_FALSE(FindUnfinishedMonthClose().found);
      }
      end();
    }
  }
  EXPECT_GT(putBack, 0);
  EXPECT_GT(finished, 0);
  EXPECT_GT(tidied, 0);
  EXPECT_EQ(cancelled, putBack + finished);
  SetProgramFolder(dir.path());
}

TEST_F(MonthEndTest, AtStartAFlagWithoutAJournalIsToldOnce) {
  WriteSample(3, 2025);
  auto settings = ReadSystemSettingsFile(dir / "System.cfg");
  settings->SetMonthCloseRunning(true);
  SetSystemSettings(*settings);
  ASSERT_TRUE(SaveSystemSettings());

  Start();
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_TRUE(Contains(presenter.MessageTexts()[0], "03.2025"));
  EXPECT_EQ(ReadStoredMonth(), (StoredMonth{3, 2025, false}));
  Restart();
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

TEST_F(MonthEndTest, OnAFolderThatMayNotBeWrittenACloseCutOffIsOnlyToldAndNoCloseIsOffered) {
  WriteSample(12, 2025);
  TempDir crash;
  CutOffCloseOfDecember(crash / "data", false);
  SetProgramFolder(crash / "data");
  const auto before = FolderSnapshot(crash / "data");
  {
    RestrictedAccess access(crash.path());
    access.DenyWrite(crash / "data");
    ASSERT_FALSE(CheckDataFolderWritable());
    Start();
    // Told, with the backup, and nothing asked: nothing could be put back.
    ASSERT_EQ(presenter.shown().size(), 1u);
    const MessageBoxRequest& told = presenter.shown()[0].message;
    EXPECT_EQ(told.type & 0xF, unsigned(MB_OK));
    const std::string text = presenter.MessageTexts()[0];
    EXPECT_TRUE(Contains(text, "Приключването на месец 12.2025 г. не е завършило."_cp.view()));
    EXPECT_TRUE(Contains(text, PathToCp1251(crash / "data/Backup/Data.zip")));
    EXPECT_TRUE(FindUnfinishedMonthClose().journal);
    // The month cannot be closed from the menu.
    EXPECT_FALSE(window_->Action("NMonthEnd")->isEnabled());
    CloseFromTheMenu();
    EXPECT_EQ(presenter.shown().size(), 1u);
    window_->FormClose();
    window_.reset();
    SetReadOnlyFolder({});
  }
  EXPECT_TRUE(Differences(before, FolderSnapshot(crash / "data")).empty());
  SetProgramFolder(dir.path());
}

// ---- the start after a backup cut off ------------------------------------------------

TEST_F(MonthEndTest, AtStartABackupSetLeftAsideIsPutBackAndTold) {
  WriteSample(3, 2025);
  StartWithABackupSetAside(
      dir.path(),
      [&] {
        presenter.Clear();
        Start();
        return presenter.MessageTexts();
      },
      [&] {
        window_->FormClose();
        window_.reset();
      });
  EXPECT_EQ(MonthLabel(), "Март 2025 г."_cp.view());
  Restart();
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

TEST_F(MonthEndTest, OnAFolderThatMayNotBeWrittenABackupSetLeftAsideIsOnlyTold) {
  WriteSample(3, 2025);
  CutOffBackupBetweenItsRenames();
  const auto before = FolderSnapshot(dir.path());
  {
    RestrictedAccess access(dir.path());
    access.DenyWrite(dir.path());
    ASSERT_FALSE(CheckDataFolderWritable());
    Start();
    ASSERT_EQ(presenter.MessageTexts().size(), 1u);
    const std::string text = presenter.MessageTexts()[0];
    EXPECT_TRUE(Contains(text, "Архивирането на данните не е завършило."_cp.view()));
    EXPECT_TRUE(Contains(text, PathToCp1251(dir / ".backup-old-Ab12Cd")));
    window_->FormClose();
    window_.reset();
    SetReadOnlyFolder({});
  }
  EXPECT_EQ(Differences(before, FolderSnapshot(dir.path())), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir / "Backup"));
}

// A restore or a month close that another program is making is left to it:
// this program says so and does not start.
TEST_F(MonthEndTest, ARestoreOrACloseAnotherProgramIsMakingIsLeftToIt) {
  WriteSample(3, 2025);
  StartWhileAnotherProgramWorks(dir.path(), [&] {
    presenter.Clear();
    Start();
    EXPECT_TRUE(window_->StartRefused());
    window_->FormClose();
    window_.reset();
    return presenter.MessageTexts();
  });
}
