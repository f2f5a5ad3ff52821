// The archiving of the data by the user and its restore.
//
// Archives: Data.zip (the data files of the program folder), Blanks.zip (the
// templates of the Blanks folder), A<year>.zip (the month archives of a
// year) and, on restore only, Arch.zip (a whole Archives folder).
//
// A restore takes archives from outside: the entries of every archive are
// listed and checked before anything is written; only names of the kind the
// archive holds are taken, within a limit of entries per archive and of
// bytes for the whole restore (RestoreCap), counted from the sizes the
// entries declare.  The entries are then unpacked, streamed and held to
// their declared sizes, straight into the journal of a swap, and only then
// take the places of the data files together (put back at the next start
// when the program stops half-way).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/folder_work.h"

// The scratch folder of the program folder (the journal of a restore,
// kRestoreJournal, is named in folder_work.h).
inline constexpr std::string_view kZipScratchFolder = "TempZipFiles";

// Limits of one archive on restore.
inline constexpr std::size_t kMaxRestoreEntries = 20000;
inline constexpr std::uint64_t kMaxRestoreEntryBytes = 512ull << 20;

// The bytes a whole restore may unpack: kRestoreFolderFactor times the data
// folder's size, but at least kMinRestoreCap (a new installation restores a
// company's backup into an almost empty folder), and never more than nine
// tenths of the free space of its disk.
inline constexpr std::uint64_t kRestoreFolderFactor = 4;
inline constexpr std::uint64_t kMinRestoreCap = 1ull << 30;
std::uint64_t RestoreCapOf(std::uint64_t folderBytes, std::uint64_t freeBytes);
// The cap of a restore into the program folder: the size of its files (the
// scratch folder's aside) and the free space of its disk.
std::uint64_t RestoreCap(const std::filesystem::path& programFolder);

// The parts of a backup, and the names of the entries each part's archive
// may hold: the data, a plain name of the data-file masks; the templates, a
// name with an extension; the month archives, an archive file of some year.
// The templates and the month archives may lie in subfolders: plain names
// joined by '/', at most kMaxBackupFolderDepth folders deep.  No name begins
// with '.' or holds '\', ':' or a control character.  The month-end backup
// packs only such names, and the restore takes no other.
enum class BackupPart { Data, Blanks, Archives };
inline constexpr int kMaxBackupFolderDepth = 8;
bool IsBackupEntryName(BackupPart part, std::string_view name);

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

// Copies a file whole, streamed (a temporary beside the target renamed over
// it), and reads it back; false when it fails or the copy is not the same,
// and then `why`, when given, receives the reason (1251, as FileErrorText
// words it).
[[nodiscard]] bool CopyFileChecked(const std::filesystem::path& source,
                                   const std::filesystem::path& target, std::string* why = nullptr);

struct RestoreResult {
  bool ok = false;
  // Entries refused, as "<archive>: <entry>" (1251 text).
  std::vector<std::string> refused;
  // Otherwise the file that failed and why.
  std::string file;
  std::string reason;
  // With ok: the closes the restore undoes, their months as MakeMonthKey
  // gives them, oldest first, and the folder their archives go to (none
  // when it undoes none).
  std::vector<int> undone;
  std::filesystem::path keptFolder;
  // With ok: the other files of Archives that the restore replaces with
  // other bytes or takes away (a year's corrected copies it does not bring),
  // as names in Archives, and the months of the month archives and
  // corrected copies among them, oldest first.  They are kept in
  // `keptFolder` too.
  std::vector<std::string> replaced;
  std::vector<int> replacedMonths;
};

// Checks the backup archives among the files (the names IsBackupZipName
// takes) as the restore will, without writing anything: every entry's
// name, the number of entries, and the bytes they declare together with the
// archives' own sizes against the restore's cap.  ok when the restore may
// go on.
RestoreResult CheckRestoreArchives(const std::filesystem::path& programFolder,
                                   std::span<const std::filesystem::path> zips);
// What a restore of the backup archives among the files does to the closed
// months, found as the restore finds it, without writing anything.  The
// month of the data after the restore is that of the System.cfg it brings,
// else the folder's.  Refused, naming the file and why, when the System.cfg
// it brings cannot be read or holds a month that is not 1-12 or a year
// outside 2000-2099 (those the archives' names can hold), or when it
// brings a month archive or corrected copy of the data's month or a later
// one (such a month could never be closed).  Else ok: a restore that brings
// System.cfg undoes the closes of its month and the later ones whose
// archives are in Archives (`undone`), and their archives, with their
// corrected copies, are to be kept in `keptFolder`, a new folder
// OldData-<date-time>/Archives of the program folder (NewOldDataFolder)
// where nothing reads them as archives, with every other file of Archives
// the restore replaces with other bytes or takes away (`replaced`).  A file
// of Archives that cannot be read to be compared refuses it, named.
RestoreResult PlanRestoreCloses(const std::filesystem::path& programFolder,
                                std::span<const std::filesystem::path> zips);
// The months of `undone`, a run of months one after another as its first
// and last: "11.2025 - 02.2026, 05.2026".
std::string UndoneMonthsText(std::span<const int> undone);
// Restores the backup archives found in the scratch folder over the program
// folder: all of them or, on any failure, nothing.  It is refused, with
// nothing changed, as PlanRestoreCloses says.  A year archive first takes
// away the corrected month archives of its year, and of every other year
// whose month archives it brings, that it does not bring.  No file of
// Archives is lost: those of the closes it undoes are moved, with their
// corrected copies, into the kept folder (`keptFolder`, the one
// PlanRestoreCloses named, while it is not made yet; else a new one), and
// every other one it replaces with other bytes or takes away is copied
// there, in the same swap as the data, so a restore cut off anywhere leaves
// them in Archives or there.  An archive that cannot be read to be kept is
// named in the refusal.
// The euro converter's marker agrees with the data restored: data of a
// month up to 12.2025 (System.cfg as it is after the restore) take it
// away, with its copy in a close's journal, and never get the one an
// archive brings; data of a month in euro keep the marker that is there or
// get the archive's.  While another program restores (the journal held) it
// fails, doing nothing.
RestoreResult RestoreArchives(const std::filesystem::path& programFolder,
                              const std::filesystem::path& scratch,
                              const std::filesystem::path& keptFolder = {});
// A restore that a crash cut off is put back; true when there was none or
// it went back.
[[nodiscard]] bool RollBackUnfinishedRestore(const std::filesystem::path& programFolder,
                                             bool& found);
