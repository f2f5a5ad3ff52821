/*
 * Checks the rounding, stored-integer, proration, working-hours and text-reading functions of the
 * payroll money code. Most tests walk a table of inputs with the results wanted. Two rounding
 * tests instead compare many values with RoundMoneyByPrintf, which follows the same rule through
 * printed text, and with the "%.0f" text of x * 100. Results of rounding are compared with exact
 * equality, since a rounded amount has to be the very double that its two-decimal literal gives.
 */
#include "payroll/engine/money.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "testsupport/comma_locale.h"
#include "testsupport/record_file_builder.h"

namespace {

// A Staff record with field 290 (daily working hours) holding the text, or
// without the field.
TestRecord StaffWithHours(std::optional<std::string> hours) {
  TestRecord record(7);
  record.Text(100, "17");
  // An absent field and a field without a number are separate cases for the callers, so nothing is
  // written when hours is empty.
  if (hours) record.Text(290, *hours);
  return record;
}

}  // namespace

// The cases on either side of the limit show the rule: 0.0049999 prints "0.00500", whose last
// three digits are 500, and goes up to 0.01; 0.004994 prints "0.00499", gives 499 and goes down to
// 0.
TEST(Money, RoundMoneyJudgesTheHalfOnFiveDecimals) {
  const std::pair<double, double> cases[] = {
      {2.344994, 2.34},
      {2.344996, 2.35},
      {0.005, 0.01},
      {-0.005, -0.01},
      {1.999999, 2.00},
      {-2.344996, -2.35},
      {12345678.125, 12345678.13},
      {1.005, 1.01},
      {-1.005, -1.01},
      {2.675, 2.68},
      {-2.344994, -2.34},
      {0.0049999, 0.01},
      {0.004994, 0.00},
      {100.0, 100.0},
      {-0.0, 0.0},
      {21474836.47, 21474836.47},
  };
  for (const auto& [x, want] : cases) {
    EXPECT_EQ(RoundMoney(x), want) << x;
  }
  // -0.0 compares equal to 0.0, so EXPECT_EQ cannot see the sign of a zero and signbit has to be
  // asked.
  EXPECT_FALSE(std::signbit(RoundMoney(-0.001))) << "a zero result is +0";
  EXPECT_EQ(RoundMoney(std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_EQ(RoundMoney(std::nan("")), 0.0);
}

// The rule as printf states it, for comparison.
double RoundMoneyByPrintf(double x) {
  // Needs a finite x: the five decimals guarantee three digits at the end for stoi. For 2.344996
  // the text is "2.34500", r is 500 and t is 2.34, so the result is the printed 2.35.
  std::string text = StrPrintf("%.05f", x);
  const int r = std::stoi(text.substr(text.size() - 3));
  text.resize(text.size() - 3);
  const double t = ParseDouble(text).value_or(0);
  if (r < 500) return t + 0.0;
  // The direction comes from x and not from t: -0.005 is cut to -0.00, which is not below zero,
  // and would otherwise be moved up to 0.01.
  return ParseDouble(StrPrintf("%.02f", x < 0 ? t - 0.01 : t + 0.01)).value_or(0) + 0.0;
}

TEST(Money, RoundingAgreesWithThePrintedTextOfPrintf) {
  // The fixed seed gives the same values in each run, so a failure can be repeated; the unsigned
  // multiplication below wraps by definition.
  std::uint64_t seed = 12345;
  for (int i = 0; i < 100000; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The three scales give values up to about 10, 10 thousand and 100 million; the last go past
    // the 32-bit range once counted in cents, so the clamp below is exercised too.
    const double scale = (i % 3 == 0) ? 1e-3 : (i % 3 == 1) ? 1.0 : 1e4;
    double x = double(std::int64_t(seed >> 20) % 20000000 - 10000000) * scale / 997.0;
    if (i % 4 == 0)
      x = double(std::int64_t(seed >> 40) % 2000000 - 1000000) / 1000.0 + 0.005;  // halves
    ASSERT_EQ(RoundMoney(x), RoundMoneyByPrintf(x)) << StrPrintf("%.17g", x);
    // The text is read into 64 bits first and clamped afterwards, as x * 100 can reach about 10^10
    // here.
    const long long cents = std::stoll(StrPrintf("%.0f", x * 100));
    ASSERT_EQ(MoneyToCents(x), std::clamp<long long>(cents, INT32_MIN, INT32_MAX))
        << StrPrintf("%.17g", x);
  }
}

TEST(Money, RoundingAgreesWithPrintfOnExactHalvesAndAtTheEndsOfTheRange) {
  std::vector<double> values;
  // Binary fractions whose printed decimals end exactly on a half: printf
  // takes the even neighbour.
  for (int k = -4096; k <= 4096; ++k) {
    // For example 1/64 is 0.015625, exactly between 0.01562 and 0.01563, and prints as 0.01562.
    values.push_back(k / 64.0);
    values.push_back(k / 2048.0);
    values.push_back(k * 3 / 128.0 + 1000);
    values.push_back(k / 200.0);  // the cents' halves as decimals
  }
  for (double x = 1e-320; x < 1e13; x *= 3.7) {  // from the tiniest to past the exact range
    values.push_back(x);
    values.push_back(-x);
    // The neighbour just below x + 0.005: for a tiny x it is still printed as 0.00500 and has to
    // round up to 0.01.
    values.push_back(std::nextafter(x + 0.005, 0.0));
  }
  // Values on both sides of 1e10, where RoundMoney passes from whole-number arithmetic to printed
  // text, and on both sides of the largest amount that fits 32 bits of cents.
  for (const double x :
       {0.0, -0.0, 9999999999.995, 9999999999.994999, 1e10, 1e10 + 0.005, -9999999999.995,
        21474836.475, 21474836.485, -21474836.485, 4503599627370496.5, 123456789012.345})
    values.push_back(x);
  for (const double x : values) {
    const double want = RoundMoneyByPrintf(x);
    const double got = RoundMoney(x);
    ASSERT_EQ(got, want) << StrPrintf("%.17g", x);
    ASSERT_EQ(std::signbit(got), std::signbit(want)) << StrPrintf("%.17g", x);
    const long long cents = std::stoll(StrPrintf("%.0f", x * 100));
    ASSERT_EQ(MoneyToCents(x), std::clamp<long long>(cents, INT32_MIN, INT32_MAX))
        << StrPrintf("%.17g", x);
  }
}

TEST(Money, RoundingIsTheSameUnderADecimalCommaLocale) {
  CommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_EQ(RoundMoney(2.344996), 2.35);
  EXPECT_EQ(RoundMoney(-1.005), -1.01);
  EXPECT_EQ(RoundTo3Decimals(1.23456), 1.235);
  EXPECT_EQ(MoneyToCents(19.99), 1999);
  EXPECT_EQ(TextToNumber("3.75"), 3.75);
}

TEST(Money, StoredIntegersAndBack) {
  EXPECT_EQ(MoneyToCents(19.99), 1999);
  // n * 0.01 as the stored programs compute it: within a unit of the last
  // place of the decimal, and the same amount once rounded.
  EXPECT_DOUBLE_EQ(CentsToMoney(1999), 19.99);
  EXPECT_EQ(RoundMoney(CentsToMoney(1999)), 19.99);
  EXPECT_EQ(MoneyToThousandths(2.2), 2200);
  EXPECT_DOUBLE_EQ(ThousandthsToValue(2200), 2.2);
  EXPECT_EQ(MoneyToCents(1234.56), 123456);
  EXPECT_EQ(MoneyToCents(-1234.56), -123456);
  EXPECT_EQ(MoneyToCents(21.5f), 2150);
  // 2.2f widens to a double slightly above 2.2, and the rounding to whole thousandths has to
  // absorb the difference.
  EXPECT_EQ(MoneyToThousandths(2.2f), 2200);
  EXPECT_EQ(RoundTo3Decimals(1.23456), 1.235);
  // Out of the 32-bit range the integer stops at its ends instead of wrapping.
  EXPECT_EQ(MoneyToCents(3e7), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(MoneyToCents(-3e7), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(MoneyToCents(std::nan("")), 0);
}

TEST(Money, ProrateByDays) {
  // 1000.005 * 10 / 20 is 500.0025, which rounds to 500.00; the next two cases return x with its
  // third decimal because equal days or a zero divisor skip the rounding.
  EXPECT_EQ(ProrateByDays(10, 20, 1000.005), 500.00);
  EXPECT_EQ(ProrateByDays(20, 20, 1000.005), 1000.005);
  EXPECT_EQ(ProrateByDays(5, 0, 123.456), 123.456);
  EXPECT_EQ(ProrateByDays(7, 22, 1500), 477.27);
}

TEST(Money, ScaleByWorkingHours) {
  const std::pair<std::optional<std::string>, double> cases[] = {
      {"4", 500.00},   {"8", 1000.00},        {std::nullopt, 1000.00}, {"0", 1000.00},
      {"10", 1250.00}, {"6 часа"_cp, 750.00}, {"часа"_cp, 1000.00},    {"-4", 1000.00},
  };
  for (const auto& [hours, want] : cases) {
    const TestRecord staff = StaffWithHours(hours);
    EXPECT_EQ(ScaleByWorkingHours(1000, staff.Image()), want) << hours.value_or("(absent)");
  }
  EXPECT_EQ(ScaleByWorkingHours(1000.004, StaffWithHours(std::nullopt).Image()), 1000.00)
      << "always rounded";
  // 333.33 * 7 / 8 is 291.66375; the judging decimals are 375, so it rounds down.
  EXPECT_EQ(ScaleByWorkingHours(333.33, StaffWithHours("7").Image()), 291.66);
}

// The half-day rule matters only from four hours up: three hours give 11 days with it or without
// it, while four hours give 30 with it and 15 without.
TEST(Money, ScaleDaysByWorkingHours) {
  struct Case {
    int days;
    std::optional<std::string> hours;
    bool rule;
    int want;
  };
  const Case cases[] = {
      {30, "6", false, 23},  // 180 / 8 = 22 remainder 4, rounded up
      {30, "6", true, 30},   // four hours or more count as full days
      {30, "3", true, 11},   // 90 / 8 = 11 remainder 2
      {30, "3", false, 11},  {30, "4", false, 15},
      {30, "4", true, 30},   {30, std::nullopt, false, 30},
      {30, "0", false, 30},  {30, "8", false, 30},
      {30, "12", false, 30}, {0, "6", false, 0},
      {-5, "6", false, 0},   {1, "1", false, 0},  // 1 / 8 = 0 remainder 1
  };
  for (const Case& c : cases) {
    const TestRecord staff = StaffWithHours(c.hours);
    EXPECT_EQ(ScaleDaysByWorkingHours(c.days, staff.Image(), c.rule), c.want)
        << c.days << " days, hours " << c.hours.value_or("(absent)") << ", rule " << c.rule;
  }
}

TEST(Money, FieldTextsReadAsNumbersLikeTheCLibrary) {
  // Reading stops at the first character that cannot continue the number, so "3,5" gives 3; a
  // second sign as in "--5" leaves no number at all.
  const std::pair<std::string_view, double> numbers[] = {
      {"12.50", 12.5}, {"  -3.25", -3.25}, {"+7", 7},  {"1e2", 100}, {"4.5 лв."_cp, 4.5},
      {"", 0},         {"abc", 0},         {"--5", 0}, {"inf", 0},   {"nan", 0},
      {"3,5", 3},      {".5", 0.5},
  };
  for (const auto& [text, want] : numbers) EXPECT_EQ(TextToNumber(text), want) << text;

  const std::pair<std::string_view, std::int32_t> ints[] = {
      {"17", 17},
      {" -4x", -4},
      {"+8 часа"_cp, 8},
      {"", 0},
      {"x1", 0},
      {"99999999999", std::numeric_limits<std::int32_t>::max()},
      {"-99999999999", std::numeric_limits<std::int32_t>::min()},
  };
  for (const auto& [text, want] : ints) EXPECT_EQ(TextToInt(text), want) << text;
}
