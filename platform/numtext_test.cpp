#include "platform/numtext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <locale>

#include "testsupport/comma_locale.h"

TEST(NumberText, FixedTextIgnoresTheProcessLocale) {
  CommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma installed";
  char probe[32];
  std::snprintf(probe, sizeof probe, "%.2f", 2.34);
  ASSERT_STREQ(probe, "2,34") << "the locale did not take effect";

  EXPECT_EQ(FormatFixed(2.34, 2), "2.34");
  EXPECT_EQ(StrPrintf("%.2f", 2.34), "2.34");
  EXPECT_EQ(StrPrintf("%d;%.3f;%s", 7, -0.5, "x"), "7;-0.500;x");
  EXPECT_EQ(ParseDouble("2.34"), 2.34);
  EXPECT_FALSE(ParseDouble("2,34"));
}

TEST(NumberText, Formats) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {{0, 2, "0.00"},
               {1234567.891, 2, "1234567.89"},
               {-3.5, 0, "-4"},
               {0.125, 2, "0.12"},
               {1e-3, 3, "0.001"}};
  for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.value;
}

TEST(NumberText, ParsesOnlyWholeNumbers) {
  EXPECT_EQ(ParseDouble("-12.5"), -12.5);
  EXPECT_EQ(ParseDouble("+3"), 3.0);
  EXPECT_FALSE(ParseDouble(""));
  EXPECT_FALSE(ParseDouble("1.2x"));
  EXPECT_FALSE(ParseDouble(" 1"));
  EXPECT_EQ(ParseInt64("9223372036854775807"), INT64_MAX);
  EXPECT_FALSE(ParseInt64("9223372036854775808"));
  EXPECT_FALSE(ParseInt64("12a"));
}

TEST(NumberText, LongOutputIsNotCut) {
  const std::string s = StrPrintf("%0300d", 5);
  EXPECT_EQ(s.size(), 300u);
  EXPECT_EQ(s.back(), '5');
}
