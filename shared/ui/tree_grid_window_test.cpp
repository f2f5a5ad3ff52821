/*
 * Turns a small table of menu definitions into a real menu bar on a main window, then reads the
 * result back through Qt's own actions. The table and the shortcut function are the two inputs of
 * BuildMenuBar; the test finds the built items by name and checks their nesting, visibility and
 * shortcuts.
 */
#include "shared/ui/tree_grid_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "platform/codepage.h"
#include "shared/ui/form_testing.h"

namespace {

class MenuTablesTest : public ::testing::Test, WithQtApplication {};

QKeySequence TestShortcut(std::string_view name) {
  return name == "NExit" ? QKeySequence(Qt::ALT | Qt::Key_F4) : QKeySequence();
}

const std::vector<MenuDef>& TestMenus() {
  // The items are a flat list: a name starting with ">" opens a submenu, "<" closes it and "-" is
  // a separator. NCalc therefore lands in the first submenu and NZip in NService, which leaves
  // four entries directly under NSystem. A trailing true hides the item or the whole menu.
  static const std::vector<MenuDef> menus = {
      {"NSystem",
       "Система"_cp,
       {{">", "Настройки"_cp},
        {"NCalc", "Пресмятания..."_cp},
        {"<"},
        {"-"},
        {">NService", "Сервизни"_cp},
        {"NZip", "Архивиране..."_cp, true},
        {"<"},
        {"NExit", "Край на работата"_cp}}},
      {"NHelp", "Помощ"_cp, {{"NIndex", "Помощ"_cp}}, true},
  };
  return menus;
}

// actions() lists hidden actions too, so the result shows the structure and not what is visible.
QStringList Entries(const QMenu* menu) {
  QStringList entries;
  for (const QAction* action : menu->actions())
    entries << (action->isSeparator() ? QString("-") : action->text());
  return entries;
}

TEST_F(MenuTablesTest, TheTablesBuildTheMenusTheirSubmenusAndSeparators) {
  QMainWindow window;
  BuildMenuBar(window, TestMenus(), TestShortcut);

  QAction* system = FindAction(window, "NSystemMenu");
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(system->isVisible());
  EXPECT_EQ(Entries(system->menu()),
            QStringList({QString::fromUtf8("Настройки"), "-", QString::fromUtf8("Сервизни"),
                         QString::fromUtf8("Край на работата")}));
  // An unnamed submenu stays unnamed; a named one names its menu and item.
  QMenu* settings = system->menu()->actions()[0]->menu();
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->objectName().isEmpty());
  EXPECT_TRUE(settings->menuAction()->objectName().isEmpty());
  EXPECT_EQ(Entries(settings), QStringList({QString::fromUtf8("Пресмятания...")}));
  QAction* service = FindAction(window, "NService");
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->menu()->objectName(), "NService");
  // The first object an action is associated with is the menu it was added to.
  EXPECT_EQ(FindAction(window, "NZip")->associatedObjects().first(), service->menu());

  // Hidden items and menus are neither shown nor usable; shortcuts follow
  // the names.
  EXPECT_FALSE(FindAction(window, "NZip")->isVisible());
  EXPECT_FALSE(FindAction(window, "NZip")->isEnabled());
  EXPECT_FALSE(FindAction(window, "NHelpMenu")->isVisible());
  EXPECT_EQ(FindAction(window, "NExit")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
  EXPECT_TRUE(FindAction(window, "NCalc")->shortcut().isEmpty());
  EXPECT_EQ(FindAction(window, "NMissing"), nullptr);
}

}  // namespace
