#include "payroll/engine/payslip_calc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "payroll/engine/absence_benefit.h"
#include "payroll/engine/contributions.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/extra_pay.h"
#include "payroll/engine/extra_payments.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/joint_payslips.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_absences.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/posted_corrections.h"
#include "payroll/engine/record_text.h"
#include "payroll/engine/statutory.h"
#include "payroll/engine/working_days.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/files.h"
#include "shared/records/bank_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"

namespace {

// The payment kinds whose SalData percents lower accrual 10187.
constexpr std::array<std::uint32_t, 7> k10187Divisors = {14507, 14508, 14509, 14510,
                                                         14511, 14601, 14606};

constexpr std::uint16_t kSalaryCode = 10000;
constexpr std::uint16_t kSeniorityCode = 10005;
constexpr std::uint16_t kAdvanceCode = 14005;
constexpr std::uint16_t kSocialNoContributionsCode = 10187;
constexpr std::uint16_t kChildTaxRefundCode = 14403;
constexpr std::uint16_t kLifeInsurancePremium = 14230;
constexpr std::uint16_t kLifeInsuranceSubsidy = 10210;
constexpr int kGrossGroup = 1;
constexpr int kTaxableGroup = 2;
constexpr int kHolidayBaseGroup = 3;
constexpr int kSocialGroup = 10;
// The extra-pay accruals that the method-3 base leaves out.
constexpr std::array<std::uint16_t, 6> kExtraPayAccruals = {10140, 10142, 10145,
                                                            10150, 10155, 10156};

// The card-transfer deduction of each bank number, bank 1 first.
constexpr std::array<std::uint16_t, 27> kCardTransferByBank = {
    14030, 14035, 14040, 14045, 14050, 14055, 14060, 14065, 14070,
    14075, 14080, 14085, 14090, 14095, 14032, 14037, 14042, 14062,
    14072, 14073, 14074, 14076, 14077, 14078, 14079, 14081, 14082,
};

bool IsZeroAmount(double amount) {
  return amount > -kMinMoney && amount < kMinMoney;
}

double SumOfAccruals(const PayrollRecord& record, std::uint16_t a, std::uint16_t b) {
  double sum = 0;
  for (int i = 0; i < record.accrualCount; ++i)
    if (record.accrualCodes[i] == a || record.accrualCodes[i] == b) sum += record.accrualAmounts[i];
  return sum;
}

// The deduction of the one-off payment's advance, when its entry says it is
// deducted in this month.
void AddAdvanceOf(PayrollRecord& record, double amount, std::uint32_t paymentCode,
                  std::uint16_t deductionCode, int month, int year) {
  if (amount < kMinMoney) return;
  ExtraPaymentEntry entry;
  FindExtraPayment(record.employeeId, year, paymentCode, entry);
  if (entry.deduct != 0 && entry.payMonth == month)
    (void)AddDeductionItem(deductionCode, 0, amount, record);
}

}  // namespace

// ---- finishing ------------------------------------------------------------------------

std::uint16_t CardTransferCodeOfBank(int bank) {
  if (bank < 1 || bank > int(kCardTransferByBank.size())) return 0;
  return kCardTransferByBank[std::size_t(bank - 1)];
}

int GetEmployeeCardBank(std::uint32_t employeeId) {
  const std::int32_t account =
      TableGetFieldInt(kTableBankData, employeeId, kBankDataFieldAccountBank, 4);
  return account != 0 ? account
                      : TableGetFieldInt(kTableBankData, employeeId, kBankDataFieldPaymentBank, 4);
}

