// "Доходи на служител...": the income statement of one employee over a
// range of months on two screen pages, printed on a system printer (or into
// a PDF file) or as text pages on the matrix printer.
#pragma once

#include <cstdint>
#include <functional>

#include "payroll/reports/recap/recap_rows.h"
#include "payroll/reports/report_table.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class PaintBox;

class TFEmplInc : public FormBase {
  Q_OBJECT

 public:
  TFEmplInc(QWidget* owner, std::uint32_t employee, std::uint32_t employer);
  ~TFEmplInc() override;

  void FormCreate();
  void CmbEmployerChange();
  void CBSortOrderChange();
  void CBStaffChange();
  void BtnCreateClick();
  void BtnPrintClick();

  std::uint32_t Employee() const { return employee_; }
  const RecapTable& Table() const { return table_; }
  QWidget* PaintBox1() const;
  QWidget* PaintBox2() const;
  // The page of the screen, in pixels.
  int PageWidth() const { return pageWidth_; }
  int PageHeight() const { return pageHeight_; }

 private:
  void FillStaff();
  void PaintPage(int n, QPainter& dc);
  void UseFormFont();
  void PrintOnSystemPrinter();

  // The statement shown built again, with the choices it was made with,
  // and laid out on the screen's pages.
  void BuildShown();

  std::uint32_t employee_ = 0;
  std::function<void()> build_;
  RecapTable table_;
  RecapReport report_{table_};
  int pageWidth_ = 0;
  int pageHeight_ = 0;

  QComboBox* CmbEmployer;
  QComboBox* CmbFromMonth;
  QComboBox* CmbToMonth;
  QComboBox* CBSortOrder;
  QComboBox* CBStaff;
  QCheckBox* ChkUniteRecords;
  QCheckBox* ChkCorrections;
  QCheckBox* ChkAllMonths;
  QCheckBox* ChkCurrency;
  QLabel* CurrencyPanel;
  QScrollArea* ScrollBox;
  QWidget* pages_;
  PaintBox* paintBoxes_[2];
};

// Opens the statement modally once the recalculation pass is idle, on the
// employee and employer selected in the main window.
void ShowIncomeStatement(QWidget* owner, std::uint32_t employee, std::uint32_t employer);
