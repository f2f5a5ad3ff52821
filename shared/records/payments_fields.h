// Payments.dat (table 10100), the payment kinds (RecordId = the kind's code):
// the fields the code reads.
#pragma once

#include "shared/records/field_tag.h"

inline constexpr FieldTag kKindFieldClass{1};  // 1 accrual, 2 absence, 3 deduction
inline constexpr FieldTag kKindFieldInput{2};  // the Staff or SalData field of the input
inline constexpr FieldTag kKindFieldSecondInput{3};
inline constexpr FieldTag kKindFieldInputPage{4};
inline constexpr FieldTag kKindFieldNumber{5};
inline constexpr FieldTag kKindFieldFullName{6};
inline constexpr FieldTag kKindFieldShortName{7};
inline constexpr FieldTag kKindFieldMethod{8};
inline constexpr FieldTag kKindFieldBaseGroup{9};
inline constexpr FieldTag kKindFieldPaidFor{10};
inline constexpr FieldTag kKindFieldTaxReduction{11};
inline constexpr FieldTag kKindFieldDayCategory{12};
inline constexpr FieldTag kKindFieldSumGroups{13};
// Of an accrual: counts for the length of service; of an absence kind, "Да":
// not counted as an absence.
inline constexpr FieldTag kKindFieldCountsForService{14};
// The leave rules of an absence kind (personnel/leave/absence_kinds.h).
// The first day of the leave year, "dd.mm"; absent: 1 January.
inline constexpr FieldTag kKindFieldLeaveYearStart{15};
// The yearly due days, 0-365; absent for kinds with individual due days.
inline constexpr FieldTag kKindFieldYearlyDays{16};
// "Да": the days not taken accumulate from year to year.
inline constexpr FieldTag kKindFieldAccumulates{17};
// "Да": the due days are set per employee; shown as "Индив.".
inline constexpr FieldTag kKindFieldIndividual{18};
// "Да": an order document is printed for the absence.
inline constexpr FieldTag kKindFieldOrderPrinted{19};
// Not empty: the kind is in the leave balances and the absences report.
inline constexpr FieldTag kKindFieldInLeaveBalances{20};
inline constexpr FieldTag kKindFieldKeptAtClose{21};
inline constexpr FieldTag kKindFieldFundType{22};
inline constexpr FieldTag kKindFieldReportCode{23};  // 2 bytes
