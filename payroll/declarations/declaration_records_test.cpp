/*
 * Checks the defaults, the rebuilding of closed months and the operations on linked record pairs.
 * The fixture tests write Staff, activity and archive files first and then read them back through
 * the functions under test, mostly reusing one record so that leftovers from an earlier call would
 * show. The pair tests need no tables: they work on records in memory and run through tables of
 * cases.
 */
#include "payroll/declarations/declaration_records.h"

#include <gtest/gtest.h>

#include "payroll/declarations/declaration_fixture.h"

namespace {

using DeclarationRecordsTest = DeclarationCompany;

// Takes a fixed number of bytes, zero bytes included, so that terminators can be compared too.
std::string Text(const Declaration1Record& r, std::size_t offset, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(&r.bytes[offset]), length);
}

}  // namespace

TEST_F(DeclarationRecordsTest, DefaultsFromTheStaffRecord) {
  // The code is one character longer than the record keeps, which puts the cut to four characters
  // to the test. Record 7 is the one that Staff field 390 names below.
  RecordFileBuilder().Add(TestRecord(7).Text(1, "84112")).WriteTo(dir / "NCEcAct.dat");
  ASSERT_TRUE(RegisterTable(kTableEconomicActivities, "./NCEcAct.dat"));
  RecordBuffer staff = TestRecord(kPlain).Int(480, 16).Int(260, 3).Int(390, 7).Image();
  // InitDeclarationFromStaffRecord takes the image directly, but DefaultDeclarationRecord looks
  // the employee up by id and so needs the record in the table.
  ASSERT_TRUE(TableWriteRecord(kTableStaff, staff));

  Declaration1Record r;
  InitDeclarationFromStaffRecord(r, staff);
  EXPECT_EQ(r.bytes[decl::kInsuredKind], 16);
  EXPECT_EQ(r.bytes[decl::kQualificationGroup], 3);
  // The explicit length makes the closing zero byte part of the expected string.
  EXPECT_EQ(Text(r, decl::kActivityCode, 5), std::string("8411\0", 5));
  // A zero byte, not the character 0: only DefaultDeclarationRecord writes the days code.
  EXPECT_EQ(r.bytes[decl::kDaysCode], 0);
  // The record still holds the values from above, so this also shows that an empty span clears it.
  InitDeclarationFromStaffRecord(r, {});
  EXPECT_EQ(r.bytes, Declaration1Record{}.bytes);

  DefaultDeclarationRecord(kPlain, r);
  EXPECT_EQ(r.bytes[decl::kInsuredKind], 16);
  EXPECT_EQ(Text(r, decl::kActivityCode, 4), "8411");
  EXPECT_EQ(Text(r, decl::kDaysCode, 6), std::string("00000\0", 6));

  // A stored month is read as stored; any other is the default.
  Declaration1Record stored = WorkedMonth(900);
  ASSERT_TRUE(WriteDeclarationMonth(kPlain, 4, 2024, stored));
  EXPECT_TRUE(GetDeclarationRecord(kPlain, 4, 2024, r));
  EXPECT_EQ(r.bytes, stored.bytes);
  // The employee has a stored record here, but without this month, which must give the defaults
  // just as a missing record does.
  EXPECT_FALSE(GetDeclarationRecord(kPlain, 5, 2024, r));
  EXPECT_EQ(r.bytes[decl::kInsuredKind], 16);
  EXPECT_FALSE(GetDeclarationRecord(kForeigner, 4, 2024, r));
  // Kind 1 instead of 16 shows that the defaults come from this employee's own Staff record.
  EXPECT_EQ(r.bytes[decl::kInsuredKind], 1);
}

TEST_F(DeclarationRecordsTest, AClosedMonthIsBuiltFromItsArchives) {
  // Starts with a filled record, so that the zeros expected next prove it was cleared.
  Declaration1Record r = WorkedMonth(1);
  BuildDeclarationRecord(kPlain, 5, 2021, r);  // no archive of the month
  EXPECT_EQ(r.bytes, Declaration1Record{}.bytes);

  ArchiveStaff(5, 2021);
  BuildDeclarationRecord(kPlain, 5, 2021, r);
  EXPECT_EQ(r.bytes[decl::kInsuredKind], 1);
  // 21 working days; without a payslip they are days without contributions.
  EXPECT_EQ(Text(r, decl::kDaysCode, 5), "02108");
  EXPECT_EQ(r.bytes[decl::kDaysWithoutContributions], 21);
  EXPECT_EQ(r.bytes[decl::kDaysWithContributions], 0);

  // The month built above is still in the record; id 0 must clear it before returning.
  BuildDeclarationRecord(0, 5, 2021, r);
  EXPECT_EQ(r.bytes, Declaration1Record{}.bytes);
  BuildDeclarationRecord(kPlain, 13, 2021, r);
  EXPECT_EQ(r.bytes, Declaration1Record{}.bytes);
}

TEST_F(DeclarationRecordsTest, TheLinkedRecordOfAClosedMonth) {
  EXPECT_EQ(GetArchivedLinkedStaffId(kSecondOfPair, 5, 2021), 0u);  // no archive
  ArchiveStaff(5, 2021);
  EXPECT_EQ(GetArchivedLinkedStaffId(kSecondOfPair, 5, 2021), kFirstOfPair);
  // The link is found from either side, because each archived record names the other.
  EXPECT_EQ(GetArchivedLinkedStaffId(kFirstOfPair, 5, 2021), kSecondOfPair);
  EXPECT_EQ(GetArchivedLinkedStaffId(kPlain, 5, 2021), 0u);

  // The linked record deleted in that month's archive: no link.
  RecordFileBuilder staff;
  // June gets its own archive, in which the linked record is present but marked deleted, a
  // different case from one that is missing.
  staff.Add(TestRecord(kSecondOfPair).Int(2, kFirstOfPair));
  staff.Add(TestRecord(kFirstOfPair).Deleted());
  staff.WriteTo(GetArchiveFilePath(kTableStaff, 6, 2021));
  EXPECT_EQ(GetArchivedLinkedStaffId(kSecondOfPair, 6, 2021), 0u);
}

