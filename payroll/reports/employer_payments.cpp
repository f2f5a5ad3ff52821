/*
 * Builds the report of the insurance contributions an employer owes over a range of months, with a
 * row per employee and a totals row. EmployeeMonthTotals turns one month's records into amounts,
 * ComputeEmployerContributionsGrid adds up the months and writes the rows, and the form shows,
 * sorts, prints and exports the grid. The form's controls all refill it through BtnShowClick. An
 * employee's RecordId is kept as the object of the kEpNumber cell: rows are found again by it
 * after a refill or a sort, and 0 means no employee.
 */
#include "payroll/reports/employer_payments.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "payroll/declarations/declaration_records.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/table_registry.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/export_table.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/wait_window.h"
#include "shared/values/dates.h"

namespace {

// One title per column, in the order of the kEp column constants; a column added there needs its
// title at the same place here.
constexpr std::array<std::string_view, kEpColumns> kTitles = {
    "",
    "Номер"_cp,
    "Име, презиме, фамилия"_cp,
    "ДОО"_cp,
    "УПФ"_cp,
    "ДЗПО ун."_cp,
    "ДЗПО пр."_cp,
    "ЗО"_cp,
    "ФГВРС"_cp,
    "Всичко"_cp,
};
// The insured kinds the employer pays nothing for.
constexpr int kUninsuredKinds[] = {12, 250};

bool IsFlaggedRecord(ConstRecordSpan record) {
  return !record.empty() && (record[0] & kRecordDeleted) != 0;
}

std::uint32_t LinkedRecordOf(ConstRecordSpan staff) {
  return std::uint32_t(GetFieldInt(staff, kStaffFieldLinkedRecord, 4));
}

// The kind is taken from a declaration record initialised from the staff record, not from a staff
// field directly.
int InsuredKindOf(ConstRecordSpan staff) {
  Declaration1Record declaration{};
  InitDeclarationFromStaffRecord(declaration, staff);
  return declaration.bytes[decl::kInsuredKind];
}

// The payslip of the month (with its corrections when included, and the
// month's recap corrections) as contribution rows within the fund limits.
void AddMonthRows(ContributionRows& rows, std::uint32_t id, const PayrollRecord& payslip,
                  ConstRecordSpan staff, ConstRecordSpan salData, int month, int year,
                  bool includeCorrections) {
  InsuranceTotals deductions{};
  AddPayslipContributions(rows, deductions, payslip, staff, salData, month, year,
                          includeCorrections, false);
  // The limits go over all the rows gathered so far, so the second call for a linked contract has
  // both contracts in view. The recap corrections are added afterwards, so this call's limits
  // don't touch them.
  ApplyFundLimits(rows, month, year);
  if (includeCorrections) AddRecapCorrections(rows, id, month, year);
}

// What the employer owes for the employee in the month, in the chosen
// currency; the pair of a linked contract is counted on the lower RecordId.
InsuranceTotals EmployeeMonthTotals(std::uint32_t id, int month, int year, bool includeCorrections,
                                    bool useCorrected, bool euro) {
  InsuranceTotals totals{};
  PayrollRecord payslip;
  RecordBuffer staff{}, salData{};
  // A month whose records can't be loaded counts as zero and doesn't stop the period.
  if (!LoadEmployeeMonthRecords(id, month, year, payslip, staff, salData, useCorrected))
    return totals;
  if (std::ranges::find(kUninsuredKinds, InsuredKindOf(staff)) != std::end(kUninsuredKinds))
    return totals;
  ContributionRows rows;
  AddMonthRows(rows, id, payslip, staff, salData, month, year, includeCorrections);
  const std::uint32_t linked = LinkedRecordOf(staff);
  PayrollRecord linkedPayslip;
  RecordBuffer linkedStaff{}, linkedSalData{};
  if (linked != 0 && LoadEmployeeMonthRecords(linked, month, year, linkedPayslip, linkedStaff,
                                              linkedSalData, useCorrected)) {
    // With records 3 and 7 linked to each other, 3 gets the rows of both, while for 7 the rows are
    // cleared and the result is zero, so the pair isn't counted twice. When the other record's
    // month can't be loaded, this one keeps its own rows.
    if (id < linked)
      AddMonthRows(rows, linked, linkedPayslip, linkedStaff, linkedSalData, month, year,
                   includeCorrections);
    else
      rows.rows.clear();
  }
  AddFundContributions(rows, totals);
  // Converted month by month, because the month decides the conversion; the amounts of a longer
  // period are added only after that.
  ConvertTotalsForPeriod(totals, month, year, euro);
  return totals;
}

}  // namespace

