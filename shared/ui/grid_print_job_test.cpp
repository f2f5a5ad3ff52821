#include "shared/ui/grid_print_job.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <chrono>
#include <string>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/ui/string_grid.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"

namespace {

class GridPrintJobTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    SetDefaultPrinterSettings(settings_);
    main_.setWindowTitle("Main");
    SetMainForm(&main_);
    // No., name (a two-line title), a hidden column, salary.
    grid_.SetColCount(4);
    grid_.SetRowCount(3);
    grid_.SetFixedRows(1);
    const char* cells[3][4] = {{"No", " Name|Surname ", "Code", "Salary"},
                               {"1", "Ivan", "A1", "1200.00"},
                               {"2", "Maria", "B2", "1350.50"}};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) grid_.SetCell(col, row, cells[row][col]);
    for (int col = 0; col < 4; ++col) grid_.SetColWidth(col, 60);
  }
  void TearDown() override {
    SetMainForm(nullptr);
    PrintJobExtraText().clear();
  }

  // The job's text after its printer header.
  std::string Body(const std::filesystem::path& path) const {
    const std::string text = ReadText(path);
    const std::string header = PrintJobHeaderText("Main", settings_);
    EXPECT_TRUE(text.starts_with(header));
    return text.substr(std::min(header.size(), text.size()));
  }
  static std::string ReadText(const std::filesystem::path& path) {
    const auto bytes = LoadFileToGlobal(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(missing)");
  }

  ScopedDataFolder dir;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
  QWidget main_;
  StringGrid grid_;
  PrinterSettings settings_;
};

}  // namespace

TEST_F(GridPrintJobTest, PlainJobAlwaysHasHeaderAndFooter) {
  ASSERT_TRUE(WriteGridPrintJob(dir / "Report.stf", "", "", grid_, settings_, false));
  EXPECT_EQ(Body(dir / "Report.stf"),
            "Header:\r\n\r\nFooter:\r\n\r\nTitles:\r\n Name Surname \tCode\tSalary\r\n"
            "Data:\r\nIvan\tA1\t1200.00\r\nMaria\tB2\t1350.50\r\n");
}

TEST_F(GridPrintJobTest, TypedJobLeavesEmptySectionsOutAndTrimsTitles) {
  const std::uint8_t types[] = {0, 0, 0, 1};
  ASSERT_TRUE(
      WriteTypedGridPrintJob(dir / "Report.stf", "Staff", "", grid_, types, settings_, true));
  EXPECT_EQ(Body(dir / "Report.stf"),
            "Header:\r\nStaff\r\nTitles:\r\nNo\tName Surname\tCode\tSalary\r\n"
            "Types:\r\nText\tText\tText\tNumber\r\n"
            "Data:\r\n1\tIvan\tA1\t1200.00\r\n2\tMaria\tB2\t1350.50\r\n");
}

