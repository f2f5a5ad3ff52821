/*
 * Computes, for one payslip, the amount each fund's contribution is charged on, and keeps
 * per-employee corrections of such amounts in a table. ComputeFundBases walks the fund table,
 * takes each rate from the SalData record and each base from FundInsurableBase, and only then caps
 * the three health bases together, since the cap needs all of them. The correction functions load
 * a record into a list, change the list and write it back whole, sorted and without gaps, because
 * reading stops at the first missing tag. Payment kinds come from a shared catalogue, so the
 * overloads without a kinds argument hold its mutex for the whole calculation.
 */
#include "payroll/engine/fund_bases.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "payroll/engine/counted_items.h"
#include "payroll/engine/money.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/statutory.h"
#include "platform/codepage.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/layout_cursor.h"
#include "shared/records/correction_fields.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/table_registry.h"

namespace {

// Results follow this row order, and the index is not the fund code: fund 15 is at index 4 and
// fund 12 at index 11. Funds 12, 13 and 14 share a short name, so only the code or the long name
// tells them apart.
constexpr std::array<FundTableRow, kFundCount> kFundTable = {{
    {1, "-", 0, 0, 0, {}},
    {2, "ФП"_cp, 0, 14507, 0, "Фонд Пенсии"_cp},
    {4, "ФОЗМ"_cp, 0, 14508, 0, "Фонд Общо заболяване и майчинство"_cp},
    {5, "ФТЗПБ"_cp, 0, 14601, 0, "Фонд Трудова злополука и професионална болест"_cp},
    {15, "ФГВРС"_cp, 0, 14607, 0, "Фонд Гарантирани вземания на работниците и служителите"_cp},
    {6, "ДЗПО"_cp, 0, 14511, 0, "Допълнително задължително пенсионно осигуряване"_cp},
    {7, "ДОО СР"_cp, 0, 14512, 0, "ДОО (социални разходи)"_cp},
    {8, "ЗО СР"_cp, 0, 14513, 0, "ЗО (социални разходи)"_cp},
    {9, "ДЗПО СР"_cp, 0, 14514, 0, "ДЗПО (социални разходи)"_cp},
    {10, "ФБ"_cp, 0, 14509, 0, "Фонд Безработица"_cp},
    {11, "УПФ"_cp, 0, 14606, 0, "Учителски пенсионен фонд"_cp},
    {12, "ЗО"_cp, 0, 14510, 0, "Здравно осигуряване"_cp},
    {13, "ЗО"_cp, 0, 14603, 0, "Здравно осигуряване (обезщетения)"_cp},
    {14, "ЗО"_cp, 0, 14604, 0, "Здравно осигуряване (неплатен отпуск)"_cp},
}};

// The item keeps its year as an offset from 2000 while callers pass the full year: 25 matches
// 2025.
bool OfMonth(const FundBaseItem& item, int month, int year) {
  return item.month == month && item.year + 2000 == year;
}

// The employee's BCorrs.dat record and its items; a fresh record of the id
// when there is none and fresh is set.
struct CorrectionRecord {
  RecordBuffer record{};
  RecordBuffer read{};  // the record as read, when it was
  bool wasRead = false;
  std::vector<FundBaseItem> items;

  // Without fresh, a missing record gives false and leaves items empty. With fresh it cannot
  // return false, and wasRead tells whether the record existed.
  bool Load(std::uint32_t employeeId, bool fresh) {
    if (fresh)
      wasRead = TableReadOrNewRecord(kTableRecapCorrections, employeeId, record);
    else if (!(wasRead = TableReadRecord(kTableRecapCorrections, employeeId, record)))
      return false;
    // Copied before anything is changed, because Store hands the write both the record as it was
    // and the new one.
    read = record;
    items.resize(kMaxCorrectionItems);
    items.resize(std::size_t(ReadCorrectionItems(items, record)));
    return true;
  }
  bool Store() {
    WriteCorrectionItems(items, record);
    return TableWriteRecord(kTableRecapCorrections, StoreBase(wasRead, read), record);
  }
};

}  // namespace

namespace {

// Used for both directions, so writing and reading cannot drift apart. The offsets are packed: the
// rate starts at odd offset 3 and the base at 5, where the struct in memory may have padding, so
// the struct must not be copied as raw bytes.
constexpr auto kFundBaseItemLayout = [](auto& io, auto& item) {
  io.At(0).U8(item.fund);
  io.At(1).U8(item.month);
  io.At(2).U8(item.year);
  io.At(3).U16(item.rate);
  io.At(5).I32(item.base);
  io.End();
};

}  // namespace

