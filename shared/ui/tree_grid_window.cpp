#include "shared/ui/tree_grid_window.h"

#include <QMainWindow>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shared/ui/form.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/string_grid.h"

TreeGridArea BuildTreeGridArea(QMainWindow& window, QWidget* topPanel, std::string_view treeName) {
  TreeGridArea area;
  auto* splitter = new QSplitter(Qt::Horizontal, &window);
  splitter->setObjectName("Splitter1");
  area.tree = MakeControl<QTreeWidget>(splitter, treeName);
  area.tree->setHeaderHidden(true);
  area.tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid* grid = area.grid = MakeControl<StringGrid>(splitter, "SGSingleTable");
  grid->SetColCount(2);
  grid->SetDefaultColWidth(80);
  grid->SetDefaultRowHeight(17);
  grid->SetRowSelect(true);
  grid->setVisible(false);
  grid->OnMouseWheelDown = [grid](bool& handled) { GridWheelDown(*grid, handled); };
  grid->OnMouseWheelUp = [grid](bool& handled) { GridWheelUp(*grid, handled); };
  splitter->addWidget(area.tree);
  splitter->addWidget(grid);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({185, 800});

  auto* central = new QWidget(&window);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(topPanel);
  layout->addWidget(splitter, 1);
  window.setCentralWidget(central);
  ClearGridRow(*grid, 1);
  return area;
}
