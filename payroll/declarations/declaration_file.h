// The declaration-1 file: one line per insured person and month for the
// employees of one employer, from the months marked for sending, all of one
// year; Windows-1251, CR LF after every line, one byte 0x1A at the end.  The
// file is built whole and put in place atomically: an older file is replaced
// only by a complete new one.  After a file, NOIInfo.cfg in the program
// folder tells the carrier letter which months and how many employee-months
// it holds.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "payroll/declarations/declaration_build.h"
#include "payroll/declarations/declaration_line.h"

class TableDataContainer;

// One employee of the declaration-1 screen's list.
struct NapStaffEntry {
  std::uint32_t staffId = 0;
  bool left = false;           // no longer in the Staff table's live records
  std::uint32_t employer = 0;  // Staff field 310
  std::uint32_t linked = 0;    // Staff field 2
};

// The 8 bytes of NOIInfo.cfg: the first and the last month written and the
// number of employee-months (not lines).
struct NapFileSummary {
  int firstMonth = 0;
  int firstYear = 0;
  int lastMonth = 0;
  int lastYear = 0;
  int count = 0;

  bool operator==(const NapFileSummary&) const = default;
};
inline constexpr std::size_t kNapFileSummarySize = 8;
std::array<std::uint8_t, kNapFileSummarySize> PackNapFileSummary(const NapFileSummary& summary);
NapFileSummary UnpackNapFileSummary(std::span<const std::uint8_t, kNapFileSummarySize> bytes);
// Program folder + "NOIInfo.cfg".
std::filesystem::path NapFileSummaryPath();
// Rewrites the file atomically; false when it could not be written.
bool WriteNapFileSummary(const NapFileSummary& summary);
// All zeros when the file is missing or shorter than 8 bytes.
NapFileSummary ReadNapFileSummary();

// The file name offered for the year of the marked months: "EMPL2000.TXT"
// up to 2014 (and with nothing marked), "EMPL2015.TXT" for 2015 and 2016,
// "EMPL2017.TXT" for 2017 to 2020, "EMPL2021.TXT" from 2021.
std::string NapFileNameForYear(int year);

// The months a file looks at, oldest first.
struct NapMonthRange {
  int firstMonth = 0;
  int firstYear = 0;
  int lastMonth = 0;
  int lastYear = 0;
};

// What goes into one file.
struct NapFileRequest {
  std::filesystem::path path;
  int currentMonth = 0;  // the payroll's current month
  int currentYear = 0;
  // The open yearly archive, or none for the current data (table 10210).
  const TableDataContainer* archive = nullptr;
  NapMonthRange range;
  std::uint32_t employer = 0;  // 0: every employer of the list
  bool includeLeft = false;
  bool correctionsOnly = false;  // only months with a correction code
};

// The year of the months marked for sending (with a correction code in
// corrections-only mode) in the request's range, for the entries of the
// list that pass its employer and left filters: 0 when none is marked,
// mixed when two years are.
struct MarkedYear {
  int year = 0;
  bool mixed = false;
};
MarkedYear FindMarkedDeclarationYear(const NapFileRequest& request,
                                     std::span<const NapStaffEntry> staff);

enum class NapFileOutcome {
  kWritten,          // lines of one year
  kWrittenOneYear,   // marked months of several years: only the first year's
  kEmpty,            // nothing to write: no file
  kMixedYearsEmpty,  // marked months of several years and no line: no file
  kNotWritten,       // no path, no employees, or the file could not be written
};
struct NapFileResult {
  NapFileOutcome outcome = NapFileOutcome::kNotWritten;
  int lines = 0;
  int year = 0;  // the year of the months written
  NapFileSummary summary;

  bool Succeeded() const {
    return outcome == NapFileOutcome::kWritten || outcome == NapFileOutcome::kWrittenOneYear;
  }
};

// Called once for each employee-month refused for a missing insured kind or
// personal number (the employee-month gets no line, the file goes on).
using IncompleteDeclarationSink = std::function<void(std::uint32_t staffId, DeclarationRefusal)>;

// Writes the file of the request from the entries in list order, within one
// employee from the last month of the range back to the first (never before
// January 2005); two records of one person are joined or capped together.
NapFileResult WriteNapDeclarationFile(const NapFileRequest& request,
                                      std::span<const NapStaffEntry> staff,
                                      const IncompleteDeclarationSink& incomplete);

// The lines of one employee-month appended to `file`: a month with more than
// five insured periods is split into lines of five periods each, sharing
// out its days and amounts.  The number of lines; 0 with the reason when
// the record gives none.
int WriteDeclarationLines(std::string& file, int month, int year, int currentMonth, int currentYear,
                          std::uint32_t staffId, const Declaration1Record& record,
                          DeclarationRefusal* refusal = nullptr);

// The Staff record of the month: the live table for the current month or
// later, else the corrected copy or the archive of the month; an empty
// record with the RecordId when there is none.
void ReadDeclarationStaffRecord(std::uint32_t staffId, int month, int year, int currentMonth,
                                int currentYear, RecordSpan out);
// True when the employee had left by the 1st of the month: no Staff record
// of the month, or a leave date on or before the 1st and no payroll data of
// the month marked as paid (SalData field 101, bit 0).
bool IsLeftBeforeDeclarationMonth(std::uint32_t staffId, int month, int year, int currentMonth,
                                  int currentYear);

// The insured periods of the calendar: their first and last days (0: it began
// before the month, resp. goes on after it); the count.
int FindInsuredPeriods(const InsuredDays& calendar, int daysInMonth, std::array<int, 31>& starts,
                       std::array<int, 31>& ends);
// The share of n of the d insured days: the part gets its share of every day
// count and amount, the source keeps the rest.
void SplitDeclarationRecord(Declaration1Record& part, Declaration1Record& source, int n, int d);
