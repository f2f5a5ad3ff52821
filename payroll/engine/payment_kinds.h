// The payment-kind catalogue: one entry per record of Payments.dat (table
// 10100, RecordId = payment code), sorted by code, normalised for the
// calculation, overlaid with a past month's kinds while that month is
// calculated, and cached in Payments.bin.  Also the code ranges and fixed
// code sets that the whole engine tests against, and the sum groups.
//
// The catalogue is one global of the program.  Every function here takes the
// catalogue's lock; a caller that keeps an entry pointer or the entry span
// across calls (or must not see a rebuild or an overlay in between) holds
// PaymentKindCatalogueMutex() meanwhile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "platform/codepage.h"
#include "shared/records/codec.h"

// Payment classes (Payments field 1).
inline constexpr std::uint8_t kKindAccrual = 1;
inline constexpr std::uint8_t kKindAbsence = 2;
inline constexpr std::uint8_t kKindDeduction = 3;

// One catalogue entry; its stored form (Payments.bin) is 21 bytes, packed,
// little-endian, in the order of the members.
struct PaymentKind {
  std::uint32_t code = 0;
  std::uint8_t kind = 0;              // field 1
  std::uint8_t deleted = 0;           // 1 when the record carries the deleted flag
  std::int16_t inputField = 0;        // field 2
  std::int16_t secondInputField = 0;  // field 3
  std::uint8_t method = 0;            // calculation method, field 8
  std::uint8_t baseGroup = 0;         // sum group of a percentage deduction, field 9
  std::uint8_t paidFor = 0;  // field 10: 0 all working days, 1 worked days, 2 worked and paid leave
  std::uint8_t taxReduction = 0;  // field 11
  std::uint8_t dayCategory = 0;   // field 12
  std::uint8_t fundType = 0;      // field 22: 0 none, 1 wage fund, 2 social-expense fund
  std::uint8_t keptAtClose = 0;   // field 21
  std::uint32_t sumGroups = 0;    // field 13 as a bit mask

  bool operator==(const PaymentKind&) const = default;
};
inline constexpr std::size_t kPaymentKindSize = 21;

void StorePaymentKind(const PaymentKind& entry, std::span<std::uint8_t, kPaymentKindSize> bytes);
PaymentKind ParsePaymentKind(std::span<const std::uint8_t, kPaymentKindSize> bytes);

// ---- code ranges and fixed code sets -------------------------------------------

// The code ranges of the payment classes: the program's own kinds and the
// kinds the user makes.  This one table decides which codes a new kind may
// take, which kinds the user may delete and which are shown as the user's.
struct PaymentCodeRange {
  std::uint8_t kind;
  bool user;
  std::uint32_t first;
  std::uint32_t last;
};
inline constexpr std::array<PaymentCodeRange, 6> kPaymentCodeRanges = {{
    {kKindAccrual, false, 10000, 10999},
    {kKindAccrual, true, 11000, 11999},
    {kKindAbsence, false, 12000, 12999},
    {kKindAbsence, true, 13000, 13999},
    {kKindDeduction, false, 14000, 14999},
    {kKindDeduction, true, 15000, 16000},
}};
// The range that holds the code; none when no range does.
const PaymentCodeRange* FindPaymentCodeRange(std::uint32_t code);
// The user range of a payment class; none for another class.
const PaymentCodeRange* UserPaymentCodeRange(int kind);
// A code of a kind the user made (and may delete).
bool IsUserPaymentCode(std::uint32_t code);

bool IsGeneratedPaymentKind(std::uint32_t code);
bool IsCardTransferKind(std::uint32_t code);
bool IsMasterCorrectionKind(std::uint32_t code);
bool IsEmployerPaidSickKind(std::uint32_t code);
bool IsEmployerPaidSickCode(std::uint32_t code);
// 12125 -> 12130 ... 12175 -> 12180; 0 for any other code.
std::uint32_t GetEmployerPaidSickCode(std::uint32_t code);
// 12000 -> 12001, 12005 -> 12006, 12010 -> 12011, 12060 -> 12061; else 0.
std::uint32_t GetPairedLeaveCode(std::uint32_t code);

// The card-transfer deductions, one per bank, in ascending order.
extern const std::array<std::uint32_t, 27> kCardTransferCodes;
// The master-correction kinds in ascending order.
extern const std::array<std::uint32_t, 16> kMasterCorrectionCodes;

// ---- sum groups ----------------------------------------------------------------