void StoreFundBaseItem(const FundBaseItem& item, std::span<std::uint8_t, kFundBaseItemSize> bytes) {
  WriteLayout(kFundBaseItemLayout, item, bytes);
}

FundBaseItem ParseFundBaseItem(std::span<const std::uint8_t, kFundBaseItemSize> bytes) {
  return ReadLayout<FundBaseItem>(kFundBaseItemLayout, bytes);
}

// Rate and base take no part, so two items of one fund and month with different rates compare
// equal. The year leads: December 2024 comes before January 2025.
int CompareFundBaseItems(const FundBaseItem& a, const FundBaseItem& b) {
  const auto key = [](const FundBaseItem& i) {
    return std::array<int, 3>{i.year, i.month, i.fund};
  };
  return key(a) < key(b) ? -1 : key(b) < key(a) ? 1 : 0;
}

std::span<const FundTableRow> GetFundTable() {
  return kFundTable;
}

// ---- fund bases ------------------------------------------------------------------------

namespace {

bool InGroup(const PaymentKind& kind, int group) {
  const std::uint32_t mask = GetSumGroupMask(group);
  return mask != 0 && (kind.sumGroups & mask) != 0;
}

// Sums group 5, and up to 2016 also accruals of fund type 2 outside that group. The insurable
// income uses up the maximum first: with 4000 of income, 200 of expenses and a maximum of 4130,
// 130 is left; with 5000 of income, 0. The last min matters when the insurable income is negative.
double SocialExpenseBase(std::span<const PaymentKind> kinds, const PayrollRecord& payslip,
                         int month, int year) {
  double sum = 0;
  ForEachCountedAccrualIn(kinds, payslip, [&](const PaymentKind& kind, double, double amount) {
    if (InGroup(kind, 5) || (year <= 2016 && kind.kind == kKindAccrual && kind.fundType == 2))
      sum += amount;
  });
  const double max = GetMaxInsurableIncome(month, year);
  if (payslip.insurableIncome + sum > max) sum = std::max(0.0, max - payslip.insurableIncome);
  return std::min(sum, max);
}

// The minimum income of the self-insured of the month, in the employee's
// daily hours when a Staff record is given.
double SelfInsuredIncome(ConstRecordSpan staff, int month, int year) {
  const double income = GetMinSelfInsuredIncome(month, year);
  return staff.empty() ? income : ScaleByWorkingHours(income, staff);
}

// The running total is truncated after each item, so the result depends on how the days are split:
// two items of 2.6 give 2, then 4, not 5. The maximum income is not applied here; CapFundBaseItems
// does that later.
double BenefitDaysBase(std::span<const PaymentKind> kinds, const PayrollRecord& payslip,
                       ConstRecordSpan staff, int month, int year) {
  double days = 0;
  ForEachCountedAccrualIn(kinds, payslip, [&](const PaymentKind& kind, double quantity, double) {
    if (kind.kind == kKindAbsence && InGroup(kind, 7) && !IsEmployerPaidSickKind(kind.code))
      days = std::trunc(days + quantity);
  });
  const int workingDays = WorkingDaysInMonth(month, year);
  return workingDays > 0 ? days * SelfInsuredIncome(staff, month, year) / workingDays : 0;
}

// Each day counts at half the daily income, hence the doubled divisor: 5 days at 1077 in a month
// of 21 working days give 5 x 1077 / 42 = 128.21. The early return avoids a division by zero.
double UnpaidLeaveBase(std::span<const PaymentKind> kinds, const PayrollRecord& payslip,
                       ConstRecordSpan staff, int month, int year) {
  const int workingDays = WorkingDaysInMonth(month, year);
  if (workingDays <= 0) return 0;
  const double income = SelfInsuredIncome(staff, month, year);
  double sum = 0;
  ForEachCountedAccrualIn(kinds, payslip, [&](const PaymentKind& kind, double quantity, double) {
    if (kind.kind == kKindAbsence && InGroup(kind, 9))
      sum += quantity * income / (workingDays * 2.0);
  });
  return std::min(sum, GetMaxInsurableIncome(month, year));
}

// The employer rate of a SalData field: percent as text, in thousandths,
// held within the stored range.
std::uint16_t RateOfField(ConstRecordSpan salData, FieldTag tag) {
  // A fund without a rate field, or an empty record, gives rate 0. The clamp keeps a large
  // percentage from wrapping in 16 bits: 70 becomes 70000 and is held at 65535, where a plain cast
  // would give 4464.
  if (tag.IsNone() || salData.empty()) return 0;
  const std::int32_t rate = MoneyToThousandths(TextToNumber(GetFieldText(salData, tag)));
  return static_cast<std::uint16_t>(std::clamp<std::int32_t>(rate, 0, 65535));
}

}  // namespace

