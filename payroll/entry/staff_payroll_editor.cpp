/*
 * Shows one employee's staff, payroll and bank records in a seven-tab dialog and writes the edits
 * back into the caller's record buffers on OK. EditStaffPayrollData loads the employee's
 * other-employer lines, runs the form and, once it is accepted, stores the changes to those lines.
 * The constructor builds the pages, then FormCreate fills them and remembers the shown texts, so
 * that saving can tell an edited field from one left alone. Properties on the edits carry record
 * field numbers, and checked_ lists the fields tested both on leaving them and on OK. SaveAll
 * checks and writes in a fixed order, stopping at the first refusal.
 */
#include "payroll/entry/staff_payroll_editor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "payroll/banks/bank_catalogue.h"
#include "payroll/declarations/forms/main_tax_data.h"
#include "payroll/engine/money.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip_calc.h"
#include "payroll/engine/tax_reliefs.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/bank_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/payments_fields.h"
#include "shared/records/recap_group_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_ids.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/pick_date.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/write_failures.h"
#include "shared/values/texts.h"

namespace {

// Holds a QObject pointer to the label that belongs to an edit. LabelCaption reads it back to name
// the field in messages, so the value has to be stored as QObject*, not as QLabel*.
const char kLabelProperty[] = "fieldLabel";
// Holds the number of the record field that an edit shows. An edit without the property reads as
// 0, and the loops over tagged edits take 0 as "no field here".
const char kTagProperty[] = "fieldTag";

// Bounds the remembered page: indexes 1 to 6 are accepted from the settings, and other values open
// the first page.
constexpr int kPages = 7;
// Number of reusable label and edit pairs on the bank page. CmbFileBankChange hands them out to
// the fields of the chosen bank and stops when they run out.
constexpr int kBankFields = 5;
// Bits of SalData field 101 that the dialog shows besides the payslip's
// (kSalDataCalcAfterLeaving, kSalDataChildRelief): the child relief in the
// annual equalisation of last year and of this year.
constexpr int kPayAfterLeaveBit = kSalDataCalcAfterLeaving;
// These bits share one byte with the two named constants, so SaveAll clears and sets them together
// and leaves the remaining bits of the byte alone.
constexpr int kOldYearChildrenBit = 2;
constexpr int kAdvanceChildrenBit = kSalDataChildRelief;
constexpr int kYearChildrenBit = 8;
// The insured kind that covers every social risk is stored as 250 and shown
// as the kind of RecordId 12 with its check box.
constexpr std::int32_t kAllRisksKind = 250;
// The list has no selection for 250 of its own: a stored 250 is shown as item 12 with
// ChkNiiIncludeNeto ticked, and item 12 with the tick is stored as 250 again.
constexpr std::int32_t kAllRisksBase = 12;
// The list runs from 0 to 10 years. FormCreate adds one more item when the record holds 11 or
// more.
constexpr int kFirstYearItems = 11;
constexpr int kNotTaxedRows = kSalDataNonTaxableIncomePairs;
// Codes outside 101 to 111 end the loading of the grid and are refused on OK, so both directions
// have to use the same bounds.
constexpr int kFirstIncomeCode = 101;
constexpr int kLastIncomeCode = 111;
constexpr std::size_t kGridCellText = 32;
// Upper limit for either count of children, used when showing a stored count and when checking a
// typed one.
constexpr int kMaxChildren = 20;

// Looks at the first byte only, in code page 1251, so "Да" counts as yes, while an empty text or
// one with another first letter counts as no.
bool IsYes(std::string_view text) {
  return !text.empty() && (text[0] == '\xC4' || text[0] == '\xE4');  // 'Д', 'д'
}

// The banks whose salary-transfer files the dialog offers.
bool IsFileBank(std::int32_t id) {
  // Ids 16, 17 and 21 to 27 are left out. Such a bank can still be chosen for the account, and
  // LoadBankPage adds it to the file list when the employee's record already names it.
  return id != 16 && id != 17 && (id < 21 || id > 27);
}

// An amount smaller than kMinMoney in either direction gives an empty text, so a zero shows as a
// blank cell or field. SaveCorrectionEntry uses the same threshold to decide whether there is
// anything to store.
std::string AmountText(double amount) {
  return std::fabs(amount) >= kMinMoney ? FormatNumberByType(ValueType::CURRENCY, amount)
                                        : std::string();
}

// Codes and amounts alternate in consecutive fields: with base field B, pair 0 takes B and B + 1,
// and pair 1 takes B + 2 and B + 3. NotTaxedAmountTag must keep the same step of 2.
FieldTag NotTaxedCodeTag(int k) {
  return FieldTag(std::int16_t(kSalDataFieldNonTaxableIncomes.Number() + 2 * k));
}

FieldTag NotTaxedAmountTag(int k) {
  return FieldTag(std::int16_t(kSalDataFieldNonTaxableIncomes.Number() + 2 * k + 1));
}

// One line of the percentage page. The control names identify the edits, while the tags are the
// fields of the payroll record that FormCreate reads and SaveAll writes.
struct PercentRow {
  std::string_view caption;
  const char* employerName;
  std::int16_t employerTag;
  const char* employeeName;  // null: the fund has no employee share
  std::int16_t employeeTag;
};

// The order here is the order of the rows on the page and, through Watch, the order in which OK
// checks them. A row needs a null name and tag 0 when it has no employee edit.
const PercentRow kPercentRows[] = {
    {"Процент за ФП"_cp, "EEmprFP", 14507, "EEmpFP", 14007},
    {"Процент за ФОЗМ"_cp, "EEmprFOZM", 14508, "EEmpFOZM", 14008},
    {"Процент за ФБ"_cp, "EEmprFB", 14509, "EEmpFB", 14009},
    {"Процент за ЗО"_cp, "EEmprZO", 14510, "EEmpZO", 14010},
    {"Процент за ДЗПО"_cp, "EEmprDZPO", 14511, "EEmpDZPO", 14011},
    {"Процент върху СР за ДОО"_cp, "EEmprSR_DOO", 14512, "EEmpSR_DOO", 14012},
    {"Процент върху СР за ЗО"_cp, "EEmprSR_ZO", 14513, "EEmpSR_ZO", 14013},
    {"Процент върху СР за ДЗПО"_cp, "EEmprSR_DZPO", 14514, "EEmpSR_DZPO", 14014},
    {"Процент за ФТЗПБ"_cp, "EEmprFTZP", 14601, nullptr, 0},
    {"Процент за ЗО върху обезщетения"_cp, "EEmprZOComp", 14603, nullptr, 0},
    {"Процент за ЗО при неплатен отпуск"_cp, "EEmprZOAbs", 14604, "EZOAbs", 14054},
    {"Процент за УПФ"_cp, "EEmprUFP", 14606, nullptr, 0},
    {"Процент за ФГВРС"_cp, "EEmprFGVRS", 14607, nullptr, 0},
};

// One tagged amount edit of page 5. The label's control name is made by putting "Lbl" before the
// name given here.
struct AmountEdit {
  const char* name;
  std::string_view caption;
  FieldTag tag;
};

const AmountEdit kExtraPayEdits[] = {
    {"E24May", "ДТВ - 24-ти май"_cp, kSalDataFieldMay24},
    {"E15Sept", "ДТВ - 15-ти септември"_cp, kSalDataFieldSeptember15},
    {"EChristmas", "ДТВ - Коледа"_cp, kSalDataFieldChristmas},
    {"E13Salary", "ДМС (13-та заплата)"_cp, kSalDataFieldThirteenthOld},
    {"EditDifPay", "Диференцирано заплащане"_cp, kSalDataFieldDifferentiated},
    {"EditSum0111", "ДТВ - 1-ви ноември"_cp, kSalDataFieldNovember1},
};

}  // namespace

// The annual statement belongs to the year just ending in December and to the previous year in the
// other months: month 12 of 2024 gives 2024, and month 3 of 2025 also gives 2024.
int StatementYear(int month, int year) {
  return month == 12 ? year : year - 1;
}

// ---- building ---------------------------------------------------------------------

