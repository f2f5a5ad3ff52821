#include "payroll/engine/record_text.h"

#include "payroll/engine/money.h"
#include "platform/codepage.h"

bool TextSaysYes(std::string_view text) {
  static constexpr std::string_view kUpper = "Д"_cp, kLower = "д"_cp;
  return !text.empty() && (text[0] == kUpper[0] || text[0] == kLower[0]);
}

std::int32_t GetFieldNumber(ConstRecordSpan record, FieldTag tag) {
  return TextToInt(GetFieldText(record, tag));
}

bool GetFieldYes(ConstRecordSpan record, FieldTag tag) {
  return TextSaysYes(GetFieldText(record, tag));
}
