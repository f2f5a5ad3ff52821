/*
 * Edits one staff field for many employees in a grid and writes the changed rows together.
 * Choosing a field fills the data column and keeps, for each row, the whole record as read and the
 * cell as shown; whether the field links to another table decides between typing in the cell and
 * picking from the combo box. Saving compares the rows with what was kept, builds a changed copy
 * of each record and hands the pairs of read and changed records to StoreStaffRecords. The rows
 * stored then become the new basis for comparison, so loading a field has to come before editing
 * or saving.
 */
#include "personnel/records/edit_by_list.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <vector>

#include "personnel/records/staff_bulk_edit.h"
#include "personnel/records/staff_services.h"
#include "platform/codepage.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/employee_records.h"
#include "shared/records/employer_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_lines.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/write_failures.h"

namespace personnel {

namespace {

// The data cell holds two things: the text shown and, for a linked field, the chosen record's
// number as the cell's object. The number is what gets saved; the text is for reading.
constexpr int kColData = 3;
constexpr int kColRelId = 4;
constexpr int kColChanged = 5;
constexpr int kColEmplId = 6;

constexpr std::array kOfferedFields = {kStaffFieldSex,
                                       kStaffFieldEducation,
                                       kStaffFieldFirstSpeciality,
                                       kStaffFieldSecondSpeciality,
                                       kStaffFieldPosition,
                                       kStaffFieldSeniorityPercent,
                                       kStaffFieldSeniorityMinYears,
                                       kStaffFieldEmployerGroup,
                                       kStaffFieldDegree,
                                       kStaffFieldDaysCodeDigit,
                                       kStaffFieldDailyHours,
                                       kStaffFieldDivision,
                                       kStaffFieldEmployer,
                                       kStaffFieldContractType,
                                       kStaffFieldSalary,
                                       kStaffFieldEconomicActivity,
                                       kStaffFieldAddressNumber,
                                       kStaffFieldAddressStreet,
                                       kStaffFieldAddressPlace,
                                       kStaffFieldRegion,
                                       kStaffFieldOfficePhone,
                                       kStaffFieldHomePhone,
                                       kStaffFieldMobilePhone};

// User-defined columns start at a known tag and are accepted by range, so they need no entry in
// the array; any other field is offered only when listed there.
bool OfferedField(FieldTag tag) {
  if (tag >= kStaffFieldFirstUserColumn) return true;
  for (const FieldTag offered : kOfferedFields)
    if (offered == tag) return true;
  return false;
}

// The long text of a code-table record: its name (an employer's name).
FieldTag LongTextTag(TableId table) {
  return table == kTableEmployers ? kEmployerFieldName : kClassifierFieldName;
}

}  // namespace

TFEditByList::TFEditByList(QWidget* owner, std::int32_t employer)
    : StaffListForm(owner, "FEditByList", " Редактиране по списък"_cp, employer, 7,
                    "Избор на поле за редактиране"_cp) {
  StringGrid_->OnSelectCell = [this](int col, int row, bool& canSelect) {
    StringGridSelectCell(col, row, canSelect);
  };
  StringGrid_->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    StringGridDrawCell(col, row, rect, state);
  };
  StringGrid_->SetCell(kColData, 0, "Данни"_cp);
  StringGrid_->SetCell(kColRelId, 0, "RelId");
  StringGrid_->SetCell(kColChanged, 0, "Промяна"_cp);
  StringGrid_->SetCell(kColEmplId, 0, "EmplId");
  CmbField->setMaxVisibleItems(24);
  LblData = MakeControl<QLabel>(this, "LblData", "За избрания служител"_cp);
  side_->addWidget(LblData);
  LblEmployee = MakeControl<QLabel>(this, "LblEmployee");
  side_->addWidget(LblEmployee);
  EditData = MakeControl<QLineEdit>(this, "EditData");
  EditData->setEnabled(false);
  side_->addWidget(EditData);
  CmbData = MakeControl<QComboBox>(this, "CmbData");
  CmbData->setMaxVisibleItems(20);
  side_->addWidget(CmbData);
  LblLongText = MakeControl<QLabel>(this, "LblLongText");
  LblLongText->setWordWrap(true);
  side_->addWidget(LblLongText);
  side_->addStretch();
  QPushButton* save = AddOkCancelButtons(*this, layout_, "BtnSave", "Запиши"_cp, "BtnClose");

