/*
 * Builds the monthly payroll recapitulation as a flat byte buffer of equally long rows, each a
 * small header, a label and one amount per slot. BuildRecap turns the grouping kind into a
 * request, BuildRecapRows lays out the header, item and fund rows, and VisitEmployee then adds the
 * staff one by one. Slot 0 holds the overall total, and the slots after it belong to the groups.
 * The frame has to stand before the first employee is visited, because item amounts go only to
 * rows that exist. Subtotals depend on row positions, so they are computed after the empty item
 * rows are gone, and empty columns are removed last.
 */
#include "payroll/reports/recap/recap_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/master_corrections.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/reports/recap/contribution_rows.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"
#include "shared/records/raw_file.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace {

constexpr std::int16_t kPaymentNameField = kKindFieldShortName;  // field 7
constexpr std::int16_t kEmployerNameField = 60;
constexpr std::int16_t kDivisionNameField = 2;
// Together with table 1030 this field also forms grouping 3 in RecapGrouping.
constexpr std::int16_t kStaffFieldDivision = 300;
constexpr std::int16_t kStaffFieldEgn = 150;
constexpr std::int16_t kStaffFieldForeigner = 140;
constexpr std::int16_t kStaffFieldBirthDate = 320;
constexpr std::int32_t kTableDivisions = 1030;
// Counted in bytes of the codepage, which has one byte per letter.
constexpr std::size_t kMaxLabel = 64;

bool IsFlagged(std::span<const std::uint8_t> record) {
  return !record.empty() && (record[0] & kRecordDeleted) != 0;
}

std::uint32_t FieldU32(std::span<const std::uint8_t> record, std::int16_t tag) {
  return static_cast<std::uint32_t>(GetFieldInt(record, tag, 4));
}

// The text takes its length from the call's result, so the buffer needs no terminator.
std::string TableText(std::int32_t table, std::uint32_t id, std::int16_t tag) {
  std::array<char, 512> buffer{};
  const std::size_t length = TableGetFieldString(table, id, tag, buffer);
  return std::string(buffer.data(), length);
}

std::string Cut(std::string_view text, std::size_t size) {
  return std::string(text.substr(0, std::min(text.size(), size)));
}

// The rank of an item row among the payment items.
struct ItemRank {
  int deduction;
  int notWageFund;
  int absence;
  int classOrder;
  auto operator<=>(const ItemRank&) const = default;
};

// Deductions come last, class 1 comes first, and outside class 1 absences follow the other
// accruals. An accrual of class 2 ranks {0, 1, 0, 2} and so stands before an absence of class 3
// with {0, 1, 1, 1}, because the absence flag is compared before the class order.
ItemRank RankOf(const PaymentKind& kind) {
  const int cls = kind.fundType;
  const int order = cls == 1 ? 0 : cls > 2 ? 1 : cls == 2 ? 2 : 3;
  return {kind.kind == kKindDeduction ? 1 : 0, cls == 1 ? 0 : 1, kind.kind == kKindAbsence ? 1 : 0,
          order};
}

bool IsAccrualSide(const PaymentKind& kind) {
  return kind.kind == kKindAccrual || kind.kind == kKindAbsence;
}

}  // namespace

// ---- grouping and kinds ----------------------------------------------------------------

void RecapGrouping(int kind, RecapRequest& request) {
  // Sets the group table, its name field and the staff field that points into it. Kinds outside 2
  // to 8 leave all three at 0; kind 1 groups by age without a table, and the methods recognise it
  // by groupingKind_.
  static constexpr std::array<std::pair<std::int32_t, std::int16_t>, 9> kGroupings = {{
      {0, 0},
      {0, 0},
      {1045, 205},
      {1030, 300},
      {1040, 200},
      {1050, 170},
      {1070, 260},
      {1060, 160},
      {1150, 485},
  }};
  request.groupTable = 0;
  request.groupNameField = 0;
  request.staffGroupField = 0;
  if (kind < 2 || kind > 8) return;
  request.groupTable = kGroupings[std::size_t(kind)].first;
  request.staffGroupField = kGroupings[std::size_t(kind)].second;
  request.groupNameField = 2;
}

RecapPaymentKinds CurrentRecapPaymentKinds() {
  RecapPaymentKinds out;
  {
    // Under the engine lock: never a past month's overlay of a calculation
    // running meanwhile.
    EngineLock engineLock;
    // Taken after the engine lock; other code that needs both must keep this order to avoid a
    // deadlock. Both are released before the names are read from the table, which works on the
    // copy.
    std::lock_guard lock(PaymentKindCatalogueMutex());
    const std::span<const PaymentKind> kinds = PaymentKinds();
    out.kinds.assign(kinds.begin(), kinds.end());
  }
  for (const PaymentKind& kind : out.kinds)
    out.names[kind.code] = TableText(kTablePaymentKinds, kind.code, kPaymentNameField);
  return out;
}

