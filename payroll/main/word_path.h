// The word processor that opens the documents the program writes: the
// program configured in Salaries.cfg, else the desktop's handler for the
// file.  The disks are never searched for a program by name.
#pragma once

#include <filesystem>

class QWidget;

// True when documents can be opened: no program is configured (the desktop's
// handler opens them) or the configured one exists.  A configured program
// that is gone is reported, and the user may choose another, which is saved.
[[nodiscard]] bool EnsureWinWordPath(QWidget* form);
// The program to start with a document: the configured one when it exists,
// else the desktop's handler (xdg-open from the search path); empty when
// there is neither.
std::filesystem::path WordProcessorProgram();
