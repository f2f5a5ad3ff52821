#include "shared/records/staff_order.h"

#include <algorithm>
#include <mutex>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "shared/core/files.h"
#include "shared/records/codec.h"
#include "shared/records/kept_data.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"

namespace {

constexpr std::size_t kNumberBytes = 30;
// More ids than there can be RecordIds are no staff order.
constexpr std::uint64_t kMaxIndexFileSize = 4 * std::uint64_t(kMaxRecordId + 1);

std::mutex g_filterMutex;
StaffFilter g_filter;

// The number at the start of a text field after its blanks; 0 when there is
// none (or it is too long to be a number).
std::uint32_t LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 0x20 && text[i] != '\0') ++i;
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + std::uint64_t(text[i] - '0');
    if (value > 0xFFFFFFFFu) return 0;
  }
  return std::uint32_t(value);
}

// The ids of Staff.ndx; false when the file is missing, empty, cannot be read
// or is too large to be an order.
bool ReadStaffIndexFile(std::vector<std::uint32_t>& ids) {
  const fs::path path = GetStaffIndexPath();
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  std::uint64_t size = 0;
  FileHandle file = OpenFileForReading(path, &size);
  if (!file || size == 0 || size > kMaxIndexFileSize) return false;
  std::vector<std::uint8_t> bytes(std::size_t(size / 4) * 4);
  if (!ReadFileAt(file, 0, bytes)) return false;
  ids.resize(bytes.size() / 4);
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = ReadU32(&bytes[i * 4]);
  return true;
}

// An employee out of the list must name an employer that exists.
void RepairEmployerOutOfList(std::uint32_t staffId) {
  const std::int32_t employer = TableGetFieldInt(kTableStaff, staffId, kStaffFieldEmployer, 4);
  if (employer != 0 && TableIndexOfId(kTableEmployers, std::uint32_t(employer)) >= 0) return;
  const auto first = std::int32_t(TableRecordIdAt(kTableEmployers, 0));
  if (first == employer) return;
  RecordBuffer record{};
  if (!TableReadRecord(kTableStaff, staffId, record)) return;
  const RecordBuffer read = record;
  SetFieldInt(record, kStaffFieldEmployer, first, 4, 0);
  (void)TableUpdateRecord(kTableStaff, read, record);
}

// The nearest id after (forward) or before the given one in the order that
// passes the current filter.
std::uint32_t StepFilteredStaff(std::uint32_t staffId, bool forward) {
  if (StaffOrderCount() < 2) return 0;
  const std::ptrdiff_t at = StaffOrderIndexOf(staffId);
  if (at < 0) return 0;
  const StaffFilter filter = GetStaffFilter();
  for (std::ptrdiff_t n = forward ? at + 1 : at - 1; n >= 0 && std::size_t(n) < StaffOrderCount();
       n += forward ? 1 : -1)
    if (const std::uint32_t id = StaffOrderIdAt(std::size_t(n)); StaffMatchesFilter(id, filter))
      return id;
  return 0;
}

}  // namespace

fs::path GetStaffIndexPath() {
  return FindDataFile(GetProgramFolder(), "Staff.ndx");
}

StaffOrderKey MakeStaffOrderKey(std::span<const std::uint8_t> record) {
  StaffOrderKey key;
  key.employer = GetFieldInt(record, kStaffFieldEmployer, 4);
  key.division = GetFieldInt(record, kStaffFieldDivision, 4);
  key.number = GetFieldText(record, kStaffFieldNumber);
  key.number.resize(std::min({key.number.size(), key.number.find('\0'), kNumberBytes}));
  key.outOfList = RecordHasFlag(record, kRecordDeleted);
  return key;
}

int CompareStaffOrder(const StaffOrderKey& a, const StaffOrderKey& b) {
  // An id of 0 and an empty number sort after every other value.
  const auto rank = [](const StaffOrderKey& k) {
    return std::make_tuple(k.outOfList, k.employer == 0, std::uint32_t(k.employer), k.division == 0,
                           std::uint32_t(k.division), k.number.empty());
  };
  const auto ra = rank(a);
  const auto rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  const int byBytes = a.number.compare(b.number);  // char_traits<char> compares bytes unsigned
  return byBytes < 0 ? -1 : byBytes > 0 ? 1 : 0;
}

void BuildStaffIndex() {
  std::lock_guard lock(StaffIndexMutex());
  ResetStaffIndex();
  struct Placed {
    StaffOrderKey key;
    std::uint32_t id;
  };
  std::vector<Placed> placed;
  const int count = TableRecordCount(kTableStaff);
  RecordBuffer record{};
  for (int n = 0; n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    if (id == 0 || !TableReadRecord(kTableStaff, id, record)) continue;
    placed.push_back({MakeStaffOrderKey(record), id});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return CompareStaffOrder(a.key, b.key) < 0;
  });
  std::vector<std::uint32_t> ids;
  ids.reserve(placed.size());
  for (const Placed& p : placed) ids.push_back(p.id);
  ReplaceStaffOrder(ids);
}

