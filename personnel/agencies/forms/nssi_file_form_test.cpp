/*
 * Drives the form that writes waiting benefit documents to an XML file, against real record files
 * in a temporary data folder. The fixture writes the tables, registers them, opens the document
 * store and fixes the date. Each test then adds documents, fills the form's controls by name and
 * clicks OK. Results are read from three places: the stored documents, the files on disk, and a
 * scripted presenter that answers dialogs and keeps the messages. Documents carry a mark while
 * they wait for a file, and much of the checking is about when that mark goes. Two tests let a
 * second process change the store while the form is open.
 */
#include "personnel/agencies/forms/nssi_file_form.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "personnel/agencies/forms/agency_commands_fixture.h"
#include "personnel/agencies/forms/notification_forms.h"
#include "personnel/agencies/nssi_data.h"
#include "personnel/agencies/nssi_xml.h"
#include "personnel/records/record_dialogs.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/representative_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/readers.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"
#include "testsupport/temp_dir.h"

namespace {

using personnel::TFNssiFile;

// These are the record ids given to the two live employers in Employer.dat. The staff and
// representative records refer to them, so the numbers must agree across the tables.
constexpr std::uint32_t kEmployer = 1;
constexpr std::uint32_t kOtherEmployer = 2;

// The names the form proposes carry this day, as in Pril9_13122026_1.xml, so the expected file
// names below change with it.
SystemTime December13() {
  return {.year = 2026, .month = 12, .day = 13};
}

// The texts are turned into code page 1251 so that they compare equal to the _cp literals.
std::vector<std::string> Items(const QComboBox* combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(ToCp1251(combo->itemText(i)));
  return items;
}

// The member order matters: the program recorder is built from the data folder's path, and the
// scoped presenter refers to the scripted one. Members are destroyed in reverse, so neither
// outlives what it uses.
class NssiFileFormTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    // The date is fixed before a form can be built, since opening one already picks a file name
    // and removes old files by date.
    SetNssiClock(December13);
    // No middle name is stored. The grid therefore shows two blanks between the first and last
    // name, which the opening test expects.
    const auto employee = [](std::uint32_t id, std::string_view last, std::uint32_t employer) {
      return TestRecord(id)
          .Text(kStaffFieldFirstName, "Иван"_cp)
          .Text(kStaffFieldLastName, last)
          .Int(kStaffFieldEmployer, std::int32_t(employer));
    };
    RecordFileBuilder()
        .Add(employee(1, "Петров"_cp, kEmployer))
        .Add(employee(2, "Колев"_cp, kEmployer))
        .Add(employee(3, "Друг"_cp, kOtherEmployer))
        .WriteTo(dir / "Staff.dat");
    // The column is named ИМЕ, the same name the letter test puts in its <РАБ, ИМЕ> field. The
    // deleted third employer must not turn up in the employer list.
    RecordFileBuilder()
        .Column({60, 0, 0, "ИМЕ"_cp, "Име"_cp})
        .Add(TestRecord(kEmployer).Text(kEmployerFieldName, "Фирма"_cp).Text(10, "121212121"))
        .Add(TestRecord(kOtherEmployer).Text(kEmployerFieldName, "Друга"_cp))
        .Add(TestRecord(3).Text(kEmployerFieldName, "Закрита"_cp).Deleted())
        .WriteTo(dir / "Employer.dat");
    // One representative belongs to each employer, so a change of employer is visible in the list.
    // The middle field of both is left out, and the joined name must still have a single blank.
    RecordFileBuilder()
        .Add(TestRecord(5)
                 .Text(kRepresentativeFieldNames[0], "Георги"_cp)
                 .Text(kRepresentativeFieldNames[2], "Стоев"_cp)
                 .Int(kRepresentativeFieldEmployer, kEmployer))
        .Add(TestRecord(6)
                 .Text(kRepresentativeFieldNames[0], "Ана"_cp)
                 .Int(kRepresentativeFieldEmployer, kOtherEmployer))
        .WriteTo(dir / "Representatives.dat");
    // Unlike the representatives, the carrier is tied to no employer.
    RecordFileBuilder()
        .Add(TestRecord(8)
                 .Text(kCarrierFieldNames[0], "Петър"_cp)
                 .Text(kCarrierFieldNames[1], "П."_cp)
                 .Text(kCarrierFieldNames[2], "Петров"_cp))
        .WriteTo(dir / "Carriers.dat");
    // The files exist by now, so registering finds them. A failed assertion leaves SetUp at once,
    // and googletest then skips the test body but still runs TearDown.
    for (auto [id, file] : {std::pair{kTableStaff, "Staff.dat"},
                            {kTableEmployers, "Employer.dat"},
                            {kTableRepresentatives, "Representatives.dat"},
                            {kTableCarriers, "Carriers.dat"}})
      ASSERT_TRUE(RegisterTable(id, std::string("./") + file));
    // The folder is made before the documents are opened, and the tests also place their own files
    // in it.
    std::filesystem::create_directories(Folder());
    OpenNssiDocuments();
    // The word processor's path is pointed at a recording program, so a letter that gets opened
    // leaves its arguments for the test to read. The settings are put back to their defaults
    // first, because they are shared by the whole process.
    writer = dir / "writer";
    programs.WriteRecorder(writer);
    CurrentStaffSettings() = DefaultStaffSettings();
    CurrentStaffSettings().wordPath.assign(writer.string());
  }
  // The read-only folder, the open documents, the clock and the settings outlive the fixture
  // object. They are reset here so that a test that stopped halfway does not affect the next one.
  void TearDown() override {
    SetReadOnlyFolder({});
    CloseNssiData();
    SetNssiClock({});
    CurrentStaffSettings() = DefaultStaffSettings();
  }

  static std::filesystem::path Folder() { return GetNssiDocumentsFolder(); }
  // A document waiting for the file.
  std::uint32_t Add(std::uint32_t employee, std::uint16_t appendix, bool marked = true) {
    // The sheet number follows the employee, so employee 1 gives "E1" and the tests can search the
    // XML for it. Adding the document fills in its number, which is returned. The check inside is
    // an EXPECT because ASSERT cannot be used in a function that returns a value.
    BenefitDocument d;
    d.employee = employee;
    d.appendix = appendix;
    d.operation = kOperationCorrect;
    // Only the waiting mark depends on the argument. The other flag is set on both kinds, so the
    // mark is the one difference between them.
    d.flags = std::uint16_t((marked ? kBenefitWriteToFile : 0) | kBenefitInsuredForRisk);
    d.sheetNumber = "E" + std::to_string(employee);
    d.fromDate = {25, 1, 2027};
    d.toDate = {5, 2, 2027};
    d.workingDays = 10;
    EXPECT_TRUE(AddBenefitDocument(d, ""));
    return d.number;
  }
  // Reads the stored documents afresh instead of asking the form, so it shows what was really
  // saved. The masked bit itself is added up, which gives a count only while kBenefitWriteToFile
  // has the value 1.
  static int Marked() {
    int n = 0;
    for (const BenefitDocument& d : ReadBenefitDocuments()) n += d.flags & kBenefitWriteToFile;
    return n;
  }
  static void Ok(TFNssiFile& form) { ClickControl(&form, "BtnOk"); }

  ScopedDataFolder dir;
  TableRegistryScope registry;
  StartedPrograms programs{dir.path()};
  std::filesystem::path writer;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

