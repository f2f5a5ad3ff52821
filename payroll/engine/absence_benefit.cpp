/*
 * Works out the daily rate and amount of one absence on a payslip: paid leave, sickness benefits,
 * child care, or a daily sum entered by hand. CalcAbsenceBenefit chooses by method; the benefits
 * rest on averages that CalcSixMonthBase gathers from the six months before the absence, while
 * paid leave goes on through GetLeaveHolidayBase and, for leave from 2013 on,
 * IndexHolidayBaseToSalary. The last two may recalculate a past month through a hook that
 * SetPastMonthCalculation installs beforehand. Sums of leva months are turned into euro for a
 * payslip in the euro period. These calculations call each other while holding the EngineLock, so
 * it has to allow nesting. MigrateHolidayBases stands apart and builds the holiday base file once
 * from the base sums table.
 */
#include "payroll/engine/absence_benefit.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "payroll/engine/base_sums.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/holiday_bases.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/statutory.h"
#include "platform/numtext.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/files.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace {

constexpr std::int16_t kStaffHireDate = 364;
constexpr std::int16_t kStaffSalary = 350;
constexpr std::uint16_t kSalaryCode = 10000;

// Guards the hook below and nothing else; the calculation itself runs outside it.
std::mutex g_calculationMutex;
PastMonthCalculation g_calculation;

int Compare(const CalendarDate& a, const CalendarDate& b) {
  return CompareDates(a.day, a.month, a.year, b.day, b.month, b.year);
}

int CompareMonths(int m1, int y1, int m2, int y2) {
  return CompareDates(1, m1, y1, 1, m2, y2);
}

// An amount of the month in the currency of the payslip month: leva of a
// month before the euro turn to euro for a payslip from then on.
double InPayslipCurrency(double amount, int month, int year, int payslipMonth, int payslipYear) {
  // A euro month seen from a leva payslip passes unchanged, as do two months on the same side of
  // the changeover.
  return !IsEuroPeriod(month, year) && IsEuroPeriod(payslipMonth, payslipYear) ? LevToEuro(amount)
                                                                               : amount;
}

// The payslip calculation of a past month through the installed hook; false
// without one.
bool CalculateMonth(PayrollRecord& out, int month, int year, ConstRecordSpan staff,
                    ConstRecordSpan salData) {
  // The hook is copied under the lock and called after it is released, so a long calculation does
  // not hold up SetPastMonthCalculation.
  PastMonthCalculation calculation;
  {
    std::lock_guard lock(g_calculationMutex);
    calculation = g_calculation;
  }
  // The record is reset before the hook is tested. IndexHolidayBaseToSalary ignores the result and
  // depends on this: without a hook the holiday base stays 0 and its indexing stops.
  out = {};
  out.employeeId = GetRecordId(staff);
  if (!calculation) return false;
  calculation(out, month, year, staff, salData, true);
  return true;
}

// The hire date of the employee's Staff record as of the month.
bool HireDateOfMonth(std::uint32_t employeeId, int month, int year, CalendarDate& out) {
  const std::string text = ReadStaffTextOfMonth(employeeId, month, year, kStaffHireDate);
  // Text that is missing, unreadable or no real date counts as no hire date.
  return !text.empty() && ParseDate(ValueType::DATE, text, out.day, out.month, out.year) &&
         IsValidDate(out.day, out.month, out.year);
}

// Hired on the first of the month counts as hired in it: for May, 1 May gives true and 30 April
// false. An unknown hire date gives false, so the employee is treated as hired earlier.
bool HiredInMonthOrLater(std::uint32_t employeeId, int month, int year) {
  CalendarDate hire;
  return HireDateOfMonth(employeeId, month, year, hire) && Compare(hire, {1, month, year}) >= 0;
}

