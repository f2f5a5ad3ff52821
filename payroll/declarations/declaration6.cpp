/*
 * Computes the amounts of a payment column and writes the chosen rows as one comma-separated line
 * with the employer's details. ComputeDeclaration6Column picks between original, corrected and
 * difference figures, ComputeDecl6Amounts narrows the month totals to what the payment type
 * covers, and the currency conversion comes last. The engine's month and year decide whether a
 * month is calculated as the current one or by the per-month functions. The writer leaves amounts
 * below 0.01 empty, so FindNegativeDeclaration6Amounts scans the same rows for negatives that the
 * line does not show.
 */
#include "payroll/declarations/declaration6.h"

#include "payroll/engine/engine_state.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/employer_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace {

// The submitter id of the files sent by the employer himself.
constexpr std::string_view kSubmitterId = "518302749";
// Five leading fields (month, year, payment date, correction, type) and eight amounts, each closed
// by its own comma.
constexpr int kFieldsPerRow = 13;

bool IsCurrentMonth(int month, int year) {
  return month == GetEngineMonth() && year == GetEngineYear();
}

// The corrected flag counts for months other than the engine's; the current month has no such
// choice and ignores it.
void MonthTotals(InsuranceTotals& totals, std::uint32_t employer, int month, int year,
                 bool corrected) {
  totals.fill(0);
  if (IsCurrentMonth(month, year))
    ComputeMonthContributions(totals, employer, month, year, false);
  else
    ComputeContributionsForMonth(totals, employer, month, year, false, corrected);
}

void FlaggedTotals(InsuranceTotals& totals, std::uint32_t employer, int month, int year,
                   bool corrected) {
  totals.fill(0);
  if (IsCurrentMonth(month, year))
    ComputeFlaggedFundContributions(totals, employer);
  else
    ComputeFlaggedFundContributionsForMonth(totals, employer, month, year, corrected);
}

// Compares the first byte, which is a whole letter in Windows-1251, so "Да" and "да" both count;
// an empty field means no.
bool MemberOfInsuranceFund(std::uint32_t employer) {
  const std::string member =
      TableGetFieldText(kTableEmployers, employer, kEmployerFieldStateBudget);
  return !member.empty() && (member[0] == "Д"_cp.view()[0] || member[0] == "д"_cp.view()[0]);
}

}  // namespace

std::vector<Declaration6PaymentType> Declaration6PaymentTypes(int year) {
  if (year <= 2012)
    return {{"1. Аванс"_cp, 1},
            {"2. Нач. (неизпл.)"_cp, 2},
            {"3. Заплата"_cp, 3},
            {"4. По ГД"_cp, 4},
            {"9. Код 9"_cp, 9}};
  return {{"4. Код 4"_cp, 4},
          {"5. Код 5"_cp, 5},
          {"6. Код 6"_cp, 6},
          {"8. Код 8"_cp, 8},
          {"9. Код 9"_cp, 9}};
}

// An index into the list above, so the two must change together: 2 is type 3 up to 2012, 1 is type
// 5 afterwards.
int DefaultDeclaration6PaymentIndex(int year) {
  return year <= 2012 ? 2 : 1;
}

void ComputeDecl6Amounts(InsuranceTotals& totals, std::uint32_t employer, int month, int year,
                         bool corrected, int type) {
  totals.fill(0);
  if (type == 0) return;
  // Up to 2012 only types 3 and 9 yield amounts. Type 3 is the month total less the flagged part
  // in slots 0 to 5, for example 500 - 120 = 380, and the slots from 6 on are cleared.
  if (year < 2013 && type != 9) {
    if (type != 3) return;
    MonthTotals(totals, employer, month, year, corrected);
    InsuranceTotals flagged{};
    FlaggedTotals(flagged, employer, month, year, corrected);
    for (int slot = 0; slot < 6; ++slot) totals[std::size_t(slot)] -= flagged[std::size_t(slot)];
    for (std::size_t slot = 6; slot < totals.size(); ++slot) totals[slot] = 0;
    return;
  }
  if (type == 4) return;
  MonthTotals(totals, employer, month, year, corrected);
  // These splits start in 2014: types 5 and 6 drop the income tax and type 8 keeps nothing else.
  // For 2013 the three types carry the full totals.
  if ((type == 5 || type == 6) && year >= 2014) {
    totals[kTotalsIncomeTax] = 0;
  } else if (type == 8 && year >= 2014) {
    for (std::size_t slot = 0; slot < totals.size(); ++slot)
      if (int(slot) != kTotalsIncomeTax) totals[slot] = 0;
  } else if (type == 9) {
    // Saved before the fill wipes it: type 9 reports the equalisation in the income tax slot and
    // nothing in the others.
    const double equalisation = totals[kTotalsEqualisation];
    totals.fill(0);
    totals[kTotalsIncomeTax] = equalisation;
    int nextMonth = month, nextYear = year;
    NextMonth(nextMonth, nextYear);
    // The following month's equalisation is added once the engine has reached that month. With the
    // engine in March 2025, February also takes March's, while March does not look ahead to April.
    if (CompareDates(1, nextMonth, nextYear, 1, GetEngineMonth(), GetEngineYear()) <= 0) {
      InsuranceTotals next{};
      MonthTotals(next, employer, nextMonth, nextYear, corrected);
      totals[kTotalsIncomeTax] += next[kTotalsEqualisation];
    }
  }
}

