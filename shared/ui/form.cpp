#include "shared/ui/form.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <utility>
#include <vector>

#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/startup_checks.h"
#include "shared/ui/wait_window.h"

namespace {

// How the next form shown writes (RecordEditorScope, DataWindowScope).
thread_local DataWrites t_pendingWrites = DataWrites::None;

constexpr int kObjectRole = Qt::UserRole;

std::function<void()>& CommandLook() {
  static std::function<void()> look;
  return look;
}

// The property of a button, menu or item whose use runs the command look.
constexpr char kLookHooked[] = "commandLookHooked";
// The form's filter of the commands without a button, and the property of
// a control it watches.
constexpr char kCommandEventFilter[] = "CommandEventFilter";
constexpr char kCommandEventsHooked[] = "commandEventsHooked";

// Runs the command look when an item of a form's menus is chosen by its
// shortcut (a menu opened runs it before any of its items is chosen).
class CommandLookFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Shortcut) RunCommandLook();
    return QObject::eventFilter(watched, event);
  }
};

// Whether the event runs a command of a form without a button: a double
// click (a grid's or a list's row), Enter, Escape (the form's cancel, or
// its close with a question), or the form's close.
bool CommandWithoutButton(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonDblClick:
    case QEvent::Close:
      return true;
    case QEvent::KeyPress:
      switch (static_cast<const QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

// Runs the command look before a form's widgets take such an event.  An
// event a widget leaves goes on to its parent: the look runs once for it
// (any other event seen in between ends that event's turn).
class CommandEventFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!CommandWithoutButton(event)) {
      looked_ = nullptr;
    } else if (event != looked_ || event->type() != lookedType_) {
      looked_ = event;
      lookedType_ = event->type();
      RunCommandLook();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const QEvent* looked_ = nullptr;
  QEvent::Type lookedType_ = QEvent::None;
};

// The windows that fill their figures again at the look, oldest first.
std::vector<FormBase*>& RefilledWindows() {
  static std::vector<FormBase*> windows;
  return windows;
}

// Whether the object was hooked already; marks it.
bool HookOnce(QObject* object) {
  if (object->property(kLookHooked).toBool()) return false;
  object->setProperty(kLookHooked, true);
  return true;
}

std::int64_t ObjectOf(const QVariant& v) {
  return v.isValid() ? v.toLongLong() : 0;
}

}  // namespace

FormBase::FormBase(QWidget* owner, std::string_view name, std::string_view caption1251)
    : QDialog(owner) {
  setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
  setWindowTitle(FromCp1251(caption1251));
  QPalette p = palette();
  p.setColor(QPalette::Window, FormColor());
  setPalette(p);
  setAutoFillBackground(true);
}

FormBase::~FormBase() {
  std::erase(RefilledWindows(), this);
}

void FormBase::RefillAtLook(std::function<void()> refill) {
  if (!refill_) RefilledWindows().push_back(this);
  refill_ = std::move(refill);
}

bool FormBase::RefillFromCurrentPayslips() {
  if (!AwaitPayslips(this)) return false;
  if (refill_) refill_();
  return true;
}

namespace {
int& RefillHolds() {
  static int holds = 0;
  return holds;
}
}  // namespace

RefillsHeld::RefillsHeld() {
  ++RefillHolds();
}

RefillsHeld::~RefillsHeld() {
  --RefillHolds();
}

void RefillOpenWindows() {
  static bool refilling = false;
  if (refilling || RefillHolds() > 0) return;
  refilling = true;
  // A refill may close a window or open one (a message): each window still
  // there, by a copy of the list.
  const std::vector<FormBase*> windows = RefilledWindows();
  for (FormBase* window : windows)
    if (std::ranges::find(RefilledWindows(), window) != RefilledWindows().end() &&
        window->refill_)
      window->refill_();
  refilling = false;
}

