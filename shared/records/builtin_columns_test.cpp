#include "shared/records/builtin_columns.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/recording_event_sink.h"

namespace {

class BuiltInTest : public ::testing::Test {
 protected:
  void Register(TableId id, const char* file, const RecordFileBuilder& builder) {
    builder.WriteTo(dir / file);
    ASSERT_TRUE(RegisterTable(id, std::string("./") + file));
  }

  static RecordBuffer Read(TableId table, std::uint32_t id) {
    RecordBuffer r{};
    EXPECT_TRUE(TableReadRecord(table, id, r)) << "record " << id;
    return r;
  }

  ScopedDataFolder dir;
  TableRegistryScope tables_;
};

TestRecord Staff(std::uint32_t id, std::string_view kind, std::int32_t link = 0,
                 std::string_view egn = {}) {
  TestRecord r(id);
  if (!kind.empty()) r.Text(1, kind);
  if (link != 0) r.Int(2, link);
  if (!egn.empty()) r.Text(150, egn);
  return r;
}

}  // namespace

TEST_F(BuiltInTest, MissingColumnsAreAddedEachWithItsEventAndExistingOnesKept) {
  Register(kTableStaff, "Staff.dat",
           RecordFileBuilder()
               .Column({364, 31, 10, "ОТ_ДАТА"_cp, "Постъпил"_cp})
               .Add(TestRecord(1).Text(100, "1")));
  FreeTableEvents();
  RecordingEventSink events;

  EnsureDefaultColumns();

  ColumnDescriptor column;
  ASSERT_TRUE(TableGetColumn(kTableStaff, FieldTag{364}, column));
  EXPECT_EQ(column.Caption(), "Постъпил"_cp.view());
  ASSERT_TRUE(TableGetColumn(kTableStaff, FieldTag{510}, column));
  EXPECT_EQ(column.Caption(), "ЛК Дата"_cp.view());
  EXPECT_EQ(column.ValueType(), 31);
  EXPECT_EQ(column.Length(), 10);
  std::vector<std::int32_t> tags;
  for (const auto& e : events.Take())
    if (e.code == kEventColumnAdded && e.tableId == kTableStaff) tags.push_back(e.argument);
  EXPECT_EQ(tags, (std::vector<std::int32_t>{365, 500, 510, 520}));

  // Saved once: the file has the columns.
  CloseAllTables();
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  EXPECT_TRUE(TableGetColumn(kTableStaff, FieldTag{520}, column));
  EXPECT_EQ(TableRecordCount(kTableStaff), 1);
}

TEST_F(BuiltInTest, RepresentativeColumnsCarryTheirAttributes) {
  Register(kTableRepresentatives, "Representatives.dat", RecordFileBuilder());
  EnsureDefaultColumns();
  ColumnDescriptor column;
  ASSERT_TRUE(TableGetColumn(kTableRepresentatives, FieldTag{40}, column));
  EXPECT_EQ(column.Attributes(), 4);
  ASSERT_TRUE(TableGetColumn(kTableRepresentatives, FieldTag{50}, column));
  EXPECT_EQ(column.ValueType(), 5);
  EXPECT_EQ(column.Length(), 9);
  EXPECT_EQ(column.CodeName(), "ЛК_НОМЕР"_cp.view());
}

TEST_F(BuiltInTest, DocumentRowsNumberedOnAndOldRowsRewritten) {
  RecordFileBuilder b;
  for (std::uint32_t id = 1; id <= 6; ++id)
    b.Add(TestRecord(id).Text(1, StrPrintf("%03u", id)).Text(3, "x.rtf"));
  b.Add(TestRecord(9).Text(1, "009").Text(2, "Old"));
  b.Add(TestRecord(10)
            .Text(1, "008")
            .Text(2, "Служебна бележка (прекр./неосновно тр. правоотношение)"_cp)
            .Text(3, "Tax2.rtf"));
  for (std::uint32_t id = 11; id <= 17; ++id)
    b.Add(TestRecord(id).Text(1, "00" + std::to_string(id - 10)));
  Register(kTableDocumentTemplates, "SmallDoc.dat", b);
  FreeTableEvents();
  RecordingEventSink events;

  EnsureDocumentTemplates();

  EXPECT_EQ(GetFieldText(Read(kTableDocumentTemplates, 7), FieldTag{1}), "010");
  EXPECT_EQ(GetFieldText(Read(kTableDocumentTemplates, 8), FieldTag{1}), "011");
  EXPECT_EQ(GetFieldText(Read(kTableDocumentTemplates, 8), FieldTag{3}), "Sd.rtf");
  EXPECT_EQ(GetFieldText(Read(kTableDocumentTemplates, 9), FieldTag{3}), "Tax1.rtf");
  EXPECT_EQ(GetFieldText(Read(kTableDocumentTemplates, 4), FieldTag{3}), "Notice_62_1.rtf");
  std::vector<TableEvent> expected = {
      {kEventRecordAdded, kTableDocumentTemplates, 7, 0},
      {kEventRecordAdded, kTableDocumentTemplates, 8, 0},
      {kEventRecordChanged, kTableDocumentTemplates, 9, 0},  // row 10 already matches
      {kEventRecordChanged, kTableDocumentTemplates, 4, 0},
  };
  EXPECT_EQ(events.Take(), expected);
}

