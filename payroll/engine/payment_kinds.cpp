/*
 * Holds the payment kinds in memory as one vector sorted by code, built from the payment-kinds
 * table and searched by bisection. A build reads each record into an entry, stores a few repairs
 * back into the table, and is followed by the social-expense adjustment of the sum groups. For a
 * past month, four values of the matching kinds are exchanged with those of that month's archive
 * and later put back. One recursive mutex guards the entries and the overlay state; code that
 * needs the engine lock too takes that first.
 */
#include "payroll/engine/payment_kinds.h"

#include <algorithm>
#include <vector>

#include "payroll/engine/builtin_kinds.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/extra_pay.h"
#include "payroll/engine/money.h"
#include "payroll/engine/record_text.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/core/layout_cursor.h"
#include "shared/records/kept_data.h"
#include "shared/records/payments_fields.h"
#include "shared/records/raw_file.h"
#include "shared/records/table_registry.h"
#include "shared/values/texts.h"

// The steps between codes are uneven (14072 to 14082 run one by one), so membership is looked up
// here and not computed. The search is linear and does not depend on the order.
const std::array<std::uint32_t, 27> kCardTransferCodes = {
    14030, 14032, 14035, 14037, 14040, 14042, 14045, 14050, 14055,
    14060, 14062, 14065, 14070, 14072, 14073, 14074, 14075, 14076,
    14077, 14078, 14079, 14080, 14081, 14082, 14085, 14090, 14095,
};

const std::array<std::uint32_t, 16> kMasterCorrectionCodes = {
    10400, 10405, 10410, 10415, 10420, 14500, 14505, 14510,
    14515, 14520, 14525, 14530, 14535, 14540, 14560, 14580,
};

