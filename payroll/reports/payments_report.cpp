/*
 * Sums chosen payslip items per employee over a span of months into a grid that can be sorted,
 * printed and exported. The chosen items, divisions and employer share one static working set with
 * the sums of the employee at hand: BeginPaymentsReport sizes it, the caller fills in the codes,
 * and ShowPaymentsReport runs the form and clears it. A refill builds the titles, sums and adds
 * one staff record after another, drops empty columns, sorts and appends the totals. Item codes
 * kept as objects of the title cells tie sums to columns, and record ids in the number column tie
 * rows to employees.
 */
#include "payroll/reports/payments_report.h"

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

#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/working_days.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/records/codec.h"
#include "shared/records/payments_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/settings/printer_settings.h"
#include "shared/text/line_text.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/export_table.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/wait_window.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

// The items whose days or counts have a column besides the kind's absences.
constexpr std::array<std::uint32_t, 4> kCountedItems = {10000, 10110, 10305, 10310};
// The lecturer's hours: counted in "Брой", and always added for a second
// record.
constexpr std::uint32_t kLecturerHoursCode = 10110;

// An empty span counts as not deleted, which also guards the read of its first byte.
bool IsDeletedRecord(ConstRecordSpan record) {
  return !record.empty() && (record[0] & kRecordDeleted) != 0;
}

// The month indexes the names directly, so it has to be checked first; the form passes months that
// SplitPaymentsMonth accepted.
std::string PaymentsMonthText(int month, int year) {
  return std::string(MonthNames[std::size_t(month)]) + StrPrintf(" %d ", year) +
         std::string("г."_cp);
}

// The low 16 bits hold the month, the bits above them the year: 2023 * 65536 + 7 gives 7 and 2023.
// The outputs are set even when the result is false.
bool SplitPaymentsMonth(std::int64_t object, int& month, int& year) {
  month = int(object & 0xFFFF);
  year = int(object >> 16);
  return IsValidDate(1, month, year);
}

// The item (its code) a column of the title row belongs to; 0 for none.
std::int64_t ItemOfColumn(const StringGrid& grid, int col) {
  // An index past the last column gives 0, so callers may ask about col + 1 without a check of
  // their own.
  return col >= kPrFirstItem && col < grid.ColCount() ? grid.Object(col, 0) : 0;
}

// A quantity column follows the amount column of its item.
bool IsQuantityColumn(const StringGrid& grid, int col) {
  // The test for a nonzero code is needed because neighbouring columns without an item share the
  // object 0.
  return col > kPrFirstItem && ItemOfColumn(grid, col) != 0 &&
         ItemOfColumn(grid, col) == ItemOfColumn(grid, col - 1);
}

// Cells of blanks count as empty, and the title rows are not looked at.
bool ColumnHasData(const StringGrid& grid, int col) {
  for (int row = grid.FixedRows(); row < grid.RowCount(); ++row) {
    std::string text = grid.Cell(col, row);
    if (TrimSpaces(text) > 0) return true;
  }
  return false;
}

// The cell's text is itself the running sum: it is read back, added to and written again in the
// type's format. A main and a second record meet in one cell this way.
void AddToCell(StringGrid& grid, int col, int row, double value, ValueType type) {
  grid.SetCell(col, row, FormatNumberByType(type, TextToNumber(grid.Cell(col, row)) + value));
}

// The numbers of a date mean something only when its flag is true.
struct EmploymentDates {
  bool hired = false, left = false;
  int hireDay = 0, hireMonth = 0, hireYear = 0;
  int leaveDay = 0, leaveMonth = 0, leaveYear = 0;
};

// The hire and leave dates of the Staff record; a missing or invalid date
// counts as absent.
EmploymentDates ReadHireAndLeaveDates(std::uint32_t id) {
  EmploymentDates dates;
  RecordBuffer staff{};
  // Without the record both flags stay false, so the dates allow no comparison.
  if (!TableReadRecord(kTableStaff, id, staff)) return dates;
  dates.hired =
      ReadDateField(staff, kStaffFieldHireDate, dates.hireDay, dates.hireMonth, dates.hireYear);
  dates.left =
      ReadDateField(staff, kStaffFieldLeaveDate, dates.leaveDay, dates.leaveMonth, dates.leaveYear);
  return dates;
}