namespace {

// Inserts the entry in code order; false for code 0 or a code present.
bool InsertKind(RecapPaymentKinds& out, const PaymentKind& entry) {
  // The binary search needs the list sorted by code, and inserting at the found place keeps it so.
  const auto it =
      std::lower_bound(out.kinds.begin(), out.kinds.end(), entry.code,
                       [](const PaymentKind& e, std::uint32_t c) { return e.code < c; });
  if (entry.code == 0 || (it != out.kinds.end() && it->code == entry.code)) return false;
  out.kinds.insert(it, entry);
  return true;
}

// The kinds of Payments.bin the catalogue lacks.
void AddCachedKinds(RecapPaymentKinds& out) {
  const auto bytes = LoadFileToGlobal(GetPaymentKindCachePath());
  // A missing file adds nothing, and a cut-off record at the end is ignored. Kinds from here get
  // no name, so AddPaymentItemRows labels them with their code.
  for (std::size_t at = 0; bytes && at + kPaymentKindSize <= bytes->size(); at += kPaymentKindSize)
    InsertKind(out, ParsePaymentKind(bytes->data() + at));
}

}  // namespace

// The month's archived table comes first and the cached file only fills gaps, because InsertKind
// keeps the entry already present. Without an archive the current kinds take the place of the
// archived ones.
RecapPaymentKinds ArchivedRecapPaymentKinds(int month, int year) {
  const RawTableFile file = OpenRawTableFile(GetArchiveFilePath(kTablePaymentKinds, month, year));
  if (!file.valid()) {
    RecapPaymentKinds out = CurrentRecapPaymentKinds();
    AddCachedKinds(out);
    return out;
  }
  RecapPaymentKinds out;
  for (std::uint32_t n = 0; n < file.header.RecordsCount; ++n) {
    RecordBuffer record{};
    // A failed read ends the loop but keeps the kinds read so far.
    if (!ReadRawTableRecordAt(file, n, record)) break;
    // The name is stored only for an accepted entry, so a repeated code cannot replace the first
    // one's name.
    if (InsertKind(out, BuildPaymentKindEntry(record)))
      out.names[GetRecordId(record)] = GetFieldText(record, kPaymentNameField);
  }
  AddCachedKinds(out);
  ApplySocialExpenseKindGroups(out.kinds);
  return out;
}

// ---- rows ----------------------------------------------------------------------------------

std::int16_t RecapTable::RowSection(int row) const {
  return ReadI16(Row(row) + 1);
}

std::int32_t RecapTable::RowKey(int row) const {
  return ReadI32(Row(row) + 4);
}

std::string RecapTable::RowLabel(int row) const {
  const char* label = reinterpret_cast<const char*>(Row(row) + kRecapLabelOffset);
  // The length is bounded by the field, so a label that fills it entirely needs no terminating
  // zero.
  return std::string(label, strnlen(label, kRecapLabelSize));
}

// Clears the whole field first, so that a shorter label leaves no rest of the old one. A label of
// 64 bytes is kept whole, while one of 65 or more is cut to 63.
void RecapTable::SetRowLabel(int row, std::string_view label) {
  std::uint8_t* p = Row(row) + kRecapLabelOffset;
  std::fill_n(p, kRecapLabelSize, std::uint8_t{0});
  if (label.size() > kMaxLabel) label = label.substr(0, kMaxLabel - 1);
  std::copy(label.begin(), label.end(), p);
}

double RecapTable::Amount(int row, int slot) const {
  double value;
  // Rows are packed bytes, and an amount need not lie on an 8-byte boundary, hence the copy
  // instead of a pointer cast. Row and slot are not checked here; the caller has to keep them in
  // range.
  std::memcpy(&value, Row(row) + kRecapRowHeaderSize + 8 * std::size_t(slot), 8);
  return value;
}

void RecapTable::SetAmount(int row, int slot, double amount) {
  std::memcpy(Row(row) + kRecapRowHeaderSize + 8 * std::size_t(slot), &amount, 8);
}

// Gives the first matching amount row at or after from, or -1. The index holds only until a row is
// inserted or removed above it.
int RecapTable::FindRow(int section, int subKind, std::int32_t key, int from) const {
  for (int i = std::max(from, 0); i < RowCount(); ++i)
    if (RowKind(i) == kRecapAmounts && RowSection(i) == section && RowSubKind(i) == subKind &&
        RowKey(i) == key)
      return i;
  return -1;
}

// A stride must cover the header and at least one whole amount. After a refusal stride_ is 0,
// which makes InsertRecapRow reject rows as well.
bool RecapTable::BeginRecapRows(std::size_t stride) {
  rows_.clear();
  if (stride < kRecapRowHeaderSize + 8 || (stride - kRecapRowHeaderSize) % 8 != 0) {
    stride_ = 0;
    return false;
  }
  stride_ = stride;
  rows_.reserve(stride * 64);
  return true;
}

bool RecapTable::AppendRecapRow(int kind, int section, int subKind, std::int32_t key,
                                std::string_view label) {
  return InsertRecapRow(RowCount(), kind, section, subKind, key, label);
}

