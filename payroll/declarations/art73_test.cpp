/*
 * Checks the yearly statement from its stored rows to the finished XML: byte offsets, tax
 * arithmetic, merging and ordering of persons, gathering from archived months. Most tests build
 * own rows by hand with Own, then pass them to the computation or place them in the shared lists,
 * and compare with figures worked out beforehand. The fixture supplies the staff and employer
 * tables from which names and reliefs are read, so Company runs before any computing, comparing or
 * writing. Only the last two tests fill the lists through GatherArt73Data. The lists are one
 * shared object, so tests that fill them free them afterwards.
 */
#include "payroll/declarations/art73.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "payroll/engine/payslip_fixture.h"
#include "payroll/sample/sample_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/employer_fields.h"
#include "shared/records/table_registry.h"
#include "testsupport/readers.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

// Copies the bytes instead of casting the pointer, because the packed rows keep doubles at odd
// offsets such as 145 and 177, where a direct double read would be misaligned.
double F64At(const std::uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}

// Builds an own row, since rowNumber stays 0, marked to send and for a main employer.
// SetArt73RowFromAnnualData fills the row's amounts and keeps the figures in data, so a test that
// later changes one of the two has to change the other itself if it needs both. The EIK differs
// from the one in the Employer table, which shows in the file which of the two was written where.
Art73PersonRow Own(std::uint32_t id, double income, double contributions, double withheld) {
  Art73PersonRow r;
  r.staffId = id;
  r.send = 1;
  r.mainEmployer = 1;
  r.eik.assign("123456789");
  r.employerName.assign("Фирма"_cp);
  AnnualTaxData d;
  d.taxableIncome = income;
  d.contributions1 = contributions;
  d.withheldTax = withheld;
  SetArt73RowFromAnnualData(r, d);
  return r;
}

// A staff table, payroll data and an employer with a representative, the
// engine in March 2026 (a statement of 2025) or of another month.
class Art73Test : public PayrollMonthsTest {
 protected:
  void Company(int month, int year, std::vector<TestRecord> salData = {},
               std::vector<TestRecord> payslips = {}) {
    // A test may call Company twice with other payroll data, so the tables of the previous call
    // are closed before their files are written anew.
    CloseAllTables();
    Live(month, year,
         {TestRecord(1)
              .Text(110, "Иван & <Син>"_cp)
              .Text(120, "Петров"_cp)
              .Text(130, "Георгиев"_cp)
              .Text(150, "8001011234")
              .Int(310, 1),
          TestRecord(2)
              .Text(110, "John"_cp)
              .Text(130, "Smith"_cp)
              .Text(140, "Да"_cp)
              .Text(150, "123456789")
              .Int(310, 1)},
         std::move(payslips), std::move(salData));
    WriteRecordFile(dir / "Employer.dat", {TestRecord(1)
                                               .Text(kEmployerFieldEik, "121212121")
                                               .Text(kEmployerFieldName, "Фирма ООД"_cp)
                                               .Text(kEmployerFieldTelephone, "02 123")
                                               .Text(kEmployerFieldEmail, "a@b.bg")});
    ASSERT_TRUE(RegisterTable(kTableEmployers, "./Employer.dat"));
  }
  // Kept apart from Company because only the byte comparison needs a representative. The empty
  // middle name checks that the joined name has a single space, "Мария Колева".
  void Representative() {
    WriteRecordFile(dir / "Representatives.dat", {TestRecord(7)
                                                      .Text(10, "Мария"_cp)
                                                      .Text(11, ""_cp)
                                                      .Text(12, "Колева"_cp)
                                                      .Text(30, "7001011234")
                                                      .Int(40, 1)});
    ASSERT_TRUE(RegisterTable(kTableRepresentatives, "./Representatives.dat"));
  }
  // The lists outlive a test, so rows left here would be seen by the next one.
  void TearDown() override { FreeArt73Lists(); }

