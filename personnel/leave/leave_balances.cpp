/*
 * Works out an employee's yearly leave balances and tells whether an absence fits in what is left
 * of them. Absences are summed for each kind and leave year, then the years are walked in order,
 * so that what one year leaves becomes the rest of the next. The lines of the listed kinds are
 * merged and sorted by year, because the carry-over limit holds for a year's kinds together and
 * can only be applied once they stand side by side. The check of an absence either counts days
 * against a yearly allowance or builds these capped balances, depending on the kind. The order is
 * therefore compute, sort, cap, and only then read a line.
 */
#include "personnel/leave/leave_balances.h"

#include <algorithm>
#include <limits>

#include "personnel/leave/absence_kinds.h"
#include "personnel/leave/leave_days.h"
#include "personnel/leave/leave_files.h"
#include "shared/calendar/staff_calendars.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/payments_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"

namespace {

// No line is older than this: an opening with an earlier start year is raised to it.
constexpr int kFirstBalanceYear = 2011;
// Years before this one pass at most kOldCarryLimit days into the next.
constexpr int kCarryLimitEndYear = 2015;
constexpr int kOldCarryLimit = 10;

// A whole number into a field of its width: never below 0, held at the
// field's largest value.
template <class Field>
Field Fit(int value) {
  // With an 8-bit field 300 becomes 255 and -5 becomes 0. The field's largest value must itself
  // fit an int, or the upper bound of the clamp would fall below the lower one.
  return Field(std::clamp(value, 0, int(std::numeric_limits<Field>::max())));
}

int Rest(int rest, int used) {
  return rest > used ? rest - used : 0;
}

// The per-line sums of ComputeLeaveYears, in whole numbers.
struct LineUsage {
  // Working days not booked to an earlier year's rest, so they count against the year's own due
  // days.
  int used = 0;
  int lastYear = 0;
  int yearBeforeLast = 0;
  int of2010 = 0;
  int upTo2009 = 0;
};

// An absence counts whole in the leave year its first day falls in, even when it runs past the end
// of that year.
LineUsage SumUsage(std::uint32_t employee, int kind, int year,
                   std::span<const AbsenceItem> absences, bool ownCalendar) {
  LineUsage usage;
  for (const AbsenceItem& a : absences) {
    if (a.Kind() != kind || a.leftOut != 0) continue;
    const CalendarDate first = a.First();
    const CalendarDate last = a.Last();
    if (GetLeaveYearOfDate(kind, first.day, first.month, first.year) != year) continue;
    int days = ownCalendar ? CountEmployeeWorkDays(employee, first, last)
                           : WorkingDaysBetween(first.day, first.month, first.year, last.day,
                                                last.month, last.year);
    // Moves booked days from the absence to the rest they were taken from. Of 10 working days with
    // 3 booked to last year and 2 to the year before, 5 remain for the year itself.
    const auto book = [&days](int booked, int& sum) {
      if (booked == 0) return;
      sum += booked;
      days -= booked;
    };
    book(a.restLastYear, usage.lastYear);
    book(a.restYearBefore, usage.yearBeforeLast);
    book(a.rest2010, usage.of2010);
    book(a.RestUpTo2009(), usage.upTo2009);
    // More days booked than the absence has working days makes this negative; the bookings stand
    // in full and the year's own usage is not lowered.
    if (days > 0) usage.used += days;
  }
  return usage;
}

// Use beyond the due days leaves 0, not a debt: 20 due and 25 used give 0, and nothing negative
// passes into the next year.
void SetLeft(LeaveBalance& line) {
  line.left = Fit<std::uint8_t>(line.due - line.used);
}

}  // namespace

// Orders by employee, then year, then kind. ApplyCarryOverLimits depends on this order to find a
// year's lines together and the higher kind ids last.
int CompareLeaveBalances(const LeaveBalance& a, const LeaveBalance& b) {
  if (a.employee != b.employee) return a.employee < b.employee ? -1 : 1;
  if (a.year != b.year) return a.year < b.year ? -1 : 1;
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  return 0;
}

