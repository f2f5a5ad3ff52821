/*
 * Shows one employee's leave balances in a grid, a line per leave kind and year, and lets the due
 * days be edited, plus the carried rests on lines marked as set by hand. Loading builds lines_ and
 * its copy shownLines_; the object in column 0 ties a grid row to its line. An edit or a toggled
 * mark sets the changed state, which locks the employee choice until the user saves or cancels.
 * Saving compares the cells with shownLines_, puts the differences over the stored entries and
 * loads again. The set of columns depends on the report year, so code finds a column by its
 * meaning, not by a fixed index.
 */
#include "personnel/records/holiday_days.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "personnel/leave/absence_kinds.h"
#include "personnel/leave/absence_worker.h"
#include "personnel/leave/leave_files.h"
#include "shared/core/files.h"
#include "personnel/records/leave_cells.h"
#include "personnel/records/staff_services.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "shared/records/payments_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"

namespace personnel {
namespace {

std::string DaysText(int days) {
  // Zero and negative numbers both show as an empty cell.
  return days > 0 ? std::to_string(days) : std::string();
}

// The number a column shows for the line; the difference columns may be
// negative.
int ColumnValue(const LeaveBalance& b, HolidayColumn meaning) {
  // Differences are taken as int and may drop below zero: 20 due and 23 used give -3, which
  // DaysText shows as blank and the total leaves out.
  switch (meaning) {
    case HolidayColumn::kDue:
      return b.due;
    case HolidayColumn::kUsed:
      return b.used;
    case HolidayColumn::kLeft:
      return int(b.due) - int(b.used);
    case HolidayColumn::kLastYearRest:
      return b.lastYearRest;
    case HolidayColumn::kLastYearUsed:
      return b.lastYearUsed;
    case HolidayColumn::kLastYearLeft:
      return int(b.lastYearRest) - int(b.lastYearUsed);
    case HolidayColumn::kYearBeforeLastRest:
      return b.yearBeforeLastRest;
    case HolidayColumn::kYearBeforeLastUsed:
      return b.yearBeforeLastUsed;
    case HolidayColumn::kYearBeforeLastLeft:
      return int(b.yearBeforeLastRest) - int(b.yearBeforeLastUsed);
    case HolidayColumn::kRest2009:
      return b.restUpTo2009;
    case HolidayColumn::kUsed2009:
      return b.usedUpTo2009;
    case HolidayColumn::kLeft2009:
      return int(b.restUpTo2009) - int(b.usedUpTo2009);
    default:
      // Reached for the flag, year, kind and total columns, which FillHolidayGrid handles before
      // it would ask for a number.
      return 0;
  }
}

bool IsDifference(HolidayColumn meaning) {
  // The columns added up into the total. A new "left" column has to be listed here, or its days
  // are missing from kTotalLeft.
  return meaning == HolidayColumn::kLeft || meaning == HolidayColumn::kLastYearLeft ||
         meaning == HolidayColumn::kYearBeforeLastLeft || meaning == HolidayColumn::kLeft2009;
}

bool IsLastYearGroup(HolidayColumn m) {
  return m == HolidayColumn::kLastYearRest || m == HolidayColumn::kLastYearUsed ||
         m == HolidayColumn::kLastYearLeft;
}

bool IsYearBeforeLastGroup(HolidayColumn m) {
  return m == HolidayColumn::kYearBeforeLastRest || m == HolidayColumn::kYearBeforeLastUsed ||
         m == HolidayColumn::kYearBeforeLastLeft;
}

}  // namespace

std::vector<HolidayColumnTitle> HolidayColumns(int year) {
  std::vector<HolidayColumnTitle> columns = {
      {HolidayColumn::kFlag, ""},
      {HolidayColumn::kYear, "Год."_cp.c_str()},
      {HolidayColumn::kKind, "Вид отпуск"_cp.c_str()},
      {HolidayColumn::kDue, "Пола-|гаеми"_cp.c_str()},
      {HolidayColumn::kUsed, "Изпол-|звани"_cp.c_str()},
      {HolidayColumn::kLeft, "Оста-|ващи"_cp.c_str()},
  };
  // The set grows with the year: 10 columns up to 2011, 13 for 2012 and 16 from 2013 on. ColumnOf
  // gives -1 for a column the year lacks.
  if (year > 2011) {
    columns.push_back({HolidayColumn::kLastYearRest, "Нач.|МГ"_cp.c_str()});
    columns.push_back({HolidayColumn::kLastYearUsed, "Изп.|МГ"_cp.c_str()});
    columns.push_back({HolidayColumn::kLastYearLeft, "Ост.|МГ"_cp.c_str()});
  }
  if (year > 2012) {
    columns.push_back({HolidayColumn::kYearBeforeLastRest, "Нач.|ПМГ"_cp.c_str()});
    columns.push_back({HolidayColumn::kYearBeforeLastUsed, "Изп.|ПМГ"_cp.c_str()});
    columns.push_back({HolidayColumn::kYearBeforeLastLeft, "Ост.|ПМГ"_cp.c_str()});
  }
  columns.push_back({HolidayColumn::kRest2009, "Нач.|брой|2009"_cp.c_str()});
  columns.push_back({HolidayColumn::kUsed2009, "Изпол-|звани|2009"_cp.c_str()});
  columns.push_back({HolidayColumn::kLeft2009, "Ост.|2009"_cp.c_str()});
  // Must stay behind the difference columns: FillHolidayGrid sums them from left to right and
  // writes the sum when it reaches this one.
  columns.push_back({HolidayColumn::kTotalLeft, "Ост.|общо"_cp.c_str()});
  return columns;
}

int HolidayReportYear() {
  const SystemSettings settings = GetSystemSettings();
  // In December the report already looks at the coming year: December 2024 gives 2025, November
  // 2024 gives 2024.
  return settings.CurrentYear() + (settings.CurrentMonth() == 12 ? 1 : 0);
}

TFHolidayDays::TFHolidayDays(QWidget* owner, std::uint32_t employee, int holidayReportYear)
    : FormBase(owner, "FHolidayDays", " Полагаеми, ползвани, остатъци"_cp),
      employee_(employee),
      year_(holidayReportYear),
      columns_(HolidayColumns(holidayReportYear)) {
  setSizeGripEnabled(true);
  auto* root = new QHBoxLayout(this);
  LeftPanel = MakeControl<QWidget>(this, "LeftPanel");
  auto* left = new QVBoxLayout(LeftPanel);
  left->setContentsMargins(0, 0, 0, 0);
  CBSortOrder = MakeControl<QComboBox>(LeftPanel, "CBSortOrder");
  for (const char* text : {"Номер"_cp.c_str(), "Име"_cp.c_str(), "ЕГН"_cp.c_str()})
    AddItem(CBSortOrder, text, CBSortOrder->count());
  CBStaff = MakeControl<QComboBox>(LeftPanel, "CBStaff");
  CBStaff->setMinimumWidth(200);
  left->addWidget(CBSortOrder);
  left->addWidget(CBStaff);
  left->addStretch();
  root->addWidget(LeftPanel);

  auto* right = new QVBoxLayout;
  root->addLayout(right, 1);
  auto* top = new QHBoxLayout;
  LblName = MakeControl<QLabel>(this, "LblName");
  LblDataChanged = MakeControl<QLabel>(this, "LblDataChanged", "Променени данни"_cp);
  LblDataChanged->setStyleSheet("color: red");
  LblDataChanged->hide();
  top->addWidget(LblName, 1);
  top->addWidget(LblDataChanged);
  right->addLayout(top);
  Grid_ = MakeControl<StringGrid>(this, "Grid");
  right->addWidget(Grid_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(MakeControl<QLabel>(this, "LblStartYearLeft", "Начална година:"_cp));
  LblStartYear = MakeControl<QLabel>(this, "LblStartYear");
  bottom->addWidget(LblStartYear);
  bottom->addStretch();
  BtnSave = MakeControl<QPushButton>(this, "BtnSave", "Запис"_cp);
  BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  auto* close = MakeControl<QPushButton>(this, "BtnClose", "Изход"_cp);
  bottom->addWidget(BtnSave);
  bottom->addWidget(BtnCancel);
  bottom->addWidget(close);
  right->addLayout(bottom);
  BtnSave->setEnabled(false);
  BtnCancel->setEnabled(false);
  connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
  connect(close, &QPushButton::clicked, this, [this] { reject(); });

  StringGrid& grid = *Grid_;
  // The cells are painted by GridDrawCell alone, which also draws the mark boxes and the tinted
  // column groups.
  grid.DefaultDrawing = false;
  grid.OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    GridDrawCell(col, row, rect, state);
  };
  grid.OnSelectCell = [this](int col, int row, bool& canSelect) {
    GridSelectCell(col, row, canSelect);
  };
  grid.OnSetEditText = [this](int col, int row, const std::string& text) {
    GridSetEditText(col, row, text);
  };
  grid.OnMouseWheelDown = [this](bool& handled) { GridWheelDown(*Grid_, handled); };
  grid.OnMouseWheelUp = [this](bool& handled) { GridWheelUp(*Grid_, handled); };
  // Mouse presses on a scroll area arrive at its viewport, so the filter that toggles the marks
  // sits there and not on the grid itself.
  grid.viewport()->installEventFilter(this);

  // Needs the grid, both combos and columns_ in place. The balances themselves are not loaded here
  // but on the first show.
  FormCreate();
  connect(CBStaff, &QComboBox::activated, this, [this] { CBStaffChange(); });
  connect(CBSortOrder, &QComboBox::activated, this, [this] { CBSortOrderChange(); });
}

void TFHolidayDays::FormCreate() {
  StringGrid& grid = *Grid_;
  lineHeight_ = QFontMetrics(grid.font()).height();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Starts with ten rows plus 120 pixels for the rest and grows by whole rows while more than
    // 100 pixels of the screen stay free. With 24 pixel rows and 1040 available it goes from 374
    // to 924, since one more row would give 949, over the limit of 940. On a screen 400 high the
    // resize cuts the 374 down to 300.
    int height = 4 + 10 * (grid.DefaultRowHeight() + 1) + 120;
    while (height + grid.DefaultRowHeight() + 1 < area.height() - 100)
      height += grid.DefaultRowHeight() + 1;
    resize(std::max(400, area.width() - 100), std::min(height, std::max(300, area.height() - 100)));
  }
  grid.SetColCount(int(columns_.size()));
  grid.SetRowCount(2);
  grid.SetFixedRows(1);
  grid.SetFixedCols(1);
  // Two extra text lines make room for the tallest titles, which have three parts, such as
  // "Нач.|брой|2009".
  grid.SetRowHeight(0, grid.DefaultRowHeight() + 2 * lineHeight_);
  for (std::size_t c = 0; c < columns_.size(); ++c) grid.SetCell(int(c), 0, columns_[c].title);
  AutoSizeGridColumnsMultiLine(grid);

