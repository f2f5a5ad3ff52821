/*
 * Names, finds and deletes the dated files in the documents folder, and fills in the covering
 * letter. MakeNssiFileName and IsNssiFileName are two sides of one pattern: a change to the name
 * must be made in both, or the purge no longer knows the program's files. Today's date comes from
 * NssiNow, so a clock set there governs both the new names and the age limit of the purge.
 */
#include "personnel/agencies/nssi_files.h"

#include <system_error>

#include "personnel/agencies/benefit_document.h"
#include "personnel/agencies/nssi_data.h"
#include "personnel/agencies/nssi_xml.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/docs/rtf_template.h"
#include "shared/records/employer_fields.h"
#include "shared/records/table_registry.h"
#include "shared/templates/template_fields.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

// Reads exactly count digits from position at; a text that is too short or another character gives
// false. The value may then be partly built, so it counts only after true.
bool ReadDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!IsDigitChar(text[i])) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::string MakeNssiFileName(std::uint16_t appendix, int day, int month, int year, unsigned n) {
  return std::string(appendix == kAppendix10 ? "Pril10_" : "Pril9_") +
         StrPrintf("%02u%02u%04u_", unsigned(day), unsigned(month), unsigned(year)) +
         StrPrintf("%u.xml", n);
}

unsigned MakeNssiFilePath(std::filesystem::path& path, std::uint16_t appendix) {
  const SystemTime today = NssiNow();
  const std::filesystem::path folder = GetNssiDocumentsFolder();
  for (unsigned n = 1;; ++n) {
    path = folder / MakeNssiFileName(appendix, today.day, today.month, today.year, n);
    std::error_code ec;
    // The status of the link itself is asked for, so a link whose target is gone still takes its
    // name. The file is not created here; the name is merely free at this moment.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return n;
  }
}

bool IsNssiFileName(std::string_view name, int& day, int& month, int& year) {
  std::size_t at = 0;
  if (name.starts_with("Pril9_"))
    at = 6;
  else if (name.starts_with("Pril10_"))
    at = 7;
  else
    return false;
  if (!ReadDigits(name, at, 2, day) || !ReadDigits(name, at + 2, 2, month) ||
      !ReadDigits(name, at + 4, 4, year) || !IsValidDate(day, month, year))
    return false;
  at += 8;
  if (at >= name.size() || name[at] != '_') return false;
  const std::size_t digits = ++at;
  while (at < name.size() && IsDigitChar(name[at])) ++at;
  // At least one digit must follow the second '_'.
  if (at == digits) return false;
  // The whole rest is compared, so "_1.xml.bak" is refused.
  const std::string_view rest = name.substr(at);
  return rest == ".xml" || rest == ".rtf";
}

int PurgeOldNssiFiles() {
  const SystemTime today = NssiNow();
  int month = today.month, year = today.year;
  PrevMonth(month, year);
  int deleted = 0;
  std::error_code ec;
  // A folder that cannot be opened gives an empty range and the result 0.
  for (const auto& entry : std::filesystem::directory_iterator(GetNssiDocumentsFolder(), ec)) {
    std::error_code statError;
    // is_regular_file follows links, hence the second test: a link is left alone even when it has
    // a fitting name.
    if (!entry.is_regular_file(statError) || entry.is_symlink(statError)) continue;
    int d = 0, m = 0, y = 0;
    if (!IsNssiFileName(entry.path().filename().string(), d, m, y)) continue;
    // On 13 December 2026 the limit is 1 November: a file of 31 October goes, one of 1 November
    // stays.
    if (CompareDates(d, m, y, 1, month, year) >= 0) continue;
    if (DeleteFileRetry(entry.path())) ++deleted;
  }
  return deleted;
}

bool MakeNssiLetter(const std::filesystem::path& letter, const NssiLetterData& data) {
  RTFWordDocument document;
  const std::filesystem::path blanks = FindDataFile(GetProgramFolder(), "Blanks");
  if (!document.Load(FindDataFile(blanks, kNssiLetterTemplate))) return false;
  const LetterRecords records{data.employer, data.carrier, data.representative};
  const auto fill = [&](std::string name) -> std::string {
    TrimSpaces(name);
    TableId tableId{};
    FieldTag tag{};
    // A comma marks a table field, such as "РАБ, ИМЕ"; one that cannot be parsed goes on to the
    // tests below.
    if (name.find(',') != std::string::npos && ParseTemplateField(name, tableId, tag))
      return FormatLetterField(tableId, tag, records);
    constexpr std::string_view kCode = "БУЛСТАТ"_cp;
    // Equal sizes make this a comparison of the whole name, in which case does not matter.
    if (name.size() == kCode.size() && CompareTextNoCase(name, kCode, kCode.size()) == 0) {
      if (data.employer == 0) return {};
      const bool second =
          !TableGetFieldText(kTableEmployers, data.employer, kEmployerFieldStateBudget).empty();
      return TableGetFieldText(kTableEmployers, data.employer,
                               second ? kEmployerFieldInsuranceFundEik : kEmployerFieldEik);
    }
    if (name == "NUMBER9" && data.count9 > 0) return StrPrintf("%d", data.count9);
    if (name == "NUMBER10" && data.count10 > 0) return StrPrintf("%d", data.count10);
    return {};
  };
  // Returns before Save, so a failed filling writes no letter.
  if (FillEveryField(document, [&](std::string_view name) { return fill(std::string(name)); }) < 0)
    return false;
  return document.Save(letter);
}
