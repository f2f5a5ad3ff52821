/*
 * Exercises TableDataContainer, the in-memory table of id-ordered records behind a data file,
 * through its file format. Tests usually build a file with RecordFileBuilder, open it in the
 * fixture's table, change it and compare two views: the memory state, and the file as a second
 * container or a raw byte read sees it. The gap between the views shows whether a change was
 * saved, written in place or undone. The byte counts rest on one layout: a 64-byte header, 62
 * bytes per column descriptor, then equal slots holding a 7-byte record header and fields of 3
 * bytes plus their text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/table_container.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

// Each test gets its own folder, file path and table. The table starts unopened, so a test calls
// Load or writes path itself before it reads records.
class TableRecordsTest : public ::testing::Test {
 protected:
  // A table of the given ids, loaded from its file.
  void Load(std::initializer_list<std::uint32_t> ids, std::uint16_t recordSize = 0) {
    RecordFileBuilder b;
    // Field 100 holds "No" and the id, so a test can tell which original record it is looking at
    // even after renumbering.
    for (auto id : ids) b.Add(TestRecord(id).Text(100, "No" + std::to_string(id)));
    // Zero leaves the slot size to the builder. Tests that need spare room in the slots, or exact
    // slot offsets, pass a size.
    if (recordSize) b.RecordSize(recordSize);
    b.WriteTo(path);
    // A failed ASSERT returns from Load only, not from the calling test, so the test would run on
    // with an unopened table.
    ASSERT_TRUE(table.Open(path));
  }

  // Walks by index, so the result shows the stored order as well as the ids.
  std::vector<std::uint32_t> Ids() const {
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < table.GetRecordCount(); ++i) ids.push_back(table.GetRecordIdAt(i));
    return ids;
  }

  // The record of the id as the table holds it, as a writer reads it.
  RecordBuffer Read(std::uint32_t id) const {
    // An absent id makes IndexOf return -1. The read then fails the expectation, and the id is
    // printed with the failure.
    RecordBuffer record{};
    EXPECT_TRUE(table.ReadRecordAt(table.IndexOf(id), record)) << id;
    return record;
  }

  // Builds the string from the length GetField returns, not from a terminator. The call finishes
  // before the string is constructed, so the buffer is already filled. An absent id or field gives
  // length 0 and so an empty string.
  std::string Field(std::uint32_t id, std::int16_t tag) const {
    std::array<std::uint8_t, 256> out{};
    return std::string(reinterpret_cast<const char*>(out.data()),
                       table.GetField(id, FieldTag(tag), out));
  }

  // The table as a second container reads it from the file.
  std::vector<std::uint32_t> FileIds() const {
    // A fresh container holds nothing of the fixture's memory state, so only what reached the file
    // shows up here.
    TableDataContainer copy;
    EXPECT_TRUE(copy.Open(path));
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < copy.GetRecordCount(); ++i) ids.push_back(copy.GetRecordIdAt(i));
    return ids;
  }

  // The declaration order matters: path is initialised from dir, and members are destroyed in
  // reverse, so the table goes before the folder it was loaded from.
  ScopedDataFolder dir;
  std::filesystem::path path = dir / "Table.dat";
  TableDataContainer table;
};

// With no text the field is left out, not stored empty, so the image is a bare 7-byte header. The
// append test relies on that length.
RecordBuffer Record(std::uint32_t id, std::string_view text = {}) {
  TestRecord r(id);
  if (!text.empty()) r.Text(100, text);
  return r.Image();
}

}  // namespace

TEST_F(TableRecordsTest, LookupsByIdAndIndex) {
  Load({2, 4, 6, 8, 10});
  const struct {
    std::uint32_t id;
    int index;
  } cases[] = {{2, 0}, {6, 2}, {10, 4}, {1, -1}, {5, -1}, {11, -1}, {0, -1}};
  // The misses lie below the first id (1), between two ids (5), above the last (11) and at 0, so a
  // binary search is tried at both ends and in a gap.
  for (const auto& c : cases) EXPECT_EQ(table.IndexOf(c.id), c.index) << c.id;
  // An index outside the table gives 0, which is never a stored id, instead of failing.
  EXPECT_EQ(table.GetRecordIdAt(5), 0u);
  EXPECT_EQ(table.GetRecordIdAt(-1), 0u);
  EXPECT_EQ(Field(6, 100), "No6");
  EXPECT_EQ(Field(7, 100), "");
}

// Two records prepared before either is stored must not share an id.
TEST_F(TableRecordsTest, NewRecordsGetTheirIdsWhenStored) {
  Load({1, 2});
  RecordBuffer a{}, b{};
  // The return value is the length of the empty record, its 7-byte header. The id stays 0 until
  // StoreRecord assigns one.
  EXPECT_EQ(table.NewRecordHeader(a), 7u);
  table.NewRecordHeader(b);
  EXPECT_EQ(GetRecordId(a), 0u);
  EXPECT_EQ(GetRecordId(b), 0u);
  // This byte need only lie in a range, so the test fixes no exact value for it.
  EXPECT_GE(a[1], 32);
  EXPECT_LE(a[1], 232);
  SetFieldText(a, FieldTag{100}, "first", 0);
  SetFieldText(b, FieldTag{100}, "second", 0);
  ASSERT_TRUE(table.StoreRecord(a, true));
  ASSERT_TRUE(table.StoreRecord(b, true));
  // StoreRecord writes the assigned id back into the caller's buffer. NextId was 3 after loading
  // {1, 2}, so the buffers get 3 and 4 in the order they are stored, not the order they were
  // prepared.
  EXPECT_EQ(GetRecordId(a), 3u);
  EXPECT_EQ(GetRecordId(b), 4u);
  EXPECT_EQ(Field(3, 100), "first");
  EXPECT_EQ(Field(4, 100), "second");
  EXPECT_EQ(table.GetNextId(), 5u);
  EXPECT_EQ(FileIds(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

TEST_F(TableRecordsTest, InsertKeepsTheOrderAndRaisesNextIdOnlyAbove) {
  Load({2, 8});
  ASSERT_EQ(table.GetNextId(), 9u);
  // A nonzero id is kept and decides the position. 5 is below NextId 9, so NextId stays; 20 is
  // above it, so NextId becomes 20 + 1 = 21.
  RecordBuffer r = Record(5, "five");
  ASSERT_TRUE(table.StoreRecord(r, true));
  EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{2, 5, 8}));
  EXPECT_EQ(table.GetNextId(), 9u);
  r = Record(20, "twenty");
  ASSERT_TRUE(table.StoreRecord(r, true));
  EXPECT_EQ(table.GetNextId(), 21u);
  // Storing an existing id replaces it.
  r = Record(5, "FIVE");
  ASSERT_TRUE(table.StoreRecord(r, true));
  EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{2, 5, 8, 20}));
  EXPECT_EQ(Field(5, 100), "FIVE");
  EXPECT_EQ(FileIds(), Ids());
}

// Records of a month for employees new to the table: inserted together,
// each at its place, one of them longer than the slots.
TEST_F(TableRecordsTest, NewRecordsAreInsertedTogetherInOrder) {
  Load({2, 5, 8}, 200);
  // A RecordBuffer is larger than the record in it. InsertNewRecords takes vectors, whose size is
  // the record length, so the unused tail is cut off first.
  const auto measured = [](RecordBuffer r) {
    return std::vector<std::uint8_t>(r.begin(), r.begin() + std::ptrdiff_t(MeasureRecord(r)));
  };
  // Uses 7 + (3 + 4) + (3 + 247) + (3 + 40) = 307 bytes, more than the 200-byte slots, so the
  // insert has to widen every slot as well.
  TestRecord longer(9);
  longer.Text(100, "nine").Text(101, std::string(247, 'n')).Text(102, std::string(40, 'm'));
  // The ids arrive as 9, 1, 6, 7, 3. They land before, between and after the held 2, 5 and 8,
  // which shows that the caller need not sort them.
  ASSERT_TRUE(table.InsertNewRecords(
      {measured(longer.Image()), measured(Record(1, "one")), measured(Record(6, "six")),
       measured(Record(7, "seven")), measured(Record(3, "three"))},
      true));
  EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{1, 2, 3, 5, 6, 7, 8, 9}));
  EXPECT_EQ(table.GetRecordSize(), longer.UsedLength());
  const std::pair<std::uint32_t, std::string> fields[] = {{1, "one"}, {2, "No2"}, {3, "three"},
                                                          {5, "No5"}, {6, "six"}, {7, "seven"},
                                                          {8, "No8"}, {9, "nine"}};
  for (const auto& [id, text] : fields) EXPECT_EQ(Field(id, 100), text) << id;
  EXPECT_EQ(Field(9, 101), std::string(247, 'n'));
  EXPECT_EQ(table.GetNextId(), 10u);
  EXPECT_EQ(FileIds(), Ids());

  // Nothing goes in when one of them is unfit.
  const std::vector<std::vector<std::vector<std::uint8_t>>> unfit = {
      {measured(Record(4)), measured(Record(5))},           // held already
      {measured(Record(4)), measured(Record(4))},           // given twice
      {measured(Record(4)), measured(Record(0))},           // no id
      {measured(Record(4)), std::vector<std::uint8_t>(3)},  // too short
  };
  for (const auto& records : unfit) {
    EXPECT_FALSE(table.InsertNewRecords(records, false));
    EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{1, 2, 3, 5, 6, 7, 8, 9}));
  }
  // An empty batch counts as success, so callers need no check of their own.
  EXPECT_TRUE(table.InsertNewRecords({}, false));
}

TEST_F(TableRecordsTest, ALongerRecordReLaysEverySlot) {
  Load({1, 2, 3}, 200);
  TestRecord big(2);
  // 7 + (3 + 247) + (3 + 40) = 300 bytes. The text "No2" goes too, because storing an existing id
  // replaces the whole record, not single fields.
  big.Text(101, std::string(247, 'a')).Text(102, std::string(40, 'b'));
  ASSERT_EQ(big.UsedLength(), 300u);
  RecordBuffer r = big.Image();
  ASSERT_TRUE(table.StoreRecord(r, true));
  EXPECT_EQ(table.GetRecordSize(), 300);
  // The neighbours must survive the move to new offsets: record 3 started at 64 + 2 * 200 = 464
  // and now starts at 64 + 2 * 300 = 664.
  EXPECT_EQ(Field(1, 100), "No1");
  EXPECT_EQ(Field(2, 101), std::string(247, 'a'));
  EXPECT_EQ(Field(3, 100), "No3");
  const auto bytes = ReadFileBytes(path);
  // The file was rewritten with the new slot size as well, one header and three full slots, 964
  // bytes.
  EXPECT_EQ(bytes.size(), 64u + 3 * 300);
}

TEST_F(TableRecordsTest, InsertAtRenumbersTheFollowingRecords) {
  Load({1, 2, 3});
  // The id 77 is ignored, since the position decides: index 0 gives id 1, and the old 1, 2, 3
  // become 2, 3, 4. Ids therefore do not stay stable across InsertRecordAt, unlike StoreRecord.
  RecordBuffer r = Record(77, "new");
  ASSERT_TRUE(table.InsertRecordAt(0, r, MeasureRecord(r), true));
  EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(Field(1, 100), "new");
  EXPECT_EQ(Field(2, 100), "No1");
  EXPECT_EQ(Field(4, 100), "No3");
  EXPECT_EQ(table.GetNextId(), 5u);
  // The caller's buffer is updated too, with the id the record ended up with.
  EXPECT_EQ(GetRecordId(r), 1u);
  EXPECT_EQ(FileIds(), Ids());
}

TEST_F(TableRecordsTest, ReadIntoASmallBufferCutsAtAFieldAndLeavesTheRecord) {
  TestRecord r(1);
  r.Text(100, "0123456789").Text(101, std::string(20, 'z'));  // 7 + 13 + 23 = 43 bytes
  RecordFileBuilder().Add(r).RecordSize(64).WriteTo(path);
  ASSERT_TRUE(table.Open(path));
  // 24 bytes hold the header and the first field, 7 + 13 = 20. The second field would need 43, so
  // it is dropped whole, not cut in the middle, and the copy stays a well-formed record.
  std::array<std::uint8_t, 24> small{};
  ASSERT_TRUE(table.ReadRecordAt(0, small));
  EXPECT_EQ(MeasureRecord(small), 20u);
  EXPECT_EQ(GetFieldText(small, FieldTag{100}), "0123456789");
  EXPECT_EQ(GetFieldText(small, FieldTag{101}), "");
  RecordBuffer whole{};
  // The short read changed only the copy; the record in the table still measures 43 bytes.
  ASSERT_TRUE(table.ReadRecordAt(0, whole));
  EXPECT_EQ(MeasureRecord(whole), 43u);
  // One byte less than the record header, so not even an empty record fits and the read is
  // refused. The next check fails for another reason: index 1 is past the end.
  std::array<std::uint8_t, 6> tooSmall{};
  EXPECT_FALSE(table.ReadRecordAt(0, tooSmall));
  EXPECT_FALSE(table.ReadRecordAt(1, whole));
}

TEST_F(TableRecordsTest, AppendRefusesIdsThatBreakTheOrder) {
  Load({3, 7});
  const struct {
    std::uint32_t id;
    bool ok;
  } cases[] = {{5, false}, {7, false}, {1000000, false}, {9, true}, {0, true}};
  // The cases share one table, so their order matters. After 3 and 7, NextId is 8: 5 and 7 are not
  // above the last id, and 1000000 is refused although it is. 9 is taken and moves NextId to 10,
  // which the final 0 then receives.
  for (const auto& c : cases) {
    RecordBuffer r = Record(c.id);
    EXPECT_EQ(table.AppendRecord(r, 7, true), c.ok) << c.id;
  }
  EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{3, 7, 9, 10}));
  EXPECT_EQ(FileIds(), Ids());
}

TEST_F(TableRecordsTest, AddRecordAppendsInPlace) {
  Load({1, 2});
  const auto before = ReadFileBytes(path);
  // AddRecord ignores the given 999 and assigns NextId, 3. The record takes 7 + 3 + 2 = 12 bytes
  // against 13 for "No1", so no slot has to grow and the append can stay in place.
  RecordBuffer r = Record(999, "ab");  // fits the slots
  ASSERT_TRUE(table.AddRecord(r, true));
  EXPECT_EQ(GetRecordId(r), 3u);
  const auto after = ReadFileBytes(path);
  ASSERT_EQ(after.size(), before.size() + table.GetRecordSize());
  // Only the header's count and NextId and the new slot changed.
  EXPECT_EQ(ReadU32(&after[10]), 3u);
  EXPECT_EQ(ReadU32(&after[18]), 4u);
  // The comparison starts at 22, just past the four bytes of NextId at 18, and runs to the old end
  // of the file.
  EXPECT_TRUE(std::equal(before.begin() + 22, before.end(), after.begin() + 22));
}

TEST_F(TableRecordsTest, InsertAfterTheLastRecordAppendsInPlace) {
  Load({1, 5});
  // The inode tells the two kinds of save apart: an append in place keeps it, while a save that
  // puts a new file at the path would change it.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  RecordBuffer r = Record(9, "ab");
  ASSERT_TRUE(table.StoreRecord(r, true));
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, not a replacement
  EXPECT_EQ(FileIds(), (std::vector<std::uint32_t>{1, 5, 9}));
  EXPECT_EQ(table.GetNextId(), 10u);
  // A record between others still goes to its place.
  RecordBuffer between = Record(3, "cd");
  ASSERT_TRUE(table.StoreRecord(between, true));
  EXPECT_EQ(FileIds(), (std::vector<std::uint32_t>{1, 3, 5, 9}));
}

TEST_F(TableRecordsTest, FailedInPlaceAppendFallsBackToAWholeSave) {
  Load({1, 2});
  // The table stays loaded in memory, so the whole save can recreate the file with the old records
  // and the new one.
  std::filesystem::remove(path);  // the slot cannot be written in place
  RecordBuffer r = Record(0, "added");
  ASSERT_TRUE(table.AddRecord(r, true));
  EXPECT_EQ(FileIds(), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST_F(TableRecordsTest, AnAppendThatCannotBeWrittenIsReportedAndUndone) {
  Load({1, 2});
  // Another program holds the file for writing throughout.
  FileHandle other = OpenFileForWriting(path);
  ASSERT_TRUE(other);
  RecordBuffer r = Record(0, "added");
  // With the file held, neither the slot write nor a whole save can succeed. The record must then
  // leave memory again and NextId return to 3, or memory and file would disagree.
  EXPECT_FALSE(table.AddRecord(r, true));
  EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(table.GetNextId(), 3u);
  other.Close();
  // The next add takes the same id and reaches the file whole.
  ASSERT_TRUE(table.AddRecord(r, true));
  EXPECT_EQ(GetRecordId(r), 3u);
  EXPECT_EQ(FileIds(), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST_F(TableRecordsTest, FailedWritesLeaveTheTableAsItWas) {
  Load({1, 2, 3});
  FileHandle other = OpenFileForWriting(path);
  ASSERT_TRUE(other);
  RecordBuffer changed = Record(2, "changed");
  // Each kind of write is tried while the file is held, and the memory state is checked after it.
  // A change kept after a failed save would surface in the file with the next successful one.
  EXPECT_FALSE(table.UpdateRecord(Read(2), changed, true));
  EXPECT_EQ(Field(2, 100), "No2");
  EXPECT_FALSE(table.MarkDeleted(2, true));
  EXPECT_FALSE(table.HasFlagAt(1, kRecordDeleted));
  EXPECT_FALSE(table.RemoveRecord(2, true));
  RecordBuffer fresh = Record(0, "new");
  EXPECT_FALSE(table.StoreRecord(fresh, true));
  // The buffer's id goes back to 0 as well. Had it kept the 4 it was offered, a retry would store
  // it as a record with a chosen id.
  EXPECT_EQ(GetRecordId(fresh), 0u);
  EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(table.GetNextId(), 4u);
}

TEST_F(TableRecordsTest, UpdateWritesOnlyItsSlot) {
  Load({1, 2, 3}, 32);
  const auto before = ReadFileBytes(path);
  RecordBuffer r = Record(2, "two!");
  ASSERT_TRUE(table.UpdateRecord(Read(2), r, true));
  const auto after = ReadFileBytes(path);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Record 2 is at index 1, so with 32-byte slots its bytes are 96 to 127. Every byte outside
    // them, the header included, must be unchanged.
    const bool inSlot = i >= 64 + 32 && i < 64 + 64;
    if (!inSlot) {
      EXPECT_EQ(after[i], before[i]) << i;
    }
  }
  EXPECT_EQ(Field(2, 100), "two!");
  // An update never inserts: an id the table does not hold is refused.
  RecordBuffer absent = Record(9);
  EXPECT_FALSE(table.UpdateRecord(absent, absent, true));
}

// After a change in memory only, a slot written in place would land on
// another record: the next write saves the whole table instead.
TEST_F(TableRecordsTest, SlotWritesAfterAnUnsavedReLayoutSaveTheWholeFile) {
  Load({2, 4, 6});
  RecordBuffer r = Record(3, "three");
  // Memory now holds 2, 3, 4, 6 while the file still holds 2, 4, 6. Record 6 has moved from index
  // 2 to 3, so its slot offset in memory no longer matches the file.
  ASSERT_TRUE(table.StoreRecord(r, false));  // inserted in memory only
  RecordBuffer six = Record(6, "six");
  ASSERT_TRUE(table.UpdateRecord(Read(6), six, true));
  EXPECT_EQ(FileIds(), (std::vector<std::uint32_t>{2, 3, 4, 6}));
  TableDataContainer copy;
  ASSERT_TRUE(copy.Open(path));
  std::array<std::uint8_t, 16> out{};
  EXPECT_EQ(copy.GetField(6, FieldTag{100}, out), 3u);
  // This call reuses the buffer, so the bytes compared next belong to record 4. Its text must have
  // moved along with its id.
  EXPECT_EQ(copy.GetField(4, FieldTag{100}, out), 3u);
  EXPECT_EQ(std::memcmp(out.data(), "No4", 3), 0);
}

TEST_F(TableRecordsTest, DeletedFlagIsSetAndClearedInPlace) {
  Load({1, 2});
  ASSERT_TRUE(table.MarkDeleted(2, true));
  EXPECT_TRUE(table.HasFlagAt(1, kRecordDeleted));
  {
    // The scope ends this reader before the next write to the same file.
    TableDataContainer copy;
    ASSERT_TRUE(copy.Open(path));
    EXPECT_TRUE(copy.HasFlagAt(1, kRecordDeleted));
  }
  ASSERT_TRUE(table.UnmarkDeleted(2, true));
  TableDataContainer copy;
  ASSERT_TRUE(copy.Open(path));
  EXPECT_FALSE(copy.HasFlagAt(1, kRecordDeleted));
  // Marking an id that is not in the table reports failure and adds nothing.
  EXPECT_FALSE(table.MarkDeleted(5, true));
}

TEST_F(TableRecordsTest, RemoveSavesTheWholeTable) {
  Load({1, 2, 3});
  ASSERT_TRUE(table.RemoveRecord(2, true));
  EXPECT_EQ(FileIds(), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_FALSE(table.RemoveRecord(2, true));
  // With false the removal stays in memory, so the file keeps 1 and 3 while the table holds only
  // 3.
  ASSERT_TRUE(table.RemoveAt(0, false));
  EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(FileIds(), (std::vector<std::uint32_t>{1, 3}));
}

TEST_F(TableRecordsTest, FindByFieldMatchesExactLengthAndBytes) {
  RecordFileBuilder()
      .Add(TestRecord(1, 40).Text(150, "80010112345"))  // 11 bytes, same first 10
      .Add(TestRecord(2, 90).Text(150, "8001011234"))
      .Add(TestRecord(3, 200).Text(150, "8001011234"))
      .WriteTo(path);
  ASSERT_TRUE(table.Open(path));
  // The last argument is the index to start from and the result is an index, not an id. Index 0 is
  // passed over because its text is one byte longer, although the first ten match.
  EXPECT_EQ(table.FindByField(FieldTag{150}, "8001011234", 0), 1);
  EXPECT_EQ(table.FindByField(FieldTag{150}, "8001011234", 2), 2);
  // A start past the last record finds nothing. A caller can thus step through the matches by
  // passing the last result plus 1 until it gets -1.
  EXPECT_EQ(table.FindByField(FieldTag{150}, "8001011234", 3), -1);
  EXPECT_EQ(table.FindByField(FieldTag{150}, "80010112345", 0), 0);
  // Tag 0 and an empty text match nothing, so an unset search value cannot hit a record that lacks
  // the field.
  EXPECT_EQ(table.FindByField(FieldTag{0}, "8001011234", 0), -1);
  EXPECT_EQ(table.FindByField(FieldTag{150}, "", 0), -1);
}

TEST_F(TableRecordsTest, ColumnCaptionsLoseTheCurrencyEnding) {
  const struct {
    std::string caption;
    std::string shown;
  } cases[] = {
      {"Заплата (лв.)"_cp, "Заплата"_cp},
      {"Заплата (ЛВ.)"_cp, "Заплата"_cp},
      {" (лв.)"_cp, " (лв.)"_cp},
      {"Име"_cp, "Име"_cp},
  };
  RecordFileBuilder b;
  std::int16_t tag = 100;
  for (const auto& c : cases) b.Column({tag++, 0, 0, "Code", c.caption});
  b.WriteTo(path);
  ASSERT_TRUE(table.Open(path));
  ASSERT_EQ(table.GetColumnCount(), 4);
  for (int n = 0; n < 4; ++n) {
    ColumnDescriptor d;
    ASSERT_TRUE(table.GetColumnAt(n, d));
    // Access by position gives the caption for display, shortened. Access by tag gives the stored
    // one, so code that edits a descriptor and writes it back must get it by tag or the ending is
    // lost.
    EXPECT_EQ(d.Caption(), cases[n].shown) << n;
    ASSERT_TRUE(table.GetColumn(FieldTag(std::int16_t(100 + n)), d));
    EXPECT_EQ(d.Caption(), cases[n].caption);
  }
  ColumnDescriptor d;
  EXPECT_FALSE(table.GetColumnAt(4, d));
  EXPECT_FALSE(table.GetColumn(FieldTag{99}, d));
}

TEST_F(TableRecordsTest, AddColumnGrowsTheHeaderAndKeepsTheRecords) {
  Load({1, 2});
  const auto column = ColumnDescriptor::Make(FieldTag{150}, 5, 10, "EGN", "ЕГН"_cp);
  ASSERT_TRUE(table.AddColumn(column, true));
  // One 62-byte descriptor is added to the 64-byte header, so the records start 62 bytes later.
  // The checks that follow show they are still found.
  EXPECT_EQ(table.GetHeaderSize(), 64 + 62);
  EXPECT_EQ(table.FindColumnByName("egn"), FieldTag{150});
  EXPECT_EQ(Field(2, 100), "No2");
  TableDataContainer copy;
  ASSERT_TRUE(copy.Open(path));
  ColumnDescriptor d;
  ASSERT_TRUE(copy.GetColumn(FieldTag{150}, d));
  EXPECT_EQ(d.bytes, column.bytes);
  EXPECT_EQ(d.Attributes(), 1);
  EXPECT_EQ(copy.GetRecordCount(), 2);
  // The same tag again is overwritten in place, without a save.
  ASSERT_TRUE(
      table.AddColumn(ColumnDescriptor::Make(FieldTag{150}, 5, 10, "EGN", "Личен номер"_cp), true));
  EXPECT_EQ(table.GetColumnCount(), 1);
  ASSERT_TRUE(copy.Open(path));
  ASSERT_TRUE(copy.GetColumn(FieldTag{150}, d));
  // The file still has the first caption although true was passed. ReplaceColumn is the call that
  // carries a changed descriptor to the file.
  EXPECT_EQ(d.Caption(), "ЕГН"_cp.view());
  EXPECT_FALSE(table.AddColumn(ColumnDescriptor::Make(FieldTag{0}, 0, 0, "", ""), false));
}

TEST_F(TableRecordsTest, FindColumnByNameIgnoresCyrillicCase) {
  RecordFileBuilder()
      .Column({300, 0, 0, "Отдел"_cp, ""})
      .Column({310, 0, 0, "Фирма"_cp, ""})
      .WriteTo(path);
  ASSERT_TRUE(table.Open(path));
  EXPECT_EQ(table.FindColumnByName("ФИРМА"_cp), FieldTag{310});
  EXPECT_EQ(table.FindColumnByName("отдел"_cp), FieldTag{300});
  // The whole name must match: a prefix gives kNoField.
  EXPECT_EQ(table.FindColumnByName("Фирм"_cp), kNoField);
}

TEST_F(TableRecordsTest, LinkedFieldsReadTheTargetTable) {
  // Staff field 300 holds the RecordId of a division; its text is field 2 there.
  RecordFileBuilder()
      .Add(TestRecord(1).Int(300, 20).Text(100, "A"))
      .Add(TestRecord(2).Int(300, 99).Text(100, "B"))
      .WriteTo(path);
  ASSERT_TRUE(table.Open(path));
  const auto divisionsPath = dir / "Division.dat";
  RecordFileBuilder().Add(TestRecord(20).Text(2, "Счетоводство"_cp)).WriteTo(divisionsPath);
  TableDataContainer divisions;
  ASSERT_TRUE(divisions.Open(divisionsPath));

  // The link stores the target's address, not a copy, so the target has to live as long as linked
  // fields are read. From here on GetField on 300 takes the integer as a record id and returns
  // field 2 of that record.
  ASSERT_TRUE(table.SetLink(FieldTag{300}, &divisions, FieldTag{2}));
  EXPECT_EQ(Field(1, 300), std::string("Счетоводство"_cp));
  std::array<std::uint8_t, 8> out;
  // Filling with 0xEE first makes the zero check meaningful: GetField must clear the buffer itself
  // when record 99 is not found.
  out.fill(0xEE);
  EXPECT_EQ(table.GetField(2, FieldTag{300}, out, out.size()), 0u);  // target id absent
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto b) { return b == 0; }));
  EXPECT_EQ(table.GetFieldIntAt(0, FieldTag{300}, 4), 20);  // integers read the field itself
  TableLink link;
  ASSERT_TRUE(table.GetLink(FieldTag{300}, link));
  EXPECT_EQ(link.target, &divisions);
  EXPECT_EQ(link.targetTag, FieldTag{2});
  EXPECT_FALSE(table.GetLink(FieldTag{0}, link));
  EXPECT_FALSE(table.GetLink(FieldTag{301}, link));

  // A link never leads back to its own table.
  EXPECT_FALSE(table.SetLink(FieldTag{5}, &table, FieldTag{100}));
  // The table already links to divisions, so this link would close a loop of two tables that a
  // linked read could follow without end.
  EXPECT_FALSE(divisions.SetLink(FieldTag{7}, &table, FieldTag{100}));
  EXPECT_FALSE(table.SetLink(FieldTag{0}, &divisions, FieldTag{2}));
  ASSERT_TRUE(table.SetLink(FieldTag{300}, &divisions, FieldTag{3}));  // replaced, not added
  EXPECT_EQ(table.GetLinkCount(), 1);
}

TEST_F(TableRecordsTest, LinksStaySortedByUnsignedTag) {
  TableDataContainer target;
  // The tags are added out of order. As unsigned 16-bit values they sort as 20, 500, 30000, 65534,
  // since -2 becomes 65534. Insertion and lookup must compare the same way, or a search would miss
  // links that are present.
  for (std::int16_t tag :
       {std::int16_t(500), std::int16_t(-2), std::int16_t(20), std::int16_t(30000)})
    ASSERT_TRUE(table.SetLink(FieldTag(tag), &target, FieldTag{1}));
  TableLink link;
  for (std::int16_t tag :
       {std::int16_t(500), std::int16_t(-2), std::int16_t(20), std::int16_t(30000)})
    EXPECT_TRUE(table.GetLink(FieldTag(tag), link)) << tag;
  // 21 falls between 20 and 500, so the search must report a miss and not the nearest link.
  EXPECT_FALSE(table.GetLink(FieldTag{21}, link));
}

TEST_F(TableRecordsTest, ClearKeepsTheColumns) {
  RecordFileBuilder().Column({100, 0, 0, "N", "N"}).Add(TestRecord(5)).WriteTo(path);
  ASSERT_TRUE(table.Open(path));
  table.Clear();
  EXPECT_EQ(table.GetRecordCount(), 0);
  EXPECT_EQ(table.GetNextId(), 1u);
  // With no records left the slot size falls back to the bare 7-byte record header, and ids start
  // again at 1.
  EXPECT_EQ(table.GetRecordSize(), 7);
  EXPECT_EQ(table.GetColumnCount(), 1);
}

// ---- user-defined columns --------------------------------------------------------

namespace {

// Lists the tags in the order of the descriptors. The loop needs no count, because GetColumnAt
// returns false past the last column.
std::vector<std::int16_t> Tags(const TableDataContainer& table) {
  std::vector<std::int16_t> tags;
  ColumnDescriptor d;
  for (int n = 0; table.GetColumnAt(n, d); ++n) tags.push_back(d.Tag().Number());
  return tags;
}

// Writes three records that each hold a value for every user column, so a column change can be
// checked in the records as well as in the header. The value names its tag, such as "u20002".
void WriteStaffLike(const std::filesystem::path& path, std::vector<std::int16_t> userTags) {
  RecordFileBuilder b;
  b.Column({110, 1, 0, "NAME", "Име"_cp});
  for (std::int16_t tag : userTags) b.Column({tag, 1, 0, "U", "Поле"_cp});
  for (std::uint32_t id = 1; id <= 3; ++id) {
    TestRecord r(id);
    r.Text(110, "Име" + std::to_string(id));
    for (std::int16_t tag : userTags) r.Text(tag, "u" + std::to_string(tag));
    b.Add(r);
  }
  b.WriteTo(path);
}

}  // namespace

TEST_F(TableRecordsTest, ANewUserColumnTakesTheSmallestFreeTag) {
  struct Case {
    std::vector<std::int16_t> existing;
    int start, bound;
    std::int16_t expected;  // 0: refused
  };
  // The search goes up from start and stops before bound; a bound of 0 sets no limit. With 20000
  // and 20001 taken and bound 20002 nothing is left, so the add is refused. A start of 0 gives 1,
  // because 0 is not a valid tag.
  const Case cases[] = {
      {{20000, 20002}, 20000, 0, 20001},
      {{}, 20000, 0, 20000},
      {{20000, 20001}, 20000, 20002, 0},
      {{}, 0, 0, 1},
      {{}, 1, 0, 1},
      {{20000}, 20000, 20002, 20001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.existing.size() << " columns from " << c.start);
    WriteStaffLike(path, c.existing);
    TableDataContainer t;
    ASSERT_TRUE(t.Open(path));
    ColumnDescriptor column = ColumnDescriptor::Make(kNoField, 1, 0, "NEW", "Ново поле"_cp);
    const bool added = t.AddColumnWithNewTag(column, c.start, c.bound);
    EXPECT_EQ(added, c.expected != 0);
    TableDataContainer file;
    ASSERT_TRUE(file.Open(path));  // saved whole
    std::vector<std::int16_t> tags = {110};
    // A new column goes after the existing descriptors, not into tag order: the first case ends as
    // 110, 20000, 20002, 20001.
    tags.insert(tags.end(), c.existing.begin(), c.existing.end());
    if (added) {
      // The chosen tag is written back into the caller's descriptor, which came in with kNoField.
      EXPECT_EQ(column.Tag().Number(), c.expected);
      tags.push_back(c.expected);
      ColumnDescriptor stored;
      ASSERT_TRUE(file.GetColumn(FieldTag(c.expected), stored));
      EXPECT_EQ(stored.Caption(), "Ново поле"_cp.view());
    }
    EXPECT_EQ(Tags(file), tags);
    EXPECT_EQ(file.GetRecordCount(), 3);
  }
}

TEST_F(TableRecordsTest, ARemovedColumnLeavesEveryRecordAndTheHeaderKeepsItsSize) {
  WriteStaffLike(path, {20000, 20001, 20002});
  ASSERT_TRUE(table.Open(path));
  const std::uint16_t headerSize = table.GetHeaderSize();
  ColumnDescriptor column;
  ASSERT_TRUE(table.GetColumn(FieldTag{20001}, column));
  ASSERT_TRUE(table.RemoveColumn(FieldTag{20001}));
  TableDataContainer file;
  ASSERT_TRUE(file.Open(path));
  EXPECT_EQ(file.GetHeaderSize(), headerSize);
  EXPECT_EQ(Tags(file), (std::vector<std::int16_t>{110, 20000, 20002}));
  for (std::uint32_t id = 1; id <= 3; ++id) {
    std::array<std::uint8_t, 64> out{};
    // The field is gone from each record, not only from the header. A value left behind would
    // reappear under the next column given this tag. The field after it must still read whole.
    EXPECT_EQ(file.GetField(id, FieldTag{20001}, out), 0u) << id;
    EXPECT_EQ(file.GetField(id, FieldTag{20002}, out), 6u) << id;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), 6), "u20002");
  }
  // The freed slot after the last descriptor is zero.
  const auto bytes = ReadFileBytes(path);
  // Four descriptors became three, with 20002 moved down to close the gap. The free slot therefore
  // starts at 64 + 3 * 62 = 250.
  const std::size_t freed = 64 + 3 * kColumnDescriptorSize;
  EXPECT_TRUE(std::all_of(bytes.begin() + std::ptrdiff_t(freed),
                          bytes.begin() + std::ptrdiff_t(freed + kColumnDescriptorSize),
                          [](std::uint8_t b) { return b == 0; }));
  // Tag 0 and an absent tag change nothing.
  EXPECT_FALSE(table.RemoveColumn(FieldTag{0}));
  EXPECT_FALSE(table.RemoveColumn(FieldTag{20001}));
  // The freed slot takes the next new column without growing the header.
  ColumnDescriptor again = ColumnDescriptor::Make(kNoField, 1, 0, "AGAIN", "Отново"_cp);
  ASSERT_TRUE(table.AddColumnWithNewTag(again, 20000, 0));
  EXPECT_EQ(again.Tag(), FieldTag{20001});
  EXPECT_EQ(table.GetHeaderSize(), headerSize);
}

TEST_F(TableRecordsTest, AReplacedColumnIsWrittenOnlyWhenItDiffers) {
  WriteStaffLike(path, {20000});
  ASSERT_TRUE(table.Open(path));
  ColumnDescriptor column;
  ASSERT_TRUE(table.GetColumn(FieldTag{20000}, column));
  // False means that nothing was written, both for identical bytes here and for an unknown tag
  // below, so the result alone does not tell the two apart.
  EXPECT_FALSE(table.ReplaceColumn(column));  // the same bytes
  column.SetCaption("Друго име"_cp);
  EXPECT_TRUE(table.ReplaceColumn(column));
  TableDataContainer file;
  ASSERT_TRUE(file.Open(path));
  ColumnDescriptor stored;
  ASSERT_TRUE(file.GetColumn(FieldTag{20000}, stored));
  EXPECT_EQ(stored.Caption(), "Друго име"_cp.view());
  column.SetTag(FieldTag{20005});
  EXPECT_FALSE(table.ReplaceColumn(column));  // no such tag
}
