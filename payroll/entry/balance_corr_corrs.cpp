/*
 * Shows an employee's fund corrections in a grid of 26 rows per month and turns the two
 * hand-edited columns back into stored entries. The month combos set period_, which decides the
 * rows; each row carries its year, month and fund code as cell objects, and the later steps rely
 * on these and not on the visible text. Choosing an employee loads entries_ and keeps a copy in
 * read_, then the columns are filled. A save checks the cells, rebuilds entries_ from them and
 * stores what differs from read_. Rows must therefore be labelled before columns are filled, and
 * read_ must be refreshed after each load.
 */
#include "payroll/entry/balance_corr_corrs.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "payroll/engine/fund_bases.h"
#include "payroll/engine/master_corrections.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/recalc.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/write_failures.h"
#include "shared/ui/wait_window.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

constexpr int kRowHeight = 18;
// Longer text in a technical cell is cut to this length before it is checked.
constexpr std::size_t kLongestCell = 32;
constexpr int kMaxFundItems = 32;

// The "От" month kept for the rest of the program run.
int g_rememberedMonth = 1;
// January 2013 is just a starting value: when that month is not in the list, the form opens on the
// last listed month instead.
int g_rememberedYear = 2013;

// The position in this table fixes the row and the code identifies the fund in stored data. The
// codes are not in ascending order (15 stands fourth), so a row has to be looked up by code.
const TFBalanceCorrCorrs::FundRow kFunds[TFBalanceCorrCorrs::kFundCount] = {
    {2, "ФП"_cp.c_str()},     {4, "ФОЗМ"_cp.c_str()},    {5, "ФТЗПБ"_cp.c_str()},
    {15, "ФГВРС"_cp.c_str()}, {6, "ДЗПО"_cp.c_str()},    {7, "ДОО СР"_cp.c_str()},
    {8, "ЗО СР"_cp.c_str()},  {9, "ДЗПО СР"_cp.c_str()}, {10, "ФБ"_cp.c_str()},
    {11, "УПФ"_cp.c_str()},   {12, "ЗО"_cp.c_str()},     {13, "ЗО ОБ"_cp.c_str()},
    {14, "ЗО НО"_cp.c_str()},
};

// The order must follow the Column enum, since the index is used as the column number.
const char* const kHeaders[TFBalanceCorrCorrs::kColCount] = {
    "Година"_cp.c_str(),        "Месец"_cp.c_str(),           "Фонд"_cp.c_str(),
    "Ориг.|процент"_cp.c_str(), "Ориг.|сума"_cp.c_str(),      "Кориг.|сума"_cp.c_str(),
    "Разлика"_cp.c_str(),       "Записан|процент"_cp.c_str(), "Записана|сума"_cp.c_str(),
    "ТК|(процент)"_cp.c_str(),  "ТК|(сума)"_cp.c_str(),
};

// The result is a decoded copy: changing it does not change the list. The index is not checked
// here and must be below Count().
BalanceMasterCorrection EntryAt(const StructuredArray& entries, int index) {
  return ParseBalanceMasterCorrection(entries.ItemBytes<kBalanceMasterCorrectionSize>(index));
}

// Compares month and year but not the employee, so the list must hold the entries of one employee
// only. Gives the first match, or -1.
int EntryOfMonth(const StructuredArray& entries, int month, int year) {
  for (int i = 0; i < entries.Count(); ++i) {
    const BalanceMasterCorrection entry = EntryAt(entries, i);
    if (entry.month == month && entry.year == year) return i;
  }
  return -1;
}

// The staff and SalData records of the month: the month archives for a
// month before the current one, else the tables; a fresh record of the
// employee where there is none.
void RecordOfMonth(TableId table, std::uint32_t id, int month, int year, RecordBuffer& out) {
  int currentMonth = 0, currentYear = 0;
  CurrentCorrectionMonth(currentMonth, currentYear);
  // Both dates use day 1, so only month and year decide. With April 2025 current, March 2025 is
  // read from the archive and April from the table.
  const bool found = CompareDates(1, month, year, 1, currentMonth, currentYear) < 0
                         ? ReadArchivedRecord(table, id, month, year, out)
                         : TableReadRecord(table, id, out);
  if (!found) {
    // The whole buffer is cleared before the id is set, so nothing from an earlier use or a failed
    // read gets into the fund calculation.
    out.fill(0);
    SetRecordId(id, out);
  }
}

}  // namespace

