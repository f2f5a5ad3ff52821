#include "shared/core/memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "testsupport/temp_dir.h"

TEST(MemoryBlock, GrowsInWholeSteps) {
  MemoryBlock defaults(0, 0);
  EXPECT_EQ(defaults.Capacity(), 128);
  EXPECT_EQ(defaults.GrowStep(), 128);

  MemoryBlock b(0, 128);
  std::uint8_t bytes[130];
  std::memset(bytes, 7, sizeof bytes);
  ASSERT_TRUE(b.Append(bytes, 130));
  EXPECT_EQ(b.Capacity(), 256);
  EXPECT_EQ(b.Size(), 130);
  EXPECT_TRUE(b.Append(nullptr, 0));
  EXPECT_TRUE(b.Reserve(1000));
  EXPECT_EQ(b.Capacity(), 1024);

  b.SetGrowStep(20000);  // refused
  EXPECT_EQ(b.GrowStep(), 128);
}

TEST(MemoryBlock, InsertPastTheEndZeroFillsTheGap) {
  MemoryBlock b(0, 16);
  ASSERT_TRUE(b.Append("abcd", 4));
  ASSERT_TRUE(b.Insert(10, "XY", 2));
  EXPECT_EQ(b.Size(), 12);
  EXPECT_EQ(std::memcmp(b.Data(), "abcd\0\0\0\0\0\0XY", 12), 0);

  ASSERT_TRUE(b.Insert(1, "--", 2));
  EXPECT_EQ(std::memcmp(b.Data(), "a--bcd", 6), 0);
  ASSERT_TRUE(b.Insert(0, nullptr, 1));
  EXPECT_EQ(b.Data()[0], 0);
}

TEST(MemoryBlock, Delete) {
  struct Case {
    int offset, count;
    const char* left;
  } cases[] = {{2, 5, "ab"}, {1, 2, "adef"}, {6, 1, "abcdef"}, {0, 6, ""}, {5, 100, "abcde"}};
  for (const auto& c : cases) {
    MemoryBlock b;
    EXPECT_TRUE(b.Append("abcdef", 6));
    b.Delete(c.offset, c.count);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(b.Data()), static_cast<std::size_t>(b.Size())),
        c.left)
        << c.offset << "," << c.count;
  }
}

TEST(MemoryBlock, LoadFromFileReplacesOrKeeps) {
  TempDir dir;
  WriteFileText(dir / "f", "file contents");
  MemoryBlock b;
  EXPECT_TRUE(b.Append("old", 3));
  EXPECT_FALSE(b.LoadFromFile(dir / "missing"));
  EXPECT_EQ(b.Size(), 3);
  ASSERT_TRUE(b.LoadFromFile(dir / "f"));
  EXPECT_EQ(b.Size(), 13);
  EXPECT_EQ(b.Capacity(), 13);
  EXPECT_EQ(std::memcmp(b.Data(), "file contents", 13), 0);
  ASSERT_TRUE(b.Append("!", 1));  // grows again in steps from there
  EXPECT_EQ(b.Capacity(), 128);
}

