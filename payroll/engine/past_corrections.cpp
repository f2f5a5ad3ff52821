/*
 * Recalculates closed months from corrected copies of an employee's records and works out what the
 * differences bring into the open month. The setters write values into the corrected copies;
 * RecalcCorrectedMonths then stores the corrected payslips and carries the change into the base
 * sums; CollectCorrectionDifferences compares them with the closed payslips and posts what later
 * closed months have not posted yet. TakeBaseSumsBeforeCorrection has to run before the
 * recalculation, since it reads the payslips which that replaces. The setters include the last
 * month of their range, while the other three stop before it. Those three work under the engine
 * lock.
 */
#include "payroll/engine/past_corrections.h"

#include <algorithm>
#include <array>
#include <functional>

#include "payroll/engine/base_sums.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/master_corrections.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip_calc.h"
#include "payroll/engine/posted_corrections.h"
#include "shared/core/memory.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

using T = CorrectionTotals;

// The values of these two kinds are kept in the Staff record, so SetValueInCorrectedMonths treats
// them apart from kinds with an input field in the payroll data.
constexpr std::uint32_t kSalaryCode = 10000;
constexpr std::uint32_t kSeniorityCode = 10005;

// The absences paid by social security and by the employer, whose days and
// amounts have slots of their own.
constexpr std::array<std::uint32_t, 6> kInsuredSickCodes = {12125, 12135, 12145,
                                                            12155, 12165, 12050};
constexpr std::array<std::uint32_t, 5> kEmployerSickCodes = {12130, 12140, 12150, 12160, 12170};

// The deductions counted in the record, with their master-correction codes.
struct DeductionSlot {
  std::uint32_t code;
  std::uint32_t masterCode;
  // A pointer to the member, so that AddDeduction can use one loop over the table for ten
  // different slots.
  std::int32_t T::*amount;
};
constexpr std::array<DeductionSlot, 10> kDeductionSlots = {{
    {14100, 14505, &T::pension},
    {14105, 14510, &T::illnessMaternity},
    {14110, 14515, &T::unemployment},
    {14115, 14520, &T::health},
    {14120, 14525, &T::healthUnpaidLeave},
    {14125, 14530, &T::supplementaryPension},
    {14130, 14535, &T::socialState},
    {14135, 14540, &T::socialHealth},
    {14155, 14560, &T::socialSupplementary},
    {14230, 14580, &T::lifePremium},
}};

