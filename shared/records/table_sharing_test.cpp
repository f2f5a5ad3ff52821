// Two programs on one data folder: the second program is a separate process
// (testsupport/data_writer.cpp) writing the same record file through its own
// table registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <semaphore>
#include <sstream>
#include <thread>

#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/records/registry_scope.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_events.h"
#include "shared/records/table_registry.h"
#include "testsupport/child_process.h"
#include "testsupport/data_folder.h"
#include "testsupport/file_system_time.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

struct Queued {
  TableEvent event;
  TableWriteFailure why = TableWriteFailure::Failed;
  friend bool operator==(const Queued&, const Queued&) = default;
};

std::vector<Queued> TakeEvents() {
  std::vector<Queued> events;
  Queued q;
  while (PopTableEvent(q.event, &q.why)) events.push_back(q);
  return events;
}

class TableSharingTest : public ::testing::Test {
 protected:
  // Slots of `recordSize` bytes; 0: as long as the longest record.
  void WriteStaff(std::initializer_list<std::uint32_t> ids, std::uint16_t recordSize = 0) {
    RecordFileBuilder b;
    if (recordSize > 0) b.RecordSize(recordSize);
    for (auto id : ids) b.Add(TestRecord(id).Text(100, "No" + std::to_string(id)));
    b.WriteTo(dir / "Staff.dat");
  }

  // One change of Staff.dat by the other program, run to its end.
  std::string OtherProgram(std::vector<std::string> change) {
    std::vector<std::string> argv{DataWriterProgram().string(), "table", dir.path().string()};
    argv.insert(argv.end(), change.begin(), change.end());
    ChildProcess other(argv);
    const std::string said = other.ReadLine().value_or("");
    EXPECT_EQ(other.Wait(), 0);
    return said;
  }

  static std::string FieldText(std::uint32_t id) {
    std::array<char, 256> buffer{};
    return std::string(buffer.data(), TableGetFieldString(kTableStaff, id, FieldTag{100}, buffer));
  }

  // Field 100 of every record of Staff.dat as a fresh load reads it.
  std::map<std::uint32_t, std::string> FileNames() const {
    TableDataContainer file;
    EXPECT_TRUE(file.Open(dir / "Staff.dat"));
    std::map<std::uint32_t, std::string> names;
    for (int n = 0; n < file.GetRecordCount(); ++n)
      names[file.GetRecordIdAt(n)] = Field(file, file.GetRecordIdAt(n), 100);
    return names;
  }

  static std::string Field(const TableDataContainer& t, std::uint32_t id, std::int16_t tag) {
    std::array<std::uint8_t, 256> out{};
    return std::string(reinterpret_cast<const char*>(out.data()),
                       t.GetField(id, FieldTag(tag), out));
  }

  ScopedDataFolder dir;
  TableRegistryScope tables_;
};

RecordBuffer Record(std::uint32_t id, std::string_view text) {
  return TestRecord(id).Text(100, text).Image();
}

std::span<const std::uint8_t> Used(const RecordBuffer& r) {
  return std::span(r.data(), MeasureRecord(r));
}

// The record of Staff.dat as this program holds it, as a writer reads it.
RecordBuffer Read(std::uint32_t id) {
  RecordBuffer record{};
  EXPECT_TRUE(TableReadRecord(kTableStaff, id, record)) << id;
  return record;
}

}  // namespace

// Two programs add, store, change, flag and remove records of their own in
// one table, thousands of changes between them: every change either program
// was told was written is in the file, and none was refused.
TEST_F(TableSharingTest, TwoProgramsChangingOneTableLoseNothing) {
  WriteStaff({});
  // Each program writes without a pause between its writes, so the other
  // one's wait for the file's lock may take longer than a user's would
  // (a slow build runs each write many times slower): what is asked here
  // is that no change is lost, so neither gives up waiting.
  const ScopedEnvironment patient("DATA_WRITER_RETRY_MS", "120000");
  const std::vector<std::string> marks{"A", "B"};
  std::vector<std::unique_ptr<ChildProcess>> programs;
  for (const std::string& mark : marks)
    programs.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
        DataWriterProgram().string(), "table-ops", dir.path().string(), mark, "700"}));
  // Both start together, meet halfway (so that the second half of one runs
  // over changes of the other) and run to the end.
  for (const char* step : {"ready", "half", "done"}) {
    for (auto& p : programs) ASSERT_EQ(p->ReadLine(), step);
    if (std::string_view(step) == "done") break;
    for (auto& p : programs) ASSERT_TRUE(p->Send("go"));
  }
  for (auto& p : programs) ASSERT_EQ(p->Wait(), 0);

  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "Staff.dat"));
  EXPECT_FALSE(file.IsWriteProtected());
  int expected = 0, reloads = 0, removed = 0;
  for (const std::string& mark : marks) {
    std::ifstream report(dir / ("report-" + mark + ".txt"));
    std::string line;
    while (std::getline(report, line)) {
      std::istringstream in(line);
      std::string first;
      in >> first;
      if (first == "refused" || first == "failures") {
        int n = -1;
        in >> n;
        EXPECT_EQ(n, 0) << mark << ": " << line;
      } else if (first == "reloads") {
        int n = 0;
        in >> n;
        reloads += n;
      } else if (first == "removed") {
        std::uint32_t id = 0;
        in >> id;
        EXPECT_EQ(file.IndexOf(id), -1) << mark << " removed " << id;
        ++removed;
      } else {
        const auto id = std::uint32_t(std::stoul(first));
        int deleted = 0;
        std::string name, note;
        in >> deleted >> name >> note;
        ++expected;
        const int n = file.IndexOf(id);
        ASSERT_GE(n, 0) << mark << " lost record " << id;
        EXPECT_EQ(file.HasFlagAt(n, kRecordDeleted), deleted == 1) << id;
        EXPECT_EQ(Field(file, id, 100), name) << id;
        EXPECT_EQ(Field(file, id, 101), note == "-" ? "" : note) << id;
      }
    }
  }
  EXPECT_EQ(expected + removed, 2 * 700);
  EXPECT_EQ(file.GetRecordCount(), expected);
  EXPECT_GT(reloads, 0);
}

// A record the other program added is taken up before a new one is added
// here: the new record gets the next id after it, and the table tells the
// program it was loaded again before it tells of the new record.
TEST_F(TableSharingTest, ANewRecordTakesItsIdFromTheTableAsTheOtherProgramLeftIt) {
  WriteStaff({1, 2});
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  TakeEvents();
  ASSERT_EQ(OtherProgram({"add", "theirs"}), "id 3");

  RecordBuffer mine = Record(0, "mine");
  ASSERT_TRUE(TableWriteRecord(kTableStaff, mine));
  EXPECT_EQ(GetRecordId(mine), 4u);
  EXPECT_EQ(TakeEvents(),
            (std::vector<Queued>{{{kEventTableRegistered, kTableStaff, kTableReloaded, 0}},
                                 {{kEventRecordAdded, kTableStaff, 4, 0}}}));
  EXPECT_EQ(FileNames(), (std::map<std::uint32_t, std::string>{
                             {1, "No1"}, {2, "No2"}, {3, "theirs"}, {4, "mine"}}));
}

