/*
 * Builds the tabbed card of one employee and fills it from three records: employee, contract and
 * agreement. The constructor makes the pages, connects the handlers and then calls FormCreate,
 * which fills the number lists and has LoadEmployeeRecords read the records. Static tables pair a
 * control's name with a record and a field, so names in the tables and on the pages must agree.
 * The employee key and the children are kept outside the object and shared through the Card
 * functions, which suits one card at a time. ShowStaffCard runs the card modally, and done
 * releases the profession file and remembers the page.
 */
#include "personnel/records/new_staff.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>
#include <cstdlib>

#include "personnel/agencies/nssi_data.h"
#include "personnel/records/new_staff_children.h"
#include "personnel/records/new_staff_terms.h"
#include "personnel/records/professions.h"
#include "personnel/records/record_dialogs.h"
#include "personnel/records/staff_services.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/annex_fields.h"
#include "shared/records/bank_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/employee_records.h"
#include "shared/records/employer_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "shared/templates/template_fields.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/qt_text.h"

namespace personnel {

namespace {

// Which of the three records a control shows.
enum class Source { Employee, Contract, Agreement };

// An edit and its text field.
struct EditField {
  // The object name given to MakeControl when the page is built; C() finds the control by it.
  const char* control;
  Source source;
  FieldTag tag;
};

// LoadEmployeeRecords walks this table, so a new text field needs a row here and a control on a
// page. Two names run against their contents: EExperience holds the service in the speciality and
// ESpecialityExperience the total service, and the agreement's edits follow the same pattern. The
// NKPD code edits are absent because they show a code looked up through a stored reference, not a
// stored text.
constexpr EditField kEditFields[] = {
    {"ENumber", Source::Employee, kStaffFieldNumber},
    {"EFirstName", Source::Employee, kStaffFieldFirstName},
    {"ESecondName", Source::Employee, kStaffFieldMiddleName},
    {"ELastName", Source::Employee, kStaffFieldLastName},
    {"EEGN", Source::Employee, kStaffFieldPersonalNumber},
    {"EYearPercent", Source::Employee, kStaffFieldSeniorityPercent},
    {"EExperience", Source::Employee, kStaffFieldSpecialityService},
    {"ESpecialityExperience", Source::Employee, kStaffFieldTotalService},
    {"EditTraining2", Source::Employee, kStaffFieldTeachingService},
    {"EWorkSum", Source::Employee, kStaffFieldAmount250},
    {"EBirthDate", Source::Employee, kStaffFieldBirthDate},
    {"EEmployeeSalary", Source::Employee, kStaffFieldSalary},
    {"EEmpCntrPeriod", Source::Employee, kStaffFieldContractTerm},
    {"EEmpFromDate", Source::Employee, kStaffFieldHireDate},
    {"EEmpToDate", Source::Employee, kStaffFieldLeaveDate},
    {"EditTownCode", Source::Employee, kStaffFieldEkatte},
    {"EContractNumber", Source::Contract, kContractFieldNumber},
    {"EContractDate", Source::Contract, kContractFieldDate},
    {"EFromDate", Source::Contract, kContractFieldFromDate},
    {"EContractPeriod", Source::Contract, kContractFieldTerm},
    {"ESalary", Source::Contract, kContractFieldSalary},
    {"EToDate", Source::Contract, kContractFieldEndDate},
    {"EExNumber", Source::Agreement, kAnnexFieldNumber},
    {"EExContractDate", Source::Agreement, kAnnexFieldDate},
    {"EExFromDate", Source::Agreement, kAnnexFieldFromDate},
    {"EExSalary", Source::Agreement, kAnnexFieldSalaryBefore},
    {"EExSalary2", Source::Agreement, kAnnexFieldSalaryAfter},
    {"EExExperience", Source::Agreement, kAnnexFieldServiceBefore},
    {"EExExperience2", Source::Agreement, kAnnexFieldServiceAfter},
    {"EExSpecialityExperience", Source::Agreement, kAnnexFieldTotalServiceBefore},
    {"EExSpecialityExperience2", Source::Agreement, kAnnexFieldTotalServiceAfter},
    {"EditNewTraining1", Source::Agreement, kAnnexFieldTeachingServiceBefore},
    {"EditNewTraining2", Source::Agreement, kAnnexFieldTeachingServiceAfter},
    {"EExYearPercent", Source::Agreement, kAnnexFieldSeniorityPercentBefore},
    {"EExYearPercent2", Source::Agreement, kAnnexFieldSeniorityPercentAfter},
    {"EExWorkSum", Source::Agreement, kAnnexFieldSeniorityAmountBefore},
    {"EExWorkSum2", Source::Agreement, kAnnexFieldSeniorityAmountAfter},
    {"EExContractPeriod", Source::Agreement, kAnnexFieldTermBefore},
    {"EExContractPeriod2", Source::Agreement, kAnnexFieldTermAfter},
};

// LoadAddressPage reads these straight from staff_ and does not look at the source, so a row for a
// contract or agreement field would show a text of the employee record.
constexpr EditField kAddressFields[] = {
    {"EPostCode", Source::Employee, kStaffFieldAddressNumber},
    {"EAddress", Source::Employee, kStaffFieldAddressStreet},
    {"ETown", Source::Employee, kStaffFieldAddressPlace},
    {"EOfficePhone", Source::Employee, kStaffFieldOfficePhone},
    {"EHomePhone", Source::Employee, kStaffFieldHomePhone},
    {"EMobilePhone", Source::Employee, kStaffFieldMobilePhone},
    {"EditEmail", Source::Employee, kStaffFieldEmail},
    {"ECardNumber", Source::Employee, kStaffFieldIdCardNumber},
    {"ECardDate", Source::Employee, kStaffFieldIdCardDate},
    {"ECardReleasedBy", Source::Employee, kStaffFieldIdCardIssuer},
    {"EditIBAN", Source::Employee, kStaffFieldIban},
    {"EditBIG", Source::Employee, kStaffFieldBic},
};

// How a combo box of a code table is filled: every record with an empty
// item last (code list), the records not marked deleted (live list).
enum class ListKind { Code, Live };

// A combo box that chooses a record of a code table by its RecordId.
struct RefField {
  const char* control;
  Source source;
  FieldTag tag;
  TableId table;
  ListKind list;
};

// A row here is enough to have a box filled by FillLists and its stored id selected by
// LoadEmployeeRecords. The professions come in both kinds: CBQualification offers the live
// records, while the agreement's two boxes list every record, so an agreement naming a group since
// marked deleted still shows it. CBSex, CBFirm, CmbInsureType, CBRegion and CmbBank stay outside
// the table because they are filled by other calls or need further steps.
constexpr RefField kRefFields[] = {
    {"CBEducation", Source::Employee, kStaffFieldEducation, kTableEducation, ListKind::Code},
    {"CBSpec1", Source::Employee, kStaffFieldFirstSpeciality, kTableSpecialities, ListKind::Code},
    {"CBSpec2", Source::Employee, kStaffFieldSecondSpeciality, kTableSpecialities, ListKind::Code},
    {"CBPosition", Source::Employee, kStaffFieldPosition, kTablePositions, ListKind::Code},
    {"CBCategory", Source::Employee, kStaffFieldCategory, kTableCategories, ListKind::Code},
    {"CBQualification", Source::Employee, kStaffFieldEmployerGroup, kTableProfessions,
     ListKind::Live},
    {"CBPKS", Source::Employee, kStaffFieldDegree, kTableDegrees, ListKind::Code},
    {"CBDivision", Source::Employee, kStaffFieldDivision, kTableDivisions, ListKind::Code},
    {"CBEmpCntrReason", Source::Employee, kStaffFieldContractType, kTableContractTypes,
     ListKind::Code},
    {"CBEmpPosCode", Source::Employee, kStaffFieldEconomicActivity, kTableEconomicActivities,
     ListKind::Code},
    {"CBContractReason", Source::Contract, kContractFieldBasis, kTableContractTypes,
     ListKind::Code},
    {"CBPosCode", Source::Contract, kContractFieldEconomicActivity, kTableEconomicActivities,
     ListKind::Code},
    {"CmbFireReason", Source::Contract, kContractFieldFireReason, kTableFireReasons,
     ListKind::Code},
    {"CBExDivision", Source::Agreement, kAnnexFieldDivisionBefore, kTableDivisions, ListKind::Code},
    {"CBExDivision2", Source::Agreement, kAnnexFieldDivisionAfter, kTableDivisions, ListKind::Code},
    {"CBExPosition", Source::Agreement, kAnnexFieldPositionBefore, kTablePositions, ListKind::Code},
    {"CBExPosition2", Source::Agreement, kAnnexFieldPositionAfter, kTablePositions, ListKind::Code},
    {"CBExQualification", Source::Agreement, kAnnexFieldGroupBefore, kTableProfessions,
     ListKind::Code},
    {"CBExQualification2", Source::Agreement, kAnnexFieldGroupAfter, kTableProfessions,
     ListKind::Code},
    {"CBAnnexReason", Source::Agreement, kAnnexFieldBasisBefore, kTableContractTypes,
     ListKind::Code},
    {"CBAnnexReason2", Source::Agreement, kAnnexFieldBasisAfter, kTableContractTypes,
     ListKind::Code},
    {"CBExPosCode", Source::Agreement, kAnnexFieldEconomicActivityBefore, kTableEconomicActivities,
     ListKind::Code},
    {"CBExPosCode2", Source::Agreement, kAnnexFieldEconomicActivityAfter, kTableEconomicActivities,
     ListKind::Code},
};

// The boxes of the years after which the bonus is paid, and of the daily
// working time by contract.
constexpr EditField kFirstYearFields[] = {
    {"CBFirstYear", Source::Employee, kStaffFieldSeniorityMinYears},
    {"CBExFirstYear", Source::Agreement, kAnnexFieldSeniorityMinYearsBefore},
    {"CBExFirstYear2", Source::Agreement, kAnnexFieldSeniorityMinYearsAfter},
};
// These fields hold the item's text, not a number, so they are selected by SelectHours and not by
// SelectObject.
constexpr EditField kHoursFields[] = {
    {"CBRealHours", Source::Employee, kStaffFieldDailyHours},
    {"CBExRealHours", Source::Agreement, kAnnexFieldHoursBefore},
    {"CBExRealHours2", Source::Agreement, kAnnexFieldHoursAfter},
};

// FormCreate makes the items 1 to 10 for the three boxes. The limit does not restrict what a
// record may hold, because SelectFirstYear adds an item for a larger number.
constexpr int kLastFirstYear = 10;
constexpr int kLastHours = 9;

// Set by the constructor and not reset when the card closes, so CardEmployeeKey answers for the
// card opened last. It is 0 without an employee record or for one that has no id yet.
std::uint32_t employeeKey = 0;
std::size_t childLinesLength = 0;

// The wording is for display: the items are found by their number, so 1 gives the singular and 2
// or 12 the plural without any effect on the selection.
std::string YearsText(unsigned years) {
  if (years == 1) return std::string("1 година"_cp);
  return std::to_string(years).append(" години"_cp.view());
}

// The result is also the key by which SelectHours finds a stored text. A changed word or blank
// here would make texts already stored miss their items and come up as added ones.
std::string HoursText(int hours) {
  return std::to_string(hours).append(hours == 1 ? " час"_cp.view() : " часа"_cp.view());
}

QLineEdit* NewEdit(QWidget* parent, const char* name, int maxLength = 0) {
  auto* edit = MakeControl<QLineEdit>(parent, name);
  // A maxLength of 0 means no limit of its own: Qt's default stays in force, whereas
  // setMaxLength(0) would let nothing be typed.
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}

// Rows of a label and a control, in one or more column pairs.
class Rows {
 public:
  // Each pair takes two grid columns. With 3 pairs the fourth control added goes to row 1, with
  // its label in column 0 and itself in column 1.
  explicit Rows(QGridLayout* grid, int pairs = 1) : grid_(grid), pairs_(pairs) {}
  // Without a labelName the label is called "L" plus the control's name, so ENumber gets LENumber.
  // A container without an object name must be given one, and so must a label that other code
  // looks up under a different name, such as LblBirthDate. The label is made on the control's
  // parent, so the control needs its parent before it is added.
  QLabel* Add(QWidget* control, std::string_view caption, const char* labelName = nullptr) {
    QWidget* parent = control->parentWidget();
    const std::string name = labelName ? labelName : "L" + control->objectName().toStdString();
    auto* label = MakeControl<QLabel>(parent, name, caption);
    label->setBuddy(control);
    grid_->addWidget(label, row_, 2 * column_);
    grid_->addWidget(control, row_, 2 * column_ + 1);
    Next();
    return label;
  }
  // A control of its own in the label's column too.
  void AddWide(QWidget* control) {
    grid_->addWidget(control, row_, 2 * column_, 1, 2);
    Next();
  }
  // At the start of a row this does nothing, so calling it after a row that has just filled up
  // leaves no empty line.
  void NewRow() {
    if (column_ > 0) {
      column_ = 0;
      ++row_;
    }
  }
  // The row the next control goes to. Code that places widgets in the grid itself takes it after
  // NewRow or a full row; in the middle of a row it would name one already partly used.
  int row() const { return row_; }
  void SetRow(int row) { row_ = row; }