TEST(DeclarationPair, SameInsuranceData) {
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
    bool same;
  };
  // Each case changes one byte of a copy. Offset 0 stands for no change, so that byte cannot
  // itself be a case. In the days code only the fifth character counts: a change at offset 4
  // separates the records, one at offset 1 does not.
  for (const Case& c :
       {Case{"the same record", 0, 0, true}, Case{"another kind", decl::kInsuredKind, 3, false},
        Case{"another activity", decl::kActivityCode + 3, '2', false},
        Case{"another group", decl::kQualificationGroup, 2, false},
        Case{"another working-time code", decl::kWorkingTimeCode, 1, false},
        Case{"other daily hours", decl::kDaysCode + 4, '4', false},
        Case{"other insured days", decl::kDaysCode + 1, '1', true},
        Case{"other amounts", decl::kGrossPay, 7, true}}) {
    Declaration1Record a = WorkedMonth(1000);
    Declaration1Record b = a;
    if (c.offset != 0) b.bytes[c.offset] = c.value;
    EXPECT_EQ(SameInsuranceData(a, b), c.same) << c.what;
  }
}

TEST(DeclarationPair, LinkedAmountsAreAdded) {
  Declaration1Record a = WorkedMonth(1000);
  const Declaration1Record b = WorkedMonth(500);
  // The benefit base is not among the summed amounts, so this 10 must still be there afterwards.
  SetDeclarationAmount(a, decl::kBenefitBase, 10);
  AddLinkedDeclarationAmounts(a, b);
  EXPECT_FLOAT_EQ(DeclarationAmount(a, decl::kInsurableIncome), 1500);
  EXPECT_FLOAT_EQ(DeclarationAmount(a, decl::kGrossPay), 1700);
  EXPECT_FLOAT_EQ(DeclarationAmount(a, decl::kTaxableIncome), 1500);
  EXPECT_FLOAT_EQ(DeclarationAmount(a, decl::kNetPay), 1200);
  EXPECT_FLOAT_EQ(DeclarationAmount(a, decl::kMonthlyTax), 150);
  // Rates and what the pair does not share stay the first record's.
  EXPECT_FLOAT_EQ(DeclarationAmount(a, decl::kStateInsuranceRateEmployer), 8.22f);
  EXPECT_FLOAT_EQ(DeclarationAmount(a, decl::kBenefitBase), 10);
}

TEST(DeclarationPair, JointCap) {
  // Listed from the last income to be lowered to the first, the reverse of the order in which the
  // cap takes them.
  struct Incomes {
    double insurable, health, unpaid;
  };
  struct Case {
    const char* what;
    Incomes lower, higher;
    double maximum;
    Incomes lowerAfter, higherAfter;
  };
  // The cases reach one step further down the order each time. For the lower health income, 1000,
  // 300, 900 and 100 make 2300: the higher record's 100 goes first, and the remaining excess of
  // 200 leaves 100 of the 300. In the last case 2500 alone is over 2000, so everything else
  // becomes zero.
  const Case cases[] = {
      {"within the maximum", {1000, 100, 50}, {800, 0, 0}, 2000, {1000, 100, 50}, {800, 0, 0}},
      {"no maximum", {3000, 0, 0}, {3000, 0, 0}, 0, {3000, 0, 0}, {3000, 0, 0}},
      {"the higher record's unpaid-leave income first",
       {1000, 0, 0},
       {900, 0, 200},
       2000,
       {1000, 0, 0},
       {900, 0, 100}},
      {"then the lower one's, then the higher health income",
       {1000, 100, 50},
       {800, 200, 100},
       2000,
       {1000, 100, 0},
       {800, 100, 0}},
      {"the lower health income", {1000, 300, 0}, {900, 100, 0}, 2000, {1000, 100, 0}, {900, 0, 0}},
      {"the higher insurable income", {1500, 0, 0}, {800, 0, 0}, 2000, {1500, 0, 0}, {500, 0, 0}},
      {"all to the lower record", {2500, 10, 0}, {800, 0, 0}, 2000, {2000, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto make = [](Incomes i) {
      Declaration1Record r;
      SetDeclarationAmount(r, decl::kInsurableIncome, i.insurable);
      SetDeclarationAmount(r, decl::kHealthIncome, i.health);
      SetDeclarationAmount(r, decl::kUnpaidLeaveHealthIncome, i.unpaid);
      return r;
    };
    Declaration1Record lower = make(c.lower), higher = make(c.higher);
    CapJointDeclarationIncome(lower, higher, c.maximum);
    // Both records are checked in full, since a cap that lowers the wrong one could still give the
    // right sum.
    for (auto [r, expected] : {std::pair{&lower, c.lowerAfter}, {&higher, c.higherAfter}}) {
      EXPECT_FLOAT_EQ(DeclarationAmount(*r, decl::kInsurableIncome), expected.insurable) << c.what;
      EXPECT_FLOAT_EQ(DeclarationAmount(*r, decl::kHealthIncome), expected.health) << c.what;
      EXPECT_FLOAT_EQ(DeclarationAmount(*r, decl::kUnpaidLeaveHealthIncome), expected.unpaid)
          << c.what;
    }
  }
}
