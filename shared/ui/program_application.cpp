#include "shared/ui/program_application.h"

#include <exception>

#include "platform/codepage.h"
#include "platform/instance_lock.h"
#include "shared/ui/messages.h"

namespace {

// The argument count, once the runtime folder is there.
int& WithRuntimeFolder(int& argc) {
  static_cast<void>(ProvideRuntimeFolder());  // without one Qt takes its own and says so
  return argc;
}

}  // namespace

ProgramApplication::ProgramApplication(int& argc, char** argv)
    : QApplication(WithRuntimeFolder(argc), argv) {}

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
