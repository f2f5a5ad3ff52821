/*
 * Builds payslips in memory from short lists of items, runs one step of the payslip calculation on
 * them and compares the resulting codes and amounts in order. The steps also read state that
 * outlives a call: the open tables, the extra-pay rows, the extra payments store and the
 * calculation options. The fixture therefore clears all four around each test, and a test sets up
 * just what its step needs before calling it.
 */
#include "payroll/engine/payslip_calc.h"

#include <gtest/gtest.h>

#include <vector>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/extra_pay.h"
#include "payroll/engine/extra_payments.h"
#include "payroll/engine/payments_fixture.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"

namespace {

struct Item {
  std::uint16_t code;
  double amount;
};

// A refused item fails the test through EXPECT_TRUE but does not stop it. The default id 7 is the
// employee the one-off payment entries are saved under.
PayrollRecord Payslip(std::vector<Item> accruals, std::vector<Item> deductions,
                      std::uint32_t id = 7) {
  PayrollRecord p;
  p.employeeId = id;
  for (const Item& a : accruals) EXPECT_TRUE(AddAccrualItem(a.code, 0, a.amount, p));
  for (const Item& d : deductions) EXPECT_TRUE(AddDeductionItem(d.code, 0, d.amount, p));
  return p;
}

// Reads only the first deductionCount slots and keeps their order, so a comparison also pins where
// a new deduction is placed.
std::vector<Item> Deductions(const PayrollRecord& p) {
  std::vector<Item> out;
  for (int i = 0; i < p.deductionCount; ++i)
    out.push_back({p.deductionCodes[i], p.deductionAmounts[i]});
  return out;
}

std::vector<std::uint16_t> AccrualCodes(const PayrollRecord& p) {
  return {p.accrualCodes.begin(), p.accrualCodes.begin() + p.accrualCount};
}

// Codes must match exactly, while amounts get a tolerance because a difference such as 1000 -
// 268.30 has no exact binary form.
bool operator==(const Item& a, const Item& b) {
  return a.code == b.code && std::abs(a.amount - b.amount) < 1e-9;
}
void PrintTo(const Item& i, std::ostream* os) {
  *os << i.code << ":" << i.amount;
}

class PayslipCalcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseAllTables();
    FreeExtraPayRows();
    CloseExtraPayments();
    SetCalcOptions(0, 0, 0);
  }
  // Runs before the member dir is destroyed, so the tables and the store are closed while their
  // folder still exists.
  void TearDown() override {
    SetCalcOptions(0, 0, 0);
    CloseExtraPayments();
    FreeExtraPayRows();
    CloseAllTables();
  }

  ScopedDataFolder dir;
};

// The codes do not rise with the bank number (14 gives 14095, 15 gives 14032), so they cannot be
// computed from it.
TEST_F(PayslipCalcTest, CardTransferCodesFollowTheBankNumbers) {
  EXPECT_EQ(CardTransferCodeOfBank(1), 14030);
  EXPECT_EQ(CardTransferCodeOfBank(3), 14040);
  EXPECT_EQ(CardTransferCodeOfBank(14), 14095);
  EXPECT_EQ(CardTransferCodeOfBank(15), 14032);
  EXPECT_EQ(CardTransferCodeOfBank(18), 14062);
  EXPECT_EQ(CardTransferCodeOfBank(27), 14082);
  EXPECT_EQ(CardTransferCodeOfBank(0), 0);
  EXPECT_EQ(CardTransferCodeOfBank(28), 0);
  for (int bank = 1; bank <= 27; ++bank)
    EXPECT_TRUE(IsCardTransferKind(CardTransferCodeOfBank(bank))) << bank;
}

TEST_F(PayslipCalcTest, FinishingBooksTheNetPayToTheCardOfTheBank) {
  struct Case {
    int option;
    int bank;
    std::vector<Item> deductions;
    std::vector<Item> finished;
    double totalDeductions;
  };
  // Accruals are 1000.00 in each case. In the first, 1000 - 100 - 168.30 leaves 731.70 for the
  // card. In the second, keeping the old transfer of 500 would leave only 231.70. Deductions of
  // 1005 give a net of -5, so nothing is booked and the total stays 1005. With bank 0 the old
  // transfer of 9 is still removed, though none replaces it.
  const std::vector<Case> cases = {
      {1,
       3,
       {{14000, 100.00}, {14100, 168.30}},
       {{14000, 100.00}, {14100, 168.30}, {14040, 731.70}},
       1000.00},
      // An old transfer and an amount below a stotinka go first.
      {1,
       3,
       {{14040, 500.00}, {14000, 268.30}, {14100, 0.004}},
       {{14000, 268.30}, {14040, 731.70}},
       1000.00},
      {1, 3, {{14000, 1005.00}}, {{14000, 1005.00}}, 1005.00},           // no net pay
      {0, 3, {{14000, 268.30}}, {{14000, 268.30}}, 268.30},              // option off
      {1, 0, {{14000, 268.30}, {14040, 9}}, {{14000, 268.30}}, 268.30},  // no bank
      {1, 28, {{14000, 268.30}}, {{14000, 268.30}}, 268.30},             // no code
  };
  for (const Case& c : cases) {
    SetCalcOptions(0, c.option, 0);
    PayrollRecord p = Payslip({{10000, 900.00}, {10005, 100.00}}, c.deductions);
    FinishPayslip(p, c.bank);
    EXPECT_EQ(Deductions(p), c.finished) << c.option << " " << c.bank;
    EXPECT_DOUBLE_EQ(p.totalAccruals, 1000.00);
    EXPECT_NEAR(p.totalDeductions, c.totalDeductions, 1e-9);
  }
}

