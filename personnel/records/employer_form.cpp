// TFEmployer: the employer record of Employer.dat, shared with the payroll
// program.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <string>

#include "personnel/records/record_forms.h"
#include "personnel/records/staff_services.h"
#include "platform/codepage.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/messages.h"
#include "shared/ui/shown_controls.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace personnel {

namespace {

// Highest number offered in CBEcon; the constructor adds the items 1 to 99.
constexpr int kEconomicActivities = 99;
// Limits what can be typed, blanks included, since trimming happens on saving: "  68134 " just
// fits with its eight characters.
constexpr std::size_t kTownCodeLength = 8;

// Empty text passes, so an employer without a number can be saved.
bool DigitsOnly(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

void ShowPlain(QWidget* owner, MessageText text) {
  ShowMessageLines(owner, MB_OK, nullptr, text);
}

}  // namespace

// Builds both pages, then fills them if there is a record. With an empty span the fields stay
// blank and OK does nothing.
TFEmployer::TFEmployer(QWidget* owner, std::size_t size, RecordSpan record)
    : FormBase(owner, "FEmployer", " Данни за работодател"_cp), size_(size), record_(record) {
  auto* pages = MakeControl<QTabWidget>(this, "PageControl");
  QWidget* data = AddTabSheet(pages, "TSData", " Общи данни "_cp);
  QWidget* minimum = AddTabSheet(pages, "TBMin", " Минимален осигурителен доход "_cp);

  auto* grid = new QGridLayout(data);
  // One row counter is shared by both helpers and the check boxes, so the order of the calls below
  // is the order on the page.
  int row = 0;
  const auto edit = [&](const char* name, const char* labelName, std::string_view caption) {
    auto* e = MakeControl<QLineEdit>(data, name);
    grid->addWidget(MakeControl<QLabel>(data, labelName, caption), row, 0);
    grid->addWidget(e, row++, 1);
    return e;
  };
  const auto combo = [&](const char* name, const char* labelName, std::string_view caption) {
    auto* c = MakeControl<QComboBox>(data, name);
    grid->addWidget(MakeControl<QLabel>(data, labelName, caption), row, 0);
    grid->addWidget(c, row++, 1);
    return c;
  };
  EBulstat = edit("EBulstat", "LBulstat", "БУЛСТАТ"_cp);
  ETaxNum = edit("ETaxNum", "LTaxNum", "Данъчен номер"_cp);
  EOfficialName = edit("EOfficialName", "LOfficialName", "Официално наименование"_cp);
  EAddress = edit("EAddress", "LAddress", "Адрес на регистрация"_cp);
  EPostAddress = edit("EPostAddress", "LPostAddress", "Адрес за кореспонденция"_cp);
  ETown = edit("ETown", "LTown", "Населено място"_cp);
  EditCounty = edit("EditCounty", "LCounty", "Община"_cp);
  EditTownCode = edit("EditTownCode", "LTownCode", "Код по ЕКАТТЕ"_cp);
  EditTownCode->setMaxLength(int(kTownCodeLength));
  CBRegion = combo("CBRegion", "LRegion", "Регион"_cp);
  EPostCode = edit("EPostCode", "LPostCode", "Пощенски код"_cp);
  EPhone = edit("EPhone", "LPhone", "Телефон"_cp);
  EGSM = edit("EGSM", "LGSM", "Мобилен"_cp);
  EEmail = edit("EEmail", "LEmail", "E-mail");
  CBEcon = combo("CBEcon", "LEcon", "Пореден номер на ИД"_cp);
  CheckMember = MakeControl<QCheckBox>(data, "CheckMember", " Член на осигурителната каса"_cp);
  grid->addWidget(CheckMember, row++, 0, 1, 2);
  EditFundBulstat = edit("EditFundBulstat", "LFundBulstat", "БУЛСТАТ на осиг. каса"_cp);
  CheckGVRS = MakeControl<QCheckBox>(data, "CheckGVRS", " Дължи вноски по ЗГВРС"_cp);
  grid->addWidget(CheckGVRS, row++, 0, 1, 2);

  auto* groups = new QGridLayout(minimum);
  // Control names count from 1 and the arrays from 0, so Edits[0] is "Edit1". The label first
  // shows its own name; FormCreate replaces it where the table has a group for that row.
  for (int n = 0; n < kGroups; ++n) {
    const std::string number = std::to_string(n + 1);
    LTexts[std::size_t(n)] = MakeControl<QLabel>(minimum, "LText" + number, "LText" + number);
    Edits[std::size_t(n)] = MakeControl<QLineEdit>(minimum, "Edit" + number);
    groups->addWidget(LTexts[std::size_t(n)], n, 0);
    groups->addWidget(Edits[std::size_t(n)], n, 1);
  }

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  QPushButton* BtnOk = AddOkCancelButtons(*this, layout, "BtnOk", "OK");
  BtnCancel = Control<QPushButton>("BtnCancel");

  // The numbers must be in the list before FormCreate looks for the stored one among them.
  for (int n = 1; n <= kEconomicActivities; ++n) AddItem(CBEcon, std::to_string(n), n);
  if (!record_.empty()) FormCreate();
  connect(CheckMember, &QCheckBox::clicked, this, &TFEmployer::CheckMemberClick);
  connect(BtnOk, &QPushButton::clicked, this, &TFEmployer::BtnOkClick);
  // The signal covers the whole application, so it is narrowed to an amount field losing the focus
  // to a widget of this dialog. When the focus goes to another window or program, nothing is
  // checked.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    for (QLineEdit* e : Edits)
      if (old == e && now && isAncestorOf(now)) Edit1Exit(e, now);
  });
}

