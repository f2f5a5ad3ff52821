#include "personnel/leave/forms/employee_calendar_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "personnel/leave/absence_worker.h"
#include "platform/codepage.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/staff_calendars.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/registry_scope.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/staff_order.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/records/table_container.h"
#include "shared/records/employee_records.h"
#include "platform/numtext.h"
#include "shared/values/dates.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"

namespace {

using personnel::CalendarDay;
using personnel::TFEmployeeCalendar;

// 31 day characters with '0' on the given days.
std::string Flags(std::initializer_list<int> off) {
  std::string flags(31, '1');
  for (const int d : off) flags[std::size_t(d - 1)] = '0';
  return flags;
}

TestRecord Employee(std::uint32_t id, const char* number, std::string_view first,
                    std::string_view last, bool ownCalendar) {
  TestRecord r(id);
  r.Text(kStaffFieldNumber, number)
      .Text(kStaffFieldFirstName, first)
      .Text(kStaffFieldMiddleName, "Иванов"_cp)
      .Text(kStaffFieldLastName, last);
  if (ownCalendar) r.Int(615, 1, 1);
  return r;
}

class EmployeeCalendarTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    RecordFileBuilder staff;
    staff.Add(Employee(5, "1", "Петър"_cp, "Петров"_cp, false))
        .Add(Employee(7, "2", "Ана"_cp, "Георгиева"_cp, true))
        .Add(Employee(9, "3", "Борис"_cp, "Борисов"_cp, false).Deleted());
    staff.WriteTo(dir / "Staff.dat");
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
    // The company's February 2024 has the 6th off besides the weekends.
    RecordFileBuilder calendar;
    TestRecord february(2024 * 256 + 2);
    february.Text(101, "2024").Text(102, "02");
    for (const int d : {3, 4, 6, 10, 11, 17, 18, 24, 25}) february.Text(std::int16_t(200 + d), "x");
    calendar.Add(february);
    calendar.WriteTo(dir / "Calendar.dat");
    ASSERT_TRUE(RegisterTable(kTableCalendar, "./Calendar.dat"));
    LoadWorkCalendar();
    WriteFileText(dir / "StaffCalendars.stdf",
                  "7;12;2023;" + Flags({4}) + "\r\n7;02;2024;" + Flags({1}) + "\r\n");
    OpenStaffCalendarsTable();
    const std::uint32_t order[] = {5, 7, 9};
    ReplaceStaffOrder(order);
    SetStaffFilter({});
    SystemSettings settings = GetSystemSettings();
    settings.SetCurrentMonth(2);
    settings.SetCurrentYear(2024);
    SetSystemSettings(settings);
  }
  void TearDown() override {
    form_.reset();
    CloseStaffCalendarsTable();
    FreeWorkCalendar();
    DiscardStaffIndex();
  }

  TFEmployeeCalendar& Open(std::uint32_t employee) {
    form_ = std::make_unique<TFEmployeeCalendar>(nullptr, employee);
    form_->show();
    return *form_;
  }
  // Clicks the day of the grid (0-6) with the mouse.
  void ClickDay(int grid, int day) {
    personnel::MonthDaysGrid* g = form_->Grid(grid);
    for (int n = 0; n < personnel::MonthDaysGrid::kCellCount; ++n)
      if (g->days[std::size_t(n)] == day) {
        QTest::mouseClick(g, Qt::LeftButton, {}, g->CellRect(n).center());
        return;
      }
    FAIL() << "no day " << day;
  }
  // The days of a grid of the kind.
  std::vector<int> Days(int grid, CalendarDay kind) const {
    std::vector<int> days;
    for (int d = 1; d <= 31; ++d)
      if (form_->DayKind(grid, d) == kind) days.push_back(d);
    return days;
  }
  std::string Text(const char* name) const { return ControlTextOf(form_.get(), name); }
  bool Enabled(const char* name) const { return FindControl(form_.get(), name)->isEnabled(); }
  std::vector<std::string> StoredLines(std::uint32_t employee) const {
    std::vector<std::string> lines;
    for (const MonthCalendar& m : ReadStaffCalendars(employee))
      lines.push_back(FormatStaffCalendarLine(employee, m));
    return lines;
  }
  static int OwnCalendarSwitch(std::uint32_t employee) {
    return TableGetFieldInt(kTableStaff, employee, kStaffFieldOwnCalendar, 1);
  }

  ScopedDataFolder dir;
  TableRegistryScope tables;
  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
  std::unique_ptr<TFEmployeeCalendar> form_;
};

