/*
 * Shows a grid of worked days and absence days by kind for the employees of an employer and
 * division over a range of months, and lets the user sort and print it. The first show, or the
 * button, reads the choices, lays out the kind columns and then fills the rows. That order
 * matters, because absences are matched to columns by the kind id held in the title cells. Column
 * 0 of a row holds the employee id, by which the selection is found again after sorting or
 * refilling. A refill repeats the report from the remembered choices, not from what the combo
 * boxes show by then.
 */
#include "personnel/records/absences_report.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "payroll/engine/month_archives.h"
#include "personnel/records/staff_services.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/staff_calendars.h"
#include "shared/core/files.h"
#include "shared/docs/print_job.h"
#include "shared/records/payments_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace personnel {
namespace {

// Column 0 is the row number, 1 the staff number, 2 the name and 3 the worked days; from 4 on
// there is one column for each kind of absence taken in.
constexpr int kWorkedColumn = 3;
constexpr int kFirstKindColumn = 4;

// Gives the zero date for text that is not ten characters long or is no real date, so an empty
// field comes out as "not set" for IsSet.
CalendarDate DateOf(const std::string& text) {
  if (text.size() != 10) return {};
  int day = 0, month = 0, year = 0;
  if (!ParseDate(ValueType::DATE, text, day, month, year) || !IsValidDate(day, month, year))
    return {};
  return {day, month, year};
}

int CompareDate(const CalendarDate& a, const CalendarDate& b) {
  return CompareDates(a.day, a.month, a.year, b.day, b.month, b.year);
}

bool IsSet(const CalendarDate& d) {
  return d.year != 0;
}

CalendarDate DayBefore(const CalendarDate& d) {
  if (d.day > 1) return {d.day - 1, d.month, d.year};
  if (d.month > 1) return {DaysInMonth(d.month - 1, d.year), d.month - 1, d.year};
  return {31, 12, d.year - 1};
}

// Zero becomes an empty cell. The hiding of unused kind columns relies on this, as it looks for
// cells that are not empty.
std::string CountText(int n) {
  return n != 0 ? std::to_string(n) : std::string();
}

// Unpacks a month held as (year - 2000) * 256 + month: 6403 is 25 * 256 + 3, so March 2025. An
// object of 0, as from a list with nothing chosen, gives false; month and year are overwritten
// even then.
bool MonthOf(std::int64_t object, int& month, int& year) {
  month = int(object % 256);
  year = int(object / 256) + 2000;
  return object > 0 && month >= 1 && month <= 12;
}

}  // namespace

// Finds the hire and leave dates as they stood in the given month. A month before the current one
// is looked up first in the corrected record, then in the archive; if neither can be read, or the
// month is not past, the present staff record serves. With no record at all both dates come back
// unset.
void GetEmploymentDates(std::uint32_t employee, int month, int year, CalendarDate& hire,
                        CalendarDate& leave) {
  const SystemSettings settings = GetSystemSettings();
  RecordBuffer record{};
  bool read = false;
  // Counting in months lets years compare correctly: December 2024 is 24300 and January 2025 is
  // 24301.
  if (year * 12 + month < settings.CurrentYear() * 12 + settings.CurrentMonth())
    read = ReadCorrectedStaff(employee, month, year, record) ||
           ReadArchivedRecord(kTableStaff, employee, month, year, record);
  if (!read) read = TableReadRecord(kTableStaff, employee, record);
  hire = read ? DateOf(GetFieldText(record, kStaffFieldHireDate)) : CalendarDate{};
  leave = read ? DateOf(GetFieldText(record, kStaffFieldLeaveDate)) : CalendarDate{};
}

