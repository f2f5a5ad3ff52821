/*
 * Turns a payslip's accrual and deduction arrays into an insurable income, a tax base and the
 * amounts of its percentage deductions. Sums come from walking those arrays and looking codes up
 * in the payment-kind catalogue under its mutex; some functions call others that lock it again on
 * the same thread, so that mutex has to be recursive. CalcPayslipInsurableIncome runs first,
 * because PriceContributionDeductions uses the stored income both as a base and to limit other
 * bases. RepriceContributionDeductions follows if that income changes later. From 2023 a
 * ContributionCalc passes through init, fill, reliefs and finish in that order, each step reading
 * fields set before it.
 */
#include "payroll/engine/contributions.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "payroll/engine/counted_items.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/money.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/statutory.h"
#include "payroll/engine/working_days.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/employer_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"

namespace {

constexpr int kGroupGross = 2;
constexpr int kGroupInsurable = 4;
constexpr int kGroupSocialExpenses = 5;
constexpr int kGroupUnpaidLeave = 8;
constexpr int kFirstYearOfCalc = 2023;

// SumEmployeeContributions matches against this list, so a contribution under a new code is left
// out of the sum until the code is added here.
constexpr std::array<std::uint16_t, 9> kEmployeeContributionCodes = {
    14100, 14105, 14110, 14115, 14120, 14125, 14130, 14135, 14155};

// Negative values also become 0, so callers can pass a plain difference and need no separate check
// for a result below zero.
double ZeroBelowCent(double x) {
  return x < kMinMoney ? 0.0 : x;
}

// sumGroups is a bit set, so one accrual can count in several groups. A mask of 0 stands for a
// group without a bit and matches nothing.
bool InGroup(const PaymentKind& kind, std::uint32_t mask) {
  return mask != 0 && (kind.sumGroups & mask) != 0;
}

// The plain sum of the counted accruals in the group.
double PlainGroupSum(int group, const PayrollRecord& payslip) {
  // Takes no lock itself; the callers hold the catalogue mutex during the walk. The sum is left
  // unrounded, and SumAccrualGroup rounds it once at the end.
  const std::uint32_t mask = GetSumGroupMask(group);
  double sum = 0;
  ForEachCountedAccrual(payslip, [&](const PaymentKind& kind, double, double amount) {
    if (InGroup(kind, mask)) sum += amount;
  });
  return sum;
}

// Group 8 with the monthly amount given.
double GroupEightOf(const PayrollRecord& payslip, double monthly, int workingDays) {
  const std::uint32_t mask = GetSumGroupMask(kGroupUnpaidLeave);
  // The working days are a divisor below, so a month without them has to leave here.
  if (workingDays <= 0 || mask == 0) return 0;
  double sum = 0;
  ForEachCountedAccrual(payslip, [&](const PaymentKind& kind, double quantity, double) {
    // With a monthly amount of 1000, a quantity of 5 and 20 working days this adds 1000 * 5 / 40 =
    // 125. Rounding waits until the items are added up, so cents are not lost per item.
    if (InGroup(kind, mask)) sum += monthly * quantity / (2.0 * workingDays);
  });
  return RoundMoney(sum);
}

// The tax reductions of the payslip's non-generated deductions the catalogue
// knows: C (value 1), A (2 and 4) and B (3 and 5).
struct Reductions {
  double contributions = 0, a = 0, b = 0;
};

// Kinds with another taxReduction value change nothing, so an ordinary deduction passes through
// without lowering the tax base.
void AddReduction(Reductions& r, const PaymentKind& kind, double amount) {
  switch (kind.taxReduction) {
    case 1:
      r.contributions += amount;
      break;
    case 2:
    case 4:
      r.a += amount;
      break;
    case 3:
    case 5:
      r.b += amount;
      break;
    default:
      break;
  }
}

Reductions SumReductions(const PayrollRecord& payslip) {
  Reductions r;
  // The stored count is limited to kMaxPayslipItems, so a larger value in the record cannot carry
  // the loop past that many entries.
  const int count = std::min<int>(payslip.deductionCount, kMaxPayslipItems);
  for (int i = 0; i < count; ++i) {
    const std::uint32_t code = payslip.deductionCodes[std::size_t(i)];
    const PaymentKind* kind = FindPaymentKind(code);
    if (kind && !IsGeneratedPaymentKind(code))
      AddReduction(r, *kind, payslip.deductionAmounts[std::size_t(i)]);
  }
  return r;
}

// A base cut so that insurable income + base stays within the maximum.
double CutToMaximum(double base, double insurableIncome, int month, int year) {
  const double maximum = GetMaxInsurableIncome(month, year);
  // With a maximum of 3000 and an insurable income of 2800, a base of 500 is cut to 200. If the
  // insurable income alone exceeds the maximum, the difference is negative and the base becomes 0.
  if (insurableIncome + base > maximum) base = std::max(0.0, maximum - insurableIncome);
  return base;
}

double ReadSalDataAmount(ConstRecordSpan salData, FieldTag tag) {
  // A record no longer than its header has no fields to read and counts as absent.
  if (salData.size() <= kRecordHeaderSize) return 0;
  return ZeroBelowCent(TextToNumber(GetFieldText(salData, tag)));
}

}  // namespace

