// Money of the payroll engine: rounding to stotinki (or euro cents), the
// integers that amounts and quantities are stored as, proration by days and
// scaling by the employee's daily working hours.
//
// Amounts are doubles in memory and 32-bit signed integers of hundredths in
// files.  The rounding is decided on the printed text of the number, and that
// text is always the "C" locale's, whatever the desktop's locale says.
//
// Every function here is a pure function of its arguments and may be called
// from any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/records/codec.h"

// The smallest amount that counts: anything below it in absolute value is
// zero to the engine.
inline constexpr double kMinMoney = 0.01;

// x rounded to two decimals, half away from zero, the half being judged on
// x printed with five decimals: 2.344996 prints "2.34500" and becomes 2.35;
// 1.005 becomes 1.01 and -1.005 becomes -1.01.  A zero result is +0.  A value
// that prints as no number (infinite, not a number) gives 0.
double RoundMoney(double x);
// x printed with three decimals and read back.
double RoundTo3Decimals(double x);

// x * 100 to the nearest whole number (by its "%.0f" text): the stotinki of
// an amount, the hundredths of an accrual quantity.  Values beyond the 32-bit
// range are held at its ends.
std::int32_t MoneyToCents(double x);
// n * 0.01.
double CentsToMoney(std::int32_t n);
// x * 1000 to the nearest whole number: the thousandths of a deduction
// quantity (a percent).  Held at the 32-bit range like MoneyToCents.
std::int32_t MoneyToThousandths(double x);
// n * 0.001.
double ThousandthsToValue(std::int32_t n);

// RoundMoney(x * a / b); x as it is (not rounded) when b is 0 or a equals b.
double ProrateByDays(int a, int b, double x);

// The leading whole number of Staff field 290 (daily working hours, which may
// read "8 часа"); 0 when the field is absent or holds no number.
int GetDailyWorkingHours(ConstRecordSpan staffRecord);
// x * h / 8 for daily working hours h of at least 1 other than 8, else x;
// always rounded with RoundMoney.
double ScaleByWorkingHours(double x, ConstRecordSpan staffRecord);
// Days of experience scaled to the employee's daily working hours h: days
// unchanged when h is absent, h <= 0 or h >= 8, or when the half-day rule is
// on and h is at least 4; otherwise days * h / 8, plus 1 when the remainder
// is at least 4.  0 for days <= 0.
int ScaleDaysByWorkingHours(int days, ConstRecordSpan staffRecord, bool halfDayRule);

// The number a text field holds, read as the C library's atof reads it: after
// leading blanks, the longest prefix that is a decimal number ('.' as the
// point, optional sign and exponent); 0 when there is none or it is no finite
// number.  Locale-free.
double TextToNumber(std::string_view text);
// The decimal integer at the start of a text (leading blanks and a sign
// allowed), as atoi reads it; 0 when there is none.  Held at the 32-bit range.
std::int32_t TextToInt(std::string_view text);
