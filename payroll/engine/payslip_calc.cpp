#include "payroll/engine/payslip_calc.h"

#include <array>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/extra_pay.h"
#include "payroll/engine/extra_payments.h"
#include "payroll/engine/money.h"
#include "payroll/engine/payment_kinds.h"
#include "shared/records/table_registry.h"

namespace {

constexpr std::int16_t kBankFieldPaymentBank = 100;
constexpr std::int16_t kBankFieldAccountBank = 105;

// The card-transfer deduction of each bank number, bank 1 first.
constexpr std::array<std::uint16_t, 27> kCardTransferByBank = {
    14030, 14035, 14040, 14045, 14050, 14055, 14060, 14065, 14070, 14075, 14080, 14085, 14090, 14095,
    14032, 14037, 14042, 14062, 14072, 14073, 14074, 14076, 14077, 14078, 14079, 14081, 14082,
};

bool IsZeroAmount(double amount) { return amount > -kMinMoney && amount < kMinMoney; }

double SumOfAccruals(const PayrollRecord& record, std::uint16_t a, std::uint16_t b) {
  double sum = 0;
  for (int i = 0; i < record.accrualCount; ++i)
    if (record.accrualCodes[i] == a || record.accrualCodes[i] == b) sum += record.accrualAmounts[i];
  return sum;
}

// The deduction of the one-off payment's advance, when its entry says it is
// deducted in this month.
void AddAdvanceOf(PayrollRecord& record, double amount, std::uint32_t paymentCode, std::uint16_t deductionCode,
                  int month, int year) {
  if (amount < kMinMoney) return;
  ExtraPaymentEntry entry;
  FindExtraPayment(record.employeeId, year, paymentCode, entry);
  if (entry.deduct != 0 && entry.payMonth == month) AddDeductionItem(deductionCode, 0, amount, record);
}

}  // namespace

// ---- finishing ------------------------------------------------------------------------

std::uint16_t CardTransferCodeOfBank(int bank) {
  if (bank < 1 || bank > int(kCardTransferByBank.size())) return 0;
  return kCardTransferByBank[std::size_t(bank - 1)];
}

int GetEmployeeCardBank(std::uint32_t employeeId) {
  const std::int32_t account = TableGetFieldInt(kTableBankData, employeeId, kBankFieldAccountBank, 4);
  return account != 0 ? account : TableGetFieldInt(kTableBankData, employeeId, kBankFieldPaymentBank, 4);
}

void FinishPayslip(PayrollRecord& record, int bank) {
  for (int i = record.deductionCount - 1; i >= 0; --i)
    if (IsCardTransferKind(record.deductionCodes[i]) || IsZeroAmount(record.deductionAmounts[i]))
      RemoveDeductionItem(i, record);
  record.totalAccruals = 0;
  for (int i = 0; i < record.accrualCount; ++i) record.totalAccruals += record.accrualAmounts[i];
  record.totalDeductions = 0;
  for (int i = 0; i < record.deductionCount; ++i) record.totalDeductions += record.deductionAmounts[i];

  const std::uint16_t code = CardTransferCodeOfBank(bank);
  if (GetCardTransferOption() == 0 || code == 0) return;
  const double net = RoundMoney(record.totalAccruals - record.totalDeductions);
  if (net >= kMinMoney && AddDeductionItem(code, 0, net, record)) record.totalDeductions = record.totalAccruals;
}

// ---- extra pay ------------------------------------------------------------------------

void ApplyExtraPayMonth(PayrollRecord& record, int month, int year) {
  ExtraPayMonth row;
  GetExtraPayMonth(month, year, row);
  for (const ExtraPayPair& pair : kExtraPayPairs) {
    for (int i = 0; i < record.accrualCount;) {
      if (record.accrualCodes[i] != pair.accrual) {
        ++i;
        continue;
      }
      if ((row.advanceMask & pair.bit) != 0)
        AddDeductionItem(std::uint16_t(pair.deduction), 0, record.accrualAmounts[i], record);
      if ((row.paidMask & pair.bit) == 0)
        RemoveAccrualItem(i, record);
      else
        ++i;
    }
  }
}

void AddExtraPaymentAdvances(PayrollRecord& record, int month, int year) {
  if (record.employeeId == 0 || record.accrualCount == 0) return;
  const int entryYear = month == 1 ? year - 1 : year;
  AddAdvanceOf(record, SumOfAccruals(record, 10190, 10325), kExtraPaymentResults, 14013, month, entryYear);
  AddAdvanceOf(record, SumOfAccruals(record, 10195, 10330), kExtraPaymentThirteenth, 14028, month, entryYear);
}
