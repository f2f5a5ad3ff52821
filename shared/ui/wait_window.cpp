#include "shared/ui/wait_window.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"

namespace {

QPointer<TFWait>& CurrentWaitWindow() {
  static QPointer<TFWait> window;
  return window;
}

std::string MainFormCaption(std::string_view fallback) {
  const QWidget* main = MainForm();
  return main ? ToCp1251(main->windowTitle()) : std::string(fallback);
}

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
  auto* texts = new QVBoxLayout;
  texts->addWidget(LblText1);
  texts->addWidget(LblText2);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(Image1);
  layout->addLayout(texts);
}

void ShowWaitWindow(QWidget* owner, std::optional<std::string_view> caption,
                    std::optional<std::string_view> line) {
  CloseWaitWindow();
  auto* window = new TFWait(owner);
  CurrentWaitWindow() = window;
  if (caption && !caption->empty()) SetCaption(window, *caption);
  if (line) SetCaption(window->Control<QLabel>("LblText1"), *line);
  CentreOnScreen(window);
  window->show();
  window->repaint();
}

void CloseWaitWindow() {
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
