// TFNewStaff's OK: every field checked in a fixed order and moved into the
// three record buffers and the lines of the children.  The press works on
// copies of the buffers; the caller's buffers change only when every check
// passed, so a refused press stores nothing.  Of a record read, a field
// goes into the buffer only when the press makes it otherwise than the
// same steps made it from the controls as the card filled them.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "payroll/engine/money.h"
#include "personnel/agencies/nssi_data.h"
#include "personnel/records/new_staff.h"
#include "personnel/records/professions.h"
#include "personnel/records/staff_window.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/annex_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/employee_records.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/shown_controls.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace personnel {

namespace {

// The combo boxes in the order the card creates them, with the message of
// a typed text that names no item (none: the press stops silently).  The
// activity boxes are matched by their typed code first.
struct ComboCheck {
  const char* control;
  std::string_view message;
  bool activity = false;
};

// A press stops at the first row that fails, so the order of rows decides which wrong box the user
// hears of first.
const ComboCheck kComboChecks[] = {
    {"CBSex", {}},
    {"CBEducation", "Некоректни данни \"Образование\"!"_cp},
    {"CBPKS", "Некоректни данни \"ПКС\"!"_cp},
    {"CBSpec1", "Некоректни данни \"I специалност\"!"_cp},
    {"CBSpec2", "Некоректни данни \"II специалност\"!"_cp},
    {"CBFirm", "Некоректни данни \"Работодател\"!"_cp},
    {"CBPosition", "Некоректни данни \"Длъжност\"!"_cp},
    {"CBCategory", "Некоректни данни \"Категория\"!"_cp},
    {"CBDivision", "Некоректни данни \"Отдел\"!"_cp},
    {"CBQualification", "Некоректни данни \"КГП\"!"_cp},
    {"CBHoursByLaw", "Некоректни данни \"Раб. време по закон\"!"_cp},
    {"CBRealHours", "Некоректни данни \"Раб. време по ТД\"!"_cp},
    {"CBFirstYear", "Некоректни данни \"Плаща се след\"!"_cp},
    {"CBEmpCntrReason", "Некоректни данни \"Основание за сключване\"!"_cp},
    {"CBEmpPosCode", "Некоректни данни \"Код на ИД по НКИД\"!"_cp, true},
    {"CmbInsureType", {}},
    {"CmbNewField", {}},
    {"CBContractReason", "Некоректни данни \"Основание за сключване - ТД\"!"_cp},
    {"CBPosCode", "Некоректни данни \"Код на ИД по НКИД - ТД\"!"_cp, true},
    {"CmbFireReason", {}},
    {"CBCorrCode", {}},
    {"CBDocType", {}},
    {"CBExRealHours", "Некоректни данни \"Раб. време по ТД - ДС\"!"_cp},
    {"CBExRealHours2", "Некоректни данни \"Раб. време по ТД - ДС\"!"_cp},
    {"CBExFirstYear", "Некоректни данни \"Плаща се след - ДС\"!"_cp},
    {"CBExFirstYear2", "Некоректни данни \"Плаща се след - ДС\"!"_cp},
    {"CBExDivision", "Некоректни данни \"Отдел - ДС\"!"_cp},
    {"CBExDivision2", "Некоректни данни \"Отдел - ДС\"!"_cp},
    {"CBExPosition", "Некоректни данни \"Длъжност - ДС\"!"_cp},
    {"CBExPosition2", "Некоректни данни \"Длъжност - ДС\"!"_cp},
    {"CBExQualification", "Некоректни данни \"КГП - ДС\"!"_cp},
    {"CBExQualification2", "Некоректни данни \"КГП - ДС\"!"_cp},
    {"CBAnnexReason", "Некоректни данни \"Основ. за сключване - ДС\"!"_cp},
    {"CBAnnexReason2", "Некоректни данни \"Основ. за сключване - ДС\"!"_cp},
    {"CBExPosCode", "Некоректни данни \"Код на ИД по НКИД - ДС\"!"_cp, true},
    {"CBExPosCode2", "Некоректни данни \"Код на ИД по НКИД - ДС\"!"_cp, true},
    {"CBCorrCodeAnnex", {}},
    {"CBDocTypeAnnex", {}},
    {"CBRegion", "Некоректни данни \"Област\"!"_cp},
    {"CmbBank", {}},
};

// The item the box has chosen: a typed text that equals an item's text
// chooses that item; any other typed text chooses none.
int ChosenIndex(QComboBox* combo) {
  // In an editable box currentIndex can still name the old item after the user typed something
  // else, so the index counts only while its text equals the typed one. With item 3 chosen and the
  // text of item 5 typed, the search finds 5 and moves the box there, so asking for the choice can
  // change the control. If several items share a text, the current one is preferred, then the
  // first found.
  int index = combo->currentIndex();
  if (!combo->isEditable()) return index;
  const QString text = combo->currentText();
  if (index >= 0 && combo->itemText(index) == text) return index;
  index = combo->findText(text, Qt::MatchExactly);
  if (index >= 0) {
    combo->setCurrentIndex(index);
    return index;
  }
  return -1;
}

// 0 stands for no choice, and PutRef receives it as such. An item whose own object is 0 cannot be
// told from no choice, which is why some required boxes are tested with ChosenIndex instead.
std::uint32_t ChosenId(QComboBox* combo) {
  const int index = ChosenIndex(combo);
  return index >= 0 ? std::uint32_t(ItemObject(combo, index)) : 0;
}

// Unlike IsOpenEndedTerm this does not collapse inner spaces. The terms it gets through NotBefore
// come from CheckPeriodText, which has already done that.
bool IsOpenEnded(std::string text) {
  TrimSpaces(text);
  LowerCaseText(text);
  return text == OpenEndedTermText();
}

// The end is not before the start; an empty start, an empty end and an
// open-ended term pass.  Both are dates checked before.
bool NotBefore(std::string_view end, std::string_view start) {
  if (start.empty() || end.empty() || IsOpenEnded(std::string(end))) return true;
  int d1 = 0, m1 = 0, y1 = 0, d2 = 0, m2 = 0, y2 = 0;
  // A date that does not parse passes, because reporting it is the task of the date's own check.
  // NotBefore answers only for the order of two readable dates.
  if (!ParseDate(ValueType::DATE, end, d1, m1, y1) ||
      !ParseDate(ValueType::DATE, start, d2, m2, y2))
    return true;
  // Equal dates pass: a contract from 1 March may end on 1 March, but not on 28 February of the
  // same year.
  return CompareDates(d1, m1, y1, d2, m2, y2) >= 0;
}

void PlainMessage(QWidget* owner, std::string_view text) {
  ShowMessageLines(owner, MB_OK, nullptr, text);
}

}  // namespace

