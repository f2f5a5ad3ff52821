/*
 * Checks how months are stored as tagged fields of an employee's record and how finished years
 * move to yearly archive files. The plain tests work on record images in memory: tags, older
 * layouts and the dropping of old months. The fixture tests write NOIData.dat, and where needed an
 * archive, into a data folder, register the table and then compare the live table with the archive
 * files after the call. Failure cases check that existing data stays in place or that the failure
 * is reported.
 */
#include "payroll/declarations/declaration_store.h"

#include <gtest/gtest.h>

#include <cstring>

#include "shared/core/files.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/recording_event_sink.h"
#include "testsupport/temp_dir.h"

namespace {

// The marker lies in a byte that archiving leaves alone, whereas bytes 0 and 1 may be rewritten on
// the way.
Declaration1Record Declaration(std::uint8_t marker, std::uint8_t flags = 0) {
  Declaration1Record r;
  r.SetFlags(flags);
  r.bytes[2] = marker;  // insured kind: tells the records apart
  return r;
}

std::vector<std::uint8_t> Bytes(const Declaration1Record& r) {
  return {r.bytes.begin(), r.bytes.end()};
}

// Members are destroyed in reverse order, so the registry scope ends while the data folder object
// still exists. Keep the two in this order.
class NapArchiveTest : public ::testing::Test {
 protected:
  ScopedDataFolder dir;
  TableRegistryScope tables_;
};

}  // namespace

TEST(DeclarationStore, Tags) {
  EXPECT_EQ(DeclarationTag(1, 2000).Number(), 1);
  // 25 years times 256 is 6400, plus 12 for December.
  EXPECT_EQ(DeclarationTag(12, 2025).Number(), 6412);
  EXPECT_EQ(DeclarationTag(13, 2025).Number(), 0);
  EXPECT_EQ(DeclarationTag(1, 1999).Number(), 0);
  EXPECT_EQ(DeclarationTag(0, 2025).Number(), 0);
}

TEST(DeclarationStore, OlderLayoutsAreRead) {
  std::vector<std::uint8_t> oldest(107);
  // Values 1 to 107 are all different and none is zero, so a misplaced byte shows up and the gaps
  // left by the conversion can be told from copied data.
  for (std::size_t i = 0; i < oldest.size(); ++i) oldest[i] = std::uint8_t(i + 1);
  std::vector<std::uint8_t> shorter(144, 7);
  const RecordBuffer noi = TestRecord(5)
                               .Raw(DeclarationTag(3, 2005), oldest)
                               .Raw(DeclarationTag(4, 2005), shorter)
                               .Raw(DeclarationTag(5, 2005), std::vector<std::uint8_t>(100, 1))
                               .Image();

  Declaration1Record r;
  ASSERT_TRUE(ReadDeclarationMonth(3, 2005, r, noi));
  // The old bytes are used up without a remainder: 31, then 8 up to 39, 44 up to 83 and 24 up to
  // 107. In the new layout they leave gaps at 31 to 35, 44 to 47 and 92 to 95, and nothing from
  // 120 on.
  EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.begin() + 31, oldest.begin()));
  EXPECT_EQ(r.bytes[31], 0);                                // occupational disease days
  EXPECT_EQ(0, std::memcmp(&r.bytes[36], &oldest[31], 8));  // health and child-care income
  EXPECT_EQ(0, std::memcmp(&r.bytes[44], std::array<std::uint8_t, 4>{}.data(), 4));  // benefit base
  EXPECT_EQ(0, std::memcmp(&r.bytes[48], &oldest[39], 44));  // rates up to the accident fund
  EXPECT_EQ(0,
            std::memcmp(&r.bytes[92], std::array<std::uint8_t, 4>{}.data(), 4));  // accident fund
  EXPECT_EQ(0, std::memcmp(&r.bytes[96], &oldest[83], 24));
  EXPECT_TRUE(std::all_of(r.bytes.begin() + 120, r.bytes.end(), [](auto b) { return b == 0; }));

  ASSERT_TRUE(ReadDeclarationMonth(4, 2005, r, noi));
  // Byte 143 is the last one the 144-byte layout has. The five after it must be zero, although the
  // record was used for another month before.
  EXPECT_EQ(r.bytes[143], 7);
  EXPECT_EQ(r.bytes[144], 0);
  EXPECT_FALSE(ReadDeclarationMonth(5, 2005, r, noi));  // any other length reads as absent
  EXPECT_FALSE(ReadDeclarationMonth(6, 2005, r, noi));
}

