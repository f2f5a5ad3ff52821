/*
 * Runs two modal windows in which leave days are typed into a grid of employees: due days by year,
 * and the rests left from earlier years. TDaysListForm carries the common part, while the derived
 * forms supply the columns, the stored values and CheckAndStore. A derived constructor sets its
 * headings first and then calls FormCreate, which lists the absence kinds and employees and ends
 * in FillCells. FillCells notes in shown_ and held_ what the cells showed, typing sets changed_,
 * and saving compares the cells with those notes so that changes made meanwhile by another program
 * survive in untouched cells. The number kept with a heading tells which year or field its column
 * stands for.
 */
#include "personnel/records/due_days_lists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <vector>

#include "personnel/leave/absence_kinds.h"
#include "personnel/leave/absence_worker.h"
#include "personnel/leave/leave_files.h"
#include "shared/core/files.h"
#include "personnel/records/leave_cells.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/payments_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/write_failures.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace personnel {
namespace {

// Columns 0 to 2 carry a blank title, the number and the name in both windows, so the loops over
// values begin here.
constexpr int kFirstValueColumn = 3;

// Zero shows as an empty cell, so an entry holding 0 and one that is absent can look the same on
// screen; held_ is what tells them apart.
std::string DaysText(int days) {
  return days != 0 ? std::to_string(days) : std::string();
}

}  // namespace

// ---- the shared screen ---------------------------------------------------------

TDaysListForm::TDaysListForm(QWidget* owner, std::string_view name, std::string_view caption)
    : FormBase(owner, name, caption) {
  // Builds just the controls common to both windows. Filling is left to FormCreate, because
  // StoredValue and the other overrides cannot be reached while the base class is still being
  // constructed.
  auto* root = new QVBoxLayout(this);
  Frame = MakeControl<QWidget>(this, "Frame");
  auto* top = new QHBoxLayout(Frame);
  top->setContentsMargins(0, 0, 0, 0);
  LblAbsence = MakeControl<QLabel>(Frame, "LblAbsence", "Отсъствие"_cp);
  CmbAbsence = MakeControl<QComboBox>(Frame, "CmbAbsence");
  CmbAbsence->setMinimumWidth(200);
  top->addWidget(LblAbsence);
  top->addWidget(CmbAbsence);
  top->addStretch();
  root->addWidget(Frame);
  Grid_ = MakeControl<StringGrid>(this, "Grid");
  root->addWidget(Grid_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  BtnSave = MakeControl<QPushButton>(this, "BtnSave", "Запис"_cp);
  BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnClose = MakeControl<QPushButton>(this, "BtnClose", "Изход"_cp);
  buttons->addWidget(BtnSave);
  buttons->addWidget(BtnCancel);
  buttons->addWidget(BtnClose);
  root->addLayout(buttons);
  connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
  connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
  connect(CmbAbsence, &QComboBox::activated, this, [this] { CmbAbsenceChange(); });

  StringGrid& grid = *Grid_;
  grid.SetFixedRows(1);
  grid.SetFixedCols(1);
  grid.Editing = true;
  // Cells left of the first editable column refuse the selection, so the cursor stays among the
  // values. Where clickSelectsRow_ is set, the refused click still moves the cursor to that row
  // and leaves its column as it was.
  grid.OnSelectCell = [this](int col, int row, bool& canSelect) {
    if (col >= FirstEditableColumn()) return;
    canSelect = false;
    // A click on a name selects its row.
    if (clickSelectsRow_ && row >= 1 && row != Grid_->Row()) Grid_->SetRow(row);
  };
  grid.OnSetEditText = [this](int col, int row, const std::string& text) {
    GridSetEditText(col, row, text);
  };
  grid.OnMouseWheelDown = [this](bool& handled) { GridWheelDown(*Grid_, handled); };
  grid.OnMouseWheelUp = [this](bool& handled) { GridWheelUp(*Grid_, handled); };
  grid.installEventFilter(this);
  // The viewport is watched as well because the cell editor is created as its child; eventFilter
  // hooks the editor when it is added.
  grid.viewport()->installEventFilter(this);
}

// Must be called from the derived constructor, after the heading numbers are set and after the
// controls used by ChangedStateShown exist, since FillCells at the end needs both. A kind is
// offered when it is not deleted, has text in kKindFieldInLeaveBalances and passes kindFits; its
// id is kept with the combo item for ChosenKind.
void TDaysListForm::FormCreate(bool (*kindFits)(int kind)) {
  for (int n = 0; n < TableRecordCount(kTablePaymentKinds); ++n) {
    const std::uint32_t id = TableRecordIdAt(kTablePaymentKinds, n);
    if (TableIsDeletedAt(kTablePaymentKinds, n) ||
        TableGetFieldText(kTablePaymentKinds, id, kKindFieldInLeaveBalances).empty() ||
        !kindFits(int(id)))
      continue;
    AddItem(CmbAbsence, TableGetFieldText(kTablePaymentKinds, id, kKindFieldShortName), id);
  }
  // Setting the index from code does not emit activated, so CmbAbsenceChange does not run here and
  // the cells are filled by the call at the end.
  if (CmbAbsence->count() > 0) CmbAbsence->setCurrentIndex(0);
  WriteEmployeeRows();
  Grid_->SetCol(FirstEditableColumn());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const int step = Grid_->DefaultRowHeight() + 1;
    // The height follows the row count, then is cut to the screen and raised to at least 240. With
    // 11 rows and a default row height of 20 it is 4 + 11 * 21 + 120 = 355; on a screen with 900
    // available it never passes 800.
    int height = 4 + Grid_->RowCount() * step + 120;
    height = std::min(height, screen->availableGeometry().height() - 100);
    resize(std::max(width(), 480), std::max(height, 240));
  }
  FillCells();
}