// Fills the lines of one kind, oldest year first, in two passes: usage for each year, then due
// days and rests. The result is empty when the kind keeps no balance or the requested year is
// before the start. The carry-over limit is not applied here, as it needs the other kinds too.
void ComputeLeaveYears(std::vector<LeaveBalance>& lines, std::uint32_t employee, int kind, int year,
                       std::span<const AbsenceItem> absences, bool ownCalendar) {
  lines.clear();
  const bool accumulates = IsAccumulatingKind(kind);
  if (!accumulates && kind < int(kFirstUserAbsenceKind)) return;
  OldYearsRest opening;
  (void)FindOldYearsRest(employee, std::uint16_t(kind), opening);
  const int start = std::max<int>(opening.startYear, kFirstBalanceYear);

  // A year without absences gets a line as well, since the next year's rest is taken from the line
  // before it.
  for (int i = start; i <= year; ++i) {
    const LineUsage usage = SumUsage(employee, kind, i, absences, ownCalendar);
    LeaveBalance line;
    line.employee = employee;
    line.kind = std::uint16_t(kind);
    line.year = std::uint16_t(i);
    line.used = Fit<std::uint8_t>(usage.used);
    line.lastYearUsed = Fit<std::uint8_t>(usage.lastYear);
    line.yearBeforeLastUsed = Fit<std::uint8_t>(usage.yearBeforeLast);
    line.used2010 = Fit<std::uint8_t>(usage.of2010);
    line.usedUpTo2009 = Fit<std::uint16_t>(usage.upTo2009);
    lines.push_back(line);
  }
  if (lines.empty()) return;

  if (!accumulates) {
    // These kinds have no common yearly number of days, so their lines carry usage only.
    if (IsIndividualDueDaysKind(kind)) return;
    const int due = GetKindYearlyDays(kind);
    if (due == 0) return;
    for (LeaveBalance& line : lines) {
      line.due = Fit<std::uint8_t>(due);
      SetLeft(line);
    }
    return;
  }

  // State handed from one year's line to the next; the loop relies on the lines being in
  // ascending, unbroken years.
  int prevLeft = 0;
  int prevLastYearLeft = 0;
  int rest2010 = opening.rest2010;
  int restUpTo2009 = opening.restUpTo2009;
  for (LeaveBalance& line : lines) {
    const int y = line.year;
    StaffDueDaysEntry entry;
    (void)FindStaffDueDays(employee, std::uint16_t(kind), line.year, entry);
    line.manual = entry.manual;
    line.due = entry.dueDays;
    SetLeft(line);

    // A rest typed by hand stands; else none before the year it can first
    // exist and before the start, the opening one in the start year, and
    // what the year before left after that.
    const auto carried = [&](int typed, int firstYear, int opened, int previous) {
      // If 2011 leaves 8 days, 2012 shows 8 as last year's rest; with 3 of them used, 2013 shows 5
      // as the rest of the year before last. An opening rest for last year is taken only when the
      // start is 2012 or later, since the first-year test comes first.
      if (line.manual != 0) return typed;
      if (y < firstYear || y < start) return 0;
      return y == start ? opened : previous;
    };
    line.lastYearRest =
        Fit<std::uint8_t>(carried(entry.lastYearRest, 2012, opening.lastYearRest, prevLeft));
    line.lastYearLeft = Fit<std::uint8_t>(Rest(line.lastYearRest, line.lastYearUsed));
    line.yearBeforeLastRest = Fit<std::uint8_t>(
        carried(entry.yearBeforeLastRest, 2013, opening.yearBeforeLastRest, prevLastYearLeft));
    line.yearBeforeLastLeft =
        Fit<std::uint8_t>(Rest(line.yearBeforeLastRest, line.yearBeforeLastUsed));

    // The line shows the rest before this year's use, and the running value then goes down to what
    // is left.
    line.rest2010 = Fit<std::uint8_t>(rest2010);
    rest2010 = Rest(rest2010, line.used2010);
    line.left2010 = Fit<std::uint8_t>(rest2010);
    // Cleared only after the line is filled: 2012 still shows its 2010 days, and a line for 2013
    // starts with none. The rest up to 2009 below has no such end.
    if (y >= 2012) rest2010 = 0;

    line.restUpTo2009 = Fit<std::uint16_t>(restUpTo2009);
    restUpTo2009 = Rest(restUpTo2009, line.usedUpTo2009);
    line.leftUpTo2009 = Fit<std::uint16_t>(restUpTo2009);

    prevLeft = line.left;
    prevLastYearLeft = line.lastYearLeft;
  }
}

