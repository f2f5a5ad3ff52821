/*
 * Shows a modal form that sets the contributions and tax of declaration 6 beside those of
 * declaration 1, in one grid for the chosen employee and one for the whole employee list. The
 * constructor builds the controls and fills the combos; the first figures are computed only when
 * the form is shown. CmbStaffChange computes the upper grid and BtnShowDocNo6Click the lower one,
 * and both hand raw totals to WriteColumns, which converts the currency, fills the cells, sums
 * them and places the labels. The employee combo is shared state: the lower grid loops over its
 * items, so it has to be refilled before either grid is recomputed.
 */
#include "payroll/declarations/forms/both_declarations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "payroll/declarations/declaration_compare.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/reports/report_grid.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/wait_window.h"

namespace {

// Column 0 is the fixed one, column 1 holds the fund names and columns 2 to 5 the amounts. The
// four amount columns match the four labels in each label array, so the numbers have to change
// together.
constexpr int kColumns = 6;
constexpr int kFundRows = 7;  // the six fund groups and the tax
constexpr int kFirstAmountCol = 2;
// The order is that of the indexes of InsuranceTotals: grid row r shows totals[r - 1]. The tax has
// to stay last, because the sums under the grids leave out the last row.
constexpr std::string_view kFunds[kFundRows] = {"ДОО (ФП, ФОЗМ, ФБ, ФТЗПБ)"_cp,
                                                "УПФ"_cp,
                                                "ДЗПО универсален"_cp,
                                                "ДЗПО професионален"_cp,
                                                "ЗО"_cp,
                                                "ФГВРС"_cp,
                                                "Данък по ЗДДФЛ"_cp};

// The threshold is tested before rounding, so 0.009 gives a dash although it would print as 0.01.
// Negative amounts are kept: -5 gives "-5.00".
std::string AmountOrDash(double amount) {
  return std::fabs(amount) >= 0.01 ? StrPrintf("%.2f", amount) : std::string("-");
}

// Both grids come from here and differ only in the title of the employee column. One row is added
// for the titles, so the funds occupy rows 1 to 7.
StringGrid* MakeFundGrid(QWidget* parent, const char* name, std::string_view employeeTitle) {
  auto* grid = MakeControl<StringGrid>(parent, name);
  grid->SetColCount(kColumns);
  grid->SetRowCount(kFundRows + 1);
  grid->SetFixedRows(1);
  grid->SetFixedCols(1);
  const std::string_view titles[kColumns] = {"",
                                             "Фонд"_cp,
                                             employeeTitle,
                                             "Осиг. вноски|работодател"_cp,
                                             "Общо за|Декларация 6"_cp,
                                             "Изчислено от|Декларация 1"_cp};
  for (int col = 0; col < kColumns; ++col) grid->SetCell(col, 0, titles[col]);
  for (int row = 1; row <= kFundRows; ++row) grid->SetCell(1, row, kFunds[row - 1]);
  FillDashes(*grid);
  return grid;
}

}  // namespace

void SetAmountOrDashCell(StringGrid& grid, int col, int row, double amount) {
  grid.SetCell(col, row, AmountOrDash(amount));
}

void SetAmountOrDashLabel(QLabel* label, double amount) {
  SetCaption(label, AmountOrDash(amount));
}

void FillDashes(StringGrid& grid) {
  for (int col = kFirstAmountCol; col < kColumns; ++col)
    for (int row = 1; row <= kFundRows; ++row) grid.SetCell(col, row, "-");
}

// The column must be an amount column; row 1 takes totals[0] and row 7 takes totals[6].
void WriteFundColumn(StringGrid& grid, int col, const InsuranceTotals& totals) {
  for (int row = 1; row <= kFundRows; ++row)
    SetAmountOrDashCell(grid, col, row, totals[std::size_t(row - 1)]);
}

// Reads the text back from the cells, so the sum agrees with the rounded figures on the screen:
// three cells of 1.004 are shown as 1.00 and give 3.00, not 3.01. Text that does not parse as a
// number counts as 0.
double SumColumnWithoutLastRow(const StringGrid& grid, int col) {
  double sum = 0;
  for (int row = 1; row < kFundRows; ++row) sum += ParseDouble(grid.Cell(col, row)).value_or(0);
  return sum;
}

