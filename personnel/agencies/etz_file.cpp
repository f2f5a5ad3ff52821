/*
 * Builds the XML text of an employer's electronic employment records and fills the covering letter
 * and the employee notice from RTF templates. FormatEtzXml writes the frame and hands the
 * employees one by one to AppendEmployee, which reads the stored line and lets a RowWriter turn
 * its items into elements of the same growing string. Names and personal numbers come from the
 * staff table, the contract data from the line. The notice takes the same line but finds its items
 * by the printed numbers of the form, through EtzNoticeField. The digital records must be open
 * before the XML is built, since the lines are read while it grows.
 */
#include "personnel/agencies/etz_file.h"

#include <algorithm>

#include "personnel/agencies/digital_records.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/docs/rtf_template.h"
#include "shared/docs/xml_writer.h"
#include "shared/records/employer_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/templates/template_fields.h"
#include "shared/text/text_lines.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace personnel {

namespace {

constexpr std::string_view kEol = "\r\n";
constexpr std::string_view kIndent = "      ";
// The first three items take up to 255 characters, the others up to 63.
constexpr std::size_t kCodeLength = 255;
constexpr std::size_t kItemLength = 63;

// Appends one indented element with its line end. An empty text gives the short form "<name />",
// so a caller that wants no element at all has to test for emptiness first, as RowWriter::Text
// does. Only the text is escaped; the name goes in as it stands and must already be a valid tag.
void Element(std::string& xml, std::string_view name, std::string_view text) {
  xml += kIndent;
  if (text.empty()) {
    xml += StrPrintf("<%.*s />", int(name.size()), name.data());
  } else {
    xml += '<';
    xml += name;
    xml += '>';
    xml += EscapeXmlText(text);
    xml += "</";
    xml += name;
    xml += '>';
  }
  xml += kEol;
}

// Writes the items of one stored line into the XML. It keeps a reference to the output and a view
// of the line, so both must outlive it. Always writes an element even for an empty text, while
// Text, Date and Period leave the element out when there is nothing to write.
class RowWriter {
 public:
  RowWriter(std::string& xml, std::string_view line) : xml_(xml), line_(line) {}

  std::string Field(std::size_t n, std::size_t maximum = kItemLength) const {
    return GetLineField(line_, n, maximum);
  }
  void Always(std::string_view name, std::string_view text) { Element(xml_, name, text); }
  void Text(std::string_view name, std::size_t n) { Text(name, Field(n)); }
  void Text(std::string_view name, std::string_view text) {
    if (!text.empty()) Element(xml_, name, text);
  }
  // Turns the stored date into year-month-day with leading zeros: "1.3.2026" becomes "2026-03-01".
  // A text that does not parse, or a day the calendar lacks such as 31.02.2026, writes no element.
  void Date(std::string_view name, std::size_t n) {
    int day = 0, month = 0, year = 0;
    if (!ParseDate(ValueType::DATE, Field(n), day, month, year) || !IsValidDate(day, month, year))
      return;
    Element(xml_, name,
            StrPrintf("%04u-%02u-%02u", unsigned(year), unsigned(month), unsigned(day)));
  }
  // Writes a length of service as two digits each for years, months and days, run together: "2г 3м
  // 15д" becomes "020315" and "0г 0м 5д" becomes "000005". An empty item gives no element, which
  // keeps it apart from a period of zero.
  void Period(std::string_view name, std::size_t n) {
    const std::string text = Field(n);
    if (text.empty()) return;
    int years = 0, months = 0, days = 0;
    (void)ParseDate(ValueType::YEARS, text, years, months, days);
    Element(xml_, name,
            StrPrintf("%02u%02u%02u", unsigned(years), unsigned(months), unsigned(days)));
  }

