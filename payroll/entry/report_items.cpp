/*
 * Builds a dialog that gathers an employer, an optional set of its divisions and a set of payment
 * items, and passes them to whichever report function is installed. Changing the employer refills
 * the division list, and changing the group refills the item list, so check marks last only until
 * the next such change. Nothing is stored between clicks: the OK handler reads the controls
 * afresh, refuses an incomplete choice with a message, and otherwise calls the report.
 */
#include "payroll/entry/report_items.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <string>

#include "payroll/engine/payment_kinds.h"
#include "platform/codepage.h"
#include "shared/records/payments_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"

namespace {

// The payment classes of each item group.
struct ItemGroup {
  const char* text;  // 1251
  bool accruals, absences, deductions;
};
// The position here is also the row in CmbType, and CmbTypeChange indexes this array with that
// row, so reordering entries reorders the combo as well. Row 3, for example, has only the absences
// flag set and lists only kinds of class kKindAbsence.
const std::array<ItemGroup, 4> kItemGroups = {{
    {"Начисления и отсъствия"_cp.c_str(), true, true, false},
    {"Начисления"_cp.c_str(), true, false, false},
    {"Удръжки"_cp.c_str(), false, false, true},
    {"Отсъствия"_cp.c_str(), false, true, false},
}};

bool InGroup(const ItemGroup& group, int paymentClass) {
  return (paymentClass == kKindAccrual && group.accruals) ||
         (paymentClass == kKindAbsence && group.absences) ||
         (paymentClass == kKindDeduction && group.deductions);
}

void CheckAll(QListWidget* list, bool on) {
  for (int i = 0; i < list->count(); ++i)
    list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// T narrows the object stored with an item to the width the request field holds: 16 bits for item
// codes, 32 for divisions. The result follows the order of the rows.
template <class T>
std::vector<T> CheckedObjects(const QListWidget* list) {
  std::vector<T> out;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) out.push_back(T(ItemObject(list, i)));
  return out;
}

void ShowError(QWidget* owner, std::string_view text) {
  ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, text);
}

}  // namespace

// The function-local static is built on the first call, so start-up code may assign through the
// reference at any time. Until then it holds an empty std::function, which tests false in
// BtnOkClick.
PaymentsReport& InstalledPaymentsReport() {
  static PaymentsReport report;
  return report;
}

