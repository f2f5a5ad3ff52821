#include "shared/ui/tree_grid_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QGuiApplication>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/numtext.h"
#include "platform/process.h"
#include "shared/records/system_settings.h"
#include "shared/ui/form.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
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

QTimer* AddSettingsTimer(QMainWindow& window, std::function<void()> follow) {
  auto* timer = new QTimer(&window);
  timer->setObjectName("SettingsTimer");
  timer->setInterval(kSettingsCheckInterval);
  QObject::connect(timer, &QTimer::timeout, &window, follow);
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &window,
                   [follow](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive) follow();
                   });
  return timer;
}

QLabel* AddMonthLabel(QWidget* topPanel, QHBoxLayout* layout) {
  layout->addStretch(1);
  auto* label = MakeControl<QLabel>(topPanel, "LblMonth");
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(label);
  layout->addSpacing(18);  // the month label ends 18 pixels before the panel's edge
  return label;
}

bool CanStartProgram(QWidget* owner, const std::filesystem::path& program) {
  const int problem = ProgramStartProblem(program);
  if (problem == 0) return true;
  if (problem == ENOENT)
    ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, "Липсващ файл"_cp,
                     PathToCp1251(program));
  else
    ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr,
                     std::string("Грешка "_cp) + std::to_string(problem) +
                         " при опит за стартиране на"_cp.c_str(),
                     PathToCp1251(program));
  return false;
}

QAction* AddMenuAction(QObject& owner, QMenu* menu, std::string_view name, std::string_view caption,
                       ShortcutOfItem shortcutOf) {
  auto* action = new QAction(FromCp1251(caption), &owner);
  action->setObjectName(QString::fromLatin1(name.data(), qsizetype(name.size())));
  if (const QKeySequence key = shortcutOf(name); !key.isEmpty()) action->setShortcut(key);
  menu->addAction(action);
  return action;
}

QAction* FindAction(const QObject& owner, std::string_view name) {
  return owner.findChild<QAction*>(QString::fromLatin1(name.data(), qsizetype(name.size())));
}

void BuildMenuBar(QMainWindow& window, const std::vector<MenuDef>& menus,
                  ShortcutOfItem shortcutOf) {
  QMenuBar* bar = window.menuBar();
  for (const MenuDef& def : menus) {
    QMenu* menu = bar->addMenu(FromCp1251(def.caption));
    menu->setObjectName(def.name);
    menu->menuAction()->setObjectName(QString(def.name) + "Menu");
    if (def.hidden) menu->menuAction()->setVisible(false);
    QMenu* target = menu;
    for (const MenuItem& item : def.items) {
      const std::string_view name = item.name;
      if (name == "-") {
        target->addSeparator();
      } else if (name == "<") {
        target = menu;
      } else if (name.front() == '>') {
        target = menu->addMenu(FromCp1251(item.caption));
        if (name.size() > 1) {
          target->setObjectName(QString::fromLatin1(name.data() + 1, qsizetype(name.size() - 1)));
          target->menuAction()->setObjectName(target->objectName());
        }
      } else {
        QAction* action = AddMenuAction(window, target, name, item.caption, shortcutOf);
        if (item.hidden) {
          action->setVisible(false);
          action->setEnabled(false);
        }
      }
    }
  }
}

void ConnectUnavailableCommands(QWidget& window, const std::vector<std::string_view>& working) {
  for (QAction* action : window.findChildren<QAction*>()) {
    const std::string name = action->objectName().toStdString();
    if (action->menu() || name.empty() ||
        std::find(working.begin(), working.end(), name) != working.end())
      continue;
    QObject::connect(action, &QAction::triggered, &window, [&window] {
      ShowMessageLines(&window, MB_OK | MB_ICONINFORMATION, nullptr,
                       "Командата още не е налична."_cp);
    });
  }
}