  const int order = CurrentStaffSettings().absencesSortOrder;
  // A stored order the combo does not have falls back to the first one.
  CBSortOrder->setCurrentIndex(order >= 0 && order < CBSortOrder->count() ? order : 0);
  const QFontMetrics metrics(font());
  FillSelectedEmployeeCombo(CBSortOrder->currentIndex(), CBStaff, &metrics);
  int index = employee_ != 0 ? FindItemObject(CBStaff, employee_) : -1;
  // An employee missing from the list is replaced by the first one listed; the first show then
  // loads whoever is selected.
  if (index < 0 && CBStaff->count() > 0) index = 0;
  CBStaff->setCurrentIndex(index);
  if (employee_ == 0 && index >= 0) employee_ = std::uint32_t(ItemObject(CBStaff, index));
}

void TFHolidayDays::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  // The first load waits for the show because ShowEmployeeBalances places the rows by the number
  // visible. Later show events, for example after minimising, must not load again, as that would
  // drop unsaved edits.
  if (!shown_) {
    shown_ = true;
    CBStaffChange();
  }
}

int TFHolidayDays::ColumnOf(HolidayColumn meaning) const {
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (columns_[c].meaning == meaning) return int(c);
  return -1;
}

void TFHolidayDays::CBStaffChange() {
  const int index = CBStaff->currentIndex();
  // With nothing selected in the combo the present employee is kept.
  ShowEmployeeBalances(index >= 0 ? std::uint32_t(ItemObject(CBStaff, index)) : employee_);
}

