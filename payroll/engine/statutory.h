// The statutory amounts of a month, from the dated rows of MinSal.dat (table
// 10130): minimum wage, minimum insurable income of the self-insured, maximum
// insurable income, the monthly amount for a child under two and the
// night-work rate.
//
// The rows are loaded at engine start and again after a change of the table
// (they are the register's "statutory amounts", shared/records/kept_data.h);
// lookups from the recalculation thread see either the old rows or the new,
// never a half-built list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/records/table_ids.h"

// One dated row of MinSal.dat: field 1 the date "dd.mm.yyyy", fields 2-6 the
// amounts in this order.
struct StatutoryAmounts {
  std::uint8_t day = 0;
  std::uint8_t month = 0;
  std::uint16_t year = 0;
  double minimumWage = 0;           // field 2, above 0
  double minSelfInsuredIncome = 0;  // field 3
  double maxInsurableIncome = 0;    // field 4
  double childUnder2Amount = 0;     // field 5 (absence calculation type 5)
  double nightWorkRate = 0;         // field 6, per hour

  bool operator==(const StatutoryAmounts&) const = default;
};

// Rebuilds the rows from table 10130, sorted by date; rows of one date keep
// their table order.  Deleted and unreadable records, a field 1 that is not
// exactly 10 characters and a minimum wage not above 0 are skipped.  Under
// the engine lock (engine_state.h).
void LoadMinSalTable();
// Forgets the rows (engine shut-down).
void FreeMinSalTable();
// A copy of the rows in their order.
std::vector<StatutoryAmounts> GetStatutoryRows();

// The amounts of the row valid for the month: the last row dated on or
// before its 1st; 0 without such a row.  The amounts are in the month's
// currency: a month in euro whose row is of a month in leva (the rows of
// 2026 were not entered) gets them converted at the changeover rate, to
// the nearest cent.
double GetMinimumWage(int month, int year);
double GetMinSelfInsuredIncome(int month, int year);
double GetMaxInsurableIncome(int month, int year);
double GetChildUnder2Amount(int month, int year);
// The row's night-work rate; when that is below 0.01, the configured rate of
// the calculation options (stotinki) as an amount.
double GetNightWorkRate(int month, int year);

// Once in a run of the engine, when a month in euro up to the month takes
// its amounts from a row of a month in leva: the text telling the user that
// the amounts of 2026 are missing and which were converted (1251, lines
// joined by CR LF).  Empty otherwise.
std::string TakeLevaStatutoryAmountsWarning(int month, int year);
