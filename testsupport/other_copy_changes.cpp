#include "testsupport/other_copy_changes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "payroll/engine/correction_totals.h"
#include "payroll/engine/extra_pay.h"
#include "payroll/engine/extra_payments.h"
#include "payroll/engine/fund_bases.h"
#include "payroll/engine/other_employers.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip.h"
#include "payroll/engine/record_text.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/absence_document_fields.h"
#include "shared/records/absence_record_fields.h"
#include "shared/records/bank_fields.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/codec.h"
#include "shared/records/correction_fields.h"
#include "shared/records/division_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/merge_units.h"
#include "shared/records/payments_fields.h"
#include "shared/records/payroll_fields.h"
#include "shared/records/raw_file.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "shared/records/users_fields.h"
#include "testsupport/child_process.h"
#include "testsupport/file_system_time.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A field that holds the RecordId of a record of another file (4 bytes).
struct LinkUnit {
  const char* file;
  int tag;
  const char* target;
};

const LinkUnit kLinks[] = {
    {"Staff.dat", 310, "Employer.dat"},          {"Staff.dat", 340, "CntrType.dat"},
    {"Staff.dat", 390, "NCEcAct.dat"},           {"Staff.dat", 400, "NCEcAct.dat"},
    {"Staff.dat", 260, "Proffs.dat"},            {"Staff.dat", 440, "Regions.dat"},
    {"Staff.dat", 480, "NiiTypes.dat"},
    {"Annex.dat", 300, "CntrType.dat"},          {"Annex.dat", 301, "CntrType.dat"},
    {"Annex.dat", 340, "NCEcAct.dat"},           {"Annex.dat", 341, "NCEcAct.dat"},
    {"Contract.dat", 100, "CntrType.dat"},       {"Contract.dat", 180, "NCEcAct.dat"},
    {"Employer.dat", 80, "Regions.dat"},         {"Position.dat", 3, "Employer.dat"},
    {"Representatives.dat", 40, "Employer.dat"}, {"Division.dat", 3, "Employer.dat"},
    {"AbsDocs.dat", 1, "Staff.dat"},
};

// A field that sorts the records of a file into kinds no form moves a
// record between (a payment kind's class: an accrual, an absence or a
// deduction, by its code): the field is left as it is, and the other
// fields take their values from the records of the same kind only.
struct KindUnit {
  const char* file;
  int tag;
};

const KindUnit kKinds[] = {{"Payments.dat", 1}};

// The record file whose table an archive of the folder Archives copies,
// by the archive's name: a closed month's (S_, SD_, P_, PM_), its corrected
// copy (SC_, SDC_, PC_) or a finished year's declarations (NAP_).
struct ArchiveOf {
  const char* prefix;
  const char* table;
};

const ArchiveOf kArchives[] = {
    {"S_", "Staff.dat"},   {"SC_", "Staff.dat"},   {"SD_", "SalData.dat"},  {"SDC_", "SalData.dat"},
    {"P_", "Payroll.dat"}, {"PC_", "Payroll.dat"}, {"PM_", "Payments.dat"}, {"NAP_", "NOIData.dat"},
};

bool IsText(const Bytes& value) {
  return !value.empty() &&
         std::all_of(value.begin(), value.end(), [](std::uint8_t c) { return c >= 0x20; });
}

// A letter of the 1251 code page in the other case; none for another
// character.
std::optional<std::uint8_t> OtherCase(std::uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0) return std::uint8_t(c ^ 0x20);
  return std::nullopt;
}

// A text changed in place of its kind for the generation, never to what it
// was; none when it has nothing to change.
std::optional<Bytes> ChangedText(Bytes text, int generation) {
  if (text.size() >= 2 &&
      std::all_of(text.begin(), text.end(), [](std::uint8_t c) { return c == '0' || c == '1'; })) {
    for (std::uint8_t& c : text) c = c == '0' ? '1' : '0';
    return text;
  }
  for (auto it = text.rbegin(); it != text.rend(); ++it)
    if (*it >= '0' && *it <= '9') {
      *it = std::uint8_t('0' + (*it - '0' + 1 + (generation - 1) % 9) % 10);
      return text;
    }
  for (auto it = text.rbegin(); it != text.rend(); ++it)
    if (const std::optional<std::uint8_t> other = OtherCase(*it)) {
      *it = *other;
      return text;
    }
  for (auto it = text.rbegin(); it != text.rend(); ++it)
    if (*it == '-' || *it == '+') {
      *it = *it == '-' ? '+' : '-';
      return text;
    }
  return std::nullopt;
}

// Each part of a composite field changed: a part of four bytes is a number
// (a single, the generation more), another a count (its lowest bit
// flipped).
Bytes ChangedParts(Bytes value, const RecordLayout& layout, int generation) {
  std::size_t from = 0;
  for (const std::size_t end : layout.partEnds) {
    if (end - from == 4) {
      float number = 0;
      std::memcpy(&number, &value[from], 4);
      number = std::isfinite(number) ? number + float(generation) : float(generation);
      std::memcpy(&value[from], &number, 4);
    } else {
      value[from] ^= 1;
    }
    from = end;
  }
  return value;
}

void PutField(RecordSpan record, FieldTag tag, const Bytes& value) {
  SetField(record, tag, value.empty() ? nullptr : value.data(), value.size(), 0);
}

FieldTag TagAt(int number) {
  return FieldTag(std::int16_t(number));
}

void PutItems(RecordSpan record, const FieldList& list, const std::vector<ListItem>& items) {
  for (int k = 0; k < list.count; ++k)
    for (int f = 0; f < list.width; ++f)
      PutField(record, TagAt(list.first.Number() + k * list.width + f),
               std::size_t(k) < items.size() ? items[std::size_t(k)][std::size_t(f)] : Bytes());
}

struct Record {
  RecordBuffer bytes{};
  bool deleted = false;
};

// The value the field takes at the generation, from what the records held
// at the start: of the other records' values, cyclically from the next
// record's, one after the other by the generation; else one changed in
// place.  Never what the field held at the start; none when it has nothing
// else.
std::optional<Bytes> OtherValue(const std::vector<std::optional<Bytes>>& values, std::size_t n,
                                const RecordLayout* layout, FieldTag tag, int generation) {
  const Bytes& value = *values[n];
  if (layout && std::find(layout->flags.begin(), layout->flags.end(), tag) != layout->flags.end()) {
    Bytes flipped = value;
    for (std::uint8_t& b : flipped) b = std::uint8_t(~b);
    return flipped;
  }
  if (layout && layout->compositeSize != 0 && value.size() == layout->compositeSize)
    return ChangedParts(value, *layout, generation);
  std::vector<Bytes> others;
  for (std::size_t k = 1; k < values.size(); ++k) {
    const std::optional<Bytes>& other = values[(n + k) % values.size()];
    if (other && *other != value && std::ranges::find(others, *other) == others.end())
      others.push_back(*other);
  }
  if (!others.empty()) return others[std::size_t(generation - 1) % others.size()];
  if (IsText(value)) return ChangedText(value, generation);
  return std::nullopt;
}

