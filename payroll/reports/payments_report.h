// The payments report, " Суми по дадени пера": chosen payment items summed
// per employee over a range of months, one column of amounts per item and a
// column of days or counts for the items that carry a quantity.  A second
// employment record is merged into its main one on request, every month is
// brought into the chosen currency before it is added, and the grid is
// printed through the print program as "Report.stf" or exported.
//
// The item chooser fills one working set for the whole program between
// BeginPaymentsReport and EndPaymentsReport and shows the report on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/reports/report_grid.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The month items of the report's lists carry year × 65536 + month.
inline constexpr std::int64_t kPaymentsMonthFactor = 65536;

// The working set: the employer (0 = all), the item codes and the division
// RecordIds (none = all), each list ended by a 0, and per item the working
// sums of amounts and quantities.
struct PaymentsReportSelection {
  std::int32_t employer = 0;
  int itemCount = 0;
  int divisionCount = 0;
  std::vector<std::uint16_t> codes;
  std::vector<std::int32_t> divisions;
  std::vector<double> amounts;
  std::vector<double> quantities;
};
PaymentsReportSelection& PaymentsReportWorkingSet();

// A fresh working set for the items and divisions, every entry 0; false when
// it cannot be made.
bool BeginPaymentsReport(int itemCount, int divisionCount);
// Empties the working set.
void EndPaymentsReport();
// Nothing without items; else the report for the employer, shown modally,
// and the working set ended.
void ShowPaymentsReport(QWidget* owner, std::int32_t employer);

// Whether the item has a column of days or counts: absences of the
// catalogue, and codes 10000, 10110, 10305 and 10310 when catalogued.
bool HasQuantityColumn(std::uint32_t code);

// The width of a 1251 text as the grid's canvas measures it.
using TitleWidth = std::function<int(std::string_view)>;
// The width of the title's widest word.
int WidestWordWidth(std::string_view title, const TitleWidth& measure);
// The title with at most two blanks turned into '|' so that its lines fit
// the width, at least as wide as its widest word.
std::string WrapTitleToWidth(std::string title, int width, const TitleWidth& measure);

// Whether the days or counts of a second record may be added to its main
// one: always for code 10110, else only when the two employments do not
// overlap (one left before the other was hired).
bool MayAddLinkedQuantity(std::uint32_t code, std::uint32_t mainId, std::uint32_t secondId);

// The working sums of the record over the months, in the chosen currency:
// the current month from the live tables (not for a record marked deleted),
// earlier months from the archives (the corrected payslip first when asked).
void SumEmployeePeriod(std::uint32_t id, int fromMonth, int fromYear, int toMonth, int toYear,
                       bool corrected, bool euro);

// The grid's columns.
enum PaymentsReportColumn : int {
  kPrNumber = 0,
  kPrEmployeeNumber = 1,
  kPrName = 2,
  kPrFirstItem = 3,
};

// The title row from the working set's items; the columns that follow.
void BuildPaymentsTitles(StringGrid& grid, const TitleWidth& measure);
// The report of the period into the grid.
void FillPaymentsReport(StringGrid& grid, int fromMonth, int fromYear, int toMonth, int toYear,
                        bool corrected, bool unite, bool euro, const TitleWidth& measure);

// The report's own print job: header and footer always, the titles of the
// columns from 1 on wider than 0, "Types:" with a line only for grids of 4
// or 5 columns, and the rows.  False (nothing left at the path) when the
// path is empty or the job cannot be written whole.
[[nodiscard]] bool WriteReportFile(const std::filesystem::path& job, std::string_view header,
                                   std::string_view footer, const StringGrid& grid);

class TFPaymentsReport : public FormBase {
  Q_OBJECT

 public:
  explicit TFPaymentsReport(QWidget* owner);

  static std::filesystem::path JobFile();

  void FormShow();
  void BtnApplyClick();
  void BtnPrintClick();
  void BtnExportClick();
  void SGStaffDrawCell(int col, int row, const QRect& rect, unsigned state);
  void SGStaffMouseDown(int col);

  StringGrid* Grid() const { return SGStaff; }
  const ReportGridSort& Sort() const { return sort_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool ChosenMonths(int& fromMonth, int& fromYear, int& toMonth, int& toYear) const;
  TitleWidth Measure();

  QComboBox* CmbFrom = nullptr;
  QComboBox* CmbTo = nullptr;
  QCheckBox* ChkCorrections = nullptr;
  QCheckBox* ChkUniteRecords = nullptr;
  QCheckBox* ChkCurrency = nullptr;
  QLabel* CurrencyPanel = nullptr;
  QPushButton* BtnPrint = nullptr;
  QPushButton* BtnExport = nullptr;
  QPushButton* BtnClose = nullptr;
  QPushButton* BtnApply = nullptr;
  StringGrid* SGStaff = nullptr;

  int lineHeight_ = 0;
  ReportGridSort sort_;
};
