// The employer insurance payments: for one employer and a range of months,
// what the employer owes on each employee's pay by group of funds, each
// month brought into the chosen currency before it is added, with a row
// total and a grand total row.  Printed through the print program as
// "Report.stf" or exported as a table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "payroll/reports/recap/contribution_rows.h"
#include "payroll/reports/report_grid.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// Columns of the report: the running number, the employee number, the name,
// the six insurance totals and their sum.
enum EmployerPaymentsColumn : int {
  kEpNumber = 0,
  kEpEmployeeNumber = 1,
  kEpName = 2,
  kEpFirstAmount = 3,
  kEpAll = 9,
  kEpColumns = 10,
};

// Whether every total is 0.
bool IsZeroTotals(const InsuranceTotals& totals);
// The three names; " (2 з.)" for the later of two linked records (" (2 з.,
// нап.)" when it is out of the list), " (нап.)" for another one out of the
// list.
std::string FormatEmployeeNameWithMarks(std::uint32_t employeeId);
// The employee's row (found by the number of column 0, else the first data
// row when it holds nobody, else a new last row) with its number, employee
// number and name, its amounts emptied.
int FindOrAddEmployeeRow(StringGrid& grid, std::uint32_t employeeId);
// Columns 3 to 8 from totals 0 to 5, column 9 their sum.
void WriteContributionCells(StringGrid& grid, int row, const InsuranceTotals& totals);
// Removes the rows whose amounts are all blank (the only data row is
// emptied instead) and numbers column 0 again.
void DropBlankContributionRows(StringGrid& grid);
// One empty data row.
void ResetReportGrid(StringGrid& grid);
// The report of the employer over the months into the grid.
void ComputeEmployerContributionsGrid(StringGrid& grid, std::uint32_t employer, int fromMonth,
                                      int fromYear, int toMonth, int toYear,
                                      bool includeCorrections, bool useCorrected, bool euro);

class TFEmployerInsurancePayments : public FormBase {
  Q_OBJECT

 public:
  explicit TFEmployerInsurancePayments(QWidget* owner);

  static std::filesystem::path JobFile();

  void FormShow();
  void CmbEmployerChange();
  void ChkCurrencyClick();
  void BtnShowClick();
  void BtnPrintClick();
  void BtnExportClick();
  void GridDrawCell(int col, int row, const QRect& rect, unsigned state);
  void GridSelectCell(int col, int row, bool& canSelect);
  void GridMouseDown(int col);

  StringGrid* Grid() const { return Grid_; }
  const ReportGridSort& Sort() const { return sort_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The chosen months; false when either is missing or the first is later.
  bool ChosenPeriod(int& fromMonth, int& fromYear, int& toMonth, int& toYear) const;

  QComboBox* CmbEmployer = nullptr;
  QComboBox* CmbFromMonth = nullptr;
  QComboBox* CmbToMonth = nullptr;
  QCheckBox* ChkIncludeCorrections = nullptr;
  QCheckBox* ChkUseCorrPayForms = nullptr;
  QCheckBox* ChkShowDeleted = nullptr;
  QCheckBox* ChkCurrency = nullptr;
  QLabel* CurrencyPanel = nullptr;
  QPushButton* BtnShow = nullptr;
  QPushButton* BtnPrint = nullptr;
  QPushButton* BtnExport = nullptr;
  QPushButton* BtnClose = nullptr;
  StringGrid* Grid_ = nullptr;

  ReportGridSort sort_;
  int selectedRow_ = 1;
};

// Creates the report, shows it modally and frees it.
void ShowEmployerInsurancePayments(QWidget* owner);
