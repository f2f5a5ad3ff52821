// Building a month's declaration-1 record of an employee from his Staff
// record, his payroll data (SalData) and his payslip, and storing the records
// of a month for every employee.
#pragma once

#include <array>
#include <cstdint>

#include "payroll/declarations/declaration_store.h"
#include "shared/records/codec.h"

// Field offsets of Declaration1Record.
namespace decl {
inline constexpr std::size_t kInsuredKind = 2;
inline constexpr std::size_t kQualificationGroup = 3;
inline constexpr std::size_t kActivityCode = 4;  // char[5]
inline constexpr std::size_t kWorkingTimeCode = 9;
inline constexpr std::size_t kPeriodStart = 10;  // u8[5]
inline constexpr std::size_t kPeriodEnd = 15;    // u8[5]
inline constexpr std::size_t kDaysCode = 20;     // char[6]
inline constexpr std::size_t kDaysWithContributions = 26;
inline constexpr std::size_t kSickDays = 27;
inline constexpr std::size_t kChildCareDays = 28;
inline constexpr std::size_t kDaysWithoutContributions = 29;
inline constexpr std::size_t kUnpaidLeaveDays = 30;
inline constexpr std::size_t kOccupationalDiseaseDays = 31;
inline constexpr std::size_t kWorkedHours = 32;    // u16
inline constexpr std::size_t kOvertimeHours = 34;  // u16
// f32 fields.
inline constexpr std::size_t kHealthIncome = 36;
inline constexpr std::size_t kChildCareIncome = 40;
inline constexpr std::size_t kBenefitBase = 44;
inline constexpr std::size_t kExtraRate = 48;
inline constexpr std::size_t kBenefitHealthRate = 56;
inline constexpr std::size_t kSocialExpenses = 60;
inline constexpr std::size_t kSocialPensionRateEmployer = 64;
inline constexpr std::size_t kSocialPensionRateEmployee = 68;
inline constexpr std::size_t kInsurableIncome = 72;
inline constexpr std::size_t kStateInsuranceRateEmployer = 76;
inline constexpr std::size_t kStateInsuranceRateEmployee = 80;
inline constexpr std::size_t kHealthRateEmployer = 84;
inline constexpr std::size_t kHealthRateEmployee = 88;
inline constexpr std::size_t kAccidentFundRate = 92;
inline constexpr std::size_t kTeachersFundRate = 96;
inline constexpr std::size_t kPensionBase = 100;
inline constexpr std::size_t kUniversalFundRateEmployer = 104;
inline constexpr std::size_t kUniversalFundRateEmployee = 108;
inline constexpr std::size_t kUnpaidLeaveHealthIncome = 112;
inline constexpr std::size_t kUnpaidLeaveHealthRate = 116;
inline constexpr std::size_t kGrossPay = 120;
inline constexpr std::size_t kGuaranteeFundRate = 124;
inline constexpr std::size_t kTaxableIncome = 128;
inline constexpr std::size_t kVoluntaryPension = 132;
inline constexpr std::size_t kVoluntaryHealth = 136;
inline constexpr std::size_t kNetPay = 140;
inline constexpr std::size_t kEmployerPaidSickDays = 144;  // u8
inline constexpr std::size_t kMonthlyTax = 145;            // f32, unaligned
}  // namespace decl

// The f32 field at the offset, and its change.
float DeclarationAmount(const Declaration1Record& record, std::size_t offset);
void SetDeclarationAmount(Declaration1Record& record, std::size_t offset, double value);

// The insured-days calendar of a month of n days: index 0 the last day of the
// month before, 1..n the days of the month, n + 1 the first day of the next.
using InsuredDays = std::array<std::uint8_t, 33>;

// The 33 flags of the employee for the month; the hire and leave dates are
// read from the given Staff record, or from the current Staff table when
// none is given (an empty span).
void BuildInsuredDaysCalendar(std::uint32_t staffId, int month, int year, ConstRecordSpan staff,
                              InsuredDays& out);
// The start and end days of up to five insured periods from the calendar;
// then the working-time code becomes 0 unless the insured kind is 16.
void SetInsuredPeriodDays(Declaration1Record& record, const InsuredDays& calendar, int daysInMonth);
// The insured working days of the month; dayFlags, when given, gets 1 for
// each of them (index day - 1).
int CountInsuredWorkingDays(std::uint32_t staffId, ConstRecordSpan staff, int month, int year,
                            std::array<std::uint8_t, 31>* dayFlags = nullptr);
// Lowers the unpaid-leave health income, then the health income, then the
// insurable income so that their sum stays within the maximum (nothing for
// a maximum of 0 or less).
void CapDeclarationIncome(Declaration1Record& record, double maximum);
// Without insurable income the days with contributions and the
// employer-paid sick days become days without contributions.
void MoveDaysWithoutIncome(Declaration1Record& record);

// The record of the month built from the three records (the Staff record may
// be empty: then the record stays zero).  current: the month's base sums are
// built afresh rather than read.
void ComputeDeclarationRecord(Declaration1Record& out, int month, int year, ConstRecordSpan staff,
                              ConstRecordSpan salData, ConstRecordSpan payslip, bool current);
// From the employee's live records, an empty record standing for a missing one.
void BuildCurrentDeclarationRecord(std::uint32_t staffId, int month, int year,
                                   Declaration1Record& out);
// The stored record when it was edited by hand; else the built one, keeping
// the stored send mark and correction code.
void GetOrBuildDeclarationRecord(std::uint32_t staffId, int month, int year,
                                 Declaration1Record& out);
// Stores the month's record of every Staff record not marked deleted.
void StoreMonthDeclarations(int month, int year);
// The same in the memory of the registered NOIData table (the month close
// saves it whole); false when the records of employees new to the table
// could not be put in, or the table is not registered.
[[nodiscard]] bool PutMonthDeclarations(int month, int year);