// The employer is selected here, but the employee is only remembered in givenEmployee_ until
// FormShow looks it up in the list. Until then both grids show dashes and the sum labels are
// empty.
TFBothDeclarations::TFBothDeclarations(QWidget* owner, std::uint32_t employer,
                                       std::uint32_t employee)
    : FormBase(owner, "FBothDeclarations", "Сравнение на сумите от Декларации 1 и 6"_cp),
      givenEmployee_(employee) {
  CmbEmployer = MakeControl<QComboBox>(this, "CmbEmployer");
  CmbMonth = MakeControl<QComboBox>(this, "CmbMonth");
  CmbMonth->setMaxVisibleItems(32);
  ChkIncludeCorrections = MakeControl<QCheckBox>(this, "ChkIncludeCorrections",
                                                 " Включи корекциите за предходни месеци"_cp);
  ChkUseCorrPayForms = MakeControl<QCheckBox>(this, "ChkUseCorrPayForms",
                                              " Използвай коригираните фишове и данни"_cp);
  CmbOrder = MakeControl<QComboBox>(this, "CmbOrder");
  CmbStaff = MakeControl<QComboBox>(this, "CmbStaff");
  CmbStaff->setMinimumWidth(280);
  LblName = MakeControl<QLabel>(this, "LblName");
  ChkCurrency = MakeControl<QCheckBox>(this, "ChkCurrency", " Покажи сумите в левове"_cp);
  // Stays disabled until FormShow has finished; ChkCurrencyClick does nothing while it is
  // disabled.
  ChkCurrency->setEnabled(false);
  CurrencyPanel = MakeControl<QLabel>(this, "CurrencyPanel");
  CurrencyPanel->setAlignment(Qt::AlignCenter);
  CurrencyPanel->setMinimumWidth(48);
  auto* BtnClose = MakeControl<QPushButton>(this, "BtnClose", "Затвори"_cp);
  EmployeeGrid_ = MakeFundGrid(this, "EmployeeGrid", "Осиг. вноски|служител"_cp);
  GridDoc6_ = MakeFundGrid(this, "GridDoc6", "Осиг. вноски|служители"_cp);
  auto* LblDoc6 = MakeControl<QLabel>(this, "LblDoc6", "Осигурителни вноски и данък - общо"_cp);

  // The sum labels under the amount columns, each row led by its caption.
  const auto sumRow = [this](const char* panelName, const char* captionName,
                             const std::array<const char*, 4>& names,
                             std::array<QLabel*, 4>& labels) {
    // The panel has no layout of its own, because its labels must follow the column widths of the
    // grid; PlaceLabels moves them by hand.
    auto* panel = MakeControl<QWidget>(this, panelName);
    panel->setMinimumHeight(22);
    MakeControl<QLabel>(panel, captionName, "Общо осигуровки (без данъка)"_cp)->move(5, 2);
    for (std::size_t n = 0; n < labels.size(); ++n) {
      labels[n] = MakeControl<QLabel>(panel, names[n]);
      labels[n]->setMinimumWidth(80);
    }
    return panel;
  };
  QWidget* personSums =
      sumRow("PanelPersonSums", "LblPersonSumCaption",
             {"LblPersonSum", "LblEmployerSum", "LblAllSums", "LblSumDoc1"}, personLabels_);
  QWidget* totalSums =
      sumRow("PanelTotalSums", "LblTotalSumCaption",
             {"LblTotalPersonSum", "LblTotalEmployerSum", "LblTotalAllSums", "LblTotalSumDoc1"},
             totalLabels_);

  auto* fields = new QGridLayout;
  fields->addWidget(MakeControl<QLabel>(this, "LblEmployer", "Работодател"_cp), 0, 0);
  fields->addWidget(CmbEmployer, 0, 1);
  fields->addWidget(MakeControl<QLabel>(this, "LblMonth", "Месец, година"_cp), 1, 0);
  fields->addWidget(CmbMonth, 1, 1);
  fields->addWidget(ChkIncludeCorrections, 2, 0, 1, 2);
  fields->addWidget(ChkUseCorrPayForms, 3, 0, 1, 2);
  fields->addWidget(MakeControl<QLabel>(this, "LblOrder", "Подреждане по"_cp), 0, 2);
  fields->addWidget(CmbOrder, 0, 3);
  fields->addWidget(CmbStaff, 1, 2, 1, 2);
  auto* currency = new QHBoxLayout;
  currency->addWidget(ChkCurrency);
  currency->addWidget(CurrencyPanel);
  currency->addStretch(1);
  currency->addWidget(BtnClose);
  fields->addLayout(currency, 2, 2, 2, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(LblName);
  layout->addWidget(EmployeeGrid_, 1);
  layout->addWidget(personSums);
  layout->addWidget(LblDoc6);
  layout->addWidget(GridDoc6_, 1);
  layout->addWidget(totalSums);
  resize(820, 620);

  // 1. The employers, the given one selected.
  FillEmployerCombo(CmbEmployer, false);
  // An employer that is not in the list falls back to the first one, and an empty list leaves
  // nothing selected.
  const int employerIndex = FindItemObject(CmbEmployer, employer);
  CmbEmployer->setCurrentIndex(employerIndex >= 0 ? employerIndex
                                                  : (CmbEmployer->count() ? 0 : -1));
  // 2. The months from January 2005, at most the last 100; the current one.
  const int month = GetEngineMonth(), year = GetEngineYear();
  int firstMonth = 0, firstYear = 0;
  FirstListedReportMonth(month, year, firstMonth, firstYear);
  AddReportMonthItems(CmbMonth, firstMonth, firstYear, month, year);
  CmbMonth->setCurrentIndex(CmbMonth->count() - 1);
  // 3. The currency of the current month.
  const bool euro = IsEuroPeriod(month, year);
  // The box asks for leva, so it is the opposite of the euro flag: in January 2026 it starts
  // unticked and the amounts are in euro.
  ChkCurrency->setChecked(!euro);
  ShowCurrencyCaption(CurrencyPanel, euro);
  // 4. The grids, drawn with their titles in lines.
  for (StringGrid* grid : {EmployeeGrid_, GridDoc6_}) {
    // The grid pointer is captured by value, so each grid passes itself to the shared drawing
    // method.
    grid->OnDrawCell = [this, grid](int col, int row, const QRect& rect, unsigned state) {
      EmployeeGridDrawCell(*grid, col, row, rect, state);
    };
  }
  for (QLabel* label : personLabels_) label->clear();
  for (QLabel* label : totalLabels_) label->clear();
  // 5. The order and the employees.
  AddItem(CmbOrder, "Номер"_cp, 0);
  AddItem(CmbOrder, "Име"_cp, 1);
  AddItem(CmbOrder, "ЕГН"_cp, 2);
  CmbOrder->setCurrentIndex(0);
  // Reads the employer, month and order combos, so it has to come after all three are filled and
  // selected.
  FillDeclarationStaffCombo();

  // The activated signal comes only from a choice by the user, not from setCurrentIndex. Code that
  // changes a selection itself must therefore call the handler too, as FormShow and
  // CmbEmployerChange do.
  for (QComboBox* combo : {CmbEmployer, CmbMonth})
    connect(combo, &QComboBox::activated, this, [this] { CmbEmployerChange(); });
  connect(CmbOrder, &QComboBox::activated, this, [this] { CmbOrderChange(); });
  connect(CmbStaff, &QComboBox::activated, this, [this] { CmbStaffChange(); });
  connect(ChkIncludeCorrections, &QCheckBox::clicked, this,
          [this] { ChkIncludeCorrectionsClick(); });
  connect(ChkUseCorrPayForms, &QCheckBox::clicked, this, [this] { ChkUseCorrPayFormsClick(); });
  connect(ChkCurrency, &QCheckBox::clicked, this, [this] { ChkCurrencyClick(); });
  connect(BtnClose, &QPushButton::clicked, this, [this] { done(2); });
}

void TFBothDeclarations::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  FormShow();
}

