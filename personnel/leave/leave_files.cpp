/*
 * Keeps two program-wide lists in memory, the rests of old years and the individual due days per
 * employee, and exchanges them with OldYearsRests.bin and StaffDueDays.bin. Loading fills a list,
 * sorts it and notes what the file held; finds rely on that order, and updates change only the
 * memory. Saving compares the list with what was noted and puts just the differences into the file
 * as it is by then. Updates are ignored until a list has been created or loaded. The absences and
 * the hire date serve to work out a start year where none is stored.
 */
#include "personnel/leave/leave_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "personnel/leave/leave_days.h"
#include "shared/calendar/absences.h"
#include "shared/core/file_change.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/core/layout_cursor.h"
#include "shared/core/memory.h"
#include "shared/records/kept_data.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace {

// The same function serves ReadLayout and WriteLayout, so the two directions cannot drift apart.
// The offsets are the file format: a change here makes existing files unreadable unless the old
// layout is kept for conversion, as with the two below. The u16 at 11 is unaligned, so the bytes
// cannot simply be taken as a struct.
constexpr auto kOldYearsRestLayout = [](auto& io, auto& r) {
  io.At(0).U32(r.employee);
  io.At(4).U16(r.kind);
  io.At(6).U16(r.startYear);
  io.At(8).U8(r.lastYearRest);
  io.At(9).U8(r.yearBeforeLastRest);
  io.At(10).U8(r.rest2010);
  io.At(11).U16(r.restUpTo2009);
  io.End();
};

// The two older layouts of OldYearsRests.bin.
constexpr std::size_t kOldYearsRest9Size = 9;
// Has neither a start year nor the rests of the last two years. FindOldYearsRest fills in a start
// year that is 0.
constexpr auto kOldYearsRest9Layout = [](auto& io, auto& r) {
  io.At(0).U32(r.employee);
  io.At(4).U16(r.kind);
  io.At(6).U8(r.rest2010);
  io.At(7).U16(r.restUpTo2009);
  io.End();
};
constexpr std::size_t kOldYearsRest12Size = 12;
// Has no rest of the year before last, so rest2010 and restUpTo2009 lie one byte earlier than in
// the present layout.
constexpr auto kOldYearsRest12Layout = [](auto& io, auto& r) {
  io.At(0).U32(r.employee);
  io.At(4).U16(r.kind);
  io.At(6).U16(r.startYear);
  io.At(8).U8(r.lastYearRest);
  io.At(9).U8(r.rest2010);
  io.At(10).U16(r.restUpTo2009);
  io.End();
};

constexpr auto kStaffDueDaysLayout = [](auto& io, auto& e) {
  io.At(0).U32(e.employee);
  io.At(4).U16(e.kind);
  io.At(6).U16(e.year);
  io.At(8).U8(e.dueDays);
  io.At(9).U8(e.manual);
  io.At(10).U8(e.lastYearRest);
  io.At(11).U8(e.yearBeforeLastRest);
  io.End();
};

// The offsets of the file header's fields: header size, item size, count.
constexpr std::size_t kHeaderSizeOffset = 6;
// The item size also tells the layouts apart: loading picks the conversion by it, and ParseImage
// refuses a file whose size differs.
constexpr std::size_t kHeaderItemSizeOffset = 8;
constexpr std::size_t kHeaderCountOffset = 10;

