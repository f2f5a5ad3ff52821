/*
 * Drives the form through its named controls against small record files in a temporary data
 * folder, and judges each run by its messages, the files written and the marks left on the
 * documents. The fixture writes and registers the staff, employer, representative and carrier
 * tables; a test then adds its documents before pressing BtnOk. Bit 0 of a document's flags is the
 * shared state to follow: it makes a document wait for the files, and a successful run clears it
 * for those it wrote. The last test opens the form from the program's menu command instead.
 */
#include "personnel/agencies/forms/sickness_files_form.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "personnel/agencies/forms/agency_commands_fixture.h"
#include "personnel/agencies/forms/notification_forms.h"
#include "personnel/records/record_dialogs.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "shared/records/absence_document_fields.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/representative_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/readers.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scoped_env.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"
#include "testsupport/temp_dir.h"

namespace {

using personnel::TFSicknessFiles;

// Serves both as the employer's record id and as the value in the employee's employer field, which
// is what ties the documents' employee to the company chosen in the form.
constexpr std::uint32_t kEmployer = 1;

// Month and year match the entry the form preselects, December 2015, so a test need not touch the
// month box. The dates agree with the day count: 7 to 8 December is 2 days. With the default flags
// of 1 the document waits to be written.
TestRecord Document(std::uint32_t id, std::uint32_t employee, int flags = 1) {
  return TestRecord(id)
      .Int(kAbsenceDocumentFieldEmployee, std::int32_t(employee))
      .Int(kAbsenceDocumentFieldKind, 1, 2)
      .Int(kAbsenceDocumentFieldFlags, flags, 2)
      .Int(kAbsenceDocumentFieldMonth, 12, 1)
      .Int(kAbsenceDocumentFieldYear, 2015, 2)
      .Text(kAbsenceDocumentFieldFrom, "07.12.2015")
      .Text(kAbsenceDocumentFieldTo, "08.12.2015")
      .Int(kAbsenceDocumentFieldFirstReason, 1, 2)
      .Int(kAbsenceDocumentFieldFirstReasonDays, 2, 1);
}

class SicknessFilesFormTest : public ::testing::Test, public WithQtApplication {
 protected:
  // The order matters: record files must exist before their tables are registered, and the current
  // month and year must be set before a form is built, since its date boxes start from them (12
  // and 2026 give 01.12.2026).
  void SetUp() override {
    RecordFileBuilder()
        .Add(TestRecord(1)
                 .Text(kStaffFieldFirstName, "Иван"_cp)
                 .Text(kStaffFieldLastName, "Колев"_cp)
                 .Int(kStaffFieldEmployer, kEmployer))
        .WriteTo(dir / "Staff.dat");
    RecordFileBuilder()
        .Add(TestRecord(kEmployer)
                 .Text(kEmployerFieldName, "Фирма"_cp)
                 .Text(kEmployerFieldEik, "121212121"))
        .WriteTo(dir / "Employer.dat");
    RecordFileBuilder()
        .Add(TestRecord(5).Text(kRepresentativeFieldNames[0], "Георги"_cp))
        .WriteTo(dir / "Representatives.dat");
    RecordFileBuilder()
        .Add(TestRecord(8).Text(kCarrierFieldNames[0], "Петър"_cp).Deleted(carrierDeleted))
        .WriteTo(dir / "Carriers.dat");
    for (auto [id, file] : {std::pair{kTableStaff, "Staff.dat"},
                            {kTableEmployers, "Employer.dat"},
                            {kTableRepresentatives, "Representatives.dat"},
                            {kTableCarriers, "Carriers.dat"}})
      ASSERT_TRUE(RegisterTable(id, std::string("./") + file));
    SystemSettings settings = GetSystemSettings();
    settings.SetCurrentMonth(12);
    settings.SetCurrentYear(2026);
    SetSystemSettings(settings);
    std::filesystem::create_directories(home);
    // The word processor's path points to a recorder, so opening the letter leaves the document's
    // path for StartedWith to return.
    writer = dir / "writer";
    programs.WriteRecorder(writer);
    CurrentStaffSettings() = DefaultStaffSettings();
    CurrentStaffSettings().wordPath.assign(writer.string());
  }
  // The staff settings outlive the fixture, so the recorder's path is taken out again before
  // another test runs.
  void TearDown() override { CurrentStaffSettings() = DefaultStaffSettings(); }

