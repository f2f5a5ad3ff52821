// User text written into one field of a text-table line.  A ';' would end
// the field and a line break the line, so such text is refused where the user
// types it and replaced where it arrives from elsewhere.
#pragma once

#include <string>
#include <string_view>

// True when the text holds a ';', TAB, CR or LF.
bool HasLineSeparator(std::string_view text);
// The text with every TAB, CR and LF written as a blank: one field of a
// TAB-separated line.
std::string TabFieldText(std::string_view text);
// The text with every ';' written as ',' and every TAB, CR and LF as a blank.
std::string LineFieldText(std::string_view text);
