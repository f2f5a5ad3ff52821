/*
 * Builds the dialogs that edit an accrual, an absence or a deduction, and the small one that asks
 * which of the three a new item is. An editing dialog creates its controls in the constructor,
 * then FormCreate loads the record into them and locks what the item's code and number forbid, and
 * only then is the shown state noted. On OK the controls are written back through StoreControls,
 * which works on whatever record record_ refers to at that moment. Disabling a combo is more than
 * looks: some are skipped on saving when disabled, which keeps stored values the list cannot
 * express.
 */
#include "payroll/entry/payment_item_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

#include "payroll/engine/money.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/entry/payment_item_fields.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/table_registry.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"

namespace {

constexpr std::size_t kMaxName = 255;
constexpr int kCodeLength = 6;
constexpr std::uint32_t kSalaryCode = 10000;
constexpr std::uint32_t kSeniorityCode = 10005;
// The dynamic property under which AddField leaves a control's label and Lock finds it again.
const char kLabelProperty[] = "fieldLabel";

// Looks the row up by the sum's number, since the numbers skip 6 and rows do not follow them: sum
// 7 stands in row 5. Gives null for a sum the list does not offer, such as 11 for an absence.
QListWidgetItem* SumItem(QListWidget* list, int sum) {
  const int row = FindItemObject(list, sum);
  return row < 0 ? nullptr : list->item(row);
}

// Accepts null, so callers need not ask whether the sum is offered. Only the enabled flag goes; a
// check mark stays and CheckedSums still counts it.
void DisableItem(QListWidgetItem* item) {
  if (item) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
}

void EnableItem(QListWidgetItem* item) {
  if (item) item->setFlags(item->flags() | Qt::ItemIsEnabled);
}

}  // namespace

// ---- what the three dialogs share ------------------------------------------------

PaymentItemForm::PaymentItemForm(QWidget* owner, std::string_view name,
                                 std::string_view caption1251, RecordSpan record)
    : FormBase(owner, name, caption1251), record_(record) {
  // The dialogs cast layout() to QBoxLayout to append their buttons, so the top layout must remain
  // a box. The grid goes in first, which keeps the buttons below the fields.
  auto* layout = new QVBoxLayout(this);
  LblId = MakeControl<QLabel>(this, "LblId");
  LblId->setEnabled(false);
  LblId->hide();
  fields_ = new QGridLayout;
  layout->addLayout(fields_);
}

// Adds one row of label and control and ties the two together twice: as buddies for keyboard
// access, and through the property so that Lock can grey both.
template <class W>
W* PaymentItemForm::AddField(std::string_view name, std::string_view labelName,
                             std::string_view caption1251) {
  auto* label = MakeControl<QLabel>(this, labelName, caption1251);
  W* control = MakeControl<W>(this, name);
  control->setProperty(kLabelProperty, QVariant::fromValue(static_cast<QObject*>(label)));
  label->setBuddy(control);
  // Read once, before the label goes in: adding the label makes the grid grow, and a second
  // rowCount() would put the control one row lower.
  const int row = fields_->rowCount();
  fields_->addWidget(label, row, 0);
  fields_->addWidget(control, row, 1);
  return control;
}

void PaymentItemForm::AddNames() {
  EName = AddField<QLineEdit>("EName", "LName", "Пълно име"_cp);
  EShortName = AddField<QLineEdit>("EShortName", "LShortName", "Късо име"_cp);
  EName->setMaxLength(kMaxName);
  EShortName->setMaxLength(kMaxName);
}

void PaymentItemForm::AddSums(std::string_view caption1251) {
  CLBSum = AddField<QListWidget>("CLBSum", "LSum", caption1251);
}

