/*
 * Lets the user enter or change one absence of an employee in a modal dialog. The handlers of the
 * kind and date controls write into the copy work_ and recount workDays_, then refresh the day
 * counts and leave rests on the form. OK runs ValidateAbsence, which reads the controls again,
 * checks them against others_ and the rests, and completes work_ before it is copied to the
 * caller's absence. The rests are kept as label captions and read back from there by the checks,
 * so a change to how a caption is written also changes what is checked.
 */
#include "personnel/records/fill_absence.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <string>

#include "payroll/engine/payment_kinds.h"
#include "personnel/leave/absence_kinds.h"
#include "personnel/leave/leave_balances.h"
#include "personnel/leave/leave_days.h"
#include "personnel/leave/leave_files.h"
#include "personnel/records/staff_services.h"
#include "personnel/records/staff_settings.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/staff_calendars.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/kept_data.h"
#include "shared/records/payments_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/messages.h"
#include "shared/ui/pick_date.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace personnel {
namespace {

// The unpaid leave up to 2018 and its successor from 2019.
constexpr int kUnpaidLeaveTo2018 = 12085;
constexpr int kUnpaidLeaveFrom2019 = 12087;
// Rests up to this size fit the std::uint8_t they are cast to when stored; a cast of 256 would
// store 0.
constexpr int kMostOldYearDays = 250;
constexpr int kMostUpTo2009Days = 1000;

bool Valid(const CalendarDate& d) {
  return IsValidDate(d.day, d.month, d.year);
}

int Compare(const CalendarDate& a, const CalendarDate& b) {
  return CompareDates(a.day, a.month, a.year, b.day, b.month, b.year);
}

int WorkDaysOf(const CalendarDate& a, const CalendarDate& b) {
  return WorkingDaysBetween(a.day, a.month, a.year, b.day, b.month, b.year);
}

// Writes 0 as an empty text. CaptionNumber and WholeNumber read an empty text back as 0, so the
// round trip keeps the value.
std::string NumberText(int n) {
  return n != 0 ? std::to_string(n) : std::string();
}

std::string KindField(int kind, FieldTag tag) {
  return TableGetFieldText(kTablePaymentKinds, std::uint32_t(kind), tag);
}

// A field read by its first letter: "Д" or "д".
bool BeginsWithYes(const std::string& text) {
  return !text.empty() && (text[0] == "Д"_cp.view()[0] || text[0] == "д"_cp.view()[0]);
}

// A kind counts as sick leave when the payment kinds give it a non-zero employer-paid code. Kind 0
// means nothing is chosen and is ruled out before the lookup.
bool IsSickKind(int kind) {
  return kind != 0 && GetEmployerPaidSickCode(std::uint32_t(kind)) != 0;
}

// Pads the number to two digits, so 3 gives "03  " before the text. The 16 characters hold the
// longest int with its sign, the two spaces and the closing null.
std::string Numbered(int n, const std::string& text) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%02d  ", n);
  return prefix + text;
}

// A whole number of an edit, else 0; text beyond 15 characters is ignored.
int WholeNumber(const QLineEdit* edit) {
  // The bounds below keep each value under a million in size, so the sum of four edits in
  // EditOldYearDaysChange cannot overflow an int.
  std::string text = ControlText(edit).substr(0, 15);
  if (text.empty() || !ValidateByType(text, ValueType::INTEGER)) return 0;
  const auto n = ParseInt64(text);
  return n && *n > -1000000 && *n < 1000000 ? int(*n) : 0;
}

// The number a caption shows; an empty caption is 0.
int CaptionNumber(const QLabel* label) {
  const auto n = ParseInt64(ControlText(label));
  return n ? int(*n) : 0;
}

QLabel* CaptionLabel(QWidget* parent, std::string_view caption) {
  auto* label = new QLabel(parent);
  SetCaption(label, caption);
  return label;
}

// isHidden tells whether the widget itself was hidden, not whether its parent is out of view.
// Callers must therefore check the panel's own flag first, as ValidateAbsence does with
// panel2Shown_.
bool Shown(const QWidget* w) {
  return !w->isHidden() && w->isEnabled();
}

}  // namespace

void FillAbsenceKindCombo(QComboBox* combo) {
  combo->clear();
  const int count = TableRecordCount(kTablePaymentKinds);
  // Counts the kinds offered, not the records read, so the numbers run without gaps: if the second
  // of three records is deleted, the others show as 01 and 02. The choice is later read by its
  // record id, not by this number.
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (TableIsDeletedAt(kTablePaymentKinds, i)) continue;
    const std::uint32_t id = TableRecordIdAt(kTablePaymentKinds, i);
    if (KindField(int(id), kKindFieldInLeaveBalances).empty()) continue;
    AddItem(combo, Numbered(++n, KindField(int(id), kKindFieldShortName)), id);
  }
}

