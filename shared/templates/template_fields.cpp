#include "shared/templates/template_fields.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "payroll/engine/working_days.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/docs/rtf_template.h"
#include "shared/records/codec.h"
#include "shared/records/raw_file.h"
#include "shared/records/table_registry.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace {

constexpr std::int32_t kStaff = 1000;
constexpr std::int32_t kContract = 1001;
constexpr std::int32_t kAgreement = 1002;
constexpr std::int32_t kEconomicActivities = 1120;
constexpr std::int32_t kEmployers = 1300;
constexpr std::int32_t kRepresentatives = 1320;
constexpr std::size_t kMaxText = 255;

std::mutex professionsMutex;
std::optional<RawTableFile> professions;

// Field 1 (code) or 2 (name) of a record of a code list.
std::string CodeListText(std::int32_t tableId, std::uint32_t recordId, bool name) {
  char text[kMaxText + 1];
  const std::size_t n = TableGetFieldString(tableId, recordId, name ? 2 : 1, text);
  return std::string(text, n);
}

std::string ProfessionText(std::uint32_t professionId, bool name) {
  RecordBuffer record{};
  if (!FindProfessionByCode(professionId, record)) return {};
  return GetFieldText(record, name ? 2 : 1);
}

std::string FieldText(std::int32_t tableId, std::uint32_t recordId, std::int16_t tag) {
  char text[kMaxText + 1];
  return std::string(text, TableGetFieldString(tableId, recordId, tag, text));
}

std::uint32_t FieldId(std::int32_t tableId, std::uint32_t recordId, std::int16_t tag) {
  return static_cast<std::uint32_t>(TableGetFieldInt(tableId, recordId, tag, 4));
}

std::string SeniorityPercent(std::int32_t tableId, std::uint32_t recordId,
                             std::int16_t experienceTag, std::int16_t minYearsTag,
                             std::int16_t percentTag) {
  RecordBuffer record{};
  if (!TableReadRecord(tableId, recordId, record)) return {};
  const double percent = GetSeniorityBonusPercent(record, experienceTag, minYearsTag, percentTag);
  return percent > 0 ? FormatNumberByType(ValueType::FLOAT1, percent) : std::string();
}

std::string StaffText(std::uint32_t staffId, std::int16_t tag) {
  switch (tag) {
    case 370:
    case 380:
      return ProfessionText(FieldId(kStaff, staffId, 370), tag == 380);
    case 210:
      return SeniorityPercent(kStaff, staffId, 230, 220, 210);
    default:
      return FieldText(kStaff, staffId, tag);
  }
}

std::string ContractText(std::uint32_t staffId, std::int16_t tag) {
  switch (tag) {
    case 160:
    case 170:
      return ProfessionText(FieldId(kContract, staffId, 160), tag == 170);
    case 180:
    case 190:
      return CodeListText(kEconomicActivities, FieldId(kContract, staffId, 180), tag == 190);
    case 100:
      return KeepLabourCodeArticle(FieldText(kContract, staffId, 100));
    default:
      return FieldText(kContract, staffId, tag);
  }
}

std::string AgreementText(std::uint32_t staffId, std::int16_t tag) {
  switch (tag) {
    case 320:
    case 330:
      return ProfessionText(FieldId(kAgreement, staffId, 320), tag == 330);
    case 321:
    case 331:
      return ProfessionText(FieldId(kAgreement, staffId, 321), tag == 331);
    case 340:
    case 350:
      return CodeListText(kEconomicActivities, FieldId(kAgreement, staffId, 340), tag == 350);
    case 341:
    case 351:
      return CodeListText(kEconomicActivities, FieldId(kAgreement, staffId, 341), tag == 351);
    case 240:
      return SeniorityPercent(kAgreement, staffId, 220, 250, 240);
    case 241:
      return SeniorityPercent(kAgreement, staffId, 221, 251, 241);
    case 300:
    case 301:
      return KeepLabourCodeArticle(FieldText(kAgreement, staffId, tag));
    default:
      return FieldText(kAgreement, staffId, tag);
  }
}

