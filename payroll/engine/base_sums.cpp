#include "payroll/engine/base_sums.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "payroll/engine/contributions.h"
#include "payroll/engine/counted_items.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/holiday_bases.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/statutory.h"
#include "payroll/engine/working_days.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/file_cache.h"
#include "shared/core/files.h"
#include "shared/core/layout_cursor.h"
#include "shared/records/merge_units.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"

namespace {

constexpr std::uint16_t kSalaryCode = 10000;
constexpr std::uint16_t kSocialExpenseAccrual = 10185;
constexpr std::size_t kHolidayBaseMarkerSize = 128;

// A day count of a byte: held at 0..255.
std::uint8_t DayByte(int days) {
  return static_cast<std::uint8_t>(std::clamp(days, 0, 255));
}

bool HasRecord(ConstRecordSpan record) {
  return record.size() > kRecordHeaderSize;
}

// Whether the payslip's salary item has at least 10 days.
bool SalaryForTenDays(const PayrollRecord& payslip) {
  const int count = std::min<int>(payslip.accrualCount, kMaxPayslipItems);
  for (int i = 0; i < count; ++i)
    if (payslip.accrualCodes[std::size_t(i)] == kSalaryCode)
      return payslip.accrualQuantities[std::size_t(i)] >= 10;
  return false;
}

// The gross, the two side sums and the days of the accrual-side items; the
// caller holds the catalogue's lock.
struct AccrualSums {
  double gross = 0, benefit = 0, s = 0, t = 0;
  int incapacityDays = 0, absentDays = 0;
};

AccrualSums SumAccruals(const PayrollRecord& payslip, int year) {
  const std::uint32_t g = GetSumGroupMask(1);
  AccrualSums sums;
  ForEachCountedAccrual(payslip, [&](const PaymentKind& kind, double quantity, double amount) {
    const bool inG = (kind.sumGroups & g) != 0;
    if (kind.kind != kKindAbsence) {
      if (year < 2017) {
        if (kind.code == kSocialExpenseAccrual) (inG ? sums.s : sums.t) += amount;
      } else if (kind.fundType == 2) {
        sums.t += amount;
        return;
      }
      if (inG) sums.gross += amount;
      return;
    }
    const bool counted = year >= 2007 && IsEmployerPaidSickKind(kind.code) && inG;
    if (counted) sums.gross += amount;
    if (kind.method == 1) {
      sums.gross += amount;
      return;
    }
    const int days = static_cast<int>(quantity);
    if (kind.method >= 2 && kind.method <= 4) {
      sums.incapacityDays += days;
      if (!counted) sums.benefit += amount;
    }
    sums.absentDays += days;
  });
  return sums;
}

// The deductions that the net remuneration leaves out, and D: those of
// 14125, 14130 and 14135.
void SumDeductions(const PayrollRecord& payslip, double& taken, double& d) {
  taken = d = 0;
  const int count = std::min<int>(payslip.deductionCount, kMaxPayslipItems);
  for (int i = 0; i < count; ++i) {
    const std::uint32_t code = payslip.deductionCodes[std::size_t(i)];
    const double amount = payslip.deductionAmounts[std::size_t(i)];
    if (code == 14125 || code == 14130 || code == 14135) d += amount;
    const PaymentKind* kind = FindPaymentKind(code);
    if (!kind || IsGeneratedPaymentKind(code)) continue;
    if (code == kIncomeTaxCode || code == 14001 || kind->taxReduction == 1) taken += amount;
  }
}

}  // namespace

constexpr auto kMonthBaseSumsLayout = [](auto& io, auto& sums) {
  io.At(0).F32(sums.salary);
  io.At(4).F32(sums.minInsurableIncome);
  io.At(8).U8(sums.workedDays);
  io.At(9).F32(sums.grossRemuneration);
  io.At(13).F32(sums.reducedMinInsurable);
  io.At(17).U8(sums.incapacityDays);
  io.At(18).F32(sums.benefit);
  io.At(22).U8(sums.minimumWageDays);
  io.At(23).F32(sums.minimumWageAmount);
  io.At(27).F32(sums.netRemuneration);
  io.At(31).F32(sums.selfInsuredIncome);
  io.At(35).F32(sums.holidayBase);
  io.At(39).F32(sums.lastValue);
  io.End();
};