 private:
  std::string& xml_;
  std::string_view line_;
};

void AppendEmployee(std::string& xml, std::uint32_t employee) {
  xml += "    <rowenum>";
  xml += kEol;
  bool stored = false;
  // The call reports through `stored` whether the employee has a line. Without one the row stays
  // an empty pair of tags, and the staff table is not consulted either.
  const std::string line = ReadEmploymentRecordLine(employee, stored);
  if (stored) {
    RowWriter row(xml, line);
    row.Always("employtype", row.Field(kEtzRelationship, kCodeLength));
    row.Always("codecorrection", row.Field(kEtzCorrection, kCodeLength));
    row.Always("documenttype", row.Field(kEtzDocumentType, kCodeLength));
    const auto staff = [employee](FieldTag tag) {
      return TableGetFieldText(kTableStaff, employee, tag);
    };
    row.Always("egn", staff(kStaffFieldPersonalNumber));
    // The type depends only on whether the foreigner column holds some text: empty gives "0",
    // anything else gives "2".
    row.Always("egntype", staff(kStaffFieldForeigner).empty() ? "0" : "2");
    const std::pair<std::string_view, FieldTag> names[] = {{"firstname", kStaffFieldFirstName},
                                                           {"secondname", kStaffFieldMiddleName},
                                                           {"thirdname", kStaffFieldLastName}};
    // Names are put in capitals here only; the staff table keeps its own spelling and the notice
    // prints it unchanged.
    for (const auto& [name, tag] : names) {
      std::string text = staff(tag);
      UpperCaseText(text);
      row.Always(name, text);
    }
    row.Date("contractdate", kEtzContractDate);
    row.Text("contractno", kEtzOrderNumber);
    row.Text("contracttype", kEtzReason);
    row.Text("emploeerank", kEtzRank);
    row.Date("begindate", kEtzStartDate);
    row.Date("termdate", kEtzFinalDate);
    row.Date("changedate", kEtzAnnexDate);
    row.Date("entrydate", kEtzAnnexStartDate);
    row.Text("changeno", kEtzAnnexNumber);
    row.Text("salary", kEtzSalary);
    // The code may be stored with spaces, so blanks and zero characters are removed first: " 2422
    // 2010 " is written as "24222010". Text is then given the cleaned string, not the item number,
    // and leaves the element out if nothing remains.
    std::string nkpd = row.Field(kEtzCodeNkpd);
    std::erase_if(nkpd, [](char c) { return IsBlankChar(c) || c == 0; });
    row.Text("codenkpd", nkpd);
    row.Text("codeposition", kEtzCodePosition);
    row.Text("codekid", kEtzCodeKid);
    row.Text("codeekatte", kEtzCodeEkatte);
    row.Text("codehours", kEtzWorkTime);
    row.Text("workinghours", kEtzWorkHours);
    row.Text("vacationdays", kEtzHolidayDays);
    row.Text("usedvacation", kEtzUsedHolidayDays);
    row.Date("enddate", kEtzEndDate);
    row.Text("endreason", kEtzEndReason);
    row.Date("compensation222", kEtzDateSum1);
    row.Date("compensation106", kEtzDateSum2);
    row.Period("experience", kEtzTraining1);
    row.Period("noexperience", kEtzTraining2);
    row.Period("workperiod", kEtzTraining3);
    const std::string notices = row.Field(kEtzNotifications);
    // A value starting with a minus counts as 0 before any parsing, so "-3" gives 0 and does not
    // wrap into a huge number in the unsigned cast below.
    const long long commcode = notices.starts_with('-') ? 0 : ParseNumberAt(notices);
    row.Always("commcode", StrPrintf("%u", unsigned(commcode)));
  }
  xml += "    </rowenum>";
  xml += kEol;
}

}  // namespace

std::string EtzFileName(std::uint32_t employer) {
  return "ETZ" + TableGetFieldText(kTableEmployers, employer, kEmployerFieldEik) + ".xml";
}

// The encoding named in the declaration must match the bytes of the texts, which are appended in
// the program's code page without conversion. Rows keep the order of `employees`, and an employee
// listed twice gets two rows.
std::string FormatEtzXml(std::uint32_t employer, std::span<const std::uint32_t> employees) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>";
  xml += kEol;
  xml += "<etzemploy>";
  xml += kEol;
  xml += "<eik>" + EscapeXmlText(TableGetFieldText(kTableEmployers, employer, kEmployerFieldEik)) +
         "</eik>";
  xml += kEol;
  xml += "  <contract>";
  xml += kEol;
  for (const std::uint32_t employee : employees) AppendEmployee(xml, employee);
  xml += "  </contract>";
  xml += kEol;
  xml += "</etzemploy>";
  xml += kEol;
  return xml;
}

bool WriteEtzXmlFile(const std::filesystem::path& path, std::uint32_t employer,
                     std::span<const std::uint32_t> employees) {
  // An empty path ends here, before any record is read or text built.
  return !path.empty() && WriteFileAtomic(path, FormatEtzXml(employer, employees));
}