// The quantity of the payslip's salary item (0 without one).
float SalaryItemDays(const PayrollRecord& payslip) {
  // The stored count is limited to the array size, so a larger one cannot read past the items. The
  // first salary item decides.
  for (int i = 0; i < std::min<int>(payslip.accrualCount, kMaxPayslipItems); ++i) {
    if (payslip.accrualCodes[std::size_t(i)] == kSalaryCode)
      return payslip.accrualQuantities[std::size_t(i)];
  }
  return 0;
}

// A daily rate of an amount over the working days, unrounded; 0 in a month
// without working days.
double PerWorkingDay(double amount, int workingDays) {
  return workingDays > 0 ? amount / workingDays : 0;
}

// The amount of days at the rate: the whole monthly amount for a whole
// month, nothing in a month without working days.
double AmountOfDays(int days, int workingDays, double monthly, double rate) {
  if (workingDays <= 0) return 0;
  // Paying a whole month from the monthly sum avoids the drift of a rounded rate: 1000 over 21
  // days gives 47.62, and 21 x 47.62 would be 1000.02.
  return days == workingDays ? RoundMoney(monthly) : RoundMoney(days * rate);
}

}  // namespace

bool HasSixMonthsInsuredService(int years, int months) {
  // The months matter just when the years are 0: 1 year and 0 months qualifies, 0 years and 5
  // months does not.
  return years > 0 || (years == 0 && months >= 6);
}

void SetPastMonthCalculation(PastMonthCalculation calculation) {
  // A calculation already running keeps the copy it took; the new hook serves the calls after this
  // one.
  std::lock_guard lock(g_calculationMutex);
  g_calculation = std::move(calculation);
}

// Joins the period to the entry just before it in the list when both are of one kind and no day
// lies between them. Leave up to 31 May followed by leave from 1 June starts where the first one
// did. The list has to be in date order for this. A period that is first or not listed keeps its
// own start, and the result is then false.
bool FindLeaveStart(const AbsenceItem& period, int& day, int& month, int& year,
                    std::span<const AbsenceItem> periods) {
  CalendarDate start = period.First();
  bool joined = false;
  const auto it = std::find(periods.begin(), periods.end(), period);
  if (it != periods.end() && it != periods.begin()) {
    const AbsenceItem& before = *(it - 1);
    CalendarDate dayBefore = start;
    PrevDay(dayBefore.day, dayBefore.month, dayBefore.year);
    if (before.Kind() == period.Kind() && before.Last() == dayBefore) {
      start = before.First();
      joined = true;
    }
  }
  day = start.day;
  month = start.month;
  year = start.year;
  return joined;
}

