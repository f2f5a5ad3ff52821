#include "payroll/engine/engine_state.h"

#include <array>
#include <atomic>

#include "payroll/engine/extra_pay.h"
#include "payroll/engine/income_tax.h"
#include "payroll/engine/money.h"
#include "payroll/engine/month_archives.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/recalc.h"
#include "payroll/engine/statutory.h"
#include "shared/calendar/work_calendar.h"
#include "shared/core/files.h"
#include "shared/core/layout_cursor.h"
#include "shared/records/kept_data.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"

namespace {

// Month and year in one word, so that a reader never sees the month of one
// call with the year of another.
std::atomic<std::int64_t> g_engineMonth{0};
std::atomic<bool> g_absenceBase{false};
std::atomic<int> g_cardTransfer{0};
std::atomic<std::int32_t> g_nightWorkRate{0};
std::atomic<bool> g_engineStarted{false};

struct KeptCalcSettings {
  std::mutex mutex;
  CalcSettings settings;
};

// The file read again; the register's "calculation settings".
KeptRefresh ReloadCalcSettings();
KeptPiece<KeptCalcSettings> g_calcSettings("calculation settings", ReloadCalcSettings);

// The payslips of the month; the register's "payslips", held in Payroll.dat
// (the table layer).
KeptRefresh CalculatePayslipsAgain();
KeptPiece<> g_payslips("payslips", CalculatePayslipsAgain);

int CompareWithEngineMonth(int month, int year) {
  return CompareDates(1, month, year, 1, GetEngineMonth(), GetEngineYear());
}

// The Staff record of a month other than the engine month: the corrected
// copy first, then the archive.
bool ReadStaffOfPastMonth(std::uint32_t recordId, int month, int year, RecordBuffer& record) {
  return ReadCorrectedStaff(recordId, month, year, record) ||
         ReadArchivedRecord(kTableStaff, recordId, month, year, record);
}

// The three places of the file that mean anything.
constexpr auto kCalcSettingsLayout = [](auto& io, auto& s) {
  io.At(0).Zero(8);
  io.At(8).U8(s.fixedStart);
  io.At(9).U8(s.month);
  io.At(10).U16(s.year);
  io.At(12).Zero(kCalcSettingsSize - 12);
  io.End();
};

std::size_t ClearText(std::span<char> buffer) {
  if (!buffer.empty()) buffer[0] = '\0';
  return 0;
}

}  // namespace

void SetEngineMonth(int month, int year) {
  g_engineMonth = (std::int64_t(year) << 32) | std::uint32_t(month);
}

int GetEngineMonth() {
  return static_cast<int>(static_cast<std::uint32_t>(g_engineMonth.load()));
}

int GetEngineYear() {
  return static_cast<int>(g_engineMonth.load() >> 32);
}

void SetCalcOptions(int absenceBaseFlag, int cardTransferFlag, int nightWorkRateCents) {
  g_absenceBase = absenceBaseFlag != 0;
  g_cardTransfer = cardTransferFlag;
  g_nightWorkRate = nightWorkRateCents;
}

bool GetAbsenceBaseOption() {
  return g_absenceBase;
}

int GetCardTransferOption() {
  return g_cardTransfer;
}

std::int32_t GetConfiguredNightWorkRate() {
  return g_nightWorkRate;
}

// ---- the engine lock ---------------------------------------------------------------

HandOverMutex& PayrollEngineMutex() {
  return StaffIndexMutex();
}

// ---- PayrollCalculationSettings.cfg ------------------------------------------------

std::filesystem::path GetCalcSettingsPath() {
  return FindDataFile(GetProgramFolder(), "PayrollCalculationSettings.cfg");
}

void LoadCalcSettings() {
  (void)ReloadCalcSettings();
}