// The argument limits the drop-down list only. The combo is editable and SaveIncomeCode checks
// against kLastReportCode, so the absence dialog lists 104 to 109 but also takes a typed 110 or
// 111.
void PaymentItemForm::AddIncomeCode(int lastListedCode) {
  ChkNoTaxes =
      MakeControl<QCheckBox>(this, "ChkNoTaxes", " Необлагаемо (за справката по чл. 73, ал. 6)"_cp);
  LblCode =
      MakeControl<QLabel>(this, "LblCode", "Код на вида доход за справката по чл. 73, ал. 6"_cp);
  CmbCode = MakeControl<QComboBox>(this, "CmbCode");
  CmbCode->setEditable(true);
  CmbCode->setInsertPolicy(QComboBox::NoInsert);
  CmbCode->lineEdit()->setMaxLength(kCodeLength);
  for (int code = kFirstReportCode; code <= lastListedCode; ++code)
    AddItem(CmbCode, StrPrintf("%d", code), code);
  // Qt makes the first item added to an empty combo the current one. Clearing the choice and the
  // text keeps 104 from looking like a code the user picked.
  CmbCode->setCurrentIndex(-1);
  CmbCode->setEditText(QString());
  const int row = fields_->rowCount();
  fields_->addWidget(ChkNoTaxes, row, 0, 1, 2);
  fields_->addWidget(LblCode, row + 1, 0);
  fields_->addWidget(CmbCode, row + 1, 1);
  connect(ChkNoTaxes, &QCheckBox::toggled, this, [this] { ChkNoTaxesClick(); });
}

// A control without the label property is simply disabled. For the calculation type of accruals
// and deductions and the declaration group of absences, the disabled state also tells
// StoreControls to leave the stored field alone.
void PaymentItemForm::Lock(QWidget* control) {
  control->setEnabled(false);
  if (auto* label = qobject_cast<QWidget*>(control->property(kLabelProperty).value<QObject*>()))
    label->setEnabled(false);
}

void PaymentItemForm::LoadNames() {
  SetControlText(EName, GetFieldText(record_, kKindFieldFullName));
  SetControlText(EShortName, GetFieldText(record_, kKindFieldShortName));
}

void PaymentItemForm::LoadCalcType(QComboBox* combo, const ComboListEntry* list) {
  FillComboFromList(combo, list, TextToInt(GetFieldText(record_, kKindFieldMethod)));
}

// Call this after the list is filled, because it relabels row 0. The row keeps its number behind
// the new text; what saves the "-" in the record is the lock, through calcTypeEnabled.
void PaymentItemForm::ShowAutomaticCalcType(QComboBox* combo) {
  if (GetFieldText(record_, kKindFieldMethod) != "-") return;
  combo->setItemText(0, FromCp1251("Пресмята се автоматично"_cp));
  combo->setCurrentIndex(0);
  Lock(combo);
}

void PaymentItemForm::FillSums(bool withOvertimeBase) {
  for (const ParticipationSum& sum : ParticipationSums(withOvertimeBase)) {
    AddItem(CLBSum, sum.name, sum.number);
    QListWidgetItem* item = CLBSum->item(CLBSum->count() - 1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Qt draws a check box only for an item that has a check state, so the unchecked state must be
    // set explicitly besides the flag.
    item->setCheckState(Qt::Unchecked);
  }
}

// Only adds check marks, so it relies on FillSums having just left the rows unchecked. A stored
// sum that has no row is passed over and is then missing from CheckedSums as well.
void PaymentItemForm::LoadSums() {
  for (int sum : ReadParticipation(record_))
    if (QListWidgetItem* item = SumItem(CLBSum, sum)) item->setCheckState(Qt::Checked);
}

void PaymentItemForm::LoadIncomeCode() {
  if (const int code = ReadReportCode(record_); code != 0) {
    ChkNoTaxes->setChecked(true);
    SetControlText(CmbCode, StrPrintf("%d", code));
  }
  // Called directly because setting the box sends no signal when its state does not change:
  // without a stored code the box stays clear and the code combo would remain enabled.
  ChkNoTaxesClick();
}

// Clearing the box greys the code but does not erase its text, so ticking it again brings the code
// back. The greyed text is not read on saving, where the rule looks at the box.
void PaymentItemForm::ChkNoTaxesClick() {
  const bool on = ChkNoTaxes->isChecked();
  LblCode->setEnabled(on);
  CmbCode->setEnabled(on);
}

// Reads the rows from top to bottom and includes disabled ones, so sums fixed by the program are
// stored along with the user's. Checked rows for 1 and 4 give {1, 4}, stored as "1001".
std::vector<int> PaymentItemForm::CheckedSums() const {
  std::vector<int> sums;
  for (int row = 0; row < CLBSum->count(); ++row)
    if (CLBSum->item(row)->checkState() == Qt::Checked)
      sums.push_back(int(ItemObject(CLBSum, row)));
  return sums;
}

bool PaymentItemForm::IsSumChecked(int sum) const {
  const QListWidgetItem* item = SumItem(CLBSum, sum);
  return item && item->checkState() == Qt::Checked;
}

// The returned function lends the form another record: record_ points to the work record while
// StoreControls runs and is put back whether or not that succeeded. Everything StoreControls calls
// must therefore go through record_. The function holds this form's pointer and must not outlive
// it.
ShownRecordWork::Store PaymentItemForm::ControlsStore() {
  return [this](RecordSpan work) {
    const RecordSpan record = std::exchange(record_, work);
    const bool stored = StoreControls();
    record_ = record;
    return stored;
  };
}

// Belongs at the end of a dialog's own constructor, when the controls already show the loaded
// values and StoreControls of that dialog can be reached. A record whose code is not in the
// payment kinds table is not noted.
void PaymentItemForm::NoteShownControls() {
  if (HasRecord() && TableIndexOfId(kTablePaymentKinds, Code()) >= 0)
    shown_.Note(this, record_, ControlsStore());
}

void PaymentItemForm::StoreAndClose() { shown_.StoreAndClose(*this, record_, ControlsStore()); }

// Settles field 23 from the box, the taxable sum and the typed code as they stand in the controls,
// not in the record. Code 11000 ticked as non-taxed and checked in sum 2 is a conflict; without
// sum 2 a typed 108 is stored. False means a stopped check or a full record, and the message has
// been shown here, so callers add none.
bool PaymentItemForm::SaveIncomeCode() {
  int code = 0;
  switch (GetReportCodeRule(Code(), ChkNoTaxes->isChecked(), IsSumChecked(kTaxableSum))) {
    case ReportCodeRule::EmployerPaidSick:
      code = kEmployerPaidSickReportCode;
      break;
    case ReportCodeRule::NotNonTaxed:
      break;
    case ReportCodeRule::Conflict:
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr,
                       "Перото не може да участва в общата облагаема"_cp,
                       "сума и едновременно с това да е необлагаемо."_cp);
      // If the failed check does not stop the save, code is still 0 and the income code is removed
      // from the record.
      if (FailedCheckStops()) return false;
      break;
    case ReportCodeRule::Typed:
      if (!CheckIntegerInRange(CmbCode, code, "Код по чл.73"_cp, true, kFirstReportCode,
                               kLastReportCode) &&
          FailedCheckStops())
        return false;
      break;
  }
  if (StoreReportCode(record_, code)) return true;
  ShowRecordFull(this);
  return false;
}

