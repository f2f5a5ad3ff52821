// A small company for the bank tests: staff, their bank data, the banks'
// payer settings, employers, payroll data and payslips, written in code.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "payroll/banks/bank_catalogue.h"
#include "payroll/banks/bank_records.h"
#include "payroll/engine/payslip.h"
#include "payroll/engine/payslip_calc.h"
#include "platform/codepage.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"

class BankFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseAllTables();
    SystemSettings settings;
    settings.SetMarker(1);
    settings.SetCurrentMonth(3);
    settings.SetCurrentYear(2024);
    SetSystemSettings(settings);
  }
  void TearDown() override { CloseAllTables(); }

  // An employee: names (1251), employer, division, personal number.
  TestRecord& Employee(std::uint32_t id, std::string_view first, std::string_view middle,
                       std::string_view last, std::int32_t employer = 1,
                       std::int32_t division = 0) {
    staff_.push_back(TestRecord(id));
    TestRecord& r = staff_.back();
    r.Text(110, first).Text(120, middle).Text(130, last).Text(150, "7501020018");
    if (employer) r.Int(310, employer);
    if (division) r.Int(300, division);
    return r;
  }
  // The employee's bank data: file bank, account bank, "to send", account.
  TestRecord& Account(std::uint32_t id, std::int32_t fileBank, std::string_view account,
                      std::string_view toSend = "Да"_cp.view(), std::int32_t accountBank = 0) {
    bankData_.push_back(TestRecord(id));
    TestRecord& r = bankData_.back();
    r.Int(kBankDataFileBank, fileBank);
    if (accountBank) r.Int(kBankDataAccountBank, accountBank);
    if (!toSend.empty()) r.Text(kBankDataToSend, toSend);
    if (!account.empty()) r.Text(kBankDataAccount, account);
    return r;
  }
  TestRecord& Bank(std::uint32_t id) {
    banks_.push_back(TestRecord(id));
    return banks_.back().Text(100, std::to_string(id));
  }
  // A bank of the common mass-payment layout with all its payer fields.
  TestRecord& PayerBank(std::uint32_t id) {
    return Bank(id)
        .Text(200, "BG79SOMB91301234567890")
        .Text(201, "BGN")
        .Text(202, "5.3.2024")
        .Text(203, "SOMBBGSF")
        .Text(204, "Фирма ООД"_cp)
        .Text(205, "Заплата"_cp)
        .Text(206, "Аванс"_cp)
        .Text(207, "Други"_cp);
  }
  TestRecord& Employer(std::uint32_t id, std::string_view code, std::string_view name) {
    employers_.push_back(TestRecord(id));
    return employers_.back().Text(10, code).Text(60, name);
  }
  // Payroll data (SalData.dat) of the employee.
  TestRecord& PayrollData(std::uint32_t id) {
    payrollData_.push_back(TestRecord(id));
    return payrollData_.back();
  }
  // A payslip of the current month: accruals and deductions (code, amount).
  void Payslip(std::uint32_t id, std::initializer_list<std::pair<std::uint16_t, double>> accruals,
               std::initializer_list<std::pair<std::uint16_t, double>> deductions) {
    PayrollRecord p;
    p.employeeId = id;
    for (auto [code, amount] : accruals) EXPECT_TRUE(AddAccrualItem(code, 0, amount, p)) << code;
    for (auto [code, amount] : deductions)
      EXPECT_TRUE(AddDeductionItem(code, 0, amount, p)) << code;
    payslips_.push_back(p);
  }

  void Register() {
    Write("Staff.dat", kTableStaff, staff_);
    Write("BankData.dat", kTableBankData, bankData_);
    Write("Banks.dat", kTableBanks, banks_);
    Write("Employers.dat", kTableEmployers, employers_);
    Write("SalData.dat", kTablePayrollData, payrollData_);
    Write("Payroll.dat", kTablePayslips, {});
    for (const PayrollRecord& p : payslips_) {
      RecordBuffer record{};
      TableNewRecordHeader(kTablePayslips, record);
      SetRecordId(p.employeeId, record);
      PackPayroll(p, record);
      ASSERT_TRUE(TableWriteRecord(kTablePayslips, record));
    }
  }

  // Forgets every table and record, for the next case of a table.
  void Reset() {
    CloseAllTables();
    staff_.clear();
    bankData_.clear();
    banks_.clear();
    employers_.clear();
    payrollData_.clear();
    payslips_.clear();
  }

  ScopedDataFolder dir;

 private:
  void Write(const char* name, std::int32_t table, const std::vector<TestRecord>& records) {
    RecordFileBuilder builder;
    for (const TestRecord& r : records) builder.Add(r);
    builder.WriteTo(dir / name);
    ASSERT_TRUE(RegisterTable(table, std::string("./") + name));
  }

  std::vector<TestRecord> staff_, bankData_, banks_, employers_, payrollData_;
  std::vector<PayrollRecord> payslips_;
};

// n blanks, for hand-built expected lines.
inline std::string Blanks(std::size_t n) {
  return std::string(n, ' ');
}
