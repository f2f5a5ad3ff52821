// TFMain: the menu commands the main window runs itself or hands to a
// dialog of its own: the users, the word processor's path, the sort,
// visible-columns and filter dialogs, the export of the grid, the payslips
// and the corrections of the chosen employee, the summary payroll sheet and
// the employer insurance payments, and the revenue-agency declarations 1 and
// 6 with their comparison, the annual tax equalisation and the art. 73
// statement.
#include <QAction>
#include <QApplication>

#include "payroll/banks/forms/bank_file_screen.h"
#include "payroll/declarations/forms/both_declarations.h"
#include "payroll/declarations/forms/declaration1_screen.h"
#include "payroll/declarations/forms/declaration6_form.h"
#include "payroll/declarations/forms/main_tax.h"
#include "payroll/declarations/forms/nap_report73.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/recalc.h"
#include "payroll/main/corrections_screen.h"
#include "payroll/main/grid_dialogs.h"
#include "payroll/main/income_statement_form.h"
#include "payroll/main/main_window.h"
#include "payroll/main/payslip_screen.h"
#include "payroll/main/record_editors.h"
#include "payroll/reports/corrections_report.h"
#include "payroll/reports/employer_payments.h"
#include "payroll/reports/gross_certificate.h"
#include "payroll/reports/insurable_certificate.h"
#include "payroll/reports/leaving_certificate.h"
#include "payroll/reports/municipalities_report.h"
#include "payroll/reports/payout_sheets.h"
#include "payroll/reports/secure_income.h"
#include "payroll/reports/tax_notice.h"
#include "payroll/reports/vertical_payroll.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"
#include "shared/ui/export_table.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/startup_checks.h"
#include "shared/ui/users_forms.h"
#include "shared/ui/wait_window.h"
#include "shared/ui/open_documents.h"
#include "shared/ui/word_path.h"
#include "shared/values/dates.h"

namespace {

// Items the form keeps without a command: chosen, they do nothing.
constexpr std::string_view kItemsWithoutCommand[] = {
    "NMonthBackward",  "N12",   "NSickCalcs",    "NKids",         "NPayCors",   "NBalCorr",
    "CmChildrenTaxes", "CmNOI", "CmFinalExport", "CmMonthIncome", "CmNewReport"};

// Sets the path in the settings held in memory in every case and writes the settings file only
// when the run is not read-only, so in a read-only run a new path is not saved.
// CmSendTableToWordClick also passes this function as a callback.
void StoreWordPath(const std::string& path) {
  CurrentSalariesConfig().wordPath.assign(path);
  if (!IsReadOnlyRun()) (void)SaveSalariesConfig();  // a failure is told by the settings' sink
}

}  // namespace

