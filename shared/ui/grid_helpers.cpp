/*
 * Edits, measures, sorts, paints and exports a StringGrid whose cells each hold a text and a
 * 64-bit number. Moving or swapping rows carries both, so a number stays with its row. Fixed rows
 * and columns hold titles and are mostly left alone, while column 0 may hold row numbers, which
 * deletion can rewrite and sorting can leave in place. No state is kept between calls: counts,
 * widths and positions are read from the grid each time. The two exports pick their columns by
 * width, and a last helper asks the user for a program file.
 */
#include "shared/ui/grid_helpers.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/docs/rtf_maker.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "shared/values/texts.h"

namespace {

// Further visible columns are left out of the RTF table.
constexpr std::size_t kMaxRtfColumns = 31;
// Counted in bytes, after the spaces are trimmed.
constexpr std::size_t kMaxTitleCell = 255;

// Copies texts and numbers but not the row height; DeleteGridDataRow moves the height itself.
void CopyRow(StringGrid& grid, int from, int to) {
  for (int c = 0; c < grid.ColCount(); ++c) {
    grid.SetCell(c, to, grid.Cell(c, from));
    grid.SetObject(c, to, grid.Object(c, from));
  }
}

// Each text is measured once: a column of a long table repeats its values
// (divisions, positions, amounts) many times.
int WidestText(StringGrid& grid, int col) {
  int widest = 0;
  // The views point into the grid's own strings, so no cell may change while this loop runs.
  std::unordered_set<std::string_view> measured;
  for (int r = 0; r < grid.RowCount(); ++r) {
    const std::string& text = grid.Cell(col, r);
    if (measured.insert(text).second) widest = std::max(widest, grid.Canvas().TextWidth(text));
  }
  return widest;
}

void SetWidthWhenChanged(StringGrid& grid, int col, int width) {
  if (grid.ColWidth(col) != width) grid.SetColWidth(col, width);
}

// The cell as separated text: quoted when it holds the separator, a quote,
// CR or LF.
void AppendCell(std::string& out, std::string_view text, char separator) {
  // With ';' as separator, a;"b is written as "a;""b": the whole cell is quoted and the inner
  // quote doubled. Cells with none of these characters go out unchanged.
  if (text.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string TitleCell(std::string_view text) {
  std::string cell(text);
  TrimSpaces(cell);
  if (cell.size() > kMaxTitleCell) cell.resize(kMaxTitleCell);
  // A '|' separates the lines of a multi-line title; in the exported text the title becomes one
  // line.
  std::replace(cell.begin(), cell.end(), '|', ' ');
  return cell;
}

}  // namespace

// Empties only the texts of data cells; numbers and fixed columns stay, unlike ClearGridRowCells,
// which clears both across the whole row.
void ClearGridCells(StringGrid& grid) {
  for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
    for (int c = grid.FixedCols(); c < grid.ColCount(); ++c) grid.SetCell(c, r, "");
}

void ClearGridRow(StringGrid& grid, int row) {
  ClearGridRowCells(grid, row);
}

void ClearGridRowCells(StringGrid& grid, int row) {
  for (int c = 0; c < grid.ColCount(); ++c) {
    grid.SetObject(c, row, 0);
    grid.SetCell(c, row, "");
  }
}

void DeleteGridColumn(StringGrid& grid, int col) {
  // The only remaining column is never removed.
  if (col < 0 || col >= grid.ColCount() || grid.ColCount() < 2) return;
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = col; c + 1 < grid.ColCount(); ++c) {
      grid.SetCell(c, r, grid.Cell(c + 1, r));
      grid.SetObject(c, r, grid.Object(c + 1, r));
    }
  }
  grid.SetColCount(grid.ColCount() - 1);
}

