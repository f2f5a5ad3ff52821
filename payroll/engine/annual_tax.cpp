#include "payroll/engine/annual_tax.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "payroll/engine/contributions.h"
#include "payroll/engine/counted_items.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip_calc.h"
#include "payroll/engine/working_days.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"

namespace {

constexpr int kGroupInsurableGross = 1;
constexpr int kGroupTaxable = 2;
constexpr std::uint16_t kSeniorityCode = 10005;
constexpr std::uint16_t kEqualisationCode = 14400;
constexpr std::uint16_t kRefundedChildTaxCode = 14403;
constexpr std::uint8_t kSalDataPaidAfterLeaving = 1;
constexpr std::uint8_t kSalDataChildReliefClaimed = 4;
constexpr int kMaxChildren = 20;

// The codes that one figure takes, and those it takes as well when the
// month's corrections count.
struct DeductionGroup {
  double AnnualTaxData::*figure;
  std::array<std::uint16_t, 4> codes;
  std::array<std::uint16_t, 4> corrections;
  bool contributions;  // summed into the month's contributions, else its tax
};
// 0 ends a list.
constexpr std::array<DeductionGroup, 4> kDeductionGroups = {{
    {&AnnualTaxData::contributions1,
     {14100, 14105, 14110, 14125},
     {14305, 14310, 14315, 14330},
     true},
    {&AnnualTaxData::contributions2, {14120, 14135}, {14325, 14340}, true},
    {&AnnualTaxData::contributions3, {14115, 14130, 14155}, {14320, 14335, 14360}, true},
    {&AnnualTaxData::withheldTax, {14000, 14001}, {14300}, false},
}};

bool Lists(const std::array<std::uint16_t, 4>& codes, std::uint16_t code) {
  return code != 0 && std::find(codes.begin(), codes.end(), code) != codes.end();
}

const DeductionGroup* GroupOf(std::uint16_t code, bool withCorrections) {
  for (const DeductionGroup& group : kDeductionGroups)
    if (Lists(group.codes, code) || (withCorrections && Lists(group.corrections, code)))
      return &group;
  return nullptr;
}

double AnnualTaxData::*DonationFigure(std::uint16_t code) {
  switch (code) {
    case 14205:
      return &AnnualTaxData::donations5;
    case 14207:
      return &AnnualTaxData::donations15;
    case 14210:
      return &AnnualTaxData::donations50;
    default:
      return nullptr;
  }
}

double AnnualTaxData::*ClassFigure(int deductionClass) {
  switch (deductionClass) {
    case 2:
      return &AnnualTaxData::voluntaryClass2;
    case 3:
      return &AnnualTaxData::voluntaryClass3;
    case 4:
      return &AnnualTaxData::voluntaryClass4;
    case 5:
      return &AnnualTaxData::voluntaryClass5;
    default:
      return nullptr;
  }
}

double ZeroBelowCent(double x) {
  return x < kMinMoney ? 0.0 : x;
}

double SumAccrualCode(const PayrollRecord& payslip, std::uint16_t code) {
  double sum = 0;
  const int count = std::min<int>(payslip.accrualCount, kMaxPayslipItems);
  for (int i = 0; i < count; ++i)
    if (payslip.accrualCodes[std::size_t(i)] == code) sum += payslip.accrualAmounts[std::size_t(i)];
  return sum;
}

double SumDeductionCode(const PayrollRecord& payslip, std::uint16_t code) {
  double sum = 0;
  const int count = std::min<int>(payslip.deductionCount, kMaxPayslipItems);
  for (int i = 0; i < count; ++i)
    if (payslip.deductionCodes[std::size_t(i)] == code)
      sum += payslip.deductionAmounts[std::size_t(i)];
  return sum;
}

// Calls visit(month, year) for each month from the first to the last, both
// included; nothing for months outside 1-12.
template <class Visit>
void ForEachMonth(int fromMonth, int fromYear, int toMonth, int toYear, Visit visit) {
  if (fromMonth < 1 || fromMonth > 12 || toMonth < 1 || toMonth > 12) return;
  for (int k = fromYear * 12 + fromMonth - 1, last = toYear * 12 + toMonth - 1; k <= last; ++k)
    visit(k % 12 + 1, k / 12);
}

bool IsEngineMonth(int month, int year) {
  return month == GetEngineMonth() && year == GetEngineYear();
}

// The SalData record of the month: live for the engine month, else the
// corrected copy, else the archive.
bool ReadSalDataOfMonth(std::uint32_t recordId, int month, int year, RecordSpan record) {
  if (IsEngineMonth(month, year)) return TableReadRecord(kTablePayrollData, recordId, record);
  return ReadCorrectedSalData(recordId, month, year, record) ||
         ReadArchivedRecord(kTablePayrollData, recordId, month, year, record);
}

// The other record of the employee's pair named by his Staff record of the
// month (live for the engine month, else the month-close archive); 0 when
// there is none.
std::uint32_t LinkedRecordOfMonth(std::uint32_t recordId, int month, int year) {
  RecordBuffer staff{};
  const bool found = IsEngineMonth(month, year)
                         ? TableReadRecord(kTableStaff, recordId, staff)
                         : ReadArchivedRecord(kTableStaff, recordId, month, year, staff);
  if (!found) return 0;
  const auto linked = static_cast<std::uint32_t>(GetFieldInt(staff, kStaffFieldLinkedRecord, 4));
  return linked == recordId ? 0 : linked;
}

double ChildReliefOfCount(ConstRecordSpan salData, std::int16_t tag, bool disabled, bool euro) {
  const int count = ReadCountField(salData, tag);
  if (count < 1 || count > kMaxChildren) return 0;
  return ChildReliefAmount(count, disabled, euro);
}

// AccumulateAnnualTaxData with the month's reduced-capacity relief given in
// the currency of the payslip's amounts.
void AccumulateMonth(AnnualTaxData& data, const PayrollRecord& payslip, int month, int year,
                     bool reduced, bool withCorrections, double relief) {
  EngineLock engineLock;
  const double corrections = withCorrections ? SumAccrualCorrections(payslip) : 0;
  const double income = SumAccrualGroup(kGroupTaxable, payslip, month, year) + corrections;
  data.taxableIncome += income;
  data.taxBase += payslip.taxBase + corrections;
  data.insurableGross += SumInsurableGross(payslip, year);
  data.seniorityPay += SumAccrualCode(payslip, kSeniorityCode);

  double contributions = 0, tax = 0, voluntaryA = 0, voluntaryB = 0;
  {
    std::lock_guard lock(PaymentKindCatalogueMutex());
    const int count = std::min<int>(payslip.deductionCount, kMaxPayslipItems);
    for (int i = 0; i < count; ++i) {
      const std::uint16_t code = payslip.deductionCodes[std::size_t(i)];
      const double amount = payslip.deductionAmounts[std::size_t(i)];
      if (code == kEqualisationCode && month == 12) data.equalisationDeductions += amount;
      if (code == kRefundedChildTaxCode) data.refundedChildTax += amount;
      if (const DeductionGroup* group = GroupOf(code, withCorrections)) {
        data.*group->figure += amount;
        (group->contributions ? contributions : tax) += amount;
        continue;
      }
      if (const auto figure = DonationFigure(code)) data.*figure += amount;
      const PaymentKind* kind = FindPaymentKind(code);
      if (!kind || IsGeneratedPaymentKind(code)) continue;
      if (const auto figure = ClassFigure(kind->taxReduction)) {
        data.*figure += amount;
        (kind->taxReduction == 2 || kind->taxReduction == 4 ? voluntaryA : voluntaryB) += amount;
      }
    }
  }

  double d = income - contributions;
  if (income < contributions + kMinMoney) {
    voluntaryA = voluntaryB = 0;
  } else {
    const double u = reduced ? std::max(0.0, d - relief) : d;
    const double cap = RoundMoney(u * 0.1);
    voluntaryA = std::min(voluntaryA, cap);
    voluntaryB = std::min(voluntaryB, cap);
  }
  data.cappedVoluntaryA += voluntaryA;
  data.cappedVoluntaryB += voluntaryB;
  d = ZeroBelowCent(d);
  if (reduced) data.reducedCapacityReliefUsed += std::min(relief, d);
  if (data.reducedCapacity != 0)
    data.reducedCapacityTaxEffect += CalcMonthlyTax(payslip.taxBase, false, month, year) - tax;
}

// The income after contributions (below 0.01 it is 0 when floorIncome is
// set), and the donations and voluntary insurance after their caps.
AnnualTaxReliefs CapReliefs(const TaxEqualisationEntry& entry, double reliefTotal,
                            bool floorIncome) {
  const AnnualTaxData& at = entry.data;
  const TaxReliefs& tr = entry.reliefs;
  AnnualTaxReliefs out;
  out.income = at.taxableIncome + tr.otherTaxableIncome -
               (at.contributions1 + tr.otherContributions) -
               (at.contributions2 + tr.furtherContributions1) -
               (at.contributions3 + tr.furtherContributions2);
  if (floorIncome) out.income = ZeroBelowCent(out.income);
  const double b = ZeroBelowCent(out.income - reliefTotal);
  out.donations5 = std::min(at.donations5 + tr.donations5, b * 5 / 100);
  out.donations15 = std::min(at.donations15 + tr.donations15, b * 15 / 100);
  out.donations50 = std::min(at.donations50 + tr.donations50, b * 50 / 100);
  out.donations = std::min(out.donations5 + out.donations15 + out.donations50, b * 65 / 100);
  out.voluntaryA = std::min(at.voluntaryClass2 + tr.otherVoluntaryInsurance + at.voluntaryClass4 +
                                tr.furtherVoluntaryInsurance,
                            b * 10 / 100);
  out.voluntaryB = std::min(at.voluntaryClass5 + tr.otherHealthLifeInsurance + at.voluntaryClass3 +
                                tr.furtherHealthLifeInsurance,
                            b * 10 / 100);
  return out;
}

double BaseAfterReliefs(const AnnualTaxReliefs& r, const TaxReliefs& tr, double income) {
  return income - r.donations - (r.voluntaryA + r.voluntaryB) - tr.childRelief -
         tr.disabledChildrenRelief - tr.pensionContributions;
}

}  // namespace

