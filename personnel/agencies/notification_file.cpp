/*
 * Builds the notice file of one employer in memory and puts it on disk in one step.
 * WriteNotificationFile walks the staff table through ForEachPendingNotice, which asks
 * FindPendingNotice whether a contract or an agreement waits, and has the matching formatter turn
 * the employee's records into one line or a refusal. Both formatters append their fields strictly
 * in order to a single string, so a helper that wrote one comma too few or too many would shift
 * the rest of the line. The record tables must be registered and the profession list opened
 * beforehand.
 */
#include "personnel/agencies/notification_file.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/annex_fields.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/codec.h"
#include "shared/records/contract_fields.h"
#include "shared/records/economic_activity_fields.h"
#include "shared/records/employee_records.h"
#include "shared/records/employer_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/templates/template_fields.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace personnel {

namespace {

// The agency's id of the program that makes the file, the last field of
// every line.
constexpr std::string_view kSubmitterId = "\"518302749\"\r\n";
// Stands for a whole day, month, year group, so a missing date still takes up its three fields.
constexpr std::string_view kNoDate = ",,,";
// In bytes, which in Windows-1251 are letters: a surname of 26 letters loses its last one.
constexpr std::size_t kNameLength = 25;

// Document types of the contract line.
constexpr int kEkatteDeclaration = 2;  // dated 01.04.2017 whatever the contract says
// Changes the tail of the line: the end date and the reason are filled and the EKATTE field is
// left empty.
constexpr int kTermination = 3;
// The agreement's document type that is dated 01.04.2017.
constexpr int kAgreementEkatteDeclaration = 21;

// The decimal integer at the start of a text, as the stored codes are read.
int LeadingInt(std::string_view text) {
  // from_chars skips no blanks itself. It stops at the first character that is no digit and leaves
  // the value at 0 when there is no number, so " 21" gives 21, "3 " gives 3 and an empty text
  // gives 0.
  std::size_t start = 0;
  while (start < text.size() && IsBlankChar(text[start])) ++start;
  int value = 0;
  std::from_chars(text.data() + start, text.data() + text.size(), value);
  return value;
}

// Takes the returned length as the end of the text, not the first NUL; the text is limited to the
// 256 bytes of the buffer.
std::string TableText(TableId tableId, std::uint32_t recordId, FieldTag tag) {
  std::array<char, 256> text{};
  return std::string(text.data(), TableGetFieldString(tableId, recordId, tag, text));
}

std::uint32_t StoredId(ConstRecordSpan record, FieldTag tag) {
  return static_cast<std::uint32_t>(GetFieldInt(record, tag, 4));
}

// Neither quotes nor replaces anything, so a stored text must have passed TakePlainFields before
// it comes here.
void AppendPlain(std::string& line, std::string_view text) {
  line += text;
  line += ',';
}

// A date text split into its numbers, as the card stored it.
void AppendStoredDate(std::string& line, std::string_view text) {
  int day = 0, month = 0, year = 0;
  // A text that cannot be split gives 0, 0, 0, which AppendDateFields turns into three empty
  // fields.
  if (!ParseDate(ValueType::DATE, text, day, month, year)) day = month = year = 0;
  AppendDateFields(line, day, month, year);
}

// A date text that the date check accepts; any other gives three empty
// fields.
void AppendAcceptedDate(std::string& line, std::string text) {
  if (text.empty() || !ValidateByType(text, ValueType::DATE)) {
    line += kNoDate;
    return;
  }
  AppendStoredDate(line, text);
}

// The end of the term: a date, or nothing for an open-ended contract.
void AppendTerm(std::string& line, std::string_view term) {
  // The word is compared in the code page of the records. Any other text that is no date also ends
  // as three empty fields, by way of AppendStoredDate.
  if (term.empty() || term == "безсрочен"_cp.view())
    line += kNoDate;
  else
    AppendStoredDate(line, term);
}

void AppendProfessionCode(std::string& line, std::uint32_t professionId) {
  // The blanks are already gone when the limit of 8 applies: "2321 6001" has 9 bytes, but
  // "23216001" fits whole.
  AppendQuotedField(line, ProfessionCodeText(professionId), 8);
}

void AppendActivityCode(std::string& line, std::uint32_t activityId) {
  AppendQuotedField(line,
                    TableText(kTableEconomicActivities, activityId, kEconomicActivityFieldCode), 4);
}

// The employee's own records and the employer's code, read for either line.
struct NoticePerson {
  RecordBuffer staff{};
  std::string employerCode;

