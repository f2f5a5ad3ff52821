// The month picker of the printed payslips and the recapitulation: the
// current payroll month or a closed month whose archives exist, whether to
// take the corrected payslips of a closed month, and whether to print in
// euro.  The choice lives in the print month below, which outlasts the
// dialog: callers set the month, the year and the corrected flag before they
// open it, to preselect them, and read the choice afterwards.
#pragma once

#include "shared/ui/form.h"

class QCheckBox;
class QListWidget;

struct PrintMonth {
  int month = 0;
  int year = 0;
  bool corrected = false;  // the corrected payslips of a closed month
  bool euro = false;       // print in euro
};
PrintMonth& CurrentPrintMonth();

// How far back the picker looks for closed months.
inline constexpr int kPickerMonthsBack = 240;

class TFSelectBalanceMonth : public FormBase {
 public:
  explicit TFSelectBalanceMonth(QWidget* owner);

  void ListBoxClick();
  void BtnOkClick();

 private:
  QListWidget* ListBox;
  QCheckBox* ChkCorrectedPayroll;
  QCheckBox* ChkEuroCurrency;
};

// Clears the euro flag and shows the picker; true when it ended with OK.
[[nodiscard]] bool SelectArchivedMonth(QWidget* owner);
