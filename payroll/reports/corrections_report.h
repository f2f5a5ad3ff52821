// The corrections report, "Справка корекции": the employees the main
// window's grid shows, in its order, with four columns for the corrections
// of the payroll fund and of the insurable sums, which stay empty; printed
// through the print program as "Report.stf".
#pragma once

#include <filesystem>

#include "shared/ui/form.h"
#include "shared/ui/string_grid.h"

class QPushButton;

// Columns 0 to 6 shown, 7 hidden with the Staff RecordId.
inline constexpr int kCorrReportColumns = 8;
inline constexpr int kCorrReportIdColumn = 7;

// The rows of the main grid's records: from its first data row, the
// RecordId in its last column, up to the first row that holds none; an
// empty row stays at the bottom.
void FillCorrectionRows(StringGrid& grid, const StringGrid& mainGrid);

class TFCorrReport : public FormBase {
  Q_OBJECT

 public:
  TFCorrReport(QWidget* owner, const StringGrid& mainGrid);

  static std::filesystem::path JobFile();
  // The printed title: the caption, ten blanks and the current month.
  std::string PrintTitle() const;

  void FormShow();
  void SGStaffDrawCell(int col, int row, const QRect& rect, unsigned state);
  void BBPrintClick();

  StringGrid* Grid() const { return SGStaff; }

 private:
  const StringGrid& mainGrid_;
  StringGrid* SGStaff = nullptr;
  QPushButton* BBPrint = nullptr;
  QPushButton* BBCancel = nullptr;
};

// The report of the rows the main grid shows, shown modally.
void ShowCorrectionsReport(QWidget* owner, const StringGrid& mainGrid);
