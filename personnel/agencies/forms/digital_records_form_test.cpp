/*
 * Drives the employment records form through its controls and checks what the form shows, what
 * line the records file holds afterwards and which messages the scripted presenter caught. The
 * first fixture writes small staff, employer and representative tables into a temporary folder,
 * registers them and opens the records table before a test builds a form. The sharing tests add a
 * child process that shows the same employee's line, and the last tests reach the form through a
 * command on the sample company. Bulgarian texts are compared in code page 1251, so control texts
 * are converted first.
 */
#include "personnel/agencies/forms/digital_records_form.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "personnel/agencies/digital_records.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "shared/records/employer_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/representative_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_lines.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/laid_out_agency_lists.h"
#include "testsupport/readers.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"
#include "testsupport/temp_dir.h"

namespace {

using personnel::TFDigitalRecords;
using Item = TFDigitalRecords::Item;

// These numbers are both the record ids in Employer.dat and the values the staff records refer to,
// so the two tables must keep agreeing.
constexpr std::uint32_t kEmployer = 1;
constexpr std::uint32_t kOtherEmployer = 2;

// Gives each test its own tables, an open records table and a recorder in place of the word
// processor. No employment line is stored at the start, so a test that needs one lays it out or
// saves it through the form.
class DigitalRecordsFormTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    // The id is the last digit of the personal number: employee 1 gets 8001011231, which the
    // notice test expects in the printed text.
    const auto employee = [](std::uint32_t id, std::string_view first, std::string_view last,
                             std::uint32_t employer) {
      return TestRecord(id)
          .Text(kStaffFieldFirstName, first)
          .Text(kStaffFieldLastName, last)
          .Text(kStaffFieldPersonalNumber, "800101123" + std::to_string(id))
          .Int(kStaffFieldEmployer, std::int32_t(employer));
    };
    // Two employees share the first employer, and their name order is the reverse of their id
    // order, so a list sorted by name can be told from one in record order. The third belongs to
    // the other employer and shows whether preselecting him switches the employer too.
    RecordFileBuilder()
        .Add(employee(1, "Петър"_cp, "Янев"_cp, kEmployer))
        .Add(employee(2, "Анна"_cp, "Борисова"_cp, kEmployer))
        .Add(employee(3, "Иван"_cp, "Друг"_cp, kOtherEmployer))
        .WriteTo(dir / "Staff.dat");
    // The first employer's 121212121 comes back in the proposed file name, ETZ121212121.xml. The
    // second employer has a name only.
    RecordFileBuilder()
        .Column({10, 0, 0, "БУЛСТАТ"_cp, "Булстат"_cp})
        .Add(TestRecord(kEmployer)
                 .Text(kEmployerFieldName, "Фирма"_cp)
                 .Text(kEmployerFieldEik, "121212121"))
        .Add(TestRecord(kOtherEmployer).Text(kEmployerFieldName, "Друга"_cp))
        .WriteTo(dir / "Employer.dat");
    // Only the first and the last of the name parts are filled; the form is expected to join them
    // with a single space, as "Георги Стоев".
    RecordFileBuilder()
        .Add(TestRecord(5)
                 .Text(kRepresentativeFieldNames[0], "Георги"_cp)
                 .Text(kRepresentativeFieldNames[2], "Стоев"_cp)
                 .Int(kRepresentativeFieldEmployer, kEmployer))
        .WriteTo(dir / "Representatives.dat");
    for (auto [id, file] : {std::pair{kTableStaff, "Staff.dat"},
                            {kTableEmployers, "Employer.dat"},
                            {kTableRepresentatives, "Representatives.dat"}})
      ASSERT_TRUE(RegisterTable(id, std::string("./") + file));
    // The forms here are built directly and not through ShowDigitalRecords, so the fixture has to
    // open the records table itself and close it in TearDown.
    personnel::OpenDigitalRecords();
    writer = dir / "writer";
    programs.WriteRecorder(writer);
    CurrentStaffSettings() = DefaultStaffSettings();
    // The word processor's path leads to the recorder, so opening a document leaves its path to be
    // read with StartedWith instead of starting a real program.
    CurrentStaffSettings().wordPath.assign(writer.string());
  }
  void TearDown() override {
    personnel::CloseDigitalRecords();
    // The settings are shared by the whole process; without this the next test would inherit a
    // path into this test's temporary folder.
    CurrentStaffSettings() = DefaultStaffSettings();
  }

  static QComboBox* Combo(const TFDigitalRecords& form, const char* name) {
    return FindControl<QComboBox>(&form, name);
  }
  static void Choose(const TFDigitalRecords& form, const char* name, int index) {
    Combo(form, name)->setCurrentIndex(index);
  }
  // Gives the line as the file holds it, or an empty string when the flag says that none is
  // stored. Whatever text was returned with a false flag is dropped, so comparing with "" means
  // "not in the file".
  static std::string StoredLine(std::uint32_t employee) {
    bool stored = false;
    std::string line = personnel::ReadEmploymentRecordLine(employee, stored);
    return stored ? line : std::string();
  }
  // Puts the focus into the data panel, which starts the editing.
  static void StartEditing(TFDigitalRecords& form) {
    // Qt gives the keyboard focus only to a visible widget of the active window, so the form is
    // shown and activated first. The events are then processed before the editing state is
    // checked.
    form.show();
    QApplication::setActiveWindow(&form);
    FindControl<QWidget>(&form, "EditContractDate")->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(form.Editing());
  }
  static void SaveScreenshot(QWidget& form, const char* name) {
    // The picture goes under the build folder and not the temporary one, so it is still there
    // after the test.
    const std::filesystem::path png =
        std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots" / name;
    std::filesystem::create_directories(png.parent_path());
    EXPECT_TRUE(form.grab().save(QString::fromStdString(png.string()), "PNG"));
  }

  // Members are built in this order and destroyed in reverse: the recorder needs the folder's
  // path, and the scoped presenter must let go of the scripted one before that one is destroyed.
  // Keep the order when adding members.
  ScopedDataFolder dir;
  TableRegistryScope registry;
  StartedPrograms programs{dir.path()};
  std::filesystem::path writer;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

