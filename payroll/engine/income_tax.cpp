/*
 * Reads bracket tables from record files, repairs them, keeps one as the current monthly table and
 * works out income tax and reliefs from the brackets. A registered table goes from text fields to
 * rounded numbers, is normalised, and goes back to its file when normalising changed it. The
 * current table is a shared constant vector: a calculation copies the pointer under a short lock
 * and works on that snapshot while a reload or swap puts another in its place. Reloads and swaps
 * take the engine lock first and the piece's mutex second. The tax functions subtract the relief,
 * find the bracket and round the tax last.
 */
#include "payroll/engine/income_tax.h"

#include <memory>
#include <mutex>
#include <string>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "payroll/engine/record_text.h"
#include "shared/core/files.h"
#include "shared/records/kept_data.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "shared/records/tax_table_fields.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

using Rows = std::vector<TaxBracket>;
using SharedRows = std::shared_ptr<const Rows>;

constexpr int kMaxChildren = 20;

// The current table and, while last year's is swapped in, the one kept
// aside; each replaced whole under the lock.
struct TaxTables {
  std::mutex mutex;
  SharedRows current;
  SharedRows saved;
};

// Declared ahead because g_tables takes it as its reload function, while its body uses g_tables.
KeptRefresh ReloadCurrentTaxTable();

// The register's "monthly tax table".
KeptPiece<TaxTables> g_tables("monthly tax table", ReloadCurrentTaxTable);

// The returned pointer keeps its rows alive after the lock is gone. Take it once per calculation:
// a second call may return another table.
SharedRows CurrentRows() {
  std::lock_guard lock(g_tables.Piece().mutex);
  return g_tables.Piece().current;
}

TaxBracket RowOfRecord(ConstRecordSpan record) {
  return {TextToNumber(GetFieldText(record, kTaxFieldFrom)),
          TextToNumber(GetFieldText(record, kTaxFieldTo)),
          TextToNumber(GetFieldText(record, kTaxFieldFixedTax)),
          TextToNumber(GetFieldText(record, kTaxFieldPercent))};
}

// The current table read again from table 10110; the register's "monthly
// tax table".  While last year's table is swapped in, the one kept aside
// is the current table, and it is the one read again.
KeptRefresh ReloadCurrentTaxTable() {
  g_tables.Keep();
  EngineLock engineLock;
  auto rows = std::make_shared<Rows>();
  // Read before the piece's mutex is taken, so CurrentRows does not wait for the disk. The result
  // is ignored because false is also what a sound table gives.
  LoadTaxTableRows(*rows, kTableTaxMonthly);
  std::lock_guard lock(g_tables.Piece().mutex);
  SharedRows& current = g_tables.Piece().saved ? g_tables.Piece().saved : g_tables.Piece().current;
  // Compared before the move below replaces the old pointer; a first load counts as changed.
  const bool changed = !current || *current != *rows;
  current = std::move(rows);
  return changed ? KeptRefresh::Changed : KeptRefresh::Unchanged;
}

// Opens a tax-table file of the program folder by name.
bool OpenTaxFile(TableDataContainer& table, std::string_view name) {
  const std::filesystem::path path = FindDataFile(GetProgramFolder(), name);
  return FileExists(path) && table.Open(path);
}

}  // namespace

// ---- tax tables -------------------------------------------------------------------

void ReadTaxTableRows(std::vector<TaxBracket>& rows, const TableDataContainer& table) {
  rows.clear();
  std::lock_guard lock(table.Mutex());
  RecordBuffer record{};
  for (int n = 0; n < table.GetRecordCount(); ++n) {
    // Deleted records are passed over and stay in the file, unlike in LoadTaxTableRows.
    if (table.HasFlagAt(n, kRecordDeleted) || !table.ReadRecordAt(n, record)) continue;
    rows.push_back(RowOfRecord(record));
  }
}

