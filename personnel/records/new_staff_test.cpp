/*
 * Tests the employee card, TFNewStaff: what it loads from the staff, contract and annex records,
 * what it shows and enables, and what closing it keeps or stores. Some tests open the card through
 * the staff window, where a script queued with presenter.AnswerForm runs on the open form and ends
 * by clicking OK or Cancel; others build the card directly on prepared buffers. StoreEveryField,
 * Shown and Expected share the table kControls, so one row drives both the stored value and the
 * check. The remembered profession path, the staff settings and the child list live outside the
 * card object and outlast it.
 */
#include "personnel/records/new_staff.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

#include "personnel/agencies/nssi_data.h"
#include "personnel/records/professions.h"
#include "personnel/records/staff_window_fixture.h"
#include "platform/numtext.h"
#include "shared/records/annex_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/employee_records.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_container.h"
#include "shared/templates/template_fields.h"
#include "testsupport/laid_out_agency_lists.h"

namespace personnel {
namespace {

// The values are used as indexes into the three-record array of StoreEveryField, so their order
// must stay staff record, contract, annex. Reordering them would write fields into the wrong
// record.
enum class Rec { E, C, A };

// How a control shows its field.
enum class Shows {
  Text,        // the stored text
  Ref,         // the item whose object is the stored RecordId
  Profession,  // the code of the classifier entry of the stored RecordId
  Years,       // the item whose object is the stored number
  Hours,       // the item of the stored text
};

// One row of the table: the control's name, the record and tag it reads, and how the two are
// compared. A new control on the card needs just a row here, provided one of the Shows kinds fits
// it.
struct ControlField {
  const char* control;
  Rec rec;
  FieldTag tag;
  Shows shows;
  // For Years and Hours this holds the number itself instead of a RecordId: CBFirstYear with 3
  // stores the text "3", CBRealHours with 6 stores "6 часа". Text rows leave it at 0, and nothing
  // reads it for them.
  std::uint32_t ref = 0;  // the RecordId stored for a reference
};

// Every control that shows a field, the page it is on, and what the sample
// employee gets stored there.
const ControlField kControls[] = {
    // "Общи данни"
    {"ENumber", Rec::E, kStaffFieldNumber, Shows::Text},
    {"EFirstName", Rec::E, kStaffFieldFirstName, Shows::Text},
    {"ESecondName", Rec::E, kStaffFieldMiddleName, Shows::Text},
    {"ELastName", Rec::E, kStaffFieldLastName, Shows::Text},
    {"EEGN", Rec::E, kStaffFieldPersonalNumber, Shows::Text},
    {"CBSex", Rec::E, kStaffFieldSex, Shows::Ref, 2},
    {"CBEducation", Rec::E, kStaffFieldEducation, Shows::Ref, 3},
    {"CBSpec1", Rec::E, kStaffFieldFirstSpeciality, Shows::Ref, 2},
    {"CBSpec2", Rec::E, kStaffFieldSecondSpeciality, Shows::Ref, 1},
    {"CBPosition", Rec::E, kStaffFieldPosition, Shows::Ref, 4},
    {"CBCategory", Rec::E, kStaffFieldCategory, Shows::Ref, 3},
    {"EYearPercent", Rec::E, kStaffFieldSeniorityPercent, Shows::Text},
    {"CBFirstYear", Rec::E, kStaffFieldSeniorityMinYears, Shows::Years, 3},
    {"EExperience", Rec::E, kStaffFieldSpecialityService, Shows::Text},
    {"ESpecialityExperience", Rec::E, kStaffFieldTotalService, Shows::Text},
    {"EditTraining2", Rec::E, kStaffFieldTeachingService, Shows::Text},
    {"CBQualification", Rec::E, kStaffFieldEmployerGroup, Shows::Ref, 2},
    {"CBPKS", Rec::E, kStaffFieldDegree, Shows::Ref, 1},
    {"CBRealHours", Rec::E, kStaffFieldDailyHours, Shows::Hours, 6},
    {"CBDivision", Rec::E, kStaffFieldDivision, Shows::Ref, 1},
    {"CBFirm", Rec::E, kStaffFieldEmployer, Shows::Ref, 1},
    {"EBirthDate", Rec::E, kStaffFieldBirthDate, Shows::Text},
    {"CBEmpCntrReason", Rec::E, kStaffFieldContractType, Shows::Ref, 2},
    {"EEmployeeSalary", Rec::E, kStaffFieldSalary, Shows::Text},
    {"EEmpCntrPeriod", Rec::E, kStaffFieldContractTerm, Shows::Text},
    {"EEmpFromDate", Rec::E, kStaffFieldHireDate, Shows::Text},
    {"EEmpToDate", Rec::E, kStaffFieldLeaveDate, Shows::Text},
    {"EditNKPCode", Rec::E, kStaffFieldProfession, Shows::Profession, 11},
    {"CBEmpPosCode", Rec::E, kStaffFieldEconomicActivity, Shows::Ref, 1},
    {"CmbInsureType", Rec::E, kStaffFieldInsuredKind, Shows::Ref, 1},
    {"EditTownCode", Rec::E, kStaffFieldEkatte, Shows::Text},
    // "Данни за ТД"
    {"EContractNumber", Rec::C, kContractFieldNumber, Shows::Text},
    {"EContractDate", Rec::C, kContractFieldDate, Shows::Text},
    {"EFromDate", Rec::C, kContractFieldFromDate, Shows::Text},
    {"CBContractReason", Rec::C, kContractFieldBasis, Shows::Ref, 2},
    {"ESalary", Rec::C, kContractFieldSalary, Shows::Text},
    {"EContractPeriod", Rec::C, kContractFieldTerm, Shows::Text},
    {"EditNKPCode1", Rec::C, kContractFieldProfession, Shows::Profession, 21},
    {"CBPosCode", Rec::C, kContractFieldEconomicActivity, Shows::Ref, 1},
    {"EToDate", Rec::C, kContractFieldEndDate, Shows::Text},
    {"CmbFireReason", Rec::C, kContractFieldFireReason, Shows::Ref, 2},
    // "Данни за ДС"
    {"EExNumber", Rec::A, kAnnexFieldNumber, Shows::Text},
    {"EExContractDate", Rec::A, kAnnexFieldDate, Shows::Text},
    {"EExFromDate", Rec::A, kAnnexFieldFromDate, Shows::Text},
    {"CBExRealHours", Rec::A, kAnnexFieldHoursBefore, Shows::Hours, 4},
    {"CBExRealHours2", Rec::A, kAnnexFieldHoursAfter, Shows::Hours, 7},
    {"EExSalary", Rec::A, kAnnexFieldSalaryBefore, Shows::Text},
    {"EExSalary2", Rec::A, kAnnexFieldSalaryAfter, Shows::Text},
    {"EExExperience", Rec::A, kAnnexFieldServiceBefore, Shows::Text},
    {"EExExperience2", Rec::A, kAnnexFieldServiceAfter, Shows::Text},
    {"EExSpecialityExperience", Rec::A, kAnnexFieldTotalServiceBefore, Shows::Text},
    {"EExSpecialityExperience2", Rec::A, kAnnexFieldTotalServiceAfter, Shows::Text},
    {"EditNewTraining1", Rec::A, kAnnexFieldTeachingServiceBefore, Shows::Text},
    {"EditNewTraining2", Rec::A, kAnnexFieldTeachingServiceAfter, Shows::Text},
    {"EExYearPercent", Rec::A, kAnnexFieldSeniorityPercentBefore, Shows::Text},
    {"EExYearPercent2", Rec::A, kAnnexFieldSeniorityPercentAfter, Shows::Text},
    {"CBExFirstYear", Rec::A, kAnnexFieldSeniorityMinYearsBefore, Shows::Years, 2},
    {"CBExFirstYear2", Rec::A, kAnnexFieldSeniorityMinYearsAfter, Shows::Years, 5},
    {"EExWorkSum", Rec::A, kAnnexFieldSeniorityAmountBefore, Shows::Text},
    {"EExWorkSum2", Rec::A, kAnnexFieldSeniorityAmountAfter, Shows::Text},
    {"CBExDivision", Rec::A, kAnnexFieldDivisionBefore, Shows::Ref, 1},
    {"CBExDivision2", Rec::A, kAnnexFieldDivisionAfter, Shows::Ref, 1},
    {"CBExPosition", Rec::A, kAnnexFieldPositionBefore, Shows::Ref, 2},
    {"CBExPosition2", Rec::A, kAnnexFieldPositionAfter, Shows::Ref, 3},
    {"CBExQualification", Rec::A, kAnnexFieldGroupBefore, Shows::Ref, 1},
    {"CBExQualification2", Rec::A, kAnnexFieldGroupAfter, Shows::Ref, 3},
    {"CBAnnexReason", Rec::A, kAnnexFieldBasisBefore, Shows::Ref, 1},
    {"CBAnnexReason2", Rec::A, kAnnexFieldBasisAfter, Shows::Ref, 2},
    {"EExContractPeriod", Rec::A, kAnnexFieldTermBefore, Shows::Text},
    {"EExContractPeriod2", Rec::A, kAnnexFieldTermAfter, Shows::Text},
    {"EditNKPCode2", Rec::A, kAnnexFieldProfessionBefore, Shows::Profession, 16},
    {"EditNKPCode3", Rec::A, kAnnexFieldProfessionAfter, Shows::Profession, 5},
    {"CBExPosCode", Rec::A, kAnnexFieldEconomicActivityBefore, Shows::Ref, 1},
    {"CBExPosCode2", Rec::A, kAnnexFieldEconomicActivityAfter, Shows::Ref, 1},
    // "Адрес, Тел, ЛК, IBAN"
    {"CBRegion", Rec::E, kStaffFieldRegion, Shows::Ref, 3},
    {"EPostCode", Rec::E, kStaffFieldAddressNumber, Shows::Text},
    {"EAddress", Rec::E, kStaffFieldAddressStreet, Shows::Text},
    {"ETown", Rec::E, kStaffFieldAddressPlace, Shows::Text},
    {"EOfficePhone", Rec::E, kStaffFieldOfficePhone, Shows::Text},
    {"EHomePhone", Rec::E, kStaffFieldHomePhone, Shows::Text},
    {"EMobilePhone", Rec::E, kStaffFieldMobilePhone, Shows::Text},
    {"EditEmail", Rec::E, kStaffFieldEmail, Shows::Text},
    {"ECardNumber", Rec::E, kStaffFieldIdCardNumber, Shows::Text},
    {"ECardDate", Rec::E, kStaffFieldIdCardDate, Shows::Text},
    {"ECardReleasedBy", Rec::E, kStaffFieldIdCardIssuer, Shows::Text},
    {"EditIBAN", Rec::E, kStaffFieldIban, Shows::Text},
    {"CmbBank", Rec::E, kStaffFieldBenefitBank, Shows::Ref, 2},
    {"EditBIG", Rec::E, kStaffFieldBic, Shows::Text},
};

// The sample's classifier of professions by RecordId.
const std::map<std::uint32_t, std::string> kProfessionCodes = {
    {5, "2321 6001"}, {11, "2411 3002"}, {16, "3322 2001"}, {21, "7223 1001"}};

constexpr std::uint32_t kEmployee = 1;
// These two are opened as a pair by the caption test: record 5 has its employer box enabled,
// record 6 is captioned as a second record and has the box disabled.
constexpr std::uint32_t kMainRecord = 5;
constexpr std::uint32_t kSecondRecord = 6;

// Builds the text both as it is stored and as the hour boxes show it, with the singular for one
// hour: 1 gives "1 час", 6 gives "6 часа". The suffixes are CP1251, like the record texts they are
// compared with.
std::string HoursText(std::uint32_t hours) {
  return std::to_string(hours).append(hours == 1 ? " час"_cp.view() : " часа"_cp.view());
}

// An empty string counts as not numeric. The encodings test relies on this to tell an expected
// item object such as "12" from an expected text.
bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Adds to the staff window fixture the means to fill an employee's records from kControls, to read
// the card back in the same terms, and to open it either directly or from the grid.
class StaffCardTest : public StaffWindowTest {
 protected:
  // The remembered path is shared state that survives a closed card, so a code opened in one test
  // would otherwise decide where the chooser opens in the next. The base set-up runs first.
  void SetUp() override {
    StaffWindowTest::SetUp();
    RememberedProfessionPath() = {};
  }

