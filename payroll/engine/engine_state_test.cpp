#include "payroll/engine/engine_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "payroll/engine/engine_scope.h"
#include "payroll/engine/extra_pay.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payments_fixture.h"
#include "payroll/engine/statutory.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/files.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

// ---- PayrollCalculationSettings.cfg ---------------------------------------------

class CalcSettingsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::filesystem::remove(dir / "PayrollCalculationSettings.cfg");
    LoadCalcSettings();
  }
  ScopedDataFolder dir;
};

std::vector<std::uint8_t> SettingsBytes(std::size_t size, std::uint8_t flag, std::uint8_t month,
                                        std::uint16_t year) {
  std::vector<std::uint8_t> bytes(size, 0xEE);  // the other bytes mean nothing
  if (size >= 12) {
    bytes[8] = flag;
    bytes[9] = month;
    WriteU16(&bytes[10], year);
  }
  return bytes;
}

TEST_F(CalcSettingsTest, ReadByItsFirst128Bytes) {
  struct Case {
    std::size_t size;
    std::uint8_t flag, month;
    std::uint16_t year;
    CalcSettings expected;
  } cases[] = {
      {128, 1, 7, 2024, {1, 7, 2024}},
      {129, 1, 7, 2024, {1, 7, 2024}},  // a longer file by its first 128 bytes
      {127, 1, 7, 2024, {}},            // too short: ignored
      {128, 0, 1, 2023, {0, 1, 2023}},  // the flag off: the start month is not used
      {128, 1, 13, 2024, {}},           // month out of range
      {128, 1, 0, 2024, {}},
      {128, 1, 7, 1999, {}},  // year out of range
      {128, 1, 7, 2101, {}},
      {128, 1, 12, 2100, {1, 12, 2100}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteWholeFile(
        dir / "PayrollCalculationSettings.cfg",
        std::span<const std::uint8_t>(SettingsBytes(c.size, c.flag, c.month, c.year))));
    LoadCalcSettings();
    EXPECT_EQ(GetCalcSettings(), c.expected) << c.size << " " << int(c.month) << "." << c.year;
  }
  std::filesystem::remove(dir / "PayrollCalculationSettings.cfg");
  LoadCalcSettings();
  EXPECT_EQ(GetCalcSettings(), CalcSettings{});
}

TEST_F(CalcSettingsTest, FoundWithoutRegardToCase) {
  EXPECT_EQ(GetCalcSettingsPath(), dir / "PayrollCalculationSettings.cfg");
  ASSERT_TRUE(WriteWholeFile(dir / "PAYROLLCALCULATIONSETTINGS.CFG",
                             std::span<const std::uint8_t>(SettingsBytes(128, 1, 3, 2025))));
  LoadCalcSettings();
  EXPECT_EQ(GetCalcSettings(), (CalcSettings{1, 3, 2025}));
  std::filesystem::remove(dir / "PAYROLLCALCULATIONSETTINGS.CFG");
}

// ---- engine month ----------------------------------------------------------------

TEST(EngineMonth, MonthAndYearChangeTogether) {
  SetEngineMonth(12, 2025);
  EXPECT_EQ(GetEngineMonth(), 12);
  EXPECT_EQ(GetEngineYear(), 2025);
  SetEngineMonth(1, 2026);
  EXPECT_EQ(GetEngineMonth(), 1);
  EXPECT_EQ(GetEngineYear(), 2026);
}

// ---- month-aware readers -----------------------------------------------------------

class MonthReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEngineMonth(4, 2025);
    std::filesystem::create_directories(dir / "Archives");
    WriteRecordFile(dir / "Staff.dat",
                    {TestRecord(5).Text(350, "1500.005").Text(110, "Live").Int(615, 4, 1)});
    WriteRecordFile(dir / "SalData.dat", {TestRecord(5).Text(14507, "8.38")});
    WriteRecordFile(dir / "Archives" / "S_03_25.dat",
                    {TestRecord(5).Text(350, "1400").Text(110, "Closed").Int(615, 3, 1),
                     TestRecord(7).Text(350, "900").Text(110, "Closed7")});
    WriteRecordFile(dir / "Archives" / "SC_03_25.dat",
                    {TestRecord(5).Text(350, "1450").Text(110, "Corrected").Int(615, 2, 1)});
    WriteRecordFile(dir / "Archives" / "SD_03_25.dat", {TestRecord(5).Text(14507, "7.5")});
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
    ASSERT_TRUE(RegisterTable(kTablePayrollData, "./SalData.dat"));
  }

  static std::string TableField(int month, int year, TableId table, std::uint32_t id,
                                std::int16_t tag) {
    std::array<char, 64> text{};
    const std::size_t n = ReadTableFieldOfMonth(month, year, table, id, FieldTag(tag), text);
    EXPECT_EQ(std::strlen(text.data()), n);
    return std::string(text.data(), n);
  }

  ScopedDataFolder dir;
  TableRegistryScope tables_;
};

TEST_F(MonthReadersTest, StaffFieldsOfTheEngineMonthAndOfPastMonths) {
  struct Case {
    std::uint32_t id;
    int month, year;
    std::int32_t flag;
    std::string name;
    double salary;
  } cases[] = {
      {5, 4, 2025, 4, "Live", 1500.01},    // engine month: the live table
      {5, 3, 2025, 2, "Corrected", 1450},  // past month: the corrected copy first
      {7, 3, 2025, 0, "Closed7", 900},     // ... else the archive
      {9, 3, 2025, 0, "", 0},              // nobody: zeros
      {5, 2, 2025, 0, "", 0},              // a month without archives
      {5, 5, 2025, 0, "", 0},              // a later month has no archive either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.month));
    EXPECT_EQ(ReadStaffIntOfMonth(c.id, c.month, c.year, FieldTag{615}, 1), c.flag);
    EXPECT_EQ(ReadStaffTextOfMonth(c.id, c.month, c.year, FieldTag{110}), c.name);
    EXPECT_DOUBLE_EQ(GetSalaryOfMonth(c.id, c.month, c.year), c.salary);
  }
}

TEST_F(MonthReadersTest, TableFieldsOfAMonth) {
  // Before the engine month the plain archive of the table, never a corrected copy.
  EXPECT_EQ(TableField(3, 2025, kTableStaff, 5, 110), "Closed");
  EXPECT_EQ(TableField(3, 2025, kTablePayrollData, 5, 14507), "7.5");
  // The engine month and later months: the live table.
  EXPECT_EQ(TableField(4, 2025, kTablePayrollData, 5, 14507), "8.38");
  EXPECT_EQ(TableField(9, 2026, kTableStaff, 5, 110), "Live");
  // Missing archive, record or field: an empty text.
  EXPECT_EQ(TableField(1, 2025, kTableStaff, 5, 110), "");
  EXPECT_EQ(TableField(3, 2025, kTableStaff, 9, 110), "");
  EXPECT_EQ(TableField(3, 2025, kTableStaff, 5, 999), "");
  EXPECT_EQ(TableField(3, 2025, kTableCalendar, 5, 110), "");  // a table without archives
  // A short buffer gets what fits.
  std::array<char, 4> small{};
  EXPECT_EQ(ReadTableFieldOfMonth(3, 2025, kTableStaff, 5, FieldTag{110}, small), 3u);
  EXPECT_STREQ(small.data(), "Clo");
}

// ---- start, end and the engine lock -----------------------------------------------

