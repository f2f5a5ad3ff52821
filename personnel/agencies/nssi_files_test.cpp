/*
 * Checks the names of the benefit files, the choice of a free name, the purge of old files and the
 * covering letter. The fixture fixes the clock at 13 December 2026, so the expected names and the
 * age limit do not depend on the day the tests run. NssiLetterTest adds three record tables and a
 * template to that fixture and reads the finished letter back as plain text.
 */
#include "personnel/agencies/nssi_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "personnel/agencies/benefit_document.h"
#include "personnel/agencies/nssi_data.h"
#include "personnel/agencies/nssi_xml.h"
#include "platform/codepage.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/representative_fields.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/readers.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

SystemTime Day(int day, int month, int year) {
  return {.year = std::uint16_t(year), .month = std::uint16_t(month), .day = std::uint16_t(day)};
}

struct NssiFilesTest : ::testing::Test {
  void SetUp() override {
    // The clock is shared by the whole program, so TearDown sets an empty function to bring back
    // the system's time for later tests.
    SetNssiClock([] { return Day(13, 12, 2026); });
    // Touch and the purge need the folder to exist.
    std::filesystem::create_directories(GetNssiDocumentsFolder());
  }
  void TearDown() override { SetNssiClock({}); }
  void Touch(std::string_view name) const { WriteFileText(GetNssiDocumentsFolder() / name, "x"); }
  ScopedDataFolder dir;
};

TEST(NssiFileNames, TheNameOfAFile) {
  EXPECT_EQ(MakeNssiFileName(kAppendix9, 5, 3, 2024, 1), "Pril9_05032024_1.xml");
  EXPECT_EQ(MakeNssiFileName(kAppendix10, 31, 12, 2026, 12), "Pril10_31122026_12.xml");
  struct Case {
    const char* name;
    bool own;
  };
  // The refused names each break one part of the pattern: no running number, a date of seven
  // digits, a 32nd day, something after the extension, another extension, another prefix or a
  // small first letter.
  const Case cases[] = {
      {"Pril9_31102026_1.xml", true},  {"Pril10_01012020_27.rtf", true},
      {"Pril9_31102026_.xml", false},  {"Pril9_3110202_1.xml", false},
      {"Pril9_32102026_1.xml", false}, {"Pril9_31102026_1.xml.bak", false},
      {"Pril9_31102026_1.txt", false}, {"report_01012020.xml", false},
      {"pril9_31102026_1.xml", false}, {"Pril11_31102026_1.xml", false},
  };
  for (const Case& c : cases) {
    int d = 0, m = 0, y = 0;
    EXPECT_EQ(IsNssiFileName(c.name, d, m, y), c.own) << c.name;
  }
}

TEST_F(NssiFilesTest, OnlyTheProgramsOwnOldFilesAreDeleted) {
  struct Case {
    const char* name;
    bool kept;
  };
  // Besides files that are too new, names that do not fit the pattern must stay however old they
  // look: "Pril9_01012020.xml" has no running number, and 99999999 is no date.
  const Case cases[] = {
      {"Pril9_31102026_1.xml", false},  // before 1 November
      {"Pril10_15062025_3.rtf", false}, {"Pril9_01112026_1.xml", true},
      {"Pril9_13122026_2.xml", true},   {"report_01012020.xml", true},  // the user's own
      {"Pril9_01012020.xml", true},     {"notes_31.12.2019.txt", true},
      {"Pril9_99999999_1.xml", true},
  };
  for (const Case& c : cases) Touch(c.name);
  // A directory with a fitting, old name; the purge must pass over it.
  std::filesystem::create_directories(GetNssiDocumentsFolder() / "Pril9_01012020_1.xml");
  // The two are the files of 31 October 2026 and 15 June 2025.
  EXPECT_EQ(PurgeOldNssiFiles(), 2);
  for (const Case& c : cases)
    EXPECT_EQ(std::filesystem::exists(GetNssiDocumentsFolder() / c.name), c.kept) << c.name;
  EXPECT_TRUE(std::filesystem::is_directory(GetNssiDocumentsFolder() / "Pril9_01012020_1.xml"));
}

