/*
 * Works out social insurance contributions per employee and adds them up for a month.
 * AddPayslipContributions turns a payslip into rows by fund and rate and puts the deductions
 * straight into the totals; ApplyFundLimits then cuts the rows to the maximum insurable income,
 * and AddFundContributions sums them into totals slots. That order is required, with the payslips
 * of a linked pair gathered before the cut. The loaders choose between live tables, month archives
 * and corrected copies. Contributions on voluntary deductions follow a separate path that uses no
 * rows and no limit.
 */
#include "payroll/reports/recap/contribution_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/master_corrections.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/statutory.h"
#include "shared/core/memory.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"

namespace {

// Null for an unknown code, which the two name functions turn into an empty view.
const FundTableRow* FindFund(int code) {
  for (const FundTableRow& row : GetFundTable())
    if (row.code == code) return &row;
  return nullptr;
}

// Ties a deduction code to its slot in the totals. Entries marked as correction count when the
// caller asks for corrections and are passed over otherwise.
struct DeductionSlot {
  std::uint32_t code;
  int slot;
  bool correction;
};
// Slots 0, 2 and 4 are also filled by FundTotalsSlot, so totals that receive both hold deductions
// and fund contributions together. ComputeEmployeeContributions keeps them apart by using two
// totals.
constexpr std::array<DeductionSlot, 22> kDeductionSlots = {{
    {14100, 0, false}, {14105, 0, false}, {14110, 0, false}, {14125, 0, false}, {14120, 2, false},
    {14135, 2, false}, {14115, 4, false}, {14130, 4, false}, {14155, 4, false}, {14000, 6, false},
    {14001, 6, false}, {14403, 6, false}, {14400, 8, false}, {14305, 0, true},  {14310, 0, true},
    {14315, 0, true},  {14330, 0, true},  {14325, 2, true},  {14340, 2, true},  {14320, 4, true},
    {14335, 4, true},  {14360, 4, true},
}};
constexpr std::uint32_t kIncomeTaxCorrection = 14300;

// The deleted mark is a bit in the first byte of the record. An empty span counts as not flagged.
bool IsFlagged(ConstRecordSpan record) {
  return !record.empty() && (record[0] & kRecordDeleted) != 0;
}

std::uint32_t FieldU32(ConstRecordSpan record, FieldTag tag) {
  return static_cast<std::uint32_t>(GetFieldInt(record, tag, 4));
}

// These kinds stay out of the contribution totals. The flagged funds further down leave out kind
// 12 alone.
bool ExcludedInsuredKind(ConstRecordSpan staff) {
  const int kind = StaffInsuredKind(staff);
  return kind == 12 || kind == 250;
}

// Employer 0 stands for all employers.
bool OfEmployer(ConstRecordSpan staff, std::uint32_t employer) {
  return employer == 0 || FieldU32(staff, kStaffFieldEmployer) == employer;
}

bool ReadLivePayslip(std::uint32_t id, PayrollRecord& payslip) {
  RecordBuffer record{};
  if (!TableReadRecord(kTablePayslips, id, record)) return false;
  UnpackPayroll(payslip, record);
  return true;
}

// One employee's (or pair's) rows into the totals.
void CloseEmployee(ContributionRows& rows, InsuranceTotals& local, InsuranceTotals& totals,
                   int month, int year) {
  // The limits come first because they rewrite the contributions that the next call sums. That
  // call also rounds the employee's own totals, so the month is a sum of rounded amounts per
  // employee.
  ApplyFundLimits(rows, month, year);
  AddFundContributions(rows, local);
  AddTotals(totals, local);
}

}  // namespace

std::string_view FundShortName(int code) {
  const FundTableRow* row = FindFund(code);
  return row ? row->shortName : std::string_view{};
}

std::string_view FundLongName(int code) {
  const FundTableRow* row = FindFund(code);
  return row ? row->longName : std::string_view{};
}

// ---- rows ----------------------------------------------------------------------------------

