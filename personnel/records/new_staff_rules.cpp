// TFNewStaff while the user works in it: the checks of an edit being left,
// the live length-of-service bonus, the basis and its term, the activity
// boxes, the profession buttons and the copy buttons.  None of them writes
// a record buffer; OK does that.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "payroll/engine/seniority_bonus.h"
#include "personnel/records/new_staff.h"
#include "personnel/records/new_staff_terms.h"
#include "personnel/records/professions.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/employee_records.h"
#include "shared/records/table_registry.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace personnel {

namespace {

enum class Exit {
  Date,          // a date
  Duration,      // years, months, days; a valid one recomputes its bonus set
  Service,       // the same, without a bonus
  Term,          // "безсрочен" or a date
  ContractTerm,  // the same, only while the basis shows another item than its first
  Amount,        // shown with two decimals
};

// The rows are matched to an edit by its object name. ControlExit puts name into its message; the
// Amount rows leave it empty because that kind shows none. bonusSet is an index into kBonusSets,
// and -1 means that leaving the edit recomputes no bonus.
struct ExitRule {
  const char* control;
  Exit kind;
  std::string_view name;
  const char* copyTo = nullptr;  // a date copied into this edit while it is empty
  int bonusSet = -1;
};

// An edit without a row here is left unchecked until OK. That holds for EEmpCntrPeriod,
// EEmployeeSalary, EYearPercent and ESalary, whose texts are tested by CheckPeriodText and
// AmountText during the save. CheckDateEdit relies on the Date rows for its message and for
// showing the normalised date.
const ExitRule kExitRules[] = {
    {"EContractDate", Exit::Date, "Дата на сключване"_cp, "EFromDate"},
    {"EFromDate", Exit::Date, "В сила от дата"_cp},
    {"EToDate", Exit::Date, "Дата на прекратяване"_cp},
    {"EExContractDate", Exit::Date, "Дата на сключване"_cp, "EExFromDate"},
    {"EExFromDate", Exit::Date, "В сила от дата"_cp},
    {"EBirthDate", Exit::Date, "Дата на раждане (чужденец)"_cp},
    {"EEmpFromDate", Exit::Date, "В сила от дата"_cp},
    {"EEmpToDate", Exit::Date, "Дата на прекратяване"_cp},
    {"EExperience", Exit::Duration, "Трудов стаж"_cp, nullptr, 0},
    {"EExExperience", Exit::Duration, "Трудов стаж"_cp, nullptr, 1},
    {"EExExperience2", Exit::Duration, "Трудов стаж"_cp, nullptr, 2},
    {"ESpecialityExperience", Exit::Service, "Стаж по спец."_cp},
    {"EditTraining2", Exit::Service, "Стаж по спец."_cp},
    {"EExSpecialityExperience", Exit::Service, "Стаж по спец."_cp},
    {"EExSpecialityExperience2", Exit::Service, "Стаж по спец."_cp},
    {"EditNewTraining1", Exit::Service, "Стаж по спец."_cp},
    {"EditNewTraining2", Exit::Service, "Стаж по спец."_cp},
    {"EContractPeriod", Exit::ContractTerm, "Срок на договора"_cp},
    {"EExContractPeriod", Exit::Term, "Срок на договора"_cp},
    {"EExContractPeriod2", Exit::Term, "Срок на договора"_cp},
    {"EExSalary", Exit::Amount, {}},
    {"EExSalary2", Exit::Amount, {}},
    {"EExYearPercent", Exit::Amount, {}},
    {"EExYearPercent2", Exit::Amount, {}},
};

// The controls of one bonus set.
struct BonusSet {
  // All five are object names looked up with C(). The first three are edits, firstYear is a combo
  // box whose item object is the minimum number of years, and result receives the computed amount.
  const char* service;
  const char* percent;
  const char* salary;
  const char* firstYear;
  const char* result;
};
// The position of a row is the set number used by bonusSet in kExitRules and by the loop in
// ConnectFieldRules, so a moved or added row has to be followed in both places.
constexpr BonusSet kBonusSets[] = {
    {"EExperience", "EYearPercent", "EEmployeeSalary", "CBFirstYear", "EWorkSum"},
    {"EExExperience", "EExYearPercent", "EExSalary", "CBExFirstYear", "EExWorkSum"},
    {"EExExperience2", "EExYearPercent2", "EExSalary2", "CBExFirstYear2", "EExWorkSum2"},
};

// Contract bases of open-ended contracts; the term of the one basis of
// them that names a term stays open to edits.
bool IsOpenEndedBasis(std::int64_t id) {
  // An id of 0, which BasisChange passes when no item is chosen, is not open-ended, so an empty
  // basis leaves the term as an editable date.
  return id == 1 || (id >= 8 && id <= 13);
}
constexpr std::int64_t kOpenEndedBasisWithTerm = 12;

// Text that is no number counts as 0. The bonus is recomputed at each keystroke, so half-typed
// input must give a value and not a message.
double NumberOrZero(std::string text) {
  TrimSpaces(text);
  return ParseDouble(text).value_or(0);
}

// Works on its own copy, so the caller's text keeps its case and spacing. Capitals and doubled
// spaces in the typed words therefore still count as the open-ended term.
bool IsOpenEndedTerm(std::string text) {
  TrimSpaces(text);
  CollapseSpaces(text);
  LowerCaseText(text);
  return text == OpenEndedTermText();
}

// A copy of a combo box by item position; of an edit by its text.
void CopyControl(QWidget* from, QWidget* to) {
  // Position copying carries the right meaning only while both boxes list the same items in the
  // same order. A source at position 5 with a target of four items leaves the target without a
  // choice. setCurrentIndex does not emit activated, so rules tied to that signal do not run and
  // the callers do what follows from the new choice. A box paired with an edit falls through to
  // the text copy.
  auto* source = qobject_cast<QComboBox*>(from);
  auto* target = qobject_cast<QComboBox*>(to);
  if (source && target) {
    target->setCurrentIndex(source->currentIndex() < target->count() ? source->currentIndex() : -1);
    return;
  }
  SetControlText(to, ControlText(from));
}

}  // namespace

