// Fixtures built in code: a list laid out in the data folder as a test
// needs it before it runs what it tests.  No program writes such a list
// whole: a form stores only what its user changed (ShownValues), so these
// are the tests' own writers.
// LayOutOtherEmployers stores the entries through the store the employee's
// form uses, as if the form showed what the file holds and its user made it
// the entries given; true when the file holds them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "payroll/engine/other_employers.h"

inline bool LayOutOtherEmployers(std::uint32_t recordId,
                                 std::span<const OtherEmployerIncome> entries) {
  const std::vector<OtherEmployerIncome> held = LoadOtherEmployers(recordId);
  const auto changes = OtherEmployerChanges(recordId, held, entries);
  const OtherEmployersStore store = StoreOtherEmployerChanges(recordId, changes);
  return store.written && store.refused.empty();
}