void FinishPayslip(PayrollRecord& record, int bank) {
  for (int i = record.deductionCount - 1; i >= 0; --i)
    if (IsCardTransferKind(record.deductionCodes[i]) || IsZeroAmount(record.deductionAmounts[i]))
      RemoveDeductionItem(i, record);
  record.totalAccruals = 0;
  for (int i = 0; i < record.accrualCount; ++i) record.totalAccruals += record.accrualAmounts[i];
  record.totalDeductions = 0;
  for (int i = 0; i < record.deductionCount; ++i)
    record.totalDeductions += record.deductionAmounts[i];

  const std::uint16_t code = CardTransferCodeOfBank(bank);
  if (GetCardTransferOption() == 0 || code == 0) return;
  const double net = RoundMoney(record.totalAccruals - record.totalDeductions);
  if (net >= kMinMoney && AddDeductionItem(code, 0, net, record))
    record.totalDeductions = record.totalAccruals;
}

// ---- extra pay ------------------------------------------------------------------------

void ApplyExtraPayMonth(PayrollRecord& record, int month, int year) {
  ExtraPayMonth row;
  (void)GetExtraPayMonth(month, year, row);  // without a row: none of the extra pay
  for (const ExtraPayPair& pair : kExtraPayPairs) {
    for (int i = 0; i < record.accrualCount;) {
      if (record.accrualCodes[i] != pair.accrual) {
        ++i;
        continue;
      }
      if ((row.advanceMask & pair.bit) != 0)
        (void)AddDeductionItem(std::uint16_t(pair.deduction), 0, record.accrualAmounts[i], record);
      if ((row.paidMask & pair.bit) == 0)
        RemoveAccrualItem(i, record);
      else
        ++i;
    }
  }
}

void AddExtraPaymentAdvances(PayrollRecord& record, int month, int year) {
  if (record.employeeId == 0 || record.accrualCount == 0) return;
  const int entryYear = month == 1 ? year - 1 : year;
  AddAdvanceOf(record, SumOfAccruals(record, 10190, 10325), kExtraPaymentResults, 14013, month,
               entryYear);
  AddAdvanceOf(record, SumOfAccruals(record, 10195, 10330), kExtraPaymentThirteenth, 14028, month,
               entryYear);
}

// ---- the calculation ----------------------------------------------------------------

