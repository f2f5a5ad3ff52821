/*
 * Builds a month's payroll sheet, with a row for each employee and a line of totals, and runs the
 * form that shows, sorts and prints it. FillSummaryRows lays out the rows and leaves each
 * employee's id in the number column; ComputeSummaryPayroll must come after it, as it finds the
 * payslips by those ids. The form copies the choices from its controls when the sheet is shown and
 * computes from these copies, so a later refill repeats the same sheet. A flag tells whether the
 * grid holds such a sheet, and a changed choice clears both.
 */
#include "payroll/reports/vertical_payroll.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/reports/recap/contribution_rows.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/records/division_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/table_registry.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/wait_window.h"
#include "shared/values/dates.h"

namespace {

// Indexed by column, so the order must follow the kVp column constants. The bar separates the two
// lines of a title.
constexpr std::array<std::string_view, kVpColumns> kTitles = {
    "",
    "Име, презиме, фамилия"_cp,
    "Начисления"_cp,
    "Осиг. вн.|служител"_cp,
    "Данък по|ЗДДФЛ"_cp,
    "Други|удръжки"_cp,
    "Сума за|получаване"_cp,
    "Осиг. вн.|работодател"_cp,
};

constexpr std::array<std::uint32_t, 9> kEmployeeContributionCodes = {
    14100, 14105, 14110, 14115, 14120, 14125, 14130, 14135, 14155};
// In the same order as the codes above, each 205 higher: 14100 is corrected by 14305 and 14155 by
// 14360. Both lists end in the employee's contributions column.
constexpr std::array<std::uint32_t, 9> kContributionCorrectionCodes = {
    14305, 14310, 14315, 14320, 14325, 14330, 14335, 14340, 14360};
constexpr std::uint32_t kTaxCorrectionCode = 14300;

template <std::size_t N>
bool IsOneOf(const std::array<std::uint32_t, N>& codes, std::uint32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The month's payslip as the sheet reads it; a zeroed one when missing.
PayrollRecord SheetPayslip(std::uint32_t id, int month, int year, bool corrected) {
  PayrollRecord payslip;
  if (IsPastMonth(month, year)) {
    // A corrected payslip is tried only when asked for, and a month without one falls back to the
    // archive. When neither can be read, the record is reset so that nothing from a failed read
    // gets into the sheet.
    if (!(corrected && ReadCorrectedPayroll(id, month, year, payslip)) &&
        !ReadArchivedPayroll(id, month, year, payslip))
      payslip = PayrollRecord{};
    return payslip;
  }
  // For the current month the corrected flag has no effect.
  RecordBuffer record{};
  if (TableReadRecord(kTablePayslips, id, record)) UnpackPayroll(payslip, record);
  return payslip;
}

}  // namespace

// ---- the sheet ---------------------------------------------------------------------------

PayslipSummary ComputePayslipSummary(const PayrollRecord& payslip, bool withCorrections) {
  // Sorts the items of a payslip into the sheet's columns by their codes. With withCorrections
  // off, the generated kinds are left out on both sides, accruals and deductions.
  PayslipSummary s;
  // The count comes from a stored record, so it is held to the size of the arrays before it is
  // used as a limit.
  const int accruals = std::min<int>(payslip.accrualCount, kMaxPayslipItems);
  for (int i = 0; i < accruals; ++i) {
    const std::uint32_t code = payslip.accrualCodes[std::size_t(i)];
    if (!withCorrections && IsGeneratedPaymentKind(code)) continue;
    s.accruals += payslip.accrualAmounts[std::size_t(i)];
  }
  const int deductions = std::min<int>(payslip.deductionCount, kMaxPayslipItems);
  for (int i = 0; i < deductions; ++i) {
    const std::uint32_t code = payslip.deductionCodes[std::size_t(i)];
    const double amount = payslip.deductionAmounts[std::size_t(i)];
    // A card transfer is only a way of paying the net sum. Counting it as a deduction would lower
    // the amount to receive.
    if (IsCardTransferKind(code)) continue;
    const bool generated = IsGeneratedPaymentKind(code);
    if (!withCorrections && generated) continue;
    // The order of the tests matters. The known codes are matched first, so a correction such as
    // 14300 reaches the tax column; a generated kind that matches none of them then goes into no
    // column at all.
    if (IsOneOf(kEmployeeContributionCodes, code))
      s.employeeContributions += amount;
    else if (code == kIncomeTaxCode || code == 14001)
      s.incomeTax += amount;
    else if (code == kTaxCorrectionCode)
      s.incomeTax += amount;
    else if (IsOneOf(kContributionCorrectionCodes, code))
      s.employeeContributions += amount;
    else if (!generated)
      s.otherDeductions += amount;
  }
  // The net is worked out from the columns and not read from the payslip, so each row adds up
  // across. With 1000 accrued, 80 tax, 130 contributions and 50 other deductions it is 740.
  s.net = s.accruals - s.incomeTax - s.employeeContributions - s.otherDeductions;
  return s;
}

// Each item carries the employer's id, and records that can't be read are passed over. The deleted
// mark isn't tested here, unlike in the list of divisions. An empty list leaves the index at -1,
// which the form takes as no employer.
void FillAllEmployersCombo(QComboBox* combo) {
  combo->clear();
  RecordBuffer record{};
  for (int n = 0; n < TableRecordCount(kTableEmployers); ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableEmployers, n);
    if (!TableReadRecord(kTableEmployers, id, record)) continue;
    AddItem(combo, GetFieldText(record, kEmployerFieldName), id);
  }
  combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

// Zero for the employer or the division means no restriction by it. The month plays no part in the
// choice of rows; employees without amounts are left for ComputeSummaryPayroll to deal with.
void FillSummaryRows(StringGrid& grid, int /*month*/, int /*year*/, std::uint32_t employer,
                     std::uint32_t division) {
  const int first = grid.FixedRows();
  int rows = 0;
  RecordBuffer staff{};
  for (const std::uint32_t id : GetStaffOrder()) {
    if (!TableReadRecord(kTableStaff, id, staff)) continue;
    if (employer != 0 && std::uint32_t(GetFieldInt(staff, kStaffFieldEmployer, 4)) != employer)
      continue;
    if (division != 0 && std::uint32_t(GetFieldInt(staff, kStaffFieldDivision, 4)) != division)
      continue;
    // The counter is raised after the row is found, so numbering starts at 1. With one title row
    // the first employee stands in row 1, and the grid gets 3 rows: title, employee and a spare
    // one below.
    const int row = first + rows++;
    grid.SetRowCount(row + 2);
    ClearGridRowCells(grid, row);
    // This id, and not the number shown, ties the row to its employee, so it stays right after
    // sorting.
    grid.SetObject(kVpNumber, row, id);
    grid.SetCell(kVpNumber, row, std::to_string(rows));
    std::string name = GetFieldText(staff, kStaffFieldFirstName) + " " +
                       GetFieldText(staff, kStaffFieldMiddleName) + " " +
                       GetFieldText(staff, kStaffFieldLastName);
    // A deleted employee keeps the row and is only marked in the name.
    if (staff[0] & kRecordDeleted) name += " (нап.)"_cp;
    grid.SetCell(kVpName, row, name);
  }
  // Cuts off rows left from a longer list and keeps one row at the end for the totals. With no
  // employee at all, that row is the only one under the titles.
  grid.SetRowCount(first + rows + 1);
  ClearGridRowCells(grid, first + rows);
  AutoSizeGridColumnsMultiLine(grid);
}

// Fills the amounts of rows that already hold employee ids, then the totals. An impossible month
// or year leaves the grid untouched.
void ComputeSummaryPayroll(StringGrid& grid, int month, int year, std::uint32_t employer,
                           bool withCorrections, bool corrected) {
  if (!IsValidDate(1, month, year)) return;
  std::array<double, kVpColumns> totals{};
  const int last = grid.RowCount() - 1;
  for (int row = grid.FixedRows(); row <= last; ++row) {
    const auto id = std::uint32_t(grid.Object(kVpNumber, row));
    // The totals row carries no id and is passed over here.
    if (id == 0) continue;
    const PayslipSummary s =
        ComputePayslipSummary(SheetPayslip(id, month, year, corrected), withCorrections);
    const std::array<std::pair<int, double>, 5> cells = {
        {{kVpAccruals, s.accruals},
         {kVpEmployeeContributions, s.employeeContributions},
         {kVpIncomeTax, s.incomeTax},
         {kVpOtherDeductions, s.otherDeductions},
         {kVpNet, s.net}}};
    // The totals add what SetAmountCell returns and not the raw amount.
    for (const auto& [col, amount] : cells)
      totals[std::size_t(col)] += SetAmountCell(grid, col, row, amount);

    // The employer's part isn't among the payslip sums and is computed apart. The contribution
    // rows are built first, then corrected, and only then turned into fund amounts; corrections
    // added later would be missing from the sum. The employee totals are needed for the call
    // alone, as that column is already filled from the payslip.
    InsuranceTotals employeeTotals{}, employerTotals{};
    ContributionRows rows;
    (void)ComputeEmployeeContributionRows(id, employer, month, year, withCorrections, corrected,
                                          employeeTotals, rows, false);
    if (withCorrections) AddRecapCorrections(rows, id, month, year);
    AddFundContributions(rows, employerTotals);
    double employerSum = 0;
    // Only the first six slots enter the employer's column.
    for (int slot = 0; slot < 6; ++slot) employerSum += employerTotals[std::size_t(slot)];
    totals[kVpEmployerContributions] +=
        SetAmountCell(grid, kVpEmployerContributions, row, employerSum);
  }
  // The totals are written only if the last row belongs to no employee, so they can't overwrite
  // somebody's amounts. This comes before the empty rows are dropped, while the row index still
  // holds.
  if (grid.Object(kVpNumber, last) == 0)
    for (int col = kVpAccruals; col < kVpColumns; ++col)
      SetAmountCell(grid, col, last, totals[std::size_t(col)]);
  DropEmptyAmountRows(grid, kVpAccruals);
  AutoSizeGridColumnsMultiLine(grid);
}

// ---- the form ------------------------------------------------------------------------------

TFVerticalPayroll::TFVerticalPayroll(QWidget* owner)
    : FormBase(owner, "FVerticalPayroll", " Обобщена ведомост"_cp) {
  // The lists are filled before the signals are connected, so filling them calls no handler. The
  // first sheet is computed when the form is shown, not here.
  auto* top = MakeControl<QWidget>(this, "TopPanel");
  auto* LblEmployer = MakeControl<QLabel>(top, "LblEmployer", "Работодател"_cp);
  auto* LblDivision = MakeControl<QLabel>(top, "LblDivision", "Отдел"_cp);
  auto* LblMonth = MakeControl<QLabel>(top, "LblMonth", "За месец"_cp);
  CmbEmployer = MakeControl<QComboBox>(top, "CmbEmployer");
  CmbEmployer->setMaxVisibleItems(16);
  CmbDivision = MakeControl<QComboBox>(top, "CmbDivision");
  CmbDivision->setMaxVisibleItems(16);
  CmbMonth = MakeControl<QComboBox>(top, "CmbMonth");
  CmbMonth->setMaxVisibleItems(36);
  ChkIncludeCorrections =
      MakeControl<QCheckBox>(top, "ChkIncludeCorrections", " Включи корекциите за месеца"_cp);
  ChkIncludeCorrections->setChecked(true);
  ChkUseCorrPayForms = MakeControl<QCheckBox>(top, "ChkUseCorrPayForms",
                                              " Използвай коригираните фишове и данни"_cp);
  BtnShow = MakeControl<QPushButton>(top, "BtnShow", "Покажи"_cp);
  BtnPrint = MakeControl<QPushButton>(top, "BtnPrint", "Печат"_cp);

  auto* fields = new QGridLayout(top);
  fields->setContentsMargins(8, 8, 8, 4);
  fields->addWidget(LblEmployer, 0, 0);
  fields->addWidget(CmbEmployer, 1, 0);
  fields->addWidget(LblDivision, 0, 1);
  fields->addWidget(CmbDivision, 1, 1);
  fields->addWidget(LblMonth, 0, 2);
  fields->addWidget(CmbMonth, 1, 2);
  fields->addWidget(ChkIncludeCorrections, 0, 3);
  fields->addWidget(ChkUseCorrPayForms, 1, 3);
  fields->addWidget(BtnShow, 1, 4);
  fields->addWidget(BtnPrint, 1, 5);
  fields->setColumnStretch(0, 3);
  fields->setColumnStretch(1, 2);
  fields->setColumnStretch(2, 1);

  Grid_ = MakeControl<StringGrid>(this, "Grid");
  Grid_->SetColCount(kVpColumns);
  Grid_->SetRowCount(2);
  Grid_->SetFixedRows(1);
  Grid_->SetFixedCols(1);
  Grid_->SetRowSelect(true);
  Grid_->SetDefaultRowHeight(20);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(top);
  layout->addWidget(Grid_, 1);

  // 1. Size: the screen's width less 120, the designed height grown by whole
  // rows while it stays 60 pixels above the screen's bottom.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // A row takes 20 + 1 pixels. On an available area of 1920 by 1080 the height grows from 552 by
    // 22 rows to 1014, as one more would pass 1020, and the width is 1800. On a screen lower than
    // 552 the height is cut to the screen's, but not below 240.
    const QRect desktop = screen->availableGeometry();
    int height = 552;
    while (height + Grid_->DefaultRowHeight() + 1 <= desktop.height() - 60)
      height += Grid_->DefaultRowHeight() + 1;
    resize(std::max(desktop.width() - 120, 480), std::min(height, std::max(desktop.height(), 240)));
  }