// Run once to connect handlers; each handler captures only this and, where needed, its kind,
// because the wired list is a reference that must not be used after this call returns.
void TFMain::ConnectMenuCommands(std::vector<std::string_view>& wired) {
  // Connects a handler and records its name in one step, so that the two cannot drift apart. The
  // list keeps views of the names, not copies: pass string literals, since a name built at run
  // time would leave a dangling view.
  const auto on = [this, &wired](const char* name, auto handler) {
    connect(Action(name), &QAction::triggered, this, handler);
    wired.push_back(name);
  };
  on("NUsers", [this] {
    TFUsers form(this, CurrentSalariesConfig().passwordAccess);
    // Lives until the handler ends, so it spans the whole modal run. On a data folder that cannot
    // be written, the form opened under it carries the line saying so. Declared after ShowModal it
    // would have no effect.
    const DataWindowScope writesInside;
    form.ShowModal();
  });
  on("CmWinWord", [this] { CmWinWordClick(); });
  on("CmVisibleCols", [this] {
    TFVisibleCols form(*this);
    form.ShowModal();
  });
  on("NSort", [this] {
    TFSelSort form(*this);
    form.Fill(tag_);
    form.ShowModal();
  });
  on("NChoice", [this] {
    TFChoice form(*this);
    form.ShowModal();
  });
  on("CmSendTableToExcel", [this] {
    ShowExportTableDialog(this, PathToCp1251(GetProgramFolder() / "Table.csv"), *grid_);
  });
  on("CmSendTableToWord", [this] { CmSendTableToWordClick(); });
  // The menu item and its twin in the grid's popup menu share one handler, so both behave alike.
  for (const char* name : {"NForm", "PMForm"}) on(name, [this] { NFormClick(); });
  on("NCorr", [this] { NCorrClick(); });
  // The reports read the payslips once the recalculation has ended
  // (AwaitPayslips: given up, or a payslip that cannot be brought up to
  // date, the command does nothing).
  on("CmVerticalPayroll", [this] {
    if (!AwaitPayslips(this)) return;
    ShowVerticalPayroll(this);
  });
  on("CmEmployerInsurancePayments", [this] {
    if (!AwaitPayslips(this)) return;
    ShowEmployerInsurancePayments(this);
  });
  // The payout sheets of the menu "Ведомости", by kind.
  for (const auto& [name, kind] :
       {std::pair{"NPayrollSalaries", 1}, std::pair{"NPayRollAdvance", 2},
        std::pair{"NPayroll24May", 3}, std::pair{"NPayroll15Sept", 4},
        std::pair{"NPayrollChristmas", 5}, std::pair{"NNPayroll13Salary", 6},
        std::pair{"CmDiferentPay", 7}, std::pair{"CmPayroll0111", 8},
        std::pair{"CmPayrollSal13", 9}, std::pair{"CmPayrollDifPay", 10}})
    on(name, [this, kind] {
      // The kind is copied into the handler because the list of pairs is gone once the loop ends:
      // CmPayroll0111 keeps 8, for example. Month and year are read at the click, after the wait,
      // not when the menu is connected.
      if (!AwaitPayslips(this)) return;
      // The print program's result is not told.
      (void)PrintPayoutSheet(kind, GetEngineMonth(), GetEngineYear(),
                             ToCp1251(QApplication::applicationDisplayName()),
                             CurrentPrinterSettings());
    });
  on("NSecureIn", [this] {
    if (!AwaitPayslips(this)) return;
    ShowSecureIncome(this, grid_);
  });
  // No wait: the report reads only the Staff table.
  on("NCorrRep", [this] { ShowCorrectionsReport(this, *grid_); });
  on("CmKordelin", [this] { RunMunicipalitiesReport(this); });
  // The bank file goes where the user says; the screen's buttons edit the
  // banks and the employees to send.
  on("N8", [this] {
    const DataWindowScope writesInside;
    ShowBankFileScreen(this);  // waits for the recalculation pass itself
  });
  on("CmNAPDocNo1", [this] {
    // The employee is taken before the wait: with nobody to show (0) the command ends at once,
    // without waiting for a recalculation whose result it would not use.
    const std::uint32_t staffId = FirstSelectedStaff();
    if (staffId == 0) return;
    if (!AwaitPayslips(this)) return;
    const DataWindowScope writesInside;
    ShowNapDeclaration1(this, staffId);
  });
  on("CmNAPDocNo6", [this] {
    if (!AwaitPayslips(this)) return;
    ShowDeclaration6(this);
  });
  on("CmMainTax", [this] {
    if (!AwaitPayslips(this)) return;
    // This form writes only on its OK, hence a different scope from the one for forms that write
    // while open: on a folder that cannot be written its OK is disabled.
    const RecordEditorScope writesOnOk;
    ShowMainTax(this, InstalledRecordEditors().staffPayrollData);
  });
  on("CmNAPReport73", [this] {
    if (!AwaitPayslips(this)) return;
    ShowNapReport73(this);
  });
  on("CmBothDeclarations", [this] {
    if (!AwaitPayslips(this)) return;
    // Filled by GetSelectedStaff, which returns the employee and hands back the employer through
    // this argument. Unlike in CmNAPDocNo1, the selection is read after the wait and a result of 0
    // does not stop the command.
    std::int32_t employer = 0;
    const std::uint32_t staffId = GetSelectedStaff(tree_, *grid_, employer);
    // The employer goes first here, while ShowIncomeStatement takes the employee first. Both are
    // plain 32-bit numbers, so the compiler does not notice a swap; check the order in each of
    // these report calls.
    ShowBothDeclarations(this, std::uint32_t(employer), staffId);
  });
  on("NIncomeReport", [this] {
    if (!AwaitPayslips(this)) return;
    std::int32_t employer = 0;
    const std::uint32_t staffId = GetSelectedStaff(tree_, *grid_, employer);
    ShowIncomeStatement(this, staffId, std::uint32_t(employer));
  });
  on("CmEmployeeBruto", [this] {
    if (!AwaitPayslips(this)) return;
    std::int32_t employer = 0;
    const std::uint32_t staffId = GetSelectedStaff(tree_, *grid_, employer);
    ShowGrossPayCertificate(this, staffId, std::uint32_t(employer));
  });
  on("CmFireNotice", [this] {
    if (!AwaitPayslips(this)) return;
    std::int32_t employer = 0;
    const std::uint32_t staffId = GetSelectedStaff(tree_, *grid_, employer);
    ShowFireCertificate(this, std::uint32_t(employer), staffId);
  });
  on("NSecureIncomeEmployee", [this] {
    if (!AwaitPayslips(this)) return;
    std::int32_t employer = 0;
    const std::uint32_t staffId = GetSelectedStaff(tree_, *grid_, employer);
    ShowInsurableIncomeCertificate(this, staffId, std::uint32_t(employer));
  });
  for (const auto& [name, kind] :
       {std::pair{"CmTaxNotice1", 1}, std::pair{"CmTaxNotice2", 2}, std::pair{"CmTaxNotice3", 3}})
    on(name, [this, kind] {
      if (!AwaitPayslips(this)) return;
      std::int32_t employer = 0;
      const std::uint32_t staffId = GetSelectedStaff(tree_, *grid_, employer);
      ShowTaxNotice(this, std::uint32_t(employer), staffId, kind);
    });
  // These names count as wired although no handler is connected to them, so the caller of this
  // method finds them in the list beside the real commands.
  wired.insert(wired.end(), std::begin(kItemsWithoutCommand), std::end(kItemsWithoutCommand));
}