namespace {

bool IsZero(double amount) {
  return IsZeroAmount(amount);
}

double FieldNumber(ConstRecordSpan record, FieldTag tag) {
  if (record.empty()) return 0;
  std::array<char, 256> text;
  const std::size_t n = GetFieldString(record, tag, text);
  return TextToNumber(std::string_view(text.data(), n));
}

bool InGroup(const PaymentKind& kind, std::uint32_t mask) {
  return (kind.sumGroups & mask) != 0;
}

// Salary and seniority bonus.
struct SalaryParts {
  double salary = 0;
  double seniorityPercent = 0;
};

SalaryParts AddSalary(PayrollRecord& out, ConstRecordSpan staff, int workingDays) {
  SalaryParts parts;
  parts.salary = RoundMoney(FieldNumber(staff, kStaffFieldSalary));
  if (parts.salary > 0) (void)AddAccrualItem(kSalaryCode, float(workingDays), parts.salary, out);
  parts.seniorityPercent =
      GetSeniorityBonusPercent(staff, kStaffFieldSpecialityService, kStaffFieldSeniorityMinYears,
                               kStaffFieldSeniorityPercent);
  if (parts.seniorityPercent > 0)
    (void)AddAccrualItem(kSeniorityCode, float(parts.seniorityPercent),
                         RoundMoney(parts.salary * parts.seniorityPercent / 100), out);
  return parts;
}

// The accruals and deductions entered in the SalData record, in code order.
void AddEnteredItems(PayrollRecord& out, ConstRecordSpan staff, ConstRecordSpan salData,
                     std::uint8_t flags) {
  if (salData.empty()) return;
  std::lock_guard lock(PaymentKindCatalogueMutex());
  for (const PaymentKind& kind : PaymentKinds()) {
    if (kind.deleted != 0 || kind.kind == kKindAbsence || kind.inputField <= 0) continue;
    if (kind.code == kSalaryCode || kind.code == kSeniorityCode || kind.code == kAdvanceCode ||
        kind.code == kIncomeTaxCode)
      continue;
    const double value = FieldNumber(salData, FieldTag(kind.inputField));
    if (std::fabs(value) < kMinMoney) continue;
    const auto code = std::uint16_t(kind.code);
    if (kind.kind == kKindDeduction) {
      if (code != kChildTaxRefundCode || (flags & kSalDataChildRelief) != 0)
        (void)AddDeductionItem(code, 0, value, out);
      continue;
    }
    double quantity = 0;
    if (code == 10110) quantity = std::max(0.0, FieldNumber(staff, kStaffFieldLecturerHours));
    if (code == 10215) quantity = std::max(0.0, FieldNumber(staff, kStaffFieldOvertimeHours));
    (void)AddAccrualItem(code, float(quantity), RoundMoney(value), out);
  }
}

// The plain sum of the non-generated accruals of kind 1 in the gross group,
// the extra-pay accruals left out.
double MethodThreeBase(const PayrollRecord& out) {
  const std::uint32_t mask = GetSumGroupMask(kGrossGroup);
  double sum = 0;
  for (int i = 0; i < out.accrualCount; ++i) {
    const std::uint16_t code = out.accrualCodes[i];
    if (IsGeneratedPaymentKind(code) ||
        std::find(kExtraPayAccruals.begin(), kExtraPayAccruals.end(), code) !=
            kExtraPayAccruals.end())
      continue;
    const PaymentKind* kind = FindPaymentKind(code);
    if (kind && kind->kind == kKindAccrual && InGroup(*kind, mask)) sum += out.accrualAmounts[i];
  }
  return sum;
}

// Prices the accruals by their kind's calculation method; the entered value
// is the input.  Later items see the earlier ones priced.
void PriceAccruals(PayrollRecord& out, double salary, ConstRecordSpan salData, int workingDays,
                   int month, int year) {
  std::lock_guard lock(PaymentKindCatalogueMutex());
  for (int i = 0; i < out.accrualCount; ++i) {
    const std::uint16_t code = out.accrualCodes[i];
    if (code == kSalaryCode || code == kSeniorityCode || code == kIncomeTaxCode) continue;
    const PaymentKind* kind = FindPaymentKind(code);
    if (!kind) continue;
    const double x = out.accrualAmounts[i];
    float& quantity = out.accrualQuantities[i];
    double& amount = out.accrualAmounts[i];
    if (code == kSocialNoContributionsCode) {
      quantity = float(x);
      amount = salary > 0 ? RoundMoney(salary * x / 100) : 0;
      double divisor = 0;
      for (std::uint32_t code : k10187Divisors)
        divisor += FieldNumber(salData, SalDataKindField(code));
      if (amount > 0 && divisor > 0) amount = RoundMoney(amount / (1 + divisor / 100));
      continue;
    }
    switch (kind->method) {
      case 1:
        quantity = float(x);
        amount = salary > 0 ? RoundMoney(salary * x / 100) : 0;
        break;
      case 2:
        quantity = float(x);
        amount = RoundMoney(GetMinimumWage(month, year) * x / 100);
        break;
      case 3:
        quantity = float(x);
        amount = 0;
        amount = RoundMoney(MethodThreeBase(out) * x / 100);
        break;
      case 4:
        quantity = float(workingDays);
        amount = RoundMoney(workingDays * x);
        break;
      case 5:
        quantity = float(x);
        amount = RoundMoney(GetNightWorkRate(month, year) * x);
        break;
      case 6:
        quantity = float(x);
        amount = RoundMoney(SumAccrualGroup(kSocialGroup, out, month, year) * x / 100);
        break;
      default:
        break;
    }
  }
}

// The whole days of paid leave (absences of calculation method 1).
int PaidLeaveDays(const PayrollRecord& out) {
  int days = 0;
  for (int i = 0; i < out.accrualCount; ++i) {
    const PaymentKind* kind = FindPaymentKind(out.accrualCodes[i]);
    if (kind && kind->kind == kKindAbsence && kind->method == 1)
      days += int(out.accrualQuantities[i]);
  }
  return days;
}

// The accruals paid for days shrink to the days worked.
void ProrateAccruals(PayrollRecord& out, int worked, int paidLeave, int workingDays) {
  std::lock_guard lock(PaymentKindCatalogueMutex());
  for (int i = 0; i < out.accrualCount; ++i) {
    const std::uint16_t code = out.accrualCodes[i];
    double& amount = out.accrualAmounts[i];
    float& quantity = out.accrualQuantities[i];
    if (code == kSalaryCode) {
      quantity = float(worked);
      amount = ProrateByDays(worked, workingDays, amount);
      continue;
    }
    if (code == kSeniorityCode) {
      amount = ProrateByDays(worked, workingDays, amount);
      continue;
    }
    const PaymentKind* kind = FindPaymentKind(code);
    if (!kind || kind->kind != kKindAccrual || kind->paidFor == 0) continue;
    const int days = kind->paidFor == 2 ? worked + paidLeave : worked;
    if (days == 0) {
      quantity = 0;
      amount = 0;
    } else if (kind->method >= 1 && kind->method <= 3) {
      amount = ProrateByDays(days, workingDays, amount);
    } else {
      quantity = float(days);
      amount = ProrateByDays(days, workingDays, amount);
    }
  }
}

// Absences, worked days, proration and the employer-paid sickness.
void BookAbsences(PayrollRecord& out, int month, int year, ConstRecordSpan staff,
                  ConstRecordSpan salData, bool past, const SalaryParts& salary, int workingDays,
                  int employeeDays) {
  int insuredDays = 0, insuredMonths = 0, insuredYears = 0;
  GetInsuredServiceLength(staff, month, year, insuredDays, insuredMonths, insuredYears);
  const double dailyAverageBase = SumDailyAverageBase(out);
  std::vector<AbsenceBenefit> benefits;
  const int absenceDays = CalcAbsencesOfMonth(out, month, year, staff, salData, insuredYears,
                                              insuredMonths, out.holidayBase, past, &benefits);
  const int worked = std::max(0, employeeDays - absenceDays);
  if (worked < workingDays) ProrateAccruals(out, worked, PaidLeaveDays(out), workingDays);
  PriceEmployerPaidSickness(out, month, year, staff, salary.salary, salary.seniorityPercent,
                            dailyAverageBase, employeeDays > 0,
                            HasSixMonthsInsuredService(insuredYears, insuredMonths), benefits);
}

void AddLifeInsurance(PayrollRecord& out, ConstRecordSpan staff, int month, int year) {
  if (staff.empty() || GetFieldInt(staff, kStaffFieldLifeInsurance, 1) == 0) return;
  const double premium = RoundMoney(0.10 * SumAccrualGroup(kTaxableGroup, out, month, year));
  if (premium < kMinMoney) return;
  (void)AddDeductionItem(kLifeInsurancePremium, 0, premium, out);
  const double subsidy = RoundMoney(0.90 * premium);
  if (subsidy >= kMinMoney) (void)AddAccrualItem(kLifeInsuranceSubsidy, 0, subsidy, out);
}

void RemoveEmptyItems(PayrollRecord& out) {
  for (int i = out.accrualCount - 1; i >= 0; --i) {
    const std::uint16_t code = out.accrualCodes[i];
    if (!IsZero(out.accrualAmounts[i])) continue;
    if (code == kSeniorityCode || code == kSocialNoContributionsCode ||
        out.accrualQuantities[i] <= 0)
      RemoveAccrualItem(i, out);
  }
  for (int i = out.deductionCount - 1; i >= 0; --i)
    if (IsZero(out.deductionAmounts[i])) RemoveDeductionItem(i, out);
}

void AddIncomeTax(PayrollRecord& out, ConstRecordSpan staff, ConstRecordSpan salData, int month,
                  int year) {
  double tax = 0;
  if (year < 2023) {
    const double base = SumAccrualGroupNet(kTaxableGroup, out, month, year);
    if (base <= 0) return;
    out.taxBase = base;
    tax = RoundMoney(CalcMonthlyTax(base, HasReducedWorkingCapacity(staff), month, year));
  } else {
    ContributionCalc calc;
    RunContributionCalc(calc, out, staff, salData, month, year);
    out.taxBase = calc.taxBase;
    if (calc.taxBase > 0) tax = RoundMoney(ProgressiveTax(calc.taxBase, GetCurrentTaxRows()));
  }
  if (tax > 0) (void)InsertDeductionItem(0, kIncomeTaxCode, 0, tax, out);
}

bool HasLeftBy(ConstRecordSpan staff, int month, int year) {
  int day = 0, m = 0, y = 0;
  return ReadDateField(staff, kStaffFieldLeaveDate, day, m, y) &&
         CompareDates(day, m, y, 1, month, year) <= 0;
}

// The leave-pay search calculates past months with this calculation.
void InstallPastMonthCalculation() {
  static std::once_flag once;
  std::call_once(once, [] {
    SetPastMonthCalculation(
        [](PayrollRecord& out, int month, int year, ConstRecordSpan staff, ConstRecordSpan salData,
           bool past) { CalcEmployeeMonth(out, month, year, staff, salData, past); });
  });
}

// Writes the payslip into its Payroll.dat record when the packed record
// differs from the stored one.
void StorePayslipIfChanged(const PayrollRecord& payslip) {
  RecordBuffer stored{};
  if (!TableReadRecord(kTablePayslips, payslip.employeeId, stored)) return;
  RecordBuffer fresh{};
  fresh[1] = stored[1];
  SetRecordId(payslip.employeeId, fresh);
  const std::size_t length = PackPayroll(payslip, fresh);
  const std::size_t storedLength = MeasureRecord(stored);
  if (length != storedLength || std::memcmp(fresh.data(), stored.data(), length) != 0)
    StoreCalculatedPayslip(std::span(fresh.data(), length), true, stored);
}

}  // namespace

