/*
 * Makes the checks that decide whether the personnel program may start, and then the login. The
 * checks and the login return true when the start may go on; before a refusal over a month close
 * the user is told why.
 */
#include "personnel/records/staff_startup.h"

#include <array>

#include "payroll/engine/month_close.h"
#include "personnel/records/staff_settings.h"
#include "personnel/records/staff_window.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/settings/settings.h"
#include "shared/ui/event_sink.h"
#include "shared/ui/messages.h"
#include "shared/ui/startup_checks.h"
#include "shared/ui/users_forms.h"
#include "shared/users/users.h"

namespace personnel {

bool CheckFreeDiskSpace() {
  // The leading :: picks the shared function; without it the name would find this one, which takes
  // no text.
  return ::CheckFreeDiskSpace(
      "За нормалната работа на програмата\r\nе необходимо поне 1M свободно\r\nдисково пространство."_cp);
}

bool CheckUnfinishedWork(QWidget* owner) {
  // An unfinished restore can stop the start; the backup check's result is not used.
  if (!CheckUnfinishedRestore(owner)) return false;
  CheckUnfinishedBackup(owner);
  const UnfinishedMonthClose close = FindUnfinishedMonthClose();
  // Tested first, so a close still running is never finished from here.
  if (close.atWork) {
    ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr, MonthCloseAtWorkText(),
                     "Модул \"Персонал\" няма да бъде стартиран."_cp);
    return false;
  }
  if (!close.found) return true;
  // A read-only run leaves the journal alone, and the start goes on either way.
  if (close.stored) {
    // The close is done; the payroll program tells when its journal stays.
    if (!IsReadOnlyRun()) (void)FinishUnfinishedMonthClose();
    return true;
  }
  ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr,
                   UnfinishedMonthCloseText(close),
                   "То се довършва или отменя от модул \"Заплати\"."_cp,
                   "Стартирайте модул \"Заплати\" и след това отново този модул."_cp,
                   "Модул \"Персонал\" няма да бъде стартиран."_cp);
  return false;
}

bool SalariesPasswordAccess() {
  std::array<std::uint8_t, SalariesConfig::kSize> bytes{};
  // A missing or short file counts as no password.
  if (ReadFilePrefix(GetSalariesConfigPath(), bytes) != bytes.size()) return false;
  return DecodeSalariesConfig(bytes).passwordAccess != 0;
}

bool LoginAtStart(QWidget* owner) {
  // Either switch alone demands the login; the payroll file is read only when this program's own
  // is 0.
  if (CurrentStaffSettings().passwordAccess == 0 && !SalariesPasswordAccess()) {
    LoginAsMasterUser();
    return true;
  }
  TFPassword login(owner, LoginProgram::Staff);
  return login.ShowModal() == QDialog::Accepted;
}

bool ShowSplashAndLogin(std::chrono::milliseconds splash) {
  ShowSplash("Персонал"_cp, {}, splash);
  return LoginAtStart(nullptr);
}

}  // namespace personnel
