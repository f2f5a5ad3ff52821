/*
 * Shows one employee's absences in a modal window where they are added, changed, deleted and
 * printed, with steps to the other employees of the filter. A change goes as a before and after
 * pair through StoreShown to SaveEmployeeAbsences, which stores it, recalculates the leave days
 * and tells the user of refusals; the list is then read again from the file. When the employee has
 * a second contract, the same change is offered for that record. The grid rows, list_ and the keys
 * of shown_ share one order, renewed together by ShowStoredList.
 */
#include "personnel/records/absences_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "personnel/leave/absence_kinds.h"
#include "personnel/leave/absence_worker.h"
#include "personnel/leave/leave_balances.h"
#include "personnel/leave/leave_days.h"
#include "personnel/records/fill_absence.h"
#include "personnel/records/staff_services.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/staff_calendars.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"
#include "shared/records/payments_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "shared/settings/printer_settings.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/grid_print_job.h"
#include "shared/ui/messages.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/values/dates.h"

namespace personnel {
namespace {

// Both the column count of the grid and the length of the title array; FillAbsenceRow writes the
// columns 0 to 7 by number.
constexpr int kCols = 8;

// Both ends belong to the absence: 3 to 7 March and 7 to 10 March overlap by one day, 3 to 7 and 8
// to 10 do not.
bool Overlaps(const AbsenceItem& a, const AbsenceItem& b) {
  const CalendarDate af = a.First(), al = a.Last(), bf = b.First(), bl = b.Last();
  return CompareDates(al.day, al.month, al.year, bf.day, bf.month, bf.year) >= 0 &&
         CompareDates(af.day, af.month, af.year, bl.day, bl.month, bl.year) <= 0;
}

// Day and month are padded to two digits: 5 March 2025 gives 05.03.2025.
std::string DateText(const CalendarDate& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", d.day, d.month, d.year);
  return text;
}

// line2 is the beginning of the question that the fixed third line ends. The caller goes on only
// when the answer is IDYES.
int Ask(QWidget* owner, const char* line2) {
  return ShowMessageLines(owner, MB_YESNO | MB_ICONQUESTION, nullptr,
                          "Служителят има и друг трудов договор."_cp, line2,
                          "и по втория трудов договор?"_cp);
}

}  // namespace

// True when the changes were written and none was refused, and for employee 0, where there is
// nothing to do. False means that the file could not be written or that at least one change was
// refused; the user has been told by then, so callers show no message of their own.
bool SaveEmployeeAbsences(QWidget* owner, std::uint32_t employee,
                          std::span<const ShownAbsences::Change> changes) {
  if (employee == 0) return true;
  RecordBuffer record{};
  if (TableReadRecord(kTableStaff, employee, record) &&
      !GetFieldText(record, kStaffFieldWorkedHours).empty()) {
    // The update takes the record as read and as changed, so the copy is made before SetField
    // edits the buffer in place.
    const RecordBuffer read = record;
    // A null text of length 0 empties the field. SetField gives the new length of the record, and
    // only that part of the buffer is written.
    const std::size_t length = SetField(record, kStaffFieldWorkedHours, nullptr, 0, record.size());
    static_cast<void>(TableUpdateRecord(kTableStaff, read, std::span(record.data(), length)));
  }
  // The rests are checked against the absences the file holds at the
  // write: another copy's leave booked meanwhile counts.
  const AbsenceStore store = StoreAbsenceChanges(
      employee, changes, [employee](const AbsenceItem& absence, std::span<const AbsenceItem> others) {
        // Asked for inside the callback, so the settings in force when the absence is checked
        // decide which rests limit it.
        const LeaveLimitChecks& checks = CurrentLeaveLimitChecks();
        return AbsenceWithinLeaveRest(employee, absence, others, checks.otherLeave,
                                      checks.paidLeave);
      });
  // Without a write the leave days stay as they were, so the recalculation below is skipped.
  if (!store.written) {
    ShowFileWriteError(owner, GetAbsencesPath());
    return false;
  }
  // Done before the messages, so the leave days already match the stored absences while a message
  // box waits for its answer.
  RecalcEmployeeLeaveDays(employee);
  // Each refusal holds the index of its change in changes and the reason.
  for (const auto& [change, why] : store.refused) {
    if (why == AbsenceRefusal::kOverRest) {
      // A removal has no new absence; its kind is taken as 0.
      const int kind = changes[change].now ? changes[change].now->Kind() : 0;
      // Kinds with individually set days that do not accumulate are limited by the days allowed
      // for a year, the others by the rest left, and the text follows that.
      if (IsIndividualDueDaysKind(kind) && !IsAccumulatingKind(kind))
        ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr,
                         "Броят на дните, които служителят може да използва трябва"_cp,
                         "да е по-малък от броя на разрешените дни за всяка година."_cp);
      else
        ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr,
                         "Броят на въведените дни не може да надвишава"_cp,
                         "размера на съответния остатък."_cp);
      continue;
    }
    const bool overlaps = why == AbsenceRefusal::kOverlaps;
    // The text for a reason that is none of the three named ones; over the rest has been handled
    // above.
    std::string_view reason = "Отсъствието е променено от друга програма."_cp.view();
    if (why == AbsenceRefusal::kRemoved) reason = "Отсъствието е премахнато от друга програма."_cp.view();
    if (overlaps) reason = "За този период вече има"_cp.view();
    // Only the overlap text is a sentence over two lines; for the other reasons the second line is
    // null.
    ShowMessageLines(owner, MB_OK | MB_ICONERROR, nullptr, reason,
                     overlaps ? MessageText("въведено отсъствие"_cp.view()) : nullptr,
                     "Промяната не е съхранена."_cp);
  }
  return store.refused.empty();
}