TFEditStaff::TFEditStaff(QWidget* owner, RecordSpan staff, RecordSpan salData, RecordSpan bankData,
                         std::vector<OtherEmployerIncome>& list)
    : FormBase(owner, "FEditStaff", " Данни за служител"_cp),
      staff_(staff),
      salData_(salData),
      bankData_(bankData),
      list_(list) {
  // With an empty staff record the id is 0, and the buttons for other employers then do nothing.
  employee_ = staff_.size() > 0 ? GetRecordId(staff_) : 0;
  const SystemSettings system = GetSystemSettings();
  // Has to be known before FormCreate runs, because LoadStatementCorrections picks the correction
  // to show by this year.
  statementYear_ = StatementYear(system.CurrentMonth(), system.CurrentYear());

  auto* layout = new QVBoxLayout(this);
  PEmployee = MakeControl<QLabel>(this, "PEmployee");
  PEmployee->setFrameShape(QFrame::Panel);
  layout->addWidget(PEmployee);
  PageControl = MakeControl<QTabWidget>(this, "PageControl");
  layout->addWidget(PageControl);
  BuildPage1(AddTabSheet(PageControl, "Tab1", "Общи данни"_cp));
  SBoxDeficit =
      MakeControl<QScrollArea>(AddTabSheet(PageControl, "Tab2", "Начисления"_cp), "SBoxDeficit");
  SBoxStoppages =
      MakeControl<QScrollArea>(AddTabSheet(PageControl, "Tab3", "Удръжки"_cp), "SBoxStoppages");
  // The scroll areas are placed empty. Their contents depend on the payment kinds table and are
  // built later by BuildPaymentInputs.
  for (QScrollArea* box : {SBoxDeficit, SBoxStoppages})
    (new QVBoxLayout(box->parentWidget()))->addWidget(box);
  BuildPage4(AddTabSheet(PageControl, "Tab4", "Осиг. проценти"_cp));
  BuildPage5(AddTabSheet(PageControl, "Tab5", "Доп. ведомости"_cp));
  BuildPage6(AddTabSheet(PageControl, "Tab6", "Банка"_cp));
  BuildPage7(AddTabSheet(PageControl, "Tab7", " Год. изр. и чл. 73 "_cp));

  BBSave = MakeControl<QPushButton>(this, "BBSave", "ОК"_cp);
  BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  BBSave->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BBSave);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);
  connect(BBSave, &QPushButton::clicked, this, [this] { BBSaveClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

  LblIndividualCalendar->setVisible(staff_.size() > 0 &&
                                    GetFieldInt(staff_, kStaffFieldOwnCalendar, 1) != 0);
  FormCreate();

  // The page left open last time is restored after the form is filled. shownPage_ keeps the
  // opening page so that done() can see whether the user moved to another one.
  const int start = CurrentSalariesConfig().payrollEditorPage;
  shownPage_ = start >= 1 && start < kPages ? start : 0;
  PageControl->setCurrentIndex(shownPage_);
}

// Appends a label and edit as a new row of the page's grid and links the two through
// kLabelProperty. The page must already have a QGridLayout, since the cast is not checked at run
// time.
QLineEdit* TFEditStaff::AddEdit(QWidget* page, std::string_view name, std::string_view labelName,
                                std::string_view caption) {
  auto* grid = static_cast<QGridLayout*>(page->layout());
  auto* label = MakeControl<QLabel>(page, labelName, caption);
  auto* edit = MakeControl<QLineEdit>(page, name);
  label->setBuddy(edit);
  edit->setProperty(kLabelProperty, QVariant::fromValue(static_cast<QObject*>(label)));
  // Taken before the label is added, because adding it makes rowCount() grow. QGridLayout reports
  // one row even when empty, so the first pair lands in row 1.
  const int row = grid->rowCount();
  grid->addWidget(label, row, 0);
  grid->addWidget(edit, row, 1);
  return edit;
}

// Registers an edit for checking by type when the focus leaves it and again on OK. checked_ keeps
// the order of these calls, and SaveAll follows it for the tagged fields. With skippedForCancel
// set, moving to the Cancel button does not trigger the check.
void TFEditStaff::Watch(QLineEdit* edit, ValueType type, std::string message,
                        bool skippedForCancel) {
  checked_.push_back({edit, type, std::move(message), skippedForCancel});
  edit->installEventFilter(this);
}

// The edits made here carry no field tag, so FormCreate and SaveAll handle them by name. CBNiiType
// must exist before the event filter can see a focus change, because the filter compares against
// it first.
void TFEditStaff::BuildPage1(QWidget* page) {
  auto* grid = new QGridLayout(page);
  EEmployeeSalary = AddEdit(page, "EEmployeeSalary", "LblEmployeeSalary", "Размер на ОТВ"_cp);
  EYearPercent = AddEdit(page, "EYearPercent", "LblYearPercent", "Годишен процент ДТВ"_cp);
  auto* firstYearLabel = MakeControl<QLabel>(page, "LblFirstYear", "Плаща се след"_cp);
  CBFirstYear = MakeControl<QComboBox>(page, "CBFirstYear");
  AddItem(CBFirstYear, "-", 0);
  AddItem(CBFirstYear, "1 година трудов стаж"_cp, 1);
  // Adds 2 to 10. The item data holds the number of years, and saving uses that data instead of
  // the position, which keeps an added item such as 15 correct.
  for (int years = 2; years < kFirstYearItems; ++years)
    AddItem(CBFirstYear, StrPrintf("%d", years) + std::string(" години трудов стаж"_cp), years);
  grid->addWidget(firstYearLabel, grid->rowCount(), 0);
  // Adding the label has already made the grid one row longer, so rowCount() - 1 is the label's
  // own row. The other label and control pairs on this page rely on the same step.
  grid->addWidget(CBFirstYear, grid->rowCount() - 1, 1);
  EExperience = AddEdit(page, "EExperience", "LblExperience", "Трудов стаж (за ДТВ)"_cp);
  EditContractPay =
      AddEdit(page, "EditContractPay", "LblContractPay", "Уговорено възнаграждение"_cp);
  EAdvanceToGet = AddEdit(page, "EAdvanceToGet", "LblAdvanceToGet", "Аванс за удържане"_cp);
  EAdvanceToPay = AddEdit(page, "EAdvanceToPay", "LblAdvanceToPay", "Аванс за изплащане"_cp);
  auto* groupLabel = MakeControl<QLabel>(page, "LblGroup", "Рекапитулационна група"_cp);
  CmbGroup = MakeControl<QComboBox>(page, "CmbGroup");
  grid->addWidget(groupLabel, grid->rowCount(), 0);
  grid->addWidget(CmbGroup, grid->rowCount() - 1, 1);

  EditHireDate = AddEdit(page, "EditHireDate", "LblHireDate", "Дата на постъпване"_cp);
  auto* hireButton = MakeControl<QPushButton>(page, "BtnHireDate", "...");
  grid->addWidget(hireButton, grid->rowCount() - 1, 2);
  EditFireDate = AddEdit(page, "EditFireDate", "LblFireDate", "Дата на напускане"_cp);
  auto* fireButton = MakeControl<QPushButton>(page, "BinFireDate", "...");
  grid->addWidget(fireButton, grid->rowCount() - 1, 2);
  connect(hireButton, &QPushButton::clicked, this,
          [this, hireButton] { BtnHireDateClick(hireButton); });
  connect(fireButton, &QPushButton::clicked, this,
          [this, fireButton] { BtnHireDateClick(fireButton); });

  ChkChildrenTaxReduction = MakeControl<QCheckBox>(
      page, "ChkChildrenTaxReduction", " Авансово ползване на данъчни облекчения за деца"_cp);
  ChkPayAfterLeave =
      MakeControl<QCheckBox>(page, "ChkPayAfterLeave", " Фиш за месеца след напускането"_cp);
  ChkInvalid = MakeControl<QCheckBox>(page, "ChkInvalid", " Намалена работоспособност"_cp);
  for (QCheckBox* box : {ChkChildrenTaxReduction, ChkPayAfterLeave, ChkInvalid})
    grid->addWidget(box, grid->rowCount(), 0, 1, 3);
  ENormalHours =
      AddEdit(page, "ENormalHours", "LblNormalHours", "Отработени часове (по договор)"_cp);
  EExtraHours = AddEdit(page, "EExtraHours", "LblExtraHours", "Часове извънреден труд"_cp);

  auto* niiLabel = MakeControl<QLabel>(page, "LblNiiType", "Вид осигурен"_cp);
  CBNiiType = MakeControl<QComboBox>(page, "CBNiiType");
  // The combo box is editable so that the user can type the start of a kind. Typed text must not
  // become a new item, and MatchComboText does the matching in place of Qt's completer.
  CBNiiType->setEditable(true);
  CBNiiType->setInsertPolicy(QComboBox::NoInsert);
  CBNiiType->setCompleter(nullptr);
  CBNiiType->setMaxVisibleItems(12);
  grid->addWidget(niiLabel, grid->rowCount(), 0);
  grid->addWidget(CBNiiType, grid->rowCount() - 1, 1);
  ChkNiiIncludeNeto =
      MakeControl<QCheckBox>(page, "ChkNiiIncludeNeto", "За всички осигурени социални рискове"_cp);
  grid->addWidget(ChkNiiIncludeNeto, grid->rowCount(), 1, 1, 2);
  LNiiType = MakeControl<QLabel>(page, "LNiiType");
  LNiiType->setWordWrap(true);
  grid->addWidget(LNiiType, grid->rowCount(), 0, 1, 3);
  EditExtraInsureSum =
      AddEdit(page, "EditExtraInsureSum", "LblExtraInsureSum",
              "Сума, върху която са платени осигурителни вноски при друг работодател"_cp);
  LblIndividualCalendar = MakeControl<QLabel>(page, "LblIndividualCalendar",
                                              "Служителят има индивидуален работен календар"_cp);
  grid->addWidget(LblIndividualCalendar, grid->rowCount(), 0, 1, 3);
  grid->setRowStretch(grid->rowCount(), 1);

  // These fields are checked even when the focus goes to Cancel, unlike the sums registered
  // further down. SaveAll takes their types through FindChecked without a null test, so removing
  // one of these registrations means changing SaveAll too.
  Watch(EExperience, ValueType::YEARS, "Невалидни данни \"Трудов стаж\"!"_cp, false);
  Watch(EEmployeeSalary, ValueType::CURRENCY, "Невалидни данни \"Размер на ОТВ\"!"_cp, false);
  Watch(EYearPercent, ValueType::CURRENCY, "Невалидни данни \"Годишен процент\"!"_cp, false);
  // The hours and the agreed pay are checked each by its own type.
  Watch(ENormalHours, ValueType::INTEGER, "Невалидни данни \"Отработени часове\"!"_cp, false);
  Watch(EExtraHours, ValueType::CURRENCY, "Невалидни данни \"Часове извънреден труд\"!"_cp, false);
  Watch(EditContractPay, ValueType::CURRENCY, "Невалидни данни \"Уговорено възнаграждение\"!"_cp,
        false);
  for (QLineEdit* edit : {EAdvanceToGet, EAdvanceToPay, EditExtraInsureSum})
    Watch(edit, ValueType::CURRENCY, "Невалидни данни."_cp, true);

  connect(CBNiiType, &QComboBox::currentIndexChanged, this, [this] { CBNiiTypeChange(); });
  // Both the combo box and its inner line edit are watched, so that CBNiiTypeExit runs whichever
  // of the two receives the focus-out event.
  CBNiiType->installEventFilter(this);
  CBNiiType->lineEdit()->installEventFilter(this);
}

// Builds the percentage rows from kPercentRows. Because the edits are tagged and watched, no
// further code per field is needed: FormCreate fills them and SaveAll stores them from checked_.
void TFEditStaff::BuildPage4(QWidget* page) {
  auto* grid = new QGridLayout(page);
  grid->addWidget(MakeControl<QLabel>(page, "LblEmployer", "Работодател"_cp), 0, 1);
  grid->addWidget(MakeControl<QLabel>(page, "LblEmployee", "Служител"_cp), 0, 2);
  int row = 1;
  for (const PercentRow& r : kPercentRows) {
    auto* label = new QLabel(page);
    SetCaption(label, r.caption);
    grid->addWidget(label, row, 0);
    auto* employer = MakeControl<QLineEdit>(page, r.employerName);
    employer->setProperty(kTagProperty, int(r.employerTag));
    grid->addWidget(employer, row, 1);
    Watch(employer, ValueType::FLOAT3, "Невалидни данни."_cp, true);
    // A fund without an employee share leaves its third column empty and registers no second edit.
    if (r.employeeName) {
      auto* employee = MakeControl<QLineEdit>(page, r.employeeName);
      employee->setProperty(kTagProperty, int(r.employeeTag));
      grid->addWidget(employee, row, 2);
      Watch(employee, ValueType::FLOAT3, "Невалидни данни."_cp, true);
    }
    ++row;
  }
  grid->setRowStretch(row, 1);
}

// Adding a line to kExtraPayEdits is enough to get an edit that is shown, checked as currency and
// saved, since the tag set here connects it to the payroll record.
void TFEditStaff::BuildPage5(QWidget* page) {
  auto* grid = new QGridLayout(page);
  for (const AmountEdit& e : kExtraPayEdits) {
    const std::string name = e.name;
    QLineEdit* edit = AddEdit(page, name, "Lbl" + name, e.caption);
    edit->setProperty(kTagProperty, int(e.tag.Number()));
    Watch(edit, ValueType::CURRENCY, "Невалидни данни."_cp, true);
  }
  grid->setRowStretch(grid->rowCount(), 1);
}

void TFEditStaff::BuildPage6(QWidget* page) {
  auto* grid = new QGridLayout(page);
  auto* fileLabel = MakeControl<QLabel>(page, "LblFileBank", "Файл за"_cp);
  CmbFileBank = MakeControl<QComboBox>(page, "CmbFileBank");
  CmbFileBank->setMaxVisibleItems(24);
  CHBSend = MakeControl<QCheckBox>(page, "CHBSend", "За изпращане "_cp);
  grid->addWidget(fileLabel, 0, 0);
  grid->addWidget(CmbFileBank, 0, 1, 1, 5);
  grid->addWidget(CHBSend, 1, 1, 1, 5);
  LblCardBank = MakeControl<QLabel>(page, "LblCardBank", "Превод към"_cp);
  CmbCardBank = MakeControl<QComboBox>(page, "CmbCardBank");
  CmbCardBank->setMaxVisibleItems(28);
  grid->addWidget(LblCardBank, 2, 0);
  grid->addWidget(CmbCardBank, 2, 1, 1, 5);

  // Describes one piece of the account number. The pointer to the member lets the loop below
  // create the edit and store it in its own named member.
  struct IbanPart {
    QLineEdit** edit;
    const char* name;
    const char* labelName;
    std::string_view caption;
    int maxLength;
  };
  // The lengths 2, 2, 4, 4 and 10 add up to the 22 characters of a Bulgarian IBAN. LoadBankPage
  // cuts the stored number at the matching offsets 0, 2, 4, 8 and 12.
  const IbanPart parts[] = {
      {&EditIBANCountry, "EditIBANCountry", "LblIBANCountry", "Код на държавата"_cp, 2},
      {&EditIBANNumber, "EditIBANNumber", "LblIBANNumber", "", 2},
      {&EditIBANBank, "EditIBANBank", "LblIBANBank", "Код на банката"_cp, 4},
      {&EditIBANUnit, "EditIBANUnit", "LblIBANUnit", "Код на клона (БАЕ)"_cp, 4},
      {&EditIBANClient, "EditIBANClient", "LblIBANClient", "Сметка на клиента"_cp, 10},
  };
  int col = 1;
  for (const IbanPart& p : parts) {
    auto* label = MakeControl<QLabel>(page, p.labelName, p.caption);
    auto* edit = MakeControl<QLineEdit>(page, p.name);
    edit->setMaxLength(p.maxLength);
    edit->setProperty(kLabelProperty, QVariant::fromValue(static_cast<QObject*>(label)));
    grid->addWidget(label, 3, col);
    grid->addWidget(edit, 4, col);
    *p.edit = edit;
    ++col;
  }
  // The two check digits are calculated from the other four parts by EditIBANChange, so the user
  // cannot type them.
  EditIBANNumber->setEnabled(false);
  grid->addWidget(MakeControl<QLabel>(page, "LblIBAN", "IBAN"), 4, 0);

  grid->addWidget(
      MakeControl<QLabel>(page, "LblOtherData",
                          "Други данни, изисквани от банката, за която се прави файл"_cp),
      5, 0, 1, 6);
  // The pairs start hidden and untagged. CmbFileBankChange gives them a caption, a field number
  // and visibility according to the chosen bank.
  for (int n = 0; n < kBankFields; ++n) {
    const std::string number = std::to_string(n + 1);
    LText[n] = MakeControl<QLabel>(page, "LText" + number);
    EText[n] = MakeControl<QLineEdit>(page, "EText" + number);
    EText[n]->setProperty(kLabelProperty, QVariant::fromValue(static_cast<QObject*>(LText[n])));
    EText[n]->setProperty(kTagProperty, 0);
    LText[n]->hide();
    EText[n]->hide();
    grid->addWidget(LText[n], 6 + n, 0);
    grid->addWidget(EText[n], 6 + n, 1, 1, 5);
  }
  grid->setRowStretch(6 + kBankFields, 1);
  // EditIBANNumber is left out because the handler writes to it, and connecting it would call the
  // handler again from within itself.
  for (QLineEdit* edit : {EditIBANCountry, EditIBANBank, EditIBANUnit, EditIBANClient})
    connect(edit, &QLineEdit::textChanged, this, [this] { EditIBANChange(); });
}

// None of the edits on this page is registered with Watch, so they are checked on OK and not when
// the focus leaves them.
void TFEditStaff::BuildPage7(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  auto* top = new QWidget(page);
  auto* grid = new QGridLayout(top);
  layout->addWidget(top);
  EditChildrenSum1 = AddEdit(top, "EditChildrenSum1", "LblChildrenSum1", "Брой деца"_cp);
  EditChildrenSum2 =
      AddEdit(top, "EditChildrenSum2", "LblChildrenSum2", "Брой деца с увреждания"_cp);
  EditChildrenSum1->setMaxLength(8);
  EditChildrenSum2->setMaxLength(8);
  EditPensionSum =
      AddEdit(top, "EditPensionSum", "LblPensionSum", "Вноски за осиг. стаж по чл. 20"_cp);
  EditGifts05 = AddEdit(top, "EditGifts05", "LblGifts05", "По чл. 22, ал. 1, т. 1 (до 5 %)"_cp);
  EditGifts15 = AddEdit(top, "EditGifts15", "LblGifts15", "По чл. 22, ал. 1, т. 2 (до 15 %)"_cp);
  EditGifts50 = AddEdit(top, "EditGifts50", "LblGifts50", "По чл. 22, ал. 1, т. 3 (до 50 %)"_cp);
  ChkNoChildrenReduction = MakeControl<QCheckBox>(
      top, "ChkNoChildrenReduction",
      " Включване на данъчни облекчения за деца при годишното данъчно изравняване за текущата година"_cp);
  ChkChildrenReductionOldYear = MakeControl<QCheckBox>(
      top, "ChkChildrenReductionOldYear",
      " Включване на данъчни облекчения за деца при годишното данъчно изравняване за миналата година"_cp);
  grid->addWidget(ChkNoChildrenReduction, grid->rowCount(), 0, 1, 2);
  grid->addWidget(ChkChildrenReductionOldYear, grid->rowCount(), 0, 1, 2);

  LblNotTaxedIncome = MakeControl<QLabel>(page, "LblNotTaxedIncome");
  layout->addWidget(LblNotTaxedIncome);
  NotTaxedIncomeGrid = MakeControl<StringGrid>(page, "NotTaxedIncomeGrid");
  NotTaxedIncomeGrid->SetColCount(3);
  // One row more than there are stored pairs, because row 0 holds the headings. Pair k is
  // therefore shown in row k + 1.
  NotTaxedIncomeGrid->SetRowCount(kNotTaxedRows + 1);
  NotTaxedIncomeGrid->SetFixedRows(1);
  NotTaxedIncomeGrid->SetFixedCols(1);
  NotTaxedIncomeGrid->Editing = true;
  NotTaxedIncomeGrid->setMinimumHeight(NotTaxedIncomeGrid->DefaultRowHeight() * 5 + 4);
  layout->addWidget(NotTaxedIncomeGrid);

  layout->addWidget(
      MakeControl<QLabel>(page, "LblOtherEmployers", "Доходи при други работодатели"_cp));
  Grid = MakeControl<StringGrid>(page, "Grid");
  // Column 0 is the year, 1 the name, 2 the code, and 3 to 8 take the six amounts in the order
  // used by FillOtherEmployersGrid.
  Grid->SetColCount(9);
  Grid->SetRowCount(2);
  Grid->SetFixedRows(1);
  Grid->SetFixedCols(1);
  Grid->SetDefaultRowHeight(18);
  Grid->SetRowSelect(true);
  layout->addWidget(Grid);
  auto* gridButtons = new QHBoxLayout;
  auto* add = MakeControl<QPushButton>(page, "BtnAddEmployer", "Добави"_cp);
  auto* edit = MakeControl<QPushButton>(page, "BtnEditEmployer", "Редактирай"_cp);
  auto* remove = MakeControl<QPushButton>(page, "BtnDeleteEmployer", "Изтрий"_cp);
  for (QPushButton* b : {add, edit, remove}) gridButtons->addWidget(b);
  gridButtons->addStretch();
  layout->addLayout(gridButtons);
  connect(add, &QPushButton::clicked, this, [this] { BtnAddEmployerClick(); });
  connect(edit, &QPushButton::clicked, this, [this] { BtnEditEmployerClick(); });
  connect(remove, &QPushButton::clicked, this, [this] { BtnDeleteEmployerClick(); });
  Grid->OnDblClick = [this] { GridDblClick(); };

  auto* corrections = new QWidget(page);
  auto* cgrid = new QGridLayout(corrections);
  layout->addWidget(corrections);
  cgrid->addWidget(MakeControl<QLabel>(
                       corrections, "LblCorrections73",
                       "Корекции на данните за Справка 73 (въвеждат се ръчно при необходимост)"_cp),
                   0, 0, 1, 3);
  LblYear73 = MakeControl<QLabel>(corrections, "LblYear73");
  cgrid->addWidget(LblYear73, 0, 3);
  cgrid->addWidget(MakeControl<QLabel>(corrections, "LblCorrection", "Корекция на:"_cp), 1, 0);
  cgrid->addWidget(
      MakeControl<QLabel>(corrections, "LblReliefs", "Данъчни облекчения по ЗДДФЛ:"_cp), 1, 2);
  // Places a correction field on the small grid: the label goes to col and its edit to col + 1,
  // which makes two column pairs, starting at 0 and at 2.
  struct Correction {
    QLineEdit** edit;
    const char* name;
    const char* labelName;
    std::string_view caption;
    int row, col;
  };
  const Correction edits[] = {
      {&EditExtraSumm, "EditExtraSumm", "Lbl11", "облагаемия доход"_cp, 2, 0},
      {&EditExtraTax, "EditExtraTax", "Lbl12", "удържания данък"_cp, 3, 0},
      {&EditDOO, "EditDOO", "Lbl13", "осигурителните вноски"_cp, 4, 0},
      {&EditInvalidSum, "EditInvalidSum", "LblInvalidSum", "за намалена работоспособност"_cp, 2, 2},
      {&EditVolPens, "EditVolPens", "Lbl21", "за доброволно осигуряване"_cp, 3, 2},
      {&EditVolZO, "EditVolZO", "Lbl23", "за добр. ЗО и застр. \"Живот\""_cp, 4, 2},
  };
  for (const Correction& c : edits) {
    auto* label = MakeControl<QLabel>(corrections, c.labelName, c.caption);
    auto* e = MakeControl<QLineEdit>(corrections, c.name);
    e->setProperty(kLabelProperty, QVariant::fromValue(static_cast<QObject*>(label)));
    cgrid->addWidget(label, c.row, c.col);
    cgrid->addWidget(e, c.row, c.col + 1);
    *c.edit = e;
  }
}

// ---- filling ----------------------------------------------------------------------

void TFEditStaff::FormCreate() {
  // Without a staff record the controls stay unfilled and no snapshot is taken. BBSaveClick
  // returns at once in the same case, so nothing can be written from them.
  if (staff_.empty()) return;
  // The insured kind.
  FillCodedLookupList(CBNiiType, kTableInsuredKinds, kClassifierFieldName, kClassifierFieldCode);
  std::int32_t kind = GetFieldInt(staff_, kStaffFieldInsuredKind, 4);
  // A stored 250 ticks the box and is looked up as 12. SaveAll turns 12 with the tick back into
  // 250, so the pair of conversions must stay in step.
  if (kind == kAllRisksKind) {
    ChkNiiIncludeNeto->setChecked(true);
    kind = kAllRisksBase;
  }
  CBNiiType->setCurrentIndex(FindItemObject(CBNiiType, kind));
  // Called directly because currentIndexChanged is not emitted when the index stays the same, and
  // the description label and the check box must be set up in that case as well.
  CBNiiTypeChange();

  // The header and the staff fields.
  PEmployee->setText(FromCp1251(GetFieldText(staff_, kStaffFieldNumber) + "  " +
                                GetFieldText(staff_, kStaffFieldFirstName) + " " +
                                GetFieldText(staff_, kStaffFieldMiddleName) + " " +
                                GetFieldText(staff_, kStaffFieldLastName)));
  SetControlText(EExperience, GetFieldText(staff_, kStaffFieldSpecialityService));
  SetControlText(EEmployeeSalary, GetFieldText(staff_, kStaffFieldSalary));
  SetControlText(EYearPercent, GetFieldText(staff_, kStaffFieldSeniorityPercent));
  // A number of years above the list (the group operation stores up to 30)
  // gets an item of its own, so that it is kept.
  const int years = TextToInt(GetFieldText(staff_, kStaffFieldSeniorityMinYears));
  // For example, a stored 15 adds an item for 15 years carrying 15 as its data. Without it the
  // search below would fail, the list would fall back to "-", and OK would erase the value.
  if (years >= kFirstYearItems)
    AddItem(CBFirstYear, StrPrintf("%d", years) + std::string(" години трудов стаж"_cp), years);
  // A value below 1 selects "-", which SaveAll stores as an empty text.
  CBFirstYear->setCurrentIndex(years >= 1 ? std::max(0, FindItemObject(CBFirstYear, years)) : 0);
  SetControlText(EditContractPay, GetFieldText(staff_, kStaffFieldSalaryWithBonus));
  SetControlText(ENormalHours, GetFieldText(staff_, kStaffFieldWorkedHours));
  SetControlText(EExtraHours, GetFieldText(staff_, kStaffFieldOvertimeHours));
  SetControlText(EditHireDate, GetFieldText(staff_, kStaffFieldHireDate));
  SetControlText(EditFireDate, GetFieldText(staff_, kStaffFieldLeaveDate));
  ChkInvalid->setChecked(IsYes(GetFieldText(staff_, kStaffFieldReducedCapacity)));

  // The bits of field 101.
  const int flags = GetFieldInt(salData_, kSalDataFieldFlags, 1);
  ChkPayAfterLeave->setChecked(flags & kPayAfterLeaveBit);
  // A tick stands for a set bit here, in spite of the "No" in the control's name: the box includes
  // the child relief in this year's annual equalisation.
  ChkNoChildrenReduction->setChecked(flags & kYearChildrenBit);
  ChkChildrenReductionOldYear->setChecked(flags & kOldYearChildrenBit);
  ChkChildrenTaxReduction->setChecked(flags & kAdvanceChildrenBit);

  // Page 1's other-employer sum and page 7's reliefs.
  SetControlText(EditExtraInsureSum, GetFieldText(salData_, kSalDataFieldInsuredElsewhere));
  for (auto [edit, tag] : {std::pair{EditChildrenSum1, kSalDataFieldChildren},
                           std::pair{EditChildrenSum2, kSalDataFieldDisabledChildren}}) {
    const std::string text = GetFieldText(salData_, tag);
    const int count = TextToInt(text);
    // A stored count outside 1 to 20 is shown as blank. SetEditedText leaves the stored value
    // alone for as long as the field still reads as it was shown.
    if (count >= 1 && count <= kMaxChildren) SetControlText(edit, text);
  }
  SetControlText(EditPensionSum, GetFieldText(salData_, kSalDataFieldPensionContributions));
  SetControlText(EditGifts05, GetFieldText(salData_, kSalDataFieldDonations5));
  SetControlText(EditGifts15, GetFieldText(salData_, kSalDataFieldDonations15));
  SetControlText(EditGifts50, GetFieldText(salData_, kSalDataFieldDonations50));

  // The non-taxed incomes.
  StringGrid& notTaxed = *NotTaxedIncomeGrid;
  notTaxed.SetCell(1, 0, "Код"_cp);
  notTaxed.SetCell(2, 0, "Сума"_cp);
  notTaxed.SetColWidth(0, 12);
  notTaxed.SetColWidth(1, notTaxed.Canvas().TextWidth("_9999_"));
  notTaxed.SetColWidth(2, notTaxed.Canvas().TextWidth("_99999999.99_"));
  for (int k = 0; k < kNotTaxedRows; ++k) {
    const int code = GetFieldInt(salData_, NotTaxedCodeTag(k), 2);
    // The first code outside the range ends the list, so stored pairs must stand together without
    // gaps. SaveNotTaxedIncome closes up the blank rows for this reason.
    if (code < kFirstIncomeCode || code > kLastIncomeCode) break;
    notTaxed.SetCell(1, k + 1, StrPrintf("%d", code));
    notTaxed.SetCell(2, k + 1, GetFieldText(salData_, NotTaxedAmountTag(k)));
  }

  // The art. 73 corrections and the other employers.
  LoadStatementCorrections();

  // Pages 4 and 5.
  for (const CheckedEdit& c : checked_)
    if (const int tag = c.edit->property(kTagProperty).toInt(); tag != 0)
      SetControlText(c.edit, GetFieldText(salData_, FieldTag(std::int16_t(tag))));

  // The advances and the recapitulation group.
  SetControlText(EAdvanceToGet, GetFieldText(salData_, kSalDataFieldAdvance));
  SetControlText(EAdvanceToPay, GetFieldText(salData_, kSalDataFieldNextAdvance));
  FillLookupList(CmbGroup, kTableRecapGroups, kRecapGroupFieldName);
  // A group number that is not in the list gives no selection, and SaveAll stores a missing
  // selection as 0.
  CmbGroup->setCurrentIndex(
      FindItemObject(CmbGroup, GetFieldInt(staff_, kStaffFieldRecapGroup, 4)));

  // The payment inputs.
  BuildPaymentInputs(2, SBoxDeficit);
  BuildPaymentInputs(3, SBoxStoppages);

  // The bank page.
  LoadBankPage();

  // Must come after the filling of the fields: a text put in later would look like a user's edit
  // and be written on OK. The search goes down through the child widgets, so it also covers the
  // payment inputs, which became children of the form through their scroll areas.
  for (const QLineEdit* edit : findChildren<QLineEdit*>()) shownTexts_.Keep(edit, ControlText(edit));
  // The list positions are remembered, not the bank ids, so items must not be inserted before the
  // current ones while the form is open.
  shownFileBank_ = CmbFileBank->currentIndex();
  shownCardBank_ = CmbCardBank->currentIndex();
  shownSend_ = CHBSend->isChecked();
}

// Compares both bank lists, the send box and the texts with the snapshot from FormCreate. A single
// difference makes SaveBankPage write the bank record again. The texts are compared without
// surrounding spaces.
bool TFEditStaff::BankPageUntouched() const {
  if (CmbFileBank->currentIndex() != shownFileBank_ ||
      CmbCardBank->currentIndex() != shownCardBank_ || CHBSend->isChecked() != shownSend_)
    return false;
  for (const QLineEdit* edit :
       {EditIBANCountry, EditIBANNumber, EditIBANBank, EditIBANUnit, EditIBANClient})
    if (edit && !Untouched(edit, ValueType::TEXT)) return false;
  for (const QLineEdit* edit : EText)
    if (edit && !Untouched(edit, ValueType::TEXT)) return false;
  return true;
}

// Fills the bank lists, then the account parts, then the bank's further fields. The further fields
// come last because their field numbers are unknown until CmbFileBankChange has run.
void TFEditStaff::LoadBankPage() {
  AddItem(CmbFileBank, "Няма"_cp, 0);
  AddItem(CmbCardBank, "Няма"_cp, 0);
  for (const BankCatalogueRow& row : BankCatalogue()) {
    if (IsFileBank(row.id)) AddItem(CmbFileBank, row.name, row.id);
    AddItem(CmbCardBank, row.name, row.id);
  }
  const std::int32_t fileBank = GetFieldInt(bankData_, kBankDataFieldPaymentBank, 4);
  // A bank that makes no transfer file of its own is still the employee's:
  // it is shown, and kept by OK.
  if (fileBank != 0 && FindItemObject(CmbFileBank, fileBank) < 0 && !GetBankName(fileBank).empty())
    AddItem(CmbFileBank, GetBankName(fileBank), fileBank);
  CmbFileBank->setCurrentIndex(FindItemObject(CmbFileBank, fileBank));
  if (fileBank == 0) {
    CHBSend->setChecked(false);
    CHBSend->setEnabled(false);
  }
  // CmbFileBankChange, called below, removes this tick again when the chosen item is "Няма".
  CHBSend->setChecked(GetFieldText(bankData_, kBankDataFieldSend) == "Да"_cp.view());
  std::int32_t accountBank = GetFieldInt(bankData_, kBankDataFieldAccountBank, 4);
  // An employee without a separate account bank is shown with the file bank in both lists.
  // SaveBankPage applies the same fallback.
  if (accountBank == 0) accountBank = fileBank;
  CmbCardBank->setCurrentIndex(FindItemObject(CmbCardBank, accountBank));
  // The account field depends on the bank. When the bank has none, the IBAN parts are not filled
  // from the record.
  if (const FieldTag tag = GetBankAccountTag(accountBank); tag != kNoField) {
    // The expanded number must have at least 12 characters, since std::string::substr throws when
    // its start lies past the end. The pieces then go to the edits of lengths 2, 2, 4, 4 and 10.
    const std::string iban = ExpandAccountNumber(bankData_, tag);
    SetControlText(EditIBANCountry, iban.substr(0, 2));
    SetControlText(EditIBANNumber, iban.substr(2, 2));
    SetControlText(EditIBANBank, iban.substr(4, 4));
    SetControlText(EditIBANUnit, iban.substr(8, 4));
    SetControlText(EditIBANClient, iban.substr(12, 10));
  }
  // Has to run before the loop below, because it clears the further fields and assigns the field
  // numbers that the loop reads from.
  CmbFileBankChange();
  // Runs after the IBAN parts are set, so the country, bank and branch codes known from the bank
  // table replace those cut from the stored number.
  CmbCardBankChange();
  for (QLineEdit* edit : EText)
    if (const int tag = edit->property(kTagProperty).toInt(); tag != 0)
      SetControlText(edit, GetFieldText(bankData_, FieldTag(std::int16_t(tag))));
  // Connected after the filling, so that the setCurrentIndex calls above do not start the handlers
  // early. From here on, choosing another file bank clears the further fields.
  connect(CmbFileBank, &QComboBox::currentIndexChanged, this, [this] { CmbFileBankChange(); });
  connect(CmbCardBank, &QComboBox::currentIndexChanged, this, [this] { CmbCardBankChange(); });
}

// Creates one labelled edit for each usable payment kind that belongs to the given page, in table
// order. Deleted and unreadable records are passed over. The edits are collected in accrualInputs_
// for page 2 and otherwise in deductionInputs_, and SavePaymentInputs goes through those lists
// later.
void TFEditStaff::BuildPaymentInputs(int page, QScrollArea* box) {
  auto* content = new QWidget;
  std::vector<QLineEdit*>& inputs = page == 2 ? accrualInputs_ : deductionInputs_;
  RecordBuffer kind{};
  for (int n = 0, count = TableRecordCount(kTablePaymentKinds); n < count; ++n) {
    if (TableIsDeletedAt(kTablePaymentKinds, n)) continue;
    if (!TableReadRecord(kTablePaymentKinds, TableRecordIdAt(kTablePaymentKinds, n), kind))
      continue;
    // Record 14403 is placed on page 3 whatever page its own record names.
    const int kindPage =
        GetRecordId(kind) == 14403 ? 3 : TextToInt(GetFieldText(kind, kKindFieldInputPage));
    if (kindPage != page) continue;
    const int tag = TextToInt(GetFieldText(kind, kKindFieldInput));
    // A kind without a positive input field number has no place in the payroll record to read
    // from, so it gets no edit.
    if (tag < 1) continue;
    // The number of edits made so far is the row number, so skipped kinds leave no holes: the
    // first edit's row starts at 8, the second at 34, the third at 60.
    const int top = 8 + 26 * int(inputs.size());
    auto* label = new QLabel(content);
    SetCaption(label, GetFieldText(kind, kKindFieldShortName));
    label->setGeometry(10, top, 250, 20);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* edit = new QLineEdit(content);
    edit->setGeometry(266, top - 3, 120, 22);
    edit->setProperty(kTagProperty, tag);
    edit->setProperty(kLabelProperty, QVariant::fromValue(static_cast<QObject*>(label)));
    SetControlText(edit, GetFieldText(salData_, FieldTag(std::int16_t(tag))));
    inputs.push_back(edit);
  }
  content->setMinimumSize(400, 8 + 26 * int(inputs.size()));
  // QScrollArea takes ownership of the content widget here, together with the labels and edits
  // inside it. The widget is created without a parent for that reason.
  box->setWidget(content);
  box->verticalScrollBar()->setSingleStep(26);
}

// Splits the loaded lines into three groups. Lines with a code are other employers and stay in
// list_, lines without one are corrections. The statement year's correction goes into the page's
// fields, and those of other years wait in otherCorrections_. Until SaveCorrectionEntry joins them
// again, list_ is not the full list.
void TFEditStaff::LoadStatementCorrections() {
  SetCaption(LblYear73, StrPrintf("%d", statementYear_) + std::string(" г."_cp));
  SetCaption(LblNotTaxedIncome,
             std::string("Необлагаеми доходи, невключени във ведомостите за "_cp) +
                 std::to_string(statementYear_) + std::string(" година"_cp));
  otherCorrections_.clear();
  std::vector<OtherEmployerIncome> employers;
  for (const OtherEmployerIncome& item : list_) {
    // An empty code is the mark of a correction entry. SaveCorrectionEntry creates its entry with
    // the code left empty, so that it is recognised here the next time.
    if (!item.code.empty()) {
      employers.push_back(item);
      continue;
    }
    if (item.year != statementYear_) {
      // Kept aside and written back on OK.
      otherCorrections_.push_back(item);
      continue;
    }
    SetControlText(EditExtraSumm, AmountText(item.taxableIncome));
    SetControlText(EditExtraTax, AmountText(item.advanceTax));
    SetControlText(EditDOO, AmountText(item.contributions));
    SetControlText(EditInvalidSum, AmountText(item.reducedCapacityRelief));
    SetControlText(EditVolPens, AmountText(item.voluntaryInsurance));
    SetControlText(EditVolZO, AmountText(item.healthLifeInsurance));
  }
  // From here on, the position in list_ matches the grid row less the fixed rows, which the edit
  // and delete buttons depend on.
  list_ = std::move(employers);
  FillOtherEmployersGrid(*Grid);
}

// Rewrites the whole table from list_ in list order. Callers use it after each change to the list,
// so a row can be turned back into a list position by subtracting FixedRows().
void TFEditStaff::FillOtherEmployersGrid(StringGrid& grid) {
  static constexpr std::string_view kTitles[] = {"Година"_cp, "Работодател"_cp, "ЕИК"_cp,
                                                 "Доход"_cp,  "Данък"_cp,       "ЗОВ"_cp,
                                                 "ДО 1"_cp,   "ДО 2"_cp,        "ДО 3"_cp};
  for (int col = 0; col < 9; ++col) grid.SetCell(col, 0, kTitles[col]);
  SetGridRowCount(grid, int(list_.size()));
  // Rows keep their old cells when the table is reused, so they are cleared before the new
  // contents go in. This matters after a deletion and when the list is empty.
  for (int row = grid.FixedRows(); row < grid.RowCount(); ++row) ClearGridRow(grid, row);
  int row = grid.FixedRows();
  for (const OtherEmployerIncome& item : list_) {
    grid.SetCell(0, row, item.year ? StrPrintf("%d", item.year) : std::string());
    grid.SetCell(1, row, item.name);
    grid.SetCell(2, row, item.code);
    const double amounts[] = {item.taxableIncome,      item.advanceTax,
                              item.contributions,      item.reducedCapacityRelief,
                              item.voluntaryInsurance, item.healthLifeInsurance};
    for (int k = 0; k < 6; ++k) grid.SetCell(3 + k, row, AmountText(amounts[k]));
    ++row;
  }
  AutoSizeGridColumns(grid);
  // A long employer name would otherwise widen its column without limit, so the automatic width is
  // capped at 300.
  if (grid.ColWidth(1) > 300) grid.SetColWidth(1, 300);
}

// ---- behaviour --------------------------------------------------------------------

const TFEditStaff::CheckedEdit* TFEditStaff::FindChecked(const QObject* edit) const {
  // The returned pointer refers into the vector, so it stays valid only while no further edit is
  // registered. Registration takes place while the pages are built.
  for (const CheckedEdit& c : checked_)
    if (c.edit == edit) return &c;
  return nullptr;
}

// Trims the text and tests it by its type. A valid text is written back to the edit as
// ValidateByType left it, so later code can read it straight from the control. An invalid one
// stays as typed, and the focus returns to the field after the message.
bool TFEditStaff::CheckEdit(const CheckedEdit& check) {
  std::string text = ControlText(check.edit);
  TrimSpaces(text);
  if (ValidateByType(text, check.type)) {
    SetControlText(check.edit, text);
    return true;
  }
  // The message box and the return of the focus cause focus-out events of their own, and the flag
  // keeps the event filter from checking again inside this check. The former value is restored
  // instead of false, because SaveAll calls this with the flag already set.
  const bool wasChecking = checking_;
  checking_ = true;
  ShowMessageLines(this, MB_OK, {}, check.message);
  FocusControlForInput(check.edit);
  checking_ = wasChecking;
  return false;
}

// An edit that was not registered with Watch counts as valid.
bool TFEditStaff::CheckEditByName(QLineEdit* edit) {
  const CheckedEdit* check = FindChecked(edit);
  return !check || CheckEdit(*check);
}

// Checks a field when the focus leaves it. The event is passed on to the base class in each case,
// so a refused value does not block the focus change itself; CheckEdit brings the focus back
// afterwards.
bool TFEditStaff::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::FocusOut || checking_) return FormBase::eventFilter(watched, event);
  if (watched == CBNiiType || watched == CBNiiType->lineEdit()) {
    CBNiiTypeExit();
  } else if (const CheckedEdit* check = FindChecked(watched)) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // Qt has already switched focusWidget() to the new widget when it sends the focus-out event,
    // so this is where the focus is going, not where it came from.
    const QWidget* next = QApplication::focusWidget();
    // Leaving the dialog (another window, a popup) is not leaving the field;
    // OK checks every field itself.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && next != BBSave &&
        !(check->skippedForCancel && next == BtnCancel))
      CheckEdit(*check);
  }
  return FormBase::eventFilter(watched, event);
}

