#include "payroll/engine/absence_benefit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "payroll/engine/base_sums.h"
#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/holiday_bases.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payments_fixture.h"
#include "payroll/engine/statutory.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"
#include "testsupport/data_folder.h"
#include "testsupport/laid_out_payroll_files.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr std::uint32_t kEmployee = 7;

// One month of base sums as the fixture gives them.
struct Sums {
  int month, year;
  int workedDays = 0;
  float gross = 0, net = 0;
  int incapacityDays = 0;
  float benefit = 0;
  int minimumWageDays = 0;
  float selfInsured = 0, holidayBase = 0, reducedMinimum = 0;
};

void PutF32(std::vector<std::uint8_t>& b, std::size_t at, float v) {
  std::memcpy(&b[at], &v, 4);
}

// The 43-byte field of the month in a BasSum1 record.
TestRecord BaseSumsRecord(std::uint32_t id, const std::vector<Sums>& months) {
  TestRecord r(id);
  for (const Sums& s : months) {
    std::vector<std::uint8_t> b(43, 0);
    b[8] = std::uint8_t(s.workedDays);
    PutF32(b, 9, s.gross);
    PutF32(b, 13, s.reducedMinimum);
    b[17] = std::uint8_t(s.incapacityDays);
    PutF32(b, 18, s.benefit);
    b[22] = std::uint8_t(s.minimumWageDays);
    PutF32(b, 27, s.net);
    PutF32(b, 31, s.selfInsured);
    PutF32(b, 35, s.holidayBase);
    r.Raw(std::int16_t((s.year - 2000) * 256 + s.month), b);
  }
  return r;
}

// Six months before the month with the same sums.
std::vector<Sums> SixMonths(int month, int year, Sums sums) {
  std::vector<Sums> out;
  for (int i = 0; i < 6; ++i) {
    PrevMonth(month, year);
    sums.month = month;
    sums.year = year;
    out.push_back(sums);
  }
  return out;
}

AbsenceItem Period(int kind, CalendarDate first, CalendarDate last) {
  AbsenceItem item;
  item.SetKind(kind);
  item.SetFirst(first);
  item.SetLast(last);
  return item;
}

class AbsenceBenefitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEngineMonth(3, 2024);
    RecordFileBuilder minSal;
    // date, minimum wage, self-insured minimum, maximum insurable, child under two
    minSal.Add(TestRecord(1).Text(1, "01.01.2015").Text(2, "360").Text(4, "2600").Text(5, "340"));
    minSal.Add(TestRecord(2).Text(1, "01.01.2024").Text(2, "933").Text(4, "3400").Text(5, "100"));
    minSal.Add(TestRecord(3).Text(1, "01.01.2025").Text(2, "1077").Text(4, "3750").Text(5, "100"));
    minSal.Add(
        TestRecord(4).Text(1, "01.01.2026").Text(2, "620.20").Text(4, "2111.64").Text(5, "51.13"));
    minSal.WriteTo(dir / "MinSal.dat");
    ASSERT_TRUE(RegisterTable(kTableMinSal, "./MinSal.dat"));
    LoadMinSalTable();
  }
  void TearDown() override { SetPastMonthCalculation(nullptr); }

  void RegisterBaseSums(std::vector<TestRecord> records) {
    WriteRecordFile(dir / "BasSum1.dat", std::move(records));
    ASSERT_TRUE(RegisterTable(kTableBaseSums, "./BasSum1.dat"));
  }

  ScopedDataFolder dir;
  // The engine ends before the tables it reads.
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
};