// ---- the grid -------------------------------------------------------------------------------

bool IsZeroTotals(const InsuranceTotals& totals) {
  return std::ranges::all_of(totals, [](double v) { return v == 0; });
}

// Only the higher RecordId of a linked pair gets the second contract mark: with 3 and 7 linked, it
// is 7. A record that can't be read gives the name without marks.
std::string FormatEmployeeNameWithMarks(std::uint32_t id) {
  std::string name = FormatPersonName(1, id, nullptr, 0);
  RecordBuffer staff{};
  if (!TableReadRecord(kTableStaff, id, staff)) return name;
  const bool flagged = IsFlaggedRecord(staff);
  const std::uint32_t linked = LinkedRecordOf(staff);
  if (linked != 0 && linked < id)
    name += flagged ? std::string(" (2 з., нап.)"_cp) : std::string(" (2 з.)"_cp);
  else if (flagged)
    name += " (нап.)"_cp;
  return name;
}

// Takes the row that already carries the RecordId, else the first data row if its object is still
// 0, else a new one at the bottom. The amounts are emptied in each case, so the caller has to
// write them afterwards.
int FindOrAddEmployeeRow(StringGrid& grid, std::uint32_t id) {
  const int first = grid.FixedRows();
  int row = -1;
  for (int r = first; r < grid.RowCount() && row < 0; ++r)
    if (std::uint32_t(grid.Object(kEpNumber, r)) == id) row = r;
  if (row < 0) {
    if (grid.RowCount() > first && grid.Object(kEpNumber, first) == 0) {
      row = first;
    } else {
      row = grid.RowCount();
      grid.SetRowCount(row + 1);
    }
  }
  grid.SetObject(kEpNumber, row, id);
  grid.SetCell(kEpNumber, row, std::to_string(row - first + 1));
  std::array<char, 64> number{};
  TableGetFieldString(kTableStaff, id, kStaffFieldNumber, number);
  grid.SetCell(kEpEmployeeNumber, row, number.data());
  grid.SetCell(kEpName, row, FormatEmployeeNameWithMarks(id));
  for (int col = kEpFirstAmount; col < grid.ColCount(); ++col) grid.SetCell(col, row, "");
  return row;
}

// The six slots go to six neighbouring columns from kEpFirstAmount and their sum to kEpAll, so the
// order of the slots must match the order of the columns.
void WriteContributionCells(StringGrid& grid, int row, const InsuranceTotals& totals) {
  double all = 0;
  for (int slot = 0; slot < 6; ++slot) {
    SetAmountCell(grid, kEpFirstAmount + slot, row, totals[std::size_t(slot)]);
    all += totals[std::size_t(slot)];
  }
  SetAmountCell(grid, kEpAll, row, all);
}

void DropBlankContributionRows(StringGrid& grid) {
  DropEmptyAmountRows(grid, kEpFirstAmount);
}

// One blank data row is left under the titles, so there is a row to select; FindOrAddEmployeeRow
// uses it for the first employee.
void ResetReportGrid(StringGrid& grid) {
  const int first = grid.FixedRows();
  grid.SetRowCount(first + 1);
  ClearGridRowCells(grid, first);
  grid.SetRow(first);
  AutoSizeGridColumns(grid);
}