double FundInsurableBase(int fund, const PayrollRecord& payslip, ConstRecordSpan staff, int month,
                         int year) {
  std::lock_guard lock(PaymentKindCatalogueMutex());
  return FundInsurableBase(fund, payslip, staff, month, year, PaymentKinds());
}

// Takes no lock: the caller must keep kinds unchanged during the call. Fund 1 falls to the default
// and has base 0, though it has a row in the fund table.
double FundInsurableBase(int fund, const PayrollRecord& payslip, ConstRecordSpan staff, int month,
                         int year, std::span<const PaymentKind> kinds) {
  switch (fund) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 10:
    case 11:
    case 12:
    case 15:
      return payslip.insurableIncome;
    case 7:
    case 8:
    case 9:
      return SocialExpenseBase(kinds, payslip, month, year);
    case 13:
      return BenefitDaysBase(kinds, payslip, staff, month, year);
    case 14:
      return UnpaidLeaveBase(kinds, payslip, staff, month, year);
    default:
      return 0;
  }
}

// Goes through the overload that locks the catalogue itself. The joint health cap is not applied,
// as a single item cannot show the other two bases. The year must lie within 2000 to 2255 to fit
// its byte.
void MakeFundBaseItem(FundBaseItem& item, const PayrollRecord* payslip, ConstRecordSpan staff,
                      int fund, int month, int year, std::uint16_t rate) {
  item.fund = static_cast<std::uint8_t>(fund);
  item.month = static_cast<std::uint8_t>(month);
  item.year = static_cast<std::uint8_t>(year - 2000);
  item.rate = rate;
  item.base = payslip ? MoneyToCents(FundInsurableBase(fund, *payslip, staff, month, year)) : 0;
}

// With a maximum of 110000 and bases of 100000, 30000 and 20000, fund 14 would get -20000 and is
// held at 0; the sum is still 130000, so fund 13 drops to 10000 and fund 12 stays whole.
void CapFundBaseItems(std::span<FundBaseItem> items, int month, int year) {
  const std::int64_t max = MoneyToCents(GetMaxInsurableIncome(month, year));
  std::array<std::int64_t, 3> sums{};  // funds 12, 13, 14
  std::array<FundBaseItem*, 3> last{};
  for (FundBaseItem& item : items)
    if (item.fund >= 12 && item.fund <= 14) {
      sums[item.fund - 12] += item.base;
      last[item.fund - 12] = &item;
    }
  // Returns the clamped base, never below 0, so that the next step reckons with what was really
  // given up.
  const auto lower = [&](int i, std::int64_t base) {
    base = std::max<std::int64_t>(0, base);
    if (last[std::size_t(i)] && last[std::size_t(i)]->base != base)
      last[std::size_t(i)]->base = std::int32_t(base);
    return base;
  };
  auto& [s12, s13, s14] = sums;
  if (s12 + s13 + s14 <= max) return;
  const std::int64_t b14 = lower(2, max - (s12 + s13));
  if (s12 + s13 + b14 <= max) return;
  const std::int64_t b13 = lower(1, max - (s12 + b14));
  if (s12 + b13 + b14 <= max) return;
  lower(0, max - (b13 + b14));
}

// One lock covers all the funds, so every base comes from the same state of the catalogue.
int ComputeFundBases(std::span<FundBaseItem> out, const PayrollRecord& payslip,
                     ConstRecordSpan staff, ConstRecordSpan salData, int month, int year) {
  std::lock_guard lock(PaymentKindCatalogueMutex());
  return ComputeFundBases(out, payslip, staff, salData, month, year, PaymentKinds());
}

int ComputeFundBases(std::span<FundBaseItem> out, const PayrollRecord& payslip,
                     ConstRecordSpan staff, ConstRecordSpan salData, int month, int year,
                     std::span<const PaymentKind> kinds) {
  // Checked before the first write, so a short buffer is left untouched.
  if (out.size() < kFundTable.size()) return 0;
  for (std::size_t i = 0; i < kFundTable.size(); ++i) {
    FundBaseItem& item = out[i];
    const int fund = kFundTable[i].code;
    item.fund = static_cast<std::uint8_t>(fund);
    item.month = static_cast<std::uint8_t>(month);
    item.year = static_cast<std::uint8_t>(year - 2000);
    item.rate = RateOfField(salData, SalDataKindField(std::uint32_t(kFundTable[i].rateField)));
    item.base = MoneyToCents(FundInsurableBase(fund, payslip, staff, month, year, kinds));
  }
  // Only the items just filled are passed; what the caller has further on in a longer buffer must
  // not count towards the sums.
  CapFundBaseItems(out.first(kFundTable.size()), month, year);
  return kFundCount;
}

