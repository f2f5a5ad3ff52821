// The length-of-service bonus of a salary: a percent of the salary for every
// whole year of service, paid once the service reaches the minimum years.
#pragma once

// RoundMoney(salary * percent * years / 100) when years, percent, salary and
// minimum are all non-zero and years is at least the minimum; else 0.
double SeniorityBonus(int years, double percent, double salary, int minimumYears);
