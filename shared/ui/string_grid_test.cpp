#include "shared/ui/string_grid.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "shared/ui/form.h"
#include "testsupport/form_testing.h"

namespace {

class StringGridTest : public ::testing::Test, WithQtApplication {
 protected:
  void SetUp() override {
    grid_.SetDefaultRowHeight(20);
    grid_.resize(
        400, 20 * 6 + 6 + 2 * grid_.frameWidth());  // the title row and 5 data rows, lines included
    grid_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_.show();
  }
  StringGrid grid_;
};

TEST_F(StringGridTest, CellsCarryTextAndNumberAndSurviveResizing) {
  grid_.SetColCount(3);
  grid_.SetRowCount(4);
  grid_.SetCell(2, 3, "Иван"_cp);
  grid_.SetObject(2, 3, 4242);
  grid_.SetCell(5, 1, "ignored");
  EXPECT_EQ(grid_.Cell(5, 1), "");
  EXPECT_EQ(grid_.Object(9, 9), 0);
  grid_.SetColCount(5);
  grid_.SetRowCount(10);
  EXPECT_EQ(grid_.Cell(2, 3), "Иван"_cp.view());
  EXPECT_EQ(grid_.Object(2, 3), 4242);
  EXPECT_EQ(grid_.Cell(4, 9), "");
  grid_.SetRowCount(0);
  EXPECT_EQ(grid_.RowCount(), 1);
  EXPECT_EQ(grid_.FixedRows(), 0);
}

TEST_F(StringGridTest, ScrollingKeepsTheFixedRowAndCountsWholeRows) {
  grid_.SetRowCount(21);
  EXPECT_EQ(grid_.VisibleRowCount(), 5);
  EXPECT_EQ(grid_.TopRow(), 1);
  grid_.SetTopRow(100);
  EXPECT_EQ(grid_.TopRow(), 16);  // rows 16-20 are the last five
  grid_.SetTopRow(0);
  EXPECT_EQ(grid_.TopRow(), 1);

  grid_.SetRow(12);
  EXPECT_EQ(grid_.Row(), 12);
  EXPECT_EQ(grid_.TopRow(), 8);  // scrolled just enough to show it
  EXPECT_TRUE(grid_.CellRect(1, 0).isValid());
  EXPECT_EQ(grid_.CellRect(1, 0).top(), 0);
  EXPECT_EQ(grid_.CellRect(1, 8).top(), 21);
  EXPECT_FALSE(grid_.CellRect(1, 2).isValid());
}

TEST_F(StringGridTest, AHiddenColumnTakesNoRoom) {
  grid_.SetColCount(4);
  grid_.SetColWidth(1, -1);
  grid_.SetColWidth(2, 0);
  EXPECT_EQ(grid_.ColWidth(1), -1);
  EXPECT_FALSE(grid_.CellRect(1, 1).isValid());
  EXPECT_EQ(grid_.CellRect(2, 1).left(), 65);
  EXPECT_EQ(grid_.CellRect(3, 1).left(), 66);
}

TEST_F(StringGridTest, FixedCellsAreDrawnInTheGridColourAndOwnerDrawingFollows) {
  grid_.SetColCount(3);
  grid_.SetCell(1, 0, "Title");
  std::vector<std::pair<int, int>> drawn;
  unsigned fixedState = 0;
  grid_.OnDrawCell = [&](int col, int row, const QRect& rect, unsigned state) {
    drawn.emplace_back(col, row);
    if (col == 1 && row == 0) fixedState = state;
    if (col == 2 && row == 2) {
      grid_.Canvas().brushColor = QColor(10, 20, 30);
      grid_.Canvas().FillRect(rect);
    }
  };
  const QImage image = grid_.viewport()->grab().toImage();
  EXPECT_EQ(QColor(image.pixel(60, 18)), GridFixedColor());
  EXPECT_EQ(QColor(image.pixel(5, 50)), GridFixedColor());  // the fixed column
  EXPECT_EQ(QColor(image.pixel(140, 50)), QColor(10, 20, 30));
  EXPECT_EQ(fixedState, gdFixed);
  EXPECT_EQ(drawn.size(), 3u * 5u);
}

TEST_F(StringGridTest, TheCurrentCellMovesByKeysAndCanBeRefused) {
  grid_.SetRowCount(10);
  grid_.setFocus();
  grid_.SetRow(1);
  grid_.SetCol(1);
  bool allow = true;
  grid_.OnSelectCell = [&](int, int, bool& can) { can = allow; };
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(&grid_, &down);
  EXPECT_EQ(grid_.Row(), 2);
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
  QApplication::sendEvent(&grid_, &end);
  EXPECT_EQ(grid_.Row(), 9);
  allow = false;
  grid_.SetRow(3);
  EXPECT_EQ(grid_.Row(), 9);
}

// Typing into the current cell, as a user does: each change of the text is
// in the cell and told at once; Escape brings the old text back.
TEST_F(StringGridTest, TypingEditsTheCurrentCellWhenEditingIsOn) {
  grid_.SetColCount(3);
  grid_.SetRowCount(4);
  grid_.SetCell(1, 1, "12.50");
  grid_.SetCell(1, 2, "9");
  std::vector<std::string> told;
  grid_.OnSetEditText = [&](int col, int row, const std::string& text) {
    told.push_back(std::to_string(col) + "," + std::to_string(row) + ":" + text);
  };
  grid_.setFocus();
  QTest::keyClicks(&grid_, "7");
  EXPECT_EQ(grid_.Cell(1, 1), "12.50");  // editing is off
  EXPECT_FALSE(grid_.EditorMode());

  grid_.Editing = true;
  QTest::keyClicks(&grid_, "30");
  ASSERT_TRUE(grid_.EditorMode());
  EXPECT_EQ(grid_.Cell(1, 1), "30");
  EXPECT_EQ(told, (std::vector<std::string>{"1,1:3", "1,1:30"}));
  QTest::keyClick(&grid_, Qt::Key_Escape);
  EXPECT_FALSE(grid_.EditorMode());
  EXPECT_EQ(grid_.Cell(1, 1), "12.50");
  EXPECT_EQ(told.back(), "1,1:12.50");

  // F2 keeps the text; Down closes the editor and moves on.
  QTest::keyClick(&grid_, Qt::Key_F2);
  ASSERT_NE(grid_.InplaceEditor(), nullptr);
  QLineEdit* editor = grid_.InplaceEditor();
  editor->end(false);
  QTest::keyClicks(editor, "5");
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_FALSE(grid_.EditorMode());
  EXPECT_EQ(grid_.Cell(1, 1), "12.505");
  EXPECT_EQ(grid_.Row(), 2);

  // Backspace to nothing leaves an empty cell; Enter closes the editor.
  QTest::keyClick(&grid_, Qt::Key_Return);
  QTest::keyClick(grid_.InplaceEditor(), Qt::Key_Backspace);
  QTest::keyClick(grid_.InplaceEditor(), Qt::Key_Return);
  EXPECT_FALSE(grid_.EditorMode());
  EXPECT_EQ(told.back(), "1,2:");
  EXPECT_EQ(grid_.Cell(1, 2), "");
}

// A form holding an editing grid, as the programs' forms do: it counts the
// keys that reach its own handling and the runs of a shortcut bound on it.
class KeyedForm : public QWidget {
 public:
  KeyedForm() {
    grid.SetColCount(3);
    grid.SetRowCount(4);
    grid.Editing = true;
    grid.resize(300, 150);
    shortcut.setShortcuts({QKeySequence(Qt::Key_F7), QKeySequence(Qt::CTRL | Qt::Key_S)});
    addAction(&shortcut);
    QObject::connect(&shortcut, &QAction::triggered, [this] { ++shortcutRuns; });
  }
  StringGrid grid{this};
  QAction shortcut{this};
  int shortcutRuns = 0;
  std::map<int, int> keysReached;  // key code: times it reached the form

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    ++keysReached[event->key()];
    QWidget::keyPressEvent(event);
  }
};

