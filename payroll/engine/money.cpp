#include "payroll/engine/money.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "shared/records/staff_fields.h"
#include "shared/values/texts.h"

namespace {

// "%.<decimals>f" of the value into the buffer, as printf prints it in the
// "C" locale (std::to_chars rounds exactly as printf does and knows no
// locale); empty when it does not fit.
template <std::size_t N>
std::string_view FixedText(char (&buffer)[N], double value, int decimals) {
  const auto r = std::to_chars(buffer, buffer + N, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return {};
  return std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer));
}

__extension__ using Wide = unsigned __int128;

// Below this the rounding is worked out in whole numbers, exactly as printf
// rounds the exact binary value (ties to even); the scaled value stays
// below 2^53.
constexpr double kExactLimit = 1e10;

// magnitude * scale rounded to a whole number as "%.0f" rounds it, for a
// finite magnitude in [0, kExactLimit) and a scale of at most 10^5.
std::uint64_t RoundScaled(double magnitude, std::uint32_t scale) {
  // magnitude = mantissa / 2^shift; shift > 0 below the limit.
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const int exponent = int(bits >> 52);  // the sign bit is clear
  const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
  const std::uint64_t mantissa = exponent == 0 ? fraction : fraction | (std::uint64_t(1) << 52);
  const int shift = exponent == 0 ? 1074 : 1075 - exponent;
  const Wide product = Wide(mantissa) * scale;  // below 2^70
  if (shift > 100) return 0;                    // below a half
  Wide whole = product >> shift;
  const Wide rest = product - (whole << shift);
  const Wide half = Wide(1) << (shift - 1);
  if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  return std::uint64_t(whole);
}

// The value printed with "%.0f", as an int32 held at the range's ends.
std::int32_t WholeNumberToInt32(double value) {
  if (!std::isfinite(value)) return 0;
  if (value >= double(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (value <= double(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  const auto whole = std::int64_t(RoundScaled(std::fabs(value), 1));
  return std::int32_t(value < 0 ? -whole : whole);
}

// The text rule of RoundMoney in whole numbers: x printed with five
// decimals, the first two of them kept and the next three judging.
double RoundMoneyExactly(double x) {
  const bool negative = std::signbit(x);
  const std::uint64_t fifths = RoundScaled(std::fabs(x), 100000);
  const std::uint64_t cents = fifths / 1000;
  // The text cut before the judging decimals, read back: the double nearest
  // to cents / 100, which the division gives (both exact, rounded once).
  const double t = negative ? -(double(cents) / 100) : double(cents) / 100;
  if (fifths % 1000 < 500) return t + 0.0;  // + 0.0 turns -0 into +0
  const double sum = negative ? t - 0.01 : t + 0.01;
  const double rounded = double(RoundScaled(std::fabs(sum), 100)) / 100;
  return (std::signbit(sum) ? -rounded : rounded) + 0.0;
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlankChar(text.front())) text.remove_prefix(1);
  return text;
}

}  // namespace

double RoundMoney(double x) {
  if (!std::isfinite(x)) return 0.0;
  if (std::fabs(x) < kExactLimit) return RoundMoneyExactly(x);
  const bool negative = x < 0;
  char buffer[400];
  const std::string_view text = FixedText(buffer, x, 5);
  if (text.size() < 3) return 0.0;
  // The 3rd to 5th decimals decide; the text cut before them is x cut (not
  // rounded) to two decimals.
  const int r = TextToInt(text.substr(text.size() - 3));
  const double t = TextToNumber(text.substr(0, text.size() - 3));
  if (r < 500) return t + 0.0;  // + 0.0 turns -0 into +0
  char sum[400];
  return TextToNumber(FixedText(sum, negative ? t - 0.01 : t + 0.01, 2)) + 0.0;
}

double RoundTo3Decimals(double x) {
  char buffer[400];
  return TextToNumber(FixedText(buffer, x, 3)) + 0.0;
}

std::int32_t MoneyToCents(double x) {
  return WholeNumberToInt32(x * 100);
}

double CentsToMoney(std::int32_t n) {
  return n * 0.01;
}

std::int32_t MoneyToThousandths(double x) {
  return WholeNumberToInt32(x * 1000);
}

double ThousandthsToValue(std::int32_t n) {
  return n * 0.001;
}

double ProrateByDays(int a, int b, double x) {
  if (b == 0 || a == b) return x;
  return RoundMoney(x * a / b);
}

int GetDailyWorkingHours(ConstRecordSpan staffRecord) {
  if (staffRecord.size() <= kRecordHeaderSize) return 0;
  return TextToInt(GetFieldText(staffRecord, kStaffFieldDailyHours));
}

double ScaleByWorkingHours(double x, ConstRecordSpan staffRecord) {
  const int h = GetDailyWorkingHours(staffRecord);
  if (h >= 1 && h != 8) x = x * h / 8;
  return RoundMoney(x);
}

int ScaleDaysByWorkingHours(int days, ConstRecordSpan staffRecord, bool halfDayRule) {
  if (days <= 0) return 0;
  const int h = GetDailyWorkingHours(staffRecord);
  if (h <= 0 || h >= 8 || (halfDayRule && 2 * h >= 8)) return days;
  const long long p = static_cast<long long>(days) * h;
  return static_cast<int>(p / 8 + (2 * (p % 8) >= 8 ? 1 : 0));
}

double TextToNumber(std::string_view text) {
  text = SkipBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) return 0.0;
  // "inf" and "nan" read as no finite number, hence 0.
  double value = 0;
  const auto r =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (r.ec != std::errc() || !std::isfinite(value)) return 0.0;
  return negative ? -value : value;
}

std::int32_t TextToInt(std::string_view text) {
  text = SkipBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t value = 0;
  for (const char c : text) {
    if (!IsDigitChar(c)) break;
    value = value * 10 + (c - '0');
    if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) break;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}
