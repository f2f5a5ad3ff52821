// A hand correction of a closed month's payslip stores only what its user
// changed, over the payslip as the month's archive holds it at the write.
#pragma once

#include <functional>

#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"

// Puts the changes an editor of the payslip's items made, from `shown` (the
// payslip as it showed it) to `edited`, over `target` (the payslip as the
// file holds it now), each list on its own, through the one list merge
// (ApplyShownChanges).  An item is the target's item equal to the one the
// editor showed (code, quantity and amount; of two equal items the first
// is the first): one the user changed goes over it, one he took away goes
// from it, one he added is added at the list's end; the target's other
// items, those another program changed or added meanwhile, stay as they
// are.  A change of an item that is not in the target as shown any more
// (another program changed or took it away) is not made and is counted in
// `refused`.  `fitted` is false when a list of the target cannot take an
// added item (the target then holds what fitted).  The totals are the
// caller's.
struct PayslipItemMerge {
  int refused = 0;
  bool fitted = true;
};
[[nodiscard]] PayslipItemMerge ApplyPayslipItemChanges(const PayrollRecord& shown,
                                                       const PayrollRecord& edited,
                                                       PayrollRecord& target);

// The changes an editor of the payslip's items made, from `shown` (the
// payslip as the P_ archive held it when the editor opened) to `edited`,
// stored over the payslip as the archive holds it at the write
// (ApplyPayslipItemChanges); `totals` then works out the totals of the
// result from the payslip as the file held it (held).  Only what that
// changed goes over the record the file holds, and the month's base sums
// follow it: of the sums the payslip makes, only those its change alters go
// over the month as `baseSums` held it (the employee's BasSum1 record as
// read when the editor opened; empty: none), over the record as the file
// holds it at the write (SaveBaseSumsChange), a sum another program changed
// too refused and told by event 9001.  False, with nothing else done, when the payslip could not be
// stored, or when an item the user changed or took away is not in the
// payslip as the editor showed it any more (another program changed or took
// it away meanwhile): then `refused`, where given, is set, and nothing is
// stored.
using PayslipTotals = std::function<void(PayrollRecord& payslip, const PayrollRecord& held)>;
[[nodiscard]] bool StoreArchivedPayslipChanges(int month, int year, const PayrollRecord& shown,
                                               const PayrollRecord& edited,
                                               ConstRecordSpan baseSums,
                                               const PayslipTotals& totals,
                                               bool* refused = nullptr);
