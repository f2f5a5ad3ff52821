/*
 * Pins down what FormatDeclarationLine writes or refuses for one employee-month, and what
 * ApplyInsuredKindRules clears. In the line tests a record comes from WorkedMonth, may be altered
 * by a case's lambda, and is formatted for an employee whose Staff record sits in the current
 * tables; the result is then split and compared by field place. Those places shift with the year's
 * layout, so a place has meaning only together with the case's year. A change to a record lasts
 * for one case, while a change made through SetStaffText stays in the table for the cases after
 * it. The kind rules need only a record and are tested without the fixture.
 */
#include "payroll/declarations/declaration_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "payroll/declarations/declaration_fixture.h"
#include "shared/records/staff_fields.h"

namespace {

class DeclarationLineTest : public DeclarationCompany {
 protected:
  // Changes a field of an employee's current Staff record.
  static void SetStaffText(std::uint32_t id, FieldTag tag, std::string_view text) {
    // The whole record is read, one field replaced and the record written back, so the other
    // fields survive. FormatDeclarationLine is given only the employee's id, so its Staff data can
    // be varied only through the table. A failed ASSERT here leaves this helper, not the test that
    // called it.
    RecordBuffer staff{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, id, staff));
    SetFieldText(staff, tag, text, staff.size());
    ASSERT_TRUE(TableWriteRecord(kTableStaff, staff));
  }
};

// The id comes first here but after the year in FormatDeclarationLine; all three are integers, so
// a swap would still compile. The length is checked with EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::string Line(std::uint32_t id, int month, int year, const Declaration1Record& r,
                 DeclarationRefusal* refusal = nullptr) {
  std::string line;
  const std::size_t length = FormatDeclarationLine(line, month, year, id, r, refusal);
  EXPECT_EQ(length, line.size());
  return line;
}

}  // namespace

// Compares a whole line byte for byte, so it also serves as the key to the 2021 places used below:
// 19 is "2108", 34 the insurable income 1500.00, 46 the gross pay 1600.00 and 52 the correction
// code 0.
TEST_F(DeclarationLineTest, The2021LineIsTheAgencysPublishedFormat) {
  const std::string line = Line(kPlain, 5, 2021, WorkedMonth(1500));
  EXPECT_EQ(line, "5,2021,\"123456789\",\"8001011234\",0,\"" + std::string("ГЕОРГИЕВ"_cp) +
                      "\",\"" + std::string("ИП"_cp) +
                      "\",1,0,0,0,0,0,0,0,0,0,0,\"2108\",21,0,0,0,0,0,168,0,5,\"8411\",2,\"0000\","
                      "0.00,0.00,1500.00,8.22,6.58,4.80,3.20,0.40,0.00,0.00,2.80,2.20,0.00,0.00,"
                      "1600.00,0.10,1500.00,150.00,1200.00,0,0,\"518302749\"\r\n");
  EXPECT_EQ(SplitFields(line).size(), 53u);
}

TEST_F(DeclarationLineTest, FieldsOfEachLayout) {
  struct Case {
    int year;
    std::size_t fields;
  };
  // The pairs 2016/2017, 2018/2019 and 2020/2021 stand on either side of a layout change, so a
  // boundary moved by one year shows up as a wrong count, for example 54 instead of 53 in 2021.
  for (const Case& c : {Case{2006, 95}, Case{2008, 97}, Case{2012, 97}, Case{2015, 57},
                        Case{2016, 57}, Case{2017, 55}, Case{2018, 55}, Case{2019, 54},
                        Case{2020, 54}, Case{2021, 53}, Case{2025, 53}}) {
    const std::string line = Line(kPlain, 5, c.year, WorkedMonth(1500));
    EXPECT_EQ(SplitFields(line).size(), c.fields) << c.year;
    // Whatever the layout, the correction code is the last field but one: place 52 of 53 in 2021,
    // 56 of 57 in 2016, 96 of 97 in 2012.
    EXPECT_TRUE(line.ends_with(",0,\"518302749\"\r\n")) << c.year;
  }
}

