/*
 * Decides at program start whether work may begin, and tells the user when something stands in the
 * way. For the instance lock and the restore, false means the program is to end; from the writable
 * probe it means a read-only run. That probe has to come before the restore and backup checks: it
 * registers the folder that IsReadOnlyRun asks about and sets g_folderError for the read-only
 * message. Leftover removal needs the lock from TakeInstanceLock, and the splash runs the caller's
 * loading work on the calling thread.
 */
#include "shared/ui/startup_checks.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/codepage.h"
#include "platform/instance_lock.h"
#include "shared/core/file_swap.h"
#include "shared/core/files.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/zip/archive_restore.h"
#include "shared/zip/info_zip.h"

namespace {

constexpr std::uintmax_t kMinimumFreeKilobytes = 1024;

int g_folderError = 0;  // why the data folder cannot be written

}  // namespace

bool IsFreeSpaceEnough(std::uintmax_t freeBytes) {
  // Dividing before rounding keeps the largest value from wrapping, as adding 512 first would.
  // 1048064 bytes are 1023 KB with 512 over, so they round to 1024 and pass; one byte less leaves
  // 511 over and fails.
  const std::uintmax_t kilobytes = freeBytes / 1024 + (freeBytes % 1024 >= 512 ? 1 : 0);
  return kilobytes >= kMinimumFreeKilobytes;
}

bool CheckFreeDiskSpace(std::string_view message) {
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(GetProgramFolder(), ec);
  // An error counts as enough space, so a file system that cannot be asked does not stop the
  // program.
  if (ec || IsFreeSpaceEnough(space.available)) return true;
  ShowMessageLines(QApplication::activeWindow(), MB_OK, " Зелто"_cp, std::string(message));
  return false;
}

bool CheckDataFolderWritable() {
  const std::filesystem::path folder = GetProgramFolder();
  g_folderError = ProbeFolderWritable(folder);
  // Only an access-denied error makes the run read-only; g_folderError keeps the code for
  // ShowReadOnlyDataFolderMessage.
  if (!IsAccessDenied(g_folderError)) return true;
  SetReadOnlyFolder(folder, g_folderError);
  return false;
}

bool IsReadOnlyRun() {
  return IsInReadOnlyFolder(GetProgramFolder());
}

bool TakeInstanceLock(std::string_view alreadyRunning) {
  switch (CreateInstanceMutex()) {
    case InstanceLock::Acquired:
      return true;
    case InstanceLock::AlreadyRunning:
      CloseInstanceMutex();
      ShowMessageLines(nullptr, MB_OK, " Зелто"_cp, alreadyRunning);
      return false;
    // Whether another program runs is unknown here, so the user is warned and the program goes on.
    // InstanceMutexHeld stays false, and RemoveLeftoverTempFiles then removes nothing.
    case InstanceLock::Unavailable:
      break;
  }
  ShowMessageLines(nullptr, MB_OK | MB_ICONWARNING, " Зелто"_cp,
                   "Не може да бъде проверено дали програмата вече е стартирана:"_cp,
                   PathToCp1251(InstanceLockPath()),
                   "папката не е само на потребителя или файлът не може да бъде създаден."_cp,
                   "Не стартирайте \"Заплати\" и \"Персонал\" едновременно."_cp);
  return true;
}

void ShowReadOnlyDataFolderMessage() {
  ShowMessageLines(QApplication::activeWindow(), MB_OK | MB_ICONWARNING, nullptr,
                   "Папката с данните не може да бъде записвана"_cp,
                   PathToCp1251(GetProgramFolder()), "(" + FileErrorText(g_folderError) + ").",
                   "Програмата ще покаже данните, но няма да записва промени."_cp);
}