// Walks back over the six months before the given one, which is itself left out: for March 2025
// they run from February 2025 to September 2024. Each month adds to a gross and a net side, with
// separate sums for the parts taken from benefits, minimum wage and self-insured income.
void CalcSixMonthBase(std::uint32_t employeeId, int month, int year, AbsenceBenefit& record,
                      int payslipMonth, int payslipYear) {
  const EngineLock engine;
  // Just the sums and averages are reset; the code, days, start and percent that
  // CalcAbsenceBenefit has already filled stay.
  record.monthsWorkingDays = 0;
  record.grossSum = record.dailyGrossAverage = record.netSum = record.dailyNetAverage = 0;
  record.benefitSum = record.minimumWageSum = record.selfInsuredSum = record.holidayBase = 0;
  record.grossDays = record.netDays = record.benefitDays = record.minimumWageDays =
      record.selfInsuredDays = 0;

  int m = month, y = year;
  for (int i = 0; i < 6; ++i) {
    PrevMonth(m, y);
    // Captures the loop's month by reference, so each amount is converted by the month it comes
    // from.
    const auto money = [&](double amount) {
      return InPayslipCurrency(amount, m, y, payslipMonth, payslipYear);
    };
    const int w = WorkingDaysInMonth(m, y);
    record.monthsWorkingDays += w;
    MonthBaseSums sums;
    // A month without base sums counts as a full month at the minimum wage, on the gross side
    // alone. The net average is thus taken over fewer days than the gross one.
    if (!GetBaseSums(employeeId, m, y, sums)) {
      double stored = 0;
      // The holiday base comes from the nearest month, the first step of the loop; here it is
      // looked up separately because that month has no base sums.
      if (i == 0 && GetHolidayBase(employeeId, m, y, stored)) record.holidayBase = money(stored);
      const double minimumWage = money(GetMinimumWage(m, y));
      record.grossDays += w;
      record.grossSum += minimumWage;
      record.minimumWageDays += w;
      record.minimumWageSum += minimumWage;
      continue;
    }
    if (i == 0) record.holidayBase = money(sums.holidayBase);
    // A month with self-insured income counts whole, with all its working days on both sides, and
    // its other sums are passed over.
    if (std::abs(sums.selfInsuredIncome) >= kMinMoney) {
      const double income = money(sums.selfInsuredIncome);
      record.grossSum += income;
      record.netSum += income;
      record.selfInsuredSum += income;
      record.grossDays += w;
      record.netDays += w;
      record.selfInsuredDays += w;
      continue;
    }
    record.grossDays += sums.workedDays;
    record.netDays += sums.workedDays;
    // The gross of the worked days is not taken below the reduced minimum insurable income; the
    // net has no such floor.
    record.grossSum += std::max(money(sums.grossRemuneration), money(sums.reducedMinInsurable));
    record.netSum += money(sums.netRemuneration);
    // Days of incapacity enter the gross with the benefit paid for them. The net side leaves out
    // both the days and the money, so its average rests on worked days.
    if (sums.incapacityDays > 0) {
      record.grossDays += sums.incapacityDays;
      record.benefitDays += sums.incapacityDays;
      record.grossSum += money(sums.benefit);
      record.benefitSum += money(sums.benefit);
    }
    if (sums.minimumWageDays > 0) {
      // The month's minimum wage in proportion to the days: at 1000 and 20 working days, 5 days
      // give 250.
      const double x = w > 0 ? money(GetMinimumWage(m, y)) * sums.minimumWageDays / w : 0;
      record.grossDays += sums.minimumWageDays;
      record.minimumWageDays += sums.minimumWageDays;
      record.grossSum += x;
      record.minimumWageSum += x;
    }
  }

  // Sum and days are kept or cleared together, so no average divides by zero and no sum is left
  // without days.
  if (record.grossSum > 0 && record.grossDays > 0) {
    record.dailyGrossAverage = record.grossSum / record.grossDays;
  } else {
    record.grossSum = record.dailyGrossAverage = 0;
    record.grossDays = 0;
  }
  if (record.netSum > 0 && record.netDays > 0) {
    record.dailyNetAverage = record.netSum / record.netDays;
    const int w = WorkingDaysInMonth(month, year);
    if (w > 0) {
      // The daily net may not pass the maximum insurable income per working day of the month the
      // absence starts in: 4200 over 21 days caps it at 200. The cap is converted like the sums,
      // so both are in the payslip's currency.
      const double cap = InPayslipCurrency(GetMaxInsurableIncome(month, year), month, year,
                                           payslipMonth, payslipYear) /
                         w;
      record.dailyNetAverage = std::min(record.dailyNetAverage, cap);
    }
  } else {
    record.netSum = record.dailyNetAverage = 0;
    record.netDays = 0;
  }
}

