/*
 * Checks the notice sums, and the inputs gathered for the print, against payroll files written to
 * a scoped data folder. A test calls Live to set the engine month and register the tables, then
 * lays out payslips with PastPayslip for months already closed and LivePayslip for the engine
 * month; the latter works only after Live. Sums runs the whole UpdateNoticeSums path, so the
 * expected figures include the month walk, the currency conversion and the corrections of the
 * following month.
 */
#include "payroll/reports/tax_notice_sums.h"

#include "payroll/reports/tax_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/other_employers.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payments_fixture.h"
#include "platform/codepage.h"
#include "shared/records/payments_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/laid_out_other_employers.h"
#include "testsupport/record_file_builder.h"

namespace {

struct Item {
  std::uint16_t code;
  double amount;
};

PayrollRecord Payslip(std::uint32_t id, std::vector<Item> accruals, std::vector<Item> deductions) {
  PayrollRecord p;
  p.employeeId = id;
  // EXPECT and not ASSERT, since ASSERT returns without a value and would not compile in a
  // function that returns a payslip.
  for (const Item& i : accruals) EXPECT_TRUE(AddAccrualItem(i.code, 0, i.amount, p));
  for (const Item& i : deductions) EXPECT_TRUE(AddDeductionItem(i.code, 0, i.amount, p));
  return p;
}

// A month's pay: 1000.00 taxable, 100.00 contributions, 90.00 tax.
PayrollRecord Pay(std::uint32_t id, double gross = 1000, std::vector<Item> more = {},
                  std::vector<Item> deductions = {}) {
  std::vector<Item> accruals = {{10000, gross}};
  accruals.insert(accruals.end(), more.begin(), more.end());
  // These two stay fixed whatever the gross, so a gross of 2000 leaves a net of 1900 and a gross
  // of 600 a net of 500.
  std::vector<Item> withTax = {{14100, 100}, {14000, 90}};
  withTax.insert(withTax.end(), deductions.begin(), deductions.end());
  return Payslip(id, accruals, withTax);
}

std::uint32_t Groups(std::initializer_list<int> groups) {
  std::uint32_t mask = 0;
  for (int g : groups) mask |= GetSumGroupMask(g);
  return mask;
}

constexpr std::uint32_t kEmployee = 1;
constexpr std::uint32_t kSecond = 2;

// A data folder with the live tables of an engine month, the payslips of
// past months as their corrected copies and the staff of past months in
// their archives.
class TaxNoticeSumsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sums depend on these properties: group 2 makes 10000 taxable, and 10300 has it too yet
    // must count only as a correction. Reduction class 2 sends 15000 to voluntaryA and class 5
    // sends 15001 to voluntaryB. The donation kinds have no class, so they reach the donation sums
    // alone.
    for (const PaymentKind& k : std::vector<PaymentKind>{
             {.code = 10000, .kind = kKindAccrual, .sumGroups = Groups({1, 2, 4})},
             {.code = 11000, .kind = kKindAccrual, .sumGroups = Groups({1})},  // not taxable
             {.code = 10300, .kind = kKindAccrual, .sumGroups = Groups({1, 2})},
             {.code = 14000, .kind = kKindDeduction},
             {.code = 14100, .kind = kKindDeduction, .taxReduction = 1},
             {.code = 14205, .kind = kKindDeduction},
             {.code = 14210, .kind = kKindDeduction},
             {.code = 14300, .kind = kKindDeduction},
             {.code = 14305, .kind = kKindDeduction},
             {.code = 14400, .kind = kKindDeduction},
             {.code = 15000, .kind = kKindDeduction, .taxReduction = 2},
             {.code = 15001, .kind = kKindDeduction, .taxReduction = 5},
         })
      EXPECT_TRUE(AddPaymentKindToCatalogue(k));
    std::filesystem::create_directories(dir / "Archives");
  }

  // The live tables of the engine month.
  void Live(int month, int year, std::vector<TestRecord> staff,
            std::vector<TestRecord> salData = {}) {
    SetEngineMonth(month, year);
    WriteRecordFile(dir / "Staff.dat", std::move(staff));
    WriteRecordFile(dir / "Payroll.dat", {});
    WriteRecordFile(dir / "SalData.dat", std::move(salData));
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
    ASSERT_TRUE(RegisterTable(kTablePayslips, "./Payroll.dat"));
    ASSERT_TRUE(RegisterTable(kTablePayrollData, "./SalData.dat"));
  }
  static void LivePayslip(const PayrollRecord& p) {
    RecordBuffer record{};
    // Starts from a fresh record for the employee's number, which PackPayroll then fills; the
    // payslip table must already be registered.
    TableFreshRecord(kTablePayslips, p.employeeId, record);
    PackPayroll(p, record);
    ASSERT_TRUE(TableWriteRecord(kTablePayslips, record));
  }
  static void PastPayslip(int month, int year, const PayrollRecord& p) {
    PackedPayroll packed;
    PackPayrollItems(packed, p);
    ASSERT_TRUE(WriteCorrectedPayroll(p.employeeId, month, year, packed));
  }
  static void PastStaff(int month, int year, std::vector<TestRecord> staff) {
    WriteRecordFile(GetArchiveFilePath(kTableStaff, month, year), std::move(staff));
  }
  static TaxNoticeSums Sums(int firstMonth, int firstYear, int lastMonth, int lastYear,
                            bool euro = false, std::uint32_t employee = kEmployee) {
    TaxNoticeSums sums;
    sums.income = 12345;  // zeroed first
    UpdateNoticeSums(sums, employee, firstMonth, firstYear, lastMonth, lastYear, euro);
    return sums;
  }

  // Members are destroyed in reverse order, so the folder, declared first, outlasts the tables
  // opened on its files.
  ScopedDataFolder dir;
  // The engine ends before the tables it reads.
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
};

}  // namespace

