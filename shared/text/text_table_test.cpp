#include "shared/text/text_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/codepage.h"
#include "shared/text/file_splice.h"
#include "shared/text/text_fixture.h"
#include "shared/text/text_lines.h"
#include "testsupport/child_process.h"
#include "testsupport/restricted_access.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

std::string KeyText(TextDataTable& table, std::uint32_t key) {
  MemoryBlock block;
  table.ReadKey(key, block);
  return std::string(reinterpret_cast<const char*>(block.Data()), std::size_t(block.Size()));
}

ino_t Inode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct WriteSeamOff {
  ~WriteSeamOff() { FailTextWriteForTesting(0); }
};

// The state a table reads from a file.
struct TableState {
  std::size_t lineLength;
  std::int64_t lineCount;
  std::uint32_t greatestKey;
};

void ExpectState(const TextDataTable& table, const TableState& state, const std::string& label) {
  EXPECT_EQ(table.LineLength(), state.lineLength) << label;
  EXPECT_EQ(table.LineCount(), state.lineCount) << label;
  EXPECT_EQ(table.GreatestKey(), state.greatestKey) << label;
}

// One WriteKey on a file, and the file it must give.
struct WriteCase {
  const char* name;
  std::optional<std::string> file;  // nothing: no file
  std::uint32_t key;
  std::string text;
  std::string result;
  TableState state;
  bool inPlace = false;  // written into the file itself, not through a copy
};

std::vector<WriteCase> WriteCases() {
  const std::string keys2and7 = StdfLines({"2;a", "7;b"}, 8);
  const std::string keys237 = StdfLines({"2;a", "3;x", "3;y", "7;b"}, 8);
  std::vector<std::uint32_t> many;
  for (std::uint32_t k = 10; k <= 200; k += 10) many.push_back(k);
  std::vector<std::uint32_t> manyWith95 = many;
  manyWith95.insert(manyWith95.begin() + 9, 95);
  return {
      {"new file",
       std::nullopt,
       5,
       "5;a\r\n5;longer",
       StdfLines({"5;a", "5;longer"}, 10),
       {10, 2, 5}},
      {"empty file", std::string(), 5, "5;a", StdfLines({"5;a"}, 5), {5, 1, 5}},
      {"no whole line", std::string("  \r\n "), 5, "5;a", StdfLines({"5;a"}, 5), {5, 1, 5}, true},
      {"insert", keys2and7, 3, "3;x", StdfLines({"2;a", "3;x", "7;b"}, 8), {8, 3, 7}},
      {"insert first", keys2and7, 1, "1;x", StdfLines({"1;x", "2;a", "7;b"}, 8), {8, 3, 7}},
      {"append", keys2and7, 9, "9;z", StdfLines({"2;a", "7;b", "9;z"}, 8), {8, 3, 9}, true},
      {"in place",
       keys237,
       3,
       "3;p\r\n3;q",
       StdfLines({"2;a", "3;p", "3;q", "7;b"}, 8),
       {8, 4, 7},
       true},
      {"one line more",
       keys237,
       3,
       "3;p\n3;q\n3;r",
       StdfLines({"2;a", "3;p", "3;q", "3;r", "7;b"}, 8),
       {8, 5, 7}},
      {"one line less", keys237, 3, "3;p", StdfLines({"2;a", "3;p", "7;b"}, 8), {8, 3, 7}},
      {"last key rewritten",
       keys237,
       7,
       "7;c\r\n7;d",
       StdfLines({"2;a", "3;x", "3;y", "7;c", "7;d"}, 8),
       {8, 5, 7}},
      {"widen in place",
       keys237,
       3,
       "3;long1\r\n3;long2",
       StdfLines({"2;a", "3;long1", "3;long2", "7;b"}, 9),
       {9, 4, 7}},
      {"widen and splice",
       keys237,
       3,
       "3;longer",
       StdfLines({"2;a", "3;longer", "7;b"}, 10),
       {10, 3, 7}},
      {"widen and insert",
       keys2and7,
       4,
       "4;longer",
       StdfLines({"2;a", "4;longer", "7;b"}, 10),
       {10, 3, 7}},
      {"widen and append",
       keys2and7,
       12,
       "12;longer",
       StdfLines({"2;a", "7;b", "12;longer"}, 11),
       {11, 3, 12}},
      {"key replaces field 0",
       keys2and7,
       3,
       "99;x;y\r\nz",
       StdfLines({"2;a", "3;x;y", "3", "7;b"}, 8),
       {8, 4, 7}},
      {"normalised", keys2and7, 3, "  99;x;;__ ", StdfLines({"2;a", "3;x", "7;b"}, 8), {8, 3, 7}},
      {"a TAB written as a blank",
       keys2and7,
       3,
       "3;x\ty;z\r\n3\t4;w",
       StdfLines({"2;a", "3;x y;z", "3;w", "7;b"}, 9),
       {9, 4, 7}},
      {"insert among many",
       StdfKeys(many, 12),
       95,
       "x;95",
       StdfKeys(manyWith95, 12),
       {12, 21, 200}},
      {"cyrillic",
       keys2and7,
       3,
       "3;" + std::string("Я"_cp),
       StdfLines({"2;a", "3;\xDF", "7;b"}, 8),
       {8, 3, 7}},
  };
}

