#include "shared/docs/print_job.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <filesystem>
#include <string>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "testsupport/failing_opens.h"
#include "testsupport/temp_dir.h"

namespace {

PrinterSettings Settings() {
  PrinterSettings s;
  SetDefaultPrinterSettings(s);
  return s;
}

// The header's line that begins with the key.
std::string HeaderLine(const PrinterSettings& s, std::string_view key) {
  const std::string text = PrintJobHeaderText("T", s);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    const std::string line = text.substr(start, end - start);
    if (line.starts_with(key)) return line;
    start = end + 2;
  }
  return "(none)";
}

}  // namespace

TEST(PrintJobHeader, PrinterLines) {
  struct Case {
    int target, kind, mode;
    const char* name;
    const char* line;
  } cases[] = {
      {2, 3, 2, "", "Printer: LPT1, EPSON1, Draft 12"},
      {2, 0, 3, "", "Printer: LPT1"},
      {2, 5, 0, "", "Printer: LPT1, FUJITSU"},
      {2, 1, 5, "", "Printer: LPT1, IBM1, Elite 12 (NLQ)"},
      {0, 3, 2, "Office", "Printer: Default"},
      {1, 0, 0, "Office", "Printer: Office"},
  };
  for (const Case& c : cases) {
    PrinterSettings s = Settings();
    s.target = c.target;
    s.matrixKind = c.kind;
    s.matrixMode = c.mode;
    s.printerName.assign(c.name);
    EXPECT_EQ(HeaderLine(s, "Printer:"), c.line) << c.target << " " << c.kind << " " << c.mode;
  }
}

TEST(PrintJobHeader, PageLinesInMillimetresOrCharacters) {
  PrinterSettings s = Settings();
  s.pageWidth = 21000;
  s.pageHeight = 29700;
  s.leftMargin = s.topMargin = s.rightMargin = s.bottomMargin = 1000;
  EXPECT_EQ(HeaderLine(s, "Page:"),
            "Page: Width 210.00, Height 297.00, Left 10.00, Top 10.00, Right 10.00, Bottom 10.00");
  s.leftMargin = 1505;
  EXPECT_EQ(HeaderLine(s, "Page:"),
            "Page: Width 210.00, Height 297.00, Left 15.05, Top 10.00, Right 10.00, Bottom 10.00");
  s.target = kPrintToMatrixPrinter;
  s.pageWidth = 80;
  s.pageHeight = 66;
  s.leftMargin = 2;
  s.topMargin = s.rightMargin = s.bottomMargin = 1;
  EXPECT_EQ(HeaderLine(s, "Page:"), "Page: Width 80, Height 66, Left 2, Top 1, Right 1, Bottom 1");
}

TEST(PrintJobHeader, FontLineOnlyWithAFace) {
  PrinterSettings s = Settings();
  s.fontFace.assign("Arial");
  s.fontSize = 100;
  s.fontStyle = kFontBold | kFontItalic;
  EXPECT_EQ(HeaderLine(s, "Font:"), "Font: Arial, 10 pt, Bold, Italic");
  s.fontStyle = kFontItalic;
  s.fontSize = 125;
  EXPECT_EQ(HeaderLine(s, "Font:"), "Font: Arial, 12 pt, Italic");
  s.fontFace.assign("");
  EXPECT_EQ(HeaderLine(s, "Font:"), "(none)");
}

TEST(PrintJobHeader, WholeHeaderInOrder) {
  PrinterSettings s = Settings();
  s.orientation = 1;
  s.manualFeed = 1;
  s.dosCodes = 1;
  s.pageWidth = 21000;
  s.pageHeight = 29700;
  s.leftMargin = s.topMargin = s.rightMargin = s.bottomMargin = 0;
  EXPECT_EQ(
      PrintJobHeaderText("Заплати"_cp, s),
      std::string("WindowTitle: Заплати\r\n"_cp) +
          "Printer: Default\r\n"
          "Font: MS Sans Serif, 10 pt\r\n"
          "Page: Width 210.00, Height 297.00, Left 0.00, Top 0.00, Right 0.00, Bottom 0.00\r\n"
          "Orientation: Landscape\r\nPaperFeed: Manual\r\nCodeTable: DOS\r\n");
}

