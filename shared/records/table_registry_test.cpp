/*
 * Runs the table registry, its accessors by table id and the System.cfg settings against real
 * files in a data folder. A test usually writes its record files first, because registration is
 * what loads them, then calls the accessors and compares results and queued events. What reached
 * the disk is checked through a second container or the raw bytes, not through the registered
 * table. Registry, event queue and settings are shared by the whole process, so the tests drain
 * the queue before counting events, and the fixture's scope object holds the registry for one
 * test.
 */
#include "shared/records/table_registry.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <thread>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/core/memory.h"
#include "shared/records/registry_scope.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_events.h"
#include "testsupport/data_folder.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/recording_event_sink.h"

namespace {

// gtest builds a new fixture object for each test, so the folder, the settings file and the
// registry scope are set up anew every time.
class RegistryTest : public ::testing::Test {
 protected:
  // The first registration loads System.cfg, so a valid one has to be there before any test body
  // runs; the expected event lists count on that load succeeding.
  void SetUp() override { WriteSettings(3, 2025); }

  // A System.cfg of the given month, scrambled with key 77.
  void WriteSettings(int month, int year) {
    // The values are set in plain form first and scrambled last. Byte 0 holds the key and stays
    // readable; the 511 bytes after it are scrambled, which makes up the 512 bytes of the file.
    SystemSettings s;
    s.SetMarker(1);
    s.SetCurrentMonth(month);
    s.SetCurrentYear(year);
    s.bytes[0] = 77;
    ScrambleField(&s.bytes[1], 511, 77);
    EXPECT_TRUE(WriteWholeFile(dir / "System.cfg", std::span<const std::uint8_t>(s.bytes)));
  }

  // Each record carries its own id in field 100, so id 2 reads "No2". An empty list writes a file
  // without records. Call it before RegisterTable, which reads the file.
  void WriteTable(std::string_view name, std::initializer_list<std::uint32_t> ids) {
    RecordFileBuilder b;
    for (auto id : ids) b.Add(TestRecord(id).Text(100, "No" + std::to_string(id)));
    b.WriteTo(dir / name);
  }

  // The text is built from the returned length, which does not count the NUL, so 256 bytes of
  // buffer allow 255 bytes of text.
  static std::string FieldText(TableId table, std::uint32_t id, std::int16_t tag) {
    std::array<char, 256> buffer{};
    const std::size_t n = TableGetFieldString(table, id, FieldTag(tag), buffer);
    return std::string(buffer.data(), n);
  }

  // Declared before tables_ and therefore destroyed after it: the tables are taken down while
  // their folder object still exists. Keep this order.
  ScopedDataFolder dir;
  TableRegistryScope tables_;
};

// Without a text, field 100 is not set at all. An id of 0 leaves it to the table to give the
// record its id when it is stored.
RecordBuffer Record(std::uint32_t id, std::string_view text = {}) {
  TestRecord r(id);
  if (!text.empty()) r.Text(100, text);
  return r.Image();
}

// tm_year counts from 1900, so 125 becomes 2025. Local time is used, and the default settings are
// compared with this year.
int ThisYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

}  // namespace

TEST_F(RegistryTest, TableListsOfBothPrograms) {
  EXPECT_EQ(kSalariesTables.size(), 35u);
  EXPECT_EQ(kSalariesTables.front().id, kTableProfessions);
  EXPECT_EQ(kSalariesTables.back().id, kTableStaff);
  EXPECT_EQ(kStaffTables.size(), 29u);
  EXPECT_EQ(kStaffTables.back().id, kTableStaff);
  // Looks the table up by id, since its position may differ between the two lists.
  const auto speciality = [](const auto& list) {
    return std::string(std::find_if(list.begin(), list.end(), [](auto t) {
                         return t.id == kTableSpecialities;
                       })->fileName);
  };
  // The same table id has a differently spelled file name in each program. Making the two alike
  // would send one program to another file.
  EXPECT_EQ(speciality(kSalariesTables), "SpecLst.dat");
  EXPECT_EQ(speciality(kStaffTables), "SpecList.dat");
}

