/*
 * Shows one month of the work calendar as a grid of day cells in which a click turns a day between
 * off and working. The constructor builds the controls, selects the month from the system settings
 * and shows it; after that a change in either combo box runs ShowMonth, which saves the month on
 * show before it reads the next. Labels, day numbers and off flags sit in three parallel arrays
 * with one cell index. A click changes only the flags in memory, and SaveMonth later compares them
 * with what was shown to decide whether to write.
 */
#include "personnel/leave/forms/calendar_form.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"

namespace personnel {

namespace {

// The weekday letters over the columns, Monday first.
constexpr std::array<std::string_view, 7> kWeekdayLetters = {
    "П"_cp.view(), "В"_cp.view(), "С"_cp.view(), "Ч"_cp.view(),
    "П"_cp.view(), "С"_cp.view(), "Н"_cp.view()};

// The stored month, or the default one where none is stored (false).
bool ReadMonthRecord(int month, int year, RecordBuffer& record) {
  // The key packs year and month into one number: February 2024 is 2024 * 256 + 2 = 518146.
  if (TableReadRecord(kTableCalendar, std::uint32_t(year * 256 + month), record)) return true;
  // The record is filled either way, so the caller can decode it without looking at the result.
  MakeDefaultCalendarRecord(month, year, record);
  return false;
}

}  // namespace

TFCalendar::TFCalendar(QWidget* owner) : FormBase(owner, "FCalendar", " Календар"_cp) {
  CBYear = MakeControl<QComboBox>(this, "CBYear");
  CBMonth = MakeControl<QComboBox>(this, "CBMonth");
  auto* top = new QHBoxLayout;
  top->addWidget(CBMonth);
  top->addWidget(CBYear);
  top->addStretch();

  auto* days = new QGridLayout;
  days->setSpacing(2);
  for (int c = 0; c < 7; ++c) {
    auto* letter =
        MakeControl<QLabel>(this, StrPrintf("LWeekday%d", c + 1), kWeekdayLetters[std::size_t(c)]);
    letter->setAlignment(Qt::AlignCenter);
    days->addWidget(letter, 0, c);
  }
  for (int n = 0; n < kCellCount; ++n) {
    QLabel* cell = MakeControl<QLabel>(this, StrPrintf("PDay%d", n + 1));
    cell->setAlignment(Qt::AlignCenter);
    cell->setFrameShape(QFrame::Panel);
    cell->setFrameShadow(QFrame::Raised);
    cell->setAutoFillBackground(true);
    cell->setMinimumSize(32, 26);
    // A QLabel has no clicked signal, so mouse presses reach the form through eventFilter.
    cell->installEventFilter(this);
    cells_[std::size_t(n)] = cell;
    // Row 0 holds the weekday letters, so the cells start in row 1: n = 9 lands in row 2, column
    // 2.
    days->addWidget(cell, 1 + n / 7, n % 7);
  }

  auto* LDaysCaption = MakeControl<QLabel>(this, "LDaysCaption", "Работни дни:"_cp);
  LDays = MakeControl<QLabel>(this, "LDays");
  auto* BtnExit = MakeControl<QPushButton>(this, "BtnExit", "Изход"_cp);
  BtnExit->setDefault(true);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(LDaysCaption);
  bottom->addWidget(LDays);
  bottom->addStretch();
  bottom->addWidget(BtnExit);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(days);
  layout->addLayout(bottom);

  const SystemSettings settings = GetSystemSettings();
  const int currentYear = settings.CurrentYear();
  for (int year = currentYear - 4; year <= currentYear + 1; ++year)
    AddItem(CBYear, StrPrintf("%d", year), year);
  // The list runs from four years back to one year ahead, so index 4 is the current year: for 2024
  // it holds 2020 to 2025.
  CBYear->setCurrentIndex(4);
  for (int month = 1; month <= 12; ++month) AddItem(CBMonth, MonthNames[std::size_t(month)], month);
  const int currentMonth = settings.CurrentMonth();
  CBMonth->setCurrentIndex(currentMonth >= 1 && currentMonth <= 12 ? currentMonth - 1 : 0);
  // The signals are connected only after this call, so filling the combo boxes above does not run
  // ShowMonth. The SaveMonth inside this first call returns at once because shownMonth_ is still
  // 0.
  ShowMonth();

  connect(CBYear, &QComboBox::currentIndexChanged, this, &TFCalendar::ShowMonth);
  connect(CBMonth, &QComboBox::currentIndexChanged, this, &TFCalendar::ShowMonth);
  connect(BtnExit, &QPushButton::clicked, this, &TFCalendar::BtnExitClick);
}

void TFCalendar::ShowMonth() {
  // This has to come first: the combo boxes already name the new month, while tags_, off_ and
  // shownMonth_ still describe the old one.
  SaveMonth();
  const int month = int(ItemObject(CBMonth, CBMonth->currentIndex()));
  const int year = int(ItemObject(CBYear, CBYear->currentIndex()));
  if (month < 1 || month > 12 || year <= 0) return;
  RecordBuffer record{};
  const bool read = ReadMonthRecord(month, year, record);
  MonthCalendar calendar;
  DecodeCalendarMonth(calendar, record);
  const int first = DayOfWeek(1, month, year);
  const int length = DaysInMonth(month, year);
  for (int n = 0; n < kCellCount; ++n) {
    // DayOfWeek counts from Monday as 0. February 2024 starts on a Thursday, so first is 3, cell 3
    // gets day 1 and cell 31 gets day 29.
    const int day = n - first + 1;
    const bool inMonth = day >= 1 && day <= length;
    tags_[std::size_t(n)] = inMonth ? day : 0;
    // The inMonth test guards the index, since day - 1 is negative or past the month for blank
    // cells.
    off_[std::size_t(n)] = inMonth && calendar.days[std::size_t(day - 1)] != 0;
    PaintCell(n);
  }
  // ShownKey is computed from these two, so they are set before the Keep calls below.
  shownMonth_ = month;
  shownYear_ = year;
  shownRecord_.Clear();
  shownRecord_.Keep(ShownKey(), ShownRecord::Of(record, read));
  shownOff_.Clear();
  shownOff_.Keep(ShownKey(), off_);
  CountWorkingDays();
}

void TFCalendar::PaintCell(int cell) {
  QLabel* label = cells_[std::size_t(cell)];
  const int day = tags_[std::size_t(cell)];
  label->setText(day != 0 ? QString::number(day) : QString());
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window,
                   off_[std::size_t(cell)] ? QColor(Qt::red) : palette.color(QPalette::Button));
  label->setPalette(palette);
  label->setFrameShape(day != 0 ? QFrame::Panel : QFrame::NoFrame);
}

