/*
 * Drives a dialog that writes one value into one staff field for the employees listed in its grid.
 * Choosing a field sets tag_, textField_, targetTable_ and targetTag_, shows the matching input
 * control and fills the data column with the present values. OK uses the link members to pick a
 * path: a linked field is written as a record id, another field as normalised text. Both paths end
 * in WriteForAll, which asks the user, stores the records that differ and reports the rows left
 * out. A field has to be loaded before OK, since both paths refuse an empty tag_.
 */
#include "personnel/records/group_operation.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "personnel/records/staff_bulk_edit.h"
#include "personnel/records/staff_services.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/employee_records.h"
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

constexpr int kColData = 3;

// The fields offered, in the order of the staff table's columns.
bool OfferedField(FieldTag tag) {
  return tag == kStaffFieldSeniorityPercent || tag == kStaffFieldSeniorityMinYears ||
         tag == kStaffFieldDaysCodeDigit || tag == kStaffFieldDailyHours ||
         tag == kStaffFieldEmployer || tag == kStaffFieldEconomicActivity ||
         tag == kStaffFieldAddressPlace || tag == kStaffFieldRegion ||
         tag >= kStaffFieldFirstUserColumn;
}

void FillYearsList(QComboBox* combo) {
  // FillTextFieldForAll reads the combo's text, not the item's number, so this wording is what
  // NormaliseStaffFieldValue receives, for example "3 години трудов стаж". One year has its own
  // singular form, hence the loop from 2.
  AddItem(combo, "1 година трудов стаж"_cp, 1);
  for (int n = 2; n <= 9; ++n)
    AddItem(combo, std::to_string(n) + std::string(" години трудов стаж"_cp), n);
  combo->setCurrentIndex(0);
}

void FillHoursList(QComboBox* combo) {
  AddItem(combo, "1 час"_cp, 1);
  for (int n = 2; n <= 8; ++n) AddItem(combo, std::to_string(n) + std::string(" часа"_cp), n);
  // Preselects the last item, 8 hours. The list also serves kStaffFieldDaysCodeDigit.
  combo->setCurrentIndex(combo->count() - 1);
}

// The years of service as the grid shows them.
std::string YearsText(std::string_view stored) {
  // A parsed 0 leaves the cell empty, 1 takes the singular form, and 5 becomes "5 години".
  const std::uint32_t years = ParseNumberAt(stored);
  if (years == 0) return {};
  if (years == 1) return std::string("1 година"_cp);
  return std::to_string(years) + std::string(" години"_cp);
}

std::string Trimmed(std::string_view text) {
  return CopyTrimmedText(text, text.size());
}

}  // namespace

TFGrpOpr::TFGrpOpr(QWidget* owner, std::int32_t employer)
    : StaffListForm(owner, "FGrpOpr", " Групова операция"_cp, employer, 4,
                    "Избор на поле за попълване"_cp) {
  StringGrid_->SetRowSelect(true);
  StringGrid_->OnMouseWheelDown = [this](bool& handled) { GridWheelDown(*StringGrid_, handled); };
  StringGrid_->OnMouseWheelUp = [this](bool& handled) { GridWheelUp(*StringGrid_, handled); };
  StringGrid_->SetCell(kColData, 0, "Данни"_cp);
  CmbField->setMaxVisibleItems(12);
  side_->addWidget(MakeControl<QLabel>(this, "LblData", "Попълване с"_cp));
  EditData = MakeControl<QLineEdit>(this, "EditData");
  EditData->setMaxLength(64);
  side_->addWidget(EditData);
  CmbData = MakeControl<QComboBox>(this, "CmbData");
  CmbData->setMaxVisibleItems(20);
  side_->addWidget(CmbData);
  LblFullName = MakeControl<QLabel>(this, "LblFullName");
  LblFullName->setWordWrap(true);
  side_->addWidget(LblFullName);
  side_->addStretch();
  QPushButton* ok = AddOkCancelButtons(*this, layout_, "BtnOk", "Попълни"_cp);

  // The callback adds the kStaffFieldEkatte entry when it is handed the address place, so that
  // field is offered without being named in OfferedField.
  FillFieldList(OfferedField, [this](FieldTag tag) {
    if (tag == kStaffFieldAddressPlace)
      AddItem(CmbField, "Код по ЕКАТТЕ"_cp, kStaffFieldEkatte.Number());
  });
  // activated reports the user's own choices, while currentTextChanged also fires when code
  // refills the combo. That is why LoadGroupOperationField blocks the signals of CmbData.
  connect(CmbField, &QComboBox::activated, this, [this] { CmbFieldChange(); });
  connect(CmbData, &QComboBox::currentTextChanged, this, [this] { CmbDataChange(); });
  connect(ok, &QPushButton::clicked, this, &TFGrpOpr::BtnOkClick);
}

