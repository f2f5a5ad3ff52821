/*
 * Reads and writes the month files of the Archives folder: the archives of closed months, their
 * corrected copies, and the choice between these and the live tables. Reads fetch one record
 * through a cache and yield an empty payslip when there is none. Writes load the whole table,
 * change one record and tell a replaceable sink when the file cannot be written. A change to an
 * archived payslip is merged into what the file holds at that moment, and then the month's base
 * sums are adjusted by the difference. The rest finds the newest closed month from the file names
 * and converts old deduction quantities file by file.
 */
#include "payroll/engine/month_archives.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <functional>
#include <mutex>
#include <vector>

#include "payroll/engine/base_sums.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/fund_bases.h"
#include "payroll/engine/month_key.h"
#include "payroll/engine/payslip_changes.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/file_cache.h"
#include "shared/core/files.h"
#include "shared/records/errors_log.h"
#include "shared/records/raw_file.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace fs = std::filesystem;

namespace {

// Guards g_sink, which is read and replaced only while this is held.
std::mutex g_sinkMutex;
ArchiveWriteFailureSink g_sink;

void ReportWriteFailure(const std::string& message) {
  ArchiveWriteFailureSink sink;
  {
    std::lock_guard lock(g_sinkMutex);
    // The sink is copied under the lock and called after it is released. A sink that itself sets
    // another sink or causes a further failed write would otherwise deadlock, as std::mutex is not
    // recursive.
    sink = g_sink;
  }
  if (sink) sink(message);
}

// For "PC_", March and 2024 this gives ./Archives/PC_03_24.dat. Years 2000 to 2099 give the two
// digits that MonthOfArchiveName reads back.
fs::path ArchivesPath(const char* prefix, int month, int year) {
  return ExpandDataPath(StrPrintf("./Archives/%s%02d_%02d.dat", prefix, month, year - 2000));
}

bool ReadRecordOfFile(const fs::path& path, std::uint32_t recordId,
                      std::span<std::uint8_t> buffer) {
  // An empty path is an ordinary case: GetArchiveFilePath returns one when a table has no archive
  // name, and that reads as "no record".
  if (path.empty() || recordId == 0 || buffer.empty()) return false;
  return ReadCachedTableRecord(path, recordId, buffer);
}

// Stores the record in the archive file, written through.  An existing file
// is changed only when it loads whole as a table; where there is no file, a
// table holding only this record is made.
// With `merge`, the record is made by it from the record of its id as the
// file holds it at the write (found: there is one; else the fresh record),
// and only what it changed from that goes over the record the file holds
// when it is written.
using ArchiveMerge = std::function<bool(bool found, ConstRecordSpan held, RecordBuffer& out)>;

bool StoreInArchiveFile(const fs::path& path, ConstRecordSpan record,
                        const ArchiveMerge& merge = {}) {
  if (record.size() < kMinRecordSize || GetRecordId(record) == 0) return false;
  // A shorter record is padded with zeros and a longer one is cut to the buffer, so the merge and
  // the store work on one fixed size.
  RecordBuffer copy{};
  std::copy_n(record.begin(), std::min(record.size(), copy.size()), copy.begin());
  const std::string name = path.filename().string();

  TableDataContainer table;
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is missing counts as an
  // existing file. It then fails to open and is refused, instead of being taken for a free name
  // where a new one-record table may go.
  if (fs::exists(fs::symlink_status(path, ec))) {
    if (!table.Open(path) || table.IsWriteProtected()) {
      ReportWriteFailure(StrPrintf(
          "%s %s %s", "Файлът"_cp.c_str(), name.c_str(),
          "не може да бъде прочетен. Записът не е направен, за да не се загубят другите записи в него."_cp
              .c_str()));
      return false;
    }
  } else {
    if (!CreatePath(path)) {
      ReportWriteFailure(StrPrintf(
          "%s %s.", "Не може да бъде създадена папката на файла"_cp.c_str(), name.c_str()));
      return false;
    }
    table.SetPath(path);
  }
  // Clears what an earlier operation left, so that the error read after a failed store belongs to
  // this store.
  ClearFileError();
  if (merge) {
    // Starts as the fresh record, so the merge has something valid to work from when the file has
    // no record of this id.
    RecordBuffer held = copy;
    const int at = table.IndexOf(GetRecordId(copy));
    const bool found = at >= 0 && table.ReadRecordAt(at, held);
    // A merge that refuses the change stores nothing; its caller tells why.
    if (!merge(found, held, copy)) return false;
    if (table.StoreRecord(StoreBase(found, held), copy, true)) return true;
  } else if (table.StoreRecord(copy, true)) {
    return true;
  }
  // The reason, when the file layer gave one (a folder that may not be
  // written, a full disk).
  const int error = LastFileError();
  ReportWriteFailure(error != 0 ? StrPrintf("%s %s: %s.", "Грешка при запис във файла"_cp.c_str(),
                                            name.c_str(), FileErrorText(error).c_str())
                                : StrPrintf("%s %s.", "Грешка при запис във файла"_cp.c_str(),
                                            name.c_str()));
  return false;
}

// The payslip is reset before anything else, so a failed read leaves an empty one and never the
// values the caller had in it.
bool UnpackRecord(bool found, const RecordBuffer& record, PayrollRecord& out) {
  out = PayrollRecord{};
  if (found) UnpackPayroll(out, record);
  return found;
}

bool ReadPayrollFrom(const fs::path& path, std::uint32_t recordId, PayrollRecord& out) {
  RecordBuffer record{};
  // The record is passed by reference, so it does not matter in which order the arguments are
  // evaluated: the read has filled it by the time UnpackRecord runs.
  return UnpackRecord(ReadRecordOfFile(path, recordId, record), record, out);
}

bool ReadLivePayroll(std::uint32_t recordId, PayrollRecord& out) {
  RecordBuffer record{};
  return UnpackRecord(TableReadRecord(kTablePayslips, recordId, record), record, out);
}

// -1, 0 or 1 as the month lies before, at or after the engine month.
int CompareWithEngineMonth(int month, int year) {
  // Both dates use day 1, so only month and year decide.
  return CompareDates(1, month, year, 1, GetEngineMonth(), GetEngineYear());
}

// ---- the conversion of deduction quantities ------------------------------------------

// Loads a record file whole for the conversion; false when it cannot be
// loaded or must not be written.
bool OpenForConversion(TableDataContainer& table, const fs::path& path) {
  // The order matters: write protection is asked of the table after it has loaded. A file that is
  // missing, unreadable or protected is left as it is, and the converters return without a log
  // entry.
  return fs::exists(path) && table.Open(path) && !table.IsWriteProtected();
}

// A file the conversion could not write keeps the old quantities: the user
// learns of it from Errors.log.
void LogConversionFailure(const fs::path& path) {
  (void)AppendErrorsLog(
      FormatErrorsLogHeader(path) + "\r\n" +
      std::string(
          "Количествата на удръжките не са преобразувани: файлът не може да бъде записан."_cp));
}

// Converts the deduction quantities of each record in memory and saves the file once at the end,
// so the file on disk changes as a whole or keeps its old quantities.
void ConvertPayrollFile(const fs::path& path) {
  TableDataContainer table;
  if (!OpenForConversion(table, path)) return;
  const std::string name = path.filename().string();
  bool converted = true;
  for (int n = 0;; ++n) {
    RecordBuffer record{};
    if (!table.ReadRecordAt(n, record)) break;
    PackedPayroll packed;
    UnpackPayrollItems(packed, record);
    // The count comes from the file, so it is capped before it indexes the arrays.
    const int count = std::min<int>(packed.deductionCount, kMaxPayslipItems);
    for (int i = 0; i < count; ++i)
      packed.deductionQuantities[std::size_t(i)] =
          ConvertOldDeductionQuantity(packed.deductionQuantities[std::size_t(i)], name,
                                      GetRecordId(record), packed.deductionCodes[std::size_t(i)]);
    const std::size_t length = WritePayrollFields(packed, record);
    // The replacement stands before converted in the expression. The other way round, the first
    // failure would short-circuit and the later records would not be replaced at all.
    converted = table.ReplaceRecordAt(n, record, length, false) && converted;
  }
  // After a failed replacement Save is not called, so a half-converted table is not written;
  // either failure ends in the log.
  if (!converted || !table.Save()) LogConversionFailure(path);
}

void ConvertRecapCorrectionsFile(const fs::path& path) {
  TableDataContainer table;
  if (!OpenForConversion(table, path)) return;
  const std::string name = path.filename().string();
  std::vector<FundBaseItem> items(kMaxCorrectionItems);
  bool converted = true;
  for (int n = 0;; ++n) {
    RecordBuffer record{};
    if (!table.ReadRecordAt(n, record)) break;
    // The previous record shrank the vector to its own item count. It must grow to full capacity
    // again before the next read, or a record with more items would not fit.
    items.resize(kMaxCorrectionItems);
    items.resize(std::size_t(ReadCorrectionItems(items, record)));
    // A correction item keeps its quantity in rate, and its fund takes the place that the
    // deduction code has in the payslip conversion.
    for (FundBaseItem& item : items)
      item.rate = ConvertOldDeductionQuantity(item.rate, name, GetRecordId(record), item.fund);
    const std::size_t length = WriteCorrectionItems(items, record);
    converted = table.ReplaceRecordAt(n, record, length, false) && converted;
  }
  if (!converted || !table.Save()) LogConversionFailure(path);
}

// The P_ and PC_ archives among the file names of the Archives folder.
bool IsPayrollArchiveName(std::string_view name) {
  // The length check also covers the reading of name[2] below. Letter case is ignored, and the
  // month digits are not checked: p_03_24.dat and PC_03_24.DAT match, PM_03_24.dat does not.
  if (name.size() < 3 || (name[0] != 'P' && name[0] != 'p')) return false;
  const std::string_view ext = ".dat";
  if (name.size() < ext.size() ||
      CompareTextNoCase(name.substr(name.size() - ext.size()), ext, ext.size()) != 0)
    return false;
  return name[1] == '_' || ((name[1] == 'C' || name[1] == 'c') && name[2] == '_');
}

}  // namespace

