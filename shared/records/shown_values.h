// What a form showed of stored data.  A form that fills its controls from
// the data folder and stores them later keeps, for each of its keys (a row,
// a column, a cell, an edit, an employee, a month, an absence), the value as
// it read it then: a record's used bytes (ShownRecord), a cell's text, a
// mark, an item of a text table.  Its store writes only what its user
// changed from that, each change over what the file holds at the write, so
// that what another program stored meanwhile stays; after the store the
// values stored are what the form shows.
//
//   shown.Keep(row, text);                  // as the form fills the row
//   if (shown.Changed(row, cell)) ...       // at the store: the user's change
//   shown.Keep(row, cell);                  // stored: now shown
//
// A form that shows a list of items (an employee's lines of a text table)
// stores its changes over the list as the file holds them at the write
// (ApplyShownChanges), each item merged by what its user changed
// (TakeChanged).
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "shared/records/codec.h"

// A record as its form read it: the bytes it used (not a whole record
// buffer), and whether there was one to read (else it is the fresh record
// the form began from).
struct ShownRecord {
  std::vector<std::uint8_t> bytes;
  bool read = false;

  static ShownRecord Of(ConstRecordSpan record, bool read = true) {
    const std::size_t used = MeasureRecord(record);
    return {{record.begin(), record.begin() + std::ptrdiff_t(used)}, read};
  }
  // The record into the buffer, the rest of it zeroed; false (the buffer
  // all zeros) when there are no bytes or they do not fit.
  bool CopyTo(RecordBuffer& out) const {
    out.fill(0);
    if (bytes.empty() || bytes.size() > out.size()) return false;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return true;
  }
  friend bool operator==(const ShownRecord&, const ShownRecord&) = default;
};

template <class Key, class Value>
class ShownValues {
 public:
  // A key whose value differs between what the form showed and what it has
  // now: none shown is one the user added, none now one he took away.
  struct Change {
    Key key;
    std::optional<Value> shown;
    std::optional<Value> now;
  };

  void Clear() { values_.clear(); }
  // The key's value as the form shows it: as read, or as stored since.
  void Keep(const Key& key, Value value) { values_.insert_or_assign(key, std::move(value)); }
  // The form shows nothing stored for the key (a row without a record, a
  // month without a line), or shows no longer what a store took away.
  void Forget(const Key& key) { values_.erase(key); }
  const Value* Find(const Key& key) const {
    const auto it = values_.find(key);
    return it != values_.end() ? &it->second : nullptr;
  }
  bool Shows(const Key& key) const { return values_.contains(key); }
  const std::map<Key, Value>& Values() const { return values_; }

  // Whether the value the form has now is not the one it showed; a key it
  // showed nothing of is changed.
  bool Changed(const Key& key, const Value& now) const {
    const Value* shown = Find(key);
    return !shown || !(*shown == now);
  }
  // The same where `same(shown, now)` says which values count as one (a
  // text only written again by its type, as an empty amount turned "0.00").
  template <class Same>
  bool Changed(const Key& key, const Value& now, Same same) const {
    const Value* shown = Find(key);
    return !shown || !same(*shown, now);
  }

  // The key's change to `now` (none: the user took it away) from what the
  // form showed of it.
  Change ChangeOf(const Key& key, std::optional<Value> now) const {
    const Value* shown = Find(key);
    return {key, shown ? std::optional<Value>(*shown) : std::nullopt, std::move(now)};
  }
  // Every key whose value differs between what the form showed and `now`,
  // in key order.
  std::vector<Change> ChangesTo(const std::map<Key, Value>& now) const {
    std::vector<Change> changes;
    auto a = values_.begin();
    auto b = now.begin();
    while (a != values_.end() || b != now.end()) {
      if (b == now.end() || (a != values_.end() && a->first < b->first)) {
        changes.push_back({a->first, a->second, std::nullopt});
        ++a;
      } else if (a == values_.end() || b->first < a->first) {
        changes.push_back({b->first, std::nullopt, b->second});
        ++b;
      } else {
        if (!(a->second == b->second)) changes.push_back({a->first, a->second, b->second});
        ++a;
        ++b;
      }
    }
    return changes;
  }

  // For records: the key's record as the form read it into the buffer;
  // false (the buffer zeroed) when it showed none.
  bool CopyRecord(const Key& key, RecordBuffer& out) const
    requires std::same_as<Value, ShownRecord>
  {
    const ShownRecord* shown = Find(key);
    if (shown) return shown->CopyTo(out);
    out.fill(0);
    return false;
  }

 private:
  std::map<Key, Value> values_;
};

// ---- a list's changes over the list as the file holds it ---------------------

// One value of a merged item: `stored` as another program left it where the
// user left the value as shown, his where he changed it.
template <class T>
void TakeChanged(T& stored, const T& shown, const T& now) {
  if (!(now == shown)) stored = now;
}
// The bits the user changed from `shown` to `now` put over `stored`; the
// others as stored.
template <std::unsigned_integral T>
T TakeChangedBits(T stored, T shown, T now) {
  const T changed = T(shown ^ now);
  return T((stored & T(~changed)) | (now & changed));
}