// Loads the template into memory, replaces its fields through `fill` and saves the result under
// the letter's path. Nothing is saved when the path is empty, the template does not load or the
// filling reports a negative count.
bool FillEtzLetter(const std::filesystem::path& templatePath, const std::filesystem::path& letter,
                   std::uint32_t employer, std::uint32_t representative, unsigned count) {
  RTFWordDocument document;
  if (letter.empty() || !document.Load(templatePath)) return false;
  const LetterRecords records{employer, 0, representative};
  const auto fill = [&](std::string name) -> std::string {
    TrimSpaces(name);
    if (name == "REC_CNT1") return StrPrintf("%u", count);
    TableId tableId{};
    FieldTag tag{};
    // Only employer and representative columns are let through. A field of another table, or a
    // name that does not parse, falls to the empty string below, so its placeholder vanishes from
    // the letter instead of being printed.
    if (ParseTemplateField(name, tableId, tag) &&
        (tableId == kTableEmployers || tableId == kTableRepresentatives))
      return FormatLetterField(tableId, tag, records);
    return {};
  };
  const int filled =
      FillEveryField(document, [&](std::string_view name) { return fill(std::string(name)); });
  ClearFileError();  // a letter not made gives the reason of its own save, or none
  return filled >= 0 && document.Save(letter);
}

// Named fields come from the staff and employer tables; "F" followed by a number means an item of
// the printed form and is looked up in the line. Unknown names give an empty text. The name must
// come without surrounding spaces, which FillEtzNotice trims off.
std::string EtzNoticeField(std::string_view name, std::uint32_t employee, std::string_view line) {
  const auto staff = [employee](FieldTag tag) {
    return TableGetFieldText(kTableStaff, employee, tag);
  };
  if (name == "BULSTAT")
    return TableGetFieldText(
        kTableEmployers,
        std::uint32_t(TableGetFieldInt(kTableStaff, employee, kStaffFieldEmployer, 4)),
        kEmployerFieldEik);
  if (name == "EGN") return staff(kStaffFieldPersonalNumber);
  if (name == "EGN_TYPE") return staff(kStaffFieldForeigner).empty() ? "0" : "2";
  if (name == "NAME") return staff(kStaffFieldFirstName);
  if (name == "SECOND_NAME") return staff(kStaffFieldMiddleName);
  if (name == "LAST_NAME") return staff(kStaffFieldLastName);
  if (name.size() < 2 || name[0] != 'F' || !IsDigitChar(name[1])) return {};
  const std::uint32_t item = ParseNumberAt(name.substr(1));
  const char last = name.back();
  // The suffix of items such as 16A may be typed with the Latin or the Cyrillic letter, which look
  // alike, in either case. All four are accepted.
  const bool a = last == 'A' || last == 'a' || last == "А"_cp.view()[0] || last == "а"_cp.view()[0];
  std::size_t field = 0;
  // Maps the form's item number to the field's place in the line, 0 meaning no such item. The
  // shifts differ because 16 and 23 each take two fields: F15 reads field 11, F16 field 12, F16A
  // field 13, F17 field 14, F23A field 21 and F24 field 23. Items 4 to 9 have no field here.
  switch (item) {
    case 1:
    case 2:
    case 3:
      field = item + 2;
      break;
    case 16:
      field = a ? 13 : 12;
      break;
    case 23:
      field = a ? 21 : 20;
      break;
    default:
      if (item >= 10 && item <= 15)
        field = item - 4;
      else if (item >= 17 && item <= 22)
        field = item - 3;
      else if (item >= 24 && item <= 33)
        field = item - 1;
  }
  if (field == 0) return {};
  const std::string text = GetLineField(line, field, 255);
  // This item is printed as a mark, not as its value: "1" when the stored text begins with 1,
  // otherwise "0", also when it is empty.
  if (field == kEtzNotifications) return text.starts_with('1') ? "1" : "0";
  return text;
}

std::optional<std::filesystem::path> FillEtzNotice(std::uint32_t employee, std::string_view line) {
  std::filesystem::path made;
  const std::string stored(line);
  // Answers each field the template asks for. It always returns a fill, so an unknown name is
  // replaced by an empty text.
  const auto own = [&](std::string_view name) -> std::optional<TemplateFieldFill> {
    std::string trimmed(name);
    TrimSpaces(trimmed);
    return TemplateFieldFill{EtzNoticeField(trimmed, employee, stored), {}};
  };
  // `made` is handed on only for the result Made; any other outcome is reported as no document.
  if (MakeDocumentFromTemplate(kEtzNoticeName, kEtzNoticeName, 0, own, &made) !=
      TemplateResult::Made)
    return std::nullopt;
  return made;
}

}  // namespace personnel
