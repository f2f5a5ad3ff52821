// Staff, the personnel program: the checks before anything is opened, the
// main window with the start-up work of its creation, the splash and the
// login, the message loop and the end.
#include <QApplication>
#include <QTranslator>

#include "personnel/agencies/forms/notification_forms.h"
#include "personnel/records/edit_template.h"
#include "personnel/records/new_staff.h"
#include "personnel/records/record_forms.h"
#include "personnel/records/staff_startup.h"
#include "personnel/records/staff_window.h"
#include "platform/codepage.h"
#include "platform/instance_lock.h"
#include "shared/ui/event_sink.h"
#include "shared/ui/messages.h"
#include "shared/ui/program_application.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/startup_checks.h"
#include "shared/ui/translations.h"

int main(int argc, char** argv) {
  ProgramApplication app(argc, argv);
  const auto translations = InstallQtTranslations();
  const bool writable = CheckDataFolderWritable();
  if (writable && !personnel::CheckFreeDiskSpace()) return 0;
  if (!TakeInstanceLock("Програмата вече е стартирана."_cp)) return 0;
  RemoveLeftoverTempFiles();
  app.setApplicationDisplayName(FromCp1251(" ЗЕЛТО Персонал"_cp));
  if (!writable) ShowReadOnlyDataFolderMessage();

  personnel::InstallAgencyForms();
  personnel::InstallStaffCard();
  personnel::InstallEditTemplate();
  personnel::InstallRecordForms();
  personnel::TFMain main;
  // The table events of the creation wait for the login and for the
  // answers about damaged files when the main window first shows.
  main.EventSink().Hold();
  main.FormCreate();
  if (main.StartRefused()) {
    CloseInstanceMutex();
    return 0;
  }
  personnel::CreateFindDialog(&main);
  if (!personnel::ShowSplashAndLogin()) {
    CloseInstanceMutex();
    return 0;
  }

  main.show();
  app.exec();
  CloseInstanceMutex();
  return 0;
}
