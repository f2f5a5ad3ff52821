/*
 * Computes a tax equalisation for a range of months and lets the user sort, correct, print and
 * store it. BtnPeriodClick fixes period_, ComputePeriod rebuilds the entries in the shared
 * TaxEqualisation() state, and FillTaxGrid copies them into the grid. Sorting moves grid rows but
 * not entries, so a row finds its entry through the employee id kept as the object of column 0.
 * Excluded flags live in the entries and have to be carried across a recomputation, which
 * RefillShown does. Printing and OK first refill the list, then work on the result.
 */
#include "payroll/declarations/forms/main_tax.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/reports/report_grid.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/write_failures.h"
#include "shared/ui/wait_window.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

constexpr std::string_view kCaption = " Изравняване на ДЗДДФЛ"_cp;

// Indexed by grid column, so the order must match the cells of TaxEqualisationRow; the printed
// titles come from here too. Column 0 has no title and the last one is the inclusion mark. The
// space inside "облек- чения" gives the title a place to wrap and lets MaxWordWidth measure the
// halves separately.
constexpr std::array<std::string_view, kTaxEqualisationColumns> kTitles = {
    "",
    "Име, презиме, фамилия"_cp,
    "Облагаем доход"_cp,
    "ЗОВ по КСО и ЗЗО"_cp,
    "Данъчна основа по чл. 25"_cp,
    "Данъчни облек- чения и/или дарения"_cp,
    "Данъчна основа по чл. 25 с вкл. обл. без ТЕЛК"_cp,
    "Данъчни облекчения за лице с увреждания"_cp,
    "Дължим годишен данък по чл. 48 от ЗДДФЛ"_cp,
    "Удържан данък по чл. 42 от ЗДДФЛ"_cp,
    "Данни от други работ./ корекции"_cp,
    "Разлика (лв.)"_cp,
    "Разлика (евро)"_cp,
    "Вкл."_cp,
};

// Packs a month into one number for a combo item: March 2024 gives 24 * 256 + 3 = 6147.
// SelectedMonth undoes it, as 6147 % 256 = 3 and 6147 / 256 + 2000 = 2024, so the two must change
// together.
std::int64_t MonthItem(int month, int year) {
  return std::int64_t(year - 2000) * 256 + month;
}

// False when nothing is selected or the unpacked month is outside 1 to 12; in the second case
// month and year have already been overwritten, so callers use them only after true.
bool SelectedMonth(const QComboBox* combo, int& month, int& year) {
  if (combo->currentIndex() < 0) return false;
  const std::int64_t object = ItemObject(combo, combo->currentIndex());
  month = int(object % 256);
  year = int(object / 256) + 2000;
  return month >= 1 && month <= 12;
}

void SelectMonth(QComboBox* combo, int month, int year) {
  combo->setCurrentIndex(FindItemObject(combo, MonthItem(month, year)));
}

// Numbers months consecutively so that periods compare across a year's end: December 2023 is 24287
// and January 2024 is 24288.
int MonthIndex(int month, int year) {
  return year * 12 + month - 1;
}

// The widest word of the text.
int MaxWordWidth(StringGrid& grid, std::string_view text) {
  int widest = 0;
  for (const std::string& word : SplitText(text, ' '))
    widest = std::max(widest, grid.Canvas().TextWidth(word));
  return widest;
}

}  // namespace

// Rows go out in the grid's present order, so a sorted table prints sorted. Column 0 is left out,
// hence the loops from 1 and the tab before each column but the first. Titles, types and data must
// list the same columns, since the fields are told apart only by their position between tabs.
bool WriteTaxReportFile(const std::filesystem::path& path, std::string_view caption,
                        std::string_view title, const StringGrid& grid) {
  PrintJobFile job = WritePrintJobHeader(path, caption, CurrentPrinterSettings());
  job.Text(StrPrintf("Header:\r\n%s\r\n", std::string(title).c_str()));
  job.Text("Footer:\r\n\r\n");
  job.Text("Titles:\r\n");
  for (int col = 1; col < kTaxEqualisationColumns; ++col) {
    if (col > 1) job.Text("\t");
    job.Text(kTitles[std::size_t(col)]);
  }
  job.Text("\r\nTypes:\r\nText");
  for (int col = 2; col < kTaxEqualisationColumns; ++col) job.Text("\tNumber");
  job.Text("\r\nData:\r\n");
  for (int row = grid.FixedRows(); row < grid.RowCount(); ++row) {
    for (int col = 1; col < kTaxEqualisationColumns; ++col) {
      if (col > 1) job.Text("\t");
      job.Text(grid.Cell(col, row));
    }
    job.Text("\r\n");
  }
  // The results of the single writes are not looked at on the way; the answer of Close is the one
  // the caller gets.
  return job.Close();
}

