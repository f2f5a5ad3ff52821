#include "shared/records/staff_order.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shared/core/files.h"
#include "shared/records/kept_data.h"
#include "shared/records/registry_scope.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/recording_event_sink.h"

namespace {

using Ids = std::vector<std::uint32_t>;

// A staff record: employer, division, employee number, contract kind.
TestRecord Staff(std::uint32_t id, std::int32_t employer, std::int32_t division,
                 std::string_view number, std::string_view kind = "1") {
  TestRecord r(id);
  if (employer != 0) r.Int(kStaffFieldEmployer, employer);
  if (division != 0) r.Int(kStaffFieldDivision, division);
  if (!number.empty()) r.Text(kStaffFieldNumber, number);
  if (!kind.empty()) r.Text(kStaffFieldContractKind, kind);
  return r;
}

std::string IndexBytes(const Ids& ids) {
  std::string bytes(ids.size() * 4, '\0');
  for (std::size_t i = 0; i < ids.size(); ++i)
    WriteU32(reinterpret_cast<std::uint8_t*>(bytes.data() + i * 4), ids[i]);
  return bytes;
}

class StaffOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DiscardStaffIndex();
    SetStaffFilter({});
  }
  void TearDown() override {
    DiscardStaffIndex();
    SetStaffFilter({});
  }

  // Registers the employers (table 1300) and the staff (table 1000).
  void RegisterStaff(const std::vector<TestRecord>& staff, const Ids& employers = {1, 2}) {
    RecordFileBuilder e;
    for (std::uint32_t id : employers)
      e.Add(TestRecord(id).Text(1, "Employer " + std::to_string(id)));
    e.WriteTo(dir / "Employers.dat");
    RecordFileBuilder s;
    for (const TestRecord& r : staff) s.Add(r);
    s.WriteTo(dir / "Staff.dat");
    ASSERT_TRUE(RegisterTable(kTableEmployers, "./Employers.dat"));
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  }

  void WriteIndex(const Ids& ids, std::string_view tail = {}) {
    WriteFileText(dir / "Staff.ndx", IndexBytes(ids) + std::string(tail));
  }

  // The walk through the current filter, forwards and backwards.
  static Ids WalkForward() {
    Ids ids;
    for (std::uint32_t id = FirstFilteredStaff(); id != 0; id = NextFilteredStaff(id))
      ids.push_back(id);
    return ids;
  }
  static Ids WalkBackward() {
    Ids ids;
    for (std::uint32_t id = LastFilteredStaff(); id != 0; id = PrevFilteredStaff(id))
      ids.insert(ids.begin(), id);
    return ids;
  }

  ScopedDataFolder dir;
  TableRegistryScope tables_;
};

}  // namespace

TEST(StaffOrderCompare, FirstDifferenceDecides) {
  struct Case {
    const char* name;
    StaffOrderKey a, b;
    int expected;
  } cases[] = {
      {"in the list first", {9, 9, "9", false}, {1, 1, "1", true}, -1},
      {"employer ascending", {1, 5, "5", false}, {2, 1, "1", false}, -1},
      {"employer 0 last", {0, 1, "1", false}, {7, 1, "1", false}, 1},
      {"division ascending", {1, 3, "1", false}, {1, 4, "0", false}, -1},
      {"division 0 last", {1, 0, "1", false}, {1, 9, "2", false}, 1},
      {"number by bytes: 10 before 9", {1, 1, "10", false}, {1, 1, "9", false}, -1},
      {"empty number last", {1, 1, "", false}, {1, 1, "99", false}, 1},
      {"Cyrillic after digits", {1, 1, "\xC0", false}, {1, 1, "5", false}, 1},
      {"equal", {1, 1, "12", true}, {1, 1, "12", true}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareStaffOrder(c.a, c.b), c.expected) << c.name;
    EXPECT_EQ(CompareStaffOrder(c.b, c.a), -c.expected) << c.name;
  }
}

TEST_F(StaffOrderTest, BuildSortsByEmployerDivisionAndNumber) {
  const std::string long1 = std::string(30, 'A').append("1");
  const std::string long2 = std::string(30, 'A').append("0");
  RegisterStaff({
      Staff(1, 2, 1, "5"),
      Staff(2, 1, 0, "1"),  // no division: after the divisions of employer 1
      Staff(3, 1, 1, "9"),
      Staff(4, 1, 1, "10"),           // "10" before "9"
      Staff(5, 1, 1, "3").Deleted(),  // out of the list: last
      Staff(6, 0, 1, "1"),            // no employer: after every employer
      Staff(7, 2, 1, long1),          // equal in their first 30 bytes: table order
      Staff(8, 2, 1, long2),
      Staff(9, 1, 2, ""),
  });
  BuildStaffIndex();
  EXPECT_EQ(GetStaffOrder(), (Ids{4, 3, 9, 2, 1, 7, 8, 6, 5}));
  EXPECT_FALSE(IsStaffOrderChanged());
}