std::string RepresentativeText(std::uint32_t staffId, std::int16_t tag) {
  const std::uint32_t employer = FieldId(kStaff, staffId, 310);
  const int count = TableRecordCount(kRepresentatives);
  for (int n = 0; n < count; ++n) {
    if (TableIsDeletedAt(kRepresentatives, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kRepresentatives, n);
    if (FieldId(kRepresentatives, id, 40) == employer) return FieldText(kRepresentatives, id, tag);
  }
  return {};
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

bool ParseTemplateField(std::string_view name, std::int32_t& tableId, std::int16_t& tag) {
  const std::size_t comma = name.find(',');
  if (comma == std::string_view::npos) return false;
  const std::int32_t table = FindTableIdByCode(name.substr(0, comma));
  if (table == 0) return false;
  std::size_t start = comma + 1;
  while (start < name.size() && static_cast<unsigned char>(name[start]) <= ' ') ++start;
  const std::string_view column = name.substr(start);
  if (column.empty()) return false;
  std::int16_t found = 0;
  if (table == kStaff && column.size() == "ПЕД_СТАЖ"_cp.view().size() &&
      CompareTextNoCase(column, "ПЕД_СТАЖ"_cp, column.size()) == 0)
    found = 245;
  else
    found = FindColumnByName(table, column);
  if (found == 0) return false;
  tableId = table;
  tag = found;
  return true;
}

std::string FormatTemplateField(std::string_view name, std::uint32_t staffId) {
  std::int32_t table = 0;
  std::int16_t tag = 0;
  if (!ParseTemplateField(name, table, tag)) return {};
  std::string text;
  switch (table) {
    case kStaff:
      // The two lengths of service stand in the staff record the other way
      // round from the template columns.
      if (tag == 230)
        tag = 240;
      else if (tag == 240)
        tag = 230;
      text = StaffText(staffId, tag);
      break;
    case kContract:
      text = ContractText(staffId, tag);
      break;
    case kAgreement:
      text = AgreementText(staffId, tag);
      break;
    case kEmployers:
      text = FieldText(kEmployers, FieldId(kStaff, staffId, 310), tag);
      break;
    case kRepresentatives:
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
  RawTableFile file = OpenRawTableFile(path);
  if (!file.handle.valid()) return false;
  const std::lock_guard lock(professionsMutex);
  professions = std::move(file);
  return true;
}

void CloseProfessionCodeList() {
  const std::lock_guard lock(professionsMutex);
  professions.reset();
}

bool FindProfessionByCode(std::uint32_t professionId, std::span<std::uint8_t> record) {
  const std::lock_guard lock(professionsMutex);
  return professions && professionId != 0 && ReadRawTableRecord(*professions, professionId, record);
}

int FillTemplateFields(RTFWordDocument& document, std::uint32_t staffId,
                       const OwnTemplateFields& own) {
  int replaced = 0;
  for (bool found = document.FindFirstField(); found; found = document.FindNextField()) {
    const std::string name = document.FieldName();
    std::optional<TemplateFieldFill> fill = own ? own(name) : std::nullopt;
    if (!fill && name.find(',') != std::string::npos)
      fill = TemplateFieldFill{FormatTemplateField(name, staffId), {}};
    if (!fill) continue;
    const bool done = fill->mask.empty() ? document.ReplaceField(fill->text)
                                         : document.ReplaceFieldByMask(fill->mask, fill->text);
    if (done) ++replaced;
  }
  return replaced;
}

TemplateResult MakeDocumentFromTemplate(std::string_view templateName,
                                        std::string_view documentName, std::uint32_t staffId,
                                        const OwnTemplateFields& own, std::filesystem::path* made) {
  if (!IsPlainFileName(templateName)) return TemplateResult::TemplateUnreadable;
  if (!IsPlainFileName(documentName)) return TemplateResult::DocumentUnwritable;
  const std::filesystem::path folder = GetProgramFolder();
  RTFWordDocument document;
  // A data folder copied from another system may spell the folders and
  // the template in other letter cases.
  if (!document.Load(FindDataFile(FindDataFile(folder, "Blanks"), cp1251::ToUtf8(templateName))))
    return TemplateResult::TemplateUnreadable;
  FillTemplateFields(document, staffId, own);
  const std::filesystem::path target = FindDataFile(folder, "Docs") / cp1251::ToUtf8(documentName);
  if (!CreatePath(target) || !document.Save(target)) return TemplateResult::DocumentUnwritable;
  if (made) *made = target;
  return TemplateResult::Made;
}
