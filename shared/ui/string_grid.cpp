/*
 * Draws and edits a scrollable grid of text cells whose fixed rows and columns stay at the top and
 * left. The count and size setters change the stored cells and sizes, then call ClampScroll, which
 * brings the scroll position and the bars back into range and asks for a repaint. Spans turns
 * sizes and scroll position into pixel positions, used alike for painting, hit testing and placing
 * the editor. Mouse, wheel and keys move the current cell through SetCurrent, where OnSelectCell
 * can refuse. A single in-place editor opens over the current cell and writes each edit straight
 * into it.
 */
#include "shared/ui/string_grid.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "shared/ui/form.h"
#include "shared/ui/qt_text.h"

namespace {

// The line after each shown column and row. Extent, CountFitting, MaxFirst, Spans and CellAt must
// all count it, or painting, scrolling and clicks would disagree.
constexpr int kLineWidth = 1;

// Cell returns a reference, so a cell out of range needs a string that outlives the call.
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

}  // namespace

// The in-place editor of a cell: keys that leave the cell go back to the
// grid, Escape restores the cell's text, and a key it does not use is the
// grid's own and then its form's, once (StringGrid::EditorUnusedKey).
class GridCellEditor : public QLineEdit {
 public:
  // The viewport is the parent, so a rectangle from CellRect can be used as the editor's geometry
  // without conversion.
  explicit GridCellEditor(StringGrid* grid) : QLineEdit(grid->viewport()), grid_(grid) {
    setObjectName("InplaceEdit");
    setFrame(false);
  }

  // A key sent to the grid while the editor is open.
  void TakeKey(QKeyEvent* event) { keyPressEvent(event); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Escape:
        // setText does not emit textEdited, so the grid is told of the old text by hand. That has
        // to happen before HideEditor, because EditorTextEdited ignores calls once the editor is
        // hidden.
        setText(FromCp1251(grid_->textBeforeEdit_));
        grid_->EditorTextEdited(grid_->textBeforeEdit_);
        grid_->HideEditor();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Nothing is left to save: the cell has received each edit as it was typed.
        grid_->HideEditor();
        return;
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        // The editor closes before the grid acts on the key, so it is closed even when the current
        // cell cannot move further.
        grid_->HideEditor();
        grid_->EditorUnusedKey(event);
        return;
      default:
        QLineEdit::keyPressEvent(event);
        if (!event->isAccepted()) grid_->EditorUnusedKey(event);
    }
  }
  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    // The line edit's context menu takes the focus with PopupFocusReason; the editor stays open
    // under it.
    if (isVisible() && event->reason() != Qt::PopupFocusReason) grid_->HideEditor();
  }

 private:
  StringGrid* grid_;
};

// ---- canvas ---------------------------------------------------------------

int GridCanvas::TextWidth(std::string_view text1251) const {
  return QFontMetrics(font).horizontalAdvance(FromCp1251(text1251));
}

// The height of one line in the canvas font, whatever the text.
int GridCanvas::TextHeight(std::string_view) const {
  return QFontMetrics(font).height();
}

void GridCanvas::FillRect(const QRect& rect) {
  if (painter_) painter_->fillRect(rect, brushColor);
}

// y is the top of the text, while drawText wants the baseline, hence the added ascent. Outside
// paintEvent painter_ is null and nothing is drawn; measuring works at any time.
void GridCanvas::TextOut(int x, int y, std::string_view text1251) {
  if (!painter_) return;
  painter_->setFont(font);
  painter_->setPen(fontColor);
  painter_->drawText(x, y + QFontMetrics(font).ascent(), FromCp1251(text1251));
}

// ---- grid -----------------------------------------------------------------

StringGrid::StringGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  canvas_.font = font();
  colCount_ = 5;
  colWidths_.assign(5, defaultColWidth_);
  rowHeights_.assign(5, defaultRowHeight_);
  cells_.assign(5, std::vector<CellData>(5));
  // Comes last, as it reads the sizes filled in above.
  ClampScroll();
}

bool StringGrid::Valid(int col, int row) const {
  return col >= 0 && col < colCount_ && row >= 0 && row < RowCount();
}