// Gives the text form in which amounts are both shown and stored. Blank input is the zero amount,
// not an error. The limit applies to the absolute value, so negative amounts below it pass. The
// exit rule replaces a refused text by zero, while the save shows a message for it.
std::optional<std::string> AmountText(std::string_view typed) {
  std::string text(typed);
  TrimSpaces(text);
  if (text.empty()) return FormatFixed(0, 2);
  const std::optional<double> value = ParseDouble(text);
  // Beyond a thousand billion an amount is no salary and no longer exact.
  if (!value || !std::isfinite(*value) || std::fabs(*value) >= 1e12) return std::nullopt;
  return FormatFixed(RoundMoney(*value), 2);
}

// The save steps ignore the result and go on; recordFull_ keeps the failure until BtnOkClick tests
// it once at the end. A write that goes round Put and PutRef has to set the flag itself, as the
// calls of WriteInsuredKind and WriteFlagBit do.
bool TFNewStaff::Put(RecordSpan record, FieldTag tag, std::string_view text) {
  if (WriteRecordText(record, tag, text)) return true;
  recordFull_ = true;
  return false;
}

bool TFNewStaff::PutRef(RecordSpan record, FieldTag tag, std::uint32_t id) {
  if (WriteRecordRef(record, tag, id)) return true;
  recordFull_ = true;
  return false;
}

bool TFNewStaff::MatchCodeComboEntry(QComboBox* combo, std::string_view name) {
  std::string text = ToCp1251(combo->currentText());
  TrimSpaces(text);
  // An empty list, an empty text and an item already chosen all pass with nothing to match, so
  // true does not mean that an item is chosen.
  if (combo->count() == 0 || text.empty() || ChosenIndex(combo) >= 0) return true;
  if (text.size() > 64) text.resize(64);
  // The added space makes the typed code match as a whole and not as the start of a longer one:
  // "62" becomes "62 " and finds an item starting with "62 ", but not one starting with "620 ".
  // The first item that fits is taken.
  text += ' ';
  for (int n = 0; n < combo->count(); ++n) {
    if (ToCp1251(combo->itemText(n)).starts_with(text)) {
      combo->setCurrentIndex(n);
      return true;
    }
  }
  ShowInvalidField(combo, name);
  return false;
}

// The edit gets back only the trimmed text, while value receives the lower-cased and validated
// form that goes into the record. value is cleared before the tests, so after a failure the caller
// holds an empty term and not the one from an earlier call.
bool TFNewStaff::CheckPeriodText(std::string& value, QLineEdit* edit, std::string_view name,
                                 bool required) {
  std::string text = ControlText(edit);
  TrimSpaces(text);
  if (text != ControlText(edit)) SetControlText(edit, text);
  value.clear();
  if (text.empty()) {
    if (!required) return true;
    ShowRequiredField(edit, name);
    return false;
  }
  if (text.size() > 16) text.resize(16);
  CollapseSpaces(text);
  LowerCaseText(text);
  // The open-ended words are accepted before the date test. A date validation that succeeds but
  // leaves the text empty is refused, since blank input was already dealt with above.
  if (text == OpenEndedTermText() || (ValidateByType(text, ValueType::DATE) && !text.empty())) {
    value = text;
    return true;
  }
  ShowInvalidField(edit, name);
  return false;
}

// professionId is set to 0 first, so a caller may reuse one variable for several edits without
// carrying over the last result. An empty code is valid and gives 0, which the save stores as no
// profession.
bool TFNewStaff::CheckNomenclatureCode(QLineEdit* edit, std::uint32_t& professionId,
                                       bool showMessages) {
  professionId = 0;
  std::string code = ControlText(edit);
  TrimSpaces(code);
  if (code.empty()) return true;
  // The codes are compared in the form with a space after the fourth character: "12345678" becomes
  // "1234 5678", nine characters long, and is shown that way. A code already typed with the space
  // has nine characters and goes to the search unchanged.
  if (code.size() == 8) {
    code.insert(4, " ");
    SetControlText(edit, code);
  }
  if (code.size() < 8) {
    if (showMessages) {
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Дължината на кода"_cp,
                       "трябва да e 8 знака."_cp);
      FocusControlForInput(edit);
    }
    return false;
  }
  std::array<std::uint8_t, 2048> entry{};
  // The entries are read one after another until a code equals the text exactly; the first match
  // gives the record id. Running out of entries is a failure even though the length was right.
  for (bool more = FirstProfession(entry); more; more = NextProfession(entry)) {
    if (ReadRecordText(entry, kClassifierFieldCode) == code) {
      professionId = GetRecordId(entry);
      return true;
    }
  }
  if (showMessages) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Въведеният код не фигурира"_cp,
                     "в номенклатурата."_cp);
    FocusControlForInput(edit);
  }
  return false;
}