void DeleteGridRow(StringGrid& grid, int row) {
  const int last = grid.RowCount() - 1;
  if (row < 1 || row > last) return;
  // The single data row is emptied rather than removed, so the grid keeps a row under its heading.
  if (grid.RowCount() == 2) {
    ClearGridRow(grid, 1);
    return;
  }
  for (int r = row; r < last; ++r) {
    CopyRow(grid, r + 1, r);
    // Row 0 is the heading, so a row's number equals its index: after row 3 goes, the former row 4
    // becomes row 3 and shows 3.
    grid.SetCell(0, r, std::to_string(r));
  }
  for (int c = 0; c < grid.ColCount(); ++c) grid.SetCell(c, last, "");
  grid.SetRowCount(last);
}

// Unlike DeleteGridRow, this allows for any number of fixed rows, keeps row heights with their
// rows and renumbers only on request.
void DeleteGridDataRow(StringGrid& grid, int row, bool renumber) {
  const int last = grid.RowCount() - 1;
  if (row < grid.FixedRows() || row > last) return;
  if (last == grid.FixedRows()) {
    ClearGridRowCells(grid, row);
    return;
  }
  for (int r = row; r < last; ++r) {
    grid.SetRowHeight(r, grid.RowHeight(r + 1));
    CopyRow(grid, r + 1, r);
    // With two fixed rows, the first data row has index 2 and gets 2 - 2 + 1 = 1.
    if (renumber) grid.SetCell(0, r, std::to_string(r - grid.FixedRows() + 1));
  }
  // The selection leaves the last row before that row disappears, so it never points past the end.
  if (grid.Row() == last) grid.SetRow(last - 1);
  ClearGridRowCells(grid, last);
  grid.SetRowCount(last);
}

// Zero or a negative count still leaves one data row, emptied: with one fixed row the grid ends up
// with two rows.
void SetGridRowCount(StringGrid& grid, int n) {
  if (n > 0) {
    grid.SetRowCount(grid.FixedRows() + n);
    return;
  }
  grid.SetRowCount(grid.FixedRows() + 1);
  ClearGridRowCells(grid, grid.FixedRows());
}

void FitGridColumn(StringGrid& grid, int col) {
  // A width of -1 is kept as it is; a width of 0 does get fitted here, but not in
  // AutoSizeGridColumns.
  if (grid.ColWidth(col) == -1) return;
  grid.SetColWidth(col, WidestText(grid, col) + 8);
}

// Columns of width 0 or less stay as they are. A widest text of 45 gives 55, while one of 6 gives
// the minimum of 20.
void AutoSizeGridColumns(StringGrid& grid) {
  for (int c = 0; c < grid.ColCount(); ++c)
    if (grid.ColWidth(c) > 0) SetWidthWhenChanged(grid, c, std::max(WidestText(grid, c) + 10, 20));
}

// Measures a single row and only ever widens, so a column already wide enough for the other rows
// stays so.
void WidenGridColumnsForRow(StringGrid& grid, int row) {
  for (int c = 0; c < grid.ColCount(); ++c) {
    if (grid.ColWidth(c) <= 0) continue;
    const int width = grid.Canvas().TextWidth(grid.Cell(c, row)) + 10;
    if (width > grid.ColWidth(c)) grid.SetColWidth(c, width);
  }
}

void AutoSizeGridColumnsMultiLine(StringGrid& grid) {
  for (int c = 0; c < grid.ColCount(); ++c) {
    int widest = 0;
    for (int r = 0; r < grid.RowCount(); ++r) {
      // Data cells are measured whole; title cells are split at '|' and count by their longest
      // line.
      if (r >= grid.FixedRows()) {
        widest = std::max(widest, grid.Canvas().TextWidth(grid.Cell(c, r)));
        continue;
      }
      for (std::string& line : SplitText(grid.Cell(c, r), '|'))
        if (TrimSpaces(line) > 0) widest = std::max(widest, grid.Canvas().TextWidth(line));
    }
    SetWidthWhenChanged(grid, c, std::max(widest + 8, 20));
  }
}

void SwapGridRows(StringGrid& grid, int a, int b, bool includeCol0) {
  for (int c = 0; c < grid.ColCount(); ++c) {
    const std::int64_t object = grid.Object(c, a);
    grid.SetObject(c, a, grid.Object(c, b));
    grid.SetObject(c, b, object);
    // The numbers are swapped even here; only the text of column 0 stays, so row numbering keeps
    // running 1, 2, 3 after a sort.
    if (c == 0 && !includeCol0) continue;
    // A copy, because the next line overwrites this cell.
    const std::string text = grid.Cell(c, a);
    grid.SetCell(c, a, grid.Cell(c, b));
    grid.SetCell(c, b, text);
  }
}

