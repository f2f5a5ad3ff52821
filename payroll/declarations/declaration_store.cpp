#include "payroll/declarations/declaration_store.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"

namespace {

constexpr std::size_t kOldRecordSize = 144;
constexpr std::size_t kOldestRecordSize = 107;
// A stored month takes its length byte, its tag, its data and the end byte.
constexpr std::size_t kStoredMonthSize = kDeclarationRecordSize + 4;

// The oldest layout: bytes 0-30 as now, then nineteen f32 values.
void ConvertOldDeclarationRecord(const std::uint8_t* old, Declaration1Record& out) {
  out.bytes.fill(0);
  std::memcpy(out.bytes.data(), old, 31);
  std::memcpy(&out.bytes[36], old + 31, 4);       // health income
  std::memcpy(&out.bytes[40], old + 35, 4);       // child-care income
  std::memcpy(&out.bytes[48], old + 39, 11 * 4);  // the rates up to the accident fund
  std::memcpy(&out.bytes[96], old + 83, 6 * 4);   // teachers' fund to unpaid-leave rate
}

void PreviousMonth(int& month, int& year) {
  if (--month < 1) {
    month = 12;
    --year;
  }
}

void FollowingMonth(int& month, int& year) {
  if (++month > 12) {
    month = 1;
    ++year;
  }
}

bool IsStored(ConstRecordSpan record, FieldTag tag) {
  std::array<std::uint8_t, 1> probe{};
  return !tag.IsNone() && GetField(record, tag, probe) > 0;
}

}  // namespace

FieldTag DeclarationTag(int month, int year) {
  if (month < 1 || month > 12 || year < 2000 || year > 2200) return kNoField;
  return FieldTag(std::int16_t((year - 2000) * 256 + month));
}

bool ReadDeclarationMonth(int month, int year, Declaration1Record& out, ConstRecordSpan noiRecord) {
  out.bytes.fill(0);
  const FieldTag tag = DeclarationTag(month, year);
  if (tag.IsNone()) return false;
  std::array<std::uint8_t, 255> data{};
  const std::size_t length = GetField(noiRecord, tag, data);
  if (length == kDeclarationRecordSize || length == kOldRecordSize) {
    std::memcpy(out.bytes.data(), data.data(), length);
    return true;
  }
  if (length == kOldestRecordSize) {
    ConvertOldDeclarationRecord(data.data(), out);
    return true;
  }
  return false;
}

void UpdateDeclarationMonth(int month, int year, const Declaration1Record& record,
                            RecordSpan noiRecord) {
  const FieldTag tag = DeclarationTag(month, year);
  if (tag.IsNone()) return;
  std::size_t used = MeasureRecord(noiRecord);
  if (used + kStoredMonthSize > kRecordBufferSize) {
    // The oldest stored month within 200 months back, then month by month
    // forward until the new month fits.
    int m = month, y = year, oldestMonth = 0, oldestYear = 0;
    for (int i = 0; i < 200; ++i, PreviousMonth(m, y))
      if (IsStored(noiRecord, DeclarationTag(m, y))) {
        oldestMonth = m;
        oldestYear = y;
      }
    m = oldestMonth;
    y = oldestYear;
    for (int i = 0; oldestMonth != 0 && i < 200 && used + kStoredMonthSize > kRecordBufferSize;
         ++i, FollowingMonth(m, y)) {
      const FieldTag old = DeclarationTag(m, y);
      if (!IsStored(noiRecord, old)) continue;
      SetField(noiRecord, old, nullptr, 0, kRecordBufferSize);
      used = MeasureRecord(noiRecord);
    }
  }
  SetField(noiRecord, tag, record.bytes.data(), record.bytes.size(), kRecordBufferSize);
}

namespace {

// The employee's NOIData record (a new one when he has none) with the month
// put in.
void RecordWithMonth(std::uint32_t staffId, int month, int year, const Declaration1Record& record,
                     RecordSpan noi) {
  TableReadOrNewRecord(kTableDeclarationData, staffId, noi);
  UpdateDeclarationMonth(month, year, record, noi);
}

}  // namespace

bool WriteDeclarationMonth(std::uint32_t staffId, int month, int year,
                           const Declaration1Record& record) {
  if (staffId == 0) return false;
  RecordBuffer noi{};
  const bool wasRead = TableReadOrNewRecord(kTableDeclarationData, staffId, noi);
  const RecordBuffer read = noi;
  UpdateDeclarationMonth(month, year, record, noi);
  return TableWriteRecord(kTableDeclarationData, StoreBase(wasRead, read), noi);
}

bool PutDeclarationMonth(std::uint32_t staffId, int month, int year,
                         const Declaration1Record& record) {
  TableDataContainer* table = FindTable(kTableDeclarationData);
  if (staffId == 0 || !table) return false;
  RecordBuffer noi{};
  RecordWithMonth(staffId, month, year, record, noi);
  return table->StoreRecord(noi, false);
}

bool PutDeclarationMonth(std::uint32_t staffId, int month, int year,
                         const Declaration1Record& record,
                         std::vector<std::vector<std::uint8_t>>& added) {
  TableDataContainer* table = FindTable(kTableDeclarationData);
  if (staffId == 0 || !table) return false;
  if (table->IndexOf(staffId) >= 0) return PutDeclarationMonth(staffId, month, year, record);
  RecordBuffer noi{};
  RecordWithMonth(staffId, month, year, record, noi);
  added.emplace_back(noi.begin(), noi.begin() + std::ptrdiff_t(MeasureRecord(noi)));
  return true;
}