void TFCalendar::CountWorkingDays() {
  int working = 0;
  for (int n = 0; n < kCellCount; ++n)
    if (tags_[std::size_t(n)] != 0 && !off_[std::size_t(n)]) ++working;
  SetControlText(LDays, StrPrintf("%d", working));
}

void TFCalendar::DayCellClick(int cell) {
  // A day turned here is stored with no OK: on data that cannot be written
  // the calendar is only shown.
  if (DataNotWritable()) return;
  // The range is tested before tags_ is indexed; a tag of 0 marks a blank cell.
  if (cell < 0 || cell >= kCellCount || tags_[std::size_t(cell)] == 0) return;
  off_[std::size_t(cell)] = !off_[std::size_t(cell)];
  PaintCell(cell);
  CountWorkingDays();
}

void TFCalendar::SaveMonth() {
  RecordBuffer record{};
  if (shownMonth_ == 0 || !shownOff_.Changed(ShownKey(), off_) ||
      !shownRecord_.CopyRecord(ShownKey(), record))
    return;
  // CopyRecord has succeeded for this key, so Find has an entry to return.
  const bool wasRead = shownRecord_.Find(ShownKey())->read;
  // EncodeCalendarMonth overwrites record below, so the state as read is copied first; StoreBase
  // needs it as the base of the store.
  const RecordBuffer read = record;
  MonthCalendar stored;
  DecodeCalendarMonth(stored, record);
  MonthCalendar shown;
  shown.month = std::uint8_t(shownMonth_);
  shown.SetYear(shownYear_);
  for (int n = 0; n < kCellCount; ++n)
    if (const int day = tags_[std::size_t(n)]; day != 0)
      shown.days[std::size_t(day - 1)] = off_[std::size_t(n)] ? 1 : 0;
  // The comparison covers the whole structure, month and year included, which is why both are set
  // in shown.
  if (std::memcmp(&shown, &stored, sizeof shown) == 0) return;
  EncodeCalendarMonth(shown, record);
  // A failed write reaches the main window as a table event, which tells it.
  if (!TableStoreRecord(kTableCalendar, StoreBase(wasRead, read), record, true)) return;
  // What was just stored becomes the new base, so a second SaveMonth without further clicks writes
  // nothing.
  shownRecord_.Keep(ShownKey(), ShownRecord::Of(record));
  shownOff_.Keep(ShownKey(), off_);
}

void TFCalendar::BtnExitClick() {
  SaveMonth();
  accept();
}

void TFCalendar::keyPressEvent(QKeyEvent* event) {
  // QDialog would reject the form on Escape without storing the month, so the key takes the same
  // path as the exit button.
  if (event->key() == Qt::Key_Escape) {
    BtnExitClick();
    return;
  }
  FormBase::keyPressEvent(event);
}

bool TFCalendar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    for (int n = 0; n < kCellCount; ++n)
      if (watched == cells_[std::size_t(n)]) {
        DayCellClick(n);
        return true;
      }
  }
  return FormBase::eventFilter(watched, event);
}

void EditWorkCalendar(QWidget* owner) {
  TFCalendar form(owner);
  form.ShowModal();
}

}  // namespace personnel