TEST_F(StaffOrderTest, LoadReconcilesTheStoredOrderWithTheTable) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: no Staff.ndx
    Ids expected;
  } cases[] = {
      {"no file: built", std::nullopt, {2, 3, 1, 4}},
      {"empty file: built", std::string(), {2, 3, 1, 4}},
      {"stored order kept", IndexBytes({4, 1, 3, 2}), {4, 1, 3, 2}},
      {"removed id dropped, new ids appended in table order", IndexBytes({3, 77, 1}), {3, 1, 2, 4}},
      {"a repeated id keeps its first place", IndexBytes({3, 1, 3, 2, 1, 4}), {3, 1, 2, 4}},
      {"a broken last id is ignored", IndexBytes({4, 3}) + "\x01\x00", {4, 3, 1, 2}},
      {"id 0 dropped", IndexBytes({0, 2, 0}), {2, 1, 3, 4}},
  };
  RegisterStaff({Staff(1, 2, 1, "1"), Staff(2, 1, 1, "1"), Staff(3, 1, 1, "2"),
                 Staff(4, 1, 1, "3").Deleted()});
  for (const Case& c : cases) {
    EXPECT_TRUE(DeleteFileRetry(dir / "Staff.ndx"));
    if (c.file) WriteFileText(dir / "Staff.ndx", *c.file);
    LoadStaffIndex();
    EXPECT_EQ(GetStaffOrder(), c.expected) << c.name;
    EXPECT_FALSE(IsStaffOrderChanged()) << c.name;
    // Loading never writes the file.
    EXPECT_EQ(FileExists(dir / "Staff.ndx"), c.file.has_value()) << c.name;
    if (c.file) {
      EXPECT_EQ(ReadFileText(dir / "Staff.ndx"), *c.file) << c.name;
    }
  }
}

TEST_F(StaffOrderTest, LoadGivesAnEmployeeOutOfTheListAnExistingEmployer) {
  RegisterStaff(
      {
          Staff(1, 9, 1, "1").Deleted(),  // employer 9 no longer exists
          Staff(2, 0, 1, "2").Deleted(),  // no employer
          Staff(3, 6, 1, "3").Deleted(),  // a known employer stays
          Staff(4, 9, 1, "4"),            // in the list: left alone
      },
      {4, 6});
  WriteIndex({1, 2, 3, 4});
  FreeTableEvents();
  RecordingEventSink sink;
  LoadStaffIndex();
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 1, kStaffFieldEmployer, 4), 4);
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 2, kStaffFieldEmployer, 4), 4);
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 3, kStaffFieldEmployer, 4), 6);
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 4, kStaffFieldEmployer, 4), 9);
  EXPECT_EQ(sink.Take(), (std::vector<TableEvent>{{kEventRecordChanged, kTableStaff, 1, 0},
                                                  {kEventRecordChanged, kTableStaff, 2, 0}}));
}

TEST_F(StaffOrderTest, WithoutEmployersTheFieldIsRemovedOnce) {
  RegisterStaff({Staff(1, 9, 1, "1").Deleted(), Staff(2, 0, 1, "2").Deleted()}, {});
  WriteIndex({2, 1});
  FreeTableEvents();
  RecordingEventSink sink;
  LoadStaffIndex();
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 1, kStaffFieldEmployer, 4), 0);
  // Only the record that named an employer changed.
  EXPECT_EQ(sink.Take(), (std::vector<TableEvent>{{kEventRecordChanged, kTableStaff, 1, 0}}));
}

TEST_F(StaffOrderTest, SaveWritesTheIdsAndFreeSavesOnlyAChangedOrder) {
  RegisterStaff({Staff(1, 1, 1, "1"), Staff(2, 1, 1, "2")});
  LoadStaffIndex();
  FreeStaffIndex();
  EXPECT_FALSE(FileExists(dir / "Staff.ndx"));  // the payroll program writes no order
  EXPECT_FALSE(StaffIndexExists());

  LoadStaffIndex();
  AppendToStaffOrder(7);
  RemoveFromStaffOrder(1);
  FreeStaffIndex();
  EXPECT_EQ(ReadFileText(dir / "Staff.ndx"), IndexBytes({2, 7}));
  EXPECT_FALSE(IsStaffOrderChanged());

  ResetStaffIndex();
  EXPECT_TRUE(SaveStaffIndex());  // an empty order writes nothing
  EXPECT_EQ(ReadFileText(dir / "Staff.ndx"), IndexBytes({2, 7}));
}

