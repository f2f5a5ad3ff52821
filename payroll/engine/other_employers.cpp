#include "payroll/engine/other_employers.h"

#include <memory>
#include <mutex>
#include <optional>

#include "payroll/engine/money.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"
#include "shared/text/line_text.h"
#include "shared/text/text_lines.h"
#include "shared/text/text_table.h"

namespace {

constexpr std::size_t kFirstAmountField = 4;
constexpr std::size_t kFirstPairField = 10;
constexpr std::size_t kMaxNumberText = 31;
constexpr std::uint16_t kFirstNonTaxableCode = 101;
constexpr std::uint16_t kLastNonTaxableCode = 199;

std::mutex g_mutex;
std::shared_ptr<TextDataTable> g_table;

// The table object, opened on first use.
std::shared_ptr<TextDataTable> Table() {
  std::lock_guard lock(g_mutex);
  if (!g_table) {
    g_table = std::make_shared<TextDataTable>();
    g_table->Scan(GetOtherEmployersPath());
  }
  return g_table;
}

double NumberField(std::string_view line, std::size_t n) {
  return TextToNumber(GetLineField(line, n, kMaxNumberText));
}

// The six amounts in their line order.
template <class Entry>
auto Amounts(Entry& e) {
  return std::array{&e.taxableIncome,         &e.advanceTax,         &e.contributions,
                    &e.reducedCapacityRelief, &e.voluntaryInsurance, &e.healthLifeInsurance};
}

// A text field cut to its width, with nothing in it that would end a field
// or the line.
std::string TextField(std::string_view text, std::size_t width) {
  return LineFieldText(text.substr(0, width));
}

// Every entry of the lines that parses, in their order.
std::vector<OtherEmployerIncome> ParseEntries(std::string_view text) {
  std::vector<OtherEmployerIncome> entries;
  for (std::size_t position = 0; position < text.size();) {
    const std::size_t end = FindLineEnd(text, position);
    OtherEmployerIncome entry;
    if (ParseOtherEmployerLine(text.substr(position, end - position), entry))
      entries.push_back(std::move(entry));
    position = SkipLineBreak(text, end);
  }
  return entries;
}

std::string FormatEntries(std::uint32_t recordId, std::span<const OtherEmployerIncome> entries) {
  std::string text;
  for (const OtherEmployerIncome& entry : entries) text += FormatOtherEmployerLine(recordId, entry);
  return text;
}

// The same employer's entry of the same year, or the same year's correction.
bool SameEntry(const OtherEmployerIncome& a, const OtherEmployerIncome& b) {
  return a.year == b.year && a.code == b.code;
}

// What the form's user changed of the entry from `shown` (none: a new
// entry) to `now`, over the entry as stored.
OtherEmployerIncome MergeEntry(const OtherEmployerIncome* shown, const OtherEmployerIncome& now,
                               OtherEmployerIncome stored) {
  if (!shown) return now;
  TakeChanged(stored.year, shown->year, now.year);
  TakeChanged(stored.code, shown->code, now.code);
  TakeChanged(stored.name, shown->name, now.name);
  const auto was = Amounts(*shown);
  const auto is = Amounts(now);
  const auto into = Amounts(stored);
  for (std::size_t k = 0; k < into.size(); ++k) TakeChanged(*into[k], *was[k], *is[k]);
  if (now.nonTaxableCodes != shown->nonTaxableCodes ||
      now.nonTaxableAmounts != shown->nonTaxableAmounts) {
    stored.nonTaxableCodes = now.nonTaxableCodes;
    stored.nonTaxableAmounts = now.nonTaxableAmounts;
  }
  return stored;
}

}  // namespace

std::filesystem::path GetOtherEmployersPath() {
  return FindDataFile(GetProgramFolder(), "OtherEmployers.stdf");
}

void FreeOtherEmployersTable() {
  std::lock_guard lock(g_mutex);
  g_table.reset();
}

