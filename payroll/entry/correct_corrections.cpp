/*
 * Runs the dialog in which technical corrections to an employee's past payslips are compared,
 * entered and stored. The constructor builds the controls and month lists, then FormCreate lays
 * out the rows and loads the chosen employee. FillCorrectionRowLabels must come before the two
 * column fillers: it empties the grid and keeps year, month and class as cell objects, which
 * saving and copying read back. entries_ holds the employee's corrections and read_ their state
 * when loaded, so that a save can pass on just the changes. Choosing another employee, period or
 * class fills the cells from entries_ again, and unsaved typing is lost.
 */
#include "payroll/entry/correct_corrections.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <optional>

#include "payroll/engine/master_corrections.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/past_corrections.h"
#include "payroll/engine/posted_corrections.h"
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

namespace {

constexpr int kRowHeight = 20;
constexpr int kDesignedRows = 22;
// A longer text is cut to this many characters before it is validated.
constexpr std::size_t kLongestCell = 63;
// Amounts of months before this year are in leva, those from it on in euro.
constexpr int kFirstEuroYear = 2026;

// The choices kept for the rest of the program run.
int g_rememberedFrom = -1;
// A class number, or -1 for all classes. It is one less than the position in CmbSum, whose first
// item stands for all.
int g_rememberedClass = -1;

// Ties a class to its field in CorrectionTotals. Exactly one of the two member pointers is set:
// days for a count of days, amount for a sum in stotinki. ClassValue and SetClassValue look at
// days first and otherwise use amount.
struct ClassSlot {
  const char* name;  // 1251
  std::int32_t CorrectionTotals::*amount;
  std::uint8_t CorrectionTotals::*days;
};

// The position here is the class number, kept in the rows' objects and used for the items of
// CmbSum, and it also sets the order of the rows within a month. kClassCount must match the number
// of entries: a missing one would have two null member pointers, and reading its value would go
// through a null pointer.
const ClassSlot kClasses[TFCorrectCorrections::kClassCount] = {
    {"ФРЗ"_cp.c_str(), &CorrectionTotals::wageFund, nullptr},
    {"Болнични от раб. (дни)"_cp.c_str(), nullptr, &CorrectionTotals::employerSickDays},
    {"Болнични от раб. (сума)"_cp.c_str(), &CorrectionTotals::employerSick, nullptr},
    {"Болнични от ДОО (дни)"_cp.c_str(), nullptr, &CorrectionTotals::insuredSickDays},
    {"Болнични от ДОО (сума)"_cp.c_str(), &CorrectionTotals::insuredSick, nullptr},
    {"СБКО"_cp.c_str(), &CorrectionTotals::socialFund, nullptr},
    {"ДДФЛ"_cp.c_str(), &CorrectionTotals::incomeTax, nullptr},
    {"Вноска за ФП"_cp.c_str(), &CorrectionTotals::pension, nullptr},
    {"Вноска за ФОЗМ"_cp.c_str(), &CorrectionTotals::illnessMaternity, nullptr},
    {"Вноска за ФБ"_cp.c_str(), &CorrectionTotals::unemployment, nullptr},
    {"Вноска за ЗО"_cp.c_str(), &CorrectionTotals::health, nullptr},
    {"Вноска за ДЗПО"_cp.c_str(), &CorrectionTotals::supplementaryPension, nullptr},
    {"Вноска в/у СР за ДОО"_cp.c_str(), &CorrectionTotals::socialState, nullptr},
    {"Вноска в/у СР за ЗО"_cp.c_str(), &CorrectionTotals::socialHealth, nullptr},
    {"Вноска в/у СР за ДЗПО"_cp.c_str(), &CorrectionTotals::socialSupplementary, nullptr},
    {"Вн. за ЗО при непл. отп."_cp.c_str(), &CorrectionTotals::healthUnpaidLeave, nullptr},
    {"ДТВ - постигнати резултати"_cp.c_str(), &CorrectionTotals::payForResults, nullptr},
    {"13-та заплата"_cp.c_str(), &CorrectionTotals::thirteenthSalary, nullptr},
};

const char* const kHeaders[TFCorrectCorrections::kColCount] = {
    "Година"_cp.c_str(),
    "Месец"_cp.c_str(),
    "Корекция на"_cp.c_str(),
    "Оригинален|фиш"_cp.c_str(),
    "Коригиран|фиш"_cp.c_str(),
    "Разлика"_cp.c_str(),
    "Корекция в|оригиналния|фиш"_cp.c_str(),
    "Остатък от|минали месеци|с натрупване"_cp.c_str(),
    "Записана|корекция"_cp.c_str(),
    "Видима|техническа|корекция"_cp.c_str(),
    "Скрита|техническа|корекция"_cp.c_str(),
};

// Gives a parsed copy, so a change to it reaches the list just by being stored and added again.
PayrollMasterCorrection EntryAt(const StructuredArray& entries, int index) {
  return ParsePayrollMasterCorrection(entries.ItemBytes<kPayrollMasterCorrectionSize>(index));
}

// A count of 0 days becomes an empty cell. Amounts take their text from CorrectionAmountText.
std::string ClassValueText(int cls, std::int64_t value) {
  if (!TFCorrectCorrections::IsDayClass(cls)) return CorrectionAmountText(value);
  return value != 0 ? std::to_string(value) : std::string();
}

// A technical correction's value as its cell shows it: a day count is the
// byte of the record read as signed, so that -2 days, stored as 254, show
// as -2 again; an amount as it is.
std::int64_t TechnicalCorrectionValue(const CorrectionTotals& totals, int cls) {
  const std::int64_t value = TFCorrectCorrections::ClassValue(totals, cls);
  if (!TFCorrectCorrections::IsDayClass(cls)) return value;
  return std::int8_t(std::uint8_t(value));
}

// A checked cell's value: a day count as a whole number from -255 to 255
// (the record keeps its byte, value & 0xFF), an amount in stotinki: the
// number × 1000 cut to a whole number, then / 10 rounded half away from zero.
// None when it does not fit its slot.
std::optional<std::int64_t> CellValue(int cls, const std::string& cell) {
  if (cell.empty()) return 0;
  if (TFCorrectCorrections::IsDayClass(cls)) {
    constexpr std::int64_t kMostDays = std::numeric_limits<std::uint8_t>::max();
    const auto days = ParseInt64(cell);
    // A number outside the range counts as invalid instead of being cut down to its low byte.
    if (!days || *days < -kMostDays || *days > kMostDays) return std::nullopt;
    return *days;
  }
  const auto number = ParseDouble(cell);
  if (!number) return std::nullopt;
  // For example 1.125 becomes 1125, then 112.5 and so 113 stotinki, while -1.125 gives -113. For
  // 1.1249 the cut leaves 1124, then 112.4 and so 112.
  const double stotinki = std::round(std::trunc(*number * 1000) / 10);
  // Keeps the amount within 32 bits, which SetClassValue relies on when it narrows the value.
  if (std::fabs(stotinki) > double(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  return std::int64_t(stotinki);
}

}  // namespace

// A number outside the classes, such as the -1 that stands for all, gives an empty name.
std::string TFCorrectCorrections::ClassName(int cls) {
  return cls >= 0 && cls < kClassCount ? kClasses[cls].name : "";
}

// Day counts come back as the unsigned byte, 0 to 255. Code that shows a technical correction goes
// through TechnicalCorrectionValue to get the sign. An unknown class gives 0.
std::int64_t TFCorrectCorrections::ClassValue(const CorrectionTotals& totals, int cls) {
  if (cls < 0 || cls >= kClassCount) return 0;
  const ClassSlot& slot = kClasses[cls];
  return slot.days ? std::int64_t(totals.*slot.days) : std::int64_t(totals.*slot.amount);
}

// Does no range check of its own: an amount must already fit 32 bits, as CellValue ensures. An
// unknown class changes nothing.
void TFCorrectCorrections::SetClassValue(CorrectionTotals& totals, int cls, std::int64_t value) {
  if (cls < 0 || cls >= kClassCount) return;
  const ClassSlot& slot = kClasses[cls];
  if (slot.days)
    totals.*slot.days = std::uint8_t(value & 0xFF);  // -2 days are the byte 254
  else
    totals.*slot.amount = std::int32_t(value);
}

// After this the next form opens on the default start month and with all classes shown.
void TFCorrectCorrections::ForgetRememberedChoices() {
  g_rememberedFrom = -1;
  g_rememberedClass = -1;
}

// Keeps a reference to the caller's entries, which must therefore outlive the form. staffId is the
// employee the list is opened on.
TFCorrectCorrections::TFCorrectCorrections(QWidget* owner, std::uint32_t staffId,
                                           StructuredArray& entries)
    : FormBase(owner, "FCorrectCorrections", " Корекции на корекциите - фишове"_cp),
      staffId_(staffId),
      entries_(entries) {
  auto* layout = new QVBoxLayout(this);
  PnlTop = MakeControl<QFrame>(this, "PnlTop");
  PnlTop->setFrameShape(QFrame::StyledPanel);
  auto* top = new QHBoxLayout(PnlTop);
  top->addWidget(MakeControl<QLabel>(PnlTop, "LblPeriod", "Период"_cp));
  top->addWidget(MakeControl<QLabel>(PnlTop, "LblFrom", "От"_cp));
  CmbFrom = MakeControl<QComboBox>(PnlTop, "CmbFrom");
  CmbFrom->setMaxVisibleItems(24);
  top->addWidget(CmbFrom);
  top->addWidget(MakeControl<QLabel>(PnlTop, "LblTo", "До"_cp));
  CmbTo = MakeControl<QComboBox>(PnlTop, "CmbTo");
  CmbTo->setMaxVisibleItems(24);
  top->addWidget(CmbTo);
  BtnCalculate = MakeControl<QPushButton>(PnlTop, "BtnCalculate", "Изчисли"_cp);
  BtnSave = MakeControl<QPushButton>(PnlTop, "BtnSave", "Запиши"_cp);
  BtnClear = MakeControl<QPushButton>(PnlTop, "BtnClear", "Изчисти"_cp);
  BtnAll = MakeControl<QPushButton>(PnlTop, "BtnAll", "Всички"_cp);
  BtnCopy = MakeControl<QPushButton>(PnlTop, "BtnCopy", "Копирай"_cp);
  for (QPushButton* button : {BtnCalculate, BtnSave, BtnClear, BtnAll, BtnCopy})
    top->addWidget(button);
  top->addStretch();
  CmbSum = MakeControl<QComboBox>(PnlTop, "CmbSum");
  CmbSum->setMaxVisibleItems(24);
  top->addWidget(CmbSum);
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
  right->addWidget(LblName);
  Grid_ = MakeControl<StringGrid>(this, "Grid");
  Grid_->SetColCount(kColCount);
  Grid_->SetRowCount(kDesignedRows);
  SetUpCorrectionGrid(*Grid_, kRowHeight, 2, 0, kColVisible);
  Grid_->OnMouseWheelDown = [this](bool& handled) { GridWheelDown(*Grid_, handled); };
  Grid_->OnMouseWheelUp = [this](bool& handled) { GridWheelUp(*Grid_, handled); };
  Grid_->setMinimumSize(1100, 480);
  right->addWidget(Grid_, 1);
  body->addLayout(right, 1);
  layout->addLayout(body, 1);

  // The months from the first archived one (January of the current year at
  // the latest) up to the month before the current one.
  int month = 0, year = 0, lastMonth = 0, lastYear = 0;
  FirstListedCorrectionMonth(month, year);
  // The current month is kept as it was at opening. BtnSaveClick hands it to StoreInShownMonth, so
  // a form left open past a change of month does not store into the new one.
  CurrentCorrectionMonth(shownMonth_, shownYear_);
  lastMonth = shownMonth_;
  lastYear = shownYear_;
  // Steps back one month in place, over the turn of the year as well, so the lists end with the
  // month before the current one.
  PrevMonth(lastMonth, lastYear);
  FillCorrectionMonthCombo(CmbFrom, month, year, lastMonth, lastYear);
  FillCorrectionMonthCombo(CmbTo, month, year, lastMonth, lastYear);
  int startMonth = 0, startYear = 0, currentMonth = 0, currentYear = 0;
  CurrentCorrectionMonth(currentMonth, currentYear);
  DefaultCorrectionStart(currentYear, startMonth, startYear);
  // The remembered choice is a position in the list, so it is used just when the list is still
  // long enough. Otherwise the default start month is looked up, and if the list lacks that month,
  // its last item is taken.
  int from = g_rememberedFrom;
  if (from < 0 || from >= CmbFrom->count())
    from = FindCorrectionMonth(CmbFrom, startMonth, startYear);
  if (from < 0) from = CmbFrom->count() - 1;
  CmbFrom->setCurrentIndex(from);
  CmbTo->setCurrentIndex(CmbTo->count() - 1);

  // All classes stand at position 0 and class n at position n + 1, so the current position less 1
  // gives the class, with -1 for all.
  AddItem(CmbSum, "-", 0);
  for (int cls = 0; cls < kClassCount; ++cls) AddItem(CmbSum, kClasses[cls].name, cls + 1);
  CmbSum->setCurrentIndex(
      g_rememberedClass >= 0 && g_rememberedClass < kClassCount ? g_rememberedClass + 1 : 0);
  // The remembered class serves one opening. It is kept for the next one if the user chooses a
  // class again in this form.
  g_rememberedClass = -1;

  for (int col = 0; col < kColCount; ++col) Grid_->SetCell(col, 0, kHeaders[col]);
  AutoSizeGridColumnsMultiLine(*Grid_);

  // The signals are connected after the lists have been filled and their choices set, so that
  // filling them does not run the handlers on a half-built form. FormCreate then does the first
  // filling by direct calls.
  connect(CmbFrom, &QComboBox::currentIndexChanged, this, &TFCorrectCorrections::MonthComboChange);
  connect(CmbTo, &QComboBox::currentIndexChanged, this, &TFCorrectCorrections::MonthComboChange);
  connect(CmbSum, &QComboBox::currentIndexChanged, this, &TFCorrectCorrections::CmbSumChange);
  connect(CmbSortOrder, &QComboBox::currentIndexChanged, this,
          &TFCorrectCorrections::CmbSortOrderChange);
  connect(CmbStaff, &QListWidget::currentRowChanged, this, &TFCorrectCorrections::CmbStaffChange);
  connect(BtnSave, &QPushButton::clicked, this, &TFCorrectCorrections::BtnSaveClick);
  connect(BtnClear, &QPushButton::clicked, this, &TFCorrectCorrections::BtnClearClick);
  connect(BtnCopy, &QPushButton::clicked, this, &TFCorrectCorrections::BtnCopyClick);
  connect(BtnCalculate, &QPushButton::clicked, this, &TFCorrectCorrections::BtnCalculateClick);
  connect(BtnAll, &QPushButton::clicked, this, &TFCorrectCorrections::BtnAllClick);
  FormCreate();
}

// The period and the rows come first, because the columns that CmbStaffChange fills are written
// into them. The call to CmbStaffChange is direct, so the employee is loaded whether or not
// opening the list sent a change signal.
void TFCorrectCorrections::FormCreate() {
  MonthComboChange();
  OpenCorrectionStaffList(CmbSortOrder, CmbStaff, staffId_);
  CmbStaffChange();
  EnableSaving();
}

void TFCorrectCorrections::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  FormShow();
}

void TFCorrectCorrections::FormShow() {
  StringGrid& grid = *Grid_;
  grid.SetCol(kColHidden);
  // With all classes shown this is the first row of the last month. With a single class the grid
  // can have fewer rows than kClassCount, and the lower bound then keeps the row below the
  // headings.
  grid.SetRow(std::max(grid.FixedRows(), grid.RowCount() - kClassCount));
  // The months and their labels stay in view.
  grid.SetLeftCol(grid.FixedCols());
  CmbStaff->setFocus();
  setWindowState(windowState() | Qt::WindowMaximized);
}

// Saving and clearing need all classes in view. BtnSaveClick builds a month's entry from a full
// group of kClassCount rows, and with one class shown the values of the others would not be in the
// grid.
void TFCorrectCorrections::EnableSaving() {
  const bool all = CmbSum->currentIndex() == 0;
  BtnSave->setEnabled(all);
  BtnClear->setEnabled(all);
}

bool TFCorrectCorrections::ReadCorrectionPeriod() {
  return ReadMonthPeriod(CmbFrom, CmbTo, period_);
}

// Serves both month lists and, through CmbSumChange, the class list. A period that cannot be read
// leaves the grid and the remembered start as they were. The labels come first, since laying them
// out empties the value cells, and without an employee the labels are all there is to show.
void TFCorrectCorrections::MonthComboChange() {
  if (!ReadCorrectionPeriod()) return;
  g_rememberedFrom = CmbFrom->currentIndex();
  shownClass_ = CmbSum->currentIndex() - 1;
  FillCorrectionRowLabels();
  if (shown_ != 0) {
    FillTechnicalCorrectionColumns();
    FillPayslipComparisonColumns();
  }
}

// Keeps the choice for the next form and sets the buttons before the grid is laid out for the new
// number of classes.
void TFCorrectCorrections::CmbSumChange() {
  g_rememberedClass = CmbSum->currentIndex() - 1;
  EnableSaving();
  MonthComboChange();
}

void TFCorrectCorrections::CmbSortOrderChange() {
  FillCorrectionStaffList(CmbSortOrder, CmbStaff);
}

// Loads the chosen employee afresh and drops what was typed but not saved. read_ has to be copied
// straight after loading, since the next save compares the entries with it to find the user's
// changes.
void TFCorrectCorrections::CmbStaffChange() {
  shown_ = ChosenStaff(CmbStaff);
  LoadPayrollMasterCorrections(shown_, entries_);
  CopyMasterCorrections(entries_, read_);
  SetControlText(LblName, shown_ != 0 ? FormatPersonName(1, shown_, nullptr, 0) : std::string());
  FillTechnicalCorrectionColumns();
  FillPayslipComparisonColumns();
}

// Gives each month of the period one row per shown class. Three months with all classes make 3 ×
// kClassCount rows, with one class 3 rows. The months are counted in a first pass, so that the
// grid has its size before the rows are written.
void TFCorrectCorrections::FillCorrectionRowLabels() {
  StringGrid& grid = *Grid_;
  grid.HideEditor();
  int row = grid.FixedRows();
  const int classes = ShownClassCount();
  int months = 0;
  ForEachPeriodMonth(period_, [&](int, int) { ++months; });
  SetGridRowCount(grid, months * classes);
  ForEachPeriodMonth(period_, [&](int month, int year) {
    for (int i = 0; i < classes; ++i, ++row) {
      const int cls = ShownClass(i);
      for (int col = 0; col < kColCount; ++col) {
        grid.SetCell(col, row, "");
        grid.SetObject(col, row, 0);
      }
      // The objects go on all rows of a month, although the year and month are printed just on its
      // first row, so BtnCopyClick can find the month from whichever row is selected.
      grid.SetObject(kColYear, row, year);
      grid.SetObject(kColMonth, row, month);
      grid.SetObject(kColClass, row, cls);
      if (i == 0) {
        grid.SetCell(kColYear, row, std::to_string(year));
        grid.SetCell(kColMonth, row, CorrectionMonthLabel(month, year));
      }
      grid.SetCell(kColClass, row, kClasses[cls].name);
    }
  });
  AutoSizeGridColumnsMultiLine(grid);
  grid.viewport()->update();
}

// Gives the position of the month's entry, or -1 without one. The position holds until entries_ is
// next changed, so callers look it up right before they use it.
int TFCorrectCorrections::EntryOfMonth(int month, int year) const {
  for (int i = 0; i < entries_.Count(); ++i) {
    const PayrollMasterCorrection entry = EntryAt(entries_, i);
    if (entry.payslip.month == month && entry.payslip.year == year) return i;
  }
  return -1;
}

// Fills the recorded correction from the posted corrections and the visible and hidden ones from
// entries_. The rows are walked in the same order of months and classes in which
// FillCorrectionRowLabels laid them out, so the two loops must stay alike.
void TFCorrectCorrections::FillTechnicalCorrectionColumns() {
  StringGrid& grid = *Grid_;
  grid.HideEditor();
  RecordBuffer record{};
  if (!TableReadRecord(kTablePostedCorrections, shown_, record)) {
    // An employee without posted corrections gets an empty record with his number, so the months
    // are parsed by the same path and show nothing recorded.
    record.fill(0);
    SetRecordId(shown_, record);
  }
  int row = grid.FixedRows();
  ForEachPeriodMonth(period_, [&](int month, int year) {
    CorrectionTotals recorded;
    static_cast<void>(ParseCorrectionRecord(recorded, month, year, record));
    const int index = EntryOfMonth(month, year);
    const PayrollMasterCorrection entry =
        index >= 0 ? EntryAt(entries_, index) : PayrollMasterCorrection{};
    for (int i = 0; i < ShownClassCount(); ++i, ++row) {
      const int cls = ShownClass(i);
      grid.SetCell(kColRecorded, row, ClassValueText(cls, ClassValue(recorded, cls)));
      grid.SetCell(kColVisible, row,
                   ClassValueText(cls, TechnicalCorrectionValue(entry.payslip, cls)));
      grid.SetCell(kColHidden, row,
                   ClassValueText(cls, TechnicalCorrectionValue(entry.collected, cls)));
    }
  });
  grid.viewport()->update();
}

// Compares the archived payslips with the corrected ones and carries the uncorrected rest from
// month to month. If the first month was 100.00 and is corrected to 110.00, its difference of
// 10.00 goes into the rest. If the next month's payslip already contains a correction of 4.00, its
// rest shows 6.00. It must run after FillTechnicalCorrectionColumns, because it empties the
// recorded column of months without an archive.
void TFCorrectCorrections::FillPayslipComparisonColumns() {
  StringGrid& grid = *Grid_;
  grid.HideEditor();
  CorrectionTotals rest;
  int row = grid.FixedRows();
  int index = 0;
  int beforeYear = 0;
  ForEachPeriodMonth(period_, [&](int month, int year) {
    const int first = row;
    row += ShownClassCount();
    const auto put = [&](int col, const CorrectionTotals* totals) {
      for (int i = 0; i < ShownClassCount(); ++i) {
        const int cls = ShownClass(i);
        grid.SetCell(col, first + i, totals ? ClassValueText(cls, ClassValue(*totals, cls)) : "");
      }
    };
    // False for the first month of the period alone. The corrections in that month's payslip
    // concern months before the period, which the rest does not hold, so they are not taken off.
    const bool second = index++ > 0;
    // The rest of the leva months becomes euro where the period crosses
    // into the euro.
    if (second && beforeYear < kFirstEuroYear && year >= kFirstEuroYear)
      ConvertCorrectionRecordToEuro(rest);
    // Set before the month can be left for lack of an archive. Otherwise a January 2026 without
    // one would convert the rest, and February would convert it a second time.
    beforeYear = year;

    PayrollRecord archived;
    // Without an archived payslip there is nothing to compare. The month shows dashes, and the
    // rest passes on to the next month unchanged. The loop relies on the columns from
    // kColCorrected to kColRecorded standing side by side.
    if (!ReadArchivedPayroll(shown_, month, year, archived)) {
      for (int i = 0; i < ShownClassCount(); ++i) grid.SetCell(kColArchived, first + i, "----");
      for (int col = kColCorrected; col <= kColRecorded; ++col) put(col, nullptr);
      return;
    }
    PackedPayroll packed;
    PackPayrollItems(packed, archived);
    CorrectionTotals contained;
    CorrectionItemsToRecord(contained, packed);
    put(kColContained, &contained);
    if (second) SubtractCorrectionTotals(rest, contained);
    put(kColRest, &rest);
    CorrectionTotals original;
    PayrollToCorrectionTotals(archived, original);
    put(kColArchived, &original);
    CorrectionTotals difference;
    PayrollRecord corrected;
    // Without a corrected payslip the difference stays at its empty totals and adds nothing to the
    // rest.
    if (ReadCorrectedPayroll(shown_, month, year, corrected)) {
      CorrectionTotals totals;
      PayrollToCorrectionTotals(corrected, totals);
      put(kColCorrected, &totals);
      difference = totals;
      SubtractCorrectionTotals(difference, original);
      put(kColDifference, &difference);
    } else {
      put(kColCorrected, nullptr);
      put(kColDifference, nullptr);
    }
    // Comes after the rest has been shown, so a month's own difference appears in the rest of the
    // months after it.
    AddCorrectionTotals(rest, difference);
    // The hidden correction goes into the rest, the visible one does not. This lets BtnCopyClick
    // bring the rest to zero through the hidden column.
    if (const int entry = EntryOfMonth(month, year); entry >= 0)
      AddCorrectionTotals(rest, EntryAt(entries_, entry).collected);
  });
  AutoSizeGridColumnsMultiLine(grid);
  grid.viewport()->update();
}

void TFCorrectCorrections::InvalidCell(int col, int row) {
  ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Невалидни данни."_cp);
  Grid_->SetCol(col);
  Grid_->SetRow(row);
  Grid_->setFocus();
}

// Spaces around the text are dropped and an empty cell is valid. The accepted text goes back into
// the cell when it differs, so the later reading by CellValue sees exactly what was validated.
bool TFCorrectCorrections::CheckCorrectionCell(int col, int row, ValueType type) {
  StringGrid& grid = *Grid_;
  std::string text = grid.Cell(col, row);
  TrimSpaces(text);
  if (text != grid.Cell(col, row)) grid.SetCell(col, row, text);
  if (text.empty()) return true;
  std::string checked = text.substr(0, kLongestCell);
  if (!ValidateByType(checked, type)) {
    InvalidCell(col, row);
    return false;
  }
  if (checked != text) grid.SetCell(col, row, checked);
  return true;
}

// Works in three steps: check all cells, rebuild the entries of the shown months from the grid,
// then store the changes and recalculate. It needs an employee and the view of all classes, since
// the second step takes the rows in groups of kClassCount.
void TFCorrectCorrections::BtnSaveClick() {
  StringGrid& grid = *Grid_;
  grid.HideEditor();
  if (shown_ == 0 || shownClass_ >= 0) return;
  const int first = grid.FixedRows();
  const int rows = grid.RowCount();
  // Every cell is checked before anything is kept.
  for (int row = first; row < rows; ++row) {
    if (grid.Object(kColYear, row) == 0) continue;
    const int cls = int(grid.Object(kColClass, row));
    const ValueType type = IsDayClass(cls) ? ValueType::INTEGER : ValueType::CURRENCY;
    for (const int col : {int(kColVisible), int(kColHidden)}) {
      if (!CheckCorrectionCell(col, row, type)) return;
      // A cell can be valid as a number and still be too large for its field, for example 300
      // days.
      if (!CellValue(cls, grid.Cell(col, row))) return InvalidCell(col, row);
    }
  }
  for (int group = first; group + kClassCount <= rows; group += kClassCount) {
    const int month = int(grid.Object(kColMonth, group));
    const int year = int(grid.Object(kColYear, group));
    if (month == 0 || year == 0) continue;
    PayrollMasterCorrection entry;
    entry.recordId = shown_;
    entry.payslip.month = entry.collected.month = std::uint8_t(month);
    entry.payslip.year = entry.collected.year = std::uint16_t(year);
    for (int row = group; row < group + kClassCount; ++row) {
      const int cls = int(grid.Object(kColClass, row));
      SetClassValue(entry.payslip, cls, CellValue(cls, grid.Cell(kColVisible, row)).value_or(0));
      SetClassValue(entry.collected, cls, CellValue(cls, grid.Cell(kColHidden, row)).value_or(0));
    }
    // The old entry is taken out first and the new one added just when it holds a value, so
    // emptying both columns of a month removes its entry.
    if (const int index = EntryOfMonth(month, year); index >= 0) entries_.Delete(index);
    if (!IsEmptyCorrectionRecord(entry.payslip) || !IsEmptyCorrectionRecord(entry.collected)) {
      std::array<std::uint8_t, kPayrollMasterCorrectionSize> bytes{};
      StorePayrollMasterCorrection(entry, bytes);
      if (!entries_.Add(bytes.data()))
        return ShowFileWriteError(this, GetPayrollMasterCorrectionsPath());
    }
  }
  // Replaced months were added at the end, so the order has to be restored before the entries are
  // stored.
  SortPayrollMasterCorrections(entries_);
  // The months the user changed go over the entries as the file holds them,
  // while the month the form opened on is still the current one; the form
  // then shows the file's, another copy's months among them.
  std::optional<MasterCorrectionStore> stored;
  const bool inMonth = StoreInShownMonth(this, shownMonth_, shownYear_, [&] {
    stored = StorePayrollMasterCorrectionChanges(shown_, read_, entries_);
    // The payslip is calculated again once the corrections are in the file, and not after a
    // refused or failed store.
    if (stored == MasterCorrectionStore::kStored)
      RecalcEmployeeMonth(shown_, shownMonth_, shownYear_, true);
    return true;
  });
  // Done after a refusal or failure as well: the entries then match the file again, and read_ is
  // the right base for the next save.
  LoadPayrollMasterCorrections(shown_, entries_);
  CopyMasterCorrections(entries_, read_);
  if (!inMonth) return;
  if (stored == MasterCorrectionStore::kRefused) return TellItemRefused(this);
  if (stored != MasterCorrectionStore::kStored)
    ShowFileWriteError(this, GetPayrollMasterCorrectionsPath());
}

// Empties the cells of all shown months. entries_ and the file stay as they are until the user
// saves.
void TFCorrectCorrections::BtnClearClick() {
  StringGrid& grid = *Grid_;
  grid.HideEditor();
  for (int row = grid.FixedRows(); row < grid.RowCount(); ++row) {
    grid.SetCell(kColVisible, row, "");
    grid.SetCell(kColHidden, row, "");
  }
  grid.viewport()->update();
}

// Fills the hidden corrections of the selected row's month with the amounts that settle it.
// Nothing is stored, so the user can still change them before saving.
void TFCorrectCorrections::BtnCopyClick() {
  StringGrid& grid = *Grid_;
  grid.HideEditor();
  const int selected = grid.Row();
  const std::int64_t month = grid.Object(kColMonth, selected);
  const std::int64_t year = grid.Object(kColYear, selected);
  if (selected < grid.FixedRows() || month == 0 || year == 0) return;
  int first = selected;
  // Walks up to the first row of the month, comparing the year too, as the same month of another
  // year can border on it when the period is short of rows between them.
  while (first > grid.FixedRows() && grid.Object(kColMonth, first - 1) == month &&
         grid.Object(kColYear, first - 1) == year)
    --first;
  for (int row = first; row < grid.RowCount() && grid.Object(kColMonth, row) == month &&
                        grid.Object(kColYear, row) == year;
       ++row) {
    // The rest passed on is rest + difference + hidden, so the negative of the first two brings it
    // to zero. A difference of 10.00 with a rest of 6.00 gives a hidden correction of -16.00.
    const double x = -(CorrectionCellNumber(grid.Cell(kColDifference, row)) +
                       CorrectionCellNumber(grid.Cell(kColRest, row)));
    const int cls = int(grid.Object(kColClass, row));
    std::string text;
    // Less than one stotinka counts as nothing and leaves the cell empty.
    if (std::fabs(x) >= 0.01)
      text = IsDayClass(cls) ? StrPrintf("%.0f", x) : FormatNumberByType(ValueType::CURRENCY, x);
    grid.SetCell(kColHidden, row, text);
  }
  grid.SetRow(first);
  grid.viewport()->update();
}

void TFCorrectCorrections::BtnCalculateClick() {
  const std::uint32_t employee = ChosenStaff(CmbStaff);
  // Calculates just for the employee whose data the grid shows, and does nothing while the list
  // and the grid disagree.
  if (employee == 0 || employee != shown_) return;
  BtnCalculate->repaint();
  if (!AwaitPayslips(this)) return;
  static_cast<void>(RecalcEmployeeCorrections(employee));
  // Loads the entries and columns again whatever the calculation returned, so the grid shows the
  // state after it.
  CmbStaffChange();
}

void TFCorrectCorrections::BtnAllClick() {
  if (CmbStaff->count() == 0) return;
  if (!AskRecalcAllCorrections(this)) return;
  StringGrid& grid = *Grid_;
  grid.HideEditor();
  for (int row = grid.FixedRows(); row < grid.RowCount(); ++row)
    for (int col = grid.FixedCols(); col < kColCount; ++col) grid.SetCell(col, row, "");
  grid.repaint();
  if (!AwaitPayslips(this)) return;
  CmbStaff->setFocus();
  PnlTop->repaint();
  // Keeps the buttons and lists of the panel from being used while the employees are being worked
  // through.
  PnlTop->setEnabled(false);
  std::vector<std::string> writeFailures;
  const std::vector<std::uint32_t> failed = RecalcListedCorrections(
      CmbStaff,
      [this](std::uint32_t id) {
        // Shows the name of the employee at hand. The label is repainted at once, because a normal
        // update would wait for the event loop.
        SetControlText(LblName, FormatPersonName(1, id, nullptr, 0));
        LblName->repaint();
      },
      writeFailures);
  PnlTop->setEnabled(true);
  {
    // Choosing the first row would run CmbStaffChange before the labels are back, and if that row
    // was already chosen no signal would come at all. The signal is therefore blocked and the
    // handler called once below.
    const QSignalBlocker block(CmbStaff);
    CmbStaff->setCurrentRow(0);
  }
  // The labels of the months and classes were emptied with the rest.
  FillCorrectionRowLabels();
  CmbStaffChange();
  ReportFailedCorrections(this, failed, writeFailures);
}

// The entries are declared before the form, which refers to them, and so are destroyed after it.
void ShowCorrectCorrections(QWidget* owner, std::uint32_t staffId) {
  StructuredArray entries(nullptr, nullptr, kPayrollMasterCorrectionSize);
  TFCorrectCorrections form(owner, staffId, entries);
  form.ShowModal();
}