// The order of the second half matters: the combos are filled before a period is selected, the
// period is computed before a row can be looked up, and the inclusion marks are written last, over
// the finished rows.
TFMainTax::TFMainTax(QWidget* owner, StaffPayrollEditor editor)
    : FormBase(owner, "FMainTax", kCaption),
      editor_(std::move(editor)),
      shownMonth_(GetSystemSettings().CurrentMonth()),
      shownYear_(GetSystemSettings().CurrentYear()) {
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);
  auto* fields = new QGridLayout;
  top->addLayout(fields);
  AddEmployerPeriodRows(this, fields, CmbEmployer, CmbFromMonth, CmbToMonth);
  BtnPeriod = MakeControl<QPushButton>(this, "BtnPeriod", "Изчисляване"_cp);
  fields->addWidget(BtnPeriod, 1, 5);
  CurrencyPanel = MakeControl<QLabel>(this, "CurrencyPanel");
  fields->addWidget(CurrencyPanel, 1, 6);
  top->addStretch();

  Grid = MakeControl<StringGrid>(this, "StringGrid");
  layout->addWidget(Grid, 1);
  auto* bottom = new QHBoxLayout;
  layout->addLayout(bottom);
  CheckInclude = MakeControl<QCheckBox>(this, "CheckInclude",
                                        " Включване във ведомостта (всички служители)"_cp);
  ChkDontInclude =
      MakeControl<QCheckBox>(this, "ChkDontInclude", " Изключване (за избрания служител)"_cp);
  BtnEdit = MakeControl<QPushButton>(this, "BtnEdit", "Данни..."_cp);
  BtnPrint = MakeControl<QPushButton>(this, "BtnPrint", "Печат"_cp);
  BtnOk = MakeControl<QPushButton>(this, "BtnOk", "OK");
  BtnOk->setDefault(true);
  for (QWidget* w : std::initializer_list<QWidget*>{CheckInclude, ChkDontInclude})
    bottom->addWidget(w);
  bottom->addStretch();
  for (QWidget* w : std::initializer_list<QWidget*>{BtnEdit, BtnPrint, BtnOk}) bottom->addWidget(w);

  Grid->SetColCount(kTaxEqualisationColumns);
  Grid->SetRowCount(2);
  Grid->SetFixedRows(1);
  Grid->SetFixedCols(1);
  Grid->SetRowSelect(true);
  // Room for five lines of wrapped title text, as StringGridDrawCell wraps the titles by words.
  Grid->SetRowHeight(0, 5 * Grid->Canvas().TextHeight("Име, презиме, фамилия"_cp) + 5);
  for (int col = 0; col < kTaxEqualisationColumns; ++col)
    Grid->SetCell(col, 0, kTitles[std::size_t(col)]);
  Grid->OnClick = [this] { StringGridClick(); };
  Grid->OnDblClick = [this] {
    if (Grid->Row() >= Grid->FixedRows()) BtnEditClick();
  };
  Grid->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    StringGridDrawCell(col, row, rect, state);
  };
  ConnectReportGrid(*Grid, [this](int col) { StringGridMouseDown(col); });

  connect(BtnPeriod, &QPushButton::clicked, this, [this] { BtnPeriodClick(); });
  connect(BtnEdit, &QPushButton::clicked, this, [this] { BtnEditClick(); });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(CheckInclude, &QCheckBox::clicked, this, [this] { CheckIncludeClick(); });
  connect(ChkDontInclude, &QCheckBox::clicked, this, [this] { ChkDontIncludeClick(); });
  // The equalisation shown, as the files hold it at each look.
  RefillAtLook([this] {
    // A look before the first successful computation has no period to repeat, and ComputePeriod
    // dereferences period_ without a check.
    if (period_) RefillShown();
  });

  // FormCreate.
  FillEmployerCombo(CmbEmployer, true);
  if (CmbEmployer->count() > 0) CmbEmployer->setCurrentIndex(0);
  const int month = GetEngineMonth(), year = GetEngineYear();
  // Both combos get the same unbroken run of months, from December two years back to the engine's
  // month: for March 2024 that is December 2022 to March 2024, 16 items. BtnPeriodClick counts
  // months by item index and relies on there being no gaps.
  for (int m = 12, y = year - 2; MonthIndex(m, y) <= MonthIndex(month, year); NextMonth(m, y)) {
    for (QComboBox* combo : {CmbFromMonth, CmbToMonth})
      AddItem(combo, StrPrintf("%s %d", std::string(MonthNames[std::size_t(m)]).c_str(), y),
              MonthItem(m, y));
  }
  // In January to March the form opens on the whole previous year, later on the current year so
  // far: March 2024 gives January to December 2023, April 2024 gives January to April 2024.
  const bool previousYear = month <= 3;
  if (previousYear) {
    SelectMonth(CmbFromMonth, 1, year - 1);
    SelectMonth(CmbToMonth, 12, year - 1);
  } else {
    SelectMonth(CmbFromMonth, 1, year);
    SelectMonth(CmbToMonth, month, year);
  }
  (void)LoadTaxEqualisationTable(previousYear);
  BtnPeriodClick();
  StringGridClick();
  CheckInclude->setChecked(TaxEqualisation().include);
  // setChecked does not emit clicked, so the handler is called directly to write the last column
  // and to enable or disable ChkDontInclude.
  CheckIncludeClick();
  setWindowState(windowState() | Qt::WindowMaximized);
}

