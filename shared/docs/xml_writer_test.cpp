#include "shared/docs/xml_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/codepage.h"
#include "testsupport/readers.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr std::string_view kNamespaces =
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";

TEST(XmlWriter, BytesOfAWindows1251File) {
  TempDir dir;
  const auto path = dir / "a.xml";
  XmlFile f = XmlCreateFile(path, "root", false);
  ASSERT_TRUE(f.valid());
  EXPECT_TRUE(XmlOpenTag(f, "group"));
  EXPECT_TRUE(XmlWriteElement(f, "name", "Иван"_cp));
  EXPECT_TRUE(XmlWriteElement(f, "empty", ""));
  EXPECT_TRUE(XmlWriteUIntElement(f, "zero", 0));
  EXPECT_TRUE(XmlWriteUIntElement(f, "big", 4294967295u));
  EXPECT_TRUE(XmlCloseTag(f, "group"));
  EXPECT_TRUE(XmlCloseFile(f, "root"));
  EXPECT_FALSE(f.valid());

  const std::string expected =
      std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?><root") +
      std::string(kNamespaces) + "<group><name>" + std::string("Иван"_cp) +
      "</name><empty /><zero>0</zero><big>4294967295</big></group></root>";
  const std::string written = ReadFileText(path);
  EXPECT_EQ(written, expected);
  EXPECT_EQ(written.find_first_of("\r\n"), std::string::npos);
}

TEST(XmlWriter, Utf8DeclarationAndNoRootEndWithoutAName) {
  TempDir dir;
  const auto path = dir / "u.xml";
  XmlFile f = XmlCreateFile(path, "etzemploy", true);
  EXPECT_TRUE(XmlCloseFile(f, ""));
  EXPECT_EQ(ReadFileText(path),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><etzemploy" + std::string(kNamespaces));
}

TEST(XmlWriter, HostileTextIsEscapedAndReadBackByXmllint) {
  EXPECT_EQ(EscapeXmlText("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e'f");

  TempDir dir;
  const auto path = dir / "h.xml";
  const std::string hostile = "Tom & Jerry <b>\"x\"</b> ]]> ; | \\ {}";
  const std::string cyrillic = "Иван & Петров <ООД>"_cp;
  XmlFile f = XmlCreateFile(path, "doc", false);
  EXPECT_TRUE(XmlWriteElement(f, "a", hostile));
  EXPECT_TRUE(XmlWriteElement(f, "b", cyrillic));
  ASSERT_TRUE(XmlCloseFile(f, "doc"));

  if (RunProgramAndWait({"xmllint", "--version"}) != 0) GTEST_SKIP() << "xmllint is not installed";
  EXPECT_EQ(RunProgramAndWait({"xmllint", "--noout", path.string()}), 0);
  std::string out;
  ASSERT_EQ(RunProgramAndWait({"xmllint", "--xpath", "string(/doc/a)", path.string()}, &out), 0);
  EXPECT_EQ(out, hostile + "\n");  // xmllint ends its answer with a line break
  // xmllint prints in UTF-8.
  ASSERT_EQ(RunProgramAndWait({"xmllint", "--xpath", "string(/doc/b)", path.string()}, &out), 0);
  EXPECT_EQ(out, cp1251::ToUtf8(cyrillic) + "\n");
}

// Texts no XML reader would take as they are: each is written into an
// element of a Windows-1251 and of a UTF-8 file, the files must be
// well-formed for xmllint, and each element reads back as the text, but for
// what XML has no character for (control bytes other than TAB, CR and LF,
// and 0x98 in a 1251 file), which reads back as a blank.
TEST(XmlWriter, HostileTextsReadBackThroughXmllint) {
  EXPECT_EQ(EscapeXmlText("a\rb\r\nc\nd\te"), "a&#13;b&#13;\nc\nd\te");
  EXPECT_EQ(EscapeXmlText(std::string("\x01\x1f\x00\x7f", 4)), std::string("   \x7f"));
  EXPECT_EQ(EscapeXmlText("\x98"), " ");
  EXPECT_EQ(EscapeXmlText("\xd1\x98", true), "\xd1\x98") << "part of a UTF-8 letter";

  struct Case {
    std::string text;  // Windows-1251
    std::string back;  // what a reader finds, Windows-1251
    // In the UTF-8 file, when not ToUtf8(back): 0x98 is U+0098 there.
    std::optional<std::string> backUtf8 = std::nullopt;
  };
  const std::string controls = {'a',    '\x01', 'b',    '\x02', '\x03', '\x08',
                                '\x0b', '\x0c', '\x0e', '\x1b', '\x1f'};
  const Case cases[] = {
      {"CR\rLF\nCRLF\r\nTAB\t", "CR\rLF\nCRLF\r\nTAB\t"},
      {"\r\n\r", "\r\n\r"},
      {controls, "a b        "},
      {std::string("nul\0byte", 8), "nul byte"},
      {"x\x98y", "x y", "x\xc2\x98y"},
      {std::string("Щ"_cp) + "\x98" + std::string("ЯЁ№"_cp), "Щ ЯЁ№"_cp, "Щ\u0098ЯЁ№"},
      {"]]> <![CDATA[ &amp; &#13; <!-- --> <?pi?>", "]]> <![CDATA[ &amp; &#13; <!-- --> <?pi?>"},
      {"\"quoted\" 'single' <a b=\"c\"/>", "\"quoted\" 'single' <a b=\"c\"/>"},
      {"\x7f del", "\x7f del"},
  };
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "Windows-1251");
    TempDir dir;
    const auto path = dir / "h.xml";
    XmlFile f = XmlCreateFile(path, "doc", utf8);
    ASSERT_TRUE(f.valid());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const std::string text = utf8 ? cp1251::ToUtf8(cases[i].text) : cases[i].text;
      ASSERT_TRUE(XmlWriteElement(f, "t" + std::to_string(i), text));
    }
    ASSERT_TRUE(XmlCloseFile(f, "doc"));

    ASSERT_EQ(RunProgramAndWait({"xmllint", "--noout", path.string()}), 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      std::string out;
      const std::string xpath = "string(/doc/t" + std::to_string(i) + ")";
      ASSERT_EQ(RunProgramAndWait({"xmllint", "--xpath", xpath, path.string()}, &out), 0);
      // xmllint prints in UTF-8 and ends with a line break.
      const std::string back =
          utf8 && cases[i].backUtf8 ? *cases[i].backUtf8 : cp1251::ToUtf8(cases[i].back);
      EXPECT_EQ(out, back + "\n") << i;
    }
  }
}

TEST(XmlWriter, AFileThatCannotBeCreated) {
  TempDir dir;
  XmlFile f = XmlCreateFile(dir / "missing" / "x.xml", "r", true);
  EXPECT_FALSE(f.valid());
  EXPECT_FALSE(XmlWriteElement(f, "a", "b"));
  EXPECT_FALSE(XmlCloseFile(f, "r"));
}

}  // namespace
