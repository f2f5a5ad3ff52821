// The leave balance files of the program folder, each held whole in memory as
// one program-wide sorted array for the life of the personnel program:
//
// - OldYearsRests.bin: per employee and kind the year from which the leave
//   computation starts and the rests carried into it (13-byte OldYearsRest,
//   sorted by employee, then kind; files of the older 9- and 12-byte items
//   are converted when loaded and written anew at the next save);
// - StaffDueDays.bin: per employee, kind and year the due days of kinds whose
//   due days are set per employee, with rests typed by hand (12-byte
//   StaffDueDaysEntry, sorted by employee, kind, year).
//
// Both are StructuredArray file images: a 128-byte header, then the items.
// The start-up loads them after the tables are registered (LoadOldYearsRests,
// LoadStaffDueDays, SeedStaffDueDays); the shut-down frees them.  They are
// used on the main thread only, and loaded again there when another copy of
// the program changed a file (the register's "old years' rests" and
// "individual due days", shared/records/kept_data.h) and this one has no
// change of its own still to save.  A missing, short or inconsistent file gives
// an empty array without a message; a failed save leaves the old file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "shared/calendar/absences.h"

// ---- OldYearsRests.bin --------------------------------------------------------

struct OldYearsRest {
  std::uint32_t employee = 0;  // staff RecordId
  std::uint16_t kind = 0;
  std::uint16_t startYear = 0;          // the same in all items of an employee; 0 = not set
  std::uint8_t lastYearRest = 0;        // at the start year
  std::uint8_t yearBeforeLastRest = 0;  // at the start year
  std::uint8_t rest2010 = 0;
  std::uint16_t restUpTo2009 = 0;

  friend bool operator==(const OldYearsRest&, const OldYearsRest&) = default;
};
inline constexpr std::size_t kOldYearsRestSize = 13;
void StoreOldYearsRest(const OldYearsRest& item, std::span<std::uint8_t, kOldYearsRestSize> bytes);
OldYearsRest ParseOldYearsRest(std::span<const std::uint8_t, kOldYearsRestSize> bytes);

// Program folder + "OldYearsRests.bin" (an existing file found without
// regard to case).
std::filesystem::path GetOldYearsRestsPath();

// Creates the array, or empties it.
void CreateOldYearsRests();
// Creates or empties the array and loads the file: 13-byte items as they
// are, 9- and 12-byte items converted; then sorts.
void LoadOldYearsRests();
// The items of a file of 9-byte (employee, kind, 2010 rest, rest up to 2009)
// or 12-byte items (... start year, last-year rest, 2010 rest, rest up to
// 2009) replace the array's, the missing fields 0, sorted.  False, and
// nothing changed, when the file does not load with that item size.
bool ConvertOldYearsRests9(const std::filesystem::path& path);
bool ConvertOldYearsRests12(const std::filesystem::path& path);
// Sorts and writes the file whole or not at all; false when it failed or the
// array does not exist.
[[nodiscard]] bool SaveOldYearsRests();
// The items as they are now, and such a copy put back in place of the
// array's: edits whose save failed are taken back so, and nothing shows
// them as stored.  The next save still starts from the file as last read.
std::vector<OldYearsRest> OldYearsRestItems();
void PutBackOldYearsRests(const std::vector<OldYearsRest>& items);
void FreeOldYearsRests();
bool OldYearsRestsExist();
int OldYearsRestCount();
// The item at the index; all zero outside the array.
OldYearsRest OldYearsRestAt(int index);
// The index of the employee's first item; -1 when none.
int FindOldYearsRestsOfEmployee(std::uint32_t employee);
// True when the employee has an item of the kind.  out always names the
// employee and kind and carries a start year: the one of his first item,
// else (and when that is 0) DefaultLeaveStartYear; the rests of the kind's
// item when it exists, else 0.
bool FindOldYearsRest(std::uint32_t employee, std::uint16_t kind, OldYearsRest& out);
// Stores the item (nothing for employee or kind 0, or without the array):
// its start year goes into every item of the employee; an item of the same
// kind is overwritten, else it is added in order.  Not written to disk.
void UpdateOldYearsRest(const OldYearsRest& item);