TFAbsencesReport::TFAbsencesReport(QWidget* owner)
    : FormBase(owner, "FAbsencesReport", " Справка за отработени дни и отсъствия"_cp) {
  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  const auto combo = [this, top](const char* label, const char* name) {
    auto* box = new QVBoxLayout;
    box->addWidget(MakeControl<QLabel>(this, std::string("L") + name, label));
    auto* c = MakeControl<QComboBox>(this, name);
    box->addWidget(c);
    top->addLayout(box);
    return c;
  };
  CmbEmployer = combo("Работодател"_cp.c_str(), "CmbEmployer");
  CmbDivision = combo("Поделение"_cp.c_str(), "CmbDivision");
  CmbFrom = combo("От"_cp.c_str(), "CmbFrom");
  CmbTo = combo("До"_cp.c_str(), "CmbTo");
  CmbEmployer->setMinimumWidth(200);
  CmbDivision->setMinimumWidth(160);
  auto* create = MakeControl<QPushButton>(this, "BtnCreate", "Справка"_cp);
  auto* print = MakeControl<QPushButton>(this, "BtnPrint", "Печат"_cp);
  auto* close = MakeControl<QPushButton>(this, "BtnClose", "Изход"_cp);
  top->addStretch();
  top->addWidget(create, 0, Qt::AlignBottom);
  top->addWidget(print, 0, Qt::AlignBottom);
  top->addWidget(close, 0, Qt::AlignBottom);
  root->addLayout(top);
  Grid_ = MakeControl<StringGrid>(this, "Grid");
  root->addWidget(Grid_, 1);
  connect(create, &QPushButton::clicked, this, [this] { BtnCreateClick(); });
  connect(print, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  connect(CmbEmployer, &QComboBox::activated, this, [this] { CmbEmployerChange(); });

  StringGrid& grid = *Grid_;
  grid.SetFixedRows(1);
  grid.SetFixedCols(1);
  grid.SetRowSelect(true);
  grid.OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    GridDrawCell(col, row, rect, state);
  };
  grid.OnMouseWheelDown = [this](bool& handled) { GridWheelDown(*Grid_, handled); };
  grid.OnMouseWheelUp = [this](bool& handled) { GridWheelUp(*Grid_, handled); };
  // Mouse presses on the cells arrive at the viewport, not at the grid, so the filter for clicks
  // on titles has to sit there.
  grid.viewport()->installEventFilter(this);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    resize(std::max(600, area.width() - 60), std::max(400, area.height() - 100));
  }
  // Needs the combo boxes made above. The report itself waits for the first show.
  FormCreate();
  // The report as the files hold it at each look (another program's store).
  RefillAtLook([this] { Refill(); });
}

// Setting the index from code does not send activated, so the division list is filled by a direct
// call.
void TFAbsencesReport::FormCreate() {
  FillEmployerCombo(CmbEmployer, true);
  if (CmbEmployer->count() > 0) CmbEmployer->setCurrentIndex(0);
  CmbEmployerChange();
  FillMonthLists();
}

void TFAbsencesReport::CmbEmployerChange() {
  FillDivisionCombo(CmbDivision, std::int32_t(ComboSelectedObject(CmbEmployer)), true);
}

// Months are numbered as year * 12 + month - 1, so that steps cross the year end: March 2025 is
// 24302, and 24302 % 12 + 1 gives 3 back, 24302 / 12 gives 2025.
void TFAbsencesReport::FillMonthLists() {
  const SystemSettings settings = GetSystemSettings();
  const int current = settings.CurrentYear() * 12 + settings.CurrentMonth() - 1;
  // From the first month with a staff archive; without any archive (the
  // personnel program used before a month was closed) from the current
  // month.
  int first = current;
  // Looks from January twenty years back and stops at the earliest archive found. Later months are
  // listed even if one of them has no archive.
  for (int m = (settings.CurrentYear() - 20) * 12; m < current; ++m)
    if (std::filesystem::exists(GetArchiveFilePath(kTableStaff, m % 12 + 1, m / 12))) {
      first = m;
      break;
    }
  CmbFrom->clear();
  CmbTo->clear();
  for (int m = first; m <= current; ++m) {
    const int month = m % 12 + 1, year = m / 12;
    const std::string text =
        std::string(MonthNames[std::size_t(month)]) + StrPrintf(" %04u", unsigned(year));
    AddItem(CmbFrom, text, ReportMonthObject(month, year));
    AddItem(CmbTo, text, ReportMonthObject(month, year));
  }
  // Both lists start on their last item, the current month.
  CmbFrom->setCurrentIndex(CmbFrom->count() - 1);
  CmbTo->setCurrentIndex(CmbTo->count() - 1);
}

