/*
 * Works out an employee's leave figures and puts them into a document made from a template, and
 * shows a yearly summary for the whole staff in a grid. For a document, the setup dialog picks
 * employee, year and template; the figures are computed once, and the template's placeholders are
 * then answered one by one from them. The summary builds the balance lines of each employee in
 * turn and adds them up into a row and a totals row. Both ways share the year rules: there is no
 * last-year rest before 2012, and until 2012 the older rest is that of 2010. Both windows open
 * only after the absence worker's pass has ended.
 */
#include "personnel/records/holiday_report.h"

#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <optional>

#include "personnel/leave/absence_kinds.h"
#include "personnel/leave/absence_worker.h"
#include "personnel/leave/leave_balances.h"
#include "personnel/leave/leave_files.h"
#include "personnel/records/leave_cells.h"
#include "personnel/records/staff_services.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/staff_calendars.h"
#include "shared/core/files.h"
#include "shared/records/payments_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/settings/printer_settings.h"
#include "shared/templates/template_fields.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/messages.h"
#include "shared/ui/open_documents.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/ui/word_path.h"

namespace personnel {
namespace {

// The kinds the template placeholders name by a digit 1 to 4.
constexpr std::array<int, 4> kDigitKinds = {12000, 12060, 12005, 12010};

// Zero and negative counts give an empty text, so a placeholder with nothing left stays blank. 1
// takes the singular word, 2 and above the plural.
std::string Days(int days) {
  if (days <= 0) return {};
  return std::to_string(days) + (days == 1 ? " ден"_cp.c_str() : " дни"_cp.c_str());
}

std::string DateText(const CalendarDate& d) {
  return StrPrintf("%02d.%02d.%04d", d.day, d.month, d.year);
}

// The kind of a digit placeholder's last character; 0 when it is not 1-4.
int DigitKind(char c) {
  // The digit is a position in kDigitKinds counted from 1: '3' gives index 2, kind 12005.
  return c >= '1' && c <= '4' ? kDigitKinds[std::size_t(c - '1')] : 0;
}

bool IsLetter(char c, std::string_view upper, std::string_view lower) {
  return c == upper[0] || c == lower[0];
}

// An absence belongs as a whole to the leave year of its first day, even when it ends in a later
// one.
int FirstYearOf(const AbsenceItem& a) {
  const CalendarDate first = a.First();
  return GetLeaveYearOfDate(a.Kind(), first.day, first.month, first.year);
}

}  // namespace

// Collects three sets of absences: reportAbsences has those of every year, upToYear those from
// 2011 to the report year, and absences only those of the report year, which become the rows of
// the document.
HolidayReportValues ComputeHolidayReportValues(std::uint32_t employee, int year) {
  HolidayReportValues values;
  values.employee = employee;
  values.year = year;
  // A kind must be both set per employee and accumulating; absences of other kinds touch neither
  // the sums nor the rows.
  for (const AbsenceItem& a : LoadEmployeeAbsenceList(employee))
    if (IsIndividualDueDaysKind(a.Kind()) && IsAccumulatingKind(a.Kind()))
      values.reportAbsences.push_back(a);
  std::vector<AbsenceItem> upToYear;
  for (const AbsenceItem& a : values.reportAbsences) {
    const int leaveYear = FirstYearOf(a);
    // Later absences must not lower the old rests of an earlier report: for 2013, one of leave
    // year 2014 stays out here but remains in reportAbsences.
    if (leaveYear >= 2011 && leaveYear <= year) upToYear.push_back(a);
    if (leaveYear == year) values.absences.push_back(a);
  }
  for (const int kind : kDigitKinds) {
    LeaveBalance line;
    // A kind without a balance for this employee and year adds nothing to the sums.
    if (!GetLeaveBalance(employee, kind, year, line, upToYear)) continue;
    values.sum2010 += line.left2010;
    values.sum2009 += line.leftUpTo2009;
  }
  // In 2011 both sums keep their initial values, as the carried rests of that year are those of
  // 2010 and 2009.
  if (year > 2011) {
    std::vector<LeaveBalance> lines;
    BuildLeaveList(lines, employee, year, values.reportAbsences, false);
    // The limits are applied to the whole list before the report year's lines are picked out, so
    // the sums hold the limited rests.
    ApplyCarryOverLimits(lines, false);
    for (const LeaveBalance& line : lines)
      if (line.year == year) {
        values.lastYearSum += line.lastYearLeft;
        values.yearBeforeLastSum += line.yearBeforeLastLeft;
      }
  }
  return values;
}

// Answers one placeholder; index tells which absence the row placeholders describe. Names not
// known here go on to the general employee fields at the end.
std::string FillHolidayTemplate(std::string_view name, const HolidayReportValues& v,
                                std::size_t index) {
  const int year = v.year;
  if (name == "ГОД"_cp.view()) return std::to_string(year);
  // A letter is one byte in this code page, so the exact length keeps the short names apart from
  // longer ones: "Д1" is handled here, "Д2009" further down. A wrong digit gives an empty text and
  // does not reach the general fields.
  if (name.size() == 2 && IsLetter(name[0], "Д"_cp.view(), "д"_cp.view())) {
    const int kind = DigitKind(name[1]);
    if (kind == 0) return {};
    StaffDueDaysEntry entry;
    FindStaffDueDays(v.employee, std::uint16_t(kind), std::uint16_t(year), entry);
    return Days(entry.dueDays);
  }
  if (name.size() == 3 && IsLetter(name[0], "О"_cp.view(), "о"_cp.view()) &&
      IsLetter(name[1], "Д"_cp.view(), "д"_cp.view())) {
    const int kind = DigitKind(name[2]);
    LeaveBalance line;
    if (kind == 0 || !GetLeaveBalance(v.employee, kind, year, line, v.reportAbsences)) return {};
    // Only the year's own days count, without carried rests. The subtraction is done in int so
    // that an overdrawn year turns negative: 20 due and 23 used give -3, which Days leaves blank.
    return Days(int(line.due) - int(line.used));
  }
  // For 2013 this gives "за 2012 г."; for 2011 it is empty, like the last-year sum beside it.
  if (name == "МИН_ГОД"_cp.view())
    return year > 2011 ? "за "_cp.c_str() + std::to_string(year - 1) + " г."_cp.c_str()
                       : std::string();
  if (name == "ОДМГ"_cp.view()) return Days(v.lastYearSum);
  // Empty up to 2012, where the older rest is that of 2010; for 2013 it gives "2011".
  if (name == "ПМГ"_cp.view()) return year > 2012 ? std::to_string(year - 2) : std::string();
  // Must change over at the same year as the placeholder above, or the sum would stand beside the
  // wrong year.
  if (name == "ОДПМГ"_cp.view()) return Days(year <= 2012 ? v.sum2010 : v.yearBeforeLastSum);
  if (name == "Д2009"_cp.view()) return Days(v.sum2009);
  if (name == "ДАТА"_cp.view()) {
    const QDate today = QDate::currentDate();
    return DateText({today.day(), today.month(), today.year()});
  }
  const bool row = name == "No" || name == "ОТПУСК"_cp.view() || name == "ОТ_ДАТА"_cp.view() ||
                   name == "ДО_ДАТА"_cp.view() || name == "РД"_cp.view();
  if (row) {
    // A template may have more rows than there are absences; the spare ones are filled with
    // blanks.
    if (index >= v.absences.size()) return {};
    const AbsenceItem& a = v.absences[index];
    if (name == "No") return std::to_string(index + 1);
    if (name == "ОТПУСК"_cp.view())
      return TableGetFieldText(kTablePaymentKinds, std::uint32_t(a.Kind()), kKindFieldFullName);
    if (name == "ОТ_ДАТА"_cp.view()) return DateText(a.First());
    if (name == "ДО_ДАТА"_cp.view()) return DateText(a.Last());
    const int days = CountEmployeeWorkDays(v.employee, a.First(), a.Last());
    return days > 0 ? std::to_string(days) : std::string();
  }
  return FormatTemplateField(name, v.employee);
}

// The number is padded to ten digits, so employee 4 gets HR0000000004.rtf. Year and template are
// not part of the name: each new report for an employee goes to the same document.
std::string HolidayReportDocumentName(std::uint32_t employee) {
  return StrPrintf("HR%010u.rtf", employee);
}

HolidayReportResult MakeHolidayReport(std::string_view templateName, std::uint32_t employee,
                                      int year) {
  const HolidayReportValues values = ComputeHolidayReportValues(employee, year);
  std::size_t index = 0;
  const OwnTemplateFields own = [&values, &index](std::string_view name) {
    TemplateFieldFill fill{FillHolidayTemplate(name, values, index), {}};
    // This placeholder closes a row: the index moves on only after its text was made. In the
    // template it must therefore come last in its row; a row field placed after it would already
    // describe the next absence.
    if (name == "РД"_cp.view()) ++index;
    // A value is returned for every name, because FillHolidayTemplate itself passes unknown names
    // on to the general fields.
    return std::optional<TemplateFieldFill>(fill);
  };
  switch (
      MakeDocumentFromTemplate(templateName, HolidayReportDocumentName(employee), employee, own)) {
    case TemplateResult::Made:
      return HolidayReportResult::Made;
    case TemplateResult::TemplateUnreadable:
      return HolidayReportResult::TemplateUnreadable;
    case TemplateResult::DocumentUnwritable:
      break;
  }
  return HolidayReportResult::DocumentUnwritable;
}

// ---- the leave report of one employee ---------------------------------------------

TFSetupHolidayReport::TFSetupHolidayReport(QWidget* owner, std::uint32_t employee)
    : FormBase(owner, "FSetupHolidayReport", " Справка за отпуски"_cp), employee_(employee) {
  auto* root = new QVBoxLayout(this);
  const auto combo = [this, root](const char* label, const char* name) {
    root->addWidget(MakeControl<QLabel>(this, std::string("L") + name, label));
    auto* c = MakeControl<QComboBox>(this, name);
    root->addWidget(c);
    return c;
  };
  CBYear = combo("Година"_cp.c_str(), "CBYear");
  CBReportType = combo("Вид справка"_cp.c_str(), "CBReportType");
  CBSortOrder = combo("Подреждане по"_cp.c_str(), "CBSortOrder");
  CBStaff = combo("Служител"_cp.c_str(), "CBStaff");
  CBStaff->setMinimumWidth(260);
  auto* ok = AddOkCancelButtons(*this, root, "BtnOk", "OK");
  connect(ok, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  // The signal comes only from a choice by the user, not from setCurrentIndex, so the constructor
  // fills the staff list with a call of its own.
  connect(CBSortOrder, &QComboBox::activated, this, [this] { CBSortOrderChange(); });

  // The year is also kept as the item's object, from which BtnOkClick reads it. The list ends with
  // the current year, which is chosen at first.
  for (int y = 2011; y <= GetSystemSettings().CurrentYear(); ++y)
    AddItem(CBYear, std::to_string(y), y);
  CBYear->setCurrentIndex(CBYear->count() - 1);
  AddItem(CBReportType, "Подробна справка"_cp, 0);
  AddItem(CBReportType, "Уведомление за оставащ отпуск"_cp, 1);
  CBReportType->setCurrentIndex(0);
  for (const char* text : {"Номер"_cp.c_str(), "Име"_cp.c_str(), "ЕГН"_cp.c_str()})
    AddItem(CBSortOrder, text, CBSortOrder->count());
  CBSortOrder->setCurrentIndex(0);
  CBSortOrderChange();
}

void TFSetupHolidayReport::CBSortOrderChange() {
  // Read before the refill, which replaces the items: the same employee is then found again by
  // number, wherever the new order puts them.
  const std::int64_t chosen = CBStaff->currentIndex() >= 0 ? ComboSelectedObject(CBStaff) : 0;
  const QFontMetrics metrics(font());
  FillSelectedEmployeeCombo(CBSortOrder->currentIndex(), CBStaff, &metrics);
  if (chosen != 0) CBStaff->setCurrentIndex(FindItemObject(CBStaff, chosen));
}

void TFSetupHolidayReport::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  // Only the first showing picks the employee; a later one must not undo the user's choice.
  if (shown_) return;
  shown_ = true;
  // With no employee given, or one missing from the list, the first entry is taken. An empty list
  // leaves -1, on which BtnOkClick does nothing.
  int index = employee_ != 0 ? FindItemObject(CBStaff, employee_) : -1;
  if (index < 0 && CBStaff->count() > 0) index = 0;
  CBStaff->setCurrentIndex(index);
}

void TFSetupHolidayReport::BtnOkClick() {
  if (CBStaff->currentIndex() < 0 || CBYear->currentIndex() < 0) return;
  const auto employee = std::uint32_t(ComboSelectedObject(CBStaff));
  const int year = int(ComboSelectedObject(CBYear));
  if (employee == 0) return;
  const std::string templateName =
      ComboSelectedObject(CBReportType) == 0 ? "HolidayReport.rtf" : "HolidayRest.rtf";
  const HolidayReportResult result = MakeHolidayReport(templateName, employee, year);
  // An unreadable template is told by name and ends here, as there is no document to open. A
  // document that could not be written goes on to OpenMadeDocument with false.
  if (result == HolidayReportResult::TemplateUnreadable) {
    ShowMissingTemplate(this, TemplateFilePath(templateName));
    return;
  }
  (void)OpenMadeDocument(this, result == HolidayReportResult::Made,
                         TemplateDocumentPath(HolidayReportDocumentName(employee)), StaffWordPath(),
                         &KeepChosenWordPath);
}

// ---- the leave summary -----------------------------------------------------------

TFStaffHolidays::TFStaffHolidays(QWidget* owner)
    : FormBase(owner, "FStaffHolidays", " Отпуски - общо"_cp) {
  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(MakeControl<QLabel>(this, "LYear", "Година"_cp));
  CBYear = MakeControl<QComboBox>(this, "CBYear");
  top->addWidget(CBYear);
  auto* create = MakeControl<QPushButton>(this, "BtnCreate", "Справка"_cp);
  auto* print = MakeControl<QPushButton>(this, "BtnPrint", "Печат"_cp);
  auto* close = MakeControl<QPushButton>(this, "BtnClose", "Изход"_cp);
  top->addWidget(create);
  top->addStretch();
  top->addWidget(print);
  top->addWidget(close);
  root->addLayout(top);
  Grid_ = MakeControl<StringGrid>(this, "Grid");
  root->addWidget(Grid_, 1);
  connect(create, &QPushButton::clicked, this, [this] { BtnCreateClick(); });
  connect(print, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  connect(close, &QPushButton::clicked, this, [this] { reject(); });

  // The window takes the height of the free screen area less 120, but at least 300, and is at
  // least 700 wide.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    resize(std::max(width(), 700), std::max(300, screen->availableGeometry().height() - 120));
  for (int y = 2011; y <= GetSystemSettings().CurrentYear(); ++y)
    AddItem(CBYear, std::to_string(y), y);
  CBYear->setCurrentIndex(CBYear->count() - 1);

  StringGrid& grid = *Grid_;
  lineHeight_ = QFontMetrics(grid.font()).height();
  grid.SetFixedRows(1);
  grid.SetFixedCols(1);
  grid.SetRowSelect(true);
  // Cells are painted by GridDrawCell alone, including background and selection.
  grid.DefaultDrawing = false;
  grid.OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    GridDrawCell(col, row, rect, state);
  };
  grid.OnMouseWheelDown = [this](bool& handled) { GridWheelDown(*Grid_, handled); };
  grid.OnMouseWheelUp = [this](bool& handled) { GridWheelUp(*Grid_, handled); };
  grid.SetRowHeight(0, grid.DefaultRowHeight() + 2 * lineHeight_);
  // The order matters: titles set the columns, the staff rows set the row count, and only then can
  // BtnCreateClick fill in figures, as it takes the last row for the totals.
  SetLeaveGridTitles(GetSystemSettings().CurrentYear());
  WriteStaffRows();
  FitColumns();
  BtnCreateClick();
  // The summary as the files hold it at each look (another program's
  // store), of the year shown, on the row its user chose.
  RefillAtLook([this] {
    if (year_ == 0) return;
    StringGrid& grid = *Grid_;
    // The employee is remembered by number, since the refill may move rows when staff are added or
    // removed.
    const std::int64_t selected = grid.Object(0, grid.Row());
    const int top = grid.TopRow();
    WriteStaffRows();
    FillLeaveGrid(year_);
    for (int row = 1; row < grid.RowCount(); ++row)
      if (grid.Object(0, row) == selected) grid.SetRow(row);
    // Restored after the row is selected, because selecting may scroll. The smaller of the two
    // keeps the selected row from ending up above the visible part.
    grid.SetTopRow(std::min(top, grid.Row()));
  });
}

void TFStaffHolidays::WriteStaffRows() {
  StringGrid& grid = *Grid_;
  const int row = WriteFilteredStaffRows(grid);
  // The totals row.
  SetGridRowCount(grid, row + 1);
  // After the list gets shorter, this row may still hold the cells of an employee.
  ClearGridRowCells(grid, row + 1);
}

// The column set depends on the year: 9 columns for 2011 and 10 from 2012 on, when the last-year
// rest is added. FillLeaveGrid writes by the same conditions, so both must change together.
void TFStaffHolidays::SetLeaveGridTitles(int year) {
  std::vector<std::string> titles = {"", "Номер"_cp.c_str(), "Име"_cp.c_str()};
  const std::string left = "Ост.|"_cp.c_str();
  titles.push_back("Пол.|"_cp.c_str() + std::to_string(year));
  titles.push_back("Изп.|"_cp.c_str() + std::to_string(year));
  titles.push_back(left + std::to_string(year));
  if (year > 2011) titles.push_back(left + std::to_string(year - 1));
  // 2010 for both 2011 and 2012; from 2013 on the year before last, so 2013 shows 2011.
  titles.push_back(left + (year < 2013 ? "2010" : std::to_string(year - 2)));
  titles.push_back(std::string("Ост.|2009"_cp));
  titles.push_back(std::string("Ост.|общо"_cp));
  StringGrid& grid = *Grid_;
  grid.SetColCount(int(titles.size()));
  for (std::size_t c = 0; c < titles.size(); ++c) grid.SetCell(int(c), 0, titles[c]);
}

void TFStaffHolidays::BtnCreateClick() {
  const int year = int(ComboSelectedObject(CBYear));
  // Nothing is done when no year is chosen or the year is already shown. The refill at a new look
  // calls FillLeaveGrid directly and so is not stopped here.
  if (year == 0 || year == year_) return;
  SetLeaveGridTitles(year);
  FillLeaveGrid(year);
}

// Needs the titles of the same year and the staff rows in place. It records the year, which the
// refill at a new look uses again.
void TFStaffHolidays::FillLeaveGrid(int year) {
  year_ = year;
  StringGrid& grid = *Grid_;
  const int totals = grid.RowCount() - 1;
  // Zero is left blank; a negative number is shown, unlike in the document.
  const auto text = [](long long n) { return n != 0 ? std::to_string(n) : std::string(); };
  // The sums are whole numbers: a row's rests may pass the width of one
  // line's fields.
  long long totalLeft = 0, totalLastYear = 0, totalOlder = 0, total2009 = 0;
  for (int row = 1; row < totals; ++row) {
    const auto employee = std::uint32_t(grid.Object(0, row));
    std::vector<LeaveBalance> lines;
    BuildLeaveList(lines, employee, year, LoadEmployeeAbsenceList(employee), true);
    ApplyCarryOverLimits(lines, false);
    long long due = 0, used = 0, left = 0, lastYear = 0, yearBeforeLast = 0, left2010 = 0,
              left2009 = 0;
    for (const LeaveBalance& line : lines) {
      // The list also holds lines of other years; adding them would count a carried rest more than
      // once.
      if (line.year != year || !IsAccumulatingKind(line.kind)) continue;
      due += line.due;
      used += line.used;
      left += line.left;
      lastYear += line.lastYearLeft;
      yearBeforeLast += line.yearBeforeLastLeft;
      left2010 += line.left2010;
      left2009 += line.leftUpTo2009;
    }
    // Same turning point as in the titles: the 2010 rest up to 2012, the year-before-last rest
    // from 2013.
    const long long older = year < 2013 ? left2010 : yearBeforeLast;
    totalLeft += left;
    totalLastYear += lastYear;
    totalOlder += older;
    total2009 += left2009;
    // Columns 0 to 2 belong to the staff row; the figures start at 3 and shift by one where the
    // last-year column is present.
    int col = 3;
    grid.SetCell(col++, row, text(due));
    grid.SetCell(col++, row, text(used));
    grid.SetCell(col++, row, text(left));
    if (year > 2011) grid.SetCell(col++, row, text(lastYear));
    grid.SetCell(col++, row, text(older));
    grid.SetCell(col++, row, text(left2009));
    // The total adds what the row shows: left 5, last year 4, older 3 and 2009 2 give 14 in 2012.
    // In 2011 the last-year rest has no column and is not added.
    grid.SetCell(col, row, text(left + older + left2009 + (year > 2011 ? lastYear : 0)));
  }
  ClearGridRowCells(grid, totals);
  // Starts under the days left: due and used days are not summed, and their cells in the totals
  // row stay blank.
  int col = 5;
  grid.SetCell(col++, totals, text(totalLeft));
  if (year > 2011) grid.SetCell(col++, totals, text(totalLastYear));
  grid.SetCell(col++, totals, text(totalOlder));
  grid.SetCell(col++, totals, text(total2009));
  grid.SetCell(col, totals,
               text(totalLeft + totalOlder + total2009 + (year > 2011 ? totalLastYear : 0)));
  // Done after the last cell is written, so the widths fit the new numbers and totals.
  FitColumns();
  grid.viewport()->update();
}

void TFStaffHolidays::FitColumns() {
  StringGrid& grid = *Grid_;
  AutoSizeGridColumnsMultiLine(grid);
}

void TFStaffHolidays::GridDrawCell(int col, int row, const QRect& rect, unsigned state) {
  StringGrid& grid = *Grid_;
  GridCanvas& canvas = grid.Canvas();
  if (!canvas.painter()) return;
  const QPalette& palette = grid.palette();
  // A fixed cell keeps the button colours even in the selected row.
  const bool fixed = (state & gdFixed) != 0, selected = (state & gdSelected) != 0;
  canvas.brushColor = fixed      ? palette.button().color()
                      : selected ? palette.highlight().color()
                                 : palette.base().color();
  canvas.fontColor =
      selected && !fixed ? palette.highlightedText().color() : palette.text().color();
  canvas.FillRect(rect);
  if (row == 0) {
    // Titles are drawn over several lines split at '|'; column 0 has none and gets just its
    // background.
    if (col >= 1) DrawMultiLineCell(grid, col, row, rect, lineHeight_, 2);
    return;
  }
  const std::string& text = grid.Cell(col, row);
  // Names start at the left edge; numbers end 4 pixels before the right edge, so their digits line
  // up.
  if (col == 2)
    canvas.TextOut(rect.left() + 2, rect.top() + 2, text);
  else
    canvas.TextOut(rect.right() - 4 - canvas.TextWidth(text), rect.top() + 2, text);
}

void TFStaffHolidays::BtnPrintClick() {
  // The titles' line breaks are blanks in the print job.
  const std::filesystem::path job = GetProgramFolder() / "StaffHolidays.stf";
  // When the job file cannot be written the user is told and the print program is not started,
  // which could otherwise print an older job.
  if (!WriteGridPrintJob(job, "Отпуски"_cp.view(), "", *Grid_, CurrentPrinterSettings(), false)) {
    ShowFileWriteError(this, job);
    return;
  }
  static_cast<void>(LaunchProgram(PrintProgramPath(), job.string(), std::nullopt));
}

void ShowHolidayReport(QWidget* owner, std::uint32_t employee) {
  // The wait comes first, so that the report is not computed from absences the worker is still
  // handling.
  WaitForAbsenceSweep();
  TFSetupHolidayReport form(owner, employee);
  form.ShowModal();
}

void ShowStaffHolidays(QWidget* owner) {
  // Must come before the form is built, as its constructor already reads the absences and fills
  // the grid.
  WaitForAbsenceSweep();
  TFStaffHolidays form(owner);
  form.ShowModal();
}

}  // namespace personnel
