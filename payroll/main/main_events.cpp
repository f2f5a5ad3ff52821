// TFMain: the reactions to the table events, one event per delivery.
#include <QLabel>
#include <QTreeWidget>
#include <array>

#include "payroll/banks/bank_catalogue.h"
#include "payroll/declarations/declaration_store.h"
#include "payroll/engine/absence_benefit.h"
#include "payroll/engine/base_sums.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/holiday_bases.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/recalc.h"
#include "payroll/engine/statutory.h"
#include "payroll/main/main_window.h"
#include "payroll/main/staff_upkeep.h"
#include "payroll/main/startup.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/builtin_columns.h"
#include "shared/records/kept_data.h"
#include "shared/records/staff_order.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/settings/settings.h"
#include "shared/ui/event_sink.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/word_path.h"
#include "shared/ui/write_failures.h"
#include "shared/values/dates.h"

namespace {

bool IsOneOf(TableId table, std::initializer_list<TableId> tables) {
  for (TableId t : tables)
    if (t == table) return true;
  return false;
}

}  // namespace

void TFMain::OnDataEvent() {
  TableEvent event;
  TableWriteFailure why = TableWriteFailure::Failed;
  if (!PopTableEvent(event, &why)) return;
  const int previousRow = grid_->Row();
  switch (event.code) {
    case kEventSettingsLoaded: {
      const SystemSettings settings = GetSystemSettings();
      ShowCurrentMonth(settings.CurrentMonth(), settings.CurrentYear());
      // Another program moved the current month on: the engine and the grid
      // follow it.
      if (shown_ && GetEngineMonth() != 0 &&
          (GetEngineMonth() != settings.CurrentMonth() ||
           GetEngineYear() != settings.CurrentYear())) {
        SetEngineMonth(settings.CurrentMonth(), settings.CurrentYear());
        FillTableView(tag_, 0);
        RestartRecalcPass();
      }
      break;
    }
    case kEventTableRegistered:
      if (event.argument == kTableReloaded)
        OnTableReloaded(event.tableId);
      else
        OnTableRegistered(event.tableId);
      break;
    case kEventRecordAdded:
      OnRecordAdded(event.tableId, event.argument);
      break;
    case kEventRecordChanged:
      OnRecordChanged(event.tableId, event.argument);
      break;
    case kEventRecordDeleted:
      OnRecordDeleted(event.tableId);
      grid_->SetRow(grid_->RowCount() == 2 ? 1 : std::max(1, previousRow - 1));
      OnRecordDeletedReload(event.tableId);
      break;
    case kEventRecordRemoved:
      // A removed tax-table or statutory row must not stay in the engine's
      // copy: reloaded as for a row marked deleted.
      OnRecordDeletedReload(event.tableId);
      break;
    case kEventFailure:
      if (event.failedOperation == kFailedSettingsLoad)
        OnSettingsFileMissing();
      else
        OnWriteFailed(event, why);
      break;
    default:
      break;
  }
  if (event.code >= kEventRecordAdded && event.code <= kEventRecordRemoved) {
    // The table's next successful change lets its failures be told again.
    writeFailures_.Forget(event.tableId);
  }
}

void TFMain::ShowCurrentMonth(int month, int year) {
  SetDateInputDefaults(0, year, 1900, 2100);
  const std::string_view name =
      month >= 1 && month <= 12 ? MonthNames[std::size_t(month)] : std::string_view();
  lblMonth_->setText(
      FromCp1251(std::string(name) + " " + std::to_string(year) + std::string(" г."_cp)));
  lblMonth_->adjustSize();
}

void TFMain::OnTableRegistered(TableId tableId) {
  // Data the program may not write are shown as they are: the upkeep that
  // rewrites files is left out.
  const bool upkeep = !IsReadOnlyRun();
  if (tableId == kTableStaff) {
    const SystemSettings settings = GetSystemSettings();
    if (upkeep) {
      EnsureDefaultColumns();
      NormaliseStaffSalaries();
      // Bases that cannot go into a damaged StaffHolidayBases.bin are told
      // once: the filling is done with the others.
      const std::vector<HolidayBaseKey> damaged =
          EnsureHolidayBases(settings.CurrentMonth(), settings.CurrentYear());
      if (!damaged.empty())
        ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, HolidayBasesDamagedText(damaged),
                         PathToCp1251(GetStaffHolidayBasesPath()));
      SyncBankTable();
    }
    LoadStaffIndex();
    InitTablesView();
    InitPayrollEngine(settings.CurrentMonth(), settings.CurrentYear());
    if (upkeep) SaveCatalogueOrTell();
    RestartRecalcPass();
    grid_->setVisible(true);
  }
  if (upkeep && IsOneOf(tableId, {kTablePayrollData, kTablePayslips, kTableDeclarationData})) {
    PurgeOrphanRecords(tableId);
    FlushTable(tableId);
  }
  if (upkeep && tableId == kTableDeclarationData) {
    UpdateNapArchives(GetSystemSettings().CurrentYear());
  }
  if (tableId == kTableBaseSums) {
    if (upkeep) MigrateHolidayBases();
    OpenStaffHolidayBases();
  }
}