// A table scanned from "T.stdf" of the given bytes (none: no file) in a
// fresh folder.
struct TableOnFile {
  explicit TableOnFile(const std::optional<std::string>& bytes) : path(dir / "T.stdf") {
    if (bytes) WriteFileText(path, *bytes);
    table.Scan(path);
  }
  // No temporary file was left beside the table.
  bool Alone() const { return FolderNames(dir.path()) == std::vector<std::string>{"T.stdf"}; }

  TempDir dir;
  fs::path path;
  TextDataTable table;
};

}  // namespace

TEST(TextDataTable, WriteKeyPaths) {
  for (const auto& c : WriteCases()) {
    TableOnFile t(c.file);
    const fs::path& path = t.path;
    TextDataTable& table = t.table;
    const ino_t before = Inode(path);
    EXPECT_TRUE(table.WriteKey(c.key, c.text)) << c.name;
    if (c.file && !c.file->empty()) {
      EXPECT_EQ(Inode(path) == before, c.inPlace) << c.name;
    }
    EXPECT_EQ(ReadFileText(path), c.result) << c.name;
    EXPECT_TRUE(t.Alone()) << c.name;
    ExpectState(table, c.state, c.name);
    EXPECT_FALSE(table.IsOpen()) << c.name;

    // What the object believes is what a fresh scan finds.
    TextDataTable fresh(path);
    fresh.Open();
    ExpectState(fresh, c.state, std::string(c.name) + " (scanned)");
  }
}

// A failure anywhere in the middle of a write leaves the old file, and the
// table still writes the same result afterwards.
TEST(TextDataTable, FailedWriteKeepsTheOldFile) {
  WriteSeamOff off;
  for (const auto& c : WriteCases()) {
    TableOnFile t(c.file);
    const fs::path& path = t.path;
    TextDataTable& table = t.table;
    int failures = 0;
    for (int nth = 1;; ++nth) {
      FailTextWriteForTesting(nth);
      if (table.WriteKey(c.key, c.text)) break;
      ++failures;
      ASSERT_EQ(ReadFileText(path), c.file.value_or("")) << c.name << " " << nth;
      ASSERT_TRUE(t.Alone()) << c.name << " " << nth;
    }
    FailTextWriteForTesting(0);
    EXPECT_GE(failures, 1) << c.name;
    EXPECT_EQ(ReadFileText(path), c.result) << c.name;
    ExpectState(table, c.state, c.name);
  }
}

