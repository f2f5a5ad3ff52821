// The word processor that opens the documents the programs write: the
// program configured in the program's settings, else LibreOffice Writer when
// it is installed (`lowriter` in the search path).  The disks are never
// searched for a program by name.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

// True when documents can be opened: no program is configured (LibreOffice
// Writer opens them, when installed) or the configured one exists.  A configured program
// that is gone is reported, and the user may choose another, which `store`
// keeps (and saves) in the settings.
[[nodiscard]] bool EnsureWinWordPath(QWidget* form, const std::string& configured,
                                     const std::function<void(const std::string&)>& store);
// "Директория на WORD...": the word processor chosen on the disk, starting
// from `path`, which receives the choice.  In a run that may not write its
// data folder the user is told first, as a settings dialog tells it, that
// the choice will not be kept.  False when nothing was chosen.
[[nodiscard]] bool ChooseWordProcessor(QWidget* owner, std::string& path);
// The program to start with a document: the configured one when it exists,
// else LibreOffice Writer from the search path; empty when there is neither.
// (A desktop's handler is not asked: without a program for the type it
// fails after it has started, and the user is told nothing.)
std::filesystem::path WordProcessorProgram(const std::string& configured);
