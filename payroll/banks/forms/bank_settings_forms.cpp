/*
 * Describes the payer dialog of each bank as a table of rows and runs them all through one generic
 * form class. EditBankRecord picks the class by the record's id; Run builds it on the caller's
 * buffer, notes the controls as first shown and opens it modally. The constructor walks the rows
 * to make and fill the controls, and StoreEdit goes through the same rows by index to check and
 * write them, so edits_ and controls_ must stay parallel. ControlsStore wraps that second walk as
 * a function on a given record, which shown_ receives both when the dialog is noted and when OK is
 * pressed.
 */
#include "payroll/banks/forms/bank_settings_forms.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <utility>

#include "payroll/banks/bank_catalogue.h"
#include "platform/codepage.h"
#include "shared/records/bank_fields.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/messages.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

using enum BankEditCheck;

// ---- the members' edits, in the order of their checks and writes ----------

constexpr std::string_view kCurrencies[] = {"BGN", "EUR", "USD"};
// The order differs from kCurrencies, which does no harm to stored data: the currency is stored
// and looked up by its text, not by its position.
constexpr std::string_view kProCurrencies[] = {"BGN", "USD", "EUR"};
// Here the position is the stored value, 0 for the first item and 1 for the second, so reordering
// the items would change the meaning of records already written.
constexpr std::string_view kFileFormats[] = {"кредитен превод"_cp.view(),
                                             "бюджетно платежно"_cp.view()};

// The rows below hold only spans over these arrays, so the arrays must have static storage. None
// of the tables that name them has an edit that writes one of the removed fields.
constexpr FieldTag kRemove201[] = {FieldTag{201}};
constexpr FieldTag kRemove202[] = {FieldTag{202}};
constexpr FieldTag kRemove204[] = {FieldTag{204}};
constexpr FieldTag kRemove206[] = {FieldTag{206}};
constexpr FieldTag kRemove210To212[] = {FieldTag{210}, FieldTag{211}, FieldTag{212}};

constexpr std::string_view kReasonSalary = "Основание за плащане (заплата)"_cp.view();
constexpr std::string_view kReasonAdvance = "Основание за плащане (аванс)"_cp.view();
constexpr std::string_view kReasonExtra = "Основание за плащане (ДТВ)"_cp.view();
// A label serves twice, beside the control and in the message of a failed check, so a change of
// wording here changes the message too.
constexpr std::string_view kPayerIban = "IBAN на наредителя"_cp.view();
constexpr std::string_view kPayerName = "Име на наредителя"_cp.view();
constexpr std::string_view kPayerAccount = "Сметка на платеца (IBAN)"_cp.view();
constexpr std::string_view kCurrencyLabel = "Вид валута"_cp.view();
constexpr std::string_view kFileFormatLabel = "Файл за плащане с"_cp.view();
constexpr std::string_view kBankCode = "Банков код"_cp.view();

// A marker row without a control name or field of its own. Its place in a table decides where the
// group of codes is drawn and when it is checked; the three real edits come from kIbanCodeEdits.
const BankEditField kIbanCodesEdit{"", {}, 0, kNoField, IbanCodes};

// Field numbers have a meaning only within one bank: 200 is the payer's IBAN here but the date in
// kDSK. A record must therefore be opened with the table of its own bank. The order of the rows,
// not of the numbers, is the order of checking.
const BankEditField kDZIBank[] = {
    {"EditDate", "Дата"_cp.view(), 10, FieldTag{202}, Date},
    {"EditBIC", "BIC на банката на наредителя"_cp.view(), 8, FieldTag{203}, Text, true},
    {"EditBill", kPayerIban, 22, FieldTag{200}, Iban},
    {"EditName", kPayerName, 35, FieldTag{204}, Text, true},
    {"CmbCurrency", kCurrencyLabel, 3, FieldTag{201}, AsTyped, false, kCurrencies, true},
    {"EditReason1", kReasonSalary, 35, FieldTag{205}, Text, true},
    {"EditReason2", kReasonAdvance, 35, FieldTag{206}, Text, true},
    {"EditReason3", kReasonExtra, 35, FieldTag{207}, Text, true},
    kIbanCodesEdit,
    {"CmbFileFormat", kFileFormatLabel, 0, FieldTag{208}, FormatIndex, false, kFileFormats},
};

