#include "personnel/records/absences_window.h"

#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "payroll/engine/payslip.h"
#include "payroll/engine/recalc.h"
#include "payroll/sample/sample_fixture.h"
#include "personnel/leave/leave_files.h"
#include "personnel/records/absence_form_fixture.h"
#include "personnel/records/staff_settings.h"
#include "personnel/records/staff_window_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/core/files.h"
#include "shared/records/payments_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "testsupport/child_process.h"
#include "testsupport/failing_opens.h"
#include "testsupport/form_testing.h"
#include "testsupport/laid_out_absences.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"

namespace {

using personnel::TFAbsences;

constexpr std::uint32_t kMain = 7;
constexpr std::uint32_t kSecond = 8;
constexpr std::uint32_t kOther = 9;
constexpr int kPlain = 12070;

class AbsencesWindowTest : public AbsenceFormTest {
 protected:
  AbsencesWindowTest() {
    kinds = {LeaveKind(kPlain)};
    AddEmployee(kMain);
    staff.back().Text(kStaffFieldContractKind, "1").Text(kStaffFieldLinkedRecord, "8");
    staff.back().Text(kStaffFieldWorkedHours, "168");
    AddEmployee(kSecond);
    AddEmployee(kOther);
  }
  ~AbsencesWindowTest() override { FreeStaffIndex(); }
  void Open() {
    Start();
    BuildStaffIndex();
    SetStaffFilter({});
  }
  // Adds an absence of the first kind through the dialog, answering the
  // question of the second contract.
  void Add(TFAbsences& form, const char* first, const char* last, int answer) {
    presenter.AnswerForm([=](QDialog& dialog) {
      FillControl(&dialog, "EFromDate", first);
      FillControl(&dialog, "EToDate", last);
      ClickControl(&dialog, "BtnOk");
    });
    presenter.Clear();
    presenter.AnswerMessage(answer);
    ClickControl(&form, "BtnAdd");
  }
};

TEST_F(AbsencesWindowTest, AnEmployeeWithoutAbsencesShowsOneEmptyRow) {
  Open();
  TFAbsences form(nullptr, kOther);
  form.show();
  EXPECT_EQ(form.Employee(), kOther);
  EXPECT_EQ(form.Grid()->RowCount(), 2);
  EXPECT_EQ(form.Grid()->Cell(1, 1), "");
  EXPECT_EQ(ControlTextOf(&form, "LblStartYear"), "");
  ClickControl(&form, "BtnEdit");
  ClickControl(&form, "BtnDelete");
  EXPECT_TRUE(presenter.shown().empty());
}

TEST_F(AbsencesWindowTest, AnAddIsStoredAndOfferedOnceForTheSecondContract) {
  Open();
  SetAbsences(kSecond, {Absence(kPlain, {20, 6, 2024}, {20, 6, 2024})});
  for (const int answer : {IDNO, IDYES}) {
    SetAbsences(kMain, {});
    TFAbsences form(nullptr, kMain);
    form.show();
    Add(form, "03.06.2024", "05.06.2024", answer);
    ASSERT_EQ(form.List().size(), 1u);
    EXPECT_EQ(form.Grid()->Cell(2, 1), "03.06.2024");
    EXPECT_EQ(form.Grid()->Cell(4, 1), "3");
    EXPECT_EQ(ReadOwnerAbsences(kMain), form.List());
    EXPECT_EQ(TableGetFieldText(kTableStaff, kMain, kStaffFieldWorkedHours), "");
    EXPECT_EQ(presenter.MessageTexts().size(), 1u) << Messages();
    EXPECT_EQ(ReadOwnerAbsences(kSecond).size(), answer == IDYES ? 2u : 1u);
  }
  // An overlap on the second contract leaves it as it was.
  TFAbsences form(nullptr, kMain);
  form.show();
  Add(form, "19.06.2024", "21.06.2024", IDYES);
  EXPECT_EQ(ReadOwnerAbsences(kMain).size(), 2u);
  EXPECT_EQ(ReadOwnerAbsences(kSecond).size(), 2u);
  EXPECT_NE(Messages().find("отсъствия и не може да бъде добавено."_cp.c_str()), std::string::npos);
}

// The payroll program stores a new salary while this program holds the
// employee's record: saving his absences clears his worked hours and keeps
// that salary, in the file and in memory.
TEST_F(AbsencesWindowTest, ASaveKeepsWhatTheOtherProgramStoredInTheEmployeesRecord) {
  staff.front().Text(kStaffFieldSalary, "2000.00");
  Open();
  ChildProcess other({DataWriterProgram().string(), "table", dir.path().string(), "set",
                      std::to_string(kMain), std::to_string(kStaffFieldSalary.Number()),
                      "3333.00"});
  ASSERT_EQ(other.ReadLine(), "ok");
  ASSERT_EQ(other.Wait(), 0);

  const ShownAbsences::Change added{0, std::nullopt, Absence(kPlain, {3, 6, 2024}, {4, 6, 2024})};
  ASSERT_TRUE(personnel::SaveEmployeeAbsences(nullptr, kMain, std::span(&added, 1)));
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "Staff.dat"));
  RecordBuffer stored{};
  ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(kMain), stored));
  EXPECT_EQ(GetFieldText(stored, kStaffFieldSalary), "3333.00");
  EXPECT_EQ(GetFieldText(stored, kStaffFieldWorkedHours), "");
  EXPECT_EQ(TableGetFieldText(kTableStaff, kMain, kStaffFieldSalary), "3333.00");
  EXPECT_EQ(ReadOwnerAbsences(kMain).size(), 1u);
}