bool RecapTable::InsertRecapRow(int index, int kind, int section, int subKind, std::int32_t key,
                                std::string_view label) {
  if (stride_ == 0) return false;
  // An index past the end appends, which is how AppendRecapRow works.
  index = std::clamp(index, 0, RowCount());
  // The new row is all zero bytes, so its amounts start at 0.0. The buffer may move here, so the
  // row pointer is taken only afterwards.
  rows_.insert(rows_.begin() + std::ptrdiff_t(std::size_t(index) * stride_), stride_,
               std::uint8_t{0});
  std::uint8_t* p = Row(index);
  // Header layout: byte 0 the kind, bytes 1 and 2 the section, byte 3 the subkind, bytes 4 to 7
  // the key. RowSection and RowKey read the same offsets.
  p[0] = static_cast<std::uint8_t>(kind);
  WriteU16(p + 1, static_cast<std::uint16_t>(section));
  p[3] = static_cast<std::uint8_t>(subKind);
  WriteU32(p + 4, static_cast<std::uint32_t>(key));
  SetRowLabel(index, label);
  return true;
}

void RecapTable::RemoveRecapRow(int index) {
  if (index < 0 || index >= RowCount()) return;
  const auto at = rows_.begin() + std::ptrdiff_t(std::size_t(index) * stride_);
  rows_.erase(at, at + std::ptrdiff_t(stride_));
}

// Tests bytes, not values: each slot has to be exactly +0.0. Amounts such as 5 and -5 cancel to
// that, but a tiny rounding rest keeps the row. An index out of range counts as zero.
bool RecapTable::IsRecapRowZero(int index) const {
  if (index < 0 || index >= RowCount()) return true;
  const std::uint8_t* p = Row(index) + kRecapRowHeaderSize;
  return std::all_of(p, p + (stride_ - kRecapRowHeaderSize), [](std::uint8_t b) { return b == 0; });
}

// Each amount enters the total in slot 0 and, if given, one group slot; the test slot > 0 keeps it
// from entering slot 0 twice. A row of -1 from a failed FindRow is ignored.
void RecapTable::AddToRecapRow(int row, double amount, int slot) {
  if (row < 0 || row >= RowCount()) return;
  SetAmount(row, 0, Amount(row, 0) + amount);
  if (slot > 0 && slot < SlotCount()) SetAmount(row, slot, Amount(row, slot) + amount);
}

// Gives false and adds nothing when the code has no row, as for a deleted kind in a table of
// visible kinds only.
bool RecapTable::AddToItemRow(int section, std::int32_t key, double amount, int slot) {
  for (int i = 0; i < RowCount(); ++i)
    if (RowKind(i) == kRecapAmounts && RowSection(i) == section && RowKey(i) == key) {
      AddToRecapRow(i, amount, slot);
      return true;
    }
  return false;
}

// The key tells items from the subtotals in the same section, which are stored with key 0.
bool RecapTable::IsItemRow(int row) const {
  return RowKind(row) == kRecapAmounts && RowSection(row) == kRecapItemSection &&
         RowSubKind(row) == kRecapItem && RowKey(row) != 0;
}