// The three reasons are stored as typed, so only the IBAN and the common codes can stop OK in this
// dialog.
const BankEditField kOBB[] = {
    {"EBAE",
     "Сметка наредител (IBAN)"_cp.view(),
     22,
     FieldTag{200},
     Iban,
     true,
     {},
     false,
     kRemove201},
    {"ESalary", kReasonSalary, 70, FieldTag{202}, AsTyped},
    {"EAdvance", kReasonAdvance, 70, FieldTag{203}, AsTyped},
    {"EExtra", kReasonExtra, 70, FieldTag{204}, AsTyped},
    kIbanCodesEdit,
};

const BankEditField kBiohim[] = {
    {"EBill", kPayerAccount, 22, FieldTag{200}, Iban, true, {}, false, kRemove201},
    {"EditDate1", "Дата на плащане"_cp.view(), 30, FieldTag{202}, Date},
    {"EditDate2", "Вальор (дата)"_cp.view(), 30, FieldTag{203}, Date},
    {"CmbCurrency", kCurrencyLabel, 0, FieldTag{204}, AsTyped, false, kCurrencies, true},
    kIbanCodesEdit,
};

const BankEditField kDSK[] = {
    {"EditDate", "Дата"_cp.view(), 10, FieldTag{200}, Date},
    {"EditBill", kPayerIban, 22, FieldTag{201}, Iban},
    {"EditName", kPayerName, 35, FieldTag{202}, Text, true},
    {"CmbCurrency", kCurrencyLabel, 3, FieldTag{203}, AsTyped, false, kCurrencies, true},
    {"EditReason1", kReasonSalary, 35, FieldTag{204}, Text, true},
    {"EditReason2", kReasonAdvance, 35, FieldTag{205}, Text, true},
    {"EditReason3", kReasonExtra, 35, FieldTag{206}, Text, true},
    kIbanCodesEdit,
};

// The marker stands second, so the codes are drawn and checked between the IBAN and the client's
// name, and controls_ becomes EBill, null, EClientName, EBIN.
const BankEditField kExpressBank[] = {
    {"EBill", kPayerAccount, 22, FieldTag{201}, Iban},
    kIbanCodesEdit,
    {"EClientName", "Име на платеца"_cp.view(), 50, FieldTag{200}, AsTyped},
    {"EBIN", "БИН"_cp.view(), 22, FieldTag{202}, AsTyped},
};

const BankEditField kCKBBank[] = {
    {"EditDate", "Дата"_cp.view(), 10, FieldTag{207}, Date},
    {"EditIBAN", kPayerIban, 22, FieldTag{200}, Iban, true, {}, false, kRemove204},
    {"EditName", "Име"_cp.view(), 35, FieldTag{205}, AsTyped, false, {}, false, kRemove206},
    {"EditReason1", "Основание (заплати)"_cp.view(), 35, FieldTag{201}, AsTyped},
    {"EditReason2", "Основание (аванс)"_cp.view(), 35, FieldTag{202}, AsTyped},
    {"EditReason3",
     "Основание (ДТВ)"_cp.view(),
     35,
     FieldTag{203},
     AsTyped,
     false,
     {},
     false,
     kRemove210To212},
    {"EditBulstat", "БУЛСТАТ"_cp.view(), 13, FieldTag{213}, Digits},
    kIbanCodesEdit,
    {"CmbFileFormat", kFileFormatLabel, 0, FieldTag{208}, FormatIndex, false, kFileFormats},
};

// A maximum length of 0 leaves the line edit at Qt's own limit. The currency is a closed list
// here, so a value outside the three items cannot be typed, and leaving it unchosen stops OK.
const BankEditField kPROBank[] = {
    {"EditBankCode", kBankCode, 22, FieldTag{200}, Digits, true},
    {"CmbCurrency", "Код на валута"_cp.view(), 0, FieldTag{201}, ChosenItem, true, kProCurrencies},
    {"EditReasonSalary", kReasonSalary, 0, FieldTag{202}, Text},
    {"EditReasonAdvance", kReasonAdvance, 0, FieldTag{203}, Text},
    {"EditReasonExtra", kReasonExtra, 0, FieldTag{204}, Text},
    {"EditBill", kPayerAccount, 22, FieldTag{205}, Iban},
    {"EditDate", "Дата на плащане"_cp.view(), 10, FieldTag{206}, Date},
    kIbanCodesEdit,
};