TEST_F(RegistryTest, RegistrationLoadsTheFileAndQueuesItsEvent) {
  WriteTable("Staff.dat", {1, 2});
  // The sink is in place before the first registration, so it also receives the settings event,
  // which comes ahead of the table's own.
  RecordingEventSink sink;
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  ASSERT_TRUE(RegisterTable(kTableProfessions, ".\\Proffs.dat"));  // missing: an empty table
  EXPECT_EQ(TableRecordCount(kTableStaff), 2);
  EXPECT_EQ(TableRecordCount(kTableProfessions), 0);
  // A missing file still counts as a successful registration with its event; only the empty path
  // shows that nothing was read.
  EXPECT_EQ(FindTable(kTableProfessions)->Path(), std::filesystem::path());
  const std::vector<TableEvent> expected = {
      {kEventSettingsLoaded, kNoTable, 0, 0},
      {kEventTableRegistered, kTableStaff, 0, 0},
      {kEventTableRegistered, kTableProfessions, 0, 0},
  };
  EXPECT_EQ(sink.Take(), expected);
  EXPECT_EQ(GetRegisteredTables(), (std::vector<TableId>{kTableStaff, kTableProfessions}));
  EXPECT_EQ(GetTableSyncId(kTableStaff), 1000);
  EXPECT_EQ(GetTableSyncId(TableId{5}), 0);
}

TEST_F(RegistryTest, RepeatedIdsAndPathsAreRefused) {
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  EXPECT_FALSE(RegisterTable(kTableStaff, "./Other.dat"));
  // No Staff.dat was written, so the registered table has an empty Path(). The refusal must
  // therefore rest on the path given at registration, not on the one the container holds.
  EXPECT_FALSE(RegisterTable(kTableContracts, "./STAFF.DAT"));
  EXPECT_FALSE(RegisterTable(kNoTable, "./Zero.dat"));
  EXPECT_FALSE(RegisterTable(kTableAnnexes, ""));
  EXPECT_EQ(GetRegisteredTables(), std::vector<TableId>{kTableStaff});
}

TEST_F(RegistryTest, TheFirstCallLoadsSystemCfgEvenWhenRefused) {
  // Differs from the 3/2025 that SetUp wrote, so the values checked below can only come from a
  // load made by the refused call.
  WriteSettings(11, 2024);
  RecordingEventSink sink;
  EXPECT_FALSE(RegisterTable(kNoTable, "./Staff.dat"));
  EXPECT_EQ(GetSystemSettings().CurrentMonth(), 11);
  EXPECT_EQ(GetSystemSettings().CurrentYear(), 2024);
  // Just the settings event: a refused registration queues no 2001.
  EXPECT_EQ(sink.Take(),
            (std::vector<TableEvent>{TableEvent{kEventSettingsLoaded, kNoTable, 0, 0}}));
}

TEST_F(RegistryTest, FilesAreFoundWithoutRegardToCase) {
  WriteTable("STAFF.DAT", {4});
  std::filesystem::create_directory(dir / "ARCHIVES");
  // Folder and file name both differ in case from the "./Archives/P_03_25.dat" that
  // GetArchiveFileName gives, so every path element has to be matched on its own.
  WriteTable("ARCHIVES/P_03_25.DAT", {8});
  ASSERT_TRUE(RegisterTable(kTableStaff, ".\\Staff.dat"));
  EXPECT_EQ(TableRecordCount(kTableStaff), 1);
  EXPECT_EQ(ExpandDataPath(GetArchiveFileName(kTablePayslips, 3, 2025)),
            dir / "ARCHIVES/P_03_25.DAT");
  // With no existing file to match, the name keeps the case it was asked for.
  EXPECT_EQ(ExpandDataPath("./New.dat"), dir / "New.dat");
  EXPECT_EQ(ExpandDataPath("/abs/Staff.dat"), std::filesystem::path("/abs/Staff.dat"));
  EXPECT_EQ(ExpandDataPath(""), std::filesystem::path());
}

TEST_F(RegistryTest, ArchiveFileNames) {
  const struct {
    TableId table;
    const char* name;
  } cases[] = {{kTableStaff, "./Archives/S_03_25.dat"},
               {kTablePayrollData, "./Archives/SD_03_25.dat"},
               {kTablePayslips, "./Archives/P_03_25.dat"},
               {kTablePaymentKinds, "./Archives/PM_03_25.dat"},
               {kTableContracts, ""}};
  // Month 3 of 2025 becomes "03_25": the month padded to two digits, the year cut to its last two.
  // Contracts have no archive name and give an empty string.
  for (const auto& c : cases) EXPECT_EQ(GetArchiveFileName(c.table, 3, 2025), c.name) << c.table;
}

