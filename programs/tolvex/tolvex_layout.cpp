/*
 * Lays a print job out as a ruled table and paints it, working in the printer's device pixels. The
 * page must be set up before PaintPrintJob, which reads the paint area and resolution from the
 * printer; PrintJobToPdf shows the order. Painting first settles the whole layout: column widths,
 * a smaller font if needed, a cap on the widest columns, then the row and page counts. Only then
 * does it draw, since each page shows the total number of pages.
 */
#include "programs/tolvex/tolvex_layout.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <vector>

#include "payroll/main/print/drawing.h"

namespace {

// The floor when the font is shrunk to fit; what is still too wide after that is settled by
// narrowing columns.
constexpr double kMinPoints = 5.0;

// One width for each title, padding included. The total is the sum as measured; capping the widths
// later does not change it.
struct Columns {
  std::vector<double> widths;  // device pixels
  double total = 0;
};

QString Text(std::string_view text1251) {
  return TextFromCp1251(text1251);
}

// The longest word of a title: a title wraps, a word does not.
double LongestWord(const QFontMetricsF& metrics, const QString& title) {
  // Stays 0 for an empty title, so such a column is as wide as its cells need.
  double widest = 0;
  for (const QString& word : title.split(' ', Qt::SkipEmptyParts))
    widest = std::max(widest, metrics.horizontalAdvance(word));
  return widest;
}

// The number of titles decides the number of columns, and every row must have at least that many
// cells, since row[c] is read unchecked. Titles are measured in bold and cells in the plain font,
// as they are drawn.
Columns MeasureColumns(const PrintJob& job, const QFont& font, const QFont& bold,
                       QPaintDevice* device, double padding) {
  // Metrics made for the device give widths in the printer's pixels and not the screen's.
  const QFontMetricsF metrics(font, device), boldMetrics(bold, device);
  Columns columns;
  for (std::size_t c = 0; c < job.titles.size(); ++c) {
    double width = LongestWord(boldMetrics, Text(job.titles[c]));
    for (const auto& row : job.rows)
      width = std::max(width, metrics.horizontalAdvance(Text(row[c])));
    // A third padding keeps a text that just fits from being wrapped
    // by rounding.
    columns.widths.push_back(width + 3 * padding);
    columns.total += width + 3 * padding;
  }
  return columns;
}

}  // namespace

// The matrix printer's face wins over any face the job names.
QFont PrintJobFont(const PrintJob& job) {
  QFont font(job.printer == PrintJobPrinter::Matrix ? QString("Liberation Mono")
             : job.fontFace.empty()                 ? QString("Liberation Sans")
                                                    : MapFontFace(job.fontFace));
  // A size of zero or less counts as not given.
  font.setPointSizeF(job.fontPoints > 0 ? job.fontPoints : 10);
  font.setBold(job.bold);
  font.setItalic(job.italic);
  return font;
}

void SetUpPrintJobPage(const PrintJob& job, QPrinter& printer) {
  QPageLayout layout = printer.pageLayout();
  layout.setUnits(QPageLayout::Millimeter);
  // A matrix job, or one without a usable page size, gets the A4 sheet.
  if (job.printer == PrintJobPrinter::Matrix || !job.pageGiven || job.pageWidth <= 0 ||
      job.pageHeight <= 0) {
    layout.setPageSize(QPageSize(QPageSize::A4), QMarginsF(10, 10, 10, 10));
  } else {
    // Portrait measures; the orientation turns the sheet.
    const double w = std::min(job.pageWidth, job.pageHeight);
    // A page given as 297 by 210 becomes 210 wide and 297 high here; job.landscape alone decides
    // how it lies.
    const double h = std::max(job.pageWidth, job.pageHeight);
    layout.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Millimeter), QMarginsF());
    // QPageLayout refuses margins below its minimum, so the minimum is zero before the job's own
    // are set.
    layout.setMinimumMargins(QMarginsF());
    // Each margin is held to a third of its portrait side: on a sheet 210 mm wide, left and right
    // are at most 70 mm each.
    const double l = std::min(job.left, w / 3), r = std::min(job.right, w / 3);
    const double t = std::min(job.top, h / 3), b = std::min(job.bottom, h / 3);
    layout.setMargins(QMarginsF(l, t, r, b));
  }
  layout.setOrientation(job.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  // pageLayout() gave a copy, so the changes count only once it is set back.
  printer.setPageLayout(layout);
}