namespace {

// Group n has bit n - 1, which is also the position of its character in a kind's sum-group text:
// group 4 has mask 8 and is set by "0001". Reordering the bits would change the meaning of stored
// texts.
constexpr std::array<SumGroup, kSumGroupCount> kSumGroups = {{
    {1, 1u << 0, "Брутно трудово възнаграждение"_cp},
    {2, 1u << 1, "Обща облагаема сума"_cp},
    {3, 1u << 2, "Базова сума за отпуск"_cp},
    {4, 1u << 3, "Осигурителна сума"_cp},
    {5, 1u << 4, "Осигурителна сума при социални разходи"_cp},
    {6, 1u << 5, "Осигурителна сума при временна неработоспособност за ДОО"_cp},
    {7, 1u << 6, "Осигурителна сума при временна неработоспособност за ЗО"_cp},
    {8, 1u << 7, "Осигурителна сума при неплатен отпуск (служител)"_cp},
    {9, 1u << 8, "Осигурителна сума при неплатен отпуск (работодател)"_cp},
    {10, 1u << 9, "Сума СБКО"_cp},
    {11, 1u << 10, "База за извънреден труд"_cp},
}};

// These are exactly the nonzero results of GetEmployerPaidSickCode; a pair added there needs its
// second code here as well.
constexpr std::array<std::uint32_t, 6> kEmployerPaidSick = {12130, 12140, 12150,
                                                            12160, 12170, 12180};

// One kind of a past month's Payments archive and whether its values are
// swapped into the catalogue now.
struct ArchivedKindItem {
  std::uint32_t code = 0;
  std::uint8_t deleted = 0;
  // While this is 1, the other values except the code are the current ones taken out of the
  // catalogue; while it is 0, they are the archive's. RestoreCurrentPaymentKinds relies on this to
  // know which items to copy back.
  std::uint8_t swapped = 0;
  std::uint32_t sumGroups = 0;
  std::uint8_t method = 0;
  std::uint8_t paidFor = 0;
};

struct Catalogue {
  // Recursive because functions that hold it call others that lock it again, as
  // BuildPaymentKindCatalogue does with ClearPaymentKindCatalogue and AddPaymentKindToCatalogue.
  std::recursive_mutex mutex;
  // Strictly ascending by code, with no code twice and no code 0; the binary searches depend on
  // it.
  std::vector<PaymentKind> entries;
  bool overlayActive = false;
  int overlayMonth = 0;
  int overlayYear = 0;
  std::vector<ArchivedKindItem> archived;
};

// Declared ahead because the constructor of g_catalogue below takes it, while its body needs
// g_catalogue.
KeptRefresh RebuildPaymentKindCatalogue();

// The register's "payment-kind catalogue".
KeptPiece<Catalogue> g_catalogue("payment-kind catalogue", RebuildPaymentKindCatalogue);

Catalogue& Cat() {
  return g_catalogue.Piece();
}

bool Contains(std::span<const std::uint32_t> codes, std::uint32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The sum-group text that the build insists on for a few absences.
std::string_view FixedSumGroupText(std::uint32_t code) {
  switch (code) {
    case 12100:
    case 12117:
      // The ninth character sets bit 8, which is group 9; the text for 12085 below sets bits 7 and
      // 8, groups 8 and 9.
      return "000000001";
    case 12085:
      return "000000011";
    default:
      return {};
  }
}

// The leftmost character is the lowest bit: "0101" gives 2 + 8 = 10. A short text leaves the
// remaining groups off, and the limit of 32 keeps the shift within the width of the mask.
std::uint32_t SumGroupMaskOfText(std::string_view text) {
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < text.size() && i < 32; ++i)
    if (text[i] == '1') mask |= 1u << i;
  return mask;
}

// Only the first character counts for the digits, so "1" and a text meaning yes both give 1, a
// text starting with 2 gives 2, and anything else, empty included, gives 0.
std::uint8_t PaidForOfText(std::string_view text) {
  if (text.empty()) return 0;
  if (text[0] == '1' || TextSaysYes(text)) return 1;
  return text[0] == '2' ? 2 : 0;
}

// Fills the entry of the record.  With build set (the catalogue's own build)
// the few repairs that are stored are also made in the record, and the
// result says whether the record changed; otherwise the record is only read.
bool FillEntry(PaymentKind& e, RecordSpan record, bool build) {
  bool changed = false;
  const std::uint32_t code = GetRecordId(record);
  // Keeps the stored report code equal to the 107 that GetPaymentKindReportCode returns for these
  // codes without reading the table.
  if (build && IsEmployerPaidSickCode(code) &&
      GetFieldInt(record, kKindFieldReportCode, 2) != 107) {
    SetFieldInt(record, kKindFieldReportCode, 107, 2, record.size());
    changed = true;
  }

  e = PaymentKind{};
  e.code = code;
  e.kind = static_cast<std::uint8_t>(GetFieldNumber(record, kKindFieldClass));
  e.deleted = RecordHasFlag(record, kRecordDeleted) ? 1 : 0;
  e.inputField = static_cast<std::int16_t>(GetFieldNumber(record, kKindFieldInput));
  e.secondInputField = static_cast<std::int16_t>(GetFieldNumber(record, kKindFieldSecondInput));
  // For these two codes the method is fixed in the entry alone; the record keeps its own value and
  // does not count as changed.
  e.method = (code == 12165 || code == 12170)
                 ? 2
                 : static_cast<std::uint8_t>(GetFieldNumber(record, kKindFieldMethod));
  e.baseGroup = static_cast<std::uint8_t>(GetFieldNumber(record, kKindFieldBaseGroup));
  e.paidFor = PaidForOfText(GetFieldText(record, kKindFieldPaidFor));
  e.taxReduction = static_cast<std::uint8_t>(GetFieldNumber(record, kKindFieldTaxReduction));
  e.dayCategory = static_cast<std::uint8_t>(GetFieldNumber(record, kKindFieldDayCategory));

  // 12165 gets category 2 in both modes, 12155 only in the catalogue's build, so an entry made
  // from an archived record of 12155 shows the category that record holds.
  if ((code == 12165 || (build && code == 12155)) && e.dayCategory != 2) {
    e.dayCategory = 2;
    if (build) {
      SetFieldText(record, kKindFieldDayCategory, "2", record.size());
      changed = true;
    }
  }

  std::string groups = GetFieldText(record, kKindFieldSumGroups);
  // The entry takes the fixed text in both modes, but only a build writes it to the record.
  // Comparing first avoids a table write when the text is already right.
  if (const std::string_view fixed = FixedSumGroupText(code); !fixed.empty() && groups != fixed) {
    groups = fixed;
    if (build) {
      SetFieldText(record, kKindFieldSumGroups, fixed, record.size());
      changed = true;
    }
  }
  e.sumGroups = SumGroupMaskOfText(groups);

  const std::string fund = GetFieldText(record, kKindFieldFundType);
  // A text meaning yes becomes 1, otherwise the number in the text is taken; "2" gives the type
  // that ApplySocialExpenseKindGroups looks for.
  e.fundType = TextSaysYes(fund) ? 1 : static_cast<std::uint8_t>(TextToInt(fund));
  e.keptAtClose = GetFieldYes(record, kKindFieldKeptAtClose) ? 1 : 0;
  // Covers 14100, 14105 and so on up to 14135, and is stored in the record. The codes tested next
  // are set in the entry only.
  if (build && code >= 14100 && code <= 14135 && code % 5 == 0 && e.keptAtClose == 0) {
    e.keptAtClose = 1;
    SetFieldText(record, kKindFieldKeptAtClose, "Да"_cp, record.size());
    changed = true;
  }
  if (code == 10140 || code == 10145 || code == 10150 || code == 10155 || code == 10156 ||
      code == 10142)
    e.keptAtClose = 1;

  // From here on the entry departs from its record without the record being changed. These lines
  // must follow the reads above, since they test the kind and method and overwrite the input
  // fields and base group.
  if (code == 14155) e.inputField = 14054;
  if (e.kind == kKindDeduction && e.method == 1 && code >= 15000) e.baseGroup = 4;
  if (code == 14026 || (build && (code == 14013 || code == 14028))) {
    e.inputField = 0;
    e.secondInputField = 0;
  }
  return changed;
}

// Returns -1 when the code is absent. The index holds only until an entry is inserted or the
// catalogue is cleared.
int IndexOf(const std::vector<PaymentKind>& entries, std::uint32_t code) {
  const auto it =
      std::lower_bound(entries.begin(), entries.end(), code,
                       [](const PaymentKind& e, std::uint32_t c) { return e.code < c; });
  return it != entries.end() && it->code == code ? static_cast<int>(it - entries.begin()) : -1;
}

}  // namespace