TEST_F(RegistryTest, CopyDataFileCreatesTheTargetFolder) {
  WriteTable("Staff.dat", {1});
  // The Archives folder does not exist yet, and the target uses backslashes; the copy has to cope
  // with both.
  ASSERT_TRUE(CopyDataFile("./Staff.dat", ".\\Archives\\S_01_25.dat"));
  EXPECT_EQ(ReadFileBytes(dir / "Archives/S_01_25.dat"), ReadFileBytes(dir / "Staff.dat"));
  EXPECT_FALSE(CopyDataFile("./Missing.dat", "./Copy.dat"));
}

// Unlike file paths and column names, codes are matched byte by byte in 1251, so the lower-case
// "од" finds nothing.
TEST_F(RegistryTest, TemplateCodesAreComparedExactly) {
  const struct {
    std::string code;
    TableId table;
  } cases[] = {{"ОД"_cp, kTableStaff},    {"ТД"_cp, kTableContracts},
               {"ДС"_cp, kTableAnnexes},  {"РАБ"_cp, kTableEmployers},
               {"ПР"_cp, kTableCarriers}, {"ПРЕД"_cp, kTableRepresentatives},
               {"од"_cp, kNoTable},       {"", kNoTable}};
  for (const auto& c : cases)
    EXPECT_EQ(FindTableIdByCode(c.code), c.table) << cp1251::ToUtf8(c.code);
  EXPECT_EQ(GetTemplateTables().size(), 6u);
}

TEST_F(RegistryTest, UnregisteredTablesGiveEmptyResultsAndNoEvents) {
  RecordingEventSink sink;
  RecordBuffer r = Record(1);
  // Starts with 'x' so that the check for a NUL shows that the accessor itself writes the empty
  // text.
  std::array<char, 8> text{'x'};
  EXPECT_EQ(TableIndexOfId(kTableAnnexes, 1), -1);
  EXPECT_EQ(TableRecordCount(kTableAnnexes), 0);
  EXPECT_EQ(TableRecordIdAt(kTableAnnexes, 0), 0u);
  EXPECT_FALSE(TableIsDeleted(kTableAnnexes, 1));
  EXPECT_EQ(TableGetFieldString(kTableAnnexes, 1, FieldTag{100}, text), 0u);
  EXPECT_EQ(text[0], '\0');
  EXPECT_EQ(TableFindByField(kTableAnnexes, FieldTag{100}, "x", 0), -1);
  EXPECT_FALSE(TableWriteRecord(kTableAnnexes, r));
  EXPECT_FALSE(TableUpdateRecord(kTableAnnexes, r, r));
  EXPECT_FALSE(TableAddRecord(kTableAnnexes, r));
  EXPECT_FALSE(TableRestoreRecord(kTableAnnexes, r));
  // For an unregistered table the buffer stays all zero, without even a new key; TableFreshRecord
  // is the one that makes a header in that case.
  RecordBuffer untouched{};
  TableNewRecordHeader(kTableAnnexes, untouched);
  EXPECT_EQ(untouched, RecordBuffer{});
  // The failed writes above post no 9001 either: with no registered table there is nothing to
  // report on.
  EXPECT_EQ(sink.Posts(), 0);
}

