/*
 * Shows an employee's sums of past months in a grid, a column to a month, and writes back what the
 * user changed. Choosing someone in the staff list runs LoadEmployeeBaseSums, which fills the
 * cells and then keeps both the record and the cell texts as shown. BtnSaveClick measures the grid
 * against those two, so a load has to come before a save, and both must be renewed after one. A
 * save checks all columns first, then writes the record, then the changed holiday bases to their
 * own file, and finally recalculates the month the form opened on.
 */
#include "payroll/entry/base_sums_form.h"

#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "payroll/engine/base_sums.h"
#include "payroll/engine/holiday_bases.h"
#include "payroll/engine/money.h"
#include "payroll/engine/recalc.h"
#include "payroll/engine/statutory.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/work_calendar.h"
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
#include "shared/values/dates.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

// Column 0 holds the row titles, so the months are columns 1 to 28.
constexpr int kCols = TFBaseSums::kMonths + 1;
// A day count is a day of a month.
constexpr int kMostDays = 31;
// Counted in characters, with the point: "123456789.12" just fits.
constexpr std::size_t kLongestHolidayBase = 12;

// Indexed by grid row, so the order must follow the Row enum. The first text belongs to row 0, the
// line of month titles.
const char* const kRowTitles[TFBaseSums::kRowCount] = {
    "Месец, година"_cp.c_str(),
    "Заплата по ТД"_cp.c_str(),
    "МОД"_cp.c_str(),
    "Отработени дни"_cp.c_str(),
    "БТВ, вкл. пл. отпуск"_cp.c_str(),
    "Редуциран МОД"_cp.c_str(),
    "Дни във ВН или БР"_cp.c_str(),
    "Обезщетение за ВН или БР"_cp.c_str(),
    "Дни на МРЗ"_cp.c_str(),
    "Сума на МРЗ"_cp.c_str(),
    "Нетно възнаграждение"_cp.c_str(),
    "Осиг. доход (самоосиг.)"_cp.c_str(),
    "База за отпуск"_cp.c_str(),
};

// Must name the same rows as DaysOfRow: BtnSaveClick dereferences that function's result for these
// rows without a null check.
bool IsDayRow(int row) {
  return row == TFBaseSums::kRowWorkedDays || row == TFBaseSums::kRowIncapacityDays ||
         row == TFBaseSums::kRowMinimumWageDays;
}

// A day count of a cell: empty is 0; a whole number from 0 to 31, else none.
std::optional<std::uint8_t> DayCount(const std::string& cell) {
  std::string text = cell;
  if (text.empty()) return 0;
  if (!ValidateByType(text, ValueType::INTEGER)) return std::nullopt;
  const auto days = ParseInt64(text);
  // The range is checked before the cast, since 256 would wrap to 0 in eight bits.
  if (!days || *days < 0 || *days > kMostDays) return std::nullopt;
  return std::uint8_t(*days);
}

// Empty text is the value 0, while text that is no number gives no value, so a caller can tell a
// blank cell from a wrong one.
std::optional<float> Amount(const std::string& cell) {
  if (cell.empty()) return 0.0f;
  const auto value = ParseDouble(cell);
  if (!value) return std::nullopt;
  return float(*value);
}

std::string AmountText(float value) {
  return value != 0 ? FormatFixed(value, 2) : std::string();
}

std::string DayText(std::uint8_t days) {
  return days != 0 ? std::to_string(days) : std::string();
}

// Points into `s`, so a caller reads or writes the field in place. Null means that the row holds
// no plain amount: the titles, the day counts and the holiday base. Loading and saving share this
// mapping, which keeps a cell and its field paired.
float* AmountOfRow(MonthBaseSums& s, int row) {
  switch (row) {
    case TFBaseSums::kRowSalary:
      return &s.salary;
    case TFBaseSums::kRowMinInsurable:
      return &s.minInsurableIncome;
    case TFBaseSums::kRowGross:
      return &s.grossRemuneration;
    case TFBaseSums::kRowReducedMinInsurable:
      return &s.reducedMinInsurable;
    case TFBaseSums::kRowBenefit:
      return &s.benefit;
    case TFBaseSums::kRowMinimumWageAmount:
      return &s.minimumWageAmount;
    case TFBaseSums::kRowNet:
      return &s.netRemuneration;
    case TFBaseSums::kRowSelfInsured:
      return &s.selfInsuredIncome;
    default:
      return nullptr;
  }
}