 private:
  void Next() {
    if (++column_ == pairs_) {
      column_ = 0;
      ++row_;
    }
  }
  QGridLayout* grid_;
  int pairs_;
  int row_ = 0;
  int column_ = 0;
};

// A combo box that also takes a typed text; OK checks the text against the
// items.
QComboBox* NewCombo(QWidget* parent, const char* name) {
  auto* combo = MakeControl<QComboBox>(parent, name);
  combo->setEditable(true);
  // NoInsert keeps a text confirmed with Enter from becoming an item, so the list holds just what
  // the code put there.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setMinimumContentsLength(12);
  // The width follows the 12 characters set above and not the longest item, so long names of
  // positions or activities do not stretch the page.
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return combo;
}

// An object that is not in the list gives a negative index, which leaves nothing chosen. A
// reference to a record the list lacks therefore shows as empty and not as some other record.
void SelectObject(QComboBox* combo, std::int64_t object) {
  combo->setCurrentIndex(FindItemObject(combo, object));
}

// The item of the number of years in the text; a number outside 1 to 10
// gets an item of its own, so that it is shown and kept.
void SelectFirstYear(QComboBox* combo, std::string_view text) {
  // strtol gives 0 for a text without leading digits, so an empty text and "0" both leave the box
  // empty. A stored "12" gets the added item "12 години" with object 12; a second call with it
  // finds that item and adds no other.
  const long years = std::strtol(std::string(text).c_str(), nullptr, 10);
  if (years <= 0) {
    combo->setCurrentIndex(-1);
    return;
  }
  if (FindItemObject(combo, years) < 0) AddItem(combo, YearsText(unsigned(years)), years);
  SelectObject(combo, years);
}

// The item of that text; a text not among the items gets an item of its own.
void SelectHours(QComboBox* combo, std::string_view text) {
  if (text.empty()) {
    combo->setCurrentIndex(-1);
    return;
  }
  // findText compares whole texts by default, so "8 часа" finds its item while a bare "8" does not
  // and is added below as it stands.
  const int index = combo->findText(FromCp1251(text));
  if (index >= 0) {
    combo->setCurrentIndex(index);
    return;
  }
  // The count is taken before the item goes in: after the nine standard items the first added one
  // gets object 10, which none of them has.
  AddItem(combo, text, combo->count() + 1);
  combo->setCurrentIndex(combo->count() - 1);
}

}  // namespace

// Made at first use and kept until the program ends, so the list outlives the card and the
// reference stays valid. The constructor replaces its contents for each card.
std::vector<ChildRecord>& CardChildren() {
  static std::vector<ChildRecord> children;
  return children;
}

// A second list beside CardChildren. Both start equal when a card is made, so a later difference
// means that one of them has been changed since.
std::vector<ChildRecord>& CardShownChildren() {
  static std::vector<ChildRecord> children;
  return children;
}

std::uint32_t CardEmployeeKey() {
  return employeeKey;
}

// Given by reference so that code elsewhere can set the length; the constructor puts it back to 0
// for each card.
std::size_t& CardChildLinesLength() {
  return childLinesLength;
}

// The order of the steps matters: the key is set before the children are loaded by it, and the
// pages exist before controls are looked up by name. Empty records are accepted. The key is then 0
// and LoadEmployeeRecords returns without filling anything.
TFNewStaff::TFNewStaff(QWidget* owner, RecordSpan staff, RecordSpan contract, RecordSpan agreement,
                       RecordSpan childLines, std::size_t size)
    : FormBase(owner, "FNewStaff", "Данни за служител"_cp),
      staff_(staff),
      contract_(contract),
      agreement_(agreement),
      childLines_(childLines),
      size_(size) {
  employeeKey = staff_.empty() ? 0 : GetRecordId(staff_);
  // This state lives outside the object, so what an earlier card left in it has to be cleared
  // here.
  childLinesLength = 0;
  ChildLinesWritten() = false;
  CardChildren() = LoadEmployeeChildren(employeeKey);
  CardShownChildren() = CardChildren();
  // Set whatever the opening below returns, so CloseProfessionFile is called once in either case,
  // by done or by the destructor.
  classifierOpen_ = true;
  (void)OpenProfessionFile();  // without the file the codes show empty

  PCEmployeeData = MakeControl<QTabWidget>(this, "PCEmployeeData");
  // The order of the tabs is the page number used by OpenOnPage and kept in lastCardPage: 0 is the
  // general data, 5 the user fields. A tab inserted between them would shift the pages already
  // remembered.
  BuildGeneralPage(AddTabSheet(PCEmployeeData, "TSGeneralData", "Общи данни"_cp));
  BuildContractPage(AddTabSheet(PCEmployeeData, "TSEmployeeContract", "Данни за ТД"_cp));
  BuildAgreementPage(AddTabSheet(PCEmployeeData, "TSEmployeeExtraCtr", "Данни за ДС"_cp));
  BuildAddressPage(AddTabSheet(PCEmployeeData, "TSNOI", "Адрес, Тел, ЛК, IBAN"_cp));
  BuildChildrenPage(AddTabSheet(PCEmployeeData, "TSChildren", "Деца"_cp));
  QWidget* other = AddTabSheet(PCEmployeeData, "TSUserFields", "Други данни"_cp);
  SBox = MakeControl<QScrollArea>(other, "SBox");
  SBox->setWidget(new QWidget);
  // BuildUserFieldPage places its widgets by coordinates and sets the inner widget's size itself.
  // With resizing off the scroll area keeps that size and scrolls over it.
  SBox->setWidgetResizable(false);
  (new QVBoxLayout(other))->addWidget(SBox);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PCEmployeeData, 1);
  auto* BtnOk = AddOkCancelButtons(*this, layout, "BtnOk", "OK");
  resize(1000, 660);
  connect(BtnOk, &QPushButton::clicked, this, &TFNewStaff::BtnOkClick);
  // currentIndexChanged is also sent when code moves the index, so filling and selecting run the
  // two handlers connected here. The clicked signal of a check box does not come from setChecked,
  // which is why the notice handlers are called by hand wherever code ticks a box.
  connect(C<QComboBox>("CmbInsureType"), &QComboBox::currentIndexChanged, this,
          &TFNewStaff::CmbInsureTypeChange);
  connect(C<QComboBox>("CBEGN"), &QComboBox::currentIndexChanged, this, &TFNewStaff::CBEGNChange);
  connect(C<QCheckBox>("CBNotice"), &QCheckBox::clicked, this, &TFNewStaff::CBNoticeClick);
  connect(C<QCheckBox>("CBNoticeAnnex"), &QCheckBox::clicked, this,
          &TFNewStaff::CBNoticeAnnexClick);

