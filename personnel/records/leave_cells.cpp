/*
 * Reads typed day counts and fills the employee columns of the leave grids. Both readers validate
 * a copy cut to 16 characters; the row writer walks the staff filter and leaves the remaining
 * columns to its caller.
 */
#include "personnel/records/leave_cells.h"

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_order.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/string_grid.h"
#include "shared/values/value_types.h"

namespace personnel {

// Both text and value are assigned only on success. With a maximum of 250, "250" is accepted and
// "251" refused.
bool ReadDaysCell(std::string& text, int maximum, int& value) {
  std::string normal = text.substr(0, 16);
  if (!ValidateByType(normal, ValueType::INTEGER)) return false;
  if (normal.empty()) {
    value = 0;
    text = normal;
    return true;
  }
  const auto number = ParseInt64(normal);
  if (!number || *number < 0 || *number > maximum) return false;
  value = int(*number);
  text = std::to_string(value);
  return true;
}

std::optional<std::int64_t> TypedWholeNumber(const std::string& text) {
  std::string value = text.substr(0, 16);
  if (!ValidateByType(value, ValueType::INTEGER) || value.empty()) return std::nullopt;
  return ParseInt64(value);
}

int WriteFilteredStaffRows(StringGrid& grid) {
  int row = 0;
  for (std::uint32_t id = FirstFilteredStaff(); id != 0; id = NextFilteredStaff(id)) {
    ++row;
    SetGridRowCount(grid, row);
    ClearGridRowCells(grid, row);
    grid.SetCell(0, row, std::to_string(row));
    grid.SetObject(0, row, id);
    grid.SetCell(1, row, TableGetFieldText(kTableStaff, id, kStaffFieldNumber));
    grid.SetCell(2, row, FormatPersonName(1, id, nullptr, 0));
  }
  // The grid keeps one data row even for no employees, so row 1 must be emptied or it would still
  // show the employee of an earlier filling.
  if (row == 0) {
    SetGridRowCount(grid, 0);
    ClearGridRowCells(grid, 1);
  }
  return row;
}

int AskToSaveChanges(QWidget* owner) {
  return ShowMessageLines(owner, MB_YESNOCANCEL | MB_ICONQUESTION, nullptr,
                          "Промените в данните не са записани."_cp, "Искате ли да ги запишете?"_cp);
}

}  // namespace personnel
