#include "payroll/engine/engine_state.h"

#include <atomic>

namespace {

std::atomic<int> g_engineMonth{0};
std::atomic<int> g_engineYear{0};
std::atomic<bool> g_absenceBase{false};
std::atomic<int> g_cardTransfer{0};
std::atomic<std::int32_t> g_nightWorkRate{0};

}  // namespace

void SetEngineMonth(int month, int year) {
  g_engineMonth = month;
  g_engineYear = year;
}

int GetEngineMonth() { return g_engineMonth; }

int GetEngineYear() { return g_engineYear; }

void SetCalcOptions(int absenceBaseFlag, int cardTransferFlag, int nightWorkRateCents) {
  g_absenceBase = absenceBaseFlag != 0;
  g_cardTransfer = cardTransferFlag;
  g_nightWorkRate = nightWorkRateCents;
}

bool GetAbsenceBaseOption() { return g_absenceBase; }

int GetCardTransferOption() { return g_cardTransfer; }

std::int32_t GetConfiguredNightWorkRate() { return g_nightWorkRate; }