bool Contains(std::span<const std::uint32_t> codes, std::uint32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The sum is formed in 64 bits, because overflow of a signed 32-bit addition would be undefined
// behaviour.
void Add(std::int32_t& slot, std::int32_t cents) {
  slot = std::int32_t(std::int64_t(slot) + cents);
}

// The whole days of a packed quantity in hundredths.
int WholeDays(std::uint16_t hundredths) {
  // Adding 50 rounds half a day up: 250 gives 300 / 100 = 3 days, 249 gives 2.
  return (int(hundredths) + 50) / 100;
}

// The accrual-side item (accrual or absence) into its slot.
void AddAccrualSide(T& out, std::uint32_t code, std::uint16_t quantity, std::int32_t cents,
                    const PaymentKind& kind, std::uint32_t employeeId) {
  // The order of the tests decides the slot. Sick-leave codes come first, but an absence of method
  // 1 skips these lists and is placed by the rules further down.
  if (kind.kind == kKindAbsence && kind.method != 1) {
    if (Contains(kInsuredSickCodes, code)) {
      AddCorrectionDays(out.insuredSickDays, WholeDays(quantity), out, employeeId);
      Add(out.insuredSick, cents);
      return;
    }
    if (Contains(kEmployerSickCodes, code)) {
      AddCorrectionDays(out.employerSickDays, WholeDays(quantity), out, employeeId);
      Add(out.employerSick, cents);
      return;
    }
  }
  // These three codes are settled before the fund type and the master-correction test below can
  // send them elsewhere or drop them.
  switch (code) {
    case 10400:
      Add(out.wageFund, cents);
      return;
    case 10405:
      AddCorrectionDays(out.employerSickDays, WholeDays(quantity), out, employeeId);
      Add(out.employerSick, cents);
      return;
    case 10410:
      AddCorrectionDays(out.insuredSickDays, WholeDays(quantity), out, employeeId);
      Add(out.insuredSick, cents);
      return;
    default:
      break;
  }
  // Fund type 2 goes ahead of the single codes that follow: a kind 10190 of that type counts in
  // the social fund and not in the pay for results.
  if (kind.fundType == 2) return Add(out.socialFund, cents);
  switch (code) {
    case 10210:
    case 10420:
      return Add(out.lifeSubsidy, cents);
    case 10190:
      return Add(out.payForResults, cents);
    case 10195:
      return Add(out.thirteenthSalary, cents);
    default:
      break;
  }
  // What has found no slot so far belongs to the wage fund, except master-correction kinds, which
  // are left out of the totals here.
  if (!IsMasterCorrectionKind(code)) Add(out.wageFund, cents);
}

// Normal and master-correction codes share a slot: 14100 and 14505 both add to the pension. A code
// found in neither place is left out without notice.
void AddDeduction(T& out, std::uint32_t code, std::int32_t cents) {
  if (code == 14000 || code == 14001 || code == 14500) return Add(out.incomeTax, cents);
  for (const DeductionSlot& slot : kDeductionSlots)
    if (code == slot.code || code == slot.masterCode) return Add(out.*slot.amount, cents);
}

// Leva to euro of an amount in stotinki.
std::int32_t CentsToEuro(std::int32_t cents) {
  return MoneyToCents(LevToEuro(CentsToMoney(cents)));
}
// The way back, needed when a euro month's posted amounts come off a running total that is still
// in leva.
std::int32_t CentsToLeva(std::int32_t cents) {
  return MoneyToCents(EuroToLev(CentsToMoney(cents)));
}

// Both dates take day 1, so only month and year count. Equal months are not before each other,
// which is why loops on this test leave out their last month.
bool IsBefore(int month, int year, int toMonth, int toYear) {
  return CompareDates(1, month, year, 1, toMonth, toYear) < 0;
}

// Checks each month by itself and not their order; callers test the order, as some accept a range
// of one month and others need the end to be later.
bool ValidMonths(std::uint32_t recordId, int fromMonth, int fromYear, int toMonth, int toYear) {
  return recordId != 0 && IsValidDate(1, fromMonth, fromYear) && IsValidDate(1, toMonth, toYear);
}

// The record of the month for a change: the corrected copy, else the
// month-close archive.
bool ReadForChange(TableId tableId, std::uint32_t recordId, int month, int year,
                   RecordBuffer& record) {
  const bool corrected = tableId == kTableStaff
                             ? ReadCorrectedStaff(recordId, month, year, record)
                             : ReadCorrectedSalData(recordId, month, year, record);
  return corrected || ReadArchivedRecord(tableId, recordId, month, year, record);
}

// Writes the text into the field of every month of the range.
bool WriteFieldInMonths(TableId tableId, std::uint32_t recordId, FieldTag tag,
                        const std::string& text, int month, int year, int toMonth, int toYear) {
  // Month and year are copies that NextMonth moves on. The negated test lets the last month
  // through as well: March to March is one round.
  for (; !IsBefore(toMonth, toYear, month, year); NextMonth(month, year)) {
    RecordBuffer record{};
    // A month with neither a corrected nor an archived record is passed over and does not count as
    // a failure.
    if (!ReadForChange(tableId, recordId, month, year, record)) continue;
    SetFieldText(record, tag, text, record.size());
    const bool written = tableId == kTableStaff ? WriteCorrectedStaff(month, year, record)
                                                : WriteCorrectedSalData(month, year, record);
    // The first failed write ends the run; months written before it keep the new value.
    if (!written) return false;
  }
  return true;
}

// ---- fund-base lists -------------------------------------------------------------------

void Append(std::vector<FundBaseItem>& list, const FundBaseItem& item) {
  // A list that has reached the limit takes no further items, so its length stays within
  // kMaxFundBaseDifferences.
  if (list.size() < kMaxFundBaseDifferences) list.push_back(item);
}

// Fund and rate together form the key, whatever the item's month. The pointer leads into the list
// and must not be used after something is appended, as the vector may move its items.
FundBaseItem* FindFundRate(std::vector<FundBaseItem>& list, std::uint8_t fund, std::uint16_t rate) {
  for (FundBaseItem& item : list)
    if (item.fund == fund && item.rate == rate) return &item;
  return nullptr;
}

// The fund bases of a payslip with its records; empty when they cannot be
// computed.
std::vector<FundBaseItem> FundBasesOf(const PayrollRecord& payslip, ConstRecordSpan staff,
                                      ConstRecordSpan salData, int month, int year) {
  // ComputeFundBases fills a buffer with room for all funds and returns how many it used; the list
  // is then cut to that count, so a result of 0 gives an empty list.
  std::vector<FundBaseItem> items(kFundCount);
  items.resize(std::size_t(ComputeFundBases(items, payslip, staff, salData, month, year)));
  return items;
}

// The employee's balance master corrections of the month added to the list.
void AddBalanceMasterCorrections(std::vector<FundBaseItem>& list, const StructuredArray& entries,
                                 int month, int year) {
  for (int i = 0; i < entries.Count(); ++i) {
    const BalanceMasterCorrection entry =
        ParseBalanceMasterCorrection(entries.ItemBytes<kBalanceMasterCorrectionSize>(i));
    if (entry.month != month || entry.year != year) continue;
    for (std::size_t k = 0; k < kBalanceMasterFunds; ++k) {
      // The funds of an entry are packed from the front: the first place with a zero fund, rate or
      // base ends them.
      if (entry.funds[k] == 0 || entry.rates[k] == 0 || entry.bases[k] == 0) break;
      if (FundBaseItem* item = FindFundRate(list, entry.funds[k], entry.rates[k])) {
        Add(item->base, entry.bases[k]);
        continue;
      }
      // The item keeps its year in one byte counted from 2000, so 2025 is stored as 25.
      Append(list, {entry.funds[k], std::uint8_t(month), std::uint8_t(year - 2000), entry.rates[k],
                    entry.bases[k]});
    }
  }
}

// The month's records: month-close (a fresh one when missing) and corrected
// (a copy of the month-close one when missing).
struct MonthRecords {
  RecordBuffer closed{};
  RecordBuffer corrected{};
};

// The month-close record is read first, since it also serves as the corrected one when no
// correction exists; the two then give equal fund bases as far as the records decide them.
void LoadMonthRecords(TableId tableId, std::uint32_t recordId, int month, int year,
                      MonthRecords& out) {
  if (!ReadArchivedRecord(tableId, recordId, month, year, out.closed))
    TableFreshRecord(tableId, recordId, out.closed);
  const bool corrected = tableId == kTableStaff
                             ? ReadCorrectedStaff(recordId, month, year, out.corrected)
                             : ReadCorrectedSalData(recordId, month, year, out.corrected);
  if (!corrected) out.corrected = out.closed;
}

// Called after each corrected month is stored, while the engine lock is held; empty when nobody
// listens.
std::function<void(int, int)> g_monthHook;

void ConvertListToEuro(std::vector<FundBaseItem>& list) {
  for (FundBaseItem& item : list) item.base = CentsToEuro(item.base);
}

}  // namespace

