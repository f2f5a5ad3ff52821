// "Групови операции...": TFGrpOpr writes one value into one field of every
// listed employee at once.  The employees are those of the chosen employer
// and division; the value is typed, chosen from a fixed list (years of
// service, hours) or, for a field that refers to a code table, chosen from
// that table's records.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <cstdint>
#include <functional>

#include "personnel/records/staff_list_form.h"
#include "shared/records/codec.h"
#include "shared/records/table_ids.h"

namespace personnel {

class TFGrpOpr : public StaffListForm {
  Q_OBJECT

 public:
  TFGrpOpr(QWidget* owner, std::int32_t employer);

  void CmbFieldChange();
  void CmbDataChange();
  void BtnOkClick();
  // The value into every listed record; false when nothing was written
  // because of a refused value, the user's answer or a failed write.
  bool FillTextFieldForAll();
  bool FillLookupFieldForAll();

 protected:
  void LoadField() override { LoadGroupOperationField(); }

 private:
  void LoadGroupOperationField();
  void ShowCurrentFieldValues();
  // After the question: every listed record for which holds tells that the
  // field differs is changed by write (false: no room) and the changed
  // records are stored.
  bool WriteForAll(const std::function<bool(ConstRecordSpan)>& differs,
                   const std::function<bool(RecordSpan)>& write);

  FieldTag tag_;
  bool textField_ = true;
  TableId targetTable_ = kNoTable;
  FieldTag targetTag_;

  QComboBox* CmbData = nullptr;
  QLineEdit* EditData = nullptr;
  QLabel* LblFullName = nullptr;
};

// Shows TFGrpOpr on the employer's employees (0: all employers); true when
// it closed with OK.
bool ShowGroupOperation(QWidget* owner, std::int32_t employer);

}  // namespace personnel
