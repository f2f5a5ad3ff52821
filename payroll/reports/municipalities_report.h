// The municipalities report ("Справка общини"): a fixed TAB-separated text
// of the salary components per employee and position over the months
// 07.2022 to 07.2023, one group of 14 columns a month (basic salary,
// seniority bonus, differentiated pay, other accruals, their total and the
// payments of codes 10185 and 10187), written as "Export/Report.txt" and
// opened in the spreadsheet program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class QWidget;

// An employee (Staff RecordId) in a position (code of Staff field 370).
struct MunicipalityPair {
  std::uint32_t staffId = 0;
  std::uint32_t position = 0;
  bool operator==(const MunicipalityPair&) const = default;
};

// The pairs of the unflagged records of the period's staff archives, by
// position (0 last), then by RecordId.
std::vector<MunicipalityPair> CollectMunicipalityPairs();
// The 14 TAB-led cells of the pair's month; all empty when the month's
// records are missing, flagged or of another position.  A month without
// working days shares nothing by them.
std::string MunicipalityMonthGroup(const MunicipalityPair& pair, int month, int year);
// Writes the report whole; false (nothing left at the path) when it could
// not be written.
[[nodiscard]] bool WriteMunicipalitiesReport(const std::filesystem::path& path);
// The command: the report in the program folder's "Export", "Създаден е
// файл" and the file opened in the spreadsheet program (the "Excel" beside
// the configured word processor, else the desktop's handler); on a failed
// write an error and nothing started.
void RunMunicipalitiesReport(QWidget* owner);
