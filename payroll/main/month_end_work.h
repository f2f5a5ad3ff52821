// The month end of the payroll program as one piece of whole-folder work,
// without the window: the data folder is taken for the close (FolderWork)
// and held from the look at the month, through the month-end backup, to the
// close's last write.  So the backup is always of the data the close starts
// from, nothing changes between them, and a second month end (in this
// program or another) is refused, changing nothing, until the first is over.
// No Qt: the window ("Приключване на месеца...") and the tests' second
// program call it alike.
//
// The caller keeps the background recalculation out for the whole month end
// (StopRecalcThread before, StartRecalcThread after) and moves the engine
// month once the close is done.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "payroll/engine/month_close.h"
#include "shared/zip/info_zip.h"

struct MonthEndSteps {
  // Before and after the backup (the window closes its auxiliary files and
  // says that it packs the data); none: nothing.
  std::function<void()> beforeBackup;
  std::function<void()> afterBackup;
  // A backup that failed: whether the month is to be closed without it (the
  // user's answer); none: it is not.
  std::function<bool(const BackupResult& backup)> closeWithoutBackup;
  // Before the close (the window says that it closes the month); none:
  // nothing.
  std::function<void()> beforeClose;
  // The close's own hooks (RunMonthClose).
  MonthCloseHooks close;
};

enum class MonthEndOutcome {
  // Nothing was done, the last backup left as it was: another program works
  // on the folder, or a check of the close refused it (CheckMonthClose: the
  // month closed meanwhile or out of order, a file it reads gone or
  // unreadable).
  Refused,
  // The backup failed (its set could not be made, or could not take the
  // last set's place) and the month was not to be closed without it; the
  // last backup and every file are as before.
  BackupDeclined,
  // The close failed; every file is as before it.
  CloseFailed,
  Closed,
};

struct MonthEndResult {
  MonthEndOutcome outcome = MonthEndOutcome::Refused;
  // What the user is told (1251 lines): why it was refused, why the close
  // failed, or, closed, that the close's journal stayed (none: nothing).
  std::vector<std::string> message;
  BackupResult backup;
  MonthCloseResult close;
};

// The month end of the month: the folder taken for the close, the close's
// checks (CheckMonthClose), the backup's new set packed beside the Backup
// folder (StageBackupDataFiles), then the close (RunMonthClose, which takes
// up what the other program stored until the folder was taken and
// calculates the payslips again from it; the tables the checks loaded go
// to it as they are, each loaded once); the new set takes the last one's
// place right before the close's files take theirs, so a close refused or
// failed before that leaves the last backup as it was.  The folder is held
// throughout and let go once the close is over.
MonthEndResult RunMonthEnd(int month, int year, const MonthEndSteps& steps);