// One of the two program-wide arrays: items of type T kept as their N-byte
// layout, sorted with Before; the leading u32 of every item is the employee.
template <class T, std::size_t N, class Layout, class Before>
class SortedItems {
 public:
  // An array that exists is emptied, not replaced, so a pointer got from Array() stays good. The
  // noted items go too: whatever is added afterwards counts as this program's change until
  // NoteFiled or a successful Save.
  void Create() {
    if (array_)
      array_->Clear();
    else
      array_ = std::make_unique<StructuredArray>(nullptr, nullptr, std::int32_t(N));
    filed_.clear();
  }
  void Free() {
    array_.reset();
    filed_.clear();
  }
  bool Exists() const { return array_ != nullptr; }
  StructuredArray* Array() const { return array_.get(); }
  int Count() const { return array_ ? array_->Count() : 0; }
  // Gives a decoded copy, so changes to it reach the array only through Put. An index out of
  // range, or no array, gives a default item.
  T At(int index) const {
    if (index < 0 || index >= Count()) return {};
    return ReadLayout<T>(Layout{}, std::span<const std::uint8_t, N>(array_->Item(index), N));
  }
  // Checks neither the index nor the array, and does not sort: the caller passes an index in range
  // and keeps the item's key, or sorts afterwards.
  void Put(int index, const T& item) {
    WriteLayout(Layout{}, item, std::span<std::uint8_t, N>(array_->Item(index), N));
  }
  // Appends at the end, whatever the order; FirstOf is reliable again only after Sort. The array
  // must exist.
  bool Add(const T& item) {
    std::array<std::uint8_t, N> bytes{};
    WriteLayout(Layout{}, item, bytes);
    return array_->Add(bytes.data());
  }
  // Sorts decoded copies and writes them back in place. Items with equal keys keep their order.
  void Sort() {
    if (!array_) return;
    std::vector<T> items;
    items.reserve(std::size_t(Count()));
    for (int i = 0; i < Count(); ++i) items.push_back(At(i));
    std::stable_sort(items.begin(), items.end(), Before{});
    for (int i = 0; i < Count(); ++i) Put(i, items[std::size_t(i)]);
  }
  // The index of the employee's first item; -1 when none.
  int FirstOf(std::uint32_t employee) const {
    if (!array_) return -1;
    return FindFirstItemOfEmployee(employee, array_->Items(), array_->Count(), N);
  }
  // Inserts the item after its employee's items (at the end when he has
  // none), then sorts.
  void InsertForEmployee(const T& item) {
    // With items of employees 3, 3 and 7, a new one for 3 goes in at index 2. One for 5 finds no
    // start and goes to the end, and the sort then moves it before 7. The sort is also what puts
    // the kinds of one employee in order.
    int end = FirstOf(item.employee);
    if (end < 0) end = Count();
    while (end < Count() && At(end).employee == item.employee) ++end;
    std::array<std::uint8_t, N> bytes{};
    WriteLayout(Layout{}, item, bytes);
    if (array_->Insert(end, bytes.data())) Sort();
  }
  // The items as the file held them when it was last loaded or saved: what
  // this program changed since is told from them.
  void NoteFiled() { filed_ = All(); }
  // Whether this program changed the items since it loaded or saved them.
  bool HasOwnChanges() const { return All() != filed_; }
  std::vector<T> Items() const { return All(); }
  // The items of an earlier Items() in place of the array's; the file's
  // items noted stay as they are.
  void PutBack(const std::vector<T>& items) {
    // Does not sort, so the items must come in the order in which Items() gave them. Since the
    // noted items stay, going back to the loaded state makes HasOwnChanges false again.
    if (!array_) return;
    array_->Clear();
    for (const T& item : items)
      if (!Add(item)) break;
  }

  // Writes the file under its lock, as another program may have left it,
  // with the items this program added, changed or removed since it loaded
  // or saved the file put in; the array becomes what was written.  A file of
  // another layout is written over whole from the array, as it is converted.
  bool Save(const std::filesystem::path& path) {
    if (!array_) return false;
    // The merge searches the array's items by halving, so they have to be in order before it
    // starts.
    Sort();
    std::vector<T> items = All();
    // The merge runs inside the callback, on the bytes as held under the lock; reading the file
    // earlier could lose what another program writes in between. With no file, or one ParseImage
    // refuses, the image is made from the array alone.
    const bool stored = StoreFileChange(path, [&](HeldFileImage& file) {
      if (file.existed)
        if (std::optional<std::vector<T>> filed = ParseImage(file.bytes))
          items = WithOwnChanges(*filed);
      file.bytes = Image(items);
      return FileChangeResult::kWrite;
    });
    // The array and the noted items are still those from before the merge, so the changes remain
    // pending and a later save can try again.
    if (!stored) return false;
    // The merged items may include some that another program added, so the array has to take them
    // over, and they become the new state to compare with.
    array_->Clear();
    for (const T& item : items)
      if (!Add(item)) break;
    filed_ = std::move(items);
    return true;
  }