  // The null file asks for the figures alone. The rows are taken by reference because the
  // computation may raise the withheld tax in the own row, and the caller checks that change.
  Art73TaxFigures Compute(std::vector<Art73PersonRow>& rows, int year = 2025, bool main = true) {
    return ComputeArt73Tax(nullptr, rows[0].staffId, 1, year, year, main, rows);
  }
};

}  // namespace

TEST(Art73RowTest, StoredLayouts) {
  // An id with four different bytes shows a wrong byte order or a shifted offset, which a small
  // number could hide.
  Art73PersonRow r = Own(0x01020304, 24000, 3300, 2070);
  r.deleted = 1;
  r.operation = 8;
  r.foreigner = 1;
  r.personalNumber.assign("8001011234");
  r.linked = 9;
  r.rowNumber = 2;
  r.manual = 1;
  // Only the first and last slots are filled, so the checks at 143 (137 + 3 * 2) and 169 (145 + 3
  // * 8) prove the width of the elements and the length of both arrays.
  r.nonTaxableCodes = {105, 0, 0, 111};
  r.nonTaxableAmounts = {1.5, 0, 0, 2.5};
  r.equalisation = 19.6;
  r.data.reducedCapacity = 1;
  std::array<std::uint8_t, kArt73PersonRowSize> bytes{};
  StoreArt73PersonRow(r, bytes);
  EXPECT_EQ(ReadU32(&bytes[0]), 0x01020304u);
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[5], 1);
  EXPECT_EQ(bytes[6], 8);
  EXPECT_EQ(bytes[7], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[8])), "8001011234");
  EXPECT_EQ(ReadU32(&bytes[19]), 9u);
  EXPECT_EQ(bytes[23], 1);
  EXPECT_EQ(bytes[24], 2);
  EXPECT_EQ(bytes[25], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[26])), "123456789");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[40])), "Фирма"_cp.view());
  EXPECT_EQ(ReadI16(&bytes[137]), 105);
  EXPECT_EQ(ReadI16(&bytes[143]), 111);
  EXPECT_EQ(F64At(&bytes[145]), 1.5);
  EXPECT_EQ(F64At(&bytes[169]), 2.5);
  EXPECT_EQ(F64At(&bytes[177]), 24000);
  EXPECT_EQ(F64At(&bytes[185]), 3300);
  EXPECT_EQ(F64At(&bytes[193]), 2070);
  EXPECT_EQ(F64At(&bytes[225]), 19.6);
  EXPECT_EQ(F64At(&bytes[233]), 24000) << "the figures from 233";
  // The reduced capacity flag lies 136 bytes into the figures, so this byte moves if a field
  // before it in AnnualTaxData changes size.
  EXPECT_EQ(bytes[233 + 136], 1);
  const Art73PersonRow back = ParseArt73PersonRow(bytes);
  EXPECT_EQ(back.data, r.data);
  EXPECT_EQ(back.nonTaxableCodes, r.nonTaxableCodes);
  EXPECT_EQ(back.employerName, r.employerName);

  // The stored income row has no padding: 4 bytes of id, 2 of code and 8 of amount make 14, with
  // the amount at offset 6.
  std::array<std::uint8_t, kArt73IncomeRowSize> income{};
  StoreArt73IncomeRow({5, 107, 12.5}, income);
  EXPECT_EQ(ReadU32(&income[0]), 5u);
  EXPECT_EQ(ReadI16(&income[4]), 107);
  EXPECT_EQ(F64At(&income[6]), 12.5);
}