void TFAbsencesReport::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // Must be set before the report is made, because FitTitles uses it for the height of the title
  // row.
  lineHeight_ = QFontMetrics(Grid_->font()).height();
  BtnCreateClick();
}

// Adds a column for each payment kind whose leave-balances field is not empty. The kind's id goes
// into the title cell's object, where FillAbsencesReportRow looks for it.
void TFAbsencesReport::BuildKindColumns() {
  StringGrid& grid = *Grid_;
  int col = kFirstKindColumn;
  grid.SetColCount(col);
  for (int n = 0; n < TableRecordCount(kTablePaymentKinds); ++n) {
    const std::uint32_t id = TableRecordIdAt(kTablePaymentKinds, n);
    if (TableGetFieldText(kTablePaymentKinds, id, kKindFieldInLeaveBalances).empty()) continue;
    grid.SetColCount(col + 1);
    grid.SetCell(col, 0, TableGetFieldText(kTablePaymentKinds, id, kKindFieldShortName));
    grid.SetObject(col, 0, id);
    ++col;
  }
}

void TFAbsencesReport::BtnCreateClick() {
  int fromMonth = 0, fromYear = 0, toMonth = 0, toYear = 0;
  if (!MonthOf(ComboSelectedObject(CmbFrom), fromMonth, fromYear) ||
      !MonthOf(ComboSelectedObject(CmbTo), toMonth, toYear))
    return;
  // Kept apart from the combo boxes, so that a refill shows the same report even if the user has
  // since chosen something else without pressing the button.
  shownChoices_ = Choices{std::uint32_t(ComboSelectedObject(CmbEmployer)),
                          std::uint32_t(ComboSelectedObject(CmbDivision)),
                          fromMonth,
                          fromYear,
                          toMonth,
                          toYear};
  FillReport(*shownChoices_);
}

void TFAbsencesReport::FillReport(const Choices& c) {
  StringGrid& grid = *Grid_;
  grid.SetColCount(kFirstKindColumn);
  const char* const titles[] = {"", "Номер"_cp.c_str(), "Име"_cp.c_str(),
                                "Отработени дни"_cp.c_str()};
  for (int col = 0; col < kFirstKindColumn; ++col) {
    grid.SetCell(col, 0, titles[col]);
    grid.SetObject(col, 0, 0);
  }
  BuildKindColumns();
  // The new rows stand in staff order, so no column counts as sorted and the next click on any
  // title sorts ascending.
  sortColumn_ = -1;
  FillAbsencesReportRows(c.employer, c.division, c.fromMonth, c.fromYear, c.toMonth, c.toYear);
}

// Does nothing until a report has been made. The sort, the top row and the selected employee are
// read first, because FillReport resets them all.
void TFAbsencesReport::Refill() {
  if (!shownChoices_) return;
  StringGrid& grid = *Grid_;
  const int sortColumn = sortColumn_, top = grid.TopRow();
  const bool descending = descending_;
  const std::int64_t selected = grid.Object(0, grid.Row());
  FillReport(*shownChoices_);
  if (sortColumn >= 1 && sortColumn < grid.ColCount()) {
    // Sorted again as its user sorted it.
    sortColumn_ = sortColumn;
    // SortByColumn turns the direction round when the column is already the sorted one, so the
    // opposite is put in: a descending sort is set to false here and comes out as true.
    descending_ = !descending;
    SortByColumn(sortColumn);
  }
  for (int row = 1; row < grid.RowCount(); ++row)
    if (grid.Object(0, row) == selected) grid.SetRow(row);
  // The top row is never put below the selected row, which would otherwise be scrolled out above
  // the view.
  grid.SetTopRow(std::min(top, grid.Row()));
}

