/*
 * Gathers the yearly income and tax of an employer's staff and writes them as an XML statement.
 * GatherArt73Data fills the two shared lists of Art73Lists, the person rows and the income rows,
 * then merges records of one person, sorts the rows and folds manual rows into the person's own
 * row. WriteArt73Xml goes through the sorted rows in runs of one employee and has ComputeArt73Tax
 * work out the tax of each run. Row number 0 is the employer's own row and comes first in its run;
 * higher numbers are income from other employers. Gathering has to come before writing.
 */
#include "payroll/declarations/art73.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/extra_payment_spread.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/other_employers.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip_calc.h"
#include "payroll/engine/tax_reliefs.h"
#include "payroll/engine/working_days.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/docs/xml_writer.h"
#include "shared/records/codec.h"
#include "shared/records/employer_fields.h"
#include "shared/records/payments_fields.h"
#include "shared/records/representative_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

// Gives the annual data a part of its own with a fixed size, so that its layout counts its offsets
// from 0 inside the person row.
constexpr auto kAnnualTaxDataSub = [](auto& io, auto& d) {
  auto sub = io.Sub(kAnnualTaxDataSize);
  kAnnualTaxDataLayout(sub, d);
};

// One description serves both StoreArt73PersonRow and ParseArt73PersonRow, so the two cannot drift
// apart. The offsets are the stored format: the codes at 137 take 4 * 2 bytes up to 145, the
// amounts 4 * 8 up to 177, the six sums 48 up to 225, and the equalisation 8 up to 233. Moving one
// makes rows stored earlier unreadable.
constexpr auto kPersonRowLayout = [](auto& io, auto& r) {
  io.At(0).U32(r.staffId);
  io.At(4).U8(r.deleted);
  io.U8(r.send);
  io.U8(r.operation);
  io.U8(r.foreigner);
  io.At(8).Text(r.personalNumber);
  io.At(19).U32(r.linked);
  io.At(23).U8(r.mainEmployer);
  io.U8(r.rowNumber);
  io.U8(r.manual);
  io.At(26).Text(r.eik);
  io.At(40).Text(r.employerName);
  io.At(137);
  for (auto& code : r.nonTaxableCodes) io.I16(code);
  io.At(145);
  for (auto& amount : r.nonTaxableAmounts) io.F64(amount);
  io.At(177).F64(r.taxableIncome);
  io.F64(r.contributions);
  io.F64(r.withheldTax);
  io.F64(r.reducedCapacityRelief);
  io.F64(r.voluntaryInsurance);
  io.F64(r.healthLifeInsurance);
  io.At(225).F64(r.equalisation);
  kAnnualTaxDataSub(io.At(233), r.data);
  io.End();
};

// Packed without gaps: the id takes 4 bytes, the code 2 and the amount 8.
constexpr auto kIncomeRowLayout = [](auto& io, auto& r) {
  io.At(0).U32(r.staffId);
  io.At(4).I16(r.code);
  io.At(6).F64(r.amount);
  io.End();
};

// Both limits are outside: 0.009 counts as nothing, 0.01 as an amount.
bool IsBetweenCents(double x) {
  return x > -0.01 && x < 0.01;
}

// Numbers the months without a break over the years, so they can be compared: December 2023 is
// 24287 and January 2024 is 24288.
int MonthIndex(int month, int year) {
  return year * 12 + month - 1;
}

// "%.2f" with the cents cut to "00"; 0 strictly between -1 and 1.
double WholeUnits(double x) {
  // Rounding to cents comes before the cut: 12.99 gives 12, but 12.999 prints as "13.00" and gives
  // 13. Negative amounts are cut towards zero, -3.75 to -3.
  std::string text = StrPrintf("%.2f", x);
  text.replace(text.size() - 2, 2, "00");
  const double whole = ParseDouble(text).value_or(0);
  return whole > -1 && whole < 1 ? 0 : whole;
}

std::string StaffText(std::uint32_t id, FieldTag tag) {
  return TableGetFieldText(kTableStaff, id, tag);
}

// An employee without a payroll record has no flag set.
std::uint8_t SalDataFlags(std::uint32_t id) {
  RecordBuffer record{};
  if (!TableReadRecord(kTablePayrollData, id, record)) return 0;
  return std::uint8_t(GetFieldInt(record, kSalDataFieldFlags, 1));
}

// The employee's pending equalisation (SalData field 14702), if any.
bool PendingEqualisation(std::uint32_t id, double& amount) {
  RecordBuffer record{};
  std::array<std::uint8_t, 32> out{};
  // The field is read once just to see whether it exists, because a stored 0 is a pending
  // equalisation and a missing field is not. When it gives false, the amount is left as it was.
  if (!TableReadRecord(kTablePayrollData, id, record) ||
      GetField(record, kSalDataFieldTaxEqualisation, out, out.size()) == 0)
    return false;
  amount = ParseDouble(GetFieldText(record, kSalDataFieldTaxEqualisation)).value_or(0);
  return true;
}

