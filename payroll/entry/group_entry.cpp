/*
 * Lets the user set one payroll value for many employees at once. The chooser lists the payment
 * kinds that fit a group; picking one resolves to a table, field and value type, and opens a grid
 * with a row per employee from the main window's list or the staff filter. Edits, typed singly or
 * filled into all rows, stay in the grid until OK, which validates the rows and then writes them
 * record by record. A remembered copy of each row's loaded text decides what counts as changed, so
 * the target must be set before the rows are filled.
 */
#include "payroll/entry/group_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <mutex>

#include "payroll/engine/payment_kinds.h"
#include "payroll/main/main_window.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/payments_fields.h"
#include "shared/records/saldata_fields.h"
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

namespace {

constexpr std::uint32_t kSalaryCode = 10000;
constexpr std::uint32_t kPlainDeduction = 14000;
constexpr std::uint32_t kAdvanceToDeduct = 14002;
constexpr std::uint32_t kAdvanceToPay = 14402;
constexpr std::uint8_t kMethodPercent = 1;
constexpr std::uint8_t kMethodAbsenceInput = 6;

// The grid's columns.
constexpr int kColNumber = 1;
constexpr int kColName = 2;
constexpr int kColData = 3;
constexpr int kColChanged = 4;
// The employee's id travels in the row itself as text; RowEmployee turns it back into a number
// when the row is marked, filled or stored.
constexpr int kColId = 5;

// Decides whether a payment kind appears in the chooser for a group. The tests mirror
// GroupEntryTargetOf: a kind is offered only if the field that function would pick for the group
// is present, so a change to one needs a matching change to the other.
bool OfferedInGroup(int group, const PaymentKind& k) {
  if (k.deleted) return false;
  const bool generated = IsGeneratedPaymentKind(k.code);
  switch (group) {
    case kGroupAccruals:
      // Tested before the input field check, because salary is stored in the staff table and needs
      // no payroll input field: code 10000 is offered even when its inputField is 0.
      if (k.code == kSalaryCode) return true;
      if (k.code == 10190 || k.code == 10195 || k.code == 10110 || k.code == 10215) return false;
      if (k.inputField == 0) return false;
      // The generated test applies to ordinary accruals only; an absence kind qualifies through
      // its method alone.
      return (k.kind == kKindAccrual && !generated) ||
             (k.kind == kKindAbsence && k.method == kMethodAbsenceInput);
    case kGroupDeductions:
      // Percent deductions are left out here because this group's target is a currency amount;
      // they belong to the two percent groups, whose targets are FLOAT3.
      return k.kind == kKindDeduction && k.code != kPlainDeduction && !generated &&
             k.inputField != 0 && k.method != kMethodPercent;
    case kGroupEmployeePercents:
      return k.kind == kKindDeduction && k.code != kPlainDeduction && !generated &&
             k.inputField != 0 && k.method == kMethodPercent;
    case kGroupEmployerPercents:
      // The employer's percentage lives in the second input field, so a percent deduction with
      // both fields filled shows up in the employee list and in this one. Codes 14160 and 14145
      // are barred here but not from the employee list.
      return k.kind == kKindDeduction && k.code != kPlainDeduction && k.code != 14160 &&
             k.code != 14145 && !generated && k.secondInputField != 0 && k.method == kMethodPercent;
    default:
      return false;
  }
}

std::string FieldString(TableId tableId, std::uint32_t id, FieldTag tag) {
  // The zeroed buffer guarantees an empty string if the read leaves it untouched. Its 256 bytes
  // include the terminator, so a value can have at most 255 characters.
  std::array<char, 256> text{};
  TableGetFieldString(tableId, id, tag, text);
  return text.data();
}

}  // namespace

std::vector<GroupEntryItem> GroupEntryItems(int group) {
  // The two advances are a fixed pair and do not depend on the catalogue, here or in
  // GroupEntryTargetOf.
  if (group == kGroupAdvances)
    return {{std::string("Аванс за удържане"_cp), kAdvanceToDeduct},
            {std::string("Аванс за изплащане"_cp), kAdvanceToPay}};
  std::vector<std::uint32_t> codes;
  {
    // The lock covers only the walk over the catalogue. Codes are copied out first, and the names
    // are read from the table after the lock is released, so no table access happens while the
    // mutex is held.
    std::lock_guard lock(PaymentKindCatalogueMutex());
    for (const PaymentKind& kind : PaymentKinds())
      if (OfferedInGroup(group, kind)) codes.push_back(kind.code);
  }
  std::vector<GroupEntryItem> items;
  for (const std::uint32_t code : codes)
    items.push_back({FieldString(kTablePaymentKinds, code, kKindFieldShortName), code});
  return items;
}