// The records of a record file's bytes that are not deleted, none when it
// is none.
std::vector<ConstRecordSpan> LiveRecordsOf(const std::string& file) {
  std::vector<ConstRecordSpan> records;
  if (file.size() < kFixedHeaderSize) return records;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  const RawTableHeader header = RawTableHeader::ParseFront(std::span(bytes, file.size()));
  if (header.Magic != kTableMagic || header.RecordSize <= kRecordHeaderSize ||
      file.size() !=
          std::size_t(header.HeaderSize) + std::size_t(header.RecordSize) * header.RecordsCount)
    return records;
  for (std::size_t n = 0; n < header.RecordsCount; ++n) {
    const ConstRecordSpan record(bytes + header.HeaderSize + n * header.RecordSize,
                                 header.RecordSize);
    if (!RecordHasFlag(record, kRecordDeleted)) records.push_back(record);
  }
  return records;
}

// The RecordIds of the records of a record file, none when it is none.
std::vector<std::uint32_t> RecordIdsOf(const std::string& file) {
  std::vector<std::uint32_t> ids;
  for (const ConstRecordSpan record : LiveRecordsOf(file)) ids.push_back(GetRecordId(record));
  return ids;
}

// The files' linked fields by tag: the ids of the target's records.
using Links = std::map<int, std::vector<std::uint32_t>>;

// A payslip's items (Payroll.dat and its archives): from tag 201 on, 8
// bytes each: i16 kind, u16 quantity, i32 amount.  The counts of its
// accruals and deductions (tags 191, 192) are the program's, from its items.
bool IsPayslipItem(FieldTag tag) {
  return tag.Number() >= kPayrollFieldFirstItem.Number() &&
         tag.Number() <= kPayrollFieldLastItem.Number();
}
bool IsPayslipCount(FieldTag tag) {
  return tag == kPayrollFieldAccrualCount || tag == kPayrollFieldDeductionCount;
}

// The item of the generation: its kind kept, its quantity one step the
// other way and its amount the generation's more.  False for no item.
bool ChangePayslipItem(Bytes& item, int generation) {
  if (item.size() != PayslipTableRecord::kItemSize) return false;
  const std::uint16_t quantity = ReadU16(&item[2]);
  WriteU16(&item[2], std::uint16_t(quantity == 0xFFFF ? quantity - 1 : quantity ^ 1));
  WriteU32(&item[4], ReadU32(&item[4]) + std::uint32_t(100 * generation));
  return true;
}

// The kinds of the catalogue (Payments.dat's records) another copy adds to
// a payslip's lists, by their codes: the accruals (not the absences, whose
// days the program puts) and the deductions, the kinds the program makes
// itself left out.
struct PayslipKinds {
  std::vector<std::int16_t> accruals, deductions;
};

PayslipKinds PayslipKindsOf(const std::string& catalogue) {
  PayslipKinds kinds;
  for (const ConstRecordSpan record : LiveRecordsOf(catalogue)) {
    const std::uint32_t code = GetRecordId(record);
    if (IsGeneratedPaymentKind(code) || IsMasterCorrectionKind(code) || code > 0x7FFF) continue;
    const std::int32_t kind = GetFieldNumber(record, kKindFieldClass);
    if (kind == kKindAccrual) kinds.accruals.push_back(std::int16_t(code));
    if (kind == kKindDeduction) kinds.deductions.push_back(std::int16_t(code));
  }
  return kinds;
}

// One list of a payslip's items in its integer image.
struct PackedItems {
  std::uint8_t& count;
  std::array<std::int16_t, kMaxPayslipItems>& codes;
  std::array<std::uint16_t, kMaxPayslipItems>& quantities;
  std::array<std::int32_t, kMaxPayslipItems>& amounts;
};

PackedItems AccrualsOf(PackedPayroll& payslip) {
  return {payslip.accrualCount, payslip.accrualCodes, payslip.accrualQuantities,
          payslip.accrualAmounts};
}
PackedItems DeductionsOf(PackedPayroll& payslip) {
  return {payslip.deductionCount, payslip.deductionCodes, payslip.deductionQuantities,
          payslip.deductionAmounts};
}

// The list with one item taken away, its first (of the deductions the
// first after the income tax, which stays first), and one added at its
// end: of the kinds of the catalogue's list it does not hold, one after
// the other by the generation, its quantity and amount the generation's.
// False when no kind could be added.
bool ChangePayslipItems(const PackedItems& list, std::span<const std::int16_t> catalogue,
                        int generation) {
  int count = std::min<int>(list.count, kMaxPayslipItems);
  const auto held = std::span(list.codes).first(std::size_t(count));
  std::vector<std::int16_t> others;
  for (const std::int16_t code : catalogue)
    if (std::ranges::find(held, code) == held.end()) others.push_back(code);
  int gone = 0;
  while (gone < count && list.codes[std::size_t(gone)] == std::int16_t(kIncomeTaxCode)) ++gone;
  if (gone < count) {
    for (int i = gone; i + 1 < count; ++i) {
      list.codes[std::size_t(i)] = list.codes[std::size_t(i) + 1];
      list.quantities[std::size_t(i)] = list.quantities[std::size_t(i) + 1];
      list.amounts[std::size_t(i)] = list.amounts[std::size_t(i) + 1];
    }
    --count;
  }
  const bool added = !others.empty() && count < kMaxPayslipItems;
  if (added) {
    const std::size_t at = std::size_t(count++);
    list.codes[at] = others[std::size_t(generation - 1) % others.size()];
    list.quantities[at] = std::uint16_t(100 * generation);
    list.amounts[at] = 1000 * generation;
  }
  for (std::size_t i = std::size_t(count); i < kMaxPayslipItems; ++i) {
    list.codes[i] = 0;
    list.quantities[i] = 0;
    list.amounts[i] = 0;
  }
  list.count = std::uint8_t(count);
  return added;
}

// Whether the unit left is of the file: its name, or the start of the names
// of the archives it stands for ("Archives/P_").
bool LeftUnitOf(const LeftUnit& unit, const std::string& name) {
  const std::string_view file = unit.file;
  return name == file || (file.ends_with('_') && name.starts_with(file));
}

