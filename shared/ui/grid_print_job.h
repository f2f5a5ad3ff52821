// Grids printed through the print program Tolvex: a string grid written as a
// print job, and the start of the print program (or any program) on a job.
//
// The printed columns are the grid's columns from column 0 (when asked) or
// column 1 on whose width is greater than 0; the titles, the types and every
// data row carry the same columns, so that the print program pairs them by
// position.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "shared/settings/printer_settings.h"

class StringGrid;

// The job: printer header (titled with the main form's caption), "Header:"
// and "Footer:" (empty texts included), "Titles:", the extra block of
// PrintJobExtraText, "Data:" and the rows.  False when the path is empty or
// the file cannot be written whole (nothing is then left at the path).
[[nodiscard]] bool WriteGridPrintJob(const std::filesystem::path& path, std::string_view header,
                                     std::string_view footer, const StringGrid& grid,
                                     const PrinterSettings& settings, bool includeCol0);
// As above, but "Header:" and "Footer:" only for texts that are not empty,
// titles without leading and trailing blanks and cut to 255 characters, and,
// with column types (a byte per grid column, non-zero for a number), a
// "Types:" section.
[[nodiscard]] bool WriteTypedGridPrintJob(const std::filesystem::path& path,
                                          std::string_view header, std::string_view footer,
                                          const StringGrid& grid,
                                          std::span<const std::uint8_t> types,
                                          const PrinterSettings& settings, bool includeCol0);

// The print program in the program folder.
std::filesystem::path PrintProgramPath();
// Starts the print program on the job (and the extra argument when there is
// one), without waiting and without a message; false when it did not start.
[[nodiscard]] bool StartPrintProgram(const std::filesystem::path& job, std::string_view extra = {});
// Starts the program with the first argument and, when given (even empty),
// the second, without waiting.  A program that is missing or cannot be
// started is reported in an error box ("CreateProcess Error") owned by the
// active window; false then.
[[nodiscard]] bool LaunchProgram(const std::filesystem::path& program, std::string_view first,
                                 std::optional<std::string_view> second);
