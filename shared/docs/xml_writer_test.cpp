#include "shared/docs/xml_writer.h"

#include <gtest/gtest.h>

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
  FileHandle f = XmlCreateFile(path, "root", false);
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
  FileHandle f = XmlCreateFile(path, "etzemploy", true);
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
  FileHandle f = XmlCreateFile(path, "doc", false);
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

TEST(XmlWriter, AFileThatCannotBeCreated) {
  TempDir dir;
  FileHandle f = XmlCreateFile(dir / "missing" / "x.xml", "r", true);
  EXPECT_FALSE(f.valid());
  EXPECT_FALSE(XmlWriteElement(f, "a", "b"));
  EXPECT_FALSE(XmlCloseFile(f, "r"));
}

}  // namespace
