// The dialog of one employee's income at another employer in a year
// (" Данни за доходи при друг работодател"): the employer, the income, the
// tax and contributions there, the reliefs and up to four non-taxable
// incomes by code.  The employee editor opens it for a new line or a copy
// of one and stores the lines itself.
#pragma once

#include <array>

#include "payroll/engine/other_employers.h"
#include "shared/ui/form.h"

class QLineEdit;
class QPushButton;
class StringGrid;

class TFMainTaxData : public FormBase {
 public:
  TFMainTaxData(QWidget* owner, OtherEmployerIncome& record);

  void BtnOkClick();

 private:
  OtherEmployerIncome& record_;
  QLineEdit *EditYear = nullptr, *EditName = nullptr, *EditBulstat = nullptr;
  // In the order of the record: income, tax, contributions, the three reliefs.
  std::array<QLineEdit*, 6> EditAmounts{};
  StringGrid* Grid = nullptr;
  QPushButton *BtnOk = nullptr, *BtnCancel = nullptr;
};

// Shows the dialog on the record; true when it closed with OK, the record
// then holding what was typed.
bool EditOtherEmployerIncome(QWidget* owner, OtherEmployerIncome& record);
