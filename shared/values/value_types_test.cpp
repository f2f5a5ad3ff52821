#include "shared/values/value_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <random>

#include "shared/values/dates.h"

namespace {

// One typed text, and what ValidateByType makes of it: nullptr when refused.
struct Case {
  std::string in;
  const char* out;
};

void ExpectValidation(ValueType type, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    std::string text = c.in;
    const bool valid = ValidateByType(text, type);
    EXPECT_EQ(valid, c.out != nullptr)
        << "type " << int(type) << ": \"" << cp1251::ToUtf8(c.in) << "\"";
    if (valid && c.out) {
      EXPECT_EQ(cp1251::ToUtf8(text), c.out) << "type " << int(type);
    } else if (!valid) {
      EXPECT_EQ(text, c.in) << "a refused text stays as typed";
    }
  }
}

// The defaults the main window sets for a working year of 2024.
class ValueTypes : public testing::Test {
 protected:
  void SetUp() override { SetDateInputDefaults(0, 2024, 1900, 2100); }
};

}  // namespace

TEST_F(ValueTypes, EmptyTextIsValidForEveryType) {
  for (int code = 0; code < 256; ++code) {
    std::string text;
    EXPECT_TRUE(ValidateByType(text, ValueType(code))) << code;
    EXPECT_EQ(text, "");
  }
}

TEST_F(ValueTypes, Names) {
  ExpectValidation(ValueType::NAMES,
                   {
                       {"  стоян   колев  рачев "_cp, "Стоян Колев Рачев"},
                       {"иван петров-недев"_cp, "Иван Петров-Недев"},
                       {"o'brien mcDONALD", "O'Brien McDONALD"},
                       {"ёлена"_cp, "ёЛена"},  // ё is no letter and has no capital
                       {"   ", ""},
                   });
}

TEST_F(ValueTypes, SexAndYesNoLookAtTheFirstByte) {
  ExpectValidation(ValueType::SEX, {{"м"_cp, "Мъж"},
                                    {"Мъжки"_cp, "Мъж"},
                                    {"ж"_cp, "Жена"},
                                    {"Ж"_cp, "Жена"},
                                    {" м"_cp, nullptr},
                                    {"x", nullptr}});
  ExpectValidation(ValueType::YESNO, {{"д"_cp, "Да"},
                                      {"ДА"_cp, "Да"},
                                      {"не"_cp, "Не"},
                                      {"Н"_cp, "Не"},
                                      {"y", nullptr},
                                      {" да"_cp, nullptr}});
}

TEST_F(ValueTypes, DigitsKeepLeadingZeros) {
  ExpectValidation(
      ValueType::NUMBER,
      {{" 0001 ", "0001"}, {"42", "42"}, {"4 2", nullptr}, {"-1", nullptr}, {"1a", nullptr}});
}

TEST_F(ValueTypes, Numbers) {
  ExpectValidation(ValueType::CURRENCY,
                   {
                       {"5", "5.00"},
                       {"3,5", "3.50"},
                       {"-3.25", "-3.25"},
                       {"+7", "7.00"},
                       {".5", "0.50"},
                       {"5.", "5.00"},
                       {"12,345", nullptr},  // three decimals
                       {"1.2.3", nullptr},
                       {"3-", nullptr},
                       {" 5", nullptr},
                       {"1e5", nullptr},
                       {"-", nullptr},
                       {".", nullptr},
                       {"999999999999999", "999999999999999.00"},  // 15 significant digits
                       {"9999999999999.99", "9999999999999.99"},
                       {"99999999999999.99", nullptr},  // 16 significant digits
                       {std::string(300, '9'), nullptr},
                   });
  ExpectValidation(ValueType::INTEGER, {
                                           {"-3", "-3"},
                                           {"007", "7"},
                                           {"1.5", nullptr},
                                           {"1,0", nullptr},
                                           {"123456789012345", "123456789012345"},
                                           {"1234567890123456", nullptr},
                                           {"100000000000000000000", nullptr},
                                           {"000000000000000000001", "1"},
                                       });
  ExpectValidation(ValueType::FLOAT1, {{"54.7", "54.7"}, {"54.75", nullptr}, {"0.000", nullptr}});
  ExpectValidation(ValueType(19), {{"0.123456789", "0.123456789"}, {"0.0000000001", nullptr}});

  // Numbers whose nearest double prints as another number with the type's
  // decimals have no exact normal form.
  ExpectValidation(ValueType::CURRENCY, {{"99999999899999,9", nullptr},
                                         {"99999999899999", "99999999899999.00"},
                                         {"9999999989999.9", "9999999989999.90"}});
  ExpectValidation(ValueType(19), {{"66077661,6", nullptr}, {"6607766.1", "6607766.100000000"}});
}