void TFEditStaff::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  focusNextChild();
}

// QDialog sends both accept() and reject() through here, so the page is remembered after Cancel as
// well. It is written to the settings when it differs from the page the form opened on.
void TFEditStaff::done(int result) {
  bankFieldTypes_.clear();
  const int page = std::max(0, PageControl->currentIndex());
  if (page != shownPage_) CurrentSalariesConfig().payrollEditorPage = std::uint8_t(page);
  FormBase::done(result);
}

// Gives the text of the linked label for use in messages, or an empty text when the control has no
// label property.
std::string TFEditStaff::LabelCaption(const QWidget* control) const {
  const auto* label =
      qobject_cast<const QLabel*>(control->property(kLabelProperty).value<QObject*>());
  return label ? ControlText(label) : std::string();
}

// Shows the full text of the chosen kind below the list, wrapped, since the list itself may be too
// narrow for it. Without a selection the label is hidden.
void TFEditStaff::CBNiiTypeChange() {
  const int index = CBNiiType->currentIndex();
  const std::string text = index >= 0 ? ToCp1251(CBNiiType->itemText(index)) : std::string();
  if (text.empty()) {
    LNiiType->hide();
  } else {
    LNiiType->setFixedWidth(500);
    SetCaption(LNiiType, text);
    LNiiType->show();
  }
  // The tick makes sense for kind 12 alone. For other kinds the box is disabled but may keep its
  // tick, which SaveAll ignores because it tests the kind as well.
  ChkNiiIncludeNeto->setEnabled(index >= 0 && ItemObject(CBNiiType, index) == kAllRisksBase);
}

