/*
 * Checks how a recapitulation is divided into pages, how wide its columns become and what is drawn
 * or printed, on tables built row by row. Most tests fill a RecapTable, put a report over it and
 * lay it out before asking for pages or widths. FakeMeasure replaces the device fonts with round
 * numbers, so the expected page breaks can be added up by hand. Text pages go through a
 * MatrixPrinter into a file that is read back, while drawing is checked by the pixels of an image.
 * The drawing settings are global, so the fixture resets them before and after each test.
 */
#include "payroll/reports/report_table.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "payroll/main/print/drawing.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"
#include "testsupport/form_testing.h"
#include "testsupport/temp_dir.h"

namespace {

// Every character 6 pixels wide, body lines 10 high, title lines 12; words
// wrapped by those widths.
class FakeMeasure : public ReportMeasure {
 public:
  int BodyHeight() override { return 10; }
  int TitleHeight() override { return 12; }
  int BodyTextWidth(std::string_view text) override { return 6 * int(text.size()); }
  // Greedy wrapping: a word joins the line if it fits after a 6-pixel blank, else it opens a new
  // one. At width 66 two words of ten characters need 60 + 6 + 60 = 126 pixels and so two lines.
  // Empty text counts as one line, and a word wider than the cell stays whole.
  int WrappedLines(int width, std::string_view text) override {
    int lines = 1, used = 0;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find(' ', start);
      if (end == std::string_view::npos) end = text.size();
      const int word = BodyTextWidth(text.substr(start, end - start));
      if (used > 0 && used + 6 + word > width) {
        ++lines;
        used = word;
      } else {
        used += (used > 0 ? 6 : 0) + word;
      }
      start = end + 1;
    }
    return lines;
  }
};

struct Row {
  std::uint8_t kind;
  std::int16_t section;
  std::string label;
  std::vector<double> amounts = {};
};

// 1251 text has one byte to a character, so the sizes and padding below can be counted in
// characters.
const std::string kTitle = "Рекапитулация за Март 2025 г. (BGN)"_cp;

// The first title belongs to the label column, the others to amounts. The device layouts checked
// below keep the 200 of the label but size the amount columns by their texts, 66 pixels at least
// with FakeMeasure.
std::vector<RecapColumn> Columns(std::vector<std::string> titles) {
  std::vector<RecapColumn> columns;
  for (std::size_t c = 0; c < titles.size(); ++c)
    columns.push_back({c == 0 ? 200 : 70, 0, std::uint8_t(c == 0 ? 0 : 1), 0, titles[c]});
  return columns;
}

// Replaces the table's rows, so one table serves several cases. A failed ASSERT returns from this
// function only, and the calling test goes on.
void Fill(RecapTable& table, const std::vector<Row>& rows, std::vector<RecapColumn> columns) {
  table.FreeRecapRows();
  // The label column holds no amount, hence 8 bytes for each column but the first: three columns
  // add 16. At least one column is needed, as size() - 1 would wrap round for none.
  ASSERT_TRUE(table.BeginRecapRows(kRecapRowHeaderSize + 8 * (columns.size() - 1)));
  for (const Row& row : rows) {
    ASSERT_TRUE(table.AppendRecapRow(row.kind, row.section, 0, 0, row.label));
    for (std::size_t s = 0; s < row.amounts.size(); ++s)
      table.SetAmount(table.RowCount() - 1, int(s), row.amounts[s]);
  }
  table.SetRecapColumns(std::move(columns));
}

// A framed table of the section with that many amount rows, after its title
// when it has one.
void AddTable(std::vector<Row>& rows, std::int16_t section, int amounts, bool titled) {
  // The table adds its amounts + 3 rows, and one more for a title; the page ranges expected below
  // are counted from that. Two amounts after the main title occupy rows 1 to 5.
  if (titled) rows.push_back({kRecapTitle, section, "Фонд"_cp});
  rows.push_back({kRecapTableStart, section, ""});
  rows.push_back({kRecapColumnTitles, section, ""});
  for (int i = 0; i < amounts; ++i) rows.push_back({kRecapAmounts, section, "Ред"_cp, {1.0, 1.0}});
  rows.push_back({kRecapTableEnd, section, ""});
}

class ReportTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetReportSettings(); }
  void TearDown() override { ResetReportSettings(); }
  RecapTable table;
};

