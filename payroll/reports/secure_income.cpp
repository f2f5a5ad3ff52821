/*
 * Sums each employee's insurable income month by month and lays the results out in a grid that a
 * dialog can sort, print and export. The dialog's selection controls all lead to
 * CmbEmployerChange, which reads them and has ComputeInsurableIncomeGrid rebuild the rows; that
 * asks SumInsurableIncome for each employee's sums over the period. The summing and grid functions
 * take everything as parameters, so they also work on a bare grid whose columns and fixed row are
 * set up. The month the engine stands in is the shared state: it ends the period and decides
 * between the archives and the current tables.
 */
#include "payroll/reports/secure_income.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "payroll/engine/contributions.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/statutory.h"
#include "payroll/engine/working_days.h"
#include "payroll/reports/employer_payments.h"
#include "payroll/reports/recap/contribution_rows.h"
#include "platform/codepage.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/export_table.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/qt_text.h"
#include "shared/values/dates.h"

namespace {

// Indexed by SecureIncomeColumn, so the order must follow that enum. A bar starts a new line in
// the drawn title. The last title counts from the insurable column as 1, which makes the base
// column 3.
constexpr std::array<std::string_view, kSiColumns> kTitles = {
    "",
    "Номер"_cp,
    "Име, презиме, фамилия"_cp,
    "Осиг. сума|(пресм.|от фиша)"_cp,
    "Редуциран|МОД"_cp,
    "Сума, върху|която се|пресмятат|осиг. вноски"_cp,
    "Разлика|(к.1 - к.3)"_cp,
};

// The payslip of the month; false when there is none.
bool MonthPayslip(std::uint32_t id, int month, int year, bool corrected, PayrollRecord& payslip) {
  // The corrected copy is only a first attempt: a past month without one falls back to the archive
  // and still counts. For a month that is not past, the corrected flag changes nothing.
  if (IsPastMonth(month, year))
    return (corrected && ReadCorrectedPayroll(id, month, year, payslip)) ||
           ReadArchivedPayroll(id, month, year, payslip);
  RecordBuffer record{};
  if (!TableReadRecord(kTablePayslips, id, record)) return false;
  UnpackPayroll(payslip, record);
  return true;
}

// The Staff record of the month; an empty one of the RecordId when there is
// none.
void MonthStaff(std::uint32_t id, int month, int year, bool corrected, RecordBuffer& staff) {
  const bool found = IsPastMonth(month, year)
                         ? (corrected && ReadCorrectedStaff(id, month, year, staff)) ||
                               ReadArchivedRecord(kTableStaff, id, month, year, staff)
                         : TableReadRecord(kTableStaff, id, staff);
  if (found) return;
  // The buffer is cleared before the id goes in; the other way round would wipe the id again.
  staff.fill(0);
  SetRecordId(id, staff);
}

}  // namespace

// ---- the grid -------------------------------------------------------------------------------

InsurableIncomeSums SumInsurableIncome(std::uint32_t id, int fromMonth, int fromYear, int toMonth,
                                       int toYear, bool corrected, bool euro) {
  InsurableIncomeSums sums;
  const int currentMonth = GetEngineMonth(), currentYear = GetEngineYear();
  // A period from January to March 2026 with the engine in January 2026 sums January alone. One
  // that starts after the engine's month leaves the loop below nothing to do, and the sums stay 0.
  if (CompareDates(1, toMonth, toYear, 1, currentMonth, currentYear) > 0) {
    toMonth = currentMonth;
    toYear = currentYear;
  }
  for (int month = fromMonth, year = fromYear;
       CompareDates(1, month, year, 1, toMonth, toYear) <= 0; NextMonth(month, year)) {
    PayrollRecord payslip;
    // Without a payslip the month adds nothing at all, not even to the reduced minimum.
    if (!MonthPayslip(id, month, year, corrected, payslip)) continue;
    RecordBuffer staff{};
    MonthStaff(id, month, year, corrected, staff);
    // The minimum is shared out by days: 10 days worked of 20 with a minimum of 600 add 300. Each
    // month's share is rounded before it is added.
    const int workingDays = WorkingDaysInMonth(month, year);
    double maximum = GetMaxInsurableIncome(month, year);
    double insurable = SumAccrualGroupNet(4, payslip, month, year);
    double minimum = GetMinInsurableIncome(staff, month, year);
    // The month's own currency differs from the chosen one, so all the amounts have to change
    // together. The payslip is converted last because SumAccrualGroupNet must read it in the
    // month's currency; converted earlier, the insurable amount would be converted twice.
    if (euro != IsEuroPeriod(month, year)) {
      const auto convert = euro ? LevToEuro : EuroToLev;
      maximum = convert(maximum);
      insurable = convert(insurable);
      minimum = convert(minimum);
      ConvertPayslipCurrency(payslip, euro);
    }
    // The cap works on each month, not on the total: with a maximum of 100, months of 150 and 50
    // give 100 + 50 = 150. A maximum of 0 or less means no cap.
    sums.insurable += maximum > 0 ? std::min(insurable, maximum) : insurable;
    // A month marked all off has no days to share the minimum by.
    if (workingDays > 0)
      sums.reducedMinimum +=
          RoundMoney(CountWorkedDays(payslip, month, year, staff) * minimum / workingDays);
    // Taken from the payslip as it stands after any conversion, with no cap applied here, which is
    // why it can differ from the insurable sum.
    sums.base += payslip.insurableIncome;
  }
  return sums;
}