 private:
  std::vector<T> All() const {
    std::vector<T> items;
    items.reserve(std::size_t(Count()));
    for (int i = 0; i < Count(); ++i) items.push_back(At(i));
    return items;
  }
  // Two items have the same key when neither sorts before the other: the same employee and kind
  // for the rests, and the same year as well for the due days. The remaining values play no part.
  static bool SameKey(const T& a, const T& b) { return !Before{}(a, b) && !Before{}(b, a); }
  // The item of the key in sorted items; none when absent.
  static const T* Find(const std::vector<T>& items, const T& key) {
    // The items must be sorted with Before. The pointer is into the given vector and ends with it.
    const auto at = std::lower_bound(items.begin(), items.end(), key, Before{});
    return at != items.end() && SameKey(*at, key) ? &*at : nullptr;
  }
  // The file's items with this program's changes since NoteFiled put in.
  std::vector<T> WithOwnChanges(std::vector<T> file) const {
    const std::vector<T> own = All();
    // Another program's file need not be in this order, and both the search and the insert
    // position below depend on it.
    std::stable_sort(file.begin(), file.end(), Before{});
    // Settles one key from three states: noted, now and in the file. If 25 due days were noted and
    // are still 25 here, a 26 in the file stays. If they are 28 here, 28 replaces the 26. An item
    // changed here but gone from the file is put in again, and one removed here is erased whatever
    // the file now says.
    const auto apply = [&](const T& key) {
      const T* before = Find(filed_, key);
      const T* now = Find(own, key);
      if (before && now && *before == *now) return;  // not changed here
      if (!before && !now) return;
      const auto at = std::lower_bound(file.begin(), file.end(), key, Before{});
      const bool there = at != file.end() && SameKey(*at, key);
      if (now && there)
        *at = *now;
      else if (now)
        file.insert(at, *now);
      else if (there)
        file.erase(at);
    };
    // The first pass finds the items changed or added here, the second those removed, which only
    // the noted list still knows. A key in both is applied twice with the same result.
    for (const T& item : own) apply(item);
    for (const T& item : filed_) apply(item);
    return file;
  }
  static std::optional<std::vector<T>> ParseImage(std::span<const std::uint8_t> image) {
    if (image.size() < StructuredArray::kFileHeaderCopySize ||
        ReadU16(&image[kHeaderItemSizeOffset]) != N)
      return std::nullopt;
    const std::size_t header = ReadU16(&image[kHeaderSizeOffset]);
    const std::size_t count = ReadU32(&image[kHeaderCountOffset]);
    // The size must fit exactly: 3 items of 12 bytes need the header and 36 bytes, no more and no
    // less. As this comes before the reserve, a damaged count cannot ask for more memory than the
    // file's size bears out.
    if (header + count * N != image.size()) return std::nullopt;
    std::vector<T> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      items.push_back(ReadLayout<T>(
          Layout{}, std::span<const std::uint8_t, N>(image.data() + header + i * N, N)));
    return items;
  }
  static std::vector<std::uint8_t> Image(const std::vector<T>& items) {
    // Starts out as zeros, so the header bytes before the header size are written as 0.
    std::vector<std::uint8_t> image(StructuredArray::kFileHeaderSize + items.size() * N, 0);
    WriteU16(&image[kHeaderSizeOffset], std::uint16_t(StructuredArray::kFileHeaderSize));
    WriteU16(&image[kHeaderItemSizeOffset], std::uint16_t(N));
    WriteU32(&image[kHeaderCountOffset], std::uint32_t(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
      WriteLayout(
          Layout{}, items[i],
          std::span<std::uint8_t, N>(image.data() + StructuredArray::kFileHeaderSize + i * N, N));
    return image;
  }

  // Null until Create and again after Free, which is what Exists() reports.
  std::unique_ptr<StructuredArray> array_;
  // Sorted like the array, because Find searches it and HasOwnChanges compares the two item by
  // item.
  std::vector<T> filed_;
};

// The employee has to come first: FindFirstItemOfEmployee halves the array by the leading u32
// alone. The order also defines the key used in merging.
struct RestBefore {
  bool operator()(const OldYearsRest& a, const OldYearsRest& b) const {
    return a.employee != b.employee ? a.employee < b.employee : a.kind < b.kind;
  }
};
// The year is part of the key, so one employee can have an entry per kind and year.
struct DueBefore {
  bool operator()(const StaffDueDaysEntry& a, const StaffDueDaysEntry& b) const {
    if (a.employee != b.employee) return a.employee < b.employee;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.year < b.year;
  }
};

// The items loaded again when another program (another copy of this one)
// changed the file; kept on the main thread.  Not while this program has
// changes of its own that are not saved: the next save puts them over the
// file as it is, and the items follow it then.
template <class Items>
KeptRefresh ReloadItems(Items& items, void (*load)()) {
  // Loading now would replace the array and lose the unsaved changes.
  if (items.HasOwnChanges()) return KeptRefresh::Later;
  // A copy is needed because the load empties and refills the same array. Comparing the items, not
  // the file, reports a file rewritten with equal items as unchanged.
  const auto before = items.Items();
  load();
  return items.Items() == before ? KeptRefresh::Unchanged : KeptRefresh::Changed;
}

// The register's "old years' rests" and "individual due days".
KeptPiece<SortedItems<OldYearsRest, kOldYearsRestSize, decltype(kOldYearsRestLayout), RestBefore>>
    g_rests("old years' rests", [] { return ReloadItems(g_rests.Piece(), LoadOldYearsRests); },
            KeptOn::ThisThread);
// LoadStaffDueDays calls Keep() before it fills the piece, and FreeStaffDueDays calls Forget()
// before it empties it. The refresh goes through the same load, so it sorts and notes the items as
// well.
KeptPiece<SortedItems<StaffDueDaysEntry, kStaffDueDaysEntrySize, decltype(kStaffDueDaysLayout),
                      DueBefore>>
    g_dueDays("individual due days",
              [] { return ReloadItems(g_dueDays.Piece(), LoadStaffDueDays); },
              KeptOn::ThisThread);
// Empty unless SetLeaveClockYear gave a function; the local clock is used then.
std::function<int()> g_currentYear;

// Converts the items of a file of an older layout into the program array.
template <std::size_t N, class Layout>
bool ConvertOldYearsRests(const std::filesystem::path& path, Layout layout) {
  // The old file is read into an array with the old item size, and g_rests is emptied only once
  // that has worked. The file itself is not touched: the next save finds an item size that is not
  // its own and writes the whole list in the present layout.
  StructuredArray old(nullptr, nullptr, std::int32_t(N));
  if (!old.LoadFromFile(path)) return false;
  g_rests.Piece().Create();
  for (int i = 0; i < old.Count(); ++i)
    if (!g_rests.Piece().Add(
            ReadLayout<OldYearsRest>(layout, std::span<const std::uint8_t, N>(old.Item(i), N))))
      break;
  g_rests.Piece().Sort();
  return true;
}

int LocalYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900, so 2025 is held as 125.
  return local.tm_year + 1900;
}

}  // namespace