  // Gives the documents ids 1 to count, all for employee 1. It also registers their table, so call
  // it before BtnOk is pressed.
  void WriteDocuments(int count, int flags = 1) {
    RecordFileBuilder builder;
    for (int id = 1; id <= count; ++id) builder.Add(Document(std::uint32_t(id), 1, flags));
    builder.WriteTo(dir / "AbsDocs.dat");
    ASSERT_TRUE(RegisterTable(kTableAbsenceDocuments, "./AbsDocs.dat"));
  }
  // Counts documents whose bit 0 is still set. Masking with 1 makes a document with flags 3 count
  // once, not three times.
  static int Marked() {
    int marked = 0;
    for (int n = 0; n < TableRecordCount(kTableAbsenceDocuments); ++n)
      marked += TableGetFieldInt(kTableAbsenceDocuments, TableRecordIdAt(kTableAbsenceDocuments, n),
                                 kAbsenceDocumentFieldFlags, 2) &
                1;
    return marked;
  }
  // Counts newline characters, so a last line without one would not be included.
  static std::size_t Lines(const std::filesystem::path& file) {
    const std::string bytes = ReadFileText(file);
    return std::size_t(std::count(bytes.begin(), bytes.end(), '\n'));
  }

  // Read while SetUp writes the carrier file; a change after that has no effect.
  bool carrierDeleted = false;
  ScopedDataFolder dir;
  TableRegistryScope registry;
  // Declaration order is needed here: home is built from dir, and HOME is then set from home.
  std::filesystem::path home = dir / "home";
  ScopedEnvironment homeVariable{"HOME", home.string()};
  StartedPrograms programs{dir.path()};
  std::filesystem::path writer;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

TEST_F(SicknessFilesFormTest, TheFormOffersTheMonthsUpTo2015AndTheHomeFolder) {
  TFSicknessFiles form(nullptr);
  EXPECT_EQ(ToCp1251(form.windowTitle()), " Създаване на файлове за НАП"_cp.view());
  const auto* months = FindControl<QComboBox>(&form, "CmbPayFor");
  // April to December 2012 gives 9 months and 2013 to 2015 gives 36, together 45; the last index
  // is therefore 44.
  ASSERT_EQ(months->count(), 45);
  EXPECT_EQ(ToCp1251(months->itemText(0)), "Април 2012"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "CmbPayFor"), "Декември 2015"_cp.view());
  // An item carries its year and month in one number, year times 256 plus month: 2015 * 256 + 12 =
  // 515852.
  EXPECT_EQ(ItemObject(months, 44), 2015 * 256 + 12);
  EXPECT_EQ(ControlTextOf(&form, "EditPayDate"), "01.12.2026");
  EXPECT_EQ(ControlTextOf(&form, "EditFile1"), (home / "POPO2015.txt").string());
  EXPECT_EQ(ControlTextOf(&form, "EditFile2"), (home / "POPP2015.txt").string());
  for (const char* name : {"EditFile1", "EditFile2", "BtnFile1", "BtnFile2"})
    EXPECT_TRUE(FindControl<QWidget>(&form, name)->isEnabled()) << name;
  EXPECT_TRUE(FindControl<QRadioButton>(&form, "RadioPayed")->isChecked());
  ClickControl(&form, "RadioNotPayed");
  EXPECT_EQ(ControlTextOf(&form, "LblPayDate"), "Дата на начисляване"_cp.view());
  // The answer is queued first because the save dialog is asked for during the click.
  presenter.AnswerSave((dir / "other.txt").string());
  ClickControl(&form, "BtnFile2");
  EXPECT_EQ(ControlTextOf(&form, "EditFile2"), (dir / "other.txt").string());
}

TEST_F(SicknessFilesFormTest, NoDocumentsOfTheMonthGiveNoFiles) {
  // Both documents match the month, but with flags 0 neither waits to be written.
  WriteDocuments(2, 0);
  TFSicknessFiles form(nullptr);
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{"Няма документи за предаване в НОИ."_cp});
  EXPECT_FALSE(std::filesystem::exists(home / "POPO2015.txt"));
  EXPECT_FALSE(std::filesystem::exists(home / "POPP2015.txt"));
}

// A run takes at most 50 documents. Of 51, the first run writes 50 and leaves one marked; the
// second writes that one.
TEST_F(SicknessFilesFormTest, FiftyOneDocumentsTakeTwoRuns) {
  WriteDocuments(51);
  std::filesystem::create_directories(dir / "Blanks");
  WriteFileText(dir / "Blanks" / "CoveringLetter.rtf",
                "{\\rtf1{\\info{\\creatim\\yr2024}}\\paperw11906 "
                "<месец>|<БУЛСТАТ>|<ДАТА>|<NUMBER0>|<NUMBER0_A>|<ПР, ИМЕ>|<X>\\par }"_cp);
  {
    TFSicknessFiles form(nullptr);
    ClickControl(&form, "BtnOk");
    const std::vector<std::string> messages = presenter.MessageTexts();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].starts_with("Броят на записите"_cp.view()));
    EXPECT_EQ(messages[1],
              "Файловете са създадени успешно.\r\nНеобходимо е и придружително писмо."_cp.view());
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  EXPECT_EQ(Lines(home / "POPO2015.txt"), 50u);
  EXPECT_EQ(Marked(), 1);
  const std::filesystem::path letter = dir / "Blanks" / "CoveringLetter1.rtf";
  EXPECT_EQ(programs.StartedWith(), letter.string() + "\n");
  // The 50 is the number of documents written, not the 51 that waited; 100 equals 50 times the 2
  // days each holds. The last two tags come out empty rather than staying in the text.
  EXPECT_EQ(ReadRtfText(ReadFileText(home / "Letter.rtf")).value_or("-"),
            "Декември 2015|121212121|01.12.2026|50|100||\n"_cp.view());

  presenter.Clear();
  TFSicknessFiles again(nullptr);
  ClickControl(&again, "BtnOk");
  EXPECT_EQ(presenter.MessageTexts().size(), 1u);
  // One line, not 51: the second run replaces the file's earlier content instead of appending to
  // it.
  EXPECT_EQ(Lines(home / "POPO2015.txt"), 1u);
  EXPECT_EQ(Marked(), 0);
}