// ---- stored form ----------------------------------------------------------------

constexpr auto kPaymentKindLayout = [](auto& io, auto& e) {
  // One description serves both writing and reading, so the two cannot drift apart. Moving an
  // offset changes the stored form, and bytes saved earlier would then be read wrongly.
  io.At(0).U32(e.code);
  io.At(4).U8(e.kind);
  io.At(5).U8(e.deleted);
  io.At(6).I16(e.inputField);
  io.At(8).I16(e.secondInputField);
  io.At(10).U8(e.method);
  io.At(11).U8(e.baseGroup);
  io.At(12).U8(e.paidFor);
  io.At(13).U8(e.taxReduction);
  io.At(14).U8(e.dayCategory);
  io.At(15).U8(e.fundType);
  io.At(16).U8(e.keptAtClose);
  // Follows the single bytes directly, unaligned, and takes bytes 17 to 20, which makes an entry
  // 21 bytes long.
  io.At(17).U32(e.sumGroups);
  io.End();
};

void StorePaymentKind(const PaymentKind& entry, std::span<std::uint8_t, kPaymentKindSize> bytes) {
  WriteLayout(kPaymentKindLayout, entry, bytes);
}

PaymentKind ParsePaymentKind(std::span<const std::uint8_t, kPaymentKindSize> bytes) {
  return ReadLayout<PaymentKind>(kPaymentKindLayout, bytes);
}

// ---- code ranges and sets ------------------------------------------------------------

const PaymentCodeRange* FindPaymentCodeRange(std::uint32_t code) {
  // The first range that contains the code wins; both ends belong to the range. Null when no range
  // has it, which IsUserPaymentCode turns into false.
  for (const auto& r : kPaymentCodeRanges)
    if (code >= r.first && code <= r.last) return &r;
  return nullptr;
}

const PaymentCodeRange* UserPaymentCodeRange(int kind) {
  for (const auto& r : kPaymentCodeRanges)
    if (r.user && r.kind == kind) return &r;
  return nullptr;
}

bool IsUserPaymentCode(std::uint32_t code) {
  const PaymentCodeRange* r = FindPaymentCodeRange(code);
  return r && r->user;
}

bool IsCardTransferKind(std::uint32_t code) {
  return Contains(kCardTransferCodes, code);
}

// Within the two ranges only multiples of five count: 10305 is generated, 10306 is not.
// Card-transfer codes are added from their own list.
bool IsGeneratedPaymentKind(std::uint32_t code) {
  if (code >= 10300 && code <= 10330 && code % 5 == 0) return true;
  if (code >= 14300 && code <= 14380 && code % 5 == 0) return true;
  return IsCardTransferKind(code);
}