void StoreOldYearsRest(const OldYearsRest& item, std::span<std::uint8_t, kOldYearsRestSize> bytes) {
  WriteLayout(kOldYearsRestLayout, item, bytes);
}
OldYearsRest ParseOldYearsRest(std::span<const std::uint8_t, kOldYearsRestSize> bytes) {
  return ReadLayout<OldYearsRest>(kOldYearsRestLayout, bytes);
}
void StoreStaffDueDaysEntry(const StaffDueDaysEntry& entry,
                            std::span<std::uint8_t, kStaffDueDaysEntrySize> bytes) {
  WriteLayout(kStaffDueDaysLayout, entry, bytes);
}
StaffDueDaysEntry ParseStaffDueDaysEntry(
    std::span<const std::uint8_t, kStaffDueDaysEntrySize> bytes) {
  return ReadLayout<StaffDueDaysEntry>(kStaffDueDaysLayout, bytes);
}

// The items must be sorted by their leading u32. Key 0 stands for no employee and is never found.
int FindFirstItemOfEmployee(std::uint32_t key, const std::uint8_t* items, int count,
                            std::size_t itemSize) {
  if (key == 0 || items == nullptr || count <= 0 || itemSize < 4) return -1;
  int low = 0, high = count - 1, found = -1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const std::uint32_t value = ReadU32(items + std::size_t(middle) * itemSize);
    if (value < key) {
      low = middle + 1;
    } else {
      // A hit does not end the search, as an earlier item may have the same key. With 3, 7, 7, 7,
      // 9 and key 7, index 2 is hit first, then index 0 is too small, then index 1 is hit, and 1
      // is returned.
      if (value == key) found = middle;
      high = middle - 1;
    }
  }
  return found;
}

