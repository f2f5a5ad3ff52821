#include "payroll/engine/joint_payslips.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "payroll/engine/income_tax.h"
#include "payroll/engine/money.h"
#include "payroll/engine/payslip_calc.h"
#include "payroll/engine/statutory.h"
#include "payroll/engine/working_days.h"
#include "shared/calendar/work_calendar.h"
#include "shared/values/dates.h"

namespace {

constexpr std::uint16_t kSecondTaxCode = 14001;
constexpr std::uint16_t kEmployerPaidSickness = 12130;
constexpr int kInsurableGroup = 4;
constexpr int kTaxableGroup = 2;
constexpr int kFullDay = 8;

double ZeroBelowMoney(double x) {
  return x < kMinMoney ? 0.0 : x;
}
bool Differs(double a, double b) {
  return std::fabs(a - b) >= kMinMoney;
}
bool SameCents(double a, double b) {
  return MoneyToCents(a) == MoneyToCents(b);
}

bool HasAccrual(const PayrollRecord& record, std::uint16_t code) {
  return std::find(record.accrualCodes.begin(), record.accrualCodes.begin() + record.accrualCount,
                   code) != record.accrualCodes.begin() + record.accrualCount;
}

// The income tax items become one 14000 of the amount (none below 0.01).
void ReplaceTax(PayrollRecord& record, double tax) {
  RemoveTaxDeductions(record);
  if (tax >= kMinMoney) (void)InsertDeductionItem(0, kIncomeTaxCode, 0, tax, record);
}

double SumTaxItems(const PayrollRecord& record) {
  double sum = 0;
  for (int i = 0; i < record.deductionCount; ++i)
    if (record.deductionCodes[i] == kIncomeTaxCode || record.deductionCodes[i] == kSecondTaxCode)
      sum += record.deductionAmounts[i];
  return sum;
}

// The contribution computation of a payslip with its reliefs.
ContributionCalc BuildCalc(const PayrollRecord& record, ConstRecordSpan staff,
                           ConstRecordSpan salData, int month, int year) {
  ContributionCalc calc;
  InitContributionCalc(calc, record.employeeId, month, year);
  FillContributionCalc(calc, record, staff, salData);
  ApplyTaxReliefs(calc, staff, salData);
  return calc;
}

// A payslip with employer-paid sickness is insured at least at its minimum.
void ApplySicknessFloor(ContributionCalc& calc, const PayrollRecord& record) {
  if (HasAccrual(record, kEmployerPaidSickness) && calc.insurableAccruals < calc.proratedMinimum)
    calc.insurableAccruals = calc.proratedMinimum;
}

int CompareHire(const ContributionCalc& c, const ContributionCalc& other) {
  return CompareDates(c.leaveDay, c.leaveMonth, c.leaveYear, other.hireDay, other.hireMonth,
                      other.hireYear);
}

// The two employments overlap: each leave date after the other's hire date.
bool PeriodsOverlap(const ContributionCalc& a, const ContributionCalc& b) {
  return CompareHire(a, b) > 0 && CompareHire(b, a) > 0;
}

void JointMinimum(ContributionCalc& a, ContributionCalc& b) {
  const double eA = a.insurableIncome + a.insuredElsewhere,
               eB = b.insurableIncome + b.insuredElsewhere;
  const double minA = a.proratedMinimum, minB = b.proratedMinimum;
  if (a.insurableIncome + b.insurableIncome < kMinMoney) return;
  if (eA >= minA && eB >= minB) return;
  if (eA + eB >= minA && eA + eB >= minB) return;
  const double larger = std::max(minA, minB);
  if (eA > minA && eB < minB) {
    b.insurableIncome = std::max(0.0, larger - a.insurableIncome);
  } else if (eA < minA && eB > minB) {
    a.insurableIncome = std::max(0.0, larger - b.insurableIncome);
  } else if (PeriodsOverlap(a, b)) {
    if (a.dailyHours < kFullDay && b.dailyHours < kFullDay && a.insurableIncome < minA &&
        b.insurableIncome < minB) {
      a.insurableIncome = minA;
      b.insurableIncome = minB;
    } else if (SameCents(a.minInsurableIncome, b.minInsurableIncome) &&
               a.insurableIncome + b.insurableIncome < minA) {
      if (a.employeeId < b.employeeId)
        a.insurableIncome = std::max(0.0, minA - a.insuredElsewhere - eB);
      else
        b.insurableIncome = std::max(0.0, minB - b.insuredElsewhere - eA);
    }
  } else {
    a.insurableIncome = minA;
    b.insurableIncome = minB;
  }
}

// Takes the relief off its own base, the rest off the other base; false when
// the other base ran out (the order stops).
bool TakeRelief(double relief, double& own, double& other) {
  if (relief < kMinMoney) return true;
  if (own >= relief) {
    own -= relief;
    return true;
  }
  const double rest = relief - own;
  own = 0;
  if (other < rest) {
    other = 0;
    return false;
  }
  other -= rest;
  return true;
}

// The reliefs that R is taken after.
double PairReliefBase(const ContributionCalc& a, const ContributionCalc& b) {
  return ZeroBelowMoney(a.taxableIncome + b.taxableIncome - a.contributions - b.contributions -
                        a.reducedCapacityRelief - b.reducedCapacityRelief - a.childRelief -
                        b.childRelief);
}

// Both amounts shares of the cap in proportion when together above it.
void CapPair(double cap, double& x, double& y) {
  const double sum = x + y;
  if (sum <= cap || sum <= 0) return;
  x = cap * x / sum;
  y = cap * y / sum;
}

// P's amount so that P's and L's together stay within the cap.
void CapAgainst(double cap, double& own, double& linked) {
  if (own + linked > cap) own = ZeroBelowMoney(cap - linked);
}

// The capped items of a computation, in one list.
std::array<double*, 5> CappedItems(ContributionCalc& c) {
  return {&c.cappedReductionsA, &c.cappedReductionsB, &c.donation1, &c.donation2, &c.donation3};
}
constexpr std::array<double, 5> kCapShares = {0.10, 0.10, 0.05, 0.15, 0.50};
constexpr double kDonationsShare = 0.65;

void SumDonations(ContributionCalc& c) {
  c.donationsTotal = c.donation1 + c.donation2 + c.donation3;
}

// Caps every capped item of the pair with the cap rule, then the donation
// totals the same way, on R of the pair.
template <typename Cap>
void CapReliefsOfPair(ContributionCalc& a, ContributionCalc& b, Cap cap) {
  const double r = PairReliefBase(a, b);
  const auto itemsA = CappedItems(a), itemsB = CappedItems(b);
  for (std::size_t i = 0; i < itemsA.size(); ++i) cap(kCapShares[i] * r, *itemsA[i], *itemsB[i]);
  SumDonations(a);
  SumDonations(b);
  cap(kDonationsShare * r, a.donationsTotal, b.donationsTotal);
}

// ---- the payslips from 2023 --------------------------------------------------------------

void JointFrom2023(PayrollRecord& m, PayrollRecord& s, ConstRecordSpan mStaff, ConstRecordSpan mSal,
                   ConstRecordSpan sStaff, ConstRecordSpan sSal, int month, int year,
                   bool& mChanged, bool& sChanged) {
  ContributionCalc a = BuildCalc(m, mStaff, mSal, month, year);
  ContributionCalc b = BuildCalc(s, sStaff, sSal, month, year);
  ApplySicknessFloor(a, m);
  ApplySicknessFloor(b, s);
  JointInsurableIncome(a, b);

  struct Side {
    PayrollRecord& payslip;
    ContributionCalc& calc;
    ConstRecordSpan staff;
    bool& changed;
  };
  const std::array<Side, 2> sides = {{{m, a, mStaff, mChanged}, {s, b, sStaff, sChanged}}};
  for (const Side& side : sides) {
    if (!Differs(side.calc.insurableIncome, side.payslip.insurableIncome)) continue;
    side.payslip.insurableIncome = side.calc.insurableIncome;
    RepriceContributionDeductions(side.payslip, month, year, side.staff);
    side.calc.contributions = SumEmployeeContributions(side.payslip);
    side.changed = true;
  }
  JointTaxBase(a, b);
  for (const Side& side : sides) {
    if (Differs(side.calc.taxBase, side.payslip.taxBase)) {
      side.payslip.taxBase = side.calc.taxBase;
      ReplaceTax(side.payslip, RoundMoney(CalcMonthlyTax(side.calc.taxBase, false, month, year)));
      side.changed = true;
    }
    if (side.payslip.taxBase > -kMinMoney && side.payslip.taxBase < kMinMoney &&
        RemoveTaxDeductions(side.payslip))
      side.changed = true;
  }
}

// ---- the payslips up to 2022 ------------------------------------------------------------

double GroupNet(int group, const PayrollRecord& p, int month, int year) {
  return ZeroBelowMoney(SumAccrualGroupNet(group, p, month, year));
}

double ProratedMinimum(const PayrollRecord& p, ConstRecordSpan staff, int month, int year) {
  return ProrateByDays(CountWorkedDays(p, month, year, staff), WorkingDaysInMonth(month, year),
                       GetMinInsurableIncome(staff, month, year));
}

void JointUpTo2022(PayrollRecord& m, PayrollRecord& s, ConstRecordSpan mStaff,
                   ConstRecordSpan sStaff, int month, int year, bool& mChanged, bool& sChanged) {
  double a = GroupNet(kInsurableGroup, m, month, year),
         b = GroupNet(kInsurableGroup, s, month, year);
  const double maximum = GetMaxInsurableIncome(month, year);
  if (maximum >= kMinMoney && a + b > maximum) {
    if (a > maximum) {
      a = maximum, b = 0;
    } else if (b > maximum) {
      a = 0, b = maximum;
    } else {
      b = std::max(0.0, maximum - a);
    }
  } else {
    // A payslip with accruals counts with no employer minimum.
    const double employerA =
        m.accrualCount > 0 ? 0.0 : GetEmployerMinInsurableIncome(mStaff, month, year);
    const double employerB =
        s.accrualCount > 0 ? 0.0 : GetEmployerMinInsurableIncome(sStaff, month, year);
    if (SameCents(employerA, employerB)) {
      const double pM = a < kMinMoney ? 0.0 : ProratedMinimum(m, mStaff, month, year);
      const double pS = b < kMinMoney ? 0.0 : ProratedMinimum(s, sStaff, month, year);
      if (a + b >= kMinMoney && (a < pM || b < pS) && (a + b < pM || a + b < pS)) {
        if (a > pM && b < pS)
          b = pS - a;
        else if (a < pM && b > pS)
          a = pM - b;
        else if (a < pM && b < pS)
          a = pM, b = pS;
      }
    }
  }
  if (!SameCents(a, m.insurableIncome)) {
    m.insurableIncome = a;
    RecalcTaxAfterInsurable(m, month, year, mStaff);
    mChanged = true;
  }
  if (!SameCents(b, s.insurableIncome)) {
    s.insurableIncome = b;
    RecalcTaxAfterInsurable(s, month, year, sStaff);
    sChanged = true;
  }

  if (!HasReducedWorkingCapacity(mStaff) || !HasReducedWorkingCapacity(sStaff)) return;
  const double tM = SumAccrualGroupNet(kTaxableGroup, m, month, year);
  const double tS = SumAccrualGroupNet(kTaxableGroup, s, month, year);
  const double relief = GetReducedCapacityRelief(month, year);
  if (tM + tS > relief) {
    if (tM >= relief) {
      ReplaceTax(s, RoundMoney(CalcMonthlyTax(tS, false, month, year)));
      sChanged = true;
    } else if (tS >= relief) {
      ReplaceTax(m, RoundMoney(CalcMonthlyTax(tM, false, month, year)));
      mChanged = true;
    } else {
      if (RemoveTaxDeductions(m)) mChanged = true;
      ReplaceTax(s, RoundMoney(CalcMonthlyTax(tM + tS, true, month, year)));
      sChanged = true;
    }
  } else {
    if (RemoveTaxDeductions(m)) mChanged = true;
    if (RemoveTaxDeductions(s)) sChanged = true;
  }
}

}  // namespace

