#include "shared/records/table_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>

#include "platform/codepage.h"
#include "platform/numtext.h"
#include "shared/core/files.h"
#include "shared/records/errors_log.h"
#include "testsupport/data_folder.h"
#include "testsupport/file_system_time.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/temp_dir.h"

namespace {

class TableFileTest : public ::testing::Test {
 protected:
  void SetUp() override { TakeTableErrorsLogged(); }

  std::filesystem::path Staff() const { return dir / "Staff.dat"; }
  std::string Log() const {
    return FileExists(GetErrorsLogPath()) ? ReadFileText(GetErrorsLogPath()) : "";
  }

  ScopedDataFolder dir;
};

RecordFileBuilder Records(std::initializer_list<std::uint32_t> ids) {
  RecordFileBuilder b;
  for (auto id : ids) b.Add(TestRecord(id).Text(100, "No" + std::to_string(id)));
  return b;
}

std::vector<std::uint32_t> Ids(const TableDataContainer& t) {
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < t.GetRecordCount(); ++i) ids.push_back(t.GetRecordIdAt(i));
  return ids;
}

std::string Field100(const TableDataContainer& t, std::uint32_t id) {
  std::array<std::uint8_t, 64> out{};
  const std::size_t n = t.GetField(id, FieldTag{100}, out);
  return std::string(reinterpret_cast<const char*>(out.data()), n);
}

// Header fields and slot ids as they stand in a file.
struct FileView {
  RawTableHeader header;
  std::vector<std::uint32_t> ids;
  std::size_t size = 0;
};

FileView ReadView(const std::filesystem::path& path) {
  FileView v;
  const auto bytes = ReadFileBytes(path);
  v.size = bytes.size();
  v.header = RawTableHeader::ParseFront(bytes);
  for (std::uint32_t i = 0; i < v.header.RecordsCount; ++i)
    v.ids.push_back(
        ReadU32(&bytes[v.header.HeaderSize + std::size_t(i) * v.header.RecordSize + 2]));
  return v;
}

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(TableFileTest, NewContainerIsAnEmptyTableWithoutPath) {
  TableDataContainer t;
  const RawTableHeader h = t.Header();
  EXPECT_EQ(h.Magic, 757011u);
  EXPECT_EQ(h.Version, 50);
  EXPECT_EQ(h.HeaderSize, 64);
  EXPECT_EQ(h.FixedHeaderSize, 64);
  EXPECT_EQ(h.RecordSize, 0);
  EXPECT_EQ(h.NextId, 1u);
  EXPECT_EQ(t.GetRecordCount(), 0);
  EXPECT_FALSE(t.Save());  // no path
}

TEST_F(TableFileTest, SoundFileLoadsUntouchedAndSavesByteForByte) {
  Records({1, 2, 5}).Column({100, 0, 0, "Number", "No"}).WriteTo(Staff());
  const auto original = ReadFileBytes(Staff());
  TableDataContainer t;
  ASSERT_TRUE(t.Open(Staff()));
  EXPECT_EQ(Ids(t), (std::vector<std::uint32_t>{1, 2, 5}));
  EXPECT_EQ(Field100(t, 5), "No5");
  EXPECT_FALSE(t.IsWriteProtected());
  EXPECT_EQ(Log(), "");
  EXPECT_FALSE(TableErrorsLogged());
  ASSERT_TRUE(t.Save());
  EXPECT_EQ(ReadFileBytes(Staff()), original);
  EXPECT_FALSE(FileExists(dir / "Staff.dat.bak"));
}

TEST_F(TableFileTest, MissingOrEmptyPathFailsAndKeepsTheImage) {
  TableDataContainer t;
  EXPECT_FALSE(t.Open(dir / "Nothing.dat"));
  EXPECT_FALSE(t.Open({}));
  EXPECT_EQ(t.Path(), std::filesystem::path());
  EXPECT_FALSE(t.IsWriteProtected());
  EXPECT_EQ(Log(), "");
}

TEST_F(TableFileTest, WrongCountOverWholeSlotsIsRepairedLoggedAndTheOriginalKept) {
  Records({1, 2, 3}).HeaderCount(5).WriteTo(Staff());
  const auto original = ReadFileBytes(Staff());
  TableDataContainer t;
  ASSERT_TRUE(t.Open(Staff()));
  EXPECT_EQ(Ids(t), (std::vector<std::uint32_t>{1, 2, 3}));
  const std::string log = Log();
  EXPECT_TRUE(
      Contains(log, "  TableHeader->RecordsCount = 5  (FileSize - HeaderSize) / RecordSize = 3"));
  EXPECT_TRUE(Contains(log, "\r\nTableHeader->RecordsCount е приравнено на 3."_cp));
  EXPECT_TRUE(TableErrorsLogged());
  EXPECT_EQ(ReadView(Staff()).header.RecordsCount, 3u);
  EXPECT_EQ(ReadFileBytes(dir / "Staff.dat.bak"), original);
  EXPECT_EQ(t.BackupPath(), dir / "Staff.dat.bak");
}

