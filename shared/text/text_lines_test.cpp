#include "shared/text/text_lines.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/codepage.h"
#include "shared/text/text_fixture.h"
#include "testsupport/temp_dir.h"

namespace {

// An open file holding the bytes, for the searches.
class LinesFile {
 public:
  explicit LinesFile(std::string_view bytes) : path_(dir_ / "t.stdf") {
    WriteFileText(path_, bytes);
    handle_ = OpenFileForWriting(path_);
  }
  const FileHandle& handle() const { return handle_; }

 private:
  TempDir dir_;
  fs::path path_;
  FileHandle handle_;
};

}  // namespace

TEST(TextScan, Positions) {
  const std::string_view b = "ab;c\td\r\nx\ry\nz";
  EXPECT_EQ(FindLineEnd(b, 0), 6u);
  EXPECT_EQ(FindLineEnd(b, 8), 9u);
  EXPECT_EQ(FindLineEnd(b, 13), b.size());
  EXPECT_EQ(SkipLineBreak(b, 6), 8u);    // CR LF
  EXPECT_EQ(SkipLineBreak(b, 9), 10u);   // lone CR
  EXPECT_EQ(SkipLineBreak(b, 11), 12u);  // lone LF
  EXPECT_EQ(SkipLineBreak(b, 0), 0u);    // no break there
  EXPECT_EQ(SkipLineBreak(b, 99), b.size());
  EXPECT_EQ(FindFieldEnd(b, 0), 2u);
  EXPECT_EQ(FindFieldEnd(b, 3), 4u);  // TAB
  EXPECT_EQ(FindFieldEnd(b, 5), 6u);  // CR
  EXPECT_EQ(FindFieldEnd(b, 13), b.size());
  EXPECT_EQ(SkipToDigit("ab12c", 0), 2u);
  EXPECT_EQ(SkipToDigit("abc", 0), 3u);
  EXPECT_EQ(SkipDigits("12c", 0), 2u);
  EXPECT_EQ(SkipDigits("12", 0), 2u);
}

TEST(TextScan, CopyTrimmedText) {
  const std::string cyr = " \x01Иван Петров\t "_cp;
  EXPECT_EQ(CopyTrimmedText(cyr, 100), std::string("Иван Петров"_cp));
  EXPECT_EQ(CopyTrimmedText(cyr, 4), std::string("Иван"_cp));
  EXPECT_EQ(CopyTrimmedText("   ", 10), "");
  EXPECT_EQ(CopyTrimmedText("", 10), "");
  // A Cyrillic letter is never a blank (0xA0 and above stay).
  EXPECT_EQ(CopyTrimmedText("\xA0" + std::string("я"_cp) + "\xA0", 10).size(), 3u);
}

TEST(TextScan, ParseNumberAt) {
  struct Case {
    std::string text;
    std::uint32_t value;
  } cases[] = {
      {"abc 42x", 42},
      {"-17", 17},  // signs are not read
      {"", 0},
      {"none", 0},
      {"4294967295", 4294967295u},
      {"4294967296", 0},  // does not fit 32 bits: refused, never wrapped
      {"99999999999", 0},
      {"0000000000000000000000000000012", 12},  // 31 digits
      {"00000000000000000000000000000012", 0},  // 32 digits
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNumberAt(c.text), c.value) << c.text;
}

TEST(TextCompose, AppendFields) {
  std::string line;
  EXPECT_EQ(AppendUIntField(line, 15), 2u);
  AppendUIntField(line, 0);
  AppendTextField(line, "");
  AppendTextField(line, "x");
  AppendNumberField(line, 0.0);
  AppendNumberField(line, 5.5);
  AppendNumberField(line, 5.0);
  AppendNumberField(line, 0.1);
  AppendNumberField(line, -2.25);
  EXPECT_EQ(line, "15;;;x;;5.5;5;0.1;-2.25");

  std::string tabs = "1";
  AppendTextField(tabs, "a\tb\r\nc");
  EXPECT_EQ(tabs, "1;a b  c");

  std::string first;
  AppendTextField(first, "a");
  EXPECT_EQ(first, "a");
  std::string zero;
  AppendUIntField(zero, 0);
  EXPECT_EQ(zero, "");
}

