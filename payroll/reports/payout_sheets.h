// Payout sheets (ведомости): the lists employees sign when they are paid in
// cash, with the number, the names, the amount, an empty signature column
// and the total, written as the print job "DataFile.txt" and handed to the
// print program.  Ten kinds, one per command of the menu "Ведомости":
//   1 salaries (the net pay of the current payslip), 2 the advance, 3 24 May,
//   4 15 September, 5 Christmas, 6 the 13th salary up to 2023, 7 the
//   differentiated pay up to 2023, 8 1 November (SalData texts), 9 the 13th
//   salary and 10 the pay for achieved results (extra payments of the year).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "shared/records/codec.h"
#include "shared/settings/printer_settings.h"

// The title line of the kind; the salaries name the month when it is valid.
std::string PayoutSheetTitle(int kind, int month, int year);
// The titles line, the same for every kind, without its line end.
std::string PayoutSheetTitles();
// The amount text of the employee for the kind: "" for none; left out
// (false) when the kind skips him.
bool PayoutSheetAmount(int kind, std::uint32_t employee, ConstRecordSpan salData,
                       std::string& amount);
// The employee's line, ended by CR LF, into line; its length, 0 when he is
// left out.  Without a Staff record the line is CR LF alone.
std::size_t PayoutSheetRow(int kind, ConstRecordSpan staff, ConstRecordSpan salData,
                           std::string& line);
// The job of the sheet at the path: the printer header, the title, the
// titles, a line per employee that passes the staff filter and the total.
// False (nothing left at the path) when it could not be written whole.
[[nodiscard]] bool WritePayoutSheet(const std::filesystem::path& job, int kind, int month, int year,
                                    std::string_view windowTitle, const PrinterSettings& settings);
// The program folder's "DataFile.txt".
std::filesystem::path PayoutSheetJobFile();
// Writes the sheet and starts the print program on it: -1 (and
// "Грешка при създаване на файл" with the path and why) when the job was not written
// whole, else whether the print program started.
int PrintPayoutSheet(int kind, int month, int year, std::string_view windowTitle,
                     const PrinterSettings& settings);
