#include "testsupport/other_copy_changes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/bank_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/codec.h"
#include "shared/records/employer_fields.h"
#include "shared/records/merge_units.h"
#include "shared/records/raw_file.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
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
    {"Representatives.dat", 40, "Employer.dat"},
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

// The file's records with every unit changed; the fields left unchanged
// are added to `unchanged`.  False when the file is no record file.
// The RecordIds of the records of a record file, none when it is none.
std::vector<std::uint32_t> RecordIdsOf(const std::string& file) {
  std::vector<std::uint32_t> ids;
  if (file.size() < kFixedHeaderSize) return ids;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  const RawTableHeader header = RawTableHeader::ParseFront(std::span(bytes, file.size()));
  if (header.Magic != kTableMagic || header.RecordSize <= kRecordHeaderSize ||
      file.size() !=
          std::size_t(header.HeaderSize) + std::size_t(header.RecordSize) * header.RecordsCount)
    return ids;
  for (std::size_t n = 0; n < header.RecordsCount; ++n) {
    const std::uint8_t* slot = bytes + header.HeaderSize + n * header.RecordSize;
    if (!RecordHasFlag(ConstRecordSpan(slot, header.RecordSize), kRecordDeleted))
      ids.push_back(GetRecordId(ConstRecordSpan(slot, header.RecordSize)));
  }
  return ids;
}

// The files' linked fields by tag: the ids of the target's records.
using Links = std::map<int, std::vector<std::uint32_t>>;

bool ChangeRecords(std::string& file, const std::string& name, std::span<const LeftUnit> left,
                   const Links& links, int generation,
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
      return name == unit.file && unit.tag == tag && (unit.record == 0 || unit.record == id);
    });
  };
  std::optional<FieldTag> kindTag;
  for (const KindUnit& kind : kKinds)
    if (name == kind.file) kindTag = TagAt(kind.tag);
  // The fields by tag, in the order of the records as they were.
  std::vector<FieldTag> tags;
  for (const Record& record : records)
    if (!record.deleted)
      for (const FieldTag tag : TagsInFieldList(record.bytes))
        if (std::find(tags.begin(), tags.end(), tag) == tags.end() && !ListOf(layout, tag) &&
            !isLeft(tag.Number(), 0) && tag != kindTag)
          tags.push_back(tag);
  for (const FieldTag tag : tags) {
    std::vector<std::optional<Bytes>> values;
    for (const Record& record : records) {
      const std::vector<FieldTag> held = TagsInFieldList(record.bytes);
      values.push_back(!record.deleted && std::ranges::find(held, tag) != held.end()
                           ? std::optional(UnitFieldBytes(record.bytes, tag))
                           : std::nullopt);
    }
    const auto link = links.find(tag.Number());
    for (std::size_t n = 0; n < records.size(); ++n) {
      if (!values[n] || isLeft(tag.Number(), GetRecordId(records[n].bytes))) continue;
      // Of the records of its kind only.
      std::vector<std::optional<Bytes>> peers = values;
      if (kindTag)
        for (std::size_t k = 0; k < records.size(); ++k)
          if (UnitFieldBytes(records[k].bytes, *kindTag) !=
              UnitFieldBytes(records[n].bytes, *kindTag))
            peers[k].reset();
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
      } else if (const std::optional<Bytes> other = OtherValue(peers, n, layout, tag, generation))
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
    if (name.find('/') == std::string::npos && (name.ends_with(".dat") || name.ends_with(".stdf")))
      start_[name] = bytes;
}

bool RecordFilesChanger::ChangeLines(const std::string& name, const std::string& line,
                                     FolderBytes& expected) {
  TakeStart();
  const auto start = start_.find(name);
  if (start == start_.end()) return false;
  std::string bytes = start->second;
  const std::size_t end = bytes.find("\r\n");
  if (end == std::string::npos) return false;
  bytes.erase(0, end + 2);
  bytes += line + "\r\n";
  if (!PutFilesAsTheOtherProgram({{folder_ / name, bytes}})) return false;
  expected[name] = bytes;
  PassFileSystemTime(folder_ / name);
  return true;
}

RecordFilesChange RecordFilesChanger::Change(int generation, FolderBytes& expected) {
  TakeStart();
  RecordFilesChange change;
  std::vector<std::pair<fs::path, std::string>> files;
  for (const auto& [name, bytes] : start_) {
    if (!name.ends_with(".dat")) continue;
    if (std::any_of(left_.begin(), left_.end(),
                    [&](const LeftUnit& unit) { return name == unit.file && unit.tag == 0; }))
      continue;
    Links links;
    for (const LinkUnit& link : kLinks)
      if (name == link.file)
        if (const auto target = start_.find(link.target); target != start_.end())
          links[link.tag] = RecordIdsOf(target->second);
    std::string changed = bytes;
    if (ChangeRecords(changed, name, left_, links, generation, change.unchanged) &&
        changed != bytes)
      files.emplace_back(folder_ / name, std::move(changed));
  }
  change.put = PutFilesAsTheOtherProgram(files);
  if (!change.put) return change;
  for (const auto& [file, bytes] : files) {
    expected[file.filename().string()] = bytes;
    PassFileSystemTime(file);
  }
  return change;
}

std::string UnnamedUnchangedUnits(const RecordFilesChange& change, std::span<const LeftUnit> left) {
  std::string unnamed;
  for (const auto& [file, tag] : change.unchanged)
    if (std::none_of(left.begin(), left.end(), [&](const LeftUnit& unit) {
          return file == unit.file && (unit.tag == tag || unit.tag == 0) && unit.record == 0;
        }))
      unnamed += file + " " + std::to_string(tag) + "\n";
  return unnamed;
}

bool GiveSalDataListAndFlags(const fs::path& folder, int employees) {
  TableDataContainer data;
  if (!data.Open(folder / "SalData.dat")) return false;
  for (int employee = 1; employee <= employees; ++employee) {
    const int n = data.IndexOf(std::uint32_t(employee));
    RecordBuffer record{};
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

bool GiveSecondTargets(const fs::path& folder) {
  struct Second {
    const char* file;
    FieldTag name;
  };
  for (const Second& second : {Second{"Employer.dat", kEmployerFieldName},
                               Second{"NCEcAct.dat", kClassifierFieldName},
                               Second{"NiiTypes.dat", kClassifierFieldName}}) {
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

const RecordLayout* RecordLayoutOfFile(const std::string& name) {
  const std::string file = fs::path(name).filename().string();
  for (const auto& tables : {std::span<const TableFileName>(kSalariesTables),
                             std::span<const TableFileName>(kStaffTables)})
    for (const TableFileName& table : tables)
      if (file == table.fileName) return RecordLayoutOf(table.id);
  return nullptr;
}
