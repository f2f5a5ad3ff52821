// The one-time conversion of a data folder from leva to euro, which the euro
// converter (the program Mondravel) runs at the close of December 2025, once
// the closed data of January 2026 are in place and before that month is
// stored as the current one.
//
// What changes with the currency is what the open month and the months after
// it use: the Staff amounts (salary rounded up to the cent), the SalData
// amounts (by the payment-kind catalogue), the stored payslips of the open
// month, the current year's tax tables (TaxTbl1.dat, TaxTbl2.dat: bounds and
// fixed tax), the employers' minimum insurable incomes of the qualification
// groups (Employer.dat fields 1001-1009), the configured night-work rate
// (Calculations.cfg) and the lecturer rates (Salaries.cfg).  What
// belongs to a month stays in that month's currency and is converted by its
// readers: the month archives, the base sums and holiday-pay bases of past
// months, the dated statutory amounts, last year's tax tables, corrections,
// other employers' incomes and the payments of past months.
//
// The conversion works on copies in a journal folder and swaps them in
// together at the end (FileSwap); the marker EuroConversion.txt, which also
// holds the report, is the last file in, with its copy in the journal of the
// close.  Only a folder at the changeover is converted: the close of
// 12.2025 into 01.2026 stopped for the conversion (current month 12.2025
// with the month-close flag set, and the close's journal there to put it
// back).  Any other folder is refused with nothing changed: a month in euro
// (a company started in 2026, or a folder converted already whose marker was
// lost), another month in leva, December not being closed, and a folder
// with the marker or with its copy in the close's journal.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/folder_work.h"

inline constexpr std::string_view kEuroConversionMarker = "EuroConversion.txt";

// The files the conversion may replace, the marker last.
std::span<const std::string_view> EuroConversionFiles();
// The folder's marker (found without regard to case), and whether it is there.
std::filesystem::path EuroConversionMarkerPath(const std::filesystem::path& folder);
bool IsEuroConverted(const std::filesystem::path& folder);
// The marker and its copy in the close's journal that are in the folder, as
// names relative to it ('/' between folders).  Data of a month up to
// 12.2025 carry neither: a restore of such data takes them away.
std::vector<std::string> EuroConversionMarkerNames(const std::filesystem::path& folder);
// The report lines kept in the marker (1251); empty without a marker.
std::vector<std::string> ReadEuroConversionReport(const std::filesystem::path& folder);

enum class EuroConversionStatus {
  Converted = 0,  // the exit code of the converter
  Refused = 1,
  Failed = 2,
};

struct EuroConversionReport {
  EuroConversionStatus status = EuroConversionStatus::Failed;
  // What was converted, or why nothing was (1251 lines for the user).
  std::vector<std::string> lines;
  // The records of each file converted (one without amounts is left as it
  // is, and counted).
  int employees = 0;       // Staff records
  int salDataRecords = 0;  // SalData records
  int payslips = 0;        // stored payslips
  int taxRows = 0;         // rows of the two tax tables
  int employers = 0;       // employers (their minimum insurable incomes)
  bool nightWorkRate = false;
  bool lecturerRates = false;
};

// Why the converter refuses the folder as it stands (1251 lines, the same
// that it reports), or nothing when it would convert it: no such folder,
// the marker there (or its copy in the close's journal), named by its path,
// System.cfg that cannot be read, or a folder not at the changeover.
std::vector<std::string> EuroConversionRefusal(const std::filesystem::path& folder);

// Runs the converter program on the data folder as the close does, and
// waits for it (whileWaiting about every 50 ms): the close's hold of the
// folder (FolderWork) passes to it, so that it works on the folder while
// nothing else may.  Its exit code; nothing when it could not run.
std::optional<int> RunEuroConverter(const std::filesystem::path& program,
                                    const std::filesystem::path& folder,
                                    const std::function<void()>& whileWaiting = {});

// Converts the data folder, as the header says.  Uses the table registry and
// the payment-kind catalogue of the process for its copies, so it must run
// while no table is registered (in the converter's own process, or a test).
EuroConversionReport ConvertDataFolderToEuro(const std::filesystem::path& folder);
