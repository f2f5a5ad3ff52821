// TFHolidayDays, " Полагаеми, ползвани, остатъци": for one employee at a
// time, the due, used and remaining days of every leave year of the kinds
// whose due days are set per employee and accumulate, with the rests carried
// over from earlier years.  The due days of a year and, on lines marked as
// set by hand, the carried rests may be corrected; they are stored in
// StaffDueDays.bin, each value the user changed from what the window showed
// over the entry as the file holds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "personnel/leave/leave_balances.h"
#include "shared/ui/form.h"

class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;
class StringGrid;

namespace personnel {

// What a column of the grid shows.
enum class HolidayColumn {
  kFlag,
  kYear,
  kKind,
  kDue,
  kUsed,
  kLeft,
  kLastYearRest,
  kLastYearUsed,
  kLastYearLeft,
  kYearBeforeLastRest,
  kYearBeforeLastUsed,
  kYearBeforeLastLeft,
  kRest2009,
  kUsed2009,
  kLeft2009,
  kTotalLeft,
};

struct HolidayColumnTitle {
  HolidayColumn meaning;
  const char* title;  // 1251, lines split at '|'
};
// The grid's columns for the year: the last-year group only after 2011, the
// year-before-last group only after 2012.
std::vector<HolidayColumnTitle> HolidayColumns(int holidayReportYear);

// The current year of the system settings, plus 1 in December.
int HolidayReportYear();

class TFHolidayDays : public FormBase {
  Q_OBJECT

 public:
  TFHolidayDays(QWidget* owner, std::uint32_t employee, int holidayReportYear);

  void ShowEmployeeBalances(std::uint32_t employee);
  void CBStaffChange();
  void CBSortOrderChange();
  // False when a cell was refused or the file could not be written.
  bool BtnSaveClick();
  void BtnCancelClick();
  // Closing asks to save unsaved changes; stays open on Cancel and when
  // the save fails.
  void reject() override;
  // A click on the manual-flag box of the row.
  void ToggleManual(int row);

  std::uint32_t Employee() const { return employee_; }
  bool Changed() const { return changed_; }
  const std::vector<LeaveBalance>& Lines() const { return lines_; }
  StringGrid* Grid() const { return Grid_; }
  // The column of the meaning; -1 when not shown.
  int ColumnOf(HolidayColumn meaning) const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void LoadHolidayBalances(std::uint32_t employee);
  void FillHolidayGrid();
  void GridDrawCell(int col, int row, const QRect& rect, unsigned state);
  void GridSelectCell(int col, int row, bool& canSelect);
  void GridSetEditText(int col, int row, const std::string& text);
  void SetChanged(bool changed);
  // The line of the row; nullptr on the title row or an empty row.
  LeaveBalance* LineOf(int row);
  bool Editable(int col, int row);
  void SelectFirstDataColumn();

  std::uint32_t employee_;
  int year_;
  std::vector<HolidayColumnTitle> columns_;
  std::vector<LeaveBalance> lines_;
  // The lines as the window showed them: what the user changed is told from
  // them.
  std::vector<LeaveBalance> shownLines_;
  bool changed_ = false;
  bool shown_ = false;
  int lineHeight_ = 0;

  QWidget* LeftPanel;
  QComboBox* CBStaff;
  QComboBox* CBSortOrder;
  QLabel* LblName;
  QLabel* LblDataChanged;
  QLabel* LblStartYear;
  StringGrid* Grid_;
  QPushButton* BtnSave;
  QPushButton* BtnCancel;
};

// Waits for the absence worker's pass, then shows TFHolidayDays for the
// employee (0: the first of the list).
void ShowHolidayDays(QWidget* owner, std::uint32_t employee);

}  // namespace personnel