// The file's records with every unit changed; the fields left unchanged
// are added to `unchanged`.  False when the file is no record file.
bool ChangeRecords(std::string& file, const std::string& name, std::span<const LeftUnit> left,
                   const Links& links, const PayslipKinds& kinds, int generation,
                   std::set<std::pair<std::string, int>>& unchanged) {
  if (file.size() < kFixedHeaderSize) return false;
  std::vector<std::uint8_t> image(file.begin(), file.end());
  RawTableHeader header = RawTableHeader::ParseFront(image);
  if (header.Magic != kTableMagic || header.RecordSize <= kRecordHeaderSize ||
      header.RecordSize > kRecordBufferSize ||
      image.size() !=
          std::size_t(header.HeaderSize) + std::size_t(header.RecordSize) * header.RecordsCount)
    return false;
  const RecordLayout* layout = RecordLayoutOfFile(name);
  std::vector<Record> records(header.RecordsCount);
  for (std::size_t n = 0; n < records.size(); ++n) {
    const auto at = image.begin() + std::ptrdiff_t(header.HeaderSize + n * header.RecordSize);
    std::copy_n(at, header.RecordSize, records[n].bytes.begin());
    records[n].deleted = RecordHasFlag(records[n].bytes, kRecordDeleted);
  }
  const auto isLeft = [&](int tag, std::uint32_t id) {
    return std::any_of(left.begin(), left.end(), [&](const LeftUnit& unit) {
      return LeftUnitOf(unit, name) && unit.tag == tag && (unit.record == 0 || unit.record == id);
    });
  };
  // An archive is sorted into kinds as the file it copies.
  const std::string table = TableFileOf(name);
  std::optional<FieldTag> kindTag;
  for (const KindUnit& kind : kKinds)
    if (table == kind.file) kindTag = TagAt(kind.tag);
  // A payslip's items, each changed in its place: its kind kept, its
  // quantity and amount others.
  const bool payslips = table == "Payroll.dat";
  if (payslips)
    for (Record& record : records)
      if (!record.deleted)
        for (const FieldTag tag : TagsInFieldList(record.bytes))
          if (IsPayslipItem(tag) && !isLeft(tag.Number(), GetRecordId(record.bytes))) {
            Bytes item = UnitFieldBytes(record.bytes, tag);
            if (ChangePayslipItem(item, generation))
              PutField(record.bytes, tag, item);
            else
              unchanged.insert({name, tag.Number()});
          }
  // Of each of its lists, the accruals and the deductions (a unit named by
  // its count's tag), an item taken away and one added; the counts and the
  // items' tags follow, as the program packs a payslip.
  if (payslips)
    for (Record& record : records) {
      if (record.deleted) continue;
      PackedPayroll packed;
      UnpackPayrollItems(packed, record.bytes);
      const std::uint32_t id = GetRecordId(record.bytes);
      for (const auto& [count, list, catalogue] :
           {std::tuple{kPayrollFieldAccrualCount, AccrualsOf(packed),
                       std::span<const std::int16_t>(kinds.accruals)},
            std::tuple{kPayrollFieldDeductionCount, DeductionsOf(packed),
                       std::span<const std::int16_t>(kinds.deductions)}})
        if (!isLeft(count.Number(), id) && !ChangePayslipItems(list, catalogue, generation))
          unchanged.insert({name, count.Number()});
      WritePayrollFields(packed, record.bytes);
    }
  // The fields by tag, in the order of the records as they were.  Each
  // record's tags and kind are read once: a change puts a field the record
  // holds, so neither changes.
  std::vector<std::vector<FieldTag>> held(records.size());
  std::vector<Bytes> kindOf(records.size());
  for (std::size_t n = 0; n < records.size(); ++n) {
    held[n] = TagsInFieldList(records[n].bytes);
    if (kindTag) kindOf[n] = UnitFieldBytes(records[n].bytes, *kindTag);
  }
  std::vector<FieldTag> tags;
  std::set<FieldTag> seen;
  for (std::size_t n = 0; n < records.size(); ++n)
    if (!records[n].deleted)
      for (const FieldTag tag : held[n])
        if (seen.insert(tag).second && !ListOf(layout, tag) && !isLeft(tag.Number(), 0) &&
            tag != kindTag && !(payslips && (IsPayslipItem(tag) || IsPayslipCount(tag))))
          tags.push_back(tag);
  for (const FieldTag tag : tags) {
    std::vector<std::optional<Bytes>> values;
    for (std::size_t n = 0; n < records.size(); ++n)
      values.push_back(!records[n].deleted && std::ranges::find(held[n], tag) != held[n].end()
                           ? std::optional(UnitFieldBytes(records[n].bytes, tag))
                           : std::nullopt);
    const auto link = links.find(tag.Number());
    for (std::size_t n = 0; n < records.size(); ++n) {
      if (!values[n] || isLeft(tag.Number(), GetRecordId(records[n].bytes))) continue;
      if (link != links.end() && values[n]->size() == 4) {
        // Of the target's other records, one after the other by the
        // generation.
        std::vector<std::uint32_t> others;
        for (const std::uint32_t id : link->second)
          if (id != ReadU32(values[n]->data())) others.push_back(id);
        if (others.empty()) {
          unchanged.insert({name, tag.Number()});
          continue;
        }
        Bytes id(4);
        WriteU32(id.data(), others[std::size_t(generation - 1) % others.size()]);
        PutField(records[n].bytes, tag, id);
        continue;
      }
      // Of the records of its kind only.
      std::vector<std::optional<Bytes>> peers;
      if (kindTag) {
        peers = values;
        for (std::size_t k = 0; k < records.size(); ++k)
          if (kindOf[k] != kindOf[n]) peers[k].reset();
      }
      if (const std::optional<Bytes> other =
              OtherValue(kindTag ? peers : values, n, layout, tag, generation))
        PutField(records[n].bytes, tag, *other);
      else
        unchanged.insert({name, tag.Number()});
    }
  }
  if (layout)
    for (const FieldList& list : layout->lists) {
      if (isLeft(list.first.Number(), 0)) continue;
      std::vector<std::vector<ListItem>> lists;
      for (const Record& record : records) lists.push_back(ListItemsOf(record.bytes, list));
      for (std::size_t n = 0; n < records.size(); ++n) {
        if (records[n].deleted) continue;
        std::vector<ListItem> items = lists[n];
        if (!items.empty()) items.erase(items.begin());
        // Of the first items of the other records whose code this one does
        // not hold, one after the other by the generation.
        std::vector<ListItem> others;
        for (std::size_t k = 1; k < records.size(); ++k)
          for (const ListItem& item : lists[(n + k) % records.size()])
            if (std::none_of(lists[n].begin(), lists[n].end(),
                             [&](const ListItem& held) { return held.front() == item.front(); }) &&
                std::ranges::find(others, item) == others.end()) {
              others.push_back(item);
              break;
            }
        std::optional<ListItem> added;
        if (!others.empty()) added = others[std::size_t(generation - 1) % others.size()];
        if (added && int(items.size()) < list.count) items.push_back(*added);
        if (!added) unchanged.insert({name, list.first.Number()});
        PutItems(records[n].bytes, list, items);
      }
    }
  // A slot holds zeros after its field list's end.
  std::size_t recordSize = header.RecordSize;
  for (Record& record : records) {
    const std::size_t used = MeasureRecord(record.bytes);
    std::fill(record.bytes.begin() + std::ptrdiff_t(used), record.bytes.end(), 0);
    recordSize = std::max(recordSize, used);
  }
  header.RecordSize = std::uint16_t(recordSize);
  image.resize(header.HeaderSize);
  header.StoreFront(image);
  for (const Record& record : records)
    image.insert(image.end(), record.bytes.begin(),
                 record.bytes.begin() + std::ptrdiff_t(recordSize));
  file.assign(image.begin(), image.end());
  return true;
}

}  // namespace