TEST_F(AbsencesWindowTest, AChangeIsOfferedForTheSecondContractOnlyForAnEqualAbsence) {
  Open();
  const AbsenceItem shared = Absence(kPlain, {3, 6, 2024}, {4, 6, 2024});
  const AbsenceItem own = Absence(kPlain, {10, 6, 2024}, {10, 6, 2024});
  SetAbsences(kMain, {shared, own});
  SetAbsences(kSecond, {shared});
  struct Case {
    int row;  // of the main record's grid
    const char* last;
    bool asked;
  } cases[] = {{2, "11.06.2024", false}, {1, "05.06.2024", true}};
  for (const Case& c : cases) {
    TFAbsences form(nullptr, kMain);
    form.show();
    form.Grid()->SetRow(c.row);
    presenter.AnswerForm([&c](QDialog& dialog) {
      FillControl(&dialog, "EToDate", c.last);
      ClickControl(&dialog, "BtnOk");
    });
    presenter.Clear();
    if (c.asked) presenter.AnswerMessage(IDYES);
    ClickControl(&form, "BtnEdit");
    EXPECT_EQ(presenter.MessageTexts().size(), c.asked ? 1u : 0u) << Messages();
    ASSERT_EQ(ReadOwnerAbsences(kSecond).size(), 1u);
    EXPECT_EQ(ReadOwnerAbsences(kSecond)[0].Last(), (CalendarDate{c.asked ? 5 : 4, 6, 2024}));
  }
}

// Two copies of the program on one data folder: the other copy adds an
// absence of the employee while this one's window shows him, and this one's
// user adds another.  Both stay, whichever copy stores first.
class AbsencesSharingTest : public AbsencesWindowTest, public testing::WithParamInterface<bool> {
 protected:
  // The other copy's absences window on the employee.
  std::unique_ptr<ChildProcess> OtherWindow(std::uint32_t employee, std::size_t shown) {
    auto other = std::make_unique<ChildProcess>(std::vector<std::string>{
        DataWriterProgram().string(), "absences-window", GetAbsencesPath().string(),
        std::to_string(employee)});
    EXPECT_EQ(other->ReadLine(), "shown " + std::to_string(shown));
    return other;
  }
  static void Store(ChildProcess& other, const std::string& change, const char* said = "stored") {
    ASSERT_TRUE(other.Send(change));
    ASSERT_EQ(other.ReadLine(), said) << change;
  }
  // The first days of the employee's absences in the file.
  static std::vector<int> FirstDays(std::uint32_t employee) {
    std::vector<int> days;
    for (const AbsenceItem& a : ReadOwnerAbsences(employee)) days.push_back(a.First().day);
    return days;
  }
  void EditRow(TFAbsences& form, int row, const char* last) {
    form.Grid()->SetRow(row);
    presenter.AnswerForm([last](QDialog& dialog) {
      FillControl(&dialog, "EToDate", last);
      ClickControl(&dialog, "BtnOk");
    });
    ClickControl(&form, "BtnEdit");
  }
};

