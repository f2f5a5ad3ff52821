// The print-layout structures shared by the settings files of both programs,
// as layouts for the layout cursor (shared/core/layout_cursor.h).
#pragma once

#include "shared/core/layout_cursor.h"

inline constexpr auto kFontFields = [](auto& io, auto& f) {
  io.Text(f.face);
  io.U16(f.size);
  io.U8(f.style);
};

// Margins and page size, common to both layouts.
inline constexpr auto kPageFields = [](auto& io, auto& l) {
  io.I32(l.leftMargin);
  io.I32(l.rightMargin);
  io.I32(l.topMargin);
  io.I32(l.bottomMargin);
  io.I32(l.pageWidth);
  io.I32(l.pageHeight);
};

inline constexpr auto kPrintLayoutFields = [](auto& io, auto& l) {
  io.I32(l.reserved);
  kPageFields(io, l);
  kFontFields(io, l.font);
};