TEST_F(DigitalRecordsFormTest, OpeningShowsThePreselectedEmployeeOrTheFirst) {
  {
    // Employee 3 works for the second employer, so showing him means that the employer list has
    // moved off its first entry as well. The inner block destroys this form before the next one is
    // built.
    TFDigitalRecords form(nullptr, 3);
    EXPECT_EQ(ToCp1251(form.windowTitle()), " Електронни трудови записи"_cp.view());
    EXPECT_EQ(ControlTextOf(&form, "CmbEmployer"), "Друга"_cp.view());
    EXPECT_EQ(form.CurrentEmployee(), 3u);
    EXPECT_EQ(ControlTextOf(&form, "LblName"), "Иван Друг"_cp.view());
  }
  TFDigitalRecords form(nullptr, 0);
  EXPECT_EQ(ControlTextOf(&form, "CmbEmployer"), "Фирма"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "CmbRepr"), "Георги Стоев"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "CmbOrderBy"), "Име"_cp.view());
  // Sorted by name: Анна before Петър.
  EXPECT_EQ(form.CurrentEmployee(), 2u);
  EXPECT_EQ(ControlTextOf(&form, "CmbRelationship"), "01  трудово"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "CmbDocument"), personnel::EtzDocumentList()[1]);
  EXPECT_EQ(Combo(form, "CmbDocument")->count(), 3);
  EXPECT_EQ(ToCp1251(Combo(form, "CmbReason2")->itemText(0)), "001  чл. 71, ал. 1 КТ"_cp.view());
  const std::string file = ControlTextOf(&form, "CmbFile");
  // The name is compared without its folder, which differs from run to run.
  EXPECT_EQ(PathFromCp1251(file).filename(), "ETZ121212121.xml");
  EXPECT_FALSE(Combo(form, "CmbFile")->itemText(0).isEmpty());
  EXPECT_FALSE(FindControl<QPushButton>(&form, "BtnSave")->isEnabled());
}