int CompareGridTexts(std::string_view a, std::string_view b, bool descending, ValueType type) {
  if (type != ValueType::TEXT) return CompareTextsByType(type, a, b, descending);
  // An empty text goes after a filled one in both directions, because this is decided before
  // descending is considered.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? 1 : -1;
  const int order = a.compare(b);  // bytes as unsigned values
  const int sign = order < 0 ? -1 : order > 0 ? 1 : 0;
  return descending ? -sign : sign;
}

void QuickSortGridRows(int low, int high, StringGrid& grid, int col, bool descending,
                       ValueType type, bool includeCol0) {
  auto compare = [&](std::string_view a, std::string_view b) {
    return CompareGridTexts(a, b, descending, type);
  };
  // The two parts of a pass never overlap, so the smaller one is sorted
  // first by a call and the larger one by the loop: the order comes out the
  // same and the depth stays small.
  while (low < high) {
    // Copied, since a swap may move the pivot's own cell during the pass.
    const std::string pivot = grid.Cell(col, high);
    int i = low;
    int j = high;
    do {
      while (i < high && compare(pivot, grid.Cell(col, i)) > 0) ++i;
      while (j > low && compare(pivot, grid.Cell(col, j)) < 0) --j;
      if (j >= i) {
        // Rows with equal keys are not swapped, but both indices still advance, so the pass ends
        // even when all keys are the same.
        if (compare(grid.Cell(col, i), grid.Cell(col, j)) != 0)
          SwapGridRows(grid, i, j, includeCol0);
        ++i;
        --j;
      }
    } while (j >= i);
    // With low 1, high 10, j 3 and i 4, the spans are 2 and 6: rows 1 to 3 are sorted by the call
    // and the loop goes on with 4 to 10.
    if (j - low < high - i) {
      if (low < j) QuickSortGridRows(low, j, grid, col, descending, type, includeCol0);
      low = i;
    } else {
      if (i < high) QuickSortGridRows(i, high, grid, col, descending, type, includeCol0);
      high = j;
    }
  }
}

void SortGridByColumn(StringGrid& grid, int col, bool descending, ValueType type,
                      bool includeCol0) {
  if (grid.RowCount() <= 2) return;
  // Row 0 is taken as the heading and never moves.
  QuickSortGridRows(1, grid.RowCount() - 1, grid, col, descending, type, includeCol0);
}

// Alignment 1 is right and 2 is centre; other values and fixed cells return with nothing
// repainted. For a cell at x 10, 100 wide, a text of 30 starts at 76 or 45.
void AlignGridText(int alignment, StringGrid& grid, int col, int row, const QRect& rect,
                   unsigned state) {
  if (state & gdFixed) return;
  const std::string& text = grid.Cell(col, row);
  const int width = grid.Canvas().TextWidth(text);
  int x = 0;
  if (alignment == 1)
    x = rect.x() + rect.width() - width - 4;
  else if (alignment == 2)
    x = rect.x() + (rect.width() - width) / 2;
  else
    return;
  // A text wider than the cell starts at its left edge, so its beginning stays visible.
  x = std::max(x, rect.x());
  grid.Canvas().FillRect(rect);
  grid.Canvas().TextOut(x, rect.y() + 2, text);
}

// The codes differ from AlignGridText: here 2 is centre, 3 is right and the rest is left. Centring
// applies only to a line that fits.
void DrawMultiLineCell(StringGrid& grid, int col, int row, const QRect& rect, int lineStep,
                       int alignment) {
  GridCanvas& canvas = grid.Canvas();
  canvas.FillRect(rect);
  int y = rect.y() + 2;
  for (std::string& line : SplitText(grid.Cell(col, row), '|')) {
    if (TrimSpaces(line) > 0) {
      const int width = canvas.TextWidth(line);
      int x = rect.x() + 2;
      if (alignment == 2 && width <= rect.width())
        x = rect.x() + (rect.width() - width) / 2;
      else if (alignment == 3)
        x = rect.x() + rect.width() - width - 4;
      canvas.TextOut(x, y, line);
    }
    // Blank parts advance too, so "a||b" leaves an empty line between a and b.
    y += lineStep;
  }
}