int FormBase::ShowModal() {
  if (const DataWrites writes = std::exchange(t_pendingWrites, DataWrites::None);
      writes != DataWrites::None && IsReadOnlyRun()) {
    dataNotWritable_ = true;
    ShowDataNotWritable(writes);
    DisableDirectWrites();
  }
  // Every command of the form looks at the data folder before it runs:
  // pressed comes before clicked, from a click() too.
  // A menu's item: its menu opens first, or its shortcut comes as an event.
  for (QAbstractButton* button : findChildren<QAbstractButton*>())
    if (HookOnce(button)) connect(button, &QAbstractButton::pressed, this, &RunCommandLook);
  for (QMenu* menu : findChildren<QMenu*>())
    if (HookOnce(menu)) connect(menu, &QMenu::aboutToShow, this, &RunCommandLook);
  QObject* filter = nullptr;
  for (QAction* action : findChildren<QAction*>()) {
    if (!HookOnce(action)) continue;
    if (!filter) filter = new CommandLookFilter(this);
    action->installEventFilter(filter);
  }
  // The commands without a button: a double click, Enter, Escape, the close
  // (with its "save?" question), on the form or any of its controls.
  auto* commands =
      findChild<QObject*>(QLatin1String(kCommandEventFilter), Qt::FindDirectChildrenOnly);
  if (!commands) {
    commands = new CommandEventFilter(this);
    commands->setObjectName(QLatin1String(kCommandEventFilter));
    installEventFilter(commands);
  }
  for (QWidget* widget : findChildren<QWidget*>())
    if (!widget->property(kCommandEventsHooked).toBool()) {
      widget->setProperty(kCommandEventsHooked, true);
      widget->installEventFilter(commands);
    }
  return CurrentPresenter().RunModal(*this);
}

void SetCommandLook(std::function<void()> look) {
  CommandLook() = std::move(look);
}

void RunCommandLook() {
  // Not within itself (a message the look shows), and on the forms' thread
  // only.
  static bool looking = false;
  const QCoreApplication* app = QCoreApplication::instance();
  if (looking || (app && QThread::currentThread() != app->thread())) return;
  if (const std::function<void()>& look = CommandLook()) {
    struct Looking {
      Looking() { looking = true; }
      ~Looking() { looking = false; }
      Looking(const Looking&) = delete;
      Looking& operator=(const Looking&) = delete;
    } const scope;
    look();
    RefillOpenWindows();
  }
}

std::string_view DataNotWritableNotice() {
  return "Папката с данните не може да бъде записвана: промените няма да бъдат запазени."_cp;
}

void FormBase::ShowDataNotWritable(DataWrites writes) {
  if (writes == DataWrites::OnOk) {
    // OK is the default button; a form without one names its OK "BtnOk".
    const QList<QPushButton*> buttons = findChildren<QPushButton*>();
    const bool hasDefault = std::ranges::any_of(buttons, &QPushButton::isDefault);
    for (QPushButton* button : buttons)
      if (hasDefault ? button->isDefault() : button->objectName() == QLatin1String("BtnOk"))
        button->setEnabled(false);
  }
  auto* line = MakeControl<QLabel>(this, "LblDataNotWritable", DataNotWritableNotice());
  line->setWordWrap(true);
  QPalette p = line->palette();
  p.setColor(QPalette::WindowText, Qt::darkRed);
  line->setPalette(p);
  // The line goes above everything else, across the form.
  QLayout* body = layout();
  if (auto* box = qobject_cast<QBoxLayout*>(body);
      box && box->direction() == QBoxLayout::TopToBottom) {
    box->insertWidget(0, line);
  } else if (body) {
    // A row or a grid moves whole, with its controls, onto a page under the
    // line; the form's margins and menu bar stay the form's.
    const QMargins margins = body->contentsMargins();
    QWidget* menuBar = body->menuBar();
    body->setMenuBar(nullptr);
    auto* page = new QWidget(this);
    page->setLayout(body);  // takes the layout from the form
    body->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margins);
    column->setSizeConstraint(body->sizeConstraint());
    column->setMenuBar(menuBar);
    column->addWidget(line);
    column->addWidget(page, 1);
  } else {
    line->adjustSize();
    line->move(8, 8);
  }
}

RecordEditorScope::RecordEditorScope(DataWrites writes)
    : outer_(std::exchange(t_pendingWrites, writes)) {}

RecordEditorScope::~RecordEditorScope() {
  t_pendingWrites = outer_;
}

QPushButton* AddOkCancelButtons(QDialog& form, QBoxLayout* layout, std::string_view okName,
                                std::string_view okCaption1251, std::string_view cancelName) {
  auto* ok = MakeControl<QPushButton>(&form, okName, okCaption1251);
  auto* cancel = MakeControl<QPushButton>(&form, cancelName, "Отказ"_cp);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);
  return ok;
}

QWidget* AddTabSheet(QTabWidget* pages, std::string_view name, std::string_view caption1251) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
  pages->addTab(page, FromCp1251(caption1251));
  return page;
}

