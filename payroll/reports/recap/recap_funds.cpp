// The fund tables of the recapitulation.
#include <algorithm>
#include <array>
#include <cstring>

#include "payroll/engine/engine_state.h"
#include "payroll/engine/master_corrections.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/statutory.h"
#include "payroll/reports/recap/contribution_rows.h"
#include "payroll/reports/recap/recap_rows.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/table_registry.h"

namespace {

// " %d" of whole percents, else up to three decimals, after a blank; then " %".
std::string RateText(std::int32_t rate) {
  // Rates are held in thousandths of a percent: 8000 gives " 8 %", while 14800 prints as "14.800",
  // loses two zeros and gives " 14.8 %".
  std::string text = " ";
  if (rate % 1000 == 0) {
    text += StrPrintf(" %d", rate / 1000);
  } else {
    std::string number = StrPrintf("%.3f", rate / 1000.0);
    // Two passes are enough: the rate is no multiple of 1000 here, so at least one decimal is not
    // zero and the point cannot end up last.
    for (int i = 0; i < 2 && number.back() == '0'; ++i) number.pop_back();
    text += number;
  }
  return text + " %";
}

// withName must be a printf format with exactly one %s, which takes the fund's short name; a fund
// without one gets the other text unchanged.
std::string NamedLabel(const char* withName, std::string_view without, int fund) {
  const std::string_view name = FundShortName(fund);
  return name.empty() ? std::string(without) : StrPrintf(withName, std::string(name).c_str());
}

std::string TotalLabel(std::string_view text, int fund) {
  const std::string_view name = FundShortName(fund);
  std::string label(text);
  if (!name.empty()) label += StrPrintf(" за %s"_cp.c_str(), std::string(name).c_str());
  return label;
}

// A rate of a fund base that makes a rate block: above 0, below 100 %.
bool RateInRange(std::int32_t rate) {
  return rate > 0 && rate < 100000;
}

bool IsFlagged(std::span<const std::uint8_t> record) {
  return !record.empty() && (record[0] & kRecordDeleted) != 0;
}

}  // namespace

// The order of the fund table becomes the order of the sections, so the list has to be filled
// before AddFundSections runs.
void RecapTable::BuildFundSectionList() {
  funds_.clear();
  for (const FundTableRow& row : GetFundTable()) funds_.push_back(row.code);
}

// Lays down an empty frame for each listed fund but 1. The rate blocks come later, when
// AddFundBase inserts them above the bases total, so that row must exist before the first employee
// is added.
void RecapTable::AddFundSections() {
  for (const std::int16_t fund : funds_) {
    if (fund == 1) continue;
    if (const std::string_view name = FundLongName(fund); !name.empty())
      AppendRecapRow(kRecapTitle, fund, 0, 0, name);
    AppendRecapRow(kRecapTableStart, fund, 0, 0);
    AppendRecapRow(kRecapAmounts, fund, kRecapFundBasesTotal, 0,
                   TotalLabel("Всичко облагаеми"_cp, fund));
    AppendRecapRow(kRecapAmounts, fund, kRecapFundTotal, 0, TotalLabel("Вноска"_cp, fund));
    AppendRecapRow(kRecapTableEnd, fund, 0, 0);
  }
}

// Adds a base to the block of its rate, opening the block on first use. Blocks stay in rising
// order of rate above the bases total: with 4800 and 14800 present, a new 8000 goes in at the base
// row of 14800.
bool RecapTable::AddFundBase(int fund, std::int32_t rate, double amount, int slot) {
  int insertAt = -1;
  for (int i = 0; i < RowCount(); ++i) {
    if (RowSection(i) != fund || RowKind(i) != kRecapAmounts) continue;
    if (RowSubKind(i) == kRecapFundBase && RowKey(i) == rate) {
      AddToRecapRow(i, amount, slot);
      return true;
    }
    if (insertAt < 0 && ((RowSubKind(i) == kRecapFundBase && RowKey(i) > rate) ||
                         RowSubKind(i) == kRecapFundBasesTotal))
      insertAt = i;
  }
  // Without a bases total in the section there is no place to insert, so the amount is not added
  // and the caller learns it from the result.
  if (insertAt < 0) return false;
  const std::string rateText = RateText(rate);
  InsertRecapRow(insertAt, kRecapAmounts, fund, kRecapFundBase, rate,
                 NamedLabel("Обл. за %s с"_cp.c_str(), "Обл. с"_cp, fund) + rateText);
  InsertRecapRow(insertAt + 1, kRecapAmounts, fund, kRecapFundCorrection, rate, "Корекции"_cp);
  InsertRecapRow(insertAt + 2, kRecapAmounts, fund, kRecapFundTotalBase, rate,
                 NamedLabel("Общо обл. за %s с"_cp.c_str(), "Общо обл. с"_cp, fund) + rateText);
  InsertRecapRow(insertAt + 3, kRecapAmounts, fund, kRecapFundContribution, rate,
                 NamedLabel("Вноска за %s"_cp.c_str(), "Вноска"_cp, fund) + rateText);
  // The base row has to lead its block, because ComputeFundSectionTotals searches for the other
  // rows of the rate from the base row onward.
  InsertRecapRow(insertAt + 4, kRecapRule, fund, 0, 0);
  // The other four rows went in below the base row, so insertAt still points at it.
  AddToRecapRow(insertAt, amount, slot);
  return true;
}

