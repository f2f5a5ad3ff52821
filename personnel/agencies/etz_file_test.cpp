/*
 * Tests the XML file, the notice fields and the covering letter against small tables built in a
 * temporary data folder. The fixture registers staff and employer tables, opens the digital
 * records and stores lines for two of three employees, so the tests can compare a sparse line, a
 * full one and none at all. XML is checked both byte by byte and through xmllint and XPath, the
 * letter by reading its text back from the RTF.
 */
#include "personnel/agencies/etz_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "personnel/agencies/digital_records.h"
#include "platform/codepage.h"
#include "shared/records/employer_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/representative_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_lines.h"
#include "testsupport/data_folder.h"
#include "testsupport/laid_out_agency_lists.h"
#include "testsupport/readers.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace personnel;

constexpr std::uint32_t kEmployer = 1;
constexpr std::uint32_t kRepresentative = 3;
constexpr std::uint32_t kPlain = 1;   // only items 1 to 3 filled
constexpr std::uint32_t kFull = 2;    // a name with '&' and '<', dates and periods
constexpr std::uint32_t kNoLine = 3;  // nothing stored

// SetUp writes the table files before registering them and opens the digital records last;
// TearDown closes the records while the folder and the registry scope still exist, since those
// members are destroyed after it.
class EtzFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto write = [this](std::initializer_list<TestRecord> records, const char* file,
                              TableId id) {
      RecordFileBuilder builder;
      for (const TestRecord& r : records) builder.Add(r);
      builder.WriteTo(dir / file);
      ASSERT_TRUE(RegisterTable(id, std::string("./") + file));
    };
    // The last name is in small letters on purpose, so that the XML tests can see it put in
    // capitals and the notice test can see it left alone.
    const auto employee = [](std::uint32_t id, std::string_view first) {
      return TestRecord(id)
          .Text(kStaffFieldFirstName, first)
          .Text(kStaffFieldMiddleName, "Петров"_cp)
          .Text(kStaffFieldLastName, "иванов"_cp)
          .Text(kStaffFieldPersonalNumber, "8001011234")
          .Int(kStaffFieldEmployer, kEmployer);
    };
    write({employee(kPlain, "Мария"_cp),
           employee(kFull, "A&b <C>").Text(kStaffFieldForeigner, "Да"_cp),
           employee(kNoLine, "Иван"_cp)},
          "Staff.dat", kTableStaff);
    // The column carries the name БУЛСТАТ, by which the letter test's template refers to it.
    RecordFileBuilder()
        .Column({10, 0, 0, "БУЛСТАТ"_cp, "Булстат"_cp})
        .Add(TestRecord(kEmployer).Text(kEmployerFieldEik, "121212121"))
        .WriteTo(dir / "Employer.dat");
    ASSERT_TRUE(RegisterTable(kTableEmployers, "./Employer.dat"));
    OpenDigitalRecords();
    // Counted from 0, places 3 to 5 hold 1, 0 and 1, which the first test expects as employtype,
    // codecorrection and documenttype. The line ends there, so all later items read as empty.
    ASSERT_TRUE(LayOutEmploymentRecordLine("1;1;;1;0;1\r\n"));
    std::string full = NewEmploymentRecordLine(kFull);
    // Each value exercises one rule of the row: a day that does not exist, a date without leading
    // zeros, a code with blanks in and around it, a reason whose leading zero must survive,
    // periods with zero parts and a negative notification value.
    const std::pair<EmploymentRecordField, std::string_view> items[] = {
        {kEtzCorrection, "1"},
        {kEtzContractDate, "31.02.2026"},
        {kEtzReason, "015"},
        {kEtzStartDate, "1.3.2026"},
        {kEtzSalary, "1500.00"},
        {kEtzCodeNkpd, " 2422 2010 "},
        {kEtzTraining1, "2г 3м 15д"_cp},
        {kEtzTraining2, "0г 0м 5д"_cp},
        {kEtzNotifications, "-3"},
    };
    for (const auto& [field, text] : items) SetLineField(full, field, text);
    ASSERT_TRUE(LayOutEmploymentRecordLine(full));
  }
  void TearDown() override { CloseDigitalRecords(); }

  std::filesystem::path File() const { return dir / "ETZ121212121.xml"; }

  ScopedDataFolder dir;
  TableRegistryScope registry;
};