  // 3. The employers; 4. the months from January three years back.
  FillAllEmployersCombo(CmbEmployer);
  const int month = GetEngineMonth(), year = GetEngineYear();
  CmbMonth->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // With March 2025 as the current month the list runs from January 2022. The current month has to
  // be the last item, because CmbMonthChange recognises it by its position.
  AddReportMonthItems(CmbMonth, 1, year - 3, month, year);
  CmbMonth->setCurrentIndex(CmbMonth->count() - 1);

  // 5. Two title lines.
  Grid_->SetRowHeight(0, TwoLineTitleHeight(*Grid_));
  for (int col = 0; col < kVpColumns; ++col) Grid_->SetCell(col, 0, kTitles[std::size_t(col)]);
  ClearReportGrid(*Grid_);
  AutoSizeGridColumnsMultiLine(*Grid_);
  Grid_->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    GridDrawCell(col, row, rect, state);
  };
  ConnectReportGrid(*Grid_, [this](int col) { GridMouseDown(col); });

  connect(CmbEmployer, &QComboBox::currentIndexChanged, this, [this] { CmbEmployerChange(); });
  connect(CmbDivision, &QComboBox::currentIndexChanged, this, [this] { CmbDivisionChange(); });
  connect(CmbMonth, &QComboBox::currentIndexChanged, this, [this] { CmbMonthChange(); });
  // Both boxes share one handler, since either makes the shown amounts out of date.
  connect(ChkIncludeCorrections, &QCheckBox::clicked, this, [this] { ChkUseCorrPayFormsClick(); });
  connect(ChkUseCorrPayForms, &QCheckBox::clicked, this, [this] { ChkUseCorrPayFormsClick(); });
  connect(BtnShow, &QPushButton::clicked, this, [this] { BtnShowClick(); });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  // The payroll shown, as the files hold it at each look.
  RefillAtLook([this] {
    if (!filled_) return;
    RefillReportGrid(
        *Grid_, sort_,
        [](int col) { return col == kVpName ? ValueType::TEXT : ValueType::CURRENCY; },
        [this] { ComputeShown(); });
  });
}

