/*
 * Lets the user sort the grid, hide staff columns or narrow the rows. The sort and filter dialogs
 * fill their lists through FillFieldList, which keeps each field's tag as the item's number, and
 * ChosenTag reads that tag back. The column dialog numbers its items by their place in the column
 * set instead. It reads the set when it opens and again at OK, lays only the changed ticks over
 * it, saves it and then has the main window fill the grid anew.
 */
#include "payroll/main/grid_dialogs.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "payroll/main/column_map.h"
#include "payroll/main/main_window.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/columns/table_forms.h"
#include "shared/core/files.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

// The one column set of the staff grid in this program.
constexpr int kStaffColumnSet = 6;

// Only the cancel button is connected here. Each dialog must connect BtnOk itself, since what has
// to happen before accept() differs between them.
QHBoxLayout* OkCancelRow(FormBase* form) {
  auto* BtnOk = MakeControl<QPushButton>(form, "BtnOk", "OK");
  auto* BtnCancel = MakeControl<QPushButton>(form, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);
  QObject::connect(BtnCancel, &QPushButton::clicked, form, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(BtnOk);
  row->addWidget(BtnCancel);
  return row;
}

// The tag of the chosen item of a field list; none for none.
FieldTag ChosenTag(const QListWidget* list) {
  const int index = list->currentRow();
  return index < 0 ? kNoField : FieldTag(std::int16_t(ItemObject(list, index)));
}

}  // namespace

// The item's number is the field tag, not the grid column, so a reader of the list has to find the
// column again through the column map.
void FillFieldList(QListWidget* list, const TFMain& main) {
  list->clear();
  const StringGrid& grid = *main.Grid();
  const ColumnMapArray& map = ColumnMap();
  // Column 0 holds the row numbers and the last column the record ids, so the data columns run
  // from 1 to ColCount() - 2. With the headers No, one field and ID the count is 3 and only k = 1
  // is visited.
  for (int k = 1; k <= grid.ColCount() - 2 && k <= kMaxMapColumns; ++k) {
    const ColumnMapEntry entry = map[std::size_t(k)];
    ColumnDescriptor column;
    if (entry.tag.IsNone() || !TableGetColumn(entry.tableId, entry.tag, column) ||
        IsFieldLeftOutOfLists(entry.tableId, entry.tag))
      continue;
    AddItem(list, CaptionWithoutCurrency(column.Caption()), entry.tag.Number());
  }
  // Setting a current row on a filled list means that ChosenTag gives no field only when the list
  // is empty or its selection was taken away.
  if (list->count() > 0) list->setCurrentRow(0);
}

// ---- TFSelSort ------------------------------------------------------------------

TFSelSort::TFSelSort(TFMain& main) : FormBase(&main, "FSelSort", " Сортиране"_cp), main_(main) {
  LBFields = MakeControl<QListWidget>(this, "LBFields");
  RBAscending = MakeControl<QRadioButton>(this, "RBAscending", " Възходящо"_cp);
  RBDescending = MakeControl<QRadioButton>(this, "RBDescending", " Низходящо"_cp);
  RBAscending->setChecked(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LBFields, 1);
  layout->addWidget(RBAscending);
  layout->addWidget(RBDescending);
  layout->addLayout(OkCancelRow(this));
  resize(280, 360);
  connect(Control<QPushButton>("BtnOk"), &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(LBFields, &QListWidget::itemDoubleClicked, this, [this] { LBFieldsDblClick(); });
}

void TFSelSort::Fill(TableId) {
  FillFieldList(LBFields, main_);
}

// Looks for the first grid column whose map entry has the chosen tag and sorts by it. With no
// field chosen nothing matches, so the rows stay as they are and the dialog still closes as
// accepted.
void TFSelSort::SortByChosenField() {
  const FieldTag tag = ChosenTag(LBFields);
  StringGrid& grid = *main_.Grid();
  const ColumnMapArray& map = ColumnMap();
  for (int k = 1; k < grid.ColCount() - 1 && k <= kMaxMapColumns; ++k) {
    if (tag.IsNone() || map[std::size_t(k)].tag != tag) continue;
    // The column sorts by the same value type as a click on its title, so
    // that amounts sort as amounts and not as texts.
    SortGridByColumn(grid, k, !RBAscending->isChecked(), ValueType(ColumnSortType(k)), false);
    grid.viewport()->update();
    break;
  }
  accept();
}

void TFSelSort::BtnOkClick() {
  SortByChosenField();
}

void TFSelSort::LBFieldsDblClick() {
  SortByChosenField();
}

// ---- TFVisibleCols ------------------------------------------------------------------

TFVisibleCols::TFVisibleCols(TFMain& main)
    : FormBase(&main, "FVisibleCols", " Видими колони"_cp), main_(main) {
  CheckList = MakeControl<QListWidget>(this, "CheckList");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CheckList, 1);
  layout->addLayout(MakeCheckImages(this));
  layout->addLayout(OkCancelRow(this));
  resize(300, 420);
  connect(Control<QToolButton>("ImageCheck"), &QToolButton::clicked, this,
          [this] { ImageCheckClick(); });
  connect(Control<QToolButton>("ImageUncheck"), &QToolButton::clicked, this,
          [this] { ImageUncheckClick(); });
  connect(Control<QPushButton>("BtnOk"), &QPushButton::clicked, this, [this] { BtnOkClick(); });
  FormCreate();
}