TEST_F(RegistryTest, WritesQueueTheirEvents) {
  WriteTable("Staff.dat", {1, 2});
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  FreeTableEvents();  // the registration events
  RecordingEventSink sink;

  RecordBuffer fresh{};
  TableNewRecordHeader(kTableStaff, fresh);
  SetFieldText(fresh, FieldTag{100}, "new", 0);
  // RecordId 0 makes this an add. The table gives the next id after 2 and writes 3 back into the
  // buffer, which is why the same call repeated below finds the record and counts as a change.
  ASSERT_TRUE(TableWriteRecord(kTableStaff, fresh));  // added
  ASSERT_EQ(GetRecordId(fresh), 3u);
  ASSERT_TRUE(TableWriteRecord(kTableStaff, fresh));  // stored again: changed
  // Base and record are identical, so no field changes, yet the write still queues its 3002.
  ASSERT_TRUE(TableUpdateRecord(kTableStaff, fresh, fresh));
  ASSERT_TRUE(TableMarkDeleted(kTableStaff, fresh));
  EXPECT_TRUE(TableIsDeleted(kTableStaff, 3));
  EXPECT_TRUE(TableIsDeletedAt(kTableStaff, 2));
  ASSERT_TRUE(TableRestoreRecord(kTableStaff, fresh));
  EXPECT_FALSE(TableIsDeleted(kTableStaff, 3));
  ASSERT_TRUE(TableRemoveRecord(kTableStaff, fresh));
  // TableAddRecord replaces the 77 with the table's next id. That is 4, not 3: the id of the
  // record just removed is not handed out again.
  RecordBuffer added = Record(77, "added");
  ASSERT_TRUE(TableAddRecord(kTableStaff, added));
  EXPECT_EQ(GetRecordId(added), 4u);

  const std::vector<TableEvent> expected = {
      {kEventRecordAdded, kTableStaff, 3, 0},    {kEventRecordChanged, kTableStaff, 3, 0},
      {kEventRecordChanged, kTableStaff, 3, 0},  {kEventRecordDeleted, kTableStaff, 3, 0},
      {kEventRecordRestored, kTableStaff, 3, 0}, {kEventRecordRemoved, kTableStaff, 3, 0},
      {kEventRecordAdded, kTableStaff, 4, 0},
  };
  EXPECT_EQ(sink.Take(), expected);
  // Opened separately to see the file rather than memory. It holds ids 1, 2 and 4, so index 2 is
  // id 4.
  TableDataContainer copy;
  ASSERT_TRUE(copy.Open(dir / "Staff.dat"));
  EXPECT_EQ(copy.GetRecordCount(), 3);
  EXPECT_EQ(copy.GetRecordIdAt(2), 4u);
}

// A write that goes by the record as its writer read it and is handed none,
// or one shorter than a record, is a wrong call: the program stops and says
// which write it was, in a batch too.
TEST_F(RegistryTest, AWriteByTheRecordAsReadWithoutItStopsTheProgram) {
  // In this style gtest starts the test program again for each death check instead of only
  // forking, which matters for a program that may have threads. The stop happens in the child, so
  // the parent goes on to the next case.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteTable("Staff.dat", {1, 2});
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  RecordBuffer one = Record(1, "changed");
  // One byte below the smallest record, the longest base that must still be refused.
  const ConstRecordSpan shortBase = std::span(one).first(kMinRecordSize - 1);
  const struct {
    const char* write;
    std::function<void()> call;
  } cases[] = {
      {"TableUpdateRecord", [&] { (void)TableUpdateRecord(kTableStaff, {}, one); }},
      {"TableUpdateRecord", [&] { (void)TableUpdateRecord(kTableStaff, shortBase, one); }},
      {"TableUpdateRecord",
       [&] {
         // An open batch sends the update through staging, a different path that has to make the
         // same check.
         TableWriteBatch batch({kTableStaff});
         (void)TableUpdateRecord(kTableStaff, {}, one);
       }},
      {"TableStoreRecord", [&] { (void)TableWriteRecord(kTableStaff, StoreBase(true, shortBase), one); }},
      {"TableStoreRecord", [&] { (void)TableStoreRecord(kTableStaff, StoreBase(false, {}), one, false); }},
      {"UpdateRecord", [&] { (void)FindTable(kTableStaff)->UpdateRecord({}, one, true); }},
      {"StoreRecord",
       [&] { (void)FindTable(kTableStaff)->StoreRecord(StoreBase(true, shortBase), std::span(one), true); }},
      {"UpdateRecords",
       [&] {
         // The first edit is proper and the second has no base, so checking only the first entry
         // of the list would not be enough.
         const TableDataContainer::RecordEdit edits[] = {{one, one}, {{}, one}};
         std::vector<std::uint32_t> removed;
         (void)FindTable(kTableStaff)->UpdateRecords(edits, removed);
       }},
  };
  // The text expected names the function that checks, so a TableWriteRecord call is reported as
  // TableStoreRecord.
  for (const auto& c : cases)
    EXPECT_DEATH(c.call(), std::string(c.write) + " without the record as its writer read it");
  // Nothing of it reached the file.
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "Staff.dat"));
  EXPECT_EQ(file.GetRecordCount(), 2);
  std::array<std::uint8_t, 16> name{};
  // Three is the length of "No1"; the refused text "changed" would give 7.
  EXPECT_EQ(file.GetField(1, FieldTag{100}, name), 3u);
}

