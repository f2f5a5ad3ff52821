// Payslips for the tests, built in code, and their stored form as records of
// a payslip file (Payroll.dat or a month archive); a data folder of live
// tables and month archives written from such records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "payroll/engine/engine_scope.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/payments_fixture.h"
#include "payroll/engine/payslip.h"
#include "platform/numtext.h"
#include "shared/records/payroll_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"

struct PayslipItem {
  std::uint16_t code;
  double amount;
};

inline PayrollRecord Payslip(std::uint32_t id, std::vector<PayslipItem> accruals,
                             std::vector<PayslipItem> deductions = {}, double taxBase = 0) {
  PayrollRecord p;
  p.employeeId = id;
  for (const PayslipItem& i : accruals) EXPECT_TRUE(AddAccrualItem(i.code, 0, i.amount, p));
  for (const PayslipItem& i : deductions) EXPECT_TRUE(AddDeductionItem(i.code, 0, i.amount, p));
  p.taxBase = taxBase;
  return p;
}

// The stored form of a payslip as a record of a payslip file.
inline TestRecord Stored(const PayrollRecord& p) {
  PackedPayroll packed;
  PackPayrollItems(packed, p);
  TestRecord r(p.employeeId);
  if (packed.taxBase != 0) r.Int(kPayrollFieldTaxBase, packed.taxBase);
  r.Int(kPayrollFieldAccrualCount, packed.accrualCount, 1);
  r.Int(kPayrollFieldDeductionCount, packed.deductionCount, 1);
  std::int16_t tag = kPayrollFieldFirstItem.Number();
  const auto item = [&](std::int16_t code, std::int32_t amount) {
    std::vector<std::uint8_t> bytes(PayslipTableRecord::kItemSize);
    WriteU16(&bytes[0], static_cast<std::uint16_t>(code));
    WriteU32(&bytes[4], static_cast<std::uint32_t>(amount));
    r.Raw(tag++, bytes);
  };
  for (int i = 0; i < packed.accrualCount; ++i)
    item(packed.accrualCodes[std::size_t(i)], packed.accrualAmounts[std::size_t(i)]);
  for (int i = 0; i < packed.deductionCount; ++i)
    item(packed.deductionCodes[std::size_t(i)], packed.deductionAmounts[std::size_t(i)]);
  return r;
}

// A data folder with the engine started, whose live tables and month
// archives the test writes.
class PayrollMonthsTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir / "Archives"); }

  // The archive of the prefix ("S", "P", "SD", "PC", ...) and the month.
  void Archive(const char* prefix, int month, int year, std::vector<TestRecord> records) {
    WriteRecordFile(dir / "Archives" / StrPrintf("%s_%02d_%02d.dat", prefix, month, year - 2000),
                    std::move(records));
  }
  // The live tables of the engine month.
  void Live(int month, int year, std::vector<TestRecord> staff, std::vector<TestRecord> payslips,
            std::vector<TestRecord> salData = {}) {
    SetEngineMonth(month, year);
    WriteRecordFile(dir / "Staff.dat", std::move(staff));
    WriteRecordFile(dir / "Payroll.dat", std::move(payslips));
    WriteRecordFile(dir / "SalData.dat", std::move(salData));
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
    ASSERT_TRUE(RegisterTable(kTablePayslips, "./Payroll.dat"));
    ASSERT_TRUE(RegisterTable(kTablePayrollData, "./SalData.dat"));
  }

  ScopedDataFolder dir;
  // The engine ends before the tables it reads.
  TableRegistryScope tables_;
  PayrollEngineScope engine_;
};
