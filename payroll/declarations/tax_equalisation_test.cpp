/*
 * Checks the tax equalisation from the byte form of its entries to field 14702 in the payroll
 * data. The plain tests call the layout, rounding and summing functions directly. The fixture
 * tests write staff, payslip and payroll tables for a few months, then build the list, compute it,
 * or fill the state by hand, and compare the screen cells and stored fields with worked amounts.
 * The equalisation is one object shared by the whole program, so the fixture resets it around each
 * test. BuildTaxEqualisation has to run before ComputeTaxEqualisation, which fills the entries
 * already listed.
 */
#include "payroll/declarations/tax_equalisation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payments_fixture.h"
#include "payroll/engine/payslip_fixture.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/registry_scope.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"

namespace {

// The group masks are joined with OR, so one accrual kind can feed several sums at once; 10000
// goes into groups 1, 2 and 4.
PaymentKind Accrual(std::uint32_t code, std::initializer_list<int> groups) {
  std::uint32_t mask = 0;
  for (int g : groups) mask |= GetSumGroupMask(g);
  return {.code = code, .kind = kKindAccrual, .sumGroups = mask};
}

PaymentKind Deduction(std::uint32_t code) {
  return {.code = code, .kind = kKindDeduction};
}

class TaxEqualisationTest : public PayrollMonthsTest {
 protected:
  void SetUp() override {
    PayrollMonthsTest::SetUp();
    for (const PaymentKind& k :
         {Accrual(10000, {1, 2, 4}), Accrual(10300, {1, 2}), Deduction(14000), Deduction(14100),
          Deduction(14115), Deduction(14300), Deduction(14305), Deduction(14403)})
      EXPECT_TRUE(AddPaymentKindToCatalogue(k));
    FreeTaxEqualisation();
    // FreeTaxEqualisation keeps the include flag, so without this line a test would start with the
    // choice of the one before.
    TaxEqualisation().include = false;
    // A one-row annual table is put straight into the state, so the tests need no tax table file
    // to load.
    TaxEqualisation().annualTable = {{0, 0, 0, 10}};
  }
  void TearDown() override { FreeTaxEqualisation(); }

  static std::string Stored14702(std::uint32_t id) {
    return TableGetFieldText(kTablePayrollData, id, kSalDataFieldTaxEqualisation);
  }
  // Asks whether the field exists, not what it reads as: a stored "0.00" and a removed field are
  // different results. A missing payroll record also gives false.
  static bool Has14702(std::uint32_t id) {
    RecordBuffer record{};
    std::array<std::uint8_t, 16> out{};
    return TableReadRecord(kTablePayrollData, id, record) &&
           GetField(record, kSalDataFieldTaxEqualisation, out, out.size()) > 0;
  }
  // An entry with just the two amounts that make the difference, the annual tax less the tax
  // withheld; Entry(1, 50, 20) leaves 30 to collect.
  static TaxEqualisationEntry Entry(std::uint32_t id, double tax, double withheld) {
    TaxEqualisationEntry e;
    e.employeeId = id;
    e.annualTax = tax;
    e.data.withheldTax = withheld;
    return e;
  }
};

std::vector<std::uint32_t> ListedIds() {
  std::vector<std::uint32_t> ids;
  for (const TaxEqualisationEntry& e : TaxEqualisation().entries) ids.push_back(e.employeeId);
  return ids;
}

}  // namespace

