// The sample company the period reports are tried on: January 2026, the
// first euro month, with December 2025 closed and archived, so that a
// period of both months crosses the changeover.
#pragma once

#include "payroll/sample/sample_company.h"

inline SampleCompanyOptions ChangeoverSampleOptions() {
  SampleCompanyOptions options;
  options.employees = 12;
  options.month = 1;
  options.year = 2026;
  options.closedMonths = 1;
  options.writeArchives = true;
  return options;
}
