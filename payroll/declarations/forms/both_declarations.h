// The comparison of the sums of declarations 1 and 6 ("Сравнение на сумите
// от Декларации 1 и 6"): for one employer and month, the contributions and
// the income tax of declaration 6 counted from the payslips beside what the
// declaration-1 records give, for the chosen employee (upper grid) and for
// all the employees listed (lower grid), fund group by fund group.
#pragma once

#include <array>
#include <cstdint>

#include "payroll/reports/recap/contribution_rows.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class StringGrid;

// "%.2f" when the amount is at least 0.01 in magnitude, else "-".
void SetAmountOrDashCell(StringGrid& grid, int col, int row, double amount);
void SetAmountOrDashLabel(QLabel* label, double amount);
// "-" in every cell of columns 2 to 5.
void FillDashes(StringGrid& grid);
// Rows 1 to 7 of the column from the totals 0 to 6.
void WriteFundColumn(StringGrid& grid, int col, const InsuranceTotals& totals);
// The sum of rows 1 to 6 of the column as the cells show it (the tax row
// left out).
double SumColumnWithoutLastRow(const StringGrid& grid, int col);

class TFBothDeclarations : public FormBase {
 public:
  TFBothDeclarations(QWidget* owner, std::uint32_t employer, std::uint32_t employee);

  void FormShow();
  void CmbEmployerChange();
  void CmbOrderChange();
  void CmbStaffChange();
  void ChkIncludeCorrectionsClick();
  void ChkUseCorrPayFormsClick();
  void ChkCurrencyClick();
  void EmployeeGridDrawCell(StringGrid& grid, int col, int row, const QRect& rect, unsigned state);
  // The lower grid: all the employees listed.
  void BtnShowDocNo6Click();

  StringGrid* EmployeeGrid() const { return EmployeeGrid_; }
  StringGrid* GridDoc6() const { return GridDoc6_; }
  std::uint32_t ChosenEmployee() const { return employee_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillDeclarationStaffCombo();
  bool SelectedMonth(int& month, int& year) const;
  // The four columns and their labels.
  void WriteColumns(StringGrid& grid, const std::array<QLabel*, 4>& labels,
                    InsuranceTotals employeeTotals, InsuranceTotals employerTotals,
                    InsuranceTotals declaration1, int month, int year);
  void PlaceLabels(const StringGrid& grid, const std::array<QLabel*, 4>& labels);

  QComboBox* CmbEmployer = nullptr;
  QComboBox* CmbMonth = nullptr;
  QCheckBox* ChkIncludeCorrections = nullptr;
  QCheckBox* ChkUseCorrPayForms = nullptr;
  QComboBox* CmbOrder = nullptr;
  QComboBox* CmbStaff = nullptr;
  QLabel* LblName = nullptr;
  QCheckBox* ChkCurrency = nullptr;
  QLabel* CurrencyPanel = nullptr;
  StringGrid* EmployeeGrid_ = nullptr;
  StringGrid* GridDoc6_ = nullptr;
  std::array<QLabel*, 4> personLabels_{};
  std::array<QLabel*, 4> totalLabels_{};

  std::uint32_t givenEmployee_ = 0;
  std::uint32_t employee_ = 0;
};

// The main window's command: the form for the employer and the employee
// (both only preselect), modally.
void ShowBothDeclarations(QWidget* owner, std::uint32_t employer, std::uint32_t employee);
