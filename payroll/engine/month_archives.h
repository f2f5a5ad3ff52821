// Month archives and corrected copies.  Every closed month leaves frozen
// copies of four tables in the folder Archives of the program folder, named
// with the month and the year less 2000 as two digits each:
//   S_mm_yy.dat   Staff (1000)          SC_mm_yy.dat   corrected Staff
//   SD_mm_yy.dat  SalData (10105)       SDC_mm_yy.dat  corrected SalData
//   P_mm_yy.dat   Payroll (10200)       PC_mm_yy.dat   corrected Payroll
//   PM_mm_yy.dat  Payments (10100)
// A corrected copy holds only the records of the employees that were
// corrected.  Records are keyed by the employee's Staff RecordId.
//
// Readers read one record from the copy of the file kept in memory while
// the file has not changed (file_cache.h), without holding it.  Writers keep
// every other record of a file: a file that exists but cannot be read as a
// table is never replaced; the write fails and says so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "payroll/engine/payslip.h"
#include "shared/records/codec.h"
#include "shared/records/table_ids.h"

// The archive of the table's month (S_, SD_, P_ or PM_) in the program
// folder; empty for any other table.
std::filesystem::path GetArchiveFilePath(TableId tableId, int month, int year);
// Whether the month was closed: one of its archives (S_, SD_, P_, PM_) is in
// the folder Archives.  A closed month is never closed again, nor made the
// current month again.
[[nodiscard]] bool IsMonthArchived(int month, int year);
// "Месец MM.YYYY г. е приключен: архивите му са в папката Archives." (1251),
// what the user is told of a closed month.
std::string ArchivedMonthText(int month, int year);
// The month of a file name of the folder Archives (letter case aside): a
// month archive (S_, SD_, P_ or PM_ and "mm_yy.dat") or, withCorrected, a
// corrected copy too (SC_, SDC_, PC_); as MakeMonthKey gives it, 0 for any
// other name.
int MonthOfArchiveName(std::string_view name, bool withCorrected);
// The month archives (S_, SD_, P_, PM_) of the folder Archives: the newest
// month of one the programs could have closed, as MakeMonthKey gives it (0
// when there is none), and the names of the others, which are passed over:
// a folder or an empty file of such a name, or one of a month more than a
// year after both `current` (a month key, 0: none) and the clock's month
// (a year name "99" is read as 2099).  Found in the file layer's kept
// listing of the folder (one look while it is unchanged).
struct ClosedMonthArchives {
  int newest = 0;
  std::vector<std::string> strays;
};
ClosedMonthArchives FindClosedMonthArchives(int current);
// The newest closed month, FindClosedMonthArchives(0).newest.  Months are
// closed in order: a month not after it is never closed, nor made the
// current month.
int NewestClosedMonth();
// What the user is told of the files FindClosedMonthArchives passed over
// (1251 lines): that they are no archives of a closed month, their names.
std::vector<std::string> StrayArchivesText(const std::vector<std::string>& strays);
// "Месец MM.YYYY г. е преди последния приключен месец MM.YYYY г." (1251),
// what the user is told of a month before the newest closed month (a key).
std::string BeforeClosedMonthText(int month, int year, int newestClosed);
// The months after the newest closed month (a key, 0: none) and before the
// month, which stay unclosed when it is closed or made the current month:
// the first and the last as keys, {0, 0} when there are none.
std::pair<int, int> MonthsLeftUnclosed(int month, int year, int newestClosed);
// "Месец MM.YYYY г. не е приключен." or "Месеците MM.YYYY - MM.YYYY г. не
// са приключени." (1251) of those months.
std::string UnclosedMonthsText(std::pair<int, int> months);
// A new subfolder of the folder for data set aside, named with the local
// time: "OldData-<yyyymmdd-hhmmss>", with "-2", "-3", ... added while that
// name is taken.  Not made.
std::filesystem::path NewOldDataFolder(const std::filesystem::path& folder);
// True when the archive exists and holds the record, which is copied into the
// buffer.
[[nodiscard]] bool ReadArchivedRecord(TableId tableId, std::uint32_t recordId, int month, int year,
                                      std::span<std::uint8_t> buffer);

std::filesystem::path GetCorrectedStaffPath(int month, int year);
std::filesystem::path GetCorrectedSalDataPath(int month, int year);
std::filesystem::path GetCorrectedPayrollPath(int month, int year);
// True when the corrected copy exists and holds the record.
[[nodiscard]] bool ReadCorrectedStaff(std::uint32_t recordId, int month, int year,
                                      std::span<std::uint8_t> buffer);
[[nodiscard]] bool ReadCorrectedSalData(std::uint32_t recordId, int month, int year,
                                        std::span<std::uint8_t> buffer);