bool LoadTaxTableRows(std::vector<TaxBracket>& rows, TableId tableId) {
  rows.clear();
  TableDataContainer* table = FindTable(tableId);
  if (!table) return false;
  {
    std::lock_guard lock(table->Mutex());
    RecordBuffer record{};
    int n = 0;
    // The count is asked for on each turn, because a removal shortens the table and brings the
    // next record to index n.
    while (n < table->GetRecordCount()) {
      if (table->HasFlagAt(n, kRecordDeleted)) {
        // Removed from the file; the walk stays at the index unless the
        // removal failed (a table that must not be written).
        RecordBuffer idOnly{};
        SetRecordId(table->GetRecordIdAt(n), idOnly);
        if (!TableRemoveRecord(tableId, idOnly)) ++n;
        continue;
      }
      if (table->ReadRecordAt(n, record)) {
        const TaxBracket read = RowOfRecord(record);
        rows.push_back({RoundMoney(read.from), RoundMoney(read.to), RoundMoney(read.fixedTax),
                        RoundMoney(read.percent)});
      }
      ++n;
    }
  }
  // A table that needed no normalising skips the write, and rounding alone does not cause one,
  // since the rows are compared after rounding. False can also mean a failed write; the rows hold
  // the repaired brackets then too.
  return NormaliseTaxTable(rows) && WriteTaxTableById(tableId, rows);
}

// Walks from the front, so each lower bound is set from a row already mended. An erase shifts the
// later rows and the walk starts over; it ends because each restart has one row fewer. For 0-500,
// 700-700, 500.01-open the first pass drops the middle row and the second finds nothing to mend.
bool NormaliseTaxTable(std::vector<TaxBracket>& rows) {
  bool changed = false;
  bool again = true;
  while (again) {
    again = false;
    const std::size_t count = rows.size();
    for (std::size_t i = 0; i < count; ++i) {
      TaxBracket& row = rows[i];
      if (i == 0 && row.from != 0) {
        row.from = 0;
        changed = true;
      }
      if (i + 1 == count && row.to != 0) {
        row.to = 0;
        changed = true;
      }
      // A single row now has both bounds 0 and would count as equal below; leaving here keeps it.
      if (count == 1) break;
      // Tested before the gap check, which would turn 700-700 after 500 into 500.01-700 and so
      // keep the row.
      if (row.from == row.to) {
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
        changed = again = true;
        break;
      }
      // Both sides are rounded because a binary sum such as 500 + 0.01 need not equal the parsed
      // 500.01 exactly.
      if (i > 0 && RoundMoney(rows[i - 1].to + 0.01) != RoundMoney(row.from)) {
        row.from = RoundMoney(rows[i - 1].to + 0.01);
        changed = true;
      }
    }
  }
  return changed;
}

std::size_t TaxRowToRecord(const TaxBracket& row, RecordSpan record) {
  if (record.size() <= kRecordHeaderSize) return 0;
  const std::size_t limit = record.size();
  SetFieldText(record, kTaxFieldFrom, FormatNumberByType(ValueType::CURRENCY, row.from), limit);
  if (row.to > 0) {
    SetFieldText(record, kTaxFieldTo, FormatNumberByType(ValueType::CURRENCY, row.to), limit);
  } else {
    // Takes out a bound that an earlier use of the same buffer may have left.
    SetField(record, kTaxFieldTo, nullptr, 0, limit);
  }
  SetFieldText(record, kTaxFieldFixedTax, FormatNumberByType(ValueType::CURRENCY, row.fixedTax),
               limit);
  SetFieldText(record, kTaxFieldPercent, FormatNumberByType(ValueType::CURRENCY, row.percent),
               limit);
  return MeasureRecord(record);
}

bool WriteTaxTable(TableDataContainer& table, const std::vector<TaxBracket>& rows) {
  if (rows.empty()) return false;
  std::lock_guard lock(table.Mutex());
  // Checked before Clear, so a refusal leaves the records in memory as they were.
  if (table.IsWriteProtected() || table.Path().empty()) return false;
  table.Clear();
  bool built = true;
  for (const TaxBracket& row : rows) {
    RecordBuffer record{};
    table.NewRecordHeader(record);
    const std::size_t length = TaxRowToRecord(row, record);
    if (!table.AppendRecord(record, length, false)) {
      built = false;
      break;
    }
  }
  // A partly built table is not saved; the file is written once, with the full set.
  if (built && table.Save()) return true;
  // The file still holds the old table: memory takes it back (a file that
  // can no longer be read is logged and protected by Open).
  (void)table.Open(table.Path());
  return false;
}