TEST_F(ReportTableTest, PagesOverAFakeMeasure) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    int usable;
    std::vector<std::pair<int, int>> pages;
  };
  std::vector<Case> cases;
  {
    // The fund table (rows 6-12) does not fit after the payment items: it
    // starts the next page with its title.
    Case c{"fund table moves", {{kRecapTitle, 0, kTitle}}, 100, {{0, 6}, {6, 13}}};
    // Rows 0 to 5 take 12 + 10 + 10 + 20 + 10 = 62 of the 100 units. The fund table needs another
    // 82 with its blank line and title, so it moves whole.
    AddTable(c.rows, kRecapItemSection, 2, false);
    AddTable(c.rows, 11, 3, true);
    cases.push_back(c);
  }
  {
    // The fund table starts right after the page's first row: it is cut
    // where the page is full.
    Case c{"fund table right after the first row", {{kRecapTitle, 0, kTitle}}, 100, {}};
    AddTable(c.rows, 11, 20, true);
    c.pages = {{0, 8}, {8, 17}, {17, 25}};
    cases.push_back(c);
  }
  {
    // The payment items are cut wherever the page is full.
    Case c{"items cut", {{kRecapTitle, 0, kTitle}, {kRecapSubtitle, 0, "Отдел"_cp}}, 100, {}};
    AddTable(c.rows, kRecapItemSection, 20, false);
    c.pages = {{0, 9}, {9, 18}, {18, 25}};
    cases.push_back(c);
  }
  {
    Case c{"all on one page", {{kRecapTitle, 0, kTitle}}, 1000, {{0, 6}}};
    AddTable(c.rows, kRecapItemSection, 2, false);
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    Fill(table, c.rows, Columns({"Перо"_cp, "Всичко"_cp, "Офис"_cp}));
    RecapReport report(table);
    FakeMeasure measure;
    EXPECT_EQ(report.LayoutRecapCanvas(measure, c.usable), int(c.pages.size())) << c.what;
    for (std::size_t p = 0; p < c.pages.size(); ++p)
      EXPECT_EQ(report.CanvasPageRows(int(p), c.usable), c.pages[p]) << c.what << " page " << p;
  }
}

TEST_F(ReportTableTest, TextPagesMoveThePaymentItemsAndFundTablesFirst) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    int pageRows;
    std::vector<std::pair<int, int>> pages;
  };
  std::vector<Case> cases;
  {
    // The items (from row 2) move to page 2 and are cut there when it is full.
    Case c{"items move", {{kRecapTitle, 0, kTitle}, {kRecapSubtitle, 0, "Отдел"_cp}}, 10, {}};
    AddTable(c.rows, kRecapItemSection, 20, false);
    // The first page has room for 10 rows and later ones for 9, one line going to the page number:
    // rows 2 to 10, 11 to 19, then the last 5.
    c.pages = {{0, 2}, {2, 11}, {11, 20}, {20, 25}};
    cases.push_back(c);
  }
  {
    // Right after the page's first row the items stay and are cut.
    Case c{"items stay", {{kRecapTitle, 0, kTitle}}, 10, {}};
    AddTable(c.rows, kRecapItemSection, 10, false);
    c.pages = {{0, 10}, {10, 14}};
    cases.push_back(c);
  }
  {
    Case c{"fund table moves", {{kRecapTitle, 0, kTitle}}, 10, {}};
    AddTable(c.rows, kRecapItemSection, 2, false);
    AddTable(c.rows, 11, 3, true);
    c.pages = {{0, 6}, {6, 13}};
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    Fill(table, c.rows, Columns({"Перо"_cp, "Всичко"_cp}));
    RecapReport report(table);
    // Two header lines and one footer line are taken off the page, so adding 3 leaves exactly
    // pageRows lines.
    EXPECT_EQ(report.LayoutRecapColumns(c.pageRows + 3, 2, 1), int(c.pages.size())) << c.what;
    for (std::size_t p = 0; p < c.pages.size(); ++p)
      EXPECT_EQ(report.TextPageRows(int(p), c.pageRows), c.pages[p]) << c.what << " page " << p;
  }
}