TEST(TextDataTable, DeleteKey) {
  struct Case {
    std::uint32_t key;
    std::string result;
    std::int64_t lineCount;
  } cases[] = {
      {3, StdfLines({"2;a", "7;b"}, 8), 2},
      {2, StdfLines({"3;x", "3;y", "7;b"}, 8), 3},
      {7, StdfLines({"2;a", "3;x", "3;y"}, 8), 3},
      {5, StdfLines({"2;a", "3;x", "3;y", "7;b"}, 8), 4},  // absent: nothing changes
      {0, StdfLines({"2;a", "3;x", "3;y", "7;b"}, 8), 4},
  };
  WriteSeamOff off;
  for (const auto& c : cases) {
    const std::string original = StdfLines({"2;a", "3;x", "3;y", "7;b"}, 8);
    TableOnFile t(original);
    const fs::path& path = t.path;
    TextDataTable& table = t.table;
    if (c.result != original) {
      FailTextWriteForTesting(1);
      EXPECT_FALSE(table.DeleteKey(c.key)) << c.key;
      EXPECT_EQ(ReadFileText(path), original) << c.key;
      FailTextWriteForTesting(0);
    }
    EXPECT_TRUE(table.DeleteKey(c.key)) << c.key;
    EXPECT_EQ(ReadFileText(path), c.result) << c.key;
    EXPECT_EQ(table.LineCount(), c.lineCount) << c.key;
    EXPECT_TRUE(t.Alone()) << c.key;
  }

  // The last key gone leaves an empty file, and the next write starts anew.
  TempDir dir;
  const fs::path path = dir / "T.stdf";
  WriteFileText(path, StdfLines({"4;abcdef"}, 12));
  TextDataTable table(path);
  table.Open();
  EXPECT_TRUE(table.WriteKey(4, ""));
  EXPECT_EQ(ReadFileText(path), "");
  EXPECT_TRUE(table.WriteKey(6, "6;b"));
  EXPECT_EQ(ReadFileText(path), "6;b\r\n");

  // Deleting from a missing file creates nothing.
  TextDataTable missing(dir / "none.stdf");
  missing.Open();
  EXPECT_TRUE(missing.DeleteKey(3));
  EXPECT_FALSE(fs::exists(dir / "none.stdf"));
}

// A change by what the file holds: the key's lines as another program left
// them reach the change, and its text replaces them (none leaves them,
// empty deletes them); without a file one is made only for a text.
TEST(TextDataTable, UpdateKeyChangesTheLinesTheFileHolds) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: no file
    std::string seen;                 // the key's lines handed to the change
    std::optional<std::string> text;  // what the change gives
    std::optional<std::string> result;
  } cases[] = {
      {"changed", StdfLines({"2;a", "3;x", "3;y", "7;b"}, 8), "3;x\r\n3;y\r\n",
       std::string("3;x\r\n3;z\r\n3;w"), StdfLines({"2;a", "3;x", "3;z", "3;w", "7;b"}, 8)},
      {"left", StdfLines({"2;a", "3;x", "7;b"}, 8), "3;x\r\n", std::nullopt,
       StdfLines({"2;a", "3;x", "7;b"}, 8)},
      {"deleted", StdfLines({"2;a", "3;x", "7;b"}, 8), "3;x\r\n", std::string(),
       StdfLines({"2;a", "7;b"}, 8)},
      {"new key", StdfLines({"2;a", "7;b"}, 8), "", std::string("3;n"),
       StdfLines({"2;a", "3;n", "7;b"}, 8)},
      {"no file, a text", std::nullopt, "", std::string("3;n"), StdfLines({"3;n"}, 5)},
      {"no file, nothing", std::nullopt, "", std::nullopt, std::nullopt},
      {"no file, empty", std::nullopt, "", std::string(), std::nullopt},
  };
  for (const Case& c : cases) {
    TableOnFile t(std::nullopt);
    if (c.file) WriteFileText(t.path, *c.file);  // written after the table looked
    std::vector<std::string> seen;
    EXPECT_TRUE(t.table.UpdateKey(3, [&](std::string_view lines) {
      seen.emplace_back(lines);
      return c.text;
    })) << c.name;
    EXPECT_EQ(seen.back(), c.seen) << c.name;
    EXPECT_EQ(seen.size(), !c.file && c.text && !c.text->empty() ? 2u : 1u) << c.name;
    EXPECT_EQ(fs::exists(t.path), c.result.has_value()) << c.name;
    if (c.result) {
      EXPECT_EQ(ReadFileText(t.path), *c.result) << c.name;
    }
    EXPECT_FALSE(t.table.IsOpen()) << c.name;
  }
}

