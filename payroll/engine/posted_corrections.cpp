/*
 * Keeps an employee's corrections in one record of the posted corrections table, an item per
 * month, and carries them to and from payslips. An item is found by the month and year in its
 * first three bytes; storing one replaces the same month, takes a free field or gives up the
 * earliest month. The slots of CorrectionSlots tie each amount and day count to its codes, both
 * when totals become payslip items and when payslip items are taken off totals. Changes are made
 * to a record in memory, and the record as read goes along with the write.
 */
#include "payroll/engine/posted_corrections.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/master_corrections.h"
#include "shared/records/correction_fields.h"
#include "shared/records/table_registry.h"

namespace {

// The largest item a field holds; older items are shorter.
using ItemBytes = std::array<std::uint8_t, 255>;

FieldTag ItemTag(int index) {
  return kPostedCorrectionFieldFirstItem + index;
}

// The field's bytes; none when the field is absent.
std::optional<std::vector<std::uint8_t>> ReadItemField(ConstRecordSpan record, int index) {
  // The result is cut to the length GetField gives, so an older, shorter item reaches the parser
  // at its own size. A field of no length counts as absent.
  ItemBytes bytes{};
  const std::size_t length = GetField(record, ItemTag(index), bytes);
  if (length == 0) return std::nullopt;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
}

bool IsItemOfMonth(const std::vector<std::uint8_t>& item, int month, int year) {
  // The size is tested first because month and year take three bytes, and a shorter item would be
  // read past its end.
  return item.size() >= 3 && item[0] == month && ReadU16(&item[1]) == year;
}

// year * 12 + month - 1 of an item, for finding the earliest.
int ItemMonthIndex(const std::vector<std::uint8_t>& item) {
  if (item.size() < 3) return -1;
  // March 2024 gives 2024 * 12 + 3 - 1 = 24290, so a later month has a larger number. The -1 of an
  // item too short to have a month keeps it out of the search.
  return ReadU16(&item[1]) * 12 + item[0] - 1;
}

// Amounts of the slots whose small remainders of rounding are not posted.
bool DropsOneStotinka(const CorrectionSlot& slot) {
  switch (slot.offset) {
    case 3:
    case 8:
    case 13:
    case 69:
    case 73:
      return true;
    default:
      return false;
  }
}

const CorrectionSlot* SlotOfPostedCode(std::uint32_t code) {
  for (const CorrectionSlot& slot : CorrectionSlots()) {
    if (slot.postedCode == code) return &slot;
  }
  // Null means the code belongs to no slot, which is how SubtractPostedCorrectionItems passes over
  // a payslip's other items.
  return nullptr;
}

// One item per slot with an amount or a day count, under the posted or the
// master code of the slot.
void AddSlotItems(PayrollRecord& payslip, const CorrectionTotals& totals, bool master) {
  for (const CorrectionSlot& slot : CorrectionSlots()) {
    const std::uint16_t code = master ? slot.masterCode : slot.postedCode;
    // A slot may have a code in one set and none in the other; without one it makes no item.
    if (code == 0) continue;
    // The slot names its amount and days by pointers to members, so one loop serves all the
    // totals. The days pointer may be null and has to be tested before use.
    const std::int32_t cents = totals.*slot.amount;
    const int days = slot.days ? totals.*slot.days : 0;
    if (cents == 0 && days == 0) continue;
    if (IsCorrectionDeductionCode(code))
      (void)AddDeductionItem(code, 0, cents * 0.01, payslip);
    else
      (void)AddAccrualItem(code, float(days), cents * 0.01, payslip);
  }
}

}  // namespace

bool ParseCorrectionRecord(CorrectionTotals& out, int month, int year, ConstRecordSpan record) {
  out = {};
  out.month = std::uint8_t(month);
  out.year = std::uint16_t(year);
  for (int i = 0; i < kMaxPostedCorrections; ++i) {
    const auto item = ReadItemField(record, i);
    // Neither an absent field nor an item that fails to parse ends the search. Parsing goes into a
    // separate value, so on false `out` is still the empty correction of the month asked for.
    if (!item || !IsItemOfMonth(*item, month, year)) continue;
    CorrectionTotals widened;
    if (!ParseCorrectionTotals(widened, *item)) continue;
    out = widened;
    return true;
  }
  return false;
}