TFAbsences::TFAbsences(QWidget* owner, std::uint32_t employee)
    : FormBase(owner, "FAbsences", " Въвеждане на отсъствия"_cp), openedWith_(employee) {
  auto* root = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  root->addLayout(left, 1);
  PEmployee = MakeControl<QWidget>(this, "PEmployee");
  auto* top = new QHBoxLayout(PEmployee);
  LName = MakeControl<QLabel>(PEmployee, "LName");
  LblStartYear = MakeControl<QLabel>(PEmployee, "LblStartYear");
  top->addWidget(LName, 1);
  top->addWidget(LblStartYear);
  left->addWidget(PEmployee);

  auto* steps = new QHBoxLayout;
  left->addLayout(steps);
  // The hint is both the tooltip and the caption of a step button.
  const auto button = [this, steps](const char* name, const char* hint, auto handler) {
    auto* b = MakeControl<QPushButton>(this, name);
    b->setToolTip(FromCp1251(hint));
    b->setText(FromCp1251(hint));
    steps->addWidget(b);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  button("SBHome", "В началото"_cp.c_str(), [this] { SBHomeClick(); });
  button("SBBackward", "Предишен"_cp.c_str(), [this] { SBBackwardClick(); });
  button("SBForward", "Следващ"_cp.c_str(), [this] { SBForwardClick(); });
  button("SBEnd", "В края"_cp.c_str(), [this] { SBEndClick(); });
  button("SBBRew", "Превъртане назад"_cp.c_str(), [this] { SBBRewClick(); });
  button("SBStop", "Стоп"_cp.c_str(), [this] { SBStopClick(); });
  button("SBFRew", "Превъртане напред"_cp.c_str(), [this] { SBFRewClick(); });
  SBExplore = button("SBExplore", "Списък на персонала"_cp.c_str(), [this] { SBExploreClick(); });

  SGSingleTable = MakeControl<StringGrid>(this, "SGSingleTable");
  SGSingleTable->SetColCount(kCols);
  SGSingleTable->SetRowSelect(true);
  left->addWidget(SGSingleTable, 1);

  auto* buttons = new QHBoxLayout;
  left->addLayout(buttons);
  const auto command = [this, buttons](const char* name, std::string_view caption, auto handler) {
    auto* b = MakeControl<QPushButton>(this, name, caption);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  command("BtnAdd", "Добавяне..."_cp, [this] { BtnAddClick(); });
  BtnEdit = command("BtnEdit", "Редактиране..."_cp, [this] { BtnEditClick(); });
  command("BtnDelete", "Изтриване..."_cp, [this] { BtnDeleteClick(); });
  command("BtnPrint", "Отпечатване"_cp, [this] { BtnPrintClick(); });
  // reject() ends in done(), so closing by this button also keeps the changed view settings and
  // stops the timer.
  auto* close = command("BtnClose", "Изход"_cp, [this] { reject(); });
  close->setDefault(true);

  auto* right = new QVBoxLayout;
  root->addLayout(right);
  LSort = MakeControl<QLabel>(this, "LSort", "Подреждане по"_cp);
  CBSortOrder = MakeControl<QComboBox>(this, "CBSortOrder");
  // The object of an item is its index, 0 for the number, 1 for the name and 2 for the ЕГН. The
  // index is also what the settings store and what FillStaffList passes on, so a new order has to
  // be added at the end.
  for (const char* text : {"Номер"_cp.c_str(), "Име"_cp.c_str(), "ЕГН"_cp.c_str()})
    AddItem(CBSortOrder, text, CBSortOrder->count());
  CBStaff = MakeControl<QComboBox>(this, "CBStaff");
  CBStaff->setMinimumWidth(200);
  right->addWidget(LSort);
  right->addWidget(CBSortOrder);
  right->addWidget(CBStaff);
  right->addStretch();

  // One step a second while rewinding. It is started only by the two rewind buttons.
  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  Timer->setInterval(1000);
  connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });

  SGSingleTable->OnDblClick = [this] {
    if (BtnEdit->isEnabled()) BtnEditClick();
  };
  SGSingleTable->OnMouseWheelDown = [this](bool& handled) {
    GridWheelDown(*SGSingleTable, handled);
  };
  SGSingleTable->OnMouseWheelUp = [this](bool& handled) { GridWheelUp(*SGSingleTable, handled); };
  // Columns 4 to 7 are the ones with a | in their titles, which marks the line break. lineHeight_
  // comes from FormCreate, before the first painting.
  SGSingleTable->OnDrawCell = [this](int col, int row, const QRect& rect, unsigned) {
    if (row == 0 && col >= 4) DrawMultiLineCell(*SGSingleTable, col, row, rect, lineHeight_, 2);
  };

  FormCreate();
  // activated is sent only for a choice of the user, so setting the index from the code, as
  // SelectShownEmployee does, does not load the employee a second time.
  connect(CBStaff, &QComboBox::activated, this, [this] { CBStaffChange(); });
  connect(CBSortOrder, &QComboBox::activated, this, [this] { CBSortOrderChange(); });
}