TEST(PrintJobFile, ReadsBackWhatWasWritten) {
  TempDir dir;
  PrinterSettings s = Settings();
  s.target = kPrintToOtherPrinter;
  s.printerName.assign("Office, 2nd floor");
  PrintJobFile file = WritePrintJobHeader(dir / "Report.stf", "Заплати"_cp, s);
  file.Line("Header:");
  file.Line("Служители"_cp);
  file.Line("Footer:");
  file.Line("");
  file.Line("Titles:");
  file.Line("Име\tЗаплата"_cp);
  file.Line("Types:");
  file.Line("Text\tNumber");
  file.Line("Data:");
  file.Line("Иван\t1200.00"_cp);
  file.Line("Мария"_cp);
  ASSERT_TRUE(file.Close());

  const PrintJobReadResult read = ReadPrintJob(dir / "Report.stf");
  ASSERT_TRUE(read.job) << read.error;
  const PrintJob& job = *read.job;
  EXPECT_EQ(job.windowTitle, "Заплати"_cp.view());
  EXPECT_EQ(job.printer, PrintJobPrinter::Named);
  EXPECT_EQ(job.printerName, "Office, 2nd floor");
  EXPECT_EQ(job.fontFace, "MS Sans Serif");
  EXPECT_EQ(job.fontPoints, 10);
  EXPECT_TRUE(job.pageGiven);
  EXPECT_DOUBLE_EQ(job.pageWidth, 210.0);
  EXPECT_EQ(job.header, "Служители"_cp.view());
  EXPECT_EQ(job.footer, "");
  ASSERT_EQ(job.titles.size(), 2u);
  EXPECT_EQ(job.numberColumns, (std::vector<bool>{false, true}));
  ASSERT_EQ(job.rows.size(), 2u);
  EXPECT_EQ(job.rows[0][1], "1200.00");
  EXPECT_EQ(job.rows[1], (std::vector<std::string>{std::string("Мария"_cp), ""}));
}

