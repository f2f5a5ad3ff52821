// The start-up checks of the payroll program: free disk space, the
// data-format marker Format.cfg with its one-time data conversion, and the
// splash window.
#pragma once

#include "payroll/engine/month_archives.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "shared/ui/form.h"
#include "shared/ui/startup_checks.h"

// The free-space check with the payroll program's message.
[[nodiscard]] bool CheckFreeDiskSpace();

// The warning after the start when files of the data could not be read at
// all (record files, Absences.stdf, StaffCalendars.stdf, ExtraPayments.stdf):
// their paths and why, and that the payslips depending on them keep their
// stored values.  Empty when every file could be read.  The files it names
// are told: the register's own finding of them is not told again.
std::string UnreadableFilesWarningText();
// Any existing marker means the data are in the current format.  Without
// one, runs the conversion and writes the marker only after the conversion
// reported success, so an interrupted conversion is finished at the next
// start.  The conversion holds the data folder as whole-folder work
// (kDataFormatWork): a copy starting meanwhile waits for it (within the
// file layer's retry time) and then finds the marker, so the data are
// converted once.  True when the conversion ran.
inline constexpr std::string_view kDataFormatWork = "DataFormat";
bool CheckDataFormatMarker(const std::function<bool()>& convert);

// The login of the start: without password access the built-in master user
// is the current user; with it the login dialog must close with OK.
[[nodiscard]] bool LoginAtStart(QWidget* owner);

// The start after the main form's creation: the splash with the data-format
// check (and the one-time conversion), then the user logs in.  The table
// events of the creation stay held: the main form lets them through when it
// first shows, once the user has answered for the damaged files.  False when
// the login was refused; the recalculation has then ended, so the program may
// end at once.
[[nodiscard]] bool ShowSplashAndLogin(
    std::chrono::milliseconds splash = std::chrono::milliseconds(2000));