// A file whose record area is not whole slots keeps the slots that fit, and
// is never written over until the user lets it be.
TEST_F(TableFileTest, CutFileKeepsWholeSlotsAndIsProtected) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> tail;
    int dropBytes;  // cut from the end instead
    std::vector<std::uint32_t> kept;
  };
  const Case cases[] = {
      {"one stray byte", {0x1A}, 0, {1, 2, 3}},
      {"half a slot of junk", std::vector<std::uint8_t>(5, 0xEE), 0, {1, 2, 3}},
      {"last slot cut short", {}, 3, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = Records({1, 2, 3}).Tail(c.tail).Bytes();
    bytes.resize(bytes.size() - std::size_t(c.dropBytes));
    EXPECT_TRUE(WriteWholeFile(Staff(), bytes));
    TableDataContainer t;
    ASSERT_TRUE(t.Open(Staff()));
    EXPECT_EQ(Ids(t), c.kept);
    EXPECT_EQ(Field100(t, c.kept.back()), "No" + std::to_string(c.kept.back()));
    EXPECT_TRUE(t.IsWriteProtected());
    EXPECT_TRUE(Contains(Log(), "Размерът на файла не отговаря на заглавната част."_cp));

    // Nothing reaches the file: whole saves, slot writes and appends fail and
    // change nothing in memory.
    EXPECT_FALSE(t.Save());
    TestRecord fresh(0);
    RecordBuffer r = fresh.Image();
    EXPECT_FALSE(t.AddRecord(r, true));
    EXPECT_FALSE(t.StoreRecord(r, true));
    EXPECT_FALSE(t.MarkDeleted(1, true));
    EXPECT_FALSE(t.RemoveRecord(1, true));
    EXPECT_EQ(Ids(t), c.kept);
    EXPECT_EQ(ReadFileBytes(Staff()), bytes);
    std::filesystem::remove(GetErrorsLogPath());
  }
}

TEST_F(TableFileTest, ReleasingTheProtectionKeepsTheOriginalThenSaves) {
  const auto bytes = Records({1, 2, 3}).Tail({0x1A}).Bytes();
  EXPECT_TRUE(WriteWholeFile(Staff(), bytes));
  TableDataContainer t;
  ASSERT_TRUE(t.Open(Staff()));
  ASSERT_TRUE(t.IsWriteProtected());
  EXPECT_FALSE(t.WriteProtectionReason().empty());

  ASSERT_TRUE(t.ReleaseWriteProtection());
  EXPECT_FALSE(t.IsWriteProtected());
  EXPECT_EQ(ReadFileBytes(dir / "Staff.dat.bak"), bytes);
  ASSERT_TRUE(t.Save());
  const FileView v = ReadView(Staff());
  EXPECT_EQ(v.ids, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(v.size, bytes.size() - 1);
}

TEST_F(TableFileTest, SlotsTooSmallForARecordLoadEmptyAndProtected) {
  auto bytes = Records({}).Bytes();
  WriteU16(&bytes[8], 0);  // RecordSize 0, but bytes follow the header
  bytes.insert(bytes.end(), 20, 0x55);
  EXPECT_TRUE(WriteWholeFile(Staff(), bytes));
  TableDataContainer t;
  ASSERT_TRUE(t.Open(Staff()));
  EXPECT_EQ(t.GetRecordCount(), 0);
  EXPECT_EQ(t.GetRecordSize(), 7);
  EXPECT_TRUE(t.IsWriteProtected());
  EXPECT_FALSE(t.Save());
  EXPECT_EQ(ReadFileBytes(Staff()), bytes);
}

TEST_F(TableFileTest, UnreadableHeaderFailsTheLoadLogsAndProtects) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  auto headerPastEnd = Records({1}).Bytes();
  WriteU16(&headerPastEnd[6], 5000);
  const Case cases[] = {{"ten bytes", std::vector<std::uint8_t>(10, 1)},
                        {"HeaderSize past the end", headerPastEnd}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(WriteWholeFile(Staff(), c.bytes));
    TableDataContainer t;
    EXPECT_FALSE(t.Open(Staff()));
    EXPECT_EQ(t.GetRecordCount(), 0);
    EXPECT_TRUE(t.IsWriteProtected());
    EXPECT_TRUE(Contains(Log(), "Заглавната част на файла е повредена."_cp));
    // Even with the path set again nothing is written over it...
    t.SetPath(Staff());
    EXPECT_FALSE(t.Save());
    EXPECT_EQ(ReadFileBytes(Staff()), c.bytes);
    // ...until the user decides: the original is kept, the empty table saved.
    ASSERT_TRUE(t.ReleaseWriteProtection());
    ASSERT_TRUE(t.Save());
    EXPECT_EQ(ReadView(Staff()).header.RecordsCount, 0u);
    EXPECT_EQ(ReadFileBytes(t.BackupPath()), c.bytes);
  }
}

