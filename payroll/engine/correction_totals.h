// The correction sums of one employee and one month: the differences that a
// recalculation of past months posts into the open month, and the technical
// corrections entered by hand.  Stored as 77 bytes, little-endian, packed:
// u8 month, u16 year, then the slots below (amounts i32 in stotinki, the two
// day counts u8) at the byte offsets named in the comments.
//
// Every slot enters a payslip as one item: the posted corrections of the open
// month as the codes 10300-10330 and 14300-14380, the master corrections of a
// past month as 10400-10420 and 14500-14580.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t kCorrectionTotalsSize = 77;
// The older, shorter forms of the record that stored data still holds.
inline constexpr std::size_t kCorrectionTotalsSize69 = 69;  // without the slots 69 and 73
inline constexpr std::size_t kCorrectionTotalsSize61 = 61;
inline constexpr std::size_t kCorrectionTotalsSize57 = 57;

struct CorrectionTotals {
  std::uint8_t month = 0;                 // 0
  std::uint16_t year = 0;                 // 1
  std::int32_t wageFund = 0;              // 3
  std::uint8_t employerSickDays = 0;      // 7
  std::int32_t employerSick = 0;          // 8: sickness paid by the employer
  std::uint8_t insuredSickDays = 0;       // 12
  std::int32_t insuredSick = 0;           // 13: sickness paid by social security
  std::int32_t socialFund = 0;            // 17: social-expenses fund
  std::int32_t lifeSubsidy = 0;           // 21: life-insurance subsidy
  std::int32_t incomeTax = 0;             // 25
  std::int32_t pension = 0;               // 29
  std::int32_t illnessMaternity = 0;      // 33
  std::int32_t unemployment = 0;          // 37
  std::int32_t health = 0;                // 41
  std::int32_t healthUnpaidLeave = 0;     // 45
  std::int32_t supplementaryPension = 0;  // 49
  std::int32_t socialState = 0;           // 53: social expenses, state insurance
  std::int32_t socialHealth = 0;          // 57: social expenses, health insurance
  std::int32_t socialSupplementary = 0;   // 61: social expenses, supplementary pension
  std::int32_t lifePremium = 0;           // 65
  std::int32_t payForResults = 0;         // 69
  std::int32_t thirteenthSalary = 0;      // 73

  bool operator==(const CorrectionTotals&) const = default;
};

// One slot of the record and the payslip items it enters as.
struct CorrectionSlot {
  std::uint8_t offset;                     // of the amount in the 77-byte record
  std::int32_t CorrectionTotals::*amount;  // stotinki
  std::uint8_t CorrectionTotals::*days;    // the slot's day count, or none
  std::uint16_t postedCode;                // item of a posted correction
  std::uint16_t masterCode;                // item of a master correction; 0 = none
};
// The slots in the order their items are added to a payslip: the accruals
// (wage fund, the two sicknesses, social fund, life subsidy, pay for results,
// thirteenth salary), then the deductions.
std::span<const CorrectionSlot> CorrectionSlots();
// The slot whose posted or master item has the code; none for another code.
const CorrectionSlot* FindCorrectionSlotByCode(std::uint32_t code);
// Whether an item code of a slot is a deduction.
inline bool IsCorrectionDeductionCode(std::uint32_t code) {
  return code >= 14000;
}

// The layouts (shared/core/layout_cursor.h): the month, year, wage fund and
// the two sicknesses, bytes 0-16 of every form of the record; and the whole
// 77 bytes, for the structures that hold the record.
inline constexpr auto kCorrectionTotalsHead = [](auto& io, auto& t) {
  io.At(0).U8(t.month);
  io.At(1).U16(t.year);
  io.At(3).I32(t.wageFund);
  io.At(7).U8(t.employerSickDays);
  io.At(8).I32(t.employerSick);
  io.At(12).U8(t.insuredSickDays);
  io.At(13).I32(t.insuredSick);
};

inline constexpr auto kCorrectionTotalsLayout = [](auto& io, auto& t) {
  kCorrectionTotalsHead(io, t);
  io.At(17).I32(t.socialFund);
  io.At(21).I32(t.lifeSubsidy);
  io.At(25).I32(t.incomeTax);
  io.At(29).I32(t.pension);
  io.At(33).I32(t.illnessMaternity);
  io.At(37).I32(t.unemployment);
  io.At(41).I32(t.health);
  io.At(45).I32(t.healthUnpaidLeave);
  io.At(49).I32(t.supplementaryPension);
  io.At(53).I32(t.socialState);
  io.At(57).I32(t.socialHealth);
  io.At(61).I32(t.socialSupplementary);
  io.At(65).I32(t.lifePremium);
  io.At(69).I32(t.payForResults);
  io.At(73).I32(t.thirteenthSalary);
  io.End();
};

// The 77 bytes of the record.
void StoreCorrectionTotals(const CorrectionTotals& totals,
                           std::span<std::uint8_t, kCorrectionTotalsSize> bytes);
// A record read by its stored length, widened to the whole record (the slots
// a shorter form lacks are 0): 77 the record; 69 its first 69 bytes; 61 the
// month, year and the slots up to 17, then the ten deductions 25-61 at
// offsets 21-57; 57 the month, year and the slots up to 13, then the ten
// deductions at offsets 17-53.  False, the record zeroed, for another length.
[[nodiscard]] bool ParseCorrectionTotals(CorrectionTotals& out,
                                         std::span<const std::uint8_t> bytes);

// True when every slot after the month and year is 0.
bool IsEmptyCorrectionRecord(const CorrectionTotals& totals);

// a += b slot by slot, the month and year of a unchanged.  The day counts add
// as bytes, modulo 256: a technical correction of -2 days is stored as 254,
// and 2 + 254 gives 0.
void AddCorrectionTotals(CorrectionTotals& a, const CorrectionTotals& b);
// A day count grown by n days (n may be negative): held at 0..255; a sum
// above 255 is noted in Errors.log (naming the employee when one is given),
// for the record's month.
void AddCorrectionDays(std::uint8_t& days, int n, const CorrectionTotals& record,
                       std::uint32_t employeeId = 0);
