#include "personnel/records/staff_window_fixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <atomic>

#include "personnel/leave/absence_kinds.h"
#include "personnel/leave/absence_worker.h"
#include "personnel/leave/leave_days.h"
#include "personnel/leave/leave_files.h"
#include "personnel/records/fill_absence.h"
#include "payroll/sample/close_fixture.h"
#include "payroll/sample/other_program_fixture.h"
#include "shared/core/file_swap.h"
#include "shared/records/table_container.h"
#include "shared/zip/archive_restore.h"
#include "shared/zip/backup_fixture.h"
#include "shared/zip/zip_fixture.h"
#include "testsupport/child_process.h"

#include "shared/records/classifier_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/kept_data.h"
#include "shared/records/payments_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/settings/printer_settings.h"
#include "shared/templates/template_fields.h"
#include "shared/ui/users_forms.h"
#include "shared/records/users_fields.h"
#include "shared/users/passwords.h"
#include "shared/ui/string_grid.h"
#include "personnel/records/record_forms.h"
#include "testsupport/child_process.h"
#include "platform/numtext.h"
#include "testsupport/form_testing.h"
#include "testsupport/other_change_at_write.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scoped_env.h"

namespace {

TEST_F(StaffWindowTest, TheSampleCompanyShowsItsStaffByNode) {
  TFMain& main = StartSampleCompany();
  EXPECT_TRUE(main.StartUpCompleted());
  EXPECT_TRUE(main.Grid()->isVisible());
  EXPECT_EQ(ToCp1251(main.windowTitle()), " ЗЕЛТО Персонал"_cp.view());
  EXPECT_EQ(ToCp1251(main.MonthLabel()->text()), "Март 2025 г."_cp.view());
  EXPECT_EQ(CurrentUser().name, "PELKO");

  // One employer: no employer level.
  const std::vector<std::string> roots = {"Персонал"_cp,    "Номенклатури"_cp, "Шаблони"_cp,
                                          "Приносители"_cp, "Работодатели"_cp, "Представляващи"_cp};
  EXPECT_EQ(Captions(nullptr), roots);
  EXPECT_EQ(Captions(Node("Персонал"_cp)),
            (std::vector<std::string>{"Втори запис"_cp, "Напуснали"_cp}));
  // The code lists of Lists.dat; one employer: no division nodes.
  const std::vector<std::string> lists = Captions(Node("Номенклатури"_cp));
  ASSERT_EQ(lists.size(), 14u);
  EXPECT_EQ(lists.front(), "Отдели"_cp.view());
  EXPECT_EQ(Node("Номенклатури/Отдели"_cp)->childCount(), 0);
  Select("Номенклатури/Пол"_cp);
  EXPECT_EQ(main.Tag(), kTableSexes);
  EXPECT_EQ(main.Grid()->Cell(2, 1), "Жена"_cp.view());
  // The absence kinds that take part in the leave balances.
  Select("Номенклатури/Видове отсъствия"_cp);
  ASSERT_FALSE(Ids().empty());
  EXPECT_EQ(Ids().front(), 12000u);
  for (std::uint32_t id : Ids()) {
    std::array<char, 8> mark{};
    EXPECT_NE(TableGetFieldString(kTablePaymentKinds, id, kKindFieldInLeaveBalances, mark), 0u)
        << id;
  }
  EXPECT_EQ(main.Grid()->Cell(1, 1), "Платен годишен отпуск"_cp.view());
  Select("Персонал"_cp);

  // The main records in the staff order, the second records apart.
  std::vector<std::uint32_t> mains;
  for (std::uint32_t id = 1; id <= 24; ++id)
    if (id != 6 && id != 18) mains.push_back(id);
  EXPECT_EQ(main.Tag(), kTableStaff);
  EXPECT_EQ(Ids(), mains);
  const int name = ColumnOf(kStaffFieldFirstName);
  ASSERT_GT(name, 0);
  EXPECT_FALSE(main.Grid()->Cell(name, 1).empty());
  SaveScreenshot(main, "staff-sample-company.png");

  Select("Персонал/Втори запис"_cp);
  EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{6, 18}));
  // The row that is not current is yellow; the current one is drawn as such.
  main.Grid()->SetRow(1);
  EXPECT_EQ(CellColour(name, 2), QColor(Qt::yellow));
  EXPECT_NE(CellColour(name, 1), QColor(Qt::yellow));

  Select("Персонал/Напуснали"_cp);
  EXPECT_TRUE(Ids().empty());
  EXPECT_EQ(main.Grid()->RowCount(), 2);  // one blank row

  // A change of a shown employee reaches his row.
  Select("Персонал"_cp);
  main.Grid()->SetRow(3);
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, Ids()[2], record));
  SetFieldText(record, kStaffFieldFirstName, "Калина"_cp, kRecordBufferSize);
  ASSERT_TRUE(TableReplaceRecord(kTableStaff, record));
  Pump();
  EXPECT_EQ(main.Grid()->Cell(name, 3), "Калина"_cp.view());
}

TEST_F(StaffWindowTest, NewRecordsReachTheOrderTheGridAndTheTree) {
  TFMain& main = StartSampleCompany(12);
  // A new employee joins the staff order and the grid.
  RecordBuffer record{};
  TableNewRecordHeader(kTableStaff, record);
  SetFieldText(record, kStaffFieldContractKind, "1", kRecordBufferSize);
  SetFieldText(record, kStaffFieldFirstName, "Нина"_cp, kRecordBufferSize);
  SetFieldInt(record, kStaffFieldEmployer, 1, 4, kRecordBufferSize);
  ASSERT_TRUE(TableAddRecord(kTableStaff, record));
  const std::uint32_t id = GetRecordId(record);
  Pump();
  EXPECT_GE(StaffOrderIndexOf(id), 0);
  EXPECT_EQ(Ids().back(), id);

  // A second employer: the tree gets the employer level and shows the
  // employers.
  RecordBuffer employer{};
  TableNewRecordHeader(kTableEmployers, employer);
  SetFieldText(employer, kEmployerFieldName, "Втора фирма ЕООД"_cp, kRecordBufferSize);
  ASSERT_TRUE(TableAddRecord(kTableEmployers, employer));
  Pump();
  EXPECT_EQ(main.Tag(), kTableEmployers);
  EXPECT_EQ(Captions(Node("Персонал"_cp)),
            (std::vector<std::string>{"Примерна фирма ООД"_cp, "Втора фирма ЕООД"_cp}));
  EXPECT_EQ(Captions(Node("Персонал/Втора фирма ЕООД"_cp)),
            (std::vector<std::string>{"Втори запис"_cp, "Напуснали"_cp}));
  // The divisions of each employer under the first code list.
  EXPECT_EQ(Captions(Node("Номенклатури/Отдели"_cp)),
            (std::vector<std::string>{"Примерна фирма ООД"_cp, "Втора фирма ЕООД"_cp}));
  Select("Персонал/Втора фирма ЕООД"_cp);
  EXPECT_EQ(main.CurrentEmployer(), std::int32_t(GetRecordId(employer)));
  EXPECT_TRUE(Ids().empty());
}