// ---- OldYearsRests.bin --------------------------------------------------------------

std::filesystem::path GetOldYearsRestsPath() {
  return FindDataFile(GetProgramFolder(), "OldYearsRests.bin");
}

void CreateOldYearsRests() {
  g_rests.Piece().Create();
}

void LoadOldYearsRests() {
  g_rests.Keep();
  g_rests.Piece().Create();
  const std::filesystem::path path = GetOldYearsRestsPath();
  std::array<std::uint8_t, StructuredArray::kFileHeaderCopySize> header{};
  // Without a complete header the list stays empty and nothing is noted, so items added later all
  // count as this program's own.
  if (ReadFilePrefix(path, header) != header.size()) return;
  switch (ReadU16(&header[kHeaderItemSizeOffset])) {
    case kOldYearsRest9Size:
      (void)ConvertOldYearsRests9(path);
      break;
    case kOldYearsRest12Size:
      (void)ConvertOldYearsRests12(path);
      break;
    default:
      (void)g_rests.Piece().Array()->LoadFromFile(path);
      break;
  }
  // Sorting comes before noting: otherwise a file in another order would look changed here, and
  // the merge would search an unsorted list.
  g_rests.Piece().Sort();
  g_rests.Piece().NoteFiled();
}

bool ConvertOldYearsRests9(const std::filesystem::path& path) {
  return ConvertOldYearsRests<kOldYearsRest9Size>(path, kOldYearsRest9Layout);
}

bool ConvertOldYearsRests12(const std::filesystem::path& path) {
  return ConvertOldYearsRests<kOldYearsRest12Size>(path, kOldYearsRest12Layout);
}

bool SaveOldYearsRests() {
  return g_rests.Piece().Save(GetOldYearsRestsPath());
}

// The copy can be handed to PutBackOldYearsRests to undo updates made since.
std::vector<OldYearsRest> OldYearsRestItems() {
  return g_rests.Piece().Items();
}

void PutBackOldYearsRests(const std::vector<OldYearsRest>& items) {
  g_rests.Piece().PutBack(items);
}

void FreeOldYearsRests() {
  g_rests.Forget();
  g_rests.Piece().Free();
}

bool OldYearsRestsExist() {
  return g_rests.Piece().Exists();
}

int OldYearsRestCount() {
  return g_rests.Piece().Count();
}

OldYearsRest OldYearsRestAt(int index) {
  return g_rests.Piece().At(index);
}

int FindOldYearsRestsOfEmployee(std::uint32_t employee) {
  return g_rests.Piece().FirstOf(employee);
}

// Fills out even when it returns false: the rests are then the defaults, but the start year is
// taken from the employee's first item, since UpdateOldYearsRest keeps it the same in all of them.
// With an item of kind 12000 and start year 2011, asking for kind 13001 gives false and 2011.
bool FindOldYearsRest(std::uint32_t employee, std::uint16_t kind, OldYearsRest& out) {
  out = OldYearsRest{};
  out.employee = employee;
  out.kind = kind;
  bool found = false;
  if (const int first = g_rests.Piece().FirstOf(employee); first >= 0) {
    out.startYear = g_rests.Piece().At(first).startYear;
    for (int i = first; i < g_rests.Piece().Count(); ++i) {
      const OldYearsRest item = g_rests.Piece().At(i);
      if (item.employee != employee) break;
      if (item.kind == kind) {
        out = item;
        found = true;
        break;
      }
    }
  }
  if (out.startYear == 0) out.startYear = std::uint16_t(DefaultLeaveStartYear(employee));
  return found;
}