  FillFieldList(OfferedField, [](FieldTag) {});
  // Qt emits activated only when the user picks an item. Setting the index from code while moving
  // between rows therefore does not come back here as an edit.
  connect(CmbField, &QComboBox::activated, this, [this] { CmbFieldChange(); });
  connect(CmbData, &QComboBox::activated, this, [this] { CmbDataChange(); });
  connect(save, &QPushButton::clicked, this, &TFEditByList::BtnSaveClick);
}

void TFEditByList::FirstShow() {
  StringGrid_->SetCol(kColData);
  StringGrid_->SetRow(1);
  ShowEditByListRow(1);
}

// Loading clears and refills the combo box, so the current row has to be shown again afterwards to
// select its value.
void TFEditByList::CmbFieldChange() {
  LoadEditByListField();
  ShowEditByListRow(StringGrid_->Row());
}

void TFEditByList::LoadEditByListField() {
  // With no field chosen, the previous field, its rows and the kept values all stay as they are.
  if (ChosenField().IsNone()) return;
  tag_ = ChosenField();
  StringGrid_->SetColWidth(kColRelId, -1);
  StringGrid_->SetColWidth(kColEmplId, -1);
  lookupField_ = GetTableFieldLink(kTableStaff, tag_, targetTable_, targetTag_);
  // Resets both targets for a plain field, so that no table of an earlier linked field remains in
  // use.
  if (!lookupField_) {
    targetTable_ = kNoTable;
    targetTag_ = kNoField;
  }
  textField_ = !lookupField_;
  // Values kept for the previous field must go first: compared with them, the new field's cells
  // would look changed.
  shownRecords_.Clear();
  shownCells_.Clear();
  RecordBuffer record{};
  for (int row = 1; row < StringGrid_->RowCount(); ++row) {
    const std::uint32_t id = BulkEditRowEmployee(*StringGrid_, row);
    if (id == 0) continue;
    record.fill(0);
    // When the record cannot be read, the cell is still kept but no record is. If the user then
    // changes that row, ChangedRow reports it as gone instead of saving over an empty record.
    if (TableReadRecord(kTableStaff, id, record)) shownRecords_.Keep(row, ShownRecord::Of(record));
    // A text field always gets object 0, so its cells differ by text alone; {"12", 0} against
    // {"13", 0} is a change. A linked field is compared by text and number together.
    const DataCell shown{TableGetFieldText(kTableStaff, id, tag_),
                         lookupField_ ? TableGetFieldInt(kTableStaff, id, tag_, 4) : 0};
    StringGrid_->SetCell(kColData, row, shown.text);
    StringGrid_->SetObject(kColData, row, shown.object);
    shownCells_.Keep(row, shown);
  }
  FitGridColumn(*StringGrid_, kColData);
  // The disabled edit lies under the list of values and stays covered.
  EditData->setVisible(false);
  for (QWidget* control :
       std::initializer_list<QWidget*>{CmbData, LblData, LblEmployee, LblLongText})
    control->setVisible(lookupField_);
  CmbData->setEnabled(lookupField_);
  CmbData->clear();
  if (lookupField_) FillStaffLookupCombo(CmbData, targetTable_, 0);
  SetGridEditing(textField_);
}

void TFEditByList::SetGridEditing(bool on) {
  if (StringGrid_->Editing == on) return;
  StringGrid_->Editing = on;
  // An editor already open would otherwise stay usable after the switch to a linked field.
  if (!on) StringGrid_->HideEditor();
}

// Fills the side controls from the grid, not from the table, so a value chosen but not yet saved
// is shown again on returning to its row. A row without an employee leaves them as they were.
void TFEditByList::ShowEditByListRow(int row) {
  const std::uint32_t id = BulkEditRowEmployee(*StringGrid_, row);
  if (id == 0) return;
  SetCaption(LblEmployee, FormatPersonName(1, id, nullptr, 0));
  if (!EditData->isHidden()) SetControlText(EditData, StringGrid_->Cell(kColData, row));
  // isHidden() tells whether the control itself was hidden, so the test also works before the
  // window is on screen, when isVisible() would still be false.
  if (!CmbData->isHidden()) {
    CmbData->setCurrentIndex(FindItemObject(CmbData, StringGrid_->Object(kColData, row)));
    ShowLookupLongText();
  }
}