// The amount of the month's currency in the statement's.
double InCurrency(double amount, int month, int year, bool euro) {
  // An amount already in the statement's currency passes unchanged. Otherwise the month is in the
  // other currency, and the statement's currency alone decides the direction.
  if (IsEuroPeriod(month, year) == euro) return amount;
  return euro ? LevToEuro(amount) : EuroToLev(amount);
}

double SumDeduction(const PayrollRecord& p, std::uint16_t code) {
  double sum = 0;
  // The stored count is limited to the size of the arrays. A code may occur more than once, and
  // all its items are added.
  for (int i = 0; i < std::min<int>(p.deductionCount, kMaxPayslipItems); ++i)
    if (p.deductionCodes[std::size_t(i)] == code) sum += p.deductionAmounts[std::size_t(i)];
  return sum;
}

}  // namespace

// ---- stored forms ---------------------------------------------------------------------

void StoreArt73PersonRow(const Art73PersonRow& row,
                         std::span<std::uint8_t, kArt73PersonRowSize> bytes) {
  WriteLayout(kPersonRowLayout, row, bytes);
}

Art73PersonRow ParseArt73PersonRow(std::span<const std::uint8_t, kArt73PersonRowSize> bytes) {
  return ReadLayout<Art73PersonRow>(kPersonRowLayout, bytes);
}

void StoreArt73IncomeRow(const Art73IncomeRow& row,
                         std::span<std::uint8_t, kArt73IncomeRowSize> bytes) {
  WriteLayout(kIncomeRowLayout, row, bytes);
}

Art73Data& Art73Lists() {
  // A single object for the whole program, made at the first call. Gathering, merging and writing
  // all work on it, so its contents last until the next gathering or FreeArt73Lists.
  static Art73Data data;
  return data;
}

void FreeArt73Lists() {
  // The lists are replaced by empty ones but the object stays, so a reference to a list remains
  // good while references to its rows do not.
  Art73Lists() = Art73Data{};
}

// ---- gathering ------------------------------------------------------------------------

void AddArt73Income(std::uint32_t staffId, int code, double amount) {
  auto& incomes = Art73Lists().incomes;
  // Looks for the row of the same employee and code first, so repeated payments build one sum: 100
  // and 50 under one code give a single row of 150.
  for (Art73IncomeRow& row : incomes) {
    if (row.staffId == staffId && row.code == code) {
      row.amount += amount;
      return;
    }
  }
  incomes.push_back({staffId, std::int16_t(code), amount});
}

// Adds the months from the first to the last, both included, to the annual data and puts the
// reportable payments into the shared income list. Amounts are turned into the statement's
// currency before they are added. The data is added to and not cleared, so the caller passes a
// fresh one.
void CollectArt73PersonData(std::uint32_t staffId, AnnualTaxData& data, int fromMonth, int fromYear,
                            int toMonth, int toYear, bool corrected, bool firstMonthCorrections,
                            bool euro) {
  RecordBuffer current{};
  // Starts from the present staff record. A month's record can switch it on but not off, and the
  // months after it are then added with it on.
  bool reduced =
      TableReadRecord(kTableStaff, staffId, current) && HasReducedWorkingCapacity(current);
  int leaveDay = 0, leaveMonth = 0, leaveYear = 0;
  const bool leaves = ReadDateField(current, kStaffFieldLeaveDate, leaveDay, leaveMonth, leaveYear);
  const bool paidAfterLeave = (SalDataFlags(staffId) & kSalDataCalcAfterLeaving) != 0;
  for (int m = fromMonth, y = fromYear; MonthIndex(m, y) <= MonthIndex(toMonth, toYear);
       NextMonth(m, y)) {
    // The month of leaving still counts. After leaving in May, June is skipped unless the payroll
    // flag says that pay goes on after leaving.
    if (leaves && MonthIndex(m, y) > MonthIndex(leaveMonth, leaveYear) && !paidAfterLeave) continue;
    const bool last = m == toMonth && y == toYear;
    // The caller's choice about corrections applies to the last month; the months before it are
    // read with corrections in every case.
    const bool withCorrected = !last || corrected;
    PayrollRecord payslip;
    if (!LoadPayrollOfMonth(staffId, payslip, m, y, withCorrected)) continue;
    // Must come before the month is added, or levs and euros would be summed together.
    if (IsEuroPeriod(m, y) != euro) ConvertPayslipCurrency(payslip, euro);
    RecordBuffer staff{};
    (void)LoadStaffOfMonth(staffId, staff, m, y, withCorrected);
    if (HasReducedWorkingCapacity(staff)) reduced = true;
    AccumulateAnnualTaxData(data, payslip, m, y, reduced,
                            firstMonthCorrections && m == fromMonth && y == fromYear);
    for (int i = 0; i < std::min<int>(payslip.accrualCount, kMaxPayslipItems); ++i) {
      const std::uint16_t code = payslip.accrualCodes[std::size_t(i)];
      const double amount = payslip.accrualAmounts[std::size_t(i)];
      // Generated kinds, amounts below a cent and kinds missing from the table do not reach the
      // income list.
      if (IsGeneratedPaymentKind(code) || IsBetweenCents(amount) || !FindPaymentKind(code))
        continue;
      // For months up to 2022 the second character of the kind's sum groups, as stored for that
      // month, decides: "10" is reported, "11" is not. A text shorter than two characters excludes
      // nothing.
      if (y <= 2022) {
        std::array<char, 64> groups{};
        const std::size_t n =
            ReadTableFieldOfMonth(m, y, kTablePaymentKinds, code, kKindFieldSumGroups, groups);
        if (n >= 2 && groups[1] != '0') continue;
      }
      // A report code of 0 means that the kind has no row in the statement.
      const int report = GetPaymentKindReportCode(code);
      if (report != 0) AddArt73Income(staffId, report, amount);
    }
  }
  if (reduced) data.reducedCapacity = 1;
}