// Lists the employees in staff order, one row each, then fits the columns and adds the totals. An
// employer or division of 0 means no restriction.
void TFAbsencesReport::FillAbsencesReportRows(std::uint32_t employer, std::uint32_t division,
                                              int fromMonth, int fromYear, int toMonth,
                                              int toYear) {
  StringGrid& grid = *Grid_;
  SetGridRowCount(grid, 0);
  ClearGridRowCells(grid, 1);
  totalsRow_ = false;
  const CalendarDate firstDay{1, fromMonth, fromYear};
  int rows = 0;
  for (const std::uint32_t id : GetStaffOrder()) {
    RecordBuffer record{};
    if (!TableReadRecord(kTableStaff, id, record)) continue;
    // A deleted employee is listed only if he left after the first day of the range. The leave
    // date is the first day no longer employed, so with a range from March a leave date of 01.03
    // is left out and 02.03 is kept for one day.
    if (RecordHasFlag(record, kRecordDeleted)) {
      const CalendarDate leave = DateOf(GetFieldText(record, kStaffFieldLeaveDate));
      if (!IsSet(leave) || CompareDate(leave, firstDay) <= 0) continue;
    }
    if (employer != 0 && std::uint32_t(GetFieldInt(record, kStaffFieldEmployer, 4)) != employer)
      continue;
    if (division != 0 && std::uint32_t(GetFieldInt(record, kStaffFieldDivision, 4)) != division)
      continue;
    ++rows;
    SetGridRowCount(grid, rows);
    ClearGridRowCells(grid, rows);
    grid.SetCell(0, rows, std::to_string(rows));
    grid.SetObject(0, rows, id);
    grid.SetCell(1, rows, GetFieldText(record, kStaffFieldNumber));
    std::string name = FormatPersonName(1, id, nullptr, 0);
    if (RecordHasFlag(record, kRecordDeleted)) name += " (нап.)"_cp.c_str();
    grid.SetCell(2, rows, name);
    FillAbsencesReportRow(rows, id, fromMonth, fromYear, toMonth, toYear);
  }
  AutoSizeGridColumns(grid);
  FitTitles();
  // Kind columns nobody used are hidden.
  for (int col = kFirstKindColumn; col < grid.ColCount(); ++col) {
    bool used = false;
    for (int row = 1; row <= rows && !used; ++row) used = !grid.Cell(col, row).empty();
    // Done after FitTitles, which gives these columns a width again, and before the totals are
    // added. PrintTypes leaves out columns without a positive width.
    if (!used) grid.SetColWidth(col, -1);
  }
  // A single employee needs no totals. totalsRow_ tells SortByColumn to keep the last row in its
  // place.
  if (rows > 1) {
    totalsRow_ = true;
    SetGridRowCount(grid, rows + 1);
    const int totals = rows + 1;
    ClearGridRowCells(grid, totals);
    grid.SetCell(2, totals, "Всичко"_cp);
    for (int col = kWorkedColumn; col < grid.ColCount(); ++col) {
      long long sum = 0;
      // Empty cells stand for zero and add nothing.
      for (int row = 1; row <= rows; ++row) sum += ParseInt64(grid.Cell(col, row)).value_or(0);
      grid.SetCell(col, totals, sum != 0 ? std::to_string(sum) : std::string());
    }
  }
  FitGridColumn(grid, 2);
  grid.SetRow(1);
  grid.SetTopRow(1);
  grid.viewport()->update();
  grid.setFocus();
}