TEST_F(DeclarationLineTest, LineCases) {
  struct Case {
    const char* what;
    std::uint32_t staff;
    int year;
    std::function<void(Declaration1Record&)> change;
    // Fields by their place in the line, counted from 1.
    std::vector<std::pair<std::size_t, std::string>> expected;
  };
  // These three helpers return a lambda that runs later, in the loop below, so the arguments must
  // be captured by value; a reference would outlive the call it came from.
  const auto set = [](std::size_t offset, double value) {
    return [=](Declaration1Record& r) { SetDeclarationAmount(r, offset, value); };
  };
  // The code is a Windows-1251 byte: 0xC7 is the capital letter and 0xE7, 0x20 higher, its
  // lower-case form; both must give 8.
  const auto code = [](std::uint8_t c) {
    return [=](Declaration1Record& r) { r.SetCorrectionCode(c); };
  };
  const auto kind = [](int k) {
    return [=](Declaration1Record& r) { r.bytes[decl::kInsuredKind] = std::uint8_t(k); };
  };
  // When adding a case, count the places in the layout of its year. Net pay, for one, is at 93 in
  // 2012, 54 in 2016 and 52 in 2018. The insured kind is checked at both 12 and 47 in the older
  // layouts but at 8 from 2015, and kind 250 stays 250 in 2006 while the later years write 12.
  const std::vector<Case> cases = {
      {"a reversal of -5.00 is an empty field", kPlain, 2021, set(decl::kGrossPay, -5), {{46, ""}}},
      {"a negative tax likewise", kPlain, 2012, set(decl::kMonthlyTax, -1), {{95, ""}}},
      {"deletion З gives 8", kPlain, 2021, code(0xC7), {{52, "8"}}},
      {"a lower-case з too", kPlain, 2021, code(0xE7), {{52, "8"}}},
      {"correction К gives 1", kPlain, 2016, code(0xCA), {{56, "1"}}},
      {"no code gives 0", kPlain, 2012, code(0), {{96, "0"}}},
      {"kind 250 is written 12, net pay the insurable income before 2017",
       kPlain,
       2016,
       kind(250),
       {{8, "12"}, {54, "1500.00"}, {19, "\"02100\""}, {25, "0"}}},
      {"kind 250 from 2017: net pay 0.00", kPlain, 2018, kind(250), {{8, "12"}, {52, "0.00"}}},
      {"kind 250 in the 2007 layout",
       kPlain,
       2012,
       kind(250),
       {{12, "12"}, {47, "12"}, {93, "1500.00"}}},
      {"kind 27 keeps its periods; employer code and health fields become 0",
       kPlain,
       2021,
       [](Declaration1Record& r) {
         r.bytes[decl::kInsuredKind] = 27;
         r.bytes[decl::kPeriodStart] = 10;
         // A health income of 100 is put in so that the 0.00 expected at place 32 proves it was
         // dropped, while the insurable income at place 34 keeps its 1500.00.
         SetDeclarationAmount(r, decl::kHealthIncome, 100);
       },
       {{8, "27"},
        {9, "10"},
        {26, "0"},
        {30, "0"},
        {32, "0.00"},
        {37, "0.00"},
        {38, "0.00"},
        {34, "1500.00"}}},
      {"kind 16 writes its working-time code as four digits from 2021",
       kPlain,
       2021,
       [](Declaration1Record& r) {
         r.bytes[decl::kInsuredKind] = 16;
         r.bytes[decl::kWorkingTimeCode] = 1;
       },
       {{31, "\"0001\""}}},
      {"and as a number before",
       kPlain,
       2020,
       [](Declaration1Record& r) {
         // The same code 1 sits at place 32 here and at 31 in 2021, because the 2020 line has a
         // separate termination digit ahead of it, at place 19.
         r.bytes[decl::kInsuredKind] = 16;
         r.bytes[decl::kWorkingTimeCode] = 1;
       },
       {{32, "1"}}},
      {"the termination digit 2017-2020",
       kPlain,
       2018,
       [](Declaration1Record& r) { r.bytes[decl::kDaysCode] = '2'; },
       {{19, "2"}, {20, "\"2108\""}}},
      {"a name with a comma and a quote; a foreigner's number of 9 characters",
       kForeigner,
       2021,
       nullptr,
       {{4, "\"123456789\""}, {5, "2"}, {6, "\"O'BRIEN  JR.\""}, {7, "\"J\""}}},
      {"the same in the 2007 layout",
       kForeigner,
       2012,
       nullptr,
       {{4, "\"123456789\""}, {5, "2"}, {6, "\"O'BRIEN  JR.\""}, {77, "\"0\""}}},
      {"rates with three decimals before 2009",
       kPlain,
       2008,
       nullptr,
       {{37, "8.220"}, {36, "1500.00"}}},
      {"the address from 2011 is empty",
       kPlain,
       2012,
       nullptr,
       {{8, "0"}, {9, "\"\""}, {11, "\"\""}}},
      {"no employer-paid sick days and no tax before 2007",
       kPlain,
       2006,
       kind(250),
       {{12, "250"}, {47, "250"}, {94, "0"}}},
  };
  for (const Case& c : cases) {
    Declaration1Record r = WorkedMonth(1500);
    // A case without a change holds an empty std::function, and calling that would throw.
    if (c.change) c.change(r);
    DeclarationRefusal refusal = DeclarationRefusal::kNothingToReport;
    const std::vector<std::string> fields = SplitFields(Line(c.staff, 5, c.year, r, &refusal));
    ASSERT_FALSE(fields.empty()) << c.what;
    for (const auto& [place, text] : c.expected) {
      // Stops before an index past the end: places count from 1, so place 46 reads fields[45].
      ASSERT_LE(place, fields.size()) << c.what;
      EXPECT_EQ(fields[place - 1], text) << c.what << ", field " << place;
    }
  }
}