bool ParseOtherEmployerLine(std::string_view line, OtherEmployerIncome& out) {
  out = OtherEmployerIncome{};
  out.employeeId = GetLineFieldInt(line, 0);
  const std::uint32_t year = GetLineFieldInt(line, 1);
  if (out.employeeId == 0 || year == 0 || year > 0xFFFF) return false;
  out.year = static_cast<std::uint16_t>(year);
  out.code = GetLineField(line, 2, OtherEmployerIncome::kMaxCodeLength);
  out.name = GetLineField(line, 3, OtherEmployerIncome::kMaxNameLength);
  std::size_t field = kFirstAmountField;
  for (double* amount : Amounts(out)) *amount = NumberField(line, field++);
  for (std::size_t i = 0; i < out.nonTaxableCodes.size(); ++i) {
    const std::uint32_t code = GetLineFieldInt(line, kFirstPairField + 2 * i);
    if (code == 0 || code > 0xFFFF) break;
    const double amount = NumberField(line, kFirstPairField + 2 * i + 1);
    if (amount < kMinMoney) break;
    out.nonTaxableCodes[i] = static_cast<std::uint16_t>(code);
    out.nonTaxableAmounts[i] = amount;
  }
  return true;
}

std::string FormatOtherEmployerLine(std::uint32_t key, const OtherEmployerIncome& entry) {
  // The key first, as a number: the correction entries of the statements
  // carry no employee of their own, and an empty first field would move the
  // year into the key's place.
  std::string line = StrPrintf("%u", key);
  AppendUIntField(line, entry.year);
  AppendTextField(line, TextField(entry.code, OtherEmployerIncome::kMaxCodeLength));
  AppendTextField(line, TextField(entry.name, OtherEmployerIncome::kMaxNameLength));
  for (const double* amount : Amounts(entry)) AppendNumberField(line, *amount);
  for (std::size_t i = 0; i < entry.nonTaxableCodes.size(); ++i) {
    const std::uint16_t code = entry.nonTaxableCodes[i];
    const double amount = entry.nonTaxableAmounts[i];
    if (code < kFirstNonTaxableCode || code > kLastNonTaxableCode || amount < kMinMoney) continue;
    AppendUIntField(line, code);
    AppendNumberField(line, amount);
  }
  TerminateLine(line);
  return line;
}

std::vector<OtherEmployerIncome> LoadOtherEmployers(std::uint32_t recordId) {
  std::vector<OtherEmployerIncome> entries;
  if (recordId == 0) return entries;
  MemoryBlock block;
  if (Table()->ReadKey(recordId, block) <= 0) return entries;
  return ParseEntries(
      std::string_view(reinterpret_cast<const char*>(block.Data()), std::size_t(block.Size())));
}

std::vector<ShownOtherEmployers::Change> OtherEmployerChanges(
    std::uint32_t recordId, std::span<const OtherEmployerIncome> shown,
    std::span<const OtherEmployerIncome> now) {
  std::vector<OtherEmployerIncome> was(shown.begin(), shown.end());
  std::vector<OtherEmployerIncome> is(now.begin(), now.end());
  for (auto* list : {&was, &is})
    for (OtherEmployerIncome& entry : *list) entry.employeeId = recordId;
  return ShownListChanges(std::span<const OtherEmployerIncome>(was),
                          std::span<const OtherEmployerIncome>(is), SameEntry);
}

OtherEmployersStore StoreOtherEmployerChanges(
    std::uint32_t recordId, std::span<const ShownOtherEmployers::Change> changes) {
  OtherEmployersStore store;
  if (recordId == 0) return store;
  if (changes.empty()) {
    store.written = true;
    return store;
  }
  store.written = Table()->UpdateKey(recordId, [&](std::string_view lines) {
    const std::vector<OtherEmployerIncome> before = ParseEntries(lines);
    std::vector<OtherEmployerIncome> entries = before;
    store.refused = ApplyShownChanges(entries, changes, SameEntry, MergeEntry,
                                      NewShownItem::kOverSame)
                        .places;
    std::optional<std::string> text;
    if (entries != before) text = FormatEntries(recordId, entries);
    return text;
  });
  if (!store.written) store.refused.clear();
  return store;
}

void SumOtherEmployersForYear(std::uint32_t recordId, int year, TaxReliefs& reliefs) {
  reliefs.otherTaxableIncome = 0;
  reliefs.otherAdvanceTax = 0;
  reliefs.otherContributions = 0;
  reliefs.otherVoluntaryInsurance = 0;
  reliefs.otherHealthLifeInsurance = 0;
  for (const OtherEmployerIncome& e : LoadOtherEmployers(recordId)) {
    if (e.year != year) continue;
    reliefs.otherTaxableIncome += e.taxableIncome;
    reliefs.otherAdvanceTax += e.advanceTax;
    reliefs.otherContributions += e.contributions;
    reliefs.otherVoluntaryInsurance += e.voluntaryInsurance;
    reliefs.otherHealthLifeInsurance += e.healthLifeInsurance;
  }
}