void TFEditByList::ShowLookupLongText() {
  const auto chosen = std::uint32_t(ComboSelectedObject(CmbData));
  SetCaption(LblLongText, lookupField_ && chosen != 0
                              ? TableGetFieldText(targetTable_, chosen, LongTextTag(targetTable_))
                              : std::string());
}

// Puts the chosen record's number and text into the current row. Nothing is written to the table
// until saving.
void TFEditByList::CmbDataChange() {
  if (!lookupField_) return;
  const int row = StringGrid_->Row();
  const std::uint32_t id = BulkEditRowEmployee(*StringGrid_, row);
  const auto chosen = std::uint32_t(ComboSelectedObject(CmbData));
  const DataCell* shown = shownCells_.Find(row);
  if (id != 0 && CmbData->currentIndex() >= 0 && shown) {
    StringGrid_->SetObject(kColData, row, chosen);
    // Going back to the original choice restores the original text as well, so the cell equals the
    // kept one and the row no longer counts as changed. For example, a row shown as {"A", 5}, set
    // to 7 and then back to 5, is {"A", 5} again, even if the linked table words it differently.
    StringGrid_->SetCell(
        kColData, row,
        chosen == shown->object ? shown->text : TableGetFieldText(targetTable_, chosen, targetTag_));
    StringGrid_->viewport()->update();
  }
  ShowLookupLongText();
}

// Only the data column can hold the cursor. A press elsewhere in an employee's row is refused as a
// selection but still moves to that row; row 0, the titles, is left out.
void TFEditByList::StringGridSelectCell(int col, int row, bool& canSelect) {
  if (col != kColData) {
    canSelect = false;
    // A press on another cell of a data row makes that row the current one.
    if (row >= 1 && row != StringGrid_->Row()) StringGrid_->SetRow(row);
    return;
  }
  SetGridEditing(textField_);
  if (BulkEditRowEmployee(*StringGrid_, row) == 0) return;
  ShowEditByListRow(row);
}

// Paints the current data cell in the highlight colours, so the row being edited stands out even
// while the focus is in the combo box. With an open editor the painting is left to it.
void TFEditByList::StringGridDrawCell(int col, int row, const QRect& rect, unsigned) {
  if (col != kColData || row != StringGrid_->Row() || StringGrid_->EditorMode()) return;
  QPainter* painter = StringGrid_->Canvas().painter();
  if (!painter) return;
  const QPalette& palette = StringGrid_->palette();
  StringGrid_->Canvas().brushColor = palette.highlight().color();
  StringGrid_->Canvas().fontColor = palette.highlightedText().color();
  StringGrid_->Canvas().FillRect(rect);
  StringGrid_->Canvas().TextOut(rect.left() + 2, rect.top() + 2, StringGrid_->Cell(col, row));
}

void TFEditByList::BtnSaveClick() {
  StringGrid_->HideEditor();
  // Cancel is the default button, so pressing Enter in the question does not start the save.
  if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr,
                       "Коригираните данни (ако има такива)"_cp, "ще бъдат записани."_cp,
                       "Искате ли да продължите ?"_cp) != IDOK)
    return;
  if (lookupField_)
    (void)SaveEditedLookups();
  else
    (void)SaveEditedTexts();
}

TFEditByList::DataCell TFEditByList::RowCell(int row) const {
  return {StringGrid_->Cell(kColData, row), StringGrid_->Object(kColData, row)};
}

// The result 0 has two meanings: nothing to save, or a changed row with no kept record, and only
// the second adds to `gone`. On success `record` is the copy kept at loading, not a fresh reading.
std::uint32_t TFEditByList::ChangedRow(int row, RecordBuffer& record,
                                       std::vector<int>& gone) const {
  record.fill(0);  // nothing of the previous employee's record stays behind
  const std::uint32_t id = BulkEditRowEmployee(*StringGrid_, row);
  if (id == 0 || !shownCells_.Changed(row, RowCell(row))) return 0;
  if (shownRecords_.CopyRecord(row, record)) return id;
  gone.push_back(row);
  return 0;
}