// Records out of order keep their ids (other tables use the staff ids as
// their own); only a repeated id is renumbered.
TEST_F(TableFileTest, IdRepairsKeepEveryGoodRecordWithItsId) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> fileIds;
    std::uint32_t nextId;
    std::vector<std::uint32_t> ids;  // after the load
    std::uint32_t expectedNextId;
    std::vector<std::string_view> logLines;
  };
  const Case cases[] = {
      {"last one out of order",
       {3, 9, 7},
       10,
       {3, 7, 9},
       10,
       {"Неподредени записи:  RecordId1 = 9  RecordId2 = 7"_cp,
        "\r\nЗаписите са подредени по RecordId; RecordId не е променено."_cp}},
      {"first pair out of order",
       {5, 4, 8},
       9,
       {4, 5, 8},
       9,
       {"Неподредени записи:  RecordId1 = 5  RecordId2 = 4"_cp}},
      {"a repeated id",
       {2, 5, 5, 7},
       8,
       {2, 5, 7, 8},
       9,
       {"Повтарящо се RecordId:  Record = 2  RecordId = 5"_cp,
        "\r\nRecordId е приравнено на 8."_cp}},
      {"a repeated id out of order",
       {5, 9, 5},
       10,
       {5, 9, 10},
       11,
       {"Неподредени записи:  RecordId1 = 9  RecordId2 = 5"_cp,
        "Повтарящо се RecordId:  Record = 2  RecordId = 5"_cp,
        "\r\nRecordId е приравнено на 10."_cp}},
      {"id 0 in the middle",
       {1, 0, 4},
       5,
       {1, 4},
       5,
       {"Запис с некоректно Id:  Record = 1  RecordId = 0"_cp, "\r\nЗаписът е изтрит."_cp}},
      {"id above 999999",
       {1, 1000000},
       2,
       {1},
       2,
       {"Запис с некоректно Id:  Record = 1  RecordId = 1000000"_cp}},
      {"NextId too low",
       {1, 2, 3},
       2,
       {1, 2, 3},
       4,
       {"Грешка в заглавната част:  TableHeader->NextId = 2  MaxRecordId = 3"_cp,
        "\r\nTableHeader->NextId е приравнено на 4."_cp}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordFileBuilder b;
    int n = 0;
    for (auto id : c.fileIds) b.Add(TestRecord(id).Text(100, "slot" + std::to_string(n++)));
    b.NextId(c.nextId).WriteTo(Staff());
    const auto original = ReadFileBytes(Staff());

    TableDataContainer t;
    ASSERT_TRUE(t.Open(Staff()));
    EXPECT_EQ(Ids(t), c.ids);
    EXPECT_EQ(t.GetNextId(), c.expectedNextId);
    for (std::size_t k = 0; k < c.ids.size(); ++k) EXPECT_GE(t.IndexOf(c.ids[k]), 0);
    const std::string log = Log();
    for (auto line : c.logLines)
      EXPECT_TRUE(Contains(log, line)) << cp1251::ToUtf8(line) << "\n" << cp1251::ToUtf8(log);

    // Saved once, the original kept beside it.
    EXPECT_EQ(ReadFileBytes(dir / "Staff.dat.bak"), original);
    const FileView v = ReadView(Staff());
    EXPECT_EQ(v.ids, c.ids);
    EXPECT_EQ(v.header.NextId, c.expectedNextId);
    EXPECT_TRUE(Contains(log, "Поправената таблица е записана."_cp));
    std::filesystem::remove(dir / "Staff.dat.bak");
    std::filesystem::remove(GetErrorsLogPath());
  }
}

TEST_F(TableFileTest, RecordsKeepTheirContentThroughTheRepair) {
  RecordFileBuilder b;
  b.Add(TestRecord(9).Text(100, "nine"))
      .Add(TestRecord(3).Text(100, "three"))
      .Add(TestRecord(9).Text(100, "second nine"))
      .NextId(4)
      .WriteTo(Staff());
  TableDataContainer t;
  ASSERT_TRUE(t.Open(Staff()));
  EXPECT_EQ(Ids(t), (std::vector<std::uint32_t>{3, 9, 10}));
  EXPECT_EQ(Field100(t, 3), "three");
  EXPECT_EQ(Field100(t, 9), "nine");  // the first of a repeated id keeps it
  EXPECT_EQ(Field100(t, 10), "second nine");
  EXPECT_EQ(t.GetNextId(), 11u);
}

// Stray tail bytes, disorder and a repeated id at once: everything is logged
// and repaired in memory, but the file is not touched while protected.
TEST_F(TableFileTest, DamagedFixtureIsRepairedInMemoryButNotWrittenOver) {
  RecordFileBuilder b;
  b.Add(TestRecord(4).Text(100, "four"))
      .Add(TestRecord(2).Text(100, "two"))
      .Add(TestRecord(4).Text(100, "four again"))
      .Add(TestRecord(6).Text(100, "six"))
      .NextId(7)
      .Tail({0, 0, 9});
  const auto bytes = b.Bytes();
  EXPECT_TRUE(WriteWholeFile(Staff(), bytes));
  TableDataContainer t;
  ASSERT_TRUE(t.Open(Staff()));
  EXPECT_EQ(Ids(t), (std::vector<std::uint32_t>{2, 4, 6, 7}));
  EXPECT_EQ(Field100(t, 7), "four again");
  const std::string log = Log();
  EXPECT_TRUE(Contains(log, "Размерът на файла не отговаря на заглавната част."_cp));
  EXPECT_TRUE(Contains(log, "Неподредени записи:  RecordId1 = 4  RecordId2 = 2"_cp));
  EXPECT_TRUE(Contains(log, "Повтарящо се RecordId:  Record = 2  RecordId = 4"_cp));
  EXPECT_TRUE(TakeTableErrorsLogged());
  EXPECT_TRUE(t.IsWriteProtected());
  EXPECT_EQ(ReadFileBytes(Staff()), bytes);
  EXPECT_FALSE(FileExists(dir / "Staff.dat.bak"));

  ASSERT_TRUE(t.ReleaseWriteProtection());
  ASSERT_TRUE(t.Save());
  EXPECT_EQ(ReadFileBytes(dir / "Staff.dat.bak"), bytes);
  EXPECT_EQ(ReadView(Staff()).ids, (std::vector<std::uint32_t>{2, 4, 6, 7}));
}

TEST_F(TableFileTest, ASecondRepairNeverOverwritesAnEarlierOriginal) {
  Records({2, 1}).WriteTo(Staff());
  const auto first = ReadFileBytes(Staff());
  TableDataContainer t;
  ASSERT_TRUE(t.Open(Staff()));
  Records({7, 6}).WriteTo(Staff());
  const auto second = ReadFileBytes(Staff());
  ASSERT_TRUE(t.Open(Staff()));
  EXPECT_EQ(ReadFileBytes(dir / "Staff.dat.bak"), first);
  EXPECT_EQ(ReadFileBytes(dir / "Staff.dat.1.bak"), second);
  EXPECT_EQ(t.BackupPath(), dir / "Staff.dat.1.bak");
}

