/*
 * The tests drive the two dialogs and DeleteAbsencesBefore over real files in a temporary data
 * folder, then compare both the values in memory and what the files hold. A scripted presenter
 * answers forms and message boxes, so an answer has to be queued before the click or menu command
 * that brings up the question. AbsenceSettingsTest holds the folder and presenter, and
 * FirstYearTest adds three employees with absences around the first year 2022. The last part opens
 * the same dialogs through the menu of the main window, to prove that the commands are connected.
 */
#include "personnel/records/absence_settings.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <vector>

#include "personnel/leave/leave_fixture.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/records/registry_scope.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/laid_out_absences.h"
#include "testsupport/other_change_at_write.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"

namespace {

using personnel::TFFirstYear;
using personnel::TFSettings;

class AbsenceSettingsTest : public ::testing::Test, public WithQtApplication {
 protected:
  // The staff settings outlive a test, so they go back to the defaults here. CopyLeaveLimitChecks
  // comes second because it takes its copies from the settings just restored.
  ~AbsenceSettingsTest() override {
    CurrentStaffSettings() = DefaultStaffSettings();
    CopyLeaveLimitChecks();
  }

  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
};

// Each case sets a flag byte, picks both answers and presses OK. With flags 1 and the answers "Да"
// and "Не" nothing differs from what was shown, so the form ends with Cancel. With 0xF3 and two
// "Не", bits 0 and 1 go and 0xF0 remains.
TEST_F(AbsenceSettingsTest, TheTwoSwitchesAreStoredOnlyWhenChanged) {
  struct Case {
    std::uint8_t flags;
    const char* paid;
    const char* other;
    bool accepted;
    std::uint8_t stored;  // the flag byte afterwards
  } cases[] = {
      {1, "Да", "Не", false, 1},       {1, "Не", "Да", true, 2},
      {0, "Да", "Да", true, 3},        {0xF3, "Не", "Не", true, 0xF0},  // the other bits stay
      {0xF3, "Да", "Да", false, 0xF3},
  };
  for (const Case& c : cases) {
    // Removed for each case, so that the file's presence afterwards tells whether this very case
    // saved it.
    std::filesystem::remove(dir / "Staff.cfg");
    CurrentStaffSettings() = DefaultStaffSettings();
    CurrentStaffSettings().absenceControl = c.flags;
    CopyLeaveLimitChecks();
    presenter.AnswerForm([&](QDialog& form) {
      EXPECT_EQ(ControlTextOf(&form, "CmbYesNo1"), c.flags & 1 ? "Да"_cp.view() : "Не"_cp.view());
      EXPECT_EQ(ControlTextOf(&form, "CmbYesNo2"), c.flags & 2 ? "Да"_cp.view() : "Не"_cp.view());
      FillControl(&form, "CmbYesNo1", cp1251::FromUtf8(c.paid));
      FillControl(&form, "CmbYesNo2", cp1251::FromUtf8(c.other));
      ClickControl(&form, "BtnOk");
      EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted) << int(c.flags);
    });
    personnel::EditAbsenceControl(nullptr);
    EXPECT_EQ(CurrentStaffSettings().absenceControl, c.stored);
    // An unchanged byte leaves Staff.cfg untouched.
    ASSERT_EQ(std::filesystem::exists(dir / "Staff.cfg"), c.accepted) << int(c.flags);
    if (c.accepted) {
      // Loading again replaces the byte in memory with the one from Staff.cfg, so the second
      // comparison checks what was written.
      LoadStaffSettings();
      EXPECT_EQ(CurrentStaffSettings().absenceControl, c.stored);
    }
    // EditAbsenceControl copies the bits after Cancel as well, so these hold for the cases that
    // store nothing.
    EXPECT_EQ(CurrentLeaveLimitChecks().paidLeave, (c.stored & 1) != 0);
    EXPECT_EQ(CurrentLeaveLimitChecks().otherLeave, (c.stored & 2) != 0);
  }
}

