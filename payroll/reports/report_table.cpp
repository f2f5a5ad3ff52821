/*
 * Lays a recap table out in pages and puts them out in two ways: drawn with a QPainter, or as
 * lines of characters for a matrix printer. Either way measures column widths from the table's
 * texts, cuts the rows into pages and then renders the rows of one page. Pages are not stored:
 * CountPages and FindPage both walk from row 0 with the same page-end rule, so the count and the
 * rendered pages agree. The device side keeps widths, heights and title lines in members, so
 * LayoutRecapCanvas has to run again when the fonts change. Fonts, frame width and blank lines
 * come from one settings object shared by all reports.
 */
#include "payroll/reports/report_table.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "payroll/main/print/drawing.h"
#include "platform/codepage.h"
#include "platform/numtext.h"

namespace {

// Created on first use and kept for the whole process. CurrentReportSettings hands out a reference
// to it, so a holder sees later changes.
ReportSettings& Settings() {
  static ReportSettings settings;
  return settings;
}

// The face name is cut to 31 bytes on the copy; the caller's font stays as it was.
ReportFont Copied(const ReportFont& font) {
  ReportFont copy = font;
  if (copy.face.size() > 31) copy.face.resize(31);
  return copy;
}

// Selects a font of the settings for its lifetime.
class ScopedReportFont {
 public:
  // The painter's former state goes into saved_ and is given back by the destructor, so these
  // objects must nest and the painter must outlive them.
  ScopedReportFont(QPainter& dc, const ReportFont& font) : dc_(dc) {
    // The tables are drawn on an active painter: the font is always taken.
    (void)SelectNewFont(dc_, saved_, font.face, font.points, font.style);
  }
  ~ScopedReportFont() { RestoreFont(dc_, saved_); }
  ScopedReportFont(const ScopedReportFont&) = delete;
  ScopedReportFont& operator=(const ScopedReportFont&) = delete;

 private:
  QPainter& dc_;
  SelectedGdiObject saved_;
};

// The cast matters: Cyrillic letters in 1251 lie above 127 and are negative where char is signed,
// so without it they would compare below '!' and be trimmed away as blanks.
bool IsCut(char c) {
  return static_cast<unsigned char>(c) < '!';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsCut(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsCut(text.back())) text.remove_suffix(1);
  // The result is a view into the caller's text and lives no longer than that.
  return text;
}

// The amount as the matrix printer shows it: "%.2f" unless exactly 0.
std::string TextAmountText(double amount) {
  // An amount of 0.004 prints as "0.00" here, while DeviceAmountText leaves it empty.
  return amount != 0 ? StrPrintf("%.2f", amount) : std::string();
}

// The widest amount column of the matrix-printer layout (11 characters).
constexpr int kTextAmountWidth = 11;
// Both the least width of the label column and the limit down to which RecapTextPageLines narrows
// it.
constexpr int kTextLabelWidth = 20;
constexpr std::string_view kWidestPlainAmount = " 999999.99 ";

// Sizes of zero or less draw nothing, so callers can pass a remainder such as right - x even when
// the table reaches past the page.
void FillWhite(QPainter& dc, int x, int y, int width, int height) {
  if (width > 0 && height > 0) dc.fillRect(x, y, width, height, Qt::white);
}

void FrameLine(QPainter& dc, int x, int y, int width, int height) {
  if (width > 0 && height > 0) dc.fillRect(x, y, width, height, Qt::black);
}

// The rows [first, end) of page n, pageEnd(first, page) ending each page.
template <typename PageEnd>
std::pair<int, int> FindPage(int n, int count, PageEnd pageEnd) {
  // Where a page starts depends on where the one before it ended, so the pages are walked from the
  // first. A page past the last gives the empty range {count, count}.
  int first = 0;
  int end = 0;
  for (int page = 0; page <= n; ++page) {
    first = end;
    if (first >= count) return {count, count};
    end = pageEnd(first, page);
  }
  return {first, end};
}

template <typename PageEnd>
int CountPages(int count, PageEnd pageEnd) {
  int pages = 0;
  // pageEnd must return more than first for every page, or this loop never ends; the page-end
  // methods therefore always take at least one row. While it runs, pages is the index of the page
  // being cut.
  for (int first = 0; first < count; ++pages) first = pageEnd(first, pages);
  return pages;
}

std::string PageNumberText(int n) {
  // n counts from 0, so the second page, the first to carry a number, shows 2.
  return std::string("стр "_cp) + std::to_string(n + 1) + ".";
}

}  // namespace

