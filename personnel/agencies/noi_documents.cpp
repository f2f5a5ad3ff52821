/*
 * Turns the absence documents marked for sending in one month into a comma-separated file and a
 * summary, then takes the marks off. Each document is read into a NoiDocument, matched against
 * month, year and employer, and laid out by a RecordBuilder, where the order of the calls is the
 * layout. A NoiFileRun carries state between the steps: CountNoiDocuments fills its kinds, which
 * the records consult, and BuildNoiDocumentsFile its counters, which the summary and the covering
 * letter print. So the count comes before the build and the build before the summary. Records are
 * changed only once both files are in place.
 */
#include "personnel/agencies/noi_documents.h"

#include <algorithm>

#include "personnel/agencies/nssi_data.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/files.h"
#include "shared/docs/rtf_template.h"
#include "shared/records/absence_document_fields.h"
#include "shared/records/carrier_fields.h"
#include "shared/records/codec.h"
#include "shared/records/employer_fields.h"
#include "shared/records/representative_fields.h"
#include "shared/records/shown_values.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/templates/template_fields.h"
#include "shared/text/text_lines.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace personnel {

namespace {

// The agency's id of the program that makes the files, the last field of
// every record.
constexpr std::string_view kSubmitterId = "518302749";
// A char, so that += appends the one byte and not the digits "26".
constexpr char kEndOfFile = 26;
// Must equal the size of NoiDocument::reasons and reasonDays, which the loops below index up to
// it.
constexpr int kReasonPairs = 6;
constexpr int kSickLeaveReason = 18;

// Text that does not parse, or names no real day such as "31.02.2015", gives an empty BenefitDate,
// so callers need only ask Valid(). The casts come after the check, when day and month are known
// to fit a byte.
BenefitDate ParseBenefitDate(std::string_view text) {
  int day = 0, month = 0, year = 0;
  if (!ParseDate(ValueType::DATE, text, day, month, year) || !IsValidDate(day, month, year))
    return {};
  return {std::uint8_t(day), std::uint8_t(month), std::uint16_t(year)};
}

// The sign of the result is what counts: below zero when a is the earlier date, zero when both are
// the same day.
int CompareBenefitDates(const BenefitDate& a, const BenefitDate& b) {
  return CompareDates(a.day, a.month, a.year, b.day, b.month, b.year);
}

// Both ends count: Monday 19.01.2015 to Friday 23.01.2015 gives 5.
int WorkingDays(const BenefitDate& from, const BenefitDate& to) {
  return WorkingDaysBetween(from.day, from.month, from.year, to.day, to.month, to.year);
}

std::string StaffText(std::uint32_t employee, FieldTag tag) {
  return TableGetFieldText(kTableStaff, employee, tag);
}

// The employee's leave date; none when it is not a valid date.
BenefitDate LeaveDate(std::uint32_t employee) {
  return ParseBenefitDate(StaffText(employee, kStaffFieldLeaveDate));
}

// A leave date stored whole ("dd.mm.yyyy") and valid.
bool HasFullLeaveDate(std::uint32_t employee, BenefitDate& date) {
  const std::string text = StaffText(employee, kStaffFieldLeaveDate);
  date = ParseBenefitDate(text);
  // The length test turns away short forms that still parse: "5.2.2015" has 8 characters, so the
  // answer is false although date has been filled. Callers must go by the result and not by date
  // alone.
  return text.size() == 10 && date.Valid();
}

// The pieces of a record; the separator goes in front of each but the first.
class RecordBuilder {
 public:
  // Breakers are replaced before blanks are collapsed, because a comma and a line break turn into
  // blanks themselves; the other way round their runs would stay in the field. Empty text still
  // writes a pair of quotes. The caller's text is left alone, as the work is done on a copy.
  void Quoted(std::string_view text) {
    std::string field(text);
    ReplaceFieldBreakers(field);
    CollapseSpaces(field);
    Separator();
    line_ += '"';
    line_ += field;
    line_ += '"';
  }
  void Number(long long value) {
    Separator();
    line_ += std::to_string(value);
  }
  // A date takes three fields whether valid or not, so the fields behind it keep their places:
  // 19.01.2015 gives 19,01,2015, and an empty date two bare commas after the separator.
  void Date(const BenefitDate& date) {
    Separator();
    if (date.Valid())
      line_ += StrPrintf("%02d,%02d,%04d", date.day, date.month, date.year);
    else
      line_ += ",,";
  }
  // A separator opens a field, so writing nothing but separators leaves that many empty fields.
  void Empty(int fields) {
    for (int i = 0; i < fields; ++i) Separator();
  }
  // The text is neither quoted nor cleaned, so it must not hold a comma. Empty text still takes up
  // its field.
  void Raw(std::string_view text) {
    Separator();
    line_ += text;
  }
  // Moves the line out and leaves started_ set, so a builder serves for one record only.
  std::string Finish() {
    line_ += "\r\n";
    return std::move(line_);
  }

