// The loading-time upkeep of the payroll tables that the main window runs on
// the registration events: the staff records' code pairs and contract links,
// the removal of payroll records whose employee is gone, and the order of
// the tables keyed by staff RecordIds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/records/codec.h"

// Whether the staff table can vouch for which employees exist: it is
// registered, its file was loaded whole and unrepaired, and it holds
// records.  Orphan records are looked for only then.
bool StaffTableIsSound();

// Moves the records of the table (10105, 10200 or 10210) whose RecordId is 0
// or not an employee of the staff table into a record file beside the table
// ("<name>.orphans-<yyyymmdd-hhmmss>.dat"), then removes them from the table
// without events and saves it.  Nothing when the table is not registered or
// the staff table is not sound; nothing is removed when the orphans could
// not be kept.  Returns how many records were moved.
int PurgeOrphanRecords(std::int32_t tableId);

// Removes records that repeat an earlier RecordId and puts the records in
// RecordId order, saving after each step that changed anything.
void FlushTable(std::int32_t tableId);

// For every staff record: the code pairs (370, 380) and (390, 400), the
// contract link, and the salary with the seniority bonus (field 355) when it
// is empty; a changed record is written back.
void NormaliseStaffSalaries();
