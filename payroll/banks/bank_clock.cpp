/*
 * Gives the current date from one process-wide override, or from the system clock while that
 * override is all zeros.
 */
#include "payroll/banks/bank_clock.h"

#include <ctime>

namespace {

BankDate g_setDate;

}  // namespace

BankDate BankToday() {
  if (g_setDate != BankDate{}) return g_setDate;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

void SetBankToday(BankDate date) {
  g_setDate = date;
}