// Pins the byte offsets, since a shifted field would misread entries already stored. The annual
// figures start at 22 and take 169 bytes, so the reliefs start at 191, and their 120 bytes end at
// 311.
TEST(TaxEqualisationEntryTest, StoredLayoutOf311Bytes) {
  TaxEqualisationEntry e;
  e.employeeId = 0x01020304;
  e.leftCompany = 1;
  e.excluded = 1;
  e.annualTaxBase = 1.5;
  e.annualTax = 2.5;
  e.data.taxableIncome = 3.5;
  e.data.reducedCapacity = 1;
  e.data.reducedCapacityReliefUsed = 4.5;
  e.data.cappedVoluntaryB = 5.5;
  e.reliefs.otherTaxableIncome = 6.5;
  e.reliefs.pensionContributions = 7.5;
  std::array<std::uint8_t, kTaxEqualisationEntrySize> bytes{};
  StoreTaxEqualisationEntry(e, bytes);
  // Copied with memcpy because the doubles lie at unaligned offsets such as 6 and 22.
  const auto f64 = [&](std::size_t at) {
    double v;
    std::memcpy(&v, &bytes[at], 8);
    return v;
  };
  EXPECT_EQ(ReadU32(&bytes[0]), 0x01020304u);
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[5], 1);
  EXPECT_EQ(f64(6), 1.5);
  EXPECT_EQ(f64(14), 2.5);
  EXPECT_EQ(f64(22), 3.5);
  // The flag takes a single byte at 136 of the annual figures, so the double after it starts at
  // 137.
  EXPECT_EQ(bytes[22 + 136], 1);
  EXPECT_EQ(f64(22 + 137), 4.5);
  EXPECT_EQ(f64(22 + 161), 5.5);
  EXPECT_EQ(f64(191), 6.5);
  // The pension contributions are the fifteenth relief, hence fourteen doubles past 191.
  EXPECT_EQ(f64(191 + 14 * 8), 7.5);
  EXPECT_EQ(ParseTaxEqualisationEntry(bytes).data, e.data);
  EXPECT_EQ(ParseTaxEqualisationEntry(bytes).reliefs, e.reliefs);
  EXPECT_EQ(ParseTaxEqualisationEntry(bytes).annualTax, 2.5);
}