// The lines the change is handed stay the file's until its text is
// written: another program's write of the file waits for it, and a program
// that waits no longer than the change takes writes nothing.
TEST(TextDataTable, NoOtherWriterComesBetweenTheReadAndTheWriteOfUpdateKey) {
  TempDir dir;
  const fs::path path = dir / "T.stdf";
  WriteFileText(path, StdfLines({"3;x"}, 5));
  TextDataTable table(path);
  table.Open();
  const ScopedEnvironment quick("DATA_WRITER_RETRY_MS", "50");
  std::optional<std::string> other;
  ASSERT_TRUE(table.UpdateKey(3, [&](std::string_view lines) {
    ChildProcess writer({DataWriterProgram().string(), "text-key", path.string(), "3", "3;other"});
    other = writer.ReadLine();
    writer.Wait();
    return std::string(lines) + "3;mine";
  }));
  EXPECT_EQ(other, "failed");
  EXPECT_EQ(ReadFileText(path), StdfLines({"3;x", "3;mine"}, 8));
}

TEST(TextDataTable, RefusedWrites) {
  TempDir dir;
  const fs::path path = dir / "T.stdf";
  const std::string original = StdfLines({"2;a", "7;b"}, 8);
  WriteFileText(path, original);
  TextDataTable table(path);
  table.Open();
  EXPECT_FALSE(table.WriteKey(0, "x"));
  // 17 lines of 994 bytes are more than one key may hold.
  std::string big;
  for (int i = 0; i < 17; ++i) big += "x;" + std::string(990, 'y') + "\r\n";
  EXPECT_FALSE(table.WriteKey(3, big));
  EXPECT_EQ(ReadFileText(path), original);
  // 16 such lines fit.
  big.resize(16 * 994);
  EXPECT_TRUE(table.WriteKey(3, big));
  EXPECT_EQ(table.LineLength(), 994u);
  EXPECT_EQ(table.LineCount(), 18);
}

TEST(TextDataTable, ReadLinesAndKeys) {
  TempDir dir;
  const fs::path path = dir / "T.stdf";
  WriteFileText(path, StdfLines({"2;a;;", "3;x", "3;y  ;", "7;b"}, 10));
  TextDataTable table(path);
  table.Open();
  std::string line;
  EXPECT_EQ(table.ReadLine(0, line), 5u);
  EXPECT_EQ(line, "2;a\r\n");
  EXPECT_EQ(table.ReadLine(2, line), 5u);
  EXPECT_EQ(line, "3;y\r\n");
  EXPECT_TRUE(table.IsOpen());
  EXPECT_EQ(table.ReadLine(4, line), 0u);
  EXPECT_EQ(table.ReadLine(-1, line), 0u);
  table.Close();
  EXPECT_FALSE(table.IsOpen());

  EXPECT_EQ(KeyText(table, 3), "3;x\r\n3;y\r\n");
  EXPECT_FALSE(table.IsOpen());
  EXPECT_EQ(KeyText(table, 7), "7;b\r\n");
  EXPECT_EQ(KeyText(table, 5), "");

  // A missing file reads as empty and is not created.
  TextDataTable missing(dir / "none.stdf");
  missing.Open();
  EXPECT_EQ(KeyText(missing, 3), "");
  EXPECT_EQ(missing.ReadLine(0, line), 0u);
  EXPECT_FALSE(fs::exists(dir / "none.stdf"));
}

