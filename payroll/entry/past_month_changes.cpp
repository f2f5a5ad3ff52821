/*
 * Two modal dialogs collect a change over a range of past months, one for an accrual and one for a
 * contribution percentage, and return it through a request that the caller owns. BuildFrame lays
 * out the controls both share, FormCreate fills them from the request, and BtnOkClick checks the
 * period, the item and the value before it writes anything back. A refused check leaves the dialog
 * open and the request as it was. List items carry integer keys, and the key, not the row or the
 * text, decides what the request names.
 */
#include "payroll/entry/past_month_changes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <string>

#include "payroll/engine/euro.h"
#include "payroll/engine/extra_pay.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_key.h"
#include "payroll/engine/payment_kinds.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/payments_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

constexpr std::uint32_t kSalaryCode = 10000;
constexpr std::uint32_t kSeniorityCode = 10005;
// The social-expense accruals that stay in the list although they count in
// the insurable sum of social expenses.
constexpr std::uint32_t kSocialExpenseKept[] = {10185, 10187};
constexpr int kSocialExpenseGroup = 5;
// The high halves of the list keys that stand for table fields and not for payment codes. They
// must stay equal to the 1000 and 10105 inside kAgreedPayKey and kInsuredElsewhereKey, or
// RequestKey and BtnOkClick stop recognising those two items.
constexpr int kStaffTableKey = 1000;
constexpr int kSalDataTableKey = 10105;

// The employee's contributions offered, as present in the catalogue.
constexpr std::uint32_t kEmployeePercentCodes[] = {14100, 14105, 14110, 14115, 14120,
                                                   14125, 14130, 14135, 14155};

// One employer contribution: its caption, and the tag that goes into the request's code where the
// employee's side puts a payment code.
struct EmployerPercent {
  const char* name;  // 1251
  std::uint16_t tag;
};
const std::array<EmployerPercent, 13> kEmployerPercents = {{
    {"ФП"_cp.c_str(), 14507},
    {"ФОЗМ"_cp.c_str(), 14508},
    {"ФБ"_cp.c_str(), 14509},
    {"ЗО"_cp.c_str(), 14510},
    {"ДЗПО"_cp.c_str(), 14511},
    {"СР ДОО"_cp.c_str(), 14512},
    {"СР ЗО"_cp.c_str(), 14513},
    {"СР ДЗПО"_cp.c_str(), 14514},
    {"ФТЗПБ"_cp.c_str(), 14601},
    {"ЗО (обезщетения)"_cp.c_str(), 14603},
    {"ЗО (неплатен отпуск)"_cp.c_str(), 14604},
    {"УПФ"_cp.c_str(), 14606},
    {"ФГВРС"_cp.c_str(), 14607},
}};

void ErrorBox(QWidget* owner, std::string_view text, QWidget* focus) {
  ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, text);
  if (focus) focus->setFocus();
}

// The buffer starts zeroed, so a lookup that writes nothing gives an empty name.
std::string ShortName(std::uint32_t code) {
  std::array<char, 256> text{};
  TableGetFieldString(kTablePaymentKinds, code, kKindFieldShortName, text);
  return text.data();
}

bool IsExtraPayAccrual(std::uint32_t code) {
  return std::ranges::any_of(kExtraPayPairs,
                             [code](const ExtraPayPair& p) { return p.accrual == code; });
}

// An accrual whose change over past months is asked for.
bool OfferedForChange(const PaymentKind& k) {
  // These refusals come first, so they hold for the salary and the seniority codes too.
  if (k.kind != kKindAccrual || IsGeneratedPaymentKind(k.code) || IsExtraPayAccrual(k.code))
    return false;
  // Any accrual in the social-expense group is dropped unless its code is 10185 or 10187; those
  // two go on to the last test.
  if ((k.sumGroups & GetSumGroupMask(kSocialExpenseGroup)) != 0 &&
      std::ranges::find(kSocialExpenseKept, k.code) == std::end(kSocialExpenseKept))
    return false;
  // Salary and seniority pass without an input field; other accruals need one.
  return k.code == kSalaryCode || k.code == kSeniorityCode || k.inputField > 0;
}

void FillMonths(QComboBox* from, QComboBox* to, int fromMonth, int fromYear, int toMonth,
                int toYear) {
  // Both lists must be filled before a month can be looked up in them. A valid month that is not
  // listed gives index -1, so nothing is chosen and ChosenPeriod later refuses; an invalid month
  // leaves the choice as the filling set it.
  FillCorrectionMonths(from);
  FillCorrectionMonths(to);
  if (IsValidDate(1, fromMonth, fromYear))
    from->setCurrentIndex(FindItemObject(from, MakeMonthKey(fromMonth, fromYear)));
  if (IsValidDate(1, toMonth, toYear))
    to->setCurrentIndex(FindItemObject(to, MakeMonthKey(toMonth, toYear)));
}