TEST_F(RegistryTest, FailedWritesQueueEvent9001WithTheOperation) {
  WriteTable("Staff.dat", {1, 2});
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  FreeTableEvents();  // the registration events
  RecordingEventSink sink;
  // The table holds ids 1 and 2 only, so the next four writes fail for want of the record, and
  // their events carry the id 9.
  RecordBuffer absent = Record(9);
  EXPECT_FALSE(TableUpdateRecord(kTableStaff, absent, absent));
  EXPECT_FALSE(TableMarkDeleted(kTableStaff, absent));
  EXPECT_FALSE(TableRemoveRecord(kTableStaff, absent));
  EXPECT_FALSE(TableRestoreRecord(kTableStaff, absent));
  // Another program holds the file: stores and adds cannot be written.
  FileHandle other = OpenFileForWriting(dir / "Staff.dat");
  // The handle stays open to the end of the test and blocks the writes below; the four calls above
  // had to come before it to fail for their own reason.
  ASSERT_TRUE(other);
  RecordBuffer fresh = Record(0, "x");
  EXPECT_FALSE(TableWriteRecord(kTableStaff, fresh));
  EXPECT_FALSE(TableAddRecord(kTableStaff, fresh));
  const std::vector<TableEvent> expected = {
      {kEventFailure, kTableStaff, 9, kFailedUpdate},
      {kEventFailure, kTableStaff, 9, kFailedMarkDeleted},
      {kEventFailure, kTableStaff, 9, kFailedRemove},
      {kEventFailure, kTableStaff, 9, kFailedRestore},
      {kEventFailure, kTableStaff, 0, kFailedStore},
      {kEventFailure, kTableStaff, 0, kFailedAdd},
  };
  EXPECT_EQ(sink.Take(), expected);
  // The failed store and add must leave nothing behind in memory, or the table would show records
  // the file does not have.
  EXPECT_EQ(TableRecordCount(kTableStaff), 2);
}

TEST_F(RegistryTest, ProtectedTablesAreListedAndReleasedOnRequest) {
  // One surplus byte after the only record makes the load end in a protected table. The bytes are
  // kept for two comparisons: the untouched file and its later ".bak".
  const auto bytes = [&] {
    RecordFileBuilder b;
    b.Add(TestRecord(1)).Tail({7});
    return b.Bytes();
  }();
  EXPECT_TRUE(WriteWholeFile(dir / "Staff.dat", bytes));
  // A well-formed table beside the damaged one, to show that the list names only the protected
  // table.
  WriteTable("Proffs.dat", {1});
  ASSERT_TRUE(RegisterTable(kTableProfessions, "./Proffs.dat"));
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  EXPECT_EQ(GetWriteProtectedTables(), std::vector<TableId>{kTableStaff});
  FreeTableEvents();
  RecordingEventSink sink;
  RecordBuffer r = Record(1, "changed");
  EXPECT_FALSE(TableWriteRecord(kTableStaff, r));
  // The failure carries record id 0 although the record has id 1, as failed stores do.
  EXPECT_EQ(sink.Take(),
            (std::vector<TableEvent>{TableEvent{kEventFailure, kTableStaff, 0, kFailedStore}}));
  EXPECT_EQ(ReadFileBytes(dir / "Staff.dat"), bytes);

  ASSERT_TRUE(TableReleaseWriteProtection(kTableStaff));
  EXPECT_TRUE(GetWriteProtectedTables().empty());
  ASSERT_TRUE(TableWriteRecord(kTableStaff, r));
  // The release keeps the damaged file byte for byte, surplus byte included, before the table is
  // written over it.
  EXPECT_EQ(ReadFileBytes(dir / "Staff.dat.bak"), bytes);
}