void AddContributionRow(ContributionRows& rows, int fund, std::int16_t rate, double base) {
  // A base of practically zero makes no row, while a negative one does, so a correction can lower
  // a fund.
  if (rate == 0 || (base > -kMinMoney && base < kMinMoney)) return;
  // A rate above 32767 arrives as a negative number and the cast restores it: 40000 is passed as
  // -25536.
  const std::uint16_t unsignedRate = static_cast<std::uint16_t>(rate);
  // Rates are in thousandths of a percent: 1000.00 at 14800, that is 14.8 %, gives 148.00.
  const double contribution = RoundMoney(base * unsignedRate * 0.00001);
  // One row per pair of fund and rate. The contribution grows by amounts already rounded, so it
  // may differ by a stotinka from rate times the summed base.
  for (ContributionRow& row : rows.rows)
    if (row.fund == fund && row.rate == unsignedRate) {
      row.base += base;
      row.contribution += contribution;
      return;
    }
  rows.rows.push_back({static_cast<std::uint8_t>(fund), unsignedRate, base, contribution});
}

// Keeps the bases of funds 12, 13 and 14 together within the month's maximum, cutting 14 first,
// then 13, then 12. With a maximum of 1000 and bases of 700, 500 and 200, fund 14 drops to 0, fund
// 13 to 300, and fund 12 keeps its 700. Rows of other funds are left alone.
void ApplyFundLimits(ContributionRows& rows, int month, int year) {
  if (rows.rows.empty()) return;
  // Bases are compared in stotinki: summed as binary fractions, bases that
  // make the maximum exactly would otherwise lie a hair above it.
  const std::int64_t max = MoneyToCents(GetMaxInsurableIncome(month, year));
  std::array<double, 3> sums{};  // funds 12, 13, 14
  for (const ContributionRow& row : rows.rows)
    if (row.fund >= 12 && row.fund <= 14) sums[row.fund - 12u] += row.base;
  std::array<std::int64_t, 3> cents{};
  for (std::size_t i = 0; i < sums.size(); ++i) cents[i] = MoneyToCents(sums[i]);
  // The fund's rows within its allowance, cut from the last row backwards;
  // the row that takes the last cut keeps what the others leave of the
  // allowance.
  const auto lower = [&](int fund, std::int64_t allowance) {
    // The allowance is negative when the other funds alone exceed the maximum; 0 then cuts this
    // fund's positive bases away.
    allowance = std::max<std::int64_t>(0, allowance);
    std::int64_t sum = cents[std::size_t(fund - 12)];
    // Rows of 700 and 500 with an allowance of 1000: the last one is 200 over and keeps 300, which
    // ends the loop. With an allowance of 600 the last row falls to 0 and the first keeps 600.
    for (auto row = rows.rows.rbegin(); row != rows.rows.rend() && sum > allowance; ++row) {
      // Zero and negative bases are not cut, though they are part of the sum.
      if (row->fund != fund || row->base <= 0) continue;
      const std::int64_t own = MoneyToCents(row->base);
      const std::int64_t others = sum - own;
      const std::int64_t base = own > sum - allowance ? allowance - others : 0;
      // Happens for a base that converts to 0 stotinki: there is nothing to take from it and the
      // sum stays as it is.
      if (own == base) continue;
      row->base = CentsToMoney(std::int32_t(base));
      // Computed anew from the cut base and left unrounded; AddFundContributions rounds once the
      // rows are summed.
      row->contribution = row->rate == 0 ? 0 : row->base * row->rate * 0.00001;
      sum = others + base;
    }
    // What the fund counts for in the next step: its allowance, or its original sum if that was
    // smaller.
    return std::min(allowance, cents[std::size_t(fund - 12)]);
  };
  const auto [s12, s13, s14] = cents;
  if (s12 + s13 + s14 <= max) return;
  // Each later step uses the reduced figures of the earlier ones, and the checks between them stop
  // as soon as the three fit, so fund 12 is touched last.
  const std::int64_t b14 = lower(14, max - (s12 + s13));
  if (s12 + s13 + b14 <= max) return;
  const std::int64_t b13 = lower(13, max - (s12 + b14));
  if (s12 + b13 + b14 <= max) return;
  lower(12, max - (b13 + b14));
}