TEST_P(AbsencesSharingTest, AnAbsenceTheOtherCopyAddedWhileTheWindowWasOpenStays) {
  const bool otherFirst = GetParam();
  Open();
  SetAbsences(kOther, {Absence(kPlain, {3, 6, 2024}, {4, 6, 2024})});
  TFAbsences form(nullptr, kOther);
  form.show();
  const std::unique_ptr<ChildProcess> other = OtherWindow(kOther, 1);
  if (otherFirst) Store(*other, "add 9;12070;10.06.2024;11.06.2024");
  Add(form, "17.06.2024", "18.06.2024", IDNO);
  if (!otherFirst) Store(*other, "add 9;12070;10.06.2024;11.06.2024");
  EXPECT_EQ(other->Wait(), 0);
  EXPECT_EQ(FirstDays(kOther), (std::vector<int>{3, 10, 17}));
  // The window shows what the file held after its store.
  EXPECT_EQ(form.List().size(), otherFirst ? 3u : 2u);
  EXPECT_EQ(Messages(), "");
}

INSTANTIATE_TEST_SUITE_P(Orders, AbsencesSharingTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "OtherFirst" : "OtherSecond";
                         });

// The other copy removes an absence this one's user leaves alone: it stays
// removed.  It marks the document of one the user lengthens: both changes
// stay.  It removes one the user then changes: the change is refused and
// told, and the absence stays removed.
TEST_F(AbsencesSharingTest, TheOtherCopysChangesMeetTheUsersAbsenceByAbsence) {
  Open();
  SetAbsences(kOther, {Absence(kPlain, {3, 6, 2024}, {4, 6, 2024}),
                       Absence(kPlain, {10, 6, 2024}, {11, 6, 2024}),
                       Absence(kPlain, {17, 6, 2024}, {18, 6, 2024})});
  TFAbsences form(nullptr, kOther);
  form.show();
  const std::unique_ptr<ChildProcess> other = OtherWindow(kOther, 3);
  Store(*other, "delete 1");
  Store(*other, "change 2 9;12070;10.06.2024;11.06.2024;;;;;2");
  EditRow(form, 2, "12.06.2024");
  EXPECT_EQ(Messages(), "");
  std::vector<AbsenceItem> stored = ReadOwnerAbsences(kOther);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].Last(), (CalendarDate{12, 6, 2024}));
  EXPECT_EQ(stored[0].leftOut, 2);
  EXPECT_EQ(form.List(), stored);

  Store(*other, "delete 3");
  EditRow(form, 2, "19.06.2024");
  EXPECT_EQ(Messages(),
            "Отсъствието е премахнато от друга програма.\r\nПромяната не е съхранена.|"_cp.view());
  EXPECT_EQ(FirstDays(kOther), (std::vector<int>{10}));
  EXPECT_EQ(form.List(), ReadOwnerAbsences(kOther));
  EXPECT_EQ(other->Wait(), 0);
}

// Another program leaves two absences of the kind and first day of the one
// the window shows, neither equal to it: which one the user deletes cannot
// be told, and the deletion is refused and told, both staying.
TEST_F(AbsencesSharingTest, AChangeOfOneOfTwoAbsencesOfItsKindAndFirstDayIsRefused) {
  Open();
  SetAbsences(kOther, {Absence(kPlain, {10, 6, 2024}, {11, 6, 2024})});
  TFAbsences form(nullptr, kOther);
  form.show();
  ChildProcess other({DataWriterProgram().string(), "text-key", GetAbsencesPath().string(), "9",
                      "9;12070;10.06.2024;12.06.2024", "9;12070;10.06.2024;14.06.2024"});
  ASSERT_EQ(other.ReadLine(), "ok");
  EXPECT_EQ(other.Wait(), 0);
  const std::vector<AbsenceItem> pair = ReadOwnerAbsences(kOther);
  ASSERT_EQ(pair.size(), 2u);
  form.Grid()->SetRow(1);
  presenter.AnswerMessage(IDYES);
  ClickControl(&form, "BtnDelete");
  EXPECT_NE(Messages().find("Отсъствието е променено от друга програма.\r\n"
                            "Промяната не е съхранена."_cp.view()),
            std::string::npos)
      << Messages();
  EXPECT_EQ(ReadOwnerAbsences(kOther), pair);
  EXPECT_EQ(form.List(), pair);
}