TFMainTax::~TFMainTax() {
  // The entries belong to the shared state and not to the form, so they are released when the form
  // goes; pointers to them must not outlive it.
  FreeTaxEqualisation();
}

// Each early return leaves period_ and the list as they were, so a refused choice does not disturb
// the equalisation shown. An incomplete or reversed range is ignored without a message.
void TFMainTax::BtnPeriodClick() {
  int fromMonth = 0, fromYear = 0, toMonth = 0, toYear = 0;
  if (!SelectedMonth(CmbFromMonth, fromMonth, fromYear) ||
      !SelectedMonth(CmbToMonth, toMonth, toYear) ||
      MonthIndex(fromMonth, fromYear) > MonthIndex(toMonth, toYear))
    return;
  // Item indexes stand for consecutive months, so the difference plus one is the length of the
  // period: items 1 to 12 make 12 months and pass, items 0 to 12 make 13 and are refused.
  if (CmbToMonth->currentIndex() - CmbFromMonth->currentIndex() + 1 > 12) {
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Периодът не може да включва"_cp,
                     "повече от дванадесет месеца."_cp);
    return;
  }
  const auto employer = std::uint32_t(
      CmbEmployer->currentIndex() < 0 ? 0 : ItemObject(CmbEmployer, CmbEmployer->currentIndex()));
  BtnPeriod->repaint();
  if (!AwaitPayslips(this)) return;
  // Set before ComputePeriod, which reads its months and employer from here, as do later refills,
  // even if the combos have been changed since.
  period_ = Period{fromMonth, fromYear, toMonth, toYear, employer};
  ComputePeriod();
  // A new list is filled in entry order, so the previous sort no longer describes it.
  sortColumn_ = 0;
  sortDescending_ = false;
  FillTaxGrid();
}