// The item of the list that is the one a form showed: equal to it, else the
// first that `same(item, shown)` takes for it (another program changed it
// meanwhile); end() when there is none.
template <class Item, class Same>
typename std::vector<Item>::iterator FindShownItem(std::vector<Item>& list, const Item& shown,
                                                   Same same) {
  const auto equal = std::find(list.begin(), list.end(), shown);
  if (equal != list.end()) return equal;
  return std::find_if(list.begin(), list.end(),
                      [&](const Item& item) { return same(item, shown); });
}

// What a new item (none shown) that another program's item of the list is
// taken for by `same` does.
enum class NewShownItem : std::uint8_t {
  kAdded,     // a list may hold two of them: it is added
  kOverSame,  // one item each: what the form set goes over the list's
};

// The one rule of a list's merge: each change goes to the list's item that
// is the one its form showed (FindShownItem).  A change of an item still as
// shown puts the form's item there; of one another program changed
// meanwhile (found by `same`) only what the form's user changed
// (`merge(&shown, now, item)`).  A change of an item that is not there any
// more, and a taking away of one that is not there as shown (another
// program changed it or took it away), is refused: nothing of it is done.
// A new item equal to one of the list is there already; one that `same`
// takes for an item of the list is merged over it (`merge(nullptr, now,
// item)`: what the form set) or added, as `news` says.  Each change that
// found its place is made only when `check(place, list, at, shown, put)`
// allows it: `at` the list's item it changes (end() for one added), `shown`
// the item as shown (none for a new one), `put` what goes there (none: the
// item is taken away); one it does not allow is refused, the list left as
// it was.  The refusals are the caller's to tell (or to refuse the whole
// store by): it cannot drop them.
// The check of a list that takes every change.
struct EveryShownChange {
  template <class... Args>
  bool operator()(const Args&...) const {
    return true;
  }
};

// The changes a list's merge refused, by their places among the changes.
struct [[nodiscard]] ShownListRefusals {
  std::vector<std::size_t> places;
  bool None() const { return places.empty(); }
  std::size_t Count() const { return places.size(); }
};

template <class Item, class Changes, class Same, class Merge, class Check = EveryShownChange>
ShownListRefusals ApplyShownChanges(std::vector<Item>& list, const Changes& changes, Same same,
                                    Merge merge, NewShownItem news = NewShownItem::kAdded,
                                    Check check = {}) {
  ShownListRefusals refusals;
  std::vector<std::size_t>& refused = refusals.places;
  std::size_t place = 0;
  for (const auto& change : changes) {
    const std::size_t at = place++;
    const std::vector<Item>& held = list;
    if (change.shown) {
      const auto item = FindShownItem(list, *change.shown, same);
      // Gone, or taken away by this form but changed by another program.
      if (item == list.end() || (!change.now && !(*item == *change.shown))) {
        refused.push_back(at);
        continue;
      }
      std::optional<Item> put;
      if (change.now)
        put = *item == *change.shown ? *change.now : merge(&*change.shown, *change.now, *item);
      if (!check(at, held, typename std::vector<Item>::const_iterator(item), &*change.shown,
                 std::as_const(put))) {
        refused.push_back(at);
      } else if (put) {
        *item = std::move(*put);
      } else {
        list.erase(item);
      }
    } else if (change.now && std::find(list.begin(), list.end(), *change.now) == list.end()) {
      const auto item = news == NewShownItem::kOverSame
                            ? std::find_if(list.begin(), list.end(),
                                           [&](const Item& i) { return same(i, *change.now); })
                            : list.end();
      std::optional<Item> put(item != list.end() ? merge(nullptr, *change.now, *item)
                                                 : *change.now);
      if (!check(at, held, typename std::vector<Item>::const_iterator(item),
                 static_cast<const Item*>(nullptr), std::as_const(put)))
        refused.push_back(at);
      else if (item != list.end())
        *item = std::move(*put);
      else
        list.push_back(std::move(*put));
    }
  }
  return refusals;
}

// The changes from the list a form read (`shown`, each by its place) to the
// list it has now, for a form that keeps its items in a list of its own: an
// item now equal to one shown is that one; one that `same(shown, now)` takes
// for a shown item left over is that item changed; the rest are new (keys
// after the shown ones), and the shown items left over taken away.
template <class Item, class Same>
std::vector<typename ShownValues<int, Item>::Change> ShownListChanges(std::span<const Item> shown,
                                                                     std::span<const Item> now,
                                                                     Same same) {
  ShownValues<int, Item> values;
  for (std::size_t n = 0; n < shown.size(); ++n) values.Keep(int(n), shown[n]);
  std::vector<bool> taken(shown.size(), false);
  std::vector<int> keys(now.size(), -1);
  // Those as shown first, then those changed.
  for (const bool equal : {true, false}) {
    for (std::size_t k = 0; k < now.size(); ++k) {
      for (std::size_t n = 0; n < shown.size() && keys[k] < 0; ++n) {
        if (taken[n] || !(equal ? shown[n] == now[k] : same(shown[n], now[k]))) continue;
        taken[n] = true;
        keys[k] = int(n);
      }
    }
  }
  std::map<int, Item> items;
  int next = int(shown.size());
  for (std::size_t k = 0; k < now.size(); ++k) items.emplace(keys[k] >= 0 ? keys[k] : next++, now[k]);
  return values.ChangesTo(items);
}
