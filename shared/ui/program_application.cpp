#include "shared/ui/program_application.h"

#include <exception>

#include "platform/codepage.h"
#include "shared/ui/messages.h"

bool ProgramApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowMessageLines(nullptr, MB_OK | MB_ICONERROR, nullptr, error.what());
  } catch (...) {
    ShowMessageLines(nullptr, MB_OK | MB_ICONERROR, nullptr, "Неочаквана грешка."_cp);
  }
  return false;
}