// The month of the combo's choice; false when none or not a valid month.
bool ChosenMonth(const QComboBox* combo, int& month, int& year) {
  if (combo->currentIndex() < 0) return false;
  // The outputs are overwritten even when the split month then proves invalid, so callers use them
  // only after a true result.
  SplitMonthKey(int(ItemObject(combo, combo->currentIndex())), month, year);
  return IsValidDate(1, month, year);
}

// The period of the two combos: false, silently, when a month is missing;
// false with "Невалиден период." when the first comes after the last.
bool ChosenPeriod(QWidget* owner, const QComboBox* from, QComboBox* to, int& fromMonth,
                  int& fromYear, int& toMonth, int& toYear) {
  if (!ChosenMonth(from, fromMonth, fromYear) || !ChosenMonth(to, toMonth, toYear)) return false;
  // Day 1 on both sides makes this a comparison of months. Equal months pass, so a period of one
  // month is allowed.
  if (CompareDates(1, fromMonth, fromYear, 1, toMonth, toYear) > 0) {
    ErrorBox(owner, "Невалиден период."_cp, to);
    return false;
  }
  return true;
}

// The row of labels and month combos, the value and the buttons of both
// dialogs.
struct Frame {
  QComboBox* from;
  QComboBox* to;
  QLabel* valueLabel;
  QLineEdit* value;
  QPushButton* ok;
  // Left empty by BuildFrame; each dialog puts its own controls here, between the months and the
  // value.
  QVBoxLayout* middle;
};

// Builds the controls in their order from top to bottom. The pointers in the returned Frame own
// nothing: the layouts belong to the form, and the dialogs copy the pointers they need later.
Frame BuildFrame(FormBase* form, std::string_view valueCaption) {
  auto* layout = new QVBoxLayout(form);
  auto* months = new QGridLayout;
  months->addWidget(MakeControl<QLabel>(form, "LblFromMonth", "От месец"_cp), 0, 0);
  months->addWidget(MakeControl<QLabel>(form, "LblToMonth", "До месец"_cp), 0, 1);
  Frame f{};
  f.from = MakeControl<QComboBox>(form, "CmbFromMonth");
  f.to = MakeControl<QComboBox>(form, "CmbToMonth");
  f.from->setMinimumWidth(150);
  f.to->setMinimumWidth(150);
  months->addWidget(f.from, 1, 0);
  months->addWidget(f.to, 1, 1);
  layout->addLayout(months);
  f.middle = new QVBoxLayout;
  layout->addLayout(f.middle, 1);
  auto* value = new QHBoxLayout;
  f.valueLabel = MakeControl<QLabel>(form, "LblValue", valueCaption);
  f.value = MakeControl<QLineEdit>(form, "EditValue");
  value->addWidget(f.valueLabel);
  value->addWidget(f.value, 1);
  layout->addLayout(value);
  f.ok = AddOkCancelButtons(*form, layout, "BtnOk", "OK");
  return f;
}

// The key of the item that the request names.
std::int64_t RequestKey(const CorrectionRequest& r) {
  // The inverse of the decoding in TFChSal::BtnOkClick. Code 355 with the staff flag gives 1000 *
  // 65536 + 355 = 65536355, which is kAgreedPayKey; code 0 with tag 10200 gives 10105 * 65536 +
  // 10200 = 662251480, which is kInsuredElsewhereKey.
  if (r.codeIsStaffTag) return (std::int64_t(kStaffTableKey) << 16) + r.code;
  if (r.code == 0 && !r.tag.IsNone())
    return (std::int64_t(kSalDataTableKey) << 16) + std::uint16_t(r.tag.Number());
  return r.code;
}

}  // namespace

// ---- TFChSal -------------------------------------------------------------------

TFChSal::TFChSal(QWidget* owner, CorrectionRequest& request)
    : FormBase(owner, "FChSal", " Промяна на начисление"_cp), request_(request) {
  const Frame f = BuildFrame(this, "Нова сума"_cp);
  CmbFromMonth = f.from;
  CmbToMonth = f.to;
  LblValue = f.valueLabel;
  EditValue = f.value;
  ListBox = MakeControl<QListWidget>(this, "ListBox");
  // With sorting on, an item's row is not its place in the order of adding, so items are found
  // again by key.
  ListBox->setSortingEnabled(true);
  ListBox->setMinimumSize(320, 240);
  f.middle->addWidget(ListBox, 1);
  LblOriginalValue = MakeControl<QLabel>(this, "LblOriginalValue", "Оригинална стойност"_cp);
  f.middle->addWidget(LblOriginalValue);
  LblOriginalValue->clear();
  // Runs after the controls exist and before the signals are connected, so filling the list does
  // not call ListBoxClick for each change of row; FormCreate calls it once at the end.
  FormCreate();
  connect(ListBox, &QListWidget::currentRowChanged, this, &TFChSal::ListBoxClick);
  connect(f.ok, &QPushButton::clicked, this, &TFChSal::BtnOkClick);
}