// ---- correction sums of payslips ----------------------------------------------------

void CorrectionTotalsOfPayroll(const PackedPayroll& payslip, CorrectionTotals& out) {
  // Starts from zero, so the caller's former totals are replaced and not added to.
  out = CorrectionTotals{};
  // Held for both loops, because FindPaymentKind hands out a pointer into the catalogue and
  // AddAccrualSide still reads through it.
  std::lock_guard lock(PaymentKindCatalogueMutex());
  // The stored count is capped at the size of the item arrays, so that a larger one cannot lead
  // the loop past their end.
  const int accruals = std::min<int>(payslip.accrualCount, kMaxPayslipItems);
  for (int i = 0; i < accruals; ++i) {
    // Codes are stored as signed 16-bit numbers. Going through the unsigned type first keeps large
    // ones right: a stored -25536 is 40000, whereas a direct widening would give 4294941760.
    const auto code = std::uint32_t(std::uint16_t(payslip.accrualCodes[std::size_t(i)]));
    if (IsGeneratedPaymentKind(code)) continue;
    const PaymentKind* kind = FindPaymentKind(code);
    if (!kind) continue;
    AddAccrualSide(out, code, payslip.accrualQuantities[std::size_t(i)],
                   payslip.accrualAmounts[std::size_t(i)], *kind, payslip.employeeId);
  }
  const int deductions = std::min<int>(payslip.deductionCount, kMaxPayslipItems);
  for (int i = 0; i < deductions; ++i) {
    const auto code = std::uint32_t(std::uint16_t(payslip.deductionCodes[std::size_t(i)]));
    // For a deduction it is enough that the kind exists; its slot follows from the code alone.
    if (IsGeneratedPaymentKind(code) || !FindPaymentKind(code)) continue;
    AddDeduction(out, code, payslip.deductionAmounts[std::size_t(i)]);
  }
}

