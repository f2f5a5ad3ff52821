// The sample company's recapitulation by divisions printed to PDF, drawn on
// a screen page and written as text pages.
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "payroll/reports/report_table.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/muldiv.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"
#include "shared/records/codec.h"
#include "shared/records/division_fields.h"
#include "shared/records/staff_fields.h"
#include "testsupport/form_testing.h"
#include "testsupport/pdf_words.h"
#include "testsupport/temp_dir.h"

namespace {

// Table texts are in code page 1251 and the words read back from the PDF are UTF-8, so expected
// texts are brought to QString through UTF-8 before they are compared.
QString Utf8(std::string_view text1251) {
  return QString::fromStdString(cp1251::ToUtf8(text1251));
}

// The folder and the table are members, so each test gets a newly built company. SetUp goes from
// stored records to a table: divisions, the staff assigned to them, recalculation, rows, title,
// and last one enlarged amount.
class RecapPrintTest : public ::testing::Test, public WithQtApplication {
 protected:
  // Static because the initializer of folder calls it before the fixture's constructor has
  // finished and before SetUp runs.
  static SampleCompanyOptions Options() {
    SampleCompanyOptions options;
    options.employees = 12;
    options.month = 3;
    options.year = 2025;
    return options;
  }

  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    ResetReportSettings();
    // Two divisions: employees 1 and 2 in the office, 3 in the shop.
    std::vector<std::uint32_t> ids;
    for (const char* name : {"Офис", "Цех"}) {
      RecordBuffer record{};
      record[1] = MakeRecordKey();
      TableNewRecordHeader(kTableDivisions, record);
      SetFieldText(record, kDivisionFieldName, cp1251::FromUtf8(name), record.size());
      ASSERT_TRUE(TableWriteRecord(kTableDivisions, record));
      // The id is taken after the write, for the staff records below to refer to; ids[0] is the
      // office and ids[1] the shop.
      ids.push_back(GetRecordId(record));
    }
    for (std::uint32_t id = 1; id <= 3; ++id) {
      RecordBuffer record{};
      ASSERT_TRUE(TableReadRecord(kTableStaff, id, record));
      // Ids 1 and 2 take ids[0] and id 3 takes ids[1]; the other nine employees keep the division
      // they had.
      SetFieldInt(RecordSpan(record), kStaffFieldDivision, std::int32_t(ids[id == 3 ? 1 : 0]), 4,
                  record.size());
      ASSERT_TRUE(TableWriteRecord(kTableStaff, record));
    }
    // The recalculation comes after the division changes and before BuildRecap, so the
    // recapitulation is built over the changed staff.
    folder.RecalcAll();
    ASSERT_TRUE(table.BuildRecap(3, 0, 0, 3, 2025, false, {}));
    table.SetRecapTitle(3, 2025, false, false);
    // A company's monthly total wider than the standard amount columns.
    net = table.FindRow(kRecapItemSection, kRecapNet);
    ASSERT_GE(net, 0);
    // The amount is replaced in the built table alone, so no stored record has to add up to it;
    // its 11 characters are two more than those of 999999.99.
    table.SetAmount(net, 0, 12500000.00);
  }
  void TearDown() override { ResetReportSettings(); }

  SampleFolder folder{Options()};
  RecapTable table;
  int net = -1;
};