// ---- names and readers ---------------------------------------------------------------

fs::path GetArchiveFilePath(TableId tableId, int month, int year) {
  const std::string name = GetArchiveFileName(tableId, month, year);
  return name.empty() ? fs::path() : ExpandDataPath(name);
}

// One archive of the four is enough, so a month with only some of its files present still counts
// as archived.
bool IsMonthArchived(int month, int year) {
  for (const TableId id : {kTableStaff, kTablePayrollData, kTablePayslips, kTablePaymentKinds})
    if (FileExists(GetArchiveFilePath(id, month, year))) return true;
  return false;
}

std::string ArchivedMonthText(int month, int year) {
  return std::string("Месец "_cp) + StrPrintf("%02d.%04d", month, year) +
         std::string(" г. е приключен: архивите му са в папката Archives."_cp);
}

namespace {

// Whether the file begins as a record file does (its magic number).
bool HoldsRecordFile(const fs::path& path) {
  const FileHandle file = OpenFileReadOnly(path);
  std::array<std::uint8_t, 4> magic{};
  // Only the first four bytes are read. A file shorter than that fails the read and counts as no
  // record file.
  return file && ReadFileAt(file, 0, magic) && ReadU32(magic.data()) == kTableMagic;
}

}  // namespace

// Gives the month key of an archive name, or 0 when it is none. Positions are counted from the end
// because the prefixes differ in length: in PC_03_24.dat the extension takes the last 4
// characters, the year starts 6 from the end, the month 9 from the end, and the prefix is what
// stands before it.
int MonthOfArchiveName(std::string_view name, bool withCorrected) {
  const std::size_t n = name.size();
  const auto digits = [&](std::size_t at) {
    const char a = name[at], b = name[at + 1];
    return a >= '0' && a <= '9' && b >= '0' && b <= '9' ? (a - '0') * 10 + (b - '0') : -1;
  };
  // The minimum of 10 leaves at least one character for the prefix and keeps all the positions
  // below inside the name.
  if (n < 10 || name[n - 7] != '_' || CompareTextNoCase(name.substr(n - 4), ".dat", 4) != 0)
    return 0;
  const std::string_view prefix = name.substr(0, n - 9);
  constexpr std::string_view kArchives[] = {"S_", "SD_", "P_", "PM_"};
  constexpr std::string_view kCorrected[] = {"SC_", "SDC_", "PC_"};
  const auto among = [&](std::span<const std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) {
      // The lengths are compared first, so a prefix matches only as a whole.
      return p.size() == prefix.size() && CompareTextNoCase(prefix, p, p.size()) == 0;
    });
  };
  if (!among(kArchives) && !(withCorrected && among(kCorrected))) return 0;
  const int mm = digits(n - 9), yy = digits(n - 6);
  // digits gives -1 for anything but two digits, so such names fall out here together with months
  // such as 00 or 13.
  return mm >= 1 && mm <= 12 && yy >= 0 ? MakeMonthKey(mm, 2000 + yy) : 0;
}