void TDaysListForm::WriteEmployeeRows() {
  StringGrid& grid = *Grid_;
  WriteFilteredStaffRows(grid);
  AutoSizeGridColumns(grid);
}

// The employee id is read from the object of column 0. The result is 0 for the heading row, for a
// row out of range and for a row without an employee, and callers skip such rows.
std::uint32_t TDaysListForm::RowEmployee(int row) const {
  return row >= 1 && row < Grid_->RowCount() ? std::uint32_t(Grid_->Object(0, row)) : 0;
}

// A result of 0 means no kind is chosen; then the cells stay empty, typing does not mark the form
// as changed, and Save refuses.
int TDaysListForm::ChosenKind() const {
  return int(ComboSelectedObject(CmbAbsence));
}

// While there are unsaved edits the combo is hidden and the label shows the chosen kind in bold
// instead. This keeps the kind fixed, because switching it would refill the grid and drop what was
// typed.
void TDaysListForm::SetChanged(bool changed) {
  changed_ = changed;
  CmbAbsence->setVisible(!changed);
  CmbAbsence->setEnabled(!changed);
  QFont font = LblAbsence->font();
  font.setBold(changed);
  font.setPointSize(changed ? 10 : 9);
  LblAbsence->setFont(font);
  SetControlText(LblAbsence, changed ? ControlText(CmbAbsence) : std::string("Отсъствие"_cp));
  BtnSave->setEnabled(changed);
  BtnCancel->setEnabled(changed);
  ChangedStateShown(changed);
}

// Runs as the user types and has work to do just until the first real change. Retyping 20 over a
// shown 20 changes nothing, while 21 enables Save and Cancel. A negative or too large number
// counts as a change too, so that it reaches CheckAndStore and is refused there. The range is
// tested before the cast to int, so a huge number is not cut down to one that matches.
void TDaysListForm::GridSetEditText(int col, int row, const std::string& text) {
  if (changed_ || col < FirstEditableColumn() || RowEmployee(row) == 0 || ChosenKind() == 0) return;
  const auto number = TypedWholeNumber(text);
  if (number && (*number < 0 || *number > kMaxDaysInWord || CellChanged(col, row, int(*number))))
    SetChanged(true);
}

// Closes the editor and goes one cell right, or from the last column to the first editable cell of
// the next row. In the last cell of the last row the cursor stays where it is.
void TDaysListForm::GridKeyDown() {
  StringGrid& grid = *Grid_;
  grid.HideEditor();
  if (grid.Col() < grid.ColCount() - 1) {
    grid.SetCol(grid.Col() + 1);
    return;
  }
  if (grid.Row() >= grid.RowCount() - 1) return;
  grid.SetRow(grid.Row() + 1);
  grid.SetCol(FirstEditableColumn());
}