// Typed numbers of every length for every number type: whatever is accepted
// becomes the typed number with the type's count of decimals, and that text
// is accepted again unchanged.
TEST_F(ValueTypes, TheNormalFormOfANumberIsValidAndOfTheSameValue) {
  std::mt19937 random(20260101);
  const auto digits = [&](int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += char('0' + random() % 10);
    return out;
  };
  int accepted = 0;
  for (int code = 10; code <= 19; ++code) {
    const int decimals = code - 10;
    for (int i = 0; i < 5000; ++i) {
      const std::string sign = random() % 4 == 0 ? "-" : "";
      const std::string whole = digits(int(random() % 17));
      const std::string fraction = digits(int(random() % std::uint32_t(decimals + 1)));
      const bool point = code > 10 && (!fraction.empty() || random() % 2 == 0);
      std::string text = sign + whole + (point ? "," : "") + fraction;
      if (whole.empty() && fraction.empty()) continue;
      const std::string typed = text;
      if (!ValidateByType(text, ValueType(code))) continue;
      ++accepted;
      std::string wantWhole = whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
      if (wantWhole.empty()) wantWhole = "0";
      const std::string want = sign + wantWhole + (decimals > 0 ? "." : "") + fraction +
                               std::string(std::size_t(decimals) - fraction.size(), '0');
      EXPECT_EQ(text, want) << "type " << code << ": " << typed;
      std::string again = text;
      EXPECT_TRUE(ValidateByType(again, ValueType(code))) << "type " << code << ": " << text;
      EXPECT_EQ(again, text) << "type " << code;
    }
  }
  EXPECT_GT(accepted, 25000);
}

TEST_F(ValueTypes, NumbersAreTheSameUnderAnyLocale) {
  if (!std::setlocale(LC_ALL, "bg_BG.UTF-8")) GTEST_SKIP() << "no Bulgarian locale installed";
  ExpectValidation(ValueType::CURRENCY, {{"3,5", "3.50"}, {"1.25", "1.25"}});
  EXPECT_EQ(CompareTextsByType(ValueType::CURRENCY, "10.50", "9.99", false), 1);
  std::setlocale(LC_ALL, "C");
}

TEST_F(ValueTypes, Time) {
  ExpectValidation(ValueType::TIME, {
                                        {"7", "07:00:00"},
                                        {"7 30", "07:30:00"},
                                        {"  7:5:3", "07:05:03"},
                                        {"23:59:59", "23:59:59"},
                                        {"1:2:3:4", "01:02:04"},  // later groups are the seconds
                                        {"24", "24:00:00"},
                                        {"24:01", nullptr},
                                        {"12:60", nullptr},
                                        {"12:30:75", nullptr},
                                        {"12.30", nullptr},
                                        {"   ", nullptr},
                                        {":12", nullptr},
                                        {"99999999999", nullptr},
                                        {"1:99999999999999999999", nullptr},
                                    });
}

