// The body of both programs' main windows: the top panel over a tree of
// tables on the left and the grid of the chosen table on the right, and the
// menus built from their tables.
#pragma once

#include <QKeySequence>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

class QAction;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QMenu;
class QObject;
class QTimer;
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

// Ends the top panel's row with the bold month label LblMonth, 18 pixels
// before the panel's right edge.
QLabel* AddMonthLabel(QWidget* topPanel, QHBoxLayout* layout);

// The window's look at System.cfg, which another program may change: the
// timer "SettingsTimer" (every kSettingsCheckInterval, not started) and the
// program becoming active call `follow`.
QTimer* AddSettingsTimer(QMainWindow& window, std::function<void()> follow);

// Whether the other program can be started; when not, the user is told why.
bool CanStartProgram(QWidget* owner, const std::filesystem::path& program);

// One item of a menu table: name, caption, and whether the form keeps it
// hidden.  "-" is a separator; a name starting with '>' opens a submenu with
// the item's caption (named after the rest of the name, when there is one)
// and "<" ends it.
struct MenuItem {
  const char* name;
  std::string_view caption;
  bool hidden = false;
};

// One menu of the menu bar and its items.
struct MenuDef {
  const char* name;
  std::string_view caption;
  std::vector<MenuItem> items;
  bool hidden = false;
};

// The shortcut of the item of that name; empty for none.
using ShortcutOfItem = QKeySequence (*)(std::string_view name);

// Adds to the menu an action owned by the window, with the name as its
// objectName and the shortcut of that name.
QAction* AddMenuAction(QObject& owner, QMenu* menu, std::string_view name, std::string_view caption,
                       ShortcutOfItem shortcutOf);
// The menu item, pop-up item or button action of that name owned by the
// window.
QAction* FindAction(const QObject& owner, std::string_view name);
// Fills the window's menu bar from the tables: menu "X" is named X and its
// bar item "XMenu".
void BuildMenuBar(QMainWindow& window, const std::vector<MenuDef>& menus,
                  ShortcutOfItem shortcutOf);
// Every named item of the window outside the working commands tells, when
// chosen, that the command is not available yet.
void ConnectUnavailableCommands(QWidget& window, const std::vector<std::string_view>& working);