void TFHolidayDays::CBSortOrderChange() {
  const QFontMetrics metrics(font());
  FillSelectedEmployeeCombo(CBSortOrder->currentIndex(), CBStaff, &metrics);
  // Sorting moves the employee to another index, so he is looked up again by id. The balances on
  // show stay as they are.
  CBStaff->setCurrentIndex(FindItemObject(CBStaff, employee_));
}

void TFHolidayDays::LoadHolidayBalances(std::uint32_t employee) {
  const std::vector<AbsenceItem> absences = LoadEmployeeAbsenceList(employee);
  // From July on the list reaches one year further: with year_ 2024 it ends at 2024 in June and at
  // 2025 in September.
  const int last = year_ + (GetSystemSettings().CurrentMonth() >= 7 ? 1 : 0);
  lines_.clear();
  BuildLeaveList(lines_, employee, last, absences, true);
  // A line stays when its kind has individual due days and also accumulates; failing either test
  // removes it.
  std::erase_if(lines_, [](const LeaveBalance& b) {
    return !IsIndividualDueDaysKind(b.kind) || !IsAccumulatingKind(b.kind);
  });
  ApplyCarryOverLimits(lines_, true);
  // Copied after the limits are applied, so it holds the numbers the user sees. Both vectors keep
  // the same length and order until the next load; GridSetEditText and BtnSaveClick rely on that
  // when they use one index for both.
  shownLines_ = lines_;
}