// ---- public -------------------------------------------------------------------------------

bool RemoveTaxDeductions(PayrollRecord& record) {
  bool removed = false;
  for (int i = record.deductionCount - 1; i >= 0; --i) {
    if (record.deductionCodes[i] == kIncomeTaxCode || record.deductionCodes[i] == kSecondTaxCode) {
      RemoveDeductionItem(i, record);
      removed = true;
    }
  }
  return removed;
}

void RecalcTaxAfterInsurable(PayrollRecord& record, int month, int year, ConstRecordSpan staff) {
  RepriceContributionDeductions(record, month, year, staff);
  record.taxBase = SumAccrualGroupNet(kTaxableGroup, record, month, year);
  const double tax =
      RoundMoney(CalcMonthlyTax(record.taxBase, HasReducedWorkingCapacity(staff), month, year));
  bool set = false;
  for (int i = 0; i < record.deductionCount && !set; ++i) {
    if (record.deductionCodes[i] == kIncomeTaxCode) {
      record.deductionAmounts[i] = tax;
      set = true;
    }
  }
  if (!set) (void)InsertDeductionItem(0, kIncomeTaxCode, 0, tax, record);
  FinishPayslip(record, GetEmployeeCardBank(record.employeeId));
}

void JointInsurableIncome(ContributionCalc& a, ContributionCalc& b) {
  a.insurableIncome = a.insurableAccruals;
  b.insurableIncome = b.insurableAccruals;
  const double elsewhere = a.insuredElsewhere + b.insuredElsewhere;
  const double eA = a.insurableIncome + a.insuredElsewhere,
               eB = b.insurableIncome + b.insuredElsewhere;
  const double maximum = a.maxInsurableIncome;
  if (maximum >= kMinMoney && maximum <= elsewhere) {
    a.insurableIncome = b.insurableIncome = 0;
  } else if (maximum >= kMinMoney && maximum < eA + eB) {
    const double room = maximum - elsewhere;
    if (room <= a.insurableIncome && room <= b.insurableIncome) {
      const bool toA = a.employeeId >= b.employeeId;
      a.insurableIncome = toA ? room : 0;
      b.insurableIncome = toA ? 0 : room;
    } else if (room <= a.insurableIncome) {
      a.insurableIncome = ZeroBelowMoney(room);
      b.insurableIncome = 0;
    } else if (room <= b.insurableIncome) {
      a.insurableIncome = 0;
      b.insurableIncome = ZeroBelowMoney(room);
    } else if (b.employeeId <= a.employeeId) {
      b.insurableIncome = std::max(0.0, room - a.insurableIncome);
    } else {
      a.insurableIncome = std::max(0.0, room - b.insurableIncome);
    }
  } else {
    JointMinimum(a, b);
  }
}

