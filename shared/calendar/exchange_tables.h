// The two text tables that the personnel program writes and the payroll
// program reads: Absences.stdf (absence periods) and StaffCalendars.stdf
// (individual month calendars), each keyed by the employee's RecordId in the
// staff table.  One program-wide table object each, opened at start-up and
// freed at shut-down; readers on any thread hold a reference while they read.
#pragma once

#include <filesystem>
#include <memory>

#include "shared/text/text_table.h"

// Program folder + "Absences.stdf" / "StaffCalendars.stdf" (an existing file
// found without regard to case).
std::filesystem::path GetAbsencesPath();
std::filesystem::path GetStaffCalendarsPath();

// Create the table object on the path and scan the file, replacing an
// existing object.
void OpenAbsencesTable();
void OpenAbsencesTableAt(const std::filesystem::path& path);
void OpenStaffCalendarsTable();
void OpenStaffCalendarsTableAt(const std::filesystem::path& path);
// Free the table objects.
void CloseAbsencesTable();
void CloseStaffCalendarsTable();
// Closes the file handles of both tables; the objects stay and reopen their
// files on use.  Before a backup or a restore.
void CloseStaffExchangeFiles();

// The open table objects; null when not open.
std::shared_ptr<TextDataTable> AbsencesTable();
std::shared_ptr<TextDataTable> StaffCalendarsTable();

// What the table's file holds, read whole and kept in memory while the file
// is unchanged, so that a key's lines are found without going to the file.
// Whether the file changed is looked at once per check round of the thread
// (file_cache.h: a pass, a close), else at every call (one look at the
// file's state); this program's own writes through the table object are
// seen at once.  Null when the table is not open or its file could not be
// read (the failed open counts in FailedReadCount, and the file is tried
// again at the next call).
std::shared_ptr<const TextTableLines> AbsencesLines();
std::shared_ptr<const TextTableLines> StaffCalendarsLines();
// The owner's lines of the file as ReadKey gives them; empty when he has
// none, the table is not open or the file cannot be read.  Within a check
// round from the lines kept in memory (read again when the file changed);
// outside one from them while the file is as they were read, else from the
// file itself, which is then not read whole (a program that writes the file
// between its reads, as the personnel program, reads only the owner's).
std::string ReadAbsenceLines(std::uint32_t owner);
std::string ReadStaffCalendarLines(std::uint32_t owner);