// ---- settings --------------------------------------------------------------------------------

const ReportSettings& CurrentReportSettings() {
  return Settings();
}

void SetReportFont(const ReportFont& font) {
  Settings().body = Copied(font);
}

void SetReportTitleFont(const ReportFont& font) {
  Settings().title = Copied(font);
}

void SetReportFrameWidth(int width) {
  // A width outside 1 to 4 is ignored and the one set before stays; it is not clamped.
  if (width >= 1 && width <= 4) Settings().frameWidth = width;
}

void SetReportBlankLines(int lines) {
  if (lines >= 1 && lines <= 10) Settings().blankLines = lines;
}

// Each value passes through its own setter, so a layout with a frame width or blank line count out
// of range still sets its fonts and keeps the former value for the rest. The names font serves as
// the title font.
void SetReportSettings(const PayslipLayout& layout) {
  SetReportFont({layout.mainFont.face.str(), layout.mainFont.size, layout.mainFont.style});
  SetReportTitleFont({layout.namesFont.face.str(), layout.namesFont.size, layout.namesFont.style});
  SetReportFrameWidth(layout.frameWidth);
  SetReportBlankLines(layout.blankLines);
}

void ResetReportSettings() {
  Settings() = ReportSettings{};
}

// ---- measuring and cells -----------------------------------------------------------------------

int PainterMeasure::BodyHeight() {
  ScopedReportFont font(dc_, Settings().body);
  return LineHeight(dc_);
}

int PainterMeasure::TitleHeight() {
  ScopedReportFont font(dc_, Settings().title);
  return LineHeight(dc_);
}

int PainterMeasure::BodyTextWidth(std::string_view text) {
  ScopedReportFont font(dc_, Settings().body);
  return TextWidth(dc_, text);
}

int PainterMeasure::WrappedLines(int width, std::string_view text) {
  ScopedReportFont font(dc_, Settings().body);
  return CountWrappedLines(dc_, width, text);
}

std::string DeviceAmountText(double amount) {
  // The limit applies before rounding: 0.0099 stays empty although "%.2f" would make it 0.01.
  return std::fabs(amount) >= 0.01 ? StrPrintf("%.2f", amount) : std::string();
}

void DrawCellText(QPainter& dc, int x, int y, int width, int height, std::string_view text,
                  int alignment) {
  // Expects the font to be selected already, and paints the whole cell, white where there is no
  // text. With a cell of 100, a text of 40 and a blank of 5 the text starts at 5 when left
  // aligned, at 55 when right aligned and at 30 when centred.
  text = Trimmed(text);
  if (text.empty()) {
    FillWhite(dc, x, y, width, height);
    return;
  }
  const int textWidth = TextWidth(dc, text);
  const int blank = TextWidth(dc, " ");
  int offset = 0;
  if (alignment == kAlignLeft) {
    offset = blank;
  } else if (alignment == kAlignRight) {
    // A text that does not fit together with its blank starts at the left edge, so what is lost is
    // its end.
    offset = textWidth + blank < width ? width - textWidth - blank : 0;
  } else if (textWidth < width) {
    offset = (width - textWidth) / 2;
  }
  FillWhite(dc, x, y, offset, height);
  const int shown = std::min(textWidth, width - offset);
  FillWhite(dc, x + offset, y, std::max(shown, 0), height);
  dc.drawText(QRect(x + offset, y, std::max(width - offset, 0), height),
              Qt::AlignLeft | Qt::AlignTop, TextFromCp1251(text));
  FillWhite(dc, x + offset + shown, y, width - offset - shown, height);
}

// ---- device layout ----------------------------------------------------------------------------

RecapReport::RecapReport(const RecapTable& table) : table_(table) {}

int RecapReport::LayoutRecapCanvas(QPainter& dc, int usableHeight) {
  PainterMeasure measure(dc);
  return LayoutRecapCanvas(measure, usableHeight);
}