namespace {

// The other record of an employee's pair: the RecordId of field 2 when field
// 1 is exactly the mark; 0 otherwise.
std::uint32_t LinkedRecordOf(ConstRecordSpan staff, char mark) {
  std::array<char, 8> text{};
  if (staff.empty() || GetFieldString(staff, kStaffFieldContractKind, text) != 1 || text[0] != mark)
    return 0;
  return std::uint32_t(GetFieldInt(staff, kStaffFieldLinkedRecord, 4));
}

}  // namespace

std::uint32_t GetSecondRecordId(ConstRecordSpan staff) {
  return LinkedRecordOf(staff, '1');
}
std::uint32_t GetMainRecordId(ConstRecordSpan staff) {
  return LinkedRecordOf(staff, '2');
}

void CalcEmployeeMonth(PayrollRecord& out, int month, int year, ConstRecordSpan staff,
                       ConstRecordSpan salData, bool past) {
  InstallPastMonthCalculation();
  EngineLock lock;
  const std::uint32_t id = staff.empty() ? out.employeeId : GetRecordId(staff);
  out = PayrollRecord{};
  out.employeeId = id;
  if (staff.empty() || RecordHasFlag(staff, kRecordDeleted)) return;
  // Each record is walked once for the many fields the steps read.
  const RecordReadScope staffFields(staff);
  const RecordReadScope salDataFields(salData);

  const int workingDays = WorkingDaysInMonth(month, year);
  const int employeeDays = CountWorkingDaysOfEmployee(month, year, staff);
  const auto flags =
      std::uint8_t(salData.empty() ? 0 : GetFieldInt(salData, kSalDataFieldFlags, 1));
  if (employeeDays == 0 && HasLeftBy(staff, month, year) && (flags & kSalDataCalcAfterLeaving) == 0)
    return;

  const SalaryParts salary = AddSalary(out, staff, workingDays);
  const double advance = RoundMoney(FieldNumber(salData, kSalDataFieldAdvance));
  if (advance > 0) (void)AddDeductionItem(kAdvanceCode, 0, advance, out);
  AddEnteredItems(out, staff, salData, flags);
  PriceAccruals(out, salary.salary, salData, workingDays, month, year);
  ApplyExtraPayMonth(out, month, year);
  if (past) AddMasterCorrectionItems(out, month, year);
  out.holidayBase = SumAccrualGroup(kHolidayBaseGroup, out, month, year);
  BookAbsences(out, month, year, staff, salData, past, salary, workingDays, employeeDays);
  CalcPayslipInsurableIncome(out, staff, salData, month, year);
  PriceContributionDeductions(out, salary.salary, staff, month, year);
  AddLifeInsurance(out, staff, month, year);
  RemoveEmptyItems(out);
  AddIncomeTax(out, staff, salData, month, year);
  AddPostedCorrectionItems(out, month, year);
  AddExtraPaymentAdvances(out, month, year);
  FinishPayslip(out, GetEmployeeCardBank(id));
}