TEST_F(Art73Test, TaxFiguresOfThePerson) {
  const struct {
    const char* what;
    double income, contributions, withheld, equalisation;
    bool reduced;
    int year;
    double base, tax, advance, diff18, settled;
  } cases[] = {
      {"no reliefs", 24000, 3300, 2070, 0, false, 2025, 20700, 2070, 2070, 0, 0},
      {"withheld .99 above", 24000, 3300, 2070.99, 0, false, 2025, 20700, 2070, 2071, -1, 0},
      {"an equalisation that differs", 24000, 3300, 2050.40, 19.60, false, 2025, 20700, 2070,
       2050.40, 19, 19.60},
      {"an equalisation within 3 cents", 24000, 3300, 2050.40, 19.02, false, 2025, 20700, 2070,
       2050.40, 19, 19},
      {"contributions above the income", 1000, 1500, 0, 0, false, 2025, 0, 0, 0, 0, 0},
      {"reduced capacity", 24000, 3300, 0, 0, true, 2025, 20700 - 7920, 1278, 0, 1278, 0},
      {"reduced capacity in a euro year", 24000, 3300, 0, 0, true, 2026, 20700 - 4049.40, 1665.06,
       0, 1665, 0},
  };
  Company(3, 2026);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Art73PersonRow> rows{Own(1, c.income, c.contributions, c.withheld)};
    // The settled figure is the whole-unit difference unless the employer's equalisation is
    // further from it than the tolerance. Tax 2070 less 2050.40 withheld is 19.60, cut to 19: an
    // equalisation of 19.02 is written as 19, while 19.60 is kept.
    rows[0].equalisation = c.equalisation;
    rows[0].data.reducedCapacity = c.reduced ? 1 : 0;
    const Art73TaxFigures f = Compute(rows, c.year);
    // b0 is not cut at zero, only the base is: 1000 less 1500 gives a b0 of -500 and a base of 0.
    EXPECT_NEAR(f.b0, c.income - c.contributions, 1e-9);
    EXPECT_NEAR(f.base, c.base, 1e-9);
    EXPECT_NEAR(f.tax, c.tax, 1e-9);
    // Read from the row and not from the result, as the cent is added in place: 2070.99 against a
    // tax of 2070 becomes 2071, which turns the difference into -1.
    EXPECT_NEAR(rows[0].withheldTax, c.advance, 1e-9);
    EXPECT_NEAR(f.diff18, c.diff18, 1e-9);
    EXPECT_NEAR(f.settled, c.settled, 1e-9);
  }
}

TEST_F(Art73Test, ReliefsGiveWayInTheirOrder) {
  // One child (500 a month) counted for the previous year's statement.
  Company(3, 2026, {TestRecord(1).Int(101, 2, 1).Text(14719, "1").Text(14720, "100")});
  std::vector<Art73PersonRow> rows{Own(1, 5000, 0, 0)};
  rows[0].data.reducedCapacity = 1;
  const Art73TaxFigures f = Compute(rows);
  EXPECT_EQ(f.children, 0) << "the children's relief gives way first of the three";
  EXPECT_EQ(f.retirement, 0);
  // The 7920 for reduced capacity is cut to the 5000 of income, which leaves nothing for the child
  // or the retirement relief.
  EXPECT_NEAR(f.disability, 5000, 1e-9);
  EXPECT_EQ(f.base, 0);

  // The same staff data with enough income and no reduced capacity: 12 * 500 for the child and 100
  // for retirement both fit, leaving 23900.
  std::vector<Art73PersonRow> enough{Own(1, 30000, 0, 0)};
  const Art73TaxFigures g = Compute(enough);
  EXPECT_NEAR(g.children, 6000, 1e-9);
  EXPECT_NEAR(g.retirement, 100, 1e-9);
  EXPECT_NEAR(g.base, 30000 - 6100, 1e-9);

  // Without the flag of the year the children count nothing.
  Company(3, 2026, {TestRecord(1).Int(101, 8, 1).Text(14719, "1")});
  // The child entry in field 14719 is unchanged and the income is ample, so the zero can come only
  // from the different flags in field 101.
  std::vector<Art73PersonRow> unflagged{Own(1, 30000, 0, 0)};
  EXPECT_EQ(Compute(unflagged).children, 0);
}