void CollectNonTaxableIncome(std::uint32_t staffId) {
  RecordBuffer record{};
  if (!TableReadRecord(kTablePayrollData, staffId, record)) return;
  for (int k = 0; k < kSalDataNonTaxableIncomePairs; ++k) {
    // Code and amount stand in neighbouring fields: pair 0 uses the first number and the next one,
    // pair 1 the two after those.
    const FieldTag codeTag(std::int16_t(kSalDataFieldNonTaxableIncomes.Number() + 2 * k));
    const FieldTag amountTag(std::int16_t(kSalDataFieldNonTaxableIncomes.Number() + 2 * k + 1));
    const int code = GetFieldInt(record, codeTag, 2);
    // The first code outside 101 to 111 ends the list, so the pairs must be filled from the first
    // without gaps.
    if (code < 101 || code > 111) break;
    const double amount = ParseDouble(GetFieldText(record, amountTag)).value_or(0);
    if (!IsBetweenCents(amount)) AddArt73Income(staffId, code, amount);
  }
}

// Adds the source's figures to the target, for two records of one person. The child tax refund is
// not among the added figures and stays the target's.
void MergeAnnualTaxData(AnnualTaxData& target, const AnnualTaxData& source, int year) {
  const double refunded = target.refundedChildTax;
  // The list names each figure to add; a new sum in AnnualTaxData has to be entered here or it is
  // lost when records are merged.
  for (double AnnualTaxData::*figure : {&AnnualTaxData::taxableIncome,
                                        &AnnualTaxData::taxBase,
                                        &AnnualTaxData::insurableGross,
                                        &AnnualTaxData::seniorityPay,
                                        &AnnualTaxData::contributions1,
                                        &AnnualTaxData::contributions2,
                                        &AnnualTaxData::contributions3,
                                        &AnnualTaxData::withheldTax,
                                        &AnnualTaxData::equalisationDeductions,
                                        &AnnualTaxData::voluntaryClass2,
                                        &AnnualTaxData::voluntaryClass4,
                                        &AnnualTaxData::voluntaryClass5,
                                        &AnnualTaxData::voluntaryClass3,
                                        &AnnualTaxData::donations5,
                                        &AnnualTaxData::donations15,
                                        &AnnualTaxData::donations50,
                                        &AnnualTaxData::reducedCapacityReliefUsed,
                                        &AnnualTaxData::reducedCapacityTaxEffect,
                                        &AnnualTaxData::cappedVoluntaryA,
                                        &AnnualTaxData::cappedVoluntaryB})
    target.*figure += source.*figure;
  target.refundedChildTax = refunded;
  // The yearly relief is due once per person. With a yearly relief of 600, records that used 400
  // and 300 give 600, not 700.
  target.reducedCapacityReliefUsed =
      std::min(target.reducedCapacityReliefUsed, GetAnnualReducedCapacityRelief(year));
  if (source.reducedCapacity != 0) target.reducedCapacity = 1;
}

// Keeps the row's own sums in step with the annual data, so it has to run again whenever the data
// is replaced, as after a merge. The three kinds of contributions become one sum.
void SetArt73RowFromAnnualData(Art73PersonRow& row, const AnnualTaxData& data) {
  row.taxableIncome = data.taxableIncome;
  row.contributions = data.contributions1 + data.contributions2 + data.contributions3;
  row.withheldTax = data.withheldTax;
  row.reducedCapacityRelief = data.reducedCapacityReliefUsed;
  row.voluntaryInsurance = data.cappedVoluntaryA;
  row.healthLifeInsurance = data.cappedVoluntaryB;
  row.data = data;
}