  // The label is built for every card and shown just when the employee's own calendar byte is not
  // 0; without an employee record it stays hidden.
  C<QLabel>("LblIndividualCalendar")
      ->setVisible(!staff_.empty() && ReadRecordByte(staff_, kStaffFieldOwnCalendar) != 0);
  // Lists to choose from, not to type into.
  for (const char* name : {"CBEGN", "CBQualification", "CBRegion", "CmbBank", "CmbNewField",
                           "CBCorrCode", "CBDocType", "CBCorrCodeAnnex", "CBDocTypeAnnex"})
    C<QComboBox>(name)->setEditable(false);
  ConnectFieldRules();
  FormCreate();
  SetupChildrenGrid();
}

TFNewStaff::~TFNewStaff() {
  // The connection is cut before the members and child widgets go, so its handler cannot run on a
  // card that is half destroyed.
  disconnect(focusWatch_);
  // On the usual way out done has already closed the file and cleared the flag. This covers a card
  // destroyed without having gone through done.
  if (classifierOpen_) CloseProfessionFile();
}

void TFNewStaff::BuildGeneralPage(QWidget* page) {
  auto* grid = new QGridLayout(page);
  Rows rows(grid, 3);
  rows.Add(NewEdit(page, "ENumber"), "Служ. номер"_cp);
  auto* kind = NewCombo(page, "CBEGN");
  // The order counts, not just the objects: CBEGNChange takes index 1 for a foreigner, and
  // LoadEmployeeRecords sets the index directly.
  AddItem(kind, "ЕГН"_cp, 0);
  AddItem(kind, "ЛНЧ"_cp, 1);
  auto* egn = new QWidget(page);
  auto* egnRow = new QHBoxLayout(egn);
  egnRow->setContentsMargins(0, 0, 0, 0);
  egnRow->addWidget(kind);
  egnRow->addWidget(NewEdit(egn, "EEGN", 10), 1);
  rows.AddWide(egn);
  rows.Add(NewEdit(page, "EBirthDate"), "Рожд. дата (чужд.)"_cp, "LblBirthDate");
  rows.Add(NewEdit(page, "EFirstName"), "Име"_cp);
  rows.Add(NewEdit(page, "ESecondName"), "Презиме"_cp);
  rows.Add(NewEdit(page, "ELastName"), "Фамилия"_cp);
  rows.Add(NewCombo(page, "CBSex"), "Пол"_cp);
  rows.Add(NewCombo(page, "CBEducation"), "Образование"_cp);
  rows.Add(NewCombo(page, "CBPKS"), "ПКС"_cp);
  rows.Add(NewCombo(page, "CBSpec1"), "I специалност"_cp);
  rows.Add(NewCombo(page, "CBSpec2"), "II специалност"_cp);
  rows.Add(NewCombo(page, "CBFirm"), "Работодател"_cp);
  rows.Add(NewCombo(page, "CBPosition"), "Длъжност"_cp);
  rows.Add(NewCombo(page, "CBCategory"), "Категория"_cp);
  rows.Add(NewCombo(page, "CBDivision"), "Отдел"_cp);
  rows.Add(NewCombo(page, "CBQualification"), "КГП"_cp);
  rows.Add(NewCombo(page, "CBHoursByLaw"), "Раб. време по закон"_cp);
  rows.Add(NewCombo(page, "CBRealHours"), "Раб. време по ТД"_cp);
  rows.Add(NewEdit(page, "EYearPercent"), "Годишен процент"_cp);
  rows.Add(NewCombo(page, "CBFirstYear"), "Плаща се след"_cp);
  auto* work = NewEdit(page, "EWorkSum");
  // The user sees the amount but cannot type it. Loading fills it through kEditFields like any
  // other edit, since setting a text works on a disabled control too.
  work->setEnabled(false);
  rows.Add(work, "Сума за прод. работа"_cp);
  rows.Add(NewEdit(page, "EExperience"), "Стаж по спец. (за ДТВ)"_cp);
  rows.Add(NewEdit(page, "ESpecialityExperience"), "Общ трудов стаж"_cp);
  rows.Add(NewEdit(page, "EditTraining2"), "Педагогически стаж"_cp);
  rows.AddWide(MakeControl<QCheckBox>(page, "ChBAddExp", " Не се натрупва"_cp));
  rows.AddWide(MakeControl<QCheckBox>(page, "ChBInvalid", " Намалена работоспособност"_cp));
  // Row 8 holds just the two check boxes above. Without this call the first contract field would
  // land in its third pair instead of opening row 9.
  rows.NewRow();
  rows.Add(NewCombo(page, "CBEmpCntrReason"), "Основание за сключване"_cp);
  rows.Add(NewEdit(page, "EEmployeeSalary"), "Размер на ОТВ"_cp);
  rows.Add(NewEdit(page, "EEmpCntrPeriod", 10), "Срок на договора"_cp);
  rows.Add(NewEdit(page, "EEmpFromDate"), "В сила от дата"_cp);
  rows.Add(NewEdit(page, "EEmpToDate"), "Прекратен на"_cp);
  auto* nkp = new QWidget(page);
  auto* nkpRow = new QHBoxLayout(nkp);
  nkpRow->setContentsMargins(0, 0, 0, 0);
  // The limit also cuts a text set by code, so of the up to 15 characters ShowProfessionCode
  // gives, 9 are shown here. The code edits of the contract and the agreement are made without a
  // limit of their own.
  auto* nkpEdit = NewEdit(nkp, "EditNKPCode", 9);
  auto* nkpButton = MakeControl<QPushButton>(nkp, "BtnNKPCode", "...");
  nkpButton->setFixedWidth(28);
  nkpRow->addWidget(nkpEdit, 1);
  nkpRow->addWidget(nkpButton);
  rows.Add(nkp, "Код по НКПД"_cp, "LEditNKPCode");
  rows.Add(NewCombo(page, "CBEmpPosCode"), "Код на ИД по НКИД"_cp);
  rows.Add(NewCombo(page, "CmbInsureType"), "Вид осигурен"_cp);
  rows.Add(NewCombo(page, "CmbNewField"), "Код за прекр. осигуряване"_cp);
  rows.Add(NewEdit(page, "EditTownCode", 8), "Код по ЕКАТТЕ"_cp);
  rows.NewRow();
  rows.AddWide(
      MakeControl<QCheckBox>(page, "ChkAllRisks", "За всички осигурени социални рискове"_cp));
  rows.NewRow();
  auto* calendar = MakeControl<QLabel>(page, "LblIndividualCalendar",
                                       "Служителят има индивидуален работен календар"_cp);
  // The label spans the six columns of the three pairs. The stretch goes to the row below it, so
  // spare height gathers at the bottom and the rows stay close together.
  grid->addWidget(calendar, rows.row(), 0, 1, 6);
  grid->setRowStretch(rows.row() + 1, 1);
  for (int column : {1, 3, 5}) grid->setColumnStretch(column, 1);
  // The edit is captured as a plain pointer. That holds because it is a child of the card, and the
  // connection, having the card as its context, ends with it.
  connect(nkpButton, &QPushButton::clicked, this,
          [this, nkpEdit] { (void)ChooseProfessionCode(this, nkpEdit); });
}