TEST_F(BuiltInTest, ContractLinks) {
  Register(kTableStaff, "Staff.dat",
           RecordFileBuilder()
               .Add(Staff(1, "1", 2))  // main, partner points back
               .Add(Staff(2, "2", 1))
               .Add(Staff(3, "1", 4))  // main, partner deleted
               .Add(Staff(4, "2", 3).Deleted())
               .Add(Staff(5, "1", 0, "7501011234"))
               .Add(Staff(6, "2", 0, "7501011234"))  // second, not linked yet
               .Add(Staff(7, "2", 0, "7501011234"))
               .Add(Staff(8, ""))        // no kind
               .Add(Staff(9, "2", 1)));  // second, partner points elsewhere

  struct Case {
    std::uint32_t id;
    bool changed;
    std::int32_t link;  // field 2 of the given record afterwards
  };
  const Case cases[] = {
      {1, false, 2},
      {3, true, 0},
      {6, true, 5},
      {8, true, 0},
  };
  for (const auto& c : cases) {
    RecordBuffer r = Read(kTableStaff, c.id);
    EXPECT_EQ(SyncContractLink(r, kRecordBufferSize), c.changed) << c.id;
    EXPECT_EQ(GetFieldInt(r, FieldTag{2}, 4), c.link) << c.id;
    if (c.id == 8) {
      EXPECT_EQ(GetFieldText(r, FieldTag{1}), "1");
    }
    if (c.changed) {
      EXPECT_TRUE(TableReplaceRecord(kTableStaff, r));
    }
  }
  // Record 5 now points to 6; record 7, a second record of the same person,
  // finds 5 first, which is taken: nothing changes.
  EXPECT_EQ(GetFieldInt(Read(kTableStaff, 5), FieldTag{2}, 4), 6);
  RecordBuffer seven = Read(kTableStaff, 7);
  EXPECT_FALSE(SyncContractLink(seven, kRecordBufferSize));
  EXPECT_EQ(GetFieldInt(seven, FieldTag{2}, 4), 0);

  // A second record whose partner points elsewhere takes the partner back.
  RecordBuffer nine = Read(kTableStaff, 9);
  EXPECT_FALSE(SyncContractLink(nine, kRecordBufferSize));
  EXPECT_EQ(GetFieldInt(Read(kTableStaff, 1), FieldTag{2}, 4), 9);

  // A deleted second record frees its partner.
  RecordBuffer four = Read(kTableStaff, 4);
  EXPECT_TRUE(SyncContractLink(four, kRecordBufferSize));
  EXPECT_EQ(GetFieldInt(four, FieldTag{2}, 4), 0);
}

TEST_F(BuiltInTest, RemoveFieldsFromEveryRecord) {
  Register(kTablePayrollData, "SalData.dat",
           RecordFileBuilder()
               .Add(TestRecord(1).Text(15001, "12.50").Text(15002, "3").Text(14000, "keep"))
               .Add(TestRecord(2).Text(14000, "keep"))
               .Add(TestRecord(3).Text(15002, "1")));
  TableDataContainer* table = FindTable(kTablePayrollData);
  EXPECT_FALSE(RemoveFieldsFromRecords(table, FieldTag{0}, FieldTag{0}));
  EXPECT_FALSE(RemoveFieldsFromRecords(nullptr, FieldTag{15001}, FieldTag{15002}));
  EXPECT_FALSE(RemoveFieldsFromRecords(table, FieldTag{16001}, FieldTag{0}));

  EXPECT_TRUE(RemoveFieldsFromRecords(table, FieldTag{15001}, FieldTag{15002}));
  CloseAllTables();
  ASSERT_TRUE(RegisterTable(kTablePayrollData, "./SalData.dat"));
  for (std::uint32_t id : {1u, 2u, 3u}) {
    const RecordBuffer r = Read(kTablePayrollData, id);
    EXPECT_TRUE(GetFieldText(r, FieldTag{15001}).empty());
    EXPECT_TRUE(GetFieldText(r, FieldTag{15002}).empty());
    if (id != 3) {
      EXPECT_EQ(GetFieldText(r, FieldTag{14000}), "keep");
    }
  }
}

TEST(StaffCodes, CodePairs) {
  struct Case {
    std::int32_t a, b;
    bool changed;
    std::int32_t afterA, afterB;
  };
  const Case cases[] = {
      {5, 5, false, 5, 5}, {5, 0, true, 5, 5},  {5, 7, true, 5, 5},
      {0, 7, true, 7, 7},  {0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    TestRecord r(1);
    if (c.a) r.Int(370, c.a);
    if (c.b) r.Int(380, c.b);
    RecordBuffer record = r.Image();
    EXPECT_EQ(SyncCodePair(FieldTag{370}, FieldTag{380}, record, kRecordBufferSize), c.changed)
        << c.a << "," << c.b;
    EXPECT_EQ(GetFieldInt(record, FieldTag{370}, 4), c.afterA);
    EXPECT_EQ(GetFieldInt(record, FieldTag{380}, 4), c.afterB);
  }
}
