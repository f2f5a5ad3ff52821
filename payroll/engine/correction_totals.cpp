/*
 * Keeps the amounts of a correction record in one slot table, which the lookup, the test for an
 * empty record and the addition all walk. StoreCorrectionTotals writes only the full layout, while
 * ParseCorrectionTotals also takes three shorter forms, told apart by their length alone. Amounts
 * stop at the 32-bit limits when added. Day counts wrap as bytes in AddCorrectionTotals but are
 * held to 0-255 in AddCorrectionDays, which logs an excess.
 */
#include "payroll/engine/correction_totals.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/core/layout_cursor.h"
#include "shared/records/errors_log.h"

namespace {

using T = CorrectionTotals;

// The rows are not in byte order, as offset 61 stands before 45, so a row's position says nothing
// about its offset. A last code of 0 marks a slot without a master code, and only the two sick-pay
// slots have a day count.
constexpr std::array<CorrectionSlot, 18> kSlots = {{
    {3, &T::wageFund, nullptr, 10300, 10400},
    {8, &T::employerSick, &T::employerSickDays, 10305, 10405},
    {13, &T::insuredSick, &T::insuredSickDays, 10310, 10410},
    {17, &T::socialFund, nullptr, 10315, 10415},
    {21, &T::lifeSubsidy, nullptr, 10320, 10420},
    {69, &T::payForResults, nullptr, 10325, 0},
    {73, &T::thirteenthSalary, nullptr, 10330, 0},
    {25, &T::incomeTax, nullptr, 14300, 14500},
    {29, &T::pension, nullptr, 14305, 14505},
    {33, &T::illnessMaternity, nullptr, 14310, 14510},
    {37, &T::unemployment, nullptr, 14315, 14515},
    {41, &T::health, nullptr, 14320, 14520},
    {61, &T::socialSupplementary, nullptr, 14360, 14560},
    {45, &T::healthUnpaidLeave, nullptr, 14325, 14525},
    {49, &T::supplementaryPension, nullptr, 14330, 14530},
    {53, &T::socialState, nullptr, 14335, 14535},
    {57, &T::socialHealth, nullptr, 14340, 14540},
    {65, &T::lifePremium, nullptr, 14380, 14580},
}};

// The ten deduction slots 25-61 in stored order, which the two oldest forms
// keep at other offsets.
constexpr std::array<std::int32_t T::*, 10> kOldDeductions = {&T::incomeTax,
                                                              &T::pension,
                                                              &T::illnessMaternity,
                                                              &T::unemployment,
                                                              &T::health,
                                                              &T::healthUnpaidLeave,
                                                              &T::supplementaryPension,
                                                              &T::socialState,
                                                              &T::socialHealth,
                                                              &T::socialSupplementary};

// Each I32 takes four bytes and moves the cursor on, so the ten deductions fill 40 bytes from
// where the caller puts it: 21 to 60 in the 61-byte form, 17 to 56 in the 57-byte one.
constexpr auto kOldDeductionFields = [](auto& io, auto& t) {
  for (std::int32_t T::*deduction : kOldDeductions) io.I32(t.*deduction);
};

// The 61-byte form: the social fund at 17, the deductions from 21.
constexpr auto kLayout61 = [](auto& io, auto& t) {
  kCorrectionTotalsHead(io, t);
  io.At(17).I32(t.socialFund);
  kOldDeductionFields(io.At(21), t);
  io.End();
};

// The 57-byte form: the deductions from 17.
constexpr auto kLayout57 = [](auto& io, auto& t) {
  kCorrectionTotalsHead(io, t);
  kOldDeductionFields(io.At(17), t);
  io.End();
};

// Adds in 64 bits, because signed overflow in 32 bits is undefined: INT32_MAX + 1 gives INT32_MAX.
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = std::int64_t(a) + b;
  return std::int32_t(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

}  // namespace

std::span<const CorrectionSlot> CorrectionSlots() {
  return kSlots;
}

// Without the test for 0, code 0 would match the first slot that has no master code. Returns
// nullptr when no slot has the code.
const CorrectionSlot* FindCorrectionSlotByCode(std::uint32_t code) {
  for (const CorrectionSlot& slot : kSlots) {
    if (code == slot.postedCode || (slot.masterCode != 0 && code == slot.masterCode)) return &slot;
  }
  return nullptr;
}

void StoreCorrectionTotals(const CorrectionTotals& totals,
                           std::span<std::uint8_t, kCorrectionTotalsSize> bytes) {
  WriteLayout(kCorrectionTotalsLayout, totals, bytes);
}

// out is cleared first, so an unknown length returns false and leaves an empty record instead of
// old values.
bool ParseCorrectionTotals(CorrectionTotals& out, std::span<const std::uint8_t> bytes) {
  out = {};
  switch (bytes.size()) {
    case kCorrectionTotalsSize:
      out = ReadLayout<T>(kCorrectionTotalsLayout, bytes.first<kCorrectionTotalsSize>());
      return true;
    case kCorrectionTotalsSize69: {
      // The whole record with the two last slots 0.
      std::array<std::uint8_t, kCorrectionTotalsSize> whole{};
      std::copy(bytes.begin(), bytes.end(), whole.begin());
      out = ReadLayout<T>(kCorrectionTotalsLayout, whole);
      return true;
    }
    case kCorrectionTotalsSize61:
      out = ReadLayout<T>(kLayout61, bytes.first<kCorrectionTotalsSize61>());
      return true;
    case kCorrectionTotalsSize57:
      out = ReadLayout<T>(kLayout57, bytes.first<kCorrectionTotalsSize57>());
      return true;
    default:
      return false;
  }
}

// Days count as content, so a record with 3 sick days and no amounts is not empty; the month and
// year are not looked at.
bool IsEmptyCorrectionRecord(const CorrectionTotals& totals) {
  if (totals.employerSickDays != 0 || totals.insuredSickDays != 0) return false;
  return std::all_of(kSlots.begin(), kSlots.end(),
                     [&](const CorrectionSlot& slot) { return totals.*slot.amount == 0; });
}

// Adds in int, so n may be negative: 250 + 10 = 260 is logged and stored as 255, while 5 - 10 is
// stored as 0 without an entry. An employeeId of 0 leaves the employee out of the entry.
void AddCorrectionDays(std::uint8_t& days, int n, const CorrectionTotals& record,
                       std::uint32_t employeeId) {
  const int sum = int(days) + n;
  if (sum > 255) {
    std::string entry = FormatErrorsLogHeader(GetProgramFolder() / "PCorrs.dat");
    entry += "\r\n";
    entry +=
        StrPrintf("%s %02d.%04d", "Корекция за"_cp.c_str(), int(record.month), int(record.year));
    if (employeeId != 0) entry += StrPrintf(", %s %u", "служител"_cp.c_str(), employeeId);
    entry += StrPrintf(": %s %d %s", "дните"_cp.c_str(), sum,
                       "надхвърлят 255 и са записани като 255."_cp.c_str());
    (void)WriteErrorsLogEntry(entry);  // the log is the last place to tell
  }
  days = std::uint8_t(std::clamp(sum, 0, 255));
}

// a keeps its own month and year. The byte wrap gives the right sum for negative days: -1 is
// stored as 255, and 255 + 5 wraps to 4.
void AddCorrectionTotals(CorrectionTotals& a, const CorrectionTotals& b) {
  for (const CorrectionSlot& slot : kSlots) {
    a.*slot.amount = SaturatingAdd(a.*slot.amount, b.*slot.amount);
    // Wraps: a negative count entered by hand is its byte.
    if (slot.days) a.*slot.days = std::uint8_t(a.*slot.days + b.*slot.days);
  }
}