void TFNewStaff::BuildContractPage(QWidget* page) {
  auto* grid = new QGridLayout(page);
  // Two pairs make four grid columns, which is why the notice box and the buttons span four. The
  // six fields above the profession code fill rows 0 to 2, and the notice box lands in row 6.
  Rows rows(grid, 2);
  rows.Add(NewEdit(page, "EContractNumber"), "Номер на договора"_cp);
  rows.Add(NewEdit(page, "EContractDate"), "Дата на сключване"_cp);
  rows.Add(NewEdit(page, "EFromDate"), "В сила от дата"_cp);
  rows.Add(NewCombo(page, "CBContractReason"), "Основание за сключване"_cp);
  rows.Add(NewEdit(page, "ESalary"), "Размер на ОТВ"_cp);
  rows.Add(NewEdit(page, "EContractPeriod"), "Срок на договора"_cp);
  auto* nkp = new QWidget(page);
  auto* nkpRow = new QHBoxLayout(nkp);
  nkpRow->setContentsMargins(0, 0, 0, 0);
  auto* nkpEdit = NewEdit(nkp, "EditNKPCode1");
  auto* nkpButton = MakeControl<QPushButton>(nkp, "BtnNKPCode1", "...");
  nkpButton->setFixedWidth(28);
  nkpRow->addWidget(nkpEdit, 1);
  nkpRow->addWidget(nkpButton);
  rows.Add(nkp, "Код на професията по НКПД"_cp, "LEditNKPCode1");
  auto* name = MakeControl<QLabel>(page, "LblNKPName1");
  name->setWordWrap(true);
  rows.AddWide(name);
  rows.NewRow();
  rows.Add(NewCombo(page, "CBPosCode"), "Код на ИД по НКИД"_cp);
  // This text lasts until LoadEmployeeRecords clears the label; ShowActivity then writes the
  // activity's code and name into it.
  auto* activity = MakeControl<QLabel>(page, "LNKID", "Прочетете карта на "_cp);
  activity->setWordWrap(true);
  rows.AddWide(activity);
  rows.Add(NewEdit(page, "EToDate"), "Дата на прекратяване"_cp);
  rows.Add(NewCombo(page, "CmbFireReason"), "Основание за прекратяване"_cp);
  rows.NewRow();

  auto* notice = MakeControl<QGroupBox>(page, "GBNotice", "Уведомление"_cp);
  auto* noticeGrid = new QGridLayout(notice);
  noticeGrid->addWidget(MakeControl<QCheckBox>(notice, "CBNotice", "Запис във файл"_cp), 0, 0, 1,
                        2);
  auto* code = MakeControl<QLabel>(notice, "LCode", "Код корекция"_cp);
  auto* corr = NewCombo(notice, "CBCorrCode");
  AddItem(corr, "0 - редовни данни"_cp, 0);
  AddItem(corr, "1 - коригиране"_cp, 1);
  AddItem(corr, "2 - заличаване"_cp, 2);
  auto* doc = MakeControl<QLabel>(notice, "LDoc", "Тип на документа"_cp);
  auto* type = NewCombo(notice, "CBDocType");
  AddItem(type, "0 - първоначална рег. - договори, действащи към 01.01.2003 г."_cp, 0);
  AddItem(type, "1 - договор сключен след 01.01.2003 г."_cp, 1);
  AddItem(type, "2 - деклариране на код по ЕКАТТЕ"_cp, 2);
  AddItem(type, "3 - прекратяване след 01.01.2003 г. "_cp, 3);
  // The four stay disabled until CBNotice is ticked; CBNoticeClick switches them together.
  for (QWidget* w : std::initializer_list<QWidget*>{code, corr, doc, type}) w->setEnabled(false);
  // A combo box chooses its first item as soon as it gets one, so "no correction code" has to be
  // set explicitly.
  corr->setCurrentIndex(-1);
  noticeGrid->addWidget(code, 1, 0);
  noticeGrid->addWidget(corr, 1, 1);
  noticeGrid->addWidget(doc, 2, 0);
  noticeGrid->addWidget(type, 2, 1);
  noticeGrid->setColumnStretch(1, 1);
  grid->addWidget(notice, rows.row(), 0, 1, 4);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(MakeControl<QPushButton>(page, "BBPrintNotice", "Отпечатване на ТД..."_cp));
  buttons->addWidget(MakeControl<QPushButton>(page, "BBUpdate", "Копиране от общите данни"_cp));
  buttons->addStretch();
  grid->addLayout(buttons, rows.row() + 1, 0, 1, 4);
  grid->setRowStretch(rows.row() + 2, 1);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  connect(nkpButton, &QPushButton::clicked, this,
          [this, nkpEdit] { (void)ChooseProfessionCode(this, nkpEdit); });
}