void TFEmployer::FormCreate() {
  FillCodeNameCombo(CBRegion, kTableRegions, kClassifierFieldCode, kClassifierFieldName, true);
  for (const auto& [tag, e] : LeadingTexts()) SetControlText(e, GetFieldText(record_, tag));
  const std::pair<FieldTag, QLineEdit*> others[] = {
      {kEmployerFieldTaxNumber, ETaxNum},
      {kEmployerFieldCity, ETown},
      {kEmployerFieldTownCode, EditTownCode},
      {kEmployerFieldSubRegion, EditCounty},
      {kEmployerFieldInsuranceFundEik, EditFundBulstat},
  };
  for (const auto& [tag, e] : others) SetControlText(e, GetFieldText(record_, tag));
  // An employer without a region shows none chosen, not "-".
  const std::int32_t region = GetFieldInt(record_, kEmployerFieldRegion, 4);
  // The stored region is looked up by the number attached to the item, not by its text.
  CBRegion->setCurrentIndex(region != 0 ? FindItemObject(CBRegion, region) : -1);
  const std::string activity = GetFieldText(record_, kEmployerFieldCode);
  CBEcon->setCurrentIndex(-1);
  // Compared as text: a stored "7" selects item 7, while "07" matches nothing and leaves no
  // activity chosen.
  for (int n = 0; n < CBEcon->count(); ++n)
    if (std::to_string(ItemObject(CBEcon, n)) == activity) CBEcon->setCurrentIndex(n);

  // The flag is a text field, and whatever text it holds counts as set. Saving writes "Да" or an
  // empty text.
  CheckMember->setChecked(!GetFieldText(record_, kEmployerFieldStateBudget).empty());
  EditFundBulstat->setEnabled(CheckMember->isChecked());
  CheckGVRS->setChecked(!GetFieldText(record_, kEmployerFieldGuaranteeFund).empty());

  // The qualification groups in table order label the page.
  const int groups = std::min(TableRecordCount(kTableProfessions), kGroups);
  for (int n = 0; n < groups; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableProfessions, n);
    SetCaption(LTexts[std::size_t(n)],
               TableGetFieldText(kTableProfessions, id, kClassifierFieldCode) + " " +
                   TableGetFieldText(kTableProfessions, id, kClassifierFieldName));
  }
  // The amounts are filled for all rows, whether or not a group labels them. Their tags start one
  // after kEmployerFieldFirstGroup, so Edits[0] belongs to tag + 1.
  for (int n = 0; n < kGroups; ++n)
    SetControlText(Edits[std::size_t(n)], GetFieldText(record_, kEmployerFieldFirstGroup + n + 1));
  EBulstat->setFocus();
}

// Loading and saving both walk this one list, so a field added here is shown and stored with the
// same control.
std::array<std::pair<FieldTag, QLineEdit*>, 8> TFEmployer::LeadingTexts() const {
  return {{
      {kEmployerFieldEik, EBulstat},
      {kEmployerFieldAddress, EAddress},
      {kEmployerFieldPostAddress, EPostAddress},
      {kEmployerFieldTelephone, EPhone},
      {kEmployerFieldMobile, EGSM},
      {kEmployerFieldPostalCode, EPostCode},
      {kEmployerFieldName, EOfficialName},
      {kEmployerFieldEmail, EEmail},
  }};
}