 private:
  // A flag is kept instead of testing line_ for emptiness: a first field that is empty leaves
  // line_ empty, yet the next one needs its comma.
  void Separator() {
    if (started_) line_ += ',';
    started_ = true;
  }
  std::string line_;
  bool started_ = false;
};

// Any text in the field counts as yes; the wording is not looked at.
bool FundMember(std::uint32_t employer) {
  return !TableGetFieldText(kTableEmployers, employer, kEmployerFieldStateBudget).empty();
}

// For a fund member this is the fund's number, and FormatNoiDocumentRecord then adds the
// employer's own number in the third field. For others it is the employer's own number.
std::string EmployerCode(std::uint32_t employer) {
  return TableGetFieldText(
      kTableEmployers, employer,
      FundMember(employer) ? kEmployerFieldInsuranceFundEik : kEmployerFieldEik);
}

// The type code of a kind: 0, 1, 2, 3, 6, 7 for kinds 1 to 6 and 11 to 16;
// the index of its counters; -1 for any other kind.
int TypeIndex(int kind) {
  // Kinds 11 to 16 fold onto 1 to 6, so a pair such as 3 and 13 shares index 2 and with it a type
  // code and counters.
  if (kind >= 11 && kind <= 16) kind -= 10;
  return kind >= 1 && kind <= 6 ? kind - 1 : -1;
}
// Looked up by TypeIndex and not by kind: kinds 5 and 15 have index 4 and so code 6. Codes 4 and 5
// do not occur.
constexpr std::array<int, 6> kTypeCodes = {0, 1, 2, 3, 6, 7};

// A choice that is neither 1 nor 2, including the 0 of an unset field, is written as 99.
int MapChoice(int choice) {
  return choice == 1 ? 1 : choice == 2 ? 0 : 99;
}

// Adds the days of every pair, also of one whose reason is 0. Kind 4 with reasons 0 and 5 for 2
// days each gives 4, while ReasonText lists only "05;05".
int DaySum(const NoiDocument& d) {
  int sum = 0;
  for (const std::uint8_t days : d.reasonDays) sum += days;
  return sum;
}

// Writes a reason once for each of its days: 18 for 3 days and 5 for 2 give "18;18;18;05;05".
std::string ReasonText(const NoiDocument& d) {
  std::string text;
  for (int i = 0; i < kReasonPairs; ++i) {
    if (d.reasons[std::size_t(i)] == 0 || d.reasonDays[std::size_t(i)] == 0) continue;
    for (int n = 0; n < d.reasonDays[std::size_t(i)]; ++n)
      text += StrPrintf("%02d;", int(d.reasons[std::size_t(i)]));
  }
  // Takes off the last semicolon; the test is needed because pop_back on an empty string is
  // undefined.
  if (!text.empty()) text.pop_back();
  return text;
}

// Every occurrence of the sick-leave reason after the first is removed; the
// pairs behind it move up.
void DropRepeatedSickLeave(NoiDocument& d) {
  bool seen = false;
  // i stays where it is after a removal, since the pair that moved into its place has not been
  // looked at yet. With days in brackets, 18(3), 5(2), 18(1), 7(1) becomes 18(3), 5(2), 7(1).
  for (int i = 0; i < kReasonPairs;) {
    if (d.reasons[std::size_t(i)] != kSickLeaveReason) {
      ++i;
      continue;
    }
    if (!seen) {
      seen = true;
      ++i;
      continue;
    }
    for (int j = i; j + 1 < kReasonPairs; ++j) {
      d.reasons[std::size_t(j)] = d.reasons[std::size_t(j) + 1];
      d.reasonDays[std::size_t(j)] = d.reasonDays[std::size_t(j) + 1];
    }
    // The freed last place must be cleared. Otherwise its pair would stand there twice, and a
    // reason 18 in it would be found again without end.
    d.reasons[kReasonPairs - 1] = 0;
    d.reasonDays[kReasonPairs - 1] = 0;
  }
}

// The id of the second person's record of a document for two persons; 0
// when there is none (persons then becomes 1).
std::uint32_t SecondPerson(NoiDocument& d) {
  // Works on the caller's document: persons and the reasons may change here, so the call has to
  // come before the record is formatted.
  if (d.persons <= 1) return 0;
  const auto second =
      std::uint32_t(TableGetFieldInt(kTableStaff, d.employee, kStaffFieldLinkedRecord, 4));
  if (second == 0) {
    d.persons = 1;
    return 0;
  }
  // When both people have complete leave dates before the period starts, the document counts for
  // one person. With leave dates 05.02.2015 and 10.01.2015, a period from 09.02.2015 drops the
  // second person; one from 02.02.2015 keeps him, as the first had not left yet.
  BenefitDate leave1, leave2;
  if (HasFullLeaveDate(d.employee, leave1) && HasFullLeaveDate(second, leave2) &&
      CompareBenefitDates(leave1, d.from) < 0 && CompareBenefitDates(leave2, d.from) < 0) {
    int occurrences = 0;
    for (const std::int16_t reason : d.reasons) occurrences += reason == kSickLeaveReason;
    if (occurrences > 1) DropRepeatedSickLeave(d);
    d.persons = 1;
    return 0;
  }
  return second;
}

// Each type has two neighbouring counters, records at index * 2 and days at index * 2 + 1. Kinds
// 11 to 16 add only their days: kind 12 with 5 days leaves counters[2] alone and adds 5 to
// counters[3].
void AddToCounters(NoiFileRun& run, const NoiDocument& d) {
  const int index = TypeIndex(d.kind);
  if (index < 0) return;
  if (d.kind <= 6) ++run.counters[std::size_t(index) * 2];
  run.counters[std::size_t(index) * 2 + 1] += DaySum(d);
}

// The digit groups of a date text as day, month and year; 0 where missing.
void DateNumbers(RecordBuilder& record, std::string_view text) {
  int day = 0, month = 0, year = 0;
  // Failure resets all three numbers, so no half-parsed date is written. Unlike
  // RecordBuilder::Date, the parts get no leading zeros and an empty date gives 0,0,0: "3.4.2010"
  // becomes 3,4,2010.
  if (!ParseDate(ValueType::DATE, text, day, month, year)) day = month = year = 0;
  record.Number(day);
  record.Number(month);
  record.Number(year);
}

}  // namespace