TEST_F(ReportTableTest, ColumnTitlesTakeAtMostThreeLines) {
  struct Case {
    std::string title;
    int lines;
  };
  const Case cases[] = {
      {"Всичко"_cp, 1},
      {"aaaaaaaaaa bbbbbbbbbb", 2},
      {"aaaaaaaaaa bbbbbbbbbb cccccccccc", 3},
      {"aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee", 3},  // five lines take three
  };
  // Two words of ten characters cannot share a line, as they need 126 pixels and the amount column
  // has 66; the number of words is thus the number of lines before the limit of three.
  for (const Case& c : cases) {
    std::vector<Row> rows{{kRecapTitle, 0, kTitle}};
    AddTable(rows, kRecapItemSection, 1, false);
    Fill(table, rows, Columns({"Перо"_cp, c.title}));
    RecapReport report(table);
    FakeMeasure measure;
    report.LayoutRecapCanvas(measure, 1000);
    EXPECT_EQ(report.TitleLines(), c.lines) << c.title;
    // The column-title row is that many body lines high: 12 + 10 + lines x 10
    // + 10 + 10 fit a page of exactly that height.
    EXPECT_EQ(report.LayoutRecapCanvas(measure, 42 + 10 * c.lines), 1);
    EXPECT_EQ(report.LayoutRecapCanvas(measure, 41 + 10 * c.lines), 2);
  }
}

TEST_F(ReportTableTest, SettingsKeepTheirAcceptedRanges) {
  struct Case {
    int value;
    int frame;   // after SetReportFrameWidth from 2
    int blanks;  // after SetReportBlankLines from 2
  };
  // Both settings start from 2, so a 2 in the result means that the value was refused: 5 is
  // accepted for the blank lines but not for the frame.
  const Case cases[] = {{0, 2, 2},   {1, 1, 1},  {4, 4, 4}, {5, 2, 5},
                        {10, 2, 10}, {11, 2, 2}, {-1, 2, 2}};
  for (const Case& c : cases) {
    SetReportFrameWidth(2);
    SetReportBlankLines(2);
    SetReportFrameWidth(c.value);
    SetReportBlankLines(c.value);
    EXPECT_EQ(CurrentReportSettings().frameWidth, c.frame) << c.value;
    EXPECT_EQ(CurrentReportSettings().blankLines, c.blanks) << c.value;
  }
  SetReportFont({"Very long face name of more than thirty-one characters", 12, 2});
  EXPECT_EQ(CurrentReportSettings().body.face.size(), 31u);
  EXPECT_EQ(CurrentReportSettings().body.points, 12);
  SetReportTitleFont({"Arial", 9, 1});
  EXPECT_EQ(CurrentReportSettings().title.face, "Arial");

  // From the recapitulation's print layout; a frame width out of range stays.
  PayslipLayout layout;
  layout.mainFont.face.assign("Times New Roman");
  layout.mainFont.size = 11;
  layout.namesFont.face.assign("MS Sans Serif");
  layout.namesFont.size = 12;
  layout.namesFont.style = 3;
  layout.frameWidth = 9;
  layout.blankLines = 4;
  SetReportFrameWidth(2);
  SetReportSettings(layout);
  const ReportSettings& s = CurrentReportSettings();
  EXPECT_EQ(s.body.face, "Times New Roman");
  EXPECT_EQ(s.body.points, 11);
  EXPECT_EQ(s.body.style, 0);
  EXPECT_EQ(s.title.face, "MS Sans Serif");
  EXPECT_EQ(s.title.points, 12);
  EXPECT_EQ(s.title.style, 3);
  EXPECT_EQ(s.frameWidth, 2);
  EXPECT_EQ(s.blankLines, 4);
}

TEST_F(ReportTableTest, BlankLinesBeforeATitleCountOnTheDevice) {
  std::vector<Row> rows{{kRecapTitle, 0, kTitle}};
  AddTable(rows, kRecapItemSection, 1, false);
  AddTable(rows, 11, 1, true);
  Fill(table, rows, Columns({"Перо"_cp, "Всичко"_cp}));
  RecapReport report(table);
  FakeMeasure measure;
  // 12 + 40 + (blank lines x 10 + 12 + 40).
  for (int blanks : {1, 3}) {
    SetReportBlankLines(blanks);
    // The layout reads the settings anew, so the same report follows the change: one blank line
    // needs a height of 114, three need 134.
    EXPECT_EQ(report.LayoutRecapCanvas(measure, 104 + 10 * blanks), 1) << blanks;
    EXPECT_EQ(report.LayoutRecapCanvas(measure, 103 + 10 * blanks), 2) << blanks;
  }
}

