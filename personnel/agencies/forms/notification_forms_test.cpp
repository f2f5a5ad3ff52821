/*
 * Drives the notification-file form and the covering-letter form through their controls, then
 * compares the messages shown, the files written and the program started. The first fixture writes
 * small record files into a temporary folder, registers them as tables and points the home folder
 * and the word-processor setting into that folder. Expected counts follow from kNotices, filtered
 * by the chosen employer. The second fixture opens the same forms by the staff window's commands,
 * which also covers their installation and data stored by another copy while a form is open. Form
 * texts are converted to code page 1251 before they are compared.
 */
#include "personnel/agencies/forms/notification_forms.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "personnel/agencies/notification_file.h"
#include "personnel/records/record_dialogs.h"
#include "personnel/records/staff_settings.h"
#include "personnel/records/staff_window_fixture.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/annex_fields.h"
#include "shared/records/contract_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/readers.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scoped_env.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"
#include "testsupport/temp_dir.h"

namespace {

using personnel::TFCarrierSelect;
using personnel::TFNOIFile;
using personnel::FormatContractNotice;
using personnel::NoticeRefusal;

// The employers are written in this order, so these ids sit at indexes 0 and 1 of the employer
// lists, and the tests choose by index.
constexpr std::uint32_t kEmployer = 1;
constexpr std::uint32_t kOtherEmployer = 2;
// This carrier is written first and is therefore the one the letter form has selected when it
// opens.
constexpr std::uint32_t kCarrier = 8;

// One employee's pending notice: the correction code of his marked
// contract, or of his marked agreement.
struct Notice {
  // One id links the employee's staff, contract and agreement records. SetUp also uses it as his
  // last name, so a message can be matched to its record.
  std::uint32_t id;
  // "0" or an empty code counts as regular, "1" as a correction and "2" as a deletion.
  const char* kind;
  bool agreement = false;
  std::uint32_t employer = kEmployer;
  // The staff record is written as deleted. The contract keeps its pending mark, so only the
  // employee's state can keep the notice out of the counts.
  bool left = false;
};

// Three regular notices (one by an agreement, one with an empty code), one
// correction and two deletions, and three that are not counted.
const std::vector<Notice> kNotices{
    {1, "0"},
    {2, ""},
    {3, "0", true},
    {4, "1"},
    {5, "2"},
    {6, "2", true},
    {7, "1", false, kOtherEmployer},   // another employer's
    {8, "1", false, kEmployer, true},  // left
};

// Holds one data set for both forms. For kEmployer the notices 1, 2 and 3 are regular, 4 is a
// correction and 5 and 6 are deletions, which gives six file lines and the letter counts 3, 1 and
// 2. For kOtherEmployer only notice 7 remains: one line and the counts 0, 1 and 0.
class NotificationFormsTest : public ::testing::Test, public WithQtApplication {
 protected:
  // The record files have to be on disk before their tables are registered, and both before a form
  // is built, because the forms fill their lists from the tables. A failed assertion here keeps
  // the test body from running.
  void SetUp() override {
    RecordFileBuilder staff, contracts, agreements;
    // Gives the staff column a name that the letter template can ask for. The template's "<ОД,
    // ИМЕ>" is thus a known field that comes out empty, unlike "<ХХ, УУ>", which stays as typed.
    staff.Column({110, 0, 0, "ИМЕ"_cp, "Име"_cp});
    for (const Notice& n : kNotices) {
      staff.Add(TestRecord(n.id)
                    .Text(kStaffFieldFirstName, "Служител"_cp)
                    .Text(kStaffFieldMiddleName, "Иванов"_cp)
                    .Text(kStaffFieldLastName, std::to_string(n.id))
                    .Text(kStaffFieldPersonalNumber, "8001011234")
                    .Int(kStaffFieldEmployer, std::int32_t(n.employer))
                    .Deleted(n.left));
      // Every employee gets both records, but the pending mark and the code go into only one of
      // them. Salary and document number are always in the contract, also for employees 3 and 6,
      // whose agreement is the marked record.
      TestRecord contract(n.id), agreement(n.id);
      contract.Text(kContractFieldSalary, "1000").Text(kContractFieldNoticeDocument, "1");
      if (n.agreement)
        agreement.Int(kAnnexFieldNoticePending, 1, 1).Text(kAnnexFieldNoticeKind, n.kind);
      else
        contract.Int(kContractFieldNoticePending, 1, 1).Text(kContractFieldNoticeKind, n.kind);
      contracts.Add(contract);
      agreements.Add(agreement);
    }
    staff.WriteTo(dir / "Staff.dat");
    contracts.WriteTo(dir / "Contract.dat");
    agreements.WriteTo(dir / "Annex.dat");
    // Employer 3 is deleted on purpose: the file form leaves it out of its list, while the letter
    // form still offers it.
    RecordFileBuilder()
        .Column({60, 0, 0, "ИМЕ_ФИРМА"_cp, "Име"_cp})
        .Add(TestRecord(kEmployer).Text(10, "121212121").Text(60, "Фирма ООД"_cp))
        .Add(TestRecord(kOtherEmployer).Text(10, "999999999").Text(60, "Друга ЕООД"_cp))
        .Add(TestRecord(3).Text(60, "Закрита ЕТ"_cp).Deleted())
        .WriteTo(dir / "Employer.dat");
    // Carrier 9 has no field 11, which shows how the letter form joins names: the blank on each
    // side of the empty part stays, giving "Anna  Dimova" with two blanks.
    RecordFileBuilder()
        .Column({10, 0, 0, "ИМЕ"_cp, "Име"_cp})
        .Column({12, 0, 0, "ФАМИЛИЯ"_cp, "Фамилия"_cp})
        .Add(TestRecord(kCarrier).Text(10, "Ivan").Text(11, "P.").Text(12, "Kolev"))
        .Add(TestRecord(9).Text(10, "Anna").Text(12, "Dimova"))
        .WriteTo(dir / "Carriers.dat");
    // The letter form finds its template through this record: field 3 holds the file name, which
    // is looked for in Blanks. One test below rewrites the field to break that lookup.
    RecordFileBuilder()
        .Add(TestRecord(personnel::kCoveringLetterTemplate).Text(3, "Letter_621.rtf"))
        .WriteTo(dir / "SmallDoc.dat");
    RecordFileBuilder().WriteTo(dir / "NCEcAct.dat");
    // The names are relative, so they must lead to the files just written in dir.
    for (auto [id, file] : {std::pair{kTableStaff, "Staff.dat"},
                            {kTableContracts, "Contract.dat"},
                            {kTableAnnexes, "Annex.dat"},
                            {kTableEmployers, "Employer.dat"},
                            {kTableCarriers, "Carriers.dat"},
                            {kTableDocumentTemplates, "SmallDoc.dat"},
                            {kTableEconomicActivities, "NCEcAct.dat"}})
      ASSERT_TRUE(RegisterTable(id, std::string("./") + file));

    std::filesystem::create_directories(dir / "Blanks");
    // The body is one paragraph of fields parted by bars, so the whole result can be compared as
    // one string. The closing \par is the line end expected after "<ДРУГО>".
    std::ofstream(dir / "Blanks" / "Letter_621.rtf", std::ios::binary)
        << "{\\rtf1{\\info{\\creatim\\yr2024}}\\paperw11906 "
        << std::string(
               "<REC_CNT1>|<REC_CNT2>|<REC_CNT3>|<РАБ, ИМЕ_ФИРМА>|<ПР, ФАМИЛИЯ>|"
               "<ОД, ИМЕ>|<ХХ, УУ>|<ДРУГО>\\par }"_cp);
    // A recording program stands in for the word processor. StartedWith() then tells which
    // document the form opened, without a real one being started.
    writer = dir / "writer";
    programs.WriteRecorder(writer);
    CurrentStaffSettings() = DefaultStaffSettings();
    CurrentStaffSettings().wordPath.assign(writer.string());
    // The home folder must exist beforehand, since a file in a folder that does not exist is
    // refused rather than the folder being made.
    std::filesystem::create_directories(home);
  }
  // The settings are global to the process, so the word-processor path set here would otherwise
  // reach the tests that run next.
  void TearDown() override { CurrentStaffSettings() = DefaultStaffSettings(); }