TEST_F(StaffWindowTest, TheNodeDecidesTheCommands) {
  TFMain& main = StartSampleCompany(12);
  struct Case {
    const char* node;
    bool newRecord, edit, remove, discard, second, restore, absences;
    bool popup;
  };
  const Case cases[] = {
      {"Персонал", true, true, false, true, true, false, true, true},
      {"Персонал/Втори запис", false, true, true, true, false, false, true, true},
      {"Персонал/Напуснали", false, false, true, false, false, true, false, true},
      {"Работодатели", true, true, true, false, false, false, false, false},
      {"Шаблони", true, true, true, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    Select(cp1251::FromUtf8(c.node));
    EXPECT_EQ(Enabled("NNew"), c.newRecord);
    EXPECT_EQ(Enabled("NEdit"), c.edit);
    EXPECT_EQ(Enabled("NDelete"), c.remove);
    EXPECT_EQ(Enabled("NDiscard"), c.discard);
    EXPECT_EQ(Enabled("NSecondRecord"), c.second);
    EXPECT_EQ(Enabled("NRestore"), c.restore);
    EXPECT_EQ(Enabled("NAbs"), c.absences);
    EXPECT_EQ(main.PopupEnabled(), c.popup);
    EXPECT_EQ(main.LastSortColumn(), 0);
  }
  // The pop-up of the left employees offers nothing on an empty list.
  Select("Персонал/Напуснали"_cp);
  for (QAction* item : main.PopupMenu()->actions()) EXPECT_FALSE(item->isVisible());
}

TEST_F(StaffWindowTest, AHeaderClickSortsAndASecondOneReverses) {
  TFMain& main = StartSampleCompany(12);
  const int number = ColumnOf(kStaffFieldNumber);
  ASSERT_GT(number, 0);
  const QRect header = main.Grid()->CellRect(number, 0);
  main.SGSingleTableMouseDown(number, 0, Qt::LeftButton);
  EXPECT_EQ(main.LastSortColumn(), number);
  const std::string first = main.Grid()->Cell(number, 1);
  main.SGSingleTableMouseDown(number, 0, Qt::LeftButton);
  EXPECT_EQ(main.Grid()->Cell(number, main.Grid()->RowCount() - 1), first);
  EXPECT_TRUE(header.isValid());
}

TEST_F(StaffWindowTest, TheProfessionCodeListIsOpenWhileTheProgramRuns) {
  SampleCompanyOptions options;
  options.employees = 2;
  ASSERT_TRUE(WriteSampleCompany(options));
  RecordFileBuilder professions;
  professions.Add(TestRecord(9).Text(1, "2310 6001").Text(2, "Учител"_cp));
  professions.WriteTo(dir / "NCProff.dat");
  ASSERT_TRUE(StartAsTheProgram());
  RecordBuffer record{};
  ASSERT_TRUE(FindProfessionByCode(9, record));
  EXPECT_EQ(GetFieldText(record, kClassifierFieldName), "Учител"_cp.view());
  // Open is not held: while the program is idle another program reads the
  // file under its reader's lock, or writes it, at once.
  {
    const ScopedEnvironment quick("DATA_WRITER_RETRY_MS", "50");
    ChildProcess reader({DataWriterProgram().string(), "read-lock", (dir / "NCProff.dat").string()});
    EXPECT_EQ(reader.ReadLine(), "ok");
    ChildProcess writer({DataWriterProgram().string(), "hold", (dir / "NCProff.dat").string()});
    EXPECT_EQ(writer.ReadLine(), "held");
  }
  ASSERT_TRUE(FindProfessionByCode(9, record));
  window_->FormClose();
  EXPECT_FALSE(FindProfessionByCode(9, record));
}

TEST_F(StaffWindowTest, TheFormsChooseTheColumnsOfTheWholeStaff) {
  TFMain& main = StartSampleCompany(12);
  main.Action("NForm3")->trigger();
  EXPECT_EQ(main.FormType(), personnel::kFormContract);
  ASSERT_FALSE(main.Columns().empty());
  // The set of the contracts: the employee's number and names, then the
  // contract's own columns.
  EXPECT_EQ(main.Columns()[0].tag, kStaffFieldNumber);
  bool contract = false;
  for (const auto& column : main.Columns())
    contract = contract || column.tableId == kTableContracts;
  EXPECT_TRUE(contract);
  EXPECT_EQ(Ids().size(), 11u);
  main.Action("NForm1")->trigger();
  for (const auto& column : main.Columns()) EXPECT_EQ(column.tableId, kTableStaff);
}

TEST_F(StaffWindowTest, ARefusedLoginWritesNothing) {
  // Unset first year of absences: the start would store this year.
  WriteSampleCompanyWith([](SystemSettings& s) { s.SetLeaveYear(0); });
  CurrentStaffSettings().passwordAccess = 1;
  ASSERT_TRUE(SaveStaffSettings());
  const auto before = FolderNames(dir.path());
  const auto system = ReadFileBytes(dir / "System.cfg");

  EXPECT_FALSE(StartAsTheProgram());  // the login dialog was cancelled
  ASSERT_NE(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);
  EXPECT_FALSE(window_->StartUpCompleted());
  window_.reset();
  CloseAllTables();
  EXPECT_EQ(FolderNames(dir.path()), before);
  EXPECT_EQ(ReadFileBytes(dir / "System.cfg"), system);
}

// A damaged table file, started as the program starts (the message boxes run
// the event loop, as real ones do): the start-up warning and the question
// about the file come first, and nothing else is said on either answer; on
// "No" the file stays as it is.  The start's upkeep writes each of these
// tables.
TEST_F(StaffWindowTest, ADamagedTableIsAskedForBeforeTheStartWritesIt) {
  // A box's loop takes what is due meanwhile; the deliveries already
  // under way wait for the box to close, as they do in the program.
  presenter.WhileMessageShown([] {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  });
  struct Case {
    const char* file;
    bool fieldList;  // a record's field list, else a stray byte at the end
  };
  const Case cases[] = {
      {"Staff.dat", true},     {"Staff.dat", false},  {"Payments.dat", false},
      {"SmallDoc.dat", false}, {"Contract.dat", true},
  };
  for (const Case& c : cases) {
    for (const int answer : {IDNO, IDYES}) {
      SCOPED_TRACE(std::string(c.file) + (c.fieldList ? " field list" : " stray byte") +
                   (answer == IDYES ? ", yes" : ", no"));
      for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        std::filesystem::remove_all(entry.path());
      SampleCompanyOptions options;
      options.employees = 4;
      ASSERT_TRUE(WriteSampleCompany(options));
      {
        // An employee without his contract kind: the start's upkeep sets it.
        TableDataContainer staff;
        ASSERT_TRUE(staff.Open(dir / "Staff.dat"));
        RecordBuffer record{};
        ASSERT_TRUE(staff.ReadRecordAt(1, record));
        const std::size_t length =
            SetField(record, kStaffFieldContractKind, nullptr, 0, kRecordBufferSize);
        ASSERT_TRUE(staff.ReplaceRecordAt(1, record, length, false));
        ASSERT_TRUE(staff.Save());
      }
      std::vector<std::uint8_t> damaged;
      if (c.fieldList) {
        damaged = DamageRecordFieldList(dir / c.file, 1);
      } else {
        damaged = ReadFileBytes(dir / c.file);
        damaged.push_back(0x1A);
        ASSERT_TRUE(WriteWholeFile(dir / c.file, damaged));
      }
      presenter.Clear();
      presenter.AnswerMessage(IDOK);
      presenter.AnswerMessage(answer);
      ASSERT_TRUE(StartAsTheProgram());
      const auto texts = presenter.MessageTexts();
      ASSERT_EQ(texts.size(), answer == IDYES ? 3u : 2u)
          << cp1251::ToUtf8(texts.back()) << " (" << texts.size() << ")";
      EXPECT_NE(texts[0].find("открити грешки"_cp.view()), std::string::npos) << texts[0];
      EXPECT_NE(texts[1].find(c.file), std::string::npos) << texts[1];
      if (answer == IDNO) {
        EXPECT_EQ(ReadFileBytes(dir / c.file), damaged);
      }
      EXPECT_TRUE(window_->StartUpCompleted());
      window_->FormClose();
      window_.reset();
      CloseAllTables();
    }
  }
}

TEST_F(StaffWindowTest, TheStartCompletesAfterTheLogin) {
  WriteSampleCompanyWith([](SystemSettings& s) { s.SetLeaveYear(0); });
  CurrentStaffSettings().passwordAccess = 1;
  ASSERT_TRUE(SaveStaffSettings());
  presenter.AnswerForm([](QDialog& form) {
    FillControl(&form, "EUser", "PELKO");
    FillControl(&form, "EPassword", "5903");
    ClickControl(&form, "BOk");
  });
  ASSERT_TRUE(StartAsTheProgram());
  EXPECT_TRUE(window_->StartUpCompleted());
  EXPECT_NE(ReadSystemSettingsFile(dir / "System.cfg")->LeaveYear(), 0);
}

// The users are shared: Salaries' password access also asks for the login.
TEST_F(StaffWindowTest, SalariesPasswordAccessAlsoAsksForTheLogin) {
  struct Case {
    std::uint8_t staff, salaries;
    bool asked;
  };
  for (const Case c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 1, true}}) {
    SCOPED_TRACE(int(c.staff) * 10 + c.salaries);
    presenter.Clear();
    SetDefaultSalariesConfig();
    CurrentSalariesConfig().passwordAccess = c.salaries;
    ASSERT_TRUE(SaveSalariesConfig());
    CurrentStaffSettings().passwordAccess = c.staff;
    EXPECT_EQ(personnel::LoginAtStart(nullptr), !c.asked);  // a dialog is cancelled
    EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form) != nullptr, c.asked);
  }
  SetDefaultSalariesConfig();
}

