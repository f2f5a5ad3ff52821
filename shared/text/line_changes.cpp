/*
 * Merges three versions of a line: the one a form showed, the one it has now and the one the table
 * holds. StoreLineChange runs the merge inside the table's UpdateKey callback, on the lines handed
 * over there. An empty optional from the callback means that those lines stay as they are.
 */
#include "shared/text/line_changes.h"

#include <optional>

#include "shared/text/text_lines.h"
#include "shared/text/text_table.h"

namespace {

// Field n of the line without its leading and trailing blanks; none when
// the line ends before it.
std::optional<std::string> FieldOf(std::string_view line, std::size_t n) {
  std::size_t start = 0, end = 0;
  if (!FindLineField(line, n, start, end)) return std::nullopt;
  return CopyTrimmedText(line.substr(start, end - start), kMaxTextLineContent);
}

std::string OneLine(std::string_view text) {
  std::string line(text.substr(0, FindLineEnd(text, 0)));
  TerminateLine(line);
  return line;
}

}  // namespace

std::string MergeLineFields(std::string_view shown, std::string_view now, std::string_view stored) {
  std::string line(stored.substr(0, FindLineEnd(stored, 0)));
  // Ends only when both lines lack the field; a missing field equals an empty one. From "4;a" to
  // "4;a;;n" over "4;x;m", field 2 keeps m and field 3 becomes n.
  for (std::size_t n = 1;; ++n) {
    const std::optional<std::string> was = FieldOf(shown, n), is = FieldOf(now, n);
    if (!was && !is) break;
    if (was.value_or(std::string()) != is.value_or(std::string()))
      SetLineField(line, n, is.value_or(std::string()));
  }
  TerminateLine(line);
  return line;
}

LineStore StoreLineChange(TextDataTable& table, std::uint32_t key, std::string_view shown,
                          bool shownStored, std::string_view now) {
  bool removed = false;
  const bool written = table.UpdateKey(key, [&](std::string_view lines) {
    std::optional<std::string> text;
    removed = false;
    if (lines.empty()) {
      if (shownStored)
        removed = true;
      else
        text = OneLine(now);
      return text;
    }
    // The key's first line is the record; any after it stay.
    const std::size_t end = SkipLineBreak(lines, FindLineEnd(lines, 0));
    // Both sides of the comparison have lost their trailing '_' and ';', so padding alone does not
    // count as a change.
    const std::string first = OneLine(lines);
    const std::string merged = MergeLineFields(shown, now, first);
    if (merged != first) text = merged + std::string(lines.substr(end));
    return text;
  });
  if (!written) return LineStore::kFailed;
  return removed ? LineStore::kRemoved : LineStore::kStored;
}