struct KeyWhileTyping {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  bool shortcut;  // bound on the form
};

const KeyWhileTyping kKeysWhileTyping[] = {
    {"Insert", Qt::Key_Insert, Qt::NoModifier, false},
    {"Delete", Qt::Key_Delete, Qt::NoModifier, false},
    {"F1", Qt::Key_F1, Qt::NoModifier, false},
    {"F2", Qt::Key_F2, Qt::NoModifier, false},
    {"F3", Qt::Key_F3, Qt::NoModifier, false},
    {"F4", Qt::Key_F4, Qt::NoModifier, false},
    {"F5", Qt::Key_F5, Qt::NoModifier, false},
    {"F6", Qt::Key_F6, Qt::NoModifier, false},
    {"F7", Qt::Key_F7, Qt::NoModifier, true},
    {"F8", Qt::Key_F8, Qt::NoModifier, false},
    {"F9", Qt::Key_F9, Qt::NoModifier, false},
    {"F10", Qt::Key_F10, Qt::NoModifier, false},
    {"F11", Qt::Key_F11, Qt::NoModifier, false},
    {"F12", Qt::Key_F12, Qt::NoModifier, false},
    {"CtrlS", Qt::Key_S, Qt::ControlModifier, true},
    {"CtrlQ", Qt::Key_Q, Qt::ControlModifier, false},
    {"CtrlInsert", Qt::Key_Insert, Qt::ControlModifier, false},
    {"CtrlF5", Qt::Key_F5, Qt::ControlModifier, false},
    {"AltF5", Qt::Key_F5, Qt::AltModifier, false},
    {"AltInsert", Qt::Key_Insert, Qt::AltModifier, false},
    {"CtrlAltF3", Qt::Key_F3, Qt::ControlModifier | Qt::AltModifier, false},
    {"ShiftF10", Qt::Key_F10, Qt::ShiftModifier, false},
};