void TFGrpOpr::CmbFieldChange() {
  LoadGroupOperationField();
}

void TFGrpOpr::CmbDataChange() {
  SetCaption(LblFullName, ControlText(CmbData));
}

void TFGrpOpr::LoadGroupOperationField() {
  if (ChosenField().IsNone()) return;
  tag_ = ChosenField();
  StringGrid_->SetCell(kColData, 0, ToCp1251(CmbField->currentText()));
  textField_ = true;
  // Clearing and refilling would run CmbDataChange for intermediate texts. The label is set once
  // at the end instead, by the direct call in the combo branch.
  CmbData->blockSignals(true);
  CmbData->clear();
  // A linked field gets a closed list, so the value can be picked but not typed.
  if (GetTableFieldLink(kTableStaff, tag_, targetTable_, targetTag_)) {
    textField_ = false;
    CmbData->setEditable(false);
    FillStaffLookupCombo(CmbData, targetTable_, 0);
    CmbData->setCurrentIndex(CmbData->count() > 0 ? 0 : -1);
  } else {
    // BtnOkClick tells the two write paths apart by these members. A link left from the field
    // chosen before would send a text field down the reference path.
    targetTable_ = kNoTable;
    targetTag_ = kNoField;
    if (tag_ == kStaffFieldSeniorityMinYears || tag_ == kStaffFieldDaysCodeDigit ||
        tag_ == kStaffFieldDailyHours) {
      textField_ = false;
      // Typing a value outside the list is allowed here. setEditable has to come first, because a
      // combo that is not editable has no line edit to limit.
      CmbData->setEditable(true);
      CmbData->lineEdit()->setMaxLength(64);
      if (tag_ == kStaffFieldSeniorityMinYears)
        FillYearsList(CmbData);
      else
        FillHoursList(CmbData);
    }
  }
  CmbData->blockSignals(false);
  if (textField_) {
    EditData->clear();
    EditData->setEnabled(true);
    EditData->setVisible(true);
    CmbData->setVisible(false);
    LblFullName->setVisible(false);
  } else {
    EditData->clear();
    EditData->setVisible(false);
    CmbData->setVisible(true);
    CmbData->setEnabled(true);
    LblFullName->setVisible(true);
    CmbDataChange();
  }
  ShowCurrentFieldValues();
}

void TFGrpOpr::ShowCurrentFieldValues() {
  // Row 0 holds the titles. A row without an employee gets an empty cell, which also wipes the
  // value of the field shown before.
  for (int row = 1; row < StringGrid_->RowCount(); ++row) {
    const std::uint32_t id = BulkEditRowEmployee(*StringGrid_, row);
    std::string text;
    if (id != 0) {
      text = TableGetFieldText(kTableStaff, id, tag_);
      if (tag_ == kStaffFieldSeniorityMinYears) text = YearsText(text);
    }
    StringGrid_->SetCell(kColData, row, text);
  }
  AutoSizeGridColumns(*StringGrid_);
}

void TFGrpOpr::BtnOkClick() {
  const bool lookup = targetTable_ != kNoTable && !targetTag_.IsNone();
  // The dialog closes on true alone; after a refusal or a failure it stays open with the input
  // kept.
  if (lookup ? FillLookupFieldForAll() : FillTextFieldForAll()) accept();
}