void TFChSal::FormCreate() {
  FillMonths(CmbFromMonth, CmbToMonth, request_.fromMonth, request_.fromYear, request_.toMonth,
             request_.toYear);
  // A zero value leaves the field empty. The seniority percentage is not cut to two decimals, as
  // 0.6125 would then show as 0.61 and OK would store the shortened number.
  if (request_.value != 0)
    SetControlText(EditValue, request_.code == kSeniorityCode && !request_.codeIsStaffTag
                                  ? FormatNumberByType(ValueType::TEXT, request_.value)
                                  : FormatFixed(request_.value, 2));
  ListBox->clear();
  const int count = TableRecordCount(kTablePaymentKinds);
  for (int n = 0; n < count; ++n) {
    const std::uint32_t code = TableRecordIdAt(kTablePaymentKinds, n);
    const std::optional<PaymentKind> kind = GetPaymentKind(code);
    if (!kind || !OfferedForChange(*kind)) continue;
    std::string text = ShortName(code);
    // Deleted kinds are still offered, with a mark after the name.
    if (kind->deleted) text += " (изтрито)"_cp.c_str();
    AddItem(ListBox, text, code);
  }
  AddItem(ListBox, "Уговорено възнаграждение"_cp, kAgreedPayKey);
  AddItem(ListBox, "Осигурителна сума при друг работодател"_cp, kInsuredElsewhereKey);
  const int index = FindItemObject(ListBox, RequestKey(request_));
  // A request that names nothing, or an item not in the list, falls back to the first row.
  ListBox->setCurrentRow(index >= 0 ? index : 0);
  ListBoxClick();
}

void TFChSal::ListBoxClick() {
  const int index = ListBox->currentRow();
  if (index < 0) return;
  const auto code = std::uint32_t(ItemObject(ListBox, index) & 0xFFFF);
  const std::optional<PaymentKind> kind = GetPaymentKind(code);
  // Tested before the catalogue result, so the seniority caption does not depend on the lookup.
  if (code == kSeniorityCode)
    SetCaption(LblValue, "Нов годишен %"_cp);
  else if (!kind)
    return;
  else if (kind->method >= 1 && kind->method <= 3)
    SetCaption(LblValue, "Нов процент"_cp);
  else if (kind->method == 5)
    SetCaption(LblValue, "Брой часове"_cp);
  else
    SetCaption(LblValue, "Нова сума"_cp);
}

void TFChSal::BtnOkClick() {
  int fromMonth = 0, fromYear = 0, toMonth = 0, toYear = 0;
  if (!ChosenPeriod(this, CmbFromMonth, CmbToMonth, fromMonth, fromYear, toMonth, toYear)) return;
  // One amount is entered for the whole period, so it cannot cover months in both currencies:
  // December 2025 to January 2026 is refused, while two months on the same side of the change
  // pass.
  if (IsEuroPeriod(fromMonth, fromYear) != IsEuroPeriod(toMonth, toYear))
    return ErrorBox(this, "Забранено е смесването на левов и евров период."_cp, CmbToMonth);
  const int index = ListBox->currentRow();
  if (index < 0) return ErrorBox(this, "Моля, изберете начисление."_cp, ListBox);
  const std::int64_t key = ItemObject(ListBox, index);
  // Splits the key again: 65536355 gives low 355 and high 1000, while a plain payment code such as
  // 10000 gives high 0.
  const auto low = std::uint16_t(key & 0xFFFF);
  const auto high = int(key >> 16);
  std::string text;
  // Seniority is checked as a number with up to four decimals, the rest as currency. An empty
  // field is accepted and becomes 0.
  if (!CheckEditValue(text, EditValue, ControlText(LblValue),
                      low == kSeniorityCode && high == 0 ? ValueType::FLOAT4 : ValueType::CURRENCY,
                      false))
    return;
  // Works on a copy, so the early return below cannot leave the caller's request half filled.
  CorrectionRequest r = request_;
  if (high == kSalDataTableKey) {
    r.code = 0;
    r.tag = FieldTag(std::int16_t(low));
    r.codeIsStaffTag = false;
  } else if (high == kStaffTableKey) {
    r.code = low;
    r.tag = kNoField;
    r.codeIsStaffTag = true;
  } else {
    // The kind is looked up again at the moment of OK; if it is no longer found, the dialog stays
    // open and nothing is written.
    if (!GetPaymentKind(std::uint32_t(key))) return;
    r.code = std::uint16_t(key);
    r.tag = kNoField;
    r.codeIsStaffTag = false;
  }
  r.fromMonth = fromMonth;
  r.fromYear = fromYear;
  r.toMonth = toMonth;
  r.toYear = toYear;
  r.value = TextToNumber(text);
  // The request is written in one step just before closing, after the last check.
  request_ = r;
  accept();
}

