// Incomes of an employee from other employers during a year, kept in the
// text table OtherEmployers.stdf of the program folder and edited on the
// employee's screen; the annual tax equalisation and the yearly statements
// add them to the employee's own figures.
//
// The table is keyed by the employee's Staff RecordId; each entry is one line
// of ';'-separated fields:
//   0 the RecordId, 1 the year, 2 the employer's identification code, 3 the
//   employer's name, 4-9 the six amounts (number text, empty for 0), then for
//   each non-taxable income of code 101-199 and amount of at least 0.01 its
//   code and its amount.
// A ';' or a line break in the code or the name is written as ',' or a blank,
// so that the amounts stay in their fields.
//
// The table object is opened on first use and kept until
// FreeOtherEmployersTable.  The main thread uses it; the text table has its
// own lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/engine/tax_reliefs.h"
#include "shared/records/shown_values.h"

// One other employer's yearly data for an employee.
struct OtherEmployerIncome {
  static constexpr std::size_t kMaxCodeLength = 13;
  static constexpr std::size_t kMaxNameLength = 96;
  static constexpr int kMaxNonTaxable = 4;

  std::uint32_t employeeId = 0;
  std::uint16_t year = 0;
  std::string code;  // identification code, up to 13 characters
  std::string name;  // up to 96 characters
  double taxableIncome = 0;
  double advanceTax = 0;             // advance tax withheld
  double contributions = 0;          // mandatory contributions
  double reducedCapacityRelief = 0;  // relief for reduced working capacity
  double voluntaryInsurance = 0;     // voluntary insurance
  double healthLifeInsurance = 0;    // voluntary health insurance and life insurance
  std::array<std::uint16_t, kMaxNonTaxable> nonTaxableCodes{};  // 0 ends the list
  std::array<double, kMaxNonTaxable> nonTaxableAmounts{};

  bool operator==(const OtherEmployerIncome&) const = default;
};

// Program folder + "OtherEmployers.stdf" (an existing file found without
// regard to case).
std::filesystem::path GetOtherEmployersPath();
// Forgets the table object; the next use opens the file again.  Before
// backups, restores and the month close.
void FreeOtherEmployersTable();

// The entry of one line; false for a line whose RecordId or year is 0.
[[nodiscard]] bool ParseOtherEmployerLine(std::string_view line, OtherEmployerIncome& out);
// The line of an entry under the key, ended by CR LF.
std::string FormatOtherEmployerLine(std::uint32_t key, const OtherEmployerIncome& entry);

// The employee's valid entries in file order; none for key 0 or a missing
// file.
std::vector<OtherEmployerIncome> LoadOtherEmployers(std::uint32_t recordId);
// The entries of an employee as a form shows them, by their place in the
// list it read.
using ShownOtherEmployers = ShownValues<int, OtherEmployerIncome>;
// What the user changed from the list the form read (`shown`) to the list it
// has now: an entry of the list now equal to one shown is that one; one of
// the year and identification code (none for the correction of a year) of
// a shown entry left over is that entry changed; the rest are new, and the
// shown ones left over taken away.  Every entry now counts as the
// employee's.
std::vector<ShownOtherEmployers::Change> OtherEmployerChanges(
    std::uint32_t recordId, std::span<const OtherEmployerIncome> shown,
    std::span<const OtherEmployerIncome> now);
struct OtherEmployersStore {
  bool written = false;  // false: the file could not be written, nothing is stored
  // The places among the changes of those refused: another program removed
  // the entry changed.
  std::vector<std::size_t> refused;
};
// Stores a form's changes of the employee's entries over his lines as the
// file holds them when it is written (read under the writer's lock, so that
// no other writer comes between); his other entries stay as they are.  The
// entry a change is to is the one equal to it as shown, else the one of its
// year and code: another program changed that one meanwhile, and only what
// the form's user changed of it (the code, the name, each amount, the
// non-taxable incomes as one) goes over it.  A change of an entry found in
// neither way is refused; a taking away of one is done already.  A new
// entry equal to one of the file is there already; a new correction of a
// year that has one puts over it what the form set.  Nothing is written
// when the lines stay as they were.
OtherEmployersStore StoreOtherEmployerChanges(
    std::uint32_t recordId, std::span<const ShownOtherEmployers::Change> changes);

// Slots 1, 2, 3, 6 and 8 of the reliefs become the sums of the taxable
// income, advance tax, mandatory contributions, voluntary insurance and
// voluntary health and life insurance of the employee's entries of the year;
// the other slots keep their values.
void SumOtherEmployersForYear(std::uint32_t recordId, int year, TaxReliefs& reliefs);