// The user sorts the employees ("Пренареждане на служителите..."), and
// another program stores a staff record before this program ends: the look
// that takes up the table keeps the user's order, and the end saves it.
TEST_F(StaffOrderTest, TheUsersOrderSurvivesAnotherProgramsStoreOfAStaffRecord) {
  RegisterStaff({Staff(1, 1, 1, "1"), Staff(2, 1, 1, "2"), Staff(3, 1, 1, "3"),
                 Staff(4, 1, 1, "4")});
  LoadStaffIndex();
  ASSERT_EQ(GetStaffOrder(), Ids({1, 2, 3, 4}));
  SetStaffOrder(Ids{4, 3, 2, 1});
  ASSERT_TRUE(SetFieldAsTheOtherProgram(dir.path(), "Staff.dat", 2,
                                        kStaffFieldNumber.Number(), "22"));
  FollowKeptData();
  EXPECT_EQ(GetStaffOrder(), Ids({4, 3, 2, 1}));
  EXPECT_TRUE(IsStaffOrderChanged());
  FreeStaffIndex();
  EXPECT_EQ(ReadFileText(dir / "Staff.ndx"), IndexBytes({4, 3, 2, 1}));
}

TEST_F(StaffOrderTest, FilteredWalksOverTheOrder) {
  RegisterStaff({
      Staff(1, 1, 10, "1"),
      Staff(2, 1, 11, "2", "2"),
      Staff(3, 2, 10, "3"),
      Staff(4, 1, 10, "4").Deleted(),
      Staff(5, 2, 11, "5", "2"),
      Staff(6, 2, 10, "6").Deleted(),
      Staff(7, 1, 10, "7", " 2 "),
  });
  BuildStaffIndex();
  ASSERT_EQ(GetStaffOrder(), (Ids{1, 7, 2, 3, 5, 4, 6}));
  struct Case {
    const char* name;
    StaffFilter filter;
    Ids expected;
  } cases[] = {
      {"everyone in the list", {}, {1, 7, 2, 3, 5}},
      {"one employer", {1, 0, 0, false}, {1, 7, 2}},
      {"one division", {0, 10, 0, false}, {1, 7, 3}},
      {"employer and division", {2, 11, 0, false}, {5}},
      {"second contracts", {0, 0, 2, false}, {7, 2, 5}},
      {"main employment", {0, 0, 1, false}, {1, 3}},
      {"out of the list", {0, 0, 0, true}, {4, 6}},
      {"out of the list of one employer", {2, 10, 0, true}, {6}},
      {"out of the list ignores the kind", {0, 0, 2, true}, {4, 6}},
      {"nobody", {3, 0, 0, false}, {}},
  };
  for (const Case& c : cases) {
    SetStaffFilter(c.filter);
    EXPECT_EQ(GetStaffFilter(), c.filter) << c.name;
    EXPECT_EQ(WalkForward(), c.expected) << c.name;
    EXPECT_EQ(WalkBackward(), c.expected) << c.name;
    EXPECT_EQ(FilteredStaffIds(), c.expected) << c.name;
  }
}

TEST_F(StaffOrderTest, WalkEdges) {
  RegisterStaff({Staff(1, 1, 1, "1"), Staff(2, 1, 1, "2")});
  EXPECT_EQ(FirstFilteredStaff(), 0u);  // no order yet
  EXPECT_TRUE(FilteredStaffIds().empty());
  BuildStaffIndex();
  EXPECT_EQ(NextFilteredStaff(2), 0u);   // the last one
  EXPECT_EQ(PrevFilteredStaff(1), 0u);   // the first one
  EXPECT_EQ(NextFilteredStaff(42), 0u);  // not in the order
  EXPECT_EQ(PrevFilteredStaff(42), 0u);
  EXPECT_FALSE(StaffMatchesCurrentFilter(0));
  EXPECT_FALSE(StaffMatchesCurrentFilter(42));
  EXPECT_TRUE(StaffMatchesCurrentFilter(2));

  const Ids one{2};
  ReplaceStaffOrder(one);
  EXPECT_EQ(FirstFilteredStaff(), 2u);
  EXPECT_EQ(NextFilteredStaff(2), 0u);
  EXPECT_EQ(FilteredStaffIds(), one);
  EXPECT_EQ(PrevFilteredStaff(2), 0u);
}

TEST_F(StaffOrderTest, AnIdInTheOrderWithoutARecordIsPassedOver) {
  RegisterStaff({Staff(1, 1, 1, "1"), Staff(3, 1, 1, "3")});
  const Ids ids{1, 2, 3};
  ReplaceStaffOrder(ids);
  EXPECT_EQ(WalkForward(), (Ids{1, 3}));
  EXPECT_EQ(WalkBackward(), (Ids{1, 3}));
  EXPECT_EQ(FilteredStaffIds(), (Ids{1, 3}));
}
