// The leave position of an employee: for every absence kind that takes part
// in the balances (Payments.dat field 20), year by year from 2011, the days
// due, used and left, and the rests carried over from earlier years with
// what was used of them and what is left.  Nothing is stored: the lines are
// computed on demand from the absences the caller passes (so a screen can
// show balances of absences it has not stored yet), the opening rests and
// the per-year due days (leave_files.h), the kind rules (absence_kinds.h)
// and the working days of the company calendar or the employee's own.
//
// Three kinds of carried rest exist beside the last-year rest: the rest of
// the year before last, a fixed 2010 rest that passes no further than the
// line of 2012, and a fixed rest of 2009 and earlier that never expires.
// Out of a year before 2015 at most 10 days in total pass into the next
// year.  Only absences without a document mark count (a request or an order
// still to be printed is left out until the mark is cleared).
//
// Sums are made in whole numbers; a value beyond the width of its field
// holds at the field's largest value, and a left value is never below 0.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "shared/calendar/absences.h"

// One line per (employee, kind, year); 27 bytes in the original layout.
struct LeaveBalance {
  std::uint32_t employee = 0;  // staff RecordId
  std::uint16_t kind = 0;      // 0 on a totals line
  std::uint16_t year = 0;      // the leave year, by the calendar year in which it begins
  std::uint8_t manual = 0;     // 1: the year's rests were entered by hand
  std::uint8_t due = 0;
  std::uint8_t used = 0;  // beyond what was booked to the rests
  std::uint8_t left = 0;  // due - used
  std::uint8_t lastYearRest = 0;
  std::uint8_t lastYearUsed = 0;
  std::uint8_t lastYearLeft = 0;
  std::uint8_t yearBeforeLastRest = 0;
  std::uint8_t yearBeforeLastUsed = 0;
  std::uint8_t yearBeforeLastLeft = 0;
  std::uint8_t rest2010 = 0;
  std::uint8_t used2010 = 0;
  std::uint8_t left2010 = 0;
  std::uint16_t restUpTo2009 = 0;
  std::uint16_t usedUpTo2009 = 0;
  std::uint16_t leftUpTo2009 = 0;

  friend bool operator==(const LeaveBalance&, const LeaveBalance&) = default;
};

// -1, 0 or 1 by employee, then year, then kind.
int CompareLeaveBalances(const LeaveBalance& a, const LeaveBalance& b);

// The lines of one kind for the years 2011 (or the employee's start year,
// when later) up to the year, in year order; none for a kind that neither
// accumulates nor is a user kind.  Used days are the working days of each
// absence of the kind, counted whole in the leave year of its start, by the
// employee's own calendar with ownCalendar, else by the company's.
void ComputeLeaveYears(std::vector<LeaveBalance>& lines, std::uint32_t employee, int kind, int year,
                       std::span<const AbsenceItem> absences, bool ownCalendar);
// Caps the last-year rests of a list of one employee sorted by
// CompareLeaveBalances to what the year before leaves (at most 10 days out
// of a year before 2015), taking the excess from the kinds with the higher
// ids first and never from lines entered by hand; passes the capped rests on
// as the year-before-last rests of the year after.  withTotals inserts after
// each year's lines a totals line of kind 0.
void ApplyCarryOverLimits(std::vector<LeaveBalance>& lines, bool withTotals);
// The lines of every kind of the balances for the employee up to the year,
// sorted by CompareLeaveBalances.
void BuildLeaveList(std::vector<LeaveBalance>& lines, std::uint32_t employee, int year,
                    std::span<const AbsenceItem> absences, bool ownCalendar);
// The line of the kind and year by the company calendar with the carry-over
// limits applied; false, and out all zero, when there is none.
bool GetLeaveBalance(std::uint32_t employee, int kind, int year, LeaveBalance& out,
                     std::span<const AbsenceItem> absences);

// Whether the absence keeps within its kind's rest beside the employee's
// other absences, as the absence dialog checks it on OK: an individual
// kind's days allowed the employee in each leave year (StaffDueDays.bin), a
// kind of so many days a leave year (with checkOtherLeave), a paid leave's
// share of its leave year and of each earlier year's rest (with
// checkPaidLeave).  False when it goes over.
bool AbsenceWithinLeaveRest(std::uint32_t employee, const AbsenceItem& absence,
                            std::span<const AbsenceItem> others, bool checkOtherLeave,
                            bool checkPaidLeave);