void TFNewStaff::BuildAgreementPage(QWidget* page) {
  auto* grid = new QGridLayout(page);
  Rows top(grid, 3);
  top.Add(NewEdit(page, "EExNumber"), "Номер"_cp);
  top.Add(NewEdit(page, "EExContractDate"), "Дата на сключване"_cp);
  top.Add(NewEdit(page, "EExFromDate"), "В сила от дата"_cp);
  int row = top.row();
  grid->addWidget(MakeControl<QLabel>(page, "LFrom", "От"_cp), row, 1);
  grid->addWidget(MakeControl<QLabel>(page, "LTo", "На"_cp), row, 3);
  ++row;
  struct Pair {
    const char* from;
    const char* to;
    std::string_view label;
    bool combo;
  };
  const Pair pairs[] = {
      {"CBExRealHours", "CBExRealHours2", "Раб. време по ТД"_cp, true},
      {"EExSalary", "EExSalary2", "Размер на ОТВ"_cp, false},
      {"EExExperience", "EExExperience2", "Стаж по спец. (за ДТВ)"_cp, false},
      {"EExSpecialityExperience", "EExSpecialityExperience2", "Общ трудов стаж"_cp, false},
      {"EditNewTraining1", "EditNewTraining2", "Педагогически стаж"_cp, false},
      {"EExYearPercent", "EExYearPercent2", "Годишен процент ДТВ"_cp, false},
      {"CBExFirstYear", "CBExFirstYear2", "Плаща се след"_cp, true},
      {"EExWorkSum", "EExWorkSum2", "Сума за прод. работа"_cp, false},
      {"CBExDivision", "CBExDivision2", "Отдел"_cp, true},
      {"CBExPosition", "CBExPosition2", "Длъжност"_cp, true},
      {"CBExQualification", "CBExQualification2", "КГП"_cp, true},
      {"CBAnnexReason", "CBAnnexReason2", "Основ. за сключване"_cp, true},
      {"EExContractPeriod", "EExContractPeriod2", "Срок на договора"_cp, false},
      {"EditNKPCode2", "EditNKPCode3", "Код на проф. по НКПД"_cp, false},
      {"CBExPosCode", "CBExPosCode2", "Код на ИД по НКИД"_cp, true},
  };
  // The label takes column 0, the old value columns 1 and 2, the new value columns 3 and 4, under
  // the headings above. The 15 pairs start at row 2 and leave row at 17 for the buttons.
  for (const Pair& p : pairs) {
    auto* label = MakeControl<QLabel>(page, std::string("L") + p.from, p.label);
    grid->addWidget(label, row, 0);
    int column = 1;
    for (const char* name : {p.from, p.to}) {
      QWidget* control = p.combo ? static_cast<QWidget*>(NewCombo(page, name))
                                 : static_cast<QWidget*>(NewEdit(page, name));
      const std::string_view n(name);
      if (n.starts_with("EditNKPCode")) {
        auto* box = new QWidget(page);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        // The edit was made on the page and moves into the box, so that it and its button share
        // one cell of the grid. Its object name goes with it, so it can still be found by name.
        control->setParent(box);
        auto* button = MakeControl<QPushButton>(
            box, n == "EditNKPCode2" ? "BtnNKPCode2" : "BtnNKPCode3", "...");
        button->setFixedWidth(28);
        line->addWidget(control, 1);
        line->addWidget(button);
        // The cast holds because the row of the NKPD codes has combo set to false, so NewEdit made
        // the control. Turning that row into combo boxes would break it.
        auto* edit = static_cast<QLineEdit*>(control);
        connect(button, &QPushButton::clicked, this,
                [this, edit] { (void)ChooseProfessionCode(this, edit); });
        grid->addWidget(box, row, column, 1, 2);
      } else {
        grid->addWidget(control, row, column, 1, 2);
      }
      // The prefix matches both EExWorkSum and EExWorkSum2, so neither amount can be typed.
      if (n.starts_with("EExWorkSum")) control->setEnabled(false);
      column += 2;
    }
    ++row;
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(
      MakeControl<QPushButton>(page, "BBUpdateFromCommon", "Копиране от общите данни"_cp));
  buttons->addWidget(
      MakeControl<QPushButton>(page, "BBUpdateAnnex", "Прехвърляне в общите данни"_cp));
  buttons->addWidget(
      MakeControl<QPushButton>(page, "BBPrintNoticeAnnex", "Отпечатване на ДС..."_cp));
  buttons->addStretch();
  grid->addLayout(buttons, row++, 0, 1, 6);

  auto* notice = new QHBoxLayout;
  notice->addWidget(MakeControl<QCheckBox>(page, "CBNoticeAnnex", "Запис във файл"_cp));
  auto* code = MakeControl<QLabel>(page, "LCodeAnnex", "Код корекция"_cp);
  auto* corr = NewCombo(page, "CBCorrCodeAnnex");
  AddItem(corr, "0 - редовни данни"_cp, 0);
  AddItem(corr, "1 - коригиране"_cp, 1);
  AddItem(corr, "2 - заличаване"_cp, 2);
  auto* doc = MakeControl<QLabel>(page, "LDocAnnex", "Тип на документа"_cp);
  auto* type = NewCombo(page, "CBDocTypeAnnex");
  AddItem(type, "2 - промяна на кода по ЕКАТТЕ, на срока на ТД и/или на длъжността"_cp, 2);
  // Both items read as document type 2. Object 21 keeps this one apart, and LoadEmployeeRecords
  // picks it again for the stored text "21".
  AddItem(type, "2 - деклариране на код по ЕКАТТЕ"_cp, 21);
  for (QWidget* w : std::initializer_list<QWidget*>{code, corr, doc, type}) w->setEnabled(false);
  corr->setCurrentIndex(-1);
  type->setCurrentIndex(-1);
  notice->addWidget(code);
  notice->addWidget(corr);
  notice->addWidget(doc);
  notice->addWidget(type, 1);
  grid->addLayout(notice, row++, 0, 1, 6);
  grid->setRowStretch(row, 1);
  for (int column : {1, 2, 3, 4}) grid->setColumnStretch(column, 1);
}

void TFNewStaff::BuildAddressPage(QWidget* page) {
  auto* layout = new QGridLayout(page);
  // Makes a titled box and the grid inside it. Rows is used there with one pair to a line, so
  // column 1 is the controls' column and takes the spare width.
  const auto group = [page](const char* name, std::string_view caption) {
    auto* box = MakeControl<QGroupBox>(page, name, caption);
    auto* grid = new QGridLayout(box);
    grid->setColumnStretch(1, 1);
    return std::pair{box, grid};
  };
  auto [address, addressGrid] = group("GBAddress", "Адрес"_cp);
  Rows a(addressGrid);
  a.Add(NewCombo(address, "CBRegion"), "Област"_cp);
  a.Add(NewEdit(address, "EPostCode"), "Пощенски код"_cp);
  a.Add(NewEdit(address, "ETown"), "Населено място"_cp);
  a.Add(NewEdit(address, "EAddress"), "Адрес"_cp);
  auto [phones, phonesGrid] = group("GBPhones", "Телефони, E-mail"_cp);
  Rows p(phonesGrid);
  p.Add(NewEdit(phones, "EOfficePhone"), "Служебен"_cp);
  p.Add(NewEdit(phones, "EHomePhone"), "Домашен"_cp);
  p.Add(NewEdit(phones, "EMobilePhone"), "Мобилен"_cp);
  p.Add(NewEdit(phones, "EditEmail", 36), "E-mail");
  auto [card, cardGrid] = group("GBIdCard", "Лична карта"_cp);
  Rows c(cardGrid);
  c.Add(NewEdit(card, "ECardNumber"), "Номер"_cp);
  c.Add(NewEdit(card, "ECardDate"), "Дата"_cp);
  c.Add(NewEdit(card, "ECardReleasedBy"), "Издадена от"_cp);
  auto [bank, bankGrid] = group("GBBank", "Банкова сметка за обезщетения"_cp);
  Rows b(bankGrid);
  b.Add(NewEdit(bank, "EditIBAN", 22), "IBAN");
  b.Add(NewCombo(bank, "CmbBank"), "Банка"_cp);
  b.Add(NewEdit(bank, "EditBIG", 8), "BIC");
  layout->addWidget(address, 0, 0);
  layout->addWidget(phones, 0, 1);
  layout->addWidget(card, 1, 0);
  layout->addWidget(bank, 1, 1);
  layout->setRowStretch(2, 1);
}

// The number lists are made before LoadEmployeeRecords, because selecting a stored value searches
// the items already there. They are added without clearing, so this must run once for a card; the
// lists read from tables are refilled at each load by FillLists.
void TFNewStaff::FormCreate() {
  auto* firstYear = C<QComboBox>("CBFirstYear");
  for (unsigned years = 1; years <= kLastFirstYear; ++years)
    AddItem(firstYear, YearsText(years), years);
  auto* hours = C<QComboBox>("CBRealHours");
  for (int h = 1; h <= kLastHours; ++h) AddItem(hours, HoursText(h), h);
  for (const char* name : {"CBExRealHours", "CBExRealHours2"})
    for (int h = 1; h <= kLastHours; ++h) AddItem(C<QComboBox>(name), HoursText(h), h);
  for (const char* name : {"CBExFirstYear", "CBExFirstYear2"})
    for (unsigned years = 1; years <= kLastFirstYear; ++years)
      AddItem(C<QComboBox>(name), YearsText(years), years);
  LoadEmployeeRecords();
  if (!staff_.empty()) {
    const std::uint32_t other = OtherEmployeeRecord(staff_);
    // The employer can be changed in the first of an employee's two records but not in the later
    // one. With another record 5, the box is disabled for record 12 and for a new one with key 0;
    // record 5 itself, whose other is 12, keeps it enabled.
    if (other != 0 && (employeeKey == 0 || employeeKey > other))
      C<QComboBox>("CBFirm")->setEnabled(false);
  }
  NoteShownWork();
}

void TFNewStaff::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  // Qt sends a show event whenever the window is shown again; the flag lets FormShow run for the
  // first one alone.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TFNewStaff::FormShow() {
  // The stored activities are already selected by now. The tooltip gives the whole text, which the
  // narrow box may cut off.
  for (const char* name : {"CBEmpPosCode", "CBExPosCode", "CBExPosCode2"}) {
    auto* combo = C<QComboBox>(name);
    combo->setToolTip(combo->currentText());
  }
  focusNextChild();
}