// Lays out the item section: one row per kind in ranked order, then subtotals after their classes,
// the accruals total before the first deduction, and the closing totals. No amounts are set;
// ComputeRecapTotals later relies on these positions.
void RecapTable::AddPaymentItemRows(bool visibleOnly) {
  // BuildRecapRows sets ownKinds_ after loading the kinds of its month, so that they are not
  // replaced by the current ones here.
  if (!ownKinds_) kinds_ = CurrentRecapPaymentKinds();
  const auto kindOf = [&](std::int32_t code) {
    return FindPaymentKindIn(kinds_.kinds, static_cast<std::uint32_t>(code));
  };
  const int first = RowCount();
  for (const PaymentKind& kind : kinds_.kinds) {
    if (visibleOnly && kind.deleted) continue;
    const auto name = kinds_.names.find(kind.code);
    std::string label = name != kinds_.names.end() ? name->second : std::string();
    if (label.empty()) label = StrPrintf("%u", kind.code);
    AppendRecapRow(kRecapAmounts, kRecapItemSection, kRecapItem, std::int32_t(kind.code), label);
  }
  // The ranked order; rows of equal rank keep the catalogue order.
  {
    // Whole rows are copied out, sorted and written back over the same places, so the row count
    // and the rows before first stay as they were.
    std::vector<std::vector<std::uint8_t>> items;
    for (int i = first; i < RowCount(); ++i) items.emplace_back(Row(i), Row(i) + stride_);
    std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
      // The lookup finds a kind for both rows, since they were made from this same list just
      // above.
      return RankOf(*kindOf(ReadI32(a.data() + 4))) < RankOf(*kindOf(ReadI32(b.data() + 4)));
    });
    for (std::size_t i = 0; i < items.size(); ++i)
      std::copy(items[i].begin(), items[i].end(), Row(first + int(i)));
  }
  const auto classOf = [&](int row) -> const PaymentKind* {
    // Rules and rows of other sections give null, and the walks below pass over them.
    if (RowKind(row) != kRecapAmounts || RowSection(row) != kRecapItemSection) return nullptr;
    return kindOf(RowKey(row));
  };
  // The subtotals of the income classes.
  struct Subtotal {
    int subKind;
    std::string_view label;
    bool (*ofClass)(int);
  };
  static constexpr std::array<Subtotal, 3> kSubtotals = {{
      {kRecapWageFund, "Всичко ФРЗ"_cp, [](int c) { return c == 1; }},
      {kRecapSocialFund, "Всичко СБКО"_cp, [](int c) { return c == 2; }},
      {kRecapOther, "Всичко Други"_cp, [](int c) { return c == 0; }},
  }};
  for (const Subtotal& subtotal : kSubtotals) {
    bool any = false;
    for (int i = first; i < RowCount(); ++i)
      if (const PaymentKind* k = classOf(i))
        any = any || (subtotal.subKind == kRecapOther ? (k->fundType != 1 && k->fundType != 2)
                                                      : subtotal.ofClass(k->fundType));
    if (!any) continue;
    int start = -1;
    for (int i = first; i < RowCount() && start < 0; ++i)
      if (const PaymentKind* k = classOf(i);
          k && IsAccrualSide(*k) && subtotal.ofClass(k->fundType))
        start = i;
    // A class gets a subtotal only if it has an accrual or an absence; deductions alone don't open
    // one.
    if (start < 0) continue;
    int end = start + 1;
    for (; end < RowCount(); ++end) {
      const PaymentKind* k = classOf(end);
      // The group ends at the first item that is a deduction or of another class. Rows without a
      // kind, such as a rule, don't end it.
      if (k && !(IsAccrualSide(*k) && subtotal.ofClass(k->fundType))) break;
    }
    InsertRecapRow(end, kRecapRule, kRecapItemSection, 0, 0);
    InsertRecapRow(end + 1, kRecapAmounts, kRecapItemSection, subtotal.subKind, 0, subtotal.label);
    InsertRecapRow(end + 2, kRecapRule, kRecapItemSection, 0, 0);
  }
  // With no deductions the accruals total goes to the end of the rows.
  int firstDeduction = RowCount();
  for (int i = first; i < RowCount(); ++i)
    if (const PaymentKind* k = classOf(i); k && k->kind == kKindDeduction) {
      firstDeduction = i;
      break;
    }
  InsertRecapRow(firstDeduction, kRecapAmounts, kRecapItemSection, kRecapAccruals, 0,
                 "Всичко начисления"_cp);
  InsertRecapRow(firstDeduction + 1, kRecapRule, kRecapItemSection, 0, 0);
  AppendRecapRow(kRecapRule, kRecapItemSection, 0, 0);
  AppendRecapRow(kRecapAmounts, kRecapItemSection, kRecapDeductions, 0, "Всичко удръжки"_cp);
  AppendRecapRow(kRecapRule, kRecapItemSection, 0, 0);
  AppendRecapRow(kRecapAmounts, kRecapItemSection, kRecapNet, 0, "Чиста сума"_cp);
  AppendRecapRow(kRecapRule, kRecapItemSection, 0, 0);
  AppendRecapRow(kRecapAmounts, kRecapItemSection, kRecapOwed, 0, "Дължими суми"_cp);
  AppendRecapRow(kRecapTableEnd, kRecapItemSection, 0, 0);
}

// Takes only item rows from the half-open range, so subtotals inside it are not counted twice. It
// overwrites the target, which makes repeated runs give the same sums.
void RecapTable::SumRows(int target, int from, int to) {
  for (int slot = 0; slot < SlotCount(); ++slot) {
    double sum = 0;
    for (int i = from; i < to; ++i)
      if (IsItemRow(i)) sum += Amount(i, slot);
    SetAmount(target, slot, sum);
  }
}

// Works by position: each class subtotal sums the items since the previous subtotal, the accruals
// total sums all items above it, and the deductions total those between the two totals. The owed
// row is left alone, as VisitEmployee fills it.
void RecapTable::ComputeRecapTotals() {
  int start = 0;
  // The order must match that of the subtotals in AddPaymentItemRows, since each range starts
  // below the row found before.
  for (const int subKind : {kRecapWageFund, kRecapSocialFund, kRecapOther}) {
    const int row = FindRow(kRecapItemSection, subKind);
    if (row < 0) continue;
    SumRows(row, start, row);
    start = row + 1;
  }
  const int accruals = FindRow(kRecapItemSection, kRecapAccruals);
  const int deductions = FindRow(kRecapItemSection, kRecapDeductions);
  if (accruals >= 0) SumRows(accruals, 0, accruals);
  if (deductions >= 0) SumRows(deductions, accruals + 1, deductions);
  if (const int net = FindRow(kRecapItemSection, kRecapNet); net >= 0)
    for (int slot = 0; slot < SlotCount(); ++slot)
      SetAmount(net, slot,
                (accruals >= 0 ? Amount(accruals, slot) : 0) -
                    (deductions >= 0 ? Amount(deductions, slot) : 0));
  // Comes before the fund totals, so that dropped sections are neither computed nor found.
  DropEmptyFundSections();
  for (const std::int16_t fund : funds_)
    if (fund != 1) ComputeFundSectionTotals(fund);
}

