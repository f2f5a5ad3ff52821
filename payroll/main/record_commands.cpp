// TFMain: the record commands New, Edit and Delete of the table on show.
#include <QTreeWidget>

#include "payroll/banks/bank_catalogue.h"
#include "payroll/engine/money.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/statutory.h"
#include "payroll/main/main_window.h"
#include "payroll/main/record_editors.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/builtin_columns.h"
#include "shared/records/payments_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/ui/form.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/write_failures.h"

namespace {

void ShowNotAvailable(QWidget* owner) {
  ShowMessageLines(owner, MB_OK | MB_ICONINFORMATION, nullptr, "Командата още не е налична."_cp);
}

// Runs the editor when it is installed; false (after saying so) when not.
// On data the program may not write, the editor opens with its OK disabled.
template <class Editor, class... Args>
bool RunEditor(const Editor& editor, QWidget* owner, Args&&... args) {
  if (!editor) {
    ShowNotAvailable(owner);
    return false;
  }
  RecordEditorScope writesOnOk;
  return editor(owner, std::forward<Args>(args)...);
}

// The editor of a payment item of kind 1, 2 or 3; none for any other kind.
const std::function<bool(QWidget*, RecordSpan)>* PaymentItemEditor(int kind) {
  RecordEditors& editors = InstalledRecordEditors();
  switch (kind) {
    case 1:
      return &editors.accrualItem;
    case 2:
      return &editors.absenceItem;
    case 3:
      return &editors.deductionItem;
    default:
      return nullptr;
  }
}

// Stores a new payment kind under the code of its range that is free at
// the store.
bool AddPaymentKindRecord(QWidget* owner, int kind, RecordSpan record) {
  const PaymentCodeRange* range = UserPaymentCodeRange(kind);
  return range && AddRecordWithNewCode(owner, kTablePaymentKinds, record, range->first,
                                       range->last, CataloguePaymentCodeFloor(kind),
                                       [kind](RecordSpan r, std::uint32_t code) {
                                         SetPaymentKindCode(kind, r, code, r.size());
                                       });
}

int NumberField(ConstRecordSpan record, FieldTag tag) {
  return TextToInt(GetFieldText(record, tag));
}

}  // namespace

RecordEditors& InstalledRecordEditors() {
  static RecordEditors editors;
  return editors;
}

void TFMain::NNewClick() {
  RecordEditors& editors = InstalledRecordEditors();
  RecordBuffer record{};
  switch (tag_) {
    case kTablePaymentKinds: {
      int kind = currentKind_;
      if (kind == 0) {
        if (!editors.newPaymentKind) {
          ShowNotAvailable(this);
          return;
        }
        kind = editors.newPaymentKind(this);
        if (kind == 0) return;
      }
      const auto* editor = PaymentItemEditor(kind);
      if (!editor || !NewPaymentKindRecord(kind, record, kRecordBufferSize)) return;
      const SystemSettings opened = GetSystemSettings();
      if (!RunEditor(*editor, this, RecordSpan(record))) return;
      // The catalogue is of the month shown.  The code shown when the
      // editor opened is taken again at the store: another copy may have
      // added a kind under it meanwhile.
      if (!StoreInShownMonth(this, opened.CurrentMonth(), opened.CurrentYear(),
                             [&] { return AddPaymentKindRecord(this, kind, record); }))
        return;
      SaveCatalogueOrTell();
      break;
    }
    case kTableRecapGroups:
      TableNewRecordHeader(tag_, record);
      if (RunEditor(editors.recapGroup, this, RecordSpan(record)))
        (void)TableWriteRecord(tag_, record);
      break;
    case kTableTaxMonthly:
    case kTableTaxAnnual:
      TableNewRecordHeader(tag_, record);
      if (RunEditor(editors.taxTableRow, this, RecordSpan(record), tag_))
        (void)TableWriteRecord(tag_, record);
      break;
    case kTableMinSal:
      TableNewRecordHeader(tag_, record);
      if (RunEditor(editors.minSalRow, this, RecordSpan(record)))
        (void)TableWriteRecord(tag_, record);
      break;
    default:
      break;
  }
}

