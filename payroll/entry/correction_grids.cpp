/*
 * Packs months into combo items and employee ids into a list, and turns what the user picks into a
 * correction run. The fill, find and read functions for months share one packing, so they must
 * change together. The ids in the staff list drive the recalculation: one employee's past months
 * are recalculated first, then the differences are collected, then the current month is
 * calculated. The run over the list repeats this and gathers failures for one closing message.
 */
#include "payroll/entry/correction_grids.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/past_corrections.h"
#include "payroll/engine/recalc.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/system_settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/form.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

// One item number holds month and year: April 2025 is 4 × 65536 + 2025 = 264169, and dividing
// gives back 4, remainder 2025. Months start at 1, so 0 stays free to mean that nothing is chosen.
constexpr int kMonthFactor = 65536;
constexpr int kFirstEuroYear = 2026;
constexpr std::size_t kNamedFailures = 3;

// A click on a data row of the grid makes that row current, whichever
// column was clicked.
class RowClickFilter : public QObject {
 public:
  // The grid is the parent, so Qt deletes the filter together with the grid it refers to.
  explicit RowClickFilter(StringGrid& grid) : QObject(&grid), grid_(grid) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      int col = 0, row = 0;
      if (grid_.CellAt(mouse->position().toPoint(), col, row) && row >= grid_.FixedRows())
        grid_.SetRow(row);
    }
    // The base class answers false, so the press still goes on to the grid.
    return QObject::eventFilter(watched, event);
  }

 private:
  StringGrid& grid_;
};

}  // namespace

void ForEachPeriodMonth(const CorrectionPeriod& p,
                        const std::function<void(int month, int year)>& f) {
  int month = p.fromMonth, year = p.fromYear;
  // Both dates use day 1, so only month and year decide. A period that ends before it starts makes
  // no call.
  while (CompareDates(1, month, year, 1, p.toMonth, p.toYear) <= 0) {
    f(month, year);
    NextMonth(month, year);
  }
}

void CurrentCorrectionMonth(int& month, int& year) {
  const SystemSettings settings = GetSystemSettings();
  month = settings.CurrentMonth();
  year = settings.CurrentYear();
}

void FirstListedCorrectionMonth(int& month, int& year) {
  int currentMonth = 0, currentYear = 0;
  CurrentCorrectionMonth(currentMonth, currentYear);
  month = 1;
  year = 2000;
  // Without any archive the search ends one month past the current one, and the cap below corrects
  // that. In April 2025 a first archive of October 2023 stays, while one of March 2025, or none,
  // gives January 2025.
  while (CompareDates(1, month, year, 1, currentMonth, currentYear) <= 0 &&
         !FileExists(GetArchiveFilePath(kTablePayslips, month, year)))
    NextMonth(month, year);
  if (CompareDates(1, month, year, 1, 1, currentYear) > 0) {
    month = 1;
    year = currentYear;
  }
}

void DefaultCorrectionStart(int countFromYear, int& month, int& year) {
  const CalcSettings settings = GetCalcSettings();
  // A fixed start outside these ranges is ignored and the July rule applies: countFromYear 2025
  // gives July 2024.
  if (settings.fixedStart != 0 && settings.month >= 1 && settings.month <= 12 &&
      settings.year >= 2000 && settings.year <= 2100) {
    month = settings.month;
    year = settings.year;
    return;
  }
  month = 7;
  year = countFromYear - 1;
}

void FillCorrectionMonthCombo(QComboBox* combo, int firstMonth, int firstYear, int lastMonth,
                              int lastYear) {
  const QSignalBlocker block(combo);
  combo->clear();
  ForEachPeriodMonth({firstMonth, firstYear, lastMonth, lastYear}, [&](int month, int year) {
    AddItem(combo, StrPrintf("%d  %s", year, std::string(MonthNames[std::size_t(month)]).c_str()),
            std::int64_t(month) * kMonthFactor + year);
  });
}

int FindCorrectionMonth(const QComboBox* combo, int month, int year) {
  return FindItemObject(combo, std::int64_t(month) * kMonthFactor + year);
}