struct SumGroup {
  std::int32_t number;
  std::uint32_t mask;
  std::string_view name;  // 1251
};
inline constexpr int kSumGroupCount = 11;
std::span<const SumGroup> SumGroupTable();
// The mask of a group number; 0 for an unknown number.
std::uint32_t GetSumGroupMask(int group);

// ---- the catalogue ------------------------------------------------------------

std::recursive_mutex& PaymentKindCatalogueMutex();

// Ensures the built-in kinds, then rebuilds the catalogue from table 10100 in
// file order, storing the repairs of a few records on the way.  Under the
// engine lock (engine_state.h).  The catalogue is the register's
// "payment-kind catalogue" (shared/records/kept_data.h): built again, with
// its social-expense rule, when another program changed Payments.dat.
void BuildPaymentKindCatalogue();
// No entries; the memory is kept.
void ClearPaymentKindCatalogue();
// No entries, no overlay, no extra-pay rows; the memory is freed.
void FreePaymentKindCatalogue();

int PaymentKindCount();
// The entries in code order; valid until the next insertion or rebuild.
std::span<const PaymentKind> PaymentKinds();
int PaymentKindIndex(std::uint32_t code);
// The entry of the code, or null; valid until the next insertion or rebuild.
const PaymentKind* FindPaymentKind(std::uint32_t code);
// The entry of the code in a catalogue sorted by code, or null.
const PaymentKind* FindPaymentKindIn(std::span<const PaymentKind> kinds, std::uint32_t code);
// A copy of the entry of the code.
std::optional<PaymentKind> GetPaymentKind(std::uint32_t code);
// Inserts a copy in code order; false for a code of 0 or a code present.
[[nodiscard]] bool AddPaymentKindToCatalogue(const PaymentKind& entry);
// Sets the fund type of the entry of the code; false when there is none.
[[nodiscard]] bool SetPaymentKindFundType(std::uint32_t code, std::uint8_t fundType);

// The entry of one record image with the normalisations of the build, storing
// nothing.
PaymentKind BuildPaymentKindEntry(ConstRecordSpan record);

// The social-expense fund rule: the accruals 10185, 10187, 10315 and 10415
// belong to fund type 2, and every accrual of fund type 2 counts in sum group
// 4 and not in group 5.
void ApplySocialExpenseKindGroups();
// The same rule on a catalogue of its own.
void ApplySocialExpenseKindGroups(std::span<PaymentKind> kinds);

// 107 for an employer-paid sickness code, else field 23 of the kind's record
// (2-byte integer) when it lies in 101-199, else 0.
std::uint16_t GetPaymentKindReportCode(std::uint32_t code);
// "1" Начисление, "2" Отсъствие, "3" Удръжка; none for any other text.
std::optional<std::string_view> PaymentKindTypeText(std::string_view text);

// Fills a fresh record of table 10100 for a new kind of class 1, 2 or 3 with
// the next free code of the class's user range.  False, the buffer untouched,
// for another class or when the range is full.
[[nodiscard]] bool NewPaymentKindRecord(int kind, RecordSpan record, std::size_t limit);
// The lowest code of the kind's user range above every code of the range
// the catalogue holds; with TableNewCode above the table's codes too.
std::uint32_t CataloguePaymentCodeFloor(int kind);
// Gives a new record of the kind its code: the id, the number field and, for
// accruals and deductions, the input field while it still names the code
// the record had.
void SetPaymentKindCode(int kind, RecordSpan record, std::uint32_t code, std::size_t limit);

// ---- past months ---------------------------------------------------------------

// Overlays the deleted flags, sum groups, methods and paid-for values of the
// catalogue with those of the month's Payments archive; without an archive the
// current kinds stay in force.  The overlay and its undoing take the engine
// lock (engine_state.h); a calculation with the overlay holds it from the
// overlay to the undoing.
void UseArchivedPaymentKinds(int month, int year);
// Undoes the overlay.
void RestoreCurrentPaymentKinds();
// Forgets the overlay without undoing it.
void ClearArchivedPaymentKinds();
// Whether an overlay is in force, and for which month.
bool ArchivedPaymentKindsActive(int* month = nullptr, int* year = nullptr);

// ---- Payments.bin ----------------------------------------------------------------

std::filesystem::path GetPaymentKindCachePath();
// Writes every entry (atomically), or deletes the file when there is none.
[[nodiscard]] bool SavePaymentKindCatalogue();
