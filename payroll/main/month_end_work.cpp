#include "payroll/main/month_end_work.h"

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"

MonthEndResult RunMonthEnd(int month, int year, const MonthEndSteps& steps) {
  MonthEndResult result;
  const auto call = [](const std::function<void()>& step) {
    if (step) step();
  };
  // The folder is held from the look at the month to the close's last
  // write: the backup is of the data the close starts from, and nothing
  // changes between them.
  FolderWork work = FolderWork::Take(GetProgramFolder(), kMonthCloseJournal);
  if (!work) {
    result.message = {"Месецът не е приключен."_cp.c_str(),
                      FolderWorkRefusalText(GetProgramFolder(), LastFileError())};
    return result;
  }
  // Whatever can refuse the close refuses it before the backup replaces the
  // last set: another program closed the month meanwhile, the month is out
  // of order, a file the close reads is gone or cannot be read.
  if (const MonthCloseResult checked = CheckMonthClose(month, year); !checked.ok) {
    result.message = checked.message;
    result.close = checked;
    return result;
  }

  call(steps.beforeBackup);
  result.backup = BackupDataFiles(year);
  call(steps.afterBackup);
  if (!result.backup.ok && !(steps.closeWithoutBackup && steps.closeWithoutBackup(result.backup))) {
    result.outcome = MonthEndOutcome::BackupDeclined;
    return result;
  }

  call(steps.beforeClose);
  result.close = RunMonthClose(month, year, steps.close);
  work.Release();
  result.outcome = result.close.ok ? MonthEndOutcome::Closed : MonthEndOutcome::CloseFailed;
  result.message = result.close.message;
  return result;
}