// Puts the window in its starting state: the stored view first, then the staff list, then the
// titles. The absences themselves wait for the first showEvent.
void TFAbsences::FormCreate() {
  const StaffSettings& settings = CurrentStaffSettings();
  StaffListShown(settings.absencesListShown != 0);
  const int order = settings.absencesSortOrder;
  // A stored order outside 0 to 2 is shown as 0.
  CBSortOrder->setCurrentIndex(order >= 0 && order < CBSortOrder->count() ? order : 0);
  // What the window opened with, for done() to compare. isHidden() is used because isVisible() is
  // false for every control until the window itself is shown.
  shownListShown_ = CBStaff->isHidden() ? 0 : 1;
  shownSortOrder_ = std::max(0, CBSortOrder->currentIndex());
  // Has to be set before FillStaffList, which selects this employee in the list.
  employee_ = openedWith_;
  FillStaffList();
  // If the opened employee is not in the list, its first one is chosen, and the first showEvent
  // then loads that one. With an empty list the index stays negative and CBStaffChange keeps to
  // employee_.
  if (CBStaff->currentIndex() < 0 && CBStaff->count() > 0) CBStaff->setCurrentIndex(0);

  StringGrid& grid = *SGSingleTable;
  lineHeight_ = QFontMetrics(grid.font()).height();
  grid.SetRowCount(2);
  grid.SetFixedRows(1);
  grid.SetFixedCols(1);
  const char* const titles[kCols] = {"",
                                     "Отсъствие"_cp.c_str(),
                                     "От дата"_cp.c_str(),
                                     "До дата"_cp.c_str(),
                                     "Раб.|дни"_cp.c_str(),
                                     "Мин.|год."_cp.c_str(),
                                     "Кал.|дни"_cp.c_str(),
                                     "Доку-|мент"_cp.c_str()};
  for (int c = 0; c < kCols; ++c) grid.SetCell(c, 0, titles[c]);
  // One text line more than a normal row, for the titles in two lines.
  grid.SetRowHeight(0, grid.DefaultRowHeight() + lineHeight_);
  AutoSizeGridColumnsMultiLine(grid);
}