void RunMonthCalculation(PayrollRecord& out, int month, int year, ConstRecordSpan staff,
                         ConstRecordSpan salData, bool past) {
  EngineLock lock;
  // A caller that holds the month's kinds already (one overlay for many
  // payslips of the month) keeps them.
  int overlayMonth = 0, overlayYear = 0;
  const bool overlay = past && !(ArchivedPaymentKindsActive(&overlayMonth, &overlayYear) &&
                                 overlayMonth == month && overlayYear == year);
  if (overlay) UseArchivedPaymentKinds(month, year);
  CalcEmployeeMonth(out, month, year, staff, salData, past);
  if (overlay) RestoreCurrentPaymentKinds();
}

void BuildPayslip(PayrollRecord& out, int month, int year) {
  EngineLock lock;
  const std::uint32_t id = out.employeeId;
  RecordBuffer staff{};
  if (!TableReadRecord(kTableStaff, id, staff)) {
    out = PayrollRecord{};
    out.employeeId = id;
    return;
  }
  RecordBuffer salData{};
  TableReadOrNewRecord(kTablePayrollData, id, salData);
  RunMonthCalculation(out, month, year, staff, salData, false);

  // The joint calculation of an employee's two records.  The second
  // record's payslip is made against the main one's stored payslip, which is
  // written back when that changed it; the main record's is made against the
  // second one's stored payslip in the same way (that one is not written), so
  // that both come out the same whichever is built first.
  const std::uint32_t mainId = GetMainRecordId(staff);
  const std::uint32_t secondId = GetSecondRecordId(staff);
  const std::uint32_t otherId = mainId != 0 ? mainId : secondId;
  RecordBuffer otherStored{};
  if (otherId == 0 || !TableReadRecord(kTablePayslips, otherId, otherStored)) return;
  PayrollRecord other;
  UnpackPayroll(other, otherStored);
  other.employeeId = otherId;
  RecordBuffer otherStaff{}, otherSalData{};
  TableReadOrNewRecord(kTableStaff, otherId, otherStaff);
  // A main record pairs only with a second record that names it back.
  if (secondId != 0 && GetMainRecordId(otherStaff) != id) return;
  TableReadOrNewRecord(kTablePayrollData, otherId, otherSalData);
  const int bank = GetEmployeeCardBank(id);
  bool mainChanged = false, secondChanged = false;
  if (mainId != 0) {
    CalcJointPayslips(other, out, otherStaff, otherSalData, staff, salData, month, year, bank,
                      false, mainChanged, secondChanged);
    FinishPayslip(other, GetEmployeeCardBank(otherId));
  } else {
    CalcJointPayslips(out, other, staff, salData, otherStaff, otherSalData, month, year, bank,
                      false, mainChanged, secondChanged);
  }
  FinishPayslip(out, bank);
  if (mainId != 0 && mainChanged) StorePayslipIfChanged(other);
}