// The whole file at once: the lines of each key found in memory as ReadKey
// finds them in the file, with the file's stamp; the keys whose lines
// differ between two reads.
TEST(TextDataTable, ReadAllLines) {
  TableOnFile t(StdfLines({"2;a;;", "3;x", "3;y  ;", "7;b"}, 10));
  TextDataTable& table = t.table;
  const fs::path& path = t.path;
  TextTableLines lines;
  ASSERT_TRUE(table.ReadAllLines(lines));
  EXPECT_FALSE(table.IsOpen());
  EXPECT_EQ(lines.stamp, StampAt(path));
  for (const std::uint32_t key : {0u, 2u, 3u, 5u, 7u, 8u})
    EXPECT_EQ(lines.Lines(key), KeyText(table, key)) << key;

  TextDataTable other(path);
  other.Open();
  ASSERT_TRUE(other.WriteKey(3, "3;x\r\n3;w\r\n"));
  ASSERT_TRUE(other.DeleteKey(2));
  ASSERT_TRUE(other.WriteKey(9, "9;c\r\n"));
  ASSERT_TRUE(other.WriteKey(7, "7;b\r\n"));
  TextTableLines after;
  ASSERT_TRUE(table.ReadAllLines(after));
  EXPECT_NE(after.stamp, lines.stamp);
  EXPECT_EQ(ChangedKeys(lines, after), (std::vector<std::uint32_t>{2, 3, 9}));
  EXPECT_TRUE(ChangedKeys(after, after).empty());

  // A file out of order: a key's last run, as the export keeps it.
  WriteFileText(path, StdfLines({"4;a", "6;b", "4;c", "4;d"}, 8));
  ASSERT_TRUE(table.ReadAllLines(lines));
  EXPECT_EQ(lines.Lines(4), "4;c\r\n4;d\r\n");
  EXPECT_EQ(lines.Lines(6), "6;b\r\n");

  // A missing file has no lines and no stamp.
  TextDataTable missing(t.dir / "none.stdf");
  ASSERT_TRUE(missing.ReadAllLines(lines));
  EXPECT_FALSE(lines.stamp);
  EXPECT_TRUE(lines.keys.empty());
}

TEST(TextDataTable, Scan) {
  struct Case {
    const char* name;
    std::string file;
    TableState state;
  } cases[] = {
      {"padded", StdfLines({"5;a", "9;b"}, 8), {8, 2, 9}},
      {"empty", "", {0, 0, 0}},
      {"blanks only", "  \r\n ", {0, 0, 0}},
      {"last line without its end", StdfLines({"5;a"}, 6) + "6;b_", {6, 1, 6}},
      {"key-less lines", "x\r\n3;a\r\n", {5, 1, 3}},
      {"huge key", StdfLines({"4294967296;a"}, 16), {16, 1, 0}},
  };
  for (const auto& c : cases) {
    TableOnFile t(c.file);
    ExpectState(t.table, c.state, c.name);
    EXPECT_FALSE(t.table.IsOpen()) << c.name;
  }

  // Lines across many read blocks, a CR LF split between two of them.
  std::vector<std::uint32_t> keys;
  for (std::uint32_t k = 1; k <= 500; ++k) keys.push_back(k);
  for (const std::size_t lineLength : {16u, 41u, 100u}) {
    TableOnFile t(StdfKeys(keys, lineLength));
    ExpectState(t.table, {lineLength, 500, 500}, std::to_string(lineLength));
    EXPECT_EQ(KeyText(t.table, 321), "321;321\r\n");
  }
}