TEST_F(AbsencesWindowTest, AnEmployeeOutsideTheFilterGivesTheFirstOfTheList) {
  Open();
  StaffFilter filter;
  filter.contractKind = 1;  // only the main record passes
  SetStaffFilter(filter);
  TFAbsences form(nullptr, kOther);
  form.show();
  EXPECT_EQ(form.Employee(), kMain);
}

TEST_F(AbsencesWindowTest, ClosingRecomputesTheUsedDaysOfTheEmployeeOpenedWith) {
  constexpr int kIndividual = 13005;
  kinds.push_back(LeaveKind(kIndividual, {}, {}, false, true));
  absDays = {AbsDaysRecord(kOther, {{kIndividual, 2024, 20}})};
  Open();
  presenter.AnswerForm([this](QDialog& form) {
    // Stored behind the window's back: only the close brings AbsDays.dat up.
    SetAbsences(kOther, {Absence(kIndividual, {3, 6, 2024}, {5, 6, 2024})});
    EXPECT_EQ(StoredEntries(kOther).at(0).used, 0);
    ClickControl(&form, "BtnClose");
  });
  personnel::ShowAbsences(nullptr, kOther);
  EXPECT_EQ(StoredEntries(kOther).at(0).used, 3);
}

TEST_F(AbsencesWindowTest, DeletingTheLastRowSelectsTheNewLastRow) {
  Open();
  SetAbsences(kOther, {Absence(kPlain, {3, 6, 2024}, {3, 6, 2024}),
                       Absence(kPlain, {5, 6, 2024}, {5, 6, 2024})});
  TFAbsences form(nullptr, kOther);
  form.show();
  ASSERT_EQ(form.Grid()->Row(), 2);
  presenter.AnswerMessage(IDYES);
  ClickControl(&form, "BtnDelete");
  EXPECT_EQ(form.Grid()->Row(), 1);
  EXPECT_EQ(ReadOwnerAbsences(kOther).size(), 1u);
}

TEST_F(AbsencesWindowTest, SteppingForwardOnTheLastEmployeeBeepsAndStops) {
  Open();
  const std::uint32_t last = LastFilteredStaff();
  TFAbsences form(nullptr, last);
  form.show();
  ASSERT_EQ(form.Employee(), last);
  ClickControl(&form, "SBFRew");
  EXPECT_TRUE(form.StepTimer()->isActive());
  EXPECT_EQ(form.StepTimer()->interval(), 1000);
  form.TimerTimer();
  EXPECT_EQ(form.Beeps(), 1);
  EXPECT_FALSE(form.StepTimer()->isActive());
  ClickControl(&form, "SBHome");
  EXPECT_EQ(form.Employee(), FirstFilteredStaff());
  ClickControl(&form, "SBForward");
  EXPECT_EQ(form.Employee(), NextFilteredStaff(FirstFilteredStaff()));
}

TEST_F(AbsencesWindowTest, TheStaffListViewIsKeptInTheSettings) {
  Open();
  {
    TFAbsences form(nullptr, kOther);
    form.show();
    EXPECT_TRUE(FindControl<QComboBox>(&form, "CBStaff")->isHidden());
    ClickControl(&form, "SBExplore");
    auto* order = FindControl<QComboBox>(&form, "CBSortOrder");
    order->setCurrentIndex(1);
    form.CBSortOrderChange();
    ClickControl(&form, "BtnClose");
  }
  EXPECT_EQ(CurrentStaffSettings().absencesListShown, 1);
  EXPECT_EQ(CurrentStaffSettings().absencesSortOrder, 1);
  TFAbsences form(nullptr, kOther);
  EXPECT_FALSE(FindControl<QComboBox>(&form, "CBStaff")->isHidden());
  EXPECT_EQ(FindControl<QComboBox>(&form, "CBSortOrder")->currentIndex(), 1);
}

TEST_F(AbsencesWindowTest, PrintingStartsThePrintProgramOnlyOnAWrittenJob) {
  Open();
  SetAbsences(kOther, {Absence(kPlain, {3, 6, 2024}, {3, 6, 2024})});
  StartedPrograms started(dir.path());
  started.WriteRecorder(PrintProgramPath());
  TFAbsences form(nullptr, kOther);
  form.show();
  ClickControl(&form, "BtnPrint");
  EXPECT_EQ(started.StartedWith(), (dir / "Absences.stf").string() + "\n");
  EXPECT_NE(ReadFileText(dir / "Absences.stf").find("03.06.2024"), std::string::npos);

  // A job that cannot be written is told, and nothing is started.
  std::filesystem::remove(dir / "Absences.stf");
  std::filesystem::create_directory(dir / "Absences.stf");
  std::filesystem::create_directory(dir / "Absences.stf" / "x");
  presenter.Clear();
  ClickControl(&form, "BtnPrint");
  EXPECT_EQ(presenter.MessageTexts().size(), 1u);
}

}  // namespace