bool TDaysListForm::eventFilter(QObject* watched, QEvent* event) {
  // Enter moves on, also from the cell's editor (a child of the viewport).
  if (event->type() == QEvent::ChildAdded && watched == Grid_->viewport()) {
    // The child may still be under construction when ChildAdded arrives, so it is used as a plain
    // QObject here and not cast to an editor type.
    static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
  } else if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (watched == Grid_ || watched == Grid_->InplaceEditor())) {
      GridKeyDown();
      // Returning true ends the handling of the key, so Enter does not go on to the grid or press
      // a button of the window.
      return true;
    }
  }
  return FormBase::eventFilter(watched, event);
}

// The cursor is put on the faulty cell before the message appears, so the user sees which one is
// meant, and the focus returns to the grid afterwards. Nothing typed is altered.
void TDaysListForm::Refuse(int col, int row, std::string_view line1, std::string_view line2) {
  Grid_->SetRow(row);
  Grid_->SetCol(col);
  ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, line1,
                   line2.empty() ? MessageText() : MessageText(line2));
  Grid_->setFocus();
}

// Returns true only when CheckAndStore succeeded; otherwise the form stays marked as changed and
// the user can correct and retry. The success message is shown for the button alone, not when
// saving is part of closing.
bool TDaysListForm::Save(bool fromButton) {
  if (ChosenKind() == 0) return false;
  // The editor is closed before the cells are read by CheckAndStore.
  Grid_->HideEditor();
  // The absence worker stays paused through both the checking and the storing. CheckAndStore
  // reports refusals by its result, so the worker is resumed after a refusal as well as after a
  // success.
  PauseAbsenceWorker();
  const bool stored = CheckAndStore();
  ResumeAbsenceWorker();
  if (!stored) return false;
  if (fromButton)
    ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr, "Данните са записани успешно."_cp);
  SetChanged(false);
  Grid_->setFocus();
  return true;
}

// Undoes the edits by reading the stored values again; FillCells also clears the changed state,
// which brings the combo back.
void TDaysListForm::BtnCancelClick() {
  FillCells();
  Grid_->setFocus();
}

// The activated signal also comes when the same kind is picked again, which simply reloads the
// cells. No edits can be lost, as the combo is hidden while there are any.
void TDaysListForm::CmbAbsenceChange() {
  FillCells();
}

// With unsaved edits the window closes on a "no" answer or after a successful save. Cancelling the
// question, or a save that is refused or fails, keeps it open with the typed values.
void TDaysListForm::reject() {
  if (changed_) {
    const int answer = AskToSaveChanges(this);
    if (answer == IDCANCEL) return;
    if (answer == IDYES && !Save(false)) return;
  }
  FormBase::reject();
}

// ---- due days of a kind ------------------------------------------------------

TFEditDueDays::TFEditDueDays(QWidget* owner)
    : TDaysListForm(owner, "FEditDueDays", " Полагаеми дни"_cp) {
  StringGrid& grid = *Grid_;
  grid.SetColCount(6);
  grid.SetRowCount(2);
  const int base = BaseYear();
  const char* const titles[] = {"", "Номер"_cp.c_str(), "Име"_cp.c_str()};
  for (int col = 0; col < 3; ++col) grid.SetCell(col, 0, titles[col]);
  // Three neighbouring years, from the one before the base year to the one after it. The year is
  // kept as the heading's object, and the lookups read it from there rather than from the title
  // text.
  for (int n = 0; n < 3; ++n) {
    grid.SetCell(3 + n, 0, std::to_string(base - 1 + n));
    grid.SetObject(3 + n, 0, base - 1 + n);
  }
  FormCreate([](int kind) { return IsIndividualDueDaysKind(kind); });
  // The widths are set after FormCreate, because that call sizes the columns itself and would
  // override them.
  const int width = grid.Canvas().TextWidth("__2010__");
  grid.SetColWidth(4, width);
  grid.SetColWidth(5, width);
}

// Until the end of June the previous year is still the base. March 2024 gives 2023 and the columns
// 2022, 2023 and 2024; July 2024 gives 2024 and the columns 2023, 2024 and 2025.
int TFEditDueDays::BaseYear() {
  const SystemSettings settings = GetSystemSettings();
  return settings.CurrentYear() - (settings.CurrentMonth() < 7 ? 1 : 0);
}

