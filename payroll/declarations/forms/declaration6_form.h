// The window of declaration no. 6 (" НАП - Декларация No 6"): up to four
// payment columns side by side, each filled from the payroll of one month
// or typed by hand, written into the one-line file "NRA62007.TXT" and
// printed through the template "Decl6.rtf".  Nothing of the window is
// stored: every opening starts from its defaults.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string>
#include <string_view>

#include "payroll/declarations/declaration6.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Clears the combo and lists the payment types of the year (the object is
// the type's code), the year's default selected.
void FillDecl6PaymentTypes(QComboBox* combo, int year);
// "%.2f" of an amount of at least 0.01 in magnitude, else "-".
void SetAmountText(QWidget* control, double amount);
// Enabled or not, in the window colour or the button face; a combo or edit
// disabled with clear loses its selection and text.
void SetInputEnabled(QWidget* control, bool enable, bool clear);

class TFNOIDocNo6 : public FormBase {
 public:
  explicit TFNOIDocNo6(QWidget* owner);

  void FormShow();
  void ChkCurrencyClick();
  void ChkSendClick(int column);
  void CmbPayTypeChange(int column);
  void CmbMonthChange(int column);
  void BtnFillInClick(int column);
  void BtnFileClick();
  void BtnPrintClick();

  // The column's amounts from the payroll for its kind, type and month.
  void FillColumn(int column);
  // The column as typed; false (the message shown, the control focused) at
  // the first refused control.
  [[nodiscard]] bool ReadColumn(int column, Declaration6Row& row);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Reads the four columns; false at the first refusal.
  bool ReadColumns(Declaration6Row (&rows)[4]);
  int SelectedPaymentType(int column) const;
  bool SelectedMonth(int column, int& month, int& year) const;
  void SetPayDate(int column, int type, bool checkDate);

  QComboBox* CmbFirm = nullptr;
  QCheckBox* ChkCurrency = nullptr;
  QLabel* CurrencyPanel = nullptr;
  std::array<QCheckBox*, 4> ChkSend{};
  std::array<QComboBox*, 4> CmbCalc{};
  std::array<QComboBox*, 4> CmbCorr{};
  std::array<QComboBox*, 4> CmbPay{};
  std::array<QComboBox*, 4> CmbMonth{};
  // Rows 10 to 17 of each column.
  std::array<std::array<QLineEdit*, 4>, kDeclaration6Amounts> EditAmount{};
  std::array<QLineEdit*, 4> EditPayDate{};
  std::array<QPushButton*, 4> BtnFillIn{};

  // What a column's "Попълване" computed, with what, and the texts it put
  // into the amounts: at each look a column whose amounts its user left as
  // filled is filled again with the same choices (RefillAtLook).
  struct FilledColumn {
    std::function<InsuranceTotals()> compute;
    std::array<std::string, kDeclaration6Amounts> texts;
  };
  void ShowColumn(int column, const InsuranceTotals& totals);
  void RefillColumns();
  std::array<FilledColumn, 4> filled_{};
};

// The main window's command: creates the window, shows it modally, frees it.
void ShowDeclaration6(QWidget* owner);