// The counterpart of AmountOfRow for day counts. No row gets a pointer from both, so a caller may
// try one after the other.
std::uint8_t* DaysOfRow(MonthBaseSums& s, int row) {
  switch (row) {
    case TFBaseSums::kRowWorkedDays:
      return &s.workedDays;
    case TFBaseSums::kRowIncapacityDays:
      return &s.incapacityDays;
    case TFBaseSums::kRowMinimumWageDays:
      return &s.minimumWageDays;
    default:
      return nullptr;
  }
}

// A holiday base in stotinki: its two-decimal text without the point.
std::int32_t HolidayBaseCents(double base) {
  // Rounding comes first, so the limit below applies to whole stotinki. Negative amounts fall
  // under it too and give 0.
  base = RoundMoney(base);
  if (base < 0.01) return 0;
  // 1.15 becomes "1.15", then "115", then 115. Multiplying by 100 and cutting off the fraction
  // would give 114, because the product in binary is slightly below 115.
  std::string text = FormatFixed(base, 2);
  text.erase(text.find('.'), 1);
  return std::int32_t(ParseInt64(text).value_or(0));
}

}  // namespace

TFBaseSums::TFBaseSums(QWidget* owner) : FormBase(owner, "FBaseSums", " Суми от минали месеци"_cp) {
  const SystemSettings settings = GetSystemSettings();
  // Read once. The columns are counted back from this month for as long as the form lives, and a
  // save passes the same month to StoreInShownMonth.
  month_ = settings.CurrentMonth();
  year_ = settings.CurrentYear();

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(MakeControl<QLabel>(this, "LSortOrder", "Подреждане по"_cp));
  CBSortOrder = MakeControl<QComboBox>(this, "CBSortOrder");
  // The numbers attached to the items are the sort orders that FillStaffList passes on.
  AddItem(CBSortOrder, "Номер"_cp, 0);
  AddItem(CBSortOrder, "Име"_cp, 1);
  AddItem(CBSortOrder, "ЕГН"_cp, 2);
  top->addWidget(CBSortOrder);
  CBStaff = MakeControl<QComboBox>(this, "CBStaff");
  CBStaff->setMinimumWidth(320);
  top->addWidget(CBStaff, 1);
  layout->addLayout(top);

  auto* panel = MakeControl<QFrame>(this, "PEmployee");
  panel->setFrameShape(QFrame::StyledPanel);
  auto* panelLayout = new QHBoxLayout(panel);
  LName = MakeControl<QLabel>(panel, "LName");
  QFont bold = LName->font();
  bold.setBold(true);
  LName->setFont(bold);
  LName->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  panelLayout->addWidget(LName, 1);
  layout->addWidget(panel);

  SGSingleTable = MakeControl<StringGrid>(this, "SGSingleTable");
  SGSingleTable->SetColCount(kCols);
  SGSingleTable->SetRowCount(kRowCount);
  SGSingleTable->SetFixedRows(1);
  SGSingleTable->SetFixedCols(1);
  SGSingleTable->Editing = true;
  SGSingleTable->setMinimumSize(760, 360);
  SGSingleTable->OnSetEditText = [this](int col, int row, const std::string& text) {
    SGSingleTableSetEditText(col, row, text);
  };
  SGSingleTable->OnSelectCell = [this](int col, int row, bool& canSelect) {
    SGSingleTableSelectCell(col, row, canSelect);
  };
  layout->addWidget(SGSingleTable, 1);

  auto* buttons = new QHBoxLayout;
  auto* repeat = MakeControl<QPushButton>(this, "BtnRepeat", "Попълване"_cp);
  auto* print = MakeControl<QPushButton>(this, "BtnPrint", "Отпечатване"_cp);
  auto* save = MakeControl<QPushButton>(this, "BtnSave", "Запис"_cp);
  auto* exit = MakeControl<QPushButton>(this, "BtnExit", "Изход"_cp);
  buttons->addWidget(repeat);
  buttons->addStretch();
  buttons->addWidget(print);
  buttons->addWidget(save);
  buttons->addWidget(exit);
  layout->addLayout(buttons);

  connect(repeat, &QPushButton::clicked, this, &TFBaseSums::BtnRepeatClick);
  connect(print, &QPushButton::clicked, this, &TFBaseSums::BtnPrintClick);
  connect(save, &QPushButton::clicked, this, &TFBaseSums::BtnSaveClick);
  connect(exit, &QPushButton::clicked, this, &QDialog::reject);

  // FormCreate: the staff list in number order, the titles.
  CBSortOrder->setCurrentIndex(0);
  // Filled while no handler is connected and employee_ is still 0, so opening the form loads
  // nobody.
  FillStaffList();
  for (int row = 0; row < kRowCount; ++row) SGSingleTable->SetCell(0, row, kRowTitles[row]);
  for (int col = 1; col < kCols; ++col) {
    int month = 0, year = 0;
    ColumnMonth(col, month, year);
    // The fixed "MM.YYYY" layout is read back by position in UpdateMinimumWageAmount, so the two
    // must change together.
    SGSingleTable->SetCell(col, 0, StrPrintf("%02d.%d", month, year));
  }
  AutoSizeGridColumns(*SGSingleTable);
  CBSortOrder->setFocus();
  // Connected last, so that setting the initial order above does not run the handlers.
  connect(CBSortOrder, &QComboBox::currentIndexChanged, this, &TFBaseSums::CBSortOrderChange);
  connect(CBStaff, &QComboBox::currentIndexChanged, this, &TFBaseSums::CBStaffChange);
}