// The edit must have a Date row in kExitRules, because ControlExit does the visible work: it shows
// the normalised date or the message. The test here is made on a copy and only decides the result.
// Callers read the edit again afterwards to store the normalised text.
bool TFNewStaff::CheckDateEdit(const char* name) {
  auto* edit = C<QLineEdit>(name);
  // The exit rule shows the normalised date, or says what is wrong.
  std::string text = ControlText(edit);
  TrimSpaces(text);
  if (ValidateByType(text, ValueType::DATE)) {
    ControlExit(edit, nullptr);
    return true;
  }
  // The message comes first and the focus second, so the user is in the wrong edit once the
  // message is closed.
  ControlExit(edit, nullptr);
  FocusControlForInput(edit);
  return false;
}

// Runs before the pages because they take their references with ChosenId, which gives 0 for typed
// text that names no item. Here such text is turned into a choice or refused, so a mistyped entry
// is not stored as an empty reference during a press.
bool TFNewStaff::SaveComboChoices() {
  for (const ComboCheck& c : kComboChecks) {
    auto* combo = C<QComboBox>(c.control);
    // An activity box may hold just a code, which equals no item's text, so it is matched to an
    // item before the general test below. MatchCodeComboEntry shows its own message.
    if (c.activity && !MatchCodeComboEntry(combo, "Код на ИД по НКИД"_cp) && FailedCheckStops())
      return false;
    std::string text = ToCp1251(combo->currentText());
    TrimSpaces(text);
    // An empty box passes here. The required ones, CBFirm, CBQualification, CBRegion and
    // CBRealHours, are tested on their own pages.
    if (ChosenIndex(combo) >= 0 || text.empty()) continue;
    if (!c.message.empty()) PlainMessage(this, c.message);
    FocusControlForInput(combo);
    if (FailedCheckStops()) return false;
  }
  return true;
}