TEST_F(ReportTableTest, SmallAmountsAndWideAmounts) {
  EXPECT_EQ(DeviceAmountText(0.004), "");
  EXPECT_EQ(DeviceAmountText(-0.004), "");
  EXPECT_EQ(DeviceAmountText(0.01), "0.01");
  EXPECT_EQ(DeviceAmountText(-12.5), "-12.50");

  // Amounts that fit keep the standard widths; a larger one widens every
  // amount column.
  struct Case {
    double amount;
    int canvas;  // fake pixels
    int text;    // characters
  };
  // A column has the characters of the longest amount and two more, but at least 11. 12500000.00
  // has 11 characters, which gives 13 in text and 13 x 6 = 78 pixels; the minus sign adds one
  // more.
  const Case cases[] = {
      {999999.99, 66, 11}, {0.004, 66, 11}, {12500000.00, 78, 13}, {-12500000.00, 84, 14}};
  for (const Case& c : cases) {
    std::vector<Row> rows{{kRecapTitle, 0, kTitle}};
    AddTable(rows, kRecapItemSection, 1, false);
    // Row 3 is the only amounts row, after the title, the frame line and the column titles. Just
    // its first amount is large, yet both amount columns must widen.
    rows[3].amounts = {c.amount, 1};
    Fill(table, rows, Columns({"Перо"_cp, "Всичко"_cp, "Офис"_cp}));
    RecapReport report(table);
    FakeMeasure measure;
    report.LayoutRecapCanvas(measure, 1000);
    EXPECT_EQ(report.CanvasWidths(), (std::vector<int>{200, c.canvas, c.canvas})) << c.amount;
    EXPECT_EQ(report.ReportTableWidth(), 1 + 200 + 1 + 2 * (c.canvas + 1)) << c.amount;
    report.LayoutRecapColumns(60, 0, 0);
    EXPECT_EQ(report.TextWidths(), (std::vector<int>{20, c.text, c.text})) << c.amount;
  }
}

// The text page, written through the matrix printer to a file.
std::string PrintedText(const RecapReport& report, int page, bool convert, int lineWidth = 80) {
  TempDir dir;
  WriteFileText(dir / "lpt", "");
  MatrixPrinter printer;
  EXPECT_TRUE(printer.Open(dir / "lpt"));
  printer.SetLineWidth(lineWidth);
  EXPECT_TRUE(report.PrintRecapTextPage(page, printer, lineWidth, 2, 0, 60, 1, 0, convert));
  EXPECT_TRUE(printer.Close());
  return ReadFileText(dir / "lpt");
}

TEST_F(ReportTableTest, TextPageLineByLine) {
  std::vector<Row> rows{{kRecapTitle, 0, kTitle},
                        {kRecapTableStart, 1, ""},
                        {kRecapColumnTitles, 1, ""},
                        {kRecapAmounts, 1, "Заплата"_cp, {1500, 1000}},
                        {kRecapRule, 1, ""},
                        {kRecapAmounts, 1, "Чиста сума"_cp, {12500000.00, 0.004}},
                        {kRecapAmounts, 1, "Нула"_cp, {0, -3.5}},
                        {kRecapTableEnd, 1, ""}};
  Fill(table, rows, Columns({"Перо"_cp, "Всичко"_cp, "Офис"_cp}));
  RecapReport report(table);
  ASSERT_EQ(report.LayoutRecapColumns(60, 1, 0), 1);
  // The rule is as wide as the columns together, 20 + 13 + 13 = 46; the 13 come from the 11
  // characters of 12500000.00.
  const std::string rule = "  " + std::string(46, '-') + "\r\n";
  const auto blanks = [](int n) { return std::string(std::size_t(n), ' '); };
  // Titles are centred: "Перо" follows the margin of 2 and (20 - 4) / 2 = 8 blanks. Amounts end
  // one blank before their column's edge: 1500.00 follows the 12 blanks left over in the label
  // column and 5 of its own, 17 in all. Unlike on a device, 0.004 prints as 0.00, while an exact
  // zero prints nothing.
  const std::string expected =
      "\r\n" + blanks(3) + kTitle + "\r\n" + rule + blanks(10) + std::string("Перо"_cp) +
      blanks(11) + std::string("Всичко"_cp) + blanks(8) + std::string("Офис"_cp) + "\r\n" +
      blanks(3) + std::string("Заплата"_cp) + blanks(17) + "1500.00" + blanks(6) + "1000.00\r\n" +
      rule + blanks(3) + std::string("Чиста сума"_cp) + blanks(10) + "12500000.00" + blanks(9) +
      "0.00\r\n" + blanks(3) + std::string("Нула"_cp) + blanks(35) + "-3.50\r\n" + rule;
  EXPECT_EQ(PrintedText(report, 0, false), expected);

  std::string dos = expected;
  // The whole text can be converted at once, rules included, because blanks, digits and dashes
  // come out unchanged.
  ConvertToDosCyrillic(dos.data(), dos.size());
  const std::string converted = PrintedText(report, 0, true);
  EXPECT_EQ(converted, dos);
  EXPECT_NE(converted.find("\x8F\xA5\xB0\xAE"), std::string::npos);  // "Перо"
  EXPECT_EQ(PrintedText(report, 1, false), "");                      // no such page

  // A narrow line narrows the label column down to 20 characters.
  Fill(table, {{kRecapAmounts, 1, std::string(30, 'x'), {1, 2}}},
       Columns({"Перо"_cp, "Всичко"_cp, "Офис"_cp}));
  // The report sees the refilled table through its reference, without a new layout. The amount
  // columns are back to 11, so 50 - 2 - 22 = 26 characters remain for the label: a blank and 25 of
  // its 30 letters.
  EXPECT_EQ(PrintedText(report, 0, false, 50),
            "\r\n   " + std::string(25, 'x') + blanks(6) + "1.00" + blanks(7) + "2.00\r\n");
}