TEST_F(StaffWindowTest, AFailedWriteIsToldWithItsFileAndOperation) {
  StartSampleCompany(12);
  presenter.Clear();
  ASSERT_TRUE(PostTableError(kTableEmployers, 1, kFailedUpdate));
  ASSERT_TRUE(PostTableError(kTableEmployers, 1, kFailedUpdate));  // told once
  Pump();
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  const std::string text = presenter.MessageTexts()[0];
  EXPECT_NE(text.find("Employer.dat"), std::string::npos) << text;
  EXPECT_NE(text.find("промяна на запис"_cp.view()), std::string::npos);
}

TEST_F(StaffWindowTest, AMissingSystemFileAsksForTheCurrentMonth) {
  SampleCompanyOptions options;
  ASSERT_TRUE(WriteSampleCompany(options));
  std::filesystem::remove(dir / "System.cfg");
  ASSERT_TRUE(StartAsTheProgram());
  const auto texts = presenter.MessageTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts[0].find("Моля, задайте текущ месец"_cp.view()), std::string::npos);
}

TEST_F(StaffWindowTest, UnfinishedCommandsSaySo) {
  TFMain& main = StartSampleCompany(12);
  presenter.Clear();
  // The old holiday days are an item kept hidden; were it shown, it says so.
  main.Action("NOldHolidayDays")->setEnabled(true);
  main.Action("NOldHolidayDays")->trigger();
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0], "Командата още не е налична."_cp.view());
}

TEST_F(StaffWindowTest, StartingSalariesClosesStaffFirst) {
  TFMain& main = StartSampleCompany(12);
  // Without Salaries beside it Staff stays.
  presenter.Clear();
  main.Action("CmStartSalaries")->trigger();
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_NE(presenter.MessageTexts()[0].find("Липсващ файл"_cp.view()), std::string::npos);
  EXPECT_TRUE(main.isVisible());

  // A stand-in Salaries says through a pipe that it was started.  The test
  // holds the pipe's reading end before the start, so the stand-in never
  // waits for it, and it lets go of the test's output at once.
  ASSERT_EQ(::mkfifo((dir / "started").c_str(), 0600), 0);
  const int pipe = ::open((dir / "started").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(pipe, 0);
  WriteFileText(dir / "Salaries",
                "#!/bin/sh\nexec >/dev/null 2>&1 </dev/null\n"
                "echo started > \"$(dirname \"$0\")/started\"\n");
  std::filesystem::permissions(dir / "Salaries", std::filesystem::perms::owner_all);
  ASSERT_EQ(CreateInstanceMutex(), InstanceLock::Acquired);
  main.Action("CmStartSalaries")->trigger();
  EXPECT_TRUE(main.StartSalariesRequested());
  EXPECT_FALSE(InstanceMutexHeld());
  pollfd ready{pipe, POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 20000), 1);  // the stand-in has written
  std::array<char, 16> word{};
  const ssize_t n = ::read(pipe, word.data(), word.size() - 1);
  ::close(pipe);
  EXPECT_EQ(std::string(word.data(), n > 0 ? std::size_t(n) : 0), "started\n");
  // Closed in order: the settings saved, the tables closed.
  EXPECT_EQ(std::filesystem::file_size(dir / "Staff.cfg"), 605u);
  EXPECT_EQ(FindTable(kTableStaff), nullptr);
}