  // A failed read is reported with the table and id but does not stop the test, because a function
  // that returns a value cannot use ASSERT. The buffer is returned in either case.
  RecordBuffer Read(TableId table, std::uint32_t id) {
    RecordBuffer record{};
    EXPECT_TRUE(TableReadRecord(table, id, record)) << table << " " << id;
    return record;
  }
  // A division of the employer, so that the division boxes have one.
  void AddDivision() {
    RecordBuffer division{};
    TableNewRecordHeader(kTableDivisions, division);
    SetFieldText(division, kClassifierFieldCode, "10", kRecordBufferSize);
    SetFieldText(division, kClassifierFieldName, "Цех"_cp, kRecordBufferSize);
    // Employer 1 matches the CBFirm row of kControls, and the three division rows there expect the
    // added record to have RecordId 1.
    SetFieldInt(division, kClassifierFieldEmployer, 1, 4, kRecordBufferSize);
    ASSERT_TRUE(TableAddRecord(kTableDivisions, division));
  }
  // Stores every field of the table in the employee's three records:
  // references as the table says, texts as "v" and the tag.
  void StoreEveryField(std::uint32_t id) {
    // Starts from the records as they are stored, so fields that kControls does not name keep
    // their sample values. The order here has to match Rec: staff 0, contracts 1, annexes 2.
    RecordBuffer records[3] = {Read(kTableStaff, id), Read(kTableContracts, id),
                               Read(kTableAnnexes, id)};
    for (const ControlField& f : kControls) {
      // The span refers to the array element, so the writes below land in the buffers that are
      // saved after the loop. With a copied record the saves would store the unchanged sample.
      RecordSpan record = records[int(f.rec)];
      switch (f.shows) {
        case Shows::Ref:
        case Shows::Profession:
          // A failed ASSERT here leaves this helper alone: the tables are then not written, and
          // the calling test goes on and fails at its own checks.
          ASSERT_TRUE(WriteRecordRef(record, f.tag, f.ref)) << f.control;
          break;
        case Shows::Years:
          ASSERT_TRUE(WriteRecordText(record, f.tag, std::to_string(f.ref)));
          break;
        case Shows::Hours:
          ASSERT_TRUE(WriteRecordText(record, f.tag, HoursText(f.ref)));
          break;
        case Shows::Text:
          // The tag number makes the text traceable: a field with tag 120 would be stored as
          // "v120", so a control that reads a different tag shows a different number. Expected
          // builds the same string.
          ASSERT_TRUE(WriteRecordText(record, f.tag, "v" + std::to_string(f.tag.Number())));
          break;
      }
    }
    ASSERT_TRUE(TableReplaceRecord(kTableStaff, records[0]));
    ASSERT_TRUE(TableWriteRecord(kTableContracts, records[1]));
    ASSERT_TRUE(TableWriteRecord(kTableAnnexes, records[2]));
    Pump();
  }
  // What the control shows, in the terms of its field.
  static std::string Shown(QDialog& card, const ControlField& f) {
    // Reads a control back in the form Expected produces. Combo boxes answer with the object of
    // the selected item, so the check does not depend on captions or list order, while hour boxes
    // answer with their text because that is what the record stores. Other controls answer with
    // their text.
    QWidget* control = FindControl<QWidget>(&card, f.control);
    // Returned as a value so that a missing or renamed control fails its own comparison with a
    // readable message and the loop over the table goes on.
    if (!control) return "no control";
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      if (combo->currentIndex() < 0) return "none";
      if (f.shows == Shows::Hours) return ToCp1251(combo->currentText());
      return std::to_string(ItemObject(combo, combo->currentIndex()));
    }
    return ControlTextOf(&card, f.control);
  }
  // The counterpart of Shown. A profession is stored as a RecordId but shown as its code: 11 has
  // to come out as "2411 3002". A profession RecordId used in kControls must also be in
  // kProfessionCodes, since at() throws on an unknown key.
  static std::string Expected(const ControlField& f) {
    switch (f.shows) {
      case Shows::Ref:
      case Shows::Years:
        return std::to_string(f.ref);
      case Shows::Profession:
        return kProfessionCodes.at(f.ref);
      case Shows::Hours:
        return HoursText(f.ref);
      case Shows::Text:
        break;
    }
    return "v" + std::to_string(f.tag.Number());
  }