// Adds the working sums onto the row: amounts into the item's column, days
// or counts into its quantity column (for a second record only when
// MayAddLinkedQuantity allows it).
void AddItemCells(StringGrid& grid, int row, std::uint32_t mainId, std::uint32_t secondId) {
  const PaymentsReportSelection& set = PaymentsReportWorkingSet();
  // Codes end at the first 0 even when itemCount is larger, so unused places at the end of the
  // choice do no harm.
  for (int item = 0; item < set.itemCount && set.codes[std::size_t(item)] != 0; ++item) {
    const std::uint16_t code = set.codes[std::size_t(item)];
    int col = kPrFirstItem;
    while (col < grid.ColCount() && grid.Object(col, 0) != code) ++col;
    // Items without a title column are skipped.
    if (col >= grid.ColCount()) continue;
    const double amount = set.amounts[std::size_t(item)];
    const double quantity = set.quantities[std::size_t(item)];
    // An amount below the smallest money unit leaves the cell blank, so that RemoveEmptyColumns
    // can drop a column without real sums. Negative amounts pass.
    if (std::fabs(amount) >= kMinMoney) AddToCell(grid, col, row, amount, ValueType::CURRENCY);
    // mainId 0 means the row belongs to the record itself, and its quantity needs no check of
    // dates.
    if (quantity > 0 && IsQuantityColumn(grid, col + 1) &&
        (mainId == 0 || MayAddLinkedQuantity(code, mainId, secondId)))
      AddToCell(grid, col + 1, row, quantity, ValueType::TEXT);
  }
}

// The record's row (or, with a link, the row of its main record when it has
// one) with the working sums added.
void AddPaymentsRow(StringGrid& grid, std::uint32_t id, ConstRecordSpan staff, bool hasLeft,
                    std::uint32_t link) {
  const int first = grid.FixedRows();
  // Works only if the main record's row is already there, which the order of the passes in
  // FillPaymentsReport provides. If it was filtered out or had no sums, the linked record falls
  // through to a row of its own.
  if (link != 0)
    for (int row = first; row < grid.RowCount(); ++row)
      if (std::uint32_t(grid.Object(kPrNumber, row)) == link)
        return AddItemCells(grid, row, link, id);
  int row = first;
  // The grid keeps one data row even when empty; object 0 there means it is still unused, so the
  // first employee takes it instead of adding another.
  if (grid.Object(kPrNumber, first) != 0) {
    row = grid.RowCount();
    grid.SetRowCount(row + 1);
  }
  ClearGridRowCells(grid, row);
  // The id stored here is what a linked record's search compares with.
  grid.SetObject(kPrNumber, row, id);
  grid.SetCell(kPrNumber, row, std::to_string(row - first + 1));
  grid.SetCell(kPrEmployeeNumber, row, GetFieldText(staff, kStaffFieldNumber));
  std::string name = GetFieldText(staff, kStaffFieldFirstName) + " " +
                     GetFieldText(staff, kStaffFieldMiddleName) + " " +
                     GetFieldText(staff, kStaffFieldLastName);
  if (hasLeft) name += " (нап.)"_cp;
  grid.SetCell(kPrName, row, name);
  AddItemCells(grid, row, 0, 0);
}

// Decides whether an employee gets a row at all. Amounts count in either direction, quantities
// only when positive.
bool HasWorkingSums() {
  const PaymentsReportSelection& set = PaymentsReportWorkingSet();
  for (int item = 0; item < set.itemCount; ++item)
    if (std::fabs(set.amounts[std::size_t(item)]) >= kMinMoney ||
        set.quantities[std::size_t(item)] > 0)
      return true;
  return false;
}

// Columns from 3 on without data go; an amount column whose quantity column
// has data stays with it.
void RemoveEmptyColumns(StringGrid& grid) {
  // Goes from right to left so that a deletion does not shift columns still to be visited.
  for (int col = grid.ColCount() - 1; col >= kPrFirstItem; --col) {
    if (ColumnHasData(grid, col)) continue;
    // The quantity column to the right has been judged by now. If it was deleted, the next column
    // belongs to another item or none, and the empty amount column goes too; if it stayed, the
    // amount column stays so that the pair remains whole.
    if (!IsQuantityColumn(grid, col) && IsQuantityColumn(grid, col + 1)) continue;
    DeleteGridColumn(grid, col);
  }
}

