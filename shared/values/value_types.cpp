#include "shared/values/value_types.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <optional>

#include "platform/numtext.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

constexpr int Code(ValueType type) {
  return static_cast<int>(type);
}

bool IsLetter(char c) {
  return IsLatinLetter(c) || IsCyrillicLetter(c);
}

// The digit run that starts at text[i]; i moves past it.
std::string_view TakeDigitRun(std::string_view text, std::size_t& i) {
  const std::size_t begin = i;
  while (i < text.size() && IsDigitChar(text[i])) ++i;
  return text.substr(begin, i - begin);
}

// The value of a digit run, or nothing when it does not fit an int.
std::optional<int> DigitRunValue(std::string_view digits) {
  long long value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return std::nullopt;
  }
  return int(value);
}

// Compares two digit runs by the numbers they write, of any length.
int CompareDigitRuns(std::string_view a, std::string_view b) {
  while (!a.empty() && a.front() == '0') a.remove_prefix(1);
  while (!b.empty() && b.front() == '0') b.remove_prefix(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int r = a.compare(b);
  return (r > 0) - (r < 0);
}

template <typename T>
int Sign(T a, T b) {
  return (a > b) - (a < b);
}

std::size_t SkipBlanks(std::string_view text, std::size_t i = 0) {
  while (i < text.size() && IsBlankChar(text[i])) ++i;
  return i;
}

// The unit letters of a duration type, in the order of its three parts.
std::string_view UnitLetters(ValueType type) {
  static constexpr auto kYears = "гмд"_cp;
  static constexpr auto kTimespan = "чмс"_cp;
  return type == ValueType::YEARS ? kYears.view() : kTimespan.view();
}

// Names: blank runs inside shrink to one byte; a byte at the start or after
// anything but a letter becomes a capital.
bool NormaliseNames(std::string& text) {
  CollapseSpaces(text);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i == 0 || !IsLetter(text[i - 1])) text[i] = UpperCaseChar(text[i]);
  return true;
}

bool NormaliseChoice(std::string& text, std::string_view first, std::string_view second) {
  const char c = text.front();
  if (c == first.front() || c == LowerCaseChar(first.front()))
    text = first;
  else if (c == second.front() || c == LowerCaseChar(second.front()))
    text = second;
  else
    return false;
  return true;
}

bool NormaliseDigits(std::string& text) {
  TrimSpaces(text);
  return std::all_of(text.begin(), text.end(), IsDigitChar);
}

// hh:mm:ss from digit groups separated by blanks and colons.
bool NormaliseTime(std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size() || !IsDigitChar(text[i])) return false;
  int parts[3] = {0, 0, 0};
  int group = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsDigitChar(c)) {
      const auto value = DigitRunValue(TakeDigitRun(text, i));
      if (!value) return false;
      parts[std::min(group++, 2)] = *value;
    } else if (c == ' ' || c == ':') {
      ++i;
    } else {
      return false;
    }
  }
  const auto [hours, minutes, seconds] = parts;
  const bool midnight = hours == 24 && minutes == 0 && seconds == 0;
  if (!midnight && (hours > 23 || minutes > 59 || seconds > 59)) return false;
  text = StrPrintf("%02d:%02d:%02d", hours, minutes, seconds);
  return true;
}

// dd.mm.yyyy from up to three digit groups, with the date-input defaults for
// a missing month or year and two-digit years placed in 1951-2050.
bool NormaliseDate(std::string& text) {
  std::size_t i = SkipBlanks(text);
  if (i == text.size() || !IsDigitChar(text[i])) return false;
  int parts[3] = {0, 0, 0};
  int filled = 0;
  while (i < text.size() && filled < 3) {
    if (!IsDigitChar(text[i])) {
      ++i;
      continue;
    }
    const auto value = DigitRunValue(TakeDigitRun(text, i));
    if (!value) return false;
    if (*value != 0) parts[filled++] = *value;  // a 0 leaves the part to the next group
  }
  const DateInputDefaults defaults = GetDateInputDefaults();
  const int day = parts[0];
  const int month = filled >= 2 ? parts[1] : defaults.month;
  int year = filled >= 3 ? parts[2] : defaults.year;
  if (year >= 51 && year <= 99)
    year += 1900;
  else if (year >= 0 && year <= 50)
    year += 2000;
  if (!IsValidDate(day, month, year)) return false;
  if (defaults.earliestYear > 0 && year < defaults.earliestYear) return false;
  if (defaults.latestYear > 0 && year > defaults.latestYear) return false;
  text = FormatDate(day, month, year);
  return true;
}