class FirstYearTest : public AbsenceSettingsTest {
 protected:
  // The staff table must be registered before the absences are deleted, since DeleteAbsencesBefore
  // walks its records. The first year is saved to System.cfg too, because the tests compare the
  // file and not just the block in memory.
  void SetUp() override {
    RecordFileBuilder staff;
    // Record 3 is marked deleted, to show that the absences of such employees are removed as well.
    staff.Add(TestRecord(1).Text(kStaffFieldNumber, "1"))
        .Add(TestRecord(2).Text(kStaffFieldNumber, "2"))
        .Add(TestRecord(3).Text(kStaffFieldNumber, "3").Deleted());
    staff.WriteTo(dir / "Staff.dat");
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
    SystemSettings settings = GetSystemSettings();
    settings.SetLeaveYear(2022);
    SetSystemSettings(settings);
    ASSERT_TRUE(SaveSystemSettings());
    WriteFileText(dir / "Absences.stdf", "");
    OpenAbsencesTable();
    // Employee 1's absences are laid out of date order on purpose. DeleteAbsencesBefore sorts a
    // list it changes, so reading back 2022, 2023, 2021 proves that the list was not rewritten.
    ASSERT_TRUE(LayOutAbsences(1, std::vector{Absence(13000, {28, 12, 2022}, {5, 1, 2023}),
                                            Absence(13000, {10, 1, 2023}, {12, 1, 2023}),
                                            Absence(13000, {3, 3, 2021}, {3, 3, 2021})}));
    ASSERT_TRUE(LayOutAbsences(2, std::vector{Absence(13000, {2, 2, 2024}, {2, 2, 2024})}));
    ASSERT_TRUE(LayOutAbsences(3, std::vector{Absence(13000, {1, 6, 2020}, {2, 6, 2020})}));
  }
  void TearDown() override { CloseAbsencesTable(); }

  static std::vector<int> StartYears(std::uint32_t employee) {
    std::vector<int> years;
    for (const AbsenceItem& a : ReadOwnerAbsences(employee)) years.push_back(a.First().year);
    return years;
  }
  // Reads System.cfg itself rather than the block in memory; -1 stands for a file that could not
  // be read and matches no expected year.
  static int StoredFirstYear() {
    const auto stored = ReadSystemSettingsFile(GetSystemSettingsPath());
    return stored ? stored->LeaveYear() : -1;
  }

  TableRegistryScope tables;
};

// The list offers the shown year and its two neighbours, here 2021 to 2023. The same form is used
// for both answers, since "No" leaves it open.
TEST_F(FirstYearTest, ALaterYearIsAskedForAndDeletesTheEarlierAbsences) {
  TFFirstYear form(nullptr);
  const auto* years = FindControl<QComboBox>(&form, "CBYear");
  ASSERT_EQ(years->count(), 3);
  EXPECT_EQ(years->itemText(0), "2021");
  EXPECT_EQ(years->itemText(2), "2023");
  EXPECT_EQ(ControlTextOf(&form, "CBYear"), "2022");

  FillControl(&form, "CBYear", "2023");
  presenter.AnswerMessage(IDNO);
  ClickControl(&form, "BtnOk");
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{
                "Въведените отсъствия за годините преди 2023 г. ще бъдат изтрити"_cp});
  const auto* shown = presenter.Last(ScriptedPresenter::Kind::Message);
  EXPECT_EQ(shown->message.type, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  EXPECT_EQ(StoredFirstYear(), 2022);
  // After "No" neither the year nor the absences may have changed; the unsorted order shows that
  // the list was left alone.
  EXPECT_EQ(StartYears(1), (std::vector<int>{2022, 2023, 2021}));

  presenter.AnswerMessage(IDYES);
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(GetSystemSettings().LeaveYear(), 2023);
  EXPECT_EQ(StoredFirstYear(), 2023);
  // 28.12.2022-05.01.2023 starts in 2022 and goes whole.
  EXPECT_EQ(StartYears(1), (std::vector<int>{2023}));
  // Employee 2 has nothing before 2023, so his list is passed over without a write.
  EXPECT_EQ(StartYears(2), (std::vector<int>{2024}));
  EXPECT_EQ(StartYears(3), std::vector<int>{});  // an employee out of the list too
}