  // Must succeed before Staff or Append is used. The employer is found through the id in the staff
  // record, so that record is read first.
  bool Read(std::uint32_t staffId) {
    if (!TableReadRecord(kTableStaff, staffId, staff)) return false;
    employerCode =
        TableText(kTableEmployers, StoredId(staff, kStaffFieldEmployer), kEmployerFieldEik);
    return true;
  }
  std::string Staff(FieldTag tag) const { return GetFieldText(staff, tag); }

  // Fields 3 to 8: the employer's code as stored (its control bytes
  // blanked), the personal number, its kind and the three names.
  void Append(std::string& line) const {
    // Quoted by hand, because AppendQuotedField would change letters and replace characters in a
    // code that goes out as stored.
    line += '"';
    line += employerCode;
    line += "\",";
    AppendQuotedField(line, Staff(kStaffFieldPersonalNumber), 0);
    // Any text in the foreigner field counts as yes; only an empty one gives "0".
    AppendPlain(line, Staff(kStaffFieldForeigner).empty() ? "0" : "2");
    for (FieldTag tag : {kStaffFieldFirstName, kStaffFieldMiddleName, kStaffFieldLastName})
      AppendQuotedField(line, Staff(tag), kNameLength);
  }
};

// The fields written as they are stored: false when one of them would break
// the line, which is then refused; otherwise each has its control bytes
// blanked.
bool TakePlainFields(std::initializer_list<std::string*> plainFields) {
  if (std::any_of(plainFields.begin(), plainFields.end(),
                  [](const std::string* field) { return HasFieldBreakers(*field); }))
    return false;
  // Comes after the check on purpose: blanked first, a CR or LF would no longer be found and the
  // line would not be refused.
  for (std::string* field : plainFields) BlankControlBytes(*field);
  return true;
}

NoticeLine Refused(NoticeRefusal reason) {
  return NoticeLine{{}, reason};
}

}  // namespace

PendingNotice FindPendingNotice(std::uint32_t staffId) {
  // The marks are 4 bytes of flags, 1 byte in older files.
  const auto pending = [staffId](TableId table, FieldTag tag) {
    RecordBuffer record{};
    // An employee without a record in the table counts as not marked.
    return TableReadRecord(table, staffId, record) && ReadFlagBit(record, tag);
  };
  // The contract goes first, so an agreement marked at the same time stays out of the file for as
  // long as the contract's mark is set.
  if (pending(kTableContracts, kContractFieldNoticePending)) return PendingNotice::kContract;
  if (pending(kTableAnnexes, kAnnexFieldNoticePending)) return PendingNotice::kAgreement;
  return PendingNotice::kNone;
}

void ForEachPendingNotice(std::uint32_t employer,
                          const std::function<void(std::uint32_t, PendingNotice)>& visit) {
  // Goes by position, not by id, which gives the lines the order of the staff file. The count is
  // taken once, before the first visit.
  for (int n = 0, count = TableRecordCount(kTableStaff); n < count; ++n) {
    if (TableIsDeletedAt(kTableStaff, n)) continue;
    const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
    if (static_cast<std::uint32_t>(TableGetFieldInt(kTableStaff, id, kStaffFieldEmployer, 4)) !=
        employer)
      continue;
    const PendingNotice notice = FindPendingNotice(id);
    if (notice != PendingNotice::kNone) visit(id, notice);
  }
}

std::string ProfessionCodeText(std::uint32_t professionId) {
  RecordBuffer record{};
  std::string code;
  // Id 0 means no profession and is not looked up; the code then stays empty.
  if (professionId != 0 && FindProfessionByCode(professionId, record)) {
    code = GetFieldText(record, kClassifierFieldCode);
    std::erase_if(code, IsBlankChar);
  }
  return code;
}

void AppendQuotedField(std::string& line, std::string_view text, std::size_t maxLength) {
  // Cut before the replacements, which swap one byte for one byte and so keep the length within
  // the limit.
  std::string field(maxLength > 0 && text.size() > maxLength ? text.substr(0, maxLength) : text);
  UpperCaseText(field);
  // Has to run before the enclosing quotes are added, or they would become apostrophes too.
  ReplaceFieldBreakers(field);
  line += '"';
  line += field;
  line += "\",";
}

void AppendDateFields(std::string& line, int day, int month, int year) {
  if (IsValidDate(day, month, year))
    line += StrPrintf("%02d,%02d,%04d,", day, month, year);
  else
    line += kNoDate;
}

