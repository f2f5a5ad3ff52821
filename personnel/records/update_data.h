// "Прехвърляне на данни от ДС...": TFUpdateData copies the new terms of each
// checked employee's additional agreement into his general data: the basis
// and the term of the contract, the salary, the profession and the economic
// activity.  Only the terms the agreement holds are copied; a term it leaves
// empty keeps the employee's own value.
#pragma once

#include <QListWidget>

#include "shared/records/codec.h"
#include "shared/ui/form.h"

namespace personnel {

// The agreement's terms into the employee record; true when any changed.
bool CopyAgreementTerms(ConstRecordSpan agreement, RecordSpan employee);

class TFUpdateData : public FormBase {
  Q_OBJECT

 public:
  explicit TFUpdateData(QWidget* owner);

  void BtnAllClick();
  void BtnNoneClick();
  void BtnSaveClick();

 private:
  void FillAgreementStaffList();

  QListWidget* CheckList = nullptr;
};

}  // namespace personnel