std::filesystem::path TFVerticalPayroll::JobFile() {
  return GetProgramFolder() / "VerticalPayroll.stf";
}

// Qt sends a show event each time the window appears, but the first fill must run once. The flag
// is set before the call, so a show event arriving during the fill doesn't start it again.
void TFVerticalPayroll::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

// The handlers are called by hand because the lists were filled before they were connected. The
// divisions and the state of the corrections box must be settled before the sheet reads them.
void TFVerticalPayroll::FormShow() {
  CmbMonthChange();
  CmbEmployerChange();
  BtnShowClick();
}

void TFVerticalPayroll::CmbEmployerChange() {
  // Without the blocker, clearing and refilling the list would call CmbDivisionChange with passing
  // values.
  const QSignalBlocker refill(CmbDivision);
  CmbDivision->clear();
  // The first item stands for all divisions, as 0 puts no restriction on the rows.
  AddItem(CmbDivision, "-", 0);
  const auto employer = std::uint32_t(ComboSelectedObject(CmbEmployer));
  if (CmbEmployer->currentIndex() < 0) {
    employer_ = division_ = 0;
  } else {
    RecordBuffer record{};
    for (int n = 0; n < TableRecordCount(kTableDivisions); ++n) {
      if (TableIsDeletedAt(kTableDivisions, n)) continue;
      const std::uint32_t id = TableRecordIdAt(kTableDivisions, n);
      if (!TableReadRecord(kTableDivisions, id, record) ||
          std::uint32_t(GetFieldInt(record, kDivisionFieldEmployer, 4)) != employer)
        continue;
      AddItem(CmbDivision, GetFieldText(record, kDivisionFieldName), id);
    }
    // The sheet is cleared only for a really different employer. The division is reset by hand
    // because its signal is blocked.
    if (employer != employer_) {
      employer_ = employer;
      division_ = 0;
      ClearReportGrid(*Grid_);
      filled_ = false;
    }
  }
  CmbDivision->setCurrentIndex(0);
}