// Column 0 is the label, so column c shows slot c - 1. Both the amounts and the column entry go,
// and later slots move down by one, so slot numbers taken earlier no longer hold.
void RecapTable::RemoveRecapColumn(int column) {
  if (column < 1 || column >= int(columns_.size())) return;
  const std::size_t offset = kRecapRowHeaderSize + 8 * std::size_t(column - 1);
  if (offset + 8 > stride_) return;
  std::vector<std::uint8_t> rows;
  rows.reserve(rows_.size());
  for (int i = 0; i < RowCount(); ++i) {
    const std::uint8_t* p = Row(i);
    rows.insert(rows.end(), p, p + offset);
    rows.insert(rows.end(), p + offset + 8, p + stride_);
  }
  rows_ = std::move(rows);
  stride_ -= 8;
  columns_.erase(columns_.begin() + column);
}

void RecapTable::DropEmptyRecapColumns() {
  // Runs from the last column down, so a removal does not shift the columns still to be tested.
  // The label and total columns stay even when empty.
  for (int column = int(columns_.size()) - 1; column >= 2; --column) {
    bool empty = true;
    for (int i = 0; i < RowCount() && empty; ++i) empty = Amount(i, column - 1) == 0;
    if (empty) RemoveRecapColumn(column);
  }
}

// The stored counts are capped at kMaxPayslipItems, which keeps the loops inside the payslip's
// arrays. Codes without a row are passed over.
void RecapTable::AddPayslipItems(const PayrollRecord& payslip, int slot) {
  const int accruals = std::min<int>(payslip.accrualCount, kMaxPayslipItems);
  for (int i = 0; i < accruals; ++i)
    AddToItemRow(kRecapItemSection, payslip.accrualCodes[std::size_t(i)],
                 payslip.accrualAmounts[std::size_t(i)], slot);
  const int deductions = std::min<int>(payslip.deductionCount, kMaxPayslipItems);
  for (int i = 0; i < deductions; ++i)
    AddToItemRow(kRecapItemSection, payslip.deductionCodes[std::size_t(i)],
                 payslip.deductionAmounts[std::size_t(i)], slot);
}

// Adds one payslip of a given month to a slot, for tables whose columns may cover different
// months. It gives false when no payslip is found. Unlike AddPayslipItems it leaves out card
// transfers and, in corrected mode, generated kinds.
bool RecapTable::AddPayslipToRecapColumn(std::uint32_t id, int month, int year, int currentMonth,
                                         int currentYear, int slot, bool corrected, int currency) {
  PayrollRecord payslip;
  if (month == currentMonth && year == currentYear) {
    RecordBuffer record{};
    if (!TableReadRecord(kTablePayslips, id, record)) return false;
    UnpackPayroll(payslip, record);
  } else if (!(corrected && ReadCorrectedPayroll(id, month, year, payslip)) &&
             !ReadArchivedPayroll(id, month, year, payslip)) {
    return false;
  }
  const bool euro = IsEuroPeriod(month, year);
  // Currency 1 converts only payslips of euro months and 2 only those of other months, so a
  // payslip already in the wanted currency is not converted again. Other values convert nothing.
  if (currency == 1 && euro) ConvertPayslipCurrency(payslip, false);
  if (currency == 2 && !euro) ConvertPayslipCurrency(payslip, true);
  const auto skip = [&](std::uint32_t code) { return corrected && IsGeneratedPaymentKind(code); };
  for (int i = 0; i < std::min<int>(payslip.accrualCount, kMaxPayslipItems); ++i)
    if (!skip(payslip.accrualCodes[std::size_t(i)]))
      AddToItemRow(kRecapItemSection, payslip.accrualCodes[std::size_t(i)],
                   payslip.accrualAmounts[std::size_t(i)], slot);
  for (int i = 0; i < std::min<int>(payslip.deductionCount, kMaxPayslipItems); ++i) {
    const std::uint32_t code = payslip.deductionCodes[std::size_t(i)];
    if (!IsCardTransferKind(code) && !skip(code))
      AddToItemRow(kRecapItemSection, code, payslip.deductionAmounts[std::size_t(i)], slot);
  }
  return true;
}

// ---- whole table ------------------------------------------------------------------------------

void RecapTable::FreeRecapRows() {
  // Swapping with an empty vector gives the memory back, which clear would keep as capacity.
  std::vector<std::uint8_t>().swap(rows_);
  stride_ = 0;
  columns_.clear();
  groups_ = 0;
  funds_.clear();
}

