/*
 * Builds an employee's monthly declaration record, a flat byte image, from the staff, payroll data
 * and payslip records, and writes such records for the staff not marked deleted.
 * ComputeDeclarationRecord drives the work: codes first, then rates, payslip figures, rules by
 * year, the income cap and a last move of days. The order matters because later steps read bytes
 * written by earlier ones, above all the insured kind. Insured periods and insured working days
 * come from two separate day calendars. A stored record edited by hand is taken as it is instead
 * of being rebuilt.
 */
#include "payroll/declarations/declaration_build.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "payroll/engine/base_sums.h"
#include "payroll/engine/contributions.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_absences.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip.h"
#include "payroll/engine/sick_leave_entries.h"
#include "payroll/engine/statutory.h"
#include "payroll/engine/working_days.h"
#include "platform/numtext.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/staff_calendars.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/economic_activity_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace {

// Sizes of the fixed buffers handed to the absence and sick leave readers, and so the most entries
// considered per employee and month.
constexpr int kMaxAbsences = 96;
constexpr std::size_t kMaxSickLeaveEntries = 16;
constexpr int kKindAbsence = 2;

std::uint8_t U8(const Declaration1Record& r, std::size_t offset) {
  return r.bytes[offset];
}
void SetU8(Declaration1Record& r, std::size_t offset, int value) {
  r.bytes[offset] = std::uint8_t(value);
}
// The sum is cut to one byte, so it wraps at 256; the counters kept this way hold the days of one
// month.
void AddU8(Declaration1Record& r, std::size_t offset, int value) {
  r.bytes[offset] = std::uint8_t(r.bytes[offset] + value);
}
// Amounts are stored as floats, so repeated additions pick up small errors; the payslip fill
// rounds its income sums afterwards for that reason.
void Add(Declaration1Record& r, std::size_t offset, double value) {
  SetDeclarationAmount(r, offset, DeclarationAmount(r, offset) + value);
}
// Five characters: position 0 is a kind digit, 1 and 2 the insured working days, 3 and 4 digits
// taken from the staff record. The reference writes straight into the record.
char& DaysCode(Declaration1Record& r, int i) {
  return reinterpret_cast<char&>(r.bytes[decl::kDaysCode + std::size_t(i)]);
}

// Reads from the given staff record, or from the staff table by id when the record is empty. Text
// that does not parse or is no real date gives nullopt, which callers treat as no hire or leave
// date.
std::optional<CalendarDate> StaffDate(ConstRecordSpan staff, std::uint32_t staffId, FieldTag tag) {
  std::string text;
  if (!staff.empty()) {
    text = GetFieldText(staff, tag);
  } else {
    std::array<char, 32> buffer{};
    const std::size_t n = TableGetFieldString(kTableStaff, staffId, tag, buffer);
    text.assign(buffer.data(), n);
  }
  CalendarDate date;
  if (!ParseDate(ValueType::DATE, text, date.day, date.month, date.year) ||
      !IsValidDate(date.day, date.month, date.year))
    return std::nullopt;
  return date;
}

int Compare(const CalendarDate& a, const CalendarDate& b) {
  return CompareDates(a.day, a.month, a.year, b.day, b.month, b.year);
}

// A kind that the declaration counts: in the catalogue and not made by the
// engine.
std::optional<PaymentKind> CountedKind(std::uint32_t code) {
  if (PaymentKindIndex(code) < 0 || IsGeneratedPaymentKind(code)) return std::nullopt;
  return GetPaymentKind(code);
}

// Categories 1 to 6 are valid; 0 or anything above 6 counts as none, and absences of such kinds
// take their days out of both calendars.
bool HasDayCategory(const PaymentKind& kind) {
  return kind.dayCategory != 0 && kind.dayCategory <= 6;
}

// The employee's own calendar of the month clears the days it does not work.
void ApplyOwnCalendar(std::uint32_t staffId, int month, int year, int days, std::uint8_t* flags) {
  if (ReadStaffIntOfMonth(staffId, month, year, kStaffFieldOwnCalendar, 1) == 0) return;
  MonthCalendar own;
  if (!GetStaffMonthCalendar(staffId, month, year, own, true)) return;
  // The flags are indexed by day number, the calendar from 0. Days are cleared and never set, and
  // the neighbouring-day slots 0 and days + 1 are left alone.
  for (int d = 1; d <= days; ++d)
    if (own.days[std::size_t(d - 1)] == 0) flags[d] = 0;
}