// Expects the lines of a single employee in CompareLeaveBalances order, as years are told apart by
// the year alone. Each round caps the rests of the following year, so a year's own rests are final
// by the time its round comes.
void ApplyCarryOverLimits(std::vector<LeaveBalance>& lines, bool withTotals) {
  const auto groupEnd = [&lines](std::size_t from) {
    std::size_t to = from;
    while (to < lines.size() && lines[to].year == lines[from].year) ++to;
    return to;
  };
  std::size_t begin = 0;
  while (begin < lines.size()) {
    const std::size_t end = groupEnd(begin);
    const int year = lines[begin].year;
    int allowed = 0;
    for (std::size_t n = begin; n < end; ++n) allowed += lines[n].left;
    // The limit is for all kinds together. With 8 and 7 days left in 2013, 10 of the 15 may pass
    // into 2014 and the excess is 5. From 2015 on the limit is simply what was left, which a typed
    // rest in the next year can still exceed.
    if (year < kCarryLimitEndYear && allowed > kOldCarryLimit) allowed = kOldCarryLimit;

    if (end < lines.size()) {
      const std::size_t nextEnd = groupEnd(end);
      int total = 0;
      for (std::size_t n = end; n < nextEnd; ++n) total += lines[n].lastYearRest;
      int excess = total - allowed;
      // The cut falls on the kinds with the higher ids first.
      for (std::size_t n = nextEnd; excess > 0 && n-- > end;) {
        LeaveBalance& line = lines[n];
        // A typed rest counts in the total but is never cut, so part of the excess may remain when
        // the loop ends.
        if (line.manual != 0 || line.lastYearRest == 0) continue;
        const int take = std::min<int>(line.lastYearRest, excess);
        line.lastYearRest = Fit<std::uint8_t>(line.lastYearRest - take);
        // Must follow the cut, because the loop below passes this value on to the year after. In
        // the 8 and 7 example the higher kind goes down to 2 and the other keeps 8.
        line.lastYearLeft = Fit<std::uint8_t>(Rest(line.lastYearRest, line.lastYearUsed));
        excess -= take;
      }
      // What is left of the capped rest is the year-before-last rest a year on.
      for (std::size_t n = end; n < nextEnd; ++n) {
        const LeaveBalance& line = lines[n];
        // The search can begin after the next year's group because the lines are sorted by year.
        const auto after = std::find_if(lines.begin() + std::ptrdiff_t(nextEnd), lines.end(),
                                        [&line](const LeaveBalance& l) {
                                          return l.kind == line.kind && l.year == line.year + 1;
                                        });
        if (after == lines.end() || after->manual != 0) continue;
        after->yearBeforeLastRest = line.lastYearLeft;
        after->yearBeforeLastLeft =
            Fit<std::uint8_t>(Rest(after->yearBeforeLastRest, after->yearBeforeLastUsed));
      }
    }

    // Done after the capping above, since the insertion shifts every later line and would make the
    // group bounds wrong.
    if (withTotals) {
      LineUsage sum;
      int due = 0, lastYearRest = 0, yearBeforeLastRest = 0, rest2010 = 0, restUpTo2009 = 0;
      for (std::size_t n = begin; n < end; ++n) {
        const LeaveBalance& l = lines[n];
        due += l.due;
        sum.used += l.used;
        lastYearRest += l.lastYearRest;
        sum.lastYear += l.lastYearUsed;
        yearBeforeLastRest += l.yearBeforeLastRest;
        sum.yearBeforeLast += l.yearBeforeLastUsed;
        rest2010 += l.rest2010;
        sum.of2010 += l.used2010;
        restUpTo2009 += l.restUpTo2009;
        sum.upTo2009 += l.usedUpTo2009;
      }
      // Only the fields set below are filled; the kind and what is left of the older rests keep
      // their initial values.
      LeaveBalance totals;
      totals.employee = lines[begin].employee;
      totals.year = std::uint16_t(year);
      totals.due = Fit<std::uint8_t>(due);
      totals.used = Fit<std::uint8_t>(sum.used);
      // Taken from the sums, so one kind's overuse lowers it: 20 due with 25 used and 10 due with
      // 4 used give 1, though the lines themselves show 0 and 6.
      totals.left = Fit<std::uint8_t>(due - sum.used);
      totals.lastYearRest = Fit<std::uint8_t>(lastYearRest);
      totals.lastYearUsed = Fit<std::uint8_t>(sum.lastYear);
      totals.yearBeforeLastRest = Fit<std::uint8_t>(yearBeforeLastRest);
      totals.yearBeforeLastUsed = Fit<std::uint8_t>(sum.yearBeforeLast);
      totals.rest2010 = Fit<std::uint8_t>(rest2010);
      totals.used2010 = Fit<std::uint8_t>(sum.of2010);
      totals.restUpTo2009 = Fit<std::uint16_t>(restUpTo2009);
      totals.usedUpTo2009 = Fit<std::uint16_t>(sum.upTo2009);
      lines.insert(lines.begin() + std::ptrdiff_t(end), totals);
      // Steps over the inserted totals, which have the same year and would otherwise be read as
      // another group.
      begin = end + 1;
    } else {
      begin = end;
    }
  }
}