// The difference comes from the full sums and not from the two cells beside it.
void WriteInsurableCells(StringGrid& grid, int row, const InsurableIncomeSums& sums) {
  SetAmountCell(grid, kSiInsurable, row, sums.insurable);
  SetAmountCell(grid, kSiReducedMinimum, row, sums.reducedMinimum);
  SetAmountCell(grid, kSiBase, row, sums.base);
  SetAmountCell(grid, kSiDifference, row, sums.insurable - sums.base);
}

// Adding the shown amounts instead of the full ones makes the total agree with the rows a reader
// can add up by hand.
double SumGridColumn(const StringGrid& grid, int col) {
  double sum = 0;
  for (int row = grid.FixedRows(); row < grid.RowCount(); ++row)
    if (!grid.Cell(col, row).empty()) sum += ShownAmount(grid, col, row);
  return sum;
}

void ComputeInsurableIncomeGrid(StringGrid& grid, std::uint32_t employer, int fromMonth,
                                int fromYear, int toMonth, int toYear, bool corrected,
                                bool showDeleted, bool euro) {
  const int first = grid.FixedRows();
  // Starts again from one blank data row, which the first employee takes over. When nobody
  // qualifies, that blank row is what remains.
  grid.SetRowCount(first + 1);
  ClearGridRowCells(grid, first);
  int rows = 0;
  RecordBuffer staff{};
  for (const std::uint32_t id : GetStaffOrder()) {
    if (!TableReadRecord(kTableStaff, id, staff)) continue;
    // The deletion mark and the employer below are read from the current Staff record, whatever
    // months the period covers; the archived records count only inside SumInsurableIncome.
    if ((staff[0] & kRecordDeleted) != 0 && !showDeleted) continue;
    if (employer != 0 && std::uint32_t(GetFieldInt(staff, kStaffFieldEmployer, 4)) != employer)
      continue;
    const InsurableIncomeSums sums =
        SumInsurableIncome(id, fromMonth, fromYear, toMonth, toYear, corrected, euro);
    // Either an insurable sum or a base keeps the employee; a reduced minimum alone does not. The
    // absolute value lets negative sums through as well.
    if (std::fabs(sums.insurable) < kMinMoney && std::fabs(sums.base) < kMinMoney) continue;
    WriteInsurableCells(grid, FindOrAddEmployeeRow(grid, id), sums);
    ++rows;
  }
  // Counts the employees written, because the row count cannot tell one employee from the blank
  // starting row. The total row is cleared before the columns are summed, so SumGridColumn passes
  // over its own empty cell. The reduced minimum gets no total.
  if (rows > 1) {
    const int row = grid.RowCount();
    grid.SetRowCount(row + 1);
    ClearGridRowCells(grid, row);
    for (const int col : {kSiInsurable, kSiBase, kSiDifference})
      SetAmountCell(grid, col, row, SumGridColumn(grid, col));
  }
  AutoSizeGridColumnsMultiLine(grid);
}

