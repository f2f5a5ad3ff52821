// The pricing of the absence parts booked into a payslip: paid leave from the
// holiday-pay base, benefits for incapacity from the average of the six
// months before the absence, the child-under-two amount, or an amount entered
// per day.  Each priced part is an AbsenceBenefit record, which also keeps
// the figures of the six-month average for the sick-leave entries of the
// declarations.  Also the holiday-pay base that applies to a leave (raised
// after a salary increase) and the one-time build of StaffHolidayBases.bin.
//
// Amounts are in the currency of the payslip month: the figures of months
// before January 2026 are converted to euro for a payslip from then on.
// Every daily rate that divides by a month's working days is 0 in a month
// without working days.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "payroll/engine/payslip.h"
#include "shared/calendar/absences.h"
#include "shared/records/codec.h"

// Calculation methods of absence kinds (PaymentKind::method).
inline constexpr int kAbsenceNoAmount = 0;
inline constexpr int kAbsencePaidLeave = 1;
inline constexpr int kAbsenceBenefit80 = 2;
inline constexpr int kAbsenceBenefit90 = 3;
inline constexpr int kAbsenceBenefit90Insured =
    4;  // 90 %, at least the minimum wage, six months insured
inline constexpr int kAbsenceChildUnder2 = 5;
inline constexpr int kAbsencePerDay = 6;

struct AbsenceBenefit {
  std::uint16_t code = 0;     // payment code of the booked part
  std::uint8_t startDay = 0;  // from date of the absence period
  std::uint8_t startMonth = 0;
  std::uint16_t startYear = 0;
  std::uint16_t days = 0;  // days priced
  double dailyRate = 0;
  double amount = 0;
  double percent = 0;                  // 80 or 90 for benefits, else 0
  std::int32_t monthsWorkingDays = 0;  // of the six months looked at
  double grossSum = 0;
  double dailyGrossAverage = 0;
  std::int32_t grossDays = 0;
  double netSum = 0;
  double dailyNetAverage = 0;  // capped at the maximum insurable income a day
  std::int32_t netDays = 0;
  double benefitSum = 0;  // incapacity benefits already paid in those months
  std::int32_t benefitDays = 0;
  double minimumWageSum = 0;  // days counted at the minimum wage
  std::int32_t minimumWageDays = 0;
  double selfInsuredSum = 0;  // months counted whole from the self-insured income
  std::int32_t selfInsuredDays = 0;
  double holidayBase = 0;  // the base the leave pay uses

  bool operator==(const AbsenceBenefit&) const = default;
};

// Whether insured service of years and months reaches six months: not when the
// years are negative, or 0 with fewer than 6 months.
bool HasSixMonthsInsuredService(int years, int months);

// Prices the part: zeroes the record, sets the code, the days and the period
// start, then by the calculation method (see the methods above); working days
// are those of the payslip month, periods the month's period list that the
// period belongs to.
void CalcAbsenceBenefit(std::uint32_t employeeId, int method, int days, int workingDays,
                        const AbsenceItem& period, int insuredYears, int insuredMonths, int month,
                        int year, double payslipHolidayBase, double enteredDailyAmount,
                        AbsenceBenefit& out, std::span<const AbsenceItem> periods);
// The six-month figures of the record, from the six months before the given
// month (the month of the period start), for a payslip of payslipMonth.
void CalcSixMonthBase(std::uint32_t employeeId, int month, int year, AbsenceBenefit& record,
                      int payslipMonth, int payslipYear);
// The from date of the period, or of the period right before it in the list
// when that one has the same code and ends the day before (then true).
bool FindLeaveStart(const AbsenceItem& period, int& day, int& month, int& year,
                    std::span<const AbsenceItem> periods);
// The holiday-pay base for a leave starting on the date.
double GetLeaveHolidayBase(std::uint32_t employeeId, int day, int month, int year,
                           double sixMonthBase, int payslipMonth, int payslipYear,
                           double payslipHolidayBase);
// The base raised after a salary increase.
double IndexHolidayBaseToSalary(std::uint32_t employeeId, int day, int month, int year, double base,
                                int payslipMonth, int payslipYear, double payslipHolidayBase);
// Builds StaffHolidayBases.bin once from the base sums of 2010-2014 of table
// 10140; nothing when the file exists.
void MigrateHolidayBases();

// How the leave base calculates a past month's payslip from given Staff and
// SalData records (the payslip calculation with its past-month flag).  The
// payslip calculation installs itself here; without it no month is
// calculated and the fallbacks of each step apply.
using PastMonthCalculation =
    std::function<void(PayrollRecord& out, int month, int year, ConstRecordSpan staff,
                       ConstRecordSpan salData, bool pastMonth)>;
void SetPastMonthCalculation(PastMonthCalculation calculation);
