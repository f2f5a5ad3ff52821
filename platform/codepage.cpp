#include "platform/codepage.h"

namespace cp1251 {

namespace {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reverse lookup for the upper half, built once.
struct ReverseTable {
  std::array<int, 0x2200> bytes{};
  ReverseTable() {
    bytes.fill(-1);
    for (std::size_t i = 0; i < kUpperHalf.size(); ++i) bytes[kUpperHalf[i]] = int(0x80 + i);
  }
};

}  // namespace

std::string ToUtf8(std::string_view text1251) {
  std::string out;
  out.reserve(text1251.size() * 2);
  for (const char c : text1251) AppendUtf8(out, ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string FromUtf8(std::string_view utf8) {
  static const ReverseTable reverse;
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t cp = DecodeUtf8(utf8, i);
    int b = -1;
    if (cp < 0x80)
      b = int(cp);
    else if (cp < reverse.bytes.size())
      b = reverse.bytes[cp];
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

}  // namespace cp1251
