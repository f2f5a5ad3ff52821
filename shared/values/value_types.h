// Value types: the code that every column, edit field and grid column carries,
// and the checks, normalisation and sort order that the code decides.  Texts
// are Windows-1251 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codepage.h"

// A column's value type as stored in its descriptor byte.  Codes 15-19 (5 to
// 9 decimals) have no name: write ValueType(15) ... ValueType(19).
enum class ValueType : std::uint8_t {
  TEXT = 0,       // any text
  NAMES = 1,      // first, middle and family name
  EGN = 2,        // personal number
  SEX = 3,        // "Мъж" or "Жена"
  YESNO = 4,      // "Да" or "Не"
  NUMBER = 5,     // digits, leading zeros kept
  HEXINT = 9,     // hexadecimal integer
  INTEGER = 10,   // whole number
  FLOAT1 = 11,    // 1 decimal
  CURRENCY = 12,  // money, 2 decimals
  FLOAT3 = 13,    // 3 decimals
  FLOAT4 = 14,    // 4 decimals
  EXPNUM = 20,    // number printed in exponent form
  TIME = 21,      // hh:mm:ss
  DATE = 31,      // dd.mm.yyyy
  TIMESPAN = 32,  // hours, minutes, seconds with the unit letters ч, м, с
  YEARS = 33,     // years, months, days with the unit letters г, м, д
  NUMTEXT = 40,   // number kept as text
  IBAN = 50,      // bank account
  CODE = 100,     // code without blanks
  NUMLIST = 254,  // list of positive whole numbers
  IDENT = 255,    // identifier
};

// One entry of the catalogue of the value types offered for new columns.
struct ValueTypeInfo {
  ValueType code;
  std::string_view key;
  std::string_view description;  // 1251 bytes
  std::string_view example;      // 1251 bytes
};

inline constexpr std::array<ValueTypeInfo, 14> ValueTypeCatalogue = {{
    {ValueType::TEXT, "TEXT", "Произволен текст"_cp, "Произволен текст"_cp},
    {ValueType::INTEGER, "INTEGER", "Цяло число"_cp, "256"},
    {ValueType::NUMBER, "NUMBER", "Номер с водещи нули"_cp, "0001"},
    {ValueType::DATE, "DATE", "Дата"_cp, "31.12.2007"},
    {ValueType::TIME, "TIME", "Час, минути, секунди"_cp, "16:48:32"},
    {ValueType::CURRENCY, "CURRENCY", "Парична сума"_cp, "560.40"},
    {ValueType::EGN, "EGN", "ЕГН"_cp, "8211123458"},
    {ValueType::IBAN, "IBAN", "IBAN", "BG31KXQW99110123456781"},
    {ValueType::NAMES, "NAMES", "Име, презиме, фамилия"_cp, "Стоян Колев Рачев"_cp},
    {ValueType::YEARS, "YEARS", "Възраст, стаж"_cp, "16 г 6 м 21 д"_cp},
    {ValueType::FLOAT1, "FLOAT1", "Число с един знак след точката"_cp, "54.7"},
    {ValueType::FLOAT3, "FLOAT3", "Число с три знака след точката"_cp, "75.320"},
    {ValueType::FLOAT4, "FLOAT4", "Число с четири знака след точката"_cp, "5.1806"},
    {ValueType::HEXINT, "HEXINT", "Шестнадесетично цяло число"_cp, "0x3FC0D4"},
}};

// Checks a typed text by its value type and normalises it (a date "5.3.7"
// becomes "05.03.2007", "3,5" in a CURRENCY field "3.50").  An empty text is
// valid for every type.  The text changes only when it is valid.
[[nodiscard]] bool ValidateByType(std::string& text, ValueType type);

// The worker behind ValidateByType for every type but HEXINT, IBAN and
// NUMLIST (for which it accepts anything unchanged): 0 when valid, non-zero
// when not.  The text changes only when it is valid.
int CheckValueText(ValueType type, std::string& text);

// The number rule of the types INTEGER..ValueType(19): 0 when valid, and then
// the text is reprinted with FormatNumberByType.  A number with more
// significant digits than a double holds is refused.
int CheckNumberText(ValueType type, std::string& text);

// A list of positive whole numbers separated by blanks or points; the
// separators become single points ("3 5  12" becomes "3.5.12").
[[nodiscard]] bool CheckNumberList(std::string& text);

// Hexadecimal digits, optionally after "0x"; the text is trimmed.
bool IsHexText(std::string& text);

// Removes every byte 0-32 and upper-cases every letter; returns the new length
// (a code that comes out empty is invalid).
std::size_t NormaliseCodeText(std::string& text);

// True for an empty text or a 22-character IBAN whose check digits match;
// the text is trimmed and upper-cased.
bool IsValidIban(std::string& text);
// The two ISO 13616 check digits (0-98) of an IBAN text.
int IbanCheckDigits(std::string_view iban);
// The remainder modulo 97 of the number that the digits of the text form
// (every other byte is skipped).
int Mod97(std::string_view digits);

// A personal number: 10 digits, the weighted check digit, and a valid birth
// date in the first six (month + 40 for births from 2000 on).
bool IsValidEgn(std::string_view text);
// The birth date of a valid personal number; false and three zeros otherwise.
[[nodiscard]] bool GetEgnBirthDate(std::string_view text, int& day, int& month, int& year);

// Splits a text into three numbers by the value type; the outputs are set to
// 0 first and a part the text does not give stays 0:
// - DATE: the digit groups in order as day, month, year (a fourth group and
//   later overwrite the year);
// - TIME: the first three digit groups as hours, minutes, seconds;
// - YEARS: each digit group goes to years, months or days by the next unit
//   letter г, м or д after it (a group with none after it is dropped);
// - every other type likewise with the unit letters ч, м, с.
// False, with three zeros, when a digit group is too large for an int.
[[nodiscard]] bool ParseDate(ValueType type, std::string_view text, int& first, int& second,
                             int& third);

// Negative, zero or positive as text a sorts before, with or after text b in
// a grid column of the type; descending reverses the order, except that empty
// texts (and malformed dates in a DATE column) sort last either way.
int CompareTextsByType(ValueType type, std::string_view a, std::string_view b, bool descending);