// Each box is cleared before it is filled, so loading again does not double the items. This also
// loses the current choice, so selections have to come after this call, as they do in
// LoadEmployeeRecords.
void TFNewStaff::FillLists() {
  auto* sex = C<QComboBox>("CBSex");
  sex->clear();
  FillLookupList(sex, kTableSexes, kClassifierFieldName);
  for (const RefField& f : kRefFields) {
    auto* combo = C<QComboBox>(f.control);
    combo->clear();
    if (f.list == ListKind::Code)
      FillCodeNameList(combo, f.table, kClassifierFieldName, kClassifierFieldCode);
    else
      FillLookupCombo(combo, f.table, kClassifierFieldCode, kClassifierFieldName, 0);
  }
  auto* insured = C<QComboBox>("CmbInsureType");
  insured->clear();
  FillCodeNameList(insured, kTableInsuredKinds, kClassifierFieldName, kClassifierFieldCode);
  auto* hoursByLaw = C<QComboBox>("CBHoursByLaw");
  hoursByLaw->clear();
  AddItem(hoursByLaw, "8 часа"_cp, 8);
  auto* endCode = C<QComboBox>("CmbNewField");
  endCode->clear();
  // The object equals the code shown, so the number from ReadInsuranceEndCode can be selected
  // directly; one outside 0 to 2 leaves the box empty.
  for (int code = 0; code <= 2; ++code) AddItem(endCode, std::to_string(code), code);
}

