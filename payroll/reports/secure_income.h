// The insurable income report, " Осигурителни доходи": per employee of one
// employer over a range of months, the insurable amount of the payslips
// (capped at each month's maximum), the minimum insurable income reduced to
// the days worked, the base on which the contributions were computed and
// the difference of the first and the last, every month brought into the
// chosen currency before it is added, with a total row.  Printed through the
// print program as "Report.stf" or exported as a table.
#pragma once

#include <cstdint>
#include <filesystem>

#include "payroll/reports/report_grid.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

enum SecureIncomeColumn : int {
  kSiNumber = 0,
  kSiEmployeeNumber = 1,
  kSiName = 2,
  kSiInsurable = 3,
  kSiReducedMinimum = 4,
  kSiBase = 5,
  kSiDifference = 6,
  kSiColumns = 7,
};

struct InsurableIncomeSums {
  double insurable = 0;
  double reducedMinimum = 0;
  double base = 0;
};

// The employee's sums over the months (a later end is the current month);
// the Staff record and payslip of a past month from the archives, the
// corrected copies first when asked.  A month without working days adds no
// reduced minimum.
InsurableIncomeSums SumInsurableIncome(std::uint32_t id, int fromMonth, int fromYear, int toMonth,
                                       int toYear, bool corrected, bool euro);
// Columns 3 to 6 of the row.
void WriteInsurableCells(StringGrid& grid, int row, const InsurableIncomeSums& sums);
// The sum of the non-empty data cells of the column, as shown.
double SumGridColumn(const StringGrid& grid, int col);
// The report into the grid: the employees of the staff order of the employer
// (0 = any; those out of the list only when shown) with an insurable sum or
// a base, and a total row when there are several.
void ComputeInsurableIncomeGrid(StringGrid& grid, std::uint32_t employer, int fromMonth,
                                int fromYear, int toMonth, int toYear, bool corrected,
                                bool showDeleted, bool euro);

class TFSecureIn : public FormBase {
  Q_OBJECT

 public:
  explicit TFSecureIn(QWidget* owner);

  static std::filesystem::path JobFile();

  void FormShow();
  void CmbEmployerChange();
  void ChkCurrencyClick();
  void BtnPrintClick();
  void BtnExportClick();
  void GridDrawCell(int col, int row, const QRect& rect, unsigned state);
  void GridMouseDown(int col);

  StringGrid* Grid() const { return Grid_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool ChosenPeriod(int& fromMonth, int& fromYear, int& toMonth, int& toYear) const;

  QComboBox* CmbEmployer = nullptr;
  QComboBox* CmbFromMonth = nullptr;
  QComboBox* CmbToMonth = nullptr;
  QCheckBox* ChkUseCorrPayForms = nullptr;
  QCheckBox* ChkShowDeleted = nullptr;
  QCheckBox* ChkCurrency = nullptr;
  QLabel* CurrencyPanel = nullptr;
  QPushButton* BtnPrint = nullptr;
  QPushButton* BtnExport = nullptr;
  QPushButton* BtnClose = nullptr;
  StringGrid* Grid_ = nullptr;

  int lineHeight_ = 0;
  ReportGridSort sort_;
};

// Nothing without the main grid; else the report, shown modally.
void ShowSecureIncome(QWidget* owner, StringGrid* mainGrid);