// The absences of the month without a day category clear their days, clipped
// to indexes first..last.
void ClearAbsencesWithoutCategory(std::uint32_t staffId, int month, int year, int first, int last,
                                  std::uint8_t* flags) {
  std::array<AbsenceItem, kMaxAbsences> absences{};
  const int count = GetMonthAbsences(staffId, month, year, absences);
  const CalendarDate monthStart{1, month, year};
  const CalendarDate monthEnd{DaysInMonth(month, year), month, year};
  for (int i = 0; i < count; ++i) {
    const AbsenceItem& a = absences[std::size_t(i)];
    const auto kind = CountedKind(std::uint32_t(a.Kind()));
    if (!kind || HasDayCategory(*kind)) continue;
    // An absence reaching over the month's edge is stretched to the caller's edge. With first = 0,
    // one from the 28th of the previous month to the 3rd clears indexes 0 to 3, while one starting
    // on the 1st leaves index 0 set.
    const int from = Compare(a.First(), monthStart) < 0 ? first : a.First().day;
    const int to = Compare(a.Last(), monthEnd) > 0 ? last : a.Last().day;
    for (int d = std::max(from, first); d <= std::min(to, last); ++d) flags[d] = 0;
  }
}

void FillDeclarationRates(Declaration1Record& r, ConstRecordSpan salData) {
  // The rates are the values entered for their payment kinds.
  const auto rate = [&](std::uint32_t code) {
    return TextToNumber(GetFieldText(salData, SalDataKindField(code)));
  };
  const auto present = [&](std::uint32_t code) {
    return !GetFieldText(salData, SalDataKindField(code)).empty();
  };
  // Insured kind 27 gets the 14507 and 14007 rates alone and no accident fund rate, so the kind
  // must already be in the record.
  const bool kind27 = U8(r, decl::kInsuredKind) == 27;
  // A rate with no text leaves the field untouched, at the zero the record was filled with.
  const auto copy = [&](std::size_t offset, std::uint32_t code) {
    if (present(code)) SetDeclarationAmount(r, offset, rate(code));
  };
  copy(decl::kExtraRate, 14602);
  copy(decl::kBenefitHealthRate, 14603);
  copy(decl::kSocialPensionRateEmployer, 14512);
  copy(decl::kSocialPensionRateEmployee, 14012);
  // A sum of up to three rates: entered values 8, 2 and 1 give 11, or 8 for kind 27. Missing ones
  // are read as numbers too, unlike the fields written by copy.
  SetDeclarationAmount(r, decl::kStateInsuranceRateEmployer,
                       rate(14507) + (kind27 ? 0 : rate(14508) + rate(14509)));
  SetDeclarationAmount(r, decl::kStateInsuranceRateEmployee,
                       rate(14007) + (kind27 ? 0 : rate(14008) + rate(14009)));
  copy(decl::kHealthRateEmployer, 14510);
  copy(decl::kHealthRateEmployee, 14010);
  if (!kind27) copy(decl::kAccidentFundRate, 14601);
  copy(decl::kTeachersFundRate, 14606);
  copy(decl::kUniversalFundRateEmployer, 14511);
  copy(decl::kUniversalFundRateEmployee, 14011);
  // A 14604 rate that is missing or entered as 0 gives way to 14054.
  if (present(14604) && rate(14604) != 0)
    SetDeclarationAmount(r, decl::kUnpaidLeaveHealthRate, rate(14604));
  else
    copy(decl::kUnpaidLeaveHealthRate, 14054);
  copy(decl::kGuaranteeFundRate, 14607);
}

// The benefit base of the month's incapacities that began before 2007: each
// one's days in the month at the daily benefit of the six months before it.
double BenefitBaseBefore2007(std::uint32_t staffId, int month, int year, ConstRecordSpan staff) {
  std::array<AbsenceBenefit, kMaxSickLeaveEntries> entries{};
  const int count = CollectSickLeaveEntries(staffId, month, year, staff, entries);
  double base = 0;
  for (int i = 0; i < count; ++i) {
    const AbsenceBenefit& entry = entries[std::size_t(i)];
    // The checks keep the division from meeting zero days. A benefit sum of 1200 over 120 days is
    // 10 a day, so 7 days in this month add 70.
    if (entry.startYear < 2007 && entry.benefitSum > 0 && entry.benefitDays > 0 && entry.days > 0)
      base += entry.days * (entry.benefitSum / entry.benefitDays);
  }
  return base;
}