  // The card on buffers of the test's own.
  std::unique_ptr<TFNewStaff> Card(RecordBuffer& staff, RecordBuffer& contract,
                                   RecordBuffer& agreement) {
    // Builds the card without the window or the presenter, so a test can hand it buffers that were
    // never written to the tables. The parent is null, which leaves the returned pointer as the
    // sole owner.
    return std::make_unique<TFNewStaff>(nullptr, staff, contract, agreement, lines_,
                                        kRecordBufferSize);
  }
  // Opens the card of the employee with Enter on his row; the script sees it.
  void EditWithEnter(std::uint32_t id, std::function<void(TFNewStaff&)> script) {
    // Opens the card as a user would, by Enter on the employee's row. The script runs inside the
    // form while the window waits, so what it captures by reference is filled by the time this
    // method returns. The scripts here end by clicking BtnCancel.
    Select("Персонал"_cp);
    // A second record is listed under its own node.
    if (RowOf(id) < 0) Select("Персонал/Втори запис"_cp);
    SelectRow(id);
    // The answer has to be queued before the key is sent, because the form opens while that event
    // is being handled.
    presenter.AnswerForm([script](QDialog& form) {
      auto* card = dynamic_cast<TFNewStaff*>(&form);
      // A failed ASSERT leaves this lambda and not the test, so the script is skipped and the
      // values it would have set keep their initial state.
      ASSERT_NE(card, nullptr);
      script(*card);
    });
    // sendEvent delivers the key straight to the grid and returns after it is handled, so the test
    // does not depend on which widget has the focus.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(window_->Grid(), &enter);
    Pump();
  }