TEST_F(AbsenceBenefitTest, BenefitsAt80And90PercentAndTheOtherMethods) {
  // Gross 100 and net 85 a day over the six months before each start month;
  // a second employee with gross 20 a day and no net.
  std::vector<Sums> months = SixMonths(3, 2024, {.workedDays = 20, .gross = 2000, .net = 1700});
  for (const Sums& s : SixMonths(1, 2025, {.workedDays = 20, .gross = 2000, .net = 1700}))
    months.push_back(s);
  for (const Sums& s : SixMonths(11, 2015, {.workedDays = 20, .gross = 2000, .net = 1700}))
    months.push_back(s);
  for (const Sums& s : SixMonths(12, 2015, {.workedDays = 20, .gross = 2000, .net = 1700}))
    months.push_back(s);
  RegisterBaseSums({BaseSumsRecord(kEmployee, months),
                    BaseSumsRecord(8, SixMonths(1, 2025, {.workedDays = 20, .gross = 400}))});
  struct Case {
    const char* name;
    std::uint32_t employee;
    int method;
    int month, year;
    int insuredYears, insuredMonths;
    int days, workingDays;
    double entered;
    double percent, rate, amount;
  };
  const std::vector<Case> cases = {
      {"90 %, lowered to the net", kEmployee, 3, 3, 2024, 2, 0, 5, 21, 0, 90, 85.00, 425.00},
      {"80 %", kEmployee, 2, 3, 2024, 2, 0, 5, 21, 0, 80, 80.00, 400.00},
      {"90 % at least the minimum wage", 8, 4, 1, 2025, 2, 0, 21, 21, 0, 90, 51.29, 1077.00},
      {"90 % above the minimum wage", kEmployee, 4, 1, 2025, 2, 0, 3, 21, 0, 90, 85.00, 255.00},
      {"90 % with the minimum, part month", 8, 4, 1, 2025, 2, 0, 5, 21, 0, 90, 51.29, 256.45},
      {"90 % insured only", kEmployee, 4, 3, 2024, 0, 5, 5, 21, 0, 0, 0, 0},
      {"80 % in 11.2015 without service", kEmployee, 2, 11, 2015, 0, 3, 5, 21, 0, 80, 80.00,
       400.00},
      {"80 % in 12.2015 without service", kEmployee, 2, 12, 2015, 0, 3, 5, 21, 0, 0, 0, 0},
      {"child under two", kEmployee, 5, 3, 2024, 1, 0, 10, 20, 0, 0, 5.00, 50.00},
      {"child under two, whole month", kEmployee, 5, 3, 2024, 1, 0, 20, 20, 0, 0, 5.00, 100.00},
      {"child under two, not insured", kEmployee, 5, 3, 2024, 0, 1, 10, 20, 0, 0, 0, 0},
      {"child under two, no working days", kEmployee, 5, 3, 2024, 1, 0, 0, 0, 0, 0, 0, 0},
      {"per day", kEmployee, 6, 3, 2024, 0, 0, 3, 21, 12.345, 0, 12.345, 37.04},
      {"no amount", kEmployee, 0, 3, 2024, 2, 0, 3, 21, 12.345, 0, 0, 0},
      {"unknown method", kEmployee, 9, 3, 2024, 2, 0, 3, 21, 12.345, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AbsenceItem period = Period(12125, {4, c.month, c.year}, {8, c.month, c.year});
    AbsenceBenefit b;
    b.amount = 999;
    CalcAbsenceBenefit(c.employee, c.method, c.days, c.workingDays, period, c.insuredYears,
                       c.insuredMonths, c.month, c.year, 0, c.entered, b, std::span(&period, 1));
    EXPECT_EQ(b.code, 12125);
    EXPECT_EQ(b.days, c.days);
    EXPECT_EQ(b.startDay, 4);
    EXPECT_EQ(b.startMonth, c.month);
    EXPECT_DOUBLE_EQ(b.percent, c.percent);
    EXPECT_NEAR(b.dailyRate, c.rate, 1e-9);
    EXPECT_NEAR(b.amount, c.amount, 1e-9);
  }
}

TEST_F(AbsenceBenefitTest, SixMonthsWithoutBaseSumsCountAtTheMinimumWage) {
  RegisterBaseSums({});
  AbsenceBenefit b;
  CalcSixMonthBase(kEmployee, 7, 2024, b, 7, 2024);
  // January to June 2024: 23 + 21 + 21 + 22 + 23 + 20 working days.
  EXPECT_EQ(b.monthsWorkingDays, 130);
  EXPECT_EQ(b.grossDays, 130);
  EXPECT_EQ(b.minimumWageDays, 130);
  EXPECT_NEAR(b.grossSum, 6 * 933.0, 1e-9);
  EXPECT_NEAR(b.minimumWageSum, 6 * 933.0, 1e-9);
  EXPECT_NEAR(b.dailyGrossAverage, 6 * 933.0 / 130, 1e-9);
  EXPECT_EQ(b.netDays, 0);
  EXPECT_EQ(b.dailyNetAverage, 0);
}

TEST_F(AbsenceBenefitTest, SixMonthFiguresOfEachKindOfMonth) {
  RegisterBaseSums({BaseSumsRecord(kEmployee, {
                                                  {.month = 6,
                                                   .year = 2024,
                                                   .workedDays = 10,
                                                   .gross = 1000,
                                                   .net = 900,
                                                   .incapacityDays = 5,
                                                   .benefit = 300,
                                                   .minimumWageDays = 5,
                                                   .holidayBase = 1234.5f},
                                                  {.month = 5, .year = 2024, .selfInsured = 1500},
                                                  {.month = 4,
                                                   .year = 2024,
                                                   .workedDays = 22,
                                                   .gross = 500,
                                                   .net = 6000,
                                                   .reducedMinimum = 800},
                                              })});
  AbsenceBenefit b;
  CalcSixMonthBase(kEmployee, 7, 2024, b, 7, 2024);
  EXPECT_NEAR(b.holidayBase, 1234.5, 1e-4);
  // June: 10 worked + 5 incapacity + 5 at the minimum wage (933 x 5 / 20);
  // May: self-insured for its 23 working days; April: the reduced minimum
  // above the gross; January to March: the minimum wage.
  EXPECT_EQ(b.selfInsuredDays, 23);
  EXPECT_NEAR(b.selfInsuredSum, 1500, 1e-9);
  EXPECT_EQ(b.benefitDays, 5);
  EXPECT_NEAR(b.benefitSum, 300, 1e-9);
  EXPECT_EQ(b.minimumWageDays, 5 + 23 + 21 + 21);
  EXPECT_NEAR(b.minimumWageSum, 933.0 * 5 / 20 + 3 * 933, 1e-9);
  EXPECT_EQ(b.grossDays, 20 + 23 + 22 + 65);
  EXPECT_NEAR(b.grossSum, 1000 + 300 + 233.25 + 1500 + 800 + 3 * 933, 1e-9);
  EXPECT_EQ(b.netDays, 10 + 23 + 22);
  EXPECT_NEAR(b.netSum, 900 + 1500 + 6000, 1e-9);
  // 8400 / 55 = 152.73 a day is capped at 3400 / 23 working days of July.
  EXPECT_NEAR(b.dailyNetAverage, 3400.0 / 23, 1e-9);
}

TEST_F(AbsenceBenefitTest, LevaMonthsCountInEuroForAPayslipFrom2026) {
  RegisterBaseSums({BaseSumsRecord(
      kEmployee, {
                     {.month = 1, .year = 2026, .workedDays = 20, .gross = 1000, .net = 800},
                     {.month = 12,
                      .year = 2025,
                      .workedDays = 20,
                      .gross = 1955.83f,
                      .net = 1564.66f,
                      .holidayBase = 1955.83f},
                 })});
  AbsenceBenefit b;
  CalcSixMonthBase(kEmployee, 2, 2026, b, 2, 2026);
  EXPECT_NEAR(b.holidayBase, 0, 1e-9);  // January's, which has none
  // December 2025 converted: 1000.00 gross, 800.00 net; August to November
  // at the minimum wage of 2025 in euro (550.66).
  EXPECT_NEAR(b.netSum, 1600, 1e-9);
  EXPECT_NEAR(b.grossSum, 2000 + 4 * 550.66, 1e-9);

  AbsenceBenefit december;
  CalcSixMonthBase(kEmployee, 1, 2026, december, 1, 2026);
  EXPECT_NEAR(december.holidayBase, 1000.00, 1e-9);
  AbsenceBenefit inLeva;
  CalcSixMonthBase(kEmployee, 1, 2026, inLeva, 12, 2025);
  EXPECT_NEAR(inLeva.holidayBase, 1955.83, 1e-3);
}

TEST_F(AbsenceBenefitTest, PaidLeaveFromTheHolidayBase) {
  RegisterBaseSums({BaseSumsRecord(
      kEmployee,
      {{.month = 2, .year = 2024, .workedDays = 21, .gross = 2100, .holidayBase = 2100}})});
  struct Case {
    int days, workingDays;
    double rate, amount;
  };
  for (const Case& c : {Case{21, 21, 100, 2100}, Case{5, 21, 100, 500}, Case{3, 0, 0, 0}}) {
    SCOPED_TRACE(c.days * 100 + c.workingDays);
    const AbsenceItem period = Period(12000, {4, 3, 2024}, {8, 3, 2024});
    AbsenceBenefit b;
    CalcAbsenceBenefit(kEmployee, kAbsencePaidLeave, c.days, c.workingDays, period, 2, 0, 3, 2024,
                       1800, 0, b, std::span(&period, 1));
    EXPECT_NEAR(b.holidayBase, 2100, 1e-9);
    EXPECT_NEAR(b.dailyRate, c.rate, 1e-9);
    EXPECT_NEAR(b.amount, c.amount, 1e-9);
  }
}

TEST_F(AbsenceBenefitTest, LeaveStartJoinsThePeriodRightBefore) {
  const std::vector<AbsenceItem> periods = {
      Period(12000, {1, 2, 2024}, {26, 2, 2024}), Period(12000, {27, 2, 2024}, {8, 3, 2024}),
      Period(12000, {11, 3, 2024}, {12, 3, 2024}), Period(12100, {13, 3, 2024}, {14, 3, 2024}),
      Period(12000, {15, 3, 2024}, {15, 3, 2024})};
  struct Case {
    std::size_t index;
    CalendarDate start;
    bool joined;
  };
  for (const Case& c : {Case{1, {1, 2, 2024}, true}, Case{0, {1, 2, 2024}, false},
                        Case{2, {11, 3, 2024}, false}, Case{4, {15, 3, 2024}, false}}) {
    SCOPED_TRACE(c.index);
    CalendarDate start;
    EXPECT_EQ(FindLeaveStart(periods[c.index], start.day, start.month, start.year, periods),
              c.joined);
    EXPECT_EQ(start, c.start);
  }
}

// ---- the base raised after a salary increase -----------------------------------------

class IndexHolidayBaseTest : public AbsenceBenefitTest {
 protected:
  void SetUp() override {
    AbsenceBenefitTest::SetUp();
    // The payslip calculation: the holiday-pay base is 1.1 x the salary.
    SetPastMonthCalculation([this](PayrollRecord& out, int month, int year, ConstRecordSpan staff,
                                   ConstRecordSpan, bool past) {
      ++calculations;
      EXPECT_TRUE(past);
      EXPECT_EQ(month, 2);
      EXPECT_EQ(year, 2024);
      out.holidayBase = RoundMoney(1.1 * TextToNumber(GetFieldText(staff, FieldTag{350})));
    });
    RecordFileBuilder live;
    live.Add(TestRecord(kEmployee).Text(350, "1200.00"));
    live.WriteTo(dir / "Staff.dat");
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
    RecordFileBuilder archived;
    archived.Add(TestRecord(kEmployee).Text(350, "1000.00"));
    std::filesystem::create_directories(dir / "Archives");
    archived.WriteTo(dir / "Archives" / "S_02_24.dat");
    PayrollRecord february;
    february.employeeId = kEmployee;
    EXPECT_TRUE(AddAccrualItem(10000, 21, 1000, february));
    ASSERT_TRUE(SaveArchivedPayroll(2, 2024, february));
  }

  double Index(double base) {
    return IndexHolidayBaseToSalary(kEmployee, 5, 3, 2024, base, 3, 2024, 1800);
  }

  int calculations = 0;
};

TEST_F(IndexHolidayBaseTest, TheBaseGrowsWithTheRecalculatedBase) {
  EXPECT_NEAR(Index(1000), 1200, 1e-9);  // 1000 x 1320 / 1100
  EXPECT_EQ(calculations, 2);
  EXPECT_FALSE(ArchivedPaymentKindsActive());
  EXPECT_NEAR(GetLeaveHolidayBase(kEmployee, 5, 3, 2024, 1000, 3, 2024, 1800), 1200, 1e-9);
}

TEST_F(IndexHolidayBaseTest, NoRaiseNoChange) {
  RecordBuffer staff{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, kEmployee, staff));
  SetFieldText(staff, FieldTag{350}, "1000.00", staff.size());
  ASSERT_TRUE(TableReplaceRecord(kTableStaff, staff));
  EXPECT_EQ(Index(1000), 1000);
  EXPECT_EQ(calculations, 0);
}

