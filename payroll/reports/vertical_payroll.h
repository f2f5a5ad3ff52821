// The summary payroll sheet: one month's payroll of one employer, or of one
// of its divisions, one row per employee with the accruals, his
// contributions, the income tax, the other deductions, the amount paid out
// and the employer's contributions, and a total row.  It is printed through
// the print program as "VerticalPayroll.stf".
#pragma once

#include <cstdint>
#include <filesystem>

#include "payroll/engine/payslip.h"
#include "payroll/reports/report_grid.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QPushButton;

// Columns of the sheet.
enum VerticalPayrollColumn : int {
  kVpNumber = 0,
  kVpName = 1,
  kVpAccruals = 2,
  kVpEmployeeContributions = 3,
  kVpIncomeTax = 4,
  kVpOtherDeductions = 5,
  kVpNet = 6,
  kVpEmployerContributions = 7,
  kVpColumns = 8,
};

struct PayslipSummary {
  double accruals = 0;
  double employeeContributions = 0;
  double incomeTax = 0;
  double otherDeductions = 0;
  double net = 0;
};

// The payslip's items sorted into the sheet's amounts: card transfers never
// count, corrections (generated kinds) only when included.
PayslipSummary ComputePayslipSummary(const PayrollRecord& payslip, bool withCorrections);

// Every Employer record in file order, deleted ones too, text field 60,
// object the RecordId; the first item selected.
void FillAllEmployersCombo(QComboBox* combo);
// One row per employee of the staff order (of the employer and division
// when given, 0 = any; those out of the list too): column 0 his running
// number with the RecordId as its number, column 1 his names (" (нап.)" for
// one out of the list); then an empty total row.
void FillSummaryRows(StringGrid& grid, int month, int year, std::uint32_t employer,
                     std::uint32_t division);
// The amounts of the rows FillSummaryRows made: the payslips of the month (a
// past month from its archive, the corrected copy first when corrected),
// the employer's contributions, the totals of the shown texts on the last
// row; rows without an amount are dropped.  Nothing for an invalid month.
void ComputeSummaryPayroll(StringGrid& grid, int month, int year, std::uint32_t employer,
                           bool withCorrections, bool corrected);

class TFVerticalPayroll : public FormBase {
  Q_OBJECT

 public:
  explicit TFVerticalPayroll(QWidget* owner);

  // The job file of the sheet.
  static std::filesystem::path JobFile();

  void FormShow();
  void CmbEmployerChange();
  void CmbDivisionChange();
  void CmbMonthChange();
  void ChkUseCorrPayFormsClick();
  void BtnShowClick();
  void BtnPrintClick();
  void GridDrawCell(int col, int row, const QRect& rect, unsigned state);
  void GridMouseDown(int col);

  StringGrid* Grid() const { return Grid_; }
  const ReportGridSort& Sort() const { return sort_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QComboBox* CmbEmployer = nullptr;
  QComboBox* CmbDivision = nullptr;
  QComboBox* CmbMonth = nullptr;
  QCheckBox* ChkIncludeCorrections = nullptr;
  QCheckBox* ChkUseCorrPayForms = nullptr;
  QPushButton* BtnShow = nullptr;
  QPushButton* BtnPrint = nullptr;
  StringGrid* Grid_ = nullptr;

  std::uint32_t employer_ = 0;
  std::uint32_t division_ = 0;
  int month_ = 0;
  int year_ = 0;
  // What "Покажи" computed the grid with; filled_ while it shows it.
  bool includeCorrections_ = false;
  bool corrected_ = false;
  bool filled_ = false;
  // Fills the grid with the shown choices from the files as they are.
  void ComputeShown();
  ReportGridSort sort_;
  bool shown_ = false;
};

// Creates the sheet, shows it modally and frees it.
void ShowVerticalPayroll(QWidget* owner);