class EngineStartTest : public PaymentsTest {
 protected:
  void SetUp() override {
    PaymentsTest::SetUp();
    RecordFileBuilder minSal;
    minSal.Add(TestRecord(1).Text(1, "01.01.2025").Text(2, "1077").Text(3, "1077").Text(4, "4130"));
    minSal.WriteTo(dir / "MinSal.dat");
    RecordFileBuilder tax;
    tax.Add(TestRecord(1).Text(1, "0").Text(4, "10"));
    tax.WriteTo(dir / "TaxTbl1.dat");
    TestRecord month(1);
    month.Text(101, "2025").Text(102, "5").Text(201, "1");
    RecordFileBuilder calendar;
    calendar.Add(month);
    calendar.WriteTo(dir / "Calendar.dat");
    std::vector<std::uint8_t> extraPay(kExtraPayRowSize);
    extraPay[0] = 12;
    WriteU16(&extraPay[1], 2025);
    WriteU32(&extraPay[3], 1);
    ASSERT_TRUE(WriteWholeFile(dir / "ExtraPay.cfg", std::span<const std::uint8_t>(extraPay)));
    ASSERT_TRUE(RegisterTable(kTableMinSal, "./MinSal.dat"));
    ASSERT_TRUE(RegisterTable(kTableTaxMonthly, "./TaxTbl1.dat"));
    ASSERT_TRUE(RegisterTable(kTableCalendar, "./Calendar.dat"));
    RegisterPayments({KindRecord(10000, "1"), KindRecord(10185, "1").Text(13, "00011"),
                      KindRecord(11000, "1").Text(13, "0001")});
  }
  void TearDown() override { PaymentsTest::TearDown(); }
  PayrollEngineScope engine_;
};

TEST_F(EngineStartTest, InitLoadsEveryTableAndFreeDropsThem) {
  InitPayrollEngine(5, 2025);
  EXPECT_EQ(GetEngineMonth(), 5);
  EXPECT_EQ(GetEngineYear(), 2025);
  EXPECT_EQ(WorkCalendarMonthCount(), 1);
  EXPECT_EQ(WorkingDaysInMonth(5, 2025), 30);  // the cached month has only the 1st off
  EXPECT_DOUBLE_EQ(GetMinimumWage(5, 2025), 1077);
  EXPECT_TRUE(HasCurrentTaxTable());
  EXPECT_GT(PaymentKindCount(), 3);
  // The social-expense rule: 10185 moves from group 5 to group 4.
  EXPECT_EQ(GetPaymentKind(10185)->fundType, 2);
  EXPECT_EQ(GetPaymentKind(10185)->sumGroups, GetSumGroupMask(4));
  EXPECT_EQ(GetExtraPayRows().size(), 1u);

  FreePayrollEngine();
  EXPECT_EQ(WorkCalendarMonthCount(), 0);
  EXPECT_EQ(GetMinimumWage(5, 2025), 0);
  EXPECT_FALSE(HasCurrentTaxTable());
  EXPECT_EQ(PaymentKindCount(), 0);
  EXPECT_TRUE(GetExtraPayRows().empty());
}

TEST_F(EngineStartTest, ASwapHeldUnderTheLockIsNeverSeenByAnotherCalculation) {
  std::filesystem::create_directories(dir / "Archives");
  WriteRecordFile(dir / "Archives" / "PM_12_24.dat", {KindRecord(11000, "1").Text(13, "01")});
  InitPayrollEngine(5, 2025);
  const std::uint32_t current = GetPaymentKind(11000)->sumGroups;
  ASSERT_EQ(current, GetSumGroupMask(4));

  std::atomic<bool> stop = false;
  std::atomic<int> wrongPast = 0, swaps = 0;
  std::jthread worker([&] {
    while (!stop) {
      EngineLock lock;
      UseArchivedPaymentKinds(12, 2024);
      std::this_thread::yield();
      if (GetPaymentKind(11000)->sumGroups != GetSumGroupMask(2)) ++wrongPast;
      RestoreCurrentPaymentKinds();
      ++swaps;
    }
  });
  int wrongCurrent = 0;
  for (int i = 0; i < 2000 || swaps < 50; ++i) {
    EngineLock lock;
    const std::uint32_t first = GetPaymentKind(11000)->sumGroups;
    std::this_thread::yield();
    if (first != current || GetPaymentKind(11000)->sumGroups != current) ++wrongCurrent;
  }
  stop = true;
  worker.join();
  EXPECT_EQ(wrongCurrent, 0);
  EXPECT_EQ(wrongPast, 0);
  EXPECT_GT(swaps, 0);
}

}  // namespace