bool TFNewStaff::SaveGeneralPage() {
  RecordSpan e = work_[0];
  std::string text = ControlText(C("ENumber"));
  TrimSpaces(text);
  Put(e, kStaffFieldNumber, text);

  // Position 1 is the person without an ЕГН; any other position, also no choice, demands one. In
  // the first case the number is stored as typed, without the tests below.
  const bool egn = C<QComboBox>("CBEGN")->currentIndex() != 1;
  std::string number = ControlText(C("EEGN"));
  TrimSpaces(number);
  if (egn) {
    if (number.empty()) {
      PlainMessage(this, "Въвеждането на Име, Фамилия и ЕГН е задължително."_cp);
      FocusControlForInput(C("EEGN"));
      if (FailedCheckStops()) return false;
    }
    if (!ValidateByType(number, ValueType::EGN)) {
      ShowInvalidField(C("EEGN"), "ЕГН"_cp);
      if (FailedCheckStops()) return false;
    }
    SetControlText(C("EEGN"), number);
    // An even ninth digit marks a man; the first entry of Sex.dat is the woman.
    const int sex = ChosenIndex(C<QComboBox>("CBSex"));
    const bool even = (number[number.size() - 2] - '0') % 2 == 0;
    // A ninth digit of 4 is even, so position 0, the woman, is refused and position 1 passes; a
    // ninth digit of 5 gives the reverse. With no choice the index is -1 and neither condition
    // holds.
    if ((even && sex == 0) || (!even && sex == 1)) {
      ShowInvalidData(this, "ЕГН"_cp);
      FocusControlForInput(C("EEGN"));
      if (FailedCheckStops()) return false;
    }
  }
  Put(e, kStaffFieldPersonalNumber, number);

  const std::uint32_t employer = ChosenId(C<QComboBox>("CBFirm"));
  if (employer == 0) {
    PlainMessage(this, "Не сте въвели \"Работодател\""_cp);
    FocusControlForInput(C("CBFirm"));
    if (FailedCheckStops()) return false;
  }
  PutRef(e, kStaffFieldEmployer, employer);
  // True means failure here, unlike in the other checks. The record is handed over after the
  // personal number and the employer were put into it, so those two writes must stay above this
  // line.
  if (CheckEgnUnique(e) && FailedCheckStops()) return false;
  Put(e, kStaffFieldForeigner, egn ? std::string_view() : "Да"_cp.view());

  const auto name = [this](const char* control) {
    std::string value = ControlText(C(control));
    TrimSpaces(value);
    return value;
  };
  const std::string first = name("EFirstName");
  if (first.empty()) {
    PlainMessage(this, "Въвеждането на Име, Фамилия и ЕГН е задължително!"_cp);
    FocusControlForInput(C("EFirstName"));
    if (FailedCheckStops()) return false;
  }
  Put(e, kStaffFieldFirstName, first);
  Put(e, kStaffFieldMiddleName, name("ESecondName"));
  const std::string last = name("ELastName");
  if (last.empty()) {
    PlainMessage(this, "Въвеждането на Име, Презиме, Фамилия и ЕГН е задължително!"_cp);
    FocusControlForInput(C("ELastName"));
    if (FailedCheckStops()) return false;
  }
  Put(e, kStaffFieldLastName, last);
  PutRef(e, kStaffFieldSex, ChosenId(C<QComboBox>("CBSex")));
  PutRef(e, kStaffFieldEducation, ChosenId(C<QComboBox>("CBEducation")));
  PutRef(e, kStaffFieldDivision, ChosenId(C<QComboBox>("CBDivision")));
  PutRef(e, kStaffFieldPosition, ChosenId(C<QComboBox>("CBPosition")));

  // The lengths of service.
  const struct {
    const char* control;
    std::string_view name;
    FieldTag tag;
  } services[] = {{"EExperience", "Стаж по спец. (за ДТВ)"_cp, kStaffFieldSpecialityService},
                  {"ESpecialityExperience", "Стаж по спец."_cp, kStaffFieldTotalService}};
  // The table ties each edit to its field, and the names do not run parallel: EExperience is
  // stored under kStaffFieldSpecialityService and ESpecialityExperience under
  // kStaffFieldTotalService. The agreement page likewise stores its two SpecialityExperience edits
  // under total service.
  for (const auto& s : services) {
    text = ControlText(C(s.control));
    TrimSpaces(text);
    if (!ValidateByType(text, ValueType::YEARS)) {
      ShowInvalidData(this, s.name);
      FocusControlForInput(C(s.control));
      if (FailedCheckStops()) return false;
    }
    Put(e, s.tag, text);
  }
  if (!CheckControlValue(text, C("EditTraining2"), "Педагогически стаж"_cp, ValueType::YEARS,
                         false) &&
      FailedCheckStops())
    return false;
  Put(e, kStaffFieldTeachingService, text);

  // SaveComboChoices lets an empty box through, so the required choice is tested here, by index.
  // CBFirm above is tested by id, so there an item with id 0 would be refused as well.
  if (ChosenIndex(C<QComboBox>("CBQualification")) < 0) {
    ShowRequiredField(C("CBQualification"), "КГП"_cp);
    if (FailedCheckStops()) return false;
  }
  PutRef(e, kStaffFieldEmployerGroup, ChosenId(C<QComboBox>("CBQualification")));
  PutRef(e, kStaffFieldDegree, ChosenId(C<QComboBox>("CBPKS")));

  const struct {
    const char* control;
    std::string_view message;
    FieldTag tag;
  } amounts[] = {
      {"EEmployeeSalary", "Некоректни данни \"Размер на ОТВ\"!"_cp, kStaffFieldSalary},
      {"EYearPercent", "Некоректни данни \"Годишен процент\"!"_cp, kStaffFieldSeniorityPercent}};
  for (const auto& a : amounts) {
    const std::optional<std::string> amount = AmountText(ControlText(C(a.control)));
    if (!amount) {
      PlainMessage(this, a.message);
      FocusControlForInput(C(a.control));
      if (FailedCheckStops()) return false;
    }
    // Past a failed check (what the card showed being noted) the text as typed.
    const std::string text = amount.value_or(ControlText(C(a.control)));
    // Rewriting the salary or the percent can change its edit and so recompute EWorkSum. The
    // amount is therefore read further down, after this loop; read earlier, it could belong to the
    // old figures.
    SetControlText(C(a.control), text);
    Put(e, a.tag, text);
  }
  const std::uint32_t minYears = ChosenId(C<QComboBox>("CBFirstYear"));
  // A minimum of 0 years is stored as an empty text and not as "0".
  Put(e, kStaffFieldSeniorityMinYears, minYears ? std::to_string(minYears) : std::string());
  Put(e, kStaffFieldAmount250, ControlText(C("EWorkSum")));
  PutRef(e, kStaffFieldFirstSpeciality, ChosenId(C<QComboBox>("CBSpec1")));
  PutRef(e, kStaffFieldSecondSpeciality, ChosenId(C<QComboBox>("CBSpec2")));

  if (C<QCheckBox>("ChBInvalid")->isChecked()) {
    RecordBuffer other{};
    // 0 means that there is no second record of this employee. When there is none, or it cannot be
    // read, the mark is stored without the test.
    const std::uint32_t otherId = OtherEmployeeRecord(e);
    if (otherId != 0 && TableReadRecord(kTableStaff, otherId, other)) {
      const std::string mark = ReadRecordText(other, kStaffFieldReducedCapacity);
      // The first letter alone decides, in either case, so "Да" and "да" both count as set. An
      // empty mark or any other beginning lets this record carry the mark.
      if (!mark.empty() && (mark[0] == "Д"_cp.view()[0] || mark[0] == "д"_cp.view()[0])) {
        ShowMessageLines(
            this, MB_OK | MB_ICONERROR, nullptr, "В системата има два записа за този служител."_cp,
            "Намалената работоспособност се отбелязва"_cp, "само в единия от двата записа."_cp);
        FocusControlForInput(C("ChBInvalid"));
        if (FailedCheckStops()) return false;
      }
    }
    Put(e, kStaffFieldReducedCapacity, "Да"_cp);
  } else {
    Put(e, kStaffFieldReducedCapacity, {});
  }

  PutRef(e, kStaffFieldCategory, ChosenId(C<QComboBox>("CBCategory")));
  const std::uint32_t basis = ChosenId(C<QComboBox>("CBEmpCntrReason"));
  PutRef(e, kStaffFieldContractType, basis);
  // The term may be blank except for the bases 2 and 14, where CheckPeriodText demands one. The
  // open-ended words satisfy it as well as a date.
  if (!CheckPeriodText(text, C<QLineEdit>("EEmpCntrPeriod"), "Срок на договора"_cp,
                       basis == 2 || basis == 14) &&
      FailedCheckStops())
    return false;
  Put(e, kStaffFieldContractTerm, text);
  std::uint32_t profession = 0;
  if (!CheckNomenclatureCode(C<QLineEdit>("EditNKPCode"), profession, true) && FailedCheckStops())
    return false;
  PutRef(e, kStaffFieldProfession, profession);

  text = ControlText(C("EditTownCode"));
  TrimSpaces(text);
  SetControlText(C("EditTownCode"), text);
  Put(e, kStaffFieldEkatte, text);
  PutRef(e, kStaffFieldEconomicActivity, ChosenId(C<QComboBox>("CBEmpPosCode")));
  if (!WriteInsuredKind(
          e, {ChosenId(C<QComboBox>("CmbInsureType")), C<QCheckBox>("ChkAllRisks")->isChecked()}))
    recordFull_ = true;
  // These two dates go in unchecked. SaveContractPage tests and normalises the same edits and then
  // writes both fields again, so the later values are the ones that remain after a full pass.
  Put(e, kStaffFieldHireDate, ControlText(C("EEmpFromDate")));
  Put(e, kStaffFieldLeaveDate, ControlText(C("EEmpToDate")));
  // What is handed over is the position in the box, not an item id, so the order of its items is
  // part of the stored meaning. Without a choice it is -1.
  if (!WriteInsuranceEndCode(e, ChosenIndex(C<QComboBox>("CmbNewField")))) recordFull_ = true;
  return true;
}

