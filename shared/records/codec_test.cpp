#include "shared/records/codec.h"
#include "shared/records/staff_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

RecordBuffer NewRecord(std::uint32_t id, std::uint8_t key) {
  RecordBuffer r{};
  r[1] = key;
  SetRecordId(id, r);
  return r;
}

class StaffScrambling {
 public:
  StaffScrambling() { SetScrambleMode(ScrambleMode::Staff); }
  ~StaffScrambling() { SetScrambleMode(ScrambleMode::Salaries); }
};

}  // namespace

TEST(Codec, EmptyRecordIsSevenBytes) {
  auto r = NewRecord(42, 100);
  EXPECT_EQ(MeasureRecord(r), 7u);
  EXPECT_EQ(GetRecordId(r), 42u);
  EXPECT_EQ(r[6], 0);
}

TEST(Codec, FieldsAreScrambledWithTheKeyFromEachFieldStart) {
  auto r = NewRecord(1, 50);
  ASSERT_EQ(SetFieldText(r, FieldTag{110}, "AB", 0), 12u);
  ASSERT_EQ(SetFieldText(r, FieldTag{120}, "C", 0), 16u);
  // length, tag, then data XOR (key + i)
  const std::uint8_t expected[] = {0, 50,       1,        0, 0,   0, 2,        110,
                                   0, 'A' ^ 50, 'B' ^ 51, 1, 120, 0, 'C' ^ 50, 0};
  EXPECT_EQ(std::memcmp(r.data(), expected, sizeof expected), 0);
  EXPECT_EQ(GetFieldText(r, FieldTag{110}), "AB");
  EXPECT_EQ(GetFieldText(r, FieldTag{120}), "C");
  EXPECT_EQ(GetFieldText(r, FieldTag{130}), "");
}

TEST(Codec, ScrambleTwiceRestores) {
  std::uint8_t bytes[] = {1, 2, 3, 200, 255};
  const auto copy = std::to_array(bytes);
  ScrambleField(bytes, 5, 231);
  EXPECT_NE(std::memcmp(bytes, copy.data(), 5), 0);
  ScrambleField(bytes, 5, 231);
  EXPECT_EQ(std::memcmp(bytes, copy.data(), 5), 0);
}

TEST(Codec, KeyZeroIsPlainInSalariesOnly) {
  auto r = NewRecord(1, 0);
  SetFieldText(r, FieldTag{5}, "xyz", 0);
  EXPECT_EQ(std::memcmp(&r[9], "xyz", 3), 0);
  EXPECT_EQ(GetFieldText(r, FieldTag{5}), "xyz");

  StaffScrambling staff;
  auto s = NewRecord(1, 0);
  SetFieldText(s, FieldTag{5}, "xyz", 0);
  EXPECT_EQ(s[9], 'x');
  EXPECT_EQ(s[10], 'y' ^ 1);
  EXPECT_EQ(s[11], 'z' ^ 2);
  EXPECT_EQ(GetFieldText(s, FieldTag{5}), "xyz");
}

TEST(Codec, GetFieldCutsAndZeroFills) {
  auto r = NewRecord(1, 99);
  SetFieldText(r, FieldTag{7}, "0123456789", 0);
  std::uint8_t out[16];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(GetField(r, FieldTag{7}, out, 3), 3u);
  EXPECT_EQ(std::memcmp(out, "012", 3), 0);
  EXPECT_EQ(out[3], 0xEE);

  // A short buffer is never overrun, even without a limit.
  std::uint8_t small[4];
  EXPECT_EQ(GetField(r, FieldTag{7}, small), 4u);
  EXPECT_EQ(std::memcmp(small, "0123", 4), 0);

  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(GetField(r, FieldTag{8}, out, 5), 0u);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[5], 0xEE);

  char text[5];
  EXPECT_EQ(GetFieldString(r, FieldTag{7}, text), 4u);
  EXPECT_STREQ(text, "0123");
}