// ---- totals --------------------------------------------------------------------------------

int FundTotalsSlot(int fund) {
  switch (fund) {
    case 2:
    case 4:
    case 5:
    case 7:
    case 10:
      return 0;
    case 11:
      return 1;
    case 6:
    case 9:
      return 2;
    case 8:
    case 12:
    case 13:
    case 14:
      return 4;
    case 15:
      return 5;
    default:
      return -1;
  }
}

// For example 14325 gives slot 2 with corrections and -1 without them. The income tax correction
// is tested ahead of the table, which does not list it.
int DeductionTotalsSlot(std::uint32_t code, bool withCorrections) {
  if (withCorrections && code == kIncomeTaxCorrection) return kTotalsIncomeTax;
  for (const DeductionSlot& d : kDeductionSlots)
    if (d.code == code && (!d.correction || withCorrections)) return d.slot;
  return -1;
}

// Adds all slots, the rounded income tax among them, so in a sum that slot holds the sum of the
// rounded parts.
InsuranceTotals& AddTotals(InsuranceTotals& a, const InsuranceTotals& b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i];
  return a;
}

InsuranceTotals& SubtractTotals(InsuranceTotals& a, const InsuranceTotals& b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] -= b[i];
  return a;
}

void ConvertInsuranceTotals(InsuranceTotals& totals, bool toEuro) {
  for (double& v : totals) v = toEuro ? LevToEuro(v) : EuroToLev(v);
}

void ConvertTotalsForPeriod(InsuranceTotals& totals, int month, int year, bool toEuro) {
  const bool euroMonth = IsEuroPeriod(month, year);
  // Converts when the wanted currency is not the one of the month: a euro month asked for in leva
  // goes through EuroToLev, and one asked for in euro stays as it is.
  if (toEuro != euroMonth) ConvertInsuranceTotals(totals, toEuro);
}

// The rounded tax slot is overwritten from the income tax slot, so anything added to it beforehand
// is lost.
void RoundInsuranceTotals(InsuranceTotals& totals) {
  for (int i = 0; i <= kTotalsIncomeTax; ++i)
    totals[std::size_t(i)] = RoundMoney(totals[std::size_t(i)]);
  totals[kTotalsIncomeTaxRounded] = RoundMoney(totals[kTotalsIncomeTax]);
}

void AddFundAmountToTotals(InsuranceTotals& totals, int fund, double amount) {
  const int slot = FundTotalsSlot(fund);
  // Funds without a slot are dropped silently.
  if (slot >= 0) totals[std::size_t(slot)] += amount;
}

// The rounding covers the whole totals, including deductions put there earlier.
void AddFundContributions(const ContributionRows& rows, InsuranceTotals& totals) {
  for (const ContributionRow& row : rows.rows)
    AddFundAmountToTotals(totals, row.fund, row.contribution);
  RoundInsuranceTotals(totals);
}

// ---- one payslip ------------------------------------------------------------------------------

void AddPayslipContributions(ContributionRows& rows, InsuranceTotals& totals,
                             const PayrollRecord& payslip, ConstRecordSpan staff,
                             ConstRecordSpan salData, int month, int year, bool withCorrections,
                             bool withRecapCorrections) {
  std::array<FundBaseItem, kFundCount> items{};
  const int count = ComputeFundBases(items, payslip, staff, salData, month, year);
  // Without fund bases the payslip adds nothing at all, neither deductions nor recap corrections.
  if (count == 0) return;
  // ComputeFundBases gives the bases in stotinki, while the rows hold money values.
  for (int i = 0; i < count; ++i)
    AddContributionRow(rows, items[std::size_t(i)].fund,
                       static_cast<std::int16_t>(items[std::size_t(i)].rate),
                       CentsToMoney(items[std::size_t(i)].base));
  // Bounded by the capacity of the arrays, in case the stored count is larger.
  const int deductions = std::min<int>(payslip.deductionCount, kMaxPayslipItems);
  for (int i = 0; i < deductions; ++i) {
    // Deductions go directly to the totals as the payslip has them, so the limits applied to the
    // rows do not change them.
    const int slot = DeductionTotalsSlot(payslip.deductionCodes[std::size_t(i)], withCorrections);
    if (slot >= 0) totals[std::size_t(slot)] += payslip.deductionAmounts[std::size_t(i)];
  }
  // The month run asks for these; the run for a single employee passes false and leaves them out.
  if (withRecapCorrections) AddRecapCorrections(rows, payslip.employeeId, month, year);
}

