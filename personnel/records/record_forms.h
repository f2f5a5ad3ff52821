// The dialogs behind the main window's New and Edit on the employers, the
// carriers, the representatives and the code lists.  Each works on the
// caller's record buffer and writes into it only when the user confirms; the
// caller stores the record after OK.  A form created without a buffer (an
// empty span) shows nothing and its OK does nothing.
#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "shared/records/codec.h"
#include "shared/ui/form.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace personnel {

// " Данни за работодател": one record of Employer.dat.
class TFEmployer : public FormBase {
  Q_OBJECT

 public:
  static constexpr int kGroups = 9;

  TFEmployer(QWidget* owner, std::size_t size, RecordSpan record);

  void CheckMemberClick();
  // Leaving a minimum-income edit for the control next (not for "Отказ").
  void Edit1Exit(QLineEdit* edit, QWidget* next);
  void BtnOkClick();

 private:
  void FormCreate();
  void WriteText(FieldTag tag, QLineEdit* edit);
  // The edits of the texts OK writes first, with their fields.
  std::array<std::pair<FieldTag, QLineEdit*>, 8> LeadingTexts() const;

  std::size_t size_;
  RecordSpan record_;
  QLineEdit* EBulstat;
  QLineEdit* EAddress;
  QLineEdit* EPostAddress;
  QLineEdit* ETown;
  QLineEdit* EditCounty;
  QLineEdit* EditTownCode;
  QLineEdit* EPhone;
  QLineEdit* EGSM;
  QLineEdit* EPostCode;
  QLineEdit* EOfficialName;
  QLineEdit* EEmail;
  QComboBox* CBRegion;
  QLineEdit* ETaxNum;
  QComboBox* CBEcon;
  QCheckBox* CheckMember;
  QLineEdit* EditFundBulstat;
  QCheckBox* CheckGVRS;
  std::array<QLineEdit*, kGroups> Edits{};
  std::array<QLabel*, kGroups> LTexts{};
  QPushButton* BtnCancel;
};

// A code list's record: number and name, and for the divisions the
// employer.
class TFDlg : public FormBase {
  Q_OBJECT

 public:
  // withEmployer: the list is kept per employer (the divisions), whose
  // employer the dialog shows and offers.
  TFDlg(QWidget* owner, FieldTag codeTag, FieldTag nameTag, bool withEmployer, std::size_t size,
        RecordSpan record);

  void BBSaveClick();

 private:
  FieldTag codeTag_;
  FieldTag nameTag_;
  std::size_t size_;
  RecordSpan record_;
  QLineEdit* ECode;
  QLineEdit* EName;
  QComboBox* CBFirm;
};

// " Основание за сключване на ТД": one record of CntrType.dat; the names of
// the built-in bases stay as they are.
class TFCntrReason : public FormBase {
  Q_OBJECT

 public:
  static constexpr std::uint32_t kLastBuiltInBasis = 16;

  TFCntrReason(QWidget* owner, std::size_t size, RecordSpan record);

  void BBSaveClick();

 private:
  std::size_t size_;
  RecordSpan record_;
  QLineEdit* ECode;
  QLineEdit* EName;
  QLineEdit* EShortName;
};

// " Квалификационна група професии": one record of Proffs.dat.
class TFInsurance : public FormBase {
  Q_OBJECT

 public:
  TFInsurance(QWidget* owner, std::size_t size, RecordSpan record);

  void BtnOkClick();

 private:
  std::size_t size_;
  RecordSpan record_;
  QLineEdit* ENum;
  QLineEdit* EName;
};

// " Данни за приносител": one record of Carriers.dat.
class TFCarrier : public FormBase {
  Q_OBJECT

 public:
  TFCarrier(QWidget* owner, std::size_t size, RecordSpan record);

  // Leaving the card date or an edit after it: the date is checked.
  void ELKDateExit();
  void BtnOkClick();

 private:
  // The card date normalised in its edit; false (said) when it is no date.
  bool CheckCardDate();
  // The edits stored as typed, with their fields (the names first).
  std::array<std::pair<FieldTag, QLineEdit*>, 8> TextFields() const;

  std::size_t size_;
  RecordSpan record_;
  QLineEdit* EFirstName;
  QLineEdit* ESecondName;
  QLineEdit* ELastName;
  QLineEdit* EEGN;
  QLineEdit* ELKNumber;
  QLineEdit* ELKDate;
  QLineEdit* EditCardReleaser;
  QLineEdit* EditAddress;
  QLineEdit* EditCounty;
  QComboBox* CmbRegion;
};

// " Данни за представляващ": one record of Representatives.dat.
class TFRepresentative : public FormBase {
  Q_OBJECT

 public:
  TFRepresentative(QWidget* owner, std::size_t size, RecordSpan record);

  void BtnOkClick();

 private:
  std::size_t size_;
  RecordSpan record_;
  QLineEdit* EFirstName;
  QLineEdit* ESecondName;
  QLineEdit* ELastName;
  QLineEdit* EditPosition;
  QCheckBox* ChkDelegated;
  QComboBox* CmbEGN;
  QLineEdit* EditEgn;
  QComboBox* CmbFirm;
  QLineEdit* EditIDNumber;
  QLineEdit* EditIDDate;
  QLineEdit* EditIDRel;
  QLineEdit* EditTown;
};

// A label and a control of that type in the next row of the grid; an edit
// takes at most maxLength characters when it is above 0.
template <class W>
W* AddRecordFormRow(QDialog* form, QGridLayout* grid, const char* name, const char* labelName,
                    std::string_view caption, int maxLength = 0) {
  const int row = grid->rowCount();
  auto* control = MakeControl<W>(form, name);
  if constexpr (std::is_same_v<W, QLineEdit>) {
    if (maxLength > 0) control->setMaxLength(maxLength);
  }
  grid->addWidget(MakeControl<QLabel>(form, labelName, caption), row, 0);
  grid->addWidget(control, row, 1);
  return control;
}
// The grid over the OK ("OK", named okName) and cancel buttons; the OK
// button.
QPushButton* LayOutRecordForm(QDialog* form, QGridLayout* grid, std::string_view okName,
                              std::string_view cancelName = "BtnCancel");

// Every record of Employer.dat in table order, deleted ones too: its name
// (field 60, at most 127 characters), the RecordId as object.  Nothing is
// selected.
void FillAllEmployersCombo(QComboBox* combo);

// Installs the dialogs above as the main window's record dialogs.
void InstallRecordForms();

}  // namespace personnel