// Sorts the archive names into candidates for the newest closed month and strays that only look
// like archives. When the folder cannot be listed, the result stays as constructed.
ClosedMonthArchives FindClosedMonthArchives(int current) {
  const fs::path folder = FindDataFile(GetProgramFolder(), "Archives");
  const FolderEntryNames names = ListFolderNamesCached(folder);
  ClosedMonthArchives found;
  if (!names) return found;
  // The latest month the programs could have closed: a year after the
  // current month or the clock's, whichever is later.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The key is split and rebuilt to add the year, so nothing here depends on how a month key is
  // laid out. With March 2024 as the current month and a clock in May 2024, names up to May 2025
  // are accepted.
  int latest = std::max(current, MakeMonthKey(local.tm_mon + 1, local.tm_year + 1900));
  int latestMonth = 0, latestYear = 0;
  SplitMonthKey(latest, latestMonth, latestYear);
  latest = MakeMonthKey(latestMonth, latestYear + 1);
  std::vector<std::pair<int, std::string>> candidates;
  for (const std::string& name : *names) {
    // Corrected copies are not asked for, so their names give 0 and are skipped without being
    // listed as strays.
    const int month = MonthOfArchiveName(name, false);
    if (month == 0) continue;
    std::error_code ec;
    const fs::file_status status = fs::status(folder / name, ec);
    // ec is tested twice because two calls set it. When file_size fails it returns the largest
    // value, which is greater than 0, so only the second test catches the failure.
    const bool sound = !ec && fs::is_regular_file(status) && fs::file_size(folder / name, ec) > 0 &&
                       !ec && month <= latest;
    if (sound)
      candidates.emplace_back(month, name);
    else
      found.strays.push_back(name);
  }
  // The newest month is one of a record file; files of later months that
  // are none are passed over and named.  Older months' files are not opened:
  // they decide nothing.
  std::sort(candidates.begin(), candidates.end(), std::greater<>());
  for (const auto& [month, name] : candidates) {
    // The candidates run from newest to oldest and the walk ends below the first month confirmed
    // by a record file. Other files of that same month are still opened: if S_04_24.dat is no
    // record file and P_04_24.dat is one, April is the newest month and the S_ file becomes a
    // stray.
    if (month < found.newest) break;
    if (HoldsRecordFile(folder / name))
      found.newest = month;
    else
      found.strays.push_back(name);
  }
  // Strays come from both loops above, so they are sorted once more into a single order by name.
  std::sort(found.strays.begin(), found.strays.end());
  return found;
}