TEST_F(TaxNoticeSumsTest, MonthsAfterTheLeavingMonthCountOnlyWhenTheEmployeeIsStillPaid) {
  struct Case {
    const char* what;
    const char* leaveDate;
    int flags;
    double income;
  } cases[] = {
      {"left on 15.02", "15.02.2025", 0, 2000},
      {"left, pay after leaving", "15.02.2025", 1, 3000},
      {"left, the child relief bit only", "15.02.2025", 4, 2000},
      {"no valid date", "31.02.2025", 0, 3000},
      {"still employed", "", 0, 3000},
  };
  std::vector<TestRecord> staff, salData;
  // Record numbers start at 1 because employee 0 means no employee; case n is therefore at index n
  // - 1.
  for (std::uint32_t id = 1; id <= std::size(cases); ++id) {
    const Case& c = cases[id - 1];
    staff.push_back(TestRecord(id));
    if (*c.leaveDate) staff.back().Text(kStaffFieldLeaveDate, c.leaveDate);
    // Cases with flags 0 get no SalData record at all, so they also cover an employee missing from
    // that table.
    if (c.flags) salData.push_back(TestRecord(id).Int(kSalDataFieldFlags, c.flags, 1));
  }
  Live(4, 2025, staff, salData);
  for (std::uint32_t id = 1; id <= std::size(cases); ++id) {
    const Case& c = cases[id - 1];
    SCOPED_TRACE(c.what);
    for (int month = 1; month <= 3; ++month) PastPayslip(month, 2025, Pay(id));
    const TaxNoticeSums sums = Sums(1, 2025, 3, 2025, false, id);
    EXPECT_DOUBLE_EQ(sums.income, c.income);
    // Each month pays 1000 with 100 contributions and 90 tax, so these ratios hold for two counted
    // months as for three: 2000 gives 200 and 180.
    EXPECT_DOUBLE_EQ(sums.contributions, c.income / 10);
    EXPECT_DOUBLE_EQ(sums.tax, c.income * 0.09);
  }
}

