// The extra payments store: one-off payments paid in one month for a longer
// period (pay for achieved results, code 10190, and the 13th salary, code
// 10195), one entry per employee, year and payment code, kept in the text
// table ExtraPayments.stdf of the program folder (key = the employee's Staff
// RecordId).
//
// A line of the file:
//   employee;year;code;amount;pay month;pay year;deduct;from;to;included;declared;last sum
// the first six "%u" always, the dates "dd.mm.yyyy" only when valid, the
// other numbers "%u" only when not 0.
//
// The table object is one program-wide object (or none).  The payroll
// engine's recalculation reads entries through FindExtraPayment; the main
// thread opens, checks, back-fills and writes.  Every operation goes to the
// file anew; nothing is cached between calls.  With no table every read finds
// nothing and nothing is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/shown_values.h"
#include "shared/text/text_table.h"

inline constexpr std::uint32_t kExtraPaymentResults = 10190;  // pay for achieved results
inline constexpr std::uint32_t kExtraPaymentThirteenth = 10195;

// One entry; its 32-byte form (StoreExtraPaymentEntry) is packed,
// little-endian: employee 0, year 4, code 6, amount 10, pay month 14, pay
// year 15, deduct 17, spread from 18-21 (u8 day, u8 month, u16 year), spread
// to 22-25, included 26, declared 27, last-month sum 28.
struct ExtraPaymentEntry {
  std::uint32_t employee = 0;
  std::uint16_t year = 0;     // the year the entry belongs to
  std::uint32_t code = 0;     // 10190 or 10195
  std::uint32_t amount = 0;   // cents of the pay month's currency
  std::uint8_t payMonth = 0;  // month in which the sum is paid
  std::uint16_t payYear = 0;
  std::uint8_t deduct = 0;  // 1 = deducted again in the payslip of the pay month
  std::uint8_t fromDay = 0, fromMonth = 0;
  std::uint16_t fromYear = 0;
  std::uint8_t toDay = 0, toMonth = 0;
  std::uint16_t toYear = 0;
  std::uint8_t included = 0;       // 1 = the monthly shares are in the payslips
  std::uint8_t declared = 0;       // 1 = the declaration records were updated
  std::uint32_t lastMonthSum = 0;  // cents written into the item of the spread-to month

  bool operator==(const ExtraPaymentEntry&) const = default;
};
inline constexpr std::size_t kExtraPaymentEntrySize = 32;

void StoreExtraPaymentEntry(const ExtraPaymentEntry& entry,
                            std::span<std::uint8_t, kExtraPaymentEntrySize> bytes);
ExtraPaymentEntry ParseExtraPaymentEntry(
    std::span<const std::uint8_t, kExtraPaymentEntrySize> bytes);

// -1, 0 or 1 by employee, then payment code, then year.
int CompareExtraPayments(const ExtraPaymentEntry& a, const ExtraPaymentEntry& b);

// ---- lines ---------------------------------------------------------------------

// The entry's line, ended with CR LF, into `line`; its length.
std::size_t FormatExtraPaymentLine(std::string& line, const ExtraPaymentEntry& entry);
// Zeroes the entry and reads the twelve fields of the line: numbers from the
// first digit of their field (the low bits kept for the narrow ones), dates
// only when valid, missing fields 0.  False when employee, year, code or
// amount is 0.
[[nodiscard]] bool ParseExtraPaymentLine(ExtraPaymentEntry& entry, std::string_view line);

// ---- the table -----------------------------------------------------------------

// Program folder + "ExtraPayments.stdf" (an existing file found without
// regard to case).
std::filesystem::path ExtraPaymentsPath();
// OpenExtraPaymentsTable on ExtraPaymentsPath().
void OpenExtraPayments();
// Destroys any table object, then a new one on the path is scanned; a
// missing file gives an empty, usable table.
void OpenExtraPaymentsTable(const std::filesystem::path& path);
// Destroys the table object (none afterwards).
void CloseExtraPayments();
// Closes the object's file handle and keeps the object; nothing when there
// is none.
void CloseExtraPaymentsFile();
// The table object; null when none is open.
std::shared_ptr<TextDataTable> ExtraPaymentsTable();

// ---- entries -------------------------------------------------------------------

// Every entry of the employee that parses, sorted (CompareExtraPayments);
// none for employee 0 or without a table.
std::vector<ExtraPaymentEntry> LoadEmployeeExtraPayments(std::uint32_t employee);
// The same, only those of the year.
std::vector<ExtraPaymentEntry> LoadEmployeeYearExtraPayments(std::uint32_t employee, int year);
// Zeroes out and sets its employee, year and code; when all three are
// nonzero, the employee's entry of that year and code is copied over it.  An
// absent entry therefore reads as the key with every other field 0.
void FindExtraPayment(std::uint32_t employee, int year, std::uint32_t code, ExtraPaymentEntry& out);
// Replaces the entry of the same employee, year and code, or adds it, in the
// employee's lines as the file holds them when it is written.  Nothing
// (false) without a table or with employee, year or code 0; false when the
// file could not be written.  A form's change goes through
// StoreExtraPaymentChange.
[[nodiscard]] bool SaveExtraPayment(const ExtraPaymentEntry& entry);
// Removes the entry from the employee's lines as the file holds them (none
// left: his lines go).  Nothing (false) when one of the three is 0 or there
// is no such entry.
[[nodiscard]] bool DeleteExtraPayment(std::uint32_t employee, int year, std::uint32_t code);

// The entries a form shows, by payment code.
using ShownExtraPayments = ShownValues<std::uint32_t, ExtraPaymentEntry>;
// What became of a store of a form's change of an entry.
enum class ExtraPaymentStore : std::uint8_t {
  kStored,   // stored, or nothing to store
  kRemoved,  // refused: another program removed the entry changed, or changed
             // the entry taken away
  kFailed,   // the file could not be written, or there is no table
};
// Stores a form's change of one entry (as shown, none when it showed none;
// as it is now, none when its user took it away) over the employee's lines
// as the file holds them when it is written (read under the writer's lock,
// so that no other writer comes between); his other entries stay as they
// are.  The entry of the same year and code takes only what the form's user
// changed of it (the sum, the pay month with its year, the deduction, each
// date, the included and declared marks, the last month's sum, each on its
// own): what another program changed of it meanwhile stays.  A change of an
// entry the file no longer holds, and a taking away of one not as shown any
// more, is refused (kRemoved: ApplyShownChanges).  A new entry where another program stored one of the
// same year and code meanwhile puts over it what the form set.  Nothing is
// written when the lines stay as they were.
ExtraPaymentStore StoreExtraPaymentChange(const ShownExtraPayments::Change& change);
// True when two entries of the file share employee, year and code; false
// without a table.
bool CheckExtraPaymentsDuplicates();
// At start-up: an included entry of 2024 or 2025 with a valid spread-to date
// and no last-month sum takes that sum from the employee's SalData item
// (field 10157, or 10195 for the 13th salary) of the spread-to month: the
// live record for the current month of System.cfg and later, else the
// corrected month archive, else the plain one.  Returns 0.
int BackfillExtraPaymentsPaid();