TEST_F(DeclarationLineTest, RefusedRecords) {
  struct Case {
    const char* what;
    int year;
    std::function<void(Declaration1Record&)> change;
    std::optional<DeclarationRefusal> refusal;  // none: a line
  };
  // Leaves a record with nothing to report although its rates and other amounts remain. The two
  // cases that add a single item back, a rate of 4.8 or 3 days, show that either one is enough for
  // a line.
  const auto noIncome = [](Declaration1Record& r) {
    for (std::size_t offset : {decl::kHealthIncome, decl::kChildCareIncome, decl::kSocialExpenses,
                               decl::kInsurableIncome})
      SetDeclarationAmount(r, offset, 0);
    r.bytes[decl::kDaysWithContributions] = 0;
  };
  const std::vector<Case> cases = {
      {"no insured kind", 2021, [](Declaration1Record& r) { r.bytes[decl::kInsuredKind] = 0; },
       DeclarationRefusal::kNoInsuredKind},
      {"nothing to report in 2016", 2016, noIncome, DeclarationRefusal::kNothingToReport},
      {"an unpaid-leave health rate gives a line", 2016,
       [&](Declaration1Record& r) {
         noIncome(r);
         SetDeclarationAmount(r, decl::kUnpaidLeaveHealthRate, 4.8);
       },
       std::nullopt},
      {"days without contributions give a line", 2016,
       [&](Declaration1Record& r) {
         noIncome(r);
         r.bytes[decl::kDaysWithoutContributions] = 3;
       },
       std::nullopt},
      {"without income the days worked move to days without contributions", 2016,
       [](Declaration1Record& r) { SetDeclarationAmount(r, decl::kInsurableIncome, 0); },
       std::nullopt},
      {"nothing to report in 2012", 2012, noIncome, DeclarationRefusal::kNothingToReport},
      {"an invalid month", 1999, nullptr, DeclarationRefusal::kNothingToReport},
  };
  for (const Case& c : cases) {
    Declaration1Record r = WorkedMonth(1500);
    if (c.change) c.change(r);
    DeclarationRefusal refusal = DeclarationRefusal::kNothingToReport;
    std::string line;
    // The year 1999 only marks the invalid-month case and turns the month into 13; the other cases
    // use May.
    const std::size_t length =
        FormatDeclarationLine(line, c.year == 1999 ? 13 : 5, c.year, kPlain, r, &refusal);
    if (c.refusal) {
      EXPECT_EQ(length, 0u) << c.what;
      EXPECT_TRUE(line.empty()) << c.what;
      EXPECT_EQ(refusal, *c.refusal) << c.what;
    } else {
      EXPECT_GT(length, 0u) << c.what;
    }
  }
}

