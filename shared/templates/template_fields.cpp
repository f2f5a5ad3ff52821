#include "shared/templates/template_fields.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "payroll/engine/working_days.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/docs/rtf_template.h"
#include "shared/records/annex_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/codec.h"
#include "shared/records/contract_fields.h"
#include "shared/records/raw_file.h"
#include "shared/records/representative_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

constexpr std::size_t kMaxText = 255;

// The open profession list: read whole and kept in memory while it does not
// change (file_cache.h), so that no program is kept from the file while it
// is open here.  Empty while closed.
std::mutex professionsMutex;
std::filesystem::path professions;

std::filesystem::path ProfessionList() {
  const std::lock_guard lock(professionsMutex);
  return professions;
}

// Field 1 (code) or 2 (name) of a record of a code list.
std::string CodeListText(TableId tableId, std::uint32_t recordId, bool name) {
  return TableGetFieldText(tableId, recordId, name ? kClassifierFieldName : kClassifierFieldCode);
}

std::string ProfessionText(std::uint32_t professionId, bool name) {
  RecordBuffer record{};
  if (!FindProfessionByCode(professionId, record)) return {};
  return GetFieldText(record, name ? kClassifierFieldName : kClassifierFieldCode);
}

std::uint32_t FieldId(TableId tableId, std::uint32_t recordId, FieldTag tag) {
  return static_cast<std::uint32_t>(TableGetFieldInt(tableId, recordId, tag, 4));
}

std::string SeniorityPercent(TableId tableId, std::uint32_t recordId, FieldTag experienceTag,
                             FieldTag minYearsTag, FieldTag percentTag) {
  RecordBuffer record{};
  if (!TableReadRecord(tableId, recordId, record)) return {};
  const double percent = GetSeniorityBonusPercent(record, experienceTag, minYearsTag, percentTag);
  return percent > 0 ? FormatNumberByType(ValueType::FLOAT1, percent) : std::string();
}

std::string StaffText(std::uint32_t staffId, FieldTag tag) {
  if (tag == kStaffFieldProfession || tag == kStaffFieldProfessionName)
    return ProfessionText(FieldId(kTableStaff, staffId, kStaffFieldProfession),
                          tag == kStaffFieldProfessionName);
  if (tag == kStaffFieldSeniorityPercent)
    return SeniorityPercent(kTableStaff, staffId, kStaffFieldSpecialityService,
                            kStaffFieldSeniorityMinYears, kStaffFieldSeniorityPercent);
  return TableGetFieldText(kTableStaff, staffId, tag);
}

std::string ContractText(std::uint32_t staffId, FieldTag tag) {
  if (tag == kContractFieldProfession || tag == kContractFieldProfessionName)
    return ProfessionText(FieldId(kTableContracts, staffId, kContractFieldProfession),
                          tag == kContractFieldProfessionName);
  if (tag == kContractFieldEconomicActivity || tag == kContractFieldEconomicActivityName)
    return CodeListText(kTableEconomicActivities,
                        FieldId(kTableContracts, staffId, kContractFieldEconomicActivity),
                        tag == kContractFieldEconomicActivityName);
  if (tag == kContractFieldBasis)
    return KeepLabourCodeArticle(TableGetFieldText(kTableContracts, staffId, kContractFieldBasis));
  return TableGetFieldText(kTableContracts, staffId, tag);
}