void FillDeclarationFromPayslip(Declaration1Record& r, std::uint32_t staffId, int month, int year,
                                ConstRecordSpan staff, ConstRecordSpan payslipRecord,
                                bool current) {
  PayrollRecord payslip;
  UnpackPayroll(payslip, payslipRecord);
  SetU8(r, decl::kWorkingTimeCode, 0);
  // Zeroed first because the loops below add to several of these fields.
  for (std::size_t offset : {decl::kHealthIncome, decl::kChildCareIncome, decl::kBenefitBase,
                             decl::kSocialExpenses, decl::kInsurableIncome, decl::kPensionBase,
                             decl::kUnpaidLeaveHealthIncome, decl::kGrossPay})
    SetDeclarationAmount(r, offset, 0);
  // Everything from the taxable income to the end of the record is wiped, so nothing written there
  // by an earlier step would survive this call.
  std::fill(r.bytes.begin() + decl::kTaxableIncome, r.bytes.end(), std::uint8_t{0});

  SetDeclarationAmount(r, decl::kInsurableIncome, payslip.insurableIncome);
  SetDeclarationAmount(r, decl::kBenefitBase, BenefitBaseBefore2007(staffId, month, year, staff));

  MonthBaseSums sums;
  // The current month is calculated afresh; another month uses its stored sums and is calculated
  // only when they cannot be read.
  if (current || !GetBaseSums(staffId, month, year, sums))
    BuildMonthBaseSums(month, year, &payslip, staff, sums, false);
  SetDeclarationAmount(r, decl::kGrossPay, sums.grossRemuneration);
  SetDeclarationAmount(r, decl::kNetPay, sums.netRemuneration);
  SetDeclarationAmount(r, decl::kTaxableIncome, SumAccrualGroup(2, payslip, month, year));

  const bool from2007 = year >= 2007;
  const int workingDays = WorkingDaysInMonth(month, year);
  double minIncome = GetMinSelfInsuredIncome(month, year);
  if (!staff.empty()) minIncome = ScaleByWorkingHours(minIncome, staff);
  const std::uint32_t unpaidLeaveGroups = GetSumGroupMask(8) | GetSumGroupMask(9);
  double childCareDayCount = 0;

  for (int i = 0; i < payslip.accrualCount && i < kMaxPayslipItems; ++i) {
    const std::uint32_t code = payslip.accrualCodes[std::size_t(i)];
    const auto kind = CountedKind(code);
    if (!kind) continue;
    const double amount = payslip.accrualAmounts[std::size_t(i)];
    const double quantity = payslip.accrualQuantities[std::size_t(i)];
    // Tested before the absence check, so accruals of other kinds count towards the social
    // expenses too.
    if (kind->sumGroups & GetSumGroupMask(5)) Add(r, decl::kSocialExpenses, amount);
    if (kind->kind != kKindAbsence) continue;
    // Before 2007 both incomes are the paid amounts, chosen by the kind's method. From 2007 they
    // are worked out from day counts at the end of this function.
    if (!from2007) {
      if (kind->method >= 2 && kind->method <= 4) Add(r, decl::kHealthIncome, amount);
      if (kind->method == 5) Add(r, decl::kChildCareIncome, amount);
    }
    if (code == 12055 || code == 12057) childCareDayCount += quantity;
    // Sick days the employer actually paid have their own counter and skip the categories; the
    // same kinds without an amount go on and become category 4 below.
    if (from2007 && IsEmployerPaidSickKind(code) && amount >= 0.01) {
      AddU8(r, decl::kEmployerPaidSickDays, int(quantity));
      continue;
    }
    // Each day counts at half the minimum income per working day: 5 days, a minimum of 1100 and 22
    // working days give 5 * 1100 / 44 = 125.
    if (quantity >= 1 && (kind->sumGroups & unpaidLeaveGroups) && workingDays > 0)
      Add(r, decl::kUnpaidLeaveHealthIncome, quantity * minIncome / (2.0 * workingDays));
    // The catalogue's category is only the starting point. The checks below run in order and a
    // later one overrides an earlier one, so the service length has the last word.
    int category = kind->dayCategory;
    if (!from2007 && (kind->method == 2 || kind->method == 4 || kind->method == 5) && amount < 0.01)
      category = 4;
    // Kind 12155 counts as unpaid leave from 2007 to 2018 and as sick days from 2019.
    if (code == 12155 && from2007) category = year < 2019 ? 5 : 2;
    if (from2007 && IsEmployerPaidSickKind(code) && amount < 0.01) category = 4;
    // With less than six months of insured service the days go to those without contributions: 0
    // years and 5 months qualifies for this, 0 years and 6 months does not.
    if (GetEmployerPaidSickCode(code) != 0 && !staff.empty()) {
      int serviceDays = 0, serviceMonths = 0, serviceYears = 0;
      GetInsuredServiceLength(staff, month, year, serviceDays, serviceMonths, serviceYears);
      if (serviceYears < 0 || (serviceYears == 0 && serviceMonths < 6)) category = 4;
    }
    const int days = int(quantity);
    switch (category) {
      case 2:
        AddU8(r, decl::kSickDays, days);
        break;
      case 3:
        AddU8(r, decl::kChildCareDays, days);
        break;
      case 4:
        AddU8(r, decl::kDaysWithoutContributions, days);
        break;
      case 5:
        AddU8(r, decl::kUnpaidLeaveDays, days);
        break;
      case 6:
        AddU8(r, decl::kOccupationalDiseaseDays, days);
        break;
      // Category 1 adds to no counter, and since its days were not cleared from the calendar
      // either, they remain among the days with contributions.
      default:
        break;
    }
  }

  for (int i = 0; i < payslip.deductionCount && i < kMaxPayslipItems; ++i) {
    const std::uint32_t code = payslip.deductionCodes[std::size_t(i)];
    const auto kind = CountedKind(code);
    if (!kind) continue;
    const double amount = payslip.deductionAmounts[std::size_t(i)];
    if (code == 14000 || code == 14403 || code == 14001) Add(r, decl::kMonthlyTax, amount);
    if (kind->taxReduction == 2 || kind->taxReduction == 4) Add(r, decl::kVoluntaryPension, amount);
    if (kind->taxReduction == 3 || kind->taxReduction == 5) Add(r, decl::kVoluntaryHealth, amount);
  }
  // Each of the two voluntary amounts is limited by itself to a tenth of the taxable income: with
  // 2000 taxable, 250 becomes 200. The deduction loop must be finished first.
  const double tenPercent = DeclarationAmount(r, decl::kTaxableIncome) * 0.1;
  for (std::size_t offset : {decl::kVoluntaryPension, decl::kVoluntaryHealth})
    if (DeclarationAmount(r, offset) > tenPercent) SetDeclarationAmount(r, offset, tenPercent);

  // Taken from the unrounded sums, then rounded along with them below.
  SetDeclarationAmount(
      r, decl::kPensionBase,
      DeclarationAmount(r, decl::kInsurableIncome) + DeclarationAmount(r, decl::kSocialExpenses));
  for (std::size_t offset :
       {decl::kHealthIncome, decl::kChildCareIncome, decl::kSocialExpenses, decl::kInsurableIncome,
        decl::kPensionBase, decl::kUnpaidLeaveHealthIncome})
    SetDeclarationAmount(r, offset, RoundMoney(DeclarationAmount(r, offset)));

  const int days = DaysInMonth(month, year);
  // Being hired after the 1st sets the code to 1, but SetInsuredPeriodDays, called next, resets it
  // for insured kinds other than 16. The two steps cannot be swapped.
  if (const auto hired = StaffDate(staff, staffId, kStaffFieldHireDate);
      hired && hired->month == month && hired->year == year && hired->day > 1)
    SetU8(r, decl::kWorkingTimeCode, 1);
  InsuredDays calendar{};
  BuildInsuredDaysCalendar(staffId, month, year, staff, calendar);
  SetInsuredPeriodDays(r, calendar, days);
  if (!from2007) SetU8(r, decl::kEmployerPaidSickDays, 0);

  const int insured = CountInsuredWorkingDays(staffId, staff, month, year);
  // Absences without a category are already missing from the insured count, so only the
  // categorised counters are taken off here: 22 insured and 5 absent leave 17. The result never
  // goes below 0.
  const int absent = U8(r, decl::kSickDays) + U8(r, decl::kChildCareDays) +
                     U8(r, decl::kDaysWithoutContributions) + U8(r, decl::kUnpaidLeaveDays) +
                     U8(r, decl::kOccupationalDiseaseDays) + U8(r, decl::kEmployerPaidSickDays);
  SetU8(r, decl::kDaysWithContributions, std::max(0, insured - absent));
  // Clamped so that the text has exactly two digits, for example 8 as "08".
  const std::string twoDigits = StrPrintf("%02d", std::clamp(insured, 0, 99));
  DaysCode(r, 0) = '0';
  DaysCode(r, 1) = twoDigits[0];
  DaysCode(r, 2) = twoDigits[1];

  // The overtime is part of the worked hours and is also stored by itself.
  const int overtime = TextToInt(GetFieldText(staff, kStaffFieldOvertimeHours));
  WriteU16(&r.bytes[decl::kWorkedHours],
           std::uint16_t(CalcWorkedHours(payslip, month, year, staff) + overtime));
  WriteU16(&r.bytes[decl::kOvertimeHours], std::uint16_t(overtime));

  if (from2007 && workingDays > 0) {
    // Replaces the health and child care incomes with days times the daily minimum. With 1100 and
    // 22 working days, 4 sick days give 200.
    const double perDay = GetMinSelfInsuredIncome(month, year) / workingDays;
    const double health = (U8(r, decl::kSickDays) + U8(r, decl::kOccupationalDiseaseDays)) * perDay;
    SetDeclarationAmount(r, decl::kHealthIncome, health);
    SetDeclarationAmount(r, decl::kChildCareIncome, childCareDayCount * perDay);
    const double insurable = payslip.insurableIncome;
    const double maximum = GetMaxInsurableIncome(month, year);
    double social = DeclarationAmount(r, decl::kSocialExpenses);
    // The maximum is filled in the order insurable income, health income, social expenses. With
    // 3000 as maximum and 2600 insurable, health 200 leaves 200 for social; health 500 leaves none
    // and is itself cut to 400.
    if (insurable + social + health > maximum) {
      social = std::max(0.0, maximum - (insurable + health));
      SetDeclarationAmount(r, decl::kSocialExpenses, social);
      if (insurable + health > maximum)
        SetDeclarationAmount(r, decl::kHealthIncome, std::max(0.0, maximum - insurable));
    }
  }
}

}  // namespace

