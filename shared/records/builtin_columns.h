// Table contents that the programs keep themselves: the columns newer
// versions added to the staff, employer, bearer and representative tables,
// the built-in rows of the document-template table (SmallDoc.dat, table
// 10000), the pairing of a person's main and second-contract staff records,
// and the removal of one or two fields from every record of a table.
// Both programs run these at start-up; every step is best effort and a
// failed write shows only through its table event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "shared/records/codec.h"
#include "shared/records/table_container.h"

inline constexpr std::int32_t kTableDocumentTemplates = 10000;

// Adds every listed column the table lacks (a column of the same tag is left
// as it is), queues event 4001 (table, tag) for each, and saves the table once
// when any was added.  Nothing for a table that is not registered.
void EnsureTableColumns(std::int32_t tableId, std::span<const ColumnDescriptor> columns);
// The built-in columns of tables 1000, 1300, 1310 and 1320, then
// EnsureDocumentTemplates.
void EnsureDefaultColumns();
// Adds the missing built-in rows of table 10000 (numbered on from the largest
// number in field 1), puts the built-in title and file back into rows 9 and
// 10, and the file "Notice_62_1.rtf" into row 4.
void EnsureDocumentTemplates();

// Checks and repairs the pairing of one staff record (field 1 "1" main or "2"
// second contract, field 2 the RecordId of the paired record); may rewrite the
// paired record in table 1000.  True when it changed the given record, which
// the caller then writes back.
bool SyncContractLink(RecordSpan record, std::size_t limit);

// Fields a and b of the record hold the same RecordId of a classifier as
// 4-byte integers: a non-zero a is copied to b, else a non-zero b to a.  True
// when the record changed.
bool SyncCodePair(std::int16_t tagA, std::int16_t tagB, RecordSpan record, std::size_t limit);
// The code pairs (370, 380) and (390, 400) and the contract link of one
// staff record; true when it changed.
bool NormaliseStaffCodes(RecordSpan record, std::size_t limit);
// NormaliseStaffCodes for every staff record in file order; a record that
// changed is written back (event 3002).
void NormaliseStaffRecords();

// Deletes fields a and b (either may be 0) from every record that has a
// non-empty a or b, in memory, and saves the table once when anything
// changed; the save's result, else false.
bool RemoveFieldsFromRecords(TableDataContainer* table, std::int16_t tagA, std::int16_t tagB);
