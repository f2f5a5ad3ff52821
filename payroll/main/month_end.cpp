// TFMain: the month close from the menu, and the start-up check for a close
// that did not finish.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTreeWidget>
#include <chrono>
#include <thread>

#include "payroll/declarations/declaration_build.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro_conversion.h"
#include "payroll/engine/month_close.h"
#include "payroll/engine/recalc.h"
#include "payroll/main/main_window.h"
#include "payroll/main/month_end_work.h"
#include "payroll/main/startup.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/process.h"
#include "shared/core/files.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"
#include "shared/ui/event_sink.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/wait_window.h"
#include "shared/ui/zip_files.h"
#include "shared/values/dates.h"
#include "shared/zip/info_zip.h"

namespace fs = std::filesystem;

namespace {

// The pause that lets the new month's label be seen before the grid is
// filled again.
constexpr std::chrono::milliseconds kNewMonthPause{1000};

std::string MonthText(int month, int year) {
  return StrPrintf("%02d.%04d", month, year);
}

std::string BackupText() {
  return PathToCp1251(GetBackupFolder() / "Data.zip");
}

// Runs the euro converter on the program folder and waits for it, keeping
// the windows painted; true when it ended normally with exit code 0.  (Not
// through QProcess: its child, a clone sharing our memory, makes library
// calls before the converter loads, and ThreadSanitizer takes those for the
// main thread's and loses track of our locks.)
bool RunConverter(const fs::path& program) {
  const auto exitCode = RunEuroConverter(program, GetProgramFolder(), [] {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  return exitCode == 0;
}

// Waits, the windows painted meanwhile.
void Pause(std::chrono::milliseconds time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

bool CheckUnfinishedMonthClose(QWidget* owner) {
  const UnfinishedMonthClose found = FindUnfinishedMonthClose();
  if (found.atWork) {
    // Left to the program that is closing the month; its data are in flux.
    ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr, MonthCloseAtWorkText(),
                     "Програмата ще бъде затворена, без да променя данните."_cp);
    return false;
  }
  if (!found.found) return true;
  const std::string journal = PathToCp1251(GetProgramFolder() / std::string(kMonthCloseJournal));
  // The close is done when its new month is stored; its journal is all that
  // is left of it.
  const auto journalLeft = [&] {
    ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr,
                     "Папката на приключването на месеца не може да бъде изтрита:"_cp, journal);
    return true;
  };
  if (found.stored) {
    if (!IsReadOnlyRun() && !FinishUnfinishedMonthClose()) return journalLeft();
    return true;
  }
  const std::string notFinished = UnfinishedMonthCloseText(found);
  if (IsReadOnlyRun()) {
    // Nothing can be put back or finished in a folder that may not be
    // written: the user is told, and the data are shown as they are.
    ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr, notFinished,
                     "Данните може да не са пълни."_cp, "Архив на данните отпреди него:"_cp,
                     BackupText());
    return true;
  }
  // The files of a close cut off half-way are worked on only once it is
  // finished or put back: without either the program ends, writing nothing.
  const auto ended = [&] {
    ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr, notFinished,
                     "Програмата ще бъде затворена, без да променя данните."_cp,
                     "При следващото стартиране приключването може да бъде"_cp,
                     "довършено или отменено."_cp);
    return false;
  };
  if (found.canFinish) {
    const int answer = ShowMessageLines(
        owner, MB_OKCANCEL | MB_ICONWARNING, nullptr, notFinished,
        "Данните вече са превалутирани в евро."_cp,
        std::string("Искате ли приключването да бъде довършено с текущ месец "_cp) +
            MonthText(found.nextMonth, found.nextYear) + std::string(" г.?"_cp));
    if (answer != IDOK) return ended();
    if (FinishUnfinishedMonthClose()) return true;
    if (FindUnfinishedMonthClose().stored) return journalLeft();
    ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, "Файлът не може да бъде записан:"_cp,
                     PathToCp1251(GetSystemSettingsPath()),
                     "Програмата ще бъде затворена, без да променя данните."_cp);
    return false;
  }
  if (found.journal) {
    const int answer =
        ShowMessageLines(owner, MB_OKCANCEL | MB_ICONWARNING, nullptr, notFinished,
                         "Данните отпреди него са запазени и могат да бъдат върнати,"_cp,
                         "за да бъде месецът приключен отново."_cp,
                         std::string("Архив на данните: "_cp) + BackupText(),
                         "Искате ли данните да бъдат върнати както бяха преди приключването?"_cp);
    if (answer != IDOK) return ended();
    ClearFileError();
    if (RollBackUnfinishedMonthClose()) return true;
    // A lock file that is no plain file is named: it is what stops the
    // putting back.
    const bool lockFile = LastFileError() == kFolderLockFileError;
    ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr,
                     "Данните отпреди приключването не могат да бъдат върнати."_cp,
                     lockFile ? "Заключващият файл не е обикновен файл:"_cp.view() : "Папка:"_cp.view(),
                     lockFile ? PathToCp1251(LastFailedLockFile()) : journal,
                     std::string("Архив на данните: "_cp) + BackupText(),
                     "Програмата ще бъде затворена."_cp);
    return false;
  }
  ShowMessageLines(owner, MB_OK | MB_ICONWARNING, nullptr, notFinished,
                   "Данните може да не са пълни."_cp, "Архив на данните отпреди него:"_cp,
                   BackupText());
  (void)ClearMonthCloseFlag();  // while it stays, the warning comes at the next start
  return true;
}

// The recalculation is kept out while the data files are packed or replaced:
// its pass is finished first, and the table events wait meanwhile.
void TFMain::HoldRecalculation() {
  recalcHeld_ = true;
  WaitRecalcIdle();
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  WaitRecalcIdle();
  StopRecalcThread();
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  EventSink().Hold();
}