// Sums are gathered before the row is added, so it cannot count itself. Runs after the sort in
// FillPaymentsReport, which leaves the totals at the bottom.
void AppendTotalRow(StringGrid& grid) {
  std::vector<double> totals(std::size_t(grid.ColCount()), 0.0);
  for (int col = kPrFirstItem; col < grid.ColCount(); ++col)
    for (int row = grid.FixedRows(); row < grid.RowCount(); ++row)
      if (!grid.Cell(col, row).empty()) totals[std::size_t(col)] += ShownAmount(grid, col, row);
  const int row = grid.RowCount();
  grid.SetRowCount(row + 1);
  ClearGridRowCells(grid, row);
  for (int col = kPrFirstItem; col < grid.ColCount(); ++col) {
    const double total = totals[std::size_t(col)];
    // A total that cancels out is left blank rather than shown as zero.
    if (std::fabs(total) < kMinMoney) continue;
    grid.SetCell(col, row,
                 FormatNumberByType(
                     IsQuantityColumn(grid, col) ? ValueType::TEXT : ValueType::CURRENCY, total));
  }
}

std::string PrintedCell(const StringGrid& grid, int col, int row, bool title) {
  std::string text = grid.Cell(col, row);
  // The '|' marks are line breaks for the screen; in the print job the title goes on one line.
  if (title) std::replace(text.begin(), text.end(), '|', ' ');
  return TabFieldText(text);
}

}  // namespace

// ---- the working set --------------------------------------------------------------------

PaymentsReportSelection& PaymentsReportWorkingSet() {
  // One set for the whole program, so one report at a time. References to it stay valid after
  // EndPaymentsReport, but its vectors are then empty.
  static PaymentsReportSelection set;
  return set;
}

// Clears the former set before checking, so a refused call leaves nothing behind and
// ShowPaymentsReport would return at once. The caller fills codes and divisions after this call,
// as they start out as zeros.
bool BeginPaymentsReport(int itemCount, int divisionCount) {
  EndPaymentsReport();
  if (itemCount < 0 || divisionCount < 0) return false;
  PaymentsReportSelection& set = PaymentsReportWorkingSet();
  set.itemCount = itemCount;
  set.divisionCount = divisionCount;
  // One place more than asked for, so a full list of codes still ends in 0.
  set.codes.assign(std::size_t(itemCount) + 1, 0);
  set.divisions.assign(std::size_t(divisionCount) + 1, 0);
  set.amounts.assign(std::size_t(itemCount) + 1, 0.0);
  set.quantities.assign(std::size_t(itemCount) + 1, 0.0);
  return true;
}

void EndPaymentsReport() {
  PaymentsReportWorkingSet() = {};
}

void ShowPaymentsReport(QWidget* owner, std::int32_t employer) {
  if (PaymentsReportWorkingSet().itemCount == 0) return;
  // Set here because BeginPaymentsReport resets it; 0 stands for all employers.
  PaymentsReportWorkingSet().employer = employer;
  {
    // The inner block destroys the form before the set is cleared, since the form's refills read
    // the set.
    TFPaymentsReport form(owner);
    form.ShowModal();
  }
  EndPaymentsReport();
}

// ---- the items --------------------------------------------------------------------------

bool HasQuantityColumn(std::uint32_t code) {
  // A code without a known payment kind gets no quantity column, even if it is among the counted
  // items.
  if (code == 0 || PaymentKindIndex(code) < 0) return false;
  const std::optional<PaymentKind> kind = GetPaymentKind(code);
  return (kind && kind->kind == kKindAbsence) ||
         std::ranges::find(kCountedItems, code) != kCountedItems.end();
}

// The narrowest width at which no word has to be split. Neighbouring spaces make empty words,
// which are passed over; an empty title gives 0.
int WidestWordWidth(std::string_view title, const TitleWidth& measure) {
  int widest = 0;
  std::size_t pos = 0;
  while (pos < title.size()) {
    const std::size_t end = std::min(title.find(' ', pos), title.size());
    if (end > pos) widest = std::max(widest, measure(title.substr(pos, end - pos)));
    pos = end + 1;
  }
  return widest;
}