// Fixes the exact bytes, including indents and line ends. The first employee shows that empty
// optional items leave no element while commcode is still written as 0; the second shows the empty
// row of an employee without a line.
TEST_F(EtzFileTest, TheFileHoldsOneElementALine) {
  const std::uint32_t employees[] = {kPlain, kNoLine};
  ASSERT_TRUE(WriteEtzXmlFile(File(), kEmployer, employees));
  EXPECT_EQ(ReadFileText(File()),
            "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\r\n"
            "<etzemploy>\r\n"
            "<eik>121212121</eik>\r\n"
            "  <contract>\r\n"
            "    <rowenum>\r\n"
            "      <employtype>1</employtype>\r\n"
            "      <codecorrection>0</codecorrection>\r\n"
            "      <documenttype>1</documenttype>\r\n"
            "      <egn>8001011234</egn>\r\n"
            "      <egntype>0</egntype>\r\n"
            "      <firstname>МАРИЯ</firstname>\r\n"
            "      <secondname>ПЕТРОВ</secondname>\r\n"
            "      <thirdname>ИВАНОВ</thirdname>\r\n"
            "      <commcode>0</commcode>\r\n"
            "    </rowenum>\r\n"
            "    <rowenum>\r\n"
            "    </rowenum>\r\n"
            "  </contract>\r\n"
            "</etzemploy>\r\n"_cp.view());
  // A second opinion on well-formedness from a parser outside the program.
  EXPECT_EQ(RunProgramAndWait({"xmllint", "--noout", File().string()}), 0);
}