// Packs the payslip first, so that calculated and stored payslips are summed by the same code.
void PayrollToCorrectionTotals(const PayrollRecord& payslip, CorrectionTotals& out) {
  PackedPayroll packed;
  PackPayrollItems(packed, payslip);
  CorrectionTotalsOfPayroll(packed, out);
}

// Amounts may turn negative, which stands for money to be taken back. Days are unsigned bytes and
// stop at 0: 3 less 5 gives 0, where a plain subtraction would wrap to 254.
void SubtractCorrectionTotals(CorrectionTotals& a, const CorrectionTotals& b) {
  for (const CorrectionSlot& slot : CorrectionSlots())
    a.*slot.amount = std::int32_t(std::int64_t(a.*slot.amount) - b.*slot.amount);
  for (std::uint8_t T::*days : {&T::employerSickDays, &T::insuredSickDays})
    a.*days = b.*days < a.*days ? std::uint8_t(a.*days - b.*days) : std::uint8_t(0);
}

// Reads back what corrections a payslip has posted. Unlike CorrectionTotalsOfPayroll it looks only
// at the posted code of each slot, so ordinary items add nothing.
void CorrectionItemsToRecord(CorrectionTotals& out, const PackedPayroll& payslip) {
  out = CorrectionTotals{};
  const auto take = [&](std::int16_t stored, std::uint16_t quantity, std::int32_t cents) {
    const auto code = std::uint16_t(stored);
    for (const CorrectionSlot& slot : CorrectionSlots()) {
      if (slot.postedCode != code) continue;
      Add(out.*slot.amount, cents);
      if (slot.days) AddCorrectionDays(out.*slot.days, WholeDays(quantity), out);
      return;
    }
  };
  for (int i = 0; i < std::min<int>(payslip.accrualCount, kMaxPayslipItems); ++i)
    take(payslip.accrualCodes[std::size_t(i)], payslip.accrualQuantities[std::size_t(i)],
         payslip.accrualAmounts[std::size_t(i)]);
  // Deductions pass a quantity of 0, so they bring no days to a slot that has them.
  for (int i = 0; i < std::min<int>(payslip.deductionCount, kMaxPayslipItems); ++i)
    take(payslip.deductionCodes[std::size_t(i)], 0, payslip.deductionAmounts[std::size_t(i)]);
}

// Each amount is converted and rounded by itself; the day counts have no currency and stay.
void ConvertCorrectionRecordToEuro(CorrectionTotals& totals) {
  for (const CorrectionSlot& slot : CorrectionSlots())
    totals.*slot.amount = CentsToEuro(totals.*slot.amount);
}

