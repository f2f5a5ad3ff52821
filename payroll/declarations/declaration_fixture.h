// A small company for the declaration-1 tests, built in code: one employer,
// a Bulgarian employee, a foreigner, one person with two linked Staff
// records and an employee absent on six single days of May of the fixture
// years (seven insured periods), the engine started for March 2025.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "payroll/declarations/declaration_build.h"
#include "payroll/declarations/declaration_file.h"
#include "payroll/declarations/declaration_store.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/month_archives.h"
#include "platform/codepage.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/laid_out_absences.h"
#include "testsupport/record_file_builder.h"

// A month of ordinary work: kind 1, 21 days, 8 hours a day.
inline Declaration1Record WorkedMonth(double insurable) {
  Declaration1Record r;
  r.SetFlags(Declaration1Record::kFlagForSending);
  r.bytes[decl::kInsuredKind] = 1;
  r.bytes[decl::kQualificationGroup] = 5;
  std::memcpy(&r.bytes[decl::kActivityCode], "8411", 5);
  // Six bytes take the closing zero along. The digits are a leading 0, then 21 days, then 08
  // hours, and have to agree with the 21 days and 168 hours set below.
  std::memcpy(&r.bytes[decl::kDaysCode], "02108", 6);
  r.bytes[decl::kDaysWithContributions] = 21;
  WriteU16(&r.bytes[decl::kWorkedHours], 168);
  // The pay amounts follow from the argument: 1500 gives a gross pay of 1600, a tax of 150 and a
  // net pay of 1200. The rates are the same for everybody.
  const std::pair<std::size_t, double> amounts[] = {
      {decl::kInsurableIncome, insurable},       {decl::kStateInsuranceRateEmployer, 8.22},
      {decl::kStateInsuranceRateEmployee, 6.58}, {decl::kHealthRateEmployer, 4.8},
      {decl::kHealthRateEmployee, 3.2},          {decl::kAccidentFundRate, 0.4},
      {decl::kUniversalFundRateEmployer, 2.8},   {decl::kUniversalFundRateEmployee, 2.2},
      {decl::kGrossPay, insurable + 100},        {decl::kGuaranteeFundRate, 0.1},
      {decl::kTaxableIncome, insurable},         {decl::kMonthlyTax, insurable / 10},
      {decl::kNetPay, insurable * 0.8},
  };
  for (auto [offset, value] : amounts) SetDeclarationAmount(r, offset, value);
  return r;
}