void TFVerticalPayroll::CmbDivisionChange() {
  const auto division = std::uint32_t(ComboSelectedObject(CmbDivision));
  // Choosing the same division again keeps the sheet.
  if (division == division_) return;
  division_ = division;
  ClearReportGrid(*Grid_);
  filled_ = false;
}

void TFVerticalPayroll::CmbMonthChange() {
  const int index = CmbMonth->currentIndex();
  // The last item is the current month, which has no corrected payslips. The box is only disabled
  // and keeps its tick for a return to a closed month.
  ChkUseCorrPayForms->setEnabled(index >= 0 && index != CmbMonth->count() - 1);
  ClearReportGrid(*Grid_);
  filled_ = false;
}

void TFVerticalPayroll::ChkUseCorrPayFormsClick() {
  ClearReportGrid(*Grid_);
  filled_ = false;
}

// Leaves the sheet alone if the payslips aren't ready or no employer or month is chosen. Otherwise
// it copies the choices into the members that ComputeShown and the print header use.
void TFVerticalPayroll::BtnShowClick() {
  if (!AwaitPayslips(this)) return;
  if (CmbEmployer->currentIndex() < 0) return;
  employer_ = std::uint32_t(ComboSelectedObject(CmbEmployer));
  division_ = std::uint32_t(ComboSelectedObject(CmbDivision));
  int month = 0, year = 0;
  if (!SelectedReportMonth(CmbMonth, month, year)) return;
  month_ = month;
  year_ = year;
  // The corrected payslips belong to closed months only.
  includeCorrections_ = ChkIncludeCorrections->isChecked();
  // A disabled box may still be ticked, so both states are tested.
  corrected_ = ChkUseCorrPayForms->isChecked() && ChkUseCorrPayForms->isEnabled();
  filled_ = true;
  ComputeShown();
  // The rows have just been laid out in staff order, so an earlier sorting no longer applies.
  sort_.Reset();
  Grid_->SetRow(Grid_->FixedRows());
  Grid_->viewport()->update();
  Grid_->setFocus();
}

