// An employee's days of a month, counted the same way by the payslip, the
// absences, the insurable income, the joint payslips, the base sums and the
// month close: from the company calendar or the employee's own calendar, cut
// by the hire and leave dates, less the absences of the payslip.  Also the
// seniority-bonus percent of a Staff record.
//
// A Staff record given as an empty span means "no record".  The functions
// read the work calendar, the employees' calendars and the payment-kind
// catalogue; a calculation calls them under the engine lock (engine_state.h).
#pragma once

#include <cstdint>
#include <span>

#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"

// Staff fields of the day counts.
inline constexpr std::int16_t kStaffFieldDailyHours = 290;  // whole hours, text
inline constexpr std::int16_t kStaffFieldHireDate = 364;    // "dd.mm.yyyy"
inline constexpr std::int16_t kStaffFieldLeaveDate =
    365;  // "dd.mm.yyyy", the first day no longer employed
inline constexpr std::int16_t kStaffFieldOwnCalendar =
    615;  // 1 byte, nonzero = an individual calendar
// The fields of the seniority bonus that the payslip reads.
inline constexpr std::int16_t kStaffFieldSeniorityPercent = 210;   // percent per year
inline constexpr std::int16_t kStaffFieldSeniorityMinYears = 220;  // minimum years
inline constexpr std::int16_t kStaffFieldSpecialityService =
    230;  // length of service in the speciality

// A date field "dd.mm.yyyy" of the record; false, with three zeros, when it
// is missing or no valid date.
[[nodiscard]] bool ReadDateField(ConstRecordSpan record, std::int16_t tag, int& day, int& month,
                                 int& year);

// One flag per day of the month, day 1 first, into the first mask.size()
// entries (the rest of a longer mask cleared): the days of the employee's own
// calendar of the month with the company's days off cleared when Staff field
// 615 is set and he has a calendar line for the month, else every day the
// company calendar does not mark off; then the days before a hire date in
// the month and from a leave date in the month on are cleared, and every day
// when he was hired after the month or left on or before its 1st.  Returns
// the number of days set.
int BuildWorkingDayMask(std::uint32_t employeeId, int month, int year, ConstRecordSpan staff,
                        std::span<std::uint8_t> mask);
// The days of the mask of the record's employee; without a Staff record the
// company's working days of the month.
int CountWorkingDaysOfEmployee(int month, int year, ConstRecordSpan staff);
// Calendar days of the month from the hire date to the day before the leave
// date; 0 when hired after the month or gone by its first day; every day of
// the month without a Staff record.
int CountDaysEmployedInMonth(int month, int year, ConstRecordSpan staff);
// The employee's days less the quantities (whole days) of the payslip's
// absence items that are neither of calculation method 1 (paid leave) nor
// employer-paid sickness; not below 0.  The days that count for insurance.
int CountWorkedDays(const PayrollRecord& payslip, int month, int year, ConstRecordSpan staff);
// Staff field 290 times the employee's days less the quantities (whole days)
// of the absence items not of calculation method 1, not below 0; 0 when field
// 290 is missing or not above 0.
int CalcWorkedHours(const PayrollRecord& payslip, int month, int year, ConstRecordSpan staff);

// The whole years of the length of service in the experience field (a
// duration "10 г 3 м 5 д") times the percent field, rounded to three
// decimals.  0 when the record, the experience or the percent field is
// missing, when the minimum-years field is present and larger than the
// years.  The payslip asks with the tags 230, 220 and 210.
double GetSeniorityBonusPercent(ConstRecordSpan staff, std::int16_t experienceTag,
                                std::int16_t minYearsTag, std::int16_t percentTag);