// Two objects on one file, as the two programs or two parts of one program:
// each takes the other's changes before it writes.
TEST(TextDataTable, TwoObjectsOnOneFile) {
  TempDir dir;
  const fs::path path = dir / "T.stdf";
  WriteFileText(path, StdfLines({"2;a", "7;b"}, 8));
  TextDataTable first(path);
  TextDataTable second(path);
  first.Open();
  second.Open();

  ASSERT_TRUE(first.WriteKey(10, "10;c"));
  ASSERT_TRUE(second.WriteKey(8, "8;d"));  // knows nothing of key 10 yet
  ASSERT_TRUE(first.WriteKey(3, "3;a much longer line"));
  ASSERT_TRUE(second.WriteKey(12, "12;e"));  // its lines are now wider
  EXPECT_EQ(ReadFileText(path),
            StdfLines({"2;a", "3;a much longer line", "7;b", "8;d", "10;c", "12;e"}, 22));
  EXPECT_EQ(KeyText(second, 3), "3;a much longer line\r\n");
  ExpectState(second, {22, 6, 12}, "second");
}

TEST(TextDataTable, ExistingFileIsNeverTruncated) {
  TempDir dir;
  const fs::path path = dir / "T.stdf";
  const std::string original = StdfLines({"2;a"}, 8);
  WriteFileText(path, original);
  TextDataTable table(path);
  table.Open();
  // Another holder keeps the file for writing longer than the retries last.
  const FileRetryTimings saved = FileRetry();
  FileRetry().total = std::chrono::milliseconds(100);
  FileRetry().writeWait = std::chrono::milliseconds(20);
  {
    const FileHandle holder = OpenFileForWriting(path);
    ASSERT_TRUE(holder.valid());
    EXPECT_FALSE(table.WriteKey(3, "3;x"));
  }
  FileRetry() = saved;
  EXPECT_EQ(ReadFileText(path), original);
  EXPECT_TRUE(table.WriteKey(3, "3;x"));
  EXPECT_EQ(ReadFileText(path), StdfLines({"2;a", "3;x"}, 8));
}

TEST(TextDataTable, PathAndReopen) {
  TempDir dir;
  const fs::path a = dir / "A.stdf";
  const fs::path b = dir / "B.stdf";
  WriteFileText(a, StdfLines({"1;a"}, 6));
  WriteFileText(b, StdfLines({"4;bb", "5;cc"}, 9));
  TextDataTable table(a);
  table.Open();
  ExpectState(table, {6, 1, 1}, "a");
  table.Scan(b);
  EXPECT_EQ(table.Path(), b);
  ExpectState(table, {9, 2, 5}, "b");
  EXPECT_EQ(table.FileSize(), 18u);
}

// Two objects on one file written from two threads at once: every write
// waits for the other's and none is lost.
TEST(TextDataTable, WritersOnTwoThreads) {
  const FileRetryTimings saved = FileRetry();
  FileRetry().writeWait = std::chrono::milliseconds(1);
  TableOnFile t(StdfLines({"1;start"}, 10));
  TextDataTable other(t.path);
  other.Open();
  constexpr std::uint32_t kKeys = 60;
  const auto writeKeys = [](TextDataTable& table, std::uint32_t first) {
    // Keys out of order, some lines longer, so that every write path runs.
    for (std::uint32_t i = 0; i < kKeys; i += 2) {
      const std::uint32_t key = 2 + (first + i * 37) % kKeys;
      const std::string text =
          std::to_string(key) + ";" + std::string(key % 7 == 0 ? key / 3 : 1, 'x');
      EXPECT_TRUE(table.WriteKey(key, text)) << key;
    }
  };
  {
    std::jthread a([&] { writeKeys(t.table, 0); });
    std::jthread b([&] { writeKeys(other, 1); });
  }
  FileRetry() = saved;
  TextDataTable fresh(t.path);
  fresh.Open();
  ASSERT_EQ(fresh.LineCount(), std::int64_t(kKeys) + 1);
  std::string line;
  std::uint32_t previous = 0;
  for (std::int64_t n = 0; n < fresh.LineCount(); ++n) {
    ASSERT_GT(fresh.ReadLine(n, line), 0u);
    EXPECT_GT(ParseLineKey(line), previous) << line;
    previous = ParseLineKey(line);
  }
  EXPECT_TRUE(t.Alone());
}