TEST_F(TableFileTest, ErrorsLogEntryStartsWithDateAndFile) {
  ASSERT_TRUE(AppendErrorsLog(FormatErrorsLogHeader(Staff()) + "\r\nline"));
  const std::string log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.substr(0, 2), "\r\n");
  const std::string date = "Дата: "_cp;
  EXPECT_EQ(log.substr(2, date.size()), date);
  // "dd.mm.yyyy, hh:mm  "
  const std::string stamp = log.substr(2 + date.size(), 19);
  EXPECT_EQ(stamp[2], '.');
  EXPECT_EQ(stamp[5], '.');
  EXPECT_EQ(stamp.substr(10, 2), ", ");
  EXPECT_EQ(stamp[14], ':');
  EXPECT_EQ(stamp.substr(17), "  ");
  EXPECT_TRUE(Contains(log, std::string("Файл: "_cp) + Staff().string() + "\r\nline\r\n"));
  EXPECT_FALSE(AppendErrorsLog(""));
  EXPECT_TRUE(TakeTableErrorsLogged());
  EXPECT_FALSE(TakeTableErrorsLogged());
  // Appends, never rewrites.
  ASSERT_TRUE(AppendErrorsLog("\r\nsecond"));
  EXPECT_TRUE(Contains(Log(), "\r\nline\r\n\r\nsecond\r\n"));
  EXPECT_TRUE(Contains(TableErrorsWarningText(), "Errors.log"));
}

TEST_F(TableFileTest, AnErrorsLogThatCannotBeWrittenIsSaidSoInTheWarning) {
  SetReadOnlyFolder(dir.path(), EACCES);
  EXPECT_FALSE(AppendErrorsLog(FormatErrorsLogHeader(Staff()) + "\r\nline"));
  SetReadOnlyFolder({});
  EXPECT_FALSE(FileExists(GetErrorsLogPath()));
  EXPECT_TRUE(TakeTableErrorsLogged());  // the repair itself is still told
  const int error = TakeErrorsLogWriteError();
  EXPECT_EQ(error, EACCES);
  EXPECT_EQ(TakeErrorsLogWriteError(), 0);
  const std::string text = TableErrorsWarningText(error);
  EXPECT_TRUE(Contains(text, "Грешките не можаха да бъдат описани във файл "_cp.view()));
  EXPECT_TRUE(Contains(text, cp1251::FromUtf8(GetErrorsLogPath().string())));
  EXPECT_TRUE(Contains(text, "няма права за достъп"_cp.view()));
  EXPECT_FALSE(Contains(TableErrorsWarningText(), "не можаха"_cp.view()));
}

TEST_F(TableFileTest, RepairsOnASingleRecordChangeNothing) {
  Records({4}).RecordSize(400).WriteTo(Staff());
  TableDataContainer t;
  ASSERT_TRUE(t.Open(Staff()));
  EXPECT_FALSE(t.RemoveDuplicateIds());
  EXPECT_FALSE(t.SortById());
  EXPECT_FALSE(t.Compact());
  EXPECT_EQ(t.GetRecordSize(), 400);
}

TEST_F(TableFileTest, CompactShrinksOnlyWhenMoreThan16BytesAreSaved) {
  struct Case {
    std::size_t longest;
    std::uint16_t expected;
  };
  for (const Case c : {Case{390, 400}, Case{300, 300}}) {
    SCOPED_TRACE(c.longest);
    // A record of exactly the longest length, in fields of at most 255 bytes.
    TestRecord longRecord(2);
    std::size_t rest = c.longest - 7;
    for (std::int16_t tag = 200; rest > 0; ++tag) {
      const std::size_t data = rest > 258 ? 200 : rest - 3;
      longRecord.Text(tag, std::string(data, 'y'));
      rest -= data + 3;
    }
    ASSERT_EQ(longRecord.UsedLength(), c.longest);
    RecordFileBuilder b;
    b.Add(TestRecord(1).Text(100, "x")).Add(longRecord).RecordSize(400).WriteTo(Staff());
    TableDataContainer t;
    ASSERT_TRUE(t.Open(Staff()));
    EXPECT_EQ(t.Compact(), c.expected != 400);
    EXPECT_EQ(t.GetRecordSize(), c.expected);
    EXPECT_EQ(ReadView(Staff()).header.RecordSize, c.expected);
    RecordBuffer r{};
    ASSERT_TRUE(t.ReadRecordAt(1, r));
    EXPECT_EQ(MeasureRecord(r), c.longest);
  }
}

