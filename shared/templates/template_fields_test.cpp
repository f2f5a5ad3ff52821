/*
 * Builds a small set of record files in a data folder of its own and checks the filling of
 * templates against them, from single field names up to whole RTF documents. The fixture registers
 * the tables and opens the profession list before each test and closes both after it, since they
 * are reached through free functions and not through an object. Cyrillic records and field names
 * are typed in UTF-8 and pass through Cp to become 1251. The document tests write a template to
 * disk, fill it for employee 5 with OwnFields answering for the dialog, and check what comes out.
 */
#include "shared/templates/template_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "shared/docs/rtf_template.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/readers.h"
#include "testsupport/record_file_builder.h"

namespace {

std::string Cp(std::string_view utf8) {
  return cp1251::FromUtf8(utf8);
}

// A company of two employees with a labour contract, an employer, its
// representatives and the code lists the documents read.
class TemplateFields : public ::testing::Test {
 protected:
  // The records hang together by their ids: employee 5 names employer 2 and profession 9, and
  // contract 5 names activity 3 and profession 9. A derived field comes out right only when the
  // right record of the other table is read. The first name of employee 5 looks like a field and
  // holds a brace, which the document test relies on.
  void SetUp() override {
    CloseAllTables();
    Table(kTableStaff, "Staff.dat",
          {{110, "ИМЕ"},
           {120, "ПРЕЗИМЕ"},
           {130, "ФАМИЛИЯ"},
           {210, "ПРОЦЕНТ"},
           {220, "МИН_ГОД"},
           {230, "СТАЖ_СПЕЦ"},
           {240, "ОБЩ_СТАЖ"},
           {310, "РАБОТОДАТЕЛ"},
           {370, "КОД_ПРОФ"},
           {380, "ПРОФЕСИЯ"}},
          {TestRecord(5)
               .Text(110, Cp("<ИМЕ>{"))
               .Text(120, Cp("Пе\\тров"))
               .Text(130, Cp("Иванов"))
               .Text(210, "0.6")
               .Text(220, "2")
               .Text(230, Cp("3 г 0 м 0 д"))
               .Text(240, Cp("12 г 0 м 0 д"))
               .Text(245, Cp("7 г 1 м 0 д"))
               .Int(310, 2)
               .Int(370, 9),
           TestRecord(6)
               .Text(110, Cp("Мая"))
               .Text(210, "0.6")
               .Text(220, "5")
               .Text(230, Cp("3 г 0 м 0 д"))});
    // The contract has the RecordId of its employee, 5. ПРОФ and ДЕЙНОСТ have columns but no
    // stored text, so what the cases expect for them can come only from the code lists, through
    // fields 160 and 180.
    Table(kTableContracts, "Contract.dat",
          {{100, "ОСНОВАНИЕ"},
           {160, "КОД_ПРОФ"},
           {170, "ПРОФ"},
           {180, "КИД"},
           {190, "ДЕЙНОСТ"},
           {200, "СРОК"}},
          {TestRecord(5)
               .Text(100, Cp("Договор по  чл. 68, ал. 1 КТ"))
               .Int(160, 9)
               .Int(180, 3)
               .Text(200, Cp("6 месеца"))});
    Table(kTableEconomicActivities, "NCEcAct.dat", {{1, "КОД"}, {2, "ИМЕ"}},
          {TestRecord(3).Text(1, "85.31").Text(2, Cp("Общо средно образование"))});
    Table(kTableEmployers, "Employer.dat", {{20, "НАИМЕНОВАНИЕ"}},
          {TestRecord(2).Text(20, Cp("Фирма ООД"))});
    // Only record 3 fits employer 2: record 1 belongs to employer 1 and record 2 is deleted, so a
    // search that ignores either gives another name.
    Table(kTableRepresentatives, "Representatives.dat", {{10, "ИМЕ"}, {40, "РАБОТОДАТЕЛ"}},
          {TestRecord(1).Text(10, Cp("Друг")).Int(40, 1),
           TestRecord(2).Text(10, Cp("Изтрит")).Int(40, 2).Deleted(),
           TestRecord(3).Text(10, Cp("Мария Петрова")).Int(40, 2)});
    Table(kTableCarriers, "Carriers.dat", {{10, "ИМЕ"}},
          {TestRecord(1).Text(10, Cp("Приносител"))});
    // Profession 9 lies in the second slot, so a lookup that took the id for a position would miss
    // it.
    RecordFileBuilder professions;
    professions.Add(TestRecord(4).Text(1, "1111").Text(2, Cp("Друга")));
    professions.Add(TestRecord(9).Text(1, "2310 6001").Text(2, Cp("Учител")));
    professions.WriteTo(folder_ / "NCProff.dat");
    ASSERT_TRUE(OpenProfessionCodeList(folder_ / "NCProff.dat"));
  }
  // Runs before folder_ is destroyed, so the tables and the list are closed while their files
  // still exist.
  void TearDown() override {
    CloseProfessionCodeList();
    CloseAllTables();
  }