NoticeLine FormatContractNotice(std::uint32_t staffId) {
  NoticePerson person;
  RecordBuffer contract{};
  if (!person.Read(staffId) || !TableReadRecord(kTableContracts, staffId, contract))
    return Refused(NoticeRefusal::kUnreadable);
  // Copies, since TakePlainFields blanks control bytes in place.
  std::string correction = GetFieldText(contract, kContractFieldNoticeKind);
  std::string document = GetFieldText(contract, kContractFieldNoticeDocument);
  std::string salary = GetFieldText(contract, kContractFieldSalary);
  if (!TakePlainFields({&person.employerCode, &correction, &document, &salary}))
    return Refused(NoticeRefusal::kFieldBreaker);
  // Only the number decides: a document of "3\t", by now "3 ", is still a termination.
  const int type = LeadingInt(document);

  std::string line;
  AppendPlain(line, correction);
  AppendPlain(line, document);
  person.Append(line);
  line += StrPrintf("%02d,", GetFieldInt(contract, kContractFieldBasis, 4));
  if (type == kEkatteDeclaration)
    AppendDateFields(line, 1, 4, 2017);
  else
    AppendAcceptedDate(line, GetFieldText(contract, kContractFieldDate));
  // Fields 13 to 15 hold the agreement's date, which a contract line does not have.
  line += kNoDate;
  AppendPlain(line, salary);
  AppendTerm(line, GetFieldText(contract, kContractFieldTerm));
  AppendProfessionCode(line, StoredId(contract, kContractFieldProfession));
  AppendActivityCode(line, StoredId(contract, kContractFieldEconomicActivity));
  // Both branches write the same five fields, 22 to 26: EKATTE, a date group and the reason. For a
  // termination with reason 5 they read "",28,02,2025,"05".
  if (type == kTermination) {
    AppendQuotedField(line, {}, 0);
    AppendStoredDate(line, GetFieldText(contract, kContractFieldEndDate));
    AppendQuotedField(line, StrPrintf("%02u", StoredId(contract, kContractFieldFireReason)), 2);
  } else {
    AppendQuotedField(line, person.Staff(kStaffFieldEkatte), 5);
    line += kNoDate;
    AppendQuotedField(line, {}, 0);
  }
  // Ends the line with CR LF and no comma, so nothing may be appended after it.
  line += kSubmitterId;
  return NoticeLine{std::move(line)};
}

NoticeLine FormatAgreementNotice(std::uint32_t staffId) {
  NoticePerson person;
  RecordBuffer agreement{};
  if (!person.Read(staffId) || !TableReadRecord(kTableAnnexes, staffId, agreement))
    return Refused(NoticeRefusal::kUnreadable);
  std::string correction = GetFieldText(agreement, kAnnexFieldNoticeKind);
  if (!TakePlainFields({&person.employerCode, &correction}))
    return Refused(NoticeRefusal::kFieldBreaker);

  std::string line;
  AppendPlain(line, correction);
  // The type is written as "2" whatever the agreement stores; its own document type only chooses
  // the contract date below.
  AppendPlain(line, "2");
  person.Append(line);
  line += StrPrintf("%02d,", GetFieldInt(agreement, kAnnexFieldBasisAfter, 4));
  // With type "21" the contract date becomes 01,04,2017; otherwise it comes from the contract
  // record, and is empty if there is none.
  if (LeadingInt(GetFieldText(agreement, kAnnexFieldNoticeDocument)) == kAgreementEkatteDeclaration)
    AppendDateFields(line, 1, 4, 2017);
  else
    AppendAcceptedDate(line, TableText(kTableContracts, staffId, kContractFieldDate));
  AppendAcceptedDate(line, GetFieldText(agreement, kAnnexFieldDate));
  // The empty field 16 keeps the end of the term in fields 17 to 19, as in the contract line.
  line += ',';  // no salary
  AppendTerm(line, GetFieldText(agreement, kAnnexFieldTermAfter));
  AppendProfessionCode(line, StoredId(agreement, kAnnexFieldProfessionAfter));
  AppendActivityCode(line, StoredId(agreement, kAnnexFieldEconomicActivityAfter));
  AppendQuotedField(line, person.Staff(kStaffFieldEkatte), 5);
  line += kNoDate;
  AppendQuotedField(line, {}, 0);
  line += kSubmitterId;
  return NoticeLine{std::move(line)};
}

NotificationFileResult WriteNotificationFile(const std::filesystem::path& path,
                                             std::uint32_t employer) {
  NotificationFileResult result;
  std::string text;
  ForEachPendingNotice(employer, [&](std::uint32_t staffId, PendingNotice notice) {
    const NoticeLine line = notice == PendingNotice::kContract ? FormatContractNotice(staffId)
                                                               : FormatAgreementNotice(staffId);
    // A refusal costs only this employee his line; the walk goes on with the next.
    if (line.refusal != NoticeRefusal::kNone) {
      result.skipped.push_back({staffId, line.refusal});
      return;
    }
    text += line.text;
    ++result.lines;
  });
  // Also runs when no line was made, which leaves an empty file. The line count and the skipped
  // list are filled even if the write fails.
  result.written = WriteFileAtomic(path, text);
  return result;
}

}  // namespace personnel
