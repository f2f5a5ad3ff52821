// The body of both programs' main windows: the top panel over a tree of
// tables on the left and the grid of the chosen table on the right.
#pragma once

#include <string_view>

class QMainWindow;
class QTreeWidget;
class QWidget;
class StringGrid;

struct TreeGridArea {
  QTreeWidget* tree = nullptr;
  StringGrid* grid = nullptr;
};

// Builds the area as the window's central widget: the tree (named as
// given), the grid SGSingleTable hidden until the tables are loaded, with
// rows selected whole, two columns and one empty data row, and the mouse
// wheel scrolling it.
TreeGridArea BuildTreeGridArea(QMainWindow& window, QWidget* topPanel, std::string_view treeName);