TEST(PrintJobFile, AFailedWriteLeavesNoJob) {
  TempDir dir;
  const std::filesystem::path path = dir / "Report.stf";
  ASSERT_TRUE(WriteWholeFile(path, "an older job\r\n"));
  // The disk is full: the job cannot go in, and the older one must not be
  // printed in its place.
  {
    FailingOpens diskFull([](const std::filesystem::path& p, int) {
      return p.filename().string().starts_with(kTempFilePrefix) ? ENOSPC : 0;
    });
    PrintJobFile file = WritePrintJobHeader(path, "T", Settings());
    file.Line("Data:");
    EXPECT_FALSE(file.Close());
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(PrintJobFile("").Close());
}

TEST(PrintJobRead, DamagedJobsAreRefusedWithTheirLine) {
  const std::string head = "WindowTitle: T\r\nPrinter: Default\r\n";
  struct Case {
    std::string text;
    std::string error;  // the refusal, UTF-8 shown as 1251 below
  } cases[] = {
      {"", "файлът е празен"},
      {head + "Titles:\r\nA\r\nData:\r\nx", "файлът не е записан докрай"},
      {head + "Titles:\r\nA\r\n", "липсва разделът \"Data:\""},
      {head + "Data:\r\nx\r\n", "липсва разделът \"Titles:\""},
      {"Printer\r\nTitles:\r\nA\r\nData:\r\n", "ред 1: непознат ред в заглавната част"},
      {head + "Page: Width 210, Height x, Left 0, Top 0, Right 0, Bottom "
              "0\r\nTitles:\r\nA\r\nData:\r\n",
       "ред 3: непознат ред в заглавната част"},
      {head + "Orientation: Sideways\r\nTitles:\r\nA\r\nData:\r\n",
       "ред 3: непознат ред в заглавната част"},
      {head + "Titles:\r\nA\r\nSummary:\r\nx\r\nData:\r\n", "ред 5: непознат раздел"},
      {head + "Titles:\r\nA\r\nTitles:\r\nB\r\nData:\r\n", "ред 5: разделът се повтаря"},
      {head + "Titles:\r\nA\r\nTypes:\r\nMoney\r\nData:\r\n", "ред 6: непознат вид колона"},
      {head + "Titles:\r\nA\tB\r\nData:\r\n1\t2\r\n1\t2\t3\r\n",
       "ред 7: редът има повече клетки от заглавията на колоните"},
      {head + "Header:\r\n", "ред 3: разделът няма съдържание"},
  };
  for (const Case& c : cases) {
    const PrintJobReadResult read = ParsePrintJob(c.text);
    EXPECT_FALSE(read.job) << c.text;
    EXPECT_EQ(read.error, cp1251::FromUtf8(c.error)) << c.text;
  }
}

TEST(PrintJobRead, HeaderAndFooterTextsMayHoldLineBreaks) {
  const std::string head = "WindowTitle: T\r\nPrinter: Default\r\n";
  struct Case {
    std::string text;
    std::string header, footer;
  } cases[] = {
      {head + "Header:\r\nFirm\r\nSheet\tMarch\r\nTitles:\r\nA\r\nData:\r\n", "Firm\nSheet\tMarch",
       ""},
      {head + "Header:\r\nOne\r\nFooter:\r\nF1\r\nF2\r\nTitles:\r\nA\r\nData:\r\n", "One",
       "F1\nF2"},
      {head + "Footer:\r\n\r\nTitles:\r\nA\r\nData:\r\n", "", ""},
  };
  for (const Case& c : cases) {
    const PrintJobReadResult read = ParsePrintJob(c.text);
    ASSERT_TRUE(read.job) << read.error;
    EXPECT_EQ(read.job->header, c.header);
    EXPECT_EQ(read.job->footer, c.footer);
    EXPECT_EQ(read.job->titles, std::vector<std::string>{"A"});
  }
}

TEST(PrintJobRead, HeaderValuesAreRead) {
  const PrintJobReadResult read = ParsePrintJob(
      "Printer: LPT1, EPSON1, Draft 12\r\nFont: Courier New, 12 pt, Bold\r\n"
      "Page: Width 80, Height 66, Left 2, Top 1, Right 1, Bottom 1\r\n"
      "Orientation: Landscape\r\nCodeTable: DOS\r\nTitles:\r\nA\r\nData:\r\n");
  ASSERT_TRUE(read.job) << read.error;
  EXPECT_EQ(read.job->printer, PrintJobPrinter::Matrix);
  EXPECT_EQ(read.job->matrixKind, "EPSON1");
  EXPECT_EQ(read.job->matrixMode, "Draft 12");
  EXPECT_EQ(read.job->fontFace, "Courier New");
  EXPECT_EQ(read.job->fontPoints, 12);
  EXPECT_TRUE(read.job->bold);
  EXPECT_FALSE(read.job->italic);
  EXPECT_DOUBLE_EQ(read.job->left, 2.0);
  EXPECT_TRUE(read.job->landscape);
  EXPECT_TRUE(read.job->dosCodes);
  EXPECT_TRUE(read.job->rows.empty());
}

// The payments report writes an empty types section for most grids and an
// empty type before the first printed column: both read as text.
TEST(PrintJobRead, EmptyTypesAreText) {
  const std::string head = "WindowTitle: T\r\nPrinter: Default\r\n";
  struct Case {
    std::string text;
    std::vector<bool> numbers;
  } cases[] = {
      {head + "Titles:\r\nA\tB\tC\r\nTypes:\r\nData:\r\n1\t2\t3\r\n", {}},
      {head + "Titles:\r\nA\tB\tC\r\nTypes:\r\n\tText\tNumber\r\nData:\r\n1\t2\t3\r\n",
       {false, false, true}},
  };
  for (const Case& c : cases) {
    const PrintJobReadResult read = ParsePrintJob(c.text);
    ASSERT_TRUE(read.job) << read.error;
    EXPECT_EQ(read.job->numberColumns, c.numbers);
    EXPECT_EQ(read.job->rows.size(), 1u);
  }
}
