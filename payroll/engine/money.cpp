#include "payroll/engine/money.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/numtext.h"
#include "shared/values/texts.h"

namespace {

constexpr std::int16_t kStaffDailyHours = 290;

// The text of a whole number printed with "%.0f", as an int32 held at the
// range's ends.
std::int32_t WholeTextToInt32(const std::string& text) {
  const double v = ParseDouble(text).value_or(0.0);
  if (!(v == v)) return 0;  // not a number
  if (v >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (v <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlankChar(text.front())) text.remove_prefix(1);
  return text;
}

}  // namespace

double RoundMoney(double x) {
  const bool negative = x < 0;
  std::string text = StrPrintf("%.05f", x);
  if (text.size() < 3) return 0.0;
  // The 3rd to 5th decimals decide; the text cut before them is x cut (not
  // rounded) to two decimals.
  const double r = TextToNumber(std::string_view(text).substr(text.size() - 3));
  text.resize(text.size() - 3);
  const double t = TextToNumber(text);
  if (r < 500) return t + 0.0;  // + 0.0 turns -0 into +0
  return TextToNumber(StrPrintf("%.02f", negative ? t - 0.01 : t + 0.01)) + 0.0;
}

double RoundTo3Decimals(double x) { return TextToNumber(StrPrintf("%.3f", x)) + 0.0; }

std::int32_t MoneyToCents(double x) { return WholeTextToInt32(StrPrintf("%.0f", x * 100)); }

double CentsToMoney(std::int32_t n) { return n * 0.01; }

std::int32_t MoneyToThousandths(double x) { return WholeTextToInt32(StrPrintf("%.0f", x * 1000)); }

double ThousandthsToValue(std::int32_t n) { return n * 0.001; }

double ProrateByDays(int a, int b, double x) {
  if (b == 0 || a == b) return x;
  return RoundMoney(x * a / b);
}

int GetDailyWorkingHours(ConstRecordSpan staffRecord) {
  if (staffRecord.size() <= kRecordHeaderSize) return 0;
  return TextToInt(GetFieldText(staffRecord, kStaffDailyHours));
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
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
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
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}
