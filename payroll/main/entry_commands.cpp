/*
 * Ties menu and popup items to data-entry commands held as std::function slots in one shared
 * EntryCommands object. ConnectEntryCommands gives each item it finds in the window a handler and
 * records the item's name. A handler looks its slot up only when it is triggered, so a slot may be
 * filled before or after the connecting. An empty slot leads to a message; a filled one is called,
 * for some commands only after further checks or within a scope object that lasts until the
 * command returns.
 */
#include "payroll/main/entry_commands.h"

#include <QAction>
#include <utility>

#include "payroll/engine/extra_payments.h"
#include "payroll/engine/recalc.h"
#include "payroll/main/main_window.h"
#include "platform/codepage.h"
#include "shared/ui/form.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/wait_window.h"

namespace {

struct GroupCommand {
  const char* menuItem;
  const char* popupItem;
  int group;
  const char* caption;  // 1251
};

const GroupCommand kGroupCommands[] = {
    {"NDeficit", "PMDeficit", 1, " Начисления"_cp.c_str()},
    {"NStoppages", "PMStoppages", 2, " Удръжки"_cp.c_str()},
    {"NAdvance", "PMAdvance", 3, " Аванси"_cp.c_str()},
    {"NSecureEmployee", "PMSecureEmployee", 4, " Осигурителни проценти (служител)"_cp.c_str()},
    {"NSecureEmployer", "PMSecureEmployer", 5, " Осигурителни проценти (работодател)"_cp.c_str()},
};

void NotAvailable(QWidget* owner) {
  ShowMessageLines(owner, MB_OK | MB_ICONINFORMATION, nullptr, "Командата още не е налична."_cp);
}

}  // namespace

// The function-local static is made on the first call, so code that installs its screens from
// other static initialisers can use it whatever order those run in.
EntryCommands& InstalledEntryCommands() {
  static EntryCommands commands;
  return commands;
}

void ConnectEntryCommands(TFMain& window, std::vector<std::string_view>& wired) {
  const auto on = [&](const char* name, auto handler) {
    // A name without an action in this window is passed over and stays out of wired. The views put
    // into wired point at string literals, so they stay valid after this function returns.
    if (QAction* action = window.Action(name)) {
      QObject::connect(action, &QAction::triggered, &window, handler);
      wired.push_back(name);
    }
  };
  for (const GroupCommand& c : kGroupCommands) {
    const auto run = [&window, c] {
      const auto& command = InstalledEntryCommands().editItemByList;
      if (!command) return NotAvailable(&window);
      const DataWindowScope writesInside;
      command(c.group, c.caption);
    };
    on(c.menuItem, run);
    on(c.popupItem, run);
  }
  on("CmPaymentReport", [&window] {
    const auto& command = InstalledEntryCommands().paymentItemsReport;
    if (!command) return NotAvailable(&window);
    if (!AwaitPayslips(&window)) return;
    command(&window);
  });
  using EmployeeCommand = std::function<void(QWidget*, std::uint32_t)> EntryCommands::*;
  // writes: how the command's form writes the data folder (None: it only
  // reads), so that on data that may not be written it says so at once.
  const auto forEmployee = [&window](EmployeeCommand member,
                                     DataWrites writes = DataWrites::None) {
    return [&window, member, writes] {
      // The current row's employee on the staff table, else the first of
      // the staff filter; none is said.
      const std::uint32_t employee = FirstSelectedStaff();
      // With no employee the command ends before its slot is looked at, so not even the
      // not-available message appears.
      if (employee == 0) return;
      const auto& command = InstalledEntryCommands().*member;
      if (!command) return NotAvailable(&window);
      if (!AwaitPayslips(&window)) return;
      // The scope must outlive the call below, so that the command's whole run is marked with its
      // kind of writing.
      const RecordEditorScope marked(writes);
      command(&window, employee);
    };
  };
  on("NBaseSum", forEmployee(&EntryCommands::baseSums));
  on("CmCorrectCorrections", forEmployee(&EntryCommands::correctCorrections, DataWrites::Inside));
  on("CmCorrectBalanceCorrections",
     forEmployee(&EntryCommands::balanceCorrCorrs, DataWrites::Inside));
  on("NConf", [&window] {
    const auto& command = InstalledEntryCommands().extraPayMonths;
    if (!command) return NotAvailable(&window);
    const RecordEditorScope writesOnOk;
    // The pass is restarted only when the command reports a change; a cancelled dialog leaves it
    // running as it was.
    if (command(&window)) RestartRecalcPass();
  });
  // Both pairs deduce to std::pair<const char*, int>, which lets one braced list hold them. The
  // mode is copied into each handler, because the pair is gone when the item is triggered.
  for (const auto& [name, mode] : {std::pair{"NLektHours", 0}, std::pair{"CmExtraHours", 1}})
    on(name, [&window, mode] {
      const auto& command = InstalledEntryCommands().lectureHours;
      if (!command) return NotAvailable(&window);
      const RecordEditorScope writesOnOk;
      command(&window, mode);
    });
  on("CmShowExtraPayments", [&window] {
    const auto& command = InstalledEntryCommands().extraPayments;
    if (!command) return NotAvailable(&window);
    // A file edited by other means may hold an entry twice: which one the
    // dialog would show and rewrite is not known.
    if (CheckExtraPaymentsDuplicates())
      return (void)ShowMessageLines(&window, MB_OK | MB_ICONERROR, nullptr,
                                    "Открити са грешки във файла"_cp,
                                    PathToCp1251(ExtraPaymentsPath()));
    std::int32_t employer = 0;
    // Unlike in forEmployee, an employee of 0 does not end the command here: it is passed on and
    // means the first one listed.
    const std::uint32_t employee = GetSelectedStaff(window.Tree(), *window.Grid(), employer);
    const DataWindowScope writesInside;
    (void)command(&window, employee);
  });
}