TEST(TextCompose, TerminateAndNormalize) {
  struct Case {
    std::string line;
    std::string terminated;
    std::string normalized;
  } cases[] = {
      {"5;a;;__ \r\n", "5;a\r\n", "5;a\r\n"},
      {";;__;_", "\r\n", "\r\n"},
      {";a;", ";a\r\n", ";a\r\n"},  // a leading ';' stays
      {"  5;a", "  5;a\r\n", "5;a\r\n"},
      {"", "\r\n", "\r\n"},
      {"a_b", "a_b\r\n", "a_b\r\n"},
  };
  for (const auto& c : cases) {
    std::string t = c.line;
    EXPECT_EQ(TerminateLine(t), c.terminated.size());
    EXPECT_EQ(t, c.terminated) << c.line;
    std::string n = c.line;
    EXPECT_EQ(NormalizeLine(n), c.normalized.size());
    EXPECT_EQ(n, c.normalized) << c.line;
  }

  std::string cut = "12;ab;;_\r\nrest";
  TerminateLineBuffer(cut);
  EXPECT_EQ(cut, "12;ab\r\n");
  std::string at = "12;abcdef";
  TerminateLineAt(at, 5);
  EXPECT_EQ(at, "12;ab\r\n");
}

TEST(TextCompose, NormalizeLongLines) {
  // A ';' at byte 2000 and none after it: the 2000 bytes before it stay.
  std::string withSemicolon(3000, 'x');
  withSemicolon[2000] = ';';
  NormalizeLine(withSemicolon);
  EXPECT_EQ(withSemicolon, std::string(2000, 'x') + "\r\n");

  // No ';' at all: cut to 2046 bytes of content.
  std::string plain(3000, 'y');
  NormalizeLine(plain);
  EXPECT_EQ(plain.size(), kMaxTextLineLength);

  // A cut that leaves a trailing ';' is normalised again.
  std::string fields(2100, 'z');
  fields[1500] = ';';
  fields[1501] = ';';
  fields[2050] = ';';
  NormalizeLine(fields);
  EXPECT_EQ(fields, std::string(1500, 'z') + "\r\n");

  // Exactly 2046 bytes of content fit.
  std::string exact(kMaxTextLineContent, 'q');
  NormalizeLine(exact);
  EXPECT_EQ(exact.size(), kMaxTextLineLength);
}

TEST(TextFields, GetFields) {
  const std::string_view line = "7;; 3 ;\xC0\xE1\tx\r\n9";
  struct Case {
    std::size_t n;
    bool found;
    std::string text;
    std::uint32_t number;
  } cases[] = {
      {0, true, "7", 7},        {1, true, "", 0},  {2, true, "3", 3},
      {3, true, "\xC0\xE1", 0}, {4, true, "x", 0}, {5, false, "", 0},  // the line ends at its CR
  };
  for (const auto& c : cases) {
    std::size_t start = 0;
    std::size_t end = 0;
    EXPECT_EQ(FindLineField(line, c.n, start, end), c.found) << c.n;
    EXPECT_EQ(GetLineField(line, c.n), c.text) << c.n;
    EXPECT_EQ(GetLineFieldInt(line, c.n), c.number) << c.n;
  }
  EXPECT_EQ(GetLineField("12;abcdef", 1, 3), "abc");
  // The number of a field reads at most 15 bytes.
  EXPECT_EQ(GetLineFieldInt("1;abcdefghijklmno99", 1), 0u);
  EXPECT_EQ(GetLineFieldInt("1;abcdefghijklm99", 1), 99u);
}

TEST(TextFields, SetFields) {
  struct Case {
    std::string line;
    std::size_t n;
    std::string text;
    std::string result;
  } cases[] = {
      {"5;a\r\n", 3, "t", "5;a;;t\r\n"},
      {"5;a\r\n", 1, "  b  ", "5;b\r\n"},
      {"5;a;c\r\n", 1, "", "5;;c\r\n"},
      {"5;a", 2, "z", "5;a;z"},
      {"\r\n", 0, "12", "12\r\n"},
      {"99;x\r\n", 0, "12", "12;x\r\n"},
      // Written, a field ends at ';' only; a TAB (or line break) in the
      // text, and a TAB already in the line, become blanks.
      {"5\tq\r\n", 1, "r", "5 q;r\r\n"},
      {"5;a;b\r\n", 1, "x\ty;z", "5;x y;z;b\r\n"},
      {"5;a\r\n", 1, "x\r\ny\rz\n", "5;x  y z\r\n"},
      {"5;a\tb;c\r\n", 2, "d", "5;a b;d\r\n"},
      {"5;a\r\n\tx", 1, "b", "5;b\r\n\tx"},  // after the line end: not the line's
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(SetLineField(line, c.n, c.text), c.result.size()) << c.line;
    EXPECT_EQ(line, c.result) << c.line;
  }

  std::string ints = "1\r\n";
  SetLineFieldInt(ints, 1, -4);
  SetLineFieldInt(ints, 2, 0);
  SetLineFieldInt(ints, 3, 8);
  EXPECT_EQ(ints, "1;-4;;8\r\n");

  // A change past the capacity is not made.
  std::string full = "5;a\r\n";
  EXPECT_EQ(SetLineField(full, 1, "long", 7), 5u);
  EXPECT_EQ(full, "5;a\r\n");
  EXPECT_EQ(SetLineField(full, 1, "bcd", 7), 7u);
  EXPECT_EQ(full, "5;bcd\r\n");
}