TEST_F(PayslipCalcTest, TheCardBankIsTheAccountBankElseThePaymentBank) {
  // Covers field 105 filled, absent and 0; the last two both fall back to field 100. Employee 4
  // has no record and gets 0.
  WriteRecordFile(dir / "BankData.dat",
                  {TestRecord(1).Int(100, 3).Int(105, 7), TestRecord(2).Int(100, 3),
                   TestRecord(3).Int(100, 3).Int(105, 0)});
  ASSERT_TRUE(RegisterTable(kTableBankData, "./BankData.dat"));
  EXPECT_EQ(GetEmployeeCardBank(1), 7);
  EXPECT_EQ(GetEmployeeCardBank(2), 3);
  EXPECT_EQ(GetEmployeeCardBank(3), 3);
  EXPECT_EQ(GetEmployeeCardBank(4), 0);
}

TEST_F(PayslipCalcTest, ExtraPayMonthsKeepPaidAccrualsAndAddTheirAdvances) {
  // March: 10140 paid and advanced, 10145 paid only; 10150 not paid.
  SetExtraPayRows(std::vector<ExtraPayMonth>{{3, 2025, 1 | 2, 1}});
  // 10140 appears twice to show that each occurrence gets its own 14010 deduction, 50 and 5, not
  // one of 55.
  PayrollRecord p = Payslip({{10000, 1000}, {10140, 50}, {10145, 60}, {10150, 70}, {10140, 5}}, {});
  ApplyExtraPayMonth(p, 3, 2025);
  EXPECT_EQ(AccrualCodes(p), (std::vector<std::uint16_t>{10000, 10140, 10145, 10140}));
  EXPECT_EQ(Deductions(p), (std::vector<Item>{{14010, 50}, {14010, 5}}));

  // A month without a row removes every extra-pay accrual.
  PayrollRecord q = Payslip(
      {{10140, 1}, {10142, 2}, {10000, 1000}, {10145, 3}, {10150, 4}, {10155, 5}, {10156, 6}}, {});
  ApplyExtraPayMonth(q, 4, 2025);
  EXPECT_EQ(AccrualCodes(q), (std::vector<std::uint16_t>{10000}));
  EXPECT_EQ(q.deductionCount, 0);
}

TEST_F(PayslipCalcTest, OneOffPaymentsPaidAsAdvancesAreDeductedInTheirPayMonth) {
  OpenExtraPayments();
  ExtraPaymentEntry results;
  results.employee = 7, results.year = 2025, results.code = 10190, results.amount = 100,
  results.payMonth = 10;
  results.deduct = 1;
  ASSERT_TRUE(SaveExtraPayment(results));
  ExtraPaymentEntry thirteenth = results;
  thirteenth.code = 10195, thirteenth.payMonth = 1;
  ASSERT_TRUE(SaveExtraPayment(thirteenth));  // of 2025, paid in January 2026

  // The deduction is the sum of the payslip's own items, 300 + 20 = 320, not the 100 stored in the
  // entry. The 40 of 10195 stays out because its entry has pay month 1.
  PayrollRecord p = Payslip({{10000, 1000}, {10190, 300}, {10325, 20}, {10195, 40}}, {});
  AddExtraPaymentAdvances(p, 10, 2025);
  EXPECT_EQ(Deductions(p), (std::vector<Item>{{14013, 320}}));

  PayrollRecord other = Payslip({{10190, 300}}, {});
  AddExtraPaymentAdvances(other, 11, 2025);  // not the pay month
  EXPECT_EQ(other.deductionCount, 0);

  // In January the entries of the year before count.
  PayrollRecord january = Payslip({{10195, 500}, {10330, 1}}, {});
  AddExtraPaymentAdvances(january, 1, 2026);
  EXPECT_EQ(Deductions(january), (std::vector<Item>{{14028, 501}}));

  // Same item and month as the first payslip, but employee id 0 matches no entry.
  PayrollRecord nobody = Payslip({{10190, 300}}, {}, 0);
  AddExtraPaymentAdvances(nobody, 10, 2025);
  EXPECT_EQ(nobody.deductionCount, 0);
}

}  // namespace