// Only shows the message; callers that want the user back in the control call FocusControlForInput
// after it. The checks in the save use it too.
void ShowInvalidData(QWidget* owner, std::string_view name) {
  std::string text(std::string_view("Невалидни данни за "_cp));
  text.append("'").append(name).append("'!");
  ShowMessageLines(owner, MB_OK, nullptr, text);
}

void TFNewStaff::ConnectFieldRules() {
  // The signal belongs to the whole application, so moves in other windows arrive here as well,
  // and a null widget stands for focus entering or leaving the application. The tests inside let
  // through only moves between two widgets of this card.
  focusWatch_ =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Only a move within the card leaves a control: the focus that goes to
        // a message box or another window comes back to it.
        if (old && now && isAncestorOf(old) && (now == this || isAncestorOf(now)))
          ControlExit(old, now);
      });
  // Every keystroke in the three edits recomputes the amount, while the combo box does so only on
  // a choice by the user. The lambdas take set by value because the loop variable is gone when
  // they run.
  for (int set = 0; set < 3; ++set) {
    const BonusSet& b = kBonusSets[set];
    for (const char* name : {b.service, b.percent, b.salary})
      connect(C<QLineEdit>(name), &QLineEdit::textChanged, this,
              [this, set] { UpdateSeniorityBonus(set); });
    connect(C<QComboBox>(b.firstYear), &QComboBox::activated, this,
            [this, set] { UpdateSeniorityBonus(set); });
  }
  // Set 0 also listens to its own result, so an amount typed over is replaced by the computed one.
  // This is why UpdateSeniorityBonus needs bonusBusy_: its own write to EWorkSum comes back
  // through this connection. The other two sets have no such connection.
  connect(C<QLineEdit>("EWorkSum"), &QLineEdit::textChanged, this,
          [this] { UpdateSeniorityBonus(0); });
  // activated fires for a choice by the user and not for setCurrentIndex, so filling the card or
  // copying a basis does not rewrite the term.
  for (const auto& [basis, term] : kTermOfBasis) {
    auto* box = C<QComboBox>(basis);
    connect(box, &QComboBox::activated, this, [this, box] { BasisChange(box); });
  }
  for (const char* name : {"CBEmpPosCode", "CBExPosCode", "CBExPosCode2"}) {
    auto* box = C<QComboBox>(name);
    connect(box, &QComboBox::activated, this, [this, box] { ActivityChange(box); });
  }
  connect(C<QComboBox>("CBPosCode"), &QComboBox::activated, this, &TFNewStaff::CBPosCodeChange);
  connect(C<QPushButton>("BtnNKPCode1"), &QPushButton::clicked, this,
          &TFNewStaff::BtnNKPCode1Click);
  connect(C<QPushButton>("BBUpdate"), &QPushButton::clicked, this, &TFNewStaff::BBUpdateClick);
  connect(C<QPushButton>("BBUpdateFromCommon"), &QPushButton::clicked, this,
          &TFNewStaff::BBUpdateFromCommonClick);
  connect(C<QPushButton>("BBUpdateAnnex"), &QPushButton::clicked, this,
          &TFNewStaff::BBUpdateAnnexClick);
}

