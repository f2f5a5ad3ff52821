// The application object of both programs: an exception that reaches the
// message loop is shown in the system's message box, and the loop goes on.
#pragma once

#include <QApplication>

class ProgramApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override;
};