TEST_F(Art73Test, AMainEmployerCountsTheOtherEmployers) {
  Company(3, 2026);
  Art73PersonRow other = Own(1, 10000, 1000, 900);
  other.rowNumber = 1;
  other.mainEmployer = 0;
  // Only the own row carries annual figures; another employer's row counts through its own amount
  // fields.
  other.data = AnnualTaxData{};
  // The manual row repeats the same amounts, so counting it by mistake would give a b0 of 38700
  // instead of 29700.
  Art73PersonRow manual = other;
  manual.rowNumber = 2;
  manual.manual = 1;
  std::vector<Art73PersonRow> rows{Own(1, 24000, 3300, 2070), other, manual};
  Art73TaxFigures f = Compute(rows);
  EXPECT_NEAR(f.b0, 24000 + 10000 - 3300 - 1000, 1e-9);
  EXPECT_NEAR(f.tax, 2970, 1e-9);
  EXPECT_NEAR(f.withheld, 2970, 1e-9);
  // The same rows without the main employer flag: the other employer's 10000, 1000 and 900 drop
  // out and only the own row is left.
  f = Compute(rows, 2025, false);
  EXPECT_NEAR(f.b0, 20700, 1e-9) << "not the main employer";
  EXPECT_NEAR(f.taxDeducted, 2070, 1e-9);
}

TEST_F(Art73Test, TheFileByteForByte) {
  Company(3, 2026);
  Representative();
  TempDir out;
  auto& persons = Art73Lists().persons;
  persons = {Own(1, 24000, 3300, 2070.99), Own(2, 1000, 0, 100)};
  // A negative equalisation is a refund. It is written without its sign as sum19refund, and the
  // tax deducted becomes 2071 - 1 = 2070.
  persons[0].equalisation = -1;
  // Without a main employer the person gets no tax base blocks, only the income rows and the tax
  // deducted. The zero contributions leave out healthinsbg as well.
  persons[1].mainEmployer = 0;
  persons[1].foreigner = 1;
  persons[1].operation = 1;
  // Of these three only code 105 reaches the file; the row of code 250 and the amount of half a
  // cent must both be absent.
  Art73Lists().incomes = {{1, 105, 300}, {2, 250, 5}, {1, 111, 0.005}};
  const std::filesystem::path path = out.path() / "SPR73_6.xml";
  int count = 0;
  ASSERT_EQ(WriteArt73Xml(path, 1, 1, 2025, 12, 2025, count), Art73WriteResult::Written);
  EXPECT_EQ(count, 2);
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
      "<dec736 xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<isterm>0</isterm><year>2025</year>"
      "<part1><eik>121212121</eik><name>Фирма ООД</name><phone>02 123</phone>"
      "<mail>a@b.bg</mail><reprname>Мария Колева</reprname><reprident>7001011234</reprident>"
      "</part1><part2>"
      "<rowsenum><correctioncode>0</correctioncode><firstname>Иван &amp; &lt;Син&gt;</firstname>"
      "<secondname>Петров</secondname><thirdname>Георгиев</thirdname><identtype>0</identtype>"
      "<ident>8001011234</ident><ismainemployer>1</ismainemployer><incomedata><incomerows>"
      "<rowsenum><incomecode>101</incomecode><employereik>123456789</employereik>"
      "<employername>Фирма</employername><income>24000.00</income>"
      "<healthinsbg>3300.00</healthinsbg><advancetax>2071.00</advancetax></rowsenum>"
      "<rowsenum><incomecode>105</incomecode><employereik>123456789</employereik>"
      "<employername>Фирма</employername><income>300.00</income></rowsenum>"
      "</incomerows><taxbase251>20700.00</taxbase251><taxbase49><taxbase>20700.00</taxbase>"
      "<taxbase491>20700.00</taxbase491><tax>2070.00</tax><diff18>-1.00</diff18>"
      "<sum19refund>1.00</sum19refund></taxbase49><sumtaxdeducted>2070.00</sumtaxdeducted>"
      "</incomedata></rowsenum>"
      "<rowsenum><correctioncode>1</correctioncode><firstname>John</firstname><secondname />"
      "<thirdname>Smith</thirdname><identtype>1</identtype><ident>123456789</ident>"
      "<ismainemployer>0</ismainemployer><incomedata><incomerows>"
      "<rowsenum><incomecode>101</incomecode><employereik>123456789</employereik>"
      "<employername>Фирма</employername><income>1000.00</income>"
      "<advancetax>100.00</advancetax></rowsenum></incomerows>"
      "<sumtaxdeducted>100.00</sumtaxdeducted></incomedata></rowsenum>"
      "</part2></dec736>";
  // The file is in windows-1251, as its header declares, so it is converted before it is compared
  // with the UTF-8 literal. The persons appear in list order: the writer does not sort, or John
  // would come first.
  EXPECT_EQ(cp1251::ToUtf8(ReadFileText(path)), expected);
  EXPECT_EQ(RunProgramAndWait({"xmllint", "--noout", path.string()}), 0);
  std::string name;
  // Reads the name back through an independent parser, to show that the escaped characters return
  // as typed. The line break at the end comes from xmllint.
  ASSERT_EQ(RunProgramAndWait(
                {"xmllint", "--xpath", "string(//rowsenum[1]/firstname)", path.string()}, &name),
            0);
  EXPECT_EQ(name, "Иван & <Син>\n");
}

