/*
 * Merges one writer's edit of a record into the copy stored since, comparing three versions: base
 * (what the writer started from), edited and stored. MergeRecordUnits takes each field the writer
 * changed through MergeField, then each repeating group through MergeList, and last the record's
 * first byte, all on a private copy that replaces stored only when everything fitted and nothing
 * clashed. A RecordLayout tells how finely a table's fields divide; with none, each field is one
 * unit. DifferingRecordUnits divides two records by the same layouts, but names the differences
 * instead of merging them.
 */
#include "shared/records/merge_units.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <vector>

#include "shared/records/saldata_fields.h"
#include "shared/records/shown_values.h"

namespace {

// A month of the base sums: salary, minimum insurable income, worked days,
// gross, reduced minimum, incapacity days, benefit, days and amount at the
// minimum wage, net, self-insured income, holiday base, last value.
constexpr std::array<std::size_t, 13> kBaseSumsParts = {4,  8,  9,  13, 17, 18, 22,
                                                       23, 27, 31, 35, 39, 43};
constexpr std::array<FieldTag, 1> kSalDataFlags = {kSalDataFieldFlags};
constexpr std::array<FieldList, 1> kSalDataLists = {
    FieldList{kSalDataFieldNonTaxableIncomes, 2, kSalDataNonTaxableIncomePairs}};

// The part ends are exclusive offsets in ascending order, and the last must equal the composite
// size: part 0 is bytes 0 to 3, part 2 is byte 8 alone, part 3 is bytes 9 to 12. The size holds
// for the whole record, so a field counts as composite by its length of 43, not by its tag.
constexpr RecordLayout kBaseSumsLayout{43, kBaseSumsParts, {}, {}};
// A composite size of 0 turns the part-by-part merge off: fields outside the flags and the list
// are merged whole.
constexpr RecordLayout kSalDataLayout{0, {}, kSalDataFlags, kSalDataLists};

// Reads the field back after writing it, so a value that did not go in exactly as given is
// reported to the caller as false.
bool PutUnitField(RecordSpan record, FieldTag tag, const UnitBytes& bytes) {
  SetField(record, tag, bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0);
  return UnitFieldBytes(record, tag) == bytes;
}

FieldTag TagAt(int number) { return FieldTag(std::int16_t(number)); }

bool IsFlags(const RecordLayout* layout, FieldTag tag) {
  return layout && std::find(layout->flags.begin(), layout->flags.end(), tag) != layout->flags.end();
}


// The field's value where the writer changed it from base: a set of flags
// bit by bit, a composite field part by part (an absent one is of zeros); a
// part both changed to different values: none.
std::optional<UnitBytes> MergeField(const RecordLayout* layout, FieldTag tag, const UnitBytes& base,
                                const UnitBytes& edited, const UnitBytes& stored) {
  if (IsFlags(layout, tag)) {
    // The three values may differ in length; bytes past the end of a shorter one count as zero.
    // Two sides can't clash here: a bit that both changed from base has the same new value in
    // both.
    const std::size_t size = std::max({base.size(), edited.size(), stored.size()});
    UnitBytes merged(size, 0);
    for (std::size_t i = 0; i < size; ++i) {
      const auto at = [i](const UnitBytes& b) { return i < b.size() ? b[i] : std::uint8_t{0}; };
      merged[i] = TakeChangedBits(at(stored), at(base), at(edited));
    }
    // Flags that are all clear are stored as no field at all, not as a run of zero bytes.
    if (std::all_of(merged.begin(), merged.end(), [](std::uint8_t b) { return b == 0; }))
      return UnitBytes();
    while (merged.size() > std::max(edited.size(), stored.size())) merged.pop_back();
    // The length is now at most that of the longer of edited and stored. The bytes cut off were
    // present in base only, so they are zero in the merge.
    return merged;
  }
  const std::size_t size = layout ? layout->compositeSize : 0;
  const auto composite = [size](const UnitBytes& b) { return b.empty() || b.size() == size; };
  // A field the writer emptied is also handled whole, so removing a composite goes through only if
  // nobody else changed it meanwhile.
  if (size == 0 || edited.empty() || !composite(base) || !composite(edited) ||
      !composite(stored)) {
    // A value is one unit: changed since by another to something else, it
    // is refused.
    if (stored != base && stored != edited) return std::nullopt;
    return edited;
  }
  // A missing composite is widened to zeros so that its parts can be compared. If the writer
  // changed bytes 0 to 3 and another changed byte 8, the result has both changes.
  const auto whole = [size](const UnitBytes& b) { return b.empty() ? UnitBytes(size, 0) : b; };
  const UnitBytes was = whole(base), now = whole(edited);
  UnitBytes merged = whole(stored);
  std::size_t from = 0;
  for (const std::size_t end : layout->partEnds) {
    const auto part = [&](const UnitBytes& b) { return UnitBytes(b.begin() + std::ptrdiff_t(from),
                                                          b.begin() + std::ptrdiff_t(end)); };
    if (part(was) != part(now)) {
      // The stored part may still be as in base, or already be what the writer wants; any third
      // value is a clash.
      if (part(merged) != part(was) && part(merged) != part(now)) return std::nullopt;
      std::copy(now.begin() + std::ptrdiff_t(from), now.begin() + std::ptrdiff_t(end),
                merged.begin() + std::ptrdiff_t(from));
    }
    from = end;
  }
  return merged;
}

// The writer's changes of the list over the list as stored: an item is
// matched by its content, one changed by its first field (its code); an item
// the writer changed or took away that another changed since, or a new one
// whose code another added, refuses the merge.
MergeOutcome MergeList(const FieldList& list, ConstRecordSpan base, ConstRecordSpan edited,
                       RecordSpan stored) {
  const std::vector<ListItem> was = ListItemsOf(base, list), now = ListItemsOf(edited, list);
  // An untouched list returns early, leaving whatever others stored in it.
  if (was == now) return MergeOutcome::Merged;
  std::vector<ListItem> items = ListItemsOf(stored, list);
  const auto same = [](const ListItem& a, const ListItem& b) { return a.front() == b.front(); };
  const auto changes = ShownListChanges<ListItem>(was, now, same);
  const auto keep = [](const ListItem*, const ListItem& put, const ListItem&) { return put; };
  const auto asShown = [](std::size_t, const std::vector<ListItem>& held,
                          std::vector<ListItem>::const_iterator at, const ListItem* shown,
                          const std::optional<ListItem>&) {
    // For an item the writer had before, the stored one must still equal it entirely, not just in
    // its code. For a new item, no stored one may have that code.
    return shown ? *at == *shown : at == held.end();
  };
  if (!ApplyShownChanges(items, changes, same, keep, NewShownItem::kOverSame, asShown).None())
    return MergeOutcome::BothChanged;
  if (int(items.size()) > list.count) return MergeOutcome::NoRoom;
  // Writes every slot, not just the filled ones, so the items close up from the first slot and the
  // slots after them are emptied. With a width of 2, field 1 of item 1 goes to the first tag plus
  // 3.
  for (int k = 0; k < list.count; ++k)
    for (int f = 0; f < list.width; ++f) {
      const UnitBytes put = std::size_t(k) < items.size() ? items[std::size_t(k)][std::size_t(f)]
                                                       : UnitBytes();
      if (!PutUnitField(stored, TagAt(list.first.Number() + k * list.width + f), put))
        return MergeOutcome::NoRoom;
    }
  return MergeOutcome::Merged;
}

}  // namespace

