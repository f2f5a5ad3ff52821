#include "shared/docs/rtf_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "testsupport/temp_dir.h"

namespace {

// The head a word processor writes: font table and information group with
// the creation time, then the page settings; the body follows.  Texts of the
// cases are UTF-8 and stand for Windows-1251 bytes.
const std::string kHead =
    "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Times <New> Roman;}}"
    "{\\info{\\title <Заглавие>}{\\creatim\\yr2024\\mo5}}\\paperw11906\\paperh16838 ";

std::string Cp(std::string_view utf8) {
  return cp1251::FromUtf8(utf8);
}

class RtfTemplate : public ::testing::Test {
 protected:
  // Loads head + body (both UTF-8) written raw.
  void LoadRaw(const std::string& whole) {
    WriteFileText(dir_ / "t.rtf", whole);
    ASSERT_TRUE(doc_.Load(dir_ / "t.rtf"));
  }
  void LoadBody(std::string_view body) { LoadRaw(Cp(kHead) + Cp(body) + "}"); }
  // The body as it stands now, as UTF-8.
  std::string Body() const {
    const std::string bytes(doc_.Bytes());
    const std::string head = Cp(kHead);
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    return cp1251::ToUtf8(bytes.substr(head.size(), bytes.size() - head.size() - 1));
  }
  std::vector<std::string> FieldNames() {
    std::vector<std::string> names;
    for (bool found = doc_.FindFirstField(); found; found = doc_.FindNextField())
      names.push_back(cp1251::ToUtf8(doc_.FieldName()));
    return names;
  }

  TempDir dir_;
  RTFWordDocument doc_;
};

TEST_F(RtfTemplate, LoadingDecodesOnlyTheEscapesOfBytesFrom0x80BehindThePageSettings) {
  struct Case {
    std::string file;
    std::string loaded;
  };
  const std::vector<Case> cases{
      {"{\\rtf1\\'cc\\paperw1 \\'cc\\'E5x\\'c8}", "{\\rtf1\\'cc\\paperw1 \xcc\xe5x\xc8}"},
      {"{\\PaperW1 \\'5c\\'7b\\'7d\\'3c\\'20}", "{\\PaperW1 \\'5c\\'7b\\'7d\\'3c\\'20}"},
      {"{\\paperw1 \\\\'cc \\\\\\'cc}", "{\\paperw1 \\\\'cc \\\\\xcc}"},
      {"{\\paperw1 \\'c}", "{\\paperw1 \\'c}"},
      {"{\\paperw1 \\'zz\\'cc\\'}", "{\\paperw1 \\'zz\xcc\\'}"},
      {"{\\rtf1 \\'cc\\'e5}", "{\\rtf1 \\'cc\\'e5}"},
  };
  for (const auto& c : cases) {
    LoadRaw(c.file);
    EXPECT_EQ(doc_.Bytes(), c.loaded) << c.file;
  }
}

TEST_F(RtfTemplate, FieldsStandBehindTheCreationOrRevisionTime) {
  struct Case {
    std::string whole;
    std::vector<std::string> names;
  };
  const std::string tail = "<А> и <Б>}";
  const std::vector<Case> cases{
      {"{\\rtf1<X>{\\info{\\creatim\\yr1}}\\paperw1 " + tail, {"А", "Б"}},
      {"{\\rtf1{\\info{\\REVTIM\\yr1}}\\paperw1 " + tail, {"А", "Б"}},
      {"{\\rtf1{\\info{\\title <X>}}\\paperw1 " + tail, {}},
      {"{\\rtf1{\\info{\\creatim\\yr1}}\\paperw1 <a <b> c> <unclosed}", {"b"}},
      {"{\\rtf1{\\info{\\creatim\\yr1}}\\paperw1 <>}", {""}},
  };
  for (const auto& c : cases) {
    LoadRaw(Cp(c.whole));
    EXPECT_EQ(FieldNames(), c.names) << c.whole;
  }
}

TEST_F(RtfTemplate, AFieldNameReadsAsItsPlainLetters) {
  struct Case {
    std::string body;
    std::string name;
  };
  const std::vector<Case> cases{
      {"<ИМЕ>", "ИМЕ"},
      {"<{\\b И}{\\i\\lang1026 МЕ}>", "ИМЕ"},
      {"<\r\n{\\rtlch\\fcs1 \\af0 ОД,}{\\insrsid1  ИМЕ} >", "ОД, ИМЕ"},
      {"<\\u1052?ЕСЕЦ>", "МЕСЕЦ"},
      // Decoded at the load: the letter stands directly behind the control
      // word and is still a letter.
      {"<\\lang1026\\'cc\\'c5\\insrsid2\\'d1ЕЦ>", "МЕСЕЦ"},
      {"<\\u1052\\'ccЕСЕЦ>", "МЕСЕЦ"},
      {"<a\\'3cb\\{\\}\\\\>", "a<b{}\\"},
      {"<  \\tab ИМЕ\\~ >", "ИМЕ"},
  };
  for (const auto& c : cases) {
    LoadBody(c.body);
    ASSERT_TRUE(doc_.FindFirstField()) << c.body;
    EXPECT_EQ(cp1251::ToUtf8(doc_.FieldName()), c.name) << c.body;
  }
}

TEST(RtfTextToPlain, TheUnicodeEscapeOfACyrillicLetterIsItsWindows1251Byte) {
  char buffer[16];
  EXPECT_EQ(RtfTextToPlain("\\u1052?", buffer), 1u);
  EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 0xCC);
  EXPECT_EQ(buffer[1], '\0');
  // Other characters by the code page.
  EXPECT_EQ(RtfTextToPlain("\\u1025?\\u8470?", buffer), 2u);
  EXPECT_EQ(std::string(buffer), "Ё№"_cp.view());
  // The output is cut to the buffer.
  char small[4];
  EXPECT_EQ(RtfTextToPlain("  abcdef  ", small), 3u);
  EXPECT_EQ(std::string(small), "abc");
}