// ---- from the main window, as the user reaches it -------------------------------------

namespace {

class AbsencesCommandTest : public StaffWindowTest {
 protected:
  // The company's leave computation as in its month, March 2025.
  AbsencesCommandTest() {
    SetLeaveClockYear([] { return 2025; });
  }
  ~AbsencesCommandTest() override { SetLeaveClockYear({}); }

  // Adds an absence of the kind to the selected employee through F7 and the
  // absence dialog; `check` sees the dialog filled, before OK.
  void AddThroughF7(int kind, const char* first, const char* last,
                    std::function<void(QDialog&)> check = {}) {
    presenter.AnswerForm([this, kind, first, last, check](QDialog& form) {
      EXPECT_EQ(form.objectName(), "FAbsences");
      presenter.AnswerForm([kind, first, last, check](QDialog& dialog) {
        auto* kinds = FindControl<QComboBox>(&dialog, "CmbAbsence");
        ASSERT_GE(FindItemObject(kinds, kind), 0);
        kinds->setCurrentIndex(FindItemObject(kinds, kind));
        FillControl(&dialog, "EFromDate", first);
        FillControl(&dialog, "EToDate", last);
        if (check) check(dialog);
        ClickControl(&dialog, "BtnOk");
      });
      ClickControl(&form, "BtnAdd");
      ClickControl(&form, "BtnClose");
    });
    Choose("NAbs");
  }
  // Employee 1's absence of the kind booked through F7 in this copy's
  // window, opened before another copy (the leave window of the other
  // process) books `otherLine`: the other copy stores first or second as
  // `otherFirst` says, and answers `otherSaid`; `look` sees the dialog
  // filled, before OK.
  void BookBesideAnotherCopy(bool otherFirst, const std::string& otherLine,
                             const char* otherSaid, int kind, const char* first,
                             const char* last, const std::function<void(QDialog&)>& look) {
    Select("Персонал"_cp);
    SelectRow(1);
    ChildProcess other(
        {DataWriterProgram().string(), "leave-window", dir.path().string(), "1", "2025"});
    ASSERT_EQ(other.ReadLine(), "shown 0");
    const auto otherStores = [&] {
      ASSERT_TRUE(other.Send("add " + otherLine));
      EXPECT_EQ(other.ReadLine(), otherSaid);
    };
    presenter.AnswerForm([&](QDialog& form) {
      if (otherFirst) otherStores();
      presenter.AnswerForm([&](QDialog& dialog) {
        auto* kinds = FindControl<QComboBox>(&dialog, "CmbAbsence");
        kinds->setCurrentIndex(FindItemObject(kinds, kind));
        FillControl(&dialog, "EFromDate", first);
        FillControl(&dialog, "EToDate", last);
        look(dialog);
        ClickControl(&dialog, "BtnOk");
      });
      ClickControl(&form, "BtnAdd");
      if (!otherFirst) otherStores();
      ClickControl(&form, "BtnClose");
    });
    Choose("NAbs");
    EXPECT_EQ(other.Wait(), 0);
  }
  // The employee's payslip of March 2025, as the payroll program calculates
  // it once the personnel program has closed.
  void PayslipOfMarch(std::uint32_t id, PayrollRecord& payslip) {
    window_->FormClose();
    window_.reset();
    CloseAllTables();
    SampleTables tables(3, 2025);
    ASSERT_TRUE(tables.ok());
    RecalcEmployeeMonth(id, 3, 2025, false);
    ASSERT_TRUE(SampleFolder::StoredPayslip(id, payslip));
  }
};

TEST_F(AbsencesCommandTest, F7AddsPaidLeaveThatThePayrollProgramPays) {
  StartSampleCompany(6);
  EXPECT_EQ(window_->Action("NAbs")->shortcut(), QKeySequence(Qt::Key_F7));
  Select("Персонал"_cp);
  const std::uint32_t id = 1;
  ASSERT_TRUE(ReadOwnerAbsences(id).empty());
  SelectRow(id);
  AddThroughF7(12000, "10.03.2025", "12.03.2025", [](QDialog& dialog) {
    EXPECT_EQ(ControlTextOf(&dialog, "LblCurrRest"), "20");
  });
  const std::vector<AbsenceItem> stored = ReadOwnerAbsences(id);
  ASSERT_EQ(stored.size(), 1u) << JoinedMessages(presenter);
  EXPECT_EQ(stored[0].Kind(), 12000);

  PayrollRecord payslip;
  PayslipOfMarch(id, payslip);
  bool paid = false;
  for (int i = 0; i < payslip.accrualCount; ++i)
    if (payslip.accrualCodes[std::size_t(i)] == 12000) {
      paid = true;
      EXPECT_EQ(payslip.accrualQuantities[std::size_t(i)], 3.0f);
    }
  EXPECT_TRUE(paid);
}

// Two copies of the program book paid leave of one employee over his rest
// of 20 days: 15 days in the other copy, 10 in this one's window opened
// before.  Whichever stores second is refused and told, as one copy refuses
// the same entry, and only the first leave is stored.
class AbsencesLeaveLimitTest : public AbsencesCommandTest,
                               public testing::WithParamInterface<bool> {};

TEST_P(AbsencesLeaveLimitTest, TwoCopiesBookingLeaveOverTheRestTheSecondIsRefusedAndTold) {
  const bool otherFirst = GetParam();
  StartSampleCompany(6);
  const std::uint32_t id = 1;
  ASSERT_TRUE(ReadOwnerAbsences(id).empty());
  std::string rest = "?";
  // 15 working days in the other copy, 10 in this one.
  BookBesideAnotherCopy(otherFirst, "1;12000;10.03.2025;28.03.2025",
                        otherFirst ? "stored" : "refused", 12000, "02.06.2025", "13.06.2025",
                        [&rest](QDialog& dialog) { rest = ControlTextOf(&dialog, "LblCurrRest"); });
  EXPECT_EQ(rest, "20");  // the window showed neither copy's leave
  const std::vector<AbsenceItem> stored = ReadOwnerAbsences(id);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].First(), otherFirst ? (CalendarDate{10, 3, 2025}) : (CalendarDate{2, 6, 2025}));
  EXPECT_EQ(JoinedMessages(presenter),
            otherFirst ? std::string("Броят на въведените дни не може да надвишава\r\n"
                                     "размера на съответния остатък.|"_cp)
                       : std::string());
}

