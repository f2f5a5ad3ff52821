// Texts of Windows-1251 bytes: trimming, blank collapsing, Latin and Cyrillic
// case conversion, case-insensitive comparison and search, and numbers printed
// by value type.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shared/values/value_types.h"

// A blank is any byte 1-32; bytes 128-255 never are.
constexpr bool IsBlankChar(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 1 && b <= 32;
}
constexpr bool IsDigitChar(char c) {
  return c >= '0' && c <= '9';
}
// A-Z, a-z.
constexpr bool IsLatinLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// A byte no text file written for a bank or an agency may carry as it is:
// the control bytes 0x00-0x1F (NUL, TAB, CR, LF, Ctrl-Z among them), DEL
// (0x7F) and 0x98, which is no character in Windows-1251.  Writers put a
// blank in its place.
constexpr bool IsControlByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F || b == 0x98;
}
// А-Я and а-я (bytes 0xC0-0xFF); Ё and ё are not among them.
constexpr bool IsCyrillicLetter(char c) {
  return static_cast<unsigned char>(c) >= 0xC0;
}

// Removes the blanks at both ends; returns the new length.
std::size_t TrimSpaces(std::string& text);
// TrimSpaces, then, in a text longer than 3 characters, shrinks every run of
// blanks inside to its last character; returns the new length.
std::size_t CollapseSpaces(std::string& text);

// The byte in the other case for Latin and Cyrillic letters; any other byte
// (digits, punctuation, Ё, ё) unchanged.
char LowerCaseChar(char c);
char UpperCaseChar(char c);
void LowerCaseText(std::string& text);
void UpperCaseText(std::string& text);

// A text for a quoted field of a comma-separated line: every '"' becomes an
// apostrophe, every comma and every control byte (IsControlByte) a blank, so
// the text never ends the field or the line.
void ReplaceFieldBreakers(std::string& text);
// Every control byte (IsControlByte) of the text becomes a blank.
void BlankControlBytes(std::string& text);
// Whether the text holds a '"', a comma, a CR or a LF.
bool HasFieldBreakers(std::string_view text);

// Compares exactly n bytes after LowerCaseChar, as signed bytes (Cyrillic
// sorts before Latin and digits); bytes past the end of a text count as 0.
// -1, 0 or 1.
int CompareTextNoCase(std::string_view a, std::string_view b, std::size_t n);

// Case-insensitive search of the pattern in the text.  Mode 2: anywhere;
// mode 1: as a whole word (words end at the text's ends and at blanks, '-',
// ',', '.' and ';'); any other mode: the whole text equals the pattern.
bool MatchSearchText(std::string_view pattern, std::string_view text, int mode);

// A number as the value type prints it: INTEGER..ValueType(19) with 0-9
// decimals, EXPNUM with "%e", every other type with up to 9 decimals and no
// trailing zeros or bare point (5.5 gives "5.5", 5.0 gives "5").  The text is
// the same under any process locale.
std::string FormatNumberByType(ValueType type, double value);