TEST_F(Art73Test, NothingIsWrittenForNobodyOrWhereNoFileCanBe) {
  Company(3, 2026);
  TempDir out;
  auto& persons = Art73Lists().persons;
  persons = {Own(1, 24000, 3300, 2070)};
  persons[0].send = 0;
  int count = -1;
  const std::filesystem::path path = out.path() / "SPR73_6.xml";
  EXPECT_EQ(WriteArt73Xml(path, 1, 1, 2025, 12, 2025, count), Art73WriteResult::NobodyMarked);
  EXPECT_FALSE(std::filesystem::exists(path));
  persons[0].send = 1;
  // The folder "missing" does not exist, so the file cannot be created. The check below also shows
  // that the writer did not create the folder.
  EXPECT_EQ(WriteArt73Xml(out.path() / "missing" / "SPR73_6.xml", 1, 1, 2025, 12, 2025, count),
            Art73WriteResult::Failed);
  EXPECT_TRUE(std::filesystem::is_empty(out.path())) << "no temporary file is left";
}

TEST_F(Art73Test, TwoRecordsOfOnePersonAndTheOrder) {
  Company(3, 2026);
  auto& persons = Art73Lists().persons;
  // Both records share a personal number, and the first in the list survives although its id is
  // higher. The incomes follow it: 10 of person 1 and 5 of person 2 under code 105 become one row
  // of 15 for person 2.
  Art73PersonRow first = Own(2, 5000, 0, 500);
  first.personalNumber.assign("7505051234");
  first.data.reducedCapacityReliefUsed = 5000;
  first.deleted = 1;
  Art73PersonRow second = Own(1, 6000, 0, 600);
  second.personalNumber.assign("7505051234");
  second.data.reducedCapacityReliefUsed = 5000;
  Art73PersonRow other = second;
  other.rowNumber = 1;
  other.mainEmployer = 0;
  persons = {first, second, other};
  Art73Lists().incomes = {{1, 105, 10}, {2, 105, 5}};
  MergeSamePersonRecords(2025);
  ASSERT_EQ(persons.size(), 2u);
  EXPECT_EQ(persons[0].staffId, 2u);
  EXPECT_EQ(persons[1].staffId, 2u) << "the other employer's row moved to the first record";
  EXPECT_EQ(persons[1].rowNumber, 1);
  EXPECT_NEAR(persons[0].taxableIncome, 11000, 1e-9);
  // The two reliefs of 5000 add up to 10000 and are held at 7920, the same yearly limit as in the
  // reduced capacity case for 2025.
  EXPECT_NEAR(persons[0].reducedCapacityRelief, 7920, 1e-9) << "capped";
  EXPECT_EQ(persons[0].deleted, 0) << "only one of them was deleted";
  EXPECT_EQ(Art73Lists().incomes, (std::vector<Art73IncomeRow>{{2, 105, 15}}));

  // Persons still employed first, then by name.
  Art73PersonRow a = Own(1, 1, 0, 0), b = Own(2, 1, 0, 0);
  EXPECT_TRUE(CompareArt73Rows(b, a)) << "John before Иван";
  b.deleted = 1;
  EXPECT_TRUE(CompareArt73Rows(a, b));
}

