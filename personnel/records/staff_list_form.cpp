/*
 * Builds a form with employer and division combos above a staff grid and a field combo beside it.
 * The constructor only lays out the controls and selects the employer; the rows are loaded when
 * the form is first shown. From then on a change runs one way: the employer refills the divisions,
 * the two together refill the grid, and LoadField follows.
 */
#include "personnel/records/staff_list_form.h"

#include <QHBoxLayout>
#include <QLabel>

#include "personnel/records/staff_bulk_edit.h"
#include "personnel/records/staff_services.h"
#include "platform/codepage.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"

namespace personnel {

StaffListForm::StaffListForm(QWidget* owner, std::string_view name, std::string_view caption1251,
                             std::int32_t employer, int columns, std::string_view fieldLabel1251)
    : FormBase(owner, name, caption1251) {
  layout_ = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(MakeControl<QLabel>(this, "LblEmployer", "Работодател"_cp));
  CmbEmployer = MakeControl<QComboBox>(this, "CmbEmployer");
  top->addWidget(CmbEmployer, 1);
  top->addWidget(MakeControl<QLabel>(this, "LblDivision", "Отдел"_cp));
  CmbDivision = MakeControl<QComboBox>(this, "CmbDivision");
  top->addWidget(CmbDivision, 1);
  layout_->addLayout(top);

  auto* body = new QHBoxLayout;
  StringGrid_ = MakeControl<StringGrid>(this, "StringGrid");
  StringGrid_->SetColCount(columns);
  StringGrid_->SetRowCount(2);
  StringGrid_->SetFixedRows(1);
  StringGrid_->SetFixedCols(1);
  StringGrid_->SetDefaultRowHeight(20);
  StringGrid_->setMinimumSize(460, 320);
  StringGrid_->SetCell(1, 0, "Номер"_cp);
  StringGrid_->SetCell(2, 0, "Име"_cp);
  body->addWidget(StringGrid_, 1);
  side_ = new QVBoxLayout;
  side_->addWidget(MakeControl<QLabel>(this, "LblField", fieldLabel1251));
  CmbField = MakeControl<QComboBox>(this, "CmbField");
  side_->addWidget(CmbField);
  body->addLayout(side_);
  layout_->addLayout(body, 1);

  FillEmployerCombo(CmbEmployer, true);
  // An employer that is not in the list gives a negative index, and the first item is taken
  // instead.
  const int chosen = FindItemObject(CmbEmployer, employer);
  CmbEmployer->setCurrentIndex(chosen >= 0 ? chosen : 0);
  // QComboBox emits activated only for a user's choice, so setting an index or refilling a combo
  // in code does not run these handlers; showEvent therefore calls the first one itself.
  connect(CmbEmployer, &QComboBox::activated, this, [this] { CmbEmployerChange(); });
  connect(CmbDivision, &QComboBox::activated, this, [this] { CmbDivisionChange(); });
}

std::vector<StaffListForm::StaffColumn> StaffListForm::StaffColumns() {
  std::vector<StaffColumn> columns;
  ColumnDescriptor column;
  // Columns keep the table's descriptor order; the loop ends at the first index without a
  // descriptor.
  for (int n = 0; TableGetColumnAt(kTableStaff, n, column); ++n)
    columns.push_back({column.Tag(), column.Caption()});
  return columns;
}

FieldTag StaffListForm::ChosenField() const {
  const int index = CmbField->currentIndex();
  // With nothing selected the index is -1, which gives kNoField; otherwise the item's object is
  // narrowed to the 16-bit field number.
  return index < 0 ? kNoField : FieldTag(std::int16_t(ItemObject(CmbField, index)));
}

void StaffListForm::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  if (shown_) return;
  // Qt sends a show event again after a hide, so the flag keeps later shows from reloading the
  // lists. FirstShow runs once the combos and grid are filled.
  shown_ = true;
  CmbEmployerChange();
  FirstShow();
  StringGrid_->setFocus();
}

void StaffListForm::CmbEmployerChange() {
  // The divisions must be refilled first, because CmbDivisionChange reads the division selected in
  // the new list.
  FillDivisionCombo(CmbDivision, std::int32_t(ComboSelectedObject(CmbEmployer)), true);
  CmbDivisionChange();
}

void StaffListForm::CmbDivisionChange() {
  FillBulkEditGrid(*StringGrid_, std::int32_t(ComboSelectedObject(CmbEmployer)),
                   std::int32_t(ComboSelectedObject(CmbDivision)));
  LoadField();
}

}  // namespace personnel