void UpdateOldYearsRest(const OldYearsRest& item) {
  if (item.employee == 0 || item.kind == 0 || !g_rests.Piece().Exists()) return;
  bool stored = false;
  // Without items of the employee the loop starts at 0, meets another employee's item and ends at
  // once.
  for (int i = std::max(g_rests.Piece().FirstOf(item.employee), 0); i < g_rests.Piece().Count(); ++i) {
    OldYearsRest current = g_rests.Piece().At(i);
    if (current.employee != item.employee) break;
    if (current.kind == item.kind) {
      current = item;
      stored = true;
    }
    // The start year belongs to the employee, not to the kind, so it goes into each of his items.
    // The keys stay the same, so no sort is needed.
    current.startYear = item.startYear;
    g_rests.Piece().Put(i, current);
  }
  if (!stored) g_rests.Piece().InsertForEmployee(item);
}
namespace {

// The absences a caller holds of an employee in place of the file's
// (AbsencesInHand), on this thread.
thread_local const AbsencesInHand* g_inHand = nullptr;

}  // namespace

// Puts itself in front of the object in force on this thread; the destructor brings that one back.
// The objects therefore have to end in the reverse order of their making, on the thread that made
// them.
AbsencesInHand::AbsencesInHand(std::uint32_t employee, std::span<const AbsenceItem> absences)
    : employee_(employee), absences_(absences), outer_(g_inHand) {
  g_inHand = this;
}

AbsencesInHand::~AbsencesInHand() {
  g_inHand = outer_;
}

int FirstAbsenceYear(std::uint32_t employee) {
  StructuredArray list(nullptr, nullptr, sizeof(AbsenceItem));
  // Only the innermost object is looked at; for another employee the stored absences are loaded.
  if (g_inHand && g_inHand->Employee() == employee) {
    std::vector<AbsenceItem> items(g_inHand->Absences().begin(), g_inHand->Absences().end());
    // The loop below takes the first valid date it meets, so the caller's absences are first put
    // in order, in a copy.
    std::stable_sort(items.begin(), items.end(), [](const AbsenceItem& a, const AbsenceItem& b) {
      return CompareAbsenceItems(a, b) < 0;
    });
    (void)SetAbsenceArray(list, items);
  } else {
    LoadAbsences(employee, list);
  }
  for (int i = 0; i < list.Count(); ++i) {
    AbsenceItem item;
    std::memcpy(&item, list.Item(i), sizeof item);
    const CalendarDate first = item.First();
    // An absence without a valid first day is passed over; 0 is returned when none has one.
    if (IsValidDate(first.day, first.month, first.year)) return first.year;
  }
  return 0;
}

// Tries three sources in turn. A first absence in 2008 gives 2011, the earliest year returned from
// the absences. A first absence in 2015 decides nothing, and a hire date in 2012 then gives 2012.
// Someone hired in 2005 whose first absence is in 2014 gets the current year.
int DefaultLeaveStartYear(std::uint32_t employee) {
  if (const int year = FirstAbsenceYear(employee); year >= 1 && year <= 2011) return 2011;
  std::array<char, 256> hired{};
  if (TableGetFieldString(kTableStaff, employee, kStaffFieldHireDate, hired) == 10) {
    int day = 0, month = 0, year = 0;
    if (ParseDate(ValueType::DATE, std::string_view(hired.data(), 10), day, month, year) &&
        IsValidDate(day, month, year) && year > 2010)
      return year;
  }
  return g_currentYear ? g_currentYear() : LocalYear();
}

void SetLeaveClockYear(std::function<int()> currentYear) {
  g_currentYear = std::move(currentYear);
}

// ---- StaffDueDays.bin -----------------------------------------------------------------

std::filesystem::path GetStaffDueDaysPath() {
  return FindDataFile(GetProgramFolder(), "StaffDueDays.bin");
}

void CreateStaffDueDays() {
  g_dueDays.Piece().Create();
}

void LoadStaffDueDays() {
  g_dueDays.Keep();
  g_dueDays.Piece().Create();
  (void)g_dueDays.Piece().Array()->LoadFromFile(GetStaffDueDaysPath());
  g_dueDays.Piece().Sort();
  g_dueDays.Piece().NoteFiled();
}