// Measures the table and returns its page count, at least 1, because an empty table still makes
// one blank page. The widths must be set before the titles are wrapped, and the heights before the
// pages are cut, as CanvasPageEnd reads them.
int RecapReport::LayoutRecapCanvas(ReportMeasure& measure, int usableHeight) {
  const auto& columns = table_.Columns();
  bodyHeight_ = measure.BodyHeight();

  // Every amount column as wide as the widest amount of the table, and at
  // least as wide as " 999999.99 ".
  int amountWidth = measure.BodyTextWidth(kWidestPlainAmount);
  int labelWidth = columns.empty() ? 0 : columns[0].canvasWidth;
  for (int row = 0; row < RowCount(); ++row) {
    if (table_.RowKind(row) != kRecapAmounts) continue;
    labelWidth = std::max(labelWidth, measure.BodyTextWidth(" " + table_.RowLabel(row) + " "));
    for (std::size_t c = 1; c < columns.size(); ++c) {
      // Column 0 is the label, so column c shows amount c - 1; this shift recurs wherever amounts
      // are read.
      const std::string amount = DeviceAmountText(table_.Amount(row, int(c) - 1));
      if (!amount.empty())
        amountWidth = std::max(amountWidth, measure.BodyTextWidth(" " + amount + " "));
    }
  }
  canvasWidths_.assign(columns.size(), amountWidth);
  if (!canvasWidths_.empty()) canvasWidths_[0] = labelWidth;

  titleHeight_ = measure.TitleHeight();
  titleLines_ = 1;
  for (std::size_t c = 0; c < columns.size(); ++c)
    titleLines_ = std::max(titleLines_, measure.WrappedLines(canvasWidths_[c], columns[c].title));
  // DrawReportRow draws titleLines_ lines of each title, so whatever would wrap onto a fourth line
  // is not shown.
  titleLines_ = std::min(titleLines_, 3);

  return std::max(CountPages(RowCount(),
                             [&](int first, int page) {
                               // Pages after the first give one body line to the page number.
                               // CanvasPageRows makes the same deduction; change both together, or
                               // the count no longer matches the pages drawn.
                               return CanvasPageEnd(
                                   first, page == 0 ? usableHeight : usableHeight - bodyHeight_);
                             }),
                  1);
}

int RecapReport::ReportTableWidth() const {
  const int frame = Settings().frameWidth;
  // One frame line precedes the first column and one follows each column: widths 100, 60 and 60
  // with a frame of 2 make 2 + 102 + 62 + 62 = 228.
  int width = frame;
  for (int w : canvasWidths_) width += w + frame;
  return width;
}

int RecapReport::CanvasRowHeight(int row) const {
  // These heights must equal what DrawReportRow returns for the same kind, otherwise pages are cut
  // at other places than the drawing reaches. The blank lines above a title are not included;
  // callers add them.
  switch (table_.RowKind(row)) {
    case kRecapTitle:
    case kRecapSubtitle:
      return titleHeight_;
    case kRecapColumnTitles:
      return titleLines_ * bodyHeight_;
    default:
      return bodyHeight_;
  }
}

// Walks up to the first row of the unbroken run with this row's section number, so only
// neighbouring sections need different numbers.
int RecapReport::SectionStart(int row) const {
  const std::int16_t section = table_.RowSection(row);
  while (row > 0 && table_.RowSection(row - 1) == section) --row;
  return row;
}

int RecapReport::CanvasPageEnd(int first, int available) const {
  const int count = RowCount();
  int sum = 0;
  int row = first;
  for (; row < count; ++row) {
    int height = CanvasRowHeight(row);
    // A title at the top of a page gets no blank lines above it, the same condition as in
    // DrawReportPage.
    if (table_.RowKind(row) == kRecapTitle && row != first)
      height += Settings().blankLines * bodyHeight_;
    // The first row is accepted whatever its height, so a page always holds a row and the paging
    // moves on.
    if (row != first && sum + height > available) break;
    sum += height;
  }
  if (row >= count) return count;
  // The item section may be split at any row; other sections are kept together where possible.
  if (table_.RowSection(row) == kRecapItemSection) return row;
  const int start = SectionStart(row);
  // The section that would be split moves to the next page if it starts at least two rows below
  // the page's first row. With first = 10 and row = 30, a section starting at 25 ends the page at
  // 25; one starting at 11, or on an earlier page, is split at 30.
  return start - 1 > first ? start : row;
}