void ComputeEmployerContributionsGrid(StringGrid& grid, std::uint32_t employer, int fromMonth,
                                      int fromYear, int toMonth, int toYear,
                                      bool includeCorrections, bool useCorrected, bool euro) {
  InsuranceTotals grand{};
  int added = 0;
  RecordBuffer staff{};
  for (const std::uint32_t id : GetStaffOrder()) {
    if (!TableReadRecord(kTableStaff, id, staff) ||
        std::uint32_t(GetFieldInt(staff, kStaffFieldEmployer, 4)) != employer)
      continue;
    InsuranceTotals period{};
    // November 2024 to February 2025 takes months 11 and 12, then 1 and 2 of the next year, four
    // in all. A start after the end takes no month.
    for (int month = fromMonth, year = fromYear;
         year < toYear || (year == toYear && month <= toMonth);) {
      AddTotals(period,
                EmployeeMonthTotals(id, month, year, includeCorrections, useCorrected, euro));
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
    // A flagged employee is left out only when the whole period is zero; one who isn't flagged
    // gets a row here even then.
    if (IsZeroTotals(period) && IsFlaggedRecord(staff)) continue;
    const int row = FindOrAddEmployeeRow(grid, id);
    AddTotals(grand, period);
    WriteContributionCells(grid, row, period);
    ++added;
  }
  // Has to come before the totals row is added, so that the totals land straight under the last
  // employee left.
  DropBlankContributionRows(grid);
  // A single employee gets no totals row, as it would repeat the same amounts. The count is of
  // rows written, before any blank ones were dropped.
  if (added > 1 && !IsZeroTotals(grand)) {
    const int row = grid.RowCount();
    grid.SetRowCount(row + 1);
    ClearGridRowCells(grid, row);
    WriteContributionCells(grid, row, grand);
  }
  AutoSizeGridColumns(grid);
}

// ---- the form -------------------------------------------------------------------------------

TFEmployerInsurancePayments::TFEmployerInsurancePayments(QWidget* owner)
    : FormBase(owner, "FEmployerInsurancePayments", " Осигурителни вноски от работодателя"_cp) {
  auto* top = MakeControl<QWidget>(this, "TopPanel");
  auto* fields = new QGridLayout(top);
  fields->setContentsMargins(8, 8, 8, 4);
  AddEmployerPeriodRows(top, fields, CmbEmployer, CmbFromMonth, CmbToMonth);
  ChkIncludeCorrections = MakeControl<QCheckBox>(top, "ChkIncludeCorrections",
                                                 " Включи корекциите за предходни месеци"_cp);
  ChkUseCorrPayForms = MakeControl<QCheckBox>(top, "ChkUseCorrPayForms",
                                              " Използвай коригираните фишове и данни"_cp);
  ChkShowDeleted =
      MakeControl<QCheckBox>(top, "ChkShowDeleted", " Покажи и напусналите служители"_cp);
  // Checked and locked, in line with the computation, which shows flagged employees whenever they
  // have amounts.
  ChkShowDeleted->setChecked(true);
  ChkShowDeleted->setEnabled(false);
  const ReportFormControls controls = MakeReportFormControls(top);
  ChkCurrency = controls.currency;
  CurrencyPanel = controls.currencyPanel;
  BtnShow = MakeControl<QPushButton>(top, "BtnShow", "Справка"_cp);
  // Stays hidden and disabled, since a change of the lists or boxes refills the grid by itself.
  BtnShow->setVisible(false);
  BtnShow->setEnabled(false);
  BtnPrint = controls.print;
  BtnExport = controls.exportButton;
  BtnClose = controls.close;

  fields->addWidget(ChkIncludeCorrections, 0, 5);
  fields->addWidget(ChkUseCorrPayForms, 1, 5);
  fields->addWidget(ChkShowDeleted, 2, 5);
  auto* currency = new QHBoxLayout;
  currency->addWidget(ChkCurrency);
  currency->addWidget(CurrencyPanel);
  currency->addStretch(1);
  fields->addLayout(currency, 2, 0, 1, 5);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(BtnShow);
  buttons->addWidget(BtnPrint);
  buttons->addWidget(BtnExport);
  buttons->addWidget(BtnClose);
  fields->addLayout(buttons, 0, 6, 3, 1);
  fields->setColumnStretch(2, 1);
  fields->setColumnStretch(4, 1);

  Grid_ = MakeControl<StringGrid>(this, "Grid");
  Grid_->SetColCount(kEpColumns);
  Grid_->SetRowCount(2);
  Grid_->SetFixedRows(1);
  Grid_->SetFixedCols(1);
  Grid_->SetDefaultRowHeight(19);
  Grid_->DefaultDrawing = false;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(top);
  layout->addWidget(Grid_, 1);

  // 1. The designed height grown by whole rows while it stays 100 pixels
  // above the screen's bottom.
  resize(std::max(sizeHint().width(), 760), ReportFormHeight(291, *Grid_));

  // 2. The employers; 3. the months from January 2005, at most the last 100.
  FillEmployerCombo(CmbEmployer, false);
  CmbEmployer->setCurrentIndex(CmbEmployer->count() > 0 ? 0 : -1);
  const int month = GetEngineMonth(), year = GetEngineYear();
  AddRecentReportMonths({CmbFromMonth, CmbToMonth}, month, year);
  // Must come before the first fill, because BtnShowClick reads the currency box.
  SetCurrencyOfMonth(controls, month, year);  // euro in a euro month

  // 5. The grid, computed once before the form is shown.
  for (int col = 0; col < kEpColumns; ++col) Grid_->SetCell(col, 0, kTitles[std::size_t(col)]);
  ResetReportGrid(*Grid_);
  selectedRow_ = Grid_->FixedRows();
  Grid_->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    GridDrawCell(col, row, rect, state);
  };
  Grid_->OnSelectCell = [this](int col, int row, bool& canSelect) {
    GridSelectCell(col, row, canSelect);
  };
  ConnectReportGrid(*Grid_, [this](int col) { GridMouseDown(col); });
  // The first fill runs before the controls are connected; otherwise filling the lists above would
  // compute the report again at each change of their index.
  BtnShowClick();

  for (QComboBox* combo : {CmbEmployer, CmbFromMonth, CmbToMonth})
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { CmbEmployerChange(); });
  for (QCheckBox* box : {ChkIncludeCorrections, ChkUseCorrPayForms, ChkShowDeleted})
    connect(box, &QCheckBox::clicked, this, [this] { CmbEmployerChange(); });
  connect(ChkCurrency, &QCheckBox::clicked, this, [this] { ChkCurrencyClick(); });
  connect(BtnShow, &QPushButton::clicked, this, [this] { BtnShowClick(); });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  // The contributions shown, as the files hold them at each look.
  RefillAtLook([this] {
    RefillReportGrid(
        *Grid_, sort_,
        [](int col) { return col <= kEpName ? ValueType::TEXT : ValueType::CURRENCY; },
        [this] { BtnShowClick(); });
  });
  connect(BtnExport, &QPushButton::clicked, this, [this] { BtnExportClick(); });
  connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
}