TEST_F(RtfTemplate, AReplacementKeepsTheMarkupOfTheFieldBehindTheTextAndEscapesTheText) {
  struct Case {
    std::string body;
    std::string text;
    std::string after;
  };
  const std::vector<Case> cases{
      {"x<ИМЕ>y", "Петър", "x\\'cf\\'e5\\'f2\\'fa\\'f0y"},
      {"<{\\b И}{\\i МЕ}>.", "Ан", "{\\b \\'c0\\'ed}{\\i }."},
      {"<\\lang1026\\'cc\\'c5\\insrsid2 \\'d1ЕЦ>", "5", "\\lang1026 5\\insrsid2 "},
      {"\\b<ИМЕ>\\b0", "John", "\\b John\\b0"},
      {"\\\\b<ИМЕ>", "John", "\\\\bJohn"},
      {"<ИМЕ>", "<ИМЕ> {x}\\par", "<\\'c8\\'cc\\'c5> \\{x\\}\\\\par"},
      {"<ИМЕ>", "ред 1\r\nред 2", "\\'f0\\'e5\\'e4 1\\line \\'f0\\'e5\\'e4 2"},
      {"<a>", "", ""},
  };
  for (const auto& c : cases) {
    LoadBody(c.body);
    ASSERT_TRUE(doc_.FindFirstField()) << c.body;
    ASSERT_TRUE(doc_.ReplaceField(Cp(c.text))) << c.body;
    EXPECT_EQ(Body(), c.after) << c.body;
    // The replaced field is no longer current.
    EXPECT_FALSE(doc_.ReplaceField("again"));
    char name[8];
    EXPECT_FALSE(doc_.GetFieldName(name));
  }
}

TEST_F(RtfTemplate, TheSearchGoesOnRightBehindTheInsertedText) {
  // A text holding "<...>" never becomes a field, and a field right behind
  // the replaced one is not passed over.
  LoadBody("<А><Б> <В>");
  std::vector<std::string> seen;
  for (bool found = doc_.FindFirstField(); found; found = doc_.FindNextField()) {
    seen.push_back(cp1251::ToUtf8(doc_.FieldName()));
    ASSERT_TRUE(doc_.ReplaceField("<X>"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"А", "Б", "В"}));
  EXPECT_EQ(Body(), "<X><X> <X>");

  // Fields left as they are are passed over whole.
  LoadBody("<А><Б>");
  EXPECT_EQ(FieldNames(), (std::vector<std::string>{"А", "Б"}));
}

