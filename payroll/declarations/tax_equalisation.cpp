/*
 * Works out the yearly tax of each listed employee, compares it with the tax already withheld and
 * stores the whole-unit difference in the payroll data. All steps share the one state behind
 * TaxEqualisation(). The annual table is loaded and BuildTaxEqualisation lists the people and
 * counts the months; ComputeTaxEqualisation then needs both to fill in the figures. The rows for
 * display and StoreTaxEqualisation come last and read those results. Freeing the state drops the
 * table and the entries, so the sequence has to start again.
 */
#include "payroll/declarations/tax_equalisation.h"

#include <algorithm>
#include <cmath>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/extra_payment_spread.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/other_employers.h"
#include "payroll/engine/payslip_calc.h"
#include "payroll/engine/tax_reliefs.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/codec.h"
#include "shared/records/raw_file.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"

namespace {

// Numbers months consecutively so that they can be compared and subtracted across years: December
// 2025 is 24311 and January 2026 is 24312. The way back is m % 12 + 1 for the month and m / 12 for
// the year.
int MonthIndex(int month, int year) {
  return year * 12 + month - 1;
}

// Both bounds are exclusive: 0.009 counts as nothing, a full 0.01 as an amount.
bool IsBetweenCents(double x) {
  return x > -0.01 && x < 0.01;
}

std::string Amount(double x) {
  return IsBetweenCents(x) ? std::string() : StrPrintf("%.2f", x);
}

// Empty or unreadable text counts as 0, so a blank cell can be used in further sums.
double NumberOf(const std::string& text) {
  return text.empty() ? 0 : ParseDouble(text).value_or(0);
}

std::uint8_t SalDataFlags(std::uint32_t staffId) {
  RecordBuffer record{};
  if (!TableReadRecord(kTablePayrollData, staffId, record)) return 0;
  return std::uint8_t(GetFieldInt(record, kSalDataFieldFlags, 1));
}

std::uint8_t ChildReliefBit(bool sameYear) {
  return sameYear ? kSalDataEqualisationChildRelief : kSalDataEqualisationChildReliefLastYear;
}

bool IsListed(std::uint32_t id) {
  const auto& entries = TaxEqualisation().entries;
  return std::any_of(entries.begin(), entries.end(),
                     [&](const TaxEqualisationEntry& e) { return e.employeeId == id; });
}

double Cents(std::int32_t cents) {
  return cents * 0.01;
}

// Rounds after every addition, so fractions of a cent do not build up over many months.
void AddRounded(double& figure, double amount) {
  figure = RoundMoney(figure + amount);
}

// Adds up every item with the code, as one code may occur several times. The stored count is
// capped at kMaxPayslipItems to keep the loop inside the arrays.
double SumAccruals(const PayrollRecord& p, std::uint16_t code) {
  double sum = 0;
  for (int i = 0; i < std::min<int>(p.accrualCount, kMaxPayslipItems); ++i)
    if (p.accrualCodes[std::size_t(i)] == code) sum += p.accrualAmounts[std::size_t(i)];
  return sum;
}

double SumDeductions(const PayrollRecord& p, std::initializer_list<std::uint16_t> codes) {
  double sum = 0;
  for (int i = 0; i < std::min<int>(p.deductionCount, kMaxPayslipItems); ++i)
    if (std::find(codes.begin(), codes.end(), p.deductionCodes[std::size_t(i)]) != codes.end())
      sum += p.deductionAmounts[std::size_t(i)];
  return sum;
}

}  // namespace

// ---- stored forms ---------------------------------------------------------------------

void StoreTaxEqualisationEntry(const TaxEqualisationEntry& entry,
                               std::span<std::uint8_t, kTaxEqualisationEntrySize> bytes) {
  WriteLayout(kTaxEqualisationEntryLayout, entry, bytes);
}

TaxEqualisationEntry ParseTaxEqualisationEntry(
    std::span<const std::uint8_t, kTaxEqualisationEntrySize> bytes) {
  return ReadLayout<TaxEqualisationEntry>(kTaxEqualisationEntryLayout, bytes);
}