// Steps back `col` times from the form's month. With April 2025, column 1 is 03.2025 and column 28
// is 12.2022; column 0 would be April itself.
void TFBaseSums::ColumnMonth(int col, int& month, int& year) const {
  month = month_;
  year = year_;
  for (int i = 0; i < col; ++i) PrevMonth(month, year);
}

void TFBaseSums::FillStaffList() {
  // Refilling moves the current index. Without the block CBStaffChange would run and load an
  // employee over what the user has typed.
  const QSignalBlocker block(CBStaff);
  const QFontMetrics metrics(CBStaff->font());
  FillSelectedEmployeeCombo(int(ComboSelectedObject(CBSortOrder)), CBStaff, &metrics);
  // The list keeps its items sorted by text.
  CBStaff->model()->sort(0);
  // Sorting gives the employee a new position, so he is looked up by his id again.
  CBStaff->setCurrentIndex(FindItemObject(CBStaff, employee_));
}

void TFBaseSums::CBSortOrderChange() {
  FillStaffList();
}

void TFBaseSums::CBStaffChange() {
  const std::int64_t id = ComboSelectedObject(CBStaff);
  // With no employee selected the grid keeps the one it shows.
  if (id > 0) LoadEmployeeBaseSums(std::uint32_t(id));
}

void TFBaseSums::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  FormShow();
}

// Only points the list at the loaded employee. Signals are blocked, so showing the form again does
// not reload him and typed cells stay.
void TFBaseSums::FormShow() {
  const QSignalBlocker block(CBStaff);
  CBStaff->setCurrentIndex(FindItemObject(CBStaff, employee_));
}

