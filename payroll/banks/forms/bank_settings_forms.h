// The payer settings of each bank (its Banks.dat record, table 10400),
// edited in a small dialog chosen by the bank id.  The dialogs are one
// family built from a table of fields per bank: each edit is loaded from
// its field when the form is made; OK checks the edits one by one in the
// bank's order, writes each checked value into the caller's record buffer
// as it goes (an empty value removes the field) and closes after the last.
// A failed check names the edit's label, puts the focus on it and leaves the
// dialog open.  Every dialog ends with (or, for banks 6 and 8, holds in the
// middle of its order) the employees' common IBAN codes, fields 111-113.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/codec.h"
#include "shared/records/field_tag.h"
#include "shared/ui/shown_controls.h"
#include "shared/ui/form.h"

class QComboBox;
class QLineEdit;

// How an edit's value is checked and stored.
enum class BankEditCheck : std::uint8_t {
  Iban,         // an IBAN, required
  Date,         // dd.mm.yyyy, required
  Digits,       // digits; required or free
  Text,         // any text; required or free
  AsTyped,      // stored as typed, without check or trimming
  Trimmed,      // stored trimmed, without check
  ChosenItem,   // a combo box list: an item must be chosen; stored trimmed
  FormatIndex,  // a combo box list: one byte, the item's index when above 0
  Shown,        // shows the field and cannot be edited; not stored
  IbanCodes,    // the group of the IBAN codes (fields 111-113)
};

struct BankEditField {
  const char* name;        // the control's name
  std::string_view label;  // 1251
  int maxLength;           // 0: none
  FieldTag tag;
  BankEditCheck check;
  bool required = false;
  std::span<const std::string_view> items = {};  // a combo box's items (1251)
  bool editableCombo = false;
  // Fields removed from the record once this edit is written.
  std::span<const FieldTag> removeAfter = {};
};

// One dialog of the family: its form name, caption and edits in the order of
// their checks and writes.
class TFBankSettings : public FormBase {
  Q_OBJECT

 public:
  TFBankSettings(QWidget* owner, std::string_view formName, std::string_view caption1251,
                 std::span<const BankEditField> edits, RecordSpan record);

  void BtnOkClick();
  // Once the dialog is made: what OK makes of the controls as filled, for a
  // record read (ShownRecordWork).
  void NoteShownControls();

 protected:
  QWidget* EditOf(std::size_t index) const { return controls_[index]; }

 private:
  void AddIbanCodes(class QGridLayout* grid, int& row);
  bool StoreEdit(std::size_t index);
  // StoreEdit of every edit on the record it is given.
  ShownRecordWork::Store ControlsStore();

  std::span<const BankEditField> edits_;
  std::vector<QWidget*> controls_;  // by edit; null for the IBAN codes
  RecordSpan record_;
  // What OK makes of the controls as the dialog showed them: only a field
  // OK makes otherwise from the controls as left is written, so that a value
  // shown in another form (a date 5.3.2024 checked as 05.03.2024) does not
  // go over another program's change of it.
  ShownRecordWork shown_;
};

// The members, by bank.
class TFDZIBank : public TFBankSettings {  // 1, 7, 12, 14, 15, 18, 19, 20
  Q_OBJECT
 public:
  TFDZIBank(QWidget* owner, RecordSpan record);
};
class TFOBB : public TFBankSettings {  // 2
  Q_OBJECT
 public:
  TFOBB(QWidget* owner, RecordSpan record);
};
class TFBiohim : public TFBankSettings {  // 3
  Q_OBJECT
 public:
  TFBiohim(QWidget* owner, RecordSpan record);
};
class TFDSK_New : public TFBankSettings {  // 4
  Q_OBJECT
 public:
  TFDSK_New(QWidget* owner, RecordSpan record);
};
class TFExpressBank : public TFBankSettings {  // 6
  Q_OBJECT
 public:
  TFExpressBank(QWidget* owner, RecordSpan record);
};
class TFCKBBank : public TFBankSettings {  // 8
  Q_OBJECT
 public:
  TFCKBBank(QWidget* owner, RecordSpan record);
};
class TFPROBank : public TFBankSettings {  // 9
  Q_OBJECT
 public:
  TFPROBank(QWidget* owner, RecordSpan record);
};
class TFFIBBank : public TFBankSettings {  // 10
  Q_OBJECT
 public:
  TFFIBBank(QWidget* owner, RecordSpan record);
};
class TFRAIBank : public TFBankSettings {  // 11
  Q_OBJECT
 public:
  TFRAIBank(QWidget* owner, RecordSpan record);
};
class TFInvestBank : public TFBankSettings {  // 13
  Q_OBJECT
 public:
  TFInvestBank(QWidget* owner, RecordSpan record);
};
class TFIBANCodes : public TFBankSettings {  // 5, 16, 17, 21-27
  Q_OBJECT
 public:
  TFIBANCodes(QWidget* owner, RecordSpan record);
};

// Opens the dialog of the bank whose record (its id = the bank id) the
// buffer holds; true when it closed with OK.  False for any other id.
bool EditBankRecord(QWidget* owner, RecordSpan record);

bool EditGenericBankSettings(QWidget* owner, RecordSpan record);
bool EditPROBankSettings(QWidget* owner, RecordSpan record);
bool EditFIBBankSettings(QWidget* owner, RecordSpan record);
bool EditRAIBankSettings(QWidget* owner, RecordSpan record);
bool EditInvestBankSettings(QWidget* owner, RecordSpan record);
bool EditIBANCodes(QWidget* owner, RecordSpan record);