std::span<const TFBalanceCorrCorrs::FundRow> TFBalanceCorrCorrs::Funds() {
  return kFunds;
}

void TFBalanceCorrCorrs::ForgetRememberedChoices() {
  g_rememberedMonth = 1;
  g_rememberedYear = 2013;
}

// The form keeps a reference to entries, so the caller's list must outlive it.
TFBalanceCorrCorrs::TFBalanceCorrCorrs(QWidget* owner, std::uint32_t staffId,
                                       StructuredArray& entries)
    : FormBase(owner, "FBalanceCorrCorrs", " Корекции на корекциите - рекапитулация"_cp),
      staffId_(staffId),
      entries_(entries) {
  auto* layout = new QVBoxLayout(this);
  PnlTop = MakeControl<QFrame>(this, "PnlTop");
  PnlTop->setFrameShape(QFrame::StyledPanel);
  auto* top = new QHBoxLayout(PnlTop);
  top->addWidget(MakeControl<QLabel>(PnlTop, "LblPeriod", "Покажи периода"_cp));
  top->addWidget(MakeControl<QLabel>(PnlTop, "LblFrom", "От"_cp));
  CmbFrom = MakeControl<QComboBox>(PnlTop, "CmbFrom");
  CmbFrom->setMaxVisibleItems(24);
  top->addWidget(CmbFrom);
  top->addWidget(MakeControl<QLabel>(PnlTop, "LblTo", "До"_cp));
  CmbTo = MakeControl<QComboBox>(PnlTop, "CmbTo");
  CmbTo->setMaxVisibleItems(24);
  top->addWidget(CmbTo);
  BtnSave = MakeControl<QPushButton>(PnlTop, "BtnSave", "Запиши"_cp);
  BtnClear = MakeControl<QPushButton>(PnlTop, "BtnClear", "Изчисти"_cp);
  BtnCalc = MakeControl<QPushButton>(PnlTop, "BtnCalc", "Преизчисли"_cp);
  BtnAll = MakeControl<QPushButton>(PnlTop, "BtnAll", "Изчисли всичко"_cp);
  for (QPushButton* button : {BtnSave, BtnClear, BtnCalc, BtnAll}) top->addWidget(button);
  top->addStretch();
  layout->addWidget(PnlTop);

  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(MakeControl<QLabel>(this, "LblSortOrder", "Подреждане по"_cp));
  CmbSortOrder = MakeControl<QComboBox>(this, "CmbSortOrder");
  left->addWidget(CmbSortOrder);
  CmbStaff = MakeControl<QListWidget>(this, "CmbStaff");
  CmbStaff->setMinimumWidth(260);
  left->addWidget(CmbStaff, 1);
  body->addLayout(left);
  auto* right = new QVBoxLayout;
  LblName = MakeControl<QLabel>(this, "LblName");
  QFont bold = LblName->font();
  bold.setBold(true);
  LblName->setFont(bold);
  LblName->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  right->addWidget(LblName);
  Grid_ = MakeControl<StringGrid>(this, "Grid");
  Grid_->SetColCount(kColCount);
  Grid_->SetRowCount(kRowsPerMonth + 1);
  SetUpCorrectionGrid(*Grid_, kRowHeight, 1, 2, kColTechnicalRate);
  Grid_->setMinimumSize(1000, 480);
  right->addWidget(Grid_, 1);
  body->addLayout(right, 1);
  layout->addLayout(body, 1);

  // The months from the first archived one (January of the current year at
  // the latest) up to the current one.
  int month = 0, year = 0;
  FirstListedCorrectionMonth(month, year);
  // Kept in members because BtnSaveClick compares against the month the form opened on, not the
  // one current at the time of the save.
  CurrentCorrectionMonth(shownMonth_, shownYear_);
  FillCorrectionMonthCombo(CmbFrom, month, year, shownMonth_, shownYear_);
  FillCorrectionMonthCombo(CmbTo, month, year, shownMonth_, shownYear_);
  // A remembered month that is invalid or no longer listed gives -1, and the last month is taken
  // instead.
  int from = IsValidDate(1, g_rememberedMonth, g_rememberedYear)
                 ? FindCorrectionMonth(CmbFrom, g_rememberedMonth, g_rememberedYear)
                 : -1;
  if (from < 0) from = CmbFrom->count() - 1;
  CmbFrom->setCurrentIndex(from);
  CmbTo->setCurrentIndex(CmbTo->count() - 1);

  for (int col = 0; col < kColCount; ++col) Grid_->SetCell(col, 0, kHeaders[col]);
  AutoSizeGridColumnsMultiLine(*Grid_);

  // The signals are connected after the combos have been filled and set, so these changes do not
  // start the handlers before the form is ready. FormCreate then does the first fill.
  connect(CmbFrom, &QComboBox::currentIndexChanged, this, &TFBalanceCorrCorrs::MonthComboChange);
  connect(CmbTo, &QComboBox::currentIndexChanged, this, &TFBalanceCorrCorrs::MonthComboChange);
  connect(CmbSortOrder, &QComboBox::currentIndexChanged, this,
          &TFBalanceCorrCorrs::CmbSortOrderChange);
  connect(CmbStaff, &QListWidget::currentRowChanged, this, &TFBalanceCorrCorrs::CmbStaffChange);
  connect(BtnSave, &QPushButton::clicked, this, &TFBalanceCorrCorrs::BtnSaveClick);
  connect(BtnClear, &QPushButton::clicked, this, &TFBalanceCorrCorrs::BtnClearClick);
  connect(BtnCalc, &QPushButton::clicked, this, &TFBalanceCorrCorrs::BtnCalcClick);
  connect(BtnAll, &QPushButton::clicked, this, &TFBalanceCorrCorrs::BtnAllClick);
  FormCreate();
}

