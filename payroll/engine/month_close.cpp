#include "payroll/engine/month_close.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>

#include "payroll/engine/base_sums.h"
#include "payroll/engine/engine_state.h"
#include "payroll/engine/euro_conversion.h"
#include "payroll/engine/holiday_bases.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/month_key.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip.h"
#include "payroll/engine/posted_corrections.h"
#include "payroll/engine/recalc.h"
#include "payroll/engine/working_days.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/file_cache.h"
#include "shared/core/file_swap.h"
#include "shared/core/files.h"
#include "shared/core/layout_cursor.h"
#include "shared/records/saldata_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/kept_data.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace fs = std::filesystem;

namespace {

// The tables the close changes, and those it archives.
constexpr std::array<TableId, 6> kClosedTables = {
    kTableStaff,    kTablePayrollData,       kTablePayslips,
    kTableBaseSums, kTablePostedCorrections, kTableDeclarationData};
constexpr std::array<TableId, 4> kArchivedTables = {kTableStaff, kTablePayrollData, kTablePayslips,
                                                    kTablePaymentKinds};

// Payment codes whose monthly input stays at the close.
constexpr std::array<std::uint32_t, 8> kKeptInputCodes = {10000, 14005, 14010, 14012,
                                                          14015, 14020, 14025, 14026};

std::string_view FileNameOfTable(TableId tableId) {
  for (const TableFileName& t : kSalariesTables)
    if (t.id == tableId) return t.fileName;
  return {};
}

// The file of a registered table: where it was loaded from, else where it
// belongs.
fs::path TableFile(TableId tableId) {
  if (TableDataContainer* t = FindTable(tableId); t && !t->Path().empty()) return t->Path();
  return ExpandDataPath(std::string("./") + std::string(FileNameOfTable(tableId)));
}

// A path of the program folder as a name relative to it ('/' between
// folders); empty for a path outside it.
std::string RelativeName(const fs::path& path) {
  const fs::path relative = path.lexically_relative(GetProgramFolder());
  if (relative.empty() || *relative.begin() == "..") return {};
  return relative.generic_string();
}

std::string PathText(const fs::path& path) {
  return cp1251::FromUtf8(path.string());
}

// The employee as the user knows him: his number and his names.
std::string EmployeeText(std::uint32_t id) {
  RecordBuffer staff{};
  if (!TableReadRecord(kTableStaff, id, staff)) return std::to_string(id);
  std::string text;
  for (const FieldTag tag :
       {kStaffFieldNumber, kStaffFieldFirstName, kStaffFieldMiddleName, kStaffFieldLastName}) {
    const std::string part = GetFieldText(staff, tag);
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text.empty() ? std::to_string(id) : text;
}

// Stores the record in the memory of the registered table; the close saves
// the table whole.
bool StoreInMemory(TableId tableId, RecordSpan record) {
  TableDataContainer* table = FindTable(tableId);
  return table && table->StoreRecord(record, false);
}

// The tags of the fields of a record, in their order.
std::vector<FieldTag> FieldTags(ConstRecordSpan record) {
  std::vector<FieldTag> tags;
  std::size_t at = kRecordHeaderSize;
  while (at + 3 <= record.size() && record[at] != 0) {
    tags.push_back(FieldTag(ReadI16(&record[at + 1])));
    at += 3 + record[at];
  }
  return tags;
}

// ---- the table steps -------------------------------------------------------------

// Steps of the close in the memory of the registered tables.  The holiday
// bases of the base sums are collected for the side file.
class CloseSteps {
 public:
  CloseSteps(int month, int year) : month_(month), year_(year) {}

  // The table part of the close (the archives and the tax tables are files,
  // staged by the close): the posted correction of the next month, the
  // hand-edited mark of the payslip, the month's base sums, the carry-over of
  // the monthly inputs.  False when the base sums of employees new to the
  // table could not be put in.
  [[nodiscard]] bool CloseMonth() {
    int nextMonth = month_, nextYear = year_;
    NextMonth(nextMonth, nextYear);
    for (int n = 0;; ++n) {
      const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
      if (id == 0) break;
      RecordBuffer record{};
      if (TableReadRecord(kTablePostedCorrections, id, record) &&
          DropCorrectionItem(record, nextMonth, nextYear))
        StoreInMemory(kTablePostedCorrections, record);

      RecordBuffer payslipRecord{};
      if (!TableReadRecord(kTablePayslips, id, payslipRecord)) continue;
      PayrollRecord payslip;
      UnpackPayroll(payslip, payslipRecord);
      if (payslip.flags != 0) {
        payslip.flags = 0;
        PackPayroll(payslip, payslipRecord);
        StoreInMemory(kTablePayslips, payslipRecord);
      }
      RecordBuffer staff{};
      if (!TableIsDeletedAt(kTableStaff, n) && TableReadRecord(kTableStaff, id, staff)) {
        MonthBaseSums sums;
        BuildMonthBaseSums(month_, year_, &payslip, staff, sums, false);
        StoreBaseSums(id, sums);
      }
      (void)ResetMonthlyInputs(id);  // without monthly inputs he has none to reset
    }
    // The base sums of employees new to the table go in together.
    TableDataContainer* table = FindTable(kTableBaseSums);
    return table && table->InsertNewRecords(std::exchange(newBaseSums_, {}), false);
  }

  // The walk of the staff table: the yearly SalData changes of November and
  // December, the fields cleared, the lengths of service grown.
  void GrowLengthsOfService() {
    const int daysPerMonth = DaysInMonth(month_, year_);
    const auto dropsField = [](std::uint32_t code) {
      const std::optional<PaymentKind> kind = GetPaymentKind(code);
      return kind && kind->keptAtClose == 0;
    };
    const bool drop490 = dropsField(10110);
    const bool drop610 = dropsField(10215);
    for (int n = 0;; ++n) {
      const std::uint32_t id = TableRecordIdAt(kTableStaff, n);
      if (id == 0) break;
      YearlySalDataChanges(id);
      RecordBuffer staff{};
      if (TableIsDeletedAt(kTableStaff, n) || !TableReadRecord(kTableStaff, id, staff)) continue;
      SetField(staff, kStaffFieldWorkedHours, nullptr, 0, staff.size());
      if (drop490) SetField(staff, kStaffFieldLecturerHours, nullptr, 0, staff.size());
      if (drop610) SetField(staff, kStaffFieldOvertimeHours, nullptr, 0, staff.size());

      const int worked = CountDaysEmployedInMonth(month_, year_, staff) -
                         CountAbsenceDaysInMonth(id, month_, year_);
      const int fullTime = ScaleDaysByWorkingHours(worked, staff, true);
      const int scaled = ScaleDaysByWorkingHours(worked, staff, false);
      if (fullTime >= 1) {
        Grow(staff, kStaffFieldSpecialityService, fullTime, daysPerMonth);
        Grow(staff, kStaffFieldTotalService, fullTime, daysPerMonth);
        if ((GetFieldInt(staff, kStaffFieldCloseFlags, 4) & 1) == 0)
          Grow(staff, kStaffFieldTeachingService, scaled, daysPerMonth);
      }
      StoreInMemory(kTableStaff, staff);
    }
  }

  const std::vector<HolidayBaseToStore>& HolidayBases() const { return holidayBases_; }

 private:
  void StoreBaseSums(std::uint32_t id, const MonthBaseSums& sums) {
    RecordBuffer record{};
    const bool existed = TableReadOrNewRecord(kTableBaseSums, id, record);
    PutBaseSums(month_, year_, &sums, record, record.size());
    if (existed)
      StoreInMemory(kTableBaseSums, record);
    else
      newBaseSums_.emplace_back(record.begin(),
                                record.begin() + std::ptrdiff_t(MeasureRecord(record)));
    holidayBases_.push_back({id, month_, year_, MoneyToCents(sums.holidayBase)});
  }

  void YearlySalDataChanges(std::uint32_t id) {
    if (month_ != 11 && month_ != 12) return;
    RecordBuffer salData{};
    if (!TableReadRecord(kTablePayrollData, id, salData)) return;
    bool changed = false;
    if (month_ == 11) {
      // The non-taxable incomes entered for the year go.
      for (int k = 0; k < kSalDataNonTaxableIncomePairs; ++k) {
        for (const FieldTag tag : {kSalDataFieldNonTaxableIncomes + 2 * k,
                                   kSalDataFieldNonTaxableIncomes + (2 * k + 1)}) {
          std::array<std::uint8_t, 1> probe{};
          if (GetField(salData, tag, probe) == 0) continue;
          SetField(salData, tag, nullptr, 0, salData.size());
          changed = true;
        }
      }
    } else {
      const auto flags = std::uint8_t(GetFieldInt(salData, kSalDataFieldFlags, 1));
      const std::uint8_t next = YearEndSalDataFlags(flags);
      if (next != flags) {
        SetFieldInt(salData, kSalDataFieldFlags, next, 1, salData.size());
        changed = true;
      }
    }
    if (changed) StoreInMemory(kTablePayrollData, salData);
  }

  static void Grow(RecordSpan staff, FieldTag tag, int days, int daysPerMonth) {
    const std::string grown = AddDaysToLengthText(GetFieldText(staff, tag), days, daysPerMonth);
    SetFieldText(staff, tag, grown, staff.size());
  }

  int month_;
  int year_;
  std::vector<HolidayBaseToStore> holidayBases_;
  std::vector<std::vector<std::uint8_t>> newBaseSums_;  // records new to BasSum1
};

// StaffHolidayBases.bin with the changes put into the employees' entries of
// the year (HolidayBasesImageWith: the other entries copied through as they
// are).  Without bytes when the file is there but cannot be read whole, or
// is damaged where a change goes.
HolidayBasesImage HolidayBasesWith(const std::vector<HolidayBaseToStore>& changes) {
  const fs::path path = GetStaffHolidayBasesPath();
  ByteBuffer bytes;
  if (FileExists(path)) {
    auto loaded = LoadFileToGlobal(path);
    if (!loaded || loaded->size() % kStaffHolidayBaseSize != 0) return {};
    bytes = std::move(*loaded);
  }
  return HolidayBasesImageWith(bytes, changes);
}

// The registered tables of the close loaded again from their files.
void ReloadTables(std::span<const TableId> tables) {
  for (const TableId id : tables) {
    TableDataContainer* table = FindTable(id);
    if (!table) continue;
    const fs::path path = TableFile(id);
    if (FileExists(path))
      (void)table->Open(path);  // a damaged file is logged and its table protected
    else
      table->Clear();
  }
}

// The tables the converter may change, loaded again after it ran.
std::vector<TableId> ConvertedTables() {
  std::vector<TableId> tables;
  for (const std::string_view name : EuroConversionFiles())
    for (const TableFileName& t : kSalariesTables)
      if (name == t.fileName) tables.push_back(t.id);
  return tables;
}

// Reads System.cfg of the program folder without telling anyone.
std::optional<SystemSettings> ReadProgramSettings() {
  return ReadSystemSettingsFile(GetSystemSettingsPath());
}

// Stores the month and the month-close flag in System.cfg, leaving the rest
// of the file as the other program may have changed it.
bool SaveCloseSettings(int month, int year, bool running) {
  return UpdateSystemSettings([&](SystemSettings& s) {
    s.SetCurrentMonth(month);
    s.SetCurrentYear(year);
    s.SetMonthCloseRunning(running);
    return true;
  });
}

// The note of the close's journal: the month closed and the month opened.
std::string CloseNote(int month, int year, int nextMonth, int nextYear) {
  return StrPrintf("%d %d %d %d", month, year, nextMonth, nextYear);
}

bool ParseCloseNote(const std::string& note, int& month, int& year, int& nextMonth, int& nextYear) {
  return std::sscanf(note.c_str(), "%d %d %d %d", &month, &year, &nextMonth, &nextYear) == 4;
}

// Whether a running program holds the journal of a close or of the
// converter in the folder.
bool MonthCloseAtWork(const fs::path& folder) {
  return FileSwap::Held(folder, kMonthCloseJournal) ||
         FileSwap::Held(folder, kEuroConversionJournal);
}

const std::string kNotClosed = "Месецът не е приключен."_cp;
const std::string kDataKept = "Данните са останали както бяха преди приключването."_cp;

// The whole close of one run, with its way back.
class MonthClose {
 public:
  MonthClose(int month, int year, const MonthCloseHooks& hooks,
             const CheckedCloseTables& checked = {})
      : month_(month),
        year_(year),
        hooks_(hooks),
        checked_(checked),
        swap_(GetProgramFolder(), std::string(kMonthCloseJournal)) {
    nextMonth_ = month;
    nextYear_ = year;
    NextMonth(nextMonth_, nextYear_);
    result_.newMonth = nextMonth_;
    result_.newYear = nextYear_;
  }

  // The checks that can refuse the close, alone: nothing is written.
  MonthCloseResult Check() {
    if (!TakeFolder()) return result_;
    const EngineLock engine;
    // The payslips are not calculated here: the backup is of the files as
    // they are before the close.
    if (!CheckCurrentMonth() || !NoOtherClose() || !FilesReadable() || !CheckTables())
      return result_;
    result_.ok = true;
    for (const auto& [file, stamp] : stamps_) result_.checkedTables.files.push_back(file);
    return result_;
  }

  MonthCloseResult Run() {
    if (!TakeFolder()) return result_;
    // No calculation of this program runs beside the close: a pass of its
    // thread waits, and finds the month closed.
    const EngineLock engine;
    if (!CheckCurrentMonth() || !NoOtherClose() || !TakeUpChanges() || !CheckTables() ||
        !BeginJournal() || !StageArchives())
      return result_;

    NotifyTableChanged(kTableStaff,
                       "Следва приключване на месеца.\r\nВръзката със сървъра временно ще бъде "
                       "прекъсната."_cp);
    std::vector<HolidayBaseToStore> holidayBases;
    std::optional<TableId> notStored;
    {
      EngineLock lock;
      // The files the close reads for every employee (the absences, say) are
      // looked at once: no other program writes the folder now.
      const FileCheckRound round;
      touched_ = true;
      CloseSteps steps(month_, year_);
      if (!steps.CloseMonth())
        notStored = kTableBaseSums;
      else if (hooks_.storeDeclarations && !hooks_.storeDeclarations(month_, year_))
        notStored = kTableDeclarationData;
      else
        steps.GrowLengthsOfService();
      holidayBases = steps.HolidayBases();
    }
    if (notStored) {
      (void)Abort(TableFile(*notStored));
      return result_;
    }
    if (!StageTables() || !StageHolidayBases(holidayBases) || !StageTaxTables() ||
        !PreserveForConverter())
      return result_;
    if (hooks_.beforeCommit)
      if (std::vector<std::string> refused = hooks_.beforeCommit(); !refused.empty()) {
        swap_.Discard();
        ReloadTables(kClosedTables);
        return Fail(std::move(refused));
      }
    if (!Commit()) return result_;

    if (IntoEuro()) {
      // What stops the converter on the folder as it stands now (its marker
      // left beside leva data, say) is told in its own words, with the file
      // that stops it; it is not started then.
      const std::vector<std::string> refused = EuroConversionRefusal(GetProgramFolder());
      const bool converted = refused.empty() && hooks_.convertToEuro && hooks_.convertToEuro() &&
                             IsEuroConverted(GetProgramFolder());
      if (!converted) {
        RollBack();
        std::vector<std::string> lines{
            kNotClosed, std::string("Превалутирането от левове в евро не завърши успешно."_cp)};
        lines.insert(lines.end(), refused.begin(), refused.end());
        lines.push_back("Данните са останали в левове, текущият месец е 12.2025 г."_cp);
        lines.push_back("Архив на данните отпреди приключването:"_cp);
        lines.push_back(PathText(FindDataFile(GetProgramFolder(), "Backup") / "Data.zip"));
        return Fail(std::move(lines));
      }
      ReloadTables(ConvertedTables());
    }

    // The new month is stored last.
    if (!SaveCloseSettings(nextMonth_, nextYear_, false)) {
      RollBack();
      return FailFile(GetSystemSettingsPath());
    }
    result_.ok = true;
    if (!swap_.Finish()) {
      // The close is done; the journal left behind is removed at the next
      // start, which finds the new month stored.
      result_.file = swap_.Journal();
      result_.message = {std::string("Месецът е приключен, но папката на приключването"_cp),
                         PathText(result_.file), std::string("не може да бъде изтрита."_cp)};
    }
    return result_;
  }

 private:
  bool IntoEuro() const { return nextMonth_ == 1 && nextYear_ == 2026; }

  // The close holds the whole folder from its first read to its last
  // write: no other program writes it meanwhile, and other whole-folder
  // work under way is left to itself.
  bool TakeFolder() {
    if (!IsValidDate(1, month_, year_)) {
      Fail({kNotClosed});
      return false;
    }
    work_ = FolderWork::Take(GetProgramFolder(), kMonthCloseJournal);
    if (work_) return true;
    if (LastFileError() == kFolderLockFileError)
      LockFileFailure();
    else
      Fail({kNotClosed, FolderWorkRefusalText(GetProgramFolder(), LastFileError())});
    return false;
  }

  MonthCloseResult Fail(std::vector<std::string> lines) {
    result_.ok = false;
    result_.message = std::move(lines);
    return result_;
  }
  MonthCloseResult FailFile(const fs::path& file,
                            std::string_view what = "Файлът не може да бъде записан:"_cp) {
    result_.file = file;
    return Fail(
        {std::string(kNotClosed), std::string(what), PathText(file), std::string(kDataKept)});
  }
  // A failure before the commit: the journal goes, the tables are read again.
  // A write stopped by the folder's lock file (made a link or a folder
  // meanwhile) names the lock file, not the file it was writing.
  bool Abort(const fs::path& file, std::string_view what = "Файлът не може да бъде записан:"_cp) {
    const bool lockFile = LastFileError() == kFolderLockFileError;
    const fs::path failedLock = LastFailedLockFile();
    swap_.Discard();
    if (touched_) ReloadTables(kClosedTables);
    if (lockFile) return LockFileFailure(failedLock);
    FailFile(file, what);
    return false;
  }

  // Every change another program made to the files the month's payslips
  // are calculated from is taken up before the close reads anything (no
  // other program writes the folder now): the tables are loaded again, what
  // the program keeps from them and from its other files is built again
  // (RefreshKeptData: the work calendar, the tax table, the absence files,
  // ...), and every employee's payslip is calculated again, so that the
  // month is archived as the program calculates it from the archived
  // records.  A file the program read and that is gone now, an
  // Absences.stdf that cannot be read, and a payslip that cannot be
  // calculated stop the close before anything changed: its payslips and
  // declarations would lack what they hold.
  bool TakeUpChanges() {
    if (!FilesReadable()) return false;
    const std::optional<RecalcFailure> failed = RecalcEveryEmployee(month_, year_);
    if (!failed) return true;
    result_.file = failed->file;
    std::vector<std::string> lines{std::string(kNotClosed)};
    if (failed->write) {
      lines.push_back("Файлът не може да бъде записан:"_cp);
    } else {
      lines.push_back(std::string("Фишът на служител "_cp) + EmployeeText(failed->employee) +
                      std::string(" не може да бъде изчислен."_cp));
      lines.push_back("Файлът не може да бъде прочетен:"_cp);
    }
    lines.push_back(PathText(result_.file) +
                    (failed->error != 0 ? " (" + FileErrorText(failed->error) + ")" : ""));
    lines.push_back(kDataKept);
    Fail(std::move(lines));
    return false;
  }

  // The files the close reads, followed, are there and Absences.stdf can be
  // read; nothing is written.
  bool FilesReadable() {
    (void)FollowTableFiles();
    if (!FilesStillThere()) return false;
    if (const auto table = AbsencesTable(); table && !AbsencesLines()) {
      result_.file = table->Path();
      Fail({std::string(kNotClosed), "Файлът не може да бъде прочетен:"_cp,
            PathText(result_.file)});
      return false;
    }
    return true;
  }

  // The files the program read (the tables it loaded from a file, the other
  // files of what it keeps) are all there: one moved away meanwhile would
  // make the close archive the month as if it held nothing.
  bool FilesStillThere() {
    std::vector<fs::path> gone;
    for (const TableId id : GetRegisteredTables())
      if (const TableDataContainer* table = FindTable(id);
          table && !table->Path().empty() && !FileExists(table->Path()))
        gone.push_back(table->Path());
    // What the program keeps is built from what the files hold now; a file
    // of it gone (meanwhile or since) or unreadable is the register's fault,
    // as is a table's file the look found changed and could not read.
    (void)RefreshKeptData();
    std::optional<KeptFileFault> unread;
    for (const KeptFileFault& fault : KeptFileFaults()) {
      if (fault.error == 0)
        gone.push_back(fault.path);
      else if (!unread)
        unread = fault;
    }
    if (!gone.empty()) {
      result_.file = gone.front();
      Fail({std::string(kNotClosed), "Файлът не е намерен:"_cp, PathText(result_.file),
            std::string(kDataKept)});
      return false;
    }
    if (!unread) return true;
    result_.file = unread->path;
    Fail({std::string(kNotClosed), "Файлът не може да бъде прочетен:"_cp,
          PathText(result_.file)});
    return false;
  }

  // The tables of the close, each loaded again from its file so that the
  // close starts from what the files hold (another program may have written
  // them), and the files' stamps, to find a change made meanwhile.
  bool CheckTables() {
    for (const TableId id : kClosedTables) {
      TableDataContainer* table = FindTable(id);
      if (!table || table->IsWriteProtected()) {
        result_.file = TableFile(id);
        Fail({std::string(kNotClosed), "Файлът не е зареден цял и не може да бъде променян:"_cp,
              PathText(result_.file)});
        return false;
      }
    }
    std::vector<TableId> tables(kClosedTables.begin(), kClosedTables.end());
    tables.push_back(kTablePaymentKinds);
    for (const TableId id : tables) {
      TableDataContainer* table = FindTable(id);
      const fs::path file = TableFile(id);
      if (!table || !FileExists(file)) continue;
      if (!LoadForClose(*table, file) || table->IsWriteProtected()) {
        ReloadTables(kClosedTables);
        result_.file = file;
        Fail({std::string(kNotClosed), "Файлът не може да бъде прочетен:"_cp, PathText(file)});
        return false;
      }
      stamps_.emplace_back(file, StampOfFile(file));
    }
    return true;
  }

  // A table of the close loaded from its file, unless the checks right
  // before the close loaded it under this same hold of the folder and it
  // still holds its file as then, or as this program wrote it since.
  bool LoadForClose(TableDataContainer& table, const fs::path& file) {
    const std::vector<fs::path>& checked = checked_.files;
    if (std::find(checked.begin(), checked.end(), file) != checked.end() && table.HoldsItsFile())
      return true;
    return table.Open(file);
  }

  // The month closed is the current month of System.cfg: another program may
  // have moved it on since this one read it (this one follows it then).
  bool CheckCurrentMonth() {
    std::vector<std::string> refused = MonthCloseRefusal(month_, year_);
    original_ = GetSystemSettings();
    if (refused.empty()) return true;
    // The files hold that month's data now.
    ReloadTables(kClosedTables);
    Fail(std::move(refused));
    return false;
  }

  static std::optional<FileStamp> StampOfFile(const fs::path& file) {
    const FileHandle handle = OpenFileReadOnly(file);
    return handle ? StampOf(handle) : std::nullopt;
  }

  // Whether a file of the close was changed by another program since the
  // close read it.
  bool ChangedMeanwhile() {
    for (const auto& [file, stamp] : stamps_) {
      if (StampOfFile(file) == stamp) continue;
      Abort(file, "Файлът е променен от друга програма по време на приключването:"_cp);
      return true;
    }
    return false;
  }

  // Whether another program moved the current month on since the close
  // began: nothing is committed then.
  bool MonthMovedMeanwhile() {
    std::vector<std::string> refused = MonthCloseRefusal(month_, year_);
    if (refused.empty()) return false;
    swap_.Discard();
    if (touched_) ReloadTables(kClosedTables);
    refused.push_back(kDataKept);
    Fail(std::move(refused));
    return true;
  }

  // No other close is under way, and none was cut off: before the close
  // changes anything, the take-up of the other program's changes included.
  bool NoOtherClose() {
    // Another program's close (or conversion) under way is left to it.
    if (MonthCloseAtWork(GetProgramFolder())) {
      Fail({std::string(kNotClosed), MonthCloseAtWorkText()});
      return false;
    }
    // The journal of a close whose new month is stored goes; that of a close
    // cut off before is put back or finished at the next start.  A lock file
    // that is no plain file stops both, and is named.
    ClearFileError();
    if (FileSwap::Pending(GetProgramFolder(), kMonthCloseJournal) &&
        (!FindUnfinishedMonthClose().stored || !FinishUnfinishedMonthClose())) {
      if (LastFileError() == kFolderLockFileError) return LockFileFailure();
      Fail({std::string(kNotClosed), "Предишното приключване на месеца не е завършило."_cp,
            "Стартирайте програмата отново, за да бъде отменено."_cp});
      return false;
    }
    return true;
  }

  bool BeginJournal() {
    swap_.SetNote(CloseNote(month_, year_, nextMonth_, nextYear_));
    if (!swap_.Begin())
      return LastFileError() == kFolderLockFileError ? LockFileFailure() : Abort(swap_.Journal());
    return true;
  }

  // A lock file of the folder that is no plain file, named as the cause.
  bool LockFileFailure(const fs::path& lockFile = LastFailedLockFile()) {
    result_.file = lockFile;
    Fail({std::string(kNotClosed), "Заключващият файл не е обикновен файл:"_cp,
          PathText(result_.file), std::string(kDataKept)});
    return false;
  }

  // The four archives, each read back whole and compared, before anything
  // else is done.
  bool StageArchives() {
    for (const TableId id : kArchivedTables)
      if (!ArchiveTableFile(id, TableFile(id))) return false;
    return true;
  }

  // The copy of the table's file as its archive of the month, read back
  // whole and compared.
  bool ArchiveTableFile(TableId id, const fs::path& path) {
    const fs::path archive = GetArchiveFilePath(id, month_, year_);
    const std::string name = RelativeName(archive);
    bool staged = false;
    if (FileExists(path)) {
      staged = swap_.StageCopy(name, path);
    } else if (TableDataContainer* table = FindTable(id)) {
      const fs::path staging = swap_.Stage(name);
      staged = !staging.empty() && table->SaveTo(staging);
    }
    return staged || Abort(archive, "Архивът на месеца не може да бъде записан:"_cp);
  }

  // The path where the new content of the file goes.
  fs::path Stage(const fs::path& file) {
    staged_.push_back(RelativeName(file));
    return swap_.Stage(staged_.back());
  }

  bool StageTables() {
    for (const TableId id : kClosedTables) {
      const fs::path file = TableFile(id);
      const fs::path path = Stage(file);
      if (path.empty() || !FindTable(id)->SaveTo(path)) return Abort(file);
    }
    return true;
  }

  bool StageHolidayBases(const std::vector<HolidayBaseToStore>& changes) {
    const fs::path file = GetStaffHolidayBasesPath();
    const HolidayBasesImage image = HolidayBasesWith(changes);
    if (image.damaged)
      return Abort(file, HolidayBasesDamagedText(std::span(&image.damagedKey, 1)));
    if (!image.bytes) return Abort(file, "Файлът не може да бъде прочетен цял:"_cp);
    const fs::path path = Stage(file);
    if (path.empty() || !WriteFileAtomic(path, *image.bytes)) return Abort(file);
    return true;
  }

  // At the close of December the closing year's tax tables become last
  // year's.
  bool StageTaxTables() {
    if (month_ != 12) return true;
    const fs::path folder = GetProgramFolder();
    for (const auto& [from, to] :
         {std::pair{"TaxTbl1.dat", "TaxTbl3.dat"}, std::pair{"TaxTbl2.dat", "TaxTbl4.dat"}}) {
      const fs::path source = FindDataFile(folder, from);
      if (!FileExists(source)) continue;
      const fs::path target = FindDataFile(folder, to);
      staged_.push_back(RelativeName(target));
      if (!swap_.StageCopy(staged_.back(), source)) return Abort(target);
    }
    return true;
  }

  // Before the close into euro: the files the converter changes are kept,
  // so that a failed conversion can be undone with the close.
  bool PreserveForConverter() {
    const fs::path folder = GetProgramFolder();
    if (!swap_.Preserve(RelativeName(GetSystemSettingsPath())))
      return Abort(GetSystemSettingsPath());
    if (!IntoEuro()) return true;
    for (const std::string_view name : EuroConversionFiles()) {
      const std::string relative = RelativeName(FindDataFile(folder, name));
      if (std::find(staged_.begin(), staged_.end(), relative) != staged_.end()) continue;
      if (!swap_.Preserve(relative)) return Abort(folder / std::string(name));
    }
    return true;
  }

  // The files take their places (the journal's manifest first, so that a
  // close cut off from here on is found at the next start), then the
  // month-close flag goes on.
  bool Commit() {
    if (ChangedMeanwhile() || MonthMovedMeanwhile()) return false;
    holidayBasesOpen_ = StaffHolidayBasesOpen();
    CloseStaffHolidayBases();
    const bool committed = swap_.Commit();
    if (holidayBasesOpen_) OpenStaffHolidayBases();
    if (!committed) {
      // Whatever moved is back.
      swap_.Discard();
      ReloadTables(kClosedTables);
      FailFile(GetProgramFolder(), "Файловете не могат да бъдат заменени в папката:"_cp);
      return false;
    }
    ReloadTables(kClosedTables);
    const bool flagged = UpdateSystemSettings([](SystemSettings& s) {
      s.SetMonthCloseRunning(true);
      return true;
    });
    if (!flagged) {
      RollBack();
      FailFile(GetSystemSettingsPath());
      return false;
    }
    return true;
  }

  // After the commit: every file back as it was, the converter's unfinished
  // work too.
  void RollBack() {
    // A journal that cannot be rolled back stays, whole, for the next start.
    if (FileSwap::RollBackPending(GetProgramFolder(), kEuroConversionJournal))
      (void)FileSwap::FinishPending(GetProgramFolder(), kEuroConversionJournal);
    CloseStaffHolidayBases();
    (void)swap_.RollBack();
    if (holidayBasesOpen_) OpenStaffHolidayBases();
    SetSystemSettings(original_);
    std::vector<TableId> tables(kClosedTables.begin(), kClosedTables.end());
    for (const TableId id : ConvertedTables()) tables.push_back(id);
    ReloadTables(tables);
  }

  int month_, year_, nextMonth_ = 0, nextYear_ = 0;
  const MonthCloseHooks& hooks_;
  const CheckedCloseTables checked_;
  FolderWork work_;  // held until the swap has gone
  FileSwap swap_;
  SystemSettings original_;
  std::vector<std::string> staged_;
  std::vector<std::pair<fs::path, std::optional<FileStamp>>> stamps_;
  bool touched_ = false;
  bool holidayBasesOpen_ = false;
  MonthCloseResult result_;
};

}  // namespace

// ---- the steps ------------------------------------------------------------------------

std::string AddDaysToLengthText(std::string_view length, int days, int daysPerMonth) {
  int years = 0, months = 0, dayCount = 0;
  if (!ParseDate(ValueType::YEARS, length, years, months, dayCount)) years = months = dayCount = 0;
  AddDaysToLength(days, daysPerMonth, years, months, dayCount);
  return FormatYearsMonthsDays(years, months, dayCount);
}

std::uint8_t YearEndSalDataFlags(std::uint8_t flags) {
  std::uint8_t next = flags & ~std::uint8_t(4);
  if (flags & 8)
    next |= 2;
  else
    next &= ~std::uint8_t(2);
  return next & ~std::uint8_t(8);
}

void ResetMonthlyInputs(RecordSpan salData) {
  const std::string advance = GetFieldText(salData, kSalDataFieldNextAdvance);
  SetFieldText(salData, kSalDataFieldAdvance, advance, salData.size());
  std::vector<FieldTag> drop;
  {
    std::lock_guard lock(PaymentKindCatalogueMutex());
    for (const PaymentKind& kind : PaymentKinds()) {
      if (kind.inputField == 0 || kind.kind == kKindAbsence || kind.keptAtClose != 0) continue;
      if (std::find(kKeptInputCodes.begin(), kKeptInputCodes.end(), kind.code) !=
          kKeptInputCodes.end())
        continue;
      drop.push_back(FieldTag(kind.inputField));
    }
  }
  std::sort(drop.begin(), drop.end());
  for (const FieldTag tag : FieldTags(salData))
    if (std::binary_search(drop.begin(), drop.end(), tag))
      SetField(salData, tag, nullptr, 0, salData.size());
}

bool ResetMonthlyInputs(std::uint32_t recordId) {
  RecordBuffer salData{};
  if (!TableReadRecord(kTablePayrollData, recordId, salData)) return false;
  ResetMonthlyInputs(salData);
  return StoreInMemory(kTablePayrollData, salData);
}

// ---- the whole close ------------------------------------------------------------------

std::vector<std::string> MonthCloseRefusal(int month, int year) {
  if (const std::optional<SystemSettings> moved = CurrentMonthMovedFrom(month, year))
    return {kNotClosed, CurrentMonthMovedText(*moved)};
  // System.cfg set back by hand to a month closed already: its archives are
  // never written again.
  if (IsMonthArchived(month, year))
    return {kNotClosed, ArchivedMonthText(month, year),
            std::string("Приключен месец не се приключва отново."_cp)};
  // Set back before the newest closed month: months are closed in order, and
  // its close would carry that month's data over the later months' ones.
  // Files named like month archives that are none stop it too, named: the
  // month could be taken for closed, or be refused for a month never closed.
  const ClosedMonthArchives closed = FindClosedMonthArchives(MakeMonthKey(month, year));
  if (!closed.strays.empty()) {
    std::vector<std::string> lines{kNotClosed};
    for (std::string& line : StrayArchivesText(closed.strays)) lines.push_back(std::move(line));
    lines.push_back("Преместете ги извън папката Archives."_cp.c_str());
    return lines;
  }
  if (closed.newest != 0 && MakeMonthKey(month, year) < closed.newest)
    return {kNotClosed, BeforeClosedMonthText(month, year, closed.newest),
            std::string("Месеците се приключват поред."_cp)};
  // Set forward past months not closed: they would never be closed then.
  if (const auto skipped = MonthsLeftUnclosed(month, year, closed.newest); skipped.first != 0)
    return {kNotClosed, UnclosedMonthsText(skipped),
            std::string("Месеците се приключват поред."_cp)};
  return {};
}

MonthCloseResult CheckMonthClose(int month, int year) {
  return MonthClose(month, year, MonthCloseHooks()).Check();
}

MonthCloseResult RunMonthClose(int month, int year, const MonthCloseHooks& hooks,
                               const CheckedCloseTables& checked) {
  return MonthClose(month, year, hooks, checked).Run();
}

// ---- a close that did not finish ---------------------------------------------------------

UnfinishedMonthClose FindUnfinishedMonthClose() {
  UnfinishedMonthClose found;
  const fs::path folder = GetProgramFolder();
  const std::optional<SystemSettings> settings = ReadProgramSettings();
  found.atWork = MonthCloseAtWork(folder);
  found.journal = FileSwap::Pending(folder, kMonthCloseJournal);
  found.found = found.journal || (settings && settings->MonthCloseRunning());
  if (!found.found) return found;
  if (const auto note = FileSwap::PendingNote(folder, kMonthCloseJournal))
    ParseCloseNote(*note, found.month, found.year, found.nextMonth, found.nextYear);
  if (found.month == 0 && settings) {
    found.month = settings->CurrentMonth();
    found.year = settings->CurrentYear();
  }
  // The new month is stored last, with the flag cleared, and only then does
  // the journal go.
  found.stored = found.journal && found.nextMonth != 0 && settings &&
                 !settings->MonthCloseRunning() && settings->CurrentMonth() == found.nextMonth &&
                 settings->CurrentYear() == found.nextYear;
  found.canFinish = found.journal && !found.stored && found.nextMonth == 1 &&
                    found.nextYear == 2026 && IsEuroConverted(folder) &&
                    !FileSwap::Pending(folder, kEuroConversionJournal);
  return found;
}

std::string UnfinishedMonthCloseText(const UnfinishedMonthClose& found) {
  return std::string("Приключването на месец "_cp) +
         StrPrintf("%02d.%04d", found.month, found.year) + std::string(" г. не е завършило."_cp);
}

std::string MonthCloseAtWorkText() {
  return "Месецът се приключва от друга програма."_cp;
}

bool RollBackUnfinishedMonthClose() {
  const fs::path folder = GetProgramFolder();
  const FolderWork work = FolderWork::Take(folder, kMonthCloseJournal);
  if (!work) return false;
  // The converter's journal is kept while it cannot be rolled back.
  if (!FileSwap::RollBackPending(folder, kEuroConversionJournal)) return false;
  (void)FileSwap::FinishPending(folder, kEuroConversionJournal);  // an empty journal at worst
  if (!FileSwap::RollBackPending(folder, kMonthCloseJournal)) return false;
  // System.cfg came back with the files; a flag set without a journal goes.
  return ClearMonthCloseFlag();
}

bool FinishUnfinishedMonthClose() {
  const FolderWork work = FolderWork::Take(GetProgramFolder(), kMonthCloseJournal);
  if (!work) return false;
  const UnfinishedMonthClose found = FindUnfinishedMonthClose();
  if (!found.canFinish && !found.stored) return false;
  if (found.canFinish &&
      (!ReadProgramSettings() || !SaveCloseSettings(found.nextMonth, found.nextYear, false)))
    return false;
  return FileSwap::FinishPending(GetProgramFolder(), kMonthCloseJournal);
}

bool ClearMonthCloseFlag() {
  std::optional<SystemSettings> settings = ReadProgramSettings();
  if (!settings || !settings->MonthCloseRunning()) return true;
  const FolderWork work = FolderWork::Take(GetProgramFolder(), kMonthCloseJournal);
  if (!work) return false;
  return UpdateSystemSettings([](SystemSettings& s) {
    s.SetMonthCloseRunning(false);
    return true;
  });
}

std::optional<MonthCloseMonths> PendingMonthCloseIn(const fs::path& folder) {
  if (!FileSwap::Pending(folder, kMonthCloseJournal)) return std::nullopt;
  const auto note = FileSwap::PendingNote(folder, kMonthCloseJournal);
  MonthCloseMonths months;
  if (!note || !ParseCloseNote(*note, months.month, months.year, months.nextMonth, months.nextYear))
    return std::nullopt;
  return months;
}
