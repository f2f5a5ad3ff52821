// The archiving of the data by the user and its restore.
//
// Archives: Data.zip (the data files of the program folder), Blanks.zip (the
// templates of the Blanks folder), A<year>.zip (the month archives of a
// year) and, on restore only, Arch.zip (a whole Archives folder).
//
// A restore takes archives from outside: each is read whole and every entry
// checked before anything is written; only plain names of the kind the
// archive holds are taken, within a limit of entries and bytes.  The
// entries are unpacked into the scratch folder and checked there, and only
// then take the places of the data files together (a swap with a journal,
// put back at the next start when the program stops half-way).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The scratch folder of the program folder, and the journal of a restore.
inline constexpr std::string_view kZipScratchFolder = "TempZipFiles";
inline constexpr std::string_view kRestoreJournal = "RestoreJournal";

// Limits of one archive on restore.
inline constexpr std::size_t kMaxRestoreEntries = 20000;
inline constexpr std::uint64_t kMaxRestoreEntryBytes = 512ull << 20;
inline constexpr std::uint64_t kMaxRestoreArchiveBytes = 2ull << 30;

// Whether a file of the Archives folder belongs to the year: ".log" and
// ".stdf" files to every year, R<mm>_<yy>_<kind>.bin to 2000 + yy, a
// name_mm_yy.dat to 2000 + yy.
bool IsArchiveFileOfYear(std::string_view name, int year);
// Whether the file name (after the last '\', '/' or ':') is a backup archive:
// Data.zip, Blanks.zip, Arch.zip (year 0) or A<year>.zip with a year of
// 2000-2100, letter case aside.
bool IsBackupZipName(std::string_view path, int& year);

// The corrected month archives of the year (SC_, PC_ and SDC_ of each
// month), as names in the Archives folder.
std::vector<std::string> CorrectedMonthFileNames(int year);

// One zip of the numbered-disk plan.
struct ZipFileEntry {
  int disk = 0;
  std::uint32_t size = 0;
  std::string name;
};
inline constexpr std::uint64_t kFloppyDiskBytes = 1048576;
// The zips of the folder (names not beginning with '.').
std::vector<ZipFileEntry> ListZipFiles(const std::filesystem::path& folder);
// Sorts the zips largest first and gives each its disk; the number of disks.
int PlanFloppyDisks(std::vector<ZipFileEntry>& entries);
// "ZIP_%02d_%02d".
std::string FloppyLabel(int disk, int count);
// The disk count of a label "ZIP_dd_nn"; 1 for any other.
int DiskCountOfLabel(std::string_view label);

// The folder that stands in for the floppy drive: PAYROLL_FLOPPY_DRIVE when
// set, else none.  Its label is kept in the file ".volume-label" in it.
std::filesystem::path FloppyDriveFolder();
std::string ReadVolumeLabel(const std::filesystem::path& folder);
[[nodiscard]] bool WriteVolumeLabel(const std::filesystem::path& folder, std::string_view label);

// Copies a file whole (a temporary beside the target renamed over it) and
// reads it back; false when the copy is not the same.
[[nodiscard]] bool CopyFileChecked(const std::filesystem::path& source,
                                   const std::filesystem::path& target);

struct RestoreResult {
  bool ok = false;
  // Entries refused, as "<archive>: <entry>" (1251 text).
  std::vector<std::string> refused;
  // Otherwise the file that failed and why.
  std::string file;
  std::string reason;
};

// Restores the backup archives found in the scratch folder over the program
// folder: all of them or, on any failure, nothing.  A year archive first
// takes away the year's corrected month archives that it does not bring.
RestoreResult RestoreArchives(const std::filesystem::path& programFolder,
                              const std::filesystem::path& scratch);
// A restore that a crash cut off is put back; true when there was none or
// it went back.
[[nodiscard]] bool RollBackUnfinishedRestore(const std::filesystem::path& programFolder,
                                             bool& found);