// Needs period_ to be set. The steps build on each other: the tax table for the year is loaded
// first, then the entries are built, then their amounts computed. sameYear_ is kept as a member
// because FillTaxGridRow needs it later for the cells.
void TFMainTax::ComputePeriod() {
  const Period& p = *period_;
  TaxEqualisationState& s = TaxEqualisation();
  // One euro month anywhere in the period is enough to set the flag for the whole period.
  bool euro = false;
  for (int m = p.fromMonth, y = p.fromYear; MonthIndex(m, y) <= MonthIndex(p.toMonth, p.toYear);
       NextMonth(m, y))
    euro = euro || IsEuroPeriod(m, y);
  ShowCurrencyCaption(CurrencyPanel, euro);
  s.euroCurrentMonth = IsEuroPeriod(GetEngineMonth(), GetEngineYear());
  sameYear_ = p.fromYear == GetEngineYear();
  const bool previousYear = p.fromYear < GetEngineYear();
  // The table is loaded again only when the period has moved between the engine's year and an
  // earlier one; the year is judged by the first month alone.
  if (previousYear != s.previousYearTable) (void)LoadTaxEqualisationTable(previousYear);
  BuildTaxEqualisation(p.fromMonth, p.fromYear, p.toMonth, p.toYear, p.employer, sameYear_);
  ComputeTaxEqualisation(p.fromMonth, p.fromYear, p.toMonth, p.toYear, euro);
}

void TFMainTax::RefillShown() {
  // ComputePeriod rebuilds the entries, so the flags are saved by employee id and put back
  // afterwards. An employee who appears only in the new list keeps the flag the build gave him.
  std::map<std::uint32_t, std::uint8_t> excluded;
  for (const TaxEqualisationEntry& e : TaxEqualisation().entries)
    excluded[e.employeeId] = e.excluded;
  const int row = Grid->Row();
  // The employee is remembered instead of the row number, because the refill and the sort may move
  // him. The value is 0 for a blank row, and then no row is searched for.
  const std::int64_t selected =
      row >= Grid->FixedRows() && row < Grid->RowCount() ? Grid->Object(0, row) : 0;
  ReportGridSort sort{sortColumn_, sortDescending_};
  RefillReportGrid(
      *Grid, sort,
      [](int col) { return col == 1 || col == 13 ? ValueType::TEXT : ValueType::CURRENCY; },
      [&] {
        ComputePeriod();
        for (TaxEqualisationEntry& e : TaxEqualisation().entries)
          if (const auto it = excluded.find(e.employeeId); it != excluded.end())
            e.excluded = it->second;
        // FillTaxGrid writes the rows in entry order, so the sort state is cleared together with
        // the refill; what RefillReportGrid leaves in it is taken over below.
        sort.Reset();
        FillTaxGrid();
      });
  sortColumn_ = sort.column;
  sortDescending_ = sort.descending;
  if (selected != 0)
    for (int r = Grid->FixedRows(); r < Grid->RowCount(); ++r)
      if (Grid->Object(0, r) == selected) Grid->SetRow(r);
  StringGridClick();
  CheckIncludeClick();
}

void TFMainTax::FillTaxGridRow(int row, TaxEqualisationEntry& entry) {
  const auto cells =
      TaxEqualisationRow(entry, row, FormatPersonName(1, entry.employeeId, nullptr, 0), sameYear_);
  for (int col = 0; col < kTaxEqualisationColumns; ++col)
    Grid->SetCell(col, row, cells[std::size_t(col)]);
  // The id ties the row to its entry through every later sort; SelectedEntry, CheckIncludeClick
  // and BtnEditClick all look it up here.
  Grid->SetObject(0, row, entry.employeeId);
}

void TFMainTax::FillTaxGrid() {
  auto& entries = TaxEqualisation().entries;
  Grid->SetColCount(kTaxEqualisationColumns);
  // An empty list still keeps one row under the titles. That row is cleared with its objects, or
  // the id of an earlier list would remain and SelectedEntry could take it for an employee.
  Grid->SetRowCount(std::max<int>(int(entries.size()) + 1, 2));
  for (int col = 0; col < kTaxEqualisationColumns; ++col) {
    Grid->SetCell(col, 1, "");
    Grid->SetObject(col, 1, 0);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) FillTaxGridRow(int(i) + 1, entries[i]);
  FitTaxGridColumns();
  Grid->viewport()->update();
}

