/*
 * Gathers the employees a bulk edit works on, checks the typed value and writes the result. The
 * ids in staff order fill the grid, whose column 0 objects lead from a row back to its employee. A
 * change then runs in two steps: ChangeStaffRecords collects pairs of read and changed records in
 * memory, and StoreStaffRecords hands those pairs to the staff table in one call. Nothing reaches
 * the table or the file before that second step.
 */
#include "personnel/records/staff_bulk_edit.h"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "personnel/records/staff_services.h"
#include "platform/codepage.h"
#include "shared/records/classifier_fields.h"
#include "shared/records/employer_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/staff_index.h"
#include "shared/records/table_registry.h"
#include "shared/text/text_lines.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/string_grid.h"
#include "shared/values/value_types.h"

namespace personnel {

namespace {

constexpr int kColNumber = 1;
constexpr int kColName = 2;

// Empty text passes as digits, so a caller that needs a value must test the length itself.
bool IsDigits(std::string_view text) {
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The number a value begins with ("3 години" reads 3); 0 when it begins with
// no digit.
std::uint32_t LeadingNumber(std::string_view text) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
  return ParseNumberAt(text);
}

}  // namespace

std::vector<std::uint32_t> BulkEditEmployees(std::int32_t employer, std::int32_t division) {
  std::vector<std::uint32_t> ids;
  if (!FindTable(kTableStaff)) return ids;
  for (const std::uint32_t id : GetStaffOrder()) {
    // The order may hold 0 or an id the table doesn't have; both are dropped before a field is
    // read by that id.
    if (id == 0 || TableIndexOfId(kTableStaff, id) < 0) continue;
    if (TableIsDeleted(kTableStaff, id)) continue;
    // Each filter works alone: employer 5 with division 0 lists the employees of employer 5 in
    // every division.
    if (employer != 0 && TableGetFieldInt(kTableStaff, id, kStaffFieldEmployer, 4) != employer)
      continue;
    if (division != 0 && TableGetFieldInt(kTableStaff, id, kStaffFieldDivision, 4) != division)
      continue;
    ids.push_back(id);
  }
  return ids;
}

void FillBulkEditGrid(StringGrid& grid, std::int32_t employer, std::int32_t division) {
  const std::vector<std::uint32_t> ids = BulkEditEmployees(employer, division);
  SetGridRowCount(grid, int(ids.size()));
  ClearGridCells(grid);
  // Row objects are reset apart from the texts, so the empty row left when nobody matches gives 0
  // in BulkEditRowEmployee and not an id from an earlier fill.
  for (int row = 1; row < grid.RowCount(); ++row)
    for (int col = 0; col < grid.ColCount(); ++col) grid.SetObject(col, row, 0);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const int row = int(k) + 1;
    grid.SetCell(0, row, std::to_string(row));
    grid.SetObject(0, row, ids[k]);
    grid.SetCell(kColNumber, row, TableGetFieldText(kTableStaff, ids[k], kStaffFieldNumber));
    grid.SetCell(kColName, row, FormatPersonName(1, ids[k], nullptr, 0));
  }
  AutoSizeGridColumns(grid);
}

std::uint32_t BulkEditRowEmployee(const StringGrid& grid, int row) {
  // Row 0 holds the headings, and a row past the end, such as a selection kept from a longer list,
  // also yields 0.
  if (row < 1 || row >= grid.RowCount()) return 0;
  return std::uint32_t(grid.Object(0, row));
}

bool NormaliseStaffFieldValue(FieldTag tag, std::string& text) {
  if (text.empty()) return true;
  if (tag == kStaffFieldSeniorityPercent || tag == kStaffFieldSalary)
    return ValidateByType(text, ValueType::CURRENCY);
  // The length test also keeps out what IsDigits would let through: "100" fails by length, "10a0"
  // by its letter.
  if (tag == kStaffFieldAddressNumber) return text.size() == 4 && IsDigits(text);
  if (tag == kStaffFieldSeniorityMinYears) {
    // "25 години" reads 25 and is stored as "25"; "31" and text without a leading digit, which
    // reads 0, are refused before the text is touched.
    const std::uint32_t years = LeadingNumber(text);
    if (years < 1 || years > 30) return false;
    text = std::to_string(years);
    return true;
  }
  if (tag == kStaffFieldDaysCodeDigit || tag == kStaffFieldDailyHours) {
    // "8 часа" reads 8 and passes with its words kept; the lower bound refuses text that begins
    // with no digit.
    const std::uint32_t hours = LeadingNumber(text);
    return hours >= 1 && hours <= 8;
  }
  if (tag == kStaffFieldEkatte) return ValidateByType(text, ValueType::NUMBER);
  return ValidateByType(text, ValueType(GetColumnType(kTableStaff, tag)));
}

void FillStaffLookupCombo(QComboBox* combo, TableId targetTable, std::uint32_t id) {
  if (targetTable == kTableEmployers)
    FillLookupCombo(combo, targetTable, kNoField, kEmployerFieldName, id);
  else
    FillLookupCombo(combo, targetTable, kClassifierFieldCode, kClassifierFieldName, id);
}

bool ChangeStaffRecords(std::span<const std::uint32_t> ids,
                        const std::function<bool(ConstRecordSpan)>& differs,
                        const std::function<bool(RecordSpan)>& write,
                        std::vector<StaffRecordChange>& changes) {
  RecordBuffer record{}, read{};
  for (const std::uint32_t id : ids) {
    record.fill(0);  // nothing of the previous employee's record stays behind
    if (id == 0 || !TableReadRecord(kTableStaff, id, record) || !differs(record)) continue;
    const std::size_t used = MeasureRecord(record);
    // The copy must come before write, which changes the record in place. Bytes past the used
    // length may still be an earlier employee's, so only the first used bytes are passed on.
    std::copy_n(record.begin(), used, read.begin());
    if (!write(record)) return false;
    changes.emplace_back(std::span(read).first(used), record);
  }
  return true;
}

// The mutex is held just for the update in the inner block, so the absence worker isn't kept
// waiting while the user reads the error message.
bool StoreStaffRecords(QWidget* owner, const std::vector<StaffRecordChange>& records,
                       std::vector<std::uint32_t>& removed) {
  // Cleared before any return, so the caller never sees ids from an earlier store.
  removed.clear();
  if (records.empty()) return true;
  TableDataContainer* table = FindTable(kTableStaff);
  if (!table) return false;
  std::vector<TableDataContainer::RecordEdit> edited;
  for (const StaffRecordChange& r : records) edited.push_back({r.read, r.changed});
  {
    // The absence worker reads the staff between its steps only.
    std::lock_guard lock(StaffIndexMutex());
    // What the payroll program stored meanwhile stays: each record puts
    // only what this program changed since it read it over the record as
    // the file holds it.
    if (table->UpdateRecords(edited, removed)) return true;
  }
  // The file and the table hold what they held before.
  ShowFileWriteError(owner, table->Path());
  return false;
}

}  // namespace personnel