// Replaces the label of row 0, which is where AddHeaderRows puts the title. An empty table or a
// month outside 1 to 12 changes nothing.
void RecapTable::SetRecapTitle(int month, int year, bool corrected, bool euro) {
  if (RowCount() == 0 || month < 1 || month > 12) return;
  std::string title = StrPrintf("Рекапитулация за %s %d г."_cp.c_str(),
                                std::string(MonthNames[std::size_t(month)]).c_str(), year);
  if (corrected) title += ", коригирани фишове"_cp;
  title += euro ? " (EUR)" : " (BGN)";
  SetRowLabel(0, title);
}

// Converts totals like the other amounts instead of summing them again. The currency in the title
// changes only through SetRecapTitle.
void RecapTable::ConvertRecapCurrency(bool toEuro) {
  for (int i = 0; i < RowCount(); ++i)
    for (int slot = 0; slot < SlotCount(); ++slot)
      SetAmount(i, slot, toEuro ? LevToEuro(Amount(i, slot)) : EuroToLev(Amount(i, slot)));
}

void RecapTable::BuildRecapColumns(const RecapRequest& request) {
  columns_.clear();
  columns_.push_back({200, 0, 0, 0, "Перо"_cp});
  columns_.push_back({70, 0, 1, 0, "Всичко"_cp});
  if (groupingKind_ == 1) {
    // The ids 1 and 2 are the results of RecapAgeGroup, which EmployeeSlot matches against the
    // columns.
    columns_.push_back({80, 0, 1, 1, "Преди 60 г."_cp});
    columns_.push_back({80, 0, 1, 2, "След 60 г."_cp});
    return;
  }
  if (request.groupTable == 0) return;
  for (int n = 0;; ++n) {
    const std::uint32_t id = TableRecordIdAt(request.groupTable, n);
    if (id == 0) break;
    // Deleted groups are skipped here just as in the count of BuildRecapRows; if the two differed,
    // columns and slots would no longer line up.
    if (TableIsDeletedAt(request.groupTable, n)) continue;
    columns_.push_back(
        {70, 0, 1, id, Cut(TableText(request.groupTable, id, request.groupNameField), kMaxLabel)});
  }
  // Its group id 0 receives the staff who have no group.
  columns_.push_back({70, 0, 1, 0, "Други"_cp});
}

void RecapTable::AddHeaderRows(const RecapRequest& request,
                               std::span<const std::uint32_t> checked) {
  std::string title = StrPrintf("Рекапитулация за %s %d г."_cp.c_str(),
                                std::string(MonthNames[request.month]).c_str(), request.year);
  if (request.corrected) title += " (коригирани фишове)"_cp;
  title += IsEuroPeriod(request.month, request.year) ? " (EUR)" : " (BGN)";
  AppendRecapRow(kRecapTitle, kRecapHeaderSection, 0, 0, title);
  std::uint32_t employer = request.employer;
  // When no employer was chosen but the table holds just one, that one is named in the header.
  if (employer == 0 && TableRecordCount(kTableEmployers) == 1)
    employer = TableRecordIdAt(kTableEmployers, 0);
  if (employer != 0)
    AppendRecapRow(kRecapSubtitle, kRecapHeaderSection, 0, 0,
                   TableText(kTableEmployers, employer, kEmployerNameField));
  if (!checked.empty() && checked.front() != 0) {
    std::string names;
    for (const std::uint32_t id : checked) {
      if (id == 0) break;
      if (!names.empty()) names += ", ";
      names += TableText(kTableDivisions, id, kDivisionNameField);
      // A label holds no more than this, so further names would be cut anyway.
      if (names.size() > kMaxLabel) break;
    }
    AppendRecapRow(kRecapSubtitle, kRecapHeaderSection, 0, 0, names);
  }
  AppendRecapRow(kRecapTableStart, kRecapHeaderSection, 0, 0);
  AppendRecapRow(kRecapColumnTitles, kRecapHeaderSection, 0, 0);
  AppendRecapRow(kRecapRule, kRecapHeaderSection, 0, 0);
}

// Gives 1 for births before 1 January 1960, 2 from that day on and 0 if no valid date is found. A
// birth on 31.12.1959 gives 1, one on 01.01.1960 gives 2.
int RecapAgeGroup(std::span<const std::uint8_t> staff) {
  const std::string foreigner = GetFieldText(staff, kStaffFieldForeigner);
  const bool byDate =
      !foreigner.empty() && (static_cast<unsigned char>(foreigner[0]) == 0xC4 ||
                             static_cast<unsigned char>(foreigner[0]) == 0xE4);  // 'Д', 'д'
  // Both the date and the EGN are texts of 10 characters, so one length test below serves for
  // either source.
  const std::string text = GetFieldText(staff, byDate ? kStaffFieldBirthDate : kStaffFieldEgn);
  if (text.size() != 10) return 0;
  int day = 0, month = 0, year = 0;
  if (byDate) {
    if (!ParseDate(ValueType::DATE, text, day, month, year) || !IsValidDate(day, month, year))
      return 0;
  } else if (!GetEgnBirthDate(text, day, month, year)) {
    return 0;
  }
  return CompareDates(day, month, year, 1, 1, 1960) < 0 ? 1 : 2;
}

