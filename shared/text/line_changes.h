// A form's change of a text line that is one record (a benefit document, an
// employment record line), stored over the line as the file holds it at the
// write: only the fields its user changed from the line it showed go over
// it, so that what another program stored meanwhile in the other fields
// stays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TextDataTable;

// `stored` with each field (after field 0, the key) that differs between
// `shown` and `now` taken from `now`, ended with CR LF.  Fields are compared
// without their leading and trailing blanks.
std::string MergeLineFields(std::string_view shown, std::string_view now, std::string_view stored);

// What became of a store of a line's change.
enum class LineStore : std::uint8_t {
  kStored,   // stored, or nothing to store
  kRemoved,  // refused: another program removed the line the form showed
  kFailed,   // the file could not be written
};
// Stores the key's line as a form has it now (`now`, with the key as field
// 0) from the line it showed (`shown`; `shownStored`: the file held it,
// else it is the fresh line the form began from) over the key's line as
// the file holds it when it is written (read under the writer's lock, so
// that no other writer comes between): MergeLineFields.  A line the file
// no longer holds that the form showed as stored is refused (kRemoved);
// one the form began afresh that another program stored meanwhile takes
// only the fields the form set.  Nothing is written when the line stays as
// it was.
LineStore StoreLineChange(TextDataTable& table, std::uint32_t key, std::string_view shown,
                          bool shownStored, std::string_view now);
