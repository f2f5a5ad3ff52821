// The changeover from the lev to the euro on 1 January 2026 at 1.95583 leva
// for a euro.  Months before it stay in leva, months from 01.2026 on are in
// euro; whatever mixes months across the changeover converts with these.
#pragma once

#include <cstdint>
#include <functional>

#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"

struct MonthBaseSums;

// Leva for one euro, and one lev in euro as the extended-precision constant
// the conversions use.
inline constexpr double kLevaPerEuro = 1.95583;
inline constexpr long double kEuroPerLev = 0.5112918811962185L;

// True from January 2026 on (a month below 1 in 2026 is not).
bool IsEuroPeriod(int month, int year);
// amount / kLevaPerEuro and amount * kLevaPerEuro rounded to the nearest
// cent, half away from zero, from the exact product (only binary noise of
// the amount is allowed for), as the changeover law requires: 30.11 leva are
// 15.394998... euro, so 15.39.
double LevToEuro(double amount);
double EuroToLev(double amount);

// Every accrual and deduction amount and the five totals (accruals,
// deductions, tax base, insurable income, holiday-pay base) of the payslip;
// quantities are not touched.  toEuro: leva to euro, else euro to leva.
void ConvertPayslipCurrency(PayrollRecord& payslip, bool toEuro);
// The gross remuneration (byte 9), the benefit (18) and the net remuneration
// (27) of a month's base sums; nothing else.
void ConvertBaseSumsCurrency(MonthBaseSums& sums, bool toEuro);

// The amount in the text field: read as a number, converted with LevToEuro or
// EuroToLev and stored with two decimals; a result between -0.01 and 0.01
// (exclusive) removes the field.
void ConvertAmountText(RecordSpan record, std::int16_t tag, bool toEuro);
// The same, but an amount going to euro is rounded up to the cent: the
// amount * kEuroPerLev printed with three decimals, the third cut off and
// one cent more (away from zero) when it was not 0.  Towards leva as
// ConvertAmountText.
void ConvertAmountTextRoundUp(RecordSpan record, std::int16_t tag, bool toEuro);
// The amounts of a Staff record: fields 350 (salary) and 355 rounded up,
// field 250 plainly.
void ConvertStaffAmountsCurrency(RecordSpan staffRecord, bool toEuro);

// SalData inputs whose tag is, without a catalogue kind, an amount.
bool IsEuroAmountInputKind(std::int16_t tag);
// SalData inputs that are rates, never converted.
bool IsEuroRateInputKind(std::int16_t tag);
// The catalogue index of the first kind whose SalData input field (field 2 of
// the kind) is the tag; -1 when there is none or no catalogue.
int PaymentKindIndexByInputTag(std::int16_t tag);
// Whether a SalData field of the tag holds an amount: the input of an accrual
// of calculation method 0, 4 or 5, of an absence of method 6 or of a
// deduction of method 0; without a catalogue kind, IsEuroAmountInputKind.
bool IsSalDataAmountTag(std::int16_t tag);
// Converts the amount fields of a SalData record (IsSalDataAmountTag), as
// ConvertSalDataAmounts does; toEuro: leva to euro, else euro to leva.
void ConvertSalDataCurrency(RecordSpan salDataRecord, bool toEuro);
// Converts the fields of a SalData record that isAmountTag names amounts.
// The fields are walked as the record came in; a field longer than 32 bytes
// or with a rate tag is never converted, nor an amount that rounds to below
// 0.01 in absolute value.
void ConvertSalDataAmounts(RecordSpan salDataRecord, bool toEuro,
                           const std::function<bool(std::int16_t)>& isAmountTag);