bool IsMasterCorrectionKind(std::uint32_t code) {
  return Contains(kMasterCorrectionCodes, code);
}
bool IsEmployerPaidSickKind(std::uint32_t code) {
  return Contains(kEmployerPaidSick, code);
}
bool IsEmployerPaidSickCode(std::uint32_t code) {
  return IsEmployerPaidSickKind(code);
}

// Maps a sickness code to its employer-paid partner, five higher: 12125 gives 12130. It works one
// way only, so 12130 itself gives 0, as does a code without a partner.
std::uint32_t GetEmployerPaidSickCode(std::uint32_t code) {
  switch (code) {
    case 12125:
      return 12130;
    case 12135:
      return 12140;
    case 12145:
      return 12150;
    case 12155:
      return 12160;
    case 12165:
      return 12170;
    case 12175:
      return 12180;
    default:
      return 0;
  }
}

std::uint32_t GetPairedLeaveCode(std::uint32_t code) {
  switch (code) {
    case 12000:
      return 12001;
    case 12005:
      return 12006;
    case 12010:
      return 12011;
    case 12060:
      return 12061;
    default:
      return 0;
  }
}

// ---- sum groups --------------------------------------------------------------------

std::span<const SumGroup> SumGroupTable() {
  return kSumGroups;
}

// An unknown group gives 0, which adds no group when combined into a mask with OR.
std::uint32_t GetSumGroupMask(int group) {
  for (const auto& g : kSumGroups)
    if (g.number == group) return g.mask;
  return 0;
}

// ---- the catalogue -------------------------------------------------------------------

std::recursive_mutex& PaymentKindCatalogueMutex() {
  return Cat().mutex;
}

namespace {

// The catalogue built again as the engine's start builds it.  Not while a past month's kinds are laid over
// it (a calculation of that month on this thread holds the engine lock).
KeptRefresh RebuildPaymentKindCatalogue() {
  EngineLock engineLock;
  std::vector<PaymentKind> before;
  {
    std::lock_guard lock(Cat().mutex);
    // Building now would put current values into entries whose saved values are still waiting in
    // the archived list, and the later restore would copy those older values over them. The
    // refresh is therefore put off.
    if (Cat().overlayActive) return KeptRefresh::Later;
    before = Cat().entries;
  }
  BuildPaymentKindCatalogue();
  // Has to run before the comparison below: the build reads the groups as the records state them,
  // and without this step kinds of fund type 2 could differ from `before` with nothing changed in
  // the table.
  ApplySocialExpenseKindGroups();
  std::lock_guard lock(Cat().mutex);
  return Cat().entries == before ? KeptRefresh::Unchanged : KeptRefresh::Changed;
}

}  // namespace

void BuildPaymentKindCatalogue() {
  g_catalogue.Keep();
  EngineLock engineLock;
  std::lock_guard lock(Cat().mutex);
  // Comes before the loop so that kinds it puts into the table are read with the others.
  EnsureBuiltInPaymentKinds();
  ClearPaymentKindCatalogue();
  for (int n = 0;; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTablePaymentKinds, n);
    if (id == 0) break;
    RecordBuffer record{};
    // A record that cannot be read is left out of the catalogue, and the build goes on with the
    // next one.
    if (!TableReadRecord(kTablePaymentKinds, id, record)) continue;
    PaymentKind entry;
    // FillEntry may change the record in place, so the state as read is kept for the update call,
    // which takes both. The result of the update is ignored: the entry has the repaired values
    // whether or not they were stored.
    const RecordBuffer read = record;
    if (FillEntry(entry, record, true)) (void)TableUpdateRecord(kTablePaymentKinds, read, record);
    (void)AddPaymentKindToCatalogue(entry);  // the ids of a table are unique and not 0
  }
}

void ClearPaymentKindCatalogue() {
  std::lock_guard lock(Cat().mutex);
  Cat().entries.clear();
}

void FreePaymentKindCatalogue() {
  g_catalogue.Forget();
  std::lock_guard lock(Cat().mutex);
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  // The overlay is dropped without a restore because the entries it belonged to are gone.
  std::vector<PaymentKind>().swap(Cat().entries);
  std::vector<ArchivedKindItem>().swap(Cat().archived);
  Cat().overlayActive = false;
  Cat().overlayMonth = Cat().overlayYear = 0;
  FreeExtraPayRows();
}

