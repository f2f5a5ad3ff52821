/*
 * Drives the statement window through its own controls over a sample company and checks the grid,
 * the lists, the XML file and the print job. The lists sit behind Art73Lists(), outside the form,
 * so the tests can see a click's effect there as well as in the cells. Dialogs and messages go to
 * a scripted presenter, so an answer must be queued before the click that opens the dialog. Write
 * failures are brought about by a folder standing where the file should go.
 */
#include "payroll/declarations/forms/nap_report73.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "payroll/declarations/art73.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/records/staff_fields.h"
#include "shared/records/system_settings.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/form.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "testsupport/child_process.h"
#include "testsupport/form_testing.h"
#include "testsupport/readers.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"

namespace {

std::string Utf8(std::string_view text1251) {
  return cp1251::ToUtf8(text1251);
}

// The sample company of January 2026 with December 2025 archived: the
// statement of 2025.
class NapReport73Test : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    sample.RecalcAll();
    SetDefaultPrinterSettings(CurrentPrinterSettings());
  }
  // The lists outlive the form, so they are freed here; otherwise one test's choices could reach
  // the next.
  void TearDown() override { FreeArt73Lists(); }
  std::unique_ptr<TFNAPReport73> Open() {
    auto form = std::make_unique<TFNAPReport73>(nullptr);
    form->show();
    return form;
  }
  static StringGrid& Grid(const TFNAPReport73& form) { return *form.Control<StringGrid>("Grid"); }
  // Queues the answer to the file name dialog and returns at once. The path is captured by value
  // because the answer runs later, inside the click that opens the dialog.
  void AnswerFileName(const std::filesystem::path& path) {
    presenter.AnswerForm([path](QDialog& form) {
      FillControl(&form, "CmbFileName", path.string());
      ClickControl(&form, "BtnOk");
    });
  }

  SampleFolder sample{SampleAcrossTheEuro()};
  ScriptedPresenter presenter;
  // Declared after the presenter it refers to, so it is destroyed first.
  ScopedPresenter scoped{presenter};
};

}  // namespace

TEST_F(NapReport73Test, OpensOnThePreviousYear) {
  auto form = Open();
  EXPECT_EQ(form->Year(), 2025);
  EXPECT_EQ(Utf8(ControlTextOf(form.get(), "LblYear")), "2025 г.");
  auto* period = form->Control<QComboBox>("CmbPeriod");
  ASSERT_EQ(period->count(), 2);
  EXPECT_EQ(Utf8(ToCp1251(period->itemText(0))), "Януари 2025 г. - Декември 2025 г.");
  // The second choice is the same twelve months moved one month back.
  EXPECT_EQ(Utf8(ToCp1251(period->itemText(1))), "Декември 2024 г. - Ноември 2025 г.");
  const StringGrid& grid = Grid(*form);
  EXPECT_EQ(grid.ColCount(), 22);
  EXPECT_EQ(grid.FixedCols(), 5);
  const auto& persons = Art73Lists().persons;
  ASSERT_FALSE(persons.empty());
  // Row 0 holds the headings, so person n of the list stands in grid row n + 1.
  ASSERT_EQ(grid.RowCount(), int(persons.size()) + 1);
  EXPECT_EQ(grid.Cell(0, 1), "1");
  EXPECT_EQ(grid.Object(0, 1), persons[0].staffId);
  EXPECT_EQ(grid.Object(1, 1), 1) << "every person marked to send";
  EXPECT_FALSE(grid.Cell(4, 1).empty());
  EXPECT_FALSE(grid.Cell(8, 1).empty()) << "December's income";
  EXPECT_EQ(Utf8(grid.Cell(15, 0)), "104");
}

TEST_F(NapReport73Test, ClicksOnTheOperationTheBoxesAndTheSendFlag) {
  auto form = Open();
  StringGrid& grid = Grid(*form);
  // The plus sign takes the last kArt73HitWidth (18) pixels of the cell, so 5 pixels from the
  // right edge hits it, while x = 3 below does not.
  const int plus = grid.ColWidth(2) - 5;
  form->GridClickAt(2, 1, 3);  // not on the plus sign
  EXPECT_EQ(grid.Cell(2, 1), "");
  const char* cycle[] = {"корекция", "заличаване", ""};
  for (const char* text : cycle) {
    form->GridClickAt(2, 1, plus);
    EXPECT_EQ(Utf8(grid.Cell(2, 1)), text);
  }
  EXPECT_EQ(Art73Lists().persons[0].operation, 0);

  // The box covers the first 18 pixels: x = 30 misses it and x = 5 hits it.
  form->GridClickAt(7, 1, 30);
  EXPECT_EQ(Art73Lists().persons[0].mainEmployer, 1) << "beside the box";
  form->GridClickAt(7, 1, 5);
  EXPECT_EQ(Art73Lists().persons[0].mainEmployer, 0);

  form->GridClickAt(1, 1, 30);
  EXPECT_EQ(Art73Lists().persons[0].send, 1) << "a set flag is cleared on its box only";
  form->GridClickAt(1, 1, 5);
  EXPECT_EQ(Art73Lists().persons[0].send, 0);
  form->GridClickAt(1, 1, 30);
  EXPECT_EQ(Art73Lists().persons[0].send, 1) << "set by a click anywhere in the cell";
  ClickControl(form.get(), "BtnNone");
  EXPECT_EQ(grid.Object(1, 1), 0);
  ClickControl(form.get(), "BtnAll");
  EXPECT_EQ(Art73Lists().persons[0].send, 1);
}