void TFMain::ResumeRecalculation() {
  recalcHeld_ = false;
  EventSink().Release();
  StartRecalcThread();
}

void TFMain::NZipClick() {
  HoldRecalculation();
  CloseAuxiliaryFiles();
  ShowZipFiles(this);
  ReopenAuxiliaryFiles();
  ResumeRecalculation();
}

void TFMain::NUnzipClick() {
  HoldRecalculation();
  CloseAuxiliaryFiles();
  if (!RestoreFromZip(this)) {
    ReopenAuxiliaryFiles();
    ResumeRecalculation();
    return;
  }
  // The data on disk are the restored ones: the program ends without writing
  // anything of what it holds and starts again on them.
  restartOnClose_ = true;
  EventSink().PostCall([this] { close(); });
  EventSink().Release();
}

void TFMain::NMonthEndClick() {
  const SystemSettings settings = GetSystemSettings();
  const int month = settings.CurrentMonth(), year = settings.CurrentYear();
  // A month closed already is refused before anything is asked or held (the
  // month end looks again while it holds the folder).
  if (const std::vector<std::string> refused = MonthCloseRefusal(month, year); !refused.empty()) {
    ShowLines(this, MB_OK | MB_ICONERROR, refused);
    return;
  }
  if (ShowMessageLines(this, MB_OKCANCEL | MB_ICONQUESTION, nullptr,
                       "Текущият месец ще бъде приключен."_cp,
                       "Искате ли да продължите?"_cp) != IDOK)
    return;
  int nextMonth = month, nextYear = year;
  NextMonth(nextMonth, nextYear);
  const bool intoEuro = nextMonth == 1 && nextYear == 2026;
  const fs::path converter = GetProgramFolder() / "Mondravel";
  if (intoEuro && !FileExists(converter)) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr,
                     "Програмата за превалутиране от левове в евро"_cp, PathToCp1251(converter),
                     "не е открита."_cp, "Месецът не може да бъде приключен."_cp);
    return;
  }

  // The month's payslips are brought up to date (the user may give the
  // close up while the pass runs), then the recalculation is kept out until
  // the close is over; the table events wait meanwhile.
  if (!AwaitPayslips(this)) return;
  HoldRecalculation();
  const auto resume = [this] { ResumeRecalculation(); };

  // The month end holds the folder from the look at the month to the
  // close's last write (RunMonthEnd): the backup is of the data the close
  // starts from, and nothing changes between them.
  MonthEndSteps steps;
  steps.beforeBackup = [this] {
    CloseAuxiliaryFiles();
    ShowWaitWindow(this, std::nullopt, "Архивиране на данните..."_cp);
  };
  steps.afterBackup = [this] {
    CloseWaitWindow();
    ReopenAuxiliaryFiles();
  };
  steps.closeWithoutBackup = [this](const BackupResult& backup) {
    // Whether the previous backup is still in its place, or where it is;
    // nothing is said of one that was not found.
    std::vector<std::string> lines = {"Архивът на данните не можа да бъде записан:"_cp.c_str(),
                                      PathToCp1251(backup.file), backup.reason};
    if (backup.previousKept)
      lines.push_back("Предишният архив е запазен."_cp.c_str());
    else if (!backup.previous.empty())
      lines.push_back(std::string("Предишният архив е запазен цял в "_cp) +
                      PathToCp1251(backup.previous));
    lines.push_back("Искате ли месецът да бъде приключен без нов архив?"_cp.c_str());
    return ShowLines(this, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, lines) == IDOK;
  };
  steps.beforeClose = [this] { ShowWaitWindow(this, std::nullopt, "Приключване на месеца..."_cp); };
  steps.close.storeDeclarations = PutMonthDeclarations;
  if (intoEuro) steps.close.convertToEuro = [&] { return RunConverter(converter); };
  const MonthEndResult result = RunMonthEnd(month, year, steps);
  switch (result.outcome) {
    case MonthEndOutcome::Refused:
      ShowLines(this, MB_OK | MB_ICONERROR, result.message);
      resume();
      return;
    case MonthEndOutcome::BackupDeclined:
      CloseWaitWindow();
      resume();
      return;
    case MonthEndOutcome::CloseFailed:
      CloseWaitWindow();
      ShowLines(this, MB_OK | MB_ICONERROR, result.message);
      resume();
      return;
    case MonthEndOutcome::Closed:
      break;
  }
  // The close is done, and the user is told when its journal stayed.
  const auto tellJournalLeft = [&] {
    if (!result.message.empty()) ShowLines(this, MB_OK | MB_ICONWARNING, result.message);
  };

  if (intoEuro) {
    // The data on disk are euro now, the program's copies leva: it ends, and
    // starts again in January.  The settings it saves at its end are the
    // converted ones.
    LoadSalariesConfig();
    CloseWaitWindow();
    tellJournalLeft();
    std::vector<std::string> lines = ReadEuroConversionReport(GetProgramFolder());
    lines.resize(std::min<std::size_t>(lines.size(), 4));
    lines.push_back("Програмата ще бъде затворена. Стартирайте я отново за месец 01.2026 г."_cp);
    ShowLines(this, MB_OK | MB_ICONINFORMATION, lines);
    EventSink().PostCall([this] { close(); });
    EventSink().Release();
    return;
  }

  ShowCurrentMonth(nextMonth, nextYear);
  Pause(kNewMonthPause);
  SetEngineMonth(nextMonth, nextYear);
  CloseWaitWindow();
  tellJournalLeft();
  FillTableView(kTableStaff, 0);
  if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
  resume();
}
