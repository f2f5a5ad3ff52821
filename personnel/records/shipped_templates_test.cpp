// The templates that ship with the programs, filled as the personnel program
// fills them on a sample company.
#include "shared/templates/shipped_templates.h"

#include <QListWidget>

#include <map>
#include <set>

#include "payroll/sample/sample_company.h"
#include "personnel/records/fill_documents.h"
#include "personnel/records/notice_form.h"
#include "personnel/records/staff_settings.h"
#include "personnel/records/staff_window_fixture.h"
#include "platform/codepage.h"
#include "shared/docs/rtf_template.h"
#include "shared/records/contract_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/representative_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/templates/template_fields.h"
#include "testsupport/data_folder.h"
#include "testsupport/readers.h"
#include "testsupport/started_programs.h"
#include "testsupport/temp_dir.h"

namespace {

// Checks that the shipped RTF templates and the code that fills them agree on the placeholders,
// and then reads the filled documents. OwnPlaceholders lists for each template the names its
// filler supplies; any other placeholder must be one that ParseTemplateField recognises as a
// record's field. Both fixtures start the sample company and write the templates into Blanks
// before a test runs, because the fill functions take their values from the tables, their template
// from Blanks and put the result into Docs. Placeholder names are compared in code page 1251, so
// Names converts the UTF-8 literals of the source.
std::set<std::string> Names(std::initializer_list<const char*> names) {
  std::set<std::string> set;
  for (const char* n : names) set.insert(cp1251::FromUtf8(n));
  return set;
}

// The placeholders each template's filler fills itself; every other one
// must be a field of the records.
std::map<std::string, std::set<std::string>> OwnPlaceholders() {
  std::set<std::string> order = Names({"ГОДИНА", "ДНИ", "ОТ_ДАТА", "ДО_ДАТА"});
  for (const char* digit : {"1", "2", "3"})
    for (const char* name :
         {"ДНИ#", "ОТПУСК#", "ДНИ#_МГ", "ОТПУСК#_МГ", "ДНИ#_ПМГ", "ОТПУСК#_ПМГ", "ДНИ#_2009",
          "ОТПУСК#_2009", "ОСТАТЪК#", "ОТПУСК#_ОСТ", "ОСТАТЪК#_МГ", "ОТПУСК#_ОСТ_МГ",
          "ОСТАТЪК#_ПМГ", "ОТПУСК#_ОСТ_ПМГ", "ОСТАТЪК#_2009", "ОТПУСК#_ОСТ_2009"}) {
      // The '#' stands for the digit: "ДНИ#_2009" with "2" becomes "ДНИ2_2009". The 16 patterns
      // with three digits give 48 names, 52 with the four above. The replacement works after the
      // conversion because '#' is the same byte in both encodings.
      std::string text = cp1251::FromUtf8(name);
      text.replace(text.find('#'), 1, digit);
      order.insert(text);
    }
  const std::set<std::string> contract = Names({"ГОД_ОТП", "ДОП_ОТП1", "ДОП_ОТП2", "СУМА_ПКС"});
  const std::set<std::string> leave = Names(
      {"ГОД",  "Д1",  "Д2",    "Д3",    "Д4",   "ОД1", "ОД2",    "ОД3",     "ОД4",     "МИН_ГОД",
       "ОДМГ", "ПМГ", "ОДПМГ", "Д2009", "ДАТА", "No",  "ОТПУСК", "ОТ_ДАТА", "ДО_ДАТА", "РД"});
  // HolidayRest.rtf uses half of the report's names: ten of the twenty are taken out. ОД1, ОД3 and
  // ОД4 stay although Д1 to Д4 go.
  std::set<std::string> rest = leave;
  for (const char* gone :
       {"Д1", "Д2", "Д3", "Д4", "ОД2", "No", "ОТПУСК", "ОТ_ДАТА", "ДО_ДАТА", "РД"})
    rest.erase(cp1251::FromUtf8(gone));
  const std::set<std::string> insurable =
      Names({"МЕСЕЦ", "ДНИ1", "ДНИ2", "ДНИ3", "ДОХОД", "ОБЩО1", "ОБЩО2", "ОБЩО3", "ОБЩО4", "СМОД"});
  const std::set<std::string> leaving =
      Names({"месец", "д1", "бруто", "нето1", "нето2", "д2", "д3", "сума1", "сума2", "д4", "t1",
             "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"});
  const std::set<std::string> gross = Names({"МЕСЕЦ", "БТВ_СУМА", "ВН_СУМА", "СБ_СУМА", "ОБ_СУМА",
                                             "БТВ_ОБЩО", "ВН_ОБЩО", "СБ_ОБЩО", "ОБ_ОБЩО"});
  std::set<std::string> tax2 = Names({"ГОД", "ОБЛД", "ЗОВ", "УГД", "ДО", "ДО_ИНВ", "ДОЗ_1+2",
                                      "ДОЗ_3+4", "ПЕНС", "ДЕЦА", "ДЕЦА2", "ДАР5", "ДАР15", "ДАР50",
                                      "ДАР", "ГДО25", "ДГД", "ГДОД+", "ГДОД-", "ГДОД", "ДАНЪК"});
  // Tax1.rtf has the names of Tax2.rtf and ten more, five for each of РБ1 and РБ2. A name added to
  // tax2 is therefore expected in all three tax templates.
  std::set<std::string> tax1 = tax2;
  for (const char* n : {"РБ1_ИМЕ", "РБ1_БУЛСТАТ", "ОБЛД1", "ЗОВ1", "УГД1", "РБ2_ИМЕ",
                        "РБ2_БУЛСТАТ", "ОБЛД2", "ЗОВ2", "УГД2"})
    tax1.insert(cp1251::FromUtf8(n));
  std::set<std::string> tax3 = tax2;
  // Adds eleven names, Д101 to Д111.
  for (int code = 101; code <= 111; ++code)
    tax3.insert(cp1251::FromUtf8("Д") + std::to_string(code));
  // Twelve names in four columns, such as ДОО1 to ДОО4, make 48; with РАБ the template has 49.
  std::set<std::string> declaration6 = Names({"РАБ"});
  for (const char* n : {"К", "КОД", "МГ", "ДОО", "УПФ", "ДЗПОУ", "ДЗПОП", "ЗО", "ФГВРС", "ДОД",
                        "ЧДОД", "ДАТА"})
    for (char column = '1'; column <= '4'; ++column)
      declaration6.insert(cp1251::FromUtf8(n) + column);
  // These names are plain ASCII and need no conversion.
  std::set<std::string> etzNotice = {"BULSTAT", "EGN", "EGN_TYPE", "NAME", "SECOND_NAME",
                                     "LAST_NAME", "F16A", "F23A"};
  for (int item : {1, 2, 3})
    etzNotice.insert("F" + std::to_string(item));
  // The items run from F1 to F3 and from F10 to F33. A template with F4 to F9 would fail, unless
  // those names could be read as record fields.
  for (int item = 10; item <= 33; ++item) etzNotice.insert("F" + std::to_string(item));
  std::set<std::string> noiLetter = Names({"БУЛСТАТ", "МЕСЕЦ", "ДАТА", "ДАТА1"});
  // Each type from 0 to 5 has two names, for example NUMBER3 and NUMBER3_A, which makes twelve.
  for (int type = 0; type <= 5; ++type) {
    noiLetter.insert("NUMBER" + std::to_string(type));
    noiLetter.insert("NUMBER" + std::to_string(type) + "_A");
  }
  // One entry for each shipped template, 26 in all. Main.rtf has an empty set, so all its
  // placeholders must be fields of the records. A name such as "ДС, ОСНОВАНИЕ2" is a single
  // placeholder with a comma in it. The _lv templates share the set of their namesakes.
  return {
      {"Tax1.rtf", tax1},
      {"Tax2.rtf", tax2},
      {"Tax3.rtf", tax3},
      {"Decl6.rtf", declaration6},
      {"Protocol.rtf", Names({"ТЕК_МЕСЕЦ", "ОТ_МЕСЕЦ", "ДО_МЕСЕЦ", "ЗАПИСИ"})},
      {"Letter_621.rtf", {"REC_CNT1", "REC_CNT2", "REC_CNT3"}},
      {"Letter_ETZ.rtf", {"REC_CNT1"}},
      {"Notice_ETZ.rtf", etzNotice},
      {"CoveringLetter.rtf", noiLetter},
      {"NssiLetter2016.rtf", Names({"БУЛСТАТ", "NUMBER9", "NUMBER10"})},
      {"Contract.rtf", contract},
      {"Annex.rtf", contract},
      {"Order.rtf", order},
      {"FireOrder.rtf", Names({"ДНИ1", "ДНИ2"})},
      {"Notice_62_1.rtf", Names({"ТИП_ЕГН", "ЕКАТТЕ"})},
      {"Notice_62_2.rtf", Names({"ТИП_ЕГН", "ЕКАТТЕ", "ДС, ОСНОВАНИЕ2"})},
      {"Notice_62_3.rtf", Names({"ТИП_ЕГН", "ЕКАТТЕ", "ТД, ОСН_ПР"})},
      {"Main.rtf", {}},
      {"HolidayReport.rtf", leave},
      {"HolidayRest.rtf", rest},
      {"SD.rtf", insurable},
      {"SD_lv.rtf", insurable},
      {"Udostoverenie.rtf", leaving},
      {"Udostoverenie_lv.rtf", leaving},
      {"Bruto.rtf", gross},
      {"Bruto_lv.rtf", gross},
  };
}

class ShippedTemplatesTest : public StaffWindowTest {
 protected:
  void SetUp() override {
    StaffWindowTest::SetUp();
    StartSampleCompany(3);
    // WriteShippedTemplates returns how many files it wrote, and Blanks has none of them yet, so
    // the number is that of all the shipped templates. A new template changes it here and in
    // SampleNoticesTest, and needs an entry in OwnPlaceholders.
    ASSERT_EQ(WriteShippedTemplates(dir.path()), 26);
  }
};

TEST_F(ShippedTemplatesTest, EveryPlaceholderIsOneTheFillKnows) {
  const auto own = OwnPlaceholders();
  // Equal sizes, together with the lookup of each name below, make the two lists the same: neither
  // a template without an entry nor an entry without a template gets through.
  ASSERT_EQ(ShippedTemplateNames().size(), own.size());
  for (std::string_view name : ShippedTemplateNames()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(own.contains(std::string(name)));
    RTFWordDocument document;
    ASSERT_TRUE(document.Load(dir / "Blanks" / name));
    std::set<std::string> found;
    int fields = 0;
    for (bool at = document.FindFirstField(); at; at = document.FindNextField()) {
      ++fields;
      const std::string field = document.FieldName();
      TableId table = kNoTable;
      FieldTag tag;
      // The filler's own names are looked up first; only the others are tried as record fields. A
      // repeated placeholder counts each time in fields but once in found.
      if (own.at(std::string(name)).contains(field))
        found.insert(field);
      else
        EXPECT_TRUE(ParseTemplateField(field, table, tag)) << cp1251::ToUtf8(field);
    }
    // Needed above all for Main.rtf: its own set is empty, so the comparison below would also hold
    // for a template without placeholders.
    EXPECT_GT(fields, 0);
    // The template carries every placeholder its filler knows.
    EXPECT_EQ(found, own.at(std::string(name)));
  }
}

TEST_F(ShippedTemplatesTest, TheWordProcessorReadsTheFilledValues) {
  constexpr std::uint32_t kEmployee = 2;
  ASSERT_TRUE(personnel::FillContractAnnex(kEmployee, "Contract.rtf", "Contract.rtf"));
  ASSERT_TRUE(personnel::FillContractAnnex(kEmployee, "Annex.rtf", "Annex.rtf"));
  ASSERT_TRUE(personnel::FillDueDays(kEmployee, "FireOrder.rtf", "FireOrder.rtf"));
  ASSERT_TRUE(personnel::FillContractNotice(kEmployee, "Notice_62_1.rtf", "Notice_62_1.rtf"));
  // The second notice is about the agreement and has its own fill function; the first and the
  // third are both filled from the contract.
  ASSERT_TRUE(personnel::FillAgreementNotice(kEmployee, "Notice_62_2.rtf", "Notice_62_2.rtf"));
  ASSERT_TRUE(personnel::FillContractNotice(kEmployee, "Notice_62_3.rtf", "Notice_62_3.rtf"));
  ASSERT_TRUE(personnel::FillTemplateFromRecords(kEmployee, "Main.rtf", "Main.rtf"));
  // Converts to UTF-8, because the values are searched for in the word processor's text output,
  // which is compared as UTF-8.
  const auto staff = [](FieldTag tag) {
    return cp1251::ToUtf8(TableGetFieldText(kTableStaff, kEmployee, tag));
  };
  const std::string employee = staff(kStaffFieldFirstName) + " " + staff(kStaffFieldMiddleName) +
                               " " + staff(kStaffFieldLastName);
  const std::string number = staff(kStaffFieldPersonalNumber);
  // Like the check of the employer's name below, this keeps the searches meaningful: an empty
  // string is found in any text.
  ASSERT_EQ(number.size(), 10u);
  const std::string employer =
      cp1251::ToUtf8(TableGetFieldText(kTableEmployers, 1, kEmployerFieldName));
  ASSERT_FALSE(employer.empty());

  TempDir out;
  const std::vector<std::string> documents = {
      "Contract", "Annex", "FireOrder", "Notice_62_1", "Notice_62_2", "Notice_62_3", "Main"};
  std::vector<std::filesystem::path> files;
  for (const std::string& d : documents) files.push_back(dir / "Docs" / (d + ".rtf"));
  // All seven documents are converted in one call, and each gives a .txt file of the same base
  // name in out.
  ASSERT_EQ(ConvertToTextWithWordProcessor(files, out.path()), 0);
  for (const std::string& d : documents) {
    SCOPED_TRACE(d);
    const std::string text = ReadFileText(out / (d + ".txt"));
    EXPECT_NE(text.find(employee), std::string::npos) << text;
    EXPECT_NE(text.find(number), std::string::npos);
    EXPECT_NE(text.find(employer), std::string::npos);
    // A '<' left in the text would be the start of a placeholder that was not filled.
    EXPECT_EQ(text.find('<'), std::string::npos) << text;
  }
  // The representative signs; the contract names him with his position.
  const std::string contract = ReadFileText(out / "Contract.txt");
  EXPECT_NE(contract.find("Мария Петрова Стоянова, Управител"), std::string::npos) << contract;
  EXPECT_NE(contract.find("БУЛСТАТ 201234567"), std::string::npos);
}

// As a new user: "Попълване и отпечатване..." on the sample company fills
// the contract of the employee chosen and opens it.
TEST_F(ShippedTemplatesTest, TheFillCommandMakesTheContractOfASampleEmployee) {
  StartedPrograms programs{dir.path()};
  programs.WriteRecorder(dir / "writer");
  // The recorder takes the place of the word processor: it notes what it was started with, so the
  // test can see which document the command opened.
  CurrentStaffSettings().wordPath.assign((dir / "writer").string());
  std::uint32_t employee = 0;
  presenter.AnswerForm([&employee](QDialog& form) {
    auto* staff = form.findChild<QListWidget*>("LBStaff");
    ASSERT_NE(staff, nullptr);
    ASSERT_GT(staff->count(), 0);
    // The script selects no row itself, so it relies on the employee the form has already selected
    // when it opens.
    employee = std::uint32_t(ItemObject(staff, staff->currentRow()));
    ClickControl(&form, "BtnFillIn");
    ClickControl(&form, "BtnClose");
  });
  Choose("NFillTemplate");
  // The asserts inside the script leave only the script. An employee still 0 here means that it
  // did not get as far as pressing BtnFillIn.
  ASSERT_NE(employee, 0u);
  const std::string number = TableGetFieldText(kTableStaff, employee, kStaffFieldPersonalNumber);
  // The document is named after the contract's letter and the employee's personal number: "C", the
  // number, ".rtf".
  const std::filesystem::path document = dir / "Docs" / ("C" + number + ".rtf");
  // The whole record is compared, so a second start or another argument would fail as well as a
  // wrong path.
  EXPECT_EQ(programs.StartedWith(), document.string() + "\n");
  const std::string text = ReadRtfText(ReadFileText(document)).value_or("");
  EXPECT_NE(text.find(number), std::string::npos);
  // No conversion is needed here: the text read from the RTF and the table's field are both in
  // code page 1251.
  EXPECT_NE(text.find(TableGetFieldText(kTableStaff, employee, kStaffFieldLastName)),
            std::string::npos);
  EXPECT_EQ(text.find('<'), std::string::npos);
  EXPECT_TRUE(presenter.MessageTexts().empty());
}

TEST_F(ShippedTemplatesTest, ATemplateAlreadyInBlanksStays) {
  WriteFileText(dir / "Blanks" / "Contract.rtf", "{\\rtf1 own\\par }");
  std::filesystem::remove(dir / "Blanks" / "Annex.rtf");
  // SetUp has already written all 26 templates. One is then replaced by the user's own text and
  // one removed, so only the removed one is written again and the count is 1.
  EXPECT_EQ(WriteShippedTemplates(dir.path()), 1);
  EXPECT_EQ(ReadFileText(dir / "Blanks" / "Contract.rtf"), "{\\rtf1 own\\par }");
  EXPECT_EQ(ReadFileText(dir / "Blanks" / "Annex.rtf"), ShippedTemplate("Annex.rtf"));
}

}  // namespace