void TFAbsences::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  // Only the first showing loads the absences; after a hide and show the chosen row stays.
  if (!firstShown_) {
    firstShown_ = true;
    CBStaffChange();
  }
}

void TFAbsences::done(int result) {
  // Only the view the user changed becomes this copy's setting.
  StaffSettings& settings = CurrentStaffSettings();
  if (const std::uint8_t listShown = CBStaff->isHidden() ? 0 : 1; listShown != shownListShown_)
    settings.absencesListShown = listShown;
  // Compared with the order shown at the start, not with the setting: a stored 7 is shown as 0 and
  // stays 7 when the user does not touch the list.
  if (const int order = std::max(0, CBSortOrder->currentIndex()); order != shownSortOrder_)
    settings.absencesSortOrder = order;
  // Without this a running rewind could go on loading employees after the window is closed.
  Timer->stop();
  FormBase::done(result);
}

void TFAbsences::FillStaffList() {
  const QFontMetrics metrics(font());
  FillSelectedEmployeeCombo(CBSortOrder->currentIndex(), CBStaff, &metrics);
  // Sorting moves the items, so the employee is selected only afterwards, by record number and not
  // by the earlier index.
  CBStaff->model()->sort(0);
  SelectShownEmployee();
}

void TFAbsences::SelectShownEmployee() {
  // The object of an item is the employee's record number, the same value CBStaffChange reads
  // back.
  CBStaff->setCurrentIndex(FindItemObject(CBStaff, employee_));
}

void TFAbsences::StaffListShown(bool shown) {
  LSort->setVisible(shown);
  CBSortOrder->setVisible(shown);
  CBStaff->setVisible(shown);
  SBExplore->setChecked(shown);
}

// employee_ is set first because ShowStoredList loads by it. The last absence is selected, and the
// label gets the year of the first absence in the list with a valid first day; without one it
// stays empty.
void TFAbsences::ShowEmployeeAbsences(std::uint32_t employee) {
  employee_ = employee;
  SetControlText(LName, FormatPersonName(0, employee, nullptr, 0));
  ShowStoredList();
  SGSingleTable->SetRow(SGSingleTable->RowCount() - 1);
  LblStartYear->clear();
  for (const AbsenceItem& a : list_) {
    const CalendarDate d = a.First();
    if (IsValidDate(d.day, d.month, d.year)) {
      SetControlText(LblStartYear, std::to_string(d.year));
      break;
    }
  }
}

// The absence at index i of list_ is on row i + 1, under the titles, and column 0 shows that row
// number.
void TFAbsences::FillAbsenceRow(int row, const AbsenceItem& a) {
  StringGrid& grid = *SGSingleTable;
  const CalendarDate first = a.First(), last = a.Last();
  grid.SetCell(0, row, std::to_string(row));
  grid.SetCell(1, row,
               TableGetFieldText(kTablePaymentKinds, std::uint32_t(a.Kind()), kKindFieldShortName));
  grid.SetCell(2, row, DateText(first));
  grid.SetCell(3, row, DateText(last));
  grid.SetCell(4, row,
               std::to_string(WorkingDaysBetween(first.day, first.month, first.year, last.day,
                                                 last.month, last.year)));
  // Days taken from the rests of all earlier years together: 3 from the last year and 2 from the
  // one before show 5. A sum of 0 leaves the cell empty.
  const int old = a.restLastYear + a.restYearBefore + a.rest2010 + a.RestUpTo2009();
  grid.SetCell(5, row, old != 0 ? std::to_string(old) : std::string());
  grid.SetCell(6, row, std::to_string(CountCalendarDays(first, last)));
  // 1 shows Молба and 2 Заповед; with another value the cell stays empty.
  grid.SetCell(7, row,
               a.leftOut == 1   ? std::string("Молба"_cp)
               : a.leftOut == 2 ? std::string("Заповед"_cp)
                                : std::string());
}

