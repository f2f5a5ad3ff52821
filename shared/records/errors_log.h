// Errors.log: the text log of record-file repairs in the program folder.
// Every repair of a table file while it loads is written here as one entry,
// and a program-wide flag makes the program announce it once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Program folder + "Errors.log" (an existing file is found without regard to
// case).
std::filesystem::path GetErrorsLogPath();
// Starts an entry: a blank line, the local date and time and the table's file.
std::string FormatErrorsLogHeader(const std::filesystem::path& tablePath);
// Appends the entry and CR LF to Errors.log (created when missing) and sets
// the errors-logged flag.  An empty entry is ignored.
[[nodiscard]] bool AppendErrorsLog(std::string_view entry);
// Appends the entry and CR LF like AppendErrorsLog but leaves the flag alone:
// for failures that their caller announces in its own words.
[[nodiscard]] bool WriteErrorsLogEntry(std::string_view entry);
// Whether a repair was logged since the flag was last taken.
bool TableErrorsLogged();
// Reads and clears the flag: the caller shows TableErrorsWarningText() once.
bool TakeTableErrorsLogged();
// Reads and clears why the last repair could not be written to Errors.log
// (an errno; 0 when every one was written).
int TakeErrorsLogWriteError();
// The lines of the warning the program shows after start-up when repairs were
// logged, joined by CR LF (1251 text); with a logError it says that the log
// could not be written, and why.
std::string TableErrorsWarningText(int logError = 0);