// Walks one form through combinations of items 1 and 3 and checks which items are open. The form
// is not rebuilt between the cases, so each one also shows that the choice before it left nothing
// wrongly enabled or disabled.
TEST_F(DigitalRecordsFormTest, TheItemsFollowTheRelationshipAndTheDocumentType) {
  TFDigitalRecords form(nullptr, 1);
  form.show();
  // For example, {1, 0} is the second relationship with document type 1: item 11 is open and item
  // 14 closed. With {0, 0} it is the other way round. Document index 2, the termination, closes
  // items 11 and 13 to 24 and opens those of the end of the contract.
  struct Case {
    int relationship;  // the index in item 1
    int document;      // the index in item 3: types 1 to 3
    std::vector<Item> enabled, disabled;
  } cases[] = {
      {1,
       0,
       {Item::kItem11, Item::kItem13, Item::kItem20, Item::kItem18},
       {Item::kItem14, Item::kItem19, Item::kItem24, Item::kItem26, Item::kItem16}},
      {0,
       0,
       {Item::kItem14, Item::kItem19, Item::kItem24, Item::kItem15},
       {Item::kItem11, Item::kItem13, Item::kItem20, Item::kItem26, Item::kItem17}},
      {0, 1, {Item::kItem16, Item::kItem16A, Item::kItem14}, {Item::kItem17, Item::kItem11}},
      {1, 1, {Item::kItem16, Item::kItem17, Item::kItem11}, {Item::kItem14}},
      {0,
       2,
       {Item::kItem25, Item::kItem26, Item::kItem27, Item::kItem28, Item::kItem29, Item::kItem30,
        Item::kItem31},
       {Item::kItem11, Item::kItem13, Item::kItem14, Item::kItem15, Item::kItem16, Item::kItem16A,
        Item::kItem17, Item::kItem18, Item::kItem19, Item::kItem20, Item::kItem21, Item::kItem22,
        Item::kItem23, Item::kItem23A, Item::kItem24, Item::kItem32}},
      {2,
       2,
       {Item::kItem26, Item::kItem27, Item::kItem29, Item::kItem32},
       {Item::kItem25, Item::kItem28, Item::kItem30, Item::kItem31, Item::kItem24}},
  };
  for (const Case& c : cases) {
    Choose(form, "CmbRelationship", c.relationship);
    Choose(form, "CmbDocument", c.document);
    // The number printed on a failure is the position in the enum and not the item's number on the
    // form: kItem11 is the fifth entry, so for the case {1, 0} the text reads "10 item 4".
    for (Item item : c.enabled)
      EXPECT_TRUE(form.ItemEnabled(item)) << c.relationship << c.document << " item " << item;
    for (Item item : c.disabled)
      EXPECT_FALSE(form.ItemEnabled(item)) << c.relationship << c.document << " item " << item;
    // These five stay required in each of the tried combinations, while item 33 is required in
    // none of them.
    for (Item item : {Item::kItem1, Item::kItem2, Item::kItem3, Item::kItem10, Item::kItem12})
      EXPECT_TRUE(form.ItemRequired(item));
    EXPECT_FALSE(form.ItemRequired(Item::kItem33));
  }
  // The required mark is the label's.
  Choose(form, "CmbRelationship", 1);
  // The loop ended on another combination, so the choices are made again for one in which item 11
  // is required.
  Choose(form, "CmbDocument", 0);
  EXPECT_TRUE(form.ItemRequired(Item::kItem11));
  const auto* label = FindControl<QLabel>(&form, "LblOrderNumber");
  // The mark is held twice, as the label's "tag" property and as its dark red text, and both have
  // to follow the item's state.
  EXPECT_EQ(label->property("tag").toInt(), 1);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(128, 0, 0));
  // Civil service has its own lists of bases.
  EXPECT_EQ(ToCp1251(Combo(form, "CmbReason")->itemText(0)).substr(0, 3), "100");
  EXPECT_EQ(ToCp1251(Combo(form, "CmbReason2")->itemText(0)).substr(0, 3), "101");
  SaveScreenshot(form, "digital_records.png");
}

TEST_F(DigitalRecordsFormTest, EditingLocksTheListsUntilSaveOrCancel) {
  TFDigitalRecords form(nullptr, 1);
  StartEditing(form);
  auto* date = FindControl<QLineEdit>(&form, "EditContractDate");
  EXPECT_EQ(form.FrameColor(), QColor(Qt::red));
  EXPECT_FALSE(FindControl<QWidget>(&form, "PanelTop")->isEnabled());
  EXPECT_FALSE(FindControl<QWidget>(&form, "PanelLeft")->isEnabled());
  EXPECT_TRUE(FindControl<QPushButton>(&form, "BtnCancel")->isEnabled());
  // Typed but never saved: after the cancel the field must be empty again, as this employee has no
  // stored line, and the file must still hold nothing.
  date->setText("1.2.2026");
  ClickControl(&form, "BtnCancel");
  EXPECT_FALSE(form.Editing());
  EXPECT_EQ(form.FrameColor(), QColor(Qt::gray));
  EXPECT_TRUE(FindControl<QWidget>(&form, "PanelTop")->isEnabled());
  EXPECT_EQ(date->text(), "");
  EXPECT_EQ(StoredLine(1), "");
}