void TFMain::OnTableReloaded(TableId tableId) {
  // What the program keeps from the table (the staff order, the tax table,
  // the statutory amounts, the catalogue, the payslips' pass, ...) is built
  // again by the register, at the latest now, before the grid shows it.
  (void)RefreshKeptData();
  if (tableId == tag_) ShowTableAgain();
  if (tableId == kTableMinSal) eventSink_->PostCall([this] { WarnOfLevaStatutoryAmounts(); });
}

void TFMain::OnRecordAdded(TableId tableId, std::int32_t recordId) {
  if (tableId == tag_) TVSalariesChange();
  if (tableId == kTablePaymentKinds) SelectRowById(*grid_, std::uint32_t(recordId));
  if (tableId == kTableMinSal) {
    ReloadStatutoryAmounts();
    RestartRecalcPass();
  }
  if (IsOneOf(tableId, {kTableStaff, kTableMinSal, kTableTaxMonthly, kTableTaxAnnual}))
    grid_->SetRow(grid_->RowCount() - 1);
  if (tableId == kTableTaxMonthly) LoadCurrentTaxTable();
  if (IsOneOf(tableId,
              {kTablePaymentKinds, kTablePayrollData, kTableTaxMonthly, kTableTaxAnnual})) {
    BuildPaymentKindCatalogue();
    RestartRecalcPass();
  }
}

void TFMain::OnRecordChanged(TableId tableId, std::int32_t recordId) {
  if (tableId != kTableBaseSums && tableId != kTablePayslips) RefreshGridRow(tag_);
  if (tableId == kTableMinSal) {
    ReloadStatutoryAmounts();
    RestartRecalcPass();
  }
  if (tableId == kTableStaff || tableId == kTablePayrollData) {
    const SystemSettings settings = GetSystemSettings();
    RecalcEmployeeMonth(std::uint32_t(recordId), settings.CurrentMonth(), settings.CurrentYear(),
                        true);
  }
  if (tableId == kTableTaxMonthly) LoadCurrentTaxTable();
  if (IsOneOf(tableId, {kTablePaymentKinds, kTableTaxMonthly, kTableTaxAnnual})) {
    BuildPaymentKindCatalogue();
    RestartRecalcPass();
  }
}

void TFMain::OnRecordDeleted(TableId tableId) {
  if (tableId == tag_) FillTableView(tag_, 0);
}

void TFMain::OnRecordDeletedReload(TableId tableId) {
  if (tableId == kTableTaxMonthly) LoadCurrentTaxTable();
  if (tableId == kTableMinSal) ReloadStatutoryAmounts();
  if (tableId == kTablePaymentKinds) BuildPaymentKindCatalogue();
  if (IsOneOf(tableId, {kTableTaxMonthly, kTableMinSal, kTablePaymentKinds})) RestartRecalcPass();
}

void TFMain::ReloadStatutoryAmounts() {
  LoadMinSalTable();
  eventSink_->PostCall([this] { WarnOfLevaStatutoryAmounts(); });
}

void TFMain::WarnOfLevaStatutoryAmounts() {
  const std::string text = TakeLevaStatutoryAmountsWarning(GetEngineMonth(), GetEngineYear());
  if (!text.empty()) ShowMessageLines(this, MB_OK | MB_ICONWARNING, nullptr, text);
}

void TFMain::OnSettingsFileMissing() {
  const SystemSettings settings = GetSystemSettings();
  ShowCurrentMonth(settings.CurrentMonth(), settings.CurrentYear());
  const int answer = ShowMessageLines(this, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, nullptr,
                                      "Липсващ или нечетлив конфигурационен файл."_cp,
                                      "Искате ли да създадем файл по подразбиране ?"_cp);
  if (answer != IDOK) return;
  const bool stored = UpdateSystemSettings([](SystemSettings& s) {
    s.SetMarker(1);
    return true;
  });
  if (!stored) ShowFileWriteError(this, GetSystemSettingsPath());
}

void TFMain::SaveCatalogueOrTell() {
  if (!SavePaymentKindCatalogue()) ShowFileWriteError(this, GetPaymentKindCachePath());
}

void TFMain::OnWriteFailed(const TableEvent& event, TableWriteFailure why) {
  // On data the program may not write, the user was told once at the start
  // that nothing is saved.
  if (IsReadOnlyRun()) return;
  writeFailures_.Report(this, event, why);
}

void TFMain::OnCheckWinWord() {
  const std::string path = CurrentSalariesConfig().wordPath.str();
  if (path.empty() || FileExists(PathFromCp1251(path))) return;
  // The check tells the user itself.
  (void)EnsureWinWordPath(this, path, [](const std::string& chosen) {
    CurrentSalariesConfig().wordPath.assign(chosen);
    (void)SaveSalariesConfig();  // a failure is told by the settings' sink
  });
}
