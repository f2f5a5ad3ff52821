#include "payroll/main/print/drawing.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "testsupport/temp_dir.h"

namespace {

// A white image at 96 dpi with a painter whose font is a fixed-pitch face,
// so that widths are whole multiples of one character.
class DrawingTest : public ::testing::Test {
 protected:
  DrawingTest() : image_(600, 400, QImage::Format_RGB32) {
    image_.fill(Qt::white);
    painter_.begin(&image_);
    EXPECT_TRUE(SelectNewFont(painter_, font_, "Courier New", 10, 0));
    h_ = LineHeight(painter_);
  }
  ~DrawingTest() override {
    RestoreFont(painter_, font_);
    painter_.end();
  }

  // The width of n characters of the fixed-pitch font.
  int W(int n) { return TextWidth(painter_, std::string(std::size_t(n), 'a')); }

  // Rows of the image in [top, bottom) that hold a pixel of the colour
  // within columns [left, right).
  bool HasColour(QRgb colour, int left, int top, int right, int bottom) const {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (image_.pixel(x, y) == colour) return true;
    return false;
  }
  bool AllColour(QRgb colour, int left, int top, int right, int bottom) const {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (image_.pixel(x, y) != colour) return false;
    return true;
  }
  // First and last column holding a dark pixel within the rows.
  std::pair<int, int> InkColumns(int top, int bottom) const {
    int first = image_.width(), last = -1;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < image_.width(); ++x)
        if (const QRgb p = image_.pixel(x, y); qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    return {first, last};
  }

  QImage image_;
  QPainter painter_;
  SelectedGdiObject font_;
  int h_ = 0;
};

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlue = qRgb(0, 0, 255);

TEST(PageMetrics, DevicePixelsBecomeHundredthsOfAMillimetre) {
  DeviceCaps caps;
  caps.logPixelsX = caps.logPixelsY = 600;
  caps.physicalWidth = 4960;  // A4 at 600 dpi
  caps.physicalHeight = 7016;
  caps.physicalOffsetX = 100;
  caps.physicalOffsetY = 120;
  caps.horzRes = 4760;
  caps.vertRes = 6896;
  const PageMetrics page = PageMetricsFromCaps(caps);
  EXPECT_EQ(page.leftOffset, 423);
  EXPECT_EQ(page.topOffset, 508);
  EXPECT_EQ(page.rightMargin, 423);  // 4960 - (100 + 4760) = 100 pixels
  EXPECT_EQ(page.bottomMargin, 0);   // 7016 - (120 + 6896) = 0
  EXPECT_EQ(page.physicalWidth, 20997);
  EXPECT_EQ(page.physicalHeight, 29701);

  caps.horzRes = 5000;  // a printable area past the sheet leaves no right margin
  EXPECT_EQ(PageMetricsFromCaps(caps).rightMargin, 0);
}

TEST(PageMetrics, AnEmptyOrUnknownPrinterIsAnA4SheetWithoutMargins) {
  const PageMetrics a4{21000, 29700, 0, 0, 0, 0};
  EXPECT_EQ(GetPrinterPageMetrics(""), a4);
  EXPECT_EQ(GetPrinterPageMetrics("no such printer here"), a4);
  EXPECT_EQ(SystemPrinters().Metrics(""), a4);
}

TEST(PageMetrics, APdfWritersCapsFollowItsPageLayout) {
  TempDir dir;
  QPdfWriter pdf(QString::fromStdString((dir / "caps.pdf").string()));
  pdf.setResolution(300);
  pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                QMarginsF(10, 20, 10, 20), QPageLayout::Millimeter));
  const DeviceCaps caps = GetDeviceCaps(pdf);
  EXPECT_EQ(caps.logPixelsX, 300);
  // The layout keeps its sizes in whole points, hence the tolerances.
  EXPECT_NEAR(caps.physicalWidth, 2480, 2);
  EXPECT_NEAR(caps.physicalHeight, 3508, 2);
  EXPECT_NEAR(caps.physicalOffsetX, 118, 2);
  EXPECT_NEAR(caps.physicalOffsetY, 236, 3);
  EXPECT_EQ(caps.horzRes, pdf.width());
  const PageMetrics page = PageMetricsFromCaps(caps);
  EXPECT_NEAR(page.physicalWidth, 21000, 20);
  EXPECT_NEAR(page.leftOffset, 1000, 20);
  EXPECT_NEAR(page.rightMargin, 1000, 20);
  EXPECT_NEAR(page.topOffset, 2000, 20);
  EXPECT_NEAR(page.bottomMargin, 2000, 20);
}

