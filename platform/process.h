// Starting other programs.  Programs are started from an argument vector,
// never through a shell and never from a joined command string.
#pragma once

#include <filesystem>
#include <span>
#include <string>

// Starts program with the given arguments (argv[1..]) without waiting for
// it; the child inherits the current folder and environment.  False when the
// program path is empty or the process could not be created.
bool SpawnDetached(const std::filesystem::path& program, std::span<const std::string> args);