// Cells of the rows that remain keep their contents, and new rows are empty. At least one row is
// left outside the fixed ones, which also keeps the clamp's lower bound from passing its upper
// one. With one fixed row and row_ at 7, a count of 3 moves row_ to 2, without asking
// OnSelectCell.
void StringGrid::SetRowCount(int rows) {
  rows = std::max(rows, 1);
  cells_.resize(static_cast<std::size_t>(rows),
                std::vector<CellData>(static_cast<std::size_t>(colCount_)));
  rowHeights_.resize(static_cast<std::size_t>(rows), defaultRowHeight_);
  fixedRows_ = std::min(fixedRows_, rows - 1);
  row_ = std::clamp(row_, fixedRows_, rows - 1);
  ClampScroll();
}

void StringGrid::SetColCount(int cols) {
  cols = std::max(cols, 1);
  colCount_ = cols;
  // Each row must hold exactly colCount_ cells, because Valid checks the column against colCount_
  // alone.
  for (auto& r : cells_) r.resize(static_cast<std::size_t>(cols));
  colWidths_.resize(static_cast<std::size_t>(cols), defaultColWidth_);
  fixedCols_ = std::min(fixedCols_, cols - 1);
  col_ = std::clamp(col_, fixedCols_, cols - 1);
  ClampScroll();
}

void StringGrid::SetFixedRows(int rows) {
  fixedRows_ = std::clamp(rows, 0, RowCount() - 1);
  // The current cell is never a fixed one, so it is pushed down when the fixed rows grow over it.
  row_ = std::max(row_, fixedRows_);
  ClampScroll();
}

void StringGrid::SetFixedCols(int cols) {
  fixedCols_ = std::clamp(cols, 0, colCount_ - 1);
  col_ = std::max(col_, fixedCols_);
  ClampScroll();
}

const std::string& StringGrid::Cell(int col, int row) const {
  return Valid(col, row) ? cells_[std::size_t(row)][std::size_t(col)].text : EmptyText();
}

void StringGrid::SetCell(int col, int row, std::string_view text1251) {
  if (!Valid(col, row)) return;
  std::string& text = cells_[std::size_t(row)][std::size_t(col)].text;
  if (text == text1251) return;  // a row rewritten as it was needs no paint
  text.assign(text1251);
  viewport()->update();
}

std::int64_t StringGrid::Object(int col, int row) const {
  return Valid(col, row) ? cells_[std::size_t(row)][std::size_t(col)].object : 0;
}

// The number is separate from the text: SetCell leaves it as it is, and setting it causes no
// repaint.
void StringGrid::SetObject(int col, int row, std::int64_t object) {
  if (Valid(col, row)) cells_[std::size_t(row)][std::size_t(col)].object = object;
}

int StringGrid::ColWidth(int col) const {
  return col >= 0 && col < colCount_ ? colWidths_[std::size_t(col)] : 0;
}

void StringGrid::SetColWidth(int col, int width) {
  if (col < 0 || col >= colCount_) return;
  // A negative width hides the column, line included, and is stored as -1. Width 0 is different:
  // the column still takes the one pixel of its line.
  colWidths_[std::size_t(col)] = width < 0 ? -1 : width;
  ClampScroll();
}

int StringGrid::RowHeight(int row) const {
  return row >= 0 && row < RowCount() ? rowHeights_[std::size_t(row)] : 0;
}

void StringGrid::SetRowHeight(int row, int height) {
  if (row < 0 || row >= RowCount()) return;
  rowHeights_[std::size_t(row)] = std::max(height, 0);
  ClampScroll();
}

void StringGrid::SetDefaultColWidth(int width) {
  defaultColWidth_ = std::max(width, 0);
  // Overwrites widths set one by one, so columns hidden with SetColWidth are shown again.
  std::fill(colWidths_.begin(), colWidths_.end(), defaultColWidth_);
  ClampScroll();
}

void StringGrid::SetDefaultRowHeight(int height) {
  defaultRowHeight_ = std::max(height, 0);
  std::fill(rowHeights_.begin(), rowHeights_.end(), defaultRowHeight_);
  ClampScroll();
}