void CalcAbsenceBenefit(std::uint32_t employeeId, int method, int days, int workingDays,
                        const AbsenceItem& period, int insuredYears, int insuredMonths, int month,
                        int year, double payslipHolidayBase, double enteredDailyAmount,
                        AbsenceBenefit& out, std::span<const AbsenceItem> periods) {
  const EngineLock engine;
  out = {};
  // The code, days and start are filled before the method is chosen, so an absence that pays
  // nothing still carries them with a rate and amount of 0.
  out.code = std::uint16_t(period.Kind());
  out.days = std::uint16_t(std::max(days, 0));
  const CalendarDate start = period.First();
  out.startDay = std::uint8_t(start.day);
  out.startMonth = std::uint8_t(start.month);
  out.startYear = std::uint16_t(start.year);
  const bool insured = HasSixMonthsInsuredService(insuredYears, insuredMonths);

  switch (method) {
    case kAbsencePerDay:
      out.dailyRate = enteredDailyAmount;
      // The entered rate is kept as given and the product alone is rounded.
      out.amount = RoundMoney(days * enteredDailyAmount);
      return;
    case kAbsencePaidLeave: {
      int d = 0, m = 0, y = 0;
      // The base is sought from where the joined leave began, so leave running over a month end
      // keeps one base; month and year still give the payslip's currency.
      FindLeaveStart(period, d, m, y, periods);
      CalcSixMonthBase(employeeId, m, y, out, month, year);
      // CalcSixMonthBase has just put the base of the month before the leave into out.holidayBase;
      // it goes in as the six-month base and is replaced by the final one.
      out.holidayBase = GetLeaveHolidayBase(employeeId, d, m, y, out.holidayBase, month, year,
                                            payslipHolidayBase);
      out.dailyRate = PerWorkingDay(out.holidayBase, workingDays);
      out.amount = AmountOfDays(days, workingDays, out.holidayBase, out.dailyRate);
      return;
    }
    case kAbsenceBenefit80:
    case kAbsenceBenefit90:
    case kAbsenceBenefit90Insured: {
      // Without six months of insurance this benefit pays nothing on payslips from December 2015
      // on; on earlier ones it is still worked out.
      if (method == kAbsenceBenefit80 && !insured && CompareMonths(month, year, 12, 2015) >= 0)
        return;
      if (method == kAbsenceBenefit90Insured && !insured) return;
      out.percent = method == kAbsenceBenefit80 ? 80 : 90;
      CalcSixMonthBase(employeeId, start.month, start.year, out, month, year);
      double rate = out.percent / 100 * out.dailyGrossAverage;
      // The net average limits the rate: a gross average of 100 at 80 percent gives 80, but a net
      // average of 75 brings it down to 75. A net average of 0 means there was none and sets no
      // limit.
      if (out.dailyNetAverage > 0 && out.dailyNetAverage < rate) rate = out.dailyNetAverage;
      out.dailyRate = RoundMoney(rate);
      out.amount = RoundMoney(days * out.dailyRate);
      if (method == kAbsenceBenefit90Insured && workingDays > 0) {
        const double minimumWage = GetMinimumWage(month, year);
        // The amount may not fall below the minimum wage for the same days. At 1000 and 20 working
        // days, 5 days need 250, so 200 is replaced by 5 days at 50.
        if (out.amount < days * minimumWage / workingDays) {
          out.dailyRate = RoundMoney(minimumWage / workingDays);
          out.amount = AmountOfDays(days, workingDays, minimumWage, out.dailyRate);
        }
      }
      return;
    }
    case kAbsenceChildUnder2: {
      if (!insured) return;
      const double monthly = GetChildUnder2Amount(month, year);
      out.dailyRate = workingDays > 0 ? RoundMoney(monthly / workingDays) : 0;
      out.amount = AmountOfDays(days, workingDays, monthly, out.dailyRate);
      return;
    }
    // An unknown method leaves the rate and amount at 0.
    default:
      return;
  }
}

