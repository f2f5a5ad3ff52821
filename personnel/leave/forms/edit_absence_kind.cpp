/*
 * Edits one absence kind in a dialog that works directly on the bytes of a record. FormCreate
 * fills the controls from the record's fields, and the check box and combo handlers keep the day
 * limit controls enabled or disabled to match. BtnOkClick writes the controls back field by field
 * and accepts only if the day limit checks let it through. EditAbsenceKindRecord is the way in: it
 * gives the dialog a working copy, so the caller's record is not touched while the user types.
 */
#include "personnel/leave/forms/edit_absence_kind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "personnel/leave/absence_kinds.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/payments_fields.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/messages.h"
#include "shared/ui/shown_controls.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace personnel {

namespace {

// The items of the combo boxes, by index.
constexpr int kCounts = 0;      // CBExperiance "Зачита се"
// These indexes must match the order of the texts passed to MakeCombo in the constructor; changing
// one without the other would store the wrong choice.
constexpr int kForTheKind = 0;  // CBIndividual "За отсъствието"
constexpr int kIndividual = 1;  // CBIndividual "Индивидуално"
constexpr int kYes = 0;         // CBAdditive, CBOrder "Да"
constexpr int kNo = 1;          // "Не"

std::string Trimmed(const QWidget* control) {
  std::string text = ControlText(control);
  TrimSpaces(text);
  return text;
}

// Each item also carries its position as its value, so index and value agree.
QComboBox* MakeCombo(QWidget* parent, std::string_view name,
                     std::initializer_list<std::string_view> items) {
  auto* combo = MakeControl<QComboBox>(parent, name);
  int n = 0;
  for (const std::string_view item : items) AddItem(combo, item, n++);
  return combo;
}

}  // namespace

