// The leave rules of an absence kind.  An absence kind is a record of the
// payment kinds (Payments.dat, table 10100, payment class 2); the personnel
// program owns its fields 14 to 20 (shared/records/payments_fields.h), which
// the readers below interpret for the leave computations, the absence
// screens and the leave reports.  Kinds 13000 to 13999 are the user's own;
// every other id belongs to the built-in catalogue.
//
// The readers look the kind up by RecordId through the table accessors and
// never fail: a kind that is not in the table, a missing field or a malformed
// value gives the default (1 January, 0 days, not set).  Fields 17 and 18 are
// set only when stored as exactly two characters beginning with 'Д' or 'д'.
#pragma once

#include <cstdint>

#include "shared/records/codec.h"

inline constexpr std::uint32_t kFirstUserAbsenceKind = 13000;
inline constexpr std::uint32_t kLastUserAbsenceKind = 13999;

inline bool IsUserAbsenceKind(std::uint32_t kind) {
  return kind >= kFirstUserAbsenceKind && kind <= kLastUserAbsenceKind;
}

// The first day of the kind's leave year: field 15 ("dd.mm") when it forms a
// valid date in 2000 (so 29.02 is accepted), else 1 January; 1 January for
// kind 0.
void GetLeaveYearStart(int kind, int& day, int& month);
// Field 16: the kind's yearly due days; 0 when absent or outside 0-365.
int GetKindYearlyDays(int kind);
// Field 18 is set: the due days are set per employee.
bool IsIndividualDueDaysKind(int kind);
// Field 17 is set: the days not taken accumulate.
bool IsAccumulatingKind(int kind);
// The leave year of the date, named by the calendar year in which it begins:
// year - 1 when field 15 forms a valid date in that year and the date lies
// before it; otherwise the year.
int GetLeaveYearOfDate(int kind, int day, int month, int year);
// The last day of the leave year that holds the date; returns that day's
// year, which names the leave year by the calendar year in which it ends.
// 31 December of the year for a 1 January start, and when the start is not a
// valid date both in the year and in the next.
int GetLeaveYearEnd(int kind, int day, int month, int year, int& endDay, int& endMonth,
                    int& endYear);

// The id a new user kind gets: one above the largest RecordId of table 10100
// within 13000-13999 (records marked deleted count as taken), 13000 when
// there is none; 0 when 13999 is taken, as every id above the range belongs
// to the built-in catalogue.
std::uint32_t NextUserAbsenceKindId();
// Fills an empty record for a new kind: that id, fields 6 and 7 "Ново
// отсъствие", field 1 "2" and field 20 "Да".  False, and the record
// unchanged, when no user id is free.
[[nodiscard]] bool CreateNewAbsenceKind(RecordSpan record);