// Goes through one save step by step: refused for a missing choice, refused for a malformed code,
// then accepted. Each refusal is recognised by the item's caption in the last message.
TEST_F(DigitalRecordsFormTest, SavingChecksEachItemAndNormalisesWhatWasTyped) {
  TFDigitalRecords form(nullptr, 1);
  StartEditing(form);
  // A new line names no correction code: it must be chosen.
  ClickControl(&form, "BtnSave");
  EXPECT_NE(presenter.MessageTexts().back().find("2. Код корекция"_cp.view()), std::string::npos);
  Choose(form, "CmbCorrection", 0);
  // With basis 015 the salary may stay empty, which lets the later save pass without it; the end
  // of the test chooses another basis to see it demanded.
  Choose(form, "CmbReason", 13);  // 015: internal substitution
  FillControl(&form, "EditContractDate", "1.2.2026");
  FillControl(&form, "EditContractStartDate", "2.2.2026");
  // A code with a semicolon inside must be refused. The dates typed before it are valid, yet
  // nothing may reach the file: a save stores the whole line or none of it.
  FillControl(&form, "EditCodeNKPD", "2422;2010");
  FillControl(&form, "EditCodeKID", "6201");
  FillControl(&form, "EditCodeEKATTE", "68134");
  ClickControl(&form, "BtnSave");
  ASSERT_NE(presenter.Last(ScriptedPresenter::Kind::Message), nullptr);
  EXPECT_NE(presenter.MessageTexts().back().find("19. Код по НКПД"_cp.view()), std::string::npos)
      << presenter.MessageTexts().back();
  EXPECT_EQ(StoredLine(1), "");
  FillControl(&form, "EditCodeNKPD", "24222010");
  // Drops the messages of the refused saves, so that an empty list after the next click means the
  // save had nothing to say.
  presenter.Clear();
  ASSERT_TRUE(form.Editing());
  ClickControl(&form, "BtnSave");
  EXPECT_TRUE(presenter.shown().empty()) << presenter.MessageTexts().front();
  const std::string line = StoredLine(1);
  // Typed as 1.2.2026 and stored as 01.02.2026; the control shows the padded form too, so the
  // screen and the file agree after a save.
  EXPECT_EQ(GetLineField(line, personnel::kEtzContractDate), "01.02.2026");
  EXPECT_EQ(ControlTextOf(&form, "EditContractDate"), "01.02.2026");
  // Codes are stored with their leading zeros as the lists show them: "01  трудово" gives 01 and
  // the basis gives 015.
  EXPECT_EQ(GetLineField(line, personnel::kEtzRelationship), "01");
  EXPECT_EQ(GetLineField(line, personnel::kEtzReason), "015");
  EXPECT_EQ(GetLineField(line, personnel::kEtzSalary), "");
  EXPECT_EQ(GetLineField(line, personnel::kEtzHolidayDays), "");
  EXPECT_EQ(GetLineField(line, personnel::kEtzNotifications), "");

  EXPECT_FALSE(form.Editing());
  // Without the substitution basis the salary is required.
  StartEditing(form);
  Choose(form, "CmbReason", 0);
  presenter.Clear();
  ClickControl(&form, "BtnSave");
  ASSERT_FALSE(presenter.MessageTexts().empty());
  EXPECT_NE(presenter.MessageTexts().back().find("18. Размер на ОТВ/ОМЗ"_cp.view()),
            std::string::npos);
}

