// The dialogs of one code-list record: number and name (TFDlg), the bases of
// a labour contract (TFCntrReason) and the qualification groups of
// professions (TFInsurance); and the launchers of all record forms.
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "personnel/records/record_dialogs.h"
#include "personnel/records/record_forms.h"
#include "personnel/records/staff_services.h"
#include "platform/codepage.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/contract_type_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/shown_controls.h"

namespace personnel {

namespace {

// Used both for the edit rows and for the cut in ShowField, so the two limits stay equal.
constexpr int kTextLength = 255;
constexpr int kEmployerNameLength = 127;

void ShowField(QLineEdit* edit, ConstRecordSpan record, FieldTag tag) {
  SetControlText(edit, GetFieldText(record, tag).substr(0, kTextLength));
}

}  // namespace

// Puts the fields above the buttons and returns the OK button unconnected; each form connects it
// to its own save method, which decides whether the dialog is accepted.
QPushButton* LayOutRecordForm(QDialog* form, QGridLayout* grid, std::string_view okName,
                              std::string_view cancelName) {
  auto* layout = new QVBoxLayout(form);
  layout->addLayout(grid);
  return AddOkCancelButtons(*form, layout, okName, "OK", cancelName);
}

// Each item carries the employer's record id as its object. TFDlg selects by that id and stores
// it, so the order of the items does not matter.
void FillAllEmployersCombo(QComboBox* combo) {
  combo->clear();
  const int count = TableRecordCount(kTableEmployers);
  for (int n = 0; n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableEmployers, n);
    AddItem(
        combo,
        TableGetFieldText(kTableEmployers, id, kEmployerFieldName).substr(0, kEmployerNameLength),
        id);
  }
  // Qt selects the first item added to an empty combo box. Without this reset, a dialog that
  // selects no employer would store the first one on saving.
  combo->setCurrentIndex(-1);
}

// ---- TFDlg ------------------------------------------------------------------------

TFDlg::TFDlg(QWidget* owner, FieldTag codeTag, FieldTag nameTag, bool withEmployer,
             std::size_t size, RecordSpan record)
    : FormBase(owner, "FDlg", ""),
      codeTag_(codeTag),
      nameTag_(nameTag),
      size_(size),
      record_(record) {
  auto* grid = new QGridLayout;
  ECode = AddRecordFormRow<QLineEdit>(this, grid, "ECode", "LCode", "Номер"_cp, kTextLength);
  EName = AddRecordFormRow<QLineEdit>(this, grid, "EName", "LName", "Име"_cp, kTextLength);
  auto* LFirm = MakeControl<QLabel>(this, "LFirm", "Работо- дател"_cp);
  CBFirm = MakeControl<QComboBox>(this, "CBFirm");
  grid->addWidget(LFirm, 2, 0);
  grid->addWidget(CBFirm, 2, 1);
  // The employer row is hidden, not left out, so CBFirm exists in every TFDlg and BBSaveClick can
  // ask it for its item without a check.
  LFirm->setVisible(withEmployer);
  CBFirm->setVisible(withEmployer);
  QPushButton* BBSave = LayOutRecordForm(this, grid, "BBSave");
  connect(BBSave, &QPushButton::clicked, this, &TFDlg::BBSaveClick);
  // Without a record the form stays blank and the employer list unfilled; BBSaveClick then returns
  // without closing the dialog.
  if (record_.empty()) return;

  ShowField(ECode, record_, codeTag_);
  ShowField(EName, record_, nameTag_);
  FillAllEmployersCombo(CBFirm);
  // Under an employer's node the record is that employer's.
  if (const std::int32_t current = CurrentEmployer(); current > 0) {
    // This applies also when the employer row is hidden: the item is selected all the same, so
    // saving writes the current employer into the record. The combo is disabled so that the user
    // cannot move the record to another employer.
    CBFirm->setCurrentIndex(FindItemObject(CBFirm, current));
    CBFirm->setEnabled(false);
  } else if (withEmployer) {
    // The field is a 4-byte number in which 0 means no employer, shown as an empty choice.
    const std::int32_t employer = GetFieldInt(record_, kClassifierFieldEmployer, 4);
    CBFirm->setCurrentIndex(employer != 0 ? FindItemObject(CBFirm, employer) : -1);
  }
}

void TFDlg::BBSaveClick() {
  if (record_.empty()) return;
  SetFieldText(record_, codeTag_, ControlText(ECode), size_);
  SetFieldText(record_, nameTag_, ControlText(EName), size_);
  // With nothing selected the employer field is left as it is, not set to 0. This is what keeps
  // the field untouched in lists that do not show an employer.
  if (const int item = CBFirm->currentIndex(); item >= 0)
    SetFieldInt(record_, kClassifierFieldEmployer, std::int32_t(ItemObject(CBFirm, item)), 4,
                size_);
  accept();
}

// ---- TFCntrReason -----------------------------------------------------------------