// ---- scrolling -------------------------------------------------------------

namespace {

// Room taken by the sizes from first to last (negative sizes take none).
template <class Sizes>
int Extent(const Sizes& sizes, int first, int last) {
  int total = 0;
  for (int i = first; i < last; ++i)
    if (sizes[std::size_t(i)] >= 0) total += sizes[std::size_t(i)] + kLineWidth;
  return total;
}

// How many whole items from `first` fit into `room`.
template <class Sizes>
int CountFitting(const Sizes& sizes, int first, int room) {
  int count = 0;
  for (int i = first; i < int(sizes.size()); ++i) {
    if (sizes[std::size_t(i)] < 0) continue;
    room -= sizes[std::size_t(i)] + kLineWidth;
    if (room < 0) break;
    ++count;
  }
  return count;
}

// The first item from which all the remaining ones fit into `room` (not
// before `fixed`).
template <class Sizes>
int MaxFirst(const Sizes& sizes, int fixed, int room) {
  if (sizes.empty()) return fixed;
  int first = int(sizes.size()) - 1;
  room -= sizes.back() < 0 ? 0 : sizes.back() + kLineWidth;
  while (first > fixed) {
    const int size = sizes[std::size_t(first - 1)];
    const int need = size < 0 ? 0 : size + kLineWidth;
    if (need > room) break;
    room -= need;
    --first;
  }
  return std::max(first, fixed);
}

// The fixed items, then the items from `first`, each with where it starts,
// as long as they start within `limit`.
template <class Span, class Sizes>
std::vector<Span> Spans(const Sizes& sizes, int fixed, int first, int limit) {
  std::vector<Span> spans;
  int at = 0;
  auto add = [&](int i) {
    const int size = sizes[std::size_t(i)];
    if (size < 0) return true;
    spans.push_back({i, at, size});
    at += size + kLineWidth;
    return at < limit;
  };
  for (int i = 0; i < fixed; ++i)
    if (!add(i)) return spans;
  for (int i = first; i < int(sizes.size()); ++i)
    if (!add(i)) return spans;
  return spans;
}

}  // namespace

// Counts whole rows below the fixed ones, leaving out a cut one. It can be 0 in a low viewport, so
// paging uses at least 1.
int StringGrid::VisibleRowCount() const {
  return CountFitting(rowHeights_, topRow_,
                      viewport()->height() - Extent(rowHeights_, 0, fixedRows_));
}

int StringGrid::VisibleColCount() const {
  return CountFitting(colWidths_, leftCol_,
                      viewport()->width() - Extent(colWidths_, 0, fixedCols_));
}

int StringGrid::MaxTopRow() const {
  return MaxFirst(rowHeights_, fixedRows_,
                  viewport()->height() - Extent(rowHeights_, 0, fixedRows_));
}

int StringGrid::MaxLeftCol() const {
  return MaxFirst(colWidths_, fixedCols_, viewport()->width() - Extent(colWidths_, 0, fixedCols_));
}

void StringGrid::SetTopRow(int row) {
  topRow_ = std::clamp(row, fixedRows_, MaxTopRow());
  UpdateScrollBars();
  viewport()->update();
}

void StringGrid::SetLeftCol(int col) {
  leftCol_ = std::clamp(col, fixedCols_, MaxLeftCol());
  UpdateScrollBars();
  viewport()->update();
}

// Needed after any change of counts, sizes or viewport, since each can move the largest allowed
// first row or column.
void StringGrid::ClampScroll() {
  topRow_ = std::clamp(topRow_, fixedRows_, MaxTopRow());
  leftCol_ = std::clamp(leftCol_, fixedCols_, MaxLeftCol());
  UpdateScrollBars();
  viewport()->update();
}