TEST_F(RegistryTest, FieldTextIsCutToTheBuffer) {
  RecordFileBuilder().Add(TestRecord(5).Text(100, std::string(40, 'q'))).WriteTo(dir / "Staff.dat");
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  // Room for 30 characters and the NUL, so the 40-character text is cut to 30.
  std::array<char, 31> buffer{};
  EXPECT_EQ(TableGetFieldString(kTableStaff, 5, FieldTag{100}, buffer), 30u);
  EXPECT_EQ(std::string(buffer.data()), std::string(30, 'q'));
  // The buffer still holds the q's of the call before; a missing record has to overwrite them with
  // an empty text.
  EXPECT_EQ(TableGetFieldString(kTableStaff, 6, FieldTag{100}, buffer), 0u);
  EXPECT_EQ(buffer[0], '\0');
}

TEST_F(RegistryTest, LinkedFieldsAndColumnsByTableId) {
  RecordFileBuilder()
      .Column({300, 0, 0, "Division", "Отдел"_cp})
      .Column({150, 5, 10, "EGN", "ЕГН"_cp})
      .Add(TestRecord(1).Int(300, 20).Text(150, "8001011234"))
      .WriteTo(dir / "Staff.dat");
  RecordFileBuilder().Add(TestRecord(20).Text(2, "Склад"_cp)).WriteTo(dir / "Division.dat");
  // Both tables must be registered before they are linked; below, a link to the unregistered 1099
  // is refused.
  ASSERT_TRUE(RegisterTable(kTableDivisions, "./Division.dat"));
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  ASSERT_TRUE(LinkTableField(kTableStaff, FieldTag{300}, kTableDivisions, FieldTag{2}));
  EXPECT_FALSE(LinkTableField(kTableStaff, FieldTag{301}, TableId{1099}, FieldTag{2}));
  // Staff already reads from divisions, so this link would close a cycle, and tables lock each
  // other along their links.
  EXPECT_FALSE(
      LinkTableField(kTableDivisions, FieldTag{2}, kTableStaff, FieldTag{300}));  // would read back
  // Record 1 stores 20 in field 300; the link turns that into field 2 of division 20. The integer
  // accessor next to it does not follow the link and gives the stored 20.
  EXPECT_EQ(FieldText(kTableStaff, 1, 300), std::string("Склад"_cp));
  EXPECT_EQ(TableGetFieldInt(kTableStaff, 1, FieldTag{300}, 4), 20);
  TableId targetTable = kNoTable;
  FieldTag targetTag;
  ASSERT_TRUE(GetTableFieldLink(kTableStaff, FieldTag{300}, targetTable, targetTag));
  EXPECT_EQ(targetTable, kTableDivisions);
  EXPECT_EQ(targetTag, FieldTag{2});
  EXPECT_FALSE(GetTableFieldLink(kTableStaff, FieldTag{150}, targetTable, targetTag));

  EXPECT_EQ(GetColumnType(kTableStaff, FieldTag{150}), 5);
  EXPECT_EQ(GetColumnType(kTableStaff, FieldTag{999}), 0);
  // The column is stored as "EGN", so code names are matched without regard to case.
  EXPECT_EQ(FindColumnByName(kTableStaff, "egn"), FieldTag{150});
  ColumnDescriptor d;
  ASSERT_TRUE(TableGetColumnAt(kTableStaff, 0, d));
  EXPECT_EQ(d.Tag(), FieldTag{300});
  ASSERT_TRUE(TableGetColumn(kTableStaff, FieldTag{150}, d));
  EXPECT_EQ(d.Length(), 10);
  // The result is the record's index, 0, not its id, 1.
  EXPECT_EQ(TableFindByField(kTableStaff, FieldTag{150}, "8001011234", 0), 0);
  RecordBuffer r{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 1, r));
  EXPECT_EQ(GetFieldText(r, FieldTag{150}), "8001011234");
  EXPECT_FALSE(TableReadRecord(kTableStaff, 2, r));
}

TEST_F(RegistryTest, CloseAllTablesEmptiesRegistryAndQueue) {
  WriteTable("Staff.dat", {1});
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  CloseAllTables();
  EXPECT_EQ(FindTable(kTableStaff), nullptr);
  // The registration events were not drained in this test, so an empty queue here shows that
  // closing discarded them.
  TableEvent e;
  EXPECT_FALSE(PopTableEvent(e));
  // Nothing was saved at close.
  EXPECT_FALSE(FileExists(dir / "Staff.dat.bak"));
}