int NewestClosedMonth() {
  // A current month of 0 never wins the comparison, so the clock alone sets the upper limit.
  return FindClosedMonthArchives(0).newest;
}

std::vector<std::string> StrayArchivesText(const std::vector<std::string>& strays) {
  std::vector<std::string> lines = {
      "В папката Archives има файлове с имена на архиви на месец,"_cp.c_str(),
      "които не са архиви на приключен месец:"_cp.c_str()};
  std::string names;
  for (std::size_t i = 0; i < strays.size(); ++i) {
    // At most eight names are written, and the number in brackets is the total: ten strays give
    // eight names followed by ", ... (10)".
    if (i == 8) {
      names += StrPrintf(", ... (%zu)", strays.size());
      break;
    }
    names += (i > 0 ? ", " : "") + strays[i];
  }
  lines.push_back(names);
  return lines;
}

std::string BeforeClosedMonthText(int month, int year, int newestClosed) {
  int newestMonth = 0, newestYear = 0;
  SplitMonthKey(newestClosed, newestMonth, newestYear);
  return std::string("Месец "_cp) + StrPrintf("%02d.%04d", month, year) +
         std::string(" г. е преди последния приключен месец "_cp) +
         StrPrintf("%02d.%04d", newestMonth, newestYear) + std::string(" г."_cp);
}

