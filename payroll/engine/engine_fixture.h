// Small data-folder fixtures shared by the engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "payroll/engine/statutory.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/table_registry.h"
#include "testsupport/record_file_builder.h"

// Writes Calendar.dat with the month's every day off, registers it as table
// 1200 and loads the work calendar: a month without working days.
inline void LoadMonthWithoutWorkingDays(const std::filesystem::path& folder, int month, int year) {
  TestRecord record(1);
  record.Text(101, std::to_string(year)).Text(102, std::to_string(month));
  for (std::int16_t day = 1; day <= 31; ++day) record.Text(std::int16_t(200 + day), "1");
  RecordFileBuilder calendar;
  calendar.Add(record);
  calendar.WriteTo(folder / "Calendar.dat");
  ASSERT_TRUE(RegisterTable(kTableCalendar, "./Calendar.dat"));
  LoadWorkCalendar();
  ASSERT_EQ(WorkingDaysInMonth(month, year), 0);
}

// One dated row of MinSal.dat: the date, the minimum wage, the minimum
// insurable income of the self-insured and the maximum insurable income.
struct MinSalRow {
  const char* date;
  const char* minimumWage;
  const char* minSelfInsured;
  const char* maxInsurable;
};

// Writes MinSal.dat with the rows, registers it as table 10130 and loads the
// statutory amounts.
inline void LoadMinSalRows(const std::filesystem::path& folder,
                           std::initializer_list<MinSalRow> rows) {
  RecordFileBuilder minSal;
  std::uint32_t id = 0;
  for (const MinSalRow& row : rows)
    minSal.Add(TestRecord(++id)
                   .Text(1, row.date)
                   .Text(2, row.minimumWage)
                   .Text(3, row.minSelfInsured)
                   .Text(4, row.maxInsurable));
  minSal.WriteTo(folder / "MinSal.dat");
  ASSERT_TRUE(RegisterTable(kTableMinSal, "./MinSal.dat"));
  LoadMinSalTable();
}