bool WriteTaxTableById(TableId tableId, const std::vector<TaxBracket>& rows) {
  TableDataContainer* table = FindTable(tableId);
  if (!table || rows.empty()) return false;
  // Held through the loop below, so the ids announced are those just written. WriteTaxTable locks
  // the same mutex again, which relies on it being recursive.
  std::lock_guard lock(table->Mutex());
  if (!WriteTaxTable(*table, rows)) {
    (void)PostTableError(tableId, 0, kFailedStore);
    return false;
  }
  for (int n = 0; n < table->GetRecordCount(); ++n) {
    (void)PostTableEvent(kEventRecordAdded, tableId,
                         static_cast<std::int32_t>(table->GetRecordIdAt(n)));
  }
  return true;
}

void LoadCurrentTaxTable() {
  (void)ReloadCurrentTaxTable();
}

void FreeCurrentTaxTable() {
  g_tables.Forget();
  std::lock_guard lock(g_tables.Piece().mutex);
  g_tables.Piece().current.reset();
  g_tables.Piece().saved.reset();
}

bool HasCurrentTaxTable() {
  return CurrentRows() != nullptr;
}

std::vector<TaxBracket> GetCurrentTaxRows() {
  const SharedRows rows = CurrentRows();
  return rows ? *rows : Rows{};
}

void UsePreviousYearTaxTable() {
  EngineLock engineLock;
  if (!HasCurrentTaxTable()) return;
  TableDataContainer table;
  if (!OpenTaxFile(table, "TaxTbl3.dat")) return;
  auto rows = std::make_shared<Rows>();
  // Last year's rows are used as they stand, neither rounded nor normalised.
  ReadTaxTableRows(*rows, table);
  std::lock_guard lock(g_tables.Piece().mutex);
  // Asked again under the mutex: FreeCurrentTaxTable takes no engine lock and may have emptied the
  // table during the file read.
  if (!g_tables.Piece().current) return;
  // On a second swap current already holds last year's rows; storing them here would lose the real
  // table.
  if (!g_tables.Piece().saved) g_tables.Piece().saved = g_tables.Piece().current;
  g_tables.Piece().current = std::move(rows);
}

void RestoreCurrentTaxTable() {
  EngineLock engineLock;
  std::lock_guard lock(g_tables.Piece().mutex);
  if (!g_tables.Piece().saved) return;
  g_tables.Piece().current = std::move(g_tables.Piece().saved);
  g_tables.Piece().saved.reset();
}

bool LoadAnnualTaxTable(std::vector<TaxBracket>& rows, bool previousYear) {
  TableDataContainer table;
  const bool opened =
      (previousYear && OpenTaxFile(table, "TaxTbl4.dat")) || OpenTaxFile(table, "TaxTbl2.dat");
  // The rows are left untouched when no file opens.
  if (!opened) return false;
  ReadTaxTableRows(rows, table);
  return true;
}

// ---- tax and reliefs -------------------------------------------------------------

double ProgressiveTax(double amount, std::span<const TaxBracket> rows) {
  // The negated comparison also sends NaN to 0.
  if (!(amount > 0) || rows.empty()) return 0.0;
  if (rows.size() == 1) return amount * rows[0].percent / 100 + rows[0].fixedTax;
  // Upper bounds in whole stotinki: an amount between two printed bounds
  // (500.005 after 500.00) belongs to the lower bracket, not to the top one.
  const std::int32_t cents = MoneyToCents(amount);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // An open row has bound 0 and is passed over, so an amount above the closed bounds leaves the
    // loop for the last row. With 0-500, 500.01-1000 at 10 % and an open row at 20 % plus 50, 800
    // gives 300 * 10 % = 30 and 1500 gives 500 * 20 % + 50 = 150.
    if (!(rows[i].to > 0) || cents > MoneyToCents(rows[i].to)) continue;
    if (i == 0) return 0.0;
    return (amount - rows[i - 1].to) * rows[i].percent / 100 + rows[i].fixedTax;
  }
  const TaxBracket& last = rows.back();
  // Tables of no row or one row returned above, so size - 2 is a valid index.
  return (amount - rows[rows.size() - 2].to) * last.percent / 100 + last.fixedTax;
}