// The covering letter comes after the files, so its failure neither undoes them nor keeps the form
// open.
TEST_F(SicknessFilesFormTest, WithoutTheLetterTemplateTheFilesStandAndTheTemplateIsNamed) {
  WriteDocuments(2);
  TFSicknessFiles form(nullptr);
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(presenter.MessageTexts(),
            (std::vector<std::string>{
                "Файловете са създадени успешно.\r\nНеобходимо е и придружително писмо."_cp,
                MissingTemplateMessage(dir / "Blanks" / "CoveringLetter.rtf")}));
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(Lines(home / "POPO2015.txt"), 2u);
  EXPECT_FALSE(std::filesystem::exists(home / "Letter.rtf"));
}

TEST_F(SicknessFilesFormTest, AFileThatCannotBeWrittenIsSaidAndTheDocumentsWait) {
  WriteDocuments(3);
  TFSicknessFiles form(nullptr);
  // The folder named here is never created, so the second file cannot be opened for writing.
  SetControlText(FindControl<QLineEdit>(&form, "EditFile2"),
                 (dir / "missing" / "POPP2015.txt").string());
  ClickControl(&form, "BtnOk");
  ASSERT_FALSE(presenter.MessageTexts().empty());
  EXPECT_TRUE(
      presenter.MessageTexts().back().starts_with("Грешка при създаване на файл"_cp.view()));
  // All three marks survive the failure, so a later run can still take the documents.
  EXPECT_EQ(Marked(), 3);
  EXPECT_NE(form.result(), QDialog::Accepted);
  // An empty name is refused before anything is written.
  presenter.Clear();
  SetControlText(FindControl<QLineEdit>(&form, "EditFile1"), "");
  ClickControl(&form, "BtnOk");
  EXPECT_NE(presenter.MessageTexts().back().find("Изходен файл 1"_cp.view()), std::string::npos);
  EXPECT_EQ(Marked(), 3);
}

TEST_F(SicknessFilesFormTest, ABankPaymentNeedsTheAccount) {
  // Flags 3 is bit 0, waiting, plus bit 1, which makes the run ask for a bank account; the
  // fixture's employee has none. The two spaces in the expected name stand where the unset middle
  // name would go.
  WriteDocuments(1, 3);
  TFSicknessFiles form(nullptr);
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{"Не са въведени атрибутите на банкова сметка за\r\nИван  "
                                     "Колев\r\nМоля, въведете IBAN и BIG."_cp});
  EXPECT_FALSE(std::filesystem::exists(home / "POPO2015.txt"));
}

class SicknessFilesNoCarrierTest : public SicknessFilesFormTest {
 protected:
  void SetUp() override {
    // Must precede the base SetUp, which writes the only carrier as deleted and so leaves the form
    // none to choose.
    carrierDeleted = true;
    SicknessFilesFormTest::SetUp();
  }
};

TEST_F(SicknessFilesNoCarrierTest, ACarrierMustBeChosen) {
  WriteDocuments(1);
  TFSicknessFiles form(nullptr);
  ClickControl(&form, "BtnOk");
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{"Моля, изберете приносител"_cp});
}

class StaffSicknessFilesCommandTest : public StaffAgencyCommandTest {};

TEST_F(StaffSicknessFilesCommandTest, TheCommandShowsTheForm) {
  StartSampleCompany(12);
  // Drops whatever starting the sample company recorded, so the checks below see this command's
  // form and messages alone.
  presenter.Clear();
  // Queued before the command is chosen, since the script has to close the form while it is being
  // shown.
  presenter.AnswerForm([](QDialog& form) { ClickControl(&form, "BtnCancel"); });
  Choose("NSicknessFiles");
  const auto* shown = presenter.Last(ScriptedPresenter::Kind::Form);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->form, "FSicknessFiles");
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

}  // namespace