// Keeps a reference to the caller's absence, which must outlive the form, but copies the other
// absences, so the list is not needed after construction. An absence equal to an empty AbsenceItem
// is treated as new, which later lets a change of kind reset the sick-leave boxes.
TFFillAbsence::TFFillAbsence(QWidget* owner, AbsenceItem& absence,
                             std::span<const AbsenceItem> list, std::uint32_t employee)
    : FormBase(owner, "FFillAbsence", " Отсъствие на служител"_cp),
      absence_(absence),
      work_(absence),
      employee_(employee),
      newAbsence_(absence == AbsenceItem{}) {
  // Compares by value, so the stored entry of the absence being edited drops out. Otherwise it
  // would overlap with itself and use up its own rest.
  for (const AbsenceItem& a : list)
    if (!(a == absence)) others_.push_back(a);

  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  root->addLayout(top);
  CmbAbsence = MakeControl<QComboBox>(this, "CmbAbsence");
  CmbAbsence->setMinimumWidth(220);
  top->addWidget(CmbAbsence);
  auto* right = new QVBoxLayout;
  top->addLayout(right);
  LLongName = MakeControl<QLabel>(this, "LLongName");
  right->addWidget(LLongName);
  auto* dates = new QGridLayout;
  right->addLayout(dates);
  LblFromDate = MakeControl<QLabel>(this, "LblFromDate", "От дата"_cp);
  EFromDate = MakeControl<QLineEdit>(this, "EFromDate");
  BtnFromDate = MakeControl<QPushButton>(this, "BtnFromDate", "...");
  LblToDate = MakeControl<QLabel>(this, "LblToDate", "До дата"_cp);
  EToDate = MakeControl<QLineEdit>(this, "EToDate");
  BtnToDate = MakeControl<QPushButton>(this, "BtnToDate", "...");
  dates->addWidget(LblFromDate, 0, 0);
  dates->addWidget(EFromDate, 0, 1);
  dates->addWidget(BtnFromDate, 0, 2);
  dates->addWidget(LblToDate, 1, 0);
  dates->addWidget(EToDate, 1, 1);
  dates->addWidget(BtnToDate, 1, 2);
  LblCalendarDays = MakeControl<QLabel>(this, "LblCalendarDays");
  LblWorkDays = MakeControl<QLabel>(this, "LblWorkDays");
  LblLimitedLeft = MakeControl<QLabel>(this, "LblLimitedLeft", "Остатък:"_cp);
  LblLimited = MakeControl<QLabel>(this, "LblLimited");
  dates->addWidget(LblCalendarDays, 2, 1);
  dates->addWidget(LblWorkDays, 3, 1);
  dates->addWidget(LblLimitedLeft, 4, 0);
  dates->addWidget(LblLimited, 4, 1);
  CBOrder = MakeControl<QCheckBox>(this, "CBOrder", " Отпечатване на заповед"_cp);
  ChkEmployerPays = MakeControl<QCheckBox>(
      this, "ChkEmployerPays", " Работодателят изплаща първите дни от болничния лист"_cp);
  ChkContinuation =
      MakeControl<QCheckBox>(this, "ChkContinuation", " Болничният лист е продължение"_cp);
  right->addWidget(CBOrder);
  right->addWidget(ChkEmployerPays);
  right->addWidget(ChkContinuation);

  DaysPanel = MakeControl<QWidget>(this, "DaysPanel");
  auto* days = new QGridLayout(DaysPanel);
  days->addWidget(CaptionLabel(DaysPanel, "От тях за"_cp), 1, 0);
  days->addWidget(CaptionLabel(DaysPanel, "Остатък"_cp), 2, 0);
  LblCurrYear = MakeControl<QLabel>(DaysPanel, "LblCurrYear");
  EditCurrYear = MakeControl<QLineEdit>(DaysPanel, "EditCurrYear");
  // Not for typing: it shows what remains of the working days after the old-year shares, as worked
  // out by EditOldYearDaysChange.
  EditCurrYear->setReadOnly(true);
  LblCurrRest = MakeControl<QLabel>(DaysPanel, "LblCurrRest");
  days->addWidget(LblCurrYear, 0, 1);
  days->addWidget(EditCurrYear, 1, 1);
  days->addWidget(LblCurrRest, 2, 1);
  // One row for each entry of old_, in the same order: the names of the year label, the edit and
  // the rest label. The grid columns start at 2 because 0 holds the row captions and 1 the current
  // year.
  const char* const names[4][3] = {{"LblOldYear1", "EditOldYear1", "LblRest1"},
                                   {"LblOldYear2", "EditOldYear2", "LblRest2"},
                                   {"Lbl2010", "Edit2010", "LblRest2010"},
                                   {"Lbl2009", "Edit2009", "LblRest2009"}};
  for (int c = 0; c < 4; ++c) {
    OldColumn& col = old_[std::size_t(c)];
    col.year = MakeControl<QLabel>(DaysPanel, names[c][0]);
    col.edit = MakeControl<QLineEdit>(DaysPanel, names[c][1]);
    // Three characters allow at most 999; the tighter limits for each column are checked in
    // ValidateAbsence.
    col.edit->setMaxLength(3);
    col.rest = MakeControl<QLabel>(DaysPanel, names[c][2]);
    days->addWidget(col.year, 0, c + 2);
    days->addWidget(col.edit, 1, c + 2);
    days->addWidget(col.rest, 2, c + 2);
  }
  // These two columns stand for fixed years, so they are captioned once. The captions of columns 0
  // and 1 depend on the leave year and are set by ShowLeaveRests.
  SetCaption(old_[2].year, "2010");
  SetCaption(old_[3].year, "2009");
  root->addWidget(DaysPanel);

  Panel2 = MakeControl<QWidget>(this, "Panel2");
  auto* panel2 = new QGridLayout(Panel2);
  panel2->addWidget(CaptionLabel(Panel2, "Ползвани"_cp), 2, 0);
  panel2->addWidget(CaptionLabel(Panel2, "Разрешени"_cp), 3, 0);
  for (int c = 0; c < 5; ++c) {
    YearColumn& col = years_[std::size_t(c)];
    // Gives the control names the numbers 21 to 25, so the first column has LblYear21 and the last
    // LblYear25.
    const std::string n = std::to_string(21 + c);
    col.year = MakeControl<QLabel>(Panel2, "LblYear" + n);
    col.days = MakeControl<QLabel>(Panel2, "LblDays" + n);
    col.used = MakeControl<QLabel>(Panel2, "LblUsedDays" + n);
    col.allowed = MakeControl<QLabel>(Panel2, "LblRest" + n);
    panel2->addWidget(col.year, 0, c + 1);
    panel2->addWidget(col.days, 1, c + 1);
    panel2->addWidget(col.used, 2, c + 1);
    panel2->addWidget(col.allowed, 3, c + 1);
  }
  root->addWidget(Panel2);
  Panel2->hide();

  auto* ok = AddOkCancelButtons(*this, root, "BtnOk", "OK");

  for (QLabel* l :
       {LblCalendarDays, LblWorkDays, old_[0].rest, old_[1].rest, old_[2].rest, old_[3].rest})
    l->clear();

  // Must follow the creation of the controls it fills and come before the connections below.
  // Connected earlier, each text set while loading would run a handler on a half-filled form;
  // FormCreate calls the handlers it needs itself.
  FormCreate();

  connect(CmbAbsence, &QComboBox::currentIndexChanged, this, [this] { CmbAbsenceChange(); });
  // textChanged fires for typed text and for text set by the program, so work_ follows both.
  // editingFinished, connected below, comes when the user presses Enter or leaves the edit, and
  // that is when the text is tidied.
  connect(EFromDate, &QLineEdit::textChanged, this, [this] { EFromDateChange(); });
  connect(EToDate, &QLineEdit::textChanged, this, [this] { EToDateChange(); });
  connect(EFromDate, &QLineEdit::editingFinished, this, [this] { EFromDateExit(); });
  connect(EToDate, &QLineEdit::editingFinished, this, [this] { EToDateExit(); });
  for (const OldColumn& col : old_)
    connect(col.edit, &QLineEdit::textChanged, this, [this] { EditOldYearDaysChange(); });
  connect(BtnFromDate, &QPushButton::clicked, this, [this] { BtnFromDateClick(); });
  connect(BtnToDate, &QPushButton::clicked, this, [this] { BtnToDateClick(); });
  connect(ok, &QPushButton::clicked, this, [this] { BtnOkClick(); });
}

