/*
 * Checks what was typed into a control and, when it is refused, shows one message for the field
 * and returns false. Texts are trimmed first, then tested for emptiness, type, length, characters
 * or line separators, depending on the function. The integer check builds on the control value
 * check and adds the limits. The output may be changed even on failure, so callers may use it only
 * after true.
 */
#include "shared/ui/field_checks.h"

#include <limits>

#include "platform/numtext.h"
#include "shared/text/line_text.h"
#include "shared/ui/form.h"
#include "shared/ui/messages.h"
#include "shared/values/texts.h"

namespace {

// The shared body of the two public value checks, which differ only in whether a lone "-" counts
// as empty.
bool CheckValue(std::string& out, QWidget* control, std::string_view fieldName, ValueType type,
                bool required, bool dashIsEmpty) {
  out = ControlText(control);
  TrimSpaces(out);
  if (!out.empty() && !(dashIsEmpty && out == "-")) {
    if (ValidateByType(out, type)) return true;
    ShowInvalidField(control, fieldName);
    return false;
  }
  if (required) {
    ShowRequiredField(control, fieldName);
    return false;
  }
  // The text may still be the dash here, which must not reach the caller as a value.
  out.clear();
  return true;
}

}  // namespace

bool CheckControlValue(std::string& out, QWidget* control, std::string_view fieldName,
                       ValueType type, bool required) {
  return CheckValue(out, control, fieldName, type, required, true);
}

bool CheckEditValue(std::string& out, QWidget* control, std::string_view fieldName, ValueType type,
                    bool required) {
  return CheckValue(out, control, fieldName, type, required, false);
}

bool CheckIntegerInRange(QWidget* control, int& out, std::string_view fieldName, bool required,
                         int minimum, int maximum) {
  std::string text;
  if (!CheckControlValue(text, control, fieldName, ValueType::INTEGER, required)) return false;
  // Equal or reversed limits, such as 0 and 0, mean that no range is set.
  const bool rangeSet = minimum < maximum;
  out = 0;
  if (text.empty()) return true;  // an optional field left empty
  const auto value = ParseInt64(text);
  // Tested before the cast, which would otherwise change the number: 2147483648 does not fit an
  // int.
  if (!value || *value < std::numeric_limits<int>::min() ||
      *value > std::numeric_limits<int>::max()) {
    if (rangeSet)
      ShowRangeError(control, fieldName, minimum, maximum);
    else
      ShowInvalidField(control, fieldName);
    return false;
  }
  out = static_cast<int>(*value);
  if (!rangeSet || (minimum <= out && out <= maximum)) return true;
  ShowRangeError(control, fieldName, minimum, maximum);
  return false;
}

bool CheckEditAlphanumeric(QWidget* edit, std::string& out, std::size_t exactLength,
                           std::string_view fieldName, bool required) {
  out = ControlText(edit);
  TrimSpaces(out);
  if (out.empty()) {
    if (!required) return true;
    ShowRequiredField(edit, fieldName);
    return false;
  }
  if (exactLength != 0 && out.size() != exactLength) {
    ShowInvalidLength(edit, fieldName);
    return false;
  }
  // Letters are raised before the test, so "ab12" passes as "AB12".
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!IsDigitChar(c) && !(c >= 'A' && c <= 'Z')) {
      ShowInvalidField(edit, fieldName);
      return false;
    }
  }
  return true;
}

bool CheckEditLineText(std::string& out, QWidget* edit, std::string_view fieldName, bool required) {
  out = ControlText(edit);
  TrimSpaces(out);
  // Comes before the test for emptiness, so a separator is refused in optional fields too.
  if (HasLineSeparator(out)) {
    ShowLineSeparatorInField(edit, fieldName);
    return false;
  }
  if (out.empty() && required) {
    ShowRequiredField(edit, fieldName);
    return false;
  }
  return true;
}