// The result of the lookup is ignored on purpose here: for an absent entry the cell shows what the
// lookup left in dueDays, and StoredHeld answers separately whether the entry exists.
int TFEditDueDays::StoredValue(int col, int row) const {
  StaffDueDaysEntry entry;
  FindStaffDueDays(RowEmployee(row), std::uint16_t(ChosenKind()),
                   std::uint16_t(Grid_->Object(col, 0)), entry);
  return entry.dueDays;
}

bool TFEditDueDays::StoredHeld(int col, int row) const {
  StaffDueDaysEntry entry;
  return FindStaffDueDays(RowEmployee(row), std::uint16_t(ChosenKind()),
                          std::uint16_t(Grid_->Object(col, 0)), entry);
}

// Rebuilds the cells from the stored data and drops any typing. The notes are cleared first
// because they are keyed by column and row, and both the kind and the meaning of a column may have
// changed since the last fill. Rows without an employee get empty cells and no note.
void TDaysListForm::FillCells() {
  StringGrid& grid = *Grid_;
  grid.HideEditor();
  shown_.Clear();
  held_.clear();
  for (int row = 1; row < grid.RowCount(); ++row) {
    for (int col = kFirstValueColumn; col < grid.ColCount(); ++col) {
      if (RowEmployee(row) == 0 || ChosenKind() == 0) {
        grid.SetCell(col, row, {});
        continue;
      }
      const int value = StoredValue(col, row);
      grid.SetCell(col, row, DaysText(value));
      shown_.Keep({col, row}, value);
      if (StoredHeld(col, row)) held_.insert({col, row});
    }
  }
  grid.viewport()->update();
  SetChanged(false);
}

// Works in two passes: first all cells are read and checked, then the list is updated. A bad cell
// in the last row therefore stops the save before anything from the earlier rows has been changed.
bool TFEditDueDays::CheckAndStore() {
  StringGrid& grid = *Grid_;
  // Indexed directly by grid row and column, so the places for the heading and the name columns
  // exist but stay 0 and unused.
  std::vector<std::vector<int>> values(std::size_t(grid.RowCount()),
                                       std::vector<int>(std::size_t(grid.ColCount()), 0));
  for (int row = 1; row < grid.RowCount(); ++row) {
    if (RowEmployee(row) == 0) continue;
    for (int col = FirstEditableColumn(); col < grid.ColCount(); ++col) {
      std::string text = grid.Cell(col, row);
      // The limit keeps the value within the byte that dueDays is stored in; the narrowing cast
      // further down relies on it.
      if (!ReadDaysCell(text, kMaxDaysInByte, values[std::size_t(row)][std::size_t(col)])) {
        Refuse(col, row, "Невалидни данни"_cp);
        return false;
      }
      grid.SetCell(col, row, text);
    }
  }
  // A cell the user changed goes over the entry as held now; one he left as
  // shown adds only an entry the file does not hold yet, with what it shows,
  // and never one another program removed since it showed it: a change of
  // such an entry is refused and told.
  bool removed = false;
  // Copied before the first update, so that a failed write can put the whole list back.
  const std::vector<StaffDueDaysEntry> before = StaffDueDaysItems();
  for (int row = 1; row < grid.RowCount(); ++row) {
    if (RowEmployee(row) == 0) continue;
    for (int col = FirstEditableColumn(); col < grid.ColCount(); ++col) {
      const int value = values[std::size_t(row)][std::size_t(col)];
      StaffDueDaysEntry entry;
      const bool held = FindStaffDueDays(RowEmployee(row), std::uint16_t(ChosenKind()),
                                         std::uint16_t(grid.Object(col, 0)), entry);
      // Suppose the cell showed 20 and another program has since stored 25. If the user left 20,
      // the 25 stays; if he typed 22, the 22 replaces it.
      if (held && !CellChanged(col, row, value)) continue;
      if (!held && HeldWhenShown(col, row)) {
        removed = removed || CellChanged(col, row, value);
        continue;
      }
      // Only the days are set here; the rest of the entry is as FindStaffDueDays left it, also
      // when none was held. An entry absent both now and when shown is added even if its value is
      // 0.
      entry.dueDays = std::uint8_t(value);
      UpdateStaffDueDays(entry);
    }
  }
  if (!SaveStaffDueDays()) {
    // What was not written is not kept as stored; the window keeps it as
    // typed and unsaved.
    const int error = LastFileError();
    // The error number is taken before this call, so nothing done while putting the list back can
    // replace it.
    PutBackStaffDueDays(before);
    ShowFileWriteError(this, GetStaffDueDaysPath(), error);
    return false;
  }
  // The saved values become the ones the cells are compared with. After 20 was changed to 22 and
  // saved, typing 22 again is no change, while 20 is one.
  for (int row = 1; row < grid.RowCount(); ++row)
    for (int col = FirstEditableColumn(); RowEmployee(row) != 0 && col < grid.ColCount(); ++col)
      KeepShown(col, row, values[std::size_t(row)][std::size_t(col)]);
  if (removed) TellRecordRemoved(this);
  return true;
}