void TFNewStaff::LoadEmployeeRecords() {
  // The tables below mix fields of the three records, so with one of them missing nothing is
  // loaded and the lists that come from tables stay unfilled.
  if (staff_.empty() || contract_.empty() || agreement_.empty() || size_ == 0) return;
  const auto record = [this](Source source) -> ConstRecordSpan {
    return source == Source::Employee   ? staff_
           : source == Source::Contract ? contract_
                                        : agreement_;
  };
  // ShowProfessionCode and ShowActivity leave their label alone when there is nothing to show, so
  // the old text has to go first.
  C<QLabel>("LblNKPName1")->clear();
  C<QLabel>("LNKID")->clear();

  FillLists();
  const InsuredKindChoice insured = ReadInsuredKind(staff_);
  C<QCheckBox>("ChkAllRisks")->setChecked(insured.allRisks);
  SelectObject(C<QComboBox>("CmbInsureType"), insured.kind);
  // Called by hand as well, because no signal comes when the selection leaves the index where it
  // was, and ChkAllRisks must match the kind in that case too.
  CmbInsureTypeChange();

  auto* firm = C<QComboBox>("CBFirm");
  firm->clear();
  FillLookupList(firm, kTableEmployers, kEmployerFieldName);
  // The last item of the filled list is taken off again, unlike in CBSex, which the same function
  // fills. The count is checked so that an empty list is left alone.
  if (firm->count() > 0) firm->removeItem(firm->count() - 1);

  // The caption: the number and the names, each after a blank.
  C<QComboBox>("CBEGN")->setCurrentIndex(ReadRecordText(staff_, kStaffFieldForeigner).empty() ? 0
                                                                                              : 1);
  // An empty name adds no blank of its own: number 12 without a middle name gives " 12", the first
  // name and the last name with single blanks between them.
  std::string caption = " " + ReadRecordText(staff_, kStaffFieldNumber);
  for (FieldTag tag : {kStaffFieldFirstName, kStaffFieldMiddleName, kStaffFieldLastName})
    if (const std::string name = ReadRecordText(staff_, tag); !name.empty()) caption += " " + name;
  if (IsSecondEmployeeRecord(staff_)) caption += "  -  ВТОРИ ЗАПИС"_cp.view();
  SetCaption(this, caption);

  for (const EditField& f : kEditFields)
    SetControlText(C(f.control), ReadRecordText(record(f.source), f.tag));
  SelectObject(C<QComboBox>("CBSex"), ReadRecordRef(staff_, kStaffFieldSex));
  for (const RefField& f : kRefFields)
    SelectObject(C<QComboBox>(f.control), ReadRecordRef(record(f.source), f.tag));
  for (const EditField& f : kFirstYearFields)
    SelectFirstYear(C<QComboBox>(f.control), ReadRecordText(record(f.source), f.tag));
  // Any text in the field counts as a tick; what it says is not looked at.
  C<QCheckBox>("ChBInvalid")
      ->setChecked(!ReadRecordText(staff_, kStaffFieldReducedCapacity).empty());

  // The employer: the main window's when it shows one; a single employer
  // whatever else.
  const std::int32_t current = CurrentEmployer();
  SelectObject(firm,
               current > 0 ? std::uint32_t(current) : ReadRecordRef(staff_, kStaffFieldEmployer));
  if (TableRecordCount(kTableEmployers) == 1 && firm->count() > 0) firm->setCurrentIndex(0);

  // The first item of a basis list switches its term edit off. With no basis chosen the index is
  // -1, which is not 0, so the edit stays enabled.
  for (const auto& [basis, term] : kTermOfBasis)
    C(term)->setEnabled(C<QComboBox>(basis)->currentIndex() != 0);

  ShowProfessionCode(ReadRecordRef(staff_, kStaffFieldProfession), C<QLineEdit>("EditNKPCode"),
                     nullptr);
  const int endCode = ReadInsuranceEndCode(staff_);
  SelectObject(C<QComboBox>("CmbNewField"), endCode);

  // The contract.
  ShowProfessionCode(ReadRecordRef(contract_, kContractFieldProfession),
                     C<QLineEdit>("EditNKPCode1"), C<QLabel>("LblNKPName1"));
  ShowActivity(ReadRecordRef(contract_, kContractFieldEconomicActivity));

  // The agreement.
  ShowProfessionCode(ReadRecordRef(agreement_, kAnnexFieldProfessionBefore),
                     C<QLineEdit>("EditNKPCode2"), nullptr);
  ShowProfessionCode(ReadRecordRef(agreement_, kAnnexFieldProfessionAfter),
                     C<QLineEdit>("EditNKPCode3"), nullptr);

  LoadAddressPage();

  // CBHoursByLaw has this one item, so the box shows 8 for every employee and does not depend on
  // the record.
  SelectObject(C<QComboBox>("CBHoursByLaw"), 8);
  for (const EditField& f : kHoursFields)
    SelectHours(C<QComboBox>(f.control), ReadRecordText(record(f.source), f.tag));

  CBEGNChange();
  BuildUserFieldPage();

  // The notices: ticking a box runs its rule, so with both pending only
  // the agreement's stays ticked.
  auto* notice = C<QCheckBox>("CBNotice");
  if (ReadFlagBit(contract_, kContractFieldNoticePending)) {
    notice->setChecked(true);
    CBNoticeClick();
  }
  if (const std::string kind = ReadRecordText(contract_, kContractFieldNoticeKind); !kind.empty())
    SelectObject(C<QComboBox>("CBCorrCode"), std::strtol(kind.c_str(), nullptr, 10));
  SelectObject(
      C<QComboBox>("CBDocType"),
      std::strtol(ReadRecordText(contract_, kContractFieldNoticeDocument).c_str(), nullptr, 10));
  auto* noticeAnnex = C<QCheckBox>("CBNoticeAnnex");
  // The rule chooses the first document type, so it has to run before the stored type is selected
  // below. Run afterwards, it would turn a stored "21" back into the first item.
  if (ReadFlagBit(agreement_, kAnnexFieldNoticePending)) {
    noticeAnnex->setChecked(true);
    CBNoticeAnnexClick();
  }
  if (const std::string kind = ReadRecordText(agreement_, kAnnexFieldNoticeKind); !kind.empty())
    SelectObject(C<QComboBox>("CBCorrCodeAnnex"), std::strtol(kind.c_str(), nullptr, 10));
  const std::string annexType = ReadRecordText(agreement_, kAnnexFieldNoticeDocument);
  if (annexType == "2") C<QComboBox>("CBDocTypeAnnex")->setCurrentIndex(0);
  if (annexType == "21") C<QComboBox>("CBDocTypeAnnex")->setCurrentIndex(1);

  C<QCheckBox>("ChBAddExp")->setChecked(ReadFlagBit(staff_, kStaffFieldCloseFlags));
}

// The region and bank lists are filled first, because the employee's references are selected in
// them at the end.
void TFNewStaff::LoadAddressPage() {
  auto* region = C<QComboBox>("CBRegion");
  FillLookupCombo(region, kTableRegions, kClassifierFieldCode, kClassifierFieldName, 0);
  auto* bank = C<QComboBox>("CmbBank");
  bank->clear();
  FillCodeNameCombo(bank, kTableBanks, kNoField, kBankFieldName, true);
  for (const EditField& f : kAddressFields)
    SetControlText(C(f.control), ReadRecordText(staff_, f.tag));
  SelectObject(region, ReadRecordRef(staff_, kStaffFieldRegion));
  SelectObject(bank, ReadRecordRef(staff_, kStaffFieldBenefitBank));
}