// ---- minimum insurable income ---------------------------------------------------------

namespace {

double ReadEmployerMinimum(std::uint32_t employer, std::int32_t group, int month, int year) {
  std::array<char, 256> text;
  TableGetFieldString(kTableEmployers, employer, kEmployerFieldCode, text);
  // Tested before the group, so an employer with this code gets the minimum wage even for an
  // employee without a valid group.
  if (TextToInt(text.data()) == 99) return GetMinimumWage(month, year);
  // The group is added to a field number below; this bound keeps the sum at 32767 or less.
  if (group <= 0 || group > 32767 - kEmployerFieldFirstGroup.Number()) return 0;
  TableGetFieldString(kTableEmployers, employer, kEmployerFieldFirstGroup + group, text);
  const double minimum = RoundMoney(TextToNumber(text.data()));
  return minimum >= kMinMoney ? minimum : 0;
}

// What an open EmployerMinimumsScope keeps.
struct EmployerMinimum {
  // The first four fields are the lookup key. The minimum is kept as read, before scaling to an
  // employee's hours, so employees with different hours can share one entry.
  std::uint32_t employer;
  std::int32_t group;
  int month;
  int year;
  double minimum;
};
// Entries live as long as at least one scope is open on the thread; scopes counts the nested ones.
struct EmployerMinimums {
  int scopes = 0;
  std::vector<EmployerMinimum> found;
};
// Being per thread, the list needs no lock, and a scope opened on one thread has no effect on
// lookups made by another.
thread_local EmployerMinimums t_minimums;

}  // namespace

EmployerMinimumsScope::EmployerMinimumsScope() {
  ++t_minimums.scopes;
}

EmployerMinimumsScope::~EmployerMinimumsScope() {
  // Only the outermost scope empties the list, so closing an inner one keeps what the outer one
  // has gathered.
  if (--t_minimums.scopes == 0) t_minimums.found.clear();
}

double GetEmployerMinInsurableIncome(ConstRecordSpan staff, int month, int year) {
  if (staff.size() <= kRecordHeaderSize) return 0;
  const auto employer = static_cast<std::uint32_t>(GetFieldInt(staff, kStaffFieldEmployer, 4));
  if (employer == 0) return 0;
  const std::int32_t group = GetFieldInt(staff, kStaffFieldEmployerGroup, 4);
  // Without an open scope nothing is stored, since no destructor would later clear it and a
  // changed employer record would go unnoticed.
  if (t_minimums.scopes == 0) return ReadEmployerMinimum(employer, group, month, year);
  for (const EmployerMinimum& m : t_minimums.found)
    if (m.employer == employer && m.group == group && m.month == month && m.year == year)
      return m.minimum;
  const double minimum = ReadEmployerMinimum(employer, group, month, year);
  // A result of 0 is kept too, so an employer without a usable minimum is also read just once per
  // scope.
  t_minimums.found.push_back({employer, group, month, year, minimum});
  return minimum;
}

double GetMinInsurableIncome(ConstRecordSpan staff, int month, int year) {
  const double minimum = GetEmployerMinInsurableIncome(staff, month, year);
  // Scaling happens here, after the lookup, because the hours belong to the employee and are not
  // part of the key of a kept minimum.
  return minimum >= kMinMoney ? ScaleByWorkingHours(minimum, staff) : 0;
}

// ---- sum groups -------------------------------------------------------------------------

double SumAccrualGroup(int group, const PayrollRecord& payslip, int month, int year) {
  // Group 8 is priced from quantities instead of summed amounts, so it branches off before the
  // plain sum.
  if (group == kGroupUnpaidLeave) return SumGroupEightOld(payslip, month, year);
  if (GetSumGroupMask(group) == 0) return 0;
  std::lock_guard lock(PaymentKindCatalogueMutex());
  return RoundMoney(PlainGroupSum(group, payslip));
}