namespace {

// The art. 62 notices of the whole sample company, filled from the shipped
// templates: the notice of every contract and agreement, and the leaver's
// termination.
class SampleNoticesTest : public StaffWindowTest {
 protected:
  void SetUp() override {
    StaffWindowTest::SetUp();
    StartSampleCompany(kSampleCaseCount);
    ASSERT_EQ(WriteShippedTemplates(dir.path()), 26);
  }
  // A template holding the placeholders of the shipped one, each behind a
  // '|', so that a place left empty shows as "||".
  void WriteProbe(std::string_view notice) {
    // The placeholders are read from the shipped template itself, so the probe follows it when
    // fields are added or removed.
    RTFWordDocument document;
    ASSERT_TRUE(document.Load(dir / "Blanks" / notice));
    std::string body;
    for (bool at = document.FindFirstField(); at; at = document.FindNextField())
      body += "|<" + document.FieldName() + ">";
    ASSERT_FALSE(body.empty());
    // The closing '|' is needed for the last placeholder. With two, the body is "|<A>|<B>|": an
    // empty A gives "||x|" and an empty B gives "|x||".
    WriteFileText(dir / "Blanks" / "Probe.rtf",
                  "{\\rtf1{\\info{\\creatim\\yr2024}}\\paperw11906 " + body + "|\\par }");
  }
  std::string Filled(const std::string& name) const {
    return ReadRtfText(ReadFileText(dir / "Docs" / name)).value_or("<none>");
  }
};

TEST_F(SampleNoticesTest, NoPlaceOfTheNoticesIsLeftEmpty) {
  struct Notice {
    const char* name;
    bool agreement;
    bool termination;
  };
  constexpr Notice kNotices[] = {{"Notice_62_1.rtf", false, false},
                                 {"Notice_62_2.rtf", true, false},
                                 {"Notice_62_3.rtf", false, true}};
  int terminations = 0;
  for (const Notice& notice : kNotices) {
    WriteProbe(notice.name);
    for (const std::uint32_t id : Ids()) {
      // A termination notice makes sense only for a contract with an end date; without one its
      // date would be empty and the probe would report it.
      if (notice.termination &&
          TableGetFieldText(kTableContracts, id, kContractFieldEndDate).empty())
        continue;
      SCOPED_TRACE(testing::Message() << notice.name << ", employee " << id);
      terminations += notice.termination ? 1 : 0;
      // Both functions have the same signature, so one pointer serves the probe and the real
      // notice below.
      const auto fill = notice.agreement ? personnel::FillAgreementNotice
                                         : personnel::FillContractNotice;
      ASSERT_TRUE(fill(id, "Probe.rtf", "Probe.rtf"));
      const std::string probe = Filled("Probe.rtf");
      EXPECT_EQ(probe.find("||"), std::string::npos) << cp1251::ToUtf8(probe);
      EXPECT_EQ(probe.find('<'), std::string::npos) << cp1251::ToUtf8(probe);
      // The notice itself: no line ends on a caption without its value.
      ASSERT_TRUE(fill(id, notice.name, "Notice.rtf"));
      // The probe shows which value is missing, and the notice shows whether its caption stands
      // alone. Both are needed, since the probe has no captions.
      const std::string text = cp1251::ToUtf8(Filled("Notice.rtf"));
      std::size_t start = 0;
      for (std::size_t end = text.find('\n'); end != std::string::npos;
           start = end + 1, end = text.find('\n', start)) {
        // Blanks at the end are removed first, so that a caption followed only by spaces, such as
        // "ЕКАТТЕ:  ", is still found by its ':'.
        std::string line = text.substr(start, end - start);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        EXPECT_FALSE(line.ends_with(':')) << line;
      }
    }
  }
  // The sample's leaver.
  EXPECT_EQ(terminations, 1);
}

}  // namespace