void TFHolidayDays::ShowEmployeeBalances(std::uint32_t employee) {
  employee_ = employee;
  SetControlText(LblName, FormatPersonName(0, employee, nullptr, 0));
  LoadHolidayBalances(employee);
  FillHolidayGrid();
  StringGrid& grid = *Grid_;
  SelectFirstDataColumn();
  // Finds the first row from which the rest still fits, so the latest lines are in view without an
  // empty area below. With 31 rows, one of them fixed, and 10 visible, top goes from 30 up to 21,
  // and rows 21 to 30 are shown.
  int top = grid.RowCount() - 1;
  while (top > grid.FixedRows() && grid.RowCount() - (top - 1) <= grid.VisibleRowCount()) --top;
  grid.SetTopRow(top);
  grid.SetRow(top);
  const int first = employee != 0 ? FirstAbsenceYear(employee) : 0;
  SetControlText(LblStartYear, first != 0 ? std::to_string(first) : std::string());
  // The lines have just been loaded, so whatever the refill has reported as an edit is cleared
  // last.
  SetChanged(false);
}

void TFHolidayDays::FillHolidayGrid() {
  StringGrid& grid = *Grid_;
  grid.HideEditor();
  SetGridRowCount(grid, int(lines_.size()));
  for (int row = 1; row < grid.RowCount(); ++row) ClearGridRowCells(grid, row);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const LeaveBalance& b = lines_[i];
    const int row = int(i) + 1;
    // Stored one higher than the index, so that 0 can mean a row without a line. LineOf takes the
    // one off again.
    grid.SetObject(0, row, std::int64_t(i) + 1);
    // Year and kind are left blank when the line directly above has the same value, so a run of
    // equal values shows it once. The two are compared separately.
    const LeaveBalance* above = i > 0 ? &lines_[i - 1] : nullptr;
    int total = 0;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const HolidayColumn m = columns_[c].meaning;
      std::string text;
      if (m == HolidayColumn::kYear) {
        if (!above || above->year != b.year) text = std::to_string(b.year);
      } else if (m == HolidayColumn::kKind) {
        if (b.kind != 0 && (!above || above->kind != b.kind))
          text = TableGetFieldText(kTablePaymentKinds, b.kind, kKindFieldShortName);
      } else if (m == HolidayColumn::kTotalLeft) {
        text = DaysText(total);
      } else if (m != HolidayColumn::kFlag) {
        const int value = ColumnValue(b, m);
        // An overdrawn balance does not reduce the total: 5 left, -2 from last year and 3 from
        // 2009 give 8, not 6.
        if (IsDifference(m) && value > 0) total += value;
        text = DaysText(value);
      }
      grid.SetCell(int(c), row, text);
    }
  }
  AutoSizeGridColumnsMultiLine(grid);
  grid.viewport()->update();
}

