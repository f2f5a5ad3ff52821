// The single-instance lock shared by Salaries and Staff: only one of the two
// programs runs at a time on a user's desktop.  It is an advisory lock on a
// file in the user's runtime folder ($XDG_RUNTIME_DIR, else /tmp/<uid>, or,
// when another user has taken that, ~/.salaries-staff-<host>), held for the
// life of the process and released at exit, or earlier by
// CloseInstanceMutex before the other program is started.
#pragma once

#include <filesystem>

enum class InstanceLock {
  Acquired,        // this process holds the lock now
  AlreadyRunning,  // another process (or handle) holds it
  Unavailable,     // the lock file cannot be made (InstanceLockUnavailableText)
};

// The lock file: $XDG_RUNTIME_DIR when set and absolute, else /tmp/<uid>
// (created private to the user) when it is the user's alone, else the
// folder ".salaries-staff-<host>" of his home (likewise), followed by the
// file name.
std::filesystem::path InstanceLockPath();
// Without a runtime folder of the session ($XDG_RUNTIME_DIR unset or not
// absolute) the process takes that folder of its own (made private to the
// user, mode 0700) and sets $XDG_RUNTIME_DIR to it, for itself and the
// programs it starts; to be called before the application object is made.
// False, with nothing set, when neither folder is the user's alone.
bool ProvideRuntimeFolder();
// Takes the lock; a process that holds it already gets Acquired again.
[[nodiscard]] InstanceLock CreateInstanceMutex();
bool InstanceMutexHeld();
// Releases the lock when held; safe to call at any time.
void CloseInstanceMutex();