TEST_F(TaxNoticeSumsTest, TheReducedCapacityReliefIsAtMostTheNetOfTheMonth) {
  const TestRecord reduced = TestRecord(kEmployee).Text(kStaffFieldReducedCapacity, "Да"_cp);
  Live(4, 2025, {reduced});
  PastStaff(1, 2025, {reduced});
  PastStaff(2, 2025, {reduced});
  PastStaff(3, 2025, {TestRecord(kEmployee)});  // no longer reduced in March
  PastPayslip(1, 2025, Pay(kEmployee, 600));    // net 500.00
  PastPayslip(2, 2025, Pay(kEmployee, 2000));   // net 1900.00
  PastPayslip(3, 2025, Pay(kEmployee, 2000));
  const TaxNoticeSums sums = Sums(1, 2025, 3, 2025);
  EXPECT_EQ(sums.reducedCapacity, 1);
  // January is capped at its net of 500, February gets the full 660, and March adds nothing
  // because its own Staff record is not marked. The flag above stays 1 all the same.
  EXPECT_DOUBLE_EQ(sums.reducedCapacityRelief, 500 + 660);

  // In a euro notice each month's relief is that month's, in euro.
  const TaxNoticeSums euro = Sums(1, 2025, 2, 2025, true);
  // The cap is applied after conversion, so January is limited by its net in euro and February by
  // the relief in euro.
  EXPECT_DOUBLE_EQ(euro.reducedCapacityRelief, LevToEuro(500) + LevToEuro(660));
}

TEST_F(TaxNoticeSumsTest, CorrectionsCountInTheFirstMonthAndTheNextMonthsAreTakenOut) {
  Live(4, 2025, {TestRecord(kEmployee)});
  PastPayslip(1, 2025, Pay(kEmployee, 1000, {{10300, 200}}, {{14305, 20}, {14300, 18}}));
  PastPayslip(2, 2025, Pay(kEmployee, 1000, {{10300, 50}}, {{14305, 5}, {14300, 4}}));
  PastPayslip(3, 2025, Pay(kEmployee));
  // April's corrections belong to the months before it.
  LivePayslip(Pay(kEmployee, 1000, {{10300, 70}}, {{14305, 7}, {14300, 6}}));

  const TaxNoticeSums sums = Sums(1, 2025, 3, 2025);
  // January opens the range and its 200 counts. February's 50 is inside the range and is ignored.
  // April follows the range and its 70 is taken out: 3130 in all. Contributions and tax follow the
  // same pattern, giving 313 and 282.
  EXPECT_DOUBLE_EQ(sums.income, 3000 + 200 - 70);
  EXPECT_DOUBLE_EQ(sums.contributions, 300 + 20 - 7);
  EXPECT_DOUBLE_EQ(sums.tax, 270 + 18 - 6);

  // A range that starts in February takes February's corrections.
  const TaxNoticeSums february = Sums(2, 2025, 4, 2025);
  // February is now the first month, so its 50 counts, while April's 70 falls in a later month and
  // does not. The month after the range is May, which the engine has not reached, so nothing is
  // taken out.
  EXPECT_DOUBLE_EQ(february.income, 3000 + 50);
  EXPECT_DOUBLE_EQ(february.contributions, 300 + 5);
}

TEST_F(TaxNoticeSumsTest, ALinkedRecordCountsInTheMonthsThatNameIt) {
  Live(4, 2025, {TestRecord(kEmployee), TestRecord(kSecond)});
  PastStaff(1, 2025, {TestRecord(kEmployee), TestRecord(kSecond)});
  PastStaff(2, 2025,
            {TestRecord(kEmployee).Int(kStaffFieldLinkedRecord, kSecond),
             TestRecord(kSecond).Int(kStaffFieldLinkedRecord, kEmployee)});
  // March has no staff archive: its link cannot be read.
  for (int month = 1; month <= 3; ++month) {
    PastPayslip(month, 2025, Pay(kEmployee));
    PastPayslip(month, 2025, Pay(kSecond, 500));
  }
  const TaxNoticeSums sums = Sums(1, 2025, 3, 2025);
  // Only February's archived Staff record names the second record, so one payslip of 500 joins the
  // three of 1000. That the two records name each other must not add February twice.
  EXPECT_DOUBLE_EQ(sums.income, 3000 + 500);
  // Four payslips count, three of the employee and one of the second record, each with 90 of tax.
  EXPECT_DOUBLE_EQ(sums.tax, 4 * 90);
}

