// The people who act for an employer: the carriers who hand the files over
// to the agencies (TFCarrier) and the representatives who sign the
// employer's documents (TFRepresentative).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <span>
#include <string>

#include "personnel/records/new_staff.h"
#include "personnel/records/record_forms.h"
#include "personnel/records/staff_services.h"
#include "platform/codepage.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/representative_fields.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/shown_controls.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace personnel {

// ---- TFCarrier --------------------------------------------------------------------

TFCarrier::TFCarrier(QWidget* owner, std::size_t size, RecordSpan record)
    : FormBase(owner, "FCarrier", " Данни за приносител"_cp), size_(size), record_(record) {
  // The controls are built and connected before the record is looked at, so an empty record still
  // gives a complete, though unfilled, dialog.
  auto* grid = new QGridLayout;
  EFirstName = AddRecordFormRow<QLineEdit>(this, grid, "EFirstName", "LFirstName", "Име"_cp);
  ESecondName = AddRecordFormRow<QLineEdit>(this, grid, "ESecondName", "LSecondName", "Презиме"_cp);
  ELastName = AddRecordFormRow<QLineEdit>(this, grid, "ELastName", "LLastName", "Фамилия"_cp);
  EEGN = AddRecordFormRow<QLineEdit>(this, grid, "EEGN", "LEGN", "ЕГН"_cp, 10);
  ELKNumber =
      AddRecordFormRow<QLineEdit>(this, grid, "ELKNumber", "LLKNumber", "Лична карта No"_cp);
  ELKDate = AddRecordFormRow<QLineEdit>(this, grid, "ELKDate", "LLKDate", "Издадена на"_cp);
  EditCardReleaser = AddRecordFormRow<QLineEdit>(this, grid, "EditCardReleaser", "LCardReleaser",
                                                 "Издадена от"_cp);
  EditAddress = AddRecordFormRow<QLineEdit>(this, grid, "EditAddress", "LAddress", "Адрес"_cp);
  EditCounty = AddRecordFormRow<QLineEdit>(this, grid, "EditCounty", "LCounty", "Община"_cp);
  CmbRegion = AddRecordFormRow<QComboBox>(this, grid, "CmbRegion", "LRegion", "Област"_cp);
  QPushButton* BtnOk = LayOutRecordForm(this, grid, "BtnOk");
  connect(BtnOk, &QPushButton::clicked, this, &TFCarrier::BtnOkClick);
  // The signal covers the whole application, so the lambda narrows it: the focus must move to a
  // widget inside this dialog, and away from the date or one of the three edits after it.
  // Switching to another window or closing the dialog checks nothing. Passing `this` as context
  // ends the connection together with the form.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (now && isAncestorOf(now) &&
        (old == ELKDate || old == EditCardReleaser || old == EditAddress || old == EditCounty))
      ELKDateExit();
  });
  // Without a record there is nothing to show or save; BtnOkClick returns on the same condition.
  if (record_.empty()) return;

  // The regions must be listed before the stored one is looked up below. The items carry record
  // ids, and the record keeps such an id, not the region's code.
  FillCodeNameList(CmbRegion, kTableRegions, kClassifierFieldName, kClassifierFieldCode);
  for (const auto& [tag, edit] : TextFields()) SetControlText(edit, GetFieldText(record_, tag));
  // Kept apart from TextFields because it is saved differently: checked and trimmed, where the
  // others are stored as typed.
  SetControlText(EEGN, GetFieldText(record_, kCarrierFieldPersonalNumber));
  CmbRegion->setCurrentIndex(
      FindItemObject(CmbRegion, GetFieldInt(record_, kCarrierFieldRegion, 4)));
}

// Pairs the plain text fields with their edits for both loading and saving. The order is part of
// the contract: the three names stand first, and BtnOkClick splits the array after them to write
// the personal number in between.
std::array<std::pair<FieldTag, QLineEdit*>, 8> TFCarrier::TextFields() const {
  return {{
      {kCarrierFieldNames[0], EFirstName},
      {kCarrierFieldNames[1], ESecondName},
      {kCarrierFieldNames[2], ELastName},
      {kCarrierFieldIdCardNumber, ELKNumber},
      {kCarrierFieldIdCardDate, ELKDate},
      {kCarrierFieldIdCardIssuer, EditCardReleaser},
      {kCarrierFieldAddress, EditAddress},
      {kCarrierFieldMunicipality, EditCounty},
  }};
}

