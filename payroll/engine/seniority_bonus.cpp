#include "payroll/engine/seniority_bonus.h"

#include "payroll/engine/money.h"

double SeniorityBonus(int years, double percent, double salary, int minimumYears) {
  if (years == 0 || percent == 0 || salary == 0 || minimumYears == 0 || years < minimumYears)
    return 0;
  return RoundMoney(salary * percent * years / 100);
}
