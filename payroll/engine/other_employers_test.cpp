/*
 * Checks how a line of other-employer income is read and written, and how whole lists of entries
 * come back from the table file. The line tests call the parser and the formatter on text alone.
 * The table tests work in a data folder, lay entries out through the test support's
 * LayOutOtherEmployers and read them back with LoadOtherEmployers, comparing whole entries or the
 * raw file text. The table object outlives a single call, so the test that swaps the file frees
 * the table first.
 */
#include "payroll/engine/other_employers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/engine/engine_scope.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "testsupport/data_folder.h"
#include "testsupport/laid_out_other_employers.h"
#include "testsupport/temp_dir.h"

namespace {

// The amounts follow the order of fields 4-9 of a line. The non-taxable lists stay all zero, so a
// test that needs them sets them afterwards.
OtherEmployerIncome Entry(std::uint32_t employee, std::uint16_t year, std::string_view code,
                          std::string_view name, std::array<double, 6> amounts) {
  OtherEmployerIncome e;
  e.employeeId = employee;
  e.year = year;
  e.code = code;
  e.name = name;
  e.taxableIncome = amounts[0];
  e.advanceTax = amounts[1];
  e.contributions = amounts[2];
  e.reducedCapacityRelief = amounts[3];
  e.voluntaryInsurance = amounts[4];
  e.healthLifeInsurance = amounts[5];
  return e;
}

class OtherEmployersTest : public ::testing::Test {
 protected:
  std::string File() const { return ReadFileText(dir / "OtherEmployers.stdf"); }

  // Members are built in this order and destroyed in reverse, so the folder is there before the
  // engine scope starts and remains until it has ended.
  ScopedDataFolder dir;
  PayrollEngineScope engine_;
};

}  // namespace

TEST(OtherEmployerLine, ParsingALine) {
  const struct {
    const char* what;
    std::string line;
    bool valid;
    std::uint32_t employee;
    std::uint16_t year;
    std::string code, name;
    std::array<double, 6> amounts;
    std::vector<std::pair<std::uint16_t, double>> pairs;
  } cases[] = {
      {"every field",
       "5;2025;831234567;Фирма ООД;12000;1200;1600;660;300;150.5;101;500;103;25"_cp.c_str(),
       true,
       5,
       2025,
       "831234567",
       "Фирма ООД"_cp.c_str(),
       {12000, 1200, 1600, 660, 300, 150.5},
       {{101, 500}, {103, 25}}},
      {"empty amounts are 0", "5;2025;;;;;;;;", true, 5, 2025, "", "", {}, {}},
      {"a second pair below a cent ends the list",
       "5;2025;1;A;1;;;;;;101;300;102;0.004;103;5",
       true,
       5,
       2025,
       "1",
       "A",
       {1, 0, 0, 0, 0, 0},
       {{101, 300}}},
      {"a code 0 ends the list",
       "5;2025;1;A;1;;;;;;0;100;101;5",
       true,
       5,
       2025,
       "1",
       "A",
       {1, 0, 0, 0, 0, 0},
       {}},
      {"a negative amount ends it too", "5;2025;1;A;;;;;;;101;-5", true, 5, 2025, "1", "A", {}, {}},
      {"four pairs at most",
       "5;2025;;;;;;;;;101;1;102;2;103;3;104;4;105;5",
       true,
       5,
       2025,
       "",
       "",
       {},
       {{101, 1}, {102, 2}, {103, 3}, {104, 4}}},
      {"negative amounts are kept",
       "5;2025;;;-10;;;;;",
       true,
       5,
       2025,
       "",
       "",
       {-10, 0, 0, 0, 0, 0},
       {}},
      {"the code is cut to 13 characters",
       "5;2025;123456789012345;N",
       true,
       5,
       2025,
       "1234567890123",
       "N",
       {},
       {}},
      {"the name is cut to 96 characters",
       "5;2025;1;" + std::string(120, 'x'),
       true,
       5,
       2025,
       "1",
       std::string(96, 'x'),
       {},
       {}},
      {"no employee", "0;2025;1;A;100", false, 0, 0, "", "", {}, {}},
      {"no year", "5;;1;A;100", false, 0, 0, "", "", {}, {}},
      {"a year of 0", "5;0;1;A;100", false, 0, 0, "", "", {}, {}},
      {"an empty line", "", false, 0, 0, "", "", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OtherEmployerIncome e;
    // An old name shows that the parser overwrites what the entry held: the case of empty amounts
    // expects an empty name, not this one.
    e.name = "old";
    ASSERT_EQ(ParseOtherEmployerLine(c.line, e), c.valid);
    // For a refused line only the result counts; what it leaves in the entry is not compared.
    if (!c.valid) continue;
    EXPECT_EQ(e.employeeId, c.employee);
    EXPECT_EQ(e.year, c.year);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.name, c.name);
    const std::array<double, 6> amounts = {e.taxableIncome,      e.advanceTax,
                                           e.contributions,      e.reducedCapacityRelief,
                                           e.voluntaryInsurance, e.healthLifeInsurance};
    EXPECT_EQ(amounts, c.amounts);
    std::vector<std::pair<std::uint16_t, double>> pairs;
    // Collects the pairs up to the first code 0 or, with all four places taken, to the end of the
    // array, as in the case with a fifth pair in its line.
    for (std::size_t i = 0; i < e.nonTaxableCodes.size() && e.nonTaxableCodes[i] != 0; ++i)
      pairs.emplace_back(e.nonTaxableCodes[i], e.nonTaxableAmounts[i]);
    EXPECT_EQ(pairs, c.pairs);
  }
}

