// What a stored record holds that its user sees apart, for the merge of a
// write over the record as the file holds it.  A record's field is one value
// unless its table's layout names it otherwise:
//   - a composite field: each part (a byte range) is a value of its own, as a
//     month of the base sums (a column of "Суми от минали месеци", each row a
//     part);
//   - a set of flags: each bit is a value of its own (SalData field 101);
//   - a list held in slots of fields: each item (its fields together) is one
//     unit, matched by its content, not by its slot; the items are held from
//     slot 0 on (the non-taxed incomes of SalData).
// The table layer's store with a base (TableUpdateRecord, TableStoreRecord
// with a StoreBase) merges every record by the layout of its table: only the
// units the writer changed from what it read go over the record as the file
// holds it, and a unit both changed to different values, or a list item the
// writer changed or took away that the file no longer holds, refuses the
// write (TableWriteFailure::ChangedByBoth), which its event tells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shared/records/codec.h"
#include "shared/records/table_ids.h"

struct FieldList {
  FieldTag first;  // the first field of slot 0
  int width = 1;   // fields of an item, one after the other
  int count = 0;  // of slots
};

struct RecordLayout {
  // The ends of the parts of a composite field of that size, ascending; a
  // field of another size is one value.
  std::size_t compositeSize = 0;
  std::span<const std::size_t> partEnds;
  std::span<const FieldTag> flags;
  std::span<const FieldList> lists;
};

// A field's bytes, as a unit holds them (none when the record lacks it).
using UnitBytes = std::vector<std::uint8_t>;
UnitBytes UnitFieldBytes(ConstRecordSpan record, FieldTag tag);

// The list of the layout that holds the tag; none when no list does.
const FieldList* ListOf(const RecordLayout* layout, FieldTag tag);

// A list's items: the fields of each slot holding any, in slot order.
using ListItem = std::vector<UnitBytes>;
std::vector<ListItem> ListItemsOf(ConstRecordSpan record, const FieldList& list);

// The layout of the table's records; none for a table whose fields are each
// one value.
const RecordLayout* RecordLayoutOf(TableId tableId);

enum class MergeOutcome : std::uint8_t { Merged, BothChanged, NoRoom };

// Puts into stored the units that edited changed from base (the flag byte
// too, bit by bit), by the layout (none: each field is a value); a
// unit both changed to different values, or a list item changed or taken
// away that stored no longer holds, leaves stored as it was: BothChanged.
MergeOutcome MergeRecordUnits(ConstRecordSpan base, ConstRecordSpan edited, RecordSpan stored,
                              const RecordLayout* layout);

// The units in which the two records differ, by the layout (none: each field
// is a value), each named: "flag bit <b>" of the record's flag byte,
// "field <tag>", "field <tag> bit <b>" of a set of flags, "field <tag> part
// <n>" of a composite field, "list <first tag> item" for each item of a
// list that the other does not hold (an item changed is one unit).
std::vector<std::string> DifferingRecordUnits(ConstRecordSpan a, ConstRecordSpan b,
                                              const RecordLayout* layout);