// Texts written into a field by each writer and read back by the reader:
// the same text (trimmed), but for a TAB, CR or LF, which comes back as a
// blank; the fields after it stay where they were.
TEST(TextFields, WrittenTextsReadBackAsWritten) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"Иван Петров-Иванов"_cp, "Иван Петров-Иванов"_cp},
      {"x\ty", "x y"},
      {"\tlead and trail\t", "lead and trail"},
      {"a\r\nb", "a  b"},
      {"a\rb\nc", "a b c"},
      {"__ \"quoted\" <b>&amp, \\ {}", "__ \"quoted\" <b>&amp, \\ {}"},
      {std::string("\x98\x01\x7f\xff", 4), std::string("\x98\x01\x7f\xff", 4)},
  };
  for (const auto& [text, want] : cases) {
    std::string set = "7;a;old;z\r\n";
    SetLineField(set, 2, text);
    EXPECT_EQ(GetLineField(set, 2), want) << text;
    EXPECT_EQ(GetLineField(set, 3), "z") << text;

    std::string appended = "7";
    AppendTextField(appended, "a");
    AppendTextField(appended, text);
    AppendTextField(appended, "z");
    TerminateLine(appended);
    EXPECT_EQ(GetLineField(appended, 2), want) << text;
    EXPECT_EQ(GetLineField(appended, 3), "z") << text;

    // A text line given to BuildKeyLines holds no line break.
    if (text.find_first_of("\r\n") != std::string::npos) continue;
    std::string lines;
    std::int64_t count = 0;
    std::size_t longest = 0;
    BuildKeyLines(lines, 12, "0;a;" + text + ";z", count, longest);
    EXPECT_EQ(count, 1) << text;
    EXPECT_EQ(GetLineField(lines, 0), "12") << text;
    EXPECT_EQ(GetLineField(lines, 2), want) << text;
    EXPECT_EQ(GetLineField(lines, 3), "z") << text;
  }
}