TEST(StructuredArray, PublishesIntoTheOwnersVariables) {
  struct Item {
    char bytes[17];
  };
  void* items = nullptr;
  std::int32_t count = -1;
  {
    StructuredArray a(&items, &count, sizeof(Item));
    EXPECT_EQ(count, 0);
    Item it[3];
    for (int i = 0; i < 3; ++i) std::memset(it[i].bytes, 'a' + i, sizeof it[i].bytes);
    for (auto& i : it) ASSERT_TRUE(a.Add(&i));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(items, a.Items());
    a.Delete(1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(static_cast<Item*>(items)[1].bytes[0], 'c');
    a.Delete(5);
    EXPECT_EQ(count, 2);

    ASSERT_TRUE(a.Insert(4, &it[0]));  // leaves zero-filled items 2 and 3
    EXPECT_EQ(count, 5);
    EXPECT_EQ(static_cast<Item*>(items)[3].bytes[0], 0);
    EXPECT_EQ(static_cast<Item*>(items)[4].bytes[0], 'a');
    EXPECT_FALSE(a.Insert(-1, &it[0]));
    EXPECT_FALSE(a.Add(nullptr));
    a.Clear();
    EXPECT_EQ(count, 0);
  }
  EXPECT_EQ(items, nullptr);
  EXPECT_EQ(count, 0);
}

TEST(ByteFunctions, DosCyrillic) {
  char text[] = "\xDF\xC0\xE0\xFF Ab1";
  ConvertToDosCyrillic(text, 0);
  EXPECT_STREQ(text, "\x9F\x80\xA0\xBF Ab1");
  char part[] = "\xC0\xC0";
  ConvertToDosCyrillic(part, 1);
  EXPECT_STREQ(part, "\x80\xC0");
}

TEST(ByteFunctions, Search) {
  const auto* buf = reinterpret_cast<const std::uint8_t*>("xyabc;");
  EXPECT_EQ(FindByteInRange(';', buf, 0, 6), 5u);
  EXPECT_EQ(FindByteInRange(';', buf, 0, 5), 5u);
  EXPECT_EQ(FindTextNoCase(buf, "ABC", 0, 6), 2u);
  EXPECT_EQ(FindTextNoCase(buf, "AbC", 0, 6), 2u);
  EXPECT_EQ(FindTextNoCase(buf, "abc", 0, 6), 6u);  // a lower-case first letter never matches
  EXPECT_EQ(FindTextNoCase(buf, "ABC", 3, 6), 6u);
  EXPECT_EQ(FindTextNoCase(buf, "ABC", 0, 4), 4u);
  EXPECT_EQ(FindTextNoCase(buf, "", 0, 6), 6u);
}

namespace {

std::vector<std::uint8_t> ArrayImage(std::uint16_t headerSize, std::uint16_t itemSize,
                                     std::uint32_t count, std::size_t itemBytes) {
  std::vector<std::uint8_t> image(headerSize + itemBytes, 0x5A);
  std::fill(image.begin(), image.begin() + std::min<std::size_t>(headerSize, image.size()), 0);
  image[6] = std::uint8_t(headerSize);
  image[7] = std::uint8_t(headerSize >> 8);
  image[8] = std::uint8_t(itemSize);
  image[9] = std::uint8_t(itemSize >> 8);
  for (int i = 0; i < 4; ++i) image[std::size_t(10 + i)] = std::uint8_t(count >> (8 * i));
  return image;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) {
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  std::fclose(f);
}

}  // namespace

TEST(StructuredArray, AFileImageRoundTrips) {
  TempDir dir;
  void* items = nullptr;
  std::int32_t count = 0;
  StructuredArray array(&items, &count, 13);
  for (std::uint8_t i = 1; i <= 3; ++i) {
    std::uint8_t item[13];
    std::memset(item, i, sizeof item);
    ASSERT_TRUE(array.Add(item));
  }
  ASSERT_TRUE(array.SaveToFile(dir / "Rests.bin"));
  const auto bytes = ReadFileBytes(dir / "Rests.bin");
  ASSERT_EQ(bytes.size(), 128u + 3 * 13);
  EXPECT_EQ(bytes[6], 128);
  EXPECT_EQ(bytes[8], 13);
  EXPECT_EQ(bytes[10], 3);
  EXPECT_EQ(bytes[128 + 13], 2);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  StructuredArray loaded(nullptr, nullptr, 13);
  StructuredArray::FileHeaderCopy header{};
  ASSERT_TRUE(loaded.LoadFromFile(dir / "Rests.bin", &header));
  EXPECT_EQ(loaded.Count(), 3);
  EXPECT_EQ(loaded.Item(2)[12], 3);
  EXPECT_EQ(header[6], 128);
}

// A file that does not fit its header is refused and the items stay; a
// count near 2^32 can never overrun the file.
TEST(StructuredArray, AnImageOfTheWrongSizeIsRefused) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> image;
    bool headerCopied;
  };
  const Case cases[] = {
      {"one byte too many", ArrayImage(128, 13, 2, 27), true},
      {"one byte too few", ArrayImage(128, 13, 2, 25), true},
      {"another item size", ArrayImage(128, 12, 2, 24), true},
      {"item size 0", ArrayImage(128, 0, 0, 0), true},
      // 128 + 13 * 0x13B13B14 wraps to 128 + 4 in 32 bits.
      {"a count that wraps in 32 bits", ArrayImage(128, 13, 0x13B13B14u, 4), true},
      {"a count of 2^32 - 1", ArrayImage(128, 13, 0xFFFFFFFFu, 13), true},
      {"a header past the end", ArrayImage(200, 13, 0, 0), true},
      {"17 bytes", std::vector<std::uint8_t>(17, 0), false},
      {"empty", {}, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> image = c.image;
    if (std::string_view(c.what) == "a header past the end") image.resize(150);
    WriteBytes(dir / "Bad.bin", image);
    void* items = nullptr;
    std::int32_t count = 0;
    StructuredArray array(&items, &count, 13);
    std::uint8_t item[13] = {7};
    ASSERT_TRUE(array.Add(item));
    StructuredArray::FileHeaderCopy header{};
    header.fill(0xEE);
    EXPECT_FALSE(array.LoadFromFile(dir / "Bad.bin", &header));
    EXPECT_EQ(array.Count(), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(array.Item(0)[0], 7);
    if (c.headerCopied) {
      EXPECT_EQ(header[8], image[8]);
    } else {
      EXPECT_EQ(header, StructuredArray::FileHeaderCopy{});
    }
  }
  StructuredArray missing(nullptr, nullptr, 13);
  EXPECT_FALSE(missing.LoadFromFile(dir / "Missing.bin"));
}

// A large buffer given back serves the next load it fits, with its memory
// as it is; one much larger than a load stays for a load it fits; small
// buffers are left to the allocator, and the keep holds the largest few.
TEST(KeptBuffers, ALargeBufferGivenBackServesTheNextLoadItFits) {
  ReleaseKeptBuffers();
  constexpr std::size_t kSize = std::size_t(3) << 20;
  ByteBuffer first = TakeBuffer(kSize);
  EXPECT_EQ(first.size(), kSize);
  EXPECT_GE(first.capacity(), kSize + kSize / 16);  // room to grow in place
  first[kSize - 1] = 7;
  const std::uint8_t* memory = first.data();
  KeepBuffer(std::move(first));
  EXPECT_TRUE(first.empty());
  EXPECT_GE(KeptBufferBytes(), kSize);

  EXPECT_NE(TakeBuffer(kKeptBufferMinimum).data(), memory);
  ByteBuffer again = TakeBuffer(kSize + 1000);
  EXPECT_EQ(again.data(), memory);
  EXPECT_EQ(again.size(), kSize + 1000);
  EXPECT_EQ(again[kSize - 1], 7);  // not cleared: the load writes it over
  EXPECT_EQ(KeptBufferBytes(), 0u);

  KeepBuffer(ByteBuffer(kKeptBufferMinimum - 1));
  EXPECT_EQ(KeptBufferBytes(), 0u);

  // At most so many, and at most so many bytes for the largest.
  const std::size_t each = 2 * kKeptBufferMinimum;
  for (std::size_t n = 0; n < kKeptBuffersAtMost + 2; ++n) {
    ByteBuffer buffer;
    buffer.reserve(n == 0 ? kKeptBufferMinimum : each);
    KeepBuffer(std::move(buffer));
  }
  EXPECT_EQ(KeptBufferBytes(), kKeptBytesPerLargest * each);
  ByteBuffer large;
  large.reserve(kKeptBuffersAtMost * each);
  KeepBuffer(std::move(large));
  EXPECT_EQ(KeptBufferBytes(), kKeptBytesPerLargest * kKeptBuffersAtMost * each);
  ReleaseKeptBuffers();
  EXPECT_EQ(KeptBufferBytes(), 0u);
}

// A load that no kept buffer fits takes a new one, and the kept buffers
// smaller than it go first: given back, it would push them out, and the
// load would hold them and the new one at once.  One much larger than the
// load stays for a load it fits.
TEST(KeptBuffers, ANewBufferLetsTheSmallerKeptOnesGoFirst) {
  ReleaseKeptBuffers();
  KeepBuffer(TakeBuffer(2 * kKeptBufferMinimum));
  ASSERT_GT(KeptBufferBytes(), 0u);
  ByteBuffer large = TakeBuffer(8 * kKeptBufferMinimum);
  EXPECT_EQ(KeptBufferBytes(), 0u);
  KeepBuffer(std::move(large));
  const std::size_t kept = KeptBufferBytes();
  ASSERT_GT(kept, 0u);
  const ByteBuffer small = TakeBuffer(kKeptBufferMinimum);
  EXPECT_EQ(KeptBufferBytes(), kept);
  ReleaseKeptBuffers();
}

// A large buffer lives in memory mapped for it alone, and its pages leave
// the process the moment it is freed, not kept among the allocator's free
// memory.
TEST(KeptBuffers, ALargeBufferGoesBackToTheSystemWhenFreed) {
  ReleaseKeptBuffers();
  const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
  for (const std::size_t size :
       {kMappedBufferMinimum, std::size_t(8) << 20, std::size_t(40) << 20}) {
    SCOPED_TRACE(size);
    std::uint8_t* memory = nullptr;
    {
      ByteBuffer buffer = TakeBuffer(size);
      std::memset(buffer.data(), 1, buffer.size());
      memory = buffer.data();
      std::vector<unsigned char> resident(size / page);
      ASSERT_EQ(::mincore(memory, resident.size() * page, resident.data()), 0);
      EXPECT_TRUE(std::all_of(resident.begin(), resident.end(),
                              [](unsigned char r) { return (r & 1) != 0; }));
    }
    // Unmapped: no page of it is the process's any more.
    unsigned char resident = 0;
    errno = 0;
    EXPECT_EQ(::mincore(memory, page, &resident), -1);
    EXPECT_EQ(errno, ENOMEM);
  }
}
