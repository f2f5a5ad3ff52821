/*
 * Shows one row of statutory amounts or one income-tax bracket as labelled edits, and puts the
 * checked texts back into a record span. A table of fields drives the building of each form; the
 * constructor then copies the edits into the named members and gives StoreControls to shown_ for a
 * row that already has an id. OK passes StoreControls to shown_.StoreAndClose, so the checks must
 * write to the span they receive, not to record_. The amounts form stores field after field, while
 * the bracket form checks all four amounts first and tries the row in a copy.
 */
#include "payroll/entry/norm_row_forms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "payroll/engine/income_tax.h"
#include "payroll/entry/payment_item_fields.h"
#include "payroll/entry/payment_item_forms.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/minsal_fields.h"
#include "shared/records/tax_table_fields.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/messages.h"

namespace {

// The smallest rate above zero with two decimals. A text such as 0.009 never gets as far as this
// limit, because the amount check refuses it first.
constexpr double kLeastNightWorkRate = 0.01;

// One field of a norm row: its tag, its edit, the edit's label, the label's
// caption, and whether it may be left empty.
struct NormField {
  FieldTag tag;
  const char* edit;
  const char* label;
  const char* caption;  // 1251
  // TFMinSal::StoreControls picks the check by this: DATE goes to CheckEditValue directly, and
  // other types go to CheckAmountEdit, which also refuses negative numbers.
  ValueType type;
  bool required;
};

// The order binds three places: these rows, the member list in the constructor and the edits array
// in StoreControls are matched by index. A row moved in one of them alone would check and store an
// edit under another field's tag and caption.
const std::array<NormField, 6> kMinSalFields = {{
    {kMinSalFieldDate, "EFromDate", "LFromDate", "От дата"_cp.c_str(), ValueType::DATE, true},
    {kMinSalFieldMinimumWage, "EMinSal", "LMinSal", "Минимална работна заплата"_cp.c_str(),
     ValueType::CURRENCY, true},
    {kMinSalFieldMinSelfInsured, "EMinSec", "LMinSec",
     "Минимален осигурителен доход за самоосигуряващи се лица"_cp.c_str(), ValueType::CURRENCY,
     true},
    {kMinSalFieldMaxInsurable, "EMaxSec", "LMaxSec", "Максимален осигурителен доход"_cp.c_str(),
     ValueType::CURRENCY, true},
    {kMinSalFieldChildUnder2, "EChild", "LChild", "За дете до 2 години"_cp.c_str(),
     ValueType::CURRENCY, false},
    {kMinSalFieldNightWorkRate, "EditNightWork", "LNightWork", "Ставка за нощен труд"_cp.c_str(),
     ValueType::CURRENCY, true},
}};

// StoreControls takes the captions by index 0 to 3, so a change of order here must be made there
// and in the constructor's member list too.
const std::array<NormField, 4> kTaxFields = {{
    {kTaxFieldFrom, "EFrom", "LFrom", "От (сума)"_cp.c_str(), ValueType::CURRENCY, false},
    {kTaxFieldTo, "ETo", "LTo", "До (сума)"_cp.c_str(), ValueType::CURRENCY, false},
    {kTaxFieldFixedTax, "ESum", "LSum", "Данък (сума)"_cp.c_str(), ValueType::CURRENCY, false},
    {kTaxFieldPercent, "EPercent", "LPercent", "Данък (процент)"_cp.c_str(), ValueType::CURRENCY,
     false},
}};

// The labelled edits of the fields, each loaded from its field, and the OK
// and "Отказ" buttons; returns the OK button.
template <std::size_t N>
QPushButton* BuildNormForm(FormBase& form, const std::array<NormField, N>& fields,
                           std::array<QLineEdit*, N>& edits, const char* okName,
                           ConstRecordSpan record) {
  auto* grid = new QGridLayout;
  for (std::size_t i = 0; i < N; ++i) {
    auto* label = MakeControl<QLabel>(&form, fields[i].label, fields[i].caption);
    edits[i] = MakeControl<QLineEdit>(&form, fields[i].edit);
    label->setBuddy(edits[i]);
    grid->addWidget(label, int(i), 0);
    grid->addWidget(edits[i], int(i), 1);
  }
  auto* layout = new QVBoxLayout(&form);
  layout->addLayout(grid);
  QPushButton* ok = AddOkCancelButtons(form, layout, okName);
  // A span with no room beyond the header has no fields to read, so its edits stay empty.
  if (record.size() > kRecordHeaderSize)
    for (std::size_t i = 0; i < N; ++i)
      SetControlText(edits[i], GetFieldText(record, fields[i].tag));
  return ok;
}

// Each edit into its member, in order: as many members as edits.
template <std::size_t N>
void AssignEdits(const std::array<QLineEdit*, N>& edits, QLineEdit** const (&to)[N]) {
  // N is deduced from both arrays, so a member missing from the caller's list fails to compile.
  for (std::size_t i = 0; i < N; ++i) *to[i] = edits[i];
}

// Empty text counts as 0, and so does text that is not a number. Callers therefore check the text
// before they rely on the amount.
double AmountOf(const std::string& text) {
  return text.empty() ? 0 : ParseDouble(text).value_or(0);
}

}  // namespace