std::span<const LeftUnit> FolderLeftUnits() {
  static constexpr const char* kBasicGroups =
      "the sum group of the basic pay and leave kinds, which the program puts";
  static constexpr const char* kFixedGroups = "the kind's sum groups, which the program fixes";
  static const LeftUnit units[] = {
      {"Payments.dat", 23, "the kind's report code: one kind has one"},
      {"Payments.dat", 4, "the kind's input page, which the program puts by the method of an absence kind"},
      {"Payments.dat", 2, "the kind's input field, which the program puts", 10195},
      {"Payments.dat", 13, kBasicGroups, 10000},
      {"Payments.dat", 13, kBasicGroups, 10005},
      {"Payments.dat", 13, kBasicGroups, 12000},
      {"Payments.dat", 13, kBasicGroups, 12001},
      {"Payments.dat", 13, kBasicGroups, 12005},
      {"Payments.dat", 13, kBasicGroups, 12006},
      {"Payments.dat", 13, kBasicGroups, 12010},
      {"Payments.dat", 13, kBasicGroups, 12011},
      {"Payments.dat", 13, kBasicGroups, 12060},
      {"Payments.dat", 13, kBasicGroups, 12061},
      {"Payments.dat", 13, kFixedGroups, 12085},
      {"Payments.dat", 13, kFixedGroups, 12100},
      {"Payments.dat", 13, kFixedGroups, 12117},
  };
  return units;
}

std::vector<LeftUnit> WithFolderLeftUnits(std::span<const LeftUnit> own) {
  std::vector<LeftUnit> units(own.begin(), own.end());
  units.insert(units.end(), FolderLeftUnits().begin(), FolderLeftUnits().end());
  return units;
}

RecordFilesChanger::RecordFilesChanger(fs::path folder, std::span<const LeftUnit> left)
    : folder_(std::move(folder)), left_(left) {}

void RecordFilesChanger::TakeStart() {
  if (!start_.empty()) return;
  for (auto& [name, bytes] : ReadFolderBytes(folder_))
    if ((name.find('/') == std::string::npos &&
         (name.ends_with(".dat") || name.ends_with(".stdf") || name.ends_with(".cfg"))) ||
        (name.starts_with("Archives/") && name.ends_with(".dat") && TableFileOf(name) != name))
      start_[name] = bytes;
}

std::optional<std::string> RecordFilesChanger::LinesChanged(const std::string& name,
                                                            const std::string& line) {
  TakeStart();
  const auto start = start_.find(name);
  if (start == start_.end()) return std::nullopt;
  std::string bytes = start->second;
  const std::size_t end = bytes.find("\r\n");
  if (end == std::string::npos) return std::nullopt;
  bytes.erase(0, end + 2);
  bytes += line.ends_with("\r\n") ? line : line + "\r\n";
  return bytes;
}

bool RecordFilesChanger::ChangeLines(const std::string& name, const std::string& line,
                                     FolderBytes& expected) {
  const std::optional<std::string> bytes = LinesChanged(name, line);
  if (!bytes || !PutFilesAsTheOtherProgram({{folder_ / name, *bytes}})) return false;
  expected[name] = *bytes;
  PassFileSystemTime(folder_ / name);
  return true;
}

namespace {

constexpr std::uint32_t kSixPayments = 0x3F;
constexpr std::size_t kFormatMarkerSize = 32;

// The line of an entry of one-off pay, paid in the month.
std::string ExtraPaymentLine(std::uint32_t employee, int year, std::uint32_t code,
                             std::uint32_t amount, int payMonth) {
  ExtraPaymentEntry entry;
  entry.employee = employee;
  entry.year = std::uint16_t(year);
  entry.code = code;
  entry.amount = amount;
  entry.payMonth = std::uint8_t(payMonth);
  entry.payYear = std::uint16_t(year);
  std::string line;
  FormatExtraPaymentLine(line, entry);
  return line;
}

// The line of an income from another employer, its taxable income and the
// tenth of it as advance tax.
std::string OtherEmployerLine(std::uint32_t employee, int year, std::string code, std::string name,
                              double income) {
  OtherEmployerIncome entry;
  entry.employeeId = employee;
  entry.year = std::uint16_t(year);
  entry.code = std::move(code);
  entry.name = std::move(name);
  entry.taxableIncome = income;
  entry.advanceTax = income / 10;
  return FormatOtherEmployerLine(employee, entry);
}

// An entry of one-off pay of employee 1 another copy adds: of a year no
// entry of the folder has, another sum each generation (from 1).
std::string AnotherExtraPaymentLine(int generation) {
  return ExtraPaymentLine(1, 2025, kExtraPaymentResults, std::uint32_t(10000 * generation), 6);
}

// An other employer's income of employee 1 another copy adds: of a year no
// entry of the folder has, another employer each generation (from 1).
std::string AnotherOtherEmployerLine(int generation) {
  return OtherEmployerLine(1, 2025, StrPrintf("1212121%02d", generation % 100),
                           std::string("Друга фирма"_cp) + std::to_string(generation),
                           100.0 * generation);
}

}  // namespace