// ---- the form -------------------------------------------------------------------------------

TFSecureIn::TFSecureIn(QWidget* owner) : FormBase(owner, "FSecureIn", " Осигурителни доходи"_cp) {
  auto* top = MakeControl<QWidget>(this, "TopPanel");
  auto* fields = new QGridLayout(top);
  fields->setContentsMargins(8, 8, 8, 4);
  AddEmployerPeriodRows(top, fields, CmbEmployer, CmbFromMonth, CmbToMonth);
  ChkUseCorrPayForms = MakeControl<QCheckBox>(top, "ChkUseCorrPayForms",
                                              " Използвай коригираните фишове и данни"_cp);
  ChkShowDeleted =
      MakeControl<QCheckBox>(top, "ChkShowDeleted", " Покажи и напусналите служители"_cp);
  ChkShowDeleted->setChecked(true);
  const ReportFormControls controls = MakeReportFormControls(top);
  ChkCurrency = controls.currency;
  CurrencyPanel = controls.currencyPanel;
  BtnPrint = controls.print;
  BtnExport = controls.exportButton;
  BtnClose = controls.close;

  fields->addWidget(ChkUseCorrPayForms, 0, 5);
  fields->addWidget(ChkShowDeleted, 1, 5);
  auto* currency = new QHBoxLayout;
  currency->addWidget(ChkCurrency);
  currency->addWidget(CurrencyPanel);
  currency->addStretch(1);
  fields->addLayout(currency, 2, 0, 1, 5);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(BtnPrint);
  buttons->addWidget(BtnExport);
  buttons->addWidget(BtnClose);
  fields->addLayout(buttons, 0, 6, 3, 1);
  fields->setColumnStretch(2, 1);
  fields->setColumnStretch(4, 1);

  Grid_ = MakeControl<StringGrid>(this, "Grid");
  Grid_->SetColCount(kSiColumns);
  Grid_->SetRowCount(2);
  Grid_->SetFixedRows(1);
  Grid_->SetFixedCols(1);
  Grid_->SetDefaultRowHeight(19);
  Grid_->SetRowSelect(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(top);
  layout->addWidget(Grid_, 1);

  resize(std::max(sizeHint().width(), 760), ReportFormHeight(291, *Grid_));

  FillEmployerCombo(CmbEmployer, false);
  // Selects the first employer, or nothing when the list is empty.
  CmbEmployer->setCurrentIndex(CmbEmployer->count() > 0 ? 0 : -1);
  const int month = GetEngineMonth(), year = GetEngineYear();
  AddRecentReportMonths({CmbFromMonth, CmbToMonth}, month, year);
  // Must come before FormShow, whose first fill of the grid reads the currency box.
  SetCurrencyOfMonth(controls, month, year);  // euro in a euro month

  Grid_->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    GridDrawCell(col, row, rect, state);
  };
  ConnectReportGrid(*Grid_, [this](int col) { GridMouseDown(col); });
  // Called before the signals are connected, so filling the combos above computes nothing and the
  // grid is filled once, here.
  FormShow();

  for (QComboBox* combo : {CmbEmployer, CmbFromMonth, CmbToMonth})
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { CmbEmployerChange(); });
  for (QCheckBox* box : {ChkUseCorrPayForms, ChkShowDeleted})
    connect(box, &QCheckBox::clicked, this, [this] { CmbEmployerChange(); });
  connect(ChkCurrency, &QCheckBox::clicked, this, [this] { ChkCurrencyClick(); });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  // The incomes shown, as the files hold them at each look.
  RefillAtLook([this] {
    RefillReportGrid(
        *Grid_, sort_,
        [](int col) { return col <= kSiName ? ValueType::TEXT : ValueType::CURRENCY; },
        [this] { CmbEmployerChange(); });
  });
  connect(BtnExport, &QPushButton::clicked, this, [this] { BtnExportClick(); });
  connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
}

std::filesystem::path TFSecureIn::JobFile() {
  return GetProgramFolder() / "Report.stf";
}

void TFSecureIn::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  // A single employer needs no choosing.
  if (CmbEmployer->count() == 1 && CmbEmployer->currentIndex() == 0)
    Grid_->setFocus();
  else
    CmbEmployer->setFocus();
}