// Replaces at most two spaces with '|', giving up to three lines. A line takes its first word
// alone if that fills the width, otherwise its first two. With one unit per character and a width
// of 5, "aa bb cc dd" becomes "aa bb|cc dd": the first break follows the second word, and the
// remaining 5 units fit.
std::string WrapTitleToWidth(std::string title, int width, const TitleWidth& measure) {
  CollapseSpaces(title);
  if (measure(title) <= width) return title;
  // Raised to the widest word, so a long word widens the target for the whole title.
  width = std::max(width, WidestWordWidth(title, measure));
  if (title.find(' ') == std::string::npos) return title;
  std::size_t pos = 0;
  for (int breaks = 0; breaks < 2;) {
    while (pos < title.size() && title[pos] == ' ') ++pos;
    const std::size_t firstEnd = title.find(' ', pos);
    if (firstEnd == std::string::npos) break;  // the line starts with the last word
    // No word is wider than the raised width, so this holds for a word of exactly that width.
    if (measure(std::string_view(title).substr(pos, firstEnd - pos)) >= width) {
      title[firstEnd] = '|';
      pos = firstEnd + 1;
      ++breaks;
      continue;
    }
    const std::size_t secondEnd = title.find(' ', firstEnd + 1);
    if (secondEnd == std::string::npos) {
      // Two words are left: they share the line if they fit together, otherwise the last one moves
      // to a new line.
      if (measure(std::string_view(title).substr(pos)) > width) title[firstEnd] = '|';
      break;
    }
    title[secondEnd] = '|';
    pos = secondEnd + 1;
    ++breaks;
  }
  return title;
}

bool MayAddLinkedQuantity(std::uint32_t code, std::uint32_t mainId, std::uint32_t secondId) {
  if (code == kLecturerHoursCode) return true;
  const EmploymentDates main = ReadHireAndLeaveDates(mainId);
  const EmploymentDates second = ReadHireAndLeaveDates(secondId);
  // When both dates exist this comparison decides alone, and the opposite order is not tried.
  if (main.left && second.hired)
    return CompareDates(main.leaveDay, main.leaveMonth, main.leaveYear, second.hireDay,
                        second.hireMonth, second.hireYear) < 0;
  if (second.left && main.hired)
    return CompareDates(second.leaveDay, second.leaveMonth, second.leaveYear, main.hireDay,
                        main.hireMonth, main.hireYear) < 0;
  // Without a leave date on one side and a hire date on the other nothing shows that the
  // employments are apart, so the quantity stays out.
  return false;
}

// ---- the sums ---------------------------------------------------------------------------

void SumEmployeePeriod(std::uint32_t id, int fromMonth, int fromYear, int toMonth, int toYear,
                       bool corrected, bool euro) {
  PaymentsReportSelection& set = PaymentsReportWorkingSet();
  // The set holds the sums of one employee at a time, so they must be used before the next call.
  std::ranges::fill(set.amounts, 0.0);
  std::ranges::fill(set.quantities, 0.0);
  const int currentMonth = GetEngineMonth(), currentYear = GetEngineYear();
  for (int month = fromMonth, year = fromYear;
       CompareDates(1, month, year, 1, toMonth, toYear) <= 0; NextMonth(month, year)) {
    PayrollRecord payslip;
    RecordBuffer record{};
    // The engine's current month is read from the live tables, any other month from the archives.
    if (month == currentMonth && year == currentYear) {
      // A record deleted in the current month adds nothing for that month, but its archived months
      // still count. The buffer serves first for the staff record and then for the payslip.
      if (!TableReadRecord(kTableStaff, id, record) || IsDeletedRecord(record) ||
          !TableReadRecord(kTablePayslips, id, record))
        continue;
      UnpackPayroll(payslip, record);
    } else {
      // The archived staff record is read to know that it exists; its deleted flag is not looked
      // at. The corrected payslip is tried on request and gives way to the archived one when there
      // is none.
      if (!ReadArchivedRecord(kTableStaff, id, month, year, record)) continue;
      if (!(corrected && ReadCorrectedPayroll(id, month, year, payslip)) &&
          !ReadArchivedPayroll(id, month, year, payslip))
        continue;
    }
    // Converted month by month before adding, so a period that spans the change of currency still
    // gives sums in one currency.
    if (euro && !IsEuroPeriod(month, year))
      ConvertPayslipCurrency(payslip, true);
    else if (!euro && IsEuroPeriod(month, year))
      ConvertPayslipCurrency(payslip, false);
    for (int item = 0; item < set.itemCount && set.codes[std::size_t(item)] != 0; ++item) {
      const std::uint16_t code = set.codes[std::size_t(item)];
      // An item listed several times in a payslip is added each time.
      for (int i = 0; i < std::min<int>(payslip.accrualCount, kMaxPayslipItems); ++i)
        if (payslip.accrualCodes[std::size_t(i)] == code) {
          set.amounts[std::size_t(item)] += payslip.accrualAmounts[std::size_t(i)];
          set.quantities[std::size_t(item)] += payslip.accrualQuantities[std::size_t(i)];
        }
      // Deductions bring amounts alone, so a deduction's quantity column gets nothing from here.
      for (int i = 0; i < std::min<int>(payslip.deductionCount, kMaxPayslipItems); ++i)
        if (payslip.deductionCodes[std::size_t(i)] == code)
          set.amounts[std::size_t(item)] += payslip.deductionAmounts[std::size_t(i)];
    }
  }
}

