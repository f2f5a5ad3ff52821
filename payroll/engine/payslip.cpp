#include "payroll/engine/payslip.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "payroll/engine/money.h"
#include "payroll/engine/payslip_changes.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/errors_log.h"
#include "shared/records/shown_values.h"
#include "shared/records/payroll_fields.h"

namespace {

using Tags = PayslipTableRecord;

// Errors.log entries of this module, each written once in a run: the same
// damaged payslip is packed and unpacked again on every recalculation pass.
void NoteOnce(const std::string& key, std::string_view fileName, const std::string& text) {
  static std::mutex mutex;
  static std::set<std::string> noted;
  {
    std::lock_guard lock(mutex);
    if (!noted.insert(key).second) return;
  }
  std::string entry = FormatErrorsLogHeader(GetProgramFolder() / std::string(fileName));
  entry += "\r\n";
  entry += text;
  (void)AppendErrorsLog(entry);  // the log is the last place to tell
}

// A stored quantity in its unit, held at 0..65535.
std::uint16_t StoredQuantity(std::int32_t units, double value, double unit,
                             std::uint32_t employeeId, int code) {
  if (units >= 0 && units <= Tags::kMaxStoredQuantity) return static_cast<std::uint16_t>(units);
  const std::int32_t held = std::clamp(units, 0, Tags::kMaxStoredQuantity);
  const int decimals = unit < 0.005 ? 3 : 2;
  NoteOnce(
      StrPrintf("q/%u/%d", employeeId, code), "Payroll.dat",
      StrPrintf("%s %u, %s %d: %s %s %s %s.", "Служител"_cp.c_str(), employeeId, "вид"_cp.c_str(),
                code, "количеството"_cp.c_str(), FormatFixed(value, decimals).c_str(),
                "не се побира в записа и е записано като"_cp.c_str(),
                FormatFixed(held * unit, decimals).c_str()));
  return static_cast<std::uint16_t>(held);
}

// An item that found its list full is missing from the payslip.
void NoteFullList(std::uint32_t employeeId, std::uint16_t code, double amount) {
  NoteOnce(StrPrintf("full/%u/%u", employeeId, unsigned(code)), "Payroll.dat",
           StrPrintf("%s %u, %s %u (%s): %s", "Служител"_cp.c_str(), employeeId, "вид"_cp.c_str(),
                     unsigned(code), FormatFixed(amount, 2).c_str(),
                     "фишът вече има 32 пера от този вид и перото не е записано."_cp.c_str()));
}

std::int32_t ClampSum(std::int64_t sum) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

int ClampCount(int count) {
  return std::clamp(count, 0, kMaxPayslipItems);
}

// Inserts at the position (clamped to the list), shifting later items up;
// false when the list is full.
template <typename Codes, typename Quantities, typename Amounts>
bool InsertItem(int position, std::uint16_t code, float quantity, double amount,
                std::uint8_t& count, Codes& codes, Quantities& quantities, Amounts& amounts) {
  const int n = count;
  if (n >= kMaxPayslipItems) return false;
  position = std::clamp(position, 0, n);
  for (int i = n; i > position; --i) {
    codes[i] = codes[i - 1];
    quantities[i] = quantities[i - 1];
    amounts[i] = amounts[i - 1];
  }
  codes[position] = code;
  quantities[position] = quantity;
  amounts[position] = amount;
  count = static_cast<std::uint8_t>(n + 1);
  return true;
}

template <typename Codes, typename Quantities, typename Amounts>
void RemoveItem(int index, std::uint8_t& count, Codes& codes, Quantities& quantities,
                Amounts& amounts) {
  const int n = ClampCount(count);
  if (index < 0 || index >= n) return;
  for (int i = index; i + 1 < n; ++i) {
    codes[i] = codes[i + 1];
    quantities[i] = quantities[i + 1];
    amounts[i] = amounts[i + 1];
  }
  codes[n - 1] = 0;
  quantities[n - 1] = 0;
  amounts[n - 1] = 0;
  count = static_cast<std::uint8_t>(n - 1);
}

void WriteItem(RecordSpan record, FieldTag tag, std::int16_t code, std::uint16_t quantity,
               std::int32_t amount) {
  std::array<std::uint8_t, Tags::kItemSize> item{};
  WriteU16(&item[0], static_cast<std::uint16_t>(code));
  WriteU16(&item[2], quantity);
  WriteU32(&item[4], static_cast<std::uint32_t>(amount));
  SetField(record, tag, item.data(), item.size(), record.size());
}

struct StoredItem {
  std::int16_t code = 0;
  std::uint16_t quantity = 0;
  std::int32_t amount = 0;
};

StoredItem ReadItem(ConstRecordSpan record, int tag) {
  std::array<std::uint8_t, Tags::kItemSize> item{};
  if (tag > std::numeric_limits<std::int16_t>::max()) return {};
  GetField(record, FieldTag(static_cast<std::int16_t>(tag)), item, item.size());
  return {ReadI16(&item[0]), ReadU16(&item[2]), ReadI32(&item[4])};
}

}  // namespace