// "16 г 6 м 21 д": each digit group goes to the part of the first unit letter
// after it; a group without one fills the first part still 0.
bool NormaliseDuration(ValueType type, std::string& text) {
  std::size_t i = SkipBlanks(text);
  if (i == text.size() || !IsDigitChar(text[i])) return false;
  std::string lower = text;
  LowerCaseText(lower);
  const std::string_view units = UnitLetters(type);
  int parts[3] = {0, 0, 0};
  while (i < lower.size()) {
    if (!IsDigitChar(lower[i])) {
      ++i;
      continue;
    }
    const auto value = DigitRunValue(TakeDigitRun(lower, i));
    if (!value) return false;
    const std::size_t unit = lower.find_first_of(units, i);
    if (unit != std::string::npos) {
      parts[units.find(lower[unit])] = *value;
      i = unit + 1;
    } else {
      parts[parts[0] == 0 ? 0 : parts[1] == 0 ? 1 : 2] = *value;
    }
  }
  std::string out;
  for (int k = 0; k < 3; ++k) {
    if (parts[k] <= 0) continue;
    if (!out.empty()) out += ' ';
    out += StrPrintf("%d %c", parts[k], units[std::size_t(k)]);
  }
  text = std::move(out);
  return true;
}

bool IsIdentifier(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return IsLetter(c) || IsDigitChar(c) || c == '_'; });
}

// Significant decimal digits of a plain number text: from the first non-zero
// digit to the last digit of the whole part or the last non-zero decimal.
std::size_t SignificantDigits(std::string_view number) {
  std::string digits;
  std::size_t wholeEnd = 0;  // digits of the whole part
  bool inFraction = false;
  for (char c : number) {
    if (c == '.')
      inFraction = true;
    else if (IsDigitChar(c)) {
      digits += c;
      if (!inFraction) wholeEnd = digits.size();
    }
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  const std::size_t lastNonZero = digits.find_last_not_of('0') + 1;
  return std::max(wholeEnd, lastNonZero) - first;
}

// A plain decimal number (sign, digits, at most one '.') written the one way
// of its value: no '+', no leading zeros in the whole part, no trailing
// zeros in the fraction, no point without a fraction, 0 without a sign.
std::string CanonicalDecimal(std::string_view number) {
  bool negative = false;
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  const std::size_t point = number.find('.');
  std::string_view whole = number.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (whole.empty() && fraction.empty()) return "0";
  std::string out = negative ? "-" : "";
  out += whole.empty() ? std::string_view("0") : whole;
  if (!fraction.empty()) {
    out += '.';
    out += fraction;
  }
  return out;
}

// Reads the number at the start of a text as the C library's atof does for
// plain decimal texts; 0 when there is none.
double LeadingNumber(std::string_view text) {
  std::size_t i = SkipBlanks(text);
  const std::size_t begin = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  TakeDigitRun(text, i);
  if (i < text.size() && text[i] == '.') TakeDigitRun(text, ++i);
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && IsDigitChar(text[e])) i = e + TakeDigitRun(text, e).size();
  }
  return ParseDouble(text.substr(begin, i - begin)).value_or(0.0);
}

int CompareParts(ValueType type, std::string_view a, std::string_view b) {
  int pa[3], pb[3];
  // Text that cannot be read compares as zeros.
  (void)ParseDate(type, a, pa[0], pa[1], pa[2]);
  (void)ParseDate(type, b, pb[0], pb[1], pb[2]);
  for (int k = 0; k < 3; ++k)
    if (pa[k] != pb[k]) return Sign(pa[k], pb[k]);
  return 0;
}

// The next digit run of a list at or after i, skipping other bytes.
std::optional<std::string_view> NextListNumber(std::string_view text, std::size_t& i) {
  while (i < text.size() && !IsDigitChar(text[i])) ++i;
  if (i == text.size()) return std::nullopt;
  return TakeDigitRun(text, i);
}

int CompareNumberLists(std::string_view a, std::string_view b) {
  std::size_t ia = 0, ib = 0;
  for (;;) {
    const auto na = NextListNumber(a, ia);
    const auto nb = NextListNumber(b, ib);
    if (!na || !nb) return Sign(na.has_value(), nb.has_value());
    if (const int r = CompareDigitRuns(*na, *nb)) return r;
  }
}

// Natural order: numbers inside the texts compare by value, '_' as a blank.
int CompareNatural(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (IsDigitChar(a[i]) && IsDigitChar(b[i])) {
      std::size_t ea = i, eb = i;
      if (const int r = CompareDigitRuns(TakeDigitRun(a, ea), TakeDigitRun(b, eb))) return r;
    }
    const auto ca = static_cast<unsigned char>(a[i] == '_' ? ' ' : a[i]);
    const auto cb = static_cast<unsigned char>(b[i] == '_' ? ' ' : b[i]);
    if (ca != cb) return Sign(ca, cb);
  }
  return Sign(a.size(), b.size());
}

