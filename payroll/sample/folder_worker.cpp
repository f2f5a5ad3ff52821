// The second program of the tests of whole-folder work: a month end or a
// restore of a data folder made as the payroll program makes them, in a
// process of its own, which the test can stop at a step of its choosing.
//
//   folder_worker close <folder> <month> <year> [<stop>]
//       The month end as "Приключване на месеца..." makes it (RunMonthEnd):
//       the tables of the folder registered, the folder taken for the work,
//       the month looked at, the month-end backup, then the close.  Says
//       "closed", or "refused" and the lines of its message, one a line.
//   folder_worker restore <folder> <archives> [<stop>]
//       The restore of the backup archives in the folder <archives> over the
//       data folder, as "Разархивиране..." makes it once the user has
//       agreed.  Says "restored", or "refused" and the file and the reason.
//
// <stop> is "open <n>": the worker stops as it opens its n-th file (counted
// from its start), "before-backup": it stops once it has looked at the
// month, before the backup, or "in-close": it stops inside the close, its
// journal begun.  It says "stopped" there ("stopped at work" while it holds the
// folder for its work) and goes on once the test says "go".  At
// its end it says "opens <n>" (the files it opened) and "end".  The lines
// are UTF-8.
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/declarations/declaration_build.h"
#include "payroll/main/month_end_work.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/zip/archive_restore.h"
#include "shared/zip/info_zip.h"
#include "testsupport/failing_opens.h"

namespace {

void Say(const std::string& line) {
  std::cout << line << std::endl;
}

// Says whether the worker holds the folder for its work where it stops.
void Stop() {
  Say(HeldFolderWorkDescriptor(GetProgramFolder()) >= 0 ? "stopped at work" : "stopped");
  std::string line;
  if (!std::getline(std::cin, line) || line != "go") std::_Exit(3);
}

// The lines of a refusal, UTF-8.
void SayRefused(const std::vector<std::string>& lines) {
  Say("refused");
  for (const std::string& line : lines) Say(cp1251::ToUtf8(line));
}

bool MonthEnd(int month, int year, std::string_view stop) {
  SampleTables tables(month, year);
  if (!tables.ok()) return false;
  MonthEndSteps steps;
  steps.beforeBackup = [&] {
    if (stop == "before-backup") Stop();
  };
  steps.closeWithoutBackup = [](const BackupResult& backup) {
    SayRefused({"Архивът на данните не можа да бъде записан:"_cp.c_str(), backup.reason});
    return false;
  };
  steps.close.storeDeclarations = [&](int m, int y) {
    const bool stored = PutMonthDeclarations(m, y);
    if (stop == "in-close") Stop();
    return stored;
  };
  const MonthEndResult result = RunMonthEnd(month, year, steps);
  if (result.outcome == MonthEndOutcome::Closed)
    Say("closed");
  else if (result.outcome != MonthEndOutcome::BackupDeclined)
    SayRefused(result.message);
  return true;
}

void Restore(const std::filesystem::path& archives) {
  const RestoreResult result = RestoreArchives(GetProgramFolder(), archives);
  if (result.ok)
    Say("restored");
  else
    SayRefused({cp1251::FromUtf8(result.file), result.reason});
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 3) return 2;
  SetProgramFolder(args[1]);
  int stopAt = 0;
  if (args.size() >= 2 && args[args.size() - 2] == "open") stopAt = std::atoi(args.back().c_str());
  int opens = 0;
  {
    FailingOpens counted([&](const std::filesystem::path&, int) {
      if (++opens == stopAt) Stop();
      return 0;
    });
    if (args[0] == "close" && args.size() >= 4) {
      if (!MonthEnd(std::atoi(args[2].c_str()), std::atoi(args[3].c_str()), args.back())) return 2;
    } else if (args[0] == "restore") {
      Restore(args[2]);
    } else {
      return 2;
    }
  }
  Say("opens " + std::to_string(opens));
  Say("end");
  return 0;
}
