/*
 * Builds the please-wait and About dialogs in code and tracks the wait window through a guarded
 * static pointer. Both ways of waiting create the window with NewWaitWindow, which closes an
 * earlier one first, and show it with ShowAtOnce. ShowWaitWindow then returns and leaves the
 * window up until CloseWaitWindow, a later wait or the end of its owner removes it.
 * WaitInWaitWindow instead runs an event loop of its own and deletes the window before it returns.
 * AwaitPayslips runs whatever function SetPayslipWait stored.
 */
#include "shared/ui/wait_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"

namespace {

// The window can also be deleted by its owner. QPointer then turns null by itself, so
// CloseWaitWindow and WaitWindow never meet a dangling pointer.
QPointer<TFWait>& CurrentWaitWindow() {
  static QPointer<TFWait> window;
  return window;
}

std::string MainFormCaption(std::string_view fallback) {
  const QWidget* main = MainForm();
  return main ? ToCp1251(main->windowTitle()) : std::string(fallback);
}

// How often a wait looks at what it waits for.
constexpr std::chrono::milliseconds kWaitLook{10};

std::function<bool(QWidget*)>& PayslipWait() {
  static std::function<bool(QWidget*)> wait;
  return wait;
}

// The size is settled first, because the frame that is centred is measured from it. Without a
// primary screen the window stays where it is.
void CentreOnScreen(QWidget* window) {
  window->adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
}

}  // namespace

TFWait::TFWait(QWidget* owner) : FormBase(owner, "FWait", MainFormCaption(" Работя"_cp)) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowStaysOnTopHint);
  auto* Image1 = MakeControl<QLabel>(this, "Image1");
  Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  auto* LblText1 = MakeControl<QLabel>(this, "LblText1", "Генериране на справка..."_cp);
  auto* LblText2 = MakeControl<QLabel>(this, "LblText2", "Моля, почакайте."_cp);
  // Shown only by a wait the user may give up.
  auto* BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  // A push button in a dialog is auto-default, so without this Enter could press it and give up
  // the wait.
  BtnCancel->setAutoDefault(false);
  BtnCancel->hide();
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* texts = new QVBoxLayout;
  texts->addWidget(LblText1);
  texts->addWidget(LblText2);
  texts->addWidget(BtnCancel, 0, Qt::AlignRight);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(Image1);
  layout->addLayout(texts);
}

namespace {

TFWait* NewWaitWindow(QWidget* owner, std::optional<std::string_view> caption,
                      std::optional<std::string_view> line) {
  CloseWaitWindow();
  auto* window = new TFWait(owner);
  CurrentWaitWindow() = window;
  // The constructor has already set the main form's caption, so an absent or empty one needs no
  // work here.
  if (caption && !caption->empty()) SetCaption(window, *caption);
  if (line) SetCaption(window->Control<QLabel>("LblText1"), *line);
  return window;
}

void ShowAtOnce(TFWait* window) {
  CentreOnScreen(window);
  window->show();
  // repaint() paints before it returns, while update() would only queue a paint for an event loop
  // the caller may not reach for a long time.
  window->repaint();
}

}  // namespace

void ShowWaitWindow(QWidget* owner, std::optional<std::string_view> caption,
                    std::optional<std::string_view> line) {
  ShowAtOnce(NewWaitWindow(owner, caption, line));
}

bool WaitInWaitWindow(QWidget* owner, std::string line,
                      const std::function<std::optional<std::string>()>& waiting) {
  // Guarded because the owner may delete the window while the loop below runs.
  const QPointer<TFWait> window = NewWaitWindow(owner, std::nullopt, line);
  window->Control<QPushButton>("BtnCancel")->show();
  window->setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  bool gaveUp = false;
  const auto giveUp = [&] {
    gaveUp = true;
    loop.quit();
  };
  // The button and Escape both end in rejected; destroyed covers a window that goes with its
  // owner. The handler refers to locals of this call, and having the loop as context ends the
  // connections with it.
  QObject::connect(window, &QDialog::rejected, &loop, giveUp);
  QObject::connect(window, &QObject::destroyed, &loop, giveUp);
  QTimer look;
  look.setInterval(kWaitLook);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (gaveUp || !window) return;
    std::optional<std::string> now = waiting();
    // Quitting without setting gaveUp is what makes the result true.
    if (!now) return loop.quit();
    // `line` holds the text on show, so the label is touched only when the text differs, and the
    // new text is kept for the next look.
    if (*now != line) SetCaption(window->Control<QLabel>("LblText1"), line = std::move(*now));
  });
  ShowAtOnce(window);
  look.start();
  loop.exec();
  look.stop();
  if (window) {
    // Without this the delete below would emit destroyed, run giveUp and turn a finished wait into
    // false.
    QObject::disconnect(window, nullptr, &loop, nullptr);
    delete window.data();
  }
  return !gaveUp;
}

void SetPayslipWait(std::function<bool(QWidget* owner)> wait) {
  PayslipWait() = std::move(wait);
}

bool AwaitPayslips(QWidget* owner) {
  const std::function<bool(QWidget*)>& wait = PayslipWait();
  return !wait || wait(owner);
}

void CloseWaitWindow() {
  // Deleting null does nothing, so this may be called with no window open; a real delete also
  // clears the guarded pointer.
  delete CurrentWaitWindow().data();
}

TFWait* WaitWindow() {
  return CurrentWaitWindow().data();
}

TFAbout::TFAbout(QWidget* owner) : FormBase(owner, "FAbout", MainFormCaption("About")) {
  QPalette p = palette();
  p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Base));
  setPalette(p);

  auto* ImgLogo = MakeControl<QLabel>(this, "ImgLogo");
  ImgLogo->setPixmap(QGuiApplication::windowIcon().pixmap(64, 64));
  auto* LblVersion = MakeControl<QLabel>(this, "LblVersion",
                                         std::string("Версия "_cp) + StrPrintf("%u.%u", 20u, 81u));
  auto* LblPromo = MakeControl<QLabel>(this, "LblPromo", "13.10.2026");
  QFont promoFont = LblPromo->font();
  promoFont.setPointSize(10);
  LblPromo->setFont(promoFont);
  // The panel of the supplier's contact lines: this program names no
  // supplier, so it stays empty.
  auto* PnlContacts = MakeControl<QFrame>(this, "PnlContacts");
  PnlContacts->setFrameShape(QFrame::StyledPanel);
  PnlContacts->setMinimumHeight(48);
  auto* BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  BtnOk->setDefault(true);

  auto* head = new QHBoxLayout;
  head->addWidget(ImgLogo);
  auto* versions = new QVBoxLayout;
  versions->addWidget(LblVersion);
  versions->addWidget(LblPromo);
  head->addLayout(versions);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(head);
  layout->addWidget(PnlContacts);
  layout->addWidget(BtnOk, 0, Qt::AlignHCenter);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void ShowAbout(QWidget* owner) {
  TFAbout about(owner);
  about.ShowModal();
}