TEST(TextKeys, ParseLineKey) {
  struct Case {
    std::string line;
    std::uint32_t key;
  } cases[] = {
      {"  00042;x", 42},
      {";x", 0},
      {"", 0},
      {"abc", 0},
      {"\t7", 7},
      {"\r\n5", 0},  // a line break ends the line
      {"4294967295;", 4294967295u},
      {"4294967296;", 0},  // would wrap in 32 bits: refused
      {"9999999999;", 0},
      {"12345678901;", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLineKey(c.line), c.key) << c.line;
}

TEST(TextKeys, ReadLineKeyAt) {
  LinesFile file(StdfLines({"17;a", "4294967296;b", "  3"}, 16));
  EXPECT_EQ(ReadLineKeyAt(file.handle(), 0, 48), 17u);
  EXPECT_EQ(ReadLineKeyAt(file.handle(), 16, 48), 0u);
  EXPECT_EQ(ReadLineKeyAt(file.handle(), 32, 48), 3u);
  EXPECT_EQ(ReadLineKeyAt(file.handle(), 46, 48), 0u);  // "\r\n" near the end
  EXPECT_EQ(ReadLineKeyAt(file.handle(), 48, 48), 0u);
  EXPECT_EQ(ReadLineKeyAt(FileHandle(), 0, 48), 0u);
}

TEST(TextKeys, FindInsertLineSmall) {
  LinesFile file(StdfKeys({1, 3, 3, 3, 8}, 8));
  EXPECT_EQ(FindInsertLine(5, file.handle(), 5, 8), 4);
  EXPECT_EQ(FindInsertLine(3, file.handle(), 5, 8), -1);
  EXPECT_EQ(FindInsertLine(0, file.handle(), 5, 8), -1);
  EXPECT_EQ(FindInsertLine(9, file.handle(), 5, 8), 5);
  EXPECT_EQ(FindInsertLine(2, file.handle(), 0, 8), 0);
  EXPECT_EQ(FindInsertLine(2, FileHandle(), 5, 8), -1);
  EXPECT_EQ(FindInsertLineLinear(2, file.handle(), 0, 3, 5, 8), 1);
  EXPECT_EQ(FindInsertLineLinear(9, file.handle(), 0, 3, 5, 8), 3);
}

// Every key against the obvious answer, over layouts that take the binary
// search through runs of equal keys on both sides.
TEST(TextKeys, SearchesMatchSortedOrder) {
  const std::vector<std::vector<std::uint32_t>> layouts = {
      {5},
      {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26},
      {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 9},
      {1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
      {1,  2,  2,  4,  4,  4,  4,  4,  4,  4,  7,  7,  7,  7,
       10, 11, 11, 11, 15, 15, 15, 15, 15, 20, 21, 23, 23, 30},
      {10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 110, 120, 130, 140,
       150, 160, 170, 180, 190, 200, 210, 220, 230, 240, 250, 260, 270, 280,
       290, 300, 310, 320, 330, 340, 350, 360, 370, 380, 390, 400},
  };
  const std::size_t lineLength = 10;
  for (const auto& keys : layouts) {
    LinesFile file(StdfKeys(keys, lineLength));
    const auto count = std::int64_t(keys.size());
    for (std::uint32_t key = 1; key <= keys.back() + 2; ++key) {
      const auto lower = std::lower_bound(keys.begin(), keys.end(), key);
      const auto upper = std::upper_bound(keys.begin(), keys.end(), key);
      const bool present = lower != upper;
      std::int64_t lines = -7;
      EXPECT_EQ(FindKeyLines(key, file.handle(), count, lineLength, &lines),
                present ? lower - keys.begin() : -1)
          << "key " << key << " in " << keys.size() << " lines";
      EXPECT_EQ(lines, upper - lower) << key;
      EXPECT_EQ(FindInsertLine(key, file.handle(), count, lineLength),
                present ? -1 : upper - keys.begin())
          << "key " << key << " in " << keys.size() << " lines";
    }
  }
}

TEST(TextKeys, FindKeyLinesRefuses) {
  LinesFile file(StdfKeys({4, 5}, 8));
  EXPECT_EQ(FindKeyLines(0, file.handle(), 2, 8), -1);
  EXPECT_EQ(FindKeyLines(4, file.handle(), 0, 8), -1);
  EXPECT_EQ(FindKeyLines(4, FileHandle(), 2, 8), -1);
  // A line without a key ends the search.
  LinesFile broken(StdfLines({"4;a", "xx", "6;c"}, 8));
  EXPECT_EQ(FindKeyLines(6, broken.handle(), 3, 8), -1);
}

TEST(TextKeys, BuildKeyLines) {
  struct Case {
    std::string text;
    std::string lines;
    std::int64_t count;
    std::size_t longest;
  } cases[] = {
      {"99;a;b", "12;a;b\r\n", 1, 8},
      {"plain", "12\r\n", 1, 4},
      {"1;x\r\n\r\n2;yy;;", "12;x\r\n12\r\n12;yy\r\n", 3, 7},
      {"1;x\n2;y\r3;z\r\n", "12;x\r\n12;y\r\n12;z\r\n", 3, 6},
      {";a", "12;a\r\n", 1, 6},
      {"  7 ;a;__", "12;a\r\n", 1, 6},
      {"7\tx", "12\r\n", 1, 4},              // a TAB does not end field 0
      {"7\tx;\ty\tz", "12; y z\r\n", 1, 9},  // nor any other field
  };
  for (const auto& c : cases) {
    std::string out;
    std::int64_t count = 0;
    std::size_t longest = 0;
    EXPECT_EQ(BuildKeyLines(out, 12, c.text, count, longest), c.lines.size()) << c.text;
    EXPECT_EQ(out, c.lines) << c.text;
    EXPECT_EQ(count, c.count) << c.text;
    EXPECT_EQ(longest, c.longest) << c.text;
  }

  // Keys above 2147483647 keep their digits.
  std::string out;
  std::int64_t count = 0;
  std::size_t longest = 0;
  BuildKeyLines(out, 4000000000u, "x;y", count, longest);
  EXPECT_EQ(out, "4000000000;y\r\n");
}

TEST(TextKeys, PadLines) {
  std::string lines = "12;x\r\n12\r\n12;yy\r\n";
  EXPECT_EQ(PadLines(lines, 7), 21u);
  EXPECT_EQ(lines, "12;x_\r\n12___\r\n12;yy\r\n");
  std::string same = lines;
  PadLines(same, 5);  // longer lines stay
  EXPECT_EQ(same, lines);
}
