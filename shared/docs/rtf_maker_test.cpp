#include "shared/docs/rtf_maker.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <utility>

#include "platform/codepage.h"
#include "testsupport/readers.h"
#include "testsupport/temp_dir.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  EXPECT_EQ(start, text.size()) << "the last line has no CR LF";
  return lines;
}

TEST(RTFMaker, ATableIsWrittenLineByLine) {
  TempDir dir;
  const auto path = dir / "t.rtf";
  {
    RTFMaker rtf(path);
    rtf.Paragraph();
    rtf.Paragraph("Title");
    rtf.Paragraph();
    const std::array<int, 2> edges{1000, 2000};
    rtf.BeginTable(edges);
    rtf.HeaderRow();
    rtf.Cell("A");
    rtf.Cell("B");
    rtf.EndRow();
    rtf.BeginRow();
    rtf.Cell("1");
    rtf.Cell("");
    rtf.EndRow();
    rtf.EndTable();
    EXPECT_TRUE(rtf.Good());
  }
  const std::vector<std::string> expected = {
      "{\\rtf1\\ansi\\ansicpg1251",
      "\\par",
      "Title\\par",
      "\\par",
      "{",
      "\\trowd\\trhdr\\trgaph30\\trleft0\\trrh262",
      "\\cellx1000\\cellx2000",
      "\\pard\\intbl",
      "A\\cell B\\cell ",
      "\\row",
      "\\trowd\\trgaph30\\trleft0\\trrh262",
      "\\cellx1000\\cellx2000",
      "\\pard\\intbl",
      "1\\cell \\cell ",
      "\\row",
      "}",
      "}",
  };
  EXPECT_EQ(Lines(ReadFileText(path)), expected);
}

TEST(RTFMaker, HostileTextIsEscapedAndReadsBackIntact) {
  const std::string hostile = std::string("a\\b{c}d ") + std::string("Ива} {Петров}"_cp) + "\\par";
  EXPECT_EQ(EscapeRtfText("{\\}"), "\\{\\\\\\}");
  EXPECT_EQ(EscapeRtfText("Я"_cp), "\\'df");

  TempDir dir;
  const auto path = dir / "h.rtf";
  {
    RTFMaker rtf(path);
    rtf.Paragraph(hostile);
    const std::array<int, 1> edges{1000};
    rtf.BeginTable(edges);
    rtf.HeaderRow();
    rtf.Cell(hostile);
    rtf.EndRow();
    rtf.EndTable();
    EXPECT_TRUE(rtf.Finish());
  }
  const std::string written = ReadFileText(path);
  for (char c : written)
    EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "raw byte in the document";
  int codePage = 0;
  const auto text = ReadRtfText(written, &codePage);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(codePage, 1251);
  EXPECT_EQ(*text, hostile + "\n" + hostile + "\t\n");
}

TEST(RTFMaker, LineBreaksBecomeLinesOrParagraphs) {
  const std::tuple<std::string, std::string, std::string> escaped[] = {
      {"a\r\nb", "a\\line b", "a\\par b"},
      {"a\rb\nc", "a\\line b\\line c", "a\\par b\\par c"},
      {"\n\r\n", "\\line \\line ", "\\par \\par "},
      {"1\n2", "1\\line 2", "1\\par 2"},  // the blank keeps 2 off the control word
      {"a\tb", "a\tb", "a\tb"},
  };
  for (const auto& [text, line, paragraph] : escaped) {
    EXPECT_EQ(EscapeRtfText(text), line);
    EXPECT_EQ(EscapeRtfText(text, RtfBreak::Paragraph), paragraph);
  }

  // Texts that read back unchanged from a paragraph and from a cell (CR LF
  // and a lone CR read back as LF).
  const std::pair<std::string, std::string> texts[] = {
      {"first\nsecond", "first\nsecond"},
      {"Иван\r\nПетров"_cp, "Иван\nПетров"_cp},
      {"line\npar\nrow\n\\line{\\par}", "line\npar\nrow\n\\line{\\par}"},
      {"12\r34\n\n56", "12\n34\n\n56"},
      {"\nlead and trail\n", "\nlead and trail\n"},
  };
  for (const auto& [text, want] : texts) {
    TempDir dir;
    const auto path = dir / "l.rtf";
    {
      RTFMaker rtf(path);
      rtf.Paragraph(text);
      const std::array<int, 2> edges{1000, 2000};
      rtf.BeginTable(edges);
      rtf.BeginRow();
      rtf.Cell(text);
      rtf.Cell("next");
      rtf.EndRow();
      rtf.EndTable();
      EXPECT_TRUE(rtf.Finish());
    }
    const auto read = ReadRtfText(ReadFileText(path));
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(*read, want + "\n" + want + "\tnext\t\n") << text;
  }
}

TEST(RTFMaker, NoFileForAnEmptyPathOrAMissingFolder) {
  TempDir dir;
  RTFMaker none({});
  none.Paragraph("x");
  EXPECT_FALSE(none.Good());
  EXPECT_FALSE(none.Finish());

  RTFMaker missing(dir / "no" / "x.rtf");
  EXPECT_FALSE(missing.Good());
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(RTFMaker, ALargeDocumentIsWrittenWhole) {
  TempDir dir;
  const auto path = dir / "big.rtf";
  {
    RTFMaker rtf(path);
    for (int i = 0; i < 20000; ++i) rtf.Paragraph("line");
  }
  const auto text = ReadRtfText(ReadFileText(path));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), 20000u * 5);
}

}  // namespace