// ---- item lists -------------------------------------------------------------------

bool AddAccrualItem(std::uint16_t code, float quantity, double amount, PayrollRecord& record) {
  if (InsertItem(record.accrualCount, code, quantity, amount, record.accrualCount,
                 record.accrualCodes, record.accrualQuantities, record.accrualAmounts))
    return true;
  NoteFullList(record.employeeId, code, amount);
  return false;
}

void RemoveAccrualItem(int index, PayrollRecord& record) {
  RemoveItem(index, record.accrualCount, record.accrualCodes, record.accrualQuantities,
             record.accrualAmounts);
}

bool AddDeductionItem(std::uint16_t code, float quantity, double amount, PayrollRecord& record) {
  return InsertDeductionItem(record.deductionCount, code, quantity, amount, record);
}

bool InsertDeductionItem(int position, std::uint16_t code, float quantity, double amount,
                         PayrollRecord& record) {
  if (InsertItem(position, code, quantity, amount, record.deductionCount, record.deductionCodes,
                 record.deductionQuantities, record.deductionAmounts))
    return true;
  NoteFullList(record.employeeId, code, amount);
  return false;
}

void RemoveDeductionItem(int index, PayrollRecord& record) {
  RemoveItem(index, record.deductionCount, record.deductionCodes, record.deductionQuantities,
             record.deductionAmounts);
}

namespace {

// One list of a payslip's items.
struct ItemList {
  std::uint8_t& count;
  std::array<std::uint16_t, kMaxPayslipItems>& codes;
  std::array<float, kMaxPayslipItems>& quantities;
  std::array<double, kMaxPayslipItems>& amounts;
};

// An item as the editor showed it: its code, quantity and amount, and how
// many items equal to it come before it in its list (so that two equal
// items are two).
struct ShownItem {
  std::uint16_t code = 0;
  float quantity = 0;
  double amount = 0;
  int repeat = 0;

  bool operator==(const ShownItem&) const = default;
};

std::vector<ShownItem> ItemsOf(const ItemList& list) {
  std::vector<ShownItem> items;
  for (int i = 0; i < ClampCount(list.count); ++i) {
    ShownItem item{list.codes[std::size_t(i)], list.quantities[std::size_t(i)],
                   list.amounts[std::size_t(i)], 0};
    item.repeat = int(std::count(items.begin(), items.end(), item));
    items.push_back(item);
  }
  return items;
}

// The list's changes (ShownListChanges: an edited item of the code of a
// shown one left over is that one changed) put over the target's items
// through the one list merge: an item is the target's item equal to the one
// shown, and no other.  Those whose item is not there as shown any more are
// counted in `refused`, the target's list left as it was for them; false
// when the list cannot take an added item (it then holds what fitted).
bool ApplyListChanges(const ItemList& shown, const ItemList& edited, const ItemList& target,
                      int& refused) {
  const std::vector<ShownItem> before = ItemsOf(shown);
  const std::vector<ShownItem> after = ItemsOf(edited);
  const auto sameCode = [](const ShownItem& a, const ShownItem& b) { return a.code == b.code; };
  const auto changes = ShownListChanges<ShownItem>(before, after, sameCode);
  std::vector<ShownItem> items = ItemsOf(target);
  const auto asShownOnly = [](const ShownItem&, const ShownItem&) { return false; };
  const auto whatTheUserSet = [](const ShownItem*, const ShownItem& now, const ShownItem&) {
    return now;
  };
  refused += int(ApplyShownChanges(items, changes, asShownOnly, whatTheUserSet).Count());
  bool fitted = true;
  target.count = 0;
  for (const ShownItem& item : items)
    fitted = InsertItem(target.count, item.code, item.quantity, item.amount, target.count,
                        target.codes, target.quantities, target.amounts) &&
             fitted;
  for (std::size_t i = target.count; i < kMaxPayslipItems; ++i) {
    target.codes[i] = 0;
    target.quantities[i] = 0;
    target.amounts[i] = 0;
  }
  return fitted;
}

ItemList Accruals(PayrollRecord& p) {
  return {p.accrualCount, p.accrualCodes, p.accrualQuantities, p.accrualAmounts};
}
ItemList Deductions(PayrollRecord& p) {
  return {p.deductionCount, p.deductionCodes, p.deductionQuantities, p.deductionAmounts};
}

}  // namespace

