/*
 * Shows the working days of one employee over a row of months around the current one and lets the
 * user change them from the current month on. LoadEmployee reads the stored lines into months_,
 * FillGrids turns them into cells, and clicks then change only the cells, which MonthsFromCurrent
 * reads back for saving. Beside this the form keeps what it last showed from the files
 * (shownMonths_, shownSwitch_, read_). Saving compares against that, and a timer uses it to notice
 * changes made by another program and to lay the user's unsaved changes over them.
 */
#include "personnel/leave/forms/employee_calendar_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "personnel/leave/absence_worker.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/staff_calendars.h"
#include "shared/records/kept_data.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/values/dates.h"

namespace personnel {

namespace {

// Monday comes first, matching the columns of FillGrids, where cell 0 is a Monday.
constexpr std::array<std::string_view, 7> kWeekdayInitials = {
    "П"_cp.view(), "В"_cp.view(), "С"_cp.view(), "Ч"_cp.view(),
    "П"_cp.view(), "С"_cp.view(), "Н"_cp.view()};

// The legend in the form's constructor repeats these colours as literals, so a change here has to
// be made there too. Blank cells do not get here: paintEvent fills them with the window colour.
QColor DayColor(CalendarDay kind) {
  switch (kind) {
    case CalendarDay::CompanyDayOff:
      return QColor(255, 0, 0);
    case CalendarDay::Working:
      return QColor(0, 255, 0);
    default:
      return QColor(Qt::white);
  }
}

// Company days off and blank cells are fixed. Clicks and the bulk changes both ask here, so
// neither can overwrite them.
bool Editable(CalendarDay kind) {
  return kind == CalendarDay::Working || kind == CalendarDay::NonWorking;
}

// A box of the legend: filled with its colour and framed by a one-pixel line.
QLabel* LegendBox(QWidget* parent, std::string_view name, const QColor& color) {
  auto* box = MakeControl<QLabel>(parent, name);
  box->setFixedSize(18, 14);
  box->setStyleSheet(QString("background-color: %1; border: 1px solid black;").arg(color.name()));
  return box;
}

}  // namespace

// ---- MonthDaysGrid ------------------------------------------------------------

MonthDaysGrid::MonthDaysGrid(QWidget* parent, std::function<void(int cell)> onClick)
    : QWidget(parent), onClick_(std::move(onClick)) {
  setFixedSize(sizeHint());
}

QSize MonthDaysGrid::sizeHint() const {
  // Seven rows are one for the weekday initials and six for weeks: a 31-day month starting on a
  // Sunday fills cells 6 to 36, which reaches the sixth week. The extra pixel holds the right and
  // bottom lines, which drawRect puts just outside the rectangle.
  return {7 * kCellWidth + 1, 7 * kCellHeight + 1};
}

QRect MonthDaysGrid::CellRect(int cell) const {
  // Row 0 belongs to the weekday initials, so cell 9 lies in column 2 and row 1 + 9 / 7 = 2, the
  // second week.
  return {(cell % 7) * kCellWidth, (1 + cell / 7) * kCellHeight, kCellWidth, kCellHeight};
}

void MonthDaysGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor line = palette().color(QPalette::Mid);
  const auto text = [&painter](const QRect& rect, const QString& s) {
    painter.drawText(rect.adjusted(0, 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop, s);
  };
  for (int c = 0; c < 7; ++c) {
    const QRect rect(c * kCellWidth, 0, kCellWidth, kCellHeight);
    painter.fillRect(rect, GridFixedColor());
    painter.setPen(line);
    painter.drawRect(rect);
    painter.setPen(palette().color(QPalette::WindowText));
    text(rect, FromCp1251(kWeekdayInitials[std::size_t(c)]));
  }
  // A disabled grid writes its day numbers in the disabled colour, but the fills stay, so earlier
  // months remain readable.
  const QColor textColor =
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
  for (int n = 0; n < kCellCount; ++n) {
    const QRect rect = CellRect(n);
    const bool blank = kinds[std::size_t(n)] == CalendarDay::Blank;
    painter.fillRect(rect,
                     blank ? palette().color(QPalette::Window) : DayColor(kinds[std::size_t(n)]));
    painter.setPen(line);
    painter.drawRect(rect);
    if (blank) continue;
    painter.setPen(textColor);
    text(rect, QString::number(days[std::size_t(n)]));
  }
}

void MonthDaysGrid::mousePressEvent(QMouseEvent* event) {
  // Cells do not overlap, so the first hit ends the search. A press on the weekday row hits no
  // cell, and a blank cell is swallowed without a call.
  for (int n = 0; n < kCellCount; ++n)
    if (CellRect(n).contains(event->position().toPoint())) {
      if (kinds[std::size_t(n)] != CalendarDay::Blank && onClick_) onClick_(n);
      return;
    }
}

// ---- TFEmployeeCalendar -----------------------------------------------------

TFEmployeeCalendar::TFEmployeeCalendar(QWidget* owner, std::uint32_t employee)
    : FormBase(owner, "FEmployeeCalendar", " Работни дни - индивидуално"_cp) {
  const SystemSettings settings = GetSystemSettings();
  firstMonth_ = settings.CurrentMonth();
  firstYear_ = settings.CurrentYear();
  // A month outside 1-12 would index MonthNames wrongly and upset the month stepping, so it falls
  // back to January.
  if (firstMonth_ < 1 || firstMonth_ > 12) firstMonth_ = 1;
  // Stepping back kCurrentGrid months makes that grid the current month; the grids before it show
  // the past.
  for (int n = 0; n < kCurrentGrid; ++n) PrevMonth(firstMonth_, firstYear_);

  auto* LeftPanel = MakeControl<QWidget>(this, "LeftPanel");
  CBSortOrder = MakeControl<QComboBox>(LeftPanel, "CBSortOrder");
  AddItem(CBSortOrder, "Номер"_cp, 0);
  AddItem(CBSortOrder, "Име"_cp, 1);
  AddItem(CBSortOrder, "ЕГН"_cp, 2);
  CBSortOrder->setCurrentIndex(1);
  LBStaff = MakeControl<QListWidget>(LeftPanel, "LBStaff");
  LBStaff->setMinimumWidth(220);
  auto* left = new QVBoxLayout(LeftPanel);
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(CBSortOrder);
  left->addWidget(LBStaff);

  LblName = MakeControl<QLabel>(this, "LblName");
  QFont bold = LblName->font();
  bold.setBold(true);
  LblName->setFont(bold);
  CBIndividual = MakeControl<QCheckBox>(this, "CBIndividual", " Индивидуален календар"_cp);

  auto* months = new QGridLayout;
  for (int g = 0; g < kGridCount; ++g) {
    int year = 0;
    const int month = GridMonth(g, year);
    auto* title = MakeControl<QLabel>(
        this, StrPrintf("LblMonth%d", g + 1),
        StrPrintf("%s %u ", std::string(MonthNames[std::size_t(month)]).c_str(), unsigned(year)) +
            std::string("г."_cp));
    if (g == kCurrentGrid) title->setFont(bold);
    grids_[std::size_t(g)] = new MonthDaysGrid(this, [this, g](int cell) { DayClick(g, cell); });
    grids_[std::size_t(g)]->setObjectName(QString("Grid%1").arg(g + 1));
    counts_[std::size_t(g)] = MakeControl<QLabel>(this, StrPrintf("LblCount%d", g + 1));
    auto* box = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    head->addWidget(title);
    head->addStretch();
    head->addWidget(counts_[std::size_t(g)]);
    box->addLayout(head);
    box->addWidget(grids_[std::size_t(g)]);
    months->addLayout(box, g / 4, g % 4);
    // Past months stay disabled for the life of the form, since ApplySwitch touches only the grids
    // from kCurrentGrid on.
    grids_[std::size_t(g)]->setEnabled(g >= kCurrentGrid);
  }

  auto* legend = new QGridLayout;
  const struct {
    const char* box;
    const char* label;
    QColor color;
    std::string_view text;
  } items[] = {
      {"ShpCompanyDayOff", "LblCompanyDayOff", QColor(255, 0, 0),
       "Почивен ден в общия календар (отчита се безусловно)"_cp},
      {"ShpWorking", "LblWorking", QColor(0, 255, 0),
       "Работен ден по договор (дефинира се тук)"_cp},
      {"ShpNonWorking", "LblNonWorking", QColor(Qt::white), "Неработен ден"_cp},
  };
  int row = 0;
  for (const auto& item : items) {
    legend->addWidget(LegendBox(this, item.box, item.color), row, 0);
    auto* text = MakeControl<QLabel>(this, item.label, item.text);
    text->setWordWrap(true);
    legend->addWidget(text, row++, 1);
  }
  // Row 1, column 3 is the place an eighth grid would take (7 / 4 = 1, 7 % 4 = 3), so the legend
  // must move if the grids ever reach that number.
  months->addLayout(legend, 1, 3);

  BtnMarkAll = MakeControl<QPushButton>(this, "BtnMarkAll", "Всички работни"_cp);
  BtnClearAll = MakeControl<QPushButton>(this, "BtnClearAll", "Всички неработни"_cp);
  BtnSave = MakeControl<QPushButton>(this, "BtnSave", "Запис"_cp);
  BtnCancel = MakeControl<QPushButton>(this, "BtnCancel", "Отказ"_cp);
  auto* BtnClose = MakeControl<QPushButton>(this, "BtnClose", "Затвори"_cp);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnMarkAll);
  buttons->addWidget(BtnClearAll);
  buttons->addStretch();
  buttons->addWidget(BtnSave);
  buttons->addWidget(BtnCancel);
  buttons->addWidget(BtnClose);