// ---- reliefs -------------------------------------------------------------------------

void GetTaxReliefs(std::uint32_t recordId, TaxReliefs& reliefs, int month, int year) {
  RecordBuffer salData{};
  if (recordId == 0 || !TableReadRecord(kTablePayrollData, recordId, salData)) {
    reliefs = TaxReliefs{};
    return;
  }
  FillTaxReliefs(reliefs, salData, month, year);
}

void SumChildReliefsForPeriod(TaxReliefs& reliefs, std::uint32_t recordId, int fromMonth,
                              int fromYear, int toMonth, int toYear, bool euro) {
  reliefs.childRelief = 0;
  reliefs.disabledChildrenRelief = 0;
  ForEachMonth(fromMonth, fromYear, toMonth, toYear, [&](int month, int year) {
    RecordBuffer salData{};
    if (!ReadSalDataOfMonth(recordId, month, year, salData)) return;
    if ((GetFieldInt(salData, kSalDataFieldFlags, 1) & kSalDataChildReliefClaimed) == 0) return;
    reliefs.childRelief += ChildReliefOfCount(salData, kSalDataFieldChildren, false, euro);
    reliefs.disabledChildrenRelief +=
        ChildReliefOfCount(salData, kSalDataFieldDisabledChildren, true, euro);
  });
}

