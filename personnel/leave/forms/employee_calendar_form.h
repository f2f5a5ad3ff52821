// TFEmployeeCalendar: an employee's own work calendar.  Seven month grids,
// from three months before the current month of the system settings to
// three months after it, show each day as a company day off (red, never
// editable), a working day by the employee's calendar (green) or a
// non-working day (white).  While the individual calendar (staff field 615)
// is on, the days of the current month and the three after it are edited
// here; "Запис" stores them as lines of StaffCalendars.stdf and the switch
// in the staff record.  Months before the current month are shown as they
// are stored and never changed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <QWidget>

#include "shared/calendar/staff_calendars.h"
#include "shared/calendar/work_calendar.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace personnel {

enum class CalendarDay : std::uint8_t { Blank, CompanyDayOff, Working, NonWorking };

// One month: a header row of the weekday initials, then six weeks, Monday
// first.  Cells are numbered 0-41 under the header.
class MonthDaysGrid : public QWidget {
 public:
  static constexpr int kCellCount = 42;
  static constexpr int kCellWidth = 26;
  static constexpr int kCellHeight = 20;

  MonthDaysGrid(QWidget* parent, std::function<void(int cell)> onClick);

  std::array<CalendarDay, kCellCount> kinds{};
  std::array<int, kCellCount> days{};  // the day of each cell, 0 when blank

  // The rectangle of a day cell (0-41).
  QRect CellRect(int cell) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::function<void(int cell)> onClick_;
};

class TFEmployeeCalendar : public FormBase {
  Q_OBJECT

 public:
  static constexpr int kGridCount = 7;
  static constexpr int kCurrentGrid = 3;  // the grid of the current month

  // employee: the one to load when the list holds him; 0 for none.
  TFEmployeeCalendar(QWidget* owner, std::uint32_t employee);

  void LoadEmployee(std::uint32_t employee);
  // A click on a cell of a grid: an editable day turns between working and
  // non-working.
  void DayClick(int grid, int cell);
  void BtnMarkAllClick();
  void BtnClearAllClick();
  void CBIndividualClick();
  // False when a file could not be written; the edits stay.
  bool BtnSaveClick();
  void BtnCancelClick();
  // Closing asks to save unsaved edits.
  void reject() override;
  // Takes up what another program stored of the employee's calendar and
  // switch since the form showed them (the window's look every few seconds
  // and on activation): unedited, the form shows the files; edited, the
  // days and the switch the user changed stay as he has them, the rest
  // follow the files.
  void TakeUpStoredCalendar();

  std::uint32_t Employee() const { return employee_; }
  bool Modified() const { return modified_; }
  // The kind of a day of a grid's month; Blank for a day not in the month.
  CalendarDay DayKind(int grid, int day) const;
  MonthDaysGrid* Grid(int grid) const { return grids_[std::size_t(grid)]; }

 private:
  void FillGrids();
  void ApplySwitch();
  void SetModified(bool modified);
  void UpdateCount(int grid);
  // Every editable day of the grids from..to becomes of the kind.
  void SetEditableDays(int from, int to, CalendarDay kind);
  void DropMonthsFromCurrent();
  int GridMonth(int grid, int& year) const;
  // The month of an editable grid as it is stored: the days the grid shows
  // non-working are off, every other day is on.
  MonthCalendar GridMonthCalendar(int grid) const;
  // The employee's months from the current one on as the form has them
  // now: none while the switch is off, else the editable grids' months
  // and the later stored ones as shown.
  std::map<int, MonthCalendar> MonthsFromCurrent() const;
  // The key of the current month (StaffMonthKey).
  int CurrentMonthKey() const;
  // The months of the list from the current one on, by StaffMonthKey.
  std::map<int, MonthCalendar> MonthsFromCurrentOf(const std::vector<MonthCalendar>& list) const;
  // MonthsFromCurrent of the months and switch as stored: what the form
  // shows of them unedited.
  std::map<int, MonthCalendar> StoredMonthsFromCurrent(const std::vector<MonthCalendar>& stored,
                                                       bool individual) const;

  QListWidget* LBStaff;
  QComboBox* CBSortOrder;
  QLabel* LblName;
  QCheckBox* CBIndividual;
  QPushButton* BtnMarkAll;
  QPushButton* BtnClearAll;
  QPushButton* BtnSave;
  QPushButton* BtnCancel;
  std::array<MonthDaysGrid*, kGridCount> grids_{};
  std::array<QLabel*, kGridCount> counts_{};

  std::vector<MonthCalendar> months_;  // the employee's months as shown
  std::vector<MonthCalendar> read_;    // the employee's lines as last read
  std::uint32_t employee_ = 0;
  bool individual_ = false;
  // What the form showed of the employee (or stored since): his switch and
  // his months from the current one on (MonthsFromCurrent).  "Запис" stores
  // only the months and the switch the user changed from that, over what
  // the files hold then, so a month or a switch another copy of the program
  // stored meanwhile stays.
  ShownValues<std::uint32_t, bool> shownSwitch_;
  ShownMonths shownMonths_;
  bool modified_ = false;
  int firstMonth_ = 0, firstYear_ = 0;  // the month of the first grid
};

// Pauses the absence worker, shows TFEmployeeCalendar for the employee (0
// for none) and resumes the worker.
void ShowEmployeeCalendar(QWidget* owner, std::uint32_t employee);

}  // namespace personnel