// Finds the column of the employee's group and gives its slot, one less than the column number
// because column 0 is the label.
int RecapTable::EmployeeSlot(const RecapRequest& request,
                             std::span<const std::uint8_t> staff) const {
  std::uint32_t group = 0;
  if (groupingKind_ == 1) {
    group = std::uint32_t(RecapAgeGroup(staff));
  } else if (request.staffGroupField != 0) {
    group = FieldU32(staff, request.staffGroupField);
  }
  for (std::size_t c = 2; c < columns_.size(); ++c)
    if (columns_[c].groupId == group) return int(c) - 1;
  // A group without a column, such as a deleted one, falls into the slot after the groups, the
  // same one that id 0 finds.
  return groups_ + 1;
}

// Adds one employee to the given slot: payslip items, a negative net pay, then fund bases with
// corrections. An employee without a payslip for the month adds nothing at all.
void RecapTable::VisitEmployee(const RecapRequest& request, std::span<const std::uint8_t> staff,
                               bool archived, int slot) {
  const std::uint32_t id = GetRecordId(staff);
  const int month = request.month, year = request.year;
  const bool corrected = request.corrected != 0;
  // Held to the end of the method, so the reads and the calculation of the bases are done under
  // one lock.
  EngineLock lock;
  PayrollRecord payslip;
  if (archived) {
    if (!(corrected && ReadCorrectedPayroll(id, month, year, payslip)) &&
        !ReadArchivedPayroll(id, month, year, payslip))
      return;
  } else {
    RecordBuffer record{};
    if (!TableReadRecord(kTablePayslips, id, record)) return;
    UnpackPayroll(payslip, record);
  }
  std::vector<FundBaseItem> corrections;
  if (RecordBuffer record{}; TableReadRecord(kTableRecapCorrections, id, record)) {
    corrections.resize(kMaxCorrectionItems);
    // The vector is first made large enough for the collector to fill, then cut to the number it
    // reports.
    corrections.resize(std::size_t(CollectCorrectionItems(corrections, month, year, record)));
  }
  StructuredArray masters(nullptr, nullptr, kBalanceMasterCorrectionSize);
  LoadBalanceMasterCorrections(id, masters, month, year);

  AddPayslipItems(payslip, slot);
  const double net = payslip.totalAccruals - payslip.totalDeductions;
  // Accruals of 100 and deductions of 130 put -30 into the owed row. Shortfalls smaller than
  // kMinMoney are left out.
  if (net <= -kMinMoney) AddToRecapRow(FindRow(kRecapItemSection, kRecapOwed), net, slot);

  RecordBuffer salData{};
  const bool haveSalData = archived
                               ? (corrected && ReadCorrectedSalData(id, month, year, salData)) ||
                                     ReadArchivedRecord(kTablePayrollData, id, month, year, salData)
                               : TableReadRecord(kTablePayrollData, id, salData);
  // Without stored payroll data the bases are computed from a fresh record rather than skipping
  // the employee.
  if (!haveSalData) FreshRecord(kTablePayrollData, id, salData);
  std::array<FundBaseItem, kFundCount> items{};
  const int count = ComputeFundBases(items, payslip, staff, salData, month, year, kinds_.kinds);

  const std::uint32_t linked = FieldU32(staff, kStaffFieldLinkedRecord);
  if (linked != 0 && count > 0) {
    std::array<FundBaseItem, kFundCount> linkedItems{};
    if (ComputeLinkedFundBases(linked, month, year, archived, corrected, linkedItems) > 0) {
      // The contract with the lower id is passed first whichever of the two is being visited. For
      // ids 10 and 25 both visits therefore cap in the same way, and the reduced bases together
      // keep to the limit.
      if (id < linked)
        CapJointFundBaseItems(items, linkedItems, month, year);
      else
        CapJointFundBaseItems(linkedItems, items, month, year);
    }
  }
  // Only this employee's bases are added; the linked contract's copy served the cap and is added
  // when that contract is visited itself.
  AddEmployeeFundRows(
      std::span(items).first(std::size_t(count)), corrections,
      std::span(masters.Items(), std::size_t(masters.Count()) * kBalanceMasterCorrectionSize),
      masters.Count(), month, year, slot);
}

// Removes rows from the bottom up so that the remaining indexes hold. An owed row without amounts
// goes together with the rule above it.
void RecapTable::RemoveEmptyItemRows() {
  for (int i = RowCount() - 1; i >= 0; --i)
    if (IsItemRow(i) && IsRecapRowZero(i)) RemoveRecapRow(i);
  if (const int owed = FindRow(kRecapItemSection, kRecapOwed); owed >= 0 && IsRecapRowZero(owed)) {
    RemoveRecapRow(owed);
    if (owed > 0 && RowKind(owed - 1) == kRecapRule) RemoveRecapRow(owed - 1);
  }
}