// Loads work_ into the controls. The order matters: the kind must be settled before the sick-leave
// boxes and panels are set up, and the old-year edits must be filled before CmbAbsenceChange,
// which clears those that do not apply to the leave year.
void TFFillAbsence::FormCreate() {
  // The days are counted by the work calendar as the files hold it now
  // (another copy of the program may have changed it since the last look).
  FollowKeptData();
  FillAbsenceKindCombo(CmbAbsence);
  int index = FindItemObject(CmbAbsence, work_.Kind());
  if (index < 0 && !newAbsence_ && work_.Kind() != 0) {
    // A stored absence of a kind the list does not offer keeps its kind: it
    // is shown after the offered ones, never replaced by the first of them.
    std::string name = KindField(work_.Kind(), kKindFieldShortName);
    if (name.empty()) name = std::to_string(work_.Kind());
    AddItem(CmbAbsence, Numbered(CmbAbsence->count() + 1, name), std::uint32_t(work_.Kind()));
    index = CmbAbsence->count() - 1;
  }
  if (index < 0 && CmbAbsence->count() > 0) {
    index = 0;
    // Written to work_ by hand, since the combo has no handler connected yet and the steps below
    // read the kind from work_.
    work_.SetKind(int(ItemObject(CmbAbsence, 0)));
  }
  CmbAbsence->setCurrentIndex(index);
  const CalendarDate first = work_.First(), last = work_.Last();
  if (Valid(first)) SetControlText(EFromDate, FormatDate(first.day, first.month, first.year));
  if (Valid(last)) SetControlText(EToDate, FormatDate(last.day, last.month, last.year));
  // The old-year edits are still empty here, so the current year first gets the whole count; the
  // last call of this method takes the loaded shares off it.
  RecountAbsenceDays();
  SetControlText(old_[0].edit, NumberText(work_.restLastYear));
  SetControlText(old_[1].edit, NumberText(work_.restYearBefore));
  SetControlText(old_[2].edit, NumberText(work_.rest2010));
  SetControlText(old_[3].edit, NumberText(work_.RestUpTo2009()));
  // A non-zero mark shows as checked. ValidateAbsence writes back 2 or 0, and CmbAbsenceChange
  // clears the box if the kind prints no order.
  CBOrder->setChecked(work_.leftOut != 0);
  SetSickLeaveDefaults();
  CmbAbsenceChange();
  EditOldYearDaysChange();
}