void GridWheelDown(StringGrid& grid, bool& handled) {
  // Rows still hidden below the view: with 20 rows, top row 10 and 8 visible, 2 remain and the top
  // moves to 12 rather than 13.
  const int below = grid.RowCount() - (grid.TopRow() + grid.VisibleRowCount());
  if (below > 0) grid.SetTopRow(grid.TopRow() + std::min(3, below));
  handled = true;
}

void GridWheelUp(StringGrid& grid, bool& handled) {
  // The top row never goes above the first data row: from row 3 with one fixed row, the step is 2.
  const int step = std::min(3, grid.TopRow() - grid.FixedRows());
  if (step > 0) grid.SetTopRow(grid.TopRow() - step);
  handled = true;
}

// Takes non-fixed columns unless their width is -1, so a width of 0 is still exported.
// ExportGridToRtf instead includes fixed columns and needs a width above 0.
bool ExportGridToText(const StringGrid& grid, const std::filesystem::path& path, char separator) {
  std::vector<int> cols;
  for (int c = grid.FixedCols(); c < grid.ColCount(); ++c)
    if (grid.ColWidth(c) != -1) cols.push_back(c);

  std::string text;
  for (int r = 0; r < grid.RowCount(); ++r) {
    const bool title = r < grid.FixedRows();
    for (std::size_t i = 0; i < cols.size(); ++i) {
      if (i > 0) text += separator;
      const std::string& cell = grid.Cell(cols[i], r);
      AppendCell(text, title ? TitleCell(cell) : cell, separator);
    }
    text += "\r\n";
  }

  // The file is created only once the whole text is ready; failing to create or write it returns
  // false.
  FileHandle file = CreateNewFile(path);
  if (!file) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return WriteFileAt(file, 0, std::span<const std::uint8_t>(bytes, text.size()));
}

bool ExportGridToRtf(const StringGrid& grid, const std::filesystem::path& path,
                     std::string_view title) {
  std::vector<int> cols;
  for (int c = 0; c < grid.ColCount() && cols.size() < kMaxRtfColumns; ++c)
    if (grid.ColWidth(c) > 0) cols.push_back(c);
  std::vector<int> edges;
  // Edges lie at 1000, 2000, 3000 and so on: equal columns, whatever their widths in the grid.
  for (std::size_t i = 0; i < cols.size(); ++i) edges.push_back(1000 * int(i + 1));

  RTFMaker rtf(path);
  rtf.Paragraph();
  if (!title.empty()) {
    rtf.Paragraph(title);
    rtf.Paragraph();
  }
  rtf.BeginTable(edges);
  for (int r = 0; r < grid.RowCount(); ++r) {
    // Only row 0 becomes a header row, even when the grid has more fixed rows.
    if (r == 0)
      rtf.HeaderRow();
    else
      rtf.BeginRow();
    for (int c : cols) rtf.Cell(grid.Cell(c, r));
    rtf.EndRow();
  }
  rtf.EndTable();
  return rtf.Finish();
}

bool BrowseForProgram(QWidget* owner, std::string& path) {
  FileDialogRequest request;
  // path supplies the initial name and receives the choice; when the dialog is cancelled it stays
  // unchanged and the result is false.
  request.fileName = path;
  request.filter = "Изпълними файлове (*.exe)|*.exe|Всички файлове (*.*)|*.*"_cp;
  // Programs here have no extension: every file is offered first, and no
  // extension is added to a typed name.
  request.filterIndex = 2;
  request.fileMustExist = true;
  const auto chosen = CurrentPresenter().ShowOpenDialog(owner, request);
  if (!chosen) return false;
  path = *chosen;
  return true;
}
