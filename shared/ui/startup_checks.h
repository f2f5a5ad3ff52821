// The start-up checks that both programs make before they open anything:
// free disk space, a data folder that may not be written, the leftovers of
// interrupted saves, and the splash window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "shared/ui/form.h"

// Whether that many free bytes are enough to work: at least 1024 KB, counted
// in kilobytes rounded to the nearest.
bool IsFreeSpaceEnough(std::uintmax_t freeBytes);
// True when the file system of the program folder has enough free space, or
// when it cannot be asked; else shows the message (1251, lines joined by
// line breaks) under the caption " Зелто" and returns false.
[[nodiscard]] bool CheckFreeDiskSpace(std::string_view message);

// Tries whether the data folder (the program folder) can be written, before
// anything is opened.  When it cannot, the file layer refuses every write
// in it from now on (SetReadOnlyFolder): the program shows the data and
// writes nothing.  True when the folder can be written.
[[nodiscard]] bool CheckDataFolderWritable();
// Whether this run works on a data folder it may not write.
bool IsReadOnlyRun();
// The one message of a read-only run, shown at the start.
void ShowReadOnlyDataFolderMessage();
// Takes the single-instance lock (platform/instance_lock.h).  False, after
// the message `alreadyRunning` (1251) under the caption " Зелто", when the
// other program (or this one) runs on the desktop already: the program is to
// end.  A lock that cannot be had is told, with its file and why, and the
// program goes on without it.
[[nodiscard]] bool TakeInstanceLock(std::string_view alreadyRunning);
// A restore of the archives cut off half-way is put back, and the user told
// so; in a folder that may not be written it is only told.  False, after an
// error message, when it could not be put back: the program is to end
// without working on the half-restored data.  A restore that another
// program is making (its journal held) is left alone: the user is told, and
// the result is false too.
[[nodiscard]] bool CheckUnfinishedRestore(QWidget* owner);
// A month-end backup cut off between its renames left no Backup folder and
// the previous backup whole beside it: it is put back, and the user told
// so; in a folder that may not be written it is only told.  Nothing is done
// while a backup is at work on the folder.
void CheckUnfinishedBackup(QWidget* owner);
// Removes what interrupted saves left in the data folder and its subfolders:
// the file layer's temporary files older than a day that no process holds.
// Only while this program holds the single-instance lock; the number removed.
int RemoveLeftoverTempFiles();

// The splash window: the program's name (1251) and a loading line.
class TFSplashScr : public FormBase {
 public:
  TFSplashScr(QWidget* owner, std::string_view programName);
};

// Shows the splash window for at least `minimum` while it runs the work; the
// splash is destroyed before the function returns.
void ShowSplash(std::string_view programName, const std::function<void()>& work,
                std::chrono::milliseconds minimum = std::chrono::milliseconds(2000));
