// The insurable bases of the funds for one payslip and the recapitulation
// corrections stored per employee in BCorrs.dat (table 10320): the services
// of the report engine that the corrections of past months and the month
// archives use.
//
// Rates are in thousandths of a percent (8.38 % is 8380).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"

inline constexpr std::int32_t kTableRecapCorrections = 10320;

// One fund's base and rate of a month; 9 bytes packed, little-endian, as it
// is stored: u8 fund (0 ends a list), u8 month, u8 year - 2000, u16 rate, i32
// base in stotinki (euro cents from January 2026).
struct FundBaseItem {
  std::uint8_t fund = 0;
  std::uint8_t month = 0;
  std::uint8_t year = 0;
  std::uint16_t rate = 0;
  std::int32_t base = 0;

  bool operator==(const FundBaseItem&) const = default;
};
inline constexpr std::size_t kFundBaseItemSize = 9;

void StoreFundBaseItem(const FundBaseItem& item, std::uint8_t* bytes);
FundBaseItem ParseFundBaseItem(const std::uint8_t* bytes);
// -1, 0 or 1 by the year byte, then month, then fund.
int CompareFundBaseItems(const FundBaseItem& a, const FundBaseItem& b);

// ---- the funds ---------------------------------------------------------------

// One fund: its code, names and the SalData field that holds its employer
// rate as decimal text in percent (0 for none).  Kind and flag are 0 in every
// row.
struct FundTableRow {
  std::int16_t code;
  std::string_view shortName;  // 1251
  std::uint8_t kind;
  std::int16_t rateField;
  std::uint8_t flag;
  std::string_view longName;  // 1251; empty for none
};
inline constexpr int kFundCount = 14;
// The built-in funds in their fixed order.
std::span<const FundTableRow> GetFundTable();

// The insurable base of the fund in the payslip of the month: the insurable
// income for the pension, sickness, accident, unemployment, guarantee,
// teachers' and health funds; the social-expense sum (sum group 5) for funds
// 7-9; the minimum income of the self-insured for the benefit days (group 7)
// for fund 13 and for half the unpaid-leave days (group 9) for fund 14,
// scaled to the employee's daily hours when a Staff record is given; 0 for
// any other fund.  Items of generated kinds and of kinds the catalogue lacks
// count nowhere.  A month without working days gives funds 13 and 14 no base.
double FundInsurableBase(int fund, const PayrollRecord& payslip, ConstRecordSpan staff, int month,
                         int year);
// The same with the kinds of a catalogue of the caller's (sorted by code),
// such as the kinds of a closed month.
double FundInsurableBase(int fund, const PayrollRecord& payslip, ConstRecordSpan staff, int month,
                         int year, std::span<const PaymentKind> kinds);
// One fund's item of the month with the rate; without a payslip the base is
// 0.
void MakeFundBaseItem(FundBaseItem& item, const PayrollRecord* payslip, ConstRecordSpan staff,
                      int fund, int month, int year, std::uint16_t rate);
// Keeps the three health bases (funds 12, 13, 14) within the month's maximum
// insurable income together, giving up fund 14 first and fund 12 last; the
// last item of each fund takes the change.
void CapFundBaseItems(std::span<FundBaseItem> items, int month, int year);
// One item per fund of the fund table, in its order, with the employer rate
// of the SalData record and the fund's base, capped; returns the count (14),
// or 0 when out holds fewer items.
int ComputeFundBases(std::span<FundBaseItem> out, const PayrollRecord& payslip,
                     ConstRecordSpan staff, ConstRecordSpan salData, int month, int year);
// The same with the kinds of a catalogue of the caller's.
int ComputeFundBases(std::span<FundBaseItem> out, const PayrollRecord& payslip,
                     ConstRecordSpan staff, ConstRecordSpan salData, int month, int year,
                     std::span<const PaymentKind> kinds);

// ---- the stored corrections (records of BCorrs.dat) ----------------------------

inline constexpr int kMaxCorrectionItems = 512;
inline constexpr std::int16_t kFirstCorrectionItemTag = 101;

// The 9-byte items of tags 101, 102, ... until a tag is missing or out is
// full; returns the count.
int ReadCorrectionItems(std::span<FundBaseItem> out, ConstRecordSpan record);
// Sorts the items in place (year, month, fund) and writes them as tags 101
// onward, up to the first item of fund 0; then removes the following tags up
// to the 512th.  Returns the record's used length.
std::size_t WriteCorrectionItems(std::span<FundBaseItem> items, RecordSpan record);
// The record's items of that month and year, in stored order, as many as out
// holds; 0 when the month or year is 0 or the record empty.
int CollectCorrectionItems(std::span<FundBaseItem> out, int month, int year,
                           ConstRecordSpan record);
// Removes the month's items from the employee's BCorrs.dat record and stores
// it when any was removed; true when it was stored.
[[nodiscard]] bool DeleteRecapCorrections(std::uint32_t employeeId, int month, int year);
// Merges the month's items into the employee's BCorrs.dat record (made when
// missing): an item of the same fund, month, year and rate takes the new
// base, or goes when the new base is 0; a new nonzero item is appended, the
// oldest dropped to keep at most 512; the month's stored items whose fund and
// rate are not among the new ones go.  Stores the record when anything
// changed; true when it was stored.  False at once for no items or id 0.
[[nodiscard]] bool StoreRecapCorrections(std::uint32_t employeeId, int month, int year,
                                         std::span<const FundBaseItem> items);