// Leave stored over the rest (by a version before the check) shows the rest
// below 0 in the absence dialog, not as an empty cell.
TEST_F(AbsencesCommandTest, ARestLeaveWentOverShowsBelowZero) {
  StartSampleCompany(6);
  Select("Персонал"_cp);
  const std::uint32_t id = 1;
  SelectRow(id);
  ASSERT_TRUE(LayOutAbsences(id, std::vector{Absence(12000, {10, 3, 2025}, {28, 3, 2025}),
                                           Absence(12000, {2, 6, 2025}, {13, 6, 2025})}));
  std::string rest = "?";
  presenter.AnswerForm([&](QDialog& form) {
    presenter.AnswerForm([&rest](QDialog& dialog) {
      auto* kinds = FindControl<QComboBox>(&dialog, "CmbAbsence");
      kinds->setCurrentIndex(FindItemObject(kinds, 12000));
      FillControl(&dialog, "EFromDate", "07.07.2025");
      FillControl(&dialog, "EToDate", "08.07.2025");
      rest = ControlTextOf(&dialog, "LblCurrRest");
      ClickControl(&dialog, "BtnCancel");
    });
    ClickControl(&form, "BtnAdd");
    ClickControl(&form, "BtnClose");
  });
  Choose("NAbs");
  EXPECT_EQ(rest, "-5");
  EXPECT_EQ(ReadOwnerAbsences(id).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Orders, AbsencesLeaveLimitTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "OtherFirst" : "OtherSecond";
                         });

// Two copies of the program book unpaid leave, made a kind whose days are
// allowed each employee by year, over the 10 days allowed employee 1 in
// 2025: 6 working days in the other copy, 6 in this one's window opened
// before.  Whichever stores second is refused and told with the absence
// dialog's own message, and only the first leave is stored.
class AbsencesDueDaysTest : public AbsencesCommandTest,
                            public testing::WithParamInterface<bool> {};