TEST_F(RtfTemplate, AMaskFieldFillsItsBoxesLetterByLetter) {
  // Five boxes, one letter of the mask in each.
  const std::string boxes = "<М\\cell Е\\cell С\\cell Е\\cell Ц>\\cell <Б>";
  struct Case {
    std::string mask;
    std::string text;
    std::string after;
    bool escaped = false;  // the boxes' letters as \u1052\'cc, \'c5, \u1057?
  };
  const std::vector<Case> cases{
      // Seven letters: the five boxes, the last two behind the fifth.
      {"МЕСЕЦ", "ЯНУАРИЙ",
       " \\'df\\cell \\'cd\\cell \\'d3\\cell \\'c0\\cell \\'d0\\'c8\\'c9 \\cell <Б>"},
      // Three letters: the last two boxes become blanks.
      {"МЕСЕЦ", "МАЙ", " \\'cc\\cell \\'c0\\cell \\'c9\\cell  \\cell   \\cell <Б>"},
      // A mask letter that is not there: the rest goes behind the last match.
      {"МЕХ", "12{4", " 1\\cell 2\\{4\\cell С\\cell Е\\cell Ц \\cell <Б>"},
      // Letters written as escapes, the Unicode form with the byte that
      // stands in for it: the whole letter is replaced.
      {"МЕСЕЦ", "ЮНИ", " \\'de\\cell \\'cd\\cell \\'c8\\cell  \\cell   \\cell <Б>", true},
      // Nothing matched: behind the former '<'.
      {"Ж", "Аб", " \\'c0\\'e1М\\cell Е\\cell С\\cell Е\\cell Ц \\cell <Б>"},
  };
  for (const auto& c : cases) {
    LoadBody(c.escaped ? "<\\u1052\\'cc\\cell \\'c5\\cell \\u1057?\\cell Е\\cell Ц>\\cell <Б>"
                       : boxes);
    ASSERT_TRUE(doc_.FindFirstField());
    ASSERT_TRUE(doc_.ReplaceFieldByMask(Cp(c.mask), Cp(c.text))) << c.text;
    EXPECT_EQ(Body(), c.after) << c.text;
    // The search goes on behind the filled boxes.
    ASSERT_TRUE(doc_.FindNextField());
    EXPECT_EQ(cp1251::ToUtf8(doc_.FieldName()), "Б");
  }
}

// What the fills below put into a field: texts (some holding "<...>" and
// braces), a mask for the box fields, nothing for the fields left as typed.
std::optional<RtfFieldFill> FillOfCase(std::string_view name) {
  const std::string utf8 = cp1251::ToUtf8(name);
  if (utf8 == "ОСТАВИ") return std::nullopt;
  if (utf8 == "МЕСЕЦ") return RtfFieldFill{Cp("ЯНУАРИЙ"), Cp("МЕСЕЦ")};
  if (utf8 == "ИМЕ") return RtfFieldFill{Cp("<Петър> {x}"), {}};
  return RtfFieldFill{Cp("1" + utf8), {}};
}

TEST_F(RtfTemplate, OnePassFillsAsFieldByFieldReplacementDoes) {
  const std::vector<std::string> bodies{
      "x<ИМЕ>y<А><Б> <ОСТАВИ><В>",
      "<{\\b И}{\\i\\lang1026 МЕ}>.<\\lang1026\\'cc\\'c5\\insrsid2 \\'d1ЕЦ>",
      "\\b<ИМЕ>\\b0 \\\\b<ИМЕ>",
      "<М\\cell Е\\cell С\\cell Е\\cell Ц>\\cell <Б><МЕСЕЦ>",
      // Brackets as escapes and in the fill's texts, fields inside others.
      "<А{\\i\\'3c}>Б> <a <b> c> <unclosed <ИМЕ><ИМЕ>>",
      "<ОСТАВИ> без полета <>",
      "",
  };
  for (const std::string& body : bodies) {
    LoadBody(body);
    for (bool found = doc_.FindFirstField(); found; found = doc_.FindNextField()) {
      const std::optional<RtfFieldFill> fill = FillOfCase(doc_.FieldName());
      if (!fill) continue;
      ASSERT_TRUE(fill->mask.empty() ? doc_.ReplaceField(fill->text)
                                     : doc_.ReplaceFieldByMask(fill->mask, fill->text));
    }
    const std::string byField(doc_.Bytes());

    LoadBody(body);
    std::vector<std::string> names;
    const int replaced = doc_.FillFields([&](std::string_view name) {
      names.push_back(cp1251::ToUtf8(name));
      return FillOfCase(name);
    });
    EXPECT_EQ(doc_.Bytes(), byField) << body;
    EXPECT_EQ(replaced,
              std::ranges::count_if(names, [](const std::string& n) { return n != "ОСТАВИ"; }))
        << body;
  }
  RTFWordDocument empty;
  EXPECT_EQ(empty.FillFields(FillOfCase), 0);
  LoadRaw("{\\rtf1 \\paperw1 <A>}");  // no creation time: no fields
  EXPECT_EQ(doc_.FillFields(FillOfCase), 0);
  EXPECT_EQ(doc_.Bytes(), "{\\rtf1 \\paperw1 <A>}");
}