// The tables taken down give their images back: with no work under way
// that loads again (whole-folder work, a pass), they leave the process at
// once; while such work goes on they serve its next loads until it ends.
TEST_F(RegistryTest, TheTablesTakenDownKeepNoBufferBeyondTheWorkUnderWay) {
  RecordFileBuilder b;
  for (std::uint32_t id = 1; id <= 4000; ++id)
    b.Add(TestRecord(id).Text(100, "No" + std::to_string(id)));
  // 4000 records of 400 bytes make 1,600,000 bytes, the lower bound used below for what is kept.
  b.RecordSize(400).WriteTo(dir / "Staff.dat");  // 1.6 MB
  for (const bool workUnderWay : {false, true}) {
    SCOPED_TRACE(workUnderWay);
    // Buffers left from earlier work would spoil the zero checks, so each round starts from none.
    ReleaseKeptBuffers();
    if (workUnderWay) BeginKeptBuffersWork();
    {
      // A scope of its own inside the fixture's: its end takes the table down in mid-test, and the
      // next round can register the same id again.
      TableRegistryScope tables;
      // EXPECT rather than ASSERT: leaving the test here would skip EndKeptBuffersWork and leave
      // the work open for later tests.
      EXPECT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
      // While the table is loaded its image is in use and does not count as a kept buffer.
      EXPECT_EQ(KeptBufferBytes(), 0u);
    }
    if (workUnderWay) {
      EXPECT_GE(KeptBufferBytes(), 4000u * 400u);
      EndKeptBuffersWork();
    }
    EXPECT_EQ(KeptBufferBytes(), 0u);
  }
}

// Two threads writing different records of one table lose nothing, and every
// write yields exactly one event, in the order of the writes.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  // No records, so the ids given out start at 1 and the event checks can use them as plain
  // indexes.
  WriteTable("Staff.dat", {});
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  FreeTableEvents();  // the registration events
  RecordingEventSink sink;
  constexpr int kEach = 40;
  auto writer = [](bool useAdd, char mark) {
    for (int i = 0; i < kEach; ++i) {
      RecordBuffer r{};
      TableNewRecordHeader(kTableStaff, r);
      SetFieldText(r, FieldTag{100}, std::string(1, mark) + std::to_string(i), 0);
      // One thread adds and the other stores with RecordId 0, two routes to a new record that must
      // share one sequence of ids. Either way the new id is written back into r, so the copy taken
      // below is a valid base for the update.
      const bool ok = useAdd ? TableAddRecord(kTableStaff, r) : TableWriteRecord(kTableStaff, r);
      EXPECT_TRUE(ok);
      // Every record is changed once more after it was added.
      const RecordBuffer read = r;
      SetFieldText(r, FieldTag{101}, "x", 0);
      EXPECT_TRUE(TableUpdateRecord(kTableStaff, read, r));
    }
  };
  std::thread a(writer, true, 'A');
  std::thread b(writer, false, 'B');
  a.join();
  b.join();

  ASSERT_EQ(TableRecordCount(kTableStaff), 2 * kEach);
  const auto events = sink.Take();
  // Each thread makes 40 adds and 40 updates, so 160 events for 80 records.
  ASSERT_EQ(events.size(), std::size_t(4 * kEach));
  // Ids are handed out in the order of the adds, and each change follows the
  // add of its own record.
  std::uint32_t lastAdded = 0;
  // Ids run from 1 to 80; element 0 is unused.
  std::vector<bool> added(2 * kEach + 1, false);
  for (const TableEvent& e : events) {
    ASSERT_EQ(e.tableId, kTableStaff);
    const auto id = std::uint32_t(e.argument);
    ASSERT_GE(id, 1u);
    ASSERT_LE(id, std::uint32_t(2 * kEach));
    if (e.code == kEventRecordAdded) {
      // Holds only because an event is queued while the table's lock is still held. Queued after
      // it was released, the events of ids 5 and 6 could change places.
      EXPECT_EQ(id, lastAdded + 1);
      lastAdded = id;
      added[id] = true;
    } else {
      ASSERT_EQ(e.code, kEventRecordChanged);
      EXPECT_TRUE(added[id]) << id;
    }
  }
  // The file holds every record with both fields.
  TableDataContainer copy;
  ASSERT_TRUE(copy.Open(dir / "Staff.dat"));
  ASSERT_EQ(copy.GetRecordCount(), 2 * kEach);
  int fromA = 0;
  for (int i = 0; i < copy.GetRecordCount(); ++i) {
    RecordBuffer r{};
    ASSERT_TRUE(copy.ReadRecordAt(i, r));
    EXPECT_EQ(GetFieldText(r, FieldTag{101}), "x");
    // Together with the total of 80, 40 records marked 'A' leave 40 for the other thread.
    if (GetFieldText(r, FieldTag{100})[0] == 'A') ++fromA;
  }
  EXPECT_EQ(fromA, kEach);
}