// Only the access changes. The number stays visible, so ticking the box again brings it back
// unharmed.
void TFEmployer::CheckMemberClick() {
  EditFundBulstat->setEnabled(CheckMember->isChecked());
}

// Checks an amount when the focus leaves it. Going to the cancel button is exempt, so a bad amount
// can't hold the user in the dialog.
void TFEmployer::Edit1Exit(QLineEdit* edit, QWidget* next) {
  if (next == BtnCancel) return;
  std::string text = ControlText(edit);
  if (ValidateByType(text, ValueType::CURRENCY)) {
    // The check may rewrite the text in its standard form, such as "1077,1" to "1077.10", and the
    // field then shows that form.
    if (text != ControlText(edit)) SetControlText(edit, text);
    return;
  }
  ShowPlain(this, "Невалидни данни - \"Мин. осиг доход\""_cp);
  edit->setFocus();
}

void TFEmployer::WriteText(FieldTag tag, QLineEdit* edit) {
  SetFieldText(record_, tag, ControlText(edit), size_);
}

// All checks come before the first write, so a stopped save leaves the record as it was. After a
// failed check FailedCheckStops decides: true ends the save, false lets it go on with what was
// typed.
void TFEmployer::BtnOkClick() {
  if (record_.empty()) return;
  if (!DigitsOnly(ControlText(EBulstat))) {
    ShowPlain(this, "В полето БУЛСТАТ се попълват само цифри"_cp);
    if (FailedCheckStops()) return;
  }
  // A missing activity number stops the save without a message of its own.
  if (CBEcon->currentIndex() < 0 && FailedCheckStops()) return;
  std::array<std::string, kGroups> amounts;
  for (int n = 0; n < kGroups; ++n) {
    QLineEdit* e = Edits[std::size_t(n)];
    std::string& text = amounts[std::size_t(n)];
    text = ControlText(e);
    if (!ValidateByType(text, ValueType::CURRENCY)) {
      ShowPlain(this, "Невалидни данни - \"Мин. осиг доход\""_cp);
      e->setFocus();
      if (FailedCheckStops()) return;
      // The failed check worked on this string and may have altered it, so the typed text is read
      // again before going on.
      text = ControlText(e);
    }
    if (text != ControlText(e)) SetControlText(e, text);
  }
  // A member names its fund; the check comes before anything is written.
  std::string fund;
  // For a non-member the check is skipped and fund stays empty, so the write below clears a number
  // stored earlier, even if the disabled field still shows it.
  if (CheckMember->isChecked() &&
      !CheckEditValue(fund, EditFundBulstat, "БУЛСТАТ на осиг. каса"_cp, ValueType::NUMBER, true)) {
    if (FailedCheckStops()) return;
    fund = ControlText(EditFundBulstat);
  }

  for (const auto& [tag, e] : LeadingTexts()) WriteText(tag, e);
  // With no item chosen the region is not written and the stored one stays. Choosing the dash
  // writes 0, which FormCreate later shows as no choice.
  if (CBRegion->currentIndex() >= 0)
    SetFieldInt(record_, kEmployerFieldRegion,
                std::int32_t(ItemObject(CBRegion, CBRegion->currentIndex())), 4, size_);
  WriteText(kEmployerFieldTaxNumber, ETaxNum);
  WriteText(kEmployerFieldCity, ETown);
  // Trimmed before it is stored, and the field is updated to match: "  68134 " becomes "68134".
  std::string townCode = ControlText(EditTownCode);
  TrimSpaces(townCode);
  SetControlText(EditTownCode, townCode);
  SetFieldText(record_, kEmployerFieldTownCode, townCode, size_);
  WriteText(kEmployerFieldSubRegion, EditCounty);
  SetFieldText(record_, kEmployerFieldCode, ControlText(CBEcon), size_);
  // These are the texts kept by the check loop, so the record gets the standard form of each
  // amount that passed.
  for (int n = 0; n < kGroups; ++n)
    SetFieldText(record_, kEmployerFieldFirstGroup + n + 1, amounts[std::size_t(n)], size_);
  SetFieldText(record_, kEmployerFieldStateBudget, CheckMember->isChecked() ? "Да"_cp.view() : "",
               size_);
  SetFieldText(record_, kEmployerFieldInsuranceFundEik, fund, size_);
  SetFieldText(record_, kEmployerFieldGuaranteeFund, CheckGVRS->isChecked() ? "Да"_cp.view() : "",
               size_);
  accept();
}

}  // namespace personnel