// The typed text is turned into a selection first, so that the description and the check box
// follow the matched item and not the previous one.
void TFEditStaff::CBNiiTypeExit() {
  MatchComboText(CBNiiType);
  CBNiiTypeChange();
}

// Selects the first item that begins with the typed text, with case taken into account. An empty
// text removes the selection, which is saved as kind 0. When nothing matches, the index stays
// where it was.
void TFEditStaff::MatchComboText(QComboBox* combo) {
  const QString typed = combo->currentText();
  if (typed.isEmpty()) {
    combo->setCurrentIndex(-1);
    return;
  }
  for (int i = 0; i < combo->count(); ++i)
    if (combo->itemText(i).startsWith(typed, Qt::CaseSensitive)) {
      combo->setCurrentIndex(i);
      return;
    }
}

// Serves both "..." buttons. The sender decides which date edit receives the picked date, and a
// sender other than BtnHireDate means the leaving date.
void TFEditStaff::BtnHireDateClick(QWidget* sender) {
  PickDateForControl(this, sender == Control<QWidget>("BtnHireDate") ? EditHireDate : EditFireDate);
}

void TFEditStaff::CmbFileBankChange() {
  bankFieldTypes_.clear();
  const int index = CmbFileBank->currentIndex();
  if (index < 0) return;
  // The pairs are shared between banks, so text, field number and visibility are reset first.
  // Otherwise a value typed for one bank could be saved in a field that belongs to another.
  for (int n = 0; n < kBankFields; ++n) {
    LText[n]->hide();
    EText[n]->hide();
    EText[n]->clear();
    EText[n]->setProperty(kTagProperty, 0);
  }
  const auto bank = std::int32_t(ItemObject(CmbFileBank, index));
  if (bank == 0) {
    CHBSend->setChecked(false);
    CHBSend->setEnabled(false);
    return;
  }
  CHBSend->setEnabled(true);
  LblCardBank->setEnabled(true);
  CmbCardBank->setEnabled(true);
  BankAccountFieldSpec row{};
  for (int n = 0; GetBankAccountField(bank, n, row); ++n) {
    // The account number has its own IBAN edits and takes no pair here.
    if (row.kind == kBankAccountKind) continue;
    // The pair number is the count of types collected so far, which keeps EText and
    // bankFieldTypes_ parallel. For a bank with text, account, text, the two texts take pairs 0
    // and 1 although they are fields 0 and 2 of the bank.
    const int pair = int(bankFieldTypes_.size());
    if (pair >= kBankFields) break;
    SetCaption(LText[pair], row.caption);
    EText[pair]->setProperty(kTagProperty, int(row.tag.Number()));
    LText[pair]->show();
    EText[pair]->show();
    bankFieldTypes_.push_back(ValueType::TEXT);
  }
  // 32767 is QLineEdit's own default limit. It must be set again for other banks, because the
  // limits for bank 2 would otherwise remain on the shared edits.
  const int noLimit = 32767;
  EText[0]->setMaxLength(bank == 2 ? 8 : noLimit);
  EText[1]->setMaxLength(bank == 2 ? 22 : noLimit);
}