// The other program changes one record in place (same size, same header);
// a later whole save here keeps that change.
TEST_F(TableSharingTest, AChangeInPlaceByTheOtherProgramSurvivesAWholeSaveHere) {
  WriteStaff({1, 2, 3});
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  TakeEvents();
  for (int round = 0; round < 3; ++round) {
    const std::string text = "By" + std::to_string(round);  // as long as "No1"
    ASSERT_EQ(OtherProgram({"update", "1", text}), "ok");
    // Its change lands on the same slot, with the same size and header.
    const RecordBuffer two = Record(2, "Tw" + std::to_string(round));
    ASSERT_TRUE(TableUpdateRecord(kTableStaff, Used(Read(2)), Used(two)));
    EXPECT_EQ(FieldText(1), text);
  }
  // A removal saves the whole table.
  const RecordBuffer three = Record(3, "No3");
  ASSERT_TRUE(TableRemoveRecord(kTableStaff, Used(three)));
  EXPECT_EQ(FileNames(), (std::map<std::uint32_t, std::string>{{1, "By2"}, {2, "Tw2"}}));
}

// A change of a record the other program removed meanwhile cannot be made:
// it fails with event 9001 and the reason, and the record is not brought
// back; the other records still take changes.
TEST_F(TableSharingTest, AChangeOfARecordTheOtherProgramRemovedIsRefusedAndTold) {
  const struct {
    std::int32_t operation;
    std::int32_t argument;  // of event 9001
    bool (*write)(RecordBuffer&);
  } cases[] = {
      {kFailedUpdate, 2,
       [](RecordBuffer& r) { return TableUpdateRecord(kTableStaff, Used(Read(2)), Used(r)); }},
      {kFailedStore, 0, [](RecordBuffer& r) { return TableWriteRecord(kTableStaff, r); }},
      {kFailedStore, 0,
       [](RecordBuffer& r) {
         return TableWriteRecord(kTableStaff, StoreBase(true, Used(Read(2))), r);
       }},
      {kFailedMarkDeleted, 2,
       [](RecordBuffer& r) { return TableMarkDeleted(kTableStaff, Used(r)); }},
      {kFailedRemove, 2, [](RecordBuffer& r) { return TableRemoveRecord(kTableStaff, Used(r)); }},
  };
  for (const auto& c : cases) {
    CloseAllTables();
    WriteStaff({1, 2, 3});
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
    TakeEvents();
    ASSERT_EQ(OtherProgram({"remove", "2"}), "ok");

    RecordBuffer two = Record(2, "mine");
    EXPECT_FALSE(c.write(two)) << c.operation;
    EXPECT_EQ(TakeEvents(), (std::vector<Queued>{
                                {{kEventTableRegistered, kTableStaff, kTableReloaded, 0}},
                                {{kEventFailure, kTableStaff, c.argument, c.operation},
                                 TableWriteFailure::RecordRemoved},
                            }));
    const RecordBuffer three = Record(3, "changed");
    EXPECT_TRUE(TableUpdateRecord(kTableStaff, Used(Read(3)), Used(three)));
    EXPECT_EQ(FileNames(), (std::map<std::uint32_t, std::string>{{1, "No1"}, {3, "changed"}}))
        << c.operation;
  }
}

// A writer that read a record the other program removed since is refused
// and told so, whether this program's look took in the removal before the
// write or the write finds it: the record stays removed, in the file and
// in memory.
TEST_F(TableSharingTest, AWriteByARecordAsReadAfterTheOtherProgramRemovedItIsRefused) {
  const struct {
    const char* how;
    std::int32_t operation;
    std::int32_t argument;  // of event 9001
    bool (*write)(const RecordBuffer& read, RecordBuffer&);
  } cases[] = {
      {"update", kFailedUpdate, 2,
       [](const RecordBuffer& read, RecordBuffer& r) {
         return TableUpdateRecord(kTableStaff, Used(read), Used(r));
       }},
      {"write", kFailedStore, 0,
       [](const RecordBuffer& read, RecordBuffer& r) {
         return TableWriteRecord(kTableStaff, StoreBase(true, Used(read)), r);
       }},
      {"store and save", kFailedStore, 0,
       [](const RecordBuffer& read, RecordBuffer& r) {
         return TableStoreRecord(kTableStaff, StoreBase(true, Used(read)), r, true);
       }},
  };
  for (const bool look : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.how) + (look ? ", the look between" : ""));
      CloseAllTables();
      WriteStaff({1, 2, 3});
      ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
      TakeEvents();
      const RecordBuffer read = Read(2);
      ASSERT_EQ(OtherProgram({"remove", "2"}), "ok");
      if (look) {
        ASSERT_EQ(FollowTableFiles(), 1);
      }

      RecordBuffer mine = read;
      SetFieldText(mine, FieldTag{100}, "Mine", mine.size());
      EXPECT_FALSE(c.write(read, mine));
      EXPECT_EQ(TakeEvents(), (std::vector<Queued>{
                                  {{kEventTableRegistered, kTableStaff, kTableReloaded, 0}},
                                  {{kEventFailure, kTableStaff, c.argument, c.operation},
                                   TableWriteFailure::RecordRemoved},
                              }));
      EXPECT_EQ(FindTable(kTableStaff)->IndexOf(2), -1);
      EXPECT_EQ(FileNames(), (std::map<std::uint32_t, std::string>{{1, "No1"}, {3, "No3"}}));
    }
  }
}

// A group write of records read before the other program removed one of
// them: the others are written, and the removed one's id comes back for
// its writer to tell, whether this program's look took the removal in
// before the write or the write's own load did.
TEST_F(TableSharingTest, AGroupWriteNamesTheRecordsTheOtherProgramRemoved) {
  for (const bool look : {false, true}) {
    CloseAllTables();
    WriteStaff({1, 2, 3});
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
    const RecordBuffer read[] = {Read(1), Read(2), Read(3)};
    ASSERT_EQ(OtherProgram({"remove", "2"}), "ok");
    if (look) {
      ASSERT_EQ(FollowTableFiles(), 1);
    }
    const RecordBuffer mine[] = {Record(1, "mine1"), Record(2, "mine2"), Record(3, "mine3")};
    const TableDataContainer::RecordEdit edits[] = {{Used(read[0]), Used(mine[0])},
                                                    {Used(read[1]), Used(mine[1])},
                                                    {Used(read[2]), Used(mine[2])}};
    std::vector<std::uint32_t> removed{7};
    ASSERT_TRUE(FindTable(kTableStaff)->UpdateRecords(edits, removed)) << look;
    EXPECT_EQ(removed, std::vector<std::uint32_t>{2}) << look;
    EXPECT_EQ(FileNames(), (std::map<std::uint32_t, std::string>{{1, "mine1"}, {3, "mine3"}}))
        << look;
  }
}