// ---- shared parts ---------------------------------------------------------------------

void AddMonthToAnnualTax(AnnualTaxData& data, const CorrectionTotals& d) {
  AddRounded(data.taxableIncome, Cents(d.wageFund) + Cents(d.socialFund) + Cents(d.payForResults) +
                                     Cents(d.thirteenthSalary));
  AddRounded(data.contributions1, Cents(d.pension) + Cents(d.illnessMaternity) +
                                      Cents(d.unemployment) + Cents(d.supplementaryPension));
  AddRounded(data.contributions2, Cents(d.healthUnpaidLeave) + Cents(d.socialHealth));
  AddRounded(data.contributions3,
             Cents(d.health) + Cents(d.socialState) + Cents(d.socialSupplementary));
  AddRounded(data.withheldTax, Cents(d.incomeTax));
}

// Takes the amounts under the listed codes in the given month's payslip out of the annual figures.
// With no payslip, or a month later than the engine's, data stays unchanged and the result is 0.
// The sum of code 10305 is returned and not subtracted here, so the caller decides about it.
double SubtractNextMonthCorrections(std::uint32_t staffId, int month, int year, AnnualTaxData& data,
                                    bool euro) {
  if (MonthIndex(month, year) > MonthIndex(GetEngineMonth(), GetEngineYear())) return 0;
  PayrollRecord payslip;
  if (!LoadPayrollOfMonth(staffId, payslip, month, year, true)) return 0;
  // The payslip must be in the currency of data before its amounts are subtracted; the conversion
  // changes just this local copy.
  if (IsEuroPeriod(month, year) != euro) ConvertPayslipCurrency(payslip, euro);
  data.taxableIncome -= SumAccruals(payslip, 10300) + SumAccruals(payslip, 10315) +
                        SumAccruals(payslip, 10325) + SumAccruals(payslip, 10330);
  data.withheldTax -= SumDeductions(payslip, {14300});
  data.contributions1 -= SumDeductions(payslip, {14305, 14310, 14315, 14330});
  data.contributions2 -= SumDeductions(payslip, {14325, 14340});
  data.contributions3 -= SumDeductions(payslip, {14320, 14335, 14360});
  return SumAccruals(payslip, 10305);
}

// The child relief counts only when the flag for the chosen year is set, and it is calculated for
// the engine's month. The four stored amounts are added whichever year is chosen.
// TaxEqualisationRow uses the sum merely to tell whether there is anything to mark.
double SumEmployeeReliefInputs(std::uint32_t staffId, bool sameYear) {
  RecordBuffer record{};
  if (!TableReadRecord(kTablePayrollData, staffId, record)) return 0;
  double sum = 0;
  if ((GetFieldInt(record, kSalDataFieldFlags, 1) & ChildReliefBit(sameYear)) != 0)
    sum += CalcChildTaxRelief(record, GetEngineMonth(), GetEngineYear());
  for (FieldTag tag : {kSalDataFieldPensionContributions, kSalDataFieldDonations5,
                       kSalDataFieldDonations15, kSalDataFieldDonations50})
    sum += ReadAmountField(record, tag);
  return sum;
}

// Rounds to cents, then cuts the cents off towards zero: 12.75 gives "12.00" and -12.75 gives
// "-12.00", but 12.996 is first rounded and gives "13.00". Results below one unit, such as 0.75,
// become empty text. Replacing the last two characters relies on "%.2f" always printing two
// decimals.
std::string FormatWholeAmount(double amount) {
  if (IsBetweenCents(amount)) return {};
  std::string text = StrPrintf("%.2f", amount);
  text.replace(text.size() - 2, 2, "00");
  const double whole = NumberOf(text);
  return whole > -1 && whole < 1 ? std::string() : text;
}

// ---- the equalisation -----------------------------------------------------------------

TaxEqualisationState& TaxEqualisation() {
  static TaxEqualisationState state;
  return state;
}