// Runs on a focus move within the card, from BtnOkClick, and from CheckDateEdit with a null next.
// A failed check shows a message but neither moves the focus back nor clears the edit, so the
// wrong text can stay until the save tests it again.
void TFNewStaff::ControlExit(QWidget* left, QWidget* next) {
  if (!left || (next && next == C("BtnCancel"))) return;
  auto* edit = qobject_cast<QLineEdit*>(left);
  if (!edit) return;
  const std::string name = edit->objectName().toStdString();
  const ExitRule* rule = nullptr;
  for (const ExitRule& r : kExitRules)
    if (name == r.control) rule = &r;
  if (!rule) return;

  std::string text = ControlText(edit);
  // A blank amount stays blank here, though the save turns it into zero. Text that AmountText
  // refuses, such as letters or a value of 1e12, is replaced by the zero amount without a message.
  if (rule->kind == Exit::Amount) {
    TrimSpaces(text);
    if (text.empty()) return;
    SetControlText(edit, AmountText(text).value_or(FormatFixed(0, 2)));
    return;
  }
  // Position 0 is the first basis, for which the term is not tested. With no choice the index is
  // -1, which is not 0, so the term is tested then.
  if (rule->kind == Exit::ContractTerm && C<QComboBox>("CBContractReason")->currentIndex() == 0)
    return;
  bool valid = false;
  switch (rule->kind) {
    case Exit::Date:
      valid = ValidateByType(text, ValueType::DATE);
      break;
    case Exit::Duration:
    case Exit::Service:
      valid = ValidateByType(text, ValueType::YEARS);
      break;
    case Exit::Term:
    case Exit::ContractTerm:
      // The open-ended words are tried first, and the date validation runs only when they do not
      // match. ValidateByType can rewrite text, and the comparison after the switch shows the
      // rewritten form in the edit.
      valid = IsOpenEndedTerm(text) || ValidateByType(text, ValueType::DATE);
      break;
    case Exit::Amount:
      break;
  }
  if (!valid) {
    ShowInvalidData(this, rule->name);
    return;
  }
  if (text != ControlText(edit)) SetControlText(edit, text);
  // The first date entered fills an empty target and later ones do not overwrite it. Leaving
  // EContractDate with a date fills a blank EFromDate; correcting EContractDate afterwards leaves
  // EFromDate as it is.
  if (rule->copyTo && !text.empty()) {
    auto* target = C<QLineEdit>(rule->copyTo);
    if (target->text().isEmpty()) SetControlText(target, text);
  }
  if (rule->bonusSet >= 0) UpdateSeniorityBonus(rule->bonusSet);
}