void TFAbsences::FillAbsencesGrid() {
  StringGrid& grid = *SGSingleTable;
  SetGridRowCount(grid, int(list_.size()));
  for (std::size_t i = 0; i < list_.size(); ++i) FillAbsenceRow(int(i) + 1, list_[i]);
  AutoSizeGridColumnsMultiLine(grid);
  grid.viewport()->update();
}

// Looks the absence up by its whole value, because its index may differ after the list was read
// again. When it is not there, as after a refused change, the row stays where it is; of equal
// absences the first is chosen.
void TFAbsences::SelectAbsence(const AbsenceItem& item) {
  const auto it = std::find(list_.begin(), list_.end(), item);
  if (it != list_.end()) SGSingleTable->SetRow(int(it - list_.begin()) + 1);
}

// The index in list_ for the selected row, or -1 when no absence stands behind it, as with an
// empty list. Callers test it before they index list_.
int TFAbsences::CurrentAbsence() const {
  const int index = SGSingleTable->Row() - 1;
  return index >= 0 && index < int(list_.size()) ? index : -1;
}

// The record of the second contract, 0 when there is none. It counts only when the contract kind
// is "1" and the field is a number from 1 to 0xFFFFFFFF.
std::uint32_t TFAbsences::LinkedRecord() const {
  if (TableGetFieldText(kTableStaff, employee_, kStaffFieldContractKind) != "1") return 0;
  const auto id = ParseInt64(TableGetFieldText(kTableStaff, employee_, kStaffFieldLinkedRecord));
  // The range is checked before the cast: 4294967297 would otherwise wrap to record 1, another
  // employee.
  return id && *id > 0 && *id <= 0xFFFFFFFF ? std::uint32_t(*id) : 0;
}

// Reads the file and renews list_, shown_ and the grid in one go. The key in shown_ is the index
// in list_, so none of the three may be refilled alone.
void TFAbsences::ShowStoredList() {
  list_ = LoadEmployeeAbsenceList(employee_);
  shown_.Clear();
  for (std::size_t i = 0; i < list_.size(); ++i) shown_.Keep(int(i), list_[i]);
  FillAbsencesGrid();
}

// key is the index in list_, or the size of list_ for a new absence; an empty after deletes. The
// list is read again whether the store succeeded or not, so the window shows what the file holds.
bool TFAbsences::StoreShown(int key, const std::optional<AbsenceItem>& after) {
  // Built before ShowStoredList, which clears the kept absences it is made from.
  const ShownAbsences::Change change = shown_.ChangeOf(key, after);
  const bool stored = SaveEmployeeAbsences(this, employee_, std::span(&change, 1));
  ShowStoredList();
  return stored;
}

// The window shows another record, so nothing is read again here, and before is passed by the
// caller instead of coming from shown_. Refusals are shown by SaveEmployeeAbsences, hence the
// dropped result.
void TFAbsences::StoreLinked(std::uint32_t linked, const std::optional<AbsenceItem>& before,
                             const std::optional<AbsenceItem>& after) {
  const ShownAbsences::Change change{0, before, after};
  static_cast<void>(SaveEmployeeAbsences(this, linked, std::span(&change, 1)));
}