int CompareBytes(std::string_view a, std::string_view b) {
  const int r = a.compare(b);  // unsigned bytes
  return (r > 0) - (r < 0);
}

bool DecodeEgnDate(std::string_view egn, int& day, int& month, int& year) {
  auto two = [&](std::size_t at) { return (egn[at] - '0') * 10 + (egn[at + 1] - '0'); };
  year = 1900 + two(0);
  month = two(2);
  day = two(4);
  if (egn[2] >= '2') {
    year += 100;
    month -= 40;
  }
  return IsValidDate(day, month, year);
}

}  // namespace

bool ValidateByType(std::string& text, ValueType type) {
  switch (type) {
    case ValueType::HEXINT:
      return IsHexText(text);
    case ValueType::IBAN:
      return IsValidIban(text);
    case ValueType::NUMLIST:
      return CheckNumberList(text);
    default:
      return CheckValueText(type, text) == 0;
  }
}

int CheckValueText(ValueType type, std::string& text) {
  if (text.empty() || type == ValueType::TEXT) return 0;
  const int code = Code(type);
  if (code >= 10 && code <= 19) return CheckNumberText(type, text);
  std::string work = text;
  bool valid = true;
  switch (type) {
    case ValueType::NAMES:
      valid = NormaliseNames(work);
      break;
    case ValueType::EGN:
      valid = IsValidEgn(work);
      break;
    case ValueType::SEX:
      valid = NormaliseChoice(work, "Мъж"_cp, "Жена"_cp);
      break;
    case ValueType::YESNO:
      valid = NormaliseChoice(work, "Да"_cp, "Не"_cp);
      break;
    case ValueType::NUMBER:
      valid = NormaliseDigits(work);
      break;
    case ValueType::TIME:
      valid = NormaliseTime(work);
      break;
    case ValueType::DATE:
      valid = NormaliseDate(work);
      break;
    case ValueType::TIMESPAN:
    case ValueType::YEARS:
      valid = NormaliseDuration(type, work);
      break;
    case ValueType::IDENT:
      valid = IsIdentifier(work);
      break;
    case ValueType::CODE:
      valid = NormaliseCodeText(work) > 0;
      break;
    default:
      break;
  }
  if (!valid) return 1;
  text = std::move(work);
  return 0;
}

int CheckNumberText(ValueType type, std::string& text) {
  const int code = Code(type);
  if (code < 10 || code > 19) return 1;
  if (text.empty()) return 0;
  std::string work = text;
  std::replace(work.begin(), work.end(), ',', '.');
  bool point = false;
  std::size_t digits = 0, decimals = 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    const char c = work[i];
    if (c == '.') {
      if (type == ValueType::INTEGER || point) return 1;
      point = true;
    } else if (c == '+' || c == '-') {
      if (i != 0) return 1;
    } else if (IsDigitChar(c)) {
      ++digits;
      if (point) ++decimals;
    } else {
      return 1;
    }
  }
  if (decimals > std::size_t(code - 10)) return 1;
  // A sign or a point alone is no number; a number a double cannot hold
  // exactly enough to print back would come out changed.
  if (digits == 0 || SignificantDigits(work) > std::size_t(std::numeric_limits<double>::digits10))
    return 1;
  const auto value = ParseDouble(work);
  if (!value) return 1;
  // The number is kept as the type prints it.  Where the print of the
  // nearest double is not the number typed (99999999899999.9 comes out as
  // 99999999899999.91 with two decimals), no normal form is exact: refused.
  std::string normal = FormatNumberByType(type, *value);
  if (CanonicalDecimal(normal) != CanonicalDecimal(work)) return 1;
  text = std::move(normal);
  return 0;
}

bool CheckNumberList(std::string& text) {
  std::string work = text;
  TrimSpaces(work);
  if (!work.empty()) {
    if (!IsDigitChar(work.front()) || !IsDigitChar(work.back())) return false;
    std::string out;
    std::size_t i = 0;
    while (i < work.size()) {
      if (IsDigitChar(work[i])) {
        const std::string_view run = TakeDigitRun(work, i);
        const auto value = DigitRunValue(run);
        if (!value || *value == 0) return false;
        out += run;
        continue;
      }
      if (!IsBlankChar(work[i]) && work[i] != '.') return false;
      out += '.';
      while (i < work.size() && !IsDigitChar(work[i])) ++i;  // whatever follows the separator goes
    }
    work = std::move(out);
  }
  text = std::move(work);
  return true;
}