// The validator works on a copy and may rewrite it into the stored form, for example "5.3.2020"
// into "05.03.2020". A refused date is reported and the edit keeps what was typed; an empty one
// passes.
bool TFCarrier::CheckCardDate() {
  std::string date = ControlText(ELKDate);
  if (!ValidateByType(date, ValueType::DATE)) {
    ShowInvalidData(this, "Издадена на"_cp);
    return false;
  }
  // Sets the edit only when the text differs, so a date already in the stored form is left alone.
  if (date != ControlText(ELKDate)) SetControlText(ELKDate, date);
  return true;
}

void TFCarrier::ELKDateExit() {
  (void)CheckCardDate();
}

// Both checks come before the first write, so a refused OK leaves the record as it was. A failed
// check is reported in either case, but ends the save only when FailedCheckStops says so;
// otherwise the value is stored as it stands.
void TFCarrier::BtnOkClick() {
  if (record_.empty()) return;
  if (!CheckCardDate() && FailedCheckStops()) return;
  // The personal number is checked and kept without the blanks around it.
  std::string egn = ControlText(EEGN);
  TrimSpaces(egn);
  if (!ValidateByType(egn, ValueType::EGN)) {
    ShowInvalidData(this, "ЕГН"_cp);
    if (FailedCheckStops()) return;
  }
  // A named local, because the two spans below only refer to the array and would dangle over a
  // temporary.
  const auto texts = TextFields();
  // The eight pairs are written as three names, the personal number, then the remaining five.
  for (const auto& [tag, edit] : std::span(texts).first(3))
    SetFieldText(record_, tag, ControlText(edit), size_);
  SetFieldText(record_, kCarrierFieldPersonalNumber, egn, size_);
  for (const auto& [tag, edit] : std::span(texts).subspan(3))
    SetFieldText(record_, tag, ControlText(edit), size_);
  const int region = CmbRegion->currentIndex();
  // No selection is stored as region 0, the same value as an item carrying 0.
  SetFieldInt(record_, kCarrierFieldRegion,
              region >= 0 ? std::int32_t(ItemObject(CmbRegion, region)) : 0, 4, size_);
  accept();
}

// ---- TFRepresentative -------------------------------------------------------------

TFRepresentative::TFRepresentative(QWidget* owner, std::size_t size, RecordSpan record)
    : FormBase(owner, "FRepresentative", " Данни за представляващ"_cp),
      size_(size),
      record_(record) {
  auto* grid = new QGridLayout;
  CmbFirm = AddRecordFormRow<QComboBox>(this, grid, "CmbFirm", "LFirm", "Работодател"_cp);
  EFirstName = AddRecordFormRow<QLineEdit>(this, grid, "EFirstName", "LFirstName", "Име"_cp);
  ESecondName = AddRecordFormRow<QLineEdit>(this, grid, "ESecondName", "LSecondName", "Презиме"_cp);
  ELastName = AddRecordFormRow<QLineEdit>(this, grid, "ELastName", "LLastName", "Фамилия"_cp);
  EditPosition =
      AddRecordFormRow<QLineEdit>(this, grid, "EditPosition", "LPosition", "Длъжност"_cp, 30);
  ChkDelegated = MakeControl<QCheckBox>(this, "ChkDelegated", " Упълномощено лице"_cp);
  grid->addWidget(ChkDelegated, grid->rowCount(), 0, 1, 2);
  // Taken once, so that the choice of number kind and its edit share a row; asking rowCount()
  // again after the first of them is added would give the next one.
  const int row = grid->rowCount();
  CmbEGN = MakeControl<QComboBox>(this, "CmbEGN");
  EditEgn = MakeControl<QLineEdit>(this, "EditEgn");
  // The limit of ten characters holds for both kinds of number.
  EditEgn->setMaxLength(10);
  grid->addWidget(CmbEGN, row, 0);
  grid->addWidget(EditEgn, row, 1);
  EditIDNumber =
      AddRecordFormRow<QLineEdit>(this, grid, "EditIDNumber", "LIDNumber", "Лична карта No"_cp, 9);
  EditIDDate =
      AddRecordFormRow<QLineEdit>(this, grid, "EditIDDate", "LIDDate", "Издадена на"_cp, 10);
  EditIDRel = AddRecordFormRow<QLineEdit>(this, grid, "EditIDRel", "LIDRel", "Издадена от"_cp, 24);
  EditTown = AddRecordFormRow<QLineEdit>(this, grid, "EditTown", "LTown", "Населено място"_cp, 36);
  QPushButton* BtnOk = LayOutRecordForm(this, grid, "BtnOk");
  connect(BtnOk, &QPushButton::clicked, this, &TFRepresentative::BtnOkClick);

  // Filled even without a record, unlike the region list of the carrier. The employers must be in
  // place before the stored one is looked up.
  FillAllEmployersCombo(CmbFirm);
  AddItem(CmbEGN, "ЕГН"_cp, 0);
  // The position matters: index 1 means a foreigner, both when the record is shown and in
  // BtnOkClick.
  AddItem(CmbEGN, "ЛНЧ"_cp, 1);
  CmbEGN->setCurrentIndex(0);
  if (record_.empty()) return;

  CmbFirm->setCurrentIndex(
      FindItemObject(CmbFirm, GetFieldInt(record_, kRepresentativeFieldEmployer, 4)));
  const std::pair<FieldTag, QLineEdit*> texts[] = {
      {kRepresentativeFieldNames[0], EFirstName},
      {kRepresentativeFieldNames[1], ESecondName},
      {kRepresentativeFieldNames[2], ELastName},
      {kRepresentativeFieldPosition, EditPosition},
      {kRepresentativeFieldPersonalNumber, EditEgn},
      {kRepresentativeFieldIdCardNumber, EditIDNumber},
      {kRepresentativeFieldIdCardDate, EditIDDate},
      {kRepresentativeFieldIdCardIssuer, EditIDRel},
      {kRepresentativeFieldCity, EditTown},
  };
  for (const auto& [tag, edit] : texts) SetControlText(edit, GetFieldText(record_, tag));
  ChkDelegated->setChecked(GetFieldInt(record_, kRepresentativeFieldDelegated, 1) != 0);
  // Index 0 was set above, so only a foreigner's record needs a change.
  if (GetFieldInt(record_, kRepresentativeFieldForeigner, 1) != 0) CmbEGN->setCurrentIndex(1);
}