  auto* right = new QVBoxLayout;
  auto* top = new QHBoxLayout;
  top->addWidget(LblName);
  top->addStretch();
  top->addWidget(CBIndividual);
  right->addLayout(top);
  right->addLayout(months);
  right->addLayout(buttons);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(LeftPanel);
  layout->addLayout(right, 1);

  // The employees of the staff filter, by name.
  struct Entry {
    std::string name;
    std::uint32_t id;
  };
  std::vector<Entry> staff;
  for (const std::uint32_t id : GetStaffOrder())
    if (StaffMatchesCurrentFilter(id)) staff.push_back({FormatPersonName(1, id, nullptr, 0), id});
  // Names are compared as unsigned bytes. Cyrillic letters in code page 1251 lie above 127, and
  // where char is signed they would otherwise sort before Latin letters and digits. Equal names
  // keep their staff order.
  std::stable_sort(staff.begin(), staff.end(), [](const Entry& a, const Entry& b) {
    return std::lexicographical_compare(
        a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
        [](char x, char y) { return std::uint8_t(x) < std::uint8_t(y); });
  });
  for (const Entry& e : staff) AddItem(LBStaff, e.name, e.id);

  // The form must also be presentable with no employee: the grids show the company calendar and
  // the switch stays disabled until LoadEmployee enables it.
  SetModified(false);
  FillGrids();
  ApplySwitch();
  CBIndividual->setEnabled(false);
  // Selecting the row before the signals are connected keeps this from loading the employee twice.
  // An employee who is not in the filtered list is not loaded.
  if (const int row = FindItemObject(LBStaff, employee); employee != 0 && row >= 0) {
    LBStaff->setCurrentRow(row);
    LoadEmployee(employee);
  }