// Joins staff records with the same personal number into the first of them: figures are added,
// rows from other employers move over, and income rows take the first record's id. Records without
// a personal number are left apart, since an empty number does not show that two are the same
// person.
void MergeSamePersonRecords(int year) {
  auto& persons = Art73Lists().persons;
  for (std::size_t i = 0; i < persons.size(); ++i) {
    if (persons[i].rowNumber != 0 || persons[i].staffId == 0 ||
        persons[i].personalNumber.str().empty())
      continue;
    const std::uint32_t first = persons[i].staffId;
    for (std::size_t j = i + 1; j < persons.size(); ++j) {
      Art73PersonRow& second = persons[j];
      if (second.rowNumber != 0 || second.staffId == first ||
          second.personalNumber.str() != persons[i].personalNumber.str())
        continue;
      // Copied because `second` points into the list that is replaced below.
      const std::uint32_t other = second.staffId;
      // Read before the renumbering changes the flags. The person counts as deleted only when both
      // records are.
      const bool bothDeleted = persons[i].deleted != 0 && second.deleted != 0;
      AnnualTaxData merged = persons[i].data;
      MergeAnnualTaxData(merged, second.data, year);
      SetArt73RowFromAnnualData(persons[i], merged);
      // The second record's rows: the own row goes, the others move behind
      // the first record's rows under its id.
      std::vector<Art73PersonRow> moved;
      std::vector<Art73PersonRow> kept;
      for (const Art73PersonRow& r : persons) {
        if (r.staffId != other)
          kept.push_back(r);
        else if (r.rowNumber != 0)
          moved.push_back(r);
      }
      // Finds the place behind the first record's last row. With rows of the ids 5, 5 and 8 and 5
      // as the first record, the moved rows go in at index 2.
      std::size_t end = 0;
      for (std::size_t k = 0; k < kept.size(); ++k)
        if (kept[k].staffId == first) end = k + 1;
      for (Art73PersonRow& r : moved) r.staffId = first;
      kept.insert(kept.begin() + std::ptrdiff_t(end), moved.begin(), moved.end());
      persons = std::move(kept);
      std::uint8_t number = 0;
      for (Art73PersonRow& r : persons) {
        if (r.staffId != first) continue;
        // The own row stands first among its rows and so keeps number 0; the rest follow from 1
        // without gaps or repeats, including the moved ones.
        r.rowNumber = number++;
        r.deleted = bothDeleted ? 1 : 0;
      }
      for (Art73IncomeRow& income : Art73Lists().incomes)
        if (income.staffId == other) income.staffId = first;
      // The loop's own step then makes it i + 1. The list has changed, so the search starts over,
      // and a third record of the same person is merged as well.
      j = i;  // look again from the first record on
    }
  }
  // Income rows of one person and code summed into the first of them.
  auto& incomes = Art73Lists().incomes;
  // Changing the ids may have left two rows with the same person and code. They are joined in the
  // order of their first appearance.
  std::vector<Art73IncomeRow> summed;
  for (const Art73IncomeRow& row : incomes) {
    auto found = std::find_if(summed.begin(), summed.end(), [&](const Art73IncomeRow& r) {
      return r.staffId == row.staffId && r.code == row.code;
    });
    if (found == summed.end())
      summed.push_back(row);
    else
      found->amount += row.amount;
  }
  incomes = std::move(summed);
}

// Keeps all rows of an employee together with the own row first, which FoldManualCorrectionRows
// and WriteArt73Xml depend on. Employees not deleted come before deleted ones, then the names
// decide.
bool CompareArt73Rows(const Art73PersonRow& a, const Art73PersonRow& b) {
  if (a.staffId == b.staffId) return a.rowNumber < b.rowNumber;
  if (a.deleted != b.deleted) return a.deleted == 0;
  for (FieldTag tag : {kStaffFieldFirstName, kStaffFieldMiddleName, kStaffFieldLastName}) {
    const int c = StaffText(a.staffId, tag).compare(StaffText(b.staffId, tag));
    if (c != 0) return c < 0;
  }
  // The id settles equal names; without it the rows of two namesakes could mix.
  return a.staffId < b.staffId;
}

// Adds the manual rows to the own row before them, so the rows must already be sorted. The manual
// rows stay in the list, and later steps pass over them, so their amounts count once. A second
// call on the same lists would add them again.
void FoldManualCorrectionRows() {
  auto& persons = Art73Lists().persons;
  Art73PersonRow* own = nullptr;
  for (Art73PersonRow& r : persons) {
    if (r.rowNumber == 0) {
      own = &r;
      continue;
    }
    if (r.manual == 0 || !own || own->staffId != r.staffId) continue;
    own->taxableIncome += r.taxableIncome;
    own->contributions += r.contributions;
    own->withheldTax += r.withheldTax;
    own->reducedCapacityRelief += r.reducedCapacityRelief;
    own->voluntaryInsurance += r.voluntaryInsurance;
    own->healthLifeInsurance += r.healthLifeInsurance;
    // The annual data gets the same amounts because ComputeArt73Tax takes the reliefs from it. The
    // row has one sum of contributions, which goes whole into the first of the three parts.
    own->data.taxableIncome += r.taxableIncome;
    own->data.contributions1 += r.contributions;
    own->data.withheldTax += r.withheldTax;
    own->data.reducedCapacityReliefUsed += r.reducedCapacityRelief;
    own->data.voluntaryClass2 += r.voluntaryInsurance;
    own->data.voluntaryClass5 += r.healthLifeInsurance;
  }
}