// ---- accruals ----------------------------------------------------------------------

TFDeficit::TFDeficit(QWidget* owner, RecordSpan record)
    : PaymentItemForm(owner, "FDeficit", " Начисление"_cp, record) {
  AddNames();
  CBCalcType = AddField<QComboBox>("CBCalcType", "LCalcType", "Начин на пресмятане"_cp);
  CBWorkOffDays = AddField<QComboBox>("CBWorkOffDays", "LWorkOffDays", "Изплаща се за"_cp);
  // The row and the number behind each item must agree: loading sets the row from ReadPaidForDays,
  // while saving reads the number.
  AddItem(CBWorkOffDays, "Всички работни дни"_cp, 0);
  AddItem(CBWorkOffDays, "Само за отработените дни"_cp, 1);
  AddItem(CBWorkOffDays, "За отработените дни и дните в платен отпуск"_cp, 2);
  CBFRZ = AddField<QComboBox>("CBFRZ", "LFRZ", "Тип"_cp);
  // Here the row itself is the stored value, both on loading and on saving, so the order of the
  // three items must not change.
  AddItem(CBFRZ, "-", 0);
  AddItem(CBFRZ, "ФРЗ"_cp, 1);
  AddItem(CBFRZ, "СБКО"_cp, 2);
  CBFinishMonth =
      AddField<QComboBox>("CBFinishMonth", "LFinishMonth", "При приключване на месеца"_cp);
  // Row 0 means kept at close, both where FormCreate sets it and where StoreControls reads it.
  AddItem(CBFinishMonth, "Запазва се за следващия месец"_cp, 0);
  AddItem(CBFinishMonth, "Не се запазва"_cp, 1);
  AddIncomeCode(kLastReportCode);
  AddSums("Участие в суми"_cp);
  QPushButton* ok = AddOkCancelButtons(*this, static_cast<QBoxLayout*>(layout()), "BtnOk");
  connect(ok, &QPushButton::clicked, this, &TFDeficit::BBSaveClick);
  FormCreate();
  NoteShownControls();
  // Connected after FormCreate, since filling the combo there would fire the signal before the
  // sums are loaded. FormCreate calls the handler once itself at the end.
  connect(CBCalcType, &QComboBox::currentIndexChanged, this, &TFDeficit::CBCalcTypeChange);
}