// Chooses the base of a leave starting on the given day. An employee hired in that month or later
// has no earlier month to rest on, so the month itself serves: the payslip's own base when the
// leave starts in its month or after, otherwise the archived month recalculated. For others the
// six-month base is indexed for leave from 2013 on, and an option decides for older leave.
double GetLeaveHolidayBase(std::uint32_t employeeId, int day, int month, int year,
                           double sixMonthBase, int payslipMonth, int payslipYear,
                           double payslipHolidayBase) {
  const EngineLock engine;
  if (HiredInMonthOrLater(employeeId, month, year)) {
    if (CompareMonths(month, year, payslipMonth, payslipYear) >= 0) return payslipHolidayBase;
    RecordBuffer staff{}, salData{};
    // Without archived records or a hook the payslip's own base is the fallback.
    if (!LoadArchivedEmployeeRecords(employeeId, month, year, staff, salData))
      return payslipHolidayBase;
    PayrollRecord payslip;
    if (!CalculateMonth(payslip, month, year, staff, salData)) return payslipHolidayBase;
    return InPayslipCurrency(payslip.holidayBase, month, year, payslipMonth, payslipYear);
  }
  if (CompareDates(day, month, year, 1, 1, 2013) >= 0)
    return IndexHolidayBaseToSalary(employeeId, day, month, year, sixMonthBase, payslipMonth,
                                    payslipYear, payslipHolidayBase);
  return GetAbsenceBaseOption() ? payslipHolidayBase : sixMonthBase;
}

// Raises the base by the effect of a salary increase since the last full enough month before the
// leave. That month is calculated twice, with its own data and with the newer salary or records,
// and the base follows the ratio of the two holiday bases. Wherever a part is missing, or the
// salary has not grown, the base comes back unchanged.
double IndexHolidayBaseToSalary(std::uint32_t employeeId, int day, int month, int year, double base,
                                int payslipMonth, int payslipYear, double payslipHolidayBase) {
  const EngineLock engine;
  const double salary = GetSalaryOfMonth(employeeId, payslipMonth, payslipYear);
  if (salary < kMinMoney) return base;

  // The last month before the leave whose salary item has 10 days or more.
  int m = month, y = year;
  bool found = false;
  // Steps back until a month has 10 salary days or more, so a month mostly spent on leave or sick
  // does not set the old salary. After 72 months it gives up.
  for (int i = 0; i < 72 && !found; ++i) {
    if (HiredInMonthOrLater(employeeId, m, y)) {
      double stored = 0;
      (void)GetHolidayBase(employeeId, m, y, stored);  // none: 0
      // Back at the hire month there is nothing earlier to compare with, so the greatest of the
      // three bases is taken.
      return std::max(std::max(base, stored), payslipHolidayBase);
    }
    PrevMonth(m, y);
    PayrollRecord payslip;
    // The corrected payslip goes before the archived one; a month with neither ends the search.
    if (!ReadCorrectedPayroll(employeeId, m, y, payslip) &&
        !ReadArchivedPayroll(employeeId, m, y, payslip))
      return base;
    found = SalaryItemDays(payslip) >= 10;
  }
  if (!found) return base;

  const auto money = [&](double amount) {
    return InPayslipCurrency(amount, m, y, payslipMonth, payslipYear);
  };
  const double before = money(GetSalaryOfMonth(employeeId, m, y));
  // Both salaries are in the payslip's currency here, so the euro changeover does not look like a
  // cut or a raise.
  if (before < kMinMoney || salary <= before) return base;

  RecordBuffer staff{}, salData{};
  if (!LoadArchivedEmployeeRecords(employeeId, m, y, staff, salData)) return base;
  // The month found is calculated with the payment kinds of its time. No swap is made for the
  // payslip's own month or for one not before the engine's month.
  const bool swap = CompareMonths(m, y, GetEngineMonth(), GetEngineYear()) < 0 &&
                    (m != payslipMonth || y != payslipYear);
  // From here to the restoring block below there is no early return; one added between them would
  // leave the archived kinds in use for the rest of the payslip.
  if (swap) UseArchivedPaymentKinds(m, y);

  PayrollRecord payslip;
  // The first pass needs the month's own records and must come before the steps below, which
  // overwrite both buffers.
  CalculateMonth(payslip, m, y, staff, salData);
  const double h1 = money(payslip.holidayBase);
  if (h1 >= kMinMoney) {
    bool withRaise = true;
    // For leave before 2019 just the salary field is replaced. From 2019 the whole staff and
    // payroll records of the payslip month are used, so other changed pay data count as well.
    if (CompareDates(day, month, year, 1, 1, 2019) < 0) {
      SetFieldText(staff, kStaffSalary, FormatFixed(salary, 2), staff.size());
    } else if (CompareMonths(payslipMonth, payslipYear, GetEngineMonth(), GetEngineYear()) == 0) {
      // The payslip month is the engine's current one here, so its records are in the live tables
      // and not in an archive.
      withRaise = TableReadRecord(kTableStaff, employeeId, staff);
      if (withRaise && !TableReadRecord(kTablePayrollData, employeeId, salData)) {
        // An employee without payroll data gets an empty record with a proper header and id, so
        // the second pass can still run.
        salData.fill(0);
        TableNewRecordHeader(kTablePayrollData, salData);
        SetRecordId(employeeId, salData);
      }
    } else {
      withRaise =
          LoadArchivedEmployeeRecords(employeeId, payslipMonth, payslipYear, staff, salData);
    }
    if (withRaise) {
      CalculateMonth(payslip, m, y, staff, salData);
      const double h2 = payslip.holidayBase;
      if (h2 >= kMinMoney) {
        // With bases of 1000 and 1100, a base of 900 becomes 900 x 1100 / 1000 = 990. A lower
        // second result gives way to the payslip's own base, and equal ones change nothing.
        if (h1 < h2)
          base = base * h2 / h1;
        else if (h1 > h2)
          base = payslipHolidayBase;
      }
    }
  }

  if (swap) {
    // The kinds go back to those of the payslip month: the live catalogue if it is the current
    // month, otherwise that month's archive.
    if (CompareMonths(payslipMonth, payslipYear, GetEngineMonth(), GetEngineYear()) == 0)
      RestoreCurrentPaymentKinds();
    else
      UseArchivedPaymentKinds(payslipMonth, payslipYear);
  }
  return base;
}