// The bank code is only displayed, and no reason is required, so empty reasons do not stop OK.
const BankEditField kFIBBank[] = {
    {"EditBankCode", kBankCode, 0, FieldTag{200}, Shown},
    {"EditReasonSalary", kReasonSalary, 0, FieldTag{201}, Text},
    {"EditReasonAdvance", kReasonAdvance, 0, FieldTag{202}, Text},
    {"EditReasonExtra", kReasonExtra, 0, FieldTag{203}, Text},
    kIbanCodesEdit,
};

// The name and the reasons are trimmed but never refused; the date, the bank code and the IBAN are
// required.
const BankEditField kRAIBank[] = {
    {"EditDate", "Дата"_cp.view(), 22, FieldTag{200}, Date},
    {"EditBankCode", kBankCode, 22, FieldTag{201}, Text, true},
    {"EditIBAN", kPayerIban, 22, FieldTag{202}, Iban},
    {"EditName", kPayerName, 0, FieldTag{203}, Trimmed},
    {"EditSalary", kReasonSalary, 0, FieldTag{204}, Trimmed},
    {"EditAdvance", kReasonAdvance, 0, FieldTag{205}, Trimmed},
    {"EditExtra", kReasonExtra, 0, FieldTag{206}, Trimmed},
    kIbanCodesEdit,
};

const BankEditField kInvestBank[] = {
    {"EditPay", "Вид плащане"_cp.view(), 0, FieldTag{202}, Shown},
    {"EditBulstat",
     "БУЛСТАТ на наредителя"_cp.view(),
     13,
     FieldTag{200},
     Digits,
     true,
     {},
     false,
     kRemove202},
    {"EditName", kPayerName, 35, FieldTag{201}, Trimmed},
    {"EditBankCode", kBankCode, 8, FieldTag{203}, Text, true},
    {"EditIBAN", kPayerIban, 22, FieldTag{204}, Iban},
    {"EditSalary", kReasonSalary, 53, FieldTag{205}, Trimmed},
    {"EditAdvance", kReasonAdvance, 53, FieldTag{206}, Trimmed},
    {"EditExtra", kReasonExtra, 53, FieldTag{207}, Trimmed},
    kIbanCodesEdit,
};

// With the marker as the only row, the generic constructor and store work unchanged for banks that
// have no payer fields to edit.
const BankEditField kIbanCodesOnly[] = {kIbanCodesEdit};

// The IBAN codes: country, bank and branch.
struct IbanCodeEdit {
  // Also the key by which StoreEdit finds the edit again, so it must differ from the other control
  // names in a dialog.
  const char* name;
  std::string_view label;
  // Used both as the limit on typing and as an argument of the check on OK.
  std::size_t length;
  FieldTag tag;
};
// The order gives the columns from left to right and the order of the checks. In
// BG80BNBG96611020345678 the country is BG, the bank BNBG and the branch 9661; the 80 between the
// first two is the check number and has no edit.
const IbanCodeEdit kIbanCodeEdits[] = {
    {"EditIBANCountry", "Код на държавата"_cp.view(), 2, kBankFieldCountryCode},
    {"EditIBANBank", "Код на банката"_cp.view(), 4, kBankFieldBankCode},
    {"EditIBANBranch", "Код на клона (БАЕ)"_cp.view(), 4, kBankFieldBranchCode},
};

// A record of the banks table has the bank's number as its id, so the dialog can be chosen from
// the record alone.
std::int32_t BankOf(ConstRecordSpan record) {
  return std::int32_t(GetRecordId(record));
}

// Gives a caption made from a name the same leading blank as the fixed captions below.
std::string Blank(std::string_view name) {
  return " " + std::string(name);
}

template <class Form>
bool Run(QWidget* owner, RecordSpan record) {
  Form form(owner, record);
  // Done here and not in the base constructor because a derived constructor may still change
  // controls, as TFDSK_New does when it clears a bad date. Noted earlier, the dialog would be
  // compared with values the user never saw.
  form.NoteShownControls();
  return form.ShowModal() == QDialog::Accepted;
}

}  // namespace

// ---- the family ----------------------------------------------------------------