TEST_F(DigitalRecordsFormTest, TheFileListTheXmlFileAndItsLetter) {
  TFDigitalRecords form(nullptr, 1);
  const std::filesystem::path file = dir / "ETZ.xml";
  // The spaces around the name are deliberate: after the file is written the box must show the
  // bare path.
  SetControlText(Combo(form, "CmbFile"), "  " + file.string() + " ");
  // With nobody on the list the click must end in this message and write no file.
  ClickControl(&form, "BtnFile");
  EXPECT_EQ(presenter.MessageTexts().back(),
            "Моля, включете поне един\r\nслужител в изходния файл."_cp.view());

  FillControl(&form, "EditOrderNumber", "77");
  ClickControl(&form, "BtnAddToFile");
  // The list is sorted by name, so index 0 is employee 2, and the two clicks put two different
  // people into the file.
  Choose(form, "CmbStaff", 0);  // Анна
  ClickControl(&form, "BtnAddToFile");
  const auto* list = FindControl<QListWidget>(&form, "ListBoxRecords");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(GetLineField(StoredLine(1), personnel::kEtzIncluded), "1");

  presenter.Clear();
  // Answers the question about the covering letter, the one message expected when the file did not
  // exist before.
  presenter.AnswerMessage(IDCANCEL);  // no letter
  ClickControl(&form, "BtnFile");
  EXPECT_EQ(ControlTextOf(&form, "CmbFile"), file.string());
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  EXPECT_EQ(presenter.MessageTexts()[0],
            std::string("Създаден е файл "_cp.view()) + file.string() +
                std::string(
                    ".\r\nФайлът съдържа 2 записа.\r\nИскате ли да попълним придружително писмо?"_cp
                        .view()));
  // The xmllint program must be installed where the tests run. With --noout it prints no document,
  // and exit code 0 means that the file could be parsed.
  EXPECT_EQ(RunProgramAndWait({"xmllint", "--noout", file.string()}), 0);
  EXPECT_EQ(ReadXPath(file, "count(//rowenum)").value_or("-"), "2");

  // Again: the file exists; the letter template is missing, which is said,
  // and no letter is opened.
  presenter.Clear();
  // Two answers are needed this time, one for the existing file and one for the letter. The third
  // message only reports the missing template.
  presenter.AnswerMessage(IDOK);
  presenter.AnswerMessage(IDOK);
  ClickControl(&form, "BtnFile");
  ASSERT_EQ(presenter.MessageTexts().size(), 3u);
  EXPECT_EQ(presenter.MessageTexts()[0].substr(0, 6), "Файлът"_cp.view());
  EXPECT_EQ(presenter.MessageTexts()[2], MissingTemplateMessage(dir / "Blanks" / "Letter_ETZ.rtf"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Letter.rtf"));

  std::filesystem::create_directories(dir / "Blanks");
  // A minimal template with one marker, <REC_CNT1>, which must come out as 2, the number of
  // records in the file.
  WriteFileText(dir / "Blanks" / "Letter_ETZ.rtf",
                "{\\rtf1{\\info{\\creatim\\yr2024}}\\paperw11906 <REC_CNT1>\\par }");
  presenter.Clear();
  presenter.AnswerMessage(IDOK);
  presenter.AnswerMessage(IDOK);
  ClickControl(&form, "BtnFile");
  // Exactly one path is expected, which also confirms that the attempt without a template started
  // nothing.
  EXPECT_EQ(programs.StartedWith(), (dir / "Letter.rtf").string() + "\n");
  EXPECT_EQ(ReadRtfText(ReadFileText(dir / "Letter.rtf")).value_or("-"), "2\n");

  // Removing an employee from the file keeps the rest of his line.
  list = FindControl<QListWidget>(&form, "ListBoxRecords");
  // Finds the row by the employee id attached to it, so the test doesn't depend on the list's
  // order. The control is looked up again because `list` points to a const widget, which can't be
  // changed through it.
  for (int i = 0; i < list->count(); ++i)
    if (ItemObject(list, i) == 1)
      FindControl<QListWidget>(&form, "ListBoxRecords")->setCurrentRow(i);
  ClickControl(&form, "BtnRemoveFromFile");
  EXPECT_EQ(list->count(), 1);
  EXPECT_EQ(GetLineField(StoredLine(1), personnel::kEtzIncluded), "");
  // The code here is 1 and not 01: this line was put in the file by adding the employee to the
  // list, and was never saved from the form, which writes the padded code.
  EXPECT_EQ(GetLineField(StoredLine(1), personnel::kEtzRelationship), "1");
}

// Codes are matched by number and not by text: a stored "2" chooses "002  срочен", and the
// relationship may be "1" or "02". The bases can be found only if the lists for that relationship
// are filled before they are chosen.
TEST_F(DigitalRecordsFormTest, AStoredLineShowsItsBasesInTheListsOfItsRelationship) {
  struct Case {
    std::string_view relationship, reason, endReason, shownReason, shownEnd;
  } cases[] = {
      {"1", "2", "5", "002  срочен"_cp, "005  чл. 325, ал. 1, т. 4 КТ"_cp},
      {"02", "104", "133", "104  назначаване"_cp, "133  друго"_cp},
  };
  for (const Case& c : cases) {
    std::string line = personnel::NewEmploymentRecordLine(1);
    SetLineField(line, personnel::kEtzRelationship, c.relationship);
    SetLineField(line, personnel::kEtzDocumentType, "3");
    SetLineField(line, personnel::kEtzReason, c.reason);
    SetLineField(line, personnel::kEtzEndReason, c.endReason);
    // The line has to be in the file before the form is built, as the form shows what it reads at
    // that moment.
    ASSERT_TRUE(LayOutEmploymentRecordLine(line));
    TFDigitalRecords form(nullptr, 1);
    EXPECT_TRUE(ControlTextOf(&form, "CmbReason").starts_with(c.shownReason))
        << ControlTextOf(&form, "CmbReason");
    EXPECT_EQ(ControlTextOf(&form, "CmbReason2"), c.shownEnd);
    EXPECT_TRUE(form.ItemEnabled(Item::kItem27));
  }
}

TEST_F(DigitalRecordsFormTest, TheNoticeNeedsAStoredLine) {
  TFDigitalRecords form(nullptr, 1);
  ClickControl(&form, "BtnPrint");
  EXPECT_EQ(presenter.MessageTexts().back(), "Няма записани данни за избраното лице."_cp.view());
  std::string line = personnel::NewEmploymentRecordLine(1);
  SetLineField(line, personnel::kEtzWorkHours, "6");
  // Stored behind the back of the open form. The next click complains about the template and no
  // longer about missing data, so printing looks at the file and not at what the form read when it
  // opened.
  ASSERT_TRUE(LayOutEmploymentRecordLine(line));
  presenter.Clear();
  ClickControl(&form, "BtnPrint");  // no template: said, and nothing made
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{MissingTemplateMessage(dir / "Blanks" / "Notice_ETZ.rtf")});
  EXPECT_FALSE(std::filesystem::exists(dir / "Docs" / "Notice_ETZ.rtf"));
  std::filesystem::create_directories(dir / "Blanks");
  // Three markers: the personal number, the working hours set to 6 above, and one with no value,
  // which must vanish rather than stay in the text. The result is 8001011231|6| and a line end.
  WriteFileText(dir / "Blanks" / "Notice_ETZ.rtf",
                "{\\rtf1{\\info{\\creatim\\yr2024}}\\paperw11906 <EGN>|<F23a>|<F4>\\par }");
  ClickControl(&form, "BtnPrint");
  const std::filesystem::path notice = dir / "Docs" / "Notice_ETZ.rtf";
  EXPECT_EQ(programs.StartedWith(), notice.string() + "\n");
  EXPECT_EQ(ReadRtfText(ReadFileText(notice)).value_or("-"), "8001011231|6|\n");
}

// Two copies of the program on one data folder: the other copy changes the
// activity code of the employee's line while this one's form shows it, and
// this one's user changes the place code.  Both stay, whichever copy stores
// first; a change of a line the other copy removed is refused and told.
class DigitalRecordsSharingTest : public DigitalRecordsFormTest,
                                  public testing::WithParamInterface<bool> {
 protected:
  // Fills what a save demands, with basis 015 so that the salary may stay empty. ChangePlace can
  // then save after changing a single field, and any message comes from the sharing and not from
  // the item checks.
  void SetUp() override {
    DigitalRecordsFormTest::SetUp();
    std::string line = personnel::NewEmploymentRecordLine(1);
    for (const auto& [field, text] : {std::pair{personnel::kEtzCorrection, "0"},
                                      {personnel::kEtzReason, "015"},
                                      {personnel::kEtzContractDate, "01.02.2026"},
                                      {personnel::kEtzStartDate, "02.02.2026"},
                                      {personnel::kEtzCodeNkpd, "24222010"},
                                      {personnel::kEtzCodeKid, "6201"},
                                      {personnel::kEtzCodeEkatte, "68134"}})
      SetLineField(line, field, text);
    ASSERT_TRUE(LayOutEmploymentRecordLine(line));
    // Read back from the file, so the other copy's change starts from the text that is really
    // stored.
    stored_ = StoredLine(1);
  }
  std::unique_ptr<ChildProcess> OtherForm() {
    auto other = std::make_unique<ChildProcess>(std::vector<std::string>{
        DataWriterProgram().string(), "line-window", personnel::GetDigitalRecordsPath().string(),
        "1"});
    // Waiting for this answer makes sure that the other copy has already read the line before
    // either side changes it. Without it the order of the two changes would be left to chance.
    EXPECT_EQ(other->ReadLine(), "shown 1");
    return other;
  }
  void ChangePlace(TFDigitalRecords& form) {
    StartEditing(form);
    FillControl(&form, "EditCodeEKATTE", "68135");
    ClickControl(&form, "BtnSave");
  }

  std::string stored_;
};

// Each side changes its own field of the same line, and the test runs once for each order of
// storing.
TEST_P(DigitalRecordsSharingTest, TheOtherCopysChangeOfTheShownLineStays) {
  const bool otherFirst = GetParam();
  TFDigitalRecords form(nullptr, 1);
  const std::unique_ptr<ChildProcess> other = OtherForm();
  std::string theirs = stored_;
  SetLineField(theirs, personnel::kEtzCodeKid, "6209");
  // The command is sent as one line of text, so the record is cut at its first carriage return. It
  // still carries the old place code 68134. When the other copy stores second, 68135 survives only
  // if it writes the changed field and not the whole line.
  const std::string change = "change " + theirs.substr(0, theirs.find('\r'));
  if (otherFirst) {
    ASSERT_TRUE(StoredByTheOtherCopy(*other, change));
  }
  ChangePlace(form);
  if (!otherFirst) {
    ASSERT_TRUE(StoredByTheOtherCopy(*other, change));
  }
  EXPECT_EQ(other->Wait(), 0);
  // Changes to different fields are merged silently; neither order may bother the user.
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{});
  const std::string line = StoredLine(1);
  EXPECT_EQ(GetLineField(line, personnel::kEtzCodeEkatte), "68135");
  EXPECT_EQ(GetLineField(line, personnel::kEtzCodeKid), "6209");
  // A field that neither side touched, to show that the merge kept the rest of the line.
  EXPECT_EQ(GetLineField(line, personnel::kEtzCodeNkpd), "24222010");
}

