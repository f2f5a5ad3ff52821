// The date picker: a month calendar opened right under a date field; the
// day picked is written into the field as dd.mm.yyyy.
//
// The picked date is one for the whole run: each opening starts from the
// date in the field when it holds a valid one, else from the date picked (or
// preset) last, else from today.
#pragma once

#include <array>

#include "shared/ui/form.h"

class QComboBox;
class QLabel;

struct PickedDate {
  int day = 0, month = 0, year = 0;
};
// The picked date of the run (0 at start).
PickedDate& CurrentPickedDate();

class TFPickDate : public FormBase {
  Q_OBJECT

 public:
  static constexpr int kCells = 42;

  explicit TFPickDate(QWidget* owner);

  void MonthChange();
  void DayPanelClick(int index);
  void BtnOkClick();

  // The day cell (from 0) and whether it shows the picked day.
  QLabel* DayCell(int index) const { return cells_[std::size_t(index)]; }
  bool IsCellHighlighted(int index) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PaintCell(int index, bool highlighted);

  QComboBox* cmbYear_ = nullptr;
  QComboBox* cmbMonth_ = nullptr;
  QLabel* panelModel_ = nullptr;
  std::array<QLabel*, kCells> cells_{};
};

// Opens the calendar under the control (an edit or a combo box; none: in the
// middle of the screen, with OK and Cancel disabled).  True when a date was
// picked and written into the control.
bool PickDateForControl(QWidget* owner, QWidget* control);