TEST(OtherEmployerLine, WritingALine) {
  // The relief of 0 becomes an empty field, whereas 0.004 stays: the lower limit of a cent applies
  // to the non-taxable amounts and not to the six fields.
  OtherEmployerIncome e =
      Entry(5, 2025, "831234567", "Фирма ООД"_cp, {12000, 1200, 1600.25, 0, 300, 0.004});
  // The pair of code 102 and amount 0 is passed over and 103 moves up behind 101. Written out, it
  // would end the list when the line is read again, and 103 would be lost.
  e.nonTaxableCodes = {101, 102, 103, 0};
  e.nonTaxableAmounts = {500, 0, 25.5, 0};
  EXPECT_EQ(
      FormatOtherEmployerLine(5, e),
      "5;2025;831234567;Фирма ООД;12000;1200;1600.25;;300;0.004;101;500;103;25.5\r\n"_cp.view());

  // Codes outside 101-199 and amounts below a cent are left out; a line of
  // empty amounts ends after the name.
  e = Entry(5, 2024, "", "", {});
  // 100 and 200 lie just outside the range and 0.009 just below the limit, so only the last pair,
  // which sits on both limits, is written. Its code must still be field 10, hence the eight empty
  // fields before it.
  e.nonTaxableCodes = {100, 200, 150, 199};
  e.nonTaxableAmounts = {10, 10, 0.009, 0.01};
  EXPECT_EQ(FormatOtherEmployerLine(5, e), "5;2024;;;;;;;;;199;0.01\r\n");
  EXPECT_EQ(FormatOtherEmployerLine(5, Entry(5, 2024, "", "", {})), "5;2024\r\n");

  // The line belongs to the key, whatever the entry says: an entry of no
  // employee keeps its year.
  EXPECT_EQ(FormatOtherEmployerLine(9, Entry(0, 2025, "", "", {100})), "9;2025;;;100\r\n");
}