TEST_F(EmployeeCalendarTest, SevenMonthsAroundTheCurrentOneInThreeColours) {
  TFEmployeeCalendar& form = Open(7);
  const auto* list = FindControl<QListWidget>(&form, "LBStaff");
  ASSERT_EQ(list->count(), 2);  // by name; the employee out of the list is not shown
  EXPECT_EQ(ItemObject(list, 0), 7);
  EXPECT_EQ(ItemObject(list, 1), 5);
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(Text("CBSortOrder"), "Име"_cp.view());
  EXPECT_EQ(Text("LblName"), "2  Ана Иванов Георгиева"_cp.view());
  EXPECT_TRUE(FindControl<QCheckBox>(&form, "CBIndividual")->isChecked());
  EXPECT_EQ(Text("LblMonth1"), "Ноември 2023 г."_cp.view());
  EXPECT_EQ(Text("LblMonth4"), "Февруари 2024 г."_cp.view());
  EXPECT_EQ(Text("LblMonth7"), "Май 2024 г."_cp.view());

  EXPECT_EQ(Days(3, CalendarDay::CompanyDayOff),
            (std::vector<int>{3, 4, 6, 10, 11, 17, 18, 24, 25}));
  EXPECT_EQ(Days(3, CalendarDay::NonWorking), (std::vector<int>{1}));
  EXPECT_EQ(Text("LblCount4"), "19");
  // A past month stored keeps its days; one not stored is worked throughout.
  EXPECT_EQ(Days(1, CalendarDay::NonWorking), (std::vector<int>{4}));
  EXPECT_EQ(Days(0, CalendarDay::NonWorking), std::vector<int>{});
  for (int g = 0; g < 7; ++g) EXPECT_EQ(form.Grid(g)->isEnabled(), g >= 3) << g;
  EXPECT_TRUE(FindControl(&form, "BtnMarkAll")->isVisibleTo(&form));
  EXPECT_FALSE(Enabled("BtnSave"));
  EXPECT_FALSE(Enabled("BtnCancel"));

  // A picture for a person to look at.
  const auto png =
      std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots" / "employee_calendar.png";
  std::filesystem::create_directories(png.parent_path());
  EXPECT_TRUE(form.grab().save(QString::fromStdString(png.string()), "PNG"));
}

// Only the months whose days the user changed are stored: a month he left
// as shown keeps the lines it has, or has none.
TEST_F(EmployeeCalendarTest, EditedDaysAreSavedForTheMonthsTheUserChanged) {
  TFEmployeeCalendar& form = Open(7);
  ClickDay(3, 2);
  ClickDay(3, 6);  // a company day off is never editable
  ClickDay(2, 5);  // nor a past month
  EXPECT_EQ(Days(3, CalendarDay::NonWorking), (std::vector<int>{1, 2}));
  EXPECT_EQ(Days(2, CalendarDay::NonWorking), std::vector<int>{});
  EXPECT_EQ(Text("LblCount4"), "18");
  EXPECT_TRUE(form.Modified());
  EXPECT_FALSE(Enabled("LBStaff"));
  EXPECT_TRUE(Enabled("BtnSave"));

  ClickControl(&form, "BtnSave");
  EXPECT_FALSE(form.Modified());
  EXPECT_TRUE(Enabled("LBStaff"));
  EXPECT_EQ(StoredLines(7), (std::vector<std::string>{
                                "7;12;2023;" + Flags({4}) + "\r\n",
                                "7;2;2024;" + Flags({1, 2}) + "\r\n",
                            }));
  EXPECT_EQ(OwnCalendarSwitch(7), 1);
  EXPECT_TRUE(presenter.MessageTexts().empty());

  // What the save stored is what the form shows: the next one adds April.
  ClickDay(5, 2);
  ClickControl(&form, "BtnSave");
  EXPECT_EQ(StoredLines(7), (std::vector<std::string>{
                                "7;12;2023;" + Flags({4}) + "\r\n",
                                "7;2;2024;" + Flags({1, 2}) + "\r\n",
                                "7;4;2024;" + Flags({2}) + "\r\n",
                            }));
}