TEST(PageMetrics, APrintersCapsFollowItsPaperAndPage) {
  TempDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString((dir / "printer.pdf").string()));
  printer.setResolution(600);
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                    QMarginsF(5, 8, 6, 9), QPageLayout::Millimeter));
  const PageMetrics page = PageMetricsFromCaps(GetDeviceCaps(printer));
  EXPECT_NEAR(page.physicalWidth, 21000, 20);
  EXPECT_NEAR(page.physicalHeight, 29700, 20);
  EXPECT_NEAR(page.leftOffset, 500, 20);
  EXPECT_NEAR(page.topOffset, 800, 20);
  EXPECT_NEAR(page.rightMargin, 600, 20);
  EXPECT_NEAR(page.bottomMargin, 900, 20);

  printer.setFullPage(true);  // the whole sheet is printable
  const PageMetrics full = PageMetricsFromCaps(GetDeviceCaps(printer));
  EXPECT_EQ(full.leftOffset, 0);
  EXPECT_EQ(full.rightMargin, 0);
}

TEST(Fonts, SettingsFacesMapToInstalledMetricCompatibleFamilies) {
  const std::pair<std::string_view, const char*> cases[] = {
      {"MS Sans Serif", "Liberation Sans"},    {"arial", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"}, {"Courier", "Liberation Mono"},
      {"Courier New", "Liberation Mono"},      {"DejaVu Sans", "DejaVu Sans"},
  };
  for (const auto& [face, family] : cases) EXPECT_EQ(MapFontFace(face), QString(family)) << face;
}

TEST(Fonts, TheHeightIsThePointSizeAtTheDevicesResolution) {
  EXPECT_EQ(FontPixelHeight(10, 300), 42);  // 41.67 rounds up
  QImage image(10, 10, QImage::Format_RGB32);
  image.setDotsPerMeterX(11811);  // 300 dpi
  image.setDotsPerMeterY(11811);
  QPainter painter(&image);
  const QFont before = painter.font();
  SelectedGdiObject saved;
  ASSERT_TRUE(SelectNewFont(painter, saved, "Arial", 10, kStyleBold | kStyleItalic));
  EXPECT_EQ(painter.font().pixelSize(), 42);
  EXPECT_TRUE(painter.font().bold());
  EXPECT_TRUE(painter.font().italic());
  EXPECT_EQ(painter.font().family(), QString("Liberation Sans"));
  RestoreFont(painter, saved);
  EXPECT_EQ(painter.font(), before);
  EXPECT_FALSE(saved.created);
  RestoreFont(painter, saved);  // a second restore changes nothing
  EXPECT_EQ(painter.font(), before);
}

TEST(Fonts, RestoringAfterAFailedSelectionDoesNothing) {
  QPainter inactive;
  SelectedGdiObject saved;
  EXPECT_FALSE(SelectNewFont(inactive, saved, "Arial", 10, 0));
  EXPECT_FALSE(saved.created);
  RestoreFont(inactive, saved);
  EXPECT_FALSE(SelectNewPen(inactive, saved, 1, Qt::red));
  RestorePen(inactive, saved);
}

TEST_F(DrawingTest, PensAndTextColoursAreRestored) {
  const QPen pen = painter_.pen();
  SelectedGdiObject saved;
  ASSERT_TRUE(SelectNewPen(painter_, saved, 3, Qt::blue));
  EXPECT_EQ(painter_.pen().width(), 3);
  EXPECT_EQ(painter_.pen().color(), QColor(Qt::blue));
  RestorePen(painter_, saved);
  EXPECT_EQ(painter_.pen(), pen);

  SavedColours colours;
  SetTextColours(painter_, colours, Qt::black, Qt::yellow);
  EXPECT_EQ(painter_.pen().color(), QColor(Qt::black));
  EXPECT_EQ(painter_.background().color(), QColor(Qt::yellow));
  EXPECT_EQ(painter_.backgroundMode(), Qt::OpaqueMode);
  EXPECT_EQ(colours.text, pen.color());
  RestoreTextColours(painter_, colours);
  EXPECT_EQ(painter_.pen().color(), pen.color());
  EXPECT_EQ(painter_.backgroundMode(), Qt::TransparentMode);

  // An invalid saved colour is left alone.
  SetTextColours(painter_, colours, Qt::green, Qt::cyan);
  RestoreTextColours(painter_, SavedColours{QColor(), QColor(Qt::white), Qt::TransparentMode});
  EXPECT_EQ(painter_.pen().color(), QColor(Qt::green));
  EXPECT_EQ(painter_.background().color(), QColor(Qt::white));
}

TEST_F(DrawingTest, FillOutsideLeavesTheInnerRectangleAlone) {
  const QRect outer(10, 10, 100, 80), inner(30, 20, 40, 30);  // inner spans x 30-69, y 20-49
  FillOutside(painter_, QBrush(Qt::red), outer, inner);
  EXPECT_TRUE(AllColour(kWhite, 30, 20, 70, 50));
  EXPECT_TRUE(AllColour(kRed, 10, 10, 110, 20));     // above
  EXPECT_TRUE(AllColour(kRed, 10, 10, 30, 90));      // left
  EXPECT_TRUE(AllColour(kRed, 70, 10, 110, 90));     // right
  EXPECT_TRUE(AllColour(kRed, 10, 50, 110, 90));     // below
  EXPECT_TRUE(AllColour(kWhite, 110, 10, 112, 90));  // nothing past the outer edge
  EXPECT_TRUE(AllColour(kWhite, 10, 90, 110, 92));
}

TEST_F(DrawingTest, FitTextLineTakesWholeWords) {
  ASSERT_GT(W(1), 0);
  const std::string_view text = "aaaa bb cccccccccc d";
  //                             0    5  8          19
  EXPECT_EQ(FitTextLine(painter_, W(7), 0, text), 8u);   // "aaaa bb" and its blank
  EXPECT_EQ(FitTextLine(painter_, W(5), 0, text), 5u);   // only the first word fits
  EXPECT_EQ(FitTextLine(painter_, W(3), 8, text), 19u);  // a word wider than the line stands alone
  EXPECT_EQ(FitTextLine(painter_, W(100), 5, text), text.size());
  EXPECT_EQ(FitTextLine(painter_, 1, 20, text), text.size());
  EXPECT_EQ(FitTextLine(painter_, 1, 0, "    "), 4u);
  EXPECT_EQ(FitTextLine(painter_, W(2), 0, "  ab  cd"), 6u);  // leading blanks are skipped
  // Cyrillic bytes are letters, control bytes blanks.
  EXPECT_EQ(FitTextLine(painter_, W(3), 0, std::string("Ала\tбала"_cp)), 4u);
}

TEST_F(DrawingTest, CountWrappedLines) {
  const struct {
    std::string_view text;
    int chars;
    int lines;
  } cases[] = {
      {"", 10, 1},
      {"     ", 10, 1},
      {"aaa bbb ccc", 11, 1},
      {"aaa bbb ccc", 7, 2},
      {"aaa bbb ccc", 3, 3},
      {"aaaaaaaaaa b", 3, 2},
      {"aaa bbb ccc   ", 7, 2},  // trailing blanks make no line
  };
  for (const auto& k : cases)
    EXPECT_EQ(CountWrappedLines(painter_, W(k.chars), k.text), k.lines)
        << k.text << " / " << k.chars;
}

TEST_F(DrawingTest, DrawWrappedTextDrawsWholeLinesAndFillsTheRest) {
  // Three lines of text in a rectangle two and a half lines high.
  const QRect rect(20, 30, W(7), 2 * h_ + h_ / 2);
  painter_.setPen(Qt::black);
  DrawWrappedText(painter_, rect, 0, 0, QBrush(Qt::red), "  aaa bbb ccc ddd eee  ", kAlignLeft,
                  false, Qt::blue);
  const int bottom = rect.y() + rect.height();
  EXPECT_TRUE(HasColour(qRgb(0, 0, 0), rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + h_));
  EXPECT_TRUE(HasColour(qRgb(0, 0, 0), rect.x(), rect.y() + h_, rect.x() + rect.width(),
                        rect.y() + 2 * h_));
  EXPECT_TRUE(AllColour(kRed, rect.x(), rect.y() + 2 * h_, rect.x() + rect.width(), bottom));
  EXPECT_TRUE(AllColour(kWhite, rect.x(), bottom, rect.x() + rect.width(), bottom + 5));
  EXPECT_TRUE(
      AllColour(kWhite, rect.x() + rect.width(), rect.y(), rect.x() + rect.width() + 5, bottom));
}

TEST_F(DrawingTest, DrawWrappedTextHonoursTheTopOffsetIndentAndAlignment) {
  painter_.setPen(Qt::black);
  const QRect rect(100, 100, W(20), 2 * h_ + 10);
  const int right = rect.x() + rect.width();
  DrawWrappedText(painter_, rect, W(3), 10, QBrush(Qt::red), "abc", kAlignLeft, false, Qt::blue);
  EXPECT_TRUE(AllColour(kRed, rect.x(), rect.y(), right, rect.y() + 10));
  EXPECT_TRUE(AllColour(kRed, rect.x(), rect.y() + 10, rect.x() + W(3), rect.y() + 10 + h_));
  auto [first, last] = InkColumns(rect.y() + 10, rect.y() + 10 + h_);
  EXPECT_GE(first, rect.x() + W(3));
  EXPECT_LE(last, rect.x() + W(6));

  DrawWrappedText(painter_, rect, W(2), 0, QBrush(Qt::red), "abc", kAlignRight, false, Qt::blue);
  std::tie(first, last) = InkColumns(rect.y(), rect.y() + h_);
  EXPECT_GE(first, right - W(5));
  EXPECT_LT(last, right - W(2));
  EXPECT_TRUE(AllColour(kRed, right - W(2), rect.y(), right, rect.y() + h_));

  DrawWrappedText(painter_, rect, W(5), 0, QBrush(Qt::red), "abcd", kAlignCentre, false, Qt::blue);
  std::tie(first, last) = InkColumns(rect.y(), rect.y() + h_);
  EXPECT_GE(first, rect.x() + W(8));  // the indent plays no part
  EXPECT_LT(last, rect.x() + W(12));
}

TEST_F(DrawingTest, AnEmptyTextFillsTheRectangleWithoutBorder) {
  const QRect rect(10, 10, 50, 40);
  DrawWrappedText(painter_, rect, 0, 0, QBrush(Qt::red), " \t ", kAlignLeft, true, Qt::blue);
  EXPECT_TRUE(AllColour(kRed, 10, 10, 60, 50));

  DrawWrappedText(painter_, rect, 0, 0, QBrush(Qt::red), "x", kAlignLeft, true, Qt::blue);
  EXPECT_TRUE(AllColour(kBlue, 59, 10, 60, 50));  // the right edge, top to bottom
  EXPECT_TRUE(AllColour(kWhite, 60, 10, 61, 50));
  EXPECT_EQ(painter_.pen().color(), QColor(Qt::black));  // the border pen is gone again
}

TEST_F(DrawingTest, MaxWordWidth) {
  EXPECT_EQ(MaxWordWidth(nullptr, "abc"), 0);
  EXPECT_EQ(MaxWordWidth(&painter_, ""), 0);
  EXPECT_EQ(MaxWordWidth(&painter_, " ab abcd\ta "), TextWidth(painter_, "abcd"));
  EXPECT_EQ(MaxWordWidth(&painter_, "   "), 0);
}

}  // namespace