void FreeTaxEqualisation() {
  TaxEqualisationState& s = TaxEqualisation();
  // The user's include choice survives the reset; everything else returns to its defaults, the
  // annual table too.
  const bool include = s.include;
  s = TaxEqualisationState{};
  s.include = include;
}

bool LoadTaxEqualisationTable(bool previousYear) {
  TaxEqualisationState& s = TaxEqualisation();
  s.previousYearTable = previousYear;
  return LoadAnnualTaxTable(s.annualTable, previousYear);
}

// Adds an entry for each person not yet listed, so with several calls the first list that has a
// person wins. Someone whose linked record is already listed is skipped too, which keeps the two
// records from giving two entries. Employer 0 means all employers.
void CollectTaxEqualisationEntries(std::span<const TaxEqualisationStaff> staff,
                                   std::uint32_t employer, int fromMonth, int fromYear, int months,
                                   bool sameYear) {
  for (const TaxEqualisationStaff& r : staff) {
    if (r.id == 0 || r.deleted || (employer != 0 && r.employer != employer) || IsListed(r.id) ||
        (r.linked != 0 && IsListed(r.linked)))
      continue;
    TaxEqualisationEntry entry;
    entry.employeeId = r.id;
    GetTaxReliefs(r.id, entry.reliefs, fromMonth, fromYear);
    // Without the flag for the chosen year both child reliefs are dropped. Otherwise they are
    // multiplied by the number of months: 50 over 12 months gives 600.
    if ((SalDataFlags(r.id) & ChildReliefBit(sameYear)) == 0)
      entry.reliefs.childRelief = entry.reliefs.disabledChildrenRelief = 0;
    entry.reliefs.childRelief *= months;
    entry.reliefs.disabledChildrenRelief *= months;
    TaxEqualisation().entries.push_back(entry);
  }
}

namespace {

std::vector<TaxEqualisationStaff> CurrentStaff() {
  std::vector<TaxEqualisationStaff> staff;
  for (int n = 0; n < TableRecordCount(kTableStaff); ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    staff.push_back({id, TableIsDeletedAt(kTableStaff, n),
                     std::uint32_t(TableGetFieldInt(kTableStaff, id, kStaffFieldEmployer, 4)),
                     std::uint32_t(TableGetFieldInt(kTableStaff, id, kStaffFieldLinkedRecord, 4))});
  }
  return staff;
}

// A missing archive gives an empty list, and an unreadable record ends the reading with the people
// found so far.
std::vector<TaxEqualisationStaff> ArchivedStaff(int month, int year) {
  std::vector<TaxEqualisationStaff> staff;
  const RawTableFile file =
      OpenRawTableFile(ExpandDataPath(GetArchiveFileName(kTableStaff, month, year)));
  if (!file.valid()) return staff;
  RecordBuffer record{};
  for (std::uint32_t n = 0; n < file.header.RecordsCount; ++n) {
    record.fill(0);
    if (!ReadRawTableRecordAt(file, n, record)) break;
    staff.push_back({GetRecordId(record), (record[0] & kRecordDeleted) != 0,
                     std::uint32_t(GetFieldInt(record, kStaffFieldEmployer, 4)),
                     std::uint32_t(GetFieldInt(record, kStaffFieldLinkedRecord, 4))});
  }
  return staff;
}

}  // namespace

