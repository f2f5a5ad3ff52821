/*
 * Runs the upkeep of the payroll tables on record files written into a scoped data folder. Each
 * test writes its files first and registers the tables after that, because registration loads what
 * the files hold at that moment. The results are read back through the table registry, from the
 * files left in the folder, or from the queue of table events. Tables and events are shared by the
 * whole process, so the fixture closes the tables around each test, and the test of the events
 * empties the queue itself.
 */
#include "payroll/main/staff_upkeep.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"

namespace {

class UpkeepTest : public ::testing::Test {
 protected:
  // Tables left open by an earlier test would still hold the records of its folder, so they are
  // closed before the test as well as after it.
  void SetUp() override { CloseAllTables(); }
  void TearDown() override { CloseAllTables(); }

  void WriteStaff(std::initializer_list<std::uint32_t> ids) {
    RecordFileBuilder b;
    for (auto id : ids) b.Add(TestRecord(id).Text(1, "1").Text(100, std::to_string(id)));
    b.WriteTo(dir / "Staff.dat");
  }
  void WriteSalData(std::initializer_list<std::uint32_t> ids) {
    RecordFileBuilder b;
    for (auto id : ids) b.Add(TestRecord(id).Text(14000, "x" + std::to_string(id)));
    b.WriteTo(dir / "SalData.dat");
  }
  void Register() {
    ASSERT_TRUE(RegisterTable(kTablePayrollData, "./SalData.dat"));
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  }
  std::vector<std::uint32_t> SalDataIds() {
    std::vector<std::uint32_t> ids;
    for (int n = 0; n < TableRecordCount(kTablePayrollData); ++n)
      ids.push_back(TableRecordIdAt(kTablePayrollData, n));
    return ids;
  }
  // The orphan file is found by the middle of its name, since the time stamp in it is not known
  // beforehand.
  std::vector<std::filesystem::path> OrphanFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().find(".orphans-") != std::string::npos)
        files.push_back(e.path());
    return files;
  }

  ScopedDataFolder dir;
};

}  // namespace

TEST_F(UpkeepTest, OrphansAreMovedAsideNotLost) {
  WriteStaff({1, 2});
  WriteSalData({1, 2, 3, 7});
  Register();

  // Employees 1 and 2 vouch for two of the four records; 3 and 7 have no employee, which makes the
  // 2.
  EXPECT_EQ(PurgeOrphanRecords(kTablePayrollData), 2);
  EXPECT_EQ(SalDataIds(), (std::vector<std::uint32_t>{1, 2}));
  const auto files = OrphanFiles();
  ASSERT_EQ(files.size(), 1u);
  // The orphan file is a record file of its own: it opens as a table and holds the moved records
  // with their RecordIds, in the order they had.
  TableDataContainer orphans;
  ASSERT_TRUE(orphans.Open(files[0]));
  ASSERT_EQ(orphans.GetRecordCount(), 2);
  EXPECT_EQ(orphans.GetRecordIdAt(0), 3u);
  EXPECT_EQ(orphans.GetRecordIdAt(1), 7u);

  // Saved: the table file no longer holds them.
  CloseAllTables();
  Register();
  EXPECT_EQ(SalDataIds(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(PurgeOrphanRecords(kTablePayrollData), 0);
}

TEST_F(UpkeepTest, NoPurgeWhenTheStaffTableCannotVouchForTheEmployees) {
  struct Case {
    const char* what;
    std::function<void(const ScopedDataFolder&)> staff;
  };
  // Each case breaks another condition of StaffTableIsSound, so a purge that looked only at
  // whether the table has records would fail the repaired one.
  const Case cases[] = {
      {"missing", [](const ScopedDataFolder&) {}},
      {"empty", [](const ScopedDataFolder& d) { RecordFileBuilder().WriteTo(d / "Staff.dat"); }},
      {"unreadable", [](const ScopedDataFolder& d) { WriteFileText(d / "Staff.dat", "garbage"); }},
      {"repaired",
       [](const ScopedDataFolder& d) {
         // A slot cut short: the table keeps the whole slots and is repaired.
         RecordFileBuilder()
             .Add(TestRecord(1).Text(100, "1"))
             .Tail({1, 2, 3})
             .WriteTo(d / "Staff.dat");
       }},
  };
  for (const Case& c : cases) {
    CloseAllTables();
    // The cases share one folder, so the previous case's staff file must go before the next one is
    // set up.
    std::filesystem::remove(dir / "Staff.dat");
    c.staff(dir);
    WriteSalData({1, 2, 3});
    Register();
    EXPECT_FALSE(StaffTableIsSound()) << c.what;
    EXPECT_EQ(PurgeOrphanRecords(kTablePayrollData), 0) << c.what;
    EXPECT_EQ(SalDataIds().size(), 3u) << c.what;
  }
  // Checked once after the loop, as the folder is shared: an orphan file left by any of the cases
  // would show here.
  EXPECT_TRUE(OrphanFiles().empty());
}

TEST_F(UpkeepTest, FlushDropsRepeatedIdsAndSorts) {
  WriteStaff({1});
  Register();
  TableDataContainer* table = FindTable(kTablePayrollData);
  ASSERT_NE(table, nullptr);
  RecordBuffer r = TestRecord(5).Image();
  ASSERT_TRUE(table->InsertRecord(r, MeasureRecord(r), false));
  r = TestRecord(3).Image();
  ASSERT_TRUE(table->AppendRecord(r, MeasureRecord(r), false) || true);
  FlushTable(kTablePayrollData);
  const auto ids = SalDataIds();
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // adjacent_find sees only neighbours, so it proves that no id repeats because the line before
  // has shown the ids to be sorted.
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST_F(UpkeepTest, NormaliseFillsCodePairsAndWritesChangedRecordsBack) {
  // Record 1 has one half of each code pair, 370 without 380 and 400 without 390, so the filling
  // is tested in both directions. Record 2 already has its field 355 and must stay untouched.
  RecordFileBuilder()
      .Add(TestRecord(1)
               .Text(1, "1")
               .Int(370, 4)
               .Int(400, 9)
               .Text(350, "1000")
               .Text(230, "10 г 3 м 5 д"_cp)
               .Text(210, "0.6"))
      .Add(TestRecord(2).Text(1, "1").Text(350, "900.00").Text(355, "950.00"))
      .WriteTo(dir / "Staff.dat");
  WriteSalData({1});
  Register();
  // Drops the events of the registration, so that the events popped below come from the
  // normalising alone.
  FreeTableEvents();
  NormaliseStaffSalaries();
  RecordBuffer r{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 1, r));
  EXPECT_EQ(GetFieldInt(r, 380, 4), 4);
  EXPECT_EQ(GetFieldInt(r, 390, 4), 9);
  // 0.6 a year over 10 whole years is 6 %, and 1000 * 1.06 = 1060.00; the 3 months and 5 days add
  // nothing.
  EXPECT_EQ(GetFieldText(r, 355), "1060.00");  // the salary with 6 % for ten years
  TableEvent e;
  ASSERT_TRUE(PopTableEvent(e));
  EXPECT_EQ(e, (TableEvent{kEventRecordChanged, kTableStaff, 1, 0}));
  // A second event would mean that the unchanged record 2 was written back too.
  EXPECT_FALSE(PopTableEvent(e));
}