// Copied byte by byte because an offset in the record need not be aligned for a float.
float DeclarationAmount(const Declaration1Record& record, std::size_t offset) {
  float value = 0;
  std::memcpy(&value, &record.bytes[offset], sizeof value);
  return value;
}

void SetDeclarationAmount(Declaration1Record& record, std::size_t offset, double value) {
  const float f = float(value);
  std::memcpy(&record.bytes[offset], &f, sizeof f);
}

// Index 0 stands for the last day of the previous month, 1 to days for this month and days + 1 for
// the first of the next. The outer two let SetInsuredPeriodDays tell a period that begins or ends
// here from one running across the month's edge. Ordinary days off stay set.
void BuildInsuredDaysCalendar(std::uint32_t staffId, int month, int year, ConstRecordSpan staff,
                              InsuredDays& out) {
  out.fill(0);
  const int days = DaysInMonth(month, year);
  if (days == 0) return;
  std::fill(out.begin(), out.begin() + days + 2, std::uint8_t{1});
  int prevMonth = month, prevYear = year;
  PrevMonth(prevMonth, prevYear);
  const CalendarDate lastOfPrevious{DaysInMonth(prevMonth, prevYear), prevMonth, prevYear};
  const CalendarDate first{1, month, year};
  const CalendarDate last{days, month, year};
  int nextMonth = month, nextYear = year;
  NextMonth(nextMonth, nextYear);
  const CalendarDate firstOfNext{1, nextMonth, nextYear};

  if (const auto hired = StaffDate(staff, staffId, kStaffFieldHireDate);
      hired && Compare(*hired, lastOfPrevious) >= 0 && Compare(*hired, last) <= 0) {
    // Hired on the last day of the previous month, and that was a day off: clearing index 0 makes
    // the period begin on the 1st.
    if (*hired == lastOfPrevious) {
      DayFlags off{};
      GetMonthDaysOff(prevMonth, prevYear, off);
      if (off[std::size_t(lastOfPrevious.day - 1)]) out[0] = 0;
    } else {
      // Hired on the 10th clears indexes 0 to 9, so the period starts on day 10.
      for (int d = 0; d < hired->day; ++d) out[std::size_t(d)] = 0;
    }
  }
  if (const auto left = StaffDate(staff, staffId, kStaffFieldLeaveDate);
      left && Compare(*left, first) >= 0 && Compare(*left, firstOfNext) <= 0) {
    // The leave date is the first day no longer insured. Leaving on the 1st of the next month
    // clears just this slot, which makes the last day of the month a period end.
    out[std::size_t(days + 1)] = 0;
    if (left->month == month && left->year == year)
      for (int d = left->day; d <= days; ++d) out[std::size_t(d)] = 0;
  }
  ApplyOwnCalendar(staffId, month, year, days, out.data());
  ClearAbsencesWithoutCategory(staffId, month, year, 0, days + 1, out.data());
}

