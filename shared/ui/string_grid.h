// The string grid: rows and columns of cells, each with a Windows-1251 text
// and a number (a record id or another number, moved together with the
// text), fixed rows and columns at the top and left drawn in the grid colour
// and never scrolled, and per-column widths where -1 hides a column.
//
// Drawing follows the classic owner-draw order: each cell is filled and its
// text written at left + 2, top + 2 (unless DefaultDrawing is off), then
// OnDrawCell may draw it again on the grid's canvas.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QRect>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class GridCellEditor;
class QLineEdit;
class QPainter;

// States of a cell being drawn.
inline constexpr unsigned gdSelected = 1;
inline constexpr unsigned gdFocused = 2;
inline constexpr unsigned gdFixed = 4;

// The surface cells are measured and drawn on.  Measuring works at any time;
// drawing only while the grid paints (OnDrawCell).
class GridCanvas {
 public:
  QColor brushColor{Qt::white};
  QColor fontColor{Qt::black};
  QFont font;

  int TextWidth(std::string_view text1251) const;
  int TextHeight(std::string_view text1251) const;
  void FillRect(const QRect& rect);
  // Writes the text with its top-left corner at (x, y).
  void TextOut(int x, int y, std::string_view text1251);
  // The painter while the grid paints, else nullptr.
  QPainter* painter() const { return painter_; }

 private:
  friend class StringGrid;
  QPainter* painter_ = nullptr;
};

class StringGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit StringGrid(QWidget* parent = nullptr);

  // Sizes.  At least one row and one column; fixed rows and columns are
  // fewer than all.
  int RowCount() const { return static_cast<int>(cells_.size()); }
  void SetRowCount(int rows);
  int ColCount() const { return colCount_; }
  void SetColCount(int cols);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int rows);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int cols);

  // Cells; out-of-range reads give an empty text and 0, writes are ignored.
  const std::string& Cell(int col, int row) const;
  void SetCell(int col, int row, std::string_view text1251);
  std::int64_t Object(int col, int row) const;
  void SetObject(int col, int row, std::int64_t object);

  // Widths and heights in pixels; -1 hides a column (it takes no room).
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);
  int RowHeight(int row) const;
  void SetRowHeight(int row, int height);
  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int width);
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int height);

  // Scrolling: the first data row and column shown below and right of the
  // fixed ones, and how many data rows and columns fit whole.
  int TopRow() const { return topRow_; }
  void SetTopRow(int row);
  int LeftCol() const { return leftCol_; }
  void SetLeftCol(int col);
  int VisibleRowCount() const;
  int VisibleColCount() const;

  // The current cell (always a data cell); setting it scrolls it into view.
  int Row() const { return row_; }
  int Col() const { return col_; }
  void SetRow(int row);
  void SetCol(int col);
  // The whole current row is shown selected.
  bool RowSelect() const { return rowSelect_; }
  void SetRowSelect(bool on);

  GridCanvas& Canvas() { return canvas_; }
  // The rectangle of a cell on the grid's viewport; empty when not shown.
  QRect CellRect(int col, int row) const;
  // The cell at a viewport point; false when there is none.
  [[nodiscard]] bool CellAt(const QPoint& point, int& col, int& row) const;

  // In-place editing of the current cell (off by default): typing a
  // character starts the editor on an empty text, F2, Enter and a double
  // click on the cell's text.  Every change of the editor's text is written
  // into the cell at once and told through OnSetEditText; Escape puts the
  // text back as it was when the editor opened.  The editor closes on Enter,
  // on leaving the cell and when the grid loses the focus.  A key the editor
  // does not use is the grid's (moving the current cell), else it goes on to
  // the form, once.
  bool Editing = false;
  void ShowEditor();
  void HideEditor();
  bool EditorMode() const;
  // The editor while it is open, else nullptr.
  QLineEdit* InplaceEditor() const;

  // Events, as the forms set them.
  bool DefaultDrawing = true;
  std::function<void(int col, int row, const QRect& rect, unsigned state)> OnDrawCell;
  std::function<void(int col, int row, bool& canSelect)> OnSelectCell;
  std::function<void(int col, int row, const std::string& text)> OnSetEditText;
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  // Wheel; a handler that sets handled leaves the grid's own step undone.
  std::function<void(bool& handled)> OnMouseWheelDown;
  std::function<void(bool& handled)> OnMouseWheelUp;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;

 private:
  struct CellData {
    std::string text;
    std::int64_t object = 0;
  };

  bool Valid(int col, int row) const;
  int MaxTopRow() const;
  int MaxLeftCol() const;
  // x of each shown column and y of each shown row, in view order.
  struct Span {
    int index;
    int start;
    int size;
  };
  std::vector<Span> ShownCols() const;
  std::vector<Span> ShownRows() const;
  void SetCurrent(int col, int row);
  void ClampScroll();
  void UpdateScrollBars();
  void ScrollIntoView();
  friend class GridCellEditor;
  void EditorTextEdited(const std::string& text);
  // The grid's own handling of a key: moving the current cell.
  void OwnKey(QKeyEvent* event);
  // A key the editor did not use: the grid's own, then the form's.
  void EditorUnusedKey(QKeyEvent* event);
  void PlaceEditor();

  std::vector<std::vector<CellData>> cells_;
  std::vector<int> colWidths_;
  std::vector<int> rowHeights_;
  int colCount_ = 0;
  int fixedRows_ = 1;
  int fixedCols_ = 1;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 24;
  int topRow_ = 1;
  int leftCol_ = 1;
  int row_ = 1;
  int col_ = 1;
  bool rowSelect_ = false;
  bool syncingBars_ = false;
  GridCanvas canvas_;
  GridCellEditor* editor_ = nullptr;
  std::string textBeforeEdit_;
  // The editor's key the grid did not use, passing through the grid to its
  // parents.
  const QKeyEvent* passedOn_ = nullptr;
};