// The start-up loads the leave files and starts the absence worker on its
// first pass; the sample's leave data are as the program computes them, so
// the pass writes nothing.  The close stops the worker and frees the files.
TEST_F(StaffWindowTest, TheLeaveDataAreLoadedAndTheWorkerRunsFromTheStart) {
  std::atomic<int> steps{0};
  SetAbsenceWorkerStepHook([&steps](int, std::uint32_t) { ++steps; });
  SampleCompanyOptions options;
  options.employees = 12;
  ASSERT_TRUE(WriteSampleCompany(options));
  const auto absDays = ReadFileBytes(dir / "AbsDays.dat");
  ASSERT_TRUE(StartAsTheProgram());
  WaitForAbsenceSweep();
  EXPECT_EQ(steps, TableRecordCount(kTableStaff));
  EXPECT_EQ(ReadFileBytes(dir / "AbsDays.dat"), absDays);
  EXPECT_GT(TableRecordCount(kTableAbsenceDays), 0);

  EXPECT_TRUE(IsAccumulatingKind(12000));
  EXPECT_TRUE(IsIndividualDueDaysKind(12000));
  EXPECT_EQ(StaffDueDaysCount(), 2 * 12);
  StaffDueDaysEntry due;
  ASSERT_TRUE(FindStaffDueDays(3, 12000, 2024, due));
  EXPECT_EQ(due.dueDays, 20);

  window_->FormClose();
  SetAbsenceWorkerStepHook({});
  EXPECT_FALSE(StaffDueDaysExist());
  EXPECT_FALSE(OldYearsRestsExist());
  StartAbsenceSweep();
  EXPECT_FALSE(IsAbsenceSweepRunning());  // no worker after the close
}

// ---- the start after a month close or a restore cut off --------------------------------

// A copy of the crash copy, made the program folder.
fs::path UseCopyAsProgramFolder(const fs::path& copy, const fs::path& work) {
  const fs::path folder = work / ("run-" + copy.filename().string());
  CopyFolder(copy, folder);
  SetProgramFolder(folder);
  return folder;
}

TEST_F(StaffWindowTest, AMonthCloseCutOffAtAnyStepIsLeftToSalariesWithNothingWritten) {
  ASSERT_TRUE(WriteSampleWithPayslips(3, 2025));
  TempDir work;
  const auto copies = CopyAtEachStepOfClose(3, 2025, work / "crash", {});
  int refused = 0, tidied = 0;
  for (const fs::path& copy : copies) {
    SCOPED_TRACE(copy.filename().string());
    const fs::path folder = UseCopyAsProgramFolder(copy, work.path());
    const UnfinishedMonthClose cutOff = FindUnfinishedMonthClose();
    const auto before = FolderSnapshot(folder);
    presenter.Clear();
    const bool started = StartAsTheProgram();
    if (cutOff.found && !cutOff.stored) {
      // Told what is unfinished and which program finishes it; the program
      // ends with the files as they were.
      ++refused;
      EXPECT_FALSE(started);
      EXPECT_TRUE(window_->StartRefused());
      ASSERT_EQ(presenter.MessageTexts().size(), 1u);
      const std::string text = presenter.MessageTexts()[0];
      EXPECT_NE(text.find("Приключването на месец 03.2025 г. не е завършило."_cp.view()),
                std::string::npos);
      EXPECT_NE(text.find("\"Заплати\""_cp.view()), std::string::npos);
      window_->FormClose();
      window_.reset();
      EXPECT_EQ(Differences(before, FolderSnapshot(folder)), std::vector<std::string>{});
    } else {
      // Cut off before its files took their places, or after the new month
      // was stored (its journal goes): the data are whole.
      EXPECT_TRUE(started);
      EXPECT_TRUE(window_->StartUpCompleted());
      EXPECT_TRUE(presenter.MessageTexts().empty());
      EXPECT_FALSE(FindUnfinishedMonthClose().found);
      EXPECT_EQ(ToCp1251(window_->MonthLabel()->text()),
                cutOff.stored ? "Април 2025 г."_cp.view() : "Март 2025 г."_cp.view());
      tidied += cutOff.stored ? 1 : 0;
      window_->FormClose();
      window_.reset();
    }
    CloseAllTables();
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(tidied, 0);
  SetProgramFolder(dir.path());
}

TEST_F(StaffWindowTest, ABackupSetLeftAsideIsPutBackAtTheStartUnlessABackupIsAtWork) {
  SampleCompanyOptions options;
  ASSERT_TRUE(WriteSampleCompany(options));
  StartWithABackupSetAside(
      dir.path(),
      [&] {
        presenter.Clear();
        EXPECT_TRUE(StartAsTheProgram());
        return presenter.MessageTexts();
      },
      [&] {
        window_->FormClose();
        window_.reset();
        CloseAllTables();
      });
}

TEST_F(StaffWindowTest, ARestoreCutOffAtAnyStepIsPutBackAtTheStart) {
  SampleCompanyOptions options;
  ASSERT_TRUE(WriteSampleCompany(options));
  // The backup of a smaller company, to be restored over this one.
  TempDir work;
  {
    fs::create_directories(work / "other");
    SetProgramFolder(work / "other");
    options.employees = 3;
    ASSERT_TRUE(WriteSampleCompany(options));
    SetProgramFolder(dir.path());
  }
  const std::string otherStaff = ReadFileText(work / "other/Staff.dat");
  const std::string otherSalData = ReadFileText(work / "other/SalData.dat");
  const fs::path scratch = dir / std::string(kZipScratchFolder);
  fs::create_directories(scratch);
  MakeArchive(scratch / "Data.zip", {{"Staff.dat", otherStaff}, {"SalData.dat", otherSalData}});
  CopyFolder(dir.path(), work / "before");
  // The employees of a company's files.
  const auto employees = [](const fs::path& folder) {
    TableDataContainer staff, salData;
    EXPECT_TRUE(staff.Open(folder / "Staff.dat"));
    EXPECT_TRUE(salData.Open(folder / "SalData.dat"));
    return std::pair(staff.GetRecordCount(), salData.GetRecordCount());
  };
  const auto before = employees(dir.path());
  ASSERT_NE(before, employees(work / "other"));

  std::vector<fs::path> copies = CopyAtEachStep(
      work / "crash",
      [&] {
        const fs::path journal = dir / std::string(kRestoreJournal);
        return std::string(fs::exists(journal) ? "J" : "-") +
               (fs::exists(journal / "manifest") ? "M" : "-") + ReadFileText(dir / "Staff.dat");
      },
      [&] { ASSERT_TRUE(RestoreArchives(dir.path(), scratch).ok); });
  EXPECT_EQ(ReadFileText(dir / "Staff.dat"), otherStaff);
  // Cut off once its files had taken their places.
  {
    const fs::path swapped = work / "crash/swapped";
    CopyFolder(work / "before", swapped);
    FileSwap swap(swapped, std::string(kRestoreJournal));
    ASSERT_TRUE(swap.Begin());
    ASSERT_TRUE(swap.StageCopy("Staff.dat", work / "other/Staff.dat"));
    ASSERT_TRUE(swap.StageCopy("SalData.dat", work / "other/SalData.dat"));
    ASSERT_TRUE(swap.Commit());
    copies.push_back(swapped);
  }

  int putBack = 0;
  for (const fs::path& copy : copies) {
    SCOPED_TRACE(copy.filename().string());
    const fs::path folder = UseCopyAsProgramFolder(copy, work.path());
    const bool pending = FileSwap::Pending(folder, kRestoreJournal);
    presenter.Clear();
    EXPECT_TRUE(StartAsTheProgram());
    if (pending) {
      ++putBack;
      ASSERT_FALSE(presenter.MessageTexts().empty());
      EXPECT_NE(presenter.MessageTexts()[0].find("Разархивирането не е завършило."_cp.view()),
                std::string::npos);
    }
    // Whole, as before the restore, and no journal left to put back later.
    EXPECT_FALSE(FileSwap::Pending(folder, kRestoreJournal));
    window_->FormClose();
    window_.reset();
    CloseAllTables();
    EXPECT_EQ(employees(folder), before);
  }
  EXPECT_GT(putBack, 0);
  SetProgramFolder(dir.path());
}

// ---- the month another program stores --------------------------------------------

class StaffFollowsSystemFileTest : public StaffWindowTest {
 protected:
  void StoreAsTheOtherProgram(const std::vector<std::string>& change) {
    ASSERT_TRUE(StoreSettingsAsTheOtherProgram(dir.path(), change));
  }
  // The main window's timer fires once.
  void TimerFires() {
    auto* timer = window_->findChild<QTimer*>("SettingsTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->intervalAsDuration(), kSettingsCheckInterval);
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    Pump();
  }
  std::string MonthLabel() const { return ToCp1251(window_->MonthLabel()->text()); }
};

TEST_F(StaffFollowsSystemFileTest, TheMonthLabelShowsTheMonthTheOtherProgramStored) {
  StartSampleCompany(12);
  ASSERT_EQ(MonthLabel(), "Март 2025 г."_cp.view());

  StoreAsTheOtherProgram({"month", "4", "2025"});
  TimerFires();
  EXPECT_EQ(MonthLabel(), "Април 2025 г."_cp.view());
  EXPECT_EQ(GetSystemSettings().CurrentMonth(), 4);

  // The program becomes active again after the user worked in the other.
  StoreAsTheOtherProgram({"month", "5", "2025"});
  ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "applicationStateChanged",
                                        Q_ARG(Qt::ApplicationState, Qt::ApplicationActive)));
  Pump();
  EXPECT_EQ(MonthLabel(), "Май 2025 г."_cp.view());
}