// A record read from memory and written back after the other program
// changed it in the file: the write loads the table again and puts only what
// its writer changed since it read the record over the record as the file
// holds it, whichever way it is written with the record as read; a write
// without it (TableReplaceRecord, a store without a base) replaces it whole.
TEST_F(TableSharingTest, ARecordWrittenOverTheOtherProgramsChangeKeepsThatChange) {
  const struct {
    const char* how;
    bool (*write)(const RecordBuffer& read, RecordBuffer&);
    bool whole;
  } cases[] = {
      {"update",
       [](const RecordBuffer& read, RecordBuffer& r) {
         return TableUpdateRecord(kTableStaff, Used(read), Used(r));
       },
       false},
      {"write",
       [](const RecordBuffer& read, RecordBuffer& r) {
         return TableWriteRecord(kTableStaff, StoreBase(true, Used(read)), r);
       },
       false},
      {"store and save",
       [](const RecordBuffer& read, RecordBuffer& r) {
         return TableStoreRecord(kTableStaff, StoreBase(true, Used(read)), r, true);
       },
       false},
      {"write without a base",
       [](const RecordBuffer&, RecordBuffer& r) { return TableWriteRecord(kTableStaff, r); }, true},
      {"store and save without a base",
       [](const RecordBuffer&, RecordBuffer& r) { return TableStoreRecord(kTableStaff, r, true); },
       true},
      {"replace whole",
       [](const RecordBuffer&, RecordBuffer& r) {
         return TableReplaceRecord(kTableStaff, Used(r));
       },
       true},
  };
  for (const auto& c : cases) {
    CloseAllTables();
    RecordFileBuilder b;
    b.Add(TestRecord(1).Text(100, "No1").Text(101, "Note1").Text(102, "Gone"));
    b.Add(TestRecord(2).Text(100, "No2"));
    b.WriteTo(dir / "Staff.dat");
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
    TakeEvents();
    // This program has the record in memory; the other one changes a field
    // and takes one out.
    RecordBuffer mine{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, 1, mine));
    const RecordBuffer read = mine;
    ASSERT_EQ(OtherProgram({"set", "1", "101", "Theirs"}), "ok");
    ASSERT_EQ(OtherProgram({"set", "1", "102"}), "ok");
    SetFieldText(mine, FieldTag{100}, "Mine", mine.size());
    SetFieldText(mine, FieldTag{103}, "Added", mine.size());

    ASSERT_TRUE(c.write(read, mine)) << c.how;
    EXPECT_EQ(TakeEvents(),
              (std::vector<Queued>{{{kEventTableRegistered, kTableStaff, kTableReloaded, 0}},
                                   {{kEventRecordChanged, kTableStaff, 1, 0}}}))
        << c.how;
    TableDataContainer file;
    ASSERT_TRUE(file.Open(dir / "Staff.dat"));
    const TableDataContainer* memory = FindTable(kTableStaff);
    for (const TableDataContainer* t : {static_cast<const TableDataContainer*>(&file), memory}) {
      EXPECT_EQ(Field(*t, 1, 100), "Mine") << c.how;
      EXPECT_EQ(Field(*t, 1, 101), c.whole ? "Note1" : "Theirs") << c.how;
      EXPECT_EQ(Field(*t, 1, 102), c.whole ? "Gone" : "") << c.how;
      EXPECT_EQ(Field(*t, 1, 103), "Added") << c.how;
      EXPECT_EQ(Field(*t, 2, 100), "No2") << c.how;
    }
  }
}

// The program's look at its files loads a table the other program changed
// and tells the program, once; a table holding changes of its own not yet
// saved is left to its next write.
TEST_F(TableSharingTest, TheLookLoadsATableTheOtherProgramChangedAndTellsTheProgram) {
  WriteStaff({1, 2});
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  TakeEvents();
  SystemSettingsWatch look;
  (void)look.Check();
  EXPECT_TRUE(TakeEvents().empty());

  ASSERT_EQ(OtherProgram({"add", "theirs"}), "id 3");
  (void)look.Check();
  EXPECT_EQ(FieldText(3), "theirs");
  EXPECT_EQ(TakeEvents(),
            (std::vector<Queued>{{{kEventTableRegistered, kTableStaff, kTableReloaded, 0}}}));
  (void)look.Check();
  EXPECT_TRUE(TakeEvents().empty());

  TableDataContainer& table = *FindTable(kTableStaff);
  const RecordBuffer one = Record(1, "memory");
  ASSERT_TRUE(table.ReplaceRecordAt(0, one, MeasureRecord(one), false));
  ASSERT_EQ(OtherProgram({"update", "2", "theirs"}), "ok");
  (void)look.Check();
  EXPECT_EQ(FieldText(1), "memory");
  EXPECT_EQ(FieldText(2), "No2");
  EXPECT_TRUE(TakeEvents().empty());
}

// Where no probe of the file system's time can be made, a System.cfg whose
// stamp was too recent to trust when the look read it is read again at the
// next look: a change written in place in the same tick, which leaves the
// stamp as it was, is taken.  Once the coarsest step of a file system's
// clock has passed, it is read once more and then left while it stays.
TEST_F(TableSharingTest, WithoutAProbeTheLookReadsSystemCfgAgainUntilItsStampSettles) {
  const NoProbeFiles noProbe;
  const CoarseFileSystemTimes coarse;
  const std::filesystem::path path = GetSystemSettingsPath();
  SystemSettings settings = GetSystemSettings();
  settings.SetCurrentMonth(4);
  settings.SetCurrentYear(2025);
  SetSystemSettings(settings);
  ASSERT_TRUE(SaveSystemSettings());
  std::string april;
  {
    std::ifstream in(path, std::ios::binary);
    april.assign(std::istreambuf_iterator<char>(in), {});
  }
  settings.SetCurrentMonth(3);
  SetSystemSettings(settings);
  ASSERT_TRUE(SaveSystemSettings());
  SystemSettingsWatch look;
  (void)look.Check();
  ASSERT_EQ(GetSystemSettings().CurrentMonth(), 3);
  const FileStamp before = *StampAt(path);
  {
    std::fstream in(path, std::ios::in | std::ios::out | std::ios::binary);
    in.write(april.data(), std::streamsize(april.size()));
  }
  ASSERT_EQ(StampAt(path), before);  // the change in the same tick
  EXPECT_TRUE(look.Check());
  EXPECT_EQ(GetSystemSettings().CurrentMonth(), 4);
  PassTimeStep();
  EXPECT_TRUE(look.Check());
  EXPECT_FALSE(look.Check());
}