// CheckEditValue has to come first, since AmountOf turns unreadable text into 0, which would pass
// the sign test. After a refused negative number, out still holds that number's text.
bool CheckAmountEdit(std::string& out, QLineEdit* edit, std::string_view label, bool required) {
  if (!CheckEditValue(out, edit, label, ValueType::CURRENCY, required)) return false;
  if (AmountOf(out) >= 0) return true;
  ShowInvalidField(edit, label);
  return false;
}

namespace {

// A row read (one with an id) keeps what OK makes of it as shown.
void NoteShownRow(FormBase& form, ShownRecordWork& shown, RecordSpan record,
                  const ShownRecordWork::Store& store) {
  // A row with id 0 is not noted.
  if (record.size() > kRecordHeaderSize && GetRecordId(record) != 0)
    shown.Note(&form, record, store);
}

}  // namespace

// ---- statutory amounts -------------------------------------------------------------

TFMinSal::TFMinSal(QWidget* owner, RecordSpan record)
    : FormBase(owner, "FMinSal", " Осигурителен доход и МРЗ"_cp), record_(record) {
  std::array<QLineEdit*, 6> edits{};
  QPushButton* ok = BuildNormForm(*this, kMinSalFields, edits, "BtnOk", record);
  // The members must be set before StoreControls can run, because it reads the edits through them.
  AssignEdits(edits, {&EFromDate, &EMinSal, &EMinSec, &EMaxSec, &EChild, &EditNightWork});
  connect(ok, &QPushButton::clicked, this, &TFMinSal::BtnOkClick);
  NoteShownRow(*this, shown_, record_, [this](RecordSpan r) { return StoreControls(r); });
}

void TFMinSal::BtnOkClick() {
  shown_.StoreAndClose(*this, record_, [this](RecordSpan r) { return StoreControls(r); });
}

// Fields go into the span one by one, so a refusal at the fourth edit leaves the first three
// already written there. The form's own record must still be unchanged after a refused OK, which
// the tests check.
bool TFMinSal::StoreControls(RecordSpan record) {
  const std::array<QLineEdit*, 6> edits = {EFromDate, EMinSal, EMinSec,
                                           EMaxSec,   EChild,  EditNightWork};
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const NormField& field = kMinSalFields[i];
    std::string text;
    const bool valid =
        field.type == ValueType::DATE
            ? CheckEditValue(text, edits[i], field.caption, field.type, field.required)
            : CheckAmountEdit(text, edits[i], field.caption, field.required);
    // A failed check ends the store only when FailedCheckStops() says so; otherwise the loop goes
    // on and stores the text it has.
    if (!valid && FailedCheckStops()) return false;
    // Zero is a valid amount for CheckAmountEdit, so the night work rate needs this further test:
    // 0 is refused here, 0.01 passes.
    if (edits[i] == EditNightWork && AmountOf(text) < kLeastNightWorkRate) {
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Ставката за нощен труд трябва"_cp,
                       "да е по-голяма от нула."_cp);
      if (FailedCheckStops()) return false;
    }
    // The text stored is the one the check normalised, for example 01.04.2025 for a typed 1 4
    // 2025. A field that does not fit ends the store whatever FailedCheckStops() returns.
    if (!StoreField(record, field.tag, text)) {
      ShowRecordFull(this);
      return false;
    }
  }
  return true;
}