std::filesystem::path TFEmployerInsurancePayments::JobFile() {
  return GetProgramFolder() / "Report.stf";
}

void TFEmployerInsurancePayments::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  FormShow();
}

// The selected row is highlighted only while the grid has the focus.
void TFEmployerInsurancePayments::FormShow() {
  Grid_->setFocus();
}

void TFEmployerInsurancePayments::CmbEmployerChange() {
  BtnShowClick();
}

void TFEmployerInsurancePayments::ChkCurrencyClick() {
  BtnShowClick();
}

// False when either list gives no month or the start is after the end; the same month in both is a
// period of one month.
bool TFEmployerInsurancePayments::ChosenPeriod(int& fromMonth, int& fromYear, int& toMonth,
                                               int& toYear) const {
  if (!SelectedReportMonth(CmbFromMonth, fromMonth, fromYear) ||
      !SelectedReportMonth(CmbToMonth, toMonth, toYear))
    return false;
  return CompareDates(1, fromMonth, fromYear, 1, toMonth, toYear) <= 0;
}

void TFEmployerInsurancePayments::BtnShowClick() {
  if (!AwaitPayslips(this)) return;
  if (CmbEmployer->currentIndex() < 0) return;
  const auto employer = std::uint32_t(ComboSelectedObject(CmbEmployer));
  StringGrid& grid = *Grid_;
  // Read before the reset, which empties the row that holds it.
  const auto remembered = std::uint32_t(grid.Object(kEpNumber, grid.Row()));
  ResetReportGrid(grid);
  selectedRow_ = grid.FixedRows();
  int fromMonth = 0, fromYear = 0, toMonth = 0, toYear = 0;
  // An unusable period leaves the empty grid on show, not the figures of the previous choice.
  if (!ChosenPeriod(fromMonth, fromYear, toMonth, toYear)) {
    grid.viewport()->update();
    return;
  }
  // The box asks for levs, so unchecked means euro.
  const bool euro = !ChkCurrency->isChecked();
  ShowCurrencyCaption(CurrencyPanel, euro);
  ComputeEmployerContributionsGrid(grid, employer, fromMonth, fromYear, toMonth, toYear,
                                   ChkIncludeCorrections->isChecked(),
                                   ChkUseCorrPayForms->isChecked(), euro);
  sort_.Reset();
  int first = 0, last = 0;
  // Only the range given by EmployeeRowRange is sorted, not the whole grid, because the last row
  // can be the totals. The sort state is then set to the name column to match what is shown.
  if (EmployeeRowRange(grid, first, last)) {
    QuickSortGridRows(first, last, grid, kEpName, false, ValueType::TEXT, false);
    sort_.column = kEpName;
  }
  // The sort may have moved the employee selected before, so the row is looked up by RecordId.
  // With 0 no employee was selected, and the first row stays selected.
  for (int row = grid.FixedRows(); remembered != 0 && row < grid.RowCount(); ++row)
    if (std::uint32_t(grid.Object(kEpNumber, row)) == remembered) {
      grid.SetRow(row);
      selectedRow_ = row;
    }
  grid.viewport()->update();
}