void SetUpPrintJobPrinter(const PrintJob& job, QPrinter& printer) {
  printer.setOutputFormat(QPrinter::NativeFormat);
  if (job.printer == PrintJobPrinter::Named) {
    const QPrinterInfo named = QPrinterInfo::printerInfo(Text(job.printerName));
    // A name the system does not know gives a null info and falls through to the default printer.
    if (!named.isNull()) {
      printer.setPrinterName(named.printerName());
      return;
    }
  }
  const QPrinterInfo fallback = QPrinterInfo::defaultPrinter();
  // With no default printer either, the printer keeps the name it had.
  if (!fallback.isNull()) printer.setPrinterName(fallback.printerName());
}

int PaintPrintJob(const PrintJob& job, QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  // The painter's origin is the corner of the printable area, so the margins are already taken off
  // and the area starts at 0, 0.
  const QRectF area(0, 0, page.width(), page.height());
  const double dpi = printer.resolution();
  // At 600 dots per inch this is about 35 pixels.
  const double padding = dpi * 1.5 / 25.4;  // 1.5 mm

  // A font small enough for the columns to fit, within reason.
  QFont font = PrintJobFont(job);
  QFont bold = font;
  bold.setBold(true);
  Columns columns = MeasureColumns(job, font, bold, &printer, padding);
  if (columns.total > area.width() && !job.titles.empty()) {
    // With 10 points, a total of 1250 and an area of 1000 this gives 10 * 0.8 * 0.98 = 7.84
    // points. The padding does not shrink with the font, so the columns can still be too wide
    // afterwards, which the cap below deals with.
    const double points =
        std::max(kMinPoints, font.pointSizeF() * area.width() / columns.total * 0.98);
    font.setPointSizeF(points);
    bold.setPointSizeF(points);
    // Measured afresh, since text widths do not scale exactly with the point size.
    columns = MeasureColumns(job, font, bold, &printer, padding);
  }
  if (columns.total > area.width()) {
    // The widest columns give way: every column is held to one cap, the
    // largest with which they all fit.
    std::vector<double> sorted = columns.widths;
    std::sort(sorted.begin(), sorted.end());
    // Widths of 100, 400 and 500 in an area of 700: three columns of 100 fit, so the first keeps
    // its width and 600 is left for two. Two of 400 do not fit beside it, so the cap is 600 / 2 =
    // 300 and the widths become 100, 300 and 300. Sorting lets each step assume that all later
    // columns are at least as wide.
    double cap = area.width() / double(sorted.size()), before = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      const double rest = double(sorted.size() - i);
      if (before + sorted[i] * rest >= area.width()) {
        cap = (area.width() - before) / rest;
        break;
      }
      before += sorted[i];
    }
    for (double& w : columns.widths) w = std::min(w, cap);
  }

  const QFontMetricsF metrics(font, &printer);
  const double lineHeight = metrics.height() * 1.25;
  const auto lineCount = [](const std::string& text) {
    return double(std::count(text.begin(), text.end(), '\n') + 1);
  };
  // Half a line more than the header's text keeps it off the table.
  const double headerHeight = job.header.empty() ? 0 : lineHeight * (lineCount(job.header) + 0.5);
  // One line is kept even without a footer, for the page number.
  const double footerHeight = lineHeight * (job.footer.empty() ? 1 : lineCount(job.footer));
  const double footerTop = area.bottom() - footerHeight;
  // The titles' row: as high as its most wrapped title.
  double titlesHeight = lineHeight;
  {
    const QFontMetricsF boldMetrics(bold, &printer);
    for (std::size_t c = 0; c < job.titles.size(); ++c) {
      // Measured with the final widths and the same wrapping flags as the drawing, so that the row
      // is high enough for what is drawn.
      const QRectF box = boldMetrics.boundingRect(
          QRectF(0, 0, std::max(1.0, columns.widths[c] - 2 * padding), area.height()),
          Qt::TextWordWrap | Qt::TextWrapAnywhere, Text(job.titles[c]));
      // Adds the same spare space as an ordinary line has over its text.
      titlesHeight = std::max(titlesHeight, box.height() + lineHeight - metrics.height());
    }
  }
  const double rowsTop = headerHeight + titlesHeight;
  // At least one row, even when header and footer leave no room: the page count divides by this.
  const int rowsPerPage = std::max(1, int((footerTop - rowsTop) / lineHeight));
  // Rounded up: 25 rows at 10 a page give (25 + 9) / 10 = 3. A job without rows still gets one
  // page with its titles.
  const int pages =
      std::max(1, int((job.rows.size() + std::size_t(rowsPerPage) - 1) / std::size_t(rowsPerPage)));

  QPen thin(Qt::black);
  // Scaled with the resolution to look alike on every printer: 4 pixels at 600 dots per inch.
  thin.setWidthF(dpi / 150.0);
  // The text's box inside a cell, at least one pixel wide however narrow the column; the border is
  // drawn around the full width.
  const auto cellRect = [&](std::size_t c, double x, double y, double height) {
    return QRectF(x + padding, y, std::max(1.0, columns.widths[c] - 2 * padding), height);
  };
  for (int p = 0; p < pages; ++p) {
    // The first page is open once painting begins, so only later ones are asked for. A refusal
    // gives 0 for the whole job, though earlier pages were painted.
    if (p > 0 && !printer.newPage()) return 0;
    painter.setPen(thin);
    if (!job.header.empty()) {
      painter.setFont(bold);
      // Line by line; a part after a TAB goes to the right edge.
      double y = 0;
      for (const QString& line : Text(job.header).split('\n')) {
        const QRectF box(0, y, area.width(), lineHeight);
        const qsizetype tab = line.indexOf('\t');
        // Without a TAB the index is -1, and left(-1) gives the whole line.
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, line.left(tab));
        if (tab >= 0) painter.drawText(box, Qt::AlignRight | Qt::AlignTop, line.mid(tab + 1));
        y += lineHeight;
      }
    }
    // The titles.
    painter.setFont(bold);
    double x = 0;
    for (std::size_t c = 0; c < job.titles.size(); ++c) {
      painter.drawRect(QRectF(x, headerHeight, columns.widths[c], titlesHeight));
      painter.drawText(cellRect(c, x, headerHeight, titlesHeight),
                       Qt::AlignCenter | Qt::TextWordWrap | Qt::TextWrapAnywhere,
                       Text(job.titles[c]));
      x += columns.widths[c];
    }
    // The rows of the page.
    painter.setFont(font);
    // With 10 rows a page, the second page (p = 1) takes rows 10 to 19, or fewer if the job ends
    // sooner.
    const std::size_t first = std::size_t(p) * std::size_t(rowsPerPage);
    const std::size_t last = std::min(job.rows.size(), first + std::size_t(rowsPerPage));
    for (std::size_t r = first; r < last; ++r) {
      const double y = rowsTop + double(r - first) * lineHeight;
      x = 0;
      for (std::size_t c = 0; c < job.titles.size(); ++c) {
        // numberColumns may be shorter than the titles; columns beyond it are aligned as text.
        const bool number = c < job.numberColumns.size() && job.numberColumns[c];
        const QRectF box = cellRect(c, x, y, lineHeight);
        painter.drawRect(QRectF(x, y, columns.widths[c], lineHeight));
        // Cells do not wrap: a text too long for a capped column is cut and ends in an ellipsis.
        painter.drawText(box, (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                         metrics.elidedText(Text(job.rows[r][c]), Qt::ElideRight, box.width()));
        x += columns.widths[c];
      }
    }
    // The foot of the page.
    const QRectF foot(0, footerTop, area.width(), footerHeight);
    if (!job.footer.empty())
      painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom | Qt::TextExpandTabs,
                       Text(job.footer));
    painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom,
                     QString("%1 / %2").arg(p + 1).arg(pages));
  }
  // Ending the painter finishes the output, so PrintJobToPdf can look for the file after this
  // returns.
  painter.end();
  return pages;
}

QString PrintJobDocName(const PrintJob& job) {
  return Text(job.windowTitle).trimmed();
}

bool PrintJobToPdf(const PrintJob& job, const std::filesystem::path& pdf) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf.string()));
  printer.setDocName(PrintJobDocName(job));
  SetUpPrintJobPage(job, printer);
  return PaintPrintJob(job, printer) > 0 && std::filesystem::exists(pdf);
}