void StoreMonthBaseSums(const MonthBaseSums& sums,
                        std::span<std::uint8_t, kMonthBaseSumsSize> bytes) {
  WriteLayout(kMonthBaseSumsLayout, sums, bytes);
}

MonthBaseSums ParseMonthBaseSums(std::span<const std::uint8_t, kMonthBaseSumsSize> bytes) {
  return ReadLayout<MonthBaseSums>(kMonthBaseSumsLayout, bytes);
}

FieldTag BaseSumsMonthTag(int month, int year) {
  if (month < 1 || month > 12 || year < 2000 || year > 2200) return kNoField;
  return FieldTag(
      static_cast<std::int16_t>(static_cast<std::uint16_t>((year - 2000) * 256 + month)));
}

void BuildMonthBaseSums(int month, int year, const PayrollRecord* payslip, ConstRecordSpan staff,
                        MonthBaseSums& out, bool capped) {
  out = MonthBaseSums{};
  if (!payslip) return;
  out.salary = static_cast<float>(
      HasRecord(staff) ? TextToNumber(GetFieldText(staff, kStaffFieldSalary)) : 0.0);
  const double minimum = GetMinInsurableIncome(staff, month, year);
  out.minInsurableIncome = static_cast<float>(minimum);
  out.holidayBase = static_cast<float>(GetHolidayBaseForBaseSums(*payslip, month, year));

  AccrualSums sums;
  double taken = 0, d = 0;
  {
    std::lock_guard lock(PaymentKindCatalogueMutex());
    sums = SumAccruals(*payslip, year);
    SumDeductions(*payslip, taken, d);
  }
  const int worked = std::max(0, CountWorkingDaysOfEmployee(month, year, staff) - sums.absentDays);
  out.workedDays = DayByte(worked);
  out.incapacityDays = DayByte(sums.incapacityDays);
  out.benefit = static_cast<float>(sums.benefit);

  const double maximum = GetMaxInsurableIncome(month, year);
  double gross = sums.gross;
  if (capped && maximum >= kMinMoney) gross = std::min(gross, maximum);
  out.grossRemuneration = static_cast<float>(gross);

  const double s = sums.s < kMinMoney ? 0 : sums.s, t = sums.t < kMinMoney ? 0 : sums.t;
  double net = gross - s - taken;
  if (s + t >= kMinMoney)
    net = year >= 2017 ? net + s + t : RoundMoney(net + d + (s + t - d) * 0.1);
  net = std::max(net, 0.0);
  if (maximum >= kMinMoney) net = std::min(net, maximum);
  out.netRemuneration = static_cast<float>(net);

  const int working = WorkingDaysInMonth(month, year);
  const int minimumWageDays = working - worked - sums.incapacityDays;
  if (minimumWageDays > 0) {
    out.minimumWageDays = DayByte(minimumWageDays);
    out.minimumWageAmount =
        static_cast<float>(GetMinimumWage(month, year) * minimumWageDays / working);
  }
  out.reducedMinInsurable = static_cast<float>(
      ProrateByDays(CountWorkedDays(*payslip, month, year, staff), working, minimum));
}

std::size_t GetMonthBaseSums(int month, int year, MonthBaseSums& out, ConstRecordSpan record) {
  out = MonthBaseSums{};
  const FieldTag tag = BaseSumsMonthTag(month, year);
  if (!HasRecord(record) || tag.IsNone()) return 0;
  std::array<std::uint8_t, 256> bytes{};
  const std::size_t n = GetField(record, tag, bytes);
  if (n == 0) return 0;
  out = ParseMonthBaseSums(SpanAt<kMonthBaseSumsSize>(bytes, 0));
  return std::min(n, kMonthBaseSumsSize);
}

namespace {

// The month's field of the record as the bytes, the same month three years
// earlier removed; as PutBaseSums.
std::size_t PutMonthBytes(int month, int year, std::span<const std::uint8_t> bytes,
                          RecordSpan record, std::size_t limit) {
  if (record.size() < kRecordHeaderSize || limit == 0) return 0;
  const FieldTag tag = BaseSumsMonthTag(month, year);
  std::size_t used = MeasureRecord(record);
  if (tag.IsNone()) return used;
  used = SetField(record, tag, bytes.data(), bytes.size(), limit);
  if (const FieldTag old = BaseSumsMonthTag(month, year - 3); !old.IsNone())
    used = SetField(record, old, nullptr, 0, limit);
  return used;
}

}  // namespace