// A record longer than the slots lays the table out again in the image's
// own memory where it has room (a load leaves some): every record keeps
// its bytes, the rest of each slot is zeros, and no second image is taken
// beside it.
TEST_F(TableFileTest, LongerSlotsAreLaidOutInTheImagesOwnMemory) {
  RecordFileBuilder b;
  for (std::uint32_t id = 1; id <= 4000; ++id)
    b.Add(TestRecord(id).Text(100, "No" + std::to_string(id)));
  b.RecordSize(400).WriteTo(Staff());  // 1.6 MB
  TableDataContainer t;
  ASSERT_TRUE(t.Open(Staff()));
  ReleaseKeptBuffers();
  TestRecord longer(2000);
  longer.Text(100, "No2000").Text(200, std::string(200, 'y')).Text(201, std::string(200, 'z'));
  RecordBuffer record = longer.Image();
  ASSERT_TRUE(t.StoreRecord(record, false));
  EXPECT_EQ(t.GetRecordSize(), longer.UsedLength());
  EXPECT_EQ(KeptBufferBytes(), 0u);  // the image before was not given back: none was made
  ASSERT_TRUE(t.Save());
  const std::vector<std::uint8_t> file = [&] {
    std::ifstream in(Staff(), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  const FileView view = ReadView(Staff());
  ASSERT_EQ(view.ids.size(), 4000u);
  for (std::uint32_t id = 1; id <= 4000; ++id) {
    const RecordBuffer expected =
        id == 2000 ? longer.Image() : TestRecord(id).Text(100, "No" + std::to_string(id)).Image();
    const std::size_t used = id == 2000 ? longer.UsedLength() : MeasureRecord(expected);
    const std::uint8_t* slot =
        &file[view.header.HeaderSize + std::size_t(id - 1) * view.header.RecordSize];
    ASSERT_EQ(std::memcmp(slot, expected.data(), used), 0) << id;
    ASSERT_TRUE(std::all_of(slot + used, slot + view.header.RecordSize,
                            [](std::uint8_t byte) { return byte == 0; }))
        << id;
  }
  ReleaseKeptBuffers();
}

namespace {

// Eight records of three fields each, in slots with room to spare.
RecordFileBuilder EightEmployees() {
  RecordFileBuilder b;
  for (std::uint32_t id = 1; id <= 8; ++id)
    b.Add(TestRecord(id, std::uint8_t(40 + id))
              .Text(100, "Name " + std::string(id, 'x'))
              .Int(200, std::int32_t(1000 * id))
              .Text(300, "Street " + std::to_string(id)));
  return b.RecordSize(64);
}

// Offsets of the bytes that frame a record's field list: each field's length
// byte, then the end byte.
std::vector<std::size_t> FramingBytes(std::span<const std::uint8_t> slot) {
  std::vector<std::size_t> offsets;
  std::size_t pos = kRecordHeaderSize;
  while (slot[pos] != 0) {
    offsets.push_back(pos);
    pos += 3 + slot[pos];
  }
  offsets.push_back(pos);
  return offsets;
}

// Damages one to three records of the file at random, each so that its
// field list no longer holds together: a length that runs past the slot, a
// length of 0 that ends the list before its fields, or an end byte that
// starts a field.  The damaged records' ids.
std::vector<std::uint32_t> DamageRecordsAtRandom(std::vector<std::uint8_t>& file,
                                                 unsigned seed) {
  std::mt19937 random(seed);
  const RawTableHeader h = RawTableHeader::ParseFront(file);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  std::vector<std::uint32_t> ids;
  const std::size_t count = 1 + pick(3);
  while (ids.size() < count) {
    const std::size_t n = pick(h.RecordsCount);
    std::uint8_t* slot = &file[h.HeaderSize + n * h.RecordSize];
    const std::uint32_t id = ReadU32(slot + 2);
    if (std::ranges::find(ids, id) != ids.end()) continue;
    ids.push_back(id);
    const auto framing = FramingBytes(std::span(slot, h.RecordSize));
    const std::size_t at = framing[pick(framing.size())];
    const bool endByte = at == framing.back();
    if (endByte) {
      slot[at] = std::uint8_t(1 + pick(255));
    } else if (pick(2) == 0) {
      slot[at] = 0;
    } else {
      const std::size_t pastSlot = h.RecordSize - at - 3;
      slot[at] = std::uint8_t(pastSlot + pick(256 - pastSlot));
    }
  }
  std::ranges::sort(ids);
  return ids;
}

}  // namespace

// Records whose field lists were damaged at random places: the load names
// each of them in Errors.log and in the reason of the protection, keeps every
// slot as the file holds it and writes nothing until released; then the
// damaged file is kept as "Staff.dat.bak", the undamaged records are written
// byte for byte and each damaged one keeps the fields before the damage.
TEST_F(TableFileTest, DamagedRecordsAreNamedAndTheFileKeptUntilReleased) {
  const RecordFileBuilder builder = EightEmployees();
  const std::vector<std::uint8_t> sound = builder.Bytes();
  const std::size_t header = builder.HeaderSize(), rs = builder.SlotSize();
  auto slotOf = [&](const std::vector<std::uint8_t>& file, std::size_t n) {
    return std::vector<std::uint8_t>(file.begin() + std::ptrdiff_t(header + n * rs),
                                     file.begin() + std::ptrdiff_t(header + (n + 1) * rs));
  };
  for (const unsigned seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u}) {
    SCOPED_TRACE(seed);
    std::filesystem::remove(GetErrorsLogPath());
    std::filesystem::remove(dir / "Staff.dat.bak");
    std::vector<std::uint8_t> damaged = sound;
    const std::vector<std::uint32_t> ids = DamageRecordsAtRandom(damaged, seed);
    ASSERT_TRUE(WriteWholeFile(Staff(), damaged));

    TableDataContainer t;
    ASSERT_TRUE(t.Open(Staff()));
    EXPECT_TRUE(TakeTableErrorsLogged());
    EXPECT_TRUE(t.IsWriteProtected());
    const std::string log = Log();
    for (std::uint32_t id = 1; id <= 8; ++id) {
      const bool named = Contains(log, StrPrintf("RecordId = %u  ", id));
      EXPECT_EQ(named, std::ranges::find(ids, id) != ids.end()) << id;
    }
    std::string reasonIds;
    for (std::uint32_t id : ids) reasonIds += (reasonIds.empty() ? " " : ", ") + std::to_string(id);
    EXPECT_EQ(t.WriteProtectionReason(),
              std::string("Повредени записи, RecordId:"_cp) + reasonIds + ".");
    ASSERT_EQ(t.GetRecordCount(), 8);
    for (int n = 0; n < 8; ++n) {
      std::vector<std::uint8_t> slot(rs);
      ASSERT_TRUE(t.ReadRecordAt(n, slot));
      EXPECT_EQ(slot, slotOf(damaged, std::size_t(n))) << n;
    }

    // Nothing reaches the file while it is protected.
    RecordBuffer record{};
    std::uint32_t undamaged = 1;
    while (std::ranges::find(ids, undamaged) != ids.end()) ++undamaged;
    ASSERT_TRUE(t.ReadRecordAt(t.IndexOf(undamaged), record));
    const RecordBuffer read = record;
    SetFieldText(record, FieldTag{300}, "Changed", 0);
    EXPECT_FALSE(t.UpdateRecord(read, std::span(record.data(), MeasureRecord(record)), true));
    EXPECT_FALSE(t.Save());
    EXPECT_EQ(ReadFileBytes(Staff()), damaged);
    EXPECT_FALSE(FileExists(dir / "Staff.dat.bak"));

    ASSERT_TRUE(t.ReleaseWriteProtection());
    ASSERT_TRUE(t.Save());
    EXPECT_EQ(ReadFileBytes(dir / "Staff.dat.bak"), damaged);
    const std::vector<std::uint8_t> written = ReadFileBytes(Staff());
    ASSERT_EQ(written.size(), damaged.size());
    for (std::size_t n = 0; n < 8; ++n) {
      const std::vector<std::uint8_t> slot = slotOf(written, n);
      const std::uint32_t id = ReadU32(&slot[2]);
      const FieldListCheck check = CheckFieldList(slot);
      EXPECT_TRUE(check.sound) << id;
      if (std::ranges::find(ids, id) == ids.end()) {
        EXPECT_EQ(slot, slotOf(sound, n)) << id;
        continue;
      }
      // What stood before the damage is kept as it was.
      const std::vector<std::uint8_t> before = slotOf(sound, n);
      EXPECT_TRUE(std::equal(slot.begin(), slot.begin() + std::ptrdiff_t(check.soundEnd),
                             before.begin()))
          << id;
    }
    TakeTableErrorsLogged();
    TableDataContainer again;
    ASSERT_TRUE(again.Open(Staff()));
    EXPECT_FALSE(again.IsWriteProtected());
    EXPECT_FALSE(TakeTableErrorsLogged());
  }
}

namespace {

// Another writer stores record 2 of the table as "Xy2" in its slot, the
// file's size and header as they were.
void StoreSecondRecordInPlace(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  const RawTableHeader h = RawTableHeader::ParseFront(bytes);
  const RecordBuffer theirs = TestRecord(2).Text(100, "Xy2").Image();
  const std::size_t length = MeasureRecord(theirs);
  ASSERT_LE(length, h.RecordSize);
  const auto slot = bytes.begin() + h.HeaderSize + h.RecordSize;
  std::fill_n(std::copy_n(theirs.begin(), length, slot), h.RecordSize - length, 0);
  const FileHandle other = OpenFileForWriting(path);
  ASSERT_TRUE(WriteFileAt(other, 0, bytes));
}

// StoreSecondRecordInPlace in the tick of the file's last change: its state
// stays as it was.
void StoreSecondRecordInTheSameState(const std::filesystem::path& path) {
  const FileStamp before = StampOfPath(path);
  ASSERT_NO_FATAL_FAILURE(StoreSecondRecordInPlace(path));
  ASSERT_EQ(StampOfPath(path), before);
}

// The table's look finds the file as the table has it.
void ExpectTheLookLoadsNothing(TableDataContainer& t) {
  const std::uint64_t reloads = TableReloadCount();
  EXPECT_FALSE(t.FollowFile());
  EXPECT_EQ(TableReloadCount(), reloads);
}

// The table's look, or its next write (record 1 as "Me2"), after another
// writer stored record 2 as "Xy2": the table takes the other writer's
// record, and the write goes on beside it.
void ExpectTheOtherWritersRecordTaken(TableDataContainer& t, const std::filesystem::path& path,
                                      bool write) {
  if (write) {
    const RecordBuffer again = TestRecord(1).Text(100, "Me2").Image();
    ASSERT_TRUE(t.ReplaceRecord(std::span(again.data(), MeasureRecord(again)), true));
    TableDataContainer file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(Field100(file, 1), "Me2");
    EXPECT_EQ(Field100(file, 2), "Xy2");
  } else {
    EXPECT_TRUE(t.FollowFile());
  }
  EXPECT_EQ(Field100(t, 2), "Xy2");
}

}  // namespace

// Another writer changes a record in place, the same size and header, in
// the same tick of a file system's coarse clock as the table's last load
// or write: the file's state stays as the table took it, and its bytes
// tell.  The table's look loads the file again, and so does its next
// write, which goes on beside the other writer's record.
TEST_F(TableFileTest, ASameSizeChangeInTheSameTickIsNotTakenForTheFileAsTheTableHadIt) {
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write ? "the table's write" : "the table's look");
    const CoarseFileSystemTimes coarse;
    Records({1, 2}).WriteTo(Staff());
    TableDataContainer t;
    ASSERT_TRUE(t.Open(Staff()));
    const RecordBuffer mine = TestRecord(1).Text(100, "Me1").Image();
    if (write) {
      ASSERT_TRUE(t.ReplaceRecord(std::span(mine.data(), MeasureRecord(mine)), true));
    }
    ASSERT_NO_FATAL_FAILURE(StoreSecondRecordInTheSameState(Staff()));
    ASSERT_NO_FATAL_FAILURE(ExpectTheOtherWritersRecordTaken(t, Staff(), write));
    EXPECT_EQ(Field100(t, 1), write ? "Me2" : "No1");
  }
}

