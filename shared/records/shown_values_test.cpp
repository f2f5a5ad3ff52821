#include "shared/records/shown_values.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/record_file_builder.h"

namespace {

using Texts = ShownValues<int, std::string>;

std::vector<std::string> Described(const std::vector<Texts::Change>& changes) {
  std::vector<std::string> out;
  for (const Texts::Change& c : changes)
    out.push_back(std::to_string(c.key) + ":" + c.shown.value_or("-") + ">" + c.now.value_or("-"));
  return out;
}

}  // namespace

// What changed from what a form showed: a value changed, one the user took
// away, one he added; a value as shown is no change.
TEST(ShownValuesTest, TheChangesFromWhatTheFormShowedInKeyOrder) {
  Texts shown;
  shown.Keep(1, "a");
  shown.Keep(2, "b");
  shown.Keep(3, "c");
  shown.Keep(2, "B");  // stored since: now shown
  EXPECT_EQ(Described(shown.ChangesTo({{0, "new"}, {1, "a"}, {2, "x"}})),
            (std::vector<std::string>{"0:->new", "2:B>x", "3:c>-"}));
  EXPECT_TRUE(shown.ChangesTo(shown.Values()).empty());
  EXPECT_FALSE(shown.Changed(1, "a"));
  EXPECT_TRUE(shown.Changed(1, "A"));
  EXPECT_TRUE(shown.Changed(9, ""));  // nothing shown of it
  EXPECT_FALSE(shown.Changed(1, " a ", [](std::string a, const std::string& b) {
    return " " + a + " " == b;
  }));
  EXPECT_EQ(Described({shown.ChangeOf(3, std::nullopt), shown.ChangeOf(7, "n")}),
            (std::vector<std::string>{"3:c>-", "7:->n"}));
  shown.Forget(3);
  EXPECT_FALSE(shown.Shows(3));
}

// A record as read is kept by the bytes it uses and comes back whole.
TEST(ShownValuesTest, ARecordComesBackAsItWasRead) {
  const RecordBuffer record = TestRecord(5).Text(100, "No5").Image();
  ShownValues<std::uint32_t, ShownRecord> shown;
  shown.Keep(5, ShownRecord::Of(record, false));
  EXPECT_FALSE(shown.Find(5)->read);
  RecordBuffer out;
  out.fill(0xAA);
  ASSERT_TRUE(shown.CopyRecord(5, out));
  EXPECT_EQ(out, record);
  EXPECT_FALSE(shown.CopyRecord(6, out));
  EXPECT_EQ(out, RecordBuffer{});
}

namespace {

// An item of a list: its name and a value.
struct Named {
  std::string name;
  int value = 0;
  bool operator==(const Named&) const = default;
};
bool SameName(const Named& a, const Named& b) {
  return a.name == b.name;
}
// What the user changed over the item as stored; from nothing shown, the
// value he set.
Named TakeValue(const Named* shown, const Named& now, Named stored) {
  TakeChanged(stored.value, shown ? shown->value : 0, now.value);
  return stored;
}

}  // namespace

// A form's changes over the list as the file holds it: an item another
// program changed takes only the user's change, one it removed refuses the
// change; a taking away of an item not there as shown (removed, or changed
// by the other program) is refused, and the changed item stays.
TEST(ShownValuesTest, ChangesGoOverTheListAsTheFileHoldsIt) {
  using Shown = ShownValues<int, Named>;
  const std::vector<Shown::Change> changes = {
      {0, Named{"a", 1}, Named{"a", 2}},  // the other program renamed it
      {1, Named{"b", 1}, Named{"b", 5}},  // the other program removed it
      {2, Named{"c", 1}, std::nullopt},   // removed by both
      {3, std::nullopt, Named{"d", 4}},   // the other program added one
      {4, std::nullopt, Named{"e", 1}},   // there already
      {5, Named{"f", 1}, std::nullopt},   // the other program changed it
  };
  const std::vector<Named> stored = {{"e", 1}, {"d", 7}, {"A", 1}, {"f", 2}};
  const auto sameOrRenamed = [](const Named& a, const Named& b) {
    return a.name == b.name || (a.name == "A" && b.name == "a");
  };
  std::vector<Named> added = stored;
  EXPECT_EQ(ApplyShownChanges(added, changes, sameOrRenamed, TakeValue).places,
            (std::vector<std::size_t>{1, 2, 5}));
  EXPECT_EQ(added, (std::vector<Named>{{"e", 1}, {"d", 7}, {"A", 2}, {"f", 2}, {"d", 4}}));
  std::vector<Named> over = stored;
  EXPECT_EQ(
      ApplyShownChanges(over, changes, sameOrRenamed, TakeValue, NewShownItem::kOverSame).Count(),
      3u);
  EXPECT_EQ(over, (std::vector<Named>{{"e", 1}, {"d", 4}, {"A", 2}, {"f", 2}}));
  // An item as shown takes the form's whole.
  std::vector<Named> same = {{"a", 1}};
  EXPECT_TRUE(ApplyShownChanges(same, std::vector<Shown::Change>{{0, Named{"a", 1}, Named{"x", 9}}},
                                SameName, TakeValue)
                  .None());
  EXPECT_EQ(same, (std::vector<Named>{{"x", 9}}));
  EXPECT_EQ(TakeChangedBits<std::uint16_t>(0b1100, 0b0101, 0b0110), 0b1110);
}

// A list's own check sees each change's place, the item it goes to, the
// item as shown and what would be put; a change it refuses leaves the list
// as it was and is among the places refused, with those removed meanwhile.
TEST(ShownValuesTest, AListsCheckRefusesAChangeAndLeavesTheListAsItWas) {
  using Shown = ShownValues<int, Named>;
  const std::vector<Shown::Change> changes = {
      {0, Named{"a", 1}, Named{"a", 9}},  // over the limit of 5
      {1, Named{"b", 1}, std::nullopt},   // may not be taken away
      {2, std::nullopt, Named{"c", 3}},
      {3, Named{"x", 1}, Named{"x", 2}},  // removed meanwhile: not checked
      {4, std::nullopt, Named{"d", 6}},   // over the limit
  };
  std::vector<Named> list = {{"a", 1}, {"b", 1}};
  std::vector<std::size_t> checked;
  const auto check = [&](std::size_t place, const std::vector<Named>& held,
                         std::vector<Named>::const_iterator at, const Named* shown,
                         const std::optional<Named>& put) {
    checked.push_back(place);
    EXPECT_EQ(shown != nullptr, at != held.end()) << place;
    if (!put) return shown->name != "b";
    return put->value <= 5;
  };
  EXPECT_EQ(
      ApplyShownChanges(list, changes, SameName, TakeValue, NewShownItem::kAdded, check).places,
      (std::vector<std::size_t>{0, 1, 3, 4}));
  EXPECT_EQ(checked, (std::vector<std::size_t>{0, 1, 2, 4}));
  EXPECT_EQ(list, (std::vector<Named>{{"a", 1}, {"b", 1}, {"c", 3}}));
}