void TFMain::NEditClick() {
  const std::uint32_t id = GetGridRecord(*grid_);
  if (id == 0) return;
  RecordBuffer record{};
  if (!TableReadRecord(tag_, id, record)) return;
  // What another program stores in the record meanwhile stays: only what
  // the editor changed is written over it.
  const RecordBuffer read = record;
  RecordEditors& editors = InstalledRecordEditors();
  switch (tag_) {
    case kTablePaymentKinds: {
      const auto* editor = PaymentItemEditor(NumberField(record, kKindFieldClass));
      const SystemSettings opened = GetSystemSettings();
      if (!editor || !RunEditor(*editor, this, RecordSpan(record))) return;
      // The catalogue is of the month shown; a failure is told by its event.
      if (!StoreInShownMonth(this, opened.CurrentMonth(), opened.CurrentYear(), [&] {
            (void)TableUpdateRecord(kTablePaymentKinds, read, record);
            return true;
          }))
        return;
      SaveCatalogueOrTell();
      break;
    }
    case kTableStaff: {
      RecordBuffer salData{}, bankData{};
      const bool salDataRead = TableReadOrNewRecord(kTablePayrollData, id, salData);
      const bool bankDataRead = TableReadOrNewRecord(kTableBankData, id, bankData);
      const RecordBuffer readSalData = salData, readBankData = bankData;
      const SystemSettings opened = GetSystemSettings();
      if (!RunEditor(editors.staffPayrollData, this, RecordSpan(record), RecordSpan(salData),
                     RecordSpan(bankData)))
        return;
      // The payroll data are of the month shown, which another program
      // may have closed meanwhile.  What another program stored meanwhile
      // stays.  A write that fails is told through its table event; an
      // employee the other program removed meanwhile gets no data of his
      // own.
      (void)StoreInShownMonth(this, opened.CurrentMonth(), opened.CurrentYear(), [&] {
        if (!TableUpdateRecord(kTableStaff, read, record)) return false;
        (void)TableWriteRecord(kTablePayrollData, StoreBase(salDataRead, readSalData), salData);
        (void)TableWriteRecord(kTableBankData, StoreBase(bankDataRead, readBankData), bankData);
        return true;
      });
      break;
    }
    case kTableRecapGroups:
      if (RunEditor(editors.recapGroup, this, RecordSpan(record)))
        (void)TableUpdateRecord(tag_, read, record);
      break;
    case kTableTaxMonthly:
    case kTableTaxAnnual:
      if (RunEditor(editors.taxTableRow, this, RecordSpan(record), tag_))
        (void)TableUpdateRecord(tag_, read, record);
      break;
    case kTableMinSal:
      if (RunEditor(editors.minSalRow, this, RecordSpan(record)))
        (void)TableUpdateRecord(tag_, read, record);
      break;
    case kTableBanks:
      if (RunEditor(editors.bankRecord, this, RecordSpan(record)))
        (void)TableUpdateRecord(tag_, read, record);
      break;
    default:
      break;
  }
}

void TFMain::NDeleteClick() {
  const int row = grid_->Row();
  std::uint32_t id = 0;
  if (tag_ == kTablePaymentKinds) {
    // The payment items' grid has no ID column: the row carries the code.
    id = std::uint32_t(grid_->Object(0, row));
  } else {
    const std::string& idCell = grid_->Cell(grid_->ColCount() - 1, row);
    if (idCell.empty()) return;
    id = std::uint32_t(ParseInt64(idCell).value_or(0));
  }
  if (id == 0) return;
  RecordBuffer record{};
  if (!TableReadRecord(tag_, id, record)) return;
  switch (tag_) {
    case kTableRecapGroups:
      if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr,
                           "Избраната група ще бъде"_cp, "изтрита от списъка."_cp,
                           "Искате ли да продължите ?"_cp) != IDOK)
        return;
      (void)TableRemoveRecord(tag_, record);
      DeleteGridRow(*grid_, row);
      break;
    case kTablePaymentKinds:
      DeletePaymentItem(id, record);
      break;
    case kTableTaxMonthly:
    case kTableTaxAnnual:
      // The rows of a tax table go from its end.
      if (row == grid_->RowCount() - 1) ConfirmRemoveRecord(tag_, record);
      break;
    case kTableMinSal:
      ConfirmRemoveRecord(tag_, record);
      break;
    default:
      break;
  }
}

void TFMain::ConfirmRemoveRecord(TableId tableId, RecordSpan record) {
  if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr,
                       "Записът ще бъде изтрит."_cp, "Искате ли да продължите?"_cp) != IDOK)
    return;
  (void)TableRemoveRecord(tableId, record);
  TVSalariesChange();
}

void TFMain::DeletePaymentItem(std::uint32_t code, RecordSpan record) {
  if (code < 11000 || (code >= 12000 && code <= 12999) || (code >= 14000 && code <= 14999) ||
      code > 16000) {
    ShowMessageLines(this, MB_OK, nullptr, "Перото е служебно и не може да бъде изтрито"_cp);
    return;
  }
  const int kindNumber = NumberField(record, kKindFieldNumber);
  if (kindNumber == 1001 || kindNumber == 1002 || (kindNumber >= 1011 && kindNumber <= 1014) ||
      (kindNumber >= 1022 && kindNumber <= 1024))
    return;
  QTreeWidgetItem* node = tree_->currentItem();
  const std::string name = GetFieldText(record, kKindFieldFullName);
  const std::string text =
      std::string("Перо"_cp) + " \"" + name + "\" " + std::string("ще бъде изтрито!"_cp);
  const SystemSettings opened = GetSystemSettings();
  if (ShowMessageLines(this, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, nullptr, text) != IDYES)
    return;
  // The catalogue and the SalData fields of the kind's input, which go with
  // it, are of the month shown; fields not removed from the file now go
  // with the table's next save.
  const FieldTag tagA(std::int16_t(NumberField(record, kKindFieldInput)));
  const FieldTag tagB(std::int16_t(NumberField(record, kKindFieldSecondInput)));
  if (!StoreInShownMonth(this, opened.CurrentMonth(), opened.CurrentYear(), [&] {
        if (!tagA.IsNone() || !tagB.IsNone())
          (void)RemoveFieldsFromRecords(FindTable(kTablePayrollData), tagA, tagB);
        (void)TableMarkDeleted(kTablePaymentKinds, record);
        return true;
      }))
    return;
  SaveCatalogueOrTell();
  if (node) {
    tree_->setCurrentItem(node);
    TVSalariesChange();
  }
}
