#include "payroll/engine/statutory.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/money.h"
#include "shared/records/minsal_fields.h"
#include "shared/records/table_registry.h"

namespace {

// The published rows: replaced whole under the lock, read under it.
std::mutex g_mutex;
std::shared_ptr<const std::vector<StatutoryAmounts>> g_rows;

std::shared_ptr<const std::vector<StatutoryAmounts>> Rows() {
  std::lock_guard lock(g_mutex);
  return g_rows;
}

long long DateKey(int day, int month, int year) {
  return (year * 1000LL + month) * 1000LL + day;
}

long long RowDateKey(const StatutoryAmounts& row) {
  return DateKey(row.day, row.month, row.year);
}

// The row valid for the month, or none.
std::optional<StatutoryAmounts> RowOfMonth(int month, int year) {
  const auto rows = Rows();
  if (!rows) return std::nullopt;
  const long long first = DateKey(1, month, year);
  for (auto it = rows->rbegin(); it != rows->rend(); ++it) {
    if (RowDateKey(*it) <= first) return *it;
  }
  return std::nullopt;
}

// One amount of the row valid for the month; 0 without a row.
double AmountOfMonth(int month, int year, double StatutoryAmounts::*amount) {
  const auto row = RowOfMonth(month, year);
  return row ? (*row).*amount : 0.0;
}

}  // namespace

void LoadMinSalTable() {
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
  std::lock_guard lock(g_mutex);
  g_rows = std::move(rows);
}

void FreeMinSalTable() {
  std::lock_guard lock(g_mutex);
  g_rows.reset();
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