// Two programs write their own keys of one text table that neither finds:
// whichever creates the file, the other writes into it, and no key is lost or
// reported failed, run after run.
TEST(TextDataTable, TwoProgramsStartingOneNewTableLoseNoKey) {
  constexpr int kRuns = 12;
  constexpr int kKeysEach = 25;
  for (int run = 0; run < kRuns; ++run) {
    TempDir dir;
    const fs::path file = dir / "Absences.stdf";
    std::vector<std::unique_ptr<ChildProcess>> programs;
    for (const char* first : {"1", "2"})
      programs.push_back(std::make_unique<ChildProcess>(
          std::vector<std::string>{DataWriterProgram().string(), "text-keys", file.string(), first,
                                   "2", std::to_string(kKeysEach)}));
    for (auto& p : programs) ASSERT_EQ(p->ReadLine(), "ready");
    for (auto& p : programs) ASSERT_TRUE(p->Send("go"));
    for (auto& p : programs) EXPECT_EQ(p->ReadLine(), "failures 0") << "run " << run;
    for (auto& p : programs) ASSERT_EQ(p->Wait(), 0);

    TextDataTable table(file);
    table.Open();
    for (std::uint32_t key = 1; key <= 2 * kKeysEach; ++key) {
      const std::string text = KeyText(table, key);
      EXPECT_EQ(text.substr(0, text.find("\r\n")),
                std::to_string(key) + ";line one of " + std::to_string(key))
          << "run " << run << " key " << key;
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << "run " << run << " key " << key;
    }
    EXPECT_EQ(table.LineCount(), 4 * kKeysEach) << "run " << run;
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"Absences.stdf"});
  }
}

TEST(TextDataTable, AFileThatMayNotBeWrittenIsReadAllTheSame) {
  // Absences.stdf of another user on a share: the payroll program only
  // reads it.
  TempDir dir;
  const fs::path path = dir / "Absences.stdf";
  const std::string file = StdfLines({"2;a", "7;b", "7;c"}, 8);
  WriteFileText(path, file);
  RestrictedAccess access(dir.path());
  access.DenyWrite(path);

  TextDataTable table;
  table.Scan(path);
  EXPECT_EQ(table.ReadError(), 0);
  ExpectState(table, {8, 3, 7}, "scanned");
  EXPECT_EQ(KeyText(table, 7), "7;b\r\n7;c\r\n");
  std::string line;
  EXPECT_GT(table.ReadLine(0, line), 0u);
  // The handle it keeps between lines is a reader's: others read too.
  EXPECT_TRUE(table.IsOpen());
  EXPECT_TRUE(OpenFileForReading(path));
  table.Close();

  // Writing fails at once, says why, and leaves the file as it was.
  ClearFileError();
  EXPECT_FALSE(table.WriteKey(2, "2;z"));
  EXPECT_EQ(LastFileError(), EACCES);
  EXPECT_FALSE(table.DeleteKey(7));
  EXPECT_EQ(ReadFileText(path), file);
  EXPECT_EQ(KeyText(table, 2), "2;a\r\n");
}

TEST(TextDataTable, AFileThatCannotBeReadSaysSo) {
  TempDir dir;
  const fs::path path = dir / "StaffCalendars.stdf";
  WriteFileText(path, StdfLines({"2;a"}, 8));
  RestrictedAccess access(dir.path());
  access.DenyRead(path);

  TextDataTable table;
  table.Scan(path);
  EXPECT_EQ(table.ReadError(), EACCES);
  EXPECT_EQ(table.LineCount(), 0);
  const std::uint64_t failedReads = FailedReadCount();
  EXPECT_EQ(KeyText(table, 2), "");
  EXPECT_EQ(FailedReadCount(), failedReads + 1);

  // Readable again: the next read takes it up.
  access.Allow(path);
  table.Open();
  EXPECT_EQ(table.ReadError(), 0);
  EXPECT_EQ(KeyText(table, 2), "2;a\r\n");
  // A missing file is no read error.
  table.Scan(dir / "missing.stdf");
  EXPECT_EQ(table.ReadError(), 0);
}