TFSelectFieldRep::TFSelectFieldRep(QWidget* owner)
    : FormBase(owner, "FSelectFieldRep", " Справка за пера по избор"_cp) {
  auto* layout = new QVBoxLayout(this);
  auto* employer = new QHBoxLayout;
  employer->addWidget(MakeControl<QLabel>(this, "LEmployer", "Работодател"_cp));
  CmbEmployer = MakeControl<QComboBox>(this, "CmbEmployer");
  employer->addWidget(CmbEmployer, 1);
  layout->addLayout(employer);
  ChkDivisions = MakeControl<QCheckBox>(this, "ChkDivisions", " Подбор на отдели"_cp);
  layout->addWidget(ChkDivisions);
  ChkListDivisions = MakeControl<QListWidget>(this, "ChkListDivisions");
  layout->addWidget(ChkListDivisions, 1);
  auto* type = new QHBoxLayout;
  type->addWidget(MakeControl<QLabel>(this, "LType", "Група пера"_cp));
  CmbType = MakeControl<QComboBox>(this, "CmbType");
  for (std::size_t i = 0; i < kItemGroups.size(); ++i)
    AddItem(CmbType, kItemGroups[i].text, std::int64_t(i));
  type->addWidget(CmbType, 1);
  auto* all = MakeControl<QToolButton>(this, "ImageCheck");
  auto* none = MakeControl<QToolButton>(this, "ImageUncheck");
  all->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
  none->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
  type->addWidget(all);
  type->addWidget(none);
  layout->addLayout(type);
  ChkListPayments = MakeControl<QListWidget>(this, "ChkListPayments");
  ChkListPayments->setSortingEnabled(true);
  ChkListPayments->setMinimumHeight(240);
  layout->addWidget(ChkListPayments, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = MakeControl<QPushButton>(this, "BtnOk", "Справка"_cp);
  auto* exit = MakeControl<QPushButton>(this, "BtnExit", "Изход"_cp);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(exit);
  layout->addLayout(buttons);

  // The lists are filled by calling the handlers directly, because no signal is connected yet.
  // Connecting earlier would make setting the combos run the same handlers a second time.
  FillEmployerCombo(CmbEmployer, false);
  if (CmbEmployer->count() > 0) CmbEmployer->setCurrentIndex(0);
  ChkDivisionsClick();
  CmbEmployerChange();
  CmbType->setCurrentIndex(0);
  CmbTypeChange();

  connect(ChkDivisions, &QCheckBox::toggled, this, &TFSelectFieldRep::ChkDivisionsClick);
  connect(CmbEmployer, &QComboBox::currentIndexChanged, this, &TFSelectFieldRep::CmbEmployerChange);
  connect(CmbType, &QComboBox::currentIndexChanged, this, &TFSelectFieldRep::CmbTypeChange);
  connect(all, &QToolButton::clicked, this, &TFSelectFieldRep::SpBtnAllClick);
  connect(none, &QToolButton::clicked, this, &TFSelectFieldRep::SpBtnNoneClick);
  connect(ok, &QPushButton::clicked, this, &TFSelectFieldRep::BtnOkClick);
  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

void TFSelectFieldRep::ChkDivisionsClick() {
  ChkListDivisions->setEnabled(ChkDivisions->isChecked());
}

void TFSelectFieldRep::CmbEmployerChange() {
  FillDivisionCheckList(ChkListDivisions, std::uint32_t(ComboSelectedObject(CmbEmployer)), false);
  // Every division starts checked, so a user who turns the filter on unchecks the unwanted ones.
  // Marks made for the previous employer are gone.
  CheckAll(ChkListDivisions, true);
}

void TFSelectFieldRep::CmbTypeChange() {
  // Clearing drops the check marks too: items chosen in one group don't carry over to the next.
  ChkListPayments->clear();
  const int index = CmbType->currentIndex();
  // A combo without a selection reports -1; the item list then stays empty.
  if (index < 0 || index >= int(kItemGroups.size())) return;
  const ItemGroup& group = kItemGroups[std::size_t(index)];
  const int count = TableRecordCount(kTablePaymentKinds);
  for (int n = 0; n < count; ++n) {
    const std::uint32_t code = TableRecordIdAt(kTablePaymentKinds, n);
    const std::optional<PaymentKind> kind = GetPaymentKind(code);
    if (!kind || !InGroup(group, kind->kind)) continue;
    std::array<char, 256> name{};
    TableGetFieldString(kTablePaymentKinds, code, kKindFieldShortName, name);
    std::string text = name.data();
    // Deleted kinds stay selectable and are only marked in their text.
    if (kind->deleted) text += " (изтрито)"_cp.view();
    AddItem(ChkListPayments, text, code);
    // The list sorts itself on insertion, so the new item may land on any row. It is looked up by
    // its code instead of being taken as the last one.
    QListWidgetItem* item = ChkListPayments->item(FindItemObject(ChkListPayments, code));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

void TFSelectFieldRep::SpBtnAllClick() {
  CheckAll(ChkListPayments, true);
}

void TFSelectFieldRep::SpBtnNoneClick() {
  CheckAll(ChkListPayments, false);
}

void TFSelectFieldRep::BtnOkClick() {
  PaymentsReportRequest request;
  // With the filter off the divisions stay empty whatever the disabled list shows, and empty means
  // the whole employer.
  if (ChkDivisions->isChecked()) {
    request.divisions = CheckedObjects<std::int32_t>(ChkListDivisions);
    // An empty choice is refused only when there was something to check. An employer without
    // divisions passes with an empty list and is reported whole.
    if (ChkListDivisions->count() > 0 && request.divisions.empty())
      return ShowError(this, "Моля, изберете поне един отдел."_cp);
  }
  request.codes = CheckedObjects<std::uint16_t>(ChkListPayments);
  if (request.codes.empty()) return ShowError(this, "Моля, изберете поне едно перо."_cp);
  request.employer = std::uint32_t(ComboSelectedObject(CmbEmployer));
  const PaymentsReport& report = InstalledPaymentsReport();
  if (!report) {
    ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr, "Командата още не е налична."_cp);
    return;
  }
  // The request is a local passed by reference, so a report that needs it after returning has to
  // copy it.
  report(this, request);
}

void SelectPaymentItemsForReport(QWidget* owner) {
  TFSelectFieldRep form(owner);
  form.ShowModal();
}