// One flag guards all three sets. A call that arrives while a result is being written returns at
// once, which ends the loop that the textChanged connection of EWorkSum would otherwise start.
void TFNewStaff::UpdateSeniorityBonus(int set) {
  if (bonusBusy_) return;
  const BonusSet& b = kBonusSets[set];
  int years = 0, months = 0, days = 0;
  // Only whole years go into the bonus: 7 years and 11 months count as 7. A text that does not
  // parse counts as 0 years, and months and days are read but not used.
  if (!ParseDate(ValueType::YEARS, ControlText(C(b.service)), years, months, days)) years = 0;
  const double percent = NumberOrZero(ControlText(C(b.percent)));
  const double salary = NumberOrZero(ControlText(C(b.salary)));
  auto* firstYear = C<QComboBox>(b.firstYear);
  const int chosen = firstYear->currentIndex();
  // The item object holds the number of years itself, the same value the save stores as the
  // minimum. Without a choice the minimum is 0.
  const int minimum = chosen >= 0 ? int(ItemObject(firstYear, chosen)) : 0;
  bonusBusy_ = true;
  SetControlText(C(b.result), FormatFixed(SeniorityBonus(years, percent, salary, minimum), 2));
  bonusBusy_ = false;
}

void TFNewStaff::BasisChange(QComboBox* basis) {
  const char* termName = nullptr;
  for (const auto& [box, term] : kTermOfBasis)
    if (basis->objectName() == box) termName = term;
  if (!termName) return;
  auto* term = C<QLineEdit>(termName);
  const int index = basis->currentIndex();
  const std::int64_t id = index >= 0 ? ItemObject(basis, index) : 0;
  // Basis 9 writes the open-ended words and locks the edit. Basis 12 writes the same words but
  // leaves the edit enabled, so a date can be typed over them.
  if (IsOpenEndedBasis(id)) {
    SetControlText(term, OpenEndedTermText());
    term->setEnabled(id == kOpenEndedBasisWithTerm);
    return;
  }
  std::string text = ControlText(term);
  TrimSpaces(text);
  if (text.size() > 31) text.resize(31);
  // Only a valid date survives a change to a basis with a term. The open-ended words left by an
  // earlier basis are cleared, so they do not stay beside a basis they do not fit.
  if (!ValidateByType(text, ValueType::DATE) || IsOpenEndedTerm(text)) text.clear();
  SetControlText(term, text);
  term->setEnabled(true);
}

void TFNewStaff::ActivityChange(QComboBox* activity) {
  activity->setToolTip(activity->currentText());
}

// Runs on the user's choice and again from BBUpdateClick, because the copy there sets the index
// without the activated signal. With nothing chosen it leaves the shown activity alone.
void TFNewStaff::CBPosCodeChange() {
  auto* box = C<QComboBox>("CBPosCode");
  if (box->currentIndex() < 0) return;
  ShowActivity(std::uint32_t(ItemObject(box, box->currentIndex())));
}

void TFNewStaff::BtnNKPCode1Click() {
  auto* edit = C<QLineEdit>("EditNKPCode1");
  if (!ChooseProfessionCode(this, edit)) return;
  std::uint32_t id = 0;
  // An empty edit also passes the check, with id 0, so the id is tested as well before a name is
  // looked up. The false keeps the check silent.
  if (CheckNomenclatureCode(edit, id, false) && id != 0)
    ShowProfessionCode(id, edit, C<QLabel>("LblNKPName1"));
}

// MB_DEFBUTTON2 makes "No" the default, so pressing Enter by habit does not overwrite the fields.
bool TFNewStaff::ConfirmCopy(std::string_view line1, std::string_view line2) {
  return ShowMessageLines(this, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, nullptr, line1, line2) ==
         IDYES;
}