// Gives the first and last month lying between the newest closed month and the given one, both
// excluded, or {0, 0} when there is none. With January 2024 closed, April gives February to March,
// while February gives nothing because the range would end before it starts. A newestClosed of 0
// means that no month is closed.
std::pair<int, int> MonthsLeftUnclosed(int month, int year, int newestClosed) {
  if (newestClosed == 0) return {0, 0};
  int firstMonth = 0, firstYear = 0;
  SplitMonthKey(newestClosed, firstMonth, firstYear);
  NextMonth(firstMonth, firstYear);
  int lastMonth = month, lastYear = year;
  PrevMonth(lastMonth, lastYear);
  const int first = MakeMonthKey(firstMonth, firstYear), last = MakeMonthKey(lastMonth, lastYear);
  return first <= last ? std::pair{first, last} : std::pair{0, 0};
}

// Expects a real range; the caller has to rule out {0, 0} first, as 0 is not a month.
std::string UnclosedMonthsText(std::pair<int, int> months) {
  const auto text = [](int key) {
    int month = 0, year = 0;
    SplitMonthKey(key, month, year);
    return StrPrintf("%02d.%04d", month, year);
  };
  if (months.first == months.second)
    return std::string("Месец "_cp) + text(months.first) + std::string(" г. не е приключен."_cp);
  return std::string("Месеците "_cp) + text(months.first) + " - " + text(months.second) +
         std::string(" г. не са приключени."_cp);
}

// Only chooses a name and creates nothing. The stamp is exact to the second, so when that name is
// taken the suffixes -2, -3 and so on are tried until one is free.
fs::path NewOldDataFolder(const fs::path& folder) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string name = std::string("OldData-") + stamp;
  fs::path kept = folder / name;
  std::error_code ec;
  for (int n = 2; fs::exists(fs::symlink_status(kept, ec)); ++n)
    kept = folder / (name + "-" + std::to_string(n));
  return kept;
}

bool ReadArchivedRecord(TableId tableId, std::uint32_t recordId, int month, int year,
                        std::span<std::uint8_t> buffer) {
  return ReadRecordOfFile(GetArchiveFilePath(tableId, month, year), recordId, buffer);
}

fs::path GetCorrectedStaffPath(int month, int year) {
  return ArchivesPath("SC_", month, year);
}
fs::path GetCorrectedSalDataPath(int month, int year) {
  return ArchivesPath("SDC_", month, year);
}
fs::path GetCorrectedPayrollPath(int month, int year) {
  return ArchivesPath("PC_", month, year);
}

bool ReadCorrectedStaff(std::uint32_t recordId, int month, int year,
                        std::span<std::uint8_t> buffer) {
  return ReadRecordOfFile(GetCorrectedStaffPath(month, year), recordId, buffer);
}

bool ReadCorrectedSalData(std::uint32_t recordId, int month, int year,
                          std::span<std::uint8_t> buffer) {
  return ReadRecordOfFile(GetCorrectedSalDataPath(month, year), recordId, buffer);
}

bool ReadCorrectedPayrollRecord(std::uint32_t recordId, int month, int year,
                                std::span<std::uint8_t> buffer) {
  return ReadRecordOfFile(GetCorrectedPayrollPath(month, year), recordId, buffer);
}

// ---- writers -------------------------------------------------------------------------

ArchiveWriteFailureSink SetArchiveWriteFailureSink(ArchiveWriteFailureSink sink) {
  std::lock_guard lock(g_sinkMutex);
  // After the swap the parameter holds the former sink, which is returned so that a caller can put
  // it back later.
  std::swap(g_sink, sink);
  return sink;
}

bool WriteCorrectedStaff(int month, int year, ConstRecordSpan record) {
  // No merge is passed, so the given record is stored as it stands, without first looking at what
  // the corrected file holds for this id.
  return StoreInArchiveFile(GetCorrectedStaffPath(month, year), record);
}

bool WriteCorrectedSalData(int month, int year, ConstRecordSpan record) {
  return StoreInArchiveFile(GetCorrectedSalDataPath(month, year), record);
}

