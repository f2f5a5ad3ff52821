/*
 * Runs the splicing functions on real files in temporary folders and compares the whole file
 * afterwards, mostly along with the folder's list of names, which would show a temporary file left
 * behind. The last test makes one write after another fail through the write seam and expects the
 * old file each time.
 */
#include "shared/text/file_splice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "shared/core/files.h"
#include "shared/text/text_fixture.h"
#include "testsupport/temp_dir.h"

namespace {

// Sorted because a directory iterator gives its entries in no fixed order.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Turns the write seam off whatever a test does.
struct WriteSeamOff {
  // Done in a destructor because a failed ASSERT leaves the test at once, and the failing writer
  // would stay installed for the tests that follow.
  ~WriteSeamOff() { FailTextWriteForTesting(0); }
};

}  // namespace

// An offset equal to the file size is valid and appends, as with 10 here, while 11 is refused. The
// range 8 + 3 ends at 11 and is refused as a whole instead of being cut to the file.
TEST(FileSplice, ReplaceRange) {
  struct Case {
    std::uint64_t offset;
    std::uint64_t oldLength;
    std::string bytes;
    bool ok;
    std::string result;
  } cases[] = {
      {2, 3, "XY", true, "01XY56789"},   {0, 0, "ab", true, "ab0123456789"},
      {10, 0, "!", true, "0123456789!"}, {4, 6, "", true, "0123"},
      {3, 2, "xy", true, "012xy56789"},  // equal lengths replace too
      {0, 0, "", true, "0123456789"},    {8, 3, "z", false, "0123456789"},  // past the end
      {11, 0, "z", false, "0123456789"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path path = dir / "a.stdf";
    WriteFileText(path, "0123456789");
    EXPECT_EQ(FileReplaceRange(path, c.offset, c.oldLength, Bytes(c.bytes)), c.ok) << c.offset;
    EXPECT_EQ(ReadFileText(path), c.result) << c.offset;
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.stdf"}) << c.offset;
  }
}

TEST(FileSplice, InsertAcrossCopyBlocks) {
  TempDir dir;
  const fs::path path = dir / "big.stdf";
  std::string original;
  for (int i = 0; i < 6000; ++i) original += char('a' + i % 26);
  WriteFileText(path, original);
  // 4100 lies just past one copy block, so the bytes before it take two steps, 4096 and 4, and the
  // 1900 behind it move to 4106.
  ASSERT_TRUE(FileInsertBytes(path, 4100, Bytes("HEADER")));
  std::string expected = original;
  expected.insert(4100, "HEADER");
  EXPECT_EQ(ReadFileText(path), expected);
}

TEST(FileSplice, KeepsPermissions) {
  TempDir dir;
  const fs::path path = dir / "a.stdf";
  WriteFileText(path, "abc");
  // The file at the path afterwards is a new one, so these permissions survive only because Commit
  // carries them over.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(FileInsertBytes(path, 0, Bytes("x")));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(FileSplice, MissingFile) {
  TempDir dir;
  EXPECT_FALSE(FileInsertBytes(dir / "none.stdf", 0, Bytes("x")));
  // The source is opened before the temporary file is made, so a missing source leaves the folder
  // empty.
  EXPECT_TRUE(Names(dir.path()).empty());
}

// The kept "HD" is copied as it is and the lines are counted from behind it. Equal lengths are
// allowed and still tidy the end: "9;x" without a line end becomes a full line, and a lone CR LF
// is dropped.
TEST(FileSplice, RewriteLineLength) {
  struct Case {
    std::string file;
    std::size_t oldLength;
    std::size_t newLength;
    std::uint64_t keep;
    bool ok;
    std::string result;
  } cases[] = {
      {StdfLines({"5;a", "7;bc"}, 8), 8, 10, 0, true, StdfLines({"5;a", "7;bc"}, 10)},
      {"5;a;  \r\n7;b____\r\n", 8, 9, 0, true,
       "5;a;___\r\n7;b____\r\n"},  // blanks go, padding stays
      {"HD" + StdfLines({"5;a"}, 6), 6, 7, 2, true, "HD5;a__\r\n"},
      {StdfLines({"5;a"}, 6) + "9;x", 6, 6, 0, true,
       StdfLines({"5;a", "9;x"}, 6)},  // a cut last line
      {StdfLines({"5;a"}, 6) + "\r\n", 6, 6, 0, true, StdfLines({"5;a"}, 6)},
      {StdfLines({"5;a"}, 6), 6, 5, 0, false, StdfLines({"5;a"}, 6)},  // never narrower
      {"", 6, 8, 0, true, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path path = dir / "a.stdf";
    WriteFileText(path, c.file);
    EXPECT_EQ(RewriteLineLength(path, c.oldLength, c.newLength, c.keep), c.ok) << c.file;
    EXPECT_EQ(ReadFileText(path), c.result) << c.file;
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.stdf"}) << c.file;
  }
}

// A write that fails anywhere in the middle leaves the old file and no
// temporary file; the first run without a failure does the whole change.
TEST(FileSplice, FailedWriteLeavesTheOldFile) {
  WriteSeamOff off;
  std::string original;
  for (int i = 0; i < 1500; ++i) original += StdfLines({std::to_string(i + 1) + ";line"}, 50);
  const std::string inserted = StdfLines({"77;new"}, 50);

  struct Operation {
    const char* name;
    std::function<bool(const fs::path&)> run;
    std::string result;
  } operations[] = {
      {"insert", [&](const fs::path& p) { return FileInsertBytes(p, 5000, Bytes(inserted)); },
       original.substr(0, 5000) + inserted + original.substr(5000)},
      {"widen", [](const fs::path& p) { return RewriteLineLength(p, 50, 60, 0); }, {}},
  };
  for (int i = 0; i < 1500; ++i)
    operations[1].result += StdfLines({std::to_string(i + 1) + ";line"}, 60);

  for (const auto& op : operations) {
    TempDir dir;
    const fs::path path = dir / "a.stdf";
    WriteFileText(path, original);
    int failures = 0;
    // Has no upper bound: it ends at the first nth beyond the number of writes the operation
    // makes. Each failed run leaves the original, so the next starts from the same file and the
    // change is applied once.
    for (int nth = 1;; ++nth) {
      FailTextWriteForTesting(nth);
      if (op.run(path)) break;
      ++failures;
      // Fatal, because a changed file would make every later round start from wrong contents.
      ASSERT_EQ(ReadFileText(path), original) << op.name << " " << nth;
      ASSERT_EQ(Names(dir.path()), std::vector<std::string>{"a.stdf"}) << op.name << " " << nth;
    }
    // Widening is the smaller case: 1092 lines fit the first block and 408 the second, so there
    // are two writes to fail. The check shows that the seam was really hit.
    EXPECT_GE(failures, 2) << op.name;
    EXPECT_EQ(ReadFileText(path), op.result) << op.name;
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.stdf"}) << op.name;
  }
}
