/*
 * Shortens employee names to a pixel width, lists the employees of a period in a combo and builds
 * the income statement as recapitulation rows. Staff data is taken from the live table first and
 * from the monthly archives, newest first, for whoever is no longer there. The live table and the
 * archives pass through the same AddStaffRecords, where the first record seen under an id wins.
 * The statement sets its columns and item rows before it adds payslips month by month; empty
 * items, totals and unwanted month columns are dealt with only after the last payslip.
 */
#include "payroll/reports/income_statement.h"

#include <QComboBox>
#include <QFontMetrics>

#include <algorithm>
#include <array>

#include "payroll/engine/month_archives.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/raw_file.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/form.h"
#include "shared/ui/qt_text.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

// Pixels of the combo's width kept free of text: a combo 400 wide leaves 376 for the name.
constexpr int kComboMargin = 24;
constexpr std::string_view kSecondContract = " (2 з.)"_cp;

// A name part as the lists use it: at most 31 characters.
std::string NamePart(ConstRecordSpan staff, FieldTag tag) {
  // The text is in a single-byte code page, so the cut cannot split a letter.
  std::string text = GetFieldText(staff, tag);
  if (text.size() > 31) text.resize(31);
  return text;
}

// The metrics must not be null here; FitEmployeeName returns before it gets this far without them.
bool Fits(const QFontMetrics* metrics, int width, const std::string& text) {
  return metrics->horizontalAdvance(FromCp1251(text)) <= width;
}

// 0 means that no other record is linked.
std::uint32_t LinkedRecord(ConstRecordSpan staff) {
  return static_cast<std::uint32_t>(GetFieldInt(staff, kStaffFieldLinkedRecord, 4));
}

// A month is valid when its first day is a valid date, which turns away month 0 or 13.
bool IsValidMonth(int month, int year) {
  return IsValidDate(1, month, year);
}

// The item's place in a list sorted by text, as a sorted combo keeps it:
// without regard to case.
int SortedIndex(const QComboBox* combo, const std::string& text) {
  // The scan stops at the first item that sorts after the text, so an equal text goes behind those
  // already there. It relies on the items being in order, which holds because each one is inserted
  // through this function.
  int index = 0;
  while (index < combo->count()) {
    const std::string other = ToCp1251(combo->itemText(index));
    // The longer of the two lengths is passed, so the comparison is not limited to the part that
    // both texts could fill.
    if (CompareTextNoCase(text, other, std::max(text.size(), other.size())) < 0) break;
    ++index;
  }
  return index;
}

// Step 4 of the list: the records of one staff table, read one by one.
template <typename ReadAt>
void AddStaffRecords(QComboBox* combo, const QFontMetrics* metrics, int sortMode,
                     std::uint32_t employer, bool skipLinked, int count, ReadAt readAt) {
  const int width = combo->width() - kComboMargin;
  // Room for the mark is set aside before the name is fitted, so a long name is shortened and the
  // mark stays whole.
  const int secondWidth =
      metrics ? width - metrics->horizontalAdvance(FromCp1251(kSecondContract)) : width;
  for (int n = 0; n < count; ++n) {
    RecordBuffer record{};
    if (!readAt(n, record)) continue;
    const std::uint32_t id = GetRecordId(record);
    // The check against the listed ids lets the live record win over its archived copies, and a
    // newer archive over an older one.
    if (id == 0 || RecordHasFlag(record, kRecordDeleted) || FindItemObject(combo, id) >= 0)
      continue;
    if (employer != 0 &&
        static_cast<std::uint32_t>(GetFieldInt(record, kStaffFieldEmployer, 4)) != employer)
      continue;
    const std::uint32_t linked = LinkedRecord(record);
    // The order of reading decides which of a linked pair stays: the first one read is listed and
    // the other is skipped.
    if (skipLinked && linked != 0 && FindItemObject(combo, linked) >= 0) continue;
    std::string text;
    // Of a linked pair only the higher id is marked: record 6 linked to 5 gets the mark, record 5
    // linked to 6 does not.
    if (linked != 0 && linked < id)
      text = FitEmployeeName(sortMode, record, metrics, secondWidth) + std::string(kSecondContract);
    else
      text = FitEmployeeName(sortMode, record, metrics, width);
    InsertItem(combo, SortedIndex(combo, text), text, id);
  }
}

}  // namespace