// Takes the country, bank and branch codes from the chosen bank's record and locks the edits they
// fill. With no bank chosen the three edits are open for typing.
void TFEditStaff::CmbCardBankChange() {
  const int index = CmbCardBank->currentIndex();
  const auto bank = index >= 0 ? std::uint32_t(ItemObject(CmbCardBank, index)) : 0u;
  const std::pair<QLineEdit*, std::pair<FieldTag, std::size_t>> parts[] = {
      {EditIBANCountry, {kBankFieldCountryCode, 2}},
      {EditIBANBank, {kBankFieldBankCode, 4}},
      {EditIBANUnit, {kBankFieldBranchCode, 4}},
  };
  for (const auto& [edit, field] : parts) {
    const std::string code =
        bank ? TableGetFieldText(kTableBanks, bank, field.first) : std::string();
    // A code is used only when it has the exact length needed in the IBAN. A missing or shorter
    // one leaves the edit open with the text it already has, to be completed by the user.
    if (code.size() == field.second) {
      SetControlText(edit, code);
      edit->setEnabled(false);
    } else {
      edit->setEnabled(true);
    }
  }
}

// Keeps the shown check digits in step with the other parts. While a part is incomplete the digits
// are cleared, so old digits are not left beside a changed account.
void TFEditStaff::EditIBANChange() {
  const std::string country = ControlText(EditIBANCountry), bank = ControlText(EditIBANBank),
                    unit = ControlText(EditIBANUnit), client = ControlText(EditIBANClient);
  if (country.size() != 2 || bank.size() != 4 || unit.size() != 4 || client.size() != 10) {
    EditIBANNumber->clear();
    return;
  }
  std::string iban = country;
  // The check digits are calculated with "00" standing in their place, as the IBAN standard
  // requires. The string is 2 + 2 + 4 + 4 + 10 = 22 characters long.
  iban.append("00").append(bank).append(unit).append(client);
  UpperCaseText(iban);
  // Two places with a leading zero: a result of 7 is shown as "07".
  SetControlText(EditIBANNumber, StrPrintf("%02d", IbanCheckDigits(iban)));
}