// Checks and writes go field by field in the order of the form, and the || chains end at the first
// field that stops the save. The fields before it are then already in the record, so only accept()
// tells the caller that the record is complete.
void TFRepresentative::BtnOkClick() {
  if (record_.empty()) return;
  // Without an employer the save ends with no message and nothing written. When failed checks do
  // not stop, the employer already in the record is kept.
  if (CmbFirm->currentIndex() >= 0)
    SetFieldInt(record_, kRepresentativeFieldEmployer,
                std::int32_t(ItemObject(CmbFirm, CmbFirm->currentIndex())), 4, size_);
  else if (FailedCheckStops())
    return;
  // Each field is written as soon as it passed its check.
  const auto write = [this](FieldTag tag, QLineEdit* edit, std::string_view name, ValueType type,
                            bool required) {
    std::string text;
    // On success `text` holds the value as the check left it, trimmed and in the stored form. If a
    // failure is let through, the raw text of the edit is taken instead, so the field is still
    // written.
    if (!CheckEditValue(text, edit, name, type, required)) {
      if (FailedCheckStops()) return false;
      text = ControlText(edit);
    }
    SetFieldText(record_, tag, text, size_);
    return true;
  };
  if (!write(kRepresentativeFieldNames[0], EFirstName, "Име"_cp, ValueType::TEXT, true) ||
      !write(kRepresentativeFieldNames[1], ESecondName, "Презиме"_cp, ValueType::TEXT, true) ||
      !write(kRepresentativeFieldNames[2], ELastName, "Фамилия"_cp, ValueType::TEXT, true) ||
      !write(kRepresentativeFieldPosition, EditPosition, "Длъжност"_cp, ValueType::TEXT, true))
    return;
  const bool foreigner = CmbEGN->currentIndex() == 1;
  SetFieldInt(record_, kRepresentativeFieldDelegated, ChkDelegated->isChecked() ? 1 : 0, 1, size_);
  SetFieldInt(record_, kRepresentativeFieldForeigner, foreigner ? 1 : 0, 1, size_);
  // A foreigner's number is checked as plain text, so "ab/1" passes, while ЕГН has to be a valid
  // personal number; both go into the same field. The identity card's number, date and issuer may
  // stay empty, but the town may not.
  if (!(foreigner ? write(kRepresentativeFieldPersonalNumber, EditEgn, "ЛНЧ"_cp, ValueType::TEXT, true)
                  : write(kRepresentativeFieldPersonalNumber, EditEgn, "ЕГН"_cp, ValueType::EGN, true)) ||
      !write(kRepresentativeFieldIdCardNumber, EditIDNumber, "Лична карта No"_cp, ValueType::NUMBER,
             false) ||
      !write(kRepresentativeFieldIdCardDate, EditIDDate, "Издадена на"_cp, ValueType::DATE,
             false) ||
      !write(kRepresentativeFieldIdCardIssuer, EditIDRel, "Издадена от"_cp, ValueType::TEXT,
             false) ||
      !write(kRepresentativeFieldCity, EditTown, "Населено място"_cp, ValueType::TEXT, true))
    return;
  accept();
}

}  // namespace personnel
