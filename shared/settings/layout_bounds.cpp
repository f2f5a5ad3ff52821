#include "shared/settings/layout_bounds.h"

#include <algorithm>
#include <cmath>

#include "shared/settings/printer_settings.h"

namespace {

// Lines that must stay between the top and the bottom margin of a text page.
constexpr std::int32_t kMinMatrixLines = 2;
constexpr std::uint16_t kDefaultMainFontSize = 10;
constexpr std::uint16_t kDefaultNamesFontSize = 12;

std::int32_t AtLeastZero(std::int32_t value) {
  return std::max<std::int32_t>(value, 0);
}

bool ClampFont(LayoutFont& font, std::uint16_t defaultSize) {
  const LayoutFont before = font;
  if (font.size == 0) font.size = defaultSize;
  font.size = static_cast<std::uint16_t>(kLayoutFontSizeRange.Clamp(font.size));
  if (font.face.str().empty()) font.face.assign("Courier");
  return !(font == before);
}

}  // namespace

LayoutRange LayoutWidthRange(bool matrix) {
  if (matrix) return {kMinMatrixPageWidth, kMaxMatrixPageWidth};
  return {1, kMaxMatrixPageHeight};
}

LayoutRange LayoutHeightRange(bool matrix) {
  if (matrix) return {kMinMatrixLines, kMaxMatrixPageHeight};
  return {1, kMaxMatrixPageHeight};
}

LayoutRange LayoutLeftRange(std::int32_t width, bool matrix) {
  if (matrix) return {0, AtLeastZero(width - kMinMatrixPageWidth)};
  return {0, AtLeastZero(width) / 2};
}

LayoutRange LayoutTopRange(std::int32_t height, bool matrix) {
  if (matrix) return {0, AtLeastZero(height - kMinMatrixLines)};
  return {0, AtLeastZero(height) / 2};
}

LayoutRange LayoutRightRange(std::int32_t width, std::int32_t left, bool matrix) {
  if (matrix) return {0, AtLeastZero(width - kMinMatrixPageWidth - left)};
  return {0, AtLeastZero(width) / 2};
}

LayoutRange LayoutBottomRange(std::int32_t height, std::int32_t top, bool matrix) {
  if (matrix) return {0, AtLeastZero(height - kMinMatrixLines - top)};
  return {0, AtLeastZero(height) / 2};
}

bool ClampPayslipLayout(PayslipLayout& l, bool matrix) {
  const PayslipLayout before = l;
  if (!matrix) {
    // A system printer's page that was never measured is an A4 sheet.
    if (l.pageWidth <= 0) l.pageWidth = kA4WidthMm;
    if (l.pageHeight <= 0) l.pageHeight = kA4HeightMm;
  }
  l.pageWidth = LayoutWidthRange(matrix).Clamp(l.pageWidth);
  l.pageHeight = LayoutHeightRange(matrix).Clamp(l.pageHeight);
  l.leftMargin = LayoutLeftRange(l.pageWidth, matrix).Clamp(l.leftMargin);
  l.topMargin = LayoutTopRange(l.pageHeight, matrix).Clamp(l.topMargin);
  l.rightMargin = LayoutRightRange(l.pageWidth, l.leftMargin, matrix).Clamp(l.rightMargin);
  l.bottomMargin = LayoutBottomRange(l.pageHeight, l.topMargin, matrix).Clamp(l.bottomMargin);
  l.frameWidth = kFrameWidthRange.Clamp(l.frameWidth);
  l.blankLines = kBlankLinesRange.Clamp(l.blankLines);
  ClampFont(l.mainFont, kDefaultMainFontSize);
  ClampFont(l.namesFont, kDefaultNamesFontSize);
  return !(l == before);
}

PayslipLayout PrintedLayout(const PayslipLayout& stored, const PrinterSettings& printer) {
  PayslipLayout l = stored;
  const bool matrix = printer.target == kPrintToMatrixPrinter;
  if (!matrix) {
    l.pageWidth = std::int32_t(std::lround(printer.pageWidth / 100.0));
    l.pageHeight = std::int32_t(std::lround(printer.pageHeight / 100.0));
  }
  ClampPayslipLayout(l, matrix);
  return l;
}