// Gathers the lines of each kind that is not deleted and is marked for the balances. The rests are
// not yet capped; callers wanting the limit run ApplyCarryOverLimits on the result.
void BuildLeaveList(std::vector<LeaveBalance>& lines, std::uint32_t employee, int year,
                    std::span<const AbsenceItem> absences, bool ownCalendar) {
  lines.clear();
  std::vector<LeaveBalance> kindLines;
  const int count = TableRecordCount(kTablePaymentKinds);
  for (int n = 0; n < count; ++n) {
    if (TableIsDeletedAt(kTablePaymentKinds, n)) continue;
    const std::uint32_t kind = TableRecordIdAt(kTablePaymentKinds, n);
    if (TableGetFieldText(kTablePaymentKinds, kind, kKindFieldInLeaveBalances).empty()) continue;
    ComputeLeaveYears(kindLines, employee, int(kind), year, absences, ownCalendar);
    lines.insert(lines.end(), kindLines.begin(), kindLines.end());
  }
  std::stable_sort(lines.begin(), lines.end(), [](const LeaveBalance& a, const LeaveBalance& b) {
    return CompareLeaveBalances(a, b) < 0;
  });
}

bool GetLeaveBalance(std::uint32_t employee, int kind, int year, LeaveBalance& out,
                     std::span<const AbsenceItem> absences) {
  // All the kinds are built even though one is asked for, because the others' left days decide how
  // much of this kind's rest is cut.
  std::vector<LeaveBalance> lines;
  BuildLeaveList(lines, employee, year, absences, false);
  ApplyCarryOverLimits(lines, false);
  const auto line = std::find_if(lines.begin(), lines.end(), [&](const LeaveBalance& l) {
    return l.kind == kind && l.year == year;
  });
  // Without a matching line the caller gets an empty balance and false, never a stale value.
  out = line != lines.end() ? *line : LeaveBalance{};
  return line != lines.end();
}

namespace {

int WorkDaysOf(const CalendarDate& a, const CalendarDate& b) {
  return WorkingDaysBetween(a.day, a.month, a.year, b.day, b.month, b.year);
}

int CompareDays(const CalendarDate& a, const CalendarDate& b) {
  return CompareDates(a.day, a.month, a.year, b.day, b.month, b.year);
}

// Splits the absence at the leave year bounds and checks each part against that year's own
// allowance. With a leave year from 1 March, an absence from 25 February to 5 March 2024 puts its
// days to 29 February in the year begun in 2023 and the rest in 2024.
bool WithinIndividualDueDays(std::uint32_t employee, const AbsenceItem& absence,
                             std::span<const AbsenceItem> others) {
  const int kind = absence.Kind();
  const CalendarDate first = absence.First(), last = absence.Last();
  int startDay = 1, startMonth = 1;
  GetLeaveYearStart(kind, startDay, startMonth);
  for (int y = last.year - 4; y <= last.year; ++y) {
    if (y < 2000 || y > 2099) continue;
    const CalendarDate yearStart{startDay, startMonth, y};
    CalendarDate yearEnd{startDay, startMonth, y + 1};
    // The leave year ends the day before the next one starts.
    PrevDay(yearEnd.day, yearEnd.month, yearEnd.year);
    const CalendarDate from = CompareDays(first, yearStart) > 0 ? first : yearStart;
    const CalendarDate to = CompareDays(last, yearEnd) < 0 ? last : yearEnd;
    const int days = CompareDays(from, to) <= 0 ? WorkDaysOf(from, to) : 0;
    // A year the absence has no working days in cannot refuse it, even if the other absences
    // already exceed its allowance.
    if (days <= 0) continue;
    StaffDueDaysEntry due;
    FindStaffDueDays(employee, std::uint16_t(kind), std::uint16_t(y), due);
    if (due.dueDays < days + CountKindWorkDaysInPeriod(kind, yearStart, yearEnd, others))
      return false;
  }
  return true;
}

}  // namespace

