#include "payroll/engine/record_text.h"

#include <algorithm>
#include <limits>

#include "platform/codepage.h"
#include "shared/values/texts.h"

std::int32_t LeadingInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlankChar(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
  for (; i < text.size() && IsDigitChar(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min<std::int64_t>(value, kLimit - 1));
}

bool TextSaysYes(std::string_view text) {
  static constexpr std::string_view kUpper = "Д"_cp, kLower = "д"_cp;
  return !text.empty() && (text[0] == kUpper[0] || text[0] == kLower[0]);
}

std::int32_t GetFieldNumber(ConstRecordSpan record, std::int16_t tag) { return LeadingInt(GetFieldText(record, tag)); }

bool GetFieldYes(ConstRecordSpan record, std::int16_t tag) { return TextSaysYes(GetFieldText(record, tag)); }