// Another copy of the program stores an absence of the employee after his
// absences were looked at, before the earlier ones are deleted: it stays.
TEST_F(FirstYearTest, AnAbsenceAnotherProgramStoresMeanwhileStays) {
  const OtherChangeAtWrite other(GetAbsencesPath(), [] {
    EXPECT_TRUE(
        StoreAbsenceAsTheOtherProgram(GetAbsencesPath(), 1, "add 1;13000;01.05.2024;01.05.2024"));
  });
  ASSERT_TRUE(other.Held());
  // Starts as false, so that true afterwards can come only from the function.
  bool ok = false;
  // Two employees change: 1 loses the absences starting in 2022 and 2021, and 3 loses the one from
  // 2020. Employee 2 is not counted.
  EXPECT_EQ(personnel::DeleteAbsencesBefore(2023, ok), 2);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(other.Made());
  EXPECT_EQ(StartYears(1), (std::vector<int>{2023, 2024}));
  EXPECT_EQ(StartYears(3), std::vector<int>{});
}

// 2021 lies before the shown 2022, so the question is skipped, but the deletion still runs:
// employee 3 loses his absence of 2020. Employee 1's earliest start is in 2021 itself, which is
// not before the limit.
TEST_F(FirstYearTest, AnEarlierYearIsStoredWithoutAQuestion) {
  TFFirstYear form(nullptr);
  FillControl(&form, "CBYear", "2021");
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(presenter.MessageTexts().empty());
  EXPECT_EQ(StoredFirstYear(), 2021);
  EXPECT_EQ(StartYears(1), (std::vector<int>{2022, 2023, 2021}));  // untouched
  EXPECT_EQ(StartYears(3), std::vector<int>{});
}

// Another program stores System.cfg while the dialog is open: a year it
// stored is not put over (refused and told, the dialog open, no absence
// deleted); the same year, or another unit of the block, is no conflict.
TEST_F(FirstYearTest, AYearAnotherProgramStoredMeanwhileIsNotPutOver) {
  // The user picks 2021 in each case, starting from 2022. Another program's 2020 makes two
  // different changes to one value and is refused; its 2021 agrees with the user's; a changed
  // month touches another value, so both changes are kept.
  struct Case {
    std::vector<std::string> other;  // the other program's change
    int storedYear;                  // the year System.cfg holds afterwards
    bool refused;
  } cases[] = {
      {{"leave-year", "2020"}, 2020, true},
      {{"leave-year", "2021"}, 2021, false},
      {{"month", "4", "2025"}, 2021, false},
  };
  for (const Case& c : cases) {
    // The case before may have left another year or month in the file, so each one starts again
    // from 2022 and March 2025.
    SystemSettings start = GetSystemSettings();
    start.SetLeaveYear(2022);
    start.SetCurrentMonth(3);
    start.SetCurrentYear(2025);
    SetSystemSettings(start);
    ASSERT_TRUE(SaveSystemSettings());
    presenter.Clear();
    // The form has to exist before the other program stores: its constructor keeps the block
    // against which later changes are judged.
    TFFirstYear form(nullptr);
    ASSERT_TRUE(StoreSettingsAsTheOtherProgram(dir.path(), c.other));
    FillControl(&form, "CBYear", "2021");
    ClickControl(&form, "BtnOk");
    EXPECT_EQ(form.result() == QDialog::Accepted, !c.refused) << c.other[1];
    EXPECT_EQ(StoredFirstYear(), c.storedYear) << c.other[1];
    EXPECT_EQ(presenter.MessageTexts(),
              c.refused
                  ? std::vector<std::string>{"Същите данни са променени междувременно от "
                                             "друга програма.\r\nПромяната не е съхранена."_cp}
                  : std::vector<std::string>{})
        << c.other[1];
    const auto stored = ReadSystemSettingsFile(GetSystemSettingsPath());
    ASSERT_TRUE(stored);
    // The other program's month 4 must survive the store of the year; otherwise the whole old
    // block was written over it.
    EXPECT_EQ(stored->CurrentMonth(), c.other[0] == "month" ? 4 : 3) << c.other[1];
    EXPECT_EQ(StartYears(1), (std::vector<int>{2022, 2023, 2021}));  // an earlier year deletes none
  }
}

}  // namespace