// Sets both boxes from the kind and flags in work_. The employer flag is stored the other way
// round: it means that no days are paid, so a sick leave without it shows the box checked. With
// flags 0, a sick kind gives continuation off and employer pays on. Kind 0 checks both, and any
// other kind that is not sick leave clears both.
void TFFillAbsence::SetSickLeaveDefaults() {
  const int kind = work_.Kind();
  const bool sick = IsSickKind(kind);
  ChkContinuation->setChecked(kind == 0 || (sick && (work_.flags & kAbsenceContinuesPrevious)));
  ChkEmployerPays->setChecked(kind == 0 || (sick && !(work_.flags & kAbsenceEmployerPaysNoDays)));
}

// Recounts the period in work_ and sets workDays_, the number the share and limit checks rely on.
// Without two valid dates the count is 0 and the captions are empty.
void TFFillAbsence::RecountAbsenceDays() {
  const CalendarDate first = work_.First(), last = work_.Last();
  if (!Valid(first) || !Valid(last)) {
    workDays_ = 0;
    LblCalendarDays->clear();
    LblWorkDays->clear();
    EditCurrYear->clear();
    return;
  }
  const auto caption = [](int n, const char* one, const char* many) {
    // Counts outside 1 to 9999 show nothing, for instance while the last day is still before the
    // first.
    if (n <= 0 || n > 9999) return std::string();
    return std::to_string(n) + (n == 1 ? one : many);
  };
  const int calendar = CountCalendarDays(first, last);
  SetControlText(LblCalendarDays,
                 caption(calendar, "  календарен ден"_cp.c_str(), "  календарни дни"_cp.c_str()));
  int work = WorkDaysOf(first, last);
  SetControlText(LblWorkDays,
                 caption(work, "  работен ден"_cp.c_str(), "  работни дни"_cp.c_str()));
  // Uses the same bounds as the caption, so workDays_ is never negative and never differs from the
  // number shown.
  if (work <= 0 || work > 9999) work = 0;
  workDays_ = work;
  // Puts in the full count first; EditOldYearDaysChange then takes off the old-year shares, so 10
  // working days with 4 booked to last year leave 6.
  SetControlText(EditCurrYear, NumberText(work));
  EditOldYearDaysChange();
}

// Chooses what the form shows for the kind. Individual due days that do not accumulate show the
// five years of Panel2, a kind with a yearly limit shows one remaining number, and an accumulating
// kind shows DaysPanel with its shares. ValidateAbsence follows the flags set here when it decides
// which checks to run.
void TFFillAbsence::CmbAbsenceChange() {
  const int index = CmbAbsence->currentIndex();
  if (index < 0) return;
  const int kind = int(ItemObject(CmbAbsence, index));
  work_.SetKind(kind);
  SetControlText(LLongName, Numbered(index + 1, KindField(kind, kKindFieldFullName)));
  UpdateSickLeaveBoxes();
  // A new absence takes the sick-leave defaults of its kind, as at opening.
  if (newAbsence_) SetSickLeaveDefaults();
  const bool order = BeginsWithYes(KindField(kind, kKindFieldOrderPrinted));
  SetControlState(CBOrder, order, order);
  // Unchecked as well as hidden, because ValidateAbsence stores the mark from the box whether or
  // not it can be seen.
  if (!order) CBOrder->setChecked(false);
  individual_ = IsIndividualDueDaysKind(kind);
  accumulating_ = IsAccumulatingKind(kind);
  if (individual_ && !accumulating_) {
    ShowIndividualLeaveYears();
  } else {
    SetControlState(Panel2, false, false);
    panel2Shown_ = false;
  }
  limited_ = false;
  yearlyDays_ = 0;
  // A limit applies when the kind has a start for its leave year and more than 0 yearly days;
  // individual kinds take their days from the staff due days instead.
  if (!individual_ && !KindField(kind, kKindFieldLeaveYearStart).empty()) {
    yearlyDays_ = GetKindYearlyDays(kind);
    limited_ = yearlyDays_ > 0;
  }
  if (limited_) {
    // Numbers left in the hidden old-year edits are not stored: ValidateAbsence clears the shares
    // and returns before it reads them.
    SetControlState(DaysPanel, false, false);
    daysPanelShown_ = false;
    SetControlState(LblLimitedLeft, true, true);
    SetControlState(LblLimited, true, true);
    limitedShown_ = true;
  } else {
    SetControlState(LblLimitedLeft, true, false);
    SetControlState(LblLimited, true, false);
    limitedShown_ = false;
    SetControlState(DaysPanel, accumulating_, accumulating_);
    daysPanelShown_ = accumulating_;
    LblCurrYear->setEnabled(accumulating_);
    LblCurrRest->setEnabled(accumulating_);
    // Opens or closes the four columns together; for an accumulating kind ShowLeaveRests then
    // closes those that do not belong to the leave year.
    for (int c = 0; c < 4; ++c) SetOldColumn(c, accumulating_);
  }
  ShowLeaveRests();
}