// The changed terms of an agreement come in pairs, the old value (Before)
// and the new one (After); each reads the same way.
std::string AgreementText(std::uint32_t staffId, FieldTag tag) {
  struct Pair {
    FieldTag code, name;
  };
  for (const Pair p : {Pair{kAnnexFieldProfessionBefore, kAnnexFieldProfessionNameBefore},
                       Pair{kAnnexFieldProfessionAfter, kAnnexFieldProfessionNameAfter}})
    if (tag == p.code || tag == p.name)
      return ProfessionText(FieldId(kTableAnnexes, staffId, p.code), tag == p.name);
  for (const Pair p :
       {Pair{kAnnexFieldEconomicActivityBefore, kAnnexFieldEconomicActivityNameBefore},
        Pair{kAnnexFieldEconomicActivityAfter, kAnnexFieldEconomicActivityNameAfter}})
    if (tag == p.code || tag == p.name)
      return CodeListText(kTableEconomicActivities, FieldId(kTableAnnexes, staffId, p.code),
                          tag == p.name);
  if (tag == kAnnexFieldSeniorityPercentBefore)
    return SeniorityPercent(kTableAnnexes, staffId, kAnnexFieldServiceBefore,
                            kAnnexFieldSeniorityMinYearsBefore, kAnnexFieldSeniorityPercentBefore);
  if (tag == kAnnexFieldSeniorityPercentAfter)
    return SeniorityPercent(kTableAnnexes, staffId, kAnnexFieldServiceAfter,
                            kAnnexFieldSeniorityMinYearsAfter, kAnnexFieldSeniorityPercentAfter);
  if (tag == kAnnexFieldBasisBefore || tag == kAnnexFieldBasisAfter)
    return KeepLabourCodeArticle(TableGetFieldText(kTableAnnexes, staffId, tag));
  return TableGetFieldText(kTableAnnexes, staffId, tag);
}

