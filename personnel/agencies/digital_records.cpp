/*
 * Keeps one text line per employee in a table on disk, offers the code lists for the coded items
 * of such a line, and drafts a line from the employee's card, leave, contract and agreement. A
 * line travels as a plain string of fields that starts with the employee number and ends with CR
 * LF. The filling functions change only the caller's string; nothing reaches the table until
 * StoreEmploymentRecordChange is called. The table is held in one shared pointer, so
 * OpenDigitalRecords has to run before stored lines can be read or saved. Filling does not use
 * that pointer and works from the staff, leave and contract data alone.
 */
#include "personnel/agencies/digital_records.h"

#include <array>
#include <memory>

#include "personnel/agencies/notification_file.h"
#include "personnel/leave/leave_files.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/staff_calendars.h"
#include "shared/core/files.h"
#include "shared/records/annex_fields.h"
#include "shared/records/codec.h"
#include "shared/records/contract_fields.h"
#include "shared/records/economic_activity_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_lines.h"
#include "shared/text/text_table.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"
#include "shared/values/value_types.h"

namespace personnel {

namespace {

// Null while the table is closed. The functions that read or store lines test it first, so a call
// made before OpenDigitalRecords or after CloseDigitalRecords gives an empty or failed result
// instead of a crash.
std::unique_ptr<TextDataTable> g_records;

// The leave kinds whose days the record names: paid annual leave.
constexpr std::array<std::uint16_t, 3> kAnnualLeaveKinds = {12000, 12005, 12010};

// The lists are constexpr, so their views can only point at static storage; the spans handed out
// further down therefore stay valid for the whole run.
constexpr std::array kRelationships = {
    "01  трудово"_cp.view(),
    "02  служебно"_cp.view(),
    "03  служебно (прекр. до 01.06.2026)"_cp.view(),
};
constexpr std::array kCorrections = {
    "0  редовни данни"_cp.view(),
    "1  коригиране"_cp.view(),
    "2  заличаване"_cp.view(),
};
// Here the position equals the code, 0 to 3, and codes 1 to 3 are the constants kEtzConclusion,
// kEtzChange and kEtzTermination of the header. A reordering would break that match.
constexpr std::array kDocuments = {
    "0  акт на назначаване, действащ към 1.06.2026 г."_cp.view(),
    "1  сключване на трудов договор/акт за назначаване, издаден след 31.05.2026 г."_cp.view(),
    "2  изменение на трудовото/служебното правоотношение"_cp.view(),
    "3  прекратяване на трудов договор/служебно правоотношение"_cp.view(),
};
// The codes go from 006 straight to 008, so a position does not give the code: item 6 is 008 and
// item 13 is 015. Take the code from the text with LeadingCode.
constexpr std::array kLabourReasons = {
    "001  безсрочен трудов договор по чл. 67, ал. 1, т. 1"_cp.view(),
    "002  срочен трудов договор по чл. 68, ал. 1, т. 1 КТ или чл. 68, ал. 6 от КТ"_cp.view(),
    "003  трудов договор по чл. 68, ал. 1, т. 2 КТ"_cp.view(),
    "004  трудов договор по чл. 68, ал. 1, т. 3 КТ"_cp.view(),
    "005  трудов договор по чл. 68, ал. 1, т. 4 КТ"_cp.view(),
    "006  трудов договор по чл. 68, ал. 1, т. 5 КТ"_cp.view(),
    "008  споразумение по чл. 107 КТ във връзка с чл. 83 КТ"_cp.view(),
    "009  споразумение по чл. 107 КТ във връзка с чл. 89 КТ"_cp.view(),
    "010  допълнителен трудов договор по чл. 110 КТ"_cp.view(),
    "011  допълнителен трудов договор по чл. 111 КТ"_cp.view(),
    "012  трудов договор по чл. 114, ал. 1 КТ"_cp.view(),
    "013  постановление по чл. 405а КТ"_cp.view(),
    "014  трудов договор за обучение по време на работа по чл. 230 КТ"_cp.view(),
    "015  трудов договор за вътрешно заместване по чл. 259 КТ"_cp.view(),
    "016  трудов договор за стажуване по чл. 233б КТ"_cp.view(),
    "017  трудов договор по чл. 68, ал. 1, т. 2 или т. 3 във връзка с чл. 121а, ал. 2, т. 1 КТ"_cp
        .view(),
    "018  допълнително споразумение в случаите на чл. 121а, ал. 1, т. 1 КТ"_cp.view(),
    "019  допълнително споразумение по чл. 119, ал. 1 КТ или заповед по чл. 118, ал. 3 КТ за изменение на основното трудово възнаграждение"_cp
        .view(),
    "020  допълнително споразумение по чл. 119, ал. 1 КТ или заповед по чл. 138а, ал. 1 или 2 КТ за изменение на продължителността на работното време"_cp
        .view(),
    "021  допълнително споразумение по чл. 119, ал. 1 КТ, с което се изменя срокът на трудовия договор, длъжността на работника или служителя, размерът на уговорения платен годишен отпуск и/или мястото на работа"_cp
        .view(),
};
// Codes run from 100 to 116 and then jump to 198 and 199, which sit at positions 17 and 18. They
// do not overlap the labour reasons, which end at 021.
constexpr std::array kCivilReasons = {
    "100  назначаване след проведен конкурс по чл. 10д, ал. 4 ЗДСл"_cp.view(),
    "101  назначаване на длъжност ръководител на звеното за връзки с обществеността без конкурс по чл. 10, ал. 3 ЗДСл"_cp
        .view(),
    "102  назначаване на лице със статут на държавен служител по друг закон на длъжност по Закона за държавния служител в същата администрация без конкурс по чл. 10, ал. 4 от ЗДСл"_cp
        .view(),
    "103  назначаване в новосъздадена администрация без конкурс по чл. 10, ал. 5 от ЗДСл"_cp.view(),
    "104  назначаване без конкурс за заместване на отсъстващ държавен служител по чл. 15 ЗДСл"_cp
        .view(),
    "105  преназначаване на служител по чл. 15, ал. 3 ЗДСл"_cp.view(),
    "106  назначаване при непълно работно време по чл. 16а, ал. 1 ЗДСл"_cp.view(),
    "107  назначаване по чл. 81а ЗДСл при преминаване на държавна служба в друга администрация"_cp
        .view(),
    "108  временно преместване на служител от друга администрация по чл. 81б от ЗДСл (за приемащата администрация)"_cp
        .view(),
    "109  завръщане на служител след предсрочно прекратяване или изтичане на срока на временно преместване в друга администрация по чл. 81б ЗДСл (за изпращащата администрация)"_cp
        .view(),
    "110  временно назначаване за споделено изпълнение на ключова длъжност по чл. 84а, ал. 1, т. 1 ЗДСл"_cp
        .view(),
    "111  заемане на предишната длъжност след прекратяване на пълномощията по § 7 от ПЗР на ЗДСл и § 7 от ПЗР на Закона за дипломатическата служба"_cp
        .view(),
    "112  назначаване по § 36, ал. 1 или по § 75 от ПЗР на ЗИД на ЗДСл"_cp.view(),
    "113  назначаване на стажант-аташе по чл. 28, ал. 1 от Закона за дипломатическата служба"_cp
        .view(),
    "114  преназначаване на дипломатическа служба по чл. 29, ал. 1, т. 1 от Закона за дипломатическата служба"_cp
        .view(),
    "115  назначаване след конкурс на дипломатическа служба по чл. 29, ал. 1, т. 2 от Закона за дипломатическата служба"_cp
        .view(),
    "116  назначаване на дипломатическа служба без конкурс по чл. 29, ал. 2 от Закона за дипломатическата служба"_cp
        .view(),
    "198  назначаване на основание, различно от изброените по-горе, което към момента на подаване на данните е отпаднало от ЗДСл"_cp
        .view(),
    "199  код за служебни правоотношения, прекратени преди 1 юни 2026 г."_cp.view(),
};
// Codes come in three groups, 101 to 105, 201 to 205 and 301 to 307, so the sixth entry is 201 and
// not 106.
constexpr std::array kRanks = {
    "101  V младши ранг"_cp.view(),   "102  IV младши ранг"_cp.view(),
    "103  III младши ранг"_cp.view(), "104  II младши ранг"_cp.view(),
    "105  I младши ранг"_cp.view(),   "201  V старши ранг"_cp.view(),
    "202  IV старши ранг"_cp.view(),  "203  III старши ранг"_cp.view(),
    "204  II старши ранг"_cp.view(),  "205  I старши ранг"_cp.view(),
    "301  аташе"_cp.view(),           "302  трети секретар"_cp.view(),
    "303  втори секретар"_cp.view(),  "304  първи секретар"_cp.view(),
    "305  съветник"_cp.view(),        "306  пълномощен министър"_cp.view(),
    "307  посланик"_cp.view(),
};
constexpr std::array kWorkTimes = {"1  дневно"_cp.view(), "2  седмично"_cp.view()};
constexpr std::array kNotifications = {"0  няма"_cp.view(), "1  има"_cp.view()};
// These items part code and text with " - ", unlike the two blanks of the other lists. LeadingCode
// stops at the first character that is no digit, so both forms give the bare code.
constexpr std::array kLabourEndReasons = {
    "001 - чл. 71, ал. 1 КТ"_cp.view(),
    "002 - чл. 325, ал. 1, т. 1 КТ"_cp.view(),
    "003 - чл. 325, ал. 1, т. 2 КТ"_cp.view(),
    "004 - чл. 325, ал. 1, т. 3 КТ"_cp.view(),
    "005 - чл. 325, ал. 1, т. 4 КТ"_cp.view(),
    "006 - чл. 325, ал. 1, т. 5 КТ"_cp.view(),
    "007 - чл. 325, ал. 1, т. 6 КТ"_cp.view(),
    "008 - чл. 325, ал. 1, т. 8 КТ"_cp.view(),
    "009 - чл. 325, ал. 1, т. 9 КТ"_cp.view(),
    "010 - чл. 325, ал. 1, т. 10 КТ"_cp.view(),
    "011 - чл. 325, ал. 1, т. 11 КТ"_cp.view(),
    "012 - чл. 325, ал. 1, т. 12 КТ"_cp.view(),
    "013 - чл. 325, ал. 2 КТ"_cp.view(),
    "014 - чл. 326, ал. 1 КТ"_cp.view(),
    "015 - чл. 327, ал. 1, т. 1 КТ"_cp.view(),
    "016 - чл. 327, ал. 1, т. 2 КТ"_cp.view(),
    "017 - чл. 327, ал. 1, т. 3 КТ"_cp.view(),
    "018 - чл. 327, ал. 1, т. 3а КТ"_cp.view(),
    "019 - чл. 327, ал. 1, т. 4 КТ"_cp.view(),
    "020 - чл. 327, ал. 1, т. 6 КТ"_cp.view(),
    "021 - чл. 327, ал. 1, т. 7 КТ"_cp.view(),
    "022 - чл. 327, ал. 1, т. 7а КТ"_cp.view(),
    "023 - чл. 327, ал. 1, т. 8 КТ"_cp.view(),
    "024 - чл. 327, ал. 1, т. 9 КТ"_cp.view(),
    "025 - чл. 327, ал. 1, т. 10 КТ"_cp.view(),
    "026 - чл. 327, ал. 1, т. 11 КТ"_cp.view(),
    "027 - чл. 327, ал. 1, т. 12 КТ"_cp.view(),
    "028 - чл. 328, ал. 1, т. 1 КТ"_cp.view(),
    "029 - чл. 328, ал. 1, т. 2 КТ"_cp.view(),
    "030 - чл. 328, ал. 1, т. 3 КТ"_cp.view(),
    "031 - чл. 328, ал. 1, т. 4 КТ"_cp.view(),
    "032 - чл. 328, ал. 1, т. 5 КТ"_cp.view(),
    "033 - чл. 328, ал. 1, т. 6 КТ"_cp.view(),
    "034 - чл. 328, ал. 1, т. 7 КТ"_cp.view(),
    "035 - чл. 328, ал. 1, т. 8 КТ"_cp.view(),
    "036 - чл. 328, ал. 1, т. 10 КТ"_cp.view(),
    "037 - чл. 328, ал. 1, т. 10а КТ"_cp.view(),
    "038 - чл. 328, ал. 1, т. 10б КТ"_cp.view(),
    "039 - чл. 328, ал. 1, т. 10в КТ"_cp.view(),
    "040 - чл. 328, ал. 1, т. 11 КТ"_cp.view(),
    "041 - чл. 328, ал. 1, т. 12 КТ"_cp.view(),
    "042 - чл. 328, ал. 2 КТ"_cp.view(),
    "043 - чл. 330, ал. 1 КТ"_cp.view(),
    "044 - чл. 330, ал. 2, т. 1 КТ"_cp.view(),
    "045 - чл. 330, ал. 2, т. 2 КТ"_cp.view(),
    "046 - чл. 330, ал. 2, т. 3 КТ"_cp.view(),
    "047 - чл. 330, ал. 2, т. 5 КТ"_cp.view(),
    "048 - чл. 330, ал. 2, т. 6 КТ"_cp.view(),
    "049 - чл. 330, ал. 2, т. 7 КТ"_cp.view(),
    "050 - чл. 330, ал. 2, т. 8 КТ"_cp.view(),
    "051 - чл. 330, ал. 2, т. 9 КТ"_cp.view(),
    "052 - чл. 330, ал. 2, т. 10 КТ"_cp.view(),
    "053 - чл. 330, ал. 2, т. 11 КТ"_cp.view(),
    "054 - чл. 331 КТ"_cp.view(),
    "055 - чл. 334, ал. 1 КТ"_cp.view(),
    "056 - чл. 337 КТ"_cp.view(),
    "057 - чл. 338 КТ"_cp.view(),
    "058 - чл. 19а, ал. 2 от Закона за администрацията"_cp.view(),
    "059 - чл. 19а, ал. 3 от Закона за администрацията"_cp.view(),
    "060 - чл. 340а, ал. 5, т. 1 от Закона за съдебната власт"_cp.view(),
    "061 - чл. 340а, ал. 5, т. 2 от Закона за съдебната власт"_cp.view(),
    "062 - чл. 340а, ал. 5, т. 3 от Закона за съдебната власт"_cp.view(),
    "063 - чл. 340а, ал. 6 от Закона за съдебната власт"_cp.view(),
    "064 - друго"_cp.view(),
};
// Codes start at 101, above the last labour code 064, so an end reason's number alone tells which
// of the two lists it belongs to.
constexpr std::array kCivilEndReasons = {
    "101  чл. 103, ал. 1, т. 1 ЗДСл"_cp.view(),
    "102  чл. 103, ал. 1, т. 2 ЗДСл"_cp.view(),
    "103  чл. 103, ал. 1, т. 3 ЗДСл"_cp.view(),
    "104  чл. 103, ал. 1, т. 4 ЗДСл"_cp.view(),
    "105  чл. 103, ал. 1, т. 5 ЗДСл"_cp.view(),
    "106  чл. 103, ал. 1, т. 6 ЗДСл"_cp.view(),
    "107  чл. 103, ал. 1, т. 7 ЗДСл"_cp.view(),
    "108  чл. 103, ал. 1, т. 8 ЗДСл"_cp.view(),
    "109  чл. 103, ал. 1, т. 9 ЗДСл"_cp.view(),
    "110  чл. 105 ЗДСл"_cp.view(),
    "111  чл. 106, ал. 1, т. 1 ЗДСл"_cp.view(),
    "112  чл. 106, ал. 1, т. 2 ЗДСл"_cp.view(),
    "113  чл. 106, ал. 1, т. 5 ЗДСл"_cp.view(),
    "114  чл. 106, ал. 1, т. 6 ЗДСл"_cp.view(),
    "115  чл. 107, ал. 1, т. 1 ЗДСл"_cp.view(),
    "116  чл. 107, ал. 1, т. 2 ЗДСл"_cp.view(),
    "117  чл. 107, ал. 1, т. 3 ЗДСл"_cp.view(),
    "118  чл. 107, ал. 1, т. 4 ЗДСл"_cp.view(),
    "119  чл. 107, ал. 1, т. 5 ЗДСл"_cp.view(),
    "120  чл. 107, ал. 1, т. 6 ЗДСл"_cp.view(),
    "121  чл. 107, ал. 1, т. 7 ЗДСл"_cp.view(),
    "122  чл. 107, ал. 1, т. 8 ЗДСл"_cp.view(),
    "123  чл. 107, ал. 1, т. 9 ЗДСл"_cp.view(),
    "124  чл. 107, ал. 1, т. 10 ЗДСл"_cp.view(),
    "125  чл. 107, ал. 1, т. 11 ЗДСл"_cp.view(),
    "126  чл. 107, ал. 2 ЗДСл"_cp.view(),
    "127  чл. 107а ЗДСл"_cp.view(),
    "128  чл. 12, ал. 1 ЗДСл"_cp.view(),
    "129  временно преместване на служител в друга администрация по чл. 81б от ЗДСл (за изпращащата администрация)"_cp
        .view(),
    "130  предсрочно прекратяване/изтичане на срока на временно преместване на служител от друга администрация по чл. 81б от ЗДСл (за приемащата администрация)"_cp
        .view(),
    "131  чл. 28, ал. 3 от Закона за дипломатическата служба"_cp.view(),
    "132  чл. 33, ал. 1 от Закона за дипломатическата служба"_cp.view(),
    "133  друго"_cp.view(),
};

std::string StaffText(std::uint32_t employee, FieldTag tag) {
  return TableGetFieldText(kTableStaff, employee, tag);
}

// A date text as it is, or empty when it is not a valid date.
std::string ValidDateOrEmpty(const std::string& text) {
  int day = 0, month = 0, year = 0;
  // Two checks are needed: the text must parse as a date, and the parsed day, month and year must
  // exist in the calendar. The text is returned unchanged, not rebuilt from the numbers.
  if (ParseDate(ValueType::DATE, text, day, month, year) && IsValidDate(day, month, year))
    return text;
  return {};
}

// The code of the classifier's entry (field 1), when found and not empty.
void SetActivityCode(std::string& line, std::uint32_t activityId) {
  const std::string code =
      TableGetFieldText(kTableEconomicActivities, activityId, kEconomicActivityFieldCode);
  // An id of 0 means that no activity was chosen. In that case, or when no code is found, the
  // field is not touched, so a value already in the line stays.
  if (activityId != 0 && !code.empty()) SetLineField(line, kEtzCodeKid, code);
}

// As with the activity code, an empty result leaves the field as it was instead of clearing it.
void SetProfessionCode(std::string& line, std::uint32_t professionId) {
  const std::string code = ProfessionCodeText(professionId);
  if (!code.empty()) SetLineField(line, kEtzCodeNkpd, code);
}

// Record ids are read as signed integers, while the lookups take unsigned ones; the cast is kept
// in this one place.
std::uint32_t StoredId(const RecordBuffer& record, FieldTag tag) {
  return static_cast<std::uint32_t>(GetFieldInt(record, tag, 4));
}

// The working days of annual leave the employee used in the year: his
// absences of the annual leave kinds, not left out of the counts, clipped to
// the year, by his calendar, less what they book to the rests of earlier
// years.
int UsedLeaveDaysOfYear(std::uint32_t employee, int year) {
  const CalendarDate yearStart{1, 1, year}, yearEnd{31, 12, year};
  int used = 0;
  for (const AbsenceItem& a : ReadOwnerAbsences(employee)) {
    const int kind = a.Kind();
    // Kinds outside the list, such as 14000, and absences marked as left out add nothing. The same
    // list selects the due days in FillLineFromCard, so due and used days cover the same kinds.
    if (a.leftOut != 0 || std::find(kAnnualLeaveKinds.begin(), kAnnualLeaveKinds.end(), kind) ==
                              kAnnualLeaveKinds.end())
      continue;
    CalendarDate first = a.First(), last = a.Last();
    // Skips an absence that ends before 1 January or starts after 31 December. What passes shares
    // at least one day with the year, which the clipping below relies on.
    if (CompareDates(last.day, last.month, last.year, 1, 1, year) < 0 ||
        CompareDates(first.day, first.month, first.year, 31, 12, year) > 0)
      continue;
    // Comparing the years is enough, since the absence is known to touch this year. For 2026, an
    // absence from 28.12.2026 to 08.01.2027 becomes 28.12 to 31.12, which is four working days
    // under a Monday to Friday calendar.
    if (first.year < year) first = yearStart;
    if (last.year > year) last = yearEnd;
    // Days booked to the rests of earlier years are not leave of this year. Five working days with
    // two of them booked to last year count as three.
    const int days = CountEmployeeWorkDays(employee, first, last) -
                     (a.restLastYear + a.restYearBefore + a.rest2010 + a.RestUpTo2009());
    // An absence whose days are all booked to earlier years gives zero or less; it is dropped so
    // that it cannot lower the sum of the others.
    if (days > 0) used += days;
  }
  return used;
}

}  // namespace

std::filesystem::path GetDigitalRecordsPath() {
  return FindDataFile(GetProgramFolder(), kDigitalRecordsFileName);
}

void OpenDigitalRecords() {
  // Assigning the new table destroys the one held before, so opening twice needs no close in
  // between.
  g_records = std::make_unique<TextDataTable>();
  g_records->Scan(GetDigitalRecordsPath());
}

void CloseDigitalRecords() {
  g_records.reset();
}

// Tells whether the table object exists, that is, whether an open has not been followed by a
// close. The result of the scan plays no part in it.
bool DigitalRecordsOpen() {
  return g_records != nullptr;
}

// Unlike FillEmploymentRecordLine, this presets relationship 1 and document type 1. Setting fields
// 3 and 5 also creates the empty ones before them, so employee 7 gives "7;;;1;;1" and CR LF.
std::string NewEmploymentRecordLine(std::uint32_t employee) {
  std::string line = StrPrintf("%u\r\n", employee);
  SetLineField(line, kEtzRelationship, "1");
  SetLineField(line, kEtzDocumentType, "1");
  return line;
}

std::string ReadEmploymentRecordLine(std::uint32_t employee, bool& stored) {
  std::string line;
  // The order matters: the pointer is tested before it is used, and employee 0 is never looked up.
  // Only a result above 0 counts as found; otherwise whatever is in the local line is dropped and
  // a new line is returned.
  stored = g_records && employee != 0 && g_records->ReadRecordById(employee, line) > 0;
  return stored ? line : NewEmploymentRecordLine(employee);
}

LineStore StoreEmploymentRecordChange(std::string_view shown, bool stored, std::string_view now) {
  // The key is taken from the new text and not from the shown one, so the caller must leave field
  // 0 intact. A line whose key reads as 0 is refused before the table is touched.
  const std::uint32_t key = ParseLineKey(now);
  if (!g_records || key == 0) return LineStore::kFailed;
  return StoreLineChange(*g_records, key, shown, stored, now);
}

std::size_t EmploymentRecordLineCount() {
  return g_records ? std::size_t(g_records->LineCount()) : 0;
}

// Returns an empty string when the table is closed or the line cannot be read.
// ForEachEmploymentRecordLine skips empty strings, so one unreadable line does not end its walk.
std::string EmploymentRecordLineAt(std::size_t n) {
  std::string line;
  if (!g_records) return line;
  if (g_records->ReadLine(std::int64_t(n), line) == 0) line.clear();
  // Reading the last line, or a position past it, also closes the table's file: with three lines
  // this happens at n = 2. The table object stays, so DigitalRecordsOpen is still true. A walk
  // that stops early does not reach this step.
  if (n + 1 >= std::size_t(g_records->LineCount())) g_records->Close();
  return line;
}

std::span<const std::string_view> EtzRelationshipList() {
  return kRelationships;
}
std::span<const std::string_view> EtzCorrectionList() {
  return kCorrections;
}
std::span<const std::string_view> EtzDocumentList() {
  return kDocuments;
}
std::span<const std::string_view> EtzLabourReasonList() {
  return kLabourReasons;
}
std::span<const std::string_view> EtzCivilReasonList() {
  return kCivilReasons;
}
std::span<const std::string_view> EtzRankList() {
  return kRanks;
}
std::span<const std::string_view> EtzWorkTimeList() {
  return kWorkTimes;
}
std::span<const std::string_view> EtzNotificationsList() {
  return kNotifications;
}
std::span<const std::string_view> EtzLabourEndReasonList() {
  return kLabourEndReasons;
}
std::span<const std::string_view> EtzCivilEndReasonList() {
  return kCivilEndReasons;
}

// Leading zeros are kept because the result is text: "015  ..." gives "015". Conversion to a
// number is left to the caller.
std::string LeadingCode(std::string_view item) {
  std::size_t at = 0;
  while (at < item.size() && IsBlankChar(item[at])) ++at;
  // Starts at the first character that is not blank. For "  42x" the digits run from 2 to 4 and
  // give "42"; if the text starts with a letter, both positions are equal and the result is empty.
  std::size_t end = at;
  while (end < item.size() && IsDigitChar(item[end])) ++end;
  return std::string(item.substr(at, end - at));
}

// Sets its fields in place and leaves the others alone. FillEmploymentRecordLine calls it first
// because an agreement may afterwards replace the working hours.
void FillLineFromCard(std::string& line, std::uint32_t employee, int year) {
  SetLineField(line, kEtzCodeEkatte, StaffText(employee, kStaffFieldEkatte));
  // Code 1 means daily working time, which fits the hours set next: they come from the card's
  // daily hours.
  SetLineField(line, kEtzWorkTime, "1");
  // The card holds the hours as text that may carry a word after the number; "8 часа" gives 8.
  SetLineFieldInt(line, kEtzWorkHours,
                  std::int32_t(ParseNumberAt(StaffText(employee, kStaffFieldDailyHours))));
  // Adds up the due days of the annual leave kinds for this year; a kind without an entry adds
  // nothing. With 20 days for 12000 and 5 for 12005 the field gets 25.
  int due = 0;
  for (const std::uint16_t kind : kAnnualLeaveKinds) {
    StaffDueDaysEntry entry;
    if (FindStaffDueDays(employee, kind, std::uint16_t(year), entry)) due += entry.dueDays;
  }
  // A sum of 0 is not written, so in a line that already has a value here the old one remains. The
  // used days follow the same rule.
  if (due != 0) SetLineFieldInt(line, kEtzHolidayDays, due);
  if (const int used = UsedLeaveDaysOfYear(employee, year); used != 0)
    SetLineFieldInt(line, kEtzUsedHolidayDays, used);
}

void FillLineFromContract(std::string& line, std::uint32_t employee) {
  RecordBuffer contract{};
  // The contract is looked up by the employee's own number. Without one the line keeps just what
  // the card gave, and the caller gets no sign of it.
  if (!TableReadRecord(kTableContracts, employee, contract)) return;
  SetLineField(line, kEtzContractDate, GetFieldText(contract, kContractFieldDate));
  SetLineField(line, kEtzOrderNumber, GetFieldText(contract, kContractFieldNumber));
  SetLineFieldInt(line, kEtzReason, GetFieldInt(contract, kContractFieldBasis, 4));
  SetLineField(line, kEtzStartDate, GetFieldText(contract, kContractFieldFromDate));
  // The term may hold words such as "безсрочен" for an open-ended contract, so only a real date is
  // passed on and anything else clears the field. The other dates are copied as they stand.
  SetLineField(line, kEtzFinalDate, ValidDateOrEmpty(GetFieldText(contract, kContractFieldTerm)));
  SetLineField(line, kEtzSalary, GetFieldText(contract, kContractFieldSalary));
  SetProfessionCode(line, StoredId(contract, kContractFieldProfession));
  SetActivityCode(line, StoredId(contract, kContractFieldEconomicActivity));
  // End date and reason are copied for every contract, not just for terminations. For a running
  // contract the date is empty and the reason is 0, which leaves its field empty.
  SetLineField(line, kEtzEndDate, GetFieldText(contract, kContractFieldEndDate));
  SetLineFieldInt(line, kEtzEndReason, GetFieldInt(contract, kContractFieldFireReason, 4));
}

void FillLineFromAgreement(std::string& line, std::uint32_t employee) {
  RecordBuffer contract{}, agreement{};
  // The agreement is read first, since without it nothing is filled, not even the contract's date
  // and number.
  if (!TableReadRecord(kTableAnnexes, employee, agreement)) return;
  // The date, number and start still come from the contract being changed. If it is missing, those
  // three are skipped and the agreement's own items are filled all the same.
  if (TableReadRecord(kTableContracts, employee, contract)) {
    SetLineField(line, kEtzContractDate, GetFieldText(contract, kContractFieldDate));
    SetLineField(line, kEtzOrderNumber, GetFieldText(contract, kContractFieldNumber));
    SetLineField(line, kEtzStartDate, GetFieldText(contract, kContractFieldFromDate));
  }
  // From here on the values are those that apply after the change, so reason, final date and
  // salary can differ from what FillLineFromContract would give.
  SetLineFieldInt(line, kEtzReason, GetFieldInt(agreement, kAnnexFieldBasisAfter, 4));
  SetLineField(line, kEtzFinalDate,
               ValidDateOrEmpty(GetFieldText(agreement, kAnnexFieldTermAfter)));
  SetLineField(line, kEtzAnnexDate, GetFieldText(agreement, kAnnexFieldDate));
  SetLineField(line, kEtzAnnexStartDate, GetFieldText(agreement, kAnnexFieldFromDate));
  SetLineField(line, kEtzSalary, GetFieldText(agreement, kAnnexFieldSalaryAfter));
  SetProfessionCode(line, StoredId(agreement, kAnnexFieldProfessionAfter));
  SetActivityCode(line, StoredId(agreement, kAnnexFieldEconomicActivityAfter));
  // Only 1 to 8 hours replace the card's value. An empty field or a figure such as 12 leaves the
  // hours set by FillLineFromCard.
  const std::uint32_t hours = ParseNumberAt(GetFieldText(agreement, kAnnexFieldHoursAfter));
  if (hours >= 1 && hours <= 8) SetLineFieldInt(line, kEtzWorkHours, std::int32_t(hours));
}

// Document type 2 takes the agreement; every other value, termination included, takes the
// contract. The type itself is not written: fields 3 and 5 stay empty here, unlike in a new line.
std::string FillEmploymentRecordLine(std::uint32_t employee, int documentType, int year) {
  std::string line = StrPrintf("%u\r\n", employee);
  FillLineFromCard(line, employee, year);
  if (documentType == kEtzChange)
    FillLineFromAgreement(line, employee);
  else
    FillLineFromContract(line, employee);
  return line;
}

}  // namespace personnel