int PaymentKindCount() {
  std::lock_guard lock(Cat().mutex);
  return static_cast<int>(Cat().entries.size());
}

// The span refers to the live entries, and the lock taken here ends with the call. A caller that
// walks it while others may change the catalogue has to hold PaymentKindCatalogueMutex for the
// whole walk.
std::span<const PaymentKind> PaymentKinds() {
  std::lock_guard lock(Cat().mutex);
  return Cat().entries;
}

int PaymentKindIndex(std::uint32_t code) {
  std::lock_guard lock(Cat().mutex);
  return IndexOf(Cat().entries, code);
}

// The pointer leads into the vector, so an insertion, a rebuild or a free can invalidate it.
// GetPaymentKind returns a copy that outlives such changes.
const PaymentKind* FindPaymentKind(std::uint32_t code) {
  std::lock_guard lock(Cat().mutex);
  const int i = IndexOf(Cat().entries, code);
  return i >= 0 ? &Cat().entries[std::size_t(i)] : nullptr;
}

// Takes no lock and expects the span to be sorted by code, as the catalogue is; in an unsorted one
// an existing code may be missed.
const PaymentKind* FindPaymentKindIn(std::span<const PaymentKind> kinds, std::uint32_t code) {
  const auto it =
      std::lower_bound(kinds.begin(), kinds.end(), code,
                       [](const PaymentKind& e, std::uint32_t c) { return e.code < c; });
  return it != kinds.end() && it->code == code ? &*it : nullptr;
}

std::optional<PaymentKind> GetPaymentKind(std::uint32_t code) {
  std::lock_guard lock(Cat().mutex);
  const int i = IndexOf(Cat().entries, code);
  if (i < 0) return std::nullopt;
  return Cat().entries[std::size_t(i)];
}

// Refuses code 0 and a code already present, leaving the existing entry as it is. Inserting at the
// lower bound is what keeps the vector sorted.
bool AddPaymentKindToCatalogue(const PaymentKind& entry) {
  if (entry.code == 0) return false;
  std::lock_guard lock(Cat().mutex);
  auto& entries = Cat().entries;
  const auto it =
      std::lower_bound(entries.begin(), entries.end(), entry.code,
                       [](const PaymentKind& e, std::uint32_t c) { return e.code < c; });
  if (it != entries.end() && it->code == entry.code) return false;
  entries.insert(it, entry);
  return true;
}

// Changes the type alone. A kind set to 2 gets its matching sum groups only when
// ApplySocialExpenseKindGroups runs afterwards.
bool SetPaymentKindFundType(std::uint32_t code, std::uint8_t fundType) {
  std::lock_guard lock(Cat().mutex);
  const int i = IndexOf(Cat().entries, code);
  if (i < 0) return false;
  Cat().entries[std::size_t(i)].fundType = fundType;
  return true;
}

PaymentKind BuildPaymentKindEntry(ConstRecordSpan record) {
  // FillEntry needs a writable span, so it works on a copy; with build off it reads only. Bytes
  // beyond the size of a RecordBuffer are not looked at.
  RecordBuffer copy{};
  std::copy_n(record.begin(), std::min(record.size(), copy.size()), copy.begin());
  PaymentKind entry;
  FillEntry(entry, RecordSpan(copy.data(), std::min(record.size(), copy.size())), false);
  return entry;
}

void ApplySocialExpenseKindGroups() {
  std::lock_guard lock(Cat().mutex);
  ApplySocialExpenseKindGroups(Cat().entries);
}

void ApplySocialExpenseKindGroups(std::span<PaymentKind> kinds) {
  const std::uint32_t group4 = GetSumGroupMask(4), group5 = GetSumGroupMask(5);
  for (auto& e : kinds) {
    if (e.kind != kKindAccrual) continue;
    if (e.code == 10185 || e.code == 10187 || e.code == 10315 || e.code == 10415) e.fundType = 2;
    // Exchanges group 5 for group 4: groups 1 and 5 (mask 17) become 1 and 4 (mask 9). Running it
    // again changes nothing, but a kind that later leaves type 2 gets its old groups back only
    // from its record.
    if (e.fundType == 2) e.sumGroups = (e.sumGroups & ~group5) | group4;
  }
}