// While the other program works on the whole folder (a restore between its
// renames, a close) the look takes nothing of its files, half done as they
// may be; the first look after the work takes them.
TEST_F(TableSharingTest, ALookDuringTheOtherProgramsWholeFolderWorkWaitsForItsEnd) {
  WriteStaff({1, 2});
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  TakeEvents();
  SystemSettingsWatch look;
  (void)look.Check();
  ChildProcess other({DataWriterProgram().string(), "hold-folder-work", dir.path().string(),
                      std::string(kRestoreJournal)});
  ASSERT_EQ(other.ReadLine(), "held");
  WriteStaff({1, 2, 3});  // as the other program's work puts it in place
  (void)look.Check();
  EXPECT_FALSE(FollowSystemSettingsFile());
  EXPECT_EQ(FollowTableFiles(), 0);
  EXPECT_EQ(TableRecordCount(kTableStaff), 2);
  EXPECT_TRUE(TakeEvents().empty());

  ASSERT_TRUE(other.Send("release"));
  ASSERT_EQ(other.ReadLine(), "released");
  (void)look.Check();
  EXPECT_EQ(TableRecordCount(kTableStaff), 3);
  EXPECT_EQ(FieldText(3), "No3");
}

// A record read here, the other program's change of one of its fields,
// the table loaded again before the record is written (by a write of
// another record, or by the program's look at its files), and the record
// written with a change of its own: the other program's change stays,
// round after round.
TEST_F(TableSharingTest, ARecordReadBeforeTheOtherProgramsChangeKeepsItWhateverCameBetween) {
  WriteStaff({1, 2});
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  ChildProcess other({DataWriterProgram().string(), "table-serve", dir.path().string()});
  ASSERT_EQ(other.ReadLine(), "ready");
  constexpr int kRounds = 1000;
  int lost = 0;
  std::string theirs, mine;
  for (int round = 0; round < kRounds; ++round) {
    const bool byLook = round % 2 == 1;
    RecordBuffer one{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, 1, one));
    const RecordBuffer read = one;
    theirs = "T" + std::to_string(round);
    mine = "M" + std::to_string(round);
    ASSERT_TRUE(other.Send("set 1 101 " + theirs));
    ASSERT_EQ(other.ReadLine(), "ok") << round;
    if (byLook) {
      EXPECT_EQ(FollowTableFiles(), 1) << round;
    } else {
      const RecordBuffer two = Record(2, "R" + std::to_string(round));
      ASSERT_TRUE(TableUpdateRecord(kTableStaff, Used(Read(2)), Used(two))) << round;
    }
    SetFieldText(one, FieldTag{100}, mine, one.size());
    ASSERT_TRUE(TableUpdateRecord(kTableStaff, Used(read), Used(one))) << round;
    if (Field(*FindTable(kTableStaff), 1, 101) != theirs) ++lost;
    TakeEvents();
  }
  EXPECT_EQ(lost, 0) << "of " << kRounds;
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "Staff.dat"));
  EXPECT_EQ(Field(file, 1, 100), mine);
  EXPECT_EQ(Field(file, 1, 101), theirs);
}

namespace {

// How this program writes a record it read: one update (TableUpdateRecord,
// as the editors, the pass's worked hours and the absence worker write), or
// an edit among those of one UpdateRecords (as the personnel program's group
// operation, list edit and data update store theirs).
// This program's write of the record it read: an update, UpdateRecords, a
// store through the registry, a store on the table.
enum class Writer { Update, Updates, Store, TableStore };
constexpr Writer kWriters[] = {Writer::Update, Writer::Updates, Writer::Store, Writer::TableStore};

const char* WriterName(Writer writer) {
  switch (writer) {
    case Writer::Update:
      return "update";
    case Writer::Updates:
      return "UpdateRecords";
    case Writer::Store:
      return "TableWriteRecord";
    default:
      return "StoreRecord";
  }
}

// This program and the other one (data_writer table-serve) on record 1 of
// Staff.dat, step by step: this program's look at its files, its read of
// the record, its write of field 100 of the record as it read it, and the
// other program's store of field 101.  Each program's value of its field is
// new at every write.
class TwoWriters {
 public:
  explicit TwoWriters(const std::filesystem::path& folder)
      : other_({DataWriterProgram().string(), "table-serve", folder.string()}), folder_(folder) {
    EXPECT_EQ(other_.ReadLine(), "ready");
  }

  void Look() { (void)FollowTableFiles(); }
  void Read() {
    read_ = RecordBuffer{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, 1, *read_));
  }
  bool HasRead() const { return read_.has_value(); }
  void Write(Writer writer) {
    ASSERT_TRUE(read_);
    RecordBuffer mine = *read_;
    const std::string value = "M" + std::to_string(++writes_);
    SetFieldText(mine, FieldTag{100}, value, mine.size());
    if (writer == Writer::Update) {
      ASSERT_TRUE(TableUpdateRecord(kTableStaff, Used(*read_), Used(mine))) << value;
    } else if (writer == Writer::Updates) {
      const TableDataContainer::RecordEdit edits[] = {{Used(*read_), Used(mine)}};
      std::vector<std::uint32_t> removed;
      ASSERT_TRUE(FindTable(kTableStaff)->UpdateRecords(edits, removed)) << value;
      EXPECT_TRUE(removed.empty()) << value;
    } else if (writer == Writer::Store) {
      ASSERT_TRUE(TableWriteRecord(kTableStaff, StoreBase(true, Used(*read_)), mine)) << value;
    } else {
      ASSERT_TRUE(FindTable(kTableStaff)->StoreRecord(StoreBase(true, Used(*read_)), mine, true))
          << value;
    }
    mine_ = value;
    read_.reset();
  }
  void OtherWrites() {
    const std::string value = "T" + std::to_string(++theirWrites_);
    ASSERT_TRUE(other_.Send("set 1 101 " + value));
    ASSERT_EQ(other_.ReadLine(), "ok") << value;
    theirs_ = value;
  }
  // What the file holds of the record against what each program stored
  // last: empty when both are there.
  std::string Lost() const {
    TableDataContainer file;
    EXPECT_TRUE(file.Open(folder_ / "Staff.dat"));
    std::array<std::uint8_t, 256> out{};
    const auto field = [&](std::int16_t tag) {
      return std::string(reinterpret_cast<const char*>(out.data()),
                         file.GetField(1, FieldTag(tag), out));
    };
    const std::string mine = field(100), theirs = field(101);
    if (mine == mine_ && theirs == theirs_) return {};
    return "field 100 " + mine + " (stored last " + mine_ + "), field 101 " + theirs +
           " (stored last " + theirs_ + ")";
  }

 private:
  ChildProcess other_;
  std::filesystem::path folder_;
  std::optional<RecordBuffer> read_;
  int writes_ = 0, theirWrites_ = 0;
  std::string mine_ = "No1", theirs_;
};

}  // namespace

// A record this program read and writes with a field of its own changed,
// the other program storing another field of it between the read and the
// write; before the read this program's look at its files took nothing in,
// or took in the other program's earlier store of that same field.  The
// file keeps the value each program stored last, round after round, written
// by an update, by UpdateRecords or by a store of the record as read.
TEST_F(TableSharingTest, AWriteChangesOnlyWhatItsWriterChangedSinceItReadTheRecord) {
  const struct {
    const char* order;
    bool otherFirst;  // the other program stores the field before the look
  } orders[] = {
      {"look, read, other's write, write", false},
      {"other's write, look, read, other's write again, write", true},
  };
  for (const Writer writer : kWriters) {
    for (const auto& order : orders) {
      SCOPED_TRACE(std::string(order.order) + " (" + WriterName(writer) + ")");
      CloseAllTables();
      WriteStaff({1, 2});
      ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
      TwoWriters programs(dir.path());
      for (int round = 0; round < 20; ++round) {
        if (order.otherFirst) programs.OtherWrites();
        programs.Look();
        programs.Read();
        programs.OtherWrites();
        programs.Write(writer);
        const std::string lost = programs.Lost();
        EXPECT_EQ(lost, "") << "round " << round;
        if (!lost.empty()) break;
        TakeEvents();
      }
    }
  }
}