// ---- opening rests ---------------------------------------------------------------

namespace {

// The marks of the value columns.
constexpr int kMarkStartYear = 0;
// These numbers only identify a column's field. Columns are found by mark and not by position,
// because the optional columns shift those after them.
constexpr int kMarkLastYear = 1;
constexpr int kMarkYearBeforeLast = 2;
constexpr int kMark2010 = 2010;
constexpr int kMark2009 = 2009;

}  // namespace

TFOldYearsDays::TFOldYearsDays(QWidget* owner)
    : TDaysListForm(owner, "FOldYearsDays", " Оставащи дни от минали години"_cp) {
  clickSelectsRow_ = true;
  // The two boxes have to exist before FormCreate, which reaches ChangedStateShown by way of
  // FillCells and SetChanged.
  ChkShowOldYear2 = MakeControl<QCheckBox>(Frame, "ChkShowOldYear2", " Покажи ПМГ"_cp);
  ChkShow2010 = MakeControl<QCheckBox>(Frame, "ChkShow2010", " Покажи 2010 г."_cp);
  ChkShowOldYear2->setChecked(showOldYear2_);
  ChkShow2010->setChecked(show2010_);
  Frame->layout()->addWidget(ChkShowOldYear2);
  Frame->layout()->addWidget(ChkShow2010);
  connect(ChkShowOldYear2, &QCheckBox::clicked, this, [this] { ChkShowOldYear2Click(); });
  connect(ChkShow2010, &QCheckBox::clicked, this, [this] { ChkShow2010Click(); });
  StringGrid& grid = *Grid_;
  // The heading row is painted here because its titles take two lines; WriteTitles makes that row
  // higher by one line of text.
  grid.OnDrawCell = [this](int col, int row, const QRect& rect, unsigned) {
    if (row == 0) {
      Grid_->Canvas().brushColor = Grid_->palette().button().color();
      Grid_->Canvas().FillRect(rect);
      DrawMultiLineCell(*Grid_, col, row, rect, QFontMetrics(Grid_->font()).height(), 0);
    }
  };
  grid.SetRowCount(2);
  WriteTitles();
  FormCreate([](int kind) { return IsAccumulatingKind(kind); });
}

// Lays out the columns for the current choice of optional ones. The 2009 column is number 5 with
// both hidden, 6 with one shown and 7 with both. Callers must run FillCells afterwards, as the
// values and notes still belong to the former layout.
void TFOldYearsDays::WriteTitles() {
  StringGrid& grid = *Grid_;
  struct Title {
    const char* text;
    int mark;
    const char* width;  // the text the column is as wide as
  };
  std::vector<Title> titles = {{"", 0, nullptr},
                               {"Номер"_cp.c_str(), 0, nullptr},
                               {"Име"_cp.c_str(), 0, nullptr},
                               {"Начална|година"_cp.c_str(), kMarkStartYear, "_Начална"_cp.c_str()},
                               {"Остатък|за МГ"_cp.c_str(), kMarkLastYear, "_Остатък"_cp.c_str()}};
  if (showOldYear2_)
    titles.push_back({"Остатък|за ПМГ"_cp.c_str(), kMarkYearBeforeLast, "_Остатък"_cp.c_str()});
  if (show2010_) titles.push_back({"Ост. за|2010"_cp.c_str(), kMark2010, "_Ост. за"_cp.c_str()});
  titles.push_back({"До края|на 2009"_cp.c_str(), kMark2009, "_До края"_cp.c_str()});
  grid.HideEditor();
  grid.SetColCount(int(titles.size()));
  grid.SetRowHeight(0, grid.DefaultRowHeight() + QFontMetrics(grid.font()).height());
  for (std::size_t c = 0; c < titles.size(); ++c) {
    grid.SetCell(int(c), 0, titles[c].text);
    grid.SetObject(int(c), 0, titles[c].mark);
  }
  AutoSizeGridColumns(grid);
  // Comes after the automatic sizing so that these widths win. The sample text is one line of the
  // title with a little room, as the full title with both lines would make the column too wide.
  for (std::size_t c = 0; c < titles.size(); ++c)
    if (titles[c].width) grid.SetColWidth(int(c), grid.Canvas().TextWidth(titles[c].width) + 4);
  // When a column disappears the cursor may stand past the end: going from 8 columns to 7 with the
  // cursor in column 7 moves it to 6.
  if (grid.Col() >= grid.ColCount()) grid.SetCol(grid.ColCount() - 1);
}