// Reads the remembered choices and not the controls, which may have moved on since the sheet was
// shown.
void TFVerticalPayroll::ComputeShown() {
  FillSummaryRows(*Grid_, month_, year_, employer_, division_);
  ComputeSummaryPayroll(*Grid_, month_, year_, employer_, includeCorrections_, corrected_);
}

void TFVerticalPayroll::BtnPrintClick() {
  // The sheet is brought up to date first, and a refusal stops the print.
  if (!RefillFromCurrentPayslips()) return;
  std::string header;
  if (CmbEmployer->currentIndex() >= 0) {
    header = ControlText(CmbEmployer);
    if (ComboSelectedObject(CmbDivision) != 0) header += ", " + ControlText(CmbDivision);
    header += "\r\n";
  }
  header += "Обобщена ведомост"_cp;
  // The month is still zero if no sheet was ever computed, and the header then goes without it.
  // Otherwise a tab sets the month apart from the title.
  if (IsValidDate(1, month_, year_)) header += "\t" + ReportMonthText(month_, year_);
  // The form closes only after a successful print and stays open otherwise.
  if (PrintReportGrid(this, JobFile(), header, *Grid_, kVpAccruals)) accept();
}

void TFVerticalPayroll::GridDrawCell(int col, int row, const QRect& rect, unsigned state) {
  if (row < Grid_->FixedRows()) {
    DrawReportTitleCell(*Grid_, col, row, rect, state);
    return;
  }
  // Only the amount columns are drawn here; the number and the name are left as they are.
  if (col >= kVpAccruals) AlignGridText(1, *Grid_, col, row, rect, state);
}

void TFVerticalPayroll::GridMouseDown(int col) {
  // The name sorts as text and the other columns as amounts. The refill in the constructor uses
  // the same rule; if the two differed, a refill could change the order on the screen.
  SortReportGridByTitle(*Grid_, sort_, col, col == kVpName ? ValueType::TEXT : ValueType::CURRENCY);
}

void ShowVerticalPayroll(QWidget* owner) {
  // The form lives on the stack, which is enough because ShowModal returns only after it is
  // closed.
  TFVerticalPayroll form(owner);
  form.ShowModal();
}
