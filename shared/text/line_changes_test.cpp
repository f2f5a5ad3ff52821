#include "shared/text/line_changes.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/text/text_table.h"
#include "testsupport/temp_dir.h"

namespace {

TEST(LineChangesTest, OnlyTheFieldsTheUserChangedGoOverTheStoredLine) {
  const struct {
    const char* what;
    const char* shown;
    const char* now;
    const char* stored;
    const char* merged;
  } cases[] = {
      {"nothing changed", "4;a;b;c", "4;a;b;c", "4;a;x;c", "4;a;x;c\r\n"},
      {"one field each", "4;a;b;c", "4;a;b;z", "4;a;x;c", "4;a;x;z\r\n"},
      {"blanks do not count", "4;a;b", "4; a ;b", "4;q;b", "4;q;b\r\n"},
      {"a field cleared", "4;a;b;c", "4;a;;c", "4;a;b;y", "4;a;;y\r\n"},
      {"a field added", "4;a", "4;a;;n", "4;x;m", "4;x;m;n\r\n"},
      {"the stored key stays", "9;a", "9;b", "4;a", "4;b\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MergeLineFields(c.shown, c.now, c.stored), c.merged) << c.what;
}

TEST(LineChangesTest, AStoreGoesOverTheLineAsTheFileHoldsIt) {
  TempDir dir;
  const auto path = dir.path() / "Lines.stdf";
  TextDataTable table;
  table.Scan(path);
  // A fresh line where the file has none is stored as it is.
  EXPECT_EQ(StoreLineChange(table, 3, "3;;1", false, "3;k;1"), LineStore::kStored);
  std::string line;
  ASSERT_GT(table.ReadRecordById(3, line), 0u);
  EXPECT_EQ(line, "3;k;1\r\n");
  // A fresh line where another program stored one meanwhile: only the
  // fields the form set.
  EXPECT_EQ(StoreLineChange(table, 3, "3;;1", false, "3;;1;w"), LineStore::kStored);
  ASSERT_GT(table.ReadRecordById(3, line), 0u);
  EXPECT_EQ(line, "3;k;1;w\r\n");
  // A line shown as stored that is gone is refused, and not made again.
  EXPECT_EQ(StoreLineChange(table, 5, "5;a", true, "5;b"), LineStore::kRemoved);
  EXPECT_EQ(table.ReadRecordById(5, line), 0u);
}

}  // namespace