// A last name the payroll program stores in Staff.dat is on show after the
// next look of the timer.
TEST_F(StaffFollowsSystemFileTest, TheGridShowsWhatTheOtherProgramStoredAtTheNextLook) {
  StartSampleCompany(12);
  const int col = ColumnOf(kStaffFieldLastName);
  ASSERT_GT(col, 0);
  const std::string name = "Петрова"_cp;
  ASSERT_NE(window_->Grid()->Cell(col, RowOf(1)), name);
  ChildProcess other({DataWriterProgram().string(), "table", dir.path().string(), "set", "1",
                      std::to_string(kStaffFieldLastName.Number()), name});
  ASSERT_EQ(other.ReadLine(), "ok");
  ASSERT_EQ(other.Wait(), 0);

  TimerFires();
  EXPECT_EQ(window_->Grid()->Cell(col, RowOf(1)), name);
}

// The grid printed right after another program's store is the grid as the
// files hold it, and the tree and the grid keep what the user chose in them:
// the order he sorted by and the row of his record, and on the employers'
// node the employer he chose, whose editor "Редактиране" opens.
TEST_F(StaffFollowsSystemFileTest, ThePrintAfterAnotherProgramsStoreShowsItAndTheChosenRowStays) {
  StartSampleCompany(12);
  personnel::InstallRecordForms();
  const int col = ColumnOf(kStaffFieldLastName);
  ASSERT_GT(col, 0);
  // Sorted by the last name, descending, on the fifth employee.
  window_->SGSingleTableMouseDown(col, 0, Qt::LeftButton);
  window_->SGSingleTableMouseDown(col, 0, Qt::LeftButton);
  SelectRow(5);
  // The names in the grid's order, but the one the other program changes.
  const auto names = [&] {
    std::vector<std::string> texts;
    for (int row = 1; row < window_->Grid()->RowCount(); ++row)
      if (row != RowOf(1)) texts.push_back(window_->Grid()->Cell(col, row));
    return texts;
  };
  const std::vector<std::string> order = names();
  const std::string name = "Зографова"_cp;
  ASSERT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Staff.dat", 1,
                                        kStaffFieldLastName.Number(), name));
  window_->Action("NPrintTable")->trigger();
  const std::string job = ReadFileText(GetProgramFolder() / "Report.stf");
  EXPECT_NE(job.find(name), std::string::npos);
  EXPECT_EQ(window_->Grid()->Cell(col, RowOf(1)), name);
  EXPECT_EQ(window_->Grid()->Row(), RowOf(5));
  EXPECT_EQ(window_->LastSortColumn(), col);
  EXPECT_EQ(names(), order);
  Pump();

  // The employers' node, its first employer chosen; another program changes
  // the employer.
  Select("Работодатели"_cp);
  Pump();
  ASSERT_GT(window_->Grid()->RowCount(), 1);
  window_->Grid()->SetRow(1);
  const auto rowId = [this] {
    const StringGrid& grid = *window_->Grid();
    return std::uint32_t(ParseInt64(grid.Cell(grid.ColCount() - 1, grid.Row())).value_or(0));
  };
  const std::uint32_t employer = rowId();
  ASSERT_NE(employer, 0u);
  ASSERT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Employer.dat", employer,
                                        /*the phone*/ 40, "029876543"));
  std::string opened, phone;
  presenter.AnswerForm([&](QDialog& form) {
    opened = form.objectName().toStdString();
    phone = ControlTextOf(&form, "EPhone");
    form.reject();
  });
  window_->Action("NEdit")->trigger();
  Pump();
  EXPECT_EQ(opened, "FEmployer");
  EXPECT_EQ(phone, "029876543");
  EXPECT_EQ(window_->Tree()->currentItem(), Node("Работодатели"_cp));
  EXPECT_EQ(rowId(), employer);
}

