/*
 * Builds the common parts of payroll report forms around a StringGrid: month lists, amount cells,
 * row clean-up, sorting, printing and shared controls. A month travels as one integer kept with
 * its combo item, packed by AddReportMonthItems and unpacked by SplitReportMonthItem. The object
 * in column 0 tells the kind of a data row: nonzero for an employee, zero for a blank or closing
 * row, and clearing, numbering and sorting all rely on it. The caller's ReportGridSort carries the
 * chosen order from SortReportGridByTitle over to RefillReportGrid, which applies it again to
 * newly filled rows.
 */
#include "payroll/reports/report_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <vector>

#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/process.h"
#include "shared/core/files.h"
#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/form.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

// Smallest absolute amount that gets text; anything nearer to zero leaves its cell blank, which
// lets DropEmptyAmountRows recognise rows without amounts.
constexpr double kMinShownAmount = 0.01;

// Hands left clicks on title cells to the report's handler; the grid still
// gets every click.
class TitleClickFilter : public QObject {
 public:
  // The grid becomes the QObject parent, so the filter is deleted with it and the grid_ reference
  // needs no separate lifetime care.
  TitleClickFilter(StringGrid& grid, std::function<void(int)> handler)
      : QObject(&grid), grid_(grid), viewport_(grid.viewport()), handler_(std::move(handler)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Entering and leaving the grid changes how its current row is drawn.
    // (A grid being destroyed still loses the focus: only the viewport, while
    // it lives, is touched then.)
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      if (viewport_) viewport_->update();
    } else if (viewport_ && watched == viewport_.data() &&
               event->type() == QEvent::MouseButtonPress && handler_) {
      // The position is relative to the viewport, which is why presses are taken from that widget
      // and not from the grid itself. Column 0 holds the row numbers and is left out, so the
      // handler gets 1 or higher.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      int col = 0, row = 0;
      if (mouse->button() == Qt::LeftButton &&
          grid_.CellAt(mouse->position().toPoint(), col, row) && row < grid_.FixedRows() &&
          col >= 1)
        handler_(col);
    }
    // The base class returns false here, so the press goes on to the grid after the handler has
    // run.
    return QObject::eventFilter(watched, event);
  }

 private:
  StringGrid& grid_;
  QPointer<QWidget> viewport_;
  std::function<void(int)> handler_;
};

}  // namespace

// ---- month items ---------------------------------------------------------------------------

std::string ReportMonthText(int month, int year) {
  // MonthNames is indexed by the month number itself, so the check also keeps the lookup in range;
  // a bad month gives an empty string.
  if (month < 1 || month > 12) return {};
  return std::string(MonthNames[std::size_t(month)]) + StrPrintf(" %d ", year) +
         std::string("г."_cp);
}

// Walks back one month at a time, at most 99 steps, so the list holds up to 100 months including
// the last one. From 12/2024 it reaches 9/2016; from 3/2006 it stops at 1/2005. A last month
// before 2005 is returned as its own first month.
void FirstListedReportMonth(int lastMonth, int lastYear, int& firstMonth, int& firstYear) {
  constexpr int kFirstListYear = 2005;
  constexpr int kMaxListMonths = 100;
  firstMonth = lastMonth;
  firstYear = lastYear;
  for (int step = 1; step < kMaxListMonths; ++step) {
    int m = firstMonth, y = firstYear;
    PrevMonth(m, y);
    // The step is tried on copies, so the results keep the last accepted month when the limit is
    // crossed.
    if (y < kFirstListYear) break;
    firstMonth = m;
    firstYear = y;
  }
}