// ---- stored corrections --------------------------------------------------------------

int ReadCorrectionItems(std::span<FundBaseItem> out, ConstRecordSpan record) {
  int count = 0;
  for (; count < int(out.size()) && count < kMaxCorrectionItems; ++count) {
    std::array<std::uint8_t, kFundBaseItemSize> bytes{};
    if (GetField(record, kRecapCorrectionFieldFirstItem + count, bytes) == 0) break;
    out[std::size_t(count)] = ParseFundBaseItem(bytes);
  }
  return count;
}

std::size_t WriteCorrectionItems(std::span<FundBaseItem> items, RecordSpan record) {
  // A stable sort keeps items of equal year, month and fund in the order given. The caller's list
  // is reordered too.
  std::stable_sort(items.begin(), items.end(), [](const FundBaseItem& a, const FundBaseItem& b) {
    return CompareFundBaseItems(a, b) < 0;
  });
  int n = 0;
  for (; n < int(items.size()) && n < kMaxCorrectionItems && items[std::size_t(n)].fund != 0; ++n) {
    std::array<std::uint8_t, kFundBaseItemSize> bytes{};
    StoreFundBaseItem(items[std::size_t(n)], bytes);
    SetField(record, kRecapCorrectionFieldFirstItem + n, bytes.data(), bytes.size(), record.size());
  }
  // When a list of five is replaced by one item, tags 102 to 105 would otherwise survive and be
  // read back as part of the new list.
  for (; n < kMaxCorrectionItems; ++n)
    SetField(record, kRecapCorrectionFieldFirstItem + n, nullptr, 0, 0);
  return MeasureRecord(record);
}

int CollectCorrectionItems(std::span<FundBaseItem> out, int month, int year,
                           ConstRecordSpan record) {
  if (month == 0 || year == 0 || record.empty() || out.empty()) return 0;
  std::vector<FundBaseItem> items(kMaxCorrectionItems);
  items.resize(std::size_t(ReadCorrectionItems(items, record)));
  int count = 0;
  for (const FundBaseItem& item : items)
    if (OfMonth(item, month, year) && count < int(out.size())) out[std::size_t(count++)] = item;
  return count;
}

// False covers several outcomes: id 0, no record, nothing to remove, or a failed write. Nothing is
// written unless an item was removed.
bool DeleteRecapCorrections(std::uint32_t employeeId, int month, int year) {
  CorrectionRecord bcorrs;
  if (employeeId == 0 || !bcorrs.Load(employeeId, false)) return false;
  const auto removed =
      std::erase_if(bcorrs.items, [&](const FundBaseItem& i) { return OfMonth(i, month, year); });
  return removed > 0 && bcorrs.Store();
}

bool StoreRecapCorrections(std::uint32_t employeeId, int month, int year,
                           std::span<const FundBaseItem> items) {
  if (employeeId == 0 || items.empty()) return false;
  CorrectionRecord bcorrs;
  bcorrs.Load(employeeId, true);
  auto& stored = bcorrs.items;
  const auto sameFundAndRate = [](const FundBaseItem& a, const FundBaseItem& b) {
    return a.fund == b.fund && a.rate == b.rate;
  };

  // Runs before the merge, so the places freed here are not won by dropping old items. A changed
  // rate counts as another item: the one with the old rate goes here and the new one is appended
  // below.
  bool changed = std::erase_if(stored, [&](const FundBaseItem& s) {
                   return OfMonth(s, month, year) &&
                          std::none_of(items.begin(), items.end(), [&](const FundBaseItem& n) {
                            return sameFundAndRate(s, n);
                          });
                 }) > 0;
  for (const FundBaseItem& item : items) {
    const auto match = std::find_if(stored.begin(), stored.end(), [&](const FundBaseItem& s) {
      return sameFundAndRate(s, item) && s.month == item.month && s.year == item.year;
    });
    if (match != stored.end()) {
      if (item.base == 0) {
        stored.erase(match);
        changed = true;
      } else if (match->base != item.base) {
        match->base = item.base;
        changed = true;
      }
    } else if (item.base != 0) {
      while (stored.size() > kMaxCorrectionItems - 1) stored.erase(stored.begin());
      // At most 511 items are left at this point, so the list ends at 512, the most the writer
      // stores. The front is the oldest because the list was sorted when last written; this item
      // finds its place at the next write.
      stored.push_back(item);
      changed = true;
    }
  }
  // A new record whose items were all zero is never written, since nothing changed.
  return changed && bcorrs.Store();
}