// The first call lays out the rows while shown_ is still 0, so no columns are filled and the
// remembered month stays as it was. The last call loads the employee even if selecting him in the
// list raised no signal.
void TFBalanceCorrCorrs::FormCreate() {
  MonthComboChange();
  OpenCorrectionStaffList(CmbSortOrder, CmbStaff, staffId_);
  CmbStaffChange();
}

void TFBalanceCorrCorrs::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  FormShow();
}

void TFBalanceCorrCorrs::FormShow() {
  StringGrid& grid = *Grid_;
  grid.SetCol(kColTechnicalBase);
  // Goes to the first row of the last month. With one header row and three months there are 79
  // rows, and 79 - 26 = 53.
  grid.SetRow(std::max(grid.FixedRows(), grid.RowCount() - kRowsPerMonth));
  // The months and their labels stay in view.
  grid.SetLeftCol(grid.FixedCols());
  CmbStaff->setFocus();
  setWindowState(windowState() | Qt::WindowMaximized);
}

bool TFBalanceCorrCorrs::ReadFundCorrectionPeriod() {
  return ReadMonthPeriod(CmbFrom, CmbTo, period_);
}

// An unreadable period leaves the rows as they are. Otherwise the rows are rebuilt first, because
// their number depends on the period, and the columns are then filled from entries_, so typed
// values not yet saved are replaced. The "От" month is remembered only while an employee is shown.
void TFBalanceCorrCorrs::MonthComboChange() {
  if (!ReadFundCorrectionPeriod()) return;
  FillFundRowLabels();
  if (shown_ != 0) {
    FillFundCorrectionColumns();
    g_rememberedMonth = period_.fromMonth;
    g_rememberedYear = period_.fromYear;
  }
}

void TFBalanceCorrCorrs::CmbSortOrderChange() {
  FillCorrectionStaffList(CmbSortOrder, CmbStaff);
}

// The copy in read_ is taken straight after loading, before the user can edit, because a save uses
// it to find the changed months. With nobody chosen shown_ is 0, the name is empty and the columns
// are still refilled, so the previous employee's values disappear.
void TFBalanceCorrCorrs::CmbStaffChange() {
  shown_ = ChosenStaff(CmbStaff);
  LoadBalanceMasterCorrections(shown_, entries_, 0, 0);
  CopyMasterCorrections(entries_, read_);
  SetControlText(LblName, shown_ != 0 ? FormatPersonName(1, shown_, nullptr, 0) : std::string());
  FillFundCorrectionColumns();
}

