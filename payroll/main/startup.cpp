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
#include "payroll/main/event_sink.h"
#include "payroll/main/main_window.h"
#include "platform/codepage.h"
#include "platform/instance_lock.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/records/errors_log.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/users_forms.h"
#include "shared/users/users.h"

namespace {

constexpr std::uintmax_t kMinimumFreeKilobytes = 1024;

int g_folderError = 0;  // why the data folder cannot be written

}  // namespace

bool IsFreeSpaceEnough(std::uintmax_t freeBytes) {
  const std::uintmax_t kilobytes = freeBytes / 1024 + (freeBytes % 1024 >= 512 ? 1 : 0);
  return kilobytes >= kMinimumFreeKilobytes;
}

bool CheckFreeDiskSpace() {
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(GetProgramFolder(), ec);
  if (ec || IsFreeSpaceEnough(space.available)) return true;
  ShowMessageLines(
      QApplication::activeWindow(), MB_OK, " Зелто"_cp,
      "За нормалната работа на програмата\r\nе необходимо поне 1 M свободно\r\nдисково пространство."_cp);
  return false;
}

bool CheckDataFolderWritable() {
  const std::filesystem::path folder = GetProgramFolder();
  g_folderError = ProbeFolderWritable(folder);
  if (!IsAccessDenied(g_folderError)) return true;
  SetReadOnlyFolder(folder, g_folderError);
  return false;
}

bool IsReadOnlyRun() {
  return IsInReadOnlyFolder(GetProgramFolder());
}

void ShowReadOnlyDataFolderMessage() {
  ShowMessageLines(QApplication::activeWindow(), MB_OK | MB_ICONWARNING, nullptr,
                   "Папката с данните не може да бъде записвана"_cp,
                   PathToCp1251(GetProgramFolder()), "(" + FileErrorText(g_folderError) + ").",
                   "Програмата ще покаже данните, но няма да записва промени."_cp);
}

std::string UnreadableFilesWarningText() {
  std::vector<std::pair<std::filesystem::path, int>> files;
  for (const UnreadableTable& table : GetUnreadableTables())
    files.emplace_back(table.path, table.error);
  for (const auto& table : {AbsencesTable(), StaffCalendarsTable(), ExtraPaymentsTable()})
    if (table && table->ReadError() != 0) files.emplace_back(table->Path(), table->ReadError());
  if (files.empty()) return {};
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

int RemoveLeftoverTempFiles() {
  return InstanceMutexHeld() ? RemoveStaleTempFiles(GetProgramFolder()) : 0;
}

bool CheckDataFormatMarker(const std::function<bool()>& convert) {
  std::error_code ec;
  if (std::filesystem::exists(DataFormatMarkerPath(), ec)) return false;
  if (convert && !convert()) return true;
  if (!WriteDataFormatMarker())
    (void)AppendErrorsLog(FormatErrorsLogHeader(DataFormatMarkerPath()) + "\r\n" +
                          std::string("Файлът не може да бъде записан."_cp));
  return true;
}

TFSplashScr::TFSplashScr(QWidget* owner) : FormBase(owner, "FSplashScr", " ЗЕЛТО Заплати"_cp) {
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  auto* layout = new QVBoxLayout(this);
  auto* title = MakeControl<QLabel>(this, "LblTitle", "ЗЕЛТО Заплати"_cp);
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

bool LoginAtStart(QWidget* owner) {
  if (CurrentSalariesConfig().passwordAccess == 0) {
    LoginAsMasterUser();
    return true;
  }
  TFPassword login(owner, LoginProgram::Salaries);
  return login.ShowModal() == QDialog::Accepted;
}

bool ShowSplashAndLogin(TFMain& main, std::chrono::milliseconds splash) {
  ShowSplash(
      [] {
        // Data the program may not write are shown as they are.
        if (IsReadOnlyRun()) return;
        CheckDataFormatMarker([] {
          ConvertDeductionQuantities();
          return true;
        });
      },
      splash);
  main.EventSink().Release();
  if (LoginAtStart(nullptr)) return true;
  StopRecalcThread();
  return false;
}

void ShowSplash(const std::function<void()>& work, std::chrono::milliseconds minimum) {
  TFSplashScr splash(nullptr);
  splash.show();
  splash.repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const auto deadline = std::chrono::steady_clock::now() + minimum;
  if (work) work();
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}