// A table loaded after the file system's time passed the file's change
// knows the file by its state alone.  Its first write in place, in a tick
// that a same-size change of another writer may share, leaves it knowing
// the file's bytes: its look finds the file as it left it without loading
// it again, and still loads the other writer's change.
TEST_F(TableFileTest, AWriteAfterASettledLoadKnowsTheBytesItLeft) {
  Records({1, 2}).WriteTo(Staff());
  PassFileSystemTime(Staff());
  TableDataContainer t;
  ASSERT_TRUE(t.Open(Staff()));
  // From now on, a coarse tick that began after the file's change.
  const CoarseFileSystemTimes coarse(ProbeFileSystemTime(dir.path()));
  const RecordBuffer mine = TestRecord(1).Text(100, "Me1").Image();
  ASSERT_TRUE(t.ReplaceRecord(std::span(mine.data(), MeasureRecord(mine)), true));
  ExpectTheLookLoadsNothing(t);

  ASSERT_NO_FATAL_FAILURE(StoreSecondRecordInTheSameState(Staff()));
  EXPECT_TRUE(t.FollowFile());
  EXPECT_EQ(Field100(t, 1), "Me1");
  EXPECT_EQ(Field100(t, 2), "Xy2");
}

namespace {

// Every byte this process has read through its calls so far.
std::uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);)
    if (line.starts_with("rchar:")) return std::stoull(line.substr(6));
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