double SumAccrualGroupNet(int group, const PayrollRecord& payslip, int month, int year) {
  if (group != kGroupGross) return SumAccrualGroup(group, payslip, month, year);
  // This call takes and releases the mutex itself; the block below locks it again just for the
  // walk over the deductions.
  const double gross = SumAccrualGroup(kGroupGross, payslip, month, year);
  Reductions r;
  {
    std::lock_guard lock(PaymentKindCatalogueMutex());
    r = SumReductions(payslip);
  }
  const double net = gross - r.contributions;
  // With gross 2000, C 200, A 300 and B 100, net is 1800 and each cap 180, so the base is 1800 -
  // 180 - 100 = 1520.
  const double base = RoundMoney(net - std::min(r.a, 0.1 * net) - std::min(r.b, 0.1 * net));
  return base < 0 ? 0 : base;
}

double SumGroupEightOld(const PayrollRecord& payslip, int month, int year) {
  std::lock_guard lock(PaymentKindCatalogueMutex());
  return GroupEightOf(payslip, GetMinSelfInsuredIncome(month, year),
                      WorkingDaysInMonth(month, year));
}

double SumGroupEight(const PayrollRecord& payslip, ConstRecordSpan staff, int month, int year) {
  double monthly = GetMinSelfInsuredIncome(month, year);
  // Without a Staff record the full monthly amount is used, as for a full-time employee.
  if (staff.size() > kRecordHeaderSize) monthly = ScaleByWorkingHours(monthly, staff);
  std::lock_guard lock(PaymentKindCatalogueMutex());
  return ZeroBelowCent(GroupEightOf(payslip, monthly, WorkingDaysInMonth(month, year)));
}

double SumEmployeeContributions(const PayrollRecord& payslip) {
  std::lock_guard lock(PaymentKindCatalogueMutex());
  double sum = 0;
  const int count = std::min<int>(payslip.deductionCount, kMaxPayslipItems);
  for (int i = 0; i < count; ++i) {
    const std::uint16_t code = payslip.deductionCodes[std::size_t(i)];
    if (std::find(kEmployeeContributionCodes.begin(), kEmployeeContributionCodes.end(), code) ==
        kEmployeeContributionCodes.end())
      continue;
    const PaymentKind* kind = FindPaymentKind(code);
    // Both the code and the kind have to match, so a listed code that the catalogue does not hold
    // as a deduction is skipped. Repeated codes are added up.
    if (kind && kind->kind == kKindDeduction) sum += payslip.deductionAmounts[std::size_t(i)];
  }
  return sum;
}

// ---- insurable income -------------------------------------------------------------------

double ClampInsurableIncome(double amount, double minimum, double maximum, int workedDays,
                            int workingDays) {
  // An amount of 0 stays 0 and is not lifted to the minimum: a payslip without insurable accruals
  // has no insurable income.
  if (amount < kMinMoney) return 0;
  // A maximum below kMinMoney means that no limit is known and the check is skipped, as is done
  // for the minimum below.
  if (maximum >= kMinMoney && amount > maximum) return maximum;
  if (minimum >= kMinMoney) {
    // The minimum is first reduced to the days worked, so someone employed for part of the month
    // is not raised to the full monthly minimum.
    const double prorated = ProrateByDays(workedDays, workingDays, minimum);
    if (prorated >= kMinMoney && amount < prorated) return prorated;
  }
  return amount;
}

double CalcInsurableIncome(const PayrollRecord& payslip, double minimum, double maximum,
                           int workedDays, int workingDays, int month, int year) {
  // For group 4 the net sum equals the rounded group sum; deductions lower it only for group 2.
  const double sum = SumAccrualGroupNet(kGroupInsurable, payslip, month, year);
  return sum >= kMinMoney ? ClampInsurableIncome(sum, minimum, maximum, workedDays, workingDays)
                          : 0;
}

// ---- the computation from 2023 ----------------------------------------------------------

void InitContributionCalc(ContributionCalc& calc, std::uint32_t employeeId, int month, int year) {
  // The full reset matters because SumContributionBases adds the income tax and donations onto
  // what the fields already hold.
  calc = ContributionCalc{};
  calc.employeeId = employeeId;
  calc.month = static_cast<std::uint8_t>(month);
  calc.year = static_cast<std::uint16_t>(year);
}