PayslipItemMerge ApplyPayslipItemChanges(const PayrollRecord& shown, const PayrollRecord& edited,
                                         PayrollRecord& target) {
  PayrollRecord before = shown;
  PayrollRecord after = edited;
  PayslipItemMerge result;
  const bool accruals =
      ApplyListChanges(Accruals(before), Accruals(after), Accruals(target), result.refused);
  const bool deductions =
      ApplyListChanges(Deductions(before), Deductions(after), Deductions(target), result.refused);
  result.fitted = accruals && deductions;
  return result;
}

// ---- conversions --------------------------------------------------------------------

void PackPayrollItems(PackedPayroll& out, const PayrollRecord& record) {
  out = PackedPayroll{};
  out.employeeId = record.employeeId;
  out.flags = record.flags;
  const int accruals = ClampCount(record.accrualCount);
  const int deductions = ClampCount(record.deductionCount);
  out.accrualCount = static_cast<std::uint8_t>(accruals);
  out.deductionCount = static_cast<std::uint8_t>(deductions);
  std::int64_t accrualSum = 0;
  std::int64_t deductionSum = 0;
  for (int i = 0; i < accruals; ++i) {
    out.accrualCodes[i] = static_cast<std::int16_t>(record.accrualCodes[i]);
    const float q = record.accrualQuantities[i];
    out.accrualQuantities[i] =
        StoredQuantity(MoneyToCents(q), q, 0.01, record.employeeId, record.accrualCodes[i]);
    out.accrualAmounts[i] = MoneyToCents(record.accrualAmounts[i]);
    accrualSum += out.accrualAmounts[i];
  }
  for (int i = 0; i < deductions; ++i) {
    out.deductionCodes[i] = static_cast<std::int16_t>(record.deductionCodes[i]);
    const float q = record.deductionQuantities[i];
    out.deductionQuantities[i] = StoredQuantity(MoneyToThousandths(q), q, 0.001, record.employeeId,
                                                record.deductionCodes[i]);
    out.deductionAmounts[i] = MoneyToCents(record.deductionAmounts[i]);
    deductionSum += out.deductionAmounts[i];
  }
  out.accrualSum = ClampSum(accrualSum);
  out.deductionSum = ClampSum(deductionSum);
  out.taxBase = MoneyToCents(record.taxBase);
  out.insurableIncome = MoneyToCents(record.insurableIncome);
  out.holidayBase = MoneyToCents(record.holidayBase);
}

std::size_t WritePayrollFields(const PackedPayroll& packed, RecordSpan record) {
  if (record.size() <= kRecordHeaderSize) return 0;
  const std::size_t limit = record.size();
  // The item tags the record holds before, found in one walk.
  const FieldTag lastHeld =
      HighestFieldTagIn(record, kPayrollFieldFirstItem, kPayrollFieldLastItem);
  SetFieldInt(record, kPayrollFieldFlags, packed.flags, 1, limit);
  SetFieldInt(record, kPayrollFieldTaxBase, packed.taxBase, 4, limit);
  SetFieldInt(record, kPayrollFieldInsurableIncome, packed.insurableIncome, 4, limit);
  SetFieldInt(record, kPayrollFieldHolidayBase, packed.holidayBase, 4, limit);
  const int accruals = ClampCount(packed.accrualCount);
  const int deductions = ClampCount(packed.deductionCount);
  SetFieldInt(record, kPayrollFieldAccrualCount, accruals, 1, limit);
  SetFieldInt(record, kPayrollFieldDeductionCount, deductions, 1, limit);
  FieldTag tag = kPayrollFieldFirstItem;
  for (int i = 0; i < accruals; ++i, ++tag) {
    WriteItem(record, tag, packed.accrualCodes[i], packed.accrualQuantities[i],
              packed.accrualAmounts[i]);
  }
  for (int i = 0; i < deductions; ++i, ++tag) {
    WriteItem(record, tag, packed.deductionCodes[i], packed.deductionQuantities[i],
              packed.deductionAmounts[i]);
  }
  // Every item tag after the last item goes, not only up to the first gap: a
  // damaged record may hold a stale item beyond one.
  for (; lastHeld != kNoField && tag <= lastHeld; ++tag) SetField(record, tag, nullptr, 0, limit);
  return MeasureRecord(record);
}

std::size_t PackPayroll(const PayrollRecord& record, RecordSpan buffer) {
  if (buffer.size() <= kRecordHeaderSize) return 0;
  PackedPayroll packed;
  PackPayrollItems(packed, record);
  return WritePayrollFields(packed, buffer);
}