  std::filesystem::path Letter() const { return dir / "Docs" / "Letter_621.rtf"; }
  // A letter that cannot be parsed yields a marker text, so the comparison fails with a readable
  // difference instead of an empty optional being dereferenced.
  std::string LetterText() const {
    const std::optional<std::string> text = ReadRtfText(ReadFileText(Letter()));
    return text.value_or("<unreadable>");
  }
  // Returns the item texts in list order, which lets one comparison check content, order and
  // number of items together.
  static std::vector<std::string> Items(const QComboBox* combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(ToCp1251(combo->itemText(i)));
    return items;
  }

  // Members are built from top to bottom and destroyed in reverse. The paths and the HOME variable
  // need dir first, and the presenter has to outlive the scope that installs it.
  ScopedDataFolder dir;
  TableRegistryScope registry;
  std::filesystem::path home = dir / "home";
  ScopedEnvironment homeVariable{"HOME", home.string()};
  StartedPrograms programs{dir.path()};
  std::filesystem::path writer;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

// ---- the file ----------------------------------------------------------------------

TEST_F(NotificationFormsTest, TheFileFormOffersTheEmployersAndTheHomeFolder) {
  // The form reads HOME for its proposed name, so homeVariable has to be in place before this
  // point.
  TFNOIFile form(nullptr);
  EXPECT_EQ(ToCp1251(form.windowTitle()), " Създаване на файл за НОИ"_cp.view());
  const auto* employers = form.Control<QComboBox>("CmbEmployer");
  EXPECT_EQ(Items(employers), (std::vector<std::string>{"Фирма ООД"_cp, "Друга ЕООД"_cp}));
  EXPECT_EQ(employers->currentIndex(), 0);
  EXPECT_EQ(ControlTextOf(&form, "EditFile"), (home / "UTD62_2021.txt").string());

  // "..." proposes the name typed and takes the one chosen.
  presenter.AnswerSave((dir / "chosen.txt").string());
  ClickControl(&form, "BtnFile");
  const auto* save = presenter.Last(ScriptedPresenter::Kind::Save);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->file.fileName, (home / "UTD62_2021.txt").string());
  EXPECT_EQ(save->file.filter, "Текстови файлове (*.txt)|*.txt|Всички файлове (*.*)|*.*"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "EditFile"), (dir / "chosen.txt").string());
  presenter.AnswerSave(std::nullopt);  // cancelled: the name stays
  ClickControl(&form, "BtnFile");
  EXPECT_EQ(ControlTextOf(&form, "EditFile"), (dir / "chosen.txt").string());
}