// Expects a calc fresh from InitContributionCalc: a second run on the same one would double the
// income tax and the donations, while the other sums are simply assigned.
void SumContributionBases(ContributionCalc& calc, const PayrollRecord& payslip) {
  std::lock_guard lock(PaymentKindCatalogueMutex());
  calc.taxableIncome = PlainGroupSum(kGroupGross, payslip);
  calc.insurableAccruals = PlainGroupSum(kGroupInsurable, payslip);
  Reductions r;
  const int count = std::min<int>(payslip.deductionCount, kMaxPayslipItems);
  for (int i = 0; i < count; ++i) {
    const std::uint32_t code = payslip.deductionCodes[std::size_t(i)];
    const double amount = payslip.deductionAmounts[std::size_t(i)];
    // Income tax and donation codes are tested before the catalogue lookup, so a donation goes
    // into its own field and is not also counted in A or B, which have different caps.
    if (code == kIncomeTaxCode)
      calc.incomeTax += amount;
    else if (code == kDonationCodes[0])
      calc.donation1 += amount;
    else if (code == kDonationCodes[1])
      calc.donation2 += amount;
    else if (code == kDonationCodes[2])
      calc.donation3 += amount;
    else if (const PaymentKind* kind = FindPaymentKind(code); kind && !IsGeneratedPaymentKind(code))
      AddReduction(r, *kind, amount);
  }
  calc.contributions = r.contributions;
  calc.cappedReductionsA = r.a;
  calc.cappedReductionsB = r.b;
  calc.donationsTotal = calc.donation1 + calc.donation2 + calc.donation3;
  calc.insurableIncome = calc.insurableAccruals;
  const double net = calc.taxableIncome - calc.contributions;
  calc.taxBase = ZeroBelowCent(net);
  // From 2023 this uses the tax base already stored on the payslip, not calc.taxBase, so the
  // result depends on when the payslip was last calculated. Earlier years use ten times the income
  // tax: a net of 1800 and a tax of 150 show a relief of 300.
  calc.reliefShown =
      ZeroBelowCent(net - (calc.year >= kFirstYearOfCalc ? payslip.taxBase : 10 * calc.incomeTax));
}

void FillContributionCalc(ContributionCalc& calc, const PayrollRecord& payslip,
                          ConstRecordSpan staff, ConstRecordSpan salData) {
  SumContributionBases(calc, payslip);
  // Month and year come from the calc, so InitContributionCalc must have set them.
  const int month = calc.month, year = calc.year;
  calc.maxInsurableIncome = GetMaxInsurableIncome(month, year);
  const int hours = GetDailyWorkingHours(staff);
  // The range is checked before narrowing to eight bits, so neither a negative nor a large value
  // can wrap into a plausible one.
  calc.dailyHours = static_cast<std::uint8_t>(hours <= 0 || hours > 8 ? 8 : hours);
  calc.workedDays = CountWorkedDays(payslip, month, year, staff);
  int d = 0, m = 0, y = 0;
  if (staff.size() > kRecordHeaderSize && ReadDateField(staff, kStaffFieldHireDate, d, m, y)) {
    calc.hireDay = d, calc.hireMonth = m, calc.hireYear = y;
  } else {
    // The substitute dates lie in the years before and after the calculated one, so a missing hire
    // or leave date places no start or end of employment within that year.
    calc.hireDay = 1, calc.hireMonth = 1, calc.hireYear = year - 1;
  }
  if (staff.size() > kRecordHeaderSize && ReadDateField(staff, kStaffFieldLeaveDate, d, m, y)) {
    calc.leaveDay = d, calc.leaveMonth = m, calc.leaveYear = y;
  } else {
    calc.leaveDay = 31, calc.leaveMonth = 12, calc.leaveYear = year + 1;
  }
  calc.minInsurableIncome = GetMinInsurableIncome(staff, month, year);
  const double prorated =
      ProrateByDays(calc.workedDays, WorkingDaysInMonth(month, year), calc.minInsurableIncome);
  calc.proratedMinimum = prorated > kMinMoney ? prorated : 0;
  calc.insuredElsewhere = ReadSalDataAmount(salData, kSalDataFieldInsuredElsewhere);
  calc.reducedCapacity = staff.size() > kRecordHeaderSize && HasReducedWorkingCapacity(staff);
}