// Rebuilds the table from nothing. An invalid month or a missing staff archive leaves it empty,
// since the old rows are freed first.
void RecapTable::BuildRecapRows(const RecapRequest& request,
                                std::span<const std::uint32_t> checked) {
  FreeRecapRows();
  const int month = request.month, year = request.year;
  if (month == 0 || year == 0 || !IsValidDate(1, month, year)) return;
  // Any month other than the engine's is read from the archives.
  const bool archived = month != GetEngineMonth() || year != GetEngineYear();
  RawTableFile staffArchive;
  if (archived) {
    staffArchive = OpenRawTableFile(GetArchiveFilePath(kTableStaff, month, year));
    if (!staffArchive.valid()) return;
    kinds_ = ArchivedRecapPaymentKinds(month, year);
  } else {
    kinds_ = CurrentRecapPaymentKinds();
  }
  ownKinds_ = true;

  BuildFundSectionList();
  std::vector<std::uint32_t> divisions;
  for (const std::uint32_t id : checked) {
    // An id of 0 ends the list. If it yields no divisions, the staff are not filtered by it.
    if (id == 0) break;
    divisions.push_back(id);
  }
  groups_ = 0;
  if (request.groupTable != 0)
    for (int n = 0; TableRecordIdAt(request.groupTable, n) != 0; ++n)
      if (!TableIsDeletedAt(request.groupTable, n)) ++groups_;
  // Every row gets amounts for the total, the groups and the remaining staff: three groups make 89
  // + 24 = 113 bytes. Age grouping needs no slot for the rest, because staff of unknown age are
  // skipped below, so its 97 bytes are one amount more than an ungrouped row.
  std::size_t stride = 89 + 8 * std::size_t(groups_);
  if (groupingKind_ == 1) {
    groups_ = 2;
    stride = 97;
  }
  BuildRecapColumns(request);
  if (!BeginRecapRows(stride)) {
    ownKinds_ = false;
    return;
  }
  // These three calls fix the order of the sections, and they come before the staff loop because
  // item amounts and fund blocks need their rows in place.
  AddHeaderRows(request, divisions);
  AddPaymentItemRows(true);
  AddFundSections();

  RecordBuffer staff{};
  const int count =
      archived ? int(staffArchive.header.RecordsCount) : TableRecordCount(kTableStaff);
  for (int n = 0; n < count; ++n) {
    if (archived) {
      // In the archive a failed read ends the loop, while in the current table it skips just that
      // record.
      if (!ReadRawTableRecordAt(staffArchive, std::uint32_t(n), staff)) break;
      if (RecordBuffer copy{};
          request.corrected && ReadCorrectedStaff(GetRecordId(staff), month, year, copy))
        staff = copy;
    } else if (!TableReadRecord(kTableStaff, TableRecordIdAt(kTableStaff, n), staff)) {
      continue;
    }
    if (IsFlagged(staff)) continue;
    if (request.employer != 0 && FieldU32(staff, kStaffFieldEmployer) != request.employer) continue;
    const std::uint32_t division = FieldU32(staff, kStaffFieldDivision);
    if (request.division != 0 && division != request.division) continue;
    if (!divisions.empty() &&
        std::find(divisions.begin(), divisions.end(), division) == divisions.end())
      continue;
    if (groupingKind_ == 1 && RecapAgeGroup(staff) == 0) continue;
    VisitEmployee(request, staff, archived, EmployeeSlot(request, staff));
  }
  // The item names as the current Payments table gives them.
  for (int i = 0; i < RowCount(); ++i)
    if (IsItemRow(i)) {
      RecordBuffer record{};
      // Kinds that the current table no longer has keep the label given when the row was made.
      if (TableReadRecord(kTablePaymentKinds, std::uint32_t(RowKey(i)), record))
        SetRowLabel(i, Cut(GetFieldText(record, kPaymentNameField), kMaxLabel));
    }
  // The kinds belong to this run only; a later AddPaymentItemRows loads the current ones again.
  ownKinds_ = false;
  RemoveEmptyItemRows();
  ComputeRecapTotals();
  // Last, because it renumbers the slots that the steps above still use.
  DropEmptyRecapColumns();
}

bool RecapTable::BuildRecap(int kind, std::uint32_t employer, std::uint32_t division, int month,
                            int year, bool corrected,
                            std::span<const std::uint32_t> checkedDivisions) {
  RecapRequest request;
  request.month = static_cast<std::uint8_t>(month);
  request.year = static_cast<std::uint16_t>(year);
  request.employer = employer;
  request.division = division;
  request.corrected = corrected ? 1 : 0;
  RecapGrouping(kind, request);
  // Set before the rows are built, because the request carries no sign of the age grouping and the
  // columns, the stride and the slots all look here.
  groupingKind_ = kind;
  BuildRecapRows(request, checkedDivisions);
  // The result is that of writing the archive. The write is called even when no rows could be
  // built.
  return WriteRecapArchive(kind, month, year);
}