// Beyond unpacking, the reading fills in and corrects values in memory. A caller that means to
// store the document must keep an untouched copy for WriteNoiDocumentRecord, or those corrections
// would pass for edits.
std::optional<NoiDocument> ReadNoiDocumentRecord(std::uint32_t recordId) {
  RecordBuffer record{};
  if (!TableReadRecord(kTableAbsenceDocuments, recordId, record)) return std::nullopt;
  const auto integer = [&record](FieldTag tag, int size) { return GetFieldInt(record, tag, size); };
  // Longer text is cut to the length given, so the fields of the file keep their limits.
  const auto text = [&record](FieldTag tag, std::size_t length) {
    return GetFieldText(record, tag).substr(0, length);
  };
  const auto date = [&record](FieldTag tag) { return ParseBenefitDate(GetFieldText(record, tag)); };
  NoiDocument d;
  d.recordId = recordId;
  d.employee = std::uint32_t(integer(kAbsenceDocumentFieldEmployee, 4));
  d.kind = std::int16_t(integer(kAbsenceDocumentFieldKind, 2));
  d.flags = std::uint16_t(integer(kAbsenceDocumentFieldFlags, 2));
  d.month = std::uint8_t(integer(kAbsenceDocumentFieldMonth, 1));
  d.year = std::uint16_t(integer(kAbsenceDocumentFieldYear, 2));
  d.text31 = text(kAbsenceDocumentFieldText31, 7);
  d.text32 = text(kAbsenceDocumentFieldText32, 1);
  d.number33 = std::int16_t(integer(kAbsenceDocumentFieldNumber33, 2));
  d.date34 = date(kAbsenceDocumentFieldDate34);
  d.from = date(kAbsenceDocumentFieldFrom);
  d.to = date(kAbsenceDocumentFieldTo);
  d.days = std::int16_t(integer(kAbsenceDocumentFieldDays, 2));
  // A stored count wins over the calendar; only 0 is replaced by the working days of the period.
  if (d.days == 0) d.days = std::int16_t(WorkingDays(d.from, d.to));
  d.text41 = text(kAbsenceDocumentFieldText41, 15);
  d.date42 = date(kAbsenceDocumentFieldDate42);
  d.persons = std::uint8_t(integer(kAbsenceDocumentFieldPersons, 1));
  // A count other than 1 or 2 is read as one person.
  if (d.persons == 0 || d.persons > 2) d.persons = 1;
  d.choice51 = std::uint8_t(integer(kAbsenceDocumentFieldChoice51, 1));
  d.date52 = date(kAbsenceDocumentFieldDate52);
  d.choice61 = std::uint8_t(integer(kAbsenceDocumentFieldChoice61, 1));
  d.date62 = date(kAbsenceDocumentFieldDate62);
  d.date71 = date(kAbsenceDocumentFieldDate71);
  d.text72 = text(kAbsenceDocumentFieldText72, 10);
  d.date73 = date(kAbsenceDocumentFieldDate73);
  d.amount74 = std::uint32_t(integer(kAbsenceDocumentFieldAmount74, 4));
  // These two kinds keep their first pair even when its reason is 0, so its days still reach
  // DaySum.
  const bool firstAlways = d.kind == 4 || d.kind == 14;
  for (int i = 0; i < kReasonPairs; ++i) {
    const auto reason = std::int16_t(integer(kAbsenceDocumentFieldFirstReason + 2 * i, 2));
    // The list ends at the first reason of 0, and pairs stored behind it are ignored. The places
    // not reached keep the zeros of the arrays.
    if (reason == 0 && !(i == 0 && firstAlways)) break;
    d.reasons[std::size_t(i)] = reason;
    d.reasonDays[std::size_t(i)] =
        std::uint8_t(integer(kAbsenceDocumentFieldFirstReasonDays + 2 * i, 1));
  }
  return d;
}

