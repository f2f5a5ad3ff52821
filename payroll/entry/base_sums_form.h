// TFBaseSums, " Суми от минали месеци": the base sums of one employee for
// the 28 months before the current month, one column per month (the month
// before the current one first), shown, corrected, printed and stored with
// the employee's monthly holiday bases.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "shared/records/shown_values.h"
#include "shared/ui/form.h"

class QComboBox;
class QLabel;
class QShowEvent;
class StringGrid;

class TFBaseSums : public FormBase {
  Q_OBJECT

 public:
  static constexpr int kMonths = 28;
  // The rows of the grid; the record's last value has no row of its own.
  enum Row {
    kRowSalary = 1,
    kRowMinInsurable,
    kRowWorkedDays,
    kRowGross,
    kRowReducedMinInsurable,
    kRowIncapacityDays,
    kRowBenefit,
    kRowMinimumWageDays,
    kRowMinimumWageAmount,
    kRowNet,
    kRowSelfInsured,
    kRowHolidayBase,
    kRowCount
  };

  // Keeps the current month and year of the system settings.
  explicit TFBaseSums(QWidget* owner);

  void LoadEmployeeBaseSums(std::uint32_t employee);

  void FormShow();
  void CBSortOrderChange();
  void CBStaffChange();
  void SGSingleTableSetEditText(int col, int row, const std::string& text);
  void SGSingleTableSelectCell(int col, int row, bool& canSelect);
  void BtnRepeatClick();
  void BtnPrintClick();
  // Stores the 28 months; the dialog stays open.
  void BtnSaveClick();

  StringGrid* Grid() const { return SGSingleTable; }
  std::uint32_t Employee() const { return employee_; }
  // The month of a column (1: the month before the current one).
  void ColumnMonth(int col, int& month, int& year) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillStaffList();
  // Row 9 of the column from the days in row 8.
  void UpdateMinimumWageAmount(int col);
  void InvalidData(int col, int row);

  int month_;
  int year_;
  std::uint32_t employee_ = 0;
  // What the grid showed when the employee was loaded (or last saved): his
  // base-sums record as read then (none when he had none) and each cell's
  // text by column and row.  "Запис" writes only the cells the user
  // changed, each a value of its month (the record's last value has no cell
  // and stays as read), over that record as read, so what another program
  // stored meanwhile in the other cells stays.
  ShownValues<std::uint32_t, ShownRecord> shownRecord_;
  ShownValues<std::pair<int, int>, std::string> shownCells_;
  // Takes the grid's texts as the ones shown, but for the rows from `to` on.
  void KeepShownCells(int to = kRowCount);
  QComboBox* CBSortOrder;
  QComboBox* CBStaff;
  QLabel* LName;
  StringGrid* SGSingleTable;
};
