// The bounds of the values of a payslip or recapitulation print layout, as
// the print-configuration dialog accepts them and as a layout read from
// Salaries.cfg is held to before anything is printed with it.
//
// The units follow the printer: on the matrix printer the margins and the
// page are characters and lines of its text page; on a system printer the
// margins and the page are millimetres.  A margin must leave room for text:
// on the matrix printer at least 20 characters a line and two lines between
// the margins (as the printer settings' text page); on a system printer at
// least half the sheet.
#pragma once

#include <cstdint>

#include "shared/settings/settings.h"

struct PrinterSettings;

struct LayoutRange {
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  bool Contains(std::int32_t value) const { return minimum <= value && value <= maximum; }
  std::int32_t Clamp(std::int32_t value) const {
    return value < minimum ? minimum : value > maximum ? maximum : value;
  }
};

inline constexpr LayoutRange kFrameWidthRange{1, 4};
inline constexpr LayoutRange kBlankLinesRange{1, 10};
// Font sizes in points; 0 stands for the layout's default size.
inline constexpr LayoutRange kLayoutFontSizeRange{1, 72};
// The sheet a system-printer layout falls back to when its page is unknown.
inline constexpr std::int32_t kA4WidthMm = 210;
inline constexpr std::int32_t kA4HeightMm = 297;

// The page size.
LayoutRange LayoutWidthRange(bool matrix);
LayoutRange LayoutHeightRange(bool matrix);
// Each margin given the page size and the margins checked before it (left,
// then top, then right with the left, then bottom with the top).
LayoutRange LayoutLeftRange(std::int32_t width, bool matrix);
LayoutRange LayoutTopRange(std::int32_t height, bool matrix);
LayoutRange LayoutRightRange(std::int32_t width, std::int32_t left, bool matrix);
LayoutRange LayoutBottomRange(std::int32_t height, std::int32_t top, bool matrix);

// Holds every value of the layout within its range, in the order above: the
// page, then the margins; the frame width and the blank lines; font sizes
// (0 becomes the default size of that font, 10 and 12 points) and an empty
// face name becomes "Courier".  True when something was changed.
bool ClampPayslipLayout(PayslipLayout& layout, bool matrix);

// The layout printed with, worked out from the stored one at each use and
// never stored: on a system printer the page is the printer's sheet, in
// millimetres; then every value is held within its range
// (ClampPayslipLayout).  The stored layout stays as Salaries.cfg holds it,
// the choices of this copy's user over it.
PayslipLayout PrintedLayout(const PayslipLayout& stored, const PrinterSettings& printer);