// Another program stores record 2 as "Xy2" through a table of its own.
void StoreSecondRecordAsAnotherTable(const std::filesystem::path& path) {
  TableDataContainer other;
  ASSERT_TRUE(other.Open(path));
  RecordBuffer record{};
  ASSERT_TRUE(other.ReadRecordAt(other.IndexOf(2), record));
  const RecordBuffer read = record;
  SetFieldText(record, FieldTag{100}, "Xy2", 0);
  ASSERT_TRUE(other.UpdateRecord(read, std::span(record.data(), MeasureRecord(record)), true));
}

}  // namespace

// The file system keeps its own times in coarse ticks and the modification
// times a writer sets exactly (as most do).  A table's write in place gives
// the file a modification time that its state then shows alone: the
// table's next writes and looks in the same tick trust the state without
// reading the file, however many there are.
TEST_F(TableFileTest, WritesAndLooksInTheTickOfTheTablesOwnWriteReadNoneOfTheFile) {
  const CoarseFileSystemTimes coarse(0, false);
  RecordFileBuilder many;
  for (std::uint32_t id = 1; id <= 2000; ++id) many.Add(TestRecord(id).Text(100, "No00"));
  many.WriteTo(Staff());
  TableDataContainer t;
  ASSERT_TRUE(t.Open(Staff()));
  const auto write = [&](std::uint32_t id, const std::string& text) {
    const RecordBuffer record = TestRecord(id).Text(100, text).Image();
    return t.ReplaceRecord(std::span(record.data(), MeasureRecord(record)), true);
  };
  ASSERT_TRUE(write(1, "Me01"));
  const std::uint64_t size = std::filesystem::file_size(Staff());
  const std::uint64_t before = BytesReadSoFar();
  for (std::uint32_t id = 10; id <= 40; ++id) {
    ASSERT_TRUE(write(id, "Me" + std::to_string(id)));
    EXPECT_FALSE(t.FollowFile());
  }
  EXPECT_LT(BytesReadSoFar() - before, size);
  TableDataContainer file;
  ASSERT_TRUE(file.Open(Staff()));
  EXPECT_EQ(Field100(file, 40), "Me40");
}

// The same file system: another writer's change of the same size in the
// same tick as the table's own write, with or without a time of its own,
// moves the file's modification time, and the table's look loads the file
// again, as does its next write, which goes on beside the other writer's
// record.
TEST_F(TableFileTest, ASameSizeChangeInTheTickOfTheTablesOwnWriteIsNotTakenForTheFileAsItLeftIt) {
  for (const bool asTable : {false, true}) {
    for (const bool write : {false, true}) {
      SCOPED_TRACE(std::string(asTable ? "a table of another program" : "a plain write") +
                   (write ? ", the table's write" : ", the table's look"));
      const CoarseFileSystemTimes coarse(0, false);
      Records({1, 2}).WriteTo(Staff());
      TableDataContainer t;
      ASSERT_TRUE(t.Open(Staff()));
      const RecordBuffer mine = TestRecord(1).Text(100, "Me1").Image();
      ASSERT_TRUE(t.ReplaceRecord(std::span(mine.data(), MeasureRecord(mine)), true));
      const FileStamp before = StampOfPath(Staff());
      if (asTable) {
        ASSERT_NO_FATAL_FAILURE(StoreSecondRecordAsAnotherTable(Staff()));
      } else {
        ASSERT_NO_FATAL_FAILURE(StoreSecondRecordInPlace(Staff()));
      }
      const FileStamp after = StampOfPath(Staff());
      ASSERT_EQ(after.changedNs, before.changedNs);
      ASSERT_EQ(after.size, before.size);
      ASSERT_NO_FATAL_FAILURE(ExpectTheOtherWritersRecordTaken(t, Staff(), write));
      EXPECT_EQ(Field100(t, 1), write ? "Me2" : "Me1");
    }
  }
}