TEST_F(OtherEmployersTest, EntriesAreSavedAndLoadedByEmployee) {
  EXPECT_TRUE(LoadOtherEmployers(5).empty()) << "no file: no entries";
  EXPECT_FALSE(std::filesystem::exists(dir / "OtherEmployers.stdf"));

  // With 2025 before 2024, the comparison below also shows that loading keeps the order given and
  // does not sort by year.
  std::vector<OtherEmployerIncome> five = {
      Entry(5, 2025, "831234567", "Фирма ООД"_cp, {12000, 1200, 1600, 0, 300, 50}),
      Entry(5, 2024, "121", "Друга"_cp, {100, 10, 0, 0, 0, 0}),
  };
  five[0].nonTaxableCodes = {101, 0, 0, 0};
  five[0].nonTaxableAmounts = {500, 0, 0, 0};
  const std::vector<OtherEmployerIncome> three = {
      Entry(3, 2025, "7", "Трета"_cp, {1, 2, 3, 4, 5, 6})};
  // Employee 5 goes in before 3, so the file starting with 3 further down shows that lines are
  // placed by key and not by the order of writing.
  ASSERT_TRUE(LayOutOtherEmployers(5, five));
  ASSERT_TRUE(LayOutOtherEmployers(3, three));
  EXPECT_EQ(LoadOtherEmployers(5), five);
  EXPECT_EQ(LoadOtherEmployers(3), three);
  EXPECT_TRUE(LoadOtherEmployers(4).empty());
  // Key 0 stands for no employee: reading it gives nothing and laying entries out under it is
  // refused.
  EXPECT_TRUE(LoadOtherEmployers(0).empty());
  EXPECT_FALSE(LayOutOtherEmployers(0, three));

  // The file is a text table of one line length, keys ascending.
  const std::string file = File();
  EXPECT_EQ(file.substr(0, 2), "3;");
  // No entries remove the employee's lines and nothing else.
  ASSERT_TRUE(LayOutOtherEmployers(5, {}));
  EXPECT_TRUE(LoadOtherEmployers(5).empty());
  EXPECT_EQ(LoadOtherEmployers(3), three);
}

TEST_F(OtherEmployersTest, AnEntryOfNoEmployeeIsSavedUnderTheKey) {
  // The statements' correction entry carries no employee of its own.
  const std::vector<OtherEmployerIncome> entries = {Entry(0, 2025, "", "", {100, 10, 0, 0, 0, 0})};
  ASSERT_TRUE(LayOutOtherEmployers(7, entries));
  const std::vector<OtherEmployerIncome> loaded = LoadOtherEmployers(7);
  ASSERT_EQ(loaded.size(), 1u);
  // The id comes from the key field of the line, so the 0 that went in comes back as 7.
  EXPECT_EQ(loaded[0].employeeId, 7u);
  EXPECT_EQ(loaded[0].year, 2025);
  EXPECT_EQ(loaded[0].taxableIncome, 100);
}