// Runs each time the form receives a show event and computes both grids. With no employees it only
// enables the currency box and leaves the dashes in place.
void TFBothDeclarations::FormShow() {
  for (StringGrid* grid : {EmployeeGrid_, GridDoc6_})
    grid->SetRowHeight(0, TwoLineTitleHeight(*grid));
  if (CmbStaff->count() == 0) {
    ChkCurrency->setEnabled(true);
    return;
  }
  // The given employee can be absent from the list, as the second record of a linked pair is; the
  // first item is then chosen.
  const int index = FindItemObject(CmbStaff, givenEmployee_);
  CmbStaff->setCurrentIndex(index >= 0 ? index : 0);
  CmbStaffChange();
  BtnShowDocNo6Click();
  ChkCurrency->setEnabled(true);
}

bool TFBothDeclarations::SelectedMonth(int& month, int& year) const {
  return SelectedReportMonth(CmbMonth, month, year);
}

// Refills the employee combo for the selected employer, month and order, without recomputing any
// amounts. Without a valid month the list stays as it was.
void TFBothDeclarations::FillDeclarationStaffCombo() {
  int month = 0, year = 0;
  if (!SelectedMonth(month, year)) return;
  const auto employer = std::uint32_t(ComboSelectedObject(CmbEmployer));
  const QFontMetrics metrics = CmbStaff->fontMetrics();
  FillEmployeeComboWithLeavers(CmbStaff, &metrics, std::max(CmbOrder->currentIndex(), 0), employer,
                               month, year, month, year, GetEngineMonth(), GetEngineYear(), true);
  // Sorting moves the items, so the selection is carried over by its record id and not by its
  // index. Id 0 stands for no selection.
  const std::int64_t selected = CmbStaff->currentIndex() >= 0 ? ComboSelectedObject(CmbStaff) : 0;
  CmbStaff->model()->sort(0);
  CmbStaff->setCurrentIndex(selected != 0 ? FindItemObject(CmbStaff, selected) : -1);
}

