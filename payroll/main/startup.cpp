/*
 * Brings the payroll program from its created main form to a logged-in user and words the messages
 * of the start. The one-time data conversion runs while the splash is up, guarded by a marker file
 * and a hold on the data folder, and the login comes after it. The warning about unreadable files
 * gathers faults from the table registry and from three further tables, and marks them as told, so
 * calling it does more than build a text.
 */
#include "payroll/main/startup.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <array>
#include <chrono>
#include <ctime>
#include <system_error>
#include <thread>

#include "payroll/engine/extra_payments.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/recalc.h"
#include "payroll/main/main_window.h"
#include "platform/codepage.h"
#include "platform/instance_lock.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/records/codec.h"
#include "shared/records/errors_log.h"
#include "shared/records/kept_data.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"
#include "shared/ui/event_sink.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/users_forms.h"
#include "shared/users/users.h"

bool CheckFreeDiskSpace() {
  return CheckFreeDiskSpace(
      "За нормалната работа на програмата\r\nе необходимо поне 1 M свободно\r\nдисково пространство."_cp);
}

std::string UnreadableFilesWarningText() {
  std::vector<KeptFileFault> files;
  for (const UnreadableTable& table : GetUnreadableTables())
    files.push_back({table.path, table.error});
  // A table that is null is passed over, and a read error of 0 means that there is no fault to
  // report.
  for (const auto& table : {AbsencesTable(), StaffCalendarsTable(), ExtraPaymentsTable()})
    if (table && table->ReadError() != 0) files.push_back({table->Path(), table->ReadError()});
  if (files.empty()) return {};
  // The register finds the same files when it builds what it keeps from
  // them: the user is told of each once.
  NoteKeptFileFaultsTold(files);
  std::string text = files.size() == 1
                         ? std::string("Файлът не може да бъде прочетен:"_cp)
                         : std::string("Следните файлове не могат да бъдат прочетени:"_cp);
  for (const auto& [path, error] : files)
    text += "\r\n" + PathToCp1251(path) + " (" + FileErrorText(error) + ")";
  text += "\r\n";
  text += files.size() == 1 ? std::string("Фишовете за заплати, които зависят от него,"_cp)
                            : std::string("Фишовете за заплати, които зависят от тях,"_cp);
  text += " не се преизчисляват и остават такива, каквито са записани."_cp;
  return text;
}

bool CheckDataFormatMarker(const std::function<bool()>& convert) {
  std::error_code ec;
  // Looked at before the folder is taken, so a converted folder needs no hold. With the error code
  // exists does not throw; a failed look counts as no marker.
  if (std::filesystem::exists(DataFormatMarkerPath(), ec)) return false;
  // The conversion is whole-folder work: a copy that starts at the same
  // moment waits while the other converts, then finds its marker.  Without
  // the folder the conversion is left for the next start.
  FolderWork work;
  (void)RetryWithin(FileRetry().total, FileRetry().writeWait, [&] {
    // The hold belongs to the function and not to the lambda, so it lasts over the conversion and
    // the writing of the marker.
    work = FolderWork::Take(GetProgramFolder(), kDataFormatWork);
    return work.held();
  });
  // The second look is needed because another copy may have converted while this one waited;
  // without it the data would be converted twice.
  if (!work || std::filesystem::exists(DataFormatMarkerPath(), ec)) return false;
  // An empty function counts as a conversion that succeeded. A failed one leaves no marker but
  // still gives true, since it did run.
  if (convert && !convert()) return true;
  // A marker that cannot be written is only logged, and the next start, finding none, converts
  // again.
  if (!WriteDataFormatMarker())
    (void)AppendErrorsLog(FormatErrorsLogHeader(DataFormatMarkerPath()) + "\r\n" +
                          std::string("Файлът не може да бъде записан."_cp));
  return true;
}

bool LoginAtStart(QWidget* owner) {
  if (CurrentSalariesConfig().passwordAccess == 0) {
    LoginAsMasterUser();
    return true;
  }
  TFPassword login(owner, LoginProgram::Salaries);
  return login.ShowModal() == QDialog::Accepted;
}

bool ShowSplashAndLogin(std::chrono::milliseconds splash) {
  ShowSplash(
      "Заплати"_cp,
      [] {
        // Data the program may not write are shown as they are.
        if (IsReadOnlyRun()) return;
        // The lambda reports success in every case, so the marker is written whenever the
        // conversion has returned.
        CheckDataFormatMarker([] {
          ConvertDeductionQuantities();
          return true;
        });
      },
      splash);
  if (LoginAtStart(nullptr)) return true;
  StopRecalcThread();
  return false;
}
