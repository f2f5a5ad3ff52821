#include "personnel/records/staff_grid_dialogs.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <string>

#include "personnel/records/staff_window.h"
#include "platform/codepage.h"
#include "shared/columns/table_forms.h"
#include "shared/core/files.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace personnel {

namespace {

// The heading of a column of the table, as the table gives it (without a
// final " (лв.)"); false when the table has no such column.
bool ColumnHeading(TableId table, FieldTag tag, std::string& heading) {
  ColumnDescriptor column;
  for (int n = 0; TableGetColumnAt(table, n, column); ++n) {
    if (column.Tag() != tag) continue;
    heading = column.Caption();
    return true;
  }
  return false;
}

// Lists the grid's data columns that have a column descriptor, each item
// carrying its grid column, and selects the first; the filter's list leaves
// out the staff fields no filter lists.
void FillGridFieldList(QListWidget* list, const TFMain& main, bool forFilter) {
  list->clear();
  const StringGrid& grid = *main.Grid();
  const auto& columns = main.Columns();
  for (int k = 1; k < grid.ColCount() - 1 && std::size_t(k) <= columns.size(); ++k) {
    const TFMain::GridColumn& column = columns[std::size_t(k - 1)];
    std::string heading;
    if ((forFilter && IsFieldLeftOutOfLists(column.tableId, column.tag)) ||
        !ColumnHeading(column.tableId, column.tag, heading))
      continue;
    AddItem(list, heading, k);
  }
  if (list->count() > 0) list->setCurrentRow(0);
}

// The table whose columns make the set of a form type.
TableId FormTable(int formType) {
  return formType == kFormContract    ? kTableContracts
         : formType == kFormAgreement ? kTableAnnexes
                                      : kTableStaff;
}

// Staff columns the list leaves out; they keep their flags.
bool IsLeftOut(const FormColumn& column) {
  return column.tableId == kTableStaff &&
         (column.tag == kStaffFieldProfession || column.tag == kStaffFieldProfessionName);
}

}  // namespace

// ---- TFSelSort -------------------------------------------------------------------

TFSelSort::TFSelSort(TFMain& main) : FormBase(&main, "FSelSort", " Сортиране"_cp), main_(main) {
  LBFields = MakeControl<QListWidget>(this, "LBFields");
  auto* GBSort = MakeControl<QGroupBox>(this, "GBSort", "  Сортиране  "_cp);
  RBAscending = MakeControl<QRadioButton>(GBSort, "RBAscending", " В нарастващ ред"_cp);
  RBDescending = MakeControl<QRadioButton>(GBSort, "RBDescending", " В намаляващ ред"_cp);
  RBAscending->setChecked(true);
  auto* group = new QVBoxLayout(GBSort);
  group->addWidget(RBAscending);
  group->addWidget(RBDescending);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LBFields, 1);
  layout->addWidget(GBSort);
  QPushButton* BtnOk = AddOkCancelButtons(*this, layout, "BtnOk", "OK");
  connect(BtnOk, &QPushButton::clicked, this, &TFSelSort::BtnOkClick);
  connect(LBFields, &QListWidget::itemDoubleClicked, this, &TFSelSort::BtnOkClick);
  resize(280, 380);
}

void TFSelSort::FillFields(TableId) {
  FillGridFieldList(LBFields, main_, false);
}

void TFSelSort::BtnOkClick() {
  const int item = LBFields->currentRow();
  StringGrid& grid = *main_.Grid();
  const auto& columns = main_.Columns();
  const int col = item < 0 ? 0 : int(ItemObject(LBFields, item));
  if (col >= 1 && std::size_t(col) <= columns.size() && col < grid.ColCount() - 1) {
    // The column compares by the value type of its own field, so that dates
    // sort as dates and amounts as amounts.
    const TFMain::GridColumn& column = columns[std::size_t(col - 1)];
    const auto type = ValueType(GetColumnType(column.tableId, column.tag));
    grid.setUpdatesEnabled(false);
    SortGridByColumn(grid, col, RBDescending->isChecked(), type, false);
    grid.setUpdatesEnabled(true);
    grid.viewport()->update();
  }
  accept();
}

void ShowSelSort(TFMain& main) {
  TFSelSort form(main);
  form.FillFields(main.Tag());
  form.ShowModal();
}

// ---- TFVisibleCols ---------------------------------------------------------------