TEST_P(AbsencesDueDaysTest, TwoCopiesBookingAnIndividualKindOverTheYearsDaysTheSecondIsRefused) {
  const bool otherFirst = GetParam();
  const std::uint32_t id = 1;
  const int kind = 12100;
  SampleCompanyOptions options;
  options.month = 3;
  options.year = 2025;
  options.employees = 6;
  ASSERT_TRUE(WriteSampleCompany(options));
  ASSERT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Payments.dat", kind,
                                        kKindFieldIndividual.Number(), "Да"_cp));
  std::array<std::uint8_t, kStaffDueDaysEntrySize> due{};
  StoreStaffDueDaysEntry({id, std::uint16_t(kind), 2025, 10, 0, 0, 0}, due);
  std::string hex;
  for (const std::uint8_t b : due) hex += StrPrintf("%02x", b);
  {
    ChildProcess put({DataWriterProgram().string(), "item", (dir / "StaffDueDays.bin").string(),
                      std::to_string(due.size()), "8", hex});
    ASSERT_EQ(put.ReadLine(), "ready");
    ASSERT_TRUE(put.Send("go"));
    ASSERT_EQ(put.ReadLine(), "ok");
    ASSERT_EQ(put.Wait(), 0);
  }
  ASSERT_TRUE(StartAsTheProgram());
  std::string allowed = "?";
  // 6 working days in the other copy, 6 in this one.
  BookBesideAnotherCopy(otherFirst, "1;12100;10.03.2025;17.03.2025",
                        otherFirst ? "stored" : "refused", kind, "02.06.2025", "09.06.2025",
                        [&allowed](QDialog& dialog) {
                          allowed = ControlTextOf(&dialog, "LblRest25");
                        });
  EXPECT_EQ(allowed, "10");
  const std::vector<AbsenceItem> stored = ReadOwnerAbsences(id);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].First(), otherFirst ? (CalendarDate{10, 3, 2025}) : (CalendarDate{2, 6, 2025}));
  EXPECT_EQ(JoinedMessages(presenter),
            otherFirst ? std::string("Броят на дните, които служителят може да използва трябва\r\n"
                                     "да е по-малък от броя на разрешените дни за всяка година.|"_cp)
                       : std::string());
}

INSTANTIATE_TEST_SUITE_P(Orders, AbsencesDueDaysTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "OtherFirst" : "OtherSecond";
                         });

// On a data folder the user may not write, F7 says so at once and its
// absence dialog cannot be confirmed: nothing is listed as if stored.
TEST_F(AbsencesCommandTest, OnDataThatCannotBeWrittenTheAbsenceDialogCannotBeConfirmed) {
  StartSampleCompany(6);
  Select("Персонал"_cp);
  const std::uint32_t id = 1;
  SelectRow(id);
  SetReadOnlyFolder(dir.path(), EACCES);
  std::string windowLine, dialogLine;
  bool closeEnabled = false, okEnabled = true, dialogOpen = false;
  std::size_t listed = 99;
  presenter.AnswerForm([&](QDialog& form) {
    windowLine = DataNotWritableLine(&form);
    closeEnabled = FindControl(&form, "BtnClose")->isEnabled();
    presenter.AnswerForm([&](QDialog& dialog) {
      FillControl(&dialog, "EFromDate", "07.12.2025");
      FillControl(&dialog, "EToDate", "08.12.2025");
      dialogLine = DataNotWritableLine(&dialog);
      okEnabled = FindControl(&dialog, "BtnOk")->isEnabled();
      ClickControl(&dialog, "BtnOk");
      dialogOpen = dialog.isVisible();
    });
    ClickControl(&form, "BtnAdd");
    listed = static_cast<personnel::TFAbsences&>(form).List().size();
    ClickControl(&form, "BtnClose");
  });
  Choose("NAbs");
  SetReadOnlyFolder({});
  EXPECT_EQ(windowLine, DataNotWritableText());
  EXPECT_TRUE(closeEnabled);
  EXPECT_EQ(dialogLine, DataNotWritableText());
  EXPECT_FALSE(okEnabled);
  EXPECT_TRUE(dialogOpen);
  EXPECT_EQ(listed, 0u);
  EXPECT_TRUE(ReadOwnerAbsences(id).empty());
  EXPECT_TRUE(presenter.MessageTexts().empty()) << JoinedMessages(presenter);
}