void TFDeficit::FormCreate() {
  FillSums(true);
  // The user cannot change this sum, but a mark loaded from the record remains and is stored
  // again.
  DisableItem(SumItem(CLBSum, kSocialExpenseSum));
  if (!HasRecord()) return;
  const std::uint32_t code = Code();
  LoadNames();
  LoadCalcType(CBCalcType, kAccrualCalcTypes);
  // FillComboFromList has already chosen a row before this item exists, so the choice is repeated
  // after adding it; otherwise a stored "5" would not be shown.
  if (code == kHourlyRateCode) {
    AddItem(CBCalcType, "Часова ставка"_cp, kHourlyRateCalcType);
    CBCalcType->setCurrentIndex(
        FindItemObject(CBCalcType, TextToInt(GetFieldText(record_, kKindFieldMethod))));
  }
  ShowAutomaticCalcType(CBCalcType);
  CBFRZ->setCurrentIndex(ReadFundType(record_));
  CBWorkOffDays->setCurrentIndex(ReadPaidForDays(record_));
  LoadIncomeCode();
  LoadSums();
  // The salary has the overtime sum fixed as checked, whatever the record says, so this has to
  // follow LoadSums. It takes the last row, which relies on sum 11 closing the list.
  if (code == kSalaryCode) {
    QListWidgetItem* last = CLBSum->item(CLBSum->count() - 1);
    last->setCheckState(Qt::Checked);
    DisableItem(last);
  }
  CBFinishMonth->setCurrentIndex(IsYesField(record_, kKindFieldKeptAtClose) ? 0 : 1);

  // Locks come after loading and do not alter the values shown. The short name is not among them
  // and stays free for every item.
  const AccrualLocks locks =
      GetAccrualLocks(code, TextToInt(GetFieldText(record_, kKindFieldNumber)));
  if (locks.fullName) Lock(EName);
  if (locks.calcType) Lock(CBCalcType);
  if (locks.paidFor) Lock(CBWorkOffDays);
  if (locks.keptAtClose) Lock(CBFinishMonth);
  if (locks.fundType) Lock(CBFRZ);
  if (locks.sums) Lock(CLBSum);
  // Stops one short of the last row: of ten sums, rows 0 to 8 are disabled and row 9 stays free.
  // CBCalcTypeChange leaves the seniority code alone, so nothing disables that row afterwards.
  if (locks.sumsButLast)
    for (int row = 0; row + 1 < CLBSum->count(); ++row) DisableItem(CLBSum->item(row));
  CBCalcTypeChange();
}

void TFDeficit::CBCalcTypeChange() {
  const std::uint32_t code = Code();
  if (code == kSalaryCode || code == kSeniorityCode) return;
  QListWidgetItem* last = SumItem(CLBSum, kOvertimeBaseSum);
  if (!last) return;
  if (OffersOvertimeBase(code, int(ComboSelectedObject(CBCalcType)))) {
    EnableItem(last);
  } else {
    // The mark has to go as well as the enabled flag, because CheckedSums counts disabled rows.
    // Returning to a type that offers the sum enables the row but does not restore the mark.
    last->setCheckState(Qt::Unchecked);
    DisableItem(last);
  }
}

void TFDeficit::BBSaveClick() { StoreAndClose(); }

bool TFDeficit::StoreControls() {
  AccrualChoice choice;
  choice.fullName = ControlText(EName);
  choice.shortName = ControlText(EShortName);
  // A locked type is not written back, which keeps a stored "-" that the list has no number for.
  choice.calcTypeEnabled = CBCalcType->isEnabled();
  choice.calcType = ComboSelectedObject(CBCalcType);
  choice.paidFor = int(ComboSelectedObject(CBWorkOffDays));
  choice.fundType = CBFRZ->currentIndex();
  choice.keptAtClose = CBFinishMonth->currentIndex() == 0;
  choice.sums = CheckedSums();
  if (!StoreAccrualFields(record_, choice)) {
    ShowRecordFull(this);
    return false;
  }
  // Comes after the other fields are written, so a refusal here leaves them already changed in the
  // record that record_ refers to at the time.
  return SaveIncomeCode();
}

// ---- absences ----------------------------------------------------------------------