// The absence is stored for the shown employee first; the second contract is asked about only when
// that succeeded.
void TFAbsences::BtnAddClick() {
  AbsenceItem item{};
  // -1 says that no absence of the list is being edited.
  if (!EditEmployeeAbsence(this, employee_, item, list_, -1)) return;
  const bool stored = StoreShown(int(list_.size()), item);
  SelectAbsence(item);
  if (!stored) return;
  const std::uint32_t linked = LinkedRecord();
  if (linked == 0 || Ask(this, "Искате ли да въведете отсъствието"_cp.c_str()) != IDYES) return;
  // The second contract has a list of its own, so an absence that fits the first one may still
  // overlap here; then nothing is stored for it.
  for (const AbsenceItem& a : LoadEmployeeAbsenceList(linked))
    if (Overlaps(item, a)) {
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Отсъствието се застъпва с други"_cp,
                       "отсъствия и не може да бъде добавено."_cp);
      return;
    }
  // No before makes it a new absence.
  StoreLinked(linked, std::nullopt, item);
}

void TFAbsences::BtnEditClick() {
  const int index = CurrentAbsence();
  if (index < 0) return;
  // A copy, since StoreShown replaces list_; the old value is needed later to find the same
  // absence of the second contract.
  const AbsenceItem before = list_[std::size_t(index)];
  AbsenceItem item = before;
  if (!EditEmployeeAbsence(this, employee_, item, list_, index)) return;
  const bool stored = StoreShown(index, item);
  SelectAbsence(item);
  if (!stored) return;
  const std::uint32_t linked = LinkedRecord();
  if (linked == 0) return;
  const std::vector<AbsenceItem> other = LoadEmployeeAbsenceList(linked);
  // Only an absence equal in every compared value counts as the same one. If the second contract
  // differs, the user is not asked.
  const auto match = std::find(other.begin(), other.end(), before);
  if (match == other.end()) return;
  if (Ask(this, "Искате ли да коригирате отсъствието"_cp.c_str()) != IDYES) return;
  // The absence being replaced is left out of the check, or a small shift would collide with its
  // own old dates: 3 to 7 March moved to 4 to 8 March.
  for (auto it = other.begin(); it != other.end(); ++it)
    if (it != match && Overlaps(item, *it)) {
      ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, "Отсъствието се застъпва с други"_cp,
                       "отсъствия и не може да бъде коригирано."_cp);
      return;
    }
  StoreLinked(linked, before, item);
}

void TFAbsences::BtnDeleteClick() {
  const int index = CurrentAbsence();
  if (index < 0) return;
  // The second button, No, is the default, so a hasty Enter deletes nothing.
  if (ShowMessageLines(this, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr,
                       "Избраното отсъствие ще бъде изтрито."_cp,
                       "Искате ли да продължите?"_cp) != IDYES)
    return;
  // Taken before StoreShown reads the list again and the index loses its meaning.
  const AbsenceItem copy = list_[std::size_t(index)];
  const int row = SGSingleTable->Row();
  const bool stored = StoreShown(index, std::nullopt);
  // Stays on the same row number, which is now the next absence. After deleting row 5 of 5 the row
  // count with the titles is 5, so row 4 is chosen.
  SGSingleTable->SetRow(std::min(row, SGSingleTable->RowCount() - 1));
  if (!stored) return;
  const std::uint32_t linked = LinkedRecord();
  if (linked == 0) return;
  const std::vector<AbsenceItem> other = LoadEmployeeAbsenceList(linked);
  // The deletion is offered for the second contract only when an equal absence is there.
  if (std::find(other.begin(), other.end(), copy) == other.end()) return;
  if (Ask(this, "Искате ли да изтриете отсъствието"_cp.c_str()) != IDYES) return;
  StoreLinked(linked, copy, std::nullopt);
}