TEST_F(TaxNoticeSumsTest, ItemsByKindAndTheEqualisationOfDecember) {
  Live(1, 2026, {TestRecord(kEmployee)});
  PastPayslip(11, 2025,
              Payslip(kEmployee, {{10000, 1955.83}, {11000, 300}},
                      {{14400, 40}, {14205, 10}, {14210, 30}, {15000, 12}, {15001, 8}}));
  PastPayslip(12, 2025, Payslip(kEmployee, {{10000, 1955.83}}, {{14400, 25}}));
  // The engine month is also the month after the first range below. Without correction items it
  // takes nothing out there, and in the later ranges it counts as an ordinary month.
  LivePayslip(Payslip(kEmployee, {{10000, 1000}}, {{14000, 50}}));

  const TaxNoticeSums leva = Sums(11, 2025, 12, 2025);
  EXPECT_DOUBLE_EQ(leva.income, 2 * 1955.83);
  EXPECT_DOUBLE_EQ(leva.equalisation, 25);  // November's 14400 adds nothing
  EXPECT_DOUBLE_EQ(leva.donations5, 10);
  EXPECT_DOUBLE_EQ(leva.donations50, 30);
  EXPECT_DOUBLE_EQ(leva.voluntaryA, 12);
  EXPECT_DOUBLE_EQ(leva.voluntaryB, 8);

  // Across the changeover: each month in the notice's currency.
  const TaxNoticeSums euro = Sums(12, 2025, 1, 2026, true);
  // December's 1955.83 leva converts to 1000 euro and January is in euro already. Adding the
  // stored amounts unconverted would give 2955.83.
  EXPECT_DOUBLE_EQ(euro.income, 1000 + 1000);
  EXPECT_DOUBLE_EQ(euro.tax, 50);
  EXPECT_DOUBLE_EQ(euro.equalisation, LevToEuro(25));
  const TaxNoticeSums inLeva = Sums(12, 2025, 1, 2026, false);
  EXPECT_DOUBLE_EQ(inLeva.income, 1955.83 + EuroToLev(1000));
}

TEST_F(TaxNoticeSumsTest, NoEmployeeOrNoPeriodSumsNothing) {
  Live(4, 2025, {TestRecord(kEmployee)});
  PastPayslip(1, 2025, Pay(kEmployee));
  TaxNoticeSums sums;
  UpdateNoticeSums(sums, 0, 1, 2025, 3, 2025, false);
  EXPECT_EQ(sums, TaxNoticeSums{});
  // Sums presets the income to 12345, so equality with empty sums also proves that a reversed
  // range, and the month 0 below, clear what was there before.
  EXPECT_EQ(Sums(3, 2025, 1, 2025), TaxNoticeSums{});
  EXPECT_EQ(Sums(0, 2025, 3, 2025), TaxNoticeSums{});
}