TEST(DeclarationStore, AFullRecordLosesItsOldestMonths) {
  RecordBuffer noi = TestRecord(5).Image();
  int month = 1, year = 2010;
  // A stored month takes 153 bytes, so 53 of them need 8109 of the 8192 bytes and a 54th would
  // need 8262. The loop runs from January 2010 to May 2014 and leaves month and year at June 2014.
  for (int i = 0; i < 53; ++i) {
    UpdateDeclarationMonth(month, year, Declaration(std::uint8_t(i)), noi);
    if (++month > 12) month = 1, ++year;
  }
  Declaration1Record r;
  EXPECT_TRUE(ReadDeclarationMonth(1, 2010, r, noi));
  EXPECT_LE(MeasureRecord(noi), kRecordBufferSize);

  // This is the 54th month. Removing one old month makes enough room, so January 2010 goes and
  // February stays.
  UpdateDeclarationMonth(month, year, Declaration(99), noi);
  EXPECT_FALSE(ReadDeclarationMonth(1, 2010, r, noi));  // the oldest went
  EXPECT_TRUE(ReadDeclarationMonth(2, 2010, r, noi));
  ASSERT_TRUE(ReadDeclarationMonth(month, year, r, noi));
  EXPECT_EQ(r.bytes[2], 99);
}

TEST_F(NapArchiveTest, AFinishedYearMovesIntoItsArchiveBesideWhatItHeld) {
  std::filesystem::create_directories(dir / "Archives");
  // The archive starts with another month of employee 1 and with an employee the live table does
  // not have; both must survive the move.
  RecordFileBuilder()
      .Add(TestRecord(1).Raw(DeclarationTag(3, 2004), Bytes(Declaration(30))))
      .Add(TestRecord(9).Raw(DeclarationTag(2, 2004), Bytes(Declaration(90))))
      .WriteTo(dir / "Archives" / "NAP_2004.dat");
  // Employee 1 has a month in the year to be moved and one in the next year. Employee 2 has
  // nothing in 2004 and is passed over.
  RecordFileBuilder()
      .Add(TestRecord(1)
               .Raw(DeclarationTag(1, 2004),
                    Bytes(Declaration(11, Declaration1Record::kFlagForSending | 2)))
               .Raw(DeclarationTag(1, 2005), Bytes(Declaration(15))))
      .Add(TestRecord(2).Raw(DeclarationTag(1, 2005), Bytes(Declaration(25))))
      .WriteTo(dir / "NOIData.dat");
  ASSERT_TRUE(RegisterTable(kTableDeclarationData, "./NOIData.dat"));

  UpdateNapArchive(2004);

  RecordBuffer live{};
  ASSERT_TRUE(TableReadRecord(kTableDeclarationData, 1, live));
  Declaration1Record r;
  EXPECT_FALSE(ReadDeclarationMonth(1, 2004, r, live));
  EXPECT_TRUE(ReadDeclarationMonth(1, 2005, r, live));

  TableDataContainer archive;
  ASSERT_TRUE(archive.Open(dir / "Archives" / "NAP_2004.dat"));
  RecordBuffer one{};
  // The archived record now holds months from both sources, because the move adds fields to the
  // existing record instead of replacing it.
  ASSERT_TRUE(archive.ReadRecordAt(archive.IndexOf(1), one));
  ASSERT_TRUE(ReadDeclarationMonth(1, 2004, r, one));
  EXPECT_EQ(r.bytes[2], 11);
  EXPECT_EQ(r.CorrectionCode(), Declaration1Record::kCorrection);
  // The flags were 1 and 2, together 3; clearing the sending flag leaves 2.
  EXPECT_EQ(r.Flags(), 2);  // no longer for sending, still edited by hand
  EXPECT_TRUE(ReadDeclarationMonth(3, 2004, r, one));  // archived before
  EXPECT_GE(archive.IndexOf(9), 0);

  // The file holds the move too.
  CloseAllTables();
  // Registering the table again after closing it makes the check read the saved file and not the
  // copy in memory.
  ASSERT_TRUE(RegisterTable(kTableDeclarationData, "./NOIData.dat"));
  ASSERT_TRUE(TableReadRecord(kTableDeclarationData, 1, live));
  EXPECT_FALSE(ReadDeclarationMonth(1, 2004, r, live));
}

