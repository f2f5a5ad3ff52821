// The staff order in memory: the RecordIds of the staff table (1000) in
// display order, with a changed flag (the personnel program saves the order
// when it is set) and the staff-index lock.
//
// Only the storage and the personnel program's three edits of the order live
// here.  Loading, building and saving Staff.ndx and the staff filter build on
// it.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

// The staff-index lock (re-entrant).  The payroll recalculation and the
// absence worker hold it for each step.
std::recursive_mutex& StaffIndexMutex();
void LockStaffIndex();
void UnlockStaffIndex();

// Under the lock: empties the order, creating it when it does not exist.
void ResetStaffIndex();
// Under the lock: drops the order (it no longer exists); nothing is saved.
void DiscardStaffIndex();
bool StaffIndexExists();
// A copy of the order; empty when it does not exist.
std::vector<std::uint32_t> GetStaffOrder();
bool IsStaffOrderChanged();
void SetStaffOrderChanged(bool changed);

// The personnel program's edits, each under the lock and marking the order
// changed; none does anything while the order does not exist, except
// SetStaffOrder, which creates it.
// Appends the id unless it is already in the order.
void AppendToStaffOrder(std::uint32_t recordId);
// Removes the first occurrence of the id.
void RemoveFromStaffOrder(std::uint32_t recordId);
// The order becomes exactly these ids; nothing for an empty list.
void SetStaffOrder(std::span<const std::uint32_t> recordIds);