void ApplyTaxReliefs(ContributionCalc& calc, ConstRecordSpan staff, ConstRecordSpan salData) {
  // Read again from Staff, so the relief does not depend on the flag left by FillContributionCalc.
  calc.reducedCapacity = staff.size() > kRecordHeaderSize && HasReducedWorkingCapacity(staff);
  calc.reducedCapacityRelief =
      calc.reducedCapacity ? GetReducedCapacityRelief(calc.month, calc.year) : 0;
  calc.childReliefClaimed =
      salData.size() > kRecordHeaderSize && (GetFieldInt(salData, kSalDataFieldFlags, 1) & 4) != 0;
  calc.childRelief =
      calc.childReliefClaimed ? CalcChildTaxRelief(salData, calc.month, calc.year) : 0;
  // This value can be negative and still holds uncapped reductions; FinishContributionCalc
  // replaces it.
  calc.taxBase = calc.taxableIncome - calc.contributions - calc.reducedCapacityRelief -
                 calc.childRelief - calc.cappedReductionsA - calc.cappedReductionsB -
                 calc.donationsTotal;
}

void FinishContributionCalc(ContributionCalc& calc, ConstRecordSpan salData) {
  const double elsewhere = ReadSalDataAmount(salData, kSalDataFieldInsuredElsewhere);
  calc.insuredElsewhere = elsewhere;
  // Starting again from the accruals, not from the previous result, lets this step be repeated
  // without limiting an already limited income.
  calc.insurableIncome = calc.insurableAccruals;
  if (calc.maxInsurableIncome >= kMinMoney &&
      calc.maxInsurableIncome < calc.insurableIncome + elsewhere)
    calc.insurableIncome = ZeroBelowCent(calc.maxInsurableIncome - elsewhere);
  // The minimum is compared with both incomes together: a prorated minimum of 900, accruals of 300
  // and 200 elsewhere give 900 - 200 = 700.
  if (calc.insurableIncome >= kMinMoney && calc.proratedMinimum >= kMinMoney &&
      calc.proratedMinimum > calc.insurableIncome + elsewhere)
    calc.insurableIncome = ZeroBelowCent(calc.proratedMinimum - elsewhere);

  // The child relief is not part of r, so it lowers the tax base without shrinking the caps. When
  // r is 0, the reductions and donations all become 0.
  const double r =
      ZeroBelowCent(calc.taxableIncome - calc.contributions - calc.reducedCapacityRelief);
  // The caps overwrite the sums in place, so SumTaxReliefs returns limited amounts only after this
  // step. For r = 1000 both A and B end at 100 or less.
  calc.cappedReductionsA = std::min(calc.cappedReductionsA, 0.10 * r);
  calc.cappedReductionsB = std::min(calc.cappedReductionsB, 0.10 * r);
  calc.donation1 = std::min(calc.donation1, 0.05 * r);
  calc.donation2 = std::min(calc.donation2, 0.15 * r);
  calc.donation3 = std::min(calc.donation3, 0.50 * r);
  // The joint cap is needed besides the single ones: for r = 1000 these allow 50 + 150 + 500 =
  // 700, but the total stops at 650. The three fields may therefore add up to more than the total.
  calc.donationsTotal = std::min(calc.donation1 + calc.donation2 + calc.donation3, 0.65 * r);
  calc.taxBase = ZeroBelowCent(
      calc.taxableIncome - calc.contributions - calc.reducedCapacityRelief - calc.childRelief -
      calc.cappedReductionsA - calc.cappedReductionsB - calc.donationsTotal);
}

double SumTaxReliefs(const ContributionCalc& calc) {
  return calc.reducedCapacityRelief + calc.childRelief + calc.cappedReductionsA +
         calc.cappedReductionsB + calc.donationsTotal;
}

double GetAppliedTaxReliefs(const ContributionCalc& calc) {
  // Reliefs beyond the income have no effect: reliefs of 900 against 700 left after contributions
  // count as 700, matching a tax base of 0.
  return std::min(SumTaxReliefs(calc), calc.taxableIncome - calc.contributions);
}

void RunContributionCalc(ContributionCalc& calc, const PayrollRecord& payslip,
                         ConstRecordSpan staff, ConstRecordSpan salData, int month, int year) {
  // The order is fixed: the reset clears the accumulating sums, the fill supplies the minimum and
  // maximum, and the reduced-capacity relief must be known before the caps are worked out from it.
  InitContributionCalc(calc, payslip.employeeId, month, year);
  FillContributionCalc(calc, payslip, staff, salData);
  ApplyTaxReliefs(calc, staff, salData);
  FinishContributionCalc(calc, salData);
}

// ---- the payslip's insurable income and contributions ---------------------------------