bool RecordFilesChanger::ChangeSideFiles(int generation, FolderBytes& expected) {
  TakeStart();
  std::vector<std::pair<std::string, std::string>> files;
  const auto startOf = [&](const char* name) -> const std::string* {
    const auto it = start_.find(name);
    return it == start_.end() ? nullptr : &it->second;
  };
  const std::string* extraPay = startOf("ExtraPay.cfg");
  if (!extraPay || extraPay->empty() || extraPay->size() % kExtraPayRowSize != 0) return false;
  std::string rows = *extraPay;
  for (std::size_t at = 0; at < rows.size(); at += kExtraPayRowSize)
    for (const std::size_t mask : {std::size_t(3), std::size_t(7)})
      rows[at + mask] = char(std::uint8_t(rows[at + mask]) ^ kSixPayments);
  files.emplace_back("ExtraPay.cfg", rows);
  for (const auto& [name, line] :
       {std::pair{"ExtraPayments.stdf", AnotherExtraPaymentLine(generation)},
        std::pair{"OtherEmployers.stdf", AnotherOtherEmployerLine(generation)}}) {
    const std::optional<std::string> lines = LinesChanged(name, line);
    if (!lines) return false;
    files.emplace_back(name, *lines);
  }
  const std::string* marker = startOf("Format.cfg");
  if (!marker || marker->size() < kFormatMarkerSize) return false;
  std::string stamp = *marker;
  WriteU16(
      reinterpret_cast<std::uint8_t*>(stamp.data()),
      std::uint16_t(ReadU16(reinterpret_cast<const std::uint8_t*>(marker->data())) - generation));
  files.emplace_back("Format.cfg", stamp);
  const std::string* system = startOf("System.cfg");
  if (!system) return false;
  const auto block = SystemSettingsOfBytes(
      std::span(reinterpret_cast<const std::uint8_t*>(system->data()), system->size()));
  if (!block) return false;
  SystemSettings changed = *block;
  changed.SetLeaveYear(block->LeaveYear() - generation);
  ScrambleField(&changed.bytes[1], kSystemSettingsSize - 1, changed.bytes[0]);
  std::string settings = *system;
  std::copy(changed.bytes.begin(), changed.bytes.end(), settings.begin());
  files.emplace_back("System.cfg", settings);
  std::vector<std::pair<fs::path, std::string>> put;
  for (const auto& [name, bytes] : files) put.emplace_back(folder_ / name, bytes);
  if (!PutFilesAsTheOtherProgram(put)) return false;
  for (const auto& [name, bytes] : files) {
    expected[name] = bytes;
    PassFileSystemTime(folder_ / name);
  }
  return true;
}

bool GiveSideFiles(const fs::path& folder) {
  const auto lacks = [&](const char* name) {
    std::error_code error;
    return !fs::exists(folder / name, error) || fs::file_size(folder / name, error) == 0;
  };
  std::vector<std::pair<fs::path, std::string>> files;
  if (lacks("ExtraPay.cfg")) {
    // The months' rows: of last December, this June and this December.
    std::string rows;
    for (const auto& [month, year, paid, advance] :
         {std::tuple{12, 2024, 1u, 1u}, std::tuple{6, 2025, 6u, 0u},
          std::tuple{12, 2025, 8u, 8u}}) {
      std::array<std::uint8_t, kExtraPayRowSize> row{};
      row[0] = std::uint8_t(month);
      WriteU16(&row[1], std::uint16_t(year));
      WriteU32(&row[3], paid);
      WriteU32(&row[7], advance);
      rows.append(row.begin(), row.end());
    }
    files.emplace_back(folder / "ExtraPay.cfg", rows);
  }
  if (lacks("ExtraPayments.stdf"))
    files.emplace_back(folder / "ExtraPayments.stdf",
                       ExtraPaymentLine(1, 2024, kExtraPaymentResults, 51000, 12) +
                           ExtraPaymentLine(2, 2024, kExtraPaymentThirteenth, 52000, 12));
  if (lacks("OtherEmployers.stdf"))
    files.emplace_back(
        folder / "OtherEmployers.stdf",
        OtherEmployerLine(1, 2024, "131313131", std::string("Трета фирма"_cp), 1000) +
            OtherEmployerLine(2, 2024, "131313132", std::string("Трета фирма"_cp), 2000));
  if (lacks("Format.cfg")) {
    // The marker's stamp: year, month, day of the week, day, hour, minute,
    // second, millisecond.
    std::array<std::uint8_t, kFormatMarkerSize> stamp{};
    const int parts[] = {2025, 1, 3, 15, 10, 30, 0, 0};
    for (std::size_t i = 0; i < std::size(parts); ++i)
      WriteU16(&stamp[2 * i], std::uint16_t(parts[i]));
    files.emplace_back(folder / "Format.cfg", std::string(stamp.begin(), stamp.end()));
  }
  for (const auto& [file, bytes] : files)
    if (!WriteFileAtomic(
            file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())))
      return false;
  return true;
}

FolderUnits WithSideFileUnits(FolderUnits units) {
  units.items.push_back({"ExtraPay.cfg", 0, kExtraPayRowSize, 3});
  for (const char* name : {"ExtraPayments.stdf", "OtherEmployers.stdf", "Absences.stdf"})
    units.lines.emplace_back(name);
  units.settings["System.cfg"] = &SystemSettingsFields();
  units.decoded["System.cfg"] = &SystemSettingsBlock;
  return units;
}

bool GiveCorrectedMonth(const fs::path& folder, int month, int year) {
  const std::string suffix = StrPrintf("_%02d_%02d.dat", month, year % 100);
  std::error_code error;
  for (const auto& [from, to] :
       {std::pair{"S", "SC"}, std::pair{"SD", "SDC"}, std::pair{"P", "PC"}})
    if (!fs::copy_file(folder / "Archives" / (from + suffix), folder / "Archives" / (to + suffix),
                       error))
      return false;
  return true;
}

std::string SystemSettingsBlock(const std::string& bytes) {
  const auto block = SystemSettingsOfBytes(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!block) return bytes;
  std::string unscrambled(block->bytes.begin(), block->bytes.end());
  unscrambled[0] = 0;
  return unscrambled + bytes.substr(std::min(bytes.size(), kSystemSettingsSize));
}

const SettingsFields& SystemSettingsFields() {
  static const SettingsFields fields(
      {{1, 2}, {2, 3}, {3, 5}, {5, 7}, {7, 8}, {8, kSystemSettingsSize}});
  return fields;
}