  struct Column {
    std::int16_t tag;
    std::string codeName;  // UTF-8
  };
  // The file is complete before it is registered. A failed registration ends only this helper, as
  // a fatal gtest assertion returns from the function it stands in.
  void Table(TableId id, const std::string& file, const std::vector<Column>& columns,
             const std::vector<TestRecord>& records) {
    RecordFileBuilder b;
    for (const auto& c : columns) b.Column({c.tag, 0, 0, Cp(c.codeName), Cp(c.codeName)});
    for (const auto& r : records) b.Add(r);
    b.WriteTo(folder_ / file);
    ASSERT_TRUE(RegisterTable(id, "./" + file));
  }

  ScopedDataFolder folder_;
};

TEST_F(TemplateFields, GenericFieldsReadTheEmployeesRecords) {
  struct Case {
    std::string name;
    std::uint32_t staffId;
    std::string text;
  };
  // ПРОЦЕНТ is worked out, not just read: employee 5 has 3 years in field 230, no fewer than the
  // minimum of 2, so 0.6 * 3 = 1.8; employee 6 has the same 3 years against a minimum of 5. Field
  // 230 counts here although the printed СТАЖ_СПЕЦ shows field 240. Column names match in either
  // letter case but table codes do not, so "од" gives nothing.
  const std::vector<Case> cases{
      {"ОД, ИМЕ", 5, "<ИМЕ>{"},
      {"ОД,ФАМИЛИЯ", 5, "Иванов"},
      {"ОД,  \t фамилия", 5, "Иванов"},
      // The two lengths of service the other way round.
      {"ОД, СТАЖ_СПЕЦ", 5, "12 г 0 м 0 д"},
      {"ОД, ОБЩ_СТАЖ", 5, "3 г 0 м 0 д"},
      {"ОД, ПЕД_СТАЖ", 5, "7 г 1 м 0 д"},
      {"ОД, ПРОЦЕНТ", 5, "1.8"},
      {"ОД, ПРОЦЕНТ", 6, ""},  // fewer years than the minimum
      {"ОД, КОД_ПРОФ", 5, "2310 6001"},
      {"ОД, ПРОФЕСИЯ", 5, "Учител"},
      {"ОД, ПРОФЕСИЯ", 6, ""},
      {"ТД, ОСНОВАНИЕ", 5, "чл. 68, ал. 1"},
      {"ТД, КОД_ПРОФ", 5, "2310 6001"},
      {"ТД, ПРОФ", 5, "Учител"},
      {"ТД, КИД", 5, "85.31"},
      {"ТД, ДЕЙНОСТ", 5, "Общо средно образование"},
      {"ТД, СРОК", 5, "6 месеца"},
      {"ТД, СРОК", 6, ""},
      {"РАБ, НАИМЕНОВАНИЕ", 5, "Фирма ООД"},
      {"ПРЕД, ИМЕ", 5, "Мария Петрова"},
      {"ПР, ИМЕ", 5, ""},
      // Not registered here (Salaries has no additional agreements).
      {"ДС, ИМЕ", 5, ""},
      {"ОД, НЯМА", 5, ""},
      {"од, ИМЕ", 5, ""},
      {"ОД,", 5, ""},
      {"ОД ИМЕ", 5, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp1251::ToUtf8(FormatTemplateField(Cp(c.name), c.staffId)), c.text)
        << c.name << " " << c.staffId;
  }
  TableId table = kNoTable;
  FieldTag tag;
  // ПЕД_СТАЖ is not among the columns the fixture declares for the staff table, so its tag has to
  // be known without them.
  EXPECT_TRUE(ParseTemplateField(Cp("ОД, ПЕД_СТАЖ"), table, tag));
  EXPECT_EQ(table, kTableStaff);
  EXPECT_EQ(tag, kStaffFieldTeachingService);
  EXPECT_FALSE(ParseTemplateField(Cp("ОД, НЯМА"), table, tag));

  // Without the profession code list (Salaries) the profession texts are
  // empty.
  CloseProfessionCodeList();
  // The code 9 is still in the employee's record; only its text is gone, and plain fields go on
  // working.
  EXPECT_EQ(FormatTemplateField(Cp("ОД, ПРОФЕСИЯ"), 5), "");
  EXPECT_EQ(FormatTemplateField(Cp("ОД, ФАМИЛИЯ"), 5), Cp("Иванов"));

  // The text is cut to the buffer.
  char small[4];
  // Four bytes hold three letters and the NUL, a 1251 letter being one byte. The length returned
  // is that of the cut text, not the 6 of the whole name.
  EXPECT_EQ(FormatTemplateField(Cp("ОД, ФАМИЛИЯ"), 5, small), 3u);
  EXPECT_EQ(std::string(small), Cp("Ива"));
}

TEST(KeepLabourCodeArticle, TheArticleOfTheLabourCodeIsKept) {
  // "чл. " is found in either letter case, but only a capital " КТ" is cut off. "чл.5" has no
  // blank behind the dot, so it counts as a text without an article and stays whole.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"чл. 68 КТ", "чл. 68"},  {"  по   ЧЛ. 70,  ал. 1  КТ ", "ЧЛ. 70, ал. 1"},
      {"Чл. 67", "Чл. 67"},     {"чл.5", "чл.5"},
      {"без член", "без член"}, {"по чл. 67 кт", "чл. 67 кт"},
  };
  for (const auto& [text, kept] : cases)
    EXPECT_EQ(cp1251::ToUtf8(KeepLabourCodeArticle(Cp(text))), kept) << text;
}