void TFBaseSums::LoadEmployeeBaseSums(std::uint32_t employee) {
  employee_ = employee;
  SetControlText(LName, FormatPersonName(0, employee, nullptr, 0));
  StringGrid& grid = *SGSingleTable;
  grid.HideEditor();
  // Blanking comes first because a holiday base below 0.01 is not written further down; the
  // previous employee's base would otherwise stay in its cell.
  for (int row = 1; row < kRowCount; ++row)
    for (int col = 1; col < kCols; ++col) grid.SetCell(col, row, "");
  for (int col = 1; col < kCols; ++col) {
    int month = 0, year = 0;
    ColumnMonth(col, month, year);
    MonthBaseSums sums;
    // A month without sums shows empty cells (the sums come back zeroed).
    static_cast<void>(GetBaseSums(employee, month, year, sums));
    for (int row = 1; row < kRowCount; ++row) {
      if (float* amount = AmountOfRow(sums, row)) grid.SetCell(col, row, AmountText(*amount));
      if (std::uint8_t* days = DaysOfRow(sums, row)) grid.SetCell(col, row, DayText(*days));
    }
    const double base = RoundMoney(sums.holidayBase);
    if (std::fabs(base) >= 0.01)
      grid.SetCell(col, kRowHolidayBase, FormatNumberByType(ValueType::CURRENCY, base));
  }
  RecordBuffer record{};
  // Cleared before the read, so an employee without a record leaves nothing kept. BtnSaveClick
  // takes that as the sign to start a new record.
  shownRecord_.Clear();
  if (TableReadRecord(kTableBaseSums, employee, record))
    shownRecord_.Keep(employee, ShownRecord::Of(record));
  // Done after the grid is full, so later differences from these texts are the user's.
  shownCells_.Clear();
  KeepShownCells();
  const QSignalBlocker block(CBStaff);
  CBStaff->setCurrentIndex(FindItemObject(CBStaff, employee_));
}

void TFBaseSums::KeepShownCells(int to) {
  for (int col = 1; col < kCols; ++col)
    for (int row = 1; row < to; ++row) shownCells_.Keep({col, row}, SGSingleTable->Cell(col, row));
}

// The cursor moves to the refused cell once the message is closed. A save returns straight after
// this, so one wrong cell is reported at a time.
void TFBaseSums::InvalidData(int col, int row) {
  SGSingleTable->HideEditor();
  ShowMessageLines(this, MB_OK, nullptr, "Невалидни данни!"_cp);
  SGSingleTable->SetCol(col);
  SGSingleTable->SetRow(row);
  SGSingleTable->setFocus();
}

void TFBaseSums::UpdateMinimumWageAmount(int col) {
  StringGrid& grid = *SGSingleTable;
  const std::string& title = grid.Cell(col, 0);
  // "03.2025" gives 3 from the first two characters and 2025 from the four after the point.
  const auto month = ParseInt64(std::string_view(title).substr(0, 2));
  const auto year = ParseInt64(std::string_view(title).substr(3, 4));
  const std::optional<std::uint8_t> days = DayCount(grid.Cell(col, kRowMinimumWageDays));
  // A title that cannot be read counts as 0 working days, so the code after the check below may
  // dereference month and year.
  const int working = month && year ? WorkingDaysInMonth(int(*month), int(*year)) : 0;
  // A month without working days has no amount per day.
  if (!days || working <= 0) {
    grid.SetCell(col, kRowMinimumWageAmount, "");
    return;
  }
  // With a monthly wage of 1000.00 and 20 working days, 10 days give 10 * 1000 / 20 = 500.00.
  const double amount = *days * GetMinimumWage(int(*month), int(*year)) / working;
  grid.SetCell(col, kRowMinimumWageAmount, FormatFixed(amount, 2));
}

// Reacts to the minimum-wage days alone. UpdateMinimumWageAmount takes the days from the cell and
// not from `text`, so the grid must hold the new text by the time it calls this.
void TFBaseSums::SGSingleTableSetEditText(int col, int row, const std::string& text) {
  if (row != kRowMinimumWageDays || col < 1) return;
  // Handled apart because DayCount reads empty text as 0, which would put "0.00" in the amount
  // instead of a blank.
  if (text.empty()) {
    SGSingleTable->SetCell(col, kRowMinimumWageAmount, "");
  } else if (!DayCount(text)) {
    SGSingleTable->HideEditor();
    ShowMessageLines(this, MB_OK, nullptr, "Невалидни данни!"_cp);
    SGSingleTable->SetCell(col, kRowMinimumWageDays, "");
    SGSingleTable->SetCell(col, kRowMinimumWageAmount, "");
  } else {
    UpdateMinimumWageAmount(col);
  }
  SGSingleTable->viewport()->update();
}