TEST_F(ValueTypes, Date) {
  ExpectValidation(ValueType::DATE,
                   {
                       {"5.3", "05.03.2024"},        {"5.3.7", "05.03.2007"},
                       {"1.1.99", "01.01.1999"},     {"1.1.50", "01.01.2050"},
                       {"1.1.51", "01.01.1951"},     {" 31/12/2023", "31.12.2023"},
                       {"0.5.3.2024", "05.03.2024"}, {"05.03.2024 г."_cp, "05.03.2024"},
                       {"29.2.2024", "29.02.2024"},  {"5", nullptr},  // no month
                       {"31.4.2024", nullptr},       {"29.2.2023", nullptr},
                       {"29.2.2100", nullptr},  // not a leap year
                       {"1.1.1850", nullptr},        {"1.1.2101", nullptr},
                       {"1.13.2024", nullptr},       {".5.3", nullptr},
                       {"5.3.99999999999", nullptr}, {"99999999999.3.2024", nullptr},
                   });
  SetDateInputDefaults(4, 2024, 0, 0);
  ExpectValidation(ValueType::DATE, {{"5", "05.04.2024"}});
}

TEST_F(ValueTypes, Durations) {
  ExpectValidation(ValueType::YEARS, {
                                         {"16 г 6 м 21 д"_cp, "16 г 6 м 21 д"},
                                         {"16г6м21д"_cp, "16 г 6 м 21 д"},
                                         {"3 М"_cp, "3 м"},
                                         {"5 д 2 г"_cp, "2 г 5 д"},
                                         {"5"_cp, "5 г"},
                                         {"1 2 3"_cp, "1 г 2 м 3 д"},
                                         {"0 г"_cp, ""},
                                         {"x 5 г"_cp, nullptr},
                                         {"99999999999 г"_cp, nullptr},
                                     });
  ExpectValidation(ValueType::TIMESPAN,
                   {{"2 ч 30 м"_cp, "2 ч 30 м"}, {"90 с"_cp, "90 с"}, {"1 Ч 5"_cp, "1 ч 5 м"}});
}

TEST_F(ValueTypes, IdentifierAndCode) {
  ExpectValidation(
      ValueType::IDENT,
      {{"Поле_1"_cp, "Поле_1"}, {"a b", nullptr}, {"a-b", nullptr}, {"ёж"_cp, nullptr}});
  ExpectValidation(ValueType::CODE,
                   {{" ab c\td "_cp, "ABCD"}, {"к-1"_cp, "К-1"}, {" \t ", nullptr}});
}

TEST_F(ValueTypes, Hex) {
  ExpectValidation(ValueType::HEXINT, {{"0x3FC0D4", "0x3FC0D4"},
                                       {" ff ", "ff"},
                                       {"0X1", nullptr},
                                       {"1x2", nullptr},
                                       {"0xx", nullptr},
                                       {"G1", nullptr}});
}

TEST_F(ValueTypes, NumberList) {
  ExpectValidation(ValueType::NUMLIST, {
                                           {"3 5  12", "3.5.12"},
                                           {" 3.5.12 ", "3.5.12"},
                                           {"3. ,5", "3.5"},
                                           {"007", "007"},
                                           {"1,2", nullptr},
                                           {"0.4", nullptr},
                                           {"3.00.4", nullptr},
                                           {"3.", nullptr},
                                           {".3", nullptr},
                                           {"99999999999", nullptr},
                                       });
}

TEST_F(ValueTypes, Iban) {
  ExpectValidation(ValueType::IBAN, {
                                        {"BG80BNBG96611020345678", "BG80BNBG96611020345678"},
                                        {" bg80bnbg96611020345678 ", "BG80BNBG96611020345678"},
                                        {"GB82WEST12345698765432", "GB82WEST12345698765432"},
                                        {"BG81BNBG96611020345678", nullptr},
                                        {"BG80BNBG9661102034567", nullptr},  // 21 bytes
                                        {"BG80BNBG966110203456789", nullptr},
                                        {"BG80BNBG 6611020345678", nullptr},
                                        {"BG31KXQW99110123456781", nullptr},
                                    });
  EXPECT_EQ(IbanCheckDigits("BG80BNBG96611020345678"), 80);
  EXPECT_EQ(IbanCheckDigits("BG31KXQW99110123456781"), 30);
}

TEST(Mod97, RemainderOfLongDigitTexts) {
  EXPECT_EQ(Mod97("3214282912345698765432161182"), 1);
  EXPECT_EQ(Mod97("123456789012345678901234567890"), 52);
  EXPECT_EQ(Mod97("000123"), 26);
  EXPECT_EQ(Mod97("1-2.3"), 26);
  EXPECT_EQ(Mod97("7"), 7);
  EXPECT_EQ(Mod97(""), 0);
  EXPECT_EQ(Mod97(std::string(1000, '9')), 90);  // no big numbers, however long
}

