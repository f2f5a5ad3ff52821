// The word processor that opens the documents the programs write: the
// program configured in the program's settings, else the desktop's handler
// for the file.  The disks are never searched for a program by name.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

// True when documents can be opened: no program is configured (the desktop's
// handler opens them) or the configured one exists.  A configured program
// that is gone is reported, and the user may choose another, which `store`
// keeps (and saves) in the settings.
[[nodiscard]] bool EnsureWinWordPath(QWidget* form, const std::string& configured,
                                     const std::function<void(const std::string&)>& store);
// The program to start with a document: the configured one when it exists,
// else the desktop's handler (xdg-open from the search path); empty when
// there is neither.
std::filesystem::path WordProcessorProgram(const std::string& configured);