LeaveBalance* TFHolidayDays::LineOf(int row) {
  if (row < 1) return nullptr;
  const std::int64_t object = Grid_->Object(0, row);
  // The pointer goes into lines_ and is invalid after the next LoadHolidayBalances. Title rows and
  // rows without a valid number give null, which callers have to test.
  return object >= 1 && object <= std::int64_t(lines_.size()) ? &lines_[std::size_t(object - 1)]
                                                              : nullptr;
}

bool TFHolidayDays::Editable(int col, int row) {
  const LeaveBalance* line = LineOf(row);
  // A line without a kind cannot be edited at all, and BtnSaveClick skips it by the same test.
  if (!line || line->kind == 0 || col < 0 || col >= int(columns_.size())) return false;
  const HolidayColumn m = columns_[std::size_t(col)].meaning;
  if (m == HolidayColumn::kDue) return true;
  // The carried rests open for typing once the line is marked; the due days above need no mark.
  return line->manual != 0 &&
         (m == HolidayColumn::kLastYearRest || m == HolidayColumn::kYearBeforeLastRest);
}

void TFHolidayDays::GridSelectCell(int col, int row, bool&) {
  // Any cell may be selected; this decides just whether the selected one can be typed into.
  Grid_->Editing = Editable(col, row);
}

void TFHolidayDays::GridSetEditText(int col, int row, const std::string& text) {
  // One difference is enough to mark the window as changed. The typed text is not kept here, as
  // BtnSaveClick reads it from the cells.
  if (changed_) return;
  const LeaveBalance* line = LineOf(row);
  if (!line || col < 0 || col >= int(columns_.size())) return;
  const HolidayColumn m = columns_[std::size_t(col)].meaning;
  const LeaveBalance& shown = shownLines_[std::size_t(line - lines_.data())];
  int stored = 0;
  if (m == HolidayColumn::kDue)
    stored = shown.due;
  else if (m == HolidayColumn::kLastYearRest)
    stored = shown.lastYearRest;
  else if (m == HolidayColumn::kYearBeforeLastRest)
    stored = shown.yearBeforeLastRest;
  else
    return;
  // Text that is not a whole number changes nothing here. Typing the old number back does not undo
  // the mark: going from 20 to 2 and to 20 again leaves the window changed, and saving then finds
  // no difference to write.
  const auto number = TypedWholeNumber(text);
  if (number && *number != stored) SetChanged(true);
}

void TFHolidayDays::ToggleManual(int row) {
  // The carried rest columns start with 2012, so before that year a mark would open nothing for
  // editing.
  if (year_ < 2012) return;
  LeaveBalance* line = LineOf(row);
  if (!line || line->kind == 0) return;
  line->manual = line->manual != 0 ? 0 : 1;
  // Set even when a second click restores the old mark.
  SetChanged(true);
  // The editor follows the new flag.
  Grid_->HideEditor();
  Grid_->Editing = Editable(Grid_->Col(), Grid_->Row());
  Grid_->viewport()->update();
}

bool TFHolidayDays::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Grid_->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    int col = 0, row = 0;
    if (mouse->button() == Qt::LeftButton && Grid_->CellAt(mouse->position().toPoint(), col, row) &&
        col == 0)
      ToggleManual(row);
  }
  // The press is not swallowed here, so the base class still decides about it. A click on the
  // title row is harmless, since LineOf gives null for row 0.
  return FormBase::eventFilter(watched, event);
}