void TFBaseSums::SGSingleTableSelectCell(int col, int row, bool& canSelect) {
  if (row != kRowMinimumWageAmount) return;
  // The amount at the minimum wage follows from its days.
  canSelect = false;
  SGSingleTable->SetCol(col);
  SGSingleTable->SetRow(kRowMinimumWageAmount + 1);
}

void TFBaseSums::BtnRepeatClick() {
  StringGrid& grid = *SGSingleTable;
  grid.HideEditor();
  // Columns run from left to right, so a copied value feeds the next empty cell. With values in
  // columns 1 and 5, columns 2 to 4 take the first and 6 to 28 the second. Nothing is stored yet;
  // the filled cells count as changes at the next save.
  for (int row = 1; row < kRowCount; ++row)
    for (int col = 2; col < kCols; ++col)
      if (grid.Cell(col, row).empty()) grid.SetCell(col, row, grid.Cell(col - 1, row));
  grid.viewport()->update();
}

void TFBaseSums::BtnPrintClick() {
  SGSingleTable->HideEditor();
  // One type per grid column: Text for the titles, then Number for each of the 28 months. It has
  // to be set before the job is written.
  std::string types = "Types:\r\nText";
  for (int col = 1; col < kCols; ++col) types += "\tNumber";
  PrintJobExtraText() = types + "\r\n";
  const std::filesystem::path job = GetProgramFolder() / "Report.stf";
  if (!WriteGridPrintJob(job, ControlText(LName), "", *SGSingleTable, CurrentPrinterSettings(),
                         true)) {
    const int error = LastFileError();
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Файлът не може да бъде записан:"_cp,
                     PathToCp1251(job), error != 0 ? MessageText(FileErrorText(error)) : nullptr);
    return;
  }
  // The print program reports for itself; a missing one leaves the job ready.
  static_cast<void>(StartPrintProgram(job));
}