void JointReliefCaps(ContributionCalc& a, ContributionCalc& b) {
  CapReliefsOfPair(a, b, CapPair);
}

void JointTaxBase(ContributionCalc& a, ContributionCalc& b) {
  a.taxBase = ZeroBelowMoney(a.taxableIncome - a.contributions);
  b.taxBase = ZeroBelowMoney(b.taxableIncome - b.contributions);
  // A relief both claim stays with the larger base.
  const bool aLarger = a.taxBase >= b.taxBase;
  if (a.reducedCapacityRelief >= kMinMoney && b.reducedCapacityRelief >= kMinMoney)
    (aLarger ? b : a).reducedCapacityRelief = 0;
  if (a.childRelief >= kMinMoney && b.childRelief >= kMinMoney) (aLarger ? b : a).childRelief = 0;

  const bool reliefs = SumTaxReliefs(a) >= kMinMoney || SumTaxReliefs(b) >= kMinMoney;
  const bool bases = a.taxBase >= kMinMoney || b.taxBase >= kMinMoney;
  if (!reliefs || !bases) return;
  JointReliefCaps(a, b);
  const std::array<std::pair<double, bool>, 10> order = {{
      {a.reducedCapacityRelief, true},
      {b.reducedCapacityRelief, false},
      {a.childRelief, true},
      {b.childRelief, false},
      {a.cappedReductionsB, true},
      {b.cappedReductionsB, false},
      {a.cappedReductionsA, true},
      {b.cappedReductionsA, false},
      {a.donationsTotal, true},
      {b.donationsTotal, false},
  }};
  for (const auto& [relief, ofA] : order) {
    const bool goOn =
        ofA ? TakeRelief(relief, a.taxBase, b.taxBase) : TakeRelief(relief, b.taxBase, a.taxBase);
    if (!goOn) break;
  }
}