void TFEditStaff::BtnAddEmployerClick() {
  if (employee_ == 0) return;
  OtherEmployerIncome item;
  item.employeeId = employee_;
  // A new line is offered for the statement year, and the employer dialog gets it before the list
  // does. Cancelling that dialog leaves the list unchanged.
  item.year = std::uint16_t(statementYear_);
  if (!EditOtherEmployerIncome(this, item)) return;
  list_.push_back(item);
  FillOtherEmployersGrid(*Grid);
  // The new item is the last one. With one fixed row its grid row equals the size of the list: the
  // third item stands in row 3.
  Grid->SetRow(int(list_.size()));
}

void TFEditStaff::BtnEditEmployerClick() {
  if (employee_ == 0) return;
  const int item = Grid->Row() - Grid->FixedRows();
  // The grid can have a selected row with no item behind it, for example when the list is empty.
  if (item < 0 || item >= int(list_.size())) return;
  // The dialog works on a copy, so cancelling it halfway leaves the line in the list as it was.
  OtherEmployerIncome copy = list_[std::size_t(item)];
  if (!EditOtherEmployerIncome(this, copy)) return;
  list_[std::size_t(item)] = copy;
  FillOtherEmployersGrid(*Grid);
  Grid->SetRow(item + Grid->FixedRows());
}

void TFEditStaff::BtnDeleteEmployerClick() {
  if (employee_ == 0) return;
  const int item = Grid->Row() - Grid->FixedRows();
  if (item < 0 || item >= int(list_.size())) return;
  list_.erase(list_.begin() + item);
  FillOtherEmployersGrid(*Grid);
}

void TFEditStaff::GridDblClick() {
  BtnEditEmployerClick();
}

// ---- OK ---------------------------------------------------------------------------

void TFEditStaff::SetText(RecordSpan record, FieldTag tag, std::string_view text) {
  // An empty text is passed on as null data of length 0, the same call that is used elsewhere here
  // to clear a field, so a blanked edit clears its field.
  if (text.empty())
    SetField(record, tag, nullptr, 0, record.size());
  else
    SetFieldText(record, tag, text, record.size());
}

// Tells whether an edit still holds what FormCreate put there. The comparison takes its texts by
// value because trimming and ValidateByType rewrite them.
bool TFEditStaff::Untouched(const QLineEdit* edit, ValueType type) const {
  // A text only written again by its type is the one shown.
  return !shownTexts_.Changed(edit, ControlText(edit), [type](std::string before, std::string now) {
    TrimSpaces(before);
    TrimSpaces(now);
    if (before == now) return true;
    // Both texts must be valid and become the same after ValidateByType. If, say, "5" and "5.00"
    // are brought to one form, retyping one as the other does not count as a change, while an
    // invalid text does.
    return ValidateByType(before, type) && ValidateByType(now, type) && before == now;
  });
}