void CalcPayslipInsurableIncome(PayrollRecord& payslip, ConstRecordSpan staff,
                                ConstRecordSpan salData, int month, int year) {
  payslip.insurableIncome = CalcInsurableIncome(
      payslip, GetMinInsurableIncome(staff, month, year), GetMaxInsurableIncome(month, year),
      CountWorkedDays(payslip, month, year, staff), WorkingDaysInMonth(month, year), month, year);
  // The earlier formula knows nothing of income insured elsewhere, so from 2023 its value is
  // replaced.
  if (year >= kFirstYearOfCalc) {
    ContributionCalc calc;
    RunContributionCalc(calc, payslip, staff, salData, month, year);
    payslip.insurableIncome = calc.insurableIncome;
  }
}

// Run this once on freshly entered percents. Afterwards the amount holds money, and a second run
// would read that as a percent; RepriceContributionDeductions works from the saved quantity
// instead.
void PriceContributionDeductions(PayrollRecord& payslip, double salary, ConstRecordSpan staff,
                                 int month, int year) {
  // The mutex stays locked for the loop because kind points into the catalogue; the group sums
  // called below lock it again.
  std::lock_guard lock(PaymentKindCatalogueMutex());
  const int count = std::min<int>(payslip.deductionCount, kMaxPayslipItems);
  for (int i = 0; i < count; ++i) {
    const auto at = std::size_t(i);
    const PaymentKind* kind = FindPaymentKind(payslip.deductionCodes[at]);
    if (!kind) continue;
    const double percent = payslip.deductionAmounts[at];
    if (kind->method == 2) {
      // The percent is saved even when the amount comes out as 0, since the amount no longer holds
      // it.
      payslip.deductionQuantities[at] = static_cast<float>(percent);
      payslip.deductionAmounts[at] =
          salary < kMinMoney || percent < 0.001 ? 0.0 : RoundMoney(salary * percent / 100);
    } else if (kind->method == 1 && kind->baseGroup != 0) {
      double base = 0;
      switch (kind->baseGroup) {
        case 3:
          base = payslip.holidayBase;
          break;
        case kGroupInsurable:
          base = payslip.insurableIncome;
          break;
        case kGroupSocialExpenses:
          base = CutToMaximum(SumAccrualGroupNet(kGroupSocialExpenses, payslip, month, year),
                              payslip.insurableIncome, month, year);
          break;
        case kGroupUnpaidLeave:
          // The earlier rule takes group 8 at the full monthly amount and without a cut; from 2023
          // it is scaled to the daily hours and shares the maximum with the insurable income.
          base = year < kFirstYearOfCalc
                     ? SumAccrualGroupNet(kGroupUnpaidLeave, payslip, month, year)
                     : CutToMaximum(SumGroupEight(payslip, staff, month, year),
                                    payslip.insurableIncome, month, year);
          break;
        default:
          base = SumAccrualGroupNet(kind->baseGroup, payslip, month, year);
          break;
      }
      payslip.deductionQuantities[at] = static_cast<float>(percent);
      // A 10 percent deduction on a base of 1500 ends with quantity 10 and amount 150.
      payslip.deductionAmounts[at] = base > 0 ? RoundMoney(base * percent / 100) : 0.0;
    }
  }
}

void RepriceContributionDeductions(PayrollRecord& payslip, int month, int year,
                                   ConstRecordSpan staff) {
  std::lock_guard lock(PaymentKindCatalogueMutex());
  const int count = std::min<int>(payslip.deductionCount, kMaxPayslipItems);
  for (int i = 0; i < count; ++i) {
    const auto at = std::size_t(i);
    const PaymentKind* kind = FindPaymentKind(payslip.deductionCodes[at]);
    // Method 2 is priced from the salary, which does not change with the insurable income, so
    // those amounts stand.
    if (!kind || kind->method != 1) continue;
    double base = 0;
    if (kind->baseGroup == kGroupInsurable)
      base = payslip.insurableIncome;
    else if (kind->baseGroup == kGroupUnpaidLeave && year >= kFirstYearOfCalc)
      base = CutToMaximum(SumGroupEight(payslip, staff, month, year), payslip.insurableIncome,
                          month, year);
    else
      continue;
    // Reading the percent from the quantity leaves it intact, so repricing can be repeated:
    // quantity 10 with a new base of 1400 gives 140.
    payslip.deductionAmounts[at] = RoundMoney(base * payslip.deductionQuantities[at] / 100);
  }
}
