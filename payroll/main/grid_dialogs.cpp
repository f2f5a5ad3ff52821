#include "payroll/main/grid_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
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

constexpr FieldTag kLeftOutStaffFields[] = {
    kStaffFieldForeigner,       kStaffFieldPersonalNumber, kStaffFieldSeniorityMinYears,
    kStaffFieldReducedCapacity, kStaffFieldProfessionName, kStaffFieldEconomicActivityName,
    kStaffFieldAddressNumber,   kStaffFieldAddressStreet,  kStaffFieldOfficePhone,
    kStaffFieldHomePhone,       kStaffFieldMobilePhone};

// The classifiers whose values are listed as code and name.
bool IsClassifier(TableId table) {
  return table == kTableEconomicActivities || table == kTableProfessionClasses ||
         table == kTableDegrees;
}

// An edit or list in the window colour when it takes input, in the
// button-face colour when not.
void ShowEnabled(QWidget* widget, bool enabled) {
  widget->setEnabled(enabled);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, widget->style()->standardPalette().color(
                                       enabled ? QPalette::Base : QPalette::Button));
  widget->setPalette(palette);
}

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

bool IsFieldLeftOutOfLists(TableId tableId, FieldTag tag) {
  return tableId == kTableStaff &&
         std::ranges::find(kLeftOutStaffFields, tag) != std::end(kLeftOutStaffFields);
}

std::string CaptionWithoutCurrency(std::string caption) {
  if (caption.size() > 6 &&
      CompareTextNoCase(std::string_view(caption).substr(caption.size() - 6), " (лв.)"_cp, 6) == 0)
    caption.resize(caption.size() - 6);
  return caption;
}