  // Passed to the card as its fourth buffer. It starts zeroed in each test because the framework
  // creates a new fixture object for each one.
  RecordBuffer lines_{};
};

// The broad check of loading: the fields in kControls are stored with known values, then compared
// control by control. Swapped tags, a wrong record or a list without the referenced item show up
// as a mismatch under the control's name.
TEST_F(StaffCardTest, TheCardShowsTheStoredFieldsOnEveryPage) {
  StartSampleCompany(12);
  InstallStaffCard();
  // The division has to exist before the card opens, or the three division boxes would have no
  // item for RecordId 1.
  AddDivision();
  StoreEveryField(kEmployee);
  int pages = 0;
  EditWithEnter(kEmployee, [&](TFNewStaff& card) {
    for (const ControlField& f : kControls) EXPECT_EQ(Shown(card, f), Expected(f)) << f.control;
    // The contract's profession shows its name as well, the activity its
    // code and name.
    EXPECT_EQ(ControlTextOf(&card, "LblNKPName1"),
              "Машинен оператор, металорежещи машини"_cp.view());
    EXPECT_EQ(ControlTextOf(&card, "LNKID"), "6920 Счетоводни и одиторски дейности"_cp.view());
    // This box has no row in kControls because nothing is stored for it here. The new employee's
    // card shows the same "8 часа".
    EXPECT_EQ(ControlTextOf(&card, "CBHoursByLaw"), "8 часа"_cp.view());
    pages = card.PCEmployeeData->count();
    // A fixed size keeps the screenshots comparable from run to run.
    card.resize(1000, 660);
    for (int page = 0; page < pages; ++page) {
      card.PCEmployeeData->setCurrentIndex(page);
      // Lets the newly chosen page be laid out and painted before it is captured.
      QCoreApplication::processEvents();
      SaveScreenshot(card, ("staff-card-" + std::to_string(page + 1) + ".png").c_str());
    }
    ClickControl(&card, "BtnCancel");
  });
  // The counter starts at 0 outside the script, so this also fails if the card never opened.
  EXPECT_EQ(pages, 6);
  const ScriptedPresenter::Shown* shown = presenter.Last(ScriptedPresenter::Kind::Form);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->form, "FNewStaff");
}

// Checks the page the card opens on and the page it leaves in the settings. One view reopens the
// last page, another has a page of its own.
TEST_F(StaffCardTest, TheCardOpensOnThePageOfTheFormAndKeepsTheLastOne) {
  StartSampleCompany(12);
  InstallStaffCard();
  struct Case {
    const char* form;  // the staff view chosen
    int lastPage;      // Staff.cfg's page before
    int opened;
  };
  // NForm1 follows the stored page, including 0, which must not be taken for "nothing stored".
  // NForm3 opens on page 1 although 5 is stored.
  const Case cases[] = {{"NForm1", 3, 3}, {"NForm1", 0, 0}, {"NForm3", 5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.lastPage));
    Choose(c.form);
    CurrentStaffSettings().lastCardPage = std::uint8_t(c.lastPage);
    // Starts at -1 so that a script that never ran cannot pass for page 0, which is a valid result
    // in the second case.
    int opened = -1;
    EditWithEnter(kEmployee, [&](TFNewStaff& card) {
      opened = card.PCEmployeeData->currentIndex();
      // None of the cases opens on page 4, so a 4 found in the settings afterwards comes from the
      // page being current when the card closed.
      card.PCEmployeeData->setCurrentIndex(4);
      ClickControl(&card, "BtnCancel");
    });
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(CurrentStaffSettings().lastCardPage, 4) << "kept at closing";
  }
  // Staff.cfg has it after the program ends.
  window_->FormClose();
  // Overwrites the settings in memory before loading. Otherwise the 4 left there by the last case
  // would satisfy the check without anything being read.
  CurrentStaffSettings() = DefaultStaffSettings();
  LoadStaffSettings();
  EXPECT_EQ(CurrentStaffSettings().lastCardPage, 4);
}

// A new card has no employee to load, so the boxes show their starting state: some have no
// selection, others a default. Cancel must leave the staff table as it was.
TEST_F(StaffCardTest, ANewEmployeeOpensEmpty) {
  StartSampleCompany(12);
  InstallStaffCard();
  Select("Персонал"_cp);
  std::map<std::string, std::string> shown;
  std::string caption;
  presenter.AnswerForm([&](QDialog& form) {
    caption = ToCp1251(form.windowTitle());
    for (const char* name : {"CBRealHours", "CBQualification", "CBHoursByLaw", "CmbNewField",
                             "EditTownCode", "ENumber", "EditNKPCode", "CBFirstYear"}) {
      // Line edits fail the cast and are reported by their text. For a combo box, "none" separates
      // having no selection from showing an empty text.
      auto* combo = qobject_cast<QComboBox*>(FindControl<QWidget>(&form, name));
      shown[name] = combo && combo->currentIndex() < 0 ? "none" : ControlTextOf(&form, name);
    }
    shown["CBFirm"] = FindControl<QComboBox>(&form, "CBFirm")->isEnabled() ? "on" : "off";
    ClickControl(&form, "BtnCancel");
  });
  const std::size_t before = std::size_t(TableRecordCount(kTableStaff));
  // The command runs the whole form, script included, before it returns. The count is therefore
  // taken before this line and the captured values are read after it.
  Choose("NNew");
  // For an existing employee the caption is a space followed by the number and names; here the
  // leading space is all there is.
  EXPECT_EQ(caption, " ");
  const std::map<std::string, std::string> expected = {
      {"CBRealHours", "none"}, {"CBQualification", "none"}, {"CBHoursByLaw", "8 часа"_cp},
      {"CmbNewField", "0"},    {"EditTownCode", ""},        {"ENumber", ""},
      {"EditNKPCode", ""},     {"CBFirstYear", "none"},     {"CBFirm", "on"}};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(std::size_t(TableRecordCount(kTableStaff)), before) << "cancelled";
}

