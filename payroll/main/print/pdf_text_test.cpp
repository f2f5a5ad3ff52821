// A page printed through the drawing helpers to PDF, read back with
// pdftotext: the wrapped Cyrillic text lies inside the margins, line by line.
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "payroll/main/print/drawing.h"
#include "platform/codepage.h"
#include "platform/muldiv.h"
#include "testsupport/temp_dir.h"

namespace {

struct PdfWord {
  double xMin, yMin, xMax, yMax;  // points from the sheet's top left corner
  QString text;
};

// The words of the PDF with their boxes; nothing when pdftotext fails.
std::vector<PdfWord> ReadWords(const std::filesystem::path& pdf,
                               const std::filesystem::path& html) {
  QProcess process;
  process.start("pdftotext", {"-bbox", QString::fromStdString(pdf.string()),
                              QString::fromStdString(html.string())});
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
  const QString page = QString::fromStdString(ReadFileText(html));
  static const QRegularExpression word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<PdfWord> words;
  for (auto it = word.globalMatch(page); it.hasNext();) {
    const auto m = it.next();
    words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                     m.captured(4).toDouble(), m.captured(5)});
  }
  return words;
}

double MillimetresToPoints(double mm) {
  return mm * 72.0 / 25.4;
}

TEST(PdfPage, WrappedCyrillicTextStaysInsideTheMargins) {
  TempDir dir;
  const auto pdfPath = dir / "page.pdf";
  const std::string text(
      "Настоящият фиш съдържа начисленията и удръжките на служителя за месеца, "
      "както и сумата за получаване след данъка по ЗОДФЛ и осигурителните вноски. "
      "Редовете се пренасят по цели думи, без да излизат извън полетата на листа, "
      "а последният ред се отпечатва само ако се побира изцяло в правоъгълника."_cp);
  constexpr int kDpi = 300;
  constexpr int kMarginMm = 25;

  int expectedLines = 0;
  int lineHeight = 0;
  {
    QPdfWriter pdf(QString::fromStdString(pdfPath.string()));
    pdf.setResolution(kDpi);
    pdf.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&pdf);
    const DeviceCaps caps = GetDeviceCaps(pdf);
    const int margin = MulDiv(kDpi, kMarginMm * 10, 254);
    const QRect area(margin, margin, caps.horzRes - 2 * margin, caps.vertRes - 2 * margin);
    SelectedGdiObject font;
    ASSERT_TRUE(SelectNewFont(painter, font, "Arial", 12, 0));
    expectedLines = CountWrappedLines(painter, area.width(), text);
    lineHeight = LineHeight(painter);
    DrawWrappedText(painter, area, 0, 0, QBrush(Qt::white), text, kAlignLeft, false, Qt::black);
    RestoreFont(painter, font);
  }
  ASSERT_GE(expectedLines, 3);

  const auto words = ReadWords(pdfPath, dir / "page.html");
  ASSERT_FALSE(words.empty()) << "pdftotext gave no words";

  // Every word of the text, in order, and nothing else.
  QStringList got;
  for (const auto& w : words) got << w.text;
  EXPECT_EQ(got.join(' '), QString::fromStdString(cp1251::ToUtf8(text)).simplified());

  // Inside the margins, with half a point for the rounding of the box.
  const double left = MillimetresToPoints(kMarginMm), right = MillimetresToPoints(210 - kMarginMm);
  const double top = MillimetresToPoints(kMarginMm), bottom = MillimetresToPoints(297 - kMarginMm);
  std::map<long, std::vector<const PdfWord*>> lines;  // by the line's top in tenths of a point
  for (const auto& w : words) {
    EXPECT_GE(w.xMin, left - 0.5) << w.text.toStdString();
    EXPECT_LE(w.xMax, right + 0.5) << w.text.toStdString();
    EXPECT_GE(w.yMin, top - 0.5) << w.text.toStdString();
    EXPECT_LE(w.yMax, bottom + 0.5) << w.text.toStdString();
    lines[std::lround(w.yMin * 10)].push_back(&w);
  }

  // As many lines as counted, one line height apart, each starting at the margin.
  ASSERT_EQ(static_cast<int>(lines.size()), expectedLines);
  const double step = lineHeight * 72.0 / kDpi;
  double previous = -1;
  for (const auto& [y, lineWords] : lines) {
    if (previous >= 0) {
      EXPECT_NEAR(y / 10.0 - previous, step, 0.6);
    }
    previous = y / 10.0;
    EXPECT_NEAR(lineWords.front()->xMin, left, 1.5);
  }
  // The lines are full: the first word of each next line would not have fitted.
  double widest = 0;
  for (const auto& [y, lineWords] : lines) widest = std::max(widest, lineWords.back()->xMax);
  EXPECT_GT(widest, right - MillimetresToPoints(40));
}

// A machine without printers still prints: to a PDF file, which is also its
// default printer.
TEST(PdfPage, ThePdfFilePrinterIsAlwaysOnOffer) {
  const PrinterList& printers = SystemPrinters();
  const auto names = printers.PrinterNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), kPdfFilePrinter);
  if (QPrinterInfo::defaultPrinterName().isEmpty())
    EXPECT_EQ(printers.DefaultPrinter(), kPdfFilePrinter);
  else
    EXPECT_NE(printers.DefaultPrinter(), kPdfFilePrinter);
  EXPECT_EQ(printers.Metrics(kPdfFilePrinter), (PageMetrics{21000, 29700, 0, 0, 0, 0}));

  TempDir dir;
  const auto pdfPath = dir / "printed.pdf";
  {
    QPrinter printer(QPrinter::HighResolution);
    SetPrinterTarget(printer, kPdfFilePrinter, QString::fromStdString(pdfPath.string()));
    QPainter painter(&printer);
    ASSERT_TRUE(painter.isActive());
    SelectedGdiObject font;
    ASSERT_TRUE(SelectNewFont(painter, font, "Arial", 12, 0));
    painter.drawText(QPoint(100, 400), TextFromCp1251("Фиш за заплата"_cp));
    RestoreFont(painter, font);
  }
  const auto words = ReadWords(pdfPath, dir / "printed.html");
  QStringList got;
  for (const auto& w : words) got << w.text;
  EXPECT_EQ(got.join(' '), QString::fromUtf8("Фиш за заплата"));
}

}  // namespace