bool PayslipsKeptInMemory() {
  const TableDataContainer* payslips = FindTable(kTablePayslips);
  return payslips && IsInReadOnlyFolder(payslips->Path());
}

void StoreCalculatedPayslip(RecordSpan record, bool update, ConstRecordSpan stored) {
  if (PayslipsKeptInMemory())
    (void)TableStoreRecord(kTablePayslips, record, false);
  else if (update)
    (void)TableUpdateRecord(kTablePayslips, stored, record);
  else
    (void)TableWriteRecord(kTablePayslips, record);
}

int CalcArchivedMonthPayslip(PayrollRecord& out, int month, int year, ConstRecordSpan staff,
                             ConstRecordSpan salData) {
  EngineLock lock;
  RunMonthCalculation(out, month, year, staff, salData, true);
  std::uint32_t linkedId = GetSecondRecordId(staff);
  if (linkedId == 0) linkedId = GetMainRecordId(staff);
  PayrollRecord linked;
  if (linkedId == 0 || !LoadPayrollOfMonth(linkedId, linked, month, year, true)) return 0;
  linked.employeeId = linkedId;
  RecordBuffer linkedStaff{}, linkedSalData{};
  if (!LoadArchivedEmployeeRecords(linkedId, month, year, linkedStaff, linkedSalData)) return 0;
  const int bank = GetEmployeeCardBank(out.employeeId);
  if (year >= 2023)
    JointPayslipsArchivedNew(out, staff, salData, linked, linkedStaff, linkedSalData, month, year,
                             false, bank);
  else
    JointPayslipsArchivedOld(out, linked, staff, linkedStaff, month, year, bank);
  return 0;
}