bool ReadMonthPeriod(const QComboBox* from, const QComboBox* to, CorrectionPeriod& period) {
  const std::int64_t first = ComboSelectedObject(from);
  const std::int64_t last = ComboSelectedObject(to);
  if (first == 0 || last == 0) return false;
  const CorrectionPeriod read{int(first / kMonthFactor), int(first % kMonthFactor),
                              int(last / kMonthFactor), int(last % kMonthFactor)};
  if (CompareDates(1, read.fromMonth, read.fromYear, 1, read.toMonth, read.toYear) > 0)
    return false;
  period = read;
  return true;
}

std::string CorrectionMonthLabel(int month, int year) {
  // The clamp keeps the index within 0 to 12, so a month of 13 shows the name of month 12.
  std::string label(MonthNames[std::size_t(std::clamp(month, 0, 12))]);
  if (year < kFirstEuroYear) label += " (BGN)";
  return label;
}

// Appends without clearing, so the combo must be empty on entry. The item numbers are later passed
// to FillSelectedEmployeeCombo as the order.
void FillCorrectionSortOrders(QComboBox* sortOrder) {
  AddItem(sortOrder, "Номер"_cp, 0);
  AddItem(sortOrder, "Име"_cp, 1);
  AddItem(sortOrder, "ЕГН"_cp, 2);
  sortOrder->setCurrentIndex(0);
}

// The chosen id is read before clearing, which drops the selection. A temporary combo takes the
// employees from the shared filler, and its items are copied over with their ids.
void FillCorrectionStaffList(const QComboBox* sortOrder, QListWidget* staff) {
  const std::uint32_t chosen = ChosenStaff(staff);
  QComboBox names;
  names.setFont(staff->font());
  const QFontMetrics metrics(staff->font());
  FillSelectedEmployeeCombo(int(ComboSelectedObject(sortOrder)), &names, &metrics);
  const QSignalBlocker block(staff);
  staff->clear();
  for (int i = 0; i < names.count(); ++i)
    AddItem(staff, ToCp1251(names.itemText(i)), ItemObject(&names, i));
  staff->sortItems();
  // Looked up after the sort, because sorting moves items to other rows.
  staff->setCurrentRow(FindItemObject(staff, chosen));
}

std::uint32_t ChosenStaff(const QListWidget* staff) {
  const int row = staff->currentRow();
  return row >= 0 ? std::uint32_t(ItemObject(staff, row)) : 0;
}

bool ChooseStaff(QListWidget* staff, std::uint32_t recordId) {
  const int row = FindItemObject(staff, recordId);
  if (row < 0) return false;
  const QSignalBlocker block(staff);
  staff->setCurrentRow(row);
  return true;
}

void OpenCorrectionStaffList(QComboBox* sortOrder, QListWidget* staff, std::uint32_t recordId) {
  {
    const QSignalBlocker block(sortOrder);
    FillCorrectionSortOrders(sortOrder);
  }
  FillCorrectionStaffList(sortOrder, staff);
  if (recordId == 0 || !ChooseStaff(staff, recordId)) {
    const QSignalBlocker block(staff);
    staff->setCurrentRow(staff->count() > 0 ? 0 : -1);
  }
}

void SetUpCorrectionGrid(StringGrid& grid, int rowHeight, int extraLines, int headerAlignment,
                         int editableFrom) {
  // The canvas needs the grid's font before TextHeight measures with it. With rowHeight 20, a line
  // step of 15 and extraLines 2, the header is 20 + 2 × 15 = 50 high.
  grid.Canvas().font = grid.font();
  grid.SetFixedRows(1);
  grid.SetFixedCols(1);
  grid.Editing = true;
  grid.SetDefaultRowHeight(rowHeight);
  const int lineStep = grid.Canvas().TextHeight("TEXT");
  grid.SetRowHeight(0, rowHeight + extraLines * lineStep);
  grid.OnDrawCell = [&grid, lineStep, headerAlignment](int col, int row, const QRect& rect,
                                                       unsigned) {
    if (row == 0) DrawMultiLineCell(grid, col, row, rect, lineStep, headerAlignment);
  };
  // Columns left of editableFrom refuse selection, so RowClickFilter has to set the row for clicks
  // there.
  grid.OnSelectCell = [editableFrom](int col, int, bool& canSelect) {
    canSelect = col >= editableFrom;
  };
  // Mouse presses on a Qt scroll area arrive at its viewport, not at the area itself.
  grid.viewport()->installEventFilter(new RowClickFilter(grid));
}