// The period is cut off at the engine's month, and months drops to 0 if it starts later than that.
// January to December 2025 with the engine in January 2026 gives 24311 - 24300 + 1 = 12 months.
void BuildTaxEqualisation(int fromMonth, int fromYear, int toMonth, int toYear,
                          std::uint32_t employer, bool sameYear) {
  TaxEqualisationState& s = TaxEqualisation();
  s.entries.clear();
  const int current = MonthIndex(GetEngineMonth(), GetEngineYear());
  int last = MonthIndex(toMonth, toYear);
  if (last > current) last = current;
  const int first = MonthIndex(fromMonth, fromYear);
  s.months = std::max(0, last - first + 1);
  s.fromMonth = fromMonth;
  s.fromYear = fromYear;

  CollectTaxEqualisationEntries(CurrentStaff(), employer, fromMonth, fromYear, s.months, sameYear);
  // Going from the newest archive to the oldest adds people who are no longer in the current
  // staff. The engine's own month is skipped because the current table has just covered it.
  for (int m = last; m >= first; --m) {
    if (m == current) continue;
    CollectTaxEqualisationEntries(ArchivedStaff(m % 12 + 1, m / 12), employer, fromMonth, fromYear,
                                  s.months, sameYear);
  }
  // Deleted records are not collected, so a mark here means the person came from an archive and
  // has been deleted since. The index is checked first because an archived id may be gone from the
  // current table.
  for (TaxEqualisationEntry& e : s.entries)
    if (TableIndexOfId(kTableStaff, e.employeeId) >= 0 && TableIsDeleted(kTableStaff, e.employeeId))
      e.leftCompany = 1;
}

// Relies on months from BuildTaxEqualisation and on euroPeriod from ComputeTaxEqualisation. Twelve
// months give 7920.00 in leva or 4049.40 in euro.
double TaxEqualisationDisabilityRelief(const TaxEqualisationEntry& entry) {
  const TaxEqualisationState& s = TaxEqualisation();
  if (entry.data.reducedCapacity == 0) return 0;
  return s.months * (s.euroPeriod ? 337.45 : 660.00);
}

// Starts each entry's data afresh, so it can be run again for the same list. The order matters:
// the payslip figures, the spread and the next month's corrections must all be in data before
// CalcAnnualTaxDue.
void ComputeTaxEqualisation(int fromMonth, int fromYear, int toMonth, int toYear, bool euro) {
  TaxEqualisationState& s = TaxEqualisation();
  s.euroPeriod = euro;
  int nextMonth = toMonth, nextYear = toYear;
  // Corrections are looked for in the month after the period; after December 2025 that is January
  // 2026.
  if (++nextMonth > 12) nextMonth = 1, ++nextYear;
  for (TaxEqualisationEntry& e : s.entries) {
    e.data = AnnualTaxData{};
    CollectAnnualTaxData(e.employeeId, e.data, fromMonth, fromYear, toMonth, toYear, true, true,
                         euro);
    CorrectionTotals difference;
    ComputeExtraPaymentSpread(e.employeeId, fromMonth, fromYear, toMonth, toYear, difference, euro);
    AddMonthToAnnualTax(e.data, difference);
    SubtractNextMonthCorrections(e.employeeId, nextMonth, nextYear, e.data, euro);
    SumOtherEmployersForYear(e.employeeId, fromYear, e.reliefs);
    e.data.withheldTax += e.data.refundedChildTax;
    CalcAnnualTaxDue(e, e.data.reducedCapacity != 0, s.annualTable, fromYear,
                     TaxEqualisationDisabilityRelief(e));
  }
}

// Refreshes the other employers' sums and the tax due without collecting the payslips again, so
// entry.data must already have been filled by ComputeTaxEqualisation.
void RecomputeTaxEqualisationEntry(TaxEqualisationEntry& entry, int year) {
  const TaxEqualisationState& s = TaxEqualisation();
  SumOtherEmployersForYear(entry.employeeId, year, entry.reliefs);
  CalcAnnualTaxDue(entry, entry.data.reducedCapacity != 0, s.annualTable, year,
                   TaxEqualisationDisabilityRelief(entry));
}

// May change the entry. A difference ending in 99 cents is moved to the next whole unit through
// the withheld tax, since FormatWholeAmount would otherwise cut it: 12.99 becomes 13.00 instead of
// 12, and -12.99 becomes -13.00. A second call finds 13.00 and changes nothing more.
double TaxEqualisationDifference(TaxEqualisationEntry& entry) {
  const auto difference = [&] {
    return entry.annualTax - (entry.data.withheldTax + entry.reliefs.otherAdvanceTax);
  };
  const double d = difference();
  const std::string text = StrPrintf("%.2f", d);
  if (text.ends_with("99")) entry.data.withheldTax += d > 0 ? -0.01 : 0.01;
  return difference();
}

