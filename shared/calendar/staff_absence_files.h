// The per-employee absence files of the payroll program.
//
// At start-up the payroll program copies every employee's Absences.stdf
// lines into a file of his own, "%06u.txt" of his RecordId in the folder
// StaffAbsences, and the payroll engine reads his absences from there.
// While the program runs it follows Absences.stdf (FollowStaffAbsenceFiles):
// the files of the employees whose lines the personnel program changed are
// written again before their payslips are calculated again.  The files are
// the register's "absence files" (shared/records/kept_data.h): the look at
// the data folder finds Absences.stdf changed, and the next calculation
// takes the change up first.
//
// An employee whose file could not be written is remembered: his absences
// are then read from Absences.stdf itself, the failure is written to
// Errors.log, and the program tells the user once (TakeStaffAbsenceExportWarning).
// When the folder itself could not be emptied or made, or Absences.stdf
// could not be read to its end, every employee's absences come from
// Absences.stdf.  In a data folder the program may not write, and when
// Absences.stdf cannot be read at all, the folder is left as it is and
// every employee's absences come from Absences.stdf; a failed read there
// keeps his payslip from being rewritten.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/calendar/absences.h"
#include "shared/core/memory.h"

// Program folder + "StaffAbsences" (an existing folder found without regard
// to case).
std::filesystem::path GetStaffAbsencesFolder();
// "%06u.txt" of the owner.
std::string FormatStaffAbsenceFileName(std::uint32_t owner);

// Empties (or creates) the folder and writes one file per employee of
// Absences.stdf (the open table), in file order, lines without their
// padding.  False when anything was not written.
[[nodiscard]] bool ExportStaffAbsenceFiles();

// Takes up what another program changed in Absences.stdf since the export
// or the last call (AbsencesLines: one look at the file): the files of the
// employees whose lines changed are written again, or removed when they have
// none left, so that the engine's reads follow the file.  Those employees,
// ascending; none when nothing changed, and at a first call without an
// export (the lines then read are what the next call compares with).
std::vector<std::uint32_t> FollowStaffAbsenceFiles();
// The files no longer follow Absences.stdf (the engine ends).
void StopFollowingStaffAbsenceFiles();

// The owner's absences as the payroll engine reads them, in file order: from
// his file (none when there is no file), or from Absences.stdf when the last
// export could not write his file.
std::vector<AbsenceItem> ReadStaffAbsenceFile(std::uint32_t owner);
// The same into a StructuredArray of 17-byte items (cleared first); their
// number.
int LoadStaffAbsenceFile(std::uint32_t owner, StructuredArray& items);

// Whether the last export left some employee without his file (his absences
// come from Absences.stdf then).
bool StaffAbsenceExportIncomplete();
// Reads and clears the flag of a failed export that the user has not been
// told of: the caller then shows StaffAbsenceExportWarningText() once.
bool TakeStaffAbsenceExportWarning();
// The lines of that warning, joined by CR LF (1251 text).
std::string StaffAbsenceExportWarningText();