std::filesystem::path NapArchivePath(int year) {
  return FindDataFile(GetProgramFolder(), "Archives") / StrPrintf("NAP_%04d.dat", year);
}

namespace {

// Whether a record of the table holds a month of the year: one walk of each.
bool HoldsMonthsOfYear(const TableDataContainer& table, int year) {
  std::lock_guard lock(table.Mutex());
  RecordBuffer record{};
  const std::size_t size = std::min<std::size_t>(table.GetRecordSize(), record.size());
  for (int n = 0; n < table.GetRecordCount(); ++n)
    if (table.ReadRecordAt(n, record) &&
        !HighestFieldTagIn(std::span(record).first(size), DeclarationTag(1, year),
                           DeclarationTag(12, year))
             .IsNone())
      return true;
  return false;
}

// The years from `from` to `to` of which a record of the table holds a
// month, one copy of each record: its highest tag of the years not passed
// yet, again below each year found.
std::vector<bool> YearsWithMonths(const TableDataContainer& table, int from, int to) {
  std::vector<bool> held(std::size_t(std::max(0, to - from + 1)), false);
  if (held.empty()) return held;
  std::lock_guard lock(table.Mutex());
  RecordBuffer record{};
  const std::size_t size = std::min<std::size_t>(table.GetRecordSize(), record.size());
  for (int n = 0; n < table.GetRecordCount(); ++n) {
    if (!table.ReadRecordAt(n, record)) continue;
    const ConstRecordSpan fields = std::span(record).first(size);
    for (int last = to; last >= from;) {
      const FieldTag tag = HighestFieldTagIn(fields, DeclarationTag(1, from), DeclarationTag(12, last));
      if (tag.IsNone()) break;
      const int year = 2000 + tag.Number() / 256, month = tag.Number() % 256;
      if (month >= 1 && month <= 12) held[std::size_t(year - from)] = true;
      last = month > 12 ? year : year - 1;
    }
  }
  return held;
}

}  // namespace

void UpdateNapArchives(int year) {
  // The tags of later years do not fit the field's number.
  constexpr int kFirst = 2003, kLastTagged = 2127;
  const TableDataContainer* table = FindTable(kTableDeclarationData);
  if (!table) return;
  const std::vector<bool> held = YearsWithMonths(*table, kFirst, std::min(year - 2, kLastTagged));
  for (int y = kFirst; y + 1 < year; ++y)
    if (y > kLastTagged || held[std::size_t(y - kFirst)]) UpdateNapArchive(y);
}

void UpdateNapArchive(int year) {
  TableDataContainer* table = FindTable(kTableDeclarationData);
  if (!table || DeclarationTag(1, year).IsNone()) return;
  // A year moved already (at every start but the first of a year) costs one
  // look at the table, its archive unread.
  if (!HoldsMonthsOfYear(*table, year)) return;
  const std::filesystem::path path = NapArchivePath(year);
  TableDataContainer archive;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    // The months archived earlier must survive: an archive that cannot be
    // read is not written over.
    if (!archive.Open(path) || archive.IsWriteProtected()) return;
  } else {
    archive.SetPath(path);
  }

  std::lock_guard lock(table->Mutex());
  bool anything = false;
  RecordBuffer record{}, archived{};
  std::array<std::uint8_t, 255> data{};
  // The records as they were, each its measured bytes only.
  std::vector<std::pair<int, std::vector<std::uint8_t>>> before;
  for (int n = 0; n < table->GetRecordCount(); ++n) {
    record.fill(0);
    if (!table->ReadRecordAt(n, record)) continue;
    const std::uint32_t id = GetRecordId(record);
    archived.fill(0);
    const int at = archive.IndexOf(id);
    if (at < 0 || !archive.ReadRecordAt(at, archived)) {
      archived.fill(0);
      archive.NewRecordHeader(archived);
      SetRecordId(id, archived);
    }
    const RecordBuffer original = record;
    bool fromThis = false;
    for (int month = 1; month <= 12; ++month) {
      const FieldTag tag = DeclarationTag(month, year);
      const std::size_t length = GetField(record, tag, data);
      if (length == 0) continue;
      SetField(record, tag, nullptr, 0, kRecordBufferSize);
      if (length >= 2) {
        data[1] = Declaration1Record::kCorrection;
        data[0] = std::uint8_t(data[0] & ~Declaration1Record::kFlagForSending);
      }
      SetField(archived, tag, data.data(), length, kRecordBufferSize);
      fromThis = true;
    }
    if (!fromThis) continue;
    // The months go to the archive first: they never leave the table
    // without a place there.
    if (!archive.StoreRecord(archived, false)) continue;
    if (!table->ReplaceRecordAt(n, record, MeasureRecord(record), false)) continue;
    before.emplace_back(
        n, std::vector<std::uint8_t>(original.begin(),
                                     original.begin() + std::ptrdiff_t(MeasureRecord(original))));
    anything = true;
  }
  if (!anything) return;
  if (!CreatePath(path) || !archive.SaveTo(path)) {
    // Nothing moves when the archive cannot take the months.
    for (const auto& [n, original] : before)
      (void)table->ReplaceRecordAt(n, original, original.size(), false);  // it fit before
    return;
  }
  // The archive holds the months now; a table that cannot be saved leaves
  // them out at its next save (its file is out of step).
  if (!table->Compact()) (void)table->Save();
}