// A write of Absences.stdf that fails (the disk full) is told with its
// reason, and the window lists only what the file holds.
TEST_F(AbsencesCommandTest, AnAbsenceThatCannotBeStoredIsToldWithItsReasonAndNotListed) {
  StartSampleCompany(6);
  Select("Персонал"_cp);
  const std::uint32_t id = 1;
  SelectRow(id);
  ASSERT_TRUE(ReadOwnerAbsences(id).empty());
  const std::filesystem::path absences = GetAbsencesPath();
  std::vector<AbsenceItem> listed;
  std::string firstCell = "?";
  presenter.AnswerForm([&](QDialog& form) {
    presenter.AnswerForm([](QDialog& dialog) {
      FillControl(&dialog, "EFromDate", "07.12.2025");
      FillControl(&dialog, "EToDate", "08.12.2025");
      ClickControl(&dialog, "BtnOk");
    });
    {
      // The file itself and a temporary copy of it.
      FailingOpens full([&](const std::filesystem::path& path, int flags) {
        const bool writes = (flags & O_ACCMODE) != O_RDONLY;
        const bool absencesFile =
            path.filename().string().find(absences.filename().string()) != std::string::npos;
        return writes && absencesFile ? ENOSPC : 0;
      });
      ClickControl(&form, "BtnAdd");
    }
    auto& window = static_cast<personnel::TFAbsences&>(form);
    listed = window.List();
    firstCell = window.Grid()->Cell(2, 1);
    ClickControl(&form, "BtnClose");
  });
  Choose("NAbs");
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(firstCell, "");
  EXPECT_TRUE(ReadOwnerAbsences(id).empty());
  const std::string expected = std::string("Грешка при запис във файла\r\n"_cp) +
                               PathToCp1251(absences) + "\r\n" +
                               std::string("(няма свободно място на диска)"_cp);
  EXPECT_NE(JoinedMessages(presenter).find(expected), std::string::npos)
      << JoinedMessages(presenter);
}

// Sickness, unpaid leave and pregnancy and birth are entered as paid leave
// is, and the payroll program books their days.
struct EnteredAbsence {
  int kind;
  std::vector<int> booked;  // the absence kinds of the payslip
};
void PrintTo(const EnteredAbsence& c, std::ostream* os) {
  *os << c.kind;
}

class AbsenceKindsTest : public AbsencesCommandTest,
                         public ::testing::WithParamInterface<EnteredAbsence> {};

// Five working days from Monday the 17th; sickness begins with the days the
// employer pays.
INSTANTIATE_TEST_SUITE_P(Kinds, AbsenceKindsTest,
                         ::testing::Values(EnteredAbsence{12125, {12125, 12130}},
                                           EnteredAbsence{12100, {12100}},
                                           EnteredAbsence{12050, {12050}}));

TEST_P(AbsenceKindsTest, EnteredInTheDialogReachesThePayslip) {
  const EnteredAbsence& c = GetParam();
  StartSampleCompany(6);
  Select("Персонал"_cp);
  const std::uint32_t id = 1;
  SelectRow(id);
  AddThroughF7(c.kind, "17.03.2025", "21.03.2025");
  const std::vector<AbsenceItem> stored = ReadOwnerAbsences(id);
  ASSERT_EQ(stored.size(), 1u) << JoinedMessages(presenter);
  EXPECT_EQ(stored[0].Kind(), c.kind);

  PayrollRecord payslip;
  PayslipOfMarch(id, payslip);
  std::vector<int> booked;
  float days = 0, worked = 0;
  for (int i = 0; i < payslip.accrualCount; ++i) {
    const auto code = payslip.accrualCodes[std::size_t(i)];
    const float quantity = payslip.accrualQuantities[std::size_t(i)];
    if (code == 10000) worked = quantity;
    if (code < 12000 || code > 12999) continue;
    if (std::find(booked.begin(), booked.end(), code) == booked.end()) booked.push_back(code);
    days += quantity;
  }
  std::sort(booked.begin(), booked.end());
  EXPECT_EQ(booked, c.booked);
  EXPECT_EQ(days, 5.0f);
  EXPECT_EQ(worked, 15.0f);
}

}  // namespace