bool WriteCorrectedPayroll(std::uint32_t recordId, int month, int year,
                           const PackedPayroll& packed) {
  RecordBuffer record{};
  // The record starts as a fresh one of this id, so fields that WritePayrollFields does not set
  // have their fresh values and not those of an earlier correction.
  TableFreshRecord(kTablePayslips, recordId, record);
  WritePayrollFields(packed, record);
  return StoreInArchiveFile(GetCorrectedPayrollPath(month, year), record);
}

bool ReadArchivedPayroll(std::uint32_t recordId, int month, int year, PayrollRecord& out) {
  return ReadPayrollFrom(GetArchiveFilePath(kTablePayslips, month, year), recordId, out);
}

bool ReadCorrectedPayroll(std::uint32_t recordId, int month, int year, PayrollRecord& out) {
  return ReadPayrollFrom(GetCorrectedPayrollPath(month, year), recordId, out);
}

bool ReadPayrollOfFile(const fs::path& path, std::uint32_t recordId, PayrollRecord& out) {
  return ReadPayrollFrom(path, recordId, out);
}

namespace {

// The month's base sums of an archived payslip: built with the month-close
// Staff record (none counts as an empty one) and no cap on the gross.  Under
// the engine lock.
MonthBaseSums ArchivedBaseSums(int month, int year, const PayrollRecord& payslip) {
  RecordBuffer staff{};
  // The Staff record comes from the month's archive even when a corrected copy exists.
  const bool archived = ReadArchivedRecord(kTableStaff, payslip.employeeId, month, year, staff);
  MonthBaseSums sums;
  BuildMonthBaseSums(month, year, &payslip, archived ? ConstRecordSpan(staff) : ConstRecordSpan(),
                     sums, false);
  return sums;
}

}  // namespace

void SaveArchivedBaseSums(int month, int year, const PayrollRecord& payslip) {
  EngineLock lock;
  // A failed write of the sums is told by event 9001; the payslip is archived.
  (void)SaveBaseSums(payslip.employeeId, month, year, ArchivedBaseSums(month, year, payslip));
}

// Works from three payslips: what the editor showed, what the user made of it, and what the file
// holds now. When this returns false, refused tells the cases apart: true means the merge turned
// the change down, false that the record could not be stored.
bool StoreArchivedPayslipChanges(int month, int year, const PayrollRecord& shown,
                                 const PayrollRecord& edited, ConstRecordSpan baseSums,
                                 const PayslipTotals& totals, bool* refused) {
  if (refused) *refused = false;
  RecordBuffer record{};
  TableFreshRecord(kTablePayslips, edited.employeeId, record);
  // These two outlive the merge because the base sums below need the payslip as it was and as it
  // became. A successful store means the merge has run and filled them.
  PayrollRecord before, payslip;
  const auto merge = [&](bool found, ConstRecordSpan held, RecordBuffer& out) {
    PayrollRecord now;
    now.employeeId = edited.employeeId;
    if (found) UnpackPayroll(now, held);
    // The id is set again because unpacking may have replaced it. Both payslips must carry the
    // edited employee's id, which selects the Staff record and the base sums.
    now.employeeId = edited.employeeId;
    before = now;
    payslip = now;
    // A list another program filled meanwhile keeps what fitted; an item
    // another program changed or took away since the editor showed it
    // refuses the whole correction.
    if (ApplyPayslipItemChanges(shown, edited, payslip).refused > 0) {
      if (refused) *refused = true;
      return false;
    }
    // The totals are worked out after the items are merged, so they also cover items that another
    // program added meanwhile.
    if (totals) totals(payslip, now);
    // Packing goes on top of the held record, so whatever PackPayroll does not write survives.
    // Without a held record, out is still the fresh one.
    if (found) std::copy(held.begin(), held.end(), out.begin());
    PackPayroll(payslip, out);
    return true;
  };
  if (!StoreInArchiveFile(GetArchiveFilePath(kTablePayslips, month, year), record, merge))
    return false;
  // The month's base sums follow the payslip's change: only the sums it
  // alters are stored.  A failed or refused write of them is told by event
  // 9001; the payslip is archived.
  EngineLock lock;
  (void)SaveBaseSumsChange(payslip.employeeId, month, year, baseSums,
                           ArchivedBaseSums(month, year, before),
                           ArchivedBaseSums(month, year, payslip));
  return true;
}

// ---- month-aware loaders -------------------------------------------------------------