// Values are read back through XPath, so they appear unescaped: the name "A&b <C>" returns as "A&B
// <C>". Elements that must be missing are checked with count(), because string() of a missing
// element is empty just like that of an empty one.
TEST_F(EtzFileTest, DatesPeriodsAndNamesAsTheAgencyReadsThem) {
  const std::uint32_t employees[] = {kFull};
  ASSERT_TRUE(WriteEtzXmlFile(File(), kEmployer, employees));
  ASSERT_EQ(RunProgramAndWait({"xmllint", "--noout", File().string()}), 0);
  struct Case {
    std::string expression, value;
  } cases[] = {
      {"string(//firstname)", "A&B <C>"},
      {"string(//egntype)", "2"},
      {"string(//codecorrection)", "1"},
      {"count(//contractdate)", "0"},  // 31.02.2026 is no date
      {"string(//begindate)", "2026-03-01"},
      {"string(//contracttype)", "015"},
      {"string(//codenkpd)", "24222010"},
      {"string(//experience)", "020315"},
      {"string(//noexperience)", "000005"},
      {"count(//workperiod)", "0"},
      {"count(//termdate)", "0"},
      {"string(//salary)", "1500.00"},
      {"string(//commcode)", "0"},
      {"string(//thirdname)", "ИВАНОВ"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadXPath(File(), c.expression).value_or("-"), c.value) << c.expression;
}

// Three ways to fail: a folder that does not exist, an empty path and a name already taken by a
// folder. Each must return false.
TEST_F(EtzFileTest, AFileThatCannotBeWrittenIsSaidAndLeavesTheOldOne) {
  const std::uint32_t employees[] = {kPlain};
  EXPECT_FALSE(WriteEtzXmlFile(dir / "missing" / "ETZ.xml", kEmployer, employees));
  EXPECT_FALSE(WriteEtzXmlFile({}, kEmployer, employees));
  WriteFileText(File(), "old");
  std::filesystem::create_directories(dir / "ETZ.xml");  // a folder takes the name
  EXPECT_FALSE(WriteEtzXmlFile(dir / "ETZ.xml", kEmployer, employees));
  EXPECT_EQ(ReadFileText(File()), "old");
}

TEST_F(EtzFileTest, TheNoticeFieldsByItem) {
  std::string line = NewEmploymentRecordLine(kFull);
  // Every field from 6 on holds its own place plus 100, so an expected value tells which field was
  // read: "112" for F16 means field 12.
  for (std::size_t field = 6; field <= 32; ++field) SetLineFieldInt(line, field, int(field) + 100);
  // The cases sit on the edges of the item ranges, where a wrong shift would show: F9 and F34 lie
  // just outside, F10 and F33 just inside. The suffix is tried as a Latin and as a Cyrillic
  // letter. F33 gives "1" because its field holds 132, which begins with 1.
  struct Case {
    std::string_view name, value;
  } cases[] = {
      {"BULSTAT", "121212121"},
      {"EGN", "8001011234"},
      {"EGN_TYPE", "2"},
      {"NAME", "A&b <C>"},
      {"LAST_NAME", "иванов"_cp},
      {"F1", "1"},
      {"F3", "1"},
      {"F4", ""},
      {"F9", ""},
      {"F10", "106"},
      {"F16", "112"},
      {"F16A", "113"},
      {"F16а"_cp, "113"},
      {"F22", "119"},
      {"F23", "120"},
      {"F23a", "121"},
      {"F24", "123"},
      {"F32", "131"},
      {"F33", "1"},
      {"F34", ""},
      {"FX", ""},
      {"OTHER", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EtzNoticeField(c.name, kFull, line), c.value) << c.name;
  // A filled notification that does not begin with 1 must still print "0".
  SetLineField(line, kEtzNotifications, "7");
  EXPECT_EQ(EtzNoticeField("F33", kFull, line), "0");
}

// The template mixes fields that have a value with one of another table and an unknown one; the
// last two must leave nothing between the bars. With representative 0 the name column becomes
// empty too, while the employer's code and the count stay.
TEST_F(EtzFileTest, TheLetterNamesTheCountAndTheRecords) {
  RecordFileBuilder()
      .Column({12, 0, 0, "ФАМИЛИЯ"_cp, "Фамилия"_cp})
      .Add(TestRecord(kRepresentative).Text(kRepresentativeFieldNames[2], "Колев"_cp))
      .WriteTo(dir / "Representatives.dat");
  ASSERT_TRUE(RegisterTable(kTableRepresentatives, "./Representatives.dat"));
  const std::filesystem::path templ = dir / "Letter_ETZ.rtf";
  WriteFileText(
      templ,
      "{\\rtf1{\\info{\\creatim\\yr2024}}\\paperw11906 <РАБ, БУЛСТАТ>|<ПРЕД, ФАМИЛИЯ>|<REC_CNT1>|<ОД, ИМЕ>|<X>\\par }"_cp);
  ASSERT_TRUE(FillEtzLetter(templ, dir / "Letter.rtf", kEmployer, kRepresentative, 12));
  EXPECT_EQ(ReadRtfText(ReadFileText(dir / "Letter.rtf")).value_or("-"),
            "121212121|Колев|12||\n"_cp.view());
  ASSERT_TRUE(FillEtzLetter(templ, dir / "Letter.rtf", kEmployer, 0, 1));
  EXPECT_EQ(ReadRtfText(ReadFileText(dir / "Letter.rtf")).value_or("-"), "121212121||1||\n");
  // A template that cannot be loaded must fail before the letter is created.
  EXPECT_FALSE(FillEtzLetter(dir / "none.rtf", dir / "Letter2.rtf", kEmployer, 0, 1));
  EXPECT_FALSE(std::filesystem::exists(dir / "Letter2.rtf"));
}

}  // namespace
