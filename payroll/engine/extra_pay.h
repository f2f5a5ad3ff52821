// Extra-pay months: the months in which the six extra-pay accruals are paid,
// and in which each is at the same time deducted as an advance already paid.
// Kept in ExtraPay.cfg in the program folder: rows of 11 bytes, no header,
// little-endian: u8 month, u16 year, u32 paid mask, u32 advance mask.
//
// The rows in memory are one global, read by the recalculation and replaced
// by the main thread; every function takes their lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

struct ExtraPayMonth {
  std::uint8_t month = 0;
  std::uint16_t year = 0;
  std::uint32_t paidMask = 0;     // a set bit keeps the pair's accrual on the month's payslips
  std::uint32_t advanceMask = 0;  // a set bit adds the pair's deduction with the accrual's amount

  bool operator==(const ExtraPayMonth&) const = default;
};
inline constexpr std::size_t kExtraPayRowSize = 11;

// The accrual and its advance deduction of each mask bit.
struct ExtraPayPair {
  std::uint32_t bit;
  std::uint32_t accrual;
  std::uint32_t deduction;
};
inline constexpr std::array<ExtraPayPair, 6> kExtraPayPairs = {{
    {1, 10140, 14010},
    {2, 10145, 14015},
    {4, 10150, 14020},
    {8, 10155, 14025},
    {16, 10156, 14026},
    {32, 10142, 14012},
}};

std::filesystem::path GetExtraPayConfigPath();
// (Re)fills the rows from the file.  A missing file, or one whose size is not
// a multiple of 11, leaves no rows.  Rows of an invalid month, rows with both
// masks 0 and repeated months (the first wins) are dropped; the rows are
// sorted by year, then month.  Under the engine lock (engine_state.h), as is
// SetExtraPayRows.  The rows are the register's "extra-pay months"
// (shared/records/kept_data.h): read again when ExtraPay.cfg changed.
void LoadExtraPayRows();
// The row of the month; without one a zeroed row carrying the month and year,
// and false.
[[nodiscard]] bool GetExtraPayMonth(int month, int year, ExtraPayMonth& row);
// A copy of every row.
std::vector<ExtraPayMonth> GetExtraPayRows();
// Replaces the rows by the given ones (sorted, nothing else dropped) and saves
// them whole, unless they equal the current rows in the same order.  Returns
// whether the rows changed; saved (when given) says whether the file was
// written, whole and atomically (true too when nothing needed writing).
// For tests: a form stores its changes with StoreExtraPayChanges.
bool SetExtraPayRows(std::span<const ExtraPayMonth> rows, bool* saved = nullptr);
// A form's change of the rows, from those it showed to those it has now:
// each month's paid and advance bits the user changed go over that month's
// row as the file holds it at the write, under the file's writer lock (a
// month the file has no row of gets one; a row left with no bit set goes);
// what another copy stored meanwhile stays.  The rows become the file's.
// Returns whether the rows changed; saved (when given) says whether the
// write was done (true too when nothing needed writing).  A file whose size
// is not a multiple of 11 is not written over.
bool StoreExtraPayChanges(std::span<const ExtraPayMonth> shown,
                          std::span<const ExtraPayMonth> now, bool* saved = nullptr);
// -1, 0 or 1 by year, then month.
int CompareExtraPayMonths(const ExtraPayMonth& a, const ExtraPayMonth& b);
// No rows, memory freed (with the payment-kind catalogue).
void FreeExtraPayRows();