// True means nothing speaks against the absence, which includes kinds with no limit and checks
// switched off by the flags. The individual allowance is checked whatever the flags say. The
// others must not contain the absence itself, as its days are added to theirs.
bool AbsenceWithinLeaveRest(std::uint32_t employee, const AbsenceItem& absence,
                            std::span<const AbsenceItem> others, bool checkOtherLeave,
                            bool checkPaidLeave) {
  const int kind = absence.Kind();
  const CalendarDate first = absence.First(), last = absence.Last();
  if (kind == 0 || !IsValidDate(first.day, first.month, first.year) ||
      !IsValidDate(last.day, last.month, last.year))
    return true;
  const int work = std::clamp(WorkDaysOf(first, last), 0, 9999);
  // An individual kind: the days allowed the employee in each of the five
  // leave years up to the absence's last day that it has days in.
  if (IsIndividualDueDaysKind(kind) && !IsAccumulatingKind(kind))
    return WithinIndividualDueDays(employee, absence, others);
  // A kind of so many days a leave year.
  if (!IsIndividualDueDaysKind(kind) &&
      !TableGetFieldText(kTablePaymentKinds, std::uint32_t(kind), kKindFieldLeaveYearStart)
           .empty()) {
    if (const int yearly = GetKindYearlyDays(kind); yearly > 0) {
      if (!checkOtherLeave) return true;
      CalendarDate end;
      GetLeaveYearEnd(kind, first.day, first.month, first.year, end.day, end.month, end.year);
      // The leave year is taken as the days after this date up to its end: for an end on 31
      // December 2024, absences starting after 31 December 2023 count, each with all its working
      // days.
      const CalendarDate before{end.day, end.month, end.year - 1};
      int used = 0;
      for (const AbsenceItem& a : others)
        if (a.Kind() == kind && CompareDays(a.First(), before) > 0 &&
            CompareDays(a.First(), end) <= 0)
          used += WorkDaysOf(a.First(), a.Last());
      // With 10 days a year and 7 used, 3 more fit and 4 do not. Once the allowance is overdrawn,
      // only an absence without working days passes.
      return work <= std::max(0, yearly - used);
    }
  }
  // A paid leave: its share of the year and of each earlier year's rest.
  if (!IsAccumulatingKind(kind) || !checkPaidLeave) return true;
  const int leaveYear = GetLeaveYearOfDate(kind, first.day, first.month, first.year);
  // The employee's absences are those given (under the writer's lock the
  // file is not read again), this one among them.
  std::vector<AbsenceItem> all(others.begin(), others.end());
  all.push_back(absence);
  const AbsencesInHand inHand(employee, all);
  LeaveBalance b;
  // Balances start in 2011, so for an earlier leave year the balance stays as initialised.
  if (leaveYear > 2010) (void)GetLeaveBalance(employee, kind, leaveYear, b, others);
  const int booked = absence.restLastYear + absence.restYearBefore + absence.rest2010 +
                     absence.RestUpTo2009();
  // Days not booked to an older rest fall on the year's own due days: 8 working days with 3 booked
  // need 5 from the year.
  const int share = booked < work ? work - booked : 0;
  const auto rest = [](int due, int used) { return std::max(0, due - used); };
  // Each source has to cover its own part; spare days in one do not make up for a shortage in
  // another.
  return share <= rest(b.due, b.used) &&
         absence.restLastYear <= rest(b.lastYearRest, b.lastYearUsed) &&
         absence.restYearBefore <= rest(b.yearBeforeLastRest, b.yearBeforeLastUsed) &&
         absence.rest2010 <= rest(b.rest2010, b.used2010) &&
         absence.RestUpTo2009() <= rest(b.restUpTo2009, b.usedUpTo2009);
}
