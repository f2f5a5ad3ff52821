/*
 * Drives the two leave arrays through their public functions, mostly against real files in a
 * per-test data folder, and compares whole arrays or single lookups with written-out items. File
 * images are laid out byte by byte by small helpers, so loading is checked apart from the module's
 * own saving. Tests that need employees or AbsDays records add them to the fixture's lists before
 * Start, which writes and registers them. The arrays are program-wide, so the fixture's destructor
 * frees them between tests. The last test lets a child process change the same files between a
 * load and a save.
 */
#include "personnel/leave/leave_files.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>

#include "personnel/leave/leave_fixture.h"
#include "platform/numtext.h"
#include "shared/core/memory.h"
#include "testsupport/child_process.h"

namespace {

// A StructuredArray file image of items of the size.
std::vector<std::uint8_t> Image(std::size_t itemSize,
                                const std::vector<std::vector<std::uint8_t>>& items) {
  // Only three header fields are filled, the rest stays 0: the header size at offset 6, the item
  // size at 8 and the item count at 10. Rows are appended unchecked, so each must have exactly
  // itemSize bytes. Three 9-byte rows give 128 + 27 = 155 bytes.
  std::vector<std::uint8_t> bytes(StructuredArray::kFileHeaderSize, 0);
  WriteU16(&bytes[6], std::uint16_t(StructuredArray::kFileHeaderSize));
  WriteU16(&bytes[8], std::uint16_t(itemSize));
  WriteU32(&bytes[10], std::uint32_t(items.size()));
  for (const auto& item : items) bytes.insert(bytes.end(), item.begin(), item.end());
  return bytes;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // The length is passed along because the images contain zero bytes, at which a plain char
  // pointer would end the text.
  WriteFileText(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  // Each value is cut to its low byte, so wider numbers are given low byte first: 12000 is 0x2EE0
  // and is written 0xE0, 0x2E.
  for (const int v : values) bytes.push_back(std::uint8_t(v));
  return bytes;
}

std::vector<OldYearsRest> AllRests() {
  std::vector<OldYearsRest> items;
  // Items are taken in index order, so a comparison with the result checks the sorting as well as
  // the contents.
  for (int i = 0; i < OldYearsRestCount(); ++i) items.push_back(OldYearsRestAt(i));
  return items;
}

std::vector<StaffDueDaysEntry> AllDueDays() {
  std::vector<StaffDueDaysEntry> items;
  for (int i = 0; i < StaffDueDaysCount(); ++i) items.push_back(StaffDueDaysAt(i));
  return items;
}

class LeaveFilesTest : public LeaveDataTest {
 protected:
  void SetUp() override {
    // The default start year can fall back to the current year; a fixed one keeps the expected
    // values valid in later years. The base fixture's destructor restores the local clock.
    SetLeaveClockYear([] { return 2026; });
  }
};

TEST_F(LeaveFilesTest, OldItemLayoutsAreConvertedAndSavedAnew) {
  AddEmployee(7, "01.02.2005");
  AddEmployee(9, "01.02.2005");
  Start();
  // Out of order on purpose: the load sorts.
  WriteBytes(dir / "OldYearsRests.bin", Image(9, {Bytes({9, 0, 0, 0, 0xE0, 0x2E, 3, 0x2C, 0x01}),
                                                  Bytes({7, 0, 0, 0, 0xE1, 0x2E, 4, 5, 0}),
                                                  Bytes({7, 0, 0, 0, 0xE0, 0x2E, 1, 2, 0})}));
  LoadOldYearsRests();
  // In the 9-byte item of employee 9 the last three bytes are the 2010 rest 3 and the rest up to
  // 2009, 0x012C = 300, a value that needs both its bytes. The start year and the two later rests
  // are not in that layout and become 0.
  const std::vector<OldYearsRest> expected = {
      {7, 12000, 0, 0, 0, 1, 2}, {7, 12001, 0, 0, 0, 4, 5}, {9, 12000, 0, 0, 0, 3, 300}};
  EXPECT_EQ(AllRests(), expected);
  OldYearsRest found;
  ASSERT_TRUE(FindOldYearsRest(9, 12000, found));
  // Employee 9 has no absences and was hired in 2005, not after 2010, so the fixed clock year is
  // left. The lookup does not store it: the array reloaded below still has start year 0.
  EXPECT_EQ(found.startYear, 2026);  // no start year stored: the default
  EXPECT_EQ(found.restUpTo2009, 300);

  ASSERT_TRUE(SaveOldYearsRests());
  const auto saved = ReadFileBytes(dir / "OldYearsRests.bin");
  ASSERT_EQ(saved.size(), 128u + 3 * 13);
  // With 13 in the header the next load takes the items as they are, without conversion.
  EXPECT_EQ(ReadU16(&saved[8]), 13);
  LoadOldYearsRests();
  EXPECT_EQ(AllRests(), expected);

  // The 12-byte layout has a start year and a last-year rest.
  WriteBytes(dir / "OldYearsRests.bin",
             Image(12, {Bytes({7, 0, 0, 0, 0xE0, 0x2E, 0xDF, 0x07, 6, 1, 2, 0})}));
  LoadOldYearsRests();
  // The bytes 0xDF, 0x07 are 0x07DF = 2015. The rest of the year before last is the one field this
  // layout lacks, hence the 0 after the 6.
  const std::vector<OldYearsRest> twelve = {{7, 12000, 2015, 6, 0, 1, 2}};
  EXPECT_EQ(AllRests(), twelve);
}

TEST_F(LeaveFilesTest, BrokenFilesLoadEmpty) {
  Start();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"short", std::vector<std::uint8_t>(17, 0)},
      {"item size 11", Image(11, {std::vector<std::uint8_t>(11, 1)})},
      {"a count too large",
       [] {
         auto b = Image(13, {std::vector<std::uint8_t>(13, 1)});
         // The header now announces 2 items, 26 bytes, while only 13 follow it.
         WriteU32(&b[10], 2);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir / "OldYearsRests.bin", c.bytes);
    // The same images serve both files. Here the last one already fails by its item size, 13
    // instead of 12.
    WriteBytes(dir / "StaffDueDays.bin", c.bytes);
    LoadOldYearsRests();
    LoadStaffDueDays();
    // The array must exist even after a failed load, since updates are ignored without one.
    EXPECT_TRUE(OldYearsRestsExist());
    EXPECT_EQ(OldYearsRestCount(), 0);
    EXPECT_EQ(StaffDueDaysCount(), 0);
  }
  std::filesystem::remove(dir / "OldYearsRests.bin");
  LoadOldYearsRests();
  EXPECT_EQ(OldYearsRestCount(), 0);
}

TEST_F(LeaveFilesTest, TheDefaultStartYear) {
  AddEmployee(1, "01.06.2015");  // first absence in 2009
  AddEmployee(2, "15.03.2016");
  AddEmployee(3, "01.02.2005");
  AddEmployee(4, "1.2.2016");    // not ten characters
  AddEmployee(5, "31.02.2016");  // no such day
  AddEmployee(6);
  AddEmployee(7, "01.06.2015");  // first absence in 2012
  Start();
  // The later absence is handed over first, yet 2009 is the first year expected below.
  SetAbsences(
      1, {Absence(12000, {3, 8, 2016}, {5, 8, 2016}), Absence(12000, {1, 7, 2009}, {3, 7, 2009})});
  SetAbsences(7, {Absence(12000, {1, 7, 2012}, {3, 7, 2012})});
  // Employee 1 gets 2011 from his 2009 absence despite the hire in 2015. For employee 7 the
  // absence of 2012 is too late for that rule, so his hire year counts. The unreadable dates of 4
  // and 5 count like the missing one of 6 and give the clock year, not 2016.
  const std::pair<std::uint32_t, int> cases[] = {{1, 2011}, {2, 2016}, {3, 2026}, {4, 2026},
                                                 {5, 2026}, {6, 2026}, {7, 2015}};
  for (const auto& [employee, year] : cases) {
    SCOPED_TRACE(employee);
    EXPECT_EQ(DefaultLeaveStartYear(employee), year);
  }
  EXPECT_EQ(FirstAbsenceYear(1), 2009);
  EXPECT_EQ(FirstAbsenceYear(2), 0);
}

TEST_F(LeaveFilesTest, UpdatesKeepTheOrderAndOneStartYearPerEmployee) {
  Start();
  CreateOldYearsRests();
  UpdateOldYearsRest({5, 12000, 2015, 1, 2, 3, 4});
  UpdateOldYearsRest({3, 12000, 2012, 0, 0, 0, 0});
  UpdateOldYearsRest({5, 13000, 2015, 0, 0, 0, 0});
  UpdateOldYearsRest({5, 12001, 2015, 0, 0, 0, 0});
  UpdateOldYearsRest({0, 12001, 2015, 0, 0, 0, 0});  // no employee
  UpdateOldYearsRest({4, 0, 2015, 0, 0, 0, 0});      // no kind
  // A new start year for one kind is the employee's for all his kinds.
  UpdateOldYearsRest({5, 12001, 2018, 7, 0, 0, 0});
  // The last update overwrites the rests of kind 12001 only, but puts 2018 into all three items of
  // employee 5; employee 3 keeps 2012.
  const std::vector<OldYearsRest> expected = {{3, 12000, 2012, 0, 0, 0, 0},
                                              {5, 12000, 2018, 1, 2, 3, 4},
                                              {5, 12001, 2018, 7, 0, 0, 0},
                                              {5, 13000, 2018, 0, 0, 0, 0}};
  EXPECT_EQ(AllRests(), expected);
  EXPECT_EQ(FindOldYearsRestsOfEmployee(5), 1);
  EXPECT_EQ(FindOldYearsRestsOfEmployee(4), -1);
  OldYearsRest found;
  EXPECT_FALSE(FindOldYearsRest(5, 12005, found));
  // Even without an item of the kind, the start year comes from the employee's first item, not
  // from the default.
  EXPECT_EQ(found, (OldYearsRest{5, 12005, 2018, 0, 0, 0, 0}));
  FreeOldYearsRests();
  UpdateOldYearsRest({5, 12000, 2015, 1, 2, 3, 4});  // no array: nothing
  EXPECT_FALSE(OldYearsRestsExist());
  EXPECT_FALSE(SaveOldYearsRests());
}

TEST(LeaveFileSearch, TheFirstItemOfAnEmployeeAmongMany) {
  std::vector<std::uint8_t> items;
  // A search that lands inside the run of 4s must still answer with its start, index 1. 0x80000000
  // would be negative as a signed number and sort before 2, so the keys have to be compared
  // unsigned.
  const std::uint32_t keys[] = {2, 4, 4, 4, 4, 4, 4, 9, 0x80000000u, 0x80000000u};
  for (const std::uint32_t key : keys) {
    // Two bytes follow the key, so the search must step by the item size, not by the key's.
    std::array<std::uint8_t, 6> item{};
    WriteU32(item.data(), key);
    items.insert(items.end(), item.begin(), item.end());
  }
  const int count = int(std::size(keys));
  const std::pair<std::uint32_t, int> cases[] = {{2, 0},  {4, 1},   {9, 7}, {0x80000000u, 8},
                                                 {3, -1}, {10, -1}, {0, -1}};
  for (const auto& [key, index] : cases) {
    SCOPED_TRACE(key);
    EXPECT_EQ(FindFirstItemOfEmployee(key, items.data(), count, 6), index);
  }
  EXPECT_EQ(FindFirstItemOfEmployee(4, nullptr, count, 6), -1);
  EXPECT_EQ(FindFirstItemOfEmployee(4, items.data(), 0, 6), -1);
}

TEST_F(LeaveFilesTest, DueDaysAreFoundUpdatedAndSaved) {
  Start();
  LoadStaffDueDays();
  UpdateStaffDueDays({8, 12000, 2025, 20, 0, 0, 0});
  UpdateStaffDueDays({3, 12000, 2025, 22, 0, 0, 0});
  // The year is part of the key, so this entry stands beside that of 2025 and is not touched by
  // the overwriting below.
  UpdateStaffDueDays({8, 12000, 2024, 18, 1, 4, 2});
  UpdateStaffDueDays({8, 12000, 2025, 25, 0, 0, 0});  // overwritten whole
  UpdateStaffDueDays({8, 12000, 0, 25, 0, 0, 0});     // no year: ignored
  const std::vector<StaffDueDaysEntry> expected = {
      {3, 12000, 2025, 22, 0, 0, 0}, {8, 12000, 2024, 18, 1, 4, 2}, {8, 12000, 2025, 25, 0, 0, 0}};
  EXPECT_EQ(AllDueDays(), expected);
  StaffDueDaysEntry found;
  EXPECT_TRUE(FindStaffDueDays(8, 12000, 2024, found));
  EXPECT_EQ(found, expected[1]);
  EXPECT_FALSE(FindStaffDueDays(8, 12000, 2023, found));
  // The variable still held the entry of 2024, so the zeros show that a failed lookup clears what
  // was there.
  EXPECT_EQ(found, (StaffDueDaysEntry{8, 12000, 2023, 0, 0, 0, 0}));
  EXPECT_EQ(FindStaffDueDaysOfEmployee(8), 1);

  ASSERT_TRUE(SaveStaffDueDays());
  EXPECT_EQ(ReadFileBytes(dir / "StaffDueDays.bin").size(), 128u + 3 * 12);
  FreeStaffDueDays();
  LoadStaffDueDays();
  EXPECT_EQ(AllDueDays(), expected);
}

TEST_F(LeaveFilesTest, SeedingCopiesTheEntriesOf2009To2011Once) {
  // 2008 and 2012 lie just outside the copied years. The due days 0x116 of 2010 keep only their
  // low byte, 0x16 = 22.
  absDays.push_back(AbsDaysRecord(6, {{12000, 2008, 20},
                                      {12000, 2009, 21},
                                      {12000, 2010, 0x116},
                                      {12000, 2011, 23},
                                      {12000, 2012, 24}}));
  absDays.push_back(AbsDaysRecord(2, {{12000, 2011, 19}, {12000, 1, 0, 0, 0, 5}}).Deleted());
  Start();
  LoadStaffDueDays();
  SeedStaffDueDays();
  const std::vector<StaffDueDaysEntry> expected = {{2, 12000, 2011, 19, 0, 0, 0},
                                                   {6, 12000, 2009, 21, 0, 0, 0},
                                                   {6, 12000, 2010, 0x16, 0, 0, 0},
                                                   {6, 12000, 2011, 23, 0, 0, 0}};
  EXPECT_EQ(AllDueDays(), expected);
  EXPECT_FALSE(std::filesystem::exists(dir / "StaffDueDays.bin"));  // not saved here

  UpdateStaffDueDays({6, 12000, 2011, 30, 0, 0, 0});
  ASSERT_TRUE(SaveStaffDueDays());
  LoadStaffDueDays();
  // The array is no longer empty, so this call must change nothing; a second copying would bring
  // back 23 for 2011.
  SeedStaffDueDays();
  StaffDueDaysEntry found;
  ASSERT_TRUE(FindStaffDueDays(6, 12000, 2011, found));
  EXPECT_EQ(found.dueDays, 30);
  EXPECT_EQ(StaffDueDaysCount(), 4);
}

}  // namespace