// ---- whole documents ----------------------------------------------------------

const std::string kHead =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\froman\\fcharset204 Times New Roman;}}"
    "{\\info{\\title <Бележка>}{\\creatim\\yr2024\\mo5\\dy2}}\\paperw11906\\paperh16838 ";

// A template as a word processor writes it: Cyrillic as \'hh, and a field
// split by control words and groups.
std::string Template() {
  // The first field reads "ОД, ИМЕ" only when its three groups are joined. The hex escape 5c is a
  // literal backslash, and <> is a field without a name.
  std::string body =
      "\\pard Име: <{\\b О}{\\b\\lang1026 Д, И}{\\i МЕ}> <ОД,ФАМИЛИЯ>.\\par "
      "Месец: <МЕСЕЦ>\\par "
      "Подпис: <ИМЕ>\\par "
      "Стаж: <ОД, ПЕД_СТАЖ> \\'5c<>\\par }";
  std::string escaped;
  for (const char c : Cp(kHead + body)) {
    // The cast comes first because plain char may be signed: И is 0xC8 and must become an escape,
    // while as a negative number it would pass the test below and stay raw.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      escaped += c;
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      escaped += "\\'";
      escaped += kHex[b >> 4];
      escaped += kHex[b & 15];
    }
  }
  return escaped;
}

// "ИМЕ" without a table code is the dialog's own field and differs from the generic "ОД, ИМЕ".
// Only МЕСЕЦ has a mask, so only it is filled box by box.
std::optional<TemplateFieldFill> OwnFields(std::string_view name) {
  if (name == Cp("МЕСЕЦ")) return TemplateFieldFill{Cp("МАЙ"), Cp("МЕСЕЦ")};
  if (name == Cp("ИМЕ")) return TemplateFieldFill{Cp("Петър"), {}};
  return std::nullopt;
}