// An empty buffer, without an address or with one, takes nothing: no copy
// from the record (the sanitizers of the test build would stop on a copy to
// no address), whatever the limit says.
TEST(Codec, GetFieldIntoAnEmptyBufferCopiesNothing) {
  auto r = NewRecord(1, 99);
  SetFieldText(r, FieldTag{7}, "0123456789", 0);
  std::uint8_t byte = 0xEE;
  const struct {
    std::span<std::uint8_t> out;
    std::size_t outSize;
  } cases[] = {
      {{}, 0},
      {{}, 5},
      {std::span(&byte, 0), 0},
      {std::span(&byte, 0), 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetField(r, FieldTag{7}, c.out, c.outSize), 0u) << c.outSize;
    EXPECT_EQ(GetField(r, FieldTag{8}, c.out, c.outSize), 0u) << c.outSize;
  }
  EXPECT_EQ(byte, 0xEE);
  char one[1] = {'x'};
  EXPECT_EQ(GetFieldString(r, FieldTag{7}, one), 0u);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(GetFieldString(r, FieldTag{7}, std::span<char>()), 0u);
}

TEST(Codec, IntegerFields) {
  auto r = NewRecord(1, 40);
  SetFieldInt(r, FieldTag{1}, 200, 1, 0);
  SetFieldInt(r, FieldTag{2}, 60000, 2, 0);
  SetFieldInt(r, FieldTag{4}, -5, 4, 0);
  SetField(r, FieldTag{6}, "\x01\x02\x03\x04\x05\x06", 6, 0);
  struct Case {
    std::int16_t tag;
    int size;
    std::int32_t value;
  } cases[] = {{1, 1, 200},        {2, 2, 60000}, {4, 4, -5}, {4, 2, 0}, {2, 1, 0},
               {6, 4, 0x04030201}, {6, 2, 0},     {9, 4, 0},  {1, 3, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(GetFieldInt(r, FieldTag(c.tag), c.size), c.value) << c.tag << "/" << c.size;

  const std::size_t before = MeasureRecord(r);
  EXPECT_EQ(SetFieldInt(r, FieldTag{9}, 0, 4, 0),
            before);  // value 0 on an absent field changes nothing
  EXPECT_LT(SetFieldInt(r, FieldTag{4}, 0, 4, 0), before);  // and removes a present one
  EXPECT_EQ(GetFieldInt(r, FieldTag{4}, 4), 0);
}

TEST(Codec, SetFieldReplaceGrowShrinkDelete) {
  auto r = NewRecord(3, 60);
  SetFieldText(r, FieldTag{1}, "aaa", 0);
  SetFieldText(r, FieldTag{2}, "bbbb", 0);
  SetFieldText(r, FieldTag{3}, "c", 0);
  const std::size_t base = MeasureRecord(r);

  EXPECT_EQ(SetFieldText(r, FieldTag{2}, "BBBB", 0), base);
  EXPECT_EQ(SetFieldText(r, FieldTag{2}, "longer text", 0), base + 7);
  EXPECT_EQ(SetFieldText(r, FieldTag{1}, "", 0), base + 7 - 6);
  EXPECT_EQ(SetFieldText(r, FieldTag{2}, "x", 0), base + 7 - 6 - 10);
  EXPECT_EQ(GetFieldText(r, FieldTag{1}), "");
  EXPECT_EQ(GetFieldText(r, FieldTag{2}), "x");
  EXPECT_EQ(GetFieldText(r, FieldTag{3}), "c");
  EXPECT_EQ(SetFieldText(r, FieldTag{9}, "", 0), MeasureRecord(r));
}

TEST(Codec, DeletingTheOnlyFieldLeavesZeros) {
  auto r = NewRecord(3, 60);
  SetFieldText(r, FieldTag{1}, "hello", 0);
  EXPECT_EQ(SetFieldText(r, FieldTag{1}, "", 0), 7u);
  for (std::size_t i = 6; i < 20; ++i) EXPECT_EQ(r[i], 0) << i;
}

TEST(Codec, LimitRefusesAndLeavesTheRecordUnchanged) {
  auto r = NewRecord(3, 60);
  // Fill to a used length of 8180.
  std::string chunk(255, 'z');
  std::size_t used = 7;
  FieldTag tag{1};
  for (; used + 258 <= 8180; ++tag) used = SetFieldText(r, tag, chunk, 0);
  used = SetFieldText(r, tag, std::string(8180 - used - 3, 'q'), 0);
  ASSERT_EQ(used, 8180u);
  const RecordBuffer before = r;
  EXPECT_EQ(SetFieldText(r, FieldTag{500}, std::string(17, 'n'), 8192), 8180u);  // 8200 > 8192
  EXPECT_EQ(r, before);
  EXPECT_EQ(SetFieldText(r, FieldTag{1}, std::string(255, 'z'), 8192),
            8180u);  // same length is fine
  EXPECT_EQ(SetFieldText(r, FieldTag{500}, "nine_byte", 8192), 8192u);
  // With no limit, the buffer itself is the bound.
  EXPECT_EQ(SetFieldText(r, FieldTag{501}, "x", 0), 8192u);
}

TEST(Codec, GetRecordLengthCutsAtTheLimit) {
  auto r = NewRecord(3, 60);
  SetFieldText(r, FieldTag{1}, std::string(30, 'a'), 0);
  SetFieldText(r, FieldTag{2}, "b", 0);
  EXPECT_EQ(GetRecordLength(r, 0), 7u + 33 + 4);
  EXPECT_EQ(GetRecordLength(r, 20), 7u);
  EXPECT_EQ(r[6], 0);
}

TEST(Codec, DamagedRecordIsReadWithinItsSpan) {
  // No end byte anywhere: field lengths run past the buffer.
  std::array<std::uint8_t, 32> r{};
  r.fill(200);
  EXPECT_EQ(GetRecordId(r), ReadU32(&r[2]));
  std::uint8_t out[8];
  EXPECT_EQ(GetField(r, FieldTag{1}, out, 8), 0u);
  EXPECT_LE(MeasureRecord(r), r.size());
  // A write ends the field list where the readable fields end.
  EXPECT_EQ(SetFieldText(r, FieldTag{1}, "x", 0), 11u);
  EXPECT_EQ(GetFieldText(r, FieldTag{1}), "x");
  EXPECT_EQ(MeasureRecord(r), 11u);

  // A record full to its last byte has no room for another field.
  std::array<std::uint8_t, 10> full{};
  full[6] = 1;
  EXPECT_EQ(SetFieldText(full, FieldTag{2}, "y", 0), full.size());
}

TEST(Codec, RecordKeyIsInRange) {
  for (int i = 0; i < 50; ++i) {
    const auto k = MakeRecordKey();
    EXPECT_GE(k, 32);
    EXPECT_LE(k, 232);
  }
}

TEST(Codec, Flags) {
  auto r = NewRecord(1, 40);
  EXPECT_FALSE(RecordHasFlag(r, kRecordDeleted));
  r[0] = kRecordDeleted;
  EXPECT_TRUE(RecordHasFlag(r, kRecordDeleted));
  EXPECT_FALSE(RecordHasFlag({}, kRecordDeleted));
}

TEST(Codec, RecordsCompareWithoutTheirIds) {
  const auto make = [](std::uint32_t id, std::uint8_t key, std::string_view text,
                       std::uint8_t flags) {
    RecordBuffer r = NewRecord(id, key);
    r[0] = flags;
    r[6] = 0;
    if (!text.empty()) SetFieldText(r, kStaffFieldFirstName, text, kRecordBufferSize);
    return r;
  };
  const RecordBuffer base = make(1, 50, "Ана", 0);
  struct Case {
    const char* what;
    RecordBuffer other;
    bool equal;
  };
  RecordBuffer tail = base;
  tail[200] = 9;  // past the used length
  const Case cases[] = {
      {"another id", make(7, 50, "Ана", 0), true},
      {"bytes after the end", tail, true},
      {"another text", make(1, 50, "Ани", 0), false},
      {"another length", make(1, 50, "Анна", 0), false},
      {"another key", make(1, 51, "Ана", 0), false},
      {"deleted", make(1, 50, "Ана", 1), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RecordsEqualIgnoringId(base, c.other, kRecordBufferSize), c.equal) << c.what;
}

// Every way of reading a field, as a text of what it gives.
std::string Reads(ConstRecordSpan record, FieldTag tag) {
  std::array<std::uint8_t, 8> cut{};
  std::array<std::uint8_t, 8> filled{};
  filled.fill(0xEE);
  const std::size_t n = GetField(record, tag, cut);
  const std::size_t m = GetField(record, tag, filled, 4);
  return GetFieldText(record, tag) + "|" + std::to_string(GetFieldInt(record, tag, 4)) + "|" +
         std::string(cut.begin(), cut.begin() + std::ptrdiff_t(n)) + "|" + std::to_string(m) +
         std::string(filled.begin(), filled.end());
}

TEST(Codec, ARecordReadInAScopeReadsAsWalked) {
  RecordBuffer record{};
  record[1] = 77;  // scrambled
  for (int tag = 1; tag <= 40; tag += 3)
    SetFieldText(record, FieldTag(std::int16_t(tag)),
                 std::string(std::size_t(tag % 11), char('a' + tag % 26)), 0);
  SetFieldText(record, FieldTag(7), "first", 0);
  // A second field of a tag: the first one counts.
  const std::size_t used = MeasureRecord(record);
  const std::uint8_t twin[] = {3, 4, 0, 'x', 'y', 'z', 0};
  std::memcpy(&record[used - 1], twin, sizeof twin);

  std::vector<std::string> walked;
  for (int tag = 0; tag <= 42; ++tag) walked.push_back(Reads(record, FieldTag(std::int16_t(tag))));
  {
    const RecordReadScope scope(record);
    ASSERT_NE(RecordReadScope::IndexOf(record), nullptr);
    EXPECT_EQ(RecordReadScope::IndexOf(ConstRecordSpan(record).first(100)), nullptr);
    for (int tag = 0; tag <= 42; ++tag)
      EXPECT_EQ(Reads(record, FieldTag(std::int16_t(tag))), walked[std::size_t(tag)]) << tag;

    // A change through the setters is read at once.
    SetFieldText(record, FieldTag(13), "changed", 0);
    EXPECT_EQ(GetFieldText(record, FieldTag(13)), "changed");
    EXPECT_EQ(RecordReadScope::IndexOf(record), nullptr);

    // An inner scope of another record, and this one again.
    RecordBuffer other{};
    SetFieldText(other, FieldTag(4), "other", 0);
    const RecordReadScope inner(other);
    EXPECT_EQ(GetFieldText(other, FieldTag(4)), "other");
    EXPECT_EQ(GetFieldText(record, FieldTag(13)), "changed");
  }
  EXPECT_EQ(RecordReadScope::IndexOf(record), nullptr);
}

// A stored slot of 24 bytes: fields 110 ("AB") and 120 ("C") end at 16.
TEST(Codec, AFieldListHoldsTogetherOnlyWithinItsSlot) {
  struct Case {
    const char* name;
    std::size_t at;  // a byte changed (0: none)
    std::uint8_t value;
    bool sound;
    std::size_t soundEnd;
  };
  const Case cases[] = {
      {"sound", 0, 0, true, 15},
      {"a length past the slot", 11, 12, false, 11},
      {"a length that leaves no room for the end byte", 11, 10, false, 11},
      {"a length that ends the list early", 11, 0, false, 11},
      {"the end byte made a field without a tag", 15, 1, false, 15},
      {"a byte after the end byte", 20, 9, false, 15},
      {"the first length past the slot", 6, 40, false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = NewRecord(5, 50);
    SetFieldText(r, FieldTag{110}, "AB", 0);
    SetFieldText(r, FieldTag{120}, "C", 0);
    if (c.at != 0) r[c.at] = c.value;
    const FieldListCheck check = CheckFieldList(ConstRecordSpan(r.data(), 24));
    EXPECT_EQ(check.sound, c.sound);
    EXPECT_EQ(check.soundEnd, c.soundEnd);
  }
  // A list that fills its slot exactly, end byte included, is sound.
  auto r = NewRecord(5, 50);
  SetFieldText(r, FieldTag{110}, "AB", 0);
  EXPECT_TRUE(CheckFieldList(ConstRecordSpan(r.data(), 12)).sound);
  EXPECT_FALSE(CheckFieldList(ConstRecordSpan(r.data(), 11)).sound);
}