namespace {

void RecalcTotalsWith(PayrollRecord& record, int month, int year, ConstRecordSpan staff) {
  record.totalAccruals = 0;
  for (int i = 0; i < record.accrualCount; ++i) record.totalAccruals += record.accrualAmounts[i];
  record.totalDeductions = 0;
  for (int i = 0; i < record.deductionCount; ++i)
    record.totalDeductions += record.deductionAmounts[i];
  record.taxBase = SumAccrualGroupNet(kTaxableGroup, record, month, year);
  record.insurableIncome = CalcInsurableIncome(
      record, GetMinInsurableIncome(staff, month, year), GetMaxInsurableIncome(month, year),
      CountWorkedDays(record, month, year, staff), WorkingDaysInMonth(month, year), month, year);
}

}  // namespace

void RecalcPayslipTotals(PayrollRecord& record, int month, int year) {
  EngineLock lock;
  RecordBuffer staff{};
  const bool hasStaff = TableReadRecord(kTableStaff, record.employeeId, staff);
  RecalcTotalsWith(record, month, year, hasStaff ? ConstRecordSpan(staff) : ConstRecordSpan());
}

double PayslipHolidayBase(const PayrollRecord& record, int month, int year) {
  PayrollRecord before = record;
  for (int i = before.accrualCount - 1; i >= 0; --i) {
    const std::uint16_t code = before.accrualCodes[std::size_t(i)];
    const std::optional<PaymentKind> kind = GetPaymentKind(code);
    if (!kind || kind->kind == kKindAbsence || IsGeneratedPaymentKind(code) ||
        code == kLifeInsuranceSubsidy)
      RemoveAccrualItem(i, before);
  }
  return SumAccrualGroup(kHolidayBaseGroup, before, month, year);
}

void RecalcArchivedPayslipTotals(PayrollRecord& record, const PayrollRecord& original, int month,
                                 int year, ConstRecordSpan staff) {
  EngineLock lock;
  RecalcTotalsWith(record, month, year, staff);
  record.holidayBase = RoundMoney(original.holidayBase + PayslipHolidayBase(record, month, year) -
                                  PayslipHolidayBase(original, month, year));
}
