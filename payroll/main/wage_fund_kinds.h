// "Пера изплащани от ФРЗ...": which accruals and absences are paid from the
// wage fund.  The dialog lists them (deductions and the kinds of the
// social-expense fund are not listed), checked when the catalogue says they
// belong to the wage fund, and on OK writes every listed kind back to
// Payments.dat with field 22 "1" (checked) or without field 22 (unchecked).
// The catalogue follows each kind whose record was stored, and only those;
// a kind that could not be read or stored is named in a message.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/records/shown_values.h"
#include "shared/ui/form.h"

class QListWidget;

class TFSelFRZ : public FormBase {
 public:
  explicit TFSelFRZ(QWidget* owner);

  void BtnOkClick();

  // The codes of the kinds whose records could not be read or written at
  // the last OK, in list order.
  const std::vector<std::uint32_t>& FailedKinds() const { return failed_; }

 private:
  void FillKinds();

  QListWidget* CheckListBox;
  std::vector<std::uint32_t> failed_;
  // Each listed kind's mark as the list showed it: OK stores only the kinds
  // the user marked otherwise, so a fund type another program stored
  // meanwhile in the others stays.
  ShownValues<std::uint32_t, bool> shown_;
};