// ---- values of the corrected copies ---------------------------------------------------

bool SetValueInCorrectedMonths(std::uint32_t recordId, std::uint32_t code, FieldTag salDataTag,
                               double value, int fromMonth, int fromYear, int toMonth, int toYear,
                               bool codeIsStaffTag) {
  // An invalid or reversed range means there is nothing to write, and that is reported as success;
  // false is kept for failed writes.
  if (!ValidMonths(recordId, fromMonth, fromYear, toMonth, toYear) ||
      IsBefore(toMonth, toYear, fromMonth, fromYear))
    return true;
  TableId tableId = kTablePayrollData;
  FieldTag tag = salDataTag;
  // A given payroll-data tag wins over the code. Without one the code is either a Staff tag itself
  // or a payment kind whose field has to be found.
  if (tag.IsNone()) {
    if (codeIsStaffTag) {
      tableId = kTableStaff;
      tag = FieldTag(std::int16_t(code));
    } else {
      const std::optional<PaymentKind> kind = GetPaymentKind(code);
      if (!kind) return true;
      if (code == kSalaryCode) {
        tableId = kTableStaff;
        tag = kStaffFieldSalary;
      } else if (code == kSeniorityCode) {
        tableId = kTableStaff;
        tag = kStaffFieldSeniorityPercent;
      } else {
        tag = FieldTag(kind->inputField);
      }
    }
  }
  // The kind has no input field, so there is no value to change.
  if (tag.IsNone()) return true;
  // The seniority is a percentage and is written as a plain number. This holds only when the field
  // was reached through the code; a value given by tag is written as currency.
  const bool plain = salDataTag.IsNone() && !codeIsStaffTag && code == kSeniorityCode;
  const std::string text = FormatNumberByType(plain ? ValueType::TEXT : ValueType::CURRENCY, value);
  return WriteFieldInMonths(tableId, recordId, tag, text, fromMonth, fromYear, toMonth, toYear);
}

bool SetSalDataInCorrectedMonths(std::uint32_t recordId, FieldTag tag, double value, int fromMonth,
                                 int fromYear, int toMonth, int toYear) {
  // Works like SetValueInCorrectedMonths with a known tag, but the value is written in the FLOAT3
  // format instead of as currency.
  if (!ValidMonths(recordId, fromMonth, fromYear, toMonth, toYear) ||
      IsBefore(toMonth, toYear, fromMonth, fromYear) || tag.IsNone())
    return true;
  return WriteFieldInMonths(kTablePayrollData, recordId, tag,
                            FormatNumberByType(ValueType::FLOAT3, value), fromMonth, fromYear,
                            toMonth, toYear);
}

// ---- the corrected payslips ------------------------------------------------------------

namespace {

// The employee's BasSum1 record as the table holds it now; all zero (no
// record) when it has none.
RecordBuffer BaseSumsRecordAsRead(std::uint32_t recordId) {
  RecordBuffer record{};
  // Cleared again after a failed read, so that nothing the read may have left in the buffer passes
  // for a record.
  if (!TableReadRecord(kTableBaseSums, recordId, record)) record.fill(0);
  return record;
}

}  // namespace

// Records the base sums that the months' present payslips give, for RecalcCorrectedMonths to
// compare with its new ones. The whole record is kept too, as the fallback for months without a
// payslip.
BaseSumsBeforeCorrection TakeBaseSumsBeforeCorrection(std::uint32_t recordId, int fromMonth,
                                                      int fromYear, int toMonth, int toYear) {
  BaseSumsBeforeCorrection before;
  if (!ValidMonths(recordId, fromMonth, fromYear, toMonth, toYear)) return before;
  // The sums as the recalculation builds them: under the engine lock.
  EngineLock engine;
  before.record = BaseSumsRecordAsRead(recordId);
  for (int month = fromMonth, year = fromYear; IsBefore(month, year, toMonth, toYear);
       NextMonth(month, year)) {
    RecordBuffer staff{}, salData{};
    PayrollRecord payslip;
    // The archived payslip is read only when there is no corrected one. A month lacking its
    // records or both payslips gets no entry here.
    if (!LoadArchivedEmployeeRecords(recordId, month, year, staff, salData) ||
        (!ReadCorrectedPayroll(recordId, month, year, payslip) &&
         !ReadArchivedPayroll(recordId, month, year, payslip)))
      continue;
    payslip.employeeId = recordId;
    BaseSumsBeforeCorrection::Month& was = before.months.emplace_back();
    was.month = month;
    was.year = year;
    BuildMonthBaseSums(month, year, &payslip, staff, was.sums, false);
  }
  return before;
}