// Turns the day flags into at most five periods, a start where 0 changes to 1 and an end where 1
// changes to 0. A zero start means insured since before the month, a zero end insured beyond it.
// In a month otherwise insured throughout, an absence from the 11th to the 15th gives end 10 for
// the first period and start 16 for the second.
void SetInsuredPeriodDays(Declaration1Record& record, const InsuredDays& calendar,
                          int daysInMonth) {
  std::fill_n(record.bytes.begin() + decl::kPeriodStart, 10, std::uint8_t{0});
  int period = 0;
  for (int j = 0; j <= daysInMonth && j + 1 < int(calendar.size()) && period < 5; ++j) {
    if (calendar[std::size_t(j)] == 0 && calendar[std::size_t(j + 1)] == 1 && j < daysInMonth)
      SetU8(record, decl::kPeriodStart + std::size_t(period), j + 1);
    // Index 0 is skipped because insurance that stopped with the previous month is no period end
    // of this one.
    if (j > 0 && calendar[std::size_t(j)] == 1 && calendar[std::size_t(j + 1)] == 0) {
      SetU8(record, decl::kPeriodEnd + std::size_t(period), j);
      ++period;
    }
  }
  // Reads the insured kind, which must therefore be in the record before this call.
  if (U8(record, decl::kInsuredKind) != 16) SetU8(record, decl::kWorkingTimeCode, 0);
}