  connect(LBStaff, &QListWidget::currentRowChanged, this, [this](int row) {
    const auto id = std::uint32_t(ItemObject(LBStaff, row));
    if (id != 0 && id != employee_) LoadEmployee(id);
  });
  // clicked, not toggled: LoadEmployee and TakeUpStoredCalendar set the box from code, which does
  // not emit clicked. With toggled, each load that changed the box would wipe the marked days and
  // set the form modified.
  connect(CBIndividual, &QCheckBox::clicked, this, &TFEmployeeCalendar::CBIndividualClick);
  connect(BtnMarkAll, &QPushButton::clicked, this, &TFEmployeeCalendar::BtnMarkAllClick);
  connect(BtnClearAll, &QPushButton::clicked, this, &TFEmployeeCalendar::BtnClearAllClick);
  connect(BtnSave, &QPushButton::clicked, this, [this] { (void)BtnSaveClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, &TFEmployeeCalendar::BtnCancelClick);
  connect(BtnClose, &QPushButton::clicked, this, &TFEmployeeCalendar::reject);
  // The timer is a child of the form and ends with it.
  auto* look = new QTimer(this);
  look->setInterval(kSettingsCheckInterval);
  connect(look, &QTimer::timeout, this, &TFEmployeeCalendar::TakeUpStoredCalendar);
  look->start();
}

// Months are counted from the first grid, and the year goes out through the parameter because the
// row of grids may cross a New Year.
int TFEmployeeCalendar::GridMonth(int grid, int& year) const {
  int month = firstMonth_;
  year = firstYear_;
  for (int n = 0; n < grid; ++n) NextMonth(month, year);
  return month;
}

// Drops unsaved changes and starts over from the files; saving, cancelling and the timer rely on
// that. The order counts: months_ must be trimmed before FillGrids, and the cells must be filled
// before MonthsFromCurrent reads them.
void TFEmployeeCalendar::LoadEmployee(std::uint32_t employee) {
  employee_ = employee;
  SetControlText(LblName, FormatPersonName(0, employee, nullptr, 0));
  SetModified(false);
  months_ = ReadStaffCalendars(employee);
  read_ = months_;
  individual_ = TableGetFieldInt(kTableStaff, employee, kStaffFieldOwnCalendar, 1) != 0;
  shownSwitch_.Clear();
  shownSwitch_.Keep(employee, individual_);
  CBIndividual->setEnabled(true);
  CBIndividual->setChecked(individual_);
  // With the switch off, lines from the current month on have no effect, so the grids must show
  // those days as worked. Past months keep their lines.
  if (!individual_) DropMonthsFromCurrent();
  FillGrids();
  ApplySwitch();
  // The baseline comes from the grids, not from the raw lines, so that saving compares like with
  // like. A stored 0 on a company day off would otherwise look like a change by the user.
  shownMonths_.Clear();
  for (const auto& [key, month] : MonthsFromCurrent()) shownMonths_.Keep(key, month);
}

int TFEmployeeCalendar::CurrentMonthKey() const {
  int year = 0;
  const int month = GridMonth(kCurrentGrid, year);
  return StaffMonthKey(month, year);
}

// Only non-working cells become 0; company days off and positions past the month's end stay 1. A
// white cell for the 15th clears days[14]. This needs FillGrids' rule that a non-working cell has
// a day of at least 1, as a 0 would index before the array.
MonthCalendar TFEmployeeCalendar::GridMonthCalendar(int grid) const {
  MonthCalendar month;
  int year = 0;
  month.month = std::uint8_t(GridMonth(grid, year));
  month.SetYear(year);
  month.days.fill(1);
  const MonthDaysGrid& g = *grids_[std::size_t(grid)];
  for (int n = 0; n < MonthDaysGrid::kCellCount; ++n)
    if (g.kinds[std::size_t(n)] == CalendarDay::NonWorking)
      month.days[std::size_t(g.days[std::size_t(n)] - 1)] = 0;
  return month;
}

// Works out what MonthsFromCurrent would return had these stored lines just been loaded, without
// touching the grids. The two must follow the same rules, or the timer would see a difference at
// every tick. Months after the last grid are passed on as stored.
std::map<int, MonthCalendar> TFEmployeeCalendar::StoredMonthsFromCurrent(
    const std::vector<MonthCalendar>& stored, bool individual) const {
  std::map<int, MonthCalendar> months;
  if (!individual) return months;
  months = MonthsFromCurrentOf(stored);
  // A grid shows a company day off and a day without a line as worked.
  for (int g = kCurrentGrid; g < kGridCount; ++g) {
    MonthCalendar month;
    int year = 0;
    month.month = std::uint8_t(GridMonth(g, year));
    month.SetYear(year);
    month.days.fill(1);
    const auto line = months.find(StaffMonthKey(month.month, year));
    DayFlags off{};
    GetMonthDaysOff(month.month, year, off);
    const int length = DaysInMonth(month.month, year);
    for (int d = 0; d < length; ++d)
      if (line != months.end() && off[std::size_t(d)] == 0 && line->second.days[std::size_t(d)] == 0)
        month.days[std::size_t(d)] = 0;
    months.insert_or_assign(StaffMonthKey(month.month, year), month);
  }
  return months;
}

// Runs at each tick of the timer. Without unsaved changes a difference is answered by a plain
// reload; otherwise the user's changes are carried over to the new state of the files.
void TFEmployeeCalendar::TakeUpStoredCalendar() {
  if (employee_ == 0) return;
  FollowKeptData();
  const std::vector<MonthCalendar> stored = ReadStaffCalendars(employee_);
  const bool storedSwitch =
      TableGetFieldInt(kTableStaff, employee_, kStaffFieldOwnCalendar, 1) != 0;
  const std::map<int, MonthCalendar> storedMonths = StoredMonthsFromCurrent(stored, storedSwitch);
  const bool* shownSwitch = shownSwitch_.Find(employee_);
  // The raw lines are compared as well because shownMonths_ starts at the current month and is
  // empty with the switch off; a changed line of a past month shows only in read_.
  if (shownSwitch && *shownSwitch == storedSwitch && shownMonths_.Values() == storedMonths &&
      stored == read_)
    return;
  if (!modified_) {
    LoadEmployee(employee_);
    return;
  }
  // The user's changes over what the files hold now.
  const std::map<int, MonthCalendar> now = MonthsFromCurrent();
  // A switch the user turned wins; otherwise the stored one is followed, even if it changed
  // meanwhile.
  const bool individual = shownSwitch_.Changed(employee_, individual_) ? individual_ : storedSwitch;
  std::vector<MonthCalendar> months = stored;
  if (individual) {
    for (int g = kCurrentGrid; g < kGridCount; ++g) {
      int year = 0;
      const int month = GridMonth(g, year);
      const int key = StaffMonthKey(month, year);
      // Stands in for a month absent from a map, as happens when the switch was off. It has all
      // days worked, which is how the grids show such a month.
      const auto every = [&] {
        MonthCalendar m;
        m.month = std::uint8_t(month);
        m.SetYear(year);
        m.days.fill(1);
        return m;
      };
      const MonthCalendar* shown = shownMonths_.Find(key);
      const auto nowMonth = now.find(key);
      const auto storedMonth = storedMonths.find(key);
      MonthCalendar put = storedMonth != storedMonths.end() ? storedMonth->second : every();
      const MonthCalendar was = shown ? *shown : every();
      const MonthCalendar is = nowMonth != now.end() ? nowMonth->second : every();
      // Three values meet for each day: what the files hold now, what the form showed at its last
      // reading and what it shows now. A day the user turned (was 1, is 0) can so be told from one
      // they left alone (1 and 1) while another program changed it.
      for (std::size_t d = 0; d < put.days.size(); ++d)
        TakeChanged(put.days[d], was.days[d], is.days[d]);
      // The old line goes first, since FillGrids takes the first line it finds for a month and
      // would not see the merged one behind it.
      std::erase_if(months, [&](const MonthCalendar& m) {
        return StaffMonthKey(m.month, m.Year()) == key;
      });
      months.push_back(put);
    }
  }
  months_ = std::move(months);
  read_ = stored;
  if (!individual) DropMonthsFromCurrent();
  individual_ = individual;
  CBIndividual->setChecked(individual_);
  FillGrids();
  ApplySwitch();
  // The baseline is the stored state, not the merged one. The user's changes therefore still
  // differ from it, and BtnSaveClick will write them; modified_ stays set for the same reason.
  shownSwitch_.Keep(employee_, storedSwitch);
  shownMonths_.Clear();
  for (const auto& [key, month] : storedMonths) shownMonths_.Keep(key, month);
}

std::map<int, MonthCalendar> TFEmployeeCalendar::MonthsFromCurrentOf(
    const std::vector<MonthCalendar>& list) const {
  std::map<int, MonthCalendar> months;
  const int current = CurrentMonthKey();
  // emplace keeps the first of two lines for the same month, the one FillGrids shows as well.
  for (const MonthCalendar& m : list)
    if (const int key = StaffMonthKey(m.month, m.Year()); key >= current) months.emplace(key, m);
  return months;
}

// The cells replace the lines of the months on display, while later months come from months_
// unchanged. With the switch off the result is empty: the employee has no days of their own from
// the current month on.
std::map<int, MonthCalendar> TFEmployeeCalendar::MonthsFromCurrent() const {
  std::map<int, MonthCalendar> months;
  if (!individual_) return months;
  months = MonthsFromCurrentOf(months_);
  for (int g = kCurrentGrid; g < kGridCount; ++g) {
    const MonthCalendar month = GridMonthCalendar(g);
    months.insert_or_assign(StaffMonthKey(month.month, month.Year()), month);
  }
  return months;
}

// Changes only the list in memory; the stored lines stay until the user saves.
void TFEmployeeCalendar::DropMonthsFromCurrent() {
  int year = 0;
  const int month = GridMonth(kCurrentGrid, year);
  MonthCalendar current;
  current.month = std::uint8_t(month);
  current.SetYear(year);
  std::erase_if(months_, [&current](const MonthCalendar& m) {
    return CompareStaffMonthCalendars(m, current) >= 0;
  });
}

void TFEmployeeCalendar::FillGrids() {
  for (int g = 0; g < kGridCount; ++g) {
    MonthDaysGrid& grid = *grids_[std::size_t(g)];
    int year = 0;
    const int month = GridMonth(g, year);
    DayFlags off{};
    GetMonthDaysOff(month, year, off);
    const auto stored = std::find_if(months_.begin(), months_.end(), [&](const MonthCalendar& m) {
      return m.month == month && m.Year() == year;
    });
    // first is the cell of day 1, counted from 0 for Monday. For a month starting on Wednesday it
    // is 2: cells 0 and 1 give days -1 and 0 and stay blank, and cell 2 gives day 1.
    const int first = DayOfWeek(1, month, year);
    const int length = DaysInMonth(month, year);
    for (int n = 0; n < MonthDaysGrid::kCellCount; ++n) {
      const int day = n - first + 1;
      if (day < 1 || day > length) {
        grid.days[std::size_t(n)] = 0;
        grid.kinds[std::size_t(n)] = CalendarDay::Blank;
        continue;
      }
      grid.days[std::size_t(n)] = day;
      // The company calendar is asked first, so a day off there stays red whatever the employee's
      // line says. A month without a line counts as worked throughout.
      if (off[std::size_t(day - 1)] != 0)
        grid.kinds[std::size_t(n)] = CalendarDay::CompanyDayOff;
      else if (stored == months_.end() || stored->days[std::size_t(day - 1)] != 0)
        grid.kinds[std::size_t(n)] = CalendarDay::Working;
      else
        grid.kinds[std::size_t(n)] = CalendarDay::NonWorking;
    }
    grid.update();
    UpdateCount(g);
  }
}

// Counts the green cells only, so company days off are left out; a month with none shows an empty
// label instead of 0.
void TFEmployeeCalendar::UpdateCount(int grid) {
  const auto& kinds = grids_[std::size_t(grid)]->kinds;
  const auto working = std::count(kinds.begin(), kinds.end(), CalendarDay::Working);
  SetControlText(counts_[std::size_t(grid)],
                 working > 0 ? StrPrintf("%d", int(working)) : std::string());
}

void TFEmployeeCalendar::ApplySwitch() {
  for (int g = kCurrentGrid; g < kGridCount; ++g) grids_[std::size_t(g)]->setEnabled(individual_);
  for (QPushButton* button : {BtnMarkAll, BtnClearAll}) {
    button->setEnabled(individual_);
    button->setVisible(individual_);
  }
}

// The staff list is locked while there are unsaved changes, because choosing another employee goes
// through LoadEmployee, which would discard them.
void TFEmployeeCalendar::SetModified(bool modified) {
  modified_ = modified;
  LBStaff->setEnabled(!modified);
  BtnSave->setEnabled(modified);
  BtnCancel->setEnabled(modified);
}

// The blank test matters for day 0, which the blank cells carry; a day the month does not have
// also gives Blank.
CalendarDay TFEmployeeCalendar::DayKind(int grid, int day) const {
  const MonthDaysGrid& g = *grids_[std::size_t(grid)];
  for (int n = 0; n < MonthDaysGrid::kCellCount; ++n)
    if (g.days[std::size_t(n)] == day && g.kinds[std::size_t(n)] != CalendarDay::Blank)
      return g.kinds[std::size_t(n)];
  return CalendarDay::Blank;
}

// Flips one day in the cells alone; months_ and the files are untouched until saving. A second
// click restores the day, but the form stays modified.
void TFEmployeeCalendar::DayClick(int grid, int cell) {
  MonthDaysGrid& g = *grids_[std::size_t(grid)];
  if (!g.isEnabled() || grid < kCurrentGrid || !individual_) return;
  CalendarDay& kind = g.kinds[std::size_t(cell)];
  if (!Editable(kind)) return;
  kind = kind == CalendarDay::Working ? CalendarDay::NonWorking : CalendarDay::Working;
  g.update();
  UpdateCount(grid);
  SetModified(true);
}

// Both ends of the range are included. Setting the modified state is left to the callers.
void TFEmployeeCalendar::SetEditableDays(int from, int to, CalendarDay kind) {
  for (int g = from; g <= to; ++g) {
    for (CalendarDay& k : grids_[std::size_t(g)]->kinds)
      if (Editable(k)) k = kind;
    grids_[std::size_t(g)]->update();
    UpdateCount(g);
  }
}

// Acts on the current month only, although the later grids can be edited too.
void TFEmployeeCalendar::BtnMarkAllClick() {
  if (!individual_) return;
  SetEditableDays(kCurrentGrid, kCurrentGrid, CalendarDay::Working);
  SetModified(true);
}

void TFEmployeeCalendar::BtnClearAllClick() {
  if (!individual_) return;
  SetEditableDays(kCurrentGrid, kCurrentGrid, CalendarDay::NonWorking);
  SetModified(true);
}

void TFEmployeeCalendar::CBIndividualClick() {
  if (employee_ == 0) return;
  individual_ = CBIndividual->isChecked();
  // Switched on, the user marks the working days; switched off, every day
  // is worked by the company calendar.
  SetEditableDays(kCurrentGrid, kGridCount - 1,
                  individual_ ? CalendarDay::NonWorking : CalendarDay::Working);
  ApplySwitch();
  SetModified(true);
}

// Writes the days first and the switch second. On failure it returns before LoadEmployee, so the
// user's changes stay in the form and it remains modified; reject relies on the false to keep the
// form open.
bool TFEmployeeCalendar::BtnSaveClick() {
  if (employee_ == 0) return true;
  const std::map<int, MonthCalendar> months = MonthsFromCurrent();
  // Only months that differ from the baseline are handed over, which leaves alone the lines
  // another program wrote for other months.
  const std::vector<ShownMonths::Change> changes = shownMonths_.ChangesTo(months);
  // Without the table no line is written; the switch is still stored.
  if (!StoreStaffCalendarMonths(employee_, changes) && StaffCalendarsTable()) {
    ShowFileWriteError(this, GetStaffCalendarsPath());
    return false;
  }
  // The switch is stored only when the user turned it: one the other
  // program stored meanwhile stays otherwise.
  RecordBuffer record{};
  if (shownSwitch_.Changed(employee_, individual_) &&
      TableReadRecord(kTableStaff, employee_, record)) {
    // The record as read goes along with the changed one, so the update knows which state the
    // change was based on.
    const RecordBuffer read = record;
    // Off is stored as an empty field, not as a 0.
    if (individual_)
      SetFieldInt(record, kStaffFieldOwnCalendar, 1, 1, record.size());
    else
      SetField(record, kStaffFieldOwnCalendar, nullptr, 0, record.size());
    // A failed write reaches the main window as a table event, which tells it.
    if (!TableUpdateRecord(kTableStaff, read, record)) return false;
  }
  // The form shows the files as they are now: the days and the switch
  // another program stored stay beside the user's.
  LoadEmployee(employee_);
  return true;
}

void TFEmployeeCalendar::BtnCancelClick() {
  // Reads the files again instead of restoring a copy, so the form also picks up what was stored
  // since the last load.
  if (employee_ != 0) LoadEmployee(employee_);
}

// The Close button comes through here. Cancel and a failed save both keep the form open; No falls
// through and gives the changes up.
void TFEmployeeCalendar::reject() {
  if (modified_) {
    const int answer =
        ShowMessageLines(this, MB_YESNOCANCEL | MB_ICONQUESTION, nullptr,
                         "Промените в данните не са записани."_cp, "Искате ли да ги запишете?"_cp);
    if (answer == IDCANCEL) return;
    if (answer == IDYES && !BtnSaveClick()) return;
  }
  FormBase::reject();
}

void ShowEmployeeCalendar(QWidget* owner, std::uint32_t employee) {
  PauseAbsenceWorker();
  {
    // The inner block destroys the form, and its timer with it, before the absence worker resumes.
    TFEmployeeCalendar form(owner, employee);
    form.ShowModal();
  }
  ResumeAbsenceWorker();
}

}  // namespace personnel
