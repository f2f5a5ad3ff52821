/*
 * Reads the leave rules of a payment kind from text fields of its record and turns them into
 * dates, day counts and yes/no answers. The readers share KindField, and each turns text it cannot
 * use into its own default. Two further functions pick the id of a new kind and fill its record.
 */
#include "personnel/leave/absence_kinds.h"

#include <array>
#include <string_view>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/payments_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace {

constexpr char kCapitalDe = '\xC4';  // 'Д'
constexpr char kSmallDe = '\xE4';    // 'д'

std::string KindField(int kind, FieldTag tag) {
  if (kind <= 0) return {};
  std::array<char, 256> text{};
  const std::size_t n =
      TableGetFieldString(kTablePaymentKinds, std::uint32_t(kind), tag, std::span(text));
  return std::string(text.data(), n);
}

// "Да" or "да" exactly.
bool KindFieldSet(int kind, FieldTag tag) {
  const std::string text = KindField(kind, tag);
  // The second character is not compared: "ДА" counts as set, while "Да " with a trailing space
  // has three characters and does not.
  return text.size() == 2 && (text[0] == kCapitalDe || text[0] == kSmallDe);
}

// Field 15 as day and month; false when it is absent or gives no two numbers.
bool StoredLeaveYearStart(int kind, int& day, int& month) {
  day = month = 0;
  const std::string text = KindField(kind, kKindFieldLeaveYearStart);
  if (text.empty()) return false;
  int year = 0;
  // Whether the day exists depends on the year, so callers still test the result with IsValidDate:
  // "31.02" can pass here.
  return ParseDate(ValueType::DATE, text, day, month, year) && day > 0 && month > 0;
}

}  // namespace

void GetLeaveYearStart(int kind, int& day, int& month) {
  int d = 0, m = 0;
  if (StoredLeaveYearStart(kind, d, m) && IsValidDate(d, m, 2000)) {
    day = d;
    month = m;
    return;
  }
  day = 1;
  month = 1;
}

int GetKindYearlyDays(int kind) {
  const std::string text = KindField(kind, kKindFieldYearlyDays);
  const auto days = ParseInt64(text);
  // The range is checked on the 64-bit value before the narrowing to int, so a huge number gives 0
  // instead of wrapping.
  return days && *days >= 0 && *days <= 365 ? int(*days) : 0;
}

bool IsIndividualDueDaysKind(int kind) {
  return KindFieldSet(kind, kKindFieldIndividual);
}

bool IsAccumulatingKind(int kind) {
  return KindFieldSet(kind, kKindFieldAccumulates);
}

int GetLeaveYearOfDate(int kind, int day, int month, int year) {
  int d = 0, m = 0;
  if (StoredLeaveYearStart(kind, d, m) && IsValidDate(d, m, year) &&
      CompareDates(day, month, year, d, m, year) < 0)
    return year - 1;
  return year;
}

int GetLeaveYearEnd(int kind, int day, int month, int year, int& endDay, int& endMonth,
                    int& endYear) {
  int d = 1, m = 1;
  GetLeaveYearStart(kind, d, m);
  if ((d == 1 && m == 1) || !IsValidDate(d, m, year) || !IsValidDate(d, m, year + 1)) {
    endDay = 31;
    endMonth = 12;
    endYear = year;
    return endYear;
  }
  endDay = d;
  endMonth = m;
  // Takes the first start after the date, then steps back a day. With a start of 01.07, 15.8.2020
  // leads to 1.7.2021 and so 30.6.2021; 15.3.2020 leads to 30.6.2020.
  endYear = CompareDates(day, month, year, d, m, year) < 0 ? year : year + 1;
  PrevDay(endDay, endMonth, endYear);
  return endYear;
}

std::uint32_t NextUserAbsenceKindId() {
  return TableNewCode(kTablePaymentKinds, kFirstUserAbsenceKind, kLastUserAbsenceKind);
}

bool CreateNewAbsenceKind(RecordSpan record) {
  const std::uint32_t id = NextUserAbsenceKindId();
  // Tested before the first write, which keeps the record unchanged on failure.
  if (id == 0) return false;
  SetRecordId(id, record);
  const std::size_t limit = record.size();
  SetFieldText(record, kKindFieldFullName, "Ново отсъствие"_cp, limit);
  SetFieldText(record, kKindFieldShortName, "Ново отсъствие"_cp, limit);
  SetFieldText(record, kKindFieldClass, "2", limit);
  SetFieldText(record, kKindFieldInLeaveBalances, "Да"_cp, limit);
  return true;
}