// Two copies of the program on one data folder: the other copy stores
// April of the employee while this one shows him, and this one stores the
// February its user changed.  Both months stay, whichever copy stores first.
class EmployeeCalendarSharingTest : public EmployeeCalendarTest,
                                    public testing::WithParamInterface<bool> {
 protected:
  // The employee calendar of another copy of the program on employee 7.
  static std::unique_ptr<ChildProcess> OtherWindow() {
    auto other = std::make_unique<ChildProcess>(std::vector<std::string>{
        DataWriterProgram().string(), "calendar-window", GetStaffCalendarsPath().string(), "7"});
    EXPECT_EQ(other->ReadLine(), "ready");
    return other;
  }
};

TEST_P(EmployeeCalendarSharingTest, AMonthTheOtherCopyStoredWhileTheEmployeeWasShownStays) {
  const bool otherFirst = GetParam();
  TFEmployeeCalendar& form = Open(7);
  const std::unique_ptr<ChildProcess> window = OtherWindow();
  ChildProcess& other = *window;
  const auto otherStores = [&other] {
    ASSERT_TRUE(other.Send("4 2024 " + Flags({2, 3})));
    ASSERT_EQ(other.ReadLine(), "stored");
  };
  if (otherFirst) otherStores();
  ClickDay(3, 2);
  ClickControl(&form, "BtnSave");
  EXPECT_FALSE(form.Modified());
  if (!otherFirst) otherStores();
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(StoredLines(7), (std::vector<std::string>{
                                "7;12;2023;" + Flags({4}) + "\r\n",
                                "7;2;2024;" + Flags({1, 2}) + "\r\n",
                                "7;4;2024;" + Flags({2, 3}) + "\r\n",
                            }));
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

// Two copies mark different days of one month off: both days stay,
// whichever copy stores first, and the open window shows the other's day
// at its look, its user's unsaved day kept.
TEST_P(EmployeeCalendarSharingTest, TwoCopiesMarkingDaysOfOneMonthKeepBoth) {
  const bool otherFirst = GetParam();
  TFEmployeeCalendar& form = Open(7);
  const std::unique_ptr<ChildProcess> window = OtherWindow();
  ChildProcess& other = *window;
  const auto otherStores = [&other] {
    // Shown as the file held it, the 5th taken off.
    ASSERT_TRUE(other.Send("2 2024 " + Flags({1, 5}) + " " + Flags({1})));
    ASSERT_EQ(other.ReadLine(), "stored");
  };
  if (otherFirst) {
    otherStores();
    form.TakeUpStoredCalendar();
    EXPECT_EQ(Days(3, CalendarDay::NonWorking), (std::vector<int>{1, 5}));
    EXPECT_FALSE(form.Modified());
  }
  ClickDay(3, 2);
  if (!otherFirst) {
    otherStores();
    form.TakeUpStoredCalendar();
    EXPECT_EQ(Days(3, CalendarDay::NonWorking), (std::vector<int>{1, 2, 5}));
    EXPECT_TRUE(form.Modified());
  }
  ClickControl(&form, "BtnSave");
  EXPECT_FALSE(form.Modified());
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(StoredLines(7), (std::vector<std::string>{
                                "7;12;2023;" + Flags({4}) + "\r\n",
                                "7;2;2024;" + Flags({1, 2, 5}) + "\r\n",
                            }));
  EXPECT_EQ(Days(3, CalendarDay::NonWorking), (std::vector<int>{1, 2, 5}));
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

// The other copy turns the employee's own calendar off and takes his months
// away: the open window shows that at its look.
TEST_F(EmployeeCalendarTest, TheWindowShowsTheSwitchAnotherCopyStored) {
  TFEmployeeCalendar& form = Open(7);
  ASSERT_TRUE(FindControl<QCheckBox>(&form, "CBIndividual")->isChecked());
  ChildProcess other(
      {DataWriterProgram().string(), "table-serve", dir.path().string(), "Staff.dat"});
  ASSERT_EQ(other.ReadLine(), "ready");
  ASSERT_TRUE(other.Send(StrPrintf("set 7 %d", kStaffFieldOwnCalendar.Number())));
  ASSERT_EQ(other.ReadLine(), "ok");
  EXPECT_EQ(other.Wait(), 0);
  ChildProcess calendar({DataWriterProgram().string(), "calendar-window",
                         GetStaffCalendarsPath().string(), "7"});
  ASSERT_EQ(calendar.ReadLine(), "ready");
  ASSERT_TRUE(calendar.Send("2 2024 -"));
  ASSERT_EQ(calendar.ReadLine(), "stored");
  EXPECT_EQ(calendar.Wait(), 0);
  form.TakeUpStoredCalendar();
  EXPECT_FALSE(FindControl<QCheckBox>(&form, "CBIndividual")->isChecked());
  EXPECT_FALSE(form.Grid(3)->isEnabled());
  EXPECT_EQ(Days(3, CalendarDay::NonWorking), std::vector<int>{});
  EXPECT_FALSE(form.Modified());
}

INSTANTIATE_TEST_SUITE_P(Orders, EmployeeCalendarSharingTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "OtherFirst" : "OtherSecond";
                         });

TEST_F(EmployeeCalendarTest, TheSwitchOnAndOff) {
  // Switched off: the months from the current one on go, earlier ones stay.
  TFEmployeeCalendar& form = Open(7);
  ClickControl(&form, "CBIndividual");
  EXPECT_EQ(Days(3, CalendarDay::NonWorking), std::vector<int>{});
  for (int g = 3; g < 7; ++g) EXPECT_FALSE(form.Grid(g)->isEnabled()) << g;
  EXPECT_FALSE(FindControl(&form, "BtnMarkAll")->isVisibleTo(&form));
  ClickControl(&form, "BtnSave");
  EXPECT_EQ(StoredLines(7), (std::vector<std::string>{"7;12;2023;" + Flags({4}) + "\r\n"}));
  EXPECT_EQ(OwnCalendarSwitch(7), 0);

  // Switched on: every editable day becomes non-working until marked.
  FindControl<QListWidget>(&form, "LBStaff")->setCurrentRow(1);
  ASSERT_EQ(form.Employee(), 5u);
  EXPECT_FALSE(form.Grid(3)->isEnabled());
  ClickControl(&form, "CBIndividual");
  EXPECT_TRUE(form.Grid(3)->isEnabled());
  EXPECT_EQ(Text("LblCount4"), "");
  EXPECT_EQ(Text("LblCount7"), "");
  ClickControl(&form, "BtnMarkAll");
  EXPECT_EQ(Text("LblCount4"), "20");
  ClickControl(&form, "BtnClearAll");
  EXPECT_EQ(Text("LblCount4"), "");
  ClickControl(&form, "BtnMarkAll");
  ClickDay(4, 1);  // Friday 1 March worked
  ClickControl(&form, "BtnSave");
  // March 2024: the 1st worked, the other working days not; weekends stay '1'.
  std::string march(31, '1');
  for (int d = 4; d <= 29; ++d)
    if (::DayOfWeek(d, 3, 2024) < 5) march[std::size_t(d - 1)] = '0';
  std::string april(31, '1');
  for (int d = 1; d <= 30; ++d)
    if (::DayOfWeek(d, 4, 2024) < 5) april[std::size_t(d - 1)] = '0';
  const std::vector<std::string> lines = StoredLines(5);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "5;2;2024;" + Flags({}) + "\r\n");
  EXPECT_EQ(lines[1], "5;3;2024;" + march + "\r\n");
  EXPECT_EQ(lines[2], "5;4;2024;" + april + "\r\n");
  EXPECT_EQ(OwnCalendarSwitch(5), 1);
}

