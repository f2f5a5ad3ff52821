/*
 * Composes and edits text lines as strings, and finds lines in a table file by key. BuildKeyLines
 * and then PadLines prepare a key's whole block; padding comes last, since normalising strips the
 * '_' it adds. The searches read a short probe at index times line length, so they depend on lines
 * of one length in ascending key order, where the lines of a key stand together. Key 0 means "no
 * key", so a line that cannot be read and a line without a number end a search alike.
 */
#include "shared/text/text_lines.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "platform/numtext.h"
#include "shared/text/line_text.h"
#include "shared/values/texts.h"

namespace {

// Bytes a key probe reads: blanks and up to 10 digits.
constexpr std::size_t kKeyProbeBytes = 15;
constexpr std::size_t kMaxNumberDigits = 31;

// The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
// count as blanks.
bool IsBlankOrControl(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}
bool IsLineBreak(char c) {
  return c == '\r' || c == '\n';
}
bool IsTrailingFiller(char c) {
  return IsBlankOrControl(c) || c == ';' || c == '_';
}

// The digits at the start of the text as a 32-bit number; nothing when it
// does not fit.
std::optional<std::uint32_t> DigitsValue(std::string_view digits) {
  std::uint64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + std::uint64_t(c - '0');
    // Checked after every digit, so the value is below 2^32 before each multiplication and the
    // 64-bit sum cannot overflow, however long the run of digits.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

void TrimTrailingFillers(std::string& line) {
  std::size_t n = line.size();
  while (n > 0 && IsTrailingFiller(line[n - 1])) --n;
  line.resize(n);
}

// An empty line takes no ';', so the first field must not be empty: after an empty one, the next
// text would become field 0 again.
std::size_t AppendSeparator(std::string& line) {
  if (!line.empty()) line += ';';
  return line.size();
}

std::uint32_t KeyOfLine(const FileHandle& file, std::int64_t index, std::size_t lineLength,
                        std::uint64_t size) {
  return ReadLineKeyAt(file, std::uint64_t(index) * lineLength, size);
}

}  // namespace

// ---- scanning a buffer ------------------------------------------------------

std::size_t FindLineEnd(std::string_view buffer, std::size_t position) {
  while (position < buffer.size() && !IsLineBreak(buffer[position])) ++position;
  // A position that was already past the end comes back as buffer.size(), which callers can use in
  // substr.
  return std::min(position, buffer.size());
}

std::size_t SkipLineBreak(std::string_view buffer, std::size_t position) {
  if (position >= buffer.size()) return buffer.size();
  if (buffer[position] == '\r') {
    ++position;
    if (position < buffer.size() && buffer[position] == '\n') ++position;
  } else if (buffer[position] == '\n') {
    ++position;
  }
  return position;
}

std::size_t FindFieldEnd(std::string_view buffer, std::size_t position) {
  while (position < buffer.size()) {
    const char c = buffer[position];
    if (c == ';' || c == '\t' || IsLineBreak(c)) return position;
    ++position;
  }
  return buffer.size();
}

std::size_t SkipToDigit(std::string_view buffer, std::size_t position) {
  while (position < buffer.size() && !IsDigitChar(buffer[position])) ++position;
  return std::min(position, buffer.size());
}

std::size_t SkipDigits(std::string_view buffer, std::size_t position) {
  while (position < buffer.size() && IsDigitChar(buffer[position])) ++position;
  return std::min(position, buffer.size());
}

std::string CopyTrimmedText(std::string_view range, std::size_t maximum) {
  std::size_t begin = 0;
  std::size_t end = range.size();
  while (begin < end && IsBlankOrControl(range[begin])) ++begin;
  while (end > begin && IsBlankOrControl(range[end - 1])) --end;
  // The cut comes after the trim, so a text that is cut can still end in a blank.
  return std::string(range.substr(begin, std::min(end - begin, maximum)));
}

std::uint32_t ParseNumberAt(std::string_view range) {
  const std::size_t first = SkipToDigit(range, 0);
  const std::size_t last = SkipDigits(range, first);
  if (first == last || last - first > kMaxNumberDigits) return 0;
  return DigitsValue(range.substr(first, last - first)).value_or(0);
}

// ---- composing a line ---------------------------------------------------------

std::size_t AppendTextField(std::string& line, std::string_view text) {
  AppendSeparator(line);
  line += TabFieldText(text);
  return line.size();
}

std::size_t AppendUIntField(std::string& line, std::uint32_t value) {
  AppendSeparator(line);
  // An empty field reads back as 0 through GetLineFieldInt, so leaving the digits out loses
  // nothing.
  if (value != 0) line += StrPrintf("%u", value);
  return line.size();
}

std::size_t AppendNumberField(std::string& line, double number) {
  AppendSeparator(line);
  const std::string text = FormatNumberByType(ValueType::TEXT, number);
  if (text != "0") line += text;
  return line.size();
}

std::size_t TerminateLine(std::string& line) {
  // Empty fields at the end go too: "4;a;;" becomes "4;a". Readers see no difference, since
  // GetLineField gives an empty text for a missing field.
  TrimTrailingFillers(line);
  line += "\r\n";
  return line.size();
}

std::size_t TerminateLineAt(std::string& line, std::size_t length) {
  line.resize(std::min(length, line.size()));
  return TerminateLine(line);
}

std::size_t TerminateLineBuffer(std::string& line) {
  const std::string_view head = std::string_view(line).substr(0, kMaxTextLineLength);
  return TerminateLineAt(line, FindLineEnd(head, 0));
}

std::size_t NormalizeLine(std::string& line) {
  for (;;) {
    TrimTrailingFillers(line);
    std::size_t lead = 0;
    while (lead < line.size() && IsBlankOrControl(line[lead])) ++lead;
    line.erase(0, lead);
    if (line.size() <= kMaxTextLineContent) break;
    // The search may match at index 2046, just behind a full content of 2046 bytes. The cut drops
    // that ';' as well, and the next pass trims whatever fillers now stand at the end.
    const std::size_t cut = line.rfind(';', kMaxTextLineContent);
    line.resize(cut == std::string::npos ? kMaxTextLineContent : cut);
  }
  line += "\r\n";
  return line.size();
}

// ---- fields of a line ---------------------------------------------------------

bool FindLineField(std::string_view line, std::size_t n, std::size_t& start, std::size_t& end) {
  std::size_t position = 0;
  for (std::size_t field = 0;; ++field) {
    const std::size_t fieldEnd = FindFieldEnd(line, position);
    if (field == n) {
      start = position;
      end = fieldEnd;
      return true;
    }
    // A ';' at the very end still opens an empty field: "4;a;" has a field 2, with start and end
    // both 4, while "4;a" has none. On false, start and end are left untouched.
    if (fieldEnd >= line.size() || IsLineBreak(line[fieldEnd])) return false;
    position = fieldEnd + 1;
  }
}

std::string GetLineField(std::string_view line, std::size_t n, std::size_t maximum) {
  std::size_t start = 0;
  std::size_t end = 0;
  if (!FindLineField(line, n, start, end)) return {};
  return CopyTrimmedText(line.substr(start, end - start), maximum);
}

std::uint32_t GetLineFieldInt(std::string_view line, std::size_t n) {
  return ParseNumberAt(GetLineField(line, n, kKeyProbeBytes));
}

std::size_t SetLineField(std::string& line, std::size_t n, std::string_view text,
                         std::size_t capacity) {
  const std::string value = TabFieldText(CopyTrimmedText(text, std::string_view::npos));
  // The writer's fields end at ';' only: a TAB already in the line becomes a
  // blank, so that readers see the same fields.
  std::replace(line.begin(), line.begin() + std::ptrdiff_t(FindLineEnd(line, 0)), '\t', ' ');
  std::size_t start = 0;
  std::size_t end = 0;
  // Each turn puts one ';' before the line break until field n exists: for n = 3, "4;a" becomes
  // "4;a;" and then "4;a;;", whose last field is the empty one to fill.
  while (!FindLineField(line, n, start, end)) {
    if (line.size() + 1 > capacity) return line.size();
    line.insert(FindLineEnd(line, 0), 1, ';');
  }
  if (line.size() - (end - start) + value.size() > capacity) return line.size();
  line.replace(start, end - start, value);
  return line.size();
}

std::size_t SetLineFieldInt(std::string& line, std::size_t n, std::int32_t value,
                            std::size_t capacity) {
  return SetLineField(line, n, value == 0 ? std::string() : StrPrintf("%d", value), capacity);
}

// ---- keys and blocks of lines --------------------------------------------------

std::uint32_t ParseLineKey(std::string_view line) {
  std::size_t position = 0;
  // Stopping at a line break keeps an empty line from taking the key of the line after it.
  while (position < line.size() && IsBlankOrControl(line[position]) && !IsLineBreak(line[position]))
    ++position;
  const std::size_t last = SkipDigits(line, position);
  if (last == position) return 0;
  return DigitsValue(line.substr(position, last - position)).value_or(0);
}

std::uint32_t ReadLineKeyAt(const FileHandle& file, std::uint64_t offset, std::uint64_t fileSize) {
  if (offset >= fileSize) return 0;
  std::array<std::uint8_t, kKeyProbeBytes> probe{};
  // Near the end of the file fewer than 15 bytes may be left; asking only for those lets a short
  // last line be read.
  const std::size_t count = std::size_t(std::min<std::uint64_t>(probe.size(), fileSize - offset));
  if (!ReadFileAt(file, offset, std::span(probe.data(), count))) return 0;
  return ParseLineKey(std::string_view(reinterpret_cast<const char*>(probe.data()), count));
}

std::int64_t FindKeyLines(std::uint32_t key, const FileHandle& file, std::int64_t lineCount,
                          std::size_t lineLength, std::int64_t* count) {
  if (count) *count = 0;
  if (!file || lineCount <= 0 || lineLength == 0 || key == 0) return -1;
  const std::uint64_t size = std::uint64_t(lineCount) * lineLength;
  std::int64_t low = 0;
  std::int64_t high = lineCount;
  // If the key is present, one of its lines is within [low, high). As low moves to mid and not
  // past it, the test of mid + 1 against high is what ends an upward search.
  for (;;) {
    const std::int64_t mid = (low + high) / 2;
    const std::uint32_t probe = KeyOfLine(file, mid, lineLength, size);
    if (probe == 0) return -1;
    if (key < probe) {
      if (low >= mid) return -1;
      high = mid;
    } else if (key > probe) {
      if (mid + 1 >= high) return -1;
      low = mid;
    } else {
      // The probe can land anywhere in the key's run, so both ends are walked to. With keys 2, 5,
      // 5, 9 and key 5, mid is 2, first goes back to 1, next stops at 3 and the count is 2.
      std::int64_t first = mid;
      while (first > 0 && KeyOfLine(file, first - 1, lineLength, size) == key) --first;
      if (count) {
        std::int64_t next = mid + 1;
        while (next < lineCount && KeyOfLine(file, next, lineLength, size) == key) ++next;
        *count = next - first;
      }
      return first;
    }
  }
}

std::int64_t FindInsertLineLinear(std::uint32_t key, const FileHandle& file, std::int64_t from,
                                  std::int64_t to, std::int64_t lineCount, std::size_t lineLength) {
  const std::uint64_t size = std::uint64_t(lineCount) * lineLength;
  for (std::int64_t index = std::max<std::int64_t>(from, 0); index < to; ++index) {
    const std::uint32_t probe = KeyOfLine(file, index, lineLength, size);
    // An equal key is an error here and not a place to insert, because the caller wants room for a
    // new key.
    if (probe == 0 || probe == key) return -1;
    if (probe > key) return index;
  }
  return to;
}

std::int64_t FindInsertLine(std::uint32_t key, const FileHandle& file, std::int64_t lineCount,
                            std::size_t lineLength) {
  if (!file || key == 0 || lineLength == 0) return -1;
  if (lineCount <= 0) return 0;
  const std::uint64_t size = std::uint64_t(lineCount) * lineLength;
  std::int64_t low = 0;
  std::int64_t high = lineCount;
  while (lineCount > 9 && high - low > 8) {
    const std::int64_t mid = (low + high) / 2;
    const std::uint32_t probe = KeyOfLine(file, mid, lineLength, size);
    if (probe == 0 || probe == key) return -1;
    if (key < probe) {
      // Down through the probe's run to the first line with another key.
      std::int64_t other = mid - 1;
      std::uint32_t otherKey = 0;
      while (other >= 0 && (otherKey = KeyOfLine(file, other, lineLength, size)) == probe) --other;
      if (other < 0) return 0;
      if (otherKey == 0 || otherKey == key) return -1;
      // This is the start of the probe's run: the new lines go before all of it, so that they do
      // not split another key's lines.
      if (otherKey < key) return other + 1;
      high = other;
    } else {
      // Up through the probe's run to the first line with another key.
      std::int64_t other = mid + 1;
      std::uint32_t otherKey = 0;
      while (other < lineCount && (otherKey = KeyOfLine(file, other, lineLength, size)) == probe)
        ++other;
      if (other >= lineCount) return lineCount;
      if (otherKey == 0 || otherKey == key) return -1;
      if (otherKey > key) return other;
      low = other - 1;
    }
  }
  // Below lineCount, high is a line already seen to have a greater key; taking it into the range
  // lets the scan stop on it.
  if (high < lineCount) ++high;
  return FindInsertLineLinear(key, file, low, high, lineCount, lineLength);
}

std::size_t BuildKeyLines(std::string& out, std::uint32_t key, std::string_view text,
                          std::int64_t& lineCount, std::size_t& longest) {
  out.clear();
  lineCount = 0;
  longest = 0;
  const std::string keyText = StrPrintf("%u", key);
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t end = FindLineEnd(text, position);
    std::string line(text.substr(position, end - position));
    line += "\r\n";
    // There is no capacity limit here, so the key is set even in an overlong line; NormalizeLine
    // then cuts the line to size. With key 7, the text "5;x\n;y" gives "7;x" and "7;y", each 5
    // bytes long with its CR LF.
    SetLineField(line, 0, keyText, std::string::npos);
    NormalizeLine(line);
    longest = std::max(longest, line.size());
    out += line;
    ++lineCount;
    // A break at the end of the text leads to buffer end and adds no further line.
    position = SkipLineBreak(text, end);
  }
  return out.size();
}

// Longer lines are left as they are, so lineLength must be at least the longest length
// BuildKeyLines gave for the lines to come out equal.
std::size_t PadLines(std::string& buffer, std::size_t lineLength) {
  std::size_t position = 0;
  while (position < buffer.size()) {
    std::size_t end = FindLineEnd(buffer, position);
    const std::size_t next = SkipLineBreak(buffer, end);
    const std::size_t length = next - position;
    if (length < lineLength) {
      // For "3;k" with its CR LF and a lineLength of 10, five '_' go in before the break.
      buffer.insert(end, lineLength - length, '_');
      end += lineLength - length;
    }
    // Worked out again from the moved end, because next was taken before the padding shifted the
    // break.
    position = SkipLineBreak(buffer, end);
  }
  return buffer.size();
}