// ---- the grid ---------------------------------------------------------------------------

void BuildPaymentsTitles(StringGrid& grid, const TitleWidth& measure) {
  const PaymentsReportSelection& set = PaymentsReportWorkingSet();
  std::vector<std::pair<std::string, std::int64_t>> titles = {
      {"", 0}, {"Номер"_cp, 0}, {"Име"_cp, 0}};
  // The width of a sample amount is the target, so titles wrap to about the width of the figures
  // below them.
  const int width = measure("_99999.99_");
  for (int item = 0; item < set.itemCount && set.codes[std::size_t(item)] != 0; ++item) {
    const std::uint16_t code = set.codes[std::size_t(item)];
    std::array<char, 256> name{};
    TableGetFieldString(kTablePaymentKinds, code, kKindFieldShortName, name);
    // The item's amount and quantity columns get the same code side by side; IsQuantityColumn
    // recognises the pair by that.
    titles.emplace_back(WrapTitleToWidth(name.data(), width, measure), code);
    if (HasQuantityColumn(code))
      titles.emplace_back(
          code == kLecturerHoursCode ? std::string("Брой"_cp) : std::string("Дни"_cp), code);
  }
  titles.emplace_back("Сума"_cp, 0);
  grid.SetColCount(int(titles.size()));
  for (int col = 0; col < int(titles.size()); ++col) {
    grid.SetCell(col, 0, titles[std::size_t(col)].first);
    grid.SetObject(col, 0, titles[std::size_t(col)].second);
  }
}