// The two programs' steps in random orders, this program's writes by each
// of its writers in turn: after every round the file holds the value each
// program stored last.
TEST_F(TableSharingTest, RandomOrdersOfLookReadAndWriteLoseNothing) {
  WriteStaff({1, 2});
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  TwoWriters programs(dir.path());
  std::mt19937 random(20250316);
  constexpr int kRounds = 1000;
  int lost = 0;
  std::string first;
  for (int round = 0; round < kRounds; ++round) {
    const Writer writer = kWriters[std::size_t(round) % std::size(kWriters)];
    std::string steps;
    for (int step = 0; step < 6; ++step) {
      switch (random() % 4) {
        case 0:
          programs.Look();
          steps += "look ";
          break;
        case 1:
          programs.OtherWrites();
          steps += "other ";
          break;
        case 2:
          programs.Read();
          steps += "read ";
          break;
        default:
          // A write only of a record read.
          if (programs.HasRead()) {
            programs.Write(writer);
            steps += "write ";
          } else {
            programs.Read();
            steps += "read ";
          }
          break;
      }
    }
    const std::string lostNow = programs.Lost();
    if (!lostNow.empty()) {
      if (lost++ == 0) first = "round " + std::to_string(round) + ": " + steps + "- " + lostNow;
      // Each round finds what it lost itself.
      programs.Read();
      programs.Write(writer);
      programs.OtherWrites();
    }
    TakeEvents();
  }
  EXPECT_EQ(lost, 0) << "of " << kRounds << " rounds; the first: " << first;
}

// Two programs each open a record of an id that neither file holds yet (an
// editor's first store of an employee's data), each sets a field of its own
// and stores the record: whichever stores first, and whether this program's
// look took in the other's record before its store or not, both are told
// the record was stored and the file keeps both fields.
TEST_F(TableSharingTest, TwoFirstStoresOfOneRecordKeepEachWritersFields) {
  enum class Step { Open, OtherOpens, Store, OtherStores, Look };
  using enum Step;
  const struct {
    const char* order;
    std::vector<Step> steps;
  } orders[] = {
      {"open, other's open, store, other's store", {Open, OtherOpens, Store, OtherStores}},
      {"open, other's open, other's store, store", {Open, OtherOpens, OtherStores, Store}},
      {"other's open, open, other's store, look, store",
       {OtherOpens, Open, OtherStores, Look, Store}},
      {"open, other's open, look, other's store, store",
       {Open, OtherOpens, Look, OtherStores, Store}},
  };
  WriteStaff({1});
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  ChildProcess other({DataWriterProgram().string(), "table-serve", dir.path().string()});
  ASSERT_EQ(other.ReadLine(), "ready");
  std::uint32_t id = 1;
  for (const auto& order : orders) {
    SCOPED_TRACE(order.order);
    for (int round = 0; round < 20; ++round) {
      ++id;
      const std::string mine = "M" + std::to_string(id), theirs = "T" + std::to_string(id);
      RecordBuffer record{}, opened{};
      bool read = true;
      for (const Step step : order.steps) {
        switch (step) {
          case Open:
            read = TableReadOrNewRecord(kTableStaff, id, record);
            opened = record;
            ASSERT_FALSE(read) << id;
            break;
          case OtherOpens:
            ASSERT_TRUE(other.Send("open " + std::to_string(id)));
            ASSERT_EQ(other.ReadLine(), "fresh") << id;
            break;
          case Store:
            SetFieldText(record, FieldTag{101}, mine, record.size());
            ASSERT_TRUE(TableWriteRecord(kTableStaff, StoreBase(read, opened), record)) << id;
            break;
          case OtherStores:
            ASSERT_TRUE(other.Send("store 102 " + theirs));
            ASSERT_EQ(other.ReadLine(), "ok") << id;
            break;
          case Look:
            (void)FollowTableFiles();
            break;
        }
      }
      (void)FollowTableFiles();
      TableDataContainer file;
      ASSERT_TRUE(file.Open(dir / "Staff.dat"));
      const TableDataContainer* memory = FindTable(kTableStaff);
      for (const TableDataContainer* t : {static_cast<const TableDataContainer*>(&file), memory}) {
        EXPECT_EQ(Field(*t, id, 101), mine);
        EXPECT_EQ(Field(*t, id, 102), theirs);
      }
      TakeEvents();
    }
  }
}

// Where both change one field, the write that comes second is refused and
// told, and the other program's value stays; a record the other program
// left as this one had it is written as it is.
TEST_F(TableSharingTest, AFieldBothProgramsChangedIsRefusedAndTold) {
  RecordFileBuilder b;
  b.Add(TestRecord(1).Text(100, "No1").Text(101, "Note1"));
  b.Add(TestRecord(2).Text(100, "No2"));
  b.WriteTo(dir / "Staff.dat");
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  RecordBuffer one{}, two{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, 1, one));
  ASSERT_TRUE(TableReadRecord(kTableStaff, 2, two));
  const RecordBuffer readOne = one, readTwo = two;
  ASSERT_EQ(OtherProgram({"set", "1", "100", "Theirs"}), "ok");
  SetFieldText(one, FieldTag{100}, "Mine", one.size());
  SetFieldText(one, FieldTag{101}, "Note2", one.size());
  TakeEvents();
  EXPECT_FALSE(TableUpdateRecord(kTableStaff, Used(readOne), Used(one)));
  EXPECT_EQ(TakeEvents(), (std::vector<Queued>{
                              {{kEventTableRegistered, kTableStaff, kTableReloaded, 0}},
                              {{kEventFailure, kTableStaff, 1, kFailedUpdate},
                               TableWriteFailure::ChangedByBoth},
                          }));
  EXPECT_EQ(FileNames(), (std::map<std::uint32_t, std::string>{{1, "Theirs"}, {2, "No2"}}));
  EXPECT_EQ(Field(*FindTable(kTableStaff), 1, 101), "Note1");

  ASSERT_EQ(OtherProgram({"set", "1", "101", "Theirs"}), "ok");
  SetField(two, FieldTag{100}, nullptr, 0, two.size());
  SetFieldText(two, FieldTag{104}, "New", two.size());
  ASSERT_TRUE(TableUpdateRecord(kTableStaff, Used(readTwo), Used(two)));
  TableDataContainer file;
  ASSERT_TRUE(file.Open(dir / "Staff.dat"));
  EXPECT_EQ(Field(file, 1, 101), "Theirs");
  EXPECT_EQ(Field(file, 2, 100), "");
  EXPECT_EQ(Field(file, 2, 104), "New");
}