// Another copy adds a user while this copy's users dialog is open, and this
// copy's user adds the same name and password: the add is refused and told,
// and the list shows the users as the file holds them, the other copy's
// among them, without being opened again.
TEST_F(StaffFollowsSystemFileTest, AUsersListWhoseAddWasRefusedShowsTheUsersTheFileHolds) {
  StartSampleCompany(12);
  const auto names = [](QDialog& form) {
    std::vector<std::string> texts;
    auto* grid = form.findChild<StringGrid*>("SGUsers");
    for (int row = 1; grid && row < grid->RowCount(); ++row)
      if (!grid->Cell(2, row).empty()) texts.push_back(grid->Cell(2, row));
    return texts;
  };
  std::vector<std::string> before, after;
  presenter.AnswerForm([&](QDialog& form) {
    form.hide();
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    before = names(form);
    // The other copy's add comes as this copy writes its own.
    const OtherChangeAtWrite other(dir / "Users.dat", [&] {
      EXPECT_TRUE(AddRecordAsTheOtherProgram(
          dir.path(), "Users.dat", 7,
          {{kUserFieldName.Number(), "Ivo"},
           {kUserFieldNameCopy.Number(), "Ivo"},
           {kUserFieldPassword.Number(), HashPassword("iiii")},
           {kUserFieldGroup.Number(), std::string(kGroupOperator)}}));
    });
    ASSERT_TRUE(other.Held());
    presenter.AnswerForm([](QDialog& editor) {
      FillControl(&editor, "EUser", "Ivo");
      FillControl(&editor, "EPassword", "iiii");
      FillControl(&editor, "EPassword1", "iiii");
      SetControlText(FindControl<QComboBox>(&editor, "CBGroup"), std::string(kGroupOperator));
      ClickControl(&editor, "BOk");
    });
    ClickControl(&form, "BNew");
    EXPECT_TRUE(other.Made());
    after = names(form);
    form.reject();
  });
  Choose("NUsers");
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{"Вече има потребител със същото име и парола."_cp});
  before.push_back("Ivo");
  EXPECT_EQ(after, before);
}

TEST_F(StaffFollowsSystemFileTest, TheArchiveDialogProposesTheFolderOfTheStoredMonth) {
  StartSampleCompany(12);
  StoreAsTheOtherProgram({"month", "4", "2025"});
  // Chosen at once, before any look of the timer.
  std::string proposed;
  presenter.AnswerForm([&proposed](QDialog& form) {
    auto* targets = form.findChild<QComboBox*>("CmbZipDirectory");
    ASSERT_NE(targets, nullptr);
    proposed = ToCp1251(targets->itemText(targets->count() - 1));
  });
  Choose("NZip");
  EXPECT_EQ(proposed, (dir / "ZipFiles/2025_04").string());
  EXPECT_EQ(MonthLabel(), "Април 2025 г."_cp.view());
}

TEST_F(StaffFollowsSystemFileTest, ABlockTakenWithoutANewMonthKeepsTheProgramsMarker) {
  // A file whose marker is not set: the program sets it in its own block.
  WriteSampleCompanyWith([](SystemSettings& s) { s.SetMarker(0); });
  ASSERT_TRUE(StartAsTheProgram());
  const std::string month = MonthLabel();
  Select("Номенклатури/Видове отсъствия"_cp);
  ASSERT_EQ(window_->Tag(), kTablePaymentKinds);
  ASSERT_TRUE(Enabled("CmVisibleCols"));

  StoreAsTheOtherProgram({"leave-year", "2023"});
  TimerFires();
  EXPECT_EQ(GetSystemSettings().LeaveYear(), 2023);
  EXPECT_EQ(GetSystemSettings().Marker(), 1);
  EXPECT_EQ(MonthLabel(), month);
  Select("Персонал"_cp);
  Select("Номенклатури/Видове отсъствия"_cp);
  EXPECT_TRUE(Enabled("CmVisibleCols"));
}

TEST_F(StaffFollowsSystemFileTest, AnOpenDialogKeepsTheMonthItWasOpenedIn) {
  StartSampleCompany(12);
  presenter.AnswerForm([this](QDialog& form) {
    // Modal, as the program shows it.
    form.hide();
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    StoreAsTheOtherProgram({"month", "4", "2025"});
    TimerFires();
    EXPECT_EQ(GetSystemSettings().CurrentMonth(), 3);
    // OK on the month shown stores no month of its own.
    ClickControl(&form, "BtnOk");
  });
  Choose("NSetMonth");
  EXPECT_TRUE(presenter.MessageTexts().empty());
  EXPECT_EQ(ReadSystemSettingsFile(dir / "System.cfg")->CurrentMonth(), 4);
  EXPECT_EQ(MonthLabel(), "Април 2025 г."_cp.view());
}

// ---- what another copy of the program changes ---------------------------------------

// The paid leave the employee's AbsDays.dat entry of 2025 books: the days
// taken from the year and from the carry.
int BookedLeaveDays(std::uint32_t employee) {
  RecordBuffer record{};
  if (!TableReadRecord(kTableAbsenceDays, employee, record)) return -1;
  std::array<LeaveDaysEntry, kMaxLeaveDaysEntries> entries{};
  const int count = ReadLeaveDaysEntries(entries, record);
  for (int i = 0; i < count; ++i)
    if (entries[std::size_t(i)].kind == 12000 && entries[std::size_t(i)].year == 2025)
      return entries[std::size_t(i)].used + entries[std::size_t(i)].usedFromCarry;
  return -1;
}

// The working days an absence of those dates shows in its form, opened now.
std::string LeaveDaysShown(std::uint32_t employee, const char* first, const char* last) {
  AbsenceItem absence{};
  std::vector<AbsenceItem> list;
  personnel::TFFillAbsence form(nullptr, absence, list, employee);
  FillControl(&form, "EFromDate", first);
  FillControl(&form, "EToDate", last);
  return ControlTextOf(&form, "LblWorkDays");
}