void AddRecapCorrections(ContributionRows& rows, std::uint32_t employeeId, int month, int year) {
  RecordBuffer record{};
  // Without a recap corrections record the balance master corrections below are not looked up
  // either.
  if (!TableReadRecord(kTableRecapCorrections, employeeId, record)) return;
  // Sized for the maximum so the collector has room, then shortened to the number it returns.
  std::vector<FundBaseItem> items(kMaxCorrectionItems);
  items.resize(std::size_t(CollectCorrectionItems(items, month, year, record)));
  for (const FundBaseItem& item : items) {
    if (item.rate == 0) continue;
    std::uint16_t rate = item.rate;
    // A correction takes the rate of the fund's first row and so merges with it: a correction at
    // 14300 for a fund already held at 14800 is added at 14800. Its own rate is used when the fund
    // has no row yet.
    for (const ContributionRow& row : rows.rows)
      if (row.fund == item.fund) {
        rate = row.rate;
        break;
      }
    AddContributionRow(rows, item.fund, static_cast<std::int16_t>(rate), CentsToMoney(item.base));
  }
  StructuredArray entries(nullptr, nullptr, kBalanceMasterCorrectionSize);
  LoadBalanceMasterCorrections(employeeId, entries, month, year);
  for (int n = 0; n < entries.Count(); ++n) {
    const BalanceMasterCorrection entry =
        ParseBalanceMasterCorrection(entries.ItemBytes<kBalanceMasterCorrectionSize>(n));
    // Entries of another month or year are passed over.
    if (entry.month != month || entry.year != year) continue;
    for (int j = 0; j < kBalanceMasterFunds; ++j) {
      const std::size_t k = std::size_t(j);
      // A position counts when fund, rate and base are all set. Unlike the items above, it keeps
      // its own rate and may open a second row for the fund.
      if (entry.funds[k] != 0 && entry.rates[k] != 0 && entry.bases[k] != 0)
        AddContributionRow(rows, entry.funds[k], static_cast<std::int16_t>(entry.rates[k]),
                           CentsToMoney(entry.bases[k]));
    }
  }
}

// ---- records of a month --------------------------------------------------------------------

bool IsPastMonth(int month, int year) {
  if (!IsValidDate(1, month, year)) return false;
  return CompareDates(1, month, year, 1, GetEngineMonth(), GetEngineYear()) < 0;
}

int StaffInsuredKind(ConstRecordSpan staff) {
  std::array<std::uint8_t, 8> bytes{};
  const std::size_t length = GetField(staff, kStaffFieldInsuredKind, bytes);
  // The field may be binary or text: a length of 1, 2 or 4 is read as an integer of that width,
  // any other length as digits in text.
  if (length == 1 || length == 2 || length == 4)
    return GetFieldInt(staff, kStaffFieldInsuredKind, int(length));
  return TextToInt(GetFieldText(staff, kStaffFieldInsuredKind));
}