TEST_F(ValueTypes, Egn) {
  ExpectValidation(ValueType::EGN,
                   {
                       {"8211123457", "8211123457"},  // 12.11.1982
                       {"0543151230", "0543151230"},  // 15.03.2005
                       {"0042291239", "0042291239"},  // 29.02.2000
                       {"9912310017", "9912310017"},
                       {"8211123458", nullptr},  // check digit
                       {"8521151230", nullptr},  // month + 20: births before 1900 are not taken
                       {"0002291230", nullptr},  // 29.02.1900 never was
                       {"0042301234", nullptr},  // 30.02.2000
                       {"821112345", nullptr},
                       {"82111234571", nullptr},
                       {" 8211123457", nullptr},
                       {"82111a3457", nullptr},
                   });
  int d, m, y;
  EXPECT_TRUE(GetEgnBirthDate("0543151230", d, m, y));
  EXPECT_EQ(std::tie(d, m, y), std::make_tuple(15, 3, 2005));
  EXPECT_TRUE(GetEgnBirthDate("8211123457", d, m, y));
  EXPECT_EQ(std::tie(d, m, y), std::make_tuple(12, 11, 1982));
  EXPECT_FALSE(GetEgnBirthDate("8211123458", d, m, y));
  EXPECT_EQ(std::tie(d, m, y), std::make_tuple(0, 0, 0));
}

TEST_F(ValueTypes, OtherTypesAcceptAnything) {
  for (ValueType type :
       {ValueType::TEXT, ValueType::EXPNUM, ValueType::NUMTEXT, ValueType(7), ValueType(99)}) {
    std::string text = " any\ttext ";
    EXPECT_TRUE(ValidateByType(text, type));
    EXPECT_EQ(text, " any\ttext ");
  }
}

TEST_F(ValueTypes, CatalogueExamples) {
  ASSERT_EQ(ValueTypeCatalogue.size(), 14u);
  const int codes[] = {0, 10, 5, 31, 21, 12, 2, 50, 1, 33, 11, 13, 14, 9};
  for (std::size_t i = 0; i < ValueTypeCatalogue.size(); ++i) {
    const ValueTypeInfo& entry = ValueTypeCatalogue[i];
    EXPECT_EQ(int(entry.code), codes[i]);
    std::string text(entry.example);
    const bool refusedExample = entry.code == ValueType::EGN || entry.code == ValueType::IBAN;
    EXPECT_EQ(ValidateByType(text, entry.code), !refusedExample) << entry.key;
    EXPECT_EQ(text, entry.example) << entry.key;
  }
  EXPECT_EQ(ValueTypeCatalogue[8].description, "Име, презиме, фамилия"_cp.view());
}