// A bar's value counts rows or columns past the fixed ones, not pixels: with one fixed row and
// topRow_ 4 the value is 3. The range is set before the value, which Qt would otherwise cut to the
// old range. syncingBars_ keeps scrollContentsBy from answering these changes, closing the editor
// and reading back bars that are half set.
void StringGrid::UpdateScrollBars() {
  syncingBars_ = true;
  verticalScrollBar()->setRange(0, MaxTopRow() - fixedRows_);
  verticalScrollBar()->setPageStep(std::max(1, VisibleRowCount()));
  verticalScrollBar()->setValue(topRow_ - fixedRows_);
  horizontalScrollBar()->setRange(0, MaxLeftCol() - fixedCols_);
  horizontalScrollBar()->setPageStep(std::max(1, VisibleColCount()));
  horizontalScrollBar()->setValue(leftCol_ - fixedCols_);
  syncingBars_ = false;
}

// The deltas are not used; the position is taken from the bars. The editor is closed because it
// would not move along with its cell.
void StringGrid::scrollContentsBy(int, int) {
  if (syncingBars_) return;
  HideEditor();
  topRow_ = std::clamp(fixedRows_ + verticalScrollBar()->value(), fixedRows_, MaxTopRow());
  leftCol_ = std::clamp(fixedCols_ + horizontalScrollBar()->value(), fixedCols_, MaxLeftCol());
  viewport()->update();
}

void StringGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  ClampScroll();
}

// Moves the first row or column no further than needed to show the current cell whole. If topRow_
// is 1, three equal rows fit and row_ is 5, topRow_ goes to 2 and then 3, showing rows 3 to 5. The
// count is taken anew at each step, as row heights may differ. The loop also ends when the current
// row is at the top, even if it is too high to fit.
void StringGrid::ScrollIntoView() {
  if (row_ < topRow_) topRow_ = row_;
  while (topRow_ < row_ && row_ >= topRow_ + VisibleRowCount()) ++topRow_;
  if (col_ < leftCol_) leftCol_ = col_;
  while (leftCol_ < col_ && col_ >= leftCol_ + VisibleColCount()) ++leftCol_;
  ClampScroll();
}

// ---- current cell ------------------------------------------------------------

void StringGrid::SetCurrent(int col, int row) {
  col = std::clamp(col, fixedCols_, colCount_ - 1);
  row = std::clamp(row, fixedRows_, RowCount() - 1);
  // Returning here means OnSelectCell is asked only about a real move. It runs while col_ and row_
  // still name the old cell.
  if (col == col_ && row == row_) return;
  bool canSelect = true;
  if (OnSelectCell) OnSelectCell(col, row, canSelect);
  if (!canSelect) return;
  // Closed before col_ and row_ change, because EditorTextEdited writes to whatever cell is
  // current.
  HideEditor();
  col_ = col;
  row_ = row;
  ScrollIntoView();
}

void StringGrid::SetRow(int row) {
  SetCurrent(col_, row);
}

void StringGrid::SetCol(int col) {
  SetCurrent(col, row_);
}

void StringGrid::SetRowSelect(bool on) {
  rowSelect_ = on;
  viewport()->update();
}

// ---- geometry ----------------------------------------------------------------

std::vector<StringGrid::Span> StringGrid::ShownCols() const {
  return Spans<Span>(colWidths_, fixedCols_, leftCol_, viewport()->width());
}

std::vector<StringGrid::Span> StringGrid::ShownRows() const {
  return Spans<Span>(rowHeights_, fixedRows_, topRow_, viewport()->height());
}

// Empty for a hidden cell or one scrolled out of view. A cell cut by the viewport's edge gets its
// full size.
QRect StringGrid::CellRect(int col, int row) const {
  for (const Span& r : ShownRows()) {
    if (r.index != row) continue;
    for (const Span& c : ShownCols())
      if (c.index == col) return QRect(c.start, r.start, c.size, r.size);
  }
  return {};
}

// A line belongs to the cell before it: with rows of 20, y = 20 is still the first row and the
// second starts at 21. On false, col and row are left as they were.
bool StringGrid::CellAt(const QPoint& point, int& col, int& row) const {
  for (const Span& r : ShownRows()) {
    if (point.y() < r.start || point.y() >= r.start + r.size + kLineWidth) continue;
    for (const Span& c : ShownCols()) {
      if (point.x() < c.start || point.x() >= c.start + c.size + kLineWidth) continue;
      col = c.index;
      row = r.index;
      return true;
    }
  }
  return false;
}