void CalcJointPayslips(PayrollRecord& main, PayrollRecord& second, ConstRecordSpan mainStaff,
                       ConstRecordSpan mainSalData, ConstRecordSpan secondStaff,
                       ConstRecordSpan secondSalData, int month, int year, int bank,
                       bool /*reduced*/, bool& mainChanged, bool& secondChanged) {
  mainChanged = secondChanged = false;
  if (year >= 2023)
    JointFrom2023(main, second, mainStaff, mainSalData, secondStaff, secondSalData, month, year,
                  mainChanged, secondChanged);
  else
    JointUpTo2022(main, second, mainStaff, secondStaff, month, year, mainChanged, secondChanged);
  FinishPayslip(main, bank);
  FinishPayslip(second, bank);
}

void JointPayslipsArchivedOld(PayrollRecord& p, const PayrollRecord& linked, ConstRecordSpan staff,
                              ConstRecordSpan linkedStaff, int month, int year, int bank) {
  double a = GroupNet(kInsurableGroup, p, month, year);
  const double b = GroupNet(kInsurableGroup, linked, month, year);
  if (a >= kMinMoney && b >= kMinMoney) {
    const double maximum = ZeroBelowMoney(GetMaxInsurableIncome(month, year));
    double l = linked.insurableIncome;
    if (maximum > 0) l = std::min(l, maximum);
    if (maximum > 0 && maximum < a + l) {
      p.insurableIncome = ZeroBelowMoney(maximum - l);
      RecalcTaxAfterInsurable(p, month, year, staff);
    } else if (l < b) {
      double x = a + (b - l);
      if (maximum > 0) x = std::min(x, maximum);
      p.insurableIncome = x;
      RecalcTaxAfterInsurable(p, month, year, staff);
    } else {
      if (l > b) a = std::max(0.0, a - (l - b));
      const double employer = GetEmployerMinInsurableIncome(staff, month, year);
      if (employer >= kMinMoney &&
          SameCents(employer, GetEmployerMinInsurableIncome(linkedStaff, month, year))) {
        const bool own = GetDailyWorkingHours(staff) >= GetDailyWorkingHours(linkedStaff);
        const double minimum =
            ZeroBelowMoney(own ? ProratedMinimum(p, staff, month, year)
                               : ProratedMinimum(linked, linkedStaff, month, year));
        p.insurableIncome = (a < kMinMoney || a + b >= minimum) ? a : ZeroBelowMoney(minimum - b);
        RecalcTaxAfterInsurable(p, month, year, staff);
      }
    }
  }
  if (HasReducedWorkingCapacity(staff) && HasReducedWorkingCapacity(linkedStaff)) {
    const double total = SumAccrualGroupNet(kTaxableGroup, p, month, year) + linked.taxBase;
    RemoveTaxDeductions(p);
    (void)InsertDeductionItem(
        0, kIncomeTaxCode, 0,
        RoundMoney(CalcMonthlyTax(total, true, month, year)) - SumTaxItems(linked), p);
  }
  FinishPayslip(p, bank);
}

