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
  const MonthCloseResult checked = CheckMonthClose(month, year);
  if (!checked.ok) {
    result.message = checked.message;
    result.close = checked;
    return result;
  }

  // The new backup set is packed now, of the files as they are before the
  // close, and takes the last set's place only once the close has checked
  // and staged everything it writes, right before its files take their
  // places: a close refused on the way (a payslip that cannot be
  // calculated, a file that cannot be written) leaves the last backup as it
  // was.
  call(steps.beforeBackup);
  StagedBackup staged = StageBackupDataFiles(year);
  result.backup = staged.Result();
  call(steps.afterBackup);
  if (!result.backup.ok && !(steps.closeWithoutBackup && steps.closeWithoutBackup(result.backup))) {
    result.outcome = MonthEndOutcome::BackupDeclined;
    return result;
  }

  call(steps.beforeClose);
  MonthCloseHooks hooks = steps.close;
  bool declined = false;
  if (result.backup.ok)
    hooks.beforeCommit = [&]() -> std::vector<std::string> {
      if (steps.close.beforeCommit)
        if (std::vector<std::string> refused = steps.close.beforeCommit(); !refused.empty())
          return refused;
      result.backup = staged.Replace();
      // A set that cannot take the last one's place is a failed backup: the
      // month is closed without it only when the user agrees.
      if (result.backup.ok ||
          (steps.closeWithoutBackup && steps.closeWithoutBackup(result.backup)))
        return {};
      declined = true;
      return {"Месецът не е приключен."_cp.c_str()};
    };
  // The tables the checks loaded go to the close as they are.
  result.close = RunMonthClose(month, year, hooks, checked.checkedTables);
  staged.Discard();
  work.Release();
  if (declined) {
    result.outcome = MonthEndOutcome::BackupDeclined;
    return result;
  }
  result.outcome = result.close.ok ? MonthEndOutcome::Closed : MonthEndOutcome::CloseFailed;
  result.message = result.close.message;
  return result;
}