// Picks the field by the mark in the column heading. The name columns also carry 0, the mark of
// the start year, but FillCells does not ask for them.
int TFOldYearsDays::StoredValue(int col, int row) const {
  OldYearsRest rest;
  FindOldYearsRest(RowEmployee(row), std::uint16_t(ChosenKind()), rest);
  switch (Grid_->Object(col, 0)) {
    case kMarkStartYear:
      return rest.startYear;
    case kMarkLastYear:
      return rest.lastYearRest;
    case kMarkYearBeforeLast:
      return rest.yearBeforeLastRest;
    case kMark2010:
      return rest.rest2010;
    case kMark2009:
      return rest.restUpTo2009;
    default:
      return -1;
  }
}

// One item covers all the value columns of an employee and kind, so the column does not matter and
// the cells of a row share the same answer.
bool TFOldYearsDays::StoredHeld(int, int row) const {
  OldYearsRest rest;
  return FindOldYearsRest(RowEmployee(row), std::uint16_t(ChosenKind()), rest);
}

// Toggling a column refills the grid, so the boxes are locked while there are unsaved edits.
void TFOldYearsDays::ChangedStateShown(bool changed) {
  ChkShowOldYear2->setEnabled(!changed);
  ChkShow2010->setEnabled(!changed);
}

void TFOldYearsDays::ChkShowOldYear2Click() {
  if (ChkShowOldYear2->isChecked() == showOldYear2_) return;
  showOldYear2_ = ChkShowOldYear2->isChecked();
  WriteTitles();
  FillCells();
}

void TFOldYearsDays::ChkShow2010Click() {
  if (ChkShow2010->isChecked() == show2010_) return;
  show2010_ = ChkShow2010->isChecked();
  WriteTitles();
  FillCells();
}