std::pair<int, int> RecapReport::CanvasPageRows(int n, int usableHeight) const {
  return FindPage(n, RowCount(), [&](int first, int page) {
    return CanvasPageEnd(first, page == 0 ? usableHeight : usableHeight - bodyHeight_);
  });
}

// ---- device drawing ---------------------------------------------------------------------------

void RecapReport::DrawReportPage(QPainter& dc, int n, int left, int top, int right, int bottom) {
  if (RowCount() == 0) {
    FillWhite(dc, 0, 0, right, bottom);
    return;
  }
  // Lays out only when the widths do not match the columns, as before the first layout; otherwise
  // the widths and title lines of the last layout are used.
  if (canvasWidths_.size() != table_.Columns().size()) LayoutRecapCanvas(dc, bottom - top);
  {
    PainterMeasure measure(dc);
    // The line heights are taken from this painter on every call, so the page count from the
    // layout holds only if it was measured with the same metrics.
    bodyHeight_ = measure.BodyHeight();
    titleHeight_ = measure.TitleHeight();
  }
  const auto [first, end] = CanvasPageRows(n, bottom - top);
  // DrawReportRow reads the page's edges from these members, so they must be set before the first
  // row is drawn.
  pageLeft_ = left;
  pageRight_ = right;

  if (top > 0) FillWhite(dc, 0, 0, right, top);
  if (left > 0) FillWhite(dc, 0, 0, left, bottom);
  SavedColours colours;
  SetTextColours(dc, colours, Qt::black, Qt::white);

  int y = top;
  if (n > 0) {
    ScopedReportFont font(dc, Settings().body);
    FillWhite(dc, left, y, right - left, bodyHeight_);
    const std::string number = PageNumberText(n);
    const int width = TextWidth(dc, number);
    dc.drawText(QRect(right - width, y, width, bodyHeight_), Qt::AlignLeft | Qt::AlignTop,
                TextFromCp1251(number));
    y += bodyHeight_;
  }
  for (int row = first; row < end; ++row) {
    if (table_.RowKind(row) == kRecapTitle && row != first) {
      const int blank = Settings().blankLines * bodyHeight_;
      FillWhite(dc, left, y, right - left, blank);
      y += blank;
    }
    // Each row reports the height it used, and the next one starts right below it.
    y += DrawReportRow(dc, y, row);
  }
  FillWhite(dc, left, y, right - left, bottom - y);
  RestoreTextColours(dc, colours);
}