// Calculates and stores the payslip of each month before the end month, then saves the change of
// its base sums. Returns false only when a payslip could not be written; a range without a closed
// month is a success.
bool RecalcCorrectedMonths(std::uint32_t recordId, int fromMonth, int fromYear, int toMonth,
                           int toYear, const BaseSumsBeforeCorrection* before) {
  if (!ValidMonths(recordId, fromMonth, fromYear, toMonth, toYear) ||
      !IsBefore(fromMonth, fromYear, toMonth, toYear))
    return true;
  // From the first read to the last: the swapped tax table and the month's
  // payment kinds must never meet the background recalculation.
  EngineLock engine;
  BaseSumsBeforeCorrection asRead;
  // Without a caller's snapshot the record is read once here, before the loop changes it, so the
  // later months also compare with the state at the start.
  if (!before) {
    asRead.record = BaseSumsRecordAsRead(recordId);
    before = &asRead;
  }
  // The month's sums before: as its payslip gave them, else as the record
  // held them (none: the month takes the new sums whole).
  const auto sumsBefore = [&](int month, int year) {
    for (const BaseSumsBeforeCorrection::Month& was : before->months)
      if (was.month == month && was.year == year) return was.sums;
    MonthBaseSums held;
    GetMonthBaseSums(month, year, held, before->record);
    return held;
  };
  bool switched = false;
  // Months of an earlier year need that year's tax table. From November 2024 to February 2025 the
  // previous table serves November and December, and the current one is back before January is
  // calculated.
  if (fromYear < toYear) {
    UsePreviousYearTaxTable();
    switched = true;
  }
  bool ok = true;
  // The month moves on inside the body, because the tax table must be restored between that step
  // and the next calculation.
  for (int month = fromMonth, year = fromYear; ok && IsBefore(month, year, toMonth, toYear);) {
    RecordBuffer staff{}, salData{};
    // A month without archived records is skipped and leaves the result as it is.
    if (LoadArchivedEmployeeRecords(recordId, month, year, staff, salData)) {
      PayrollRecord payslip;
      payslip.employeeId = recordId;
      static_cast<void>(CalcArchivedMonthPayslip(payslip, month, year, staff, salData));
      PackedPayroll packed;
      PackPayrollItems(packed, payslip);
      ok = WriteCorrectedPayroll(recordId, month, year, packed);
      if (ok) {
        MonthBaseSums sums;
        BuildMonthBaseSums(month, year, &payslip, staff, sums, false);
        // A failed or refused write of the sums is told by event 9001; the
        // corrected payslip stays.
        static_cast<void>(SaveBaseSumsChange(recordId, month, year, before->record,
                                             sumsBefore(month, year), sums));
        // Reached only once the payslip is stored, so the listener can already read the corrected
        // month.
        if (g_monthHook) g_monthHook(month, year);
      }
    }
    NextMonth(month, year);
    if (switched && year >= toYear) {
      RestoreCurrentTaxTable();
      switched = false;
    }
  }
  // Needed when a failed write ends the loop before the year turns; otherwise the previous year's
  // table would stay in use.
  if (switched) RestoreCurrentTaxTable();
  return ok;
}

// Takes the place of the former hook; an empty function switches the calls off.
void SetCorrectedMonthHook(std::function<void(int month, int year)> hook) {
  g_monthHook = std::move(hook);
}

// ---- the differences posted into the open month ----------------------------------------