TEST_F(IndexHolidayBaseTest, WithoutTheCalculationTheBaseStays) {
  SetPastMonthCalculation(nullptr);
  EXPECT_EQ(Index(1000), 1000);
}

TEST_F(IndexHolidayBaseTest, AMonthWithoutAPayslipEndsTheSearch) {
  std::filesystem::remove(dir / "Archives" / "P_02_24.dat");
  EXPECT_EQ(Index(1000), 1000);
  EXPECT_EQ(calculations, 0);
}

TEST_F(IndexHolidayBaseTest, HiredInTheMonthTakesTheLargestBase) {
  RecordBuffer staff{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, kEmployee, staff));
  SetFieldText(staff, FieldTag{364}, "04.03.2024", staff.size());
  ASSERT_TRUE(TableReplaceRecord(kTableStaff, staff));
  EXPECT_EQ(Index(1000), 1800);
  EXPECT_EQ(Index(2000), 2000);
  // The leave base of a month he was hired in is the payslip's.
  EXPECT_EQ(GetLeaveHolidayBase(kEmployee, 5, 3, 2024, 1000, 3, 2024, 1800), 1800);
}

TEST_F(IndexHolidayBaseTest, LeaveBefore2013FollowsTheOption) {
  EXPECT_EQ(GetLeaveHolidayBase(kEmployee, 5, 3, 2012, 1000, 3, 2024, 1800), 1000);
  SetCalcOptions(1, 0, 0);
  EXPECT_EQ(GetLeaveHolidayBase(kEmployee, 5, 3, 2012, 1000, 3, 2024, 1800), 1800);
}