INSTANTIATE_TEST_SUITE_P(Orders, DigitalRecordsSharingTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "OtherFirst" : "OtherSecond";
                         });

// Runs once although the fixture takes a parameter, so neither this test nor the fixture's helpers
// may call GetParam.
TEST_F(DigitalRecordsSharingTest, AChangeOfALineTheOtherCopyRemovedIsRefusedAndTold) {
  TFDigitalRecords form(nullptr, 1);
  const std::unique_ptr<ChildProcess> other = OtherForm();
  ASSERT_TRUE(StoredByTheOtherCopy(*other, "delete"));
  // The other process has ended before this side saves, so the removal is certainly in the file by
  // then.
  EXPECT_EQ(other->Wait(), 0);
  ChangePlace(form);
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{
                "Записът е премахнат от друга програма.\r\nПромяната не е съхранена."_cp});
  // The refused save must not bring the removed line back.
  EXPECT_EQ(StoredLine(1), "");
}

}  // namespace

#include "payroll/sample/sample_company.h"
#include "personnel/agencies/forms/agency_commands_fixture.h"
#include "personnel/agencies/forms/notification_forms.h"
#include "personnel/records/record_dialogs.h"
#include "platform/numtext.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/contract_fields.h"

namespace {

// Adds nothing to the fixture it extends; it only gives these tests a suite name of their own.
class StaffDigitalRecordsCommandTest : public StaffAgencyCommandTest {};

TEST_F(StaffDigitalRecordsCommandTest, TheCommandShowsTheEmployeeOfTheCurrentRow) {
  StartSampleCompany(12);
  SelectRow(5);
  presenter.Clear();
  // Starts at 0, so the later comparison with 5 also fails if the form was never shown.
  std::int64_t shown = 0;
  presenter.AnswerForm([&shown](QDialog& form) {
    // The cast takes for granted that the command opens this form; the name checked further down
    // confirms it.
    shown = static_cast<TFDigitalRecords&>(form).CurrentEmployee();
    ClickControl(&form, "BtnClose");
  });
  Choose("NDigitalRecords");
  const auto* form = presenter.Last(ScriptedPresenter::Kind::Form);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->form, "FDigitalRecords");
  EXPECT_EQ(shown, 5);
  EXPECT_TRUE(presenter.MessageTexts().empty());
  // The command must close the records table again once the form is gone.
  EXPECT_FALSE(personnel::DigitalRecordsOpen());
}

}  // namespace