bool CollectCorrectionDifferences(std::uint32_t recordId, int fromMonth, int fromYear, int toMonth,
                                  int toYear) {
  // Keeps a running total of what is still owed. If March is 100 short and April's closed payslip
  // posted 60 of it, a run from March to May adds 100, takes off 60 and leaves 40 to post into
  // May, provided April has no difference of its own.
  if (recordId == 0) return true;
  EngineLock engine;
  CorrectionTotals total;
  std::vector<FundBaseItem> list;
  StructuredArray balanceMaster(nullptr, nullptr, kBalanceMasterCorrectionSize);
  LoadBalanceMasterCorrections(recordId, balanceMaster, 0, 0);
  StructuredArray payrollMaster(nullptr, nullptr, kPayrollMasterCorrectionSize);
  LoadPayrollMasterCorrections(recordId, payrollMaster);
  RecordBuffer recap{};
  const bool hasRecap = TableReadRecord(kTableRecapCorrections, recordId, recap);

  int month = fromMonth, year = fromYear;
  while (IsBefore(month, year, toMonth, toYear)) {
    const bool euro = IsEuroPeriod(month, year);
    int pm = month, py = year;
    PrevMonth(pm, py);
    // Nothing has been gathered before the first month, so it counts as having no change of
    // currency.
    const bool prevEuro = month == fromMonth && year == fromYear ? euro : IsEuroPeriod(pm, py);
    int nm = month, ny = year;
    NextMonth(nm, ny);
    // After the last month nothing posted is taken off, so no change is noted here; the step
    // behind the loop deals with one.
    const bool nextEuro = IsBefore(nm, ny, toMonth, toYear) ? IsEuroPeriod(nm, ny) : euro;
    // The first euro month has come: what was gathered in leva is converted before euro amounts
    // are added to it.
    if (!prevEuro && euro) {
      ConvertCorrectionRecordToEuro(total);
      ConvertListToEuro(list);
    }

    PayrollRecord closed;
    const bool hasClosed = ReadArchivedPayroll(recordId, month, year, closed);
    // Stays zero without a closed payslip, so the corrected one then counts in full.
    CorrectionTotals closedTotals;
    if (hasClosed) PayrollToCorrectionTotals(closed, closedTotals);

    PayrollRecord corrected;
    if (ReadCorrectedPayroll(recordId, month, year, corrected)) {
      CorrectionTotals difference;
      PayrollToCorrectionTotals(corrected, difference);
      SubtractCorrectionTotals(difference, closedTotals);
      AddMasterCorrectionOfMonth(total, payrollMaster, month, year);
      AddCorrectionTotals(total, difference);

      MonthRecords staff, salData;
      LoadMonthRecords(kTableStaff, recordId, month, year, staff);
      LoadMonthRecords(kTablePayrollData, recordId, month, year, salData);
      // Both payslips get the id before the fund bases are computed, even when the closed one
      // could not be read.
      closed.employeeId = corrected.employeeId = recordId;
      std::vector<FundBaseItem> differences = FundBaseDifferences(
          FundBasesOf(closed, staff.closed, salData.closed, month, year),
          FundBasesOf(corrected, staff.corrected, salData.corrected, month, year));
      AddBalanceMasterCorrections(differences, balanceMaster, month, year);
      MergeFundBaseItems(list, differences, false);
    } else {
      // Without a corrected payslip the month still brings its payroll master correction into the
      // total.
      AddMasterCorrectionOfMonth(total, payrollMaster, month, year);
    }

    month = nm;
    year = ny;
    // The open month receives the result, so what it may have posted is not taken off.
    if (!IsBefore(month, year, toMonth, toYear)) break;
    // What the next closed month posted already comes off.
    const bool toLeva = !euro && nextEuro;
    // The total is still in leva when the following month is the first in euro. Its posted amounts
    // are therefore turned into leva before they come off, and the next round converts what
    // remains.
    PayrollRecord next;
    if (ReadArchivedPayroll(recordId, month, year, next)) {
      if (toLeva) ConvertPayslipCurrency(next, false);
      PackedPayroll packed;
      PackPayrollItems(packed, next);
      SubtractPostedCorrectionItems(total, packed);
    }
    if (hasRecap) {
      std::array<FundBaseItem, kMaxCorrectionItems> posted{};
      const int count = CollectCorrectionItems(posted, month, year, recap);
      std::span<FundBaseItem> items(posted.data(), std::size_t(count));
      if (toLeva)
        for (FundBaseItem& item : items) item.base = CentsToLeva(item.base);
      MergeFundBaseItems(list, items, true);
    }
  }
  // Handles an end month that is itself the first in euro: the loop stopped at the last leva month
  // and never reached its own conversion. With an earlier change this test is false and nothing is
  // converted twice.
  int pm = toMonth, py = toYear;
  PrevMonth(pm, py);
  if (!IsEuroPeriod(pm, py) && IsEuroPeriod(toMonth, toYear)) {
    ConvertCorrectionRecordToEuro(total);
    ConvertListToEuro(list);
  }

  total.month = std::uint8_t(toMonth);
  total.year = std::uint16_t(toYear);
  const bool saved = SavePostedCorrection(recordId, total);
  // The differences come from several months but are posted in one, so each item takes the end
  // month's date.
  for (FundBaseItem& item : list) {
    item.month = std::uint8_t(toMonth);
    item.year = std::uint8_t(toYear - 2000);
  }
  // An empty list deletes what an earlier run stored for this month, which would otherwise remain.
  // The result returned tells only about the payroll totals, not about these items.
  if (!list.empty())
    static_cast<void>(StoreRecapCorrections(recordId, toMonth, toYear, list));
  else
    static_cast<void>(DeleteRecapCorrections(recordId, toMonth, toYear));
  return saved;
}