// In a folder where no probe of the file system's time can be made, a look
// that finds the file's bytes as the table loaded them does not trust the
// state while the tick of its change may still run: a later change of the
// same size in that tick is still loaded at the next look, and at the
// table's next write.
TEST_F(TableFileTest, WithoutAProbeAChangeInTheTickOfTheLoadIsFoundAfterALookFoundNone) {
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write ? "the table's write" : "the table's look");
    const NoProbeFiles noProbe;
    const CoarseFileSystemTimes coarse;
    Records({1, 2}).WriteTo(Staff());
    TableDataContainer t;
    ASSERT_TRUE(t.Open(Staff()));
    ExpectTheLookLoadsNothing(t);
    ASSERT_NO_FATAL_FAILURE(StoreSecondRecordInTheSameState(Staff()));
    ASSERT_NO_FATAL_FAILURE(ExpectTheOtherWritersRecordTaken(t, Staff(), write));
    EXPECT_EQ(Field100(t, 1), write ? "Me2" : "No1");
  }
}

// Whether a table holds its file as the file is now, for each way the two
// can part: what the table did since it loaded the file, and what another
// writer did to it.  Only a table that loaded or wrote the file last, with
// nothing held in memory only, over a file nobody changed since, holds it.
TEST_F(TableFileTest, ATableHoldsItsFileOnlyWhileNeitherItNorAnotherWriterChangedItSince) {
  const RecordBuffer mine = TestRecord(1).Text(100, "Me1").Image();
  const ConstRecordSpan minePart(mine.data(), MeasureRecord(mine));
  struct Case {
    const char* what;
    std::function<void(TableDataContainer&, const std::filesystem::path&)> step;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"loaded", [](TableDataContainer&, const std::filesystem::path&) {}, true},
      {"its own write of a record",
       [&](TableDataContainer& t, const std::filesystem::path&) {
         ASSERT_TRUE(t.ReplaceRecord(minePart, true));
       },
       true},
      {"its whole save",
       [&](TableDataContainer& t, const std::filesystem::path&) {
         ASSERT_TRUE(t.ReplaceRecord(minePart, false));
         ASSERT_TRUE(t.Save());
       },
       true},
      {"a record changed in memory only",
       [&](TableDataContainer& t, const std::filesystem::path&) {
         ASSERT_TRUE(t.ReplaceRecord(minePart, false));
       },
       false},
      {"another writer's change",
       [](TableDataContainer&, const std::filesystem::path& path) {
         StoreSecondRecordInPlace(path);
       },
       false},
      {"another writer's change in the tick of the load",
       [](TableDataContainer&, const std::filesystem::path& path) {
         StoreSecondRecordInTheSameState(path);
       },
       false},
      {"the file removed",
       [](TableDataContainer&, const std::filesystem::path& path) {
         std::filesystem::remove(path);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CoarseFileSystemTimes coarse;
    Records({1, 2}).WriteTo(Staff());
    TableDataContainer t;
    ASSERT_TRUE(t.Open(Staff()));
    ASSERT_NO_FATAL_FAILURE(c.step(t, Staff()));
    EXPECT_EQ(t.HoldsItsFile(), c.holds);
  }
  // A table kept off its file (damaged) never holds it.
  ASSERT_TRUE(WriteFileAtomic(Staff(), std::vector<std::uint8_t>(10, 0)));
  TableDataContainer damaged;
  EXPECT_FALSE(damaged.Open(Staff()));
  EXPECT_FALSE(damaged.HoldsItsFile());
}

// A table loaded again and again reads each file into the memory it kept
// from its load before: whatever that held (a longer file, a shorter one),
// the table is the file as it is now, and a load that fails on the way
// leaves the table as the last load made it.
TEST_F(TableFileTest, EachLoadIsTheFileAsItIsWhateverTheLoadsBeforeHeld) {
  const std::filesystem::path copy = dir / "Copy.dat";
  const std::filesystem::path broken = dir / "Broken.dat";
  ASSERT_TRUE(WriteFileAtomic(broken, std::vector<std::uint8_t>(40, 1)));
  // The table saved elsewhere is the file byte for byte.
  const auto expectTableIs = [&](TableDataContainer& t, const std::vector<std::uint8_t>& file) {
    ASSERT_TRUE(t.SaveTo(copy));
    EXPECT_EQ(ReadFileBytes(copy), file);
  };
  const std::vector<std::vector<std::uint32_t>> files = {
      {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2}, {3}, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
  TableDataContainer t;
  for (const std::vector<std::uint32_t>& ids : files) {
    SCOPED_TRACE(ids.size());
    RecordFileBuilder b;
    for (const std::uint32_t id : ids) b.Add(TestRecord(id).Text(100, "No" + std::to_string(7 * id)));
    b.WriteTo(Staff());
    const std::vector<std::uint8_t> file = ReadFileBytes(Staff());
    ASSERT_TRUE(t.Open(Staff()));
    EXPECT_EQ(Ids(t), ids);
    ASSERT_NO_FATAL_FAILURE(expectTableIs(t, file));
    // A file whose header cannot be read: the table stays the last file.
    EXPECT_FALSE(t.Open(broken));
    EXPECT_EQ(t.Path(), Staff());
    EXPECT_EQ(Ids(t), ids);
    ASSERT_NO_FATAL_FAILURE(expectTableIs(t, file));
  }
}