// The record is a view of the caller's bytes, which must outlive the form. The limit goes along
// with each SetFieldText call as the bound for the record.
TFEditAbs::TFEditAbs(QWidget* owner, RecordSpan record, std::size_t limit)
    : FormBase(owner, "FEditAbs", " Описание на отсъствие"_cp), record_(record), limit_(limit) {
  auto* LNumber = MakeControl<QLabel>(this, "LNumber", "Код"_cp);
  auto* LName = MakeControl<QLabel>(this, "LName", "Наименование"_cp);
  auto* LShortName = MakeControl<QLabel>(this, "LShortName", "Кратко наименование"_cp);
  auto* LExperiance = MakeControl<QLabel>(this, "LExperiance", "За трудов стаж"_cp);
  ENumber = MakeControl<QLineEdit>(this, "ENumber");
  ENumber->setEnabled(false);
  EName = MakeControl<QLineEdit>(this, "EName");
  EShortName = MakeControl<QLineEdit>(this, "EShortName");
  CBExperiance = MakeCombo(this, "CBExperiance", {"Зачита се"_cp, "Не се зачита"_cp});
  CheckDayLimit = MakeControl<QCheckBox>(
      this, "CheckDayLimit", " Броят на дните, които могат да се ползват годишно е ограничен"_cp);
  LIndividual1 = MakeControl<QLabel>(this, "LIndividual1", "Полагаемите"_cp);
  LIndividual2 = MakeControl<QLabel>(this, "LIndividual2", "дни се задават"_cp);
  CBIndividual = MakeCombo(this, "CBIndividual", {"За отсъствието"_cp, "Индивидуално"_cp});
  LFromDate = MakeControl<QLabel>(this, "LFromDate", "Считано от"_cp);
  EFromDate = MakeControl<QLineEdit>(this, "EFromDate");
  LAdditive = MakeControl<QLabel>(this, "LAdditive", "С натрупване"_cp);
  CBAdditive = MakeCombo(this, "CBAdditive", {"Да"_cp, "Не"_cp});
  LDays = MakeControl<QLabel>(this, "LDays", "Брой дни"_cp);
  EDays = MakeControl<QLineEdit>(this, "EDays");
  auto* LOrder = MakeControl<QLabel>(this, "LOrder", "Заповед"_cp);
  CBOrder = MakeCombo(this, "CBOrder", {"Да"_cp, "Не"_cp});

  auto* names = new QGridLayout;
  names->addWidget(LNumber, 0, 0);
  names->addWidget(ENumber, 0, 1);
  names->addWidget(LName, 1, 0);
  names->addWidget(EName, 1, 1);
  names->addWidget(LShortName, 2, 0);
  names->addWidget(EShortName, 2, 1);
  names->addWidget(LExperiance, 3, 0);
  names->addWidget(CBExperiance, 3, 1);
  auto* limits = new QGridLayout;
  limits->addWidget(LIndividual1, 0, 0);
  limits->addWidget(CBIndividual, 0, 1);
  limits->addWidget(LIndividual2, 0, 2);
  limits->addWidget(LFromDate, 1, 0);
  limits->addWidget(EFromDate, 1, 1);
  limits->addWidget(LAdditive, 2, 0);
  limits->addWidget(CBAdditive, 2, 1);
  limits->addWidget(LDays, 3, 0);
  limits->addWidget(EDays, 3, 1);
  auto* order = new QHBoxLayout;
  order->addWidget(LOrder);
  order->addWidget(CBOrder);
  order->addStretch();

  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "ОК"_cp);
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BtnOk->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(names);
  layout->addWidget(CheckDayLimit);
  layout->addLayout(limits);
  layout->addLayout(order);
  layout->addLayout(buttons);

  // The controls are filled before the signals are connected, so setting a combo index here does
  // not run a handler halfway through.
  FormCreate();
  // The clicked signal comes from the user and not from setChecked, which is why FormCreate calls
  // CheckDayLimitClick itself.
  connect(CheckDayLimit, &QCheckBox::clicked, this, &TFEditAbs::CheckDayLimitClick);
  connect(CBIndividual, &QComboBox::currentIndexChanged, this, &TFEditAbs::CBIndividualChange);
  connect(BtnOk, &QPushButton::clicked, this, &TFEditAbs::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFEditAbs::FormCreate() {
  // An id of 0 means a new kind. The min keeps first() inside the span when the limit is larger
  // than the record.
  if (GetRecordId(record_) == 0)
    (void)CreateNewAbsenceKind(record_.first(std::min(limit_, record_.size())));
  // Read only now, because a new kind has no id before the step above.
  const std::uint32_t id = GetRecordId(record_);
  SetControlText(ENumber, StrPrintf("%u", id));
  // Only user kinds can be renamed; BtnOkClick uses the same test before it writes the name.
  EName->setEnabled(IsUserAbsenceKind(id));
  SetControlText(EName, GetFieldText(record_, kKindFieldFullName));
  SetControlText(EShortName, GetFieldText(record_, kKindFieldShortName));

  const std::string yes = "Да"_cp;
  const auto field = [this](FieldTag tag) { return GetFieldText(record_, tag); };
  // One byte is enough to learn whether the field holds anything; the value itself is not used.
  const auto present = [this](FieldTag tag) {
    std::array<std::uint8_t, 1> probe{};
    return GetField(record_, tag, probe) > 0;
  };
  // A value other than the two known ones leaves the choice empty.
  const auto choose = [&](QComboBox* combo, FieldTag tag, int whenYes, int whenAbsent) {
    combo->setCurrentIndex(field(tag) == yes ? whenYes : !present(tag) ? whenAbsent : -1);
  };
  // A missing field means that the kind does not count for service, which is the item after
  // kCounts.
  choose(CBExperiance, kKindFieldCountsForService, kCounts, kCounts + 1);
  SetControlText(EFromDate, field(kKindFieldLeaveYearStart));
  SetControlText(EDays, field(kKindFieldYearlyDays));
  // Unlike the choices made through choose, anything other than yes is shown as no here, so this
  // combo box is not left empty.
  CBAdditive->setCurrentIndex(field(kKindFieldAccumulates) == yes ? kYes : kNo);
  choose(CBIndividual, kKindFieldIndividual, kIndividual, kForTheKind);
  if (field(kKindFieldIndividual) == yes) {
    EDays->clear();
    EDays->setEnabled(false);
  }
  CBOrder->setCurrentIndex(field(kKindFieldOrderPrinted) == yes ? kYes : kNo);
  // The check box has no field of its own: it is ticked when at least one of the four limit fields
  // is present. BtnOkClick writes empty texts to the same four when it is not ticked, so both
  // lists must stay equal.
  CheckDayLimit->setChecked(present(kKindFieldIndividual) || present(kKindFieldLeaveYearStart) ||
                            present(kKindFieldAccumulates) || present(kKindFieldYearlyDays));
  // Runs last because it reads the check box and the combo box set above to decide what is
  // enabled.
  CheckDayLimitClick();
}

// Puts the cursor in the first name field that can be edited, since EName is disabled for kinds
// that are not the user's.
void TFEditAbs::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  if (EName->isEnabled())
    EName->setFocus();
  else
    EShortName->setFocus();
}

// Ticking first enables the whole group and then lets CBIndividualChange switch off what the
// current choice excludes; the other order would undo that. Unticking only disables, so a date
// already typed is still there when the box is ticked again.
void TFEditAbs::CheckDayLimitClick() {
  const bool on = CheckDayLimit->isChecked();
  for (QWidget* w :
       std::initializer_list<QWidget*>{LIndividual1, LIndividual2, CBIndividual, LFromDate,
                                       EFromDate, LAdditive, CBAdditive, LDays, EDays})
    w->setEnabled(on);
  if (on) CBIndividualChange();
}

