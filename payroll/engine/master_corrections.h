// The technical corrections entered by hand for an employee and a past month,
// kept in two files of fixed-size entries in the program folder, sorted by
// the employee's RecordId (unsigned) so that one employee's entries are found
// by binary search:
//
// PayrollMasterCorrections.bin, 158-byte entries: u32 RecordId, then two
// 77-byte CorrectionTotals records: at byte 4 the corrections entered into
// the payslip of their own month, at byte 81 those added to the collected
// corrections of their own month.
//
// BalanceMasterCorrections.bin, 256-byte entries: u32 RecordId, u8 month,
// u16 year, 35 fund codes (0 ends the list), 35 u16 rates in thousandths of a
// percent, 35 i32 bases in stotinki, 4 zero bytes.
//
// In memory an employee's entries are a StructuredArray of 158- or 256-byte
// items.  The files are opened per call and closed again; a save replaces the
// file in one step, so a reader sees the old file or the new one.  An
// employee has one entry a month (bytes 4-6): a form stores the months whose
// entries its user changed over the employee's entries as the file holds them
// (Store...Changes), so another copy's entries of the other months, and
// their removal, stay.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "payroll/engine/correction_totals.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"

inline constexpr std::size_t kPayrollMasterCorrectionSize = 158;
inline constexpr std::size_t kBalanceMasterCorrectionSize = 256;
inline constexpr int kBalanceMasterFunds = 35;

struct PayrollMasterCorrection {
  std::uint32_t recordId = 0;
  CorrectionTotals payslip;    // byte 4: items of the payslip of its month
  CorrectionTotals collected;  // byte 81: added to the collected corrections of its month

  bool operator==(const PayrollMasterCorrection&) const = default;
};

struct BalanceMasterCorrection {
  std::uint32_t recordId = 0;
  std::uint8_t month = 0;
  std::uint16_t year = 0;
  std::array<std::uint8_t, kBalanceMasterFunds> funds{};   // 0 ends the list
  std::array<std::uint16_t, kBalanceMasterFunds> rates{};  // thousandths of a percent
  std::array<std::int32_t, kBalanceMasterFunds> bases{};   // stotinki

  bool operator==(const BalanceMasterCorrection&) const = default;
};

void StorePayrollMasterCorrection(const PayrollMasterCorrection& entry,
                                  std::span<std::uint8_t, kPayrollMasterCorrectionSize> bytes);
PayrollMasterCorrection ParsePayrollMasterCorrection(
    std::span<const std::uint8_t, kPayrollMasterCorrectionSize> bytes);
void StoreBalanceMasterCorrection(const BalanceMasterCorrection& entry,
                                  std::span<std::uint8_t, kBalanceMasterCorrectionSize> bytes);
BalanceMasterCorrection ParseBalanceMasterCorrection(
    std::span<const std::uint8_t, kBalanceMasterCorrectionSize> bytes);

// Program folder + "PayrollMasterCorrections.bin" / "BalanceMasterCorrections.bin"
// (an existing file found without regard to case).
std::filesystem::path GetPayrollMasterCorrectionsPath();
std::filesystem::path GetBalanceMasterCorrectionsPath();

// Clears the array (158-byte items), then fills it with every entry of the
// employee, sorted.  A missing or unreadable file, a RecordId of 0 or no
// entry leaves it empty.  Returns the count.
int LoadPayrollMasterCorrections(std::uint32_t recordId, StructuredArray& entries);
// A form's change of the employee's entries, from those it read (`read`,
// as the load gave them) to those it has: each month whose entry was added,
// changed or taken away goes over the employee's entries as the file holds
// them at the write, under the file's writer lock, item by item (an amount
// of a payroll entry, a fund of a balance entry; a month another copy took
// away meanwhile is one of no corrections); the others stay as the file has
// them.  kRefused, the file unchanged, when a month or fund the form changed
// or took away is not there as it showed it any more (another program
// changed or removed it: ApplyShownChanges); kFailed, the file unchanged,
// when the file cannot be held, read whole or written, its size is not a
// multiple of the entry size, the RecordId is 0, an item is of another size
// or another employee, or a balance entry would hold more than 35 funds.
enum class [[nodiscard]] MasterCorrectionStore : std::uint8_t { kStored, kRefused, kFailed };
MasterCorrectionStore StorePayrollMasterCorrectionChanges(std::uint32_t recordId,
                                                          const StructuredArray& read,
                                                          const StructuredArray& entries);
// As the load above for the balance file (256-byte items); with month and
// year both 0 every entry of the employee, else only those of that month.
int LoadBalanceMasterCorrections(std::uint32_t recordId, StructuredArray& entries, int month,
                                 int year);
MasterCorrectionStore StoreBalanceMasterCorrectionChanges(std::uint32_t recordId,
                                                          const StructuredArray& read,
                                                          const StructuredArray& entries);

// The entries of one array as those of another, of the same item size (the
// entries a form read, kept beside those it changes).
void CopyMasterCorrections(const StructuredArray& from, StructuredArray& to);

// Stable sorts by RecordId, then the u16 year at byte 5, then the u8 month at
// byte 4 (the first record's month of a payroll entry).
void SortPayrollMasterCorrections(StructuredArray& entries);
void SortBalanceMasterCorrections(StructuredArray& entries);

// The offset of the first entry of the RecordId in an open file of entries of
// the given size sorted by a leading u32 RecordId; none when there is none or
// a read fails.
std::optional<std::uint64_t> FindFirstEntryOfRecord(const FileHandle& file, std::uint32_t recordId,
                                                    std::size_t entrySize, std::uint64_t fileSize);

// Where the start-up check reports a file it could not use (the user
// interface shows the 1251 message); nothing by default.
using MasterCorrectionsMessageSink = std::function<void(const std::string& message)>;
void SetMasterCorrectionsMessageSink(MasterCorrectionsMessageSink sink);

// The start-up check of PayrollMasterCorrections.bin, run once before the
// tables are used.  A file of 142-byte entries (two 69-byte records) or of
// 81-byte entries (one record, stray bytes after the last whole entry
// dropped) is converted to 158-byte entries; a file of 158-byte entries is
// kept.  Each layout counts only when every entry has a RecordId above 0 and
// not below the one before, and months 1-12 and years 2000-2099 (2000-2100
// for 158 bytes) in its records; a file is tried as 142-byte entries first
// (when its size allows), then as 158-byte entries, and only when its size is
// no multiple of 158 as 81-byte entries.  A converted file keeps its old
// bytes beside it ("PayrollMasterCorrections.bin.old", numbered when taken).
// A file that fits no layout is moved aside under such a name, so the
// entries are neither lost nor searched in a wrong order, and the sink is
// told; the program then starts without master corrections.
void UpgradePayrollMasterCorrections();
