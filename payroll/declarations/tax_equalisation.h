// The annual tax equalisation: for every employee of one employer (or of
// all) the income tax of a period of up to twelve months recomputed from the
// payslips, the reliefs and the other employers' incomes, against the tax
// withheld; the difference to collect (positive) or refund (negative) in
// whole leva or euro, stored into the employee's payroll input of the
// current month (SalData field 14702) for the engine to deduct.
//
// One equalisation is kept for the program (the screen that runs it is
// modal); it lives from the screen's first computation until it closes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "payroll/engine/annual_tax.h"
#include "payroll/engine/correction_totals.h"
#include "payroll/engine/income_tax.h"
#include "shared/core/layout_cursor.h"

// ---- stored forms ---------------------------------------------------------------------

inline constexpr std::size_t kAnnualTaxDataSize = 169;
inline constexpr std::size_t kTaxReliefsSize = 120;
inline constexpr std::size_t kTaxEqualisationEntrySize = 311;

inline constexpr auto kAnnualTaxDataLayout = [](auto& io, auto& d) {
  io.At(0).F64(d.taxableIncome);
  io.F64(d.taxBase);
  io.F64(d.insurableGross);
  io.F64(d.seniorityPay);
  io.At(32).F64(d.contributions1);
  io.F64(d.contributions2);
  io.F64(d.contributions3);
  io.At(56).F64(d.withheldTax);
  io.F64(d.equalisationDeductions);
  io.F64(d.refundedChildTax);
  io.At(80).F64(d.voluntaryClass2);
  io.F64(d.voluntaryClass4);
  io.F64(d.voluntaryClass5);
  io.F64(d.voluntaryClass3);
  io.At(112).F64(d.donations5);
  io.F64(d.donations15);
  io.F64(d.donations50);
  io.At(136).U8(d.reducedCapacity);
  io.At(137).F64(d.reducedCapacityReliefUsed);
  io.F64(d.reducedCapacityTaxEffect);
  io.At(153).F64(d.cappedVoluntaryA);
  io.F64(d.cappedVoluntaryB);
  io.End();
};

inline constexpr auto kTaxReliefsLayout = [](auto& io, auto& r) {
  for (auto* slot :
       {&r.otherTaxableIncome, &r.otherAdvanceTax, &r.otherContributions, &r.furtherContributions1,
        &r.furtherContributions2, &r.otherVoluntaryInsurance, &r.furtherVoluntaryInsurance,
        &r.otherHealthLifeInsurance, &r.furtherHealthLifeInsurance, &r.donations5, &r.donations15,
        &r.donations50, &r.childRelief, &r.disabledChildrenRelief, &r.pensionContributions})
    io.F64(*slot);
  io.End();
};

inline constexpr auto kTaxEqualisationEntryLayout = [](auto& io, auto& e) {
  io.At(0).U32(e.employeeId);
  io.At(4).U8(e.leftCompany);
  io.At(5).U8(e.excluded);
  io.At(6).F64(e.annualTaxBase);
  io.At(14).F64(e.annualTax);
  auto data = io.At(22).Sub(kAnnualTaxDataSize);
  kAnnualTaxDataLayout(data, e.data);
  auto reliefs = io.At(191).Sub(kTaxReliefsSize);
  kTaxReliefsLayout(reliefs, e.reliefs);
  io.End();
};

void StoreTaxEqualisationEntry(const TaxEqualisationEntry& entry,
                               std::span<std::uint8_t, kTaxEqualisationEntrySize> bytes);
TaxEqualisationEntry ParseTaxEqualisationEntry(
    std::span<const std::uint8_t, kTaxEqualisationEntrySize> bytes);

// ---- the parts the art. 73 statement shares -------------------------------------------

