// The built-in master user of both programs: never stored among the users,
// always allowed in, and the current user whenever the programs start
// without a login.  Its name and its password are settings kept in
// MasterUser.cfg in the program folder, a block of 160 bytes: the name at 0
// (32 bytes, zero-terminated, Windows-1251) and the password hash at 32 (128
// bytes, zero-terminated).  A missing or shorter file gives the defaults, the
// name "PELKO" and the password "5903"; the password is held only as its
// hash, on disk and in memory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

inline constexpr std::size_t kMasterUserFileSize = 160;

// The file in the program folder (an existing one found whatever the case
// of its name).
std::filesystem::path GetMasterUserPath();
// Reads the file (or takes the defaults).  The settings are read on first
// use; this reads them again.
void LoadMasterUser();
// Writes the settings atomically; true on success.
[[nodiscard]] bool SaveMasterUser();

std::string MasterUserName();
// The typed name is the master user's (letter case aside).
bool IsMasterUserName(std::string_view name);
// The typed password is the master password (letter case aside).  A plain
// password found in the file is replaced by its hash once it matched.
bool MasterPasswordMatches(std::string_view password);
// New settings, saved at once; false (nothing changed) for an empty name or
// a password shorter than 4 characters, or when saving failed.
[[nodiscard]] bool SetMasterUser(std::string_view name, std::string_view password);