// Replaces the lists with those of one employer for the given months. The order at the end
// matters: merging renumbers the rows, sorting uses the numbers, and folding needs the own row in
// front of the manual ones.
void GatherArt73Data(std::uint32_t employer, int fromMonth, int fromYear, int toMonth, int toYear,
                     bool corrected, bool firstMonthCorrections) {
  FreeArt73Lists();
  auto& persons = Art73Lists().persons;
  const int year = toYear;
  // The last month decides the currency of the whole statement; earlier months in the other
  // currency are converted.
  const bool euro = IsEuroPeriod(toMonth, toYear);
  const std::string eik = TableGetFieldText(kTableEmployers, employer, kEmployerFieldEik);
  const std::string name = TableGetFieldText(kTableEmployers, employer, kEmployerFieldName);
  int nextMonth = toMonth, nextYear = toYear;
  NextMonth(nextMonth, nextYear);
  const int currentMonth = GetEngineMonth(), currentYear = GetEngineYear();

  for (int n = 0; n < TableRecordCount(kTableStaff); ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    if (id == 0 ||
        std::uint32_t(TableGetFieldInt(kTableStaff, id, kStaffFieldEmployer, 4)) != employer)
      continue;
    AnnualTaxData data;
    CollectArt73PersonData(id, data, fromMonth, fromYear, toMonth, toYear, corrected,
                           firstMonthCorrections, euro);
    CorrectionTotals difference;
    ComputeExtraPaymentSpread(id, fromMonth, fromYear, toMonth, toYear, difference, euro);
    AddMonthToAnnualTax(data, difference);
    // What the next month's corrections change in the annual data is entered with the opposite
    // sign under code 107, so the income rows follow the same change.
    const double s = SubtractNextMonthCorrections(id, nextMonth, nextYear, data, euro);
    CollectNonTaxableIncome(id);
    if (!IsBetweenCents(s)) AddArt73Income(id, 107, -s);
    PayrollRecord first;
    // With first month corrections on, the items of code 10305 in the first month's payslip are
    // listed under code 107, in the statement's currency.
    if (firstMonthCorrections && LoadPayrollOfMonth(id, first, fromMonth, fromYear, true)) {
      if (IsEuroPeriod(fromMonth, fromYear) != euro) ConvertPayslipCurrency(first, euro);
      for (int i = 0; i < std::min<int>(first.accrualCount, kMaxPayslipItems); ++i)
        if (first.accrualCodes[std::size_t(i)] == 10305)
          AddArt73Income(id, 107, first.accrualAmounts[std::size_t(i)]);
    }

    Art73PersonRow own;
    own.staffId = id;
    own.deleted = TableIsDeletedAt(kTableStaff, n) ? 1 : 0;
    own.send = 1;
    own.foreigner = StaffText(id, kStaffFieldForeigner).empty() ? 0 : 1;
    // The cuts here fit the stored row: 10, 13 and 96 characters are each one byte less than the
    // room between the offsets in kPersonRowLayout.
    own.personalNumber.assign(StaffText(id, kStaffFieldPersonalNumber).substr(0, 10));
    own.linked = std::uint32_t(TableGetFieldInt(kTableStaff, id, kStaffFieldLinkedRecord, 4));
    own.mainEmployer = 1;
    own.eik.assign(eik.substr(0, 13));
    own.employerName.assign(name.substr(0, 96));
    SetArt73RowFromAnnualData(own, data);

    // The equalisation the employer settles.
    PayrollRecord december;
    // The settled equalisation depends on where the payroll stands. December's deductions with
    // code 14400 are the start; while December is open, a pending amount replaces them. In January
    // a pending amount is added to them, and from February of the next year the amount of that
    // January is added instead.
    own.equalisation = 0;
    if (LoadPayrollOfMonth(id, december, 12, year, true))
      own.equalisation = InCurrency(SumDeduction(december, 14400), 12, year, euro);
    double pending = 0;
    if (currentMonth == 12 && PendingEqualisation(id, pending))
      own.equalisation = InCurrency(pending, currentMonth, currentYear, euro);
    if (currentMonth == 1 && PendingEqualisation(id, pending))
      own.equalisation += InCurrency(pending, 1, currentYear, euro);
    if (currentYear == year + 1 && currentMonth > 1)
      own.equalisation +=
          InCurrency(SumAnnualTaxEqualisation(id, 1, currentYear, 1, currentYear, corrected), 1,
                     currentYear, euro);

    std::vector<OtherEmployerIncome> others = LoadOtherEmployers(id);
    // Other years' entries go before the test below, so an employee with only such entries counts
    // as having none.
    std::erase_if(others, [&](const OtherEmployerIncome& o) { return o.year != year; });
    // An employee without income and without other employers is left out, except when a person
    // gathered before him has the same personal number. Then he is kept for MergeSamePersonRecords
    // to join the two.
    if (own.taxableIncome < 0.01 && others.empty()) {
      const bool sameNumber = std::any_of(persons.begin(), persons.end(), [&](const auto& r) {
        return r.staffId != id && !own.personalNumber.str().empty() &&
               r.personalNumber.str() == own.personalNumber.str();
      });
      if (!sameNumber) continue;
    }
    persons.push_back(own);
    std::uint8_t number = 0;
    for (const OtherEmployerIncome& o : others) {
      // The copy brings the id, the names and the deleted flag, which sorting needs to be equal on
      // all rows of an employee. The annual data and the equalisation are emptied because they
      // belong to the own row.
      Art73PersonRow row = own;
      row.data = AnnualTaxData{};
      row.equalisation = 0;
      row.mainEmployer = 0;
      row.rowNumber = ++number;
      row.eik.assign(o.code);
      row.employerName.assign(o.name);
      for (std::size_t k = 0; k < 4; ++k) {
        row.nonTaxableCodes[k] = std::int16_t(o.nonTaxableCodes[k]);
        row.nonTaxableAmounts[k] = o.nonTaxableAmounts[k];
      }
      row.taxableIncome = o.taxableIncome;
      row.contributions = o.contributions;
      row.withheldTax = o.advanceTax;
      row.reducedCapacityRelief = o.reducedCapacityRelief;
      row.voluntaryInsurance = o.voluntaryInsurance;
      row.healthLifeInsurance = o.healthLifeInsurance;
      // An entry without an employer code is a manual correction, not a real employer, and is
      // folded into the own row later.
      row.manual = o.code.empty() ? 1 : 0;
      persons.push_back(row);
    }
  }
  // Drops sums that came to nothing, for instance when a correction cancelled a payment.
  std::erase_if(Art73Lists().incomes,
                [](const Art73IncomeRow& r) { return r.amount >= -0.01 && r.amount <= 0.01; });
  MergeSamePersonRecords(year);
  std::stable_sort(persons.begin(), persons.end(), CompareArt73Rows);
  FoldManualCorrectionRows();
}