// Maps a chosen code to the place its value is stored and the type used to validate it. An empty
// result means there is nothing to edit, and the chooser then opens no grid.
std::optional<GroupEntryTarget> GroupEntryTargetOf(int group, std::uint32_t code) {
  if (group == kGroupAdvances)
    return GroupEntryTarget{kTablePayrollData, SalDataKindField(code), ValueType::CURRENCY};
  const std::optional<PaymentKind> kind = GetPaymentKind(code);
  // The kind is looked up afresh, since it may have been deleted after the list was filled.
  if (!kind || kind->deleted) return std::nullopt;
  // Salary is the one target in the staff table; the rest go to payroll data. This matters in
  // WriteRow, which creates a missing payroll record but never a staff record.
  if (group == kGroupAccruals && code == kSalaryCode)
    return GroupEntryTarget{kTableStaff, kStaffFieldSalary, ValueType::CURRENCY};
  if (group == kGroupEmployeePercents)
    return GroupEntryTarget{kTablePayrollData, FieldTag(kind->inputField), ValueType::FLOAT3};
  if (group == kGroupEmployerPercents)
    return GroupEntryTarget{kTablePayrollData, FieldTag(kind->secondInputField), ValueType::FLOAT3};
  return GroupEntryTarget{kTablePayrollData, FieldTag(kind->inputField), ValueType::CURRENCY};
}

std::vector<std::uint32_t> GroupEntryEmployees() {
  std::vector<std::uint32_t> ids;
  const TFMain* main = FMain();
  // Only the staff grid holds employees; the ids of any other table (banks,
  // payment items) are no employees.
  if (main && main->Tag() == kTableStaff) {
    const StringGrid& grid = *main->Grid();
    for (int row = grid.FixedRows(); row < grid.RowCount(); ++row) {
      // The staff grid carries the employee id in its last column. Rows where that cell is empty,
      // not a number or not positive are skipped, so a grid showing one blank row yields an empty
      // list.
      const std::string& cell = grid.Cell(grid.ColCount() - 1, row);
      if (cell.empty()) continue;
      if (const auto id = ParseInt64(cell); id && *id > 0) ids.push_back(std::uint32_t(*id));
    }
    return ids;
  }
  // Without a staff grid on screen the staff filter supplies the employees; id 0 ends the walk.
  for (std::uint32_t id = FirstFilteredStaff(); id != 0; id = NextFilteredStaff(id))
    ids.push_back(id);
  return ids;
}

// ---- the grid ------------------------------------------------------------------