RecordFilesChange RecordFilesChanger::Change(int generation, FolderBytes& expected) {
  TakeStart();
  RecordFilesChange change;
  std::vector<std::pair<fs::path, std::string>> files;
  const auto catalogue = start_.find("Payments.dat");
  const PayslipKinds kinds =
      catalogue == start_.end() ? PayslipKinds{} : PayslipKindsOf(catalogue->second);
  for (const auto& [name, bytes] : start_) {
    if (!name.ends_with(".dat")) continue;
    if (std::any_of(left_.begin(), left_.end(),
                    [&](const LeftUnit& unit) { return LeftUnitOf(unit, name) && unit.tag == 0; }))
      continue;
    Links links;
    for (const LinkUnit& link : kLinks)
      if (TableFileOf(name) == link.file)
        if (const auto target = start_.find(link.target); target != start_.end())
          links[link.tag] = RecordIdsOf(target->second);
    std::string changed = bytes;
    if (ChangeRecords(changed, name, left_, links, kinds, generation, change.unchanged) &&
        changed != bytes)
      files.emplace_back(folder_ / name, std::move(changed));
  }
  change.put = PutFilesAsTheOtherProgram(files);
  if (!change.put) return change;
  for (const auto& [file, bytes] : files) {
    expected[file.lexically_relative(folder_).generic_string()] = bytes;
    PassFileSystemTime(file);
  }
  return change;
}

std::string UnnamedUnchangedUnits(const RecordFilesChange& change, std::span<const LeftUnit> left) {
  std::string unnamed;
  for (const auto& [file, tag] : change.unchanged)
    if (std::none_of(left.begin(), left.end(), [&](const LeftUnit& unit) {
          return LeftUnitOf(unit, file) && (unit.tag == tag || unit.tag == 0) && unit.record == 0;
        }))
      unnamed += file + " " + std::to_string(tag) + "\n";
  return unnamed;
}

namespace {

bool GiveSalDataListAndFlagsIn(const fs::path& file, int employees) {
  TableDataContainer data;
  if (!data.Open(file)) return false;
  for (int employee = 1; employee <= employees; ++employee) {
    const int n = data.IndexOf(std::uint32_t(employee));
    RecordBuffer record{};
    // An archive of a month before an employee came holds none of his.
    if (n < 0 && file.filename() != "SalData.dat") continue;
    if (n < 0 || !data.ReadRecordAt(n, record)) return false;
    for (int k = 0; k < 2; ++k) {
      const int tag = kSalDataFieldNonTaxableIncomes.Number() + 2 * k;
      SetFieldInt(record, FieldTag(std::int16_t(tag)), 100 + employee + k, 2, 0);
      SetFieldText(record, FieldTag(std::int16_t(tag + 1)), StrPrintf("%d0.00", employee + k), 0);
    }
    const std::uint8_t flags = employee % 2 ? 1 : 4;
    SetField(record, kSalDataFieldFlags, &flags, 1, 0);
    if (!data.ReplaceRecordAt(n, record, MeasureRecord(record), false)) return false;
  }
  return data.Save();
}

}  // namespace

bool GiveSalDataListAndFlags(const fs::path& folder, int employees) {
  if (!GiveSalDataListAndFlagsIn(folder / "SalData.dat", employees)) return false;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder / "Archives", error))
    if (TableFileOf("Archives/" + entry.path().filename().string()) == "SalData.dat" &&
        !GiveSalDataListAndFlagsIn(entry.path(), employees))
      return false;
  return true;
}

bool GiveSecondTargets(const fs::path& folder) {
  struct Second {
    const char* file;
    FieldTag name;
  };
  for (const Second& second : {Second{"Employer.dat", kEmployerFieldName},
                               Second{"NCEcAct.dat", kClassifierFieldName},
                               Second{"NiiTypes.dat", kClassifierFieldName},
                               Second{"Carriers.dat", kCarrierFieldNames[0]}}) {
    TableDataContainer data;
    RecordBuffer record{};
    if (!data.Open(folder / second.file) || data.GetRecordCount() != 1 ||
        !data.ReadRecordAt(0, record))
      return false;
    // Another name and, for an entry of a code list, another code.
    std::vector<std::uint8_t> name = UnitFieldBytes(record, second.name);
    name.push_back('2');
    PutField(record, second.name, name);
    if (second.name == kClassifierFieldName) {
      const auto code =
          ChangedText(UnitFieldBytes(record, kClassifierFieldCode), 1);
      if (!code) return false;
      PutField(record, kClassifierFieldCode, *code);
    }
    SetRecordId(0, record);
    if (!data.AddRecord(record, false) || !data.Save()) return false;
  }
  // The minimum insurable income of each group of the list, for each
  // employer.
  TableDataContainer groups;
  TableDataContainer employers;
  if (!groups.Open(folder / "Proffs.dat") || !employers.Open(folder / "Employer.dat"))
    return false;
  for (int n = 0; n < employers.GetRecordCount(); ++n) {
    RecordBuffer record{};
    if (!employers.ReadRecordAt(n, record)) return false;
    for (int g = 0; g < groups.GetRecordCount(); ++g) {
      const std::uint32_t group = groups.GetRecordIdAt(g);
      SetFieldText(record, kEmployerFieldFirstGroup + int(group),
                   StrPrintf("%d.00", 1000 + 10 * int(group) + n), 0);
    }
    if (!employers.ReplaceRecordAt(n, record, MeasureRecord(record), false)) return false;
  }
  return employers.Save();
}