TEST_F(DeclarationLineTest, PersonalNumbers) {
  struct Case {
    const char* what;
    std::string foreigner;  // Staff field 140
    std::string number;     // Staff field 150
    int year;
    std::optional<std::string> written;  // none: refused for the number
  };
  // The 9-character number is refused for a Bulgarian in 2012 and 2021, yet the foreigner in
  // LineCases gets a line with one in those same years. Before 2007 being a foreigner does not
  // help.
  const std::vector<Case> cases = {
      {"a Bulgarian number of 9 characters", "", "800101123", 2021, std::nullopt},
      {"the same in the 2007 layout", "", "800101123", 2012, std::nullopt},
      {"no number", "", "", 2021, std::nullopt},
      {"a foreigner without a number", "Да"_cp, "", 2021, std::nullopt},
      {"a foreigner's number before 2007 must have 10 characters", "Да"_cp, "123456789", 2006,
       std::nullopt},
      {"a foreigner's number is free text that cannot break the line", "да"_cp, "AB\"12,3\r\n",
       2021, "\"AB'12 3  \""},
      {"a Bulgarian number", "", "8001011234", 2021, "\"8001011234\""},
  };
  for (const Case& c : cases) {
    // Both fields are set on each pass, even to empty text, since the previous case's values are
    // still in the table.
    SetStaffText(kPlain, kStaffFieldForeigner, c.foreigner);
    SetStaffText(kPlain, kStaffFieldPersonalNumber, c.number);
    DeclarationRefusal refusal = DeclarationRefusal::kNothingToReport;
    const std::string line = Line(kPlain, 5, c.year, WorkedMonth(1500), &refusal);
    if (!c.written) {
      EXPECT_TRUE(line.empty()) << c.what;
      EXPECT_EQ(refusal, DeclarationRefusal::kNoPersonalNumber) << c.what;
      continue;
    }
    const std::vector<std::string> fields = SplitFields(line);
    // The count of 53 holds because the cases that expect a line are all for 2021; one for another
    // year needs its own count. It also shows that the comma inside the free-text number did not
    // make an extra field.
    ASSERT_EQ(fields.size(), 53u) << c.what;
    EXPECT_EQ(fields[3], *c.written) << c.what;
    EXPECT_EQ(fields[4], c.foreigner.empty() ? "0" : "2") << c.what;
  }
}

TEST_F(DeclarationLineTest, LineBreaksInTextFieldsBecomeBlanks) {
  SetStaffText(kPlain, kStaffFieldLastName, "Ги\r\nб"_cp);
  const std::string line = Line(kPlain, 5, 2021, WorkedMonth(1500));
  EXPECT_EQ(SplitFields(line)[5], "\"" + std::string("ГИ  Б"_cp) + "\"");
  // The first LF found must be the final character, so none is left inside the name.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(DeclarationKindRules, ClearWhatTheKindDoesNotCarry) {
  struct Case {
    int kind;
    bool keepsActivity, keepsHours, keepsTax, keepsNetPay, keepsIncome;
  };
  // Kinds 12 and 250 differ only in net pay. ApplyInsuredKindRules takes no year and keeps it for
  // 250, so the 0.00 that LineCases expects from 2017 has to come from the formatting.
  for (const Case& c :
       {Case{1, true, true, true, true, true}, Case{12, false, false, false, false, true},
        Case{250, false, false, false, true, true}, Case{21, false, true, true, false, false},
        Case{85, false, false, false, false, false}, Case{90, false, false, true, false, false}}) {
    Declaration1Record r;
    r.bytes[decl::kInsuredKind] = std::uint8_t(c.kind);
    r.bytes[decl::kQualificationGroup] = 5;
    // The sizes include the closing zero byte: four characters and five here, five characters and
    // six for the days code.
    std::memcpy(&r.bytes[decl::kActivityCode], "8411", 5);
    std::memcpy(&r.bytes[decl::kDaysCode], "02108", 6);
    WriteU16(&r.bytes[decl::kWorkedHours], 168);
    // Each amount starts as a non-zero 100, so a zero after the call can only mean that the rules
    // cleared it.
    for (std::size_t offset : {decl::kInsurableIncome, decl::kTaxableIncome, decl::kMonthlyTax,
                               decl::kNetPay, decl::kVoluntaryPension})
      SetDeclarationAmount(r, offset, 100);
    ApplyInsuredKindRules(r);
    // The activity code is text, so a zero first byte means it is empty.
    EXPECT_EQ(r.bytes[decl::kActivityCode] != 0, c.keepsActivity) << c.kind;
    EXPECT_EQ(ReadU16(&r.bytes[decl::kWorkedHours]) != 0, c.keepsHours) << c.kind;
    EXPECT_EQ(DeclarationAmount(r, decl::kMonthlyTax) != 0, c.keepsTax) << c.kind;
    EXPECT_EQ(DeclarationAmount(r, decl::kVoluntaryPension) != 0, c.keepsTax) << c.kind;
    EXPECT_EQ(DeclarationAmount(r, decl::kNetPay) != 0, c.keepsNetPay) << c.kind;
    EXPECT_EQ(DeclarationAmount(r, decl::kInsurableIncome) != 0, c.keepsIncome) << c.kind;
  }
}