// ---- TFChangePercent -----------------------------------------------------------

TFChangePercent::TFChangePercent(QWidget* owner, PercentRequest& request, bool employer)
    : FormBase(owner, "FChangePercent",
               employer ? " Промяна на процент (работодател)"_cp.view()
                        : " Промяна на процент (служител)"_cp.view()),
      request_(request),
      employer_(employer) {
  const Frame f = BuildFrame(this, "Нова стойност"_cp);
  CmbFromMonth = f.from;
  CmbToMonth = f.to;
  LblValue = f.valueLabel;
  EditValue = f.value;
  auto* payment = new QHBoxLayout;
  payment->addWidget(MakeControl<QLabel>(this, "LblPayment", "Вноска"_cp));
  CmbPayment = MakeControl<QComboBox>(this, "CmbPayment");
  CmbPayment->setMinimumWidth(240);
  payment->addWidget(CmbPayment, 1);
  f.middle->addLayout(payment);
  FormCreate();
  connect(f.ok, &QPushButton::clicked, this, &TFChangePercent::BtnOkClick);
}

void TFChangePercent::FormCreate() {
  FillMonths(CmbFromMonth, CmbToMonth, request_.fromMonth, request_.fromYear, request_.toMonth,
             request_.toYear);
  if (request_.value != 0) SetControlText(EditValue, FormatFixed(request_.value, 2));
  CmbPayment->clear();
  if (employer_) {
    // The employer's keys are tags from the fixed table, so the catalogue is not asked about them.
    for (const EmployerPercent& p : kEmployerPercents) AddItem(CmbPayment, p.name, p.tag);
  } else {
    for (const std::uint32_t code : kEmployeePercentCodes)
      if (GetPaymentKind(code)) AddItem(CmbPayment, ShortName(code), code);
  }
  // Unlike the accrual list there is no fallback to the first item: a code that is not listed
  // leaves the combo without a choice.
  CmbPayment->setCurrentIndex(FindItemObject(CmbPayment, request_.code));
}

void TFChangePercent::BtnOkClick() {
  int fromMonth = 0, fromYear = 0, toMonth = 0, toYear = 0;
  if (!ChosenPeriod(this, CmbFromMonth, CmbToMonth, fromMonth, fromYear, toMonth, toYear)) return;
  const int index = CmbPayment->currentIndex();
  auto code = index >= 0 ? std::uint32_t(ItemObject(CmbPayment, index)) : 0u;
  // An employee code missing from the catalogue by now counts as no choice. Employer tags skip the
  // test because they are not payment codes.
  if (!employer_ && code != 0 && !GetPaymentKind(code)) code = 0;
  if (code == 0) return ErrorBox(this, "Моля, изберете вноска."_cp, CmbPayment);
  std::string text;
  if (!CheckEditValue(text, EditValue, ControlText(LblValue), ValueType::FLOAT3, false)) return;
  const double value = TextToNumber(text);
  // Only the percentage dialog refuses negative values itself; zero is accepted.
  if (value < 0) return ErrorBox(this, "Стойността не може да бъде отрицателна."_cp, EditValue);
  request_.code = std::uint16_t(code);
  request_.fromMonth = fromMonth;
  request_.fromYear = fromYear;
  request_.toMonth = toMonth;
  request_.toYear = toYear;
  request_.value = value;
  accept();
}

bool ChangeAccrual(QWidget* owner, CorrectionRequest& request) {
  TFChSal form(owner, request);
  // The change goes into the stored payslips of the months.
  const RecordEditorScope writesOnOk;
  return form.ShowModal() == QDialog::Accepted;
}

bool ChangePercent(QWidget* owner, PercentRequest& request, bool employer) {
  TFChangePercent form(owner, request, employer);
  // Declared after the form, so it is in force while the dialog runs and ends before the form is
  // destroyed.
  const RecordEditorScope writesOnOk;
  return form.ShowModal() == QDialog::Accepted;
}

// Has to run before the corrections screen asks for either dialog. A second call sets the same two
// functions again.
void InstallCorrectionDialogs() {
  CorrectionDialogs& dialogs = InstalledCorrectionDialogs();
  dialogs.changeAccrual = ChangeAccrual;
  dialogs.changePercent = ChangePercent;
}