// ---- the working lists ------------------------------------------------------------------

std::vector<FundBaseItem> FundBaseDifferences(std::span<const FundBaseItem> closed,
                                              std::span<const FundBaseItem> corrected) {
  std::vector<FundBaseItem> out;
  // Items are compared by their place, which makes sense only for lists of equal length; otherwise
  // no differences are given.
  if (closed.empty() || corrected.empty() || closed.size() != corrected.size()) return out;
  for (std::size_t i = 0; i < closed.size(); ++i) {
    const FundBaseItem& a = closed[i];
    const FundBaseItem& b = corrected[i];
    if (a.rate == b.rate) {
      // A difference of one cent either way is ignored as rounding: 100000 against 100001 gives
      // nothing, against 100002 it gives 2.
      const std::int64_t difference = std::int64_t(b.base) - a.base;
      if (difference < -1 || difference > 1)
        Append(out, {b.fund, b.month, b.year, b.rate, std::int32_t(difference)});
    } else {
      // With another rate the bases cannot be set against each other. The old one is taken back in
      // full at its rate and the new one added at its own: 50000 and 52000 become -50000 and
      // 52000.
      Append(out, {a.fund, a.month, a.year, a.rate, std::int32_t(-std::int64_t(a.base))});
      Append(out, b);
    }
  }
  return out;
}

void MergeFundBaseItems(std::vector<FundBaseItem>& list, std::span<const FundBaseItem> items,
                        bool subtract) {
  // An item of a known fund and rate changes the entry's base: 300 less 120 leaves 180. An entry
  // that comes down to 0 stays in the list.
  for (const FundBaseItem& item : items) {
    if (FundBaseItem* entry = FindFundRate(list, item.fund, item.rate)) {
      Add(entry->base, subtract ? std::int32_t(-std::int64_t(item.base)) : item.base);
      continue;
    }
    // A zero base would only use up one of the limited places.
    if (item.base == 0) continue;
    FundBaseItem added = item;
    // Taking off something the list does not hold leaves a negative entry, so that a later
    // difference of the same fund and rate can offset it.
    if (subtract) added.base = std::int32_t(-std::int64_t(item.base));
    Append(list, added);
  }
}