TFEditByList::TFEditByList(QWidget* owner) : FormBase(owner, "FEditByList", "") {
  const SystemSettings settings = GetSystemSettings();
  // The month and year are taken once, when the form opens, and handed to StoreInShownMonth on OK,
  // so the store is tied to the period whose data the user saw.
  month_ = settings.CurrentMonth();
  year_ = settings.CurrentYear();
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* labels = new QVBoxLayout;
  labels->addWidget(MakeControl<QLabel>(this, "Label1", "Групова операция -"_cp));
  labels->addWidget(MakeControl<QLabel>(this, "Label2", "попълване на данните"_cp));
  labels->addWidget(MakeControl<QLabel>(this, "Label3", "за всички служители"_cp));
  top->addLayout(labels);
  EditData = MakeControl<QLineEdit>(this, "EditData");
  BtnApply = MakeControl<QPushButton>(this, "BtnApply", "Попълване"_cp);
  auto* fill = new QVBoxLayout;
  fill->addWidget(EditData);
  fill->addWidget(BtnApply);
  top->addLayout(fill);
  top->addStretch();
  layout->addLayout(top);

  StringGrid_ = MakeControl<StringGrid>(this, "StringGrid");
  StringGrid_->SetColCount(6);
  StringGrid_->SetRowCount(2);
  StringGrid_->SetFixedRows(1);
  StringGrid_->SetFixedCols(1);
  StringGrid_->Editing = true;
  StringGrid_->OnSetEditText = [this](int col, int row, const std::string& text) {
    StringGridSetEditText(col, row, text);
  };
  StringGrid_->OnSelectCell = [this](int col, int row, bool& canSelect) {
    StringGridSelectCell(col, row, canSelect);
  };
  StringGrid_->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    GridDrawCell(col, row, rect, state);
  };
  StringGrid_->setMinimumSize(480, 320);
  layout->addWidget(StringGrid_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  auto* cancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  buttons->addWidget(BtnOk);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(BtnApply, &QPushButton::clicked, this, &TFEditByList::BtnApplyClick);
  connect(BtnOk, &QPushButton::clicked, this, &TFEditByList::BtnOkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Call this before FillRows: the rows are read through the target, and its type later validates
// every entered value.
void TFEditByList::SetTarget(const GroupEntryTarget& target) {
  target_ = target;
}

void TFEditByList::FillRows(const std::vector<std::uint32_t>& employees) {
  StringGrid& grid = *StringGrid_;
  const std::array<const char*, 6> titles = {
      "", "Номер"_cp.c_str(), "Име"_cp.c_str(), "Данни"_cp.c_str(), "Промяна"_cp.c_str(), "Id"};
  for (int col = 0; col < 6; ++col) grid.SetCell(col, 0, titles[std::size_t(col)]);
  // One title row plus at least one data row: 3 employees give 4 rows, and none give 2, the second
  // left blank. RowEmployee returns 0 for that blank row, which keeps it from being marked or
  // written.
  grid.SetRowCount(1 + std::max<int>(1, int(employees.size())));
  // The remembered texts are keyed by row number, so those of an earlier filling would be compared
  // with different employees if they stayed.
  shown_.Clear();
  for (int row = 1; row < grid.RowCount(); ++row) ClearGridRowCells(grid, row);
  int row = 1;
  for (const std::uint32_t id : employees) {
    const std::string value = FieldString(target_.tableId, id, target_.tag);
    grid.SetCell(0, row, std::to_string(row));
    grid.SetCell(kColNumber, row, FieldString(kTableStaff, id, kStaffFieldNumber));
    grid.SetCell(kColName, row, FormatPersonName(1, id, nullptr, 0));
    grid.SetCell(kColData, row, value);
    grid.SetCell(kColChanged, row, "");
    grid.SetCell(kColId, row, std::to_string(id));
    // The text as loaded becomes the row's baseline, against which MarkRow and WriteRow detect a
    // change.
    shown_.Keep(row, value);
    ++row;
  }
  AutoSizeGridColumns(grid);
  // Set after the automatic sizing, which could otherwise give the id column a width again. The
  // cell text remains readable for RowEmployee.
  grid.SetColWidth(kColId, -1);
  // Empty or short values would leave the data column too narrow to type in, so it gets at least
  // the width of a typical amount plus a margin.
  const int least = grid.Canvas().TextWidth("999999.99") + 10;
  if (grid.ColWidth(kColData) < least) grid.SetColWidth(kColData, least);
  grid.SetCol(kColData);
  grid.SetRow(1);
  grid.setFocus();
}

// Returns 0 for a row without an employee, which callers use as the sign to skip it. A cell "57"
// gives 57; an empty, non-numeric or non-positive one gives 0.
std::uint32_t TFEditByList::RowEmployee(int row) const {
  const auto id = ParseInt64(StringGrid_->Cell(kColId, row));
  return id && *id > 0 ? std::uint32_t(*id) : 0;
}

void TFEditByList::MarkRow(int row) {
  if (RowEmployee(row) == 0) return;
  // The mark comes from comparing with the baseline, not from the fact of editing: typing 120 over
  // 100 marks the row, and typing 100 again clears the mark. BtnOkClick relies on these marks to
  // tell whether there is anything to store.
  const bool changed = shown_.Changed(row, StringGrid_->Cell(kColData, row));
  StringGrid_->SetCell(kColChanged, row, changed ? "Да"_cp.view() : std::string_view());
  StringGrid_->viewport()->update();
}

void TFEditByList::StringGridSetEditText(int col, int row, const std::string&) {
  if (col == kColData) MarkRow(row);
}

// Keeps the cursor in the data column, the only one the user may edit. Refusing the cell would
// also lose the row the user clicked, hence the row change below; the title row 0 is excluded from
// it.
void TFEditByList::StringGridSelectCell(int col, int row, bool& canSelect) {
  if (col == kColData) return;
  canSelect = false;
  // A click on another column of a data row makes that row current.
  if (row >= 1 && row != StringGrid_->Row()) StringGrid_->SetRow(row);
}

// Since only the data cell can be selected, the number and name of the current row are painted
// here as highlighted, to show whose value is being edited.
void TFEditByList::GridDrawCell(int col, int row, const QRect& rect, unsigned) {
  if ((col != kColNumber && col != kColName) || row != StringGrid_->Row()) return;
  QPainter* painter = StringGrid_->Canvas().painter();
  if (!painter) return;
  // An open cell editor counts as focus, because the keyboard input may then be in the editor and
  // not in the grid itself.
  const bool focused = StringGrid_->hasFocus() || StringGrid_->EditorMode();
  const QPalette& palette = StringGrid_->palette();
  StringGrid_->Canvas().brushColor =
      focused ? palette.highlight().color() : palette.button().color();
  StringGrid_->Canvas().fontColor =
      focused ? palette.highlightedText().color() : palette.buttonText().color();
  StringGrid_->Canvas().FillRect(rect);
  StringGrid_->Canvas().TextOut(rect.left() + 2, rect.top() + 2, StringGrid_->Cell(col, row));
}

// Fills the entered value into the grid only; nothing reaches the tables before OK. Cancel is the
// default answer, as the fill replaces values already typed in individual rows.
void TFEditByList::BtnApplyClick() {
  std::string text = ControlText(EditData);
  if (!ValidateByType(text, target_.type)) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Невалидни данни !"_cp);
    EditData->setFocus();
    return;
  }
  // Validation may rewrite the text into its accepted form, so the field is updated to show
  // exactly what will be filled in.
  if (text != ControlText(EditData)) SetControlText(EditData, text);
  if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr,
                       "Въведената стойност ще бъде попълнена"_cp,
                       "за всички служители в списъка."_cp, "Искате ли да продължите ?"_cp) != IDOK)
    return;
  StringGrid& grid = *StringGrid_;
  for (int row = 1; row < grid.RowCount(); ++row) {
    if (RowEmployee(row) == 0) {
      grid.SetCell(kColData, row, "");
      grid.SetCell(kColChanged, row, "");
      continue;
    }
    grid.SetCell(kColData, row, text);
    // Only rows that really differ get marked: filling 100 over rows loaded as 100 and 80 marks
    // the second alone.
    MarkRow(row);
  }
}