// For a past month each record is sought among the corrected copies, if asked for, and then in the
// archive. The payslip must be found, and the Staff record too unless its span is empty, which
// means the caller does not need it. Missing SalData is replaced by a fresh record. In the current
// month the corrected flag has no effect.
bool LoadEmployeeMonthRecords(std::uint32_t id, int month, int year, PayrollRecord& payslip,
                              std::span<std::uint8_t> staff, std::span<std::uint8_t> salData,
                              bool corrected) {
  if (IsPastMonth(month, year)) {
    if (!(corrected && ReadCorrectedPayroll(id, month, year, payslip)) &&
        !ReadArchivedPayroll(id, month, year, payslip))
      return false;
    if (!staff.empty() && !(corrected && ReadCorrectedStaff(id, month, year, staff)) &&
        !ReadArchivedRecord(kTableStaff, id, month, year, staff))
      return false;
    if (!(corrected && ReadCorrectedSalData(id, month, year, salData)) &&
        !ReadArchivedRecord(kTablePayrollData, id, month, year, salData))
      TableFreshRecord(kTablePayrollData, id, salData);
    return true;
  }
  if (!ReadLivePayslip(id, payslip)) return false;
  if (!staff.empty() && !TableReadRecord(kTableStaff, id, staff)) return false;
  TableReadOrNewRecord(kTablePayrollData, id, salData);
  return true;
}

// Stricter than LoadEmployeeMonthRecords: SalData has to exist as well, and an archived Staff
// record marked deleted counts as not found. Id 0 gives false, so the link field of an unlinked
// employee can be passed as it is. The month run also uses this for the main archived record.
bool LoadLinkedContractRecords(std::uint32_t id, int month, int year, bool archived,
                               PayrollRecord& payslip, std::span<std::uint8_t> staff,
                               std::span<std::uint8_t> salData, bool corrected) {
  if (id == 0) return false;
  if (archived) {
    if (!(corrected && ReadCorrectedPayroll(id, month, year, payslip)) &&
        !ReadArchivedPayroll(id, month, year, payslip))
      return false;
    if (!(corrected && ReadCorrectedStaff(id, month, year, staff)) &&
        !ReadArchivedRecord(kTableStaff, id, month, year, staff))
      return false;
    if (!(corrected && ReadCorrectedSalData(id, month, year, salData)) &&
        !ReadArchivedRecord(kTablePayrollData, id, month, year, salData))
      return false;
    return !IsFlagged(staff);
  }
  // The mark is not tested on this branch; the callers that load a linked contract test it
  // themselves.
  return ReadLivePayslip(id, payslip) && TableReadRecord(kTableStaff, id, staff) &&
         TableReadRecord(kTablePayrollData, id, salData);
}

// ---- computations ----------------------------------------------------------------------------

namespace {

// The month's contributions over the RecordIds of the live Staff table, the
// records read live or (archived) from the month archives.
void ComputeContributions(InsuranceTotals& totals, std::uint32_t employer, int month, int year,
                          bool withCorrections, bool archived, bool corrected) {
  totals.fill(0);
  RecordBuffer staff{}, salData{}, linkedStaff{}, linkedSalData{};
  for (int n = 0;; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    // Id 0 means the end of the table.
    if (id == 0) break;
    // Lives for one pass of the loop, so the lock is not held across the whole table.
    EngineLock lock;
    PayrollRecord payslip;
    if (archived) {
      if (!LoadLinkedContractRecords(id, month, year, true, payslip, staff, salData, corrected))
        continue;
    } else {
      if (TableIsDeletedAt(kTableStaff, n) || !TableReadRecord(kTableStaff, id, staff)) continue;
      // Tested before the other two records are read, which spares those reads for employees who
      // do not count.
      if (!OfEmployer(staff, employer) || ExcludedInsuredKind(staff)) continue;
      if (!TableReadRecord(kTablePayrollData, id, salData) || !ReadLivePayslip(id, payslip))
        continue;
    }
    if (!OfEmployer(staff, employer) || ExcludedInsuredKind(staff)) continue;
    const std::uint32_t linked = FieldU32(staff, kStaffFieldLinkedRecord);
    // The lower id of a pair counts both contracts. If 5 and 9 are linked, the pass for 5 takes
    // both payslips and the pass for 9 is skipped, unless 5 is missing or deleted; then 9 is
    // counted by itself.
    if (linked != 0 && linked < id) {
      const bool linkedPresent =
          archived
              ? ((corrected && ReadCorrectedStaff(linked, month, year, linkedStaff)) ||
                 ReadArchivedRecord(kTableStaff, linked, month, year, linkedStaff)) &&
                    !IsFlagged(linkedStaff)
              : TableIndexOfId(kTableStaff, linked) >= 0 && !TableIsDeleted(kTableStaff, linked);
      if (linkedPresent) continue;  // counted with the linked record
    }
    // Both payslips of a pair share these rows, so the maximum applies to the two incomes
    // together.
    ContributionRows rows;
    InsuranceTotals local{};
    AddPayslipContributions(rows, local, payslip, staff, salData, month, year, withCorrections,
                            true);
    PayrollRecord linkedPayslip;
    if (LoadLinkedContractRecords(linked, month, year, archived, linkedPayslip, linkedStaff,
                                  linkedSalData, corrected) &&
        !IsFlagged(linkedStaff))
      AddPayslipContributions(rows, local, linkedPayslip, linkedStaff, linkedSalData, month, year,
                              withCorrections, true);
    CloseEmployee(rows, local, totals, month, year);
  }
}

}  // namespace

