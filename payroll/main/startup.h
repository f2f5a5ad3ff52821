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

#include "shared/ui/form.h"

// Whether that many free bytes are enough to work: at least 1024 KB, counted
// in kilobytes rounded to the nearest.
bool IsFreeSpaceEnough(std::uintmax_t freeBytes);
// True when the file system of the program folder has enough free space, or
// when it cannot be asked; else shows why and returns false.
[[nodiscard]] bool CheckFreeDiskSpace();

// Tries whether the data folder (the program folder) can be written, before
// anything is opened.  When it cannot, the file layer refuses every write
// in it from now on (SetReadOnlyFolder): the program shows the data and
// writes nothing.  True when the folder can be written.
bool CheckDataFolderWritable();
// Whether this run works on a data folder it may not write.
bool IsReadOnlyRun();
// The one message of a read-only run, shown at the start.
void ShowReadOnlyDataFolderMessage();
// The warning after the start when files of the data could not be read at
// all (record files, Absences.stdf, StaffCalendars.stdf, ExtraPayments.stdf):
// their paths and why, and that the payslips depending on them keep their
// stored values.  Empty when every file could be read.
std::string UnreadableFilesWarningText();
// Removes what interrupted saves left in the data folder and its subfolders:
// the file layer's temporary files older than a day that no process holds.
// Only while this program holds the single-instance lock; the number removed.
int RemoveLeftoverTempFiles();

// Any existing marker means the data are in the current format.  Without
// one, runs the conversion and writes the marker only after the conversion
// reported success, so an interrupted conversion is finished at the next
// start.  True when the conversion ran.
bool CheckDataFormatMarker(const std::function<bool()>& convert);

class TFSplashScr : public FormBase {
 public:
  explicit TFSplashScr(QWidget* owner);
};

// The login of the start: without password access the built-in master user
// is the current user; with it the login dialog must close with OK.
[[nodiscard]] bool LoginAtStart(QWidget* owner);

class TFMain;
// The start after the main form's creation: the splash with the data-format
// check (and the one-time conversion), then the table events of the
// creation are let through and the user logs in.  False when the login was
// refused; the recalculation has then ended, so the program may end at once.
[[nodiscard]] bool ShowSplashAndLogin(
    TFMain& main, std::chrono::milliseconds splash = std::chrono::milliseconds(2000));

// Shows the splash window for at least `minimum` while it runs the marker
// check; the splash is destroyed before the function returns.
void ShowSplash(const std::function<void()>& work,
                std::chrono::milliseconds minimum = std::chrono::milliseconds(2000));