// Makes a label and an edit for each user column of the staff table, in the order of the columns.
// There is no layout: the positions are computed, and the final resize tells the scroll area how
// far to scroll.
void TFNewStaff::BuildUserFieldPage() {
  QWidget* box = SBox->widget();
  for (QObject* child : box->children())
    if (child->isWidgetType()) delete child;
  int k = 0;
  int bottom = 0;
  ColumnDescriptor column;
  for (int n = 0; TableGetColumnAt(kTableStaff, n, column); ++n) {
    const FieldTag tag = column.Tag();
    // Columns with lower tags are not the user's own and are passed over. k counts the accepted
    // ones alone, so those skipped leave no gaps between the lines.
    if (tag < kStaffFieldFirstUserColumn) continue;
    ++k;
    auto* label = new QLabel(box);
    label->setText(FromCp1251(column.Caption()));
    label->setGeometry(10, 30 * k, 200, 21);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* edit = new QLineEdit(box);
    edit->setMaxLength(200);
    // For the first column, k is 1 and the label is at y 30. The edit then starts at x 10 + 200 +
    // 10 = 220 and y 27 and ends at y 51; each further column lies 30 lower.
    edit->setGeometry(label->x() + label->width() + 10, label->y() - 3, 200, 24);
    // These edits have no object name and no row in a table, so the field's number travels with
    // the edit to tell which field it shows.
    edit->setProperty("Tag", int(tag.Number()));
    edit->setText(FromCp1251(ReadRecordText(staff_, tag)));
    bottom = edit->y() + edit->height();
  }
  // Two columns give a bottom of 81 and a box of 430 by 91; with no user columns it is 430 by 10.
  // The width leaves 10 beyond the edits, which end at 420.
  box->resize(430, bottom + 10);
}

// Despite the name of the function called, the value passed is the reference stored in the record,
// and the code shown comes from the entry it finds. With an unknown reference the edit is emptied
// but the label is not touched. The label may be null, as it is for the general page and the
// agreement.
void TFNewStaff::ShowProfessionCode(std::uint32_t professionId, QLineEdit* edit, QLabel* label) {
  std::array<std::uint8_t, 2048> entry{};
  if (!FindProfessionByCode(professionId, entry)) {
    edit->clear();
    return;
  }
  std::string code = ReadRecordText(entry, kClassifierFieldCode);
  edit->setText(FromCp1251(code.substr(0, std::min<std::size_t>(code.size(), 15))));
  if (label) label->setText(FromCp1251(ReadRecordText(entry, kClassifierFieldName)));
}

void TFNewStaff::ShowActivity(std::uint32_t activityId) {
  auto* label = C<QLabel>("LNKID");
  // Without an activity the label keeps the empty text LoadEmployeeRecords gave it.
  if (activityId == 0) return;
  std::array<char, 256> code{}, name{};
  const std::size_t codeLength =
      TableGetFieldString(kTableEconomicActivities, activityId, kClassifierFieldCode, code);
  const std::size_t nameLength =
      TableGetFieldString(kTableEconomicActivities, activityId, kClassifierFieldName, name);
  label->setWordWrap(true);
  label->setVisible(true);
  // The texts are cut by the lengths returned, so a terminating zero in the buffers is not relied
  // on.
  label->setText(FromCp1251(std::string(code.data(), codeLength) + " " +
                            std::string(name.data(), nameLength)));
}

// Enables or disables the box but keeps its tick, so going to another kind and back finds it
// unchanged. The index is tested first because with nothing chosen there is no item to ask for its
// object.
void TFNewStaff::CmbInsureTypeChange() {
  auto* kind = C<QComboBox>("CmbInsureType");
  C<QCheckBox>("ChkAllRisks")
      ->setEnabled(kind->currentIndex() >= 0 &&
                   ItemObject(kind, kind->currentIndex()) == kInsuredKindAllRisksCapable);
}

// The birth date is open for typing for a foreigner alone. Disabling it does not erase a date
// already there.
void TFNewStaff::CBEGNChange() {
  const bool foreigner = C<QComboBox>("CBEGN")->currentIndex() == 1;
  C("LblBirthDate")->setEnabled(foreigner);
  C("EBirthDate")->setEnabled(foreigner);
}

// The two notices exclude each other. Ticking one unticks the other and calls its handler by hand;
// that handler finds its own box off and does not call back, so the two cannot run in a circle.
void TFNewStaff::CBNoticeClick() {
  const bool on = C<QCheckBox>("CBNotice")->isChecked();
  for (const char* name : {"LCode", "LDoc", "CBCorrCode", "CBDocType"}) C(name)->setEnabled(on);
  if (on) {
    auto* annex = C<QCheckBox>("CBNoticeAnnex");
    if (annex->isChecked()) {
      annex->setChecked(false);
      CBNoticeAnnexClick();
    }
    return;
  }
  // Reached when the box is off: both choices are dropped, so ticking it again starts without a
  // correction code or a document type.
  C<QComboBox>("CBCorrCode")->setCurrentIndex(-1);
  C<QComboBox>("CBDocType")->setCurrentIndex(-1);
}

void TFNewStaff::CBNoticeAnnexClick() {
  const bool on = C<QCheckBox>("CBNoticeAnnex")->isChecked();
  for (const char* name : {"LCodeAnnex", "LDocAnnex", "CBCorrCodeAnnex", "CBDocTypeAnnex"})
    C(name)->setEnabled(on);
  if (!on) return;
  // Ticking the box always starts from the first document type. Unticking has returned above, so
  // the codes then stay in their disabled boxes, unlike those of the contract's notice.
  C<QComboBox>("CBDocTypeAnnex")->setCurrentIndex(0);
  auto* contract = C<QCheckBox>("CBNotice");
  if (contract->isChecked()) {
    contract->setChecked(false);
    CBNoticeClick();
  }
}

// A number outside the tabs opens the first: with six tabs, 6 or -1 gives page 0. shownPage_ takes
// the tab really opened and not the number asked for, since done compares with it.
void TFNewStaff::OpenOnPage(int page) {
  PCEmployeeData->setCurrentIndex(page >= 0 && page < PCEmployeeData->count() ? page : 0);
  shownPage_ = PCEmployeeData->currentIndex();
}

// QDialog ends both accept and reject here, so the file is closed and the page remembered after
// Cancel as well as after OK. Clearing the flag keeps the destructor from closing the file a
// second time.
void TFNewStaff::done(int result) {
  if (classifierOpen_) {
    classifierOpen_ = false;
    CloseProfessionFile();
  }
  // The page is stored when the card closes on another tab than it opened on. A card opened on a
  // given page and left there does not replace the page remembered before.
  if (PCEmployeeData->currentIndex() != shownPage_)
    CurrentStaffSettings().lastCardPage = std::uint8_t(PCEmployeeData->currentIndex());
  FormBase::done(result);
}

bool ShowStaffCard(QWidget* owner, RecordSpan staff, RecordSpan contract, RecordSpan agreement,
                   RecordSpan childLines, int page) {
  // The size passed is the fixed kRecordBufferSize and not the length of the spans, so the
  // caller's records must have that room.
  TFNewStaff card(owner, staff, contract, agreement, childLines, kRecordBufferSize);
  card.OpenOnPage(page);
  const bool accepted = card.ShowModal() == QDialog::Accepted;
  // Runs after OK and Cancel alike, once the dialog has closed but while the card object still
  // exists; the card itself goes when the function returns.
  FreeChildrenList();
  return accepted;
}

// Enters the card in the set of record dialogs, through which other code can open it without
// knowing TFNewStaff. It has to run before the first such use.
void InstallStaffCard() {
  CurrentRecordDialogs().staffCard = &ShowStaffCard;
}

}  // namespace personnel
