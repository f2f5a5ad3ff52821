// What the report grids of the period reports have in common: one row per
// employee with its running number in column 0 (the cell's number is the
// Staff RecordId, 0 on the total row), amount cells shown as "%.2f" and empty
// below 0.01, totals summed from the shown texts, titles broken into lines at
// '|', a click on a title sorting the employee rows by that column (a second
// click reversing it) with the numbering and the total row in place, and the
// wheel scrolling three rows.
//
// Their month lists carry year × 32 + month.
#pragma once

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "shared/ui/string_grid.h"
#include "shared/values/value_types.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

// ---- month items -----------------------------------------------------------------------

inline constexpr int kReportMonthFactor = 32;

// "Март 2025 г." (1251).
std::string ReportMonthText(int month, int year);
// One item per month from the first to the last, object year × 32 + month.
void AddReportMonthItems(QComboBox* combo, int firstMonth, int firstYear, int lastMonth,
                         int lastYear);
// The first month of a list that ends with the month: at most the last 100
// months, none before January 2005.
void FirstListedReportMonth(int lastMonth, int lastYear, int& firstMonth, int& firstYear);
// The months from January 2005 to the month, at most the last 100, each
// combo's last item selected.
void AddRecentReportMonths(std::initializer_list<QComboBox*> combos, int month, int year);
// "Март 2025 - Май 2025 г." for a period of several months, else the month's
// ReportMonthText.
std::string ReportPeriodText(int fromMonth, int fromYear, int toMonth, int toYear);
// The month of an item's object (month = object & 31, year = object >> 5);
// false when that is no valid month.
[[nodiscard]] bool SplitReportMonthItem(std::int64_t object, int& month, int& year);
// The month of the combo's selected item; false with 0 and 0 when there is
// none.
[[nodiscard]] bool SelectedReportMonth(const QComboBox* combo, int& month, int& year);

// ---- amount cells ---------------------------------------------------------------------

// "%.2f" of the amount when it is at least 0.01 in magnitude, else empty;
// returns the amount the cell now shows (its text read back, 0 when empty),
// which is what a total adds.
double SetAmountCell(StringGrid& grid, int col, int row, double amount);
// The amount a cell shows: its text read as a number, 0 when empty.
double ShownAmount(const StringGrid& grid, int col, int row);
// Whether every cell of the row from the column on is blank after trimming.
bool IsBlankFrom(const StringGrid& grid, int row, int firstCol);

// ---- rows -------------------------------------------------------------------------------

// One empty data row, texts and numbers cleared; a grid that holds just one
// data row without a number already stays as it is.
void ClearReportGrid(StringGrid& grid);
// Removes, from the last row up, every data row whose cells from the column
// on are blank (the only data row is emptied instead); then column 0 numbers
// the rows that carry an employee from 1 and is blank on the others.
void DropEmptyAmountRows(StringGrid& grid, int firstAmountCol);
// The data rows that hold employees: from the first data row to the last
// one, the last left out when it holds no employee (the total row).  False
// when the first data row holds no employee or there are fewer than two.
[[nodiscard]] bool EmployeeRowRange(const StringGrid& grid, int& first, int& last);

// ---- sorting by a title --------------------------------------------------------------

struct ReportGridSort {
  int column = 0;
  bool descending = false;
  void Reset() { *this = {}; }
};

// A click on the title of the column: sorts the employee rows by its texts
// as the value type reads them, descending when the column was sorted
// ascending last, else ascending; the texts of column 0 stay where they are.
// False (nothing changes) for column 0 or when EmployeeRowRange fails.
bool SortReportGridByTitle(StringGrid& grid, ReportGridSort& sort, int col, ValueType type);
// A report window's refill at the look (FormBase::RefillAtLook): `fill`
// computes the grid again with the choices it was shown with; the order its
// user chose by a title (typeOf gives a column's value type) is put back.
void RefillReportGrid(StringGrid& grid, ReportGridSort& sort, ValueType (*typeOf)(int col),
                      const std::function<void()>& fill);

// ---- printing -------------------------------------------------------------------------------

// Writes the grid from column 1 on as the print job (column 1 on as text,
// columns from firstNumberCol on as numbers) under the header, and starts
// the print program on it.  A job that was not written whole starts nothing:
// "Грешка при създаване на файл", its path and why are shown and false
// returned.
bool PrintReportGrid(QWidget* owner, const std::filesystem::path& job, std::string_view header,
                     const StringGrid& grid, int firstNumberCol);
// "Грешка при създаване на файл", the job's path and why (the file layer's
// last error): a job that was not written whole, on which nothing is
// started.
void ShowJobFileError(QWidget* owner, const std::filesystem::path& job);
// Starts the spreadsheet program (the "Excel" beside the configured word
// processor) on the file; false when there is none or it could not start.
[[nodiscard]] bool StartSpreadsheetProgram(const std::filesystem::path& file);

// ---- the forms ---------------------------------------------------------------------

// The controls of every period report's form: the check box " Покажи сумите
// в левове" with its currency panel, and the buttons "Печат", "Експорт" and
// "Изход".
struct ReportFormControls {
  QCheckBox* currency = nullptr;
  QLabel* currencyPanel = nullptr;
  QPushButton* print = nullptr;
  QPushButton* exportButton = nullptr;
  QPushButton* close = nullptr;
};
ReportFormControls MakeReportFormControls(QWidget* parent);
// The currency of the month: the check box unchecked (euro) in a euro month,
// checked (leva) before, and the panel showing it.
void SetCurrencyOfMonth(const ReportFormControls& controls, int month, int year);
// "Работодател" and CmbEmployer on the layout's first row, "Период", "от",
// CmbFromMonth, "до" and CmbToMonth on its second (columns 0 to 4); the
// month lists show 32 lines.
void AddEmployerPeriodRows(QWidget* top, QGridLayout* fields, QComboBox*& employer,
                           QComboBox*& fromMonth, QComboBox*& toMonth);

// ---- events ------------------------------------------------------------------------------

// The wheel scrolls three rows (GridWheelUp/Down), and a left click on a
// title cell of column 1 or later is handed to the handler with its column.
void ConnectReportGrid(StringGrid& grid, std::function<void(int col)> onTitleClick);

// Draws a title cell as lines split at '|', centred, one text height apart
// (for OnDrawCell; data cells are left alone).
void DrawReportTitleCell(StringGrid& grid, int col, int row, const QRect& rect, unsigned state);
// The designed height of a report form grown by whole grid rows while it
// stays 100 pixels above the screen's bottom.
int ReportFormHeight(int designed, const StringGrid& grid);
// The height of a title row that holds two lines.
int TwoLineTitleHeight(StringGrid& grid);