std::string RepresentativeText(std::uint32_t staffId, FieldTag tag) {
  const std::uint32_t employer = FieldId(kTableStaff, staffId, kStaffFieldEmployer);
  const int count = TableRecordCount(kTableRepresentatives);
  for (int n = 0; n < count; ++n) {
    if (TableIsDeletedAt(kTableRepresentatives, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableRepresentatives, n);
    if (FieldId(kTableRepresentatives, id, kRepresentativeFieldEmployer) == employer)
      return TableGetFieldText(kTableRepresentatives, id, tag);
  }
  return {};
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

bool ParseTemplateField(std::string_view name, TableId& tableId, FieldTag& tag) {
  const std::size_t comma = name.find(',');
  if (comma == std::string_view::npos) return false;
  const TableId table = FindTableIdByCode(name.substr(0, comma));
  if (table == kNoTable) return false;
  std::size_t start = comma + 1;
  while (start < name.size() && static_cast<unsigned char>(name[start]) <= ' ') ++start;
  const std::string_view column = name.substr(start);
  if (column.empty()) return false;
  FieldTag found;
  if (table == kTableStaff && column.size() == "ПЕД_СТАЖ"_cp.view().size() &&
      CompareTextNoCase(column, "ПЕД_СТАЖ"_cp, column.size()) == 0)
    found = kStaffFieldTeachingService;
  else
    found = FindColumnByName(table, column);
  if (found.IsNone()) return false;
  tableId = table;
  tag = found;
  return true;
}

std::string FormatTemplateField(std::string_view name, std::uint32_t staffId) {
  TableId table = kNoTable;
  FieldTag tag;
  if (!ParseTemplateField(name, table, tag)) return {};
  std::string text;
  switch (table) {
    case kTableStaff:
      // The two lengths of service stand in the staff record the other way
      // round from the template columns.
      if (tag == kStaffFieldSpecialityService)
        tag = kStaffFieldTotalService;
      else if (tag == kStaffFieldTotalService)
        tag = kStaffFieldSpecialityService;
      text = StaffText(staffId, tag);
      break;
    case kTableContracts:
      text = ContractText(staffId, tag);
      break;
    case kTableAnnexes:
      text = AgreementText(staffId, tag);
      break;
    case kTableEmployers:
      text = TableGetFieldText(kTableEmployers, FieldId(kTableStaff, staffId, kStaffFieldEmployer),
                               tag);
      break;
    case kTableRepresentatives:
      text = RepresentativeText(staffId, tag);
      break;
    default:  // the carriers
      break;
  }
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

std::size_t FormatTemplateField(std::string_view name, std::uint32_t staffId,
                                std::span<char> buffer) {
  if (buffer.empty()) return 0;
  const std::string text = FormatTemplateField(name, staffId);
  const std::size_t n = std::min(text.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), text.data(), n);
  buffer[n] = '\0';
  return n;
}

std::string KeepLabourCodeArticle(std::string_view text) {
  std::string s(text);
  CollapseSpaces(s);
  if (s.size() < 5) return s;
  const std::string_view article = "чл. "_cp;
  for (std::size_t i = 0; i + article.size() <= s.size(); ++i) {
    if (CompareTextNoCase(std::string_view(s).substr(i, 2), article, 2) != 0 ||
        s.compare(i + 2, 2, ". ") != 0)
      continue;
    s.erase(0, i);
    const std::string_view code = " КТ"_cp;
    if (s.size() >= code.size() && s.compare(s.size() - code.size(), code.size(), code) == 0)
      s.resize(s.size() - code.size());
    break;
  }
  return s;
}

bool OpenProfessionCodeList(const std::filesystem::path& path) {
  if (!CachedTableRecordCount(path)) return false;
  const std::lock_guard lock(professionsMutex);
  professions = path;
  return true;
}

void CloseProfessionCodeList() {
  const std::lock_guard lock(professionsMutex);
  professions.clear();
}

bool FindProfessionByCode(std::uint32_t professionId, std::span<std::uint8_t> record) {
  const std::filesystem::path path = ProfessionList();
  return !path.empty() && professionId != 0 && ReadCachedTableRecord(path, professionId, record);
}

std::string FormatLetterField(TableId tableId, FieldTag tag, const LetterRecords& records) {
  const std::uint32_t recordId = tableId == kTableEmployers         ? records.employer
                                 : tableId == kTableCarriers        ? records.carrier
                                 : tableId == kTableRepresentatives ? records.representative
                                                                    : 0;
  return recordId != 0 ? TableGetFieldText(tableId, recordId, tag) : std::string();
}

std::filesystem::path TemplateDocumentPath(std::string_view documentName) {
  return FindDataFile(GetProgramFolder(), "Docs") / cp1251::ToUtf8(documentName);
}

bool ReadProfessionAt(std::uint32_t n, std::span<std::uint8_t> record) {
  const std::filesystem::path path = ProfessionList();
  return !path.empty() && ReadCachedTableRecordAt(path, n, record);
}

int FillTemplateFields(RTFWordDocument& document, std::uint32_t staffId,
                       const OwnTemplateFields& own) {
  return document.FillFields([&](std::string_view name) -> std::optional<RtfFieldFill> {
    std::optional<TemplateFieldFill> fill = own ? own(name) : std::nullopt;
    if (fill) return RtfFieldFill{std::move(fill->text), std::move(fill->mask)};
    if (staffId != 0 && name.find(',') != std::string_view::npos)
      return RtfFieldFill{FormatTemplateField(name, staffId), {}};
    return std::nullopt;
  });
}

std::filesystem::path TemplateFilePath(std::string_view templateName) {
  // A data folder copied from another system may spell the folders and
  // the template in other letter cases.
  return FindDataFile(FindDataFile(GetProgramFolder(), "Blanks"), cp1251::ToUtf8(templateName));
}

bool TemplateReadable(const std::filesystem::path& templatePath) {
  RTFWordDocument document;
  return document.Load(templatePath);
}

TemplateResult MakeDocumentFromTemplate(std::string_view templateName,
                                        std::string_view documentName, std::uint32_t staffId,
                                        const OwnTemplateFields& own, std::filesystem::path* made) {
  // A document not made gives the reason of its own save, or none: what the
  // fields read on the way is not it.
  ClearFileError();
  if (!IsPlainFileName(templateName)) return TemplateResult::TemplateUnreadable;
  if (!IsPlainFileName(documentName)) return TemplateResult::DocumentUnwritable;
  RTFWordDocument document;
  if (!document.Load(TemplateFilePath(templateName))) return TemplateResult::TemplateUnreadable;
  const int filled = FillTemplateFields(document, staffId, own);
  ClearFileError();
  if (filled < 0) return TemplateResult::DocumentUnwritable;
  const std::filesystem::path target = TemplateDocumentPath(documentName);
  if (!CreatePath(target) || !document.Save(target)) return TemplateResult::DocumentUnwritable;
  if (made) *made = target;
  return TemplateResult::Made;
}