TEST_F(OtherEmployersTest, AHostileNameLeavesTheAmountsInTheirFields) {
  // Each of these characters is replaced by a single other one, so CR LF becomes two blanks. Left
  // as it is, the second name would start a line of employee 6 in the middle of the entry.
  const struct {
    const char* what;
    std::string code, name, storedCode, storedName;
  } cases[] = {
      {"separators", "12;3", "А;Б;1000;2000"_cp.c_str(), "12,3", "А,Б,1000,2000"_cp.c_str()},
      {"line breaks", "1\r\n2", "Фирма\r\n6;2025;x;y;999\nООД"_cp.c_str(), "1  2",
       "Фирма  6,2025,x,y,999 ООД"_cp.c_str()},
      {"a TAB", "1\t2", "А\tБ"_cp.c_str(), "1 2", "А Б"_cp.c_str()},
      {"quotes and apostrophes", "\"1'", "\"Кавички\" 'и' _"_cp.c_str(), "\"1'",
       "\"Кавички\" 'и' _"_cp.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OtherEmployerIncome e = Entry(5, 2025, c.code, c.name, {1000, 100, 130, 0, 20, 10});
    e.nonTaxableCodes = {101, 0, 0, 0};
    e.nonTaxableAmounts = {7, 0, 0, 0};
    // A second entry directly behind the first shows that the text disturbs neither its own line
    // nor the one after it.
    OtherEmployerIncome next = e;
    next.year = 2024;
    ASSERT_TRUE(LayOutOtherEmployers(5, std::vector{e, next}));
    const std::vector<OtherEmployerIncome> loaded = LoadOtherEmployers(5);
    ASSERT_EQ(loaded.size(), 2u);
    OtherEmployerIncome want = e;
    want.code = c.storedCode;
    want.name = c.storedName;
    EXPECT_EQ(loaded[0], want);
    want.year = 2024;
    EXPECT_EQ(loaded[1], want);
  }
}

TEST_F(OtherEmployersTest, ManyEntriesOfOneEmployeeAreNotCutShort) {
  // Far more than the 8192 bytes that one employee's lines were once built
  // in.
  std::vector<OtherEmployerIncome> entries;
  // Code and name have their full 13 and 96 characters; with the amounts a line takes about 160,
  // so 60 lines come to some 9,700 bytes.
  for (int i = 0; i < 60; ++i)
    entries.push_back(Entry(5, std::uint16_t(2000 + i), StrPrintf("%013d", i),
                            std::string(96, char('a' + i % 26)),
                            {100000.25 + i, 10000.5, 1600.75, 660, 300.5, 150.25}));
  ASSERT_TRUE(LayOutOtherEmployers(5, entries));
  // Another employee's line is stored after the long block, so the load below also shows that the
  // block survives a later write.
  ASSERT_TRUE(LayOutOtherEmployers(6, {entries.data(), 1}));
  EXPECT_GT(File().size(), 8192u);
  EXPECT_EQ(LoadOtherEmployers(5), entries);

  // What a text table cannot hold for one key is refused, and the file keeps
  // what it held.
  const std::string before = File();
  std::vector<OtherEmployerIncome> more = entries;
  // Years 2100 to 2159 make the added entries differ from the first 60, which gives 120 for one
  // key.
  for (OtherEmployerIncome entry : entries) {
    entry.year = std::uint16_t(entry.year + 100);
    more.push_back(entry);
  }
  EXPECT_FALSE(LayOutOtherEmployers(5, more));
  EXPECT_EQ(File(), before);
  EXPECT_EQ(LoadOtherEmployers(5), entries);
}

TEST_F(OtherEmployersTest, TheTableFollowsItsFileAfterItIsFreed) {
  WriteFileText(dir / "OTHEREMPLOYERS.STDF", "5;2025;1;A;100\r\n");
  ASSERT_EQ(LoadOtherEmployers(5).size(), 1u);
  // The path bears the name as the disk has it, not the usual spelling.
  EXPECT_EQ(GetOtherEmployersPath(), dir / "OTHEREMPLOYERS.STDF");
  // A backup restored meanwhile brings another file.
  FreeOtherEmployersTable();
  std::filesystem::remove(dir / "OTHEREMPLOYERS.STDF");
  // The amount of employee 7 ends in underscores, and the line must still count as an entry; the
  // amount itself is not compared.
  WriteFileText(dir / "OtherEmployers.stdf",
                "5;2025;1;A;100\r\n5;2024;2;B;200\r\n7;2025;;;1____\r\n");
  EXPECT_EQ(LoadOtherEmployers(5).size(), 2u);
  EXPECT_EQ(LoadOtherEmployers(7).size(), 1u);
}

TEST_F(OtherEmployersTest, SumOfAYearGoesIntoFiveSlots) {
  // The two entries of 2025 give 1000 + 500.5 = 1500.5 taxable income and 130 + 65 = 195
  // contributions. The entry of 2024 has large figures that would show at once if the year were
  // ignored.
  std::vector<OtherEmployerIncome> entries = {
      Entry(5, 2025, "1", "A", {1000, 100, 130, 660, 20, 10}),
      Entry(5, 2025, "2", "B", {500.5, 50.25, 65, 660, 10, 5}),
      Entry(5, 2024, "3", "C", {9999, 999, 999, 999, 999, 999}),
  };
  ASSERT_TRUE(LayOutOtherEmployers(5, entries));
  TaxReliefs reliefs;
  reliefs.otherTaxableIncome = 77;  // replaced
  reliefs.furtherContributions1 = 4;
  reliefs.donations5 = 10;
  SumOtherEmployersForYear(5, 2025, reliefs);
  TaxReliefs want;
  want.otherTaxableIncome = 1500.5;
  want.otherAdvanceTax = 150.25;
  want.otherContributions = 195;
  want.otherVoluntaryInsurance = 30;
  want.otherHealthLifeInsurance = 15;
  want.furtherContributions1 = 4;  // the other slots keep their values
  want.donations5 = 10;
  EXPECT_EQ(reliefs, want);  // the reduced-capacity relief is not summed

  // A year without entries sets the sums to 0 instead of leaving those of 2025 in place.
  SumOtherEmployersForYear(5, 2023, reliefs);
  EXPECT_EQ(reliefs.otherTaxableIncome, 0);
  EXPECT_EQ(reliefs.otherHealthLifeInsurance, 0);
  EXPECT_EQ(reliefs.donations5, 10);
}
