// Corrections of past months.  A closed month is never edited in place: a
// corrected input of a past month is written into the corrected copies of
// that month's archives (SC_, SDC_), the payslips of the months are
// calculated again from them into the corrected payslip copies (PC_), and
// the differences between corrected and month-close payslips, month by
// month, are posted into the open month: as the employee's posted
// correction of that month in PCorrs.dat (the correction items of its
// payslip) and as contribution-base differences in BCorrs.dat (the
// recapitulation corrections).  Hand-entered master corrections are added on
// the way.
//
// The order of a correction: SetValueInCorrectedMonths (or
// SetSalDataInCorrectedMonths), RecalcCorrectedMonths, then
// CollectCorrectionDifferences up to the engine month, then the open month's
// payslip is calculated again.
//
// Every routine that reads the engine state holds the engine lock
// (engine_state.h) from its first read to its last, so that a past month's
// tax table or payment kinds swapped in are never seen by the background
// recalculation; none of them may be called while waiting for it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "payroll/engine/base_sums.h"
#include "payroll/engine/correction_totals.h"
#include "payroll/engine/fund_bases.h"
#include "payroll/engine/payslip.h"
#include "shared/records/field_tag.h"

// The most entries a working list of fund-base differences holds; what
// would go beyond is dropped.
inline constexpr std::size_t kMaxFundBaseDifferences = 32;

// Zeroes the record (month and year 0) and sums the payslip's items into
// its slots: the accruals and absences of the catalogue that the engine
// does not generate by the kind of sickness, the master-correction codes,
// the social-expense fund, the life-insurance subsidy, pay for results and
// the thirteenth salary, every other accrual into the wage fund; the income
// tax and the employee's contributions among the deductions (their master
// corrections with them).  Day counts in whole days.
void CorrectionTotalsOfPayroll(const PackedPayroll& payslip, CorrectionTotals& out);
// The same for a payslip in memory.
void PayrollToCorrectionTotals(const PayrollRecord& payslip, CorrectionTotals& out);
// a -= b slot by slot; each day count becomes a - b when b < a, else 0; the
// month and year of a unchanged.
void SubtractCorrectionTotals(CorrectionTotals& a, const CorrectionTotals& b);
// Zeroes the record and adds the amounts (and for 10305 and 10310 the days)
// of the payslip's posted correction items.
void CorrectionItemsToRecord(CorrectionTotals& out, const PackedPayroll& payslip);
// Every amount slot converted from leva to euro; day counts unchanged.
void ConvertCorrectionRecordToEuro(CorrectionTotals& totals);

// Writes one value into every month from the first to the last (inclusive)
// of the corrected copies.  A nonzero salDataTag names the SalData field;
// else codeIsStaffTag makes the code the Staff field, else the code must be
// a kind of the catalogue: 10000 the salary (Staff 350), 10005 the
// seniority percent (Staff 210), any other the SalData field of the kind's
// input.  Each month takes the record from the corrected copy, else from
// the month-close archive (a month with neither is passed over), and stores
// the value with two decimals (10005 without trailing zeros).  Nothing is
// done for a RecordId of 0, an invalid month, a first month after the last
// or no field.  False when a write of a corrected copy failed (reported
// through the archive-write sink, month_archives.h); the months before it
// are written.
[[nodiscard]] bool SetValueInCorrectedMonths(std::uint32_t recordId, std::uint32_t code,
                                             FieldTag salDataTag, double value, int fromMonth,
                                             int fromYear, int toMonth, int toYear,
                                             bool codeIsStaffTag);
// The same for a SalData percentage field, with three decimals.
[[nodiscard]] bool SetSalDataInCorrectedMonths(std::uint32_t recordId, FieldTag tag, double value,
                                               int fromMonth, int fromYear, int toMonth,
                                               int toYear);

// The employee's base sums as they stand before a correction of past
// months: the BasSum1 record as read (empty: none), and for each month of
// the range that has a payslip (the corrected copy, else the month-close
// archive) and a Staff record the sums that payslip gives with the month's
// records as they are.  Taken before the corrected records change, so that
// the recalculation stores only the sums the correction alters.
struct BaseSumsBeforeCorrection {
  struct Month {
    int month = 0, year = 0;
    MonthBaseSums sums;
  };
  RecordBuffer record{};
  std::vector<Month> months;
};
[[nodiscard]] BaseSumsBeforeCorrection TakeBaseSumsBeforeCorrection(std::uint32_t recordId,
                                                                    int fromMonth, int fromYear,
                                                                    int toMonth, int toYear);

// Calculates the employee's payslips of the months from the first up to the
// month before the second from their corrected or month-close records, with
// each month's payment kinds (and last year's tax table for the months of
// an earlier year), stores each in the PC_ copy and its base sums (no cap).
// Of a month's base sums only those the new payslip gives otherwise than
// `before` held them go over the record as `before` read it, and that over
// the file as it is at the write (SaveBaseSumsChange): what another program
// stored meanwhile in the other sums stays, and a sum it changed too is
// refused (event 9001) while the payslip stays stored.  Without `before` (a
// recalculation asked for as such) the record is read at the start and
// every sum that the new payslip gives otherwise than it held is stored.
// Months without a Staff record are passed over.  Nothing for a RecordId of
// 0, an invalid month or a first month not before the second.  False when a
// corrected payslip could not be stored (reported through the archive-write
// sink); the months after it are not calculated.
[[nodiscard]] bool RecalcCorrectedMonths(std::uint32_t recordId, int fromMonth, int fromYear,
                                         int toMonth, int toYear,
                                         const BaseSumsBeforeCorrection* before = nullptr);
// Called by RecalcCorrectedMonths after each month is stored, still under the
// engine lock (a seam for tests); none by default.
void SetCorrectedMonthHook(std::function<void(int month, int year)> hook);

// Sums the differences between the corrected and month-close payslips of
// the months from the first up to the month before the target month, less
// what the months in between already posted, with the employee's master
// corrections, and posts them into the target month: the employee's posted
// correction of that month (stored also when every slot is 0) and the
// recapitulation corrections of its contribution bases (removed when there
// are none).  Leva sums are converted to euro once, where the months cross
// into the euro.  Nothing for a RecordId of 0.  False when the posted
// correction could not be stored.
[[nodiscard]] bool CollectCorrectionDifferences(std::uint32_t recordId, int fromMonth, int fromYear,
                                                int toMonth, int toYear);

// ---- the working lists of fund-base differences ------------------------------------

// The differences of two fund-base lists of one month (month-close, then
// corrected): none when either is empty or their lengths differ; else entry
// by entry, with equal rates one entry of the difference when it is more
// than one stotinka either way, with different rates one entry cancelling
// the old base at the old rate and one of the new base at the new rate.
std::vector<FundBaseItem> FundBaseDifferences(std::span<const FundBaseItem> closed,
                                              std::span<const FundBaseItem> corrected);
// Adds (or with subtract set, subtracts) each item into the entry of the
// same fund and rate, else appends it (negated when subtracting) when its
// base is not 0; the list stops at kMaxFundBaseDifferences entries.
void MergeFundBaseItems(std::vector<FundBaseItem>& list, std::span<const FundBaseItem> items,
                        bool subtract);