// Reads the live tables whatever month is given; month and year go to the computation alone.
void ComputeMonthContributions(InsuranceTotals& totals, std::uint32_t employer, int month, int year,
                               bool withCorrections) {
  ComputeContributions(totals, employer, month, year, withCorrections, false, false);
}

// Reads the archives whatever month is given, so an employee without archived records for it is
// not counted.
void ComputeContributionsForMonth(InsuranceTotals& totals, std::uint32_t employer, int month,
                                  int year, bool withCorrections, bool corrected) {
  ComputeContributions(totals, employer, month, year, withCorrections, true, corrected);
}

// Deductions end up in employeeTotals and fund contributions in employerTotals. When it returns
// false both are zero.
bool ComputeEmployeeContributions(std::uint32_t id, std::uint32_t employer, int month, int year,
                                  bool withCorrections, bool corrected,
                                  InsuranceTotals& employeeTotals, InsuranceTotals& employerTotals,
                                  bool secondWithMain) {
  employerTotals.fill(0);
  ContributionRows rows;
  if (!ComputeEmployeeContributionRows(id, employer, month, year, withCorrections, corrected,
                                       employeeTotals, rows, secondWithMain))
    return false;
  AddFundContributions(rows, employerTotals);
  return true;
}

// Gives the rows after the limits, for callers that need funds and rates and not just sums. The
// totals hold the deductions, unrounded. False means that records are missing, or that the
// employee belongs to another employer, has an excluded kind, or is the second contract of a pair.
bool ComputeEmployeeContributionRows(std::uint32_t id, std::uint32_t employer, int month, int year,
                                     bool withCorrections, bool corrected,
                                     InsuranceTotals& employeeTotals, ContributionRows& rows,
                                     bool secondWithMain) {
  employeeTotals.fill(0);
  rows.rows.clear();
  EngineLock lock;
  const bool past = IsPastMonth(month, year);
  RecordBuffer staff{}, salData{};
  PayrollRecord payslip;
  if (!LoadLinkedContractRecords(id, month, year, past, payslip, staff, salData, corrected))
    return false;
  if (!OfEmployer(staff, employer) || ExcludedInsuredKind(staff)) return false;
  std::uint32_t linked = 0;
  // Otherwise linked stays 0 and each contract is computed by itself, with the maximum applied to
  // it alone.
  if (secondWithMain) {
    linked = FieldU32(staff, kStaffFieldLinkedRecord);
    if (linked != 0 && linked < id) return false;  // reported with its main record
  }
  AddPayslipContributions(rows, employeeTotals, payslip, staff, salData, month, year,
                          withCorrections, false);
  RecordBuffer linkedStaff{}, linkedSalData{};
  PayrollRecord linkedPayslip;
  // The second contract has to pass the employer and insured kind tests too; if it fails, the main
  // one is still reported.
  if (linked != 0 &&
      LoadLinkedContractRecords(linked, month, year, past, linkedPayslip, linkedStaff,
                                linkedSalData, corrected) &&
      !IsFlagged(linkedStaff) && !ExcludedInsuredKind(linkedStaff) &&
      OfEmployer(linkedStaff, employer))
    AddPayslipContributions(rows, employeeTotals, linkedPayslip, linkedStaff, linkedSalData, month,
                            year, withCorrections, false);
  // Applied once, after both contracts are in, so that the pair shares one maximum.
  ApplyFundLimits(rows, month, year);
  return true;
}

