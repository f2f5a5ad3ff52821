// "Редактиране по списък...": TFEditByList goes down the listed employees
// and changes one chosen field of each in a grid; "Запиши" writes every
// change at once.  A text field is typed into the grid and checked as the
// employee card checks it (refused rows are not written and are named); a
// field that refers to a code table is chosen from a list beside the grid.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "personnel/records/staff_bulk_edit.h"
#include "personnel/records/staff_list_form.h"
#include "shared/records/codec.h"
#include "shared/records/shown_values.h"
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

  // What a row showed when the field was taken into the grid (or stored
  // since): the employee's record as read then (none when it could not be
  // read) and the data cell, its text and chosen code.  "Запиши" writes only
  // the rows whose cell the user changed from it, each over that record as
  // read, so what the payroll program stored meanwhile stays; a row whose
  // employee another program removed is not stored, and is told.
  struct DataCell {
    std::string text;
    std::int64_t object = 0;
    friend bool operator==(const DataCell&, const DataCell&) = default;
  };
  DataCell RowCell(int row) const;
  // The row's employee and his record as shown, when the user changed the
  // row's cell from what it showed; 0 when he did not.  A changed row whose
  // record could not be read when it was shown goes into `gone`.
  std::uint32_t ChangedRow(int row, RecordBuffer& record, std::vector<int>& gone) const;
  // Stores the changed rows' records: the rows stored show what they hold,
  // those whose employee another program removed are told and stay as
  // changed.  False when nothing was written.
  bool StoreRows(const std::vector<StaffRecordChange>& changed, const std::vector<int>& rows,
                 std::vector<int> gone);

  ShownValues<int, ShownRecord> shownRecords_;
  ShownValues<int, DataCell> shownCells_;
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
