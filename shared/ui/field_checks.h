// The checks an OK handler runs over what the user typed.  Each reads the
// control's text, trims it and checks it by the field's value type; on a
// failure it shows the message that names the field (messages.h), puts the
// focus back on the control and returns false, and the handler leaves the
// form open.  Texts are Windows-1251; the field name is the field's label as
// the user sees it and may be empty.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shared/values/value_types.h"

class QWidget;

// An edit or combo box: true and the trimmed, normalised text in out; true
// and an empty out for an empty optional field.  The single character "-"
// (what a combo box shows when nothing is chosen) counts as empty.
[[nodiscard]] bool CheckControlValue(std::string& out, QWidget* control, std::string_view fieldName,
                                     ValueType type, bool required);
// As CheckControlValue, except that "-" is checked like any other text.
[[nodiscard]] bool CheckEditValue(std::string& out, QWidget* control, std::string_view fieldName,
                                  ValueType type, bool required);
// A whole number: true and the number in out (0 for an empty optional
// field).  When minimum < maximum the number must lie between them; a number
// beyond the range of int is refused.
[[nodiscard]] bool CheckIntegerInRange(QWidget* control, int& out, std::string_view fieldName,
                                       bool required, int minimum, int maximum);
// Latin letters and digits only, raised to capitals in out; exactLength 0
// allows any length.
[[nodiscard]] bool CheckEditAlphanumeric(QWidget* edit, std::string& out, std::size_t exactLength,
                                         std::string_view fieldName, bool required);
// A text kept in one field of a text-table line (a name, a code): true and the
// trimmed text in out; a ';', TAB, CR or LF in it is refused, as an empty
// required field is.
[[nodiscard]] bool CheckEditLineText(std::string& out, QWidget* edit, std::string_view fieldName,
                                     bool required);
