// The items of a payslip that the engine's sums count: accrual-side items
// (accruals and absences) whose kinds the catalogue knows and that the engine
// does not generate itself.
#pragma once

#include <algorithm>
#include <cstddef>

#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip.h"

// Calls visit(kind, quantity, amount) for each such item in order, the kinds
// taken from the given catalogue (sorted by code).
template <typename Visit>
void ForEachCountedAccrualIn(std::span<const PaymentKind> kinds, const PayrollRecord& payslip,
                             Visit visit) {
  const int count = std::min<int>(payslip.accrualCount, kMaxPayslipItems);
  for (int i = 0; i < count; ++i) {
    const std::uint32_t code = payslip.accrualCodes[std::size_t(i)];
    const PaymentKind* kind = FindPaymentKindIn(kinds, code);
    if (!kind || IsGeneratedPaymentKind(code)) continue;
    visit(*kind, double(payslip.accrualQuantities[std::size_t(i)]),
          payslip.accrualAmounts[std::size_t(i)]);
  }
}

// The same over the program's catalogue; the caller holds
// PaymentKindCatalogueMutex().
template <typename Visit>
void ForEachCountedAccrual(const PayrollRecord& payslip, Visit visit) {
  ForEachCountedAccrualIn(PaymentKinds(), payslip, visit);
}
