// The sample company: a complete data folder written in code, for a new
// user's first start, for the tests of the payslip calculation and for the
// benchmarks.
//
// It holds every record file of the payroll program (the ones without sample
// content empty), System.cfg for the chosen month, the company calendar, the
// statutory amounts, the tax tables, the payment kinds (a base set brought to
// the full built-in set by EnsureBuiltInPaymentKinds), one employer, the
// employees with their payroll data and bank data, the months before as
// closed (their payslips the program's own calculation of their records and
// absences, as their month closes left them with their base sums, month
// archives and declaration-1 records), and the absences in
// Absences.stdf.  The personnel program's records carry what the agency
// files and notices ask for: each employee's insured kind and place of work,
// each contract's basis and economic activity, each agreement's terms, and
// the leaver's date and basis of termination.
//
// The employees repeat a mix of twelve cases (SampleCase), employee n (RecordId
// n, from 1) being case (n - 1) % 12; a main record is followed by its second
// record.  Amounts are in leva up to 12.2025 and in euro from 01.2026.
#pragma once

#include <cstdint>
#include <filesystem>

enum class SampleCase : int {
  PlainSalary = 0,  // salary only
  Seniority = 1,    // salary and the seniority bonus of 12 years at 0.6 %
  PaidLeave = 2,    // five days of paid leave in the second week
  SickLeave = 3,   // sickness from the 24th of the month before into the month, and a second one in
                   // the month
  MainRecord = 4,  // the main record of an employee with a second contract
  SecondRecord = 5,     // his second contract
  ReducedCapacity = 6,  // reduced working capacity: the relief of the income tax
  Leaver = 7,           // leaves on the 15th (last day the 14th)
  MidMonthHire = 8,     // hired on the first Monday from the 15th
  Extras = 9,           // a percent of the salary, an advance, life insurance and a bank card
  PartTime = 10,        // four hours a day
  Overtime = 11,        // overtime entered with its hours
};
inline constexpr int kSampleCaseCount = 12;

// The case of an employee of a sample company of that many employees: case
// (id - 1) % 12, except that a main record whose second record would fall
// past the last employee is a plain salary.
SampleCase SampleCaseOf(std::uint32_t employeeId, int employees);

struct SampleCompanyOptions {
  int employees = kSampleCaseCount;
  int month = 3;
  int year = 2025;
  // The closed months before the month, as their month closes left them:
  // their base sums, their month archives of Staff, SalData, Payroll and
  // Payments, and their declaration-1 records in NOIData.dat (those of the
  // years before last in their yearly archives, Archives/NAP_<year>.dat).  A
  // year of them, so that the reports' periods of the last twelve months
  // find every month before the current one closed.
  int closedMonths = 12;
};

// Writes the sample company into the program folder, replacing the files it
// writes.  To be called while no table is registered; none is registered
// afterwards.  The declaration-1 records of the closed months are built with
// the tables registered and the engine started meanwhile, in a table
// registry's and an engine's scope of its own (registry_scope.h,
// engine_scope.h).  False when a file could not be written or a table was
// registered.
[[nodiscard]] bool WriteSampleCompany(const SampleCompanyOptions& options);

// Opens the data folder of the program folder as the payroll program does
// for the month: its tables registered in the program's order, the engine
// started on the month and the side files opened; the events of the start
// are dropped.  False when a table could not be registered or the staff's
// absence files could not be written.
[[nodiscard]] bool OpenSampleFolder(int month, int year);