// Counts the working days on which the employee is insured. Unlike the period calendar, days off
// are left out and there are no slots in use for the neighbouring months. When dayFlags is given,
// its first entries up to the month's length are overwritten and the rest keep their values.
int CountInsuredWorkingDays(std::uint32_t staffId, ConstRecordSpan staff, int month, int year,
                            std::array<std::uint8_t, 31>* dayFlags) {
  const int days = DaysInMonth(month, year);
  std::array<std::uint8_t, 33> counted{};
  DayFlags off{};
  GetMonthDaysOff(month, year, off);
  for (int d = 1; d <= days; ++d) counted[std::size_t(d)] = off[std::size_t(d - 1)] ? 0 : 1;
  const CalendarDate first{1, month, year};
  const CalendarDate last{days, month, year};
  bool none = days == 0;
  if (const auto hired = StaffDate(staff, staffId, kStaffFieldHireDate);
      hired && Compare(*hired, first) >= 0) {
    // Hired after the month's end, or leaving on or before its first day, means no insured days at
    // all; the flag also stops the loops, whose bounds fit dates within the month.
    if (Compare(*hired, last) > 0) none = true;
    for (int d = 1; d < hired->day && !none; ++d) counted[std::size_t(d)] = 0;
  }
  if (const auto left = StaffDate(staff, staffId, kStaffFieldLeaveDate);
      left && Compare(*left, last) <= 0) {
    if (Compare(*left, first) <= 0) none = true;
    // The leave date itself is not counted: leaving on the 20th clears from day 20 on.
    for (int d = left->day; d <= days && !none; ++d) counted[std::size_t(d)] = 0;
  }
  if (none) counted.fill(0);
  ApplyOwnCalendar(staffId, month, year, days, counted.data());
  ClearAbsencesWithoutCategory(staffId, month, year, 1, days, counted.data());
  int count = 0;
  for (int d = 1; d <= days; ++d) {
    if (dayFlags) (*dayFlags)[std::size_t(d - 1)] = counted[std::size_t(d)];
    count += counted[std::size_t(d)];
  }
  return count;
}