void TFMain::CmWinWordClick() {
  // Works on a copy, which the picker may change. The setting is touched only when the picker
  // reports a choice, so a cancelled picker leaves the stored path as it was.
  std::string path = CurrentSalariesConfig().wordPath.str();
  if (ChooseWordProcessor(this, path)) StoreWordPath(path);
}

void TFMain::CmSendTableToWordClick() {
  const std::string configured = CurrentSalariesConfig().wordPath.str();
  // May store a newly chosen path through StoreWordPath. On false the command ends before anything
  // is exported.
  if (!EnsureWinWordPath(this, configured, StoreWordPath)) return;
  const std::filesystem::path file = GetProgramFolder() / "Test.rtf";
  if (!ExportGridToRtf(*grid_, file, "Заглавие"_cp)) {
    // Read before the message texts are built, so that no later file call can replace it. With 0
    // there is no reason to tell and an empty text is passed instead.
    const int error = LastFileError();
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Файлът не може да бъде записан:"_cp,
                     PathToCp1251(file),
                     error != 0 ? MessageText(FileErrorText(error)) : MessageText());
    return;
  }
  // The setting is read again rather than taken from configured, because EnsureWinWordPath may
  // have replaced it through the callback; the earlier copy would then name the old program.
  const std::filesystem::path program =
      WordProcessorProgram(CurrentSalariesConfig().wordPath.str());
  // By now the file is written, so neither branch below is a failed export: one has no program to
  // open it with, the other could not start the program. A successful start shows nothing.
  if (program.empty())
    ShowNoWordProcessor(this, file);
  else if (!RunWithArgs(program, file.string()))
    ShowMessageLines(this, MB_ICONWARNING | MB_OK, nullptr,
                     "Файлът е записан, но програмата не може да бъде стартирана:"_cp,
                     PathToCp1251(file));
}

void TFMain::NFormClick() {
  // With another table on show this is the first employee of the staff filter. If the filter holds
  // nobody, the user is told so, the result is 0 and no form opens.
  const std::uint32_t staffId = FirstSelectedStaff();
  if (staffId == 0) return;
  if (!AwaitPayslips(this)) return;
  ShowPayslips(this, staffId);
}

void TFMain::NCorrClick() {
  const std::uint32_t staffId = FirstSelectedStaff();
  if (staffId == 0) return;
  // Corrections open on the month before the engine's: March 2025 gives February 2025. The year is
  // passed along because stepping back from January changes it too.
  int month = GetEngineMonth(), year = GetEngineYear();
  PrevMonth(month, year);
  if (!AwaitPayslips(this)) return;
  const DataWindowScope writesInside;
  // Year comes before month here, the reverse of PrevMonth above; both are int, so a swap would
  // compile.
  ShowCorrections(this, year, month, staffId);
}