void TFBalanceCorrCorrs::FillFundRowLabels() {
  StringGrid& grid = *Grid_;
  grid.HideEditor();
  int months = 0;
  // The months are counted in a first pass, so that the grid has its full size before any cell is
  // set.
  ForEachPeriodMonth(period_, [&](int, int) { ++months; });
  SetGridRowCount(grid, months * kRowsPerMonth);
  int row = grid.FixedRows();
  ForEachPeriodMonth(period_, [&](int month, int year) {
    for (int i = 0; i < kRowsPerMonth; ++i, ++row) {
      for (int col = 0; col < kColCount; ++col) {
        grid.SetCell(col, row, "");
        grid.SetObject(col, row, 0);
      }
      // Two rows share a fund: i = 0 and 1 give the first, i = 25 gives index 12, the last.
      const FundRow& fund = kFunds[i / 2];
      // The objects are set on every row, though the texts appear only on the first row of a month
      // or fund. BtnSaveClick groups rows by these objects, so a row without them would not be
      // saved.
      grid.SetObject(kColYear, row, year);
      grid.SetObject(kColMonth, row, month);
      grid.SetObject(kColFund, row, fund.code);
      if (i == 0) {
        grid.SetCell(kColYear, row, std::to_string(year));
        grid.SetCell(kColMonth, row, CorrectionMonthLabel(month, year));
      }
      if (i % 2 == 0) grid.SetCell(kColFund, row, fund.name);
    }
  });
  AutoSizeGridColumnsMultiLine(grid);
  grid.viewport()->update();
}

// Fund 6 has index 4, so in a month beginning at row 27 its rows are 35 and 36.
int TFBalanceCorrCorrs::FundRowOf(int monthRow, int fund) {
  for (int i = 0; i < kFundCount; ++i)
    if (kFunds[i].code == fund) return monthRow + 2 * i;
  return -1;
}

