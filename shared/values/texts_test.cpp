/*
 * Checks the text helpers mostly with tables of inputs and expected results, and the byte rules by
 * running through all 256 byte values. The expected bytes are worked out from ranges written again
 * here, so a changed range in the helpers shows up as a failure. The last test switches the
 * numeric locale of the whole process and has to put it back.
 */
#include "shared/values/texts.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(Texts, TrimSpaces) {
  // The last case passes its length because a plain literal would end at the NUL. NUL is no blank,
  // so it stays and shields nothing but itself: the space after it still goes.
  const std::pair<std::string, std::string> cases[] = {
      {"  a b \t\r\n", "a b"},
      {"\x01x\x1f", "x"},
      {"   ", ""},
      {"", ""},
      {"\u00a0Иван\u00a0"_cp, "\u00a0Иван\u00a0"_cp},  // no-break space and letters are no blanks
      {std::string(" a\0 ", 4), std::string("a\0", 2)},
  };
  for (const auto& [in, out] : cases) {
    std::string text = in;
    EXPECT_EQ(TrimSpaces(text), out.size());
    EXPECT_EQ(text, out);
  }
}

TEST(Texts, CollapseSpacesKeepsTheLastByteOfEachRun) {
  // The two cases mixing a space and a tab differ only in order, which pins down the blank that
  // survives. " ab " is trimmed to two characters and returns before the collapsing loop.
  const std::pair<std::string, std::string> cases[] = {
      {"  Иван   Петров  Недев "_cp, "Иван Петров Недев"_cp},
      {"a \tb", "a\tb"},
      {"a\t b", "a b"},
      {" ab ", "ab"},
      {"a b", "a b"},
  };
  for (const auto& [in, out] : cases) {
    std::string text = in;
    EXPECT_EQ(CollapseSpaces(text), out.size());
    EXPECT_EQ(text, out);
  }
}

TEST(Texts, CaseConversionCoversLatinAndCyrillicOnly) {
  // The counter is an int because a byte type could never reach 256 and end the loop.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    int lower = b, upper = b;
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDF)) lower = b + 32;
    if ((b >= 'a' && b <= 'z') || b >= 0xE0) upper = b - 32;
    EXPECT_EQ(static_cast<unsigned char>(LowerCaseChar(c)), lower) << b;
    EXPECT_EQ(static_cast<unsigned char>(UpperCaseChar(c)), upper) << b;
  }
  // Ё and ё stand outside the converted ranges, so the small ё survives upper-casing and the
  // capital Ё survives the lower-casing that follows on the same string.
  std::string text = "Ёлка ДЪБ Zoo 7ё"_cp;
  UpperCaseText(text);
  EXPECT_EQ(text, std::string("ЁЛКА ДЪБ ZOO 7ё"_cp));
  LowerCaseText(text);
  EXPECT_EQ(text, std::string("Ёлка дъб zoo 7ё"_cp));
}

TEST(Texts, ReplaceFieldBreakersBlanksEveryControlByte) {
  for (int b = 0; b < 256; ++b) {
    std::string text = {'a', static_cast<char>(b), 'z'};
    ReplaceFieldBreakers(text);
    // An ASSERT, so that text[1] below is not read from a text of the wrong length.
    ASSERT_EQ(text.size(), 3u);
    const bool blanked = b < 0x20 || b == ',' || b == 0x7F || b == 0x98;
    const char expected = b == '"' ? '\'' : blanked ? ' ' : static_cast<char>(b);
    EXPECT_EQ(text[1], expected) << b;
  }
  // Comma, CR and LF give three blanks in a row: bytes are replaced one for one and runs are not
  // collapsed.
  std::string name = "\x1AИван,\r\n\"Пе\tтров\""_cp;
  ReplaceFieldBreakers(name);
  EXPECT_EQ(name, std::string(" Иван   'Пе тров'"_cp));
}

// The bytes the bank and agency files write as blanks: 0x00-0x1F, DEL and
// 0x98, and no other (commas and quotes stay).
TEST(Texts, BlankControlBytesBlanksThemAlone) {
  for (int b = 0; b < 256; ++b) {
    std::string text = {'a', static_cast<char>(b), 'z'};
    BlankControlBytes(text);
    const bool control = b < 0x20 || b == 0x7F || b == 0x98;
    // The predicate is checked beside the function that uses it, so a failure shows which of the
    // two is off.
    EXPECT_EQ(IsControlByte(static_cast<char>(b)), control) << b;
    EXPECT_EQ(text, std::string({'a', control ? ' ' : static_cast<char>(b), 'z'})) << b;
  }
}