// ---- System.cfg ----------------------------------------------------------------

TEST_F(RegistryTest, SettingsOfTheWrongSize) {
  // 512 bytes is the least that loads: 511 is refused, while the surplus of a 600-byte file is
  // ignored. The empty file comes after two good loads, so it also shows that a failed load does
  // not keep the earlier values.
  const struct {
    std::size_t size;
    bool loaded;
  } cases[] = {{511, false}, {512, true}, {600, true}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    FreeTableEvents();
    WriteSettings(7, 2023);
    auto bytes = ReadFileBytes(dir / "System.cfg");
    bytes.resize(c.size, 0xAB);
    EXPECT_TRUE(WriteWholeFile(dir / "System.cfg", bytes));
    RecordingEventSink sink;
    EXPECT_EQ(LoadSystemSettings(), c.loaded);
    const SystemSettings s = GetSystemSettings();
    EXPECT_EQ(s.Marker(), 1);
    // Month 7 of 2023 differs from the defaults, which are January of the present year, so the two
    // outcomes cannot be confused.
    EXPECT_EQ(s.CurrentMonth(), c.loaded ? 7 : 1);
    EXPECT_EQ(s.CurrentYear(), c.loaded ? 2023 : ThisYear());
    EXPECT_FALSE(s.MonthCloseRunning());
    const TableEvent expected = c.loaded
                                    ? TableEvent{kEventSettingsLoaded, kNoTable, 0, 0}
                                    : TableEvent{kEventFailure, kNoTable, 0, kFailedSettingsLoad};
    EXPECT_EQ(sink.Take(), std::vector<TableEvent>{expected});
  }
}

TEST_F(RegistryTest, DefaultsCarryTheYearForLeaveRecords) {
  InitSystemSettings();
  const SystemSettings s = GetSystemSettings();
  EXPECT_EQ(s.LeaveYear(), ThisYear());
  EXPECT_EQ(s.bytes[0], 0);
  // The defaults touch only the first 8 bytes; the rest of the block stays zero.
  EXPECT_TRUE(std::all_of(s.bytes.begin() + 8, s.bytes.end(), [](auto b) { return b == 0; }));
}

TEST_F(RegistryTest, SettingsAreSavedScrambledWithANewKey) {
  SystemSettings s;
  s.SetMarker(1);
  s.SetCurrentMonth(12);
  s.SetCurrentYear(2025);
  // Differs from the current year set above, so a mix-up of the two year fields would show.
  s.SetLeaveYear(2019);
  s.SetMonthCloseRunning(true);
  SetSystemSettings(s);
  ASSERT_TRUE(SaveSystemSettings());
  const auto file = ReadFileBytes(dir / "System.cfg");
  ASSERT_EQ(file.size(), 512u);
  const std::uint8_t key = file[0];
  EXPECT_GE(key, 32);
  EXPECT_LE(key, 232);
  // The byte at run position n is combined by XOR with key + n. With key 100, month 12 is stored
  // as 12 ^ 101 = 105. The largest key, 232, does not overflow here.
  EXPECT_EQ(file[2], std::uint8_t(12 ^ std::uint8_t(key + 1)));  // byte 2 is run byte 1
  // Puts the defaults back in memory, so that the values checked below must come from the file.
  InitSystemSettings();
  ASSERT_TRUE(LoadSystemSettings());
  const SystemSettings back = GetSystemSettings();
  EXPECT_EQ(back.CurrentMonth(), 12);
  EXPECT_EQ(back.CurrentYear(), 2025);
  EXPECT_EQ(back.LeaveYear(), 2019);
  EXPECT_TRUE(back.MonthCloseRunning());
}