void TFFillAbsence::SetOldColumn(int column, bool enabled) {
  const OldColumn& col = old_[std::size_t(column)];
  SetControlState(col.year, enabled, enabled);
  SetControlState(col.rest, enabled, enabled);
  SetControlState(col.edit, enabled, true);
  // EditOldYearDaysChange adds up the four edits without asking whether they are enabled, so a
  // number left in a closed column would still reduce the current year's share.
  if (!enabled) col.edit->clear();
}

// Offers the box that matters for the first day. A sick leave beginning on 31.12.2023 gets the
// employer's days, one beginning on 01.01.2024 gets the continuation. Before 2007, without a valid
// first day or for other kinds, both are hidden.
void TFFillAbsence::UpdateSickLeaveBoxes() {
  const CalendarDate first = work_.First();
  if (IsSickKind(work_.Kind()) && Valid(first) && first.year > 2006) {
    const bool from2024 = Compare(first, {1, 1, 2024}) >= 0;
    SetControlState(ChkContinuation, from2024, from2024);
    SetControlState(ChkEmployerPays, !from2024, !from2024);
  } else {
    ChkContinuation->hide();
    ChkEmployerPays->hide();
  }
}

// Shows what is left for the leave year in which the absence begins, counting the other absences
// but not this one. It must run again whenever the kind or the first day changes, since either can
// move the leave year.
void TFFillAbsence::ShowLeaveRests() {
  const int kind = work_.Kind();
  CalendarDate ref = work_.First();
  // Without a first day yet, the rests are those on 1 January of the current year in the system
  // settings.
  if (!Valid(ref)) ref = {1, 1, GetSystemSettings().CurrentYear()};
  const int leaveYear = GetLeaveYearOfDate(kind, ref.day, ref.month, ref.year);
  if (limited_) {
    CalendarDate end;
    GetLeaveYearEnd(kind, ref.day, ref.month, ref.year, end.day, end.month, end.year);
    // The end of the previous leave year. With a year ending on 31.12.2023, absences starting
    // after 31.12.2022 and up to 31.12.2023 count.
    const CalendarDate before{end.day, end.month, end.year - 1};
    int used = 0;
    for (const AbsenceItem& a : others_) {
      if (a.Kind() != kind) continue;
      const CalendarDate s = a.First();
      // An absence belongs as a whole to the leave year of its first day, even if it runs past the
      // end. With 20 yearly days and 12 used this way, 8 are left.
      if (Compare(s, before) > 0 && Compare(s, end) <= 0) used += WorkDaysOf(s, a.Last());
    }
    // A rest others went over shows below 0.
    SetControlText(LblLimited, std::to_string(yearlyDays_ - used));
    return;
  }
  if (!daysPanelShown_) return;
  SetControlText(LblCurrYear, std::to_string(leaveYear));
  if (leaveYear > 2010) {
    LeaveBalance b;
    // Takes others_, the list without this absence, so its own days do not lower the rest it is
    // checked against.
    GetLeaveBalance(employee_, kind, leaveYear, b, others_);
    // A rest others went over shows below 0.
    SetControlText(LblCurrRest, NumberText(int(b.due) - int(b.used)));
    SetControlText(old_[0].rest, NumberText(int(b.lastYearRest) - int(b.lastYearUsed)));
    SetControlText(old_[1].rest, NumberText(int(b.yearBeforeLastRest) - int(b.yearBeforeLastUsed)));
    SetControlText(old_[2].rest, NumberText(int(b.rest2010) - int(b.used2010)));
    SetControlText(old_[3].rest, NumberText(int(b.restUpTo2009) - int(b.usedUpTo2009)));
    SetControlText(old_[0].year, std::to_string(leaveYear - 1));
    SetControlText(old_[1].year, std::to_string(leaveYear - 2));
    // The columns are opened so that no year appears twice. Leave year 2011 uses the fixed columns
    // 2010 and 2009; 2012 adds last year, 2011; 2013 has 2012 and 2011 in the first two columns
    // and closes 2010. The column up to 2009 stays open throughout.
    SetOldColumn(0, leaveYear >= 2012);
    SetOldColumn(1, leaveYear >= 2013);
    SetOldColumn(2, leaveYear <= 2012);
    SetOldColumn(3, true);
  } else {
    // Up to leave year 2010 there is no split by year: one column for the previous year is open
    // and no rests are shown.
    LblCurrRest->clear();
    SetControlText(old_[0].year, "мин. год."_cp);
    old_[0].rest->clear();
    SetOldColumn(0, true);
    for (int c = 1; c < 4; ++c) SetOldColumn(c, false);
  }
}

