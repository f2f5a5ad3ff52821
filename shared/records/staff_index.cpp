/*
 * Keeps one process-wide list of record ids and a changed flag, both reached only under one mutex.
 * Each function locks for its own call alone, so a caller that needs several calls to agree, such
 * as a count followed by reads by place, must hold StaffIndexMutex() around them. An order that
 * does not exist and an empty one read alike except through StaffIndexExists.
 */
#include "shared/records/staff_index.h"

#include <algorithm>
#include <optional>

namespace {

HandOverMutex g_staffIndexMutex;
std::optional<std::vector<std::uint32_t>> g_order;  // no value: the order does not exist
// Separate from the order, so it can be set even while no order exists.
bool g_changed = false;

constexpr std::size_t kInitialCapacity = 256;

}  // namespace

HandOverMutex& StaffIndexMutex() {
  return g_staffIndexMutex;
}
void LockStaffIndex() {
  g_staffIndexMutex.lock();
}
void UnlockStaffIndex() {
  g_staffIndexMutex.unlock();
}

void ResetStaffIndex() {
  std::lock_guard lock(g_staffIndexMutex);
  if (!g_order) {
    g_order.emplace();
    g_order->reserve(kInitialCapacity);
  }
  // Clearing keeps the capacity, and the changed flag stays as it was.
  g_order->clear();
}

void DiscardStaffIndex() {
  std::lock_guard lock(g_staffIndexMutex);
  g_order.reset();
  g_changed = false;
}

bool StaffIndexExists() {
  std::lock_guard lock(g_staffIndexMutex);
  return g_order.has_value();
}

std::vector<std::uint32_t> GetStaffOrder() {
  std::lock_guard lock(g_staffIndexMutex);
  return g_order.value_or(std::vector<std::uint32_t>{});
}

bool IsStaffOrderChanged() {
  std::lock_guard lock(g_staffIndexMutex);
  return g_changed;
}

void SetStaffOrderChanged(bool changed) {
  std::lock_guard lock(g_staffIndexMutex);
  g_changed = changed;
}

void ReplaceStaffOrder(std::span<const std::uint32_t> recordIds) {
  std::lock_guard lock(g_staffIndexMutex);
  if (!g_order) g_order.emplace();
  g_order->assign(recordIds.begin(), recordIds.end());
}

std::size_t StaffOrderCount() {
  std::lock_guard lock(g_staffIndexMutex);
  return g_order ? g_order->size() : 0;
}

std::uint32_t StaffOrderIdAt(std::size_t n) {
  std::lock_guard lock(g_staffIndexMutex);
  // With {7, 3}, place 1 gives 3 and place 2 gives 0.
  return g_order && n < g_order->size() ? (*g_order)[n] : 0;
}

std::ptrdiff_t StaffOrderIndexOf(std::uint32_t recordId) {
  std::lock_guard lock(g_staffIndexMutex);
  if (!g_order) return -1;
  const auto at = std::find(g_order->begin(), g_order->end(), recordId);
  return at == g_order->end() ? -1 : at - g_order->begin();
}

void AppendToStaffOrder(std::uint32_t recordId) {
  std::lock_guard lock(g_staffIndexMutex);
  if (!g_order) return;
  if (std::find(g_order->begin(), g_order->end(), recordId) == g_order->end())
    g_order->push_back(recordId);
  // Set even when the id was already there and nothing was appended.
  g_changed = true;
}

void RemoveFromStaffOrder(std::uint32_t recordId) {
  std::lock_guard lock(g_staffIndexMutex);
  if (!g_order) return;
  const auto at = std::find(g_order->begin(), g_order->end(), recordId);
  if (at != g_order->end()) g_order->erase(at);
  // Set also when the id was not found.
  g_changed = true;
}

void SetStaffOrder(std::span<const std::uint32_t> recordIds) {
  // An empty list leaves the order and the flag untouched; ReplaceStaffOrder would empty the order
  // instead.
  if (recordIds.empty()) return;
  std::lock_guard lock(g_staffIndexMutex);
  if (!g_order) g_order.emplace();
  g_order->assign(recordIds.begin(), recordIds.end());
  g_changed = true;
}