std::uint16_t GetPaymentKindReportCode(std::uint32_t code) {
  if (IsEmployerPaidSickCode(code)) return 107;
  const std::int32_t value = TableGetFieldInt(kTablePaymentKinds, code, kKindFieldReportCode, 2);
  // A stored value outside 101 to 199 counts as no report code and gives 0.
  return value >= 101 && value <= 199 ? static_cast<std::uint16_t>(value) : 0;
}

std::optional<std::string_view> PaymentKindTypeText(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kTypes = {{
      {"1", "Начисление"_cp},
      {"2", "Отсъствие"_cp},
      {"3", "Удръжка"_cp},
  }};
  // The lengths are compared first because the text comparison covers only the key's length;
  // without that check "12" would pass as "1".
  for (const auto& [key, name] : kTypes)
    if (text.size() == key.size() && CompareTextNoCase(text, key, key.size()) == 0) return name;
  return std::nullopt;
}

// Gives one more than the highest code taken in the kind's user range, or the start of the range
// when none is. With F and F + 3 taken the result is F + 4, so gaps are not filled; with the last
// code taken it lies just past the range. 0 means the kind has no user range.
std::uint32_t CataloguePaymentCodeFloor(int kind) {
  const PaymentCodeRange* range = UserPaymentCodeRange(kind);
  if (!range) return 0;
  std::uint32_t next = range->first;
  std::lock_guard lock(Cat().mutex);
  for (const auto& e : Cat().entries)
    if (e.code >= next && e.code <= range->last) next = e.code + 1;
  return next;
}

void SetPaymentKindCode(int kind, RecordSpan record, std::uint32_t code, std::size_t limit) {
  // Read before the number is overwritten: the test below compares the input field with the old
  // number to tell whether it still follows the code.
  const std::string shown = GetFieldText(record, kKindFieldNumber);
  SetRecordId(code, record);
  const std::string text = StrPrintf("%u", code);
  SetFieldText(record, kKindFieldNumber, text, limit);
  // The input field is the kind's own unless its editor chose another.
  if ((kind == kKindAccrual || kind == kKindDeduction) &&
      GetFieldText(record, kKindFieldInput) == shown)
    SetFieldText(record, kKindFieldInput, text, limit);
}

bool NewPaymentKindRecord(int kind, RecordSpan record, std::size_t limit) {
  const PaymentCodeRange* range = UserPaymentCodeRange(kind);
  if (!range || record.size() < kMinRecordSize) return false;
  // The next code lies above every code of the range that is taken, in the
  // catalogue or in the table (deleted kinds included), so no code is reused.
  const std::uint32_t next = TableNewCode(kTablePaymentKinds, range->first, range->last,
                                          CataloguePaymentCodeFloor(kind));
  if (next == 0) return false;

  static constexpr std::array<std::string_view, 4> kNames = {
      "", "Ново начисление"_cp, "Ново отсъствие"_cp, "Нова удръжка"_cp};
  // Clears whatever the buffer held; the key byte and the header are set after this, as the fill
  // would erase them.
  std::fill(record.begin(), record.end(), std::uint8_t{0});
  record[1] = MakeRecordKey();
  TableNewRecordHeader(kTablePaymentKinds, record);
  SetRecordId(next, record);
  const std::string code = StrPrintf("%u", next);
  SetFieldText(record, kKindFieldClass, StrPrintf("%d", kind), limit);
  if (kind == kKindAccrual) SetFieldText(record, kKindFieldInputPage, "2", limit);
  if (kind == kKindDeduction) SetFieldText(record, kKindFieldInputPage, "3", limit);
  SetFieldText(record, kKindFieldFullName, kNames[std::size_t(kind)], limit);
  SetFieldText(record, kKindFieldShortName, kNames[std::size_t(kind)], limit);
  SetFieldText(record, kKindFieldNumber, code, limit);
  if (kind == kKindAccrual || kind == kKindDeduction) {
    // An input field equal to the kind's number is what SetPaymentKindCode recognises as the
    // kind's own, so it moves along when the code is changed.
    SetFieldText(record, kKindFieldInput, code, limit);
    SetFieldText(record, kKindFieldKeptAtClose, "Да"_cp, limit);
  }
  return true;
}

// ---- past months -------------------------------------------------------------------------

