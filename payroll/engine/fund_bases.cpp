#include "payroll/engine/fund_bases.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/codepage.h"
#include "shared/records/table_registry.h"

namespace {

constexpr std::array<FundTableRow, kFundCount> kFundTable = {{
    {1, "-", 0, 0, 0, {}},
    {2, "ФП"_cp, 0, 14507, 0, "Фонд Пенсии"_cp},
    {4, "ФОЗМ"_cp, 0, 14508, 0, "Фонд Общо заболяване и майчинство"_cp},
    {5, "ФТЗПБ"_cp, 0, 14601, 0, "Фонд Трудова злополука и професионална болест"_cp},
    {15, "ФГВРС"_cp, 0, 14607, 0, "Фонд Гарантирани вземания на работниците и служителите"_cp},
    {6, "ДЗПО"_cp, 0, 14511, 0, "Допълнително задължително пенсионно осигуряване"_cp},
    {7, "ДОО СР"_cp, 0, 14512, 0, "ДОО (социални разходи)"_cp},
    {8, "ЗО СР"_cp, 0, 14513, 0, "ЗО (социални разходи)"_cp},
    {9, "ДЗПО СР"_cp, 0, 14514, 0, "ДЗПО (социални разходи)"_cp},
    {10, "ФБ"_cp, 0, 14509, 0, "Фонд Безработица"_cp},
    {11, "УПФ"_cp, 0, 14606, 0, "Учителски пенсионен фонд"_cp},
    {12, "ЗО"_cp, 0, 14510, 0, "Здравно осигуряване"_cp},
    {13, "ЗО"_cp, 0, 14603, 0, "Здравно осигуряване (обезщетения)"_cp},
    {14, "ЗО"_cp, 0, 14604, 0, "Здравно осигуряване (неплатен отпуск)"_cp},
}};

bool OfMonth(const FundBaseItem& item, int month, int year) {
  return item.month == month && item.year + 2000 == year;
}

// The employee's BCorrs.dat record and its items; a fresh record of the id
// when there is none and fresh is set.
struct CorrectionRecord {
  RecordBuffer record{};
  std::vector<FundBaseItem> items;

  bool Load(std::uint32_t employeeId, bool fresh) {
    if (!TableReadRecord(kTableRecapCorrections, employeeId, record)) {
      if (!fresh) return false;
      record.fill(0);
      record[1] = MakeRecordKey();
      TableNewRecordHeader(kTableRecapCorrections, record);
      SetRecordId(employeeId, record);
    }
    items.resize(kMaxCorrectionItems);
    items.resize(std::size_t(ReadCorrectionItems(items, record)));
    return true;
  }
  bool Store() {
    WriteCorrectionItems(items, record);
    return TableWriteRecord(kTableRecapCorrections, record);
  }
};

}  // namespace

void StoreFundBaseItem(const FundBaseItem& item, std::uint8_t* b) {
  b[0] = item.fund;
  b[1] = item.month;
  b[2] = item.year;
  WriteU16(b + 3, item.rate);
  WriteU32(b + 5, static_cast<std::uint32_t>(item.base));
}

FundBaseItem ParseFundBaseItem(const std::uint8_t* b) { return {b[0], b[1], b[2], ReadU16(b + 3), ReadI32(b + 5)}; }

int CompareFundBaseItems(const FundBaseItem& a, const FundBaseItem& b) {
  const auto key = [](const FundBaseItem& i) { return std::array<int, 3>{i.year, i.month, i.fund}; };
  return key(a) < key(b) ? -1 : key(b) < key(a) ? 1 : 0;
}

std::span<const FundTableRow> GetFundTable() { return kFundTable; }

// ---- stored corrections --------------------------------------------------------------

int ReadCorrectionItems(std::span<FundBaseItem> out, ConstRecordSpan record) {
  int count = 0;
  for (; count < int(out.size()) && count < kMaxCorrectionItems; ++count) {
    std::array<std::uint8_t, kFundBaseItemSize> bytes{};
    if (GetField(record, std::int16_t(kFirstCorrectionItemTag + count), bytes) == 0) break;
    out[std::size_t(count)] = ParseFundBaseItem(bytes.data());
  }
  return count;
}

std::size_t WriteCorrectionItems(std::span<FundBaseItem> items, RecordSpan record) {
  std::stable_sort(items.begin(), items.end(),
                   [](const FundBaseItem& a, const FundBaseItem& b) { return CompareFundBaseItems(a, b) < 0; });
  int n = 0;
  for (; n < int(items.size()) && n < kMaxCorrectionItems && items[std::size_t(n)].fund != 0; ++n) {
    std::array<std::uint8_t, kFundBaseItemSize> bytes{};
    StoreFundBaseItem(items[std::size_t(n)], bytes.data());
    SetField(record, std::int16_t(kFirstCorrectionItemTag + n), bytes.data(), bytes.size(), record.size());
  }
  for (; n < kMaxCorrectionItems; ++n) SetField(record, std::int16_t(kFirstCorrectionItemTag + n), nullptr, 0, 0);
  return MeasureRecord(record);
}

int CollectCorrectionItems(std::span<FundBaseItem> out, int month, int year, ConstRecordSpan record) {
  if (month == 0 || year == 0 || record.empty() || out.empty()) return 0;
  std::vector<FundBaseItem> items(kMaxCorrectionItems);
  items.resize(std::size_t(ReadCorrectionItems(items, record)));
  int count = 0;
  for (const FundBaseItem& item : items)
    if (OfMonth(item, month, year) && count < int(out.size())) out[std::size_t(count++)] = item;
  return count;
}

bool DeleteRecapCorrections(std::uint32_t employeeId, int month, int year) {
  CorrectionRecord bcorrs;
  if (employeeId == 0 || !bcorrs.Load(employeeId, false)) return false;
  const auto removed = std::erase_if(bcorrs.items, [&](const FundBaseItem& i) { return OfMonth(i, month, year); });
  return removed > 0 && bcorrs.Store();
}

bool StoreRecapCorrections(std::uint32_t employeeId, int month, int year, std::span<const FundBaseItem> items) {
  if (employeeId == 0 || items.empty()) return false;
  CorrectionRecord bcorrs;
  bcorrs.Load(employeeId, true);
  auto& stored = bcorrs.items;
  const auto sameFundAndRate = [](const FundBaseItem& a, const FundBaseItem& b) {
    return a.fund == b.fund && a.rate == b.rate;
  };

  bool changed = std::erase_if(stored, [&](const FundBaseItem& s) {
                   return OfMonth(s, month, year) && std::none_of(items.begin(), items.end(), [&](const FundBaseItem& n) {
                            return sameFundAndRate(s, n);
                          });
                 }) > 0;
  for (const FundBaseItem& item : items) {
    const auto match = std::find_if(stored.begin(), stored.end(), [&](const FundBaseItem& s) {
      return sameFundAndRate(s, item) && s.month == item.month && s.year == item.year;
    });
    if (match != stored.end()) {
      if (item.base == 0) {
        stored.erase(match);
        changed = true;
      } else if (match->base != item.base) {
        match->base = item.base;
        changed = true;
      }
    } else if (item.base != 0) {
      while (stored.size() > kMaxCorrectionItems - 1) stored.erase(stored.begin());
      stored.push_back(item);
      changed = true;
    }
  }
  return changed && bcorrs.Store();
}
