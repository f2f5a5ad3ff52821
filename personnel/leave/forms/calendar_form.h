// TFCalendar: the company's work calendar, one month at a time.  Each month
// is a record of Calendar.dat (table 1200) listing its days off; a month
// without a record has its Saturdays and Sundays off.  A click on a day
// turns it between a day off (red) and a working day.  A month is stored
// when another month is chosen and on "Изход" (also Enter and Esc), and only
// when its days differ from the stored (or default) month; closing through
// the window's close box drops the month on show.  The caller reloads the
// calendar cache afterwards (LoadWorkCalendar).
#pragma once

#include <array>
#include <cstdint>

#include "shared/calendar/work_calendar.h"
#include "shared/records/shown_values.h"
#include "shared/ui/form.h"

class QComboBox;
class QLabel;

namespace personnel {

class TFCalendar : public FormBase {
  Q_OBJECT

 public:
  static constexpr int kCellCount = 42;  // six weeks of seven days, Monday first

  explicit TFCalendar(QWidget* owner);

  // Stores the month on show, then shows the month and year chosen.
  void ShowMonth();
  // Turns the day of the cell (0-41) between off and working; nothing for a
  // blank cell, nor when the calendar cannot be stored (DataNotWritable).
  void DayCellClick(int cell);
  // Stores the month on show when its days changed.
  void SaveMonth();
  void BtnExitClick();

  // The day a cell shows (0 for a blank cell) and whether it is a day off.
  int CellDay(int cell) const { return tags_[std::size_t(cell)]; }
  bool CellOff(int cell) const { return off_[std::size_t(cell)]; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PaintCell(int cell);
  void CountWorkingDays();

  QComboBox* CBYear;
  QComboBox* CBMonth;
  QLabel* LDays;
  std::array<QLabel*, kCellCount> cells_{};
  std::array<int, kCellCount> tags_{};
  std::array<bool, kCellCount> off_{};
  // The month on show; 0 before the first.
  int shownMonth_ = 0;
  int shownYear_ = 0;
  // The record id of the month on show (year * 256 + month).
  std::uint32_t ShownKey() const { return std::uint32_t(shownYear_ * 256 + shownMonth_); }
  // What the form showed of a month (or stored since): its record as read
  // (the default one when none was stored) and its days off.  A store puts
  // only the days the user turned over that record, so a day another program
  // stored meanwhile stays.
  ShownValues<std::uint32_t, ShownRecord> shownRecord_;
  ShownValues<std::uint32_t, std::array<bool, kCellCount>> shownOff_;
};

// Shows TFCalendar modally.
void EditWorkCalendar(QWidget* owner);

}  // namespace personnel