namespace {

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string hex;
  // Two digits per byte keep the leading zeros, and as text the item can pass as a program
  // argument, which cannot hold zero bytes.
  for (const std::uint8_t b : bytes) hex += StrPrintf("%02x", b);
  return hex;
}

// The other session of the program puts one item into the file, while this
// one holds the file loaded; it waits for the test's word.
void OtherSessionPuts(const std::filesystem::path& file, std::size_t itemSize,
                      std::size_t keyLength, std::span<const std::uint8_t> item) {
  ChildProcess other({DataWriterProgram().string(), "item", file.string(), std::to_string(itemSize),
                      std::to_string(keyLength), Hex(item)});
  // A failed ASSERT leaves only this helper; the calling test goes on with its next step.
  ASSERT_EQ(other.ReadLine(), "ready");
  ASSERT_TRUE(other.Send("go"));
  ASSERT_EQ(other.ReadLine(), "ok");
  EXPECT_EQ(other.Wait(), 0);
}

}  // namespace

// Two sessions on one folder: each one's save puts its own changes into the
// file as the other left it, so neither loses the other's employees.
TEST_F(LeaveFilesTest, ASaveKeepsWhatAnotherSessionSavedMeanwhile) {
  Start();
  CreateStaffDueDays();
  UpdateStaffDueDays({1, 12000, 2025, 20, 0, 0, 0});
  UpdateStaffDueDays({2, 12000, 2025, 20, 0, 0, 0});
  ASSERT_TRUE(SaveStaffDueDays());
  // From here the file as just read is the state against which this session's own changes count.
  LoadStaffDueDays();

  // The other session changes employee 2 and adds employee 3.
  std::array<std::uint8_t, kStaffDueDaysEntrySize> item{};
  StoreStaffDueDaysEntry({2, 12000, 2025, 25, 0, 0, 0}, item);
  // The key of 8 bytes is employee, kind and year (4 + 2 + 2).
  OtherSessionPuts(GetStaffDueDaysPath(), item.size(), 8, item);
  StoreStaffDueDaysEntry({3, 12000, 2025, 18, 1, 2, 3}, item);
  OtherSessionPuts(GetStaffDueDaysPath(), item.size(), 8, item);

  // This one changes employee 1 and saves.
  UpdateStaffDueDays({1, 12000, 2025, 30, 0, 0, 0});
  // Employee 2 still has 20 days in this session's memory, but unchanged since the load, so the
  // other session's 25 must win. Only employee 1's 30 is a change of this session.
  ASSERT_TRUE(SaveStaffDueDays());
  const std::vector<StaffDueDaysEntry> expected = {
      {1, 12000, 2025, 30, 0, 0, 0}, {2, 12000, 2025, 25, 0, 0, 0}, {3, 12000, 2025, 18, 1, 2, 3}};
  // The array itself must hold the merged items right after the save, before any reload.
  EXPECT_EQ(AllDueDays(), expected);
  FreeStaffDueDays();
  LoadStaffDueDays();
  EXPECT_EQ(AllDueDays(), expected);

  // The opening rests alike: the other session's start year of employee 2
  // stays beside this one's rests of employee 1.
  CreateOldYearsRests();
  UpdateOldYearsRest({1, 12000, 2020, 1, 0, 0, 0});
  UpdateOldYearsRest({2, 12000, 2020, 1, 0, 0, 0});
  ASSERT_TRUE(SaveOldYearsRests());
  LoadOldYearsRests();
  std::array<std::uint8_t, kOldYearsRestSize> rest{};
  StoreOldYearsRest({2, 12000, 2022, 5, 0, 0, 0}, rest);
  // The key here is employee and kind only, 4 + 2 = 6 bytes; the start year belongs to the
  // contents, so 2022 replaces 2020 in the same item.
  OtherSessionPuts(GetOldYearsRestsPath(), rest.size(), 6, rest);
  UpdateOldYearsRest({1, 12000, 2021, 7, 0, 0, 0});
  ASSERT_TRUE(SaveOldYearsRests());
  FreeOldYearsRests();
  LoadOldYearsRests();
  EXPECT_EQ(AllRests(), (std::vector<OldYearsRest>{{1, 12000, 2021, 7, 0, 0, 0},
                                                   {2, 12000, 2022, 5, 0, 0, 0}}));
}
