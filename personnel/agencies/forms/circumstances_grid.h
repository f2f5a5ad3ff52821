// The page "Променени обстоятелства" of the benefit document editor: the
// grid of the circumstances an employer declares as changed, one fixed row
// per circumstance of the appendix, ticked in column 0 and with up to four
// values in columns 3 to 6.  The ticked rows make the document's
// circumstances line: the document number, then per ticked row its code and
// its four values, separated by ';'.
//
// Cell objects: column 0 is 1 for a ticked row, column 1 carries the code,
// a value cell is 1 when it takes typing (its row ticked and the row's
// circumstance using that column).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/values/value_types.h"

class StringGrid;

namespace personnel {

// The grid's columns.
inline constexpr int kCircumstanceTick = 0;
inline constexpr int kCircumstanceCode = 1;
inline constexpr int kCircumstanceCaption = 2;
inline constexpr int kCircumstanceFirstValue = 3;
inline constexpr int kCircumstanceColumns = 7;

// The rows of the appendix (kAppendix9: 13, kAppendix10: 22).
int CircumstanceRowCount(std::uint16_t appendix);
// The value type of a value column of a row's circumstance: a date, or
// digits for the number of the leave order of appendix 9 code 3.
ValueType CircumstanceCellType(std::uint16_t appendix, unsigned code, int col);

// Titles, one fixed row; the appendix's rows, none ticked.
void FillCircumstanceRows(StringGrid& grid, std::uint16_t appendix);
// Unticks every row, then ticks the rows of the line's codes and puts their
// values (up to 255 characters each) into columns 3 to 6.  A code that no row
// has is passed over with its values; the walk stops at a code of 0 or an
// empty code field.  The editable marks are not set (SetCircumstanceCells).
void LoadCircumstancesIntoGrid(StringGrid& grid, std::string_view line);
// The editable mark of every value cell, from the ticks and the appendix.
void SetCircumstanceCells(StringGrid& grid, std::uint16_t appendix);
// The document number and each ticked row's code and four trimmed values,
// ended by CR LF; empty when no row is ticked.
std::string FormatCircumstancesLine(const StringGrid& grid, std::uint32_t number);

}  // namespace personnel