// Another copy of the program on the same data folder marks days of an
// employee's paid leave (10-14 March 2025) off in the work calendar.  At
// this copy's next look the calendar is taken up and its sweep books the
// leave by it; an absence form opened before the next look counts its days
// by it too.
TEST_F(StaffFollowsSystemFileTest, AWorkCalendarAnotherCopyChangedCountsTheLeaveDays) {
  StartSampleCompany(12);
  WaitForAbsenceSweep();
  ASSERT_EQ(BookedLeaveDays(3), 5);
  ASSERT_EQ(LeaveDaysShown(3, "10.03.2025", "14.03.2025"), "5  работни дни"_cp.view());

  ASSERT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Calendar.dat", 2025 * 256 + 3, 211, "1"));
  TimerFires();
  WaitForAbsenceSweep();
  EXPECT_EQ(BookedLeaveDays(3), 4);

  ASSERT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Calendar.dat", 2025 * 256 + 3, 212, "1"));
  EXPECT_EQ(LeaveDaysShown(3, "10.03.2025", "14.03.2025"), "3  работни дни"_cp.view());
}

// Another copy stores an employee's rests of the old years, or his due days
// of a year: this copy's leave screens have them after its next look.
TEST_F(StaffFollowsSystemFileTest, TheLeaveFilesAnotherCopyChangedAreTakenUpAtTheNextLook) {
  StartSampleCompany(12);
  OldYearsRest rest{1, 12000, 2024, 7, 3, 0, 0};
  std::array<std::uint8_t, kOldYearsRestSize> restBytes{};
  StoreOldYearsRest(rest, restBytes);
  StaffDueDaysEntry due{1, 12000, 2025, 31, 0, 0, 0};
  std::array<std::uint8_t, kStaffDueDaysEntrySize> dueBytes{};
  StoreStaffDueDaysEntry(due, dueBytes);
  const struct {
    const char* file;
    std::span<const std::uint8_t> item;
    std::size_t key;
    std::function<bool()> taken;
  } files[] = {
      {"OldYearsRests.bin", restBytes, 6,
       [&] {
         OldYearsRest found;
         return FindOldYearsRest(1, 12000, found) && found == rest;
       }},
      {"StaffDueDays.bin", dueBytes, 8,
       [&] {
         StaffDueDaysEntry found;
         return FindStaffDueDays(1, 12000, 2025, found) && found == due;
       }},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    ASSERT_FALSE(f.taken());
    std::string hex;
    for (const std::uint8_t b : f.item) hex += StrPrintf("%02x", b);
    ChildProcess other({DataWriterProgram().string(), "item", (dir / f.file).string(),
                        std::to_string(f.item.size()), std::to_string(f.key), hex});
    ASSERT_EQ(other.ReadLine(), "ready");
    ASSERT_TRUE(other.Send("go"));
    ASSERT_EQ(other.ReadLine(), "ok");
    ASSERT_EQ(other.Wait(), 0);
    TimerFires();
    EXPECT_TRUE(f.taken());
  }
}

// Another copy of the program stores the login switch and both leave-limit
// checks in Staff.cfg (its file put in place through the data writer),
// before or after this copy stores a choice of its own as its forms do,
// with or without a look of this copy between: this copy's saves and its end
// keep the other copy's fields and its own, and a look takes the other
// copy's up.
class StaffSettingsOfAnotherCopyTest : public StaffFollowsSystemFileTest,
                                       public ::testing::WithParamInterface<std::pair<bool, bool>> {
 protected:
  static StaffSettings Filed() {
    std::array<std::uint8_t, StaffSettings::kSize> bytes{};
    EXPECT_EQ(ReadFilePrefix(GetStaffSettingsPath(), bytes), bytes.size());
    return DecodeStaffSettings(bytes);
  }
  static void OtherCopyStores() {
    StaffSettings other = Filed();
    other.passwordAccess = 1;
    // Both checks turned over.
    other.absenceControl ^= StaffSettings::kPaidLeaveLimit | StaffSettings::kOtherLeaveLimit;
    std::string hex;
    for (const std::uint8_t b : EncodeStaffSettings(other)) hex += StrPrintf("%02x", b);
    ChildProcess put({DataWriterProgram().string(), "put", GetStaffSettingsPath().string(), hex});
    ASSERT_EQ(put.ReadLine(), "ok");
    ASSERT_EQ(put.Wait(), 0);
  }
};

TEST_P(StaffSettingsOfAnotherCopyTest, SurviveThisCopysSavesAndItsEnd) {
  const auto [otherFirst, look] = GetParam();
  StartSampleCompany(12);
  ASSERT_TRUE(SaveStaffSettings());
  // The sample checks the paid leave only, without a login.
  ASSERT_EQ(Filed().passwordAccess, 0);
  ASSERT_EQ(Filed().absenceControl, StaffSettings::kPaidLeaveLimit);
  if (otherFirst) OtherCopyStores();
  if (look) TimerFires();
  // A form remembers the card page it showed last.
  CurrentStaffSettings().lastCardPage = 4;
  ASSERT_TRUE(SaveStaffSettings());
  if (!otherFirst) OtherCopyStores();
  if (look) {
    TimerFires();
    EXPECT_EQ(CurrentStaffSettings().passwordAccess, 1);
    EXPECT_FALSE(CurrentLeaveLimitChecks().paidLeave);
    EXPECT_TRUE(CurrentLeaveLimitChecks().otherLeave);
  }
  window_->FormClose();
  const StaffSettings filed = Filed();
  EXPECT_EQ(filed.passwordAccess, 1);
  EXPECT_EQ(filed.absenceControl, StaffSettings::kOtherLeaveLimit);
  EXPECT_EQ(filed.lastCardPage, 4);
}