// ---- collecting ----------------------------------------------------------------------

double SumInsurableGross(const PayrollRecord& payslip, int year) {
  const std::uint32_t group = GetSumGroupMask(kGroupInsurableGross);
  double sum = 0;
  std::lock_guard lock(PaymentKindCatalogueMutex());
  ForEachCountedAccrual(payslip, [&](const PaymentKind& kind, double, double amount) {
    const bool inGroup = (kind.sumGroups & group) != 0;
    const bool counted =
        kind.kind != kKindAbsence
            ? inGroup
            : kind.method == 1 || (year >= 2007 && IsEmployerPaidSickKind(kind.code) && inGroup);
    if (counted) sum += amount;
  });
  return sum;
}

void AccumulateAnnualTaxData(AnnualTaxData& data, const PayrollRecord& payslip, int month, int year,
                             bool reduced, bool withCorrections) {
  AccumulateMonth(data, payslip, month, year, reduced, withCorrections,
                  GetReducedCapacityRelief(month, year));
}

void CollectAnnualTaxData(std::uint32_t recordId, AnnualTaxData& data, int fromMonth, int fromYear,
                          int toMonth, int toYear, bool correctedLast, bool correctionsFirst,
                          bool euro) {
  EngineLock engineLock;
  RecordBuffer staff{};
  const bool live = TableReadRecord(kTableStaff, recordId, staff);
  data.reducedCapacity = live && HasReducedWorkingCapacity(staff) ? 1 : 0;
  int leaveDay = 0, leaveMonth = 0, leaveYear = 0;
  const bool left =
      live && ReadDateField(staff, kStaffFieldLeaveDate, leaveDay, leaveMonth, leaveYear);
  RecordBuffer salData{};
  const bool paidAfterLeaving =
      TableReadRecord(kTablePayrollData, recordId, salData) &&
      (GetFieldInt(salData, kSalDataFieldFlags, 1) & kSalDataPaidAfterLeaving) != 0;

  bool anyReduced = false;
  ForEachMonth(fromMonth, fromYear, toMonth, toYear, [&](int month, int year) {
    if (left && !paidAfterLeaving && CompareDates(1, leaveMonth, leaveYear, 1, month, year) < 0)
      return;
    const bool last = month == toMonth && year == toYear;
    const bool corrected = !last || correctedLast;
    const bool withCorrections = correctionsFirst && month == fromMonth && year == fromYear;
    const std::uint32_t linked = LinkedRecordOfMonth(recordId, month, year);
    for (const std::uint32_t id : {recordId, linked}) {
      if (id == 0) continue;
      PayrollRecord payslip;
      if (!LoadPayrollOfMonth(id, payslip, month, year, corrected)) return;
      RecordBuffer monthStaff{};
      (void)LoadStaffOfMonth(id, monthStaff, month, year, corrected);  // a fresh one when none
      // A converted month has its relief converted the same way as its
      // amounts, so that the two are in one currency.
      double relief = GetReducedCapacityRelief(month, year);
      if (euro != IsEuroPeriod(month, year)) {
        ConvertPayslipCurrency(payslip, euro);
        relief = euro ? LevToEuro(relief) : EuroToLev(relief);
      }
      const bool reduced =
          !RecordHasFlag(monthStaff, kRecordDeleted) && HasReducedWorkingCapacity(monthStaff);
      anyReduced = anyReduced || reduced;
      AccumulateMonth(data, payslip, month, year, reduced, withCorrections, relief);
    }
  });
  data.reducedCapacity = anyReduced ? 1 : 0;
}

