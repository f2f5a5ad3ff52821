// The employer contributions of payslips, summed by fund and rate, and the
// nine insurance totals that the reports and declarations take from them.
//
// Rates are integers in thousandths of a percent (8.38 % is 8380); a
// contribution is base x rate x 0.00001.  Each computation owns its
// ContributionRows: the rows of one employee (or of one pair of linked
// contracts) are never mixed with another's.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "payroll/engine/fund_bases.h"
#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"

// The names of a fund of the fund table; empty (none) for an unknown code or
// a fund without a long name.
std::string_view FundShortName(int code);
std::string_view FundLongName(int code);

// ---- contribution rows ------------------------------------------------------------------

struct ContributionRow {
  std::uint8_t fund = 0;
  std::uint16_t rate = 0;  // thousandths of a percent
  double base = 0;
  double contribution = 0;
};

// At most one row per fund and rate, in the order they were first added.
struct ContributionRows {
  std::vector<ContributionRow> rows;
};

// Adds the base to the row of the fund and rate (made when missing), with its
// rounded contribution; nothing for a rate of 0 or a base below 0.01 in
// magnitude.  The rate is taken as unsigned.
void AddContributionRow(ContributionRows& rows, int fund, std::int16_t rate, double base);
// Keeps the health bases (funds 12, 13, 14) together within the month's
// maximum insurable income, giving up fund 14 first and fund 12 last.  A fund
// whose rows are over its allowance gives it up from its last row backwards;
// a cut row's contribution is base x rate x 0.00001, unrounded.
void ApplyFundLimits(ContributionRows& rows, int month, int year);

// ---- insurance totals ---------------------------------------------------------------------

// 0 state social insurance, 1 teachers' pension fund, 2 supplementary
// pension (universal fund), 3 supplementary pension (professional fund), 4
// health insurance, 5 guaranteed receivables fund, 6 income tax, 7 the income
// tax rounded, 8 annual tax equalisation.
using InsuranceTotals = std::array<double, 9>;
inline constexpr int kTotalsIncomeTax = 6;
inline constexpr int kTotalsIncomeTaxRounded = 7;
inline constexpr int kTotalsEqualisation = 8;

// The slot of an employer fund; -1 for fund 1 and any code not listed.
int FundTotalsSlot(int fund);
// The slot of an employee deduction; with corrections also the slot of a
// correction deduction; -1 for any other code.
int DeductionTotalsSlot(std::uint32_t code, bool withCorrections);

InsuranceTotals& AddTotals(InsuranceTotals& a, const InsuranceTotals& b);
InsuranceTotals& SubtractTotals(InsuranceTotals& a, const InsuranceTotals& b);
// Every slot through LevToEuro (toEuro) or EuroToLev.
void ConvertInsuranceTotals(InsuranceTotals& totals, bool toEuro);
// Into the asked currency from the currency of the month.
void ConvertTotalsForPeriod(InsuranceTotals& totals, int month, int year, bool toEuro);
// RoundMoney on slots 0-6, then slot 7 = RoundMoney(slot 6); slot 8 as it is.
void RoundInsuranceTotals(InsuranceTotals& totals);
void AddFundAmountToTotals(InsuranceTotals& totals, int fund, double amount);
// Every row's contribution into its fund's slot, then RoundInsuranceTotals.
void AddFundContributions(const ContributionRows& rows, InsuranceTotals& totals);

// ---- one payslip ----------------------------------------------------------------------------

// The payslip's fund bases as rows; its employee deductions (and with
// corrections its correction deductions) into their slots; with recap
// corrections the employee's stored corrections of the month.
void AddPayslipContributions(ContributionRows& rows, InsuranceTotals& totals,
                             const PayrollRecord& payslip, ConstRecordSpan staff,
                             ConstRecordSpan salData, int month, int year, bool withCorrections,
                             bool withRecapCorrections);
// The employee's stored corrections of the month (BCorrs.dat) at the rate of
// the fund's first row when there is one, and his balance master corrections
// of the month; nothing at all when he has no BCorrs.dat record.
void AddRecapCorrections(ContributionRows& rows, std::uint32_t employeeId, int month, int year);

// ---- records of a month ------------------------------------------------------------------

// Whether the month lies before the engine month.
bool IsPastMonth(int month, int year);
// The employee's payslip, Staff record (when staff is not empty) and SalData
// record of the month: a past month from the month archives (the corrected
// copies first when corrected), else the live tables.  The payslip and the
// Staff record are required; a missing SalData record is a fresh one of the
// employee.
[[nodiscard]] bool LoadEmployeeMonthRecords(std::uint32_t employeeId, int month, int year,
                                            PayrollRecord& payslip, std::span<std::uint8_t> staff,
                                            std::span<std::uint8_t> salData, bool corrected);
// The three records of a linked contract, all required; from the archives
// (corrected copies first when corrected) when archived, the archived Staff
// record not flagged; false for id 0.
[[nodiscard]] bool LoadLinkedContractRecords(std::uint32_t linkedId, int month, int year,
                                             bool archived, PayrollRecord& payslip,
                                             std::span<std::uint8_t> staff,
                                             std::span<std::uint8_t> salData, bool corrected);
// The kind of insured person of Staff field 480.
int StaffInsuredKind(ConstRecordSpan staff);

// ---- computations ---------------------------------------------------------------------------

// The current month from the live tables, of one employer or (0) of all.
void ComputeMonthContributions(InsuranceTotals& totals, std::uint32_t employer, int month, int year,
                               bool withCorrections);
// A closed month from its archives, over the RecordIds of the live Staff
// table.
void ComputeContributionsForMonth(InsuranceTotals& totals, std::uint32_t employer, int month,
                                  int year, bool withCorrections, bool corrected);
// One employee (with his linked second contract when secondWithMain): his
// deductions into employeeTotals, the employer's contributions into
// employerTotals.  False when nothing was computed.
[[nodiscard]] bool ComputeEmployeeContributions(std::uint32_t employeeId, std::uint32_t employer,
                                                int month, int year, bool withCorrections,
                                                bool corrected, InsuranceTotals& employeeTotals,
                                                InsuranceTotals& employerTotals,
                                                bool secondWithMain);
// The same with the employer's contributions left as rows, within the fund
// limits, so that more rows (the month's recap corrections) can join them.
[[nodiscard]] bool ComputeEmployeeContributionRows(std::uint32_t employeeId, std::uint32_t employer,
                                                   int month, int year, bool withCorrections,
                                                   bool corrected, InsuranceTotals& employeeTotals,
                                                   ContributionRows& rows, bool secondWithMain);
// The contributions of the funds flagged in the fund table on the voluntary
// deductions (none is flagged, so these are zeros).
void AddFlaggedFundContributions(InsuranceTotals& totals, const PayrollRecord& payslip,
                                 ConstRecordSpan salData);
void ComputeFlaggedFundContributions(InsuranceTotals& totals, std::uint32_t employer);
void ComputeFlaggedFundContributionsForMonth(InsuranceTotals& totals, std::uint32_t employer,
                                             int month, int year, bool corrected);