// ---- tax brackets ------------------------------------------------------------------

TFTaxesTable::TFTaxesTable(QWidget* owner, RecordSpan record)
    : FormBase(owner, "FTaxesTable", " Данъчна таблица"_cp), record_(record) {
  std::array<QLineEdit*, 4> edits{};
  QPushButton* ok = BuildNormForm(*this, kTaxFields, edits, "BBSave", record);
  AssignEdits(edits, {&EFrom, &ETo, &ESum, &EPercent});
  connect(ok, &QPushButton::clicked, this, &TFTaxesTable::BBSaveClick);
  NoteShownRow(*this, shown_, record_, [this](RecordSpan r) { return StoreControls(r); });
}

void TFTaxesTable::BBSaveClick() {
  shown_.StoreAndClose(*this, record_, [this](RecordSpan r) { return StoreControls(r); });
}

// Nothing is written to the record until all four amounts are read and the whole row has proved to
// fit.
bool TFTaxesTable::StoreControls(RecordSpan record) {
  TaxBracket row;
  std::string text;
  if (!CheckAmountEdit(text, EFrom, kTaxFields[0].caption, false) && FailedCheckStops())
    return false;
  row.from = AmountOf(text);
  if (!CheckAmountEdit(text, ETo, kTaxFields[1].caption, false) && FailedCheckStops())
    return false;
  row.to = AmountOf(text);
  // An upper amount of 0 or an empty one skips the comparison, so a bracket may have no upper end.
  // With 1000 as the lower amount, 1000 and 999.99 are refused, while 0 and 2000 pass.
  if (row.to > 0 && row.to <= row.from) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Сумата в поле До трябва да е"_cp,
                     "по-голяма от сумата в поле От."_cp);
    FocusControlForInput(EFrom);
    if (FailedCheckStops()) return false;
  }
  if (!CheckAmountEdit(text, ESum, kTaxFields[2].caption, false) && FailedCheckStops())
    return false;
  row.fixedTax = AmountOf(text);
  if (!CheckAmountEdit(text, EPercent, kTaxFields[3].caption, false) && FailedCheckStops())
    return false;
  row.percent = AmountOf(text);
  // The row goes in whole or not at all.
  RecordBuffer trial{};
  // The copy starts with the record's present content, so its id and other fields count towards
  // the space and survive the copy back.
  std::copy(record.begin(), record.begin() + std::min(record.size(), trial.size()),
            trial.begin());
  // The probe is no longer than the caller's span, so a row too long for the record is too long
  // here as well.
  const RecordSpan probe(trial.data(), std::min(record.size(), trial.size()));
  TaxRowToRecord(row, probe);
  TaxBracket stored;
  // Reading the fields back shows whether each one found room. An amount of 0 may be stored as
  // empty text, which AmountOf reads as 0 again, so it still matches.
  stored.from = AmountOf(GetFieldText(probe, kTaxFieldFrom));
  stored.to = AmountOf(GetFieldText(probe, kTaxFieldTo));
  stored.fixedTax = AmountOf(GetFieldText(probe, kTaxFieldFixedTax));
  stored.percent = AmountOf(GetFieldText(probe, kTaxFieldPercent));
  if (stored != row) {
    ShowRecordFull(this);
    return false;
  }
  std::copy(probe.begin(), probe.end(), record.begin());
  return true;
}
