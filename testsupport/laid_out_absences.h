// Fixtures built in code: a list laid out in the data folder as a test
// needs it before it runs what it tests.  No program writes such a list
// whole: a form stores only what its user changed (ShownValues), so these
// are the tests' own writers.
// LayOutAbsences writes the owner's lines of Absences.stdf as given (two
// equal or overlapping ones too), whatever the file held; true when the file
// holds them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"

inline bool LayOutAbsences(std::uint32_t owner, std::span<const AbsenceItem> items) {
  const auto table = AbsencesTable();
  if (!table) return false;
  if (items.empty()) return table->DeleteKey(owner);
  std::string text;
  for (const AbsenceItem& item : items) text += FormatAbsenceLine(owner, item);
  return table->WriteKey(owner, text);
}