// Changes made in memory only cannot be made again on the table the other
// program changed: the save fails and says why, and the table is the other
// program's from then on.
TEST_F(TableSharingTest, UnsavedChangesOvertakenByTheOtherProgramAreNotSavedOverIt) {
  WriteStaff({1, 2});
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  TakeEvents();
  TableDataContainer& table = *FindTable(kTableStaff);
  const RecordBuffer one = Record(1, "memory");
  ASSERT_TRUE(table.ReplaceRecordAt(0, one, MeasureRecord(one), false));
  ASSERT_EQ(OtherProgram({"update", "2", "theirs"}), "ok");

  EXPECT_FALSE(table.Save());
  EXPECT_EQ(table.LastWriteFailure(), TableWriteFailure::ChangedElsewhere);
  EXPECT_EQ(Field(table, 1, 100), "No1");
  EXPECT_EQ(Field(table, 2, 100), "theirs");
  EXPECT_EQ(TakeEvents(),
            (std::vector<Queued>{{{kEventTableRegistered, kTableStaff, kTableReloaded, 0}}}));
  // Nothing is left to save; the next change is written.
  const RecordBuffer two = Record(2, "mine");
  EXPECT_TRUE(TableUpdateRecord(kTableStaff, Used(Read(2)), Used(two)));
}

// ---- write batches -------------------------------------------------------------

// A batch's records are in the table at once and in the file at its write,
// which tells of each then; a record that cannot be staged (a new id from
// the table) is written at once, after the records staged before it.
TEST_F(TableSharingTest, ABatchWritesItsRecordsTogetherAndTellsOfThemThen) {
  WriteStaff({1, 2, 3}, 40);
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  TakeEvents();
  TableWriteBatch batch({kTableStaff});
  ASSERT_EQ(OpenTableWriteBatch(), &batch);
  const RecordBuffer two = Record(2, "Two");
  ASSERT_TRUE(TableUpdateRecord(kTableStaff, Used(Read(2)), Used(two)));
  RecordBuffer four = Record(4, "Four");
  ASSERT_TRUE(TableWriteRecord(kTableStaff, four));
  RecordBuffer twice = Record(2, "Twice");
  ASSERT_TRUE(TableWriteRecord(kTableStaff, twice));
  EXPECT_EQ(FieldText(2), "Twice");
  EXPECT_EQ(FieldText(4), "Four");
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(FileNames(),
            (std::map<std::uint32_t, std::string>{{1, "No1"}, {2, "No2"}, {3, "No3"}}));

  RecordBuffer fresh = Record(0, "Five");
  ASSERT_TRUE(TableWriteRecord(kTableStaff, fresh));
  EXPECT_EQ(GetRecordId(fresh), 5u);
  EXPECT_EQ(TakeEvents(), (std::vector<Queued>{{{kEventRecordChanged, kTableStaff, 2, 0}},
                                               {{kEventRecordChanged, kTableStaff, 2, 0}},
                                               {{kEventRecordAdded, kTableStaff, 4, 0}},
                                               {{kEventRecordAdded, kTableStaff, 5, 0}}}));
  // Longer than the slots: they grow, and the file is saved whole.
  const std::string longer(60, 'T');
  const RecordBuffer three = Record(3, longer);
  ASSERT_TRUE(TableUpdateRecord(kTableStaff, Used(Read(3)), Used(three)));
  EXPECT_EQ(FieldText(3), longer);
  batch.Write();
  EXPECT_EQ(TakeEvents(), (std::vector<Queued>{{{kEventRecordChanged, kTableStaff, 3, 0}}}));
  EXPECT_EQ(FileNames(), (std::map<std::uint32_t, std::string>{
                             {1, "No1"}, {2, "Twice"}, {3, longer}, {4, "Four"}, {5, "Five"}}));
  EXPECT_EQ(batch.Overtaken(), 0);
  // Written once: the table follows its file without loading it again.
  const RecordBuffer one = Record(1, "One");
  ASSERT_TRUE(TableUpdateRecord(kTableStaff, Used(Read(1)), Used(one)));
  batch.Write();
  EXPECT_EQ(TakeEvents(), (std::vector<Queued>{{{kEventRecordChanged, kTableStaff, 1, 0}}}));
}

// While another thread's batch holds the records it staged, a reader reads
// them as the file holds them (one the batch adds is not there yet), and the
// batch's writer learns of the other program's change of a table its
// records keep from following the file; the table follows it once the batch
// is discarded.
TEST_F(TableSharingTest, RecordsABatchHoldsAreReadElsewhereAsTheFileHoldsThem) {
  WriteStaff({1, 2}, 40);
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  TakeEvents();
  const std::string longer(60, 'M');
  std::binary_semaphore staged{0}, looked{0};
  bool changedElsewhere = false;
  std::thread writer([&] {
    TableWriteBatch batch({kTableStaff});
    // Longer than the slots: they are laid out anew until the batch's write.
    EXPECT_TRUE(TableUpdateRecord(kTableStaff, Used(Read(1)), Used(Record(1, longer))));
    RecordBuffer three = Record(3, "Mine3");
    EXPECT_TRUE(TableWriteRecord(kTableStaff, three));
    EXPECT_EQ(FieldText(1), longer);
    RecordBuffer own{};
    EXPECT_TRUE(TableReadRecord(kTableStaff, 3, own));
    staged.release();
    looked.acquire();
    changedElsewhere = TableFileChangedElsewhere(kTableStaff);
    batch.Discard();
  });
  staged.acquire();
  RecordBuffer one{};
  EXPECT_TRUE(TableReadRecord(kTableStaff, 1, one));
  EXPECT_EQ(GetFieldText(one, FieldTag{100}), "No1");
  RecordBuffer three{};
  EXPECT_FALSE(TableReadRecord(kTableStaff, 3, three));
  EXPECT_FALSE(TableFileChangedElsewhere(kTableStaff));
  EXPECT_EQ(OtherProgram({"update", "2", "Their2"}), "ok");
  EXPECT_EQ(FollowTableFiles(), 0);
  looked.release();
  writer.join();
  EXPECT_TRUE(changedElsewhere);
  EXPECT_EQ(FollowTableFiles(), 1);
  EXPECT_EQ(FieldText(1), "No1");
  EXPECT_EQ(FieldText(2), "Their2");
  EXPECT_FALSE(TableFileChangedElsewhere(kTableStaff));
}