int RecapReport::DrawReportRow(QPainter& dc, int y, int row) {
  const int left = pageLeft_, right = pageRight_;
  const int frame = Settings().frameWidth;
  const int body = bodyHeight_;
  const int kind = table_.RowKind(row);
  const auto& columns = table_.Columns();

  if (kind == kRecapTitle || kind == kRecapSubtitle) {
    ScopedReportFont font(dc, Settings().title);
    DrawCellText(dc, left, y, right - left, titleHeight_, table_.RowLabel(row), kAlignLeft);
    return titleHeight_;
  }
  ScopedReportFont font(dc, Settings().body);
  if (kind == kRecapTableStart || kind == kRecapRule || kind == kRecapTableEnd) {
    FillWhite(dc, left, y, right - left, body);
    // Centres the rule in the row: a body height of 20 and a frame of 2 put it 9 pixels down,
    // covering pixels 9 and 10.
    const int lineY = y + (body - frame + 1) / 2;
    FrameLine(dc, left, lineY, ReportTableWidth(), frame);
    int top = y, bottomY = y + body;
    // The upright strokes begin at the line on the table's first row, end with it on the last and
    // run through on a rule, so they join those of the neighbouring rows without sticking out.
    if (kind == kRecapTableStart) top = lineY;
    if (kind == kRecapTableEnd) bottomY = lineY + frame;
    int x = left;
    FrameLine(dc, x, top, frame, bottomY - top);
    for (int width : canvasWidths_) {
      x += frame + width;
      FrameLine(dc, x, top, frame, bottomY - top);
    }
    return body;
  }
  if (kind == kRecapColumnTitles) {
    const int height = titleLines_ * body;
    int x = left;
    FrameLine(dc, x, y, frame, height);
    x += frame;
    for (std::size_t c = 0; c < canvasWidths_.size(); ++c) {
      const std::string& title = columns[c].title;
      std::size_t position = 0;
      for (int line = 0; line < titleLines_; ++line) {
        // Takes from the title what fits the column, starting where the previous line ended. Once
        // the title is used up the piece is empty and DrawCellText just whitens the line. The min
        // keeps substr from throwing when the position is past the end.
        const std::size_t end = FitTextLine(dc, canvasWidths_[c], position, title);
        DrawCellText(dc, x, y + line * body, canvasWidths_[c], body,
                     std::string_view(title).substr(std::min(position, title.size()),
                                                    end > position ? end - position : 0),
                     kAlignCentre);
        position = end;
      }
      x += canvasWidths_[c];
      FrameLine(dc, x, y, frame, height);
      x += frame;
    }
    FillWhite(dc, x, y, right - x, height);
    return height;
  }
  if (kind == kRecapAmounts) {
    int x = left;
    FrameLine(dc, x, y, frame, body);
    x += frame;
    for (std::size_t c = 0; c < canvasWidths_.size(); ++c) {
      const std::string text =
          c == 0 ? table_.RowLabel(row) : DeviceAmountText(table_.Amount(row, int(c) - 1));
      // Alignment follows the column's kind, not its index.
      DrawCellText(dc, x, y, canvasWidths_[c], body, text,
                   columns[c].kind == 0 ? kAlignLeft : kAlignRight);
      x += canvasWidths_[c];
      FrameLine(dc, x, y, frame, body);
      x += frame;
    }
    FillWhite(dc, x, y, right - x, body);
    return body;
  }
  // A kind not handled above is a blank line of body height, matching the default of
  // CanvasRowHeight.
  FillWhite(dc, left, y, right - left, body);
  return body;
}

// ---- matrix printer ---------------------------------------------------------------------------

std::vector<int> RecapReport::BaseTextWidths() const {
  const auto& columns = table_.Columns();
  int amountWidth = kTextAmountWidth;
  int labelWidth = kTextLabelWidth;
  for (int row = 0; row < RowCount(); ++row) {
    if (table_.RowKind(row) != kRecapAmounts) continue;
    // Widths count characters, one byte each in 1251, with a blank on either side. "999999.99"
    // needs 9 + 2 = 11, the minimum; "1234567.89" needs 12 and widens every amount column to 12.
    labelWidth = std::max(labelWidth, int(table_.RowLabel(row).size()) + 2);
    for (std::size_t c = 1; c < columns.size(); ++c)
      amountWidth =
          std::max(amountWidth, int(TextAmountText(table_.Amount(row, int(c) - 1)).size()) + 2);
  }
  std::vector<int> widths(columns.size(), amountWidth);
  if (!widths.empty()) widths[0] = labelWidth;
  return widths;
}

// Sums the widths stored by LayoutRecapColumns, which therefore has to run first.
int RecapReport::TotalTextWidth() const {
  int total = 0;
  for (int w : textWidths_) total += w;
  return total;
}

int RecapReport::TextPageEnd(int first, int rows) const {
  const int end = first + rows;
  if (end >= RowCount()) return RowCount();
  // Keeps sections together like CanvasPageEnd, but the item section gets no exception. With first
  // = 0 and rows = 50, a section running from row 45 past row 50 ends the page at 45.
  const int start = SectionStart(end);
  return start - 1 > first ? start : end;
}

std::pair<int, int> RecapReport::TextPageRows(int n, int firstPageRows) const {
  return FindPage(n, RowCount(), [&](int first, int page) {
    // At least one row per page, so the paging ends even when the margins take up all the lines.
    // LayoutRecapColumns uses the same rule and must stay in step.
    return TextPageEnd(first, std::max(page == 0 ? firstPageRows : firstPageRows - 1, 1));
  });
}

// Stores the widths for TotalTextWidth and returns the page count, which is 0 for an empty table,
// unlike the device layout.
int RecapReport::LayoutRecapColumns(int pageLines, int headerLines, int footerLines) {
  textWidths_ = BaseTextWidths();
  const int rows = pageLines - headerLines - footerLines;
  return CountPages(RowCount(), [&](int first, int page) {
    return TextPageEnd(first, std::max(page == 0 ? rows : rows - 1, 1));
  });
}