void TFNewStaff::BBUpdateClick() {
  if (!ConfirmCopy("Изпълнението на тази операция ще доведе "_cp,
                   "до попълване на данните за ТД"_cp))
    return;
  const auto copy = [this](const char* from, const char* to) { CopyControl(C(from), C(to)); };
  copy("CBEmpCntrReason", "CBContractReason");
  // The copied basis does not run BasisChange, so the term edit is enabled here, and by position:
  // it is locked only for the first item. The line must follow the copy of the basis it reads.
  C("EContractPeriod")->setEnabled(C<QComboBox>("CBContractReason")->currentIndex() != 0);
  copy("EEmployeeSalary", "ESalary");
  copy("EEmpCntrPeriod", "EContractPeriod");
  copy("EditNKPCode", "EditNKPCode1");
  copy("CBEmpPosCode", "CBPosCode");
  copy("EEmpFromDate", "EFromDate");
  copy("EEmpToDate", "EToDate");
  CBPosCodeChange();
  copy("CBFirstYear", "CBExFirstYear");
}

void TFNewStaff::BBUpdateFromCommonClick() {
  if (!ConfirmCopy("Изпълнението на тази операция ще доведе до"_cp,
                   "попълване на данните в лявата част на кутията"_cp))
    return;
  const auto copy = [this](const char* from, const char* to) { CopyControl(C(from), C(to)); };
  copy("CBEmpCntrReason", "CBAnnexReason");
  C("EExContractPeriod")->setEnabled(C<QComboBox>("CBAnnexReason")->currentIndex() != 0);
  constexpr std::pair<const char*, const char*> kCopies[] = {
      {"EEmployeeSalary", "EExSalary"},
      {"EEmpCntrPeriod", "EExContractPeriod"},
      {"EditNKPCode", "EditNKPCode2"},
      {"CBEmpPosCode", "CBExPosCode"},
      {"CBRealHours", "CBExRealHours"},
      {"EExperience", "EExExperience"},
      {"ESpecialityExperience", "EExSpecialityExperience"},
      {"EditTraining2", "EditNewTraining1"},
      {"EYearPercent", "EExYearPercent"},
      {"CBFirstYear", "CBExFirstYear"},
      {"EWorkSum", "EExWorkSum"},
      {"CBDivision", "CBExDivision"},
      {"CBPosition", "CBExPosition"},
      {"CBQualification", "CBExQualification"},
  };
  // The order of the pairs matters. Copying the salary, the service and the percent changes edits
  // that recompute EExWorkSum, so EWorkSum is copied after them and its value is the one that
  // remains. The combo boxes copied in between do not trigger a recomputation.
  for (const auto& [from, to] : kCopies) copy(from, to);
}

void TFNewStaff::BBUpdateAnnexClick() {
  if (!ConfirmCopy("Изпълнението на тази операция ще доведе "_cp,
                   "до актуализиране на общите данни"_cp))
    return;
  // Goes the opposite way to BBUpdateFromCommonClick: that one fills the first set of agreement
  // controls from the general ones, this one fills the general ones from the second set.
  const auto copy = [this](const char* from, const char* to) { CopyControl(C(from), C(to)); };
  copy("CBAnnexReason2", "CBEmpCntrReason");
  C("EEmpCntrPeriod")->setEnabled(C<QComboBox>("CBEmpCntrReason")->currentIndex() != 0);
  constexpr std::pair<const char*, const char*> kCopies[] = {
      {"EExSalary2", "EEmployeeSalary"},
      {"EExContractPeriod2", "EEmpCntrPeriod"},
      {"EditNKPCode3", "EditNKPCode"},
      {"CBExPosCode2", "CBEmpPosCode"},
      {"CBExRealHours2", "CBRealHours"},
      {"CBExPosition2", "CBPosition"},
      {"EExYearPercent2", "EYearPercent"},
      {"EExExperience2", "EExperience"},
      {"EExSpecialityExperience2", "ESpecialityExperience"},
      {"EditNewTraining2", "EditTraining2"},
      {"CBExQualification2", "CBQualification"},
      {"CBExDivision2", "CBDivision"},
      {"CBExFirstYear2", "CBFirstYear"},
  };
  for (const auto& [from, to] : kCopies) copy(from, to);
}

}  // namespace personnel