TEST_F(NotificationFormsTest, OkWritesTheChosenEmployersFileAndTellsTheCount) {
  struct Case {
    int employer;  // index in the list
    std::string file;
    int lines;
  };
  const Case cases[] = {{0, (dir / "a.txt").string(), 6},
                        {1, (dir / "b.txt").string(), 1},
                        {0, "bare.txt", 6}};  // a bare name goes to the home folder
  // Each case gets a new form and a cleared presenter, so the message list holds just the one
  // message of that case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    presenter.Clear();
    TFNOIFile form(nullptr);
    form.show();
    form.Control<QComboBox>("CmbEmployer")->setCurrentIndex(c.employer);
    FillControl(&form, "EditFile", c.file);
    ClickControl(&form, "BtnOk");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(presenter.MessageTexts(),
              std::vector<std::string>{
                  std::string("Файлът е създаден успешно.\r\nБроят на записите е "_cp) +
                  std::to_string(c.lines) + "."});
    // Repeats the rule under test: "bare.txt" is expected as home / "bare.txt", while the absolute
    // names are used unchanged.
    const std::filesystem::path path =
        std::filesystem::path(c.file).is_relative() ? home / c.file : std::filesystem::path(c.file);
    const std::string bytes = ReadFileText(path);
    // Each record ends in a line feed, so counting them gives the number of records and must agree
    // with the number in the message.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), c.lines);
  }
}