std::string CorrectionAmountText(std::int64_t stotinki) {
  return stotinki != 0 ? FormatNumberByType(ValueType::CURRENCY, double(stotinki) * 0.01)
                       : std::string();
}

std::string CorrectionRateText(std::int64_t thousandths) {
  return thousandths != 0 ? FormatNumberByType(ValueType::FLOAT3, double(thousandths) * 0.001)
                          : std::string();
}

double CorrectionCellNumber(const std::string& cell) {
  std::string text = cell;
  TrimSpaces(text);
  return text.empty() ? 0 : ParseDouble(text).value_or(0);
}

bool AskRecalcAllCorrections(QWidget* owner) {
  return ShowMessageLines(owner, MB_ICONQUESTION | MB_OKCANCEL, nullptr,
                          "Фишовете и базовите суми на всички служители"_cp,
                          "ще бъдат преизчислени и корекциите"_cp,
                          "ще бъдат включени в текущата ведомост."_cp,
                          "Наистина ли искаш да го направиш?"_cp) == IDOK;
}

bool RecalcEmployeeCorrections(std::uint32_t recordId) {
  int month = 0, year = 0;
  CurrentCorrectionMonth(month, year);
  // The start counts from the previous month's year: in April 2025 that month is March 2025 and
  // the default start July 2024; in January 2025 it is December 2024 and the start July 2023.
  int before = month, beforeYear = year;
  PrevMonth(before, beforeYear);
  int firstMonth = 0, firstYear = 0;
  DefaultCorrectionStart(beforeYear, firstMonth, firstYear);
  if (!IsValidDate(1, firstMonth, firstYear)) return false;
  // The && lets differences be collected only when the corrected months were recalculated without
  // failure.
  const bool ok = RecalcCorrectedMonths(recordId, firstMonth, firstYear, month, year) &&
                  CollectCorrectionDifferences(recordId, firstMonth, firstYear, month, year);
  // Runs even when a step above failed; the returned value still reports that failure.
  RecalcEmployeeMonth(recordId, month, year, true);
  return ok;
}

std::vector<std::uint32_t> RecalcListedCorrections(
    QListWidget* staff, const std::function<void(std::uint32_t recordId)>& shown,
    std::vector<std::string>& writeFailures) {
  std::vector<std::uint32_t> failed;
  // Must stay alive through the whole loop to gather the write failures of all the employees in
  // it.
  const ArchiveWriteFailureCollector collect(writeFailures);
  for (int row = 0; row < staff->count(); ++row) {
    const auto id = std::uint32_t(ItemObject(staff, row));
    if (id == 0) continue;
    {
      const QSignalBlocker block(staff);
      staff->setCurrentRow(row);
    }
    if (shown) shown(id);
    if (!RecalcEmployeeCorrections(id)) failed.push_back(id);
  }
  return failed;
}

void ReportFailedCorrections(QWidget* owner, const std::vector<std::uint32_t>& failed,
                             const std::vector<std::string>& writeFailures) {
  if (failed.empty()) return;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < failed.size() && i < kNamedFailures; ++i)
    lines.push_back(FormatPersonName(0, failed[i], nullptr, 0));
  // Five failures give three names and a count of 2; two failures give two names and the first
  // write failure, if any. The lines therefore number four at most, as many as the message below
  // takes.
  if (failed.size() > kNamedFailures)
    lines.push_back(std::string("и още "_cp) + std::to_string(failed.size() - kNamedFailures) +
                    std::string(" служители."_cp));
  else if (!writeFailures.empty())
    lines.push_back(writeFailures.front());
  const auto line = [&](std::size_t i) -> MessageText {
    return i < lines.size() ? MessageText(lines[i]) : MessageText();
  };
  ShowMessageLines(owner, MB_ICONERROR | MB_OK, nullptr,
                   "Корекциите не можаха да бъдат изчислени за:"_cp, line(0), line(1), line(2),
                   line(3));
}