TEST_F(NapReport73Test, TheFileIsWrittenOrNobodyToldWhyNot) {
  auto form = Open();
  const std::filesystem::path path = sample.path() / "out" / "SPR73_6.xml";
  std::filesystem::create_directories(path.parent_path());
  ClickControl(form.get(), "BtnNone");
  AnswerFileName(path);
  ClickControl(form.get(), "BtnFile");
  EXPECT_EQ(presenter.MessageTexts(),
            std::vector<std::string>{
                std::string("Няма избрани лица за изпращане.\r\nФайлът не е създаден."_cp)});
  EXPECT_FALSE(std::filesystem::exists(path));

  ClickControl(form.get(), "BtnAll");
  AnswerFileName(path);
  ClickControl(form.get(), "BtnFile");
  // Rows with a rowNumber other than 0 are left out, so the number of records in the message can
  // be smaller than the number of grid rows.
  int persons = 0;
  for (const Art73PersonRow& r : Art73Lists().persons) persons += r.rowNumber == 0;
  ASSERT_EQ(presenter.MessageTexts().size(), 2u);
  EXPECT_EQ(presenter.MessageTexts()[1],
            std::string("Файлът "_cp) + path.string() + std::string("\r\nе създаден успешно."_cp) +
                std::string("\r\nБроят на записите е "_cp) + std::to_string(persons) + ".");
  EXPECT_EQ(RunProgramAndWait({"xmllint", "--noout", path.string()}), 0);

  std::filesystem::remove(path);
  // Opening a folder for writing fails with EISDIR, which gives a predictable error. The folder is
  // then the one entry expected in "out", so a leftover temporary file would make the count 2.
  std::filesystem::create_directories(path / "taken");  // a folder in the file's place
  AnswerFileName(path);
  ClickControl(form.get(), "BtnFile");
  ASSERT_EQ(presenter.MessageTexts().size(), 3u);
  EXPECT_EQ(presenter.MessageTexts()[2], FileNotCreatedMessage(path, EISDIR));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left";
}

// The XML made while the form has been open carries the last name another
// program stored meanwhile: the form's command takes the program's look
// first.
TEST_F(NapReport73Test, TheFileCarriesANameAnotherProgramStoredWhileTheFormWasOpen) {
  // The destructor removes the look even when an ASSERT leaves the test early, so later tests run
  // without it.
  struct ProgramLook {
    ProgramLook() { SetCommandLook(&SystemSettingsWatch::CheckFiles); }
    ~ProgramLook() { SetCommandLook(nullptr); }
  } look;
  const std::filesystem::path path = sample.path() / "SPR73_6.xml";
  const std::string name = "Новаковска"_cp;
  TFNAPReport73 form(nullptr);
  // ShowModal returns once the form is closed, so the whole scenario runs inside this answer and
  // ends with reject(). The name is changed after the form has gathered its lists; without a fresh
  // look before the file is written, the XML would carry the old name.
  presenter.AnswerForm([&](QDialog&) {
    ClickControl(&form, "BtnAll");
    ASSERT_FALSE(Art73Lists().persons.empty());
    EXPECT_TRUE(SetFieldAsTheOtherProgram(sample.path(), "Staff.dat",
                                          Art73Lists().persons[0].staffId,
                                          kStaffFieldLastName.Number(), name));
    AnswerFileName(path);
    ClickControl(&form, "BtnFile");
    form.reject();
  });
  (void)form.ShowModal();
  const std::string xml = ReadFileText(path);
  // The name may stand in the file as code page 1251 or as UTF-8; either passes.
  EXPECT_TRUE(xml.find(name) != std::string::npos ||
              xml.find(cp1251::ToUtf8(name)) != std::string::npos)
      << xml;
}

TEST_F(NapReport73Test, PrintingStartsThePrintProgramOnAWholeJobAndCloses) {
  StartedPrograms programs{sample.path()};
  // A recorder takes the print program's place and notes what it was started with.
  programs.WriteRecorder(PrintProgramPath());
  auto form = Open();
  const std::filesystem::path job = GetProgramFolder() / "Report.stf";
  // The folder blocks the job file, so the first click must report the error and leave the window
  // open; once it is removed, the same button succeeds.
  std::filesystem::create_directories(job);
  ClickControl(form.get(), "BtnPrint");
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{FileNotCreatedMessage(job, EISDIR)});
  EXPECT_TRUE(form->isVisible()) << "the window stays";
  std::filesystem::remove(job);
  ClickControl(form.get(), "BtnPrint");
  EXPECT_EQ(programs.StartedWith(), job.string() + "\n");
  EXPECT_FALSE(form->isVisible());
  const PrintJobReadResult read = ReadPrintJob(job);
  ASSERT_TRUE(read.job) << Utf8(read.error);
  // The grid has 22 columns and the job 21: the row number in column 0 is not printed. Job column
  // n is therefore grid column n + 1, and index 6 below is the main employer of grid column 7.
  ASSERT_EQ(read.job->titles.size(), 21u);
  EXPECT_EQ(Utf8(read.job->titles[0]), "Изпр.");
  ASSERT_FALSE(read.job->rows.empty());
  EXPECT_EQ(Utf8(read.job->rows[0][0]), "да");
  EXPECT_EQ(Utf8(read.job->rows[0][6]), "да") << "the main employer of an own row";
}
