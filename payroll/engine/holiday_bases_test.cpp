#include "payroll/engine/holiday_bases.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "payroll/engine/engine_scope.h"
#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/core/layout_cursor.h"
#include "shared/records/codec.h"
#include "shared/records/errors_log.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

std::vector<std::uint8_t> EntryBytes(const StaffHolidayBase& entry) {
  std::vector<std::uint8_t> bytes(kStaffHolidayBaseSize);
  StoreStaffHolidayBase(entry, SpanAt<kStaffHolidayBaseSize>(bytes, 0));
  return bytes;
}

StaffHolidayBase Entry(std::uint32_t id, std::uint16_t year, int month = 0,
                       std::int32_t cents = 0) {
  StaffHolidayBase e{id, year, {}};
  if (month) e.bases[std::size_t(month - 1)] = cents;
  return e;
}

TEST(StaffHolidayBaseEntry, FiftyFourBytes) {
  StaffHolidayBase e = Entry(0x01020304, 2025, 1, 123456);
  e.bases[11] = -2;
  const auto b = EntryBytes(e);
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(b[3], 1);
  EXPECT_EQ(ReadU16(&b[4]), 2025);
  EXPECT_EQ(ReadI32(&b[6]), 123456);
  EXPECT_EQ(ReadI32(&b[50]), -2);
  EXPECT_EQ(ParseStaffHolidayBase(SpanAt<kStaffHolidayBaseSize>(b, 0)), e);
}

class HolidayBasesTest : public ::testing::Test {
 protected:
  // The file as it is on disk, entry by entry.
  std::vector<StaffHolidayBase> OnDisk() const {
    const auto bytes = ReadFileBytes(dir / "StaffHolidayBases.bin");
    std::vector<StaffHolidayBase> entries;
    for (std::size_t at = 0; at + kStaffHolidayBaseSize <= bytes.size();
         at += kStaffHolidayBaseSize)
      entries.push_back(ParseStaffHolidayBase(SpanAt<kStaffHolidayBaseSize>(bytes, at)));
    return entries;
  }