void FillPaymentsReport(StringGrid& grid, int fromMonth, int fromYear, int toMonth, int toYear,
                        bool corrected, bool unite, bool euro, const TitleWidth& measure) {
  const int first = grid.FixedRows();
  // Back to a single cleared data row, which AddPaymentsRow takes as unused because its number
  // cell holds no id.
  grid.SetRowCount(first + 1);
  ClearGridRowCells(grid, first);
  BuildPaymentsTitles(grid, measure);
  // A period that ends before it starts leaves the titles and one blank row.
  if (CompareDates(1, fromMonth, fromYear, 1, toMonth, toYear) > 0) return;
  const PaymentsReportSelection& set = PaymentsReportWorkingSet();
  RecordBuffer staff{};
  // When records are united, the first pass adds the main records and the second the linked ones,
  // so the rows to add to exist by then. Otherwise one pass gives every record a row of its own.
  for (int pass = 0; pass < (unite ? 2 : 1); ++pass) {
    for (int n = 0; n < TableRecordCount(kTableStaff); ++n) {
      const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
      if (!TableReadRecord(kTableStaff, id, staff)) continue;
      std::uint32_t link = 0;
      if (unite && GetFieldText(staff, kStaffFieldContractKind) == "2") {
        if (pass == 0) continue;
        // A second record whose link is 0 is still handled in this pass, but gets its own row.
        link = std::uint32_t(GetFieldInt(staff, kStaffFieldLinkedRecord, 4));
      } else if (pass == 1) {
        continue;
      }
      if (set.employer != 0 && GetFieldInt(staff, kStaffFieldEmployer, 4) != set.employer) continue;
      // The vector has a spare zero at its end, so the search stops at divisionCount; searching to
      // the end would let division 0 match. No chosen divisions means no filter.
      if (set.divisionCount > 0 &&
          std::find(set.divisions.begin(), set.divisions.begin() + set.divisionCount,
                    GetFieldInt(staff, kStaffFieldDivision, 4)) ==
              set.divisions.begin() + set.divisionCount)
        continue;
      // Overwrites the sums of the previous employee, which are already in the grid.
      SumEmployeePeriod(id, fromMonth, fromYear, toMonth, toYear, corrected, euro);
      if (!HasWorkingSums()) continue;
      bool hasLeft = false;
      // A deleted record with sums is shown only if it has a valid leave date, and is then marked
      // as having left.
      if (IsDeletedRecord(staff)) {
        std::string leave = GetFieldText(staff, kStaffFieldLeaveDate);
        if (leave.empty() || !ValidateByType(leave, ValueType::DATE)) continue;
        hasLeft = true;
      }
      AddPaymentsRow(grid, id, staff, hasLeft, link);
    }
  }
  for (int col = kPrNumber; col <= kPrName; ++col) FitGridColumn(grid, col);
  // Before the totals are added, so that columns are judged by the employees' rows alone.
  RemoveEmptyColumns(grid);
  int firstRow = 0, lastRow = 0;
  // Sorted by name; without employee rows there is nothing to sort.
  if (EmployeeRowRange(grid, firstRow, lastRow))
    QuickSortGridRows(firstRow, lastRow, grid, kPrName, false, ValueType::TEXT, false);
  AppendTotalRow(grid);
  AutoSizeGridColumnsMultiLine(grid);
}

// ---- the print job ----------------------------------------------------------------------

bool WriteReportFile(const std::filesystem::path& path, std::string_view header,
                     std::string_view footer, const StringGrid& grid) {
  if (path.empty()) return false;
  QWidget* main = MainForm();
  PrintJobFile job = WritePrintJobHeader(path, main ? ToCp1251(main->windowTitle()) : std::string(),
                                         CurrentPrinterSettings());
  job.Line("Header:");
  job.Line(header);
  job.Line("Footer:");
  job.Line(footer);
  // Column 1 always, a blank for its empty text; further columns only when
  // they are shown.
  const auto line = [&grid](int row, bool title) {
    // Starts at the employee number, so the running number in column 0 is not printed.
    std::string text = PrintedCell(grid, kPrEmployeeNumber, row, title);
    if (text.empty()) text = " ";
    for (int col = kPrEmployeeNumber + 1; col < grid.ColCount(); ++col)
      if (grid.ColWidth(col) > 0) text += '\t' + PrintedCell(grid, col, row, title);
    return text;
  };
  job.Line("Titles:");
  job.Line(line(0, true));
  job.Line("Types:");
  // The leading TAB leaves the first printed column without a type. Other column counts get the
  // heading with no line below it.
  if (grid.ColCount() == 4) job.Line("\tText\tNumber");
  if (grid.ColCount() == 5) job.Line("\tText\tText\tNumber");
  // The extra text is shared and used once: it is cleared here so that the next print job does not
  // repeat it. Trimming is done on a copy, as the text itself is written with its spaces.
  std::string& extra = PrintJobExtraText();
  std::string trimmed = extra;
  if (TrimSpaces(trimmed) > 0) job.Text(extra);
  extra.clear();
  job.Line("Data:");
  for (int row = grid.FixedRows(); row < grid.RowCount(); ++row) job.Line(line(row, false));
  return job.Close();
}

// ---- the form ---------------------------------------------------------------------------