// ---- the file -------------------------------------------------------------------------

// The statement file: amounts "%.2f", written always ("0.00" between -0.01
// and 0.01) or only when not zero.
class Art73Xml : public XmlTempWriter {
 public:
  explicit Art73Xml(const std::filesystem::path& path) : XmlTempWriter(path, "dec736", false) {}

  void Amount(std::string_view name, double amount) {
    // Without this an amount such as -0.004 would be printed as "-0.00".
    Text(name, StrPrintf("%.2f", IsBetweenCents(amount) ? 0.0 : amount));
  }
  void AmountIfNonZero(std::string_view name, double amount) {
    if (!IsBetweenCents(amount)) Amount(name, amount);
  }
};

// Works out the yearly tax and the difference to settle for one employee, whose own row must be
// the first of the rows. Without a file it only calculates. It can raise the own row's withheld
// tax by a cent, so it is not a plain reading of the rows. No rows give empty figures.
Art73TaxFigures ComputeArt73Tax(Art73Xml* file, std::uint32_t staffId, int fromMonth, int fromYear,
                                int year, bool mainEmployer, std::span<Art73PersonRow> rows) {
  Art73TaxFigures f;
  if (rows.empty()) return f;
  Art73PersonRow& own = rows[0];
  TaxReliefs reliefs;
  GetTaxReliefs(staffId, reliefs, fromMonth, fromYear);
  // The child reliefs are taken for the whole year, twelve times the figure read for the first
  // month.
  reliefs.childRelief *= 12;
  reliefs.disabledChildrenRelief *= 12;
  // In December the flag for the year's equalisation counts, in other months the one for last
  // year's. Without the flag no child relief is used.
  const std::uint8_t bit = GetEngineMonth() == 12 ? kSalDataEqualisationChildRelief
                                                  : kSalDataEqualisationChildReliefLastYear;
  if ((SalDataFlags(staffId) & bit) == 0) reliefs.childRelief = reliefs.disabledChildrenRelief = 0;
  reliefs.otherTaxableIncome = reliefs.otherAdvanceTax = 0;

  double w = own.withheldTax, c = own.contributions;
  // Income from other employers enters the calculation only at the main employer. Manual rows are
  // passed over because the own row already contains them.
  if (mainEmployer) {
    for (const Art73PersonRow& r : rows.subspan(1)) {
      if (r.manual != 0) continue;
      reliefs.otherTaxableIncome += r.taxableIncome;
      reliefs.otherAdvanceTax += r.withheldTax;
      w += r.withheldTax;
      reliefs.otherContributions += r.contributions;
      c += r.contributions;
      reliefs.otherVoluntaryInsurance += r.voluntaryInsurance;
      reliefs.otherHealthLifeInsurance += r.healthLifeInsurance;
    }
  }
  TaxEqualisationEntry entry;
  entry.employeeId = staffId;
  entry.data = own.data;
  entry.reliefs = reliefs;
  AnnualTaxReliefs capped;
  CalcAnnualTaxReliefs(capped, entry, 0);

  // All income less all contributions: 10000 here and 2000 elsewhere with contributions of 1500
  // give 10500.
  f.b0 = own.taxableIncome + reliefs.otherTaxableIncome - c;
  f.disability = own.data.reducedCapacity != 0 ? GetAnnualReducedCapacityRelief(year) : 0;
  f.children = reliefs.childRelief;
  f.disabledChildren = reliefs.disabledChildrenRelief;
  f.retirement = reliefs.pensionContributions;
  f.voluntary = capped.voluntaryA;
  f.healthLife = capped.voluntaryB;
  f.donations5 = capped.donations5;
  f.donations15 = capped.donations15;
  f.donations50 = capped.donations50;
  // The order in which reliefs give way when they exceed the base.
  double* const order[] = {&f.donations50,      &f.donations15, &f.donations5,
                           &f.healthLife,       &f.voluntary,   &f.retirement,
                           &f.disabledChildren, &f.children,    &f.disability};
  const auto sum = [&] {
    double total = 0;
    for (double* relief : order) total += *relief;
    return total;
  };
  // Cuts the reliefs down to the base, the first in the order before the next. With a base of
  // 1000, donations5 of 300 and children of 900, the excess is 200, so the donation falls to 100
  // and the child relief stays whole.
  while (sum() > f.b0) {
    double* relief = nullptr;
    for (double* r : order)
      if (*r > 0) {
        relief = r;
        break;
      }
    // With a negative base the reliefs can all reach 0 and still exceed it; this ends the loop
    // then.
    if (!relief) break;
    *relief -= std::min(*relief, sum() - f.b0);
    // A rest below one cent is dropped, so the next round goes on to the next relief.
    if (*relief < 0.01) *relief = 0;
  }
  // Contributions above the income leave no base, never a negative one.
  f.base = std::max(0.0, f.b0 - sum());
  // The base is rounded before the 10 percent is taken, then the tax itself: 1234.56 gives 123.456
  // and so 123.46.
  f.tax = RoundMoney(RoundMoney(f.base) * 0.1);
  // Makes up for a missing cent before the cents are cut off. With 104.99 withheld and a tax of
  // 100 the difference is 4.99; raised to 105 it gives a refund of 5 instead of 4. The own row
  // gets the cent too, so a second call finds 5.00 and does not raise it again.
  if (StrPrintf("%.2f", w - f.tax).ends_with("99")) {
    w += 0.01;
    own.withheldTax += 0.01;
  }
  f.withheld = w;
  f.diff18 = WholeUnits(f.tax - w);
  double v = own.equalisation;
  // A settled amount within three cents of the calculated difference is taken as equal to it.
  if (std::fabs(v - f.diff18) < 0.03) v = f.diff18;
  f.settled = std::fabs(v);
  // When the main employer has settled something, the tax deducted includes the difference: 105
  // withheld and a difference of -5 give 100.
  f.taxDeducted = mainEmployer && !IsBetweenCents(f.settled) ? w + f.diff18 : w;
  if (!file) return f;

  if (mainEmployer) {
    file->AmountIfNonZero("taxbase251", f.b0);
    file->Open("taxbase49");
    file->AmountIfNonZero("taxbase", f.b0);
    file->AmountIfNonZero("taxreductiondisabled", f.disability);
    file->AmountIfNonZero("taxreductionins", f.voluntary);
    file->AmountIfNonZero("taxreductionhealthins", f.healthLife);
    file->AmountIfNonZero("taxreductionretire", f.retirement);
    file->AmountIfNonZero("taxreductiondonation01", f.donations5);
    file->AmountIfNonZero("taxreductiondonation02", f.donations15);
    file->AmountIfNonZero("taxreductiondonation03", f.donations50);
    file->AmountIfNonZero("taxreductionchildren", f.children);
    file->AmountIfNonZero("taxreductionchildrendisab", f.disabledChildren);
    file->Amount("taxbase491", f.base);
    file->Amount("tax", f.tax);
    file->Amount("diff18", f.diff18);
    // The sign picks the element: below zero the settled sum is a refund, above zero a deduction,
    // and at zero neither is written.
    if (f.diff18 < 0) file->Amount("sum19refund", f.settled);
    if (f.diff18 > 0) file->Amount("sum19deducted", f.settled);
    file->Close("taxbase49");
  }
  file->Amount("sumtaxdeducted", f.taxDeducted);
  return f;
}

