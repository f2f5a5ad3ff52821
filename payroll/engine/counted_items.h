// The items of a payslip that the engine's sums count: accrual-side items
// (accruals and absences) whose kinds the catalogue knows and that the engine
// does not generate itself.
#pragma once

#include <algorithm>
#include <cstddef>

#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip.h"

// Calls visit(kind, quantity, amount) for each such item in order; the
// caller holds PaymentKindCatalogueMutex().
template <typename Visit>
void ForEachCountedAccrual(const PayrollRecord& payslip, Visit visit) {
  const int count = std::min<int>(payslip.accrualCount, kMaxPayslipItems);
  for (int i = 0; i < count; ++i) {
    const std::uint32_t code = payslip.accrualCodes[std::size_t(i)];
    const PaymentKind* kind = FindPaymentKind(code);
    if (!kind || IsGeneratedPaymentKind(code)) continue;
    visit(*kind, double(payslip.accrualQuantities[std::size_t(i)]),
          payslip.accrualAmounts[std::size_t(i)]);
  }
}