bool ReadPostedCorrection(std::uint32_t employeeId, int month, int year, CorrectionTotals& out) {
  RecordBuffer record{};
  if (employeeId == 0 || !TableReadRecord(kTablePostedCorrections, employeeId, record)) {
    // Leaves the same empty correction as ParseCorrectionRecord does when it finds none, so month
    // and year are set whatever the result.
    out = {};
    out.month = std::uint8_t(month);
    out.year = std::uint16_t(year);
    return false;
  }
  return ParseCorrectionRecord(out, month, year, record);
}

std::size_t StoreCorrectionItem(const CorrectionTotals* item, RecordSpan record,
                                std::size_t bufferSize) {
  // A bufferSize of 0 means the whole span, and a larger size than the span is cut to it.
  const std::size_t limit = bufferSize == 0 ? record.size() : std::min(bufferSize, record.size());
  if (!item) return MeasureRecord(record);
  std::array<std::uint8_t, kCorrectionTotalsSize> bytes{};
  StoreCorrectionTotals(*item, bytes);
  // At most one round makes room: a deleted field is the first free one then.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kMaxPostedCorrections; ++i) {
      const auto present = ReadItemField(record, i);
      if (!present || IsItemOfMonth(*present, item->month, item->year))
        return SetField(record, ItemTag(i), bytes.data(), bytes.size(), limit);
    }
    // Reached when other months hold all the fields. The lowest month number goes, and the second
    // round puts the new item in its field: of December 2023 (24287) and January 2024 (24288) the
    // first is given up. The fields are therefore not in month order.
    int earliest = -1, earliestIndex = 12 * 2100;
    for (int i = 0; i < kMaxPostedCorrections; ++i) {
      const int index =
          ItemMonthIndex(ReadItemField(record, i).value_or(std::vector<std::uint8_t>{}));
      if (index >= 0 && index < earliestIndex) {
        earliestIndex = index;
        earliest = i;
      }
    }
    // No field has a month that can be compared, so nothing is deleted and the record stays as it
    // was.
    if (earliest < 0) break;
    SetField(record, ItemTag(earliest), nullptr, 0, limit);
  }
  return MeasureRecord(record);
}

bool SavePostedCorrection(std::uint32_t employeeId, const CorrectionTotals& item) {
  if (employeeId == 0) return false;
  CorrectionTotals stored = item;
  for (const CorrectionSlot& slot : CorrectionSlots()) {
    std::int32_t& cents = stored.*slot.amount;
    // Changes the copy, so the caller's totals keep their remainders. In these slots -1 and 1
    // become 0, while -2 and 2 are stored.
    if (DropsOneStotinka(slot) && cents >= -1 && cents <= 1) cents = 0;
  }
  RecordBuffer record{};
  const bool wasRead = TableReadOrNewRecord(kTablePostedCorrections, employeeId, record);
  // Has to be copied before StoreCorrectionItem changes the record, since the write is given both
  // states.
  const RecordBuffer read = record;
  StoreCorrectionItem(&stored, record, record.size());
  return TableWriteRecord(kTablePostedCorrections, StoreBase(wasRead, read), record);
}

bool DropCorrectionItem(RecordSpan record, int month, int year) {
  int found = -1, present = 0;
  // Counts the fields up to the first absent one and notes the first item of the month on the way.
  for (; present < kMaxPostedCorrections; ++present) {
    const auto item = ReadItemField(record, present);
    if (!item) break;
    if (found < 0 && IsItemOfMonth(*item, month, year)) found = present;
  }
  if (found < 0) return false;
  // Closes the gap, as this count would stop at it next time. With five items and the second one
  // found, items 2, 3 and 4 move to 1, 2 and 3 and field 4 is deleted. `next` has a value here
  // because i + 1 is below `present`.
  for (int i = found; i + 1 < present; ++i) {
    const auto next = ReadItemField(record, i + 1);
    SetField(record, ItemTag(i), next->data(), next->size(), record.size());
  }
  SetField(record, ItemTag(present - 1), nullptr, 0, record.size());
  return true;
}