// OK on a new employee's card stores him only once the card's checks pass:
// an empty card is refused and stays open; filled, it adds one employee.
TEST_F(StaffCardTest, OkOnANewEmployeesCardStoresHimOnceTheChecksPass) {
  // Both OK clicks happen in one script on the same form, which proves that the refusal leaves the
  // card usable and that the second click sees the values entered after it.
  StartSampleCompany(12);
  InstallStaffCard();
  Select("Персонал"_cp);
  bool openAfterEmptyOk = false;
  std::string refusal;
  presenter.AnswerForm([&](QDialog& form) {
    ClickControl(&form, "BtnOk");
    // A dialog's result becomes Accepted when it is accepted, so any other value means the first
    // OK was refused.
    openAfterEmptyOk = form.result() != QDialog::Accepted;
    const auto texts = presenter.MessageTexts();
    // Takes the latest message before the second OK can add another. An empty list gives an empty
    // string, which then fails the comparison instead of reading past the end.
    refusal = texts.empty() ? "" : texts.back();
    // The personal number is consistent in itself: with the weights 2, 4, 8, 5, 10, 9, 7, 3, 6 its
    // first nine digits sum to 133, and 133 modulo 11 is 1, the last digit. Keep that in mind when
    // changing it.
    for (const auto& [name, text] : {std::pair{"EEGN", std::string("8005151241")},
                                     std::pair{"EFirstName", std::string("Иван"_cp.view())},
                                     std::pair{"ELastName", std::string("Петров"_cp.view())}})
      FindControl<QLineEdit>(&form, name)->setText(FromCp1251(text));
    // These are positions in the lists, not RecordIds, so they depend on the order in which the
    // card fills its boxes.
    FindControl<QComboBox>(&form, "CBSex")->setCurrentIndex(1);
    FindControl<QComboBox>(&form, "CBQualification")->setCurrentIndex(0);
    FindControl<QComboBox>(&form, "CBRealHours")->setCurrentIndex(7);
    FindControl<QComboBox>(&form, "CBRegion")->setCurrentIndex(0);
    ClickControl(&form, "BtnOk");
  });
  const int before = TableRecordCount(kTableStaff);
  Choose("NNew");
  EXPECT_TRUE(openAfterEmptyOk);
  EXPECT_EQ(refusal, "Въвеждането на Име, Фамилия и ЕГН е задължително."_cp.view());
  // Has to be an ASSERT: the id below is read from the new row, and without that row the remaining
  // checks would look at nothing meaningful.
  ASSERT_EQ(TableRecordCount(kTableStaff), before + 1);
  // The old count is also the index of the added record: with rows 0 to before - 1 in place, the
  // new one sits at before.
  const std::uint32_t id = TableRecordIdAt(kTableStaff, before);
  const RecordBuffer staff = Read(kTableStaff, id);
  EXPECT_EQ(ReadRecordText(staff, kStaffFieldFirstName), "Иван"_cp.view());
  // The script enters neither the contract kind nor the salary. Both values come from the card's
  // own handling of a new employee.
  EXPECT_EQ(ReadRecordText(staff, kStaffFieldContractKind), "1");
  EXPECT_EQ(ReadRecordText(staff, kStaffFieldSalary), "0.00");
  // The contract and the agreement under his id.
  EXPECT_EQ(GetRecordId(Read(kTableContracts, id)), id);
  EXPECT_EQ(GetRecordId(Read(kTableAnnexes, id)), id);
}

// The expected caption is built from the stored record, not typed in, so the test holds whatever
// the sample employees are called.
TEST_F(StaffCardTest, TheCaptionNamesTheEmployeeAndASecondRecord) {
  StartSampleCompany(12);
  InstallStaffCard();
  struct Case {
    std::uint32_t id;
    bool second;
  };
  for (const Case c : {Case{kMainRecord, false}, Case{kSecondRecord, true}}) {
    SCOPED_TRACE(c.id);
    const RecordBuffer staff = Read(kTableStaff, c.id);
    std::string caption;
    bool firm = false;
    EditWithEnter(c.id, [&](TFNewStaff& card) {
      caption = ToCp1251(card.windowTitle());
      firm = FindControl<QComboBox>(&card, "CBFirm")->isEnabled();
      ClickControl(&card, "BtnCancel");
    });
    std::string expected = " " + GetFieldText(staff, kStaffFieldNumber) + " " +
                           GetFieldText(staff, kStaffFieldFirstName) + " " +
                           GetFieldText(staff, kStaffFieldMiddleName) + " " +
                           GetFieldText(staff, kStaffFieldLastName);
    // The suffix marks the second record, with two spaces on each side of the dash. The comparison
    // is exact, so the spacing matters.
    if (c.second) expected += "  -  ВТОРИ ЗАПИС"_cp.view();
    EXPECT_EQ(caption, expected);
    EXPECT_EQ(firm, !c.second) << "the employer is chosen in the first record";
  }
}