std::array<std::string, kTaxEqualisationColumns> TaxEqualisationRow(TaxEqualisationEntry& entry,
                                                                    int number,
                                                                    const std::string& name,
                                                                    bool sameYear) {
  const TaxEqualisationState& s = TaxEqualisation();
  std::array<std::string, kTaxEqualisationColumns> row;
  const AnnualTaxData& d = entry.data;
  const TaxReliefs& r = entry.reliefs;
  const double disability = TaxEqualisationDisabilityRelief(entry);
  AnnualTaxReliefs capped;
  CalcAnnualTaxReliefs(capped, entry, disability);

  row[0] = StrPrintf("%d", number);
  row[1] = name;
  if (entry.leftCompany != 0 && !name.empty()) row[1] += " (нап.)"_cp;
  row[2] = Amount(d.taxableIncome + r.otherTaxableIncome);
  row[3] = Amount(d.contributions1 + d.contributions2 + d.contributions3 + r.otherContributions +
                  r.furtherContributions1 + r.furtherContributions2);
  row[4] = Amount(capped.income);
  row[5] = IsBetweenCents(SumEmployeeReliefInputs(entry.employeeId, sameYear))
               ? std::string()
               : std::string("да"_cp);
  row[6] = Amount(entry.annualTaxBase);
  row[7] = Amount(disability);
  // Calculated from the texts of columns 6 and 7, so the tax agrees with the rounded figures shown
  // beside it.
  row[8] = Amount(GetFlatTaxOnExcess(NumberOf(row[6]), NumberOf(row[7])));
  // Must come before column 9: the call may shift withheldTax by a cent, and d refers to the same
  // data, so the column shows the adjusted sum.
  const double difference = TaxEqualisationDifference(entry);
  row[9] = Amount(d.withheldTax + r.otherAdvanceTax);
  row[10] = IsBetweenCents(r.otherTaxableIncome) ? std::string() : std::string("да"_cp);
  const std::string whole = FormatWholeAmount(difference);
  // Column 11 holds leva and column 12 euro. For a lev period the euro amount is converted from
  // the already whole lev amount, so it can have cents of its own. For a euro period column 12
  // stays blank unless the current month is in euro.
  if (s.euroPeriod) {
    if (s.euroCurrentMonth) row[12] = whole;
  } else {
    row[11] = whole;
    if (s.euroCurrentMonth) row[12] = Amount(LevToEuro(NumberOf(whole)));
  }
  row[13] = s.include && entry.excluded == 0 ? std::string("Да"_cp) : std::string();
  return row;
}

bool StoreTaxEqualisation(bool include) {
  TaxEqualisationState& s = TaxEqualisation();
  s.include = include;
  bool ok = true;
  for (TaxEqualisationEntry& e : s.entries) {
    RecordBuffer record{};
    const bool wasRead = TableReadOrNewRecord(kTablePayrollData, e.employeeId, record);
    // Keeps the record as it was before the change, which the write below needs as its base.
    const RecordBuffer read = record;
    // With include off, or for an excluded person, the field is emptied so that an amount stored
    // earlier does not remain.
    if (!include || e.excluded != 0) {
      SetField(record, kSalDataFieldTaxEqualisation, nullptr, 0, 0);
    } else {
      // A difference below one unit gives empty text, hence 0, and is stored as "0.00" rather than
      // as an empty field.
      double amount = NumberOf(FormatWholeAmount(TaxEqualisationDifference(e)));
      if (s.euroCurrentMonth && !s.euroPeriod) amount = LevToEuro(amount);
      SetFieldText(record, kSalDataFieldTaxEqualisation, StrPrintf("%.2f", amount), record.size());
    }
    // The write stands before "&& ok", so one failure does not stop the remaining entries from
    // being stored; the result is false if any write failed.
    ok = TableWriteRecord(kTablePayrollData, StoreBase(wasRead, read), record) && ok;
  }
  return ok;
}