TEST_F(TaxNoticeSumsTest, ThePrintGathersTheEqualisationTheReliefsAndTheLists) {
  // Kind 11000 carries report code 101.
  WriteRecordFile(dir / "Payments.dat", {KindRecord(11000, "1").Int(kKindFieldReportCode, 101, 2),
                                         KindRecord(10000, "1")});
  ASSERT_TRUE(RegisterTable(kTablePaymentKinds, "./Payments.dat"));
  // The non-taxable list is laid out in pairs of fields, a report code followed by its amount as
  // text. Code 150 stops the reading, so its 99.00 must not appear in the result.
  const TestRecord salData = TestRecord(kEmployee)
                                 .Int(kSalDataFieldFlags, 8, 1)
                                 .Text(kSalDataFieldChildren, "1")
                                 .Int(kSalDataFieldNonTaxableIncomes, 101, 2)
                                 .Text(kSalDataFieldNonTaxableIncomes + 1, "40.00")
                                 .Int(kSalDataFieldNonTaxableIncomes + 2, 104, 2)
                                 .Text(kSalDataFieldNonTaxableIncomes + 3, "7.50")
                                 .Int(kSalDataFieldNonTaxableIncomes + 4, 150, 2)  // ends the list
                                 .Text(kSalDataFieldNonTaxableIncomes + 5, "99.00")
                                 .Text(kSalDataFieldPensionContributions, "12.30");
  Live(12, 2025, {TestRecord(kEmployee)}, {salData});
  PastPayslip(10, 2025, Pay(kEmployee, 1000, {{11000, 60}}));
  PastPayslip(11, 2025, Pay(kEmployee, 1000, {{11000, 60}}));
  LivePayslip(Pay(kEmployee, 1000, {{11000, 10}}, {{14400, 25}}));
  OtherEmployerIncome other;
  other.year = 2025;
  other.code = "111";
  // Four copies of a valid 2025 entry are spoiled one by one: the first loses its code and the
  // second moves to 2024. Only the third, 111, and the fourth, 333, are left to be found.
  std::vector<OtherEmployerIncome> others(4, other);
  others[0].code.clear();  // no identification code
  others[1].year = 2024;
  others[3].code = "333";
  ASSERT_TRUE(LayOutOtherEmployers(kEmployee, others));

  const TaxNoticeInputs third =
      GatherTaxNoticeInputs(kEmployee, 3, 1, 2025, 12, 2025, false, false);
  EXPECT_EQ(third.year, 2025);
  EXPECT_EQ(third.months, 12);
  // Code 101 merges the accruals of October, November and December with the 40.00 of the SalData
  // list into a single entry of 170. Code 104 comes from the list alone.
  EXPECT_EQ(third.nonTaxable,
            (std::vector<NonTaxableIncomeEntry>{{101, 60 + 60 + 10 + 40}, {104, 7.5}}));
  EXPECT_TRUE(third.equalisationMet);
  EXPECT_DOUBLE_EQ(third.equalisation, 25);
  EXPECT_DOUBLE_EQ(third.pensionContributions, 12.30);
  EXPECT_DOUBLE_EQ(third.childRelief, 12 * ChildReliefAmount(1, false, false));
  EXPECT_TRUE(third.others.empty());

  // Kind 1: the first two employers of the year with a code.
  const TaxNoticeInputs first =
      GatherTaxNoticeInputs(kEmployee, 1, 1, 2025, 12, 2025, false, false);
  ASSERT_EQ(first.others.size(), 2u);
  EXPECT_EQ(first.others[0].code, "111");
  EXPECT_EQ(first.others[1].code, "333");
  // The relief of 660 is gathered for each of the twelve months although this employee's Staff
  // record has no reduced capacity.
  EXPECT_DOUBLE_EQ(first.monthlyReducedReliefs, 12 * 660.0);
  EXPECT_TRUE(first.nonTaxable.empty());

  // The child relief needs the flag of the year chosen.
  const TaxNoticeInputs past = GatherTaxNoticeInputs(kEmployee, 1, 1, 2025, 12, 2025, true, false);
  // The year follows the choice of the past year, one before the engine's 2025, and not the period
  // passed in. Flag value 8 gave the child relief for 2025 above but gives none here.
  EXPECT_EQ(past.year, 2024);
  EXPECT_DOUBLE_EQ(past.childRelief, 0);
  FreeOtherEmployersTable();
}

TEST_F(TaxNoticeSumsTest, TheMonthlyReliefsAcrossTheEuroAreEachMonthsOwn) {
  Live(1, 2026, {TestRecord(kEmployee)});
  const TaxNoticeInputs euro = GatherTaxNoticeInputs(kEmployee, 1, 12, 2025, 1, 2026, false, true);
  EXPECT_DOUBLE_EQ(euro.monthlyReducedReliefs, LevToEuro(660) + 337.45);
  const TaxNoticeInputs leva = GatherTaxNoticeInputs(kEmployee, 1, 12, 2025, 1, 2026, false, false);
  // The two months are converted one by one: 337.45 euro comes to just under 660 leva, so the
  // total is not simply twice 660.
  EXPECT_DOUBLE_EQ(leva.monthlyReducedReliefs, 660 + EuroToLev(337.45));
  // A December without a payslip ends the equalisation step.
  EXPECT_FALSE(euro.equalisationMet);
}
