/*
 * Adds up one employee's payslips into the sums of an income and tax notice. UpdateNoticeSums is
 * the full path: it zeroes the sums, walks the months through SumTaxNoticeAmounts, adds the spread
 * of an extra payment and last takes out the corrections posted in the month after the range. Each
 * payslip is brought into the notice's currency before its items are sorted by code, so the
 * running totals do not mix leva and euro.
 */
#include "payroll/reports/tax_notice_sums.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "payroll/engine/correction_totals.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/extra_payment_spread.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip_calc.h"
#include "payroll/engine/working_days.h"
#include "shared/records/codec.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"

namespace {

constexpr std::array<std::uint32_t, 9> kContributionCodes = {14100, 14105, 14110, 14115, 14120,
                                                             14125, 14130, 14135, 14155};
constexpr std::array<std::uint32_t, 9> kContributionCorrectionCodes = {
    14305, 14310, 14315, 14320, 14325, 14330, 14335, 14340, 14360};

template <std::size_t N>
bool IsOneOf(const std::array<std::uint32_t, N>& codes, std::uint32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// A payslip holds amounts in the currency of its own month and is converted only when the notice
// uses the other one. A December 2025 payslip of 1955.83 leva enters a euro notice as 1000.00; one
// of January 2026 stays as it is.
void ToNoticeCurrency(PayrollRecord& payslip, int month, int year, bool euro) {
  if (IsEuroPeriod(month, year) != euro) ConvertPayslipCurrency(payslip, euro);
}

// One record of one month: its payslip (the corrected copy first) in the
// notice's currency, with the month's reduced capacity of its Staff record.
void AddRecordOfMonth(TaxNoticeSums& sums, std::uint32_t id, int month, int year, bool first,
                      bool euro) {
  PayrollRecord payslip;
  if (!LoadPayrollOfMonth(id, payslip, month, year, true)) return;
  RecordBuffer staff{};
  static_cast<void>(LoadStaffOfMonth(id, staff, month, year, true));
  ToNoticeCurrency(payslip, month, year, euro);
  const bool reduced = !RecordHasFlag(staff, kRecordDeleted) && HasReducedWorkingCapacity(staff);
  // Set here and not cleared by later months: one reduced month marks the whole range, while the
  // relief itself is still decided month by month.
  if (reduced) sums.reducedCapacity = 1;
  AddPayslipToNoticeSums(sums, payslip, month, year, reduced, first, euro);
}

}  // namespace

void AddPayslipToNoticeSums(TaxNoticeSums& sums, const PayrollRecord& payslip, int month, int year,
                            bool reducedCapacityMonth, bool firstMonth, bool euro) {
  // Held to the end of the function, because the pointers from FindPaymentKind are still read
  // after that call has returned.
  std::lock_guard lock(PaymentKindCatalogueMutex());
  const std::uint32_t taxable = GetSumGroupMask(2);
  double income = 0, contributions = 0;
  for (int i = 0; i < std::min<int>(payslip.accrualCount, kMaxPayslipItems); ++i) {
    const std::uint32_t code = payslip.accrualCodes[std::size_t(i)];
    const PaymentKind* kind = FindPaymentKind(code);
    // An accrual counts when its kind is in sum group 2 and is not a generated one. The three
    // correction codes skip the catalogue and count in the first month alone, so a 10300 of a
    // later month adds nothing even if its kind carries group 2. A code unknown to the catalogue
    // gives a null kind and is left out.
    const bool counts =
        (kind && (kind->sumGroups & taxable) != 0 && !IsGeneratedPaymentKind(code)) ||
        (firstMonth && (code == 10300 || code == 10315 || code == 10320));
    if (counts) income += payslip.accrualAmounts[std::size_t(i)];
  }
  for (int i = 0; i < std::min<int>(payslip.deductionCount, kMaxPayslipItems); ++i) {
    const std::uint32_t code = payslip.deductionCodes[std::size_t(i)];
    const double amount = payslip.deductionAmounts[std::size_t(i)];
    if (IsOneOf(kContributionCodes, code)) {
      contributions += amount;
    } else if (IsOneOf(kContributionCorrectionCodes, code)) {
      if (firstMonth) contributions += amount;
    } else if (code == 14000) {
      sums.tax += amount;
    } else if (code == 14300) {
      if (firstMonth) sums.tax += amount;
    } else if (code == 14400) {
      // The code is consumed here in the other months too, so a 14400 of November adds nothing and
      // does not reach the catalogue lookup below.
      if (month == 12) sums.equalisation += amount;
    } else {
      if (code == 14205) sums.donations5 += amount;
      if (code == 14207) sums.donations15 += amount;
      if (code == 14210) sums.donations50 += amount;
      if (const PaymentKind* kind = FindPaymentKind(code)) {
        if (kind->taxReduction == 2 || kind->taxReduction == 4) sums.voluntaryA += amount;
        if (kind->taxReduction == 3 || kind->taxReduction == 5) sums.voluntaryB += amount;
      }
    }
  }
  sums.income += income;
  sums.contributions += contributions;
  if (reducedCapacityMonth) {
    // The month's own relief, in the notice's currency, at most the net.
    double relief = GetReducedCapacityRelief(month, year);
    if (IsEuroPeriod(month, year) != euro) relief = euro ? LevToEuro(relief) : EuroToLev(relief);
    double net = income - contributions;
    // Contributions can exceed the income; a zero net then keeps the minimum below from making the
    // relief negative. With a relief of 660, income 600 less contributions 100 gives 500, and
    // income 2000 less 100 gives the full 660.
    if (net < 0.01) net = 0;
    sums.reducedCapacityRelief += std::min(relief, net);
  }
}

void SumTaxNoticeAmounts(std::uint32_t employee, TaxNoticeSums& sums, int firstMonth, int firstYear,
                         int lastMonth, int lastYear, bool euro) {
  if (employee == 0 || !IsValidDate(1, firstMonth, firstYear) ||
      !IsValidDate(1, lastMonth, lastYear))
    return;
  RecordBuffer staff{}, salData{};
  static_cast<void>(TableReadRecord(kTableStaff, employee, staff));
  static_cast<void>(TableReadRecord(kTablePayrollData, employee, salData));
  if (HasReducedWorkingCapacity(staff)) sums.reducedCapacity = 1;
  int leaveDay = 0, leaveMonth = 0, leaveYear = 0;
  const bool left = ReadDateField(staff, kStaffFieldLeaveDate, leaveDay, leaveMonth, leaveYear);
  const bool afterLeaving =
      (GetFieldInt(salData, kSalDataFieldFlags, 1) & kSalDataCalcAfterLeaving) != 0;
  const int currentMonth = GetEngineMonth(), currentYear = GetEngineYear();

  for (int month = firstMonth, year = firstYear;
       CompareDates(1, month, year, 1, lastMonth, lastYear) <= 0; NextMonth(month, year)) {
    // Both dates use day 1, so the leaving month still counts: leaving on 15.02 keeps February and
    // skips March. The skip covers the linked record as well, and the loop header still advances
    // the month.
    if (left && !afterLeaving && CompareDates(1, month, year, 1, leaveMonth, leaveYear) > 0)
      continue;
    const bool first = month == firstMonth && year == firstYear;
    AddRecordOfMonth(sums, employee, month, year, first, euro);
    RecordBuffer ofMonth{};
    // The link is taken from the Staff record of that very month. When it cannot be read, the
    // employee's own payslip, added above, stays in the sums and no linked one joins it.
    const bool read = month == currentMonth && year == currentYear
                          ? TableReadRecord(kTableStaff, employee, ofMonth)
                          : ReadArchivedRecord(kTableStaff, employee, month, year, ofMonth);
    if (!read) continue;
    const auto linked =
        static_cast<std::uint32_t>(GetFieldInt(ofMonth, kStaffFieldLinkedRecord, 4));
    // A record naming itself would be counted twice without the second test. The linked record's
    // own link is not followed, so two records naming each other add one payslip each.
    if (linked != 0 && linked != employee) AddRecordOfMonth(sums, linked, month, year, first, euro);
  }
}

void SubtractNextMonthNoticeCorrections(std::uint32_t employee, int month, int year,
                                        TaxNoticeSums& sums, bool euro) {
  const int currentMonth = GetEngineMonth(), currentYear = GetEngineYear();
  const int order = CompareDates(1, month, year, 1, currentMonth, currentYear);
  if (order > 0) return;
  PayrollRecord payslip;
  if (order == 0) {
    RecordBuffer record{};
    if (!TableReadRecord(kTablePayslips, employee, record)) return;
    UnpackPayroll(payslip, record);
  } else if (!ReadArchivedPayroll(employee, month, year, payslip)) {
    return;
  }
  // The corrections must be in the currency of the sums they are taken from; a leva range ending
  // in December 2025 meets a euro payslip here.
  ToNoticeCurrency(payslip, month, year, euro);
  for (int i = 0; i < std::min<int>(payslip.accrualCount, kMaxPayslipItems); ++i) {
    const std::uint32_t code = payslip.accrualCodes[std::size_t(i)];
    if (code == 10300 || code == 10315 || code == 10325 || code == 10330)
      sums.income -= payslip.accrualAmounts[std::size_t(i)];
  }
  for (int i = 0; i < std::min<int>(payslip.deductionCount, kMaxPayslipItems); ++i) {
    const std::uint32_t code = payslip.deductionCodes[std::size_t(i)];
    if (code == 14300) sums.tax -= payslip.deductionAmounts[std::size_t(i)];
    if (IsOneOf(kContributionCorrectionCodes, code))
      sums.contributions -= payslip.deductionAmounts[std::size_t(i)];
  }
}

void UpdateNoticeSums(TaxNoticeSums& sums, std::uint32_t employee, int firstMonth, int firstYear,
                      int lastMonth, int lastYear, bool euro) {
  // Cleared before the checks, so an invalid or reversed range leaves empty sums and not those of
  // an earlier call.
  sums = TaxNoticeSums{};
  if (employee == 0 || !IsValidDate(1, firstMonth, firstYear) ||
      !IsValidDate(1, lastMonth, lastYear) ||
      CompareDates(1, firstMonth, firstYear, 1, lastMonth, lastYear) > 0)
    return;
  SumTaxNoticeAmounts(employee, sums, firstMonth, firstYear, lastMonth, lastYear, euro);

  CorrectionTotals spread;
  ComputeExtraPaymentSpread(employee, firstMonth, firstYear, lastMonth, lastYear, spread, euro);
  // The spread is held in hundredths. The cast on the first term makes the whole left-to-right
  // addition 64-bit, and the total is scaled once.
  const std::int64_t contributions =
      std::int64_t(spread.pension) + spread.illnessMaternity + spread.unemployment + spread.health +
      spread.healthUnpaidLeave + spread.supplementaryPension + spread.socialState +
      spread.socialHealth + spread.socialSupplementary;
  sums.income = RoundMoney(sums.income + spread.payForResults * 0.01);
  sums.contributions = RoundMoney(sums.contributions + double(contributions) * 0.01);
  sums.tax = RoundMoney(sums.tax + spread.incomeTax * 0.01);

  int month = lastMonth, year = lastYear;
  NextMonth(month, year);
  SubtractNextMonthNoticeCorrections(employee, month, year, sums, euro);
}
