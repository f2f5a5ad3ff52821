// Fixtures built in code: a list laid out in the data folder as a test
// needs it before it runs what it tests.  No program writes such a list
// whole: a form stores only what its user changed (ShownValues), so these
// are the tests' own writers.
// These store the list through the store the form uses, as if the form
// showed what the file holds and its user made it the list given; true when
// the file holds it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "personnel/agencies/digital_records.h"
#include "personnel/agencies/nssi_data.h"
#include "shared/text/line_changes.h"
#include "shared/text/text_lines.h"

// The children of the lines (FormatChildLine's, each ended by CR LF).
inline bool LayOutEmployeeChildren(std::uint32_t employee, std::string_view lines) {
  std::vector<ChildRecord> children;
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::string_view line = lines.substr(0, end);
    if (line.find_first_not_of("\r") != std::string_view::npos)
      children.push_back(ParseChildLine(line));
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
  const std::vector<ChildRecord> held = LoadEmployeeChildren(employee);
  const auto changes = EmployeeChildChanges(employee, held, children);
  const ChildrenStore store = StoreEmployeeChildChanges(employee, changes);
  return store.written && store.refused.empty();
}

// The line in its key's place.
inline bool LayOutEmploymentRecordLine(std::string_view line) {
  bool stored = false;
  const std::string held = personnel::ReadEmploymentRecordLine(ParseLineKey(line), stored);
  return personnel::StoreEmploymentRecordChange(held, stored, line) == LineStore::kStored;
}
