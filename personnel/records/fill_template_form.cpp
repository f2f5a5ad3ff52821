/*
 * Offers the document templates whose files exist, lists the employees each one applies to, and
 * passes the chosen pair to FillTemplateAndOpen. The items of the combo boxes and the list carry
 * record ids as their objects, and the code decides by these, not by the texts shown. A change of
 * template or selection rebuilds the staff list from the main window's grid; the fill command then
 * reads the current ids back from the controls.
 */
#include "personnel/records/fill_template_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "personnel/leave/absence_worker.h"
#include "personnel/records/fill_documents.h"
#include "personnel/records/staff_services.h"
#include "personnel/records/staff_window.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/absences.h"
#include "shared/core/files.h"
#include "shared/records/annex_fields.h"
#include "shared/records/document_template_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/string_grid.h"

namespace personnel {

namespace {

// Record ids in the document templates table, also used as the item objects of CBTemplate.
constexpr std::uint32_t kContractTemplate = 1;
constexpr std::uint32_t kAgreementTemplate = 2;
constexpr std::uint32_t kLeaveOrderTemplate = 3;
constexpr std::uint32_t kLeavingOrderTemplate = 13;
// FillStaffList compares this with the combo's current index, not with the item's object, so the
// item must stay second in CBSelection.
constexpr int kServiceYearSelection = 1;  // "ДС за нова година трудов стаж"

// The absences are read under the staff index lock and scanned after it is released. One absence
// with leftOut equal to 2 is enough; an employee with none gives false.
bool HasOrderToPrint(std::uint32_t employee) {
  LockStaffIndex();
  const std::vector<AbsenceItem> items = ReadOwnerAbsences(employee);
  UnlockStaffIndex();
  return std::any_of(items.begin(), items.end(),
                     [](const AbsenceItem& a) { return a.leftOut == 2; });
}

// The template file of the record, when it is a plain name of a file that
// exists in Blanks.
std::optional<std::string> TemplateFileOf(std::uint32_t id) {
  const std::string file = TableGetFieldText(kTableDocumentTemplates, id, kTemplateFieldFile);
  const auto path = UserTemplateFile(file);
  // The result is the bare name and not the path, because FillTemplateAndOpen is given names such
  // as "Contract.rtf".
  if (!path || !FileExists(*path)) return std::nullopt;
  return file;
}

}  // namespace

TFFillTemplate::TFFillTemplate(QWidget* owner)
    : FormBase(owner, "FFillTemplate", " Попълване и отпечатване на документи"_cp) {
  auto* LTemplate = MakeControl<QLabel>(this, "LTemplate", "Документ"_cp);
  CBTemplate = MakeControl<QComboBox>(this, "CBTemplate");
  LSelection = MakeControl<QLabel>(this, "LSelection", "Подбор на служители"_cp);
  CBSelection = MakeControl<QComboBox>(this, "CBSelection");
  AddItem(CBSelection, "Всички"_cp, 0);
  AddItem(CBSelection, "ДС за нова година трудов стаж"_cp, kServiceYearSelection);
  auto* LStaff = MakeControl<QLabel>(this, "LStaff", "Персонал"_cp);
  LBStaff = MakeControl<QListWidget>(this, "LBStaff");
  auto* BtnFillIn = MakeControl<QPushButton>(this, "BtnFillIn", "Попълване"_cp);
  auto* BtnClose = MakeControl<QPushButton>(this, "BtnClose", "Изход"_cp);
  BtnFillIn->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LTemplate);
  layout->addWidget(CBTemplate);
  layout->addWidget(LSelection);
  layout->addWidget(CBSelection);
  layout->addWidget(LStaff);
  layout->addWidget(LBStaff);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnFillIn);
  buttons->addWidget(BtnClose);
  layout->addLayout(buttons);
  resize(460, 420);
  // The names are fitted to the list's width.
  layout->activate();

  LSelection->setEnabled(false);
  CBSelection->setEnabled(false);
  FillTemplateList();
  CBTemplate->setCurrentIndex(CBTemplate->count() > 0 ? 0 : -1);
  CBSelection->setCurrentIndex(0);
  // Called directly because the signals are connected only below: the index changes above run no
  // handler, and this one call builds the first staff list.
  CBTemplateChange();
  connect(CBTemplate, &QComboBox::currentIndexChanged, this, &TFFillTemplate::CBTemplateChange);
  connect(CBSelection, &QComboBox::currentIndexChanged, this, &TFFillTemplate::CBSelectionChange);
  connect(LBStaff, &QListWidget::itemDoubleClicked, this, &TFFillTemplate::BtnFillInClick);
  connect(BtnFillIn, &QPushButton::clicked, this, &TFFillTemplate::BtnFillInClick);
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Keeps the table's order and skips ids that BtnFillInClick has no case for. If records 1, 2 and 3
// are there but only the file of 1 exists, the combo gets one item.
void TFFillTemplate::FillTemplateList() {
  CBTemplate->clear();
  const int count = TableRecordCount(kTableDocumentTemplates);
  for (int n = 0; n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableDocumentTemplates, n);
    if (id != kContractTemplate && id != kAgreementTemplate && id != kLeaveOrderTemplate &&
        id != kLeavingOrderTemplate)
      continue;
    if (TemplateFileOf(id))
      AddItem(CBTemplate, TableGetFieldText(kTableDocumentTemplates, id, kTemplateFieldTitle), id);
  }
}