TEST_F(GridPrintJobTest, HiddenColumnsAreLeftOutOfTitlesTypesAndRowsAlike) {
  const std::uint8_t types[] = {0, 0, 0, 1};
  struct Case {
    int hidden;
    const char* titles;
    const char* typeLine;
    const char* row;
  } cases[] = {
      {2, "Name Surname\tSalary", "Text\tNumber", "Ivan\t1200.00"},
      // The first printed column hidden too: its cells go with it.
      {1, "Code\tSalary", "Text\tNumber", "A1\t1200.00"},
  };
  for (const Case& c : cases) {
    grid_.SetColWidth(2, 60);
    grid_.SetColWidth(1, 60);
    grid_.SetColWidth(c.hidden, -1);
    ASSERT_TRUE(WriteTypedGridPrintJob(dir / "Report.stf", "", "", grid_, types, settings_, false));
    const std::string body = Body(dir / "Report.stf");
    EXPECT_NE(body.find(std::string("Titles:\r\n") + c.titles + "\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find(std::string("Types:\r\n") + c.typeLine + "\r\n"), std::string::npos)
        << body;
    EXPECT_NE(body.find(std::string("Data:\r\n") + c.row + "\r\n"), std::string::npos) << body;
    // The print program reads it with every row as wide as the titles.
    const PrintJobReadResult read = ReadPrintJob(dir / "Report.stf");
    ASSERT_TRUE(read.job) << read.error;
    EXPECT_EQ(read.job->titles.size(), 2u);
    EXPECT_EQ(read.job->numberColumns, (std::vector<bool>{false, true}));
  }
}

TEST_F(GridPrintJobTest, TheExtraBlockGoesIntoTheNextJobOnly) {
  PrintJobExtraText() = "Types:\r\nText\tNumber\tNumber\r\n";
  ASSERT_TRUE(WriteGridPrintJob(dir / "Report.stf", "", "", grid_, settings_, false));
  EXPECT_NE(Body(dir / "Report.stf").find("Types:\r\nText\tNumber\tNumber\r\nData:\r\n"),
            std::string::npos);
  EXPECT_TRUE(PrintJobExtraText().empty());
  ASSERT_TRUE(WriteGridPrintJob(dir / "Report.stf", "", "", grid_, settings_, false));
  EXPECT_EQ(Body(dir / "Report.stf").find("Types:"), std::string::npos);
  // Blanks alone are no block.
  PrintJobExtraText() = " \r\n";
  ASSERT_TRUE(WriteGridPrintJob(dir / "Report.stf", "", "", grid_, settings_, false));
  EXPECT_NE(Body(dir / "Report.stf").find("Titles:\r\n Name Surname \tCode\tSalary\r\nData:"),
            std::string::npos);
}

TEST_F(GridPrintJobTest, ATabOrLineBreakInACellBecomesABlank) {
  const std::uint8_t types[] = {0, 0, 0, 1};
  grid_.SetCell(1, 0, "Name\tSurname");
  grid_.SetCell(1, 1, "Ivan\tPetrov (2 z.)");
  grid_.SetCell(2, 1, "A\r\n1");
  grid_.SetCell(3, 2, "1350.50\n");
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed);
    ASSERT_TRUE(
        typed ? WriteTypedGridPrintJob(dir / "Report.stf", "", "", grid_, types, settings_, false)
              : WriteGridPrintJob(dir / "Report.stf", "", "", grid_, settings_, false));
    const std::string body = Body(dir / "Report.stf");
    EXPECT_NE(body.find("Titles:\r\nName Surname\tCode\tSalary\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("Data:\r\nIvan Petrov (2 z.)\tA  1\t1200.00\r\nMaria\tB2\t1350.50 \r\n"),
              std::string::npos)
        << body;
    // Every row keeps the columns of the titles.
    const PrintJobReadResult read = ReadPrintJob(dir / "Report.stf");
    ASSERT_TRUE(read.job) << read.error;
    ASSERT_EQ(read.job->rows.size(), 2u);
    for (const auto& row : read.job->rows) EXPECT_EQ(row.size(), 3u);
  }
}

TEST_F(GridPrintJobTest, AnEmptyPathWritesNothing) {
  EXPECT_FALSE(WriteGridPrintJob("", "", "", grid_, settings_, false));
  EXPECT_FALSE(WriteTypedGridPrintJob("", "", "", grid_, {}, settings_, false));
}

TEST_F(GridPrintJobTest, LaunchReportsAProgramThatCannotStart) {
  const std::filesystem::path program = dir / "Tolvex";
  EXPECT_FALSE(LaunchProgram(program, (dir / "Report.stf").string(), ""));
  ASSERT_TRUE(WriteWholeFile(program, "not a program"));
  std::filesystem::permissions(
      program, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(LaunchProgram(program, (dir / "Report.stf").string(), ""));
  ASSERT_EQ(presenter.MessageTexts().size(), 2u);
  EXPECT_EQ(presenter.MessageTexts()[0], std::string("Липсващ файл\r\n"_cp) + program.string());
  EXPECT_EQ(presenter.MessageTexts()[1],
            std::string("Грешка 13 при опит за стартиране на\r\n"_cp) + program.string());
  EXPECT_FALSE(StartPrintProgram(dir / "Report.stf"));  // no message
  EXPECT_EQ(presenter.MessageTexts().size(), 2u);
}

TEST_F(GridPrintJobTest, LaunchPassesTheArgumentsAsTheyAre) {
  // The program notes its arguments, one a line.
  const std::filesystem::path program = dir / "Tolvex";
  const std::filesystem::path out = dir / "args.txt";
  ASSERT_TRUE(WriteWholeFile(program, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"" +
                                          out.string() + ".tmp\"\nmv \"" + out.string() +
                                          ".tmp\" \"" + out.string() + "\"\n"));
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const std::string job = (dir / "Report; rm -rf x.stf").string();
  ASSERT_TRUE(LaunchProgram(program, job, ""));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents();
  EXPECT_EQ(ReadText(out), "[" + job + "]\n[]\n");
  EXPECT_TRUE(presenter.MessageTexts().empty());
}