// Fills the columns from kColRate on and leaves the labels alone. For each month it shows the
// recorded corrections, then the payslip comparison, then the technical entries. The technical
// step comes last because it replaces the rate that the comparison puts into the technical column
// as a default.
void TFBalanceCorrCorrs::FillFundCorrectionColumns() {
  StringGrid& grid = *Grid_;
  grid.HideEditor();
  RecordBuffer recorded{};
  // One record serves all the months of the period, so it is read once, before the loop.
  if (!TableReadRecord(kTableRecapCorrections, shown_, recorded)) {
    recorded.fill(0);
    SetRecordId(shown_, recorded);
  }
  int monthRow = grid.FixedRows();
  ForEachPeriodMonth(period_, [&](int month, int year) {
    const int first = monthRow;
    // Moved on before any work is done, because a month without a technical entry leaves the
    // lambda early, and the next month would otherwise be drawn over the same rows.
    monthRow += kRowsPerMonth;
    for (int row = first; row < monthRow; ++row)
      for (int col = kColRate; col < kColCount; ++col) {
        grid.SetCell(col, row, "");
        grid.SetObject(col, row, 0);
      }

    // The recorded corrections: at most two per fund and month.
    std::array<FundBaseItem, kMaxFundItems> items{};
    const int count = CollectCorrectionItems(items, month, year, recorded);
    for (int n = 0; n < count; ++n) {
      const FundBaseItem& item = items[std::size_t(n)];
      const int row = FundRowOf(first, item.fund);
      if (row < 0) continue;
      // Takes the first of the two rows whose recorded cells are both empty, then stops. Once both
      // rows are filled, a further item of the fund is not shown.
      for (const int r : {row, row + 1}) {
        if (!grid.Cell(kColRecordedRate, r).empty() || !grid.Cell(kColRecordedBase, r).empty())
          continue;
        // An item with a zero rate or base writes nothing, so its row stays free for the next item
        // of the fund.
        if (item.rate != 0 && item.base != 0) {
          grid.SetCell(kColRecordedRate, r, CorrectionRateText(item.rate));
          grid.SetObject(kColRecordedRate, r, item.rate);
          grid.SetCell(kColRecordedBase, r, CorrectionAmountText(item.base));
        }
        break;
      }
    }

    // The month-close payslip against the corrected one.
    PayrollRecord archived;
    // A failed read does not stop the month: the fund bases are still computed from the record as
    // it stands.
    static_cast<void>(ReadArchivedPayroll(shown_, month, year, archived));
    PayrollRecord corrected;
    // Without a corrected payslip the archived one stands in for it, so if the Staff and SalData
    // records are also uncorrected, both calculations get the same input.
    if (!ReadCorrectedPayroll(shown_, month, year, corrected)) corrected = archived;
    RecordBuffer staff{}, salData{};
    RecordOfMonth(kTableStaff, shown_, month, year, staff);
    RecordOfMonth(kTablePayrollData, shown_, month, year, salData);
    RecordBuffer correctedStaff = staff, correctedSalData = salData;
    // Assigning staff again undoes whatever a failed read may have written into the copy. The
    // SalData copy is treated the same way.
    if (!ReadCorrectedStaff(shown_, month, year, correctedStaff)) correctedStaff = staff;
    if (!ReadCorrectedSalData(shown_, month, year, correctedSalData)) correctedSalData = salData;
    std::array<FundBaseItem, kMaxFundItems> before{}, after{};
    // The two results are paired by position: after[n] is taken to be the same fund as before[n].
    // The count of the first call limits the loop, so both calls have to list the funds in the
    // same order.
    const int funds = ComputeFundBases(before, archived, staff, salData, month, year);
    ComputeFundBases(after, corrected, correctedStaff, correctedSalData, month, year);
    for (int n = 0; n < funds; ++n) {
      const FundBaseItem& item = before[std::size_t(n)];
      const int row = FundRowOf(first, item.fund);
      if (row < 0) continue;
      grid.SetCell(kColRate, row, CorrectionRateText(item.rate));
      // The original rate is offered as the technical one, so the user may enter just a base.
      // Rates left alone in this way are not saved, because a save skips rows with no base.
      grid.SetCell(kColTechnicalRate, row, CorrectionRateText(item.rate));
      grid.SetCell(kColBase, row, CorrectionAmountText(item.base));
      const std::int32_t base = after[std::size_t(n)].base;
      grid.SetCell(kColCorrectedBase, row, CorrectionAmountText(base));
      // The subtraction is done in 64 bits, since two i32 bases of opposite sign can differ by
      // more than an i32 holds. Equal bases leave the cell empty.
      if (base != item.base)
        grid.SetCell(kColDifference, row, CorrectionAmountText(std::int64_t(base) - item.base));
    }

    // The technical corrections of the month.
    const int index = EntryOfMonth(entries_, month, year);
    if (index < 0) return;
    const BalanceMasterCorrection entry = EntryAt(entries_, index);
    // Each triple takes the first row of its fund not yet holding one, so
    // that two triples of a fund both show and are both saved again.
    for (int n = 0; n < kBalanceMasterFunds && entry.funds[std::size_t(n)] != 0; ++n) {
      const int row = FundRowOf(first, entry.funds[std::size_t(n)]);
      if (row < 0) continue;
      for (const int r : {row, row + 1}) {
        // Only the base cell tells whether the row is taken, as the rate cell may already hold the
        // default.
        if (!grid.Cell(kColTechnicalBase, r).empty()) continue;
        if (entry.rates[std::size_t(n)] != 0)
          grid.SetCell(kColTechnicalRate, r, CorrectionRateText(entry.rates[std::size_t(n)]));
        grid.SetCell(kColTechnicalBase, r, CorrectionAmountText(entry.bases[std::size_t(n)]));
        break;
      }
    }
  });
  AutoSizeGridColumnsMultiLine(grid);
  grid.viewport()->update();
}

// The cell is selected after the message is closed, so that the focus ends on the value to be
// corrected.
void TFBalanceCorrCorrs::InvalidCell(int col, int row) {
  ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Невалидни данни."_cp);
  Grid_->SetCol(col);
  Grid_->SetRow(row);
  Grid_->setFocus();
}

