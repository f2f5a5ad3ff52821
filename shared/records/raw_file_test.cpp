#include "shared/records/raw_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "testsupport/child_process.h"
#include "testsupport/file_retries.h"
#include "testsupport/other_process.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/restricted_access.h"
#include "testsupport/temp_dir.h"

namespace {

RecordFileBuilder SevenRecords() {
  RecordFileBuilder b;
  b.Column({100, 5, 0, "EmplNo", "\xCD\xEE\xEC\xE5\xF0"});
  b.Column({110, 0, 0, "Name", "Name"});
  for (std::uint32_t id : {2u, 4u, 6u, 8u, 10u, 12u, 14u})
    b.Add(TestRecord(id, static_cast<std::uint8_t>(30 + id))
              .Int(100, static_cast<std::int32_t>(id * 11))
              .Text(110, "N" + std::to_string(id)));
  return b;
}

}  // namespace

TEST(RawTableFile, ReadsBackWhatTheBuilderWroteByteForByte) {
  TempDir dir;
  const auto builder = SevenRecords();
  builder.WriteTo(dir / "S_01_25.dat");
  const auto bytes = builder.Bytes();

  RawTableFile f = OpenRawTableFile(dir / "S_01_25.dat");
  ASSERT_TRUE(f.valid());
  EXPECT_EQ(f.header.Magic, kTableMagic);
  EXPECT_EQ(f.header.Version, kTableVersion);
  EXPECT_EQ(f.header.RecordsCount, 7u);
  EXPECT_EQ(f.header.ColumnsCount, 2u);
  EXPECT_EQ(f.header.HeaderSize, 64 + 2 * 62);
  EXPECT_EQ(f.header.NextId, 15u);

  for (std::uint32_t n = 0; n < 7; ++n) {
    RecordBuffer rec{};
    ASSERT_TRUE(ReadRawTableRecordAt(f, n, rec));
    EXPECT_EQ(0,
              std::memcmp(rec.data(), bytes.data() + f.header.HeaderSize + n * f.header.RecordSize,
                          f.header.RecordSize));
  }
  RecordBuffer rec{};
  EXPECT_FALSE(ReadRawTableRecordAt(f, 7, rec));
}

TEST(RawTableFile, BinarySearchFindsEveryIdAndNoOther) {
  TempDir dir;
  SevenRecords().WriteTo(dir / "t.dat");
  RawTableFile f = OpenRawTableFile(dir / "t.dat");
  ASSERT_TRUE(f.valid());
  for (std::uint32_t id = 0; id <= 16; ++id) {
    RecordBuffer rec{};
    const bool found = ReadRawTableRecord(f, id, rec);
    EXPECT_EQ(found, id >= 2 && id <= 14 && id % 2 == 0) << id;
    if (found) {
      EXPECT_EQ(GetRecordId(rec), id);
      EXPECT_EQ(GetFieldInt(rec, 100, 4), static_cast<std::int32_t>(id * 11));
      EXPECT_EQ(GetFieldText(rec, 110), "N" + std::to_string(id));
    }
  }
}

TEST(RawTableFile, AWrongCountIsCorrectedInTheFile) {
  TempDir dir;
  SevenRecords().HeaderCount(5).WriteTo(dir / "t.dat");
  {
    RawTableFile f = OpenRawTableFile(dir / "t.dat");
    ASSERT_TRUE(f.valid());
    EXPECT_EQ(f.header.RecordsCount, 7u);
  }
  const auto bytes = ReadFileBytes(dir / "t.dat");
  EXPECT_EQ(ReadU32(bytes.data() + 10), 7u);
}

TEST(RawTableFile, AnArchiveHeldByAnotherWriterIsCorrectedInMemoryOnly) {
  TestFileRetries instantRetries;
  TempDir dir;
  SevenRecords().HeaderCount(5).WriteTo(dir / "t.dat");
  ChildProcess otherProgram({DataWriterProgram().string(), "hold", (dir / "t.dat").string()});
  ASSERT_EQ(otherProgram.ReadLine(), "held");
  RawTableFile f = OpenRawTableFile(dir / "t.dat");
  ASSERT_TRUE(f.valid());
  EXPECT_TRUE(f.readOnly);
  EXPECT_EQ(f.header.RecordsCount, 7u);
  EXPECT_EQ(ReadU32(ReadFileBytes(dir / "t.dat").data() + 10), 5u);
}

TEST(RawTableFile, AReadOnlyArchiveIsCorrectedInMemoryOnly) {
  TempDir dir;
  SevenRecords().HeaderCount(5).WriteTo(dir / "t.dat");
  RestrictedAccess access(dir.path());
  access.DenyWrite(dir / "t.dat");
  RawTableFile f = OpenRawTableFile(dir / "t.dat");
  ASSERT_TRUE(f.valid());
  EXPECT_TRUE(f.readOnly);
  EXPECT_EQ(f.header.RecordsCount, 7u);
  RecordBuffer rec{};
  EXPECT_TRUE(ReadRawTableRecord(f, 14, rec));
  EXPECT_EQ(ReadU32(ReadFileBytes(dir / "t.dat").data() + 10), 5u);
}

TEST(RawTableFile, DamagedFilesAreRefused) {
  TempDir dir;
  auto builder = SevenRecords();
  auto good = builder.Bytes();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"stray tail byte", good});
  cases.back().bytes.push_back(0);
  cases.push_back({"zero record size", good});
  WriteU16(cases.back().bytes.data() + 8, 0);
  cases.push_back({"record size above the buffer", good});
  WriteU16(cases.back().bytes.data() + 8, 9000);
  cases.push_back({"header past the end", good});
  WriteU16(cases.back().bytes.data() + 6, 60000);
  cases.push_back({"shorter than the header prefix",
                   std::vector<std::uint8_t>(good.begin(), good.begin() + 20)});

  for (const auto& c : cases) {
    WriteFileText(dir / "t.dat", std::string(c.bytes.begin(), c.bytes.end()));
    RawTableFile f = OpenRawTableFile(dir / "t.dat");
    EXPECT_FALSE(f.valid()) << c.what;
    EXPECT_EQ(ReadFileBytes(dir / "t.dat"), c.bytes) << c.what << ": the file must stay as it was";
  }
  EXPECT_FALSE(OpenRawTableFile(dir / "missing.dat").valid());
}

TEST(RawTableFile, ShortBufferGetsAWholeFieldPrefix) {
  TempDir dir;
  RecordFileBuilder b;
  b.Add(TestRecord(1).Text(1, std::string(30, 'a')).Text(2, "b"));
  b.WriteTo(dir / "t.dat");
  RawTableFile f = OpenRawTableFile(dir / "t.dat");
  ASSERT_TRUE(f.valid());
  std::array<std::uint8_t, 20> small{};
  ASSERT_TRUE(ReadRawTableRecordAt(f, 0, small));
  EXPECT_EQ(GetRecordId(small), 1u);
  EXPECT_EQ(small[6], 0);  // the 30-byte field does not fit: cut before it
}

TEST(RawTableFile, EmptyTableFindsNothing) {
  TempDir dir;
  RecordFileBuilder b;
  b.RecordSize(50);
  b.WriteTo(dir / "t.dat");
  RawTableFile f = OpenRawTableFile(dir / "t.dat");
  ASSERT_TRUE(f.valid());
  RecordBuffer rec{};
  EXPECT_FALSE(ReadRawTableRecord(f, 1, rec));
}
