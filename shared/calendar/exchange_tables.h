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