void FillFieldList(QListWidget* list, const TFMain& main) {
  list->clear();
  const StringGrid& grid = *main.Grid();
  const ColumnMapArray& map = ColumnMap();
  for (int k = 1; k <= grid.ColCount() - 2 && k <= kMaxMapColumns; ++k) {
    const ColumnMapEntry entry = map[std::size_t(k)];
    ColumnDescriptor column;
    if (entry.tag.IsNone() || !TableGetColumn(entry.tableId, entry.tag, column) ||
        IsFieldLeftOutOfLists(entry.tableId, entry.tag))
      continue;
    AddItem(list, CaptionWithoutCurrency(column.Caption()), entry.tag.Number());
  }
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

void TFVisibleCols::FormCreate() {
  CheckList->clear();
  forms_ = std::make_unique<TableFormsManager>();
  tableId_ = main_.Tag();
  if (tableId_ == kTableStaff) {
    OpenStaffColumnSet();
    FormColumn column;
    for (int n = 0; forms_->GetColumn(n, column); ++n)
      AddCheckItem(CheckList, CaptionWithoutCurrency(column.caption), n, !column.hidden());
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
    OpenStaffColumnSet();
    for (int i = 0; i < CheckList->count(); ++i)
      (void)forms_->ShowColumn(int(ItemObject(CheckList, i)),
                               CheckList->item(i)->checkState() == Qt::Checked);
    const bool saved = forms_->SaveForm();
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
  }
  main_.FillTableView(main_.Tag(), 0);
  accept();
}

// ---- TFChoice ------------------------------------------------------------------

TFChoice::TFChoice(TFMain& main) : FormBase(&main, "FChoice", " Подбор"_cp), main_(main) {
  auto* LblColumn = MakeControl<QLabel>(this, "LblColumn", "Колона"_cp);
  LBFields = MakeControl<QListWidget>(this, "LBFields");
  auto* LblConditions = MakeControl<QLabel>(this, "LblConditions", "Условия за подбор"_cp);
  CLBData = MakeControl<QListWidget>(this, "CLBData");
  LblFrom = MakeControl<QLabel>(this, "LblFrom", "От"_cp);
  EFrom = MakeControl<QLineEdit>(this, "EFrom");
  LblTo = MakeControl<QLabel>(this, "LblTo", "До"_cp);
  ETo = MakeControl<QLineEdit>(this, "ETo");
  EFrom->setMaxLength(63);
  ETo->setMaxLength(63);
  auto* range = new QHBoxLayout;
  range->addWidget(LblFrom);
  range->addWidget(EFrom, 1);
  range->addWidget(LblTo);
  range->addWidget(ETo, 1);
  auto* left = new QVBoxLayout;
  left->addWidget(LblColumn);
  left->addWidget(LBFields, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(LblConditions);
  right->addWidget(CLBData, 1);
  right->addLayout(range);
  auto* lists = new QHBoxLayout;
  lists->addLayout(left, 1);
  lists->addLayout(right, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists, 1);
  layout->addLayout(OkCancelRow(this));
  resize(560, 400);
  connect(LBFields, &QListWidget::currentRowChanged, this, [this] { LBFieldsClick(); });
  connect(Control<QPushButton>("BtnOk"), &QPushButton::clicked, this, [this] { BtnOkClick(); });
  FormShow();
}

void TFChoice::FormShow() {
  tableId_ = main_.Tag();
  const QSignalBlocker quiet(LBFields);
  FillFieldList(LBFields, main_);
  LBFieldsClick();
}

void TFChoice::EnableRange(bool enabled) {
  ShowEnabled(EFrom, enabled);
  ShowEnabled(ETo, enabled);
  LblFrom->setEnabled(enabled);
  LblTo->setEnabled(enabled);
  ShowEnabled(CLBData, !enabled);
}

void TFChoice::LBFieldsClick() {
  CLBData->clear();
  const FieldTag tag = ChosenTag(LBFields);
  TableId lookupTable = kNoTable;
  FieldTag lookupTag;
  if (tag.IsNone() || !GetTableFieldLink(tableId_, tag, lookupTable, lookupTag) ||
      lookupTable == kNoTable) {
    EnableRange(true);
    return;
  }
  EnableRange(false);
  // Every record of the looked-up table in file order, deleted ones too: a
  // deleted value may still be stored in an employee's record.
  const int count = TableRecordCount(lookupTable);
  for (int n = 0; n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(lookupTable, n);
    std::string text = TableGetFieldText(lookupTable, id, lookupTag);
    if (IsClassifier(lookupTable)) text += " " + TableGetFieldText(lookupTable, id, lookupTag + 1);
    if (text.size() > 1023) text.resize(1023);
    AddCheckItem(CLBData, text, id, false);
  }
}

bool TFChoice::Filter(FieldTag tag, const std::vector<std::uint32_t>& ticked) {
  const auto type = ValueType(GetColumnType(tableId_, tag));
  std::string from = ControlText(EFrom), to = ControlText(ETo);
  if (EFrom->isEnabled()) {
    // The bounds compare as values of the field's type, in its normal form
    // ("5.3.2025" as "05.03.2025"); a text that is no such value would
    // compare as something else (a number as 0) and is refused.
    for (auto [text, edit] : {std::pair{&from, EFrom}, std::pair{&to, ETo}}) {
      TrimSpaces(*text);
      if (ValidateByType(*text, type)) continue;
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Невалидни данни!"_cp);
      FocusControlForInput(edit);
      return false;
    }
  } else {
    from.clear();
    to.clear();
  }

  StringGrid& grid = *main_.Grid();
  const int idColumn = grid.ColCount() - 1;
  std::vector<std::uint32_t> ids;
  for (int row = 1; row < grid.RowCount(); ++row)
    if (const auto id = ParseInt64(grid.Cell(idColumn, row)); id && *id > 0)
      ids.push_back(std::uint32_t(*id));

  grid.SetRowCount(2);
  ClearGridRow(grid, 1);
  grid.SetColWidth(idColumn, -1);

  const bool byValue =
      !ticked.empty() && tag != kStaffFieldDaysCodeDigit && tag != kStaffFieldDailyHours;
  int row = 1;
  for (const std::uint32_t id : ids) {
    bool keep = false;
    if (byValue) {
      const auto value = std::uint32_t(TableGetFieldInt(tableId_, id, tag, 4));
      keep = std::ranges::find(ticked, value) != ticked.end();
    } else {
      // An empty bound leaves that side open (an empty text sorts after
      // every other).
      const std::string text = TableGetFieldText(tableId_, id, tag);
      keep = !text.empty() && (from.empty() || CompareTextsByType(type, text, from, false) >= 0) &&
             CompareTextsByType(type, text, to, false) <= 0;
    }
    if (!keep) continue;
    SetGridRowRecord(grid, row, id);
    for (int k = 1; k < idColumn && k <= kMaxMapColumns; ++k)
      grid.SetCell(k, row, MainGridCellText(id, k));
    ++row;
    grid.SetRowCount(row + 1);
    ClearGridRow(grid, row);
  }
  grid.SetCell(0, 0, "No");
  grid.SetColWidth(0, 35);
  if (grid.RowCount() > 2) grid.SetRowCount(grid.RowCount() - 1);
  AutoSizeGridColumns(grid);
  grid.setVisible(true);
  grid.viewport()->update();
  return true;
}

void TFChoice::BtnOkClick() {
  std::vector<std::uint32_t> ticked;
  for (int i = 0; i < CLBData->count(); ++i)
    if (CLBData->item(i)->checkState() == Qt::Checked)
      ticked.push_back(std::uint32_t(ItemObject(CLBData, i)));
  if (!Filter(ChosenTag(LBFields), ticked)) return;
  accept();
  const StringGrid& grid = *main_.Grid();
  if (grid.Cell(1, 1).empty() && grid.RowCount() == 2) {
    ShowMessageLines(&main_, MB_OK | MB_ICONINFORMATION, nullptr, "Няма намерени записи"_cp);
    main_.TVSalariesChange();
  }
}