// Adds the difference's amounts (stotinki) to the figures, each sum rounded:
// its taxable income (wage fund, social fund, pay for results, thirteenth
// salary), the contributions of 14100, 14105, 14110 and 14125, of 14120 and
// 14135, of 14115, 14130 and 14155, and its tax into the tax withheld.
void AddMonthToAnnualTax(AnnualTaxData& data, const CorrectionTotals& difference);
// Takes the correction items of the month's payslip (read with the
// corrected archives, converted into euro or leva as asked) out of the
// figures and returns the sum of its accruals 10305; 0 and nothing changed
// for a month after the current month or without a payslip.
double SubtractNextMonthCorrections(std::uint32_t staffId, int month, int year, AnnualTaxData& data,
                                    bool euro);
// The relief inputs of the employee's current payroll data: the month's
// child relief when field 101 lets the year's equalisation count it (the
// current year with sameYear, else the previous one), and the amounts of
// 14720, 14716, 14718 and 14717; 0 without payroll data.
double SumEmployeeReliefInputs(std::uint32_t staffId, bool sameYear);
// "%.2f" of the amount with the cents cut to "00"; empty for amounts between
// -0.01 and 0.01 and for results between -1 and 1 (both exclusive).
std::string FormatWholeAmount(double amount);

// ---- the equalisation -----------------------------------------------------------------

// One staff record as the list builder sees it.
struct TaxEqualisationStaff {
  std::uint32_t id = 0;
  bool deleted = false;  // record flag 1
  std::uint32_t employer = 0;
  std::uint32_t linked = 0;
};

struct TaxEqualisationState {
  std::vector<TaxEqualisationEntry> entries;
  int months = 0;
  int fromMonth = 0, fromYear = 0;  // the computed period's first month
  std::vector<TaxBracket> annualTable;
  bool previousYearTable = false;
  bool euroPeriod = false;        // the period contains a euro month
  bool euroCurrentMonth = false;  // the current month is a euro month
  bool include = false;           // remembered while the program runs
};

// The program's one equalisation.
TaxEqualisationState& TaxEqualisation();
// Frees the list and the annual tax table (the include flag stays).
void FreeTaxEqualisation();
// Loads the annual tax table of the current or the previous year into the
// state; false when it cannot be read.
bool LoadTaxEqualisationTable(bool previousYear);

// Rebuilds the list for the period (its end moved back to the current month
// when later): the current staff table, then the archived staff tables of
// the period's months from the last back to the first, leavers marked.
// Employer 0 = all.  sameYear: the period's first year is the current year.
void BuildTaxEqualisation(int fromMonth, int fromYear, int toMonth, int toYear,
                          std::uint32_t employer, bool sameYear);
// Appends the entries of one staff table's records in order.
void CollectTaxEqualisationEntries(std::span<const TaxEqualisationStaff> staff,
                                   std::uint32_t employer, int fromMonth, int fromYear, int months,
                                   bool sameYear);
// Fills every entry's figures, annual tax base and annual tax due.  euro:
// the period contains a euro month.
void ComputeTaxEqualisation(int fromMonth, int fromYear, int toMonth, int toYear, bool euro);
// The relief for reduced working capacity of the entry over the period.
double TaxEqualisationDisabilityRelief(const TaxEqualisationEntry& entry);
// After the employee's data were edited: the other employers' sums of the
// year again, and the annual tax due.
void RecomputeTaxEqualisationEntry(TaxEqualisationEntry& entry, int year);

inline constexpr int kTaxEqualisationColumns = 14;
// The screen's cells of the entry (column 0, the row number, excepted),
// with the name of the employee (empty when unknown).  A difference whose
// cents read ".99" moves the entry's tax withheld by a cent first.
std::array<std::string, kTaxEqualisationColumns> TaxEqualisationRow(TaxEqualisationEntry& entry,
                                                                    int number,
                                                                    const std::string& name,
                                                                    bool sameYear);
// The whole difference to settle, as the rows show it (after the ".99" rule).
double TaxEqualisationDifference(TaxEqualisationEntry& entry);
// Remembers the include flag and writes field 14702 of every listed
// employee's payroll data (removed when not included); false when a record
// could not be written.
[[nodiscard]] bool StoreTaxEqualisation(bool include);
