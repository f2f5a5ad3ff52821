// The list of the payments a bank file makes, as a print job for the print
// program: after the printer header, "Titles:" with the bank's column
// titles, "Data:" with one row per employee (cells joined by TAB) and a
// total row.  The list holds exactly the employees of the file's selection
// (employer, division, "to send" marks, record list) whose amount is above
// 0 and to whom the bank's transfer file gives a line, in staff order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "payroll/banks/bank_file.h"
#include "shared/settings/printer_settings.h"

// The column titles of the bank's list, TAB-separated.  Banks 12 and 15 and
// the banks without a list of their own take the standard list.
std::string_view BankListTitles(std::int32_t bank);

// An employee's row of the bank's list, without line end, into `row`: its
// length, or 0 when the amount of the payment type is not above 0.  A TAB,
// CR or LF in a cell is written as a blank.
std::size_t WriteBankListRow(std::int32_t bank, std::uint32_t staffId, int paymentType,
                             std::string& row);

enum class BankListJob {
  Written,       // the job file is in place
  NobodyChosen,  // the selection holds nobody: nothing was written
  WriteFailed,   // the job could not be written whole: nothing is at the path
};

// Writes the list's job at the path, titled with the window title.
BankListJob WriteBankListJob(const BankFileRequest& request, const std::filesystem::path& path,
                             std::string_view windowTitle, const PrinterSettings& settings);
// The same for the standard list of banks 12 and 15.
BankListJob WriteStandardBankListJob(const BankFileRequest& request,
                                     const std::filesystem::path& path,
                                     std::string_view windowTitle, const PrinterSettings& settings);