class DeclarationCompany : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kEmployer = 1;
  static constexpr std::uint32_t kPlain = 1;
  static constexpr std::uint32_t kForeigner = 2;
  static constexpr std::uint32_t kFirstOfPair = 3;
  static constexpr std::uint32_t kSecondOfPair = 4;
  static constexpr std::uint32_t kSevenPeriods = 5;
  static constexpr int kAbsentKind = 12900;  // an absence without a day category
  // The years whose May the employee kSevenPeriods is absent six single days.
  static constexpr int kFixtureYears[] = {2012, 2016, 2018, 2020, 2021};

  static TestRecord Employee(std::uint32_t id, std::string_view first, std::string_view middle,
                             std::string_view last, std::string_view number) {
    TestRecord r(id);
    r.Text(110, first).Text(120, middle).Text(130, last).Text(150, number).Int(310, kEmployer);
    r.Int(480, 1).Text(364, "01.01.2010").Text(290, "8");
    return r;
  }
  // Both records of the pair have the same names and personal number and point at each other
  // through field 2. StaffList has to repeat these links, because the writer gets its list from
  // there.
  static std::vector<TestRecord> StaffRecords() {
    return {
        Employee(kPlain, "Иван"_cp, "Петров"_cp, "Георгиев"_cp, "8001011234"),
        Employee(kForeigner, "John"_cp, ""_cp, "O\"Brien, Jr."_cp, "123456789").Text(140, "Да"_cp),
        Employee(kFirstOfPair, "Мария"_cp, "Иванова"_cp, "Петрова"_cp, "8502021234")
            .Int(2, kSecondOfPair),
        Employee(kSecondOfPair, "Мария"_cp, "Иванова"_cp, "Петрова"_cp, "8502021234")
            .Int(2, kFirstOfPair),
        Employee(kSevenPeriods, "Петър"_cp, "Колев"_cp, "Димов"_cp, "7505051234"),
    };
  }

  // The tables are written first, then registered, and only then does the engine start. The
  // absences come last, since they are laid out in a table that has to be open.
  void SetUp() override {
    CloseAllTables();
    RecordFileBuilder staff;
    for (const TestRecord& r : StaffRecords()) staff.Add(r);
    staff.WriteTo(dir / "Staff.dat");
    RecordFileBuilder()
        .Add(TestRecord(kEmployer).Text(10, "123456789").Text(100, "2").Text(120, "Да"_cp))
        .WriteTo(dir / "Employer.dat");
    // No payroll data and no payslips: a month built from the live records therefore has no pay.
    // The declaration table below starts empty too, so nothing is marked until a test marks it.
    RecordFileBuilder().WriteTo(dir / "SalData.dat");
    RecordFileBuilder().WriteTo(dir / "Payroll.dat");
    // The first row holds from 2012 until the second starts in 2025, so its maximum of 2000 caps
    // the pair's 1500 + 1000 in all the fixture years.
    RecordFileBuilder()
        .Add(TestRecord(1).Text(1, "01.01.2012").Text(2, "290").Text(3, "420").Text(4, "2000"))
        .Add(TestRecord(2).Text(1, "01.01.2025").Text(2, "1077").Text(3, "1077").Text(4, "4130"))
        .WriteTo(dir / "MinSal.dat");
    RecordFileBuilder()
        .Add(TestRecord(10000).Text(1, "1").Text(6, "Заплата"_cp))
        .Add(TestRecord(kAbsentKind).Text(1, "2").Text(6, "Отсъствие"_cp))
        .WriteTo(dir / "Payments.dat");
    RecordFileBuilder().WriteTo(dir / "NOIData.dat");
    for (auto [id, file] : {std::pair{kTableStaff, "Staff.dat"},
                            {kTableEmployers, "Employer.dat"},
                            {kTablePayrollData, "SalData.dat"},
                            {kTablePayslips, "Payroll.dat"},
                            {kTableMinSal, "MinSal.dat"},
                            {kTablePaymentKinds, "Payments.dat"},
                            {kTableDeclarationData, "NOIData.dat"}})
      ASSERT_TRUE(RegisterTable(id, std::string("./") + file));
    InitPayrollEngine(3, 2025);
    OpenAbsencesTable();
    std::vector<AbsenceItem> absences;
    for (int year : kFixtureYears)
      for (int day : {3, 7, 11, 15, 19, 23}) {
        AbsenceItem a;
        a.SetKind(kAbsentKind);
        // First and last day are the same, so each absence takes out one day and leaves insured
        // days on both sides of it. Six of them cut May into seven periods.
        a.SetFirst({day, 5, year});
        a.SetLast({day, 5, year});
        absences.push_back(a);
      }
    ASSERT_TRUE(LayOutAbsences(kSevenPeriods, absences));
  }
  // Closes in the reverse order of SetUp, while the data folder still exists.
  void TearDown() override {
    CloseAbsencesTable();
    FreePayrollEngine();
    CloseAllTables();
  }

  // The month-close copy of the Staff table for a closed month.
  void ArchiveStaff(int month, int year) {
    RecordFileBuilder staff;
    for (const TestRecord& r : StaffRecords()) staff.Add(r);
    const std::filesystem::path path = GetArchiveFilePath(kTableStaff, month, year);
    // The archive folder of a month is not there until its first file is written.
    std::filesystem::create_directories(path.parent_path());
    staff.WriteTo(path);
  }

  // Each entry holds the id, whether the employee has left, the employer and the id of the linked
  // record, 0 for none.
  static std::vector<NapStaffEntry> StaffList() {
    return {{kPlain, false, kEmployer, 0},
            {kForeigner, false, kEmployer, 0},
            {kFirstOfPair, false, kEmployer, kSecondOfPair},
            {kSecondOfPair, false, kEmployer, kFirstOfPair},
            {kSevenPeriods, false, kEmployer, 0}};
  }
  // May of the year marked for sending for everybody; the pair earns 1500
  // and 1000.
  void MarkMay(int year) {
    // Marks add up: a second call for another year leaves the first one marked. Tests that want
    // one year at a time overwrite the earlier months with empty records.
    ArchiveStaff(5, year);
    for (std::uint32_t id : {kPlain, kForeigner, kFirstOfPair, kSevenPeriods})
      ASSERT_TRUE(WriteDeclarationMonth(id, 5, year, WorkedMonth(1500)));
    ASSERT_TRUE(WriteDeclarationMonth(kSecondOfPair, 5, year, WorkedMonth(1000)));
  }

  // Made before SetUp and removed after TearDown, so the folder outlives the open tables.
  ScopedDataFolder dir;
};

// The comma-separated fields of a line without its CR LF (the text fields
// hold no comma).
inline std::vector<std::string> SplitFields(std::string_view line) {
  if (line.ends_with("\r\n")) line.remove_suffix(2);
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    // For the last field comma is npos, and the oversized length is cut at the end of the line.
    // Two commas in a row give an empty field, so the count of fields stays exact.
    fields.emplace_back(line.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}