// ---- painting and input --------------------------------------------------------

void StringGrid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().window());
  // Points at a local painter, so it is set back to null before the function ends.
  canvas_.painter_ = &painter;
  const QColor lines = palette().mid().color();
  const auto cols = ShownCols();
  for (const Span& r : ShownRows()) {
    for (const Span& c : cols) {
      const QRect rect(c.start, r.start, c.size, r.size);
      const bool fixed = r.index < fixedRows_ || c.index < fixedCols_;
      const bool selected = !fixed && r.index == row_ && (rowSelect_ || c.index == col_);
      unsigned state = fixed ? gdFixed : 0;
      if (selected) state |= gdSelected;
      if (selected && c.index == col_ && hasFocus()) state |= gdFocused;

      // Set again for each cell, because OnDrawCell may have changed the canvas while drawing the
      // one before.
      canvas_.font = font();
      canvas_.brushColor = fixed      ? GridFixedColor()
                           : selected ? palette().highlight().color()
                                      : palette().base().color();
      canvas_.fontColor = selected ? palette().highlightedText().color() : palette().text().color();
      painter.setClipRect(rect);
      // OnDrawCell draws over the default drawing, or alone when DefaultDrawing is off. The clip
      // holds both within the cell; the lines lie outside it and so come after the clip is lifted.
      if (DefaultDrawing) {
        canvas_.FillRect(rect);
        canvas_.TextOut(rect.left() + 2, rect.top() + 2, Cell(c.index, r.index));
      }
      if (OnDrawCell) OnDrawCell(c.index, r.index, rect, state);
      painter.setClipping(false);
      painter.fillRect(QRect(c.start + c.size, r.start, kLineWidth, r.size + kLineWidth), lines);
      painter.fillRect(QRect(c.start, r.start + r.size, c.size + kLineWidth, kLineWidth), lines);
    }
  }
  canvas_.painter_ = nullptr;
}

void StringGrid::changeEvent(QEvent* event) {
  // Keeps TextWidth and TextHeight right between paints, when a caller may measure text to set
  // widths.
  if (event->type() == QEvent::FontChange) canvas_.font = font();
  QAbstractScrollArea::changeEvent(event);
}

void StringGrid::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  int col = 0, row = 0;
  if (event->button() != Qt::LeftButton || !CellAt(event->position().toPoint(), col, row)) return;
  // A click on a fixed cell does not move the current cell but still reaches OnClick, which runs
  // after the move and so sees the new cell.
  if (col >= fixedCols_ && row >= fixedRows_) SetCurrent(col, row);
  if (OnClick) OnClick();
}

void StringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Qt sends an ordinary press before the double click, so the cell under the mouse has already
  // been made current if it may be.
  if (Editing) ShowEditor();
  if (OnDblClick) OnDblClick();
}

void StringGrid::wheelEvent(QWheelEvent* event) {
  const bool down = event->angleDelta().y() < 0;
  bool handled = false;
  if (down && OnMouseWheelDown) OnMouseWheelDown(handled);
  if (!down && OnMouseWheelUp) OnMouseWheelUp(handled);
  // The wheel moves the current row by one instead of scrolling the view, unless a handler sets
  // `handled`.
  if (!handled) SetRow(row_ + (down ? 1 : -1));
  event->accept();
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
  if (event == passedOn_) {
    // The editor's key the grid did not use either, on its way to the form.
    passedOn_ = nullptr;
    event->ignore();
    return;
  }
  if (EditorMode()) {
    // Keys sent to the grid while its editor is open are the editor's; one
    // it does not use comes back through EditorUnusedKey and goes on from
    // here to the form.
    editor_->TakeKey(event);
    // TakeKey was a direct call, so Qt will not bring this event back to the grid. A pointer left
    // here could match a later event at the same address.
    passedOn_ = nullptr;
    return;
  }
  if (Editing) {
    const QString text = event->text();
    // Return and Enter carry text that is not printable, so they open the editor with the old text
    // selected, as F2 does. A printable key replaces the text with its character.
    const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (event->key() == Qt::Key_F2 || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter || typed) {
      ShowEditor();
      if (typed) {
        editor_->clear();
        editor_->TakeKey(event);
        passedOn_ = nullptr;
      }
      event->accept();
      return;
    }
  }
  OwnKey(event);
}

