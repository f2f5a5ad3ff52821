#include "shared/ui/pick_date.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <ctime>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace {

constexpr const char* kDayTitles[7] = {"П", "В", "С", "Ч", "П", "С", "Н"};

void Today(PickedDate& date) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  date = {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

bool IsValid(const PickedDate& d) {
  return IsValidDate(d.day, d.month, d.year);
}

}  // namespace

PickedDate& CurrentPickedDate() {
  static PickedDate date;
  return date;
}

TFPickDate::TFPickDate(QWidget* owner) : FormBase(owner, "FPickDate", " Календар"_cp) {
  PickedDate& picked = CurrentPickedDate();
  if (!IsValid(picked)) Today(picked);

  cmbYear_ = MakeControl<QComboBox>(this, "CmbYear");
  cmbMonth_ = MakeControl<QComboBox>(this, "CmbMonth");
  cmbYear_->setMaxVisibleItems(12);
  cmbMonth_->setMaxVisibleItems(12);
  PickedDate today;
  Today(today);
  if (picked.year < today.year - 3) AddItem(cmbYear_, StrPrintf("%d", picked.year), picked.year);
  for (int y = today.year - 3; y <= today.year + 3; ++y) AddItem(cmbYear_, StrPrintf("%d", y), y);
  if (picked.year > today.year + 3) AddItem(cmbYear_, StrPrintf("%d", picked.year), picked.year);
  cmbYear_->setCurrentIndex(FindItemObject(cmbYear_, picked.year));
  for (int m = 1; m <= 12; ++m) AddItem(cmbMonth_, MonthNames[std::size_t(m)], m);
  cmbMonth_->setCurrentIndex(picked.month - 1);

  auto* layout = new QVBoxLayout(this);
  auto* lists = new QHBoxLayout;
  lists->addWidget(cmbMonth_, 1);
  lists->addWidget(cmbYear_);
  layout->addLayout(lists);
  auto* days = new QGridLayout;
  days->setSpacing(1);
  for (int d = 0; d < 7; ++d) {
    auto* title =
        MakeControl<QLabel>(this, StrPrintf("LblDay%d", d + 1), cp1251::FromUtf8(kDayTitles[d]));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    days->addWidget(title, 0, d);
  }
  // The cells are copies of the model cell.
  panelModel_ = MakeControl<QLabel>(this, "PanelModel");
  panelModel_->setFixedSize(28, 22);
  QFont bold = panelModel_->font();
  bold.setBold(true);
  panelModel_->setFont(bold);
  panelModel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panelModel_->setAlignment(Qt::AlignCenter);
  panelModel_->setAutoFillBackground(true);
  panelModel_->hide();
  for (int i = 0; i < kCells; ++i) {
    auto* cell = MakeControl<QLabel>(this, StrPrintf("DayPanel%d", i + 1));
    cell->setFixedSize(panelModel_->size());
    cell->setFont(panelModel_->font());
    cell->setFrameStyle(panelModel_->frameStyle());
    cell->setAlignment(panelModel_->alignment());
    cell->setAutoFillBackground(true);
    cell->installEventFilter(this);
    cells_[std::size_t(i)] = cell;
    days->addWidget(cell, 1 + i / 7, i % 7);
  }
  layout->addLayout(days);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* btnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  btnOk->setDefault(true);
  auto* btnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(cmbYear_, &QComboBox::currentIndexChanged, this, [this] { MonthChange(); });
  connect(cmbMonth_, &QComboBox::currentIndexChanged, this, [this] { MonthChange(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  MonthChange();
}

void TFPickDate::PaintCell(int index, bool highlighted) {
  QLabel* cell = cells_[std::size_t(index)];
  QPalette p = cell->palette();
  p.setColor(QPalette::Window, palette().color(highlighted ? QPalette::Highlight : QPalette::Base));
  p.setColor(QPalette::WindowText,
             palette().color(highlighted ? QPalette::HighlightedText : QPalette::Text));
  cell->setPalette(p);
  cell->setProperty("highlighted", highlighted);
}

bool TFPickDate::IsCellHighlighted(int index) const {
  return cells_[std::size_t(index)]->property("highlighted").toBool();
}

void TFPickDate::MonthChange() {
  if (cmbYear_->currentIndex() < 0 || cmbMonth_->currentIndex() < 0) return;
  const int year = int(ItemObject(cmbYear_, cmbYear_->currentIndex()));
  const int month = int(ItemObject(cmbMonth_, cmbMonth_->currentIndex()));
  if (!IsValidDate(1, month, year)) return;
  PickedDate& picked = CurrentPickedDate();
  if (picked.day < 1 || picked.day > DaysInMonth(month, year)) picked.day = 1;
  picked.month = month;
  picked.year = year;
  const int first = DayOfWeek(1, month, year);
  const int length = DaysInMonth(month, year);
  for (int i = 0; i < kCells; ++i) {
    const int day = i - first + 1;
    const bool inMonth = day >= 1 && day <= length;
    cells_[std::size_t(i)]->setText(inMonth ? QString::number(day) : QString());
    PaintCell(i, inMonth && day == picked.day);
  }
}

void TFPickDate::DayPanelClick(int index) {
  if (index < 0 || index >= kCells) return;
  const QString text = cells_[std::size_t(index)]->text();
  PickedDate& picked = CurrentPickedDate();
  if (text.isEmpty() || text.toInt() == picked.day) return;
  for (int i = 0; i < kCells; ++i)
    if (cells_[std::size_t(i)]->text().toInt() == picked.day) PaintCell(i, false);
  picked.day = text.toInt();
  PaintCell(index, true);
}

void TFPickDate::BtnOkClick() {
  accept();
}

bool TFPickDate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    for (int i = 0; i < kCells; ++i) {
      if (watched != cells_[std::size_t(i)]) continue;
      DayPanelClick(i);
      if (event->type() == QEvent::MouseButtonDblClick && !cells_[std::size_t(i)]->text().isEmpty())
        BtnOkClick();
      return true;
    }
  }
  return FormBase::eventFilter(watched, event);
}

bool PickDateForControl(QWidget* owner, QWidget* control) {
  PickedDate& picked = CurrentPickedDate();
  if (control) {
    std::string text = ControlText(control);
    int d = 0, m = 0, y = 0;
    if (ValidateByType(text, ValueType::DATE) && ParseDate(ValueType::DATE, text, d, m, y) &&
        IsValidDate(d, m, y))
      picked = {d, m, y};
  }
  TFPickDate form(owner);
  form.adjustSize();
  if (control) {
    const QRect field(control->mapToGlobal(QPoint(0, 0)), control->size());
    const QRect screen = control->screen() ? control->screen()->availableGeometry() : QRect();
    QPoint at = field.bottomLeft() + QPoint(0, 1);
    const QSize size = form.size();
    if (!screen.isEmpty() && at.x() + size.width() > screen.right() + 1)
      at.setX(field.right() + 1 - size.width());
    if (!screen.isEmpty() && at.y() + size.height() > screen.bottom() + 1)
      at.setY(field.top() - size.height());
    form.setGeometry(QRect(at, size));
  } else {
    form.Control<QPushButton>("BtnOk")->setEnabled(false);
    form.Control<QPushButton>("BtnCancel")->setEnabled(false);
    if (const QScreen* screen = form.screen())
      form.move(screen->availableGeometry().center() - form.rect().center());
  }
  if (form.ShowModal() != QDialog::Accepted) return false;
  if (!IsValid(picked)) return false;
  const QString date =
      QString::fromLatin1(FormatDate(picked.day, picked.month, picked.year).c_str());
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(date);
    edit->setCursorPosition(int(date.size()));
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    combo->setEditText(date);
    if (combo->lineEdit()) combo->lineEdit()->setCursorPosition(int(date.size()));
  } else {
    return false;
  }
  control->setFocus();
  return true;
}