// Works month by month on the day flags of the employee's calendar: clears the days outside
// employment, lets each absence take the flagged days it covers, and counts what is left as
// worked. With 21 flagged days and an absence over 5 of them, the kind gets 5 and the worked days
// 16.
void TFAbsencesReport::FillAbsencesReportRow(int row, std::uint32_t employee, int fromMonth,
                                             int fromYear, int toMonth, int toYear) {
  StringGrid& grid = *Grid_;
  const std::vector<AbsenceItem> absences = LoadEmployeeAbsenceList(employee);
  std::vector<long long> counts(std::size_t(grid.ColCount()), 0);
  for (int m = fromYear * 12 + fromMonth - 1; m <= toYear * 12 + toMonth - 1; ++m) {
    const int month = m % 12 + 1, year = m / 12;
    const int length = DaysInMonth(month, year);
    MonthCalendar calendar;
    (void)GetStaffMonthCalendar(employee, month, year, calendar, true);
    DayFlags& flags = calendar.days;
    CalendarDate hire, leave;
    // Asked anew for each month, since the record of a past month may hold other dates than the
    // present one.
    GetEmploymentDates(employee, month, year, hire, leave);
    const CalendarDate monthFirst{1, month, year}, monthLast{length, month, year};
    if (IsSet(hire) && CompareDate(hire, monthLast) > 0) continue;
    const int first = IsSet(hire) && CompareDate(hire, monthFirst) >= 0 ? hire.day : 1;
    int last = length;
    if (IsSet(leave)) {
      // The leave date itself is not worked. Leaving on 10.03 makes the 9th the last day; leaving
      // on 01.03 puts the last day in February, so March is skipped.
      const CalendarDate before = DayBefore(leave);
      if (CompareDate(before, monthFirst) < 0) continue;
      if (CompareDate(before, monthLast) <= 0) last = before.day;
    }
    // Runs to 31 whatever the month, so the slots after the end of a short month are cleared too.
    for (int d = 1; d <= 31; ++d)
      if (d < first || d > last) flags[std::size_t(d - 1)] = 0;
    for (const AbsenceItem& a : absences) {
      const CalendarDate af = a.First(), al = a.Last();
      if (CompareDate(al, monthFirst) < 0 || CompareDate(af, monthLast) > 0) continue;
      // Cuts the absence to this month and to the employment. One from 28.12.2022 to 05.01.2023
      // gives 28 to 31 in December and 1 to 5 in January. If nothing is left, from exceeds to and
      // no day is counted.
      const int from = std::max(CompareDate(af, monthFirst) < 0 ? 1 : af.day, first);
      const int to = std::min(CompareDate(al, monthLast) > 0 ? length : al.day, last);
      int days = 0;
      for (int d = from; d <= to; ++d)
        if (flags[std::size_t(d - 1)] != 0) {
          // Clearing the flag takes the day from the worked days and keeps a second absence over
          // the same day from counting it again.
          flags[std::size_t(d - 1)] = 0;
          ++days;
        }
      // An absence whose kind has no column still lowers the worked days, but its days are shown
      // nowhere.
      for (int col = kFirstKindColumn; col < grid.ColCount(); ++col)
        if (grid.Object(col, 0) == a.Kind()) {
          counts[std::size_t(col)] += days;
          break;
        }
    }
    for (int d = 1; d <= length; ++d) counts[kWorkedColumn] += flags[std::size_t(d - 1)] != 0;
  }
  for (int col = kWorkedColumn; col < grid.ColCount(); ++col)
    grid.SetCell(col, row, CountText(int(counts[std::size_t(col)])));
}

// Makes each count column as wide as the longest word of its title plus 10, then wraps the title
// as it will be drawn to learn how many lines it needs. The title row gets the height of the title
// with the most lines.
void TFAbsencesReport::FitTitles() {
  StringGrid& grid = *Grid_;
  int lines = 1;
  for (int col = kWorkedColumn; col < grid.ColCount(); ++col) {
    const std::string& title = grid.Cell(col, 0);
    int widest = 0;
    std::vector<std::string> words;
    // The bound includes size(), so an empty title still gives one empty word. For "Отработени
    // дни" the words start at 0 and 11, and the next start, 15, is past the length 14.
    for (std::size_t at = 0; at <= title.size();) {
      const std::size_t blank = std::min(title.find(' ', at), title.size());
      words.push_back(title.substr(at, blank - at));
      widest = std::max(widest, grid.Canvas().TextWidth(words.back()));
      at = blank + 1;
    }
    const int width = widest + 10;
    grid.SetColWidth(col, width);
    // The lines of the title wrapped to the column.
    int count = 1;
    std::string line;
    for (const std::string& word : words) {
      const std::string longer = line.empty() ? word : line + " " + word;
      // The 4 matches the margin of 2 on both sides in GridDrawCell. A word that starts a line is
      // accepted at any width.
      if (!line.empty() && grid.Canvas().TextWidth(longer) > width - 4) {
        ++count;
        line = word;
      } else {
        line = longer;
      }
    }
    lines = std::max(lines, count);
  }
  grid.SetRowHeight(0, grid.DefaultRowHeight() + (lines - 1) * lineHeight_);
}

