// The yearly statement under art. 73 para 6 of the income-tax act: per
// person, the income paid by one employer in a year, the contributions and
// tax withheld, the income of other employers the person declared, incomes
// by income code, and the tax figures of the annual equalisation; kept as
// two lists in memory (one row per person and employer, one per person and
// income code) and written as the XML file "SPR73_6.xml".
//
// Every amount is in the currency of the statement's year: months, spreads
// and corrections of the other currency are converted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "payroll/declarations/tax_equalisation.h"
#include "shared/core/layout_cursor.h"

inline constexpr std::size_t kArt73PersonRowSize = 402;
inline constexpr std::size_t kArt73IncomeRowSize = 14;

// One row per person and employer: the own row (row number 0) first, then
// one per other employer.
struct Art73PersonRow {
  std::uint32_t staffId = 0;                      // 0
  std::uint8_t deleted = 0;                       // 4: the Staff record is marked deleted
  std::uint8_t send = 0;                          // 5
  std::uint8_t operation = 0;                     // 6: 0 none, 1 correction, 8 deletion
  std::uint8_t foreigner = 0;                     // 7
  FixedText<11> personalNumber;                   // 8
  std::uint32_t linked = 0;                       // 19
  std::uint8_t mainEmployer = 0;                  // 23
  std::uint8_t rowNumber = 0;                     // 24
  std::uint8_t manual = 0;                        // 25: an other-employer record without EIK
  FixedText<14> eik;                              // 26
  FixedText<97> employerName;                     // 40
  std::array<std::int16_t, 4> nonTaxableCodes{};  // 137
  std::array<double, 4> nonTaxableAmounts{};      // 145
  double taxableIncome = 0;                       // 177
  double contributions = 0;                       // 185
  double withheldTax = 0;                         // 193
  double reducedCapacityRelief = 0;               // 201
  double voluntaryInsurance = 0;                  // 209
  double healthLifeInsurance = 0;                 // 217
  double equalisation = 0;                        // 225: settled by the employer (own row)
  AnnualTaxData data;                             // 233: own row only
};

struct Art73IncomeRow {
  std::uint32_t staffId = 0;
  std::int16_t code = 0;
  double amount = 0;
  bool operator==(const Art73IncomeRow&) const = default;
};

void StoreArt73PersonRow(const Art73PersonRow& row,
                         std::span<std::uint8_t, kArt73PersonRowSize> bytes);
Art73PersonRow ParseArt73PersonRow(std::span<const std::uint8_t, kArt73PersonRowSize> bytes);
void StoreArt73IncomeRow(const Art73IncomeRow& row,
                         std::span<std::uint8_t, kArt73IncomeRowSize> bytes);

// The statement's lists (one statement at a time).
struct Art73Data {
  std::vector<Art73PersonRow> persons;
  std::vector<Art73IncomeRow> incomes;
};
Art73Data& Art73Lists();
void FreeArt73Lists();

// ---- gathering ------------------------------------------------------------------------

// Fills both lists for the employer and the period; the statement's year is
// the last month's year, and its currency every amount's.
void GatherArt73Data(std::uint32_t employer, int fromMonth, int fromYear, int toMonth, int toYear,
                     bool corrected, bool firstMonthCorrections);
// The months of the person in the period: the figures, and the accruals by
// income code into the income list.
void CollectArt73PersonData(std::uint32_t staffId, AnnualTaxData& data, int fromMonth, int fromYear,
                            int toMonth, int toYear, bool corrected, bool firstMonthCorrections,
                            bool euro);
// The non-taxable incomes typed in the employee's payroll data.
void CollectNonTaxableIncome(std::uint32_t staffId);
// Adds the amount to the person's row of the code, or appends one.
void AddArt73Income(std::uint32_t staffId, int code, double amount);
// target += source, every figure but the refunded child tax; the relief used
// for reduced capacity capped at the year's annual relief.
void MergeAnnualTaxData(AnnualTaxData& target, const AnnualTaxData& source, int year);
// Own row fields from the figures, which it keeps.
void SetArt73RowFromAnnualData(Art73PersonRow& row, const AnnualTaxData& data);
void MergeSamePersonRecords(int year);
// Persons not marked deleted first, then by the three names, then by id;
// the rows of one person by row number.
bool CompareArt73Rows(const Art73PersonRow& a, const Art73PersonRow& b);
void FoldManualCorrectionRows();

// ---- tax figures and the file ---------------------------------------------------------

struct Art73TaxFigures {
  double b0 = 0;  // income less contributions (own and, for a main employer, the others')
  double disability = 0, children = 0, disabledChildren = 0, retirement = 0;
  double voluntary = 0, healthLife = 0, donations5 = 0, donations15 = 0, donations50 = 0;
  double base = 0;  // "taxbase491", never below 0
  double tax = 0;
  double withheld = 0;
  double diff18 = 0;       // whole units of tax - withheld
  double settled = 0;      // the employer's equalisation, as written
  double taxDeducted = 0;  // "sumtaxdeducted"
};

class Art73Xml;
// The person's figures (rows: the person's rows, own row first); a tax
// withheld whose difference to the tax reads ".99" is raised by a cent in
// the own row.  With a file the figures are written.
Art73TaxFigures ComputeArt73Tax(Art73Xml* file, std::uint32_t staffId, int fromMonth, int fromYear,
                                int year, bool mainEmployer, std::span<Art73PersonRow> rows);

enum class Art73WriteResult { Written, NobodyMarked, Failed };
// Writes the statement of the employer's lists into the file (through a
// temporary file; nothing is left at the path unless the file was written
// whole); count = the persons written.  Nobody marked to send writes
// nothing.
Art73WriteResult WriteArt73Xml(const std::filesystem::path& path, std::uint32_t employer,
                               int fromMonth, int fromYear, int toMonth, int year, int& count);