// Writes into two records: the contract, and the hire and leave dates of the employee.
bool TFNewStaff::SaveContractPage() {
  RecordSpan e = work_[0];
  RecordSpan c = work_[1];
  PutRef(c, kContractFieldBasis, ChosenId(C<QComboBox>("CBContractReason")));
  Put(c, kContractFieldNumber, ControlText(C("EContractNumber")));
  if (!CheckDateEdit("EContractDate") && FailedCheckStops()) return false;
  Put(c, kContractFieldDate, ControlText(C("EContractDate")));
  if (!CheckDateEdit("EFromDate") && FailedCheckStops()) return false;
  // Read only after CheckDateEdit has put the normalised date into the edit. The same text is
  // stored and later compared with both the term and the end date.
  const std::string from = ControlText(C("EFromDate"));
  Put(c, kContractFieldFromDate, from);
  std::string term;
  if (!CheckPeriodText(term, C<QLineEdit>("EContractPeriod"), "Срок на договора"_cp, false) &&
      FailedCheckStops())
    return false;
  Put(c, kContractFieldTerm, term);
  // A blank or open-ended term passes. A start of 10 May with a term of 9 May in the same year is
  // refused; a term of 10 May is accepted.
  if (!NotBefore(term, from)) {
    ShowInvalidData(this, "Срок на договора"_cp);
    FocusControlForInput(C("EContractPeriod"));
    if (FailedCheckStops()) return false;
  }
  if (!CheckDateEdit("EEmpFromDate") && FailedCheckStops()) return false;
  if (!CheckDateEdit("EEmpToDate") && FailedCheckStops()) return false;
  // Replaces what SaveGeneralPage wrote, now with the checked and normalised texts. The comparison
  // below needs both edits checked first, because NotBefore lets unreadable dates pass.
  Put(e, kStaffFieldHireDate, ControlText(C("EEmpFromDate")));
  Put(e, kStaffFieldLeaveDate, ControlText(C("EEmpToDate")));
  if (!NotBefore(ControlText(C("EEmpToDate")), ControlText(C("EEmpFromDate")))) {
    ShowInvalidData(this, "Дата на прекратяване"_cp);
    FocusControlForInput(C("EEmpToDate"));
    if (FailedCheckStops()) return false;
  }
  const std::optional<std::string> salary = AmountText(ControlText(C("ESalary")));
  if (!salary) {
    PlainMessage(this, "Некоректни данни \"Размер на ОТВ\"!"_cp);
    FocusControlForInput(C("ESalary"));
    if (FailedCheckStops()) return false;
  }
  // During a press a refused amount has already returned, so the typed text is used only while
  // NoteShownWork runs the steps. The same holds for the amounts of the agreement.
  const std::string salaryText = salary.value_or(ControlText(C("ESalary")));
  SetControlText(C("ESalary"), salaryText);
  Put(c, kContractFieldSalary, salaryText);
  std::uint32_t profession = 0;
  if (!CheckNomenclatureCode(C<QLineEdit>("EditNKPCode1"), profession, true) && FailedCheckStops())
    return false;
  PutRef(c, kContractFieldProfession, profession);
  PutRef(c, kContractFieldEconomicActivity, ChosenId(C<QComboBox>("CBPosCode")));
  if (!CheckDateEdit("EToDate") && FailedCheckStops()) return false;
  Put(c, kContractFieldEndDate, ControlText(C("EToDate")));
  PutRef(c, kContractFieldFireReason, ChosenId(C<QComboBox>("CmbFireReason")));
  // Compares with the start of the contract and not with the hire date. The end date has its own
  // check a few lines above, which must come first.
  if (!NotBefore(ControlText(C("EToDate")), from)) {
    ShowInvalidData(this, "Дата на прекратяване"_cp);
    FocusControlForInput(C("EToDate"));
    if (FailedCheckStops()) return false;
  }
  return true;
}