// ---- flagged funds ---------------------------------------------------------------------------

void AddFlaggedFundContributions(InsuranceTotals& totals, const PayrollRecord& payslip,
                                 ConstRecordSpan salData) {
  static constexpr std::array<std::uint32_t, 7> kVoluntary = {14005, 14010, 14012, 14015,
                                                              14020, 14025, 14026};
  const int deductions = std::min<int>(payslip.deductionCount, kMaxPayslipItems);
  for (int i = 0; i < deductions; ++i) {
    const std::uint32_t code = payslip.deductionCodes[std::size_t(i)];
    if (std::find(kVoluntary.begin(), kVoluntary.end(), code) == kVoluntary.end()) continue;
    // Every flagged fund with a rate field charges the full deduction, so one deduction can feed
    // several slots.
    for (const FundTableRow& fund : GetFundTable()) {
      if (!fund.flag || fund.rateField == 0) continue;
      // The rate is entered as text in percent: "2.2" becomes 2200, and a deduction of 100.00 then
      // adds 2.20.
      const std::int32_t rate = MoneyToThousandths(
          TextToNumber(GetFieldText(salData, SalDataKindField(std::uint32_t(fund.rateField)))));
      // Accepts rates above 0 and below 100 percent; a blank or unusable entry adds nothing.
      if (rate > 0 && rate < 100000)
        AddFundAmountToTotals(totals, fund.code,
                              rate * payslip.deductionAmounts[std::size_t(i)] * 0.00001);
    }
  }
}

namespace {

// Treats each Staff record separately, with no pairing of linked contracts. An employee counts
// when Staff, SalData and payslip are all found, live or archived.
void ComputeFlagged(InsuranceTotals& totals, std::uint32_t employer, bool archived, int month,
                    int year, bool corrected) {
  totals.fill(0);
  RecordBuffer staff{}, salData{};
  for (int n = 0;; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    if (id == 0) break;
    PayrollRecord payslip;
    if (archived) {
      if (!(corrected && ReadCorrectedStaff(id, month, year, staff)) &&
          !ReadArchivedRecord(kTableStaff, id, month, year, staff))
        continue;
      if (IsFlagged(staff) || !OfEmployer(staff, employer) || StaffInsuredKind(staff) == 12)
        continue;
      if (!(corrected && ReadCorrectedSalData(id, month, year, salData)) &&
          !ReadArchivedRecord(kTablePayrollData, id, month, year, salData))
        continue;
      if (!(corrected && ReadCorrectedPayroll(id, month, year, payslip)) &&
          !ReadArchivedPayroll(id, month, year, payslip))
        continue;
    } else {
      if (TableIsDeletedAt(kTableStaff, n) || !TableReadRecord(kTableStaff, id, staff)) continue;
      if (!OfEmployer(staff, employer) || StaffInsuredKind(staff) == 12) continue;
      if (!TableReadRecord(kTablePayrollData, id, salData) || !ReadLivePayslip(id, payslip))
        continue;
    }
    AddFlaggedFundContributions(totals, payslip, salData);
  }
  // Rounded once over the finished sum, where ComputeContributions rounds employee by employee.
  RoundInsuranceTotals(totals);
}

}  // namespace

void ComputeFlaggedFundContributions(InsuranceTotals& totals, std::uint32_t employer) {
  // Month and year are 0 because the live branch does not use them.
  ComputeFlagged(totals, employer, false, 0, 0, false);
}

void ComputeFlaggedFundContributionsForMonth(InsuranceTotals& totals, std::uint32_t employer,
                                             int month, int year, bool corrected) {
  ComputeFlagged(totals, employer, true, month, year, corrected);
}