// Splits the absence over five leave years, the last being the year of its last day: for 2024 they
// are 2020 to 2024. Years that the absence touches with working days get their days, the days used
// by other absences and the days allowed.
void TFFillAbsence::ShowIndividualLeaveYears() {
  SetControlState(Panel2, true, true);
  panel2Shown_ = true;
  SetControlState(DaysPanel, false, false);
  daysPanelShown_ = false;
  for (const YearColumn& col : years_)
    for (QLabel* l : {col.days, col.used, col.allowed}) l->clear();
  const CalendarDate first = work_.First(), last = work_.Last();
  if (!Valid(last)) {
    for (const YearColumn& col : years_) col.year->clear();
    return;
  }
  const int kind = work_.Kind();
  int startDay = 1, startMonth = 1;
  GetLeaveYearStart(kind, startDay, startMonth);
  for (int c = 0; c < 5; ++c) {
    const YearColumn& col = years_[std::size_t(c)];
    const int y = last.year - 4 + c;
    SetControlText(col.year, std::to_string(y));
    int days = 0;
    // Leave year y runs from its start in y to the day before the same date in y + 1, which
    // PrevDay finds below. With a start on 1 September, an absence from 25.08.2023 to 10.09.2023
    // puts its days up to 31.08 under 2022 and the rest under 2023.
    CalendarDate yearStart{startDay, startMonth, y}, yearEnd{startDay, startMonth, y + 1};
    if (y >= 2000 && y <= 2099 && Valid(first)) {
      PrevDay(yearEnd.day, yearEnd.month, yearEnd.year);
      const CalendarDate from = Compare(first, yearStart) > 0 ? first : yearStart;
      const CalendarDate to = Compare(last, yearEnd) < 0 ? last : yearEnd;
      if (Compare(from, to) <= 0) days = WorkDaysOf(from, to);
    }
    if (days > 0) {
      col.year->setEnabled(true);
      SetControlText(col.days, std::to_string(days));
      SetControlText(col.used,
                     NumberText(CountKindWorkDaysInPeriod(kind, yearStart, yearEnd, others_)));
      StaffDueDaysEntry due;
      FindStaffDueDays(employee_, std::uint16_t(kind), std::uint16_t(y), due);
      SetControlText(col.allowed, NumberText(due.dueDays));
    } else {
      // The disabled year label marks a column without days of this absence; ValidateAbsence skips
      // the column because of it.
      col.year->setEnabled(false);
    }
  }
}

// The current year's share is what the old-year shares leave of workDays_. When they cover the
// whole period or more, the edit is empty and reads as 0; a sum above workDays_ is refused on OK.
void TFFillAbsence::EditOldYearDaysChange() {
  int sum = 0;
  for (const OldColumn& col : old_) sum += WholeNumber(col.edit);
  if (sum < workDays_)
    SetControlText(EditCurrYear, std::to_string(workDays_ - sum));
  else
    EditCurrYear->clear();
}

// Takes over the date as soon as the text is a valid one. Half-typed text is ignored, so work_
// keeps the last valid date, and the same date written again changes nothing.
void TFFillAbsence::EFromDateChange() {
  int d = 0, m = 0, y = 0;
  if (!ParseDate(ValueType::DATE, ControlText(EFromDate), d, m, y) || !IsValidDate(d, m, y)) return;
  const CalendarDate date{d, m, y};
  if (date == work_.First()) return;
  work_.SetFirst(date);
  RecountAbsenceDays();
  if (panel2Shown_) ShowIndividualLeaveYears();
  UpdateSickLeaveBoxes();
  ShowLeaveRests();
}

// Does not refresh the leave rests: the leave year hangs on the first day. The five years of
// Panel2 do move with the last day.
void TFFillAbsence::EToDateChange() {
  int d = 0, m = 0, y = 0;
  if (!ParseDate(ValueType::DATE, ControlText(EToDate), d, m, y) || !IsValidDate(d, m, y)) return;
  const CalendarDate date{d, m, y};
  if (date == work_.Last()) return;
  work_.SetLast(date);
  RecountAbsenceDays();
  if (panel2Shown_) ShowIndividualLeaveYears();
}

// Rewrites the edit from work_ in the standard form. Text that gave no valid date, even an emptied
// edit, is replaced by the last valid date. Setting the text runs EFromDateChange again, which
// stops because the date is the same.
void TFFillAbsence::EFromDateExit() {
  const CalendarDate d = work_.First();
  if (!Valid(d)) return;
  const std::string text = FormatDate(d.day, d.month, d.year);
  if (ControlText(EFromDate) != text) SetControlText(EFromDate, text);
  const bool on = IsSickKind(work_.Kind()) && d.year > 2006;
  ChkEmployerPays->setEnabled(on);
  ChkContinuation->setEnabled(on);
}

void TFFillAbsence::EToDateExit() {
  const CalendarDate d = work_.Last();
  if (!Valid(d)) return;
  const std::string text = FormatDate(d.day, d.month, d.year);
  if (ControlText(EToDate) != text) SetControlText(EToDate, text);
}

void TFFillAbsence::BtnFromDateClick() {
  PickDateForControl(this, EFromDate);
  EFromDate->setFocus();
}

void TFFillAbsence::BtnToDateClick() {
  PickDateForControl(this, EToDate);
  EToDate->setFocus();
}