std::size_t PutBaseSums(int month, int year, const MonthBaseSums* sums, RecordSpan record,
                        std::size_t limit) {
  if (!sums) return 0;
  std::array<std::uint8_t, kMonthBaseSumsSize> bytes{};
  StoreMonthBaseSums(*sums, bytes);
  return PutMonthBytes(month, year, bytes, record, limit);
}

bool GetBaseSums(std::uint32_t recordId, int month, int year, MonthBaseSums& out) {
  RecordBuffer record{};
  const bool found = TableReadRecord(kTableBaseSums, recordId, record) &&
                     GetMonthBaseSums(month, year, out, record) > 0;
  if (!found) out = MonthBaseSums{};
  double base = 0;
  if (GetHolidayBase(recordId, month, year, base)) out.holidayBase = static_cast<float>(base);
  return found;
}

namespace {

// The sums into the employee's BasSum1 record only.
bool StoreBaseSumsRecord(std::uint32_t recordId, int month, int year, const MonthBaseSums& sums) {
  RecordBuffer record{};
  const bool existed = TableReadOrNewRecord(kTableBaseSums, recordId, record);
  const RecordBuffer read = record;
  PutBaseSums(month, year, &sums, record, kRecordBufferSize);
  // A record found absent is stored by the fields set here: one that the
  // other program stored meanwhile keeps its other months.
  return existed ? TableUpdateRecord(kTableBaseSums, read, record)
                 : TableWriteRecord(kTableBaseSums, StoreBase(false, read), record);
}

}  // namespace

bool SaveBaseSums(std::uint32_t recordId, int month, int year, const MonthBaseSums& sums) {
  if (recordId == 0 || month == 0 || year == 0) return false;
  const bool stored = StoreBaseSumsRecord(recordId, month, year, sums);
  // The base in StaffHolidayBases.bin wins over the table's: one that is not
  // stored there while the file is open leaves the sums stored only in part.
  const bool baseStored = SaveHolidayBase(recordId, month, year, MoneyToCents(sums.holidayBase)) ||
                          !StaffHolidayBasesOpen();
  return stored && baseStored;
}

bool SaveBaseSumsChange(std::uint32_t recordId, int month, int year, ConstRecordSpan read,
                        const MonthBaseSums& was, const MonthBaseSums& now) {
  const FieldTag tag = BaseSumsMonthTag(month, year);
  if (recordId == 0 || tag.IsNone()) return false;
  if (was == now) return true;
  RecordBuffer base{};
  const bool existed = HasRecord(read);
  if (existed)
    std::copy_n(read.begin(), std::min(read.size(), base.size()), base.begin());
  else
    TableFreshRecord(kTableBaseSums, recordId, base);
  std::array<std::uint8_t, kMonthBaseSumsSize> before{}, after{};
  StoreMonthBaseSums(was, before);
  StoreMonthBaseSums(now, after);
  // The parts the change alters go over the month as read; a month not
  // read takes them all.
  std::array<std::uint8_t, kMonthBaseSumsSize> monthBytes = after;
  if (const UnitBytes held = UnitFieldBytes(base, tag); held.size() == kMonthBaseSumsSize) {
    std::copy(held.begin(), held.end(), monthBytes.begin());
    std::size_t from = 0;
    for (const std::size_t end : RecordLayoutOf(kTableBaseSums)->partEnds) {
      const auto part = [&](const auto& bytes) {
        return std::span(bytes).subspan(from, end - from);
      };
      if (!std::ranges::equal(part(before), part(after)))
        std::ranges::copy(part(after), monthBytes.begin() + std::ptrdiff_t(from));
      from = end;
    }
  }
  RecordBuffer record = base;
  PutMonthBytes(month, year, monthBytes, record, kRecordBufferSize);
  const bool stored = existed ? TableUpdateRecord(kTableBaseSums, base, record)
                              : TableWriteRecord(kTableBaseSums, StoreBase(false, base), record);
  if (!stored) return false;
  // The base in StaffHolidayBases.bin wins over the table's, as SaveBaseSums.
  return was.holidayBase == now.holidayBase ||
         SaveHolidayBase(recordId, month, year, MoneyToCents(now.holidayBase)) ||
         !StaffHolidayBasesOpen();
}