// Works in whole cents to compare exactly. What exceeds the maximum is cut from the unpaid leave
// income first, then the health income, and from the insurable income last. With 3000 as maximum,
// 2500 + 400 + 300 becomes 2500 + 400 + 100, and 2900 + 400 + 300 becomes 2900 + 100 + 0. A
// maximum of zero or less means no cap.
void CapDeclarationIncome(Declaration1Record& record, double maximum) {
  const std::int64_t a = MoneyToCents(RoundMoney(maximum));
  if (a <= 0) return;
  std::int64_t b = MoneyToCents(RoundMoney(DeclarationAmount(record, decl::kInsurableIncome)));
  std::int64_t c = MoneyToCents(RoundMoney(DeclarationAmount(record, decl::kHealthIncome)));
  std::int64_t d =
      MoneyToCents(RoundMoney(DeclarationAmount(record, decl::kUnpaidLeaveHealthIncome)));
  if (b + c + d < a) return;
  d = std::max<std::int64_t>(0, a - b - c);
  if (a < b + c + d) c = std::max<std::int64_t>(0, a - b - d);
  if (a < b + c + d) {
    c = d = 0;
    b = a;
  }
  SetDeclarationAmount(record, decl::kInsurableIncome, CentsToMoney(std::int32_t(b)));
  SetDeclarationAmount(record, decl::kHealthIncome, CentsToMoney(std::int32_t(c)));
  SetDeclarationAmount(record, decl::kUnpaidLeaveHealthIncome, CentsToMoney(std::int32_t(d)));
}

// Without insurable income no day can count as one with contributions: 18 such days and 3 paid
// sick days become 21 days without contributions.
void MoveDaysWithoutIncome(Declaration1Record& record) {
  if (DeclarationAmount(record, decl::kInsurableIncome) >= 0.01) return;
  AddU8(record, decl::kDaysWithoutContributions,
        U8(record, decl::kDaysWithContributions) + U8(record, decl::kEmployerPaidSickDays));
  SetU8(record, decl::kDaysWithContributions, 0);
  SetU8(record, decl::kEmployerPaidSickDays, 0);
}

void ComputeDeclarationRecord(Declaration1Record& out, int month, int year, ConstRecordSpan staff,
                              ConstRecordSpan salData, ConstRecordSpan payslip, bool current) {
  out.bytes.fill(0);
  // An empty staff record yields a record of zeros.
  if (staff.empty()) return;
  EngineLock lock;
  const std::uint32_t staffId = GetRecordId(staff);
  int kind = GetFieldInt(staff, kStaffFieldInsuredKind, 4);
  // The given record may lack the insured kind, in which case the table's value is used. It is
  // settled here because the rates and the period step depend on it.
  if (kind == 0) kind = TableGetFieldInt(kTableStaff, staffId, kStaffFieldInsuredKind, 4);
  SetU8(out, decl::kInsuredKind, kind);
  SetU8(out, decl::kQualificationGroup, GetFieldInt(staff, kStaffFieldEmployerGroup, 4));
  std::array<char, 5> activity{};
  TableGetFieldString(kTableEconomicActivities,
                      std::uint32_t(GetFieldInt(staff, kStaffFieldEconomicActivity, 4)),
                      kEconomicActivityFieldCode, activity);
  std::memcpy(&out.bytes[decl::kActivityCode], activity.data(), activity.size());
  // Five '0' characters and the terminating zero byte. A staff digit outside 1 to 9 leaves its '0'
  // in place.
  std::memcpy(&out.bytes[decl::kDaysCode], "00000", 6);
  if (const int digit = TextToInt(GetFieldText(staff, kStaffFieldDaysCodeDigit));
      digit >= 1 && digit <= 9)
    DaysCode(out, 3) = char('0' + digit);
  if (const int digit = TextToInt(GetFieldText(staff, kStaffFieldDailyHours));
      digit >= 1 && digit <= 9)
    DaysCode(out, 4) = char('0' + digit);

  FillDeclarationRates(out, salData);
  FillDeclarationFromPayslip(out, staffId, month, year, staff, payslip, current);

  // With no insured days the last two digits mean nothing and go back to '0'. This has to follow
  // the payslip fill, which writes the day count.
  if (DaysCode(out, 1) == '0' && DaysCode(out, 2) == '0') DaysCode(out, 3) = DaysCode(out, 4) = '0';
  // From 2015 child care income is declared within the health income, so it is moved before the
  // cap adds up the incomes.
  if (year >= 2015) {
    Add(out, decl::kHealthIncome, DeclarationAmount(out, decl::kChildCareIncome));
    SetDeclarationAmount(out, decl::kChildCareIncome, 0);
  }
  if (year >= 2017) {
    DaysCode(out, 0) = '0';
    // A code outside 0 to 2 leaves the '0' set just above.
    if (const int code = GetFieldInt(staff, kStaffFieldDaysCodeKind, 1); code >= 0 && code <= 2)
      DaysCode(out, 0) = char('0' + code);
    static constexpr int kNoHours[] = {9,  10, 12, 13, 14, 15, 22, 23, 71, 82,
                                       86, 87, 88, 89, 91, 92, 93, 96, 250};
    // These insured kinds carry no digits in the last two positions, whatever the staff record
    // says.
    if (std::find(std::begin(kNoHours), std::end(kNoHours), U8(out, decl::kInsuredKind)) !=
        std::end(kNoHours))
      DaysCode(out, 3) = DaysCode(out, 4) = '0';
  }
  // Cleared before the cap, so that income without a rate takes up no room under the maximum.
  if (DeclarationAmount(out, decl::kUnpaidLeaveHealthRate) <= 0.001)
    SetDeclarationAmount(out, decl::kUnpaidLeaveHealthIncome, 0);
  CapDeclarationIncome(out, GetMaxInsurableIncome(month, year));
  MoveDaysWithoutIncome(out);
}

