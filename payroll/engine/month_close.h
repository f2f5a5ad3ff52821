// The month close: the open month's four payroll tables are frozen as its
// archives, the per-employee values are carried into the next month, the
// month's base sums and declaration records are stored, every employee's
// lengths of service grow, and the next month is opened.
//
// The close is all or nothing.  Its table work is done in the memory of the
// registered tables; the archives, the changed tables and side files are
// written into a journal beside the data (FileSwap), and only when all of
// them are written and checked do they take the places of the old files.
// The current month in System.cfg is stored last.  Any failure puts every
// file back as it was, reloads the tables and says which file failed.  From
// the swap until the new month is stored the journal keeps the old files and
// the month-close flag of System.cfg is set, so a close cut off by a crash
// is found at the next start (FindUnfinishedMonthClose) and its files can be
// put back.  The close is finished when its journal is gone; a journal that
// cannot be removed after the new month was stored is told, and removed at
// the next start or close.
//
// The close into January 2026 hands the closed data to the euro converter
// and keeps 12.2025 as the current month until the converter has reported
// success (its exit code and its marker); otherwise everything is put back.
//
// The close is whole-folder work (FolderWork): it holds the data folder
// from its first read to its last write, so no other program writes the
// folder meanwhile, and it is refused, changing nothing, while other
// whole-folder work holds it.  Under that hold it first takes up every
// change another program made to the files the payslips are calculated
// from (the tables, the other files of what the program keeps: the work
// calendar, the absences, the individual calendars, the settings; see
// shared/records/kept_data.h) and calculates every employee's payslip
// again, so the archived payslips are the program's calculation of the
// archived records; a file it read that is gone, or a payslip that cannot
// be calculated, stops it with nothing changed.  It holds the engine lock
// throughout, so a background pass of the same program waits and then
// finds the month closed; the window keeps the recalculation out for the
// whole close all the same (StopRecalcThread before, StartRecalcThread
// after).  The month end (RunMonthEnd, payroll/main/month_end_work.h) packs
// the month-end backup before it, holding the folder from its look at the
// month on, and puts it in the last backup's place right before the close's
// files take theirs (MonthCloseHooks::beforeCommit).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/folder_work.h"
#include "shared/records/codec.h"

// ---- the steps --------------------------------------------------------------------

// A length of service ("1 г 11 м 25 д") grown by days in a month of
// daysPerMonth days: full runs of the month's days become months, twelve
// months a year; written back with the parts that are not 0.
std::string AddDaysToLengthText(std::string_view length, int days, int daysPerMonth);

// The SalData flags byte at the close of December: value 4 goes, value 8
// becomes 2 (and 2 goes without 8).  12 becomes 2, 5 becomes 1.
std::uint8_t YearEndSalDataFlags(std::uint8_t flags);

// The carry-over of one employee's SalData record into the next month: the
// text of field 14402 goes into 14002 (14002 goes when it is empty), and the
// monthly input of every payment kind of the catalogue goes, except the
// codes 10000, 14005, 14010, 14012, 14015, 14020, 14025 and 14026, the
// absences, the kinds kept at the month close and kinds without an input.
// In the record; the catalogue's lock is taken.
void ResetMonthlyInputs(RecordSpan salData);
// The same on the employee's record of the registered SalData table, in
// memory; false when he has none.
[[nodiscard]] bool ResetMonthlyInputs(std::uint32_t recordId);

// The copy of the table's file to its archive of the month, read back whole
// and compared; false when any of it failed.
[[nodiscard]] bool ArchiveTableFile(std::int32_t tableId, int month, int year,
                                    const std::filesystem::path& path);

// ---- the whole close ---------------------------------------------------------------

struct MonthCloseHooks {
  // Stores the month's declaration records of every employee in the memory
  // of the registered tables (the declarations live above the engine);
  // false when they could not all be stored: the month is not closed.
  std::function<bool(int month, int year)> storeDeclarations;
  // The close into January 2026: converts the data folder to euro once the
  // closed files are in place; true when the converter reported success.
  std::function<bool()> convertToEuro;
  // Right before the close's files take their places, with everything
  // staged and checked (the month end puts its new backup set in place
  // here): none or empty lines to go on; else the lines that say why the
  // month is not closed, and nothing is changed.
  std::function<std::vector<std::string>()> beforeCommit;
};