bool LoadArchivedEmployeeRecords(std::uint32_t recordId, int month, int year,
                                 std::span<std::uint8_t> staff, std::span<std::uint8_t> salData) {
  // The two records are treated differently. Without a Staff record the employee is not in that
  // month: the result is false and salData is not touched. Missing salary data is replaced by a
  // fresh record and still counts as success.
  if (!ReadCorrectedStaff(recordId, month, year, staff) &&
      !ReadArchivedRecord(kTableStaff, recordId, month, year, staff))
    return false;
  if (!ReadCorrectedSalData(recordId, month, year, salData) &&
      !ReadArchivedRecord(kTablePayrollData, recordId, month, year, salData))
    TableFreshRecord(kTablePayrollData, recordId, salData);
  return true;
}

bool LoadPayrollOfMonth(std::uint32_t recordId, PayrollRecord& out, int month, int year,
                        bool corrected) {
  // The engine month and any later one are read from the live table, since only earlier months can
  // have archives.
  if (CompareWithEngineMonth(month, year) >= 0) return ReadLivePayroll(recordId, out);
  if (corrected && ReadCorrectedPayroll(recordId, month, year, out)) return true;
  return ReadArchivedPayroll(recordId, month, year, out);
}

bool LoadPayrollOfMonthCorrected(std::uint32_t recordId, PayrollRecord& out, int month, int year,
                                 bool withDecember) {
  // Unlike LoadPayrollOfMonth, only the engine month itself is read live; a later month goes to
  // the archives. December's correction is used only when withDecember is set, those of the other
  // months always.
  if (CompareWithEngineMonth(month, year) == 0) return ReadLivePayroll(recordId, out);
  if ((month != 12 || withDecember) && ReadCorrectedPayroll(recordId, month, year, out))
    return true;
  return ReadArchivedPayroll(recordId, month, year, out);
}

bool LoadStaffOfMonth(std::uint32_t recordId, std::span<std::uint8_t> buffer, int month, int year,
                      bool withDecember) {
  bool found;
  if (CompareWithEngineMonth(month, year) == 0)
    found = TableReadRecord(kTableStaff, recordId, buffer);
  else
    found = (month == 12 && withDecember && ReadCorrectedStaff(recordId, month, year, buffer)) ||
            ReadArchivedRecord(kTableStaff, recordId, month, year, buffer);
  // The result is true even when nothing was found; the buffer then holds a fresh record made for
  // id 0.
  if (!found) TableFreshRecord(kTableStaff, 0, buffer);
  return true;
}

// ---- the conversion ------------------------------------------------------------------

void ConvertDeductionQuantities() {
  const fs::path folder = GetProgramFolder();
  ConvertPayrollFile(FindDataFile(folder, "Payroll.dat"));
  ConvertRecapCorrectionsFile(FindDataFile(folder, "BCorrs.dat"));

  const fs::path archives = ExpandDataPath("./Archives");
  std::error_code ec;
  std::vector<fs::path> files;
  // The files are collected first and converted afterwards, because saving into a folder while it
  // is being walked could change what the walk returns. If the folder cannot be opened the walk
  // has no entries.
  for (fs::directory_iterator it(archives, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && IsPayrollArchiveName(it->path().filename().string()))
      files.push_back(it->path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) ConvertPayrollFile(file);
}

namespace {
constexpr std::size_t kDataFormatMarkerSize = 32;
}  // namespace

std::filesystem::path DataFormatMarkerPath() {
  return FindDataFile(GetProgramFolder(), "Format.cfg");
}

bool WriteDataFormatMarker() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // The weekday stands between month and day, and Sunday is 0. The order is part of the file's
  // layout, so values must not be rearranged.
  const std::array<int, 8> stamp = {local.tm_year + 1900, local.tm_mon + 1, local.tm_wday,
                                    local.tm_mday,        local.tm_hour,    local.tm_min,
                                    local.tm_sec,         int(ms)};
  std::array<std::uint8_t, kDataFormatMarkerSize> bytes{};
  // Eight values of two bytes fill the first 16 bytes; the other 16 stay zero.
  for (std::size_t i = 0; i < stamp.size(); ++i) WriteU16(&bytes[2 * i], std::uint16_t(stamp[i]));
  return WriteFileAtomic(DataFormatMarkerPath(), std::span<const std::uint8_t>(bytes));
}