// Reads the three records from their tables and passes current as true, which makes the month's
// base sums be calculated instead of read from storage.
void BuildCurrentDeclarationRecord(std::uint32_t staffId, int month, int year,
                                   Declaration1Record& out) {
  RecordBuffer staff{}, salData{}, payslip{};
  TableReadOrNewRecord(kTableStaff, staffId, staff);
  TableReadOrNewRecord(kTablePayrollData, staffId, salData);
  TableReadOrNewRecord(kTablePayslips, staffId, payslip);
  ComputeDeclarationRecord(out, month, year, staff, salData, payslip, true);
}

void GetOrBuildDeclarationRecord(std::uint32_t staffId, int month, int year,
                                 Declaration1Record& out) {
  RecordBuffer noi{};
  Declaration1Record stored;
  // The stored month is read only if the employee's record exists, and its contents are used only
  // when both reads succeed.
  const bool found = TableReadRecord(kTableDeclarationData, staffId, noi) &&
                     ReadDeclarationMonth(month, year, stored, noi);
  if (found && (stored.Flags() & Declaration1Record::kFlagEditedByHand)) {
    out = stored;
    return;
  }
  BuildCurrentDeclarationRecord(staffId, month, year, out);
  // A rebuilt record gets new figures but keeps the flags and correction code already stored for
  // the month.
  if (found) {
    out.SetFlags(stored.Flags());
    out.SetCorrectionCode(stored.CorrectionCode());
  }
}

namespace {

// Hands the record of each employee not marked deleted to the store callback. Records edited by
// hand pass through unchanged, so storing a month again does not lose them.
template <typename Store>
void ForEachMonthDeclaration(int month, int year, Store store) {
  const int count = TableRecordCount(kTableStaff);
  for (int n = 0; n < count; ++n) {
    if (TableIsDeletedAt(kTableStaff, n)) continue;
    const std::uint32_t staffId = TableRecordIdAt(kTableStaff, n);
    Declaration1Record record;
    GetOrBuildDeclarationRecord(staffId, month, year, record);
    // A failed write is told by event 9001; a table that is not registered
    // has nothing to keep the month in.
    (void)store(staffId, month, year, record);
  }
}

}  // namespace

void StoreMonthDeclarations(int month, int year) {
  ForEachMonthDeclaration(month, year, WriteDeclarationMonth);
}

bool PutMonthDeclarations(int month, int year) {
  // The records of employees new to the table go in together at the end.
  std::vector<std::vector<std::uint8_t>> added;
  ForEachMonthDeclaration(month, year,
                          [&](std::uint32_t staffId, int m, int y, const Declaration1Record& r) {
                            return PutDeclarationMonth(staffId, m, y, r, added);
                          });
  // The result speaks for the table being there and the final insert; what the callback returned
  // for single employees is not part of it.
  TableDataContainer* table = FindTable(kTableDeclarationData);
  return table && table->InsertNewRecords(std::move(added), false);
}
