/*
 * Prints small jobs to PDF files in a temporary directory, reads the words back with their
 * positions in points and checks where they stand. The layout tests start from the job StaffJob
 * builds and change only what they are about. Text is written in Windows-1251 and turned into
 * UTF-8 before it is looked up on a page. One test only asks for the proposed document name, and
 * the last one starts the program itself and compares its exit code with the file it leaves.
 */
#include "programs/tolvex/tolvex_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "testsupport/child_process.h"
#include "testsupport/form_testing.h"
#include "testsupport/pdf_words.h"
#include "testsupport/temp_dir.h"

namespace {

class TolvexTest : public ::testing::Test, public WithQtApplication {
 protected:
  // Employees numbered from 1 with a name and a salary.
  static PrintJob StaffJob(int rows) {
    PrintJob job;
    job.windowTitle = "Заплати"_cp;
    job.header = "Служители"_cp;
    job.footer = "Край"_cp;
    job.pageGiven = true;
    job.pageWidth = 210;
    job.pageHeight = 297;
    job.left = job.top = job.right = job.bottom = 10;
    job.titles = {"No", "Име Фамилия"_cp, "Заплата"_cp};
    job.numberColumns = {false, false, true};
    // Name and salary follow from the number, so no two rows share a name: row 5 is Служител005
    // with 1035.05, row 150 is Служител150 with 2050.50.
    for (int n = 1; n <= rows; ++n)
      job.rows.push_back({std::to_string(n), "Служител"_cp.c_str() + StrPrintf("%03d", n),
                          StrPrintf("%d.%02d", 1000 + n * 7, n % 100)});
    return job;
  }
  static std::string Utf8(std::string_view text1251) { return cp1251::ToUtf8(text1251); }

  // GoogleTest builds a new fixture for each test, so no test sees the files of another.
  TempDir dir;
};

// Matches whole words only. The pointers lead into page.words, so the page must outlive them and
// keep its words unchanged.
std::vector<const PdfWord*> WordsOf(const PdfPage& page, std::string_view text) {
  std::vector<const PdfWord*> found;
  for (const PdfWord& w : page.words)
    if (w.text == text) found.push_back(&w);
  return found;
}

}  // namespace

TEST_F(TolvexTest, EveryRowIsPrintedWithTheTitlesOnEveryPage) {
  const PrintJob job = StaffJob(150);
  ASSERT_TRUE(PrintJobToPdf(job, dir / "staff.pdf"));
  const std::vector<PdfPage> pages = ReadPdfPages(dir / "staff.pdf");
  // On a single page the repeating of the titles would not be tested at all.
  ASSERT_GE(pages.size(), 2u);
  std::set<std::string> names;
  for (const PdfPage& page : pages) {
    EXPECT_NEAR(page.width, 595.3, 1.0);  // A4 portrait
    EXPECT_EQ(WordsOf(page, Utf8("Заплата"_cp)).size(), 1u);
    EXPECT_EQ(WordsOf(page, Utf8("Служители"_cp)).size(), 1u);
    EXPECT_EQ(WordsOf(page, Utf8("Край"_cp)).size(), 1u);
    // Salaries are right-aligned: they end where their column ends.
    std::vector<double> ends;
    for (const PdfWord& w : page.words) {
      // The header begins like the names of the staff, so it is left out; otherwise the set would
      // end with 151 entries.
      if (w.text.starts_with(Utf8("Служител"_cp)) && w.text != Utf8("Служители"_cp))
        names.insert(w.text);
      // A dot and a leading digit pick out the salaries, as the row numbers have no dot. The cast
      // keeps the bytes of Cyrillic letters from reaching isdigit as negative values, which is
      // undefined.
      if (w.text.find('.') != std::string::npos &&
          std::isdigit(static_cast<unsigned char>(w.text[0])))
        ends.push_back(w.xMax);
    }
    // For an empty vector minmax_element returns its end, which must not be dereferenced.
    ASSERT_FALSE(ends.empty());
    const auto [low, high] = std::minmax_element(ends.begin(), ends.end());
    EXPECT_LT(*high - *low, 1.0);
  }
  EXPECT_EQ(names.size(), 150u);
}

// A header of two lines (an employer, then the report and its month after
// a TAB) stands above the titles whole.
TEST_F(TolvexTest, AHeaderOfTwoLinesStandsAboveTheTitles) {
  PrintJob job = StaffJob(3);
  job.header = "Фирма\nВедомост\tМарт"_cp;
  ASSERT_TRUE(PrintJobToPdf(job, dir / "two.pdf"));
  const std::vector<PdfPage> pages = ReadPdfPages(dir / "two.pdf");
  ASSERT_EQ(pages.size(), 1u);
  const auto firm = WordsOf(pages[0], Utf8("Фирма"_cp));
  const auto sheet = WordsOf(pages[0], Utf8("Ведомост"_cp));
  const auto month = WordsOf(pages[0], Utf8("Март"_cp));
  const auto title = WordsOf(pages[0], Utf8("Заплата"_cp));
  // Each word must be found before its first match is used below.
  ASSERT_EQ(firm.size(), 1u);
  ASSERT_EQ(sheet.size(), 1u);
  ASSERT_EQ(month.size(), 1u);
  ASSERT_EQ(title.size(), 1u);
  // Positions grow downwards and to the right, so the upper line ends at a smaller y than the next
  // one begins.
  EXPECT_LT(firm[0]->yMax, sheet[0]->yMin);
  EXPECT_NEAR(month[0]->yMin, sheet[0]->yMin, 1.0);
  EXPECT_GT(month[0]->xMin, sheet[0]->xMax);
  EXPECT_LT(sheet[0]->yMax, title[0]->yMin);
}

