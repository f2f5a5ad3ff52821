// StaffHolidayBases.bin: the holiday-pay base of each past month of each
// employee, in stotinki (euro cents from January 2026), which the payroll
// program keeps open while it runs.  A base stored here wins over the one in
// the month's base sums (base_sums.h).
//
// The file, in the program folder, has no header: entries of 54 bytes,
// little-endian, sorted by RecordId and then year:
//   u32 employee RecordId, u16 year, i32 [12] base of months 1-12 (0 = none).
//
// Whether the file is open is module state with a lock of its own, so the
// recalculation's reads never meet a write of the main thread.  The file
// itself is taken only while it is read (whole, and kept in memory while it
// does not change) or written (under the writer's lock): another program
// reads and writes it meanwhile, and what it wrote is read here.  While the
// file is closed (around backups, restores and the month close) reads find
// no bases and writes are refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct StaffHolidayBase {
  std::uint32_t recordId = 0;
  std::uint16_t year = 0;
  std::array<std::int32_t, 12> bases{};  // stotinki

  bool operator==(const StaffHolidayBase&) const = default;
};
inline constexpr std::size_t kStaffHolidayBaseSize = 54;

void StoreStaffHolidayBase(const StaffHolidayBase& entry,
                           std::span<std::uint8_t, kStaffHolidayBaseSize> bytes);
StaffHolidayBase ParseStaffHolidayBase(std::span<const std::uint8_t, kStaffHolidayBaseSize> bytes);

// Program folder + "StaffHolidayBases.bin" (an existing file found without
// regard to case).
std::filesystem::path GetStaffHolidayBasesPath();
// Program folder + "HolidayBase.bin": a 128-byte file of zeros whose presence
// marks that the one-time filling of the holiday bases has run.
std::filesystem::path GetHolidayBaseMarkerPath();

// Opens the file, creating it empty when missing; returns the entry count
// (0 when it could not be opened or read).  A file whose size
// is no multiple of 54 is first copied aside ("StaffHolidayBases.bin.bak", or
// a numbered name) and cut to its whole entries, and the repair is written to
// Errors.log; when the copy cannot be made, the whole entries are read and
// every write is refused.
int OpenStaffHolidayBases();
// Closes the file; reads find nothing and writes are refused until it is
// opened again.
void CloseStaffHolidayBases();
bool StaffHolidayBasesOpen();
int StaffHolidayBaseCount();

// The base of the month (x 0.01) when the month is 1-12 and the employee's
// entry of the year has it; else false and 0.  Entries of one employee and
// year that follow each other (a damaged file's) are read together; a month
// they hold differently has no base.
[[nodiscard]] bool GetHolidayBase(std::uint32_t recordId, int month, int year, double& base);
// An employee's entries of a year in the file: his RecordId and the year.
using HolidayBaseKey = std::pair<std::uint32_t, int>;
// The employees and years whose entries in the file are damaged, as the
// user reads it before the file's path: "Файлът е повреден при записите на
// служител N за YYYY г.:" (1251 text; a few keys named, the rest counted).
std::string HolidayBasesDamagedText(std::span<const HolidayBaseKey> keys);

// Stores the month's base in the employee's entry of the year: in place when
// the entry exists, else a new entry is inserted in order (the file is
// rewritten through a temporary file).  False for a month
// outside 1-12, while the file is closed, and when the write failed (the file
// is as it was); when the file is damaged at the employee's entries of the
// year, with that key in `damaged` when given.
[[nodiscard]] bool SaveHolidayBase(std::uint32_t recordId, int month, int year, std::int32_t cents,
                                   std::vector<HolidayBaseKey>* damaged = nullptr);
// A month's base of an employee, for SaveHolidayBases.
struct HolidayBaseToStore {
  std::uint32_t recordId = 0;
  int month = 0;
  int year = 0;
  std::int32_t cents = 0;
};
// Stores the bases as SaveHolidayBase stores each, with one write of the
// file: in place for the bases of one existing entry, else the whole file
// once through a temporary file.  False, and the file as it was, for a month
// outside 1-12, while the file is closed, when the write failed, and when
// the file is damaged where a base goes (HolidayBasesImageWith).  With
// `damaged` given, the bases of an employee and year where the file is
// damaged are left out instead, their keys put there, and the others stored.
[[nodiscard]] bool SaveHolidayBases(std::span<const HolidayBaseToStore> bases,
                                    std::vector<HolidayBaseKey>* damaged = nullptr);

// Merges the months of another entry of the same employee and year: a month
// that only one of them holds is kept.  False, and `into` as it was, when
// both hold a different base for one month.
[[nodiscard]] bool MergeHolidayBaseMonths(StaffHolidayBase& into, const StaffHolidayBase& other);

// An image of the file with bases put in: the bytes, and the entry that may
// be written in place of its old bytes when it is the only one changed.
// Without bytes, whether the file is damaged, and where: the employee and
// year.
struct HolidayBasesImage {
  std::optional<std::vector<std::uint8_t>> bytes;
  bool damaged = false;
  HolidayBaseKey damagedKey{};
  std::optional<std::uint64_t> inPlace;  // entry index
};
// The whole entries of an image of the file with the bases put in, as
// SaveHolidayBase puts each: every entry that gets no base is copied through
// as it is, unread, so the work follows the bases, not the years the file
// holds.  Entries of one employee and year that follow each other (a
// damaged file's) become one with the months of all; no bytes when two of
// them hold different bases for one month, when the entries are out of order
// where a base goes, or for a month outside 1-12.
HolidayBasesImage HolidayBasesImageWith(std::span<const std::uint8_t> image,
                                        std::span<const HolidayBaseToStore> bases);