void UseArchivedPaymentKinds(int month, int year) {
  EngineLock engineLock;
  auto& cat = Cat();
  std::lock_guard lock(cat.mutex);
  if (cat.overlayActive && cat.overlayMonth == month && cat.overlayYear == year) return;
  // Puts the current values back before another month is laid over. Otherwise the first month's
  // values would be swapped out as if they were the current ones and restored at the end.
  if (cat.overlayActive) RestoreCurrentPaymentKinds();
  ClearArchivedPaymentKinds();

  const RawTableFile file =
      OpenRawTableFile(ExpandDataPath(GetArchiveFileName(kTablePaymentKinds, month, year)));
  // Without a readable archive the overlay stays inactive and the catalogue keeps its current
  // values.
  if (!file.valid()) return;
  cat.overlayActive = true;
  cat.overlayMonth = month;
  cat.overlayYear = year;
  for (std::uint32_t i = 0; i < file.header.RecordsCount; ++i) {
    RecordBuffer record{};
    if (!ReadRawTableRecordAt(file, i, record)) break;
    const PaymentKind e = BuildPaymentKindEntry(record);
    cat.archived.push_back({e.code, e.deleted, 0, e.sumGroups, e.method, e.paidFor});
  }

  for (auto& item : cat.archived) {
    const int i = IndexOf(cat.entries, item.code);
    // A kind of the archive that the catalogue does not have stays unswapped; it is not added for
    // the past month.
    if (i < 0) continue;
    PaymentKind& e = cat.entries[std::size_t(i)];
    item.swapped = 1;
    std::swap(item.deleted, e.deleted);
    std::swap(item.sumGroups, e.sumGroups);
    std::swap(item.method, e.method);
    std::swap(item.paidFor, e.paidFor);
  }
  // The archived groups come straight from the records, so the social-expense change is made on
  // them again. The fund type is not swapped, so the current one decides.
  ApplySocialExpenseKindGroups();
}

void RestoreCurrentPaymentKinds() {
  EngineLock engineLock;
  auto& cat = Cat();
  std::lock_guard lock(cat.mutex);
  for (auto& item : cat.archived) {
    if (!item.swapped) continue;
    item.swapped = 0;
    const int i = IndexOf(cat.entries, item.code);
    // A kind no longer in the catalogue has nothing to restore.
    if (i < 0) continue;
    PaymentKind& e = cat.entries[std::size_t(i)];
    // A plain copy is enough because the list is dropped right after. The saved groups are those
    // the catalogue held at the swap, so no adjustment is repeated here.
    e.deleted = item.deleted;
    e.sumGroups = item.sumGroups;
    e.method = item.method;
    e.paidFor = item.paidFor;
  }
  ClearArchivedPaymentKinds();
}

// Forgets the saved values without putting them back. While kinds are swapped,
// RestoreCurrentPaymentKinds has to do its copying first, or the past month's values stay in the
// catalogue.
void ClearArchivedPaymentKinds() {
  auto& cat = Cat();
  std::lock_guard lock(cat.mutex);
  cat.archived.clear();
  cat.overlayActive = false;
  cat.overlayMonth = cat.overlayYear = 0;
}

// Either pointer may be null; without an overlay the month and year are given as 0.
bool ArchivedPaymentKindsActive(int* month, int* year) {
  auto& cat = Cat();
  std::lock_guard lock(cat.mutex);
  if (month) *month = cat.overlayActive ? cat.overlayMonth : 0;
  if (year) *year = cat.overlayActive ? cat.overlayYear : 0;
  return cat.overlayActive;
}

// ---- Payments.bin ------------------------------------------------------------------------

std::filesystem::path GetPaymentKindCachePath() {
  return FindDataFile(GetProgramFolder(), "Payments.bin");
}

bool SavePaymentKindCatalogue() {
  std::vector<std::uint8_t> bytes;
  {
    std::lock_guard lock(Cat().mutex);
    // The bytes are laid out under the mutex, in code order and without a header; the file is
    // written after the lock is released, so slow disk work does not hold up readers.
    bytes.resize(Cat().entries.size() * kPaymentKindSize);
    for (std::size_t i = 0; i < Cat().entries.size(); ++i)
      StorePaymentKind(Cat().entries[i], SpanAt<kPaymentKindSize>(bytes, i * kPaymentKindSize));
  }
  const std::filesystem::path path = GetPaymentKindCachePath();
  // An empty catalogue removes the file instead of leaving one of zero length.
  if (bytes.empty()) return DeleteFileRetry(path);
  return WriteFileAtomic(path, bytes);
}