namespace {

// Leaves the "rowsenum" element open so that the caller can add more values; the caller has to
// close it.
void WriteIncomeRow(Art73Xml& file, int code, const Art73PersonRow& row, double income,
                    bool always) {
  file.Open("rowsenum");
  file.UInt("incomecode", unsigned(code));
  file.Text("employereik", row.eik.str());
  file.Text("employername", row.employerName.str());
  if (always)
    file.Amount("income", income);
  else
    file.AmountIfNonZero("income", income);
}

// The representative's three names joined by blanks, and personal number.
void FindRepresentative(std::uint32_t employer, std::string& names, std::string& ident) {
  // Takes the first representative of the employer that is not deleted. If there is none, both
  // texts stay as the caller passed them.
  for (int n = 0; n < TableRecordCount(kTableRepresentatives); ++n) {
    if (TableIsDeletedAt(kTableRepresentatives, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableRepresentatives, n);
    if (std::uint32_t(TableGetFieldInt(kTableRepresentatives, id, kRepresentativeFieldEmployer,
                                       4)) != employer)
      continue;
    std::string joined;
    for (FieldTag tag : kRepresentativeFieldNames)
      joined += TableGetFieldText(kTableRepresentatives, id, tag) + " ";
    // A missing name would otherwise leave two blanks in a row.
    CollapseSpaces(joined);
    names = joined;
    ident = TableGetFieldText(kTableRepresentatives, id, kRepresentativeFieldPersonalNumber);
    return;
  }
}

}  // namespace

Art73WriteResult WriteArt73Xml(const std::filesystem::path& path, std::uint32_t employer,
                               int fromMonth, int fromYear, int /*toMonth*/, int year, int& count) {
  count = 0;
  auto& persons = Art73Lists().persons;
  // Checked before the file is opened, so that with nobody marked no writing begins.
  const bool anyMarked = std::any_of(persons.begin(), persons.end(), [](const Art73PersonRow& r) {
    return r.rowNumber == 0 && r.send != 0;
  });
  if (!anyMarked) return Art73WriteResult::NobodyMarked;
  Art73Xml file(path);
  file.UInt("isterm", 0);
  file.UInt("year", unsigned(year));
  file.Open("part1");
  file.Text("eik", TableGetFieldText(kTableEmployers, employer, kEmployerFieldEik));
  file.Text("name", TableGetFieldText(kTableEmployers, employer, kEmployerFieldName));
  file.Text("phone", TableGetFieldText(kTableEmployers, employer, kEmployerFieldTelephone));
  file.Text("mail", TableGetFieldText(kTableEmployers, employer, kEmployerFieldEmail));
  std::string reprName, reprIdent;
  FindRepresentative(employer, reprName, reprIdent);
  file.Text("reprname", reprName);
  file.Text("reprident", reprIdent);
  file.Close("part1");
  file.Open("part2");
  for (std::size_t i = 0; i < persons.size();) {
    std::size_t end = i + 1;
    while (end < persons.size() && persons[end].staffId == persons[i].staffId) ++end;
    // The run ends where the id changes, so the rows of an employee must stand together, as the
    // sorting leaves them. The index moves on before the test of the mark, so a skipped person
    // does not stop the loop.
    const std::span<Art73PersonRow> rows(&persons[i], end - i);
    const std::uint32_t id = persons[i].staffId;
    i = end;
    Art73PersonRow& own = rows[0];
    if (own.send == 0) continue;
    const bool main = own.mainEmployer != 0;
    file.Open("rowsenum");
    file.UInt("correctioncode", own.operation);
    file.Text("firstname", StaffText(id, kStaffFieldFirstName));
    file.Text("secondname", StaffText(id, kStaffFieldMiddleName));
    file.Text("thirdname", StaffText(id, kStaffFieldLastName));
    file.UInt("identtype", own.foreigner != 0 ? 1 : 0);
    file.Text("ident", StaffText(id, kStaffFieldPersonalNumber));
    file.UInt("ismainemployer", main ? 1 : 0);
    // The tax is calculated here first without the file, because it may add a cent to the own
    // row's withheld tax and the "advancetax" below has to show the raised amount.
    file.Open("incomedata");
    (void)ComputeArt73Tax(nullptr, id, fromMonth, fromYear, year, main, rows);
    file.Open("incomerows");
    for (const Art73PersonRow& row : rows) {
      if (row.manual != 0) continue;
      // Taxable income has code 101 and is written even when it is 0.00, so every row that is not
      // manual has this entry.
      WriteIncomeRow(file, 101, row, row.taxableIncome, true);
      file.AmountIfNonZero("healthinsbg", row.contributions);
      file.Amount("advancetax", row.withheldTax);
      file.AmountIfNonZero("taxreductiondisabled", row.reducedCapacityRelief);
      file.AmountIfNonZero("taxreductionins", row.voluntaryInsurance);
      file.AmountIfNonZero("taxreductionhealthins", row.healthLifeInsurance);
      file.Close("rowsenum");
      const auto codeRow = [&](int code, double amount) {
        // Lets through the codes 101 to 199 with at least one cent; negative sums get no row.
        if (code <= 100 || code >= 200 || amount < 0.01) return;
        WriteIncomeRow(file, code, row, amount, false);
        file.Close("rowsenum");
      };
      // Rows from other employers carry their own codes and amounts; the own row takes those
      // gathered in the shared income list under the employee's id.
      if (row.rowNumber != 0) {
        for (std::size_t k = 0; k < 4; ++k)
          codeRow(row.nonTaxableCodes[k], row.nonTaxableAmounts[k]);
      } else {
        for (const Art73IncomeRow& income : Art73Lists().incomes)
          if (income.staffId == id) codeRow(income.code, income.amount);
      }
    }
    // The second calculation, now with the file, writes the tax figures behind the income rows.
    file.Close("incomerows");
    (void)ComputeArt73Tax(&file, id, fromMonth, fromYear, year, main, rows);
    file.Close("incomedata");
    file.Close("rowsenum");
    ++count;
  }
  file.Close("part2");
  // The statement counts as written only if Finish succeeds; the count of persons is set in both
  // cases.
  return file.Finish() ? Art73WriteResult::Written : Art73WriteResult::Failed;
}