// Stores one row and expects RowEmployee to be non-zero, which the caller checks. False means the
// write failed although the employee still exists. True means the row was stored or its employee
// is gone; in the latter case the row number is added to the list only if the user had changed it,
// as otherwise no input is lost.
bool TFEditByList::WriteRow(int row, std::vector<int>& gone) {
  const std::uint32_t id = RowEmployee(row);
  const std::string& text = StringGrid_->Cell(kColData, row);
  const bool changed = shown_.Changed(row, text);
  RecordBuffer record{};
  const bool wasRead = TableReadRecord(target_.tableId, id, record);
  if (!wasRead) {
    // Staff records are made by the personnel program; payroll data only
    // for an employee who exists.
    if (target_.tableId == kTableStaff || TableIndexOfId(kTableStaff, id) < 0) {
      if (changed) gone.push_back(row);
      return true;
    }
    // The new record starts from zeros, so nothing left in the buffer by the failed read ends up
    // in it. The header and id are set before the field. This happens for unchanged rows too, so
    // OK can create payroll records for employees who had none.
    record.fill(0);
    TableNewRecordHeader(target_.tableId, record);
    SetRecordId(id, record);
  }
  // An edit over the record as the file holds it: the field is set only
  // where the user changed the row's text, so a value another program
  // stored meanwhile stays in a row the user left as it was.
  const RecordBuffer read = record;
  if (changed) SetFieldText(record, target_.tag, text, kRecordBufferSize);
  if (!TableWriteRecord(target_.tableId, StoreBase(wasRead, read), record)) {
    // The write found the employee removed: the other rows are stored.
    if (TableIndexOfId(kTableStaff, id) >= 0) return false;
    if (changed) gone.push_back(row);
    return true;
  }
  // The stored text becomes the new baseline. If the form stays open, this row counts as unchanged
  // on the next OK, and only rows that were not stored keep their mark.
  shown_.Keep(row, text);
  StringGrid_->SetCell(kColChanged, row, "");
  return true;
}

