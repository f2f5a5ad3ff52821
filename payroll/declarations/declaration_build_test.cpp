/*
 * Checks how a month's declaration record is built and stored, against small tables written to a
 * temporary folder. The fixture writes the record files, registers them as tables and starts the
 * payroll engine for March 2025. The tests then build records from those tables, hand records
 * directly to the computation, or store the whole month and read it back. The income cap alone is
 * tested without tables, as it needs only a record.
 */
#include "payroll/declarations/declaration_build.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "payroll/engine/base_sums.h"
#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip.h"
#include "platform/codepage.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/laid_out_absences.h"
#include "testsupport/record_file_builder.h"

namespace {

// Staff 1 is employed all through March 2025, staff 2 is hired in it with insured kind 16, staff 3
// leaves in it, and staff 4 is marked deleted. Only staff 1 has payroll data and a payslip, so
// building 2 and 3 also exercises the empty records that stand for missing ones.
class DeclarationBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordFileBuilder()
        .Add(TestRecord(1).Text(1, "1").Int(480, 1).Text(364, "01.01.2020").Text(290, "8"))
        .Add(TestRecord(2).Text(1, "1").Int(480, 16).Text(364, "10.03.2025"))
        .Add(TestRecord(3).Text(1, "1").Int(480, 1).Text(364, "01.01.2020").Text(365, "20.03.2025"))
        .Add(TestRecord(4).Text(1, "1").Deleted())
        .WriteTo(dir / "Staff.dat");
    // The test of rates expects 9.22 for the employer's state insurance, which is 8.22 and 1 added
    // together.
    RecordFileBuilder()
        .Add(TestRecord(1)
                 .Text(14507, "8.22")
                 .Text(14508, "1")
                 .Text(14007, "6.58")
                 .Text(14510, "4.8"))
        .WriteTo(dir / "SalData.dat");
    // The packed payslip is kept aside here: Payroll.dat first gets a bare record 1, which is
    // overwritten through the table once that is registered.
    RecordBuffer payslip = TestRecord(1).Image();
    PayrollRecord p;
    p.employeeId = 1;
    p.insurableIncome = 2000;
    EXPECT_TRUE(AddAccrualItem(10000, 21, 2000, p));
    EXPECT_TRUE(AddDeductionItem(14000, 0, 180, p));
    PackPayroll(p, payslip);
    RecordFileBuilder b;
    TestRecord stored(1);
    b.Add(stored);
    b.WriteTo(dir / "Payroll.dat");
    RecordFileBuilder()
        .Add(TestRecord(1).Text(1, "01.01.2025").Text(2, "1077").Text(3, "1077").Text(4, "4130"))
        .WriteTo(dir / "MinSal.dat");
    RecordFileBuilder()
        .Add(TestRecord(10000).Text(1, "1").Text(6, "Заплата"_cp).Text(13, "11"))
        .Add(TestRecord(14000).Text(1, "3").Text(6, "ДОД"_cp))
        .WriteTo(dir / "Payments.dat");
    // Starts without records, so whatever a test finds in this table was put there by the test
    // itself.
    RecordFileBuilder().WriteTo(dir / "NOIData.dat");
    for (auto [id, file] : {std::pair{kTableStaff, "Staff.dat"},
                            {kTablePayrollData, "SalData.dat"},
                            {kTablePayslips, "Payroll.dat"},
                            {kTableMinSal, "MinSal.dat"},
                            {kTablePaymentKinds, "Payments.dat"},
                            {kTableDeclarationData, "NOIData.dat"}})
      ASSERT_TRUE(RegisterTable(id, std::string("./") + file));
    ASSERT_TRUE(TableWriteRecord(kTablePayslips, payslip));
    InitPayrollEngine(3, 2025);
  }

  static Declaration1Record Built(std::uint32_t id) {
    Declaration1Record r;
    BuildCurrentDeclarationRecord(id, 3, 2025, r);
    return r;
  }

  // Members are destroyed in reverse order, so the folder outlives both the table registrations
  // and the engine.
  ScopedDataFolder dir;
  // The engine ends before the tables it reads.
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
};

}  // namespace