// Another program takes the employee's own calendar away while the
// calendar shows it on, and the look takes that in: saving the days the
// user marked leaves the switch as the other program stored it.
TEST_F(EmployeeCalendarTest, ASwitchAnotherProgramStoredWhileTheEmployeeWasShownStays) {
  TFEmployeeCalendar& form = Open(7);
  ChildProcess other(
      {DataWriterProgram().string(), "table-serve", dir.path().string(), "Staff.dat"});
  ASSERT_EQ(other.ReadLine(), "ready");
  ASSERT_TRUE(other.Send(StrPrintf("set 7 %d", kStaffFieldOwnCalendar.Number())));
  ASSERT_EQ(other.ReadLine(), "ok");
  ASSERT_GE(FollowTableFiles(), 1);
  ASSERT_EQ(OwnCalendarSwitch(7), 0);
  ClickDay(3, 2);
  ClickControl(&form, "BtnSave");
  EXPECT_FALSE(form.Modified());
  EXPECT_EQ(OwnCalendarSwitch(7), 0);
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "Staff.dat"));
  RecordBuffer record{};
  ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(7), record));
  EXPECT_EQ(ReadRecordText(record, kStaffFieldOwnCalendar), "");
}

TEST_F(EmployeeCalendarTest, UnsavedEditsOnClosingAndCancel) {
  TFEmployeeCalendar& form = Open(7);
  ClickDay(3, 2);
  ClickControl(&form, "BtnCancel");
  EXPECT_FALSE(form.Modified());
  EXPECT_EQ(Days(3, CalendarDay::NonWorking), (std::vector<int>{1}));

  struct Case {
    int answer;
    bool closes;
    std::vector<int> storedOff;  // February's days off in the file afterwards
  } cases[] = {
      {IDCANCEL, false, {1}},
      {IDNO, true, {1}},
      {IDYES, true, {1, 2}},
  };
  for (const Case& c : cases) {
    TFEmployeeCalendar& f = Open(7);
    ClickDay(3, 2);
    presenter.Clear();
    presenter.AnswerMessage(c.answer);
    ClickControl(&f, "BtnClose");
    ASSERT_EQ(presenter.MessageTexts().size(), 1u);
    EXPECT_EQ(presenter.MessageTexts()[0],
              "Промените в данните не са записани.\r\nИскате ли да ги запишете?"_cp.view());
    EXPECT_EQ(f.isVisible(), !c.closes) << c.answer;
    std::vector<int> off;
    for (const MonthCalendar& m : ReadStaffCalendars(7))
      if (m.month == 2)
        for (int d = 1; d <= 29; ++d)
          if (!m.days[std::size_t(d - 1)]) off.push_back(d);
    EXPECT_EQ(off, c.storedOff) << c.answer;
  }
}

TEST_F(EmployeeCalendarTest, TheWorkerIsPausedAroundTheDialog) {
  std::mutex mutex;
  std::condition_variable stepped;
  int steps = 0;
  SetAbsenceWorkerStepHook([&](int, std::uint32_t) {
    std::lock_guard lock(mutex);
    ++steps;
    stepped.notify_all();
  });
  StartAbsenceWorker();
  bool runningInside = true;
  presenter.AnswerForm([&](QDialog& form) {
    EXPECT_EQ(form.objectName(), "FEmployeeCalendar");
    runningInside = IsAbsenceSweepRunning();
  });
  personnel::ShowEmployeeCalendar(nullptr, 7);
  EXPECT_FALSE(runningInside);
  // The resume afterwards starts a pass over the staff.
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(stepped.wait_for(lock, std::chrono::seconds(30), [&] { return steps > 0; }));
  }
  StopAbsenceWorker();
  SetAbsenceWorkerStepHook({});
}

}  // namespace
