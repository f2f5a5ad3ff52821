// The engine state of the payroll engine: the month it calculates, the
// calculation options, the rarely used calculation-settings file, the start
// and end of the engine, the engine lock, and the month-aware readers that
// take a field of an employee's record from the live tables or from the month
// archives.
//
// The state is one set of globals of the program.  Besides the items here it
// holds the tables that InitPayrollEngine loads: the work calendar cache
// (shared/calendar/work_calendar.h), the statutory amounts (statutory.h), the
// current tax table (income_tax.h), the payment-kind catalogue
// (payment_kinds.h) and the extra-pay months (extra_pay.h).
//
// ---- The engine lock ----------------------------------------------------------
//
// The state is read by the background recalculation and by calculations on
// the main thread, and a calculation of a past month swaps parts of it for a
// while: the payment-kind overlay of that month (UseArchivedPaymentKinds) and
// last year's tax table (UsePreviousYearTaxTable).  So that no calculation
// ever sees a half-swapped or half-reloaded state, the engine has one lock,
// PayrollEngineMutex(), taken through EngineLock:
//
//   - Every calculation holds it from its first read of the state to its
//     last: the one-payslip calculation, the base sums of a month, the
//     corrections of past months, the month close.  A calculation that swaps
//     in a past month holds it across the swap, the calculation and the
//     restore:
//
//       EngineLock lock;
//       UseArchivedPaymentKinds(month, year);
//       ... calculate ...
//       RestoreCurrentPaymentKinds();
//
//   - Every reload and every swap takes it itself (InitPayrollEngine,
//     FreePayrollEngine, LoadMinSalTable, LoadCurrentTaxTable,
//     UsePreviousYearTaxTable, RestoreCurrentTaxTable,
//     BuildPaymentKindCatalogue, UseArchivedPaymentKinds,
//     RestoreCurrentPaymentKinds, LoadExtraPayRows, SetExtraPayRows), so a
//     reload on the main thread waits for a running calculation to end.
//
// The lock is the staff-index lock (StaffIndexMutex, shared/records), which
// the recalculation thread holds for each of its steps: a step is a
// calculation under the engine lock without taking anything more, and the
// staff-index lock and the engine lock can never be taken in two orders.
// It is re-entrant, and the thread hands it over between its steps to a
// thread that waits for it, so a calculation of the main thread waits for
// at most the step that runs.  The order of locks is: the engine lock first, then the
// payment-kind catalogue's lock, then table locks; never take the engine lock
// while holding a table's or the catalogue's lock, and never wait for the
// recalculation (WaitRecalcIdle) while holding it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>

#include "platform/hand_over_mutex.h"

// ---- engine month and options ----------------------------------------------------

// The month whose live tables (Staff.dat, SalData.dat, Payroll.dat) hold the
// current data; earlier months are read from the month archives.  Month and
// year change together.
void SetEngineMonth(int month, int year);
int GetEngineMonth();
int GetEngineYear();

// The three calculation options of the program's settings: the absence-base
// option (leave before 2013 priced from the payslip's own holiday-pay base),
// the card-transfer option (0 = off) and the configured night-work rate in
// stotinki, used when the statutory amounts give none for the month.
void SetCalcOptions(int absenceBaseFlag, int cardTransferFlag, int nightWorkRateCents);
bool GetAbsenceBaseOption();
int GetCardTransferOption();
std::int32_t GetConfiguredNightWorkRate();

// ---- the engine lock ---------------------------------------------------------------

HandOverMutex& PayrollEngineMutex();

// Holds the engine lock for its lifetime.
class EngineLock {
 public:
  EngineLock() : lock_(PayrollEngineMutex()) {}
  EngineLock(const EngineLock&) = delete;
  EngineLock& operator=(const EngineLock&) = delete;

 private:
  std::lock_guard<HandOverMutex> lock_;
};

// ---- PayrollCalculationSettings.cfg ------------------------------------------------

// The file is read only, by its first 128 bytes; of them only three places
// mean anything: byte 8 (nonzero = the recalculation of past months starts
// at a fixed month), byte 9 (that month, 1-12) and bytes 10-11 (its year,
// 2000-2100, little-endian).
inline constexpr std::size_t kCalcSettingsSize = 128;

struct CalcSettings {
  std::uint8_t fixedStart = 0;
  std::uint8_t month = 0;
  std::uint16_t year = 0;

  bool operator==(const CalcSettings&) const = default;
};

// Program folder + "PayrollCalculationSettings.cfg" (an existing file found
// without regard to case).
std::filesystem::path GetCalcSettingsPath();
// Reads the file once at start-up.  A missing file, one shorter than 128
// bytes, or one whose month is not 1-12 or whose year is not 2000-2100
// leaves all three items 0; nothing is reported.
void LoadCalcSettings();
CalcSettings GetCalcSettings();

// ---- start and end -----------------------------------------------------------------

// Starts the engine for the month, under the engine lock: the engine month,
// the work calendar cache, the statutory amounts, the current tax table, the
// payment-kind catalogue with its social-expense rule, and the extra-pay
// months of ExtraPay.cfg.
void InitPayrollEngine(int month, int year);
// Frees the calendar cache, the statutory amounts, the current tax table and
// the payment-kind catalogue with its extra-pay rows.  At shut-down, after
// the recalculation thread has stopped.
void FreePayrollEngine();
// From the end of InitPayrollEngine to FreePayrollEngine.
bool IsPayrollEngineStarted();

// ---- month-aware readers -------------------------------------------------------------
// A missing record or field reads as 0 or an empty text; nothing is reported.

// The field as text of at most buffer.size() - 1 bytes and a NUL; returns
// the length.  A month before the engine month is read from the month's
// archive of the table (only Staff, SalData, Payroll and Payments have one);
// the engine month and any later month from the live table.
std::size_t ReadTableFieldOfMonth(int month, int year, std::int32_t tableId, std::uint32_t recordId,
                                  std::int16_t tag, std::span<char> buffer);
// A Staff.dat field of the month as an integer of 1, 2 or 4 bytes.  The
// engine month reads the live table; any other month the corrected archive
// copy (SC_) when it holds the record, else the plain archive (S_).
std::int32_t ReadStaffIntOfMonth(std::uint32_t recordId, int month, int year, std::int16_t tag,
                                 int width);
// The same for a text field, into the buffer as ReadTableFieldOfMonth does.
std::size_t ReadStaffTextOfMonth(std::uint32_t recordId, int month, int year, std::int16_t tag,
                                 std::span<char> buffer);
std::string ReadStaffTextOfMonth(std::uint32_t recordId, int month, int year, std::int16_t tag);
// Staff field 350 (the salary) of the month, read as ReadStaffTextOfMonth
// reads it and rounded with RoundMoney; 0 when the record is missing.
double GetSalaryOfMonth(std::uint32_t recordId, int month, int year);