TEST_F(DeclarationBuildTest, AMonthOfWorkAndItsRates) {
  const Declaration1Record r = Built(1);
  EXPECT_EQ(r.bytes[decl::kInsuredKind], 1);
  EXPECT_FLOAT_EQ(DeclarationAmount(r, decl::kInsurableIncome), 2000.0f);
  EXPECT_FLOAT_EQ(DeclarationAmount(r, decl::kStateInsuranceRateEmployer), 9.22f);
  EXPECT_FLOAT_EQ(DeclarationAmount(r, decl::kHealthRateEmployer), 4.8f);
  EXPECT_FLOAT_EQ(DeclarationAmount(r, decl::kMonthlyTax), 180.0f);
  EXPECT_EQ(r.bytes[decl::kDaysWithContributions], 21);  // March 2025 has 21 working days
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.bytes[decl::kDaysCode]), 5), "02108");
  // Zero means that no insured period starts or ends inside the month: this employee was insured
  // before it and still is after it.
  EXPECT_EQ(r.bytes[decl::kPeriodStart], 0);
  EXPECT_EQ(r.bytes[decl::kPeriodEnd], 0);
}

TEST_F(DeclarationBuildTest, HiredOnTheTenth) {
  InsuredDays calendar{};
  // The empty span makes the hire date come from the registered Staff table.
  BuildInsuredDaysCalendar(2, 3, 2025, {}, calendar);
  for (int d = 0; d <= 9; ++d) EXPECT_EQ(calendar[std::size_t(d)], 0) << d;
  EXPECT_EQ(calendar[10], 1);
  // March has 31 days, so index 32 is 1 April; being set, it leaves the period open and the end
  // day below 0.
  EXPECT_EQ(calendar[32], 1);
  const Declaration1Record r = Built(2);
  EXPECT_EQ(r.bytes[decl::kPeriodStart], 10);
  EXPECT_EQ(r.bytes[decl::kPeriodEnd], 0);
  EXPECT_EQ(r.bytes[decl::kWorkingTimeCode], 1);  // insured kind 16 keeps it
  // From Monday 10 March there are three full weeks of 5 days and Monday the 31st, which gives 16.
  EXPECT_EQ(CountInsuredWorkingDays(2, {}, 3, 2025), 16);
}

TEST_F(DeclarationBuildTest, LeavingOnTheTwentieth) {
  InsuredDays calendar{};
  BuildInsuredDaysCalendar(3, 3, 2025, {}, calendar);
  EXPECT_EQ(calendar[19], 1);
  // The leave date itself is no longer insured, so the last insured day is the 19th.
  for (int d = 20; d <= 32; ++d) EXPECT_EQ(calendar[std::size_t(d)], 0) << d;
  const Declaration1Record r = Built(3);
  EXPECT_EQ(r.bytes[decl::kPeriodEnd], 19);
  // Without income every insured day counts as a day without contributions.
  EXPECT_EQ(r.bytes[decl::kDaysWithContributions], 0);
  // The weekdays from 3 to 19 March are 5 + 5 + 3 = 13.
  EXPECT_EQ(r.bytes[decl::kDaysWithoutContributions], 13);
}

TEST(DeclarationIncome, CapTakesFromUnpaidLeaveThenHealth) {
  Declaration1Record r;
  SetDeclarationAmount(r, decl::kInsurableIncome, 3000);
  SetDeclarationAmount(r, decl::kHealthIncome, 500);
  SetDeclarationAmount(r, decl::kUnpaidLeaveHealthIncome, 100);
  // The sum is 3600, which is 200 too much: 100 comes from the unpaid leave, using it up, and 100
  // from the health income.
  CapDeclarationIncome(r, 3400);
  EXPECT_FLOAT_EQ(DeclarationAmount(r, decl::kUnpaidLeaveHealthIncome), 0.0f);
  EXPECT_FLOAT_EQ(DeclarationAmount(r, decl::kHealthIncome), 400.0f);
  EXPECT_FLOAT_EQ(DeclarationAmount(r, decl::kInsurableIncome), 3000.0f);
  // Now 3000 + 400 is 900 too much: the health income gives its 400 and the insurable income the
  // remaining 500.
  CapDeclarationIncome(r, 2500);
  EXPECT_FLOAT_EQ(DeclarationAmount(r, decl::kInsurableIncome), 2500.0f);
  EXPECT_FLOAT_EQ(DeclarationAmount(r, decl::kHealthIncome), 0.0f);
}