// Another copy of the program switches the login on in Staff.cfg while this
// copy's users dialog is open; this copy takes it up, its user leaves with
// "Изход" without touching the switch, and the copy ends: the login stays on.
TEST_F(StaffSettingsOfAnotherCopyTest, TheLoginAnotherCopySwitchedOnSurvivesTheUsersDialog) {
  StartSampleCompany(12);
  ASSERT_TRUE(SaveStaffSettings());
  ASSERT_EQ(Filed().passwordAccess, 0);
  {
    TFUsers form(window_.get(), CurrentStaffSettings().passwordAccess);
    form.show();
    OtherCopyStores();
    TimerFires();
    ASSERT_EQ(CurrentStaffSettings().passwordAccess, 1);
    ClickControl(&form, "BClose");
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  window_->FormClose();
  EXPECT_EQ(Filed().passwordAccess, 1);
  EXPECT_EQ(Filed().absenceControl, StaffSettings::kOtherLeaveLimit);
}

// Another copy stores its font in PrnSet.cfg: the next look takes it up, so
// the printer dialog and the printouts offer what the file holds.
TEST_F(StaffFollowsSystemFileTest, ThePrinterSettingsAnotherCopyStoredAreTakenUpAtTheNextLook) {
  StartSampleCompany(12);
  PrinterSettings other = CurrentPrinterSettings();
  ASSERT_NE(other.fontSize, 120);
  other.fontSize = 120;
  std::string hex;
  for (const std::uint8_t b : EncodePrinterSettings(other)) hex += StrPrintf("%02x", b);
  ChildProcess put({DataWriterProgram().string(), "put", GetPrinterSettingsPath().string(), hex});
  ASSERT_EQ(put.ReadLine(), "ok");
  ASSERT_EQ(put.Wait(), 0);
  TimerFires();
  EXPECT_EQ(CurrentPrinterSettings().fontSize, 120);
}

INSTANTIATE_TEST_SUITE_P(Orders, StaffSettingsOfAnotherCopyTest,
                         ::testing::Values(std::pair{true, false}, std::pair{true, true},
                                           std::pair{false, false}, std::pair{false, true}),
                         [](const auto& info) {
                           return std::string(info.param.first ? "OtherFirst" : "ThisFirst") +
                                  (info.param.second ? "WithALook" : "WithoutALook");
                         });

// Every piece of data the program keeps from a file of the data folder is
// held by a holder of the register, with its row; every row of the
// program's pieces has its holder, and its keeper is registered.
TEST_F(StaffWindowTest, EveryPieceOfDataTheProgramKeepsIsInTheRegister) {
  StartSampleCompany(12);
  EXPECT_EQ(UnlistedKeepers(), std::vector<std::string>{});
  const std::vector<std::string> keepers = RegisteredKeepers();
  const std::vector<std::string> holders = KeptPieceHolders();
  for (const KeptDataRow& row : KeptDataRows()) {
    if ((row.keptBy & kKeptByStaff) == 0) continue;
    EXPECT_NE(std::find(holders.begin(), holders.end(), row.name), holders.end()) << row.name;
    EXPECT_NE(std::find(keepers.begin(), keepers.end(), row.name), keepers.end()) << row.name;
  }
  for (const std::string& holder : holders)
    EXPECT_NE(FindKeptDataRow(holder), nullptr) << holder;
}

// A restore or a month close that Salaries is making is left to it: Staff
// says so and does not start.
TEST_F(StaffWindowTest, ARestoreOrACloseTheOtherProgramIsMakingIsLeftToIt) {
  SampleCompanyOptions options;
  ASSERT_TRUE(WriteSampleCompany(options));
  StartWhileAnotherProgramWorks(dir.path(), [&] {
    presenter.Clear();
    EXPECT_FALSE(StartAsTheProgram());
    EXPECT_TRUE(window_->StartRefused());
    window_->FormClose();
    window_.reset();
    return presenter.MessageTexts();
  });
}

}  // namespace

// ---- a data folder that cannot be written ------------------------------------

namespace {

// On a data folder the user may not write, every command whose form writes
// opens it with the line saying so, and an editor's OK (its default button)
// is disabled.
TEST_F(StaffWindowTest, OnDataThatCannotBeWrittenEveryFormThatWritesSaysSo) {
  StartSampleCompany(6);
  Select("Персонал"_cp);
  SelectRow(1);
  SetReadOnlyFolder(dir.path(), EACCES);
  struct Case {
    const char* command;
    const char* form;
    bool editor;
  };
  const Case cases[] = {
      {"NAbs", "FAbsences", false},         {"NHolidayDays", "FHolidayDays", false},
      {"NDueDays", "FEditDueDays", false},  {"NOldYears", "FOldYearsDays", false},
      {"NCalendar", "FCalendar", false},    {"NStaffCalendars", "FEmployeeCalendar", false},
      {"NUsers", "FUsers", false},          {"NFillTemplate", "FFillTemplate", true},
      {"NNotice", "FNotice", true},         {"NEditByList", "FEditByList", true},
      {"NGroupOperations", "FGrpOpr", true}, {"NUpdateData", "FUpdateData", true},
      {"NUserSort", "FUserSort", true},     {"NSetMonth", "FMonth", true},
      {"NAbsControl", "FSettings", true},
      {"NFields", "FFields", true},         {"NShtatno", "FShtatno", true},
      {"NPrintConfig", "FPrnCfg", true},    {"NZip", "FZipFiles", true},
  };
  std::string name, line;
  int defaults = 0, enabledDefaults = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    presenter.Clear();
    name.clear();
    line.clear();
    defaults = enabledDefaults = 0;
    int lineWidth = 0, formWidth = 1;
    presenter.AnswerForm([&](QDialog& form) {
      name = form.objectName().toStdString();
      line = DataNotWritableLine(&form);
      for (const QPushButton* button : form.findChildren<QPushButton*>())
        if (button->isDefault()) {
          ++defaults;
          enabledDefaults += button->isEnabled() ? 1 : 0;
        }
      // The line is at the top, across the window, whatever its layout.
      if (QWidget* label = form.findChild<QWidget*>("LblDataNotWritable"); label && form.layout()) {
        form.layout()->activate();
        lineWidth = label->width();
        formWidth = form.width();
      }
    });
    Choose(c.command);
    EXPECT_EQ(name, c.form);
    EXPECT_EQ(line, DataNotWritableText());
    EXPECT_GT(lineWidth, formWidth * 3 / 4);
    if (c.editor) {
      EXPECT_GT(defaults, 0);
      EXPECT_EQ(enabledDefaults, 0);
    }
  }
  // Forms that only read are as usual.
  presenter.Clear();
  line = "?";
  presenter.AnswerForm([&](QDialog& form) { line = DataNotWritableLine(&form); });
  Choose("NSort");
  EXPECT_EQ(line, "");
  // The restore says so at once and asks for no folder.
  presenter.Clear();
  presenter.AnswerFolder(dir.path().string());
  Choose("NUnzip");
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Folder), nullptr);
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_TRUE(presenter.MessageTexts()[0].starts_with(
      "Папката с данните не може да бъде записвана:"_cp.c_str()));
  SetReadOnlyFolder({});
}

// On data that cannot be written, "Директория на WORD..." says so before its
// picker, as a settings dialog does, and the choice is not stored.
TEST_F(StaffWindowTest, OnDataThatCannotBeWrittenTheWordProcessorChoiceSaysSo) {
  StartSampleCompany(6);
  const std::vector<std::uint8_t> settings = ReadFileBytes(dir / "Staff.cfg");
  SetReadOnlyFolder(dir.path(), EACCES);
  presenter.Clear();
  presenter.AnswerOpen((dir / "writer").string());
  Choose("CmWinWord");
  SetReadOnlyFolder({});
  ASSERT_EQ(presenter.shown().size(), 2u);
  EXPECT_EQ(presenter.shown()[0].kind, ScriptedPresenter::Kind::Message);
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{DataNotWritableText()});
  EXPECT_EQ(presenter.shown()[1].kind, ScriptedPresenter::Kind::Open);
  EXPECT_EQ(ReadFileBytes(dir / "Staff.cfg"), settings);
}

}  // namespace