double SumAnnualTaxEqualisation(std::uint32_t recordId, int fromMonth, int fromYear, int toMonth,
                                int toYear, bool withDecember) {
  double sum = 0;
  ForEachMonth(fromMonth, fromYear, toMonth, toYear, [&](int month, int year) {
    PayrollRecord payslip;
    if (LoadPayrollOfMonthCorrected(recordId, payslip, month, year, withDecember))
      sum += SumDeductionCode(payslip, kEqualisationCode);
  });
  return sum;
}

// ---- capping -------------------------------------------------------------------------

void CalcAnnualTaxReliefs(AnnualTaxReliefs& out, const TaxEqualisationEntry& entry,
                          double reducedCapacityReliefTotal) {
  out = CapReliefs(entry, reducedCapacityReliefTotal, true);
  out.taxBase = ZeroBelowCent(BaseAfterReliefs(out, entry.reliefs, out.income));
}

void CalcAnnualTaxDue(TaxEqualisationEntry& entry, bool reduced,
                      std::span<const TaxBracket> annualTable, int year,
                      double reducedCapacityReliefTotal) {
  const AnnualTaxReliefs capped = CapReliefs(entry, reducedCapacityReliefTotal, false);
  entry.annualTaxBase = BaseAfterReliefs(capped, entry.reliefs, capped.income);
  entry.annualTax = CalcAnnualTax(entry.annualTaxBase, reduced, annualTable, year);
}
