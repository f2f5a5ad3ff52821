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