std::vector<RecapReport::TextLine> RecapReport::RecapTextPageLines(int n, int lineWidth, int left,
                                                                   int right, int pageLines,
                                                                   int topLines,
                                                                   int bottomLines) const {
  std::vector<TextLine> lines;
  if (RowCount() == 0) return lines;
  const auto [first, end] = TextPageRows(n, pageLines - topLines - bottomLines);
  if (first >= end) return lines;

  std::vector<int> widths = BaseTextWidths();
  int total = 0;
  for (int w : widths) total += w;
  // Only the label column gives way. On a line of 80 without margins, a label of 30 and five
  // amounts of 11 make 85, so the label shrinks to 25. At 20 it stops, even if the table is still
  // too wide.
  while (left + total + right > lineWidth && widths[0] > kTextLabelWidth) {
    --widths[0];
    --total;
  }
  const auto& columns = table_.Columns();

  for (int i = 0; i < topLines; ++i) lines.push_back({});
  if (n > 0) {
    const std::string number = PageNumberText(n);
    // Ends the number at the right margin: a line of 80, a margin of 2 and 6 characters give an
    // indent of 72.
    lines.push_back({std::max(lineWidth - right - int(number.size()), 0), number});
  }
  for (int row = first; row < end; ++row) {
    const int kind = table_.RowKind(row);
    if (kind == kRecapTitle && row != first)
      for (int i = 0; i < Settings().blankLines; ++i) lines.push_back({});
    TextLine line{left, {}};
    switch (kind) {
      case kRecapTitle:
      case kRecapSubtitle:
        line = {left + 1, table_.RowLabel(row)};
        break;
      case kRecapTableStart:
      case kRecapRule:
      case kRecapTableEnd:
        // The dashes span the widths after narrowing, so they match the cells. The false exempts
        // this line from conversion even when the caller asks for it.
        line = {left, std::string(std::size_t(total), '-'), false};
        break;
      case kRecapColumnTitles:
        for (std::size_t c = 0; c < widths.size(); ++c) {
          const std::size_t width = std::size_t(widths[c]);
          // Titles take one line here and are cut to the column. A title of 6 in a width of 11
          // gets 2 blanks before it and 3 after.
          const std::string title = columns[c].title.substr(0, width);
          std::string cell((width - title.size()) / 2, ' ');
          cell += title;
          cell.resize(width, ' ');
          line.text += cell;
        }
        break;
      case kRecapAmounts:
        for (std::size_t c = 0; c < widths.size(); ++c) {
          const std::size_t width = std::size_t(widths[c]);
          std::string cell;
          if (c == 0) {
            cell = " " + table_.RowLabel(row).substr(0, width - 1);
          } else {
            const std::string amount =
                TextAmountText(table_.Amount(row, int(c) - 1)).substr(0, width - 1);
            // Leaves one blank at the right, added by the resize below: "12.50" in a width of 11
            // is 5 blanks, the amount and a blank.
            cell = std::string(width - 1 - amount.size(), ' ') + amount;
          }
          cell.resize(width, ' ');
          line.text += cell;
        }
        break;
      default:
        break;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

bool RecapReport::PrintRecapTextPage(int n, MatrixPrinter& printer, int lineWidth, int left,
                                     int right, int pageLines, int topLines, int bottomLines,
                                     bool convert) const {
  if (!printer.IsOpen()) return false;
  // Stops at the first line that cannot be written, so false can mean a page printed in part. A
  // page without lines succeeds.
  for (const TextLine& line :
       RecapTextPageLines(n, lineWidth, left, right, pageLines, topLines, bottomLines))
    if (!WritePrinterLine(printer, line.indent, line.text, convert && line.convert)) return false;
  return true;
}

// Maps the page's height, top and bottom to the report's line counts. The call also renews the
// widths kept in the report, so it is more than a query.
int RecapTextReport::PageCount(const TextPage& page) const {
  return report_.LayoutRecapColumns(page.height, page.top, page.bottom);
}

bool RecapTextReport::WritePage(int index, MatrixPrinter& printer, const TextPage& page,
                                bool convert) const {
  return report_.PrintRecapTextPage(index, printer, page.width, page.left, page.right, page.height,
                                    page.top, page.bottom, convert);
}