TEST_F(NssiFilesTest, TheDefaultNameTakesTheFirstFreeNumber) {
  std::filesystem::path path;
  EXPECT_EQ(MakeNssiFilePath(path, kAppendix9), 1u);
  EXPECT_EQ(path, GetNssiDocumentsFolder() / "Pril9_13122026_1.xml");
  Touch("Pril9_13122026_1.xml");
  Touch("Pril9_13122026_2.xml");
  Touch("PRIL9_13122026_3.xml");  // another name on this system
  // Numbers 1 and 2 are taken. The name in capitals does not count where the file system tells
  // case apart, so 3 is free.
  EXPECT_EQ(MakeNssiFilePath(path, kAppendix9), 3u);
  EXPECT_EQ(path.filename(), "Pril9_13122026_3.xml");
  // Each appendix has its own numbers, as the prefix is part of the name that is looked up.
  EXPECT_EQ(MakeNssiFilePath(path, kAppendix10), 1u);
  EXPECT_EQ(path.filename(), "Pril10_13122026_1.xml");
}

struct NssiLetterTest : NssiFilesTest {
  void SetUp() override {
    // The base fixture's clock and folder are needed here too, and this override would otherwise
    // replace them.
    NssiFilesTest::SetUp();
    // The three records have different ids, 1, 2 and 3, so that a mix-up of employer, carrier and
    // representative would show in the letter.
    RecordFileBuilder()
        .Column({60, 0, 0, "ИМЕ"_cp, "Име"_cp})
        .Add(TestRecord(1)
                 .Text(kEmployerFieldEik, "121212121")
                 .Text(kEmployerFieldName, "Фирма"_cp)
                 .Text(kEmployerFieldStateBudget, "Да"_cp)
                 .Text(kEmployerFieldInsuranceFundEik, "555555555"))
        .WriteTo(dir / "Employer.dat");
    RecordFileBuilder()
        .Column({10, 0, 0, "ИМЕ"_cp, "Име"_cp})
        .Add(TestRecord(2).Text(kCarrierFieldNames[0], "Петър"_cp))
        .WriteTo(dir / "Carriers.dat");
    RecordFileBuilder()
        .Column({12, 0, 0, "ФАМИЛИЯ"_cp, "Фамилия"_cp})
        .Add(TestRecord(3).Text(kRepresentativeFieldNames[2], "Колев"_cp))
        .WriteTo(dir / "Representatives.dat");
    for (auto [id, file] : {std::pair{kTableEmployers, "Employer.dat"},
                            {kTableCarriers, "Carriers.dat"},
                            {kTableRepresentatives, "Representatives.dat"}})
      ASSERT_TRUE(RegisterTable(id, std::string("./") + file));
    std::filesystem::create_directories(dir / "Blanks");
    // The template has a field for each way a name is resolved: three table fields, the code in
    // small letters, both counts and an unknown name.
    WriteFileText(dir / "Blanks" / "NssiLetter2016.rtf",
                  "{\\rtf1{\\info{\\creatim\\yr2024}}\\paperw11906 "
                  "<РАБ, ИМЕ>|<ПР, ИМЕ>|<ПРЕД, ФАМИЛИЯ>|<булстат>|<NUMBER9>|<NUMBER10>|"
                  "<ДРУГО>\\par }"_cp);
  }
  TableRegistryScope registry;
};

TEST_F(NssiLetterTest, TheLetterNamesTheRecordsAndTheCounts) {
  const std::filesystem::path letter = GetNssiDocumentsFolder() / "Pril10_13122026_1.rtf";
  // In the order of the struct: employer 1, representative 3, carrier 2, no documents of appendix
  // 9 and three of appendix 10.
  ASSERT_TRUE(MakeNssiLetter(letter, {1, 3, 2, 0, 3}));
  const std::optional<std::string> text = ReadRtfText(ReadFileText(letter));
  ASSERT_TRUE(text);
  // The state budget column is filled in, so the code is 555555555 and not 121212121. The count of
  // 0 and the unknown field leave their places empty.
  EXPECT_EQ(*text, std::string("Фирма|Петър|Колев|555555555||3|\n"_cp));
  std::filesystem::remove(dir / "Blanks" / "NssiLetter2016.rtf");
  EXPECT_FALSE(MakeNssiLetter(dir / "other.rtf", {1, 3, 2, 1, 0}));
  // A missing template must not leave a letter behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "other.rtf"));
}

}  // namespace