[[nodiscard]] bool ReadCorrectedPayrollRecord(std::uint32_t recordId, int month, int year,
                                              std::span<std::uint8_t> buffer);

// Where a failed write to a month archive or a corrected copy is reported
// (the user interface shows the 1251 message); nothing by default.
using ArchiveWriteFailureSink = std::function<void(const std::string& message)>;
// Installs the sink; returns the one it replaces.
ArchiveWriteFailureSink SetArchiveWriteFailureSink(ArchiveWriteFailureSink sink);

// Gathers the failed archive writes of one command into `messages`, and puts
// the program's own sink back when it ends.
class ArchiveWriteFailureCollector {
 public:
  explicit ArchiveWriteFailureCollector(std::vector<std::string>& messages)
      : saved_(SetArchiveWriteFailureSink(
            [&messages](const std::string& m) { messages.push_back(m); })) {}
  ~ArchiveWriteFailureCollector() { SetArchiveWriteFailureSink(std::move(saved_)); }
  ArchiveWriteFailureCollector(const ArchiveWriteFailureCollector&) = delete;
  ArchiveWriteFailureCollector& operator=(const ArchiveWriteFailureCollector&) = delete;

 private:
  ArchiveWriteFailureSink saved_;
};

// Adds the record to the corrected copy or replaces the one of its RecordId,
// written through to the file at once.  Where no file exists, a new table
// holding only this record is made.  False (reported) when the file exists
// but cannot be read as a table, or the write failed; false for an empty
// record or a RecordId of 0.
[[nodiscard]] bool WriteCorrectedStaff(int month, int year, ConstRecordSpan record);
[[nodiscard]] bool WriteCorrectedSalData(int month, int year, ConstRecordSpan record);
// The packed payslip as a fresh Payroll record of the employee in the PC_
// copy, stored as above.
[[nodiscard]] bool WriteCorrectedPayroll(std::uint32_t recordId, int month, int year,
                                         const PackedPayroll& packed);

// The payslip of the P_ archive or of the PC_ copy, unpacked; false, with the
// record zeroed, when there is none.
[[nodiscard]] bool ReadArchivedPayroll(std::uint32_t recordId, int month, int year,
                                       PayrollRecord& out);
[[nodiscard]] bool ReadCorrectedPayroll(std::uint32_t recordId, int month, int year,
                                        PayrollRecord& out);
// The same from the record file at the path, for a reader of many employees
// that finds the month's file once.
[[nodiscard]] bool ReadPayrollOfFile(const std::filesystem::path& path, std::uint32_t recordId,
                                     PayrollRecord& out);

// The month's base sums of the archived payslip, built with the month-close
// Staff record (none counts as an empty one) and no cap on the gross, and
// stored, under the engine lock; a failed write is told by event 9001.
void SaveArchivedBaseSums(int month, int year, const PayrollRecord& payslip);

// Staff from the SC_ copy, else S_; false when neither holds it.  SalData
// from SDC_, else SD_, else a fresh SalData record of the RecordId.
[[nodiscard]] bool LoadArchivedEmployeeRecords(std::uint32_t recordId, int month, int year,
                                               std::span<std::uint8_t> staff,
                                               std::span<std::uint8_t> salData);
// The engine month and later: the live Payroll table (false when the employee
// has none there).  An earlier month: the PC_ copy first when corrected is
// set, then the P_ archive.
[[nodiscard]] bool LoadPayrollOfMonth(std::uint32_t recordId, PayrollRecord& out, int month,
                                      int year, bool corrected);
// The live Payroll table only for the engine month itself; any other month
// the PC_ copy first, then P_, except that for December the PC_ copy is tried
// only when withDecember is set.
[[nodiscard]] bool LoadPayrollOfMonthCorrected(std::uint32_t recordId, PayrollRecord& out,
                                               int month, int year, bool withDecember);
// The live Staff record for the engine month; another month the SC_ copy only
// for December with withDecember set, then S_.  Without a record, a fresh
// Staff record header.  Always true.
[[nodiscard]] bool LoadStaffOfMonth(std::uint32_t recordId, std::span<std::uint8_t> buffer,
                                    int month, int year, bool withDecember);

// The one-time conversion of older data: the deduction quantities of every
// payslip in Payroll.dat and in the P_ and PC_ archives, and the rates of the
// recapitulation corrections in BCorrs.dat, from hundredths to thousandths
// (x 10).  A file that cannot be opened is skipped.  It must run once only.
void ConvertDeductionQuantities();

// Program folder + "Format.cfg": present once the data are in the current
// format (the conversion above has run).
std::filesystem::path DataFormatMarkerPath();
// Writes the 32-byte marker: the local time as eight u16 (year, month, day
// of week, day, hour, minute, second, milliseconds) and 16 zero bytes.
[[nodiscard]] bool WriteDataFormatMarker();
