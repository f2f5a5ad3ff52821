// The sample company the period reports are tried on: January 2026, the
// first euro month, with December 2025 closed and archived, so that a
// period of both months crosses the changeover.
#pragma once

#include <gtest/gtest.h>

#include "payroll/sample/sample_company.h"
#include "payroll/sample/sample_fixture.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/calendar_fields.h"
#include "shared/records/codec.h"
#include "shared/records/table_registry.h"

inline SampleCompanyOptions ChangeoverSampleOptions() {
  SampleCompanyOptions options = SampleAcrossTheEuro();
  options.employees = 12;
  return options;
}

// Every day of the month off in the company calendar, loaded.
inline void MarkMonthAllOff(int month, int year) {
  RecordBuffer day{};
  int n = 0;
  while (n < TableRecordCount(kTableCalendar) &&
         !(TableReadRecord(kTableCalendar, TableRecordIdAt(kTableCalendar, n), day) &&
           GetFieldText(day, kCalendarFieldYear) == std::to_string(year) &&
           GetFieldText(day, kCalendarFieldMonth) == std::to_string(month)))
    ++n;
  if (n == TableRecordCount(kTableCalendar)) {
    day.fill(0);
    TableNewRecordHeader(kTableCalendar, day);
    SetFieldText(day, kCalendarFieldYear, std::to_string(year), day.size());
    SetFieldText(day, kCalendarFieldMonth, std::to_string(month), day.size());
  }
  for (int d = 0; d < 31; ++d) SetFieldText(day, kCalendarFieldFirstDay + d, "1", day.size());
  ASSERT_TRUE(TableWriteRecord(kTableCalendar, day));
  LoadWorkCalendar();
  ASSERT_EQ(WorkingDaysInMonth(month, year), 0);
}