void TFBaseSums::BtnSaveClick() {
  StringGrid& grid = *SGSingleTable;
  grid.HideEditor();
  if (employee_ == 0) return;
  RecordBuffer shown{};
  // False means the employee had no record when he was loaded. The months then start from empty
  // sums and a new record is made below.
  const bool wasRead = shownRecord_.CopyRecord(employee_, shown);
  // Every month is checked before anything is written.  A month's sums are
  // those of the record as read, each cell the user changed put over them:
  // a value only shown (rounded to two decimals, a base from the holiday
  // bases' file) is no change.
  std::array<MonthBaseSums, kCols> months{};
  // The months whose cells the user changed, and whose holiday base.
  std::array<bool, kCols> edited{}, baseEdited{};
  for (int col = 1; col < kCols; ++col) {
    MonthBaseSums& sums = months[std::size_t(col)];
    int month = 0, year = 0;
    ColumnMonth(col, month, year);
    if (wasRead) static_cast<void>(GetMonthBaseSums(month, year, sums, shown));
    for (int row = 1; row < kRowCount; ++row) {
      const std::string& cell = grid.Cell(col, row);
      const bool changed = shownCells_.Changed({col, row}, cell);
      if (float* amount = AmountOfRow(sums, row)) {
        const std::optional<float> value = Amount(cell);
        // Unchanged cells are checked as well, but only a changed one goes into the sums. A stored
        // 100.004 shown as "100.00" therefore keeps its full value.
        if (!value) return InvalidData(col, row);
        if (changed) *amount = *value;
      } else if (IsDayRow(row)) {
        const std::optional<std::uint8_t> days = DayCount(cell);
        if (!days) return InvalidData(col, row);
        if (changed) *DaysOfRow(sums, row) = *days;
      }
    }
    std::string base = grid.Cell(col, kRowHolidayBase);
    TrimSpaces(base);
    // The trimmed text goes back into the grid before the comparisons below, so spaces added
    // around a base do not count as a change.
    if (base != grid.Cell(col, kRowHolidayBase)) grid.SetCell(col, kRowHolidayBase, base);
    std::string checked = base;
    if (base.size() > kLongestHolidayBase || !ValidateByType(checked, ValueType::CURRENCY)) {
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Невалидни данни"_cp);
      grid.SetCol(col);
      grid.SetRow(kRowHolidayBase);
      grid.setFocus();
      return;
    }
    // The holiday base row is included, because the record holds that base too. baseEdited tells
    // separately whether the holiday bases' own file needs it, so a changed base is written to
    // both.
    for (int row = 1; row < kRowCount; ++row)
      if (shownCells_.Changed({col, row}, grid.Cell(col, row))) edited[std::size_t(col)] = true;
    baseEdited[std::size_t(col)] = shownCells_.Changed({col, kRowHolidayBase}, base);
    if (baseEdited[std::size_t(col)])
      sums.holidayBase = base.empty() ? 0.0f : float(RoundMoney(ParseDouble(checked).value_or(0)));
  }

  RecordBuffer record = shown;
  if (!wasRead) {
    TableNewRecordHeader(kTableBaseSums, record);
    SetRecordId(employee_, record);
  }
  // Copied after the header and id are set. A new record without edits therefore equals it, and no
  // empty record is written.
  const RecordBuffer read = record;
  for (int col = 1; col < kCols; ++col) {
    // A month the user left alone is not put into the record again, so its values stay as they
    // were read.
    if (!edited[std::size_t(col)]) continue;
    int month = 0, year = 0;
    ColumnMonth(col, month, year);
    PutBaseSums(month, year, &months[std::size_t(col)], record, kRecordBufferSize);
  }
  // The columns are the months before the one the form opened on: stored
  // only while that month is still the current one, and then each value the
  // user changed goes over the month as the file holds it (the table's
  // layout of the record); the main window reports a failure, and a value
  // another program changed too refuses the save.
  (void)StoreInShownMonth(this, month_, year_, [&] {
    // Without changes to the record the write is skipped, yet the bases and the recalculation
    // still follow. A failed write returns before anything is kept as shown, so the edits still
    // count as changes next time.
    if (record != read && !TableWriteRecord(kTableBaseSums, StoreBase(wasRead, read), record))
      return false;
    shownRecord_.Keep(employee_, ShownRecord::Of(record));
    KeepShownCells(kRowHolidayBase);
    // A base is shown as stored once it is: those not stored count as changed
    // still, and the next save stores them.
    for (int col = 1; col < kCols; ++col) {
      if (baseEdited[std::size_t(col)]) {
        int month = 0, year = 0;
        ColumnMonth(col, month, year);
        std::vector<HolidayBaseKey> damaged;
        if (!SaveHolidayBase(employee_, month, year,
                             HolidayBaseCents(months[std::size_t(col)].holidayBase), &damaged)) {
          // A filled `damaged` list means the file's contents were the trouble, and the message
          // then names them instead of a failed write.
          ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr,
                           damaged.empty() ? std::string("Файлът не може да бъде записан:"_cp)
                                           : HolidayBasesDamagedText(damaged),
                           PathToCp1251(GetStaffHolidayBasesPath()));
          // Leaves before the Keep below. If column 3 fails, columns 1 and 2 are kept as stored,
          // while 3 to 28 are compared with their older texts at the next save.
          break;
        }
      }
      shownCells_.Keep({col, kRowHolidayBase}, grid.Cell(col, kRowHolidayBase));
    }
    // Runs even when a holiday base could not be stored, since the record itself has been dealt
    // with by then.
    RecalcEmployeeMonth(employee_, month_, year_, true);
    return true;
  });
}