// Serves the month combo as well, since both decide who is in the list. The refill comes first
// because the lower grid sums whatever the list then holds.
void TFBothDeclarations::CmbEmployerChange() {
  FillDeclarationStaffCombo();
  if (CmbStaff->currentIndex() < 0 && CmbStaff->count() > 0) CmbStaff->setCurrentIndex(0);
  CmbStaffChange();
  BtnShowDocNo6Click();
}

// The order of the list does not change any sum, so neither grid is recomputed.
void TFBothDeclarations::CmbOrderChange() {
  FillDeclarationStaffCombo();
}

void TFBothDeclarations::ChkIncludeCorrectionsClick() {
  CmbStaffChange();
  BtnShowDocNo6Click();
}

void TFBothDeclarations::ChkUseCorrPayFormsClick() {
  CmbStaffChange();
  BtnShowDocNo6Click();
}

// Both grids are computed again from the raw totals, so switching back and forth never converts
// figures already converted or rounded for display.
void TFBothDeclarations::ChkCurrencyClick() {
  if (!ChkCurrency->isEnabled()) return;
  ShowCurrencyCaption(CurrencyPanel, !ChkCurrency->isChecked());
  CmbStaffChange();
  BtnShowDocNo6Click();
}

// The totals are taken by value because they are converted in place; the caller's copies stay in
// their original currency.
void TFBothDeclarations::WriteColumns(StringGrid& grid, const std::array<QLabel*, 4>& labels,
                                      InsuranceTotals employeeTotals,
                                      InsuranceTotals employerTotals, InsuranceTotals declaration1,
                                      int month, int year) {
  const bool euro = !ChkCurrency->isChecked();
  for (InsuranceTotals* totals : {&employeeTotals, &employerTotals, &declaration1})
    ConvertTotalsForPeriod(*totals, month, year, euro);
  // Added up after the conversion of its two parts, so the combined column must not be converted
  // again. It is the declaration 6 figure that is compared with the last column.
  InsuranceTotals all = employeeTotals;
  AddTotals(all, employerTotals);
  const InsuranceTotals* columns[4] = {&employeeTotals, &employerTotals, &all, &declaration1};
  for (int n = 0; n < 4; ++n) {
    WriteFundColumn(grid, kFirstAmountCol + n, *columns[n]);
    SetAmountOrDashLabel(labels[std::size_t(n)],
                         SumColumnWithoutLastRow(grid, kFirstAmountCol + n));
  }
  // The widths depend on the texts just written and the label positions depend on the widths, so
  // the cells, the sizing and the placing must keep this order.
  AutoSizeGridColumnsMultiLine(grid);
  PlaceLabels(grid, labels);
  grid.viewport()->update();
}