// The start year of the employee's leave computation when none is stored:
// 2011 when his first absence began in 2011 or before; else the year of his
// hire date (staff field 364, "dd.mm.yyyy") when after 2010; else the
// current year.
int DefaultLeaveStartYear(std::uint32_t employee);
// The year of the employee's first absence with a valid start date, in the
// order of his absence list; 0 when none.
int FirstAbsenceYear(std::uint32_t employee);
// While it lives, the employee's absences are those given, not the file's,
// for FirstAbsenceYear on this thread: a check made under the writer's lock
// of Absences.stdf counts by the lines it holds (and does not read the file
// again).
class AbsencesInHand {
 public:
  AbsencesInHand(std::uint32_t employee, std::span<const AbsenceItem> absences);
  ~AbsencesInHand();
  AbsencesInHand(const AbsencesInHand&) = delete;
  AbsencesInHand& operator=(const AbsencesInHand&) = delete;
  std::uint32_t Employee() const { return employee_; }
  std::span<const AbsenceItem> Absences() const { return absences_; }

 private:
  std::uint32_t employee_;
  std::span<const AbsenceItem> absences_;
  const AbsencesInHand* outer_;
};
// The current year for DefaultLeaveStartYear; tests set a fixed one, an
// empty function is the local clock again.
void SetLeaveClockYear(std::function<int()> currentYear);

// ---- StaffDueDays.bin ---------------------------------------------------------------

struct StaffDueDaysEntry {
  std::uint32_t employee = 0;
  std::uint16_t kind = 0;
  std::uint16_t year = 0;
  std::uint8_t dueDays = 0;
  std::uint8_t manual = 0;              // 1: the rests below were typed by hand
  std::uint8_t lastYearRest = 0;        // used when manual
  std::uint8_t yearBeforeLastRest = 0;  // used when manual

  friend bool operator==(const StaffDueDaysEntry&, const StaffDueDaysEntry&) = default;
};
inline constexpr std::size_t kStaffDueDaysEntrySize = 12;
void StoreStaffDueDaysEntry(const StaffDueDaysEntry& entry,
                            std::span<std::uint8_t, kStaffDueDaysEntrySize> bytes);
StaffDueDaysEntry ParseStaffDueDaysEntry(
    std::span<const std::uint8_t, kStaffDueDaysEntrySize> bytes);

// Program folder + "StaffDueDays.bin" (found without regard to case).
std::filesystem::path GetStaffDueDaysPath();

void CreateStaffDueDays();
// Creates or empties the array, loads the file and sorts.
void LoadStaffDueDays();
[[nodiscard]] bool SaveStaffDueDays();
// As OldYearsRestItems and PutBackOldYearsRests.
std::vector<StaffDueDaysEntry> StaffDueDaysItems();
void PutBackStaffDueDays(const std::vector<StaffDueDaysEntry>& items);
void FreeStaffDueDays();
bool StaffDueDaysExist();
int StaffDueDaysCount();
StaffDueDaysEntry StaffDueDaysAt(int index);
int FindStaffDueDaysOfEmployee(std::uint32_t employee);
// out is zeroed and given the keys; true and the whole entry when it exists.
bool FindStaffDueDays(std::uint32_t employee, std::uint16_t kind, std::uint16_t year,
                      StaffDueDaysEntry& out);
// Stores the entry (nothing for a key of 0, or without the array): the entry
// of the same keys is overwritten whole, else it is added in order.
void UpdateStaffDueDays(const StaffDueDaysEntry& entry);
// When the array is empty: the 2009-2011 entries of every AbsDays.dat record
// (deleted ones too) become due-days entries (due days the low byte, manual
// 0, no rests).  Not saved here.
void SeedStaffDueDays();

// ---- search ---------------------------------------------------------------------------

// The index of the first item whose leading u32 is the key, in items of the
// size sorted by it (unsigned); -1 when none, or without items.
int FindFirstItemOfEmployee(std::uint32_t key, const std::uint8_t* items, int count,
                            std::size_t itemSize);