// The tables of the close as the checks before it loaded them
// (CheckMonthClose), handed to the close that follows under the same hold
// of the folder (RunMonthEnd): a table that still holds its file as the
// checks loaded it, or as this program wrote it since, is not loaded again.
struct CheckedCloseTables {
  std::vector<std::filesystem::path> files;
};

struct MonthCloseResult {
  bool ok = false;
  int newMonth = 0;
  int newYear = 0;
  // Why it failed, for the user (1251 lines), and the file that failed when
  // one did.  With ok, what the user is still to be told: the close's
  // journal that could not be removed.
  std::vector<std::string> message;
  std::filesystem::path file;
  // CheckMonthClose, ok: the tables it loaded, for the close.
  CheckedCloseTables checkedTables;
};

// Whether the month is still the current month of System.cfg (another
// program may have closed it meanwhile; this one follows System.cfg), was
// not closed before (its archives are not there, IsMonthArchived), comes
// after the newest closed month (FindClosedMonthArchives) and right after
// it (MonthsLeftUnclosed), and no file of Archives named like a month
// archive is none: the lines that say why it cannot be closed, naming the
// months or the files, none when it can.  The close looks
// while it holds the folder, so no other close gets past it meanwhile.
std::vector<std::string> MonthCloseRefusal(int month, int year);

// The checks of RunMonthClose that can refuse the close, alone, writing
// nothing: the month in order (MonthCloseRefusal), no other close under
// way, every file the close reads there and readable (the payslips are not
// calculated: nothing is written, and a backup after it is of the files as
// they were).  ok when the close may go on; else why, as
// RunMonthClose says it.  The month end runs them before its backup, so a
// close that is to be refused leaves the last backup as it was.
MonthCloseResult CheckMonthClose(int month, int year);

// Closes the month in the payroll tables and opens the next one, as the
// header says.  The engine month is not moved.  `checked`: the tables the
// checks loaded right before, under the same hold of the folder.
MonthCloseResult RunMonthClose(int month, int year, const MonthCloseHooks& hooks,
                               const CheckedCloseTables& checked = {});

// ---- a close that did not finish ------------------------------------------------------

struct UnfinishedMonthClose {
  // A close (or a conversion) under way in a running program holds its
  // journal: what is found is its work, to be left alone, and the data are
  // not worked on until it ends.
  bool atWork = false;
  bool found = false;    // the month-close flag is set, or the close's journal is there
  bool journal = false;  // the files of before the close can be put back
  // The close into 01.2026 whose conversion finished: only the new month is
  // left to store.
  bool canFinish = false;
  // The close stored its new month: only its journal is left, to be removed
  // (never put back).
  bool stored = false;
  int month = 0, year = 0;          // the month being closed (0 when unknown)
  int nextMonth = 0, nextYear = 0;  // the month it was closing into
};
// Looks at System.cfg and the journal of the program folder; to be called
// before the tables are registered.
UnfinishedMonthClose FindUnfinishedMonthClose();
// "Приключването на месец MM.YYYY г. не е завършило." (1251), the first line
// of what the user is told about it.
std::string UnfinishedMonthCloseText(const UnfinishedMonthClose& found);
// "Месецът се приключва от друга програма." (1251): what the user is told
// of a close found at work.
std::string MonthCloseAtWorkText();
// Puts the files of before the close back (System.cfg with them); true when
// all went back.
[[nodiscard]] bool RollBackUnfinishedMonthClose();
// Stores the month the close was going into (when it is not stored yet),
// clears the flag and removes the journal; false when any of it failed.
[[nodiscard]] bool FinishUnfinishedMonthClose();
// Clears the flag of a close that left no journal.
[[nodiscard]] bool ClearMonthCloseFlag();

// The months of the close whose journal is in the folder, as the journal
// says: the month being closed and the month it opens.  None without a
// journal, or when its note cannot be read.
struct MonthCloseMonths {
  int month = 0, year = 0;
  int nextMonth = 0, nextYear = 0;
};
std::optional<MonthCloseMonths> PendingMonthCloseIn(const std::filesystem::path& folder);