std::string FitEmployeeName(int sortMode, ConstRecordSpan staff, const QFontMetrics* metrics,
                            int width) {
  const std::string number =
      NamePart(staff, sortMode == 2 ? kStaffFieldPersonalNumber : kStaffFieldNumber);
  const std::string first = NamePart(staff, kStaffFieldFirstName);
  const std::string middle = NamePart(staff, kStaffFieldMiddleName);
  const std::string last = NamePart(staff, kStaffFieldLastName);
  const std::string prefix = sortMode == 1 || number.empty() ? std::string() : number + "  ";
  // An initial of an empty name is left out with its ". ".
  const auto initial = [](const std::string& name) {
    return name.empty() ? std::string() : name.substr(0, 1) + ". ";
  };
  // From the longest form to the shortest, so the first that fits keeps the most of the name.
  // Number 00012 of Иван Петров Стоянов goes from "00012  Иван Петров Стоянов" down to "00012
  // Стоянов".
  const std::array<std::string, 5> forms = {
      prefix + first + " " + middle + " " + last,
      prefix + first + " " + initial(middle) + last,
      prefix + first + " " + last,
      prefix + initial(first) + last,
      prefix + last,
  };
  // A combo narrower than its margin gives a width of 0 or less and so gets the whole name.
  if (!metrics || width <= 0) return forms[0];
  for (const std::string& form : forms)
    if (Fits(metrics, width, form)) return form;
  return forms.back();
}

void FillStaffComboForPeriod(QComboBox* combo, const QFontMetrics* metrics, int sortMode,
                             std::uint32_t employer, int firstMonth, int firstYear, int lastMonth,
                             int lastYear, int currentMonth, int currentYear, bool skipLinked) {
  if (!FindTable(kTableStaff)) return;
  // Remembered by id before the list is cleared, since the position of the item can change.
  const std::int64_t selected = ComboSelectedObject(combo);
  combo->clear();

  AddStaffRecords(combo, metrics, sortMode, employer, skipLinked, TableRecordCount(kTableStaff),
                  [](int n, RecordBuffer& record) {
                    return TableReadRecord(kTableStaff, TableRecordIdAt(kTableStaff, n), record);
                  });

  // The months are copies, so stepping back does not touch the caller's values. For January to May
  // 2025 with March current, the last month goes back to February, and the archives of February
  // and January are read.
  if (IsValidMonth(firstMonth, firstYear) && IsValidMonth(lastMonth, lastYear)) {
    // Only the closed months have archived staff files.
    while (CompareDates(1, lastMonth, lastYear, 1, currentMonth, currentYear) >= 0)
      PrevMonth(lastMonth, lastYear);
    for (int month = lastMonth, year = lastYear;
         CompareDates(1, month, year, 1, firstMonth, firstYear) >= 0; PrevMonth(month, year)) {
      const RawTableFile file = OpenRawTableFile(GetArchiveFilePath(kTableStaff, month, year));
      // A month without a usable archive is passed over and the search goes on to the month before
      // it.
      if (!file.valid()) continue;
      AddStaffRecords(combo, metrics, sortMode, employer, skipLinked, int(file.header.RecordsCount),
                      [&file](int n, RecordBuffer& record) {
                        // Archived records are read by position, while the live table is asked for
                        // an id at each position first.
                        return ReadRawTableRecordAt(file, std::uint32_t(n), record);
                      });
    }
  }

  const int index = selected != 0 ? FindItemObject(combo, selected) : -1;
  combo->setCurrentIndex(index);
  // With no item chosen an editable combo can still show text in its edit line, so that is cleared
  // too.
  if (index < 0 && combo->isEditable()) combo->clearEditText();
}

bool ReadStatementStaff(std::uint32_t employee, int firstMonth, int firstYear, int currentMonth,
                        int currentYear, RecordBuffer& staff) {
  staff.fill(0);
  if (TableReadRecord(kTableStaff, employee, staff)) return true;
  // Without a valid first month the walk back through the archives would have no end point.
  if (!IsValidMonth(firstMonth, firstYear)) return false;
  int month = currentMonth, year = currentYear;
  // The step back comes before the first comparison because the current month is in the live
  // table, not in an archive.
  for (PrevMonth(month, year); CompareDates(1, month, year, 1, firstMonth, firstYear) >= 0;
       PrevMonth(month, year))
    if (ReadArchivedRecord(kTableStaff, employee, month, year, staff)) return true;
  // A caller that ignores the result, as BuildIncomeStatement does, gets empty fields instead of
  // leftovers from a failed read.
  staff.fill(0);
  return false;
}

