// The payslip screen: the payslip of the current month of one employee at a
// time, its accruals and deductions side by side, the totals and the tax
// figures below, in leva or in euro, and printed on a system printer or as
// text on the matrix printer.  The screen changes no record.
#pragma once

#include <cstdint>
#include <functional>

#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPainter;
class StringGrid;

// Fills the list with every employee that passes the staff filter, named in
// the sort mode (0 number, 1 name, 2 personal number) and cut to the box's
// width less the margin, " (2 з.)" after a second record; sorted by the
// text, each item carrying its RecordId; the first chosen.
void FillStaffNameList(QComboBox* box, int mode, int margin);
// One page on the system printer with the payslip layout of the settings
// (fonts, frame, blank lines, margins): the print dialog (pages 1 to 1
// unless pageRange), then draw(painter, left, top) on the page.  A failure
// aborts the job and shows "Грешка при Отпечатване на документа!".  True
// when the page was printed.
bool PrintOnePayslipPage(QWidget* owner, int month, int year, bool pageRange,
                         const std::function<void(QPainter&, int left, int top)>& draw);

// Fills the grid from the payslip: one row per item pair, at least one.
void FillPayslipGrid(StringGrid& grid, const PayrollRecord& payslip);

class TFForm : public FormBase {
  Q_OBJECT

 public:
  // staffId: the employee shown first.
  TFForm(QWidget* owner, std::uint32_t staffId);
  ~TFForm() override;

  void CBSortOrderChange();
  void CBStaffChange();
  void ChkCurrencyClick();
  void SBPrintClick();

  // The employee shown (the form's Tag).
  std::uint32_t ShownStaff() const { return shown_; }
  // The amount in the display currency.
  double DisplayAmount(double amount) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FillStaffList();
  void ShowEmployee(std::uint32_t staffId);
  // What a print of the employee's payslip is made of, in the display
  // currency.
  struct PrintedPayslip {
    PayrollRecord payslip;
    RecordBuffer staff{}, salData{};
    std::uint8_t kind = 0;
  };
  bool ReadPrintedPayslip(std::uint32_t staffId, PrintedPayslip& out) const;
  void PrintOnMatrixPrinter(std::uint32_t staffId);
  void PrintOnSystemPrinter(std::uint32_t staffId);

  bool payslipEuro_ = false;  // the stored amounts are euro
  bool displayEuro_ = false;  // the amounts are shown in euro
  std::uint32_t first_ = 0;
  std::uint32_t shown_ = 0;
  // The sort mode as the form showed it: the form's end remembers the one its
  // user chose, and only when he chose another.
  int shownSortMode_ = 0;
  PayrollRecord payslip_;
  QComboBox* CBSortOrder;
  QComboBox* CBStaff;
  QCheckBox* ChkCurrency;
  QLabel* CurrencyPanel;
  QLabel* LName;
  StringGrid* SGSingleTable;
  QLabel* LblAllPaymentsSum;
  QLabel* LInsureSumm;
  QLabel* LblExtraInsureSum;
  QLabel* LblTaxBase;
  QLabel* LblInsureSum;
  QLabel* LblTaxReduction;
  QLabel* LblTaxedSum;
  QLabel* LblAllTaxesSum;
  QLabel* LblSumToPay;
  QLabel* LSalary;
  QLabel* LExp;
  QLabel* LMOD;
};

// Shows the payslip screen modally on the employee.
void ShowPayslips(QWidget* owner, std::uint32_t staffId);