TEST(TaxEqualisationEntryTest, WholeAmounts) {
  const struct {
    double amount;
    const char* text;
  } cases[] = {
      {12.99, "12.00"}, {12.5, "12.00"}, {-12.99, "-12.00"},   {0.6, ""}, {-0.99, ""}, {0.005, ""},
      {1, "1.00"},      {-1, "-1.00"},   {1234.56, "1234.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatWholeAmount(c.amount), c.text) << c.amount;
}

TEST(TaxEqualisationEntryTest, ADifferenceAddsIntoTheAnnualFigures) {
  CorrectionTotals d;
  d.wageFund = 10000;
  d.socialFund = 100;
  d.payForResults = 20000;
  d.thirteenthSalary = 1;
  d.pension = 500;
  d.illnessMaternity = 100;
  d.unemployment = 10;
  d.supplementaryPension = 1;
  d.healthUnpaidLeave = 300;
  d.socialHealth = 3;
  d.health = 200;
  d.socialState = 20;
  d.socialSupplementary = 2;
  d.incomeTax = 1234;
  d.insuredSick = 99999;  // not taxable here
  AnnualTaxData data;
  data.taxableIncome = 0.1;
  AddMonthToAnnualTax(data, d);
  // 10000 + 100 + 20000 + 1 stotinki make 301.01, added to the 0.10 already there. The insured
  // sick amount would have raised this by 999.99.
  EXPECT_DOUBLE_EQ(data.taxableIncome, 301.11);
  // 500 + 100 + 10 + 1 = 611 stotinki; the next two sums are 300 + 3 and 200 + 20 + 2.
  EXPECT_DOUBLE_EQ(data.contributions1, 6.11);
  EXPECT_DOUBLE_EQ(data.contributions2, 3.03);
  EXPECT_DOUBLE_EQ(data.contributions3, 2.22);
  EXPECT_DOUBLE_EQ(data.withheldTax, 12.34);
}

TEST_F(TaxEqualisationTest, TheListHoldsLeaversAndOnePersonOfTwoContracts) {
  // 3 and 4 are two contracts of one person; 6 left in May (deleted in the
  // current table); 7 is only in the archive of April; 2 works for another
  // employer; 8 is marked deleted in the archive too.
  const auto staff = [](std::uint32_t id, std::uint32_t employer) {
    // Field 310 holds the employer; field 2, set below for 3 and 4, holds the number of the
    // person's other contract.
    return TestRecord(id).Int(310, std::int32_t(employer));
  };
  Archive("S", 4, 2025,
          {staff(1, 1), staff(6, 1), staff(7, 1), staff(8, 1).Deleted(), staff(9, 2)});
  Archive("S", 5, 2025, {staff(1, 1), staff(6, 1)});
  Live(6, 2025,
       {staff(1, 1), staff(2, 2), staff(3, 1).Int(2, 4), staff(4, 1).Int(2, 3),
        staff(6, 1).Deleted()},
       {});
  // The current table gives 1 and 3, the archive of May adds 6 and that of April adds 7. Contract
  // 4 is skipped because 3, linked to it, is already listed. April to June makes three months.
  BuildTaxEqualisation(4, 2025, 9, 2025, 1, true);
  EXPECT_EQ(ListedIds(), (std::vector<std::uint32_t>{1, 3, 6, 7}));
  EXPECT_EQ(TaxEqualisation().months, 3) << "the end moved back to June";
  std::vector<int> left;
  for (const TaxEqualisationEntry& e : TaxEqualisation().entries) left.push_back(e.leftCompany);
  // The mark goes to 6, which the current table still holds as deleted; 7 is missing from that
  // table and stays unmarked.
  EXPECT_EQ(left, (std::vector<int>{0, 0, 1, 0}));

  // Employer 0 lets in 2 from the current table and 9 from April; 8 stays out because its archived
  // record is deleted too.
  BuildTaxEqualisation(4, 2025, 6, 2025, 0, true);
  EXPECT_EQ(ListedIds(), (std::vector<std::uint32_t>{1, 2, 3, 6, 7, 9}));

  // Index 3 is employee 6, the leaver. The row function takes its entry by reference and may
  // change the tax withheld, so it gets a copy.
  TaxEqualisationEntry leaver = TaxEqualisation().entries[3];
  leaver.annualTax = 0;
  EXPECT_EQ(TaxEqualisationRow(leaver, 4, "А Б В"_cp, true)[1], std::string("А Б В (нап.)"_cp));
  // An unknown name stays empty; the leaver's suffix is not shown on its own.
  EXPECT_EQ(TaxEqualisationRow(leaver, 4, "", true)[1], "");
}

// Bit 8 of field 101 lets the relief count for the current year and bit 2 for the previous one, so
// a bit set for the other year gives 0. A matching bit counts the relief once for each of the
// three months: 3 x 500 = 1500, and twice that for the disabled child.
TEST_F(TaxEqualisationTest, ChildReliefsCountForTheirYearAndEveryMonth) {
  const struct {
    std::uint8_t flags;
    bool sameYear;
    double children;
  } cases[] = {
      {8, true, 3 * 500.0}, {2, true, 0}, {2, false, 3 * 500.0}, {8, false, 0}, {0, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StrPrintf("flags %d, same year %d", c.flags, c.sameYear));
    // Each case writes its own tables, so those opened by the case before are closed first.
    CloseAllTables();
    Live(6, 2025, {TestRecord(1)}, {},
         {TestRecord(1).Int(101, c.flags, 1).Text(14719, "1").Text(14723, "1")});
    BuildTaxEqualisation(4, 2025, 6, 2025, 0, c.sameYear);
    ASSERT_EQ(TaxEqualisation().entries.size(), 1u);
    EXPECT_DOUBLE_EQ(TaxEqualisation().entries[0].reliefs.childRelief, c.children);
    EXPECT_DOUBLE_EQ(TaxEqualisation().entries[0].reliefs.disabledChildrenRelief, c.children * 2);
  }
}

TEST_F(TaxEqualisationTest, APeriodOfAReducedCapacityEmployee) {
  const auto month = [](double salary, double tax, double refunded) {
    return Stored(Payslip(5, {{10000, salary}}, {{14000, tax}, {14100, 100}, {14403, refunded}}));
  };
  // Field 330 marks the reduced capacity. It is set in each archived month because the relief is
  // counted by month.
  for (int m : {4, 5, 6}) Archive("S", m, 2025, {TestRecord(5).Text(330, "Да"_cp)});
  Archive("P", 4, 2025, {month(1000, 90, 0)});
  Archive("P", 5, 2025, {month(1000, 90, 7)});
  Archive("P", 6, 2025, {month(1000, 90, 0)});
  // The next month's corrections of the period: 50 more income, 5 more tax.
  Live(7, 2025, {TestRecord(5).Text(330, "Да"_cp)},
       {Stored(Payslip(5, {{10000, 1000}, {10300, 50}}, {{14300, 5}}))});
  // The period ends in June while the current month is July, so the corrections in July's payslip
  // belong to the period's next month and are taken out.
  BuildTaxEqualisation(4, 2025, 6, 2025, 0, true);
  ComputeTaxEqualisation(4, 2025, 6, 2025, false);
  ASSERT_EQ(TaxEqualisation().entries.size(), 1u);
  TaxEqualisationEntry& e = TaxEqualisation().entries[0];
  EXPECT_DOUBLE_EQ(e.data.taxableIncome, 3000 - 50);
  EXPECT_DOUBLE_EQ(e.data.contributions1, 300);
  // Three months of 90 make 270; July's correction takes off 5 and the child tax refunded in May
  // adds 7.
  EXPECT_DOUBLE_EQ(e.data.withheldTax, 270 - 5 + 7);
  const auto row = TaxEqualisationRow(e, 1, "", true);
  EXPECT_EQ(row[2], "2950.00");
  EXPECT_EQ(row[3], "300.00");
  // The taxable income less the contributions, 2950 - 300, before the relief for reduced capacity
  // in column 7.
  EXPECT_EQ(row[4], "2650.00");
  EXPECT_EQ(row[7], "1980.00") << "3 x 660.00";
  EXPECT_EQ(row[6], StrPrintf("%.2f", e.annualTaxBase));
  EXPECT_EQ(row[9], "272.00");
}

// Covers the cent rule, the cutting to whole units and the choice of currency. 112.99 - 100 is
// 12.99, which moves the tax withheld by a cent and gives 13.00, while 12.50 is cut to 12.00. A
// leva period settled in a euro month is converted when stored: 13 / 1.95583 = 6.65. A euro period
// keeps 13.00 as it is.
TEST_F(TaxEqualisationTest, DifferencesAreShownAndStoredInWholeUnits) {
  const struct {
    double tax, withheld;
    bool euroPeriod, euroNow;
    const char* leva;
    const char* euro;
    const char* stored;
  } cases[] = {
      {112.99, 100, false, false, "13.00", "", "13.00"},
      {112.50, 100, false, false, "12.00", "", "12.00"},
      {100, 112.99, false, false, "-13.00", "", "-13.00"},
      {100.60, 100, false, false, "", "", "0.00"},
      {113, 100, false, true, "13.00", "6.65", "6.65"},
      {113, 100, true, true, "", "13.00", "13.00"},
      {113, 100, true, false, "", "", "13.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StrPrintf("%.2f - %.2f", c.tax, c.withheld));
    CloseAllTables();
    Live(6, 2025, {TestRecord(1)}, {}, {TestRecord(1).Text(14716, "10")});
    TaxEqualisationState& s = TaxEqualisation();
    s.entries = {Entry(1, c.tax, c.withheld)};
    s.euroPeriod = c.euroPeriod;
    s.euroCurrentMonth = c.euroNow;
    s.include = true;
    // The row is built before storing, as on the screen, so any ".99" adjustment is already in the
    // entry when the difference is written. A difference of 0.60 shows as an empty cell but is
    // stored as "0.00".
    const auto row = TaxEqualisationRow(s.entries[0], 1, "", true);
    EXPECT_EQ(row[11], c.leva);
    EXPECT_EQ(row[12], c.euro);
    EXPECT_EQ(row[13], std::string("Да"_cp));
    EXPECT_EQ(row[5], std::string("да"_cp)) << "a donation entered";
    ASSERT_TRUE(StoreTaxEqualisation(true));
    EXPECT_EQ(Stored14702(1), c.stored);
    // Writing 14702 must leave the other fields of the payroll record as they were.
    EXPECT_EQ(TableGetFieldText(kTablePayrollData, 1, kSalDataFieldDonations5), "10");
  }
}

// Employees 1 and 2 already have an input of 5.00 and 3 has no payroll record. Storing has to
// replace the first, remove the second and create a record for the third.
TEST_F(TaxEqualisationTest, WithoutIncludingOrExcludedTheInputIsRemoved) {
  Live(6, 2025, {TestRecord(1), TestRecord(2), TestRecord(3)}, {},
       {TestRecord(1).Text(14702, "5.00"), TestRecord(2).Text(14702, "5.00")});
  TaxEqualisationState& s = TaxEqualisation();
  s.entries = {Entry(1, 50, 20), Entry(2, 50, 20), Entry(3, 50, 20)};
  s.entries[1].excluded = 1;
  ASSERT_TRUE(StoreTaxEqualisation(true));
  EXPECT_EQ(Stored14702(1), "30.00");
  EXPECT_FALSE(Has14702(2)) << "excluded";
  EXPECT_EQ(Stored14702(3), "30.00") << "a new payroll record";
  EXPECT_EQ(TaxEqualisationRow(s.entries[1], 2, "", true)[13], "");

  // Storing without including clears the field for all three, whether excluded or not, and the
  // remembered flag also empties the last column of the row.
  ASSERT_TRUE(StoreTaxEqualisation(false));
  for (std::uint32_t id : {1u, 2u, 3u}) EXPECT_FALSE(Has14702(id)) << id;
  EXPECT_FALSE(TaxEqualisation().include);
  EXPECT_EQ(TaxEqualisationRow(s.entries[0], 1, "", true)[13], "");
}