// ---- one line a record ------------------------------------------------------------

TEST(TextDataTableRecords, RecordsByIdKeepTheFileSortedAndPadded) {
  TempDir dir;
  const fs::path path = dir / "Docs.stdf";
  TextDataTable table(path);
  table.Open();
  EXPECT_EQ(table.NextRecordId(), 1u);  // the file is made
  EXPECT_TRUE(std::filesystem::exists(path));
  std::string line;
  EXPECT_EQ(table.ReadRecordById(1, line), 0u);  // no lines

  struct Step {
    const char* what;
    std::size_t (TextDataTable::*write)(std::string_view);
    std::string text;
    std::size_t result;
    std::string file;
  };
  const Step steps[] = {
      {"the first record: field 0 becomes 1, the trailing ';' and blanks go",
       &TextDataTable::AppendNewRecord, "0;първи;;  "_cp, 9, "1;първи\r\n"_cp},
      {"a longer one widens every line", &TextDataTable::AppendNewRecord, ";second record\r\nx", 17,
       std::string("1;първи________\r\n"_cp.view()) + "2;second record\r\n"},
      {"an update overwrites the line in place", &TextDataTable::UpdateRecord, "1;ново"_cp, 17,
       std::string("1;ново_________\r\n"_cp.view()) + "2;second record\r\n"},
      {"an update of a key without a line", &TextDataTable::UpdateRecord, "5;five", 0,
       std::string("1;ново_________\r\n"_cp.view()) + "2;second record\r\n"},
      {"an update without a key", &TextDataTable::UpdateRecord, "five", 0,
       std::string("1;ново_________\r\n"_cp.view()) + "2;second record\r\n"},
      {"a key above the others goes last", &TextDataTable::InsertOrUpdateRecord, "4;four", 17,
       std::string("1;ново_________\r\n"_cp.view()) + "2;second record\r\n4;four_________\r\n"},
      {"a key between goes in its place", &TextDataTable::InsertOrUpdateRecord, "3;three\nrest", 17,
       std::string("1;ново_________\r\n"_cp.view()) +
           "2;second record\r\n3;three________\r\n4;four_________\r\n"},
      {"a present key is updated", &TextDataTable::InsertOrUpdateRecord, "2;two;", 17,
       std::string("1;ново_________\r\n"_cp.view()) +
           "2;two__________\r\n3;three________\r\n4;four_________\r\n"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ((table.*step.write)(step.text), step.result);
    EXPECT_EQ(ReadFileText(path), step.file);
  }
  EXPECT_EQ(table.NextRecordId(), 5u);
  EXPECT_EQ(table.ReadRecordById(3, line), 9u);
  EXPECT_EQ(line, "3;three\r\n");
  EXPECT_EQ(table.ReadRecordById(5, line), 0u);  // above the greatest key
  EXPECT_EQ(table.ReadRecordById(0, line), 0u);
}

TEST(TextDataTableRecords, AnIdAboveTheGreatestKeyReadsNothing) {
  TempDir dir;
  TextDataTable table(dir / "Docs.stdf");
  table.Open();
  ASSERT_GT(table.AppendNewRecord(";one"), 0u);
  // The file is gone: a read past the greatest key never goes to it.
  std::filesystem::remove(dir / "Docs.stdf");
  std::string line = "old";
  EXPECT_EQ(table.ReadRecordById(2, line), 0u);
  EXPECT_TRUE(line.empty());
}

TEST(TextDataTableRecords, PaddingDropsTrailingSeparatorsAndBlanks) {
  struct Case {
    std::string text;
    std::size_t length;
    std::string line;
  };
  const Case cases[] = {
      {"7;ab;; \t", 10, "7;ab____\r\n"},
      {"7;ab", 6, "7;ab\r\n"},
      {"7;abcdef", 6, "7;ab\r\n"},
      {"", 4, "__\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(PadTextRecord(c.text, c.length), c.line) << c.text;
}