void UnpackPayrollItems(PackedPayroll& out, ConstRecordSpan record) {
  out = PackedPayroll{};
  if (record.size() < kRecordHeaderSize) return;
  out.employeeId = GetRecordId(record);
  out.flags = static_cast<std::uint8_t>(GetFieldInt(record, kPayrollFieldFlags, 1));
  out.taxBase = GetFieldInt(record, kPayrollFieldTaxBase, 4);
  out.insurableIncome = GetFieldInt(record, kPayrollFieldInsurableIncome, 4);
  out.holidayBase = GetFieldInt(record, kPayrollFieldHolidayBase, 4);
  const int storedAccruals = GetFieldInt(record, kPayrollFieldAccrualCount, 1);
  const int storedDeductions = GetFieldInt(record, kPayrollFieldDeductionCount, 1);
  const int accruals = ClampCount(storedAccruals);
  const int deductions = ClampCount(storedDeductions);
  if (accruals != storedAccruals || deductions != storedDeductions) {
    NoteOnce(StrPrintf("n/%u", out.employeeId), "Payroll.dat",
             StrPrintf("%s %u: %d %s %d %s", "Фиш на служител"_cp.c_str(), out.employeeId,
                       storedAccruals, "начисления и"_cp.c_str(), storedDeductions,
                       "удръжки, повече от 32; прочетени са първите 32 от всеки вид."_cp.c_str()));
  }
  out.accrualCount = static_cast<std::uint8_t>(accruals);
  out.deductionCount = static_cast<std::uint8_t>(deductions);
  std::int64_t accrualSum = 0;
  std::int64_t deductionSum = 0;
  for (int i = 0; i < accruals; ++i) {
    const StoredItem item = ReadItem(record, kPayrollFieldFirstItem.Number() + i);
    out.accrualCodes[i] = item.code;
    out.accrualQuantities[i] = item.quantity;
    out.accrualAmounts[i] = item.amount;
    accrualSum += item.amount;
  }
  // The deductions stand after all the stored accruals, even those past 32.
  for (int i = 0; i < deductions; ++i) {
    const StoredItem item = ReadItem(record, kPayrollFieldFirstItem.Number() + storedAccruals + i);
    out.deductionCodes[i] = item.code;
    out.deductionQuantities[i] = item.quantity;
    out.deductionAmounts[i] = item.amount;
    deductionSum += item.amount;
  }
  out.accrualSum = ClampSum(accrualSum);
  out.deductionSum = ClampSum(deductionSum);
}

void UnpackPayroll(PayrollRecord& out, ConstRecordSpan record) {
  out = PayrollRecord{};
  if (record.size() < kRecordHeaderSize) return;
  PackedPayroll packed;
  UnpackPayrollItems(packed, record);
  out.employeeId = packed.employeeId;
  out.flags = packed.flags;
  out.accrualCount = packed.accrualCount;
  for (int i = 0; i < packed.accrualCount; ++i) {
    out.accrualCodes[i] = static_cast<std::uint16_t>(packed.accrualCodes[i]);
    out.accrualQuantities[i] = static_cast<float>(CentsToMoney(packed.accrualQuantities[i]));
    out.accrualAmounts[i] = CentsToMoney(packed.accrualAmounts[i]);
  }
  out.deductionCount = packed.deductionCount;
  for (int i = 0; i < packed.deductionCount; ++i) {
    out.deductionCodes[i] = static_cast<std::uint16_t>(packed.deductionCodes[i]);
    out.deductionQuantities[i] =
        static_cast<float>(ThousandthsToValue(packed.deductionQuantities[i]));
    out.deductionAmounts[i] = CentsToMoney(packed.deductionAmounts[i]);
  }
  out.totalAccruals = CentsToMoney(packed.accrualSum);
  out.totalDeductions = CentsToMoney(packed.deductionSum);
  out.taxBase = CentsToMoney(packed.taxBase);
  out.insurableIncome = CentsToMoney(packed.insurableIncome);
  out.holidayBase = CentsToMoney(packed.holidayBase);
}

std::uint16_t ConvertOldDeductionQuantity(std::uint16_t hundredths, std::string_view fileName,
                                          std::uint32_t recordId, std::int32_t code) {
  const std::int32_t thousandths = MoneyToThousandths(CentsToMoney(hundredths));
  if (thousandths <= Tags::kMaxStoredQuantity)
    return static_cast<std::uint16_t>(std::max(thousandths, 0));
  NoteOnce(
      StrPrintf("c/%s/%u/%d/%u", std::string(fileName).c_str(), recordId, code, hundredths),
      fileName,
      StrPrintf("%s %u, %s %d: %s %s %s.", "Запис"_cp.c_str(), recordId, "вид"_cp.c_str(), code,
                "стойността"_cp.c_str(), FormatFixed(CentsToMoney(hundredths), 2).c_str(),
                "не се побира в записа след преобразуването и е записана като 65.535"_cp.c_str()));
  return static_cast<std::uint16_t>(Tags::kMaxStoredQuantity);
}