void SetCaption(QWidget* widget, std::string_view caption1251) {
  if (!widget) return;
  const QString text = FromCp1251(caption1251);
  if (auto* label = qobject_cast<QLabel*>(widget))
    label->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    button->setText(text);
  else if (auto* group = qobject_cast<QGroupBox*>(widget))
    group->setTitle(text);
  else if (widget->isWindow())
    widget->setWindowTitle(text);
  else if (auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
           stack && qobject_cast<QTabWidget*>(stack->parentWidget()))
    qobject_cast<QTabWidget*>(stack->parentWidget())->setTabText(stack->indexOf(widget), text);
}

std::string ControlText(const QWidget* control) {
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return ToCp1251(edit->text());
  if (auto* combo = qobject_cast<const QComboBox*>(control)) return ToCp1251(combo->currentText());
  if (auto* label = qobject_cast<const QLabel*>(control)) return ToCp1251(label->text());
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return ToCp1251(button->text());
  return {};
}

void SetControlText(QWidget* control, std::string_view text1251) {
  const QString text = FromCp1251(text1251);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    if (combo->isEditable())
      combo->setEditText(text);
    else
      combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
  } else {
    SetCaption(control, text1251);
  }
}

void AddItem(QComboBox* combo, std::string_view text1251, std::int64_t object) {
  combo->addItem(FromCp1251(text1251), QVariant::fromValue<qlonglong>(object));
}

void InsertItem(QComboBox* combo, int index, std::string_view text1251, std::int64_t object) {
  combo->insertItem(index, FromCp1251(text1251), QVariant::fromValue<qlonglong>(object));
}

void AddItem(QListWidget* list, std::string_view text1251, std::int64_t object) {
  auto* item = new QListWidgetItem(FromCp1251(text1251), list);
  item->setData(kObjectRole, QVariant::fromValue<qlonglong>(object));
}

void AddCheckItem(QListWidget* list, std::string_view text1251, std::int64_t object, bool checked) {
  AddItem(list, text1251, object);
  QListWidgetItem* item = list->item(list->count() - 1);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CheckAllItems(QListWidget* list, bool checked) {
  for (int i = 0; i < list->count(); ++i)
    list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QHBoxLayout* MakeCheckImages(QWidget* form) {
  auto* ImageCheck = MakeControl<QToolButton>(form, "ImageCheck");
  auto* ImageUncheck = MakeControl<QToolButton>(form, "ImageUncheck");
  ImageCheck->setIcon(form->style()->standardIcon(QStyle::SP_DialogApplyButton));
  ImageUncheck->setIcon(form->style()->standardIcon(QStyle::SP_DialogDiscardButton));
  ImageCheck->setAutoRaise(true);
  ImageUncheck->setAutoRaise(true);
  auto* row = new QHBoxLayout;
  row->addWidget(ImageCheck);
  row->addWidget(ImageUncheck);
  row->addStretch(1);
  return row;
}

QHBoxLayout* MakeCheckButtons(QWidget* form, QListWidget* list) {
  auto* BtnAll = MakeControl<QPushButton>(form, "BtnAll", "Всички"_cp);
  auto* BtnNone = MakeControl<QPushButton>(form, "BtnNone", "Изчисти"_cp);
  QObject::connect(BtnAll, &QPushButton::clicked, list, [list] { CheckAllItems(list, true); });
  QObject::connect(BtnNone, &QPushButton::clicked, list, [list] { CheckAllItems(list, false); });
  auto* row = new QHBoxLayout;
  row->addWidget(BtnAll);
  row->addWidget(BtnNone);
  row->addStretch(1);
  return row;
}

std::int64_t ItemObject(const QComboBox* combo, int index) {
  return index >= 0 && index < combo->count() ? ObjectOf(combo->itemData(index, kObjectRole)) : 0;
}

std::int64_t ItemObject(const QListWidget* list, int index) {
  const QListWidgetItem* item = list->item(index);
  return item ? ObjectOf(item->data(kObjectRole)) : 0;
}

int FindItemObject(const QComboBox* combo, std::int64_t object) {
  for (int i = 0; i < combo->count(); ++i)
    if (ItemObject(combo, i) == object) return i;
  return -1;
}

void SelectItemObjectOrFirst(QComboBox* combo, std::int64_t object) {
  const int index = FindItemObject(combo, object);
  combo->setCurrentIndex(index >= 0 ? index : (combo->count() > 0 ? 0 : -1));
}

int FindItemObject(const QListWidget* list, std::int64_t object) {
  for (int i = 0; i < list->count(); ++i)
    if (ItemObject(list, i) == object) return i;
  return -1;
}