TEST_F(NotificationFormsTest, AFileThatCannotBeMadeKeepsTheFormOpen) {
  // The name, and why the file was not made (none for no name).
  const std::pair<std::string, std::string> cases[] = {
      {(dir / "missing" / "a.txt").string(), "\r\n(" + FileErrorText(ENOENT) + ")"},
      {"  ", ""},
      {dir.path().string(), "\r\n(" + FileErrorText(EISDIR) + ")"}};
  for (const auto& [file, why] : cases) {
    SCOPED_TRACE(file);
    presenter.Clear();
    TFNOIFile form(nullptr);
    form.show();
    FillControl(&form, "EditFile", file);
    ClickControl(&form, "BtnOk");
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(presenter.shown().size(), 1u);
    EXPECT_EQ(presenter.shown()[0].message.text, "Грешка при създаване на файл."_cp.c_str() + why);
    // The type is a set of flags, so the icon is tested as a bit and not by equality.
    EXPECT_NE(presenter.shown()[0].message.type & MB_ICONERROR, 0u);
  }
  // The refused name must not have created its parent folder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// An employee whose line would break the file is named in the result.
TEST_F(NotificationFormsTest, TheResultNamesTheEmployeesLeftOut) {
  // The comma in "1,000.00" would split the salary into two fields of the comma-separated line.
  // Employee 4 is therefore left out, the count falls from 6 to 5, and the message names him.
  RecordBuffer contract{};
  ASSERT_TRUE(TableReadRecord(kTableContracts, 4, contract));
  SetFieldText(contract, kContractFieldSalary, "1,000.00", kRecordBufferSize);
  ASSERT_TRUE(TableReplaceRecord(kTableContracts, contract));
  TFNOIFile form(nullptr);
  form.show();
  FillControl(&form, "EditFile", (dir / "a.txt").string());
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(
      presenter.MessageTexts(),
      std::vector<std::string>{
          "Файлът е създаден успешно.\r\nБроят на записите е 5.\r\n"
          "Без запис, кавички, запетая или нов ред в кодовете или заплатата: Служител Иванов 4"_cp});
}

// ---- the covering letter ----------------------------------------------------------

TEST_F(NotificationFormsTest, TheLetterCountsTheNoticesByKindAndNamesTheChoice) {
  TFCarrierSelect form(nullptr);
  form.show();
  EXPECT_EQ(ToCp1251(form.windowTitle()), " Придружително писмо"_cp.view());
  EXPECT_EQ(Items(form.Control<QComboBox>("CBCarrier")),
            (std::vector<std::string>{"Ivan P. Kolev", "Anna  Dimova"}));
  EXPECT_EQ(Items(form.Control<QComboBox>("CBEmployer")),
            (std::vector<std::string>{"Фирма ООД"_cp, "Друга ЕООД"_cp, "Закрита ЕТ"_cp}));
  // Nothing is chosen before OK, so the first employer and the first carrier apply.
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(programs.StartedWith(), Letter().string() + "\n");
  EXPECT_TRUE(presenter.MessageTexts().empty());
  // The staff field names no one: it stays empty; unknown fields stay as typed.
  EXPECT_EQ(LetterText(), "3|1|2|Фирма ООД|Kolev||<ХХ, УУ>|<ДРУГО>\n"_cp.view());

  // Another choice, and the letter is written again.
  TFCarrierSelect second(nullptr);
  second.show();
  second.Control<QComboBox>("CBEmployer")->setCurrentIndex(1);
  second.Control<QComboBox>("CBCarrier")->setCurrentIndex(1);
  ClickControl(&second, "BtnOk");
  EXPECT_EQ(programs.StartedWith(), Letter().string() + "\n");
  EXPECT_EQ(LetterText(), "0|1|0|Друга ЕООД|Dimova||<ХХ, УУ>|<ДРУГО>\n"_cp.view());
}

// A notice whose line the file refuses is not announced by the letter.
TEST_F(NotificationFormsTest, TheLetterCountsOnlyTheNoticesTheFileHolds) {
  RecordBuffer contract{};
  ASSERT_TRUE(TableReadRecord(kTableContracts, 1, contract));
  SetFieldText(contract, kContractFieldSalary, "1,000.00", kRecordBufferSize);
  ASSERT_TRUE(TableReplaceRecord(kTableContracts, contract));
  // Confirms that the refusal comes from the comma in the salary. The regular count then falls
  // from 3 to 2, while the correction and the deletions stay at 1 and 2.
  ASSERT_EQ(FormatContractNotice(1).refusal, NoticeRefusal::kFieldBreaker);
  TFCarrierSelect form(nullptr);
  form.show();
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(LetterText(), "2|1|2|Фирма ООД|Kolev||<ХХ, УУ>|<ДРУГО>\n"_cp.view());
}

// A letter that was not made is said and never opened: the word processor
// configured here is gone, so an attempt to open would say so too.
TEST_F(NotificationFormsTest, OnlyALetterJustMadeIsOpened) {
  CurrentStaffSettings().wordPath.assign((dir / "gone" / "WinWord.exe").string());
  // Built with ENOTDIR because in the last case Docs is an ordinary file, and a path that leads
  // through a file fails with that error.
  const std::string error = FileNotCreatedMessage(Letter(), ENOTDIR);
  struct Case {
    const char* templateName;
    bool docsWritable;
    bool templateRead;
  };
  // The first four names cover a file that is not there, a path that climbs out of the folder, an
  // empty name and a parent folder. The case that turns Docs into a file comes last because that
  // file stays on disk, and it can only be made while no Docs folder exists.
  const Case cases[] = {{"Missing.rtf", true, false},
                        {"../Blanks/Letter_621.rtf", true, false},
                        {"", true, false},
                        {"..", true, false},
                        {"Letter_621.rtf", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templateName);
    RecordBuffer record{};
    ASSERT_TRUE(
        TableReadRecord(kTableDocumentTemplates, personnel::kCoveringLetterTemplate, record));
    SetFieldText(record, FieldTag(3), c.templateName, kRecordBufferSize);
    ASSERT_TRUE(TableReplaceRecord(kTableDocumentTemplates, record));
    if (!c.docsWritable) std::ofstream(dir / "Docs") << "a file where the folder should be";
    presenter.Clear();
    TFCarrierSelect form(nullptr);
    form.show();
    ClickControl(&form, "BtnOk");
    // A template that cannot be read is said with the path it was looked
    // for at.
    const std::string said =
        c.templateRead ? error : MissingTemplateMessage(TemplateFilePath(c.templateName));
    EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{said});
    // With Docs being a file, the letter's path counts as not found, so this check returns false
    // and does not throw.
    EXPECT_FALSE(std::filesystem::is_regular_file(Letter()));
  }
}