void TFEditByList::BtnOkClick() {
  StringGrid& grid = *StringGrid_;
  bool changed = false;
  for (int row = 1; row < grid.RowCount(); ++row)
    if (!grid.Cell(kColChanged, row).empty()) changed = true;
  // With no row marked, the form closes as accepted without touching the tables.
  if (!changed) {
    accept();
    return;
  }
  grid.HideEditor();
  // All rows are validated before the first write, so an invalid value in row 7 stops the whole
  // operation with nothing stored and puts the cursor on that cell.
  for (int row = 1; row < grid.RowCount(); ++row) {
    std::string text = grid.Cell(kColData, row);
    if (!ValidateByType(text, target_.type)) {
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr,
                       std::string("Невалидни данни в ред "_cp) + std::to_string(row) + ".");
      grid.SetCol(kColData);
      grid.SetRow(row);
      grid.setFocus();
      return;
    }
    if (text != grid.Cell(kColData, row)) grid.SetCell(kColData, row, text);
  }
  // The rows are of a month another program may have closed meanwhile.
  std::vector<int> gone;
  if (!StoreInShownMonth(this, month_, year_, [&] {
        for (int row = 1; row < grid.RowCount(); ++row)
          if (RowEmployee(row) != 0 && !WriteRow(row, gone))
            break;  // the main window reports the failure
        return true;
      })) {
    reject();
    return;
  }
  // WriteRow returns before clearing the mark of such rows, so the user can still see which values
  // were not saved.
  if (!gone.empty()) {
    // The rows not stored stay marked, with the form open.
    TellRemovedMeanwhile(this, std::string("Не са записани редове: "_cp) + JoinNumbers(gone));
    grid.viewport()->update();
    return;
  }
  accept();
}

// ---- the chooser -----------------------------------------------------------------

TFSelectField::TFSelectField(QWidget* owner, std::string_view caption, int group)
    : FormBase(owner, "FSelectField", caption), group_(group) {
  auto* layout = new QVBoxLayout(this);
  LBFields = MakeControl<QListWidget>(this, "LBFields");
  LBFields->setMinimumSize(320, 300);
  layout->addWidget(LBFields, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* select = MakeControl<QPushButton>(this, "BtnSelect", "Избор"_cp);
  auto* exit = MakeControl<QPushButton>(this, "BtnExit", "Изход"_cp);
  select->setDefault(true);
  buttons->addWidget(select);
  buttons->addWidget(exit);
  layout->addLayout(buttons);
  connect(select, &QPushButton::clicked, this, &TFSelectField::BtnSelectClick);
  connect(LBFields, &QListWidget::itemDoubleClicked, this, &TFSelectField::BtnSelectClick);
  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
  // Runs last because it fills the list created above, using the group set in the initializer
  // list.
  FormCreate();
}

void TFSelectField::FormCreate() {
  LBFields->clear();
  for (const GroupEntryItem& item : GroupEntryItems(group_))
    AddItem(LBFields, item.text, item.code);
  // Preselecting the first item lets the default button act at once. An empty list has no current
  // row, and BtnSelectClick then returns without doing anything.
  if (LBFields->count() > 0) LBFields->setCurrentRow(0);
}

void TFSelectField::BtnSelectClick() {
  const int index = LBFields->currentRow();
  if (index < 0) return;
  // The code was attached to the item by FormCreate, so the choice does not depend on the
  // displayed name, which may repeat.
  const auto code = std::uint32_t(ItemObject(LBFields, index));
  const std::optional<GroupEntryTarget> target = GroupEntryTargetOf(group_, code);
  if (!target) return;
  // Qt holds the item's text as Unicode, while the captions here are built from code page 1251
  // strings, so it is converted before joining.
  const std::string text = ToCp1251(LBFields->item(index)->text());
  std::string caption = std::string(" Данни за \""_cp) + text + "\"";
  // The same deduction can be offered in both percent groups with a different field behind it, so
  // the caption says whose percentage is being edited.
  if (group_ == kGroupEmployerPercents) caption = " " + text + std::string(" (работодател)"_cp);
  if (group_ == kGroupEmployeePercents) caption = " " + text + std::string(" (служител)"_cp);
  TFEditByList form(this);
  SetCaption(&form, caption);
  // The target comes first, as FillRows reads the current values through it.
  form.SetTarget(*target);
  form.FillRows(GroupEntryEmployees());
  // Its OK writes every row: on data that may not be written it has none.
  const RecordEditorScope writesOnOk;
  form.ShowModal();
}

// Blocks until the chooser is closed. The chooser stays open behind each grid, so several kinds
// can be edited one after another.
void EditItemByList(int group, std::string_view caption) {
  TFSelectField form(FMain(), caption, group);
  form.ShowModal();
}