TFVisibleCols::TFVisibleCols(TFMain& main)
    : FormBase(&main, "FVisibleCols", " Видими колони"_cp), main_(main) {
  CheckList = MakeControl<QListWidget>(this, "CheckList");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CheckList, 1);
  layout->addLayout(MakeCheckButtons(this, CheckList));
  QPushButton* BtnOk = AddOkCancelButtons(*this, layout, "BtnOk", "OK");
  connect(BtnOk, &QPushButton::clicked, this, &TFVisibleCols::BtnOkClick);
  resize(300, 440);
  FillColumns(main_.Tag());
}

TFVisibleCols::~TFVisibleCols() = default;

void TFVisibleCols::OpenColumnSet() {
  const int formType = main_.FormType();
  if (!forms_->OpenForm(formType)) forms_->AddTableColumns(FormTable(formType));
}

void TFVisibleCols::FillColumns(TableId tableId) {
  CheckList->clear();
  shown_.Clear();
  itemColumns_.clear();
  tableId_ = tableId;
  forms_ = std::make_unique<TableFormsManager>();
  if (tableId == kTableStaff) {
    OpenColumnSet();
    FormColumn column;
    for (int n = 0; forms_->GetColumn(n, column); ++n) {
      if (IsLeftOut(column)) continue;
      const ColumnKey key{int(column.tableId), column.tag.Number()};
      AddCheckItem(CheckList, CaptionWithoutCurrency(column.caption), n, !column.hidden());
      itemColumns_.emplace(n, key);
      shown_.Keep(key, !column.hidden());
    }
    forms_->CloseForm();
  } else {
    ColumnDescriptor column;
    for (int n = 0; TableGetColumnAt(tableId, n, column); ++n)
      AddCheckItem(CheckList, column.Caption(), n, true);
  }
  if (CheckList->count() > 0) CheckList->setCurrentRow(0);
}

void TFVisibleCols::BtnOkClick() {
  // Only the staff views have column sets: the ticks of another table's
  // columns never reach them.
  if (tableId_ != kTableStaff) {
    accept();
    return;
  }
  // The ticks the user changed, by column, go over the set as its file
  // holds it now: a column another copy hid or showed meanwhile, or added,
  // stays as it has it.
  std::map<ColumnKey, bool> ticks;
  for (int i = 0; i < CheckList->count(); ++i)
    ticks.emplace(itemColumns_.at(int(ItemObject(CheckList, i))),
                  CheckList->item(i)->checkState() == Qt::Checked);
  // Ticks left as shown are no change: the column set's file is not
  // written, nor made when there is none.
  if (!AnyColumnTickChanged(ticks, shown_)) {
    accept();
    return;
  }
  OpenColumnSet();
  ShowChangedColumns(*forms_, ticks, shown_);
  const bool saved = forms_->SaveForm();
  const std::filesystem::path file = forms_->GetFormFileName(main_.FormType());
  forms_->CloseForm();
  if (!saved) {
    // The choice stays in the dialog, to be tried again or given up.
    ShowFileWriteError(this, file);
    return;
  }
  for (const auto& [key, tick] : ticks) shown_.Keep(key, tick);
  main_.FillTableView(FormTable(main_.FormType()), 0);
  accept();
}

void ShowVisibleCols(TFMain& main) {
  TFVisibleCols form(main);
  form.ShowModal();
}

// ---- TFChoice --------------------------------------------------------------------

TFChoice::TFChoice(TFMain& main)
    : TFChoiceBase(&main, *main.Grid(), Look{.labelled = false, .coloured = false, .maxLength = 0}),
      main_(main) {
  FillFields();
}

void TFChoice::FillFields() {
  // Only the list is filled: the value list and the edits stay as they are
  // until a field is chosen.
  const QSignalBlocker quiet(LBFields);
  FillGridFieldList(LBFields, main_, true);
}

TFChoiceBase::Field TFChoice::ChosenField() const {
  const int item = LBFields->currentRow();
  const auto& columns = main_.Columns();
  const std::int64_t col = item < 0 ? 0 : ItemObject(LBFields, item);
  if (col < 1 || std::size_t(col) > columns.size()) return {};
  const TFMain::GridColumn& column = columns[std::size_t(col - 1)];
  return {column.tableId, column.tag};
}

std::string TFChoice::CellText(std::uint32_t id, int column) const {
  const auto& columns = main_.Columns();
  if (column < 1 || std::size_t(column) > columns.size()) return {};
  const TFMain::GridColumn& field = columns[std::size_t(column - 1)];
  return TableGetFieldText(field.tableId, id, field.tag);
}

void TFChoice::ShowNodeAgain() {
  main_.TVStaffChange1();
}

void ShowChoice(TFMain& main) {
  TFChoice form(main);
  form.ShowModal();
}

}  // namespace personnel