TFPaymentsReport::TFPaymentsReport(QWidget* owner)
    : FormBase(owner, "FPaymentsReport", " Суми по дадени пера"_cp) {
  auto* top = MakeControl<QWidget>(this, "TopPanel");
  auto* LblFrom = MakeControl<QLabel>(top, "LblFrom", "От месец"_cp);
  auto* LblTo = MakeControl<QLabel>(top, "LblTo", "До месец"_cp);
  CmbFrom = MakeControl<QComboBox>(top, "CmbFrom");
  CmbTo = MakeControl<QComboBox>(top, "CmbTo");
  ChkCorrections = MakeControl<QCheckBox>(top, "ChkCorrections", " Коригирани фишове"_cp);
  ChkUniteRecords = MakeControl<QCheckBox>(top, "ChkUniteRecords", " Обединяване на записи"_cp);
  // Set before the signals are connected, so it starts no refill.
  ChkUniteRecords->setChecked(true);
  const ReportFormControls controls = MakeReportFormControls(top);
  ChkCurrency = controls.currency;
  CurrencyPanel = controls.currencyPanel;
  BtnPrint = controls.print;
  BtnExport = controls.exportButton;
  BtnClose = controls.close;
  // Hidden and disabled; its handler is reached through the combos and check boxes.
  BtnApply = MakeControl<QPushButton>(top, "BtnApply", "Попълване"_cp);
  BtnApply->setVisible(false);
  BtnApply->setEnabled(false);

  auto* fields = new QGridLayout(top);
  fields->setContentsMargins(8, 8, 8, 4);
  fields->addWidget(LblFrom, 0, 0);
  fields->addWidget(CmbFrom, 0, 1);
  fields->addWidget(LblTo, 1, 0);
  fields->addWidget(CmbTo, 1, 1);
  fields->addWidget(ChkCorrections, 0, 2);
  fields->addWidget(ChkUniteRecords, 1, 2);
  auto* currency = new QHBoxLayout;
  currency->addWidget(ChkCurrency);
  currency->addWidget(CurrencyPanel);
  currency->addStretch(1);
  fields->addLayout(currency, 2, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnApply);
  buttons->addWidget(BtnPrint);
  buttons->addWidget(BtnExport);
  buttons->addWidget(BtnClose);
  fields->addLayout(buttons, 0, 3, 3, 1);
  fields->setColumnStretch(1, 1);

  SGStaff = MakeControl<StringGrid>(this, "SGStaff");
  SGStaff->SetColCount(4);
  SGStaff->SetRowCount(2);
  SGStaff->SetFixedRows(1);
  SGStaff->SetFixedCols(1);
  SGStaff->SetDefaultRowHeight(19);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(top);
  layout->addWidget(SGStaff, 1);
  resize(760, 480);

  const int month = GetEngineMonth(), year = GetEngineYear();
  for (QComboBox* combo : {CmbFrom, CmbTo}) {
    combo->setMaxVisibleItems(24);
    FillArchivedMonthsCombo(combo, month, year, kPaymentsMonthFactor);
    // Both ends start at the last month listed. An empty list gives index -1, which ChosenMonths
    // refuses.
    combo->setCurrentIndex(combo->count() - 1);
  }
  SetCurrencyOfMonth(controls, month, year);  // euro in a euro month

  SGStaff->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    SGStaffDrawCell(col, row, rect, state);
  };
  ConnectReportGrid(*SGStaff, [this](int col) { SGStaffMouseDown(col); });
  // Connected after the combos and the currency are set, otherwise each of those steps would fill
  // the grid. The first fill comes from FormShow below.
  for (QComboBox* combo : {CmbFrom, CmbTo})
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { BtnApplyClick(); });
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
           BtnApply, ChkCorrections, ChkUniteRecords, ChkCurrency})
    connect(button, &QAbstractButton::clicked, this, [this] { BtnApplyClick(); });
  connect(BtnPrint, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  connect(BtnExport, &QPushButton::clicked, this, [this] { BtnExportClick(); });
  connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
  FormShow();
  // The figures shown, as the payslips are at each look.
  RefillAtLook([this] {
    RefillReportGrid(
        *SGStaff, sort_,
        [](int col) { return col <= kPrName ? ValueType::TEXT : ValueType::CURRENCY; },
        [this] { BtnApplyClick(); });
  });
}

std::filesystem::path TFPaymentsReport::JobFile() {
  return GetProgramFolder() / "Report.stf";
}

void TFPaymentsReport::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  SGStaff->setFocus();
}