namespace {

// The record n (0 or 1) of a file the sample leaves empty, filled in;
// `employers` the folder's employers' RecordIds.
using SeedFill = void (*)(RecordSpan record, int n, const std::vector<std::uint32_t>& employers);

struct EmptyFileSeed {
  const char* file;
  bool byEmployee;  // the RecordId is the employee's (n + 1), else the next one
  SeedFill fill;
};

// A date packed in two bytes: day, month from bit 5, year - 2000 from bit 9.
std::uint16_t PackedDate(int day, int month, int year) {
  return std::uint16_t(day | month << 5 | (year - 2000) << 9);
}

const EmptyFileSeed kEmptyFileSeeds[] = {
    // A document of sickness of the employee, to be sent, of a month of
    // the years the documents were kept (not the last, which the sending
    // form offers first).
    {"AbsDocs.dat", false,
     [](RecordSpan r, int n, const std::vector<std::uint32_t>&) {
       const auto integer = [&r](FieldTag tag, int value, int size) {
         SetFieldInt(r, tag, value, size, r.size());
       };
       const auto text = [&r](FieldTag tag, const std::string& value) {
         SetFieldText(r, tag, value, r.size());
       };
       const int month = 3 + n, year = 2015 - n;
       integer(kAbsenceDocumentFieldEmployee, 1 + n, 4);
       integer(kAbsenceDocumentFieldKind, 1 + n, 2);
       integer(kAbsenceDocumentFieldFlags, n == 0 ? 1 : 3, 2);
       integer(kAbsenceDocumentFieldMonth, month, 1);
       integer(kAbsenceDocumentFieldYear, year, 2);
       text(kAbsenceDocumentFieldFrom, StrPrintf("%02d.%02d.%d", 6 + n, month, year));
       text(kAbsenceDocumentFieldTo, StrPrintf("%02d.%02d.%d", 8 + 2 * n, month, year));
       integer(kAbsenceDocumentFieldDays, 3 + 2 * n, 2);
       text(kAbsenceDocumentFieldText31, std::string("Б"_cp) + std::to_string(123456 + n));
       integer(kAbsenceDocumentFieldNumber33, 10 + n, 2);
       text(kAbsenceDocumentFieldDate34, StrPrintf("%02d.%02d.%d", 5 + n, month, year));
       integer(kAbsenceDocumentFieldPersons, 1 + n, 1);
       integer(kAbsenceDocumentFieldAmount74, 1000 + 500 * n, 4);
       integer(kAbsenceDocumentFieldFirstReason, 1 + n, 2);
       integer(kAbsenceDocumentFieldFirstReasonDays, 3 + 2 * n, 1);
     }},
    // The old absence records: a paid leave of two days in the month before
    // the walks' month.
    {"Absenses.dat", true,
     [](RecordSpan r, int n, const std::vector<std::uint32_t>&) {
       std::array<std::uint8_t, 12> item{};
       WriteU16(&item[0], std::uint16_t(12000 + 5 * n));
       WriteU16(&item[2], PackedDate(10 + 7 * n, 2, 2025));
       WriteU16(&item[4], PackedDate(11 + 7 * n, 2, 2025));
       item[7] = std::uint8_t(n);
       SetField(r, kAbsenceRecordFieldFirstItem, item.data(), item.size(), r.size());
     }},
    // A recapitulation correction of a fund's base, a month before.
    {"BCorrs.dat", true,
     [](RecordSpan r, int n, const std::vector<std::uint32_t>&) {
       std::array<std::uint8_t, kFundBaseItemSize> item{};
       StoreFundBaseItem({std::uint8_t(1 + n), std::uint8_t(1 + n), 25, std::uint16_t(1980 - 300 * n),
                          150000 + 10000 * n},
                         item);
       SetField(r, kRecapCorrectionFieldFirstItem, item.data(), item.size(), r.size());
     }},
    // A posted correction of a month before.
    {"PCorrs.dat", true,
     [](RecordSpan r, int n, const std::vector<std::uint32_t>&) {
       CorrectionTotals totals;
       totals.month = std::uint8_t(1 + n);
       totals.year = 2025;
       totals.wageFund = 10000 + 1000 * n;
       totals.incomeTax = 1000 + 100 * n;
       totals.pension = 800 + 80 * n;
       std::array<std::uint8_t, kCorrectionTotalsSize> item{};
       StoreCorrectionTotals(totals, item);
       SetField(r, kPostedCorrectionFieldFirstItem, item.data(), item.size(), r.size());
     }},
    // A division of each employer.
    {"Division.dat", false,
     [](RecordSpan r, int n, const std::vector<std::uint32_t>& employers) {
       SetFieldText(r, kClassifierFieldCode, std::to_string(1 + n), r.size());
       SetFieldText(r, kDivisionFieldName, std::string("Отдел"_cp) + std::to_string(1 + n), r.size());
       SetFieldInt(r, kDivisionFieldEmployer, std::int32_t(employers[std::size_t(n) % employers.size()]),
                   4, r.size());
     }},
    {"SpecLst.dat", false,
     [](RecordSpan r, int n, const std::vector<std::uint32_t>&) {
       SetFieldText(r, kClassifierFieldCode, std::to_string(1 + n), r.size());
       SetFieldText(r, kClassifierFieldName, n == 0 ? std::string_view("Икономика"_cp) : std::string_view("Машиностроене"_cp), r.size());
     }},
    // A user of each of two groups, with an old plain password.
    {"Users.dat", false,
     [](RecordSpan r, int n, const std::vector<std::uint32_t>&) {
       const std::string name = std::string("Потребител"_cp) + std::to_string(1 + n);
       SetFieldText(r, kUserFieldName, name, r.size());
       SetFieldText(r, kUserFieldNameCopy, name, r.size());
       SetFieldText(r, kUserFieldPassword, StrPrintf("pass%d", 1 + n), r.size());
       SetFieldText(r, kUserFieldGroup, n == 0 ? std::string_view("Администратор"_cp) : std::string_view("Оператор"_cp), r.size());
     }},
};

}  // namespace

bool GiveRecordsToEmptyFiles(const fs::path& folder) {
  TableDataContainer employerFile;
  if (!employerFile.Open(folder / "Employer.dat")) return false;
  std::vector<std::uint32_t> employers;
  for (int n = 0; n < employerFile.GetRecordCount(); ++n)
    employers.push_back(employerFile.GetRecordIdAt(n));
  if (employers.empty()) return false;
  for (const EmptyFileSeed& seed : kEmptyFileSeeds) {
    if (!fs::exists(folder / seed.file)) continue;
    TableDataContainer data;
    if (!data.Open(folder / seed.file)) return false;
    if (data.GetRecordCount() != 0) continue;
    for (int n = 0; n < 2; ++n) {
      RecordBuffer record{};
      data.NewRecordHeader(record);
      SetRecordId(seed.byEmployee ? std::uint32_t(1 + n) : 0, record);
      seed.fill(record, n, employers);
      if (!data.AppendRecord(record, MeasureRecord(record), false)) return false;
    }
    if (!data.Save()) return false;
  }
  return true;
}

bool GiveBankSettings(const fs::path& folder) {
  struct Settings {
    std::uint32_t bank;
    std::string_view iban, currency, date, bic, name, salary, advance, other;
    std::uint8_t format;
    std::string_view country, bankCode, branch;
  };
  // Banks 1 and 7 share a dialog.
  const Settings kSettings[] = {
      {1, "BG80BNBG96611020345678", "BGN", "05.03.2024", "UNCRBGSF", "Фирма"_cp.view(),
       "Заплата"_cp.view(), "Аванс"_cp.view(), "ДТВ"_cp.view(), 1, "BG", "UNCR", "9661"},
      {7, "BG18RZBB91550123456789", "EUR", "06.04.2024", "BPBIBGSF", "Друга фирма"_cp.view(),
       "Заплати"_cp.view(), "Аванси"_cp.view(), "Други"_cp.view(), 0, "RO", "BPBI", "0001"},
  };
  TableDataContainer banks;
  if (!banks.Open(folder / "Banks.dat")) return false;
  for (const Settings& s : kSettings) {
    const int n = banks.IndexOf(s.bank);
    RecordBuffer record{};
    if (n < 0 || !banks.ReadRecordAt(n, record)) return false;
    const std::pair<FieldTag, std::string_view> texts[] = {
        {kBankFieldPayerIban, s.iban},          {kBankFieldPayerCurrency, s.currency},
        {kBankFieldPayerPaymentDate, s.date},   {kBankFieldPayerBic, s.bic},
        {kBankFieldPayerName, s.name},          {kBankFieldReasonSalary, s.salary},
        {kBankFieldReasonAdvance, s.advance},   {kBankFieldReasonOther, s.other},
        {kBankFieldCountryCode, s.country},     {kBankFieldBankCode, s.bankCode},
        {kBankFieldBranchCode, s.branch},
    };
    for (const auto& [tag, text] : texts) SetFieldText(record, tag, text, 0);
    SetField(record, kBankFieldFormat, &s.format, 1, 0);
    if (!banks.ReplaceRecordAt(n, record, MeasureRecord(record), false)) return false;
  }
  return banks.Save();
}

