// What the edits of many employees at once share: the list of employees of
// an employer and division in staff order, the check of a value typed for a
// staff field, and the one write of Staff.dat.  The records go into the
// staff table without table events, each over the record as the file holds
// it with only what this program changed (what the payroll program stored
// meanwhile stays), and the file is written whole once; when that write
// fails, the table and the file stay as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shared/records/codec.h"
#include "shared/records/field_tag.h"
#include "shared/records/table_ids.h"

class QComboBox;
class QWidget;
class StringGrid;

namespace personnel {

// The staff order's employees whose record can be read, who are not flagged
// out of the list and whose employer (field 310) and division (field 300)
// match the filter where it is not 0.
std::vector<std::uint32_t> BulkEditEmployees(std::int32_t employer, std::int32_t division);

// The grid's data rows, one per employee of BulkEditEmployees: column 0 the
// row number from 1 with the RecordId as object, column 1 the number, column
// 2 the names; the other columns empty.  No employee leaves one empty row.
// The column widths are fitted.
void FillBulkEditGrid(StringGrid& grid, std::int32_t employer, std::int32_t division);

// The RecordId of a grid row filled above; 0 for a row without employee.
std::uint32_t BulkEditRowEmployee(const StringGrid& grid, int row);

// Checks a value (already trimmed) for the staff field as the employee card
// does and normalises it: amounts (210, 350) are money with two decimals, the post code
// (410) is four digits, the years of 220 (1 to 30) become the bare number,
// the hours of 280 and 290 must read 1 to 8 and stay as typed, the EKATTE
// code (435) is digits, and every other field is checked by its column's
// value type.  An empty value is valid (it removes the field).  False when
// the value is refused; the text is then unchanged.
[[nodiscard]] bool NormaliseStaffFieldValue(FieldTag tag, std::string& text);

// The lookup records of a staff field's target table not marked deleted,
// the chosen id's item selected (else the first): the employers by name,
// every other table by code and name.
void FillStaffLookupCombo(QComboBox* combo, TableId targetTable, std::uint32_t id);

// A staff record as a command read it and as the command leaves it, each
// kept as the bytes the record uses (its measured length), not a whole
// record buffer: a command over ten thousand employees holds a few
// megabytes, not a hundred and sixty.
struct StaffRecordChange {
  StaffRecordChange(ConstRecordSpan readRecord, ConstRecordSpan changedRecord)
      : read(UsedBytes(readRecord)), changed(UsedBytes(changedRecord)) {}
  std::vector<std::uint8_t> read;
  std::vector<std::uint8_t> changed;

 private:
  static std::vector<std::uint8_t> UsedBytes(ConstRecordSpan record) {
    return {record.begin(), record.begin() + std::ptrdiff_t(MeasureRecord(record))};
  }
};
// The group operation's change of the staff records of the ids: each
// record that can be read and that `differs` picks is changed by `write`
// and added to `changes`, the record as read kept beside it.  False when
// `write` could not change a record (it would not fit): `changes` holds
// those before it.
[[nodiscard]] bool ChangeStaffRecords(std::span<const std::uint32_t> ids,
                                      const std::function<bool(ConstRecordSpan)>& differs,
                                      const std::function<bool(RecordSpan)>& write,
                                      std::vector<StaffRecordChange>& changes);
// The changed staff records are written over those of their RecordIds as
// TableDataContainer::UpdateRecords writes them (only what this program
// changed since it read each record goes over the record as the file holds
// it), the whole Staff.dat once; no table events.  Nothing at all for no
// records.  The ids of the records another program removed meanwhile,
// which are not written, go into `removed` for the caller to tell.  On a
// failed write the user is told which file could not be written, the staff
// table stays as its file holds it and false is returned.
[[nodiscard]] bool StoreStaffRecords(QWidget* owner, const std::vector<StaffRecordChange>& records,
                                     std::vector<std::uint32_t>& removed);

}  // namespace personnel