void TFHolidayDays::SetChanged(bool changed) {
  changed_ = changed;
  LblDataChanged->setVisible(changed);
  // With the panel disabled the user cannot move to another employee, which would reload the lines
  // and lose the edits.
  LeftPanel->setEnabled(!changed);
  BtnSave->setEnabled(changed);
  BtnCancel->setEnabled(changed);
}

void TFHolidayDays::SelectFirstDataColumn() {
  Grid_->HideEditor();
  // The due days column is part of the set for all years, so the index is valid here without a
  // test.
  Grid_->SetCol(ColumnOf(HolidayColumn::kDue));
  Grid_->Editing = Editable(Grid_->Col(), Grid_->Row());
}

void TFHolidayDays::GridDrawCell(int col, int row, const QRect& rect, unsigned state) {
  StringGrid& grid = *Grid_;
  GridCanvas& canvas = grid.Canvas();
  QPainter* painter = canvas.painter();
  if (!painter || col >= int(columns_.size())) return;
  if (row == 0) {
    canvas.brushColor = grid.palette().button().color();
    canvas.FillRect(rect);
    DrawMultiLineCell(grid, col, row, rect, lineHeight_, 2);
    return;
  }
  const HolidayColumn m = columns_[std::size_t(col)].meaning;
  const QPalette& palette = grid.palette();
  if (m == HolidayColumn::kFlag) {
    canvas.brushColor = palette.button().color();
    canvas.FillRect(rect);
    const LeaveBalance* line = LineOf(row);
    if (line && line->kind != 0) {
      // Leaves a margin of 3 pixels and takes the smaller side for the width: a cell of 30 by 20
      // gets a box of 14 by 14.
      const QRect box(rect.left() + 3, rect.top() + 3, std::min(rect.width(), rect.height()) - 6,
                      rect.height() - 6);
      painter->fillRect(box, line->manual != 0 ? QColor(0, 255, 0) : QColor(Qt::white));
      painter->setPen(Qt::black);
      painter->drawRect(box);
    }
    return;
  }
  const bool selected = (state & gdSelected) != 0;
  // The tints set the carried groups apart from the plain columns, and the selection colour
  // overrides them.
  QColor background = palette.base().color();
  if (IsLastYearGroup(m)) background = palette.toolTipBase().color();
  if (IsYearBeforeLastGroup(m)) background = palette.button().color();
  canvas.brushColor = selected ? palette.highlight().color() : background;
  canvas.fontColor = selected ? palette.highlightedText().color() : palette.text().color();
  canvas.FillRect(rect);
  const std::string& text = grid.Cell(col, row);
  // The kind is text and starts at the left edge; the year and the numbers end 4 pixels before the
  // right edge, so their digits line up.
  if (m == HolidayColumn::kKind)
    canvas.TextOut(rect.left() + 2, rect.top() + 2, text);
  else
    canvas.TextOut(rect.right() - 4 - canvas.TextWidth(text), rect.top() + 2, text);
}