// Most values come in pairs, the state before the agreement and the state after it. The steps run
// on each press, also when the user did not touch this page.
bool TFNewStaff::SaveAgreementPage() {
  RecordSpan a = work_[2];
  PutRef(a, kAnnexFieldBasisBefore, ChosenId(C<QComboBox>("CBAnnexReason")));
  PutRef(a, kAnnexFieldBasisAfter, ChosenId(C<QComboBox>("CBAnnexReason2")));
  if (!CheckDateEdit("EExContractDate") && FailedCheckStops()) return false;
  Put(a, kAnnexFieldDate, ControlText(C("EExContractDate")));
  if (!CheckDateEdit("EExFromDate") && FailedCheckStops()) return false;
  const std::string from = ControlText(C("EExFromDate"));
  Put(a, kAnnexFieldFromDate, from);
  std::string term, newTerm;
  if (!CheckPeriodText(term, C<QLineEdit>("EExContractPeriod"), "Срок на договора"_cp, false) &&
      FailedCheckStops())
    return false;
  if (!CheckPeriodText(newTerm, C<QLineEdit>("EExContractPeriod2"), "Срок на договора"_cp, false) &&
      FailedCheckStops())
    return false;
  Put(a, kAnnexFieldTermBefore, term);
  Put(a, kAnnexFieldTermAfter, newTerm);
  PutRef(a, kAnnexFieldGroupBefore, ChosenId(C<QComboBox>("CBExQualification")));
  PutRef(a, kAnnexFieldGroupAfter, ChosenId(C<QComboBox>("CBExQualification2")));
  // Only the new term is compared with the start of the agreement. The term before it may well
  // have ended earlier and is checked for its form alone.
  if (!NotBefore(newTerm, from)) {
    ShowInvalidData(this, "Срок на договора"_cp);
    FocusControlForInput(C("EExContractPeriod2"));
    if (FailedCheckStops()) return false;
  }
  std::uint32_t profession = 0;
  if (!CheckNomenclatureCode(C<QLineEdit>("EditNKPCode2"), profession, true) && FailedCheckStops())
    return false;
  PutRef(a, kAnnexFieldProfessionBefore, profession);
  // The variable is shared with the code before the agreement. CheckNomenclatureCode resets it to
  // 0, so an empty second code does not inherit the first profession.
  if (!CheckNomenclatureCode(C<QLineEdit>("EditNKPCode3"), profession, true) && FailedCheckStops())
    return false;
  PutRef(a, kAnnexFieldProfessionAfter, profession);
  PutRef(a, kAnnexFieldEconomicActivityBefore, ChosenId(C<QComboBox>("CBExPosCode")));
  PutRef(a, kAnnexFieldEconomicActivityAfter, ChosenId(C<QComboBox>("CBExPosCode2")));
  Put(a, kAnnexFieldNumber, ControlText(C("EExNumber")));
  for (const auto& [control, tag] : {std::pair{"CBExRealHours", kAnnexFieldHoursBefore},
                                     std::pair{"CBExRealHours2", kAnnexFieldHoursAfter}}) {
    auto* hours = C<QComboBox>(control);
    // The hours are stored as the text of the item, not as its id. Without a choice nothing is
    // written, and the field keeps what the working copy took from the buffer.
    if (ChosenIndex(hours) >= 0) Put(a, tag, ToCp1251(hours->currentText()));
  }

  const struct {
    const char* control;
    std::string_view message;
    FieldTag tag;
  } amounts[] = {
      {"EExSalary", "Невалидни данни \"Размер на ОТВ - ТД\""_cp, kAnnexFieldSalaryBefore},
      {"EExSalary2", "Невалидни данни \"Размер на ОТВ - ТД\""_cp, kAnnexFieldSalaryAfter},
      {"EExYearPercent", "Невалидни данни \"Год. процент\""_cp, kAnnexFieldSeniorityPercentBefore},
      {"EExYearPercent2", "Невалидни данни \"Год. процент\""_cp, kAnnexFieldSeniorityPercentAfter},
  };
  for (const auto& m : amounts) {
    const std::optional<std::string> amount = AmountText(ControlText(C(m.control)));
    if (!amount) {
      PlainMessage(this, m.message);
      FocusControlForInput(C(m.control));
      if (FailedCheckStops()) return false;
    }
    const std::string text = amount.value_or(ControlText(C(m.control)));
    // A changed salary or percent recomputes the bonus amount of its side. EExWorkSum and
    // EExWorkSum2 are read in a later loop for that reason, and moving that loop above this one
    // could store an outdated sum.
    SetControlText(C(m.control), text);
    Put(a, m.tag, text);
  }

  const std::pair<const char*, FieldTag> services[] = {
      {"EExExperience", kAnnexFieldServiceBefore},
      {"EExExperience2", kAnnexFieldServiceAfter},
      {"EExSpecialityExperience", kAnnexFieldTotalServiceBefore},
      {"EExSpecialityExperience2", kAnnexFieldTotalServiceAfter},
      {"EditNewTraining1", kAnnexFieldTeachingServiceBefore},
      {"EditNewTraining2", kAnnexFieldTeachingServiceAfter},
  };
  for (const auto& [control, tag] : services) {
    std::string text = ControlText(C(control));
    TrimSpaces(text);
    if (!ValidateByType(text, ValueType::YEARS)) {
      // All six edits share this one message, so the focus set after it is what tells the user
      // which of them is wrong.
      ShowInvalidData(this, "Трудов стаж"_cp);
      FocusControlForInput(C(control));
      if (FailedCheckStops()) return false;
    }
    Put(a, tag, text);
  }

  for (const auto& [control, tag] :
       {std::pair{"CBExFirstYear", kAnnexFieldSeniorityMinYearsBefore},
        std::pair{"CBExFirstYear2", kAnnexFieldSeniorityMinYearsAfter}}) {
    const std::uint32_t years = ChosenId(C<QComboBox>(control));
    // As on the general page, 0 years becomes an empty text. The item object is the number of
    // years itself, so it is written as a figure and not as a reference.
    Put(a, tag, years ? std::to_string(years) : std::string());
  }
  for (const auto& [control, tag] : {std::pair{"EExWorkSum", kAnnexFieldSeniorityAmountBefore},
                                     std::pair{"EExWorkSum2", kAnnexFieldSeniorityAmountAfter}}) {
    std::string text = ControlText(C(control));
    TrimSpaces(text);
    if (!ValidateByType(text, ValueType::CURRENCY)) {
      ShowInvalidData(this, "Сума за прод. работа"_cp);
      if (FailedCheckStops()) return false;
    }
    Put(a, tag, text);
  }
  PutRef(a, kAnnexFieldDivisionBefore, ChosenId(C<QComboBox>("CBExDivision")));
  PutRef(a, kAnnexFieldDivisionAfter, ChosenId(C<QComboBox>("CBExDivision2")));
  PutRef(a, kAnnexFieldPositionBefore, ChosenId(C<QComboBox>("CBExPosition")));
  PutRef(a, kAnnexFieldPositionAfter, ChosenId(C<QComboBox>("CBExPosition2")));
  return true;
}

