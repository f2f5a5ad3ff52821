// A hand correction of a closed month's payslip stores only what its user
// changed, over the payslip as the month's archive holds it at the write.
#pragma once

#include <functional>

#include "payroll/engine/payslip.h"

// Puts the changes an editor of the payslip's items made, from `shown` (the
// payslip as it showed it) to `edited`, over `target` (the payslip as the
// file holds it now), each list on its own.  An item is the n-th item of
// its code in its list: one the user changed goes over that item of the
// target (added at the list's end where the target has none), one he took
// away goes from it, one he added is added at the list's end; the target's
// other items, those another program changed meanwhile too, stay as they
// are.  False when a list of the target cannot take an added item (the
// target then holds what fitted).  The totals are the caller's.
[[nodiscard]] bool ApplyPayslipItemChanges(const PayrollRecord& shown, const PayrollRecord& edited,
                                           PayrollRecord& target);

// The changes an editor of the payslip's items made, from `shown` (the
// payslip as the P_ archive held it when the editor opened) to `edited`,
// stored over the payslip as the archive holds it at the write
// (ApplyPayslipItemChanges); `totals` then works out the totals of the
// result from the payslip as the file held it (held).  Only what that
// changed goes over the record the file holds, and the month's base sums
// follow, as SaveArchivedPayroll does.  False, with nothing else done, when
// the payslip could not be stored.
using PayslipTotals = std::function<void(PayrollRecord& payslip, const PayrollRecord& held)>;
[[nodiscard]] bool StoreArchivedPayslipChanges(int month, int year, const PayrollRecord& shown,
                                               const PayrollRecord& edited,
                                               const PayslipTotals& totals);
