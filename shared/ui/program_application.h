// The application object of both programs: an exception that reaches the
// message loop is shown in the system's message box, and the loop goes on.
// Without a runtime folder of the session the program takes one of its own
// before Qt looks for it (ProvideRuntimeFolder, platform/instance_lock.h).
#pragma once

#include <QApplication>

class ProgramApplication : public QApplication {
 public:
  ProgramApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};