TEST_F(DeclarationBuildTest, StoredMonthsKeepWhatTheUserDid) {
  Declaration1Record edited;
  edited.SetFlags(Declaration1Record::kFlagEditedByHand);
  SetDeclarationAmount(edited, decl::kInsurableIncome, 1234);
  ASSERT_TRUE(WriteDeclarationMonth(1, 3, 2025, edited));
  Declaration1Record marked;
  marked.SetFlags(Declaration1Record::kFlagForSending);
  marked.SetCorrectionCode(Declaration1Record::kCorrection);
  ASSERT_TRUE(WriteDeclarationMonth(2, 3, 2025, marked));

  StoreMonthDeclarations(3, 2025);

  // Expectations are used rather than assertions because a fatal assertion can't stand in a
  // function that returns a value.
  const auto stored = [](std::uint32_t id) {
    RecordBuffer noi{};
    Declaration1Record r;
    EXPECT_TRUE(TableReadRecord(kTableDeclarationData, id, noi) &&
                ReadDeclarationMonth(3, 2025, r, noi))
        << id;
    return r;
  };
  // A rebuilt record would have had the 2000 of the payslip.
  EXPECT_FLOAT_EQ(DeclarationAmount(stored(1), decl::kInsurableIncome), 1234.0f);
  const Declaration1Record two = stored(2);
  EXPECT_EQ(two.Flags(), Declaration1Record::kFlagForSending);
  EXPECT_EQ(two.CorrectionCode(), Declaration1Record::kCorrection);
  EXPECT_EQ(two.bytes[decl::kPeriodStart], 10);  // rebuilt
  // The call is the check: its expectations fail when staff 3 got no record.
  stored(3);
  EXPECT_EQ(TableIndexOfId(kTableDeclarationData, 4), -1);  // marked deleted: none
}

// Before 2007 the benefit base of an incapacity that began then is its days
// in the month at the benefit paid a day in the six months before it.
TEST_F(DeclarationBuildTest, BenefitBaseOfIncapacitiesThatBeganBefore2007) {
  ASSERT_TRUE(AddPaymentKindToCatalogue({.code = 12125, .kind = 2, .method = 2}));
  // Six months of base sums before December 2006; November had 5 days of
  // incapacity with 300 of benefit.
  TestRecord sums(1);
  // The key holds the year's 6 in the high byte and the month in the low one, so November 2006 is
  // 6 * 256 + 11 = 1547.
  for (int month = 6; month <= 12; ++month) {
    std::vector<std::uint8_t> b(43, 0);
    // Copies the bytes because offsets such as 9 and 27 aren't aligned for a float.
    const auto put = [&b](std::size_t at, float v) { std::memcpy(&b[at], &v, 4); };
    b[8] = 20;
    put(9, 1000);
    put(27, 850);
    if (month == 11) {
      b[17] = 5;
      put(18, 300);
    }
    sums.Raw(std::int16_t(6 * 256 + month), b);
  }
  RecordFileBuilder().Add(sums).WriteTo(dir / "BasSum1.dat");
  ASSERT_TRUE(RegisterTable(kTableBaseSums, "./BasSum1.dat"));
  std::vector<AbsenceItem> absences(2);
  absences[0].SetKind(12125);
  absences[0].SetFirst({20, 12, 2006});
  absences[0].SetLast({10, 1, 2007});
  absences[1].SetKind(12125);  // began in 2007: no base
  absences[1].SetFirst({22, 1, 2007});
  absences[1].SetLast({23, 1, 2007});
  OpenAbsencesTable();
  ASSERT_TRUE(LayOutAbsences(1, absences));

  // Passed in directly, since staff 1 in the table is hired only in 2020, long after the month
  // computed here.
  const RecordBuffer staff =
      TestRecord(1).Text(1, "1").Int(480, 1).Text(364, "01.01.2000").Text(240, "6 г"_cp).Image();
  RecordBuffer payslip = TestRecord(1).Image();
  PayrollRecord p;
  p.employeeId = 1;
  PackPayroll(p, payslip);
  Declaration1Record r;
  ComputeDeclarationRecord(r, 1, 2007, staff, {}, payslip, true);
  CloseAbsencesTable();
  // Only the part of the first absence that falls in January counts, the 1st to the 10th.
  const int days = WorkingDaysBetween(1, 1, 2007, 10, 1, 2007);
  // With no working days the comparison below would be 0 with 0 and prove nothing.
  ASSERT_GT(days, 0);
  // The 60 a day is November's 300 of benefit over its 5 days.
  EXPECT_FLOAT_EQ(DeclarationAmount(r, decl::kBenefitBase), float(days * 60.0));

  // From January 2007 on nothing began before 2007.
  OpenAbsencesTable();
  // Both absences end in January, so February has no day of either.
  ComputeDeclarationRecord(r, 2, 2007, staff, {}, payslip, true);
  CloseAbsencesTable();
  EXPECT_FLOAT_EQ(DeclarationAmount(r, decl::kBenefitBase), 0.0f);
}