TEST_F(RtfTemplate, TheWorkOfAFillGrowsWithTheDocument) {
  // The bytes written by a fill of n, 4n and 16n fields: linear growth gives
  // four times the work for four times the fields; field by field, each
  // replacement shifted the rest of the document.
  const auto work = [&](int fields) {
    std::string body;
    for (int i = 0; i < fields; ++i)
      body += i % 3 == 2 ? "<М\\cell Е\\cell С\\cell Е\\cell Ц> " : "<А> ";
    LoadBody(body);
    const std::uint64_t loaded = doc_.Bytes().size();
    EXPECT_EQ(doc_.FillFields(FillOfCase), fields);
    return double(doc_.BytesWritten()) / double(loaded);
  };
  const double small = work(500);
  EXPECT_LT(small, 6.0);
  EXPECT_NEAR(work(2000), small, 0.2);
  EXPECT_NEAR(work(8000), small, 0.2);
}

TEST_F(RtfTemplate, WithoutADocumentOrACurrentFieldNothingChanges) {
  RTFWordDocument empty;
  char name[8];
  EXPECT_FALSE(empty.Load(dir_ / "missing.rtf"));
  EXPECT_FALSE(empty.Loaded());
  EXPECT_FALSE(empty.Save(dir_ / "out.rtf"));
  EXPECT_FALSE(empty.FindFirstField());
  EXPECT_FALSE(empty.FindNextField());
  EXPECT_FALSE(empty.GetFieldName(name));
  EXPECT_FALSE(empty.ReplaceField("x"));
  EXPECT_FALSE(empty.ReplaceFieldByMask("x", "y"));
  EXPECT_FALSE(empty.InsertBytes(0, "x"));
  EXPECT_FALSE(empty.DeleteBytes(0, 0));
  EXPECT_FALSE(empty.MoveByte(0, 0));
  EXPECT_FALSE(FileExists(dir_ / "out.rtf"));

  LoadBody("<А> x");
  const std::string loaded(doc_.Bytes());
  // No field found yet.
  EXPECT_FALSE(doc_.GetFieldName(name));
  EXPECT_FALSE(doc_.ReplaceField("x"));
  // A field edited away is no longer valid.
  ASSERT_TRUE(doc_.FindFirstField());
  const std::int32_t close = doc_.FieldEnd();
  ASSERT_TRUE(doc_.MoveByte(close, close + 1));
  EXPECT_FALSE(doc_.ReplaceFieldByMask("А", "Б"));
  ASSERT_TRUE(doc_.MoveByte(close + 1, close));
  EXPECT_EQ(doc_.Bytes(), loaded);
  EXPECT_FALSE(doc_.InsertBytes(-1, "x"));
  EXPECT_FALSE(doc_.DeleteBytes(static_cast<std::int32_t>(loaded.size()), 1));
  EXPECT_EQ(doc_.Bytes(), loaded);

  // A file that cannot be read leaves the document as it was.
  EXPECT_FALSE(doc_.Load(dir_ / "missing.rtf"));
  EXPECT_EQ(doc_.Bytes(), loaded);
}

TEST_F(RtfTemplate, TheSavedDocumentIsTheDocumentInMemory) {
  LoadBody("<ИМЕ> и \\'5c");
  ASSERT_TRUE(doc_.FindFirstField());
  ASSERT_TRUE(doc_.ReplaceField(Cp("Иван")));
  ASSERT_TRUE(doc_.Save(dir_ / "out.rtf"));
  EXPECT_EQ(ReadFileText(dir_ / "out.rtf"), doc_.Bytes());
  EXPECT_FALSE(doc_.Save(dir_ / "no-folder" / "out.rtf"));
}

}  // namespace
