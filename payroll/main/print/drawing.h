// Drawing helpers shared by every printed page: the page metrics of a
// printer, font and pen selection that restores what it replaced, text
// colours, filling round a rectangle, and word wrapping of Windows-1251 text
// to a pixel width.  The "device context" is a QPainter that is active on a
// printer, a PDF writer, an image or a widget; coordinates are the device's
// pixels with the origin at the corner of its printable area.  Rectangles
// are QRects whose right and bottom edges lie at x + width and y + height.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QRect>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/settings/printer_list.h"
#include "shared/ui/system_printers.h"

class QPaintDevice;
class QPainter;
class QPrinter;

// The installed family that stands in for a face of the settings: the sans
// faces become Liberation Sans, the serif ones Liberation Serif, the Courier
// faces Liberation Mono (all metric-compatible); any other face is asked for
// as it is.
QString MapFontFace(std::string_view face);

// The text of a Windows-1251 string for Qt.
QString TextFromCp1251(std::string_view text);

// A created font or pen together with what it replaced, so that both are
// restored together.  `created` is false after a failed selection.
struct SelectedGdiObject {
  bool created = false;
  QFont previousFont;
  QPen previousPen;
};

// Font style bits.
inline constexpr int kStyleBold = 1;
inline constexpr int kStyleItalic = 2;

// The character height in pixels of a font of that many points on a device
// of that many dots per inch (MulDiv(points, dpi, 72)).
int FontPixelHeight(int points, int dotsPerInch);

// Selects a font of the face (Windows-1251), size in points and style bits;
// false, and nothing selected, when the painter is not active.
[[nodiscard]] bool SelectNewFont(QPainter& dc, SelectedGdiObject& saved, std::string_view face,
                                 int points, int style);
void RestoreFont(QPainter& dc, SelectedGdiObject& saved);
// Selects a solid pen of the width in pixels and the colour.
[[nodiscard]] bool SelectNewPen(QPainter& dc, SelectedGdiObject& saved, int width,
                                const QColor& colour);
void RestorePen(QPainter& dc, SelectedGdiObject& saved);

// The text colour (the pen) and the background behind text; an invalid
// QColor stands for "no colour saved".
struct SavedColours {
  QColor text;
  QColor background;
  Qt::BGMode mode = Qt::TransparentMode;
};
// Sets both colours and draws text on an opaque background, returning what
// was there before.
void SetTextColours(QPainter& dc, SavedColours& saved, const QColor& text,
                    const QColor& background);
void RestoreTextColours(QPainter& dc, const SavedColours& saved);

// Fills the parts of the outer rectangle above, left of, right of and below
// the inner one.
void FillOutside(QPainter& dc, const QBrush& brush, const QRect& outer, const QRect& inner);

// Text width and line height in the painter's font.
int TextWidth(QPainter& dc, std::string_view text);
int LineHeight(QPainter& dc);

// The end of the next line of the text from `start` that fits the width: as
// many whole words as fit, or one word alone when it is wider.  The end may
// include the blanks after the line's last word.
std::size_t FitTextLine(QPainter& dc, int width, std::size_t start, std::string_view text);
// The number of lines the text needs at that width; 1 for an empty text.
int CountWrappedLines(QPainter& dc, int width, std::string_view text);

enum TextAlignment { kAlignLeft = 0, kAlignRight = 1, kAlignCentre = 2 };

// Draws the text word-wrapped inside the rectangle, whole lines only, the
// rest of the rectangle painted with the brush; the first line starts
// `topOffset` pixels down, left-aligned lines `indent` pixels in.  With
// `border` a 1-pixel line of the border colour marks the right edge.
void DrawWrappedText(QPainter& dc, const QRect& rect, int indent, int topOffset,
                     const QBrush& brush, std::string_view text, int alignment, bool border,
                     const QColor& borderColour);

// The width of the widest word; 0 without a painter or text.
int MaxWordWidth(QPainter* dc, std::string_view text);