TEST_F(TemplateFields, AFilledDocumentReadsInTheWordProcessorAsTyped) {
  // The folder is in capitals and the name asked for below ends in .RTF, so the template is found
  // only without regard to letter case.
  std::filesystem::create_directory(folder_ / "BLANKS");
  WriteFileText(folder_ / "BLANKS" / "Бележка.rtf", Template());
  std::filesystem::path made;
  ASSERT_EQ(MakeDocumentFromTemplate(Cp("Бележка.RTF"), Cp("Бележка 5.rtf"), 5, OwnFields, &made),
            TemplateResult::Made);
  EXPECT_EQ(made, folder_ / "Docs" / "Бележка 5.rtf");

  // Our own reader of the document first, then the word processor's.
  const std::string expected =
      "Име: <ИМЕ>{ Иванов.\n"
      "Месец:  МАЙ   \n"
      "Подпис: Петър\n"
      "Стаж: 7 г 1 м 0 д \\<>\n";
  const auto text = ReadRtfText(ReadFileText(made));
  ASSERT_TRUE(text.has_value());
  const std::string body = cp1251::ToUtf8(*text);
  // Compared from the first label on, so whatever the reader gives ahead of the body does not
  // matter.
  EXPECT_EQ(body.substr(body.find("Име:")), expected);

  TempDir out;
  ASSERT_EQ(ConvertToTextWithWordProcessor({made}, out.path()), 0);
  std::string converted = ReadFileText(out / "Бележка 5.txt");
  if (converted.starts_with("\xEF\xBB\xBF")) converted.erase(0, 3);
  std::erase(converted, '\r');
  // A run of blanks is exported as blanks each behind a six-per-em space.
  for (std::size_t at; (at = converted.find("\u2006 ")) != std::string::npos;)
    converted.replace(at, 4, " ");
  EXPECT_EQ(converted, expected);
}

TEST_F(TemplateFields, ATemplateOrDocumentNameWithAFolderIsRefused) {
  std::filesystem::create_directory(folder_ / "Blanks");
  WriteFileText(folder_ / "Blanks" / "a.rtf", Template());
  struct Case {
    std::string templateName;
    std::string documentName;
    TemplateResult result;
  };
  // The first template name leads to a file that exists, so it is the folder in the name that is
  // refused. The backslash is refused as well, though POSIX allows it in a plain file name.
  const std::vector<Case> cases{
      {"../Blanks/a.rtf", "d.rtf", TemplateResult::TemplateUnreadable},
      {"missing.rtf", "d.rtf", TemplateResult::TemplateUnreadable},
      {"a.rtf", "../d.rtf", TemplateResult::DocumentUnwritable},
      {"a.rtf", "..\\d.rtf", TemplateResult::DocumentUnwritable},
      {"a.rtf", "..", TemplateResult::DocumentUnwritable},
      {"a.rtf", "", TemplateResult::DocumentUnwritable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeDocumentFromTemplate(c.templateName, c.documentName, 5, OwnFields), c.result)
        << c.templateName << " " << c.documentName;
  }
  // "../d.rtf" taken from Docs would land here. Docs itself must not appear either: a refused name
  // leaves no empty folder behind.
  EXPECT_FALSE(FileExists(folder_ / "d.rtf"));
  EXPECT_FALSE(FileExists(folder_ / "Docs"));
}

TEST_F(TemplateFields, TheWorkOfFillingGrowsLinearlyWithTheFields) {
  // Documents of n, 4n and 16n fields (the employee's, the dialog's own and
  // box fields): the bytes written per byte of template stay the same.
  const auto workPerByte = [&](int fields) {
    std::string body;
    for (int i = 0; i < fields; ++i)
      body += i % 3 == 0 ? "<ОД, ФАМИЛИЯ> " : i % 3 == 1 ? "<ИМЕ>\\par " : "<МЕСЕЦ> ";
    WriteFileText(folder_ / "t.rtf", Cp(kHead + body + "}"));
    RTFWordDocument document;
    EXPECT_TRUE(document.Load(folder_ / "t.rtf"));
    // Taken before the filling, which changes the size of the document.
    const auto loaded = double(document.Bytes().size());
    EXPECT_EQ(FillTemplateFields(document, 5, OwnFields), fields);
    // The search starts behind the head because the title there holds a < that is not a field of
    // the body.
    EXPECT_EQ(document.Bytes().find('<', Cp(kHead).size()), std::string_view::npos);
    return double(document.BytesWritten()) / loaded;
  };
  const double small = workPerByte(300);
  EXPECT_LT(small, 6.0);
  // If the rest of the document were moved for every field, the ratio would grow with the number
  // of fields, up to sixteenfold at 4800, far beyond the 0.2 allowed.
  EXPECT_NEAR(workPerByte(1200), small, 0.2);
  EXPECT_NEAR(workPerByte(4800), small, 0.2);
}

}  // namespace