// Starts past the fixed column and the fund names, then steps by each column's width plus 1. With
// the grid at x = 9 and widths of 10 and 150, the first label goes to 9 + 5 + 10 + 150 + 1 = 175;
// if its column is 80 wide, the next goes to 256.
void TFBothDeclarations::PlaceLabels(const StringGrid& grid, const std::array<QLabel*, 4>& labels) {
  int x = grid.x() + 5 + grid.ColWidth(0) + grid.ColWidth(1) + 1;
  for (int n = 0; n < 4; ++n) {
    labels[std::size_t(n)]->move(x, 2);
    x += grid.ColWidth(kFirstAmountCol + n) + 1;
  }
}

// Computes the upper grid and records the employee that ChosenEmployee returns. An item with id 0
// is not an employee and is ignored.
void TFBothDeclarations::CmbStaffChange() {
  const int index = CmbStaff->currentIndex();
  if (index < 0) return;
  const auto employee = std::uint32_t(ItemObject(CmbStaff, index));
  if (employee == 0) return;
  LblName->setText(CmbStaff->itemText(index));
  employee_ = employee;
  int month = 0, year = 0;
  if (!SelectedMonth(month, year)) return;
  InsuranceTotals employeeTotals{}, employerTotals{};
  // The employer argument is 0 here, while the lower grid passes the chosen employer.
  ComputeDeclaration6Totals(employee, 0, month, year, ChkIncludeCorrections->isChecked(),
                            ChkUseCorrPayForms->isChecked(), employeeTotals, employerTotals);
  // The two correction boxes are passed only to the declaration 6 computation, not to this one.
  WriteColumns(*EmployeeGrid_, personLabels_, employeeTotals, employerTotals,
               ComputeDeclaration1Totals(employee, month, year), month, year);
  PlaceLabels(*EmployeeGrid_, totalLabels_);
}

// Computes the lower grid by adding up every employee in the combo. If AwaitPayslips returns
// false, the grid is left untouched.
void TFBothDeclarations::BtnShowDocNo6Click() {
  int month = 0, year = 0;
  if (CmbEmployer->currentIndex() < 0 || !SelectedMonth(month, year)) return;
  if (!AwaitPayslips(this)) return;
  const auto employer = std::uint32_t(ComboSelectedObject(CmbEmployer));
  InsuranceTotals employees{}, employers{}, declaration1{};
  for (int n = 0; n < CmbStaff->count(); ++n) {
    const auto employee = std::uint32_t(ItemObject(CmbStaff, n));
    if (employee == 0) continue;
    // Fresh zeroed totals for each employee keep one person's figures from reaching the next one's
    // sum.
    InsuranceTotals employeeTotals{}, employerTotals{};
    ComputeDeclaration6Totals(employee, employer, month, year, ChkIncludeCorrections->isChecked(),
                              ChkUseCorrPayForms->isChecked(), employeeTotals, employerTotals);
    AddTotals(employees, employeeTotals);
    AddTotals(employers, employerTotals);
    AddTotals(declaration1, ComputeDeclaration1Totals(employee, month, year));
  }
  // The sums are still unconverted here; WriteColumns converts them once for the whole list, not
  // employee by employee.
  WriteColumns(*GridDoc6_, totalLabels_, employees, employers, declaration1, month, year);
}

void TFBothDeclarations::EmployeeGridDrawCell(StringGrid& grid, int col, int row, const QRect& rect,
                                              unsigned /*state*/) {
  // Only the title row is drawn here. The line height is measured on a fixed text, so it does not
  // vary with the title.
  if (row != 0) return;
  DrawMultiLineCell(grid, col, row, rect, grid.Canvas().TextHeight("TEXT"), 0);
}

void ShowBothDeclarations(QWidget* owner, std::uint32_t employer, std::uint32_t employee) {
  // The form lives on the stack, so it is destroyed as soon as the modal call returns.
  TFBothDeclarations form(owner, employer, employee);
  form.ShowModal();
}