// ---- the commands of the main window ------------------------------------------

#include <QListWidget>
#include <QTest>

#include "personnel/records/staff_window_fixture.h"
#include "shared/calendar/work_calendar.h"

namespace {

class CalendarCommandsTest : public StaffWindowTest {};

// Goes through the menu commands one after another in one window. The answers run while the
// dialogs are open, so values needed afterwards, such as the month and its working days, are
// carried out in captured variables.
TEST_F(CalendarCommandsTest, TheCalendarsAndSettingsOpenFromTheMenu) {
  StartSampleCompany(6);
  Select("Персонал"_cp);
  const std::uint32_t id = Ids().at(1);
  SelectRow(id);
  presenter.AnswerForm([id](QDialog& form) {
    EXPECT_EQ(form.objectName(), "FEmployeeCalendar");
    const auto* list = FindControl<QListWidget>(&form, "LBStaff");
    EXPECT_EQ(ItemObject(list, list->currentRow()), id);
  });
  Choose("NStaffCalendars");

  // A working day made a day off: the calendar is reloaded after the dialog.
  int month = 0, year = 0, before = 0;
  presenter.AnswerForm([&](QDialog& form) {
    const auto* months = FindControl<QComboBox>(&form, "CBMonth");
    const auto* years = FindControl<QComboBox>(&form, "CBYear");
    month = int(ItemObject(months, months->currentIndex()));
    year = int(ItemObject(years, years->currentIndex()));
    before = WorkingDaysInMonth(month, year);
    EXPECT_EQ(ControlTextOf(&form, "LDays"), std::to_string(before));
    // Looks for a working day by trying: a click that lowers the shown count by one has hit one,
    // and the loop stops with that day off. Any other click is undone by a second one. Cells
    // without text hold no day and are skipped.
    for (int n = 1; n <= 42; ++n) {
      const std::string cell = "PDay" + std::to_string(n);
      if (ControlTextOf(&form, cell).empty()) continue;
      QTest::mouseClick(FindControl(&form, cell), Qt::LeftButton);
      if (ControlTextOf(&form, "LDays") == std::to_string(before - 1)) break;
      QTest::mouseClick(FindControl(&form, cell), Qt::LeftButton);  // a day off: back
    }
    ClickControl(&form, "BtnExit");
  });
  Choose("NCalendar");
  // The month is still 0 if the calendar dialog never opened, as its answer would not have run.
  ASSERT_GT(month, 0);
  EXPECT_EQ(WorkingDaysInMonth(month, year), before - 1);

  presenter.AnswerForm([](QDialog& form) {
    FillControl(&form, "CmbYesNo2", "Да"_cp);
    ClickControl(&form, "BtnOk");
  });
  Choose("NAbsControl");
  // Reads the copy used by the absence entry, so it covers the command, the dialog and the copying
  // after it.
  EXPECT_TRUE(CurrentLeaveLimitChecks().otherLeave);

  // The first year is a hidden item of the service menu.
  EXPECT_FALSE(window_->Action("NFirstYear")->isVisible());
  // A disabled QAction does not fire when triggered, so the item is enabled before it is chosen.
  window_->Action("NFirstYear")->setEnabled(true);
  presenter.AnswerForm([](QDialog& form) { EXPECT_EQ(form.objectName(), "FFirstYear"); });
  Choose("NFirstYear");
  // The check inside the answer would pass unnoticed if no form came up; this one fails in that
  // case.
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->form, "FFirstYear");
}

}  // namespace