std::optional<std::int64_t> TFBalanceCorrCorrs::CheckFundCell(int col, int row) {
  StringGrid& grid = *Grid_;
  const bool rate = col == kColTechnicalRate;
  std::string text = grid.Cell(col, row);
  TrimSpaces(text);
  // The text is trimmed and cut before validation, and what passes is written back, so the cell
  // shows exactly what is converted.
  text = text.substr(0, kLongestCell);
  if (!ValidateByType(text, rate ? ValueType::FLOAT3 : ValueType::CURRENCY)) {
    InvalidCell(col, row);
    return std::nullopt;
  }
  if (text != grid.Cell(col, row)) grid.SetCell(col, row, text);
  // An empty cell that passes validation counts as 0.
  const double number = text.empty() ? 0 : ParseDouble(text).value_or(0);
  // A rate is a u16 of thousandths, a base an i32 of stotinki.
  const double stored = std::round(number * (rate ? 1000 : 100));
  // The range is tested on the double, before any narrowing. A rate of 65.535 gives 65535 and
  // fits, while 65.536 or a negative rate is refused. A base may reach 21474836.47 in either
  // direction.
  const bool fits = rate ? stored >= 0 && stored <= std::numeric_limits<std::uint16_t>::max()
                         : std::fabs(stored) <= std::numeric_limits<std::int32_t>::max();
  if (!fits) {
    InvalidCell(col, row);
    return std::nullopt;
  }
  return rate ? std::int64_t(MoneyToThousandths(number)) : std::int64_t(MoneyToCents(number));
}

// Works in stages: check all rows, rebuild the entries of the shown months, store the changes,
// then reload. A bad cell ends it in the first stage with entries_ untouched. Months outside the
// shown period keep their entries.
void TFBalanceCorrCorrs::BtnSaveClick() {
  StringGrid& grid = *Grid_;
  grid.HideEditor();
  if (shown_ == 0) return;
  const int first = grid.FixedRows();
  const int rows = grid.RowCount();
  // Indexed by grid row, so the places of the header rows stay unused.
  std::vector<std::int64_t> rates(std::size_t(rows), 0), bases(std::size_t(rows), 0);
  // Every row is checked before anything is kept.
  for (int row = first; row < rows; ++row) {
    const auto base = CheckFundCell(kColTechnicalBase, row);
    if (!base) return;
    const auto rate = CheckFundCell(kColTechnicalRate, row);
    if (!rate) return;
    // A base needs a rate. A rate without a base is accepted, because the column is filled with
    // the original rates by default.
    if (*base != 0 && *rate == 0) return InvalidCell(kColTechnicalRate, row);
    bases[std::size_t(row)] = *base;
    rates[std::size_t(row)] = *rate;
  }
  // There is no step here: the inner loop moves row past all rows of the month. It takes at least
  // the row it starts on, so the outer loop ends.
  for (int row = first; row < rows;) {
    const std::int64_t month = grid.Object(kColMonth, row);
    const std::int64_t year = grid.Object(kColYear, row);
    BalanceMasterCorrection entry;
    entry.recordId = shown_;
    entry.month = std::uint8_t(month);
    entry.year = std::uint16_t(year);
    int triples = 0;
    for (; row < rows && grid.Object(kColMonth, row) == month && grid.Object(kColYear, row) == year;
         ++row) {
      const std::int64_t rate = rates[std::size_t(row)], base = bases[std::size_t(row)];
      // Rows without both values give no triple, and an entry takes at most kBalanceMasterFunds of
      // them. Two filled rows of one fund give two triples.
      if (triples >= kBalanceMasterFunds || rate == 0 || base == 0) continue;
      entry.funds[std::size_t(triples)] = std::uint8_t(grid.Object(kColFund, row));
      // The narrowing loses nothing, since CheckFundCell has already limited both values to these
      // types.
      entry.rates[std::size_t(triples)] = std::uint16_t(rate);
      entry.bases[std::size_t(triples)] = std::int32_t(base);
      ++triples;
    }
    if (month == 0 || year == 0) continue;
    // The old entry goes before the new one is added, so a month has no second entry beside it.
    // With no triples left nothing is added, and this is how clearing a month removes its entry.
    if (const int index = EntryOfMonth(entries_, int(month), int(year)); index >= 0)
      entries_.Delete(index);
    if (triples > 0) {
      std::array<std::uint8_t, kBalanceMasterCorrectionSize> bytes{};
      StoreBalanceMasterCorrection(entry, bytes);
      if (!entries_.Add(bytes.data()))
        return ShowFileWriteError(this, GetBalanceMasterCorrectionsPath());
    }
  }
  // Deleting and adding can upset the order, so it is restored before the entries are compared and
  // stored.
  SortBalanceMasterCorrections(entries_);
  // The months the user changed go over the entries as the file holds them,
  // while the month the form opened on is still the current one.
  std::optional<MasterCorrectionStore> stored;
  const bool inMonth = StoreInShownMonth(this, shownMonth_, shownYear_, [&] {
    stored = StoreBalanceMasterCorrectionChanges(shown_, read_, entries_);
    return true;
  });
  // Done whatever the outcome, so that entries_ and read_ again match the file and the next save
  // compares with its present content. The grid is not redrawn here and keeps what the user typed.
  LoadBalanceMasterCorrections(shown_, entries_, 0, 0);
  CopyMasterCorrections(entries_, read_);
  if (!inMonth) return;
  // An empty result also differs from kStored, so it is reported as a write error.
  if (stored == MasterCorrectionStore::kRefused) TellItemRefused(this);
  else if (stored != MasterCorrectionStore::kStored)
    ShowFileWriteError(this, GetBalanceMasterCorrectionsPath());
}