void TFEditAbs::CBIndividualChange() {
  if (CBIndividual->currentIndex() == kForTheKind) {
    CBAdditive->setEnabled(false);
    CBAdditive->setCurrentIndex(kNo);
    EDays->setEnabled(true);
    LDays->setEnabled(true);
  } else {
    // Accumulation only for kinds whose due days are set per employee.
    CBAdditive->setEnabled(true);
    // With days set per employee the kind has no number of its own, and StoreDayLimit writes an
    // empty one.
    EDays->clear();
    EDays->setEnabled(false);
    LDays->setEnabled(false);
  }
}

// Checks and writes the limit fields one after another and returns false as soon as a failed check
// stops the save. Fields written before that point keep their new values in the record. When
// FailedCheckStops lets a failure pass, the text is stored as entered.
bool TFEditAbs::StoreDayLimit() {
  const bool individual = CBIndividual->currentIndex() == kIndividual;
  if (individual)
    SetFieldText(record_, kKindFieldIndividual, "Да"_cp, limit_);
  else
    SetFieldText(record_, kKindFieldIndividual, {}, limit_);

  const std::string from = Trimmed(EFromDate);
  int day = 0, month = 0, year = 0;
  if (from.empty()) {
    ShowRequiredField(EFromDate, "Считано от"_cp);
    if (FailedCheckStops()) return false;
    SetFieldText(record_, kKindFieldLeaveYearStart, from, limit_);
  } else if (!ParseDate(ValueType::DATE, from, day, month, year) ||
             !IsValidDate(day, month, 2000) || !IsValidDate(day, month, 2001)) {
    ShowInvalidField(EFromDate, "Считано от"_cp);
    if (FailedCheckStops()) return false;
    SetFieldText(record_, kKindFieldLeaveYearStart, from, limit_);
  } else {
    // Only day and month are stored, padded with zeros: day 5 of month 3 becomes "05.03". A typed
    // year is dropped.
    SetFieldText(record_, kKindFieldLeaveYearStart, StrPrintf("%02d.%02d", day, month), limit_);
  }
  SetFieldText(record_, kKindFieldAccumulates,
               CBAdditive->currentIndex() == kYes ? "Да"_cp.view() : std::string_view(), limit_);
  // Leaves before the check of EDays, which is empty and disabled for this choice and would fail.
  if (individual) {
    SetFieldText(record_, kKindFieldYearlyDays, {}, limit_);
    return true;
  }
  std::string days;
  if (!CheckEditValue(days, EDays, "Брой дни"_cp, ValueType::INTEGER, true)) {
    if (FailedCheckStops()) return false;
    // The failed check may not have given a usable value, so the text is taken from the control
    // again.
    days = Trimmed(EDays);
  } else if (const auto value = ParseInt64(days); !value || *value < 0 || *value > 365) {
    ShowInvalidField(EDays, "Брой дни"_cp);
    if (FailedCheckStops()) return false;
  }
  SetFieldText(record_, kKindFieldYearlyDays, days, limit_);
  return true;
}

// Writes the fields in turn and accepts at the very end. If StoreDayLimit stops, the dialog stays
// open with part of the record written, and the next press goes through the fields again from the
// start.
void TFEditAbs::BtnOkClick() {
  if (IsUserAbsenceKind(GetRecordId(record_)))
    SetFieldText(record_, kKindFieldFullName, Trimmed(EName), limit_);
  SetFieldText(record_, kKindFieldShortName, Trimmed(EShortName), limit_);
  SetFieldText(record_, kKindFieldCountsForService,
               CBExperiance->currentIndex() == kCounts ? "Да"_cp.view() : std::string_view(),
               limit_);
  if (CheckDayLimit->isChecked()) {
    if (!StoreDayLimit()) return;
  } else {
    for (const FieldTag tag : {kKindFieldIndividual, kKindFieldLeaveYearStart,
                               kKindFieldAccumulates, kKindFieldYearlyDays})
      SetFieldText(record_, tag, {}, limit_);
  }
  SetFieldText(record_, kKindFieldOrderPrinted,
               CBOrder->currentIndex() == kYes ? "Да"_cp.view() : std::string_view(), limit_);
  accept();
}

bool EditAbsenceKindRecord(QWidget* owner, RecordSpan record) {
  // Tested before the form is built, because its constructor already creates the new kind and
  // needs a free code. An existing record skips the test, so it can be edited even when the codes
  // are used up.
  if (GetRecordId(record) == 0 && NextUserAbsenceKindId() == 0) {
    ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr,
                     "Не може да бъде добавен нов вид отсъствие:"_cp,
                     "кодовете от 13000 до 13999 са заети."_cp);
    return false;
  }
  // The form writes through a view of this vector, so it is declared before the form and must not
  // be resized while the form lives.
  std::vector<std::uint8_t> work(record.begin(), record.end());
  TFEditAbs form(owner, work, work.size());
  // The OK step is passed as a callback, so EditRecordAsShown can run the same checks and writes
  // as the button.
  return EditRecordAsShown(form, work, record, [&form] { form.BtnOkClick(); });
}

}  // namespace personnel