// The files placed beforehand cover three rules. With 13.12.2026 as today, a Pril9 file of
// 31.10.2026 is removed and one of 01.11.2026 stays. An older file with another prefix is left
// alone, and two files of today push the proposed number to 3.
TEST_F(NssiFileFormTest, OpeningListsTheMarkedDocumentsAndRemovesOldFiles) {
  for (const char* name : {"Pril9_31102026_1.xml", "Pril9_01112026_1.xml", "report_01012020.xml",
                           "Pril9_13122026_1.xml", "Pril9_13122026_2.xml"})
    WriteFileText(Folder() / name, "x");
  const std::uint32_t first = Add(1, kAppendix9);
  Add(1, kAppendix9, false);  // not marked
  Add(3, kAppendix9);         // of the other employer
  Add(2, kAppendix10);

  // No employer is passed, so the form starts on the first one in the list. The representative
  // checked below is that employer's.
  TFNssiFile form(nullptr, 0);
  EXPECT_EQ(ToCp1251(form.windowTitle()), " XML файл за НОИ"_cp.view());
  // These two names are a day apart and lie on either side of the limit for removal.
  EXPECT_FALSE(std::filesystem::exists(Folder() / "Pril9_31102026_1.xml"));
  EXPECT_TRUE(std::filesystem::exists(Folder() / "Pril9_01112026_1.xml"));
  EXPECT_TRUE(std::filesystem::exists(Folder() / "report_01012020.xml"));
  EXPECT_EQ(ControlTextOf(&form, "EditFile"), (Folder() / "Pril9_13122026_3.xml").string());
  EXPECT_EQ(Items(form.Control<QComboBox>("CmbEmployer")),
            (std::vector<std::string>{"Фирма"_cp, "Друга"_cp}));
  // Only the chosen employer's representative is listed, and the field left empty adds no extra
  // blank.
  EXPECT_EQ(Items(form.Control<QComboBox>("CmbRepresentative")),
            std::vector<std::string>{"Георги Стоев"_cp});
  EXPECT_EQ(Items(form.Control<QComboBox>("CmbCarrier")),
            std::vector<std::string>{"Петър П. Петров"_cp});

  const StringGrid* grid = form.Control<StringGrid>("Grid");
  // Four documents were added. The unmarked one, the other employer's and the one of appendix 10
  // are all filtered out, which leaves one.
  ASSERT_EQ(form.Documents().size(), 1u);
  // One row of headings and one document.
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(grid->Cell(1, 0), "Служител"_cp.view());
  // The document's number travels as the object of the first column, while the cell itself shows
  // the row's running number.
  EXPECT_EQ(grid->Object(0, 1), first);
  EXPECT_EQ(grid->Cell(0, 1), "1");
  EXPECT_EQ(grid->Cell(1, 1), "Иван  Петров"_cp.view());  // no middle name
  EXPECT_EQ(grid->Cell(2, 1), "Корекция"_cp.view());
  EXPECT_EQ(grid->Cell(3, 1), "E1");
  EXPECT_EQ(grid->Cell(4, 1), "25.01.2027");
  EXPECT_EQ(grid->Cell(5, 1), "05.02.2027");

  // Appendix 10: its own name and documents.
  form.Control<QComboBox>("CmbDocument")->setCurrentIndex(1);
  // Numbering is separate for each appendix: the two Pril9 files of today do not count here, so
  // the number is 1.
  EXPECT_EQ(ControlTextOf(&form, "EditFile"), (Folder() / "Pril10_13122026_1.xml").string());
  ASSERT_EQ(form.Documents().size(), 1u);
  EXPECT_EQ(form.Documents()[0].employee, 2u);
  // The other employer: its representative, none of its documents of appendix 10.
  form.Control<QComboBox>("CmbEmployer")->setCurrentIndex(1);
  EXPECT_EQ(Items(form.Control<QComboBox>("CmbRepresentative")),
            std::vector<std::string>{"Ана"_cp});
  EXPECT_TRUE(form.Documents().empty());
  // With nothing to list, the grid keeps one blank row below the headings instead of shrinking to
  // the headings alone.
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(grid->Cell(1, 1), "");

  // "..." proposes the name shown and takes the one chosen.
  presenter.AnswerSave((dir / "chosen.xml").string());
  ClickControl(&form, "BtnFile");
  // The pointer is null if no save dialog was shown, so the test must stop here before reading
  // through it.
  const auto* save = presenter.Last(ScriptedPresenter::Kind::Save);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->file.fileName, (Folder() / "Pril10_13122026_1.xml").string());
  EXPECT_EQ(save->file.filter, "XML файлове (*.xml)|*.xml|Всички файлове (*.*)|*.*"_cp.view());
  EXPECT_EQ(ControlTextOf(&form, "EditFile"), (dir / "chosen.xml").string());
}