void StringGrid::EditorUnusedKey(QKeyEvent* event) {
  // Accepted beforehand so that the test after OwnKey shows whether the grid left the key unused.
  // passedOn_ is only compared, never followed.
  event->accept();
  OwnKey(event);
  // Qt hands a key the editor left unaccepted to its parents, the grid among
  // them: the grid lets this one pass.
  if (!event->isAccepted()) passedOn_ = event;
}

void StringGrid::OwnKey(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const int page = std::max(1, VisibleRowCount());
  // Skips hidden columns and returns `col` itself when there is none further on.
  auto nextShown = [this](int col, int step) {
    for (int c = col + step; c >= fixedCols_ && c < colCount_; c += step)
      if (colWidths_[std::size_t(c)] >= 0) return c;
    return col;
  };
  switch (event->key()) {
    case Qt::Key_Up:
      SetRow(row_ - 1);
      break;
    case Qt::Key_Down:
      SetRow(row_ + 1);
      break;
    case Qt::Key_PageUp:
      SetRow(row_ - page);
      break;
    case Qt::Key_PageDown:
      SetRow(row_ + page);
      break;
    case Qt::Key_Home:
      // Starts one step outside the range so that the first column is tried too; End does the same
      // from colCount_. If all are hidden, SetCurrent clamps the start value back into range.
      ctrl ? SetRow(fixedRows_) : SetCol(nextShown(fixedCols_ - 1, 1));
      break;
    case Qt::Key_End:
      ctrl ? SetRow(RowCount() - 1) : SetCol(nextShown(colCount_, -1));
      break;
    case Qt::Key_Left:
      SetCol(nextShown(col_, -1));
      break;
    case Qt::Key_Right:
      SetCol(nextShown(col_, 1));
      break;
    default:
      // Returns without the accept below, so a key the grid has no use for stays as the base class
      // left it.
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
}

// ---- in-place editing ------------------------------------------------------------

void StringGrid::ShowEditor() {
  if (!Editing || !Valid(col_, row_) || row_ < fixedRows_ || col_ < fixedCols_) return;
  // Made at the first use and kept, so textEdited is connected once. That signal comes from the
  // user's edits and not from setText, so opening the editor does not write to the cell.
  if (!editor_) {
    editor_ = new GridCellEditor(this);
    connect(editor_, &QLineEdit::textEdited, this,
            [this](const QString& text) { EditorTextEdited(ToCp1251(text)); });
  }
  // An editor already open keeps textBeforeEdit_, the text that Escape brings back.
  if (editor_->isVisible()) return;
  textBeforeEdit_ = Cell(col_, row_);
  editor_->setFont(font());
  editor_->setText(FromCp1251(textBeforeEdit_));
  editor_->selectAll();
  PlaceEditor();
  editor_->show();
  editor_->setFocus(Qt::OtherFocusReason);
}

void StringGrid::HideEditor() {
  if (!EditorMode()) return;
  // Asked before hiding, which takes the focus away. If the focus has already gone elsewhere, the
  // grid does not pull it back.
  const bool hadFocus = editor_->hasFocus();
  editor_->hide();
  if (hadFocus) setFocus(Qt::OtherFocusReason);
  viewport()->update();
}

bool StringGrid::EditorMode() const {
  return editor_ && editor_->isVisible();
}

QLineEdit* StringGrid::InplaceEditor() const {
  return EditorMode() ? editor_ : nullptr;
}

void StringGrid::PlaceEditor() {
  const QRect rect = CellRect(col_, row_);
  if (rect.isEmpty()) return;
  editor_->setGeometry(rect);
}

void StringGrid::EditorTextEdited(const std::string& text) {
  if (!EditorMode()) return;
  // The cell is written first, so OnSetEditText finds the new text in it; the copies keep both on
  // the same cell.
  const int col = col_, row = row_;
  SetCell(col, row, text);
  if (OnSetEditText) OnSetEditText(col, row, text);
}
