// The staff order in memory: the RecordIds of the staff table (1000) in
// display order, with a changed flag (the personnel program saves the order
// when it is set) and the staff-index lock.
//
// Only the storage and the personnel program's three edits of the order live
// here.  Loading, building and saving Staff.ndx and the staff filter build on
// it (staff_order.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "platform/hand_over_mutex.h"

// The staff-index lock (re-entrant).  The payroll recalculation and the
// absence worker hold it for each step and hand it over between steps to a
// thread that waits for it (platform/hand_over_mutex.h).
HandOverMutex& StaffIndexMutex();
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
// Under the lock: the order becomes exactly these ids (it is created when it
// does not exist); the changed flag stays as it is.  For loading and
// building the order.
void ReplaceStaffOrder(std::span<const std::uint32_t> recordIds);
// Reads of single places, each under the lock: the number of ids, the id at
// a place (0 out of range) and the place of an id (-1 when absent).
std::size_t StaffOrderCount();
std::uint32_t StaffOrderIdAt(std::size_t n);
std::ptrdiff_t StaffOrderIndexOf(std::uint32_t recordId);

// The personnel program's edits, each under the lock and marking the order
// changed; none does anything while the order does not exist, except
// SetStaffOrder, which creates it.
// Appends the id unless it is already in the order.
void AppendToStaffOrder(std::uint32_t recordId);
// Removes the first occurrence of the id.
void RemoveFromStaffOrder(std::uint32_t recordId);
// The order becomes exactly these ids; nothing for an empty list.
void SetStaffOrder(std::span<const std::uint32_t> recordIds);