TEST_F(ReportTableTest, LaterTextPagesBeginWithTheirNumber) {
  std::vector<Row> rows{{kRecapTitle, 0, kTitle}};
  AddTable(rows, kRecapItemSection, 60, false);
  Fill(table, rows, Columns({"Перо"_cp, "Всичко"_cp}));
  RecapTextReport report(table);
  const TextPage page{40, 2, 3, 30, 1, 1};
  // The table has 64 rows. Of 30 lines one is kept above and one below, and later pages give
  // another to their number: 28 + 27 + 9.
  EXPECT_EQ(report.PageCount(page), 3);  // 28 rows, then 27 a page
  TempDir dir;
  WriteFileText(dir / "lpt", "");
  MatrixPrinter printer;
  ASSERT_TRUE(printer.Open(dir / "lpt"));
  ASSERT_TRUE(report.WritePage(1, printer, page, false));
  ASSERT_TRUE(printer.Close());
  const std::string text = ReadFileText(dir / "lpt");
  // The right margin of 3 ends the line at column 37, so 31 blanks precede the 6 characters of the
  // number.
  EXPECT_EQ(text.substr(0, 2 + 37), "\r\n" + std::string(31, ' ') + std::string("стр 2."_cp));
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 1u + 1u + 27u);

  MatrixPrinter closed;
  EXPECT_FALSE(report.WritePage(0, closed, page, false));
  RecapTable empty;
  EXPECT_EQ(RecapTextReport(empty).PageCount(page), 0);
}

class ReportDrawingTest : public ReportTableTest, public WithQtApplication {};

TEST_F(ReportDrawingTest, CellsAndPagesOnAnImage) {
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::red);
  {
    QPainter dc(&image);
    RecapTable empty;
    RecapReport none(empty);
    // An empty table still clears the page to white, margins included; the red fill would show
    // through where nothing was painted. The painter ends with its block, before the pixels are
    // read.
    none.DrawReportPage(dc, 0, 10, 10, 400, 300);
  }
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(399, 299), QColor(Qt::white));

  // A cell of blanks and control characters is cleared.
  image.fill(Qt::red);
  {
    QPainter dc(&image);
    DrawCellText(dc, 10, 10, 50, 20, " \t\r ", kAlignLeft);
  }
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(59, 29), QColor(Qt::white));
  // The cell covers x 10 to 59 and y 10 to 29, so this point lies just beyond its corner and keeps
  // the red.
  EXPECT_EQ(image.pixelColor(60, 30), QColor(Qt::red));

  // A right-aligned amount leaves its cell's left part white and its frame
  // lines black.
  std::vector<Row> rows{{kRecapTitle, 0, kTitle}};
  AddTable(rows, kRecapItemSection, 1, false);
  Fill(table, rows, Columns({"Перо"_cp, "Всичко"_cp}));
  SetReportFrameWidth(3);
  RecapReport report(table);
  image.fill(Qt::red);
  {
    QPainter dc(&image);
    EXPECT_EQ(report.LayoutRecapCanvas(dc, 300), 1);
    report.DrawReportPage(dc, 0, 0, 0, 400, 300);
  }
  const int body = report.BodyHeight();
  // Above the amounts lie the title, the upper frame row of one body height and the column titles;
  // the + 1 below steps inside the amounts row.
  const int amountsY = report.TitleHeight() + body + report.TitleLines() * body;
  EXPECT_EQ(image.pixelColor(1, amountsY + 1), QColor(Qt::black));  // the left frame line
  EXPECT_EQ(image.pixelColor(report.ReportTableWidth() - 1, amountsY + 1), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(report.ReportTableWidth() + 5, amountsY + 1), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(399, 299), QColor(Qt::white));
}

}  // namespace