bool TFNewStaff::SaveAddressPage() {
  RecordSpan e = work_[0];
  std::string text;
  if (!CheckControlValue(text, C("EPostCode"), "Пощенски код"_cp, ValueType::NUMBER, false) &&
      FailedCheckStops())
    return false;
  // The length is tested after the number check and only for a filled edit, so a blank code
  // passes, "1000" passes and "100" is refused.
  if (!text.empty() && text.size() != 4) {
    ShowInvalidLength(C("EPostCode"), "Пощенски код"_cp);
    if (FailedCheckStops()) return false;
  }
  Put(e, kStaffFieldAddressNumber, text);
  if (!CheckControlValue(text, C("EAddress"), "Адрес"_cp, ValueType::TEXT, false) &&
      FailedCheckStops())
    return false;
  Put(e, kStaffFieldAddressStreet, text);
  if (!CheckControlValue(text, C("ETown"), "Населено място"_cp, ValueType::TEXT, false) &&
      FailedCheckStops())
    return false;
  Put(e, kStaffFieldAddressPlace, text);
  const std::uint32_t region = ChosenId(C<QComboBox>("CBRegion"));
  // The index decides and not the id, so an item whose object is 0 still counts as a chosen
  // region.
  if (ChosenIndex(C<QComboBox>("CBRegion")) < 0) {
    ShowRequiredField(C("CBRegion"), "Област"_cp);
    if (FailedCheckStops()) return false;
  }
  PutRef(e, kStaffFieldRegion, region);
  Put(e, kStaffFieldOfficePhone, ControlText(C("EOfficePhone")));
  Put(e, kStaffFieldHomePhone, ControlText(C("EHomePhone")));
  Put(e, kStaffFieldMobilePhone, ControlText(C("EMobilePhone")));
  text = ControlText(C("EditEmail"));
  TrimSpaces(text);
  SetControlText(C("EditEmail"), text);
  Put(e, kStaffFieldEmail, text);
  Put(e, kStaffFieldIdCardNumber, ControlText(C("ECardNumber")));
  Put(e, kStaffFieldIdCardDate, ControlText(C("ECardDate")));
  Put(e, kStaffFieldIdCardIssuer, ControlText(C("ECardReleasedBy")));

  std::string bic = ControlText(C("EditBIG"));
  // Lower-case Latin letters are raised in the local copy only; the edit keeps what was typed.
  // "ab12cd34" is stored as "AB12CD34".
  for (char& c : bic)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  // Blank or exactly eight characters, each a digit or a capital Latin letter. It runs after the
  // letters were raised, so lower-case input is not refused; a space or a Cyrillic letter is.
  const bool bicValid =
      (bic.empty() || bic.size() == 8) && std::all_of(bic.begin(), bic.end(), [](char c) {
        return IsDigitChar(c) || (c >= 'A' && c <= 'Z');
      });
  if (!bicValid) {
    ShowInvalidField(C("EditBIG"), "BIC");
    if (FailedCheckStops()) return false;
  }
  Put(e, kStaffFieldBic, bic);
  if (!CheckEditValue(text, C("EditIBAN"), "IBAN", ValueType::IBAN, false) && FailedCheckStops())
    return false;
  Put(e, kStaffFieldIban, text);
  PutRef(e, kStaffFieldBenefitBank, ChosenId(C<QComboBox>("CmbBank")));
  return true;
}

// Has to come after the general and contract pages: it reads the personal number back from the
// working record, and the end date from an edit that the contract page has normalised.
bool TFNewStaff::SaveNotices() {
  RecordSpan e = work_[0];
  RecordSpan c = work_[1];
  RecordSpan a = work_[2];
  Put(e, kStaffFieldDaysCodeDigit, "8");
  auto* hours = C<QComboBox>("CBRealHours");
  if (ChosenIndex(hours) < 0) {
    ShowRequiredField(hours, "Раб. време по ТД"_cp);
    if (FailedCheckStops()) return false;
  }
  Put(e, kStaffFieldDailyHours, ToCp1251(hours->currentText()));

  // Without an ЕГН the birth date is required and comes from its edit. With one it is derived from
  // the number SaveGeneralPage stored, and EBirthDate is ignored; a number that yields no valid
  // date stores an empty birth date.
  if (C<QComboBox>("CBEGN")->currentIndex() == 1) {
    std::string date;
    if (!CheckEditValue(date, C("EBirthDate"), "Рожд. дата (чужд.)"_cp, ValueType::DATE, true) &&
        FailedCheckStops())
      return false;
    Put(e, kStaffFieldBirthDate, date);
  } else {
    int day = 0, month = 0, year = 0;
    const bool known =
        GetEgnBirthDate(ReadRecordText(e, kStaffFieldPersonalNumber), day, month, year) &&
        IsValidDate(day, month, year);
    Put(e, kStaffFieldBirthDate, known ? FormatDate(day, month, year) : std::string());
  }

  // Each of these edits carries the tag of its record field in its "Tag" property, so a new one
  // needs no code here. A missing property reads as 0 and is skipped. Only direct children are
  // taken, which leaves out the line edit inside an editable combo box.
  for (QLineEdit* edit : SBox->widget()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
    const int tag = edit->property("Tag").toInt();
    if (tag > 0) Put(e, FieldTag(std::uint16_t(tag)), ToCp1251(edit->text()));
  }

  // The notice of the contract.
  if (C<QCheckBox>("CBNotice")->isChecked()) {
    if (!WriteFlagBit(c, kContractFieldNoticePending, true)) recordFull_ = true;
    const int kind = ChosenIndex(C<QComboBox>("CBCorrCode"));
    if (kind < 0) {
      ShowRequiredField(C("CBCorrCode"), "Код корекция"_cp);
      if (FailedCheckStops()) return false;
    }
    // The position in the box is stored as a figure, so 2 means the third item. Reordering the
    // items would change what stored records mean.
    Put(c, kContractFieldNoticeKind, std::to_string(kind));
    const int type = ChosenIndex(C<QComboBox>("CBDocType"));
    Put(c, kContractFieldNoticeDocument, type >= 0 ? std::to_string(type) : std::string());
    const std::string end = ControlText(C("EToDate"));
    // Document position 3 needs an end date, and any other position, also no choice (-1), needs
    // the end date empty. So ticking the notice with a filled EToDate and no document chosen is
    // refused.
    if (type == 3 && end.empty()) {
      PlainMessage(this, "Не е въведена Дата на прекратяване на ТД"_cp);
      FocusControlForInput(C("EToDate"));
      if (FailedCheckStops()) return false;
    }
    if (type != 3 && !end.empty()) {
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Полето \"Дата на прекратяване\""_cp,
                       "трябва да e празно."_cp);
      FocusControlForInput(C("EToDate"));
      if (FailedCheckStops()) return false;
    }
  } else if (!WriteFlagBit(c, kContractFieldNoticePending, false)) {
    recordFull_ = true;
  }

  // The notice of the agreement.
  if (C<QCheckBox>("CBNoticeAnnex")->isChecked()) {
    if (!WriteFlagBit(a, kAnnexFieldNoticePending, true)) recordFull_ = true;
    const int kind = ChosenIndex(C<QComboBox>("CBCorrCodeAnnex"));
    if (kind < 0) {
      ShowRequiredField(C("CBCorrCodeAnnex"), "Код корекция"_cp);
      if (FailedCheckStops()) return false;
    }
    Put(a, kAnnexFieldNoticeKind, std::to_string(kind));
    const int type = ChosenIndex(C<QComboBox>("CBDocTypeAnnex"));
    // Unlike the contract, the agreement stores a code and not the position: the first item gives
    // "2", the second "21", and anything else an empty text.
    Put(a, kAnnexFieldNoticeDocument,
        type == 0   ? std::string_view("2")
        : type == 1 ? std::string_view("21")
                    : std::string_view());
  } else if (!WriteFlagBit(a, kAnnexFieldNoticePending, false)) {
    recordFull_ = true;
  }

  // Written for both states of the box, so that removing the tick clears the bit in a record that
  // had it set.
  if (!WriteFlagBit(e, kStaffFieldCloseFlags, C<QCheckBox>("ChBAddExp")->isChecked()))
    recordFull_ = true;
  return true;
}