// Each column gets the width of its widest cell, but at least that of the longest word in its
// title, since titles wrap only between words. If the sum exceeds the viewport, only the name
// column gives way, pixel by pixel: with a total of 1010 and room for 1000, a name column of 200
// shrinks to 190. It stops at 1, so the table can still be wider than the window.
void TFMainTax::FitTaxGridColumns() {
  int total = 0;
  for (int col = 0; col < Grid->ColCount(); ++col) {
    int width = 0;
    for (int row = Grid->FixedRows(); row < Grid->RowCount(); ++row)
      width = std::max(width, Grid->Canvas().TextWidth(Grid->Cell(col, row)) + 7);
    if (col == 0)
      width = std::max(width, 20);
    else
      width = std::max(width, MaxWordWidth(*Grid, kTitles[std::size_t(col)]) + 8);
    Grid->SetColWidth(col, width);
    total += width + 1;
  }
  const int room = Grid->viewport()->width();
  while (total > room && Grid->ColWidth(1) > 1) {
    Grid->SetColWidth(1, Grid->ColWidth(1) - 1);
    --total;
  }
}

void TFMainTax::resizeEvent(QResizeEvent* event) {
  FormBase::resizeEvent(event);
  // A resize may arrive before the constructor has created the grid.
  if (Grid) FitTaxGridColumns();
}

// The pointer is good only until the entries are rebuilt; code that opens a window or stores
// records in between has to look the entry up again by id. A blank row has id 0 and yields
// nullptr.
TaxEqualisationEntry* TFMainTax::SelectedEntry() {
  const int row = Grid->Row();
  if (row < Grid->FixedRows() || row >= Grid->RowCount()) return nullptr;
  const auto id = std::uint32_t(Grid->Object(0, row));
  if (id == 0) return nullptr;
  for (TaxEqualisationEntry& e : TaxEqualisation().entries)
    if (e.employeeId == id) return &e;
  return nullptr;
}

void TFMainTax::StringGridClick() {
  const TaxEqualisationEntry* entry = SelectedEntry();
  ChkDontInclude->setChecked(entry && entry->excluded != 0);
}

void TFMainTax::ChkDontIncludeClick() {
  TaxEqualisationEntry* entry = SelectedEntry();
  if (!entry) return;
  // The flag is kept in the entry; the cell only mirrors it, and only while inclusion is on,
  // because CheckIncludeClick blanks the whole column otherwise.
  entry->excluded = ChkDontInclude->isChecked() ? 1 : 0;
  if (CheckInclude->isChecked())
    Grid->SetCell(kTaxEqualisationColumns - 1, Grid->Row(),
                  entry->excluded ? std::string() : std::string("Да"_cp));
}

void TFMainTax::CheckIncludeClick() {
  const bool include = CheckInclude->isChecked();
  for (int row = Grid->FixedRows(); row < Grid->RowCount(); ++row) {
    const auto id = std::uint32_t(Grid->Object(0, row));
    // Starts as excluded so that a row without an employee, or without a matching entry, stays
    // unmarked.
    bool excluded = true;
    for (const TaxEqualisationEntry& e : TaxEqualisation().entries)
      if (id != 0 && e.employeeId == id) excluded = e.excluded != 0;
    Grid->SetCell(kTaxEqualisationColumns - 1, row,
                  include && !excluded ? std::string("Да"_cp) : std::string());
  }
  ChkDontInclude->setEnabled(include);
  Grid->viewport()->update();
}

