// The dialogs of the corrections screen that ask for a change over past
// months: TFChSal, a new amount, percentage or number of hours of an accrual
// (or of the agreed pay, or of the insurable amount at another employer),
// and TFChangePercent, a new contribution percentage of the employee or of
// the employer.  Both fill the screen's request and close with OK; the
// screen applies it (payroll/main/corrections_screen.h).
#pragma once

#include <cstdint>

#include "payroll/main/corrections_screen.h"
#include "shared/ui/form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

// The items of TFChSal carry these keys: a payment code, or the table id in
// the high 16 bits and the field's tag in the low ones.
inline constexpr std::int64_t kAgreedPayKey = (1000 << 16) + 355;
inline constexpr std::int64_t kInsuredElsewhereKey = (10105 << 16) + 10200;

class TFChSal : public FormBase {
  Q_OBJECT

 public:
  TFChSal(QWidget* owner, CorrectionRequest& request);

  void FormCreate();
  void ListBoxClick();
  void BtnOkClick();

 private:
  CorrectionRequest& request_;
  QComboBox* CmbFromMonth;
  QComboBox* CmbToMonth;
  QListWidget* ListBox;
  QLabel* LblValue;
  QLabel* LblOriginalValue;
  QLineEdit* EditValue;
};

class TFChangePercent : public FormBase {
  Q_OBJECT

 public:
  // employer: the employer's percentage, else the employee's.
  TFChangePercent(QWidget* owner, PercentRequest& request, bool employer);

  void FormCreate();
  void BtnOkClick();

 private:
  PercentRequest& request_;
  bool employer_;
  QComboBox* CmbFromMonth;
  QComboBox* CmbToMonth;
  QComboBox* CmbPayment;
  QLabel* LblValue;
  QLineEdit* EditValue;
};

// The change of an accrual: true when TFChSal closed with OK.
bool ChangeAccrual(QWidget* owner, CorrectionRequest& request);
// The change of a percentage: true when TFChangePercent closed with OK.
bool ChangePercent(QWidget* owner, PercentRequest& request, bool employer);

// Makes the corrections screen open these two.
void InstallCorrectionDialogs();