void TFAbsences::BtnPrintClick() {
  // The name and the absences as the files hold them now (another
  // program's store), the absence chosen kept chosen when it is still there.
  if (employee_ != 0) {
    const int index = CurrentAbsence();
    // A copy of the absence, not its index, because the list is about to be read again.
    const std::optional<AbsenceItem> chosen =
        index >= 0 ? std::optional(list_[std::size_t(index)]) : std::nullopt;
    const int row = SGSingleTable->Row();
    SetControlText(LName, FormatPersonName(0, employee_, nullptr, 0));
    ShowStoredList();
    // The old row, cut to the new length, is the fallback; SelectAbsence moves from it only when
    // the chosen absence is found.
    SGSingleTable->SetRow(std::min(row, SGSingleTable->RowCount() - 1));
    if (chosen) SelectAbsence(*chosen);
  }
  const std::filesystem::path job = GetProgramFolder() / "Absences.stf";
  // The print program is started only on a complete job, so that it never
  // prints an earlier one.
  if (!WriteGridPrintJob(job, ControlText(LName), "", *SGSingleTable, CurrentPrinterSettings(),
                         false)) {
    ShowFileWriteError(this, job);
    return;
  }
  static_cast<void>(LaunchProgram(PrintProgramPath(), job.string(), std::nullopt));
}

// Loads the employee chosen in the list. Without a choice the current employee is loaded again,
// which also serves the first showing with an empty list.
void TFAbsences::CBStaffChange() {
  const int index = CBStaff->currentIndex();
  if (index < 0) {
    ShowEmployeeAbsences(employee_);
    return;
  }
  ShowEmployeeAbsences(std::uint32_t(ItemObject(CBStaff, index)));
}

// Only the list of employees is ordered anew; the employee shown and the absences stay.
void TFAbsences::CBSortOrderChange() {
  FillStaffList();
}

void TFAbsences::Beep() {
  ++beeps_;
  QApplication::beep();
}

// 0 means that there is nobody to step to. Stopping the timer there ends a rewind at the end of
// the staff, with one beep and not one every second.
void TFAbsences::StepTo(std::uint32_t employee) {
  if (employee == 0) {
    Beep();
    Timer->stop();
    return;
  }
  ShowEmployeeAbsences(employee);
  SelectShownEmployee();
}

void TFAbsences::SBForwardClick() {
  StepTo(NextFilteredStaff(employee_));
}

void TFAbsences::SBBackwardClick() {
  StepTo(PrevFilteredStaff(employee_));
}

void TFAbsences::SBHomeClick() {
  const std::uint32_t first = FirstFilteredStaff();
  // Already on the first employee, 0 is passed, so the user hears the beep and the absences are
  // not loaded again.
  StepTo(first != employee_ ? first : 0);
}

void TFAbsences::SBEndClick() {
  const std::uint32_t last = LastFilteredStaff();
  // The same at the other end: the last employee gives 0 and a beep.
  StepTo(last != employee_ ? last : 0);
}

// The first step comes after a full second, not at the click. While the other rewind runs, this
// turns its direction and starts the second anew.
void TFAbsences::SBFRewClick() {
  forward_ = true;
  Timer->start();
}

void TFAbsences::SBBRewClick() {
  forward_ = false;
  Timer->start();
}

void TFAbsences::SBStopClick() {
  Timer->stop();
}

void TFAbsences::TimerTimer() {
  if (forward_)
    SBForwardClick();
  else
    SBBackwardClick();
}

void TFAbsences::SBExploreClick() {
  // The hidden state before the click is the shown state after it, which makes the button a
  // toggle.
  StaffListShown(CBStaff->isHidden());
  adjustSize();
  // The width has just changed with the list, so the window is centred again across the screen and
  // keeps its height: 1000 wide on a 1920 screen gives x = 460.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move((screen->geometry().width() - width()) / 2, y());
  SelectShownEmployee();
}

void ShowAbsences(QWidget* owner, std::uint32_t employee) {
  // Leaves before the worker is paused, so that each pause is matched by the resume below.
  if (employee == 0) return;
  PauseAbsenceWorker();
  {
    // The inner block ends the window and the write scope before the leave days are recalculated
    // and the worker goes on.
    TFAbsences form(owner, employee);
    DataWindowScope writesInside;
    form.ShowModal();
  }
  // For the employee the window was opened with, even when nothing was changed. Others reached by
  // steps were recalculated when their changes were saved.
  RecalcEmployeeLeaveDays(employee);
  ResumeAbsenceWorker();
}

}  // namespace personnel
