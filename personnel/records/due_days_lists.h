// The leave screens over the list of employees, for one absence kind at a
// time:
//
// - TFEditDueDays, " Полагаеми дни": the due days of a kind set per
//   employee, for the base year and the year after it (StaffDueDays.bin);
// - TFOldYearsDays, " Оставащи дни от минали години": the start year of the
//   leave computation and the rests carried into it, entered once for an
//   accumulating kind (OldYearsRests.bin).
//
// Both list the employees that pass the main window's staff filter, in
// staff order.  While a value differs from the one shown the kind cannot be
// switched; Save checks every cell first and stores nothing when one fails,
// then stores the cells whose value the user changed from what the screen
// showed, over the file as it holds them (a cell left as shown gives only
// an item the file does not hold yet).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "shared/records/shown_values.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class StringGrid;

namespace personnel {

// What the two screens share: the kind list, the grid of employees, the
// changed state, Enter moving to the next cell and the question on closing.
class TDaysListForm : public FormBase {
  Q_OBJECT

 public:
  // False when a cell was refused or the file could not be written; the
  // success message only when asked.
  bool Save(bool fromButton);
  bool BtnSaveClick() { return Save(true); }
  void BtnCancelClick();
  // Closing asks to save unsaved changes; stays open on Cancel and when
  // the save fails.
  void reject() override;
  void CmbAbsenceChange();

  bool Changed() const { return changed_; }
  StringGrid* Grid() const { return Grid_; }
  std::uint32_t RowEmployee(int row) const;
  int ChosenKind() const;

 protected:
  TDaysListForm(QWidget* owner, std::string_view name, std::string_view caption);
  // The kinds of the list, the rows of employees; then the cells.
  void FormCreate(bool (*kindFits)(int kind));
  bool eventFilter(QObject* watched, QEvent* event) override;

  void SetChanged(bool changed);
  // The controls that follow the changed state beside the kind list.
  virtual void ChangedStateShown(bool) {}
  // Cells from the stored values, kept as shown; clears the changed flag.
  void FillCells();
  // Whether the cell's value is not the one the screen showed.
  bool CellChanged(int col, int row, int value) const { return shown_.Changed({col, row}, value); }
  // The value stored from the cell: now what the screen shows, of an entry
  // the file holds.
  void KeepShown(int col, int row, int value) {
    shown_.Keep({col, row}, value);
    held_.insert({col, row});
  }
  // Whether the cell showed an entry the file held (not one it lacked):
  // such an entry gone since was removed by another program, and a cell
  // left as shown does not add it back.
  bool HeldWhenShown(int col, int row) const { return held_.contains({col, row}); }
  virtual int FirstEditableColumn() const = 0;
  // The value stored for the cell; -1 when the cell is not an edited one.
  virtual int StoredValue(int col, int row) const = 0;
  // Whether the file holds the entry of the cell.
  virtual bool StoredHeld(int col, int row) const = 0;
  // Checks every row and stores them; false after a message.
  virtual bool CheckAndStore() = 0;
  // Writes the rows of the employees and fits the widths.
  void WriteEmployeeRows();
  // Selects the cell, shows the message (an error box) and focuses the grid.
  void Refuse(int col, int row, std::string_view line1, std::string_view line2 = {});

  // A click left of the editable columns selects the row.
  bool clickSelectsRow_ = false;
  QWidget* Frame;
  QComboBox* CmbAbsence;
  QLabel* LblAbsence;
  StringGrid* Grid_;
  QPushButton* BtnSave;
  QPushButton* BtnCancel;
  QPushButton* BtnClose;

 private:
  void GridSetEditText(int col, int row, const std::string& text);
  void GridKeyDown();

  bool changed_ = false;
  // The value of every edited cell as filled: (column, row).
  ShownValues<std::pair<int, int>, int> shown_;
  std::set<std::pair<int, int>> held_;
};

class TFEditDueDays : public TDaysListForm {
  Q_OBJECT

 public:
  explicit TFEditDueDays(QWidget* owner);

  // The current year of the system settings, less 1 before July.
  static int BaseYear();
  void FillDueDaysGrid() { FillCells(); }

 protected:
  int FirstEditableColumn() const override { return 4; }
  int StoredValue(int col, int row) const override;
  bool StoredHeld(int col, int row) const override;
  bool CheckAndStore() override;
};

class TFOldYearsDays : public TDaysListForm {
  Q_OBJECT

 public:
  explicit TFOldYearsDays(QWidget* owner);

  void ChkShowOldYear2Click();
  void ChkShow2010Click();
  void FillOldYearsGrid() { FillCells(); }

 protected:
  int FirstEditableColumn() const override { return 3; }
  int StoredValue(int col, int row) const override;
  bool StoredHeld(int col, int row) const override;
  bool CheckAndStore() override;

 private:
  void WriteTitles();
  void ChangedStateShown(bool changed) override;

  bool showOldYear2_ = true;
  bool show2010_ = false;
  QCheckBox* ChkShowOldYear2;
  QCheckBox* ChkShow2010;
};

void ShowEditDueDays(QWidget* owner);
void ShowOldYearsDays(QWidget* owner);

}  // namespace personnel