void TFEmployerInsurancePayments::BtnPrintClick() {
  // The refill comes first, so the period read below and the printed grid belong to the same
  // contents.
  if (!RefillFromCurrentPayslips()) return;
  int fromMonth = 0, fromYear = 0, toMonth = 0, toYear = 0;
  if (CmbEmployer->currentIndex() < 0 || !ChosenPeriod(fromMonth, fromYear, toMonth, toYear))
    return;
  std::string header;
  // The employer is named, on a line of its own, only when there is more than one to choose from.
  if (CmbEmployer->count() > 1) header = ControlText(CmbEmployer) + "\r\n";
  header += "Осигурителни вноски"_cp;
  header += '\t';
  header += ReportPeriodText(fromMonth, fromYear, toMonth, toYear);
  // The form closes only when the printing reports success.
  if (PrintReportGrid(this, JobFile(), header, *Grid_, kEpFirstAmount)) accept();
}

void TFEmployerInsurancePayments::BtnExportClick() {
  ShowExportTableDialog(this, PathToCp1251(GetProgramFolder() / "Table.csv"), *Grid_);
}

void TFEmployerInsurancePayments::GridDrawCell(int col, int row, const QRect& rect,
                                               unsigned /*state*/) {
  StringGrid& grid = *Grid_;
  GridCanvas& canvas = grid.Canvas();
  const QPalette& colours = grid.palette();
  const bool fixed = col == 0 || row < grid.FixedRows();
  if (fixed) {
    canvas.brushColor = GridFixedColor();
    canvas.fontColor = colours.buttonText().color();
  } else if (row == selectedRow_ && grid.hasFocus()) {
    canvas.brushColor = colours.highlight().color();
    canvas.fontColor = colours.highlightedText().color();
  } else {
    canvas.brushColor = colours.base().color();
    canvas.fontColor = colours.text().color();
  }
  canvas.FillRect(rect);
  const std::string& text = grid.Cell(col, row);
  const int width = canvas.TextWidth(text);
  // Text starts 2 pixels in, amounts and column 0 end 4 pixels before the right edge, and amount
  // titles are centred. In a cell at 100 that is 80 wide, an amount 50 wide starts at 100 + 80 -
  // 50 - 4 = 126. One 90 wide would start at 86 and is moved to 100, so the beginning of a long
  // text stays visible.
  int x = rect.x() + 2;
  if (col == 0 || (col >= kEpFirstAmount && row >= grid.FixedRows()))
    x = rect.x() + rect.width() - width - 4;
  else if (col >= kEpFirstAmount)
    x = rect.x() + (rect.width() - width) / 2;
  canvas.TextOut(std::max(x, rect.x()), rect.y() + 2, text);
  // The same canvas serves the other cells, so the usual colours are put back after each one.
  canvas.brushColor = colours.base().color();
  canvas.fontColor = colours.text().color();
}

void TFEmployerInsurancePayments::GridSelectCell(int /*col*/, int row, bool& canSelect) {
  canSelect = true;
  // The whole view is repainted, since the highlight spans the row: the old row has to lose it and
  // the new one to gain it.
  selectedRow_ = row;
  Grid_->viewport()->update();
}

void TFEmployerInsurancePayments::GridMouseDown(int col) {
  // The columns up to the name compare as text and the amounts as numbers; as text, 100 would come
  // before 20.
  SortReportGridByTitle(*Grid_, sort_, col, col <= kEpName ? ValueType::TEXT : ValueType::CURRENCY);
}

void ShowEmployerInsurancePayments(QWidget* owner) {
  // The form is a local object, so it exists only until the modal call returns.
  TFEmployerInsurancePayments form(owner);
  form.ShowModal();
}