// A key pressed while a cell is typed into, sent where the user's focus is
// (the editor) or to the grid itself: the editor takes what it uses, the
// grid and then the form get the rest once, a shortcut of the form runs
// once, and the typed text stays in the cell.
class KeyWhileTypingTest : public ::testing::TestWithParam<std::tuple<KeyWhileTyping, bool>>,
                           WithQtApplication {};

TEST_P(KeyWhileTypingTest, ReachesTheGridAndTheFormOnceAndLeavesTheText) {
  const auto& [key, toEditor] = GetParam();
  KeyedForm form;
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.grid.setFocus();
  QTest::keyClicks(&form.grid, "2500");
  ASSERT_NE(form.grid.InplaceEditor(), nullptr);
  ASSERT_EQ(form.grid.Cell(1, 1), "2500");

  QWidget* target = toEditor ? static_cast<QWidget*>(form.grid.InplaceEditor()) : &form.grid;
  QTest::keyClick(target, key.key, key.modifiers);
  EXPECT_EQ(form.grid.Cell(1, 1), "2500");
  EXPECT_EQ(form.shortcutRuns, key.shortcut ? 1 : 0);
  EXPECT_LE(form.keysReached[key.key], 1);
  // The editor goes on taking what is typed.
  if (QLineEdit* editor = form.grid.InplaceEditor()) {
    editor->end(false);
    QTest::keyClicks(editor, "1");
    EXPECT_EQ(form.grid.Cell(1, 1), "25001");
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyWhileTypingTest,
                         testing::Combine(testing::ValuesIn(kKeysWhileTyping), testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "ToTheEditor" : "ToTheGrid");
                         });

}  // namespace