TFAbsence::TFAbsence(QWidget* owner, RecordSpan record)
    : PaymentItemForm(owner, "FAbsence", " Отсъствие"_cp, record) {
  AddNames();
  CBCalcType = AddField<QComboBox>("CBCalcType", "LCalcType", "Начин на пресмятане"_cp);
  CBTraining = AddField<QComboBox>("CBTraining", "LTraining", "За трудов стаж"_cp);
  AddItem(CBTraining, "Зачита се"_cp, 0);
  AddItem(CBTraining, "Не се зачита"_cp, 1);
  CBFRZ = AddField<QComboBox>("CBFRZ", "LFRZ", "Тип"_cp);
  AddItem(CBFRZ, "-", 0);
  AddItem(CBFRZ, "ФРЗ"_cp, 1);
  CBNoiDecl = AddField<QComboBox>("CBNoiDecl", "LNoiDecl", "В Декларация No 1 за НАП"_cp);
  AddIncomeCode(109);
  AddSums("Участие в суми"_cp);
  QPushButton* ok = AddOkCancelButtons(*this, static_cast<QBoxLayout*>(layout()), "BtnSave");
  connect(ok, &QPushButton::clicked, this, &TFAbsence::BtnSaveClick);
  FormCreate();
  NoteShownControls();
}

void TFAbsence::FormCreate() {
  // Without the overtime sum the list ends at 10, and a stored '1' at position 11 finds no row to
  // mark.
  FillSums(false);
  if (!HasRecord()) return;
  const std::uint32_t code = Code();
  LoadNames();
  CBTraining->setCurrentIndex(IsYesField(record_, kKindFieldCountsForService) ? 0 : 1);
  CBFRZ->setCurrentIndex(ReadFundType(record_));
  LoadCalcType(CBCalcType, kAbsenceCalcTypes);
  const std::string dayGroup = GetFieldText(record_, kKindFieldDayCategory);
  FillComboFromList(CBNoiDecl, kDeclarationDayGroups, TextToInt(dayGroup));
  // A "-" has no entry in the list, so one is put in front with the number 0. The lock makes
  // StoreControls pass dayGroupEnabled as false, and the "-" stays in the record.
  if (dayGroup == "-") {
    InsertItem(CBNoiDecl, 0, "Не се включва"_cp, 0);
    CBNoiDecl->setCurrentIndex(0);
    Lock(CBNoiDecl);
  }
  LoadIncomeCode();
  LoadSums();
  const std::string number = GetFieldText(record_, kKindFieldNumber);
  // A record without an item number skips both the locks and the employer-paid entry below.
  if (number.empty()) return;
  // Leaves the short name and the income code controls free even for a locked absence.
  if (IsAbsenceLocked(code, number)) {
    for (QWidget* control : {static_cast<QWidget*>(EName), static_cast<QWidget*>(CBCalcType),
                             static_cast<QWidget*>(CBTraining), static_cast<QWidget*>(CBNoiDecl),
                             static_cast<QWidget*>(CLBSum), static_cast<QWidget*>(CBFRZ)})
      Lock(control);
  }
  // Separate from the locks above, because such a code can be free otherwise: 12130 with number
  // 2130 is not locked, yet its declaration group is fixed. The added entry only shows this; its
  // number 0 is not stored, as the combo is disabled.
  if (IsEmployerPaidSickKind(code)) {
    AddItem(CBNoiDecl, "16.A Дни във ВН платени от работодателя"_cp, 0);
    CBNoiDecl->setCurrentIndex(CBNoiDecl->count() - 1);
    Lock(CBNoiDecl);
  }
}

void TFAbsence::BtnSaveClick() { StoreAndClose(); }

bool TFAbsence::StoreControls() {
  AbsenceChoice choice;
  choice.fullName = ControlText(EName);
  choice.shortName = ControlText(EShortName);
  // There is no enabled flag for the type here, unlike in the other two dialogs, so the type shown
  // is passed on even when the combo is locked.
  choice.calcType = ComboSelectedObject(CBCalcType);
  choice.dayGroupEnabled = CBNoiDecl->isEnabled();
  choice.dayGroup = ComboSelectedObject(CBNoiDecl);
  choice.countsForService = CBTraining->currentIndex() == 0;
  choice.fundType = CBFRZ->currentIndex();
  choice.sums = CheckedSums();
  if (!StoreAbsenceFields(record_, choice)) {
    ShowRecordFull(this);
    return false;
  }
  if (!SaveIncomeCode()) return false;
  // The participation string is written last, after the income code. SaveIncomeCode can run before
  // it because it takes the taxable sum from the list and not from the record.
  if (!StoreParticipation(record_, choice.sums)) {
    ShowRecordFull(this);
    return false;
  }
  return true;
}