void TFAbsencesReport::GridDrawCell(int col, int row, const QRect& rect, unsigned) {
  StringGrid& grid = *Grid_;
  QPainter* painter = grid.Canvas().painter();
  // There is no painter outside a paint pass.
  if (!painter) return;
  if (row == 0) {
    painter->fillRect(rect, QColor(244, 244, 234));
    painter->setPen(grid.palette().text().color());
    painter->drawText(rect.adjusted(2, 2, -2, -2), Qt::AlignHCenter | Qt::TextWordWrap,
                      FromCp1251(grid.Cell(col, row)));
    painter->setPen(QColor(192, 192, 192));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    return;
  }
  // The row number and the name are left as they are; the other columns are cleared and drawn
  // again, aligned to the right.
  if (col == 2 || col == 0) return;
  grid.Canvas().FillRect(rect);
  const std::string& text = grid.Cell(col, row);
  grid.Canvas().TextOut(rect.right() - 6 - grid.Canvas().TextWidth(text), rect.top() + 2, text);
}

// A left click on a title sorts by that column and is kept from the grid. Column 0 and all other
// events go the usual way.
bool TFAbsencesReport::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Grid_->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    int col = 0, row = 0;
    if (mouse->button() == Qt::LeftButton && Grid_->CellAt(mouse->position().toPoint(), col, row) &&
        row == 0 && col >= 1) {
      SortByColumn(col);
      return true;
    }
  }
  return FormBase::eventFilter(watched, event);
}

// Sorts the rows by a column; a second click on the same title turns the direction round. The row
// count includes the titles, so fewer than 3 means there are not two rows to sort.
void TFAbsencesReport::SortByColumn(int col) {
  StringGrid& grid = *Grid_;
  if (grid.RowCount() < 3 || col < 1 || col >= grid.ColCount()) return;
  descending_ = col == sortColumn_ ? !descending_ : false;
  sortColumn_ = col;
  const std::int64_t selected = grid.Object(0, grid.Row());
  // The totals must stay at the bottom: with ten employees the grid has 12 rows and the sort ends
  // at row 10.
  const int last = grid.RowCount() - 1 - (totalsRow_ ? 1 : 0);
  QuickSortGridRows(1, last, grid, col, descending_,
                    col <= 2 ? ValueType::TEXT : ValueType::INTEGER, false);
  // The rows have moved, so the selection is set again on the same employee by the id in column 0.
  for (int row = 1; row <= last; ++row)
    if (grid.Object(0, row) == selected) grid.SetRow(row);
  grid.viewport()->update();
}

// Gives one type for each visible column, in grid order and without the row number, so hidden kind
// columns add none.
std::vector<std::string> TFAbsencesReport::PrintTypes() const {
  std::vector<std::string> types;
  for (int col = 1; col < Grid_->ColCount(); ++col)
    if (Grid_->ColWidth(col) > 0) types.push_back(col <= 2 ? "Text" : "Number");
  return types;
}

// Puts the column types into the extra text of the print job, writes the grid to Report.stf and
// starts the print program on that file. With one visible kind the text is "Types:", then "Text",
// "Text", "Number", "Number" on one line, separated by tabs.
void TFAbsencesReport::BtnPrintClick() {
  std::string types = "Types:\r\n";
  const std::vector<std::string> list = PrintTypes();
  for (std::size_t i = 0; i < list.size(); ++i) types += (i > 0 ? "\t" : "") + list[i];
  PrintJobExtraText() = types + "\r\n";
  const std::filesystem::path job = GetProgramFolder() / "Report.stf";
  if (!WriteGridPrintJob(job, ToCp1251(windowTitle()), "", *Grid_, CurrentPrinterSettings(),
                         false)) {
    // The extra text lives outside this form, so after a failed write it is emptied rather than
    // left for another job.
    PrintJobExtraText().clear();
    ShowFileWriteError(this, job);
    return;
  }
  static_cast<void>(LaunchProgram(PrintProgramPath(), job.string(), std::nullopt));
}

void ShowAbsencesReport(QWidget* owner) {
  TFAbsencesReport form(owner);
  form.ShowModal();
}

}  // namespace personnel