InsuranceTotals ComputeDeclaration6Column(std::uint32_t employer, int month, int year,
                                          Declaration6Kind kind, int type, bool euro) {
  InsuranceTotals totals{};
  if (IsCurrentMonth(month, year)) {
    // In the current month there is no corrected payroll to compare, so the other two kinds stay
    // at zero.
    if (kind == Declaration6Kind::kOriginal)
      ComputeDecl6Amounts(totals, employer, month, year, false, type);
  } else if (kind == Declaration6Kind::kCorrected) {
    ComputeDecl6Amounts(totals, employer, month, year, true, type);
  } else if (kind == Declaration6Kind::kOriginal) {
    ComputeDecl6Amounts(totals, employer, month, year, false, type);
  } else {
    // The difference is taken slot by slot before the conversion below: corrected 950 less
    // original 900 gives 50.
    InsuranceTotals original{};
    ComputeDecl6Amounts(totals, employer, month, year, true, type);
    ComputeDecl6Amounts(original, employer, month, year, false, type);
    SubtractTotals(totals, original);
  }
  ConvertTotalsForPeriod(totals, month, year, euro);
  return totals;
}

void AppendQuotedCsvText(std::string& line, std::string_view text, std::size_t limit) {
  line += '"';
  std::size_t written = 0;
  for (const char c : text) {
    // The limit counts bytes written, not read, so dropped quotes use up none of it.
    if (limit != 0 && written == limit) break;
    if (c == '"' || c == '\'') continue;
    line += (c == ',' || IsControlByte(c)) ? ' ' : c;
    ++written;
  }
  line += "\",";
}

void AppendCsvAmount(std::string& line, double amount) {
  // The comma is written even without an amount, which keeps the later fields in their places.
  if (amount >= 0.01) line += FormatNumberByType(ValueType::CURRENCY, amount);
  line += ',';
}

std::string KeepDigitsOnly(std::string_view text) {
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

std::string FormatDeclaration6File(std::uint32_t employer, const Declaration6Row (&rows)[4]) {
  const auto field = [employer](FieldTag tag) {
    return TableGetFieldText(kTableEmployers, employer, tag);
  };
  const bool member = MemberOfInsuranceFund(employer);
  std::string line;
  AppendQuotedCsvText(line, field(kEmployerFieldEik), 0);
  AppendQuotedCsvText(line, field(kEmployerFieldName), 60);
  line += member ? "1," : "0,";
  AppendQuotedCsvText(line, field(kEmployerFieldEmail), 50);
  AppendQuotedCsvText(line, KeepDigitsOnly(field(kEmployerFieldTelephone)), 20);
  AppendQuotedCsvText(line, KeepDigitsOnly(field(kEmployerFieldMobile)), 20);
  int written = 0;
  for (const Declaration6Row& row : rows) {
    // Rows not sent leave no gap: the sent ones move together and the missing fields are made up
    // behind them.
    if (row.paymentType == 0) continue;
    line += StrPrintf("%02d,%04d,%02d/%02d/%04d,%d,%d,", row.month, row.year, row.payDay,
                      row.payMonth, row.payYear, row.correction != 0 ? 1 : 0, row.paymentType % 10);
    for (int slot = 0; slot < kDeclaration6Amounts; ++slot)
      AppendCsvAmount(line, row.amounts[std::size_t(slot)]);
    ++written;
  }
  // With one row sent this adds (4 - 1) * 13 = 39 commas, so the submitter id stays at the same
  // field position.
  line.append(std::size_t((kDeclaration6Columns - written) * kFieldsPerRow), ',');
  // The field's own trailing comma is stripped next; the stripping stops at the closing quote, so
  // the padding before it survives.
  AppendQuotedCsvText(line, member ? field(kEmployerFieldInsuranceFundEik) : kSubmitterId, 0);
  while (!line.empty() && line.back() == ',') line.pop_back();
  line += "\r\n\x1A";
  return line;
}

std::vector<NegativeDeclaration6Amount> FindNegativeDeclaration6Amounts(
    const Declaration6Row (&rows)[4]) {
  std::vector<NegativeDeclaration6Amount> found;
  for (int column = 0; column < kDeclaration6Columns; ++column) {
    if (rows[column].paymentType == 0) continue;
    // Same 0.01 threshold as the writer, on the negative side; slot 0 of the second column is
    // reported as column 2, row 10.
    for (int slot = 0; slot < kDeclaration6Amounts; ++slot)
      if (rows[column].amounts[std::size_t(slot)] <= -0.01)
        found.push_back({column + 1, 10 + slot});
  }
  return found;
}