TEST_F(NotificationFormsTest, WithoutCarriersOrEmployersNoLetterIsMade) {
  struct Case {
    TableId emptied;
    std::vector<std::string> messages;
  };
  // The cases build on each other. The first empties the employers, and they are still gone when
  // the second empties the carriers, so the second expects both messages, the carriers' first.
  const Case cases[] = {
      {kTableEmployers, {"Няма въведен работодател"_cp}},
      {kTableCarriers, {"Няма въведени приносители"_cp, "Няма въведен работодател"_cp}},
  };
  for (const Case& c : cases) {
    RecordBuffer record{};
    // The records are removed, not marked deleted, because the letter form lists deleted employers
    // too and would still have something to offer. Taking index 0 each time works as the list
    // shrinks.
    while (TableRecordCount(c.emptied) > 0) {
      ASSERT_TRUE(TableReadRecord(c.emptied, TableRecordIdAt(c.emptied, 0), record));
      ASSERT_TRUE(TableRemoveRecord(c.emptied, record));
    }
    presenter.Clear();
    TFCarrierSelect form(nullptr);
    form.show();
    // The messages appear when the form is shown. The same list is expected after OK, so the click
    // may add no message and must leave the form unaccepted.
    EXPECT_EQ(presenter.MessageTexts(), c.messages);
    ClickControl(&form, "BtnOk");
    EXPECT_EQ(presenter.MessageTexts(), c.messages);
    EXPECT_FALSE(std::filesystem::exists(Letter()));
    EXPECT_NE(form.result(), QDialog::Accepted);
  }
}

// ---- in the program -------------------------------------------------------------

