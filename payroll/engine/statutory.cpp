#include "payroll/engine/statutory.h"

#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro.h"
#include "payroll/engine/money.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/kept_data.h"
#include "shared/records/minsal_fields.h"
#include "shared/records/table_registry.h"

namespace {

// The published rows: replaced whole under the lock, read under it.
struct PublishedRows {
  std::mutex mutex;
  std::shared_ptr<const std::vector<StatutoryAmounts>> rows;
};

KeptRefresh ReloadMinSalTable();

// The register's "statutory amounts".
KeptPiece<PublishedRows> g_published("statutory amounts", ReloadMinSalTable);

std::shared_ptr<const std::vector<StatutoryAmounts>> Rows() {
  std::lock_guard lock(g_published.Piece().mutex);
  return g_published.Piece().rows;
}

long long DateKey(int day, int month, int year) {
  return (year * 1000LL + month) * 1000LL + day;
}

long long RowDateKey(const StatutoryAmounts& row) {
  return DateKey(row.day, row.month, row.year);
}

// Whether the user was told in this run of the engine that months in euro
// use amounts of a month in leva.
bool g_levaRowsTold = false;

// The amounts of a row with the captions of their columns.
struct StatutoryColumn {
  double StatutoryAmounts::*amount;
  std::string_view caption;
};
const std::array<StatutoryColumn, 5> kStatutoryColumns = {{
    {&StatutoryAmounts::minimumWage, "Мин. запл."_cp},
    {&StatutoryAmounts::minSelfInsuredIncome, "Мин. ОД"_cp},
    {&StatutoryAmounts::maxInsurableIncome, "Макс. ОД"_cp},
    {&StatutoryAmounts::childUnder2Amount, "За дете до 2 г."_cp},
    {&StatutoryAmounts::nightWorkRate, "Нощен труд"_cp},
}};

// The row valid for the month as it is stored, or none.
std::optional<StatutoryAmounts> StoredRowOfMonth(int month, int year) {
  const auto rows = Rows();
  if (!rows) return std::nullopt;
  const long long first = DateKey(1, month, year);
  for (auto it = rows->rbegin(); it != rows->rend(); ++it) {
    if (RowDateKey(*it) <= first) return *it;
  }
  return std::nullopt;
}

// Whether the row is of a month in leva.
bool IsLevaRow(const StatutoryAmounts& row) {
  return !IsEuroPeriod(row.month, row.year);
}

// The row valid for the month in the month's currency: a month in euro
// whose row is of a month in leva (the rows of the euro months are missing)
// gets its amounts converted at the changeover rate.
std::optional<StatutoryAmounts> RowOfMonth(int month, int year) {
  std::optional<StatutoryAmounts> row = StoredRowOfMonth(month, year);
  if (row && IsEuroPeriod(month, year) && IsLevaRow(*row))
    for (const StatutoryColumn& column : kStatutoryColumns)
      (*row).*column.amount = LevToEuro((*row).*column.amount);
  return row;
}

// One amount of the row valid for the month; 0 without a row.
double AmountOfMonth(int month, int year, double StatutoryAmounts::*amount) {
  const auto row = RowOfMonth(month, year);
  return row ? (*row).*amount : 0.0;
}

}  // namespace

void LoadMinSalTable() {
  (void)ReloadMinSalTable();
}