void BuildIncomeStatement(RecapTable& table, std::uint32_t employee, bool unite, int firstMonth,
                          int firstYear, int lastMonth, int lastYear, int currentMonth,
                          int currentYear, bool corrected, bool byMonth, int currency) {
  // Returns before the table is touched, so a refused period leaves the previous statement in
  // place.
  if (employee == 0 || !IsValidMonth(firstMonth, firstYear) || !IsValidMonth(lastMonth, lastYear) ||
      CompareDates(1, firstMonth, firstYear, 1, lastMonth, lastYear) > 0)
    return;
  if (CompareDates(1, lastMonth, lastYear, 1, currentMonth, currentYear) > 0) {
    lastMonth = currentMonth;
    lastYear = currentYear;
    // The cut can reverse the period: April to May with March current becomes April to March, and
    // nothing is built.
    if (CompareDates(1, firstMonth, firstYear, 1, lastMonth, lastYear) > 0) return;
  }

  std::vector<RecapColumn> columns;
  columns.push_back({200, 0, 0, 0, "Перо"_cp});
  columns.push_back({70, 0, 1, 0, "Всичко"_cp});
  // Each month column carries a key of year and month: March 2025 is 25 * 256 + 3 = 6403.
  for (int month = firstMonth, year = firstYear;
       CompareDates(1, month, year, 1, lastMonth, lastYear) <= 0; NextMonth(month, year))
    columns.push_back({70, 0, 1, std::uint32_t((year - 2000) * 256 + month),
                       StrPrintf("%02d.%04d", month, year)});
  // Counted before the columns are moved into the table below. The label and total columns are no
  // months.
  const int months = int(columns.size()) - 2;
  table.FreeRecapRows();
  // Each row has room for its header, 8 bytes for the total and 8 for each month, so three months
  // take 32 bytes of amounts. The old rows are already gone if this fails.
  if (!table.BeginRecapRows(kRecapRowHeaderSize + 8 + 8 * std::size_t(months))) return;
  table.SetRecapColumns(std::move(columns));

  RecordBuffer staff{};
  ReadStatementStaff(employee, firstMonth, firstYear, currentMonth, currentYear, staff);
  std::string name = GetFieldText(staff, kStaffFieldFirstName) + " " +
                     GetFieldText(staff, kStaffFieldMiddleName) + " " +
                     GetFieldText(staff, kStaffFieldLastName);
  // An empty middle name leaves two blanks in a row, which are drawn together here.
  CollapseSpaces(name);
  name += ", ЕГН "_cp;
  name += GetFieldText(staff, kStaffFieldPersonalNumber);
  table.AppendRecapRow(kRecapTitle, kRecapHeaderSection, 0, 0, "Справка за доходите на"_cp);
  table.AppendRecapRow(kRecapSubtitle, kRecapHeaderSection, 0, 0, name);
  table.AppendRecapRow(kRecapSubtitle, kRecapHeaderSection, 0, 0,
                       months > 1
                           ? StrPrintf("%s %02d.%04d - %02d.%04d", "за периода"_cp.c_str(),
                                       firstMonth, firstYear, lastMonth, lastYear)
                           : StrPrintf("%s %02d.%04d", "за"_cp.c_str(), firstMonth, firstYear));
  table.AppendRecapRow(kRecapTableStart, kRecapHeaderSection, 0, 0);
  table.AppendRecapRow(kRecapColumnTitles, kRecapHeaderSection, 0, 0);
  table.AppendRecapRow(kRecapRule, kRecapHeaderSection, 0, 0);
  table.AddPaymentItemRows(false);

  // Slot 0 is the total, so the first month is slot 1. The slot moves on with every month, with or
  // without a payslip, which keeps the amounts under their own column titles.
  int slot = 1;
  for (int month = firstMonth, year = firstYear;
       CompareDates(1, month, year, 1, lastMonth, lastYear) <= 0; NextMonth(month, year), ++slot) {
    // A month without a payslip adds nothing.
    static_cast<void>(table.AddPayslipToRecapColumn(employee, month, year, currentMonth,
                                                    currentYear, slot, corrected, currency));
    if (!unite) continue;
    RecordBuffer ofMonth{};
    // The link is read from the staff record of that very month, as it may differ from today's.
    const bool read = month == currentMonth && year == currentYear
                          ? TableReadRecord(kTableStaff, employee, ofMonth)
                          : ReadArchivedRecord(kTableStaff, employee, month, year, ofMonth);
    const std::uint32_t linked = read ? LinkedRecord(ofMonth) : 0;
    // A record linked to itself would have its payslip counted twice.
    if (linked != 0 && linked != employee)
      static_cast<void>(table.AddPayslipToRecapColumn(linked, month, year, currentMonth,
                                                      currentYear, slot, corrected, currency));
  }

  // Items with nothing in any month go, and with them a rule left beside
  // another.
  for (int i = table.RowCount() - 1; i >= 0; --i) {
    // Walking from the bottom up, a removal shifts only rows already seen. Rows with key 0 stay
    // even when they are zero.
    if (table.RowKind(i) != kRecapAmounts || table.RowSection(i) != kRecapItemSection ||
        table.RowSubKind(i) != kRecapItem || table.RowKey(i) == 0 || !table.IsRecapRowZero(i))
      continue;
    table.RemoveRecapRow(i);
    // After the removal, row i is the one that followed the item. If it and the row above are both
    // rules, one goes; the bound covers the case where the last row was removed.
    if (i > 0 && i < table.RowCount() && table.RowKind(i - 1) == kRecapRule &&
        table.RowKind(i) == kRecapRule)
      table.RemoveRecapRow(i);
  }
  table.ComputeRecapTotals();
  // The month columns go only after the totals are computed. Index 2 is removed each time because
  // the later columns move up into its place.
  if (!byMonth)
    while (table.Columns().size() > 2) table.RemoveRecapColumn(2);
}
