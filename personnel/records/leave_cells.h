// Helpers of the leave balance screens: the cells in which due days and
// rests are typed, and the question asked when such a screen is closed with
// unsaved changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class QWidget;
class StringGrid;

namespace personnel {

// The largest number of due days or of a rest kept in one byte.
inline constexpr int kMaxDaysInByte = 250;
// The largest rest up to 2009, kept in 16 bits.
inline constexpr int kMaxDaysInWord = 65535;

// A cell of days: an empty text is 0; a whole number (a sign in front
// allowed) from 0 to the maximum is rewritten in normal form.  False, and
// the text unchanged, for anything else.
bool ReadDaysCell(std::string& text, int maximum, int& value);

// The whole number of a text being typed (its first 16 characters); nothing
// for an empty text and any other text.
std::optional<std::int64_t> TypedWholeNumber(const std::string& text);

// One row from row 1 on per employee that passes the staff filter, in staff
// order: the running number with the staff RecordId as the row's object,
// the staff number and the names; the other cells of the rows emptied.  The
// grid keeps at least one data row.  Returns the number of employees.
int WriteFilteredStaffRows(StringGrid& grid);

// "Промените в данните не са записани." / "Искате ли да ги запишете?" with
// Yes, No and Cancel; the answer (IDYES, IDNO, IDCANCEL).
int AskToSaveChanges(QWidget* owner);

}  // namespace personnel