namespace {

void ReadStaffOrder() {
  std::unique_lock lock(StaffIndexMutex());
  // An order this copy changed and has not saved yet (the user's sort) is
  // the one put right against the table: another program's store of a
  // staff record leaves it as the user made it.
  const bool own = StaffIndexExists() && IsStaffOrderChanged();
  std::vector<std::uint32_t> stored;
  if (own) stored = GetStaffOrder();
  ResetStaffIndex();
  if (!own && !ReadStaffIndexFile(stored)) {
    lock.unlock();
    BuildStaffIndex();
    return;
  }
  std::vector<std::uint32_t> order;
  std::unordered_set<std::uint32_t> placed;
  order.reserve(stored.size());
  for (const std::uint32_t id : stored)
    if (TableIndexOfId(kTableStaff, id) >= 0 && placed.insert(id).second) order.push_back(id);
  const int count = TableRecordCount(kTableStaff);
  for (int n = 0; n < count; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    if (id == 0) continue;
    if (TableIsDeletedAt(kTableStaff, n)) RepairEmployerOutOfList(id);
    if (placed.insert(id).second) order.push_back(id);
  }
  ReplaceStaffOrder(order);
}

KeptRefresh ReloadStaffOrder();

// The register's "staff order"; the order itself is the staff index's
// (staff_index.cpp), read and changed under the engine lock.
KeptPiece<> g_staffOrder("staff order", ReloadStaffOrder);

// The order read again, when another program changed Staff.dat or
// Staff.ndx.
KeptRefresh ReloadStaffOrder() {
  g_staffOrder.Keep();
  const std::vector<std::uint32_t> before = GetStaffOrder();
  ReadStaffOrder();
  return GetStaffOrder() == before ? KeptRefresh::Unchanged : KeptRefresh::Changed;
}

}  // namespace

void LoadStaffIndex() {
  (void)ReloadStaffOrder();
}

bool SaveStaffIndex() {
  std::lock_guard lock(StaffIndexMutex());
  const std::vector<std::uint32_t> ids = GetStaffOrder();
  if (!ids.empty()) {
    std::vector<std::uint8_t> bytes(ids.size() * 4);
    for (std::size_t i = 0; i < ids.size(); ++i) WriteU32(&bytes[i * 4], ids[i]);
    if (!WriteFileAtomic(GetStaffIndexPath(), bytes)) return false;
  }
  SetStaffOrderChanged(false);
  return true;
}

void FreeStaffIndex() {
  g_staffOrder.Forget();
  std::lock_guard lock(StaffIndexMutex());
  // An order that cannot be saved leaves the file as last saved, which the
  // next load checks against the staff table.
  if (IsStaffOrderChanged()) (void)SaveStaffIndex();
  DiscardStaffIndex();
}

// ---- the staff filter ---------------------------------------------------------

void SetStaffFilter(const StaffFilter& filter) {
  std::lock_guard lock(g_filterMutex);
  g_filter = filter;
}

StaffFilter GetStaffFilter() {
  std::lock_guard lock(g_filterMutex);
  return g_filter;
}

bool StaffMatchesFilter(std::uint32_t staffId, const StaffFilter& filter) {
  RecordBuffer record{};
  if (staffId == 0 || !TableReadRecord(kTableStaff, staffId, record)) return false;
  const bool outOfList = RecordHasFlag(record, kRecordDeleted);
  // A record whose field list is damaged cannot tell its employer, division
  // or contract: it stays in sight in every list of its flag until the user
  // has it written again.
  const TableDataContainer* table = FindTable(kTableStaff);
  const std::size_t slot = table ? table->GetRecordSize() : 0;
  if (slot >= kMinRecordSize && slot <= record.size() &&
      !CheckFieldList(ConstRecordSpan(record.data(), slot)).sound)
    return filter.outOfList == outOfList;
  if (filter.employer != 0 && GetFieldInt(record, kStaffFieldEmployer, 4) != filter.employer)
    return false;
  if (filter.division != 0 && GetFieldInt(record, kStaffFieldDivision, 4) != filter.division)
    return false;
  if (filter.outOfList) return outOfList;
  if (outOfList) return false;
  return filter.contractKind == 0 ||
         LeadingNumber(GetFieldText(record, kStaffFieldContractKind)) == filter.contractKind;
}

bool StaffMatchesCurrentFilter(std::uint32_t staffId) {
  return StaffMatchesFilter(staffId, GetStaffFilter());
}

std::uint32_t FirstFilteredStaff() {
  const StaffFilter filter = GetStaffFilter();
  for (std::size_t n = 0; n < StaffOrderCount(); ++n)
    if (const std::uint32_t id = StaffOrderIdAt(n); StaffMatchesFilter(id, filter)) return id;
  return 0;
}

std::uint32_t LastFilteredStaff() {
  const StaffFilter filter = GetStaffFilter();
  for (std::size_t n = StaffOrderCount(); n-- > 0;)
    if (const std::uint32_t id = StaffOrderIdAt(n); StaffMatchesFilter(id, filter)) return id;
  return 0;
}

std::uint32_t NextFilteredStaff(std::uint32_t staffId) {
  return StepFilteredStaff(staffId, true);
}

std::uint32_t PrevFilteredStaff(std::uint32_t staffId) {
  return StepFilteredStaff(staffId, false);
}

std::vector<std::uint32_t> FilteredStaffIds() {
  const StaffFilter filter = GetStaffFilter();
  std::vector<std::uint32_t> ids;
  for (std::size_t n = 0; n < StaffOrderCount(); ++n)
    if (const std::uint32_t id = StaffOrderIdAt(n); StaffMatchesFilter(id, filter))
      ids.push_back(id);
  return ids;
}