TFCntrReason::TFCntrReason(QWidget* owner, std::size_t size, RecordSpan record)
    : FormBase(owner, "FCntrReason", " Основание за сключване на ТД"_cp),
      size_(size),
      record_(record) {
  auto* grid = new QGridLayout;
  ECode = AddRecordFormRow<QLineEdit>(this, grid, "ECode", "LCode", "Номер"_cp, kTextLength);
  EName = AddRecordFormRow<QLineEdit>(this, grid, "EName", "LName", "Име"_cp, kTextLength);
  EShortName = AddRecordFormRow<QLineEdit>(this, grid, "EShortName", "LShortName", "Късо име"_cp,
                                           kTextLength);
  QPushButton* BBSave = LayOutRecordForm(this, grid, "BBSave", "BBCancel");
  connect(BBSave, &QPushButton::clicked, this, &TFCntrReason::BBSaveClick);
  if (record_.empty()) return;

  ShowField(ECode, record_, kClassifierFieldCode);
  ShowField(EName, record_, kClassifierFieldName);
  ShowField(EShortName, record_, kContractTypeFieldBasis);
  const std::uint32_t id = GetRecordId(record_);
  // The names of the built-in bases, ids 1 to kLastBuiltInBasis, cannot be retyped, while their
  // number and short name can. The save still writes the name field, with the text that was shown.
  EName->setReadOnly(id >= 1 && id <= kLastBuiltInBasis);
}

// Writes the same three fields that the constructor showed; a field added to one must be added to
// the other.
void TFCntrReason::BBSaveClick() {
  if (record_.empty()) return;
  SetFieldText(record_, kClassifierFieldCode, ControlText(ECode), size_);
  SetFieldText(record_, kClassifierFieldName, ControlText(EName), size_);
  SetFieldText(record_, kContractTypeFieldBasis, ControlText(EShortName), size_);
  accept();
}

// ---- TFInsurance ------------------------------------------------------------------

TFInsurance::TFInsurance(QWidget* owner, std::size_t size, RecordSpan record)
    : FormBase(owner, "FInsurance", " Квалификационна група професии"_cp),
      size_(size),
      record_(record) {
  auto* grid = new QGridLayout;
  ENum = AddRecordFormRow<QLineEdit>(this, grid, "ENum", "LNum", "Номер"_cp, kTextLength);
  EName = AddRecordFormRow<QLineEdit>(this, grid, "EName", "LName", "Име"_cp, kTextLength);
  QPushButton* BtnOk = LayOutRecordForm(this, grid, "BtnOk");
  connect(BtnOk, &QPushButton::clicked, this, &TFInsurance::BtnOkClick);
  if (record_.empty()) return;
  ShowField(EName, record_, kClassifierFieldName);
  ShowField(ENum, record_, kClassifierFieldCode);
}

// Accepts only after both fields are stored, since accept ends the dialog.
void TFInsurance::BtnOkClick() {
  if (record_.empty()) return;
  SetFieldText(record_, kClassifierFieldName, ControlText(EName), size_);
  SetFieldText(record_, kClassifierFieldCode, ControlText(ENum), size_);
  accept();
}

// ---- launchers --------------------------------------------------------------------

namespace {

// The form is built on a copy of the record: only what its user changed
// from what it showed goes into the record (EditRecordAsShown).
template <class Form, void (Form::*Ok)() = &Form::BtnOkClick>
bool ShowRecordForm(QWidget* owner, RecordSpan record) {
  // The form keeps a view of these bytes, not a copy, so work must be declared before the form,
  // outlive it and never be resized while it is open.
  std::vector<std::uint8_t> work(record.begin(), record.end());
  Form form(owner, kRecordBufferSize, work);
  // Passes the form's own save method on, so EditRecordAsShown can run it without knowing the
  // class of the form.
  return EditRecordAsShown(form, work, record, [&form] { (form.*Ok)(); });
}

}  // namespace

// Fills the shared table of dialog functions, through which callers open a record form without
// knowing its class. It has to run before the first of these dialogs is asked for.
void InstallRecordForms() {
  RecordDialogs& dialogs = CurrentRecordDialogs();
  dialogs.listRecord = [](QWidget* owner, RecordSpan record, std::string_view title,
                          bool withEmployer) {
    // TFDlg needs two field tags and the employer switch, which ShowRecordForm does not pass, so
    // the same copy-and-edit steps are written out here.
    std::vector<std::uint8_t> work(record.begin(), record.end());
    TFDlg form(owner, kClassifierFieldCode, kClassifierFieldName, withEmployer, kRecordBufferSize,
               work);
    // One form class serves several code lists and is built with an empty caption; the title comes
    // from the caller.
    SetCaption(&form, title);
    return EditRecordAsShown(form, work, record, [&form] { form.BBSaveClick(); });
  };
  dialogs.employer = &ShowRecordForm<TFEmployer>;
  dialogs.carrier = &ShowRecordForm<TFCarrier>;
  dialogs.representative = &ShowRecordForm<TFRepresentative>;
  dialogs.insuranceGroup = &ShowRecordForm<TFInsurance>;
  // This form saves through BBSaveClick, so the method is named here; the others above use the
  // default BtnOkClick.
  dialogs.contractReason = &ShowRecordForm<TFCntrReason, &TFCntrReason::BBSaveClick>;
}

}  // namespace personnel