bool TFGrpOpr::FillTextFieldForAll() {
  if (!FindTable(kTableStaff) || tag_.IsNone()) return false;
  QWidget* control = textField_ ? static_cast<QWidget*>(EditData) : CmbData;
  std::string value = Trimmed(ControlText(control));
  // Checked before the question is asked. Both lambdas below then use this one string, so the
  // comparison and the write cannot disagree about its form.
  if (!NormaliseStaffFieldValue(tag_, value)) {
    ShowInvalidField(control, "Попълване с"_cp);
    return false;
  }
  return WriteForAll([&](ConstRecordSpan record) { return ReadRecordText(record, tag_) != value; },
                     [&](RecordSpan record) { return WriteRecordText(record, tag_, value); });
}

bool TFGrpOpr::WriteForAll(const std::function<bool(ConstRecordSpan)>& differs,
                           const std::function<bool(RecordSpan)>& write) {
  // MB_DEFBUTTON2 makes Cancel the default, so a stray Enter does not start the mass write.
  if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr,
                       "Въведените данни ще бъдат записани"_cp,
                       "за всички служители от списъка."_cp,
                       "Искате ли да продължите ?"_cp) != IDOK)
    return false;
  std::vector<std::uint32_t> ids;
  for (int row = 1; row < StringGrid_->RowCount(); ++row)
    ids.push_back(BulkEditRowEmployee(*StringGrid_, row));
  // Which employee already holds the value is asked of the records as the
  // file holds them: one the other program changed meanwhile is written too.
  FollowTableFiles();
  // The write loads the file again when the other program changed it since:
  // an employee it then shows without the value (changed between the look
  // and the write) is written in a second round.
  constexpr int kRounds = 2;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<StaffRecordChange> changed;
    if (!ChangeStaffRecords(ids, differs, write, changed)) {
      ShowRecordFull(this);
      return false;
    }
    // Nothing differs any more, so a further round is needless. When all listed employees already
    // hold the value, the first round ends here and the result is still true.
    if (changed.empty()) break;
    std::vector<std::uint32_t> removed;
    if (!StoreStaffRecords(this, changed, removed)) {
      // The dialog stays open after a failed store, so the column is read again from the table.
      ShowCurrentFieldValues();
      return false;
    }
  }
  // The listed employees another program removed meanwhile got no value,
  // nor those it changed again while this one wrote.
  std::vector<int> gone, other;
  for (int row = 1; row < StringGrid_->RowCount(); ++row) {
    const std::uint32_t id = BulkEditRowEmployee(*StringGrid_, row);
    RecordBuffer record{};
    if (id == 0) continue;
    // The messages give grid row numbers, not employee ids. A row goes into one list at most: gone
    // when its id is no longer in the table, other when the record exists but still differs.
    if (TableIndexOfId(kTableStaff, id) < 0)
      gone.push_back(row);
    else if (TableReadRecord(kTableStaff, id, record) && differs(record))
      other.push_back(row);
  }
  if (!gone.empty())
    TellRemovedMeanwhile(this, std::string("Не са записани редове: "_cp) + JoinNumbers(gone));
  if (!other.empty())
    ShowMessageLines(this, MB_OK | MB_ICONWARNING, nullptr,
                     std::string("Не са записани редове: "_cp) + JoinNumbers(other),
                     "Записите им са променени от друга програма."_cp);
  return true;
}

bool TFGrpOpr::FillLookupFieldForAll() {
  if (!FindTable(kTableStaff) || tag_.IsNone()) return false;
  const auto chosen = std::uint32_t(ComboSelectedObject(CmbData));
  // An id of 0 is refused before the question, so this path cannot clear a reference.
  if (chosen == 0) return false;
  return WriteForAll([&](ConstRecordSpan record) { return ReadRecordRef(record, tag_) != chosen; },
                     [&](RecordSpan record) { return WriteRecordRef(record, tag_, chosen); });
}

bool ShowGroupOperation(QWidget* owner, std::int32_t employer) {
  TFGrpOpr form(owner, employer);
  return form.ShowModal() == QDialog::Accepted;
}

}  // namespace personnel
