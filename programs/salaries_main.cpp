// Salaries, the payroll program: the checks before anything is opened, the
// main window with the start-up work of its creation, the splash and the
// login, the message loop and the end.
#include <QApplication>
#include <QTranslator>

#include "payroll/entry/record_editors_entry.h"
#include "payroll/main/main_window.h"
#include "payroll/main/startup.h"
#include "platform/codepage.h"
#include "platform/instance_lock.h"
#include "shared/ui/event_sink.h"
#include "shared/ui/messages.h"
#include "shared/ui/program_application.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/translations.h"

int main(int argc, char** argv) {
  ProgramApplication app(argc, argv);
  // Qt's own buttons and dialogs in Bulgarian, as the program's texts are.
  const auto translations = InstallQtTranslations();
  // A data folder the program may not write needs no free space: it is
  // shown as it is, and said so once.
  const bool writable = CheckDataFolderWritable();
  if (writable && !CheckFreeDiskSpace()) return 0;
  if (!TakeInstanceLock("Програмата е вече стартирана."_cp)) return 0;
  RemoveLeftoverTempFiles();
  app.setApplicationDisplayName(FromCp1251(" ЗЕЛТО Заплати"_cp));
  if (!writable) ShowReadOnlyDataFolderMessage();
  ReportSettingsSaveFailures();

  InstallPayrollRecordEditors();
  TFMain main;
  // The table events of the creation wait until the main form has shown and
  // the user has answered for the damaged files (FormShow).
  main.EventSink().Hold();
  main.FormCreate();
  if (main.StartRefused()) {
    CloseInstanceMutex();
    return 0;
  }
  CreateFindDialog(&main);
  if (!ShowSplashAndLogin()) {
    CloseInstanceMutex();
    return 0;
  }

  main.show();
  app.exec();
  CloseInstanceMutex();
  return 0;
}