void ChangeLayoutFont(LayoutFont& font, const LayoutFont& first, int generation) {
  ChangeFixedText(font.face, first.face, "Font", generation);
  font.size = std::uint16_t(first.size + generation);
  font.style = std::uint8_t(first.style ^ 1);
}

void ChangePrintLayout(PrintLayout& layout, const PrintLayout& first, int generation) {
  for (std::int32_t PrintLayout::*margin : {&PrintLayout::leftMargin, &PrintLayout::rightMargin,
                                            &PrintLayout::topMargin, &PrintLayout::bottomMargin})
    layout.*margin = first.*margin % 20 + generation;
  layout.pageWidth = first.pageWidth + generation;
  layout.pageHeight = first.pageHeight + generation;
  ChangeLayoutFont(layout.font, first.font, generation);
}

void ChangePayslipLayout(PayslipLayout& layout, const PayslipLayout& first, int generation) {
  for (std::int32_t PayslipLayout::*margin :
       {&PayslipLayout::leftMargin, &PayslipLayout::rightMargin, &PayslipLayout::topMargin,
        &PayslipLayout::bottomMargin})
    layout.*margin = first.*margin % 20 + generation;
  layout.pageWidth = first.pageWidth + generation;
  layout.pageHeight = first.pageHeight + generation;
  layout.frameWidth = 1 + (first.frameWidth + generation - 1) % 4;
  if (layout.frameWidth == first.frameWidth) layout.frameWidth = 1 + first.frameWidth % 4;
  layout.blankLines = 1 + first.blankLines % 10;
  ChangeLayoutFont(layout.mainFont, first.mainFont, generation);
  ChangeLayoutFont(layout.namesFont, first.namesFont, generation);
}

std::string AnotherAbsenceLine(int generation) {
  static constexpr int kWorkingDays[] = {2, 3, 4, 5, 6, 9, 10, 11, 12, 13};
  const int day = kWorkingDays[std::size_t(generation - 1) % std::size(kWorkingDays)];
  return StrPrintf("1;12000;%02d.06.2025;%02d.06.2025", day, day);
}

std::string TableFileOf(const std::string& name) {
  const fs::path path(name);
  if (path.parent_path().filename() != "Archives") return name;
  const std::string file = path.filename().string();
  for (const ArchiveOf& archive : kArchives)
    if (file.starts_with(archive.prefix)) return archive.table;
  return name;
}

const RecordLayout* RecordLayoutOfFile(const std::string& name) {
  const std::string file = fs::path(TableFileOf(name)).filename().string();
  for (const auto& tables : {std::span<const TableFileName>(kSalariesTables),
                             std::span<const TableFileName>(kStaffTables)})
    for (const TableFileName& table : tables)
      if (file == table.fileName) return RecordLayoutOf(table.id);
  return nullptr;
}

namespace {

// A payslip's record with its counts and items taken out.
RecordBuffer WithoutPayslipItems(ConstRecordSpan record) {
  RecordBuffer rest{};
  std::copy_n(record.begin(), std::min(record.size(), rest.size()), rest.begin());
  for (const FieldTag tag : TagsInFieldList(rest))
    if (IsPayslipItem(tag) || IsPayslipCount(tag)) SetField(rest, tag, nullptr, 0, 0);
  return rest;
}

// The units of one list of two payslips' items, those of a kind that one
// list holds and the other not as they are: as many of them as both hold,
// each an item changed ("<list> item <code>"); each of the rest an item
// added or taken away, named with its quantity and amount too.
void AddDifferingPayslipItems(const char* list, const PackedItems& a, const PackedItems& b,
                              std::vector<std::string>& units) {
  using Item = std::tuple<std::int16_t, std::uint16_t, std::int32_t>;
  const auto itemsOf = [](const PackedItems& items) {
    std::vector<Item> held;
    for (std::size_t i = 0; i < std::min<std::size_t>(items.count, kMaxPayslipItems); ++i)
      held.emplace_back(items.codes[i], items.quantities[i], items.amounts[i]);
    std::ranges::sort(held);
    return held;
  };
  const std::vector<Item> x = itemsOf(a), y = itemsOf(b);
  std::map<std::int16_t, std::pair<std::vector<Item>, std::vector<Item>>> byKind;
  std::vector<Item> only;
  std::ranges::set_difference(x, y, std::back_inserter(only));
  for (const Item& item : only) byKind[std::get<0>(item)].first.push_back(item);
  only.clear();
  std::ranges::set_difference(y, x, std::back_inserter(only));
  for (const Item& item : only) byKind[std::get<0>(item)].second.push_back(item);
  for (const auto& [code, items] : byKind) {
    const std::string unit = std::string(list) + " item " + std::to_string(code);
    const auto& [inX, inY] = items;
    const std::size_t changed = std::min(inX.size(), inY.size());
    for (std::size_t n = 0; n < changed; ++n) units.push_back(unit);
    for (const std::vector<Item>* rest : {&inX, &inY})
      for (std::size_t n = changed; n < rest->size(); ++n)
        units.push_back(unit + " " + std::to_string(std::get<1>((*rest)[n])) + " " +
                        std::to_string(std::get<2>((*rest)[n])));
  }
}

}  // namespace

std::vector<std::string> DifferingUnitsOfRecords(const std::string& name, ConstRecordSpan a,
                                                 ConstRecordSpan b) {
  const RecordLayout* layout = RecordLayoutOfFile(name);
  if (TableFileOf(name) != "Payroll.dat") return DifferingRecordUnits(a, b, layout);
  std::vector<std::string> units =
      DifferingRecordUnits(WithoutPayslipItems(a), WithoutPayslipItems(b), layout);
  PackedPayroll x, y;
  UnpackPayrollItems(x, a);
  UnpackPayrollItems(y, b);
  AddDifferingPayslipItems("accruals", AccrualsOf(x), AccrualsOf(y), units);
  AddDifferingPayslipItems("deductions", DeductionsOf(x), DeductionsOf(y), units);
  return units;
}
