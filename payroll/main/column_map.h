// The column map of the main grid: for each data column k (1 to at most
// 256) the table and the field whose value the column shows; the entry after
// the last holds tag 0.  It always describes the grid on show; the sort,
// visible-columns, filter and find dialogs read it.
#pragma once

#include <array>
#include <cstdint>

#include "shared/records/field_tag.h"
#include "shared/records/table_ids.h"

inline constexpr int kMaxMapColumns = 256;

struct ColumnMapEntry {
  TableId tableId = kNoTable;
  FieldTag tag;
};

// Entries 1..256 and one more for the end mark; entry 0 is not used.
using ColumnMapArray = std::array<ColumnMapEntry, kMaxMapColumns + 2>;

ColumnMapArray& ColumnMap();
// Empties the map.
void ClearColumnMap();