namespace {

// On the sample company the employment records of a new contract and of a
// change by the agreement are saved as "Попълни данните" fills them, with
// nothing typed by hand; the leaver's termination names his date and basis.
TEST_F(StaffDigitalRecordsCommandTest, TheSampleFillsTheRecordsOfItsContracts) {
  // The sample has enough people to cover its cases. Each employee gets document types 1 and 2,
  // and the leaver type 3 as well.
  StartSampleCompany(kSampleCaseCount);
  const auto text = [](TableId table, std::uint32_t id, FieldTag tag) {
    return TableGetFieldText(table, id, tag);
  };
  for (const std::uint32_t id : Ids()) {
    for (const int document : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "employee " << id << ", document " << document);
      const bool leaver = SampleCaseOf(id, kSampleCaseCount) == SampleCase::Leaver;
      if (document == 3 && !leaver) continue;
      SelectRow(id);
      presenter.Clear();
      std::string line, endDate, endReason;
      bool stored = false;
      // The handler works on the open form and copies what it sees into the outer variables,
      // because the controls must not be touched once the command has returned.
      presenter.AnswerForm([&](QDialog& form) {
        FindControl<QComboBox>(&form, "CmbCorrection")->setCurrentIndex(0);
        FindControl<QComboBox>(&form, "CmbDocument")->setCurrentIndex(document - 1);
        ClickControl(&form, "BtnUpdate");
        endDate = ControlTextOf(&form, "EditDate2");
        endReason = ControlTextOf(&form, "CmbReason2");
        // A termination also needs the service, which no record holds.
        if (document != 3) ClickControl(&form, "BtnSave");
        // Read while the form is still open, since the table is closed when the command ends. The
        // cancel that follows drops what was filled in for a termination, which is not saved here.
        line = personnel::ReadEmploymentRecordLine(id, stored);
        ClickControl(&form, "BtnCancel");
        ClickControl(&form, "BtnClose");
      });
      Choose("NDigitalRecords");
      const std::vector<std::string> messages = presenter.MessageTexts();
      // The message is converted from code page 1251 to be readable in the test output. The
      // streamed part is evaluated only on a failure, so front() isn't called on an empty list.
      EXPECT_TRUE(messages.empty()) << cp1251::ToUtf8(messages.front());
      if (document == 3) {
        EXPECT_EQ(endDate, text(kTableStaff, id, kStaffFieldLeaveDate));
        // The basis of the list under the code the contract names.
        const auto reason = std::uint32_t(TableGetFieldInt(kTableContracts, id,
                                                           kContractFieldFireReason, 4));
        ASSERT_NE(reason, 0u);
        // The expected text is built the way the list shows it: the code padded to three digits,
        // two spaces, then the name. A reason of 5 gives "005  " followed by its name.
        EXPECT_EQ(endReason, StrPrintf("%03u  ", reason) +
                                 text(kTableFireReasons, reason, kClassifierFieldName));
        continue;
      }
      ASSERT_TRUE(stored);
      EXPECT_EQ(GetLineField(line, personnel::kEtzCodeKid),
                text(kTableEconomicActivities, 1, kClassifierFieldCode));
      EXPECT_EQ(GetLineField(line, personnel::kEtzCodeEkatte),
                text(kTableStaff, id, kStaffFieldEkatte));
      EXPECT_FALSE(GetLineField(line, personnel::kEtzCodeEkatte).empty());
      EXPECT_FALSE(GetLineField(line, personnel::kEtzCodeNkpd).empty());
      EXPECT_FALSE(GetLineField(line, personnel::kEtzReason).empty());
    }
  }
}

}  // namespace