void TFNewStaff::BtnOkClick() {
  // Leaving the control runs its exit rule.
  QWidget* ok = C("BtnOk");
  QWidget* left = focusWidget();
  ok->setFocus();
  // Normally the move to the button fires focusChanged, which runs the rule. The direct call is
  // for the case where the button did not take the focus; without the condition a wrong field
  // could be reported twice.
  if (left && left != ok && focusWidget() != ok) ControlExit(left, ok);
  if (staff_.empty() || size_ == 0) return;

  // A refused press leaves the dialog open. work_ is then half filled, which does no harm because
  // the next press copies the buffers anew.
  if (!SaveRecordSteps()) return;
  // Of a record read, the fields the user changed from what the card showed
  // go into the record as read; the rest stay as read.
  const RecordSpan buffers[3] = {staff_, contract_, agreement_};
  // Each merge starts from the buffer as read and takes over the differences from what
  // NoteShownWork kept. A field that only looks different after normalising, but was not touched
  // by the user, thus stays as it was.
  for (int n = 0; n < 3; ++n) {
    std::vector<std::uint8_t> merged(buffers[n].begin(), buffers[n].end());
    if (!shownWork_[n].Put(work_[n], merged)) recordFull_ = true;
    work_[n] = std::move(merged);
  }
  // Tested once for all writes, those of the pages and those of the merge. Nothing has reached the
  // caller's buffers yet, so a full record is refused as a whole.
  if (recordFull_) {
    ShowRecordFull(this);
    return;
  }
  // The last step that can refuse. It runs after the records have passed and before the buffers
  // change, so a failure here still leaves the three records untouched.
  if (!SaveChildLines()) return;
  // merged was built from the buffer, so it starts with the same length; the copy relies on it not
  // having grown. The spans point at the caller's memory, and this is where the edit becomes
  // visible there.
  for (int n = 0; n < 3; ++n) std::copy(work_[n].begin(), work_[n].end(), buffers[n].begin());
  accept();
}

// Takes fresh copies and clears recordFull_ each time, so nothing of a refused press carries over.
// The chain stops at the first step that returns false. Its order matters: the combo boxes are
// settled before their ids are read, and SaveNotices uses results of the earlier pages.
bool TFNewStaff::SaveRecordSteps() {
  const RecordSpan buffers[3] = {staff_, contract_, agreement_};
  for (int n = 0; n < 3; ++n) work_[n].assign(buffers[n].begin(), buffers[n].end());
  recordFull_ = false;
  return SaveComboChoices() && SaveGeneralPage() && SaveContractPage() && SaveAgreementPage() &&
         SaveAddressPage() && SaveNotices();
}

// Needs the controls filled and not yet touched by the user, since what it keeps is the baseline
// for BtnOkClick. It runs the very steps of a press, so a new field in a save step is covered
// without further code here.
void TFNewStaff::NoteShownWork() {
  if (staff_.empty() || size_ == 0) return;
  const std::pair<TableId, RecordSpan> records[3] = {
      {kTableStaff, staff_}, {kTableContracts, contract_}, {kTableAnnexes, agreement_}};
  // A check the controls as filled do not pass stops nothing here
  // (FailedCheckStops): every field after it is noted as the card shows it.
  RunOnShownControls(this, [this] { (void)SaveRecordSteps(); });
  for (int n = 0; n < 3; ++n) {
    const auto& [table, record] = records[n];
    // A record counts as read when its id is found in its table. For a new one the note is reset
    // and stays empty, so there is no shown state to hold its fields back.
    const bool read = TableIndexOfId(table, GetRecordId(record)) >= 0;
    shownWork_[n] = ShownRecordWork();
    if (read) shownWork_[n].Keep(work_[n]);
  }
  // A write that failed while noting is not part of a press, so its mark is dropped here.
  recordFull_ = false;
}

}  // namespace personnel