void TFMainTax::BtnEditClick() {
  TaxEqualisationEntry* entry = SelectedEntry();
  if (!entry || !editor_) return;
  const std::uint32_t id = entry->employeeId;
  RecordBuffer staff{}, salData{}, bank{};
  if (!TableReadRecord(kTableStaff, id, staff)) return;
  const bool salDataRead = TableReadOrNewRecord(kTablePayrollData, id, salData);
  const bool bankRead = TableReadOrNewRecord(kTableBankData, id, bank);
  // The records as read are kept beside the edited ones, so that the store can compare or merge
  // against what the user started from.
  const RecordBuffer read = staff, readSalData = salData, readBank = bank;
  const SystemSettings opened = GetSystemSettings();
  if (!editor_(this, RecordSpan(staff), RecordSpan(salData), RecordSpan(bank))) return;
  // The payroll data are of the month the editor showed, which another
  // program may have closed meanwhile.  What another program stored while
  // the editor was open stays.  A write that fails is told through its
  // table event; an employee the other program removed meanwhile gets no
  // data of his own.
  if (!StoreInShownMonth(this, opened.CurrentMonth(), opened.CurrentYear(), [&] {
        // The staff record goes first: when its update fails, the other two are not written and
        // the grid is left alone.
        if (!TableUpdateRecord(kTableStaff, read, staff)) return false;
        (void)TableWriteRecord(kTablePayrollData, StoreBase(salDataRead, readSalData), salData);
        (void)TableWriteRecord(kTableBankData, StoreBase(bankRead, readBank), bank);
        return true;
      }))
    return;
  // The list may have been computed again meanwhile (the editor's and the
  // store's looks): the employee's entry and row as they are now.
  entry = nullptr;
  for (TaxEqualisationEntry& e : TaxEqualisation().entries)
    if (e.employeeId == id) entry = &e;
  int row = Grid->FixedRows();
  while (row < Grid->RowCount() && Grid->Object(0, row) != id) ++row;
  if (!entry || row >= Grid->RowCount()) return;
  int month = 0, year = 0;
  if (SelectedMonth(CmbFromMonth, month, year)) RecomputeTaxEqualisationEntry(*entry, year);
  // FillTaxGridRow rewrites every column, so the text of column 0 is saved and put back; the row
  // keeps the number it had in the list.
  const std::string number = Grid->Cell(0, row);
  FillTaxGridRow(row, *entry);
  Grid->SetCell(0, row, number);
  // The refilled row has a fresh last column, which must again follow CheckInclude and the
  // excluded flag.
  CheckIncludeClick();
}

// Sorting needs at least two data rows and a column other than the first. The column and direction
// are kept for RefillShown, which repeats the order after a recomputation.
void TFMainTax::StringGridMouseDown(int col) {
  if (Grid->RowCount() - Grid->FixedRows() < 2 || col < 1) return;
  ReportGridSort sort{sortColumn_, sortDescending_};
  if (!SortReportGridByTitle(*Grid, sort, col,
                             col == 1 || col == 13 ? ValueType::TEXT : ValueType::CURRENCY))
    return;
  sortColumn_ = sort.column;
  sortDescending_ = sort.descending;
  Grid->SetRow(Grid->FixedRows());
  StringGridClick();
}

void TFMainTax::StringGridDrawCell(int col, int row, const QRect& rect, unsigned state) {
  if (row < Grid->FixedRows()) {
    GridCanvas& canvas = Grid->Canvas();
    canvas.FillRect(rect);
    // Cells hold Windows-1251 text, so it is converted before Qt draws it. Only the title row is
    // drawn here in full.
    canvas.painter()->drawText(rect.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap,
                               FromCp1251(Grid->Cell(col, row)));
    return;
  }
  if (col == 1 || col == 5 || col == 10 || col == 12) return;
  AlignGridText(1, *Grid, col, row, rect, state);
}

void TFMainTax::BtnPrintClick() {
  // The table printed is computed again from what the files hold now.
  if (period_ && !RefillFromCurrentPayslips()) return;
  const std::filesystem::path job = GetProgramFolder() / "Report1.stf";
  // The title names the engine's month and year, not the period chosen in the combos.
  const std::string title = std::string(kCaption) + std::string(10, ' ') +
                            std::string(MonthNames[std::size_t(GetEngineMonth())]) +
                            StrPrintf(" %d", GetEngineYear()) + std::string(" г."_cp);
  if (!WriteTaxReportFile(job, kCaption, title, *Grid)) return ShowJobFileError(this, job);
  (void)LaunchProgram(PrintProgramPath(), job.string(), std::string_view());
}

void TFMainTax::BtnOkClick() {
  // The differences stored are computed again from what the files hold
  // now (another program's payslips, incomes from other employers, staff
  // data), the employees the user excluded kept out; the grid shows them.
  if (period_ && !RefillFromCurrentPayslips()) return;
  // The differences go into the payroll data of the month the form showed.
  bool stored = false;
  if (!StoreInShownMonth(this, shownMonth_, shownYear_, [&] {
        // The step returns true whatever the outcome, so the result of the store itself travels in
        // stored; the form closes only when both the month check and the store succeeded.
        stored = StoreTaxEqualisation(CheckInclude->isChecked());
        return true;
      }) ||
      !stored)
    return;
  accept();
}

void ShowMainTax(QWidget* owner, StaffPayrollEditor editor) {
  TFMainTax form(owner, std::move(editor));
  form.ShowModal();
}