class StaffNotificationCommandsTest : public StaffWindowTest {
 protected:
  // The base fixture is set up first, then the agency forms are installed, so that the window's
  // commands have forms to open.
  void SetUp() override {
    StaffWindowTest::SetUp();
    personnel::InstallAgencyForms();
    std::filesystem::create_directories(home);
  }
  // The installed forms are global, so they are cleared for the tests that follow, after the
  // window has been taken down.
  void TearDown() override {
    StaffWindowTest::TearDown();
    personnel::CurrentAgencyForms() = {};
  }
  // Sets the three fields that make a stored contract a pending notice. A failed assertion ends
  // only this helper: the calling test runs on and is still reported as failed.
  void MarkContract(std::uint32_t id, std::string_view kind) {
    RecordBuffer contract{};
    ASSERT_TRUE(TableReadRecord(kTableContracts, id, contract));
    SetFieldInt(contract, kContractFieldNoticePending, 1, 1, kRecordBufferSize);
    SetFieldText(contract, kContractFieldNoticeKind, kind, kRecordBufferSize);
    SetFieldText(contract, kContractFieldNoticeDocument, "1", kRecordBufferSize);
    ASSERT_TRUE(TableReplaceRecord(kTableContracts, contract));
  }

  std::filesystem::path home = dir / "home";
  ScopedEnvironment homeVariable{"HOME", home.string()};
};

// As a user would: "УТД - файл..." with the form's defaults writes the file
// in the home folder and says how many lines it holds.
TEST_F(StaffNotificationCommandsTest, TheFileCommandWritesTheDefaultFile) {
  StartSampleCompany(12);
  MarkContract(2, "0");
  MarkContract(5, "1");
  presenter.Clear();
  // The form runs inside Choose(), so the click on OK has to be registered before the command is
  // given.
  presenter.AnswerForm([](QDialog& form) { ClickControl(&form, "BtnOk"); });
  Choose("NNoiFile");
  const auto* shown = presenter.Last(ScriptedPresenter::Kind::Form);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->form, "FNOIFile");
  EXPECT_EQ(shown->answer, QDialog::Accepted);
  // Only contracts 2 and 5 were marked, so the message and the file both have to give 2.
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{"Файлът е създаден успешно.\r\nБроят на записите е 2."_cp});
  const std::string bytes = ReadFileText(home / "UTD62_2021.txt");
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2);
  EXPECT_TRUE(bytes.starts_with("0,1,")) << bytes;

  // The letter's command opens its form.
  presenter.Clear();
  Choose("NCoverLetter");
  ASSERT_NE(presenter.Last(ScriptedPresenter::Kind::Form), nullptr);
  EXPECT_EQ(presenter.Last(ScriptedPresenter::Kind::Form)->form, "FCarrierSelect");
}

// The file made while its form has been open carries what another copy of
// the program stored meanwhile: a contract's salary raised, and a notice
// marked sent, which is not sent again.
TEST_F(StaffNotificationCommandsTest, TheFileCarriesWhatAnotherCopyStoredWhileItsFormWasOpen) {
  StartSampleCompany(12);
  MarkContract(2, "0");
  MarkContract(5, "1");
  presenter.Clear();
  presenter.AnswerForm([&](QDialog& form) {
    // Modal, as the program shows it.
    form.hide();
    // Qt ignores a change of modality while a window is visible, hence the hide before it and the
    // show after it.
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    // Both edits go into the data file while the form is open, past the tables this program holds.
    // The form has to pick them up at OK: contract 2 appears with 1500 and contract 5 drops out,
    // which leaves one line of two.
    EXPECT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Contract.dat", 2,
                                          kContractFieldSalary.Number(), "1500.00"));
    EXPECT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Contract.dat", 5,
                                          kContractFieldNoticePending.Number(), ""));
    ClickControl(&form, "BtnOk");
  });
  Choose("NNoiFile");
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{"Файлът е създаден успешно.\r\nБроят на записите е 1."_cp});
  const std::string bytes = ReadFileText(home / "UTD62_2021.txt");
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 1);
  EXPECT_NE(bytes.find("1500"), std::string::npos) << bytes;
}

}  // namespace