bool SaveStaffDueDays() {
  return g_dueDays.Piece().Save(GetStaffDueDaysPath());
}

std::vector<StaffDueDaysEntry> StaffDueDaysItems() {
  return g_dueDays.Piece().Items();
}

void PutBackStaffDueDays(const std::vector<StaffDueDaysEntry>& items) {
  g_dueDays.Piece().PutBack(items);
}

void FreeStaffDueDays() {
  g_dueDays.Forget();
  g_dueDays.Piece().Free();
}

bool StaffDueDaysExist() {
  return g_dueDays.Piece().Exists();
}

int StaffDueDaysCount() {
  return g_dueDays.Piece().Count();
}

StaffDueDaysEntry StaffDueDaysAt(int index) {
  return g_dueDays.Piece().At(index);
}

int FindStaffDueDaysOfEmployee(std::uint32_t employee) {
  return g_dueDays.Piece().FirstOf(employee);
}

namespace {

// The index of the entry of the keys; -1 when none.
int FindDueIndex(std::uint32_t employee, std::uint16_t kind, std::uint16_t year) {
  // The employee's entries lie together, so the search starts at his first and ends at the next
  // employee. A start of -1 becomes 0, where the first item already belongs to someone else.
  for (int i = std::max(g_dueDays.Piece().FirstOf(employee), 0); i < g_dueDays.Piece().Count(); ++i) {
    const StaffDueDaysEntry e = g_dueDays.Piece().At(i);
    if (e.employee != employee) break;
    if (e.kind == kind && e.year == year) return i;
  }
  return -1;
}

}  // namespace

// When nothing is found, out still carries the three keys, so a caller can fill in the days and
// pass it to UpdateStaffDueDays.
bool FindStaffDueDays(std::uint32_t employee, std::uint16_t kind, std::uint16_t year,
                      StaffDueDaysEntry& out) {
  out = StaffDueDaysEntry{};
  out.employee = employee;
  out.kind = kind;
  out.year = year;
  const int index = FindDueIndex(employee, kind, year);
  if (index < 0) return false;
  out = g_dueDays.Piece().At(index);
  return true;
}

// An entry with a 0 among its keys is ignored. Replacing keeps the key and so the order; a new
// entry is sorted in.
void UpdateStaffDueDays(const StaffDueDaysEntry& entry) {
  if (entry.employee == 0 || entry.kind == 0 || entry.year == 0 || !g_dueDays.Piece().Exists()) return;
  if (const int index = FindDueIndex(entry.employee, entry.kind, entry.year); index >= 0)
    g_dueDays.Piece().Put(index, entry);
  else
    g_dueDays.Piece().InsertForEmployee(entry);
}

// Fills the list from the leave-day records only while it exists and is empty, so due days already
// there are not touched. The new entries are not noted as filed: they count as own changes, and
// hold off a reload, until they are saved.
void SeedStaffDueDays() {
  if (!g_dueDays.Piece().Exists() || g_dueDays.Piece().Count() != 0) return;
  for (int n = 0;; ++n) {
    const std::uint32_t id = TableRecordIdAt(kTableAbsenceDays, n);
    if (id == 0) break;
    RecordBuffer record{};
    if (!TableReadRecord(kTableAbsenceDays, id, record)) continue;
    std::array<LeaveDaysEntry, kMaxLeaveDaysEntries> entries{};
    const int count = ReadLeaveDaysEntries(entries, record);
    for (int i = 0; i < count; ++i) {
      const LeaveDaysEntry& e = entries[std::size_t(i)];
      // Leaves out the opening entries as well, since their year is 1.
      if (e.year < 2009 || e.year > 2011) continue;
      StaffDueDaysEntry seeded;
      seeded.employee = id;
      seeded.kind = e.kind;
      seeded.year = e.year;
      seeded.dueDays = std::uint8_t(e.due & 0xFF);
      if (!g_dueDays.Piece().Add(seeded)) return;
    }
  }
  // The records come in table order; the finds need the file's order.
  g_dueDays.Piece().Sort();
}