// The two lists run in parallel: changed[i] belongs to rows[i]. With rows 2, 5 and 7, row 3
// already in `gone` and the employee of row 5 removed, rows 2 and 7 are taken as stored and the
// message names 3 and 5. If the store fails as a whole, no row is taken as stored, so all of them
// still count as changed at the next save.
bool TFEditByList::StoreRows(const std::vector<StaffRecordChange>& changed,
                             const std::vector<int>& rows, std::vector<int> gone) {
  std::vector<std::uint32_t> removed;
  bool written = false;
  if (StoreStaffRecords(this, changed, removed)) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const int row = rows[i];
      if (std::find(removed.begin(), removed.end(), BulkEditRowEmployee(*StringGrid_, row)) !=
          removed.end()) {
        gone.push_back(row);  // stays as changed
        continue;
      }
      StringGrid_->SetCell(kColChanged, row, "");
      // The record just written becomes the basis of the next save. With the older one kept, a
      // second edit would start from values from before this save.
      shownRecords_.Keep(row, ShownRecord::Of(changed[i].changed));
      shownCells_.Keep(row, RowCell(row));
      written = true;
    }
  }
  StringGrid_->viewport()->update();
  // Rows without a kept record were added first and removed employees after them, so the numbers
  // may be out of order: 6 and then 2 is told as 2, 6.
  std::sort(gone.begin(), gone.end());
  if (!gone.empty())
    TellRemovedMeanwhile(this, std::string("Не са записани редове: "_cp) + JoinNumbers(gone));
  return written;
}

bool TFEditByList::SaveEditedTexts() {
  if (!FindTable(kTableStaff) || tag_.IsNone()) return false;
  std::vector<StaffRecordChange> changed;
  std::vector<int> written, gone, refused;
  RecordBuffer record{};
  for (int row = 1; row < StringGrid_->RowCount(); ++row) {
    if (ChangedRow(row, record, gone) == 0) continue;
    const std::string& cell = StringGrid_->Cell(kColData, row);
    std::string text = CopyTrimmedText(cell, cell.size());
    const std::string stored = ReadRecordText(record, tag_);
    // Compared before the check, so a cell that differs only by the blanks trimmed off is skipped,
    // and a stored value is not refused merely because it would fail today's check.
    if (text == stored) continue;
    if (!NormaliseStaffFieldValue(tag_, text)) {
      refused.push_back(row);
      continue;
    }
    // The check may have rewritten the text, so the cell shows the form that will be stored. That
    // form can turn out equal to the stored text, hence the second comparison.
    StringGrid_->SetCell(kColData, row, text);
    if (text == stored) continue;
    // WriteRecordText changes `record` in place, so the state as read has to be copied first;
    // StoreStaffRecords gets both.
    const RecordBuffer read = record;
    if (!WriteRecordText(record, tag_, text)) {  // no room left in the record
      refused.push_back(row);
      continue;
    }
    changed.push_back({read, record});
    written.push_back(row);
  }
  // The accepted rows are stored before the refused ones are told, so one bad value does not hold
  // back the others.
  const bool stored = StoreRows(changed, written, gone);
  if (!refused.empty()) {
    ShowMessageLines(
        this, MB_OK | MB_ICONERROR, nullptr,
        std::string("Невалидни данни за '"_cp) + ToCp1251(CmbField->currentText()) + "'!",
        std::string("Не са записани редове: "_cp) + JoinNumbers(refused));
    StringGrid_->SetCol(kColData);
    // The rows were visited from top to bottom, so the first refused one is the topmost.
    StringGrid_->SetRow(refused.front());
    StringGrid_->setFocus();
    return false;
  }
  return stored;
}

bool TFEditByList::SaveEditedLookups() {
  if (!FindTable(kTableStaff) || tag_.IsNone()) return false;
  std::vector<StaffRecordChange> changed;
  std::vector<int> written, gone;
  RecordBuffer record{};
  for (int row = 1; row < StringGrid_->RowCount(); ++row) {
    if (ChangedRow(row, record, gone) == 0) continue;
    const auto value = std::uint32_t(StringGrid_->Object(kColData, row));
    // Compared by number alone: a different text for the same record is not a change to store.
    if (ReadRecordRef(record, tag_) == value) continue;
    const RecordBuffer read = record;
    // Nothing has been stored at this point, because StoreRows runs after the loop. A record
    // without room for the value therefore ends the whole save, where the text variant refuses
    // just that row.
    if (!WriteRecordRef(record, tag_, value)) {
      ShowRecordFull(this);
      return false;
    }
    changed.push_back({read, record});
    written.push_back(row);
  }
  return StoreRows(changed, written, gone);
}

// The result tells how the form was closed, not whether any row was written.
bool ShowEditByList(QWidget* owner, std::int32_t employer) {
  TFEditByList form(owner, employer);
  return form.ShowModal() == QDialog::Accepted;
}

}  // namespace personnel
