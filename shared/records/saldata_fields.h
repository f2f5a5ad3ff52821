// SalData.dat (table 10105), the payroll data of an employee (RecordId = the
// Staff record's): the fields the code reads.  Besides these, the value
// entered for a payment kind is kept under the kind's code as tag
// (SalDataKindField).
#pragma once

#include <cstdint>

#include "shared/records/field_tag.h"

// 1 byte of bits: kSalDataCalcAfterLeaving, kSalDataChildRelief
// (payroll/engine/payslip_calc.h).
inline constexpr FieldTag kSalDataFieldFlags{101};
inline constexpr FieldTag kSalDataFieldLecturerPay{10110};  // the amount of the lecturer hours
// The additional pay amounts of the staff schedule: for the qualification
// degree, for a scientific degree, for hard work and for a foreign language.
inline constexpr FieldTag kSalDataFieldQualificationBonus{10100};
inline constexpr FieldTag kSalDataFieldScientificDegreeBonus{10105};
inline constexpr FieldTag kSalDataFieldHardWorkBonus{10120};
inline constexpr FieldTag kSalDataFieldForeignLanguageBonus{10130};
// The amounts entered for the extra payments of the year (their kinds' codes).
inline constexpr FieldTag kSalDataFieldMay24{10140};
inline constexpr FieldTag kSalDataFieldNovember1{10142};
inline constexpr FieldTag kSalDataFieldSeptember15{10145};
inline constexpr FieldTag kSalDataFieldChristmas{10150};
inline constexpr FieldTag kSalDataFieldThirteenthOld{10155};
inline constexpr FieldTag kSalDataFieldDifferentiated{10156};
inline constexpr FieldTag kSalDataFieldResultsSum{10157};  // the results pay of the month
inline constexpr FieldTag kSalDataFieldThirteenthSum{10195};
inline constexpr FieldTag kSalDataFieldInsuredElsewhere{10200};  // income insured elsewhere
inline constexpr FieldTag kSalDataFieldOvertimePay{10215};       // the amount of the overtime
inline constexpr FieldTag kSalDataFieldAdvance{14002};           // booked as deduction 14005
// The advance entered for the next month, carried into 14002 at the close.
inline constexpr FieldTag kSalDataFieldNextAdvance{14402};
// The difference of the annual tax equalisation to deduct (or refund) in
// the month (deduction 14400).
inline constexpr FieldTag kSalDataFieldTaxEqualisation{14702};
// The non-taxable incomes of the year: nine pairs of fields from 14250 on,
// cleared at the close of November.
inline constexpr FieldTag kSalDataFieldNonTaxableIncomes{14250};
inline constexpr int kSalDataNonTaxableIncomePairs = 9;
// The tax reliefs: donations deducted at 5, 15 and 50 percent, and the
// voluntary pension contributions.
inline constexpr FieldTag kSalDataFieldDonations5{14716};
inline constexpr FieldTag kSalDataFieldDonations50{14717};
inline constexpr FieldTag kSalDataFieldDonations15{14718};
inline constexpr FieldTag kSalDataFieldChildren{14719};
inline constexpr FieldTag kSalDataFieldPensionContributions{14720};
inline constexpr FieldTag kSalDataFieldDisabledChildren{14723};

// The field of the value entered for a payment kind: the kind's code.
constexpr FieldTag SalDataKindField(std::uint32_t code) {
  return FieldTag(static_cast<std::int16_t>(code));
}