TEST(ParseDate, SplitsByType) {
  struct ParseCase {
    ValueType type;
    std::string text;
    int a, b, c;
  } cases[] = {
      {ValueType::DATE, "05.03.2024", 5, 3, 2024},
      {ValueType::DATE, "5/3", 5, 3, 0},
      {ValueType::DATE, "1.2.3.4", 1, 2, 4},
      {ValueType::TIME, "07:30:15", 7, 30, 15},
      {ValueType::TIME, "1:2:3:4", 1, 2, 3},
      {ValueType::YEARS, "16 г 6 м 21 д"_cp, 16, 6, 21},
      {ValueType::YEARS, "6 м"_cp, 0, 6, 0},
      {ValueType::YEARS, "5 6 Д"_cp, 0, 0, 0},  // upper-case letters are no units here
      {ValueType::YEARS, "1 2 г"_cp, 2, 0, 0},
      {ValueType::TIMESPAN, "2 ч 30 м 5 с"_cp, 2, 30, 5},
      {ValueType::DATE, "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    int a = -1, b = -1, x = -1;
    EXPECT_TRUE(ParseDate(c.type, c.text, a, b, x));
    EXPECT_EQ(std::tie(a, b, x), std::tie(c.a, c.b, c.c)) << cp1251::ToUtf8(c.text);
  }
  int a = -1, b = -1, x = -1;
  EXPECT_FALSE(ParseDate(ValueType::DATE, "1.2.99999999999", a, b, x));
  EXPECT_EQ(std::tie(a, b, x), std::make_tuple(0, 0, 0));
}

TEST(CompareTextsByType, OrdersByType) {
  struct Order {
    ValueType type;
    std::string first, second;  // first sorts before second ascending
  } orders[] = {
      {ValueType::CURRENCY, "9.99", "10.50"},
      {ValueType::INTEGER, "-5", "3"},
      {ValueType::EXPNUM, "9.0e+00", "1.5e+01"},
      {ValueType::NUMTEXT, "5", "05"},
      {ValueType::NUMTEXT, "5", "6"},
      {ValueType::TEXT, "Zebra", "Антон"_cp},  // code order: Latin before Cyrillic
      {ValueType::NAMES, "Антон"_cp, "Антонов"_cp},
      {ValueType::NUMBER, "0009", "001"},
      {ValueType::TIME, "9:00:00", "10:00:00"},
      {ValueType::DATE, "31.12.2023", "01.01.2024"},
      {ValueType::DATE, "30.01.2024", "01.02.2024"},
      {ValueType::DATE, "01.02.2024", "02.02.2024"},
      {ValueType::YEARS, "11 м"_cp, "1 г"_cp},
      {ValueType::TIMESPAN, "59 м"_cp, "1 ч"_cp},
      {ValueType::NUMLIST, "3.5", "3.5.1"},
      {ValueType::NUMLIST, "3.5.1", "3.12"},
      {ValueType::NUMLIST, "3.99999999999999999999", "4"},
      {ValueType::IDENT, "file2", "file10"},
      {ValueType::IDENT, "a01", "a1"},
      {ValueType::IDENT, "ab", "abc"},
      {ValueType::IDENT, "a_c", "ab"},
      {ValueType::IDENT, "x99999999999999999999", "x100000000000000000000"},
  };
  for (const auto& o : orders) {
    const std::string what = std::to_string(int(o.type)) + ": " + cp1251::ToUtf8(o.first) + " < " +
                             cp1251::ToUtf8(o.second);
    EXPECT_LT(CompareTextsByType(o.type, o.first, o.second, false), 0) << what;
    EXPECT_GT(CompareTextsByType(o.type, o.second, o.first, false), 0) << what;
    EXPECT_GT(CompareTextsByType(o.type, o.first, o.second, true), 0) << what;
    EXPECT_EQ(CompareTextsByType(o.type, o.first, o.first, false), 0) << what;
  }
  EXPECT_EQ(CompareTextsByType(ValueType::IDENT, "a_b", "a b", false), 0);
  EXPECT_EQ(CompareTextsByType(ValueType::CURRENCY, "5", "5.00", false), 0);
  EXPECT_EQ(CompareTextsByType(ValueType::HEXINT, "0x1", "0x2", false), 0);
  EXPECT_EQ(CompareTextsByType(ValueType(99), "a", "b", false), 0);
}

TEST(CompareTextsByType, EmptyAndMalformedDatesSortLastEitherWay) {
  for (bool descending : {false, true}) {
    EXPECT_GT(CompareTextsByType(ValueType::CURRENCY, "", "1.00", descending), 0);
    EXPECT_LT(CompareTextsByType(ValueType::CURRENCY, "1.00", "", descending), 0);
    EXPECT_EQ(CompareTextsByType(ValueType::CURRENCY, "", "", descending), 0);
    EXPECT_GT(CompareTextsByType(ValueType::DATE, "", "01.01.2024", descending), 0);
    EXPECT_GT(CompareTextsByType(ValueType::DATE, "1.1.2024", "01.01.2024", descending), 0);
    EXPECT_LT(CompareTextsByType(ValueType::DATE, "01.01.2024", "bad", descending), 0);
    EXPECT_EQ(CompareTextsByType(ValueType::DATE, "bad", "1.1.24", descending), 0);
  }
}