double GetHolidayBaseForBaseSums(const PayrollRecord& payslip, int month, int year) {
  if (SalaryForTenDays(payslip)) return payslip.holidayBase;
  int m = month, y = year;
  for (int back = 0; back < 12; ++back) {
    PrevMonth(m, y);
    MonthBaseSums sums;
    if (!GetBaseSums(payslip.employeeId, m, y, sums) && sums.holidayBase == 0) continue;
    const double base = sums.holidayBase;
    return !IsEuroPeriod(m, y) && IsEuroPeriod(month, year) ? LevToEuro(base) : base;
  }
  return payslip.holidayBase;
}

std::vector<HolidayBaseKey> EnsureHolidayBases(int month, int year) {
  if (FileExists(GetHolidayBaseMarkerPath())) return {};
  // The archives and the bases' file are checked once for all employees.
  const FileCheckRound round;
  bool complete = true;
  // A month whose payslips have neither a corrected copy nor an archive is
  // passed over for every employee at once, not looked for employee by
  // employee in the archives folder.
  std::array<bool, 13> payslipsKept{};
  // The months' corrected copies and archives, found once.
  std::array<std::filesystem::path, 13> corrected, archived;
  for (int k = 1; k < month && k <= 12; ++k) {
    const auto at = std::size_t(k);
    corrected[at] = GetCorrectedPayrollPath(k, year);
    archived[at] = GetArchiveFilePath(kTablePayslips, k, year);
    payslipsKept[at] = FileExists(corrected[at]) || FileExists(archived[at]);
  }
  // The bases go to StaffHolidayBases.bin together at the end, in one write
  // of the file.
  std::vector<HolidayBaseToStore> bases;
  const int count = TableRecordCount(kTableStaff);
  for (int n = 0; n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    if (id == 0 || TableIsDeletedAt(kTableStaff, n)) continue;
    // The employee's bases of the year stored here, not yet in the file.
    std::array<std::optional<float>, 13> storedBases{};
    for (int k = 1; k < month && k <= 12; ++k) {
      if (!payslipsKept[std::size_t(k)]) continue;
      MonthBaseSums stored;
      PayrollRecord payslip;
      if (!GetBaseSums(id, k, year, stored)) continue;
      if (!ReadPayrollOfFile(corrected[std::size_t(k)], id, payslip) &&
          !ReadPayrollOfFile(archived[std::size_t(k)], id, payslip))
        continue;
      double base = payslip.holidayBase;
      if (!SalaryForTenDays(payslip)) {
        int pm = k, py = year;
        PrevMonth(pm, py);
        MonthBaseSums before;
        if (!GetBaseSums(id, pm, py, before)) continue;
        base = before.holidayBase;
        if (py == year && storedBases[std::size_t(pm)]) base = *storedBases[std::size_t(pm)];
      }
      if (std::fabs(base - stored.holidayBase) > kMinMoney) {
        stored.holidayBase = static_cast<float>(base);
        complete = StoreBaseSumsRecord(id, k, year, stored) && complete;
        bases.push_back({id, k, year, MoneyToCents(stored.holidayBase)});
        storedBases[std::size_t(k)] = stored.holidayBase;
      }
    }
  }
  // The base in StaffHolidayBases.bin wins over the table's.  The bases of
  // an employee and year whose entries in it are damaged cannot go there:
  // the others do, and the damaged ones are told once, as the filling is
  // done with every other base stored (the table holds theirs too).
  std::vector<HolidayBaseKey> damaged;
  complete = (SaveHolidayBases(bases, &damaged) || !StaffHolidayBasesOpen()) && complete;
  // The marker only after every base was stored: else the next start tries
  // again (the repair gives the same bases again).
  const std::array<std::uint8_t, kHolidayBaseMarkerSize> zeros{};
  if (complete) (void)WriteFileAtomic(GetHolidayBaseMarkerPath(), zeros);
  return damaged;
}