namespace {

KeptRefresh ReloadCalcSettings() {
  g_calcSettings.Keep();
  std::array<std::uint8_t, kCalcSettingsSize> bytes{};
  CalcSettings settings;
  // A file that is there and cannot be read leaves the settings as they were.
  const std::uint64_t failedReads = FailedReadCount();
  const std::size_t read = ReadFilePrefix(GetCalcSettingsPath(), bytes);
  if (FailedReadCount() != failedReads) return KeptRefresh::Unreadable;
  if (read == kCalcSettingsSize) {
    settings = ReadLayout<CalcSettings>(kCalcSettingsLayout, bytes);
    if (settings.month < 1 || settings.month > 12 || settings.year < 2000 || settings.year > 2100)
      settings = {};
  }
  std::lock_guard lock(g_calcSettings.Piece().mutex);
  const bool changed = !(g_calcSettings.Piece().settings == settings);
  g_calcSettings.Piece().settings = settings;
  return changed ? KeptRefresh::Changed : KeptRefresh::Unchanged;
}

// The payslips of the month follow what they are calculated from: when a
// piece of it was built again, the background pass is made again (or, at
// its end, once more).
KeptRefresh CalculatePayslipsAgain() {
  RecalcAgainAfterChange();
  return KeptRefresh::Changed;
}

}  // namespace

CalcSettings GetCalcSettings() {
  std::lock_guard lock(g_calcSettings.Piece().mutex);
  return g_calcSettings.Piece().settings;
}

// ---- start and end -----------------------------------------------------------------

void InitPayrollEngine(int month, int year) {
  EngineLock lock;
  // The payslips' files are stamped before anything is read from them.
  g_payslips.Keep();
  SetEngineMonth(month, year);
  LoadWorkCalendar();
  LoadMinSalTable();
  LoadCurrentTaxTable();
  BuildPaymentKindCatalogue();
  ApplySocialExpenseKindGroups();
  LoadExtraPayRows();
  g_engineStarted = true;
}

void FreePayrollEngine() {
  EngineLock lock;
  g_engineStarted = false;
  g_payslips.Forget();
  g_calcSettings.Forget();
  FreeWorkCalendar();
  FreeMinSalTable();
  FreeCurrentTaxTable();
  FreePaymentKindCatalogue();
}

bool IsPayrollEngineStarted() {
  return g_engineStarted;
}

// ---- month-aware readers -------------------------------------------------------------

std::size_t ReadTableFieldOfMonth(int month, int year, TableId tableId, std::uint32_t recordId,
                                  FieldTag tag, std::span<char> buffer) {
  if (CompareWithEngineMonth(month, year) >= 0)
    return TableGetFieldString(tableId, recordId, tag, buffer);
  RecordBuffer record{};
  if (!ReadArchivedRecord(tableId, recordId, month, year, record)) return ClearText(buffer);
  return GetFieldString(record, tag, buffer);
}

std::int32_t ReadStaffIntOfMonth(std::uint32_t recordId, int month, int year, FieldTag tag,
                                 int width) {
  if (CompareWithEngineMonth(month, year) == 0)
    return TableGetFieldInt(kTableStaff, recordId, tag, width);
  RecordBuffer record{};
  if (!ReadStaffOfPastMonth(recordId, month, year, record)) return 0;
  return GetFieldInt(record, tag, width);
}

std::size_t ReadStaffTextOfMonth(std::uint32_t recordId, int month, int year, FieldTag tag,
                                 std::span<char> buffer) {
  if (CompareWithEngineMonth(month, year) == 0)
    return TableGetFieldString(kTableStaff, recordId, tag, buffer);
  RecordBuffer record{};
  if (!ReadStaffOfPastMonth(recordId, month, year, record)) return ClearText(buffer);
  return GetFieldString(record, tag, buffer);
}

std::string ReadStaffTextOfMonth(std::uint32_t recordId, int month, int year, FieldTag tag) {
  std::array<char, 256> text;
  const std::size_t length = ReadStaffTextOfMonth(recordId, month, year, tag, text);
  return std::string(text.data(), length);
}

double GetSalaryOfMonth(std::uint32_t recordId, int month, int year) {
  return RoundMoney(TextToNumber(ReadStaffTextOfMonth(recordId, month, year, kStaffFieldSalary)));
}