TFVisibleCols::~TFVisibleCols() = default;

void TFVisibleCols::OpenStaffColumnSet() {
  if (!forms_->OpenForm(kStaffColumnSet)) forms_->AddTableColumns(kTableStaff);
}

// The key of itemColumns_ is the same n that is stored in the item, which is how BtnOkClick gets
// from an item back to its column. For a table other than staff that map stays empty and every
// column is shown ticked.
void TFVisibleCols::FormCreate() {
  CheckList->clear();
  shown_.Clear();
  itemColumns_.clear();
  forms_ = std::make_unique<TableFormsManager>();
  tableId_ = main_.Tag();
  if (tableId_ == kTableStaff) {
    OpenStaffColumnSet();
    FormColumn column;
    for (int n = 0; forms_->GetColumn(n, column); ++n) {
      const ColumnKey key{int(column.tableId), column.tag.Number()};
      AddCheckItem(CheckList, CaptionWithoutCurrency(column.caption), n, !column.hidden());
      itemColumns_.emplace(n, key);
      shown_.Keep(key, !column.hidden());
    }
    // The set is not kept open while the dialog is on show; OK opens it again and so sees what
    // others have written meanwhile.
    forms_->CloseForm();
  } else {
    ColumnDescriptor column;
    for (int n = 0; TableGetColumnAt(tableId_, n, column); ++n)
      AddCheckItem(CheckList, column.Caption(), n, true);
  }
  if (CheckList->count() > 0) CheckList->setCurrentRow(0);
}

void TFVisibleCols::ImageCheckClick() {
  CheckAllItems(CheckList, true);
}

void TFVisibleCols::ImageUncheckClick() {
  CheckAllItems(CheckList, false);
}

void TFVisibleCols::BtnOkClick() {
  // Only the staff grid has a column set; the ticks of another table are
  // not kept.
  if (tableId_ == kTableStaff) {
    // The ticks the user changed, by column, go over the set as its file
    // holds it now.
    std::map<ColumnKey, bool> ticks;
    // at() relies on FormCreate having entered every item of the staff list; an unknown number
    // would throw.
    for (int i = 0; i < CheckList->count(); ++i)
      ticks.emplace(itemColumns_.at(int(ItemObject(CheckList, i))),
                    CheckList->item(i)->checkState() == Qt::Checked);
    // Ticks left as shown are no change: the set's file is not written, nor
    // made when there is none.
    if (!AnyColumnTickChanged(ticks, shown_)) {
      accept();
      return;
    }
    OpenStaffColumnSet();
    // Both the ticks and their shown state are needed: a column whose tick equals its shown value
    // keeps what the newly read set says. If the user hid one column and the file meanwhile got
    // another hidden, both end up hidden.
    ShowChangedColumns(*forms_, ticks, shown_);
    const bool saved = forms_->SaveForm();
    // The file name is taken before the set is closed, for use in the error message below.
    const std::filesystem::path file = forms_->GetFormFileName(kStaffColumnSet);
    forms_->CloseForm();
    if (!saved) {
      // The choice is not lost: the dialog stays open to try again.
      const int error = LastFileError();
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Файлът не може да бъде записан:"_cp,
                       PathToCp1251(file),
                       error != 0 ? MessageText(FileErrorText(error)) : MessageText());
      return;
    }
    // The saved ticks become the new shown state, so a later comparison starts from them.
    for (const auto& [key, tick] : ticks) shown_.Keep(key, tick);
  }
  main_.FillTableView(main_.Tag(), 0);
  accept();
}

// ---- TFChoice ------------------------------------------------------------------

TFChoice::TFChoice(TFMain& main) : TFChoiceBase(&main, *main.Grid(), Look{}), main_(main) {
  FormShow();
}

void TFChoice::FormShow() {
  tableId_ = main_.Tag();
  // Filling the list changes its current row. The signals are blocked meanwhile, and LBFieldsClick
  // is called once afterwards, when the list is complete.
  const QSignalBlocker quiet(LBFields);
  FillFieldList(LBFields, main_);
  LBFieldsClick();
}

TFChoiceBase::Field TFChoice::ChosenField() const {
  return {tableId_, ChosenTag(LBFields)};
}

std::string TFChoice::CellText(std::uint32_t id, int column) const {
  // The column map ends at kMaxMapColumns, so a column beyond it yields empty text and is not
  // looked up.
  return column <= kMaxMapColumns ? MainGridCellText(id, column) : std::string();
}

void TFChoice::ShowNodeAgain() {
  main_.TVSalariesChange();
}
