// Income tax: the tax tables (record files of brackets), their repairs, the
// current monthly table of the engine, last year's tables, the monthly and
// annual income tax and the reliefs for reduced working capacity and for
// children.
//
// Tax tables: TaxTbl1.dat (table 10110) the current monthly table, TaxTbl2.dat
// (10120) the annual table of the current year, TaxTbl3.dat and TaxTbl4.dat
// last year's monthly and annual tables, copied at the close of December and
// opened by path.  Each record holds fields 1-4 as decimal texts: lower
// bound, upper bound (absent or 0 = open), fixed tax, percent.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "shared/records/codec.h"
#include "shared/records/table_ids.h"

class TableDataContainer;

struct TaxBracket {
  double from = 0;  // lower bound
  double to = 0;    // upper bound; 0 = open
  double fixedTax = 0;
  double percent = 0;

  bool operator==(const TaxBracket&) const = default;
};

// ---- tax tables -------------------------------------------------------------------

// The rows of the table's non-deleted records, fields read as numbers (not
// rounded); replaces the rows.
void ReadTaxTableRows(std::vector<TaxBracket>& rows, const TableDataContainer& table);
// The rows of a registered table with its repairs: records marked deleted are
// removed from the file, the amounts are rounded with RoundMoney, and a table
// that NormaliseTaxTable changed is written back.  True when it was written
// back.
bool LoadTaxTableRows(std::vector<TaxBracket>& rows, TableId tableId);
// Repairs in place; true when anything changed: the first lower bound becomes
// 0, the last upper bound 0 (open); with two rows or more a row whose lower
// bound equals its upper bound goes, and a lower bound that does not follow
// the previous upper bound by 0.01 is set to do so.
bool NormaliseTaxTable(std::vector<TaxBracket>& rows);
// Writes the row's fields 1-4 with two decimals into the record (field 2 is
// left out when the upper bound is not above 0); returns the used length.
std::size_t TaxRowToRecord(const TaxBracket& row, RecordSpan record);
// Replaces the table's records by one new record per row and saves the file;
// true when saved.  No rows, or a table that must not be written, change
// nothing (false).  After a failed save the table is read again from its
// file.
[[nodiscard]] bool WriteTaxTable(TableDataContainer& table, const std::vector<TaxBracket>& rows);
// WriteTaxTable on the registered table, with an event 3001 per new record
// (9001 on failure).
[[nodiscard]] bool WriteTaxTableById(TableId tableId, const std::vector<TaxBracket>& rows);

// The engine's current monthly table: table 10110 loaded with its repairs;
// the register's "monthly tax table" (shared/records/kept_data.h), loaded
// again when another program changed TaxTbl1.dat (into the place of the
// table kept aside while last year's is swapped in).
// The load and the swaps below take the engine lock (engine_state.h); a
// calculation with last year's table holds it from the swap to the restore.
void LoadCurrentTaxTable();
// Forgets the current table and a swapped-out one (engine shut-down).
void FreeCurrentTaxTable();
bool HasCurrentTaxTable();
std::vector<TaxBracket> GetCurrentTaxRows();
// For the recalculation of last year's months: TaxTbl3.dat of the program
// folder becomes the current table, the current one is kept aside.  Nothing
// when there is no current table or the file cannot be opened.  A second
// swap before the restore keeps the table first kept aside.
void UsePreviousYearTaxTable();
// Undoes the swap; nothing when nothing is kept aside.
void RestoreCurrentTaxTable();
// TaxTbl2.dat, or with previousYear TaxTbl4.dat (TaxTbl2.dat when there is
// none), of the program folder; false when the file is missing or cannot be
// opened.
[[nodiscard]] bool LoadAnnualTaxTable(std::vector<TaxBracket>& rows, bool previousYear);

// ---- tax and reliefs -------------------------------------------------------------

// The tax of an amount by the brackets, before rounding.  The bracket is the
// first whose upper bound, compared in whole stotinki, is not below the
// amount; the first bracket is tax-free.  In a bracket i > 0 the tax is
// (amount - upper bound of bracket i-1) * percent / 100 + fixed tax; above
// every closed bracket the last row's percent and fixed tax apply the same
// way.  A table of one row taxes the whole amount.
double ProgressiveTax(double amount, std::span<const TaxBracket> rows);
// The monthly income tax of a tax base by the current table, less the
// reduced-capacity relief when reduced is set (from 2008 the month's relief,
// before it twice the first upper bound).
double CalcMonthlyTax(double taxBase, bool reduced, int month, int year);
// The annual income tax by the rows, less twelve times the year's monthly
// reduced-capacity relief when reduced is set (before 2008 twice the first
// upper bound).
double CalcAnnualTax(double annualIncome, bool reduced, std::span<const TaxBracket> rows, int year);
// 660.00 a month, 337.45 in euro months.
double GetReducedCapacityRelief(int month, int year);
// Twelve times the monthly relief of the year: 7920.00, 4049.40 from 2026.
double GetAnnualReducedCapacityRelief(int year);
// Staff field 330 begins with 'Д' or 'д'.
bool HasReducedWorkingCapacity(ConstRecordSpan staffRecord);
// The monthly child relief: 1, 2, 3 or more children 500 / 1000 / 1500 leva
// (255.65 / 511.29 / 766.94 euro); disabled children 1000 (511.29) each.
double ChildReliefAmount(int count, bool disabledChildren, bool euro);
// 0 for a count outside 1-20; else ChildReliefAmount in the month's currency
// (the engine month's when month and year form no valid date).
double GetChildReliefForMonth(int count, bool disabledChildren, int month, int year);
// The relief of SalData fields 14719 (children) and 14723 (disabled
// children), each counted when 1-20.
double CalcChildTaxRelief(ConstRecordSpan salDataRecord, int month, int year);
// RoundMoney of 10 % of (a - b) when a - b is at least 0.01, else 0.
double GetFlatTaxOnExcess(double a, double b);