// Keeps the current employee when the new list still holds them. With 3 current in {1, 2, 3, 4},
// narrowing to {2} moves to 2, and widening again stays on 2, since the earlier choice is not
// remembered.
void TFFillTemplate::FillStaffList() {
  // Must be read before clear() removes the items. The 0 for no current row matches no listed
  // employee, as the loop below stops at id 0.
  const std::int64_t before =
      LBStaff->currentRow() >= 0 ? ItemObject(LBStaff, LBStaff->currentRow()) : 0;
  LBStaff->clear();
  const std::int64_t chosen =
      CBTemplate->currentIndex() >= 0 ? ItemObject(CBTemplate, CBTemplate->currentIndex()) : 0;
  const bool serviceYear =
      chosen == kAgreementTemplate && CBSelection->currentIndex() == kServiceYearSelection;
  const StringGrid* grid = FMain() ? FMain()->Grid() : nullptr;
  const QFontMetrics metrics(LBStaff->font());
  for (int row = grid ? grid->FixedRows() : 0; grid && row < grid->RowCount(); ++row) {
    // The grid's last column holds the employee's id as text. Text that does not parse counts as
    // 0, and the first such row ends the walk instead of being skipped.
    const auto id = std::uint32_t(ParseInt64(grid->Cell(grid->ColCount() - 1, row)).value_or(0));
    if (id == 0) break;
    // The annex record is looked up by the employee's own id.
    if (serviceYear && TableGetFieldText(kTableAnnexes, id, kAnnexFieldServiceYear).empty())
      continue;
    if (chosen == kLeaveOrderTemplate && !HasOrderToPrint(id)) continue;
    AddItem(LBStaff, FormatPersonName(0, id, &metrics, LBStaff->width() - 22), id);
  }
  // Row 0 is the fallback when the former employee is gone. An empty list gets -1, which
  // BtnFillInClick turns away.
  int row = 0;
  for (int i = 0; i < LBStaff->count(); ++i)
    if (ItemObject(LBStaff, i) == before) row = i;
  LBStaff->setCurrentRow(LBStaff->count() > 0 ? row : -1);
}

void TFFillTemplate::CBTemplateChange() {
  const bool agreement = CBTemplate->currentIndex() >= 0 &&
                         ItemObject(CBTemplate, CBTemplate->currentIndex()) == kAgreementTemplate;
  LSelection->setEnabled(agreement);
  CBSelection->setEnabled(agreement);
  if (!agreement) {
    // Without the blocker, going back from index 1 to 0 would run CBSelectionChange and build the
    // list once more before the call below.
    const QSignalBlocker quiet(CBSelection);
    CBSelection->setCurrentIndex(0);
  }
  FillStaffList();
}

void TFFillTemplate::CBSelectionChange() {
  FillStaffList();
}

void TFFillTemplate::BtnFillInClick() {
  if (LBStaff->currentRow() < 0 || CBTemplate->currentIndex() < 0) return;
  const auto employee = std::uint32_t(ItemObject(LBStaff, LBStaff->currentRow()));
  const auto chosen = std::uint32_t(ItemObject(CBTemplate, CBTemplate->currentIndex()));
  const std::string number =
      TableGetFieldText(kTableStaff, employee, kStaffFieldPersonalNumber).substr(0, 31);
  switch (chosen) {
    case kContractTemplate:
      return FillTemplateAndOpen("Contract.rtf",
                                 EmployeeDocumentName("C%s.rtf", number, "Contract1"), employee,
                                 FillKind::kContract, this);
    case kAgreementTemplate:
      return FillTemplateAndOpen("Annex.rtf", EmployeeDocumentName("A%s.rtf", number, "Annex1"),
                                 employee, FillKind::kAgreement, this);
    case kLeaveOrderTemplate:
      return FillTemplateAndOpen("Order.rtf", EmployeeDocumentName("O%s.rtf", number, "Order1"),
                                 employee, FillKind::kLeaveOrder, this);
    // The template is looked up again at the click, so if its file has gone since the combo was
    // filled, nothing is opened. The output name has no personal number in it, so the orders of
    // different employees share one name.
    case kLeavingOrderTemplate:
      // Only a plain name of Blanks, whatever the shared table holds.
      if (const auto file = TemplateFileOf(kLeavingOrderTemplate))
        FillTemplateAndOpen(*file, "EmployeeFireOrder.rtf", employee, FillKind::kDueDays, this);
      return;
    default:
      return;
  }
}

void ShowFillTemplate(QWidget* owner) {
  PauseAbsenceWorker();
  {
    // The inner braces destroy the form before the absence worker resumes.
    TFFillTemplate form(owner);
    form.ShowModal();
  }
  ResumeAbsenceWorker();
}

}  // namespace personnel