bool CheckUnfinishedRestore(QWidget* owner) {
  const std::filesystem::path folder = GetProgramFolder();
  // A restore under way in another program is its own to finish or put
  // back; its data are not worked on meanwhile.
  const auto atWork = [&] {
    ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr,
                     "Данните се разархивират от друга програма."_cp,
                     "Програмата ще бъде затворена, без да променя данните."_cp);
    return false;
  };
  // Asked first, even in a read-only run: a held journal means a restore still going on, not one
  // cut off.
  if (FileSwap::Held(folder, kRestoreJournal)) return atWork();
  const std::string notFinished = "Разархивирането не е завършило."_cp;
  // A read-only run cannot put files back, so it warns and still returns true.
  if (IsReadOnlyRun()) {
    if (FileSwap::Pending(folder, kRestoreJournal))
      ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr, notFinished,
                       "Данните може да не са пълни."_cp);
    return true;
  }
  bool found = false;
  // LastFileError is read after a failure below, so no error of an earlier call may be left in it.
  ClearFileError();
  const bool ok = RollBackUnfinishedRestore(folder, found);
  // With no unfinished restore found, `ok` does not matter.
  if (!found) return true;
  if (ok) {
    ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr, notFinished,
                     "Данните са върнати както бяха преди него."_cp);
    return true;
  }
  if (FileSwap::Held(folder, kRestoreJournal)) return atWork();  // it began meanwhile
  // A lock file that is no plain file is named: it is what stops the
  // putting back.
  const bool lockFile = LastFileError() == kFolderLockFileError;
  ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, notFinished,
                   "Данните отпреди него не могат да бъдат върнати."_cp,
                   lockFile ? "Заключващият файл не е обикновен файл:"_cp.view() : "Папка:"_cp.view(),
                   PathToCp1251(lockFile ? LastFailedLockFile() : folder / std::string(kRestoreJournal)),
                   "Програмата ще бъде затворена."_cp);
  return false;
}

void CheckUnfinishedBackup(QWidget* owner) {
  // A folder that may not be written keeps the set where it is.
  const BackupSetAside found =
      IsReadOnlyRun() ? BackupSetAside{FindBackupSetAside(), false} : PutBackBackupSetAside();
  if (found.folder.empty()) return;
  ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr,
                   "Архивирането на данните не е завършило."_cp,
                   found.putBack ? "Предишният архив е върнат в"_cp.view()
                                 : "Предишният архив е запазен цял в"_cp.view(),
                   PathToCp1251(found.putBack ? GetBackupFolder() : found.folder));
}

int RemoveLeftoverTempFiles() {
  return InstanceMutexHeld() ? RemoveStaleTempFiles(GetProgramFolder()) : 0;
}

TFSplashScr::TFSplashScr(QWidget* owner, std::string_view programName)
    : FormBase(owner, "FSplashScr", std::string(" ЗЕЛТО "_cp) + std::string(programName)) {
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  auto* layout = new QVBoxLayout(this);
  auto* title =
      MakeControl<QLabel>(this, "LblTitle", std::string("ЗЕЛТО "_cp) + std::string(programName));
  // Starting from the label's own font keeps its family: 9 points become 18.
  QFont font = title->font();
  font.setPointSize(font.pointSize() * 2);
  font.setBold(true);
  title->setFont(font);
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
  auto* line = MakeControl<QLabel>(this, "LblLoading", "Зареждане на данните..."_cp);
  line->setAlignment(Qt::AlignCenter);
  layout->addWidget(line);
  layout->setContentsMargins(48, 32, 48, 32);
}

void ShowSplash(std::string_view programName, const std::function<void()>& work,
                std::chrono::milliseconds minimum) {
  TFSplashScr splash(nullptr, programName);
  splash.show();
  // The work blocks this thread's event loop, so the window has to be painted before it starts.
  // User input is left in the queue meanwhile.
  splash.repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // Set before the work, so the work's time counts: with a minimum of 2000 ms, work of 1500 ms is
  // followed by a wait of about 500 ms, and work of 3000 ms by none.
  const auto deadline = std::chrono::steady_clock::now() + minimum;
  if (work) work();
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}
