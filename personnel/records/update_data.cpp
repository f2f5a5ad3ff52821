/*
 * Lets the user pick employees from a check list and overwrites part of their staff records with
 * the terms of their agreements. The constructor builds the controls and then fills the list from
 * the filtered staff, storing each employee's id with the item. Saving gathers the checked ids,
 * asks for confirmation, reads the staff and annex records under the same id and merges them in
 * memory through CopyAgreementTerms. Only records that really changed are handed on, in a single
 * StoreStaffRecords call, and the dialog closes once that call succeeds.
 */
#include "personnel/records/update_data.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "personnel/records/staff_bulk_edit.h"
#include "platform/codepage.h"
#include "shared/records/annex_fields.h"
#include "shared/records/employee_records.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/write_failures.h"

namespace personnel {

namespace {

struct TermCopy {
  FieldTag agreement;
  FieldTag employee;
  bool number;  // a 4-byte number, else a text
};
// Each row drives one pass of the loop in CopyAgreementTerms, so a further term needs only a row
// here. The flag has to suit both fields, because it picks the reader and the writer for the pair.
constexpr TermCopy kTerms[] = {
    {kAnnexFieldBasisAfter, kStaffFieldContractType, true},
    {kAnnexFieldSalaryAfter, kStaffFieldSalary, false},
    {kAnnexFieldTermAfter, kStaffFieldContractTerm, false},
    {kAnnexFieldProfessionAfter, kStaffFieldProfession, true},
    {kAnnexFieldEconomicActivityAfter, kStaffFieldEconomicActivity, true},
};

// "12 Иван Петров Иванов", or "12 Иван П. Иванов" where that does not fit.
std::string StaffItemText(std::uint32_t id, const QFontMetrics& metrics, int width) {
  const auto field = [id](FieldTag tag) { return TableGetFieldText(kTableStaff, id, tag); };
  const std::string number = field(kStaffFieldNumber);
  const std::string first = field(kStaffFieldFirstName);
  const std::string middle = field(kStaffFieldMiddleName);
  const std::string last = field(kStaffFieldLastName);
  const std::string full = number + " " + first + " " + middle + " " + last;
  if (metrics.horizontalAdvance(FromCp1251(full)) < width) return full;
  // One byte is one whole letter in code page 1251, so cutting after the first byte gives the
  // initial.
  return number + " " + first + " " + middle.substr(0, 1) + ". " + last;
}

}  // namespace

bool CopyAgreementTerms(ConstRecordSpan agreement, RecordSpan employee) {
  bool changed = false;
  for (const TermCopy& term : kTerms) {
    if (term.number) {
      const std::uint32_t value = ReadRecordRef(agreement, term.agreement);
      // Zero means the agreement leaves this term unset, and an equal value is no change; neither
      // may mark the record as changed.
      if (value == 0 || value == ReadRecordRef(employee, term.employee)) continue;
      // The write stands before the || on purpose: with "changed ||" in front, every write after
      // the first successful one would be skipped.
      changed = WriteRecordRef(employee, term.employee, value) || changed;
    } else {
      const std::string value = ReadRecordText(agreement, term.agreement);
      if (value.empty() || value == ReadRecordText(employee, term.employee)) continue;
      changed = WriteRecordText(employee, term.employee, value) || changed;
    }
  }
  return changed;
}

TFUpdateData::TFUpdateData(QWidget* owner)
    : FormBase(owner, "FUpdateData", " Прехвърляне на данни от ДС"_cp) {
  auto* layout = new QVBoxLayout(this);
  CheckList = MakeControl<QListWidget>(this, "CheckList");
  CheckList->setMinimumSize(360, 320);
  layout->addWidget(CheckList, 1);
  auto* marks = new QHBoxLayout;
  auto* all = MakeControl<QPushButton>(this, "BtnAll", "Всички"_cp);
  auto* none = MakeControl<QPushButton>(this, "BtnNone", "Изчисти"_cp);
  marks->addWidget(all);
  marks->addWidget(none);
  marks->addStretch();
  layout->addLayout(marks);
  QPushButton* save = AddOkCancelButtons(*this, layout, "BtnSave", "Запиши"_cp);
  connect(all, &QPushButton::clicked, this, &TFUpdateData::BtnAllClick);
  connect(none, &QPushButton::clicked, this, &TFUpdateData::BtnNoneClick);
  connect(save, &QPushButton::clicked, this, &TFUpdateData::BtnSaveClick);
  // Comes last because filling needs the list to exist and measures against its minimum width.
  FillAgreementStaffList();
}

void TFUpdateData::FillAgreementStaffList() {
  CheckList->clear();
  const QFontMetrics metrics(CheckList->font());
  // The minimum width is used, not the current one, as the constructor calls this before the
  // dialog is laid out. With 360 set there, the limit is 338, and a name exactly 338 wide is
  // already shortened.
  const int width = CheckList->minimumWidth() - 22;
  for (std::uint32_t id = FirstFilteredStaff(); id != 0; id = NextFilteredStaff(id))
    AddCheckItem(CheckList, StaffItemText(id, metrics, width), id, false);
  if (CheckList->count() > 0) CheckList->setCurrentRow(0);
}

void TFUpdateData::BtnAllClick() {
  CheckAllItems(CheckList, true);
}

void TFUpdateData::BtnNoneClick() {
  CheckAllItems(CheckList, false);
}

void TFUpdateData::BtnSaveClick() {
  std::vector<std::uint32_t> checked;
  for (int i = 0; i < CheckList->count(); ++i)
    if (CheckList->item(i)->checkState() == Qt::Checked)
      checked.push_back(std::uint32_t(ItemObject(CheckList, i)));
  if (checked.empty()) return;
  // No is the default button, so pressing Enter by reflex changes nothing.
  if (ShowMessageLines(this, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, nullptr,
                       "Изпълнението на тази операция ще доведе "_cp,
                       "до актуализиране на общите данни на"_cp, "избраните служители"_cp) != IDYES)
    return;
  if (!FindTable(kTableStaff)) return;
  std::vector<StaffRecordChange> changed;
  RecordBuffer employee{};
  RecordBuffer agreement{};
  for (const std::uint32_t id : checked) {
    // Nothing of the previous employee's records stays behind.
    employee.fill(0);
    agreement.fill(0);
    if (!TableReadRecord(kTableStaff, id, employee)) continue;
    if (!TableReadRecord(kTableAnnexes, id, agreement)) continue;
    // Copied before the merge, so that each change carries the record as read beside the record to
    // be written.
    const RecordBuffer read = employee;
    if (CopyAgreementTerms(agreement, employee)) changed.push_back({read, employee});
  }
  std::vector<std::uint32_t> removed;
  // On failure the dialog stays open with the check marks as they were.
  if (!StoreStaffRecords(this, changed, removed)) return;
  // The chosen employees another program removed meanwhile were not updated.
  std::string gone;
  // Goes through the check marks again, not the changed records, so an employee skipped above
  // because the read failed is also named if the id has left the table.
  for (int i = 0; i < CheckList->count(); ++i)
    if (CheckList->item(i)->checkState() == Qt::Checked &&
        TableIndexOfId(kTableStaff, std::uint32_t(ItemObject(CheckList, i))) < 0)
      gone += (gone.empty() ? "" : ", ") + ToCp1251(CheckList->item(i)->text());
  if (!gone.empty())
    TellRemovedMeanwhile(this, std::string("Не са записани данните на: "_cp) + gone);
  accept();
}

}  // namespace personnel