bool IsHexText(std::string& text) {
  std::string work = text;
  TrimSpaces(work);
  for (std::size_t i = 0; i < work.size(); ++i) {
    const char c = work[i];
    const bool hex = IsDigitChar(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!hex && !(c == 'x' && i == 1 && work[0] == '0')) return false;
  }
  text = std::move(work);
  return true;
}

std::size_t NormaliseCodeText(std::string& text) {
  std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) <= 32; });
  UpperCaseText(text);
  return text.size();
}

bool IsValidIban(std::string& text) {
  std::string work = text;
  TrimSpaces(work);
  if (!work.empty()) {
    if (work.size() != 22) return false;
    for (char& c : work) {
      if (!IsDigitChar(c) && !IsLatinLetter(c)) return false;
      c = UpperCaseChar(c);
    }
    if (StrPrintf("%02d", IbanCheckDigits(work)) != work.substr(2, 2)) return false;
  }
  text = std::move(work);
  return true;
}

int IbanCheckDigits(std::string_view iban) {
  // The account after the check digits, then the country letters, then "00",
  // with every letter written as its number (A = 10 ... Z = 35).
  const std::string rearranged = std::string(iban.substr(std::min<std::size_t>(4, iban.size()))) +
                                 std::string(iban.substr(0, 2)) + "00";
  std::string digits;
  for (char c : rearranged) {
    if (IsDigitChar(c))
      digits += c;
    else if (IsLatinLetter(c))
      digits += StrPrintf("%d", UpperCaseChar(c) - 'A' + 10);
  }
  return 98 - Mod97(digits);
}

int Mod97(std::string_view digits) {
  int remainder = 0;
  for (char c : digits)
    if (IsDigitChar(c)) remainder = (remainder * 10 + (c - '0')) % 97;
  return remainder;
}

bool IsValidEgn(std::string_view text) {
  if (text.size() != 10 || !std::all_of(text.begin(), text.end(), IsDigitChar)) return false;
  static constexpr int kWeights[9] = {2, 4, 8, 5, 10, 9, 7, 3, 6};
  int sum = 0;
  for (std::size_t i = 0; i < 9; ++i) sum += (text[i] - '0') * kWeights[i];
  if (sum % 11 % 10 != text[9] - '0') return false;
  int day, month, year;
  return DecodeEgnDate(text, day, month, year);
}

bool GetEgnBirthDate(std::string_view text, int& day, int& month, int& year) {
  if (IsValidEgn(text)) return DecodeEgnDate(text, day, month, year);
  day = month = year = 0;
  return false;
}

bool ParseDate(ValueType type, std::string_view text, int& first, int& second, int& third) {
  int parts[3] = {0, 0, 0};
  first = second = third = 0;
  const bool byOrder = type == ValueType::DATE || type == ValueType::TIME;
  const std::string_view units = UnitLetters(type);
  int group = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsDigitChar(text[i])) {
      ++i;
      continue;
    }
    const auto value = DigitRunValue(TakeDigitRun(text, i));
    if (!value) return false;
    if (byOrder) {
      // A date's later groups overwrite the year; a time takes three groups.
      if (type == ValueType::DATE || group < 3) parts[std::min(group, 2)] = *value;
      ++group;
    } else if (const std::size_t unit = text.find_first_of(units, i);
               unit != std::string_view::npos) {
      parts[units.find(text[unit])] = *value;
    }
  }
  first = parts[0];
  second = parts[1];
  third = parts[2];
  return true;
}

int CompareTextsByType(ValueType type, std::string_view a, std::string_view b, bool descending) {
  if (a.empty() || b.empty()) return Sign(a.empty(), b.empty());
  const int code = Code(type);
  int r = 0;
  if (code >= 10 && code <= 20) {
    r = Sign(LeadingNumber(a), LeadingNumber(b));
  } else if (type == ValueType::NUMTEXT) {
    r = Sign(LeadingNumber(a), LeadingNumber(b));
    if (r == 0) r = Sign(a.size(), b.size());
  } else if (code <= 5) {
    r = CompareBytes(a, b);
  } else if (type == ValueType::TIME || type == ValueType::TIMESPAN || type == ValueType::YEARS) {
    r = CompareParts(type, a, b);
  } else if (type == ValueType::DATE) {
    const bool wellA = a.size() == 10, wellB = b.size() == 10;
    if (!wellA || !wellB) return Sign(!wellA, !wellB);
    r = CompareBytes(a.substr(6), b.substr(6));
    if (r == 0) r = CompareBytes(a.substr(3), b.substr(3));
    if (r == 0) r = CompareBytes(a, b);
  } else if (type == ValueType::NUMLIST) {
    r = CompareNumberLists(a, b);
  } else if (type == ValueType::IDENT) {
    r = CompareNatural(a, b);
  }
  return descending ? -r : r;
}