namespace {

// Every member of the document under its tag in the record.
void PutNoiDocument(RecordSpan record, const NoiDocument& d) {
  const auto integer = [&record](FieldTag tag, std::int32_t value, int size) {
    SetFieldInt(record, tag, value, size, kRecordBufferSize);
  };
  const auto text = [&record](FieldTag tag, std::string_view value) {
    SetFieldText(record, tag, value, kRecordBufferSize);
  };
  const auto date = [&text](FieldTag tag, const BenefitDate& value) {
    // An invalid date is stored as empty text, which reads back as an invalid date.
    text(tag, value.Valid() ? FormatDate(value.day, value.month, value.year) : std::string());
  };
  integer(kAbsenceDocumentFieldEmployee, std::int32_t(d.employee), 4);
  integer(kAbsenceDocumentFieldKind, d.kind, 2);
  integer(kAbsenceDocumentFieldFlags, d.flags, 2);
  integer(kAbsenceDocumentFieldMonth, d.month, 1);
  integer(kAbsenceDocumentFieldYear, d.year, 2);
  text(kAbsenceDocumentFieldText31, d.text31);
  text(kAbsenceDocumentFieldText32, d.text32);
  integer(kAbsenceDocumentFieldNumber33, d.number33, 2);
  date(kAbsenceDocumentFieldDate34, d.date34);
  date(kAbsenceDocumentFieldFrom, d.from);
  date(kAbsenceDocumentFieldTo, d.to);
  integer(kAbsenceDocumentFieldDays, d.days, 2);
  text(kAbsenceDocumentFieldText41, d.text41);
  date(kAbsenceDocumentFieldDate42, d.date42);
  integer(kAbsenceDocumentFieldPersons, d.persons, 1);
  integer(kAbsenceDocumentFieldChoice51, d.choice51, 1);
  date(kAbsenceDocumentFieldDate52, d.date52);
  integer(kAbsenceDocumentFieldChoice61, d.choice61, 1);
  date(kAbsenceDocumentFieldDate62, d.date62);
  date(kAbsenceDocumentFieldDate71, d.date71);
  text(kAbsenceDocumentFieldText72, d.text72);
  date(kAbsenceDocumentFieldDate73, d.date73);
  integer(kAbsenceDocumentFieldAmount74, std::int32_t(d.amount74), 4);
  // All six pairs are written, used or not, so a pair dropped from the document also differs from
  // its earlier state.
  for (int i = 0; i < kReasonPairs; ++i) {
    integer(kAbsenceDocumentFieldFirstReason + 2 * i, d.reasons[std::size_t(i)], 2);
    integer(kAbsenceDocumentFieldFirstReasonDays + 2 * i, d.reasonDays[std::size_t(i)], 1);
  }
}

}  // namespace

// Rereads the record first, so the edit is laid over what the table holds now and not over what it
// held when the document was read.
bool WriteNoiDocumentRecord(const NoiDocument& shown, const NoiDocument& d) {
  RecordBuffer record{};
  if (!TableReadRecord(kTableAbsenceDocuments, d.recordId, record)) return false;
  // Kept unchanged as the common base of the two images below, as the source of the stored flags
  // and as the earlier state for the update.
  const RecordBuffer read = record;
  // The members as shown and as now, each written over the record as read:
  // only the fields that differ between the two go into it.
  RecordBuffer was = read, now = read;
  PutNoiDocument(was, shown);
  PutNoiDocument(now, d);
  if (!MergeRecordEdit(was, now, record)) return false;
  // The merge works on whole fields, so the flags are set once more by bits. If 0x101 was shown
  // and 0x100 is wanted while the table now holds 0x501, only bit 1 is cleared and 0x500 is
  // stored.
  if (shown.flags != d.flags) {
    const auto held = std::uint16_t(GetFieldInt(read, kAbsenceDocumentFieldFlags, 2));
    SetFieldInt(record, kAbsenceDocumentFieldFlags, TakeChangedBits(held, shown.flags, d.flags), 2,
                kRecordBufferSize);
  }
  return TableUpdateRecord(kTableAbsenceDocuments, read, record);
}

