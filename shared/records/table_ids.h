// The table ids: each record file of the two programs has a number, which the
// registry, the table events, the lookup links and the month archives know it
// by.  A type of its own, so that a call can never take a record id or a
// field tag for a table; the ids are named here once, and used unqualified
// (kTableStaff).  TableNumber gives the number where one is shown or stored.
#pragma once

#include <cstdint>

enum class TableId : std::int32_t {
  kNoTable = 0,
  kTableUsers = 100,                // Users.dat
  kTableStaff = 1000,               // Staff.dat
  kTableContracts = 1001,           // Contract.dat
  kTableAnnexes = 1002,             // Annex.dat
  kTableOldAbsences = 1020,         // Absenses.dat (personnel program only)
  kTableAbsenceDays = 1021,         // AbsDays.dat
  kTableAbsenceDocuments = 1022,    // AbsDocs.dat
  kTableDivisions = 1030,           // Division.dat
  kTablePositions = 1040,           // Position.dat
  kTableCategories = 1045,          // Category.dat
  kTableEducation = 1050,           // Educate.dat
  kTableSpecialities = 1055,        // SpecLst.dat, SpecList.dat
  kTableSexes = 1060,               // Sex.dat
  kTableProfessions = 1070,         // Proffs.dat
  kTableContractTypes = 1080,       // CntrType.dat
  kTableFireReasons = 1081,         // FireReasons.dat
  kTableRegions = 1090,             // Regions.dat
  kTableInsuredKinds = 1110,        // NiiTypes.dat
  kTableEconomicActivities = 1120,  // NCEcAct.dat
  kTableProfessionClasses = 1130,   // NCProff.dat
  kTableDegrees = 1140,             // Degrees.dat
  kTableRecapGroups = 1150,         // BalanceGroups.dat
  kTableCalendar = 1200,            // Calendar.dat
  kTableEmployers = 1300,           // Employer.dat
  kTableCarriers = 1310,            // Carriers.dat
  kTableRepresentatives = 1320,     // Representatives.dat
  kTableLists = 9000,               // Lists.dat
  kTableDocumentTemplates = 10000,  // SmallDoc.dat
  kTablePaymentKinds = 10100,       // Payments.dat
  kTablePayrollData = 10105,        // SalData.dat
  kTableTaxMonthly = 10110,         // TaxTbl1.dat
  kTableTaxAnnual = 10120,          // TaxTbl2.dat
  kTableMinSal = 10130,             // MinSal.dat
  kTableBaseSums = 10140,           // BasSum1.dat
  kTablePayslips = 10200,           // Payroll.dat
  kTableDeclarationData = 10210,    // NOIData.dat
  kTablePostedCorrections = 10310,  // PCorrs.dat
  kTableRecapCorrections = 10320,   // BCorrs.dat
  kTableBanks = 10400,              // Banks.dat
  kTableBankData = 10410,           // BankData.dat
};
using enum TableId;

constexpr std::int32_t TableNumber(TableId id) {
  return static_cast<std::int32_t>(id);
}

// A table id shows as its number (in test messages and logs).
template <class Stream>
auto operator<<(Stream& out, TableId id) -> decltype(out << TableNumber(id)) {
  return out << TableNumber(id);
}