// An empty result stands for an absent field throughout this code.
UnitBytes UnitFieldBytes(ConstRecordSpan record, FieldTag tag) {
  std::array<std::uint8_t, 255> bytes{};
  const std::size_t length = GetField(record, tag, bytes);
  return {bytes.begin(), bytes.begin() + std::ptrdiff_t(length)};
}

const FieldList* ListOf(const RecordLayout* layout, FieldTag tag) {
  if (!layout) return nullptr;
  for (const FieldList& list : layout->lists)
    if (tag.Number() >= list.first.Number() &&
        tag.Number() < list.first.Number() + list.width * list.count)
      return &list;
  return nullptr;
}

// Slots whose fields are all empty are skipped, so an item's position in the result need not be
// its slot in the record.
std::vector<ListItem> ListItemsOf(ConstRecordSpan record, const FieldList& list) {
  std::vector<ListItem> items;
  for (int k = 0; k < list.count; ++k) {
    ListItem item;
    for (int f = 0; f < list.width; ++f)
      item.push_back(UnitFieldBytes(record, TagAt(list.first.Number() + k * list.width + f)));
    if (std::any_of(item.begin(), item.end(), [](const UnitBytes& b) { return !b.empty(); }))
      items.push_back(std::move(item));
  }
  return items;
}

const RecordLayout* RecordLayoutOf(TableId tableId) {
  switch (tableId) {
    case kTableBaseSums:
      return &kBaseSumsLayout;
    case kTablePayrollData:
      return &kSalDataLayout;
    default:
      return nullptr;
  }
}