namespace {

// The rows read again from the table.
KeptRefresh ReloadMinSalTable() {
  g_published.Keep();
  EngineLock engineLock;
  auto rows = std::make_shared<std::vector<StatutoryAmounts>>();
  rows->reserve(4);
  if (TableDataContainer* table = FindTable(kTableMinSal)) {
    std::lock_guard lock(table->Mutex());
    RecordBuffer record{};
    for (int n = 0; n < table->GetRecordCount(); ++n) {
      if (table->HasFlagAt(n, kRecordDeleted) || !table->ReadRecordAt(n, record)) continue;
      const std::string date = GetFieldText(record, kMinSalFieldDate);
      if (date.size() != 10) continue;
      StatutoryAmounts row;
      row.day = static_cast<std::uint8_t>(TextToInt(date.substr(0, 2)));
      row.month = static_cast<std::uint8_t>(TextToInt(date.substr(3, 2)));
      row.year = static_cast<std::uint16_t>(TextToInt(date.substr(6, 4)));
      row.minimumWage = TextToNumber(GetFieldText(record, kMinSalFieldMinimumWage));
      if (!(row.minimumWage > 0)) continue;
      row.minSelfInsuredIncome = TextToNumber(GetFieldText(record, kMinSalFieldMinSelfInsured));
      row.maxInsurableIncome = TextToNumber(GetFieldText(record, kMinSalFieldMaxInsurable));
      row.childUnder2Amount = TextToNumber(GetFieldText(record, kMinSalFieldChildUnder2));
      row.nightWorkRate = TextToNumber(GetFieldText(record, kMinSalFieldNightWorkRate));
      // After the last row dated on or before it.
      auto at = rows->end();
      while (at != rows->begin() && RowDateKey(*(at - 1)) > RowDateKey(row)) --at;
      rows->insert(at, row);
    }
  }
  std::lock_guard lock(g_published.Piece().mutex);
  const bool changed = !g_published.Piece().rows || *g_published.Piece().rows != *rows;
  g_published.Piece().rows = std::move(rows);
  return changed ? KeptRefresh::Changed : KeptRefresh::Unchanged;
}

}  // namespace

void FreeMinSalTable() {
  g_published.Forget();
  std::lock_guard lock(g_published.Piece().mutex);
  g_published.Piece().rows.reset();
  g_levaRowsTold = false;
}

std::vector<StatutoryAmounts> GetStatutoryRows() {
  const auto rows = Rows();
  return rows ? *rows : std::vector<StatutoryAmounts>{};
}

double GetMinimumWage(int month, int year) {
  return AmountOfMonth(month, year, &StatutoryAmounts::minimumWage);
}

double GetMinSelfInsuredIncome(int month, int year) {
  return AmountOfMonth(month, year, &StatutoryAmounts::minSelfInsuredIncome);
}

double GetMaxInsurableIncome(int month, int year) {
  return AmountOfMonth(month, year, &StatutoryAmounts::maxInsurableIncome);
}

double GetChildUnder2Amount(int month, int year) {
  return AmountOfMonth(month, year, &StatutoryAmounts::childUnder2Amount);
}

double GetNightWorkRate(int month, int year) {
  const double rate = AmountOfMonth(month, year, &StatutoryAmounts::nightWorkRate);
  if (rate < kMinMoney) return RoundMoney(GetConfiguredNightWorkRate() * 0.01);
  return rate;
}

std::string TakeLevaStatutoryAmountsWarning(int month, int year) {
  if (!IsEuroPeriod(month, year)) return {};
  // The rows are in date order, so a month in euro up to this one takes a
  // row of a month in leva exactly when January 2026 does.
  const std::optional<StatutoryAmounts> row = StoredRowOfMonth(1, 2026);
  if (!row || !IsLevaRow(*row)) return {};
  {
    std::lock_guard lock(g_published.Piece().mutex);
    if (g_levaRowsTold) return {};
    g_levaRowsTold = true;
  }
  std::string text = "Липсват нормативно определените суми за месеците в евро от 2026 г."_cp;
  text += "\r\n";
  text += StrPrintf("%s %02d.%02d.%04d %s", std::string("Използват се сумите от"_cp).c_str(),
                    row->day, row->month, row->year,
                    std::string("г., превалутирани по курс 1.95583 лв. за 1 евро:"_cp).c_str());
  for (const StatutoryColumn& column : kStatutoryColumns) {
    const double leva = (*row).*column.amount;
    if (std::abs(leva) < kMinMoney) continue;
    text += "\r\n" + std::string(column.caption) + " " + FormatFixed(leva, 2) +
            std::string(" лв. = "_cp) + FormatFixed(LevToEuro(leva), 2) + std::string(" евро"_cp);
  }
  text += "\r\n";
  text += "Въведете сумите за 2026 г. в \"Нормативно определени суми\"."_cp;
  return text;
}
