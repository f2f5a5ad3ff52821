/*
 * Drives the calendar form through its real controls against a table file in a temporary folder,
 * with February 2024 as the current month. The tests check what the cells show, when a month is
 * stored and when it is not, how a change from another process is merged, and what happens on data
 * that cannot be written. Stored results are read back as records, and the queue of table events
 * shows whether a write took place.
 */
#include "personnel/leave/forms/calendar_form.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/files.h"
#include "shared/records/calendar_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_container.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/temp_dir.h"

namespace {

using personnel::TFCalendar;

// Members are destroyed in reverse order, so form_ goes first, while the presenter, the table
// registry and the data folder it may use still exist.
class CalendarFormTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    RecordFileBuilder().WriteTo(dir / "Calendar.dat");
    ASSERT_TRUE(RegisterTable(kTableCalendar, "./Calendar.dat"));
    SystemSettings settings = GetSystemSettings();
    settings.SetCurrentMonth(2);
    settings.SetCurrentYear(2024);
    SetSystemSettings(settings);
    // Events left over from the setup are dropped, so a later count covers only what the test
    // itself caused.
    DrainEvents();
  }

  static int DrainEvents() {
    int count = 0;
    TableEvent event;
    while (PopTableEvent(event)) ++count;
    return count;
  }
  // The new form is built before the old one is destroyed, and a reference from an earlier Open is
  // invalid afterwards.
  TFCalendar& Open() {
    form_ = std::make_unique<TFCalendar>(nullptr);
    form_->show();
    return *form_;
  }
  // The days off and the days of the cells 0-41 (0 for a blank cell).
  static std::vector<int> DaysOff(const TFCalendar& form) {
    std::vector<int> days;
    for (int n = 0; n < TFCalendar::kCellCount; ++n)
      if (form.CellOff(n)) days.push_back(form.CellDay(n));
    return days;
  }
  // Returns the cell index from 0, or -1 when the month has no such day. Day 0 would find the
  // first blank cell.
  static int CellOfDay(const TFCalendar& form, int day) {
    for (int n = 0; n < TFCalendar::kCellCount; ++n)
      if (form.CellDay(n) == day) return n;
    return -1;
  }
  void Click(int day) {
    // The labels are named from PDay1 while cells count from 0, hence the + 1.
    QTest::mouseClick(FindControl(form_.get(), "PDay" + std::to_string(CellOfDay(*form_, day) + 1)),
                      Qt::LeftButton);
  }
  std::string Text(const char* name) const { return ControlTextOf(form_.get(), name); }

  ScopedDataFolder dir;
  TableRegistryScope tables;
  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
  std::unique_ptr<TFCalendar> form_;
};

TEST_F(CalendarFormTest, AMonthWithoutARecordShowsItsWeekendsOff) {
  TFCalendar& form = Open();
  EXPECT_EQ(Text("CBMonth"), "Февруари"_cp.view());
  EXPECT_EQ(Text("CBYear"), "2024");
  const auto* years = FindControl<QComboBox>(&form, "CBYear");
  ASSERT_EQ(years->count(), 6);
  EXPECT_EQ(years->itemText(0), "2020");
  EXPECT_EQ(years->itemText(5), "2025");

  // 1 February 2024 is a Thursday: days 1-29 in the cells 4-32.
  for (int n = 0; n < TFCalendar::kCellCount; ++n) {
    // The month starts at index 3, a Thursday: n = 3 gives day 1 and n = 31 gives day 29.
    const int expected = n >= 3 && n <= 31 ? n - 2 : 0;
    EXPECT_EQ(form.CellDay(n), expected) << "cell " << n + 1;
    EXPECT_EQ(ControlTextOf(&form, "PDay" + std::to_string(n + 1)),
              expected ? std::to_string(expected) : std::string())
        << "cell " << n + 1;
  }
  EXPECT_EQ(DaysOff(form), (std::vector<int>{3, 4, 10, 11, 17, 18, 24, 25}));
  // PDay6 is index 5, Saturday the 3rd, and PDay5 is Friday the 2nd.
  EXPECT_EQ(FindControl<QLabel>(&form, "PDay6")->palette().color(QPalette::Window),
            QColor(Qt::red));
  EXPECT_NE(FindControl<QLabel>(&form, "PDay5")->palette().color(QPalette::Window),
            QColor(Qt::red));
  // 29 days less the 8 weekend days.
  EXPECT_EQ(Text("LDays"), "21");
}

TEST_F(CalendarFormTest, AnUnchangedMonthIsNotStored) {
  Open();
  Click(5);
  EXPECT_EQ(Text("LDays"), "20");
  // The second click puts the day back, so the flags equal those first shown although the user has
  // touched the month.
  Click(5);
  // A blank cell does nothing.
  QTest::mouseClick(FindControl(form_.get(), "PDay1"), Qt::LeftButton);
  EXPECT_EQ(Text("LDays"), "21");
  // Each choice runs ShowMonth and with it SaveMonth, so leaving the month, coming back and
  // exiting all get a chance to store by mistake.
  FillControl(form_.get(), "CBMonth", "Март"_cp);
  FillControl(form_.get(), "CBMonth", "Февруари"_cp);
  ClickControl(form_.get(), "BtnExit");
  EXPECT_EQ(form_->result(), QDialog::Accepted);
  EXPECT_EQ(TableRecordCount(kTableCalendar), 0);
  EXPECT_EQ(DrainEvents(), 0);
}