// The fields whose encoding has rules of its own, through the card's load.
TEST_F(StaffCardTest, TheRecordsEncodingsReadBackThroughTheCard) {
  // Table-driven: each case changes a few fields in fresh copies of the sample records, opens the
  // card directly on them and names just the controls affected. The tables keep the employee's
  // records unchanged, so the cases do not influence each other.
  StartSampleCompany(12);
  RecordBuffer kind{};
  TableNewRecordHeader(kTableInsuredKinds, kind);
  // The list needs an item with the object 12. Stored values 12 and 250 both select that item and
  // differ in ChkAllRisks: 250 ticks it, 12 does not.
  SetRecordId(12, kind);
  SetFieldText(kind, kClassifierFieldCode, "12", kRecordBufferSize);
  SetFieldText(kind, kClassifierFieldName, "Самоосигуряващи се"_cp, kRecordBufferSize);
  ASSERT_TRUE(TableWriteRecord(kTableInsuredKinds, kind));

  struct Case {
    const char* what;
    std::function<void(RecordSpan e, RecordSpan c, RecordSpan a)> store;
    // The expected string also picks what is compared: digits mean the item's object, "enabled" or
    // "visible" the widget's state, "on" or "off" a check box, and anything else the displayed
    // text.
    std::map<std::string, std::string> shown;  // control → text, "none", "on"/"off"
  };
  // Makes a writer for one integer field, to be applied to whichever record the case passes in.
  // The size is the stored width in bytes: the cases use both 4 and 1 for the notice flag, and
  // both must tick the box.
  const auto set = [](FieldTag tag, std::int32_t value, int size) {
    return [=](RecordSpan record) { SetFieldInt(record, tag, value, size, kRecordBufferSize); };
  };
  const Case cases[] = {
      {"480 = 250",
       [&](RecordSpan e, RecordSpan, RecordSpan) { set(kStaffFieldInsuredKind, 250, 4)(e); },
       {{"CmbInsureType", "12"}, {"ChkAllRisks", "on enabled"}}},
      {"480 = 12",
       [&](RecordSpan e, RecordSpan, RecordSpan) { set(kStaffFieldInsuredKind, 12, 4)(e); },
       {{"CmbInsureType", "12"}, {"ChkAllRisks", "off enabled"}}},
      {"480 = 1",
       [&](RecordSpan e, RecordSpan, RecordSpan) { set(kStaffFieldInsuredKind, 1, 4)(e); },
       {{"CmbInsureType", "1"}, {"ChkAllRisks", "off disabled"}}},
      {"366 absent", [](RecordSpan, RecordSpan, RecordSpan) {}, {{"CmbNewField", "0"}}},
      {"366 = 2",
       [&](RecordSpan e, RecordSpan, RecordSpan) { set(kStaffFieldDaysCodeKind, 2, 1)(e); },
       {{"CmbNewField", "2"}}},
      {"366 = 255",
       [&](RecordSpan e, RecordSpan, RecordSpan) { set(kStaffFieldDaysCodeKind, 255, 1)(e); },
       {{"CmbNewField", "none"}}},
      {"1001 other bits",
       [&](RecordSpan e, RecordSpan, RecordSpan) { set(kStaffFieldCloseFlags, 6, 4)(e); },
       {{"ChBAddExp", "off enabled"}}},
      {"1001 bit 1",
       [&](RecordSpan e, RecordSpan, RecordSpan) { set(kStaffFieldCloseFlags, 7, 4)(e); },
       {{"ChBAddExp", "on enabled"}}},
      {"contract notice",
       [&](RecordSpan, RecordSpan c, RecordSpan) {
         set(kContractFieldNoticePending, 0x101, 4)(c);
         // Kind and document are stored as digit texts, while the flag above is an integer. The
         // boxes must select the items whose objects are 1 and 3.
         SetFieldText(c, kContractFieldNoticeKind, "1", kRecordBufferSize);
         SetFieldText(c, kContractFieldNoticeDocument, "3", kRecordBufferSize);
       },
       {{"CBNotice", "on enabled"},
        {"CBCorrCode", "1"},
        {"CBDocType", "3"},
        {"LCode", "enabled"},
        {"CBNoticeAnnex", "off enabled"},
        {"CBDocTypeAnnex", "disabled"}}},
      {"notice of an older file, one byte",
       [&](RecordSpan, RecordSpan c, RecordSpan) { set(kContractFieldNoticePending, 1, 1)(c); },
       {{"CBNotice", "on enabled"}, {"CBDocType", "0"}}},
      {"both notices: the agreement's stays",
       [&](RecordSpan, RecordSpan c, RecordSpan a) {
         set(kContractFieldNoticePending, 1, 4)(c);
         // The contract's kind is stored as "2", yet CBCorrCode is expected to show no selection,
         // because the agreement's notice takes precedence. The comparison at the end of the loop
         // confirms that the contract buffer still holds its own notice.
         SetFieldText(c, kContractFieldNoticeKind, "2", kRecordBufferSize);
         set(kAnnexFieldNoticePending, 1, 4)(a);
         SetFieldText(a, kAnnexFieldNoticeKind, "0", kRecordBufferSize);
         SetFieldText(a, kAnnexFieldNoticeDocument, "21", kRecordBufferSize);
       },
       {{"CBNotice", "off enabled"},
        {"CBCorrCode", "none"},
        {"CBDocType", "none"},
        {"CBNoticeAnnex", "on enabled"},
        {"CBCorrCodeAnnex", "0"},
        {"CBDocTypeAnnex", "21"}}},
      {"no contract or agreement yet",
       [&](RecordSpan, RecordSpan c, RecordSpan a) {
         for (RecordSpan r : {c, a}) {
           // Clearing comes first because it wipes the id as well. What remains is a record with
           // nothing but its id, for which text edits are empty and the contract's basis falls to
           // the item with object 0.
           std::fill(r.begin(), r.end(), 0);
           SetRecordId(kEmployee, r);
         }
       },
       {{"EContractNumber", ""},
        {"ESalary", ""},
        {"EditNKPCode1", ""},
        {"CBContractReason", "0"},
        {"EExSalary2", ""},
        {"CBExRealHours", "none"},
        {"CBNotice", "off enabled"},
        {"CBCorrCode", "none"},
        {"CBDocType", "0"},
        {"CBCorrCodeAnnex", "none"},
        {"CBDocTypeAnnex", "none"}}},
      {"a foreigner",
       [](RecordSpan e, RecordSpan, RecordSpan) {
         // With this text the number is labelled ЛНЧ and the birth date can be edited. The next
         // case leaves the field cleared and expects ЕГН with the date disabled.
         SetFieldText(e, kStaffFieldForeigner, "Да"_cp, kRecordBufferSize);
       },
       {{"CBEGN", "ЛНЧ"_cp}, {"EBirthDate", "enabled"}, {"LblBirthDate", "enabled"}}},
      {"a personal number",
       [](RecordSpan, RecordSpan, RecordSpan) {},
       {{"CBEGN", "ЕГН"_cp}, {"EBirthDate", "disabled"}}},
      // Stored by the group operation beyond the card's ten years.
      {"220 = 15",
       [](RecordSpan e, RecordSpan, RecordSpan a) {
         // Neither 15 nor 30 is among the years the list starts with, so the card must still show
         // them as "15 години" and "30 години" instead of losing the selection.
         SetFieldText(e, kStaffFieldSeniorityMinYears, "15", kRecordBufferSize);
         SetFieldText(a, kAnnexFieldSeniorityMinYearsAfter, "30", kRecordBufferSize);
       },
       {{"CBFirstYear", "15 години"_cp},
        {"CBExFirstYear2", "30 години"_cp},
        {"CBExFirstYear", "none"}}},
      {"220 = 1",
       [](RecordSpan e, RecordSpan, RecordSpan) {
         // One year takes the singular "1 година", which is why this case compares the text and
         // not the item's object.
         SetFieldText(e, kStaffFieldSeniorityMinYears, "1", kRecordBufferSize);
       },
       {{"CBFirstYear", "1 година"_cp}}},
      {"a code that is gone",
       [&](RecordSpan e, RecordSpan c, RecordSpan) {
         set(kStaffFieldPosition, 99, 4)(e);
         set(kStaffFieldProfession, 99, 4)(e);
         set(kContractFieldProfession, 98, 4)(c);
       },
       {{"CBPosition", "none"}, {"EditNKPCode", ""}, {"EditNKPCode1", ""}, {"LblNKPName1", ""}}},
      {"basis 1 leaves the term off",
       [&](RecordSpan e, RecordSpan c, RecordSpan) {
         set(kStaffFieldContractType, 1, 4)(e);
         set(kContractFieldBasis, 2, 4)(c);
       },
       {{"EEmpCntrPeriod", "disabled"}, {"EContractPeriod", "enabled"}}},
      {"an individual calendar",
       [&](RecordSpan e, RecordSpan, RecordSpan) { set(kStaffFieldOwnCalendar, 1, 1)(e); },
       {{"LblIndividualCalendar", "visible"}}},
      {"no individual calendar",
       [](RecordSpan, RecordSpan, RecordSpan) {},
       {{"LblIndividualCalendar", "hidden"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBuffer staff = Read(kTableStaff, kEmployee);
    RecordBuffer contract = Read(kTableContracts, kEmployee);
    RecordBuffer agreement = Read(kTableAnnexes, kEmployee);
    // Clears these fields before the case stores its own values, so that sample data cannot decide
    // the result. The case "366 absent" stores nothing and depends on this entirely. Running it
    // after store would erase what the case set up.
    for (FieldTag tag : {kStaffFieldInsuredKind, kStaffFieldDaysCodeKind, kStaffFieldCloseFlags,
                         kStaffFieldForeigner, kStaffFieldSeniorityMinYears})
      SetField(staff, tag, nullptr, 0, kRecordBufferSize);
    c.store(staff, contract, agreement);
    // Taken after the case has stored its fields and before the card exists, so any difference
    // found later was made by the card.
    const RecordBuffer before[3] = {staff, contract, agreement};
    auto card = Card(staff, contract, agreement);
    // Needed for the "visible" and "hidden" cases: isVisible() is false for a child whose window
    // is not shown, which would make every label look hidden.
    card->show();
    for (const auto& [name, expected] : c.shown) {
      QWidget* control = FindControl<QWidget>(card.get(), name);
      ASSERT_NE(control, nullptr) << name;
      const std::string enabled = control->isEnabled() ? "enabled" : "disabled";
      std::string shown;
      // The order of the branches matters. State words are tested before the combo branch because
      // CBDocTypeAnnex, for one, is checked for "disabled" and not for its selection. Check boxes
      // come first since their two states are reported together, as in "on enabled".
      if (auto* box = qobject_cast<QCheckBox*>(control))
        shown = std::string(box->isChecked() ? "on " : "off ") + enabled;
      else if (expected == "enabled" || expected == "disabled")
        shown = enabled;
      else if (expected == "visible" || expected == "hidden")
        shown = control->isVisible() ? "visible" : "hidden";
      else if (auto* combo = qobject_cast<QComboBox*>(control))
        shown = combo->currentIndex() < 0 ? "none"
                : !AllDigits(expected)    ? ToCp1251(combo->currentText())
                                       : std::to_string(ItemObject(combo, combo->currentIndex()));
      else
        shown = ControlTextOf(card.get(), name);
      EXPECT_EQ(shown, expected) << name;
    }
    ClickControl(card.get(), "BtnCancel");
    // Opening and closing change no buffer.
    EXPECT_EQ(staff, before[0]);
    EXPECT_EQ(contract, before[1]);
    EXPECT_EQ(agreement, before[2]);
  }
}

// Checks that building the card loads the children of the employee in its staff buffer and of
// nobody else, and that a card for a new employee does not inherit the previous card's list.
TEST_F(StaffCardTest, TheChildrenAreLoadedWhenTheCardOpens) {
  StartSampleCompany(12);
  OpenChildrenTable();
  ChildRecord child;
  child.employee = kEmployee;
  child.number = 1;
  child.firstName = "Ана"_cp;
  child.birthDate = "01.02.2015";
  // The second child differs in the employee alone, so finding exactly one child proves that the
  // selection goes by employee and not by name or number.
  ChildRecord other = child;
  other.employee = 2;
  ASSERT_TRUE(LayOutEmployeeChildren(kEmployee, FormatChildLine(child)));
  ASSERT_TRUE(LayOutEmployeeChildren(2, FormatChildLine(other)));
  RecordBuffer staff = Read(kTableStaff, kEmployee), contract = Read(kTableContracts, kEmployee),
               agreement = Read(kTableAnnexes, kEmployee);
  auto card = Card(staff, contract, agreement);
  EXPECT_EQ(CardEmployeeKey(), kEmployee);
  ASSERT_EQ(CardChildren().size(), 1u);
  EXPECT_EQ(CardChildren()[0].firstName, child.firstName);
  EXPECT_EQ(CardChildLinesLength(), 0u);
  // The key and the list are read through free functions, not through the card, so the first card
  // is closed before the next one loads its own.
  card.reset();
  // A new employee has none.
  RecordBuffer fresh{};
  // The zeroed staff buffer has id 0, which is how the card sees a new employee. The contract and
  // agreement are still those of employee 1, so the key can be seen to come from the staff record.
  auto empty = Card(fresh, contract, agreement);
  EXPECT_EQ(CardEmployeeKey(), 0u);
  EXPECT_TRUE(CardChildren().empty());
}

// User columns have no controls of their own on the card; it creates a label and an edit for each
// in the scroll box. The test checks their position, their link to the field and the loaded value.
TEST_F(StaffCardTest, EveryUserFieldGetsALabelAndAnEdit) {
  StartSampleCompany(12);
  const char* const captions[] = {"Шофьорска книжка", "Размер обувки"};
  std::vector<FieldTag> tags;
  for (const char* caption : captions) {
    ColumnDescriptor column =
        ColumnDescriptor::Make(kNoField, 0, 0, "ПОЛЕ"_cp, cp1251::FromUtf8(caption));
    ASSERT_TRUE(TableAddUserColumn(kTableStaff, column, kStaffFieldFirstUserColumn, kNoField));
    // Read after the column is added, because the column was made with kNoField and has no usable
    // tag until the table assigns one.
    tags.push_back(column.Tag());
  }
  RecordBuffer staff = Read(kTableStaff, kEmployee), contract = Read(kTableContracts, kEmployee),
               agreement = Read(kTableAnnexes, kEmployee);
  // Filling just the second field shows that values go to the edit of their own tag: the first
  // edit must stay empty.
  SetFieldText(staff, tags[1], "43", kRecordBufferSize);
  auto card = Card(staff, contract, agreement);
  QWidget* box = FindControl<QScrollArea>(card.get(), "SBox")->widget();
  // Limited to direct children so that widgets nested deeper, such as a control's internals, are
  // not counted. Labels and edits are then paired by their order of creation.
  const auto labels = box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
  const auto edits = box->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
  // The loop below indexes both lists, so a wrong count has to stop the test here.
  ASSERT_EQ(labels.size(), 2);
  ASSERT_EQ(edits.size(), 2);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ToCp1251(labels[k]->text()), cp1251::FromUtf8(captions[k]));
    // Rows are 30 pixels apart and start at 30: the first label is at y 30, the second at 60, and
    // their edits at 27 and 57. The height is taken from the label itself and is therefore not
    // checked.
    EXPECT_EQ(labels[k]->geometry(), QRect(10, 30 * (k + 1), 200, labels[k]->height()));
    EXPECT_TRUE(labels[k]->alignment() & Qt::AlignRight);
    // The property is what ties a generated edit to its field, as these edits have no fixed names
    // to look up.
    EXPECT_EQ(edits[k]->property("Tag").toInt(), tags[std::size_t(k)].Number());
    EXPECT_EQ(edits[k]->x(), 220);
    EXPECT_EQ(edits[k]->y(), labels[k]->y() - 3);
    EXPECT_EQ(edits[k]->maxLength(), 200);
  }
  EXPECT_TRUE(edits[0]->text().isEmpty());
  EXPECT_EQ(edits[1]->text(), "43");
}

// Covers both ways the chooser opens: on the first path when the edit is empty, and on the path of
// the code already entered. OK writes the code back to the edit beside the button, and Cancel is
// used for the second.
TEST_F(StaffCardTest, AProfessionButtonChoosesFromTheSampleClassifier) {
  StartSampleCompany(12);
  InstallStaffCard();
  std::string chosen, unitGroup;
  EditWithEnter(kEmployee, [&](TFNewStaff& card) {
    // The contract's edit is empty: the chooser opens on the first path.
    FindControl<QLineEdit>(&card, "EditNKPCode2")->clear();
    // A chooser opens on top of the card, so its answer is queued inside the card's script, right
    // before the click that opens it.
    presenter.AnswerForm([](QDialog& chooser) {
      EXPECT_EQ(ControlTextOf(&chooser, "CmbGroup3").substr(0, 3), "232");
      ClickControl(&chooser, "BtnOk");
    });
    ClickControl(&card, "BtnNKPCode2");
    chosen = ControlTextOf(&card, "EditNKPCode2");
    // The employee's own code opens its own path.
    presenter.AnswerForm([&](QDialog& chooser) {
      auto* list = FindControl<QListWidget>(&chooser, "LeftList");
      // The list entries begin with the four-digit group code. An empty string stands for no
      // current item, so a chooser that opened on nothing fails the check below without a null
      // access.
      unitGroup = list->currentItem() ? ToCp1251(list->currentItem()->text()).substr(0, 4) : "";
      ClickControl(&chooser, "BtnCancel");
    });
    ClickControl(&card, "BtnNKPCode");
    ClickControl(&card, "BtnCancel");
  });
  EXPECT_EQ(chosen, "2321 6001");
  EXPECT_EQ(unitGroup, "2411");
  // The second chooser was cancelled, yet its group is remembered: the path is kept from opening
  // on a code, not just from accepting one.
  EXPECT_EQ(RememberedProfessionPath().unitGroup, "2411");
  // The card's classifier is closed with the card; the program's stays.
  RecordBuffer entry{};
  // Looked up by RecordId 5, the entry whose code was chosen above. It must still be found after
  // the card and its own classifier are gone.
  EXPECT_TRUE(FindProfessionByCode(5, entry));
}

}  // namespace
}  // namespace personnel