bool TFHolidayDays::BtnSaveClick() {
  StringGrid& grid = *Grid_;
  grid.HideEditor();
  const int due = ColumnOf(HolidayColumn::kDue);
  const int lastYear = ColumnOf(HolidayColumn::kLastYearRest);
  const int yearBeforeLast = ColumnOf(HolidayColumn::kYearBeforeLastRest);
  struct Read {
    int due = 0, lastYear = 0, yearBeforeLast = 0;
  };
  // Shares its index with lines_. The cells are read and checked before any entry is touched, so
  // an invalid one ends the save with nothing altered.
  std::vector<Read> values(lines_.size());
  for (int row = 1; row < grid.RowCount(); ++row) {
    const LeaveBalance* line = LineOf(row);
    if (!line || line->kind == 0) continue;
    Read& read = values[std::size_t(grid.Object(0, row) - 1)];
    const auto check = [&](int col, int& value) {
      // A column the year lacks counts as valid and leaves 0, which the column tests further down
      // keep from being stored.
      if (col < 0) return true;
      std::string text = grid.Cell(col, row);
      // The upper limit matters because the numbers are narrowed to std::uint8_t when they go into
      // the entry.
      if (!ReadDaysCell(text, kMaxDaysInByte, value)) {
        ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Невалидни данни."_cp);
        grid.SetCol(col);
        grid.SetRow(row);
        grid.setFocus();
        return false;
      }
      grid.SetCell(col, row, text);
      return true;
    };
    if (!check(due, read.due)) return false;
    // Rests on an unmarked line are not read; the value stays 0 and is not used, as the writing
    // loop tests the same mark.
    if (line->manual != 0 &&
        (!check(lastYear, read.lastYear) || !check(yearBeforeLast, read.yearBeforeLast)))
      return false;
  }
  bool any = false;
  // The pause covers the snapshot, the updates and a possible put back. No return lies between
  // here and ResumeAbsenceWorker; one added there would leave the worker paused.
  PauseAbsenceWorker();
  const std::vector<StaffDueDaysEntry> before = StaffDueDaysItems();
  // What the user changed of a line from what the window showed goes over
  // the entry as held now; a rest shown on a line he marked as set by hand
  // is his as well.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const LeaveBalance& line = lines_[i];
    const LeaveBalance& shown = shownLines_[i];
    if (line.kind == 0) continue;
    StaffDueDaysEntry found;
    FindStaffDueDays(line.employee != 0 ? line.employee : employee_, line.kind, line.year, found);
    StaffDueDaysEntry entry = found;
    const bool marked = line.manual != shown.manual;
    if (marked) entry.manual = line.manual;
    // Compared with what was shown, not with the entry. If 20 was shown and the entry now holds
    // 21, an untouched cell keeps 21, while a typed 22 replaces it.
    if (values[i].due != shown.due) entry.dueDays = std::uint8_t(values[i].due);
    if (line.manual != 0) {
      if (lastYear >= 0 && (marked || values[i].lastYear != shown.lastYearRest))
        entry.lastYearRest = std::uint8_t(values[i].lastYear);
      if (yearBeforeLast >= 0 && (marked || values[i].yearBeforeLast != shown.yearBeforeLastRest))
        entry.yearBeforeLastRest = std::uint8_t(values[i].yearBeforeLast);
    }
    // Equal entries are skipped, and when none differs the file is not written at all.
    if (entry != found) {
      UpdateStaffDueDays(entry);
      any = true;
    }
  }
  const bool saved = !any || SaveStaffDueDays();
  // Fetched at once, before the put back or the worker can do file work that replaces the code.
  const int error = saved ? 0 : LastFileError();
  // What was not written is not kept as stored; the window keeps it as typed
  // and unsaved.
  if (!saved) PutBackStaffDueDays(before);
  // Resumed before the message, so the worker does not wait while the user reads it.
  ResumeAbsenceWorker();
  if (!saved) {
    ShowFileWriteError(this, GetStaffDueDaysPath(), error);
    return false;
  }
  // The same steps as for cancelling fit here: they clear the changed state and rebuild lines_ and
  // shownLines_ from what is now stored.
  BtnCancelClick();
  return true;
}

void TFHolidayDays::BtnCancelClick() {
  SetChanged(false);
  // Loading again discards the toggled marks along with the typed cells, since both live outside
  // the stored entries until a save.
  LoadHolidayBalances(employee_);
  FillHolidayGrid();
  SelectFirstDataColumn();
  Grid_->setFocus();
}

// Close button, Escape and the window's own close all come through here. Cancel, or Yes followed
// by a failed save, keeps the window open; No closes it and drops the edits.
void TFHolidayDays::reject() {
  if (changed_) {
    const int answer = AskToSaveChanges(this);
    if (answer == IDCANCEL) return;
    if (answer == IDYES && !BtnSaveClick()) return;
  }
  FormBase::reject();
}

void ShowHolidayDays(QWidget* owner, std::uint32_t employee) {
  // Comes before the form is built, so the sweep is over by the time the form reads absences and
  // balances.
  WaitForAbsenceSweep();
  TFHolidayDays form(owner, employee, HolidayReportYear());
  form.ShowModal();
}

}  // namespace personnel
