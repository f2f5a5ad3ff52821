#include "shared/docs/rtf_template.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"
#include "shared/docs/rtf_maker.h"

namespace {

bool IsLatinLetter(std::uint8_t c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
bool IsDigit(std::uint8_t c) {
  return c >= '0' && c <= '9';
}

int HexValue(std::uint8_t c) {
  if (IsDigit(c)) return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

// The byte of a hexadecimal escape \'hh at d[i]; -1 when there is none.
int HexEscapeAt(const std::uint8_t* d, std::int32_t i, std::int32_t end) {
  if (i + 3 >= end || d[i] != '\\' || d[i + 1] != '\'') return -1;
  const int high = HexValue(d[i + 2]);
  const int low = HexValue(d[i + 3]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// First position from `from` on where the word stands, Latin letters without
// regard to case; -1 when absent.
std::int32_t FindNoCase(const std::uint8_t* d, std::int32_t size, std::int32_t from,
                        std::string_view word) {
  const auto n = static_cast<std::int32_t>(word.size());
  for (std::int32_t i = std::max(from, 0); i + n <= size; ++i) {
    std::int32_t k = 0;
    while (k < n) {
      const auto a = d[i + k];
      const auto b = static_cast<std::uint8_t>(word[k]);
      if (a != b && !(IsLatinLetter(a) && IsLatinLetter(b) && (a | 0x20) == (b | 0x20))) break;
      ++k;
    }
    if (k == n) return i;
  }
  return -1;
}

// One piece of RTF inside a field: text the reader shows, or markup (a
// group's brace, CR, LF, a control word with its delimiting blank, a control
// symbol).  A control word ends where RTF ends it: behind its letters and
// its optional number, so a byte standing directly behind it is text.
struct Piece {
  bool text = false;
  std::int32_t length = 1;
};

Piece PieceAt(const std::uint8_t* d, std::int32_t i, std::int32_t end) {
  const std::uint8_t c = d[i];
  if (c == '{' || c == '}' || c == '\r' || c == '\n') return {false, 1};
  if (c != '\\') return {true, 1};
  if (i + 1 >= end) return {false, 1};
  const std::uint8_t next = d[i + 1];
  if (next == '\'') return {true, HexEscapeAt(d, i, end) >= 0 ? 4 : 2};
  if (next == '\\' || next == '{' || next == '}') return {true, 2};
  if (!IsLatinLetter(next)) return {false, 2};
  std::int32_t j = i + 1;
  while (j < end && IsLatinLetter(d[j])) ++j;
  const bool unicode = j == i + 2 && (next == 'u');
  const std::int32_t letters = j;
  if (j + 1 < end && d[j] == '-' && IsDigit(d[j + 1])) ++j;
  while (j < end && IsDigit(d[j])) ++j;
  const bool numbered = j > letters;
  if (j < end && d[j] == ' ') ++j;
  if (!(unicode && numbered)) return {false, j - i};
  // A Unicode character with the one character that stands in for it in
  // readers without Unicode: both are the character.
  if (j < end) {
    if (HexEscapeAt(d, j, end) >= 0)
      j += 4;
    else if (d[j] != '\\' && d[j] != '{' && d[j] != '}')
      ++j;
  }
  return {true, j - i};
}

// The byte a text piece reads as.
std::uint8_t PieceByte(const std::uint8_t* d, std::int32_t i, const Piece& piece) {
  if (piece.length == 1) return d[i];
  if (d[i + 1] == '\'') {
    const int b = HexEscapeAt(d, i, i + piece.length);
    return b < 0 ? '\'' : static_cast<std::uint8_t>(b);
  }
  if (d[i + 1] != 'u') return d[i + 1];
  std::int32_t j = i + 2;
  const bool negative = d[j] == '-';
  if (negative) ++j;
  const std::int32_t digitsStart = j;
  long value = 0;
  while (j < i + piece.length && IsDigit(d[j]) && value < 0x10FFFF)
    value = value * 10 + (d[j++] - '0');
  if (negative) value = 65536 - value;
  // "\u1052?": the Cyrillic letters U+0410 to U+044F are the number less 80
  // modulo 256.
  if (!negative && j - digitsStart == 4 && j < i + piece.length && d[j] == '?' && value >= 0x410 &&
      value <= 0x44F)
    return static_cast<std::uint8_t>((value - 80) % 256);
  const int b = value >= 0 ? cp1251::FromUnicode(static_cast<char32_t>(value)) : -1;
  return b < 0 ? '?' : static_cast<std::uint8_t>(b);
}

std::string EscapeChar(char c) {
  return EscapeRtfText(std::string_view(&c, 1));
}

// True when the bytes before `end` close with a control word that has no
// delimiter of its own ("\lang1026" directly before a letter that was
// decoded at the load): a letter, digit, blank or '-' put there would become
// part of it, so such a text gets the delimiting blank first.
bool NeedsDelimiter(const std::uint8_t* d, std::int32_t end, std::string_view text) {
  if (text.empty()) return false;
  const auto first = static_cast<std::uint8_t>(text[0]);
  if (!IsLatinLetter(first) && !IsDigit(first) && first != ' ' && first != '-') return false;
  std::int32_t i = end;
  while (i > 0 && IsDigit(d[i - 1])) --i;
  if (i > 0 && i < end && d[i - 1] == '-') --i;
  const std::int32_t lettersEnd = i;
  while (i > 0 && IsLatinLetter(d[i - 1])) --i;
  if (i == lettersEnd || i == 0 || d[i - 1] != '\\') return false;
  // An odd run of backslashes: the last one starts the control word.
  std::int32_t backslashes = 0;
  while (i > 0 && d[i - 1] == '\\') --i, ++backslashes;
  return backslashes % 2 == 1;
}

// The first field from `from` on: the last '<' before the first '>' that
// follows one.  False when there is none.
bool FindFieldIn(const std::uint8_t* d, std::int32_t size, std::int32_t from, std::int32_t& open,
                 std::int32_t& close) {
  std::int32_t start = -1;
  for (std::int32_t i = std::max(from, 0); i < size; ++i) {
    if (d[i] == '<') {
      start = i;
    } else if (d[i] == '>' && start >= 0) {
      open = start;
      close = i;
      return true;
    }
  }
  return false;
}

// The plain name of the field d[open..close].
std::string FieldNameOf(const std::uint8_t* d, std::int32_t open, std::int32_t close) {
  char name[256];
  RtfTextToPlain(std::string_view(reinterpret_cast<const char*>(d + open + 1),
                                  static_cast<std::size_t>(close - open - 1)),
                 name);
  return name;
}

// What replaces the field d[open..close] (brackets included) by the text:
// the markup before the field's first text byte, the escaped text, then the
// field's other markup in its order.  `lookback` is the document's bytes
// before the field.  The search for the next field goes on at `resume`.
struct FieldReplacement {
  std::string bytes;
  std::size_t resume = 0;
};

FieldReplacement ReplaceFieldText(const std::uint8_t* d, std::int32_t open, std::int32_t close,
                                  std::string_view lookback, std::string_view text) {
  std::string before;
  std::string after;
  bool seenText = false;
  for (std::int32_t i = open + 1; i < close;) {
    const Piece piece = PieceAt(d, i, close);
    if (piece.text) {
      seenText = true;
    } else {
      (seenText ? after : before)
          .append(reinterpret_cast<const char*>(d + i), static_cast<std::size_t>(piece.length));
    }
    i += piece.length;
  }
  std::string escaped = EscapeRtfText(text);
  const std::string_view ahead = before.empty() ? lookback : std::string_view(before);
  if (NeedsDelimiter(reinterpret_cast<const std::uint8_t*>(ahead.data()),
                     static_cast<std::int32_t>(ahead.size()), escaped))
    escaped.insert(escaped.begin(), ' ');
  FieldReplacement r;
  r.bytes = before + escaped;
  r.resume = r.bytes.size();
  r.bytes += after;
  return r;
}

// The field (its bytes from '<' to '>') filled box by box under the mask,
// in place; the brackets become blanks.  The search goes on behind it.
void FillFieldByMask(std::string& field, std::string_view mask, std::string_view text) {
  const auto bytes = [&field] { return reinterpret_cast<const std::uint8_t*>(field.data()); };
  field.front() = ' ';
  field.back() = ' ';
  auto end = static_cast<std::int32_t>(field.size()) - 1;  // the former '>'
  std::int32_t at = 1;
  std::int32_t behindLast = at;
  std::size_t next = 0;
  for (const char m : mask) {
    // The next letter of the field equal to the mask character: a plain
    // byte, or an escape that reads as it (its Unicode form included, so the
    // whole letter is replaced); control words are passed over.
    std::int32_t match = at;
    Piece piece;
    for (; match < end; match += piece.length) {
      piece = PieceAt(bytes(), match, end);
      if (piece.text && PieceByte(bytes(), match, piece) == static_cast<std::uint8_t>(m)) break;
    }
    if (match >= end) break;
    std::string put = EscapeChar(next < text.size() ? text[next++] : ' ');
    if (NeedsDelimiter(bytes(), match, put)) put.insert(put.begin(), ' ');
    field.replace(static_cast<std::size_t>(match), static_cast<std::size_t>(piece.length), put);
    end += static_cast<std::int32_t>(put.size()) - piece.length;
    at = behindLast = match + static_cast<std::int32_t>(put.size());
  }
  if (next < text.size()) {
    std::string rest;
    for (; next < text.size(); ++next) rest += EscapeChar(text[next]);
    if (NeedsDelimiter(bytes(), behindLast, rest)) rest.insert(rest.begin(), ' ');
    field.insert(static_cast<std::size_t>(behindLast), rest);
  }
}

}  // namespace

RTFWordDocument::RTFWordDocument() = default;
RTFWordDocument::~RTFWordDocument() = default;

void RTFWordDocument::Refresh() {
  data_ = block_->Data();
  size_ = block_->Size();
}

std::string_view RTFWordDocument::Bytes() const {
  if (!block_) return {};
  return {reinterpret_cast<const char*>(data_), static_cast<std::size_t>(size_)};
}

bool RTFWordDocument::Load(const std::filesystem::path& path) {
  auto bytes = LoadFileToGlobal(path);
  if (!bytes || bytes->size() > 0x7FFFFFF0u) return false;
  if (!block_) block_ = std::make_unique<MemoryBlock>(1024, 1024);
  // From the page settings on, each \'hh of a byte from 0x80 becomes that
  // byte.  Other escapes stay as they are, and an escaped backslash is
  // passed over whole, so its second backslash never starts an escape.
  ByteBuffer& in = *bytes;
  const auto size = static_cast<std::int32_t>(in.size());
  std::int32_t out = FindNoCase(in.data(), size, 0, "\\paperw");
  if (out >= 0) {
    std::int32_t i = out;
    while (i < size) {
      if (in[i] != '\\' || i + 1 >= size) {
        in[out++] = in[i++];
        continue;
      }
      const int b = HexEscapeAt(in.data(), i, size);
      if (b >= 0x80) {
        in[out++] = static_cast<std::uint8_t>(b);
        i += 4;
      } else {
        in[out++] = in[i++];
        in[out++] = in[i++];
      }
    }
    in.resize(static_cast<std::size_t>(out));
  }
  block_->Clear();
  if (!block_->Append(in.data(), static_cast<std::int32_t>(in.size()))) return false;
  Refresh();
  open_ = close_ = 0;
  resume_ = -1;
  bytesWritten_ = 0;
  return true;
}

bool RTFWordDocument::Save(const std::filesystem::path& path) const {
  if (!block_) return false;
  return WriteFileAtomic(path, Bytes());
}

bool RTFWordDocument::CurrentFieldValid() const {
  return block_ && open_ >= 0 && open_ < close_ && close_ < size_ && data_[open_] == '<' &&
         data_[close_] == '>';
}

bool RTFWordDocument::FindFieldFrom(std::int32_t from) {
  if (!FindFieldIn(data_, size_, from, open_, close_)) return false;
  resume_ = -1;
  return true;
}

std::int32_t RTFWordDocument::FieldsStart() const {
  std::int32_t start = FindNoCase(data_, size_, 0, "\\creatim");
  if (start < 0) start = FindNoCase(data_, size_, 0, "\\revtim");
  return start < 0 ? -1 : start + 1;
}

bool RTFWordDocument::FindFirstField() {
  if (!block_) return false;
  const std::int32_t start = FieldsStart();
  return start >= 0 && FindFieldFrom(start);
}

bool RTFWordDocument::FindNextField() {
  if (!block_) return false;
  // Nothing found since the load: the search starts where fields may stand.
  if (open_ == 0 && close_ == 0 && resume_ < 0) return FindFirstField();
  if (resume_ >= 0) return FindFieldFrom(resume_);
  return FindFieldFrom(CurrentFieldValid() ? close_ + 1 : open_ + 1);
}

bool RTFWordDocument::GetFieldName(std::span<char> buffer) const {
  if (!CurrentFieldValid() || buffer.empty()) return false;
  RtfTextToPlain(Bytes().substr(static_cast<std::size_t>(open_) + 1,
                                static_cast<std::size_t>(close_ - open_ - 1)),
                 buffer);
  return true;
}

std::string RTFWordDocument::FieldName() const {
  return CurrentFieldValid() ? FieldNameOf(data_, open_, close_) : std::string();
}

bool RTFWordDocument::ReplaceField(std::string_view text) {
  if (!CurrentFieldValid()) return false;
  const std::int32_t start = open_;
  const FieldReplacement r = ReplaceFieldText(
      data_, open_, close_, Bytes().substr(0, static_cast<std::size_t>(start)), text);
  if (!DeleteBytes(start, close_ - start + 1) || !InsertBytes(start, r.bytes)) return false;
  resume_ = start + static_cast<std::int32_t>(r.resume);
  open_ = close_ = -1;
  return true;
}

bool RTFWordDocument::ReplaceFieldByMask(std::string_view mask, std::string_view text) {
  if (!CurrentFieldValid()) return false;
  const std::int32_t start = open_;
  std::string field(Bytes().substr(static_cast<std::size_t>(start),
                                   static_cast<std::size_t>(close_ - start + 1)));
  FillFieldByMask(field, mask, text);
  if (!DeleteBytes(start, close_ - start + 1) || !InsertBytes(start, field)) return false;
  resume_ = start + static_cast<std::int32_t>(field.size());
  open_ = close_ = -1;
  return true;
}

int RTFWordDocument::FillFields(const RtfFieldFiller& fill) {
  if (!block_) return 0;
  open_ = close_ = 0;
  resume_ = -1;
  std::int32_t from = FieldsStart();
  if (from < 0 || !fill) return 0;
  // The filled document is built behind the fields: `out` holds what
  // stands before data_[copied].  A field holds no '<' or '>' between its
  // brackets, so the search may go on behind the whole field even where
  // ReplaceField goes on inside the field's markup.
  std::string out;
  out.reserve(static_cast<std::size_t>(size_) + static_cast<std::size_t>(size_) / 4);
  std::int32_t copied = 0;
  std::int32_t open = 0;
  std::int32_t close = 0;
  int replaced = 0;
  while (FindFieldIn(data_, size_, from, open, close)) {
    from = close + 1;
    const std::optional<RtfFieldFill> with = fill(FieldNameOf(data_, open, close));
    if (!with) continue;
    out.append(reinterpret_cast<const char*>(data_ + copied),
               static_cast<std::size_t>(open - copied));
    if (with->mask.empty()) {
      out += ReplaceFieldText(data_, open, close, out, with->text).bytes;
    } else {
      std::string field(reinterpret_cast<const char*>(data_ + open),
                        static_cast<std::size_t>(close - open + 1));
      FillFieldByMask(field, with->mask, with->text);
      out += field;
    }
    copied = from;
    ++replaced;
  }
  if (replaced == 0) return 0;
  out.append(reinterpret_cast<const char*>(data_ + copied),
             static_cast<std::size_t>(size_ - copied));
  if (out.size() > 0x7FFFFFF0u) return -1;
  const auto n = static_cast<std::int32_t>(out.size());
  auto filled = std::make_unique<MemoryBlock>(n, block_->GrowStep());
  if (filled->Capacity() < n || !filled->Append(out.data(), n)) return -1;
  block_ = std::move(filled);
  Refresh();
  bytesWritten_ += 2 * out.size();  // built once and put in place once
  return replaced;
}

bool RTFWordDocument::InsertBytes(std::int32_t position, std::string_view bytes) {
  if (!block_ || position < 0 || position > size_) return false;
  if (bytes.empty()) return true;
  if (!block_->Insert(position, bytes.data(), static_cast<std::int32_t>(bytes.size())))
    return false;
  bytesWritten_ += static_cast<std::uint64_t>(size_ - position) + bytes.size();
  Refresh();
  return true;
}

bool RTFWordDocument::DeleteBytes(std::int32_t position, std::int32_t count) {
  if (!block_ || position < 0 || count < 0 || count > size_ - position) return false;
  block_->Delete(position, count);
  bytesWritten_ += static_cast<std::uint64_t>(size_ - position - count);
  Refresh();
  return true;
}

bool RTFWordDocument::MoveByte(std::int32_t from, std::int32_t to) {
  if (!block_ || from < 0 || to < 0 || from >= size_ || to >= size_) return false;
  const std::uint8_t b = data_[from];
  if (from < to)
    std::memmove(data_ + from, data_ + from + 1, static_cast<std::size_t>(to - from));
  else
    std::memmove(data_ + to + 1, data_ + to, static_cast<std::size_t>(from - to));
  data_[to] = b;
  bytesWritten_ += static_cast<std::uint64_t>(std::abs(to - from)) + 1;
  return true;
}

int FillEveryField(RTFWordDocument& document,
                   const std::function<std::string(std::string_view name)>& text) {
  return document.FillFields([&](std::string_view name) {
    return std::optional<RtfFieldFill>({text(name), {}});
  });
}

std::size_t RtfTextToPlain(std::string_view rtf, std::span<char> buffer) {
  if (buffer.empty()) return 0;
  const auto* d = reinterpret_cast<const std::uint8_t*>(rtf.data());
  const auto end = static_cast<std::int32_t>(rtf.size());
  std::string plain;
  for (std::int32_t i = 0; i < end;) {
    const Piece piece = PieceAt(d, i, end);
    if (piece.text) plain += static_cast<char>(PieceByte(d, i, piece));
    i += piece.length;
  }
  const auto blank = [](char c) { return static_cast<std::uint8_t>(c) < '!'; };
  std::size_t first = 0;
  std::size_t last = plain.size();
  while (first < last && blank(plain[first])) ++first;
  while (last > first && blank(plain[last - 1])) --last;
  const std::size_t n = std::min(last - first, buffer.size() - 1);
  std::memcpy(buffer.data(), plain.data() + first, n);
  buffer[n] = '\0';
  return n;
}