TEST(Texts, CompareTextNoCase) {
  EXPECT_EQ(CompareTextNoCase("ПЕТРОВ"_cp, "петров"_cp, 6), 0);
  EXPECT_EQ(CompareTextNoCase("abcX", "ABCy", 3), 0);
  // The fourth byte now counts, and 'x' (120) is below 'y' (121) after lower-casing.
  EXPECT_EQ(CompareTextNoCase("abcX", "ABCy", 4), -1);
  // Signed bytes: Cyrillic before Latin before digits... and digits after Cyrillic.
  EXPECT_EQ(CompareTextNoCase("я"_cp, "a", 1), -1);
  EXPECT_EQ(CompareTextNoCase("1", "я"_cp, 1), 1);
  // Past the end a text reads as zeros.
  EXPECT_EQ(CompareTextNoCase("ab", "abc", 3), -1);
  EXPECT_EQ(CompareTextNoCase("ab", "ab", 10), 0);
}

TEST(Texts, MatchSearchText) {
  struct Case {
    std::string_view pattern, text;
    int mode;
    bool match;
  } cases[] = {
      {"Петров"_cp, "Иван Петров-Недев"_cp, 1, true},
      {"Петров"_cp, "Петровски"_cp, 1, false},
      {"Петров"_cp, "Иван Петров-Недев"_cp, 2, true},
      {"Петров"_cp, "Петровски"_cp, 2, true},
      {"петров"_cp, "ИВАН ПЕТРОВ"_cp, 1, true},
      {"Петров"_cp, "Петровски, Петров"_cp, 1, true},  // a later occurrence is a word
      {"Петров"_cp, "Петров:"_cp, 1, false},           // a colon is no separator
      {"Петров"_cp, "Петров;"_cp, 1, true},
      {"Петров"_cp, "Петров"_cp, 0, true},
      {"петров"_cp, "ПЕТРОВ"_cp, 0, true},
      {"Петров"_cp, "Иван Петров"_cp, 0, false},
      {"Петрови"_cp, "Петров"_cp, 2, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchSearchText(c.pattern, c.text, c.mode), c.match)
        << cp1251::ToUtf8(c.pattern) << " / " << cp1251::ToUtf8(c.text) << " mode " << c.mode;
}

TEST(Texts, FormatNumberByType) {
  // The type is a plain int since codes such as 19 have no enumerator. 2.005 gives "2.00" because
  // the nearest double lies just below it, and 1e-10 vanishes beyond the ninth decimal, leaving
  // "0".
  struct Case {
    int type;
    double value;
    const char* text;
  } cases[] = {
      {9, 0.1, "0.1"},
      {0, 5.5, "5.5"},
      {0, 5.0, "5"},
      {0, -0.25, "-0.25"},
      {0, 1e20, "100000000000000000000"},
      {40, 1e-10, "0"},
      {12, 2.005, "2.00"},
      {12, 5, "5.00"},
      {10, -3, "-3"},
      {11, 54.66, "54.7"},
      {13, 1, "1.000"},
      {19, 0.5, "0.500000000"},
      {20, 1500, "1.500000e+03"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatNumberByType(ValueType(c.type), c.value), c.text) << c.type << " " << c.value;
}

TEST(Texts, NumberTextIgnoresTheProcessLocale) {
  // setlocale returns null for a locale that is not installed and changes nothing then; the second
  // name is tried only if the first fails.
  if (!std::setlocale(LC_NUMERIC, "bg_BG.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_EQ(FormatNumberByType(ValueType::CURRENCY, 3.5), "3.50");
  EXPECT_EQ(FormatNumberByType(ValueType::TEXT, 3.25), "3.25");
  EXPECT_EQ(FormatNumberByType(ValueType::EXPNUM, 0.5), "5.000000e-01");
  // The checks above are EXPECTs, which carry on after a failure, so this line is still reached
  // and later tests don't inherit the decimal comma.
  std::setlocale(LC_NUMERIC, "C");
}