double CalcMonthlyTax(double taxBase, bool reduced, int month, int year) {
  const SharedRows rows = CurrentRows();
  if (!rows) return 0.0;
  double x = taxBase;
  if (reduced && !rows->empty()) {
    // At a flat 10 %, 1000 in March 2026 leaves 1000 - 337.45 = 662.55 and a tax of 66.255,
    // rounded to 66.26.
    x = year >= 2008 ? RoundMoney(x - GetReducedCapacityRelief(month, year))
                     : RoundMoney(x - 2 * rows->front().to);
    if (x < kMinMoney) return 0.0;
  }
  return RoundMoney(ProgressiveTax(x, *rows));
}

double CalcAnnualTax(double annualIncome, bool reduced, std::span<const TaxBracket> rows,
                     int year) {
  if (rows.empty()) return 0.0;
  double x = annualIncome;
  if (reduced) {
    x = year >= 2008 ? RoundMoney(x - GetAnnualReducedCapacityRelief(year))
                     : RoundMoney(x - 2 * rows.front().to);
  }
  if (x < kMinMoney) return 0.0;
  return RoundMoney(ProgressiveTax(x, rows));
}

double GetReducedCapacityRelief(int month, int year) {
  return IsEuroPeriod(month, year) ? 337.45 : 660.00;
}

double GetAnnualReducedCapacityRelief(int year) {
  // January decides the currency for the whole year.
  return RoundMoney(12 * GetReducedCapacityRelief(1, year));
}

bool HasReducedWorkingCapacity(ConstRecordSpan staffRecord) {
  if (staffRecord.size() <= kRecordHeaderSize) return false;
  return GetFieldYes(staffRecord, kStaffFieldReducedCapacity);
}

double ChildReliefAmount(int count, bool disabledChildren, bool euro) {
  if (count <= 0) return 0.0;
  // Grows with each child, whereas the amounts below are totals that stop growing at three.
  if (disabledChildren) return (euro ? 511.29 : 1000.0) * count;
  if (count == 1) return euro ? 255.65 : 500.0;
  if (count == 2) return euro ? 511.29 : 1000.0;
  return euro ? 766.94 : 1500.0;
}

double GetChildReliefForMonth(int count, bool disabledChildren, int month, int year) {
  // A count above the limit gives nothing rather than the top amount: 25 children yield 0, not
  // 1500.
  if (count < 1 || count > kMaxChildren) return 0.0;
  const bool euro = IsValidDate(1, month, year) ? IsEuroPeriod(month, year)
                                                : IsEuroPeriod(GetEngineMonth(), GetEngineYear());
  return ChildReliefAmount(count, disabledChildren, euro);
}

double CalcChildTaxRelief(ConstRecordSpan salDataRecord, int month, int year) {
  if (salDataRecord.size() <= kRecordHeaderSize) return 0.0;
  const int children = GetFieldNumber(salDataRecord, kSalDataFieldChildren);
  const int disabled = GetFieldNumber(salDataRecord, kSalDataFieldDisabledChildren);
  // The two counts are judged separately: 2 and 1 in May 2025 give 1000 + 1000 = 2000, while 25
  // and 1 still give 1000 for the second.
  return GetChildReliefForMonth(children, false, month, year) +
         GetChildReliefForMonth(disabled, true, month, year);
}

double GetFlatTaxOnExcess(double a, double b) {
  const double excess = a - b;
  // An excess of 0.05 gives 0.005, rounded to 0.01; a negative excess gives 0.
  return excess >= kMinMoney ? RoundMoney(excess * 10 / 100) : 0.0;
}