// Empties only the bases. The rates may stay, since a row without a base is not saved. Nothing is
// removed from the file until the user saves.
void TFBalanceCorrCorrs::BtnClearClick() {
  StringGrid& grid = *Grid_;
  grid.HideEditor();
  for (int row = grid.FixedRows(); row < grid.RowCount(); ++row)
    grid.SetCell(kColTechnicalBase, row, "");
  grid.viewport()->update();
}

// Runs only when the employee selected in the list is the one in the grid. Just his id is passed
// on, so typed values that have not been saved play no part.
void TFBalanceCorrCorrs::BtnCalcClick() {
  const std::uint32_t employee = ChosenStaff(CmbStaff);
  if (employee == 0 || employee != shown_) return;
  // repaint() draws the button at once, before the wait and the calculation hold up the event
  // loop.
  BtnCalc->repaint();
  if (!AwaitPayslips(this)) return;
  static_cast<void>(RecalcEmployeeCorrections(employee));
}

void TFBalanceCorrCorrs::BtnAllClick() {
  if (CmbStaff->count() == 0) return;
  BtnAll->repaint();
  // The run posts corrections into the current payroll of every employee.
  if (!AskRecalcAllCorrections(this)) return;
  if (!AwaitPayslips(this)) return;
  std::vector<std::string> writeFailures;
  // The run goes through the list widget, so the selection may no longer be on the employee in the
  // grid when it ends.
  const std::vector<std::uint32_t> failed = RecalcListedCorrections(CmbStaff, {}, writeFailures);
  // The list shows the employee of the grid again.
  if (!ChooseStaff(CmbStaff, shown_)) {
    // If he is no longer listed, the selection is removed with signals blocked. Otherwise
    // CmbStaffChange would run with nobody chosen and empty the grid.
    const QSignalBlocker block(CmbStaff);
    CmbStaff->setCurrentRow(-1);
  }
  // Any failure replaces the final "Готово." message with the report.
  if (!failed.empty()) return ReportFailedCorrections(this, failed, writeFailures);
  ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr, "Готово."_cp);
}

void ShowBalanceCorrCorrs(QWidget* owner, std::uint32_t staffId) {
  // Declared before the form, so it is destroyed after the form that refers to it.
  StructuredArray entries(nullptr, nullptr, kBalanceMasterCorrectionSize);
  TFBalanceCorrCorrs form(owner, staffId, entries);
  form.ShowModal();
}