// ---- deductions --------------------------------------------------------------------

TFStoppage::TFStoppage(QWidget* owner, RecordSpan record)
    : PaymentItemForm(owner, "FStoppage", " Удръжка"_cp, record) {
  // This dialog creates neither the sums list nor the income code controls, so the shared methods
  // that use them must not be called from it.
  AddNames();
  CBCalcType = AddField<QComboBox>("CBCalcType", "LCalcType", "Начин на пресмятане"_cp);
  CBReduce = AddField<QComboBox>("CBReduce", "LReduce", "Редукция на облагаемата сума"_cp);
  CBFinishMonth =
      AddField<QComboBox>("CBFinishMonth", "LFinishMonth", "При приключване на месеца"_cp);
  AddItem(CBFinishMonth, "Запазва се"_cp, 0);
  AddItem(CBFinishMonth, "Не се запазва"_cp, 1);
  QPushButton* ok = AddOkCancelButtons(*this, static_cast<QBoxLayout*>(layout()), "BtnOk");
  connect(ok, &QPushButton::clicked, this, &TFStoppage::BtnOkClick);
  FormCreate();
  NoteShownControls();
}

void TFStoppage::FormCreate() {
  if (!HasRecord()) return;
  LoadNames();
  LoadCalcType(CBCalcType, kDeductionCalcTypes);
  // Runs before the general lock so that an automatic type is locked even on a deduction the user
  // may otherwise edit.
  ShowAutomaticCalcType(CBCalcType);
  FillComboFromList(CBReduce, kTaxReductions,
                    TextToInt(GetFieldText(record_, kKindFieldTaxReduction)));
  CBFinishMonth->setCurrentIndex(IsYesField(record_, kKindFieldKeptAtClose) ? 0 : 1);
  if (IsDeductionEditable(Code())) return;
  for (QWidget* control : {static_cast<QWidget*>(EName), static_cast<QWidget*>(CBCalcType),
                           static_cast<QWidget*>(CBReduce), static_cast<QWidget*>(CBFinishMonth)})
    Lock(control);
}

void TFStoppage::BtnOkClick() { StoreAndClose(); }

bool TFStoppage::StoreControls() {
  DeductionChoice choice;
  choice.fullName = ControlText(EName);
  choice.shortName = ControlText(EShortName);
  // As for accruals, a disabled type leaves the stored method untouched, be it "-" or the number
  // of a locked deduction.
  choice.calcTypeEnabled = CBCalcType->isEnabled();
  choice.calcType = ComboSelectedObject(CBCalcType);
  choice.reduction = ComboSelectedObject(CBReduce);
  choice.keptAtClose = CBFinishMonth->currentIndex() == 0;
  if (!StoreDeductionFields(record_, choice)) {
    ShowRecordFull(this);
    return false;
  }
  return true;
}

// ---- the class of a new item -------------------------------------------------------

TFPaynentType::TFPaynentType(QWidget* owner) : FormBase(owner, "FPaynentType", "Ново перо"_cp) {
  auto* group = MakeControl<QGroupBox>(this, "GBType");
  // The buttons share the group box as parent, which makes them exclude one another. One is
  // checked from the start, so OK always finds a choice.
  RBAccrual = MakeControl<QRadioButton>(group, "RBAccrual", "Ново начисление"_cp);
  RBAbsence = MakeControl<QRadioButton>(group, "RBAbsence", "Ново отсъствие"_cp);
  RBDeduction = MakeControl<QRadioButton>(group, "RBDeduction", "Нова удръжка"_cp);
  RBAccrual->setChecked(true);
  auto* choices = new QVBoxLayout(group);
  choices->addWidget(RBAccrual);
  choices->addWidget(RBAbsence);
  choices->addWidget(RBDeduction);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  QPushButton* ok = AddOkCancelButtons(*this, layout, "BtnOk");
  connect(ok, &QPushButton::clicked, this, &TFPaynentType::BtnOkClick);
}

// The class is taken only on OK; after a cancel paymentClass_ holds what it held before, so the
// caller should look at the dialog's result first.
void TFPaynentType::BtnOkClick() {
  paymentClass_ = RBAbsence->isChecked()     ? kKindAbsence
                  : RBDeduction->isChecked() ? kKindDeduction
                                             : kKindAccrual;
  accept();
}