// Checks every row before storing, like the due days window, but here a row makes up one item. The
// start year is read first because the limits on the other columns depend on it. Columns that are
// hidden are neither checked nor written, so their fields stay as the lookup returned them.
bool TFOldYearsDays::CheckAndStore() {
  StringGrid& grid = *Grid_;
  const std::string startYearName = "Начална година"_cp.c_str();
  // Each employee's values by column, all checked before anything is stored.
  std::vector<std::pair<int, std::vector<int>>> rows;
  for (int row = 1; row < grid.RowCount(); ++row) {
    const std::uint32_t employee = RowEmployee(row);
    if (employee == 0) continue;
    std::vector<int> values(std::size_t(grid.ColCount()), 0);
    std::string text = grid.Cell(kFirstValueColumn, row).substr(0, 16);
    TrimSpaces(text);
    // An empty start year is refused for each employee listed, including those the user did not
    // touch, so one missing year holds up the whole save.
    if (text.empty()) {
      grid.SetRow(row);
      grid.SetCol(kFirstValueColumn);
      ShowRequiredField(&grid, startYearName);
      grid.setFocus();
      return false;
    }
    int startYear = 0;
    if (!ReadDaysCell(text, kMaxDaysInWord, startYear)) {
      Refuse(kFirstValueColumn, row, "Невалидни данни"_cp);
      return false;
    }
    if (startYear < 2011 || startYear > 2100) {
      grid.SetRow(row);
      grid.SetCol(kFirstValueColumn);
      ShowRangeError(&grid, startYearName, 2011, 2100);
      grid.setFocus();
      return false;
    }
    grid.SetCell(kFirstValueColumn, row, text);
    values[kFirstValueColumn] = startYear;
    for (int col = kFirstValueColumn + 1; col < grid.ColCount(); ++col) {
      const int mark = int(grid.Object(col, 0));
      std::string cell = grid.Cell(col, row);
      int value = 0;
      // The rest up to 2009 is stored in a word and may be larger; the other rests are stored in a
      // byte and get the lower limit.
      if (!ReadDaysCell(cell, mark == kMark2009 ? kMaxDaysInWord : kMaxDaysInByte, value)) {
        Refuse(col, row, "Невалидни данни"_cp);
        return false;
      }
      // With start year 2011 the year before it is 2010, which has a field of its own, so a rest
      // here must be 0 or empty.
      if (mark == kMarkLastYear && value != 0 && startYear == 2011) {
        Refuse(col, row, "Ако началната година е 2011, полето"_cp,
               std::string("\"Остатък за МГ\" не се попълва."_cp));
        return false;
      }
      // Two years before 2012 is 2010 and before 2011 is 2009, both kept in their own fields; 2013
      // is the first start year for which this rest is accepted.
      if (mark == kMarkYearBeforeLast && value != 0 && startYear < 2013) {
        Refuse(col, row, "Ако началната година е 2011 или 2012,"_cp,
               std::string("полето \"Остатък за ПМГ\" не се попълва."_cp));
        return false;
      }
      grid.SetCell(col, row, cell);
      values[std::size_t(col)] = value;
    }
    rows.emplace_back(row, std::move(values));
  }
  // What the user changed in a row goes over the item as held now; a row he
  // left as shown adds only an item the file does not hold yet, with what
  // it shows, and never one another program removed since it showed it: a
  // change of such an item is refused and told.
  bool removed = false;
  const std::vector<OldYearsRest> before = OldYearsRestItems();
  for (const auto& [row, values] : rows) {
    OldYearsRest rest;
    const bool held = FindOldYearsRest(RowEmployee(row), std::uint16_t(ChosenKind()), rest);
    // Asking about the first value column is enough, since StoredHeld gives the same answer for
    // the whole row.
    if (!held && HeldWhenShown(kFirstValueColumn, row)) {
      for (int col = kFirstValueColumn; col < grid.ColCount(); ++col)
        removed = removed || CellChanged(col, row, values[std::size_t(col)]);
      continue;
    }
    bool changed = false;
    for (int col = kFirstValueColumn; col < grid.ColCount(); ++col) {
      const int value = values[std::size_t(col)];
      // Fields are merged one by one into the item as it is now. If the user types 7 over a
      // last-year rest of 5 while another program sets the 2009 rest to 12, the item gets the 7
      // and keeps the 12. For an item not held yet, the values of all shown columns are taken.
      if (held && !CellChanged(col, row, value)) continue;
      changed = true;
      switch (int(grid.Object(col, 0))) {
        case kMarkStartYear:
          rest.startYear = std::uint16_t(value);
          break;
        case kMarkLastYear:
          rest.lastYearRest = std::uint8_t(value);
          break;
        case kMarkYearBeforeLast:
          rest.yearBeforeLastRest = std::uint8_t(value);
          break;
        case kMark2010:
          rest.rest2010 = std::uint8_t(value);
          break;
        case kMark2009:
          rest.restUpTo2009 = std::uint16_t(value);
          break;
        default:
          break;
      }
    }
    // A held item with no changed cell is not written back, so the list keeps it exactly as it is.
    if (changed) UpdateOldYearsRest(rest);
  }
  if (!SaveOldYearsRests()) {
    // What was not written is not kept as stored; the window keeps it as
    // typed and unsaved.
    const int error = LastFileError();
    PutBackOldYearsRests(before);
    ShowFileWriteError(this, GetOldYearsRestsPath(), error);
    return false;
  }
  for (const auto& [row, values] : rows)
    for (int col = kFirstValueColumn; col < grid.ColCount(); ++col)
      KeepShown(col, row, values[std::size_t(col)]);
  if (removed) TellRecordRemoved(this);
  return true;
}

// The form lives on the stack for the length of the modal call, so each opening starts with
// freshly read values.
void ShowEditDueDays(QWidget* owner) {
  TFEditDueDays form(owner);
  form.ShowModal();
}

void ShowOldYearsDays(QWidget* owner) {
  TFOldYearsDays form(owner);
  form.ShowModal();
}

}  // namespace personnel