TEST_F(NapArchiveTest, TheStartMovesEveryFinishedYearAndOnlyThose) {
  // Years apart in one record and in others, a tag of a year that is no
  // month, and the years not yet finished.
  RecordFileBuilder()
      .Add(TestRecord(1)
               .Raw(DeclarationTag(5, 2003), Bytes(Declaration(13)))
               .Raw(DeclarationTag(2, 2006), Bytes(Declaration(16)))
               .Raw(DeclarationTag(7, 2024), Bytes(Declaration(24))))
      .Add(TestRecord(2)
               .Raw(FieldTag(std::int16_t(DeclarationTag(12, 2008).Number() + 1)), {1, 2, 3})
               .Raw(DeclarationTag(12, 2023), Bytes(Declaration(23))))
      .Add(TestRecord(3).Raw(DeclarationTag(1, 2025), Bytes(Declaration(25))))
      .WriteTo(dir / "NOIData.dat");
  // Employee 2 has the tag after December 2008, 2061, which works out as month 13. The search for
  // years must not count it as a month, yet must go on below it.
  ASSERT_TRUE(RegisterTable(kTableDeclarationData, "./NOIData.dat"));

  // With 2025 as the current year the last year moved is 2023, so the months of 2024 and 2025 stay
  // in the table.
  UpdateNapArchives(2025);

  const std::vector<std::pair<int, int>> moved = {{5, 2003}, {2, 2006}, {12, 2023}};
  for (const auto& [month, year] : moved) {
    SCOPED_TRACE(year);
    RecordBuffer live{}, archived{};
    TableDataContainer archive;
    ASSERT_TRUE(archive.Open(NapArchivePath(year)));
    // One record only: employees without a month in that year are not given an empty record in its
    // archive.
    ASSERT_EQ(archive.GetRecordCount(), 1);
    ASSERT_TRUE(archive.ReadRecordAt(0, archived));
    ASSERT_TRUE(TableReadRecord(kTableDeclarationData, GetRecordId(archived), live));
    Declaration1Record r;
    EXPECT_TRUE(ReadDeclarationMonth(month, year, r, archived));
    EXPECT_FALSE(ReadDeclarationMonth(month, year, r, live));
  }
  // No file may appear for years without months, for 2008 with its odd tag only, or for 2024,
  // which is still too recent.
  for (const int year : {2004, 2005, 2007, 2008, 2009, 2022, 2024})
    EXPECT_FALSE(FileExists(NapArchivePath(year))) << year;
  RecordBuffer live{};
  Declaration1Record r;
  ASSERT_TRUE(TableReadRecord(kTableDeclarationData, 1, live));
  EXPECT_TRUE(ReadDeclarationMonth(7, 2024, r, live));
  ASSERT_TRUE(TableReadRecord(kTableDeclarationData, 2, live));
  // The odd field stays in the live record with its bytes unchanged, even though December 2023 was
  // taken out of the same record.
  EXPECT_EQ(GetFieldText(live, FieldTag(std::int16_t(DeclarationTag(12, 2008).Number() + 1))),
            std::string("\x01\x02\x03"));
  ASSERT_TRUE(TableReadRecord(kTableDeclarationData, 3, live));
  EXPECT_TRUE(ReadDeclarationMonth(1, 2025, r, live));
}

TEST_F(NapArchiveTest, AnUnreadableArchiveIsNotWrittenOver) {
  std::filesystem::create_directories(dir / "Archives");
  // The file exists but is no table, so the move has to stop before it changes anything.
  WriteFileText(dir / "Archives" / "NAP_2004.dat", "not a table");
  RecordFileBuilder()
      .Add(TestRecord(1).Raw(DeclarationTag(1, 2004), Bytes(Declaration(11))))
      .WriteTo(dir / "NOIData.dat");
  ASSERT_TRUE(RegisterTable(kTableDeclarationData, "./NOIData.dat"));
  UpdateNapArchive(2004);
  RecordBuffer live{};
  ASSERT_TRUE(TableReadRecord(kTableDeclarationData, 1, live));
  Declaration1Record r;
  // The month is still in the live table, and the archive file below still has its old text.
  EXPECT_TRUE(ReadDeclarationMonth(1, 2004, r, live));
  EXPECT_EQ(ReadFileText(dir / "Archives" / "NAP_2004.dat"), "not a table");
}

TEST_F(NapArchiveTest, WriteMonthStartsARecordForANewEmployee) {
  // The table starts without records, so writing for employee 7 has to create one, while id 0 is
  // refused.
  RecordFileBuilder().WriteTo(dir / "NOIData.dat");
  ASSERT_TRUE(RegisterTable(kTableDeclarationData, "./NOIData.dat"));
  EXPECT_FALSE(WriteDeclarationMonth(0, 1, 2025, Declaration(1)));
  ASSERT_TRUE(WriteDeclarationMonth(7, 1, 2025, Declaration(1)));
  RecordBuffer live{};
  ASSERT_TRUE(TableReadRecord(kTableDeclarationData, 7, live));
  Declaration1Record r;
  ASSERT_TRUE(ReadDeclarationMonth(1, 2025, r, live));
  EXPECT_EQ(r.bytes[2], 1);
}

TEST_F(NapArchiveTest, AMonthThatCannotBeWrittenIsAFailure) {
  // A cut last slot: the table loads, but nothing is written over its file.
  auto bytes = RecordFileBuilder().Add(TestRecord(7)).Bytes();
  // One extra byte after the last whole record is enough to make the table write-protected, which
  // the assertion below confirms before the real check.
  bytes.push_back(0);
  WriteFileText(dir / "NOIData.dat", std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(RegisterTable(kTableDeclarationData, "./NOIData.dat"));
  ASSERT_TRUE(FindTable(kTableDeclarationData)->IsWriteProtected());
  // Drops the events recorded so far, so that the single event expected below comes from the
  // failed write.
  FreeTableEvents();
  RecordingEventSink sink;
  // The employee's record can be read and the month put into it; the failure comes from the final
  // write and must reach the caller as false.
  EXPECT_FALSE(WriteDeclarationMonth(7, 1, 2025, Declaration(1)));
  const auto events = sink.Take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, kEventFailure);
}