// Runs the whole path on the sample company: recalculate, gather, write. It checks well-formedness
// and the year but no amounts, so changes to the sample's pay do not break it. Without the fixture
// it has to free the lists itself.
TEST(Art73SampleTest, TheSampleCompanysStatementIsWellFormed) {
  SampleFolder sample{SampleAcrossTheEuro()};
  ASSERT_TRUE(sample.ok());
  sample.RecalcAll();
  const std::uint32_t employer = TableRecordIdAt(kTableEmployers, 0);
  GatherArt73Data(employer, 1, 2025, 12, 2025, true, true);
  ASSERT_FALSE(Art73Lists().persons.empty());
  const std::filesystem::path path = sample.path() / "SPR73_6.xml";
  int count = 0;
  ASSERT_EQ(WriteArt73Xml(path, employer, 1, 2025, 12, 2025, count), Art73WriteResult::Written);
  EXPECT_GT(count, 0);
  EXPECT_EQ(RunProgramAndWait({"xmllint", "--noout", path.string()}), 0);
  std::string year;
  ASSERT_EQ(RunProgramAndWait({"xmllint", "--xpath", "string(/dec736/year)", path.string()}, &year),
            0);
  EXPECT_EQ(year, "2025\n");
  FreeArt73Lists();
}

// The period spans the change of currency. The statement takes the year and currency of its last
// month, January 2026, so December has to be converted before the two months are added.
TEST_F(Art73Test, AStatementOfAEuroYearTakesEarlierMonthsInEuro) {
  std::uint32_t groups = 0;
  for (int g : {1, 2, 4}) groups |= GetSumGroupMask(g);
  ASSERT_TRUE(
      AddPaymentKindToCatalogue({.code = 10000, .kind = kKindAccrual, .sumGroups = groups}));
  ASSERT_TRUE(AddPaymentKindToCatalogue({.code = 14000, .kind = kKindDeduction}));
  // At 1.95583 leva to the euro, 1955.83 is exactly 1000, while 195.58 is 99.9985. The expected
  // 200 with its narrow tolerance therefore also proves that converted amounts are rounded to
  // cents.
  Archive("P", 12, 2025, {Stored(Payslip(1, {{10000, 1955.83}}, {{14000, 195.58}}))});
  Archive("S", 12, 2025, {TestRecord(1).Int(310, 1)});
  Company(1, 2026, {}, {Stored(Payslip(1, {{10000, 1000}}, {{14000, 100}}))});
  GatherArt73Data(1, 12, 2025, 1, 2026, true, false);
  ASSERT_FALSE(Art73Lists().persons.empty());
  const Art73PersonRow& own = Art73Lists().persons[0];
  EXPECT_EQ(own.staffId, 1u);
  EXPECT_NEAR(own.taxableIncome, 2000, 1e-9) << "December's leva in euro";
  EXPECT_NEAR(own.withheldTax, 200, 1e-9);
  EXPECT_EQ(Art73Lists().persons.size(), 1u) << "John has no income and no other employer";
}