// The other program changes, removes and adds records while a batch holds
// its own versions of them: the batch leaves those as the other program
// made them, and writes the rest on the table as it now is.
TEST_F(TableSharingTest, ABatchLeavesTheRecordsTheOtherProgramChangedMeanwhile) {
  WriteStaff({1, 2, 3}, 40);
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  TakeEvents();
  TableWriteBatch batch({kTableStaff});
  for (const std::uint32_t id : {1u, 2u, 3u}) {
    const RecordBuffer mine = Record(id, "Mine" + std::to_string(id));
    ASSERT_TRUE(TableUpdateRecord(kTableStaff, Used(Read(id)), Used(mine)));
  }
  for (const std::uint32_t id : {4u, 6u}) {
    RecordBuffer mine = Record(id, "Mine" + std::to_string(id));
    ASSERT_TRUE(TableWriteRecord(kTableStaff, mine));
  }
  ASSERT_EQ(OtherProgram({"update", "1", "Their1"}), "ok");
  ASSERT_EQ(OtherProgram({"remove", "2"}), "ok");
  ASSERT_EQ(OtherProgram({"add", "Their4"}), "id 4");

  batch.Write();
  EXPECT_EQ(batch.Overtaken(), 3);
  EXPECT_EQ(TakeEvents(),
            (std::vector<Queued>{{{kEventTableRegistered, kTableStaff, kTableReloaded, 0}},
                                 {{kEventRecordChanged, kTableStaff, 3, 0}},
                                 {{kEventRecordAdded, kTableStaff, 6, 0}}}));
  const std::map<std::uint32_t, std::string> expected{
      {1, "Their1"}, {3, "Mine3"}, {4, "Their4"}, {6, "Mine6"}};
  EXPECT_EQ(FileNames(), expected);
  for (const auto& [id, name] : expected) EXPECT_EQ(FieldText(id), name);
  EXPECT_EQ(TableIndexOfId(kTableStaff, 2), -1);
}

// In a batch, an update of a record that a look brought the other
// program's change into after its writer read it is not staged: it is
// written at once, only what the writer changed going over the record as it
// is now.
TEST_F(TableSharingTest, ABatchWritesAnUpdateOfARecordChangedSinceItWasReadAtOnceOverIt) {
  for (const bool store : {false, true}) {
    SCOPED_TRACE(store ? "TableWriteRecord" : "TableUpdateRecord");
    CloseAllTables();
    WriteStaff({1, 2}, 40);
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
    TableWriteBatch batch({kTableStaff});
    RecordBuffer one = Read(1);
    const RecordBuffer read = one;
    ASSERT_EQ(OtherProgram({"set", "1", "101", "Theirs"}), "ok");
    ASSERT_EQ(FollowTableFiles(), 1);
    SetFieldText(one, FieldTag{100}, "Mine", one.size());
    if (store)
      ASSERT_TRUE(TableWriteRecord(kTableStaff, StoreBase(true, Used(read)), one));
    else
      ASSERT_TRUE(TableUpdateRecord(kTableStaff, Used(read), Used(one)));
    TableDataContainer file;
    ASSERT_TRUE(file.Open(dir / "Staff.dat"));
    EXPECT_EQ(Field(file, 1, 100), "Mine");
    EXPECT_EQ(Field(file, 1, 101), "Theirs");
    EXPECT_EQ(Field(*FindTable(kTableStaff), 1, 101), "Theirs");
    batch.Write();
    EXPECT_EQ(batch.Overtaken(), 0);
  }
}

// A batch whose file cannot be written tells of each of its records as
// their single writes would, takes them back out of the table, and leaves
// the file as it was; the table's next write goes through.
TEST_F(TableSharingTest, ABatchThatCannotBeWrittenTellsOfEachRecordAndTakesThemBack) {
  WriteStaff({1, 2}, 40);
  ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
  TakeEvents();
  const auto bytes = ReadFileBytes(dir / "Staff.dat");
  {
    TableWriteBatch batch({kTableStaff});
    const RecordBuffer one = Record(1, "Mine1");
    ASSERT_TRUE(TableUpdateRecord(kTableStaff, Used(Read(1)), Used(one)));
    RecordBuffer three = Record(3, "Mine3");
    ASSERT_TRUE(TableWriteRecord(kTableStaff, three));
    SetReadOnlyFolder(dir.path(), EACCES);
  }
  SetReadOnlyFolder({});
  EXPECT_EQ(TakeEvents(), (std::vector<Queued>{{{kEventFailure, kTableStaff, 1, kFailedUpdate}},
                                               {{kEventFailure, kTableStaff, 0, kFailedStore}}}));
  EXPECT_EQ(TableLastWriteError(kTableStaff), EACCES);
  EXPECT_EQ(FieldText(1), "No1");
  EXPECT_EQ(TableIndexOfId(kTableStaff, 3), -1);
  EXPECT_EQ(TableRecordCount(kTableStaff), 2);
  EXPECT_EQ(FindTable(kTableStaff)->GetNextId(), 3u);
  EXPECT_EQ(ReadFileBytes(dir / "Staff.dat"), bytes);
  EXPECT_EQ(OpenTableWriteBatch(), nullptr);

  const RecordBuffer two = Record(2, "Two");
  EXPECT_TRUE(TableUpdateRecord(kTableStaff, Used(Read(2)), Used(two)));
  EXPECT_EQ(FileNames(), (std::map<std::uint32_t, std::string>{{1, "No1"}, {2, "Two"}}));
}

// A batch whose records, longer than the slots, are taken back (the batch
// discarded, or its write refused) leaves the table as its file has it: the
// other program's next change of the file is followed by the look.
TEST_F(TableSharingTest, ALongerRecordTakenBackLeavesTheTableFollowingItsFile) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "discarded");
    CloseAllTables();
    WriteStaff({1, 2}, 40);
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
    const auto bytes = ReadFileBytes(dir / "Staff.dat");
    {
      TableWriteBatch batch({kTableStaff});
      const RecordBuffer two = Record(2, std::string(60, 'M'));
      ASSERT_TRUE(TableUpdateRecord(kTableStaff, Used(Read(2)), Used(two)));
      if (refused)
        SetReadOnlyFolder(dir.path(), EACCES);
      else
        batch.Discard();
    }
    SetReadOnlyFolder({});
    EXPECT_EQ(FieldText(2), "No2");
    EXPECT_EQ(ReadFileBytes(dir / "Staff.dat"), bytes);
    TakeEvents();

    ASSERT_EQ(OtherProgram({"set", "1", "101", "Theirs"}), "ok");
    EXPECT_EQ(FollowTableFiles(), 1);
    EXPECT_EQ(Field(*FindTable(kTableStaff), 1, 101), "Theirs");
    // Written in place again, next to the other program's change.
    const RecordBuffer one = Record(1, "Mine");
    ASSERT_TRUE(TableUpdateRecord(kTableStaff, Used(Read(1)), Used(one)));
    TableDataContainer file;
    ASSERT_TRUE(file.Open(dir / "Staff.dat"));
    EXPECT_EQ(Field(file, 1, 100), "Mine");
    EXPECT_EQ(Field(file, 2, 100), "No2");
  }
}