// Appends to whatever the combo already holds, oldest month first, both ends included: 11/2023 to
// 2/2024 adds four items. A first month later than the last adds nothing, and neither does an
// invalid end.
void AddReportMonthItems(QComboBox* combo, int firstMonth, int firstYear, int lastMonth,
                         int lastYear) {
  if (!IsValidDate(1, firstMonth, firstYear) || !IsValidDate(1, lastMonth, lastYear)) return;
  int month = firstMonth, year = firstYear;
  while (year < lastYear || (year == lastYear && month <= lastMonth)) {
    AddItem(combo, ReportMonthText(month, year), std::int64_t(year) * kReportMonthFactor + month);
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
}

void AddRecentReportMonths(std::initializer_list<QComboBox*> combos, int month, int year) {
  int firstMonth = 0, firstYear = 0;
  FirstListedReportMonth(month, year, firstMonth, firstYear);
  for (QComboBox* combo : combos) {
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    AddReportMonthItems(combo, firstMonth, firstYear, month, year);
    // Selects the newest month, as the items run from oldest to newest. For an empty combo the
    // index is -1, which Qt takes as no selection.
    combo->setCurrentIndex(combo->count() - 1);
  }
}

// A single month is written once, without a dash. A longer period repeats the year on both sides
// but puts the closing suffix only at the end. The order of the two months is not checked.
std::string ReportPeriodText(int fromMonth, int fromYear, int toMonth, int toYear) {
  if (fromMonth == toMonth && fromYear == toYear) return ReportMonthText(fromMonth, fromYear);
  if (fromMonth < 1 || fromMonth > 12 || toMonth < 1 || toMonth > 12) return {};
  return std::string(MonthNames[std::size_t(fromMonth)]) + StrPrintf(" %d - ", fromYear) +
         std::string(MonthNames[std::size_t(toMonth)]) + StrPrintf(" %d ", toYear) +
         std::string("г."_cp);
}

// The month sits in the low five bits and the year above them, so kReportMonthFactor has to agree
// with this split. For March 2024, 2024 * 32 + 3 = 64771, where 64771 & 31 gives 3 and 64771 >> 5
// gives 2024. The outputs are written even when the result is false.
bool SplitReportMonthItem(std::int64_t object, int& month, int& year) {
  month = int(object & 31);
  year = int(object >> 5);
  return object > 0 && IsValidDate(1, month, year);
}

bool SelectedReportMonth(const QComboBox* combo, int& month, int& year) {
  month = year = 0;
  const int index = combo->currentIndex();
  if (index < 0) return false;
  if (SplitReportMonthItem(ItemObject(combo, index), month, year)) return true;
  // A rejected item has already left its decoded parts in the outputs, so they are zeroed again;
  // callers see 0/0 on every failure.
  month = year = 0;
  return false;
}

// ---- amount cells ------------------------------------------------------------------------

double SetAmountCell(StringGrid& grid, int col, int row, double amount) {
  grid.SetCell(col, row,
               std::fabs(amount) >= kMinShownAmount
                   ? FormatNumberByType(ValueType::CURRENCY, amount)
                   : std::string());
  // Returns the amount read back from the cell text, not the argument, so sums built from the
  // results follow what the grid shows.
  return ShownAmount(grid, col, row);
}

double ShownAmount(const StringGrid& grid, int col, int row) {
  return TextToNumber(grid.Cell(col, row));
}

// Cells holding nothing but spaces count as blank. With firstCol past the last column there is
// nothing to look at and the row counts as blank.
bool IsBlankFrom(const StringGrid& grid, int row, int firstCol) {
  for (int col = firstCol; col < grid.ColCount(); ++col) {
    std::string text = grid.Cell(col, row);
    if (TrimSpaces(text) > 0) return false;
  }
  return true;
}

// ---- rows ---------------------------------------------------------------------------------

void ClearReportGrid(StringGrid& grid) {
  // One data row always stays below the titles. If it is the sole one and has no object, the grid
  // is taken as already cleared and left untouched.
  const int first = grid.FixedRows();
  if (grid.RowCount() == first + 1 && grid.Object(0, first) == 0) return;
  grid.SetRowCount(first + 1);
  ClearGridRowCells(grid, first);
  grid.SetRow(first);
}

void DropEmptyAmountRows(StringGrid& grid, int firstAmountCol) {
  // Runs from the bottom up because a deletion shifts the rows below it; the rows still to be
  // checked keep their indexes.
  for (int row = grid.RowCount() - 1; row >= grid.FixedRows(); --row)
    if (IsBlankFrom(grid, row, firstAmountCol)) DeleteGridDataRow(grid, row, false);
  // Numbers are given out again after the deletions so that they have no gaps. Rows without an
  // object get an empty number and don't advance the count.
  int number = 0;
  for (int row = grid.FixedRows(); row < grid.RowCount(); ++row)
    grid.SetCell(0, row, grid.Object(0, row) != 0 ? std::to_string(++number) : std::string());
}

// Finds the rows that may be reordered, leaving a closing row without an object in its place at
// the bottom. With one title row and data in rows 1 to 4, the last without an object, the range is
// 1 to 3. False also covers a single employee, where there is nothing to sort.
bool EmployeeRowRange(const StringGrid& grid, int& first, int& last) {
  first = grid.FixedRows();
  last = grid.RowCount() - 1;
  if (first > last || grid.Object(0, first) == 0) return false;
  if (grid.Object(0, last) == 0) --last;
  return last > first;
}

// ---- sorting --------------------------------------------------------------------------------

bool SortReportGridByTitle(StringGrid& grid, ReportGridSort& sort, int col, ValueType type) {
  int first = 0, last = 0;
  if (col < 1 || col >= grid.ColCount() || !EmployeeRowRange(grid, first, last)) return false;
  // A second click on the same column turns the order round; a different column starts ascending.
  // This must come before sort.column is overwritten.
  sort.descending = sort.column == col ? !sort.descending : false;
  sort.column = col;
  QuickSortGridRows(first, last, grid, col, sort.descending, type, false);
  grid.viewport()->update();
  return true;
}

// Fills the grid anew and then restores the order the user had chosen. The rows are sorted again
// only if the fill reports a different order in sort, the column still exists and there are at
// least two employee rows; otherwise sort keeps what the fill left.
void RefillReportGrid(StringGrid& grid, ReportGridSort& sort, ValueType (*typeOf)(int col),
                      const std::function<void()>& fill) {
  // Copied first because the reset and the fill may both change sort.
  const ReportGridSort chosen = sort;
  // What the fill leaves is the order its rows come in, whether or not it
  // says so itself.
  sort.Reset();
  fill();
  int first = 0, last = 0;
  if (chosen.column > 0 && (sort.column != chosen.column || sort.descending != chosen.descending) &&
      chosen.column < grid.ColCount() && EmployeeRowRange(grid, first, last)) {
    QuickSortGridRows(first, last, grid, chosen.column, chosen.descending, typeOf(chosen.column),
                      false);
    sort = chosen;
  }
  grid.viewport()->update();
}

// ---- printing --------------------------------------------------------------------------------

bool PrintReportGrid(QWidget* owner, const std::filesystem::path& job, std::string_view header,
                     const StringGrid& grid, int firstNumberCol) {
  // One entry per column, where 1 marks a number column: everything from firstNumberCol to the
  // right. A negative firstNumberCol marks them all.
  std::vector<std::uint8_t> types(std::size_t(std::max(grid.ColCount(), 0)), 0);
  for (int col = std::max(firstNumberCol, 0); col < grid.ColCount(); ++col)
    types[std::size_t(col)] = 1;
  if (!WriteTypedGridPrintJob(job, header, "", grid, types, CurrentPrinterSettings(), false)) {
    ShowJobFileError(owner, job);
    return false;
  }
  // The print program shows its own troubles.
  (void)StartPrintProgram(job);
  // True means that the job file was written, not that the print program started.
  return true;
}

// The reason is read from LastFileError() at the time of the call, so call this directly after the
// failed write, before other file work.
void ShowJobFileError(QWidget* owner, const std::filesystem::path& job) {
  ShowFileNotCreated(owner, PathToCp1251(job), LastFileError());
}

// Looks for the spreadsheet program in the folder of the configured word processor:
// /opt/office/Word leads to /opt/office/Excel. Without that setting, or when the start check
// reports a problem, nothing is run and the result is false.
bool StartSpreadsheetProgram(const std::filesystem::path& file) {
  const std::string word = CurrentSalariesConfig().wordPath.str();
  if (word.empty()) return false;
  const std::filesystem::path spreadsheet = std::filesystem::path(word).parent_path() / "Excel";
  return ProgramStartProblem(spreadsheet) == 0 && RunWithArgs(spreadsheet, file.string());
}

// ---- the forms ---------------------------------------------------------------------------

ReportFormControls MakeReportFormControls(QWidget* parent) {
  ReportFormControls controls;
  controls.currency = MakeControl<QCheckBox>(parent, "ChkCurrency", " Покажи сумите в левове"_cp);
  controls.currencyPanel = MakeControl<QLabel>(parent, "CurrencyPanel");
  controls.currencyPanel->setAlignment(Qt::AlignCenter);
  controls.currencyPanel->setMinimumWidth(48);
  controls.print = MakeControl<QPushButton>(parent, "BtnPrint", "Печат"_cp);
  controls.exportButton = MakeControl<QPushButton>(parent, "BtnExport", "Експорт"_cp);
  controls.close = MakeControl<QPushButton>(parent, "BtnClose", "Изход"_cp);
  return controls;
}

void SetCurrencyOfMonth(const ReportFormControls& controls, int month, int year) {
  const bool euro = IsEuroPeriod(month, year);
  // The box stands for amounts in levs, hence the negation: a euro month clears it. Qt emits
  // toggled when the state changes, so a directly connected slot runs before the caption is
  // updated.
  controls.currency->setChecked(!euro);
  ShowCurrencyCaption(controls.currencyPanel, euro);
}

// Fills rows 0 and 1 of a five-column layout. The period row needs columns 1 to 4 for its two
// captions and two lists, so the employer list spans the same four. The month lists stay empty
// until AddRecentReportMonths or AddReportMonthItems fills them.
void AddEmployerPeriodRows(QWidget* top, QGridLayout* fields, QComboBox*& employer,
                           QComboBox*& fromMonth, QComboBox*& toMonth) {
  employer = MakeControl<QComboBox>(top, "CmbEmployer");
  fromMonth = MakeControl<QComboBox>(top, "CmbFromMonth");
  toMonth = MakeControl<QComboBox>(top, "CmbToMonth");
  for (QComboBox* combo : {fromMonth, toMonth}) combo->setMaxVisibleItems(32);
  fields->addWidget(MakeControl<QLabel>(top, "LblEmployer", "Работодател"_cp), 0, 0);
  fields->addWidget(employer, 0, 1, 1, 4);
  fields->addWidget(MakeControl<QLabel>(top, "LblPeriod", "Период"_cp), 1, 0);
  fields->addWidget(MakeControl<QLabel>(top, "LblFrom", "от"_cp), 1, 1);
  fields->addWidget(fromMonth, 1, 2);
  fields->addWidget(MakeControl<QLabel>(top, "LblTo", "до"_cp), 1, 3);
  fields->addWidget(toMonth, 1, 4);
}

// ---- events ----------------------------------------------------------------------------------

void ConnectReportGrid(StringGrid& grid, std::function<void(int col)> onTitleClick) {
  grid.OnMouseWheelDown = [&grid](bool& handled) { GridWheelDown(grid, handled); };
  grid.OnMouseWheelUp = [&grid](bool& handled) { GridWheelUp(grid, handled); };
  auto* filter = new TitleClickFilter(grid, std::move(onTitleClick));
  // Both installations are needed: mouse presses arrive at the viewport, while focus changes are
  // watched on the grid as well.
  grid.viewport()->installEventFilter(filter);
  grid.installEventFilter(filter);
}

// Draws title cells only; for data rows and cells without the gdFixed state it returns without
// drawing.
void DrawReportTitleCell(StringGrid& grid, int col, int row, const QRect& rect, unsigned state) {
  if (row >= grid.FixedRows() || !(state & gdFixed)) return;
  DrawMultiLineCell(grid, col, row, rect, grid.Canvas().TextHeight("TEXT"), 2);
}

// Grows the designed height by whole grid rows, keeping 100 pixels of the available screen height
// free. With 500 designed, 1040 available and rows of 20, the limit is 940 and twenty steps of 21
// give 920. A design already above the limit, or a missing screen, returns the designed height.
int ReportFormHeight(int designed, const StringGrid& grid) {
  int height = designed;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const int limit = screen->availableGeometry().height() - 100;
    while (height + grid.DefaultRowHeight() + 1 <= limit) height += grid.DefaultRowHeight() + 1;
  }
  return height;
}

// One text line on top of a normal row: a text height of 14 and a default row of 20 give 34.
// Leaves room for the wrapped titles of DrawReportTitleCell.
int TwoLineTitleHeight(StringGrid& grid) {
  return grid.Canvas().TextHeight("TEXT") + grid.DefaultRowHeight();
}