void RecapTable::AddFundCorrection(int fund, std::int32_t rate, double amount, int slot) {
  int row = FindRow(fund, kRecapFundCorrection, rate);
  if (row < 0) {
    // A correction may come with a rate that no base has used. The block is then opened with a
    // base of 0, and the row is looked up again because the insertion created it. Rate 0 opens no
    // block.
    if (rate == 0 || !AddFundBase(fund, rate, 0, slot)) return;
    row = FindRow(fund, kRecapFundCorrection, rate);
  }
  AddToRecapRow(row, amount, slot);
}

// Adds one employee's bases and corrections to the fund sections. Of the items only the first one
// of each fund is used, and masterEntries must hold masterCount packed entries of
// kBalanceMasterCorrectionSize bytes.
void RecapTable::AddEmployeeFundRows(std::span<const FundBaseItem> items,
                                     std::span<const FundBaseItem> corrections,
                                     std::span<const std::uint8_t> masterEntries, int masterCount,
                                     int month, int year, int slot) {
  for (const std::int16_t fund : funds_) {
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&](const FundBaseItem& i) { return i.fund == fund; });
    const bool rated = item != items.end() && RateInRange(item->rate);
    if (rated) AddFundBase(fund, item->rate, CentsToMoney(item->base), slot);
    // A correction goes to the block of its own rate, which may differ from the rate of the
    // employee's base.
    for (const FundBaseItem& c : corrections)
      if (c.fund == fund && c.base != 0 && (rated || c.rate != 0))
        AddFundCorrection(fund, c.rate, CentsToMoney(c.base), slot);
  }
  // Of the balance master corrections only the first entry of the month
  // counts, and in it only the first position of each fund.
  const BalanceMasterCorrection* first = nullptr;
  // Declared outside the loop because first points at it after the loop has ended.
  BalanceMasterCorrection entry;
  for (int n = 0; n < masterCount; ++n) {
    entry = ParseBalanceMasterCorrection(masterEntries.data() +
                                         std::size_t(n) * kBalanceMasterCorrectionSize);
    if (entry.month == month && entry.year == year) {
      first = &entry;
      break;
    }
  }
  if (!first) return;
  for (const std::int16_t fund : funds_)
    for (int j = 0; j < kBalanceMasterFunds; ++j) {
      const std::size_t k = std::size_t(j);
      if (first->funds[k] != fund) continue;
      if (first->rates[k] != 0 && first->bases[k] != 0)
        AddFundCorrection(fund, first->rates[k], CentsToMoney(first->bases[k]), slot);
      // Stops at the first position of the fund even if its rate or base is 0, so a later position
      // of the same fund is not used instead.
      break;
    }
}

// Gives the number of bases written to items, or 0 if the linked records can't be loaded or the
// staff record is flagged deleted. It reads kinds_, which must already hold the kinds of the
// month.
int RecapTable::ComputeLinkedFundBases(std::uint32_t id, int month, int year, bool archived,
                                       bool corrected, std::span<FundBaseItem> items) const {
  RecordBuffer staff{}, salData{};
  PayrollRecord payslip;
  if (!LoadLinkedContractRecords(id, month, year, archived, payslip, staff, salData, corrected) ||
      IsFlagged(staff))
    return 0;
  return ComputeFundBases(items, payslip, staff, salData, month, year, kinds_.kinds);
}

void CapJointFundBaseItems(std::span<FundBaseItem> first, std::span<FundBaseItem> second, int month,
                           int year) {
  CapJointFundBases(first, second, MoneyToCents(GetMaxInsurableIncome(month, year)));
}

// Lowers the bases of two linked contracts until funds 12, 13 and 14 together fit max, in cents.
// Which contract comes first matters, since the second gives way before it within each fund.
void CapJointFundBases(std::span<FundBaseItem> first, std::span<FundBaseItem> second,
                       std::int64_t max) {
  const auto find = [](std::span<FundBaseItem> items, int fund) -> FundBaseItem* {
    for (FundBaseItem& item : items)
      if (item.fund == fund) return &item;
    return nullptr;
  };
  // In the order they give way: second 14, first 14, second 13, first 13,
  // second 12, then first 12.
  std::array<FundBaseItem*, 6> bases = {find(second, 14), find(first, 14),  find(second, 13),
                                        find(first, 13),  find(second, 12), find(first, 12)};
  const auto total = [&] {
    std::int64_t sum = 0;
    for (const FundBaseItem* b : bases)
      if (b) sum += b->base;
    return sum;
  };
  if (total() <= max) return;
  for (std::size_t i = 0; i < 5; ++i) {
    if (!bases[i]) continue;
    const std::int64_t others = total() - bases[i]->base;
    // With a max of 2500 and second 14, first 14, second 13 and first 13 at 1000 each, second 14
    // drops to 0, then first 14 to 2500 - 2000 = 500, and the sum fits.
    bases[i]->base = std::int32_t(std::max<std::int64_t>(0, max - others));
    if (total() <= max) return;
  }
  // Reached only when the five others are absent or already 0, so first 12 alone is above the
  // limit.
  if (bases[5]) bases[5]->base = std::int32_t(max);
}