TEST_F(RecapPrintTest, PrintedToPdfInsideTheMargins) {
  TempDir dir;
  const auto pdfPath = dir / "recap.pdf";
  constexpr int kDpi = 300;
  constexpr int kMarginMm = 15;
  SetReportFont({"MS Sans Serif", 12, 0});
  SetReportTitleFont({"MS Sans Serif", 12, 1});
  int pages = 0;
  int tableWidth = 0;
  {
    // The painter is declared after the writer and so is destroyed first; the block ends both
    // before the file is read back.
    QPdfWriter pdf(QString::fromStdString(pdfPath.string()));
    pdf.setResolution(kDpi);
    pdf.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    QPainter dc(&pdf);
    // 254 tenths of a millimetre make an inch: 300 x 150 / 254 gives a margin of 177 pixels, about
    // 42.5 points in the PDF.
    const int margin = MulDiv(kDpi, kMarginMm * 10, 254);
    const int width = pdf.width(), height = pdf.height();
    RecapReport report(table);
    pages = report.LayoutRecapCanvas(dc, height - 2 * margin);
    tableWidth = report.ReportTableWidth();
    for (int page = 0; page < pages; ++page) {
      if (page > 0) pdf.newPage();
      report.DrawReportPage(dc, page, margin, margin, width - margin, height - margin);
    }
  }
  ASSERT_GE(pages, 2);
  const std::vector<PdfPage> printed = ReadPdfPages(pdfPath);
  ASSERT_EQ(int(printed.size()), pages) << "pdftotext gave no pages";

  const double margin = kMarginMm * 72.0 / 25.4;
  // Device pixels become points by 72 / 300, so a table 1200 pixels wide would end 288 points
  // right of the margin.
  const double tableRight = margin + tableWidth * 72.0 / kDpi;
  static const QRegularExpression amount(R"(^-?\d+\.\d\d$)");
  std::map<int, QStringList> pageText;
  for (int page = 0; page < pages; ++page) {
    const PdfPage& sheet = printed[std::size_t(page)];
    EXPECT_NEAR(sheet.width, 210 * 72.0 / 25.4, 1);
    EXPECT_NEAR(sheet.height, 148 * 72.0 / 25.4, 1);
    for (const PdfWord& w : sheet.words) {
      const QString text = QString::fromStdString(w.text);
      pageText[page] << text;
      EXPECT_GE(w.xMin, margin - 0.5) << w.text;
      EXPECT_LE(w.xMax, sheet.width - margin + 0.5) << w.text;
      EXPECT_GE(w.yMin, margin - 0.5) << w.text;
      EXPECT_LE(w.yMax, sheet.height - margin + 0.5) << w.text;
      if (amount.match(text).hasMatch()) {
        EXPECT_LE(w.xMax, tableRight) << w.text;  // inside the frame
      }
    }
  }
  // A page enters the map with its first word, so equal counts mean that no page came out empty.
  ASSERT_EQ(int(pageText.size()), pages);
  const QString first = pageText[0].join(' ');
  EXPECT_TRUE(first.contains(Utf8("Рекапитулация за Март 2025 г. (BGN)"_cp)))
      << first.toStdString();
  for (const char* label : {"Перо", "Всичко", "Офис", "Цех", "Други"})
    EXPECT_TRUE(first.contains(label)) << label;
  const QString all = [&] {
    QStringList text;
    for (const auto& [page, list] : pageText) text << list.join(' ');
    return text.join(' ');
  }();
  EXPECT_TRUE(all.contains(Utf8("Чиста сума"_cp)));
  EXPECT_TRUE(all.contains("12500000.00"));
  // simplified() collapses runs of blanks, since the words of the PDF are joined by single ones; a
  // wrapped label is still found when its words follow each other.
  for (int row = 0; row < table.RowCount(); ++row)  // every label of every row
    EXPECT_TRUE(all.contains(Utf8(table.RowLabel(row)).simplified())) << row;
  EXPECT_FALSE(pageText[0].contains(Utf8("стр"_cp)));
  for (int page = 1; page < pages; ++page) {
    const QStringList& list = pageText[page];
    ASSERT_GE(list.size(), 2);
    EXPECT_EQ(list[0], Utf8("стр"_cp)) << page;
    EXPECT_EQ(list[1], QString("%1.").arg(page + 1)) << page;
  }
}

TEST_F(RecapPrintTest, AScreenPageSavedAsAnImage) {
  QImage image(900, 700, QImage::Format_RGB32);
  image.fill(Qt::gray);
  {
    QPainter dc(&image);
    RecapReport report(table);
    ASSERT_GE(report.LayoutRecapCanvas(dc, 700 - 4), 1);
    report.DrawReportPage(dc, 0, 4, 4, 900, 700);
  }
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(899, 699), QColor(Qt::white));
  const auto folder = std::filesystem::path(PAYROLL_TEST_BUILD_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(image.save(QString::fromStdString((folder / "recap-screen-page.png").string())));
}

TEST_F(RecapPrintTest, TextPagesOfTheSameRecap) {
  RecapTextReport report(table);
  // Width 136, margins 2 and 0, 24 lines less one above and one below: 22 lines for the rows of
  // the first page.
  const TextPage page{136, 2, 0, 24, 1, 1};
  const int pages = report.PageCount(page);
  ASSERT_GE(pages, 2);
  for (bool convert : {false, true}) {
    // A folder of its own keeps the second pass from reading the pages of the first.
    TempDir dir;
    WriteFileText(dir / "lpt", "");
    MatrixPrinter printer;
    ASSERT_TRUE(printer.Open(dir / "lpt"));
    printer.SetLineWidth(page.width);
    for (int n = 0; n < pages; ++n) ASSERT_TRUE(report.WritePage(n, printer, page, convert));
    ASSERT_TRUE(printer.Close());
    std::string expectedTitle = "\r\n   " + std::string("Рекапитулация за Март 2025 г. (BGN)"_cp) +
                                "\r\n   " + table.RowLabel(1) + "\r\n";
    // The page number stands against the right edge: 130 blanks and its 6 characters fill the 136
    // columns.
    std::string page2 = std::string(136 - 6, ' ') + std::string("стр 2."_cp) + "\r\n";
    std::string netLine = "   " + std::string("Чиста сума"_cp);
    if (convert) {
      // The conversion works in place and keeps the length, so the comparison by size below holds
      // for both passes.
      ConvertToDosCyrillic(expectedTitle.data(), expectedTitle.size());
      ConvertToDosCyrillic(page2.data(), page2.size());
      ConvertToDosCyrillic(netLine.data(), netLine.size());
    }
    const std::string text = ReadFileText(dir / "lpt");
    EXPECT_EQ(text.substr(0, expectedTitle.size()), expectedTitle);
    EXPECT_NE(text.find(page2), std::string::npos);
    // The net amount line: the label, then 12500000.00 whole in its column.
    const std::size_t at = text.find(netLine);
    ASSERT_NE(at, std::string::npos);
    const std::string line = text.substr(at, text.find("\r\n", at) - at);
    // The blanks on both sides show that the amount neither lost digits nor touches its
    // neighbours.
    EXPECT_NE(line.find(" 12500000.00 "), std::string::npos) << line;
    // Every line within the printer's width.
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      EXPECT_LE(end - start, std::size_t(page.width));
  }
}

}  // namespace
