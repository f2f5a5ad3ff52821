// The payslip item editor: the accruals and absences of a payslip in one
// column and its deductions in another, 32 rows each, with a running total
// of the accruals.  It writes the items back into the caller's payslip and
// touches nothing else of it: the totals, the tax figures and the
// holiday-pay base are the caller's to work out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "payroll/engine/payslip.h"
#include "shared/ui/form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;

class TFEditForm : public FormBase {
  Q_OBJECT

 public:
  static constexpr int kRows = kMaxPayslipItems;

  // Edits the payslip in place; the caller uses it only after OK.
  TFEditForm(QWidget* owner, PayrollRecord& payslip);

  void BtnOkClick();
  // Rebuilds the items of the payslip from the rows and shows the total of
  // the accruals.
  void RefreshTotal();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Row {
    QComboBox* accrual;
    QLineEdit* quantity;
    QLineEdit* accrualAmount;
    QComboBox* deduction;
    QLineEdit* percent;
    QLineEdit* deductionAmount;
  };

  void BuildRows(QWidget* box);
  void FillKindBoxes();
  void ShowPayslip();
  // Checks the kind box's typed text; false after the message.
  bool CheckKindText(QComboBox* box, const char* message);

  // What a row showed: its kinds and the texts of its edits.
  struct ShownRow {
    std::uint32_t accrual = 0;
    std::string quantity, accrualAmount;
    std::uint32_t deduction = 0;
    std::string percent, deductionAmount;
    bool operator==(const ShownRow&) const = default;
  };
  ShownRow RowNow(const Row& row) const;

  PayrollRecord& payslip_;
  const PayrollRecord shown_;  // the payslip as the editor showed it
  std::vector<Row> rows_;
  std::vector<ShownRow> shownRows_;
  bool building_ = true;
  QScrollArea* ScrollBox;
  QLabel* LblAccrualsSum;
};

// Shows the editor modally on the payslip; true when it was closed with OK.
bool EditPayslipItems(QWidget* owner, PayrollRecord& payslip);
