// The other payroll program of the tests of two programs on one data folder:
// it opens the data folder as the payroll program does (its tables
// registered, the engine started on the month of System.cfg, the side files
// opened), makes one piece of work on it and says what it did on its
// standard output.
//
//   other_salaries close <folder>
//       Closes the current month (RunMonthClose, with the month's
//       declaration records); says "ok", or "failed" and the first line of
//       what it would tell the user.
//   other_salaries pass <folder>
//       One pass of the current month's payslips, as the background thread
//       makes it; says "ok".
#include <iostream>
#include <string>
#include <vector>

#include "payroll/declarations/declaration_build.h"
#include "payroll/engine/engine_scope.h"
#include "payroll/engine/month_close.h"
#include "payroll/engine/recalc.h"
#include "payroll/sample/sample_company.h"
#include "platform/codepage.h"
#include "shared/core/file_cache.h"
#include "shared/core/files.h"
#include "shared/records/registry_scope.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"

namespace {

void Say(const std::string& line) {
  std::cout << line << std::endl;
}

int Close() {
  const SystemSettings settings = GetSystemSettings();
  const MonthCloseResult result = RunMonthClose(settings.CurrentMonth(), settings.CurrentYear(),
                                                MonthCloseHooks{PutMonthDeclarations, {}});
  Say(result.ok ? std::string("ok")
                : "failed " +
                      (result.message.empty() ? std::string() : cp1251::ToUtf8(result.message[0])));
  return 0;
}

int Pass() {
  const SystemSettings settings = GetSystemSettings();
  const FileCheckRound round;
  for (int n = 0; n < TableRecordCount(kTableStaff);) {
    const int next = RecalcEmployeeSlice(n, settings.CurrentMonth(), settings.CurrentYear());
    if (next == n) break;
    n = next;
  }
  Say("ok");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() != 2) return 2;
  SetProgramFolder(args[1]);
  const TableRegistryScope tables;
  const PayrollEngineScope engine;
  // The month of System.cfg, which the first registration loads.
  (void)LoadSystemSettings();
  const SystemSettings settings = GetSystemSettings();
  if (!OpenSampleFolder(settings.CurrentMonth(), settings.CurrentYear())) {
    Say("not opened");
    return 1;
  }
  if (args[0] == "close") return Close();
  if (args[0] == "pass") return Pass();
  return 2;
}