bool DropCorrectionOfMonth(std::uint32_t employeeId, int month, int year) {
  RecordBuffer record{};
  if (employeeId == 0 || !TableReadRecord(kTablePostedCorrections, employeeId, record))
    return false;
  const RecordBuffer read = record;
  // When the month has no item, the && skips the write and the result is false.
  return DropCorrectionItem(record, month, year) &&
         TableUpdateRecord(kTablePostedCorrections, read, record);
}

void AddMasterCorrectionOfMonth(CorrectionTotals& totals, const StructuredArray& masterCorrections,
                                int month, int year) {
  // Entries of another size cannot be parsed as this type, so the totals are left alone.
  if (std::size_t(masterCorrections.ItemSize()) != kPayrollMasterCorrectionSize) return;
  for (int i = 0; i < masterCorrections.Count(); ++i) {
    const PayrollMasterCorrection entry =
        ParsePayrollMasterCorrection(masterCorrections.ItemBytes<kPayrollMasterCorrectionSize>(i));
    // Matches the month of `collected`, while AddMasterCorrectionItems matches the month of
    // `payslip` in the same kind of entry. The first match ends the search.
    if (entry.collected.month == month && entry.collected.year == year) {
      AddCorrectionTotals(totals, entry.collected);
      return;
    }
  }
}

void SubtractPostedCorrectionItems(CorrectionTotals& totals, const PackedPayroll& payslip) {
  const auto takeOff = [&](std::int16_t code, std::int32_t cents, int quantity) {
    // Packed codes are signed. The cast to 16 bits keeps a code above 32767 from widening to a
    // huge number that no slot has.
    const CorrectionSlot* slot = SlotOfPostedCode(std::uint16_t(code));
    if (!slot) return;
    // Worked out in 64 bits because the difference of two 32-bit amounts may not fit in 32.
    totals.*slot->amount = std::int32_t(std::int64_t(totals.*slot->amount) - cents);
    // Quantities are in hundredths, and days are whole: 250 gives 300 / 100 = 3, 249 gives 2.
    // Deductions pass 0, which takes off no days.
    if (slot->days) AddCorrectionDays(totals.*slot->days, -((quantity + 50) / 100), totals);
  };
  for (int i = 0; i < std::min<int>(payslip.accrualCount, kMaxPayslipItems); ++i)
    takeOff(payslip.accrualCodes[std::size_t(i)], payslip.accrualAmounts[std::size_t(i)],
            payslip.accrualQuantities[std::size_t(i)]);
  for (int i = 0; i < std::min<int>(payslip.deductionCount, kMaxPayslipItems); ++i)
    takeOff(payslip.deductionCodes[std::size_t(i)], payslip.deductionAmounts[std::size_t(i)], 0);
}

void AddPostedCorrectionItems(PayrollRecord& payslip, int month, int year) {
  // Held until the return, so reading the correction and adding its items happen under one lock.
  const EngineLock engine;
  if (payslip.employeeId == 0 || month == 0 || year == 0) return;
  CorrectionTotals posted;
  if (!ReadPostedCorrection(payslip.employeeId, month, year, posted)) return;
  AddSlotItems(payslip, posted, false);
}

void AddMasterCorrectionBlock(PayrollRecord& payslip, const CorrectionTotals& block) {
  AddSlotItems(payslip, block, true);
}

void AddMasterCorrectionItems(PayrollRecord& payslip, int month, int year) {
  const EngineLock engine;
  StructuredArray entries(nullptr, nullptr, kPayrollMasterCorrectionSize);
  LoadPayrollMasterCorrections(payslip.employeeId, entries);
  for (int i = 0; i < entries.Count(); ++i) {
    const PayrollMasterCorrection entry =
        ParsePayrollMasterCorrection(entries.ItemBytes<kPayrollMasterCorrectionSize>(i));
    // An entry has two blocks; the one for the payslip's month supplies the items, under the
    // master codes. Later entries of the same month are not looked at.
    if (entry.payslip.month == month && entry.payslip.year == year) {
      AddMasterCorrectionBlock(payslip, entry.payslip);
      return;
    }
  }
}