void JointPayslipsArchivedNew(PayrollRecord& p, ConstRecordSpan staff, ConstRecordSpan salData,
                              const PayrollRecord& linked, ConstRecordSpan linkedStaff,
                              ConstRecordSpan linkedSalData, int month, int year, bool reduced,
                              int bank) {
  ContributionCalc a = BuildCalc(p, staff, salData, month, year);
  ContributionCalc b = BuildCalc(linked, linkedStaff, linkedSalData, month, year);
  ApplySicknessFloor(a, p);
  ApplySicknessFloor(b, linked);
  b.insurableAccruals = linked.insurableIncome;

  a.insurableIncome = a.insurableAccruals;
  const double eA = a.insurableIncome + a.insuredElsewhere,
               eB = b.insurableAccruals + b.insuredElsewhere;
  const double maximum = a.maxInsurableIncome;
  if (maximum >= kMinMoney && maximum < eA + eB) {
    if (maximum <= eA)
      a.insurableIncome = ZeroBelowMoney(maximum - eB - a.insuredElsewhere);
    else if (maximum <= eB)
      a.insurableIncome = 0;
    else
      a.insurableIncome = std::max(0.0, maximum - eB - a.insuredElsewhere);
  } else if (a.insurableIncome + b.insurableAccruals >= kMinMoney &&
             !(eA >= a.proratedMinimum && eB >= b.proratedMinimum) &&
             SameCents(a.minInsurableIncome, b.minInsurableIncome) && eA + eB < a.proratedMinimum) {
    a.insurableIncome = ZeroBelowMoney(a.proratedMinimum - eB - a.insuredElsewhere);
  }
  if (Differs(a.insurableIncome, p.insurableIncome)) {
    p.insurableIncome = a.insurableIncome;
    RepriceContributionDeductions(p, month, year, staff);
    a.contributions = SumEmployeeContributions(p);
  }

  CapReliefsOfPair(a, b, CapAgainst);

  p.taxBase =
      ZeroBelowMoney(a.taxableIncome - a.contributions - a.reducedCapacityRelief - a.childRelief -
                     a.cappedReductionsA - a.cappedReductionsB - a.donationsTotal);
  ReplaceTax(p, RoundMoney(CalcMonthlyTax(p.taxBase, reduced, month, year)));
  FinishPayslip(p, bank);
}