void MigrateHolidayBases() {
  const std::filesystem::path path = GetStaffHolidayBasesPath();
  // An existing file means the work is done; it is not compared with the table or refreshed.
  if (FileExists(path)) return;
  std::vector<StaffHolidayBase> entries;
  const int count = TableRecordCount(kTableBaseSums);
  for (int n = 0; n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableBaseSums, n);
    RecordBuffer record{};
    if (id == 0 || !TableReadRecord(kTableBaseSums, id, record)) continue;
    for (int year = 2010; year <= 2014; ++year) {
      // Made at the first month with sums, so a year without any gets no entry. The pointer stays
      // good although the vector grows, because the next entry is added after this year's loop has
      // ended.
      StaffHolidayBase* entry = nullptr;
      for (int month = 1; month <= 12; ++month) {
        MonthBaseSums sums;
        // A month without sums is skipped and its base in the entry is left untouched.
        if (GetMonthBaseSums(month, year, sums, record) == 0) continue;
        if (!entry) entry = &entries.emplace_back(StaffHolidayBase{id, std::uint16_t(year)});
        entry->bases[std::size_t(month - 1)] = MoneyToCents(sums.holidayBase);
      }
    }
  }
  // The file is searched by RecordId, which need not be the table's order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const StaffHolidayBase& a, const StaffHolidayBase& b) {
                     // The years of one employee follow each other in rising order.
                     return a.recordId != b.recordId ? a.recordId < b.recordId : a.year < b.year;
                   });
  // Entries have a fixed size and lie back to back, so entry i starts at i times that size.
  std::vector<std::uint8_t> bytes(entries.size() * kStaffHolidayBaseSize, 0);
  for (std::size_t i = 0; i < entries.size(); ++i)
    StoreStaffHolidayBase(entries[i], bytes.data() + i * kStaffHolidayBaseSize);
  // While the file is missing, the next start builds it again.
  (void)WriteFileAtomic(path, bytes);
}
