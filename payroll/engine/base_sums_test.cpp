/*
 * Checks how a month's base sums are packed into bytes, built from a payslip, stored, read back
 * and refilled. The first tests work on plain values and a record in memory. The later ones share
 * a fixture that lays out wage limits, an empty base-sums table, the holiday-base file and a small
 * catalogue of payment kinds, then send payslips through building, saving, archiving and the
 * one-time filling. The holiday base lives in both the table and its own file, so several tests
 * read the two stores separately. Expected figures rest on the fixture's wage rows and kinds, so
 * changing those shifts results in several tests.
 */
#include "payroll/engine/base_sums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/engine/contributions.h"
#include "payroll/engine/engine_fixture.h"
#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/holiday_bases.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payments_fixture.h"
#include "payroll/engine/working_days.h"
#include "shared/core/files.h"
#include "shared/records/registry_scope.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/laid_out_payroll_files.h"
#include "testsupport/record_file_builder.h"

namespace {

// January 2025 gives 25 x 256 + 1 = 6401. December 2200 gives 51212, which is beyond the signed
// 16-bit maximum of 32767 and so reads as -14324. The four cases with 0 lie just outside the month
// or year limits.
TEST(BaseSumsMonthTag, YearAndMonthInSixteenBits) {
  struct Case {
    int month, year;
    std::int16_t tag;
  } cases[] = {
      {1, 2025, 6401}, {12, 2000, 12}, {1, 2000, 1}, {12, 2200, std::int16_t(51212 - 65536)},
      {1, 2201, 0},    {13, 2025, 0},  {0, 2025, 0}, {1, 1999, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BaseSumsMonthTag(c.month, c.year).Number(), c.tag) << c.month << "." << c.year;
}

TEST(MonthBaseSumsLayout, FortyThreeBytes) {
  // The values go by member order, so a member moved in the struct shifts them. The last one,
  // lastValue, is left out and stays 0.
  MonthBaseSums sums{1.5f, 2, 21, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  std::array<std::uint8_t, kMonthBaseSumsSize> b;
  // The nonzero filling gives the zero check at offset 39 its meaning: bytes that the store
  // skipped would still hold 0xEE there.
  b.fill(0xEE);
  StoreMonthBaseSums(sums, b);
  EXPECT_EQ(ReadU32(&b[0]), 0x3FC00000u);  // 1.5f
  EXPECT_EQ(b[8], 21);
  // The one-byte day counts leave the floats after them unaligned, here at offset 9, so the bytes
  // are read one group at a time and not through a float pointer.
  EXPECT_EQ(ReadU32(&b[9]), 0x40400000u);  // 3.0f
  EXPECT_EQ(b[17], 5);
  EXPECT_EQ(b[22], 7);
  EXPECT_EQ(ReadU32(&b[35]), 0x41300000u);  // 11.0f
  EXPECT_EQ(ReadU32(&b[39]), 0u);
  // The defaulted comparison covers the members whose offsets are not checked above, such as
  // benefit and salary.
  EXPECT_EQ(ParseMonthBaseSums(b), sums);
  // The build leaves this member at 0, but a value already stored in a record has to survive
  // reading and writing.
  sums.lastValue = 2.5f;
  StoreMonthBaseSums(sums, b);
  EXPECT_EQ(ReadU32(&b[39]), 0x40200000u);  // 2.5f
  EXPECT_EQ(ParseMonthBaseSums(b), sums);
}

TEST(MonthBaseSumsLayout, ConvertedCurrencyTouchesOnlyGrossBenefitAndNet) {
  // The fixed rate is 1.95583 leva to the euro, so 1955.83 becomes exactly 1000 and a converted
  // member is easy to tell from an untouched one.
  const float leva = 1955.83f;
  MonthBaseSums sums{leva, leva, 21, leva, leva, 5, leva, 7, leva, leva, leva, leva};
  ConvertBaseSumsCurrency(sums, true);
  EXPECT_EQ(sums, (MonthBaseSums{leva, leva, 21, 1000, leva, 5, 1000, 7, leva, 1000, leva, leva}));
  // The way back multiplies, and gross and net must return to the same float they started from.
  ConvertBaseSumsCurrency(sums, false);
  EXPECT_EQ(sums.grossRemuneration, 1955.83f);
  EXPECT_EQ(sums.netRemuneration, 1955.83f);
  EXPECT_EQ(sums.salary, leva);
}

// Storing January 2025 (tag 6401) removes January 2022 (tag 22 x 256 + 1 = 5633). February 2022
// has another tag and stays until February 2025 is stored.
TEST(BaseSumsFields, StoringAMonthDropsTheSameMonthThreeYearsEarlier) {
  RecordBuffer record = TestRecord(5).Image();
  const MonthBaseSums jan22{1000}, feb22{1100}, jan25{1500};
  PutBaseSums(1, 2022, &jan22, record, kRecordBufferSize);
  PutBaseSums(2, 2022, &feb22, record, kRecordBufferSize);
  MonthBaseSums out;
  ASSERT_EQ(GetMonthBaseSums(1, 2022, out, record), kMonthBaseSumsSize);
  EXPECT_EQ(out, jan22);
  PutBaseSums(1, 2025, &jan25, record, kRecordBufferSize);
  // The out value still held January 2022 from the earlier read, so this also shows that a missing
  // month zeroes it and does not leave old sums behind.
  EXPECT_EQ(GetMonthBaseSums(1, 2022, out, record), 0u);
  EXPECT_EQ(out, MonthBaseSums{});
  EXPECT_EQ(GetMonthBaseSums(2, 2022, out, record), kMonthBaseSumsSize);
  EXPECT_EQ(GetMonthBaseSums(1, 2025, out, record), kMonthBaseSumsSize);
  EXPECT_EQ(out, jan25);
  // Nothing without sums or room.
  const std::size_t used = MeasureRecord(record);
  // Both refusals return 0 and not the used length, and leave the record as it was, which the
  // measured length below confirms.
  EXPECT_EQ(PutBaseSums(3, 2025, nullptr, record, kRecordBufferSize), 0u);
  EXPECT_EQ(PutBaseSums(3, 2025, &jan25, record, 0), 0u);
  EXPECT_EQ(MeasureRecord(record), used);
  EXPECT_EQ(GetMonthBaseSums(1, 2025, out, {}), 0u);
}

// ---- building and storing ------------------------------------------------------------

class BaseSumsTest : public ::testing::Test {
 protected:
  // The steps follow their dependencies: a table's file must exist before it is registered, and
  // the kinds need the mask of sum group 1.
  void SetUp() override {
    SetEngineMonth(4, 2025);
    // The last column is the maximum insurable income: 4130 caps the 2025 cases. The 2026 row is
    // in euro, where 4130 / 1.95583 = 2111.64.
    LoadMinSalRows(dir.path(), {{"01.01.2016", "420", "420", "2600"},
                                {"01.01.2025", "1077", "1077", "4130"},
                                {"01.01.2026", "620.20", "620.20", "2111.64"}});
    RecordFileBuilder employers;
    employers.Add(TestRecord(1).Text(100, "99"));
    employers.WriteTo(dir / "Employer.dat");
    ASSERT_TRUE(RegisterTable(kTableEmployers, "./Employer.dat"));
    WriteRecordFile(dir / "BasSum1.dat", {});
    ASSERT_TRUE(RegisterTable(kTableBaseSums, "./BasSum1.dat"));
    // Saving sums also writes the holiday base to this file, and counts as failed when that write
    // fails while the file is open.
    OpenStaffHolidayBases();
    // SumAccruals asks for the same mask, so a kind given g1 here can reach the gross and one
    // without it cannot, except an absence of method 1.
    const std::uint32_t g1 = GetSumGroupMask(1);
    // The kinds cover the branches of the sums. 12155 and 12160 differ by the group alone, which
    // makes the first a benefit and the second employer-paid gross. 12100 has method 0 and takes
    // away days without any money. 14100 and 14125 reduce the net through taxReduction 1, while
    // 15000 with 2 does not.
    for (const PaymentKind& k :
         {PaymentKind{.code = 10000, .kind = kKindAccrual, .sumGroups = g1},
          PaymentKind{.code = 10185, .kind = kKindAccrual, .fundType = 2, .sumGroups = g1},
          PaymentKind{.code = 10300, .kind = kKindAccrual, .sumGroups = g1},  // generated
          PaymentKind{.code = 12000, .kind = kKindAbsence, .method = 1, .sumGroups = g1},
          PaymentKind{.code = 12155, .kind = kKindAbsence, .method = 2},
          PaymentKind{.code = 12160, .kind = kKindAbsence, .method = 2, .sumGroups = g1},
          PaymentKind{.code = 12100, .kind = kKindAbsence, .method = 0},
          PaymentKind{.code = 14000, .kind = kKindDeduction},
          PaymentKind{.code = 14100, .kind = kKindDeduction, .taxReduction = 1},
          PaymentKind{.code = 14125, .kind = kKindDeduction, .taxReduction = 1},
          PaymentKind{.code = 15000, .kind = kKindDeduction, .taxReduction = 2}})
      EXPECT_TRUE(AddPaymentKindToCatalogue(k));
  }

  struct Item {
    std::uint16_t code;
    float quantity;
    double amount;
  };
  // The payslip belongs to employee 5 unless a test changes the id. EXPECT is used because ASSERT
  // cannot stand in a function that returns a value.
  static PayrollRecord Payslip(std::initializer_list<Item> accruals,
                               std::initializer_list<Item> deductions = {},
                               double holidayBase = 0) {
    PayrollRecord p;
    p.employeeId = 5;
    p.holidayBase = holidayBase;
    for (const Item& i : accruals) EXPECT_TRUE(AddAccrualItem(i.code, i.quantity, i.amount, p));
    for (const Item& i : deductions) EXPECT_TRUE(AddDeductionItem(i.code, i.quantity, i.amount, p));
    return p;
  }

  // Members are destroyed in reverse order, so the folder declared first outlives the tables and
  // the engine that work on files in it.
  ScopedDataFolder dir;
  // The engine ends before the tables it reads.
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
};

TEST_F(BaseSumsTest, TheSumsOfAMonthsPayslip) {
  // The days below are worked out from these two counts, so a change in the calendar fails here
  // first and not as a puzzling sum.
  ASSERT_EQ(WorkingDaysInMonth(3, 2025), 21);
  ASSERT_EQ(WorkingDaysInMonth(3, 2016), 23);
  // Before 2017 the 200 of 10185 counts in the gross, 2200. The net takes off that 200 and the
  // deductions 274 + 50, giving 1676, then adds back the 50 of 14125 and a tenth of the other 150:
  // 1741. From 2017 the same item stays out of the gross and is added to the net: 2000 - 274 + 200
  // = 1926.
  struct Case {
    const char* what;
    int year;
    const char* hired;
    PayrollRecord payslip;
    bool capped;
    int worked, incapacity;
    double benefit, gross, net;
    // These are the month's working days less the worked and the incapacity days. Hired on the
    // 15th: 21 - 11 - 0 = 10. Sick for 5 days: 21 - 16 - 5 = 0, so no amount either.
    int minimumWageDays;
    double minimumWageAmount;
  } cases[] = {
      {"sick for 5 of 21 days", 2025, nullptr, Payslip({{10000, 16, 1600}, {12155, 5, 400}}), false,
       16, 5, 400, 1600, 1600, 0, 0},
      {"hired on the 15th", 2025, "15.03.2025", Payslip({{10000, 11, 1000}}), false, 11, 0, 0, 1000,
       1000, 10, 1077.0 * 10 / 21},
      {"employer-paid sickness is gross, not benefit", 2025, nullptr,
       Payslip({{10000, 19, 1900}, {12160, 2, 150}}), false, 19, 2, 0, 2050, 2050, 0, 0},
      {"paid leave is worked", 2025, nullptr, Payslip({{10000, 18, 1800}, {12000, 3, 300}}), false,
       21, 0, 0, 2100, 2100, 0, 0},
      {"a day of unpaid leave at the minimum wage", 2025, nullptr,
       Payslip({{10000, 20, 2000}, {12100, 1, 0}}), false, 20, 0, 0, 2000, 2000, 1, 1077.0 / 21},
      {"net of tax and contributions", 2025, nullptr,
       Payslip({{10000, 21, 2000}, {10300, 0, 500}},
               {{14000, 0, 150}, {14100, 0, 274}, {15000, 0, 50}}),
       false, 21, 0, 0, 2000, 1576, 0, 0},
      {"social expenses from 2017: added to the net only", 2025, nullptr,
       Payslip({{10000, 21, 2000}, {10185, 0, 200}}, {{14100, 0, 274}}), false, 21, 0, 0, 2000,
       1926, 0, 0},
      {"social expenses before 2017", 2016, nullptr,
       Payslip({{10000, 23, 2000}, {10185, 0, 200}}, {{14100, 0, 274}, {14125, 0, 50}}), false, 23,
       0, 0, 2200, 1741, 0, 0},
      {"the gross capped", 2025, nullptr, Payslip({{10000, 21, 5000}}), true, 21, 0, 0, 4130, 4130,
       0, 0},
      {"the gross not capped, the net is", 2025, nullptr, Payslip({{10000, 21, 5000}}), false, 21,
       0, 0, 5000, 4130, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRecord staff(5);
    // Without a hire date the whole month counts as employed, so worked days start from 21 in 2025
    // and 23 in 2016.
    if (c.hired) staff.Text(kStaffFieldHireDate, c.hired);
    MonthBaseSums sums;
    // The flag caps the gross alone. With 5000 earned, the net is held at 4130 in both of the last
    // cases.
    BuildMonthBaseSums(3, c.year, &c.payslip, staff.Image(), sums, c.capped);
    EXPECT_EQ(sums.workedDays, c.worked);
    EXPECT_EQ(sums.incapacityDays, c.incapacity);
    EXPECT_FLOAT_EQ(sums.benefit, float(c.benefit));
    EXPECT_FLOAT_EQ(sums.grossRemuneration, float(c.gross));
    // For the case with tax, 2000 - 150 - 274 = 1576: the generated 10300 adds nothing to the
    // gross, and 15000 is not taken off.
    EXPECT_FLOAT_EQ(sums.netRemuneration, float(c.net));
    EXPECT_EQ(sums.minimumWageDays, c.minimumWageDays);
    EXPECT_FLOAT_EQ(sums.minimumWageAmount, float(c.minimumWageAmount));
    EXPECT_EQ(sums.selfInsuredIncome, 0);
  }
}

TEST_F(BaseSumsTest, SalaryMinimumAndHolidayBaseOfTheMonth) {
  // Employer 1 pays at least the minimum wage, 1077; sick 5 of 21 days.
  const RecordBuffer staff = TestRecord(5).Text(350, "1500.50").Int(310, 1).Image();
  // The 16 days of salary reach the limit of 10, so the payslip's own holiday base is used and no
  // earlier month is looked up.
  const PayrollRecord p = Payslip({{10000, 16, 1600}, {12155, 5, 400}}, {}, 1234.56);
  MonthBaseSums sums;
  BuildMonthBaseSums(3, 2025, &p, staff, sums, false);
  EXPECT_FLOAT_EQ(sums.salary, 1500.50f);
  EXPECT_FLOAT_EQ(sums.minInsurableIncome, 1077);
  EXPECT_FLOAT_EQ(sums.reducedMinInsurable, 820.57f);  // 1077 x 16 / 21
  EXPECT_FLOAT_EQ(sums.holidayBase, 1234.56f);         // the payslip's own: 16 days of salary

  // The sums still hold the previous result, so this shows that they are cleared before the early
  // return for no payslip.
  BuildMonthBaseSums(3, 2025, nullptr, staff, sums, false);
  EXPECT_EQ(sums, MonthBaseSums{});
}

TEST_F(BaseSumsTest, SavedInBasSum1AndTheHolidayBaseFile) {
  const MonthBaseSums sums{1500, 1077, 21, 2000, 1077, 0, 0, 0, 0, 1600, 0, 1234.56f};
  // A zero id, month or year is refused before anything is written, so the first good save below
  // still has to create the record.
  EXPECT_FALSE(SaveBaseSums(0, 1, 2025, sums));
  EXPECT_FALSE(SaveBaseSums(5, 0, 2025, sums));
  EXPECT_FALSE(SaveBaseSums(5, 1, 0, sums));
  ASSERT_TRUE(SaveBaseSums(5, 1, 2025, sums));  // a new record
  ASSERT_TRUE(SaveBaseSums(5, 2, 2025, sums));  // the same record updated
  // Months are fields within one record per employee, so a second month must not add a second
  // record.
  EXPECT_EQ(TableRecordCount(kTableBaseSums), 1);
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableBaseSums, 5, record));
  MonthBaseSums out;
  // Reading the month straight from the record leaves out the holiday-base file, so this equality
  // proves what the table itself holds.
  EXPECT_EQ(GetMonthBaseSums(1, 2025, out, record), kMonthBaseSumsSize);
  EXPECT_EQ(out, sums);
  double base = 0;
  ASSERT_TRUE(GetHolidayBase(5, 2, 2025, base));
  // The float nearest to 1234.56 is about 1234.56006. The file keeps whole stotinki, 123456, so
  // the exact comparison holds only after that rounding.
  EXPECT_DOUBLE_EQ(base, 1234.56);

  // The file's base wins, found or not.
  ASSERT_TRUE(SaveHolidayBase(5, 1, 2025, 99900));
  EXPECT_TRUE(GetBaseSums(5, 1, 2025, out));
  EXPECT_FLOAT_EQ(out.holidayBase, 999);
  EXPECT_FLOAT_EQ(out.netRemuneration, 1600);
  // March has a base in the file but no field in the record: the read reports not found, yet still
  // fills in the holiday base. Callers that ignore the result can rely on that one member.
  ASSERT_TRUE(SaveHolidayBase(5, 3, 2025, 88800));
  EXPECT_FALSE(GetBaseSums(5, 3, 2025, out));
  EXPECT_EQ(out, (MonthBaseSums{.holidayBase = 888}));
  // Employee 6 has neither store, and the 888 left in the out value from the read before must be
  // cleared.
  EXPECT_FALSE(GetBaseSums(6, 1, 2025, out));
  EXPECT_EQ(out, MonthBaseSums{});

  // While the holiday-base file is closed the table is still written and read.
  CloseStaffHolidayBases();
  MonthBaseSums later = sums;
  later.holidayBase = 1300;
  // A closed file does not make the save fail, since the base then has no second place that could
  // override it. The 1300 read below comes from the table.
  EXPECT_TRUE(SaveBaseSums(5, 4, 2025, later));
  EXPECT_TRUE(GetBaseSums(5, 4, 2025, out));
  EXPECT_FLOAT_EQ(out.holidayBase, 1300);
}

TEST_F(BaseSumsTest, HolidayBaseOfTheMonthOrOfTheNearestEarlierMonth) {
  // ASSERT works here because the lambda returns nothing. A failure ends the lambda and not the
  // test.
  const auto save = [](std::uint32_t id, int month, int year, float base) {
    ASSERT_TRUE(SaveBaseSums(id, month, year, MonthBaseSums{.holidayBase = base}));
  };
  save(5, 11, 2024, 900);
  save(5, 1, 2025, 1000);
  // December 2025 is the last month in leva, which the look back from January 2026 needs.
  save(5, 12, 2025, 1955.83f);
  save(7, 11, 2024, 700);
  // The limit of 10 days is inclusive: 10 counts as enough and 9.9 does not. A payslip with no
  // salary item at all is treated like too few days.
  const PayrollRecord full = Payslip({{10000, 10, 1000}}, {}, 1234);
  const PayrollRecord part = Payslip({{10000, 9.9f, 990}}, {}, 1234);
  const PayrollRecord none = Payslip({{12155, 21, 0}}, {}, 1234);
  EXPECT_DOUBLE_EQ(GetHolidayBaseForBaseSums(full, 3, 2025), 1234);  // 10 days of salary: its own
  EXPECT_DOUBLE_EQ(GetHolidayBaseForBaseSums(part, 3, 2025),
                   1000);  // January, February having none
  EXPECT_DOUBLE_EQ(GetHolidayBaseForBaseSums(none, 12, 2024), 900);
  // The search steps back before its first read, so December's own stored 1955.83 is not
  // considered. November to February have nothing, and January is the 11th month tried.
  EXPECT_DOUBLE_EQ(GetHolidayBaseForBaseSums(part, 12, 2025), 1000);  // 11 months back
  PayrollRecord seven = part;
  seven.employeeId = 7;
  EXPECT_DOUBLE_EQ(GetHolidayBaseForBaseSums(seven, 11, 2025), 700);   // 12 months back
  EXPECT_DOUBLE_EQ(GetHolidayBaseForBaseSums(seven, 12, 2025), 1234);  // 13: too far, its own
  // The month found is in leva and the payslip's month in euro, so 1955.83 / 1.95583 = 1000.
  EXPECT_DOUBLE_EQ(GetHolidayBaseForBaseSums(part, 1, 2026), 1000);    // December's leva in euro
  ASSERT_TRUE(SaveHolidayBase(5, 3, 2026, 70000));                     // only in the file
  // The read of March 2026 returns false because the table lacks it, but its base is not zero and
  // so ends the search. Both months are in euro, so 700 is not converted.
  EXPECT_DOUBLE_EQ(GetHolidayBaseForBaseSums(part, 4, 2026), 700);
  EXPECT_DOUBLE_EQ(GetHolidayBaseForBaseSums(part, 2, 2028), 1234);  // nothing within 12 months
}

TEST_F(BaseSumsTest, AnArchivedPayslipBringsItsBaseSums) {
  std::filesystem::create_directories(dir / "Archives");
  // This is the Staff table as kept at the close of March 2025. The salary and the hire date in
  // the sums below come from it.
  WriteRecordFile(dir / "Archives" / "S_03_25.dat",
                  {TestRecord(5).Text(350, "1500").Text(kStaffFieldHireDate, "15.03.2025")});
  // The amount is 1500 x 11 / 21 = 785.71, for the 11 working days from the 15th. Being at least
  // 10 days, they keep the payslip's own base of 1500.
  PayrollRecord hired = Payslip({{10000, 11, 785.71}}, {}, 1500);
  ASSERT_TRUE(SaveArchivedPayroll(3, 2025, hired));
  PayrollRecord none = Payslip({{10000, 21, 5000}});
  none.employeeId = 6;  // no month-close Staff record: an empty one
  // No explicit save of base sums follows: storing the archived payslip has to bring them along.
  ASSERT_TRUE(SaveArchivedPayroll(3, 2025, none));

  MonthBaseSums sums;
  ASSERT_TRUE(GetBaseSums(5, 3, 2025, sums));
  EXPECT_FLOAT_EQ(sums.salary, 1500);
  EXPECT_EQ(sums.workedDays, 11);
  EXPECT_EQ(sums.minimumWageDays, 10);
  EXPECT_FLOAT_EQ(sums.grossRemuneration, 785.71f);
  EXPECT_FLOAT_EQ(sums.holidayBase, 1500);
  ASSERT_TRUE(GetBaseSums(6, 3, 2025, sums));
  // An empty Staff record gives a salary of 0 and no hire date, so the whole month of 21 days
  // counts as worked.
  EXPECT_FLOAT_EQ(sums.salary, 0);
  EXPECT_EQ(sums.workedDays, 21);
  // 5000 is above the 2025 maximum of 4130, so a capped build would show here.
  EXPECT_FLOAT_EQ(sums.grossRemuneration, 5000);  // no cap
  PayrollRecord read;
  ASSERT_TRUE(ReadArchivedPayroll(5, 3, 2025, read));
  EXPECT_DOUBLE_EQ(read.accrualAmounts[0], 785.71);
}

TEST_F(BaseSumsTest, TheOneTimeFillingOfHolidayBases) {
  // Employee 6 is marked deleted, and the filling passes over such rows although his payslip and
  // sums exist.
  WriteRecordFile(dir / "Staff.dat", {TestRecord(5), TestRecord(6).Deleted()});
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  std::filesystem::create_directories(dir / "Archives");
  // January: a whole month; February: 5 days of salary, corrected afterwards.
  ASSERT_TRUE(SaveArchivedPayroll(1, 2025, Payslip({{10000, 21, 1500}}, {}, 1500)));
  // The archived February has 20 days and a base of 1400. The corrected copy written below has 5
  // days, so a result of 1400 would mean that the archive was read first.
  ASSERT_TRUE(SaveArchivedPayroll(2, 2025, Payslip({{10000, 20, 1500}}, {}, 1400)));
  PayrollRecord corrected = Payslip({{10000, 5, 375}}, {}, 500);
  PackedPayroll packed;
  PackPayrollItems(packed, corrected);
  ASSERT_TRUE(WriteCorrectedPayroll(5, 2, 2025, packed));
  PayrollRecord other = Payslip({{10000, 21, 900}}, {}, 900);
  other.employeeId = 6;
  ASSERT_TRUE(SaveArchivedPayroll(1, 2025, other));
  // March: only a corrected copy; April: no payslips kept at all.
  PayrollRecord march = Payslip({{10000, 21, 1600}}, {}, 1600);
  PackPayrollItems(packed, march);
  ASSERT_TRUE(WriteCorrectedPayroll(5, 3, 2025, packed));
  // The stored bases went wrong.
  for (const auto& [id, month, base] : {std::tuple{5u, 1, 1400.f},
                                        {5u, 2, 700.f},
                                        {5u, 3, 700.f},
                                        {5u, 4, 700.f},
                                        {6u, 1, 100.f}}) {
    // Reading first keeps the sums that archiving stored, so the save changes the holiday base and
    // nothing else.
    MonthBaseSums sums;
    (void)GetBaseSums(id, month, 2025, sums);  // none kept yet for March and April
    sums.holidayBase = base;
    ASSERT_TRUE(SaveBaseSums(id, month, 2025, sums));
  }

  // Month 5 covers January to April. An empty result means that no damaged entries were met.
  EXPECT_TRUE(EnsureHolidayBases(5, 2025).empty());
  MonthBaseSums sums;
  EXPECT_TRUE(GetBaseSums(5, 1, 2025, sums));
  EXPECT_FLOAT_EQ(sums.holidayBase, 1500);  // the payslip's own
  EXPECT_TRUE(GetBaseSums(5, 2, 2025, sums));
  // January's repaired 1500 is still waiting to go to the file when February is worked out, and
  // the file holds 1400 until the end. The filling therefore remembers the bases it has just
  // corrected and prefers them.
  EXPECT_FLOAT_EQ(sums.holidayBase, 1500);  // fewer than 10 days: January's
  EXPECT_TRUE(GetBaseSums(5, 3, 2025, sums));
  EXPECT_FLOAT_EQ(sums.holidayBase, 1600);  // the corrected copy's
  EXPECT_TRUE(GetBaseSums(5, 4, 2025, sums));
  EXPECT_FLOAT_EQ(sums.holidayBase, 700);  // no payslip to take it from
  EXPECT_TRUE(GetBaseSums(6, 1, 2025, sums));
  EXPECT_FLOAT_EQ(sums.holidayBase, 100);  // out of the list: left alone
  // The marker is written after the bases are stored, and its existence alone stops a later run.
  EXPECT_EQ(ReadFileBytes(dir / "HolidayBase.bin"), std::vector<std::uint8_t>(128, 0));

  // Once only.
  sums.holidayBase = 1;
  // A base that the filling would correct to 1500 is put in on purpose: it stays 1 because the
  // marker now exists.
  ASSERT_TRUE(SaveBaseSums(5, 1, 2025, sums));
  EXPECT_TRUE(EnsureHolidayBases(5, 2025).empty());
  EXPECT_TRUE(GetBaseSums(5, 1, 2025, sums));
  EXPECT_FLOAT_EQ(sums.holidayBase, 1);
}

// One employee's entries of the year in StaffHolidayBases.bin are damaged:
// the filling stores the other employees' bases there, his in the table
// only, names him and the year, and is done: the next start neither fills
// nor names again.
TEST_F(BaseSumsTest, TheOneTimeFillingStoresTheSoundEntriesAndNamesADamagedOne) {
  WriteRecordFile(dir / "Staff.dat", {TestRecord(5), TestRecord(6)});
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  std::filesystem::create_directories(dir / "Archives");
  ASSERT_TRUE(SaveArchivedPayroll(1, 2025, Payslip({{10000, 21, 1500}}, {}, 1500)));
  PayrollRecord other = Payslip({{10000, 21, 900}}, {}, 900);
  other.employeeId = 6;
  ASSERT_TRUE(SaveArchivedPayroll(1, 2025, other));
  // The stored bases went wrong; then employee 6's entries of 2025 came to
  // hold two bases of February.
  for (const auto& [id, base] : {std::pair{5u, 1400.f}, {6u, 100.f}}) {
    MonthBaseSums sums;
    (void)GetBaseSums(id, 1, 2025, sums);
    sums.holidayBase = base;
    ASSERT_TRUE(SaveBaseSums(id, 1, 2025, sums));
  }
  std::vector<std::uint8_t> file = ReadFileBytes(dir / "StaffHolidayBases.bin");
  // There is one entry per employee and year, employee 5 first, so everything after the first
  // entry belongs to employee 6.
  ASSERT_EQ(file.size(), 2 * kStaffHolidayBaseSize);
  for (const std::int32_t cents : {20000, 30000}) {
    // Two more entries for the same employee and year disagree about February, the second place in
    // the zero-based list. The file then has no single answer for that key.
    StaffHolidayBase entry{6, 2025, {}};
    entry.bases[1] = cents;
    std::array<std::uint8_t, kStaffHolidayBaseSize> bytes{};
    StoreStaffHolidayBase(entry, bytes);
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  ASSERT_TRUE(WriteFileAtomic(dir / "StaffHolidayBases.bin", file));
  const std::vector<std::uint8_t> damaged(file.begin() + kStaffHolidayBaseSize, file.end());

  // Month 2 means that January alone is filled. The key is reported although the damage concerns
  // February, because entries are kept by employee and year.
  EXPECT_EQ(EnsureHolidayBases(2, 2025), (std::vector<HolidayBaseKey>{{6, 2025}}));
  MonthBaseSums sums;
  EXPECT_TRUE(GetBaseSums(5, 1, 2025, sums));
  EXPECT_FLOAT_EQ(sums.holidayBase, 1500);
  double base = 0;
  ASSERT_TRUE(GetHolidayBase(5, 1, 2025, base));
  EXPECT_DOUBLE_EQ(base, 1500);
  // Employee 6's base went into the table; his entries are as they were.
  RecordBuffer record{};
  // The table is read directly, as GetBaseSums would let a base from the file take the place of
  // the one just stored.
  ASSERT_TRUE(TableReadRecord(kTableBaseSums, 6, record));
  ASSERT_EQ(GetMonthBaseSums(1, 2025, sums, record), kMonthBaseSumsSize);
  EXPECT_FLOAT_EQ(sums.holidayBase, 900);
  file = ReadFileBytes(dir / "StaffHolidayBases.bin");
  // Two original entries and two added ones: the filling neither drops nor merges the damaged
  // ones, and their bytes are compared as well.
  ASSERT_EQ(file.size(), 4 * kStaffHolidayBaseSize);
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + kStaffHolidayBaseSize, file.end()), damaged);
  EXPECT_EQ(ReadFileBytes(dir / "HolidayBase.bin"), std::vector<std::uint8_t>(128, 0));

  // Damage does not hold back the marker, so the second call returns at once and does not name
  // employee 6 again.
  EXPECT_TRUE(EnsureHolidayBases(2, 2025).empty());
}

}  // namespace