TFBankSettings::TFBankSettings(QWidget* owner, std::string_view formName,
                               std::string_view caption1251, std::span<const BankEditField> edits,
                               RecordSpan record)
    : FormBase(owner, formName, caption1251), edits_(edits), record_(record) {
  auto* grid = new QGridLayout;
  int row = 0;
  for (const BankEditField& field : edits_) {
    if (field.check == IbanCodes) {
      // Keeps the indexes of controls_ equal to those of edits_. AddIbanCodes advances the row
      // itself, hence the continue.
      controls_.push_back(nullptr);
      AddIbanCodes(grid, row);
      continue;
    }
    auto* label = MakeControl<QLabel>(this, std::string("L") + field.name, field.label);
    QWidget* control = nullptr;
    const std::string stored = GetFieldText(record_, field.tag);
    // The presence of items alone decides between a combo box and a line edit.
    if (!field.items.empty()) {
      auto* combo = MakeControl<QComboBox>(this, field.name);
      combo->setEditable(field.editableCombo);
      for (std::size_t i = 0; i < field.items.size(); ++i)
        AddItem(combo, field.items[i], std::int64_t(i));
      if (field.check == FormatIndex) {
        const int index = GetFieldInt(record_, field.tag, 1);
        // With two items, a stored 0 or 1 is selected as it is, while 5 falls back to the first
        // item.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
      } else if (field.editableCombo) {
        // Only an editable combo box has a line edit; for a closed list lineEdit() is null, so
        // this must stay inside the editable branch.
        if (field.maxLength > 0) combo->lineEdit()->setMaxLength(field.maxLength);
        SetControlText(combo, stored);
      } else {
        // The stored text is compared without its outer blanks, so "USD " still selects USD. Empty
        // or unknown text leaves -1, nothing selected, which ChosenItem then refuses on OK.
        std::string trimmed = stored;
        TrimSpaces(trimmed);
        int index = -1;
        for (int i = 0; i < combo->count(); ++i)
          if (field.items[std::size_t(i)] == trimmed) index = i;
        combo->setCurrentIndex(index);
      }
      control = combo;
    } else {
      auto* edit = MakeControl<QLineEdit>(this, field.name);
      if (field.maxLength > 0) edit->setMaxLength(field.maxLength);
      SetControlText(edit, stored);
      if (field.check == Shown) edit->setReadOnly(true);
      control = edit;
    }
    label->setBuddy(control);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
    ++row;
    controls_.push_back(control);
  }

  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "ОК"_cp);
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  // Not connected to accept(): the dialog may close only after the checks, which BtnOkClick
  // starts.
  connect(BtnOk, &QPushButton::clicked, this, &TFBankSettings::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

ShownRecordWork::Store TFBankSettings::ControlsStore() {
  // The function captures this, so it must not be called after the form is gone.
  return [this](RecordSpan work) {
    // StoreEdit writes through record_, so the member is pointed at the given record for the
    // length of the walk and put back afterwards. A return from inside the loop would leave it
    // pointing at the work record.
    const RecordSpan record = std::exchange(record_, work);
    bool stored = true;
    // Stops at the first edit that returns false. If the third fails, the first two are already
    // written to the work record, and the false result tells the caller not to take it as
    // complete.
    for (std::size_t i = 0; i < edits_.size() && stored; ++i) stored = StoreEdit(i);
    record_ = record;
    return stored;
  };
}

void TFBankSettings::NoteShownControls() {
  // The size is tested first, so the id is read only from a span longer than a header. A record
  // with id 0 is not noted.
  if (record_.size() > kRecordHeaderSize && GetRecordId(record_) != 0)
    shown_.Note(this, record_, ControlsStore());
}

// Draws the codes as one group with the labels above the edits. Takes the row by reference and
// moves it on, so that the next edit lands below the group.
void TFBankSettings::AddIbanCodes(QGridLayout* grid, int& row) {
  auto* group = MakeControl<QGroupBox>(this, "GroupIBAN",
                                       "Общи елементи в сметките (IBAN) на служителите"_cp);
  auto* codes = new QGridLayout(group);
  int column = 0;
  for (const IbanCodeEdit& code : kIbanCodeEdits) {
    auto* label = MakeControl<QLabel>(group, std::string("L") + code.name, code.label);
    auto* edit = MakeControl<QLineEdit>(group, code.name);
    edit->setMaxLength(int(code.length));
    SetControlText(edit, GetFieldText(record_, code.tag));
    label->setBuddy(edit);
    codes->addWidget(label, 0, column);
    codes->addWidget(edit, 1, column);
    ++column;
  }
  // Spans both columns, the labels' and the controls'.
  grid->addWidget(group, row, 0, 1, 2);
  ++row;
}

// Returns true when the walk should go on, which does not mean that something was written:
// display-only rows return true, and so does a failed check during the noting run.
bool TFBankSettings::StoreEdit(std::size_t index) {
  const BankEditField& field = edits_[index];
  QWidget* control = controls_[index];
  // Checked as typed; what OK makes of a control as shown is no change
  // (ShownRecordWork).  A check that fails stops OK; in the run that notes
  // what the dialog showed (FailedCheckStops) it leaves the edit's field, and
  // those its write removes, as read, and the edits after it are noted.
  const auto goesOn = [] { return !FailedCheckStops(); };
  std::string value;
  switch (field.check) {
    // IBAN and date are required whatever the row's required flag says; only Digits, Text and
    // ChosenItem rows are described by it in the tables, and the first two pass it to the check.
    case Iban:
      if (!CheckEditValue(value, control, field.label, ValueType::IBAN, true)) return goesOn();
      break;
    case Date:
      if (!CheckEditValue(value, control, field.label, ValueType::DATE, true)) return goesOn();
      break;
    case Digits:
      if (!CheckEditValue(value, control, field.label, ValueType::NUMBER, field.required))
        return goesOn();
      break;
    case Text:
      if (!CheckEditValue(value, control, field.label, ValueType::TEXT, field.required))
        return goesOn();
      break;
    // Blanks around the text are kept, unlike in the Trimmed case below.
    case AsTyped:
      value = ControlText(control);
      break;
    case Trimmed:
      value = ControlText(control);
      TrimSpaces(value);
      break;
    case ChosenItem:
      // -1 means that no item is selected, either because the stored text matched none or because
      // there was none.
      if (static_cast<QComboBox*>(control)->currentIndex() < 0) {
        ShowRequiredField(control, field.label);
        return goesOn();
      }
      value = ControlText(control);
      TrimSpaces(value);
      break;
    case FormatIndex: {
      const int index = static_cast<QComboBox*>(control)->currentIndex();
      // No selection (-1) and the first item both give 0; the second item gives 1. The value is
      // stored as one byte, matching the width read in the constructor.
      const std::uint8_t format = std::uint8_t(index > 0 ? index : 0);
      // A value the list does not hold, or none, is shown as the first item
      // and written as it when the user changed the choice.
      SetField(record_, field.tag, &format, 1, 0);
      return true;
    }
    case Shown:
      return true;
    case IbanCodes:
      for (const IbanCodeEdit& code : kIbanCodeEdits) {
        // Looked up by name because controls_ holds null for this row.
        auto* edit = Control<QLineEdit>(code.name);
        if (!CheckEditAlphanumeric(edit, value, code.length, code.label, false)) {
          // On OK a bad code ends the walk here, with the codes before it already written to the
          // work record. In the noting run the remaining codes are still tried.
          if (FailedCheckStops()) return false;
          continue;
        }
        SetFieldText(record_, code.tag, value, 0);
      }
      return true;
  }
  // Reached only by the text cases whose check passed; the format, display-only and code cases
  // have returned already.
  SetFieldText(record_, field.tag, value, 0);
  // Comes after the write, so a refused value leaves these fields in place along with the old
  // value.
  for (const FieldTag removed : field.removeAfter) SetField(record_, removed, nullptr, 0, 0);
  return true;
}

void TFBankSettings::BtnOkClick() { shown_.StoreAndClose(*this, record_, ControlsStore()); }

// ---- the members ---------------------------------------------------------------

TFDZIBank::TFDZIBank(QWidget* owner, RecordSpan record)
    : TFBankSettings(owner, "FDZIBank", Blank(GetBankName(BankOf(record))), kDZIBank, record) {
  const std::int32_t bank = BankOf(record);
  // The file format can be chosen only for banks 1 and 7. For the others the combo box is disabled
  // but still takes part in StoreEdit, which does not ask whether a control is enabled.
  Control<QComboBox>("CmbFileFormat")->setEnabled(bank == 1 || bank == 7);
}

TFOBB::TFOBB(QWidget* owner, RecordSpan record)
    : TFBankSettings(owner, "FOBB", " Обединена българска банка"_cp, kOBB, record) {}

TFBiohim::TFBiohim(QWidget* owner, RecordSpan record)
    : TFBankSettings(owner, "FBiohim", " УниКредит Булбанк"_cp, kBiohim, record) {}

TFDSK_New::TFDSK_New(QWidget* owner, RecordSpan record)
    : TFBankSettings(owner, "FDSK_New", " Банка ДСК"_cp, kDSK, record) {
  // A stored date is shown only when it is a date, a currency only when it
  // has three characters.
  auto* date = Control<QLineEdit>("EditDate");
  // The check works on a copy, so nothing it does to the text reaches the edit. A cleared date
  // must be typed again before OK, since Date rows are required.
  std::string text = ControlText(date);
  if (!ValidateByType(text, ValueType::DATE) || text.empty()) date->clear();
  auto* currency = Control<QComboBox>("CmbCurrency");
  // The currency is stored as typed with no check on OK, so its length is looked at only here:
  // "BGN" stays, while "BGN " with its fourth character is cleared.
  if (ControlText(currency).size() != 3) SetControlText(currency, "");
  // The BIC edit of the form is not used.
  auto* bic = MakeControl<QLineEdit>(this, "EditBIC");
  bic->setEnabled(false);
  bic->hide();
}

TFExpressBank::TFExpressBank(QWidget* owner, RecordSpan record)
    : TFBankSettings(owner, "FExpressBank", " SG Експресбанк"_cp, kExpressBank, record) {}

TFCKBBank::TFCKBBank(QWidget* owner, RecordSpan record)
    : TFBankSettings(owner, "FCKBBank", " Централна кооперативна банка"_cp, kCKBBank, record) {}

TFPROBank::TFPROBank(QWidget* owner, RecordSpan record)
    : TFBankSettings(owner, "FPROBank", " Прокредит банк"_cp, kPROBank, record) {}

TFFIBBank::TFFIBBank(QWidget* owner, RecordSpan record)
    : TFBankSettings(owner, "FFIBBank", " Първа инвестиционна банка"_cp, kFIBBank, record) {}

TFRAIBank::TFRAIBank(QWidget* owner, RecordSpan record)
    : TFBankSettings(owner, "FRAIBank", " KBC Банк"_cp, kRAIBank, record) {}

TFInvestBank::TFInvestBank(QWidget* owner, RecordSpan record)
    : TFBankSettings(owner, "FInvestBank", " Инвест банк"_cp, kInvestBank, record) {}

// The caption comes from the name in the record itself, not from GetBankName as in TFDZIBank.
TFIBANCodes::TFIBANCodes(QWidget* owner, RecordSpan record)
    : TFBankSettings(owner, "FIBANCodes", Blank(GetFieldText(record, kBankFieldName)),
                     kIbanCodesOnly, record) {}

// ---- the entry points ------------------------------------------------------------

bool EditGenericBankSettings(QWidget* owner, RecordSpan record) {
  // This and the next five functions do not look at the id to choose a dialog, so the caller must
  // pass a record of a bank that uses the named layout.
  return Run<TFDZIBank>(owner, record);
}
bool EditPROBankSettings(QWidget* owner, RecordSpan record) {
  return Run<TFPROBank>(owner, record);
}
bool EditFIBBankSettings(QWidget* owner, RecordSpan record) {
  return Run<TFFIBBank>(owner, record);
}
bool EditRAIBankSettings(QWidget* owner, RecordSpan record) {
  return Run<TFRAIBank>(owner, record);
}
bool EditInvestBankSettings(QWidget* owner, RecordSpan record) {
  return Run<TFInvestBank>(owner, record);
}
bool EditIBANCodes(QWidget* owner, RecordSpan record) {
  return Run<TFIBANCodes>(owner, record);
}

bool EditBankRecord(QWidget* owner, RecordSpan record) {
  // Each id leads to the table whose field numbers its record uses. A new bank needs a case here
  // even when it shares an existing dialog.
  switch (BankOf(record)) {
    case 1:
    case 7:
    case 12:
    case 14:
    case 15:
    case 18:
    case 19:
    case 20:
      return EditGenericBankSettings(owner, record);
    case 2:
      return Run<TFOBB>(owner, record);
    case 3:
      return Run<TFBiohim>(owner, record);
    case 4:
      return Run<TFDSK_New>(owner, record);
    case 6:
      return Run<TFExpressBank>(owner, record);
    case 8:
      return Run<TFCKBBank>(owner, record);
    case 9:
      return EditPROBankSettings(owner, record);
    case 10:
      return EditFIBBankSettings(owner, record);
    case 11:
      return EditRAIBankSettings(owner, record);
    case 13:
      return EditInvestBankSettings(owner, record);
    // These banks have no payer dialog of their own and get the common IBAN codes only.
    case 5:
    case 16:
    case 17:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
      return EditIBANCodes(owner, record);
    default:
      // No dialog is opened for an id such as 0 or 28, and the caller gets the same false as after
      // Cancel.
      return false;
  }
}
