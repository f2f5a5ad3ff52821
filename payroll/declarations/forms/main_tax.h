// The annual tax equalisation window (" Изравняване на ДЗДДФЛ"): the
// equalisation of one employer (or all) over a chosen period, one row per
// employee; the employee's payroll data can be opened, employees excluded,
// the table printed through the print program, and OK stores the
// differences into the payroll of the current month.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "payroll/declarations/tax_equalisation.h"
#include "shared/records/codec.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class StringGrid;

// The payroll data editor of one employee: his Staff, SalData and BankData
// records; true when it closed with OK.
using StaffPayrollEditor =
    std::function<bool(QWidget* owner, RecordSpan staff, RecordSpan salData, RecordSpan bank)>;

// The print job of the grid's columns 1-13 under the title ("Text" for the
// names, "Number" for the rest); false when it was not written whole.
[[nodiscard]] bool WriteTaxReportFile(const std::filesystem::path& path, std::string_view caption,
                                      std::string_view title, const StringGrid& grid);

class TFMainTax : public FormBase {
 public:
  TFMainTax(QWidget* owner, StaffPayrollEditor editor);
  ~TFMainTax() override;

  void BtnPeriodClick();
  void StringGridClick();
  void ChkDontIncludeClick();
  void CheckIncludeClick();
  void BtnEditClick();
  void StringGridMouseDown(int col);
  void BtnPrintClick();
  void BtnOkClick();

  // Row i + 1 of the grid from entry i; columns fitted.
  void FillTaxGrid();
  void FitTaxGridColumns();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The entry of the selected row's employee, or nullptr.
  TaxEqualisationEntry* SelectedEntry();
  void FillTaxGridRow(int row, TaxEqualisationEntry& entry);
  void StringGridDrawCell(int col, int row, const QRect& rect, unsigned state);

  // The list computed again for the period last asked for.
  void ComputePeriod();
  // The list computed again from what the files hold, with the period,
  // the employees excluded, the order and the row its user chose
  // (FormBase::RefillAtLook).
  void RefillShown();

  StaffPayrollEditor editor_;
  // The current month the form showed its list in: the equalisation goes
  // into that month's payroll data.
  int shownMonth_ = 0, shownYear_ = 0;
  // The period and employer of the list.
  struct Period {
    int fromMonth = 0, fromYear = 0, toMonth = 0, toYear = 0;
    std::uint32_t employer = 0;
  };
  std::optional<Period> period_;
  // The last sorted column and its direction.
  int sortColumn_ = 0;
  bool sortDescending_ = false;
  bool sameYear_ = false;
  QComboBox *CmbEmployer = nullptr, *CmbFromMonth = nullptr, *CmbToMonth = nullptr;
  QPushButton *BtnPeriod = nullptr, *BtnEdit = nullptr, *BtnPrint = nullptr, *BtnOk = nullptr;
  QCheckBox *CheckInclude = nullptr, *ChkDontInclude = nullptr;
  QLabel* CurrencyPanel = nullptr;
  StringGrid* Grid = nullptr;
};

// The main window's command: shows the window modally, then frees it.
void ShowMainTax(QWidget* owner, StaffPayrollEditor editor);