void RecapTable::RelabelStateInsurance() {
  int first = -1;
  for (int i = 0; i < RowCount(); ++i) {
    if (RowSection(i) != 2) continue;
    if (first < 0) {
      first = i;
      SetRowLabel(i, "Държавно обществено осигуряване"_cp);
      continue;
    }
    std::string label = RowLabel(i);
    // The codepage has one byte per letter, so positions and lengths here count letters. Only the
    // first Ф of a label is tried: "Вноска за ФП" becomes "Вноска за ДОО".
    const std::size_t f = label.find_first_of("Фф"_cp);
    if (f == std::string::npos || f + 1 >= label.size()) continue;
    const char next = label[f + 1];
    if (next != "П"_cp.view()[0] && next != "п"_cp.view()[0]) continue;
    label.replace(f, 2, "ДОО"_cp);
    // The replacement is one byte longer than what it replaces. Cutting to 64 here keeps 64 bytes,
    // whereas SetRowLabel shortens anything longer to 63.
    SetRowLabel(i, label.substr(0, 64));
  }
}

// Must run before ComputeFundSectionTotals: the contribution and total rows are still 0 then, so
// the collected bases and corrections decide whether a section stays.
void RecapTable::DropEmptyFundSections() {
  const auto present = [&](int fund) {
    for (int i = 0; i < RowCount(); ++i)
      if (RowSection(i) == fund) return true;
    return false;
  };
  for (const std::int16_t fund : funds_) {
    if (fund == 1 || !present(fund)) continue;
    bool empty = true;
    for (int i = 0; i < RowCount() && empty; ++i)
      if (RowSection(i) == fund && RowKind(i) == kRecapAmounts) empty = IsRecapRowZero(i);
    if (!empty) continue;
    // Goes from the bottom up, so a removal does not shift the rows still to be tested.
    for (int i = RowCount() - 1; i >= 0; --i)
      if (RowSection(i) == fund) RemoveRecapRow(i);
  }
  // Looked at after the removals, so sections 4 and 10 also count as absent when they were dropped
  // just above.
  if (!present(4) && !present(10) && present(2)) RelabelStateInsurance();
}

// Finishes each rate block of the fund and sums the blocks into the two closing rows. A dropped
// section has no matching rows, and nothing is written.
void RecapTable::ComputeFundSectionTotals(int fund) {
  std::vector<double> bases(std::size_t(SlotCount()), 0.0), sums(std::size_t(SlotCount()), 0.0);
  for (int i = 0; i < RowCount(); ++i) {
    if (RowSection(i) != fund || RowKind(i) != kRecapAmounts || RowSubKind(i) != kRecapFundBase)
      continue;
    const std::int32_t rate = RowKey(i);
    int baseRow = i;
    const int correction = FindRow(fund, kRecapFundCorrection, rate, i);
    const int totalBase = FindRow(fund, kRecapFundTotalBase, rate, i);
    if (correction >= 0 && IsRecapRowZero(correction)) {
      // The corrected base lies below the correction, so it is removed first and the index of the
      // correction stays right. Both lie below row i, which does not move.
      if (totalBase >= 0) RemoveRecapRow(totalBase);
      RemoveRecapRow(correction);
    } else if (correction >= 0 && totalBase >= 0) {
      for (int slot = 0; slot < SlotCount(); ++slot)
        SetAmount(totalBase, slot, Amount(i, slot) + Amount(correction, slot));
      baseRow = totalBase;
    }
    // Searched for only now, since the removals above may have shifted it.
    const int contribution = FindRow(fund, kRecapFundContribution, rate, i);
    for (int slot = 0; slot < SlotCount(); ++slot) {
      const double base = Amount(baseRow, slot);
      bases[std::size_t(slot)] += base;
      if (contribution >= 0) {
        // The factor turns thousandths of a percent into a fraction: rate 14800 on a base of 1000
        // gives 148. The value is not rounded here.
        const double value = rate * base * 0.00001;
        SetAmount(contribution, slot, value);
        sums[std::size_t(slot)] += value;
      }
    }
  }
  // The closing rows are looked up after the loop because removed rows move them up.
  const int basesRow = FindRow(fund, kRecapFundBasesTotal);
  const int totalRow = FindRow(fund, kRecapFundTotal);
  for (int slot = 0; slot < SlotCount(); ++slot) {
    if (basesRow >= 0) SetAmount(basesRow, slot, bases[std::size_t(slot)]);
    if (totalRow >= 0) SetAmount(totalRow, slot, sums[std::size_t(slot)]);
  }
}