TEST_F(CalendarFormTest, AChangedMonthIsStoredWhenAnotherIsChosenAndOnExit) {
  TFCalendar& form = Open();
  Click(5);   // Monday 5 February off
  Click(10);  // Saturday 10 February worked
  // One day was turned off and another on, so the count is again 21 although the month has
  // changed.
  EXPECT_EQ(Text("LDays"), "21");
  FillControl(&form, "CBYear", "2025");  // February 2025 is shown; 2024 stored
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableCalendar, 2024 * 256 + 2, record));
  EXPECT_EQ(GetFieldText(record, FieldTag{101}), "2024");
  EXPECT_EQ(GetFieldText(record, FieldTag{102}), "02");
  MonthCalendar stored;
  DecodeCalendarMonth(stored, record);
  std::vector<int> off;
  for (int d = 1; d <= 31; ++d)
    if (stored.days[std::size_t(d - 1)]) off.push_back(d);
  EXPECT_EQ(off, (std::vector<int>{3, 4, 5, 11, 17, 18, 24, 25}));
  // Storing February 2024 is the single write so far; showing 2025 adds none.
  EXPECT_EQ(DrainEvents(), 1);

  // Esc stores the month on show like "Изход".
  Click(3);
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(TableReadRecord(kTableCalendar, 2025 * 256 + 2, record));

  // Opened again, the stored month is shown; the close box stores nothing.
  TFCalendar& again = Open();
  EXPECT_EQ(DaysOff(again), (std::vector<int>{3, 4, 5, 11, 17, 18, 24, 25}));
  EXPECT_EQ(Text("LDays"), "21");
  // The 12th is a Monday that is working in the stored record, so days[11] must still be 0 after
  // the close box.
  Click(12);
  again.close();
  EXPECT_EQ(again.result(), QDialog::Rejected);
  ASSERT_TRUE(TableReadRecord(kTableCalendar, 2024 * 256 + 2, record));
  DecodeCalendarMonth(stored, record);
  EXPECT_EQ(stored.days[11], 0);
  // The two records are February 2024 and February 2025.
  EXPECT_EQ(TableRecordCount(kTableCalendar), 2);
}

// Another program turns a day of the month on show off, and the look takes
// that in: "Изход" stores the day the user turned, and the other program's
// day stays off.
TEST_F(CalendarFormTest, ADayAnotherProgramStoredWhileTheMonthWasShownStays) {
  // The record exists before the form opens, so both programs change the same stored month.
  RecordBuffer record{};
  MakeDefaultCalendarRecord(2, 2024, record);
  ASSERT_TRUE(TableWriteRecord(kTableCalendar, record));
  Open();
  ChildProcess other(
      {DataWriterProgram().string(), "table-serve", dir.path().string(), "Calendar.dat"});
  // The child reports when it is ready to take commands; the test waits for that before sending
  // one.
  ASSERT_EQ(other.ReadLine(), "ready");
  ASSERT_TRUE(
      other.Send(StrPrintf("set %d %d x", 2024 * 256 + 2, (kCalendarFieldFirstDay + 11).Number())));
  ASSERT_EQ(other.ReadLine(), "ok");
  // Takes the other process's write into this one before the click, so the form still holds the
  // older month while the table has the newer.
  ASSERT_GE(FollowTableFiles(), 1);
  Click(5);  // Monday 5 February off
  ClickControl(form_.get(), "BtnExit");
  // The file is opened afresh, so the check sees what is on disk and not the registered table's
  // view.
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "Calendar.dat"));
  ASSERT_TRUE(file.ReadRecordAt(file.IndexOf(2024 * 256 + 2), record));
  MonthCalendar stored;
  DecodeCalendarMonth(stored, record);
  std::vector<int> off;
  for (int d = 1; d <= 31; ++d)
    if (stored.days[std::size_t(d - 1)]) off.push_back(d);
  // The eight weekend days, the 5th from the form and the 12th from the other program, whose field
  // is the first day's plus 11.
  EXPECT_EQ(off, (std::vector<int>{3, 4, 5, 10, 11, 12, 17, 18, 24, 25}));
}

// On data that cannot be written the calendar is only shown: a click turns
// no day, so nothing unsaved is shown as a day off, and nothing is stored.
TEST_F(CalendarFormTest, OnDataThatCannotBeWrittenAClickTurnsNoDay) {
  SetReadOnlyFolder(dir.path(), EACCES);
  bool shown = false;
  // EditWorkCalendar runs the form modally, so the steps are handed over beforehand and run while
  // the dialog is up.
  presenter.AnswerForm([&](QDialog& dialog) {
    auto& form = static_cast<TFCalendar&>(dialog);
    shown = true;
    EXPECT_NE(form.findChild<QLabel*>("LblDataNotWritable"), nullptr);
    const int cell = CellOfDay(form, 5);
    QTest::mouseClick(FindControl(&form, "PDay" + std::to_string(cell + 1)), Qt::LeftButton);
    EXPECT_FALSE(form.CellOff(cell));
    EXPECT_NE(FindControl<QLabel>(&form, "PDay" + std::to_string(cell + 1))
                  ->palette()
                  .color(QPalette::Window),
              QColor(Qt::red));
    EXPECT_EQ(ControlTextOf(&form, "LDays"), "21");
    ClickControl(&form, "BtnExit");
  });
  {
    const DataWindowScope writesInside;
    personnel::EditWorkCalendar(nullptr);
  }
  // The folder setting is put back before the remaining checks.
  SetReadOnlyFolder({});
  // Without this the test would pass even if the form never appeared, because the expectations
  // inside the callback would not have run.
  EXPECT_TRUE(shown);
  EXPECT_EQ(TableRecordCount(kTableCalendar), 0);
  EXPECT_EQ(DrainEvents(), 0);
}

}  // namespace