// Writes the checked text only when the user changed the field. A stored value that the dialog
// shows in another form thus stays as it is in the record when OK is pressed.
void TFEditStaff::SetEditedText(RecordSpan record, FieldTag tag, const QLineEdit* edit,
                                ValueType type, std::string_view text) {
  if (!Untouched(edit, type)) SetText(record, tag, text);
}

// Checks and stores the inputs of one payment page in the order they were built. It stops at the
// first invalid one, when the inputs before it have already been handled.
bool TFEditStaff::SavePaymentInputs(const std::vector<QLineEdit*>& inputs, bool deductions) {
  for (QLineEdit* edit : inputs) {
    const int tag = edit->property(kTagProperty).toInt();
    ValueType type = ValueType::CURRENCY;
    if (deductions) {
      // Deductions with method 1 or 2 are checked as FLOAT3 and not as currency. The kind is
      // looked up by the input's field number, and an unknown kind keeps the currency check.
      const PaymentKind* kind = FindPaymentKind(std::uint32_t(tag));
      if (kind && kind->kind == kKindDeduction && (kind->method == 1 || kind->method == 2))
        type = ValueType::FLOAT3;
    }
    std::string text = ControlText(edit);
    if (!ValidateByType(text, type)) {
      ShowMessageLines(this, MB_OK, {}, "Невалидни данни!"_cp);
      if (deductions) FocusControlForInput(edit);
      return false;
    }
    SetControlText(edit, text);
    SetEditedText(salData_, FieldTag(std::int16_t(tag)), edit, type, text);
  }
  return true;
}

// An employee may have two staff records joined by kStaffFieldLinkedRecord. The advance child
// relief and the reduced capacity may each be marked in one of the two only, so OK is refused when
// this form and the other record both have the same mark. Without a linked record there is nothing
// to compare.
bool TFEditStaff::CheckSecondRecord() {
  const auto other = std::uint32_t(GetFieldInt(staff_, kStaffFieldLinkedRecord, 4));
  if (other == 0) return true;
  // The payroll data of the other record is found by the same id as its staff record.
  if (ChkChildrenTaxReduction->isChecked() &&
      (TableGetFieldInt(kTablePayrollData, other, kSalDataFieldFlags, 1) & kAdvanceChildrenBit)) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr,
                     "В системата има два записа за този служител."_cp,
                     "Подадената декларация се отбелязва"_cp, "само в единия от двата записа."_cp);
    return false;
  }
  if (ChkInvalid->isChecked() && !TableIsDeleted(kTableStaff, other) &&
      IsYes(TableGetFieldText(kTableStaff, other, kStaffFieldReducedCapacity))) {
    ShowMessageLines(
        this, MB_OK | MB_ICONERROR, nullptr, "В системата има два записа за този служител."_cp,
        "Намалената работоспособност се отбелязва"_cp, "само в единия от двата записа."_cp);
    return false;
  }
  return true;
}

// Writes the bank choice, the account and the bank's further fields, and on the way runs the check
// of the second staff record. That check also has to run for an untouched page, because it
// concerns boxes on page 1 and not the bank.
bool TFEditStaff::SaveBankPage() {
  // A page left as shown writes nothing: its fields stay as the file holds
  // them, whatever this dialog would write again from them.
  if (BankPageUntouched()) return CheckSecondRecord();
  // The file bank; the account fields are written anew.
  const int fileIndex = CmbFileBank->currentIndex();
  const auto fileBank = fileIndex >= 0 ? std::int32_t(ItemObject(CmbFileBank, fileIndex)) : 0;
  SetFieldInt(bankData_, kBankDataFieldPaymentBank, fileBank, 4, bankData_.size());
  for (std::int16_t tag = 200; tag <= 204; ++tag)
    SetField(bankData_, FieldTag(tag), nullptr, 0, bankData_.size());
  // The employee's other staff record.
  if (!CheckSecondRecord()) return false;
  // Without a file bank the page stores nothing more: the send mark and the account bank are
  // cleared, and the IBAN parts are not checked.
  if (fileBank == 0) {
    SetField(bankData_, kBankDataFieldSend, nullptr, 0, bankData_.size());
    SetField(bankData_, kBankDataFieldAccountBank, nullptr, 0, bankData_.size());
    return true;
  }
  SetText(bankData_, kBankDataFieldSend, CHBSend->isChecked() ? "Да"_cp.view() : "");
  const int cardIndex = CmbCardBank->currentIndex();
  std::int32_t accountBank = cardIndex >= 0 ? std::int32_t(ItemObject(CmbCardBank, cardIndex)) : 0;
  // "Няма" in the account list means the account is at the file bank, so a real bank number is
  // stored here, not 0.
  if (accountBank == 0) accountBank = fileBank;
  SetFieldInt(bankData_, kBankDataFieldAccountBank, accountBank, 4, bankData_.size());
  // The IBAN.
  std::string country, bank, unit, client;
  if (!CheckEditAlphanumeric(EditIBANCountry, country, 2, LabelCaption(EditIBANCountry), true) ||
      !CheckEditAlphanumeric(EditIBANBank, bank, 4, LabelCaption(EditIBANBank), true) ||
      !CheckEditAlphanumeric(EditIBANUnit, unit, 4, LabelCaption(EditIBANUnit), true) ||
      !CheckEditAlphanumeric(EditIBANClient, client, 10, LabelCaption(EditIBANClient), true))
    return false;
  // The digits are calculated again from the checked parts instead of being read from the disabled
  // edit, so they match exactly what is stored.
  const std::string digits =
      StrPrintf("%02d", IbanCheckDigits(country + "00" + bank + unit + client));
  if (const FieldTag tag = GetBankAccountTag(accountBank); tag != kNoField)
    SetText(bankData_, tag, country + digits + bank + unit + client);
  // The further fields of the bank.
  for (int n = 0; n < 4 && n < int(bankFieldTypes_.size()); ++n) {
    // isHidden() is true for a pair that was hidden explicitly. A pair on a tab that is not in
    // front still counts as not hidden, so these fields are checked whichever page is open when OK
    // is pressed; isVisible() would not work here.
    if (EText[n]->isHidden()) continue;
    std::string text;
    if (!CheckEditValue(text, EText[n], LabelCaption(EText[n]), bankFieldTypes_[std::size_t(n)],
                        false))
      return false;
    SetText(bankData_, FieldTag(std::int16_t(EText[n]->property(kTagProperty).toInt())), text);
  }
  return true;
}

// Replaces the stored code and amount pairs with the rows of the grid. The stored pairs are
// cleared first, then the rows are trimmed, tested for duplicate codes and written one after
// another. A row needs both a code and an amount, or neither.
bool TFEditStaff::SaveNotTaxedIncome() {
  StringGrid& grid = *NotTaxedIncomeGrid;
  const std::string caption = ControlText(LblNotTaxedIncome);
  for (int k = 0; k < kNotTaxedRows; ++k) {
    SetField(salData_, NotTaxedCodeTag(k), nullptr, 0, salData_.size());
    SetField(salData_, NotTaxedAmountTag(k), nullptr, 0, salData_.size());
  }
  const int first = grid.FixedRows(), last = grid.RowCount() - 1;
  // The trimmed texts go back into the cells because the duplicate test compares the cells
  // directly: "101 " and "101" have to count as the same code.
  for (int row = first; row <= last; ++row)
    for (int col = 1; col <= 2; ++col) {
      std::string text = grid.Cell(col, row);
      TrimSpaces(text);
      grid.SetCell(col, row, text);
    }
  // Duplicate codes.
  for (int row = first; row < last; ++row) {
    // Rows without a code are not duplicates of one another.
    if (grid.Cell(1, row).empty()) continue;
    for (int later = row + 1; later <= last; ++later)
      if (grid.Cell(1, later) == grid.Cell(1, row)) {
        grid.SetCol(1);
        grid.SetRow(later);
        ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Дублирани кодове."_cp);
        FocusControlForInput(&grid);
        return false;
      }
  }
  int k = 0;
  for (int row = first; row <= last; ++row) {
    std::string codeText = grid.Cell(1, row).substr(0, kGridCellText);
    CollapseSpaces(codeText);
    std::string amount = grid.Cell(2, row).substr(0, kGridCellText);
    CollapseSpaces(amount);
    // A text that is not a whole number counts as no code, so a row with an amount beside it is
    // then reported as lacking its code.
    const int code = ValidateByType(codeText, ValueType::INTEGER) ? TextToInt(codeText) : 0;
    int badCol = 0;
    if (code != 0 && (code < kFirstIncomeCode || code > kLastIncomeCode))
      badCol = 1;
    else if (!amount.empty() && !ValidateByType(amount, ValueType::CURRENCY))
      badCol = 2;
    if (badCol != 0) {
      grid.SetCol(badCol);
      grid.SetRow(row);
      ShowInvalidField(&grid, caption);
      return false;
    }
    // k moves on only for complete rows, so blank rows in between are closed up: rows 1 and 4 of
    // the grid become pairs 0 and 1. FormCreate needs this, as it stops reading at the first gap.
    if (code != 0 && !amount.empty()) {
      SetFieldInt(salData_, NotTaxedCodeTag(k), code, 2, salData_.size());
      SetText(salData_, NotTaxedAmountTag(k), amount);
      ++k;
    } else if (code != 0 || !amount.empty()) {
      // The cursor goes to the half that is missing: the amount column when there is a code,
      // otherwise the code column.
      grid.SetCol(code != 0 ? 2 : 1);
      grid.SetRow(row);
      ShowRequiredField(&grid, caption);
      return false;
    }
  }
  return true;
}

