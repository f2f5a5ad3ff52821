/*
 * Edits and compares texts one byte to a character. Trimming and collapsing shorten the caller's
 * string, while the case and blanking loops swap bytes one for one and keep its length. Comparison
 * and search read both sides through LowerCaseChar, so that function alone decides which letters
 * are equal. Number printing picks its format from the numeric code of the value type.
 */
#include "shared/values/texts.h"

#include <algorithm>

#include "platform/numtext.h"

namespace {

// Separators of whole words in MatchSearchText.
bool IsWordSeparator(char c) {
  return IsBlankChar(c) || c == '-' || c == ',' || c == '.' || c == ';';
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerCaseChar(a[i]) != LowerCaseChar(b[i])) return false;
  return true;
}

}  // namespace

std::size_t TrimSpaces(std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlankChar(text[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < end && IsBlankChar(text[begin])) ++begin;
  // The tail goes first: begin and end are both positions in the untrimmed text, and erasing the
  // front would shift end.
  text.erase(end);
  text.erase(0, begin);
  return text.size();
}

std::size_t CollapseSpaces(std::string& text) {
  TrimSpaces(text);
  // After the trim neither end is a blank, so three characters hold at most one and there is no
  // run to shrink.
  if (text.size() <= 3) return text.size();
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A blank followed by another blank goes: each run keeps its last byte.
    if (IsBlankChar(text[i]) && i + 1 < text.size() && IsBlankChar(text[i + 1])) continue;
    text[out++] = text[i];
  }
  text.resize(out);
  return out;
}

char LowerCaseChar(char c) {
  const auto b = static_cast<unsigned char>(c);
  // The ranges need the unsigned value, as a plain char may be negative from 0x80 up. Both
  // alphabets keep their cases 32 apart: 0xC0 becomes 0xE0.
  if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDF)) return static_cast<char>(b + 32);
  return c;
}

char UpperCaseChar(char c) {
  const auto b = static_cast<unsigned char>(c);
  if ((b >= 'a' && b <= 'z') || b >= 0xE0) return static_cast<char>(b - 32);
  return c;
}

void LowerCaseText(std::string& text) {
  for (char& c : text) c = LowerCaseChar(c);
}

void UpperCaseText(std::string& text) {
  for (char& c : text) c = UpperCaseChar(c);
}

void ReplaceFieldBreakers(std::string& text) {
  for (char& c : text) {
    if (c == '"')
      c = '\'';
    else if (c == ',' || IsControlByte(c))
      c = ' ';
  }
}

void BlankControlBytes(std::string& text) {
  std::replace_if(text.begin(), text.end(), IsControlByte, ' ');
}

bool HasFieldBreakers(std::string_view text) {
  return text.find_first_of("\",\r\n") != std::string_view::npos;
}

int CompareTextNoCase(std::string_view a, std::string_view b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // As a signed byte я (0xFF) is -1, below even the 0 that stands for a missing byte.
    const auto ca = static_cast<signed char>(LowerCaseChar(i < a.size() ? a[i] : '\0'));
    const auto cb = static_cast<signed char>(LowerCaseChar(i < b.size() ? b[i] : '\0'));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

bool MatchSearchText(std::string_view pattern, std::string_view text, int mode) {
  if (text.size() < pattern.size()) return false;
  if (mode != 1 && mode != 2) return EqualNoCase(pattern, text);
  for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at) {
    if (!EqualNoCase(pattern, text.substr(at, pattern.size()))) continue;
    if (mode == 2) return true;
    const std::size_t end = at + pattern.size();
    const bool startsWord = at == 0 || IsWordSeparator(text[at - 1]);
    const bool endsWord = end == text.size() || IsWordSeparator(text[end]);
    // In mode 1 a hit inside a longer word only moves the search on to the next position.
    if (startsWord && endsWord) return true;
  }
  return false;
}

std::string FormatNumberByType(ValueType type, double value) {
  const int code = static_cast<int>(type);
  if (code >= 10 && code <= 19) return StrPrintf("%.*f", code - 10, value);
  if (type == ValueType::EXPNUM) return StrPrintf("%e", value);
  std::string text = StrPrintf("%.9f", value);
  // Zeros are cut only behind a point: 5.0 prints as "5.000000000", shrinks to "5." and then loses
  // the point.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (!text.empty() && text.front() == '.') text.insert(0, 1, '0');
  return text;
}