// System.cfg written by both programs: each stores only what its command
// changes, so neither puts back what the other stored meanwhile, and the
// program whose month was moved on follows it.
TEST_F(TableSharingTest, EachProgramStoresOnlyItsOwnSettings) {
  struct Case {
    const char* what;
    std::vector<std::string> other;  // the other program's change
    bool ownMonth;                   // this program stores a month, else a leave year
  };
  for (const Case& c : {Case{"the other closes a month, this one stores the leave year",
                             {"month", "4", "2025"},
                             false},
                        Case{"the other stores the leave year, this one closes a month",
                             {"leave-year", "2024"},
                             true}}) {
    SystemSettings start;
    start.SetMarker(1);
    start.SetCurrentMonth(3);
    start.SetCurrentYear(2025);
    start.SetLeaveYear(2020);
    SetSystemSettings(start);
    ASSERT_TRUE(SaveSystemSettings());
    ASSERT_TRUE(LoadSystemSettings());
    std::vector<std::string> argv{DataWriterProgram().string(), "settings", dir.path().string()};
    argv.insert(argv.end(), c.other.begin(), c.other.end());
    ChildProcess other(argv);
    ASSERT_EQ(other.ReadLine(), "ready") << c.what;
    ASSERT_TRUE(other.Send("go"));
    ASSERT_EQ(other.ReadLine(), "ok") << c.what;
    EXPECT_EQ(other.Wait(), 0);
    (void)TakeEvents();

    // This program still holds the block it loaded.
    ASSERT_EQ(GetSystemSettings().CurrentMonth(), 3) << c.what;
    ASSERT_TRUE(UpdateSystemSettings([&](SystemSettings& s) {
      if (c.ownMonth) {
        s.SetCurrentMonth(4);
        s.SetCurrentYear(2025);
      } else {
        s.SetLeaveYear(2023);
      }
      return true;
    })) << c.what;
    const std::optional<SystemSettings> file = ReadSystemSettingsFile(dir / "System.cfg");
    ASSERT_TRUE(file) << c.what;
    EXPECT_EQ(file->CurrentMonth(), 4) << c.what;
    EXPECT_EQ(file->CurrentYear(), 2025) << c.what;
    EXPECT_EQ(file->LeaveYear(), c.ownMonth ? 2024 : 2023) << c.what;
    // The program's block is the file's.
    EXPECT_EQ(GetSystemSettings().CurrentMonth(), 4) << c.what;
    EXPECT_EQ(GetSystemSettings().LeaveYear(), file->LeaveYear()) << c.what;
  }
}

TEST_F(TableSharingTest, AProgramFollowsTheMonthTheOtherProgramStored) {
  SystemSettings start;
  start.SetMarker(1);
  start.SetCurrentMonth(3);
  start.SetCurrentYear(2025);
  SetSystemSettings(start);
  ASSERT_TRUE(SaveSystemSettings());
  ASSERT_TRUE(LoadSystemSettings());
  (void)TakeEvents();
  EXPECT_FALSE(FollowSystemSettingsFile());
  EXPECT_TRUE(TakeEvents().empty());

  ChildProcess other(
      {DataWriterProgram().string(), "settings", dir.path().string(), "month", "4", "2025"});
  ASSERT_EQ(other.ReadLine(), "ready");
  ASSERT_TRUE(other.Send("go"));
  ASSERT_EQ(other.ReadLine(), "ok");
  EXPECT_EQ(other.Wait(), 0);

  EXPECT_TRUE(FollowSystemSettingsFile());
  EXPECT_EQ(GetSystemSettings().CurrentMonth(), 4);
  const std::vector<Queued> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event.code, kEventSettingsLoaded);
  EXPECT_FALSE(FollowSystemSettingsFile());

  // A change refused by the command writes nothing, and the program still
  // takes what the file holds.
  const auto before = ReadFileBytes(dir / "System.cfg");
  EXPECT_FALSE(UpdateSystemSettings([](SystemSettings&) { return false; }));
  EXPECT_EQ(ReadFileBytes(dir / "System.cfg"), before);
}

// An editor read a record, the other program changed it meanwhile, and the
// editor stores its change: the file keeps the other program's change and
// gets the editor's, field by field; where both changed one field, the
// store is refused and the file keeps the other program's record.  Without a change by the other program the editor's
// record is written as it is.
TEST_F(TableSharingTest, AnEditorsSaveKeepsWhatTheOtherProgramChangedMeanwhile) {
  const struct {
    const char* other;       // field 100 stored by the other program; null: none
    const char* editedName;  // field 100 as the editor leaves it
    const char* name;        // field 100 in the file afterwards
    bool stored;             // the store is taken
  } cases[] = {
      {"New", "No1", "New", true},
      {"New", "Mine", "New", false},
      {nullptr, "Mine", "Mine", true},
  };
  for (const auto& c : cases) {
    CloseAllTables();
    WriteStaff({1, 2});
    ASSERT_TRUE(RegisterTable(kTableStaff, "./Staff.dat"));
    RecordBuffer read{};
    ASSERT_TRUE(TableReadRecord(kTableStaff, 1, read));
    RecordBuffer edited = read;
    SetFieldText(edited, FieldTag{100}, c.editedName, 0);
    SetFieldText(edited, FieldTag{350}, "2400.00", 0);
    if (c.other) {
      ASSERT_EQ(OtherProgram({"update", "1", c.other}), "ok");
    }

    ASSERT_EQ(TableUpdateRecord(kTableStaff, Used(read), Used(edited)), c.stored) << c.editedName;
    TableDataContainer file;
    ASSERT_TRUE(file.Open(dir / "Staff.dat"));
    EXPECT_EQ(Field(file, 1, 100), c.name) << c.editedName;
    EXPECT_EQ(Field(file, 1, 350), c.stored ? "2400.00" : "") << c.editedName;
    EXPECT_EQ(Field(file, 2, 100), "No2");
    if (!c.other) {
      RecordBuffer stored{};
      ASSERT_TRUE(file.ReadRecordAt(0, stored));
      EXPECT_TRUE(
          std::equal(edited.begin(), edited.begin() + MeasureRecord(edited), stored.begin()));
    }
  }
}

// The merge itself: added, changed and removed fields and the flag byte of
// the edit go into the stored record; the rest of it stays.
TEST(MergeRecordEditTest, PutsOnlyTheEditsChangesIntoTheStoredRecord) {
  const RecordBuffer base =
      TestRecord(7).Text(100, "Ivan").Text(200, "Sofia").Text(300, "x").Image();
  RecordBuffer edited = base;
  SetFieldText(edited, FieldTag{200}, "Varna", 0);  // changed
  SetFieldText(edited, FieldTag{300}, "", 0);       // taken out
  SetFieldText(edited, FieldTag{400}, "new", 0);    // added
  edited[0] = kRecordDeleted;
  RecordBuffer stored = TestRecord(7).Text(100, "Petar").Text(300, "x").Text(500, "theirs").Image();
  ASSERT_TRUE(MergeRecordEdit(base, edited, stored));
  EXPECT_EQ(GetFieldText(stored, FieldTag{100}), "Petar");
  EXPECT_EQ(GetFieldText(stored, FieldTag{200}), "Varna");
  EXPECT_EQ(GetFieldText(stored, FieldTag{300}), "");
  EXPECT_EQ(GetFieldText(stored, FieldTag{400}), "new");
  EXPECT_EQ(GetFieldText(stored, FieldTag{500}), "theirs");
  EXPECT_EQ(stored[0], kRecordDeleted);
}