MergeOutcome MergeRecordUnits(ConstRecordSpan base, ConstRecordSpan edited, RecordSpan stored,
                              const RecordLayout* layout) {
  if (base.size() <= kRecordHeaderSize || edited.size() <= kRecordHeaderSize ||
      stored.size() <= kRecordHeaderSize)
    return MergeOutcome::NoRoom;
  UnitBytes merged(stored.begin(), stored.end());
  // Base's tags are needed too, for fields the writer removed. Fields found only in stored are not
  // visited and stay as they are.
  std::vector<FieldTag> tags = TagsInFieldList(base);
  for (const FieldTag tag : TagsInFieldList(edited))
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
  for (const FieldTag tag : tags) {
    if (ListOf(layout, tag)) continue;
    const UnitBytes was = UnitFieldBytes(base, tag), now = UnitFieldBytes(edited, tag);
    if (was == now) continue;
    const std::optional<UnitBytes> put = MergeField(layout, tag, was, now, UnitFieldBytes(merged, tag));
    if (!put) return MergeOutcome::BothChanged;
    if (!PutUnitField(merged, tag, *put)) return MergeOutcome::NoRoom;
  }
  if (layout)
    for (const FieldList& list : layout->lists)
      if (const MergeOutcome outcome = MergeList(list, base, edited, merged);
          outcome != MergeOutcome::Merged)
        return outcome;
  // The header's first byte is a set of flags, merged by bits whatever the layout.
  merged[0] = TakeChangedBits(merged[0], base[0], edited[0]);
  std::copy(merged.begin(), merged.end(), stored.begin());
  return MergeOutcome::Merged;
}

std::vector<std::string> DifferingRecordUnits(ConstRecordSpan a, ConstRecordSpan b,
                                              const RecordLayout* layout) {
  std::vector<std::string> units;
  const auto flagByte = [](ConstRecordSpan r) { return r.empty() ? std::uint8_t{0} : r[0]; };
  for (int bit = 0; bit < 8; ++bit)
    if (((flagByte(a) ^ flagByte(b)) >> bit) & 1) units.push_back("flag bit " + std::to_string(bit));
  if (a.size() <= kRecordHeaderSize || b.size() <= kRecordHeaderSize) return units;
  std::vector<FieldTag> tags = TagsInFieldList(a);
  for (const FieldTag tag : TagsInFieldList(b))
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
  for (const FieldTag tag : tags) {
    if (ListOf(layout, tag)) continue;
    const UnitBytes x = UnitFieldBytes(a, tag), y = UnitFieldBytes(b, tag);
    if (x == y) continue;
    const std::string field = "field " + std::to_string(tag.Number());
    const std::size_t size = std::max(x.size(), y.size());
    const auto at = [](const UnitBytes& v, std::size_t i) {
      return i < v.size() ? v[i] : std::uint8_t{0};
    };
    if (IsFlags(layout, tag)) {
      // Bits are numbered through the whole field: bit 3 of byte 1 is named "bit 11".
      for (std::size_t i = 0; i < size; ++i)
        for (int bit = 0; bit < 8; ++bit)
          if (((at(x, i) ^ at(y, i)) >> bit) & 1)
            units.push_back(field + " bit " + std::to_string(i * 8 + std::size_t(bit)));
      continue;
    }
    const std::size_t composite = layout ? layout->compositeSize : 0;
    // An absent composite is compared as zeros, so against one of 43 zero bytes it names no part.
    if (composite != 0 && (x.empty() || x.size() == composite) &&
        (y.empty() || y.size() == composite)) {
      std::size_t from = 0, part = 0;
      for (const std::size_t end : layout->partEnds) {
        for (std::size_t i = from; i < end; ++i)
          if (at(x, i) != at(y, i)) {
            units.push_back(field + " part " + std::to_string(part));
            break;
          }
        from = end;
        ++part;
      }
      continue;
    }
    units.push_back(field);
  }
  if (layout)
    for (const FieldList& list : layout->lists) {
      std::vector<ListItem> x = ListItemsOf(a, list), y = ListItemsOf(b, list);
      // Sorting is required by set_difference, and makes the order of the items irrelevant.
      std::sort(x.begin(), x.end());
      std::sort(y.begin(), y.end());
      std::vector<ListItem> onlyX, onlyY;
      std::set_difference(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(onlyX));
      std::set_difference(y.begin(), y.end(), x.begin(), x.end(), std::back_inserter(onlyY));
      // A changed item is left over on both sides, so taking the larger count names it once: two
      // left in one record and one in the other give two entries.
      for (std::size_t n = 0; n < std::max(onlyX.size(), onlyY.size()); ++n)
        units.push_back("list " + std::to_string(list.first.Number()) + " item");
    }
  return units;
}