void TFSecureIn::FormShow() {
  lineHeight_ = Grid_->Canvas().TextHeight("TEXT");
  // The longest title has four lines: one fits in the default height and three more are added.
  // With a default of 19 and a text height of 13 the row becomes 58.
  Grid_->SetRowHeight(0, Grid_->DefaultRowHeight() + 3 * lineHeight_);
  for (int col = 0; col < kSiColumns; ++col) Grid_->SetCell(col, 0, kTitles[std::size_t(col)]);
  AutoSizeGridColumnsMultiLine(*Grid_);
  CmbEmployerChange();
}

// False when either combo has no month or the start lies after the end; equal months are a valid
// period. The output values may already be partly set when it returns false, so callers must not
// use them then.
bool TFSecureIn::ChosenPeriod(int& fromMonth, int& fromYear, int& toMonth, int& toYear) const {
  if (!SelectedReportMonth(CmbFromMonth, fromMonth, fromYear) ||
      !SelectedReportMonth(CmbToMonth, toMonth, toYear))
    return false;
  return CompareDates(1, fromMonth, fromYear, 1, toMonth, toYear) <= 0;
}

void TFSecureIn::CmbEmployerChange() {
  const auto employer = std::uint32_t(ComboSelectedObject(CmbEmployer));
  int fromMonth = 0, fromYear = 0, toMonth = 0, toYear = 0;
  // Without a valid period the rows, the sorting and the currency caption all stay as they were.
  if (!ChosenPeriod(fromMonth, fromYear, toMonth, toYear)) return;
  // The box asks for leva, so unticked means euro.
  const bool euro = !ChkCurrency->isChecked();
  ShowCurrencyCaption(CurrencyPanel, euro);
  ComputeInsurableIncomeGrid(*Grid_, employer, fromMonth, fromYear, toMonth, toYear,
                             ChkUseCorrPayForms->isChecked(), ChkShowDeleted->isChecked(), euro);
  // The rows are back in staff order, so the earlier sorting no longer describes them.
  sort_.Reset();
  Grid_->viewport()->update();
}

void TFSecureIn::ChkCurrencyClick() {
  CmbEmployerChange();
}

void TFSecureIn::BtnPrintClick() {
  // The refill comes first, so that the grid handed to the print job is filled from the present
  // payslips; when it fails, nothing is printed.
  if (!RefillFromCurrentPayslips()) return;
  int fromMonth = 0, fromYear = 0, toMonth = 0, toYear = 0;
  if (!ChosenPeriod(fromMonth, fromYear, toMonth, toYear)) return;
  const std::string header = std::string("Осигурителни доходи"_cp) + '\t' +
                             ReportPeriodText(fromMonth, fromYear, toMonth, toYear);
  // The dialog closes only when the job was handed over; otherwise it stays open with its choices.
  if (PrintReportGrid(this, JobFile(), header, *Grid_, kSiInsurable)) accept();
}

void TFSecureIn::BtnExportClick() {
  ShowExportTableDialog(this, PathToCp1251(GetProgramFolder() / "Table.csv"), *Grid_);
}

void TFSecureIn::GridDrawCell(int col, int row, const QRect& rect, unsigned state) {
  if (row < Grid_->FixedRows()) {
    // The title of the first column is not drawn here, and the data rows get their own alignment
    // only in the amount columns.
    if (col > 0)
      DrawMultiLineCell(*Grid_, col, row, rect, lineHeight_, col >= kSiInsurable ? 2 : 0);
  } else if (col >= kSiInsurable) {
    AlignGridText(1, *Grid_, col, row, rect, state);
  }
}

void TFSecureIn::GridMouseDown(int col) {
  // The same split into text and amounts is given to RefillReportGrid in the constructor; a new
  // column must be placed in both.
  SortReportGridByTitle(*Grid_, sort_, col, col <= kSiName ? ValueType::TEXT : ValueType::CURRENCY);
}

void ShowSecureIncome(QWidget* owner, StringGrid* mainGrid) {
  // The main grid is only a condition for opening; nothing is read from it.
  if (!mainGrid) return;
  TFSecureIn form(owner);
  form.ShowModal();
}