TitleWidth TFPaymentsReport::Measure() {
  GridCanvas& canvas = SGStaff->Canvas();
  // The returned function refers to the grid's canvas, so it must not outlive the grid.
  return [&canvas](std::string_view text) { return canvas.TextWidth(text); };
}

void TFPaymentsReport::FormShow() {
  lineHeight_ = SGStaff->Canvas().TextHeight("TEXT");
  // Room for three lines of text, the most WrapTitleToWidth makes with its two breaks.
  SGStaff->SetRowHeight(0, 2 * lineHeight_ + SGStaff->DefaultRowHeight());
  BuildPaymentsTitles(*SGStaff, Measure());
  BtnApplyClick();
}

bool TFPaymentsReport::ChosenMonths(int& fromMonth, int& fromYear, int& toMonth,
                                    int& toYear) const {
  // The indexes are checked before the objects are read. On false some of the outputs may already
  // have changed.
  return CmbFrom->currentIndex() >= 0 && CmbTo->currentIndex() >= 0 &&
         SplitPaymentsMonth(ItemObject(CmbFrom, CmbFrom->currentIndex()), fromMonth, fromYear) &&
         SplitPaymentsMonth(ItemObject(CmbTo, CmbTo->currentIndex()), toMonth, toYear);
}

void TFPaymentsReport::BtnApplyClick() {
  // When the payslips are not ready the grid stays as it was.
  if (!AwaitPayslips(this)) return;
  int fromMonth = 0, fromYear = 0, toMonth = 0, toYear = 0;
  if (!ChosenMonths(fromMonth, fromYear, toMonth, toYear)) return;
  // The box works the other way round: unticked means euro.
  const bool euro = !ChkCurrency->isChecked();
  ShowCurrencyCaption(CurrencyPanel, euro);
  FillPaymentsReport(*SGStaff, fromMonth, fromYear, toMonth, toYear, ChkCorrections->isChecked(),
                     ChkUniteRecords->isChecked(), euro, Measure());
  // During the constructor's fill the form is not yet visible; showEvent sets the focus then.
  if (isVisible()) SGStaff->setFocus();
  // The fill has just sorted by name, so an earlier choice of title no longer describes the rows.
  sort_.Reset();
  SGStaff->viewport()->update();
}

void TFPaymentsReport::BtnPrintClick() {
  // Filled anew first, so the print shows the payslips as they are now and not as they were when
  // the form opened.
  if (!RefillFromCurrentPayslips()) return;
  int fromMonth = 0, fromYear = 0, toMonth = 0, toYear = 0;
  if (!ChosenMonths(fromMonth, fromYear, toMonth, toYear)) return;
  std::string header = PaymentsMonthText(fromMonth, fromYear);
  // A single month is named once, without a range.
  if (CompareDates(1, fromMonth, fromYear, 1, toMonth, toYear) < 0)
    header += " - " + PaymentsMonthText(toMonth, toYear);
  const std::filesystem::path job = JobFile();
  // The print program is not started on a failed write.
  if (!WriteReportFile(job, header, "", *SGStaff)) return ShowJobFileError(this, job);
  // The print program's own troubles are told when it is started.
  (void)LaunchProgram(PrintProgramPath(), job.string(), std::nullopt);
}

void TFPaymentsReport::BtnExportClick() {
  // Exports the grid as it stands, without a refill.
  ShowExportTableDialog(this, PathToCp1251(GetProgramFolder() / "Table.csv"), *SGStaff);
}

void TFPaymentsReport::SGStaffDrawCell(int col, int row, const QRect& rect, unsigned state) {
  // Titles need the drawing that knows line breaks; item cells are aligned apart from the text
  // columns, for which nothing is done here.
  if (row < SGStaff->FixedRows())
    DrawMultiLineCell(*SGStaff, col, row, rect, lineHeight_, 0);
  else if (col >= kPrFirstItem)
    AlignGridText(1, *SGStaff, col, row, rect, state);
}

void TFPaymentsReport::SGStaffMouseDown(int col) {
  // Item columns are compared as amounts: as text, 100.00 would come before 90.00. The refill in
  // the constructor uses the same rule, so both must change together.
  SortReportGridByTitle(*SGStaff, sort_, col,
                        col <= kPrName ? ValueType::TEXT : ValueType::CURRENCY);
}
