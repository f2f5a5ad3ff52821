// The staff order on disk and the staff filter.
//
// Staff.ndx in the program folder holds the order: the u32 RecordIds of the
// staff table (1000), little-endian, without a header.  The payroll program
// only reads it; the personnel program writes it when its edits changed the
// order (staff_index.h).  Employees come by employer, then division, then
// employee number, with the employees out of the list (records flagged
// deleted) at the end.
//
// The staff filter (employer, division, contract kind, out-of-list switch)
// chooses which employees the grid, the reports, the bank files and the
// payroll walks visit.  A walk over the employees:
//
//   for (auto id = FirstFilteredStaff(); id != 0; id = NextFilteredStaff(id)) ...
//
// The walk and the filter functions take the staff-index lock only for each
// look at the order, never while they read a staff record; they run on the
// main thread or inside a step that holds the lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/staff_index.h"

// Program folder + "Staff.ndx" (an existing file found without regard to
// case).
std::filesystem::path GetStaffIndexPath();

// What places one employee in the order.
struct StaffOrderKey {
  std::int32_t employer = 0;
  std::int32_t division = 0;
  std::string number;  // the first 30 bytes of field 100 (1251 text)
  bool outOfList = false;
};
// The key of a staff record image.
StaffOrderKey MakeStaffOrderKey(std::span<const std::uint8_t> record);
// Negative when a comes before b, positive when after, 0 only for equal
// numbers of the same employer and division on the same side of the list.
// The first difference decides: employees in the list first; employer id
// ascending with 0 last; division id ascending with 0 last; the number by
// byte value with an empty number last.
int CompareStaffOrder(const StaffOrderKey& a, const StaffOrderKey& b);

// Rebuilds the order from every staff record that can be read, in table
// order; equal employees keep table order.  The changed flag stays.
void BuildStaffIndex();
// Reads Staff.ndx and reconciles it with table 1000: a repeated id keeps its
// first place only, ids the table does not hold are dropped, and the
// table's other records are appended in table order.  An employee out of
// the list whose employer (field 310) is 0 or not in table 1300 gets the
// first employer of table 1300 (none: the field is removed) and his record
// is written back.  A missing, empty or unreadable file builds the order
// instead.  The changed flag stays; the file is never written here.  The
// order is the register's "staff order" (kept_data.h): read again, before
// the next calculation or look, when another program changed Staff.dat or
// Staff.ndx.
void LoadStaffIndex();
// Writes the order with WriteFileAtomic when it holds any id, and clears the
// changed flag.  False when a write failed.
[[nodiscard]] bool SaveStaffIndex();
// Saves when the order changed, then drops the order.  At shut-down, after
// the background thread has ended.
void FreeStaffIndex();

// ---- the staff filter ---------------------------------------------------------

struct StaffFilter {
  std::int32_t employer = 0;      // 0: any
  std::int32_t division = 0;      // 0: any
  std::uint8_t contractKind = 0;  // 0: any; else the number in field 1
  bool outOfList = false;         // true: only employees out of the list; false: only those in it

  friend bool operator==(const StaffFilter&, const StaffFilter&) = default;
};

void SetStaffFilter(const StaffFilter& filter);
StaffFilter GetStaffFilter();
// Whether the staff record passes the filter; false for id 0 and a record
// that cannot be read.
bool StaffMatchesFilter(std::uint32_t staffId, const StaffFilter& filter);
bool StaffMatchesCurrentFilter(std::uint32_t staffId);

// The first / last id of the order that passes the current filter; 0 when
// none does.
std::uint32_t FirstFilteredStaff();
std::uint32_t LastFilteredStaff();
// The next / previous id after / before the given one that passes the
// filter; 0 when there is none, when the id is not in the order, and when the
// order holds fewer than two ids.
std::uint32_t NextFilteredStaff(std::uint32_t staffId);
std::uint32_t PrevFilteredStaff(std::uint32_t staffId);
// Every id of the order that passes the current filter, in its order: the
// walk above in one look at the order, for a caller that lists them all.
std::vector<std::uint32_t> FilteredStaffIds();
