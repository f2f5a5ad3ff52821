#include "payroll/main/print/drawing.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <array>

#include "platform/codepage.h"
#include "platform/muldiv.h"

namespace {

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// GDI rectangle edges of a QRect: right and bottom are exclusive.
int RightOf(const QRect& r) {
  return r.x() + r.width();
}
int BottomOf(const QRect& r) {
  return r.y() + r.height();
}

void FillLTRB(QPainter& dc, const QBrush& brush, int left, int top, int right, int bottom) {
  if (right > left && bottom > top)
    dc.fillRect(QRect(left, top, right - left, bottom - top), brush);
}

}  // namespace

QString TextFromCp1251(std::string_view text) {
  return QString::fromStdString(cp1251::ToUtf8(text));
}

QString MapFontFace(std::string_view face) {
  struct Substitute {
    std::string_view face;
    const char* family;
  };
  static constexpr std::array<Substitute, 12> kSubstitutes = {{
      {"MS Sans Serif", "Liberation Sans"},
      {"Microsoft Sans Serif", "Liberation Sans"},
      {"Arial", "Liberation Sans"},
      {"Helvetica", "Liberation Sans"},
      {"Tahoma", "Liberation Sans"},
      {"Verdana", "Liberation Sans"},
      {"Arial Narrow", "Liberation Sans Narrow"},
      {"Times New Roman", "Liberation Serif"},
      {"Times", "Liberation Serif"},
      {"MS Serif", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
      {"Courier", "Liberation Mono"},
  }};
  for (const auto& s : kSubstitutes)
    if (EqualNoCase(face, s.face)) return QString::fromLatin1(s.family);
  return TextFromCp1251(face);
}

int FontPixelHeight(int points, int dotsPerInch) {
  return MulDiv(points, dotsPerInch, 72);
}

bool SelectNewFont(QPainter& dc, SelectedGdiObject& saved, std::string_view face, int points,
                   int style) {
  saved = SelectedGdiObject{};
  if (!dc.isActive()) return false;
  QFont font(MapFontFace(face));
  int pixels = FontPixelHeight(points, dc.device()->logicalDpiY());
  if (pixels <= 0)
    pixels = FontPixelHeight(10, dc.device()->logicalDpiY());  // the device's usual size
  font.setPixelSize(std::max(pixels, 1));
  font.setBold((style & kStyleBold) != 0);
  font.setItalic((style & kStyleItalic) != 0);
  saved.previousFont = dc.font();
  saved.created = true;
  dc.setFont(font);
  return true;
}

void RestoreFont(QPainter& dc, SelectedGdiObject& saved) {
  if (!saved.created) return;
  if (dc.isActive()) dc.setFont(saved.previousFont);
  saved.created = false;
}

bool SelectNewPen(QPainter& dc, SelectedGdiObject& saved, int width, const QColor& colour) {
  saved = SelectedGdiObject{};
  if (!dc.isActive()) return false;
  saved.previousPen = dc.pen();
  saved.created = true;
  QPen pen(colour);
  pen.setStyle(Qt::SolidLine);
  pen.setWidth(std::max(width, 0));
  pen.setCapStyle(Qt::FlatCap);
  dc.setPen(pen);
  return true;
}

void RestorePen(QPainter& dc, SelectedGdiObject& saved) {
  if (!saved.created) return;
  if (dc.isActive()) dc.setPen(saved.previousPen);
  saved.created = false;
}

void SetTextColours(QPainter& dc, SavedColours& saved, const QColor& text,
                    const QColor& background) {
  saved.text = dc.pen().color();
  saved.background = dc.background().color();
  saved.mode = dc.backgroundMode();
  QPen pen = dc.pen();
  pen.setColor(text);
  dc.setPen(pen);
  dc.setBackground(QBrush(background));
  dc.setBackgroundMode(Qt::OpaqueMode);
}

void RestoreTextColours(QPainter& dc, const SavedColours& saved) {
  if (saved.text.isValid()) {
    QPen pen = dc.pen();
    pen.setColor(saved.text);
    dc.setPen(pen);
  }
  if (saved.background.isValid()) dc.setBackground(QBrush(saved.background));
  dc.setBackgroundMode(saved.mode);
}

void FillOutside(QPainter& dc, const QBrush& brush, const QRect& outer, const QRect& inner) {
  const int left = outer.x(), top = outer.y(), right = RightOf(outer), bottom = BottomOf(outer);
  if (top < inner.y()) FillLTRB(dc, brush, left, top, right, inner.y());
  if (left < inner.x()) FillLTRB(dc, brush, left, top, inner.x(), bottom);
  if (RightOf(inner) < right) FillLTRB(dc, brush, RightOf(inner), top, right, bottom);
  if (BottomOf(inner) < bottom) FillLTRB(dc, brush, left, BottomOf(inner), right, bottom);
}

int TextWidth(QPainter& dc, std::string_view text) {
  return dc.fontMetrics().horizontalAdvance(TextFromCp1251(text));
}

int LineHeight(QPainter& dc) {
  return dc.fontMetrics().height();
}

std::size_t FitTextLine(QPainter& dc, int width, std::size_t start, std::string_view text) {
  const std::size_t length = text.size();
  if (start >= length) return length;
  while (start < length && IsBlank(text[start])) ++start;
  if (start == length) return length;
  std::size_t candidate = length;
  for (;;) {
    std::size_t end = candidate;
    while (end > start && IsBlank(text[end - 1])) --end;
    if (TextWidth(dc, text.substr(start, end - start)) <= width) return candidate;
    std::size_t lastWord = end;
    while (lastWord > start && !IsBlank(text[lastWord - 1])) --lastWord;
    if (lastWord <= start) return candidate;  // one word alone, however wide
    candidate = lastWord;
  }
}

int CountWrappedLines(QPainter& dc, int width, std::string_view text) {
  int lines = 1;
  std::size_t position = 0;
  while (position < text.size()) {
    position = FitTextLine(dc, width, position, text);
    if (position < text.size()) ++lines;
  }
  return lines;
}

void DrawWrappedText(QPainter& dc, const QRect& rect, int indent, int topOffset,
                     const QBrush& brush, std::string_view text, int alignment, bool border,
                     const QColor& borderColour) {
  const int left = rect.x(), top = rect.y(), right = RightOf(rect), bottom = BottomOf(rect);
  std::size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  text = text.substr(first, last - first);
  if (text.empty()) {
    FillLTRB(dc, brush, left, top, right, bottom);
    return;
  }

  int y = top;
  if (topOffset > 0) {
    y = top + topOffset;
    FillLTRB(dc, brush, left, top, right, y);
  }
  const int lineWidth = rect.width();
  const QFontMetrics metrics = dc.fontMetrics();
  std::size_t position = 0;
  for (;;) {
    const std::size_t end = FitTextLine(dc, lineWidth - indent, position, text);
    std::size_t lineEnd = end;
    while (lineEnd > position && IsBlank(text[lineEnd - 1])) --lineEnd;
    if (lineEnd <= position) break;
    const QString line = TextFromCp1251(text.substr(position, lineEnd - position));
    const int cx = metrics.horizontalAdvance(line);
    const int cy = metrics.height();
    if (y + cy > bottom) break;  // a line is drawn whole or not at all

    int offset = indent;
    if (alignment == kAlignRight)
      offset = indent + cx < lineWidth ? lineWidth - cx - indent : 0;
    else if (alignment == kAlignCentre)
      offset = cx < lineWidth ? (lineWidth - cx) / 2 : 0;
    if (offset > 0) FillLTRB(dc, brush, left, y, left + offset, y + cy);
    dc.drawText(QPoint(left + offset, y + metrics.ascent()), line);
    if (left + offset + cx < right) FillLTRB(dc, brush, left + offset + cx, y, right, y + cy);

    y += cy;
    position = end;
    while (position < text.size() && IsBlank(text[position])) ++position;
  }
  if (y < bottom) FillLTRB(dc, brush, left, y, right, bottom);

  if (border) {
    SelectedGdiObject pen;
    (void)SelectNewPen(dc, pen, 1, borderColour);    // the painter draws the cell: it is active
    dc.drawLine(right - 1, top, right - 1, bottom);  // the end point stays out, as on every line
    RestorePen(dc, pen);
  }
}

int MaxWordWidth(QPainter* dc, std::string_view text) {
  if (dc == nullptr || text.empty()) return 0;
  int widest = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) widest = std::max(widest, TextWidth(*dc, text.substr(start, i - start)));
  }
  return widest;
}
