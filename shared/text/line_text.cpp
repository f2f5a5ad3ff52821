/*
 * Finds or replaces the bytes that would split a field or a line. Each replacement is one byte for
 * one byte, so the length stays and CR LF becomes two blanks.
 */
#include "shared/text/line_text.h"

namespace {

constexpr std::string_view kSeparators = ";\t\r\n";

}  // namespace

bool HasLineSeparator(std::string_view text) {
  return text.find_first_of(kSeparators) != std::string_view::npos;
}

std::string TabFieldText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string LineFieldText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == ';')
      c = ',';
    else if (c == '\t' || c == '\r' || c == '\n')
      c = ' ';
  }
  return out;
}