// Walks from month to month and hands out the limit in order of time, so the later pieces are the
// ones that run short. From 20.01 to 10.03.2015 with leave on 05.02, the pieces are 20 to 31
// January, 1 to 4 and 5 to 28 February, and 1 to 10 March.
std::vector<NoiMonthPiece> BuildMonthPieces(std::uint32_t employee, const BenefitDate& from,
                                            const BenefitDate& to, int limit) {
  std::vector<NoiMonthPiece> pieces;
  if (!from.Valid() || !to.Valid() || CompareBenefitDates(from, to) > 0) return pieces;
  const BenefitDate leave = LeaveDate(employee);
  int total = 0;
  const auto add = [&](int month, int year, int first, int last) {
    int days = WorkingDaysBetween(first, month, year, last, month, year);
    // A piece gets at most what is left of the limit: with limit 11, pieces of 9, 3 and 17 days
    // get 9, 2 and 0. The inner max keeps the upper bound from falling below 0, which std::clamp
    // does not allow.
    days = std::clamp(days, 0, std::max(0, limit - total));
    total += days;
    pieces.push_back({month, year, first, last, days});
  };
  int day = from.day, month = from.month, year = from.year;
  while (CompareDates(day, month, year, to.day, to.month, to.year) <= 0) {
    const bool lastMonth = month == to.month && year == to.year;
    const int last = lastMonth ? to.day : DaysInMonth(month, year);
    // Splits only when the leave date lies after the first day of the piece. On the first day
    // itself the earlier half would end before it begins.
    if (leave.Valid() && CompareDates(leave.day, leave.month, leave.year, day, month, year) > 0 &&
        CompareDates(leave.day, leave.month, leave.year, last, month, year) <= 0) {
      // The leave day opens the second half.
      add(month, year, day, leave.day - 1);
      add(month, year, leave.day, last);
    } else {
      add(month, year, day, last);
    }
    // Only the first month starts at the day of from; the later ones start on the 1st.
    day = 1;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return pieces;
}

// Keeps one entry per employee, made at his first document of kinds 1 to 6. Other kinds are
// ignored, since only these serve as a base for kinds 11 to 16.
void NoiFileRun::MarkEmployeeKind(std::uint32_t employee, int kind) {
  if (kind < 1 || kind > 6) return;
  auto it = std::find_if(kinds.begin(), kinds.end(),
                         [employee](const NoiEmployeeKinds& k) { return k.employee == employee; });
  if (it == kinds.end()) it = kinds.insert(kinds.end(), NoiEmployeeKinds{employee, {}});
  it->kinds[std::size_t(kind - 1)] = true;
}

// Asks for the kind ten lower: kind 12 looks at kinds[1], the mark of kind 2. The answer rests on
// the last counting pass.
bool NoiFileRun::HasBaseKind(std::uint32_t employee, int kind) const {
  if (kind < 11 || kind > 16) return false;
  return std::any_of(kinds.begin(), kinds.end(), [&](const NoiEmployeeKinds& k) {
    return k.employee == employee && k.kinds[std::size_t(kind - 11)];
  });
}

// The employer comes from the staff record and not from the document. That lookup stands last, so
// it is made only for documents that passed the other tests.
bool IsNoiDocumentOfRun(const NoiDocument& d, std::uint32_t employer, const NoiFileRun& run) {
  return (d.flags & kNoiDocumentToSend) != 0 && d.month == run.month && d.year == run.year &&
         std::uint32_t(TableGetFieldInt(kTableStaff, d.employee, kStaffFieldEmployer, 4)) ==
             employer;
}

// Goes by position, leaving out deleted and unreadable records. The order matters, as it decides
// which documents get into a full file.
std::vector<NoiDocument> FindNoiDocuments(std::uint32_t employer, const NoiFileRun& run) {
  std::vector<NoiDocument> documents;
  for (int n = 0, count = TableRecordCount(kTableAbsenceDocuments); n < count; ++n) {
    if (TableIsDeletedAt(kTableAbsenceDocuments, n)) continue;
    auto d = ReadNoiDocumentRecord(TableRecordIdAt(kTableAbsenceDocuments, n));
    if (d && IsNoiDocumentOfRun(*d, employer, run)) documents.push_back(std::move(*d));
  }
  return documents;
}

NoiCount CountNoiDocuments(std::uint32_t employer, NoiFileRun& run) {
  NoiCount count;
  // Marks of an earlier run are cleared first, or a kind from another month could pass as a base
  // here.
  run.kinds.clear();
  run.counted = 0;
  for (const NoiDocument& d : FindNoiDocuments(employer, run)) {
    if ((d.flags & kNoiDocumentPaidByBank) != 0 &&
        (StaffText(d.employee, kStaffFieldIban).empty() ||
         StaffText(d.employee, kStaffFieldBic).empty())) {
      // Leaves at once with counted still 0 and the kinds only partly marked, so the run is not
      // ready for building after this answer.
      count.withoutBankAccount = d.employee;
      return count;
    }
    // Every document is counted, but only those up to the limit per file mark their kinds: number
    // 51 raises the count and leaves no mark.
    if (++count.documents <= kNoiDocumentsPerFile) run.MarkEmployeeKind(d.employee, d.kind);
  }
  run.counted = count.documents;
  return count;
}

// Each call on the builder is a fixed place in the record, so a value that does not apply is
// written as empty or 0 and never left out.
std::optional<std::string> FormatNoiDocumentRecord(std::uint32_t employer, const NoiDocument& d,
                                                   int n, std::uint32_t representative,
                                                   const NoiFileRun& run) {
  const int type = TypeIndex(d.kind);
  if (type < 0) return std::nullopt;
  const bool byBank = (d.flags & kNoiDocumentPaidByBank) != 0;
  const std::string iban = byBank ? StaffText(d.employee, kStaffFieldIban) : std::string();
  if (byBank && iban.empty()) return std::nullopt;
  const bool member = FundMember(employer);
  RecordBuilder r;
  r.Quoted(EmployerCode(employer));
  r.Number(member ? 1 : 0);
  r.Quoted(member ? TableGetFieldText(kTableEmployers, employer, kEmployerFieldEik) : "");
  r.Quoted(StaffText(d.employee, kStaffFieldPersonalNumber));
  r.Number(StaffText(d.employee, kStaffFieldForeigner).empty() ? 0 : 2);
  for (const FieldTag tag : {kStaffFieldFirstName, kStaffFieldMiddleName, kStaffFieldLastName})
    r.Quoted(StaffText(d.employee, tag));
  r.Number(kTypeCodes[std::size_t(type)]);
  // The "A" marks a document of kinds 11 to 16 whose employee has no document of the matching base
  // kind in the run, for instance kind 12 without a kind 2.
  r.Quoted(d.kind >= 11 && !run.HasBaseKind(d.employee, d.kind) ? "A" : "");
  // Three members make one number: "E", 42 and "X1" give "E0042X1". Kinds other than 1 and 11
  // leave the field empty.
  r.Quoted(d.kind == 1 || d.kind == 11 ? d.text32 + StrPrintf("%04d", int(d.number33)) + d.text31
                                       : std::string());
  r.Date(d.from);
  r.Date(d.to);
  r.Number(DaySum(d));
  r.Quoted(ReasonText(d));
  r.Number(byBank ? 0 : 2);
  r.Quoted(byBank ? StaffText(d.employee, kStaffFieldBic) : std::string());
  r.Quoted(iban);
  r.Date(d.date34);
  r.Quoted(d.text41);
  r.Date(d.date42);
  r.Number(d.persons);
  r.Number(n);
  r.Number(TableGetFieldInt(kTableStaff, d.employee, kStaffFieldInsuredKind, 4));
  r.Number((d.flags & kNoiDocumentFlag8) != 0 ? 1 : 0);
  r.Number(MapChoice(d.choice51));
  r.Date(d.date52);
  r.Number(MapChoice(d.choice61));
  r.Date(d.date62);
  const BenefitDate leave = LeaveDate(d.employee);
  // A leave date after the end of the period is left out.
  r.Date(leave.Valid() && CompareBenefitDates(leave, d.to) <= 0 ? leave : BenefitDate{});
  // The search gets copies of the start date, because the date it finds is read back from the same
  // three variables.
  int day = d.from.day, month = d.from.month, year = d.from.year;
  BenefitDate covering;
  if (d.from.Valid() && FindCoveringAbsenceStart(d.employee, day, month, year))
    covering = {std::uint8_t(day), std::uint8_t(month), std::uint16_t(year)};
  r.Date(covering.Valid() && CompareBenefitDates(covering, d.to) <= 0 ? covering : BenefitDate{});
  // The document's own day count is the limit, so the working days of the pieces cannot add up to
  // more than it.
  const std::vector<NoiMonthPiece> pieces = BuildMonthPieces(d.employee, d.from, d.to, d.days);
  const auto hours = std::int64_t(ParseNumberAt(StaffText(d.employee, kStaffFieldDailyHours)));
  // The record has room for eight pieces of seven fields each. Unused places are filled with empty
  // fields, so what follows does not move.
  for (std::size_t slot = 0; slot < 8; ++slot) {
    if (slot >= pieces.size()) {
      r.Empty(7);
      continue;
    }
    const NoiMonthPiece& p = pieces[slot];
    r.Number(p.month);
    r.Number(p.year);
    r.Number(p.firstDay);
    r.Number(p.lastDay);
    r.Number(p.workingDays);
    r.Empty(1);
    r.Number(hours);
  }
  r.Date(d.date71);
  r.Quoted(d.text72);
  r.Date(d.date73);
  r.Number((d.flags & kNoiDocumentFlag10) != 0 ? 1 : 0);
  // Written from whole hundredths without floating point: 12345 gives 123.45 and 7 gives 0.07. An
  // amount of 0 leaves the field empty.
  r.Raw(d.amount74 != 0 ? StrPrintf("%u.%02u", d.amount74 / 100, d.amount74 % 100) : std::string());
  r.Quoted(TableGetFieldText(kTableRepresentatives, representative, kRepresentativeFieldNames[0]));
  r.Quoted(TableGetFieldText(kTableRepresentatives, representative, kRepresentativeFieldNames[2]));
  r.Quoted(TableGetFieldText(kTableRepresentatives, representative, kRepresentativeFieldPosition));
  r.Quoted(kSubmitterId);
  return r.Finish();
}

NoiDocumentsFile BuildNoiDocumentsFile(std::uint32_t employer, std::uint32_t representative,
                                       NoiFileRun& run) {
  NoiDocumentsFile file;
  // The counters start from zero on every build, so a repeated run does not add to the earlier
  // one. The kinds are left as the counting pass set them.
  run.counters = {};
  int counted = 0;
  for (NoiDocument d : FindNoiDocuments(employer, run)) {
    // Comes before the formatting, which prints the persons and reasons this call may change.
    const std::uint32_t second = SecondPerson(d);
    const auto record = FormatNoiDocumentRecord(employer, d, 1, representative, run);
    // A document that gives no record takes no place in the file and keeps its send mark.
    if (!record) continue;
    if (++counted > kNoiDocumentsPerFile) continue;
    file.bytes += *record;
    AddToCounters(run, d);
    if (second != 0) {
      // The second person gets the same document under his own staff record and number 2. It does
      // not count towards the limit, which is one of documents and not of records.
      NoiDocument other = d;
      other.employee = second;
      if (const auto record2 = FormatNoiDocumentRecord(employer, other, 2, representative, run)) {
        file.bytes += *record2;
        AddToCounters(run, other);
      }
    }
    // The copy is taken before the mark is cleared. Both lists grow together, so the same index
    // names the same document in each.
    file.shown.push_back(d);
    d.flags = std::uint16_t(d.flags & ~kNoiDocumentToSend);
    file.written.push_back(std::move(d));
  }
  file.bytes += kEndOfFile;
  return file;
}

// Prints the counters as they stand in the run, so the file of documents must have been built with
// the same run first.
std::string FormatNoiSummaryFile(std::uint32_t employer, std::uint32_t representative,
                                 std::uint32_t carrier, const NoiFileRun& run) {
  const auto repr = [representative](FieldTag tag) {
    return TableGetFieldText(kTableRepresentatives, representative, tag);
  };
  const auto carrierText = [carrier](FieldTag tag) {
    return TableGetFieldText(kTableCarriers, carrier, tag);
  };
  const bool member = FundMember(employer);
  RecordBuilder r;
  r.Quoted(EmployerCode(employer));
  r.Number(member ? 1 : 0);
  for (const FieldTag tag : kRepresentativeFieldNames) r.Quoted(repr(tag));
  r.Quoted(repr(kRepresentativeFieldPosition));
  r.Quoted(repr(kRepresentativeFieldPersonalNumber));
  r.Number(TableGetFieldInt(kTableRepresentatives, representative, kRepresentativeFieldForeigner, 1) !=
                   0
               ? 1
               : 0);
  r.Quoted(repr(kRepresentativeFieldIdCardNumber));
  DateNumbers(r, repr(kRepresentativeFieldIdCardDate));
  r.Quoted(repr(kRepresentativeFieldIdCardIssuer));
  r.Quoted(carrierText(kCarrierFieldPersonalNumber));
  r.Number(0);
  for (const FieldTag tag : kCarrierFieldNames) r.Quoted(carrierText(tag));
  r.Quoted(carrierText(kCarrierFieldIdCardNumber));
  DateNumbers(r, carrierText(kCarrierFieldIdCardDate));
  r.Quoted(carrierText(kCarrierFieldIdCardIssuer));
  r.Empty(9);
  for (const std::int32_t counter : run.counters) r.Number(counter);
  r.Quoted(kSubmitterId);
  // The end byte is added after Finish, behind the CR LF.
  return r.Finish() + kEndOfFile;
}

NoiFilesResult WriteNoiFiles(const std::filesystem::path& file1, const std::filesystem::path& file2,
                             std::uint32_t employer, std::uint32_t representative,
                             std::uint32_t carrier, NoiFileRun& run) {
  // Both paths are checked before any work, so an empty one leaves the files and the records
  // untouched.
  if (file1.empty()) return NoiFilesResult::kFile1Failed;
  if (file2.empty()) return NoiFilesResult::kFile2Failed;
  const NoiDocumentsFile documents = BuildNoiDocumentsFile(employer, representative, run);
  // Replaces the number from the counting pass with the documents really written, which is at most
  // the limit per file.
  run.counted = int(documents.written.size());
  const bool written1 =
      documents.written.empty() ? DeleteFileRetry(file1) : WriteFileAtomic(file1, documents.bytes);
  if (!written1) return NoiFilesResult::kFile1Failed;
  // File 1 is already in place here. If this write fails the marks are still set, so the next run
  // builds the same documents again.
  if (!WriteFileAtomic(file2, FormatNoiSummaryFile(employer, representative, carrier, run)))
    return NoiFilesResult::kFile2Failed;
  bool stored = true;
  // The store stands on the left of &&, so every record is tried even after one has failed.
  for (std::size_t n = 0; n < documents.written.size(); ++n)
    stored = WriteNoiDocumentRecord(documents.shown[n], documents.written[n]) && stored;
  return stored ? NoiFilesResult::kWritten : NoiFilesResult::kMarksNotCleared;
}

std::string NoiLetterField(std::string_view name, const NoiLetterData& data,
                           const NoiFileRun& run) {
  std::string trimmed(name);
  TrimSpaces(trimmed);
  TableId tableId{};
  FieldTag tag{};
  // A name with a comma is taken as a table field. If it does not parse, it goes on to the names
  // below.
  if (trimmed.find(',') != std::string::npos && ParseTemplateField(trimmed, tableId, tag))
    return FormatLetterField(tableId, tag, {data.employer, data.carrier, data.representative});
  // The lengths are compared first because the text comparison covers only the length of the
  // wanted name.
  const auto is = [&trimmed](std::string_view wanted) {
    return trimmed.size() == wanted.size() &&
           CompareTextNoCase(trimmed, wanted, wanted.size()) == 0;
  };
  const auto dateText = [](const BenefitDate& date) {
    return date.Valid() ? FormatDate(date.day, date.month, date.year) : std::string();
  };
  if (is("БУЛСТАТ"_cp)) return EmployerCode(data.employer);
  if (is("МЕСЕЦ"_cp))
    return run.month >= 1 && run.month <= 12
               ? std::string(MonthNames[std::size_t(run.month)]) + StrPrintf(" %d", run.year)
               : std::string();
  if (is("ДАТА"_cp)) return dateText(data.payDate);
  if (is("ДАТА1"_cp)) return dateText(data.declarationDate);
  // The digit is the index of the type and not its code: NUMBER4 prints counters[8], the records
  // of code 6.
  for (int type = 0; type < 6; ++type) {
    if (is(StrPrintf("NUMBER%d", type)))
      return StrPrintf("%d", run.counters[std::size_t(type) * 2]);
    if (is(StrPrintf("NUMBER%d_A", type)))
      return StrPrintf("%d", run.counters[std::size_t(type) * 2 + 1]);
  }
  // An unknown name gives empty text.
  return {};
}

// The NUMBER fields print the counters of the run, so the files have to be built before the
// letter.
std::optional<std::filesystem::path> MakeCoveringLetter(const std::filesystem::path& folder,
                                                        const NoiLetterData& data,
                                                        const NoiFileRun& run) {
  const std::filesystem::path blanks = FindDataFile(GetProgramFolder(), "Blanks");
  RTFWordDocument document;
  if (!document.Load(FindDataFile(blanks, kNoiLetterTemplate))) return std::nullopt;
  if (FillEveryField(document,
                     [&](std::string_view name) { return NoiLetterField(name, data, run); }) < 0)
    return std::nullopt;
  const std::filesystem::path letter = blanks / "CoveringLetter1.rtf";
  if (!document.Save(letter)) return std::nullopt;
  // The saved letter is read back, so the copy in the folder has the same bytes. If the copy fails
  // the result is empty, though the letter in Blanks has been saved.
  const auto bytes = LoadFileToGlobal(letter);
  if (!bytes || !WriteFileAtomic(folder / kNoiLetterCopy, std::span<const std::uint8_t>(*bytes)))
    return std::nullopt;
  return letter;
}

}  // namespace personnel