// ---- the one-time build of StaffHolidayBases.bin -------------------------------------

TEST_F(AbsenceBenefitTest, MigrateBuildsSortedEntriesOnce) {
  RegisterBaseSums({BaseSumsRecord(9, {{.month = 3, .year = 2011, .holidayBase = 12.34f},
                                       {.month = 4, .year = 2015, .holidayBase = 1}}),
                    BaseSumsRecord(4, {{.month = 12, .year = 2014, .holidayBase = 5},
                                       {.month = 1, .year = 2010, .holidayBase = 6}})});
  MigrateHolidayBases();
  const std::vector<std::uint8_t> bytes = ReadFileBytes(dir / "StaffHolidayBases.bin");
  ASSERT_EQ(bytes.size(), 3 * kStaffHolidayBaseSize);
  const auto entry = [&](std::size_t i) {
    const std::uint8_t* p = bytes.data() + i * kStaffHolidayBaseSize;
    return std::tuple{ReadU32(p), int(ReadU16(p + 4)), ReadI32(p + 6), ReadI32(p + 6 + 4 * 2),
                      ReadI32(p + 6 + 4 * 11)};
  };
  EXPECT_EQ(entry(0), (std::tuple{4u, 2010, 600, 0, 0}));
  EXPECT_EQ(entry(1), (std::tuple{4u, 2014, 0, 0, 500}));
  EXPECT_EQ(entry(2), (std::tuple{9u, 2011, 0, 1234, 0}));

  WriteFileText(dir / "StaffHolidayBases.bin", "");
  MigrateHolidayBases();
  EXPECT_TRUE(ReadFileBytes(dir / "StaffHolidayBases.bin").empty());
}

}  // namespace
