// The absences of a month in the payslip: the employee's absence periods
// that touch the month are counted in his working days and split into the
// part paid from earlier years' leave, the first days of sickness paid by the
// employer and the rest; each part becomes one accrual and one AbsenceBenefit
// record.  After the proration of the payslip the employer-paid sickness days
// are priced at the employer's daily rate and the days paid by social
// security stay without an amount.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "payroll/engine/absence_benefit.h"
#include "payroll/engine/payslip.h"
#include "shared/calendar/absences.h"
#include "shared/records/codec.h"

// The capacity the payslip calculation lists a month's periods with.
inline constexpr int kMonthAbsenceCapacity = 64;

// The employee's periods (his absence file, sorted) that matter to the month,
// in order, at most out.size() of them: continuation flags kept only between
// two sickness periods that have employer-paid days; periods starting after
// the month left out; a period that ended before the month taken only when a
// chain of continuations following it reaches into the month.  Returns the
// number copied.
int ListAbsencesOfMonth(std::uint32_t employeeId, int month, int year, std::span<AbsenceItem> out);

// Books the month's absences into the payslip (see the top of this file) and
// returns the days booked.  The benefit records, one per added item, are
// appended to benefits when given.  pastMonth is not used.
int CalcAbsencesOfMonth(PayrollRecord& payslip, int month, int year, ConstRecordSpan staff,
                        ConstRecordSpan salData, int insuredYears, int insuredMonths,
                        double payslipHolidayBase, bool pastMonth,
                        std::vector<AbsenceBenefit>* benefits);

// The days of the period set in the employee's working-day masks, month by
// month from its from date to its to date.
int CountPeriodWorkingDays(const AbsenceItem& period, ConstRecordSpan staff);

// The insured service of the Staff record for the month: field 240 from
// February 2018 on, field 230 before, as years, months and days; zeros when
// the field is missing.
void GetInsuredServiceLength(ConstRecordSpan staff, int month, int year, int& days, int& months,
                             int& years);
// The date of the field; true when it is valid, else zeros and false.
[[nodiscard]] bool ReadStaffDate(std::int16_t tag, ConstRecordSpan staff, int& day, int& month,
                                 int& year);
// Calculation methods 2, 3 and 4.
bool IsBenefitAbsenceType(int method);

// The plain sum of the amounts of the accruals of sum group 1 that are not
// generated and have a paid-for value, and of the paid-leave absences that
// are not employer-paid sickness; the calculation takes it before the
// absences are added.
double SumDailyAverageBase(const PayrollRecord& payslip);

// Prices the employer-paid sickness of the finished payslip: the daily base is
// Staff field 355, else salary plus the seniority bonus at seniorityPercent,
// over the month's working days; the rate is the larger of it and the daily
// average (sumDailyAverageBase over the working days, when the employee has
// days in the month), 70 % of it for periods from July 2010, 0 without six
// months of insured service.  The items of codes 12055 and 12057 and of the
// benefit methods lose their amounts.  Each benefit record is matched to the
// next accrual of its code; the walk stops at the first without one.
void PriceEmployerPaidSickness(PayrollRecord& payslip, int month, int year, ConstRecordSpan staff,
                               double salary, double seniorityPercent, double sumDailyAverageBase,
                               bool employeeHasDays, bool sixMonthsInsured,
                               std::span<const AbsenceBenefit> benefits);
