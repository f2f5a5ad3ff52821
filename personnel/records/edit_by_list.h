// "Редактиране по списък...": TFEditByList goes down the listed employees
// and changes one chosen field of each in a grid; "Запиши" writes every
// change at once.  A text field is typed into the grid and checked as the
// employee card checks it (refused rows are not written and are named); a
// field that refers to a code table is chosen from a list beside the grid.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <cstdint>

#include "personnel/records/staff_list_form.h"
#include "shared/records/table_ids.h"

namespace personnel {

class TFEditByList : public StaffListForm {
  Q_OBJECT

 public:
  TFEditByList(QWidget* owner, std::int32_t employer);

  void CmbFieldChange();
  void CmbDataChange();
  void BtnSaveClick();
  // The changed rows into their records; false when nothing was written.
  bool SaveEditedTexts();
  bool SaveEditedLookups();

 protected:
  void LoadField() override { LoadEditByListField(); }
  void FirstShow() override;

 private:
  void LoadEditByListField();
  void SetGridEditing(bool on);
  void ShowEditByListRow(int row);
  void ShowLookupLongText();
  void StringGridSelectCell(int col, int row, bool& canSelect);
  void StringGridDrawCell(int col, int row, const QRect& rect, unsigned state);

  FieldTag tag_;
  bool textField_ = false;
  bool lookupField_ = false;
  TableId targetTable_ = kNoTable;
  FieldTag targetTag_;

  QComboBox* CmbData = nullptr;
  QLineEdit* EditData = nullptr;
  QLabel* LblData = nullptr;
  QLabel* LblEmployee = nullptr;
  QLabel* LblLongText = nullptr;
};

// Shows TFEditByList on the employer's employees (0: all employers); true
// when it closed with OK.
bool ShowEditByList(QWidget* owner, std::int32_t employer);

}  // namespace personnel
