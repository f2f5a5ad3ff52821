// The common toolbox of the string grids: clearing and deleting rows and
// columns, sorting by a column's value type, sizing columns to their texts,
// drawing aligned and multi-line cells, wheel scrolling, export as separated
// text and as an RTF table, and choosing a program file.  Every operation
// works on the grid passed in and keeps no state.
//
// Column titles may hold several lines separated by '|'.  Hidden columns
// (width -1) are passed over by the text export; the RTF export and the
// automatic widths take only columns wider than 0.
#pragma once

#include <QRect>
#include <filesystem>
#include <string>
#include <string_view>

#include "shared/ui/string_grid.h"
#include "shared/values/value_types.h"

// Empties the text of every non-fixed cell.
void ClearGridCells(StringGrid& grid);
// Empties the texts of the row and sets its numbers to 0.
void ClearGridRow(StringGrid& grid, int row);
void ClearGridRowCells(StringGrid& grid, int row);
// Removes the column; the columns to its right move left with their texts
// and numbers.
void DeleteGridColumn(StringGrid& grid, int col);
// Removes a data row of a grid with one fixed row and numbers column 0 from
// 1; the only data row is emptied instead.
void DeleteGridRow(StringGrid& grid, int row);
// Removes a data row below any number of fixed rows (the only data row is
// emptied instead); with renumber, column 0 counts the data rows from 1.
void DeleteGridDataRow(StringGrid& grid, int row, bool renumber);
// n data rows below the fixed ones; n = 0 leaves one empty data row.
void SetGridRowCount(StringGrid& grid, int n);

// Column widths from the texts, measured on the grid's canvas.
void FitGridColumn(StringGrid& grid, int col);
void AutoSizeGridColumns(StringGrid& grid);
void WidenGridColumnsForRow(StringGrid& grid, int row);
void AutoSizeGridColumnsMultiLine(StringGrid& grid);

// Swaps two rows: the numbers of all columns, the texts from column 1 on
// (from column 0 when includeCol0).
void SwapGridRows(StringGrid& grid, int a, int b, bool includeCol0);
// Negative, zero or positive in ascending sense, reversed when descending; for
// TEXT the bytes compare and an empty text sorts last either way, for other
// types CompareTextsByType.
int CompareGridTexts(std::string_view a, std::string_view b, bool descending, ValueType type);
// Sorts rows 1 to the last by the column; a grid of at most two rows stays.
void SortGridByColumn(StringGrid& grid, int col, bool descending, ValueType type, bool includeCol0);
// Sorts the rows low..high (both included).
void QuickSortGridRows(int low, int high, StringGrid& grid, int col, bool descending,
                       ValueType type, bool includeCol0);

// For OnDrawCell: a data cell right-aligned (1) or centred (2).
void AlignGridText(int alignment, StringGrid& grid, int col, int row, const QRect& rect,
                   unsigned state);
// For OnDrawCell: the text split at '|' into lines lineStep pixels apart;
// alignment 2 centres each line, 3 right-aligns it, others left-align.
void DrawMultiLineCell(StringGrid& grid, int col, int row, const QRect& rect, int lineStep,
                       int alignment);
// For OnMouseWheelDown/Up: scroll by up to 3 rows without moving the current
// row; always handled.
void GridWheelDown(StringGrid& grid, bool& handled);
void GridWheelUp(StringGrid& grid, bool& handled);

// The grid as text, one line per row ended by CR LF, cells joined by the
// separator (TAB or ';'): first the fixed rows as titles (trimmed, '|' read
// as a blank), then the data rows, of the non-fixed columns not hidden.  A
// cell holding the separator, a '"', CR or LF is quoted with its quotes
// doubled.  True when the file was written whole.
[[nodiscard]] bool ExportGridToText(const StringGrid& grid, const std::filesystem::path& path,
                                    char separator);
// The grid as an RTF table of its first 31 columns wider than 0, under the
// title when one is given.  True when the file was written whole.
[[nodiscard]] bool ExportGridToRtf(const StringGrid& grid, const std::filesystem::path& path,
                                   std::string_view title = {});

// Lets the user choose a program file, starting from the proposed path;
// true and the chosen path in path, or false with path unchanged.
[[nodiscard]] bool BrowseForProgram(QWidget* owner, std::string& path);