TEST_F(TolvexTest, TheSheetFollowsTheJob) {
  // Sizes go in as millimetres and come out as points, 72 to the inch: 148 / 25.4 * 72 is 419.5.
  // The landscape case still gives 210 by 297, and the sheet comes out turned.
  struct Case {
    double width, height;
    bool landscape;
    double pdfWidth, pdfHeight;  // points
  } cases[] = {
      {210, 297, true, 841.9, 595.3},
      {148, 210, false, 419.5, 595.3},
      {0, 0, false, 595.3, 841.9},  // no page: A4
  };
  for (const Case& c : cases) {
    PrintJob job = StaffJob(3);
    job.pageWidth = c.width;
    job.pageHeight = c.height;
    job.landscape = c.landscape;
    ASSERT_TRUE(PrintJobToPdf(job, dir / "page.pdf"));
    const std::vector<PdfPage> pages = ReadPdfPages(dir / "page.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, c.pdfWidth, 1.0) << c.width;
    EXPECT_NEAR(pages[0].height, c.pdfHeight, 1.0) << c.width;
  }
}

TEST_F(TolvexTest, WideTablesAreKeptWithinThePage) {
  PrintJob job = StaffJob(5);
  // Titles, column kinds and the cells of each row grow together, to eleven, so that their counts
  // stay equal.
  for (int c = 0; c < 8; ++c) {
    job.titles.push_back("Колона"_cp.c_str() + std::to_string(c));
    job.numberColumns.push_back(false);
    for (auto& row : job.rows) row.push_back("Дълъг текст в клетката на колоната"_cp);
  }
  ASSERT_TRUE(PrintJobToPdf(job, dir / "wide.pdf"));
  const std::vector<PdfPage> pages = ReadPdfPages(dir / "wide.pdf");
  ASSERT_EQ(pages.size(), 1u);
  // The right margin of 10 mm is 28.3 points; 28.0 leaves a third of a point for rounding.
  for (const PdfWord& w : pages[0].words) EXPECT_LE(w.xMax, pages[0].width - 28.0) << w.text;
  EXPECT_EQ(WordsOf(pages[0], Utf8("Служител005"_cp)).size(), 1u);
}

TEST_F(TolvexTest, TheProposedPdfIsNamedAfterTheTitleWithoutBlanksAround) {
  // The blank inside a title stays, and a title of blanks alone gives an empty name. Expected
  // names are UTF-8, as toStdString returns them.
  const std::pair<std::string, std::string> cases[] = {
      {" ЗЕЛТО Заплати"_cp, "ЗЕЛТО Заплати"},
      {"  Фишове  "_cp, "Фишове"},
      {"Report", "Report"},
      {"   ", ""},
  };
  for (const auto& [title, name] : cases) {
    PrintJob job = StaffJob(1);
    job.windowTitle = title;
    EXPECT_EQ(PrintJobDocName(job).toStdString(), name) << title;
  }
}

TEST_F(TolvexTest, TheProgramPrintsAJobToPdfAndRefusesADamagedOne) {
  const std::string head =
      "WindowTitle: T\r\nPrinter: Default\r\nFont: Arial, 10 pt\r\n"
      "Page: Width 210.00, Height 297.00, Left 10.00, Top 10.00, Right 10.00, Bottom 10.00\r\n"
      "Orientation: Portrait\r\nPaperFeed: Auto\r\nCodeTable: Windows\r\n";
  // The refused jobs are a last row without its line end, a row of two cells under one title, and
  // a job that stops after its window title.
  struct Case {
    std::string job;
    int exitCode;
  } cases[] = {
      {head + "Header:\r\n\r\nFooter:\r\n\r\nTitles:\r\nName\tSum\r\nData:\r\nIvan\t12.50\r\n", 0},
      // Cut in the middle of a row.
      {head + "Titles:\r\nName\tSum\r\nData:\r\nIvan\t12", 2},
      {head + "Titles:\r\nName\r\nData:\r\nIvan\t12.50\r\n", 2},
      {"WindowTitle: T\r\n", 2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteWholeFile(dir / "Report.stf", c.job));
    // The first case leaves a PDF, which would make the later check for a missing file fail.
    std::filesystem::remove(dir / "out.pdf");
    ChildProcess tolvex(
        {TOLVEX_PROGRAM, (dir / "Report.stf").string(), "", "--pdf", (dir / "out.pdf").string()});
    ASSERT_TRUE(tolvex.started());
    // The program must have ended before the file is looked for, or the check would race with the
    // writing.
    EXPECT_EQ(tolvex.Wait(), c.exitCode) << c.job;
    EXPECT_EQ(std::filesystem::exists(dir / "out.pdf"), c.exitCode == 0) << c.job;
    if (c.exitCode != 0) continue;
    const std::vector<PdfPage> pages = ReadPdfPages(dir / "out.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(WordsOf(pages[0], "Ivan").size(), 1u);
    EXPECT_EQ(WordsOf(pages[0], "12.50").size(), 1u);
  }
}
