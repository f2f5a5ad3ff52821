#include "platform/codepage.h"

#include <gtest/gtest.h>

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = cp1251::ToUtf8(one);
    EXPECT_EQ(cp1251::FromUtf8(utf8), one) << "byte " << b;
    EXPECT_EQ(cp1251::FromUnicode(cp1251::ToUnicode(static_cast<unsigned char>(b))), b);
  }
}

TEST(CodePage, KnownLetters) {
  struct Case {
    unsigned char byte;
    char32_t unicode;
  } cases[] = {{0xC0, U'А'}, {0xDF, U'Я'}, {0xE0, U'а'}, {0xFF, U'я'}, {0xA8, U'Ё'},
               {0xB9, U'№'}, {0x88, U'€'}, {0x41, U'A'}, {0x96, U'–'}, {0xAB, U'«'}};
  for (const auto& c : cases) {
    EXPECT_EQ(cp1251::ToUnicode(c.byte), c.unicode);
    EXPECT_EQ(cp1251::FromUnicode(c.unicode), c.byte);
  }
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(cp1251::FromUtf8("a\xE4\xB8\xAD"
                             "b"),
            "a?b");                          // a CJK character
  EXPECT_EQ(cp1251::FromUtf8("\xFF"), "?");  // not UTF-8 at all
}

TEST(CodePage, CompileTimeLiteral) {
  constexpr std::string_view s = "Грешка 1"_cp;
  static_assert(s.size() == 8);
  static_assert(static_cast<unsigned char>(s[0]) == 0xC3);
  EXPECT_EQ(s, std::string_view("\xC3\xF0\xE5\xF8\xEA\xE0 1"));
  EXPECT_EQ(std::string("Програмата е вече стартирана."_cp),
            cp1251::FromUtf8("Програмата е вече стартирана."));
}
