// The month the payroll engine calculates and the calculation options, shared
// by the main thread and the recalculation thread.  The engine month's live
// tables hold the current data; earlier months are read from the month
// archives.  Each item is a single word written by the main thread.
#pragma once

#include <cstdint>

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
