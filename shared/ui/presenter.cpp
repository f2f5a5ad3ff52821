#include "shared/ui/presenter.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <mutex>

#include "shared/ui/form.h"
#include "shared/ui/qt_presenter.h"

namespace {

struct ButtonSet {
  int count;
  std::array<int, 3> ids;
};

ButtonSet Buttons(unsigned type) {
  switch (type & MB_BUTTONMASK) {
    case MB_OKCANCEL:
      return {2, {IDOK, IDCANCEL, 0}};
    case MB_ABORTRETRYIGNORE:
      return {3, {IDABORT, IDRETRY, IDIGNORE}};
    case MB_YESNOCANCEL:
      return {3, {IDYES, IDNO, IDCANCEL}};
    case MB_YESNO:
      return {2, {IDYES, IDNO, 0}};
    case MB_RETRYCANCEL:
      return {2, {IDRETRY, IDCANCEL, 0}};
    default:
      return {1, {IDOK, 0, 0}};
  }
}

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

Presenter*& Installed() {
  static Presenter* presenter = nullptr;
  return presenter;
}

QPointer<QWidget>& TheMainForm() {
  static QPointer<QWidget> form;
  return form;
}

}  // namespace

void LookAfterAnswer(unsigned type, int answer) {
  // A box with one button tells; a question answered no or cancelled runs
  // nothing.
  if (MessageBoxButtonCount(type) > 1 && (answer == IDYES || answer == IDOK)) RunCommandLook();
}

void LookAfterConfirmedDialog(bool confirmed) {
  if (confirmed) RunCommandLook();
}

int MessageBoxButtonCount(unsigned type) {
  return Buttons(type).count;
}

int MessageBoxButton(unsigned type, int index) {
  const ButtonSet set = Buttons(type);
  return index >= 0 && index < set.count ? set.ids[static_cast<std::size_t>(index)] : 0;
}

int MessageBoxDefaultButton(unsigned type) {
  const int index = static_cast<int>((type & MB_DEFMASK) >> 8);
  return MessageBoxButton(type, index < MessageBoxButtonCount(type) ? index : 0);
}

Presenter& CurrentPresenter() {
  static QtPresenter qt;
  std::lock_guard guard(Lock());
  return Installed() ? *Installed() : qt;
}

Presenter* InstallPresenter(Presenter* presenter) {
  std::lock_guard guard(Lock());
  Presenter* previous = Installed();
  Installed() = presenter;
  return previous;
}

void SetMainForm(QWidget* form) {
  TheMainForm() = form;
}

QWidget* MainForm() {
  return TheMainForm().data();
}