  void WriteEntries(const std::vector<StaffHolidayBase>& entries,
                    std::vector<std::uint8_t> tail = {}) {
    std::vector<std::uint8_t> bytes;
    for (const auto& e : entries) {
      const auto b = EntryBytes(e);
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    ASSERT_TRUE(
        WriteWholeFile(dir / "StaffHolidayBases.bin", std::span<const std::uint8_t>(bytes)));
  }

  // The stored base, or -1 when there is none.
  static double Base(std::uint32_t id, int month, int year) {
    double base = 0;
    return GetHolidayBase(id, month, year, base) ? base : -1;
  }

  ScopedDataFolder dir;
  PayrollEngineScope engine_;
};

TEST_F(HolidayBasesTest, EntriesAreKeptInOrderAndFoundAgain) {
  EXPECT_EQ(OpenStaffHolidayBases(), 0);  // made empty when missing
  ASSERT_TRUE(std::filesystem::exists(dir / "StaffHolidayBases.bin"));
  EXPECT_TRUE(SaveHolidayBase(5, 3, 2024, 100000));
  EXPECT_TRUE(SaveHolidayBase(3, 1, 2025, 200000));
  EXPECT_TRUE(SaveHolidayBase(5, 12, 2022, 300000));
  EXPECT_TRUE(SaveHolidayBase(9, 6, 2024, 400000));
  // A new year of an existing employee goes right after his last year.
  EXPECT_TRUE(SaveHolidayBase(5, 2, 2025, 500000));
  EXPECT_EQ(OnDisk(),
            (std::vector<StaffHolidayBase>{Entry(3, 2025, 1, 200000), Entry(5, 2022, 12, 300000),
                                           Entry(5, 2024, 3, 100000), Entry(5, 2025, 2, 500000),
                                           Entry(9, 2024, 6, 400000)}));
  EXPECT_EQ(StaffHolidayBaseCount(), 5);

  EXPECT_DOUBLE_EQ(Base(5, 3, 2024), 1000.00);
  EXPECT_DOUBLE_EQ(Base(5, 2, 2025), 5000.00);
  EXPECT_DOUBLE_EQ(Base(9, 6, 2024), 4000.00);
  EXPECT_EQ(Base(5, 4, 2024), -1);  // an empty slot
  EXPECT_EQ(Base(5, 3, 2023), -1);  // no entry of the year
  EXPECT_EQ(Base(4, 3, 2024), -1);  // nobody
  EXPECT_EQ(Base(5, 13, 2024), -1);
  EXPECT_FALSE(SaveHolidayBase(5, 0, 2024, 1));
  EXPECT_FALSE(SaveHolidayBase(5, 13, 2024, 1));
}

TEST_F(HolidayBasesTest, WritesAfterAnInsertionReachTheNewFile) {
  OpenStaffHolidayBases();
  ASSERT_TRUE(SaveHolidayBase(5, 3, 2024, 100));
  ASSERT_TRUE(SaveHolidayBase(7, 3, 2024, 200));  // replaces the file
  // Overwritten in place: the handle must be on the file now at the path.
  ASSERT_TRUE(SaveHolidayBase(5, 4, 2024, 300));
  ASSERT_TRUE(SaveHolidayBase(7, 5, 2024, 400));
  StaffHolidayBase five = Entry(5, 2024, 3, 100), seven = Entry(7, 2024, 3, 200);
  five.bases[3] = 300;
  seven.bases[4] = 400;
  EXPECT_EQ(OnDisk(), (std::vector<StaffHolidayBase>{five, seven}));
  // Opened again, the file says the same.
  CloseStaffHolidayBases();
  EXPECT_EQ(OpenStaffHolidayBases(), 2);
  EXPECT_DOUBLE_EQ(Base(5, 4, 2024), 3.00);
  EXPECT_DOUBLE_EQ(Base(7, 5, 2024), 4.00);
}

// Many bases at once, as the one-time filling stores them: the entries the
// file has change, new ones go in at their places, all in one write.
TEST_F(HolidayBasesTest, ManyBasesAreStoredTogether) {
  WriteEntries({Entry(3, 2025, 1, 100), Entry(8, 2025, 1, 800)});
  ASSERT_EQ(OpenStaffHolidayBases(), 2);
  const HolidayBaseToStore bases[] = {
      {8, 2, 2025, 820}, {9, 1, 2025, 900}, {1, 1, 2025, 10},
      {3, 2, 2025, 120}, {1, 2, 2025, 20},  {8, 1, 2024, 8},
  };
  ASSERT_TRUE(SaveHolidayBases(bases));
  StaffHolidayBase one = Entry(1, 2025, 1, 10), three = Entry(3, 2025, 1, 100),
                   eight = Entry(8, 2025, 1, 800);
  one.bases[1] = 20;
  three.bases[1] = 120;
  eight.bases[1] = 820;
  EXPECT_EQ(OnDisk(), (std::vector<StaffHolidayBase>{one, three, Entry(8, 2024, 1, 8), eight,
                                                     Entry(9, 2025, 1, 900)}));
  EXPECT_DOUBLE_EQ(Base(8, 2, 2025), 8.20);
  // One month out of range stores none of them.
  const HolidayBaseToStore unfit[] = {{3, 3, 2025, 130}, {3, 13, 2025, 1}};
  EXPECT_FALSE(SaveHolidayBases(unfit));
  EXPECT_EQ(Base(3, 3, 2025), -1);
}

TEST_F(HolidayBasesTest, NothingIsWrittenWhileTheFileIsClosed) {
  WriteEntries({Entry(5, 2024, 3, 100), Entry(7, 2024, 3, 200)});
  const auto before = ReadFileBytes(dir / "StaffHolidayBases.bin");
  ASSERT_EQ(OpenStaffHolidayBases(), 2);
  CloseStaffHolidayBases();
  EXPECT_FALSE(StaffHolidayBasesOpen());
  EXPECT_FALSE(SaveHolidayBase(9, 1, 2025, 300));  // would be an insertion
  EXPECT_FALSE(SaveHolidayBase(5, 3, 2024, 300));  // would be in place
  EXPECT_EQ(Base(5, 3, 2024), -1);                 // reads find nothing
  EXPECT_EQ(ReadFileBytes(dir / "StaffHolidayBases.bin"), before);
  ASSERT_EQ(OpenStaffHolidayBases(), 2);
  EXPECT_DOUBLE_EQ(Base(5, 3, 2024), 1.00);
}

// The open file is not held: another program takes it for writing at once,
// what it wrote (an entry added, the file replaced) is read here, and this
// program's next entry goes in beside it.
TEST_F(HolidayBasesTest, AnotherProgramWritesTheFileWhileItIsOpenHere) {
  WriteEntries({Entry(5, 2024, 3, 100)});
  ASSERT_EQ(OpenStaffHolidayBases(), 1);
  EXPECT_DOUBLE_EQ(Base(5, 3, 2024), 1.00);
  {
    const ScopedEnvironment quick("DATA_WRITER_RETRY_MS", "50");
    ChildProcess other(
        {DataWriterProgram().string(), "hold", (dir / "StaffHolidayBases.bin").string()});
    EXPECT_EQ(other.ReadLine(), "held");
  }
  std::vector<std::uint8_t> theirs;
  for (const auto& e : {Entry(5, 2024, 3, 100), Entry(7, 2024, 3, 200)}) {
    const auto b = EntryBytes(e);
    theirs.insert(theirs.end(), b.begin(), b.end());
  }
  ASSERT_TRUE(WriteFileAtomic(dir / "StaffHolidayBases.bin", theirs));
  EXPECT_DOUBLE_EQ(Base(7, 3, 2024), 2.00);
  EXPECT_EQ(StaffHolidayBaseCount(), 2);
  ASSERT_TRUE(SaveHolidayBase(6, 1, 2025, 300));
  EXPECT_EQ(OnDisk(), (std::vector<StaffHolidayBase>{Entry(5, 2024, 3, 100), Entry(6, 2025, 1, 300),
                                                     Entry(7, 2024, 3, 200)}));
}

// A file with an entry per employee and month (as a faulty writer leaves
// it): every month is read, and a write merges the entries of its employee
// and year into one, the others copied as they are.  A month two entries
// hold differently has no base, and a write there is refused.
TEST_F(HolidayBasesTest, EntriesOfOneEmployeeAndYearAreReadAndWrittenTogether) {
  const std::vector<StaffHolidayBase> split = {
      Entry(1, 2025, 1, 100), Entry(1, 2025, 2, 200), Entry(1, 2026, 1, 300),
      Entry(2, 2025, 1, 400), Entry(2, 2025, 2, 500), Entry(2, 2025, 2, 500)};
  WriteEntries(split);
  EXPECT_EQ(OpenStaffHolidayBases(), 6);
  EXPECT_DOUBLE_EQ(Base(1, 1, 2025), 1.00);
  EXPECT_DOUBLE_EQ(Base(1, 2, 2025), 2.00);
  EXPECT_DOUBLE_EQ(Base(1, 1, 2026), 3.00);
  EXPECT_DOUBLE_EQ(Base(2, 2, 2025), 5.00);
  EXPECT_EQ(Base(1, 3, 2025), -1);

  ASSERT_TRUE(SaveHolidayBase(1, 3, 2025, 600));
  StaffHolidayBase merged = Entry(1, 2025, 1, 100);
  merged.bases[1] = 200;
  merged.bases[2] = 600;
  EXPECT_EQ(OnDisk(), (std::vector<StaffHolidayBase>{merged, split[2], split[3], split[4],
                                                     split[5]}));
  // A base put back to none is none, whatever another entry held.
  ASSERT_TRUE(SaveHolidayBases(std::array{HolidayBaseToStore{2, 2, 2025, 0},
                                          HolidayBaseToStore{2, 3, 2025, 700}}));
  StaffHolidayBase second = Entry(2, 2025, 1, 400);
  second.bases[2] = 700;
  EXPECT_EQ(OnDisk(), (std::vector<StaffHolidayBase>{merged, split[2], second}));
  EXPECT_EQ(Base(2, 2, 2025), -1);

  // Two bases of one month.
  CloseStaffHolidayBases();
  WriteEntries({Entry(1, 2025, 1, 100), Entry(1, 2025, 1, 150), Entry(1, 2025, 2, 200)});
  const auto damaged = ReadFileBytes(dir / "StaffHolidayBases.bin");
  OpenStaffHolidayBases();
  EXPECT_EQ(Base(1, 1, 2025), -1);
  EXPECT_DOUBLE_EQ(Base(1, 2, 2025), 2.00);
  EXPECT_FALSE(SaveHolidayBase(1, 3, 2025, 600));
  EXPECT_EQ(ReadFileBytes(dir / "StaffHolidayBases.bin"), damaged);
  // Another employee's entries are written as usual.
  EXPECT_TRUE(SaveHolidayBase(2, 3, 2025, 600));
  EXPECT_EQ(OnDisk().size(), 4u);
}

// Bases of several employees, the entries of one of whom for the year are
// damaged: without the damaged keys asked for, none is stored; with them,
// the others are stored and the damaged one named, its entries left as
// they are.
TEST_F(HolidayBasesTest, TheBasesOfADamagedEmployeeAndYearAreLeftOutAndNamed) {
  WriteEntries({Entry(1, 2025, 1, 100), Entry(2, 2025, 1, 400), Entry(2, 2025, 1, 450),
                Entry(3, 2025, 1, 700)});
  const auto damagedFile = ReadFileBytes(dir / "StaffHolidayBases.bin");
  ASSERT_EQ(OpenStaffHolidayBases(), 4);
  const HolidayBaseToStore bases[] = {
      {1, 2, 2025, 200}, {2, 2, 2025, 500}, {3, 2, 2025, 800}, {4, 1, 2024, 900}};
  EXPECT_FALSE(SaveHolidayBases(bases));
  EXPECT_EQ(ReadFileBytes(dir / "StaffHolidayBases.bin"), damagedFile);

  std::vector<HolidayBaseKey> damaged;
  EXPECT_TRUE(SaveHolidayBases(bases, &damaged));
  EXPECT_EQ(damaged, (std::vector<HolidayBaseKey>{{2, 2025}}));
  StaffHolidayBase first = Entry(1, 2025, 1, 100), third = Entry(3, 2025, 1, 700);
  first.bases[1] = 200;
  third.bases[1] = 800;
  EXPECT_EQ(OnDisk(), (std::vector<StaffHolidayBase>{first, Entry(2, 2025, 1, 400),
                                                     Entry(2, 2025, 1, 450), third,
                                                     Entry(4, 2024, 1, 900)}));
  // One base of the damaged key: refused, and the key named.
  EXPECT_FALSE(SaveHolidayBase(2, 3, 2025, 600, &damaged));
  EXPECT_EQ(damaged, (std::vector<HolidayBaseKey>{{2, 2025}}));
  EXPECT_EQ(HolidayBasesDamagedText(damaged),
            "Файлът е повреден при записите на служител 2 за 2025 г.:"_cp.view());
  EXPECT_EQ(Base(2, 3, 2025), -1);
}

TEST_F(HolidayBasesTest, APartialEntryIsSetAsideAndTheWholeEntriesRead) {
  WriteEntries({Entry(5, 2024, 3, 100), Entry(7, 2024, 3, 200)}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const auto original = ReadFileBytes(dir / "StaffHolidayBases.bin");
  ASSERT_EQ(original.size(), 118u);
  EXPECT_EQ(OpenStaffHolidayBases(), 2);
  EXPECT_EQ(ReadFileBytes(dir / "StaffHolidayBases.bin.bak"), original);
  EXPECT_EQ(ReadFileBytes(dir / "StaffHolidayBases.bin").size(), 108u);
  EXPECT_DOUBLE_EQ(Base(7, 3, 2024), 2.00);
  EXPECT_NE(ReadFileText(GetErrorsLogPath()).find("StaffHolidayBases.bin.bak"), std::string::npos);
  EXPECT_TRUE(TakeTableErrorsLogged());
  // The repaired file takes new entries as usual.
  EXPECT_TRUE(SaveHolidayBase(6, 1, 2025, 300));
  EXPECT_EQ(OnDisk().size(), 3u);

  // A second damaged file keeps the first original too.
  CloseStaffHolidayBases();
  WriteEntries({Entry(5, 2024, 3, 100)}, {1});
  EXPECT_EQ(OpenStaffHolidayBases(), 1);
  EXPECT_EQ(ReadFileBytes(dir / "StaffHolidayBases.bin.bak"), original);
  EXPECT_EQ(ReadFileBytes(dir / "StaffHolidayBases.bin.1.bak").size(), 55u);
}

}  // namespace