// Returns false in every case, so a check can show its message and fail in one return statement.
// Without a focus control the focus is not moved.
bool TFFillAbsence::Refuse(QWidget* focus, const char* line1, const char* line2,
                           const char* line3) {
  ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, line1, line2, line3);
  if (focus) FocusControlForInput(focus);
  return false;
}

// Text that fails the date check is reported as invalid; an empty text, or one that gives no real
// date, is reported as required. The result is written on success only.
bool TFFillAbsence::ReadDateEdit(QLineEdit* edit, QLabel* label, CalendarDate& out) {
  std::string text = ControlText(edit);
  const std::string original = text;
  if (!text.empty() && !ValidateByType(text, ValueType::DATE)) {
    ShowInvalidField(edit, ControlText(label));
    return false;
  }
  // ValidateByType can change the text it checks, so the changed form goes back into the edit.
  // That also runs the change handler, which keeps work_ in step.
  if (text != original) SetControlText(edit, text);
  int d = 0, m = 0, y = 0;
  if (text.empty() || !ParseDate(ValueType::DATE, text, d, m, y) || !IsValidDate(d, m, y)) {
    ShowRequiredField(edit, ControlText(label));
    return false;
  }
  out = {d, m, y};
  return true;
}

// Checks the form in a fixed order, stops at the first failure and fills work_ on the way. A
// failed run can leave work_ partly changed, but the caller's absence is untouched and the next OK
// goes through the steps again.
bool TFFillAbsence::ValidateAbsence() {
  // 1: the kind.
  const int index = CmbAbsence->currentIndex();
  const int kind = index >= 0 ? int(ItemObject(CmbAbsence, index)) : 0;
  // Starts from the combo each time, so a swap of the unpaid leave kind below is worked out anew
  // when OK is pressed again.
  work_.SetKind(kind);
  if (kind == 0) {
    ShowRequiredField(CmbAbsence, "Отсъствие"_cp);
    return false;
  }
  // 2-4: the dates.
  CalendarDate first, last;
  if (!ReadDateEdit(EFromDate, LblFromDate, first)) return false;
  if (!ReadDateEdit(EToDate, LblToDate, last)) return false;
  if (Compare(last, first) < 0) {
    ShowInvalidField(EToDate, ControlText(LblToDate));
    return false;
  }
  // 5: a balanced, accumulating kind stays inside one calendar year.
  if (IsAccumulatingKind(kind) && !KindField(kind, kKindFieldInLeaveBalances).empty() &&
      first.year != last.year)
    return Refuse(nullptr, "За този вид отсъствие не е разрешено въвеждането"_cp.c_str(),
                  "на период, който обхваща различни календарни години."_cp.c_str(),
                  "Въведете отделно отсъствие за всяка от годините."_cp.c_str());
  // 6-7: the unpaid leave changed its kind on 01.01.2019.
  const CalendarDate change{1, 1, 2019};
  if ((kind == kUnpaidLeaveTo2018 || kind == kUnpaidLeaveFrom2019) && Compare(first, change) < 0 &&
      Compare(last, change) >= 0)
    return Refuse(nullptr, "Отсъствието трябва да се раздели на две"_cp.c_str(),
                  "- до 01.01.2019 г. и след това."_cp.c_str());
  // Periods across the change were refused above, so one end is enough to tell the side. The kind
  // is then corrected without a message: 12085 for a period from 10.01.2019 becomes 12087.
  if (kind == kUnpaidLeaveTo2018 && Compare(first, change) >= 0)
    work_.SetKind(kUnpaidLeaveFrom2019);
  else if (kind == kUnpaidLeaveFrom2019 && Compare(last, change) < 0)
    work_.SetKind(kUnpaidLeaveTo2018);
  // 8: no overlap; periods touching on one day overlap.
  for (const AbsenceItem& a : others_)
    if (Compare(last, a.First()) >= 0 && Compare(first, a.Last()) <= 0)
      return Refuse(EToDate, "За този период вече има"_cp.c_str(), "въведено отсъствие"_cp.c_str());
  // 9.
  work_.SetFirst(first);
  work_.SetLast(last);
  // The checks below compare with workDays_ and the current year's share, so both must match the
  // dates just stored.
  RecountAbsenceDays();
  // 10: the rest of a limited kind.
  if (limitedShown_ && CurrentLeaveLimitChecks().otherLeave &&
      CaptionNumber(LblLimited) < workDays_)
    return Refuse(EToDate, "Броят на въведените дни не може да надвишава"_cp.c_str(),
                  "размера на съответния остатък."_cp.c_str());
  // 11-12: the document mark and the sick-leave flags.
  work_.leftOut = CBOrder->isChecked() ? 2 : 0;
  // Clears both marks before setting either, so one left from an earlier kind or date does not
  // survive; the other bits of flags stay as they are.
  work_.flags &= std::uint8_t(~(kAbsenceEmployerPaysNoDays | kAbsenceContinuesPrevious));
  if (IsSickKind(work_.Kind()) && first.year > 2006) {
    if (first.year < 2024) {
      // The flag says that the employer pays no days, so it is set when the box is not checked.
      if (!ChkEmployerPays->isChecked()) work_.flags |= kAbsenceEmployerPaysNoDays;
    } else if (ChkContinuation->isChecked()) {
      work_.flags |= kAbsenceContinuesPrevious;
    }
  }
  // 13: a continuation needs a sick leave just before.
  if (work_.flags & kAbsenceContinuesPrevious) {
    // Finds the last other absence that starts no later than this one. The loop stops at the first
    // later start, so it relies on the list being in order of first day. If the others start on
    // 02.03, 10.03 and 20.04 and this one on 12.03, next is 2 and the one before is that of 10.03.
    std::size_t next = 0;
    while (next < others_.size() && Compare(others_[next].First(), first) <= 0) ++next;
    // With next at 0 nothing starts earlier, and the test also keeps next - 1 from running below
    // the first item.
    if (next == 0 || !IsSickKind(others_[next - 1].Kind()))
      return Refuse(nullptr, "Няма отсъствие, което може да бъде продължено."_cp.c_str());
    // The range includes the previous leave's last day and this one's first. In an ordinary week,
    // Friday to Monday gives 2 and passes, while Thursday to Monday gives 3 and the user is asked
    // to confirm.
    if (WorkDaysOf(others_[next - 1].Last(), first) > 2 &&
        ShowMessageLines(this, MB_YESNO | MB_ICONQUESTION, nullptr,
                         "Между началото на тези болнични"_cp,
                         "и края на предишните има интервал."_cp,
                         "Наистина ли болничният лист е продължение?"_cp) != IDYES)
      return false;
  }
  // 14.
  work_.restLastYear = work_.restYearBefore = work_.rest2010 = 0;
  // The shares are emptied before the return for kinds without DaysPanel, so an absence changed to
  // such a kind keeps no days booked to earlier years.
  work_.SetRestUpTo2009(0);
  const char* overRest = "Броят на въведените дни не може да надвишава"_cp.c_str();
  const char* overRest2 = "размера на съответния остатък."_cp.c_str();
  // 15: the allowed days of each leave year of an individual kind.
  if (panel2Shown_) {
    for (const YearColumn& col : years_) {
      if (!Shown(col.year)) continue;
      // Using up exactly what is allowed passes: 20 allowed with 12 used and 8 new is accepted, 9
      // new is refused. An empty caption counts as 0.
      if (CaptionNumber(col.allowed) < CaptionNumber(col.days) + CaptionNumber(col.used))
        return Refuse(nullptr,
                      "Броят на дните, които служителят може да използва трябва"_cp.c_str(),
                      "да е по-малък от броя на разрешените дни за всяка година."_cp.c_str());
    }
  }
  // 16.
  if (!daysPanelShown_) return true;
  // 17: the current year's share.
  const bool paidCheck = CurrentLeaveLimitChecks().paidLeave;
  // An overdrawn rest counts as 0, so with a rest of -3 a share of 0 still passes while a share of
  // 1 is refused.
  if (paidCheck && WholeNumber(EditCurrYear) > std::max(0, CaptionNumber(LblCurrRest)))
    return Refuse(nullptr, overRest, overRest2);
  // 18: the shares of the earlier years' rests.
  int values[4] = {};
  for (int c = 0; c < 4; ++c) {
    const OldColumn& col = old_[std::size_t(c)];
    // A closed column keeps its 0 in values, so nothing is booked to a year that does not apply.
    if (!col.edit->isEnabled()) continue;
    if (!CheckIntegerInRange(col.edit, values[c], ControlText(col.year), false, 0,
                             c == 3 ? kMostUpTo2009Days : kMostOldYearDays))
      return false;
    if (paidCheck && values[c] > std::max(0, CaptionNumber(col.rest)))
      return Refuse(col.edit, overRest, overRest2);
  }
  // Stored once the four columns have passed their own checks; their total is compared with the
  // working days last.
  work_.restLastYear = std::uint8_t(values[0]);
  work_.restYearBefore = std::uint8_t(values[1]);
  work_.rest2010 = std::uint8_t(values[2]);
  work_.SetRestUpTo2009(values[3]);
  // 19.
  if (values[0] + values[1] + values[2] + values[3] > workDays_)
    return Refuse(nullptr, "Броят на въведените дни е по-голям от"_cp.c_str(),
                  "броя на работните дни в зададения период."_cp.c_str());
  return true;
}

// The one place where the caller's absence is written. After a failed check the form stays open
// with the entries as they are.
void TFFillAbsence::BtnOkClick() {
  if (!ValidateAbsence()) return;
  absence_ = work_;
  accept();
}

bool EditEmployeeAbsence(QWidget* owner, std::uint32_t employee, AbsenceItem& absence,
                         std::span<const AbsenceItem> list, int /*index*/) {
  // The form refers to the caller's absence for as long as it is open, so the absence must not
  // move meanwhile. If the form is cancelled, it returns unchanged.
  TFFillAbsence form(owner, absence, list, employee);
  RecordEditorScope writesOnOk;
  return form.ShowModal() == QDialog::Accepted;
}

}  // namespace personnel