// Rebuilds the full list that LoadStatementCorrections took apart. It must remain the last step of
// SaveAll: afterwards list_ contains the corrections too, and a refusal in a later step followed
// by another OK would add this year's entry a second time.
bool TFEditStaff::SaveCorrectionEntry() {
  OtherEmployerIncome entry;
  entry.year = std::uint16_t(statementYear_);
  const std::pair<QLineEdit*, double*> edits[] = {
      {EditExtraSumm, &entry.taxableIncome},    {EditExtraTax, &entry.advanceTax},
      {EditDOO, &entry.contributions},          {EditInvalidSum, &entry.reducedCapacityRelief},
      {EditVolPens, &entry.voluntaryInsurance}, {EditVolZO, &entry.healthLifeInsurance},
  };
  bool any = false;
  for (const auto& [edit, amount] : edits) {
    std::string text;
    if (!CheckEditValue(text, edit, LabelCaption(edit), ValueType::CURRENCY, false)) return false;
    *amount = TextToNumber(text);
    // Blank or zero in the six fields leaves this false and no entry is added, so emptying the
    // fields removes the year's correction.
    any = any || std::fabs(*amount) >= kMinMoney;
  }
  // The other years' corrections go back as they were, then this year's.
  std::vector<OtherEmployerIncome> list = list_;
  list.insert(list.end(), otherCorrections_.begin(), otherCorrections_.end());
  if (any) list.push_back(entry);
  list_ = std::move(list);
  otherCorrections_.clear();
  return true;
}

// Closes the form only when SaveAll accepts everything. After a refusal it stays open with the
// refused value in place, and an empty staff record makes the button do nothing.
void TFEditStaff::BBSaveClick() {
  if (staff_.empty()) return;
  // OK checks every field itself: moving the focus to a refused field
  // checks no other on the way.
  const bool wasChecking = checking_;
  checking_ = true;
  const bool saved = SaveAll();
  checking_ = wasChecking;
  if (saved) accept();
}

// Checks and writes field by field, so when it returns false the fields before the refused one may
// already be changed in the caller's buffers. The caller should use the records only after the
// form was accepted. The list of other employers is completed by the last step.
bool TFEditStaff::SaveAll() {
  // The insured kind.
  const int niiIndex = CBNiiType->currentIndex();
  std::int32_t kind = niiIndex >= 0 ? std::int32_t(ItemObject(CBNiiType, niiIndex)) : 0;
  // Both conditions are needed, because the box can stay ticked while another kind is selected.
  if (kind == kAllRisksBase && ChkNiiIncludeNeto->isChecked()) kind = kAllRisksKind;
  SetFieldInt(staff_, kStaffFieldInsuredKind, kind, 4, staff_.size());
  // Every field is checked again here: Enter on OK leaves no field.
  const std::pair<QLineEdit*, std::pair<RecordSpan, FieldTag>> step2[] = {
      {EEmployeeSalary, {staff_, kStaffFieldSalary}},
      {EExperience, {staff_, kStaffFieldSpecialityService}},
      {EYearPercent, {staff_, kStaffFieldSeniorityPercent}},
      {EAdvanceToGet, {salData_, kSalDataFieldAdvance}},
      {EAdvanceToPay, {salData_, kSalDataFieldNextAdvance}},
  };
  // The edits in this table must be registered with Watch, since their type is taken from
  // FindChecked without a null test. CheckEditByName has rewritten a valid text in its edit by the
  // time ControlText reads it here.
  for (const auto& [edit, field] : step2) {
    if (!CheckEditByName(edit)) return false;
    SetEditedText(field.first, field.second, edit, FindChecked(edit)->type, ControlText(edit));
  }
  // The recapitulation group.
  const int groupIndex = CmbGroup->currentIndex();
  SetFieldInt(staff_, kStaffFieldRecapGroup,
              groupIndex >= 0 ? std::int32_t(ItemObject(CmbGroup, groupIndex)) : 0, 4,
              staff_.size());
  // Staff field 700 (the life insurance) is not shown here and is kept.
  // The minimum years for the seniority pay.
  const int years = CBFirstYear->currentIndex() >= 1
                        ? int(ItemObject(CBFirstYear, CBFirstYear->currentIndex()))
                        : 0;
  // The item "-" at position 0 gives an empty text, not "0".
  SetText(staff_, kStaffFieldSeniorityMinYears, years >= 1 ? StrPrintf("%d", years) : "");
  // The agreed pay and the hours, each checked by its own type.
  for (const auto& [edit, tag] : {std::pair{EditContractPay, kStaffFieldSalaryWithBonus},
                                  std::pair{ENormalHours, kStaffFieldWorkedHours},
                                  std::pair{EExtraHours, kStaffFieldOvertimeHours}}) {
    if (!CheckEditByName(edit)) return false;
    std::string text = ControlText(edit);
    TrimSpaces(text);
    SetEditedText(staff_, tag, edit, FindChecked(edit)->type, text);
  }
  // The dates.
  for (const auto& [edit, tag] : {std::pair{EditHireDate, kStaffFieldHireDate},
                                  std::pair{EditFireDate, kStaffFieldLeaveDate}}) {
    std::string date;
    // The date edits are not in checked_, so this is where a typed date is tested. The form that
    // the check returns is what gets stored when the date was changed.
    if (!CheckControlValue(date, edit, LabelCaption(edit), ValueType::DATE, false)) return false;
    SetEditedText(staff_, tag, edit, ValueType::DATE, date);
  }
  std::string insured;
  if (!CheckControlValue(insured, EditExtraInsureSum, "Сума друг работодател"_cp,
                         ValueType::CURRENCY, false))
    return false;
  SetEditedText(salData_, kSalDataFieldInsuredElsewhere, EditExtraInsureSum, ValueType::CURRENCY,
                insured);
  SetText(staff_, kStaffFieldReducedCapacity, ChkInvalid->isChecked() ? "Да"_cp.view() : "");
  // Starts from the stored byte so that bits without a check box survive. With 10 stored (2 + 8)
  // and only the last-year box ticked, the shown bits are cleared and the result is 2.
  int flags = GetFieldInt(salData_, kSalDataFieldFlags, 1) &
              ~(kPayAfterLeaveBit | kOldYearChildrenBit | kAdvanceChildrenBit | kYearChildrenBit);
  if (ChkPayAfterLeave->isChecked()) flags |= kPayAfterLeaveBit;
  if (ChkNoChildrenReduction->isChecked()) flags |= kYearChildrenBit;
  if (ChkChildrenReductionOldYear->isChecked()) flags |= kOldYearChildrenBit;
  if (ChkChildrenTaxReduction->isChecked()) flags |= kAdvanceChildrenBit;
  SetFieldInt(salData_, kSalDataFieldFlags, flags, 1, salData_.size());
  // The children.
  for (const auto& [edit, tag] : {std::pair{EditChildrenSum1, kSalDataFieldChildren},
                                  std::pair{EditChildrenSum2, kSalDataFieldDisabledChildren}}) {
    int count = 0;
    // A blank field leaves the count at 0 and is stored as an empty text. A typed count has to lie
    // between 1 and 20.
    if (!CheckIntegerInRange(edit, count, LabelCaption(edit), false, 1, kMaxChildren)) return false;
    SetEditedText(salData_, tag, edit, ValueType::INTEGER, count ? StrPrintf("%d", count) : "");
  }
  // The reliefs.
  for (const auto& [edit, tag] : {std::pair{EditPensionSum, kSalDataFieldPensionContributions},
                                  std::pair{EditGifts05, kSalDataFieldDonations5},
                                  std::pair{EditGifts15, kSalDataFieldDonations15},
                                  std::pair{EditGifts50, kSalDataFieldDonations50}}) {
    std::string text;
    if (!CheckEditValue(text, edit, LabelCaption(edit), ValueType::CURRENCY, false)) return false;
    // An unchanged amount is not written, so it keeps its stored form instead of passing through
    // TextToNumber and back.
    if (!Untouched(edit, ValueType::CURRENCY))
      SetAmountField(salData_, salData_.size(), TextToNumber(text), tag);
  }
  // The payment inputs.
  if (!SavePaymentInputs(accrualInputs_, false) || !SavePaymentInputs(deductionInputs_, true))
    return false;
  // Pages 4 and 5, in the order of their fields.
  for (const CheckedEdit& c : checked_) {
    const int tag = c.edit->property(kTagProperty).toInt();
    // Page 1's watched edits have no tag and were saved by name above. Skipping them also keeps
    // them from being written to field 0 of the payroll record.
    if (tag == 0) continue;
    if (!CheckEdit(c)) return false;
    std::string text = ControlText(c.edit);
    if (FieldTag(std::int16_t(tag)) == kSalDataFieldNovember1) TrimSpaces(text);
    SetEditedText(salData_, FieldTag(std::int16_t(tag)), c.edit, c.type, text);
  }
  // The bank page and the other staff record.
  if (!SaveBankPage()) return false;
  // The non-taxed incomes.
  if (!SaveNotTaxedIncome()) return false;
  // The art. 73 correction entry.
  if (!SaveCorrectionEntry()) return false;
  return true;
}

// ---- the entry point ------------------------------------------------------------------

bool EditStaffPayrollData(QWidget* owner, RecordSpan staff, RecordSpan salData,
                          RecordSpan bankData) {
  // Without a staff record the key is 0, and such a call has no other-employer lines to store at
  // the end.
  const std::uint32_t key = staff.empty() ? 0 : GetRecordId(staff);
  const std::vector<OtherEmployerIncome> shown = LoadOtherEmployers(key);
  // The form edits this copy, while shown keeps the lines as they were loaded. The difference
  // between the two is what the user changed.
  std::vector<OtherEmployerIncome> list = shown;
  int result = QDialog::Rejected;
  {
    // Opened from other windows as well as by Edit.
    RecordEditorScope writesOnOk;
    TFEditStaff form(owner, staff, salData, bankData, list);
    result = form.ShowModal();
  }
  // After Cancel the edited list is dropped. This is also why the form may take the correction
  // entries out of it while it is open.
  if (result != QDialog::Accepted) return false;
  // True tells the caller that the form was accepted and its record buffers hold the edits. Saving
  // those three records is left to the caller.
  if (key == 0) return true;
  // Only what the user changed goes over the employee's lines as the file
  // holds them now: what another program stored meanwhile stays.
  const OtherEmployersStore store =
      StoreOtherEmployerChanges(key, OtherEmployerChanges(key, shown, list));
  // A failed write and a refused line are reported to the user, but the result stays true: they
  // concern the other-employer lines and not the records edited in the caller's buffers.
  if (!store.written)
    ShowFileWriteError(owner, GetOtherEmployersPath());
  else if (!store.refused.empty())
    TellRecordRemoved(owner);
  return true;
}