// Three documents wait and two are of the appendix being written. The file must hold those two and
// the third must keep its mark.
TEST_F(NssiFileFormTest, OkWritesTheFileAndTheDocumentsNoLongerWait) {
  Add(1, kAppendix9);
  Add(2, kAppendix9);
  Add(2, kAppendix10);
  {
    // The inner block destroys the first form, so the second one below has to read everything from
    // the store and the folder again.
    TFNssiFile form(nullptr, kEmployer);
    form.show();
    Ok(form);
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  EXPECT_TRUE(presenter.MessageTexts().empty());
  const std::filesystem::path file = Folder() / "Pril9_13122026_1.xml";
  // With --noout, xmllint only reports through its exit code, and 0 means the file is well-formed.
  // It does not compare the file with a schema.
  ASSERT_EQ(RunProgramAndWait({"xmllint", "--noout", file.string()}), 0);
  std::string count;
  ASSERT_EQ(
      RunProgramAndWait({"xmllint", "--xpath", "count(//NumberPril9)", file.string()}, &count), 0);
  // xmllint ends the printed number with a line feed, which is part of the captured text.
  EXPECT_EQ(count, "2\n");
  EXPECT_EQ(Marked(), 1);  // the appendix 10 document still waits

  // The next showing lists none of them, and offers the next name.
  TFNssiFile again(nullptr, kEmployer);
  EXPECT_TRUE(again.Documents().empty());
  // The first file now exists, so the number goes from 1 to 2.
  EXPECT_EQ(ControlTextOf(&again, "EditFile"), (Folder() / "Pril9_13122026_2.xml").string());
  // The form has to be shown first, otherwise isVisible could not tell a form that stayed from one
  // that closed.
  again.show();
  Ok(again);  // nothing to write: the form stays
  EXPECT_TRUE(again.isVisible());
  EXPECT_FALSE(std::filesystem::exists(Folder() / "Pril9_13122026_2.xml"));
}

// While the form is open another copy of the program corrects a listed
// document's sheet number and removes another: OK writes the documents as
// the file holds them then, shows them, and the corrected document no
// longer waits.
TEST_F(NssiFileFormTest, OkWritesTheDocumentsAsAnotherCopyLeftThemWhileTheFormWasOpen) {
  const std::uint32_t corrected = Add(1, kAppendix9);
  const std::uint32_t removed = Add(2, kAppendix9);
  TFNssiFile form(nullptr, kEmployer);
  form.show();
  ASSERT_EQ(form.Documents().size(), 2u);
  // Reading the child's first line before giving it the change, and waiting for it to exit, keeps
  // the two processes in step. By the time OK is clicked, the change is already in the store.
  const auto otherCopy = [](std::uint32_t number, const std::string& change) {
    ChildProcess other({DataWriterProgram().string(), "line-window",
                        GetNssiDocumentsPath().string(), std::to_string(number)});
    EXPECT_EQ(other.ReadLine(), "shown 1");
    EXPECT_TRUE(StoredByTheOtherCopy(other, change));
    EXPECT_EQ(other.Wait(), 0);
  };
  // This is a copy, so altering it leaves the form's own list with the old sheet number. The form
  // can learn of "E777" only from the store.
  BenefitDocument theirs = form.Documents().at(0);
  ASSERT_EQ(theirs.number, corrected);
  theirs.sheetNumber = "E777";
  const std::string line = FormatBenefitDocumentLine(theirs);
  // The formatted line is cut at its carriage return, because the command for the other process
  // has to fit on one line.
  otherCopy(corrected, "change " + line.substr(0, line.find('\r')));
  otherCopy(removed, "delete");

  Ok(form);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // The form listed two documents when it opened. It shows one now, so OK refreshed the list as
  // well as the file.
  ASSERT_EQ(form.Documents().size(), 1u);
  EXPECT_EQ(form.Control<StringGrid>("Grid")->Cell(3, 1), "E777");
  const std::string xml = ReadFileText(Folder() / "Pril9_13122026_1.xml");
  EXPECT_NE(xml.find("E777"), std::string::npos) << xml;
  // The "<" ties the search to the end of an element's text, so a longer number that merely starts
  // with E1 would not match.
  EXPECT_EQ(xml.find("E1<"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("E2<"), std::string::npos) << xml;
  const std::vector<BenefitDocument> stored = ReadBenefitDocuments();
  // The removed document must not come back when OK saves the cleared marks. The correction must
  // survive that save too.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].sheetNumber, "E777");
  EXPECT_EQ(Marked(), 0);
}

// Another copy corrects a listed document while the question whether to
// overwrite the chosen file is up: the file carries the correction.
TEST_F(NssiFileFormTest, TheFileCarriesWhatAnotherCopyStoredWhileTheOverwriteQuestionWasUp) {
  // The chosen file already exists, which is what makes the form ask before writing.
  const std::uint32_t corrected = Add(1, kAppendix9);
  const std::filesystem::path chosen = dir / "old.xml";
  WriteFileText(chosen, "kept");
  TFNssiFile form(nullptr, kEmployer);
  form.show();
  ASSERT_EQ(form.Documents().size(), 1u);
  BenefitDocument theirs = form.Documents().at(0);
  theirs.sheetNumber = "E777";
  const std::string line = FormatBenefitDocumentLine(theirs);
  presenter.AnswerMessage(IDOK);
  // The callback runs between the click on OK and the answer. A form that gathered its documents
  // before asking and did not look again would write the old "E1".
  presenter.WhileMessageShown([&] {
    ChildProcess other({DataWriterProgram().string(), "line-window",
                        GetNssiDocumentsPath().string(), std::to_string(corrected)});
    EXPECT_EQ(other.ReadLine(), "shown 1");
    EXPECT_TRUE(StoredByTheOtherCopy(other, "change " + line.substr(0, line.find('\r'))));
    EXPECT_EQ(other.Wait(), 0);
  });
  FillControl(&form, "EditFile", chosen.string());
  Ok(form);
  // The callback refers to local variables of this test, so it is taken off the presenter before
  // they go out of scope.
  presenter.WhileMessageShown({});
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // One message shows that the question really came up, and with it that the correction was stored
  // in between.
  ASSERT_EQ(presenter.MessageTexts().size(), 1u);
  const std::string xml = ReadFileText(chosen);
  EXPECT_NE(xml.find("E777"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("E1<"), std::string::npos) << xml;
}

// When another file name is chosen, the form writes its default file as well, and the two must be
// equal byte for byte. The cases share one store and one folder, so what one leaves behind is
// where the next begins.
TEST_F(NssiFileFormTest, TheChosenFileIsACompleteCopy) {
  const std::filesystem::path elsewhere = dir / "out";
  std::filesystem::create_directories(elsewhere);
  struct Case {
    std::filesystem::path chosen;
    bool exists;
    int answer;  // to the question, when the file exists
    bool written;
  };
  // The order matters. The refused overwrite leaves its document waiting, so the accepted one
  // after it starts with two and must clear both. Each written case also uses up a default name:
  // the first takes number 1, the third 2 and the last 3.
  const Case cases[] = {
      {elsewhere / "new.xml", false, 0, true},
      {elsewhere / "old.xml", true, IDCANCEL, false},
      {elsewhere / "old.xml", true, IDOK, true},
      // Another name on this system, beside the default file.
      {Folder() / "PRIL9_13122026_1.xml", false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.string());
    presenter.Clear();
    Add(1, kAppendix9);
    // Taken after the new document is added, so it includes those left over from a refused case.
    const int waiting = Marked();
    if (c.exists) WriteFileText(c.chosen, "kept");
    // A case without a question sets no answer, and it must also end with no message.
    if (c.answer) presenter.AnswerMessage(c.answer);
    TFNssiFile form(nullptr, kEmployer);
    form.show();
    // Read before OK, because the next form would already propose a higher number once this file
    // exists.
    const std::filesystem::path defaultPath = form.DefaultPath();
    // The blanks around the name are deliberate: the form must trim them, and the box must show
    // the trimmed name afterwards.
    FillControl(&form, "EditFile", "  " + c.chosen.string() + " ");
    Ok(form);
    EXPECT_EQ(ControlTextOf(&form, "EditFile"), c.chosen.string());
    if (c.exists) {
      ASSERT_EQ(presenter.MessageTexts().size(), 1u);
      EXPECT_EQ(presenter.MessageTexts()[0],
                std::string("Файлът\r\n"_cp) + c.chosen.string() +
                    std::string("\r\nвече съществува.\r\nИскате ли да го презапишете?"_cp));
    } else {
      EXPECT_TRUE(presenter.MessageTexts().empty());
    }
    EXPECT_EQ(form.result() == QDialog::Accepted, c.written);
    EXPECT_EQ(Marked(), c.written ? 0 : waiting);
    if (c.written) {
      EXPECT_EQ(ReadFileText(c.chosen), ReadFileText(defaultPath));
      EXPECT_TRUE(ReadFileText(c.chosen).starts_with("<?xml"));
    } else {
      EXPECT_EQ(ReadFileText(c.chosen), "kept");
      // A refusal leaves the default file unwritten too, so nothing may be created before the
      // question is answered.
      EXPECT_FALSE(std::filesystem::exists(defaultPath));
    }
  }
}

// A file that cannot be written is said with its path, and every document
// still waits for the file.
TEST_F(NssiFileFormTest, AFolderThatCannotBeWrittenKeepsTheMarks) {
  // Two documents wait throughout. No case may clear a mark, so the count is 2 after each of them.
  Add(1, kAppendix9);
  Add(2, kAppendix9);
  const std::filesystem::path elsewhere = dir / "out" / "copy.xml";
  std::filesystem::create_directories(elsewhere.parent_path());
  struct Case {
    bool defaultName;  // else the copy elsewhere
    std::filesystem::path reported;
    int error;
  };
  // In the second case the copy's own folder can be written, yet the default file fails, so that
  // one is reported and no copy appears. In the third the default folder is fine and the copy's
  // folder does not exist. The default file must then be gone as well.
  const Case cases[] = {{true, Folder() / "Pril9_13122026_1.xml", EROFS},
                        {false, Folder() / "Pril9_13122026_1.xml", EROFS},
                        {false, dir / "missing" / "copy.xml", ENOENT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported.string());
    presenter.Clear();
    TFNssiFile form(nullptr, kEmployer);
    form.show();
    // The folder becomes read-only only after the form is open, so the error is met by OK and not
    // while opening.
    if (c.reported.parent_path() == Folder()) SetReadOnlyFolder(Folder());
    if (!c.defaultName)
      FillControl(&form, "EditFile",
                  (c.reported.parent_path() == Folder() ? elsewhere : c.reported).string());
    Ok(form);
    // Lifted before the checks, so that the next case can open its form under normal conditions.
    SetReadOnlyFolder({});
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);
    // The path reported must be that of the file that failed, together with the system's reason.
    EXPECT_EQ(presenter.MessageTexts(),
              std::vector<std::string>{FileNotCreatedMessage(c.reported, c.error)});
    EXPECT_EQ(Marked(), 2);
    EXPECT_FALSE(std::filesystem::exists(Folder() / "Pril9_13122026_1.xml"));
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
  }
}

TEST_F(NssiFileFormTest, TheLetterCountsTheDocumentsOfTheAppendix) {
  std::filesystem::create_directories(dir / "Blanks");
  // A small template with the employer's name and one count field for each appendix, parted by
  // bars so that an empty field can be seen in the result.
  WriteFileText(dir / "Blanks" / "NssiLetter2016.rtf",
                "{\\rtf1{\\info{\\creatim\\yr2024}}\\paperw11906 "
                "<РАБ, ИМЕ>|<NUMBER9>|<NUMBER10>\\par }"_cp);
  // All three belong to one employee, so the letter has to count documents and not people.
  for (int i = 0; i < 3; ++i) Add(1, kAppendix10);
  TFNssiFile form(nullptr, kEmployer);
  form.show();
  form.Control<QComboBox>("CmbDocument")->setCurrentIndex(1);
  form.Control<QCheckBox>("ChkLetter")->setChecked(true);
  Ok(form);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  const std::filesystem::path letter = Folder() / "Pril10_13122026_1.rtf";
  // The recorder was started with the letter's path, which shares its name with the XML file apart
  // from the ending.
  EXPECT_EQ(programs.StartedWith(), letter.string() + "\n");
  const std::optional<std::string> text = ReadRtfText(ReadFileText(letter));
  ASSERT_TRUE(text);
  // The count for the appendix not being written is left empty, not shown as 0.
  EXPECT_EQ(*text, std::string("Фирма||3\n"_cp));  // no appendix 9 documents
}

// No Blanks folder is created here, so the template cannot be found. That must not undo the XML
// file: the form still closes as accepted and only the letter is absent.
TEST_F(NssiFileFormTest, WithoutTheLetterTemplateTheFileStandsAndTheTemplateIsNamed) {
  Add(1, kAppendix9);
  TFNssiFile form(nullptr, kEmployer);
  form.show();
  form.Control<QCheckBox>("ChkLetter")->setChecked(true);
  Ok(form);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{MissingTemplateMessage(dir / "Blanks" / "NssiLetter2016.rtf")});
  EXPECT_TRUE(std::filesystem::exists(Folder() / "Pril9_13122026_1.xml"));
  EXPECT_FALSE(std::filesystem::exists(Folder() / "Pril9_13122026_1.rtf"));
}

// The form must stay open, say nothing, and leave both the marks and the folder as they were.
TEST_F(NssiFileFormTest, IncompleteChoicesDoNothing) {
  Add(3, kAppendix9);  // the other employer's
  const auto none = [](TFNssiFile&) {};
  struct Case {
    const char* what;
    std::function<void(TFNssiFile&)> change;
  };
  // Only the other employer has a document. The first case stays on the employer without one, and
  // the rest switch to the one that has it, so that a single absent choice is the reason for
  // stopping.
  const Case cases[] = {
      {"no document of the employer", none},
      {"a letter without a carrier",
       [](TFNssiFile& form) {
         form.Control<QComboBox>("CmbEmployer")->setCurrentIndex(1);
         form.Control<QComboBox>("CmbCarrier")->clear();
         form.Control<QCheckBox>("ChkLetter")->setChecked(true);
       }},
      {"no representative",
       [](TFNssiFile& form) {
         // The employer is changed first because that change fills the representatives again and
         // would undo the clearing.
         form.Control<QComboBox>("CmbEmployer")->setCurrentIndex(1);
         form.Control<QComboBox>("CmbRepresentative")->clear();
       }},
      {"no file name",
       [](TFNssiFile& form) {
         form.Control<QComboBox>("CmbEmployer")->setCurrentIndex(1);
         // A name made only of blanks counts as no name.
         FillControl(&form, "EditFile", "   ");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFNssiFile form(nullptr, kEmployer);
    form.show();
    c.change(form);
    Ok(form);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(presenter.MessageTexts().empty());
    EXPECT_EQ(Marked(), 1);
  }
  // Checked once after the loop, because a file from any of the cases would still be there.
  EXPECT_TRUE(FolderNames(Folder()).empty());
}

// ---- in the program -------------------------------------------------------------

class StaffNssiFileCommandTest : public StaffAgencyCommandTest {};

// Runs the menu command in the started program instead of building the form directly, so it covers
// the link between the two.
TEST_F(StaffNssiFileCommandTest, TheCommandShowsTheFileForm) {
  StartSampleCompany(12);
  // Drops what start-up may have recorded, so the checks below see only what the command showed.
  presenter.Clear();
  // The answer is set before the command is chosen, because the form is shown and answered while
  // the command is still running.
  presenter.AnswerForm([](QDialog& form) { ClickControl(&form, "BtnCancel"); });
  Choose("NNssiFile");
  const auto* shown = presenter.Last(ScriptedPresenter::Kind::Form);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->form, "FNssiFile");
  EXPECT_TRUE(presenter.MessageTexts().empty());
  EXPECT_TRUE(std::filesystem::is_directory(GetNssiDocumentsFolder()));
}

}  // namespace
