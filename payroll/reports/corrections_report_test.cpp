/*
 * Tests the corrections report by filling a small main grid with RecordId texts, opening the form
 * over it and reading back the form's grid and the print job it writes. ShowInMain has to run
 * before the form is created, since the expected rows come from that grid. The sample company
 * supplies the names and numbers, a scripted presenter collects the messages, and the printing
 * test puts a recorder in place of the print program.
 */
#include "payroll/reports/corrections_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/grid_print_job.h"
#include "testsupport/form_testing.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"

namespace {

std::string Utf8(std::string_view text1251) {
  return cp1251::ToUtf8(text1251);
}

// The sample company of March 2025 with two employees: 00001 Иван Петров
// Петров and 00002 Петър Петров Петров.
class CorrectionsReportTest : public ::testing::Test, public WithQtApplication {
 protected:
  static SampleCompanyOptions Options() {
    SampleCompanyOptions options;
    options.employees = 2;
    options.closedMonths = 0;
    return options;
  }
  void SetUp() override {
    ASSERT_TRUE(sample.ok());
    SetDefaultPrinterSettings(CurrentPrinterSettings());
  }
  // A main grid whose last column holds the texts, one data row each.
  void ShowInMain(const std::vector<std::string>& ids) {
    main.SetColCount(4);
    main.SetFixedRows(1);
    main.SetRowCount(int(ids.size()) + 1);
    for (int row = 0; row < int(ids.size()); ++row) main.SetCell(3, row + 1, ids[std::size_t(row)]);
  }

  SampleFolder sample{Options()};
  StringGrid main;
  ScriptedPresenter presenter;
  ScopedPresenter scoped{presenter};
};

}  // namespace

TEST_F(CorrectionsReportTest, RowsOfTheRecordsTheMainGridShows) {
  // With 2, 1, 0, 1 the rows end at the 0, so the second 1 adds nothing. A text that is no number,
  // such as x, ends them too, while 77 keeps its row with a blank name.
  const struct {
    std::vector<std::string> ids;
    std::vector<std::vector<std::string>> rows;  // columns 0, 1, 2 and 7
  } cases[] = {
      {{"2", "1", "0", "1"},
       {{"1", "00002", "Петър Петров Петров", "2"}, {"2", "00001", "Иван Петров Петров", "1"}}},
      {{"1", "x"}, {{"1", "00001", "Иван Петров Петров", "1"}}},
      {{"77"}, {{"1", "", "  ", "77"}}},  // not in the Staff table
      {{""}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    ShowInMain(c.ids);
    TFCorrReport form(nullptr, main);
    const StringGrid& grid = *form.Grid();
    // Two more than the employees: the title row and the empty row at the bottom, so two records
    // make four rows.
    ASSERT_EQ(grid.RowCount(), int(c.rows.size()) + 2);
    ASSERT_EQ(grid.ColCount(), 8);
    EXPECT_EQ(grid.ColWidth(7), -1);
    for (int row = 0; row < int(c.rows.size()); ++row) {
      const auto& want = c.rows[std::size_t(row)];
      EXPECT_EQ(grid.Cell(0, row + 1), want[0]);
      EXPECT_EQ(grid.Cell(1, row + 1), want[1]);
      EXPECT_EQ(Utf8(grid.Cell(2, row + 1)), want[2]);
      EXPECT_EQ(grid.Cell(7, row + 1), want[3]);
      for (int col = 3; col <= 6; ++col) EXPECT_EQ(grid.Cell(col, row + 1), "");
    }
    const int last = grid.RowCount() - 1;
    for (int col = 0; col < 8; ++col) EXPECT_EQ(grid.Cell(col, last), "") << col;
    EXPECT_EQ(Utf8(grid.Cell(3, 0)), "Корекция ФРЗ във фишовете (текущ месец)");
    // The title row holds the longest title's lines.
    EXPECT_GT(grid.RowHeight(0), 2 * form.Grid()->Canvas().TextHeight("TEXT"));
  }
}

TEST_F(CorrectionsReportTest, PrintingNamesTheCurrentMonthAndLeavesTheHiddenColumnOut) {
  StartedPrograms programs{sample.path()};
  programs.WriteRecorder(PrintProgramPath());
  ShowInMain({"1", "2"});
  TFCorrReport form(nullptr, main);
  EXPECT_EQ(Utf8(form.PrintTitle()), "Справка корекции          Март 2025 г.");
  const std::filesystem::path job = TFCorrReport::JobFile();
  // A folder at the job's path makes the first write fail with EISDIR; it has to go before the
  // second click can create the file.
  std::filesystem::create_directories(job);
  ClickControl(&form, "BBPrint");
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{FileNotCreatedMessage(job, EISDIR)});
  std::filesystem::remove(job);
  ClickControl(&form, "BBPrint");
  EXPECT_EQ(programs.StartedWith(), job.string() + "\n");
  const PrintJobReadResult read = ReadPrintJob(job);
  ASSERT_TRUE(read.job) << Utf8(read.error);
  EXPECT_EQ(Utf8(read.job->header), "Справка корекции          Март 2025 г.");
  // Columns 1 to 6 are printed: column 0 with the row number is left out as well as the hidden
  // column 7, so title 1 is the name and a row starts with the employee's number.
  ASSERT_EQ(read.job->titles.size(), 6u);
  EXPECT_EQ(Utf8(read.job->titles[1]), "Име");
  // Two employees and the empty bottom row.
  ASSERT_EQ(read.job->rows.size(), 3u);
  EXPECT_EQ(read.job->rows[0][0], "00001");
}
